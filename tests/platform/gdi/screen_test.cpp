// The screen surface, window contexts on it, the palette screen, and the remaining
// drawing calls: focus rectangles, brush origins, DIB pattern brushes, arcs and fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi/dc_internal.h"
#include "tests/platform/gdi/canvas.h"

namespace {

// Draws through the GDI calls and reads pixels back, first on the screen, then on separate Canvas
// bitmaps. The screen is one surface that outlives each test, so a test first clears or resets
// what it depends on, and the palette test puts the true-colour mode back for the others. The
// drawing tests look at chosen pixels, or at the whole picture where a symmetry or an undo must
// hold.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST(Screen, IsTrueColourAtNinetySixDotsPerInch)
{
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 768);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), 24);
    // GetDeviceCaps answers -1 for devices deeper than 8 bits a pixel.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    DeleteDC(dc);
}

TEST(Screen, ReportsTheBoxOfWhatWasDrawnSinceItWasLastAsked)
{
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // Asking also clears the record, so this call drops whatever was drawn before and the next one
    // must come back empty.
    gdi::TakeScreenChanges();
    RECT none = gdi::TakeScreenChanges();
    EXPECT_EQ(none.right - none.left, 0);
    PatBlt(dc, 10, 20, 5, 5, BLACKNESS);
    SetPixel(dc, 40, 3, RGB(1, 2, 3));
    // The box spans both marks: columns 10 to 14 and 40, rows 20 to 24 and 3. Right and bottom are
    // exclusive, hence 41 and 25.
    RECT changed = gdi::TakeScreenChanges();
    EXPECT_EQ(changed.left, 10);
    EXPECT_EQ(changed.top, 3);
    EXPECT_EQ(changed.right, 41);
    EXPECT_EQ(changed.bottom, 25);
    EXPECT_EQ(gdi::TakeScreenChanges().right, 0);
    DeleteDC(dc);
}

TEST(Screen, WindowContextDrawsAtItsOriginInsideItsVisibleRegion)
{
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    PatBlt(screen, 0, 0, 200, 200, WHITENESS);
    // The region is given in screen coordinates, while the context's own start at (100, 50), so
    // the clip box reads 0 to 40 and 0 to 20.
    HDC win = gdi::CreateScreenDC(POINT{100, 50}, gdi::Region::FromRect(100, 50, 140, 70));
    RECT box;
    EXPECT_EQ(GetClipBox(win, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 40);
    EXPECT_EQ(box.bottom, 20);
    // This reaches past the window on every side, so it is the clip region that keeps the
    // neighbours at (140, 69) and (99, 50) white.
    PatBlt(win, -10, -10, 100, 100, BLACKNESS);
    EXPECT_EQ(GetPixel(screen, 100, 50), kBlack);
    EXPECT_EQ(GetPixel(screen, 139, 69), kBlack);
    EXPECT_EQ(GetPixel(screen, 140, 69), kWhite);
    EXPECT_EQ(GetPixel(screen, 99, 50), kWhite);
    EXPECT_EQ(GetPixel(win, 0, 0), kBlack);
    EXPECT_EQ(GetDCOrg(win), MAKELONG(100, 50));
    DeleteDC(win);
    DeleteDC(screen);
}

TEST(Screen, PaletteScreenRealisesLogicalEntriesAndDrawsIndexes)
{
    gdi::ResetScreen(64, 64, 8);
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    // LOGPALETTE already holds one entry, so 255 more make 256.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 7, static_cast<BYTE>(255 - i), 0};
    HPALETTE pal = CreatePalette(lp);
    HPALETTE old = SelectPalette(dc, pal, FALSE);
    EXPECT_GT(RealizePalette(dc), 200u);
    EXPECT_EQ(RealizePalette(dc), 0u);  // nothing left to change
    SetPixel(dc, 3, 3, PALETTEINDEX(77));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(77, 7, 178));
    PALETTEENTRY sys[2];
    EXPECT_EQ(GetSystemPaletteEntries(dc, 77, 2, sys), 2u);
    EXPECT_EQ(sys[0].peRed, 77);
    // A DIB pattern brush of palette indexes draws those entries.
    std::vector<uint8_t> dib(40 + 256 * 2 + 64, 0);
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = 8;
    hd.biHeight = 8;
    hd.biPlanes = 1;
    hd.biBitCount = 8;
    std::memcpy(dib.data(), &hd, 40);
    for (int i = 0; i < 256; ++i) {
        // With DIB_PAL_COLORS each table entry is a 16-bit palette index, low byte first, in place
        // of an RGB quad.
        dib[40 + 2 * i] = static_cast<uint8_t>(i);
        dib[41 + 2 * i] = 0;
    }
    // All 64 pixels hold index 200, which the palette above maps to (200, 7, 55).
    std::memset(dib.data() + 40 + 512, 200, 64);
    HBRUSH brush = CreateDIBPatternBrushPt(dib.data(), DIB_PAL_COLORS);
    ASSERT_TRUE(brush);
    RECT r{10, 10, 18, 18};
    FillRect(dc, &r, brush);
    EXPECT_EQ(GetPixel(dc, 12, 12), RGB(200, 7, 55));
    SelectPalette(dc, old, FALSE);
    DeleteObject(brush);
    DeleteObject(pal);
    DeleteDC(dc);
    // The other screen tests expect the 1024 by 768 true-colour screen.
    gdi::ResetScreen(1024, 768, 24);
}

