#include "graphics/readers/gifreader.h"

#include <gtest/gtest.h>
#include <ostream>

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "graphics/readers/gifwriter.h"
#include "platform/base/byteorder.h"
#include "tests/graphics/support/reader_support.h"
#include "tests/support/child_process.h"

using namespace readers;

namespace {

struct Decoded {
    CGifHeader header;
    uint8_t palette[256][3] = {};
    BOOL filled = FALSE;
    std::vector<uint8_t> rows;  // screen rows of indexes
};

Decoded DecodeGif(const std::vector<uint8_t>& file)
{
    Decoded d;
    CByteVectorDevice device(file);
    CGifDecoder decoder(&device);
    EXPECT_EQ(decoder.Examine(&d.header), ERRORCODE_None);
    EXPECT_EQ(decoder.Begin(d.palette, 256, &d.filled), ERRORCODE_None);
    d.rows.resize(static_cast<size_t>(d.header.m_width) * d.header.m_height);
    EXPECT_EQ(decoder.ReadRows(0, d.rows.data(), d.header.m_height), ERRORCODE_None);
    return d;
}

// The decoded indexes through the palette, against an RGB decoding of the same file.
void ExpectSamePixels(const Decoded& d, const Pixmap& reference)
{
    ASSERT_EQ(reference.width, d.header.m_width);
    ASSERT_EQ(reference.height, d.header.m_height);
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            const uint8_t* rgb = d.palette[d.rows[static_cast<size_t>(y) * reference.width + x]];
            const uint8_t* want = reference.Row(y) + 3 * x;
            ASSERT_TRUE(std::memcmp(rgb, want, 3) == 0) << "pixel " << x << "," << y;
        }
}

