// Shared pieces of the standard controls and their registration.
#include "platform/user/control_common.h"

#include "platform/base/cp1252.h"
#include "platform/user/dialog.h"
#include "platform/user/wm.h"

#include <map>

namespace user::ctl {

namespace {

// Holds what the control procedures have in common: a table of fonts by window handle, messages to
// the parent and small drawing helpers. CommonMessage stores the font that comes with WM_SETFONT,
// and SelectControlFont later puts it into a DC, for LineHeight as well. Notify and ControlColor
// both find their receiver through NotifyTarget. RegisterStandardControls registers the window
// classes once, however often it is called.
std::map<uint16_t, HFONT>& Fonts()
{
    static auto* fonts = new std::map<uint16_t, HFONT>;
    return *fonts;
}

}  // namespace

HWND NotifyTarget(HWND hwnd) { return GetParent(hwnd); }

void Notify(HWND hwnd, WORD code)
{
    HWND target = NotifyTarget(hwnd);
    // The control's id travels in wParam; lParam holds its handle in the low word and the code in
    // the high word. A control without a parent sends nothing.
    if (target)
        SendMessage(target, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), MAKELPARAM(hwnd.value, code));
}

HBRUSH ControlColor(HWND hwnd, HDC dc, WORD type)
{
    HWND target = NotifyTarget(hwnd);
    LRESULT r = 0;
    if (target)
        r = SendMessage(target, WM_CTLCOLOR, dc.value, MAKELPARAM(hwnd.value, type));
    else
        r = DefWindowProc(hwnd, WM_CTLCOLOR, dc.value, MAKELPARAM(hwnd.value, type));
    HBRUSH brush(static_cast<uint16_t>(r));
    // With a null brush as the answer, the colours are set here together with the brush, so that
    // text drawn next matches its background: window colours for edits and list boxes, button
    // colours for the rest.
    if (!brush) {
        bool field = type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX;
        SetTextColor(dc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
        brush = GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE);
    }
    return brush;
}

HFONT ControlFont(HWND hwnd)
{
    // A lookup with find adds no entry for a control that never got a font.
    auto it = Fonts().find(hwnd.value);
    return it == Fonts().end() ? HFONT() : it->second;
}

void SetControlFont(HWND hwnd, HFONT font) { Fonts()[hwnd.value] = font; }
// If an entry stayed behind, a later window with the same handle value would start with the old
// font.
void ForgetControl(HWND hwnd) { Fonts().erase(hwnd.value); }

HGDIOBJ SelectControlFont(HWND hwnd, HDC dc)
{
    HFONT f = ControlFont(hwnd);
    // The caller has to select the returned object back before it releases the DC, as LineHeight
    // does.
    return SelectObject(dc, f ? HGDIOBJ(f) : GetStockObject(SYSTEM_FONT));
}

int LineHeight(HWND hwnd)
{
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectControlFont(hwnd, dc);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

bool CommonMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, void (*paint)(HWND, HDC), LRESULT& result)
{
    result = 0;
    switch (msg) {
    // Answering 1 says the background is done, so `paint` has to cover the whole client area
    // itself.
    case WM_ERASEBKGND: result = 1; return true;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return true;
    }
    case WM_SETFONT:
        SetControlFont(hwnd, HFONT(static_cast<uint16_t>(wParam)));
        if (LOWORD(static_cast<DWORD>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    case WM_GETFONT: result = ControlFont(hwnd).value; return true;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return true;
    default: return false;
    }
}

std::string WindowText(HWND hwnd)
{
    int n = GetWindowTextLength(hwnd);
    // One character more than the text, because GetWindowText also writes the terminating null;
    // the resize below cuts it off again.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowText(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return s;
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

RECT Client(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

POINT PointOf(LPARAM lParam)
{
    DWORD v = static_cast<DWORD>(lParam);
    // The words are signed: 0xFFFF is -1, as happens when a captured mouse moves left of or above
    // the window.
    return POINT{static_cast<int16_t>(LOWORD(v)), static_cast<int16_t>(HIWORD(v))};
}

void FillSolid(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, x1, y1);
    // LineTo leaves out the end point: from x 5 to x 12 it sets pixels 5 to 11. DrawEdge3D and
    // DrawArrow choose their end points by this rule.
    LineTo(dc, x2, y2);
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawEdge3D(HDC dc, const RECT& r, bool raised)
{
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    COLORREF tl = raised ? light : dark, br = raised ? dark : light;
    DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, tl);
    DrawLine(dc, r.left, r.top, r.right - 1, r.top, tl);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, br);
    // Running to left - 1 includes the bottom-left pixel, which the first line had set in the
    // other colour.
    DrawLine(dc, r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1, br);
}

void DrawSunkenField(HDC dc, const RECT& r)
{
    DrawEdge3D(dc, r, false);
    RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &in, frame);
}

void DrawArrow(HDC dc, const RECT& r, Arrow direction, COLORREF color)
{
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A 16 by 16 rectangle gives size 4 and a centre of 8, 8. The down arrow then starts with
    // pixels 5 to 11 at y 6 and ends with pixel 8 at y 9.
    int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
    // Row i of the triangle is 2 * (size - i) - 1 pixels long: the base first, the tip last.
    for (int i = 0; i < size; ++i) {
        switch (direction) {
        case Arrow::Down:
            DrawLine(dc, cx - size + 1 + i, cy - size / 2 + i, cx + size - i, cy - size / 2 + i, color);
            break;
        case Arrow::Up:
            DrawLine(dc, cx - size + 1 + i, cy + size / 2 - i, cx + size - i, cy + size / 2 - i, color);
            break;
        case Arrow::Right:
            DrawLine(dc, cx - size / 2 + i, cy - size + 1 + i, cx - size / 2 + i, cy + size - i, color);
            break;
        case Arrow::Left:
            DrawLine(dc, cx + size / 2 - i, cy - size + 1 + i, cx + size / 2 - i, cy + size - i, color);
            break;
        }
    }
}

char Mnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        // A doubled '&' stands for a literal one, so both are skipped: "A && &B" gives 'b'. The
        // loop bound keeps a '&' at the very end from counting.
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return AnsiLowerChar(text[i + 1]);
    }
    return 0;
}

}  // namespace user::ctl

void RegisterStandardControls()
{
    using namespace user::ctl;
    static bool done = false;
    if (done)
        return;
    done = true;
    struct Entry {
        const char* name;
        WNDPROC proc;
        UINT style;
        LPCSTR cursor;
    };
    const Entry entries[] = {
        {"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {"Static", StaticProc, CS_PARENTDC, IDC_ARROW},
        {"Edit", EditProc, CS_DBLCLKS, IDC_IBEAM},
        {"ListBox", ListBoxProc, CS_DBLCLKS, IDC_ARROW},
        {"ComboBox", ComboBoxProc, CS_DBLCLKS, IDC_ARROW},
        {"ScrollBar", ScrollBarProc, CS_DBLCLKS, IDC_ARROW},
        {kComboListClassName, ComboListProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
        {kDialogClassName, DefDlgProc, CS_SAVEBITS, IDC_ARROW},
    };
    for (const Entry& e : entries) {
        WNDCLASS wc;
        wc.style = e.style;
        wc.lpfnWndProc = e.proc;
        // The null instance asks for a stock cursor, so no resources are searched.
        wc.hCursor = LoadCursor(HINSTANCE(), e.cursor);
        wc.lpszClassName = e.name;
        user::RegisterSystemClass(wc);
    }
    RegisterMdiClientClass();
}
