/*
 * Shows a document's pages in a scrolling, zooming window, turns mouse and key messages into view
 * events, and feeds print preview. A screen paint only queues an area, in document units, through
 * AddUpdateRect; DrawPendingUpdates draws the queue later and gives way when input waits. One
 * rendering context, m_rc, carries the device context, scale, origin and visible rectangle that
 * drawing, hit testing and scrolling share. SetZoom works these out together with the scroll
 * limits, and ScrollToRect moves within those limits, so a zoom must be set before the view can
 * scroll or queue anything. Input passes through one shared event to the installed handler.
 */
#include "view/core/orvview.h"

#include "pageobjects/pageobject.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/memory.h"
#include "platform/winframework/afxprint.h"
#include "platform/winframework/winapp.h"
#include "storage/geometry.h"
#include "view/backgrounds/pagebackground.h"
#include "view/palette/apppalette.h"
#include "view/print/printcontext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Document units to the inch. At a resolution of 100 pixels to the inch, one screen pixel at 100%
// is therefore 1800 / 100 = 18 units.
constexpr LONG kUnitsPerInch = 1800;


// The view's own device context, kept in its rendering context while held.
class ViewDC {
public:
    // The context's old handle is saved before the body replaces it, so holders can nest. When
    // GetDC fails the context holds a null handle for the whole scope, which is why users test
    // Get() first.
    ViewDC(CRenderContext& rc, HWND window) : m_rc(rc), m_window(window), m_old(rc.m_hDC), m_dc(::GetDC(window))
    {
        m_rc.m_hDC = m_dc;
    }
    ~ViewDC()
    {
        // The old handle goes back before the release, so the context does not keep a handle that
        // Windows has taken back.
        m_rc.m_hDC = m_old;
        if (m_dc)
            ::ReleaseDC(m_window, m_dc);
    }
    HDC Get() const { return m_dc; }

private:
    CRenderContext& m_rc;
    HWND m_window;
    HDC m_old;
    HDC m_dc;
};

}  // namespace

// Stops the background drawing when input waits; lets by what the user does not notice
// (bare mouse moves, timers, Shift and Control, paints of other windows), pumping it.
BOOL ViewRedrawAbort(void* data)
{
    auto* context = static_cast<CRenderContext*>(data);
    MSG msg;
    // The message is only looked at here, not removed, so input that stops the drawing is still in
    // the queue for the normal message loop.
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        bool harmless = false;
        switch (msg.message) {
        case WM_NCMOUSEMOVE:
        case 0x118:  // the system timer
        case 0x36A:  // the framework's idle kick
            harmless = true;
            break;
        case WM_MOUSEMOVE:
            // 0x13 is the left, right and middle button bits together: a move with one of them
            // held is a drag and stops the drawing.
            harmless = (msg.wParam & 0x13) == 0;
            break;
        case WM_PAINT:
            // A paint of the view's own window stops the drawing. Without a window in the context
            // no paint counts as harmless.
            harmless = context->m_hWnd && msg.hwnd != context->m_hWnd;
            break;
        case WM_KEYDOWN:
            harmless = msg.wParam == VK_SHIFT || msg.wParam == VK_CONTROL;
            break;
        case WM_KEYUP:
            // Releasing a key does not stop the drawing, except for Alt, whose release can open
            // the menu.
            harmless = msg.wParam != VK_MENU;
            break;
        default:
            break;
        }
        if (!harmless)
            return 1;
        // Handlers run from inside the drawing here. DrawPendingUpdates holds m_redrawGuard
        // meanwhile, so a handler can neither start a second drawing nor add to the queue being
        // worked through.
        if (CWinApp* app = AfxGetApp())
            app->PumpMessage();
        else if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&msg);
    }
    RECT clip{};
    // An empty clip box means nothing drawn now would show, so the drawing is stopped with -1,
    // which tells this case from waiting input (1).
    if (context->m_hDC && ::GetClipBox(context->m_hDC, &clip) == NULLREGION)
        return static_cast<BOOL>(-1);
    return 0;
}

// These hooks are static, so one setting serves every view. Each may stay null: the code tests a
// hook before calling it and falls back to its own behaviour.
ViewEventHandler COrvView::s_zoomTool = nullptr;
COrvView::ToolCommandProc COrvView::s_toolCommands = nullptr;
COrvView::TextHooks COrvView::s_textHooks;
ViewEventHandler COrvView::s_selectHandler = nullptr;
COrvView::OverlayProc COrvView::s_overlay = nullptr;
COrvView::RulerMaker COrvView::s_rulerMaker = nullptr;
COrvView::ViewHook COrvView::s_initialUpdate = nullptr;

