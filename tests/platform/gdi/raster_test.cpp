// Pixel rules of the drawing calls: where lines, rectangles, ellipses and polygons
// put their pixels, the styled pens and the binary raster modes.
#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "tests/platform/gdi/canvas.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(Lines, EndPointIsNotDrawn)
{
    Canvas c(12, 8);
    MoveTo(c.dc(), 2, 2);
    LineTo(c.dc(), 7, 2);
    EXPECT_EQ(c.rows(0, 2, 9, 3), "..#####..\n");
    // The current position moved to the end, and the next segment starts there.
    LineTo(c.dc(), 7, 5);
    EXPECT_EQ(c.rows(7, 2, 8, 6), "#\n#\n#\n.\n");
}

TEST(Lines, StepsRoundToTheNearestRowAndSkipTheLastPixel)
{
    Canvas c(8, 4);
    MoveTo(c.dc(), 0, 0);
    LineTo(c.dc(), 5, 2);
    EXPECT_EQ(c.rows(0, 0, 6, 3),
              "##....\n"
              "..##..\n"
              "....#.\n");
    Canvas d(6, 6);
    MoveTo(d.dc(), 4, 4);
    LineTo(d.dc(), 0, 0);
    EXPECT_EQ(d.rows(0, 0, 5, 5),
              ".....\n"
              ".#...\n"
              "..#..\n"
              "...#.\n"
              "....#\n");
}

TEST(Lines, PolylineSkipsOnlyItsLastPixel)
{
    Canvas c(6, 6);
    POINT pts[] = {{1, 1}, {4, 1}, {4, 4}};
    Polyline(c.dc(), pts, 3);
    EXPECT_EQ(c.rows(0, 0, 6, 6),
              "......\n"
              ".####.\n"
              "....#.\n"
              "....#.\n"
              "......\n"
              "......\n");
}

TEST(Lines, DottedPenAlternatesAndFillsGapsOnlyWhenOpaque)
{
    Canvas c(12, 2);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    RECT all{0, 0, 12, 2};
    FillRect(c.dc(), &all, grey);
    HPEN dot = CreatePen(PS_DOT, 1, kBlack);
    HGDIOBJ old = SelectObject(c.dc(), dot);
    SetBkColor(c.dc(), kWhite);
    SetBkMode(c.dc(), OPAQUE);
    MoveTo(c.dc(), 0, 0);
    LineTo(c.dc(), 10, 0);
    SetBkMode(c.dc(), TRANSPARENT);
    MoveTo(c.dc(), 0, 1);
    LineTo(c.dc(), 10, 1);
    std::string opaque, transparent;
    for (int x = 0; x < 11; ++x) {
        COLORREF a = c.at(x, 0), b = c.at(x, 1);
        opaque += a == kBlack ? '#' : a == kWhite ? 'o' : 'g';
        transparent += b == kBlack ? '#' : b == kWhite ? 'o' : 'g';
    }
    EXPECT_EQ(opaque, "#o#o#o#o#og");
    EXPECT_EQ(transparent, "#g#g#g#g#gg");
    SelectObject(c.dc(), old);
    DeleteObject(dot);
    DeleteObject(grey);
}

TEST(Lines, XorPenTwiceRestoresEveryPixel)
{
    Canvas c(20, 20);
    HBRUSH b = CreateSolidBrush(RGB(10, 200, 30));
    RECT r{3, 3, 15, 15};
    FillRect(c.dc(), &r, b);
    HPEN white = CreatePen(PS_SOLID, 1, kWhite);
    HGDIOBJ old = SelectObject(c.dc(), white);
    SetROP2(c.dc(), R2_XORPEN);
    std::string before = c.rows(0, 0, 20, 20, RGB(10, 200, 30));
    POINT pts[] = {{1, 1}, {18, 5}, {10, 18}, {2, 12}, {1, 1}};
    Polyline(c.dc(), pts, 5);
    EXPECT_NE(c.rows(0, 0, 20, 20, RGB(10, 200, 30)), before);
    Polyline(c.dc(), pts, 5);
    EXPECT_EQ(c.rows(0, 0, 20, 20, RGB(10, 200, 30)), before);
    SelectObject(c.dc(), old);
    DeleteObject(white);
    DeleteObject(b);
}

// Lines whose ends lie far outside the clip are stepped only where they cross it, with
// the same pixels and the same style phase as a line stepped along its whole length.
struct ClippedLineCase {
    const char* name;
    int dx, dy;  // half the line: it runs from centre - (dx, dy) to centre + (dx, dy)
};
inline void PrintTo(const ClippedLineCase& c, std::ostream* os) { *os << c.name; }

class ClippedLines : public ::testing::TestWithParam<ClippedLineCase> {};

