/*
 * Takes a project from the print command, or from a direct call, to finished sheets on a printer
 * device context. PrintCommand picks a printer object through the registered makers; OnFilePrint
 * shows the dialog, and PrintDocument runs the checks and then begins, starts, runs and ends the
 * job in that order. PrintPages breaks the page range into copies and poster tiles, PrintSheet
 * frames one sheet, and PrintBands maps and draws its parts. The steps share m_job, which
 * PrintDocument resets at the start, and the abort flag, which the status dialog clears when it is
 * built and sets on Cancel.
 */
#include "view/printing/printjob.h"

#include "app/core/printerinfo.h"
#include "app/core/resourcestring.h"
#include "app/document/documentcontext.h"
#include "app/document/orvdoc.h"
#include "app/document/projectdocs.h"
#include "app/document/projectinfo.h"
#include "pageobjects/rendercontext.h"
#include "app/core/projecttypes.h"
#include "platform/base/format.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/user/winuser.h"
#include "platform/winframework/afxprint.h"
#include "platform/winframework/winapp.h"
#include "storage/fixed.h"
#include "storage/labelsheetlayout.h"
#include "view/core/orvview.h"
#include "view/print/printcontext.h"
#include "view/printing/pagesprintdialogs.h"
#include "view/printing/printdialog.h"
#include "view/printing/previewview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// One flag for the whole program: the abort procedure, the band and drawing loops and EndPrintDoc
// read it, so a cancel is noticed wherever the job happens to be.
BOOL g_printAbort = FALSE;
// The status dialog now alive, or null. It is modeless and has no message loop of its own, so
// PumpOne needs this pointer to give it its keyboard handling.
CPrintStatusDialog* g_status = nullptr;

constexpr UINT kPageLine = 101, kFailedPrint = 110, kScaleRange = 22351;
// Document units to the inch, used to turn printer pixels into page coordinates and back.
constexpr LONG kUnitsPerInch = 1800;

CString Resource(UINT id)
{
    CString text;
    LoadResourceString(id, text);
    return text;
}

// One message through the application, or straight to its window without one; FALSE for quit.
BOOL PumpOne()
{
    if (CWinApp* app = AfxGetApp())
        return app->PumpMessage();
    MSG msg;
    if (!::GetMessage(&msg, HWND(), 0, 0))
        return FALSE;
    // IsDialogMessage handles Tab, Enter and Esc for the modeless box; a message it has taken must
    // not be dispatched a second time.
    if (!(g_status && g_status->m_hWnd && ::IsDialogMessage(g_status->m_hWnd, &msg))) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
    return TRUE;
}

BOOL IsBannerType(int16_t type) { return type == PROJECT_BANNER; }

}  // namespace

// ---- the status dialog and the abort procedure ------------------------------------------------

CPrintStatusDialog::CPrintStatusDialog(CWnd* parent) : CDialog(IDD, parent)
{
    // A cancel left over from an earlier job would stop this one at once, so the flag is cleared
    // before the box can receive input.
    g_printAbort = FALSE;
    g_status = this;
    Create(IDD, parent);
}

CPrintStatusDialog::~CPrintStatusDialog()
{
    // EndPrintJob normally destroys the window first; this covers the paths where it is still
    // there.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    // If another status dialog has been built since, the pointer belongs to that one and stays.
    if (g_status == this)
        g_status = nullptr;
}

BOOL CPrintStatusDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    CenterWindow();
    return TRUE;
}

// Sets the flag and greys the button, but leaves the window alone: the job still holds a pointer
// to this object and unwinds by itself once the flag is noticed.
void CPrintStatusDialog::OnCancel()
{
    g_printAbort = TRUE;
    // The main window is enabled again when the job ends; until then the box only says so.
    if (m_hWnd)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
}

void CPrintStatusDialog::SetItem(int id, LPCSTR text)
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::SetDlgItemText(m_hWnd, id, text);
}

BOOL PrintAbortRequested() { return g_printAbort; }
void RequestPrintAbort() { g_printAbort = TRUE; }

