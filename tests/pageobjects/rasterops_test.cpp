/*
 * Checks dithered brushes, the application palette and the routines that work on raster rows, by
 * comparing their output with bytes worked out by hand. The brush tests go from a colour to an
 * 8-bit pattern and then to the GDI brush made from it. The row tests run on small arrays, and two
 * of them first install their own threshold matrix and map through RowTables, since StretchRow8
 * takes neither as an argument. The shear tests build a band in a vector and look at the rows or
 * columns after the move.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pageobjects/patternbrush.h"
#include "pageobjects/rasterops.h"
#include "platform/gdi/wingdi.h"
#include "tests/pageobjects/dibtarget.h"

namespace {

TEST(PatternBrush, WhiteAndBlackAreSolidPatterns)
{
    CPatternBrush brush;
    ASSERT_TRUE(brush.GetBrush(RGB(255, 255, 255)));
    ASSERT_NE(brush.GetPatternPixels(), nullptr);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(brush.GetPatternPixels()[k], 255);
    ASSERT_TRUE(brush.GetBrush(RGB(0, 0, 0)));
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(brush.GetPatternPixels()[k], 0);
}

TEST(PatternBrush, LevelsRoundUpWhereTheMatrixAllows)
{
    struct Case {
        int r, g, b;
        int always;  // cube index every cell shows, or -1 for a mix
    };
    // 51 is level 1 with nothing left over; 50 is level 0 with 50 left, which every
    // cell rounds up.
    const Case cases[] = {{51, 0, 0, 1}, {50, 0, 0, 1}, {0, 102, 0, 12}, {0, 0, 50, 36}, {255, 255, 255, 215}};
    for (const Case& c : cases) {
        BYTE out[64];
        BuildDitheredBrushPattern(c.r, c.g, c.b, out);
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(out[k], g_cubeToPalette[c.always]) << c.r << "," << c.g << "," << c.b << " cell " << k;
    }
    // Half-way between two levels of red: about half the cells round up.
    BYTE out[64];
    // 25 of the 51 steps between two levels is just under half. The bounds accept 25 to 39 of the
    // 64 cells, so the test does not fix the exact matrix.
    BuildDitheredBrushPattern(25, 0, 0, out);
    int up = 0;
    for (BYTE v : out) {
        ASSERT_TRUE(v == g_cubeToPalette[0] || v == g_cubeToPalette[1]);
        up += v == g_cubeToPalette[1];
    }
    EXPECT_GT(up, 24);
    EXPECT_LT(up, 40);
}

TEST(PatternBrush, DitherFlagChoosesTheBrushKind)
{
    DibTarget target(16, 8, 24);
    ASSERT_TRUE(target.Ok());
    CPatternBrush brush;
    ASSERT_TRUE(brush.GetBrush(RGB(10, 200, 30)));
    LOGBRUSH kind;
    ASSERT_GT(GetObject(brush.GetHandle(), sizeof(kind), &kind), 0);
    EXPECT_EQ(kind.lbStyle, BS_DIBPATTERN);
    brush.SetDither(0);
    // Changing the flag drops the brush made for the old kind, so GetBrush has to be called again
    // before the handle can be used.
    EXPECT_FALSE(brush.GetHandle());
    ASSERT_TRUE(brush.GetBrush(RGB(10, 200, 30)));
    ASSERT_GT(GetObject(brush.GetHandle(), sizeof(kind), &kind), 0);
    EXPECT_EQ(kind.lbStyle, BS_SOLID);
    // The solid brush paints the colour itself.
    HGDIOBJ old = SelectObject(target.Hdc(), brush.GetHandle());
    PatBlt(target.Hdc(), 0, 0, 16, 8, PATCOPY);
    // GDI does not allow a brush to be deleted while it is selected, so the old one goes back
    // before the brush object ends.
    SelectObject(target.Hdc(), old);
    EXPECT_EQ(target.Pixel(3, 3), RGB(10, 200, 30));
    brush.SetDither(0);  // no change keeps the brush
    EXPECT_TRUE(brush.GetHandle());
}

TEST(PatternBrush, AppPaletteHoldsTheCube)
{
    HPALETTE palette = CreateAppPalette();
    ASSERT_TRUE(palette);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256);
    for (int cube = 0; cube < 216; ++cube) {
        // Taking the cube index apart reverses red + 6 * green + 36 * blue. Index 47 gives levels
        // 5, 1 and 1, so the colour 255, 51, 51. The tolerance of 51 is one level.
        const PALETTEENTRY& e = entries[g_cubeToPalette[cube]];
        // Entries shared by neighbouring cube colours hold one of them.
        EXPECT_LE(std::abs(e.peRed - 51 * (cube % 6)), 51) << cube;
        EXPECT_LE(std::abs(e.peGreen - 51 * (cube / 6 % 6)), 51) << cube;
        EXPECT_LE(std::abs(e.peBlue - 51 * (cube / 36)), 51) << cube;
    }
    EXPECT_EQ(entries[255].peRed, 255);
    EXPECT_EQ(entries[0].peBlue, 0);
    DeleteObject(palette);
}

// Thresholds of one value everywhere and the identity map.
class RowTables {
public:
    // The installed tables are this object's own arrays, so it has to stay in scope for as long as
    // rows are stretched with them.
    explicit RowTables(BYTE threshold)
    {
        for (BYTE& t : m_matrix)
            t = threshold;
        // The counter is an int because a BYTE wraps from 255 to 0 and the loop would not end.
        for (int i = 0; i < 256; ++i)
            m_map[i] = static_cast<BYTE>(i);
        SetRowDitherTables(m_matrix, m_map);
    }
    // Passing null for both keeps later tests from running with these arrays.
    ~RowTables() { SetRowDitherTables(nullptr, nullptr); }
    BYTE m_matrix[256];
    BYTE m_map[256];
};

TEST(RasterRows, StretchRow8ThresholdsScalesAndPacks)
{
    RowTables tables(128);
    const BYTE src[4] = {0, 127, 128, 255};
    BYTE dst[2] = {0xAA, 0xAA};
    // A pixel sets its bit when it reaches the threshold: 127 stays 0 and 128 becomes 1. Starting
    // from 0xAA shows that the unused low bits are cleared as well.
    StretchRow8(src, dst, 4, 4, 8, 0, 0, 4, 0);
    EXPECT_EQ(dst[0], 0x30);  // 0011 then the last partial byte's padding
    StretchRow8(src, dst, 4, 8, 8, 0, 0, 8, 0);
    EXPECT_EQ(dst[0], 0x0F);  // each source pixel twice
    StretchRow8(src, dst, 4, 2, 8, 0, 0, 2, 0);
    EXPECT_EQ(dst[0], 0x40);  // every second source pixel: 127, 255

    BYTE untouched[2] = {0x5A, 0x5A};
    // Source depths other than 8 tried here must leave the destination as it was.
    for (int bits : {1, 16, 24}) {
        StretchRow8(src, untouched, 4, 4, bits, 0, 0, 4, 0);
        EXPECT_EQ(untouched[0], 0x5A) << bits;
    }
}

TEST(RasterRows, StretchRow8InterpolatesOnlyWhenWidening)
{
    // 101 lies just above 100, the midpoint of 0 and 200, so the interpolated pixel stays 0 while
    // the copied 200 sets its bit.
    RowTables tables(101);
    const BYTE src[2] = {0, 200};
    BYTE dst[1] = {0};
    StretchRow8(src, dst, 2, 4, 8, 0, 0, 4, 0);
    EXPECT_EQ(dst[0], 0x30);  // 0 0 200 200
    StretchRow8(src, dst, 2, 4, 8, 0, 0, 4, 1);
    EXPECT_EQ(dst[0], 0x10);  // 0 0 100 200
}

TEST(RasterRows, StretchRow8InPiecesMatchesTheWholeRow)
{
    std::vector<BYTE> src(37);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<BYTE>((i * 53) % 256);
    struct Case {
        int srcWidth, dstWidth, first;
        BOOL interpolate;
    };
    // The split points are multiples of 8, so the second piece starts on a byte of its own at
    // first / 8. Its source position has to come from the column in the whole row; counting from
    // the start of the piece would give other bits.
    const Case cases[] = {{37, 37, 16, 0}, {37, 100, 40, 0}, {37, 100, 48, 1}, {37, 13, 8, 0}, {20, 64, 24, 1}};
    for (const Case& c : cases) {
        for (int row = 0; row < 16; ++row) {
            std::vector<BYTE> whole((c.dstWidth + 7) / 8, 0), pieces(whole.size(), 0);
            StretchRow8(src.data(), whole.data(), c.srcWidth, c.dstWidth, 8, row, 0, c.dstWidth, c.interpolate);
            StretchRow8(src.data(), pieces.data(), c.srcWidth, c.dstWidth, 8, row, 0, c.first, c.interpolate);
            StretchRow8(src.data(), pieces.data() + c.first / 8, c.srcWidth, c.dstWidth, 8, row, c.first,
                        c.dstWidth - c.first, c.interpolate);
            EXPECT_EQ(whole, pieces) << c.srcWidth << "->" << c.dstWidth << " from " << c.first << " row " << row;
        }
    }
}

TEST(RasterRows, MirrorAndFlip)
{
    // Two rows of 10 pixels: 1100000001 and 0010000000.
    BYTE rows[4] = {0xC0, 0x40, 0x20, 0x00};
    // Reversing all 10 pixels gives 1000000011, so the bits cross the byte boundary and the 6
    // padding bits stay at the end.
    MirrorMonoRows(rows, 10, 2, 2);
    EXPECT_EQ(rows[0], 0x80);
    EXPECT_EQ(rows[1], 0xC0);
    EXPECT_EQ(rows[2], 0x01);
    EXPECT_EQ(rows[3], 0x00);
    BYTE one[1] = {0x80};
    MirrorMonoRows(one, 1, 1, 1);
    EXPECT_EQ(one[0], 0x80);

    BYTE three[6] = {1, 2, 3, 4, 5, 6};
    // With three rows the outer two change places and the middle one stays.
    FlipRows(three, 3, 2);
    EXPECT_EQ(std::vector<BYTE>(three, three + 6), (std::vector<BYTE>{5, 6, 3, 4, 1, 2}));
    FlipRows(three, 1, 2);
    EXPECT_EQ(three[0], 5);
}

TEST(RasterRows, ShiftRowBytes)
{
    struct Case {
        int shift;
        std::vector<BYTE> expected;
    };
    // Positive shifts move bytes towards the end and the gap is filled with zeros. A shift of the
    // row length or more, such as 9 for 4 bytes, clears the row.
    const Case cases[] = {
        {0, {1, 2, 3, 4}}, {2, {0, 0, 1, 2}},  {-1, {2, 3, 4, 0}},
        {4, {0, 0, 0, 0}}, {-4, {0, 0, 0, 0}}, {9, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> row{1, 2, 3, 4};
        ShiftRowBytes(row.data(), 4, c.shift);
        EXPECT_EQ(row, c.expected) << c.shift;
    }
}

TEST(RasterRows, FixedMulRound)
{
    struct Case {
        int n;
        Fixed f;
        int expected;
    };
    // The factor has 16 fraction bits, so 0x8000 is one half. Halves round away from zero: 1.5
    // becomes 2 and -1.5 becomes -2, while 1.25 becomes 1.
    const Case cases[] = {{3, 0x8000, 2}, {-3, 0x8000, -2}, {-1, 0x10000, -1},    {5, 0x4000, 1},
                          {7, 0x4000, 2}, {-7, 0x4000, -2}, {1000, -0x8000, -500}};
    for (const Case& c : cases)
        EXPECT_EQ(FixedMulRound(c.n, c.f), c.expected) << c.n << " * " << c.f;
}

TEST(RasterRows, BandShears)
{
    // Rows of 8 one-byte pixels 1 .. 8; a factor of 1.0 from origin 4 shifts row r
    // by 4 - r.
    std::vector<BYTE> band(4 * 8);
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 8; ++x)
            band[r * 8 + x] = static_cast<BYTE>(x + 1);
    ShearBand b;
    // The band borrows the vector's storage, so the vector must not be resized while the band is
    // in use.
    b.rows = band.data();
    b.height = 4;
    b.width = 8;
    b.stride = 8;
    b.first = 0;
    b.last = 3;
    ShearBandRows(b, 0x10000, 4);
    EXPECT_EQ(std::vector<BYTE>(band.begin(), band.begin() + 8), (std::vector<BYTE>{0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(std::vector<BYTE>(band.begin() + 24, band.end()), (std::vector<BYTE>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Columns of a 4 x 4 band with rows 1, 2, 3, 4: column c moves down by 2 - c.
    std::vector<BYTE> square(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            square[r * 4 + c] = static_cast<BYTE>(r + 1);
    ShearBand s;
    s.rows = square.data();
    s.height = 4;
    s.width = 4;
    s.stride = 4;
    s.first = 0;
    s.last = 3;
    ShearBandColumns(s, 0x10000, 2, 0);
    auto column = [&](int c) {
        std::vector<BYTE> v;
        for (int r = 0; r < 4; ++r)
            v.push_back(square[r * 4 + c]);
        return v;
    };
    EXPECT_EQ(column(0), (std::vector<BYTE>{0, 0, 1, 2}));
    EXPECT_EQ(column(1), (std::vector<BYTE>{0, 1, 2, 3}));
    EXPECT_EQ(column(2), (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(column(3), (std::vector<BYTE>{2, 3, 4, 0}));

    // No rotation leaves a band as it is.
    const std::vector<BYTE> before = band;
    // Only the origin is set and the factors keep their defaults. The band is already sheared
    // here, which is why it is compared with a copy taken just before.
    ShearFactors none;
    none.originX = 3;
    none.originY = 2;
    RotateBandByShears(b, none, 1);
    EXPECT_EQ(band, before);
}

}  // namespace