TEST_P(ClippedLines, KeepTheirPixelsInsideTheClip)
{
    const ClippedLineCase& k = GetParam();
    const POINT centre{101, 99};
    // The line through a whole point from centre - d to centre + d has the same pixels for
    // every multiple of d: the nearest row of each column does not depend on the length. So
    // a line reaching some 27,000 pixels past the canvas (device coordinates stop at 16 bits)
    // must draw, inside the clip, what a short line drawn without any clip draws there.
    const int far = 300;
    // A wide and a tall box: every line leaves one of them through the sides along its
    // major direction and the other through the sides across it.
    for (const RECT& box : {RECT{60, 95, 141, 104}, RECT{96, 60, 105, 141}})
        for (int style : {PS_SOLID, PS_DASHDOT}) {
            Canvas whole(200, 200), clipped(200, 200);
            HPEN pen = CreatePen(style, 1, kBlack);
            HGDIOBJ oldWhole = SelectObject(whole.dc(), pen), oldClipped = SelectObject(clipped.dc(), pen);
            MoveTo(whole.dc(), centre.x - k.dx, centre.y - k.dy);
            LineTo(whole.dc(), centre.x + k.dx, centre.y + k.dy);
            IntersectClipRect(clipped.dc(), box.left, box.top, box.right, box.bottom);
            // Styled lines keep the short line: their pattern starts at the line's first step.
            const int scale = style == PS_SOLID ? far : 1;
            MoveTo(clipped.dc(), centre.x - scale * k.dx, centre.y - scale * k.dy);
            LineTo(clipped.dc(), centre.x + scale * k.dx, centre.y + scale * k.dy);
            SelectClipRgn(clipped.dc(), HRGN());  // every pixel readable again
            int inked = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x) {
                    const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
                    const COLORREF want = inside ? whole.at(x, y) : kWhite;
                    inked += want == kBlack;
                    ASSERT_EQ(clipped.at(x, y), want)
                        << k.name << (style == PS_SOLID ? " solid" : " dash-dot") << " in the box at " << box.left
                        << "," << box.top << ": pixel " << x << "," << y;
                }
            EXPECT_GT(inked, 3) << k.name;
            SelectObject(whole.dc(), oldWhole);
            SelectObject(clipped.dc(), oldClipped);
            DeleteObject(pen);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ClippedLines,
    ::testing::Values(ClippedLineCase{"east_shallow", 90, 31}, ClippedLineCase{"south_steep", 23, 90},
                      ClippedLineCase{"south_west_steep", -31, 90}, ClippedLineCase{"west_shallow", -90, 23},
                      ClippedLineCase{"west_rising", -90, -41}, ClippedLineCase{"north_steep", -23, -90},
                      ClippedLineCase{"north_east_steep", 41, -90}, ClippedLineCase{"east_rising", 90, -23},
                      ClippedLineCase{"diagonal", 90, 90}, ClippedLineCase{"horizontal", -90, 0},
                      ClippedLineCase{"vertical", 0, 90}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines across the whole coordinate range (device coordinates stop at 16 bits) draw only
// where they are seen, through every pen road: one-pixel pens (plain, styled, with a raster
// mode) and wide pens.
TEST(Lines, LinesAcrossTheCoordinateRangeDrawOnlyWhereTheyAreSeen)
{
    Canvas c(24, 12);
    // Slope exactly 1/2 through (10, 5): the pixels of the short line through it.
    Canvas ref(24, 12);
    MoveTo(ref.dc(), 10 - 16, 5 - 8);
    LineTo(ref.dc(), 10 + 16, 5 + 8);
    MoveTo(c.dc(), 10 - 32000, 5 - 16000);
    LineTo(c.dc(), 10 + 32000, 5 + 16000);
    EXPECT_EQ(c.rows(0, 0, 24, 12), ref.rows(0, 0, 24, 12));
    EXPECT_EQ(c.at(10, 5), kBlack);
    // Beyond 16 bits the ends stop at the limit: this one stays on its row.
    Canvas flat(24, 3);
    MoveTo(flat.dc(), -2000000000, 1);
    LineTo(flat.dc(), 2000000000, 1);
    EXPECT_EQ(flat.rows(0, 0, 24, 3), "........................\n########################\n........................\n");

    Canvas styled(24, 3);
    HPEN dash = CreatePen(PS_DASH, 1, kBlack);
    HGDIOBJ old = SelectObject(styled.dc(), dash);
    SetROP2(styled.dc(), R2_NOT);
    SetBkMode(styled.dc(), TRANSPARENT);
    MoveTo(styled.dc(), -30000, 1);
    LineTo(styled.dc(), 30000, 1);
    // Dashes of 6 inverted pixels and gaps of 2, wherever the pattern stands at the canvas.
    std::string row = styled.rows(0, 1, 24, 2);
    EXPECT_NE(row.find("######"), std::string::npos) << row;
    EXPECT_NE(row.find('.'), std::string::npos) << row;
    SelectObject(styled.dc(), old);
    DeleteObject(dash);

    Canvas wide(24, 9);
    HPEN three = CreatePen(PS_SOLID, 3, kBlack);
    old = SelectObject(wide.dc(), three);
    MoveTo(wide.dc(), -30000, 4);
    LineTo(wide.dc(), 30000, 4);
    EXPECT_EQ(wide.rows(0, 2, 24, 7),
              "........................\n"
              "########################\n"
              "########################\n"
              "########################\n"
              "........................\n");
    SelectObject(wide.dc(), old);
    DeleteObject(three);
}

TEST(Shapes, RectangleExcludesRightAndBottomEdges)
{
    Canvas c(8, 7);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(c.dc(), grey);
    Rectangle(c.dc(), 1, 1, 6, 5);
    std::string s;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 8; ++x) {
            COLORREF p = c.at(x, y);
            s += p == kBlack ? '#' : p == kWhite ? '.' : 'g';
        }
        s += '\n';
    }
    EXPECT_EQ(s,
              "........\n"
              ".#####..\n"
              ".#ggg#..\n"
              ".#ggg#..\n"
              ".#####..\n"
              "........\n"
              "........\n");
    SelectObject(c.dc(), old);
    DeleteObject(grey);
}

