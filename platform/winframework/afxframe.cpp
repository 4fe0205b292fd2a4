// CFrameWnd: loading from resources, command routing, menu updates through CCmdUI,
// idle updates, the layout of bars and the pane, and the modal state.
#include "platform/winframework/afxwin.h"

#include "platform/winframework/afxdoc.h"
#include "platform/winframework/afxsyscolors.h"

#include "platform/resources/resource.h"
#include "platform/user/desktop.h"

#include <cstring>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_DDE_INITIATE, OnDDEInitiate)
ON_MESSAGE(WM_DDE_EXECUTE, OnDDEExecute)
ON_MESSAGE(WM_DDE_TERMINATE, OnDDETerminate)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_MENUSELECT, OnMenuSelectMessage)
ON_MESSAGE(WM_ENTERMENULOOP, OnEnterMenuLoop)
ON_MESSAGE(WM_EXITMENULOOP, OnExitMenuLoop)
ON_WM_SETCURSOR()
ON_WM_CANCELMODE()
ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    // The command ID doubles as the bar's child window ID, which is why one handler serves both
    // the toolbar and the status bar entries.
    HWND bar = ::GetDlgItem(m_hWnd, static_cast<int>(nID));
    // FALSE tells the ON_COMMAND_EX routing that the command was not handled here, so a frame
    // without this bar lets others try it.
    if (!bar)
        return FALSE;
    ::ShowWindow(bar, ::IsWindowVisible(bar) ? SW_HIDE : SW_SHOWNA);
    // A hidden bar must give its strip back to the pane and a shown one must get it again, so the
    // layout runs after the switch.
    RecalcLayout();
    return TRUE;
}

// Keeps the menu's check mark in step with the bar by reading the window's real visibility instead
// of a flag that OnBarCheck would have to maintain.
void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    HWND bar = ::GetDlgItem(m_hWnd, static_cast<int>(pCmdUI->m_nID));
    if (!bar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(::IsWindowVisible(bar) ? 1 : 0);
}

void CFrameWnd::OnSysColorChange()
{
    Default();
    // Only top-level windows hear it from the system; a child frame hears it from the walk
    // of its top-level frame, which has already reached the child's windows too.
    if (GetStyle() & WS_CHILD)
        return;
    // The framework's colours are renewed before the broadcast, so that descendants handling the
    // message find the new values.
    AfxUpdateSysColors();
    SendMessageToDescendants(WM_SYSCOLORCHANGE, 0, 0, TRUE);
}

// Yields null both when there is no status bar window and when that window has no permanent
// wrapper, so callers have to test the result.
CWnd* CFrameWnd::GetMessageBar() { return FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR)); }

// Puts a prompt into the status bar. A nonzero wParam is a string ID and wins over lParam, which
// is otherwise read as a text pointer; with both zero the text stays empty and the bar is cleared.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    CWnd* bar = GetMessageBar();
    if (!bar)
        return 0;
    CString text;
    if (wParam) {
        char buffer[256] = "";
        // The application's string table is asked first and the framework's own strings serve as
        // the fallback. For "Open a file\nOpen" the cut below leaves "Open a file".
        if (::LoadString(AfxGetResourceHandle(), static_cast<UINT>(wParam), buffer, sizeof buffer) > 0)
            text = buffer;
        else
            text = AfxLoadFrameworkString(static_cast<UINT>(wParam));
        // A command's prompt ends at its line break (the tip follows it).
        if (int nl = text.Find('\n'); nl >= 0)
            text = text.Left(nl);
    } else if (lParam) {
        text = reinterpret_cast<LPCSTR>(lParam);
    }
    bar->SetWindowText(text);
    return 0;
}

CFrameWnd::~CFrameWnd()
{
    // The table loaded by LoadFrame lives as long as the frame object, since PreTranslateMessage
    // uses it for each key message.
    if (m_hAccelTable)
        ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Only a caller that named no class gets the frame class; it is set after the base call so
    // that it replaces whatever the base chose.
    if (!cs.lpszClass) {
        CWnd::PreCreateWindow(cs);  // makes sure the framework classes exist
        cs.lpszClass = kAfxFrameClass;
    }
    return TRUE;
}

