/*
 * Implements a spin control of two halves that reports steps to its parent as scroll messages. A
 * press marks its half in m_state, steps once and starts a delay timer, which gives way to a
 * faster repeat timer until the button is released. The mouse handlers, the timer and Draw all
 * work from the bits of m_state, where a press that has slid off its half stays alive but is
 * marked as outside. RegisterSpinButtonClass has to run before a window of the class can be
 * created.
 */
#include "controls/buttons/spinbutton.h"

#include <cstring>

// Reads "min,max,pos". The result is written only after all three fields have parsed, so FALSE
// leaves the range at its defaults. An empty first or second field counts as 0, while an empty
// third one fails.
BOOL ParseSpinRange(const char* text, SpinRange* range)
{
    *range = SpinRange();
    if (!text || !*text)
        return FALSE;
    int16_t fields[3] = {};
    const char* p = text;
    for (int field = 0; field < 3; ++field) {
        // The second and third fields need their "," and something after the second.
        uint16_t value = 0;
        for (; *p && *p != ','; ++p) {
            if (*p < '0' || *p > '9')
                return FALSE;
            // The sum wraps at 16 bits and is then taken as signed. A minus sign is rejected, but
            // "65535" gives -1 and so allows a negative limit.
            value = static_cast<uint16_t>(value * 10 + (*p - '0'));
        }
        fields[field] = static_cast<int16_t>(value);
        if (field < 2) {
            if (*p != ',')
                return FALSE;
            ++p;
            if (field == 1 && !*p)
                return FALSE;
        }
    }
    range->min = fields[0];
    range->max = fields[1];
    range->pos = fields[2];
    // A position outside the range moves to the middle: "0,10,99" gives 5. The sum is made in int
    // and cannot overflow.
    if (range->pos < range->min || range->pos > range->max)
        range->pos = static_cast<int16_t>((range->min + range->max) / 2);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CSpinButton, CWnd)
ON_WM_CREATE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_ENABLE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

int CSpinButton::OnCreate(CREATESTRUCT* cs)
{
    // The default handling comes first; returning -1 makes the creation of the window fail.
    if (Default() == -1)
        return -1;
    m_hwndParent = ::GetParent(m_hWnd);
    m_style = static_cast<DWORD>(cs->style);
    SpinRange range;
    // Without this style the window text is not read as a range, and the default SpinRange
    // applies, as it does when parsing fails.
    if (m_style & SPS_RANGEFROMTEXT)
        ParseSpinRange(cs->lpszName, &range);
    m_min = range.min;
    m_max = range.max;
    m_pos = range.pos;
    m_state = 0;
    // The value -1 stands for "use the system colour". Draw looks it up at each paint, so a change
    // of the system colours shows without resetting anything here.
    for (COLORREF& c : m_colors)
        c = static_cast<COLORREF>(-1);
    return 0;
}

void CSpinButton::OnEnable(BOOL enable)
{
    if (enable)
        m_state &= ~kDisabled;
    else
        m_state |= kDisabled;
    Invalidate(TRUE);
    UpdateWindow();
}

// The halves share the dividing line: in a control 21 high the first covers rows 0 to 10 and the
// second rows 10 to 20. Repainting either one therefore redraws the divider too.
RECT CSpinButton::HalfRect(BOOL second) const
{
    RECT r;
    GetClientRect(&r);
    if (IsVertical()) {
        if (second)
            r.top = r.bottom / 2;
        else
            r.bottom = r.bottom / 2 + 1;
    } else {
        if (second)
            r.left = r.right / 2;
        else
            r.right = r.right / 2 + 1;
    }
    return r;
}

void CSpinButton::RepaintHalf(BOOL second)
{
    const RECT r = HalfRect(second);
    InvalidateRect(&r, TRUE);
    // Paints at once, so that a press is visible before the parent starts handling the step.
    UpdateWindow();
}

void CSpinButton::OnLButtonDown(UINT, CPoint point)
{
    RECT client;
    GetClientRect(&client);
    // The dividing line belongs to the first half: with a height of 21, y = 10 is first and y = 11
    // is second.
    const BOOL second = IsVertical() ? point.y > client.bottom / 2 : point.x > client.right / 2;
    m_state = static_cast<BYTE>((m_state & ~(kFirstPressed | kSecondPressed | kOutside)) |
                                (second ? kSecondPressed : kFirstPressed));
    RepaintHalf(second);
    Step();
    SetCapture();
    SetTimer(kSpinFirstTimer, kSpinFirstDelay);
}

