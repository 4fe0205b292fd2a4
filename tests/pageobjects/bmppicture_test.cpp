// BMP pictures and graphic records: the header of a record's file, a source over it, and
// picture objects made from DIBs and device bitmaps through the object-type registry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/debugtrace.h"
#include "pageobjects/bmpfile.h"
#include "pageobjects/graphicimportinfo.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/memory.h"
#include "storage/byteorder.h"
#include "storage/recordinterfaces.h"
#include "storage/storagefile.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/pageobjects/testpalette.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A packed DIB of 5 x 3 pixels: row r holds 10 * r + x; colours used as given.
Bytes MakeDib(WORD bits, DWORD colorsUsed)
{
    // Supplies only the dimensions and depth. The fields are written one by one below and the rest
    // stay 0, among them the compression and the image size, so users of this DIB must work out
    // its size themselves.
    BITMAPINFOHEADER header;
    InitBitmapInfoHeader(&header, 5, 3, bits);
    header.biClrUsed = colorsUsed;
    const DWORD colors = colorsUsed ? colorsUsed : (bits <= 8 ? 1u << bits : 0);
    // Five pixels take 1, 5 or 15 bytes at 1, 8 or 24 bits, padded to 4, 8 or 16.
    const DWORD stride = ((5u * bits + 7) / 8 + 3) & ~3u;
    Bytes dib(40 + 4 * colors + 3 * stride);
    uint8_t* p = dib.data();
    PutLong(p, 40);
    PutLong(p + 4, header.biWidth);
    PutLong(p + 8, header.biHeight);
    PutWord(p + 12, header.biPlanes);
    PutWord(p + 14, header.biBitCount);
    PutLong(p + 32, static_cast<int32_t>(colorsUsed));
    // Only the first byte of an entry, its blue, carries the index; green and red stay 0.
    for (DWORD i = 0; i < colors; ++i)
        p[40 + 4 * i] = static_cast<uint8_t>(i);
    uint8_t* rows = p + 40 + 4 * colors;
    // Fills the padding too. The formula counts bytes, not pixels, so stored row 1 starts with 10
    // at each depth.
    for (DWORD r = 0; r < 3; ++r)
        for (DWORD x = 0; x < stride; ++x)
            rows[r * stride + x] = static_cast<uint8_t>(10 * r + x);
    return dib;
}

// Leaves the device positioned at its end. The checks are EXPECTs because ASSERT cannot be used in
// a function that returns a value.
Bytes ReadAll(CStorageDevice* device)
{
    int32_t length = 0;
    EXPECT_EQ(device->GetLength(&length), 0);
    Bytes bytes(static_cast<size_t>(length));
    EXPECT_EQ(device->Seek(0, 0), 0);
    EXPECT_EQ(device->ReadHuge(bytes.data(), static_cast<uint32_t>(length)), 0);
    return bytes;
}

// What a picture creator was given.
struct SeenImport {
    int calls = 0;
    std::string fileName;
    bool virtualName = false;
    WORD flags = 0;
    bool dib = false;
    Bytes file;
    Bytes fileAfterChange;  // after the DIB's first pixel byte was changed
    int16_t width = 0;
    // Stays 0 like width if the source refuses the file, so a failure there shows in the test's
    // comparison.
    uint8_t secondRowFirstByte = 0;
    // Set by a test before the call to have the creator alter the DIB between two readings of the
    // file; null leaves the DIB alone.
    BITMAPINFOHEADER* changeDib = nullptr;
};
// A creator is a plain function without a place for the test's own state, so its findings go
// through this global, which must be reset before each use.
SeenImport g_seen;

