/*
 * Tests the reading of images as rows of unpacked pixels, from the single unpackers up to a
 * complete source. A source held in memory supplies a description, packed rows and optional masks,
 * and the base class turns them into one byte per pixel or mask value. The calls go in a fixed
 * order: QueryInfo derives the row layout, BeginRead settles the palette and prepares the
 * unpacking, ReadRows delivers rows, and EndRead closes the reading, after which ReadRows fails.
 * Default palettes and the 26-byte stored form of the description are checked separately.
 */
#include "pageobjects/imagesource.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "tests/pageobjects/testpalette.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A source over packed rows kept in memory, with optional packed mask rows; it records the
// calls it gets so that the base's row splitting shows.
class CPackedSource : public CImageSource {
public:
    // Handed out by GetInfo as it stands. The derived fields, such as the row bytes, are left to
    // QueryInfo.
    CImageInfo m_described;
    std::vector<Bytes> m_rows;   // packed rows
    std::vector<Bytes> m_masks;  // packed mask rows
    Bytes m_palette;             // RGB triples BeginRows writes, when not empty
    int m_calls = 0;
    bool m_ended = false;

    ERRORCODE GetInfo(CImageInfo* info) override
    {
        *info = m_described;
        return ERRORCODE_None;
    }
    ERRORCODE BeginRows(CImagePalette* palette) override
    {
        // Writes only when the caller brought room for entries and the test supplied colours. The
        // whole of m_palette is copied, so the caller's table must be at least that long. m_filled
        // reports that the colours are there.
        if (palette && palette->m_entries && !m_palette.empty()) {
            std::memcpy(palette->m_entries, m_palette.data(), m_palette.size());
            palette->m_filled = 1;
        }
        return ERRORCODE_None;
    }
    // Packs the rows back to back, moving the destination on by each row's own length, so the
    // stored rows must have exactly the packed length the base expects. The range is checked
    // before anything is written.
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) override
    {
        // Counted before the range check, so refused calls are included.
        ++m_calls;
        if (first < 0 || first + count > static_cast<int32_t>(m_rows.size()))
            return ERRORCODE_OutOfRange;
        for (int32_t i = 0; i < count; ++i) {
            const Bytes& row = m_rows[static_cast<size_t>(first + i)];
            std::memcpy(dest, row.data(), row.size());
            dest += row.size();
            if (maskDest && !m_masks.empty()) {
                const Bytes& mask = m_masks[static_cast<size_t>(first + i)];
                std::memcpy(maskDest, mask.data(), mask.size());
                maskDest += mask.size();
            }
        }
        return ERRORCODE_None;
    }
    void EndRows() override { m_ended = true; }
};

// The order is kind, bits, planes, width, height. The casts narrow to the field types, so a width
// or height has to fit in 16 bits.
CImageInfo Described(int kind, int bits, int planes, int width, int height)
{
    CImageInfo info;
    info.m_kind = static_cast<int16_t>(kind);
    info.m_bits = static_cast<uint8_t>(bits);
    info.m_planes = static_cast<uint8_t>(planes);
    info.m_width = static_cast<int16_t>(width);
    info.m_height = static_cast<int16_t>(height);
    return info;
}

}  // namespace

