// Threads: one thread only, the message loop's (as the window manager under it).
// The framework's windows: CWnd with its message maps and handle maps, CMenu, the
// window device contexts, CFrameWnd with command routing and layout, and the
// application's message loop (declared in winapp.h, built in afxwin.cpp).
#pragma once

#include "platform/winframework/afxgdi.h"
#include "platform/winframework/afxtypes.h"
#include "platform/winframework/cmdtarget.h"
#include "platform/framework/cstring.h"
#include "platform/winframework/winapp.h"
#include "platform/user/winuser.h"

class CWnd;
class CFrameWnd;
class CDocument;
class CView;
struct CCreateContext;
struct CPrintPreviewState;

// ---- framework ids and messages ----
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900, AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801,
                      AFX_IDW_PREVIEW_BAR = 0xE802, AFX_IDW_RESIZE_BAR = 0xE803, AFX_IDS_IDLEMESSAGE = 0xE001;
inline constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
                      ID_FILE_SAVE_AS = 0xE104, ID_FILE_PAGE_SETUP = 0xE105, ID_FILE_PRINT_SETUP = 0xE106,
                      ID_FILE_PRINT = 0xE107, ID_FILE_PRINT_DIRECT = 0xE108, ID_FILE_PRINT_PREVIEW = 0xE109,
                      ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_FILE2 = 0xE111, ID_FILE_MRU_FILE3 = 0xE112,
                      ID_FILE_MRU_FILE4 = 0xE113, ID_FILE_SEND_MAIL = 0xE10E, ID_EDIT_CLEAR = 0xE120,
                      ID_EDIT_COPY = 0xE122, ID_EDIT_CUT = 0xE123, ID_EDIT_PASTE = 0xE125,
                      ID_EDIT_PASTE_SPECIAL = 0xE127, ID_EDIT_SELECT_ALL = 0xE12A, ID_EDIT_UNDO = 0xE12B,
                      ID_EDIT_REDO = 0xE12C, ID_WINDOW_CASCADE = 0xE132, ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141,
                      ID_HELP_INDEX = 0xE142, ID_HELP_USING = 0xE143, ID_CONTEXT_HELP = 0xE144, ID_HELP = 0xE145,
                      ID_DEFAULT_HELP = 0xE146, ID_OLE_INSERT_NEW = 0xE200, ID_APPLY_NOW = 0xEA00, ID_WIZFINISH = 12325,
                      ID_SEPARATOR = 0;
inline constexpr UINT ID_VIEW_TOOLBAR = 0xE800, ID_VIEW_STATUS_BAR = 0xE801;
// Help contexts: a command's, a resource's (frames and dialogs by their resource id), a
// control's; a window's WM_HELPHITTEST may answer any of them (a bare id is a command).
inline constexpr DWORD HID_BASE_COMMAND = 0x10000, HID_BASE_RESOURCE = 0x20000, HID_BASE_PROMPT = 0x30000,
                       HID_BASE_NCAREAS = 0x40000, HID_BASE_CONTROL = 0x50000;
inline constexpr UINT AFX_IDC_CONTEXTHELP = 30977;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

struct AFX_SIZEPARENTPARAMS {
    HANDLE hDWP;
    RECT rect;
    SIZE sizeTotal;
    BOOL bStretch = TRUE;
};

// The resource library that LoadFrame, LoadCursor and LoadIcon read.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
HINSTANCE AfxGetInstanceHandle();
CWnd* AfxGetMainWnd();
// Sets a window's text only when it differs, so idle-time command updates do not repaint
// (and so wake) the message loop over and over.
void AfxSetWindowText(HWND hwnd, LPCSTR text);
// The next window created attaches to this object (for windows made by someone else's
// call, such as a document client's WM_MDICREATE); the unhook clears it.
void AfxHookWindowCreate(CWnd* wnd);
void AfxUnhookWindowCreate();
// The framework's window procedure: every framework window's messages go through it.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A registered class of the framework's procedure with these properties; the answer
// names it (the same name for the same properties).
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = HCURSOR(), HBRUSH background = HBRUSH(),
                           HICON icon = HICON());
