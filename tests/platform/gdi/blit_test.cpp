// Ternary raster operations, monochrome <-> colour conversion and stretching.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/gdi/canvas.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// With pattern bytes 0xF0, source bytes 0xCC and destination bytes 0xAA every
// ternary operation answers its own index in each byte.
TEST(Rop3, EveryIndexEvaluatesFromItsBits)
{
    Canvas src(1, 1), dst(1, 1);
    HBRUSH pat = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
    SelectObject(dst.dc(), pat);
    for (unsigned idx = 0; idx < 256; ++idx) {
        SetPixel(src.dc(), 0, 0, RGB(0xCC, 0xCC, 0xCC));
        SetPixel(dst.dc(), 0, 0, RGB(0xAA, 0xAA, 0xAA));
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, static_cast<DWORD>(idx) << 16));
        BYTE b = static_cast<BYTE>(idx);
        EXPECT_EQ(dst.at(0, 0), RGB(b, b, b)) << "index " << idx;
    }
    SelectObject(dst.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pat);
}

TEST(Rop3, NamedCodesOnColourPixels)
{
    const uint32_t P = 0x00C0F00F, S = 0x0033CC55, D = 0x00A5A5F0;
    struct Case {
        const char* name;
        DWORD rop;
        uint32_t expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, S},
        {"SRCPAINT", SRCPAINT, S | D},
        {"SRCAND", SRCAND, S & D},
        {"SRCINVERT", SRCINVERT, S ^ D},
        {"SRCERASE", SRCERASE, S & ~D},
        {"NOTSRCCOPY", NOTSRCCOPY, ~S},
        {"NOTSRCERASE", NOTSRCERASE, ~(S | D)},
        {"MERGECOPY", MERGECOPY, P & S},
        {"MERGEPAINT", MERGEPAINT, ~S | D},
        {"PATCOPY", PATCOPY, P},
        {"PATPAINT", PATPAINT, P | ~S | D},
        {"PATINVERT", PATINVERT, P ^ D},
        {"DSTINVERT", DSTINVERT, ~D},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
        // Brush where the mask (source) is 0, destination where it is 1.
        {"PSDPxax", 0x00B8074A, ((D ^ P) & S) ^ P},
        // Brush where the mask is 1, destination where it is 0.
        {"DSPDxax", 0x00E20746, ((P ^ D) & S) ^ D},
        {"DSna", 0x00220326, D & ~S},
    };
    Canvas src(1, 1), dst(1, 1);
    HBRUSH pat = CreateSolidBrush(P);
    SelectObject(dst.dc(), pat);
    for (const Case& k : cases) {
        SetPixel(src.dc(), 0, 0, S);
        SetPixel(dst.dc(), 0, 0, D);
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, k.rop)) << k.name;
        EXPECT_EQ(dst.at(0, 0), k.expected & 0xFFFFFF) << k.name;
    }
    SelectObject(dst.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(pat);
}

TEST(Rop3, PatBltRefusesSourceCodesAndInvertingTwiceRestores)
{
    Canvas c(10, 10);
    EXPECT_FALSE(PatBlt(c.dc(), 0, 0, 4, 4, SRCCOPY));
    SetPixel(c.dc(), 3, 3, RGB(12, 34, 56));
    SelectObject(c.dc(), GetStockObject(LTGRAY_BRUSH));
    PatBlt(c.dc(), 1, 1, 5, 5, PATINVERT);
    PatBlt(c.dc(), 3, 3, 5, 5, PATINVERT);
    EXPECT_NE(c.at(2, 2), kWhite);
    EXPECT_EQ(c.at(3, 3), RGB(12, 34, 56));  // the overlap is inverted twice
    PatBlt(c.dc(), 1, 1, 5, 5, PATINVERT);
    PatBlt(c.dc(), 3, 3, 5, 5, PATINVERT);
    EXPECT_EQ(c.at(3, 3), RGB(12, 34, 56));
    EXPECT_EQ(c.at(2, 2), kWhite);
    EXPECT_EQ(c.at(7, 7), kWhite);
    // The pattern blit covers [x, x + w) only.
    PatBlt(c.dc(), 1, 1, 2, 2, BLACKNESS);
    EXPECT_EQ(c.rows(0, 0, 4, 4), "....\n.##.\n.##.\n....\n");
}

