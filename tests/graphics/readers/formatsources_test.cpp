// The format readers on graphic records: files made by the distribution's tools are imported
// into a document, examined and read through their image sources, row for row equal to the
// tools' own decoding.
#include <gtest/gtest.h>
#include <ostream>

#include <cstring>
#include <memory>

#include "graphics/pictures/readertable.h"
#include "graphics/readers/psdreader.h"
#include "graphics/readers/tiffreader.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"
#include "storage/documentdatabase.h"
#include "tests/graphics/support/reader_support.h"
#include "tests/pageobjects/testpalette.h"
#include "tests/storage/support/blob_record.h"

using namespace readers;

namespace {

// A new in-memory document with the graphic record type and readers registered, into which a test
// imports files. The database is given the address of the device, so the device is declared first:
// members are destroyed in reverse order, and the database goes while its device still exists.
struct Document {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;

    Document()
    {
        RegisterGraphicRecordType();
        RegisterGraphicReaders();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        // EXPECT and not ASSERT: the ASSERT macros return from the function, which a constructor
        // does not allow. Import and RgbRows use EXPECT as well, because they return values.
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        CDatabaseRecord* directory = db->NewRecord(2, 0);
        ReleaseRecord(directory, TRUE);
    }
    // Adds the file to the document and returns its record locked, or null if no record number was
    // given or the locked record is not a graphic. The caller ends the lock with ReleaseRecord,
    // after destroying any image source made from the record.
    CGraphicRecord* Import(const std::string& path)
    {
        CGraphicImportInfo info;
        info.m_fileName = path.c_str();
        info.m_flags = 0;
        LONG number = db->AddGraphicRecordRef(&info);
        EXPECT_GT(number, 0) << path << " " << db->m_lastError;
        ERRORCODE e = 0;
        return number > 0 ? dynamic_cast<CGraphicRecord*>(db->LockRecord(number, &e, CGraphicRecord::kType)) : nullptr;
    }
};

// The source's rows as RGB (through the palette for indexed images) and its mask.
std::vector<uint8_t> RgbRows(CImageSource* source, std::vector<uint8_t>* mask = nullptr)
{
    CImageInfo info;
    EXPECT_EQ(source->QueryInfo(&info), ERRORCODE_None);
    TestPalette palette;
    // A count of 0 marks an image without a palette; BeginRead then gets null and no default
    // palette is made.
    palette.m_count = info.m_palette_entries > 0 ? info.m_palette_entries : 0;
    EXPECT_EQ(source->BeginRead(palette.m_count ? &palette : nullptr), ERRORCODE_None);
    // The source had no colours of its own to give, as with a CUT file that lacks its palette
    // file, so the default ones stand in.
    if (palette.m_count && !palette.m_filled)
        MakeDefaultPalette(info, &palette);
    std::vector<uint8_t> row(static_cast<size_t>(info.m_row_bytes)),
        maskRow(static_cast<size_t>(info.m_mask_row_width));
    std::vector<uint8_t> rgb;
    // Bottom row first: every source positions itself by row index.
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(info.m_height));
    for (int y = info.m_height - 1; y >= 0; --y) {
        // Rows go into their slot by y, so the RGB result is top down whatever the reading order.
        // The mask is appended as it is read, so it comes out bottom row first and the caller has
        // to turn it.
        EXPECT_EQ(source->ReadRows(y, row.data(), 1, info.m_has_mask ? maskRow.data() : nullptr), ERRORCODE_None) << y;
        for (int x = 0; x < info.m_width; ++x) {
            // Kind 2 holds three bytes a pixel, copied as they are; otherwise each byte is an
            // index looked up in the palette.
            if (info.m_kind == 2)
                rows[y].insert(rows[y].end(), row.begin() + 3 * x, row.begin() + 3 * x + 3);
            else
                rows[y].insert(rows[y].end(), palette.rgb[row[x]], palette.rgb[row[x]] + 3);
            if (mask && info.m_has_mask)
                mask->push_back(maskRow[x]);
        }
    }
    for (auto& r : rows)
        rgb.insert(rgb.end(), r.begin(), r.end());
    source->EndRead();
    return rgb;
}

