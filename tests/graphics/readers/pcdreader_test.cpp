/*
 * Checks the Photo CD reader from import to drawn rows, using image packs built in memory.
 * MakePack fills each resolution from the sample functions Luma, Chroma1 and Chroma2, and Expected
 * turns the same samples into colours, so rows can be checked without a sample picture.
 * PcdDocument supplies a document database whose Import returns a locked graphic record, and the
 * image source made from that record delivers the rows. The library object, its module
 * registration, the settings, the trace switch and the band budget are global, so tests that
 * change them set them back for those that follow.
 */
#include "graphics/readers/pcdreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pictures/readertable.h"
#include "graphics/records/graphicrecord.h"
#include "pageobjects/graphicimportinfo.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/module.h"
#include "storage/documentdatabase.h"
#include "tests/graphics/support/reader_support.h"
#include "tests/storage/support/blob_record.h"

using namespace readers;

namespace {

// The samples of a test pack at resolution index r: luma, then the two chroma components of
// each 2 x 2 block.
uint8_t Luma(int r, int x, int y) { return static_cast<uint8_t>((x * 3 + y * 5 + r * 40) & 0xFF); }
// Ranges over 110 to 199, on both sides of the 156 that Expected subtracts, so the colour
// difference takes both signs. For example (10, 3) gives 110 + 73 = 183.
uint8_t Chroma1(int x, int y) { return static_cast<uint8_t>(110 + (x * 7 + y) % 90); }
// Ranges over 100 to 179, around the 137 that Expected subtracts; (10, 3) gives 100 + 19 = 119.
// Neither chroma function takes the resolution index, so luma alone tells one resolution from
// another.
uint8_t Chroma2(int x, int y) { return static_cast<uint8_t>(100 + (x + y * 3) % 80); }

// An image pack from the format's public description: "PCD_IPI" in sector 1; each base
// resolution as pairs of rows, two luma rows then half-width rows of each chroma component.
std::vector<uint8_t> MakePack(int resolutions)
{
    // The highest index asked for sets the size, so the lower resolutions must lie before its end.
    // Luma needs width x height bytes and each chroma component a quarter of that, hence the
    // factor 3 / 2: 384 x 256 takes 147,456 bytes.
    const photocd::Resolution& last = photocd::BaseResolution(resolutions - 1);
    std::vector<uint8_t> pack(size_t(last.offset) + size_t(last.width) * last.height * 3 / 2);
    std::memcpy(pack.data() + 0x800, "PCD_IPI", 7);
    for (int r = 0; r < resolutions; ++r) {
        const photocd::Resolution& res = photocd::BaseResolution(r);
        for (int pair = 0; pair < res.height / 2; ++pair) {
            // A pair of rows fills 3 x width bytes: two luma rows and two half-width chroma rows.
            // At width 384, pair 5 starts 5,760 bytes after the resolution's offset.
            uint8_t* p = pack.data() + res.offset + size_t(pair) * 3 * res.width;
            for (int x = 0; x < res.width; ++x) {
                p[x] = Luma(r, x, 2 * pair);
                p[res.width + x] = Luma(r, x, 2 * pair + 1);
            }
            for (int x = 0; x < res.width / 2; ++x) {
                p[2 * res.width + x] = Chroma1(x, pair);
                p[2 * res.width + res.width / 2 + x] = Chroma2(x, pair);
            }
        }
    }
    return pack;
}

// PhotoYCC to RGB as the format's description gives it, in floating point.
void Expected(int r, int x, int y, uint8_t bgr[3])
{
    // Halving x and y gives all four pixels of a 2 x 2 block the same chroma sample, with no
    // smoothing between blocks. At index 1, pixel (0, 0) has luma 40 and chroma 110 and 100, so l
    // is 54.3, c1 is -102.0 and c2 is -67.4, which ends as blue 0, green 108, red 0.
    double l = 1.3584 * Luma(r, x, y), c1 = 2.2179 * (Chroma1(x / 2, y / 2) - 156.0),
           c2 = 1.8215 * (Chroma2(x / 2, y / 2) - 137.0);
    // Limits the value before rounding, since a negative or too large one would wrap in the cast
    // to a byte.
    auto clamp = [](double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    bgr[0] = clamp(l + c1);
    bgr[1] = clamp(l - 0.194 * c1 - 0.509 * c2);
    bgr[2] = clamp(l + c2);
}

// A document on a memory device, ready for imports. The device is declared before the database
// that holds its address, so it is destroyed after it.
struct PcdDocument {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    PcdDocument()
    {
        RegisterGraphicRecordType();
        RegisterGraphicReaders();
        // The library object outlives a single test. Unloading it makes the next import load it
        // again, which the trace test relies on for its LoadLibrary line.
        g_photoCdLibrary.Unload();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        EXPECT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        ReleaseRecord(db->NewRecord(2, 0), TRUE);
    }
    // Adds the file to the document and locks the resulting record, which the caller must release.
    // Null means that the import gave no positive number, that the lock failed or that the record
    // is of another class.
    CGraphicRecord* Import(const std::string& path)
    {
        CGraphicImportInfo info;
        info.m_fileName = path.c_str();
        info.m_flags = 0;
        LONG number = db->AddGraphicRecordRef(&info);
        ERRORCODE e = 0;
        return number > 0 ? dynamic_cast<CGraphicRecord*>(db->LockRecord(number, &e, CGraphicRecord::kType)) : nullptr;
    }
};

TEST(PcdReader, NearestResolutionLooksBelowFirst)
{
    // Bits 0, 1 and 4 are present and 2 is wanted: index 1 is one step below, so it wins over 4,
    // two steps above.
    EXPECT_EQ(NearestPhotoCdResolution(0b10011, 2), 1);
    // With nothing at or below the wanted index, the search goes upwards and finds 4.
    EXPECT_EQ(NearestPhotoCdResolution(0b10000, 2), 4);
    EXPECT_EQ(NearestPhotoCdResolution(0b100, 2), 2);
    EXPECT_EQ(NearestPhotoCdResolution(0, 2), -1);
    EXPECT_EQ(NearestPhotoCdResolution(1u << 20, 2), -1);  // 18 away
}

// The parameter is the band budget, which must not alter the colours.
class PcdBands : public ::testing::TestWithParam<int32_t> {};

TEST_P(PcdBands, RowsAreThePacksColoursWithAndWithoutABand)
{
    CTestDirectory dir("orv-pcd");
    WriteBytes(dir.File("IMG0001.PCD"), MakePack(2));
    PcdDocument doc;
    CGraphicRecord* graphic = doc.Import(dir.File("IMG0001.PCD"));
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_graphic_kind, GRAPHIC_PHOTOCD);
    // Drawn from the disc: the Draft index, 1 (Base/4).
    EXPECT_EQ(graphic->m_width, 384);
    EXPECT_EQ(graphic->m_height, 256);
    // The density follows the index: 384 / 192 here and 768 / 384 in the proof test are both 2, so
    // the picture keeps its size on the page at either resolution.
    EXPECT_EQ(graphic->m_x_resolution, 192);
    // The budget is a static member, so it is set before the source is created and put back once
    // the source is gone.
    const int32_t saved = CPcdImageSource::s_bandBudget;
    CPcdImageSource::s_bandBudget = GetParam();
    std::unique_ptr<CImageSource> source(graphic->CreateImageSource(TRUE, nullptr));
    CImageInfo info;
    ASSERT_EQ(source->QueryInfo(&info), ERRORCODE_None);
    // Red at byte 2 means blue, green, red order, the order in which Expected fills its array.
    EXPECT_EQ(info.m_red_offset, 2);
    ASSERT_EQ(source->BeginRead(nullptr), ERRORCODE_None);
    // Room for five rows. Row 251 is odd, so that run starts on the second row of a chroma pair,
    // while 0 and 120 start on the first.
    std::vector<uint8_t> rows(size_t(info.m_row_bytes) * 5);
    // The last rows, then the first ones, then a middle run.
    for (int first : {251, 0, 120}) {
        ASSERT_EQ(source->ReadRows(first, rows.data(), 5), ERRORCODE_None) << first;
        for (int y = first; y < first + 5; ++y)
            for (int x = 0; x < 384; x += 7) {
                uint8_t want[3];
                Expected(1, x, y, want);
                // Rows lie m_row_bytes apart, which may be more than the 3 x 384 bytes of pixels.
                // The step of 7 in x meets even and odd columns, thus both halves of a chroma
                // block.
                const uint8_t* got = rows.data() + size_t(y - first) * info.m_row_bytes + 3 * x;
                // Expected rounds a floating-point result, so a difference of one level either way
                // is accepted.
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got[c], want[c], 1) << x << "," << y << " channel " << c;
            }
    }
    // The source goes before the record it was created from is released.
    source.reset();
    CPcdImageSource::s_bandBudget = saved;
    ReleaseRecord(graphic);
}