// Creates the frame window, with an optional menu from the resources. FWS_ADDTOTITLE is a
// framework flag: it is remembered in m_bAddToTitle and stripped from the style before the window
// system sees it.
BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent, LPCSTR menuName,
                       DWORD exStyle, void* context)
{
    HMENU menu;
    if (menuName) {
        menu = ::LoadMenu(AfxGetResourceHandle(), menuName);
        // A menu that was named but cannot be loaded fails the call before any window exists.
        if (!menu)
            return FALSE;
    }
    m_strTitle = title;
    m_bAddToTitle = (style & FWS_ADDTOTITLE) != 0;
    // A left edge of -32768 asks for default placement and makes the other three values
    // irrelevant. LoadFrame passes {-32768, 0, 0, 0} and gets CW_USEDEFAULT four times, while {10,
    // 20, 110, 220} becomes position 10, 20 and size 100 by 200.
    int x = rect.left == -32768 ? CW_USEDEFAULT : rect.left;
    int y = rect.left == -32768 ? CW_USEDEFAULT : rect.top;
    int cx = rect.left == -32768 ? CW_USEDEFAULT : rect.right - rect.left;
    int cy = rect.left == -32768 ? CW_USEDEFAULT : rect.bottom - rect.top;
    m_hMenuDefault = menu;
    if (!CreateEx(exStyle, className, title, style & ~FWS_ADDTOTITLE, x, y, cx, cy, parent ? parent->m_hWnd : HWND(),
                  menu, context)) {
        if (menu)
            ::DestroyMenu(menu);
        m_hMenuDefault = HMENU();
        return FALSE;
    }
    return TRUE;
}

// One resource ID names the title string, menu, accelerators and help context. Title, menu and
// accelerators are optional: a missing one leaves an empty title or a null handle and loading goes
// on.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD style, CWnd* parent, void* context)
{
    char title[256] = "";
    if (::LoadString(AfxGetResourceHandle(), nIDResource, title, sizeof title))
        if (char* nl = std::strchr(title, '\n'))
            *nl = 0;
    HINSTANCE res = AfxGetResourceHandle();
    // Create fails on a menu it cannot load, so the resource is looked up first and a null name is
    // passed when there is none.
    LPCSTR menuName =
        ::FindResource(res, MAKEINTRESOURCE(nIDResource), RT_MENU) ? MAKEINTRESOURCE(nIDResource) : nullptr;
    if (!Create(nullptr, title, style, RECT{-32768, 0, 0, 0}, parent, menuName, 0, context))
        return FALSE;
    m_hAccelTable = ::LoadAccelerators(res, MAKEINTRESOURCE(nIDResource));
    m_nIDHelp = nIDResource;
    OnUpdateFrameTitle(TRUE);
    RecalcLayout();
    return TRUE;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    // A frame of one document shows the document's title after its own.
    CString title = m_strTitle;
    // With the frame title "Editor" and a document "Notes" the caption reads "Editor - Notes"; an
    // untitled document leaves just "Editor".
    if (addToTitle && m_bAddToTitle)
        if (CDocument* doc = GetActiveDocument(); doc && !doc->GetTitle().IsEmpty())
            title = title + " - " + doc->GetTitle();
    CString now;
    GetWindowText(now);
    // Setting an unchanged caption would redraw it for nothing, hence the comparison.
    if (now != title)
        SetWindowText(title);
}

// The first taker ends the search, so a view can override a command that the frame or the
// application also handles. A view that is this very frame is skipped, because calling it would
// recurse without end.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view first, then the frame itself, then the application.
    if (CWnd* view = GetActiveView(); view && view != this && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    // Help mode sees the message before the accelerators, so a key it consumes does not also
    // trigger a command.
    if (m_bHelpMode && ProcessHelpMessage(msg))
        return TRUE;
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable)
        return ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg) != 0;
    return FALSE;
}

// The frame frees itself once its window is gone, so it must live on the heap and must not be
// touched after its window has been destroyed.
void CFrameWnd::PostNcDestroy() { delete this; }

// Runs each item of an opening menu through command routing, so that handlers can enable, check or
// rename it just before it is shown.
void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu)
{
    if (sysMenu || !popup)
        return;
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue;  // separators
        // GetMenuItemID answers -1 for an item that opens a submenu.
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A submenu is represented by its first item.
            state.m_pSubMenu = popup->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu)
                continue;
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            // FALSE keeps a submenu from being greyed merely because its first item has no
            // handler.
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            // IDs from 0xF000 up are system commands such as SC_SIZE, which have no handlers in
            // the routing and must not be greyed for that.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // An update handler may have added or removed items (the recent files do).
        UINT count = popup->GetMenuItemCount();
        // If the handler of item 4 among 8 deletes that item, 7 remain and the index falls to 3;
        // the loop's increment then returns to 4, where the next item has moved up.
        if (count < state.m_nIndexMax) {
            state.m_nIndex -= (state.m_nIndexMax - count);
            while (state.m_nIndex < count && popup->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                ++state.m_nIndex;
        }
        state.m_nIndexMax = count;
    }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    OnUpdateIdleMenu();
    return 0;
}