void CSpinButton::OnMouseMove(UINT, CPoint point)
{
    if (!PressedHalf())
        return;
    const BOOL second = (m_state & kSecondPressed) != 0;
    const RECT r = HalfRect(second);
    const BYTE outside = PtInRect(&r, point) ? 0 : kOutside;
    // Repaints only when the pointer crosses the edge of the pressed half, not on each move.
    if ((m_state & kOutside) == outside)
        return;
    m_state = static_cast<BYTE>((m_state & ~kOutside) | outside);
    RepaintHalf(second);
}

void CSpinButton::OnLButtonUp(UINT, CPoint)
{
    // Either timer may be running, depending on how long the press lasted, so both are stopped.
    KillTimer(kSpinFirstTimer);
    KillTimer(kSpinRepeatTimer);
    ReleaseCapture();
    if (!PressedHalf())
        return;
    const BOOL second = (m_state & kSecondPressed) != 0;
    m_state &= ~(kFirstPressed | kSecondPressed | kOutside);
    RepaintHalf(second);
}

void CSpinButton::OnTimer(UINT id)
{
    // The first tick swaps the long delay for the repeat timer and still goes on to make a step
    // itself.
    if (id == kSpinFirstTimer) {
        KillTimer(kSpinFirstTimer);
        SetTimer(kSpinRepeatTimer, kSpinRepeatDelay);
    }
    // The timer keeps running while the pointer is outside, so stepping resumes at the same pace
    // when it returns.
    if (!(m_state & kOutside))
        Step();
}

void CSpinButton::OnCancelMode()
{
    Default();
    // With the press bits gone, a button release arriving later ends at its PressedHalf test.
    m_state &= ~(kFirstPressed | kSecondPressed | kOutside);
    KillTimer(kSpinFirstTimer);
    KillTimer(kSpinRepeatTimer);
    ReleaseCapture();
}

void CSpinButton::Step()
{
    const BOOL first = (m_state & kFirstPressed) != 0;
    if (!first && !(m_state & kSecondPressed))
        return;
    // The second half counts up unless SPS_REVERSE swaps the direction. The scroll code below
    // still follows the half, so with that style SB_LINEUP comes with a rising value.
    BOOL up = !first;
    if (m_style & SPS_REVERSE)
        up = !up;
    const int16_t limit = up ? m_max : m_min;
    int16_t value = m_pos;
    // At the limit the unchanged value is sent if SPS_NOTIFYATLIMIT is set, and nothing otherwise:
    // at 10 of 10, a step up reports 10 again.
    if (m_pos == limit) {
        if (!(m_style & SPS_NOTIFYATLIMIT))
            return;
    } else {
        value = static_cast<int16_t>(up ? m_pos + 1 : m_pos - 1);
    }
    // The handle is copied because the object may be gone once the parent returns. The message
    // carries the new value in the low word, where -1 arrives as FFFF, and the handle in the high
    // word. m_pos changes only afterwards.
    HWND self = m_hWnd;
    ::SendMessage(m_hwndParent, IsVertical() ? WM_VSCROLL : WM_HSCROLL, first ? SB_LINEUP : SB_LINEDOWN,
                  MAKELPARAM(static_cast<uint16_t>(value), self.value));
    // The parent may have destroyed the control while it heard the step.
    if (CWnd::FromHandlePermanent(self) == this)
        m_pos = value;
}

void CSpinButton::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    CDC* dc = CDC::FromHandle(hdc);
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

