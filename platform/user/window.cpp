// Window classes, the window tree, geometry, styles, texts and properties.
#include "platform/base/cp1252.h"
#include "platform/gdi/dc_internal.h"
#include "platform/user/dialog.h"
#include "platform/user/clipboard.h"
#include "platform/user/dragdrop.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace user {

namespace {

// The window manager's global data. The map owns the Window objects, so erasing an entry frees the
// window; classes are shared with the windows made from them. The desktop handle is null until
// EnsureDesktop has run.
struct State {
    std::map<uint16_t, std::unique_ptr<Window>> windows;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Starts above 0x0080, the desktop's fixed handle, so NewHandle cannot give that one out.
    uint16_t nextHandle = 0x0100;
    HWND desktop;
    int cascade = 0;
};

State& S()
{
    // Never destroyed: framework objects torn down at exit may still ask for windows.
    static State* s = new State;
    return *s;
}

// Hands out 0x0100, 0x0102 and so on, skipping handles in use. After 0xFFFE the 16-bit sum wraps
// to 0 and is set back to 0x0100. A freed value thus comes back only after the counter has gone
// round. Null when all are taken.
HWND NewHandle()
{
    State& s = S();
    for (int tries = 0; tries < 0x10000; ++tries) {
        uint16_t v = s.nextHandle;
        s.nextHandle = static_cast<uint16_t>(s.nextHandle + 2);
        if (s.nextHandle < 0x0100)
            s.nextHandle = 0x0100;
        if (!s.windows.count(v))
            return HWND(v);
    }
    return HWND();
}

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Builds the desktop window by hand, since CreateWindowEx needs a desktop as parent for top-level
// windows. Runs its body once; Find and the other entry points call it, so no start-up call is
// needed.
void EnsureDesktop()
{
    State& s = S();
    if (s.desktop)
        return;
    auto cls = std::make_shared<WindowClass>();
    cls->name = "#32769";
    cls->system = true;
    cls->wc.lpfnWndProc = DesktopProc;
    cls->wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_BACKGROUND + 1));
    s.classes.push_back(cls);
    auto w = std::make_unique<Window>();
    w->hwnd = HWND(uint16_t{0x0080});
    w->cls = cls;
    w->proc = DesktopProc;
    w->style = WS_VISIBLE | WS_CLIPCHILDREN;
    w->rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
    w->created = true;
    // The whole screen starts out as needing paint and erasing.
    w->update = gdi::Region::FromRect(w->rect);
    w->erase = true;
    // Set before the standard controls are registered: RegisterSystemClass calls EnsureDesktop
    // again, which must find the desktop there and return.
    s.desktop = w->hwnd;
    s.windows[w->hwnd.value] = std::move(w);
    // The standard control classes are there before any class is looked up.
    RegisterStandardControls();
}

// Looks a class up without regard to case, in three passes so that nearer ones win: a program's
// own "Button" hides the system's. With exactInstance only the first pass can match, so global
// classes of other instances and system classes are not found.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance, bool exactInstance)
{
    if (!name)
        return nullptr;
    std::string want = name;
    State& s = S();
    // The instance's own classes, then global ones, then system classes.
    for (int pass = 0; pass < 3; ++pass)
        for (auto& c : s.classes) {
            if (!AnsiEqualNoCase(c->name, want))
                continue;
            bool mine = !c->system && c->wc.hInstance == instance;
            bool global = !c->system && (c->wc.style & CS_GLOBALCLASS);
            if ((pass == 0 && mine) || (!exactInstance && pass == 1 && global) ||
                (!exactInstance && pass == 2 && c->system))
                return c;
        }
    return nullptr;
}

// Offsets for default positions: 0, 24, 48 up to 168, then 0 again with the ninth window.
int CascadeStep()
{
    State& s = S();
    int step = (s.cascade++ % 8) * 24;
    return step;
}

// Takes the window out of its parent's child list; the Window object itself stays in the map.
void Unlink(Window& w)
{
    if (Window* p = Find(w.parent)) {
        auto& c = p->children;
        c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
    }
}

void DestroyTree(HWND hwnd);

}  // namespace

int ScreenWidth() { return gdi::Screen().Width(); }
int ScreenHeight() { return gdi::Screen().Height(); }

// The lookup behind nearly every call here. The pointer stays good while other windows come and
// go, but dies with its own window, so code that sends a message looks the handle up again before
// it goes on.
Window* Find(HWND hwnd)
{
    EnsureDesktop();
    auto it = S().windows.find(hwnd.value);
    return it == S().windows.end() ? nullptr : it->second.get();
}

Window& Desktop()
{
    EnsureDesktop();
    // Resizing here, at each access, keeps the desktop in step with the screen without a notice
    // from it; a new size marks everything for repaint.
    Window& d = *S().windows[S().desktop.value];
    // The screen may have been replaced (another size) since the desktop was made.
    if (d.rect.right != ScreenWidth() || d.rect.bottom != ScreenHeight()) {
        d.rect = RECT{0, 0, ScreenWidth(), ScreenHeight()};
        d.update = gdi::Region::FromRect(d.rect);
        d.erase = true;
    }
    return d;
}

