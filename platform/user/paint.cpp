// Update regions and painting, window contexts, the default window procedure,
// non-client areas, system colours and metrics.
#include "platform/display/display.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/text.h"
#include "platform/user/dialog.h"
#include "platform/user/ncscroll.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace user {

namespace {

// The default scheme of the platform this layer stands for.
constexpr std::array<COLORREF, 21> kDefaultSysColors = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // background
    RGB(0, 0, 128),      // active caption
    RGB(255, 255, 255),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(255, 255, 232),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
};

// Colours in use, indexed by the COLOR_ constants 0 to 20. It starts as a copy of the default
// table, which stays untouched so that ResetSysColors can restore it.
std::array<COLORREF, 21> g_sysColors = kDefaultSysColors;

// Brush handles filled on demand by GetSysColorBrush, one slot per colour index. A null handle
// means that no brush has been made for that slot yet, or that RecolourSysBrush found it gone.
HBRUSH g_sysBrushes[21];

// A system brush keeps its handle when its colour changes, so windows holding it (class
// backgrounds, WM_CTLCOLOR answers) paint in the new colour.
void RecolourSysBrush(int index)
{
    // The brush object is edited in place so that handles already given out stay valid. If the
    // slot no longer names a brush, it is set back to null and GetSysColorBrush makes a new one
    // from the current colour on the next request.
    if (auto* b = gdi::Lookup<gdi::BrushObject>(g_sysBrushes[index].value, gdi::ObjKind::Brush))
        b->color = g_sysColors[static_cast<size_t>(index)];
    else
        g_sysBrushes[index] = HBRUSH();
}