TEST(Shapes, NullPenShrinksTheFillByOnePixelRightAndBottom)
{
    Canvas c(8, 7);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    Rectangle(c.dc(), 1, 1, 6, 5);
    EXPECT_EQ(c.rows(0, 0, 7, 6),
              ".......\n"
              ".####..\n"
              ".####..\n"
              ".####..\n"
              ".......\n"
              ".......\n");
}

TEST(Shapes, FillRectFrameRectAndInvertRect)
{
    Canvas c(8, 6);
    RECT r{1, 1, 6, 5};
    FrameRect(c.dc(), &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.rows(0, 0, 7, 6),
              ".......\n"
              ".#####.\n"
              ".#...#.\n"
              ".#...#.\n"
              ".#####.\n"
              ".......\n");
    RECT in{2, 2, 4, 3};
    FillRect(c.dc(), &in, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.rows(1, 2, 6, 3), "###.#\n");
    InvertRect(c.dc(), &r);
    EXPECT_EQ(c.rows(0, 0, 7, 6),
              ".......\n"
              ".......\n"
              "....#..\n"
              "..###..\n"
              ".......\n"
              ".......\n");
    // Inverting: the frame turned white and the inside black except the filled part.
    EXPECT_EQ(c.at(1, 1), kWhite);
    EXPECT_EQ(c.at(2, 2), kWhite);
    EXPECT_EQ(c.at(4, 2), kBlack);
    InvertRect(c.dc(), &r);
    EXPECT_EQ(c.at(1, 1), kBlack);
    EXPECT_EQ(c.at(4, 2), kWhite);
}

TEST(Shapes, EllipseStaysInsideItsBoxAndIsSymmetric)
{
    Canvas c(16, 12);
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    Ellipse(c.dc(), 2, 1, 13, 10);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inBox = x >= 2 && x < 13 && y >= 1 && y < 10;
            if (!inBox) {
                EXPECT_EQ(c.at(x, y), kWhite) << x << "," << y;
            }
            // Mirror images across the box centre agree.
            if (inBox) {
                EXPECT_EQ(c.at(x, y), c.at(14 - x, y)) << x << "," << y;
                EXPECT_EQ(c.at(x, y), c.at(x, 10 - y)) << x << "," << y;
            }
        }
    // The widest row reaches both sides and the middle column both ends.
    EXPECT_EQ(c.at(2, 5), kBlack);
    EXPECT_EQ(c.at(12, 5), kBlack);
    EXPECT_EQ(c.at(7, 1), kBlack);
    EXPECT_EQ(c.at(7, 9), kBlack);
    EXPECT_EQ(c.at(2, 1), kWhite);
}

TEST(Shapes, InsideFramePenStaysInsideTheBoxAndAWideSolidPenStraddlesIt)
{
    Canvas c(20, 20);
    HPEN inside = CreatePen(PS_INSIDEFRAME, 3, kBlack);
    SelectObject(c.dc(), inside);
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    Rectangle(c.dc(), 5, 5, 15, 15);
    EXPECT_EQ(c.rows(4, 9, 16, 10), ".###....###.\n");
    Canvas d(20, 20);
    HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
    SelectObject(d.dc(), wide);
    SelectObject(d.dc(), GetStockObject(WHITE_BRUSH));
    Rectangle(d.dc(), 5, 5, 15, 15);
    EXPECT_EQ(d.rows(3, 9, 17, 10), ".###......###.\n");
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(d.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(inside);
    DeleteObject(wide);
}

TEST(Shapes, WideLineCoversItsWidthWithRoundEnds)
{
    Canvas c(20, 10);
    HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
    SelectObject(c.dc(), wide);
    MoveTo(c.dc(), 5, 5);
    LineTo(c.dc(), 12, 5);
    EXPECT_EQ(c.rows(3, 3, 15, 8),
              "............\n"
              "..########..\n"
              ".##########.\n"
              "..########..\n"
              "............\n");
    for (int y = 4; y <= 6; ++y)
        EXPECT_EQ(c.at(8, y), kBlack);
    EXPECT_EQ(c.at(8, 3), kWhite);
    EXPECT_EQ(c.at(8, 7), kWhite);
    EXPECT_EQ(c.at(4, 5), kBlack);  // round cap reaches one pixel past the start
    EXPECT_EQ(c.at(4, 4), kWhite);  // but not its corners
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}

// Polygons fill exactly the pixels of the region made from the same points.
struct PolygonCase {
    const char* name;
    std::vector<POINT> points;
};
// Test names show the case's name, not its bytes (which hold addresses).
void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.name; }

class PolygonFill : public ::testing::TestWithParam<std::tuple<PolygonCase, int>> {};

