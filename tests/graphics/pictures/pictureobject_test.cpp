#include "graphics/pictures/pictureobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pictures/readertable.h"
#include "graphics/pictures/vectorpictures.h"
#include "graphics/records/graphicreader.h"
#include "graphics/records/graphicrecord.h"
#include "graphics/vector/cgmplayer.h"
#include "graphics/vector/wmfpicture.h"
#include "pageobjects/bmpfile.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/rendercontext.h"
#include "storage/color.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/graphics/support/memorysource.h"
#include "tests/graphics/support/reader_support.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/platform/gdi/print_support.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/support/test_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 24-bit BMP file: left half red, right half blue, the top row green.
Bytes BmpFile(int w, int h)
{
    const int stride = (w * 3 + 3) & ~3;
    Bytes dib(40 + static_cast<size_t>(stride) * h, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    InitBitmapInfoHeader(header, w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = dib.data() + 40 + static_cast<size_t>(h - 1 - y) * stride + 3 * x;
            p[0] = x >= w / 2 && y > 0 ? 255 : 0;
            p[1] = y == 0 ? 255 : 0;
            p[2] = x < w / 2 && y > 0 ? 255 : 0;
        }
    uint8_t fileHeader[14];
    MakeBmpFileHeader(header, fileHeader);
    Bytes file(fileHeader, fileHeader + 14);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

std::vector<COLORREF> PixelsOf(const DibTarget& t, int width, int height)
{
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(t.Pixel(x, y));
    return pixels;
}

// A new document over the device: its preview (record 1) and its directory (record 2).
std::unique_ptr<CDocumentDatabase> NewDocument(CByteVectorDevice* device)
{
    auto db = std::make_unique<CDocumentDatabase>(device, nullptr);
    db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
    EXPECT_EQ(db->CreateNew(0), 0);
    ReleaseRecord(db->NewRecord(1, 0));
    CDatabaseRecord* directory = db->NewRecord(2, 0);
    EXPECT_NE(directory, nullptr);
    ReleaseRecord(directory, TRUE);
    return db;
}

struct PictureDocument : testing::Test {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CTestDirectory dir{"orv-pictureobject"};
    DibTarget target{120, 80, 24};
    CRenderContext rc;

    void SetUp() override
    {
        RegisterGraphicRecordType();
        RegisterGraphicReaders();
        RegisterPageObjectTypes();
        RegisterPictureObjectTypes();
        db = NewDocument(&device);
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = 1800;  // one document unit a pixel
        rc.DetectRasterType(target.Hdc(), 0);
        target.Fill(WHITENESS);
    }
    void TearDown() override { SetImageCacheFactory(nullptr); }

    std::string WriteBmp(const std::string& name, int w, int h)
    {
        const std::string path = dir.File(name);
        const Bytes bytes = BmpFile(w, h);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Flags 0 clear the cache flag: a CGM then reads its descriptors only.
    std::unique_ptr<CPictureObject> Import(const std::string& path, WORD flags = 0)
    {
        CGraphicImportInfo info;
        info.m_fileName = path.c_str();
        info.m_flags = flags;
        CDocumentObject* object = nullptr;
        EXPECT_EQ(db->CallObjectCreator(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&info), &object), 0);
        return std::unique_ptr<CPictureObject>(dynamic_cast<CPictureObject*>(object));
    }
    COLORREF At(int x, int y) const { return target.Pixel(x, y); }
    // A BMP picture placed at (10, 10)-(50, 30) and drawn once; the page's pixels in *drawn.
    std::unique_ptr<CPictureObject> DrawnBmp(const std::string& name, std::vector<COLORREF>* drawn)
    {
        std::unique_ptr<CPictureObject> picture = Import(WriteBmp(name, 8, 4));
        if (picture) {
            picture->SetUnrotatedRect(10, 10, 50, 30);
            EXPECT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
            *drawn = PixelsOf(target, 120, 80);
        }
        return picture;
    }
    // Draws with input waiting at every step, each call going on with what the one before
    // handed back, and calls between for each handed back; the last answer, the calls in *passes.
    CRenderResult* DrawWithInputWaiting(CPictureObject* picture, int* passes, const std::function<void()>& between = {})
    {
        rc.SetAbortCallback([](void*) -> BOOL { return TRUE; }, nullptr);
        CRenderResult* result = picture->Draw(&rc, nullptr, nullptr, nullptr, 0);
        *passes = 1;
        while (result && !IsRenderErrorRecord(result) && *passes < 1000) {
            if (between)
                between();
            result = picture->Draw(&rc, nullptr, nullptr, result, 0);
            ++*passes;
        }
        rc.SetAbortCallback(nullptr, nullptr);
        return result;
    }
    // The pixels of a drawing that completes into a fresh white page.
    std::vector<COLORREF> DrawnAfresh(CPictureObject* picture)
    {
        DibTarget page(120, 80, 24);
        page.Fill(WHITENESS);
        rc.m_hDC = page.Hdc();
        EXPECT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
        rc.m_hDC = target.Hdc();
        return PixelsOf(page, 120, 80);
    }
};

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kWhite = RGB(255, 255, 255);

TEST_F(PictureDocument, AnImportedBmpDrawsScaledCroppedAndFlipped)
{
    std::unique_ptr<CPictureObject> picture = Import(WriteBmp("halves.bmp", 8, 4));
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->m_picture.m_graphic, 0);
    SIZE natural;
    ASSERT_TRUE(picture->GetNaturalSize(&natural));
    char name[32];
    ASSERT_TRUE(picture->GetDescription(name, sizeof name));
    EXPECT_STREQ(name, "halves.bmp");
    EXPECT_TRUE(picture->IsOpaque(&rc));

    picture->SetUnrotatedRect(10, 10, 50, 30);  // 5 x enlarged
    ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(At(12, 20), kRed);
    EXPECT_EQ(At(48, 20), kBlue);
    EXPECT_EQ(At(30, 11), kGreen);
    EXPECT_EQ(At(9, 20), kWhite);

    // Cropped to its right half: the blue half fills the frame.
    target.Fill(WHITENESS);
    picture->m_common.m_cropLeft = 0.5;
    picture->SetUnrotatedRect(60, 10, 100, 30);
    ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(At(62, 20), kBlue);
    EXPECT_EQ(At(98, 20), kBlue);
    EXPECT_EQ(At(58, 20), kWhite);

    // Uncropped and flipped both ways: blue left, the green row at the bottom.
    target.Fill(WHITENESS);
    picture->m_common.m_cropLeft = 0;
    picture->SetUnrotatedRect(10, 40, 50, 60);
    picture->m_common.m_objectFlags |= OBJECT_FLIP_H | OBJECT_FLIP_V;
    ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(At(12, 45), kBlue);
    EXPECT_EQ(At(48, 45), kRed);
    EXPECT_EQ(At(30, 59), kGreen);
    picture->ReleaseReferences();
}

// A picture hides what lies beneath it only when upright and inside its image: a turned one,
// by however little, never does, nor one cropped past the image's edge, nor a vector picture.
TEST_F(PictureDocument, ATurnedPictureIsNeverOpaque)
{
    const std::string bmp = WriteBmp("opaque.bmp", 8, 4);
    const std::string cgm = dir.File("opaque.cgm");
    {
        const Bytes bytes = vectortest::SampleCgm();
        std::ofstream(cgm, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const struct Case {
        const char* name;
        const std::string* path;
        double angle;
        double cropLeft, cropTop, cropRight, cropBottom;
        bool opaque;
    } cases[] = {
        {"upright", &bmp, 0.0, 0, 0, 1, 1, true},
        {"cropped inside", &bmp, 0.0, 0.1, 0.1, 0.9, 0.9, true},
        {"turned", &bmp, 0.5, 0, 0, 1, 1, false},
        {"turned a little", &bmp, 1e-6, 0, 0, 1, 1, false},
        {"turned half round", &bmp, M_PI, 0.1, 0.1, 0.9, 0.9, false},
        {"cropped past the left", &bmp, 0.0, -0.1, 0, 1, 1, false},
        {"cropped past the bottom", &bmp, 0.0, 0, 0, 1, 1.2, false},
        {"vector", &cgm, 0.0, 0, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPictureObject> picture = Import(*c.path);
        ASSERT_NE(picture, nullptr);
        picture->SetUnrotatedRect(10, 10, 50, 30);
        picture->m_common.m_angle = c.angle;
        picture->m_common.m_cropLeft = c.cropLeft, picture->m_common.m_cropTop = c.cropTop;
        picture->m_common.m_cropRight = c.cropRight, picture->m_common.m_cropBottom = c.cropBottom;
        EXPECT_EQ(picture->IsOpaque(&rc) != FALSE, c.opaque);
        picture->ReleaseReferences();
    }
}

TEST_F(PictureDocument, AMissingFileDrawsTheQuestionMarkAndTheRestOfThePageStillDraws)
{
    const std::string gone = WriteBmp("gone.bmp", 8, 4);
    std::unique_ptr<CPictureObject> missing = Import(gone);
    std::unique_ptr<CPictureObject> present = Import(WriteBmp("here.bmp", 8, 4));
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(present, nullptr);
    ASSERT_EQ(std::remove(gone.c_str()), 0);
    missing->SetUnrotatedRect(0, 0, 64, 64);
    present->SetUnrotatedRect(70, 10, 110, 30);
    rc.m_noOverlay = 0;  // placeholders show on the screen
    EXPECT_EQ(missing->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(present->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    // The question mark's set bits show the background (white), the rest the picture colour
    // (black): its first row 0x3C, its sixth row blank.
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(At(x, 0), x % 8 >= 2 && x % 8 <= 5 ? kWhite : RGB(0, 0, 0)) << x;
        EXPECT_EQ(At(x, 5), RGB(0, 0, 0)) << x;
    }
    EXPECT_EQ(At(72, 20), kRed);
    CGraphicRecord* record = missing->LockGraphicRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->m_state, GRAPHIC_STATE_EXAMINED);
    ReleaseRecordReadOnly(record);
    missing->ReleaseReferences();
    present->ReleaseReferences();
}

TEST_F(PictureDocument, StoredFormRoundTripsAndTheOlderTypeReadsAsAPicture)
{
    std::unique_ptr<CPictureObject> picture = Import(WriteBmp("stored.bmp", 8, 4));
    ASSERT_NE(picture, nullptr);
    picture->SetUnrotatedRect(10, 10, 50, 30);
    picture->m_picture.m_color = 0x01020304;
    picture->m_picture.m_option2 = 7;
    CByteVectorDevice out;
    ASSERT_EQ(picture->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), picture->GetStorageSize(&out));
    for (int16_t type : {int16_t{1}, int16_t{4}}) {
        CDocumentObject* object = nullptr;
        ASSERT_EQ(db->CallObjectCreator(type, 0, &object), 0);
        std::unique_ptr<CPictureObject> back(dynamic_cast<CPictureObject*>(object));
        ASSERT_NE(back, nullptr);
        CByteVectorDevice in(out.Bytes());
        ASSERT_EQ(back->Read(&in), 0);
        EXPECT_EQ(back->m_type, OBJECT_PICTURE) << type;
        EXPECT_EQ(back->m_picture.m_graphic, picture->m_picture.m_graphic);
        EXPECT_EQ(back->m_picture.m_color, 0x01020304);
        EXPECT_EQ(back->m_picture.m_option2, 7);
        EXPECT_EQ(back->m_common.m_handleFlags & HANDLE_ROTATE, 0);  // raster pictures have no rotate handle
        CByteVectorDevice again;
        ASSERT_EQ(back->Write(&again), 0);
        ASSERT_EQ(again.Bytes().size(), out.Bytes().size());
        EXPECT_TRUE(std::equal(out.Bytes().end() - 22, out.Bytes().end(), again.Bytes().end() - 22)) << type;
    }
    picture->ReleaseReferences();
}

// The cache's temporary file goes under the test's own directory.
class ScopedTempDirectory {
public:
    explicit ScopedTempDirectory(const std::string& path)
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_old = old, m_had = true;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTempDirectory()
    {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string m_old;
    bool m_had = false;
};

// A CGM whose one drawn line, 10 units wide, runs from (100, 200) to (500, 400) of a
// 1000 x 1000 extent: drawn bounds x 95-505, y 195-405; widened for the pen (four widths)
// x 60-540, y 160-440. Without the line only the descriptors.
Bytes LineCgm(bool withLine)
{
    vectortest::CgmWriter w;
    w.Element(0, 1, w.P().Text("line"));
    w.Element(0, 3, w.P().Text("p"));
    w.Element(2, 6, w.P().Point(0, 0).Point(1000, 1000));
    w.Element(0, 4);
    if (withLine) {
        w.Element(5, 3, w.P().Vdc(10));
        w.Element(4, 1, w.P().Point(100, 200).Point(500, 400));
    }
    w.Element(0, 5);
    w.Element(0, 2);
    return w.out;
}

TEST_F(PictureDocument, TheOlderFormFitsACgmPictureToItsDrawing)
{
    struct Case {
        const char* name;
        bool cgm, line;
        int16_t storedType;
        double angle;
        RECT expected;
    };
    // The older frame showed the widened bounds at 10 document units a CGM unit; the fitted
    // frame shows the drawn bounds at the same scale.
    const RECT old{1000, 2000, 5800, 4800};
    const Case cases[] = {
        {"older CGM", true, true, 4, 0.0, RECT{1350, 2350, 5450, 4450}},
        {"older CGM turned", true, true, 4, 0.5, RECT{1350, 2350, 5450, 4450}},
        {"older CGM without drawing", true, false, 4, 0.0, old},
        {"CGM picture", true, true, 1, 0.0, old},
        {"older BMP", false, false, 4, 0.0, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + (c.cgm ? ".cgm" : ".bmp"));
        if (c.cgm) {
            const Bytes cgm = LineCgm(c.line);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(cgm.data()), static_cast<std::streamsize>(cgm.size()));
        } else {
            WriteBmp(std::string(c.name) + ".bmp", 8, 4);
        }
        // The full scan finds the drawing's bounds.
        std::unique_ptr<CPictureObject> picture = Import(path, 1);
        ASSERT_NE(picture, nullptr);
        picture->SetUnrotatedRect(old.left, old.top, old.right, old.bottom);
        picture->m_common.m_angle = c.angle;
        CByteVectorDevice out;
        ASSERT_EQ(picture->Write(&out), 0);
        CDocumentObject* object = nullptr;
        ASSERT_EQ(db->CallObjectCreator(c.storedType, 0, &object), 0);
        std::unique_ptr<CPictureObject> back(dynamic_cast<CPictureObject*>(object));
        ASSERT_NE(back, nullptr);
        CByteVectorDevice in(out.Bytes());
        ASSERT_EQ(back->Read(&in), 0);
        const RECT r = back->GetRect();
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(back->m_common.m_angle, c.angle);
        EXPECT_EQ(back->m_type, OBJECT_PICTURE);
        back->ReleaseReferences();
        picture->ReleaseReferences();
    }
}

// The page beneath a picture composed off screen: the objects of one list, up to the stop object.
CPageObjectList* g_page_beneath = nullptr;

void DrawPageBeneath(CDocumentDatabase*, CRenderContext* context, const RECT& area)
{
    DeleteRenderResult(DrawObjectList(g_page_beneath, context, &area, nullptr, nullptr, 0));
}

bool Near(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
}

// An 8 x 8 green picture whose transparency leaves only a disc of radius 4.
Bytes DiscPsd()
{
    Bytes planes(4 * 64, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            planes[64 + 8 * y + x] = 200;
            const double dx = x + 0.5 - 4, dy = y + 0.5 - 4;
            planes[192 + 8 * y + x] = dx * dx + dy * dy < 16 ? 255 : 0;
        }
    return readers::MakePsd(4, 3, 8, 8, 8, planes);
}

// A PostScript printer cannot let the page show through a picture's transparent parts: the
// picture is laid over the page beneath it (and nothing above) off screen and copied whole.
// Other printers draw it straight, as do PostScript printers when no page drawing is
// installed; the transparent parts then leave what the printer already has (here nothing).
TEST_F(PictureDocument, AMaskedPictureOnAPostScriptPrinterIsComposedOverThePageBeneath)
{
    struct Case {
        const char* name;
        WORD postscript;
        bool pageDrawing;
        COLORREF outside;  // a transparent part of the picture over the red half beneath
    };
    const Case cases[] = {
        {"PostScript", 1, true, kRed},
        {"not PostScript", 0, true, kWhite},
        {"no page drawing", 1, false, kWhite},
    };
    const std::string disc = dir.File("disc.psd");
    readers::WriteBytes(disc, DiscPsd());
    const std::string halves = WriteBmp("beneath.bmp", 8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPageObjectList page(db.get());
        // At 100 dots an inch, 18 document units a pixel: beneath over device (0, 0)-(60, 60)
        // (red left, blue right, green top quarter), the picture over (10, 10)-(50, 50), and
        // above it the beneath picture cropped to its blue half.
        std::unique_ptr<CPictureObject> beneath = Import(halves), picture = Import(disc), above = Import(halves);
        ASSERT_TRUE(beneath && picture && above);
        beneath->SetUnrotatedRect(0, 0, 1080, 1080);
        picture->SetUnrotatedRect(180, 180, 900, 900);
        above->SetUnrotatedRect(180, 180, 900, 900);
        above->m_common.m_cropLeft = 0.5;
        above->m_common.m_cropTop = 0.5;
        CPictureObject* drawn = picture.get();
        page.AddTail(beneath.release());
        page.AddTail(picture.release());
        page.AddTail(above.release());
        g_page_beneath = &page;
        SetPageBeneathDrawer(c.pageDrawing ? &DrawPageBeneath : nullptr);
        db->m_ownerDocument = &page;
        SetPostscriptType(c.postscript);
        // Whatever happens, the next case and test start from plain printing.
        struct Restore {
            CPageObjectList& page;
            CDocumentDatabase* db;
            ~Restore()
            {
                SetPostscriptType(0);
                SetPageBeneathDrawer(nullptr);
                db->m_ownerDocument = nullptr;
                page.DeleteAll();
            }
        } restore{page, db.get()};

        printtest::TempDir out;
        HDC dc = printtest::PdfPrinterDC(out / "page.pdf", printtest::PdfMode(100));
        ASSERT_TRUE(dc);
        CRenderContext printing;
        printing.m_hDC = dc;
        printing.m_resolutionX = printing.m_resolutionY = 100;
        printing.DetectRasterType(dc, TRUE);
        printing.m_noOverlay = 1;
        EXPECT_EQ(printing.m_postscriptType, c.postscript);
        DOCINFO doc;
        doc.lpszDocName = "Composed";
        ASSERT_EQ(StartDoc(dc, &doc), 1);
        ASSERT_EQ(StartPage(dc), 1);
        EXPECT_EQ(drawn->Draw(&printing, nullptr, nullptr, nullptr, 0), nullptr);
        ASSERT_EQ(EndPage(dc), 1);
        ASSERT_EQ(EndDoc(dc), 1);
        DeleteDC(dc);

        const printtest::Picture printed = printtest::RenderPdf(out / "page.pdf", 1, 100, out / "render");
        ASSERT_GT(printed.width, 60) << "pdftoppm failed";
        EXPECT_PRED2(Near, printed.at(30, 30), RGB(0, 200, 0));  // the disc
        EXPECT_PRED2(Near, printed.at(11, 40), c.outside);
        EXPECT_PRED2(Near, printed.at(48, 40), c.outside == kRed ? kBlue : kWhite);
        EXPECT_PRED2(Near, printed.at(12, 11), c.outside == kRed ? kGreen : kWhite);
        EXPECT_PRED2(Near, printed.at(55, 40), kWhite);  // beyond the picture nothing is printed
    }
}

TEST_F(PictureDocument, DrawingBuildsTheImageCacheOnlyWhereTheContextAsksAndDrawsFromIt)
{
    ScopedTempDirectory temp(dir.Path());
    std::vector<COLORREF> drawn;
    std::unique_ptr<CPictureObject> picture = DrawnBmp("cached.bmp", &drawn);
    ASSERT_NE(picture, nullptr);
    // Printing and off-screen contexts build no cache.
    EXPECT_EQ(picture->m_pImageCache, nullptr);

    rc.m_useImageCaches = rc.m_fillImageCaches = 1;
    EXPECT_EQ(DrawnAfresh(picture.get()), drawn);
    EXPECT_TRUE(picture->HasImageCache());
    // The file goes; the cache still draws the picture, twice.
    std::remove(dir.File("cached.bmp").c_str());
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(DrawnAfresh(picture.get()), drawn) << pass;
    // Three times the size is beyond what the cache may be stretched: the picture draws
    // itself, finds its file gone and shows the placeholder; the cache goes.
    DibTarget zoomed(200, 120, 24);
    zoomed.Fill(WHITENESS);
    rc.m_hDC = zoomed.Hdc();
    rc.m_resolutionX = rc.m_resolutionY = 5400;
    rc.m_noOverlay = 0;
    ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    // The question mark's pattern (aligned to the device): row 6 (0x18) has two white bits.
    EXPECT_EQ(zoomed.Pixel(34, 30), RGB(0, 0, 0));
    EXPECT_EQ(zoomed.Pixel(35, 30), kWhite);
    EXPECT_EQ(zoomed.Pixel(36, 30), kWhite);
    EXPECT_EQ(picture->m_pImageCache, nullptr);
    picture->ReleaseReferences();
}

TEST_F(PictureDocument, AnInterruptedDrawingGoesOnFillingItsCacheWhateverIsDrawnBetween)
{
    ScopedTempDirectory temp(dir.Path());
    std::vector<COLORREF> whole;
    std::unique_ptr<CPictureObject> picture = DrawnBmp("resumed.bmp", &whole);
    ASSERT_NE(picture, nullptr);

    target.Fill(WHITENESS);
    rc.m_useImageCaches = rc.m_fillImageCaches = 1;
    // Half way, the picture is printed whole on a context that keeps no caches.
    DibTarget printed(120, 80, 24);
    printed.Fill(WHITENESS);
    CRenderContext printing;
    printing.m_hDC = printed.Hdc();
    printing.m_resolutionX = printing.m_resolutionY = 1800;
    printing.DetectRasterType(printed.Hdc(), 0);
    int passes = 0, between = 0;
    CRenderResult* result = DrawWithInputWaiting(picture.get(), &passes, [&] {
        EXPECT_FALSE(picture->HasImageCache());
        if (++between == 10) {
            EXPECT_EQ(picture->Draw(&printing, nullptr, nullptr, nullptr, 0), nullptr);
        }
    });
    ASSERT_EQ(result, nullptr);
    EXPECT_EQ(PixelsOf(printed, 120, 80), whole);
    EXPECT_GT(passes, 10);
    EXPECT_EQ(PixelsOf(target, 120, 80), whole);
    ASSERT_TRUE(picture->HasImageCache());

    std::remove(dir.File("resumed.bmp").c_str());
    EXPECT_EQ(DrawnAfresh(picture.get()), whole);
    picture->ReleaseReferences();
}

TEST_F(PictureDocument, APastedDibBecomesARealPicture)
{
    Bytes file = BmpFile(6, 2);
    Bytes dib(file.begin() + 14, file.end());
    CDocumentObject* object = nullptr;
    ASSERT_EQ(CreatePictureFromDib("PASTED.BMP", db.get(), reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), &object),
              0);
    std::unique_ptr<CPictureObject> picture(dynamic_cast<CPictureObject*>(object));
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->m_picture.m_graphic, 0);
    picture->SetUnrotatedRect(0, 0, 60, 20);
    EXPECT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(At(2, 10), kRed);
    EXPECT_EQ(At(58, 10), kBlue);
    picture->ReleaseReferences();
}

TEST_F(PictureDocument, CopiesShareTheRecordInTheirDocumentAndTakeACopyIntoAnother)
{
    const std::string path = WriteBmp("travel.bmp", 8, 4);
    CGraphicImportInfo info;
    info.m_fileName = path.c_str();
    info.m_flags = 0;
    info.m_embed = 1;
    CDocumentObject* made = nullptr;
    ASSERT_EQ(db->CallObjectCreator(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&info), &made), 0);
    std::unique_ptr<CPictureObject> picture(dynamic_cast<CPictureObject*>(made));
    ASSERT_NE(picture, nullptr);
    picture->SetUnrotatedRect(10, 10, 50, 30);
    auto uses = [](CPictureObject* p) {
        CGraphicRecord* r = p->LockGraphicRecord();
        const int n = r ? r->m_useCount : -1;
        if (r)
            ReleaseRecordReadOnly(r);
        return n;
    };
    CPictureObject same(db.get());
    ASSERT_EQ(same.CopyFrom(picture.get()), 0);
    EXPECT_EQ(same.m_picture.m_graphic, picture->m_picture.m_graphic);
    EXPECT_EQ(uses(picture.get()), 2);
    same.ReleaseReferences();
    EXPECT_EQ(uses(picture.get()), 1);

    std::remove(path.c_str());  // the embedded copy travels without the file
    CByteVectorDevice otherDevice;
    std::unique_ptr<CDocumentDatabase> other = NewDocument(&otherDevice);
    CPictureObject copy(other.get());
    ASSERT_EQ(copy.CopyFrom(picture.get()), 0);
    EXPECT_GT(copy.m_picture.m_graphic, 0);
    EXPECT_EQ(uses(&copy), 1);
    ASSERT_EQ(copy.Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(At(12, 20), kRed);
    EXPECT_EQ(At(48, 20), kBlue);
    copy.ReleaseReferences();
    picture->ReleaseReferences();
}

// Pictures copied into another document share one graphic record there: the first copy's
// record is entered in that document's graphic list, later copies find it by its name and add
// a use, and so does a graphic that document had of the same file already; an import of the
// file finds it too. Nothing is copied twice.
TEST_F(PictureDocument, CopiesIntoAnotherDocumentShareTheGraphicOfTheSameName)
{
    const std::string path = WriteBmp("shared.bmp", 8, 4);
    std::unique_ptr<CPictureObject> picture = Import(path);
    ASSERT_NE(picture, nullptr);
    for (const bool alreadyThere : {false, true}) {
        SCOPED_TRACE(alreadyThere ? "the other document has the graphic" : "a document without it");
        CByteVectorDevice otherDevice;
        std::unique_ptr<CDocumentDatabase> other = NewDocument(&otherDevice);
        std::unique_ptr<CPictureObject> there;
        if (alreadyThere) {
            CGraphicImportInfo info;
            info.m_fileName = path.c_str();
            info.m_flags = 0;
            CDocumentObject* made = nullptr;
            ASSERT_EQ(other->CallObjectCreator(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&info), &made), 0);
            there.reset(dynamic_cast<CPictureObject*>(made));
            ASSERT_NE(there, nullptr);
        }
        const auto graphics = [&] {
            ERRORCODE e = 0;
            auto* directory = dynamic_cast<CDocumentDirectory*>(other->LockRecord(2, &e, 2));
            EXPECT_NE(directory, nullptr);
            std::vector<LONG> numbers;
            for (LONG i = 0; directory && i < directory->GetGraphicCount(); ++i)
                numbers.push_back(directory->GetGraphicEntry(i));
            if (directory)
                ReleaseRecordReadOnly(directory);
            return numbers;
        };
        CPictureObject first(other.get()), second(other.get());
        ASSERT_EQ(first.CopyFrom(picture.get()), 0);
        ASSERT_EQ(second.CopyFrom(picture.get()), 0);
        const LONG number = first.m_picture.m_graphic;
        EXPECT_GT(number, 0);
        EXPECT_EQ(second.m_picture.m_graphic, number);
        if (there) {
            EXPECT_EQ(there->m_picture.m_graphic, number);
        }
        EXPECT_EQ(graphics(), std::vector<LONG>{number});
        ERRORCODE e = 0;
        auto* record = dynamic_cast<CGraphicRecord*>(other->LockRecord(number, &e, CGraphicRecord::kType));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_useCount, alreadyThere ? 3 : 2);
        ReleaseRecordReadOnly(record);
        CGraphicImportInfo again;
        again.m_fileName = path.c_str();
        again.m_flags = 0;
        EXPECT_EQ(other->AddGraphicRecordRef(&again), number);
        EXPECT_EQ(other->ReleaseGraphicRecord(number), 0);
        ASSERT_EQ(second.Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
        first.ReleaseReferences();
        second.ReleaseReferences();
        if (there)
            there->ReleaseReferences();
        EXPECT_TRUE(graphics().empty());  // the last use gone, the graphic goes
    }
    picture->ReleaseReferences();
}

