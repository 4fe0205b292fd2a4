/*
 * Checks the JPEG decoder and encoder against the cjpeg and djpeg tools, byte for byte where both
 * sides decode the same file. DecodeAll is the shared path: it calls Begin, takes the size from
 * the header, reads the rows and puts colour into the order of the reference files. The
 * parameterized test and the writer test use the codec directly, while the last test also imports
 * a file into a document database and reads rows through the image source of its graphic record.
 */
#include "graphics/jpegreader.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstdlib>
#include <cstring>

#include "graphics/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "storage/documentdatabase.h"
#include "tests/graphics/reader_support.h"
#include "tests/storage/support/blob_record.h"

using namespace readers;

namespace {

// All rows of a file, blue-green-red for colour, turned to red-green-blue.
Pixmap DecodeAll(const std::vector<uint8_t>& file, ERRORCODE* result)
{
    CByteVectorDevice device(file);
    CJpegDecoder decoder;
    Pixmap p;
    *result = decoder.Begin(&device);
    // The header is consulted only after Begin has succeeded. On failure the pixmap goes back
    // unfilled, so callers look at the result first.
    if (*result)
        return p;
    p.width = decoder.Header().width;
    p.height = decoder.Header().height;
    p.channels = decoder.Header().components;
    // Rows are packed without padding: 45 x 37 pixels of 3 channels take 4995 bytes.
    p.bytes.resize(size_t(p.width) * p.height * p.channels);
    *result = decoder.ReadRows(0, p.bytes.data(), p.height);
    // Grey has a single channel and nothing to swap. For colour the size is a multiple of 3, so i
    // + 2 stays inside the vector.
    if (p.channels == 3)
        for (size_t i = 0; i < p.bytes.size(); i += 3)
            std::swap(p.bytes[i], p.bytes[i + 2]);
    return p;
}

struct ToolCase {
    const char* name;
    int width, channels;
    const char* options;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class JpegFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(JpegFromTools, RowsEqualTheLibrarysOwnDecoding)
{
    const ToolCase& c = GetParam();
    CTestDirectory dir("orv-jpeg");
    WritePnm(dir.File("in.pnm"), MakePattern(c.width, 37, c.channels, 256));
    // The commands are chained with &&, so a failure of either tool fails the assertion before any
    // file is compared.
    ASSERT_TRUE(
        RunTool("cd " + dir.Path() + " && cjpeg " + c.options + " in.pnm > out.jpg && djpeg -pnm out.jpg > ref.pnm"));
    ERRORCODE result;
    Pixmap ours = DecodeAll(ReadBytes(dir.File("out.jpg")), &result);
    ASSERT_EQ(result, ERRORCODE_None);
    Pixmap ref = ReadPnm(dir.File("ref.pnm"));
    EXPECT_EQ(ours.width, ref.width);
    EXPECT_EQ(ours.channels, ref.channels);
    // Equality can be exact although JPEG is lossy: both sides decode the same out.jpg, so the
    // loss made in encoding is common to them.
    EXPECT_EQ(ours.bytes, ref.bytes);
    // Backwards: the image starts again.
    CByteVectorDevice device(ReadBytes(dir.File("out.jpg")));
    CJpegDecoder decoder;
    ASSERT_EQ(decoder.Begin(&device), ERRORCODE_None);
    std::vector<uint8_t> row(size_t(c.width) * c.channels);
    // Row 20 is read only to move the decoder past row 10. The second read overwrites the buffer,
    // and row 10 alone is compared.
    ASSERT_EQ(decoder.ReadRows(20, row.data(), 1), ERRORCODE_None);
    ASSERT_EQ(decoder.ReadRows(10, row.data(), 1), ERRORCODE_None);
    if (c.channels == 3)
        for (size_t i = 0; i < row.size(); i += 3)
            std::swap(row[i], row[i + 2]);
    EXPECT_EQ(0, std::memcmp(row.data(), ref.Row(10), row.size()));
}

// Widths 70, 101 and 45 are not multiples of 8, so their last blocks are only partly used, while
// 64 and 80 fill theirs. The names become test name suffixes and so must be alphanumeric.
INSTANTIATE_TEST_SUITE_P(Variants, JpegFromTools,
                         ::testing::Values(ToolCase{"Baseline", 64, 3, "-quality 90"},
                                           ToolCase{"Progressive", 70, 3, "-progressive"},
                                           ToolCase{"GreyOddWidth", 101, 1, "-grayscale"},
                                           ToolCase{"Subsampled", 45, 3, "-sample 2x2 -optimize"},
                                           ToolCase{"Restarts", 80, 3, "-restart 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegWriter, FilesReadBackByTheLibraryAndClose)
{
    CTestDirectory dir("orv-jpeg");
    // Smooth colours, which a JPEG keeps closely.
    Pixmap source{50, 30, 3, std::vector<uint8_t>(50 * 30 * 3)};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            // The largest values are 49 * 5 = 245, 29 * 8 = 232 and 78 * 3 = 234. None wraps round
            // at 256, which would put a sharp edge into the smooth picture.
            source.Row(y)[3 * x] = static_cast<uint8_t>(x * 5);
            source.Row(y)[3 * x + 1] = static_cast<uint8_t>(y * 8);
            source.Row(y)[3 * x + 2] = static_cast<uint8_t>((x + y) * 3);
        }
    // The encoder takes blue-green-red rows, so a copy is swapped and source stays red-green-blue
    // for the comparison at the end.
    std::vector<uint8_t> bgr = source.bytes;
    for (size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    CByteVectorDevice out;
    CJpegEncoder encoder;
    ASSERT_EQ(encoder.Begin(&out, 50, 30, 3), ERRORCODE_None);
    ASSERT_EQ(encoder.WriteRows(bgr.data(), 30), ERRORCODE_None);
    // The output bytes are used only after End has succeeded, since finishing the compression
    // still writes data.
    ASSERT_EQ(encoder.End(), ERRORCODE_None);
    WriteBytes(dir.File("w.jpg"), out.Bytes());
    ASSERT_TRUE(RunTool("djpeg -pnm " + dir.File("w.jpg") + " > " + dir.File("ref.ppm")));
    Pixmap ref = ReadPnm(dir.File("ref.ppm"));
    ERRORCODE result;
    Pixmap ours = DecodeAll(out.Bytes(), &result);
    ASSERT_EQ(result, ERRORCODE_None);
    EXPECT_EQ(ours.bytes, ref.bytes);
    // Lossy, but near the rows written.
    long total = 0;
    for (size_t i = 0; i < source.bytes.size(); ++i)
        total += std::abs(int(source.bytes[i]) - int(ours.bytes[i]));
    // The division drops the fraction, so the test passes while the 4500 differences add up to
    // less than 13500, an average below 3 levels.
    EXPECT_LT(total / long(source.bytes.size()), 3);
}

TEST(JpegReader, ImportedFilesAndDamagedOnes)
{
    CTestDirectory dir("orv-jpeg");
    WritePnm(dir.File("in.pnm"), MakePattern(33, 21, 3, 256));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && cjpeg -progressive in.pnm > a.jpg && djpeg -pnm a.jpg > ref.ppm"));
    RegisterGraphicRecordType();
    RegisterGraphicReaders();
    CByteVectorDevice device;
    CDocumentDatabase db(&device, nullptr);
    db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
    ASSERT_EQ(db.CreateNew(0), 0);
    // Records 1 and 2 are created in this order before the import, because the document's
    // directory, in which graphics are listed, is record 2.
    ReleaseRecord(db.NewRecord(1, 0));
    ReleaseRecord(db.NewRecord(2, 0), TRUE);
    std::string path = dir.File("a.jpg");
    CGraphicImportInfo info;
    info.m_fileName = path.c_str();
    info.m_flags = 0;
    LONG number = db.AddGraphicRecordRef(&info);
    ASSERT_GT(number, 0) << db.m_lastError;
    ERRORCODE e = 0;
    // The cast gives null both when the lock fails and when the record is of another class, so one
    // assertion covers both.
    auto* graphic = dynamic_cast<CGraphicRecord*>(db.LockRecord(number, &e, CGraphicRecord::kType));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_graphic_kind, GRAPHIC_JPEG);
    EXPECT_EQ(graphic->m_width, 33);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    CImageInfo image;
    ASSERT_EQ(source->QueryInfo(&image), ERRORCODE_None);
    EXPECT_EQ(image.m_kind, 2);
    // Red is the third byte of a pixel, which is why the loop below compares row[3 * x + 2] with
    // byte 3 * x of the red-green-blue reference.
    EXPECT_EQ(image.m_red_offset, 2);
    ASSERT_EQ(source->BeginRead(nullptr), ERRORCODE_None);
    Pixmap ref = ReadPnm(dir.File("ref.ppm"));
    std::vector<uint8_t> row(size_t(image.m_row_bytes));
    // Visits rows 20, 16, 12, 8, 4 and 0, so every read after the first asks for a row that has
    // already been passed.
    for (int y = 20; y >= 0; y -= 4) {
        ASSERT_EQ(source->ReadRows(y, row.data(), 1), ERRORCODE_None);
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(row[3 * x + 2], ref.Row(y)[3 * x]) << x << "," << y;
    }
    // The 21 rows are numbered 0 to 20, so 21 is the first one out of range.
    EXPECT_EQ(source->ReadRows(21, row.data(), 1), ERRORCODE_OutOfRange);
    // The image source was made by the record, so it is destroyed before the record is released.
    source.reset();
    ReleaseRecord(graphic);

    // Not a JPEG, and a JPEG cut short.
    std::vector<uint8_t> bytes = ReadBytes(path);
    ERRORCODE result;
    DecodeAll(std::vector<uint8_t>(40, 0x55), &result);
    EXPECT_EQ(result, CJpegDecoder::kNotJpeg);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    Pixmap partial = DecodeAll(cut, &result);
    EXPECT_EQ(result, ERRORCODE_None);  // the missing part decodes grey, as the library does
    EXPECT_EQ(partial.height, 21);
    // These 20 bytes are the start marker (2) and the JFIF segment (18) that cjpeg writes first.
    // The frame header with the image size comes later, so there is nothing to decode.
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 20);
    DecodeAll(header, &result);
    EXPECT_NE(result, ERRORCODE_None);
}

}  // namespace