BOOL PrintAbortProc(HDC, int)
{
    MSG msg;
    // The message is only peeked, so PumpOne still finds it in the queue, while msg keeps a copy
    // whose wParam is the exit code if it is the quit message.
    while (!g_printAbort && ::PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) {
        if (!PumpOne()) {
            // The program is asked to end: the job stops, the quit comes back for the main loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
    }
    return !g_printAbort;
}

// The sense is the reverse of PrintAbortProc: TRUE means stop. The data pointer is the m_job that
// BeginPrintJob registered. The document is aborted once at most, and the aborted flag then keeps
// EndPrintDoc from doing it again.
BOOL CheckPrintAbort(void* data)
{
    auto* job = static_cast<CPrintJob*>(data);
    if (PrintAbortProc(job ? job->printer : HDC{}, 0))
        return FALSE;
    if (job && job->printer && job->documentStarted && !job->aborted) {
        ::AbortDoc(job->printer);
        job->aborted = TRUE;
    }
    return TRUE;
}

void CPrintJob::SetStatusDetail(LPCSTR text)
{
    if (!status)
        return;
    if (text && *text) {
        std::string line = "(";
        // strnlen bounds the read at 60 characters, so a text of 75 shows as 62 with its brackets.
        line.append(text, strnlen(text, 60));
        line += ')';
        status->SetItem(CPrintStatusDialog::kDetailItem, line.c_str());
        detailShown = TRUE;
    } else if (detailShown) {
        status->SetItem(CPrintStatusDialog::kDetailItem, "");
        detailShown = FALSE;
    }
}

// ---- the job ----------------------------------------------------------------------------------

CProjectPrinter::CProjectPrinter(COrvView* view)
    : m_view(view), m_document(view ? view->GetProjectDocument() : nullptr)
{
}

CProjectPrinter::CProjectPrinter(COrvView* view, COrvDoc* document) : m_view(view), m_document(document) {}

// Prepares the dialog, the page limits and the paper orientation before DoPreparePrinting, because
// the printer context is made there from these settings. Without a document or a view, or when
// preparation is refused, it returns -1 and no job starts.
int CProjectPrinter::OnFilePrint()
{
    if (!m_document)
        return -1;
    CPrintInfo info;
    COrvPrintDialog* dialog = CreatePrintDialog();
    // The print information comes with a dialog of its own and owns whatever m_pPD points to, so
    // the old one is deleted before the new one takes its place.
    delete info.m_pPD;
    info.m_pPD = dialog;
    info.SetMinPage(1);
    // A document that reports no pages still offers page 1, matching GetPageRange.
    info.SetMaxPage(static_cast<UINT>(std::max<LONG>(1, m_document->GetPageCount())));
    // The printer's orientation follows the project's.
    if (CWinApp* app = AfxGetApp(); app && app->m_hDevMode) {
        if (auto* mode = static_cast<DEVMODE*>(GlobalLock(app->m_hDevMode))) {
            const int16_t wanted = m_document->GetPrinterIndex() == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            if (!(mode->dmFields & DM_ORIENTATION) || mode->dmOrientation != wanted) {
                mode->dmOrientation = wanted;
                // A driver heeds a DEVMODE field only when its bit is set in dmFields.
                mode->dmFields |= DM_ORIENTATION;
            }
            GlobalUnlock(app->m_hDevMode);
        }
    }
    if (!m_view || !m_view->DoPreparePrinting(&info))
        return -1;
    return PrintDocument(&info);
}

COrvPrintDialog* CProjectPrinter::CreatePrintDialog()
{
    // The brochure's and the newsletter's own, else the program's.
    return CreateProjectPrintDialog(m_document, m_view);
}

BOOL CProjectPrinter::CanPrint()
{
    if (!m_job.printer || (::GetDeviceCaps(m_job.printer, RASTERCAPS) & RC_BITBLT))
        return TRUE;
    // A printer that cannot take pictures: the user is asked first.
    CDialog prompt(400, m_view);
    return prompt.DoModal() == IDOK;
}

// Gives a 1-based range that is never empty or backwards. With 8 pages, a request for 6 to 3 gives
// first 6, and last is clamped to between 6 and 8, which makes it 6 as well.
void CProjectPrinter::GetPageRange(CPrintInfo* info, LONG& first, LONG& last)
{
    const LONG count = std::max<LONG>(1, m_document->GetPageCount());
    first = 1;
    last = count;
    if (info && info->m_pPD && info->m_pPD->PrintRange()) {
        first = std::clamp<LONG>(info->m_pPD->m_pd.nFromPage, 1, count);
        last = std::clamp<LONG>(info->m_pPD->m_pd.nToPage, first, count);
    }
}

// Everything that can refuse the job comes before the status dialog and BeginPrintJob, so a
// refusal returns with nothing to undo. Once BeginPrintJob has run, EndPrintJob must follow on
// each path.
int CProjectPrinter::PrintDocument(CPrintInfo* info)
{
    m_printed.clear();
    m_userCancelled = FALSE;
    m_job = CPrintJob{};
    m_job.info = info;
    m_job.printer = info && info->m_pPD ? info->m_pPD->m_pd.hDC : HDC{};
    if (!m_document || !m_job.printer)
        return -1;
    if (!CanPrint())
        return -1;
    // A print dialog of another class gives null here, and the job then runs at 100 percent,
    // single-sided and with all tiles.
    m_job.dialog = dynamic_cast<COrvPrintDialog*>(info->m_pPD);
    m_job.scale = m_job.dialog ? m_job.dialog->m_scale * 0.01 : 1.0;
    if (m_job.dialog)
        m_job.tileMask = m_job.dialog->m_tileMask;

    // Both sides of a range of pages: a printer not set up for it learns how first.
    const auto printerOf = [this] {
        // Read through a lambda because the wizard can change the printer's record, so the type is
        // fetched afresh after it. Slot 1 is for landscape projects, slot 0 for the others.
        return GetDocumentContext().printerInfo[m_document->GetPrinterIndex() == 1 ? 1 : 0];
    };
    m_job.doubleSided = m_job.dialog && m_job.dialog->m_doubleSided;
    m_job.doubleSidedType = printerOf() ? static_cast<WORD>(printerOf()->m_doubleSidedType) : 0;
    if (m_job.doubleSided) {
        LONG first = 1, last = 1;
        GetPageRange(info, first, last);
        // A single page has no back side to arrange, so the wizard is skipped for it.
        if (first != last && !(m_job.doubleSidedType & kDoubleSidedSetUp)) {
            if (!RunDoubleSidedWizard(m_view))
                return -1;
            m_job.doubleSidedType = printerOf() ? static_cast<WORD>(printerOf()->m_doubleSidedType) : 0;
        }
    }

    // A scale the project cannot print at (thousands of sheets, or a speck) is refused.
    RECT page{};
    m_document->GetPageBounds(&page);
    const BOOL banner = IsBannerType(m_document->GetProjectInfo().m_type);
    const double lowest = MinimumPrintScale(page.right, page.bottom, banner),
                 highest = MaximumPrintScale(page.right, page.bottom, banner), percent = m_job.scale * 100.0;
    // The percentage has been multiplied by 0.01 and by 100 again, and rounding could push a scale
    // lying exactly on a limit just past it; the 1e-9 absorbs that.
    if (percent < lowest - 1e-9 || percent > highest + 1e-9) {
        char low[32], high[32], text[256];
        std::snprintf(low, sizeof low, "%.1f", lowest);
        std::snprintf(high, sizeof high, "%.1f", highest);
        wsnprintf(text, sizeof text, Resource(kScaleRange), static_cast<LPCSTR>(low), static_cast<LPCSTR>(high));
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }

    // A card prints as the sheet, its turned faces turned; its face comes back afterwards.
    CCardPanelScope sheet(m_document, -2);
    CWnd* main = AfxGetMainWnd();
    m_job.mainWindow = main ? main->GetSafeHwnd() : HWND{};
    CPrintStatusDialog status(m_view ? static_cast<CWnd*>(m_view) : AfxGetMainWnd());
    m_job.status = &status;
    int result = BeginPrintJob();
    if (result == 0) {
        if (StartPrintDoc() != 0) {
            AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK, 0);
            result = -1;
        } else {
            result = EndPrintDoc(RunPrintJob());
        }
    }
    // Runs after a failed start too, otherwise the main window would stay disabled and the shared
    // context would keep pointing into this job.
    EndPrintJob(result);
    // The dialog is a local of this function while m_job lives on, so the pointer is dropped
    // before it dangles.
    m_job.status = nullptr;
    return result;
}

