/*
 * Places a panel on a page: each edge is a per-mille share of the page's width or height, pushed
 * inward by a per-mille share of the matching margin.
 */
#include "storage/panelrect.h"

#include "platform/base/muldiv.h"
#include "storage/fixed.h"

namespace {

constexpr int16_t kDefaultMargin = 450;

// The 16-bit multiply-divide with rounding: a result that leaves 16 bits is the failure -1.
LONG MulDivShort(int16_t number, int16_t numerator, int16_t denominator)
{
    const int32_t result = MulDiv(number, numerator, denominator);
    return (result < -32768 || result > 32767) ? -1 : result;
}

}  // namespace

void GetPanelRect(RECT* out, LONG pageWidth, LONG pageHeight, int16_t panel, const int16_t* margins,
                  const PanelTableEntry* table)
{
    // Stands in when the caller passes no margins, so the edges below need no null case.
    static constexpr int16_t kDefaultMargins[4] = {kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin};
    const int16_t* m = margins ? margins : kDefaultMargins;
    const PanelTableEntry& e = table[panel];
    // With m_left 500, a page width of 10000, m_leftFactor 500 and margin 450, left is 5000 + 225
    // = 5225.
    out->left = MulDiv32(e.m_left, pageWidth, 1000) + MulDivShort(e.m_leftFactor, m[0], 1000);
    out->top = MulDiv32(e.m_top, pageHeight, 1000) + MulDivShort(e.m_topFactor, m[1], 1000);
    out->right = MulDiv32(e.m_right, pageWidth, 1000) - MulDivShort(e.m_rightFactor, m[2], 1000);
    out->bottom = MulDiv32(e.m_bottom, pageHeight, 1000) - MulDivShort(e.m_bottomFactor, m[3], 1000);
}
