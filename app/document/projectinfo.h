// The project description: one constant record per project type and layout variant that a
// document carries. It names the type, the layout variant, how many panels the sheet is
// divided into and where each lies (per mille of the page, moved in by per mille of the
// margins at the folds), and the resource strings of the layout lists offered for the type.
#pragma once

#include "app/core/projecttypes.h"
#include "platform/base/windef.h"
#include "storage/panelrect.h"

#include <cstdint>

// Types whose objects are grouped by panel and clipped to them.
constexpr bool IsCardLikeProject(int16_t type) { return type == PROJECT_CARD || type == PROJECT_NOTE_CARD; }

// A panel of the sheet: the rectangle and margin factors (read by GetPanelRect), then the
// flip flags (4 mirrored left to right, 8 top to bottom, 12 turned), the panel kind (1 the
// calendar's and the cards', 2 the others') and the page of the sheet side that holds it.
struct CPanelInfo : PanelTableEntry {
    int16_t Flips() const { return m_extra[0]; }
    int16_t Kind() const { return m_extra[1]; }
    int16_t Page() const { return m_extra[2]; }
};
static_assert(sizeof(CPanelInfo) == 22);

struct CProjectInfo {
    int16_t m_type = 0;
    int16_t m_variant = 0;
    int16_t m_typeFlag = 0;  // 1 for the banner
    int16_t m_panelCount = 0;
    // The resource strings naming the layout-list files: text frames, other objects, the third list.
    int16_t m_layoutLists[3] = {};
    const CPanelInfo* m_panels = nullptr;

    const CPanelInfo* Panel(int16_t index) const
    {
        return m_panels && index >= 0 && index < m_panelCount ? &m_panels[index] : nullptr;
    }
};

// The description of a type and layout variant: the card family's layout 1 or 2 (any other
// variant gives layout 1), one description for each of the other types; none for a type
// outside 1 to 14.
const CProjectInfo* FindProjectInfo(int16_t type, int16_t variant = 1);
