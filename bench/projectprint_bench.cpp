// Printing projects as the program prints them: the print job's loop over pages and poster
// sheets, each sheet drawn band by band through the printing context into the PDF printer at
// 300 dpi, from StartDoc to the finished file.
//
//   brochure/10   a brochure of ten Letter pages, each full of fills in every colour and tint
//                 (240 a page): the goal is the ten pages in under 2 s.
//   poster/3x3    a 3 x 3 poster (22 x 28 inches at 100 percent), nine sheets with their
//                 crop marks.
// Each run reports the peak memory the process grew by while printing ("grew_MB") beside the
// size of one page buffer at 300 dpi ("page_MB"): printed in bands of 128 rows, the job's
// memory is bounded by the band, not by the page. Run it once per benchmark
// (--benchmark_filter) for a clean peak.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/newprojectsettings.h"
#include "app/core/pathmanager.h"
#include "app/core/projecttypes.h"
#include "app/document/documentcontext.h"
#include "app/document/projectdocs.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/warprecord.h"
#include "platform/commdlg/commdlg.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/dosfs.h"
#include "platform/winframework/afxprint.h"
#include "storage/documentdatabase.h"
#include "storage/labelsheetlayout.h"
#include "text/calendar/calendarbuild.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"
#include "text/model/textblockrecord.h"
#include "text/model/wordarrayrecord.h"
#include "view/printing/printdialog.h"
#include "view/printing/printjob.h"

namespace {

constexpr int kDpi = 300;
constexpr int kBandRows = 128;

long PeakKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The little the documents need of an installation: a program drive and a data drive in a
// folder of the run's own, the path manager, the object types and Letter paper.
class Installation {
public:
    Installation()
    {
        char pattern[] = "/tmp/orv-projectprint-XXXXXX";
        m_root = ::mkdtemp(pattern) ? pattern : "/tmp";
        for (const char* d : {"p", "c/TMP", "p/USER001/PROJECTS"})
            std::filesystem::create_directories(m_root + "/" + d);
        ClearDriveTable();
        SetDriveMapping('P', m_root + "/p");
        SetDriveMapping('C', m_root + "/c");
        SetProgramDrive('P');
        CPathManager& paths = GetPathManager();
        paths.Open();
        paths.m_prompt = FALSE;
        paths.SetUserDirectory("USER001");
        RegisterPageObjectTypes();
        RegisterWarpRecordType();
        RegisterTextRecordTypes();
        RegisterFrameRecordTypes();
        RegisterTextBlockRecordType();
        RegisterWordArrayRecordType();
        RegisterTextFrameObjectTypes();
        RegisterCalendarObjectTypes();
        for (CLabelSheetLayout& p : m_paper) {
            const LONG margins[4] = {0x4000, 0x4000, 0x4000, 0x4000};
            p.InitSingleLabel(SIZE{0x88000, 0xB0000}, SIZE{0x88000, 0xB0000}, margins, 0, 3);
            p.m_name = "Letter";
        }
        CDocumentContext& context = GetDocumentContext();
        context.paperInfo[0] = &m_paper[0];
        context.paperInfo[1] = &m_paper[1];
        context.tempDirectory = "C:\\TMP";
        std::snprintf(context.tempPrefix, sizeof context.tempPrefix, "~001D");
        context.newProject = &m_settings;
    }
    ~Installation()
    {
        GetDocumentContext() = CDocumentContext();
        GetPathManager().Close();
        ResetDriveTable();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    std::string File(const std::string& name) const { return m_root + "/" + name; }

    std::unique_ptr<COrvDoc> New(int16_t type, int16_t orientation = 0, int16_t variant = 0)
    {
        m_settings.m_paperIndex = orientation;
        m_settings.m_layoutVariant = variant;
        std::unique_ptr<COrvDoc> doc(static_cast<COrvDoc*>(GetProjectDocumentClass(type)->CreateObject()));
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnNewDocument())
            return nullptr;
        return doc;
    }

private:
    std::string m_root;
    CLabelSheetLayout m_paper[2];
    CNewProjectSettings m_settings;
};

// A page full of fills: a grid of cells in every ink and tint.
void FillPage(COrvDoc* doc, int seed)
{
    RECT page{};
    doc->GetPageBounds(&page);
    const LONG stepX = page.right / 12, stepY = page.bottom / 20;
    int n = seed;
    for (LONG y = 0; y + stepY <= page.bottom; y += stepY)
        for (LONG x = 0; x + stepX <= page.right; x += stepX, ++n) {
            FillDescription d;
            d.m_rect = RECT{x + 30, y + 30, x + stepX - 30 + (n % 5) * 60, y + stepY - 30};
            static const LONG kInks[] = {static_cast<LONG>(0xFF000000), 0x00FF0000, 0x0000FF00, 0x000000FF,
                                         0x00FFFF00, 0x7F000000, 0x0000FFFF, 0x00FF00FF};
            d.m_color = kInks[n % 8];
            d.m_tint = static_cast<WORD>((n * 7) % 60);
            if (auto* object = static_cast<CPageObject*>(
                    doc->GetDatabase()->CreateObjectOfType(OBJECT_FILL, reinterpret_cast<LPARAM>(&d))))
                doc->GetCurrentObjectList()->AddTail(object);
        }
}

// One job of the document into the file: the print dialog's blocks made by hand.
int PrintToPdf(COrvDoc* doc, const std::string& file)
{
    CPrintInfo info;
    auto* dialog = new COrvPrintDialog(doc);
    delete info.m_pPD;
    info.m_pPD = dialog;
    dialog->m_pd.nCopies = 1;
    dialog->m_pd.hDevNames = ::MakeDevNames(DevNames{gdi::kPdfDriver, gdi::kPdfPrinterName, file, false});
    DEVMODE mode;
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    mode.dmOrientation = doc->GetPrinterIndex() == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode.dmPaperSize = DMPAPER_LETTER;
    mode.dmPrintQuality = mode.dmYResolution = kDpi;
    dialog->m_pd.hDC = ::CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, file.c_str(), &mode);
    if (!dialog->m_pd.hDC)
        return -1;
    gdi::SetPrinterBandHeight(dialog->m_pd.hDC, kBandRows);
    CProjectPrinter printer(nullptr, doc);
    return printer.PrintDocument(&info);
}

