// Graphic records in a document: import, the copies a document keeps, the order in which
// the graphic's bytes are looked for, missing files and re-examination.
#include <gtest/gtest.h>
#include <ostream>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pictures/readertable.h"
#include "graphics/readers/graphicfilesource.h"
#include "graphics/records/bytedevice.h"
#include "graphics/records/graphicrecord.h"
#include "graphics/records/storedimagesource.h"
#include "pageobjects/bmpfile.h"
#include "pageobjects/pageobject.h"
#include "platform/base/byteorder.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/filedatarecord.h"
#include "storage/memorymanager.h"
#include "storage/storagefile.h"
#include "tests/pageobjects/testpalette.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/run_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A BMP file of width x height pixels at 8 or 24 bits; pixel (x, y) (y from the top) is
// pixelValue(x, y) in every channel, palette entry i is (i, 255 - i, i / 2).
int PixelValue(int x, int y) { return (x * 3 + y * 7) & 0xFF; }

// Channel c of a pixel holds PixelValue(x, y) + c cut to a byte, so at 24 bits the three channels
// differ and a reader that swaps them fails the comparison. Only 8 and 24 bits work here, because
// the pixel loop steps in whole bytes.
Bytes BmpFile(int width, int height, int bits)
{
    const int colors = bits == 8 ? 256 : 0;
    // Rows are rounded up to whole bytes and then to a multiple of four, as BMP requires. 13
    // pixels at 8 bits give 13 bytes and a stride of 16; 5 pixels at 24 bits give 15 bytes and
    // also 16. The buffer starts zeroed, so the padding is zero.
    const int stride = ((width * bits + 7) / 8 + 3) & ~3;
    Bytes b(14 + 40 + 4 * static_cast<size_t>(colors) + static_cast<size_t>(stride * height), 0);
    b[0] = 'B';
    b[1] = 'M';
    PutLE32(&b[2], static_cast<uint32_t>(b.size()));
    // Offset of the pixel rows: 14 + 40 + 1024 = 1078 with the 256-entry palette and 54 without
    // one. It has to agree with where rows points below.
    PutLE32(&b[10], static_cast<uint32_t>(14 + 40 + 4 * colors));
    PutLE32(&b[14], 40);
    PutLE32(&b[18], static_cast<uint32_t>(width));
    PutLE32(&b[22], static_cast<uint32_t>(height));
    PutLE16(&b[26], 1);
    PutLE16(&b[28], static_cast<uint16_t>(bits));
    PutLE32(&b[34], static_cast<uint32_t>(stride * height));
    for (int i = 0; i < colors; ++i) {
        // A palette entry is four bytes in the order blue, green, red, zero; the last one keeps
        // the zero the buffer was filled with.
        b[static_cast<size_t>(54 + 4 * i)] = static_cast<uint8_t>(i / 2);  // blue
        b[static_cast<size_t>(55 + 4 * i)] = static_cast<uint8_t>(255 - i);
        b[static_cast<size_t>(56 + 4 * i)] = static_cast<uint8_t>(i);
    }
    uint8_t* rows = &b[static_cast<size_t>(54 + 4 * colors)];
    for (int y = 0; y < height; ++y) {
        // The height is written as a positive number, which in BMP means the bottom row is stored
        // first. With 5 rows, y = 0 lands in stored row 4.
        uint8_t* row = rows + static_cast<size_t>((height - 1 - y) * stride);  // bottom row first
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bits / 8; ++c)
                row[x * (bits / 8) + c] = static_cast<uint8_t>(PixelValue(x, y) + c);
    }
    return b;
}

// Opening the stream replaces what the file held, and its destructor flushes and closes it before
// the return, so a caller can import, rewrite or remove the file straight afterwards.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty document held in memory, ready for graphics to be imported. The database is given the
// address of device, so device is declared first and thereby destroyed last.
struct GraphicDocument {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CDatabaseRecord* directory = nullptr;

    GraphicDocument()
    {
        RegisterGraphicRecordType();
        RegisterGraphicReaders();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        // Type 1 is given its creator before the first NewRecord(1, 0) below asks for a record of
        // that type.
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        directory = db->NewRecord(2, 0);
        EXPECT_NE(directory, nullptr);
        ReleaseRecord(directory, TRUE);
    }

    // Returns the number of the graphic's record, or 0 when the import is refused, with the reason
    // then in db->m_lastError. The request points into path's own characters, which stay valid for
    // the length of the call.
    LONG Import(const std::string& path, WORD embed = 0, WORD compress = 0)
    {
        CGraphicImportInfo info;
        info.m_fileName = path.c_str();
        info.m_embed = embed;
        info.m_compress = compress;
        info.m_flags = 0;
        return db->AddGraphicRecordRef(&info);
    }

    // Gives null both when the lock fails and when the record is of another class, since
    // dynamic_cast passes a null through. A caller that gets a record hands it back with
    // ReleaseRecord.
    CGraphicRecord* Lock(LONG number)
    {
        ERRORCODE e = 0;
        return dynamic_cast<CGraphicRecord*>(db->LockRecord(number, &e, CGraphicRecord::kType));
    }
};

