/*
 * Runs whole print jobs into PDF files and checks them by rendering the files back to pixels, by
 * what pdfinfo says and by the list of sheets the printer keeps. One parameterised test compares
 * the sheets of each project type with a bitmap drawn through the same printing context. The
 * poster tests share a document larger than the paper, built by their fixture and closed in its
 * teardown. They check tiling and marks against sums done apart from the program, then the
 * numbering of copies and chosen sheets, a refused scale, a cancelled job, a failing write and a
 * long title. Where a job may speak to the user, a message box answerer collects the text instead.
 */
#include "tests/view/printing/print_fixture.h"

#include "app/core/printerinfo.h"
#include "app/core/projecttypes.h"
#include "platform/user/messagebox.h"
#include "platform/user/winuser.h"

#include <sys/resource.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <sstream>

namespace {

struct TypeCase {
    const char* name;
    int16_t type;
    int16_t orientation;
    int16_t variant = 0;  // the fold of a card
};
// GoogleTest finds this by the argument's namespace and prints the case's name where it would
// otherwise print the bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class PrintEveryType : public PrintTest, public ::testing::WithParamInterface<TypeCase> {
protected:
    void SetUp() override { PrintTest::SetUp(); }
    void TearDown() override { PrintTest::TearDown(); }
};

// The page size pdfinfo reports, in points.
std::string PageSize(const std::string& info)
{
    // The ten characters skipped are "Page size:" itself. From "Page size: 612 x 792 pts" the
    // three words read are 612, x and 792, giving "612 x 792"; the unit after them is ignored.
    // Without such a line the result is empty and matches no expected size.
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Page size:", 0) == 0) {
            std::istringstream words(line.substr(10));
            std::string w, x, h;
            words >> w >> x >> h;
            return w + " x " + h;
        }
    return "";
}

TEST_P(PrintEveryType, ThePdfShowsTheSheetsThePrintingContextDraws)
{
    const TypeCase& c = GetParam();
    std::unique_ptr<COrvDoc> doc = NewDocument(c.type, c.orientation, c.variant);
    ASSERT_TRUE(doc);
    // AddShapes fills the current page's list, so each page is made current first. The page index
    // as seed shifts the row of inks, so that neighbouring pages differ in colour.
    for (LONG i = 0; i < doc->GetPageCount(); ++i) {
        doc->GotoPageIndex(i, FALSE);
        AddShapes(doc.get(), static_cast<int>(i));
    }
    doc->GotoPageIndex(0, FALSE);
    doc->SetTitle("Every type");
    // Cleared after the shapes and the title are in, so that a flag found set at the end comes
    // from the printing.
    doc->SetModifiedFlag(FALSE);
    // 150 dpi: the quarter-inch margin is not a whole pixel, and bands of 96 rows split it.
    Job job(doc.get(), dir.File("print.pdf"), 150, 96);
    ASSERT_TRUE(job.dc());
    CProjectPrinter printer(nullptr, doc.get());
    ASSERT_EQ(printer.PrintDocument(&job.info), 0) << gdi::LastPrintError();
    ASSERT_FALSE(printer.Printed().empty());
    // Every page of the project, each on as many sheets as its poster needs.
    const PosterTileGeometry& g = printer.Job().poster;
    // Each page takes the same number of tiles: two pages on three sheets each would make six
    // entries.
    EXPECT_EQ(printer.Printed().size(), static_cast<size_t>(doc->GetPageCount() * g.Count()));
    const std::string info = PdfInfo(job.file);
    EXPECT_EQ(PageSize(info), doc->GetPrinterIndex() == 1 ? "792 x 612" : "612 x 792") << info;
    // This draws the sheets again with the printer and the job's context, so both must still be
    // alive. It adds and removes crop marks as well, which the check of the modified flag below
    // therefore covers too.
    ExpectSheetsMatch(printer, job, 150);
    EXPECT_FALSE(doc->IsModified()) << "printing changes nothing of the project";
    doc->OnCloseDocument();
    doc.reset();
}

