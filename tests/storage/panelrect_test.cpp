#include "storage/panelrect.h"

#include <gtest/gtest.h>

namespace {

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(PanelRect, EdgesMovedInByMarginParts)
{
    const PanelTableEntry table[] = {
        {0, 0, 500, 1000, 1000, 1000, 1000, 1000},
        {500, 0, 1000, 1000, 0, 500, 250, 1000},
    };
    RECT r{};
    GetPanelRect(&r, 2000, 3000, 0, nullptr, table);  // a quarter inch each when none are given
    ExpectRect(r, 450, 450, 550, 2550);

    const int16_t margins[4] = {100, 200, 300, 401};
    GetPanelRect(&r, 2000, 3000, 1, margins, table);
    // Factor 0 leaves the edge on its per-mille position; 250 of 300 is 75; 500 of 200 is 100.
    ExpectRect(r, 1000, 100, 2000 - 75, 3000 - 401);

    const int16_t odd[4] = {3, 3, 3, 3};
    const PanelTableEntry rounding[] = {{0, 0, 1000, 1000, 500, 166, 167, 500}};
    GetPanelRect(&r, 7, 9, 0, odd, rounding);
    // Margin parts round to nearest (1.5 -> 2, 0.498 -> 0, 0.501 -> 1).
    ExpectRect(r, 2, 0, 6, 7);
}

TEST(PanelRect, PageEdgesTruncateTowardZero)
{
    const PanelTableEntry table[] = {{333, 333, 667, 667, 0, 0, 0, 0}};
    RECT r{};
    GetPanelRect(&r, 1000 * 1800 + 999, -1001, 0, nullptr, table);
    ExpectRect(r, 599732, -333, 1201266, -667);
}

}  // namespace