// A graphic record holding a one-bit image of 9 x 2 pixels (rows of 2 bytes).
TEST_F(PictureDocument, AOneBitImageInTheRecordDrawsInThePictureColours)
{
    const Bytes stored = {
        32,   0,    1,    0,    0, 0, 0, 0, 0, 0, 1, 0, 96, 0, 96,  0,   9,   0, 2, 0, 1, 0,  // kind 1, 9 x 2, state 1
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 4,  0, 'o', 'n', 'e', 0,              // the name
        0,    0,                                                                              // no file
        0x55, 0x80, 0xFF, 0x00,                                                               // the bits
    };
    CDatabaseRecord* made = db->NewRecord(CGraphicRecord::kType, 0);
    auto* record = dynamic_cast<CGraphicRecord*>(made);
    ASSERT_NE(record, nullptr);
    CByteVectorDevice in(stored);
    ASSERT_EQ(record->Read(&in), 0);
    ASSERT_EQ(record->m_state, GRAPHIC_STATE_MASKED);
    const LONG number = record->GetNumber();
    ReleaseRecord(record, TRUE);
    CPictureObject picture(db.get());
    picture.SetGraphicRecord(number);
    picture.SetUnrotatedRect(0, 0, 18, 4);
    picture.m_picture.m_color = static_cast<LONG>(0xFF000000);  // black ink
    picture.m_picture.m_background = 0;                         // on white
    ASSERT_EQ(picture.Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    const COLORREF black = RGB(0, 0, 0);
    // Bits of 0 show the ink: row 0 is 0101 0101 1, row 1 1111 1111 0.
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(At(2 * x, 0), x % 2 == 0 && x < 8 ? black : kWhite) << x;
        EXPECT_EQ(At(2 * x + 1, 3), x == 8 ? black : kWhite) << x;
    }
}