// No name generator is given, so the tests are numbered in the order of this table; a case put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Projects, PrintEveryType,
    ::testing::Values(TypeCase{"Poster", PROJECT_POSTER, 0}, TypeCase{"PosterLandscape", PROJECT_POSTER, 1},
                      TypeCase{"Card", PROJECT_CARD, 0, 1}, TypeCase{"Banner", PROJECT_BANNER, 0},
                      TypeCase{"Calendar", PROJECT_CALENDAR, 1}, TypeCase{"Labels", PROJECT_LABELS, 0},
                      TypeCase{"Envelope", PROJECT_ENVELOPE, 1}, TypeCase{"BusinessCards", PROJECT_BUSINESS_CARDS, 0},
                      TypeCase{"Certificate", PROJECT_CERTIFICATE, 1}, TypeCase{"NoteCard", PROJECT_NOTE_CARD, 0, 2},
                      TypeCase{"FaxCover", PROJECT_FAX_COVER, 0}, TypeCase{"Stationery", PROJECT_STATIONERY, 0},
                      TypeCase{"Newsletter", PROJECT_NEWSLETTER, 0}, TypeCase{"Brochure", PROJECT_BROCHURE, 1},
                      TypeCase{"HalfFoldCard", PROJECT_HALF_FOLD_CARD, 1, 1}));

// A 20 x 15 inch poster: 3 sheets across and 2 down on Letter.
class PosterPrint : public PrintTest {
protected:
    // The local document hides the fixture's member of the same name. Callers must store the
    // result in the member, or TearDown will not close it.
    std::unique_ptr<COrvDoc> MakePoster()
    {
        std::unique_ptr<COrvDoc> doc = NewDocument(PROJECT_POSTER);
        // ASSERT_TRUE returns without a value and so cannot stand in this function; the callers
        // assert on the pointer instead.
        EXPECT_TRUE(doc);
        if (!doc)
            return doc;
        // At 1800 units an inch the page is 36000 by 27000 units. The size comes before the
        // shapes, because AddShapes lays its grid over the page's bounds.
        doc->GetDirectory()->m_pageWidth = 20 * 1800;
        doc->GetDirectory()->m_pageHeight = 15 * 1800;
        AddShapes(doc.get());
        doc->SetModifiedFlag(FALSE);
        return doc;
    }
    void TearDown() override
    {
        if (doc) {
            doc->OnCloseDocument();
            doc.reset();
        }
        PrintTest::TearDown();
    }
    // Kept in the fixture so that a test left early by a failed assertion still has its document
    // closed.
    std::unique_ptr<COrvDoc> doc;
};

