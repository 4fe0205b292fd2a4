/*
 * Implements multiple document windows: a frame that holds an MDI client window, and child frames
 * that live inside that client. MDIGetActive asks the client for the active child, and commands,
 * keys and the active view go to that child before the frame. A child comes into being through
 * LoadFrame, Create and the client's WM_MDICREATE, and its creation context travels inside the
 * create structures to OnCreate. The client must therefore exist before a child is made.
 * Activating a child puts its template's menu on the frame, and the frame's title is brought up to
 * date as activation changes.
 */
#include "platform/winframework/afxmdi.h"

#include "platform/base/format.h"
#include "platform/resources/resource.h"

#include <algorithm>
#include <vector>

#include <cstring>

// ---- CMDIFrameWnd ----

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_DESTROY()
END_MESSAGE_MAP()

void CMDIFrameWnd::OnDestroy()
{
    // The window takes its menu with it: that must be the frame's own, not a template's.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault)
        ::SetMenu(m_hWnd, m_hMenuDefault);
    CFrameWnd::OnDestroy();
}

// Recognises the Window popup by the commands in it rather than by its caption or position, so
// translated or rearranged menus still work.
HMENU CMDIFrameWnd::FindWindowMenu(HMENU menu)
{
    if (!menu)
        return HMENU();
    int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU sub = ::GetSubMenu(menu, i);
        if (!sub)
            continue;
        for (UINT id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE, ID_WINDOW_NEW})
            if (::GetMenuState(sub, id, MF_BYCOMMAND) != static_cast<UINT>(-1))
                return sub;
    }
    return HMENU();
}

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT* cs, CCreateContext*)
{
    HMENU windowMenu = FindWindowMenu(::GetMenu(m_hWnd));
    return CreateClient(cs, windowMenu ? CMenu::FromHandle(windowMenu) : nullptr);
}

BOOL CMDIFrameWnd::CreateClient(CREATESTRUCT*, CMenu* windowMenu)
{
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = windowMenu ? windowMenu->m_hMenu : HMENU();
    // The client numbers its children upwards from this id, so the range must stay clear of
    // command ids.
    ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
    RECT r;
    GetClientRect(&r);
    m_hWndMDIClient = ::CreateWindowEx(0, kMdiClientClassName, nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                       r.right, r.bottom, m_hWnd, HMENU(static_cast<uint16_t>(AFX_IDW_PANE_FIRST)),
                                       AfxGetInstanceHandle(), &ccs);
    return m_hWndMDIClient ? TRUE : FALSE;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // DefFrameProc would answer WM_SIZE by stretching the client over the frame's whole client
    // area, including the space kept for bars.
    if (message == WM_SIZE)
        return CWnd::DefWindowProc(message, wParam, lParam);  // the bars' layout places the client
    return ::DefFrameProc(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// maximized is set on each path when given, and it can be TRUE with a null result, if the active
// window has no CMDIChildWnd object.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    if (!m_hWndMDIClient) {
        if (maximized)
            *maximized = FALSE;
        return nullptr;
    }
    auto r = static_cast<DWORD>(::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0));
    if (maximized)
        *maximized = HIWORD(r) != 0;
    CWnd* w = FromHandlePermanent(HWND(LOWORD(r)));
    return w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(w) : nullptr;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CWnd* CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveView() : CFrameWnd::GetActiveView();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active document window (its view and document) first, then this frame.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg)
{
    // Keys are offered to the child's accelerators first, then to the MDI ones such as Ctrl+F4,
    // and last to the frame's.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        if (CMDIChildWnd* child = MDIGetActive(); child && child->PreTranslateMessage(msg))
            return TRUE;
        if (::TranslateMDISysAccel(m_hWndMDIClient, msg))
            return TRUE;
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    // With a frame title of Editor and an active document called Plan, the caption becomes Editor
    // - Plan; an untitled document leaves Editor alone.
    CString title = m_strTitle;
    if (addToTitle && m_bAddToTitle)
        if (CMDIChildWnd* child = MDIGetActive())
            if (CDocument* doc = child->GetActiveDocument(); doc && !doc->GetTitle().IsEmpty())
                title = title + " - " + doc->GetTitle();
    CString now;
    GetWindowText(now);
    // This runs at each idle update, so the caption is set only on a real change to avoid
    // repainting it.
    if (now != title)
        SetWindowText(title);
}

CMenu* CMDIFrameWnd::MDISetMenu(CMenu* frameMenu, CMenu* windowMenu)
{
    // Both 16-bit handles travel in one LPARAM, frame menu low and Window menu high; 0 for the
    // frame menu leaves the current one in place.
    LPARAM l = MAKELPARAM(frameMenu ? frameMenu->m_hMenu.value : 0, windowMenu ? windowMenu->m_hMenu.value : 0);
    auto old = static_cast<uint16_t>(::SendMessage(m_hWndMDIClient, WM_MDISETMENU, 0, l));
    return CMenu::FromHandle(HMENU(old));
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    switch (nID) {
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    default: return FALSE;
    }
    return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

void CMDIFrameWnd::OnWindowNew()
{
    // One more frame on the active document.
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    // Each step may come up empty: no active child, a child without a document, or a document
    // without a template; then nothing is opened.
    CDocTemplate* tpl = doc ? doc->GetDocTemplate() : nullptr;
    if (!tpl)
        return;
    CFrameWnd* frame = tpl->CreateNewFrame(doc, child);
    if (!frame) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        return;
    }
    tpl->InitialUpdateFrame(frame, doc);
}