// Makes a temporary brush for each call and deletes it again, so a caller can pass a plain colour
// and has no handle to free.
void Fill(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Frame(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

// Draws a raised or sunken button face inside a one pixel frame. Raised: light top and left edges,
// dark bottom and right ones. Pressed: dark top and left edges and no bottom or right edge, which
// makes the face look pushed in.
void Bevel(HDC dc, RECT r, bool pressed)
{
    Fill(dc, r, GetSysColor(COLOR_BTNFACE));
    Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
    RECT in = r;
    InflateRect(&in, -1, -1);
    Fill(dc, RECT{in.left, in.top, in.right, in.top + 1}, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    Fill(dc, RECT{in.left, in.top, in.left + 1, in.bottom},
         GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
    if (!pressed) {
        // These edges are drawn after the light ones, so the shadow wins at the corners where they
        // meet.
        Fill(dc, RECT{in.left, in.bottom - 1, in.right, in.bottom}, GetSysColor(COLOR_BTNSHADOW));
        Fill(dc, RECT{in.right - 1, in.top, in.right, in.bottom}, GetSysColor(COLOR_BTNSHADOW));
    }
}

// Builds the arrow from four one pixel thick strips, each drawn by Fill. For dir 0 the rows run
// from cy - 2 to cy + 1 and are 1, 3, 5 and 7 pixels wide; dir 1 runs from 7 down to 1. The
// horizontal arrows do the same with columns.
void Triangle(HDC dc, int cx, int cy, int dir, COLORREF c)
{
    // dir: 0 up, 1 down, 2 left, 3 right; a small filled arrow centred on (cx, cy)
    for (int i = 0; i < 4; ++i) {
        RECT r;
        switch (dir) {
        case 0: r = RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}; break;
        case 1: r = RECT{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}; break;
        case 2: r = RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}; break;
        default: r = RECT{cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i}; break;
        }
        Fill(dc, r, c);
    }
}

// Where the parts of a window lie, relative to its top left corner, screen position left out. A
// part the window lacks stays an empty rectangle, which is how drawing and hit testing tell that
// it is absent. DrawNonClient, NonClientHitTest and TrackCaptionBox share this layout, so what is
// drawn and what answers the mouse stay in step.
struct NcLayout {
    RECT caption;  // window coordinates; empty when none
    RECT sysBox;
    RECT minBox;
    RECT maxBox;
    RECT menuBar;
    RECT vscroll;
    RECT hscroll;
    RECT client;
};

// Works from the top border downwards: `top` advances past the caption and then the menu bar,
// while the client area comes from ClientInWindow. The scroll bars are placed just outside the
// client area, so that function must already have left room for them.
NcLayout Layout(const Window& w)
{
    NcLayout l{};
    int width = w.rect.right - w.rect.left;
    int b = BorderWidth(w);
    int cap = CaptionHeight(w);
    int top = b;
    if (cap) {
        // The caption stops one pixel short of its height to leave a row for the line
        // DrawNonClient draws under it. With b = 4 and cap = 20 the caption covers rows 4 to 22,
        // the line is row 23, and the next part starts at 24.
        l.caption = RECT{b, top, width - b, top + cap - 1};
        if (w.style & WS_SYSMENU)
            l.sysBox = RECT{l.caption.left, l.caption.top, l.caption.left + cap - 1, l.caption.bottom};
        // The boxes are square and are laid out from the right end. `right` moves left only when
        // there is a maximize box, so a minimize box on its own takes the outermost place.
        int right = l.caption.right;
        if (w.style & WS_MAXIMIZEBOX) {
            l.maxBox = RECT{right - (cap - 1), l.caption.top, right, l.caption.bottom};
            right -= cap - 1;
        }
        if (w.style & WS_MINIMIZEBOX)
            l.minBox = RECT{right - (cap - 1), l.caption.top, right, l.caption.bottom};
        top += cap;
    }
    if (HasMenuBar(w)) {
        l.menuBar = RECT{b, top, width - b, top + GetSystemMetrics(SM_CYMENU)};
        // The extra pixel is the separator line that DrawNonClient draws below the menu bar.
        top += GetSystemMetrics(SM_CYMENU) + 1;
    }
    l.client = ClientInWindow(w);
    if (w.style & WS_VSCROLL)
        l.vscroll =
            RECT{l.client.right, l.client.top, l.client.right + GetSystemMetrics(SM_CXVSCROLL), l.client.bottom};
    if (w.style & WS_HSCROLL)
        l.hscroll =
            RECT{l.client.left, l.client.bottom, l.client.right, l.client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return l;
}

// Draws the trough, then an arrow button at each end, then the thumb. The buttons and the thumb
// are squares as long as the bar is thick, so the thumb has the same size whatever the range is.
void DrawScrollBar(HDC dc, RECT r, bool vertical, const ScrollInfo& si)
{
    Fill(dc, r, GetSysColor(COLOR_SCROLLBAR));
    Frame(dc, r, GetSysColor(COLOR_WINDOWFRAME));
    int side = vertical ? r.right - r.left : r.bottom - r.top;
    RECT a = vertical ? RECT{r.left, r.top, r.right, r.top + side} : RECT{r.left, r.top, r.left + side, r.bottom};
    RECT z =
        vertical ? RECT{r.left, r.bottom - side, r.right, r.bottom} : RECT{r.right - side, r.top, r.right, r.bottom};
    Bevel(dc, a, false);
    Bevel(dc, z, false);
    Triangle(dc, (a.left + a.right) / 2, (a.top + a.bottom) / 2, vertical ? 0 : 2, GetSysColor(COLOR_BTNTEXT));
    Triangle(dc, (z.left + z.right) / 2, (z.top + z.bottom) / 2, vertical ? 1 : 3, GetSysColor(COLOR_BTNTEXT));
    // The thumb's travel is the bar's length less two arrows and the thumb itself. A bar 17 thick
    // and 151 long leaves 151 - 51 = 100 pixels. With an empty range or no travel left, the thumb
    // is not drawn, which also keeps the division below away from zero.
    int track = (vertical ? r.bottom - r.top : r.right - r.left) - 3 * side;
    if (si.max > si.min && track > 0) {
        // Scales the position to pixels; the product is taken in 64 bits because a wide range
        // times the travel can exceed an int. With range 0 to 50, position 25 and 100 pixels of
        // travel, the offset is 50, so on a 17 pixel bar the thumb starts 67 pixels from the top.
        int off = static_cast<int>(static_cast<int64_t>(si.pos - si.min) * track / (si.max - si.min));
        RECT t = vertical ? RECT{r.left, a.bottom + off, r.right, a.bottom + off + side}
                          : RECT{a.right + off, r.top, a.right + off + side, r.bottom};
        Bevel(dc, t, false);
    }
}

// A minimized top-level window: its class icon (or a small frame of a window when it
// has none) on the desktop, the title below, highlighted while the icon is active.
void DrawIconic(const Window& w, HDC dc)
{
    RECT all{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    Fill(dc, all, GetSysColor(COLOR_BACKGROUND));
    // The icon is centred across the window and sits two pixels from the top; the label takes the
    // height that remains below it.
    int ix = (all.right - GetSystemMetrics(SM_CXICON)) / 2, iy = 2;
    RECT box{ix, iy, ix + GetSystemMetrics(SM_CXICON), iy + GetSystemMetrics(SM_CYICON)};
    if (w.cls->wc.hIcon) {
        DrawIcon(dc, ix, iy, w.cls->wc.hIcon);
    } else {
        Fill(dc, box, GetSysColor(COLOR_WINDOW));
        Frame(dc, box, GetSysColor(COLOR_WINDOWFRAME));
        Fill(dc, RECT{box.left + 1, box.top + 1, box.right - 1, box.top + 7}, GetSysColor(COLOR_ACTIVECAPTION));
    }
    bool active = GetActiveWindow() == w.hwnd;
    RECT label{0, box.bottom + 2, all.right, all.bottom};
    if (active)
        Fill(dc, label, GetSysColor(COLOR_ACTIVECAPTION));
    SetBkMode(dc, TRANSPARENT);
    // The inactive label has no fill of its own and is drawn straight on the background colour,
    // hence the different text colour.
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_BTNHIGHLIGHT));
    DrawText(dc, w.text.c_str(), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Holds a caption box down while the mouse presses it: the box shows pressed while the
// mouse is over it, and the command goes only when the button comes up over the box.
bool TrackCaptionBox(HWND hwnd, LRESULT box)
{
    // The rectangle is worked out afresh for each mouse message and moved to screen coordinates,
    // because it is compared with m.pt, which is in screen coordinates.
    auto boxRect = [&](const Window& w) {
        NcLayout l = Layout(w);
        RECT r = box == HTMINBUTTON ? l.minBox : l.maxBox;
        POINT o = ScreenOrigin(w);
        OffsetRect(&r, o.x, o.y);
        return r;
    };
    // Redraws only when the state really changes, so moving the mouse within the box costs
    // nothing. The window is found by handle each time, since messages handled by the loop may
    // have destroyed it.
    auto press = [&](bool down) {
        Window* w = Find(hwnd);
        LRESULT want = down ? box : 0;
        if (!w || w->pressedBox == want)
            return;
        w->pressedBox = want;
        DrawNonClient(*w);
        // The new look is presented at once, so the box follows the mouse while the button is
        // still held.
        PresentScreen();
    };
    press(true);
    SetCapture(hwnd);
    bool inside = true, released = false;
    // Moves and the release share one path, so the release position decides the result. Other
    // mouse messages and the keyboard messages listed are answered with Handled, which keeps them
    // from acting on the window during the press; the rest, painting among them, gets Dispatch.
    RunInputLoop(hwnd, true, [&](MSG& m) {
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
            Window* w = Find(hwnd);
            // A window that is gone gives an empty rectangle. No point lies inside that, so
            // `inside` becomes false and the press cannot count.
            RECT r = w ? boxRect(*w) : RECT{};
            inside = PtInRect(&r, m.pt) != 0;
            press(inside);
            released = m.message == WM_LBUTTONUP;
            return released ? InputStep::Done : InputStep::Handled;
        }
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            return InputStep::Handled;
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
            m.message == WM_SYSKEYUP || m.message == WM_CHAR || m.message == WM_SYSCHAR)
            return InputStep::Handled;
        return InputStep::Dispatch;
    });
    // A loop that ends otherwise (the window gone, the capture lost, no input left) does nothing.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    press(false);
    // Both conditions are needed: `inside` starts out true, so a loop that ends without a button
    // release would otherwise count as a click.
    return released && inside;
}

// Climbs from a child through its parents to the first window without WS_CHILD. The walk also
// stops at a handle that Find does not know and returns that handle, so callers must allow for a
// result that is not a live window.
HWND TopLevelOf(HWND hwnd)
{
    HWND top = hwnd;
    while (Window* t = Find(top)) {
        if (!(t->style & WS_CHILD))
            break;
        top = t->parent;
    }
    return top;
}

// Alt followed by another key is a shortcut, not the menu bar's key: its release then
// does not open the bar.
bool g_altChorded = false;

}  // namespace

void ResetSysColors()
{
    g_sysColors = kDefaultSysColors;
    for (int i = 0; i < 21; ++i)
        RecolourSysBrush(i);
}

// Class backgrounds may hold a colour index plus one in place of a brush handle, so 1 to 21 map to
// colours 0 to 20; for example 6 gives the brush of COLOR_WINDOW, index 5. Zero and larger values
// are returned as they are.
HBRUSH ClassBrush(HBRUSH value)
{
    if (value.value >= 1 && value.value <= 21)
        return GetSysColorBrush(value.value - 1);
    return value;
}

// Draws all that lies outside the client area, in window coordinates and directly on a window DC.
// Hidden windows and the desktop are skipped. It leaves ncDirty alone: callers that count the
// frame as repainted clear the flag themselves.
void DrawNonClient(Window& w)
{
    if (!IsVisible(w) || w.hwnd == GetDesktopWindow())
        return;
    HDC dc = GetWindowDC(w.hwnd);
    if (!dc)
        return;
    if (IsIcon(w)) {
        DrawIconic(w, dc);
        ReleaseDC(w.hwnd, dc);
        return;
    }
    NcLayout l = Layout(w);
    int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    RECT all{0, 0, width, height};
    int b = BorderWidth(w);
    // Child windows are drawn as active whatever the active window is, so their captions do not
    // grey when focus moves elsewhere.
    bool active = GetActiveWindow() == w.hwnd || (w.style & WS_CHILD);
    if (b > 0) {
        Frame(dc, all, GetSysColor(COLOR_WINDOWFRAME));
        if (b > 1) {
            RECT in = all;
            InflateRect(&in, -1, -1);
            COLORREF ring = GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
            // The border is a set of nested one pixel frames: the outermost and innermost in the
            // window frame colour, those between in the border colour. With b = 4, i = 1 and 2
            // draw the coloured ring and i = 3 the inner line.
            for (int i = 1; i < b; ++i) {
                Frame(dc, in, i == b - 1 ? GetSysColor(COLOR_WINDOWFRAME) : ring);
                InflateRect(&in, -1, -1);
            }
        }
    }
    if (!IsRectEmpty(&l.caption)) {
        Fill(dc, l.caption, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        Fill(dc, RECT{l.caption.left, l.caption.bottom, l.caption.right, l.caption.bottom + 1},
             GetSysColor(COLOR_WINDOWFRAME));
        RECT text = l.caption;
        if (!IsRectEmpty(&l.sysBox))
            text.left = l.sysBox.right;
        // The minimize box lies left of the maximize box, so when both exist it is the one that
        // limits the title.
        if (!IsRectEmpty(&l.minBox))
            text.right = l.minBox.left;
        else if (!IsRectEmpty(&l.maxBox))
            text.right = l.maxBox.left;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        DrawText(dc, w.text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (!IsRectEmpty(&l.sysBox)) {
            Fill(dc, l.sysBox, GetSysColor(COLOR_BTNFACE));
            Fill(dc, RECT{l.sysBox.right - 1, l.sysBox.top, l.sysBox.right, l.sysBox.bottom},
                 GetSysColor(COLOR_WINDOWFRAME));
            int cy = (l.sysBox.top + l.sysBox.bottom) / 2;
            // The bar is three rows high, and its frame covers the outer two, leaving one light
            // row in the middle. The shadow goes first, shifted by one pixel, so that the bar
            // covers it except along its right and bottom edges.
            RECT bar{l.sysBox.left + 4, cy - 1, l.sysBox.right - 5, cy + 2};
            Fill(dc, RECT{bar.left + 1, bar.top + 1, bar.right + 1, bar.bottom + 1}, GetSysColor(COLOR_BTNSHADOW));
            Fill(dc, bar, GetSysColor(COLOR_BTNHIGHLIGHT));
            Frame(dc, bar, GetSysColor(COLOR_WINDOWFRAME));
        }
        // A pressed box sinks: its shadow moves to the top left and the glyph one pixel
        // down and right. A maximized window's box restores: both arrows, stacked.
        if (!IsRectEmpty(&l.minBox)) {
            int sink = w.pressedBox == HTMINBUTTON ? 1 : 0;
            Bevel(dc, l.minBox, sink != 0);
            Triangle(dc, (l.minBox.left + l.minBox.right) / 2 + sink, (l.minBox.top + l.minBox.bottom) / 2 + sink, 1,
                     0);
        }
        if (!IsRectEmpty(&l.maxBox)) {
            int sink = w.pressedBox == HTMAXBUTTON ? 1 : 0;
            Bevel(dc, l.maxBox, sink != 0);
            int cx = (l.maxBox.left + l.maxBox.right) / 2 + sink, cy = (l.maxBox.top + l.maxBox.bottom) / 2 + sink;
            if (w.maximized) {
                // Shifted three pixels up and down, the arrows cover rows cy - 5 to cy - 2 and cy
                // + 2 to cy + 5, so they do not touch.
                Triangle(dc, cx, cy - 3, 0, 0);
                Triangle(dc, cx, cy + 3, 1, 0);
            } else {
                Triangle(dc, cx, cy, 0, 0);
            }
        }
    }
    if (!IsRectEmpty(&l.menuBar)) {
        Fill(dc, l.menuBar, GetSysColor(COLOR_MENU));
        Fill(dc, RECT{l.menuBar.left, l.menuBar.bottom, l.menuBar.right, l.menuBar.bottom + 1},
             GetSysColor(COLOR_WINDOWFRAME));
        DrawMenuBarInto(w, dc, l.menuBar);
    }
    if (!IsRectEmpty(&l.vscroll))
        DrawScrollBar(dc, l.vscroll, true, w.scroll[SB_VERT]);
    if (!IsRectEmpty(&l.hscroll))
        DrawScrollBar(dc, l.hscroll, false, w.scroll[SB_HORZ]);
    // With both bars shown, the square where they would meet belongs to neither and has to be
    // filled here, or old pixels would remain in it.
    if (!IsRectEmpty(&l.vscroll) && !IsRectEmpty(&l.hscroll))
        Fill(dc, RECT{l.vscroll.left, l.hscroll.top, l.vscroll.right, l.hscroll.bottom}, GetSysColor(COLOR_BTNFACE));
    ReleaseDC(w.hwnd, dc);
}

// Turns a screen point into a hit code using the same layout that DrawNonClient draws from. Inner
// parts are tested first, and the sizing border is considered only when none of them contains the
// point.
LRESULT NonClientHitTest(Window& w, POINT screen)
{
    RECT sr = ScreenRect(w);
    if (!PtInRect(&sr, screen))
        return HTNOWHERE;
    if (w.hwnd == GetDesktopWindow())
        return HTCLIENT;
    // The whole icon counts as caption, so presses on it arrive as caption messages; the default
    // handlers then check IsIcon before anything else.
    if (IsIcon(w))
        return HTCAPTION;
    POINT p{screen.x - sr.left, screen.y - sr.top};
    NcLayout l = Layout(w);
    if (PtInRect(&l.client, p))
        return HTCLIENT;
    // The boxes lie inside the caption rectangle, so they must be tested before it; otherwise a
    // press on them would be reported as a plain caption hit.
    if (PtInRect(&l.sysBox, p))
        return HTSYSMENU;
    if (PtInRect(&l.minBox, p))
        return HTMINBUTTON;
    if (PtInRect(&l.maxBox, p))
        return HTMAXBUTTON;
    if (PtInRect(&l.caption, p))
        return HTCAPTION;
    if (PtInRect(&l.menuBar, p))
        return HTMENU;
    if (PtInRect(&l.vscroll, p))
        return HTVSCROLL;
    if (PtInRect(&l.hscroll, p))
        return HTHSCROLL;
    if ((w.style & WS_THICKFRAME)) {
        // Corners reach 16 pixels along each edge, which makes them easier to catch than a square
        // of the border's width. In a window 200 wide with a border of 4, the point (10, 2) gives
        // HTTOPLEFT, while (50, 2) gives HTTOP.
        int width = sr.right - sr.left, height = sr.bottom - sr.top, b = BorderWidth(w), corner = 16;
        bool left = p.x < b, right = p.x >= width - b, top = p.y < b, bottom = p.y >= height - b;
        bool nearLeft = p.x < corner, nearRight = p.x >= width - corner, nearTop = p.y < corner,
             nearBottom = p.y >= height - corner;
        if ((top && nearLeft) || (left && nearTop))
            return HTTOPLEFT;
        if ((top && nearRight) || (right && nearTop))
            return HTTOPRIGHT;
        if ((bottom && nearLeft) || (left && nearBottom))
            return HTBOTTOMLEFT;
        if ((bottom && nearRight) || (right && nearBottom))
            return HTBOTTOMRIGHT;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
    }
    // Reached for a border that cannot be sized and for spots that belong to no part, such as the
    // square between two scroll bars or a separator line.
    return HTBORDER;
}

void ScreenChanged(const RECT&) {}

void PresentScreen()
{
    // Only what was drawn since the last time goes to the back end; nothing drawn, nothing shown.
    RECT changed = gdi::TakeScreenChanges();
    if (changed.right <= changed.left || changed.bottom <= changed.top)
        return;
    display::Current().Present(gdi::Screen(), changed);
}

}  // namespace user

using namespace user;

// ---- update regions ----

BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase)
{
    // Without a window the whole screen area is invalidated.
    if (!hwnd) {
        InvalidateScreenArea(gdi::Region::FromRect(0, 0, ScreenWidth(), ScreenHeight()));
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    RECT c = ClientInWindow(*w);
    // Update regions are kept in client coordinates, starting at (0, 0), and new areas are clipped
    // to the client size here. A rectangle wholly outside the client area still succeeds but adds
    // nothing.
    RECT client{0, 0, c.right - c.left, c.bottom - c.top};
    RECT part = client;
    if (r && !IntersectRect(&part, r, &client))
        return TRUE;
    w->update = w->update.United(gdi::Region::FromRect(part));
    // The flag is only raised here, so a later call without `erase` does not cancel an erase that
    // is already pending.
    if (erase)
        w->erase = true;
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    if (!rgn)
        return InvalidateRect(hwnd, nullptr, erase);
    // The handle may name another kind of object; the cast then gives null and the call fails
    // without touching the update region.
    auto* obj = dynamic_cast<gdi::RegionObject*>(gdi::ObjectTable::Instance().Find(rgn.value));
    if (!obj)
        return FALSE;
    RECT c = ClientInWindow(*w);
    // The part outside the client area is cut off, and the caller's region object is left
    // unchanged.
    w->update =
        w->update.United(obj->region.Intersected(gdi::Region::FromRect(0, 0, c.right - c.left, c.bottom - c.top)));
    if (erase)
        w->erase = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* r)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    if (!r) {
        w->update = gdi::Region();
        w->erase = false;
    } else {
        // Validating a part leaves the erase flag set, because whatever remains in the region may
        // still need its background. Only the null rectangle case above drops both.
        w->update = w->update.Subtracted(gdi::Region::FromRect(*r));
    }
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    if (!rgn)
        return ValidateRect(hwnd, nullptr);
    auto* obj = dynamic_cast<gdi::RegionObject*>(gdi::ObjectTable::Instance().Find(rgn.value));
    if (!obj)
        return FALSE;
    w->update = w->update.Subtracted(obj->region);
    return TRUE;
}

// Reports the bounding box of the pending area in client coordinates, and leaves that area
// pending. The box is taken before the erase message goes out, so it describes the region as it
// stood at the call.
BOOL GetUpdateRect(HWND hwnd, RECT* r, BOOL erase)
{
    Window* w = Find(hwnd);
    if (!w) {
        if (r)
            SetRectEmpty(r);
        return FALSE;
    }
    RECT b = w->update.IsEmpty() ? RECT{} : w->update.Bounds();
    if (r)
        *r = b;
    if (erase && w->erase && !w->update.IsEmpty()) {
        HDC dc = GetDC(hwnd);
        // A nonzero answer to WM_ERASEBKGND means that the background was erased. The flag is then
        // cleared, so the next BeginPaint does not erase it again.
        w->erase = !Send(hwnd, WM_ERASEBKGND, dc.value, 0);
        ReleaseDC(hwnd, dc);
    }
    return !IsRectEmpty(&b);
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase)
{
    Window* w = Find(hwnd);
    if (!w || !rgn)
        return ERROR;
    auto* obj = dynamic_cast<gdi::RegionObject*>(gdi::ObjectTable::Instance().Find(rgn.value));
    if (!obj)
        return ERROR;
    // The contents of the caller's region are replaced and its handle stays the same. The window's
    // own update region is not cleared.
    obj->region = w->update;
    (void)erase;
    return obj->region.Complexity();
}

// Paints a window and then its descendants at once, by dispatching WM_PAINT directly. A hidden
// window ends the descent, so its children are not painted either, but what has been drawn so far
// is still presented.
BOOL UpdateWindow(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    if (IsVisible(*w)) {
        MSG m;
        m.hwnd = hwnd;
        m.message = WM_PAINT;
        // A dirty frame is reason enough for the message, even when no client area is pending.
        if (!w->update.IsEmpty() || w->ncDirty)
            DispatchMessage(&m);
        // The paint handler may have destroyed the window, so the old pointer must not be used
        // after the dispatch.
        if ((w = Find(hwnd)) == nullptr)
            return TRUE;
        // Works on a copy, since painting a child can change the parent's list and upset an
        // iteration over it.
        std::vector<HWND> kids = w->children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            UpdateWindow(*it);
    }
    PresentScreen();
    return TRUE;
}

// Runs the requested steps in a fixed order: invalidate, mark for internal painting, validate,
// then paint at once. A null window stands for the desktop. When both a region and a rectangle are
// given, the region decides what is invalidated.
BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags)
{
    Window* w = Find(hwnd ? hwnd : GetDesktopWindow());
    if (!w)
        return FALSE;
    HWND h = w->hwnd;
    if (flags & RDW_INVALIDATE) {
        if (rgn)
            InvalidateRgn(h, rgn, (flags & RDW_ERASE) != 0);
        else
            InvalidateRect(h, r, (flags & RDW_ERASE) != 0);
        if (flags & RDW_FRAME)
            w->ncDirty = true;
        if (flags & RDW_ALLCHILDREN) {
            gdi::Region area;
            if (rgn || r) {
                RECT b = r ? *r : RECT{};
                if (rgn)
                    GetRgnBox(rgn, &b);
                // The area for the children is kept in screen coordinates, the common ground
                // between windows with different origins. A region is reduced to its bounding box
                // here, so children may be invalidated a little beyond its exact shape.
                POINT o = ClientScreenOrigin(*w);
                OffsetRect(&b, o.x, o.y);
                area = gdi::Region::FromRect(b);
            } else {
                // VisibleRegion already works in screen coordinates. The children are not cut out
                // of it, since they are the windows this area is meant for.
                area = VisibleRegion(*w, true, false);
            }
            for (HWND k : AllWindowsPreOrder())
                if (IsChild(h, k))
                    if (Window* kw = Find(k)) {
                        POINT o = ClientScreenOrigin(*kw);
                        gdi::Region part = area;
                        // Moves the shared area into the child's own client coordinates. An area
                        // (110, 110)-(150, 150) and a child whose client begins at (120, 120) give
                        // (-10, -10)-(30, 30), which the next step clips to the child's client
                        // area.
                        part.Translate(-o.x, -o.y);
                        RECT kc = ClientInWindow(*kw);
                        part = part.Intersected(gdi::Region::FromRect(0, 0, kc.right - kc.left, kc.bottom - kc.top));
                        kw->update = kw->update.United(part);
                        if (flags & RDW_ERASE)
                            kw->erase = true;
                    }
        }
    }
    if (flags & RDW_INTERNALPAINT)
        w->internalPaint = true;
    if (flags & RDW_VALIDATE)
        ValidateRect(h, r);
    // Both flags take the same path, so RDW_ERASENOW also sends the full WM_PAINT.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(h);
    return TRUE;
}

