/*
 * Builds paths from move, line, close and end records, renders them into a 24-bit memory bitmap
 * and judges the result by the colours of single pixels. The fixture paints its bitmap white
 * before a test body runs, so white means untouched, red the fill and blue the border. A path has
 * to be finished with an end record before it is rendered, as one without it draws nothing. The
 * last test feeds the polygon builder directly and draws on a bitmap of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "pageobjects/angles.h"
#include "pageobjects/path.h"
#include "pageobjects/pathrender.h"
#include "pageobjects/transform.h"
#include "platform/gdi/wingdi.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/pageobjects/testpaths.h"
#include "tests/support/test_directory.h"

namespace {

// Converts to 16.16 fixed point, dropping what lies below 1/65536: F(10) is 655360 and F(-15) is
// -983040. The result fits for magnitudes under 32768.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536); }
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Traces the corners clockwise as seen, with y growing downwards, and closes the subpath. It
// leaves out the end record, so that callers can add more subpaths or damage the path first.
void Square(CPathObject& path, double left, double top, double size)
{
    path.MoveTo(F(left), F(top));
    path.LineTo(F(left + size), F(top));
    path.LineTo(F(left + size), F(top + size));
    path.LineTo(F(left), F(top + size));
    path.AddClose();
}

// Fill flag and border width, fill mode and dither flag as RenderStyled takes them.
LONG FillAndWidth(bool fill, int width) { return LONG(MAKELONG(WORD(width), fill ? 1 : 0)); }
// MAKELONG takes the low word first. The mode therefore lies in the high word, as the fill flag
// does in FillAndWidth: FillAndWidth(true, 5) is 0x00010005 and ModeAndDither(WINDING, false) is
// 0x00020000.
LONG ModeAndDither(int mode, bool dither) { return LONG(MAKELONG(dither ? 1 : 0, WORD(mode))); }

class PathRender : public ::testing::Test {
protected:
    PathRender() : m_target(120, 80, 24) {}
    // The bitmap is checked here because a fatal failure in SetUp skips the test body, and ASSERT
    // macros cannot be used in a constructor.
    void SetUp() override
    {
        ASSERT_TRUE(m_target.Ok());
        m_target.Fill(WHITENESS);
    }
    bool AllWhite() const
    {
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                if (m_target.Pixel(x, y) != kWhite)
                    return false;
        return true;
    }
    DibTarget m_target;
};

TEST_F(PathRender, TwoClosedSquaresAreFilledAndOutlined)
{
    CPathObject path;
    Square(path, 10, 10, 30);
    Square(path, 60, 20, 30);
    path.AddEnd();
    CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(true, 0), kBlue, 1, ModeAndDither(ALTERNATE, false),
                              &path);
    EXPECT_EQ(m_target.Pixel(25, 25), kRed);
    EXPECT_EQ(m_target.Pixel(75, 35), kRed);
    EXPECT_EQ(m_target.Pixel(10, 25), kBlue);
    EXPECT_EQ(m_target.Pixel(75, 20), kBlue);
    EXPECT_EQ(m_target.Pixel(50, 30), kWhite);
}

TEST_F(PathRender, OpenPathFillsItsFirstSubpathAndIsStroked)
{
    CPathObject path;
    path.MoveTo(F(10), F(10));
    path.LineTo(F(50), F(10));
    path.LineTo(F(50), F(50));
    path.MoveTo(F(70), F(10));
    path.LineTo(F(110), F(10));
    path.LineTo(F(110), F(50));
    path.AddEnd();
    CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(true, 0), kBlue, 1, ModeAndDither(ALTERNATE, false),
                              &path);
    EXPECT_EQ(m_target.Pixel(45, 20), kRed);     // inside the first triangle
    EXPECT_EQ(m_target.Pixel(105, 20), kWhite);  // the second is not filled
    EXPECT_EQ(m_target.Pixel(90, 10), kBlue);
    EXPECT_EQ(m_target.Pixel(110, 30), kBlue);
    EXPECT_EQ(m_target.Pixel(20, 15), kRed);
    // (30,30) lies on the line from (50,50) back to (10,10). The fill may or may not cover that
    // edge, so the check rules out the border colour and nothing more.
    EXPECT_NE(m_target.Pixel(30, 30), kBlue);  // no closing edge is stroked
}

TEST_F(PathRender, OutlineOnlyPathsAreNeverFilled)
{
    CPathObject path;
    Square(path, 10, 10, 40);
    path.AddEnd();
    // The path's own flag has to win over the fill flag that RenderStyled is given.
    path.m_outlineOnly = 1;
    CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(true, 0), kBlue, 1, ModeAndDither(ALTERNATE, false),
                              &path);
    // One polyline over the subpath's own points: the closing edge is not stroked.
    EXPECT_EQ(m_target.Pixel(30, 30), kWhite);
    EXPECT_EQ(m_target.Pixel(50, 30), kBlue);
    EXPECT_EQ(m_target.Pixel(30, 10), kBlue);
    EXPECT_EQ(m_target.Pixel(10, 30), kWhite);
}

TEST_F(PathRender, ThickBorderOfAClosedOutlineIsARingInside)
{
    // Clockwise as seen, then the same rectangle traced the other way (a mirrored
    // shape): the border stays inside both.
    for (bool mirrored : {false, true}) {
        m_target.Fill(WHITENESS);
        CPathObject path;
        path.MoveTo(F(10), F(10));
        if (mirrored) {
            path.LineTo(F(10), F(70));
            path.LineTo(F(110), F(70));
            path.LineTo(F(110), F(10));
        } else {
            path.LineTo(F(110), F(10));
            path.LineTo(F(110), F(70));
            path.LineTo(F(10), F(70));
        }
        path.AddClose();
        path.AddEnd();
        // Both modes draw onto the same bitmap without a wipe in between. The colours inside are
        // those of the WINDING pass, while a pixel that either pass set outside the outline would
        // still be there for the white probes.
        for (int mode : {ALTERNATE, WINDING})
            CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(true, 5), kBlue, 1, ModeAndDither(mode, false),
                                      &path);
        if (!mirrored) {
            CTestDirectory pictures{"orv-pageobjects"};
            const std::string png = pictures.Picture("thick_border.png");
            EXPECT_TRUE(WriteBitmapPng(m_target.Hdc(), png.c_str()));
        }
        struct Probe {
            int x, y;
            COLORREF colour;
        };
        // With a width of 5 the ring takes about five pixels inside the rectangle from (10,10) to
        // (110,70): at x = 60, rows 11 and 13 are border, row 17 is fill and row 8 is outside.
        const Probe probes[] = {
            {60, 11, kBlue},  {60, 13, kBlue}, {60, 17, kRed}, {12, 40, kBlue}, {17, 40, kRed},
            {107, 40, kBlue}, {60, 67, kBlue}, {60, 40, kRed}, {60, 8, kWhite}, {112, 40, kWhite},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(m_target.Pixel(p.x, p.y), p.colour) << mirrored << ": " << p.x << "," << p.y;
    }
}

TEST_F(PathRender, ThickBorderOfAnOpenPathIsAWidePen)
{
    CPathObject path;
    path.MoveTo(F(10), F(40));
    path.LineTo(F(110), F(40));
    path.AddEnd();
    CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(false, 5), kBlue, 1, ModeAndDither(WINDING, false),
                              &path);
    // A width of 5 centred on y = 40 covers rows 38 to 42, so the pen spreads to both sides here,
    // unlike the ring of a closed outline.
    EXPECT_EQ(m_target.Pixel(60, 40), kBlue);
    EXPECT_EQ(m_target.Pixel(60, 42), kBlue);
    EXPECT_EQ(m_target.Pixel(60, 38), kBlue);
    EXPECT_EQ(m_target.Pixel(60, 45), kWhite);
}

TEST_F(PathRender, CurvesAreFlattenedCloseToTheCurve)
{
    CPathObject circle;
    AddCircle(circle, 60, 40, 30);
    CPathObject::Render(m_target.Hdc(), kRed, 1, RENDER_NO_BORDER, 0, MAKELONG(WINDING, 0), 0, &circle);
    // Probes two pixels inside and two outside a radius of 30 bound the flattening error in 24
    // directions. At 0 degrees they are (88,40) and (92,40).
    for (int degrees = 0; degrees < 360; degrees += 15) {
        const double a = degrees * M_PI / 180;
        const int xin = int(std::lround(60 + 28 * std::cos(a))), yin = int(std::lround(40 + 28 * std::sin(a)));
        const int xout = int(std::lround(60 + 32 * std::cos(a))), yout = int(std::lround(40 + 32 * std::sin(a)));
        EXPECT_EQ(m_target.Pixel(xin, yin), kRed) << degrees;
        EXPECT_EQ(m_target.Pixel(xout, yout), kWhite) << degrees;
    }
}

TEST_F(PathRender, LineAfterACloseWithoutAMoveIsNotDrawn)
{
    CPathObject path;
    Square(path, 10, 10, 20);
    path.LineTo(F(100), F(70));
    path.AddEnd();
    CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(false, 0), kBlue, 1, ModeAndDither(ALTERNATE, false),
                              &path);
    // The square is still stroked: a line without a move costs just that line, not the whole path,
    // unlike the cases in BadPathsDrawNothing.
    EXPECT_EQ(m_target.Pixel(10, 20), kBlue);
    EXPECT_EQ(m_target.Pixel(65, 50), kWhite);
    EXPECT_EQ(m_target.Pixel(90, 65), kWhite);
}

TEST_F(PathRender, BadPathsDrawNothing)
{
    struct Case {
        const char* name;
        void (*make)(CPathObject&);
    };
    const Case cases[] = {
        {"no points", [](CPathObject&) {}},
        {"only an end", [](CPathObject& p) { p.AddEnd(); }},
        {"ends on a move",
         [](CPathObject& p) {
             Square(p, 10, 10, 20);
             p.MoveTo(F(50), F(50));
             p.AddEnd();
         }},
        {"invalid word",
         [](CPathObject& p) {
             Square(p, 10, 10, 20);
             const DWORD bad = 9;
             p.CGlobalBlock::Append(&bad, 1);
         }},
        {"no end record", [](CPathObject& p) { Square(p, 10, 10, 20); }},
        {"zero scale",
         [](CPathObject& p) {
             Square(p, 10, 10, 20);
             p.AddEnd();
             // With the four factors at 0, every corner lands on (40,40). The path itself is
             // complete and the point is inside the bitmap, so a stray dot would be seen.
             p.Transform(CTransform(0, 0, 0, 0, F(40), F(40)));
         }},
    };
    for (const Case& c : cases) {
        m_target.Fill(WHITENESS);
        CPathObject path;
        c.make(path);
        CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(true, 0), kBlue, 1,
                                  ModeAndDither(ALTERNATE, false), &path);
        CPathObject::RenderStyled(m_target.Hdc(), kRed, FillAndWidth(true, 4), kBlue, 1,
                                  ModeAndDither(ALTERNATE, false), &path);
        EXPECT_TRUE(AllWhite()) << c.name;
    }
}

TEST_F(PathRender, AnglesFarOutsideATurnRotateLikeTheirRemainder)
{
    DibTarget reference(120, 80, 24);
    ASSERT_TRUE(reference.Ok());
    reference.Fill(WHITENESS);
    auto draw = [](HDC hdc, Fixed angle) {
        CPathObject path;
        // Centred on the origin, so that the rotation turns the square about its own middle and
        // the translation then carries that middle to (60,40). In the other order the square would
        // swing round the origin. The middle stays red at any angle.
        Square(path, -15, -15, 30);
        path.AddEnd();
        CTransform t;
        t.Rotate(angle);
        t.Translate(F(60), F(40));
        path.Transform(t);
        CPathObject::Render(hdc, kRed, 1, RENDER_NO_BORDER, 0, MAKELONG(ALTERNATE, 0), 0, &path);
    };
    draw(m_target.Hdc(), 30 * FIXED_ONE + 5 * ANGLE_FULL_TURN);
    draw(reference.Hdc(), 30 * FIXED_ONE);
    EXPECT_EQ(m_target.Pixel(60, 40), kRed);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(m_target.Pixel(x, y), reference.Pixel(x, y)) << x << "," << y;
    // The largest angle a 16.16 value holds still draws the square somewhere.
    m_target.Fill(WHITENESS);
    draw(m_target.Hdc(), 0x7FFFFFFF);
    EXPECT_EQ(m_target.Pixel(60, 40), kRed);
}

TEST(PolygonBuilder, SubpathThatDoesNotFitIsDroppedWithWhatFollows)
{
    // A path holds at most 16380 words, fewer points than the store takes, so the
    // long subpath is fed to the builder directly.
    CPolygonBuilder builder;
    builder.MoveTo(F(10), F(10));
    builder.LineTo(F(30), F(10));
    builder.LineTo(F(30), F(30));
    builder.Close();
    builder.MoveTo(0, 0);
    // The points sweep rows of 100 pixels; point 550, for example, is (50,5), which is probed
    // below and has to stay white.
    for (int i = 1; i <= POLY_MAX_POINTS + 10; ++i)
        builder.LineTo(F(i % 100), F(i / 100));
    builder.Close();
    builder.MoveTo(F(50), F(50));
    builder.LineTo(F(70), F(50));
    builder.LineTo(F(70), F(70));
    builder.Close();
    builder.End();
    EXPECT_TRUE(builder.Overflowed());
    EXPECT_EQ(builder.GetSubpathCount(), 1);

    DibTarget target(100, 100, 24);
    ASSERT_TRUE(target.Ok());
    target.Fill(WHITENESS);
    SelectObject(target.Hdc(), GetStockObject(BLACK_BRUSH));
    // Without a pen the fill alone colours pixels. (27,13) is inside the triangle that is kept,
    // (67,53) inside the well-formed one that came after the overflow.
    SelectObject(target.Hdc(), GetStockObject(NULL_PEN));
    builder.DrawWithCurrentTools(target.Hdc());
    EXPECT_EQ(target.Pixel(27, 13), RGB(0, 0, 0));
    EXPECT_EQ(target.Pixel(67, 53), kWhite);
    EXPECT_EQ(target.Pixel(50, 5), kWhite);
}

}  // namespace
