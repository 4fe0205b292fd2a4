// Threads: one thread only, the message loop's.
// Printing a project: the checks, a modeless status dialog whose Cancel stops the job, then
// the page loop over copies, the pages of the chosen range and the sheets of a poster, each
// sheet drawn band by band through the program's printing context on the same road as the
// screen. There is no thread: the abort procedure pumps the program's messages between bands,
// so the program stays responsive while the main window is disabled for the job.
//
// A job that fails after its document was started is aborted, so that no half document
// reaches a queue or a file, and the user is told why; the user's own Cancel stays silent.
#pragma once

#include "platform/gdi/winprint.h"
#include "platform/winframework/afxdlg.h"
#include "view/printing/postertiles.h"

#include <memory>
#include <string>
#include <vector>

class COrvDoc;
class COrvView;
class CPrintInfo;
class CRenderContext;
class COrvPrintDialog;

// The status dialog of a job: the document, the printer, its port, the page and a detail.
class CPrintStatusDialog : public CDialog {
public:
    static constexpr UINT IDD = 21000;
    static constexpr int kTitleItem = 201, kDeviceItem = 202, kPortItem = 203, kPageItem = 204, kDetailItem = 205;

    explicit CPrintStatusDialog(CWnd* parent);
    ~CPrintStatusDialog() override;
    BOOL OnInitDialog() override;
    // Cancel: the job stops at its next band.
    void OnCancel() override;
    void SetItem(int id, LPCSTR text);
};

// Program-wide: set by the status dialog's Cancel, cleared when a job starts.
BOOL PrintAbortRequested();
void RequestPrintAbort();
// Pumps waiting messages while the job is not cancelled; FALSE to stop the job.
BOOL PrintAbortProc(HDC printer, int code);

struct CPrintJob {
    CPrintInfo* info = nullptr;
    BOOL documentStarted = FALSE;
    double scale = 1.0;  // 1.0 = 100 percent
    HDC printer{};
    COrvPrintDialog* dialog = nullptr;
    PosterTileGeometry poster;
    RECT tile{};         // the page area of the sheet being printed
    BOOL banding = FALSE;
    int exponentX = 0, exponentY = 0;
    CPrintStatusDialog* status = nullptr;
    int copiesByLoop = 1;
    BOOL detailShown = FALSE;
    HWND mainWindow{};
    // A job run from inside a modal window (a wizard's test sheet) leaves the main window as
    // disabled as it found it.
    BOOL mainWasEnabled = TRUE;
    // One byte per poster tile, non-zero prints it; empty: every tile.
    std::vector<BYTE> tileMask;
    // The document already aborted (by the abort procedure or a check of the pictures).
    BOOL aborted = FALSE;
    // Both sides of the paper asked for, and how the printer gives the sheets back (the bits
    // of kDoubleSided... below).
    BOOL doubleSided = FALSE;
    WORD doubleSidedType = 0;
    // The device band being drawn (the whole page when the printer does not band).
    RECT band{};

    // The detail line: "(text)" with its first 60 characters, or cleared.
    void SetStatusDetail(LPCSTR text);
};

// How a printer gives printed sheets back, learnt once by the set-up wizard.
enum : WORD {
    kDoubleSidedSetUp = 0x01,           // the wizard has run for the printer
    kFrontsReversed = 0x02,             // the front sides print last page first
    kSide1InstructionsAfter = 0x04,     // the first instruction page follows the fronts
    kSide1OtherText = 0x08,             // ... and tells to turn the stack the other way
    kBacksReversed = 0x10,              // the back sides print last page first
    kFeedPageAfter = 0x20,              // the feed page follows the backs
    kFeedPageMarked = 0x40,             // the feed page carries a speck of ink
    kArrowTurned = 0x80,                // the instruction page's arrow points the other way
};

// What one job printed, for the program's own checks: the sheets in order, each with its page
// (1-based), its tile and the page line the status dialog showed.
struct CPrintedSheet {
    LONG page = 0;  // -1: an instruction or feed page
    RECT tile{};
    int column = 0, row = 0;
    std::string pageLine;
};

class CProjectPrinter {
public:
    explicit CProjectPrinter(COrvView* view);
    // A document printed without a view of its own (test prints, the catalogue).
    CProjectPrinter(COrvView* view, COrvDoc* document);
    virtual ~CProjectPrinter() = default;
    CProjectPrinter(const CProjectPrinter&) = delete;
    CProjectPrinter& operator=(const CProjectPrinter&) = delete;

