// BUTTON: push and default push buttons, check boxes (two and three states, auto or
// not), radio buttons, group boxes and owner-drawn buttons.
#include "platform/user/control_common.h"
#include "platform/user/dialog_internal.h"

namespace user::ctl {

namespace {

// One record per button window, made on WM_CREATE and erased on WM_NCDESTROY. The messages change
// it and Paint reads it, so a change must be stored before the drawing starts.
struct ButtonState {
    // 0 is clear, 1 checked and 2 the third state; BM_SETCHECK lets only the two three-state kinds
    // reach 2.
    UINT check = 0;
    bool pushed = false;  // highlighted while the mouse or the space bar holds it
    bool focus = false;
    // True from the press of the mouse until its release, a cancel or the loss of the focus. While
    // it is set, mouse moves switch the highlight.
    bool tracking = false;
    // Set by the space key going down. The click comes on the key's release and only when this is
    // still set, so losing the focus in between drops the click.
    bool spaceDown = false;
};

StateTable<ButtonState> g_states;

UINT Kind(HWND hwnd) { return Style(hwnd) & 0x0F; }

bool IsPush(UINT kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }
bool IsCheck(UINT kind)
{
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsRadio(UINT kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

void DrawText3(HWND hwnd, HDC dc, RECT r, UINT format, bool enabled)
{
    std::string text = WindowText(hwnd);
    SetBkMode(dc, TRANSPARENT);
    if (!enabled)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), -1, &r, format);
}

// Measures the text and frames that rather than the whole area. With DT_CENTER, text 40 wide in an
// area 100 wide starts 30 from the left; the frame then grows by 1 on each side and is cut to the
// area. Vertically it is centred whatever the format says.
void FocusAround(HWND hwnd, HDC dc, const RECT& area, UINT format)
{
    std::string text = WindowText(hwnd);
    RECT t = area;
    DrawText(dc, text.c_str(), -1, &t, format | DT_CALCRECT);
    int w = t.right - t.left, h = t.bottom - t.top;
    RECT f = area;
    if (format & DT_CENTER) {
        f.left = area.left + (area.right - area.left - w) / 2;
    }
    f.right = f.left + w;
    f.top = area.top + (area.bottom - area.top - h) / 2;
    f.bottom = f.top + h;
    InflateRect(&f, 1, 1);
    IntersectRect(&f, &f, &area);
    DrawFocusRect(dc, &f);
}

// Draws the whole button from its style and its ButtonState. It serves both the paint message,
// through CommonMessage, and Redraw, so it must not depend on an update region or on an erased
// background.
void Paint(HWND hwnd, HDC dc)
{
    ButtonState& s = g_states.Get(hwnd);
    DWORD style = Style(hwnd);
    UINT kind = style & 0x0F;
    RECT c = Client(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    // The notify target draws everything. The action is ODA_DRAWENTIRE even when just the focus or
    // the highlight changed. Returning here is fine for the DC because the control's font is
    // selected further down.
    if (kind == BS_OWNERDRAW) {
        DRAWITEMSTRUCT di;
        di.CtlType = ODT_BUTTON;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = c;
        SendMessage(NotifyTarget(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    HGDIOBJ oldFont = SelectControlFont(hwnd, dc);
    HBRUSH bg = ControlColor(hwnd, dc, CTLCOLOR_BTN);
    if (IsPush(kind)) {
        FillSolid(dc, c, GetSysColor(COLOR_BTNFACE));
        bool def = kind == BS_DEFPUSHBUTTON;
        RECT r = c;
        HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
        FrameRect(dc, &r, frame);
        InflateRect(&r, -1, -1);
        // The default button gets a second frame inside the first, so its face and text area lose
        // one more pixel on each side.
        if (def) {
            FrameRect(dc, &r, frame);
            InflateRect(&r, -1, -1);
        }
        RECT textArea = r;
        // Pushed, the face has a shadow on the left and top edges alone, and the text moves one
        // pixel right and down. The focus frame is computed from textArea, so it moves along.
        if (s.pushed) {
            DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, GetSysColor(COLOR_BTNSHADOW));
            DrawLine(dc, r.left, r.top, r.right, r.top, GetSysColor(COLOR_BTNSHADOW));
            OffsetRect(&textArea, 1, 1);
        } else {
            DrawEdge3D(dc, r, true);
            RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            DrawLine(dc, inner.right - 1, inner.top, inner.right - 1, inner.bottom - 1, GetSysColor(COLOR_BTNSHADOW));
            DrawLine(dc, inner.right - 1, inner.bottom - 1, inner.left - 1, inner.bottom - 1,
                     GetSysColor(COLOR_BTNSHADOW));
        }
        // This has to come before DrawText3, which replaces the colour with grey for a disabled
        // button.
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        DrawText3(hwnd, dc, textArea, format, enabled);
        if (s.focus) {
            RECT f = textArea;
            InflateRect(&f, -2, -2);
            FocusAround(hwnd, dc, f, format);
        }
    } else if (kind == BS_GROUPBOX) {
        // Only the frame and the caption: the controls inside show through.
        int h = LineHeight(hwnd);
        // The top edge runs through the middle of the caption line: with a line height of 16 it
        // lies 8 below the top of the client area.
        RECT frame{c.left, c.top + h / 2, c.right, c.bottom};
        RECT outer = frame;
        FrameRect(dc, &outer, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT inner{frame.left + 1, frame.top + 1, frame.right + 1, frame.bottom + 1};
        IntersectRect(&inner, &inner, &c);
        std::string text = WindowText(hwnd);
        if (!text.empty()) {
            RECT t{c.left + 8, c.top, c.right - 8, c.top + h};
            RECT calc = t;
            // Measures the caption so that just its own stretch of the frame is wiped. For a
            // caption 50 wide the fill runs from c.left + 6 to c.left + 60, two pixels of air on
            // either side; a long caption stops at c.right - 8.
            DrawText(dc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
            t.right = std::min(t.right, calc.right + 2);
            t.left -= 2;
            FillRect(dc, &t, bg);
            t.left += 2;
            DrawText3(hwnd, dc, t, DT_SINGLELINE | DT_LEFT, enabled);
        }
    } else {
        FillRect(dc, &c, bg);
        int box = 13;
        bool leftText = (style & BS_LEFTTEXT) != 0;
        // Centres the 13-pixel box: a client area 21 high leaves 4 above it.
        int top = c.top + (c.bottom - c.top - box) / 2;
        RECT b{leftText ? c.right - box : c.left, top, (leftText ? c.right - box : c.left) + box, top + box};
        if (IsRadio(kind)) {
            HBRUSH white = GetSysColorBrush(s.pushed ? COLOR_BTNFACE : COLOR_WINDOW);
            HGDIOBJ ob = SelectObject(dc, white);
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
            HGDIOBJ op = SelectObject(dc, pen);
            Ellipse(dc, b.left, b.top, b.right - 1, b.bottom - 1);
            if (s.check) {
                HBRUSH dot = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
                SelectObject(dc, dot);
                Ellipse(dc, b.left + 3, b.top + 3, b.right - 4, b.bottom - 4);
                // The dot's brush must leave the DC before it is deleted. The white one is a
                // system colour brush and is not deleted here.
                SelectObject(dc, white);
                DeleteObject(dot);
            }
            // Pen and brush go back to the old ones first, since a pen still selected in the DC
            // cannot be deleted properly.
            SelectObject(dc, op);
            SelectObject(dc, ob);
            DeleteObject(pen);
        } else {
            // The third state shows as a grey tick on a face-coloured box. A held box has the face
            // colour too, whatever its check.
            FillSolid(dc, b, GetSysColor(s.pushed || s.check == 2 ? COLOR_BTNFACE : COLOR_WINDOW));
            FrameRect(dc, &b, GetSysColorBrush(COLOR_WINDOWFRAME));
            if (s.check) {
                COLORREF ink = GetSysColor(s.check == 2 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
                // The tick is drawn twice, the second time one pixel lower, which makes its
                // strokes two pixels thick.
                for (int k = 0; k < 2; ++k) {
                    DrawLine(dc, b.left + 3, b.top + 5 + k, b.left + 5, b.top + 7 + k, ink);
                    DrawLine(dc, b.left + 5, b.top + 7 + k, b.left + 10, b.top + 2 + k, ink);
                }
            }
        }
        // The text gets what the box leaves, with a gap of 4 pixels, on the side that BS_LEFTTEXT
        // selects.
        RECT t = c;
        if (leftText)
            t.right = b.left - 4;
        else
            t.left = b.right + 4;
        UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        DrawText3(hwnd, dc, t, format, enabled);
        if (s.focus)
            FocusAround(hwnd, dc, t, format);
    }
    SelectObject(dc, oldFont);
}

// A change of state is drawn at once. A button whose procedure a program replaced (to draw
// the button itself) is drawn through its own paint message, so its drawing shows every
// state too.
void Redraw(HWND hwnd)
{
    // Nothing is lost for a hidden button: its state is already stored and the next paint reads
    // it.
    if (!IsWindowVisible(hwnd))
        return;
    if (GetWindowProc(hwnd) != &ButtonProc) {
        // UpdateWindow sends the paint before this returns, so the replaced procedure draws as
        // promptly as the direct path below.
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        return;
    }
    HDC dc = GetDC(hwnd);
    Paint(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

// Stores first and draws after, because Paint reads the flag. An unchanged value returns early, so
// mouse moves and a repeating space key cause no flicker.
void SetPushed(HWND hwnd, bool pushed)
{
    ButtonState& s = g_states.Get(hwnd);
    if (s.pushed == pushed)
        return;
    s.pushed = pushed;
    Redraw(hwnd);
}

}  // namespace

// Changes the check first and notifies last, so a parent that asks for the check in its BN_CLICKED
// handler gets the new value. Kinds without "auto" are merely reported; the program sets their
// check. The changes go through SendMessage, so a replaced procedure sees them as well.
void ClickButton(HWND hwnd)
{
    UINT kind = Kind(hwnd);
    ButtonState& s = g_states.Get(hwnd);
    switch (kind) {
    case BS_AUTOCHECKBOX: SendMessage(hwnd, BM_SETCHECK, s.check ? 0 : 1, 0); break;
    // Steps 0, 1, 2 and back to 0.
    case BS_AUTO3STATE: SendMessage(hwnd, BM_SETCHECK, static_cast<WPARAM>((s.check + 1) % 3), 0); break;
    case BS_AUTORADIOBUTTON: {
        SendMessage(hwnd, BM_SETCHECK, 1, 0);
        HWND dlg = GetParent(hwnd);
        // Clears the other automatic radio buttons of the group. Plain radio buttons and other
        // controls among them keep their state.
        for (HWND other : user::dlg::GroupOf(dlg, hwnd))
            if (other != hwnd && (Style(other) & 0x0F) == BS_AUTORADIOBUTTON)
                SendMessage(other, BM_SETCHECK, 0, 0);
        break;
    }
    default: break;
    }
    Notify(hwnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    UINT kind = Kind(hwnd);
    // The handling shared by the controls comes first and gets Paint as the drawing routine; the
    // switch sees what it leaves over.
    if (LRESULT r; CommonMessage(hwnd, msg, wParam, lParam, Paint, r))
        return r;
    switch (msg) {
    case WM_CREATE: g_states.Make(hwnd); return 0;
    case WM_NCDESTROY:
        g_states.Erase(hwnd);
        ForgetControl(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
        switch (kind) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;  // pressed by Enter like a push button
        default: return DLGC_BUTTON;
        }
    // The new text must be stored before the repaint is asked for. The background is erased too,
    // or a shorter caption would leave the end of the old one standing.
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    // Lets the mouse through to the windows that the group box surrounds.
    case WM_NCHITTEST:
        if (kind == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
        g_states.Get(hwnd).focus = true;
        Redraw(hwnd);
        user::dlg::FocusMoved(GetParent(hwnd), hwnd);
        return 0;
    // Ends a press by mouse or space without a click. The tracking flag is cleared before the
    // capture is released, and pushed is set directly because the single Redraw has to remove the
    // focus frame anyway.
    case WM_KILLFOCUS: {
        ButtonState& s = g_states.Get(hwnd);
        s.focus = false;
        s.spaceDown = false;
        if (s.tracking) {
            s.tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        s.pushed = false;
        Redraw(hwnd);
        // The dialog's own default button looks default again when the focus leaves
        // the push buttons.
        if (IsPush(kind))
            user::dlg::FocusMoved(GetParent(hwnd), HWND(static_cast<uint16_t>(wParam)));
        return 0;
    }
    // These kinds report a double click. For the others the second press counts as a normal one,
    // so two quick clicks on a check box toggle it twice.
    case WM_LBUTTONDBLCLK:
        if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON || kind == BS_OWNERDRAW || kind == BS_USERBUTTON) {
            Notify(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN: {
        if (kind == BS_GROUPBOX)
            return 0;
        ButtonState& s = g_states.Get(hwnd);
        s.tracking = true;
        // With the capture the moves and the release arrive even when the pointer has left the
        // button.
        SetCapture(hwnd);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        SetPushed(hwnd, true);
        return 0;
    }
    case WM_MOUSEMOVE: {
        ButtonState* s = g_states.Find(hwnd);
        if (!s || !s->tracking)
            return 0;
        RECT c = Client(hwnd);
        // The button pops up when the pointer is dragged off it and goes down again when it
        // returns.
        SetPushed(hwnd, PtInRect(&c, PointOf(lParam)));
        return 0;
    }
    case WM_LBUTTONUP: {
        ButtonState* s = g_states.Find(hwnd);
        if (!s || !s->tracking)
            return 0;
        s->tracking = false;
        RECT c = Client(hwnd);
        // Decided before the capture and the highlight change. The click comes last, because its
        // handler may destroy the window.
        bool inside = PtInRect(&c, PointOf(lParam));
        ReleaseCapture();
        SetPushed(hwnd, false);
        if (inside && IsWindow(hwnd))
            ClickButton(hwnd);
        return 0;
    }
    // Abandons the press: the highlight goes and no BN_CLICKED is sent.
    case WM_CANCELMODE: {
        ButtonState& s = g_states.Get(hwnd);
        if (s.tracking) {
            s.tracking = false;
            ReleaseCapture();
            SetPushed(hwnd, false);
        }
        return 0;
    }
    case WM_KEYDOWN:
        // A held space key repeats this message; SetPushed then finds nothing to change.
        if (wParam == VK_SPACE && kind != BS_GROUPBOX) {
            g_states.Get(hwnd).spaceDown = true;
            SetPushed(hwnd, true);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            ButtonState& s = g_states.Get(hwnd);
            if (s.spaceDown) {
                s.spaceDown = false;
                SetPushed(hwnd, false);
                ClickButton(hwnd);
            }
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case BM_GETCHECK: return IsCheck(kind) || IsRadio(kind) ? g_states.Get(hwnd).check : 0;
    case BM_SETCHECK: {
        if (!IsCheck(kind) && !IsRadio(kind))
            return 0;
        // Values above 2 count as 1, and so does 2 on a button with two states. An unchanged check
        // is not drawn again.
        UINT v = wParam > 2 ? 1 : wParam;
        if (v == 2 && kind != BS_3STATE && kind != BS_AUTO3STATE)
            v = 1;
        ButtonState& s = g_states.Get(hwnd);
        if (s.check != v) {
            s.check = v;
            Redraw(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE: {
        const ButtonState& s = g_states.Get(hwnd);
        return static_cast<LRESULT>(s.check | (s.pushed ? BST_PUSHED : 0) | (s.focus ? BST_FOCUS : 0));
    }
    // Changes the highlight alone: no capture, no click and no notification.
    case BM_SETSTATE: SetPushed(hwnd, wParam != 0); return 0;
    case BM_SETSTYLE: {
        DWORD st = Style(hwnd);
        // Replaces the low word, where the button's kind lies, and keeps the window's own WS_
        // bits: 0x50010000 with wParam 1 becomes 0x50010001. Paint reads the style afresh, so the
        // redraw shows the new kind.
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((st & 0xFFFF0000u) | (wParam & 0xFFFFu)));
        if (LOWORD(static_cast<DWORD>(lParam)))
            Redraw(hwnd);
        return 0;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace user::ctl
