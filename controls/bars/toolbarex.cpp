/*
 * Shows a help bubble while the mouse rests on a bar's button or on a control inside a bar. Moves
 * over the bar itself arrive in OnMouseMove, those over its child windows in PreTranslateMessage;
 * both capture the mouse so that they notice it leaving. The tracking state, the keyboard hook and
 * the bubble are shared by the bars, so one bubble shows at a time. The first bar sets the hook,
 * and the last one destroyed removes it along with the bubble.
 */
#include "controls/bars/toolbarex.h"

#include "controls/bars/bubble.h"
#include "platform/kernel/system.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CToolBarEx, CToolBar)

BEGIN_MESSAGE_MAP(CToolBarEx, CToolBar)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

int CToolBarEx::s_count = 0;
HHOOK CToolBarEx::s_hook;
// TRUE while the mouse is captured for the bubble; the code that ends it releases the capture too.
BOOL CToolBarEx::s_tracking = FALSE;
// The item under the mouse on the bar itself, or -1. Its partner below holds the id of a child
// control instead.
int CToolBarEx::s_hitIndex = -1;
int CToolBarEx::s_hitId = -1;

namespace {

// Windows 3.1 and later take the hook through SetWindowsHookEx, older ones the old call.
bool HookInterfaceEx()
{
    const DWORD version = GetVersion();
    // The major version is in the low byte, so the bytes are swapped to compare in order: 3.10
    // becomes 0x030A and 4.0 becomes 0x0400.
    const UINT majorMinor = (LOBYTE(LOWORD(version)) << 8) | HIBYTE(LOWORD(version));
    return majorMinor >= 0x030A;
}

// The bar's direct child that holds the window (the window itself when it is one).
HWND BarChildOf(HWND bar, HWND window)
{
    // Climbs from, say, the edit field inside a combo box to the combo box. The answer is null
    // when the window is not below the bar.
    while (window && ::GetParent(window) != bar)
        window = ::GetParent(window);
    return window;
}

BOOL FocusInside(HWND bar)
{
    HWND focus = ::GetFocus();
    return focus && ::IsChild(bar, focus);
}

}  // namespace

CToolBarEx::CToolBarEx()
{
    if (!s_hook) {
        if (HookInterfaceEx())
            s_hook = ::SetWindowsHookEx(WH_KEYBOARD, &CToolBarEx::KeyboardHook, AfxGetInstanceHandle(), HTASK());
        else {
            ::SetWindowsHook(WH_KEYBOARD, &CToolBarEx::KeyboardHook);
            s_hook = HHOOK(uint16_t{1});  // the old interface gives no handle: a mark that one is in
        }
    }
    ++s_count;
}

CToolBarEx::~CToolBarEx()
{
    // Other bars still rely on the shared hook and bubble, so only the last one clears them.
    if (--s_count == 0) {
        if (s_hook) {
            if (HookInterfaceEx())
                ::UnhookWindowsHookEx(s_hook);
            else
                ::UnhookWindowsHook(WH_KEYBOARD, &CToolBarEx::KeyboardHook);
        }
        s_hook = HHOOK();
        s_tracking = FALSE;
        s_hitIndex = s_hitId = -1;
        GetBubble().DestroyWindow();
    }
}

BOOL CToolBarEx::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!CToolBar::Create(parent, style, id))
        return FALSE;
    CBubble& bubble = GetBubble();
    // Later bars find the bubble made and leave its owner alone; MakeBubbleOwner sets it again
    // when tracking starts.
    if (!bubble.IsCreated()) {
        if (!bubble.Create())
            return FALSE;
        bubble.SetOwner(parent);
    }
    return TRUE;
}

LRESULT CToolBarEx::KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A key press or release ends the bubble. Negative codes must be passed on without being acted
    // on.
    if (code >= 0 && s_tracking)
        CancelBubble();
    return ::CallNextHookEx(s_hook, code, wParam, lParam);
}

void CToolBarEx::CancelBubble()
{
    // Without tracking, the capture may belong to another window and must not be taken from it.
    if (s_tracking)
        ::ReleaseCapture();
    s_tracking = FALSE;
    s_hitIndex = s_hitId = -1;
    GetBubble().Cancel();
}

void CToolBarEx::StopTracking(BOOL hide)
{
    ::ReleaseCapture();
    s_tracking = FALSE;
    // With FALSE the bubble and s_hitId stay, which lets the mouse pass between the parts of one
    // control without the bubble being shown anew.
    if (hide) {
        s_hitIndex = s_hitId = -1;
        GetBubble().Hide();
    }
}

BOOL CToolBarEx::IsInToolBar(HWND window, const CToolBarEx* bar)
{
    if (!window)
        return FALSE;
    if (bar && bar->m_hWnd && ::IsChild(bar->m_hWnd, window))
        return TRUE;
    // The climb also finds other bars. The permanent map is used so that no temporary objects are
    // made for foreign windows.
    for (HWND w = window; w; w = ::GetParent(w))
        if (CWnd* object = CWnd::FromHandlePermanent(w); object && object->IsKindOf(RUNTIME_CLASS(CToolBarEx)))
            return TRUE;
    return FALSE;
}

void CToolBarEx::MakeBubbleOwner()
{
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    GetBubble().SetOwner(FromHandle(owner ? owner : ::GetParent(m_hWnd)));
}