// A BMP file of w x h pixels, 1, 8 or 24 bits, of grey levels: the left third black, the
// middle third grey 128 (white in a one-bit file) and the rest white.
Bytes GreyBmpFile(int w, int h, int bits)
{
    const int colours = bits <= 8 ? 1 << bits : 0;
    const int stride = ((w * bits + 31) / 32) * 4;
    Bytes dib(40 + 4 * static_cast<size_t>(colours) + static_cast<size_t>(stride) * h, 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    InitBitmapInfoHeader(header, w, h, bits);
    for (int i = 0; i < colours; ++i)
        std::memset(dib.data() + 40 + 4 * i, i * 255 / (colours - 1), 3);
    uint8_t* rows = dib.data() + 40 + 4 * colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int grey = x < w / 3 ? 0 : x < 2 * w / 3 ? 128 : 255;
            uint8_t* row = rows + static_cast<size_t>(y) * stride;
            if (bits == 1)
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (grey ? 0x80 >> (x % 8) : 0));
            else if (bits == 8)
                row[x] = static_cast<uint8_t>(grey);
            else
                std::memset(row + 3 * x, grey, 3);
        }
    uint8_t fileHeader[14];
    MakeBmpFileHeader(header, fileHeader);
    Bytes file(fileHeader, fileHeader + 14);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// A raster picture takes its colours as a metafile does: its black shows in the picture's