void CSpinButton::Draw(CDC* dc)
{
    static constexpr int kSystem[kColorCount] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
                                                 COLOR_WINDOWFRAME};
    COLORREF colors[kColorCount];
    for (int i = 0; i < kColorCount; ++i)
        colors[i] = m_colors[i] == static_cast<COLORREF>(-1) ? ::GetSysColor(kSystem[i]) : m_colors[i];
    CPen face(PS_SOLID, 1, colors[kFace]), arrow(PS_SOLID, 1, colors[kArrow]), shadow(PS_SOLID, 1, colors[kShadow]),
        highlight(PS_SOLID, 1, colors[kHighlight]), frame(PS_SOLID, 1, colors[kFrame]);
    CBrush faceBrush(colors[kFace]), arrowBrush(colors[kArrow]);
    // Restoring this state at the end takes the local pens and brushes out of the DC before their
    // destructors delete them.
    const int saved = dc->SaveDC();
    RECT client;
    GetClientRect(&client);
    const int w = client.right, h = client.bottom;

    dc->SelectObject(&frame);
    dc->SelectObject(&faceBrush);
    dc->Rectangle(0, 0, w, h);
    if (IsVertical()) {
        dc->MoveTo(0, h / 2);
        dc->LineTo(w, h / 2);
    } else {
        dc->MoveTo(w / 2, 0);
        dc->LineTo(w / 2, h);
    }

    // LineTo leaves out its end point, so each line drawn here lacks its last pixel.
    auto line = [dc](CPen* pen, std::initializer_list<POINT> points) {
        dc->SelectObject(pen);
        auto it = points.begin();
        dc->MoveTo(it->x, it->y);
        for (++it; it != points.end(); ++it)
            dc->LineTo(it->x, it->y);
    };
    const BOOL outside = (m_state & kOutside) != 0;
    const BOOL pressed[2] = {(m_state & kFirstPressed) && !outside, (m_state & kSecondPressed) && !outside};
    // These edges are the coordinates of the frame lines themselves, not one past them: a vertical
    // control of 17 by 21 has the boxes {0, 0, 16, 10} and {0, 10, 16, 20}.
    const RECT boxes[2] = {IsVertical() ? RECT{0, 0, w - 1, h / 2} : RECT{0, 0, w / 2, h - 1},
                           IsVertical() ? RECT{0, h / 2, w - 1, h - 1} : RECT{w / 2, 0, w - 1, h - 1}};
    for (int i = 0; i < 2; ++i) {
        const int a = boxes[i].left, b = boxes[i].top, c = boxes[i].right, d = boxes[i].bottom;
        if (pressed[i]) {
            line(&shadow, {{a + 1, d - 1}, {a + 1, b + 1}, {c, b + 1}});
        } else {
            line(&shadow, {{a + 1, d - 1}, {c - 1, d - 1}, {c - 1, b}});
            line(&shadow, {{a + 2, d - 2}, {c - 2, d - 2}, {c - 2, b + 1}});
            line(&highlight, {{a + 1, d - 2}, {a + 1, b + 1}, {c - 1, b + 1}});
        }
    }

    // The quarter points are the centres of the halves. At 17 by 21 they give hx = 8 and qy = 5,
    // so the upper arrow has its tip at (8, 3) and its base from (5, 6) to (11, 6).
    const int hx = w / 2, hy = h / 2, qx = hx / 2, qy = hy / 2;
    if (!(m_state & kDisabled)) {
        const POINT vertical[2][3] = {{{hx, qy - 2}, {hx - 3, qy + 1}, {hx + 3, qy + 1}},
                                      {{hx, hy + qy + 1}, {hx - 3, hy + qy - 2}, {hx + 3, hy + qy - 2}}};
        const POINT horizontal[2][3] = {{{qx - 2, hy}, {qx + 1, hy + 3}, {qx + 1, hy - 3}},
                                        {{hx + qx + 1, hy}, {hx + qx - 2, hy + 3}, {hx + qx - 2, hy - 3}}};
        dc->SelectObject(&arrow);
        dc->SelectObject(&arrowBrush);
        for (int i = 0; i < 2; ++i) {
            POINT points[3];
            std::memcpy(points, IsVertical() ? vertical[i] : horizontal[i], sizeof points);
            if (pressed[i])
                for (POINT& p : points)
                    ++p.x, ++p.y;
            dc->Polygon(points, 3);
        }
    } else if (IsVertical()) {
        line(&arrow, {{hx, qy - 2}, {hx - 3, qy + 1}});
        line(&arrow, {{hx - 3, hy + qy - 2}, {hx + 3, hy + qy - 2}});
        line(&highlight, {{hx - 3, qy + 1}, {hx + 3, qy + 1}});
        line(&highlight, {{hx + 3, hy + qy - 2}, {hx, hy + qy + 1}});
        // Fills in the arrow's tip, the end point that the preceding line left out.
        dc->SetPixel(hx, hy + qy + 1, colors[kHighlight]);
    } else {
        line(&arrow, {{qx - 2, hy}, {qx + 1, hy - 3}});
        line(&arrow, {{hx + qx - 2, hy - 3}, {hx + qx - 2, hy + 3}});
        line(&highlight, {{qx + 1, hy - 3}, {qx + 1, hy + 3}});
        line(&highlight, {{hx + qx + 1, hy}, {hx + qx - 2, hy + 3}});
    }
    dc->RestoreDC(saved);
}

BOOL RegisterSpinButtonClass()
{
    return RegisterFirstMessageClass(kSpinButtonClass, CS_GLOBALCLASS, &FirstMessageProc<CSpinButton>,
                                     HBRUSH(static_cast<uint16_t>(COLOR_BACKGROUND + 1)), AfxGetInstanceHandle());
}