TEST_F(PosterPrint, EverySheetShowsItsPartOfThePageWithMarksWhereItMeetsANeighbour)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    constexpr int kDpi = 100;  // 18 document units a pixel
    Job job(doc.get(), dir.File("poster.pdf"), kDpi, 128);
    CProjectPrinter printer(nullptr, doc.get());
    ASSERT_EQ(printer.PrintDocument(&job.info), 0) << gdi::LastPrintError();
    ASSERT_EQ(printer.Printed().size(), 6u);
    ASSERT_EQ(printtest::PdfPages(job.file), 6);

    // The whole page drawn once at the printer's resolution, without any tiling.
    const int pageW = 20 * kDpi, pageH = 15 * kDpi;
    printtest::DibPage whole(pageW, pageH);
    CRenderContext rc;
    rc.m_hDC = whole.dc;
    rc.m_resolutionX = rc.m_resolutionY = kDpi;
    rc.SetZoom(1, 1);
    rc.m_noOverlay = 1;
    // 36000 by 27000 units fall on 2000 by 1500 pixels, the 18 units a pixel of the printed
    // sheets, so the two pictures can be compared pixel by pixel without scaling.
    rc.m_docClipRect = RECT{0, 0, 20 * 1800, 15 * 1800};
    rc.m_surfaceRect = RECT{0, 0, pageW, pageH};
    rc.m_pOutlineGammaTable = rc.m_pBitmapGammaTable = DefaultGammaTable();
    rc.UpdateScaleFactors();
    rc.DetectRasterType(whole.dc, TRUE);
    CDrawRequest request;
    request.m_area = rc.m_docClipRect;
    // DrawPage is called again while it reports more to draw; the bound ends the loop if it never
    // finishes.
    for (int pass = 0; pass < 64 && doc->DrawPage(&rc, &request); ++pass) {
    }

    // Independently: sheet c, r covers the page from c x 7.75 and r x 10.25 inches, placed a
    // quarter inch (25 pixels) in from the paper's corner.
    const int margin = kDpi / 4;
    for (size_t i = 0; i < 6; ++i) {
        const CPrintedSheet& s = printer.Printed()[i];
        // Portrait visits down the columns.
        EXPECT_EQ(s.column, static_cast<int>(i / 2));
        EXPECT_EQ(s.row, static_cast<int>(i % 2));
        // For index 3, column 1 and row 1, the sheet starts at page pixel 775, 1025.
        const int left = s.column * 775, top = s.row * 1025;  // pixels of the page
        const printtest::Picture pic = printtest::RenderPdf(job.file, static_cast<int>(i) + 1, kDpi, dir.File("r"));
        // Letter at 100 dots an inch. The loops below take their bounds and offsets from this
        // size.
        ASSERT_EQ(pic.width, 850);
        ASSERT_EQ(pic.height, 1100);
        // The marks: a cut line 200 to 225 units in from the left edge when a sheet lies to the
        // left, crop marks a quarter inch in on the right, a cut line at the bottom.
        std::vector<RECT> marks;  // sheet pixels, a pixel wider on each side
        // A sheet holds 8 by 10.5 inches, 14400 by 18900 units, while the next starts after 7.75
        // or 10.25, so neighbours share a quarter inch. The last column starts at 27900 and is cut
        // at the page's edge, 36000 instead of 42300.
        const RECT tile{left * 18, top * 18, std::min(left * 18 + 14400, 36000), std::min(top * 18 + 18900, 27000)};
        auto toSheet = [&](LONG l, LONG t, LONG r, LONG b) {
            marks.push_back(RECT{(l - tile.left) / 18 + margin - 1, (t - tile.top) / 18 + margin - 1,
                                 (r - tile.left + 17) / 18 + margin + 1, (b - tile.top + 17) / 18 + margin + 1});
        };
        if (s.column > 0)
            toSheet(tile.left + 200, tile.top, tile.left + 225, tile.bottom);
        if (s.row > 0) {
            toSheet(tile.left, tile.top + 200, tile.left + 450, tile.top + 225);
            toSheet(tile.right - 500, tile.top + 200, tile.right, tile.top + 225);
        }
        // Marks of neighbours meet on the page: the right-hand marks of column 0 end at unit 14400
        // - 250 = 14150, just where the cut line of column 1 begins, 13950 + 200.
        if (s.column < 2) {
            toSheet(tile.right - 275, tile.top, tile.right - 250, tile.top + 450);
            toSheet(tile.right - 275, tile.bottom - 500, tile.right - 250, tile.bottom);
        }
        if (s.row < 1)
            toSheet(tile.left, tile.bottom - 275, tile.right, tile.bottom - 250);
        // Sheet 0 has three marks, the top one of the middle column four.
        EXPECT_EQ(marks.size(), static_cast<size_t>((s.column > 0) + 2 * (s.row > 0) + 2 * (s.column < 2) + (s.row < 1)));
        long wrong = 0;
        std::string first;
        std::vector<long> markInk(marks.size(), 0);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                bool inMark = false;
                for (size_t k = 0; k < marks.size(); ++k)
                    if (x >= marks[k].left && x < marks[k].right && y >= marks[k].top && y < marks[k].bottom) {
                        // No break here: where marks cross, a black pixel counts for each of them.
                        inMark = true;
                        markInk[k] += pic.at(x, y) == RGB(0, 0, 0);
                    }
                if (inMark)
                    continue;
                // On column 1, paper pixel x = 25 is page pixel 775. The paper's margin is
                // compared too: x = 0 there stands for page pixel 750, and white is expected just
                // where the page itself has ended.
                const int px = x - margin + left, py = y - margin + top;
                const COLORREF expected =
                    px >= 0 && py >= 0 && px < pageW && py < pageH ? whole.at(px, py) : RGB(255, 255, 255);
                if (pic.at(x, y) != expected && wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(wrong, 0) << "sheet " << i + 1 << " first at " << first;
        for (size_t k = 0; k < marks.size(); ++k)
            EXPECT_GT(markInk[k], 0) << "sheet " << i + 1 << " mark " << k;
    }
    EXPECT_FALSE(doc->IsModified()) << "marks never make the project modified";
}