TEST_P(PolygonFill, MatchesThePolygonRegion)
{
    const auto& [pc, mode] = GetParam();
    Canvas c(40, 40);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    SetPolyFillMode(c.dc(), mode);
    Polygon(c.dc(), pc.points.data(), static_cast<int>(pc.points.size()));
    HRGN rgn = CreatePolygonRgn(pc.points.data(), static_cast<int>(pc.points.size()), mode);
    int filled = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            bool in = PtInRegion(rgn, x, y) != 0;
            filled += in;
            EXPECT_EQ(c.at(x, y) == kBlack, in) << pc.name << " at " << x << "," << y;
        }
    EXPECT_GT(filled, 0);
    DeleteObject(rgn);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PolygonFill,
    ::testing::Combine(::testing::Values(PolygonCase{"triangle", {{2, 2}, {30, 8}, {10, 35}}},
                                         PolygonCase{"star", {{20, 1}, {26, 38}, {2, 13}, {38, 13}, {14, 38}}},
                                         PolygonCase{"concave", {{1, 1}, {38, 1}, {38, 38}, {20, 10}, {1, 38}}},
                                         PolygonCase{"slivers", {{0, 0}, {39, 1}, {0, 2}, {39, 39}}}),
                       ::testing::Values(ALTERNATE, WINDING)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == WINDING ? "_winding" : "_alternate");
    });

// A V notch whose point (8, 4) lies on row 4. Each row holds the pixels whose own points
// lie inside, left edges included and right ones not: row 0 meets the shape only in its
// two top corners and stays empty, the edges meeting at (8, 4) end above row 4, so row 4
// is whole, and the bottom edge's row 8 is left out.
TEST(Shapes, PolygonVertexOnARowFillsByThePixelsOwnPoints)
{
    Canvas c(18, 9);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    POINT notch[] = {{0, 0}, {8, 4}, {16, 0}, {16, 8}, {0, 8}};
    Polygon(c.dc(), notch, 5);
    EXPECT_EQ(c.rows(0, 0, 18, 9),
              "..................\n"
              "##............##..\n"
              "####........####..\n"
              "######....######..\n"
              "################..\n"
              "################..\n"
              "################..\n"
              "################..\n"
              "..................\n");
}

TEST(Shapes, PolygonRuleAlternateLeavesTheStarCentreEmptyAndWindingFillsIt)
{
    POINT star[] = {{20, 1}, {26, 38}, {2, 13}, {38, 13}, {14, 38}};
    HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE);
    HRGN win = CreatePolygonRgn(star, 5, WINDING);
    EXPECT_FALSE(PtInRegion(alt, 20, 20));
    EXPECT_TRUE(PtInRegion(win, 20, 20));
    DeleteObject(alt);
    DeleteObject(win);
}

TEST(Shapes, ASquarePolygonRegionIsItsRectangle)
{
    POINT sq[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    HRGN r = CreatePolygonRgn(sq, 4, ALTERNATE);
    RECT box;
    EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 10);
    DeleteObject(r);
}