// A second registration of a name is ignored, so calling this again for the same class does no
// harm.
void RegisterSystemClass(const WNDCLASS& wc)
{
    EnsureDesktop();
    if (FindClass(wc.lpszClassName, HINSTANCE(), false))
        return;
    auto cls = std::make_shared<WindowClass>();
    cls->wc = wc;
    cls->name = wc.lpszClassName;
    // The name was copied above; the caller's pointer is dropped because it may not outlive the
    // call.
    cls->wc.lpszClassName = nullptr;
    cls->system = true;
    S().classes.push_back(cls);
}

// Lists the desktop first and each parent before its children. For top-level windows A above B,
// where A has child C, the order is desktop, B, A, C.
std::vector<HWND> AllWindowsPreOrder()
{
    std::vector<HWND> out;
    std::function<void(HWND)> walk = [&](HWND h) {
        Window* w = Find(h);
        if (!w)
            return;
        out.push_back(h);
        // bottom of the z-order first, so windows above paint later
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
            walk(*it);
    };
    walk(Desktop().hwnd);
    return out;
}

// The client area relative to the window's own top left corner. A window of 200 by 100 with a
// border of 4 and a caption height of 19 gives left 4, top 23, right 196, bottom 96; menu bar and
// scroll bars then take their share. AdjustWindowRectEx does the reverse and must agree with it.
RECT ClientInWindow(const Window& w)
{
    RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    if (w.hwnd == S().desktop)
        return r;
    if (IsIcon(w))
        return RECT{0, 0, 0, 0};  // an icon is all frame
    int b = BorderWidth(w);
    InflateRect(&r, -b, -b);
    r.top += CaptionHeight(w);
    if (HasMenuBar(w))
        r.top += GetSystemMetrics(SM_CYMENU) + 1;
    if (w.style & WS_VSCROLL)
        r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w.style & WS_HSCROLL)
        r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame gets an empty client area instead of a negative size, which
    // callers would take for a width.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// The first matching style decides, so a sizing border wins over a dialog frame and that over a