// The framework's default window class (AfxWndProc, arrow cursor, window colour).
inline constexpr const char* kAfxWndClass = "AfxWnd";
inline constexpr const char* kAfxFrameClass = "AfxFrameOrView";
// A framework string from the framework's resource bundle; empty when missing.
CString AfxLoadFrameworkString(UINT id);
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// The framework's own resources (texts, cursors); null when the bundle is missing.
HINSTANCE AfxGetFrameworkResources();
// The cursor of help mode: an arrow with a question mark (the arrow when it is missing).
HCURSOR AfxGetHelpCursor();
// A cursor of the framework's resources; the arrow when they lack it.
HCURSOR AfxLoadFrameworkCursor(UINT id);
int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = UINT(-1));

// ---- menus ----
class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;
    HMENU m_hMenu;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);
    static void DeleteTempMap();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(LPCSTR name);
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();

    CMenu* GetSubMenu(int pos) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int pos) const;
    UINT GetMenuState(UINT id, UINT flags) const;
    int GetMenuString(UINT id, LPSTR buffer, int size, UINT flags) const;
    int GetMenuString(UINT id, CString& text, UINT flags) const;
    BOOL AppendMenu(UINT flags, UINT idOrPopup = 0, LPCSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT idOrPopup = 0, LPCSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT idOrPopup = 0, LPCSTR text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    UINT CheckMenuItem(UINT id, UINT check);
    UINT EnableMenuItem(UINT id, UINT enable);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
};

// ---- windows ----
class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd;
    // Out of line: old callers ask a null window for its handle, and an inline test of
    // `this` is one the compiler may assume away (and warns about).
    operator HWND() const;
    HWND GetSafeHwnd() const;
    BOOL operator==(const CWnd& o) const { return m_hWnd == o.m_hWnd; }

    // Old callers ask a null window for its handle.
    static HWND SafeHwnd(const CWnd* wnd) { return wnd ? wnd->m_hWnd : HWND(); }

    // The permanent object of a handle, or a temporary one (deleted at idle).
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    static void DeleteTempMap();
    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Routes the window's messages through this object from now on.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        void* context = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU idOrMenu, void* param = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PostNcDestroy();
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The procedure messages go to when the map has no handler; a class keeps its own.
    virtual WNDPROC* GetSuperWndProcAddr();
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // A parent hands owner-draw and colour messages of this child to it first.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The framework's handling of the message now being handled.
    LRESULT Default();

    // Wrappers of the window calls.
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
    void MoveWindow(const RECT* r, BOOL repaint = TRUE)
    {
        MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
    }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : HWND(), x, y, cx, cy, flags);
    }
    void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
    void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(RECT* r) const;
    void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(RECT* r) const;
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT* r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
    void ValidateRect(const RECT* r) { ::ValidateRect(m_hWnd, r); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
    int GetWindowText(LPSTR buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CFrameWnd* GetParentFrame() const;
    CWnd* GetTopLevelParent() const;
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    BOOL IsChild(const CWnd* w) const { return w && ::IsChild(m_hWnd, w->m_hWnd); }
    LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::SendMessage(m_hWnd, msg, w, l); }
    BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::PostMessage(m_hWnd, msg, w, l); }
    // To every descendant (deep: children of children too).
    void SendMessageToDescendants(UINT msg, WPARAM w = 0, LPARAM l = 0, BOOL deep = TRUE);
    UINT SetTimer(UINT id, UINT ms, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, ms, proc); }
    BOOL KillTimer(UINT id) { return ::KillTimer(m_hWnd, id); }
    CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
    BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : HMENU()); }
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);
    // Centres over the other window (null: the parent or the owner, else the screen).
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    // The owner a modal window should use: the top-level window above the parent, or
    // the main window.
    static CWnd* GetSafeOwner(CWnd* parent);