// Each binary raster mode on one pen and destination pair, from the mode's name.
TEST(RasterModes, EachBinaryModeOnAKnownPair)
{
    const uint32_t P = 0x00F0CC33, D = 0x005AA50F;
    struct Case {
        int mode;
        uint32_t expected;
    } cases[] = {
        {R2_BLACK, 0},
        {R2_NOTMERGEPEN, ~(P | D)},
        {R2_MASKNOTPEN, ~P & D},
        {R2_NOTCOPYPEN, ~P},
        {R2_MASKPENNOT, P & ~D},
        {R2_NOT, ~D},
        {R2_XORPEN, P ^ D},
        {R2_NOTMASKPEN, ~(P & D)},
        {R2_MASKPEN, P & D},
        {R2_NOTXORPEN, ~(P ^ D)},
        {R2_NOP, D},
        {R2_MERGENOTPEN, ~P | D},
        {R2_COPYPEN, P},
        {R2_MERGEPENNOT, P | ~D},
        {R2_MERGEPEN, P | D},
        {R2_WHITE, 0xFFFFFF},
    };
    for (const Case& k : cases) {
        Canvas c(4, 1);
        SetPixel(c.dc(), 1, 0, D);
        HPEN pen = CreatePen(PS_SOLID, 1, P);
        SelectObject(c.dc(), pen);
        SetROP2(c.dc(), k.mode);
        MoveTo(c.dc(), 1, 0);
        LineTo(c.dc(), 2, 0);
        EXPECT_EQ(c.at(1, 0), k.expected & 0xFFFFFF) << "mode " << k.mode;
        EXPECT_EQ(c.at(2, 0), kWhite);
        SelectObject(c.dc(), GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(RasterModes, BlackModePaintsEveryPixelABrushTouches)
{
    Canvas c(10, 10);
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc(), GetStockObject(WHITE_PEN));
    SetROP2(c.dc(), R2_BLACK);
    Ellipse(c.dc(), 0, 0, 10, 10);
    EXPECT_EQ(c.at(5, 5), kBlack);
    EXPECT_EQ(c.at(0, 5), kBlack);
    EXPECT_EQ(c.at(0, 0), kWhite);
}

TEST(Pixels, SetPixelAnswersTheColourSetAndOutsideIsInvalid)
{
    Canvas c(4, 4);
    EXPECT_EQ(SetPixel(c.dc(), 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(c.dc(), 1, 2), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(c.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(c.dc(), -1, 0), CLR_INVALID);
    Canvas mono(4, 4, 1);
    EXPECT_EQ(SetPixel(mono.dc(), 0, 0, RGB(200, 200, 200)), kWhite);
    EXPECT_EQ(SetPixel(mono.dc(), 1, 0, RGB(60, 60, 60)), kBlack);
}

TEST(Brushes, HatchGapsFollowTheBackgroundMode)
{
    Canvas c(16, 8);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    RECT all{0, 0, 16, 8};
    FillRect(c.dc(), &all, grey);
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, kBlack);
    SelectObject(c.dc(), hatch);
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    SetBkColor(c.dc(), kWhite);
    SetBkMode(c.dc(), TRANSPARENT);
    Rectangle(c.dc(), 0, 0, 17, 9);
    EXPECT_EQ(c.at(0, 3), kBlack);
    EXPECT_EQ(c.at(8, 3), kBlack);
    EXPECT_EQ(c.at(3, 3), RGB(128, 128, 128));
    SetBkMode(c.dc(), OPAQUE);
    Rectangle(c.dc(), 0, 0, 17, 9);
    EXPECT_EQ(c.at(3, 3), kWhite);
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
    DeleteObject(grey);
}

TEST(Brushes, MonochromePatternTakesTextColourForZeroAndBackgroundForOne)
{
    // Rows of a word-aligned 8x8 monochrome bitmap: a checkerboard.
    uint8_t bits[16];
    for (int y = 0; y < 8; ++y) {
        bits[y * 2] = (y & 1) ? 0x55 : 0xAA;
        bits[y * 2 + 1] = 0;
    }
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pat);
    Canvas c(8, 8);
    SetTextColor(c.dc(), RGB(255, 0, 0));
    SetBkColor(c.dc(), RGB(0, 0, 255));
    RECT r{0, 0, 8, 8};
    FillRect(c.dc(), &r, brush);
    EXPECT_EQ(c.at(0, 0), RGB(0, 0, 255));  // bit 1
    EXPECT_EQ(c.at(1, 0), RGB(255, 0, 0));  // bit 0
    EXPECT_EQ(c.at(0, 1), RGB(255, 0, 0));
    DeleteObject(brush);
    DeleteObject(pat);
}

TEST(Objects, SelectAnswersThePreviousAndStockObjectsSurviveDeletion)
{
    Canvas c(2, 2);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc(), red);
    EXPECT_TRUE(old == GetStockObject(BLACK_PEN));
    EXPECT_TRUE(SelectObject(c.dc(), old) == HGDIOBJ(red));
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
    LOGPEN lp;
    EXPECT_EQ(GetObject(red, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(255, 0, 0));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red));
}

TEST(Objects, DeletingASelectedPenKeepsItUntilItIsDeselected)
{
    Canvas c(4, 1);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(c.dc(), red);
    EXPECT_TRUE(DeleteObject(red));
    MoveTo(c.dc(), 0, 0);
    LineTo(c.dc(), 2, 0);
    EXPECT_EQ(c.at(0, 0), RGB(255, 0, 0));
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetObject(red, 0, nullptr), 0);
}

TEST(Contexts, SaveAndRestoreBringBackObjectsColoursAndClip)
{
    Canvas c(10, 10);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(c.dc());
    EXPECT_EQ(level, 1);
    SelectObject(c.dc(), red);
    SetTextColor(c.dc(), RGB(1, 2, 3));
    IntersectClipRect(c.dc(), 0, 0, 2, 2);
    EXPECT_EQ(SaveDC(c.dc()), 2);
    SetBkMode(c.dc(), TRANSPARENT);
    EXPECT_TRUE(RestoreDC(c.dc(), -1));
    EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
    EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 2, 3));
    EXPECT_TRUE(RestoreDC(c.dc(), level));
    EXPECT_EQ(GetTextColor(c.dc()), kBlack);
    RECT box;
    GetClipBox(c.dc(), &box);
    EXPECT_EQ(box.right, 10);
    EXPECT_FALSE(RestoreDC(c.dc(), -1));
    MoveTo(c.dc(), 0, 5);
    LineTo(c.dc(), 3, 5);
    EXPECT_EQ(c.at(0, 5), kBlack);
    DeleteObject(red);
}

}  // namespace

