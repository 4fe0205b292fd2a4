// STATIC: text labels, icons, and black, grey or white frames and rectangles. The low
// five style bits give the kind; labels are transparent to the mouse.
#include "platform/user/control_common.h"

#include <map>

namespace user::ctl {

namespace {

// Icons by window handle value. Allocated once and never freed, so the map is still there for
// controls that go while the program exits.
std::map<uint16_t, HICON>& Icons()
{
    static auto* icons = new std::map<uint16_t, HICON>;
    return *icons;
}

// Rectangles and frames are finished in the first switch; icons and text go on to ask for the
// control's colours and brush.
void Paint(HWND hwnd, HDC dc)
{
    DWORD style = Style(hwnd);
    UINT kind = style & 0x1F;
    RECT c = Client(hwnd);
    switch (kind) {
    case SS_BLACKRECT: FillSolid(dc, c, GetSysColor(COLOR_WINDOWFRAME)); return;
    case SS_GRAYRECT: FillSolid(dc, c, GetSysColor(COLOR_BTNSHADOW)); return;
    case SS_WHITERECT: FillSolid(dc, c, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
    case SS_BLACKFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_WINDOWFRAME)); return;
    case SS_GRAYFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW)); return;
    case SS_WHITEFRAME: FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); return;
    case SS_USERITEM: return;
    default: break;
    }
    HBRUSH bg = ControlColor(hwnd, dc, CTLCOLOR_STATIC);
    if (kind == SS_ICON) {
        FillRect(dc, &c, bg);
        auto it = Icons().find(hwnd.value);
        // A control without an icon, or with a null one, shows just its background.
        if (it != Icons().end() && it->second)
            DrawIcon(dc, 0, 0, it->second);
        return;
    }
    // SS_SIMPLE leaves the rectangle unfilled; its text is drawn opaque below, so only the cells
    // behind the characters are covered.
    if (kind != SS_SIMPLE)
        FillRect(dc, &c, bg);
    HGDIOBJ old = SelectControlFont(hwnd, dc);
    UINT format = DT_EXPANDTABS;
    switch (kind) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: format |= DT_LEFT | DT_SINGLELINE; break;
    default: format |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (kind == SS_SIMPLE)
        SetBkMode(dc, OPAQUE);
    else
        SetBkMode(dc, TRANSPARENT);
    // Comes after ControlColor, so that the grey replaces whatever text colour was chosen there.
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    std::string text = WindowText(hwnd);
    DrawText(dc, text.c_str(), -1, &c, format);
    SelectObject(dc, old);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // CommonMessage gets Paint as a callback and has the first say; a true answer means r holds
    // the result.
    if (LRESULT r; CommonMessage(hwnd, msg, wParam, lParam, Paint, r))
        return r;
    switch (msg) {
    case WM_NCDESTROY:
        // Handle values come round again, so an entry left here would give its icon to a later
        // control.
        Icons().erase(hwnd.value);
        ForgetControl(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        // The text is stored by the default procedure first, so the repaint already shows the new
        // one.
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case STM_SETICON: {
        // The first lookup adds a null entry when there is none, so the first icon set answers 0
        // as the old one.
        HICON old = Icons()[hwnd.value];
        Icons()[hwnd.value] = HICON(static_cast<uint16_t>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return old.value;
    }
    case STM_GETICON: {
        auto it = Icons().find(hwnd.value);
        return it == Icons().end() ? 0 : it->second.value;
    }
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace user::ctl