// A picture creator for the tests: records the description and answers a rectangle.
ERRORCODE RecordingPictureCreator(int16_t, CObjectTypeRegistry* registry, LPARAM data, CDocumentObject** object)
{
    // The LPARAM carries a pointer to the description. What the tests check later is copied out
    // here, during the call.
    auto* import = reinterpret_cast<const CGraphicImportInfo*>(data);
    ++g_seen.calls;
    g_seen.fileName = import->m_fileName ? import->m_fileName : "";
    g_seen.virtualName = import->m_virtual_name != nullptr;
    g_seen.flags = import->m_flags;
    g_seen.dib = import->m_dib != nullptr;
    if (import->m_device) {
        g_seen.file = ReadAll(import->m_device);
        // ReadAll has left the device at its end, so the source must go to the right places by
        // itself.
        CBmpFileSource source(import->m_device);
        CImageInfo info;
        TestPalette palette;
        palette.m_count = 2;
        // The widest row met here is 15 bytes, five pixels of 24 bits.
        uint8_t row[16] = {};
        if (source.GetInfo(&info) == 0 && source.BeginRows(&palette) == 0 && source.ReadRow(1, row, 1, nullptr) == 0) {
            g_seen.width = info.m_width;
            g_seen.secondRowFirstByte = row[0];
        }
        if (g_seen.changeDib) {
            // Comes after the first reading, so file holds the old byte and fileAfterChange can
            // show the new one.
            DibBits(g_seen.changeDib)[0] = 0xEE;
            g_seen.fileAfterChange = ReadAll(import->m_device);
        }
    }
    // A real object has to come back for the caller to own; a rectangle serves without needing any
    // picture data.
    return registry->CallObjectCreator(OBJECT_RECTANGLE, 0, object);
}

class BmpPicture : public ::testing::Test {
protected:
    void SetUp() override { g_seen = SeenImport(); }
    ObjectDocument doc;
};

TEST_F(BmpPicture, WithoutAPictureCreatorTheRegistrysErrorComesBack)
{
    ASSERT_EQ(doc.db->RegisterObjectCreator(OBJECT_PICTURE, nullptr), 0);
    Bytes dib = MakeDib(8, 0);
    DebugOutputCapture capture;
    // The switch is global, so its old value is kept and put back for the tests that follow.
    const INT16 traceSwitch = GetDebugTraceSwitch();
    SetDebugTraceSwitch(1);
    // Starts as a non-null pointer that is never followed, so the null seen afterwards can only
    // have been stored by the call.
    CDocumentObject* object = reinterpret_cast<CDocumentObject*>(&dib);
    EXPECT_EQ(
        CreatePictureFromDib("PASTED.BMP", doc.db.get(), reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), &object),
        ERRORCODE_NoCreator);
    SetDebugTraceSwitch(traceSwitch);
    EXPECT_EQ(object, nullptr);
    // The header is traced even though no creator exists, so it was read before the registry
    // refused.
    EXPECT_EQ(capture.Text(), "BMP - w: 5, h: 3, bits: 8\r\n");
}

TEST_F(BmpPicture, TheCreatorGetsTheDibAsAnInMemoryBmpFileWithoutACopy)
{
    ASSERT_EQ(doc.db->RegisterObjectCreator(OBJECT_PICTURE, &RecordingPictureCreator), 0);
    struct Case {
        WORD bits;
        DWORD colorsUsed;
        DWORD colors;       // colour table entries the file header counts
        uint8_t secondRow;  // first byte of stored row 1
    } cases[] = {{8, 0, 256, 10}, {8, 2, 2, 10}, {1, 0, 2, 10}, {24, 0, 0, 10}};
    // The table entries set the data offset: 256 give 14 + 40 + 1024 = 1078, two give 62 and none
    // gives 54. The second case has 8 bits but states 2 used colours, so the offset must follow
    // the stated count and not the depth.
    for (const Case& c : cases) {
        // Marks failures with a number for the case, such as 8002 for 8 bits with 2 colours.
        SCOPED_TRACE(c.bits * 1000 + c.colorsUsed);
        g_seen = SeenImport();
        Bytes dib = MakeDib(c.bits, c.colorsUsed);
        // The creator writes into dib through changeDib, so the comparison needs an untouched
        // copy.
        Bytes original = dib;
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        g_seen.changeDib = header;
        CDocumentObject* object = nullptr;
        ASSERT_EQ(CreatePictureFromDib("PASTED.BMP", doc.db.get(), header, &object), 0);
        ASSERT_NE(object, nullptr);
        // The caller owns the object that the creator made.
        delete object;

        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.fileName, "PASTED.BMP");
        EXPECT_FALSE(g_seen.virtualName);
        EXPECT_FALSE(g_seen.dib);
        EXPECT_EQ(g_seen.flags, 1);
        ASSERT_EQ(g_seen.file.size(), 14 + original.size());
        EXPECT_EQ(g_seen.file[0], 'B');
        EXPECT_EQ(g_seen.file[1], 'M');
        EXPECT_EQ(static_cast<size_t>(GetLong(&g_seen.file[2])), 14 + original.size());
        EXPECT_EQ(GetLong(&g_seen.file[6]), 0);
        EXPECT_EQ(static_cast<DWORD>(GetLong(&g_seen.file[10])), 14 + 40 + 4 * c.colors);
        EXPECT_TRUE(std::equal(original.begin(), original.end(), g_seen.file.begin() + 14));
        EXPECT_EQ(g_seen.width, 5);
        EXPECT_EQ(g_seen.secondRowFirstByte, c.secondRow);
        // The file reads the caller's DIB itself.
        ASSERT_EQ(g_seen.fileAfterChange.size(), g_seen.file.size());
        // The first pixel byte, just after the colour table, shows the 0xEE that was written into
        // the caller's memory.
        EXPECT_EQ(g_seen.fileAfterChange[14 + 40 + 4 * c.colors], 0xEE);
    }
}