namespace {

TEST(Shapes, RoundRectCutsItsCornersAndKeepsItsEdges)
{
    Canvas c(24, 16);
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    RoundRect(c.dc(), 2, 2, 22, 14, 8, 8);
    EXPECT_EQ(c.at(2, 2), kWhite);
    EXPECT_EQ(c.at(21, 13), kWhite);
    EXPECT_EQ(c.at(12, 2), kBlack);  // top edge between the corners
    EXPECT_EQ(c.at(2, 8), kBlack);   // left edge
    EXPECT_EQ(c.at(21, 8), kBlack);  // right edge, last column inside
    EXPECT_EQ(c.at(22, 8), kWhite);
    EXPECT_EQ(c.at(12, 14), kWhite);  // bottom edge excluded
}

TEST(Shapes, PolygonOutlineIsClosedAndCoversEveryVertex)
{
    Canvas c(12, 12);
    SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
    POINT tri[] = {{1, 1}, {9, 1}, {1, 9}};
    Polygon(c.dc(), tri, 3);
    EXPECT_EQ(c.at(1, 1), kBlack);
    EXPECT_EQ(c.at(9, 1), kBlack);
    EXPECT_EQ(c.at(1, 9), kBlack);
    EXPECT_EQ(c.at(5, 5), kBlack);  // on the closing diagonal
    EXPECT_EQ(c.at(3, 3), kWhite);  // the null brush leaves the inside
}

constexpr COLORREF kGrey = RGB(128, 128, 128);

// Fill and one-pixel outline drawn in one call over the same points, as shapes are drawn:
// the fill reaches the outline from inside and never passes it. The pen draws pixel (x, y)
// on the point (x, y), so on the 45-degree edges of a diamond the fill has to start and end
// on those points too, not half a pixel up and left of them.
TEST(Shapes, ADiamondsFillMeetsItsOutline)
{
    Canvas c(16, 16);
    HBRUSH grey = CreateSolidBrush(kGrey);
    HPEN pen = CreatePen(PS_INSIDEFRAME, 0, kBlack);
    SelectObject(c.dc(), grey);
    SelectObject(c.dc(), pen);
    POINT diamond[] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    Polygon(c.dc(), diamond, 4);
    std::string picture;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x)
            picture += c.at(x, y) == kBlack ? '#' : c.at(x, y) == kGrey ? 'o' : '.';
        picture += '\n';
    }
    EXPECT_EQ(picture,
              ".....#......\n"
              "....#o#.....\n"
              "...#ooo#....\n"
              "..#ooooo#...\n"
              ".#ooooooo#..\n"
              "#ooooooooo#.\n"
              ".#ooooooo#..\n"
              "..#ooooo#...\n"
              "...#ooo#....\n"
              "....#o#.....\n"
              ".....#......\n"
              "............\n");
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(grey);
}

// Polygons drawn in one call with a grey brush and a one-pixel black pen; clipped, the fill
// goes through a region (a clip of more than one rectangle) instead of straight to the
// surface, and the one pixel the clip leaves out, (0, 0), lies outside every polygon.
void DrawOutlined(Canvas& c, int side, const std::vector<POINT>& points, const std::vector<int>& counts, bool filled,
                  bool clipped)
{
    HPEN pen = CreatePen(PS_INSIDEFRAME, 0, kBlack);
    HBRUSH grey = CreateSolidBrush(kGrey);
    SelectObject(c.dc(), pen);
    SelectObject(c.dc(), filled ? HGDIOBJ(grey) : GetStockObject(NULL_BRUSH));
    if (clipped) {
        HRGN clip = CreateRectRgn(0, 0, side, side), corner = CreateRectRgn(0, 0, 1, 1);
        CombineRgn(clip, clip, corner, RGN_DIFF);
        SelectClipRgn(c.dc(), clip);
        DeleteObject(corner);
        DeleteObject(clip);
    }
    PolyPolygon(c.dc(), points.data(), counts.data(), static_cast<int>(counts.size()));
    SelectClipRgn(c.dc(), HRGN());  // every pixel readable again
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(grey);
    DeleteObject(pen);
}

// The pieces an outline (black) cuts a square canvas into, 4-connected: for each pixel 0 on
// the outline, else its piece's number from 1, the piece holding (0, 0) first.
std::vector<int> Pieces(const Canvas& outline, int side, int* pieces)
{
    std::vector<int> piece(static_cast<size_t>(side * side), 0);
    *pieces = 0;
    for (int start = 0; start < side * side; ++start) {
        if (piece[static_cast<size_t>(start)] || outline.at(start % side, start / side) == kBlack)
            continue;
        piece[static_cast<size_t>(start)] = ++*pieces;
        std::vector<int> todo{start};
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            const int x = i % side, y = i / side;
            const POINT next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const POINT& n : next) {
                if (n.x < 0 || n.y < 0 || n.x >= side || n.y >= side)
                    continue;
                const size_t j = static_cast<size_t>(n.y * side + n.x);
                if (piece[j] || outline.at(n.x, n.y) == kBlack)
                    continue;
                piece[j] = *pieces;
                todo.push_back(static_cast<int>(j));
            }
        }
    }
    return piece;
}

// Slanted polygons, each drawn once with its outline alone and once filled and outlined.
// The outline cuts the canvas into pieces: the one round the outside must stay bare (a
// filled pixel there is a stray), a hole's piece too, and every other piece must be filled
// whole (a bare pixel there is a seam).
struct OutlinedCase {
    const char* name;
    std::vector<std::vector<POINT>> rings;
    std::vector<POINT> holes;  // a point in each piece the fill leaves bare
};
void PrintTo(const OutlinedCase& c, std::ostream* os) { *os << c.name; }

class OutlinedPolygon : public ::testing::TestWithParam<std::tuple<OutlinedCase, bool>> {};

