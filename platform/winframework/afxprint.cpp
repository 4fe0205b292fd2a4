#include "platform/winframework/afxprint.h"

#include "platform/base/muldiv.h"
#include "platform/gdi/winprint.h"
#include "platform/kernel/memory.h"
#include "platform/winframework/afxbars.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

// ---- CPrintInfo ----

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION))
{
    SetMinPage(1);
    SetMaxPage(0xFFFF);
}

CPrintInfo::~CPrintInfo()
{
    if (m_pPD->m_pd.hDC)
        ::DeleteDC(m_pPD->m_pd.hDC);
    // The printer blocks are the application's once it has them; otherwise ours.
    CWinApp* app = AfxGetApp();
    if (m_pPD->m_pd.hDevMode && !(app && app->m_hDevMode == m_pPD->m_pd.hDevMode))
        ::GlobalFree(m_pPD->m_pd.hDevMode);
    if (m_pPD->m_pd.hDevNames && !(app && app->m_hDevNames == m_pPD->m_pd.hDevNames))
        ::GlobalFree(m_pPD->m_pd.hDevNames);
    delete m_pPD;
}

UINT CPrintInfo::GetFromPage() const { return m_pPD->PrintRange() ? m_pPD->m_pd.nFromPage : GetMinPage(); }
UINT CPrintInfo::GetToPage() const { return m_pPD->PrintRange() ? m_pPD->m_pd.nToPage : GetMaxPage(); }

// ---- the view's printing ----

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }

BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    CPrintDialog* pd = info->m_pPD;
    // The application's printer, when it has chosen one.
    if (CWinApp* app = AfxGetApp(); app && app->m_hDevNames) {
        pd->m_pd.hDevMode = app->m_hDevMode;
        pd->m_pd.hDevNames = app->m_hDevNames;
    }
    if (info->m_bDirect || info->m_bPreview) {
        if (!pd->m_pd.hDevNames && !pd->GetDefaults())
            return FALSE;
    } else {
        pd->m_pd.nFromPage = static_cast<WORD>(info->GetMinPage());
        pd->m_pd.nToPage = static_cast<WORD>(info->GetMaxPage());
        if (pd->DoModal() != IDOK)
            return FALSE;
    }
    // A printer chosen here becomes the application's.
    if (CWinApp* app = AfxGetApp())
        app->SelectPrinter(pd->m_pd.hDevNames, pd->m_pd.hDevMode);
    if (!pd->m_pd.hDC)
        pd->CreatePrinterDC();
    return pd->m_pd.hDC ? TRUE : FALSE;
}

// ---- the application's printer ----

void CWinApp::SelectPrinter(HGLOBAL hDevNames, HGLOBAL hDevMode)
{
    if (m_hDevMode && m_hDevMode != hDevMode)
        ::GlobalFree(m_hDevMode);
    if (m_hDevNames && m_hDevNames != hDevNames)
        ::GlobalFree(m_hDevNames);
    m_hDevMode = hDevMode;
    m_hDevNames = hDevNames;
}

int CWinApp::DoPrintDialog(CPrintDialog* pd)
{
    pd->m_pd.hDevMode = m_hDevMode;
    pd->m_pd.hDevNames = m_hDevNames;
    int result = pd->DoModal();
    // The dialog may have made new blocks (a first choice, another printer): ours now.
    SelectPrinter(pd->m_pd.hDevNames, pd->m_pd.hDevMode);
    return result;
}

void CWinApp::OnFilePrintSetup()
{
    CPrintDialog pd(TRUE);
    DoPrintDialog(&pd);
}

namespace {
UINT g_printLoops = 0;
BOOL g_lastPrintOk = FALSE;
}  // namespace

UINT AfxPrintLoopCount(BOOL* lastSucceeded)
{
    if (lastSucceeded)
        *lastSucceeded = g_lastPrintOk;
    return g_printLoops;
}

