// Metafile pictures: the placeable header, the player's copied and patched records (colours,
// mirrored arcs, window origins), banded drawing interrupted and resumed, metafiles from the
// clipboard as picture objects, and our drawing against an independent renderer.
#include "graphics/vector/wmfpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/rendercontext.h"
#include "storage/documentdatabase.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/support/png_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_directory.h"

namespace {

using namespace vectortest;

constexpr COLORREF kWhite = RGB(255, 255, 255);

// 400 x 300 units: window origin and extent records, a rectangle, an ellipse, a polygon
// moved by an offset window origin inside a saved state, a rounded rectangle, a line path and
// a rectangle after the window extent is halved.
Bytes SampleWmf()
{
    return PlaceableFile(RECT{0, 0, 400, 300}, 100, [](HDC dc) {
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, 400, 300, nullptr);
        // A white ground over the whole box: renderers that size the picture by what it
        // draws see the box.
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 0, 0, 401, 301);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        Shape(dc, RGB(255, 0, 0), RGB(0, 0, 0), 6);
        Rectangle(dc, 20, 20, 180, 120);
        Shape(dc, RGB(0, 0, 255), RGB(0, 128, 0), 8);
        Ellipse(dc, 220, 30, 380, 140);
        SaveDC(dc);
        OffsetWindowOrgEx(dc, -20, -150, nullptr);
        Shape(dc, RGB(255, 255, 0), RGB(0, 0, 0), 2);
        const POINT tri[3] = {{10, 10}, {150, 20}, {60, 120}};
        Polygon(dc, tri, 3);
        RestoreDC(dc, -1);
        Shape(dc, RGB(255, 0, 255), RGB(0, 0, 0), 2);
        RoundRect(dc, 220, 170, 380, 280, 40, 30);
        Shape(dc, RGB(0, 0, 0), RGB(0, 0, 0), 6);
        MoveToEx(dc, 200, 10, nullptr);
        LineTo(dc, 200, 150);
        LineTo(dc, 260, 150);
        // A window half the size: what follows draws twice as large.
        SetWindowExtEx(dc, 200, 150, nullptr);
        Shape(dc, RGB(0, 255, 255), RGB(0, 0, 0), 1);
        Rectangle(dc, 10, 125, 40, 145);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        SelectObject(dc, GetStockObject(BLACK_PEN));
    });
}

struct Target {
    DibTarget dib;
    VectorDrawRequest request;
    Target(int w, int h, BOOL offscreen = TRUE) : dib(w, h, 24)
    {
        dib.Fill(WHITENESS);
        request.dc = dib.Hdc();
        request.box = request.visible = RECT{0, 0, w, h};
        request.offscreen = offscreen;
    }
    std::vector<COLORREF> Pixels(int w, int h) const
    {
        std::vector<COLORREF> p;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.push_back(dib.Pixel(x, y));
        return p;
    }
};

// Every record interrupts; the player is called again until it completes.
VectorBandResult DrawInterrupted(CWmfPlayer& player, VectorDrawRequest request, int* passes)
{
    request.checkAbort = [] { return 2; };
    VectorBandResult r = VectorBandResult::Interrupted;
    for (*passes = 0; r == VectorBandResult::Interrupted && *passes < 10000; ++*passes)
        r = player.PlayMetafileBanded(request);
    return r;
}

}  // namespace