TEST_P(OutlinedPolygon, FillMeetsTheOutlineWithoutSeamOrStray)
{
    const auto& [pc, clipped] = GetParam();
    constexpr int kSide = 48;
    std::vector<POINT> points;
    std::vector<int> counts;
    for (const auto& ring : pc.rings) {
        points.insert(points.end(), ring.begin(), ring.end());
        counts.push_back(static_cast<int>(ring.size()));
    }
    Canvas outline(kSide, kSide), drawn(kSide, kSide);
    DrawOutlined(outline, kSide, points, counts, false, clipped);
    DrawOutlined(drawn, kSide, points, counts, true, clipped);
    int pieces = 0;
    const std::vector<int> piece = Pieces(outline, kSide, &pieces);
    std::vector<bool> bare(static_cast<size_t>(pieces) + 1, false);
    bare[1] = true;  // the outside
    for (const POINT& h : pc.holes) {
        const int p = piece[static_cast<size_t>(h.y * kSide + h.x)];
        ASSERT_NE(p, 0) << "the hole's point lies on the outline";
        bare[static_cast<size_t>(p)] = true;
    }
    int inside = 0, faults = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int p = piece[static_cast<size_t>(y * kSide + x)];
            const COLORREF want = p == 0 ? kBlack : bare[static_cast<size_t>(p)] ? kWhite : kGrey;
            inside += want == kGrey;
            if (drawn.at(x, y) == want || ++faults > 8)
                continue;
            ADD_FAILURE() << pc.name << ": "
                          << (want == kGrey    ? "seam"
                              : want == kWhite ? "stray fill"
                                               : "outline")
                          << " at " << x << "," << y;
        }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(inside, 0) << "the outline encloses nothing to fill";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OutlinedPolygon,
    ::testing::Combine(
        ::testing::Values(OutlinedCase{"diamond", {{{24, 3}, {44, 23}, {24, 43}, {4, 23}}}, {}},
                          OutlinedCase{"diamond_reversed", {{{24, 3}, {4, 23}, {24, 43}, {44, 23}}}, {}},
                          OutlinedCase{"turned_30", {{{15, 8}, {42, 24}, {33, 40}, {6, 24}}}, {}},
                          OutlinedCase{"shallow_sides", {{{3, 10}, {40, 4}, {44, 30}, {7, 36}}}, {}},
                          OutlinedCase{"steep_triangle", {{{20, 2}, {28, 45}, {10, 40}}}, {}},
                          OutlinedCase{"chevron", {{{4, 4}, {24, 18}, {44, 4}, {24, 44}}}, {}},
                          OutlinedCase{"cut_corners", {{{10, 6}, {38, 6}, {44, 12}, {44, 40}, {4, 40}, {4, 12}}}, {}},
                          OutlinedCase{"uneven_cuts", {{{12, 4}, {36, 4}, {44, 9}, {44, 42}, {4, 42}, {4, 7}}}, {}},
                          OutlinedCase{"irregular", {{{3, 20}, {17, 2}, {36, 9}, {44, 33}, {12, 44}}}, {}},
                          OutlinedCase{"band_with_window",
                                       {{{4, 8}, {24, 3}, {44, 8}, {44, 40}, {30, 44}, {4, 41}},
                                        {{16, 18}, {32, 16}, {33, 30}, {15, 31}}},
                                       {{24, 24}}}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_through_a_region" : "_direct");
    });

// Where a filled drawing leaves the pieces its outline alone cuts the canvas into: each piece
// must be filled whole or left bare whole, and the outside (the piece holding (0, 0)) bare.
// Answers the first fault, or "" when there is none; `filled` counts the filled pieces.
std::string PieceFault(const Canvas& outline, const Canvas& drawn, int side, COLORREF fill, int* filled)
{
    int pieces = 0;
    const std::vector<int> piece = Pieces(outline, side, &pieces);
    std::vector<COLORREF> colour(static_cast<size_t>(pieces) + 1, CLR_INVALID);
    colour[1] = kWhite;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const size_t p = static_cast<size_t>(piece[static_cast<size_t>(y * side + x)]);
            const COLORREF got = drawn.at(x, y);
            const std::string at = " at " + std::to_string(x) + "," + std::to_string(y);
            if (p == 0) {
                if (got != kBlack)
                    return "outline moved" + at;
                continue;
            }
            if (got != kWhite && got != fill)
                return "a colour neither bare nor filled" + at;
            if (colour[p] == CLR_INVALID)
                colour[p] = got;
            if (got != colour[p])
                return (p == 1 ? "stray fill" : "seam") + at;
        }
    *filled = static_cast<int>(std::count(colour.begin(), colour.end(), fill));
    return "";
}

// Random simple polygons (corners sorted by angle round the centre, so edges of every slope,
// notches and spikes) meet their outlines. A notch narrower than a pixel may close off a
// bare piece of the outside; that is the outline's doing, not a seam.
TEST(Shapes, RandomPolygonsFillEachPieceOfTheirOutlineWhole)
{
    constexpr int kSide = 48;
    std::mt19937 rnd(11);
    for (int round = 0; round < 300; ++round) {
        const int n = 3 + static_cast<int>(rnd() % 9);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(static_cast<double>(rnd() % 100000) / 100000.0 * 2 * std::numbers::pi);
        std::sort(angles.begin(), angles.end());
        std::vector<POINT> points;
        for (double a : angles) {
            const double r = 3 + static_cast<double>(rnd() % 1800) / 100.0;
            points.push_back(POINT{static_cast<LONG>(std::lround(24 + r * std::cos(a))),
                                   static_cast<LONG>(std::lround(24 + r * std::sin(a)))});
        }
        const std::vector<int> counts{n};
        const bool clipped = round % 2;
        Canvas outline(kSide, kSide), drawn(kSide, kSide);
        DrawOutlined(outline, kSide, points, counts, false, clipped);
        DrawOutlined(drawn, kSide, points, counts, true, clipped);
        std::string corners;
        for (const POINT& p : points)
            corners += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        int filled = 0;
        ASSERT_EQ(PieceFault(outline, drawn, kSide, kGrey, &filled), "") << "polygon" << corners;
    }
}