BOOL AfxPrintView(CView* view, CPrintInfo& info, HDC printerDC)
{
    CDC dc;
    dc.Attach(printerDC);
    dc.m_bPrinting = TRUE;
    view->OnBeginPrinting(&dc, &info);
    CDocument* doc = view->GetDocument();
    CString title = doc ? doc->GetTitle() : CString();
    DOCINFO di;
    di.lpszDocName = title;
    if (!info.m_strOutputFile.IsEmpty())
        di.lpszOutput = info.m_strOutputFile;
    BOOL ok = TRUE;
    if (::StartDoc(printerDC, &di) < 0) {
        AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
        ok = FALSE;
    } else {
        UINT to = info.GetToPage(), printed = 0;
        for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= to && ok; ++info.m_nCurPage) {
            view->OnPrepareDC(&dc, &info);
            if (!info.m_bContinuePrinting)
                break;
            if (::StartPage(printerDC) < 0) {
                ok = FALSE;
                break;
            }
            ++printed;
            info.m_rectDraw = RECT{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
            dc.DPtoLP(&info.m_rectDraw);
            view->OnPrint(&dc, &info);
            if (::EndPage(printerDC) < 0)
                ok = FALSE;
        }
        if (ok && printed > 0) {
            if (::EndDoc(printerDC) < 0)
                ok = FALSE;
        } else {
            // A view that stops before its first page has nothing to print: no blank page
            // reaches the printer or the file.
            ::AbortDoc(printerDC);
        }
        if (!ok)
            AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
    }
    view->OnEndPrinting(&dc, &info);
    dc.Detach();
    ++g_printLoops;
    g_lastPrintOk = ok;
    return ok;
}

void CView::OnFilePrint()
{
    CPrintInfo info;
    if (!OnPreparePrinting(&info))
        return;
    HDC printer = info.m_pPD->m_pd.hDC;
    AfxPrintView(this, info, printer);
}

void CView::OnFilePrintDirect()
{
    CPrintInfo info;
    info.m_bDirect = TRUE;
    if (!OnPreparePrinting(&info))
        return;
    AfxPrintView(this, info, info.m_pPD->m_pd.hDC);
}

void CView::OnFilePrintPreview()
{
    auto* state = new CPrintPreviewState;
    if (!DoPrintPreview(AFX_IDD_PREVIEW_TOOLBAR, this, RUNTIME_CLASS(CPreviewView), state)) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        delete state;
    }
}

BOOL CView::DoPrintPreview(UINT nIDResource, CView* printView, CRuntimeClass* previewClass,
                           CPrintPreviewState* state)
{
    CFrameWnd* frame = printView ? printView->GetParentFrame() : nullptr;
    if (!frame || !state || !previewClass || !previewClass->IsDerivedFrom(RUNTIME_CLASS(CPreviewView)))
        return FALSE;
    auto* preview = static_cast<CPreviewView*>(previewClass->CreateObject());
    if (!preview)
        return FALSE;
    HWND parent = ::GetParent(printView->m_hWnd);
    RECT r;
    printView->GetWindowRect(&r);
    ::ScreenToClient(parent, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(parent, reinterpret_cast<POINT*>(&r.right));
    // The preview is a view of the document: its updates (and the application's requests
    // through them) reach the preview too.
    CCreateContext context;
    context.m_pCurrentDoc = printView->GetDocument();
    context.m_pCurrentFrame = frame;
    if (!preview->Create(nullptr, nullptr, WS_CHILD | WS_BORDER, r, FromHandle(parent), AFX_IDW_PANE_FIRST + 1,
                         &context))
        return FALSE;
    state->nIDPreviewBar = nIDResource;
    if (!preview->SetPrintView(printView, state)) {
        delete state;
        preview->DestroyWindow();  // deletes it
        AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT);
    }
    return TRUE;
}

// ---- CPreviewDC ----

void CPreviewDC::SetScale(int num, int den, POINT origin)
{
    m_nScaleNum = num;
    m_nScaleDen = den > 0 ? den : 1;
    m_ptOrigin = origin;
    MirrorMapping();
}

void CPreviewDC::SetAttribDC(HDC hdc)
{
    CDC::SetAttribDC(hdc);
    MirrorMapping();
}

void CPreviewDC::SetOutputDC(HDC hdc)
{
    CDC::SetOutputDC(hdc);
    MirrorMapping();
}