TEST(WmfExamine, HeaderGivesSizeAndResolution)
{
    struct Case {
        const char* name;
        Bytes bytes;
        ERRORCODE expected;
    } cases[] = {
        {"sound", SampleWmf(), ERRORCODE_None},
        {"wrong key", [] { Bytes b = SampleWmf(); b[0] ^= 1; return b; }(), ERRORCODE_TypeOutOfRange},
        {"empty box", [] { Bytes b = SampleWmf(); b[10] = b[6], b[11] = b[7]; return b; }(), ERRORCODE_TypeOutOfRange},
        {"no units", [] { Bytes b = SampleWmf(); b[14] = b[15] = 0; return b; }(), ERRORCODE_TypeOutOfRange},
        {"short", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, ERRORCODE_TypeOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGraphicRecord record(0, nullptr, 5, nullptr, 0);
        CWmfGraphicReader reader(&record);
        CByteVectorDevice device(c.bytes);
        CGraphicImportInfo info;
        info.m_device = &device;
        EXPECT_EQ(reader.Examine(&info), c.expected);
        if (c.expected == ERRORCODE_None) {
            EXPECT_EQ(record.m_width, 400);
            EXPECT_EQ(record.m_height, 300);
            EXPECT_EQ(record.m_x_resolution, 100);
            EXPECT_EQ(record.m_y_resolution, 100);
            EXPECT_EQ(record.m_state, GRAPHIC_STATE_EXAMINED);
        }
    }
}

// Damaged metafiles behind a sound placeable header fail to load or draw what they can;
// nothing reads past the bytes.
TEST(WmfLoad, DamagedMetafilesAreRefused)
{
    CTestDirectory dir;
    const Bytes good = SampleWmf();
    struct Case {
        const char* name;
        Bytes bytes;
        ERRORCODE expected;
    } cases[] = {
        {"size past the file", [&] { Bytes b = good; b[22 + 6] = 0xFF, b[22 + 7] = 0x7F; return b; }(),
         ERRORCODE_TypeOutOfRange},
        {"header cut", Bytes(good.begin(), good.begin() + 30), ERRORCODE_TypeOutOfRange},
        {"not a metafile header", [&] { Bytes b = good; b[22 + 2] = 7; return b; }(), ERRORCODE_TypeOutOfRange},
        {"sound", good, ERRORCODE_None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Make("d.wmf", c.bytes);
        CWmfPlayer player(path.c_str());
        EXPECT_EQ(player.LoadMetafile(), c.expected);
        Target t(40, 30);
        EXPECT_EQ(player.PlayMetafileBanded(t.request) == VectorBandResult::Complete, c.expected == ERRORCODE_None);
    }
}

// Drawn in one pass, and interrupted after every record and resumed: the same pixels, on
// and off the screen, and nothing drawn twice (an inverting blit drawn twice vanishes; a
// line resumed from a skipped move starts at the wrong place).
TEST(WmfDraw, AnInterruptedDrawingResumesToTheSamePixels)
{
    CTestDirectory dir;
    const Bytes bytes = PlaceableFile(RECT{0, 0, 100, 80}, 100, [](HDC dc) {
        Shape(dc, RGB(0, 120, 0), RGB(0, 0, 0), 3);
        Rectangle(dc, 5, 5, 60, 40);
        PatBlt(dc, 30, 20, 50, 40, DSTINVERT);
        MoveToEx(dc, 10, 70, nullptr);
        LineTo(dc, 90, 70);
        MoveToEx(dc, 90, 10, nullptr);
        LineTo(dc, 90, 60);
        LineTo(dc, 70, 60);
        Ellipse(dc, 10, 42, 45, 65);
    });
    const std::string path = dir.Make("r.wmf", bytes);
    for (const BOOL offscreen : {TRUE, FALSE}) {
        SCOPED_TRACE(offscreen ? "off-screen" : "straight");
        Target whole(100, 80, offscreen);
        CWmfPlayer once(path.c_str());
        ASSERT_EQ(once.PlayMetafileBanded(whole.request), VectorBandResult::Complete);
        // Straight, the inverted band shows over the rectangle's green and over white (the
        // off-screen pair cannot show what depends on the device beneath).
        if (!offscreen) {
            EXPECT_EQ(whole.dib.Pixel(40, 30), RGB(255, 135, 255));
            EXPECT_EQ(whole.dib.Pixel(70, 30), RGB(0, 0, 0));
        }
        EXPECT_EQ(whole.dib.Pixel(80, 60), RGB(0, 0, 0));  // the second line's last part

        Target parts(100, 80, offscreen);
        CWmfPlayer player(path.c_str());
        int passes = 0;
        ASSERT_EQ(DrawInterrupted(player, parts.request, &passes), VectorBandResult::Complete);
        EXPECT_GT(passes, 10);
        EXPECT_EQ(parts.Pixels(100, 80), whole.Pixels(100, 80));

        CWmfPlayer refused(path.c_str());
        Target t(100, 80, offscreen);
        t.request.noResume = TRUE;
        t.request.checkAbort = [] { return 2; };
        EXPECT_EQ(refused.PlayMetafileBanded(t.request), VectorBandResult::Aborted);
    }
}

// Off the screen the picture is transparent where it draws nothing; a band of the box draws
// what the whole drawing has there.
TEST(WmfDraw, OffscreenIsTransparentAndBandsAgree)
{
    CTestDirectory dir;
    const std::string path = dir.Make("s.wmf", SampleWmf());
    Target whole(200, 150);
    CWmfPlayer player(path.c_str());
    ASSERT_EQ(player.PlayMetafileBanded(whole.request), VectorBandResult::Complete);
    EXPECT_EQ(whole.dib.Pixel(50, 30), RGB(255, 0, 0));
    EXPECT_EQ(whole.dib.Pixel(150, 40), RGB(0, 0, 255));
    EXPECT_EQ(whole.dib.Pixel(25, 135), RGB(0, 255, 255));  // (10, 125) at twice the scale

    const std::string one = dir.Make("one.wmf", PlaceableFile(RECT{0, 0, 40, 30}, 100, [](HDC dc) {
        Shape(dc, RGB(255, 0, 0), RGB(255, 0, 0), 1);
        Rectangle(dc, 10, 10, 30, 20);
    }));
    Target under(40, 30);
    under.dib.Fill(BLACKNESS);
    CWmfPlayer again(one.c_str());
    ASSERT_EQ(again.PlayMetafileBanded(under.request), VectorBandResult::Complete);
    EXPECT_EQ(under.dib.Pixel(5, 5), RGB(0, 0, 0));  // nothing drawn: the black shows
    EXPECT_EQ(under.dib.Pixel(20, 15), RGB(255, 0, 0));

    Target banded(200, 150);
    CWmfPlayer bands(path.c_str());
    for (int top = 0; top < 150; top += 37) {
        banded.request.visible = RECT{0, top, 200, std::min(top + 37, 150)};
        ASSERT_EQ(bands.PlayMetafileBanded(banded.request), VectorBandResult::Complete) << top;
    }
    EXPECT_EQ(banded.Pixels(200, 150), whole.Pixels(200, 150));
}

// Mirrored in x only the arcs run the other way round, so the picture is the plain one
// reversed; mirrored both ways it is the plain one turned half round.
TEST(WmfDraw, MirroredArcsKeepTheirSide)
{
    CTestDirectory dir;
    const std::string path = dir.Make("a.wmf", PlaceableFile(RECT{0, 0, 80, 60}, 100, [](HDC dc) {
        Shape(dc, RGB(0, 0, 220), RGB(0, 0, 0), 1);
        Pie(dc, 5, 5, 60, 55, 60, 30, 32, 5);  // the top right quarter
        Chord(dc, 40, 30, 78, 58, 40, 44, 78, 44);
        Shape(dc, RGB(255, 255, 255), RGB(200, 0, 0), 3);
        Arc(dc, 10, 10, 70, 50, 10, 30, 70, 30);
    }));
    Target plain(80, 60);
    CWmfPlayer a(path.c_str());
    ASSERT_EQ(a.PlayMetafileBanded(plain.request), VectorBandResult::Complete);
    for (const int mirrors : {1, 2, 3}) {
        SCOPED_TRACE(mirrors);
        Target m(80, 60);
        m.request.mirrorX = (mirrors & 1) != 0;
        m.request.mirrorY = (mirrors & 2) != 0;
        CWmfPlayer b(path.c_str());
        ASSERT_EQ(b.PlayMetafileBanded(m.request), VectorBandResult::Complete);
        int differing = 0, coloured = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const int mx = m.request.mirrorX ? 79 - x : x, my = m.request.mirrorY ? 59 - y : y;
                const COLORREF expected = plain.dib.Pixel(x, y);
                coloured += expected != kWhite;
                // Edges may land a pixel apart.
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int xx = mx + dx, yy = my + dy;
                        near = xx >= 0 && yy >= 0 && xx < 80 && yy < 60 && m.dib.Pixel(xx, yy) == expected;
                    }
                differing += !near;
            }
        EXPECT_GT(coloured, 1000);
        EXPECT_LT(differing, coloured / 40);
    }
}

