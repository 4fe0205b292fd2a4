// Moving and sizing top-level windows with the mouse or the keyboard: the loop runs
// under the mouse capture and moves the window as the mouse goes, so the window and
// what is under it repaint on the way; Esc puts it back where it was.
#include "platform/user/wm.h"

#include <algorithm>

namespace user {

namespace {

constexpr int kKeyStep = 8;

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

struct Edges {
    bool left = false, top = false, right = false, bottom = false;
};

Edges EdgesOf(LRESULT hit)
{
    Edges e;
    e.left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
    e.right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
    e.top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
    e.bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
    return e;
}

// The rectangle after the mouse moved by (dx, dy) from where the loop began, inside the
// track limits; a sized edge stops where the limit is met, the opposite edge stays put.
RECT Tracked(const RECT& start, LRESULT hit, int dx, int dy, const MINMAXINFO& mmi)
{
    RECT r = start;
    if (hit == HTCAPTION) {
        OffsetRect(&r, dx, dy);
        return r;
    }
    Edges e = EdgesOf(hit);
    auto clamp = [](LONG v, LONG lo, LONG hi) { return std::max(lo, std::min(v, hi)); };
    if (e.left)
        r.left = clamp(start.left + dx, start.right - mmi.ptMaxTrackSize.x, start.right - mmi.ptMinTrackSize.x);
    if (e.right)
        r.right = clamp(start.right + dx, start.left + mmi.ptMinTrackSize.x, start.left + mmi.ptMaxTrackSize.x);
    if (e.top)
        r.top = clamp(start.top + dy, start.bottom - mmi.ptMaxTrackSize.y, start.bottom - mmi.ptMinTrackSize.y);
    if (e.bottom)
        r.bottom = clamp(start.bottom + dy, start.top + mmi.ptMinTrackSize.y, start.top + mmi.ptMaxTrackSize.y);
    return r;
}

void Place(HWND hwnd, const RECT& r)
{
    SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(hwnd);
}

}  // namespace

void SizeMoveLoop(HWND hwnd, LRESULT hit, POINT start, bool byKeyboard)
{
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD) || w->maximized || w->minimized || w->desktopFrame)
        return;
    bool sizing = hit != HTCAPTION;
    if (sizing && !(w->style & WS_THICKFRAME))
        return;

    MINMAXINFO mmi;
    mmi.ptMaxSize = POINT{ScreenWidth(), ScreenHeight()};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{ScreenWidth() + 2 * BorderWidth(*w), ScreenHeight() + 2 * BorderWidth(*w)};
    if (sizing)
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));

    const RECT begin = w->rect;  // top-level: parent coordinates are screen coordinates
    RECT now = begin;
    // Keys size the bottom-right corner when sizing starts from the keyboard.
    const LRESULT track = sizing && byKeyboard ? HTBOTTOMRIGHT : hit;
    if (byKeyboard) {
        // The mouse goes to the middle of the caption (moving) or to the corner being sized.
        start = sizing ? POINT{begin.right - 1, begin.bottom - 1}
                       : POINT{(begin.left + begin.right) / 2, begin.top + BorderWidth(*w) + CaptionHeight(*w) / 2};
        SetCursorPos(start.x, start.y);
    }
    POINT offset{0, 0};  // of the mouse or the keys from where the loop began
    auto follow = [&] {
        RECT r = Tracked(begin, track, offset.x, offset.y, mmi);
        if (!EqualRect(&r, &now))
            Place(hwnd, now = r);
    };
    SetCapture(hwnd);
    Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    bool cancelled = false;
    InputLoopEnd end = RunInputLoop(hwnd, true, [&](MSG& m) {
        if (CallMsgFilter(&m, sizing ? MSGF_SIZE : MSGF_MOVE))
            return InputStep::Handled;
        if (IsMouseMessage(m.message)) {
            if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
                offset = POINT{m.pt.x - start.x, m.pt.y - start.y};
                follow();
            }
            if (m.message == WM_LBUTTONUP || m.message == WM_LBUTTONDOWN)
                return InputStep::Done;
            if (m.message == WM_RBUTTONDOWN) {
                cancelled = true;
                return InputStep::Done;
            }
            return InputStep::Handled;
        }
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            switch (m.wParam) {
            case VK_ESCAPE: cancelled = true; return InputStep::Done;
            case VK_RETURN: return InputStep::Done;
            case VK_LEFT: offset.x -= kKeyStep; break;
            case VK_RIGHT: offset.x += kKeyStep; break;
            case VK_UP: offset.y -= kKeyStep; break;
            case VK_DOWN: offset.y += kKeyStep; break;
            default: break;
            }
            follow();
            return InputStep::Handled;
        }
        if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR)
            return InputStep::Handled;
        return InputStep::Dispatch;
    });
    // A loop that lost the window or the capture puts it back; one that ran out of input
    // ends where it is.
    if (end == InputLoopEnd::Lost)
        cancelled = true;
    if (cancelled && IsWindow(hwnd) && !EqualRect(&now, &begin))
        Place(hwnd, begin);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (IsWindow(hwnd))
        Send(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace user