protected:
    // Handlers the maps may name; each does the default processing.
    int OnCreate(CREATESTRUCT*) { return static_cast<int>(Default()); }
    BOOL OnNcCreate(CREATESTRUCT*) { return static_cast<BOOL>(Default()); }
    void OnDestroy() { Default(); }
    void OnNcDestroy();
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnTimer(UINT) { Default(); }
    void OnClose() { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnEnable(BOOL) { Default(); }
    void OnCancelMode() { Default(); }
    void OnSysColorChange() { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnRButtonDblClk(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    void OnSysChar(UINT, UINT, UINT) { Default(); }
    void OnHScroll(UINT, UINT, CWnd*) { Default(); }
    void OnVScroll(UINT, UINT, CWnd*) { Default(); }
    void OnInitMenu(CMenu*) { Default(); }
    void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    UINT OnNcHitTest(CPoint) { return static_cast<UINT>(Default()); }
    void OnParentNotify(UINT, LPARAM) { Default(); }
    HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return HBRUSH(static_cast<uint16_t>(Default())); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnWindowPosChanged(WINDOWPOS*) { Default(); }

    WNDPROC m_pfnSuper = nullptr;  // the procedure a subclassed window had
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend struct AfxCreateHookState;

    DECLARE_MESSAGE_MAP()
};

// ---- window device contexts ----
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    HWND m_hWnd;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;
    HWND m_hWnd;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    HWND m_hWnd;
    PAINTSTRUCT m_ps;
};

// ---- frames ----
class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    // Menu, title and accelerators from the resource id (title: the string's text up to
    // its first line break), then the window.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                           void* context = nullptr);
    using CWnd::Create;
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = RECT{-32768, 0, 0, 0}, CWnd* parent = nullptr, LPCSTR menuName = nullptr,
                DWORD exStyle = 0, void* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;
    // Lays out the bars (WM_SIZEPARENT to each child in creation order) and gives the
    // rest to the pane child (AFX_IDW_PANE_FIRST).
    virtual void RecalcLayout(BOOL notify = TRUE);
    void RepositionBars(UINT idFirst, UINT idLast, UINT idLeftOver, RECT* clientOut = nullptr);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    virtual CWnd* GetActiveView() const { return m_pViewActive; }
    // A view that is a CView hears that it lost or took the activation.
    void SetActiveView(CWnd* view, BOOL notify = TRUE);
    // The frame whose view gets commands first: a document frame, or the active child
    // of a frame of document windows.
    virtual CFrameWnd* GetActiveFrame() { return this; }
    // The active view's document, or the one the frame was made for.
    virtual CDocument* GetActiveDocument();
    // Shows the frame (nCmdShow -1: the usual way) and brings it to the front.
    virtual void ActivateFrame(int nCmdShow = -1);
    // The first view becomes active and every view hears WM_INITIALUPDATE.
    virtual void InitialUpdateFrame(CDocument* doc, BOOL bMakeVisible);
    // A view of the context's class in this frame, with id nID; null when it fails.
    CWnd* CreateView(CCreateContext* context, UINT nID = AFX_IDW_PANE_FIRST);
    virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
    // Shows or hides the bar whose id is the command's (ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR);
    // FALSE when the frame has no such bar, so the command goes on.
    BOOL OnBarCheck(UINT nID);
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    // The status bar (the child AFX_IDW_STATUS_BAR), where messages are shown; or null.
    virtual CWnd* GetMessageBar();
    // A preview starts (TRUE) or ends in one of the frame's views: the frame's bars but
    // the status bar go, the preview's bar of buttons comes along the top; on the way
    // back the bar goes and the hidden bars come again. The state keeps what changed.
    virtual void OnSetPreviewMode(BOOL bPreview, CPrintPreviewState* state);
    // Help mode (ID_CONTEXT_HELP, Shift+F1): the help cursor until a click, which shows
    // the help of what is under it (the innermost window that answers WM_HELPHITTEST, or
    // the frame of it), or Escape, which ends it without help. Not while a modal window is up.
    virtual void OnContextHelp();
    BOOL IsInHelpMode() const { return m_bHelpMode; }
    void ExitHelpMode();
    // The help context for a screen point of the frame; 0 for none.
    DWORD HelpIdAtPoint(POINT screen);
    // The frame refuses to close while one of the program's modal windows is up.
    BOOL IsBlockedByModal() const;
    // Disables every other window of the program while a modal state lasts.
    void BeginModalState();
    void EndModalState();
    BOOL InModalState() const { return m_nModalCount > 0; }
    // A command of the shell's conversation (afxshell.cpp); the default is the application's.
    virtual BOOL OnDDECommand(LPSTR lpszCommand);

    HACCEL m_hAccelTable;
    HMENU m_hMenuDefault;
    BOOL m_bAutoMenuEnable = TRUE;
    BOOL m_bHelpMode = FALSE;
    DWORD m_dwLastHelpId = 0;  // the context the frame last asked help for
    UINT m_nIDTracking = 0;    // the command highlighted in the open menu, 0 for none
    CString m_strTitle;
    UINT m_nIDHelp = 0;

protected:
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    void OnSize(UINT type, int cx, int cy);
    // The application's main frame, shown, becomes the desktop window's (SetDesktopFrame):
    // the desktop's window manager gives it its one title bar. A frame class of the
    // program that maps the message calls this first.
    void OnShowWindow(BOOL bShow, UINT nStatus);
    void OnClose();
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    void OnUpdateIdleMenu();

    int OnCreate(CREATESTRUCT* cs);
    // wParam a string id (0: lParam is the text); the idle message is AFX_IDS_IDLEMESSAGE.
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnSetFocus(CWnd* old);
    // F1's question (lParam a context, or 0: the frame's resource); answers TRUE when
    // help was asked for.
    LRESULT OnCommandHelp(WPARAM, LPARAM lParam);
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    void OnCancelMode();
    // The system colours changed: a top-level frame makes the framework's shared pens and
    // brush anew, then passes the message to all of its windows (bars, views, child
    // frames), each hearing it once. A frame class of the program that maps the message
    // calls this first.
    void OnSysColorChange();
    // Help mode's input, from the frame's PreTranslateMessage; TRUE when it was taken.
    BOOL ProcessHelpMessage(MSG* msg);
    // The highlighted menu item: its prompt in the message bar, and the command F1 in the
    // menu asks help for.
    LRESULT OnMenuSelectMessage(WPARAM id, LPARAM flagsAndMenu);
    LRESULT OnEnterMenuLoop(WPARAM, LPARAM);
    LRESULT OnExitMenuLoop(WPARAM, LPARAM);
    // The shell's conversation (wParam the other side's window): an initiate for any
    // application and topic is answered while the application opens documents for the
    // shell; each execute's text goes to OnDDECommand and is acknowledged with its result
    // (WM_DDE_ACK, 0x8000 for done, and the text's handle); a terminate is answered.
    LRESULT OnDDEInitiate(WPARAM wParam, LPARAM lParam);
    LRESULT OnDDEExecute(WPARAM wParam, LPARAM lParam);
    LRESULT OnDDETerminate(WPARAM wParam, LPARAM lParam);

    CWnd* m_pViewActive = nullptr;
    CDocument* m_pDocumentCreating = nullptr;  // the document a new frame is made for
    BOOL m_bAddToTitle = FALSE;
    int m_nModalCount = 0;
    std::vector<HWND> m_disabledByModal;

    DECLARE_MESSAGE_MAP()
};