struct ToolCase {
    const char* name;
    int width, height, colours;
    const char* encode;  // makes out.gif from in.ppm
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class GifFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(GifFromTools, RowsEqualTheToolsDecoding)
{
    const ToolCase& c = GetParam();
    CTestDirectory dir("orv-gif");
    Pixmap source = MakePattern(c.width, c.height, 3, c.colours);
    WritePnm(dir.File("in.ppm"), source);
    ASSERT_TRUE(RunTool(std::string("cd ") + dir.Path() + " && " + c.encode));
    ASSERT_TRUE(RunTool("giftopnm " + dir.File("out.gif") + " > " + dir.File("ref.ppm")));
    Decoded d = DecodeGif(ReadBytes(dir.File("out.gif")));
    EXPECT_TRUE(d.filled);
    ExpectSamePixels(d, ReadPnm(dir.File("ref.ppm")));
    // Reading a middle row after the last one restarts (or reuses the interlaced rows).
    CByteVectorDevice device(ReadBytes(dir.File("out.gif")));
    CGifDecoder decoder(&device);
    ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
    std::vector<uint8_t> row(static_cast<size_t>(c.width));
    ASSERT_EQ(decoder.ReadRows(c.height - 1, row.data(), 1), ERRORCODE_None);
    ASSERT_EQ(decoder.ReadRows(c.height / 2, row.data(), 1), ERRORCODE_None);
    EXPECT_EQ(0, std::memcmp(row.data(), d.rows.data() + static_cast<size_t>(c.height / 2) * c.width, row.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, GifFromTools,
    ::testing::Values(ToolCase{"Plain87a", 61, 37, 200, "ppmtogif in.ppm > out.gif"},
                      ToolCase{"Interlaced", 45, 29, 100, "ppmtogif -interlace in.ppm > out.gif"},
                      ToolCase{"InterlacedHeightFive", 9, 5, 16, "ppmtogif -interlace in.ppm > out.gif"},
                      ToolCase{"FourColours", 33, 21, 4, "ppmtogif in.ppm > out.gif"},
                      ToolCase{"TwoColours", 17, 3, 2, "ppmtogif in.ppm > out.gif"},
                      ToolCase{"Gif89aWithComment", 40, 30, 64, "ppmtogif -comment hello in.ppm > out.gif"},
                      ToolCase{"ImageMagickLarge", 300, 211, 256, "convert in.ppm -colors 256 out.gif"}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8-bit bottom-up DIB of known indexes and palette.
struct Dib {
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
    int width, height;
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    uint8_t Index(int x, int y) const  // y from the top
    {
        size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
        return bits[static_cast<size_t>(height - 1 - y) * stride + x];
    }
};

Dib MakeDib(int width, int height, uint32_t seed)
{
    Dib dib{std::vector<uint8_t>(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)), {}, width, height};
    BITMAPINFO* info = dib.Info();
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    RGBQUAD* colours = info->bmiColors;
    for (int i = 0; i < 256; ++i)
        colours[i] = RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i), 0};
    size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    dib.bits.assign(stride * height, 0);
    uint32_t state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            dib.bits[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>((x * y / 9 + (state >> 29)) & 0xFF);
        }
    return dib;
}

std::vector<uint8_t> WriteDib(Dib& dib)
{
    CByteVectorDevice out;
    CGifOutput output(&out);
    WriteGifFromDib(dib.Info(), dib.bits.data(), output);
    return out.Bytes();
}

TEST(GifWriter, OnePixelBitmapGivesTheExpectedBytes)
{
    Dib dib = MakeDib(1, 1, 1);
    dib.bits[0] = 5;
    std::vector<uint8_t> gif = WriteDib(dib);
    ASSERT_EQ(gif.size(), 13u + 768 + 10 + 1 + 5 + 1 + 1);
    EXPECT_EQ(0, std::memcmp(gif.data(), "GIF87a\x01\x00\x01\x00\xF7\x00\x00", 13));
    // Entry 5 is blue 35, green 250, red 5 in the DIB, red first in the file.
    EXPECT_EQ(gif[13 + 5 * 3], 5);
    EXPECT_EQ(gif[13 + 5 * 3 + 2], 35);
    const uint8_t tail[] = {',', 0,    0,    0,    0,    1, 0, 1, 0, 0,
                            8,                            // code size
                            4,   0x00, 0x0B, 0x04, 0x04,  // codes 256, 5, 257 of 9 bits, low bits first
                            0,   ';'};
    EXPECT_EQ(0, std::memcmp(gif.data() + 13 + 768, tail, sizeof tail));
}

// A bitmap without a pixel, for want of width or of height: the image data is the clear and
// the end code alone.
TEST(GifWriter, AnEmptyBitmapGivesOnlyTheClearAndEndCodes)
{
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"no width", 0, 3}, {"no height", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dib dib = MakeDib(c.width, c.height, 1);
        std::vector<uint8_t> gif = WriteDib(dib);
        ASSERT_EQ(gif.size(), 13u + 768 + 10 + 1 + 4 + 1 + 1);
        const uint8_t tail[] = {8,                  // code size
                                3, 0x00, 0x03, 0x02,  // codes 256 and 257 of 9 bits
                                0, ';'};
        EXPECT_EQ(0, std::memcmp(gif.data() + 13 + 768 + 10, tail, sizeof tail));
    }
}

TEST(GifWriter, FilesReadBackByGiflibAndImageMagick)
{
    CTestDirectory dir("orv-gifw");
    // Large enough for the table to fill and clear codes to follow.
    Dib dib = MakeDib(257, 190, 7);
    WriteBytes(dir.File("w.gif"), WriteDib(dib));
    ASSERT_TRUE(RunTool("gif2rgb -o " + dir.File("giflib") + " " + dir.File("w.gif")));
    ASSERT_TRUE(RunTool("convert " + dir.File("w.gif") + " -depth 8 rgb:" + dir.File("magick.rgb")));
    std::vector<uint8_t> magick = ReadBytes(dir.File("magick.rgb"));
    std::vector<uint8_t> r = ReadBytes(dir.File("giflib.R")), g = ReadBytes(dir.File("giflib.G")),
                         b = ReadBytes(dir.File("giflib.B"));
    ASSERT_EQ(magick.size(), 3u * 257 * 190);
    ASSERT_EQ(r.size(), 257u * 190);
    const RGBQUAD* colours = dib.Info()->bmiColors;
    for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 257; ++x) {
            const RGBQUAD& c = colours[dib.Index(x, y)];
            size_t i = static_cast<size_t>(y) * 257 + x;
            ASSERT_EQ(magick[3 * i], c.rgbRed) << x << "," << y;
            ASSERT_EQ(magick[3 * i + 1], c.rgbGreen);
            ASSERT_EQ(magick[3 * i + 2], c.rgbBlue);
            ASSERT_EQ(r[i], c.rgbRed);
            ASSERT_EQ(g[i], c.rgbGreen);
            ASSERT_EQ(b[i], c.rgbBlue);
        }
    // And by our own reader.
    Decoded d = DecodeGif(ReadBytes(dir.File("w.gif")));
    for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 257; ++x)
            ASSERT_EQ(d.rows[static_cast<size_t>(y) * 257 + x], dib.Index(x, y));
}

