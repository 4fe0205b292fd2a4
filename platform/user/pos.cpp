// Showing, moving, sizing and z-order.
#include "platform/user/wm.h"

#include <algorithm>

using namespace user;

namespace {

void Restack(Window& w, HWND insertAfter)
{
    Window* p = Find(w.parent);
    if (!p)
        return;
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
    if (insertAfter == HWND_BOTTOM) {
        c.push_back(w.hwnd);
        return;
    }
    auto it = std::find(c.begin(), c.end(), insertAfter);
    if (!insertAfter || it == c.end())
        c.insert(c.begin(), w.hwnd);
    else
        c.insert(it + 1, w.hwnd);
}

}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = Find(hwnd);
    if (!w || hwnd == GetDesktopWindow())
        return FALSE;
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    wp.x = x;
    wp.y = y;
    wp.cx = cx;
    wp.cy = cy;
    wp.flags = flags;
    if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE))
        wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE))
        wp.flags &= ~SWP_HIDEWINDOW;
    if (!(wp.flags & SWP_NOMOVE) && x == w->rect.left && y == w->rect.top)
        wp.flags |= SWP_NOMOVE;
    if (!(wp.flags & SWP_NOSIZE) && cx == w->rect.right - w->rect.left && cy == w->rect.bottom - w->rect.top)
        wp.flags |= SWP_NOSIZE;
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if ((w = Find(hwnd)) == nullptr)
        return FALSE;

    gdi::Region before = VisibleRegion(*w, false, false);
    bool wasVisible = IsVisible(*w);
    if (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE)) {
        RECT r = w->rect;
        if (!(wp.flags & SWP_NOMOVE))
            OffsetRect(&r, wp.x - r.left, wp.y - r.top);
        if (!(wp.flags & SWP_NOSIZE)) {
            r.right = r.left + std::max(wp.cx, 0);
            r.bottom = r.top + std::max(wp.cy, 0);
        }
        w->rect = r;
    }
    if (!(wp.flags & SWP_NOZORDER))
        Restack(*w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;

    bool changed = !(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE) || !(wp.flags & SWP_NOZORDER) ||
                   (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED));
    if (changed && !(wp.flags & SWP_NOREDRAW)) {
        // What the window left is painted by the windows beneath; the window itself
        // paints all of itself where it now shows.
        gdi::Region after = VisibleRegion(*w, false, false);
        InvalidateScreenArea(before.Subtracted(after));
        if (IsVisible(*w) && (wasVisible != IsVisible(*w) || !(wp.flags & SWP_NOSIZE) || !(wp.flags & SWP_NOMOVE) ||
                              (wp.flags & SWP_FRAMECHANGED) || !(wp.flags & SWP_NOZORDER))) {
            RECT c = ClientInWindow(*w);
            w->update = gdi::Region::FromRect(0, 0, c.right - c.left, c.bottom - c.top);
            w->erase = true;
            w->ncDirty = true;
            // Children move with their parent and paint again too.
            for (HWND h : AllWindowsPreOrder())
                if (Window* k = Find(h); k && h != hwnd && IsChild(hwnd, h) && IsVisible(*k)) {
                    RECT kc = ClientInWindow(*k);
                    k->update = gdi::Region::FromRect(0, 0, kc.right - kc.left, kc.bottom - kc.top);
                    k->erase = true;
                    k->ncDirty = true;
                }
        }
    }
    bool activate = !(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && IsVisible(*w) &&
                    ((wp.flags & SWP_SHOWWINDOW) || !(wp.flags & SWP_NOZORDER));
    if (activate)
        SetActiveWindow(hwnd);
    if ((wp.flags & SWP_HIDEWINDOW) && (w = Find(hwnd)) != nullptr) {
        if (GetActiveWindow() == hwnd) {
            // The owner, or the next visible top-level window, becomes active.
            HWND next = w->owner;
            if (!IsWindowVisible(next) || !IsWindowEnabled(next)) {
                next = HWND();
                for (HWND t : Desktop().children)
                    if (t != hwnd && IsWindowVisible(t) && IsWindowEnabled(t)) {
                        next = t;
                        break;
                    }
            }
            SetActiveWindow(next);
        }
        HWND focus = GetFocus();
        if (focus == hwnd || IsChild(hwnd, focus))
            SetFocus(HWND());
    }
    if (!Find(hwnd))
        return TRUE;
    wp.x = Find(hwnd)->rect.left;
    wp.y = Find(hwnd)->rect.top;
    wp.cx = Find(hwnd)->rect.right - wp.x;
    wp.cy = Find(hwnd)->rect.bottom - wp.y;
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint)
{
    return SetWindowPos(hwnd, HWND(), x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd)
{
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int cmd)
{
    Window* w = Find(hwnd);
    if (!w || hwnd == GetDesktopWindow())
        return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    bool noActivate = cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE ||
                      (w->style & WS_CHILD) || cmd == SW_HIDE;
    UINT flags = SWP_NOZORDER | (noActivate ? SWP_NOACTIVATE : 0);
    int x = 0, y = 0, cx = 0, cy = 0;
    bool place = false;
    if (cmd == SW_SHOWMAXIMIZED && !w->maximized) {
        if (!w->minimized)
            w->normalRect = w->rect;
        RECT area;
        if (w->style & WS_CHILD)
            GetClientRect(w->parent, &area);
        else
            area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        int b = BorderWidth(*w);
        x = area.left - b;
        y = area.top - b;
        cx = area.right - area.left + 2 * b;
        cy = area.bottom - area.top + 2 * b;
        w->maximized = true;
        w->minimized = false;
        place = true;
    } else if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && (w->maximized || w->minimized)) {
        x = w->normalRect.left;
        y = w->normalRect.top;
        cx = w->normalRect.right - x;
        cy = w->normalRect.bottom - y;
        w->maximized = w->minimized = false;
        place = true;
    } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
        if (!w->minimized && !w->maximized)
            w->normalRect = w->rect;
        w->minimized = true;
        w->maximized = false;
    }
    if (show != static_cast<bool>(wasVisible)) {
        Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!Find(hwnd))
            return wasVisible;
    }
    if (!place)
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    if (show && !noActivate)
        flags &= ~SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, x, y, cx, cy, flags);
    if (place && Find(hwnd)) {
        RECT c;
        GetClientRect(hwnd, &c);
        Send(hwnd, WM_SIZE, Find(hwnd)->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    }
    return wasVisible;
}

HWND SetParent(HWND hwnd, HWND parent)
{
    Window* w = Find(hwnd);
    Window* p = parent ? Find(parent) : &Desktop();
    if (!w || !p || hwnd == parent || IsChild(hwnd, parent))
        return HWND();
    HWND old = w->parent;
    bool visible = IsVisible(*w);
    gdi::Region before = VisibleRegion(*w, false, false);
    if (Window* op = Find(old)) {
        auto& c = op->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    w->parent = p->hwnd;
    p->children.insert(p->children.begin(), hwnd);
    if (visible)
        InvalidateScreenArea(before);
    if (IsVisible(*w))
        InvalidateScreenArea(VisibleRegion(*w, false, false));
    return old;
}