INSTANTIATE_TEST_SUITE_P(Budgets, PcdBands, ::testing::Values(64000, 0, 3000),
                         [](const auto& info) { return "Band" + std::to_string(info.param); });

TEST(PcdReader, ProofIndexFallsBackToWhatThePackHolds)
{
    CTestDirectory dir("orv-pcd");
    // A.PCD holds indexes 0 to 2 and B.PCD index 0 alone, so the same setting has to give
    // different sizes.
    WriteBytes(dir.File("A.PCD"), MakePack(3));
    WriteBytes(dir.File("B.PCD"), MakePack(1));
    PcdDocument doc;
    g_photoCdSettings.m_draft = 2;
    CGraphicRecord* full = doc.Import(dir.File("A.PCD"));
    CGraphicRecord* small = doc.Import(dir.File("B.PCD"));
    // Put back before the assertions, because a failing ASSERT leaves the test at once.
    g_photoCdSettings.m_draft = 1;
    ASSERT_NE(full, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(full->m_width, 768);
    EXPECT_EQ(full->m_x_resolution, 384);
    EXPECT_EQ(small->m_width, 192);  // only Base/16 there: index 0
    ReleaseRecord(full);
    ReleaseRecord(small);
}

// Each expected line, in this order, in the trace (other lines may come between).
void ExpectLinesInOrder(const std::string& trace, const std::vector<std::string>& lines)
{
    // The search resumes after the end of the last match, so a line listed twice must occur twice
    // and a line out of order is not found.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << trace;
        at = found + line.size();
    }
}