    // File > Print: the print dialog, then the job. 0 after success, -1 when nothing printed
    // (cancelled or refused), another value when the job failed.
    int OnFilePrint();
    // The job for a print information whose dialog has made its printer context.
    int PrintDocument(CPrintInfo* info);

    // ---- the steps a project type may change ----
    // The dialog File > Print shows (the job deletes it).
    virtual COrvPrintDialog* CreatePrintDialog();
    virtual BOOL CanPrint();
    // The first and last page (1-based) the job prints.
    virtual void GetPageRange(CPrintInfo* info, LONG& first, LONG& last);
    virtual int PrintPages();
    // One sheet: the page's tile already set in the job.
    virtual int PrintSheet(LONG n, LONG m, int column, int row);
    virtual void DrawPrintPage();
    // Where the page's origin lies on the printed sheet, in 16.16 inches from the printer's
    // printable origin (a sheet of labels moves it from cell to cell).
    virtual void GetPageOrigin(LONG* x, LONG* y);

    // ---- both sides of the paper ----
    // The pages of the range in two passes: the fronts, a pause while the user puts the stack
    // back, the backs, each with its instruction page and in the order the printer needs.
    virtual int PrintDoubleSided();
    int PrintFrontSides();
    int PrintBackSides();
    int PrintSideForward(int side);
    int PrintSideReverse(int side);
    int PrintSide1Instructions();
    int PrintSide2Instructions();
    int PrintFeedPage();
    // One page of the document (-1: the temporary instruction page) on one sheet; a blank
    // sheet draws nothing.
    int PrintOnePage(LONG page, BOOL blank);
    // Whether the printer's instruction pages are on.
    BOOL PrintInstructions() const;

    int BeginPrintJob();
    int StartPrintDoc();
    int RunPrintJob();
    // Ends the document after success; aborts it otherwise, telling the user why unless the
    // user cancelled. The job's result.
    int EndPrintDoc(int result);
    void EndPrintJob(int result);
    int PrintBands();
    // Maps a band (device pixels of the page) into the printing context for the job's tile.
    void MapPrintRegion(const RECT& band);

    CPrintJob& Job() { return m_job; }
    const std::vector<CPrintedSheet>& Printed() const { return m_printed; }
    COrvDoc* Document() const { return m_document; }

protected:
    COrvView* m_view;
    COrvDoc* m_document;
    CPrintJob m_job;
    std::vector<CPrintedSheet> m_printed;
    BOOL m_userCancelled = FALSE;
};

// The render context's abort test while printing: runs the abort procedure and aborts the
// document when it says stop.
BOOL CheckPrintAbort(void* job);

// The double-sided set-up wizard, which the program's shell installs (it is made of the
// program's wizard sheets): TRUE when it finished, and then the printer knows its type.
using DoubleSidedWizardProc = BOOL (*)(CWnd* parent);
void SetDoubleSidedWizard(DoubleSidedWizardProc wizard);
// Runs the installed wizard (TRUE without one: the printer's type stands as it is).
BOOL RunDoubleSidedWizard(CWnd* parent);

// The instruction page's content on the current page of the document: the text, and the arrow
// that shows which edge goes into the printer first.
void AddInstructionText(COrvDoc* document, WORD type);
void AddInstructionArrow(COrvDoc* document, WORD type);

// The program's scratch documents (test pages), made by the program's shell: a hidden document
// of one page on the current paper, turned as asked (0 portrait, 1 landscape, -1 the program's
// choice for a new document), closed by its user with OnCloseDocument.
using ScratchDocumentMaker = COrvDoc* (*)(int16_t orientation);
void SetScratchDocumentMaker(ScratchDocumentMaker maker);
COrvDoc* MakeScratchDocument(int16_t orientation = -1);

// Prints a document of the program's own (a test page) on the program's printer without the
// print dialog: 0 after success.
int PrintDocumentDirect(COrvDoc* document);

// Installs File > Print (Ctrl+P) and File > Print Preview on every project view.
void RegisterPrintCommands();

// A project type's own job for its view, or none for the ordinary one; File > Print asks the
// makers in the order they were added.
using ProjectPrinterMaker = std::unique_ptr<CProjectPrinter> (*)(COrvView* view);
void AddProjectPrinterMaker(ProjectPrinterMaker maker);
std::unique_ptr<CProjectPrinter> MakeProjectPrinter(COrvView* view);