// Recolouring maps the records' black to the dark colour and white to the light one; palette
// indexes are left alone; black and white makes pens black and brushes white while text and
// background colours are only recoloured.
TEST(WmfDraw, ColoursAreRecolouredAndBlackAndWhite)
{
    CTestDirectory dir;
    const std::string path = dir.Make("c.wmf", PlaceableFile(RECT{0, 0, 60, 20}, 100, [](HDC dc) {
        Shape(dc, RGB(0, 0, 0), RGB(0, 0, 0), 1);
        Rectangle(dc, 0, 0, 20, 20);
        Shape(dc, RGB(255, 255, 255), RGB(255, 255, 255), 1);
        Rectangle(dc, 20, 0, 40, 20);
        Shape(dc, PALETTEINDEX(4), PALETTEINDEX(4), 1);
        Rectangle(dc, 40, 0, 60, 10);
        SetBkColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, OPAQUE);
        HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 255, 255));
        DeleteObject(SelectObject(dc, hatch));
        SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, 40, 10, 61, 21);
    }));
    auto draw = [&](COLORREF dark, COLORREF light, BOOL bw) {
        auto t = std::make_unique<Target>(60, 20);
        t->request.dark = dark, t->request.light = light, t->request.blackAndWhite = bw;
        CWmfPlayer p(path.c_str());
        EXPECT_EQ(p.PlayMetafileBanded(t->request), VectorBandResult::Complete);
        return t;
    };
    const auto plain = draw(RGB(0, 0, 0), kWhite, FALSE);
    const COLORREF dark = RGB(0, 0, 160), light = RGB(255, 240, 100);
    const auto recoloured = draw(dark, light, FALSE);
    EXPECT_EQ(plain->dib.Pixel(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(recoloured->dib.Pixel(10, 10), dark);
    EXPECT_EQ(recoloured->dib.Pixel(30, 10), light);
    EXPECT_EQ(recoloured->dib.Pixel(50, 5), plain->dib.Pixel(50, 5));  // a palette index
    // The hatch's background (SETBKCOLOR black) is recoloured too.
    int darkBackground = 0;
    for (int x = 42; x < 58; ++x)
        darkBackground += recoloured->dib.Pixel(x, 15) == dark;
    EXPECT_GT(darkBackground, 4);

    const auto bw = draw(RGB(0, 0, 0), kWhite, TRUE);
    EXPECT_EQ(bw->dib.Pixel(10, 10), kWhite);  // the black brush is white
    EXPECT_EQ(bw->dib.Pixel(0, 10), RGB(0, 0, 0));  // its pen black
    EXPECT_EQ(bw->dib.Pixel(20, 10), RGB(0, 0, 0));  // and the white pen black
    int blackBackground = 0;
    for (int x = 42; x < 58; ++x)
        blackBackground += bw->dib.Pixel(x, 15) == RGB(0, 0, 0);
    EXPECT_GT(blackBackground, 4);  // the background colour is kept
}

// The sample through wmf2svg and rsvg-convert: the same picture within a small tolerance at
// the edges, leaving out the one record the other renderer does not follow (a window extent
// set again in the middle of the picture).
TEST(WmfDraw, MatchesAnIndependentRenderer)
{
    if (FindTool("wmf2svg").empty() || FindTool("rsvg-convert").empty())
        GTEST_SKIP() << "wmf2svg (libwmf-bin) or rsvg-convert (librsvg2-bin) is not installed";
    CTestDirectory dir;
    const std::string wmf = dir.Make("s.wmf", SampleWmf()), svg = dir.File("s.svg"), png = dir.File("s.png");
    ASSERT_EQ(RunTool({"wmf2svg", wmf}, "", svg), 0);
    ASSERT_EQ(RunTool({"rsvg-convert", "-w", "200", "-h", "150", "-b", "white", svg}, "", png), 0);
    orvtest::Picture theirs;
    ASSERT_TRUE(orvtest::ReadPng(png, &theirs));
    ASSERT_EQ(theirs.width, 200);
    ASSERT_EQ(theirs.height, 150);
    Target t(200, 150);
    CWmfPlayer player(wmf.c_str());
    ASSERT_EQ(player.PlayMetafileBanded(t.request), VectorBandResult::Complete);
    auto near = [](COLORREF a, const uint8_t* b) {
        return std::abs(GetRValue(a) - b[0]) < 64 && std::abs(GetGValue(a) - b[1]) < 64 &&
               std::abs(GetBValue(a) - b[2]) < 64;
    };
    auto at = [&](int x, int y) { return &theirs.rgb[(size_t(y) * 200 + x) * 3]; };
    // Their edges are smoothed: a pixel unlike one of its neighbours is an edge, and only the
    // pixels off the edges are compared (each with ours up to 2 pixels away).
    auto edge = [&](int x, int y) {
        const uint8_t* p = at(x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = std::clamp(x + dx, 0, 199), yy = std::clamp(y + dy, 0, 149);
                const uint8_t* q = at(xx, yy);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48)
                    return true;
            }
        return false;
    };
    int differing = 0, coloured = 0, compared = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t* p = at(x, y);
            coloured += !(p[0] > 240 && p[1] > 240 && p[2] > 240);
            if (edge(x, y))
                continue;
            // The rectangle drawn after the window extent changes: the other renderer keeps
            // the first extent and draws it at half the size (at 5..20, 62..72).
            if ((x >= 3 && x <= 42 && y >= 60 && y <= 74) || (x >= 8 && x <= 42 && y >= 123 && y <= 148))
                continue;
            ++compared;
            bool match = false;
            for (int dy = -2; dy <= 2 && !match; ++dy)
                for (int dx = -2; dx <= 2 && !match; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < 200 && yy < 150)
                        match = near(t.dib.Pixel(xx, yy), p);
                }
            differing += !match;
        }
    EXPECT_GT(coloured, 200 * 150 / 4);
    EXPECT_GT(compared, 200 * 150 * 3 / 4);
    EXPECT_LT(differing, compared / 200) << differing << " of " << compared << " pixels differ beyond the edges";
}

