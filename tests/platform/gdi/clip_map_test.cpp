// Regions, clipping and mapping modes.
#include <gtest/gtest.h>

#include "tests/platform/gdi/canvas.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

TEST(Regions, CombineModesAndQueries)
{
    // The squares overlap in the pixels from 5 to 9 both ways. The handle d starts as an empty
    // region because CombineRgn writes its result into a region that already exists.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode;
        int result;
        // A point the result must hold and one it must not. For RGN_DIFF, (2, 2) lies in a alone
        // and stays, while (6, 6) also lies in b and is cut away. RGN_COPY takes a by itself, and
        // (10, 10) is outside it because right and bottom edges are exclusive.
        POINT in, out;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {6, 6}, {2, 2}},    {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
        {RGN_XOR, COMPLEXREGION, {2, 2}, {6, 6}},   {RGN_DIFF, COMPLEXREGION, {2, 2}, {6, 6}},
        {RGN_COPY, SIMPLEREGION, {9, 9}, {10, 10}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.result) << k.mode;
        EXPECT_TRUE(PtInRegion(d, k.in.x, k.in.y)) << k.mode;
        EXPECT_FALSE(PtInRegion(d, k.out.x, k.out.y)) << k.mode;
    }
    HRGN far = CreateRectRgn(20, 20, 30, 30);
    // An empty result is a success of its own kind, unlike the ERROR for a missing second operand
    // below.
    EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(d, a, HRGN(), RGN_AND), ERROR);
    // Only pixel (9, 9) of this rectangle lies in a, so a partial overlap is enough.
    RECT r{9, 9, 12, 12};
    EXPECT_TRUE(RectInRegion(a, &r));
    CombineRgn(d, a, b, RGN_OR);
    HRGN again = CreateRectRgn(0, 0, 1, 1);
    // The same union with its operands swapped: regions are equal by the area they cover, not by
    // how they were built.
    CombineRgn(again, b, a, RGN_OR);
    EXPECT_TRUE(EqualRgn(d, again));
    for (HRGN h : {a, b, d, far, again})
        DeleteObject(h);
}

TEST(Clipping, ClipRegionLimitsDrawingAndClipBoxReportsIt)
{
    Canvas c(20, 20);
    HRGN rgn = CreateRectRgn(5, 5, 10, 10);
    EXPECT_EQ(SelectClipRgn(c.dc(), rgn), SIMPLEREGION);
    DeleteObject(rgn);  // the context keeps its own copy
    RECT all{0, 0, 20, 20};
    // The fill asks for the whole canvas, so only the clip can keep it within 5 to 9.
    FillRect(c.dc(), &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.at(5, 5), kBlack);
    EXPECT_EQ(c.at(9, 9), kBlack);
    EXPECT_EQ(c.at(10, 9), CLR_INVALID);  // reading outside the clip fails
    // The clip is lifted for a moment, since the untouched pixels can't be read through it, and
    // RestoreDC then brings back the 5 to 10 square for the queries that follow.
    int saved = SaveDC(c.dc());
    SelectClipRgn(c.dc(), HRGN());
    EXPECT_EQ(c.at(10, 9), RGB(255, 255, 255));
    EXPECT_EQ(c.at(4, 5), RGB(255, 255, 255));
    RestoreDC(c.dc(), saved);
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 10);
    // Cutting a hole out of the square leaves a frame one pixel wide at the left and top and two
    // at the right and bottom, which is no longer a single rectangle.
    EXPECT_EQ(ExcludeClipRect(c.dc(), 6, 6, 8, 8), COMPLEXREGION);
    EXPECT_FALSE(PtVisible(c.dc(), 7, 7));
    EXPECT_TRUE(PtVisible(c.dc(), 5, 7));
    EXPECT_EQ(IntersectClipRect(c.dc(), 50, 50, 60, 60), NULLREGION);
    EXPECT_EQ(GetClipBox(c.dc(), &box), NULLREGION);
    // A null region means no clip at all, not an empty one, so the whole surface is visible again.
    EXPECT_EQ(SelectClipRgn(c.dc(), HRGN()), SIMPLEREGION);
    EXPECT_TRUE(PtVisible(c.dc(), 15, 15));
}

TEST(Clipping, PolygonClipAndComplementaryHalvesJoinWithoutSeam)
{
    Canvas c(20, 20);
    POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    HRGN left = CreatePolygonRgn(tri, 3, ALTERNATE);
    HRGN all = CreateRectRgn(0, 0, 20, 20), right = CreateRectRgn(0, 0, 0, 0);
    // The right half is made by subtraction, so each pixel of the canvas belongs to exactly one of
    // the two clips.
    CombineRgn(right, all, left, RGN_DIFF);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{0, 0, 20, 20};
    SelectClipRgn(c.dc(), left);
    FillRect(c.dc(), &r, red);
    SelectClipRgn(c.dc(), right);
    FillRect(c.dc(), &r, blue);
    SelectClipRgn(c.dc(), HRGN());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            COLORREF p = c.at(x, y);
            // Pixel (x, y) reaches to the corner (x + 1, y + 1), so it lies wholly inside the
            // triangle while x + y + 2 <= 20. On the diagonal x + y = 19 either colour will do,
            // but white would be a seam.
            if (x + y < 19) {
                EXPECT_EQ(p, RGB(255, 0, 0));
            }
            EXPECT_TRUE(p == RGB(255, 0, 0) || p == RGB(0, 0, 255)) << x << "," << y;
        }
    for (HGDIOBJ h : {HGDIOBJ(left), HGDIOBJ(all), HGDIOBJ(right), HGDIOBJ(red), HGDIOBJ(blue)})
        DeleteObject(h);
}