TEST(RowUnpackers, EachDepthGivesThePixelIndexes)
{
    // 1 bit x 4 planes: plane 3 is the high bit. Pixel 0 sets planes 0 and 3, pixel 7 plane 1.
    const uint8_t planes4[4] = {0x80, 0x01, 0x00, 0x80};
    uint8_t out[8];
    UnpackPlanes4(planes4, out, 8, 1);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{9, 0, 0, 0, 0, 0, 0, 2}));
    // The first byte is plane 0 and adds 1, the second is plane 1 and adds 2. 0xC0 sets pixels 0
    // and 1, 0x40 only pixel 1, which gives 1 and 1 + 2 = 3.
    const uint8_t planes2[2] = {0xC0, 0x40};
    UnpackPlanes2(planes2, out, 8, 1);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 3, 0, 0, 0, 0, 0, 0}));
    // The lowest bit is the last pixel, and it is set in all three planes: 1 + 2 + 4 = 7.
    const uint8_t planes3[3] = {0x01, 0x01, 0x01};
    UnpackPlanes3(planes3, out, 8, 1);
    EXPECT_EQ(out[7], 7);
    // Binary 10100101, read from the high bit down.
    const uint8_t bits1 = 0xA5;
    UnpackBits1(&bits1, out, 8, 1);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 0, 1, 0, 0, 1, 0, 1}));
    const uint8_t bits2 = 0x1B;  // 00 01 10 11
    UnpackBits2(&bits2, out, 4, 1);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 1, 2, 3}));
    const uint8_t bits4[2] = {0xF3, 0x70};
    // Asked for more pixels than the packed row holds: the rest is 0.
    std::memset(out, 0xEE, sizeof out);
    // Two bytes hold only four pixels: 15, 3, 7 and 0. The 0xEE fill shows that the other four are
    // really written as 0 and not just left alone.
    UnpackBits4(bits4, out, 8, 2);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{15, 3, 7, 0, 0, 0, 0, 0}));
}

// The three numbers after the result are compared only when the result is ERRORCODE_None; in the
// refused cases they are placeholders.
struct LayoutCase {
    int bits, planes, width;
    ERRORCODE result;
    int rowBytes, entries, bytesPerPixel;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// LayoutCase.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.bits << " bits x " << c.planes << " planes, " << c.width << " wide";
}

class ImageLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ImageLayout, QueryInfoDerivesTheRowLayout)
{
    const LayoutCase& c = GetParam();
    CPackedSource source;
    source.m_described = Described(c.planes == 3 && c.bits == 8 ? 2 : 1, c.bits, c.planes, c.width, 2);
    source.m_described.m_has_mask = 1;
    source.m_described.m_mask_bits = 1;
    CImageInfo info;
    ASSERT_EQ(source.QueryInfo(&info), c.result);
    if (c.result != ERRORCODE_None)
        return;
    EXPECT_EQ(info.m_row_bytes, c.rowBytes);
    EXPECT_EQ(info.m_palette_entries, c.entries);
    EXPECT_EQ(info.m_bytes_per_pixel, c.bytesPerPixel);
    // The mask row is rounded up to a multiple of 8 pixels, because whole packed bytes are
    // unpacked: a width of 5 gives 8, and 9 gives 16.
    EXPECT_EQ(info.m_mask_row_width, (c.width + 7) / 8 * 8);
}

// Gives names such as 1x4w9. They must be unique within the suite, so a new case with the same
// bits, planes and width would need a longer name.
std::string LayoutName(const ::testing::TestParamInfo<LayoutCase>& p)
{
    return std::to_string(p.param.bits) + "x" + std::to_string(p.param.planes) + "w" + std::to_string(p.param.width);
}

// Depths below 8 bits round the row up to 8 pixels, so 9 pixels of 1 bit x 4 planes take 16 bytes
// and have 2^4 = 16 colours. 8-bit rows stay exact: 5 pixels take 5 bytes, or 15 with three
// planes, where -1 stands for no palette. The last four combinations are refused.
INSTANTIATE_TEST_SUITE_P(Depths, ImageLayout,
                         ::testing::Values(LayoutCase{1, 1, 5, 0, 8, 2, 1}, LayoutCase{1, 4, 9, 0, 16, 16, 1},
                                           LayoutCase{2, 1, 3, 0, 8, 4, 1}, LayoutCase{4, 1, 5, 0, 8, 16, 1},
                                           LayoutCase{8, 1, 5, 0, 5, 256, 1}, LayoutCase{8, 3, 5, 0, 15, -1, 3},
                                           LayoutCase{8, 2, 5, ERRORCODE_TypeOutOfRange, 0, 0, 0},
                                           LayoutCase{2, 3, 5, ERRORCODE_TypeOutOfRange, 0, 0, 0},
                                           LayoutCase{4, 2, 5, ERRORCODE_TypeOutOfRange, 0, 0, 0},
                                           LayoutCase{16, 1, 5, ERRORCODE_TypeOutOfRange, 0, 0, 0}),
                         LayoutName);