// Needs info, printer, scale and status already set in m_job. The copy count is settled first
// because ResetDC may change the device, and the capabilities read afterwards must describe the
// device as it will print.
int CProjectPrinter::BeginPrintJob()
{
    m_job.detailShown = FALSE;
    m_job.poster = ComputePosterTiles(m_document, m_job.scale);
    // A mask with the wrong number of entries does not fit this poster's grid; clearing it makes
    // all tiles print.
    if (!m_job.tileMask.empty() && static_cast<LONG>(m_job.tileMask.size()) != m_job.poster.Count())
        m_job.tileMask.clear();
    CPrintDialog* pd = m_job.info->m_pPD;
    m_job.copiesByLoop = m_job.info->m_bDirect ? 1 : std::max<int>(1, pd->m_pd.nCopies);
    // The driver makes the copies when it can.
    const int16_t which = SETCOPYCOUNT;
    const CPrinterInfo* printerInfo = GetDocumentContext().printerInfo[m_document->GetPrinterIndex() == 1 ? 1 : 0];
    LONG first = 1, last = 1;
    GetPageRange(m_job.info, first, last);
    // The driver gets the copy count only when it supports the escape and the printer's record
    // allows several copies. A double-sided job of more than one page is left out and keeps its
    // count in copiesByLoop.
    if (m_job.copiesByLoop > 1 && (!m_job.doubleSided || first == last) &&
        ::Escape(m_job.printer, QUERYESCSUPPORT, sizeof which, reinterpret_cast<LPCSTR>(&which), nullptr) > 0 &&
        printerInfo && (printerInfo->m_copies > 1 || printerInfo->m_copies == -1) && pd->m_pd.hDevMode) {
        if (auto* mode = static_cast<DEVMODE*>(GlobalLock(pd->m_pd.hDevMode))) {
            if (mode->dmFields & DM_COPIES) {
                mode->dmCopies = static_cast<int16_t>(m_job.copiesByLoop);
                // The loop gives up its copies only after the driver has accepted them. With 3
                // copies in both places, 9 would come out; if ResetDC fails, the loop still makes
                // all 3.
                if (::ResetDC(m_job.printer, mode))
                    m_job.copiesByLoop = 1;
            }
            GlobalUnlock(pd->m_pd.hDevMode);
        }
    }
    m_job.banding = (::GetDeviceCaps(m_job.printer, RASTERCAPS) & RC_BANDING) != 0;
    POINT factor{};
    // The factors are powers of two: MapPrintRegion shifts pixel values right by them, so an
    // exponent of 1 halves a coordinate.
    if (::Escape(m_job.printer, GETSCALINGFACTOR, 0, nullptr, &factor) > 0) {
        m_job.exponentX = static_cast<int>(factor.x);
        m_job.exponentY = static_cast<int>(factor.y);
    }

    CString title = m_document->GetTitle();
    m_job.status->SetItem(CPrintStatusDialog::kTitleItem, title);
    m_job.status->SetItem(CPrintStatusDialog::kDeviceItem, pd->GetDeviceName());
    m_job.status->SetItem(CPrintStatusDialog::kPortItem, AfxFormatFrameworkString1(AFX_IDS_PRINTONPORT, pd->GetPortName()));
    m_job.status->ShowWindow(SW_SHOW);
    // Painted at once, because the box would otherwise wait for the job to pump messages.
    m_job.status->UpdateWindow();

    CPrintSetup setup;
    setup.printer = m_job.printer;
    setup.scale = m_job.scale;
    setup.exponentX = m_job.exponentX;
    setup.exponentY = m_job.exponentY;
    SetupPrintContext(setup);
    CRenderContext& rc = GetPrintContext();
    // The context keeps this raw pointer to m_job until EndPrintJob takes it away.
    rc.SetAbortCallback(CheckPrintAbort, &m_job);

    if (m_job.mainWindow) {
        m_job.mainWasEnabled = ::IsWindowEnabled(m_job.mainWindow);
        ::EnableWindow(m_job.mainWindow, FALSE);
    }
    ::SetAbortProc(m_job.printer, PrintAbortProc);
    return 0;
}

