// CGM and WPG pictures written by the test writers, drawn through the vector player into
// DIB contexts: straight and through the off-screen colour+mask pair, mirrored, swapped
// and rotated, interrupted and resumed, recoloured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "graphics/vector/cgmplayer.h"
#include "graphics/vector/wpgplayer.h"
#include "pageobjects/patternbrush.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/winuser.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/png_fixture.h"
#include "tests/support/test_directory.h"

using namespace vectortest;

namespace {

// Draws small CGM and WPG pictures into 24-bit bitmaps in memory and judges the players by the
// pixels read back. Most tests go the same way: Request describes a Drawn target, MakePlayer opens
// a picture file, and DrawAll calls RenderVectorBand until it stops answering Interrupted. The
// player carries its place between those calls, so a drawing has to be resumed on the same player
// object with the same target. Correctness is mostly shown by comparing two drawings that must
// agree, such as straight against off-screen or one pass against many. The mapping test skips
// drawing and calls the coordinate arithmetic directly.
constexpr int kWidth = 200, kHeight = 150;

struct Drawn {
    DibTarget target{kWidth, kHeight, 24};
    // Collects the pixels row by row from the top, so pixel (x, y) is element y * 200 + x; (50,
    // 40) is element 8050. Two targets can then be compared with a single vector equality.
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> all;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                all.push_back(target.Pixel(x, y));
        return all;
    }
};

// The request holds only the target's device context, so the Drawn must outlive it. Box and
// visible part both start as the whole target; a test that wants less changes them afterwards.
VectorDrawRequest Request(Drawn& d, BOOL offscreen)
{
    VectorDrawRequest r;
    r.dc = d.target.Hdc();
    r.box = RECT{0, 0, kWidth, kHeight};
    r.visible = r.box;
    r.offscreen = offscreen;
    return r;
}

// The format is taken from the flag, not found out from the file, so path and flag must agree.
std::unique_ptr<CVectorPlayer> MakePlayer(const std::string& path, bool wpg)
{
    if (wpg)
        return std::make_unique<CWpgPlayer>(path.c_str(), CWpgPlayer::DRAW);
    return std::make_unique<CCgmPlayer>(path.c_str(), CCgmPlayer::DRAW, TRUE, nullptr);
}

// Draws to completion, resuming as often as the request's abort check interrupts.
void DrawAll(CVectorPlayer* player, const VectorDrawRequest& request, int* passes = nullptr)
{
    // Starting from Interrupted lets the loop make its first pass.
    VectorBandResult result = VectorBandResult::Interrupted;
    int n = 0;
    // Only the first pass has resume FALSE; each later one continues the drawing. The limit of
    // 1000 turns a drawing that never finishes into a failure instead of a hang.
    for (BOOL resume = FALSE; result == VectorBandResult::Interrupted && n < 1000; resume = TRUE, ++n)
        result = player->RenderVectorBand(request, resume);
    // A failed ASSERT leaves only this helper: the test goes on and passes keeps the value the
    // caller gave it.
    ASSERT_EQ(result, VectorBandResult::Complete);
    // The count includes the pass that completed, so an uninterrupted drawing gives 1.
    if (passes)
        *passes = n;
}

// The name serves three times: as the trace in failure messages, as the name of the written
// picture and as the name of the fixture, so renaming a case means renaming its fixture. setUp
// runs after Request and may override its defaults.
struct Case {
    const char* name;
    bool wpg;
    std::function<void(VectorDrawRequest&)> setUp;
};

}  // namespace

