/*
 * Checks the PCX decoder against pcxtoppm on files that the netpbm tools and ImageMagick encode,
 * and on files with single bytes changed. DecodePcx takes a file through the required order:
 * header, decoder, Begin for the palette, then the rows, stopping at the first error. The CPcxInfo
 * filled from the header is shared with the decoder, which records resume points in it while rows
 * are read. Those points let a later read start in the middle of the run-length data, and they are
 * tested through a skip, a step back and a stored copy.
 */
#include "graphics/readers/pcxreader.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstring>

#include "tests/graphics/support/reader_support.h"

using namespace readers;

namespace {

// Everything one decoding yields, kept after the decoder is gone. With kind 2 the rows hold three
// bytes a pixel; otherwise they hold packed indexes that Index unpacks, and filled tells whether
// palette was given its colours.
struct Decoded {
    uint16_t width = 0, height = 0;
    CPcxInfo info;
    uint8_t palette[256][3] = {};
    BOOL filled = FALSE;
    int kind = 0;
    std::vector<uint8_t> rows;
    uint32_t rowBytes = 0;
    ERRORCODE error = 0;
};

Decoded DecodePcx(const std::vector<uint8_t>& file)
{
    Decoded d;
    CByteVectorDevice device(file);
    d.error = ReadPcxHeader(&device, &d.width, &d.height, &d.info);
    if (d.error)
        return d;
    CPcxDecoder decoder(&device, &d.info, d.width, d.height);
    d.kind = decoder.Kind();
    // Four planes of one bit need 16 entries and one plane of eight bits 256. Kind 2 has no
    // palette, and its bits x planes would ask for far more than the array holds.
    int entries = d.kind == 2 ? 0 : 1 << (decoder.Bits() * decoder.Planes());
    d.error = decoder.Begin(d.palette, entries, &d.filled);
    if (d.error)
        return d;
    d.rowBytes = decoder.RowBytes();
    d.rows.resize(d.rowBytes * d.height);
    d.error = decoder.ReadRows(0, d.rows.data(), d.height);
    return d;
}

// Pixel index of x in a packed row of bits x planes.
int Index(const Decoded& d, int y, int x)
{
    // A depth of 0 counts as 1, which also keeps the division below from dividing by zero.
    int bits = d.info.m_bits ? d.info.m_bits : 1;
    // The planes of a row follow each other, each rounded up to whole bytes: 45 pixels of one bit
    // take 6 bytes.
    uint32_t planeBytes = (uint32_t(bits) * d.width + 7) / 8;
    const uint8_t* row = d.rows.data() + static_cast<size_t>(y) * d.rowBytes;
    int index = 0;
    for (int p = 0; p < d.info.m_planes; ++p) {
        int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. With 2 bits, x = 5 is in byte 1 and is
        // shifted down by 8 - 2 x 2 = 4.
        int v = (row[p * planeBytes + x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
        // Plane 0 gives the lowest bits of the index and each further plane the next ones up.
        index |= v << (p * bits);
    }
    return index;
}

struct ToolCase {
    const char* name;
    int colours;
    const char* encode;
};

// Makes GoogleTest show the case's name instead of the raw bytes of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class PcxFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(PcxFromTools, RowsEqualTheToolsDecoding)
{
    const ToolCase& c = GetParam();
    CTestDirectory dir("orv-pcx");
    // A width of 45 leaves the last byte of a plane partly used at depths below 8, so the padding
    // is tested too.
    WritePnm(dir.File("in.ppm"), MakePattern(45, 23, 3, c.colours));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && " + c.encode));
    ASSERT_TRUE(RunTool("pcxtoppm " + dir.File("out.pcx") + " > " + dir.File("ref.ppm")));
    Pixmap ref = ReadPnm(dir.File("ref.ppm"));
    Decoded d = DecodePcx(ReadBytes(dir.File("out.pcx")));
    ASSERT_EQ(d.error, ERRORCODE_None);
    ASSERT_EQ(ref.width, d.width);
    ASSERT_EQ(ref.height, d.height);
    // Indexes mean nothing without colours, so the palette must have been filled before it is used
    // for the comparison.
    if (d.kind != 2) {
        ASSERT_TRUE(d.filled);
    }
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint8_t* want = ref.Row(y) + 3 * x;
            // Both kinds compare as red, green, blue, the order of a PPM file.
            const uint8_t* got = d.kind == 2 ? d.rows.data() + y * d.rowBytes + 3 * x : d.palette[Index(d, y, x)];
            ASSERT_EQ(0, std::memcmp(want, got, 3)) << "pixel " << x << "," << y;
        }
}

// The number of colours matters as much as the options: the two -packed cases run the same command
// and differ in 16 or 4 colours.
INSTANTIATE_TEST_SUITE_P(Variants, PcxFromTools,
                         ::testing::Values(ToolCase{"Rgb24", 256, "ppmtopcx -24bit in.ppm > out.pcx"},
                                           ToolCase{"Palette256", 200, "ppmtopcx -8bit in.ppm > out.pcx"},
                                           ToolCase{"FourPlanes", 16, "ppmtopcx in.ppm > out.pcx"},
                                           ToolCase{"TwoPlanes", 4, "ppmtopcx -planes 2 in.ppm > out.pcx"},
                                           ToolCase{"Packed4", 16, "ppmtopcx -packed in.ppm > out.pcx"},
                                           ToolCase{"Packed2", 4, "ppmtopcx -packed in.ppm > out.pcx"},
                                           ToolCase{"ImageMagick", 100, "convert in.ppm -colors 100 out.pcx"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns the file's bytes, so nothing depends on the temporary directory afterwards. It uses
// EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
std::vector<uint8_t> Encoded(int colours, const char* options, int width, int height)
{
    CTestDirectory dir("orv-pcx");
    WritePnm(dir.File("in.ppm"), MakePattern(width, height, 3, colours));
    EXPECT_TRUE(RunTool("cd " + dir.Path() + " && ppmtopcx " + options + " in.ppm > out.pcx"));
    return ReadBytes(dir.File("out.pcx"));
}

TEST(PcxReader, VersionChoosesThePalette)
{
    std::vector<uint8_t> sixteen = Encoded(16, "", 20, 10);
    // Byte 1 of the header is the version. The same file yields no palette as version 3 and a
    // filled one as version 2.
    sixteen[1] = 3;
    EXPECT_FALSE(DecodePcx(sixteen).filled);
    sixteen[1] = 2;
    EXPECT_TRUE(DecodePcx(sixteen).filled);
    std::vector<uint8_t> wide = Encoded(200, "-8bit", 20, 10);
    // The 256 entries of three bytes take the last 768 bytes, and the marker stands just before
    // them.
    wide[wide.size() - 769] = 11;  // no 256-colour marker
    EXPECT_FALSE(DecodePcx(wide).filled);
}

TEST(PcxReader, ResumePointsAreLearntAndUsed)
{
    std::vector<uint8_t> file = Encoded(200, "-8bit", 31, 100);
    Decoded full = DecodePcx(file);
    ASSERT_EQ(full.error, ERRORCODE_None);
    // Nine points divide the height into eighths, rounded down: 100 x 3 / 8 = 37.5 gives row 37,
    // and the last point is the height itself.
    const uint16_t rows[9] = {0, 12, 25, 37, 50, 62, 75, 87, 100};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(full.info.m_resume.m_points[i].m_row, rows[i]);

    CByteVectorDevice device(file);
    CPcxInfo info;
    uint16_t w, h;
    ASSERT_EQ(ReadPcxHeader(&device, &w, &h, &info), ERRORCODE_None);
    CPcxDecoder decoder(&device, &info, w, h);
    ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
    std::vector<uint8_t> part(20 * decoder.RowBytes());
    ASSERT_EQ(decoder.ReadRows(0, part.data(), 20), ERRORCODE_None);
    // Going from row 20 to row 60 passes the points at 25, 37 and 50, and the ten rows read pass
    // 62. Row 75 is not reached, so point 6 still has offset 0.
    ASSERT_EQ(decoder.ReadRows(60, part.data(), 10), ERRORCODE_None);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(info.m_resume.m_points[i].m_offset, full.info.m_resume.m_points[i].m_offset) << i;
    EXPECT_EQ(info.m_resume.m_points[6].m_offset, 0u);
    EXPECT_EQ(0, std::memcmp(part.data(), full.rows.data() + 60 * full.rowBytes, 10 * full.rowBytes));
    // Backwards: from the learnt point of row 50.
    ASSERT_EQ(decoder.ReadRows(55, part.data(), 1), ERRORCODE_None);
    EXPECT_EQ(0, std::memcmp(part.data(), full.rows.data() + 55 * full.rowBytes, full.rowBytes));
    // The points survive the stored block.
    uint8_t block[CPcxInfo::kStoredSize];
    // Stored after the reads, so the block carries learnt offsets and not merely what the header
    // gave.
    info.Store(block);
    CPcxInfo back;
    back.Load(block);
    EXPECT_EQ(back.m_resume.m_points[4].m_offset, info.m_resume.m_points[4].m_offset);
    EXPECT_EQ(back.m_bytesPerLine, info.m_bytesPerLine);
}

TEST(PcxReader, RefusedAndDamagedFiles)
{
    std::vector<uint8_t> good = Encoded(200, "-8bit", 30, 20);
    std::vector<uint8_t> bad = good;
    // Each refusal starts from a fresh copy of the good file, so the one changed byte alone
    // accounts for the error.
    bad[0] = 11;
    EXPECT_EQ(DecodePcx(bad).error, ERRORCODE_TypeOutOfRange);
    bad = good;
    bad[2] = 0;
    EXPECT_EQ(DecodePcx(bad).error, ERRORCODE_TypeOutOfRange);
    bad = good;
    bad[65] = 2;  // 8 bits in 2 planes
    EXPECT_EQ(DecodePcx(bad).error, ERRORCODE_TypeOutOfRange);
    // The 128-byte header stays whole with 172 bytes after it, so the error is a short read and
    // not a refused type.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 300);
    EXPECT_EQ(DecodePcx(cut).error, ERRORCODE_ShortRead);
    // A run longer than what is left of the row stays inside the row.
    std::vector<uint8_t> runs(good.begin(), good.begin() + 128);
    for (int i = 0; i < 30; ++i) {
        // 0xFF is a run of 63 and a row has 30 pixels, so each pair of bytes more than fills a
        // row. The surplus 33 are dropped: row 1 begins with the value 1 of the next pair, not
        // with leftover zeros.
        runs.push_back(0xFF);
        runs.push_back(static_cast<uint8_t>(i));
    }
    Decoded d = DecodePcx(runs);
    ASSERT_EQ(d.error, ERRORCODE_None);
    EXPECT_EQ(d.rows[0], 0);
    EXPECT_EQ(d.rows[30], 1);
}

}  // namespace