void Report(benchmark::State& state, long before, int sheets)
{
    const double pageBytes = 2550.0 * 3300.0 * 3.0;
    state.counters["grew_MB"] = (PeakKilobytes() - before) / 1024.0;
    state.counters["page_MB"] = pageBytes / (1024.0 * 1024.0);
    state.counters["sheets"] = sheets;
    state.counters["sheets_per_s"] = benchmark::Counter(sheets, benchmark::Counter::kIsIterationInvariantRate);
}

// The timed jobs, each into a new file, and the figures of the runs.
void PrintRuns(benchmark::State& state, COrvDoc* doc, const std::string& file, int sheets)
{
    const long before = PeakKilobytes();
    for (auto _ : state) {
        if (PrintToPdf(doc, file) != 0) {
            state.SkipWithError(gdi::LastPrintError().c_str());
            break;
        }
        std::remove(file.c_str());
    }
    Report(state, before, sheets);
    doc->OnCloseDocument();
}

void BM_Brochure10(benchmark::State& state)
{
    Installation install;
    std::unique_ptr<COrvDoc> doc = install.New(PROJECT_BROCHURE, 0);
    if (!doc) {
        state.SkipWithError("no brochure");
        return;
    }
    while (doc->GetPageCount() < 10)
        doc->AddPage();
    for (LONG i = 0; i < doc->GetPageCount(); ++i) {
        doc->GotoPageIndex(i, FALSE);
        FillPage(doc.get(), static_cast<int>(i));
    }
    doc->GotoPageIndex(0, FALSE);
    PrintRuns(state, doc.get(), install.File("brochure.pdf"), static_cast<int>(doc->GetPageCount()));
}
BENCHMARK(BM_Brochure10)->Name("brochure/10")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Poster3x3(benchmark::State& state)
{
    Installation install;
    std::unique_ptr<COrvDoc> doc = install.New(PROJECT_POSTER, 0);
    if (!doc) {
        state.SkipWithError("no poster");
        return;
    }
    doc->GetDirectory()->m_pageWidth = 22 * 1800;
    doc->GetDirectory()->m_pageHeight = 28 * 1800;
    FillPage(doc.get(), 0);
    PrintRuns(state, doc.get(), install.File("poster.pdf"), 9);
}
BENCHMARK(BM_Poster3x3)->Name("poster/3x3")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
