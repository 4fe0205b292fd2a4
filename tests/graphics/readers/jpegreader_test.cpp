/*
 * Checks JPEG decoding and encoding against the JPEG library's command line tools, which the tests
 * run by bare name through the shell. For decoding, a pattern is written as PNM, cjpeg compresses
 * it, and our rows must equal djpeg's byte for byte. For encoding, our file goes to djpeg instead.
 * The later tests take such files through the type query and through import into a document
 * database, where an image source hands out the rows. Our decoder and encoder hold colour as
 * blue-green-red while PNM holds red-green-blue, so comparisons have to cross that swap.
 */
#include "graphics/readers/jpegreader.h"

#include <gtest/gtest.h>
#include <ostream>

#include <cstdlib>
#include <cstring>

#include "graphics/pictures/readertable.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "storage/documentdatabase.h"
#include "tests/graphics/support/reader_support.h"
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
    // The pixmap returned here is still empty, so callers check the result before they look at its
    // rows.
    if (*result)
        return p;
    p.width = decoder.Header().width;
    p.height = decoder.Header().height;
    p.channels = decoder.Header().components;
    // Rows lie one after another without padding, the layout ReadPnm's bytes are compared in. A 45
    // pixel colour row takes 135 bytes here, not 136.
    p.bytes.resize(size_t(p.width) * p.height * p.channels);
    *result = decoder.ReadRows(0, p.bytes.data(), p.height);
    // Swapping the first and third byte of each pixel turns blue-green-red round. Grey has one
    // byte per pixel and must stay as it is.
    if (p.channels == 3)
        for (size_t i = 0; i < p.bytes.size(); i += 3)
            std::swap(p.bytes[i], p.bytes[i + 2]);
    return p;
}

// Rows through our encoder, then decoded by the library's own tool; the file in *file.
Pixmap EncodeAndDecodeWithTheTool(const CTestDirectory& dir, const std::vector<uint8_t>& rows, int width, int height,
                                  int bytesPerPixel, std::vector<uint8_t>* file)
{
    CByteVectorDevice out;
    CJpegEncoder encoder;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // functions returning void.
    EXPECT_EQ(encoder.Begin(&out, width, height, bytesPerPixel), ERRORCODE_None);
    EXPECT_EQ(encoder.WriteRows(rows.data(), height), ERRORCODE_None);
    // End comes before the bytes are taken: it completes the file, and it reports an error if rows
    // are still owed.
    EXPECT_EQ(encoder.End(), ERRORCODE_None);
    *file = out.Bytes();
    WriteBytes(dir.File("w.jpg"), *file);
    EXPECT_TRUE(RunTool("djpeg -pnm " + dir.File("w.jpg") + " > " + dir.File("w.pnm")));
    return ReadPnm(dir.File("w.pnm"));
}

// One way of running cjpeg. The test reads row 20 and then row 10, so the height must stay above
// 20.
struct ToolCase {
    const char* name;
    int width, channels;
    const char* options;
    int height = 37;
    size_t comment = 0;  // bytes of a comment put before the frame header
};

// Found by googletest through the argument's namespace; a failure then shows the case's name
// instead of the struct's raw bytes.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class JpegFromTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(JpegFromTools, RowsEqualTheLibrarysOwnDecoding)
{
    const ToolCase& c = GetParam();
    CTestDirectory dir("orv-jpeg");
    WritePnm(dir.File("in.pnm"), MakePattern(c.width, c.height, c.channels, 256));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && cjpeg " + c.options + " in.pnm > out.jpg"));
    if (c.comment) {
        WriteBytes(dir.File("comment.txt"), std::vector<uint8_t>(c.comment, 'c'));
        // The output goes to a second file first, because the shell empties the target of a
        // redirection before wrjpgcom could read it. The 60000 bytes fit one JPEG comment segment,
        // whose length field has 16 bits.
        ASSERT_TRUE(RunTool("cd " + dir.Path() + " && wrjpgcom -cfile comment.txt out.jpg > with.jpg && mv with.jpg out.jpg"));
    }
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && djpeg -pnm out.jpg > ref.pnm"));
    ERRORCODE result;
    Pixmap ours = DecodeAll(ReadBytes(dir.File("out.jpg")), &result);
    ASSERT_EQ(result, ERRORCODE_None);
    Pixmap ref = ReadPnm(dir.File("ref.pnm"));
    {
        CByteVectorDevice device(ReadBytes(dir.File("out.jpg")));
        CJpegDecoder decoder;
        ASSERT_EQ(decoder.Begin(&device), ERRORCODE_None);
        // The expected flag comes from the option text, so a case counts as progressive exactly
        // when its options contain that word.
        EXPECT_EQ(decoder.Header().progressive, std::strstr(c.options, "progressive") != nullptr);
    }
    EXPECT_EQ(ours.width, ref.width);
    EXPECT_EQ(ours.channels, ref.channels);
    EXPECT_EQ(ours.bytes, ref.bytes);
    // Backwards: the image starts again.
    CByteVectorDevice device(ReadBytes(dir.File("out.jpg")));
    CJpegDecoder decoder;
    ASSERT_EQ(decoder.Begin(&device), ERRORCODE_None);
    std::vector<uint8_t> row(size_t(c.width) * c.channels);
    // Reading row 20 first puts the decoder past row 10, so the next call can't be met by reading
    // on.
    ASSERT_EQ(decoder.ReadRows(20, row.data(), 1), ERRORCODE_None);
    ASSERT_EQ(decoder.ReadRows(10, row.data(), 1), ERRORCODE_None);
    if (c.channels == 3)
        for (size_t i = 0; i < row.size(); i += 3)
            std::swap(row[i], row[i + 2]);
    // Only row 10 is compared, since the second read overwrote row 20 in the same buffer.
    EXPECT_EQ(0, std::memcmp(row.data(), ref.Row(10), row.size()));
}