void CPreviewDC::MirrorMapping()
{
    if (!m_hDC || !m_hAttribDC)
        return;
    // The output maps logical units as the printer does, then shrinks the result.
    CSize wExt(::GetWindowExt(m_hAttribDC)), vExt(::GetViewportExt(m_hAttribDC));
    CPoint wOrg(::GetWindowOrg(m_hAttribDC)), vOrg(::GetViewportOrg(m_hAttribDC));
    if (::GetMapMode(m_hAttribDC) == MM_TEXT) {
        wExt = CSize(1, 1);
        vExt = CSize(1, 1);
    }
    ::SetMapMode(m_hDC, MM_ANISOTROPIC);
    ::SetWindowExt(m_hDC, wExt.cx * m_nScaleDen, wExt.cy * m_nScaleDen);
    ::SetViewportExt(m_hDC, vExt.cx * m_nScaleNum, vExt.cy * m_nScaleNum);
    ::SetWindowOrg(m_hDC, wOrg.x, wOrg.y);
    ::SetViewportOrg(m_hDC, m_ptOrigin.x + MulDiv(vOrg.x, m_nScaleNum, m_nScaleDen),
                     m_ptOrigin.y + MulDiv(vOrg.y, m_nScaleNum, m_nScaleDen));
}

#define ORV_PREVIEW_MAP(call)  \
    DWORD r = call;            \
    MirrorMapping();           \
    return r;

int CPreviewDC::SetMapMode(int mode)
{
    int r = ::SetMapMode(m_hAttribDC, mode);
    MirrorMapping();
    return r;
}
DWORD CPreviewDC::SetViewportOrg(int x, int y) { ORV_PREVIEW_MAP(::SetViewportOrg(m_hAttribDC, x, y)) }
DWORD CPreviewDC::OffsetViewportOrg(int dx, int dy) { ORV_PREVIEW_MAP(::OffsetViewportOrg(m_hAttribDC, dx, dy)) }
DWORD CPreviewDC::SetViewportExt(int x, int y) { ORV_PREVIEW_MAP(::SetViewportExt(m_hAttribDC, x, y)) }
DWORD CPreviewDC::ScaleViewportExt(int xn, int xd, int yn, int yd)
{
    ORV_PREVIEW_MAP(::ScaleViewportExt(m_hAttribDC, xn, xd, yn, yd))
}
DWORD CPreviewDC::SetWindowOrg(int x, int y) { ORV_PREVIEW_MAP(::SetWindowOrg(m_hAttribDC, x, y)) }
DWORD CPreviewDC::OffsetWindowOrg(int dx, int dy) { ORV_PREVIEW_MAP(::OffsetWindowOrg(m_hAttribDC, dx, dy)) }
DWORD CPreviewDC::SetWindowExt(int x, int y) { ORV_PREVIEW_MAP(::SetWindowExt(m_hAttribDC, x, y)) }
DWORD CPreviewDC::ScaleWindowExt(int xn, int xd, int yn, int yd)
{
    ORV_PREVIEW_MAP(::ScaleWindowExt(m_hAttribDC, xn, xd, yn, yd))
}

// ---- CPreviewView ----

IMPLEMENT_DYNCREATE(CPreviewView, CScrollView)

BEGIN_MESSAGE_MAP(CPreviewView, CScrollView)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, OnNumPageChange)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
ON_WM_KEYDOWN()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPreviewView::~CPreviewView()
{
    // A preview that goes with its frame still gives the bars back.
    if (CFrameWnd* top = dynamic_cast<CFrameWnd*>(FromHandlePermanent(m_hPreviewFrame)))
        top->OnSetPreviewMode(FALSE, m_pPreviewState.get());
    if (CView* view = PrintView(); view && m_pPreviewInfo) {
        CDC attrib;
        attrib.Attach(m_hPrinterDC);
        attrib.m_bPrinting = TRUE;
        view->OnEndPrinting(&attrib, m_pPreviewInfo);
        attrib.Detach();
    }
    delete m_pPreviewInfo;
}

CView* CPreviewView::PrintView() const
{
    // The printing view may have gone first (its frame closing takes both).
    return m_pPrintView && FromHandlePermanent(m_hPrintView) == m_pPrintView ? m_pPrintView : nullptr;
}