// One format variant: the command in encode runs in the test directory and must write the file
// named in file, which is then imported and must be recognised as kind.
struct FormatCase {
    const char* name;
    const char* file;
    int kind;
    int colours;
    const char* encode;  // in.ppm to the file
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter in
// failure messages.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name << " (" << c.file << ")"; }

class FormatSources : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatSources, ImportedFilesDrawAsTheToolsDecodeThem)
{
    const FormatCase& c = GetParam();
    CTestDirectory dir("orv-formats");
    // The odd sizes reach the edges of the formats: 43 four-bit pixels end in half a byte, and 27
    // rows in strips of 4 leave a last strip of 3.
    WritePnm(dir.File("in.ppm"), MakePattern(43, 27, 3, c.colours));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && " + c.encode));
    // The reference is decoded from the encoded file, not taken from in.ppm, so any colour change
    // made by the encoder is in both sides of the comparison. It is raw RGB, top row first: 43 *
    // 27 * 3 = 3483 bytes.
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert '" + c.file + "[0]' -depth 8 rgb:ref.rgb"));
    std::vector<uint8_t> ref = ReadBytes(dir.File("ref.rgb"));
    Document doc;
    CGraphicRecord* graphic = doc.Import(dir.File(c.file));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_graphic_kind, c.kind);
    EXPECT_EQ(graphic->m_width, 43);
    EXPECT_EQ(graphic->m_height, 27);
    EXPECT_EQ(graphic->m_state, GRAPHIC_STATE_EXAMINED);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(RgbRows(source.get()), ref);
    // The source was made by the record, so it is destroyed before the record is released.
    source.reset();
    ReleaseRecord(graphic);
}