int CProjectPrinter::StartPrintDoc()
{
    CString title = m_document->GetTitle();
    std::string name = static_cast<LPCSTR>(title);
    // A document name of 32 characters or more is cut to 31. The string must outlive StartDoc,
    // since info holds only a pointer into it.
    if (name.size() >= 32)
        name.resize(31);
    DOCINFO info;
    info.lpszDocName = name.c_str();
    if (!m_job.info->m_strOutputFile.IsEmpty())
        info.lpszOutput = m_job.info->m_strOutputFile;
    if (::StartDoc(m_job.printer, &info) <= 0)
        return -1;
    // Set only after StartDoc succeeds; from here on CheckPrintAbort and EndPrintDoc know there is
    // a document to end or abort.
    m_job.documentStarted = TRUE;
    m_job.aborted = FALSE;
    return 0;
}

int CProjectPrinter::RunPrintJob()
{
    // Empty merge fields leave no gap while printing.
    return PrintPages();
}

// Prints the range page by page and stops at the first sheet that fails. Several pages on both
// sides go to PrintDoubleSided instead. The document's current page is moved along the way and put
// back at the end, after a failure too.
int CProjectPrinter::PrintPages()
{
    LONG first = 1, last = 1;
    GetPageRange(m_job.info, first, last);
    if (m_job.doubleSided && last > first)
        return PrintDoubleSided();
    const PosterTileGeometry& g = m_job.poster;
    LONG tiles = g.Count();
    if (!m_job.tileMask.empty())
        tiles = static_cast<LONG>(std::count_if(m_job.tileMask.begin(), m_job.tileMask.end(), [](BYTE b) { return b != 0; }));
    const LONG perPage = tiles * m_job.copiesByLoop;
    // The total shown to the user: 3 pages in 2 copies with 3 of 4 tiles chosen give 3 * 2 = 6
    // sheets a page and 18 in all.
    const LONG m = perPage * (last - first + 1);
    LONG n = 1;
    const LONG savedPage = m_document->GetCurrentPageIndex();
    const BOOL landscape = m_document->GetPrinterIndex() == 1;
    RECT page{};
    int result = 0;
    for (LONG p = first; p <= last && result == 0; ++p) {
        // Page numbers are 1-based here, while the document's page index starts at 0.
        if (m_document->GetPageCount() > 1 && m_document->GetCurrentPageIndex() != p - 1)
            m_document->GotoPageIndex(p - 1, FALSE);
        m_document->GetPageBounds(&page);
        // Copies lie inside the page loop, so 2 copies of pages 1 to 3 come out as 1 1 2 2 3 3.
        for (int copy = 0; copy < m_job.copiesByLoop && result == 0; ++copy) {
            // Landscape runs through the tiles row by row, portrait column by column. A portrait
            // poster of 2 columns and 3 rows prints column 0 from top to bottom, then column 1.
            const int outer = landscape ? g.rows : g.columns, inner = landscape ? g.columns : g.rows;
            for (int a = 0; a < outer && result == 0; ++a) {
                for (int b = 0; b < inner && result == 0; ++b) {
                    const int column = landscape ? b : a, row = landscape ? a : b;
                    const LONG index = PosterTileIndex(g, column, row, landscape);
                    // Skipped tiles do not advance n, which keeps the numbering in step with the
                    // total that counted only chosen ones.
                    if (!m_job.tileMask.empty() && !m_job.tileMask[static_cast<size_t>(index)])
                        continue;
                    m_job.tile = PosterTileRect(g, page.right, page.bottom, column, row);
                    // The marks are added to the document itself for this one tile, so they have
                    // to come off before the next tile or page.
                    CCropMarks marks(m_document);
                    marks.Add(CropMarksFor(PosterTileEdges(g, column, row), m_job.tile, m_job.scale));
                    // Any failure becomes 1 here; whether it was a cancel is told later by the
                    // abort flag, not by this value.
                    result = PrintSheet(n, m, column, row) != 0 ? 1 : 0;
                    marks.Remove();
                    ++n;
                }
            }
        }
    }
    if (m_document->GetPageCount() > 1 && m_document->GetCurrentPageIndex() != savedPage)
        m_document->GotoPageIndex(savedPage, FALSE);
    return result;
}