TEST(Drawing, FocusRectangleIsADottedXorFrame)
{
    Canvas c(12, 8);
    RECT r{1, 1, 11, 7};
    DrawFocusRect(c.dc(), &r);
    EXPECT_EQ(c.rows(0, 1, 12, 2), ".#.#.#.#.#..\n");
    EXPECT_EQ(c.at(5, 3), kWhite);  // inside untouched
    // XOR with the same dots a second time restores every pixel.
    DrawFocusRect(c.dc(), &r);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(c.at(x, y), kWhite) << x << "," << y;
}

TEST(Drawing, PatternBrushesAlignToTheBrushOrigin)
{
    // Rows of a CreateBitmap bitmap are padded to 16 bits, so each of the eight starts two bytes
    // on.
    uint8_t bits[16] = {};
    bits[0] = 0x7F;  // row 0: bit 0 (pixel 0) clear, the rest set
    for (int y = 1; y < 8; ++y)
        bits[y * 2] = 0xFF;
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pat);
    Canvas c(16, 16);
    // In a monochrome pattern clear bits take the text colour and set bits the background, so just
    // pixel (0, 0) of each tile is black.
    SetTextColor(c.dc(), kBlack);
    SetBkColor(c.dc(), kWhite);
    RECT r{0, 0, 16, 16};
    FillRect(c.dc(), &r, brush);
    EXPECT_EQ(c.at(0, 0), kBlack);
    EXPECT_EQ(c.at(8, 8), kBlack);
    EXPECT_EQ(c.at(3, 3), kWhite);
    // The black pixel now falls at 3 + 8k across and 2 + 8k down, and (0, 0) shows tile pixel (5,
    // 6).
    SetBrushOrg(c.dc(), 3, 2);
    FillRect(c.dc(), &r, brush);
    EXPECT_EQ(c.at(3, 2), kBlack);
    EXPECT_EQ(c.at(11, 10), kBlack);
    EXPECT_EQ(c.at(0, 0), kWhite);
    DeleteObject(brush);
    DeleteObject(pat);
}

TEST(Drawing, PieAndArcStayOnTheirSideAndFloodFillStopsAtTheBorder)
{
    Canvas c(40, 40);
    SelectObject(c.dc(), GetStockObject(BLACK_BRUSH));
    // The upper-right quarter: counterclockwise from the right radial to the top one.
    Pie(c.dc(), 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(c.at(28, 10), kBlack);
    EXPECT_EQ(c.at(10, 10), kWhite);
    EXPECT_EQ(c.at(28, 30), kWhite);
    Canvas a(40, 40);
    Arc(a.dc(), 0, 0, 40, 40, 0, 20, 40, 20);  // the lower half of the outline
    EXPECT_EQ(a.at(20, 39), kBlack);
    EXPECT_EQ(a.at(20, 0), kWhite);
    EXPECT_EQ(a.at(20, 20), kWhite);

    Canvas f(20, 20);
    RECT frame{2, 2, 12, 12};
    FrameRect(f.dc(), &frame, HBRUSH(GetStockObject(BLACK_BRUSH)));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(f.dc(), red);
    // This fill spreads over any colour until it meets black, so it stays inside the frame.
    EXPECT_TRUE(FloodFill(f.dc(), 5, 5, kBlack));
    EXPECT_EQ(f.at(3, 3), RGB(255, 0, 0));
    EXPECT_EQ(f.at(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(f.at(2, 2), kBlack);
    EXPECT_EQ(f.at(15, 15), kWhite);
    // Here the fill spreads over white alone, and it goes round the frame to reach (0, 0).
    EXPECT_TRUE(ExtFloodFill(f.dc(), 15, 15, kWhite, FLOODFILLSURFACE));
    EXPECT_EQ(f.at(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(f.at(2, 2), kBlack);
    EXPECT_FALSE(FloodFill(f.dc(), 2, 2, kBlack));  // starts on the border
    SelectObject(f.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(Drawing, WideDiagonalLineIsSymmetricAboutItsMiddle)
{
    Canvas c(40, 40);
    HPEN pen = CreatePen(PS_SOLID, 5, kBlack);
    SelectObject(c.dc(), pen);
    MoveTo(c.dc(), 8, 8);
    LineTo(c.dc(), 30, 30);
    int count = 0;
    for (int y = 0; y < 39; ++y)
        for (int x = 0; x < 39; ++x) {
            count += c.at(x, y) == kBlack;
            // The ends (8, 8) and (30, 30) change places under 38 - x, so half a turn about (19,
            // 19) must keep the picture.
            EXPECT_EQ(c.at(x, y), c.at(38 - x, 38 - y)) << x << "," << y;
            EXPECT_EQ(c.at(x, y), c.at(y, x)) << x << "," << y;
        }
    // Without this a blank canvas would pass the symmetry checks. More than four pixels for each
    // of the 22 steps also shows that the pen is wide.
    EXPECT_GT(count, 22 * 4);
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

}  // namespace