// colour, its white in its background and a grey between them, for one-bit, grey and RGB
// files and for the one-bit image a record keeps; black on white leaves it as it is.
TEST_F(PictureDocument, RasterPicturesShowTheirBlackAndWhiteInThePictureColours)
{
    const COLORREF red = RGB(255, 0, 0), yellow = RGB(255, 255, 0);
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::string path = dir.File("grey" + std::to_string(bits) + ".bmp");
        const Bytes bytes = GreyBmpFile(30, 4, bits);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::unique_ptr<CPictureObject> picture = Import(path);
        ASSERT_NE(picture, nullptr);
        picture->SetUnrotatedRect(0, 0, 30, 4);
        for (const bool coloured : {true, false}) {
            picture->m_picture.m_color = static_cast<LONG>(RgbToColor(coloured ? red : RGB(0, 0, 0)));
            picture->m_picture.m_background = static_cast<LONG>(RgbToColor(coloured ? yellow : RGB(255, 255, 255)));
            target.Fill(BLACKNESS);
            ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
            EXPECT_EQ(At(2, 1), coloured ? red : RGB(0, 0, 0));
            EXPECT_EQ(At(27, 1), coloured ? yellow : kWhite);
            const COLORREF middle = bits == 1 ? (coloured ? yellow : kWhite)
                                    : coloured ? RGB(255, 128, 0)
                                               : RGB(128, 128, 128);
            EXPECT_EQ(At(15, 1), middle);
        }
        picture->ReleaseReferences();
    }
    // The record's own one-bit image, recoloured once: 0 bits red, 1 bits yellow.
    const Bytes stored = {
        32, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 96, 0, 96, 0, 8, 0, 1, 0, 1, 0,  // kind 1, 8 x 1, state 1
        0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4,  0, 'b', 'i', 't', 0,       // the name
        0,  0,                                                                // no file
        0x0F,                                                                 // the bits
    };
    auto* record = dynamic_cast<CGraphicRecord*>(db->NewRecord(CGraphicRecord::kType, 0));
    ASSERT_NE(record, nullptr);
    CByteVectorDevice in(stored);
    ASSERT_EQ(record->Read(&in), 0);
    const LONG number = record->GetNumber();
    ReleaseRecord(record, TRUE);
    CPictureObject picture(db.get());
    picture.SetGraphicRecord(number);
    picture.SetUnrotatedRect(0, 0, 8, 1);
    picture.m_picture.m_color = static_cast<LONG>(RgbToColor(red));
    picture.m_picture.m_background = static_cast<LONG>(RgbToColor(yellow));
    ASSERT_EQ(picture.Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(At(x, 0), x < 4 ? red : yellow) << x;
}

}  // namespace