// Every row of a source, unpacked, top row of the image first.
Bytes AllRows(CImageSource* source, CImageInfo* infoOut = nullptr)
{
    CImageInfo info;
    EXPECT_EQ(source->QueryInfo(&info), ERRORCODE_None);
    TestPalette palette;
    palette.m_count = info.m_palette_entries > 0 ? info.m_palette_entries : 0;
    // A palette is passed only for images that have one, with its entry count set beforehand;
    // sources without palette entries get null.
    EXPECT_EQ(source->BeginRead(info.m_palette_entries > 0 ? &palette : nullptr), ERRORCODE_None);
    // The buffer is packed at m_row_bytes a row without file padding, which lets the result be
    // compared directly with ExpectedRows: a 13 pixel wide 8-bit image gives 13 bytes a row though
    // its file uses 16.
    Bytes rows(static_cast<size_t>(info.m_row_bytes) * static_cast<size_t>(info.m_height));
    for (int y = 0; y < info.m_height; ++y) {
        // ReadRows counts rows as they are stored, so a bottom-up image is asked for them in
        // reverse: with a height of 5, the top row y = 0 is stored row 4.
        const int stored = info.m_bottom_up ? info.m_height - 1 - y : y;
        EXPECT_EQ(source->ReadRows(stored, rows.data() + static_cast<size_t>(y * info.m_row_bytes), 1), ERRORCODE_None);
    }
    source->EndRead();
    if (infoOut)
        *infoOut = info;
    return rows;
}

// Builds the pixels from the same formula as BmpFile, top row first and unpadded. For 24-bit
// images the channels are in stored order, which is blue, green, red, so no reordering is needed
// before comparing.
Bytes ExpectedRows(int width, int height, int bytesPerPixel)
{
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bytesPerPixel; ++c)
                rows.push_back(static_cast<uint8_t>(PixelValue(x, y) + c));
    return rows;
}

// The bytes of a file-data record of the database.
Bytes FileDataBytes(CDocumentDatabase* db, LONG number)
{
    ERRORCODE e = 0;
    // 11 is the record type asked for; the cast then checks that the object is a CFileDataRecord.
    // On failure the caller gets an empty vector besides the recorded test failure.
    auto* data = dynamic_cast<CFileDataRecord*>(db->LockRecord(number, &e, 11, TRUE));
    EXPECT_NE(data, nullptr);
    if (!data)
        return {};
    CStorageFile file;
    EXPECT_EQ(data->OpenSubfile(&file, TRUE), ERRORCODE_None);
    int32_t length = 0;
    file.GetLength(&length);
    Bytes bytes(static_cast<size_t>(length));
    // The block is wanted from its first byte, so the position is set explicitly before the whole
    // length is read in one call.
    file.Seek(0, 0);
    EXPECT_EQ(file.ReadHuge(bytes.data(), static_cast<uint32_t>(length)), ERRORCODE_None);
    file.Close();
    return bytes;
}

}  // namespace

TEST(GraphicImport, ABmpFileIsExaminedAndReadThroughItsSource)
{
    CTestDirectory dir;
    const std::string path = dir.File("rose.bmp");
    // A width of 13 is not a multiple of four, so the file has three padding bytes a row; the row
    // size of 13 checked below shows that the source leaves them out.
    WriteFile(path, BmpFile(13, 5, 8));
    GraphicDocument doc;
    const LONG number = doc.Import(path);
    ASSERT_GT(number, 0) << doc.db->m_lastError;
    CGraphicRecord* graphic = doc.Lock(number);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_graphic_kind, GRAPHIC_BMP);
    EXPECT_EQ(graphic->m_width, 13);
    EXPECT_EQ(graphic->m_height, 5);
    EXPECT_EQ(graphic->m_state, GRAPHIC_STATE_EXAMINED);
    EXPECT_EQ(graphic->m_useCount, 1);
    EXPECT_STREQ(graphic->GetName(), "rose.bmp");
    EXPECT_NE(graphic->m_stamp, 0);
    // The stamp must be a real one: neither zero nor the value that stands for a file that is not
    // there.
    EXPECT_NE(graphic->m_stamp, kMissingFileStamp);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    ASSERT_NE(source, nullptr);
    CImageInfo info;
    const Bytes rows = AllRows(source.get(), &info);
    EXPECT_EQ(info.m_row_bytes, 13);
    EXPECT_EQ(rows, ExpectedRows(13, 5, 1));
    // The source was made by the record, so it is destroyed while the record is still locked.
    source.reset();
    ReleaseRecord(graphic);
    // The same file again is the same record, one use more.
    EXPECT_EQ(doc.Import(path), number);
}

TEST(GraphicImport, FilesWithoutAReaderOrThatCannotBeReadMakeNoRecord)
{
    CTestDirectory dir;
    const std::string png = dir.File("flower.png");
    // 32 equal bytes carry no signature of a known picture format, so the import has no reader to
    // choose, and the error is expected to be the same as for the damaged BMP below.
    WriteFile(png, Bytes(32, 0x89));
    GraphicDocument doc;
    EXPECT_EQ(doc.Import(png), 0);
    EXPECT_EQ(doc.db->m_lastError, ERRORCODE_TypeOutOfRange);
    const std::string bad = dir.File("bad.bmp");
    Bytes broken = BmpFile(4, 4, 8);
    // Offset 28 is the bits-per-pixel field. The rest of the header stays valid, so the depth
    // alone causes the refusal.
    PutLE16(&broken[28], 3);  // no such depth
    WriteFile(bad, broken);
    EXPECT_EQ(doc.Import(bad), 0);
    EXPECT_EQ(doc.db->m_lastError, ERRORCODE_TypeOutOfRange);
}