// ---- message-map entries of window messages ----
#define AFX_POINT_OF(l) CPoint(static_cast<DWORD>(l))
// The mouse messages' key flags (MK_*) of the moment, for the messages that do not carry them.
inline UINT AfxMouseKeyFlags()
{
    UINT flags = 0;
    if (::GetKeyState(VK_LBUTTON) & 0x8000)
        flags |= MK_LBUTTON;
    if (::GetKeyState(VK_RBUTTON) & 0x8000)
        flags |= MK_RBUTTON;
    if (::GetKeyState(VK_MBUTTON) & 0x8000)
        flags |= MK_MBUTTON;
    if (::GetKeyState(VK_SHIFT) & 0x8000)
        flags |= MK_SHIFT;
    if (::GetKeyState(VK_CONTROL) & 0x8000)
        flags |= MK_CONTROL;
    return flags;
}
#define ON_WM_CREATE()                                                                                         \
    {                                                                                                          \
        WM_CREATE, 0, 0, 0, nullptr,                                                                           \
            AFX_MSG_THUNK(return afx_this->OnCreate(reinterpret_cast<CREATESTRUCT*>(afx_call.lParam));), false \
    }                                                                                                          \
    ,
#define ON_WM_NCCREATE()                                                                                         \
    {                                                                                                            \
        WM_NCCREATE, 0, 0, 0, nullptr,                                                                           \
            AFX_MSG_THUNK(return afx_this->OnNcCreate(reinterpret_cast<CREATESTRUCT*>(afx_call.lParam));), false \
    }                                                                                                            \
    ,
