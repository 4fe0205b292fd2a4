/*
 * Draws through a CDibDC into a bitmap whose header, colour table and pixels lie in one buffer of
 * the test, then reads the bytes back to see where the drawing landed. A second case passes a
 * header of 16 bits per pixel and expects no context.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pageobjects/dibdc.h"

namespace {

TEST(DibDC, DrawsIntoTheCallersDib)
{
    // 8x4 bottom-up 8-bit DIB with a two-colour table: 0 black, 1 white.
    std::vector<uint8_t> dib(40 + 256 * 4 + 8 * 4, 0);
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = 8;
    hd.biHeight = 4;
    hd.biPlanes = 1;
    hd.biBitCount = 8;
    std::memcpy(dib.data(), &hd, 40);
    // Sets blue, green and red of entries 1 to 255; entry 0 stays black.
    for (int i = 1; i < 256; ++i)
        std::memset(dib.data() + 40 + 4 * i, 255, 3);
    CDibDC dc;
    ASSERT_TRUE(dc.Create(reinterpret_cast<BITMAPINFOHEADER*>(dib.data())));
    dc.PatBlt(0, 0, 8, 4, WHITENESS);
    dc.PatBlt(0, 0, 2, 1, BLACKNESS);
    // Rows are stored bottom first, so the top one is row 3, 24 bytes into the pixels.
    const uint8_t* topRow = dib.data() + 40 + 1024 + 3 * 8;
    EXPECT_EQ(topRow[0], 0);
    EXPECT_EQ(topRow[1], 0);
    EXPECT_NE(topRow[2], 0);
    EXPECT_TRUE(dc.PtVisible(7, 3));
    EXPECT_FALSE(dc.PtVisible(8, 3));
    RECT r{6, 2, 20, 20};
    EXPECT_TRUE(dc.RectVisible(&r));
    EXPECT_EQ(dc.Escape(QUERYESCSUPPORT, 0, nullptr, nullptr), 0);
}

TEST(DibDC, RefusedHeaderGivesZero)
{
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = 8;
    hd.biHeight = 4;
    hd.biPlanes = 1;
    hd.biBitCount = 16;
    CDibDC dc;
    EXPECT_FALSE(dc.Create(&hd));
    EXPECT_FALSE(dc.m_hDC);
}

}  // namespace