// thin line.
int BorderWidth(const Window& w)
{
    if (w.desktopFrame)
        return 0;  // the window manager's frame is around it
    if (w.style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the comparison matches a dialog frame
    // without the border bit.
    if ((w.exStyle & WS_EX_DLGMODALFRAME) || (w.style & WS_CAPTION) == WS_DLGFRAME)
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (w.style & WS_BORDER)
        return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

int CaptionHeight(const Window& w)
{
    if (w.desktopFrame)
        return 0;
    // Both caption bits must be set; a window with just one of them has a border but no caption.
    return (w.style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) - 1 : 0;
}

// A child is ruled out because it has an id where a top-level window has a menu.
bool HasMenuBar(const Window& w) { return !(w.style & WS_CHILD) && w.menu && IsMenu(w.menu); }

// A window's rectangle is relative to its parent's client area, so the origins add up through the
// ancestors until the desktop, which has no parent. A child at (10, 5) in a window at (100, 50)
// whose client area starts at (4, 23) lies at (114, 78).
POINT ScreenOrigin(const Window& w)
{
    POINT p{w.rect.left, w.rect.top};
    if (const Window* parent = Find(w.parent)) {
        POINT o = ClientScreenOrigin(*parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT ClientScreenOrigin(const Window& w)
{
    POINT p = ScreenOrigin(w);
    RECT c = ClientInWindow(w);
    return POINT{p.x + c.left, p.y + c.top};
}

RECT ScreenRect(const Window& w)
{
    POINT p = ScreenOrigin(w);
    return RECT{p.x, p.y, p.x + (w.rect.right - w.rect.left), p.y + (w.rect.bottom - w.rect.top)};
}

// A window shows only if it and all its ancestors have WS_VISIBLE; one hidden parent hides the
// whole branch.
bool IsVisible(const Window& w)
{
    for (const Window* p = &w; p; p = Find(p->parent))
        if (!(p->style & WS_VISIBLE))
            return false;
    return true;
}

// The part of a window, or of its client area, that can be drawn on, in screen coordinates. It
// starts with the full rectangle, takes out visible children if asked, then climbs to the desktop,
// cutting to each ancestor's client area and removing siblings that lie above.
gdi::Region VisibleRegion(const Window& w, bool client, bool clipChildren)
{
    if (!IsVisible(w))
        return gdi::Region();
    RECT r = ScreenRect(w);
    if (client) {
        POINT o = ClientScreenOrigin(w);
        RECT c = ClientInWindow(w);
        r = RECT{o.x, o.y, o.x + (c.right - c.left), o.y + (c.bottom - c.top)};
    }
    gdi::Region vis = gdi::Region::FromRect(r);
    if (clipChildren)
        for (HWND ch : w.children)
            if (const Window* c = Find(ch); c && (c->style & WS_VISIBLE))
                vis = vis.Subtracted(gdi::Region::FromRect(ScreenRect(*c)));
    // Ancestors' client areas and the siblings above, level by level.
    const Window* level = &w;
    while (const Window* parent = Find(level->parent)) {
        POINT o = ClientScreenOrigin(*parent);
        RECT pc = ClientInWindow(*parent);
        vis = vis.Intersected(gdi::Region::FromRect(o.x, o.y, o.x + (pc.right - pc.left), o.y + (pc.bottom - pc.top)));
        // Top-level windows are always cut by those above them; at deeper levels only a window
        // with WS_CLIPSIBLINGS is.
        bool clipSiblings = parent->hwnd == S().desktop || (level->style & WS_CLIPSIBLINGS);
        if (clipSiblings)
            for (HWND sib : parent->children) {
                // The list runs from top to bottom, so what follows the window itself lies beneath
                // and covers nothing.
                if (sib == level->hwnd)
                    break;
                if (const Window* s = Find(sib); s && (s->style & WS_VISIBLE))
                    vis = vis.Subtracted(gdi::Region::FromRect(ScreenRect(*s)));
            }
        level = parent;
    }
    return vis;
}

// Marks what has to be repainted after something on the screen changed. The area is in screen
// coordinates and is split per window into frame and client parts. Windows are tested by their
// rectangles alone, so one that is covered there is marked as well.
void InvalidateScreenArea(const gdi::Region& area)
{
    if (area.IsEmpty())
        return;
    for (HWND h : AllWindowsPreOrder()) {
        Window* w = Find(h);
        if (!w || !IsVisible(*w))
            continue;
        RECT sr = ScreenRect(*w);
        gdi::Region part = area.Intersected(gdi::Region::FromRect(sr));
        if (part.IsEmpty())
            continue;
        POINT co = ClientScreenOrigin(*w);
        RECT c = ClientInWindow(*w);
        gdi::Region clientScreen =
            gdi::Region::FromRect(co.x, co.y, co.x + (c.right - c.left), co.y + (c.bottom - c.top));
        gdi::Region inClient = part.Intersected(clientScreen);
        // Anything outside the client area touches the frame, which is repainted as a whole.
        if (!part.Subtracted(clientScreen).IsEmpty())
            w->ncDirty = true;
        if (!inClient.IsEmpty()) {
            // Update regions are kept in client coordinates, so they stay right when the window
            // moves.
            inClient.Translate(-co.x, -co.y);
            w->update = w->update.United(inClient);
            w->erase = true;
        }
    }
}

}  // namespace user

using namespace user;

// ---- rectangles ----

BOOL SetRect(RECT* r, int left, int top, int right, int bottom)
{
    if (!r)
        return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}
// A null pointer counts as empty, as does a rectangle whose edges meet or cross.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL PtInRect(const RECT* r, POINT p)
{
    // Right and bottom edges are outside: a rectangle from 0 to 10 holds (9, 9) but not (10, 10),
    // so neighbours never share a point.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Built aside first, so dst may be one of the two sources.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that merely touch do not intersect: 0 to 10 and 10 to 20 give a width of 0, so
    // the result is cleared and FALSE returned.
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dst);
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // An empty rectangle adds nothing; otherwise its corner would stretch the union to a place
    // with no area.
    if (IsRectEmpty(a))
        *dst = IsRectEmpty(b) ? RECT{} : *b;
    else if (IsRectEmpty(b))
        *dst = *a;
    else
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(dst);
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
    // Compares the four edges, so two empty rectangles at different places are not equal.
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- classes ----

ATOM RegisterClass(const WNDCLASS* wc)
{
    EnsureDesktop();
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    // Looks only among the instance's own classes, so a program may take the name of a system
    // class, and FindClass then finds the program's first.
    if (FindClass(wc->lpszClassName, wc->hInstance, true))
        return 0;
    // Global classes are visible to all instances, so their names must differ across instances
    // too.
    if ((wc->style & CS_GLOBALCLASS))
        for (auto& c : S().classes)
            if (!c->system && (c->wc.style & CS_GLOBALCLASS) && AnsiEqualNoCase(c->name, wc->lpszClassName))
                return 0;
    auto cls = std::make_shared<WindowClass>();
    cls->wc = *wc;
    cls->name = wc->lpszClassName;
    cls->wc.lpszClassName = nullptr;
    // A name given as text is copied into the class; a resource number is no pointer and can stay
    // in the field as it is.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        cls->menuName = wc->lpszMenuName;
        cls->wc.lpszMenuName = nullptr;
    }
    S().classes.push_back(cls);
    return static_cast<ATOM>(0xC000 + S().classes.size());
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE instance)
{
    // The exact lookup skips system classes, so these cannot be unregistered.
    auto cls = FindClass(className, instance, true);
    if (!cls)
        return FALSE;
    for (auto& [h, w] : S().windows)
        if (w->cls == cls)
            return FALSE;  // windows of the class still exist
    auto& v = S().classes;
    v.erase(std::remove(v.begin(), v.end(), cls), v.end());
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out)
{
    EnsureDesktop();
    auto cls = FindClass(className, instance, false);
    if (!cls || !out)
        return FALSE;
    *out = cls->wc;
    // The registered copy has no class name pointer, so the caller's own is handed back. The menu
    // name points into the class and is good only as long as that exists.
    out->lpszClassName = className;
    if (!cls->menuName.empty())
        out->lpszMenuName = cls->menuName.c_str();
    return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size)
{
    Window* w = Find(hwnd);
    if (!w || !buffer || size <= 0)
        return 0;
    // Cuts a long name to fit with its terminating zero: "STATIC" into 5 bytes gives "STAT" and
    // the answer 4.
    size_t n = std::min<size_t>(w->cls->name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

WORD GetClassWord(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GCW_HCURSOR: return w->cls->wc.hCursor.value;
    case GCW_HBRBACKGROUND: return w->cls->wc.hbrBackground.value;
    case GCW_HICON: return w->cls->wc.hIcon.value;
    case GCW_STYLE: return w->cls->wc.style;
    default: return 0;
    }
}

// Writes into the class that all its windows share, so the change holds for each of them and not
// just for hwnd.
WORD SetClassWord(HWND hwnd, int index, WORD value)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    WORD old = GetClassWord(hwnd, index);
    switch (index) {
    case GCW_HCURSOR: w->cls->wc.hCursor = HCURSOR(value); break;
    case GCW_HBRBACKGROUND: w->cls->wc.hbrBackground = HBRUSH(value); break;
    case GCW_HICON:
        w->cls->wc.hIcon = HICON(value);
        DesktopFrameIconChanged(*w);
        break;
    case GCW_STYLE: w->cls->wc.style = value; break;
    default: return 0;
    }
    return old;
}

LONG GetClassLong(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    // The procedure goes out as a table number from ProcToLong, since a pointer may not fit a
    // LONG.
    if (index == GCL_WNDPROC)
        return ProcToLong(w->cls->wc.lpfnWndProc);
    return GetClassWord(hwnd, index);
}

// ---- creating and destroying ----

namespace {
CreateWindowHook g_createHook = nullptr;
}

// Answers the previous hook, so that a caller can put it back when it is done.
CreateWindowHook SetCreateWindowHook(CreateWindowHook hook)
{
    CreateWindowHook old = g_createHook;
    g_createHook = hook;
    return old;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy, HWND parent,
                  HMENU menu, HINSTANCE instance, void* param)
{
    return CreateWindowEx(0, className, windowName, style, x, y, cx, cy, parent, menu, instance, param);
}

// Builds the Window, links it into the tree and then sends the creation messages: WM_GETMINMAXINFO
// for top-level windows, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and the parent's
// notice. Any handler may destroy the window, so Find is asked after each step before raw is used
// again, and null is returned if it is gone.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    EnsureDesktop();
    auto cls = FindClass(className, instance, false);
    if (!cls)
        return HWND();
    Window* parentWnd = parent ? Find(parent) : nullptr;
    if (parent && !parentWnd)
        return HWND();
    if ((style & WS_CHILD) && !parentWnd)
        return HWND();

    auto w = std::make_unique<Window>();
    w->hwnd = NewHandle();
    if (!w->hwnd)
        return HWND();
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    // Visibility is held back, so the window does not show while it is being created; ShowWindow
    // at the end turns it on.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->text = windowName ? windowName : "";
    if (style & WS_CHILD) {
        w->parent = parent;
        // For a child the menu argument carries the control id.
        w->id = menu.value;
    } else {
        w->parent = Desktop().hwnd;
        // The owner is always a top-level window.
        HWND o = parent;
        // Climbs from a child given as parent to the top-level window that holds it. With no
        // parent the lookup fails at once and the owner stays null.
        while (Window* ow = Find(o)) {
            if (!(ow->style & WS_CHILD))
                break;
            o = ow->parent;
        }
        if (o == Desktop().hwnd)
            o = HWND();
        w->owner = o;
        w->menu = menu;
        // A menu passed in wins over the class's; the class menu is loaded by its text name if it
        // has one, else by resource number.
        if (!menu && !cls->menuName.empty())
            w->menu = LoadMenu(cls->wc.hInstance, cls->menuName.c_str());
        else if (!menu && cls->wc.lpszMenuName)
            w->menu = LoadMenu(cls->wc.hInstance, cls->wc.lpszMenuName);
        // An overlapped window gets a caption whether asked for or not; AdjustWindowRectEx makes
        // the same assumption.
        if (!(style & WS_POPUP) && !(style & WS_CHILD))
            w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    }
    if (x == CW_USEDEFAULT) {
        int step = CascadeStep();
        x = 16 + step;
        // Overlapped windows ignore the y given with a default x; a popup keeps it. The first
        // default window goes to (16, 16), the next to (40, 40).
        if (y == CW_USEDEFAULT || !(style & WS_POPUP))
            y = 16 + step;
    }
    // A default width sets the height too, at three quarters of the screen: 768 by 576 on a screen
    // of 1024 by 768.
    if (cx == CW_USEDEFAULT) {
        cx = ScreenWidth() * 3 / 4;
        cy = ScreenHeight() * 3 / 4;
    }
    w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
    w->normalRect = w->rect;
    HWND hwnd = w->hwnd;
    // The map takes over ownership next, so a plain pointer is kept for the rest of the work.
    Window* raw = w.get();
    S().windows[hwnd.value] = std::move(w);
    Window* pw = Find(raw->parent);
    // New top-level windows go to the front of the desktop's list, which is the top of the
    // z-order.
    if (raw->style & WS_CHILD)
        pw->children.push_back(hwnd);  // children go to the bottom: z-order is creation order
    else
        pw->children.insert(pw->children.begin(), hwnd);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // Runs before the first message, so a window procedure set here through SetWindowProc sees
    // them all.
    if (g_createHook)
        g_createHook(hwnd, cs);
    if (!Find(hwnd))
        return HWND();
    if (!(style & WS_CHILD)) {
        // This arrives before WM_NCCREATE, so a procedure must cope with it before it has set up
        // its own data.
        MINMAXINFO mmi;
        mmi.ptMaxSize = POINT{ScreenWidth(), ScreenHeight()};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    if (!Find(hwnd))
        return HWND();
    // After a refusal the window is taken down while created is still false, so it gets
    // WM_NCDESTROY but no WM_DESTROY.
    if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyTree(hwnd);
        return HWND();
    }
    if (!Find(hwnd))
        return HWND();
    NCCALCSIZE_PARAMS calc;
    calc.rgrc[0] = raw->rect;
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
    if (!Find(hwnd))
        return HWND();
    // Set before WM_CREATE goes out, so a window that fails there does get WM_DESTROY and can free
    // what it had made.
    raw->created = true;
    if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return HWND();
    }
    if (!Find(hwnd))
        return HWND();
    RECT c = ClientInWindow(*raw);
    Send(hwnd, WM_SIZE, SIZE_RESTORED,
         MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
    if (!Find(hwnd))
        return HWND();
    // WM_MOVE reports the client area's corner in the parent's coordinates, not the corner of the
    // frame.
    POINT co{raw->rect.left + c.left, raw->rect.top + c.top};
    Send(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(co.x), static_cast<WORD>(co.y)));
    if (!Find(hwnd))
        return HWND();
    if ((raw->style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY))
        Send(raw->parent, WM_PARENTNOTIFY, WM_CREATE, MAKELPARAM(hwnd.value, raw->id));
    if (!Find(hwnd))
        return HWND();
    // Maximizing also shows the window, so it is tried before the plain visible style.
    if (style & WS_MAXIMIZE)
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return Find(hwnd) ? hwnd : HWND();
}

namespace user {
namespace {

// Sends WM_DESTROY from the top down and WM_NCDESTROY from the bottom up: a parent hears of its
// end while its children still exist, and has its last message after they are gone. The pointer is
// looked up again after both, since a handler may have removed the window.
void DestroyTree(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    w->destroying = true;
    ClipboardWindowDestroyed(hwnd);
    DropTargetWindowDestroyed(hwnd);
    if (w->created)
        Send(hwnd, WM_DESTROY, 0, 0);
    if ((w = Find(hwnd)) == nullptr)
        return;
    // A copy, because each child unlinks itself from the original list.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids)
        DestroyTree(k);
    WindowDestroyed(hwnd);
    Send(hwnd, WM_NCDESTROY, 0, 0);
    if ((w = Find(hwnd)) == nullptr)
        return;
    // The menu belongs to the top-level window and goes with it.
    if (w->menu && !(w->style & WS_CHILD))
        DestroyMenu(w->menu);
    Unlink(*w);
    RemoveWindowMessages(hwnd);
    // Frees the Window object, so this has to come last; w is dangling afterwards.
    S().windows.erase(hwnd.value);
}

}  // namespace
}  // namespace user

// Takes down owned windows first, hides the window, tells the parent and then removes the tree.
BOOL DestroyWindow(HWND hwnd)
{
    Window* w = Find(hwnd);
    // The destroying flag turns away a second call from a handler that runs during the
    // destruction; the desktop cannot be destroyed at all.
    if (!w || hwnd == Desktop().hwnd || w->destroying)
        return FALSE;
    w->destroying = true;
    // Owned windows go first.
    std::vector<HWND> owned;
    // Collected before any is destroyed, since each destruction changes the list being walked.
    for (HWND t : Desktop().children)
        if (Window* o = Find(t); o && o->owner == hwnd)
            owned.push_back(t);
    for (HWND t : owned)
        DestroyWindow(t);
    if ((w = Find(hwnd)) == nullptr)
        return TRUE;
    if (w->style & WS_VISIBLE) {
        w->destroying = false;  // let the hide run its messages
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if ((w = Find(hwnd)) == nullptr)
            return TRUE;
        w->destroying = true;
    }
    // Sent while the child still exists, so the parent can still ask about it.
    if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
        Send(w->parent, WM_PARENTNOTIFY, WM_DESTROY, MAKELPARAM(hwnd.value, w->id));
    DestroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

BOOL IsChild(HWND parent, HWND hwnd)
{
    Window* w = Find(hwnd);
    // Climbs while the window is a child, so any depth counts. It stops at a top-level window: an
    // owned dialog is not a child of its owner, and a window is not its own child.
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent)
            return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && IsVisible(*w);
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = Find(hwnd);
    // Looks at the window's own style alone; a disabled parent does not make its children answer
    // FALSE.
    return w && !(w->style & WS_DISABLED);
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && w->maximized;
}

// Answers whether the window was disabled before, not whether the call worked. Enabling an enabled
// window returns FALSE and sends no WM_ENABLE.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = Find(hwnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if ((enable ? FALSE : TRUE) == wasDisabled)
        return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else {
        w->style |= WS_DISABLED;
        // The focus and capture leave a window that cannot take input.
        HWND focus = GetFocus();
        // The focus may sit in a control deep inside, and that one cannot keep it either.
        if (focus == hwnd || IsChild(hwnd, focus))
            SetFocus(HWND());
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

// ---- tree ----

HWND GetParent(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return HWND();
    if (w->style & WS_CHILD)
        return w->parent;
    // A top-level window answers its owner, which is null when it has none, and not the desktop
    // that its parent field names.
    return w->owner;
}

HWND GetDesktopWindow() { return Desktop().hwnd; }

HWND GetWindow(HWND hwnd, UINT cmd)
{
    Window* w = Find(hwnd);
    if (!w)
        return HWND();
    if (cmd == GW_CHILD)
        return w->children.empty() ? HWND() : w->children.front();
    if (cmd == GW_OWNER)
        return (w->style & WS_CHILD) ? HWND() : w->owner;
    // The remaining commands work on the list that holds the window itself; for a top-level window
    // that is the desktop's. The desktop has no parent and so no siblings.
    Window* p = Find(w->parent);
    if (!p)
        return HWND();
    auto& c = p->children;
    auto it = std::find(c.begin(), c.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return c.front();
    case GW_HWNDLAST: return c.back();
    // Lists run from top to bottom, so the next window is the one beneath and the previous one
    // lies above.
    case GW_HWNDNEXT: return (it == c.end() || it + 1 == c.end()) ? HWND() : *(it + 1);
    case GW_HWNDPREV: return (it == c.begin() || it == c.end()) ? HWND() : *(it - 1);
    default: return HWND();
    }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD); }
HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

// Visits each child and then its own children, before the next sibling. The callback may destroy
// windows: the list is a copy, and handles that have died are skipped.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data)
{
    Window* w = Find(parent);
    if (!w || !proc)
        return FALSE;
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) {
        if (!Find(k))
            continue;
        if (!proc(k, data))
            return FALSE;
        // FALSE can also mean that the callback destroyed k. The walk stops only if k is still
        // there with children, as then the callback asked for it.
        if (!EnumChildWindows(k, proc, data) && Find(k) && !Find(k)->children.empty())
            return FALSE;
    }
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM data)
{
    if (!proc)
        return FALSE;
    // A copy, so the callback may create, destroy or reorder top-level windows.
    std::vector<HWND> tops = Desktop().children;
    for (HWND t : tops)
        if (Find(t) && !proc(t, data))
            return FALSE;
    return TRUE;
}