BOOL COrvView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With pHandlerInfo set, the framework only asks who would handle the command, so the tools
    // are left out and nothing is carried out. Otherwise they come before the message map; a null
    // third argument means "do it", a CCmdUI means "update its state".
    if (s_toolCommands && !pHandlerInfo) {
        if (nCode == CN_COMMAND && s_toolCommands(this, nID, nullptr))
            return TRUE;
        if (nCode == CN_UPDATE_COMMAND_UI && s_toolCommands(this, nID, static_cast<CCmdUI*>(pExtra)))
            return TRUE;
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

IMPLEMENT_DYNCREATE(COrvView, CView)

BEGIN_MESSAGE_MAP(COrvView, CView)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CHAR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_COMMAND(viewcmd::kZoom25, OnZoom25)
ON_COMMAND(viewcmd::kZoom50, OnZoom50)
ON_COMMAND(viewcmd::kZoom100, OnZoom100)
ON_COMMAND(viewcmd::kZoom200, OnZoom200)
ON_COMMAND(viewcmd::kZoom400, OnZoom400)
ON_COMMAND(viewcmd::kZoomWhole, OnZoomWhole)
ON_COMMAND(viewcmd::kZoomWidth, OnZoomWidth)
ON_COMMAND(viewcmd::kZoomHeight, OnZoomHeight)
ON_COMMAND(viewcmd::kZoomIn, OnZoomIn)
ON_COMMAND(viewcmd::kZoomOut, OnZoomOut)
ON_UPDATE_COMMAND_UI(viewcmd::kZoom25, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoom50, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoom100, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoom200, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoom400, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoomWhole, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoomWidth, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoomHeight, OnUpdateZoomLevel)
ON_UPDATE_COMMAND_UI(viewcmd::kZoomIn, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(viewcmd::kZoomOut, OnUpdateZoomOut)
END_MESSAGE_MAP()

COrvView::COrvView()
{
    m_rc.m_pOutlineGammaTable = m_rc.m_pBitmapGammaTable = DefaultGammaTable();
    // While this rectangle is empty, AddUpdateRect finds no visible part in what it is given and
    // queues nothing; SetZoom fills it in.
    m_rc.m_docClipRect = RECT{};
}

COrvView::~COrvView()
{
    m_textEditing.reset();
    m_updates.RemoveAll();
    // The overlay points at the background deleted on the next line, so it is cleared first.
    m_rc.m_pOverlay = nullptr;
    delete m_pBackground;
    delete m_rulers;
}

CViewEvent& COrvView::Event()
{
    // One event serves all views. The last point and the key state stay in it between messages,
    // which is how a key event or a posted event still knows where the pointer was.
    static CViewEvent event;
    return event;
}

BOOL COrvView::PreCreateWindow(CREATESTRUCT& cs)
{
    // Keeps the view's own painting out of the areas its child windows cover.
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

void COrvView::GetPageExtent(RECT* out)
{
    if (COrvDoc* doc = GetProjectDocument())
        doc->GetPageBounds(out);
    else
        *out = RECT{};
}

CPageBackground* COrvView::CreatePageBackground()
{
    // The view owns the background, and a second call replaces the first. OnInitialUpdate sets
    // m_rc.m_pOverlay after this call, as that pointer has to name the object that now exists.
    delete m_pBackground;
    m_pBackground = new CPageBackground(GetProjectDocument());
    return m_pBackground;
}

void COrvView::OnInitialUpdate()
{
    // The order matters: the window handle must be in the context and the rulers must exist before
    // SetZoom, which measures the space the rulers leave free. The hook runs last, when handler
    // and zoom are in place.
    if (!m_pBackground)
        CreatePageBackground();
    m_rc.m_hWnd = m_hWnd;
    {
        ViewDC dc(m_rc, m_hWnd);
        if (dc.Get())
            m_rc.DetectRasterType(dc.Get(), FALSE);
    }
    m_rc.m_pOverlay = m_pBackground;
    if (!m_rulers && s_rulerMaker)
        m_rulers = s_rulerMaker(this);
    SetEventHandler(DefaultEventHandler, 1);
    // An empty rectangle gives SetZoom no earlier position to return to, so the view opens with
    // both scroll positions at 0.
    m_rc.m_docClipRect = RECT{};
    SetZoom(zoom::kWholePage, FALSE);
    if (s_initialUpdate)
        s_initialUpdate(this);
}

void COrvView::OnUpdate(CView*, LPARAM hint, CObject* pHint)
{
    // The known hints fit in the low word; anything larger repaints the whole window.
    if (HIWORD(hint) != 0) {
        Invalidate(TRUE);
        return;
    }
    switch (hint) {
    case dochint::Area:
        if (auto* area = dynamic_cast<CDocumentHint*>(pHint)) {
            RECT all;
            // A hint without a rectangle stands for the whole page. Without a document there is
            // nothing to measure and the hint is dropped.
            if (area->m_rect) {
                all = *area->m_rect;
            } else if (COrvDoc* doc = GetProjectDocument()) {
                doc->GetPageBounds(&all);
            } else {
                break;
            }
            AddUpdateRect(all, area->m_flags, area->m_object);
        }
        break;
    case dochint::Layout:
    case 5:
        // Level 0 keeps the zoom level in force. TRUE is needed to recompute all the same, since
        // the page size behind it may have changed.
        SetZoom(0, TRUE);
        break;
    case 3:
    case dochint::TextEdit:
    // OnPrint sends hint 6 with its preview request to every view, this one included; it asks for
    // nothing to be redrawn here.
    case 6:
        break;
    default:
        Invalidate(TRUE);
        break;
    }
}

// ---- print preview ----

BOOL COrvView::OnPreparePrinting(CPrintInfo* info)
{
    COrvDoc* doc = GetProjectDocument();
    if (!info || !info->m_bPreview || !doc)
        return CView::OnPreparePrinting(info);
    info->SetMinPage(1);
    info->SetMaxPage(GetPrintPageCount());
    CPrintDialog* pd = info->m_pPD;
    // The printer chosen in the application comes first; the system's default is fetched only if
    // the dialog has none of its own. Both handles are passed on as they are, so the orientation
    // set below is written to the application's own settings block.
    if (CWinApp* app = AfxGetApp(); app && app->m_hDevNames) {
        pd->m_pd.hDevMode = app->m_hDevMode;
        pd->m_pd.hDevNames = app->m_hDevNames;
    } else if (!pd->m_pd.hDevNames && !pd->GetDefaults()) {
        return FALSE;
    }
    // The pages are previewed as they print: on the printer turned the project's way.
    if (DEVMODE* mode = pd->GetDevMode()) {
        const int16_t wanted = doc->GetPrinterIndex() == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        if (!(mode->dmFields & DM_ORIENTATION) || mode->dmOrientation != wanted) {
            mode->dmOrientation = wanted;
            mode->dmFields |= DM_ORIENTATION;
            // A device context already made still has the old orientation. It is dropped and
            // cleared so that the framework makes a new one from the changed settings.
            if (pd->m_pd.hDC) {
                ::DeleteDC(pd->m_pd.hDC);
                pd->m_pd.hDC = HDC{};
            }
        }
        // GetDevMode locked the settings block, and this is the matching unlock.
        GlobalUnlock(pd->m_pd.hDevMode);
    }
    return DoPreparePrinting(info);
}

void COrvView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    if (!info || !info->m_bPreview || !dc)
        return;
    CPrintSetup setup;
    // In preview the output handle is the screen and the attribute handle is the printer, so the
    // attribute handle is the one to measure with.
    setup.printer = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    setup.preview = TRUE;
    setup.previewWindow = m_hWnd;
    SetupPrintContext(setup);
}

void COrvView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    CView::OnPrepareDC(dc, info);
    // The framework also calls this for ordinary screen painting, then with a null info, so the
    // preview context is prepared only for a preview page.
    if (info && info->m_bPreview && dc)
        PreparePreviewContext(dc->m_hDC, GetProjectDocument());
}

void COrvView::OnPrint(CDC* dc, CPrintInfo* info)
{
    COrvDoc* doc = GetProjectDocument();
    if (!info || !info->m_bPreview || !doc || !dc) {
        CView::OnPrint(dc, info);
        return;
    }
    MapPreviewPage(dc->m_hDC, dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC, info->m_rectDraw, doc);
    // The request lives on this stack frame. UpdateAllViews returns after every view has been
    // called, so receivers may use the request during that call but must not keep its address.
    CPreviewDrawRequest request;
    const CRenderContext& print = GetPrintContext();
    request.source = print.m_docClipRect;
    request.page = info->m_nCurPage;
    request.mapping = CPreviewMapping::Of(print);
    doc->UpdateAllViews(nullptr, 6, &request);
}

void COrvView::OnEndPrinting(CDC*, CPrintInfo*)
{
    CRenderContext& print = GetPrintContext();
    // The printing context is shared and outlives the preview, so the handles that end with the
    // preview are taken out of it.
    print.m_hDC = HDC{};
    print.m_hWnd = HWND{};
    print.m_preview = 0;
}

UINT COrvView::GetPrintPageCount()
{
    COrvDoc* doc = GetProjectDocument();
    // An empty document, or none, still counts as one page, which keeps the preview's page range
    // valid.
    return doc ? static_cast<UINT>(std::max<LONG>(1, doc->GetPageCount())) : 1;
}

UINT COrvView::GotoPrintPage(UINT page)
{
    COrvDoc* doc = GetProjectDocument();
    if (!doc)
        return page;
    // The page shown before the move is returned, so a caller can go back to it. From page 2 of 5,
    // asking for 4 goes to index 3 and returns 2; asking for 9 moves nothing and returns 2.
    const UINT current = static_cast<UINT>(doc->GetCurrentPageIndex() + 1);
    if (page != current && page >= 1 && static_cast<LONG>(page) <= doc->GetPageCount())
        doc->GotoPageIndex(static_cast<LONG>(page) - 1, FALSE);
    return current;
}

void COrvView::OnDraw(CDC* dc)
{
    if (dc->IsPrinting()) {
        // A printer's page: the document draws the printing context's visible area at once.
        COrvDoc* doc = GetProjectDocument();
        if (!doc)
            return;
        CRenderContext& print = GetPrintContext();
        if (CPreviewDrawing& previewed = CurrentPreviewDrawing(); previewed.request) {
            // The preview's request: one pass, which stops between objects when input waits.
            previewed.interrupted = doc->DrawPage(&print, previewed.request);
            return;
        }
        // DrawPage returns TRUE while part of the page is left, and the request is handed back to
        // it to go on. The limit of 64 passes ends the loop even if it never reports being done.
        CDrawRequest request;
        request.m_area = print.m_docClipRect;
        for (int pass = 0; pass < 64 && doc->DrawPage(&print, &request); ++pass) {
        }
        return;
    }
    // The clip box grows by 4 pixels in device units, then by 4 pixels' worth of document units
    // after the mapping, 8 on each side in all. That covers rounding and edges that reach past the
    // painted strip. Nothing is drawn yet; the area waits for DrawPendingUpdates.
    RECT clip{};
    dc->GetClipBox(&clip);
    ::InflateRect(&clip, 4, 4);
    RECT area;
    m_rc.MapRectFromDevice(clip, area);
    const LONG dx = 4 * m_rc.m_pixelSizeX, dy = 4 * m_rc.m_pixelSizeY;
    area.left -= dx, area.right += dx, area.top -= dy, area.bottom += dy;
    AddUpdateRect(area, 0, nullptr);
}

// ---- input ---------------------------------------------------------------------------------

void COrvView::OnMouse(SHORT type, UINT flags, CPoint point)
{
    CViewEvent& e = Event();
    // Capture is taken before the handler runs, so a drag that leaves the window still brings its
    // moves and its button release here.
    if (type == viewevent::kLeftDown || type == viewevent::kRightDown)
        ::SetCapture(m_hWnd);
    // The old point must be saved before the new one overwrites it, as moved is worked out from
    // the two.
    e.previous = e.point;
    e.point = POINT{point.x, point.y};
    e.moved = e.point.x != e.previous.x || e.point.y != e.previous.y;
    e.keyState = static_cast<WORD>(flags);
    e.type = type;
    e.key = e.repeat = e.keyFlags = 0;
    DispatchEvent();
    // Capture ends with the last button: if the left button goes up while the right is still held,
    // it stays until the right one goes up too.
    if ((type == viewevent::kLeftUp && !(flags & MK_RBUTTON)) || (type == viewevent::kRightUp && !(flags & MK_LBUTTON)))
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    // The handler may have destroyed the window, so it is checked before it is given the focus.
    if (::IsWindow(m_hWnd) && ::GetFocus() != m_hWnd && (type == viewevent::kLeftDown || type == viewevent::kRightDown))
        ::SetFocus(m_hWnd);
}

void COrvView::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Bit 14 of the flags is set when the key was already down before the message, which marks an
    // automatic repeat.
    OnKey((flags & 0x4000) ? viewevent::kKeyRepeat : viewevent::kKeyDown, key, repeat, flags);
}

