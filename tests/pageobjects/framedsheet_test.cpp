/*
 * Draws a label sheet preview with its frame into a 24-bit bitmap and checks single pixels by
 * colour. The fixture first paints the bitmap blue, so a pixel that is still blue was not painted
 * by the preview. The expected place of the sheet comes from the plain preview, drawn on a second
 * bitmap into the room the borders leave.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pageobjects/labelsheet.h"
#include "platform/winframework/afxgdi.h"
#include "platform/user/winuser.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/test_directory.h"

namespace {

// Sizes are fixed point with 16 fraction bits: 8.5 inches become 557056.
constexpr LONG Inch(double inches) { return static_cast<LONG>(inches * 65536); }
constexpr COLORREF kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr RECT kControl{10, 10, 210, 210};
constexpr int kFrame = 4;

struct FramedPreview : ::testing::Test {
    DibTarget target{220, 220, 24};
    CLabelSheetLayout layout;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);

    void SetUp() override
    {
        ASSERT_TRUE(target.Ok());
        // With equal colours the probes could not tell the box's dark edge from the face around
        // it.
        ASSERT_NE(face, shadow);
        CBrush background(kBlue);
        const RECT all{0, 0, 220, 220};
        target.DC().FillRect(&all, &background);
        layout.InitGrid(Inch(8.5), Inch(11), Inch(4), Inch(2), 2, 5, Inch(0.25), Inch(0.25), Inch(4), Inch(2));
    }
    // Where the plain preview puts the sheet inside the frame and the box.
    RECT SheetInside()
    {
        // A bitmap of its own keeps this drawing out of the pixels under test.
        DibTarget scratch(220, 220, 24);
        // Four pixels of white frame and two of box edge on each side: the control's 10 to 210
        // shrinks to 16 to 204.
        const int border = kFrame + 2;
        RECT sheet{};
        DrawSheetPreview(
            layout, &scratch.DC(),
            RECT{kControl.left + border, kControl.top + border, kControl.right - border, kControl.bottom - border},
            FALSE, &sheet);
        return sheet;
    }
};

TEST_F(FramedPreview, TheSheetSitsInAWhiteFrameInASunkenBoxOnTheButtonFace)
{
    RECT drawn{};
    DrawFramedSheetPreview(layout, &target.DC(), kControl, kFrame, FALSE, &drawn, nullptr);
    const RECT sheet = SheetInside();
    EXPECT_EQ(drawn.left, sheet.left);
    EXPECT_EQ(drawn.top, sheet.top);
    EXPECT_EQ(drawn.right, sheet.right);
    EXPECT_EQ(drawn.bottom, sheet.bottom);
    const int y = (sheet.top + sheet.bottom) / 2;
    // Right and bottom edges are exclusive, so boxLeft is the box's first pixel but boxRight is
    // the first one past it.
    const int boxLeft = sheet.left - kFrame - 2, boxRight = sheet.right + kFrame + 2;
    // The box must lie within the control, or the probes beside it would not read the face.
    ASSERT_GE(boxLeft, kControl.left);
    ASSERT_LE(boxRight, kControl.right);
    ASSERT_GE(sheet.top - kFrame - 2, kControl.top);

    // Going right from boxLeft, two pixels of shadow and four of white come before the sheet's
    // black outline at sheet.left. On the far side the two edge pixels are highlight, which makes
    // the box look sunken.
    struct Probe {
        int x, y;
        COLORREF colour;
        const char* what;
    } probes[] = {
        {kControl.left, kControl.top, face, "control corner"},
        {kControl.right - 1, kControl.bottom - 1, face, "far control corner"},
        {boxLeft - 1, y, face, "left of the box"},
        {boxRight, y, face, "right of the box"},
        {boxLeft, y, shadow, "box outer left"},
        {boxLeft + 1, y, shadow, "box second left"},
        {boxRight - 1, y, highlight, "box outer right"},
        {boxRight - 2, y, highlight, "box second right"},
        {(sheet.left + sheet.right) / 2, sheet.top - kFrame - 2, shadow, "box top"},
        {(sheet.left + sheet.right) / 2, sheet.bottom + kFrame + 1, highlight, "box bottom"},
        {boxLeft + 2, y, kWhite, "frame, outer side"},
        {sheet.left - 1, y, kWhite, "frame, inner side"},
        {(sheet.left + sheet.right) / 2, sheet.top - 1, kWhite, "frame above the sheet"},
        {sheet.left, y, kBlack, "the sheet's outline"},
        {sheet.left + 2, sheet.top + 2, kWhite, "sheet margin"},
        {sheet.left + 4, sheet.top + 20, kBlack, "first cell's left edge"},
        {5, 5, kBlue, "outside the control"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(target.Pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;

    CTestDirectory pictures{"orv-pageobjects"};
    const std::string png = pictures.Picture("framed_sheet_preview.png");
    EXPECT_TRUE(WriteBitmapPng(target.Hdc(), png.c_str()));
}

TEST_F(FramedPreview, OnlyTheClipRectangleIsPainted)
{
    RECT drawn{};
    // The right edge is exclusive: column 109 is the last one painted and column 110 must still be
    // blue.
    const RECT leftHalf{kControl.left, kControl.top, 110, kControl.bottom};
    DrawFramedSheetPreview(layout, &target.DC(), kControl, kFrame, FALSE, &drawn, &leftHalf);
    const int y = (drawn.top + drawn.bottom) / 2;
    EXPECT_EQ(target.Pixel(kControl.left, y), face);
    EXPECT_EQ(target.Pixel(drawn.left, y), kBlack);
    EXPECT_EQ(target.Pixel(109, drawn.top + 2), kWhite);
    // These are the first column past the clip, the last ones of the sheet and of the box, and the
    // last one of the control.
    for (int x : {110, drawn.right - 1, drawn.right + kFrame + 1, kControl.right - 1})
        EXPECT_EQ(target.Pixel(x, y), kBlue) << x;
    // The drawn rectangle is the sheet's all the same.
    EXPECT_EQ(drawn.right, SheetInside().right);
}

TEST_F(FramedPreview, WithoutASheetOrRoomOnlyTheFaceIsPainted)
{
    // No InitGrid call, so the layout describes no sheet and the drawn rectangle comes back empty.
    CLabelSheetLayout empty;
    RECT drawn{};
    DrawFramedSheetPreview(empty, &target.DC(), kControl, kFrame, FALSE, &drawn, nullptr);
    EXPECT_EQ(drawn.right, drawn.left);
    EXPECT_EQ(drawn.bottom, drawn.top);
    for (int x : {kControl.left, 110, kControl.right - 1})
        EXPECT_EQ(target.Pixel(x, 110), face) << x;
    EXPECT_EQ(target.Pixel(kControl.right, 110), kBlue);

    // A control smaller than its own borders.
    const RECT tiny{0, 0, 10, 10};
    // Borders of 6 on both sides need 12 pixels and the control has 10. It lies in a corner that
    // the first call left blue, so the face colour at 5,5 can only come from this call.
    DrawFramedSheetPreview(layout, &target.DC(), tiny, kFrame, TRUE, &drawn, nullptr);
    EXPECT_EQ(drawn.right, drawn.left);
    EXPECT_EQ(target.Pixel(5, 5), face);
}

}  // namespace
