/*
 * Checks the PSD reader on files that ImageMagick writes and on small ones that MakePsd builds.
 * DecodePsd runs the steps in the order the decoder needs: header and info, then Begin for the
 * palette, then all rows together with the mask if there is one. Colours are compared with the
 * picture that went into the file, grey levels and mask with ImageMagick's own decoding. The
 * CPsdInfo filled with the header locates the channel data for the decoder and can be stored,
 * loaded and used for a second decoder.
 */
#include "graphics/readers/psdreader.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstring>

#include "tests/graphics/support/reader_support.h"

using namespace readers;

namespace {

// The outcome of one decoding. Rows hold three bytes a pixel when the info's kind is 2, else
// palette indexes, grey levels or packed bits; mask has one byte a pixel and stays zero when the
// file has no alpha channel.
struct Decoded {
    CPsdHeader header;
    CPsdInfo info;
    uint8_t palette[256][3] = {};
    BOOL filled = FALSE;
    std::vector<uint8_t> rows, mask;
    uint32_t rowBytes = 0;
    ERRORCODE error = 0;
};

Decoded DecodePsd(const std::vector<uint8_t>& file)
{
    Decoded d;
    CByteVectorDevice device(file);
    d.error = ReadPsdHeader(&device, &d.header, &d.info);
    if (d.error)
        return d;
    CPsdDecoder decoder(&device, &d.info, d.header.m_width, d.header.m_height);
    // No palette entries are asked for with kind 2, two with kind 0, the one-bit images, and 256
    // otherwise.
    d.error = decoder.Begin(d.palette, d.info.Kind() == 2 ? 0 : d.info.Kind() == 0 ? 2 : 256, &d.filled);
    if (d.error)
        return d;
    d.rowBytes = decoder.RowBytes();
    d.rows.resize(size_t(d.rowBytes) * d.header.m_height);
    d.mask.resize(size_t(d.header.m_width) * d.header.m_height);
    // A mask buffer is passed just when the file has an alpha channel; null asks for the rows
    // alone.
    d.error = decoder.ReadRows(0, d.rows.data(), d.header.m_height, d.info.HasAlphaChannel() ? d.mask.data() : nullptr);
    return d;
}

struct ToolCase {
    const char* name;
    int channels;  // 3 RGB, 4 with alpha, 2 quantised first, 1 grey
    const char* options;
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class PsdFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(PsdFromTools, RowsEqualTheImage)
{
    // The colours are those of the image written (quantised first where a palette is made);
    // grey levels and the mask are ImageMagick's decoding of the file.
    const ToolCase& c = GetParam();
    CTestDirectory dir("orv-psd");
    WritePnm(dir.File("src.ppm"), MakePattern(37, 26, 3, 256));
    // Reducing the colours beforehand means that the palette file can hold them exactly, so its
    // pixels can be compared without tolerance.
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert src.ppm -colors 30 q.ppm"));
    std::string in = c.channels == 2 ? "q.ppm" : "src.ppm";
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert " + in + " -depth 8 " + c.options + " out.psd"));
    Pixmap image = ReadPnm(dir.File(in));
    std::vector<uint8_t> alpha, grey;
    if (c.channels == 1) {
        // The [0] picks the first image in the file, and the gray: output is bare bytes, one a
        // pixel.
        ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert 'out.psd[0]' -depth 8 gray:grey.raw"));
        grey = ReadBytes(dir.File("grey.raw"));
        // 37 x 26 = 962 bytes; the check keeps grey[i] below within its bounds.
        ASSERT_EQ(grey.size(), size_t(37) * 26);
    }
    if (c.channels == 4) {
        ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert 'out.psd[0]' -depth 8 -alpha extract gray:alpha.raw"));
        alpha = ReadBytes(dir.File("alpha.raw"));
        ASSERT_EQ(alpha.size(), size_t(37) * 26);
    }
    Decoded d = DecodePsd(ReadBytes(dir.File("out.psd")));
    ASSERT_EQ(d.error, ERRORCODE_None);
    ASSERT_EQ(d.header.m_width, 37);
    ASSERT_EQ(d.header.m_height, 26);
    EXPECT_EQ(d.info.HasAlphaChannel(), c.channels == 4);
    for (size_t i = 0; i < size_t(37) * 26; ++i) {
        const uint8_t* want = image.bytes.data() + 3 * i;
        // Three ways to compare: direct colours, indexes looked up in the filled palette, or, with
        // no palette filled, the row bytes as grey levels.
        if (d.info.Kind() == 2) {
            ASSERT_EQ(0, std::memcmp(d.rows.data() + 3 * i, want, 3)) << i;
        } else if (d.filled) {
            ASSERT_EQ(0, std::memcmp(d.palette[d.rows[i]], want, 3)) << i;
        } else {
            ASSERT_EQ(d.rows[i], grey[i]) << i;
        }
        if (c.channels == 4) {
            ASSERT_EQ(d.mask[i], alpha[i]) << i;
        }
    }
}

// In RgbWithMask the alpha grows with the column as i / w, so a mask that is shifted or mirrored
// would show.
INSTANTIATE_TEST_SUITE_P(Variants, PsdFromTools,
                         ::testing::Values(ToolCase{"RgbPackBits", 3, ""}, ToolCase{"RgbRaw", 3, "-compress none"},
                                           ToolCase{"RgbWithMask", 4, "-alpha set -channel A -fx 'i/w' +channel"},
                                           ToolCase{"Grey", 1, "-colorspace gray"},
                                           ToolCase{"Indexed", 2, "-type Palette"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PsdReader, ResolutionResourceAndRowsOutOfOrder)
{
    CTestDirectory dir("orv-psd");
    WritePnm(dir.File("in.ppm"), MakePattern(40, 30, 3, 256));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert in.ppm -depth 8 -density 300 -units PixelsPerInch out.psd"));
    std::vector<uint8_t> file = ReadBytes(dir.File("out.psd"));
    Decoded full = DecodePsd(file);
    ASSERT_EQ(full.error, ERRORCODE_None);
    EXPECT_EQ(full.header.m_xResolution, 300);
    EXPECT_EQ(full.header.m_yResolution, 300);
    CByteVectorDevice device(file);
    // Built on the info of the finished decoding, without reading the header again, to show that
    // the info can serve a second decoder.
    CPsdDecoder decoder(&device, &full.info, 40, 30);
    ASSERT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_None);
    std::vector<uint8_t> row(decoder.RowBytes());
    // Steps back, jumps to the last row, returns to the first and ends in the middle, so the
    // decoder cannot rely on rows being asked for in sequence.
    for (int r : {20, 10, 29, 0, 15}) {
        ASSERT_EQ(decoder.ReadRows(r, row.data(), 1, nullptr), ERRORCODE_None);
        ASSERT_EQ(0, std::memcmp(row.data(), full.rows.data() + size_t(r) * full.rowBytes, row.size())) << r;
    }
    uint8_t block[CPsdInfo::kStoredSize];
    full.info.Store(block);
    CPsdInfo back;
    back.Load(block);
    // The offset of the image data and a channel's size must survive Store and Load, since a
    // loaded info has no header read to restore them.
    EXPECT_EQ(back.m_imageData, full.info.m_imageData);
    EXPECT_EQ(back.m_channelSize[2], full.info.m_channelSize[2]);
}

TEST(PsdReader, BitmapModeAndRefusedFiles)
{
    // Width 10: two bytes a row; entry 0 is white.
    Decoded bitmap = DecodePsd(MakePsd(1, 0, 1, 10, 2, {0x80, 0x40, 0xFF, 0xC0}));
    ASSERT_EQ(bitmap.error, ERRORCODE_None);
    EXPECT_EQ(bitmap.rowBytes, 2u);
    EXPECT_EQ(bitmap.rows, (std::vector<uint8_t>{0x80, 0x40, 0xFF, 0xC0}));
    EXPECT_TRUE(bitmap.filled);
    // A 0 bit is white and a 1 bit black; the rows keep the file's bits and the palette carries
    // the meaning.
    EXPECT_EQ(bitmap.palette[0][0], 255);
    EXPECT_EQ(bitmap.palette[1][0], 0);

    // Nine channels of 2 x 2 pixels take exactly the 36 bytes supplied, so the channel count and
    // not missing data causes the refusal.
    EXPECT_EQ(DecodePsd(MakePsd(9, 3, 8, 2, 2, std::vector<uint8_t>(36))).error, ERRORCODE_TypeOutOfRange);
    // CMYK examines (size known) but does not draw.
    CByteVectorDevice cmyk(MakePsd(4, 4, 8, 2, 2, std::vector<uint8_t>(16)));
    CPsdHeader header;
    CPsdInfo info;
    ASSERT_EQ(ReadPsdHeader(&cmyk, &header, &info), ERRORCODE_None);
    EXPECT_EQ(header.m_width, 2);
    CPsdDecoder decoder(&cmyk, &info, 2, 2);
    // The size is known from the header, yet Begin refuses, so a caller must be ready for failure
    // at this second step.
    EXPECT_EQ(decoder.Begin(nullptr, 0, nullptr), ERRORCODE_TypeOutOfRange);
    // 3 channels x 4 pixels x 2 bytes are the 24 bytes given, so the refusal is for the depth of
    // 16.
    EXPECT_EQ(DecodePsd(MakePsd(3, 3, 16, 2, 2, std::vector<uint8_t>(24))).error, ERRORCODE_TypeOutOfRange);
    // 4 x 4 pixels in three channels need 48 bytes and 20 are there.
    EXPECT_EQ(DecodePsd(MakePsd(3, 3, 8, 4, 4, std::vector<uint8_t>(20))).error, ERRORCODE_ShortRead);
    // Row counts that the file cannot hold are refused before they are read.
    std::vector<uint8_t> packed = MakePsd(3, 3, 8, 100, 30000, {});
    // With no image data the file ends in the two-byte compression field, high byte first, so a 1
    // here selects PackBits. Its table of counts would take 3 x 30,000 x 2 = 180,000 bytes.
    packed[packed.size() - 1] = 1;
    EXPECT_EQ(DecodePsd(packed).error, ERRORCODE_ShortRead);
    // Sizes past what a picture holds are refused with the header.
    CByteVectorDevice tall(MakePsd(3, 3, 8, 100, 60000, {}));
    EXPECT_EQ(ReadPsdHeader(&tall, &header, &info), ERRORCODE_TypeOutOfRange);
}

}  // namespace