TEST(VectorPlayer, PicturesDrawAsTheirFixturesStraightAndOffscreen)
{
    CTestDirectory dir;
    const std::string cgm = dir.Make("sample.cgm", SampleCgm()), wpg = dir.Make("sample.wpg", SampleWpg());
    const Case cases[] = {
        {"cgm_shapes", false, [](VectorDrawRequest&) {}},
        {"cgm_mirrored", false, [](VectorDrawRequest& r) { r.mirrorX = TRUE; }},
        {"cgm_swapped", false, [](VectorDrawRequest& r) { r.swapAxes = TRUE; }},
        {"cgm_rotated", false,
         [](VectorDrawRequest& r) {
             // The angle is in radians: 30 degrees are about 0.524.
             r.rotation = 30 * M_PI / 180;
             r.unrotated = SIZE{150, 100};
         }},
        // A box larger than the target: only the visible part gets bitmaps.
        {"cgm_cropped", false,
         [](VectorDrawRequest& r) {
             // The box is 280 x 220 pixels and reaches past the 200 x 150 target on all four
             // sides.
             r.box = RECT{-60, -40, kWidth + 20, kHeight + 30};
             r.visible = RECT{0, 0, kWidth, kHeight};
         }},
        {"cgm_black_and_white", false, [](VectorDrawRequest& r) { r.blackAndWhite = TRUE; }},
        {"wpg_shapes", true, [](VectorDrawRequest&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn straight, offscreen;
        for (Drawn* d : {&straight, &offscreen}) {
            // Both targets need the same ground, because the comparison also covers the pixels the
            // picture leaves alone.
            d->target.Fill(WHITENESS);
            VectorDrawRequest r = Request(*d, d == &offscreen);
            c.setUp(r);
            auto player = MakePlayer(c.wpg ? wpg : cgm, c.wpg);
            DrawAll(player.get(), r);
        }
        // This check does not stop the test, so the fixture comparison below still runs and shows
        // whether the off-screen picture is the one that changed.
        EXPECT_EQ(straight.Pixels(), offscreen.Pixels()) << "the composite differs from drawing straight";
        const std::string shot = dir.Picture(std::string(c.name) + ".png");
        ASSERT_TRUE(WriteBitmapPng(offscreen.target.Hdc(), shot.c_str()));
        orvtest::ExpectPngMatchesFixture(
            shot, std::string(ORV_SOURCE_DIR) + "/tests/graphics/vector/fixtures/" + c.name + ".png");
    }
}

TEST(VectorPlayer, OffscreenDrawingIsTransparentWhereNothingWasDrawn)
{
    CTestDirectory dir;
    const std::string cgm = dir.Make("sample.cgm", SampleCgm());
    Drawn d;
    // On a black ground, an off-screen bitmap copied without regard to its mask would show its own
    // ground in the empty corner.
    d.target.Fill(BLACKNESS);
    auto player = MakePlayer(cgm, false);
    DrawAll(player.get(), Request(d, TRUE));
    EXPECT_EQ(d.target.Pixel(kWidth - 2, 2), RGB(0, 0, 0));  // nothing drawn there
    EXPECT_EQ(d.target.Pixel(50, 40), RGB(200, 30, 30));  // inside the triangle (y up)
}

TEST(VectorPlayer, AnInterruptedDrawingResumesToTheSamePixels)
{
    CTestDirectory dir;
    const std::string cgm = dir.Make("sample.cgm", SampleCgm()), wpg = dir.Make("sample.wpg", SampleWpg());
    for (bool isWpg : {false, true})
        for (BOOL offscreen : {FALSE, TRUE}) {
            SCOPED_TRACE(std::string(isWpg ? "wpg" : "cgm") + (offscreen ? " offscreen" : " straight"));
            Drawn once, resumed;
            once.target.Fill(WHITENESS);
            resumed.target.Fill(WHITENESS);
            auto a = MakePlayer(isWpg ? wpg : cgm, isWpg);
            DrawAll(a.get(), Request(once, offscreen));
            VectorDrawRequest r = Request(resumed, offscreen);
            int calls = 0;
            // The answers alternate 2, 1, 2, 1. The counter is captured by reference and so runs
            // on from one pass to the next instead of starting again at 2.
            r.checkAbort = [&calls] { return ++calls % 2 ? 2 : 1; };
            auto b = MakePlayer(isWpg ? wpg : cgm, isWpg);
            int passes = 0;
            DrawAll(b.get(), r, &passes);
            // Without this check the equality below would also hold if the drawing had never been
            // interrupted.
            EXPECT_GT(passes, 3);
            EXPECT_EQ(once.Pixels(), resumed.Pixels());
        }
}

TEST(VectorPlayer, CancelOrNoResumeEndsTheDrawing)
{
    CTestDirectory dir;
    const std::string cgm = dir.Make("sample.cgm", SampleCgm());
    Drawn d;
    VectorDrawRequest r = Request(d, TRUE);
    r.checkAbort = [] { return 2; };
    r.noResume = TRUE;
    auto player = MakePlayer(cgm, false);
    // With noResume set, an answer of 2 ends in Aborted rather than Interrupted. RenderVectorBand
    // is called directly because DrawAll insists on completion.
    EXPECT_EQ(player->RenderVectorBand(r, FALSE), VectorBandResult::Aborted);
}

TEST(VectorPlayer, RecolouringMapsBlackToDarkAndWhiteToLight)
{
    CgmWriter w;
    w.Element(2, 2, w.P().Word(1));  // direct colour
    // The picture is 100 x 100 units and is stretched over the 200 x 150 box, so x doubles and y
    // grows by one half.
    w.Element(2, 6, w.P().Point(0, 100).Point(100, 0));
    w.Element(5, 22, w.P().Word(1));
    w.Element(5, 23, w.P().Rgb(0, 0, 0));
    w.Element(4, 11, w.P().Point(0, 0).Point(50, 100));
    w.Element(5, 23, w.P().Rgb(255, 255, 255));
    w.Element(4, 11, w.P().Point(50, 0).Point(100, 100));
    w.Element(5, 23, w.P().Rgb(128, 128, 128));
    // The grey square comes last, over the seam between the black and the white half. It covers
    // pixels 80 to 120 across and 60 to 90 down, around the point tested at (100, 75).
    w.Element(4, 11, w.P().Point(40, 40).Point(60, 60));
    CTestDirectory dir;
    const std::string path = dir.Make("two.cgm", w.out);
    Drawn d;
    d.target.Fill(BLACKNESS);
    VectorDrawRequest r = Request(d, FALSE);
    r.dark = RGB(0, 0, 128);
    r.light = RGB(255, 255, 0);
    auto player = MakePlayer(path, false);
    DrawAll(player.get(), r);
    EXPECT_EQ(d.target.Pixel(20, 75), RGB(0, 0, 128));
    EXPECT_EQ(d.target.Pixel(180, 75), RGB(255, 255, 0));
    // Grey lands in proportion between the two colours, channel by channel: red and green go
    // 128/255 of the way from 0 to 255, giving 128, and blue goes the same share from 128 down to
    // 0, giving about 64.
    EXPECT_EQ(d.target.Pixel(100, 75), RGB(128, 128, 64));
}

TEST(VectorPlayer, MappingMirrorsSwapsAndClampsToTheBox)
{
    CTestDirectory dir;
    const std::string cgm = dir.Make("sample.cgm", SampleCgm());
    CCgmPlayer player(cgm.c_str(), CCgmPlayer::DRAW, TRUE, nullptr);
    player.m_output_width1 = 200;
    player.m_output_height1 = 100;
    // The extent is set after the output size, and again after each change of the axes, before
    // points are mapped. Here 400 x 200 units go onto 200 x 100 pixels, a scale of one half.
    player.SetVdcExtent(0, 0, 400, 200);
    int32_t x, y;
    player.MapPoint(100, 50, &x, &y);
    // Mapped coordinates are 16.16 fixed point: 100 * 200 / 400 is 50 pixels, held as 50 << 16.
    EXPECT_EQ(x, 50 << 16);
    EXPECT_EQ(y, 25 << 16);
    player.MapPoint(-50, -10, &x, &y);  // left of and above the origin: on the edge
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    player.m_mirror_x = TRUE;
    player.MapPoint(100, 50, &x, &y);
    // Mirroring measures from the other side of the output: 200 - 50 = 150.
    EXPECT_EQ(x, 150 << 16);
    player.m_mirror_x = FALSE;
    player.m_swap_axes = TRUE;
    player.SetVdcExtent(0, 0, 400, 200);  // window follows the swap
    player.MapPoint(50, 100, &x, &y);  // picture y (of 200) across, x (of 400) down
    EXPECT_EQ(x, 100 << 16);
    // Down the page 50 of 400 units fall on 100 pixels, which is 12.5; the fixed-point form keeps
    // the half.
    EXPECT_EQ(y, (25 << 16) / 2);
    player.m_swap_axes = FALSE;
    player.SetVdcExtent(0, 0, 400, 200);
    player.m_angle = M_PI / 2;  // about the centre (100, 50)
    // Unrotated, the point lies at (200, 50), 100 pixels right of the centre. The quarter turn
    // puts it 100 below the centre, at (100, 150), which is outside the 100-pixel height: a
    // rotated point is not held to the box.
    player.MapPoint(400, 100, &x, &y);
    EXPECT_NEAR(x / 65536.0, 100, 1e-3);
    EXPECT_NEAR(y / 65536.0, 150, 1e-3);
    EXPECT_EQ(player.ScalePenWidth(0), 1);
    // Pen widths follow the scale of one half, so 8 becomes 4, while a width of 0 still gives a
    // pen of one pixel.
    EXPECT_EQ(player.ScalePenWidth(8), 4);
}

// What reaches the device does so between the draw hooks' phases 0 and 1 over its device
// box: each primitive when drawn straight, each transfer of the off-screen pair.
TEST(VectorPlayer, DrawHooksBracketWhatReachesTheDevice)
{
    CTestDirectory dir;
    const std::string cgm = dir.Make("sample.cgm", SampleCgm()), wpg = dir.Make("sample.wpg", SampleWpg());
    for (bool isWpg : {false, true})
        for (BOOL offscreen : {FALSE, TRUE}) {
            SCOPED_TRACE(std::string(isWpg ? "wpg" : "cgm") + (offscreen ? " offscreen" : " straight"));
            Drawn d;
            d.target.Fill(WHITENESS);
            VectorDrawRequest r = Request(d, offscreen);
            r.box = RECT{30, 20, 190, 140};
            // The visible part ends at row 100 while the box runs on to 140, so the lower part of
            // the picture is cut off.
            r.visible = RECT{0, 0, kWidth, 100};
            std::vector<std::pair<int, RECT>> calls;
            r.drawHook = [&calls](int phase, const RECT& rect) { calls.emplace_back(phase, rect); };
            auto player = MakePlayer(isWpg ? wpg : cgm, isWpg);
            DrawAll(player.get(), r);
            ASSERT_FALSE(calls.empty());
            // The loop below reads the calls in pairs, so an odd count would take it past the end.
            ASSERT_EQ(calls.size() % 2, 0u);
            std::vector<RECT> boxes;
            for (size_t i = 0; i < calls.size(); i += 2) {
                EXPECT_EQ(calls[i].first, 0);
                EXPECT_EQ(calls[i + 1].first, 1);
                EXPECT_TRUE(EqualRect(&calls[i].second, &calls[i + 1].second));
                boxes.push_back(calls[i].second);
            }
            if (offscreen)
                EXPECT_EQ(boxes.size(), 1u);  // one transfer at the end
            else
                EXPECT_GT(boxes.size(), 3u);
            int drawn = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // White pixels count as untouched, so white parts of the picture are not
                    // checked.
                    if (d.target.Pixel(x, y) == RGB(255, 255, 255))
                        continue;
                    ++drawn;
                    const POINT p{x, y};
                    // PtInRect leaves out the right and bottom edges, so a hook's box must reach
                    // one past the last pixel drawn.
                    const bool inside =
                        std::any_of(boxes.begin(), boxes.end(), [&](const RECT& b) { return PtInRect(&b, p); });
                    ASSERT_TRUE(inside) << x << "," << y;
                }
            EXPECT_GT(drawn, 1000);
        }
}

// On a palette device a fill is the 8 x 8 ordered dither of the colour over the palette's
// entries, straight and off-screen alike.
TEST(VectorPlayer, FillsOnAPaletteDeviceAreDitheredPatterns)
{
    CTestDirectory dir;
    WpgWriter w;
    w.Start(50, 25).Fill(1, 4).Line(0, 0, 1);
    w.Record(0x07, {0, 25, 50, 25});  // x, top (y up), width, height
    w.End();
    const std::string path = dir.Make("fill.wpg", w.out);
    HPALETTE palette = CreateAppPalette();
    PALETTEENTRY entries[256] = {};
    // All 256 entries are needed because the pattern's bytes are used as indexes into this table
    // without a range check.
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
    BYTE pattern[64];
    BuildDitheredBrushPattern(170, 0, 0, pattern);  // the WPG palette's entry 4
    for (BOOL offscreen : {FALSE, TRUE}) {
        SCOPED_TRACE(offscreen ? "offscreen" : "straight");
        Drawn d;
        d.target.Fill(WHITENESS);
        const HPALETTE old = SelectPalette(d.target.Hdc(), palette, FALSE);
        VectorDrawRequest r = Request(d, offscreen);
        r.box = r.visible = RECT{0, 0, 51, 26};
        r.paletteDevice = TRUE;
        CWpgPlayer player(path.c_str(), CWpgPlayer::DRAW);
        ASSERT_EQ(player.RenderVectorBand(r, FALSE), VectorBandResult::Complete);
        // The old palette goes back before the target is destroyed, so that the palette is free to
        // be deleted at the end.
        SelectPalette(d.target.Hdc(), old, FALSE);
        std::vector<COLORREF> seen;
        // The sampled area stays inside the rectangle, away from its outline, and spans 40 x 16
        // pixels, which is five repeats of the pattern across and two down.
        for (int y = 4; y < 20; ++y)
            for (int x = 4; x < 44; ++x) {
                // The pattern's rows are stored bottom-up, as in any DIB.
                const PALETTEENTRY& e = entries[pattern[(7 - y % 8) * 8 + x % 8]];
                // The pattern is anchored at the device's origin, not at the rectangle. Pixel (4,
                // 4) takes byte (7 - 4) * 8 + 4 = 28.
                ASSERT_EQ(d.target.Pixel(x, y), RGB(e.peRed, e.peGreen, e.peBlue)) << x << "," << y;
                if (std::find(seen.begin(), seen.end(), d.target.Pixel(x, y)) == seen.end())
                    seen.push_back(d.target.Pixel(x, y));
            }
        EXPECT_GE(seen.size(), 2u);  // a dither, not one entry
    }
    DeleteObject(palette);
}

namespace {

// Reading the directory opens a descriptor that is itself counted, so the number means something
// only when compared with another count taken the same way.
int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

}  // namespace

// A drawing waiting to go on holds no file open (a page may hold many of them); it opens
// the file again and finishes as one pass would.
TEST(VectorPlayer, AnInterruptedDrawingClosesItsFile)
{
    CTestDirectory dir;
    const std::string wpg = dir.Make("sample.wpg", SampleWpg());
    Drawn once, resumed;
    once.target.Fill(WHITENESS);
    resumed.target.Fill(WHITENESS);
    CWpgPlayer whole(wpg.c_str(), CWpgPlayer::DRAW);
    DrawAll(&whole, Request(once, TRUE));

    // Counted while the finished player still exists and before the second one is made, so a later
    // difference can only come from the interrupted drawing.
    const int before = OpenDescriptors();
    CWpgPlayer player(wpg.c_str(), CWpgPlayer::DRAW);
    VectorDrawRequest r = Request(resumed, TRUE);
    int calls = 0;
    r.checkAbort = [&calls] { return ++calls % 2 ? 2 : 1; };
    VectorBandResult result = player.RenderVectorBand(r, FALSE);
    ASSERT_EQ(result, VectorBandResult::Interrupted);
    // Starts at 1 for the pass already made above. The loop is written out here instead of using
    // DrawAll so that descriptors can be counted between passes.
    int passes = 1;
    for (; result == VectorBandResult::Interrupted && passes < 1000; ++passes) {
        EXPECT_EQ(OpenDescriptors(), before) << passes;
        result = player.RenderVectorBand(r, TRUE);
    }
    EXPECT_EQ(result, VectorBandResult::Complete);
    EXPECT_GT(passes, 3);
    EXPECT_EQ(once.Pixels(), resumed.Pixels());
}