TEST(MonoColour, MonochromeSourceTakesTextColourForZeroAndBackgroundForOne)
{
    Canvas mono(4, 1, 1), colour(4, 1);
    SetPixel(mono.dc(), 0, 0, kBlack);
    SetPixel(mono.dc(), 1, 0, kWhite);
    SetPixel(mono.dc(), 2, 0, kBlack);
    SetPixel(mono.dc(), 3, 0, kWhite);
    SetTextColor(colour.dc(), RGB(255, 0, 0));
    SetBkColor(colour.dc(), RGB(0, 0, 255));
    BitBlt(colour.dc(), 0, 0, 4, 1, mono.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(colour.at(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(colour.at(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(colour.at(2, 0), RGB(255, 0, 0));
}

TEST(MonoColour, ColourSourceGivesOneWhereItHasTheSourceBackgroundColour)
{
    Canvas colour(4, 1), mono(4, 1, 1);
    SetPixel(colour.dc(), 0, 0, RGB(0, 255, 0));
    SetPixel(colour.dc(), 1, 0, RGB(0, 254, 0));
    SetPixel(colour.dc(), 2, 0, RGB(0, 255, 0));
    SetPixel(colour.dc(), 3, 0, kWhite);
    SetBkColor(colour.dc(), RGB(0, 255, 0));
    BitBlt(mono.dc(), 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(mono.at(0, 0), kWhite);
    EXPECT_EQ(mono.at(1, 0), kBlack);
    EXPECT_EQ(mono.at(2, 0), kWhite);
    EXPECT_EQ(mono.at(3, 0), kBlack);  // white is not the key colour
}

TEST(MonoColour, MaskThenColourGivesTransparency)
{
    // The AND-then-OR road: mask white where transparent, the image black there.
    Canvas dst(3, 1), mask(3, 1, 1), image(3, 1);
    SetPixel(dst.dc(), 0, 0, RGB(10, 20, 30));
    SetPixel(dst.dc(), 1, 0, RGB(10, 20, 30));
    SetPixel(mask.dc(), 0, 0, kWhite);
    SetPixel(mask.dc(), 1, 0, kBlack);
    SetPixel(image.dc(), 0, 0, kBlack);
    SetPixel(image.dc(), 1, 0, RGB(200, 100, 50));
    SetTextColor(dst.dc(), kBlack);
    SetBkColor(dst.dc(), kWhite);
    BitBlt(dst.dc(), 0, 0, 2, 1, mask.dc(), 0, 0, SRCAND);
    BitBlt(dst.dc(), 0, 0, 2, 1, image.dc(), 0, 0, SRCPAINT);
    EXPECT_EQ(dst.at(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(dst.at(1, 0), RGB(200, 100, 50));
}

class Stretch : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y)
                SetPixel(src.dc(), x, y, colors[y * 4 + x]);
    }
    std::string Row(const Canvas& c, int y, int n)
    {
        std::string s;
        for (int x = 0; x < n; ++x) {
            char ch = '.';
            for (int i = 0; i < 8; ++i)
                if (c.at(x, y) == colors[i])
                    ch = static_cast<char>('a' + i);
            s += ch;
        }
        return s;
    }
    const COLORREF colors[8] = {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0),
                                RGB(5, 0, 0), RGB(6, 0, 0), RGB(7, 0, 0), RGB(8, 0, 0)};
    Canvas src{4, 2};
    Canvas dst{8, 4};
};

TEST_F(Stretch, NegativeDestinationWidthMirrorsFromTheGivenColumnLeftwards)
{
    StretchBlt(dst.dc(), 3, 0, -4, 2, src.dc(), 0, 0, 4, 2, SRCCOPY);
    EXPECT_EQ(Row(dst, 0, 6), "dcba..");
    EXPECT_EQ(Row(dst, 1, 6), "hgfe..");
}

TEST_F(Stretch, NegativeHeightsFlipAndBothNegativeCancel)
{
    StretchBlt(dst.dc(), 0, 1, 4, -2, src.dc(), 0, 0, 4, 2, SRCCOPY);
    EXPECT_EQ(Row(dst, 0, 4), "efgh");
    EXPECT_EQ(Row(dst, 1, 4), "abcd");
    StretchBlt(dst.dc(), 0, 2, 4, 2, src.dc(), 3, 1, -4, -2, SRCCOPY);
    EXPECT_EQ(Row(dst, 2, 4), "hgfe");
    StretchBlt(dst.dc(), 3, 3, -4, -2, src.dc(), 3, 1, -4, -2, SRCCOPY);
    EXPECT_EQ(Row(dst, 2, 4), "abcd");
}

TEST_F(Stretch, EnlargingRepeatsAndReducingDropsPixels)
{
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    StretchBlt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(Row(dst, 0, 8), "aabbccdd");
    StretchBlt(dst.dc(), 0, 1, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY);
    EXPECT_EQ(Row(dst, 1, 3), "bd.");
}

}  // namespace

namespace {

// Shrinking: COLORONCOLOR keeps one pixel of each group, BLACKONWHITE keeps black
// (AND) and WHITEONBLACK keeps white (OR).
TEST(StretchModes, ShrinkingCombinesOrDropsPixels)
{
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    Canvas mono(4, 1, 1);
    COLORREF src[4] = {black, white, black, black};
    for (int x = 0; x < 4; ++x)
        SetPixel(mono.dc(), x, 0, src[x]);
    struct Case {
        int mode;
        COLORREF first, second;
    } cases[] = {{COLORONCOLOR, white, black}, {BLACKONWHITE, black, black}, {WHITEONBLACK, white, black}};
    for (const Case& k : cases) {
        Canvas dst(2, 1, 1);
        SetStretchBltMode(dst.dc(), k.mode);
        StretchBlt(dst.dc(), 0, 0, 2, 1, mono.dc(), 0, 0, 4, 1, SRCCOPY);
        EXPECT_EQ(dst.at(0, 0), k.first) << k.mode;
        EXPECT_EQ(dst.at(1, 0), k.second) << k.mode;
    }
    Canvas dst(2, 1, 1);
    EXPECT_EQ(GetStretchBltMode(dst.dc()), BLACKONWHITE);
}

}  // namespace

namespace {

// A blit within one surface reads its source before writing (scrolling by blits).
TEST(Rop3, OverlappingBlitsWithinOneSurfaceMoveThePicture)
{
    for (int bpp : {1, 8, 24}) {
        Canvas c(6, 6, bpp);
        SetPixel(c.dc(), 1, 1, RGB(0, 0, 0));
        SetPixel(c.dc(), 2, 2, RGB(0, 0, 0));
        BitBlt(c.dc(), 1, 1, 5, 5, c.dc(), 0, 0, SRCCOPY);  // down and right by one
        EXPECT_EQ(c.rows(0, 0, 6, 6), "......\n......\n..#...\n...#..\n......\n......\n") << bpp;
        BitBlt(c.dc(), 0, 0, 5, 5, c.dc(), 1, 1, NOTSRCCOPY);  // back, inverted
        EXPECT_EQ(c.at(1, 1), RGB(255, 255, 255)) << bpp;
        EXPECT_EQ(c.at(0, 0), RGB(0, 0, 0)) << bpp;
    }
}

}  // namespace

namespace {

// Blits under a clip of one rectangle draw their overlap with it and nothing else: inside it,
// across each of its edges, touching it from outside and wholly beside it (where the overlap's
// corners cross over and must not be read as a rectangle turned round).
struct ClipCase {
    const char* name;
    int x, y, w, h;
};

void PrintTo(const ClipCase& k, std::ostream* os) { *os << k.name; }

class ClipRectangle : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipRectangle, BlitsDrawOnlyTheirOverlapWithTheClip)
{
    constexpr int kW = 14, kH = 12;
    constexpr RECT kClip{4, 3, 10, 8};
    const ClipCase& k = GetParam();
    std::string expected;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool inBlit = x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h;
            const bool inClip = x >= kClip.left && x < kClip.right && y >= kClip.top && y < kClip.bottom;
            expected += inBlit && inClip ? '#' : '.';
        }
        expected += '\n';
    }
    // Black by a pattern, copied from a black source, and on 24 bits a one-bit DIB mask of set
    // bits drawn as glyphs are (destination AND NOT source): all must ink the same pixels. The
    // sources are taken from 4, 4 on, so that a pixel just above or left of the blit has one.
    constexpr int kFrom = 4;
    Canvas black(kW + 2 * kFrom, kH + 2 * kFrom);
    PatBlt(black.dc(), 0, 0, kW + 2 * kFrom, kH + 2 * kFrom, BLACKNESS);
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 32;
    info.header.biHeight = -(kH + 2 * kFrom);
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    const std::vector<uint8_t> ones(size_t(4) * (kH + 2 * kFrom), 0xFF);
    for (int bpp : {8, 24}) {
        Canvas patterned(kW, kH, bpp), copied(kW, kH, bpp), masked(kW, kH, bpp);
        for (const Canvas* c : {&patterned, &copied, &masked})
            IntersectClipRect(c->dc(), kClip.left, kClip.top, kClip.right, kClip.bottom);
        PatBlt(patterned.dc(), k.x, k.y, k.w, k.h, BLACKNESS);
        BitBlt(copied.dc(), k.x, k.y, k.w, k.h, black.dc(), kFrom, kFrom, SRCCOPY);
        StretchDIBits(masked.dc(), k.x, k.y, k.w, k.h, kFrom, kFrom, k.w, k.h, ones.data(),
                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, 0x220326);
        // GetPixel answers nothing outside the clip: the clip goes before the pixels are read.
        for (const Canvas* c : {&patterned, &copied, &masked})
            SelectClipRgn(c->dc(), HRGN());
        EXPECT_EQ(patterned.rows(0, 0, kW, kH), expected) << bpp << "-bit pattern";
        EXPECT_EQ(copied.rows(0, 0, kW, kH), expected) << bpp << "-bit copy";
        if (bpp == 24) {
            EXPECT_EQ(masked.rows(0, 0, kW, kH), expected) << "24-bit mask";
        }
    }
}

const ClipCase kClipCases[] = {
    {"inside", 5, 4, 3, 2},         {"covering", 0, 0, 14, 12},     {"across the left edge", 2, 4, 4, 2},
    {"across the right edge", 8, 4, 5, 2}, {"across the top edge", 5, 1, 3, 4}, {"across the bottom edge", 5, 6, 3, 5},
    {"touching the left", 1, 4, 3, 2},   {"touching the right", 10, 4, 3, 2},  {"touching the top", 5, 0, 3, 3},
    {"touching the bottom", 5, 8, 3, 3}, {"beside, up and left", 0, 0, 3, 2}, {"beside, down and right", 11, 9, 3, 3},
    {"left and below", 1, 9, 2, 2},      {"one pixel at the clip's corner", 9, 7, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Blit, ClipRectangle, testing::ValuesIn(kClipCases));

}  // namespace
