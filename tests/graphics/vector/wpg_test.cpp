// WPG version 1: the examine pass (header and start record), the record details (long
// lengths, rectangles, ellipses, version 0) and the sample drawn by an independent
// renderer of the distribution compared with ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "graphics/vector/wpgplayer.h"
#include "platform/gdi/wingdi.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/png_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_directory.h"

using namespace vectortest;

namespace {

struct Target {
    DibTarget dib;
    VectorDrawRequest request;
    Target(int w, int h) : dib(w, h, 24)
    {
        dib.Fill(WHITENESS);
        request.dc = dib.Hdc();
        request.box = request.visible = RECT{0, 0, w, h};
        request.offscreen = TRUE;
    }
};

ERRORCODE Examine(const Bytes& bytes, int16_t* w, int16_t* h)
{
    CTestDirectory dir;
    const std::string path = dir.Make("x.wpg", bytes);
    CWpgPlayer player(path.c_str(), CWpgPlayer::EXAMINE);
    return player.Examine(w, h);
}

}  // namespace

TEST(WpgExamine, HeaderAndStartRecord)
{
    int16_t w = 0, h = 0;
    ASSERT_EQ(Examine(SampleWpg(), &w, &h), ERRORCODE_None);
    EXPECT_EQ(w, 2400);
    EXPECT_EQ(h, 1800);
    struct Case {
        const char* name;
        Bytes bytes;
    } bad[] = {
        {"signature", [] { Bytes b = SampleWpg(); b[1] = 'X'; return b; }()},
        {"file type", [] { Bytes b = SampleWpg(); b[9] = 0x17; return b; }()},
        {"version 2", [] { Bytes b = SampleWpg(); b[10] = 2; return b; }()},
        {"no start record", WpgWriter().Fill(1, 2).Start(10, 10).out},
        {"short", Bytes{0xFF, 'W', 'P'}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Examine(c.bytes, &w, &h), ERRORCODE_TypeOutOfRange);
    }
}

TEST(WpgDraw, RecordsLandWhereTheyShould)
{
    CTestDirectory dir;
    // A rectangle (10, 20, 30, 5) covers x 10 to 40 and y 15 to 20 with y up; the picture
    // is 50 x 25 units drawn at one pixel a unit.
    WpgWriter w;
    w.Start(50, 25).Fill(1, 4).Line(0, 0, 1);
    w.Record(0x07, {10, 20, 30, 5});
    // A long length (0xFF, 0x8001, 0x0000 = 65536 bytes) of an unknown record is read past.
    w.Raw(0x0D, Bytes(65536, 0x07), true);
    w.Fill(1, 1);
    w.Record(0x09, {25, 4, 3, 2, 0, 90, 360, 0});  // an arc: not drawn
    w.Record(0x09, {45, 4, 3, 2, 30, 0, 360, 0});  // turned: drawn unrotated
    w.End();
    const Bytes longLength{0x0D, 0xFF, 0x01, 0x80, 0x00, 0x00};
    EXPECT_TRUE(std::equal(longLength.begin(), longLength.end(), w.out.begin() + 44));
    const std::string path = dir.Make("r.wpg", w.out);
    Target t(51, 26);
    CWpgPlayer player(path.c_str(), CWpgPlayer::DRAW);
    ASSERT_EQ(player.RenderVectorBand(t.request, FALSE), VectorBandResult::Complete);
    const COLORREF red = RGB(170, 0, 0), blue = RGB(0, 0, 170), white = RGB(255, 255, 255);
    EXPECT_EQ(t.dib.Pixel(11, 25 - 18), red);
    EXPECT_EQ(t.dib.Pixel(38, 25 - 16), red);
    EXPECT_EQ(t.dib.Pixel(11, 25 - 13), white);
    EXPECT_EQ(t.dib.Pixel(8, 25 - 18), white);
    EXPECT_EQ(t.dib.Pixel(25, 25 - 4), white);  // the arc
    EXPECT_EQ(t.dib.Pixel(45, 25 - 4), blue);
    EXPECT_EQ(t.dib.Pixel(46, 25 - 5), blue);  // rx 3 across: not turned
    EXPECT_EQ(t.dib.Pixel(44, 25 - 7), white);
}

TEST(WpgDraw, VersionZeroDrawsNothing)
{
    CTestDirectory dir;
    Bytes bytes = SampleWpg();
    bytes[10] = 0;
    int16_t w, h;
    EXPECT_EQ(Examine(bytes, &w, &h), ERRORCODE_TypeOutOfRange);  // no record is played
    const std::string path = dir.Make("v0.wpg", bytes);
    Target t(40, 30);
    CWpgPlayer player(path.c_str(), CWpgPlayer::DRAW);
    ASSERT_EQ(player.RenderVectorBand(t.request, FALSE), VectorBandResult::Complete);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(t.dib.Pixel(x, y), RGB(255, 255, 255));
}

// The sample through wpg2svg and rsvg-convert: the same picture within a small tolerance
// at the edges. Ours draws the turned ellipse unrotated, which the other renderer turns,
// leaves out the arc, which it draws as a whole ellipse, and takes a rectangle's corner as
// its top left where ours takes it as the bottom left: those regions are left out.
TEST(WpgDraw, MatchesAnIndependentRenderer)
{
    if (FindTool("wpg2svg").empty() || FindTool("rsvg-convert").empty())
        GTEST_SKIP() << "wpg2svg (libwpg-tools) or rsvg-convert (librsvg2-bin) is not installed";
    CTestDirectory dir;
    const std::string wpg = dir.Make("s.wpg", SampleWpg()), svg = dir.File("s.svg"), png = dir.File("s.png");
    ASSERT_EQ(RunTool({"wpg2svg", wpg}, "", svg), 0);
    ASSERT_EQ(RunTool({"rsvg-convert", "-w", "200", "-h", "150", "-b", "white", svg}, "", png),
              0);
    orvtest::Picture theirs;
    ASSERT_TRUE(orvtest::ReadPng(png, &theirs));
    ASSERT_EQ(theirs.width, 200);
    Target t(200, 150);
    CWpgPlayer player(wpg.c_str(), CWpgPlayer::DRAW);
    ASSERT_EQ(player.RenderVectorBand(t.request, FALSE), VectorBandResult::Complete);
    auto near = [](COLORREF a, const uint8_t* b) {
        return std::abs(GetRValue(a) - b[0]) < 96 && std::abs(GetGValue(a) - b[1]) < 96 &&
               std::abs(GetBValue(a) - b[2]) < 96;
    };
    int differing = 0, compared = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            if ((x >= 120 && x <= 180 && y >= 8 && y <= 66) || (x >= 84 && x <= 116 && y >= 18 && y <= 49) ||
                (x >= 104 && x <= 188 && y >= 12 && y <= 137))
                continue;  // the turned ellipse, the arc and the rectangle
            ++compared;
            const uint8_t* p = &theirs.rgb[(size_t(y) * 200 + x) * 3];
            bool match = false;
            for (int dy = -2; dy <= 2 && !match; ++dy)
                for (int dx = -2; dx <= 2 && !match; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < 200 && yy < 150)
                        match = near(t.dib.Pixel(xx, yy), p);
                }
            differing += !match;
        }
    EXPECT_LT(differing, compared / 200) << differing << " of " << compared << " pixels differ beyond the edges";
}
