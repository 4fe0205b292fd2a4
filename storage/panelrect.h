// Panel rectangles of folded projects: a panel is a per-mille part of the page, moved in by
// per-mille parts of four margins.
#pragma once

#include "platform/base/windef.h"

// One entry of a project type's panel table (22 bytes in the document's table; only the
// first eight values are read here).
struct PanelTableEntry {
    int16_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;  // thousandths of the page width/height
    int16_t m_leftFactor = 0, m_topFactor = 0, m_rightFactor = 0, m_bottomFactor = 0;  // thousandths of a margin
    int16_t m_extra[3] = {};
};

// Margins in document units (left, top, right, bottom); none means a quarter inch each.
void GetPanelRect(RECT* out, LONG pageWidth, LONG pageHeight, int16_t panel, const int16_t* margins,
                  const PanelTableEntry* table);