void CToolBarEx::ShowBubble(BOOL fromMouse)
{
    POINT position{0, 0};
    UINT id = 0;
    if (fromMouse) {
        ::GetCursorPos(&position);
        // Half a cursor height lower, to keep the bubble clear of the pointer.
        position.y += ::GetSystemMetrics(SM_CYCURSOR) / 2;
        id = GetItemID(s_hitIndex);
    } else {
        HWND control = ::GetDlgItem(m_hWnd, s_hitId);
        RECT r{};
        if (control)
            ::GetWindowRect(control, &r);
        // The centre is handed over negated: a control from x 100 to 140 with its bottom at 50
        // gives (-120, 50).
        position = POINT{-((r.left + r.right) / 2), r.bottom};
        id = static_cast<UINT>(s_hitId);
    }
    char text[256] = "";
    // A command without a string gets no bubble, and tracking ends as well.
    if (::LoadString(AfxGetResourceHandle(), id, text, sizeof text) <= 0 || !text[0]) {
        CancelBubble();
        return;
    }
    const char* newline = std::strchr(text, '\n');
    // The bubble shows the part after the newline; a string without one is shown whole.
    GetBubble().Show(position, newline ? newline + 1 : text, id);
}

void CToolBarEx::OnMouseMove(UINT flags, CPoint point)
{
    CWnd* top = GetTopLevelParent();
    // No bubbles while another window is active or while the user is typing in one of the bar's
    // controls.
    if (::GetActiveWindow() != (top ? top->m_hWnd : HWND()) || FocusInside(m_hWnd)) {
        CancelBubble();
    } else if (s_tracking) {
        POINT screen = point;
        ClientToScreen(&screen);
        HWND under = ::WindowFromPoint(screen);
        if (under == m_hWnd) {
            const int index = HitTest(point);
            // Acts only when the item changes, so small moves over one button do not show the
            // bubble again.
            if (index != s_hitIndex) {
                s_hitIndex = index;
                if (index == -1)
                    GetBubble().Hide();
                else
                    ShowBubble(TRUE);
            }
        } else if (IsInToolBar(under, this)) {
            // Gives up the capture so that the control or bar now under the mouse receives the
            // next move and starts its own tracking.
            StopTracking(TRUE);
        } else if (under && under == GetBubble().m_hWnd) {
            // The capture stays while the bubble is out of the way. The forgotten index makes the
            // next move over the button show it again.
            GetBubble().Hide();
            s_hitIndex = s_hitId = -1;
        } else {
            CancelBubble();
        }
    } else if (::GetCapture() != m_hWnd) {
        // Needed to keep receiving moves once the mouse has left the bar.
        SetCapture();
        MakeBubbleOwner();
        s_tracking = TRUE;
        s_hitIndex = HitTest(point);
        if (s_hitIndex >= 0)
            ShowBubble(TRUE);
    }
    Default();
}

void CToolBarEx::NotifyMainWindowOfClick()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return;
    POINT cursor{0, 0};
    ::GetCursorPos(&cursor);
    // WM_PARENTNOTIFY carries its point in the client coordinates of the window that receives it.
    main->ScreenToClient(&cursor);
    main->PostMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN,
                      MAKELPARAM(static_cast<WORD>(cursor.x), static_cast<WORD>(cursor.y)));
}

void CToolBarEx::OnLButtonDown(UINT flags, CPoint point)
{
    if (s_tracking) {
        // The bubble's capture must go before the framework handles the click, which takes the
        // capture for the pressed button.
        CancelBubble();
        NotifyMainWindowOfClick();
    }
    CToolBar::OnLButtonDown(flags, point);
}

void CToolBarEx::OnCancelMode()
{
    if (s_tracking)
        CancelBubble();
    Default();
}

BOOL CToolBarEx::PreTranslateMessage(MSG* msg)
{
    // Only messages for windows inside the bar matter here. They are just watched: the answer is
    // FALSE throughout, so they are still dispatched.
    if (!msg->hwnd || msg->hwnd == m_hWnd || !::IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    switch (msg->message) {
    case WM_CANCELMODE:
    case WM_RBUTTONDOWN:
        if (s_tracking)
            CancelBubble();
        break;
    case WM_LBUTTONDOWN:
        if (s_tracking) {
            CancelBubble();
            NotifyMainWindowOfClick();
        }
        break;
    case WM_MOUSEMOVE: {
        HWND active = ::GetActiveWindow();
        // The bar must lie in the active window, and a held mouse button means a drag, which gets
        // no bubble.
        if (!active || (active != m_hWnd && !::IsChild(active, m_hWnd)) || (msg->wParam & (MK_LBUTTON | MK_RBUTTON)) ||
            FocusInside(m_hWnd)) {
            CancelBubble();
            break;
        }
        HWND child = BarChildOf(m_hWnd, msg->hwnd);
        if (s_tracking) {
            POINT cursor{0, 0};
            ::GetCursorPos(&cursor);
            HWND under = ::WindowFromPoint(cursor);
            if (under == msg->hwnd)
                break;
            // Going from a combo box to its edit field keeps the bubble; going to another control
            // hides it.
            if (IsInToolBar(under, this))
                StopTracking(!(under == child || ::IsChild(child, under)));
            else if (under && under == GetBubble().m_hWnd) {
                GetBubble().Hide();
                s_hitIndex = s_hitId = -1;
            } else {
                CancelBubble();
            }
        } else {
            ::SetCapture(msg->hwnd);
            s_tracking = TRUE;
            // An id still set means the bubble was kept from another part of the same control, so
            // only the capture is taken anew.
            if (s_hitId == -1) {
                s_hitId = ::GetDlgCtrlID(child);
                MakeBubbleOwner();
                ShowBubble(FALSE);
            }
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}