BOOL CPreviewView::SetPrintView(CView* printView, CPrintPreviewState* state)
{
    auto info = std::make_unique<CPrintInfo>();
    info->m_bPreview = TRUE;
    if (!printView->OnPreparePrinting(info.get()) || !info->m_pPD->m_pd.hDC)
        return FALSE;
    m_pPreviewState.reset(state ? state : new CPrintPreviewState);
    m_hPrinterDC = info->m_pPD->m_pd.hDC;
    m_pPrintView = printView;
    m_hPrintView = printView->m_hWnd;
    m_pPreviewInfo = info.release();
    m_pPreviewInfo->m_nCurPage = m_pPreviewInfo->GetMinPage();
    CDC attrib;
    attrib.Attach(m_hPrinterDC);
    attrib.m_bPrinting = TRUE;
    printView->OnBeginPrinting(&attrib, m_pPreviewInfo);
    if (m_pPreviewInfo->GetMaxPage() == 0xFFFF)
        FindLastPage(&attrib);
    attrib.Detach();
    // The preview takes the view's place: shown, active, and the commands' first stop.
    CFrameWnd* frame = printView->GetParentFrame();
    m_pOldActive = frame ? frame->GetActiveView() : nullptr;
    printView->ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOW);
    // The frame lays out its first pane: the preview takes the view's number while it shows,
    // so it fills the window when the bars go and the window grows.
    ::SetWindowWord(printView->m_hWnd, GWW_ID, static_cast<WORD>(AFX_IDW_PANE_FIRST + 1));
    ::SetWindowWord(m_hWnd, GWW_ID, static_cast<WORD>(AFX_IDW_PANE_FIRST));
    if (frame)
        frame->SetActiveView(this, FALSE);
    // The bars belong to the top-level frame (the main window of document windows).
    if (CFrameWnd* top = frame ? dynamic_cast<CFrameWnd*>(frame->GetTopLevelParent()) : nullptr) {
        m_hPreviewFrame = top->m_hWnd;
        top->OnSetPreviewMode(TRUE, m_pPreviewState.get());
    }
    SetFocus();
    ShowPageDescription();
    Invalidate();
    return TRUE;
}

