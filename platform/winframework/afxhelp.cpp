// Help: the application's help commands over the help file, F1's question to the windows
// from the focus up, and the frames' help mode with its hit test.
#include "platform/shell/shellapi.h"
#include "platform/winframework/afxdlg.h"
#include "platform/winframework/afxdoc.h"
#include "platform/winframework/winapp.h"

// ---- the application ----

void CWinApp::SetHelpFilePath(LPCSTR path)
{
    // The pointer is taken after the assignment because it points into the string's buffer. A null
    // path leaves the pointer null, unlike an empty one.
    m_strHelpFilePath = path ? path : "";
    m_pszHelpFilePath = path ? static_cast<LPCSTR>(m_strHelpFilePath) : nullptr;
}

void CWinApp::WinHelp(DWORD dwData, UINT nCmd)
{
    HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : HWND();
    if (!::WinHelp(owner, m_pszHelpFilePath, nCmd, dwData))
        AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
}

void CWinApp::OnHelp()
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd); frame && frame->IsInHelpMode())
        return;
    HWND from = ::GetFocus();
    if (!from)
        from = ::GetActiveWindow();
    // Asks each window from the focus outwards; the first non-zero answer ends the search, and if
    // none answers the index opens.
    for (HWND h = from; h; h = ::GetParent(h)) {
        if (::SendMessage(h, WM_COMMANDHELP, 0, 0))
            return;
        // Tested after the window is asked. GetParent on a popup gives its owner, so without the
        // stop a dialog's question would go on to the frame behind it.
        if (!(::GetWindowLong(h, GWL_STYLE) & WS_CHILD))
            break;  // its top-level window had the last word
    }
    OnHelpIndex();
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }

void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }

void CWinApp::OnContextHelp()
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        frame->OnContextHelp();
}

// ---- dialogs ----

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam)
{
    // An explicit context wins, then one built from the dialog's resource id. With neither the
    // answer is FALSE, which lets the search in OnHelp go on.
    DWORD context = lParam ? static_cast<DWORD>(lParam) : m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0;
    CWinApp* app = AfxGetApp();
    if (!context || !app)
        return FALSE;
    app->WinHelp(context);
    return TRUE;
}

// ---- frames ----

HCURSOR AfxLoadFrameworkCursor(UINT id)
{
    HINSTANCE res = AfxGetFrameworkResources();
    HCURSOR c = res ? ::LoadCursor(res, MAKEINTRESOURCE(static_cast<WORD>(id))) : HCURSOR();
    return c ? c : ::LoadCursor(HINSTANCE(), IDC_ARROW);
}

HCURSOR AfxGetHelpCursor()
{
    // Loaded once, at the first call; if the framework's cursor fails to load, the arrow is kept
    // for good.
    static HCURSOR cursor = AfxLoadFrameworkCursor(AFX_IDC_CONTEXTHELP);
    return cursor;
}

LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam)
{
    // Given, else the command highlighted in the open menu, else the frame's resource.
    DWORD context = lParam          ? static_cast<DWORD>(lParam)
                    : m_nIDTracking ? HID_BASE_COMMAND + m_nIDTracking
                    : m_nIDHelp     ? HID_BASE_RESOURCE + m_nIDHelp
                                    : 0;
    CWinApp* app = AfxGetApp();
    if (!context || !app)
        return FALSE;
    m_dwLastHelpId = context;
    app->WinHelp(context);
    return TRUE;
}

void CFrameWnd::OnContextHelp()
{
    if (m_bHelpMode || IsBlockedByModal())
        return;
    m_bHelpMode = TRUE;
    ::SetCapture(m_hWnd);
    ::SetCursor(AfxGetHelpCursor());
}

void CFrameWnd::ExitHelpMode()
{
    if (!m_bHelpMode)
        return;
    // Cleared before the capture is released, so a nested call finds help mode already off and
    // returns.
    m_bHelpMode = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    ::SetCursor(::LoadCursor(HINSTANCE(), IDC_ARROW));
}

BOOL CFrameWnd::OnSetCursor(CWnd* wnd, UINT hit, UINT message)
{
    if (m_bHelpMode) {
        ::SetCursor(AfxGetHelpCursor());
        return TRUE;
    }
    (void)wnd;
    (void)hit;
    (void)message;
    return static_cast<BOOL>(Default());
}

void CFrameWnd::OnCancelMode()
{
    // Another window took the mouse: help mode is over.
    ExitHelpMode();
    Default();
}