void COrvView::OnKey(SHORT type, UINT key, UINT repeat, UINT flags)
{
    CViewEvent& e = Event();
    if (type == viewevent::kKeyDown || type == viewevent::kKeyRepeat || type == viewevent::kKeyUp) {
        // Mouse messages bring the Shift and Control state with them, key messages do not. The two
        // bits are therefore kept up to date here, and the next mouse message overwrites them with
        // its own flags.
        const WORD bit = key == VK_SHIFT ? viewevent::kShift : key == VK_CONTROL ? viewevent::kControl : 0;
        if (bit)
            e.keyState = type == viewevent::kKeyUp ? WORD(e.keyState & ~bit) : WORD(e.keyState | bit);
    }
    e.type = type;
    e.moved = 0;
    e.key = static_cast<WORD>(key);
    e.repeat = static_cast<WORD>(repeat);
    e.keyFlags = static_cast<WORD>(flags);
    DispatchEvent();
}

WORD COrvView::DispatchEvent()
{
    CViewEvent& e = Event();
    // Holding Control and Space lends the mouse to the zoom tool without changing the installed
    // handler. It can begin only in mode 1, when no drag is under way, but once begun it goes on
    // whatever the mode.
    const bool zoomKeys = ::GetFocus() == m_hWnd && (::GetKeyState(VK_CONTROL) & 0x8000) &&
                          (::GetKeyState(VK_SPACE) & 0x8000);
    if (s_zoomTool && zoomKeys && (m_tempZoom || m_mode == 1)) {
        m_tempZoom = TRUE;
        return s_zoomTool(&e, this);
    }
    if (m_tempZoom) {
        if (s_zoomTool) {
            // The tool is told it is being left through a copy, so the shared event keeps its own
            // type for the installed handler, which receives it right after.
            CViewEvent end = e;
            end.type = viewevent::kLeft;
            s_zoomTool(&end, this);
        }
        m_mode = 1;
        m_tempZoom = FALSE;
    }
    return m_pfnHandler ? m_pfnHandler(&e, this) : 0;
}

WORD COrvView::PostViewEvent(SHORT type, DWORD argument)
{
    // Despite the name, the handler is called at once and its answer returned. Point and key state
    // stay those of the last real input.
    CViewEvent& e = Event();
    e.type = type;
    e.argument = argument;
    e.moved = 0;
    return DispatchEvent();
}

void COrvView::SetEventHandler(ViewEventHandler handler, DWORD flags)
{
    // The outgoing handler is told first, while it is still installed; kReinstalled tells it that
    // it is only being set again. A nonzero low word of the flags then puts the mode back to 0
    // before the new handler hears kEntered.
    if (m_pfnHandler)
        PostViewEvent(handler == m_pfnHandler ? viewevent::kReinstalled : viewevent::kLeft, flags);
    m_pfnHandler = handler;
    if (LOWORD(flags))
        m_mode = 0;
    if (m_pfnHandler)
        PostViewEvent(viewevent::kEntered, flags);
}

// Both settings are needed: Windows puts the class cursor back when the mouse moves, so SetCursor
// alone would not last, and the class word alone would not show until the next move. The class
// word holds for every window of the class.
void COrvView::SetViewCursor(HCURSOR cursor)
{
    ::SetClassWord(m_hWnd, GCW_HCURSOR, static_cast<WORD>(cursor.value));
    ::SetCursor(cursor);
}

POINT COrvView::EventDocPoint(const CViewEvent* event) const
{
    LONG p[2];
    m_rc.DeviceToDocPoint(event->point, p);
    return POINT{p[0], p[1]};
}