namespace {

// A GIF's header and first image descriptor for a screen of width x height, without data.
Bytes GifHeaderOnly(int width, int height)
{
    // The signature takes 6 bytes and the screen descriptor 7, so the image descriptor's comma is
    // at offset 13. Its left and top follow, then width at 18 and height at 20. The screen size at
    // 6 and 8 is set to the same numbers.
    Bytes b = {'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, ';'};
    PutLE16(&b[6], static_cast<uint16_t>(width));
    PutLE16(&b[8], static_cast<uint16_t>(height));
    PutLE16(&b[18], static_cast<uint16_t>(width));
    PutLE16(&b[20], static_cast<uint16_t>(height));
    return b;
}

// A CGM of a 1000 x 800 extent whose one line, 10 units wide, runs from (100, 200) to
// (300, 400): drawn bounds 95-305 by 195-405.
Bytes LineInExtentCgm()
{
    // The elements are, by class and number: begin metafile, VDC extent, line width, polyline and
    // end metafile. The line width of 10 spreads 5 units to either side of the line, which is what
    // widens its bounds from 100-300 to 95-305.
    vectortest::CgmWriter w;
    w.Element(0, 1, w.P().Text("line"));
    w.Element(2, 6, w.P().Point(0, 0).Point(1000, 800));
    w.Element(5, 3, w.P().Vdc(10));
    w.Element(4, 1, w.P().Point(100, 200).Point(300, 400));
    w.Element(0, 2);
    return w.out;
}

}  // namespace

// What a picture could not hold or draw is refused when it is brought in, with the reader's
// error and no record: sizes past 32767 pixels a side, TIFF compressions the rows cannot be
// read from. A CGM brought in without the cache flag reads its descriptors only and keeps its
// declared extent; with the flag its whole drawing is scanned and the picture is its bounds.
TEST(GraphicImport, TheImportRefusesWhatAPictureCannotHoldAndSizesWhatItTakes)
{
    CTestDirectory dir;
    const std::string pbm = dir.File("bw.pbm");
    // Netpbm's tools make the TIFF inputs from a 16 x 8 bitmap; a non-zero result from any of
    // them, as when they are not installed, ends the test here.
    ASSERT_EQ(RunTool({"pbmmake", "-g", "16", "8"}, "", pbm), 0);
    const std::string g4 = dir.File("fax.tif");
    ASSERT_EQ(RunTool({"pnmtotiff", "-g4", pbm}, "", g4), 0);
    const std::string lzw = dir.File("lzw.tif");
    ASSERT_EQ(RunTool({"pnmtotiff", "-lzw", pbm}, "", lzw), 0);
    const struct Case {
        const char* name;
        std::string path;
        // The two TIFF cases leave this empty because the tools above have already written their
        // files.
        Bytes bytes;  // written to path unless empty
        WORD flags;
        ERRORCODE error;
        // Sides are 16-bit signed numbers, so 32767 is the largest that fits. The cases sit on
        // both sides of that limit: 32767 is accepted and 32768 refused.
        int16_t width, height;
    } cases[] = {
        {"GIF 40000 wide", dir.File("wide.gif"), GifHeaderOnly(40000, 10), 0, ERRORCODE_TypeOutOfRange, 0, 0},
        {"GIF 32768 high", dir.File("high.gif"), GifHeaderOnly(10, 32768), 0, ERRORCODE_TypeOutOfRange, 0, 0},
        {"GIF 32767 wide", dir.File("widest.gif"), GifHeaderOnly(32767, 10), 0, ERRORCODE_None, 32767, 10},
        {"TIFF with group 4 fax", g4, {}, 0, ERRORCODE_TypeOutOfRange, 0, 0},
        {"TIFF with LZW", lzw, {}, 0, ERRORCODE_None, 16, 8},
        {"CGM without the cache flag", dir.File("a.cgm"), LineInExtentCgm(), 0, ERRORCODE_None, 1000, 800},
        {"CGM with the cache flag", dir.File("b.cgm"), LineInExtentCgm(), 1, ERRORCODE_None, 210, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
            WriteFile(c.path, c.bytes);
        // A new document for each case keeps m_lastError and the records of one case from
        // affecting the next.
        GraphicDocument doc;
        CGraphicImportInfo info;
        info.m_fileName = c.path.c_str();
        // GraphicDocument::Import sets the flags to 0, so the request is filled in by hand to let
        // a case pass the cache flag. With it the CGM measures 305 - 95 = 210 by 405 - 195 = 210
        // instead of 1000 x 800.
        info.m_flags = c.flags;
        const LONG number = doc.db->AddGraphicRecordRef(&info);
        if (c.error != ERRORCODE_None) {
            EXPECT_EQ(number, 0);
            EXPECT_EQ(doc.db->m_lastError, c.error);
            continue;
        }
        ASSERT_GT(number, 0) << doc.db->m_lastError;
        CGraphicRecord* graphic = doc.Lock(number);
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->m_width, c.width);
        EXPECT_EQ(graphic->m_height, c.height);
        ReleaseRecord(graphic);
    }
}

TEST(GraphicImport, AnEmbeddedCopyOpensWhenTheFileIsGone)
{
    CTestDirectory dir;
    const std::string path = dir.File("kept.bmp");
    WriteFile(path, BmpFile(6, 4, 24));
    GraphicDocument doc;
    const LONG number = doc.Import(path, 1);
    ASSERT_GT(number, 0) << doc.db->m_lastError;
    // With the file gone, everything read from here on can come only from the copy in the
    // document.
    std::remove(path.c_str());
    CGraphicRecord* graphic = doc.Lock(number);
    ASSERT_NE(graphic, nullptr);
    EXPECT_NE(graphic->m_embedded, 0);
    EXPECT_EQ(graphic->RefreshInfo(TRUE), ERRORCODE_None);  // a copy is never re-examined
    EXPECT_EQ(graphic->m_width, 6);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(FALSE, nullptr));
    ASSERT_NE(source, nullptr);
    CImageInfo info;
    EXPECT_EQ(AllRows(source.get(), &info), ExpectedRows(6, 4, 3));
    // Red is the third byte of a pixel: the rows keep the blue, green, red order of the BMP file.
    EXPECT_EQ(info.m_red_offset, 2);
    source.reset();
    ReleaseRecord(graphic);
}