// Searches top-level windows from the top. A null argument matches anything; the class is compared
// without case, the stored text exactly.
HWND FindWindow(LPCSTR className, LPCSTR windowName)
{
    for (HWND t : Desktop().children) {
        Window* w = Find(t);
        if (!w)
            continue;
        if (className && !AnsiEqualNoCase(w->cls->name, className))
            continue;
        if (windowName && w->text != windowName)
            continue;
        return t;
    }
    return HWND();
}

namespace {
// A child that answers HTTRANSPARENT there (a group box, a static text) lets the point through
// to the children beneath it, as the platform's call does.
HWND DeepestAt(Window& w, POINT screen, bool skipDisabled)
{
    POINT co = ClientScreenOrigin(w);
    RECT c = ClientInWindow(w);
    RECT cs{co.x, co.y, co.x + (c.right - c.left), co.y + (c.bottom - c.top)};
    // A point on the frame, outside the client area, belongs to the window itself, and no child
    // can be there.
    if (!PtInRect(&cs, screen))
        return w.hwnd;
    const HWND self = w.hwnd;
    // The hit test below runs window procedures that may change the tree, hence the copy and the
    // fresh lookups.
    for (HWND ch : std::vector<HWND>(w.children)) {
        Window* k = Find(ch);
        if (!k || !(k->style & WS_VISIBLE))
            continue;
        RECT kr = ScreenRect(*k);
        if (!PtInRect(&kr, screen))
            continue;
        if (skipDisabled && (k->style & WS_DISABLED))
            return self;  // a disabled child hands the mouse to its parent
        // Only a child without children of its own is asked; one that has some is searched further
        // down.
        if (k->children.empty() &&
            Send(ch, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y))) ==
                HTTRANSPARENT)
            continue;
        if (Window* still = Find(ch))
            return DeepestAt(*still, screen, skipDisabled);
    }
    return self;
}
}  // namespace