void CFrameWnd::OnUpdateIdleMenu() {}

void CFrameWnd::OnShowWindow(BOOL bShow, UINT nStatus)
{
    Default();
    CWinApp* app = AfxGetApp();
    // Status 0 means a direct ShowWindow call, not a side effect of the parent being minimised or
    // restored.
    if (bShow && nStatus == 0 && app && app->m_pMainWnd == this && !(GetStyle() & WS_CHILD))
        ::SetDesktopFrame(m_hWnd);
}

void CFrameWnd::OnSize(UINT type, int, int)
{
    Default();
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

BOOL CFrameWnd::IsBlockedByModal() const
{
    // A modal dialog or message box disables the windows under it; closing a frame
    // below it would pull the document out from under the dialog.
    CWnd* top = GetTopLevelParent();
    // Modal windows disable the top-level window, not a child frame inside it, so the test is made
    // there.
    HWND topHwnd = top ? top->m_hWnd : m_hWnd;
    return !::IsWindowEnabled(topHwnd) || m_nModalCount > 0;
}

// The main frame closes all documents and ends the program, the last frame of a document closes
// through the document, and other frames just destroy their window. A refusal by the user on the
// way leaves the window open.
void CFrameWnd::OnClose()
{
    if (IsBlockedByModal()) {
        ::MessageBeep(0);
        return;
    }
    CWinApp* app = AfxGetApp();
    bool main = app && app->m_pMainWnd == this;
    CDocument* doc = GetActiveDocument();
    if (main) {
        if (!app->SaveAllModified())
            return;
        // Closing a single document takes its frame, this one, along.
        HWND self = m_hWnd;
        app->CloseAllDocuments(FALSE);
        // Closing the documents may already have deleted this object, so the handle copied
        // beforehand is tested before anything else, and no member is read when the window is
        // gone.
        if (!::IsWindow(self) || app->m_pMainWnd != this)
            return;
        DestroyWindow();
        ::PostQuitMessage(0);
        return;
    }
    if (doc && !doc->CanCloseFrame(this))
        return;
    if (doc && AfxIsLastFrameOfDocument(doc, this)) {
        // The document goes with its last frame, and takes the frame with it.
        doc->PreCloseFrame(this);
        doc->OnCloseDocument();
        // The frame may no longer exist here, so nothing may follow.
        return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        ::PostQuitMessage(0);
    Default();
}

// Sends WM_SIZEPARENT to each bar, which cuts its strip from the shared rectangle, and gives the
// rest to the pane. In a 640 by 480 client area, bars taking 28 at the top and 20 at the bottom
// leave the pane 640 by 432 at 0, 28.
void CFrameWnd::RepositionBars(UINT idFirst, UINT idLast, UINT idLeftOver, RECT* clientOut)
{
    AFX_SIZEPARENTPARAMS layout;
    GetClientRect(&layout.rect);
    HWND leftOver;
    // Children in creation order, which is their z-order.
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        UINT id = static_cast<UINT>(::GetDlgCtrlID(c));
        if (id == idLeftOver)
            leftOver = c;
        else if (id >= idFirst && id <= idLast)
            ::SendMessage(c, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    // A caller that passes an output rectangle wants only the remaining space, so the pane is not
    // moved.
    if (clientOut) {
        *clientOut = layout.rect;
        return;
    }
    if (leftOver) {
        const RECT& r = layout.rect;
        ::MoveWindow(leftOver, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

void CFrameWnd::RecalcLayout(BOOL) { RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST); }

// Calls nest, and only the outermost one disables windows: this frame and the top-level windows it
// owns.
void CFrameWnd::BeginModalState()
{
    if (m_nModalCount++ > 0)
        return;
    for (HWND t = ::GetTopWindow(HWND()); t; t = ::GetWindow(t, GW_HWNDNEXT))
        if (::IsWindowEnabled(t) && ::IsWindowVisible(t) && (t == m_hWnd || ::GetWindow(t, GW_OWNER) == m_hWnd)) {
            // Only windows that were enabled are recorded, so EndModalState does not enable one
            // that was already disabled for another reason.
            m_disabledByModal.push_back(t);
            ::EnableWindow(t, FALSE);
        }
}

void CFrameWnd::EndModalState()
{
    // A call without a matching begin is ignored, and inner calls merely lower the count.
    if (m_nModalCount == 0 || --m_nModalCount > 0)
        return;
    // A recorded window may have been destroyed during the modal state, so each handle is tested
    // first.
    for (HWND t : m_disabledByModal)
        if (::IsWindow(t))
            ::EnableWindow(t, TRUE);
    m_disabledByModal.clear();
}