// Prints sheet n of m for the tile in m_job.tile. The sheet is recorded before it is printed, so
// the list also holds one that failed.
int CProjectPrinter::PrintSheet(LONG n, LONG m, int column, int row)
{
    RECT rect{0, 0, ::GetDeviceCaps(m_job.printer, HORZRES), ::GetDeviceCaps(m_job.printer, VERTRES)};
    m_job.info->m_rectDraw = rect;
    char line[128];
    wsnprintf(line, sizeof line, Resource(kPageLine), static_cast<long>(n), static_cast<long>(m));
    m_job.status->SetItem(CPrintStatusDialog::kPageItem, line);
    m_printed.push_back(CPrintedSheet{m_document->GetCurrentPageIndex() + 1, m_job.tile, column, row, line});
    int result = 0;
    // A banding printer moves through its pages with NEXTBAND, so StartPage and EndPage are used
    // only for the others.
    if (!m_job.banding && ::StartPage(m_job.printer) <= 0)
        return -1;
    result = PrintBands();
    // Without banding a cancelled drawing just stops early and PrintBands still returns 0, so the
    // cancel is turned into an error here and EndPage is skipped.
    if (result == 0 && g_printAbort)
        result = -3;
    if (!m_job.banding && result == 0 && ::EndPage(m_job.printer) < 0)
        result = -1;
    return result;
}