// The first visible top-level window from the top that holds the point is searched to its deepest
// child. Disabled ones still count at this level; the desktop answers when nothing else does.
HWND WindowFromPoint(POINT screen)
{
    for (HWND t : Desktop().children) {
        Window* w = Find(t);
        if (!w || !(w->style & WS_VISIBLE))
            continue;
        RECT r = ScreenRect(*w);
        if (PtInRect(&r, screen))
            return DeepestAt(*w, screen, true);
    }
    return Desktop().hwnd;
}

HWND ChildWindowFromPoint(HWND parent, POINT client)
{
    Window* w = Find(parent);
    if (!w)
        return HWND();
    RECT c = ClientInWindow(*w);
    RECT cr{0, 0, c.right - c.left, c.bottom - c.top};
    if (!PtInRect(&cr, client))
        return HWND();
    // Looks at direct children only. Their rectangles are in the parent's client coordinates, as
    // the point is, so nothing has to be converted.
    for (HWND ch : w->children) {
        Window* k = Find(ch);
        if (k && PtInRect(&k->rect, client))
            return ch;  // hidden and disabled children count, as the platform's call does
    }
    return parent;
}

HWND GetDlgItem(HWND parent, int id)
{
    Window* w = Find(parent);
    if (!w)
        return HWND();
    // Ids are compared as 16 bits, so asking for -1 finds the id 0xFFFF. If several share an id,
    // the uppermost is taken.
    for (HWND ch : w->children)
        if (Window* k = Find(ch); k && k->id == static_cast<WORD>(id))
            return ch;
    return HWND();
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = Find(hwnd);
    // Top-level windows have no control id and answer 0.
    return (w && (w->style & WS_CHILD)) ? w->id : 0;
}