// Takes over the window's pending area and returns a DC that can draw only there. Each successful
// call must be matched by EndPaint, which deletes the DC, clears inPaint and brings the caret
// back.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    Window* w = Find(hwnd);
    if (!w || !ps)
        return HDC();
    HideCaretForPaint(hwnd);
    // The pending state is copied and cleared before WM_ERASEBKGND is sent. Whatever a handler
    // invalidates from then on collects in a fresh region and causes another paint, where clearing
    // it afterwards would lose it.
    gdi::Region area = w->update;
    bool erase = w->erase;
    w->update = gdi::Region();
    w->erase = false;
    w->internalPaint = false;
    w->inPaint = true;
    POINT o = ClientScreenOrigin(*w);
    gdi::Region vis = VisibleRegion(*w, true, (w->style & WS_CLIPCHILDREN) != 0);
    gdi::Region screenArea = area;
    screenArea.Translate(o.x, o.y);
    // The update area is in client coordinates and the visible region in screen coordinates, so
    // the first is shifted by the client origin before the two are intersected.
    HDC dc = gdi::CreateScreenDC(o, vis.Intersected(screenArea));
    ps->hdc = dc;
    ps->rcPaint = area.IsEmpty() ? RECT{} : area.Bounds();
    ps->fErase = TRUE;
    if (erase) {
        // The answer is passed on to the painter: fErase is false when the handler erased the
        // background and true when that is still left to do.
        ps->fErase = Send(hwnd, WM_ERASEBKGND, dc.value, 0) ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (ps && ps->hdc)
        DeleteDC(ps->hdc);
    // Looked up by handle, because the code that ran between BeginPaint and EndPaint may have
    // destroyed the window.
    if (Window* w = Find(hwnd))
        w->inPaint = false;
    ShowCaretAfterPaint(hwnd);
    return TRUE;
}