// The name field becomes the end of the test's name, as in
// Formats/FormatSources.ImportedFilesDrawAsTheToolsDecodeThem/Gif, so names must be unique and
// free of spaces. Indexed cases keep the colours within what the index can hold, such as 16 for
// four bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatSources,
    ::testing::Values(FormatCase{"Gif", "out.gif", GRAPHIC_GIF, 150, "ppmtogif in.ppm > out.gif"},
                      FormatCase{"GifInterlaced", "out.gif", GRAPHIC_GIF, 150, "ppmtogif -interlace in.ppm > out.gif"},
                      FormatCase{"TiffRgbLzw", "out.tif", GRAPHIC_TIFF, 256,
                                 "pnmtotiff -truecolor -lzw -predictor 2 -rowsperstrip 4 in.ppm > out.tif"},
                      FormatCase{"TiffPalette", "out.tif", GRAPHIC_TIFF, 60, "pnmtotiff -packbits in.ppm > out.tif"},
                      FormatCase{"TiffFourBitPalette", "out.tif", GRAPHIC_TIFF, 16,
                                 "pnmtotiff -none -indexbits 4 in.ppm > out.tif"},
                      FormatCase{"Pcx256", "out.pcx", GRAPHIC_PCX, 200, "ppmtopcx -8bit in.ppm > out.pcx"},
                      FormatCase{"PcxFourPlanes", "out.pcx", GRAPHIC_PCX, 16, "ppmtopcx in.ppm > out.pcx"},
                      FormatCase{"Pcx24", "out.pcx", GRAPHIC_PCX, 256, "ppmtopcx -24bit in.ppm > out.pcx"},
                      FormatCase{"Psd", "out.psd", GRAPHIC_PSD, 256, "convert in.ppm -depth 8 out.psd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatSources, PsdMaskAndResolution)
{
    CTestDirectory dir("orv-formats");
    WritePnm(dir.File("in.ppm"), MakePattern(20, 12, 3, 256));
    // The alpha is j/h, the row over the height: 0 in the top row and 11/12 in the last. Since
    // every row differs, a mask read upside down or shifted by a row cannot match.
    ASSERT_TRUE(RunTool("cd " + dir.Path() +
                        " && convert in.ppm -depth 8 -alpha set -channel A -fx 'j/h' +channel -density 150 -units "
                        "PixelsPerInch out.psd"));
    ASSERT_TRUE(RunTool("cd " + dir.Path() + " && convert 'out.psd[0]' -depth 8 -alpha extract gray:alpha.raw"));
    Document doc;
    CGraphicRecord* graphic = doc.Import(dir.File("out.psd"));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_x_resolution, 150);
    EXPECT_TRUE(graphic->GetReader()->HasAlphaChannel());
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    std::vector<uint8_t> mask;
    std::vector<uint8_t> rgb = RgbRows(source.get(), &mask);
    // The colours must come through unblended, even in the top row where alpha is 0.
    EXPECT_EQ(rgb, ReadPnm(dir.File("in.ppm")).bytes);
    // The mask rows were read bottom up: turn them back.
    std::vector<uint8_t> topDown;
    // Rows are 20 bytes: display row 0 is the last one read, at bytes 220 to 239 of the mask.
    for (int y = 0; y < 12; ++y)
        topDown.insert(topDown.end(), mask.begin() + (11 - y) * 20, mask.begin() + (12 - y) * 20);
    EXPECT_EQ(topDown, ReadBytes(dir.File("alpha.raw")));
    source.reset();
    ReleaseRecord(graphic);
}

TEST(FormatSources, CutWithAndWithoutItsPaletteFile)
{
    CTestDirectory dir("orv-formats");
    // 3 x 2, rows 1 2 3 / 4 4 4; palette entry n is (n, 2n, 3n).
    std::vector<uint8_t> cut = {3, 0, 2, 0, 0, 0, 5, 0, 3, 1, 2, 3, 0, 3, 0, 0x83, 4, 0};
    // After the 6-byte header, the first row has count 5, a literal packet of 3 and the closing
    // zero; the second has count 3, with 0x83 4 as a run of three.
    WriteBytes(dir.File("FISH.CUT"), cut);
    Document doc;
    {
        CGraphicRecord* graphic = doc.Import(dir.File("FISH.CUT"));
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->m_graphic_kind, GRAPHIC_CUT);
        std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
        // No palette file: grey levels.
        EXPECT_EQ(RgbRows(source.get()), (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
        source.reset();
        ReleaseRecord(graphic);
    }
    // The plain layout without padding: 256 entries of 6 bytes. Only the low byte of each 16-bit
    // value is filled, and products wrap at 256, so entry 100 is (100, 200, 44).
    std::vector<uint8_t> pal(40 + 1536);
    pal[2] = 0xE2;
    for (int n = 0; n < 256; ++n)
        for (int c = 0; c < 3; ++c)
            pal[40 + 6 * n + 2 * c] = static_cast<uint8_t>(n * (c + 1));
    WriteBytes(dir.File("FISH.PAL"), pal);
    WriteBytes(dir.File("FISH2.CUT"), cut);
    // The palette file has to be beside the image, under the same base name, before the import and
    // the read that follow.
    WriteBytes(dir.File("FISH2.PAL"), pal);
    CGraphicRecord* graphic = doc.Import(dir.File("FISH2.CUT"));
    ASSERT_NE(graphic, nullptr);
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    EXPECT_EQ(RgbRows(source.get()), (std::vector<uint8_t>{1, 2, 3, 2, 4, 6, 3, 6, 9, 4, 8, 12, 4, 8, 12, 4, 8, 12}));
    source.reset();
    ReleaseRecord(graphic);
}

TEST(FormatSources, StoredBlocksHaveTheirSizes)
{
    CTestDirectory dir("orv-formats");
    WritePnm(dir.File("in.ppm"), MakePattern(8, 8, 3, 16));
    ASSERT_TRUE(RunTool("cd " + dir.Path() +
                        " && ppmtogif in.ppm > a.gif && ppmtopcx in.ppm > a.pcx && pnmtotiff in.ppm > a.tif"));
    Document doc;
    // Sizes in bytes of the information each reader stores, not of the image files. The announced
    // size and the bytes really written are both checked, so a change to either one shows here.
    const std::pair<const char*, LONG> sizes[] = {{"a.gif", 8}, {"a.pcx", 60}, {"a.tif", 50}};
    for (const auto& [file, size] : sizes) {
        CGraphicRecord* graphic = doc.Import(dir.File(file));
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->GetReader()->GetStoredInfoSize(), size) << file;
        CByteVectorDevice out;
        ASSERT_EQ(graphic->GetReader()->WriteStoredInfo(&out), ERRORCODE_None);
        EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), size) << file;
        ReleaseRecord(graphic);
    }
}

}  // namespace
