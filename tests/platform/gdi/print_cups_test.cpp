// Printer contexts on the queues of a real print scheduler: each test starts its own
// cupsd under its own configuration in its own directory, listening on a unix socket
// there, with a queue whose backend copies each job's PDF into the directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/kernel/module.h"
#include "tests/platform/gdi/canvas.h"
#include "tests/platform/gdi/print_scheduler.h"
#include "tests/platform/gdi/print_support.h"

using namespace printtest;

namespace {

TEST_F(Scheduler, QueueIsListedWithItsDefaults)
{
    std::vector<gdi::PrinterDescription> printers = gdi::EnumPrinters();
    ASSERT_EQ(printers.size(), 2u);
    const gdi::PrinterDescription& q = printers[0];
    EXPECT_EQ(q.device, kQueue);
    EXPECT_EQ(q.driver, gdi::kCupsDriver);
    EXPECT_EQ(q.port, kQueue);
    EXPECT_EQ(q.location, "Test room");
    EXPECT_TRUE(q.isDefault);
    EXPECT_FALSE(printers[1].isDefault);  // the PDF printer gives way to the scheduler's default
    EXPECT_EQ(gdi::DefaultPrinterName(), kQueue);
    EXPECT_TRUE(q.acceptingJobs);
    EXPECT_EQ(q.defaults.dmColor, q.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME);
    EXPECT_FALSE(q.stopped);
    ASSERT_FALSE(q.papers.empty());
    EXPECT_EQ(q.defaults.dmPaperSize, q.papers.front().code);
    EXPECT_EQ(q.defaults.dmPaperWidth, q.papers.front().width);
    EXPECT_GT(q.defaults.dmPaperWidth, 0);
    EXPECT_EQ(q.defaults.dmCopies, 1);
    EXPECT_STREQ(q.defaults.dmDeviceName, kQueue);
    // The driver's module answers for the queue.
    HINSTANCE module = LoadLibrary("CUPS.DRV");
    ASSERT_TRUE(module);
    using Caps = DWORD (*)(LPCSTR, LPCSTR, WORD, LPSTR, const DEVMODE*);
    auto caps = reinterpret_cast<Caps>(GetProcAddress(module, "DeviceCapabilities"));
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps(kQueue, kQueue, DC_COPIES, nullptr, nullptr), static_cast<DWORD>(q.maxCopies));
    EXPECT_EQ(caps(kQueue, kQueue, DC_PAPERS, nullptr, nullptr), q.papers.size());
    EXPECT_EQ(caps(kQueue, kQueue, DC_ORIENTATION, nullptr, nullptr), 90u);
    FreeLibrary(module);
    // A second queue appears in the list without a restart.
    std::string said;
    ASSERT_TRUE(Admin("lpadmin -p second -E -v 'pdfcopy:" + (dir / "out/second.pdf") + "'", said)) << said;
    EXPECT_TRUE(gdi::FindPrinter("second").has_value());
}

TEST_F(Scheduler, TwoPageJobReachesTheQueueAsOnePdf)
{
    DEVMODE mode = Mode100();
    HDC dc = CreateDC(gdi::kCupsDriver, kQueue, nullptr, &mode);
    ASSERT_TRUE(dc) << gdi::LastPrintError();
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    int bpp = GetDeviceCaps(dc, BITSPIXEL);
    EXPECT_EQ(bpp, gdi::FindPrinter(kQueue)->color ? 24 : 1);
    // The queue gets pictures of the pages as PDF, whatever it takes itself: it does
    // not claim EPS, so callers stay on the road that draws every page.
    int16_t eps = EPSPRINTING;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&eps), nullptr), 0);
    DOCINFO doc;
    doc.lpszDocName = "Two pages";
    ASSERT_EQ(StartDoc(dc, &doc), 1) << gdi::LastPrintError();
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(StartPage(dc), 1);
        DrawTestPage(dc, w, h, page);
        ASSERT_EQ(EndPage(dc), 1);
    }
    ASSERT_EQ(EndDoc(dc), 1) << gdi::LastPrintError();
    int id = gdi::LastJobId(dc);
    EXPECT_GT(id, 0);
    DeleteDC(dc);
    gdi::JobStatus status = WaitForJob(id);
    EXPECT_EQ(status.state, gdi::JobState::Completed) << status.message;
    std::string out = dir / "out/job.pdf";
    ASSERT_TRUE(Exists(out));
    EXPECT_EQ(PdfPages(out), 2);
    // The spool copy is gone once the scheduler has the job.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "jobtmp"));
    // The queue prints what the page holds: the first page pixel for pixel.
    Picture pic = RenderPdf(out, 1, 100, dir / "render");
    DEVMODE m = Mode100();
    HDC ic = CreateIC(gdi::kCupsDriver, kQueue, nullptr, &m);
    POINT offset;
    Escape(ic, GETPRINTINGOFFSET, 0, nullptr, &offset);
    DeleteDC(ic);
    // The same page in a memory bitmap of the printer's depth (a queue that reports no
    // colour prints black and white).
    Canvas same(w, h, bpp);
    DrawTestPage(same.dc(), w, h, 0);
    long differ = 0, ink = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = same.at(x, y);
            differ += pic.at(x + offset.x, y + offset.y) != c;
            ink += c != RGB(255, 255, 255);
        }
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(differ, 0) << "page " << pic.width << "x" << pic.height << ", printable " << w << "x" << h << " at "
                         << offset.x << "," << offset.y;
}

