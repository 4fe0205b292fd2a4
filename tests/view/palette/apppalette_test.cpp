/*
 * Checks the fixed table of 256 colours and the application's palette made from it. The first test
 * reads the table alone: some known entries, that no colour repeats, and that g_cubeToPalette
 * leads from a cube index to the entry holding that colour. The second takes the palette through
 * its life, none at first, then made, compared entry by entry with the table, and freed.
 */
#include "view/palette/apppalette.h"

#include "pageobjects/patternbrush.h"
#include "platform/user/testdriver.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Red goes in the top byte, so the result reads as 0xRRGGBB, the reverse of a COLORREF.
DWORD Rgb(const RGBQUAD& q) { return DWORD(q.rgbRed) << 16 | DWORD(q.rgbGreen) << 8 | q.rgbBlue; }

TEST(BuiltinColorTable, HoldsTheStaticColoursAndTheCubeTheDitherIndexes)
{
    const RGBQUAD* table = GetBuiltinColorTable();
    struct Entry {
        int index;
        DWORD rgb;
    };
    for (const Entry& e : {Entry{0, 0x000000}, Entry{7, 0xC0C0C0}, Entry{8, 0xC0DCC0}, Entry{246, 0xFFFBF0},
                           Entry{249, 0xFF0000}, Entry{250, 0x00FF00}, Entry{252, 0x0000FF}, Entry{255, 0xFFFFFF}}) {
        EXPECT_EQ(Rgb(table[e.index]), e.rgb) << "entry " << e.index;
        EXPECT_EQ(table[e.index].rgbReserved, 0) << "entry " << e.index;
    }
    std::set<DWORD> colours;
    for (int i = 0; i < 256; ++i)
        colours.insert(Rgb(table[i]));
    EXPECT_EQ(colours.size(), 256u) << "every entry a colour of its own";
    // The cube the image pipeline dithers to: each of its colours is where the dither's
    // index table says, but for the four the table leaves out.
    const std::set<DWORD> absent = {0x33FF00, 0x00FF33, 0x3300FF, 0x0033FF};
    int present = 0;
    for (int cube = 0; cube < 216; ++cube) {
        // Red runs fastest, then green, then blue, in steps of 51. Index 31 is 1 + 5 * 6, which
        // gives 0x33FF00, one of the four absent colours.
        const DWORD rgb = DWORD(51 * (cube % 6)) << 16 | DWORD(51 * (cube / 6 % 6)) << 8 | DWORD(51 * (cube / 36));
        if (absent.count(rgb)) {
            EXPECT_EQ(colours.count(rgb), 0u) << std::hex << rgb;
            continue;
        }
        ++present;
        EXPECT_EQ(Rgb(table[g_cubeToPalette[cube]]), rgb) << "cube index " << cube;
    }
    EXPECT_EQ(present, 212);
}

TEST(AppPalette, OnATrueColourScreenTakesTheWholeTableAndIsFreedAgain)
{
    TestDriver driver;
    // The palette is shared by the whole program, so one left over from an earlier test would make
    // the checks below meaningless.
    ASSERT_EQ(GetAppPalette(), nullptr);
    InitAppPalette();
    CPalette* palette = GetAppPalette();
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[256];
    ASSERT_EQ(palette->GetPaletteEntries(0, 256, entries), 256u);
    const RGBQUAD* table = GetBuiltinColorTable();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(entries[i].peRed, table[i].rgbRed) << i;
        EXPECT_EQ(entries[i].peGreen, table[i].rgbGreen) << i;
        EXPECT_EQ(entries[i].peBlue, table[i].rgbBlue) << i;
        EXPECT_EQ(entries[i].peFlags, PC_NOCOLLAPSE) << i;
    }
    FreeAppPalette();
    EXPECT_EQ(GetAppPalette(), nullptr);
}

}  // namespace