// Each call creates a new DC that starts at the client origin and is clipped to the window's
// visible part. The caller owns it and must hand it to ReleaseDC.
HDC GetDC(HWND hwnd)
{
    if (!hwnd)
        return gdi::CreateScreenDC(POINT{0, 0}, std::nullopt);
    Window* w = Find(hwnd);
    if (!w)
        return HDC();
    // The desktop is clipped around its children even without the style, so drawing on it does not
    // run over the windows that lie on top.
    bool clipChildren = (w->style & WS_CLIPCHILDREN) || hwnd == GetDesktopWindow();
    return gdi::CreateScreenDC(ClientScreenOrigin(*w), VisibleRegion(*w, true, clipChildren));
}

HDC GetWindowDC(HWND hwnd)
{
    if (!hwnd)
        return GetDC(hwnd);
    Window* w = Find(hwnd);
    if (!w)
        return HDC();
    // Here the clip region takes in the frame as well, and the origin is the window's corner; the
    // rectangles from Layout can therefore be used unchanged.
    gdi::Region vis = VisibleRegion(*w, false, false);
    if (w->style & WS_CLIPCHILDREN)
        for (HWND ch : w->children)
            if (Window* c = Find(ch); c && (c->style & WS_VISIBLE))
                vis = vis.Subtracted(gdi::Region::FromRect(ScreenRect(*c)));
    return gdi::CreateScreenDC(ScreenOrigin(*w), vis);
}