namespace {

// A CGM picture on the page draws what its player draws on the same box, and a drawing
// interrupted after every record and resumed from what it handed back draws the same.
TEST_F(PictureDocument, ACgmPictureDrawsThroughItsPlayerAndResumes)
{
    const std::string path = dir.File("sample.cgm");
    const Bytes cgm = vectortest::SampleCgm();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(cgm.data()), static_cast<std::streamsize>(cgm.size()));
    std::unique_ptr<CPictureObject> picture = Import(path);
    ASSERT_NE(picture, nullptr);
    picture->SetUnrotatedRect(10, 10, 110, 70);
    ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    const std::vector<COLORREF> whole = PixelsOf(target, 120, 80);
    EXPECT_LT(std::count(whole.begin(), whole.end(), kWhite), static_cast<std::ptrdiff_t>(whole.size()) * 9 / 10);

    // The player alone, on the picture's box of the same device.
    DibTarget direct{120, 80, 24};
    direct.Fill(WHITENESS);
    {
        CGraphicRecord* record = picture->LockGraphicRecord();
        ASSERT_NE(record, nullptr);
        auto* reader = dynamic_cast<CCgmGraphicReader*>(record->GetReader());
        ASSERT_NE(reader, nullptr);
        const CgmStoredInfo facts = reader->Info();
        CCgmPlayer player(record, CCgmPlayer::DRAW, FALSE, &facts);
        VectorDrawRequest request;
        request.dc = direct.Hdc();
        request.box = request.visible = RECT{10, 10, 110, 70};
        request.offscreen = TRUE;
        EXPECT_EQ(player.RenderVectorBand(request, FALSE), VectorBandResult::Complete);
        ReleaseRecord(record);
    }
    EXPECT_EQ(whole, PixelsOf(direct, 120, 80));