void CPreviewView::ShowPageDescription()
{
    CFrameWnd* top = dynamic_cast<CFrameWnd*>(FromHandlePermanent(m_hPreviewFrame));
    if (!top || !m_pPreviewInfo)
        return;
    // "Page %u" or, for two pages, "Pages %u-%u": the lines of the framework's description.
    // Its %u are replaced here, never handed to a formatter (the text comes from a file).
    std::string lines = static_cast<LPCSTR>(AfxLoadFrameworkString(AFX_IDS_PREVIEWPAGEDESC));
    size_t nl = lines.find('\n');
    UINT shown = PagesShown();
    std::string text = shown == 1 || nl == std::string::npos
                           ? lines.substr(0, nl)
                           : lines.substr(nl + 1, lines.find('\n', nl + 1) - nl - 1);
    UINT number = m_pPreviewInfo->m_nCurPage;
    for (size_t at = text.find("%u"); at != std::string::npos; at = text.find("%u", at)) {
        std::string n = std::to_string(number++);
        text.replace(at, 2, n);
        at += n.size();
    }
    top->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

UINT CPreviewView::PagesShown() const
{
    if (!m_pPreviewInfo)
        return 0;
    // Two when asked for, zoomed out, and a second page follows the current one.
    return m_nZoomState == ZOOM_OUT && m_pPreviewInfo->m_nNumPreviewPages >= 2 && m_pPreviewInfo->m_nCurPage < m_pPreviewInfo->GetMaxPage() ? 2 : 1;
}

void CPreviewView::OnNumPageChange()
{
    if (!m_pPreviewInfo)
        return;
    m_pPreviewInfo->m_nNumPreviewPages = m_pPreviewInfo->m_nNumPreviewPages >= 2 ? 1 : 2;
    // Two pages at the end show the last two.
    if (m_pPreviewInfo->m_nNumPreviewPages == 2 && m_pPreviewInfo->m_nCurPage == m_pPreviewInfo->GetMaxPage() &&
        m_pPreviewInfo->m_nCurPage > m_pPreviewInfo->GetMinPage())
        --m_pPreviewInfo->m_nCurPage;
    ShowPageDescription();
    Invalidate();
    TakeFocusBack();
}

void CPreviewView::OnUpdateNumPageChange(CCmdUI* ui)
{
    bool two = m_pPreviewInfo && m_pPreviewInfo->m_nNumPreviewPages >= 2;
    ui->SetText(AfxLoadFrameworkString(two ? AFX_IDS_ONEPAGE : AFX_IDS_TWOPAGE));
    ui->Enable(m_pPreviewInfo && m_nZoomState == ZOOM_OUT && m_pPreviewInfo->GetMaxPage() > m_pPreviewInfo->GetMinPage());
}

namespace {

constexpr int kPreviewRoom = 8;  // around each page

// The preview's client area without its scroll bars: the zoomed sizes do not change as
// the bars come and go.
RECT RoomWithoutBars(HWND hwnd)
{
    RECT client;
    ::GetClientRect(hwnd, &client);
    LONG style = ::GetWindowLong(hwnd, GWL_STYLE);
    if (style & WS_VSCROLL)
        client.right += ::GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        client.bottom += ::GetSystemMetrics(SM_CYHSCROLL);
    return client;
}

// A page of pw x ph printer pixels fitted into a slot of the given size.
SIZE FitPage(int slotWidth, int height, int pw, int ph)
{
    int aw = std::max(1, slotWidth - 2 * kPreviewRoom), ah = std::max(1, height - 2 * kPreviewRoom);
    // The whole page fits: the tighter of the two directions decides.
    int w = aw, h = MulDiv(aw, ph, std::max(pw, 1));
    if (h > ah) {
        h = ah;
        w = MulDiv(ah, pw, std::max(ph, 1));
    }
    return SIZE{std::max(w, 1), std::max(h, 1)};
}

}  // namespace

int CPreviewView::PageWidthAt(ZoomState state) const
{
    RECT room = RoomWithoutBars(m_hWnd);
    int pw = ::GetDeviceCaps(m_hPrinterDC, HORZRES), ph = ::GetDeviceCaps(m_hPrinterDC, VERTRES);
    if (state == ZOOM_OUT) {
        int slots = std::max<int>(1, static_cast<int>(PagesShown()));
        return static_cast<int>(FitPage(room.right / slots, room.bottom, pw, ph).cx);
    }
    // Zoomed in the page has its printed size in the screen's inches (never less than
    // fitting the window); the middle step lies halfway.
    int fit = static_cast<int>(FitPage(room.right, room.bottom, pw, ph).cx);
    HDC screen = ::GetDC(HWND());
    int screenDpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(HWND(), screen);
    int full = std::max(fit, MulDiv(pw, screenDpi, std::max(1, ::GetDeviceCaps(m_hPrinterDC, LOGPIXELSX))));
    return state == ZOOM_IN ? full : (fit + full) / 2;
}

RECT CPreviewView::GetPageRect(UINT index) const
{
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int pw = ::GetDeviceCaps(m_hPrinterDC, HORZRES), ph = ::GetDeviceCaps(m_hPrinterDC, VERTRES);
    if (m_nZoomState != ZOOM_OUT) {
        // One page, centred while it is smaller than the window, else scrolled.
        int w = PageWidthAt(m_nZoomState), h = MulDiv(w, ph, std::max(pw, 1));
        int x = w + 2 * kPreviewRoom <= client.right ? (client.right - w) / 2 : kPreviewRoom - m_pos.x;
        int y = h + 2 * kPreviewRoom <= client.bottom ? (client.bottom - h) / 2 : kPreviewRoom - m_pos.y;
        return RECT{x, y, x + w, y + h};
    }
    // Each page shown has an equal slot across the window.
    int slots = std::max<int>(1, static_cast<int>(PagesShown()));
    int slot = client.right / slots;
    int left = slot * static_cast<int>(index);
    SIZE size = FitPage(slot, client.bottom, pw, ph);
    int x = left + (slot - static_cast<int>(size.cx)) / 2, y = (client.bottom - static_cast<int>(size.cy)) / 2;
    return RECT{x, y, x + size.cx, y + size.cy};
}

POINT CPreviewView::ClientToPage(POINT client, UINT index) const
{
    RECT page = GetPageRect(index);
    int w = std::max(1, static_cast<int>(page.right - page.left));
    int pw = ::GetDeviceCaps(m_hPrinterDC, HORZRES);
    return POINT{MulDiv(client.x - page.left, pw, w), MulDiv(client.y - page.top, pw, w)};
}

POINT CPreviewView::PageToClient(POINT at, UINT index) const
{
    RECT page = GetPageRect(index);
    int w = page.right - page.left;
    int pw = std::max(1, ::GetDeviceCaps(m_hPrinterDC, HORZRES));
    return POINT{page.left + MulDiv(at.x, w, pw), page.top + MulDiv(at.y, w, pw)};
}

void CPreviewView::UpdateZoomSizes()
{
    if (!m_hPrinterDC)
        return;
    SIZE total{0, 0};
    if (m_nZoomState != ZOOM_OUT) {
        int pw = ::GetDeviceCaps(m_hPrinterDC, HORZRES), ph = ::GetDeviceCaps(m_hPrinterDC, VERTRES);
        int w = PageWidthAt(m_nZoomState);
        total = SIZE{w + 2 * kPreviewRoom, MulDiv(w, ph, std::max(pw, 1)) + 2 * kPreviewRoom};
    }
    if (total.cx != m_totalDev.cx || total.cy != m_totalDev.cy || m_nMapMode != MM_TEXT)
        SetScrollSizes(MM_TEXT, total);
}

void CPreviewView::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    UpdateZoomSizes();
}

