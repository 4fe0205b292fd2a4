// Device-independent bitmaps: DIB contexts, DIB transfers and size limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/platform/gdi/canvas.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A packed DIB (40-byte header, colour table, bits) of the given depth, bits zero.
std::vector<uint8_t> PackedDib(int w, int h, int bpp)
{
    // Depths up to 8 bits carry a full table of 2^bpp entries; 24-bit pixels hold their colour
    // themselves and have none.
    int colors = bpp <= 8 ? (1 << bpp) : 0;
    // Rows are padded to four bytes: 13 pixels at 24 bits are 312 bits, or 39 bytes, stored in 40.
    // A negative height (top-down) counts by its absolute value below.
    int stride = ((w * bpp + 31) / 32) * 4;
    std::vector<uint8_t> d(40 + 4 * colors + static_cast<size_t>(stride) * static_cast<size_t>(h < 0 ? -h : h));
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(bpp);
    std::memcpy(d.data(), &hd, 40);
    // Grey ramp table with black first and white last.
    for (int i = 0; i < colors; ++i) {
        BYTE g = static_cast<BYTE>(colors == 1 ? 0 : i * 255 / (colors - 1));
        // Table entries are stored blue, green, red and a reserved byte, which stays zero.
        d[40 + 4 * i] = g;
        d[41 + 4 * i] = g;
        d[42 + 4 * i] = g;
    }
    return d;
}

// The parameter is the depth in bits per pixel.
class DibContext : public ::testing::TestWithParam<int> {};

TEST_P(DibContext, DrawsIntoTheCallersBitsBottomUp)
{
    int bpp = GetParam();
    std::vector<uint8_t> dib = PackedDib(16, 8, bpp);
    // The context draws straight into this vector's memory, so the vector must stay alive and keep
    // its size until DeleteDC.
    HDC dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), bpp);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 16);
    // The bits start as zero, which is black, so without this the black fill below would leave no
    // trace.
    PatBlt(dc, 0, 0, 16, 8, WHITENESS);
    RECT r{0, 0, 3, 1};
    FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
    EXPECT_EQ(GetPixel(dc, 3, 0), kWhite);
    EXPECT_EQ(GetPixel(dc, 0, 1), kWhite);
    // The top row of the picture is the last row of the bits; first three pixels black.
    size_t colors = bpp <= 8 ? (1u << bpp) : 0;
    int stride = ((16 * bpp + 31) / 32) * 4;
    // Eight rows are stored bottom first, so the top one is row 7.
    const uint8_t* top = dib.data() + 40 + 4 * colors + static_cast<size_t>(stride) * 7;
    const uint8_t* bottom = dib.data() + 40 + 4 * colors;
    switch (bpp) {
    case 1:
        // The leftmost pixel is the highest bit: three black and five white give 00011111.
        EXPECT_EQ(top[0], 0x1F);
        EXPECT_EQ(bottom[0], 0xFF);
        break;
    case 4:
        // Two pixels share a byte, the left one in the high half: the third black pixel and the
        // first white one (index 15) make 0x0F.
        EXPECT_EQ(top[0], 0x00);
        EXPECT_EQ(top[1], 0x0F);
        EXPECT_EQ(bottom[0], 0xFF);
        break;
    case 8:
        EXPECT_EQ(top[2], 0);
        EXPECT_EQ(top[3], 255);
        EXPECT_EQ(bottom[0], 255);
        break;
    case 24:
        // Three black pixels take bytes 0 to 8, so byte 9 is the first white one.
        EXPECT_EQ(top[8], 0);
        EXPECT_EQ(top[9], 255);
        EXPECT_EQ(bottom[0], 255);
        break;
    }
    DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibContext, ::testing::Values(1, 4, 8, 24), ::testing::PrintToStringParamName());