LRESULT SendDlgItemMessage(HWND parent, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(parent, id);
    return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND parent, int id, LPCSTR text)
{
    HWND item = GetDlgItem(parent, id);
    return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND parent, int id, LPSTR buffer, int size)
{
    HWND item = GetDlgItem(parent, id);
    if (!item) {
        // Without such a control the buffer still becomes an empty string, so the caller can read
        // it either way.
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, buffer, size));
}

// ---- geometry ----

BOOL GetWindowRect(HWND hwnd, RECT* r)
{
    Window* w = Find(hwnd);
    if (!w || !r)
        return FALSE;
    *r = ScreenRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* r)
{
    Window* w = Find(hwnd);
    if (!w || !r)
        return FALSE;
    RECT c = ClientInWindow(*w);
    *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p)
{
    Window* w = Find(hwnd);
    if (!w || !p)
        return FALSE;
    POINT o = ClientScreenOrigin(*w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p)
{
    Window* w = Find(hwnd);
    if (!w || !p)
        return FALSE;
    POINT o = ClientScreenOrigin(*w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

// Goes by way of the screen; a null or unknown window counts as the screen itself. From a client
// area at (104, 73) to one at (54, 23), 50 is added to both coordinates.
void MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    if (!points)
        return;
    POINT a{}, b{};
    if (Window* w = from ? Find(from) : nullptr)
        a = ClientScreenOrigin(*w);
    if (Window* w = to ? Find(to) : nullptr)
        b = ClientScreenOrigin(*w);
    for (UINT i = 0; i < count; ++i) {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
}

// Finds the window rectangle for a wanted client area. With a border of 4 and a caption height of
// 19, a client of 192 by 73 at (0, 0) becomes left -4, top -23, right 196, bottom 77, which is 200
// by 100. Scroll bars are not added.
BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!r)
        return FALSE;
    // Never enters the window map; it just carries the styles so that the frame is measured by the
    // same functions as for real windows.
    Window probe;
    probe.style = style;
    probe.exStyle = exStyle;
    if (!(style & WS_POPUP) && !(style & WS_CHILD))
        probe.style |= WS_CAPTION;
    int b = BorderWidth(probe);
    InflateRect(r, b, b);
    r->top -= CaptionHeight(probe);
    if (menu)
        r->top -= GetSystemMetrics(SM_CYMENU) + 1;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp)
{
    Window* w = Find(hwnd);
    if (!w || !wp)
        return FALSE;
    wp->length = sizeof(WINDOWPLACEMENT);
    wp->flags = 0;
    // Hidden is tested first, so a hidden window that is maximized reports SW_HIDE.
    wp->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE
                  : w->maximized           ? SW_SHOWMAXIMIZED
                  : w->minimized           ? SW_SHOWMINIMIZED
                                           : SW_SHOWNORMAL;
    // While maximized or minimized, rect is not the restored position, so normalRect answers
    // instead.
    wp->rcNormalPosition = w->desktopFrame                  ? DesktopFramePlacement()
                           : (w->maximized || w->minimized) ? w->normalRect
                                                            : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp)
{
    Window* w = Find(hwnd);
    if (!w || !wp)
        return FALSE;
    const RECT& r = wp->rcNormalPosition;
    // The main frame on the desktop window has no place of its own on the screen, so the rectangle
    // goes to the desktop window.
    if (w->desktopFrame) {
        PlaceDesktopFrame(r);
        ShowWindow(hwnd, static_cast<int>(wp->showCmd));
        return TRUE;
    }
    w->normalRect = r;
    // A maximized window stays where it is and just remembers the rectangle for when it is
    // restored.
    if (!w->maximized)
        SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return TRUE;
}

// ---- longs, texts, properties ----

namespace {
// Entries are added and never removed, so a number once given out keeps naming the same procedure.
std::vector<WNDPROC>& ProcTable()
{
    static std::vector<WNDPROC>* table = new std::vector<WNDPROC>;
    return *table;
}
// Marks a LONG as a procedure number; the low 24 bits hold the place in the table.
constexpr LONG kProcTag = 0x7E000000;
}  // namespace

// Turns a procedure into a number that fits a LONG. The first one gets 0x7E000001, and the same
// procedure gets the same number each time. Counting starts at 1, and 0 stands for no procedure.
LONG ProcToLong(WNDPROC proc)
{
    if (!proc)
        return 0;
    auto& t = ProcTable();
    auto it = std::find(t.begin(), t.end(), proc);
    if (it == t.end()) {
        t.push_back(proc);
        // Adding may move the table in memory, so the old iterator cannot be used any more.
        it = t.end() - 1;
    }
    return kProcTag | static_cast<LONG>(it - t.begin() + 1);
}

// Reverses ProcToLong. A value without the tag, or with a place outside the table, gives null, so
// a stray number is not called.
WNDPROC LongToProc(LONG value)
{
    if ((value & 0x7F000000) != kProcTag)
        return nullptr;
    size_t i = static_cast<size_t>(value & 0x00FFFFFF);
    auto& t = ProcTable();
    return (i >= 1 && i <= t.size()) ? t[i - 1] : nullptr;
}

WNDPROC GetWindowProc(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->proc : nullptr;
}

// Answers the procedure replaced, which a subclassing procedure needs to pass messages on; a null
// procedure is refused.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc)
{
    Window* w = Find(hwnd);
    if (!w || !proc)
        return nullptr;
    WNDPROC old = w->proc;
    w->proc = proc;
    return old;
}

LONG GetWindowLong(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_WNDPROC: return ProcToLong(w->proc);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default: return 0;
    }
}