// Draws the whole sheet in one go, or as often as the driver hands out a band. An empty band means
// the page is complete, a negative answer is passed on as the error, and a cancel between bands
// gives -3.
int CProjectPrinter::PrintBands()
{
    if (!m_job.banding) {
        MapPrintRegion(m_job.info->m_rectDraw);
        DrawPrintPage();
        return 0;
    }
    const int16_t which = BANDINFO;
    const BOOL bandInfo =
        ::Escape(m_job.printer, QUERYESCSUPPORT, sizeof which, reinterpret_cast<LPCSTR>(&which), nullptr) > 0;
    for (;;) {
        RECT band{};
        int r = ::Escape(m_job.printer, NEXTBAND, 0, nullptr, &band);
        if (r < 0)
            return r;
        if (band.right <= band.left || band.bottom <= band.top)
            return 0;
        if (bandInfo) {
            BANDINFOSTRUCT in{TRUE, FALSE, band}, out{TRUE, FALSE, band};
            r = ::Escape(m_job.printer, BANDINFO, sizeof in, reinterpret_cast<LPCSTR>(&in), &out);
            if (r < 0)
                return r;
            // The driver wants no graphics in this band, so it is passed over undrawn.
            if (!out.fGraphics)
                continue;
        }
        MapPrintRegion(band);
        DrawPrintPage();
        if (g_printAbort)
            return -3;
    }
}

void CProjectPrinter::GetPageOrigin(LONG* x, LONG* y)
{
    const POINT origin = PageOriginOnPrinter(m_document);
    *x = origin.x;
    *y = origin.y;
}