TEST(DibContext, RefusesBadHeaders)
{
    std::vector<uint8_t> dib = PackedDib(16, 8, 8);
    EXPECT_FALSE(CreateDC("ORVDIB", nullptr, nullptr, nullptr));
    EXPECT_FALSE(CreateDC("NOSUCH", nullptr, nullptr, dib.data()));
    // Byte 14 is the low byte of biBitCount, after the size, width, height and planes fields.
    dib[14] = 16;  // 16 bits per pixel
    EXPECT_FALSE(CreateDC("ORVDIB", nullptr, nullptr, dib.data()));
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    // Two sides of 2^30 at 24 bits need far more than 32 bits of size. Only the header exists
    // here, so the refusal has to come before any pixel is touched.
    hd.biWidth = 1 << 30;
    hd.biHeight = 1 << 30;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    EXPECT_FALSE(CreateDC("ORVDIB", nullptr, nullptr, &hd));
    // The dimensions are made harmless again, so that the short header size is what gets refused.
    hd.biSize = 20;
    hd.biWidth = 4;
    hd.biHeight = 4;
    EXPECT_FALSE(CreateDC("ORVDIB", nullptr, nullptr, &hd));
}

class DibTransfer : public ::testing::TestWithParam<int> {};

TEST_P(DibTransfer, SetDIBitsThenGetDIBitsGivesTheSameBits)
{
    int bpp = GetParam();
    std::vector<uint8_t> dib = PackedDib(13, 5, bpp);
    size_t colors = bpp <= 8 ? (1u << bpp) : 0;
    uint8_t* bits = dib.data() + 40 + 4 * colors;
    size_t size = dib.size() - 40 - 4 * colors;
    // The size of the bits divided by the five rows gives the padded row length. The rowBytes
    // below leave the padding out: 13 pixels at 1 bit fill 2 bytes of a 4-byte row.
    int stride = static_cast<int>(size / 5);
    int rowBytes = (13 * bpp + 7) / 8;
    // Fill only the bytes that hold pixels, with values that vary along the rows. The unused low
    // bits of a row's last byte are then cleared: 13 pixels at 1 bit leave 3 of them (mask 0xF8),
    // at 4 bits they leave 4 (0xF0).
    for (size_t i = 0; i < size; ++i)
        if (static_cast<int>(i % static_cast<size_t>(stride)) < rowBytes)
            bits[i] = static_cast<uint8_t>(i * 37 + 11);
    // Pixels past the width in the last byte are not kept.
    if ((13 * bpp) % 8)
        for (int r = 0; r < 5; ++r)
            bits[r * stride + rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (13 * bpp) % 8));
    // The context is made over the same DIB, so the bitmap and the transfer share one depth and
    // one colour table, and pixel values can come back unchanged.
    HDC dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
    auto* info = reinterpret_cast<BITMAPINFO*>(dib.data());
    HBITMAP bmp = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bits, info, DIB_RGB_COLORS);
    ASSERT_TRUE(bmp);
    // Only the header is copied in. The 0xEE filling makes any row or table entry that GetDIBits
    // fails to write show up in the comparisons.
    std::vector<uint8_t> back(dib.size(), 0xEE);
    std::memcpy(back.data(), dib.data(), 40);
    auto* backInfo = reinterpret_cast<BITMAPINFO*>(back.data());
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 5, back.data() + 40 + 4 * colors, backInfo, DIB_RGB_COLORS), 5);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(0, std::memcmp(back.data() + 40 + 4 * colors + r * stride, bits + r * stride,
                                 static_cast<size_t>(rowBytes)))
            << "row " << r;
    // GetDIBits has to fill in the colour table as well as the bits; at 24 bits the length is 0
    // and this passes trivially.
    EXPECT_EQ(0, std::memcmp(back.data() + 40, dib.data() + 40, 4 * colors));
    // A partial band: two rows from scan 1 replace those rows only.
    std::vector<uint8_t> band(static_cast<size_t>(stride) * 2, 0);
    EXPECT_EQ(SetDIBits(dc, bmp, 1, 2, band.data(), info, DIB_RGB_COLORS), 2);
    GetDIBits(dc, bmp, 0, 5, back.data() + 40 + 4 * colors, backInfo, DIB_RGB_COLORS);
    // Row 0 lies below the band and must be as before. The first byte of row 1 was not zero at any
    // of the four depths (159 at 1 bit), so a zero there comes from the band.
    EXPECT_EQ(0, std::memcmp(back.data() + 40 + 4 * colors, bits, static_cast<size_t>(rowBytes)));
    EXPECT_EQ(back[40 + 4 * colors + static_cast<size_t>(stride)], 0);
    DeleteObject(bmp);
    DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(Depths, DibTransfer, ::testing::Values(1, 4, 8, 24), ::testing::PrintToStringParamName());