// An image size with the strip count and rows per strip that its compressed copy must have.
struct StripCase {
    int width, height;
    uint32_t strips, rowsPerStrip;
};

// GoogleTest finds this function by its name and argument types and uses it to show the parameter
// when a case fails.
void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << ", " << c.strips << " strips of " << c.rowsPerStrip << " rows";
}

class CompressedImage : public ::testing::TestWithParam<StripCase> {};

// Imports a 24-bit picture with a compressed copy only, checks the layout of the copy, reads it
// back after the file is removed, and then damages the copy's header to see that Open refuses it.
TEST_P(CompressedImage, StripsReadBackEqualToTheFileAndBadHeadersAreRefused)
{
    const StripCase& c = GetParam();
    CTestDirectory dir;
    const std::string path = dir.File("wide.bmp");
    WriteFile(path, BmpFile(c.width, c.height, 24));
    GraphicDocument doc;
    const LONG number = doc.Import(path, 0, 1);
    ASSERT_GT(number, 0) << doc.db->m_lastError;
    CGraphicRecord* graphic = doc.Lock(number);
    ASSERT_NE(graphic, nullptr);
    ASSERT_NE(graphic->m_compressed, 0);
    EXPECT_EQ(graphic->m_embedded, 0);
    std::remove(path.c_str());

    const Bytes block = FileDataBytes(doc.db.get(), graphic->m_compressed);
    // The block starts with 40 bytes of header, followed by a table of four-byte entries, one more
    // than there are strips. For 2 strips that is 40 + 4 * 3 = 52 bytes, or 44 + 4 * 2.
    ASSERT_GE(block.size(), 44u + 4 * c.strips);
    EXPECT_EQ(GetLE32(&block[0]), c.strips);
    EXPECT_EQ(GetLE32(&block[4]), c.rowsPerStrip);
    // The unpacked size of a full strip, even where the last one is shorter: 1000 x 20 gives 16 *
    // 1000 * 3 = 48000, while its second strip holds just 4 rows.
    EXPECT_EQ(GetLE32(&block[8]), c.rowsPerStrip * static_cast<uint32_t>(c.width) * 3);
    EXPECT_EQ(block[12], 1);
    // The last table entry marks the end of the data and so equals the size of the block; for 2
    // strips it is at offset 48.
    EXPECT_EQ(GetLE32(&block[40 + 4 * c.strips]), block.size());

    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    // The cast proves that the rows come from the stored strips and not from a file reader.
    ASSERT_NE(dynamic_cast<CStoredImageSource*>(source.get()), nullptr);
    EXPECT_EQ(AllRows(source.get()), ExpectedRows(c.width, c.height, 3));
    // Rows outside the image.
    CImageInfo info;
    ASSERT_EQ(source->QueryInfo(&info), ERRORCODE_None);
    // AllRows has ended its own reading, so the range checks need a new BeginRead on the same
    // source.
    ASSERT_EQ(source->BeginRead(nullptr), ERRORCODE_None);
    // Room for two rows, since the second check below asks for two.
    Bytes row(static_cast<size_t>(info.m_row_bytes) * 2);
    EXPECT_EQ(source->ReadRows(c.height, row.data(), 1), ERRORCODE_OutOfRange);
    // Here the first row is valid but the second is past the end, and this gives a different error
    // from a start outside the image. With a height of 1001, row 1000 exists and row 1001 does
    // not.
    EXPECT_EQ(source->ReadRows(c.height - 1, row.data(), 2), ERRORCODE_Unexpected);
    source.reset();
    ReleaseRecord(graphic);

    // A stored source takes 1 to 256 strips; these are the counts just outside that range. Each
    // round patches a fresh copy of the good block, so nothing else about it changes.
    for (uint32_t strips : {0u, 257u}) {
        Bytes patched = block;
        PutLE32(&patched[0], strips);
        CByteBlockDevice device(patched);
        CStoredImageSource bad(&device);
        EXPECT_FALSE(bad.Open()) << strips;
    }
    Bytes late = block;
    // An end mark one byte beyond the data must be refused when the source is opened, before any
    // row is read.
    PutLE32(&late[40 + 4 * c.strips], static_cast<uint32_t>(block.size() + 1));  // past the block
    CByteBlockDevice device(late);
    CStoredImageSource bad(&device);
    EXPECT_FALSE(bad.Open());
}

