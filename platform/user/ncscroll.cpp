// The press loop of a window's own scroll bars; the bar's parts are those the window
// manager draws: an arrow square at each end and a square thumb between them.
#include "platform/user/ncscroll.h"

#include "platform/user/wm.h"

#include <algorithm>

namespace user {

namespace {

// Set on the scrolled window itself, so that window must not use this timer ID for its own
// purposes.
constexpr UINT kRepeatTimer = 0xFFF3;

using Part = ScrollPart;

struct Bar {
    bool vertical;
    RECT r;     // screen
    int side;   // arrow and thumb size
    int track;  // room the thumb moves in
    int min, max, pos;

    int Along(POINT p) const { return vertical ? p.y - r.top : p.x - r.left; }
    int Length() const { return vertical ? r.bottom - r.top : r.right - r.left; }
    // Offset from the bar's start. With side 16, track 100 and range 0 to 200, position 50 gives
    // 16 + 50 * 100 / 200 = 41. The product is 64-bit to avoid overflow.
    int ThumbAt(int pos) const
    {
        return side +
               (max > min && track > 0 ? static_cast<int>(static_cast<int64_t>(pos - min) * track / (max - min)) : 0);
    }
    Part PartAt(POINT p) const
    {
        if (!PtInRect(&r, p))
            return Part::None;
        int at = Along(p);
        if (at < side)
            return Part::LineUp;
        if (at >= Length() - side)
            return Part::LineDown;
        // With nothing to scroll or no room for a thumb, the arrows still respond but the space
        // between them does not.
        if (max <= min || track <= 0)
            return Part::None;
        int thumb = ThumbAt(pos);
        if (at < thumb)
            return Part::PageUp;
        return at < thumb + side ? Part::Thumb : Part::PageDown;
    }
};

Bar BarOf(HWND hwnd, int bar)
{
    Bar b{};
    b.vertical = bar == SB_VERT;
    RECT c;
    GetClientRect(hwnd, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    // The bars lie just outside the client area, to its right or below it.
    if (b.vertical)
        b.r = RECT{o.x + c.right, o.y, o.x + c.right + GetSystemMetrics(SM_CXVSCROLL), o.y + c.bottom};
    else
        b.r = RECT{o.x, o.y + c.bottom, o.x + c.right, o.y + c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    b.side = b.vertical ? b.r.right - b.r.left : b.r.bottom - b.r.top;
    // Length less two arrows and the thumb; zero or negative in a small window, which the callers
    // guard against.
    b.track = b.Length() - 3 * b.side;
    GetScrollRange(hwnd, bar, &b.min, &b.max);
    b.pos = GetScrollPos(hwnd, bar);
    return b;
}

WPARAM CodeOf(Part p) { return ScrollCodeOf(p); }

}  // namespace

int ThumbPositionAt(int at, int room, int min, int max)
{
    // Inverse of ThumbAt, rounded to nearest by adding half the room: at 2 of 3 over 0 to 10 gives
    // (20 + 1) / 3 = 7. Dragging past either end is clamped.
    int pos = room > 0 ? min + static_cast<int>((static_cast<int64_t>(at) * (max - min) + room / 2) / room) : min;
    return std::clamp(pos, min, std::max(min, max));
}

WPARAM ScrollCodeOf(ScrollPart p)
{
    switch (p) {
    case Part::LineUp: return SB_LINEUP;
    case Part::PageUp: return SB_PAGEUP;
    case Part::PageDown: return SB_PAGEDOWN;
    case Part::LineDown: return SB_LINEDOWN;
    default: return SB_ENDSCROLL;
    }
}

void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen)
{
    const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    Bar b = BarOf(hwnd, bar);
    Part held = b.PartAt(screen);
    if (held == Part::None)
        return;
    // The position travels in the low word of lParam, so just its low 16 bits arrive.
    auto tell = [&](WPARAM code, int pos) { SendMessage(hwnd, msg, code, MAKELPARAM(static_cast<WORD>(pos), 0)); };
    // Where in the thumb the press landed, so it does not jump. Pressed at 45 with the thumb at
    // 41, grab is 4.
    int grab = b.Along(screen) - b.ThumbAt(b.pos), trackPos = b.pos;
    SetCapture(hwnd);
    // Arrows and page areas act at once, then repeat by timer; a thumb drag sets no timer.
    if (held != Part::Thumb) {
        tell(CodeOf(held), b.pos);
        SetTimer(hwnd, kRepeatTimer, kScrollRepeatDelay, nullptr);
    }
    bool released = false;
    RunInputLoop(hwnd, true, [&](MSG& m) {
        if (m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == kRepeatTimer) {
            SetTimer(hwnd, kRepeatTimer, kScrollRepeatInterval, nullptr);
            // The window may have scrolled since, so the bar is read afresh. Paging therefore
            // stops once the thumb reaches the pointer.
            b = BarOf(hwnd, bar);
            if (b.PartAt(m.pt) == held)
                tell(CodeOf(held), b.pos);
            return InputStep::Handled;
        }
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            if (held == Part::Thumb) {
                int pos = ThumbPositionAt(b.Along(m.pt) - grab - b.side, b.track, b.min, b.max);
                if (pos != trackPos) {
                    trackPos = pos;
                    tell(SB_THUMBTRACK, pos);
                }
            }
            if (m.message != WM_LBUTTONUP)
                return InputStep::Handled;
            released = true;
            return InputStep::Done;
        }
        if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) || m.message == WM_KEYDOWN ||
            m.message == WM_KEYUP || m.message == WM_CHAR)
            return InputStep::Handled;  // the press owns the input until it ends
        return InputStep::Dispatch;
    });
    // Any message sent above may have destroyed the window, hence the repeated checks.
    if (IsWindow(hwnd))
        KillTimer(hwnd, kRepeatTimer);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (!IsWindow(hwnd))
        return;
    // A drag that ended without a button release sends no final position.
    if (held == Part::Thumb && released)
        tell(SB_THUMBPOSITION, trackPos);
    if (IsWindow(hwnd))
        tell(SB_ENDSCROLL, GetScrollPos(hwnd, bar));
}

}  // namespace user