// The window is not needed, because GetDC and GetWindowDC make a separate DC for each call and
// releasing one simply deletes it.
int ReleaseDC(HWND, HDC hdc)
{
    if (!hdc)
        return 0;
    return DeleteDC(hdc) ? 1 : 0;
}

// Moves the pixels of an area by (dx, dy), carries the pending update region along and invalidates
// the strip that comes free. `scroll` selects the area that moves, the whole client area when
// null, and `clip` limits further where pixels may land.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    RECT c;
    GetClientRect(hwnd, &c);
    RECT area = scroll ? *scroll : c;
    IntersectRect(&area, &area, &c);
    RECT limit = area;
    if (clip)
        IntersectRect(&limit, &limit, clip);
    HDC dc = GetDC(hwnd);
    // The pixels that stay visible move; the strip they uncover is painted afresh.
    RECT src = area;
    RECT dst = area;
    OffsetRect(&dst, dx, dy);
    // Finds the destination first and derives the source from it, so the two have equal size. In a
    // client area of 100 by 100 with dy = -10, the destination is rows 0 to 89 and the source rows
    // 10 to 99.
    IntersectRect(&dst, &dst, &limit);
    src = dst;
    OffsetRect(&src, -dx, -dy);
    if (!IsRectEmpty(&dst)) {
        // Source and destination usually overlap on the screen. Going through a memory bitmap
        // keeps the copy from reading pixels it has already overwritten.
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, dst.right - dst.left, dst.bottom - dst.top);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, dst.right - dst.left, dst.bottom - dst.top, dc, src.left, src.top, SRCCOPY);
        BitBlt(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, mem, 0, 0, SRCCOPY);
        // The bitmap is taken out of the memory DC before it is deleted, so that it is not
        // destroyed while still selected.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    ReleaseDC(hwnd, dc);
    // What the move did not cover has no valid pixels: rows 90 to 99 in the example above. If the
    // shift is larger than the area, nothing is copied and the whole limit is repainted.
    gdi::Region uncovered = gdi::Region::FromRect(limit).Subtracted(gdi::Region::FromRect(dst));
    // Pending paint moves with the pixels.
    gdi::Region moved = w->update;
    moved.Translate(dx, dy);
    // Pending parts outside the scrolled area stay where they are; those inside are replaced by
    // their shifted copy, cut to the area. Rows 50 to 59 waiting for paint become rows 40 to 49
    // with dy = -10.
    w->update =
        w->update.Subtracted(gdi::Region::FromRect(area)).United(moved.Intersected(gdi::Region::FromRect(area)));
    w->update = w->update.United(uncovered);
    if (!uncovered.IsEmpty())
        w->erase = true;
    // Children move only when the whole client area scrolls. Their rectangles are changed directly
    // here, without WM_MOVE being sent.
    if (!scroll)
        for (HWND ch : w->children)
            if (Window* k = Find(ch))
                OffsetRect(&k->rect, dx, dy);
    return TRUE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

void DrawMenuBar(HWND hwnd)
{
    if (Window* w = Find(hwnd)) {
        // Set even for a hidden window, which then keeps the mark until its frame is painted.
        w->ncDirty = true;
        if (IsVisible(*w)) {
            DrawNonClient(*w);
            w->ncDirty = false;
        }
    }
}

// ---- default procedure ----