// The expected numbers agree with strips of up to 48000 unpacked bytes and at least one row. Rows
// of 48 bytes give 1000 to a strip, so 1001 rows need two; rows of 3000 give 16; a row of 48003 is
// over the limit and gets a strip to itself.
INSTANTIATE_TEST_SUITE_P(Sizes, CompressedImage,
                         ::testing::Values(StripCase{16, 1001, 2, 1000}, StripCase{160, 100, 1, 100},
                                           StripCase{1000, 20, 2, 16}, StripCase{16001, 2, 2, 1}),
                         [](const ::testing::TestParamInfo<StripCase>& p) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the sizes are joined with an x, as in 16x1001.
                             return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

TEST(GraphicCopy, APictureWithACopyGoesToAnotherDocumentWithoutItsFile)
{
    CTestDirectory dir;
    for (bool compressed : {false, true}) {
        const std::string path = dir.File("travel.bmp");
        // The file is written again in each round, because the round before removed it.
        WriteFile(path, BmpFile(5, 3, 24));
        GraphicDocument from, to;
        const LONG number = compressed ? from.Import(path, 0, 1) : from.Import(path, 1);
        ASSERT_GT(number, 0);
        // Removed before the duplication, so the copy kept in the first document is the only place
        // the bytes can come from.
        std::remove(path.c_str());

        ERRORCODE e = 0;
        const LONG copied = from.db->DuplicateRecord(number, to.db.get(), &e);
        ASSERT_GT(copied, 0) << "compressed " << compressed << ": " << e;
        CGraphicRecord* copy = to.Lock(copied);
        ASSERT_NE(copy, nullptr);
        // The use count is not carried over as a history: the new record starts with one use in
        // the document that receives it.
        EXPECT_EQ(copy->m_useCount, 1);
        EXPECT_EQ(copy->m_width, 5);
        EXPECT_NE(compressed ? copy->m_compressed : copy->m_embedded, 0);
        std::unique_ptr<CImageSource> source(copy->CreateImageSource(TRUE, nullptr));
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(AllRows(source.get()), ExpectedRows(5, 3, 3));
        source.reset();
        ReleaseRecord(copy);
    }
    // Without a copy the file is needed.
    const std::string plain = dir.File("plain.bmp");
    WriteFile(plain, BmpFile(5, 3, 8));
    GraphicDocument from, to;
    const LONG other = from.Import(plain);
    ASSERT_GT(other, 0);
    std::remove(plain.c_str());
    ERRORCODE e = 0;
    // The record itself still exists in the first document, but without its bytes nothing is
    // duplicated: the number is 0 and e holds the reason.
    EXPECT_EQ(from.db->DuplicateRecord(other, to.db.get(), &e), 0);
    EXPECT_NE(e, 0);
}

namespace {

// A cache that lists the calls it gets; Lookup answers from a script, Insert always works.
struct ScriptedCache : CGraphicCacheBase {
    std::vector<ERRORCODE> lookups;
    std::string cachedPath;
    std::vector<std::string> calls;

    ERRORCODE Lookup(const char*, CStorageFile* file) override
    {
        calls.push_back("lookup");
        // Answers are used up from the front; once the script is empty, each further lookup says
        // not found.
        ERRORCODE e = lookups.empty() ? ERRORCODE_NotFound : lookups.front();
        if (!lookups.empty())
            lookups.erase(lookups.begin());
        if (e == ERRORCODE_None) {
            // A hit gives the caller's file object a name and an open mode but does not open it;
            // opening is left to the code that asked.
            file->SetOpenMode(0);
            file->SetName(cachedPath.c_str());
        }
        return e;
    }
    ERRORCODE Insert(const char*) override
    {
        // Adding does not change what Lookup answers, so a test must script the hit that follows
        // an insert.
        calls.push_back("insert");
        return ERRORCODE_None;
    }
};

// Installs the cache for the whole program and takes it away again in the destructor, which also
// runs when an ASSERT leaves the test early. It must be declared after the cache it points to, so
// that the hook is cleared before the cache is destroyed.
struct CacheInstalled {
    explicit CacheInstalled(CGraphicCacheBase* hook) { SetProgramGraphicCache(hook); }
    ~CacheInstalled() { SetProgramGraphicCache(nullptr); }
};

}  // namespace

TEST(GraphicOpenFile, EmbeddedCopyThenCacheThenTheFileItself)
{
    CTestDirectory dir;
    const std::string path = dir.File("first.bmp");
    const std::string cached = dir.File("cached.bmp");
    WriteFile(path, BmpFile(5, 3, 8));
    // The two pictures differ in file size, so a length tells them apart: 1078 + 3 * 8 = 1102
    // bytes for the first and 1078 + 2 * 8 = 1094 for this one.
    WriteFile(cached, BmpFile(7, 2, 8));
    GraphicDocument doc;
    const LONG embedded = doc.Import(path, 1);
    const LONG plain = doc.Import(cached);
    ASSERT_GT(embedded, 0);
    ASSERT_GT(plain, 0);

    ScriptedCache cache;
    cache.cachedPath = cached;
    // Installed after both imports, so the list of calls holds nothing but what OpenFile causes.
    CacheInstalled installed(&cache);
    CGraphicRecord* graphic = doc.Lock(embedded);
    CStorageFile file;
    ASSERT_EQ(graphic->OpenFile(FALSE, &file), ERRORCODE_None);
    int32_t length = 0;
    file.GetLength(&length);
    EXPECT_EQ(length, static_cast<int32_t>(BmpFile(5, 3, 8).size()));
    file.Close();
    // The embedded copy is served without a single question to the cache.
    EXPECT_TRUE(cache.calls.empty());
    ReleaseRecord(graphic);

    // Not cached: added, then found.
    graphic = doc.Lock(plain);
    cache.lookups = {ERRORCODE_NotFound, ERRORCODE_None};
    CStorageFile fromCache;
    ASSERT_EQ(graphic->OpenFile(FALSE, &fromCache), ERRORCODE_None);
    EXPECT_EQ(cache.calls, (std::vector<std::string>{"lookup", "insert", "lookup"}));
    fromCache.Close();
    // Not cacheable: the file by its name, with no insert.
    cache.calls.clear();
    // This error from Lookup says that the file is not one to cache, unlike NotFound, which leads
    // to an insert and a second lookup.
    cache.lookups = {ERRORCODE_TypeOutOfRange};
    CStorageFile byName;
    ASSERT_EQ(graphic->OpenFile(FALSE, &byName), ERRORCODE_None);
    EXPECT_EQ(cache.calls, (std::vector<std::string>{"lookup"}));
    EXPECT_STREQ(byName.GetName(), cached.c_str());
    byName.Close();
    ReleaseRecord(graphic);
}

namespace {

struct MissingScript {
    std::vector<std::string> answers;  // file names offered, in turn; then no
    std::vector<WORD> flagsSeen;
    int calls = 0;
};

// The database's hook for a missing graphic. The argument is the pointer given to
// SetMissingGraphicHook, first is the import request to fill in, and second points to a word of
// flags. Returning 1 offers a file name; returning 0 gives up and leaves the request as it was.
LONG AnswerMissing(LPARAM argument, CDatabaseRecord*, LPARAM first, LPARAM second)
{
    auto* script = reinterpret_cast<MissingScript*>(argument);
    auto* info = reinterpret_cast<CGraphicImportInfo*>(first);
    auto* flags = reinterpret_cast<WORD*>(second);
    script->flagsSeen.push_back(*flags);
    // The word is raised after it is noted, so the test can see whether the same word is passed
    // again: two calls must record 0 and then 1.
    ++*flags;
    if (script->calls >= static_cast<int>(script->answers.size()))
        return 0;
    const std::string& name = script->answers[static_cast<size_t>(script->calls++)];
    // The request gets its own duplicate of the name and not a pointer into the script's string.
    info->m_fileName = DuplicateName(name.c_str());
    info->m_flags = 0;
    return 1;
}

}  // namespace

TEST(GraphicMissingFile, TheDocumentIsAskedUntilAReplacementIsExamined)
{
    CTestDirectory dir;
    const std::string path = dir.File("gone.bmp");
    const std::string replacement = dir.File("found.bmp");
    WriteFile(path, BmpFile(5, 3, 8));
    WriteFile(replacement, BmpFile(9, 2, 8));
    GraphicDocument doc;
    const LONG number = doc.Import(path);
    ASSERT_GT(number, 0);
    std::remove(path.c_str());
    MissingScript script;
    // The first answer names a file that does not exist, so it cannot be examined and the hook has
    // to be asked a second time.
    script.answers = {dir.File("nowhere.bmp"), replacement};
    doc.db->SetMissingGraphicHook(&AnswerMissing, reinterpret_cast<LPARAM>(&script));
    CGraphicRecord* graphic = doc.Lock(number);
    CRenderResult* result = graphic->LocateMissingGraphic(nullptr);
    // A render error record comes back even though a replacement was found; the success shows in
    // the graphic's new name, size and state.
    ASSERT_TRUE(IsRenderErrorRecord(result));
    EXPECT_EQ(result->m_kind, RENDER_ERROR);
    EXPECT_EQ(static_cast<int16_t>(result->m_code), ERRORCODE_NoName);
    EXPECT_EQ(script.flagsSeen, (std::vector<WORD>{0, 1}));
    EXPECT_STREQ(graphic->GetFileReference(), replacement.c_str());
    EXPECT_EQ(graphic->m_width, 9);
    EXPECT_EQ(graphic->m_state, GRAPHIC_STATE_EXAMINED);
    ReleaseRecord(graphic);

    // A handler that gives up leaves the record looking for its file.
    MissingScript none;
    doc.db->SetMissingGraphicHook(&AnswerMissing, reinterpret_cast<LPARAM>(&none));
    graphic = doc.Lock(number);
    EXPECT_TRUE(IsRenderErrorRecord(graphic->LocateMissingGraphic(nullptr)));
    EXPECT_EQ(graphic->m_state, GRAPHIC_STATE_LOCATING);
    // calls counts the answers given, not the times the hook ran, so it stays 0 when the script
    // has none to offer.
    EXPECT_EQ(none.calls, 0);
    ReleaseRecord(graphic);
}

namespace {

// Stands in for a file's stamp, so a test decides when a file counts as changed and does not
// depend on how finely the file system records time.
int32_t g_stamp = 1000;
int32_t ScriptedStamp(const char*) { return g_stamp; }

}  // namespace

TEST(GraphicRefresh, AChangedStampReExaminesTheFile)
{
    CTestDirectory dir;
    const std::string path = dir.File("changing.bmp");
    WriteFile(path, BmpFile(5, 3, 8));
    // Set before the import, so that the stamp kept in the record is already the scripted one.
    SetFileStampFunction(&ScriptedStamp);
    g_stamp = 1000;
    GraphicDocument doc;
    const LONG number = doc.Import(path);
    ASSERT_GT(number, 0);
    CGraphicRecord* graphic = doc.Lock(number);
    EXPECT_EQ(graphic->m_stamp, 1000);
    // The content changes while the scripted stamp stays at 1000, which separates a check of the
    // stamp from a check of the file.
    WriteFile(path, BmpFile(8, 6, 8));
    EXPECT_EQ(graphic->RefreshInfo(TRUE), ERRORCODE_None);
    EXPECT_EQ(graphic->m_width, 5);  // the same stamp: not looked at
    EXPECT_TRUE(graphic->IsRefreshed());
    g_stamp = 2000;
    EXPECT_EQ(graphic->RefreshInfo(TRUE), ERRORCODE_None);
    EXPECT_EQ(graphic->m_width, 8);
    EXPECT_EQ(graphic->m_stamp, 2000);
    ReleaseRecord(graphic);
    // Null brings back the stamps of the file system, which the checks below and later tests rely
    // on.
    SetFileStampFunction(nullptr);

    // The file system's stamps: a missing file has the fixed missing stamp.
    EXPECT_NE(GetGraphicFileStamp(path.c_str()), kMissingFileStamp);
    std::remove(path.c_str());
    EXPECT_EQ(GetGraphicFileStamp(path.c_str()), kMissingFileStamp);
}

TEST(GraphicEmbed, PhotoCdGraphicsAreNeverEmbedded)
{
    CGraphicRecord record(0, nullptr, CGraphicRecord::kType, nullptr, 0);
    record.m_graphic_kind = GRAPHIC_PHOTOCD;
    // The device holds 100 bytes, so an empty input cannot be the reason that nothing is embedded.
    // The call still reports no error, and m_embedded stays 0.
    CByteBlockDevice device(Bytes(100, 1));
    EXPECT_EQ(record.EmbedFileCopy(&device), ERRORCODE_None);
    EXPECT_EQ(record.m_embedded, 0);
}

// A block written by an independent deflate (the fuzzing seed, made with Python's zlib)
// reads back: the layout is the one described, not only the one this program writes.
TEST(StoredImage, ABlockFromAnotherWriterReads)
{
    std::ifstream in(std::string(ORV_SOURCE_DIR) + "/tests/fuzz/corpus/graphicrecord/stored_rgb", std::ios::binary);
    Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unopened file gives an empty vector, so this check must come before begin() + 1 below.
    // The seed's first byte is not part of the block and is skipped.
    ASSERT_GT(seed.size(), 1u);
    CByteBlockDevice device(Bytes(seed.begin() + 1, seed.end()));
    CStoredImageSource source(&device);
    ASSERT_TRUE(source.Open());
    CImageInfo info;
    const Bytes rows = AllRows(&source, &info);
    EXPECT_EQ(info.m_width, 4);
    EXPECT_EQ(info.m_height, 5);
    EXPECT_EQ(source.Header().m_strips, 2u);
    // 5 rows of 4 pixels with 3 bytes each.
    ASSERT_EQ(rows.size(), 60u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) {
            // The seed's formula counts rows as stored, while AllRows returns the top row first,
            // so the row number is turned back. For a bottom-up image, y = 0 is stored row 4, and
            // byte x = 1 there is 7 + 12 = 19.
            const int stored = info.m_bottom_up ? 4 - y : y;
            EXPECT_EQ(rows[static_cast<size_t>(y * 12 + x)], (x * 7 + stored * 3) & 255) << y << "," << x;
        }
}

// The decoded image written as a BMP file: the layout of the test's own writer, and read by
// ImageMagick with the pixels the picture has.
TEST(GraphicExport, TheDecodedImageIsWrittenAsABmpFile)
{
    CTestDirectory dir;
    for (int bits : {8, 24}) {
        const std::string path = dir.File("picture" + std::to_string(bits) + ".bmp");
        WriteFile(path, BmpFile(9, 4, bits));
        GraphicDocument doc;
        const LONG number = doc.Import(path);
        ASSERT_GT(number, 0);
        CGraphicRecord* graphic = doc.Lock(number);
        CByteBlockDevice out;
        ASSERT_EQ(graphic->ExportAsBmp(&out), ERRORCODE_None);
        ReleaseRecord(graphic);
        // The whole file is compared, so the header fields, the palette and the row padding must
        // match BmpFile's output as well as the pixels.
        EXPECT_EQ(out.Bytes(), BmpFile(9, 4, bits)) << bits;
        const std::string exported = dir.File("exported" + std::to_string(bits) + ".bmp");
        WriteFile(exported, out.Bytes());
        const std::string rgb = dir.File("exported" + std::to_string(bits) + ".rgb");
        const int rc = RunTool({"convert", exported, "-depth", "8", "rgb:-"}, "", rgb);
        // RunTool gives -1 when the program is not there. Skipping ends the whole test, but the
        // byte comparison above has already run for this depth.
        if (rc == -1)
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        ASSERT_EQ(rc, 0);
        std::ifstream in(rgb, std::ios::binary);
        const Bytes pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(pixels.size(), 9u * 4 * 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                const uint8_t* p = &pixels[static_cast<size_t>((y * 9 + x) * 3)];
                // For pixel (2, 1), v = 6 + 7 = 13. At 24 bits that reads as red 15, green 14 and
                // blue 13; at 8 bits, palette entry 13 gives red 13, green 242 and blue 6.
                const int v = PixelValue(x, y);
                // 24 bits: channels v + 2, v + 1, v stored blue first; 8 bits: entry v of the table.
                const int red = bits == 24 ? (v + 2) & 0xFF : v, green = bits == 24 ? (v + 1) & 0xFF : 255 - v,
                          blue = bits == 24 ? v : v / 2;
                ASSERT_EQ(p[0], red) << bits << " bits, " << x << "," << y;
                ASSERT_EQ(p[1], green) << bits << " bits, " << x << "," << y;
                ASSERT_EQ(p[2], blue) << bits << " bits, " << x << "," << y;
            }
    }
}

// A copy of more strips than the stored source reads is still kept, and the picture is then
// read from its file.
TEST(CompressedImageLimits, MoreThan256StripsFallBackToTheFile)
{
    CTestDirectory dir;
    const std::string path = dir.File("tall.bmp");
    // Two rows would be 48006 bytes, just too many for one strip, so 257 rows make 257 strips, one
    // more than a stored source opens. The file is left in place because the picture must be read
    // from it.
    WriteFile(path, BmpFile(8001, 257, 24));  // rows of 24003 bytes: one row a strip
    GraphicDocument doc;
    const LONG number = doc.Import(path, 0, 1);
    ASSERT_GT(number, 0) << doc.db->m_lastError;
    CGraphicRecord* graphic = doc.Lock(number);
    ASSERT_NE(graphic->m_compressed, 0);
    EXPECT_EQ(GetLE32(FileDataBytes(doc.db.get(), graphic->m_compressed).data()), 257u);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    ASSERT_NE(source, nullptr);
    // A source is still made, but it is not the one that reads the stored strips.
    EXPECT_EQ(dynamic_cast<CStoredImageSource*>(source.get()), nullptr);
    CImageInfo info;
    ASSERT_EQ(source->QueryInfo(&info), ERRORCODE_None);
    EXPECT_EQ(info.m_height, 257);
    source.reset();
    ReleaseRecord(graphic);
}

namespace {

// A source that reports the first byte of its file as its width.
struct FirstByteSource : CGraphicFileSource {
    using CGraphicFileSource::CGraphicFileSource;
    // Reads the byte at offset 1 and reports it as the width of a one-row, 8-bit image, so a test
    // can tell from the width which bytes the base class opened. An open error is passed on before
    // the file is touched, and the read is tried only if the seek worked.
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        if (OpenError() != ERRORCODE_None)
            return OpenError();
        uint8_t b = 0;
        ERRORCODE e = File()->Seek(1, 0);
        if (e == ERRORCODE_None)
            e = File()->Read(&b, 1);
        info->m_bits = 8;
        info->m_planes = 1;
        info->m_width = b;
        info->m_height = 1;
        return e;
    }
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t, uint8_t*, int32_t, uint8_t*) override { return ERRORCODE_None; }
};

}  // namespace