// Works out which part of the page a band shows. At 300 pixels to the inch with no scaling, a page
// origin a quarter inch before the printable area is -75 pixels or -450 units, so a band starting
// at pixel 0 shows the tile from unit 450 on.
void CProjectPrinter::MapPrintRegion(const RECT& deviceBand)
{
    m_job.band = deviceBand;
    CRenderContext& rc = GetPrintContext();
    RECT band = deviceBand;
    if (m_job.exponentX || m_job.exponentY) {
        if (m_job.banding) {
            // Bands arrive in full device pixels and are brought down to the scaled ones: with an
            // exponent of 1, 0 to 600 becomes 0 to 300.
            band.left >>= m_job.exponentX, band.right >>= m_job.exponentX;
            band.top >>= m_job.exponentY, band.bottom >>= m_job.exponentY;
        }
    }
    LONG ox = 0, oy = 0;
    GetPageOrigin(&ox, &oy);
    // The paper's margins are the printer's own pixels; the page is drawn at the scale.
    const LONG printerX = std::max(1, ::GetDeviceCaps(m_job.printer, LOGPIXELSX) >> m_job.exponentX),
               printerY = std::max(1, ::GetDeviceCaps(m_job.printer, LOGPIXELSY) >> m_job.exponentY);
    // At least 1, since both values are divisors below.
    const LONG resX = std::max<LONG>(1, rc.m_resolutionX), resY = std::max<LONG>(1, rc.m_resolutionY);
    // The origin is in 16.16 inches, so the product is whole pixels: -16384 is -0.25 inch, and at
    // 300 pixels to the inch that gives -75.
    const LONG dx = FixedMul(ox, printerX), dy = FixedMul(oy, printerY);
    // The page's origin in document units from the whole pixels it lands on, so that every
    // band's area ends where the next one's begins even when the margin is not a whole pixel.
    const LONG gx = MulDiv32(dx, kUnitsPerInch, resX), gy = MulDiv32(dy, kUnitsPerInch, resY);
    // Kept as units times pixels per inch, without dividing, so nothing is rounded: a tile
    // starting at unit 1800 gives 1800 * 300 = 540000, the same as 300 pixels * 1800.
    rc.m_originX = m_job.tile.left * resX + (band.left - dx) * kUnitsPerInch;
    rc.m_originY = m_job.tile.top * resY + (band.top - dy) * kUnitsPerInch;
    RECT source = ScaleRectangleRatio(band, kUnitsPerInch, resX, kUnitsPerInch, resY);
    // Converted back from the rounded document rectangle rather than copied from the band, so the
    // device area and the clip area describe the same piece. This must precede the shift of source
    // to the tile.
    const RECT device = ScaleRectangleRatio(source, resX, kUnitsPerInch, resY, kUnitsPerInch);
    ::OffsetRect(&source, m_job.tile.left - gx, m_job.tile.top - gy);
    // Only the tile itself prints: the overlap of a neighbour's sheet is the neighbour's.
    rc.m_docClipRect = source;
    rc.m_surfaceRect = device;
    rc.m_deviceOffsetX = static_cast<SHORT>(device.left);
    rc.m_deviceOffsetY = static_cast<SHORT>(device.top);
    rc.m_updateRect = device;
    rc.UpdateScaleFactors();
}

void CProjectPrinter::DrawPrintPage()
{
    CRenderContext& rc = GetPrintContext();
    CDrawRequest request;
    request.m_area = rc.m_docClipRect;
    request.m_fullRefresh = TRUE;
    // DrawPage is called again as long as it returns non-zero. The cap of 1024 passes ends the
    // loop if it never finishes, and both abort flags are tested before each pass.
    for (int pass = 0; pass < 1024 && !g_printAbort && !m_job.aborted && m_document->DrawPage(&rc, &request); ++pass) {
    }
}