// A file of the writer with its first image moved inside a larger screen and its colour table
// made local.
std::vector<uint8_t> Rework(std::vector<uint8_t> gif, int screenW, int screenH, int left, int top, bool local)
{
    std::vector<uint8_t> table(gif.begin() + 13, gif.begin() + 13 + 768);
    std::vector<uint8_t> out;
    out.reserve(gif.size() + 2 * table.size());
    out.assign(gif.begin(), gif.begin() + 13);
    PutLE16(out.data() + 6, static_cast<uint16_t>(screenW));
    PutLE16(out.data() + 8, static_cast<uint16_t>(screenH));
    out[11] = 3;  // background index
    if (local) {
        out[10] = 0x70;  // no global table
    } else {
        out.insert(out.end(), table.begin(), table.end());
    }
    std::vector<uint8_t> descriptor(gif.begin() + 13 + 768, gif.begin() + 13 + 768 + 10);
    PutLE16(descriptor.data() + 1, static_cast<uint16_t>(left));
    PutLE16(descriptor.data() + 3, static_cast<uint16_t>(top));
    // A comment and a stray byte before the image.
    const uint8_t comment[] = {'!', 0xFE, 3, 'a', 'b', 'c', 0, 0x55};
    out.insert(out.end(), comment, comment + sizeof comment);
    if (local) {
        descriptor[9] = 0x87;
        out.insert(out.end(), descriptor.begin(), descriptor.end());
        out.insert(out.end(), table.begin(), table.end());
    } else {
        out.insert(out.end(), descriptor.begin(), descriptor.end());
    }
    out.insert(out.end(), gif.begin() + 13 + 768 + 10, gif.end());
    return out;
}

TEST(GifReader, ImageSmallerThanTheScreenIsPlacedOnTheBackground)
{
    Dib dib = MakeDib(20, 10, 3);
    Decoded d = DecodeGif(Rework(WriteDib(dib), 40, 20, 5, 3, false));
    ASSERT_EQ(d.header.m_width, 40);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = x >= 5 && x < 25 && y >= 3 && y < 13;
            ASSERT_EQ(d.rows[static_cast<size_t>(y) * 40 + x], inside ? dib.Index(x - 5, y - 3) : 3) << x << "," << y;
        }
}

TEST(GifReader, LocalColourTableIsTheImagesPalette)
{
    Dib dib = MakeDib(12, 9, 4);
    Decoded d = DecodeGif(Rework(WriteDib(dib), 12, 9, 0, 0, true));
    EXPECT_TRUE(d.filled);
    const RGBQUAD* colours = dib.Info()->bmiColors;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(d.palette[i][0], colours[i].rgbRed);
    EXPECT_EQ(d.rows[5], dib.Index(5, 0));
}

TEST(GifReader, InterlacedPassPositions)
{
    // Height 5: passes hold rows 0; 4; 2; 1, 3 in that stored order.
    const int expected[5] = {0, 3, 2, 4, 1};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(GifInterlacedPosition(r, 5), expected[r]) << r;
    EXPECT_EQ(GifInterlacedPosition(0, 1), 0);
}

TEST(GifReader, DamagedFilesGiveTheirErrors)
{
    Dib dib = MakeDib(30, 20, 5);
    std::vector<uint8_t> good = WriteDib(dib);
    CGifHeader header;
    {
        std::vector<uint8_t> bad = good;
        bad[0] = 'X';
        CByteVectorDevice device(bad);
        EXPECT_EQ(ReadGifHeader(&device, &header), ERRORCODE_TypeOutOfRange);
    }
    {
        std::vector<uint8_t> noImage(good.begin(), good.begin() + 13 + 768);
        noImage.push_back(';');
        CByteVectorDevice device(noImage);
        EXPECT_EQ(ReadGifHeader(&device, &header), ERRORCODE_ShortRead);
    }
    for (size_t cut : {size_t(13 + 768 + 11 + 5), good.size() - 8}) {
        std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(cut));
        CByteVectorDevice device(truncated);
        CGifDecoder decoder(&device);
        ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
        std::vector<uint8_t> rows(30 * 20);
        EXPECT_EQ(decoder.ReadRows(0, rows.data(), 20), ERRORCODE_ShortRead) << cut;
    }
    {
        std::vector<uint8_t> bigCode = good;
        bigCode[13 + 768 + 10] = 11;  // code size above 8
        CByteVectorDevice device(bigCode);
        CGifDecoder decoder(&device);
        EXPECT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_OutOfMemory);
    }
    {
        // An interlaced image larger than any screen a picture takes is damaged.
        std::vector<uint8_t> huge = good;
        PutLE16(huge.data() + 13 + 768 + 5, 60000);
        PutLE16(huge.data() + 13 + 768 + 7, 60000);
        huge[13 + 768 + 9] = 0x40;
        CByteVectorDevice device(huge);
        CGifDecoder decoder(&device);
        EXPECT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_BadChain);
    }
    {
        // The largest interlaced image whose data ends early: the rows the data held, then the end.
        std::vector<uint8_t> huge = good;
        for (int at : {6, 8, 13 + 768 + 5, 13 + 768 + 7})
            PutLE16(huge.data() + at, 32767);
        huge[13 + 768 + 9] = 0x40;
        CByteVectorDevice device(huge);
        CGifDecoder decoder(&device);
        ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
        std::vector<uint8_t> row(32767);
        EXPECT_EQ(decoder.ReadRows(0, row.data(), 1), ERRORCODE_ShortRead);
    }
}