// Answers the old value. A 0 is ambiguous: it comes back for an unknown window or index, but also
// when the old value was 0.
LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    LONG old = GetWindowLong(hwnd, index);
    switch (index) {
    case GWL_WNDPROC: {
        // Accepts just numbers that ProcToLong gave out, so the value a caller saved from
        // GetWindowLong can be put back.
        WNDPROC p = LongToProc(value);
        if (!p)
            return 0;
        w->proc = p;
        break;
    }
    case GWL_STYLE: {
        // The visible bit keeps its state whatever the new value says; showing and hiding go
        // through calls that send the messages and repaint.
        DWORD keep = w->style & WS_VISIBLE;
        w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | keep;
        // The new style may have another border or caption, so the frame has to be redrawn.
        w->ncDirty = true;
        break;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_USERDATA: w->userData = value; break;
    default: return 0;
    }
    return old;
}

WORD GetWindowWord(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWW_ID: return w->id;
    case GWW_HINSTANCE: return w->instance.value;
    // Follows GetParent, so a top-level window gives its owner.
    case GWW_HWNDPARENT: return GetParent(hwnd).value;
    default: return 0;
    }
}

WORD SetWindowWord(HWND hwnd, int index, WORD value)
{
    Window* w = Find(hwnd);
    if (!w)
        return 0;
    WORD old = GetWindowWord(hwnd, index);
    if (index == GWW_ID)
        w->id = value;
    else if (index == GWW_HINSTANCE)
        w->instance = HINSTANCE(value);
    else
        return 0;
    return old;
}