// Leaves the result alone when no document was started. Otherwise 0 survives only if EndDoc
// succeeds too; a failing EndDoc takes the same abort and message path as a failed page.
int CProjectPrinter::EndPrintDoc(int result)
{
    if (!m_job.documentStarted)
        return result;
    if (result == 0) {
        if (::EndDoc(m_job.printer) >= 0)
            return 0;
        result = -1;
    }
    // A failed or cancelled job leaves no half document behind.
    if (!m_job.aborted) {
        ::AbortDoc(m_job.printer);
        m_job.aborted = TRUE;
    }
    if (!g_printAbort) {
        char text[512];
        // When the printing layer has recorded no reason, the framework's general text fills the
        // message.
        const std::string& why = gdi::LastPrintError();
        wsnprintf(text, sizeof text, Resource(kFailedPrint),
                  why.empty() ? static_cast<LPCSTR>(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_START_PRINT)) : why.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return result;
}

void CProjectPrinter::EndPrintJob(int)
{
    // Enabled before the status window goes: with the main window still disabled, Windows would
    // activate some other program's window instead.
    if (m_job.mainWindow && m_job.mainWasEnabled)
        ::EnableWindow(m_job.mainWindow, TRUE);
    CRenderContext& rc = GetPrintContext();
    rc.SetAbortCallback(nullptr, nullptr);
    if (m_job.documentStarted)
        m_job.documentStarted = FALSE;
    // The context is shared by the whole program and must not keep a device context that goes away
    // with the print dialog.
    rc.m_hDC = HDC{};
    if (m_job.status && m_job.status->m_hWnd)
        m_job.status->DestroyWindow();
}

namespace {
ScratchDocumentMaker g_scratchMaker = nullptr;
}  // namespace

void SetScratchDocumentMaker(ScratchDocumentMaker maker) { g_scratchMaker = maker; }

// Gives null when no maker is installed, so callers have to check.
COrvDoc* MakeScratchDocument(int16_t orientation) { return g_scratchMaker ? g_scratchMaker(orientation) : nullptr; }

int PrintDocumentDirect(COrvDoc* document)
{
    if (!document)
        return -1;
    CPrintInfo info;
    // Direct printing makes a single copy, whatever number the dialog data holds.
    info.m_bDirect = TRUE;
    auto* dialog = new COrvPrintDialog(document, COrvPrintDialog::IDD, nullptr);
    delete info.m_pPD;
    info.m_pPD = dialog;
    // Uses the printer chosen in the application if there is one, otherwise the system's default.
    if (CWinApp* app = AfxGetApp(); app && app->m_hDevNames) {
        dialog->m_pd.hDevMode = app->m_hDevMode;
        dialog->m_pd.hDevNames = app->m_hDevNames;
    } else if (!dialog->GetDefaults()) {
        return -1;
    }
    if (DEVMODE* mode = dialog->GetDevMode()) {
        const int16_t wanted = document->GetPrinterIndex() == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        mode->dmOrientation = wanted;
        mode->dmFields |= DM_ORIENTATION;
        // Balances the lock taken by GetDevMode; the printer context is made from the handle
        // afterwards.
        GlobalUnlock(dialog->m_pd.hDevMode);
    }
    if (!dialog->CreatePrinterDC())
        return -1;
    // There is no view, so PrintDocument hangs its status box on the main window.
    CProjectPrinter printer(nullptr, document);
    return printer.PrintDocument(&info);
}

// ---- the command ------------------------------------------------------------------------------

namespace {

// The handler that was installed before PrintCommand; commands that are not for printing go on to
// it.
COrvView::ToolCommandProc g_nextCommands = nullptr;

// With ui set, this only asks whether the command is available and nothing may print; without it,
// the command is carried out. TRUE means handled.
BOOL PrintCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (id != ID_FILE_PRINT && id != ID_FILE_PRINT_PREVIEW)
        return g_nextCommands ? g_nextCommands(view, id, ui) : FALSE;
    if (ui) {
        ui->Enable(view->GetProjectDocument() != nullptr);
        return TRUE;
    }
    if (id == ID_FILE_PRINT_PREVIEW) {
        StartPrintPreview(view);
        return TRUE;
    }
    // The temporary printer object lives until OnFilePrint has returned, which covers the whole
    // job.
    MakeProjectPrinter(view)->OnFilePrint();
    return TRUE;
}

std::vector<ProjectPrinterMaker>& PrinterMakers()
{
    // Built on first use, so makers can be added even while other files' static objects are being
    // initialised.
    static std::vector<ProjectPrinterMaker> makers;
    return makers;
}

}  // namespace

void AddProjectPrinterMaker(ProjectPrinterMaker maker)
{
    auto& makers = PrinterMakers();
    // Adding the same maker twice has no effect and keeps its first place in the order.
    if (std::find(makers.begin(), makers.end(), maker) == makers.end())
        makers.push_back(maker);
}

std::unique_ptr<CProjectPrinter> MakeProjectPrinter(COrvView* view)
{
    // The first maker that returns a printer wins, so a maker for one project type must return
    // null for views of another.
    for (ProjectPrinterMaker maker : PrinterMakers())
        if (std::unique_ptr<CProjectPrinter> printer = maker(view))
            return printer;
    return std::make_unique<CProjectPrinter>(view);
}

// Safe to call repeatedly while PrintCommand is the installed handler: without the test, a second
// call would store PrintCommand as its own successor and an unrelated command would recurse
// without end.
void RegisterPrintCommands()
{
    // Asked first, the other commands of the views after it.
    if (COrvView::GetToolCommands() == PrintCommand)
        return;
    g_nextCommands = COrvView::GetToolCommands();
    COrvView::SetToolCommands(PrintCommand);
}