TEST(DefaultPalette, RampsAndCubeCornersForEachDepth)
{
    TestPalette grey;
    // The caller sets the count before the call, since it is what selects the size of the table.
    grey.m_count = 16;
    MakeDefaultPalette(Described(1, 4, 1, 1, 1), &grey);
    EXPECT_EQ(grey.m_filled, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(grey.rgb[i][0], i * 16) << i;
    // The ramp goes up in steps of 16, so its last entry is 15 * 16 = 240 and not full white. With
    // 256 entries the step is 1 and the end is 255.
    EXPECT_EQ(grey.rgb[15][2], 240);

    TestPalette full;
    full.m_count = 256;
    MakeDefaultPalette(Described(1, 8, 1, 1, 1), &full);
    EXPECT_EQ(full.rgb[255][1], 255);

    TestPalette cube;
    cube.m_count = 16;
    MakeDefaultPalette(Described(1, 1, 4, 1, 1), &cube);
    // Bit 2 of the index is red, bit 1 green and bit 0 blue: 6 is binary 110, so red and green are
    // on, and 1 is blue alone.
    EXPECT_EQ(Bytes(cube.rgb[6], cube.rgb[6] + 3), (Bytes{255, 255, 0}));
    EXPECT_EQ(Bytes(cube.rgb[14], cube.rgb[14] + 3), (Bytes{255, 255, 0}));  // 8 to 15 repeat 0 to 7
    EXPECT_EQ(Bytes(cube.rgb[1], cube.rgb[1] + 3), (Bytes{0, 0, 255}));

    TestPalette four;
    four.m_count = 4;
    MakeDefaultPalette(Described(1, 1, 2, 1, 1), &four);
    // Red is on in all four entries; bit 0 of the index adds blue and bit 1 adds green.
    EXPECT_EQ(Bytes(&four.rgb[0][0], &four.rgb[0][0] + 12),
              (Bytes{255, 0, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255}));

    TestPalette two;
    two.m_count = 2;
    MakeDefaultPalette(Described(0, 1, 1, 1, 1), &two);
    EXPECT_EQ(Bytes(&two.rgb[0][0], &two.rgb[0][0] + 6), (Bytes{0, 0, 0, 255, 255, 255}));

    TestPalette odd;  // no table of that size: untouched
    odd.m_count = 5;
    MakeDefaultPalette(Described(0, 1, 1, 1, 1), &odd);
    EXPECT_EQ(odd.m_filled, 0);
    EXPECT_EQ(odd.rgb[1][0], 0);
}

TEST(ImageSourceRows, PackedRowsAndMasksAreUnpackedInAnyRowOrder)
{
    // 10 pixels of 4 bits with a 1-bit mask: rows of 16 unpacked bytes, masks of 16.
    CPackedSource source;
    source.m_described = Described(1, 4, 1, 10, 3);
    source.m_described.m_has_mask = 1;
    source.m_described.m_mask_bits = 1;
    for (int r = 0; r < 3; ++r) {
        Bytes row(5);
        // Pixel x of row r has the value (x + r) & 15, with the even pixel in the high half of the
        // byte. Row 1 starts with 0x12, which is pixels 1 and 2.
        for (int i = 0; i < 5; ++i)
            row[static_cast<size_t>(i)] = static_cast<uint8_t>(((2 * i + r) & 15) << 4 | ((2 * i + 1 + r) & 15));
        source.m_rows.push_back(row);
        // The first mask byte marks the pixel with the row's own number, the second marks pixels 8
        // and 9. A mask taken from the wrong row therefore shows.
        source.m_masks.push_back(Bytes{static_cast<uint8_t>(0x80 >> r), 0xC0});
    }
    // 16 entries of 3 bytes, matching the 16 colours of a 4-bit image.
    source.m_palette.assign(48, 7);
    CImageInfo info;
    ASSERT_EQ(source.QueryInfo(&info), ERRORCODE_None);
    TestPalette palette;
    palette.m_count = info.m_palette_entries;
    ASSERT_EQ(source.BeginRead(&palette), ERRORCODE_None);
    EXPECT_EQ(palette.m_filled, 1);
    // The packed sizes, not the unpacked ones: 10 pixels of 4 bits are 5 bytes, and 10 mask bits
    // take 2.
    EXPECT_EQ(source.PackedRowBytes(), 5);
    EXPECT_EQ(source.MaskRowBytes(), 2);

    // The buffers are sized by the unpacked row of 16 bytes. Room for just the 10 visible pixels
    // would be overrun by the padding.
    Bytes rows(16 * 2), masks(16 * 2);
    ASSERT_EQ(source.ReadRows(1, rows.data(), 2, masks.data()), ERRORCODE_None);
    for (int r = 1; r < 3; ++r) {
        const uint8_t* row = rows.data() + 16 * (r - 1);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(row[x], (x + r) & 15) << "row " << r << " x " << x;
        const uint8_t* mask = masks.data() + 16 * (r - 1);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(mask[x], (x == r || x == 8 || x == 9) ? 1 : 0) << "mask row " << r << " x " << x;
    }
    // Backwards to row 0, one call a row, and past the end the source's own error.
    Bytes row0(16);
    ASSERT_EQ(source.ReadRows(0, row0.data(), 1), ERRORCODE_None);
    EXPECT_EQ(row0[9], 9);
    // The image has rows 0 to 2, so two rows from row 2 would need a row 3, and the source's error
    // reaches the caller unchanged.
    EXPECT_EQ(source.ReadRows(2, rows.data(), 2), ERRORCODE_OutOfRange);
    source.EndRead();
    EXPECT_TRUE(source.m_ended);
    EXPECT_EQ(source.ReadRows(0, row0.data(), 1), ERRORCODE_Unexpected);  // not reading any more
}

TEST(ImageSourceRows, EightBitRowsGoInOneCall)
{
    CPackedSource source;
    source.m_described = Described(2, 8, 3, 2, 4);
    for (int r = 0; r < 4; ++r)
        source.m_rows.push_back(Bytes(6, static_cast<uint8_t>(r)));
    CImageInfo info;
    ASSERT_EQ(source.QueryInfo(&info), ERRORCODE_None);
    ASSERT_EQ(source.BeginRead(nullptr), ERRORCODE_None);
    Bytes rows(24);
    ASSERT_EQ(source.ReadRows(0, rows.data(), 4), ERRORCODE_None);
    // 8-bit rows need no unpacking, so the four rows can go straight into the caller's buffer in a
    // single call. Byte 23 is the last of row 3.
    EXPECT_EQ(source.m_calls, 1);
    EXPECT_EQ(rows[23], 3);
}

TEST(ImageSourceRows, ABadMaskDepthIsRefused)
{
    CPackedSource source;
    source.m_described = Described(1, 8, 1, 4, 1);
    source.m_described.m_has_mask = 1;
    source.m_described.m_mask_bits = 4;
    CImageInfo info;
    // QueryInfo accepts the 4-bit mask and only BeginRead refuses it, so a caller has to check
    // both results.
    ASSERT_EQ(source.QueryInfo(&info), ERRORCODE_None);
    EXPECT_EQ(source.BeginRead(nullptr), ERRORCODE_TypeOutOfRange);
}

TEST(ImageInfoStoredForm, TwentySixLittleEndianBytes)
{
    CImageInfo info = Described(2, 8, 3, 0x0102, 0x0304);
    info.m_red_offset = 2;
    info.m_bottom_up = 1;
    // Must come before Store, because the derived fields are stored as well. The row takes 0x0102
    // * 3 = 0x0306 bytes, which appears as 6, 3 near the end.
    ASSERT_EQ(info.DeriveLayout(), ERRORCODE_None);
    uint8_t stored[CImageInfo::kStoredSize];
    info.Store(stored);
    const Bytes golden = {2, 0, 8, 3, 2, 0, 1, 0, 2, 1, 4, 3, 0, 0, 0, 0, 0, 0, 3, 0, 6, 3, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(Bytes(stored, stored + sizeof stored), golden);
    CImageInfo back;
    // DeriveLayout isn't called on this copy, so the row bytes and the -1 for the palette, stored
    // as 0xFF, 0xFF, must come from the stored bytes.
    back.Load(stored);
    EXPECT_EQ(back.m_width, 0x0102);
    EXPECT_EQ(back.m_row_bytes, 0x0306);
    EXPECT_EQ(back.m_palette_entries, -1);
}