TEST_F(PosterPrint, CopiesAndChosenSheetsNumberThePagesOfTheJob)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    const int objects = doc->GetCurrentObjectList()->GetCount();
    // No copies from the driver: the loop makes them.
    CPrinterInfo info;
    info.m_copies = 1;
    // The context holds a pointer to a local of this test, so it is set back to null at the end.
    GetDocumentContext().printerInfo[0] = &info;
    {
        Job job(doc.get(), dir.File("copies.pdf"), 75, 0, 100.0, 2);
        CProjectPrinter printer(nullptr, doc.get());
        ASSERT_EQ(printer.PrintDocument(&job.info), 0);
        // Six sheets, twice.
        ASSERT_EQ(printer.Printed().size(), 12u);
        EXPECT_EQ(printer.Printed().back().pageLine, "Printing sheet 12 of 12");
        EXPECT_EQ(printtest::PdfPages(job.file), 12);
    }
    {
        Job job(doc.get(), dir.File("chosen.pdf"), 75, 0, 100.0, 2);
        auto* dialog = static_cast<COrvPrintDialog*>(job.info.m_pPD);
        // One entry for each of the six sheets in printing order, with the count of chosen ones
        // kept beside it. Four sheets in two copies make eight, and the page line numbers those
        // eight, not the places in the poster.
        dialog->m_tileMask = {1, 0, 0, 1, 1, 1};
        dialog->m_selectedTiles = 4;
        CProjectPrinter printer(nullptr, doc.get());
        ASSERT_EQ(printer.PrintDocument(&job.info), 0);
        ASSERT_EQ(printer.Printed().size(), 8u);
        EXPECT_EQ(printer.Printed()[0].pageLine, "Printing sheet 1 of 8");
        EXPECT_EQ(printer.Printed().back().pageLine, "Printing sheet 8 of 8");
        // Sheets 1 and 2 (index 1 and 2: column 0 row 1, column 1 row 0) are left out.
        EXPECT_EQ(printer.Printed()[1].column, 1);
        EXPECT_EQ(printer.Printed()[1].row, 1);
        EXPECT_EQ(printtest::PdfPages(job.file), 8);
    }
    EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), objects) << "no mark is left on the page";
    EXPECT_FALSE(doc->IsModified());
    GetDocumentContext().printerInfo[0] = nullptr;
}

TEST_F(PosterPrint, AScaleOfThousandsOfSheetsIsRefusedBeforeAnythingPrints)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    // 20 inches at 2000 percent is 400 inches: beyond the 340 a poster may have.
    Job job(doc.get(), dir.File("huge.pdf"), 75, 0, 2000.0);
    CProjectPrinter printer(nullptr, doc.get());
    EXPECT_EQ(printer.PrintDocument(&job.info), -1);
    SetMessageBoxAnswerer(nullptr);
    ASSERT_EQ(said.size(), 1u);
    // The upper limit follows from the longer side: 340 inches over 20 is 17 times, or 1700
    // percent.
    EXPECT_EQ(said[0], "Please type a value from 3.4 to 1700.0.");
    EXPECT_TRUE(printer.Printed().empty());
    EXPECT_FALSE(printtest::Exists(job.file));
}