TEST(GraphicFileSource, ReadsAViewOfTheDeviceOrTheRecordsFile)
{
    CTestDirectory dir;
    const std::string path = dir.File("source.bmp");
    WriteFile(path, BmpFile(4, 2, 8));
    GraphicDocument doc;
    const LONG number = doc.Import(path, 1);
    ASSERT_GT(number, 0);
    std::remove(path.c_str());
    CGraphicRecord* graphic = doc.Lock(number);
    CImageInfo info;
    {
        // Without a device the source opens the record's own bytes; the file is already removed,
        // so these are the embedded copy. A BMP begins with BM, so the byte at offset 1 is M.
        FirstByteSource fromRecord(graphic, nullptr);  // the embedded copy
        ASSERT_EQ(fromRecord.QueryInfo(&info), ERRORCODE_None);
        EXPECT_EQ(info.m_width, 'M');
    }
    CByteBlockDevice device(Bytes{'x', 42, 'z'});
    // A device that is passed in takes precedence over the record's embedded copy: the width is
    // now 42, the second byte of the device.
    FirstByteSource fromDevice(graphic, &device);
    ASSERT_EQ(fromDevice.QueryInfo(&info), ERRORCODE_None);
    EXPECT_EQ(info.m_width, 42);
    ReleaseRecord(graphic);
}