#define ON_WM_DESTROY()                                                                      \
    {                                                                                        \
        WM_DESTROY, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnDestroy(); return 0;), false \
    }                                                                                        \
    ,
#define ON_WM_NCDESTROY()                                                                        \
    {                                                                                            \
        WM_NCDESTROY, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnNcDestroy(); return 0;), false \
    }                                                                                            \
    ,
#define ON_WM_PAINT()                                                                    \
    {                                                                                    \
        WM_PAINT, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnPaint(); return 0;), false \
    }                                                                                    \
    ,
#define ON_WM_ERASEBKGND()                                                                                     \
    {                                                                                                          \
        WM_ERASEBKGND, 0, 0, 0, nullptr,                                                                       \
            AFX_MSG_THUNK(                                                                                     \
                return afx_this->OnEraseBkgnd(CDC::FromHandle(HDC(static_cast<uint16_t>(afx_call.wParam))));), \
            false                                                                                              \
    }                                                                                                          \
    ,
#define ON_WM_SIZE()                                                                                           \
    {                                                                                                          \
        WM_SIZE, 0, 0, 0, nullptr,                                                                             \
            AFX_MSG_THUNK(afx_this->OnSize(afx_call.wParam,                                                    \
                                           static_cast<int16_t>(LOWORD(static_cast<DWORD>(afx_call.lParam))),  \
                                           static_cast<int16_t>(HIWORD(static_cast<DWORD>(afx_call.lParam)))); \
                          return 0;),                                                                          \
            false                                                                                              \
    }                                                                                                          \
    ,
#define ON_WM_MOVE()                                                                                           \
    {                                                                                                          \
        WM_MOVE, 0, 0, 0, nullptr,                                                                             \
            AFX_MSG_THUNK(afx_this->OnMove(static_cast<int16_t>(LOWORD(static_cast<DWORD>(afx_call.lParam))),  \
                                           static_cast<int16_t>(HIWORD(static_cast<DWORD>(afx_call.lParam)))); \
                          return 0;),                                                                          \
            false                                                                                              \
    }                                                                                                          \
    ,
#define ON_WM_TIMER()                                                                                   \
    {                                                                                                   \
        WM_TIMER, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnTimer(afx_call.wParam); return 0;), false \
    }                                                                                                   \
    ,
#define ON_WM_CLOSE()                                                                    \
    {                                                                                    \
        WM_CLOSE, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnClose(); return 0;), false \
    }                                                                                    \
    ,
#define ON_WM_SHOWWINDOW()                                                                                      \
    {                                                                                                           \
        WM_SHOWWINDOW, 0, 0, 0, nullptr,                                                                        \
            AFX_MSG_THUNK(                                                                                      \
                afx_this->OnShowWindow(static_cast<BOOL>(afx_call.wParam), static_cast<UINT>(afx_call.lParam)); \
                return 0;),                                                                                     \
            false                                                                                               \
    }                                                                                                           \
    ,
#define ON_WM_ENABLE()                                                                                                 \
    {                                                                                                                  \
        WM_ENABLE, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnEnable(static_cast<BOOL>(afx_call.wParam)); return 0;), \
            false                                                                                                      \
    }                                                                                                                  \
    ,
#define ON_WM_CANCELMODE()                                                                         \
    {                                                                                              \
        WM_CANCELMODE, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnCancelMode(); return 0;), false \
    }                                                                                              \
    ,
#define ON_WM_SYSCOLORCHANGE()                                                                             \
    {                                                                                                      \
        WM_SYSCOLORCHANGE, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->OnSysColorChange(); return 0;), false \
    }                                                                                                      \
    ,