// Queues that will not take the job, before the document starts or while its pages
// are drawn: the call fails with a message, and no job or spool file is left.
enum class Refusal { StoppedBefore, RejectingBefore, StoppedDuring, RejectingDuring };

std::string RefusalName(Refusal r)
{
    static const char* const names[] = {"StoppedBefore", "RejectingBefore", "StoppedDuring", "RejectingDuring"};
    return names[static_cast<int>(r)];
}

void PrintTo(Refusal r, std::ostream* os) { *os << "refusal " << static_cast<int>(r); }

class RefusingQueue : public Scheduler, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusingQueue, FailsAndLeavesNoJob)
{
    bool stop = GetParam() == Refusal::StoppedBefore || GetParam() == Refusal::StoppedDuring;
    bool before = GetParam() == Refusal::StoppedBefore || GetParam() == Refusal::RejectingBefore;
    std::string refuse = std::string(stop ? "cupsdisable " : "cupsreject ") + kQueue;
    DEVMODE mode = Mode100();
    HDC dc = CreateDC(gdi::kCupsDriver, kQueue, nullptr, &mode);
    ASSERT_TRUE(dc) << gdi::LastPrintError();
    std::string said;
    if (before) {
        ASSERT_TRUE(Admin(refuse, said)) << said;
        auto listed = gdi::FindPrinter(kQueue);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->stopped, stop);
        EXPECT_EQ(listed->acceptingJobs, stop);
    }
    DOCINFO doc;
    doc.lpszDocName = "Refused";
    auto start = std::chrono::steady_clock::now();
    int result = StartDoc(dc, &doc);
    if (!before) {
        ASSERT_EQ(result, 1) << gdi::LastPrintError();
        ASSERT_EQ(StartPage(dc), 1);
        DrawTestPage(dc, 850, 1100);
        ASSERT_EQ(EndPage(dc), 1);
        ASSERT_TRUE(Admin(refuse, said)) << said;
        result = EndDoc(dc);
    }
    EXPECT_EQ(result, SP_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(gdi::LastPrintError().find(stop ? "is stopped" : "does not accept jobs"), std::string::npos)
        << gdi::LastPrintError();
    EXPECT_EQ(gdi::LastJobId(dc), 0);
    EXPECT_LT(EndDoc(dc), 0);  // nothing is open any more
    DeleteDC(dc);
    EXPECT_EQ(RunCommand("lpstat -o"), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "jobtmp"));
    EXPECT_FALSE(Exists(dir / "out/job.pdf"));
}

INSTANTIATE_TEST_SUITE_P(Queues, RefusingQueue,
                         ::testing::Values(Refusal::StoppedBefore, Refusal::RejectingBefore, Refusal::StoppedDuring,
                                           Refusal::RejectingDuring),
                         [](const auto& info) { return RefusalName(info.param); });

TEST_F(Scheduler, SchedulerThatIsNotRunningFailsAtOnce)
{
    DEVMODE mode = Mode100();
    HDC dc = CreateDC(gdi::kCupsDriver, kQueue, nullptr, &mode);
    ASSERT_TRUE(dc) << gdi::LastPrintError();
    Stop();
    auto start = std::chrono::steady_clock::now();
    DOCINFO doc;
    EXPECT_EQ(StartDoc(dc, &doc), SP_ERROR);
    EXPECT_NE(gdi::LastPrintError().find("not running"), std::string::npos) << gdi::LastPrintError();
    EXPECT_LT(StartPage(dc), 0);
    DeleteDC(dc);
    // Only the PDF printer is left, and the queue is unknown.
    std::vector<gdi::PrinterDescription> printers = gdi::EnumPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].device, gdi::kPdfPrinterName);
    EXPECT_TRUE(printers[0].isDefault);
    EXPECT_FALSE(CreateDC(gdi::kCupsDriver, kQueue, nullptr, nullptr));
    EXPECT_NE(gdi::LastPrintError().find("not known"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "jobtmp"));
}