void CPreviewView::SetZoomState(ZoomState state, POINT at)
{
    if (!m_pPreviewInfo || state == m_nZoomState)
        return;
    // The page under the point, in printer pixels, before the zoom changes.
    UINT index = PagesShown() == 2 && at.x >= GetPageRect(1).left ? 1 : 0;
    POINT onPage = ClientToPage(at, index);
    if (state != ZOOM_OUT && index == 1) {
        // Zooming into the right page of two makes it the one shown.
        m_pPreviewInfo->m_nCurPage += 1;
        ShowPageDescription();
    }
    m_nZoomState = state;
    m_pos = POINT{0, 0};
    UpdateZoomSizes();
    if (state != ZOOM_OUT) {
        // Scroll so that the same place of the page lies under the point again.
        POINT now = PageToClient(onPage, 0);
        OnScrollBy(CSize(now.x - at.x, now.y - at.y), TRUE);
    }
    Invalidate();
}

void CPreviewView::OnZoomIn()
{
    RECT client;
    GetClientRect(&client);
    if (m_nZoomState != ZOOM_IN)
        SetZoomState(static_cast<ZoomState>(m_nZoomState + 1), POINT{client.right / 2, client.bottom / 2});
    TakeFocusBack();
}

void CPreviewView::OnZoomOut()
{
    RECT client;
    GetClientRect(&client);
    if (m_nZoomState != ZOOM_OUT)
        SetZoomState(static_cast<ZoomState>(m_nZoomState - 1), POINT{client.right / 2, client.bottom / 2});
    TakeFocusBack();
}

void CPreviewView::OnUpdateZoomIn(CCmdUI* ui) { ui->Enable(m_pPreviewInfo && m_nZoomState != ZOOM_IN); }
void CPreviewView::OnUpdateZoomOut(CCmdUI* ui) { ui->Enable(m_pPreviewInfo && m_nZoomState != ZOOM_OUT); }

HCURSOR AfxGetMagnifyCursor()
{
    static HCURSOR cursor = AfxLoadFrameworkCursor(AFX_IDC_MAGNIFY);
    return cursor;
}

BOOL CPreviewView::OnSetCursor(CWnd* wnd, UINT hit, UINT message)
{
    if (hit != HTCLIENT)
        return CScrollView::OnSetCursor(wnd, hit, message);
    POINT at;
    ::GetCursorPos(&at);
    ScreenToClient(&at);
    ::SetCursor(PageAt(at) >= 0 ? AfxGetMagnifyCursor() : ::LoadCursor(HINSTANCE(), IDC_ARROW));
    return TRUE;
}

int CPreviewView::PageAt(POINT client) const
{
    for (UINT i = 0; i < PagesShown(); ++i) {
        RECT page = GetPageRect(i);
        if (::PtInRect(&page, client))
            return static_cast<int>(i);
    }
    return -1;
}

void CPreviewView::OnLButtonDown(UINT, CPoint point)
{
    if (PageAt(point) >= 0)
        SetZoomState(m_nZoomState == ZOOM_IN ? ZOOM_OUT : static_cast<ZoomState>(m_nZoomState + 1), point);
}

void CPreviewView::OnDraw(CDC* dc)
{
    RECT client;
    GetClientRect(&client);
    ::FillRect(dc->m_hDC, &client, ::GetSysColorBrush(COLOR_APPWORKSPACE));
    if (!PrintView() || !m_pPreviewInfo)
        return;
    UINT current = m_pPreviewInfo->m_nCurPage, n = PagesShown();
    RECT pages[2] = {GetPageRect(0), GetPageRect(1)};
    for (UINT i = 0; i < n; ++i) {
        // The view prints the page the print information names.
        m_pPreviewInfo->m_nCurPage = current + i;
        DrawPage(dc, pages[i]);
    }
    m_pPreviewInfo->m_nCurPage = current;
}

