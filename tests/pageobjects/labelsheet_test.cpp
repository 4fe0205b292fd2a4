#include "pageobjects/labelsheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/winframework/afxgdi.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/test_directory.h"

namespace {

constexpr LONG Inch(double inches) { return static_cast<LONG>(inches * 65536); }
constexpr COLORREF kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0),
                   kGreen = RGB(0, 255, 0);

struct Probe {
    int x, y;
    COLORREF colour;
    const char* what;
};

struct LabelDrawing : ::testing::Test {
    DibTarget target{220, 220, 24};
    void SetUp() override
    {
        ASSERT_TRUE(target.Ok());
        CBrush background(kBlue);
        const RECT all{0, 0, 220, 220};
        target.DC().FillRect(&all, &background);
    }
    void Check(std::initializer_list<Probe> probes)
    {
        for (const Probe& p : probes)
            EXPECT_EQ(target.Pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
    }
    // A 4 x 2 inch cell drawn 80 x 40 pixels: 20 pixels an inch.
    CLabelSheetLayout Cell(WORD shape)
    {
        CLabelSheetLayout layout;
        layout.InitGrid(Inch(8.5), Inch(11), Inch(4), Inch(2), 1, 1, 0, 0, 0, 0);
        layout.m_shape = shape;
        layout.m_cornerRadius = Inch(0.25);
        return layout;
    }
};

TEST_F(LabelDrawing, LabelShapes)
{
    const RECT at{10, 10, 90, 50};
    DrawLabelShape(Cell(CLabelSheetLayout::Rectangle), &target.DC(), at, FALSE, TRUE, nullptr, kWhite);
    Check({{50, 30, kWhite, "rectangle inside"},
           {10, 30, kBlack, "left edge"},
           {89, 30, kBlack, "right edge"},
           {5, 5, kBlue, "outside"}});

    const RECT filled{100, 10, 180, 50};
    DrawLabelShape(Cell(CLabelSheetLayout::Ellipse), &target.DC(), filled, FALSE, FALSE, &kRed, kWhite);
    Check({{140, 30, kRed, "filled ellipse inside"},
           {101, 11, kRed, "the fill covers the whole rectangle"},
           {140, 10, kBlack, "ellipse top"}});

    const RECT rounded{10, 60, 90, 100};
    DrawLabelShape(Cell(CLabelSheetLayout::RoundedRectangle), &target.DC(), rounded, FALSE, FALSE, nullptr, kWhite);
    Check({{10, 60, kBlue, "rounded corner"}, {50, 60, kBlack, "top edge"}, {50, 80, kWhite, "inside"}});

    // The tab: both top corners cut by 1/8 inch, a window from 5/8 to 5/4 inch below the top.
    const RECT tab{100, 60, 180, 100};
    DrawLabelShape(Cell(CLabelSheetLayout::Tabbed), &target.DC(), tab, FALSE, FALSE, nullptr, kGreen);
    Check({{100, 60, kBlue, "cut corner"},
           {179, 60, kBlue, "other cut corner"},
           {140, 80, kGreen, "window"},
           {140, 65, kWhite, "above the window"},
           {108, 80, kWhite, "beside the window"}});

    // Keyholes: a slot from 1.5 inch in (pixel 39), 5 pixels wide and rising 5 pixels, under a
    // head 7 pixels wide up to 10 pixels above the bottom.
    const RECT keyed{10, 110, 90, 150};
    DrawLabelShape(Cell(CLabelSheetLayout::Keyhole), &target.DC(), keyed, FALSE, FALSE, nullptr, kWhite);
    Check({{40, 147, kBlue, "left slot"},
           {40, 142, kBlue, "left notch head"},
           {39, 142, kBlue, "head widened"},
           {40, 135, kWhite, "above the notch"},
           {60, 147, kBlue, "right slot"},
           {50, 147, kWhite, "between"}});
    const RECT wide{100, 110, 180, 150};
    DrawLabelShape(Cell(CLabelSheetLayout::WideKeyhole), &target.DC(), wide, FALSE, FALSE, nullptr, kWhite);
    Check({{135, 147, kBlue, "slot 1.75 inch in"}, {130, 147, kWhite, "where the narrower notch would be"}});

    CTestDirectory pictures{"orv-pageobjects"};
    const std::string png = pictures.Picture("label_shapes.png");
    EXPECT_TRUE(WriteBitmapPng(target.Hdc(), png.c_str()));
}

TEST_F(LabelDrawing, SheetPreview)
{
    CLabelSheetLayout layout;
    layout.InitGrid(Inch(8.5), Inch(11), Inch(4), Inch(2), 2, 5, Inch(0.25), Inch(0.25), Inch(4), Inch(2));
    layout.m_gapRow = 3;
    layout.m_extraGap = Inch(0.25);
    RECT drawn{};
    DrawSheetPreview(layout, &target.DC(), RECT{10, 10, 210, 210}, FALSE, &drawn);
    // 196 pixels for the 11 inch height; the 8.5 inch width is 151 of them, centred.
    EXPECT_EQ(drawn.left, 10 + (200 - 151) / 2);
    EXPECT_EQ(drawn.top, 12);
    EXPECT_EQ(drawn.right - drawn.left, 151);
    EXPECT_EQ(drawn.bottom - drawn.top, 196);
    const int inch4 = 71;  // 4 inches at 196 / 11 pixels an inch
    Check({{drawn.left + 2, drawn.top + 2, kWhite, "sheet margin"},
           {drawn.left + 4, drawn.top + 20, kBlack, "first cell's left edge"},
           {drawn.left + 4 + inch4 / 2, drawn.top + 20, kWhite, "first cell inside"},
           {drawn.left - 2, drawn.top + 20, kBlue, "outside the sheet"}});
    // The dotted line through the middle of the gap after row 2 (6.375 inches down).
    const int gapY = drawn.top + 113;
    int black = 0;
    for (int x = drawn.left + 1; x < drawn.right - 1; ++x)
        black += target.Pixel(x, gapY) == kBlack;
    EXPECT_GT(black, 20);
    EXPECT_LT(black, drawn.right - drawn.left - 20);  // dotted, not solid

    // In landscape the sheet lies on its side: 196 pixels for its 11 inch width.
    DibTarget turned(220, 220, 24);
    RECT across{};
    DrawSheetPreview(layout, &turned.DC(), RECT{10, 10, 210, 210}, TRUE, &across);
    EXPECT_EQ(across.right - across.left, 196);
    EXPECT_EQ(across.bottom - across.top, 151);
    EXPECT_EQ(turned.Pixel(across.left + 20, across.top + 4), kBlack) << "first cell's top edge";

    CTestDirectory pictures{"orv-pageobjects"};
    const std::string png = pictures.Picture("sheet_preview.png");
    EXPECT_TRUE(WriteBitmapPng(target.Hdc(), png.c_str()));
}

// A label file's grid of 40000 x 40000 quarter-inch cells a fraction of a pixel apart: the
// preview draws what can be seen (the grid's area covered by outlines) instead of 1.6 billion
// outlines.
TEST_F(LabelDrawing, AGridFinerThanThePixelsDrawsWhatCanBeSeen)
{
    CLabelSheetLayout layout;
    layout.InitGrid(Inch(8.5), Inch(11), Inch(0.25), Inch(0.25), 40000, 40000, Inch(1), Inch(1), Inch(1) / 8000,
                    Inch(1) / 8000);
    RECT drawn{};
    DrawSheetPreview(layout, &target.DC(), RECT{10, 10, 210, 210}, FALSE, &drawn);
    const int perInch = (drawn.bottom - drawn.top) / 11;
    Check({{drawn.left + perInch + 20, drawn.top + perInch + 20, kBlack, "inside the grid's 5 inches"},
           {drawn.left + perInch / 2, drawn.top + perInch / 2, kWhite, "the sheet before the grid"},
           {drawn.left - 2, drawn.top + 20, kBlue, "outside the sheet"}});
    // The same grid on its side, and with lengths at the ends of their range: nothing wraps.
    DrawSheetPreview(layout, &target.DC(), RECT{10, 10, 210, 210}, TRUE, &drawn);
    layout.InitGrid(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, 0xFFFF, 0xFFFF, INT32_MAX, INT32_MIN, INT32_MAX,
                    INT32_MAX);
    layout.m_gapRow = 0xFFFE;
    layout.m_extraGap = INT32_MAX;
    layout.m_sheetKind = 1;
    DrawSheetPreview(layout, &target.DC(), RECT{10, 10, 210, 210}, FALSE, &drawn);
    EXPECT_GT(drawn.right, drawn.left);
}

TEST_F(LabelDrawing, ContinuousFormsAndEmptySheets)
{
    CLabelSheetLayout layout;
    layout.InitGrid(Inch(3.5), Inch(5), Inch(3), Inch(1), 1, 4, Inch(0.25), Inch(0.5), 0, Inch(1));
    layout.m_sheetKind = 1;
    RECT drawn{};
    DrawSheetPreview(layout, &target.DC(), RECT{0, 0, 220, 220}, FALSE, &drawn);
    // The scale leaves room for the 7/8 inch of the tractor strips: 216 pixels for 5 inches.
    EXPECT_EQ(drawn.bottom - drawn.top, 216);
    EXPECT_EQ(drawn.right - drawn.left, 151);
    // The first hole: centre 7/32 inch in and 1/4 inch down, radius 1/8 inch (9.45, 10.8, 5.4 px).
    Check({{drawn.left + 9, drawn.top + 10, kWhite, "hole centre"},
           {drawn.left + 9, drawn.top + 5, kBlack, "hole rim"},
           {drawn.right - 10, drawn.top + 5, kBlack, "hole on the other edge"}});

    CLabelSheetLayout empty;
    DibTarget untouched(20, 20, 24);
    DrawSheetPreview(empty, &untouched.DC(), RECT{0, 0, 20, 20}, FALSE, &drawn);
    EXPECT_EQ(drawn.right, drawn.left);
    EXPECT_EQ(untouched.Pixel(0, 0), kBlack);
    EXPECT_EQ(untouched.Pixel(10, 10), kBlack);
}

}  // namespace