// A queue of the PDF printer driver whose A4 page has margins of four different sizes: in
// landscape the printable area must turn with the page, a quarter counter-clockwise (the
// orientation the queue reports: DC_ORIENTATION 90), so that each margin stays on its edge
// of the sheet.
TEST_F(Scheduler, AQueueWithUnequalMarginsTurnsItsPrintableAreaWithTheLandscapePage)
{
    constexpr const char* kDriverPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    std::ifstream in(kDriverPpd);
    if (!in)
        GTEST_SKIP() << "the PDF printer driver's description is not installed";
    std::string ppd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A4 is 595 x 842 points; its printable area from (18, 36) to (541, 770), PostScript
    // style from the bottom left: margins left 18, bottom 36, right 54, top 72.
    const std::string whole = "*ImageableArea A4/A4: \"0 0 595 842\"";
    size_t at = ppd.find(whole);
    ASSERT_NE(at, std::string::npos);
    ppd.replace(at, whole.size(), "*ImageableArea A4/A4: \"18 36 541 770\"");
    ASSERT_NE(ppd.find("*DefaultPageSize: A4"), std::string::npos);
    WriteFile(dir / "margins.ppd", ppd);
    std::string said;
    ASSERT_TRUE(Admin("lpadmin -p margins -E -v 'pdfcopy:" + (dir / "out/margins.pdf") + "' -P '" +
                          (dir / "margins.ppd") + "'",
                      said))
        << said;
    auto queue = gdi::FindPrinter("margins");
    ASSERT_TRUE(queue);
    const gdi::PaperSize* a4 = nullptr;
    for (const gdi::PaperSize& paper : queue->papers)
        if (paper.code == DMPAPER_A4)
            a4 = &paper;
    ASSERT_NE(a4, nullptr);
    // The scheduler's margins, tenths of a millimetre (a point is 254/72 of them).
    EXPECT_EQ(a4->left, 18 * 254 / 72);
    EXPECT_EQ(a4->bottom, 36 * 254 / 72);
    EXPECT_EQ(a4->right, 54 * 254 / 72);
    EXPECT_EQ(a4->top, 72 * 254 / 72);

    struct Area {
        const char* name;
        int16_t orientation;
        // The printable rectangle on the page as the program sees it, in points from its
        // top left corner, and the page's size.
        double left, top, right, bottom, width, height;
    };
    // Portrait: the PostScript rectangle with y turned downwards. Landscape: every point
    // (x, y) of the portrait page goes to (y, 595 - x) when the sheet turns a quarter
    // counter-clockwise, so the portrait top edge is on the left.
    const double pl = 18, pt = 842 - 770, pr = 541, pb = 842 - 36;
    const Area areas[] = {
        {"portrait", DMORIENT_PORTRAIT, pl, pt, pr, pb, 595, 842},
        {"landscape", DMORIENT_LANDSCAPE, pt, 595 - pr, pb, 595 - pl, 842, 595},
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(a.name);
        DEVMODE mode = Mode100();
        mode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
        mode.dmOrientation = a.orientation;
        mode.dmPaperSize = DMPAPER_A4;
        HDC ic = CreateIC(gdi::kCupsDriver, "margins", nullptr, &mode);
        ASSERT_TRUE(ic) << gdi::LastPrintError();
        POINT offset{}, page{};
        Escape(ic, GETPRINTINGOFFSET, 0, nullptr, &offset);
        Escape(ic, GETPHYSPAGESIZE, 0, nullptr, &page);
        const int width = GetDeviceCaps(ic, HORZRES), height = GetDeviceCaps(ic, VERTRES);
        DeleteDC(ic);
        // Points to pixels at 100 dots an inch, within the rounding of the tenths of a
        // millimetre the margins pass through.
        auto px = [](double points) { return points * 100.0 / 72.0; };
        EXPECT_NEAR(page.x, px(a.width), 2.0);
        EXPECT_NEAR(page.y, px(a.height), 2.0);
        EXPECT_NEAR(offset.x, px(a.left), 2.0);
        EXPECT_NEAR(offset.y, px(a.top), 2.0);
        EXPECT_NEAR(width, px(a.right - a.left), 2.0);
        EXPECT_NEAR(height, px(a.bottom - a.top), 2.0);
    }
}

}  // namespace
