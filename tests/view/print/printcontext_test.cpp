/*
 * Checks that rectangles scale by separate horizontal and vertical ratios, and that print setup
 * fills one shared render context from a printer's resolution, a scale and a power-of-two
 * enlargement, using a bitmap-backed device context as the printer.
 */
#include "view/print/printcontext.h"

#include "platform/gdi/wingdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScaleRectangleRatio, TheResultCoversTheScaledArea)
{
    struct Case {
        RECT in;
        LONG a, b, c, d;
        RECT out;
    };
    // The ratio a:b applies across and c:d down: in the third case a 10 by 10 square becomes 15
    // wide (3:2) and 7 high (6.67 rounded up). The fourth has a zero denominator, and its
    // zero-width rectangle must come back unchanged.
    for (const Case& k : {Case{{0, 0, 10, 10}, 3, 2, 3, 2, {0, 0, 15, 15}}, Case{{0, 0, 10, 10}, 2, 3, 2, 3, {0, 0, 7, 7}},
                          Case{{5, 7, 15, 17}, 3, 2, 2, 3, {8, 4, 23, 11}}, Case{{4, 4, 4, 9}, 1, 0, 1, 1, {4, 4, 4, 9}},
                          Case{{1800, 0, 3600, 1800}, 300, 1800, 300, 1800, {300, 0, 600, 300}}}) {
        const RECT r = ScaleRectangleRatio(k.in, k.a, k.b, k.c, k.d);
        EXPECT_EQ(r.left, k.out.left) << k.a << ":" << k.b;
        EXPECT_EQ(r.top, k.out.top) << k.c << ":" << k.d;
        EXPECT_EQ(r.right, k.out.right) << k.a << ":" << k.b;
        EXPECT_EQ(r.bottom, k.out.bottom) << k.c << ":" << k.d;
    }
}

TEST(PrintContext, TakesThePrintersResolutionAtTheScaleAndLetsTheDeviceEnlarge)
{
    // A 40-byte header, then 16 rows of 48 bytes; 48 is a multiple of four, so rows need no
    // padding.
    std::vector<uint8_t> dib(40 + 16 * 16 * 3, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biSize = 40;
    header->biWidth = 16;
    header->biHeight = 16;
    header->biPlanes = 1;
    header->biBitCount = 24;
    HDC printer = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
    ASSERT_TRUE(printer);
    const int dpi = GetDeviceCaps(printer, LOGPIXELSX);
    CPrintSetup setup;
    setup.printer = printer;
    setup.scale = 0.5;
    SetupPrintContext(setup);
    // The reference stays valid over the second setup, which refills the same object.
    CRenderContext& rc = GetPrintContext();
    EXPECT_EQ(rc.m_resolutionX, dpi / 2);
    EXPECT_EQ(rc.m_zoomNumerator, 1);
    EXPECT_EQ(rc.m_zoomDenominator, 1);
    EXPECT_EQ(rc.m_hDC, printer);
    EXPECT_NE(rc.m_pOutlineGammaTable, DefaultGammaTable()) << "the screen's tables stay the screen's";
    setup.scale = 1.0;
    // Exponent 1 means a factor of two: the context works at half the printer's resolution even at
    // full scale, and the viewport extent of 2 makes up the difference.
    setup.exponentX = setup.exponentY = 1;
    SetupPrintContext(setup);
    EXPECT_EQ(rc.m_resolutionX, dpi / 2);
    EXPECT_EQ(GetMapMode(printer), MM_ANISOTROPIC);
    SIZE viewport{};
    GetViewportExtEx(printer, &viewport);
    EXPECT_EQ(viewport.cx, 2);
    EXPECT_EQ(viewport.cy, 2);
    // The context outlives this test, so its handle is cleared before the device context is
    // deleted.
    rc.m_hDC = HDC{};
    DeleteDC(printer);
}

}  // namespace