// The sample's first shapes, then the viewport halved about the picture's corner and the
// window origin set again: what follows lands by the new scale from the corner.
Bytes ScaledViewportWmf()
{
    return PlaceableFile(RECT{0, 0, 400, 300}, 100, [](HDC dc) {
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, 400, 300, nullptr);
        Shape(dc, RGB(255, 0, 0), RGB(0, 0, 0), 6);
        Rectangle(dc, 20, 20, 180, 120);
        Shape(dc, RGB(0, 0, 255), RGB(0, 128, 0), 8);
        Ellipse(dc, 220, 30, 380, 140);
        ScaleViewportExtEx(dc, 1, 2, 1, 2, nullptr);
        SetWindowOrgEx(dc, -400, -300, nullptr);
        Shape(dc, RGB(0, 160, 0), RGB(0, 0, 0), 4);
        Rectangle(dc, 40, 40, 360, 260);
        Pie(dc, 0, 0, 200, 200, 200, 100, 100, 0);
    });
}

// A printer or bitmap whose mapping puts the context's units onto its pixels (a print
// scale, a window origin): the box lands where that mapping puts it, whether the player sets
// the viewport in pixels itself or keeps the caller's viewport and scales it to the box's
// share of the context. Either way the picture is pixel for pixel the one drawn into a plain
// device at the mapped box, mirrored or not, with the records that save, move, set and scale
// the window in place.
TEST(WmfDraw, PrinterMappingsPlaceTheBox)
{
    struct Case {
        const char* name;
        BOOL keepMapping;
        SIZE windowExt, viewportExt;
        POINT windowOrg;
        RECT box;       // context units
        RECT expected;  // pixels
        int mirrors;
    } cases[] = {
        {"print scale 2", FALSE, {1, 1}, {2, 2}, {0, 0}, {10, 5, 110, 80}, {20, 10, 220, 160}, 0},
        {"print scale, window origin", FALSE, {1, 1}, {2, 2}, {-5, -10}, {5, 0, 105, 75}, {20, 20, 220, 170}, 0},
        {"print scale, mirrored", FALSE, {1, 1}, {2, 2}, {0, 0}, {10, 5, 110, 80}, {20, 10, 220, 160}, 3},
        {"kept", TRUE, {120, 90}, {240, 180}, {0, 0}, {10, 5, 110, 80}, {20, 10, 220, 160}, 0},
        {"kept, mirrored in x", TRUE, {120, 90}, {240, 180}, {0, 0}, {10, 5, 110, 80}, {20, 10, 220, 160}, 1},
        {"kept, mirrored both ways", TRUE, {120, 90}, {240, 180}, {0, 0}, {10, 5, 110, 80}, {20, 10, 220, 160}, 3},
        {"kept, window origin", TRUE, {120, 90}, {240, 180}, {-10, -10}, {0, 0, 100, 75}, {20, 20, 220, 170}, 0},
        {"kept, unequal scales", TRUE, {120, 90}, {240, 90}, {0, 0}, {10, 8, 110, 88}, {20, 8, 220, 88}, 0},
    };
    CTestDirectory dir;
    const std::string files[] = {dir.Make("s.wmf", SampleWmf()), dir.Make("v.wmf", ScaledViewportWmf())};
    for (const std::string& file : files)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + file);
            Target plain(240, 180, FALSE);
            plain.request.box = plain.request.visible = c.expected;
            plain.request.mirrorX = (c.mirrors & 1) != 0;
            plain.request.mirrorY = (c.mirrors & 2) != 0;
            CWmfPlayer reference(file.c_str());
            ASSERT_EQ(reference.PlayMetafileBanded(plain.request), VectorBandResult::Complete);

            Target printer(240, 180, FALSE);
            const HDC dc = printer.dib.Hdc();
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
            SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr);
            SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
            VectorDrawRequest& r = printer.request;
            r.screen = FALSE;
            r.keepMapping = c.keepMapping;
            r.keptSize = c.windowExt;
            r.box = r.visible = c.box;
            r.mirrorX = plain.request.mirrorX, r.mirrorY = plain.request.mirrorY;
            // The caller's palette stays out of a kept mapping: a palette device draws as any.
            r.paletteDevice = c.keepMapping;
            CWmfPlayer player(file.c_str());
            ASSERT_EQ(player.PlayMetafileBanded(r), VectorBandResult::Complete);
            // The caller's mapping is as it was.
            SIZE ext{};
            POINT org{};
            GetViewportExtEx(dc, &ext);
            GetWindowOrgEx(dc, &org);
            EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
            EXPECT_EQ(ext.cx, c.viewportExt.cx);
            EXPECT_EQ(ext.cy, c.viewportExt.cy);
            EXPECT_EQ(org.x, c.windowOrg.x);

            int coloured = 0;
            for (const COLORREF p : plain.Pixels(240, 180))
                coloured += p != kWhite;
            EXPECT_GT(coloured, 5000);
            const std::vector<COLORREF> ours = printer.Pixels(240, 180), expected = plain.Pixels(240, 180);
            int differing = 0, first = -1;
            for (size_t i = 0; i < ours.size(); ++i)
                if (ours[i] != expected[i]) {
                    first = first < 0 ? static_cast<int>(i) : first;
                    ++differing;
                }
            EXPECT_EQ(differing, 0) << "first at (" << first % 240 << ", " << first / 240 << ")";
        }
}