// The VmSize of this process, in bytes.
uint64_t AddressSpace()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    uint64_t kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %" SCNu64, &kb) == 1)
            break;
    std::fclose(status);
    return kb * 1024;
}

// A damaged interlaced file of 100 KB that declares the largest image a picture takes: its
// data holds three rows of 32767 pixels, and a long comment pads it. Decoding it in a process
// that may map only 256 MB more than it has must give the rows the data holds and then the
// end of the data: memory follows what the file holds, not what it declares.
TEST(GifReader, AnInterlacedImageTakesTheMemoryOfWhatItsDataHolds)
{
    Dib dib = MakeDib(32767, 3, 11);
    const std::vector<uint8_t> written = WriteDib(dib);
    const size_t descriptorAt = 13 + 768;
    std::vector<uint8_t> file(written.begin(), written.begin() + static_cast<long>(descriptorAt));
    PutLE16(file.data() + 8, 32767);
    file.push_back('!');
    file.push_back(0xFE);
    for (int i = 0; i < 400; ++i) {
        file.push_back(255);
        file.insert(file.end(), 255, static_cast<uint8_t>('c'));
    }
    file.push_back(0);
    const size_t imageAt = file.size();
    file.insert(file.end(), written.begin() + static_cast<long>(descriptorAt), written.end());
    PutLE16(file.data() + imageAt + 7, 32767);
    file[imageAt + 9] = 0x40;
    ASSERT_GT(file.size(), 100000u);

    CChildProcess child([&](CChildProcess&) {
        const uint64_t now = AddressSpace();
        if (now == 0)
            return 2;
        const rlimit limit{now + (256u << 20), now + (256u << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
        CByteVectorDevice device(file);
        CGifDecoder decoder(&device);
        if (decoder.Begin(nullptr, 0, nullptr) != ERRORCODE_None)
            return 4;
        std::vector<uint8_t> row(32767);
        // Display row 0 is stored first; row 1 belongs to the last pass, half the image on.
        if (decoder.ReadRows(0, row.data(), 1) != ERRORCODE_None)
            return 5;
        for (int x = 0; x < 32767; x += 97)
            if (row[static_cast<size_t>(x)] != dib.Index(x, 0))
                return 6;
        if (decoder.ReadRows(1, row.data(), 1) != ERRORCODE_ShortRead)
            return 7;
        return 0;
    });
    ASSERT_TRUE(child.Started());
    const int result = child.Wait(60000);
    EXPECT_EQ(result, 0) << child.Describe(result);
}

// An image with a local colour table inside a larger screen: what the image leaves uncovered
// shows the background colour of the global table, whatever index the local table gives it.
TEST(GifReader, TheUncoveredScreenTakesTheGlobalBackgroundColour)
{
    const struct {
        const char* name;
        int localBits;  // the local table's size, 2^bits
    } cases[] = {{"the colour is in the local table", 8}, {"the local table has room for it", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dib dib = MakeDib(20, 10, 3);
        const int localSize = 1 << c.localBits;
        for (uint8_t& v : dib.bits)
            v = static_cast<uint8_t>(v % localSize);
        std::vector<uint8_t> gif = Rework(WriteDib(dib), 40, 20, 5, 3, false);
        // A local table after the descriptor: the global colours one entry on.
        const size_t descriptorAt = 13 + 768 + 8;
        ASSERT_EQ(gif[descriptorAt], ',');
        std::vector<uint8_t> local;
        for (int i = 0; i < localSize; ++i)
            for (int k = 0; k < 3; ++k)
                local.push_back(gif[13 + 3 * static_cast<size_t>((i + 1) % 256) + static_cast<size_t>(k)]);
        gif[descriptorAt + 9] = static_cast<uint8_t>(0x80 | (c.localBits - 1));
        gif.insert(gif.begin() + static_cast<long>(descriptorAt + 10), local.begin(), local.end());
        Decoded d = DecodeGif(gif);
        const uint8_t* background = gif.data() + 13 + 3 * 3;  // index 3 of the global table
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 5 && x < 25 && y >= 3 && y < 13;
                const uint8_t* shown = d.palette[d.rows[static_cast<size_t>(y) * 40 + x]];
                const uint8_t* want = inside ? local.data() + 3 * static_cast<size_t>(dib.Index(x - 5, y - 3)) : background;
                ASSERT_EQ(0, std::memcmp(shown, want, 3)) << x << "," << y;
            }
    }
}

}  // namespace