TEST_F(BmpPicture, FromADeviceBitmap)
{
    ASSERT_EQ(doc.db->RegisterObjectCreator(OBJECT_PICTURE, &RecordingPictureCreator), 0);
    HBITMAP bitmap = CreateBitmap(7, 4, 1, 8, nullptr);
    CDocumentObject* object = nullptr;
    ASSERT_EQ(CreatePictureFromBitmap("CLIP.BMP", doc.db.get(), bitmap, &object, HPALETTE()), 0);
    ASSERT_NE(object, nullptr);
    delete object;
    EXPECT_EQ(g_seen.fileName, "CLIP.BMP");
    EXPECT_EQ(g_seen.width, 7);
    // Must hold before the fixed offsets are read: the height at 22 ends at byte 25.
    ASSERT_GE(g_seen.file.size(), 30u);
    // Width and height lie 4 and 8 bytes into the DIB header, which follows the 14-byte file
    // header.
    EXPECT_EQ(GetLong(&g_seen.file[18]), 7);
    EXPECT_EQ(GetLong(&g_seen.file[22]), 4);
    DeleteObject(bitmap);

    // Cleared so that a call count of 0 proves that the null bitmap was refused before the creator
    // was reached.
    g_seen = SeenImport();
    EXPECT_EQ(CreatePictureFromBitmap("CLIP.BMP", doc.db.get(), HBITMAP(), &object, HPALETTE()), ERRORCODE_OutOfRange);
    // The variable still held the address of the deleted object; the failing call replaces it with
    // null.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_seen.calls, 0);
}

// A graphic record whose file is a path on disk, or that fails to open it.
class CBmpTestGraphic : public CGraphicRecordBase {
public:
    CBmpTestGraphic() : CGraphicRecordBase(0, nullptr, kType, nullptr) {}
    const char* GetSharedName() const override { return m_path.c_str(); }
    ERRORCODE RefreshInfo(BOOL) override { return 0; }
    ERRORCODE OpenFile(BOOL flag, CStorageFile* file) override
    {
        // Counted before the error is returned, so failed attempts are included.
        ++m_opens;
        m_flag = flag;
        if (m_openError)
            return m_openError;
        file->SetOpenMode(0);  // read only
        return file->SetName(m_path.c_str());
    }

    std::string m_path;
    ERRORCODE m_openError = 0;
    int m_opens = 0;
    BOOL m_flag = FALSE;
};