HINSTANCE GetWindowInstance(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->instance : HINSTANCE();
}

// Asks by message instead of reading the stored text, so a control that keeps its text itself can
// answer.
int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (!Find(hwnd) || !buffer || size <= 0)
        return 0;
    // Leaves an empty string if the procedure does not write one.
    buffer[0] = 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd)
{
    if (!Find(hwnd))
        return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    if (!Find(hwnd))
        return FALSE;
    // A null text is sent as an empty one, so handlers of WM_SETTEXT need not expect null from
    // here.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

namespace {
// Compares a stored property name with one passed by a caller, which may be a number in place of a
// pointer. Such a number must not be read as text, so it is turned into digits and matched with
// what follows the "#".
bool SameName(const std::string& a, LPCSTR b)
{
    if (IS_INTRESOURCE(b))
        return a.size() > 1 && a[0] == '#' && std::to_string(reinterpret_cast<uintptr_t>(b)) == a.substr(1);
    return AnsiEqualNoCase(a, b);
}
// The stored form of a name: the number 5 becomes "#5", text is kept as it is.
std::string PropName(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return std::string(1, '#').append(std::to_string(reinterpret_cast<uintptr_t>(name)));
    return name;
}
}  // namespace

BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE value)
{
    Window* w = Find(hwnd);
    if (!w || !name)
        return FALSE;
    // An existing property gets the new value in place, so a name is in the list once and GetProp
    // has one answer.
    for (auto& p : w->props)
        if (SameName(p.first, name)) {
            p.second = value;
            return TRUE;
        }
    w->props.emplace_back(PropName(name), value);
    return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR name)
{
    Window* w = Find(hwnd);
    if (!w || !name)
        return HANDLE();
    for (auto& p : w->props)
        if (SameName(p.first, name))
            return p.second;
    return HANDLE();
}

// Gives the value back without freeing it, so it is the caller's to release.
HANDLE RemoveProp(HWND hwnd, LPCSTR name)
{
    Window* w = Find(hwnd);
    if (!w || !name)
        return HANDLE();
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (SameName(it->first, name)) {
            // Saved before the erase, which destroys the entry and ends the iterator's use.
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    return HANDLE();
}