    // Input waiting at every record: each call hands back the drawing to go on with.
    target.Fill(WHITENESS);
    int passes = 0;
    EXPECT_EQ(DrawWithInputWaiting(picture.get(), &passes), nullptr);
    EXPECT_GT(passes, 5);
    EXPECT_EQ(PixelsOf(target, 120, 80), whole);
    picture->ReleaseReferences();
}

}  // namespace

namespace {

Bytes SmallMetafile()
{
    return vectortest::PlaceableFile(RECT{0, 0, 200, 120}, 100, [](HDC dc) {
        vectortest::Shape(dc, RGB(255, 0, 0), RGB(0, 0, 0), 4);
        Rectangle(dc, 10, 10, 120, 80);
        vectortest::Shape(dc, RGB(0, 0, 255), RGB(0, 0, 0), 2);
        Ellipse(dc, 90, 40, 190, 110);
        MoveToEx(dc, 5, 115, nullptr);
        LineTo(dc, 195, 115);
    });
}

// The metafile's player alone on the box (10, 10, 110, 70) of a white 120 x 80 device.
std::vector<COLORREF> MetafilePlayerPixels(const std::string& path, BOOL offscreen)
{
    DibTarget direct{120, 80, 24};
    direct.Fill(WHITENESS);
    CWmfPlayer player(path.c_str());
    VectorDrawRequest request;
    request.dc = direct.Hdc();
    request.box = request.visible = RECT{10, 10, 110, 70};
    request.offscreen = offscreen;
    EXPECT_EQ(player.PlayMetafileBanded(request), VectorBandResult::Complete);
    return PixelsOf(direct, 120, 80);
}

}  // namespace

