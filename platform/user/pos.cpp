// Showing, moving, sizing and z-order.
#include "platform/gdi/dc_internal.h"
#include "platform/user/wm.h"

#include <algorithm>

using namespace user;

namespace {

// Changes where windows are, how large, in which order and whether they show. ShowWindow,
// MoveWindow, BringWindowToTop, ShowOwnedPopups and ResizeScreen work out a rectangle and flags,
// then hand them to SetWindowPos, which alters the window, marks what must be painted and passes
// on activation and focus. SetParent relinks the window lists itself. The order of a parent's
// children list is the z-order, front first. Messages sent on the way can destroy the window, so a
// pointer from Find has to be looked up again by handle after them.
void Restack(Window& w, HWND insertAfter)
{
    Window* p = Find(w.parent);
    if (!p)
        return;
    auto& c = p->children;
    // The window leaves the list before the new place is searched, so it never appears twice. With
    // children A, B, C, putting A after B gives B, C and then B, A, C.
    c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
    if (insertAfter == HWND_BOTTOM) {
        c.push_back(w.hwnd);
        return;
    }
    auto it = std::find(c.begin(), c.end(), insertAfter);
    // A null handle, or one that is not among the siblings, puts the window in front of them all.
    if (!insertAfter || it == c.end())
        c.insert(c.begin(), w.hwnd);
    else
        c.insert(it + 1, w.hwnd);
}

// After a window became an icon: the next visible top-level window that is neither an
// icon nor owned by it takes the activation; with none, the icon stays active (so its
// system menu still answers the keyboard).
void ActivateNextTopLevel(HWND icon)
{
    // SetActiveWindow may lead to changes in this list, so the loop must not go on after it; the
    // return sees to that.
    for (HWND t : Desktop().children) {
        Window* o = Find(t);
        if (t != icon && o && !o->minimized && IsWindowVisible(t) && IsWindowEnabled(t) && o->owner != icon) {
            SetActiveWindow(t);
            return;
        }
    }
}

}  // namespace