namespace {

// One handler a message; each gets the window's record, found before the call (a handler
// that sends messages looks it up again afterwards, as the window may be gone).
using DefHandler = LRESULT (*)(HWND hwnd, Window* w, WPARAM wParam, LPARAM lParam);

// Both halves are read as signed, because screen coordinates can be negative: a low word of 0xFFF6
// is x = -10, not 65526.
POINT PointOfParam(LPARAM lParam)
{
    return POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
                 static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
}

LRESULT DefAnswerTrue(HWND, Window*, WPARAM, LPARAM) { return TRUE; }
// For WM_VKEYTOITEM and WM_CHARTOITEM, -1 tells the list box to carry out its own action for the
// key.
LRESULT DefAnswerMinusOne(HWND, Window*, WPARAM, LPARAM) { return -1; }

LRESULT DefNcHitTest(HWND, Window* w, WPARAM, LPARAM lParam) { return NonClientHitTest(*w, PointOfParam(lParam)); }

LRESULT DefNcPaint(HWND hwnd, Window* w, WPARAM, LPARAM)
{
    DrawNonClient(*w);
    if ((w = Find(hwnd)) != nullptr)
        w->ncDirty = false;
    return 0;
}

LRESULT DefNcActivate(HWND, Window* w, WPARAM, LPARAM)
{
    // Only marks the frame, so the caption changes colour when the frame is next painted. TRUE
    // lets the change of activation go ahead.
    w->ncDirty = true;
    return TRUE;
}

LRESULT DefActivate(HWND hwnd, Window*, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(static_cast<DWORD>(lParam))) {
        HWND focus = GetFocus();
        // Focus that is already on the window or one of its descendants stays put; otherwise
        // activation would take it away from a control inside the window.
        if (focus != hwnd && !IsChild(hwnd, focus))
            SetFocus(hwnd);
    }
    return 0;
}

LRESULT DefMouseActivate(HWND, Window* w, WPARAM wParam, LPARAM lParam)
{
    if (w->style & WS_CHILD) {
        // The parent is asked first and any nonzero answer is final. As its own default does the
        // same, the question can climb the whole chain of child windows.
        LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r)
            return r;
    }
    return MA_ACTIVATE;
}

LRESULT DefSetCursor(HWND, Window* w, WPARAM wParam, LPARAM lParam)
{
    if (w->style & WS_CHILD)
        if (SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
    // The hit code must be read as signed, because HTERROR is negative and would not match
    // otherwise.
    int hit = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
    if (hit == HTCLIENT) {
        if (w->cls->wc.hCursor) {
            SetCursor(w->cls->wc.hCursor);
            return TRUE;
        }
        return FALSE;
    }
    // The high word holds the mouse message behind this one, so the beep comes with a press on a
    // window that cannot take it and not with mere movement.
    if (hit == HTERROR && HIWORD(static_cast<DWORD>(lParam)) == WM_LBUTTONDOWN)
        MessageBeep(0);
    LPCSTR shape = IDC_ARROW;
    switch (hit) {
    case HTLEFT:
    case HTRIGHT: shape = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: shape = IDC_SIZENS; break;
    // Opposite corners share a pointer because they are dragged along the same diagonal.
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
    default: break;
    }
    SetCursor(LoadCursor(HINSTANCE(), shape));
    return FALSE;
}

LRESULT DefEraseBackground(HWND hwnd, Window* w, WPARAM wParam, LPARAM)
{
    HBRUSH b = ClassBrush(w->cls->wc.hbrBackground);
    // Without a class brush the answer 0 reports that nothing was erased, and BeginPaint passes
    // that on to the painter through fErase.
    if (!b)
        return 0;
    RECT c;
    GetClientRect(hwnd, &c);
    HDC dc(static_cast<uint16_t>(wParam));
    FillRect(dc, &c, b);
    return 1;
}

// Draws nothing itself, but the pair is still needed: BeginPaint sends the pending erase and
// clears the update region. Without it the window would stay due for painting.
LRESULT DefPaint(HWND hwnd, Window*, WPARAM, LPARAM)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT DefGetText(HWND, Window* w, WPARAM wParam, LPARAM lParam)
{
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    // wParam is the buffer size including the closing zero. The text "Hello" with a size of 4
    // copies three characters, "Hel", and returns 3; the size of 0 is refused above, as the
    // subtraction would wrap.
    size_t n = std::min<size_t>(w->text.size(), wParam - 1u);
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT DefGetTextLength(HWND, Window* w, WPARAM, LPARAM) { return static_cast<LRESULT>(w->text.size()); }

LRESULT DefSetText(HWND, Window* w, WPARAM, LPARAM lParam)
{
    // A null pointer counts as an empty text.
    w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    DesktopFrameTextChanged(*w);
    if (CaptionHeight(*w)) {
        w->ncDirty = true;
        if (IsVisible(*w))
            DrawNonClient(*w);
    }
    return TRUE;
}

LRESULT DefClose(HWND hwnd, Window*, WPARAM, LPARAM)
{
    DestroyWindow(hwnd);
    return 0;
}

// Derives the older WM_SIZE and WM_MOVE from the new position. A window procedure that handles
// this message without passing it on therefore gets neither of them from here.
LRESULT DefWindowPosChanged(HWND hwnd, Window* w, WPARAM, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!wp)
        return 0;
    RECT c = ClientInWindow(*w);
    if (!(wp->flags & SWP_NOSIZE))
        Send(hwnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
    // The window is looked up again because the WM_SIZE handler may have destroyed it. WM_MOVE
    // reports the client corner: a window at x = 50 whose client begins 4 pixels in gives 54.
    if (!(wp->flags & SWP_NOMOVE) && (w = Find(hwnd)) != nullptr)
        Send(hwnd, WM_MOVE, 0,
             MAKELPARAM(static_cast<WORD>(w->rect.left + c.left), static_cast<WORD>(w->rect.top + c.top)));
    return 0;
}

LRESULT DefCtlColor(HWND, Window*, WPARAM wParam, LPARAM)
{
    HDC dc(static_cast<uint16_t>(wParam));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    // The answer is the brush handle as a number; the control's background is painted with it, so
    // it matches the colours set on the DC.
    return GetSysColorBrush(COLOR_WINDOW).value;
}

// Turns a press on a part of the frame into its action. Most parts end in a WM_SYSCOMMAND sent to
// the window, so its own procedure can step in before DefSysCommand acts.
LRESULT DefNcLButtonDown(HWND hwnd, Window* w, WPARAM wParam, LPARAM lParam)
{
    // A click on an icon restores its window.
    if (IsIcon(*w)) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
        return 0;
    }
    switch (static_cast<LRESULT>(wParam)) {
    case HTMENU: {
        int index = MenuBarItemAt(*w, PointOfParam(lParam));
        if (index >= 0)
            TrackMenuBar(hwnd, index, false);
        return 0;
    }
    case HTVSCROLL:
    case HTHSCROLL: TrackWindowScrollBar(hwnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, PointOfParam(lParam)); return 0;
    case HTMINBUTTON:
    case HTMAXBUTTON:
        // Tracking runs its own message loop, so the window may be gone when it returns. The fresh
        // lookup also makes the choice between restore and maximize use the present state.
        if (TrackCaptionBox(hwnd, static_cast<LRESULT>(wParam)) && (w = Find(hwnd)) != nullptr)
            SendMessage(hwnd, WM_SYSCOMMAND,
                        wParam == HTMINBUTTON ? SC_MINIMIZE
                        : w->maximized        ? SC_RESTORE
                                              : SC_MAXIMIZE,
                        lParam);
        return 0;
    case HTSYSMENU:
        if (w->style & WS_SYSMENU)
            TrackSystemMenu(hwnd);
        return 0;
    case HTCAPTION:
        // The low bits of a drag's command carry where it began (the hit code, or the
        // border as 1..8 counted from HTLEFT).
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        return 0;
    default:
        // HTLEFT to HTBOTTOMRIGHT are consecutive, so one subtraction gives the border number:
        // HTTOP is 12 and HTLEFT 10, which makes 3. SysSizeMove reverses it with 10 + 3 - 1 = 12.
        if (static_cast<LRESULT>(wParam) >= HTLEFT && static_cast<LRESULT>(wParam) <= HTBOTTOMRIGHT)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(wParam - HTLEFT + 1), lParam);
        return 0;
    }
}