LRESULT CMDIFrameWnd::OnIdleUpdateCmdUI(WPARAM w, LPARAM l)
{
    OnUpdateFrameTitle(TRUE);
    return CFrameWnd::OnIdleUpdateCmdUI(w, l);
}

// ---- CMDIChildWnd ----

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_MDIACTIVATE()
END_MESSAGE_MAP()

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    // The child's parent is the client window, and the frame is one level above it.
    HWND client = ::GetParent(m_hWnd);
    CWnd* frame = client ? FromHandlePermanent(::GetParent(client)) : nullptr;
    return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(frame) : nullptr;
}

BOOL CMDIChildWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* context)
{
    if (!parent) {
        CWinApp* app = AfxGetApp();
        CWnd* main = app ? app->m_pMainWnd : nullptr;
        if (!main || !main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
            return FALSE;
        parent = static_cast<CMDIFrameWnd*>(main);
    }
    if (!parent->m_hWndMDIClient)
        return FALSE;
    m_strTitle = title;
    // FWS_ADDTOTITLE is the framework's own flag. It is remembered here and masked out below so
    // that Windows does not see it as a window style.
    m_bAddToTitle = (style & FWS_ADDTOTITLE) != 0;
    CREATESTRUCT cs;
    cs.lpszClass = className;
    cs.lpszName = title;
    cs.style = static_cast<LONG>(style & ~FWS_ADDTOTITLE);
    // A left edge of -32768 stands for default placement and turns all four values into
    // CW_USEDEFAULT, as LoadFrame's rectangle does; otherwise edges of 10 and 110 give a width of
    // 100.
    cs.x = rect.left == -32768 ? CW_USEDEFAULT : rect.left;
    cs.y = rect.left == -32768 ? CW_USEDEFAULT : rect.top;
    cs.cx = rect.left == -32768 ? CW_USEDEFAULT : rect.right - rect.left;
    cs.cy = rect.left == -32768 ? CW_USEDEFAULT : rect.bottom - rect.top;
    cs.hwndParent = parent->m_hWndMDIClient;
    if (!PreCreateWindow(cs))
        return FALSE;
    // Filled from cs only now, because PreCreateWindow may have changed it.
    MDICREATESTRUCT mcs;
    mcs.szClass = cs.lpszClass;
    mcs.szTitle = cs.lpszName;
    mcs.hOwner = AfxGetInstanceHandle();
    mcs.x = cs.x;
    mcs.y = cs.y;
    mcs.cx = cs.cx;
    mcs.cy = cs.cy;
    // Shown later, by ActivateFrame.
    mcs.style = cs.style & ~(WS_MAXIMIZE | WS_VISIBLE);
    // OnCreate takes the context back out of this field, so it must stay valid until WM_MDICREATE
    // returns.
    mcs.lParam = reinterpret_cast<LPARAM>(context);
    // The window attaches to this object while it is created.
    AfxHookWindowCreate(this);
    HWND hwnd(static_cast<uint16_t>(::SendMessage(parent->m_hWndMDIClient, WM_MDICREATE, 0,
                                                   reinterpret_cast<LPARAM>(&mcs))));
    AfxUnhookWindowCreate();
    // Success needs the client's handle to be the one attached to this object through the hook.
    return hwnd && hwnd == m_hWnd;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, void* context)
{
    char title[256] = "";
    // A document template string has several parts separated by newlines; the first is the window
    // title.
    if (::LoadString(AfxGetResourceHandle(), nIDResource, title, sizeof title))
        if (char* nl = std::strchr(title, '\n'))
            *nl = 0;
    auto* ctx = static_cast<CCreateContext*>(context);
    if (ctx && ctx->m_pNewDocTemplate && ctx->m_pNewDocTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
        auto* tpl = static_cast<CMultiDocTemplate*>(ctx->m_pNewDocTemplate);
        // Set before Create, since a child can be activated while it is being created and
        // OnMDIActivate then needs the menu.
        m_hMenuShared = tpl->m_hMenuShared;
        m_hAccelShared = tpl->m_hAccelTable;
    }
    CMDIFrameWnd* frame = parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(parent)
                                                                                   : nullptr;
    if (!Create(nullptr, title, style | WS_CHILD | WS_OVERLAPPEDWINDOW, RECT{-32768, 0, 0, 0}, frame, ctx))
        return FALSE;
    m_nIDHelp = nIDResource;
    return TRUE;
}

int CMDIChildWnd::OnCreate(CREATESTRUCT* cs)
{
    if (Default() == -1)
        return -1;
    // For an MDI child the create parameter is the MDICREATESTRUCT the client was sent, not the
    // caller's own pointer, so the context is one step further in.
    auto* mcs = static_cast<MDICREATESTRUCT*>(cs->lpCreateParams);
    auto* context = mcs ? reinterpret_cast<CCreateContext*>(mcs->lParam) : nullptr;
    if (context)
        m_pDocumentCreating = context->m_pCurrentDoc;
    return OnCreateClient(cs, context) ? 0 : -1;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    // MDI children need this default procedure in place of DefWindowProc, for maximizing and for
    // switching among children.
    return ::DefMDIChildProc(m_hWnd, message, wParam, lParam);
}

// The client keeps track of its children, so one is destroyed by WM_MDIDESTROY; the direct call is
// for a child with no MDI frame above it.
BOOL CMDIChildWnd::DestroyWindow()
{
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame || !m_hWnd)
        return CWnd::DestroyWindow();
    MDIDestroy();
    return TRUE;
}