// The widths mostly don't fill whole 8 pixel blocks: 101 is 12 blocks and 5 pixels. With 2x2
// sampling a unit is 16 pixels wide, so 45 ends inside one too.
INSTANTIATE_TEST_SUITE_P(Variants, JpegFromTools,
                         ::testing::Values(ToolCase{"Baseline", 64, 3, "-quality 90"},
                                           ToolCase{"Progressive", 70, 3, "-progressive"},
                                           ToolCase{"GreyOddWidth", 101, 1, "-grayscale"},
                                           ToolCase{"Subsampled", 45, 3, "-sample 2x2 -optimize"},
                                           ToolCase{"Restarts", 80, 3, "-restart 1"},
                                           // Files many times the codec's queue, read through it piece by piece.
                                           ToolCase{"LargeBaseline", 640, 3, "-quality 98", 400},
                                           ToolCase{"LargeProgressive", 640, 3, "-progressive -quality 98", 400},
                                           ToolCase{"LargeGreyRestarts", 1001, 1, "-restart 3", 300},
                                           // The frame header far past the first queue of bytes.
                                           ToolCase{"LongCommentFirst", 64, 3, "-quality 90", 37, 60000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegWriter, FilesReadBackByTheLibraryAndClose)
{
    CTestDirectory dir("orv-jpeg");
    // Smooth colours, which a JPEG keeps closely.
    Pixmap source{50, 30, 3, std::vector<uint8_t>(50 * 30 * 3)};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            // The factors keep each ramp within a byte: at most 49 * 5 = 245, 29 * 8 = 232 and (49
            // + 29) * 3 = 234. A wrap would make a sharp edge, which JPEG keeps badly.
            source.Row(y)[3 * x] = static_cast<uint8_t>(x * 5);
            source.Row(y)[3 * x + 1] = static_cast<uint8_t>(y * 8);
            source.Row(y)[3 * x + 2] = static_cast<uint8_t>((x + y) * 3);
        }
    // Rows padded to a multiple of four bytes: 150 to 152.
    std::vector<uint8_t> bgr(152 * 30, 0xEE);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            for (int k = 0; k < 3; ++k)
                bgr[size_t(y) * 152 + 3 * x + k] = source.Row(y)[3 * x + 2 - k];
    std::vector<uint8_t> file;
    Pixmap ref = EncodeAndDecodeWithTheTool(dir, bgr, 50, 30, 3, &file);
    ERRORCODE result;
    Pixmap ours = DecodeAll(file, &result);
    ASSERT_EQ(result, ERRORCODE_None);
    // Exact equality holds although JPEG is lossy, because both sides decode the same file.
    EXPECT_EQ(ours.bytes, ref.bytes);
    // Lossy, but near the rows written.
    long total = 0;
    for (size_t i = 0; i < source.bytes.size(); ++i)
        total += std::abs(int(source.bytes[i]) - int(ours.bytes[i]));
    // The division drops the fraction, so over 4500 samples the summed difference must stay below
    // 13500.
    EXPECT_LT(total / long(source.bytes.size()), 3);
}

TEST(JpegRequest, QueryTellsTypesAndTheEncoderWantsEveryRow)
{
    CTestDirectory dir("orv-jpeg");
    WritePnm(dir.File("in.pgm"), MakePattern(101, 9, 1, 256));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && cjpeg in.pgm > s.jpg && cjpeg -progressive in.pgm > p.jpg"));
    struct {
        const char* file;
        const char* type;
    } const types[] = {{"s.jpg", "JPEG"}, {"p.jpg", "PJPG"}};
    for (const auto& t : types) {
        CByteVectorDevice device(ReadBytes(dir.File(t.file)));
        CPicFileInput input(&device);
        CPicRequest request;
        request.SetInput(&input);
        ASSERT_EQ(request.AllocateInputQueue(100), ERRORCODE_None);
        ASSERT_EQ(request.FillInput(), ERRORCODE_None);
        // The same grey picture was saved both ways, so the type differs between the two files
        // while width, height and bit depth must not.
        EXPECT_EQ(request.Query(), t.type) << t.file;
        EXPECT_EQ(request.Block().header.width, 101);
        EXPECT_EQ(request.Block().header.height, -9);  // top-down
        EXPECT_EQ(request.Block().header.bitCount, 8);
        // The query takes no bytes: the decoder's rows come from the same queue.
        EXPECT_EQ(request.Block().input.read, request.Block().input.start);
    }
    // Not JPEG bytes, and a queue with no adapter to fill it.
    CByteVectorDevice text(std::vector<uint8_t>(64, 'x'));
    CPicFileInput input(&text);
    CPicRequest request;
    request.SetInput(&input);
    ASSERT_EQ(request.AllocateInputQueue(0), ERRORCODE_None);
    ASSERT_EQ(request.FillInput(), ERRORCODE_None);
    // Bytes of no known type give an empty type name, although filling the queue succeeded.
    EXPECT_EQ(request.Query(), "");
    EXPECT_EQ(CPicFileInput(nullptr).Fill(&request.Block().input), CPicRequest::kNoInputQueue);

    // Grey rows of 101 pixels are 104 bytes apart; an image ended before its last row is an
    // error, not a short file.
    std::vector<uint8_t> rows(104 * 9);
    // Bytes 0 to 100 of each 104 are pixels, with i * 7 wrapping at 256; the last three are zero
    // padding.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i % 104 < 101 ? i * 7 : 0);
    std::vector<uint8_t> file;
    Pixmap back = EncodeAndDecodeWithTheTool(dir, rows, 101, 9, 1, &file);
    EXPECT_EQ(back.width, 101);
    EXPECT_EQ(back.height, 9);
    EXPECT_EQ(back.channels, 1);
    CByteVectorDevice cut;
    CJpegEncoder encoder;
    ASSERT_EQ(encoder.Begin(&cut, 101, 9, 1), ERRORCODE_None);
    ASSERT_EQ(encoder.WriteRows(rows.data(), 8), ERRORCODE_None);
    // Eight of nine rows were written, so End must fail.
    EXPECT_EQ(encoder.End(), CPicRequest::kNoAdapter);
    // A width of zero is refused at Begin, before any row is asked for.
    EXPECT_EQ(encoder.Begin(&cut, 0, 9, 1), jpeg::kBadImage);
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
    ReleaseRecord(db.NewRecord(1, 0));
    ReleaseRecord(db.NewRecord(2, 0), TRUE);
    std::string path = dir.File("a.jpg");
    CGraphicImportInfo info;
    // The import info holds only a pointer into the string, so path must outlive its use.
    info.m_fileName = path.c_str();
    info.m_flags = 0;
    LONG number = db.AddGraphicRecordRef(&info);
    ASSERT_GT(number, 0) << db.m_lastError;
    ERRORCODE e = 0;
    auto* graphic = dynamic_cast<CGraphicRecord*>(db.LockRecord(number, &e, CGraphicRecord::kType));
    // Null here means either that the lock failed or that the record is of another class.
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_graphic_kind, GRAPHIC_JPEG);
    EXPECT_EQ(graphic->m_width, 33);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    CImageInfo image;
    ASSERT_EQ(source->QueryInfo(&image), ERRORCODE_None);
    EXPECT_EQ(image.m_kind, 2);
    // Red at offset 2 means blue-green-red pixels, which is why the loop below reads byte 3 * x +
    // 2 against the reference's byte 3 * x.
    EXPECT_EQ(image.m_red_offset, 2);
    ASSERT_EQ(source->BeginRead(nullptr), ERRORCODE_None);
    Pixmap ref = ReadPnm(dir.File("ref.ppm"));
    std::vector<uint8_t> row(size_t(image.m_row_bytes));
    // Rows 20, 16, 12, 8, 4 and 0: each read after the first goes backwards in a progressive file.
    for (int y = 20; y >= 0; y -= 4) {
        ASSERT_EQ(source->ReadRows(y, row.data(), 1), ERRORCODE_None);
        for (int x = 0; x < 33; ++x)
            ASSERT_EQ(row[3 * x + 2], ref.Row(y)[3 * x]) << x << "," << y;
    }
    // Rows count from 0 to 20, so 21 is the first one outside.
    EXPECT_EQ(source->ReadRows(21, row.data(), 1), ERRORCODE_OutOfRange);
    // The source was made by the record, so it goes before the record is released.
    source.reset();
    ReleaseRecord(graphic);

    // Not a JPEG, and a JPEG cut short.
    std::vector<uint8_t> bytes = ReadBytes(path);
    ERRORCODE result;
    DecodeAll(std::vector<uint8_t>(40, 0x55), &result);
    // A JPEG begins with the bytes FF D8, which a run of 0x55 lacks.
    EXPECT_EQ(result, CJpegDecoder::kNotJpeg);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    Pixmap partial = DecodeAll(cut, &result);
    EXPECT_EQ(result, ERRORCODE_None);  // the missing part decodes grey, as the library does
    EXPECT_EQ(partial.height, 21);
    // The start marker and a plain JFIF segment already take 2 + 18 = 20 bytes, so the frame
    // header with the picture's size is cut off. Unlike missing picture data, that can't be filled
    // with grey.
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 20);
    DecodeAll(header, &result);
    EXPECT_NE(result, ERRORCODE_None);
}

}  // namespace