// The other closed shapes make fill and outline as two areas of one rule, and wide pens
// stroke their own area: each meets its fill too, with pens of one and of three pixels.
TEST(Shapes, EllipsesRoundedRectanglesAndWidePensMeetTheirFills)
{
    constexpr int kSide = 48;
    const POINT slanted[] = {{24, 4}, {43, 20}, {30, 43}, {5, 30}};
    struct Case {
        const char* what;
        int width;
        void (*draw)(HDC, const POINT*);
    } cases[] = {
        {"ellipse", 1, [](HDC dc, const POINT*) { Ellipse(dc, 4, 9, 44, 38); }},
        {"ellipse", 3, [](HDC dc, const POINT*) { Ellipse(dc, 4, 9, 44, 38); }},
        {"round rectangle", 1, [](HDC dc, const POINT*) { RoundRect(dc, 4, 6, 43, 41, 19, 13); }},
        {"round rectangle", 3, [](HDC dc, const POINT*) { RoundRect(dc, 4, 6, 43, 41, 19, 13); }},
        {"pie", 1, [](HDC dc, const POINT*) { Pie(dc, 4, 4, 44, 44, 40, 10, 6, 30); }},
        {"wide pie", 1, [](HDC dc, const POINT*) { Pie(dc, 4, 4, 44, 44, 6, 30, 40, 10); }},
        {"chord", 1, [](HDC dc, const POINT*) { Chord(dc, 4, 4, 44, 44, 40, 10, 6, 30); }},
        {"wide chord", 1, [](HDC dc, const POINT*) { Chord(dc, 4, 9, 44, 38, 6, 30, 40, 10); }},
        {"short chord", 1, [](HDC dc, const POINT*) { Chord(dc, 4, 4, 44, 44, 45, 40, 40, 46); }},
        {"polygon", 3, [](HDC dc, const POINT* p) { Polygon(dc, p, 4); }},
        {"polygon", 4, [](HDC dc, const POINT* p) { Polygon(dc, p, 4); }},
    };
    for (const Case& k : cases) {
        Canvas outline(kSide, kSide), drawn(kSide, kSide);
        HPEN pen = CreatePen(PS_INSIDEFRAME, k.width, kBlack);
        HBRUSH grey = CreateSolidBrush(kGrey);
        for (Canvas* c : {&outline, &drawn}) {
            SelectObject(c->dc(), pen);
            SelectObject(c->dc(), c == &drawn ? HGDIOBJ(grey) : GetStockObject(NULL_BRUSH));
            k.draw(c->dc(), slanted);
            SelectObject(c->dc(), GetStockObject(BLACK_PEN));
            SelectObject(c->dc(), GetStockObject(WHITE_BRUSH));
        }
        int filled = 0;
        EXPECT_EQ(PieceFault(outline, drawn, kSide, kGrey, &filled), "") << k.what << ", pen " << k.width;
        EXPECT_EQ(filled, 1) << k.what << ", pen " << k.width;
        DeleteObject(grey);
        DeleteObject(pen);
    }
}

// A chord is the part of the ellipse between its arc, drawn counterclockwise from the start
// to the end, and the line joining them: here the arc runs over the top from the upper right
// to the left, so the fill lies above and left of the line and the rest stays bare. Along
// the line the fill meets the pen's pixels.
TEST(Shapes, AChordFillsTheArcsSideOfItsLine)
{
    Canvas c(48, 48);
    HBRUSH grey = CreateSolidBrush(kGrey);
    SelectObject(c.dc(), grey);
    Chord(c.dc(), 4, 4, 44, 44, 40, 10, 6, 30);
    EXPECT_EQ(c.at(15, 15), kGrey);
    EXPECT_EQ(c.at(24, 6), kGrey);
    EXPECT_EQ(c.at(35, 35), kWhite);
    EXPECT_EQ(c.at(24, 40), kWhite);
    // Each row the line crosses: pen, then bare, on its right; fill, then pen, on its left.
    for (int y = 14; y < 28; ++y) {
        int x = 43;
        while (x > 4 && c.at(x, y) != kBlack)
            --x;
        ASSERT_GT(x, 4) << "row " << y;
        while (c.at(x, y) == kBlack)
            --x;
        EXPECT_EQ(c.at(x, y), kGrey) << "seam left of the line on row " << y;
    }
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(grey);
}

TEST(Contexts, RecordsNothingAndDrawsNothingOnAnInformationContext)
{
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_TRUE(ic);
    EXPECT_TRUE(PatBlt(ic, 0, 0, 10, 10, BLACKNESS) == FALSE);
    EXPECT_EQ(GetPixel(ic, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 1024);
    DeleteDC(ic);
}

}  // namespace