LRESULT DefNcRButtonUp(HWND hwnd, Window* w, WPARAM wParam, LPARAM)
{
    // The right button on an icon or a caption opens the system menu.
    if (!(w->style & WS_CHILD) && (w->style & WS_SYSMENU) && (wParam == HTCAPTION || wParam == HTSYSMENU))
        TrackSystemMenu(hwnd);
    return 0;
}

LRESULT DefNcLButtonDblClk(HWND hwnd, Window* w, WPARAM wParam, LPARAM lParam)
{
    if (IsIcon(*w)) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
        return 0;
    }
    // A double click on the caption toggles between maximized and restored, but only in a window
    // that has a maximize box.
    if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        SendMessage(hwnd, WM_SYSCOMMAND, w->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
    else if (wParam == HTSYSMENU && (w->style & WS_SYSMENU))
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
    return 0;
}

// SC_MOVE and SC_SIZE: the low bits say where the drag began (0: from the keyboard).
void SysSizeMove(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    UINT low = wParam & 0x000F;
    POINT p = PointOfParam(lParam);
    if ((wParam & 0xFFF0) == SC_MOVE)
        SizeMoveLoop(hwnd, HTCAPTION, p, low == 0);
    else
        SizeMoveLoop(hwnd, low ? HTLEFT + static_cast<LRESULT>(low) - 1 : HTBOTTOMRIGHT, p, low == 0);
}

// SC_KEYMENU: lParam holds the key pressed with Alt (0: Alt or F10 alone).
void SysKeyMenu(HWND hwnd, Window* w, LPARAM lParam)
{
    BYTE ch = static_cast<BYTE>(LOWORD(static_cast<DWORD>(lParam)));
    if (ch == ' ' && w->desktopFrame)
        return;  // the desktop window's menu is the window manager's
    if (ch == ' ' && !(w->style & WS_CHILD) && (w->style & WS_SYSMENU)) {
        TrackSystemMenu(hwnd, true);
        return;
    }
    if (!ch && w->minimized)
        return;  // an icon has no menu bar
    if (!ch) {
        TrackMenuBar(hwnd, -1, true);
        return;
    }
    // Looks for the menu bar item that the key selects; a negative index means none, and the beep
    // tells the user so.
    int index = MenuBarMnemonic(hwnd, ch);
    if (index >= 0)
        TrackMenuBar(hwnd, index, true);
    else
        MessageBeep(0);
}

LRESULT DefSysCommand(HWND hwnd, Window* w, WPARAM wParam, LPARAM lParam)
{
    // The low four bits may carry where a drag began, so they are masked off before the command is
    // compared.
    switch (wParam & 0xFFF0) {
    case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_MOVE:
    case SC_SIZE:
        // The desktop window is moved and sized by the window manager, from its own frame.
        if (!w->desktopFrame)
            SysSizeMove(hwnd, wParam, lParam);
        break;
    case SC_KEYMENU: SysKeyMenu(hwnd, w, lParam); break;
    default: break;
    }
    return 0;
}

LRESULT DefSysKeyDown(HWND hwnd, Window*, WPARAM wParam, LPARAM lParam)
{
    if (wParam == VK_MENU) {
        // Bit 30 is set when the key was already down, as in auto-repeat. Only the first press of
        // Alt resets the flag; a repeat must not erase the memory of a shortcut typed while Alt is
        // held.
        if (!(static_cast<DWORD>(lParam) & (1u << 30)))
            g_altChorded = false;
    } else if (GetKeyState(VK_MENU) & 0x8000) {
        g_altChorded = true;
    }
    // The command goes to the top-level window, so Alt+F4 closes the whole window even when a
    // child has the focus.
    if (wParam == VK_F4 && (GetKeyState(VK_MENU) & 0x8000))
        SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

LRESULT DefSysKeyUp(HWND hwnd, Window*, WPARAM wParam, LPARAM)
{
    // The menu bar opens on release, once it is clear that Alt was pressed alone. With Alt down, F
    // down, Alt up, the flag is set by F and the bar stays closed. F10 does not depend on the
    // flag.
    if (wParam == VK_F10 || (wParam == VK_MENU && !g_altChorded)) {
        HWND top = TopLevelOf(hwnd);
        if (Window* t = Find(top); t && HasMenuBar(*t))
            SendMessage(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    }
    if (wParam == VK_MENU)
        g_altChorded = false;
    return 0;
}

LRESULT DefSysChar(HWND hwnd, Window*, WPARAM wParam, LPARAM lParam)
{
    // Alt+Space opens the system menu of the top-level window (SC_KEYMENU with ' ');
    // a space without Alt (keys go to a window without focus as system keys) does not.
    if (wParam != VK_SPACE || (static_cast<DWORD>(lParam) & (1u << 29)))
        SendMessage(TopLevelOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    return 0;
}

// A child that does not take the wheel hands it to its parent.
LRESULT DefMouseWheel(HWND, Window* w, WPARAM wParam, LPARAM lParam)
{
    // The parent's default does the same, so the message climbs until a window handles it or one
    // without WS_CHILD is reached.
    if ((w->style & WS_CHILD) && w->parent)
        return SendMessage(w->parent, WM_MOUSEWHEEL, wParam, lParam);
    return 0;
}

// Messages without a handler answer 0.
DefHandler DefHandlerOf(UINT msg)
{
    switch (msg) {
    case WM_NCCREATE: return DefAnswerTrue;
    case WM_NCHITTEST: return DefNcHitTest;
    case WM_NCPAINT: return DefNcPaint;
    case WM_NCACTIVATE: return DefNcActivate;
    case WM_ACTIVATE: return DefActivate;
    case WM_MOUSEACTIVATE: return DefMouseActivate;
    case WM_SETCURSOR: return DefSetCursor;
    case WM_MOUSEWHEEL: return DefMouseWheel;
    case WM_ERASEBKGND: return DefEraseBackground;
    case WM_PAINT: return DefPaint;
    case WM_GETTEXT: return DefGetText;
    case WM_GETTEXTLENGTH: return DefGetTextLength;
    case WM_SETTEXT: return DefSetText;
    case WM_CLOSE: return DefClose;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return DefAnswerTrue;
    case WM_WINDOWPOSCHANGED: return DefWindowPosChanged;
    case WM_CTLCOLOR: return DefCtlColor;
    case WM_NCLBUTTONDOWN: return DefNcLButtonDown;
    case WM_NCRBUTTONUP: return DefNcRButtonUp;
    case WM_NCLBUTTONDBLCLK: return DefNcLButtonDblClk;
    case WM_SYSCOMMAND: return DefSysCommand;
    case WM_SYSKEYDOWN: return DefSysKeyDown;
    case WM_SYSKEYUP: return DefSysKeyUp;
    case WM_SYSCHAR: return DefSysChar;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: return DefAnswerMinusOne;
    default: return nullptr;
    }
}

}  // namespace

// The answer for messages a window procedure does not handle itself. The window is looked up once
// and its record given to the handler; an unknown window or a message without a handler gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    DefHandler handler = DefHandlerOf(msg);
    return handler ? handler(hwnd, w, wParam, lParam) : 0;
}

// ---- colours and metrics ----

COLORREF GetSysColor(int index) { return index >= 0 && index < 21 ? g_sysColors[static_cast<size_t>(index)] : 0; }

// Makes the brush on first use and returns the same handle from then on, as long as the object
// exists. Callers do not own the result.
HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= 21)
        return HBRUSH();
    // The object table is asked rather than the handle tested for null, so a slot whose brush has
    // disappeared is also filled anew.
    if (!gdi::Lookup<gdi::BrushObject>(g_sysBrushes[index].value, gdi::ObjKind::Brush)) {
        g_sysBrushes[index] = CreateSolidBrush(g_sysColors[static_cast<size_t>(index)]);
        // Shared by every window: nobody's DeleteObject may take it from the others.
        if (gdi::GdiObject* made = gdi::ObjectTable::Instance().Find(g_sysBrushes[index].value))
            gdi::ObjectTable::Instance().MakeStock(made);
    }
    return g_sysBrushes[index];
}