// A long job cancelled from its status box between bands.
class CancellingPrinter : public CProjectPrinter {
public:
    using CProjectPrinter::CProjectPrinter;
    // Called for each band, so the count tells how far the job is. Both messages are posted, so
    // nothing happens to them until the job itself handles its queue; the band in hand is still
    // drawn.
    void DrawPrintPage() override
    {
        ++bands;
        if (bands == cancelAt) {
            for (int id : {CPrintStatusDialog::kTitleItem, CPrintStatusDialog::kDeviceItem,
                           CPrintStatusDialog::kPortItem, CPrintStatusDialog::kPageItem}) {
                char text[512] = {};
                ::GetDlgItemText(m_job.status->m_hWnd, id, text, sizeof text);
                shown.push_back(text);
            }
            enabled = m_job.mainWindow ? ::IsWindowEnabled(m_job.mainWindow) : -1;
            // The user's click, and another window's message, both waiting in the queue.
            ::PostMessage(other, WM_USER + 7, 0, 0);
            ::PostMessage(m_job.status->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        }
        if (bands > cancelAt)
            ++afterCancel;
        CProjectPrinter::DrawPrintPage();
    }
    // At 150 dots an inch a sheet is dozens of bands of 32 rows, so the fifth lies well inside the
    // first sheet.
    int bands = 0, cancelAt = 5, afterCancel = 0;
    HWND other{};
    std::vector<std::string> shown;  // the status box's lines when the user cancels
    int enabled = -1;
};

// The counter's address arrives as the creation parameter with WM_CREATE. Messages sent before
// that find the pointer null, hence the test. The pointer is static, so it serves one window at a
// time, and the counter must outlive that window.
LRESULT CountingWindow(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
{
    static int* seen = nullptr;
    if (msg == WM_CREATE)
        seen = static_cast<int*>(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams);
    if (msg == WM_USER + 7 && seen)
        ++*seen;
    return ::DefWindowProc(hwnd, msg, w, l);
}

TEST_F(PosterPrint, CancelEndsTheJobAtTheNextBandLeavingNoFileAndNoMessage)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    WNDCLASS wc{};
    wc.lpfnWndProc = CountingWindow;
    wc.lpszClassName = "PrintTestCounter";
    ::RegisterClass(&wc);
    int seen = 0;
    HWND other = ::CreateWindow("PrintTestCounter", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), &seen);
    ASSERT_TRUE(other);
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    doc->SetTitle("Cancelled poster");
    Job job(doc.get(), dir.File("cancelled.pdf"), 150, 32);
    CancellingPrinter printer(nullptr, doc.get());
    printer.other = other;
    EXPECT_NE(printer.PrintDocument(&job.info), 0);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(PrintAbortRequested());
    EXPECT_LE(printer.afterCancel, 1) << "the band being drawn is the last";
    EXPECT_EQ(seen, 1) << "the program's messages are handled while it prints";
    // The text after the check is evaluated only when the check fails, so an empty list is never
    // indexed.
    EXPECT_TRUE(said.empty()) << said[0];
    EXPECT_FALSE(printtest::Exists(job.file));
    // Looks for the file's name with a dot before it anywhere in an entry, which finds a working
    // file beside the target whatever else its name carries.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".cancelled.pdf"), std::string::npos) << "a half file";
    // The sheet under way when the user cancels is already in the list.
    EXPECT_EQ(printer.Printed().size(), 1u);
    // In the order in which DrawPrintPage reads the four items of the status box.
    const std::vector<std::string> lines{"Cancelled poster", "print to PDF file", "on " + job.file,
                                         "Printing sheet 1 of 6"};
    EXPECT_EQ(printer.shown, lines);
    ::DestroyWindow(other);
}

TEST_F(PosterPrint, AFullDiskEndsTheJobWithItsReasonAndNoHalfFile)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    std::vector<std::string> said;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        said.push_back(r.text);
        return IDOK;
    });
    // Files of this process may grow to 1 KB: the PDF of six sheets cannot.
    struct rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The signal's default action would end the process; ignored, it lets the write fail with an
    // error that the job can report.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again afterwards. No assertion stands
    // before the limit is restored, because an early return would leave the tests that follow
    // limited too.
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Declared outside the block, since the job and its printer are gone before the limit is
    // lifted and the checks come after that.
    int result = 0;
    std::string file;
    {
        Job job(doc.get(), dir.File("full.pdf"), 150, 0);
        file = job.file;
        CProjectPrinter printer(nullptr, doc.get());
        result = printer.PrintDocument(&job.info);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_NE(result, 0);
    ASSERT_EQ(said.size(), 1u);
    // Compares the beginning alone; the reason that follows is not fixed here.
    EXPECT_EQ(said[0].rfind("The project could not be printed: ", 0), 0u) << said[0];
    EXPECT_FALSE(printtest::Exists(file));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".full.pdf"), std::string::npos) << "a half file";
}

TEST_F(PosterPrint, ALongTitleStartsTheDocumentWithItsFirst31Characters)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    doc->SetTitle("A title of forty characters, all of it!!");
    ASSERT_EQ(doc->GetTitle().GetLength(), 40);
    Job job(doc.get(), dir.File("title.pdf"), 75, 0);
    CProjectPrinter printer(nullptr, doc.get());
    ASSERT_EQ(printer.PrintDocument(&job.info), 0);
    const std::string info = PdfInfo(job.file);
    // The space before and the line end after pin both ends: the text stops after the second
    // letter of "all", its 31st character.
    EXPECT_NE(info.find(" A title of forty characters, al\n"), std::string::npos) << info;
}

}  // namespace