#define ON_WM_SETFOCUS()                                                                                        \
    {                                                                                                           \
        WM_SETFOCUS, 0, 0, 0, nullptr,                                                                          \
            AFX_MSG_THUNK(afx_this->OnSetFocus(CWnd::FromHandle(HWND(static_cast<uint16_t>(afx_call.wParam)))); \
                          return 0;),                                                                           \
            false                                                                                               \
    }                                                                                                           \
    ,
#define ON_WM_KILLFOCUS()                                                                                        \
    {                                                                                                            \
        WM_KILLFOCUS, 0, 0, 0, nullptr,                                                                          \
            AFX_MSG_THUNK(afx_this->OnKillFocus(CWnd::FromHandle(HWND(static_cast<uint16_t>(afx_call.wParam)))); \
                          return 0;),                                                                            \
            false                                                                                                \
    }                                                                                                            \
    ,
#define ON_WM_ACTIVATE()                                                                                            \
    {                                                                                                               \
        WM_ACTIVATE, 0, 0, 0, nullptr,                                                                              \
            AFX_MSG_THUNK(afx_this->OnActivate(afx_call.wParam,                                                     \
                                               CWnd::FromHandle(HWND(LOWORD(static_cast<DWORD>(afx_call.lParam)))), \
                                               HIWORD(static_cast<DWORD>(afx_call.lParam)) != 0);                   \
                          return 0;),                                                                               \
            false                                                                                                   \
    }                                                                                                               \
    ,
#define ON_WM_MOUSEACTIVATE()                                                                                \
    {                                                                                                        \
        WM_MOUSEACTIVATE, 0, 0, 0, nullptr,                                                                  \
            AFX_MSG_THUNK(return afx_this->OnMouseActivate(                                                  \
                CWnd::FromHandle(HWND(static_cast<uint16_t>(afx_call.wParam))),                              \
                LOWORD(static_cast<DWORD>(afx_call.lParam)), HIWORD(static_cast<DWORD>(afx_call.lParam)));), \
            false                                                                                            \
    }                                                                                                        \
    ,
#define ON_WM_SETCURSOR()                                                                                              \
    {                                                                                                                  \
        WM_SETCURSOR, 0, 0, 0, nullptr,                                                                                \
            AFX_MSG_THUNK(return afx_this->OnSetCursor(CWnd::FromHandle(HWND(static_cast<uint16_t>(afx_call.wParam))), \
                                                       LOWORD(static_cast<DWORD>(afx_call.lParam)),                    \
                                                       HIWORD(static_cast<DWORD>(afx_call.lParam)));),                 \
            false                                                                                                      \
    }                                                                                                                  \
    ,
#define AFX_MOUSE_ENTRY(msg, fn)                                                                                       \
    {                                                                                                                  \
        msg, 0, 0, 0, nullptr, AFX_MSG_THUNK(afx_this->fn(afx_call.wParam, AFX_POINT_OF(afx_call.lParam)); return 0;), \
            false                                                                                                      \
    }                                                                                                                  \
    ,
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
// OnMouseWheel (key flags, distance, cursor in screen coordinates) answers whether it scrolled.
#define ON_WM_MOUSEWHEEL()                                                                                     \
    {                                                                                                          \
        WM_MOUSEWHEEL, 0, 0, 0, nullptr,                                                                       \
            AFX_MSG_THUNK(return afx_this->OnMouseWheel(AfxMouseKeyFlags(), static_cast<int16_t>(afx_call.wParam), \
                                                        AFX_POINT_OF(afx_call.lParam));),                      \
            false                                                                                              \
    }                                                                                                          \
    ,