TEST(BmpGraphicRecord, HeaderAndRowsOfTheRecordsFile)
{
    CTestDirectory dir;
    // Four colours make the table 16 bytes long. Pixel values run up to 24, beyond the table, and
    // still come back unchanged, because rows are handed out as raw indexes.
    Bytes dib = MakeDib(8, 4);
    uint8_t fileHeader[14];
    MakeBmpFileHeader(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), fileHeader);
    CBmpTestGraphic graphic;
    graphic.m_path = dir.File("flower.bmp");
    {
        // The stream is closed at the end of this block, which puts the bytes on disk before the
        // record reads them.
        std::ofstream out(graphic.m_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(fileHeader), 14);
        out.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
    }

    // The resolution fields in this DIB are 0, so the values found below come from this global. It
    // is put back after the call because other tests share it.
    g_defaultImageResolution = CImageResolution{150, 120};
    CBmpInfo info;
    CGraphicInfo common;
    ASSERT_EQ(GetBmpInfo(&graphic, &info, &common), 0);
    g_defaultImageResolution = CImageResolution();
    EXPECT_EQ(info.m_header_size, 40u);
    EXPECT_EQ(info.m_bits_per_pixel, 8);
    EXPECT_EQ(info.m_compression, 0);
    EXPECT_EQ(info.m_data_offset, 14u + 40 + 16);
    EXPECT_EQ(common.m_width, 5);
    EXPECT_EQ(common.m_height, 3);
    EXPECT_EQ(common.m_x_resolution, 150);
    EXPECT_EQ(common.m_y_resolution, 120);
    EXPECT_EQ(common.m_kind_value, 2);
    EXPECT_TRUE(graphic.m_flag);

    {
        // The scope ends this source before the same path is overwritten further down.
        CBmpFileSource source(&graphic);
        CImageInfo description;
        ASSERT_EQ(source.GetInfo(&description), 0);
        EXPECT_EQ(description.m_kind, 1);
        EXPECT_EQ(description.m_width, 5);
        TestPalette palette;
        palette.m_count = 4;
        ASSERT_EQ(source.BeginRows(&palette), 0);
        EXPECT_EQ(palette.m_filled, 1);
        EXPECT_EQ(palette.rgb[3][2], 3);  // the stored entry's first byte is its blue
        uint8_t row[5];
        // Row 2 is asked for first, without rows 0 and 1; it starts at 10 * 2 = 20.
        ASSERT_EQ(source.ReadRow(2, row, 1, nullptr), 0);
        EXPECT_EQ(row[0], 20);
        EXPECT_EQ(row[4], 24);
        source.EndRows();
        EXPECT_FALSE(source.NeedsBackground());
    }

    // A file the record cannot open, and a file that is no BMP.
    graphic.m_openError = ERRORCODE_NotFound;
    EXPECT_EQ(GetBmpInfo(&graphic, &info, &common), ERRORCODE_NotFound);
    // Constructing a source over a record that cannot be opened does not fail; the record's own
    // error comes out of GetInfo.
    CBmpFileSource missing(&graphic);
    CImageInfo description;
    EXPECT_EQ(missing.GetInfo(&description), ERRORCODE_NotFound);
    graphic.m_openError = 0;
    // The temporary stream replaces the old contents and closes at the end of the statement, so
    // GetBmpInfo sees the new text with its wrong signature.
    std::ofstream(graphic.m_path, std::ios::binary) << "GIF89a and more bytes than a header";
    EXPECT_EQ(GetBmpInfo(&graphic, &info, &common), ERRORCODE_TypeOutOfRange);
}

TEST(BmpGraphicRecord, AnOpenDeviceIsUsedInPlaceOfTheRecordsFile)
{
    Bytes dib = MakeDib(24, 0);
    uint8_t fileHeader[14];
    CMemoryStorageFile file(FALSE);
    ASSERT_EQ(MakeBmpMemoryFile(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), fileHeader, &file), 0);
    // Its path stays empty, so the picture details can come only from the device given as the
    // second argument; the open count of 0 confirms that the record was not asked.
    CBmpTestGraphic graphic;
    CBmpFileSource source(&graphic, &file);
    CImageInfo description;
    ASSERT_EQ(source.GetInfo(&description), 0);
    EXPECT_EQ(description.m_kind, 2);
    EXPECT_EQ(description.m_planes, 3);
    EXPECT_EQ(graphic.m_opens, 0);
}

}  // namespace