void CPreviewView::FindLastPage(CDC* attrib)
{
    // A view that set no length tells where it ends only through its page preparation, as the
    // print loop asks it: the preview asks the same, page by page, so that it offers no pages
    // past the end.
    CPrintInfo* info = m_pPreviewInfo;
    const UINT first = info->GetMinPage();
    UINT last = first;
    for (UINT page = first; page < 0xFFFF; ++page) {
        info->m_nCurPage = page;
        info->m_bContinuePrinting = TRUE;
        int saved = ::SaveDC(attrib->m_hDC);
        m_pPrintView->OnPrepareDC(attrib, info);
        ::RestoreDC(attrib->m_hDC, saved);
        if (!info->m_bContinuePrinting)
            break;
        last = page;
    }
    info->m_bContinuePrinting = TRUE;
    info->SetMaxPage(last);
    info->m_nCurPage = first;
}

void CPreviewView::DrawPage(CDC* dc, const RECT& page)
{
    ::FillRect(dc->m_hDC, &page, HBRUSH(::GetStockObject(WHITE_BRUSH)));
    RECT outline{page.left - 1, page.top - 1, page.right + 1, page.bottom + 1};
    ::FrameRect(dc->m_hDC, &outline, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    // The page as the printer would have it, drawn at the preview's scale.
    int saved = ::SaveDC(dc->m_hDC);
    ::IntersectClipRect(dc->m_hDC, page.left, page.top, page.right, page.bottom);
    CPreviewDC preview;
    preview.m_bPrinting = TRUE;
    preview.SetAttribDC(m_hPrinterDC);
    preview.SetOutputDC(dc->m_hDC);
    preview.SetScale(page.right - page.left, std::max(1, ::GetDeviceCaps(m_hPrinterDC, HORZRES)),
                     POINT{page.left, page.top});
    int savedAttrib = ::SaveDC(m_hPrinterDC);
    m_pPrintView->OnPrepareDC(&preview, m_pPreviewInfo);
    m_pPreviewInfo->m_rectDraw =
        RECT{0, 0, ::GetDeviceCaps(m_hPrinterDC, HORZRES), ::GetDeviceCaps(m_hPrinterDC, VERTRES)};
    ::DPtoLP(m_hPrinterDC, reinterpret_cast<POINT*>(&m_pPreviewInfo->m_rectDraw), 2);
    m_pPrintView->OnPrint(&preview, m_pPreviewInfo);
    ::RestoreDC(m_hPrinterDC, savedAttrib);
    preview.ReleaseAttribDC();
    preview.ReleaseOutputDC();
    ::RestoreDC(dc->m_hDC, saved);
}

void CPreviewView::SetCurrentPage(UINT page)
{
    if (!m_pPreviewInfo || page < m_pPreviewInfo->GetMinPage() || page > m_pPreviewInfo->GetMaxPage())
        return;
    m_pPreviewInfo->m_nCurPage = page;
    ShowPageDescription();
    Invalidate();
}

void CPreviewView::OnUpdateNextPage(CCmdUI* ui)
{
    // Enabled while a page beyond those shown remains.
    ui->Enable(m_pPreviewInfo && m_pPreviewInfo->m_nCurPage + PagesShown() - 1 < m_pPreviewInfo->GetMaxPage());
}

void CPreviewView::OnUpdatePrevPage(CCmdUI* ui)
{
    ui->Enable(m_pPreviewInfo && m_pPreviewInfo->m_nCurPage > m_pPreviewInfo->GetMinPage());
}

void CPreviewView::OnKeyDown(UINT key, UINT, UINT)
{
    switch (key) {
    case VK_NEXT: OnNextPage(); break;
    case VK_PRIOR: OnPrevPage(); break;
    case VK_ESCAPE: ClosePreview(); break;
    default:
        // Zoomed, the arrows, Home and End scroll the page.
        if (m_nZoomState != ZOOM_OUT)
            CScrollView::OnKeyDown(key, 0, 0);
        else
            Default();
        break;
    }
}

void CPreviewView::OnPreviewPrint()
{
    CView* view = PrintView();
    ClosePreview();
    if (view)
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
}

void CPreviewView::ClosePreview()
{
    // The view comes back first, numbered and active again, so that the layout which gives the
    // bars back lays out the view, and the status bar's gadgets ask it what they show.
    CView* view = PrintView();
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    if (view) {
        ::SetWindowWord(m_hWnd, GWW_ID, static_cast<WORD>(AFX_IDW_PANE_FIRST + 1));
        ::SetWindowWord(view->m_hWnd, GWW_ID, static_cast<WORD>(AFX_IDW_PANE_FIRST));
        ShowWindow(SW_HIDE);
        view->ShowWindow(SW_SHOW);
        if (frame)
            frame->SetActiveView(m_pOldActive ? m_pOldActive : view, FALSE);
    }
    if (CFrameWnd* top = dynamic_cast<CFrameWnd*>(FromHandlePermanent(m_hPreviewFrame))) {
        m_hPreviewFrame = HWND();
        top->OnSetPreviewMode(FALSE, m_pPreviewState.get());
        top->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    }
    if (view) {
        if (frame)
            frame->RecalcLayout();
        view->SetFocus();
    }
    DestroyWindow();  // deletes this
}

// ---- the frame's side of a preview ----

namespace {

orv::res::DialogTemplate PreviewBarTemplate()
{
    orv::res::DialogTemplate t;
    t.style = WS_CHILD | DS_SETFONT;
    t.pointSize = 8;
    t.faceName = "MS Sans Serif";
    t.cy = 16;
    struct Button {
        UINT id;
        const char* text;
    };
    const Button buttons[] = {{AFX_ID_PREVIEW_PRINT, "&Print..."},
                              {AFX_ID_PREVIEW_NEXT, "&Next Page"},
                              {AFX_ID_PREVIEW_PREV, "Pre&v Page"},
                              {AFX_ID_PREVIEW_NUMPAGE, "&Two Page"},
                              {AFX_ID_PREVIEW_ZOOMIN, "Zoom &In"},
                              {AFX_ID_PREVIEW_ZOOMOUT, "Zoom &Out"},
                              {AFX_ID_PREVIEW_CLOSE, "&Close"}};
    int x = 4;
    for (const Button& b : buttons) {
        orv::res::DialogItem item;
        item.x = static_cast<int16_t>(x);
        item.y = 2;
        item.cx = 48;
        item.cy = 12;
        item.id = static_cast<WORD>(b.id);
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        item.className = "Button";
        item.text.present = true;
        item.text.name = b.text;
        t.items.push_back(std::move(item));
        x += 52;
    }
    t.cx = static_cast<int16_t>(x);
    return t;
}

}  // namespace

void CFrameWnd::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state)
{
    if (!state)
        return;
    if (bPreview) {
        // The bars give the preview their room; the status bar stays for the page number.
        state->hiddenBars.clear();
        for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            CWnd* w = FromHandlePermanent(c);
            if (w && w->IsKindOf(RUNTIME_CLASS(CControlBar)) && ::IsWindowVisible(c) &&
                ::GetDlgCtrlID(c) != static_cast<int>(AFX_IDW_STATUS_BAR)) {
                ::ShowWindow(c, SW_HIDE);
                state->hiddenBars.push_back(c);
            }
        }
        if (!FromHandlePermanent(state->previewBar)) {
            auto* bar = new CDialogBar;
            bar->m_bAutoDelete = TRUE;
            // The application's template when its resources have it, else the framework's.
            orv::res::DialogTemplate t;
            if (!::LoadDialogTemplate(AfxGetResourceHandle(),
                                      MAKEINTRESOURCE(static_cast<WORD>(state->nIDPreviewBar)), t))
                t = PreviewBarTemplate();
            if (bar->CreateIndirect(this, std::move(t), WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_PREVIEW_BAR))
                state->previewBar = bar->m_hWnd;
            else if (!bar->m_hWnd)
                delete bar;
            else
                bar->DestroyWindow();
        }
    } else {
        if (CWnd* bar = FromHandlePermanent(state->previewBar))
            bar->DestroyWindow();  // deletes it
        state->previewBar = HWND();
        for (HWND c : state->hiddenBars)
            if (::IsWindow(c))
                ::ShowWindow(c, SW_SHOWNA);
        state->hiddenBars.clear();
    }
    RecalcLayout();
}