TEST(PcdReader, TraceLinesFollowTheSteps)
{
    CTestDirectory dir("orv-pcd");
    const std::string path = dir.File("T.PCD");
    WriteBytes(path, MakePack(2));
    // Each import a file of its own: a file already in the document is not examined again.
    WriteBytes(dir.File("U.PCD"), MakePack(2));
    WriteBytes(dir.File("V.PCD"), MakePack(2));
    PcdDocument doc;
    // A copy of the settings, since the refused import below needs values that no other test
    // should see.
    const CPhotoCdSettings saved = g_photoCdSettings;
    DebugOutputCapture capture;
    SetDebugTraceSwitch(1);
    CGraphicRecord* graphic = doc.Import(path);
    // The text is copied before Clear, so each of the three imports is judged by its own lines.
    const std::string opened = capture.Text();
    capture.Clear();
    // No index within 15 of 20 is in a pack of two.
    SetPhotoCdSettings(CPhotoCdSettings{20, 20});
    CGraphicRecord* none = doc.Import(dir.File("U.PCD"));
    const std::string refused = capture.Text();
    capture.Clear();
    SetPhotoCdSettings(saved);
    // Both steps are needed: without the registration a new load fails, and without Unload the
    // library already loaded would go on serving.
    UnregisterBuiltinModule("PCDLIB.DLL");
    g_photoCdLibrary.Unload();
    CGraphicRecord* missing = doc.Import(dir.File("V.PCD"));
    const std::string unloaded = capture.Text();
    // Trace, registration and library are restored ahead of the assertions, so a failure below
    // does not disturb later tests.
    SetDebugTraceSwitch(0);
    photocd::RegisterPhotoCdLibrary();
    g_photoCdLibrary.Unload();

    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->m_width, 384);  // Draft: index 1
    ReleaseRecord(graphic);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(missing, nullptr);
    // The first entry stops at the opening quote, so what follows it on that line is not checked.
    // The 3 after lRes has bits 0 and 1 set, matching a pack of two resolutions.
    ExpectLinesInOrder(opened, {"PCDHelper::init(\"", "OpenPCD...\r\n", "PCD.Open(\"" + path + "\")...\r\n",
                                "Open(): IsValid...\r\n", "IsValid(): Enter...\r\n",
                                "IsValid(): LoadLibrary(\"PCDLIB.DLL\")...\r\n", "IsValid(): GetEntryPoints()...\r\n",
                                "IsValid(): Success()...\r\n", "Open(): m_PCDopen()...\r\n", "Opened '" + path + "'...\r\n",
                                "ReadImageInfo...\r\n", "Got info for PCD file!\r\n", "Got count 1 with lRes 3.\r\n",
                                "Got bound (0, 0, 384, 256)\r\n"});
    EXPECT_EQ(opened.find("Got error"), std::string::npos);
    ExpectLinesInOrder(refused, {"Got count 1 with lRes 3.\r\n", "Resolution not supported.\r\n", "*** Got error 3003 ***\r\n"});
    ExpectLinesInOrder(unloaded, {"IsValid(): Enter...\r\n", "IsValid(): Failed()...\r\n", "*** Got error -1 ***\r\n"});
}

TEST(PcdReader, WithoutTheLibraryExaminingAnswersMinusOne)
{
    CTestDirectory dir("orv-pcd");
    WriteBytes(dir.File("C.PCD"), MakePack(2));
    PcdDocument doc;
    UnregisterBuiltinModule("PCDLIB.DLL");
    g_photoCdLibrary.Unload();
    EXPECT_EQ(doc.Import(dir.File("C.PCD")), nullptr);
    // The missing library is told apart from a bad file by this value; the second import below
    // ends with another error.
    EXPECT_EQ(doc.db->m_lastError, -1);
    EXPECT_FALSE(g_photoCdLibrary.IsValid());
    // Registering alone does not suffice to start afresh; Unload follows so that the next import
    // tries the load again.
    photocd::RegisterPhotoCdLibrary();
    g_photoCdLibrary.Unload();
    // Not an image pack: the library's error is a missing file.
    WriteBytes(dir.File("D.PCD"), std::vector<uint8_t>(5000, 1));
    // The 5,000 bytes reach past 0x800, so the place of the signature exists but holds ones
    // instead of "PCD_IPI".
    EXPECT_EQ(doc.Import(dir.File("D.PCD")), nullptr);
    EXPECT_EQ(doc.db->m_lastError, ERRORCODE_NoName);
}

}  // namespace
