// SCROLLBAR: horizontal or vertical scroll-bar controls. They tell their parent with
// WM_HSCROLL / WM_VSCROLL, wParam the code and lParam MAKELONG(position, control);
// a held arrow or trough repeats after 400 ms, then every 50 ms.
#include "platform/user/control_common.h"
#include "platform/user/ncscroll.h"

#include <algorithm>

namespace user::ctl {

namespace {

// Runs scroll-bar controls from a state record per window handle. Measure turns range and position
// into pixels, and both painting and hit testing build on it. Mouse, timer and key input only
// notify the parent through Tell; pos itself changes when SBM_SETPOS or SBM_SETRANGE arrives.
// Since the parent may do anything while it is told, the state is looked up again before it is
// used after such a call.
constexpr UINT kRepeatTimer = 1;

using Part = ScrollPart;

// SBM_SETRANGE keeps min no greater than max, and both setters clamp pos between them.
struct BarState {
    int min = 0;
    int max = 100;
    int pos = 0;
    // The part under the mouse button since the press; None means no press is in progress, and
    // moves, ticks and releases are then ignored.
    Part held = Part::None;
    // Whether the mouse is still over the held arrow or trough; outside it the repeat pauses.
    bool inside = false;
    int grab = 0;  // thumb drag: offset of the mouse inside the thumb
    // Position under the dragged thumb, used only while the thumb is held; pos keeps its value
    // meanwhile.
    int trackPos = 0;
    bool focus = false;
};

// An entry lives from WM_CREATE to WM_NCDESTROY, so StateOf gives null outside that span.
StateTable<BarState> g_states;

BarState* StateOf(HWND hwnd) { return g_states.Find(hwnd); }

bool Vertical(HWND hwnd) { return (Style(hwnd) & SBS_VERT) != 0; }

struct Geometry {
    int length = 0;  // along the bar
    int arrow = 0;
    int thumbStart = 0;
    int thumbSize = 0;
};

// For a 200 by 16 horizontal bar with range 0 to 100 and pos 50: arrows 16, trough 168, thumb 16,
// room 152, so the thumb starts at 16 + 50 * 152 / 100 = 92.
Geometry Measure(HWND hwnd, const BarState& s, int pos)
{
    RECT c = Client(hwnd);
    bool v = Vertical(hwnd);
    Geometry g;
    g.length = v ? c.bottom : c.right;
    int thick = v ? c.right : c.bottom;
    // On a short bar the arrows share the length: 20 long and 16 thick gives two arrows of 10 and
    // no trough.
    g.arrow = std::min(thick, g.length / 2);
    int trough = g.length - 2 * g.arrow;
    // The thumb is a square as thick as the bar, and is left out when the trough cannot hold it.
    g.thumbSize = trough >= thick ? thick : 0;
    int span = s.max - s.min;
    int room = trough - g.thumbSize;
    // Multiplying before dividing keeps the fraction. With an empty range or no room the thumb
    // rests against the first arrow, which also avoids a division by zero.
    g.thumbStart =
        g.arrow + (span > 0 && room > 0 ? static_cast<int>(static_cast<long>(pos - s.min) * room / span) : 0);
    return g;
}

// Tests the arrows first, then the trough around the thumb. With the thumb at 92 and 16 long, 91
// is PageUp, 92 to 107 the thumb and 108 PageDown.
Part PartAt(HWND hwnd, const BarState& s, POINT p)
{
    Geometry g = Measure(hwnd, s, s.pos);
    int at = Vertical(hwnd) ? p.y : p.x;
    if (at < g.arrow)
        return Part::LineUp;
    if (at >= g.length - g.arrow)
        return Part::LineDown;
    // With no thumb or an empty range there is nothing to page through, so the trough answers None
    // and a press there is ignored.
    if (g.thumbSize && s.max > s.min) {
        if (at < g.thumbStart)
            return Part::PageUp;
        if (at < g.thumbStart + g.thumbSize)
            return Part::Thumb;
        return Part::PageDown;
    }
    return Part::None;
}

RECT Along(HWND hwnd, int from, int to)
{
    RECT c = Client(hwnd);
    return Vertical(hwnd) ? RECT{0, from, c.right, to} : RECT{from, 0, to, c.bottom};
}

void DrawButton(HDC dc, const RECT& r, bool pushed)
{
    FillSolid(dc, r, GetSysColor(COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (!pushed)
        DrawEdge3D(dc, in, true);
    else
        FrameRect(dc, &in, GetSysColorBrush(COLOR_BTNSHADOW));
}

void Paint(HWND hwnd, HDC dc)
{
    BarState* sp = StateOf(hwnd);
    if (!sp)
        return;
    BarState& s = *sp;
    bool v = Vertical(hwnd);
    // During a drag the thumb is drawn where the mouse has it, even if the parent has not set pos.
    int shown = s.held == Part::Thumb ? s.trackPos : s.pos;
    Geometry g = Measure(hwnd, s, shown);
    HBRUSH trough = ControlColor(hwnd, dc, CTLCOLOR_SCROLLBAR);
    RECT c = Client(hwnd);
    FillRect(dc, &c, trough);
    // Covers the case where no brush came back for the trough.
    if (!trough)
        FillSolid(dc, c, GetSysColor(COLOR_SCROLLBAR));
    RECT up = Along(hwnd, 0, g.arrow), down = Along(hwnd, g.length - g.arrow, g.length);
    DrawButton(dc, up, s.held == Part::LineUp && s.inside);
    DrawButton(dc, down, s.held == Part::LineDown && s.inside);
    COLORREF ink = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    DrawArrow(dc, up, v ? Arrow::Up : Arrow::Left, ink);
    DrawArrow(dc, down, v ? Arrow::Down : Arrow::Right, ink);
    // A disabled bar or one with an empty range shows only arrows and trough.
    if (g.thumbSize && s.max > s.min && IsWindowEnabled(hwnd)) {
        RECT thumb = Along(hwnd, g.thumbStart, g.thumbStart + g.thumbSize);
        DrawButton(dc, thumb, false);
        if (s.focus) {
            RECT f = thumb;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    }
}

void Tell(HWND hwnd, WPARAM code, int pos)
{
    HWND parent = NotifyTarget(hwnd);
    if (!parent)
        return;
    // The position travels as 16 bits, so -5 arrives as 65531 and has to be read back as a signed
    // value.
    SendMessage(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, code, MAKELPARAM(static_cast<WORD>(pos), hwnd.value));
}

WPARAM CodeOf(Part p) { return ScrollCodeOf(p); }

void Redraw(HWND hwnd)
{
    if (IsWindowVisible(hwnd))
        InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BarState* sp = StateOf(hwnd);
    // Messages that come before WM_CREATE or after the state is erased get default handling; the
    // cases below may rely on sp, except WM_CREATE.
    if (!sp && msg != WM_CREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // The shared handler goes first and paints through Paint; what it handles never reaches the
    // switch. WM_SETFONT is kept from it and ends in DefWindowProc.
    if (LRESULT r; msg != WM_SETFONT && CommonMessage(hwnd, msg, wParam, lParam, Paint, r))
        return r;
    switch (msg) {
    case WM_CREATE: g_states.Make(hwnd); return 0;
    case WM_NCDESTROY:
        g_states.Erase(hwnd);
        ForgetControl(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
        sp->focus = true;
        Redraw(hwnd);
        return 0;
    case WM_KILLFOCUS:
        sp->focus = false;
        Redraw(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (Style(hwnd) & WS_TABSTOP)
            SetFocus(hwnd);
        // Taking the focus sends messages, so the state may be gone by now.
        if (!(sp = StateOf(hwnd)))
            return 0;
        POINT p = PointOf(lParam);
        Part part = PartAt(hwnd, *sp, p);
        if (part == Part::None)
            return 0;
        sp->held = part;
        sp->inside = true;
        SetCapture(hwnd);
        if (part == Part::Thumb) {
            Geometry g = Measure(hwnd, *sp, sp->pos);
            // Remembers where in the thumb the press fell, so it does not jump under the mouse:
            // thumb at 92, press at 97, grab 5.
            sp->grab = (Vertical(hwnd) ? p.y : p.x) - g.thumbStart;
            sp->trackPos = sp->pos;
        } else {
            // The first step happens at once; the timer then adds the longer wait before
            // repeating.
            Tell(hwnd, CodeOf(part), sp->pos);
            SetTimer(hwnd, kRepeatTimer, kScrollRepeatDelay, nullptr);
        }
        Redraw(hwnd);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && sp->held != Part::None && sp->held != Part::Thumb) {
            // Setting the same timer id again replaces the first delay with the shorter repeat
            // interval.
            SetTimer(hwnd, kRepeatTimer, kScrollRepeatInterval, nullptr);
            if (sp->inside)
                Tell(hwnd, CodeOf(sp->held), sp->pos);
        }
        return 0;
    case WM_MOUSEMOVE: {
        if (sp->held == Part::None)
            return 0;
        POINT p = PointOf(lParam);
        if (sp->held == Part::Thumb) {
            BarState& s = *sp;
            // Only lengths are needed here, and they do not depend on the position passed in. With
            // grab 5 and arrow 16, a mouse at 117 is 96 into a room of 152.
            Geometry g = Measure(hwnd, s, s.min);
            int room = g.length - 2 * g.arrow - g.thumbSize;
            int pos = ThumbPositionAt((Vertical(hwnd) ? p.y : p.x) - s.grab - g.arrow, room, s.min, s.max);
            // The parent hears only of new positions, not of each mouse move.
            if (pos != s.trackPos) {
                s.trackPos = pos;
                Redraw(hwnd);
                Tell(hwnd, SB_THUMBTRACK, pos);
            }
            return 0;
        }
        bool inside = PartAt(hwnd, *sp, p) == sp->held;
        if (inside != sp->inside) {
            sp->inside = inside;
            Redraw(hwnd);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
        if (sp->held == Part::None)
            return 0;
        Part held = sp->held;
        // Cleared before the capture is released and the parent told, so a nested cancel finds
        // nothing held and returns.
        sp->held = Part::None;
        KillTimer(hwnd, kRepeatTimer);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        // A cancelled drag reports no final position, just the end of scrolling. The thumb is then
        // drawn at pos again, wherever the parent has left it.
        if (held == Part::Thumb && msg == WM_LBUTTONUP)
            Tell(hwnd, SB_THUMBPOSITION, sp->trackPos);
        if ((sp = StateOf(hwnd)) != nullptr) {
            Tell(hwnd, SB_ENDSCROLL, sp->pos);
            Redraw(hwnd);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        // Both arrow pairs work on either kind of bar; the direction only decides which message
        // Tell sends.
        WPARAM code;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
        }
        Tell(hwnd, code, sp->pos);
        if ((sp = StateOf(hwnd)))
            Tell(hwnd, SB_ENDSCROLL, sp->pos);
        return 0;
    }
    case SBM_SETPOS: {
        int old = sp->pos;
        // The low 16 bits are read as signed, so 0xFFFB means -5, and then held within the range.
        // The old position is returned.
        sp->pos = std::clamp<int>(static_cast<int16_t>(wParam), sp->min, std::max(sp->min, sp->max));
        if (lParam && old != sp->pos)
            Redraw(hwnd);
        return old;
    }
    case SBM_GETPOS: return sp->pos;
    case SBM_SETRANGE: {
        // The minimum is in the low half and the maximum in the high half, both signed; a reversed
        // pair is swapped below.
        sp->min = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
        sp->max = static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)));
        if (sp->max < sp->min)
            std::swap(sp->min, sp->max);
        // The position may fall outside the new range: 80 becomes 50 when the range shrinks to 0
        // to 50.
        sp->pos = std::clamp(sp->pos, sp->min, sp->max);
        if (wParam)
            Redraw(hwnd);
        return 0;
    }
    case SBM_GETRANGE: return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(sp->min), static_cast<WORD>(sp->max)));
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace user::ctl