// A picture of palette indexes on a palette device shows the device palette's colours behind
// those indexes, straight and off-screen; a copied picture covers its whole destination,
// whatever colours it holds.
TEST(WmfDraw, PaletteIndexPicturesShowTheDevicePalette)
{
    CTestDirectory dir;
    const std::string path = dir.Make("p.wmf", PlaceableFile(RECT{0, 0, 40, 10}, 100, [](HDC dc) {
        struct {
            BITMAPINFOHEADER header;
            WORD indexes[4];
        } info{};
        info.header.biSize = 40;
        info.header.biWidth = 4;
        info.header.biHeight = 1;
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        info.header.biClrUsed = 4;
        for (WORD i = 0; i < 4; ++i)
            info.indexes[i] = static_cast<WORD>(3 - i);
        const uint8_t bits[4] = {0, 1, 2, 3};
        StretchDIBits(dc, 0, 0, 40, 10, 0, 0, 4, 1, bits, reinterpret_cast<const BITMAPINFO*>(&info), DIB_PAL_COLORS,
                      SRCCOPY);
    }));
    struct {
        LOGPALETTE lp;
        PALETTEENTRY more[3];
    } pal{};
    pal.lp.palVersion = 0x300;
    pal.lp.palNumEntries = 4;
    const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
    PALETTEENTRY* entries = pal.lp.palPalEntry;  // the table runs on into the struct's tail
    for (int i = 0; i < 4; ++i)
        entries[i] = PALETTEENTRY{GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]), 0};
    HPALETTE palette = CreatePalette(&pal.lp);
    for (const BOOL offscreen : {TRUE, FALSE}) {
        SCOPED_TRACE(offscreen ? "off-screen" : "straight");
        Target t(40, 10, offscreen);
        t.dib.Fill(BLACKNESS);
        const HPALETTE old = SelectPalette(t.dib.Hdc(), palette, FALSE);
        t.request.paletteDevice = TRUE;
        CWmfPlayer player(path.c_str());
        ASSERT_EQ(player.PlayMetafileBanded(t.request), VectorBandResult::Complete);
        SelectPalette(t.dib.Hdc(), old, FALSE);
        // Pixel i of the picture holds entry 3 - i of the table, that is palette entry 3 - i;
        // the white one is drawn too.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t.dib.Pixel(i * 10 + 5, 5), colours[3 - i]) << i;
    }
    DeleteObject(palette);
}