// A metafile picture on the page draws what its player draws on the same box, an
// interrupted drawing resumed from what it handed back draws the same, and a metafile from
// the clipboard becomes a picture holding an embedded placeable copy.
TEST_F(PictureDocument, AMetafilePictureDrawsResumesAndComesFromTheClipboard)
{
    const Bytes wmf = SmallMetafile();
    const std::string path = dir.Make("small.wmf", wmf);
    std::unique_ptr<CPictureObject> picture = Import(path);
    ASSERT_NE(picture, nullptr);
    SIZE natural;
    ASSERT_TRUE(picture->GetNaturalSize(&natural));
    picture->SetUnrotatedRect(10, 10, 110, 70);
    ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
    const std::vector<COLORREF> whole = PixelsOf(target, 120, 80);
    EXPECT_EQ(At(30, 20), kRed);

    EXPECT_EQ(whole, MetafilePlayerPixels(path, TRUE));

    target.Fill(WHITENESS);
    int passes = 0;
    EXPECT_EQ(DrawWithInputWaiting(picture.get(), &passes), nullptr);
    EXPECT_GT(passes, 5);
    EXPECT_EQ(PixelsOf(target, 120, 80), whole);
    picture->ReleaseReferences();

    // From the clipboard: the box is the absolute extents, the resolution the mapping mode's.
    const struct {
        int16_t mode;
        int16_t resolution;
    } modes[] = {{MM_TEXT, 96}, {MM_LOMETRIC, 254}, {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100},
                 {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440}, {MM_ISOTROPIC, 2540}, {MM_ANISOTROPIC, 2540}, {42, 96}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        HDC mdc = CreateMetaFile(nullptr);
        vectortest::Shape(mdc, RGB(0, 0, 255), RGB(0, 0, 255), 1);
        Rectangle(mdc, 0, 0, 2000, 1500);
        METAFILEPICT clip;
        clip.mm = m.mode;
        clip.xExt = 2000;
        clip.yExt = -1500;
        clip.hMF = CloseMetaFile(mdc);
        CDocumentObject* object = nullptr;
        ASSERT_EQ(CopyMetafileData("clip.wmf", db.get(), clip, &object), 0);
        std::unique_ptr<CPictureObject> pasted(dynamic_cast<CPictureObject*>(object));
        ASSERT_NE(pasted, nullptr);
        DeleteMetaFile(clip.hMF);  // the picture holds a copy of its own
        CGraphicRecord* record = pasted->LockGraphicRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_graphic_kind, GRAPHIC_WMF);
        EXPECT_EQ(record->m_width, 2000);
        EXPECT_EQ(record->m_height, 1500);
        EXPECT_EQ(record->m_x_resolution, m.resolution);
        ReleaseRecord(record);
        if (m.mode == MM_HIENGLISH) {
            target.Fill(WHITENESS);
            pasted->SetUnrotatedRect(20, 20, 60, 50);
            ASSERT_EQ(pasted->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
            EXPECT_EQ(At(40, 35), kBlue);
            EXPECT_EQ(At(70, 35), kWhite);
        }
        pasted->ReleaseReferences();
    }
}

