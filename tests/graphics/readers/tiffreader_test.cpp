/*
 * Checks the TIFF reader in two ways: files from netpbm, libtiff's tools and ImageMagick must
 * match what tifftopnm decodes, and files assembled by TiffBuilder cover what those tools do not
 * write. ExamineTiff comes first and fills a CTiffSummary or refuses the file; the decoder is then
 * built on that summary, Begin prepares it and supplies the palette, and ReadRows delivers rows.
 * DecodeTiff makes this forward pass over the whole image. Other reads, backwards or shuffled,
 * must give the same bytes as that pass, because rows may be asked for in any order.
 */
#include "graphics/readers/tiffreader.h"

#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/base/byteorder.h"
#include "tests/graphics/support/reader_support.h"

using namespace readers;

namespace {

// What one decoding yields. The rows stay at the file's own depth, m_rowBytes apart, and error
// holds the first failure of examining, beginning or reading.
struct Decoded {
    CTiffSummary summary;
    int32_t xres = 0, yres = 0;
    uint8_t palette[256][3] = {};
    BOOL filled = FALSE;
    std::vector<uint8_t> rows;
    ERRORCODE error = 0;
};

Decoded DecodeTiff(const std::vector<uint8_t>& file)
{
    Decoded d;
    CByteVectorDevice device(file);
    d.error = ExamineTiff(&device, &d.summary, &d.xres, &d.yres);
    if (d.error != ERRORCODE_None)
        return d;
    CTiffDecoder decoder(&device, &d.summary);
    // One sample of 4 bits asks for 16 entries. The depth is capped at 8 so that the count never
    // exceeds the 256 entries of the array, and images with more samples ask for none.
    int entries = d.summary.m_samples == 1 ? 1 << std::min<int>(d.summary.m_bits, 8) : 0;
    d.error = decoder.Begin(d.palette, entries, &d.filled);
    if (d.error != ERRORCODE_None)
        return d;
    d.rows.resize(static_cast<size_t>(d.summary.m_rowBytes) * d.summary.m_height);
    d.error = decoder.ReadRows(0, d.rows.data(), d.summary.m_height);
    return d;
}

// Sample x of a packed row.
int Sample(const Decoded& d, int y, int x, int c)
{
    const uint8_t* row = d.rows.data() + static_cast<size_t>(y) * d.summary.m_rowBytes;
    int bits = d.summary.m_bits;
    // Eight-bit samples are interleaved, so pixel 2 of an RGB row starts at byte 6.
    if (bits == 8)
        return row[x * d.summary.m_samples + c];
    // Below 8 bits the rows have one sample a pixel and c plays no part. The leftmost sample is in
    // the highest bits: with 4 bits, x = 3 is in byte 1 with a shift of 0.
    int perByte = 8 / bits;
    return (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
}

// Ours against tifftopnm's decoding of the same file: through the palette when the file has
// one, else the sample values themselves.
void ExpectSameAsTifftopnm(const Decoded& d, const Pixmap& ref)
{
    // A failing ASSERT leaves this helper and not the test that called it.
    ASSERT_EQ(d.error, ERRORCODE_None);
    ASSERT_EQ(ref.width, d.summary.m_width);
    ASSERT_EQ(ref.height, d.summary.m_height);
    // The highest sample value at this depth, 15 for 4 bits; used to bring the reference to the
    // same scale.
    int maxIndex = (1 << d.summary.m_bits) - 1;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            for (int c = 0; c < ref.channels; ++c) {
                int want = ref.Row(y)[x * ref.channels + c];
                int got;
                if (d.summary.m_samples == 3)
                    got = Sample(d, y, x, c);
                else if (d.filled)
                    got = d.palette[Sample(d, y, x, 0)][c];
                else {
                    got = Sample(d, y, x, 0);
                    // tifftopnm may give grey on a wider scale than the file's depth. A reference
                    // of 170 out of 255 becomes 170 x 15 / 255 = 10 for a 4-bit sample.
                    want = want * maxIndex / ref.maxval;
                }
                ASSERT_EQ(got, want) << "pixel " << x << "," << y << " channel " << c;
            }
}

// One command line with the picture it needs. A colours value of 2 is special: the test then turns
// the picture into a one-bit PBM first.
struct ToolCase {
    const char* name;
    int channels, colours;
    const char* encode;  // in.pnm to out.tif
};

// Shows the case by its name in failure messages.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class TiffFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(TiffFromTools, RowsEqualLibtiffsDecoding)
{
    const ToolCase& c = GetParam();
    CTestDirectory dir("orv-tiff");
    // 53 pixels do not fill the last byte at 1, 2 or 4 bits, and 41 rows are no multiple of the
    // strip heights given in the cases, so the last strip there is a short one.
    Pixmap source = MakePattern(53, 41, c.channels, c.colours);
    if (c.colours == 2) {
        // Spreads the values to pure black and white by their lowest bit, so thresholding has a
        // clear choice for each pixel.
        for (uint8_t& v : source.bytes)
            v = v & 1 ? 255 : 0;
    }
    WritePnm(dir.File("in.pnm"), source);
    if (c.colours == 2) {
        // The PBM replaces in.pnm under the same name, so the encoding commands need not know
        // about it.
        ASSERT_TRUE(RunTool("cd " + dir.Path() +
                            " && pamthreshold -simple in.pnm > t.pam && pamtopnm t.pam > bw.pbm && mv bw.pbm in.pnm"));
    }
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && " + c.encode));
    ASSERT_TRUE(RunTool("tifftopnm " + dir.File("out.tif") + " > " + dir.File("ref.pnm")));
    Decoded d = DecodeTiff(ReadBytes(dir.File("out.tif")));
    ExpectSameAsTifftopnm(d, ReadPnm(dir.File("ref.pnm")));
    // Rows read backwards equal the forward pass.
    CByteVectorDevice device(ReadBytes(dir.File("out.tif")));
    // The second pass gets its own device, summary and decoder, so nothing left over from the
    // forward pass can help it.
    CTiffSummary summary;
    int32_t x, y;
    ASSERT_EQ(ExamineTiff(&device, &summary, &x, &y), ERRORCODE_None);
    CTiffDecoder decoder(&device, &summary);
    ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
    std::vector<uint8_t> row(summary.m_rowBytes);
    // From row 40 down to row 1 in steps of 3. Each read lies before the last one, so a decoder
    // that could merely run on from its position would fail.
    for (int r = summary.m_height - 1; r >= 0; r -= 3) {
        ASSERT_EQ(decoder.ReadRows(r, row.data(), 1), ERRORCODE_None);
        ASSERT_EQ(0, std::memcmp(row.data(), d.rows.data() + static_cast<size_t>(r) * summary.m_rowBytes, row.size()))
            << r;
    }
}

// The cases vary the compression, predictor, strip height, byte order, depth and meaning of zero.
// The two BigEndian cases go through tiffcp -B, which rewrites a finished file in the other byte
// order.
INSTANTIATE_TEST_SUITE_P(
    Variants, TiffFromTools,
    ::testing::Values(
        ToolCase{"RgbNone", 3, 256, "pnmtotiff -truecolor -none in.pnm > out.tif"},
        ToolCase{"RgbLzw", 3, 256, "pnmtotiff -truecolor -lzw -rowsperstrip 8 in.pnm > out.tif"},
        ToolCase{"RgbLzwPredictor", 3, 256, "pnmtotiff -truecolor -lzw -predictor 2 -rowsperstrip 5 in.pnm > out.tif"},
        ToolCase{"RgbPackBits", 3, 256, "pnmtotiff -truecolor -packbits -rowsperstrip 9 in.pnm > out.tif"},
        ToolCase{"RgbBigEndian", 3, 256,
                 "pnmtotiff -truecolor -lzw -rowsperstrip 4 in.pnm > le.tif && tiffcp -B le.tif out.tif"},
        ToolCase{"Palette", 3, 40, "pnmtotiff -lzw in.pnm > out.tif"},
        ToolCase{"PaletteBigEndian", 3, 12, "pnmtotiff -none in.pnm > le.tif && tiffcp -B -r 6 le.tif out.tif"},
        ToolCase{"Grey8", 1, 256, "pnmtotiff -packbits in.pnm > out.tif"},
        ToolCase{"Grey4", 1, 16, "convert in.pnm -depth 4 -compress none out.tif"},
        ToolCase{"Grey2Lzw", 1, 4, "convert in.pnm -depth 2 -compress lzw out.tif"},
        ToolCase{"BlackIsZero1Bit", 1, 2, "pnmtotiff -minisblack -none in.pnm > out.tif"},
        ToolCase{"WhiteIsZero1Bit", 1, 2, "pnmtotiff -miniswhite -lzw -rowsperstrip 3 in.pnm > out.tif"},
        ToolCase{"WhiteIsZeroPackBits", 1, 2, "pnmtotiff -miniswhite -packbits in.pnm > out.tif"}),
    [](const auto& info) { return std::string(info.param.name); });

// A small TIFF writer for what no tool writes: entries (tag, type, count, value or offset),
// the image data and any extra blocks at fixed places.
struct TiffBuilder {
    // Must be set before anything is encoded: Shorts uses it at once, and bytes already appended
    // are not converted later.
    bool big = false;
    // The file as it grows: 8 bytes kept for the header, then the data blocks, and at the end the
    // directory that Finish adds.
    std::vector<uint8_t> bytes;
    // One directory entry. The caller decides whether value is the value itself or the offset of a
    // block returned by Append; the builder does not check that it suits type and count.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Written in the order of the Add calls and not sorted. TIFF wants ascending tags, so callers
    // must add them that way.
    std::vector<Entry> entries;

    void Put16(uint8_t* p, uint16_t v) const
    {
        if (big) {
            p[0] = static_cast<uint8_t>(v >> 8);
            p[1] = static_cast<uint8_t>(v);
        } else
            PutLE16(p, v);
    }
    void Put32(uint8_t* p, uint32_t v) const
    {
        if (big) {
            // High half first, so 300 becomes 00 00 01 2C.
            Put16(p, static_cast<uint16_t>(v >> 16));
            Put16(p + 2, static_cast<uint16_t>(v));
        } else
            PutLE32(p, v);
    }
    // Adds a block and returns its offset in the file, ready for use as an entry's value. The
    // first block lands at 8, after the room for the header, and blocks follow each other without
    // padding.
    uint32_t Append(const std::vector<uint8_t>& data)
    {
        if (bytes.empty())
            bytes.resize(8);
        uint32_t at = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    // Encodes in the chosen byte order without adding to the file; the result still has to go
    // through Append.
    std::vector<uint8_t> Shorts(const std::vector<uint16_t>& values) const
    {
        std::vector<uint8_t> out(values.size() * 2);
        for (size_t i = 0; i < values.size(); ++i)
            Put16(out.data() + 2 * i, values[i]);
        return out;
    }
    void Add(uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
    {
        entries.push_back({tag, type, count, value});
    }
    // Completes the header, adds the directory and returns a copy of the file. It is meant as the
    // last call, since calling it again would append another directory.
    std::vector<uint8_t> Finish()
    {
        if (bytes.empty())
            bytes.resize(8);
        // The byte order mark, "MM" for high byte first and "II" for low byte first.
        bytes[0] = bytes[1] = big ? 'M' : 'I';
        Put16(bytes.data() + 2, 42);
        // TIFF wants the directory on an even offset, so a data block of odd length gets one byte
        // of padding.
        if (bytes.size() & 1)
            bytes.push_back(0);
        // The present end of the data is where the directory will start, so this must come after
        // the padding and before the insertion.
        Put32(bytes.data() + 4, static_cast<uint32_t>(bytes.size()));
        // A two-byte count, 12 bytes an entry and four bytes for the next directory's offset, left
        // zero to mark the last one. Six entries make 78 bytes.
        std::vector<uint8_t> dir(2 + 12 * entries.size() + 4);
        Put16(dir.data(), static_cast<uint16_t>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            uint8_t* e = dir.data() + 2 + 12 * i;
            Put16(e, entries[i].tag);
            Put16(e + 2, entries[i].type);
            Put32(e + 4, entries[i].count);
            // A single SHORT belongs in the first two bytes of the value field in either byte
            // order. Written as 32 bits in a big-endian file, a width of 3 would be 00 00 00 03
            // and read as 0.
            if (entries[i].type == 3 && entries[i].count == 1)
                Put16(e + 8, static_cast<uint16_t>(entries[i].value));
            else
                Put32(e + 8, entries[i].value);
        }
        bytes.insert(bytes.end(), dir.begin(), dir.end());
        return bytes;
    }
};

// An 8-bit grey image of w x h with the given rows-per-strip entry (LONG), one strip.
std::vector<uint8_t> GreyImage(int w, int h, int64_t rowsPerStrip, std::vector<uint8_t>* pixels)
{
    TiffBuilder b;
    pixels->resize(static_cast<size_t>(w) * h);
    // Multiples of 13 cut to a byte: neighbouring pixels differ, so a shifted row would be
    // noticed.
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = static_cast<uint8_t>(i * 13);
    uint32_t data = b.Append(*pixels);
    b.Add(256, 3, 1, static_cast<uint32_t>(w));
    b.Add(257, 3, 1, static_cast<uint32_t>(h));
    b.Add(258, 3, 1, 8);
    b.Add(262, 3, 1, 1);
    // No byte count entry (279) goes with the strip offset, so the reader has to manage without
    // one.
    b.Add(273, 4, 1, data);
    // A negative argument leaves the entry out altogether, which is a different case from an entry
    // of zero.
    if (rowsPerStrip >= 0)
        b.Add(278, 4, 1, static_cast<uint32_t>(rowsPerStrip));
    return b.Finish();
}

// Files the rows could not be read from are refused when examined (so that their import
// fails), not when drawn: the fax and Deflate compressions libtiff writes, modified Huffman
// on a grey image, and sizes past what a picture's 16-bit size holds.
TEST(TiffReader, WhatTheRowsCannotBeReadFromIsRefusedOnExamination)
{
    CTestDirectory dir("orv-tiff-refused");
    Pixmap grey = MakePattern(19, 7, 1, 256);
    WritePnm(dir.File("grey.pnm"), grey);
    // The fax encoders take bilevel pictures, so they get a thresholded copy, while Deflate is
    // given the grey one.
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && pamthreshold -simple grey.pnm > t.pam && pamtopnm t.pam > bw.pbm"));
    const struct {
        const char* name;
        const char* encode;  // to out.tif
    } tools[] = {
        {"g3", "pnmtotiff -g3 bw.pbm > out.tif"},
        {"g4", "pnmtotiff -g4 bw.pbm > out.tif"},
        {"deflate", "pnmtotiff -none grey.pnm > in.tif && tiffcp -c zip in.tif out.tif"},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(RunTool("cd " + dir.Path() + " && " + t.encode));
        CByteVectorDevice device(ReadBytes(dir.File("out.tif")));
        CTiffSummary summary;
        int32_t x, y;
        // No decoder is made here: the refusal must already come from examining.
        EXPECT_EQ(ExamineTiff(&device, &summary, &x, &y), ERRORCODE_TypeOutOfRange);
    }
    // The same grey image uncompressed is taken; as modified Huffman, or 40000 pixels wide, not.
    const struct {
        const char* name;
        uint32_t width;
        uint16_t compression;
        ERRORCODE result;
    } made[] = {
        {"plain", 7, 1, ERRORCODE_None},
        {"modified Huffman grey", 7, 2, ERRORCODE_TypeOutOfRange},
        {"40000 wide", 40000, 1, ERRORCODE_TypeOutOfRange},
        {"32767 wide", 32767, 1, ERRORCODE_None},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.name);
        TiffBuilder b;
        // Only 64 bytes of data, though 32,767 x 2 pixels would need 65,534. That case still
        // examines without error, so the result depends on the entries and not on the amount of
        // data present.
        const uint32_t data = b.Append(std::vector<uint8_t>(64, 0x80));
        // The width is written as a LONG. 32,767 is the largest value of a signed 16-bit size and
        // the last one accepted.
        b.Add(256, 4, 1, m.width);
        b.Add(257, 3, 1, 2);
        b.Add(258, 3, 1, 8);
        b.Add(259, 3, 1, m.compression);
        b.Add(262, 3, 1, 1);
        b.Add(273, 4, 1, data);
        CByteVectorDevice device(b.Finish());
        CTiffSummary summary;
        int32_t x, y;
        EXPECT_EQ(ExamineTiff(&device, &summary, &x, &y), m.result);
    }
}

TEST(TiffReader, RowsPerStripZeroOrTooLargeForSixteenBitsIsOneStrip)
{
    // Three forms of the same thing: an entry of 0, an entry of 65,536 whose low 16 bits are 0,
    // and no entry at all.
    for (int64_t rps : {int64_t(0), int64_t(65536), int64_t(-1)}) {
        std::vector<uint8_t> pixels;
        Decoded d = DecodeTiff(GreyImage(7, 5, rps, &pixels));
        ASSERT_EQ(d.error, ERRORCODE_None) << rps;
        // The summary holds the image's height in place of the file's value, so later code can
        // divide by it.
        EXPECT_EQ(d.summary.m_rowsPerStrip, 5);
        EXPECT_EQ(d.rows, pixels) << rps;
    }
}

TEST(TiffReader, GreyResponseCurveBecomesThePalette)
{
    // A 2-bit image with four curve values in hundredths of a density unit (unit 2).
    TiffBuilder b;
    uint32_t data = b.Append({0x1B, 0xE4});  // indexes 0 1 2 3, 3 2 1 0
    // Four SHORT values take 8 bytes and do not fit in the entry, so they become a block and the
    // entry at the end holds its offset.
    uint32_t curve = b.Append(b.Shorts({0, 50, 100, 200}));
    b.Add(256, 3, 1, 4);
    b.Add(257, 3, 1, 2);
    b.Add(258, 3, 1, 2);
    b.Add(262, 3, 1, 0);  // white is zero, but a curve makes it black is zero
    b.Add(273, 4, 1, data);
    b.Add(282, 5, 1, b.Append({0, 0, 0, 0, 1, 0, 0, 0}));  // x resolution 0/1: 300 applies
    b.Add(290, 3, 1, 2);
    b.Add(291, 3, 4, curve);
    Decoded d = DecodeTiff(b.Finish());
    ASSERT_EQ(d.error, ERRORCODE_None);
    // The file says 0 and the summary says 1, so rows of an image with a curve are not inverted;
    // the palette alone carries the curve.
    EXPECT_EQ(d.summary.m_photometric, 1);
    ASSERT_TRUE(d.filled);
    const int grey[4] = {255, 191, 128, 0};  // MulDiv(200 - v, 255, 200), rounded
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(d.palette[i][1], grey[i]) << i;
    // The packed indexes come through as they are in the file: 0x1B is 00 01 10 11.
    EXPECT_EQ(d.rows[0], 0x1B);
    EXPECT_EQ(d.xres, 300);
}

TEST(TiffReader, BigEndianSingleShortStripAndOneResolution)
{
    TiffBuilder b;
    // Set before the first Append, so everything below is encoded high byte first.
    b.big = true;
    uint32_t data = b.Append({1, 2, 3, 4, 5, 6});
    // A RATIONAL is two 32-bit numbers, numerator then denominator, too long for the entry and
    // thus stored as a block.
    uint32_t yres = b.Append({0, 0, 0x01, 0x2C, 0, 0, 0, 2});  // 300 / 2
    b.Add(256, 3, 1, 3);
    b.Add(257, 3, 1, 2);
    b.Add(258, 3, 1, 8);
    b.Add(262, 3, 1, 1);
    // The strip offset is a SHORT here instead of a LONG, so the reader must go by the entry's
    // type when it picks up the value.
    b.Add(273, 3, 1, data);
    b.Add(283, 5, 1, yres);
    Decoded d = DecodeTiff(b.Finish());
    ASSERT_EQ(d.error, ERRORCODE_None);
    // Only tag 283, the vertical resolution, is in the file; the horizontal one takes over its
    // 150.
    EXPECT_EQ(d.xres, 150);
    EXPECT_EQ(d.yres, 150);
    EXPECT_EQ(d.rows, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(TiffReader, ModifiedHuffmanRows)
{
    // Width 8, one row a byte each: white 4 black 4 (1011 011), white 2 black 2 white 2
    // black 2 (0111 11 0111 11), white 0 black 8 (00110101 000101).
    TiffBuilder b;
    // Each row's code is padded with zero bits to a whole byte: B6 is the first row, 7D F0 the
    // second and 35 14 the third.
    uint32_t data = b.Append({0xB6, 0x7D, 0xF0, 0x35, 0x14});
    b.Add(256, 3, 1, 8);
    b.Add(257, 3, 1, 3);
    b.Add(258, 3, 1, 1);
    b.Add(259, 3, 1, 2);
    b.Add(262, 3, 1, 0);
    b.Add(273, 4, 1, data);
    Decoded d = DecodeTiff(b.Finish());
    ASSERT_EQ(d.error, ERRORCODE_None);
    // 1 = black from the decoder, inverted for white is zero: 1 = white.
    EXPECT_EQ(d.rows, (std::vector<uint8_t>{0xF0, 0xCC, 0x00}));
}

// Rows of a decoder read in a shuffled order: each equal to the forward pass.
void ExpectAnyOrderSame(const std::vector<uint8_t>& file, const Decoded& forward, uint32_t seed)
{
    CByteVectorDevice device(file);
    CTiffSummary summary;
    int32_t x, y;
    ASSERT_EQ(ExamineTiff(&device, &summary, &x, &y), ERRORCODE_None);
    // A new decoder on its own summary, so the order of reading is all that differs from the
    // forward pass.
    CTiffDecoder decoder(&device, &summary);
    ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
    std::vector<int> order(summary.m_height);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // The seed is fixed by the caller, so a failure comes back on the next run.
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // Caps the check at 300 rows, which keeps it short for the image of 30,000 rows, where a read
    // may have to decode from far back.
    order.resize(std::min<size_t>(order.size(), 300));
    std::vector<uint8_t> row(summary.m_rowBytes);
    for (int r : order) {
        ASSERT_EQ(decoder.ReadRows(r, row.data(), 1), ERRORCODE_None) << r;
        ASSERT_EQ(0, std::memcmp(row.data(), forward.rows.data() + static_cast<size_t>(r) * summary.m_rowBytes,
                                 row.size()))
            << r;
    }
}

TEST(TiffReader, StripsLargerThanAReadBlockInAnyOrder)
{
    CTestDirectory dir("orv-tiff");
    WritePnm(dir.File("in.pnm"), MakePattern(400, 300, 3, 256));  // 360,000 bytes a strip
    // Uncompressed rows can be found by multiplication, whereas PackBits rows vary in length and
    // have to be decoded to find the next.
    for (const char* compression : {"-none", "-packbits"}) {
        // 300 rows a strip equals the height, so the whole image is a single strip.
        ASSERT_TRUE(RunTool("cd " + dir.Path() + " && pnmtotiff -truecolor -rowsperstrip 300 " + compression +
                            " in.pnm > out.tif && tifftopnm out.tif > ref.pnm"));
        std::vector<uint8_t> file = ReadBytes(dir.File("out.tif"));
        Decoded d = DecodeTiff(file);
        ExpectSameAsTifftopnm(d, ReadPnm(dir.File("ref.pnm")));
        ExpectAnyOrderSame(file, d, 7);
    }
}

TEST(TiffReader, ModifiedHuffmanStripLargerThanAReadBlock)
{
    // 30,000 rows of width 16 (a picture's side stays within 32,767) cycling through three
    // codings of two and three bytes: white and black runs of 4, of 2, and white 0 with black
    // 16. About 80,000 bytes of one strip.
    const std::vector<std::vector<uint8_t>> codes = {{0xB7, 0x6C}, {0x7D, 0xF7, 0xDF}, {0x35, 0x05, 0xC0}};
    // The decoded byte of each coding, with 1 for white: runs of four give F0, runs of two CC, and
    // an all-black row 00. A row of 16 pixels is that byte twice.
    const uint8_t rows[3] = {0xF0, 0xCC, 0x00};
    constexpr int kRows = 30000;
    std::vector<uint8_t> strip, expected;
    for (int r = 0; r < kRows; ++r) {
        // Three rows take 2 + 3 + 3 = 8 bytes, so 30,000 rows make a strip of 80,000 bytes.
        strip.insert(strip.end(), codes[r % 3].begin(), codes[r % 3].end());
        expected.push_back(rows[r % 3]);
        expected.push_back(rows[r % 3]);
    }
    // Guards the point of the test: if the codings were shortened, the strip might fit in one
    // block and prove nothing.
    ASSERT_GT(strip.size(), 65536u);
    TiffBuilder b;
    uint32_t data = b.Append(strip);
    b.Add(256, 3, 1, 16);
    b.Add(257, 3, 1, kRows);
    b.Add(258, 3, 1, 1);
    b.Add(259, 3, 1, 2);
    b.Add(262, 3, 1, 0);
    b.Add(273, 4, 1, data);
    std::vector<uint8_t> file = b.Finish();
    Decoded d = DecodeTiff(file);
    ASSERT_EQ(d.error, ERRORCODE_None);
    EXPECT_EQ(d.rows, expected);
    // The summary keeps where the strip's bytes end: the stored resume point.
    EXPECT_EQ(d.summary.m_lastPosition, static_cast<int32_t>(data + strip.size()));
    // Coded rows here are two or three bytes long, so a row's place cannot be computed and a step
    // back needs decoding from an earlier position.
    ExpectAnyOrderSame(file, d, 11);
}

TEST(TiffReader, WhiteIsZeroOneBitRowsSetTheBitsPastTheWidth)
{
    TiffBuilder b;
    // Ten pixels leave six unused bits in the second byte. Inverting whole bytes turns FF C0 into
    // 00 3F, so those six bits come out as 1. No entry 258 is added, which leaves the depth at
    // TIFF's default of one bit.
    uint32_t data = b.Append({0xFF, 0xC0, 0x00, 0x00});
    b.Add(256, 3, 1, 10);
    b.Add(257, 3, 1, 2);
    b.Add(262, 3, 1, 0);
    b.Add(273, 4, 1, data);
    Decoded d = DecodeTiff(b.Finish());
    ASSERT_EQ(d.error, ERRORCODE_None);
    EXPECT_EQ(d.summary.m_rowBytes, 2);
    EXPECT_EQ(d.rows, (std::vector<uint8_t>{0x00, 0x3F, 0xFF, 0xFF}));
}

TEST(TiffReader, RefusedAndDamagedFiles)
{
    // Builds a file around one difference: the lambda passed in adds the entries and receives the
    // offset of four zero bytes to use as strip data.
    auto build = [](auto change) {
        TiffBuilder b;
        uint32_t strips = b.Append({0, 0, 0, 0});
        change(b, strips);
        return b.Finish();
    };
    // The text names the case in a failure message, since all files go through the same loop.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        ERRORCODE expected;
    };
    std::vector<Case> cases;
    cases.push_back({"no width", build([](TiffBuilder& b, uint32_t s) {
                         b.Add(257, 3, 1, 2);
                         b.Add(273, 4, 1, s);
                     }),
                     ERRORCODE_TypeOutOfRange});
    cases.push_back({"no strips", build([](TiffBuilder& b, uint32_t) {
                         b.Add(256, 3, 1, 2);
                         b.Add(257, 3, 1, 2);
                     }),
                     ERRORCODE_TypeOutOfRange});
    cases.push_back({"separate planes", build([](TiffBuilder& b, uint32_t s) {
                         b.Add(256, 3, 1, 2);
                         b.Add(257, 3, 1, 2);
                         b.Add(258, 3, 1, 8);
                         b.Add(273, 4, 1, s);
                         // Three samples a pixel make the next entry matter: a planar
                         // configuration of 2 stores each component in strips of its own.
                         b.Add(277, 3, 1, 3);
                         b.Add(284, 3, 1, 2);
                     }),
                     ERRORCODE_TypeOutOfRange});
    cases.push_back({"unknown compression", build([](TiffBuilder& b, uint32_t s) {
                         b.Add(256, 3, 1, 2);
                         b.Add(257, 3, 1, 2);
                         b.Add(259, 3, 1, 7);
                         b.Add(273, 4, 1, s);
                     }),
                     ERRORCODE_TypeOutOfRange});
    cases.push_back({"modified Huffman of 8 bits", build([](TiffBuilder& b, uint32_t s) {
                         b.Add(256, 3, 1, 2);
                         b.Add(257, 3, 1, 2);
                         b.Add(258, 3, 1, 8);
                         b.Add(259, 3, 1, 2);
                         b.Add(273, 4, 1, s);
                     }),
                     ERRORCODE_TypeOutOfRange});
    cases.push_back({"strip past the end", build([](TiffBuilder& b, uint32_t) {
                         b.Add(256, 3, 1, 200);
                         b.Add(257, 3, 1, 2);
                         b.Add(258, 3, 1, 8);
                         // The entries themselves are acceptable, but the offset lies far beyond
                         // this small file, so the error is a short read and not a refused type.
                         b.Add(273, 4, 1, 100000);
                     }),
                     ERRORCODE_ShortRead});
    cases.push_back({"strip array past the end", build([](TiffBuilder& b, uint32_t) {
                         b.Add(256, 3, 1, 2);
                         b.Add(257, 3, 1, 4);
                         b.Add(258, 3, 1, 8);
                         // Four rows at one row a strip need four offsets, 16 bytes, which do not
                         // fit in the entry. The value is therefore the place of the array, and
                         // reading the array is what fails.
                         b.Add(273, 4, 4, 0x7FFFFF00);
                         b.Add(278, 4, 1, 1);
                     }),
                     ERRORCODE_ShortRead});
    std::vector<uint8_t> not42 = build([](TiffBuilder&, uint32_t) {});
    // Byte 2 is the low byte of the 42 that Finish writes in little-endian order.
    not42[2] = 43;
    cases.push_back({"not 42", not42, ERRORCODE_TypeOutOfRange});
    // Uses EXPECT, so one failing case does not hide the rest.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTiff(c.file).error, c.expected) << c.what;
}

TEST(TiffReader, SummaryStoresInFiftyBytes)
{
    std::vector<uint8_t> pixels;
    Decoded d = DecodeTiff(GreyImage(9, 4, 2, &pixels));
    uint8_t block[CTiffSummary::kStoredSize];
    d.summary.Store(block);
    CTiffSummary back;
    back.Load(block);
    // Storing the loaded copy again and comparing the blocks checks each stored byte without
    // naming the fields: a value that Load misplaced would show as a difference.
    uint8_t again[CTiffSummary::kStoredSize];
    back.Store(again);
    EXPECT_EQ(0, std::memcmp(block, again, sizeof block));
    // Fixed positions are checked as well, because Store and Load could change their layout
    // together and still agree with each other. The width is at 4 and the rows a strip at 12, both
    // low byte first.
    EXPECT_EQ(GetLE16(block + 4), 9);
    EXPECT_EQ(GetLE16(block + 12), 2);
    EXPECT_EQ(GetLE32(block + 32), 0xFFFFFFFFu);  // no colour table
}

}  // namespace