// Settles the flags first, lets the window edit them through WM_WINDOWPOSCHANGING, applies the
// result, then repaints, activates and reports with WM_WINDOWPOSCHANGED. After the first message
// the wp fields count, no longer the parameters.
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
    // A show of a shown window or a hide of a hidden one is dropped, so the later steps that test
    // these flags do not repaint or pass on the activation for nothing.
    if ((flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE))
        wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE))
        wp.flags &= ~SWP_HIDEWINDOW;
    if (w->desktopFrame && !FittingDesktopFrame() && (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE))) {
        // The frame keeps the screen; what moves and sizes is the desktop window.
        RECT r = DesktopFramePlacement();
        // The move comes before the sizing because right and bottom are counted from the new left
        // and top. A placement of (10,10)-(110,60) moved to 30,20 becomes (30,20)-(130,70).
        if (!(flags & SWP_NOMOVE))
            OffsetRect(&r, x - r.left, y - r.top);
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        }
        PlaceDesktopFrame(r);
        // The request has been carried out on the desktop window, so the frame's own rect must
        // stay untouched below.
        wp.flags |= SWP_NOMOVE | SWP_NOSIZE;
    }
    // A move or size that changes nothing becomes a flag, which keeps it from counting as a change
    // and causing a repaint.
    if (!(wp.flags & SWP_NOMOVE) && x == w->rect.left && y == w->rect.top)
        wp.flags |= SWP_NOMOVE;
    if (!(wp.flags & SWP_NOSIZE) && cx == w->rect.right - w->rect.left && cy == w->rect.bottom - w->rect.top)
        wp.flags |= SWP_NOSIZE;
    // The handler may rewrite position, size, order and flags in wp, and may also destroy the
    // window.
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if ((w = Find(hwnd)) == nullptr)
        return FALSE;

    // Region and visibility must be taken before rect, order and style change; the repaint
    // compares them with the state afterwards.
    gdi::Region before = VisibleRegion(*w, false, false);
    bool wasVisible = IsVisible(*w);
    if (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE)) {
        RECT r = w->rect;
        // OffsetRect shifts all four edges, so a move without a new size keeps width and height.
        if (!(wp.flags & SWP_NOMOVE))
            OffsetRect(&r, wp.x - r.left, wp.y - r.top);
        if (!(wp.flags & SWP_NOSIZE)) {
            // A negative width or height is taken as zero, so right and bottom never lie before
            // left and top.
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

    // A call without SWP_NOZORDER counts as a change even when the window ends up at the same
    // place in the list.
    bool changed = !(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE) || !(wp.flags & SWP_NOZORDER) ||
                   (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED));
    if (changed && !(wp.flags & SWP_NOREDRAW)) {
        // What the window left is painted by the windows beneath; the window itself
        // paints all of itself where it now shows.
        gdi::Region after = VisibleRegion(*w, false, false);
        // Only what was covered before and is not now goes to the others: an unobstructed window
        // moved 30 pixels to the right uncovers a strip 30 wide at its old left edge.
        InvalidateScreenArea(before.Subtracted(after));
        if (IsVisible(*w) && (wasVisible != IsVisible(*w) || !(wp.flags & SWP_NOSIZE) || !(wp.flags & SWP_NOMOVE) ||
                              (wp.flags & SWP_FRAMECHANGED) || !(wp.flags & SWP_NOZORDER))) {
            RECT c = ClientInWindow(*w);
            // The update region is in client coordinates, hence the start at 0,0 and the
            // subtraction of the client area's offset inside the window.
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
    // Only a visible window without WS_CHILD is activated, and only when it is being shown or its
    // z-order was set. A plain move or resize with SWP_NOZORDER leaves the activation alone.
    bool activate = !(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && IsVisible(*w) &&
                    ((wp.flags & SWP_SHOWWINDOW) || !(wp.flags & SWP_NOZORDER));
    if (activate)
        SetActiveWindow(hwnd);
    // Looked up again because the activation above may have ended the window.
    if ((wp.flags & SWP_HIDEWINDOW) && (w = Find(hwnd)) != nullptr) {
        if (GetActiveWindow() == hwnd) {
            // The owner, or the next visible top-level window, becomes active.
            HWND next = w->owner;
            // An owner that is hidden or disabled cannot take over, so the desktop's children are
            // searched from the front.
            if (!IsWindowVisible(next) || !IsWindowEnabled(next)) {
                // If the search finds nothing this null handle is what gets activated, leaving no
                // window chosen.
                next = HWND();
                for (HWND t : Desktop().children)
                    if (t != hwnd && IsWindowVisible(t) && IsWindowEnabled(t)) {
                        next = t;
                        break;
                    }
            }
            SetActiveWindow(next);
        }
        // Focus may sit on a descendant rather than the window itself; both cases must give it up,
        // or keys would go to something hidden.
        HWND focus = GetFocus();
        if (focus == hwnd || IsChild(hwnd, focus))
            SetFocus(HWND());
    }
    // The change was made before the window went away, so this still counts as success.
    if (!Find(hwnd))
        return TRUE;
    // The final place is written back because the fields can hold ignored values: a caller passing
    // SWP_NOMOVE and SWP_NOSIZE usually gives zeros.
    wp.x = Find(hwnd)->rect.left;
    wp.y = Find(hwnd)->rect.top;
    wp.cx = Find(hwnd)->rect.right - wp.x;
    wp.cy = Find(hwnd)->rect.bottom - wp.y;
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

// Keeps z-order and activation; with repaint false, SWP_NOREDRAW skips the whole invalidation
// step.
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint)
{
    return SetWindowPos(hwnd, HWND(), x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Turns the command into state flags, a rectangle and SetWindowPos flags, then sends WM_SIZE if
// the state changed. The result tells whether the window was visible before, not whether the call
// succeeded.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    Window* w = Find(hwnd);
    if (!w || hwnd == GetDesktopWindow())
        return FALSE;
    w->hiddenWithOwner = false;  // shown or hidden by the program, it stays as the program says
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    // The window hears of it before anything changes, so that it may take its role first
    // (the framework's main frame becomes the desktop window's here).
    if (show != static_cast<bool>(wasVisible)) {
        Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if ((w = Find(hwnd)) == nullptr)
            return wasVisible;
    }
    if (w->desktopFrame)
        return ShowDesktopFrame(hwnd, cmd, wasVisible);
    bool noActivate = cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWMINNOACTIVE ||
                      (w->style & WS_CHILD) || cmd == SW_HIDE;
    // Order is kept by default; further down an activating show removes SWP_NOZORDER, and the
    // window then goes to the top.
    UINT flags = SWP_NOZORDER | (noActivate ? SWP_NOACTIVATE : 0);
    int x = 0, y = 0, cx = 0, cy = 0;
    bool place = false;
    // An icon may refuse to open; restored, it goes back to the state it was minimized from.
    if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED) && w->minimized &&
        !(w->style & WS_CHILD)) {
        // A zero answer leaves the icon as it is. The window is looked up again only after the
        // answer, since the handler may have destroyed it.
        if (!Send(hwnd, WM_QUERYOPEN, 0, 0) || !(w = Find(hwnd)))
            return wasVisible;
        // Changing the command here sends the restore through the maximize branch below.
        if (cmd == SW_RESTORE && w->restoreMaximized)
            cmd = SW_SHOWMAXIMIZED;
    }
    if (cmd == SW_SHOWMAXIMIZED && !w->maximized) {
        // For an icon, rect is the icon's own place; normalRect was already saved when it was
        // minimized and must not be overwritten.
        if (!w->minimized)
            w->normalRect = w->rect;
        w->maximized = true;
        w->minimized = false;
        RECT r = MaximizedRect(*w);
        x = r.left;
        y = r.top;
        cx = r.right - r.left;
        cy = r.bottom - r.top;
        place = true;
    } else if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && (w->maximized || w->minimized)) {
        // A normalRect of (20,30)-(220,130) gives position 20,30 and size 200 by 100.
        x = w->normalRect.left;
        y = w->normalRect.top;
        cx = w->normalRect.right - x;
        cy = w->normalRect.bottom - y;
        w->maximized = w->minimized = false;
        place = true;
    } else if ((cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) && !w->minimized) {
        // A maximized window already has its normal place saved, and its present rect would
        // replace that with the maximized one.
        if (!w->maximized)
            w->normalRect = w->rect;
        // Has to be read before maximized is cleared below; a later SW_RESTORE depends on it.
        w->restoreMaximized = w->maximized;
        // A top-level window becomes an icon on the screen's bottom row; a child one
        // keeps its place (nothing in the program minimizes children).
        RECT r = (w->style & WS_CHILD) ? w->rect : FreeIconPlace(hwnd);
        w->minimized = true;
        w->maximized = false;
        x = r.left;
        y = r.top;
        cx = r.right - r.left;
        cy = r.bottom - r.top;
        place = true;
        // The icon does not keep the activation: the next top-level window takes it.
        if (cmd == SW_MINIMIZE && GetActiveWindow() == hwnd) {
            // Setting this also keeps SWP_NOZORDER in place, so the new icon is not raised. The
            // activation is handed on at the end, once the popups are hidden.
            noActivate = true;
            flags |= SWP_NOACTIVATE;
        }
    }
    // Cleared only after the restore above has used it, so an opened window carries no old state
    // into its next minimizing.
    if (cmd == SW_SHOWMAXIMIZED || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE)
        w->restoreMaximized = false;
    // Without a new place the zeros in x, y, cx and cy must not reach the window.
    if (!place)
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    if (show && !noActivate)
        flags &= ~SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, x, y, cx, cy, flags);
    if (place && Find(hwnd)) {
        RECT c;
        GetClientRect(hwnd, &c);
        Window* now = Find(hwnd);
        // WM_SIZE carries the client size, so it is sent after SetWindowPos has set the new rect.
        Send(hwnd, WM_SIZE,
             now->maximized   ? SIZE_MAXIMIZED
             : now->minimized ? SIZE_MINIMIZED
                              : SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
        if ((now = Find(hwnd)) != nullptr && !(now->style & WS_CHILD)) {
            // An icon's popups go with it and come back when it opens.
            ShowOwnedPopups(hwnd, now->minimized ? FALSE : TRUE);
            if (now->minimized && cmd == SW_MINIMIZE && GetActiveWindow() == hwnd)
                ActivateNextTopLevel(hwnd);
        }
    }
    return wasVisible;
}

// Hides or brings back the windows owned by this one. Only those hidden here are marked with
// hiddenWithOwner, and only marked ones come back.
BOOL ShowOwnedPopups(HWND owner, BOOL show)
{
    if (!Find(owner))
        return FALSE;
    // Works on a copy, since the messages sent in the loop can alter the desktop's list.
    for (HWND t : std::vector<HWND>(Desktop().children)) {
        Window* w = Find(t);
        if (!w || w->owner != owner || t == owner)
            continue;
        bool visible = (w->style & WS_VISIBLE) != 0;
        // A popup that is already hidden when the owner closes stays unmarked and therefore stays
        // hidden when the owner opens.
        if (show ? !w->hiddenWithOwner : !visible)
            continue;
        w->hiddenWithOwner = !show;
        Send(t, WM_SHOWWINDOW, show, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
        if (Find(t))
            SetWindowPos(
                t, HWND(), 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    return TRUE;
}

namespace user {

SIZE IconSize() { return SIZE{GetSystemMetrics(SM_CXICONSPACING), GetSystemMetrics(SM_CYICON) + 22}; }

// Tries slots from the bottom left, filling a row before going up. On a 640 by 480 screen with
// slots of 75 by 54 a row holds 8, and slot 9 is column 1, row 1: (75,372)-(150,426).
RECT FreeIconPlace(HWND hwnd)
{
    SIZE s = IconSize();
    int perRow = std::max(1, ScreenWidth() / static_cast<int>(s.cx));
    for (int slot = 0;; ++slot) {
        int col = slot % perRow, row = slot / perRow;
        RECT r{col * s.cx, ScreenHeight() - (row + 1) * s.cy, (col + 1) * s.cx, ScreenHeight() - row * s.cy};
        bool taken = false;
        // A slot is taken only by a visible icon whose rect matches it exactly; one that stands
        // partly across it does not block it.
        for (HWND t : Desktop().children)
            if (Window* o = Find(t); o && t != hwnd && IsIcon(*o) && (o->style & WS_VISIBLE) && EqualRect(&o->rect, &r))
                taken = true;
        // The top of the screen ends the search: that slot is returned even if taken, so the loop
        // cannot run forever.
        if (!taken || r.top <= 0)
            return r;
    }
}

RECT MaximizedRect(const Window& w)
{
    RECT area;
    if (w.desktopFrame)
        return RECT{0, 0, ScreenWidth(), ScreenHeight()};
    if (w.style & WS_CHILD)
        GetClientRect(w.parent, &area);
    else
        area = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    // The area grows by the border so that the border falls outside it. A border of 4 on a 640 by
    // 480 screen gives (-4,-4)-(644,484).
    int b = BorderWidth(w);
    InflateRect(&area, b, b);
    return area;
}

void ResizeScreen(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == ScreenWidth() && height == ScreenHeight()))
        return;
    // Must be read before the screen is reset, as the icons are shifted by the difference.
    int oldHeight = ScreenHeight();
    gdi::ResetScreen(width, height, 24);
    Desktop();  // takes the new size
    // A copy, because SetWindowPos sends messages that may change the list.
    std::vector<HWND> tops = Desktop().children;
    for (HWND t : tops) {
        Window* w = Find(t);
        if (!w)
            continue;
        RECT r = w->rect;
        if (w->desktopFrame) {
            // The frame is the desktop window: it follows the screen whatever its state.
            FitDesktopFrame(t);
            continue;
        }
        // When the height goes from 480 to 600, an icon at 426 to 480 moves down 120, to 546 to
        // 600. Windows in the normal state keep their place.
        if (w->maximized)
            r = MaximizedRect(*w);
        else if (IsIcon(*w))
            OffsetRect(&r, 0, height - oldHeight);  // icons stay on the bottom row
        else
            continue;
        SetWindowPos(t, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Icons the narrower screen left beyond its right edge take the first free places.
    for (HWND t : tops) {
        // A second pass, so that FreeIconPlace compares against icons that have already moved to
        // the new bottom row.
        Window* w = Find(t);
        if (!w || !IsIcon(*w) || w->rect.right <= width)
            continue;
        RECT r = FreeIconPlace(t);
        SetWindowPos(t, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateScreenArea(gdi::Region::FromRect(0, 0, width, height));
}

}  // namespace user

// Moves the window to the front of the new parent's children and returns the old parent, or null
// if refused. A null parent means the desktop; rect is not converted.
HWND SetParent(HWND hwnd, HWND parent)
{
    Window* w = Find(hwnd);
    Window* p = parent ? Find(parent) : &Desktop();
    // Refusing the window itself and its descendants keeps the tree free of loops.
    if (!w || !p || hwnd == parent || IsChild(hwnd, parent))
        return HWND();
    HWND old = w->parent;
    bool visible = IsVisible(*w);
    // Taken while the window still hangs under its old parent, for the repaint of what it leaves.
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