TEST(DibTransfer, StretchDIBitsCountsSourceRowsFromTheBottom)
{
    // 2x4 bottom-up 24-bit DIB: stored rows (bottom first) red, green, blue, white.
    std::vector<uint8_t> dib = PackedDib(2, 4, 24);
    COLORREF rows[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), kWhite};
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 2; ++x) {
            // Two 24-bit pixels take 6 bytes, padded to 8 per row, and are stored blue first.
            uint8_t* p = dib.data() + 40 + r * 8 + x * 3;
            p[0] = GetBValue(rows[r]);
            p[1] = GetGValue(rows[r]);
            p[2] = GetRValue(rows[r]);
        }
    Canvas c(4, 4);
    auto* info = reinterpret_cast<BITMAPINFO*>(dib.data());
    // Source rows 1 and 2 from the bottom: green below blue.
    StretchDIBits(c.dc(), 0, 0, 2, 2, 0, 1, 2, 2, dib.data() + 40, info, DIB_RGB_COLORS, SRCCOPY);
    // Stored row 2 is higher in the picture than row 1, so blue comes out on top.
    EXPECT_EQ(c.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.at(0, 1), RGB(0, 255, 0));
    // SetDIBitsToDevice with a band of two scans starting at scan 2 (blue, white).
    Canvas d(4, 4);
    // The pointer skips two rows of 8 bytes because the bits passed must begin with the start
    // scan. The source y of 2 still counts from the bottom of the whole DIB.
    SetDIBitsToDevice(d.dc(), 0, 0, 2, 2, 0, 2, 2, 2, dib.data() + 40 + 16, info, DIB_RGB_COLORS);
    EXPECT_EQ(d.at(0, 0), kWhite);
    EXPECT_EQ(d.at(0, 1), RGB(0, 0, 255));
}

TEST(Bitmaps, DescriptionAndWordAlignedMonochromeRows)
{
    HBITMAP b = CreateBitmap(17, 3, 1, 1, nullptr);
    BITMAP bm;
    EXPECT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 17);
    EXPECT_EQ(bm.bmHeight, 3);
    // 17 pixels need 3 bytes, rounded up to an even 4.
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmPlanes, 1);
    DeleteObject(b);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP c = CreateCompatibleBitmap(screen, 5, 2);
    GetObject(c, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 24);
    // Five pixels of 3 bytes make 15, rounded up to 16.
    EXPECT_EQ(bm.bmWidthBytes, 16);
    DeleteObject(c);
    DeleteDC(screen);
}

TEST(Bitmaps, AbsurdSizesAreRefused)
{
    // This would take only about 125,000 bytes, so it is the width itself that is refused.
    EXPECT_FALSE(CreateBitmap(100000, 10, 1, 1, nullptr));
    // Each side fits in 16 bits, but the 2.7 billion bytes do not fit in a signed 32-bit size.
    EXPECT_FALSE(CreateBitmap(30000, 30000, 1, 24, nullptr));
    EXPECT_FALSE(CreateBitmap(-5, 10, 1, 8, nullptr));
    EXPECT_FALSE(CreateBitmap(10, 10, 1, 16, nullptr));
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_FALSE(CreateCompatibleBitmap(screen, 32767, 32767));
    DeleteDC(screen);
}

