// Projects printed to a queue of a real print scheduler of the test's own (its queue hands each
// job's PDF to a file), and the queue failing the job: refusing it, or gone while it prints.
#include "tests/platform/gdi/print_scheduler.h"
#include "tests/view/printing/print_fixture.h"

#include "app/core/projecttypes.h"
#include "platform/kernel/memory.h"
#include "platform/user/messagebox.h"

namespace {

// Joins the print fixture to a scheduler run. Both bases have a member named dir, so the tests
// write PrintTest::dir or SchedulerRun::dir.
class PrintQueue : public PrintTest, public printtest::SchedulerRun {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the scheduler is started.
        if (!HasFatalFailure())
            Begin();
    }
    void TearDown() override
    {
        // The document is closed here rather than in the tests, so a test that an ASSERT ends
        // early still closes it, before the scheduler and the base fixture go.
        if (doc) {
            doc->OnCloseDocument();
            doc.reset();
        }
        End();
        PrintTest::TearDown();
    }
    // A job on the queue at dpi; the dialog names the queue as the printer.
    void UseQueue(Job& job, int dpi, int bandRows)
    {
        ::DeleteDC(job.info.m_pPD->m_pd.hDC);
        // The job's first DC and names block are released before their handles are overwritten;
        // nothing else here would free them.
        GlobalFree(job.info.m_pPD->m_pd.hDevNames);
        job.info.m_pPD->m_pd.hDevNames = ::MakeDevNames(DevNames{gdi::kCupsDriver, printtest::kQueue, printtest::kQueue, true});
        DEVMODE mode = printtest::PdfMode(dpi);
        job.info.m_pPD->m_pd.hDC = ::CreateDC(gdi::kCupsDriver, printtest::kQueue, nullptr, &mode);
        // A bandRows of 0 leaves the band height alone. A DC that could not be created is passed
        // over, and the test's own ASSERT on job.dc() reports it.
        if (job.info.m_pPD->m_pd.hDC && bandRows)
            gdi::SetPrinterBandHeight(job.info.m_pPD->m_pd.hDC, bandRows);
        job.file = SchedulerRun::dir / "out/job.pdf";
    }
    std::unique_ptr<COrvDoc> MakePoster()
    {
        std::unique_ptr<COrvDoc> d = NewDocument(PROJECT_POSTER);
        if (d) {
            // At 1800 units to the inch the page is 21600 by 18000 units, too wide for one sheet.
            d->GetDirectory()->m_pageWidth = 12 * 1800;
            d->GetDirectory()->m_pageHeight = 10 * 1800;
            AddShapes(d.get());
            d->SetTitle("Queued poster");
        }
        return d;
    }
    std::vector<std::string> said;
    void RecordMessages()
    {
        // Each box is answered with IDOK at once and its text is kept. The lambda holds this
        // fixture, so a test that records must set the answerer back to nullptr before it ends.
        SetMessageBoxAnswerer([this](const MessageBoxRequest& r) {
            said.push_back(r.text);
            return IDOK;
        });
    }
    std::unique_ptr<COrvDoc> doc;
};

TEST_F(PrintQueue, APosterReachesTheQueueAsTheSheetsThePrintingContextDraws)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    Job job(doc.get(), PrintTest::dir.File("unused.pdf"), 100, 0);
    UseQueue(job, 100, 64);
    ASSERT_TRUE(job.dc()) << gdi::LastPrintError();
    CProjectPrinter printer(nullptr, doc.get());
    ASSERT_EQ(printer.PrintDocument(&job.info), 0) << gdi::LastPrintError();
    // A return of 0 from PrintDocument does not show that the scheduler has finished with the job,
    // so the test waits for the completed state before it compares the sheets.
    const gdi::JobStatus status = WaitForJob(gdi::LastJobId(job.dc()));
    ASSERT_EQ(status.state, gdi::JobState::Completed) << status.message;
    ASSERT_EQ(printer.Printed().size(), 2u);  // 12 inches: two sheets across
    ExpectSheetsMatch(printer, job, 100);
}

TEST_F(PrintQueue, AQueueThatRefusesJobsPrintsNothingAndSaysPrintingCouldNotStart)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    std::string answer;
    // The queue still exists and a DC can still be created on it, so the refusal comes to light
    // only in PrintDocument.
    ASSERT_TRUE(Admin(std::string("cupsreject -r 'closed for the test' ") + printtest::kQueue, answer)) << answer;
    Job job(doc.get(), PrintTest::dir.File("unused.pdf"), 100, 0);
    UseQueue(job, 100, 0);
    ASSERT_TRUE(job.dc());
    RecordMessages();
    CProjectPrinter printer(nullptr, doc.get());
    EXPECT_EQ(printer.PrintDocument(&job.info), -1);
    SetMessageBoxAnswerer(nullptr);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Printing could not start.");
    EXPECT_TRUE(printer.Printed().empty());
    EXPECT_FALSE(printtest::Exists(job.file));
}

// The queue is removed while the second sheet prints.
class VanishingQueue : public CProjectPrinter {
public:
    using CProjectPrinter::CProjectPrinter;
    void DrawPrintPage() override
    {
        // The queue goes before the base class draws, so this call and later ones draw for a queue
        // that no longer exists. The outcome is kept in removed and answer for the test to check
        // after printing returns.
        if (++bands == 3) {
            removed = printtest::SchedulerRun::Admin(std::string("lpadmin -x ") + printtest::kQueue, answer);
        }
        CProjectPrinter::DrawPrintPage();
    }
    int bands = 0;
    bool removed = false;
    std::string answer;
};

TEST_F(PrintQueue, AQueueGoneMidJobEndsTheJobWithItsReasonAndNothingHangs)
{
    doc = MakePoster();
    ASSERT_TRUE(doc);
    Job job(doc.get(), PrintTest::dir.File("unused.pdf"), 100, 0);
    UseQueue(job, 100, 512);
    ASSERT_TRUE(job.dc());
    RecordMessages();
    VanishingQueue printer(nullptr, doc.get());
    EXPECT_NE(printer.PrintDocument(&job.info), 0);
    SetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(printer.removed) << printer.answer;
    ASSERT_EQ(said.size(), 1u);
    // The reason after the prefix is not fixed text. rfind from position 0 can match only at the
    // start, so a result of 0 means that the message begins with these words.
    EXPECT_EQ(said[0].rfind("The project could not be printed: ", 0), 0u) << said[0];
    EXPECT_FALSE(printtest::Exists(job.file));
    EXPECT_EQ(gdi::LastJobId(job.dc()), 0) << "no job reached the scheduler";
}

}  // namespace