WORD COrvView::DefaultEventHandler(CViewEvent* event, COrvView* view)
{
    if (event->IsNotification())
        return 0;
    // Mode 0 is a handler just installed, 1 is idle, and 2 waits for the buttons to go up. The
    // arrow is set once, on the first real event.
    if (view->m_mode == 0) {
        view->SetViewCursor(::LoadCursor(nullptr, IDC_ARROW));
        view->m_mode = 1;
    }
    if ((event->type == viewevent::kLeftDown || event->type == viewevent::kLeftDoubleClick) && view->m_mode != 2 &&
        s_textHooks.doubleClick && s_textHooks.doubleClick(event, view))
        return 1;
    // With a selection hook set, OnSelectEvent is not reached in mode 1. Mode 2 is kept from the
    // hook and ends below, once neither button is down.
    if (s_selectHandler && view->m_mode != 2)
        return s_selectHandler(event, view);
    switch (view->m_mode) {
    case 1:
        return OnSelectEvent(event, view);
    case 2:
        if (!event->LeftDown() && !event->RightDown())
            view->m_mode = 1;
        return 1;
    default:
        return 1;
    }
}

WORD COrvView::OnSelectEvent(CViewEvent* event, COrvView* view)
{
    // The right button is held but this is not its press: whatever follows is swallowed in mode 2
    // until the buttons are up.
    if (event->RightDown() && event->type != viewevent::kRightDown) {
        view->m_mode = 2;
        return 1;
    }
    if (event->type == viewevent::kKeyDown || event->type == viewevent::kKeyRepeat) {
        // The page keys scroll: up and down a screen, with Control across; Control+Home
        // and Control+End to the top and the bottom.
        const UINT repeat = std::max<UINT>(event->repeat, 1);
        switch (event->key) {
        case VK_PRIOR:
        case VK_NEXT:
            for (UINT i = 0; i < repeat; ++i)
                view->OnScrollBar(event->Control() ? 0 : 1, event->key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
            return 1;
        case VK_HOME:
        case VK_END:
            if (event->Control()) {
                view->OnScrollBar(1, event->key == VK_HOME ? SB_TOP : SB_BOTTOM, 0);
                return 1;
            }
            break;
        default:
            break;
        }
    }
    if (event->type == viewevent::kChar && (event->key == '+' || event->key == '-')) {
        // Plus and minus zoom in and out a step, as the zoom gadget's arrows do.
        if (event->key == '+' && view->CanZoomIn())
            view->ZoomCommand(zoom::kIn);
        else if (event->key == '-' && view->CanZoomOut())
            view->ZoomCommand(zoom::kOut);
        // The key counts as handled even at the end of the zoom range, where no step is made.
        return 1;
    }
    if (event->type == viewevent::kLeftDown && !event->Shift()) {
        // An empty place was clicked: a rubber band would start here.
        const POINT p = view->EventDocPoint(event);
        // The anchor is kept in document units, so it stays on the same spot of the page if the
        // view scrolls. This is the one path here that answers 0.
        view->m_anchorX = p.x, view->m_anchorY = p.y;
        view->m_mode = 2;
        return 0;
    }
    return 1;
}

// ---- redrawing -----------------------------------------------------------------------------

void COrvView::GetViewRect(RECT* out) const
{
    ::GetClientRect(m_hWnd, out);
    if (const int t = m_rulers ? m_rulers->Thickness() : 0) {
        // In a window smaller than the rulers the edge stops at the far side, so the rectangle
        // becomes empty but not inverted: a thickness of 20 in a width of 12 gives left = right =
        // 12.
        out->left = std::min<LONG>(out->left + t, out->right);
        out->top = std::min<LONG>(out->top + t, out->bottom);
    }
}

void COrvView::AddUpdateRect(const RECT& rect, WORD mode, CPageObject* object, const RECT* margins)
{
    // The guard is up during DrawPendingUpdates, which holds a reference to the first queued area;
    // adding to the queue then could move it.
    if (m_redrawGuard)
        return;
    ++m_redrawGuard;
    RECT r = rect;
    // Margins are in pixels and the rectangle in document units: with a pixel size of 18, a margin
    // of 2 widens that side by 36 units.
    if (margins) {
        r.left -= margins->left * m_rc.m_pixelSizeX;
        r.right += margins->right * m_rc.m_pixelSizeX;
        r.top -= margins->top * m_rc.m_pixelSizeY;
        r.bottom += margins->bottom * m_rc.m_pixelSizeY;
    }
    if (rect.right > 1000000)
        DebugTrace("Big!\r\n");
    if (!object)
        mode = 0;
    RECT visible;
    // Only the visible part is kept. What lies outside is painted when scrolling brings it in,
    // because the window then gets a paint for it.
    if (IntersectRect32(visible, r, m_rc.m_docClipRect) && visible.right > visible.left && visible.bottom > visible.top)
        m_updates.Add(visible, mode, object);
    --m_redrawGuard;
}

void COrvView::ForgetObject(CPageObject* object) { m_updates.ForgetObject(object); }

BOOL COrvView::DrawPendingUpdates()
{
    // TRUE from this method means work is left and it should be called again; FALSE means the
    // queue is done or cannot be drawn now.
    if (m_redrawGuard || !::IsWindow(m_hWnd))
        return FALSE;
    COrvDoc* doc = GetProjectDocument();
    if (m_updates.IsEmpty() || !doc)
        return FALSE;
    if (::IsIconic(m_hWnd) || (GetParentFrame() && ::IsIconic(GetParentFrame()->GetSafeHwnd()))) {
        // A minimised window shows nothing, and restoring it brings a paint that queues the areas
        // again.
        m_updates.RemoveAll();
        return FALSE;
    }
    ++m_redrawGuard;
    BOOL result = FALSE;
    {
        ViewDC dc(m_rc, m_hWnd);
        RECT box{};
        if (!dc.Get() || ::GetClipBox(dc.Get(), &box) == NULLREGION || ::IsRectEmpty(&box)) {
            // This return skips the decrement at the end, so the guard is lowered here; without
            // that the view would not queue or draw again. The queue is kept for the next call.
            --m_redrawGuard;
            return TRUE;
        }
        HPALETTE oldPalette = nullptr;
        if (CPalette* palette = GetAppPalette()) {
            oldPalette = ::SelectPalette(dc.Get(), *palette, TRUE);
            ::RealizePalette(dc.Get());
        }
        // The hook gets FALSE before the drawing and TRUE after it. The exits from the loop below
        // are breaks, not returns, so the second call and the restoring of the context are
        // reached.
        if (s_textHooks.highlight)
            s_textHooks.highlight(this, FALSE);
        const RenderAbortProc oldAbort = m_rc.m_abortProc;
        void* const oldData = m_rc.m_abortData;
        const HRGN oldRegion = m_rc.m_hClipRgn;
        const RECT visibleRect = m_rc.m_docClipRect;
        m_rc.SetAbortCallback(ViewRedrawAbort, &m_rc);
        while (!m_updates.IsEmpty()) {
            CUpdateArea& head = m_updates[0];
            // The area's edges round inward at some origins: a pixel more on each side keeps
            // an object's edge on the window's first row from being left out. The drawing
            // takes the widened area too, so that its background, its objects and the clip
            // cover the same pixels: a pixel cleared is a pixel drawn again.
            const RECT asked = head.request.m_area;
            RECT area, device{};
            // The view may have scrolled since the area was queued. An area no longer in sight
            // skips the drawing and is just removed.
            BOOL visible = IntersectRect32(area, asked, visibleRect);
            if (visible) {
                area.left -= m_rc.m_pixelSizeX, area.right += m_rc.m_pixelSizeX;
                area.top -= m_rc.m_pixelSizeY, area.bottom += m_rc.m_pixelSizeY;
                RECT mapped = area;
                m_rc.MapRectToDevice(mapped, TRUE);
                visible = CRenderContext::ClipRectToDevice(mapped, device) && !::IsRectEmpty(&device);
            }
            if (visible) {
                HRGN region = ::CreateRectRgnIndirect(&device);
                const int kind = ::SelectClipRgn(dc.Get(), region);
                // No part of the area can be drawn now. It stays queued, and the context has not
                // been changed yet, so only the region has to be deleted.
                if (kind == NULLREGION || kind == ERROR) {
                    ::DeleteObject(region);
                    result = TRUE;
                    break;
                }
                m_rc.m_hClipRgn = region;
                m_rc.m_docClipRect = area;
                head.request.m_area = area;
                const BOOL more = doc->DrawPage(&m_rc, &head.request);
                // The request stays in the queue when drawing is interrupted. Without putting the
                // asked area back, it would grow by a pixel on each side with every new try.
                head.request.m_area = asked;
                // The overlay is drawn only over a finished area, and while the clip is still set,
                // so it touches no pixels outside that area.
                if (!more && s_overlay)
                    s_overlay(this, dc.Get());
                m_rc.m_docClipRect = visibleRect;
                ::SelectClipRgn(dc.Get(), nullptr);
                m_rc.m_hClipRgn = oldRegion;
                ::DeleteObject(region);
                if (more) {
                    MSG waiting;
                    if (!::PeekMessage(&waiting, nullptr, 0, 0, PM_NOREMOVE)) {
                        // Stopped with no input waiting: what is left of the area does not show
                        // (a dialog covers it), and idle time would spin on it. The paint that
                        // uncovers it queues it again.
                        m_updates.RemoveHead();
                        continue;
                    }
                    // Input is waiting: the area stays first in the queue, and the same request
                    // goes to DrawPage again on the next call.
                    result = TRUE;
                    break;
                }
            }
            m_updates.RemoveHead();
        }
        m_rc.SetAbortCallback(oldAbort, oldData);
        if (s_textHooks.highlight)
            s_textHooks.highlight(this, TRUE);
        if (oldPalette)
            ::SelectPalette(dc.Get(), oldPalette, TRUE);
    }
    --m_redrawGuard;
    return result;
}

BOOL COrvView::OnEraseBkgnd(CDC* dc)
{
    // The context draws on the handle Windows passed in, with no clip region of its own. Both are
    // put back at the end, after the palette, which is restored through the same handle.
    const HDC oldDC = m_rc.m_hDC;
    const HRGN oldRegion = m_rc.m_hClipRgn;
    m_rc.m_hDC = dc->GetSafeHdc();
    m_rc.m_hClipRgn = nullptr;
    m_rc.CallDrawHooks(0, nullptr);
    HPALETTE oldPalette = nullptr;
    if (CPalette* palette = GetAppPalette()) {
        oldPalette = ::SelectPalette(m_rc.m_hDC, *palette, TRUE);
        ::RealizePalette(m_rc.m_hDC);
    }
    RECT r;
    GetViewRect(&r);
    if (m_pBackground) {
        m_pBackground->Draw(&m_rc, &r);
    } else {
        HBRUSH brush = ::CreateSolidBrush(CPageBackground::kWorkspace);
        ::FillRect(m_rc.m_hDC, &r, brush);
        ::DeleteObject(brush);
    }
    if (oldPalette)
        ::SelectPalette(m_rc.m_hDC, oldPalette, TRUE);
    m_rc.CallDrawHooks(1, nullptr);
    m_rc.m_hDC = oldDC;
    m_rc.m_hClipRgn = oldRegion;
    // TRUE tells Windows the background is done, so it does not fill the window with the class
    // brush.
    return TRUE;
}

// ---- zoom and scrolling --------------------------------------------------------------------

SIZE COrvView::ApplyZoomRatio(LONG numerator, LONG denominator, LONG pageWidth, LONG pageHeight)
{
    // NormalizeRatio may change the ratio asked for, so callers go by the pixel size returned here
    // and not by their own arithmetic.
    const zoom::Ratio r = zoom::NormalizeRatio(numerator, denominator);
    m_rc.SetZoom(r.numerator, r.denominator);
    RECT page{0, 0, pageWidth, pageHeight};
    const LONG oldX = m_rc.m_originX, oldY = m_rc.m_originY;
    const SHORT offX = m_rc.m_deviceOffsetX, offY = m_rc.m_deviceOffsetY;
    // The page is measured with no origin and no offset, so the result does not depend on the
    // scroll position; the four values are restored below.
    m_rc.m_originX = m_rc.m_originY = 0;
    m_rc.m_deviceOffsetX = m_rc.m_deviceOffsetY = 0;
    m_rc.MapRectToDevice(page, TRUE);
    m_rc.m_originX = oldX, m_rc.m_originY = oldY;
    m_rc.m_deviceOffsetX = offX, m_rc.m_deviceOffsetY = offY;
    return SIZE{page.right - page.left, page.bottom - page.top};
}

void COrvView::UpdateScrollBars(const SIZE& fit, const SIZE& page, BOOL allowH, BOOL allowV)
{
    // A range of 0 to 0 makes Windows hide the bar, and OnScrollBar reads it as "no bar". Showing
    // or hiding one changes the client area and can run OnSize, and through it SetZoom, inside
    // these calls.
    m_hScrollShown = allowH && page.cx > fit.cx;
    m_vScrollShown = allowV && page.cy > fit.cy;
    ::SetScrollRange(m_hWnd, SB_HORZ, 0, m_hScrollShown ? 1000 : 0, TRUE);
    ::SetScrollRange(m_hWnd, SB_VERT, 0, m_vScrollShown ? 1000 : 0, TRUE);
}

void COrvView::SetZoom(int level, BOOL force, const RECT* focus)
{
    // Steps in and out are stored as kCurrent, so asking for the same step twice is not stopped
    // here.
    if (!force && level == m_zoomLevel)
        return;
    if (level == 0)
        level = m_zoomLevel;
    if (level == -1)
        return;
    // kCurrent is a free ratio without a level of its own. As kFitRect without a focus it applies
    // the context's present ratio again.
    if (level == zoom::kCurrent)
        level = zoom::kFitRect;
    COrvDoc* doc = GetProjectDocument();
    if (!doc || !::IsWindow(m_hWnd))
        return;
    // The rulers come up before the view is measured, as GetViewRect takes off their thickness.
    if (m_rulers)
        m_rulers->Show();
    GetPageExtent(&m_pageExtent);
    // At least 1, because both sizes go into the denominators of the ratios below.
    const LONG pageW = std::max<LONG>(m_pageExtent.right - m_pageExtent.left, 1);
    const LONG pageH = std::max<LONG>(m_pageExtent.bottom - m_pageExtent.top, 1);
    {
        ViewDC dc(m_rc, m_hWnd);
        if (dc.Get()) {
            m_rc.m_resolutionX = zoom::NearestResolutionStep(::GetDeviceCaps(dc.Get(), LOGPIXELSX));
            m_rc.m_resolutionY = zoom::NearestResolutionStep(::GetDeviceCaps(dc.Get(), LOGPIXELSY));
        }
    }
    if (!m_rc.m_resolutionX || !m_rc.m_resolutionY)
        m_rc.m_resolutionX = m_rc.m_resolutionY = 100;
    const LONG resX = m_rc.m_resolutionX, resY = m_rc.m_resolutionY;
    RECT client;
    GetViewRect(&client);
    // A quarter inch stays free around the page. At 100 pixels to the inch that is 25 on each
    // side, so a client area of 800 by 600 leaves 750 by 550 to fit into.
    const SHORT quarterX = static_cast<SHORT>(resX / 4), quarterY = static_cast<SHORT>(resY / 4);
    RECT fit{client.left + quarterX, client.top + quarterY, client.right - quarterX, client.bottom - quarterY};
    fit.right = std::max(fit.right, fit.left + 1);
    fit.bottom = std::max(fit.bottom, fit.top + 1);
    LONG fitW = fit.right - fit.left, fitH = fit.bottom - fit.top;
    // What was visible is copied now, because the rectangle is overwritten further down; without a
    // focus the view returns to that place after the zoom.
    RECT target = focus ? *focus : m_rc.m_docClipRect;
    int centre = 0;
    if (level < zoom::kFitRect || level > zoom::kOut)
        return;
    // A focus can be a single point, as from the wheel. Its zero width would read as "no target"
    // at the end, so it is made one unit wide.
    auto widen = [](RECT& r) {
        if (r.right == r.left)
            ++r.right;
        if (r.bottom == r.top)
            ++r.bottom;
    };
    SIZE pagePixels{};
    BOOL allowH = TRUE, allowV = TRUE;
    const LONG sbW = ::GetSystemMetrics(SM_CXVSCROLL), sbH = ::GetSystemMetrics(SM_CYHSCROLL);
    switch (level) {
    case zoom::kFitRect:
        if (focus) {
            // The focus size in pixels at 100%. Comparing the products finds the tighter side
            // without dividing: 3600 by 3600 units at 100 to the inch is 200 by 200, and in 750 by
            // 550, 200 * 750 is more than 550 * 200, so the height decides and the ratio is
            // 550/200.
            const LONG w0 = static_cast<LONG>(int64_t(focus->right - focus->left) * resX / kUnitsPerInch);
            const LONG h0 = static_cast<LONG>(int64_t(focus->bottom - focus->top) * resY / kUnitsPerInch);
            if (int64_t(h0) * fitW >= int64_t(fitH) * w0)
                pagePixels = ApplyZoomRatio(fitH, std::max<LONG>(h0, 1), pageW, pageH);
            else
                pagePixels = ApplyZoomRatio(fitW, std::max<LONG>(w0, 1), pageW, pageH);
            widen(target);
            centre = 2;
        } else {
            pagePixels = ApplyZoomRatio(m_rc.m_zoomNumerator, m_rc.m_zoomDenominator, pageW, pageH);
        }
        m_zoomLevel = zoom::kCurrent;
        break;
    case zoom::k25:
    case zoom::k50:
    case zoom::k100:
    case zoom::k200:
    case zoom::k400: {
        const zoom::Ratio r = zoom::LevelRatio(level);
        pagePixels = ApplyZoomRatio(r.numerator, r.denominator, pageW, pageH);
        m_zoomLevel = static_cast<SHORT>(level);
        break;
    }
    case zoom::kWholePage:
        m_zoomLevel = zoom::kWholePage;
        // Neither bar is shown at this level, so the space the present bars take is added back
        // before fitting.
        if (m_vScrollShown)
            fitW += sbW;
        if (m_hScrollShown)
            fitH += sbH;
        // The ratio that makes the page height fill the space. With 550 pixels, 100 to the inch
        // and a page of 19800 units it is 990000 / 1980000, or one half. If the page then comes
        // out too wide, the width decides instead.
        pagePixels = ApplyZoomRatio(fitH * kUnitsPerInch, resY * pageH, pageW, pageH);
        if (pagePixels.cx > fitW)
            pagePixels = ApplyZoomRatio(fitW * kUnitsPerInch, resX * pageW, pageW, pageH);
        allowH = allowV = FALSE;
        break;
    case zoom::kPageWidth:
        m_zoomLevel = zoom::kPageWidth;
        if (m_vScrollShown)
            fitW += sbW;
        if (m_hScrollShown)
            fitH += sbH;
        pagePixels = ApplyZoomRatio(fitW * kUnitsPerInch, resX * pageW, pageW, pageH);
        // The fit first assumes no vertical bar. A page too tall for the window needs one, so its
        // width is taken off and the page fitted again; a space of 750 with a bar of 17 becomes
        // 733.
        if (pagePixels.cy > fitH) {
            fitW -= sbW;
            pagePixels = ApplyZoomRatio(fitW * kUnitsPerInch, resX * pageW, pageW, pageH);
        }
        allowH = FALSE;
        break;
    case zoom::kPageHeight:
        m_zoomLevel = zoom::kPageHeight;
        if (m_vScrollShown)
            fitW += sbW;
        if (m_hScrollShown)
            fitH += sbH;
        pagePixels = ApplyZoomRatio(fitH * kUnitsPerInch, resY * pageH, pageW, pageH);
        // The same as for the width, turned round: a page too wide needs the horizontal bar, which
        // costs height.
        if (pagePixels.cx > fitW) {
            fitH -= sbH;
            pagePixels = ApplyZoomRatio(fitH * kUnitsPerInch, resY * pageH, pageW, pageH);
        }
        allowV = FALSE;
        break;
    case zoom::kIn:
    case zoom::kOut: {
        const zoom::Ratio r = zoom::Step({m_rc.m_zoomNumerator, m_rc.m_zoomDenominator}, level);
        pagePixels = ApplyZoomRatio(r.numerator, r.denominator, pageW, pageH);
        m_zoomLevel = zoom::kCurrent;
        if (focus) {
            widen(target);
            centre = 2;
        }
        break;
    }
    default:
        break;
    }
    // If the bars change, Windows can call back into SetZoom through OnSize. The cases above have
    // already stored the new level, so that inner call works with it.
    UpdateScrollBars(SIZE{fitW, fitH}, pagePixels, allowH, allowV);

    // The bars may have changed the client area.
    GetViewRect(&client);
    m_rc.m_originX = m_rc.m_originY = 0;
    m_rc.m_deviceOffsetX = quarterX;
    m_rc.m_deviceOffsetY = quarterY;
    const LONG clientW = client.right - client.left, clientH = client.bottom - client.top;
    // A page narrower than the view is centred: 425 pixels in 800 gives an offset of 375 / 2 = 187
    // instead of the quarter inch.
    if (clientW > pagePixels.cx)
        m_rc.m_deviceOffsetX = static_cast<SHORT>((client.left + client.right - pagePixels.cx) / 2);
    if (clientH > pagePixels.cy)
        m_rc.m_deviceOffsetY = static_cast<SHORT>((client.top + client.bottom - pagePixels.cy) / 2);
    m_rc.m_surfaceRect = client;
    m_rc.UpdateScaleFactors();
    RECT mapped;
    m_rc.MapRectFromDevice(client, mapped);
    // With the origin at 0, the view's left edge lies before the page by the offset, so the
    // negated value is the border in document units. An offset of 25 pixels at 18 units each gives
    // 450.
    m_marginX = -mapped.left;
    m_marginY = -mapped.top;
    m_rc.m_docClipRect = RECT{mapped.left + m_pageExtent.left, mapped.top + m_pageExtent.top,
                              mapped.right + m_pageExtent.left, mapped.bottom + m_pageExtent.top};
    // Scrolling may show the page and its border on both sides, no more. A page from 0 to 15300
    // with a margin of 450 gives limits of -450 and 15750. ScrollToRect clamps to these, so they
    // must be set before it is called.
    m_minLeft = m_pageExtent.left - m_marginX;
    m_minTop = m_pageExtent.top - m_marginY;
    m_maxRight = m_marginX + m_pageExtent.right;
    m_maxBottom = m_marginY + m_pageExtent.bottom;
    if (target.right - target.left <= 0) {
        ::SetScrollPos(m_hWnd, SB_HORZ, 0, TRUE);
        ::SetScrollPos(m_hWnd, SB_VERT, 0, TRUE);
    } else {
        ScrollToRect(target, static_cast<WORD>(4 | centre));
    }
    // ScrollToRect sets the origin only when the position changes, and the other branch does not
    // set it at all, so it is worked out here for both.
    m_rc.m_originX = resX * (m_rc.m_docClipRect.left + m_marginX);
    m_rc.m_originY = resY * (m_rc.m_docClipRect.top + m_marginY);
    m_rc.UpdateScaleFactors();
    Invalidate(TRUE);
}

void COrvView::ZoomCommand(int level)
{
    SetZoom(level, FALSE);
    // A zoom command ends the zoom tool if it is installed. The second test keeps two null
    // pointers from counting as a match.
    if (m_pfnHandler == s_zoomTool && s_zoomTool)
        SetEventHandler(DefaultEventHandler, 1);
}

void COrvView::OnUpdateZoomLevel(CCmdUI* ui)
{
    static constexpr struct {
        UINT id;
        int level;
    } kLevels[] = {{viewcmd::kZoom25, zoom::k25},         {viewcmd::kZoom50, zoom::k50},
                   {viewcmd::kZoom100, zoom::k100},       {viewcmd::kZoom200, zoom::k200},
                   {viewcmd::kZoom400, zoom::k400},       {viewcmd::kZoomWhole, zoom::kWholePage},
                   {viewcmd::kZoomWidth, zoom::kPageWidth}, {viewcmd::kZoomHeight, zoom::kPageHeight}};
    // After a step or a fit to a rectangle the level is kCurrent, which is not in the table, so no
    // level is shown as checked.
    for (const auto& l : kLevels)
        if (l.id == ui->m_nID)
            ui->SetCheck(l.level == m_zoomLevel);
}

void COrvView::ScrollToRect(const RECT& rect, WORD flags)
{
    RECT& visible = m_rc.m_docClipRect;
    const LONG visW = visible.right - visible.left, visH = visible.bottom - visible.top;
    LONG left = rect.left, top = rect.top;
    // Flag 1 allows moving the pixels already on screen, 2 centres the rectangle, and 4 sets the
    // scroll bars. Centring 1000 to 3000 in a view 1000 wide gives a left edge of 1500.
    if (flags & 2) {
        left = rect.left + (rect.right - rect.left) / 2 - visW / 2;
        top = rect.top + (rect.bottom - rect.top) / 2 - visH / 2;
    }
    // The lower limit is applied last, so it wins when the view is larger than the page with its
    // borders and the two limits cross.
    left = std::max(std::min(left, m_maxRight - visW), m_minLeft);
    top = std::max(std::min(top, m_maxBottom - visH), m_minTop);
    const LONG stepX = kUnitsPerInch / std::max<LONG>(m_rc.m_resolutionX, 1);
    const LONG stepY = kUnitsPerInch / std::max<LONG>(m_rc.m_resolutionY, 1);
    const bool whole = m_zoomLevel == zoom::k100 || m_zoomLevel == zoom::k200 || m_zoomLevel == zoom::k400;
    // At these levels the position is cut to whole pixels of the 100% scale, so a scroll is a
    // whole number of screen pixels: with a step of 18, 1000 becomes 990.
    if (whole) {
        left = left / stepX * stepX;
        top = top / stepY * stepY;
    }
    const LONG resX = m_rc.m_resolutionX, resY = m_rc.m_resolutionY;
    const bool moved = left != visible.left || top != visible.top;
    bool scrolled = false;
    if (moved) {
        if ((flags & 1) && whole) {
            // Content moves against the view: going from 990 to 1080 at 18 units a pixel is 55 -
            // 60 = -5 pixels. Above 100% the numerator scales this, and with 2 it becomes -10. The
            // numerator alone is used, so it must be the whole factor.
            LONG dx = visible.left / stepX - left / stepX, dy = visible.top / stepY - top / stepY;
            if (m_zoomLevel != zoom::k100) {
                dx *= m_rc.m_zoomNumerator;
                dy *= m_rc.m_zoomNumerator;
            }
            RECT client;
            GetViewRect(&client);
            // A move as large as the view leaves no pixels worth keeping, so the whole window is
            // repainted instead.
            if (std::abs(dx) < client.right - client.left && std::abs(dy) < client.bottom - client.top) {
                // The pixels that stay visible move; only the strips uncovered are painted.
                ::ScrollWindow(m_hWnd, dx, dy, nullptr, nullptr);
                scrolled = true;
            }
        }
        visible = RECT{left, top, left + visW, top + visH};
        m_rc.m_originX = resX * (left + m_marginX);
        m_rc.m_originY = resY * (top + m_marginY);
        m_rc.UpdateScaleFactors();
        // Queued areas are in document units and stay good; only what the window newly
        // shows is painted (all of it without the move).
        if (!scrolled)
            Invalidate(TRUE);
    }
    // The scrollable distance is mapped to 0 to 999. With limits of -450 and 15750 and a view 8200
    // wide, a left edge of 3550 is 4000 of 7999, position 500. OnScrollBar maps it back the other
    // way.
    if (flags & 4) {
        ::SetScrollPos(m_hWnd, SB_HORZ, zoom::ScaleRounded(left - m_minLeft, 999, (m_maxRight - m_minLeft) - visW - 1), TRUE);
        ::SetScrollPos(m_hWnd, SB_VERT, zoom::ScaleRounded(top - m_minTop, 999, (m_maxBottom - m_minTop) - visH - 1), TRUE);
    }
    if (moved && m_rulers)
        m_rulers->Refresh();
}

// ---- the rulers and the wheel --------------------------------------------------------------

void COrvView::SnapPoint(POINT* point) const
{
    if (m_rulers)
        m_rulers->Snap(point);
}

BOOL COrvView::OnMouseWheel(UINT flags, short delta, CPoint screen)
{
    // Fine wheels send less than a full notch at a time, so the rest is carried over: three deltas
    // of 50 make 150, one notch, with 30 left for the next message.
    m_wheelRest += delta;
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest -= notches * WHEEL_DELTA;
    if (notches == 0)
        return TRUE;
    if (flags & MK_CONTROL) {
        // A step in or out per notch, the point under the pointer kept in the middle.
        POINT client{screen.x, screen.y};
        ::ScreenToClient(m_hWnd, &client);
        const POINT p = [&] {
            LONG doc[2];
            m_rc.DeviceToDocPoint(client, doc);
            return POINT{doc[0], doc[1]};
        }();
        const RECT focus{p.x, p.y, p.x, p.y};
        for (int i = 0; i < std::abs(notches); ++i) {
            // Tested before each step, since a fast turn can reach the end of the zoom range
            // halfway.
            if (notches > 0 ? !CanZoomIn() : !CanZoomOut())
                break;
            SetZoom(notches > 0 ? zoom::kIn : zoom::kOut, FALSE, &focus);
        }
        return TRUE;
    }
    // Without a bar down the page, the wheel moves it across.
    const int bar = (flags & MK_SHIFT) || (!m_vScrollShown && m_hScrollShown) ? 0 : 1;
    for (int i = 0; i < 3 * std::abs(notches); ++i)
        OnScrollBar(bar, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

void COrvView::OnScrollBar(int bar, UINT code, int position)
{
    const int which = bar == 0 ? SB_HORZ : SB_VERT;
    int minPos = 0, maxPos = 0;
    ::GetScrollRange(m_hWnd, which, &minPos, &maxPos);
    // A range of 0 means the bar is hidden. Codes above 7, such as the end of scrolling, move
    // nothing.
    if (maxPos <= 0 || code > 7)
        return;
    const int current = ::GetScrollPos(m_hWnd, which);
    int p = current;
    switch (code) {
    // Steps are parts of the bar's range of 1000, not of the window: 10 for a line, 100 for a
    // page.
    case SB_LINEUP:
        p -= 10;
        break;
    case SB_LINEDOWN:
        p += 10;
        break;
    case SB_PAGEUP:
        p -= 100;
        break;
    case SB_PAGEDOWN:
        p += 100;
        break;
    case SB_THUMBPOSITION:
        // The page has already followed the thumb through SB_THUMBTRACK, so its release has
        // nothing to add.
        return;
    case SB_THUMBTRACK:
        p = position;
        break;
    case SB_TOP:
        p = 0;
        break;
    case SB_BOTTOM:
        p = maxPos;
        break;
    default:
        return;
    }
    p = std::clamp(p, 0, maxPos);
    if (p == current)
        return;
    RECT target = m_rc.m_docClipRect;
    const LONG visW = target.right - target.left, visH = target.bottom - target.top;
    if (bar == 0) {
        // Position 1000 lands slightly past the end, as the scale runs to 999: with a distance of
        // 7999 it gives 8007. ScrollToRect pulls it back to the limit.
        target.left = m_minLeft + zoom::ScaleRounded(p, (m_maxRight - m_minLeft) - visW - 1, 999);
        target.right = target.left + visW;
    } else {
        target.top = m_minTop + zoom::ScaleRounded(p, (m_maxBottom - m_minTop) - visH - 1, 999);
        target.bottom = target.top + visH;
    }
    ScrollToRect(target, 1 | 4);
}

void COrvView::KeepRectVisible(const RECT& rect)
{
    const RECT& v = m_rc.m_docClipRect;
    // A rectangle that covers the whole view in one direction does not cause a scroll in that
    // direction, as moving could not show more of it at once.
    const bool coversX = rect.left <= v.left && rect.right >= v.right;
    const bool coversY = rect.top <= v.top && rect.bottom >= v.bottom;
    // A side must both lie outside the view and have room left to scroll towards it.
    const bool scrollX =
        !coversX && ((rect.left < v.left && m_minLeft < v.left) || (rect.right > v.right && m_maxRight > v.right));
    const bool scrollY =
        !coversY && ((rect.top < v.top && m_minTop < v.top) || (rect.bottom > v.bottom && m_maxBottom > v.bottom));
    if (!scrollX && !scrollY)
        return;
    RECT target = rect;
    // ScrollToRect centres both directions, so one that should stay still gets a rectangle around
    // the view's own middle. In a view from 0 to 1000, 200 to 400 becomes 400 to 600, and centring
    // that gives 0 again.
    if (!scrollX)
        target.left = v.left + (v.right - v.left) / 2 - (rect.right - rect.left) / 2, target.right = target.left + (rect.right - rect.left);
    if (!scrollY)
        target.top = v.top + (v.bottom - v.top) / 2 - (rect.bottom - rect.top) / 2, target.bottom = target.top + (rect.bottom - rect.top);
    ScrollToRect(target, 1 | 2 | 4);
}

void COrvView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    // At -1 there is no level yet to compute again; after that, every change of size refits the
    // page.
    if (m_zoomLevel != -1)
        SetZoom(0, TRUE);
}

// ---- gadgets -------------------------------------------------------------------------------

BOOL COrvView::HasGadget(UINT gadget)
{
    // By what the buttons do, '[' is the zoom gadget and 'Z' the page gadget; '_' steps out or
    // back and 'a' steps in or forward.
    if (gadget == '[' || gadget == 'c')
        return TRUE;
    // The page gadget shows only while there is another page to go to.
    COrvDoc* doc = GetProjectDocument();
    return gadget == 'Z' && doc && doc->GetPageCount() > 1;
}

BOOL COrvView::IsGadgetButtonEnabled(UINT gadget, UINT button)
{
    if (!HasGadget(gadget))
        return FALSE;
    COrvDoc* doc = GetProjectDocument();
    if (gadget == 'Z' && doc) {
        if (button == '_')
            return doc->CanGoToPreviousPage();
        if (button == 'a')
            return doc->CanGoToNextPage();
    }
    if (gadget == '[') {
        if (button == '_')
            return CanZoomOut();
        if (button == 'a')
            return CanZoomIn();
    }
    // Gadgets and buttons without a limit of their own count as enabled.
    return TRUE;
}

void COrvView::OnGadgetButton(UINT gadget, UINT button)
{
    if (!HasGadget(gadget))
        return;
    if (gadget == 'Z') {
        if (COrvDoc* doc = GetProjectDocument()) {
            // The limits are tested again here, so a press that arrives for a disabled button does
            // nothing.
            if (button == '_' && doc->CanGoToPreviousPage())
                doc->GoToPreviousPage();
            else if (button == 'a' && doc->CanGoToNextPage())
                doc->GoToNextPage();
        }
    } else if (gadget == '[') {
        if (button == '_' && CanZoomOut())
            ZoomCommand(zoom::kOut);
        else if (button == 'a' && CanZoomIn())
            ZoomCommand(zoom::kIn);
    }
}

void COrvView::GetGadgetText(UINT gadget, CString& text)
{
    text.Empty();
    if (gadget == '[') {
        char buffer[16];
        // The percentage is cut, not rounded: a factor of two thirds shows as 66%.
        std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(GetZoomFactor() * 100.0));
        text = buffer;
    } else if (COrvDoc* doc = GetProjectDocument(); gadget == 'Z' && doc && doc->GetPageCount() > 1) {
        char buffer[40];
        // The index counts from 0 and the text from 1, so index 2 of 12 pages reads "Page 3 of
        // 12". With a single page the text stays empty.
        std::snprintf(buffer, sizeof buffer, "Page %ld of %ld", static_cast<long>(doc->GetCurrentPageIndex() + 1),
                      static_cast<long>(doc->GetPageCount()));
        text = buffer;
    }
}