TEST(Bitmaps, ABitmapIsSelectedIntoOneMemoryContextAtATime)
{
    HDC a = CreateCompatibleDC(HDC()), b = CreateCompatibleDC(HDC());
    HBITMAP bmp = CreateBitmap(4, 4, 1, 1, nullptr);
    // The bitmap that was there before is kept, because selecting it back is what releases bmp
    // from this context.
    HGDIOBJ oldA = SelectObject(a, bmp);
    EXPECT_TRUE(oldA);
    EXPECT_FALSE(SelectObject(b, bmp));
    SelectObject(a, oldA);
    EXPECT_TRUE(SelectObject(b, bmp));
    // The bitmap is still selected into b. Deleting the context lets go of it, so the DeleteObject
    // at the end succeeds.
    DeleteDC(b);
    DeleteDC(a);
    EXPECT_TRUE(DeleteObject(bmp));
}

TEST(Palettes, PaletteIndexColoursAndTheTrueColourScreen)
{
    // LOGPALETTE itself has room for one entry, so two more are added for the three used.
    LOGPALETTE* lp = static_cast<LOGPALETTE*>(std::malloc(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)));
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
    lp->palPalEntry[1] = PALETTEENTRY{200, 100, 50, 0};
    lp->palPalEntry[2] = PALETTEENTRY{0, 0, 0, 0};
    HPALETTE pal = CreatePalette(lp);
    std::free(lp);
    Canvas c(2, 2);
    HPALETTE old = SelectPalette(c.dc(), pal, FALSE);
    EXPECT_TRUE(old == HPALETTE(GetStockObject(DEFAULT_PALETTE).value));
    // A true-colour surface has no hardware palette to map entries into, which is also why the
    // system palette queries below answer 0 and the colour count is -1.
    EXPECT_EQ(RealizePalette(c.dc()), 0);
    // The index is looked up in the palette selected into the context, and the bitmap stores the
    // resulting colour.
    SetPixel(c.dc(), 0, 0, PALETTEINDEX(1));
    EXPECT_EQ(c.at(0, 0), RGB(200, 100, 50));
    // Entry 1 is only 10 away in each channel, far nearer than the two dark entries.
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(190, 90, 60)), 1);
    PALETTEENTRY sys[4];
    EXPECT_EQ(GetSystemPaletteEntries(c.dc(), 0, 4, sys), 0);
    EXPECT_EQ(GetDeviceCaps(c.dc(), NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(c.dc(), RASTERCAPS) & RC_PALETTE, 0);
    // The old palette goes back first, so that pal is no longer in use when it is deleted.
    SelectPalette(c.dc(), old, FALSE);
    DeleteObject(pal);
}

}  // namespace

namespace {

TEST(DibTransfer, StretchDIBitsMirrorsWithANegativeDestinationWidth)
{
    std::vector<uint8_t> dib = PackedDib(3, 1, 24);
    COLORREF px[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int x = 0; x < 3; ++x) {
        dib[40 + x * 3] = GetBValue(px[x]);
        dib[41 + x * 3] = GetGValue(px[x]);
        dib[42 + x * 3] = GetRValue(px[x]);
    }
    Canvas c(6, 1);
    auto* info = reinterpret_cast<BITMAPINFO*>(dib.data());
    // From column 2, a width of -3 covers columns 2, 1 and 0, so the first source pixel, red,
    // lands on column 2 and blue on column 0. Column 3 is outside and stays white.
    StretchDIBits(c.dc(), 2, 0, -3, 1, 0, 0, 3, 1, dib.data() + 40, info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(c.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.at(2, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.at(3, 0), RGB(255, 255, 255));
}

}  // namespace