// Printed onto a device whose mapping doubles the context's units, or drawn with the
// context keeping a mapping of its caller's (its viewport spanning the context's surface), a
// metafile picture lands where that mapping puts its rectangle: the same pixels as its player
// drawing the doubled box onto a plain device.
TEST_F(PictureDocument, AMetafilePictureFollowsTheDevicesMapping)
{
    const std::string path = dir.Make("mapped.wmf", SmallMetafile());
    std::unique_ptr<CPictureObject> picture = Import(path);
    ASSERT_NE(picture, nullptr);
    picture->SetUnrotatedRect(5, 5, 55, 35);
    const std::vector<COLORREF> expected = MetafilePlayerPixels(path, FALSE);
    EXPECT_EQ(expected[30 * 120 + 30], kRed);
    const struct {
        const char* name;
        WORD printing, keepMapping;
        SIZE windowExt;
    } cases[] = {{"printed at twice the scale", 1, 0, {1, 1}}, {"kept on the screen", 0, 1, {60, 40}},
                 {"kept while printing", 1, 1, {60, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        target.Fill(WHITENESS);
        const HDC dc = target.Hdc();
        const int saved = SaveDC(dc);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr);
        SetViewportExtEx(dc, c.windowExt.cx * 2, c.windowExt.cy * 2, nullptr);
        rc.m_noOverlay = c.printing;
        rc.m_keepMapping = c.keepMapping;
        rc.m_surfaceRect = RECT{0, 0, 60, 40};
        EXPECT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
        RestoreDC(dc, saved);
        EXPECT_EQ(PixelsOf(target, 120, 80), expected);
    }
    rc.m_noOverlay = rc.m_keepMapping = 0;
    picture->ReleaseReferences();
}

namespace {

WORD CountHook(CRenderContext*, int phase, const RECT*, void* data)
{
    if (phase == 0)
        ++*static_cast<int*>(data);
    return 0;
}

}  // namespace

// [Configuration] UseDDBs on (the default): a vector picture on the screen draws off-screen,
// shows through one transfer, and hands its drawing to the picture's raster cache, which
// then redraws it alone. Off: it draws straight, primitive by primitive between the hooks,
// and keeps no cache. Both look the same.
TEST_F(PictureDocument, VectorPicturesOnTheScreenFollowUseDDBsAndFillTheirCache)
{
    // The cache's temporary file goes into a directory of the test's own.
    CTestDirectory temp{"orv-vectorcache"};
    const char* previous = std::getenv("TMPDIR");
    const std::string before = previous ? previous : "";
    setenv("TMPDIR", temp.Path().c_str(), 1);
    const std::string path = dir.File("sample.cgm");
    const Bytes cgm = vectortest::SampleCgm();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(cgm.data()), static_cast<std::streamsize>(cgm.size()));
    std::unique_ptr<CPictureObject> picture = Import(path);
    ASSERT_NE(picture, nullptr);
    picture->SetUnrotatedRect(10, 10, 110, 70);
    rc.m_useImageCaches = rc.m_fillImageCaches = 1;  // as on the screen
    int hooks = 0;
    ASSERT_EQ(rc.AddDrawHook(&CountHook, &hooks), 0);
    std::vector<COLORREF> drawn[2];
    int hookCalls[2] = {};
    for (const BOOL use : {TRUE, FALSE}) {
        SCOPED_TRACE(use ? "UseDDBs 1" : "UseDDBs 0");
        SetVectorPicturesUseDDBs(use);
        picture->FreeImageCache();
        target.Fill(WHITENESS);
        hooks = 0;
        ASSERT_EQ(picture->BuildImageCache(nullptr, &rc), 0);
        ASSERT_EQ(picture->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
        drawn[use] = PixelsOf(target, 120, 80);
        hookCalls[use] = hooks;
        EXPECT_EQ(picture->HasImageCache(), use);
        if (use) {
            DibTarget again{120, 80, 24};
            again.Fill(WHITENESS);
            CRenderContext other;
            other.m_hDC = again.Hdc();
            other.m_resolutionX = other.m_resolutionY = 1800;
            other.DetectRasterType(again.Hdc(), 0);
            ASSERT_EQ(picture->DrawFromCache(picture->GetBounds(), &other), nullptr);
            EXPECT_EQ(PixelsOf(again, 120, 80), drawn[use]);
        }
    }
    SetVectorPicturesUseDDBs(TRUE);
    rc.RemoveDrawHook(&CountHook);
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(hookCalls[1], 1);
    EXPECT_GT(hookCalls[0], 1);  // one for each primitive
    picture->FreeImageCache();
    picture->ReleaseReferences();
    if (previous)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A vector picture whose file has gone is drawn as the question mark, as other pictures are,
// and its record no longer counts as examined.
TEST_F(PictureDocument, AVectorPictureWhoseFileIsGoneDrawsTheQuestionMark)
{
    const Bytes cgm = vectortest::SampleCgm();
    for (const auto& [name, bytes] : {std::pair{"gone.cgm", cgm}, std::pair{"gone.wpg", vectortest::SampleWpg()},
                                      std::pair{"gone.wmf", SmallMetafile()}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.Make(name, bytes);
        std::unique_ptr<CPictureObject> missing = Import(path);
        ASSERT_NE(missing, nullptr);
        ASSERT_EQ(std::remove(path.c_str()), 0);
        missing->SetUnrotatedRect(0, 0, 64, 64);
        target.Fill(WHITENESS);
        EXPECT_EQ(missing->Draw(&rc, nullptr, nullptr, nullptr, 0), nullptr);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(At(x, 0), x % 8 >= 2 && x % 8 <= 5 ? kWhite : RGB(0, 0, 0)) << x;
        CGraphicRecord* record = missing->LockGraphicRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->m_state, GRAPHIC_STATE_EXAMINED);
        ReleaseRecordReadOnly(record);
        missing->ReleaseReferences();
    }
}
