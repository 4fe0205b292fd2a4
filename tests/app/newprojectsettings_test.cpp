/*
 * Checks the sheet layout that SetBusinessCardSheet writes into new project settings. The test
 * first fills the layout with values from another kind of sheet, then makes the call and compares
 * the sheet's size, grid, cells, margins, text area and name. Lengths on the sheet are counted in
 * kInch, while effective units and text sizes are in document units.
 */
#include "app/core/newprojectsettings.h"

#include "tests/app/core/services_fixture.h"
#include "storage/fixed.h"

#include <gtest/gtest.h>

namespace {

constexpr LONG kInch = FIXED_ONE;

class NewProjectSettingsTest : public ServicesTest {};

TEST_F(NewProjectSettingsTest, BusinessCardSheetReplacesTheEarlierLayoutWithTenCardsOnALetterSheet)
{
    CNewProjectSettings settings;
    // What a label choice may have left: another shape, a gap row, printer margins.
    CLabelSheetLayout& sheet = settings.m_sheetLayout;
    sheet.m_shape = CLabelSheetLayout::Ellipse;
    sheet.m_gapRow = 3;
    sheet.m_extraGap = kInch;
    sheet.m_minimum[0] = kInch / 2;
    sheet.m_name = "Round labels";

    settings.SetBusinessCardSheet();

    EXPECT_EQ(sheet.m_sheetWidth, 17 * kInch / 2);
    EXPECT_EQ(sheet.m_sheetHeight, 11 * kInch);
    EXPECT_EQ(sheet.m_columns, 2);
    EXPECT_EQ(sheet.m_rows, 5);
    EXPECT_EQ(sheet.m_shape, CLabelSheetLayout::Rectangle);
    EXPECT_EQ(sheet.m_gapRow, 0);
    struct Cell {
        LONG index;
        RECT inches100;  // hundredths of an inch
    };
    // Cells run across, then down: cell 9 is column 1, row 4, so its left is 75 + 350 = 425 and
    // its top 50 + 4 * 200 = 850. Index 10 is one past the ten cards and starts again at cell 0.
    for (const Cell& c : {Cell{0, {75, 50, 425, 250}}, Cell{1, {425, 50, 775, 250}}, Cell{9, {425, 850, 775, 1050}},
                          Cell{10, {75, 50, 425, 250}}}) {
        RECT r = sheet.GetCellRect(c.index);
        EXPECT_EQ(r.left, c.inches100.left * kInch / 100) << "cell " << c.index;
        EXPECT_EQ(r.top, c.inches100.top * kInch / 100) << "cell " << c.index;
        EXPECT_EQ(r.right, c.inches100.right * kInch / 100) << "cell " << c.index;
        EXPECT_EQ(r.bottom, c.inches100.bottom * kInch / 100) << "cell " << c.index;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sheet.m_effective[i], kInch / 8) << i;
        // An eighth of an inch at 1800 units to the inch.
        EXPECT_EQ(sheet.m_effectiveUnits[i], 225) << i;
    }
    // The text area of a card in document units: 3.25 by 1.75 inches.
    EXPECT_EQ(sheet.m_textWidth, 5850);
    // The card is 2 inches high; less an eighth at top and bottom that leaves 1.75, and 1.75 *
    // 1800 = 3150.
    EXPECT_EQ(sheet.m_textHeight, 3150);
    CString expected;
    LoadResourceString(IDS_BUSINESS_CARD_SHEET, expected);
    // Without this check a missing string could pass, as both sides of the name comparison might
    // hold the same placeholder.
    EXPECT_STRNE(expected, "(Can't load resource string: 11006)");
    EXPECT_STREQ(sheet.m_name, expected);
}

}  // namespace