#define AFX_KEY_ENTRY(msg, fn)                                                                       \
    {                                                                                                \
        msg, 0, 0, 0, nullptr,                                                                       \
            AFX_MSG_THUNK(afx_this->fn(afx_call.wParam, LOWORD(static_cast<DWORD>(afx_call.lParam)), \
                                       HIWORD(static_cast<DWORD>(afx_call.lParam)));                 \
                          return 0;),                                                                \
            false                                                                                    \
    }                                                                                                \
    ,
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSCHAR() AFX_KEY_ENTRY(WM_SYSCHAR, OnSysChar)
#define AFX_SCROLL_ENTRY(msg, fn)                                                                            \
    {                                                                                                        \
        msg, 0, 0, 0, nullptr,                                                                               \
            AFX_MSG_THUNK(afx_this->fn(afx_call.wParam, LOWORD(static_cast<DWORD>(afx_call.lParam)),         \
                                       CWnd::FromHandle(HWND(HIWORD(static_cast<DWORD>(afx_call.lParam))))); \
                          return 0;),                                                                        \
            false                                                                                            \
    }                                                                                                        \
    ,
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
#define ON_WM_INITMENU()                                                                                          \
    {                                                                                                             \
        WM_INITMENU, 0, 0, 0, nullptr,                                                                            \
            AFX_MSG_THUNK(afx_this->OnInitMenu(CMenu::FromHandle(HMENU(static_cast<uint16_t>(afx_call.wParam)))); \
                          return 0;),                                                                             \
            false                                                                                                 \
    }                                                                                                             \
    ,
#define ON_WM_INITMENUPOPUP()                                                                                         \
    {                                                                                                                 \
        WM_INITMENUPOPUP, 0, 0, 0, nullptr,                                                                           \
            AFX_MSG_THUNK(afx_this->OnInitMenuPopup(CMenu::FromHandle(HMENU(static_cast<uint16_t>(afx_call.wParam))), \
                                                    LOWORD(static_cast<DWORD>(afx_call.lParam)),                      \
                                                    HIWORD(static_cast<DWORD>(afx_call.lParam)) != 0);                \
                          return 0;),                                                                                 \
            false                                                                                                     \
    }                                                                                                                 \
    ,
#define ON_WM_GETMINMAXINFO()                                                                                          \
    {                                                                                                                  \
        WM_GETMINMAXINFO, 0, 0, 0, nullptr,                                                                            \
            AFX_MSG_THUNK(afx_this->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(afx_call.lParam)); return 0;), false \
    }                                                                                                                  \
    ,
#define ON_WM_NCHITTEST()                                                                                            \
    {                                                                                                                \
        WM_NCHITTEST, 0, 0, 0, nullptr,                                                                              \
            AFX_MSG_THUNK(return static_cast<int16_t>(afx_this->OnNcHitTest(AFX_POINT_OF(afx_call.lParam)));), false \
    }                                                                                                                \
    ,
#define ON_WM_PARENTNOTIFY()                                                                            \
    {                                                                                                   \
        WM_PARENTNOTIFY, 0, 0, 0, nullptr,                                                              \
            AFX_MSG_THUNK(afx_this->OnParentNotify(afx_call.wParam, afx_call.lParam); return 0;), false \
    }                                                                                                   \
    ,
#define ON_WM_CTLCOLOR()                                                                                        \
    {                                                                                                           \
        WM_CTLCOLOR, 0, 0, 0, nullptr,                                                                          \
            AFX_MSG_THUNK(return afx_this                                                                       \
                              ->OnCtlColor(CDC::FromHandle(HDC(static_cast<uint16_t>(afx_call.wParam))),        \
                                           CWnd::FromHandle(HWND(LOWORD(static_cast<DWORD>(afx_call.lParam)))), \
                                           HIWORD(static_cast<DWORD>(afx_call.lParam)))                         \
                              .value;),                                                                         \
            false                                                                                               \
    }                                                                                                           \
    ,
#define ON_WM_SYSCOMMAND()                                                                            \
    {                                                                                                 \
        WM_SYSCOMMAND, 0, 0, 0, nullptr,                                                              \
            AFX_MSG_THUNK(afx_this->OnSysCommand(afx_call.wParam, afx_call.lParam); return 0;), false \
    }                                                                                                 \
    ,
#define ON_WM_WINDOWPOSCHANGED()                                                                                   \
    {                                                                                                              \
        WM_WINDOWPOSCHANGED, 0, 0, 0, nullptr,                                                                     \
            AFX_MSG_THUNK(afx_this->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(afx_call.lParam)); return 0;), \
            false                                                                                                  \
    }                                                                                                              \
    ,
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(5, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(0x0100, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(0x0200, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(0x0300, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(2, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(1, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(4, id, memberFxn)