void CMDIChildWnd::MDIDestroy()
{
    HWND client = ::GetParent(m_hWnd);
    ::SendMessage(client, WM_MDIDESTROY, m_hWnd.value, 0);
}

void CMDIChildWnd::MDIActivate()
{
    HWND client = ::GetParent(m_hWnd);
    ::SendMessage(client, WM_MDIACTIVATE, m_hWnd.value, 0);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg)
{
    // The command goes to the frame window, whose OnCmdMsg offers it to the active child first.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelShared)
        if (CMDIFrameWnd* frame = GetMDIFrame())
            return ::TranslateAccelerator(frame->m_hWnd, m_hAccelShared, msg) != 0;
    return FALSE;
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    if (nCmdShow == -1) {
        BOOL maximized = FALSE;
        CMDIFrameWnd* frame = GetMDIFrame();
        CMDIChildWnd* active = frame ? frame->MDIGetActive(&maximized) : nullptr;
        // A new child follows a maximized sibling by opening maximized; otherwise a minimized one
        // is restored and the rest show normally.
        nCmdShow = (active && active != this && maximized) ? SW_SHOWMAXIMIZED
                   : IsIconic()                            ? SW_RESTORE
                                                           : SW_SHOWNORMAL;
    }
    if (!IsWindowVisible() || nCmdShow != SW_SHOWNORMAL)
        ShowWindow(nCmdShow);
    MDIActivate();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (addToTitle && m_bAddToTitle && doc) {
        title = doc->GetTitle();
        // Several frames of one document are told apart by number.
        int frames = 0, mine = 0;
        // Frames are numbered in the order their views appear in the document: views in frames A,
        // B, A make A number 1 and B number 2, giving Plan:1 and Plan:2. A single frame gets no
        // number.
        std::vector<CFrameWnd*> seen;
        for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
            CView* v = doc->GetNextView(pos);
            CFrameWnd* f = v && v->m_hWnd && !v->IsGoingAway() ? v->GetParentFrame() : nullptr;
            if (!f || std::find(seen.begin(), seen.end(), f) != seen.end())
                continue;
            seen.push_back(f);
            ++frames;
            if (f == this)
                mine = frames;
        }
        if (frames > 1) {
            char n[16];
            wsprintf(n, ":%d", mine);
            title += n;
        }
    }
    CString now;
    GetWindowText(now);
    if (now != title)
        SetWindowText(title);
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->OnUpdateFrameTitle(TRUE);
}

// Runs in both the child losing activation and the one gaining it. Switching between two documents
// therefore leaves the menu to the gaining one, and the frame's own menu returns only when
// activateWnd is null.
void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* activateWnd, CWnd*)
{
    Default();
    CMDIFrameWnd* frame = GetMDIFrame();
    if (!frame)
        return;
    CView* view = nullptr;
    if (CWnd* v = GetActiveView(); v && v->IsKindOf(RUNTIME_CLASS(CView)))
        view = static_cast<CView*>(v);
    if (bActivate) {
        // The template's menu while this child is active.
        HMENU menu = m_hMenuShared ? m_hMenuShared : frame->m_hMenuDefault;
        if (menu)
            frame->MDISetMenu(CMenu::FromHandle(menu), CMenu::FromHandle(CMDIFrameWnd::FindWindowMenu(menu)));
        if (view)
            view->OnActivateView(TRUE, view, view);
    } else {
        if (view)
            view->OnActivateView(FALSE, view, view);
        // No other document window takes over: the frame's own menu comes back.
        if (!activateWnd && frame->m_hMenuDefault && ::IsWindow(frame->m_hWnd))
            frame->MDISetMenu(CMenu::FromHandle(frame->m_hMenuDefault),
                              CMenu::FromHandle(CMDIFrameWnd::FindWindowMenu(frame->m_hMenuDefault)));
    }
    frame->OnUpdateFrameTitle(TRUE);
}