// Works in two passes, down to the innermost window and back out to this frame, because a control
// may leave the answer to a window that holds it. Returns 0 when nothing names a context.
DWORD CFrameWnd::HelpIdAtPoint(POINT screen)
{
    RECT frame;
    ::GetWindowRect(m_hWnd, &frame);
    if (!::PtInRect(&frame, screen))
        return 0;
    // The innermost visible window under the point...
    HWND at = m_hWnd;
    for (;;) {
        POINT p = screen;
        ::ScreenToClient(at, &p);
        HWND child = ::ChildWindowFromPoint(at, p);
        // ChildWindowFromPoint answers with the window itself where no child lies, and can return
        // hidden children, so both cases end the descent.
        if (!child || child == at || !::IsWindowVisible(child))
            break;
        at = child;
    }
    // ...then outwards: the first that names a context, or the first frame's resource.
    for (HWND h = at; h; h = ::GetParent(h)) {
        POINT p = screen;
        ::ScreenToClient(h, &p);
        auto answer = static_cast<DWORD>(::SendMessage(h, WM_HELPHITTEST, 0, MAKELPARAM(p.x, p.y)));
        // 0 and -1 both mean no answer. A value below the base is taken as a command id and
        // raised: 5 becomes HID_BASE_COMMAND + 5, while one at or above the base passes unchanged.
        if (answer != 0 && answer != static_cast<DWORD>(-1))
            return answer < HID_BASE_COMMAND ? HID_BASE_COMMAND + answer : answer;
        if (auto* f = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h)); f && f->m_nIDHelp)
            return HID_BASE_RESOURCE + f->m_nIDHelp;
        if (h == m_hWnd)
            break;
    }
    return 0;
}

BOOL CFrameWnd::ProcessHelpMessage(MSG* msg)
{
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (msg->wParam == VK_ESCAPE)
            ExitHelpMode();
        return TRUE;  // no other key acts in help mode
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: return TRUE;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
        POINT screen = msg->pt;
        if (msg->message == WM_LBUTTONDOWN) {
            // The halves are signed 16-bit client coordinates: 0xFFFB is -5, a point left of the
            // window, which the capture makes possible. Without the cast it would read as 65531.
            screen = POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(msg->lParam))),
                           static_cast<int16_t>(HIWORD(static_cast<DWORD>(msg->lParam)))};
            ::ClientToScreen(msg->hwnd, &screen);
        }
        DWORD context = HelpIdAtPoint(screen);
        ExitHelpMode();
        if (context) {
            m_dwLastHelpId = context;
            if (CWinApp* app = AfxGetApp())
                app->WinHelp(context);
        }
        return TRUE;
    }
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return TRUE;
    default: return FALSE;
    }
}

// ---- menus: the highlighted item's prompt, and F1 while a menu is open ----

namespace {

// One filter serves the open menu, and the frame that installed it is the one asked for help.
CFrameWnd* g_menuFrame = nullptr;
HHOOK g_menuFilter;

// A menu runs its own message loop, so F1 pressed there is caught by this hook; returning 1 keeps
// the key from the menu.
LRESULT MenuKeyFilter(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_MENU && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && g_menuFrame) {
        g_menuFrame->SendMessage(WM_COMMANDHELP, 0, 0);
        return 1;
    }
    return ::CallNextHookEx(g_menuFilter, code, wParam, lParam);
}

}  // namespace

LRESULT CFrameWnd::OnMenuSelectMessage(WPARAM id, LPARAM flagsAndMenu)
{
    UINT flags = LOWORD(static_cast<DWORD>(flagsAndMenu));
    // The closing message carries flags 0xFFFF and a null menu.
    bool closed = flags == 0xFFFF && HIWORD(static_cast<DWORD>(flagsAndMenu)) == 0;
    // Popups and separators have no command of their own.
    m_nIDTracking = closed || (flags & (MF_POPUP | MF_SEPARATOR)) ? 0 : static_cast<UINT>(id);
    SendMessage(WM_SETMESSAGESTRING, m_nIDTracking ? m_nIDTracking : AFX_IDS_IDLEMESSAGE);
    return Default();
}

LRESULT CFrameWnd::OnEnterMenuLoop(WPARAM, LPARAM)
{
    if (!g_menuFilter) {
        g_menuFilter = ::SetWindowsHookEx(WH_MSGFILTER, MenuKeyFilter, HINSTANCE(), HTASK());
        g_menuFrame = this;
    }
    return Default();
}

LRESULT CFrameWnd::OnExitMenuLoop(WPARAM, LPARAM)
{
    // Only the frame that installed the hook removes it.
    if (g_menuFrame == this && g_menuFilter) {
        ::UnhookWindowsHookEx(g_menuFilter);
        g_menuFilter = HHOOK();
        g_menuFrame = nullptr;
    }
    // Without this, F1 after the menu closes would still show help for the last highlighted
    // command.
    m_nIDTracking = 0;
    return Default();
}
