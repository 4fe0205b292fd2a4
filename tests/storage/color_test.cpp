/*
 * Checks the conversions between an ink colour and its red, green and blue channels, and the grey
 * level of a channel value. The ink DWORD holds black, cyan, magenta and yellow from the high byte
 * down; each channel is 255 less black and its own ink.
 */
#include "storage/color.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorConversion, InksAndChannels)
{
    struct Case {
        DWORD color;
        DWORD bgr;
    };
    const Case cases[] = {
        {COLOR_WHITE, 0xFFFFFF},
        {COLOR_BLACK, 0x000000},
        {0x00FF0000, 0x00FFFF},                         // full cyan: no red
        {0x000000FF, 0xFFFF00},                         // full yellow: no blue
        {0x40102030, 0xAF9F8F},                         // black ink lowers every channel
        {0xC0800010, 0x000000 | 0x00003F << 8 | 0x2F},  // floored at 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToBgr(c.color), c.bgr) << std::hex << c.color;
        const DWORD bgr = c.bgr;
        // RGB keeps red in the low byte, the reverse of ColorToBgr's result, where red is the high
        // byte.
        EXPECT_EQ(ColorToRgb(c.color), RGB(BYTE(bgr >> 16), BYTE(bgr >> 8), BYTE(bgr))) << std::hex << c.color;
    }
}

TEST(ColorConversion, RgbRoundTrip)
{
    const COLORREF rgb = RGB(0x12, 0x34, 0x56);
    EXPECT_EQ(RgbToColor(rgb), 0x00EDCBA9u);
    EXPECT_EQ(ColorToRgb(RgbToColor(rgb)), rgb);
    EXPECT_EQ(RgbToColor(PALETTERGB(255, 255, 255)), 0u);  // the palette flag byte is no ink
}

TEST(ColorConversion, GreyLevelKeepsTheRemainder)
{
    EXPECT_EQ(GreyLevel(0xFFFFFF), 255u);
    EXPECT_EQ(GreyLevel(0x000000), 0u);
    // The weighted sum 181 is split by 100: quotient 1 in the low word, remainder 81 in the high
    // word.
    const DWORD g = GreyLevel(0x010203);  // 30 + 118 + 33 = 181
    EXPECT_EQ(LOWORD(g), 1);
    EXPECT_EQ(HIWORD(g), 81);
    EXPECT_EQ(LOWORD(GreyLevel(0xFF0000)), 76);  // red weighs 30%
}

}  // namespace