// Changes several colours at once. An index out of range is skipped, and the remaining pairs still
// take effect.
void SetSysColors(int count, const int* indices, const COLORREF* colors)
{
    if (count <= 0 || !indices || !colors)
        return;
    for (int i = 0; i < count; ++i) {
        int index = indices[i];
        if (index < 0 || index >= 21)
            continue;
        // A COLORREF holds its three colour bytes in the low 24 bits; the top byte is dropped so
        // that the table contains plain colours.
        g_sysColors[static_cast<size_t>(index)] = colors[i] & 0x00FFFFFF;
        // The brushes change before any message goes out, so windows that redraw in answer to
        // WM_SYSCOLORCHANGE already get the new colours.
        RecolourSysBrush(index);
    }
    // Every top-level window hears of it (frames pass it on to their bars), then all of
    // the screen is drawn again in the new colours.
    for (HWND top : std::vector<HWND>(user::Desktop().children))
        if (user::Find(top))
            SendMessage(top, WM_SYSCOLORCHANGE, 0, 0);
    user::InvalidateScreenArea(gdi::Region::FromRect(0, 0, user::ScreenWidth(), user::ScreenHeight()));
}

// Apart from the screen size, the values are fixed and in pixels. Layout and DrawIconic take their
// sizes from here, so a change alters both drawing and hit testing. An unknown index gives 0.
int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    case SM_CYFULLSCREEN: return ScreenHeight() - GetSystemMetrics(SM_CYCAPTION);
    case SM_CXVSCROLL:
    case SM_CXHSCROLL: return 17;
    case SM_CYHSCROLL:
    case SM_CYVSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 18;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: return 100;
    case SM_CYMIN: return 28;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMINTRACK: return 100;
    case SM_CYMINTRACK: return 28;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 64;
    default: return 0;
    }
}

// ---- scroll bars ----

namespace {
// Gives the stored state of a window's own bar, or null for an unknown window or any other bar
// code. The pointer refers into the window's record, so it must not be kept across a call that can
// destroy the window.
ScrollInfo* Bar(HWND hwnd, int bar)
{
    Window* w = Find(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT))
        return nullptr;
    return &w->scroll[bar];
}
void RedrawBars(HWND hwnd)
{
    if (Window* w = Find(hwnd); w && IsVisible(*w))
        DrawNonClient(*w);
}
// Adds or removes the style bit and lets the window adapt to its new client area. If the bar is
// already in the wanted state it returns early, so repeated calls cause no size messages.
void SetBarShown(HWND hwnd, int bar, bool show)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (static_cast<bool>(w->style & flag) == show)
        return;
    if (show)
        w->style |= flag;
    else
        w->style &= ~flag;
    // The client area changed: the window hears of its new size.
    SetWindowPos(hwnd, HWND(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RECT c;
    GetClientRect(hwnd, &c);
    // Sent explicitly because the call above carries SWP_NOSIZE, for which DefWindowPosChanged
    // sends no WM_SIZE. The client rectangle starts at (0, 0), so its right and bottom are the
    // width and height.
    Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
}
}  // namespace

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    if (bar == SB_CTL)
        return static_cast<int>(SendMessage(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    ScrollInfo* si = Bar(hwnd, bar);
    if (!si)
        return 0;
    int old = si->pos;
    // The position is held within the range: 15 in a range of 0 to 10 becomes 10. The inner max
    // guards against a range whose end lies below its start, since std::clamp needs ordered
    // bounds.
    si->pos = std::clamp(pos, si->min, std::max(si->min, si->max));
    if (redraw)
        RedrawBars(hwnd);
    // Returns the position before the change, also when the new one was clamped.
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    if (bar == SB_CTL)
        return static_cast<int>(SendMessage(hwnd, SBM_GETPOS, 0, 0));
    ScrollInfo* si = Bar(hwnd, bar);
    return si ? si->pos : 0;
}

// Stores the range, pulls the position into it and shows or hides the bar to match.
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    if (bar == SB_CTL) {
        // A control receives both limits packed into one lParam, 16 bits each, so values beyond
        // that width are cut.
        SendMessage(hwnd, SBM_SETRANGE, redraw, MAKELPARAM(static_cast<WORD>(minPos), static_cast<WORD>(maxPos)));
        return;
    }
    ScrollInfo* si = Bar(hwnd, bar);
    if (!si)
        return;
    si->min = minPos;
    si->max = maxPos;
    si->pos = std::clamp(si->pos, minPos, std::max(minPos, maxPos));
    // Equal limits leave nothing to scroll, so the bar is hidden, and a real range brings it back.
    // This happens whatever `redraw` says and can send WM_SIZE, so `si` is not used after this
    // point.
    SetBarShown(hwnd, bar, minPos != maxPos);
    if (redraw)
        RedrawBars(hwnd);
}

void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos)
{
    if (bar == SB_CTL) {
        DWORD r = static_cast<DWORD>(SendMessage(hwnd, SBM_GETRANGE, 0, 0));
        if (minPos)
            *minPos = static_cast<int16_t>(LOWORD(r));
        if (maxPos)
            *maxPos = static_cast<int16_t>(HIWORD(r));
        return;
    }
    ScrollInfo* si = Bar(hwnd, bar);
    // Either pointer may be null when the caller wants just one limit. An unknown window gives 0
    // for both.
    if (minPos)
        *minPos = si ? si->min : 0;
    if (maxPos)
        *maxPos = si ? si->max : 0;
}

void ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (bar == SB_BOTH) {
        // Each bar is switched on its own, so a window whose two bars both change gets two size
        // messages, the first with only the horizontal bar changed.
        SetBarShown(hwnd, SB_HORZ, show);
        SetBarShown(hwnd, SB_VERT, show);
    } else if (bar == SB_HORZ || bar == SB_VERT) {
        SetBarShown(hwnd, bar, show);
    }
}