TEST(Mapping, AnisotropicRoundTripsAndMirrors)
{
    Canvas c(100, 100);
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin. For
    // x = 1100 that is 1000 * 100 / 1000 + 50 = 150, and for y = 1200 it is 1000 * -100 / 1000 +
    // 60 = -40.
    SetWindowOrg(c.dc(), 100, 200);
    SetWindowExt(c.dc(), 1000, 1000);
    SetViewportOrg(c.dc(), 50, 60);
    SetViewportExt(c.dc(), 100, -100);
    POINT p[] = {{100, 200}, {1100, 1200}, {600, 250}};
    LPtoDP(c.dc(), p, 3);
    EXPECT_EQ(p[0].x, 50);
    EXPECT_EQ(p[0].y, 60);
    EXPECT_EQ(p[1].x, 150);
    EXPECT_EQ(p[1].y, -40);
    EXPECT_EQ(p[2].x, 100);
    EXPECT_EQ(p[2].y, 55);
    DPtoLP(c.dc(), p, 3);
    EXPECT_EQ(p[1].x, 1100);
    EXPECT_EQ(p[1].y, 1200);
    EXPECT_EQ(p[2].x, 600);
    EXPECT_EQ(p[2].y, 250);
    // Drawing follows the mapping: a logical rectangle lands scaled and flipped.
    RECT r{100, 200, 200, 100};
    FillRect(c.dc(), &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
    // Back to plain pixels, because GetPixel takes logical coordinates too. The rectangle's x of
    // 100 to 200 became 50 to 60, and its y of 200 to 100 became 60 to 70.
    SetMapMode(c.dc(), MM_TEXT);
    SetWindowOrg(c.dc(), 0, 0);
    SetViewportOrg(c.dc(), 0, 0);
    EXPECT_EQ(c.at(50, 60), kBlack);
    EXPECT_EQ(c.at(59, 69), kBlack);
    EXPECT_NE(c.at(60, 69), kBlack);
    EXPECT_NE(c.at(50, 70), kBlack);
    EXPECT_NE(c.at(50, 59), kBlack);
}

TEST(Mapping, FixedModesUseTheScreenResolution)
{
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 96);
    struct Case {
        int mode;
        // Logical units in one inch. An inch is 96 pixels here, and y comes out negative because
        // these modes count upwards.
        LONG perInch;
    } cases[] = {{MM_LOENGLISH, 100}, {MM_HIENGLISH, 1000}, {MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}, {MM_TWIPS, 1440}};
    for (const Case& k : cases) {
        SetMapMode(ic, k.mode);
        POINT p{k.perInch, k.perInch};
        LPtoDP(ic, &p, 1);
        EXPECT_EQ(p.x, 96) << k.mode;
        EXPECT_EQ(p.y, -96) << k.mode;
        // Extents of fixed modes cannot be changed.
        SetWindowExt(ic, 1, 1);
        SIZE s;
        GetWindowExtEx(ic, &s);
        // The extent is still the mode's own, such as 1440 for MM_TWIPS, and not the 1 just asked
        // for.
        EXPECT_EQ(s.cx, k.perInch);
    }
    DeleteDC(ic);
}

TEST(Mapping, IsotropicKeepsTheAspectAndDeviceCoordinatesAre16Bit)
{
    Canvas c(10, 10);
    SetMapMode(c.dc(), MM_ISOTROPIC);
    SetWindowExt(c.dc(), 100, 100);
    // The window extent comes first because the viewport is fitted to it. The scales asked for are
    // 2 across and 0.5 down; the smaller wins for both, giving 50 by 50.
    SetViewportExt(c.dc(), 200, 50);
    SIZE v;
    GetViewportExtEx(c.dc(), &v);
    EXPECT_EQ(v.cx, 50);
    EXPECT_EQ(v.cy, 50);
    SetMapMode(c.dc(), MM_TEXT);
    POINT far[] = {{40000, -40000}};
    LPtoDP(c.dc(), far, 1);
    // Results are clamped to the 16-bit range; wrapping would have turned 40000 into -25536.
    EXPECT_EQ(far[0].x, 32767);
    EXPECT_EQ(far[0].y, -32768);
}

TEST(Mapping, ShiftedOriginAppliesToBlitsAndClipBox)
{
    Canvas c(20, 20);
    SetViewportOrg(c.dc(), -5, 0);  // scrolled right by 5
    // Logical column 5 lands on device column 0, so the square covers device columns 0 and 1.
    PatBlt(c.dc(), 5, 0, 2, 2, BLACKNESS);
    SetViewportOrg(c.dc(), 0, 0);
    EXPECT_EQ(c.at(0, 0), kBlack);
    EXPECT_EQ(c.at(1, 1), kBlack);
    EXPECT_NE(c.at(2, 0), kBlack);
    // Now logical = device + 10, and the clip box of the 20-pixel canvas is reported as 10 to 30.
    SetWindowOrg(c.dc(), 10, 10);
    RECT box;
    GetClipBox(c.dc(), &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 30);
}

}  // namespace
