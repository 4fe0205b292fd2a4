/*
 * Implements multiple-document windows: a client window that owns document windows, plus the
 * default message handling for the frame around it and the documents inside it. Each client has
 * one record in a map keyed by window handle, made on WM_CREATE and erased on WM_NCDESTROY, and
 * the rest of the code works through that record. Requests arrive as WM_MDI messages, frame
 * commands, accelerator keys or messages to a document, and changes of the active document meet in
 * Activate. Sending a message can re-enter this code and even erase the record, so the longer
 * operations look it up again after sending.
 */
#include "platform/user/mdi.h"

#include "platform/base/format.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Per-client state. The position of a window in children decides both its control id and its
// Window menu entry, so a removal has to be followed by Renumber and RefreshWindowMenu.
struct MdiClient {
    HWND frame;
    HMENU windowMenu;
    int windowMenuBase = 0;  // items of the Window menu before the document entries
    // Child i has the id firstId + i; this stays 0 when the client is created without a
    // CLIENTCREATESTRUCT.
    UINT firstId = 0;
    // Null when no document is active.
    HWND active;
    std::vector<HWND> children;  // creation order
};

std::map<uint16_t, MdiClient>& Clients()
{
    static std::map<uint16_t, MdiClient> clients;
    return clients;
}

// Returns null for a window that has no record. The pointer survives other clients being added or
// removed, since map nodes don't move, but it dangles once this client gets WM_NCDESTROY.
MdiClient* ClientOf(HWND client)
{
    auto it = Clients().find(client.value);
    return it == Clients().end() ? nullptr : &it->second;
}

// Windows the client lost without hearing of it (destroyed behind its back) go first.
void Prune(MdiClient& c)
{
    std::erase_if(c.children, [](HWND h) { return !IsWindow(h); });
    if (c.active && !IsWindow(c.active))
        c.active = HWND();
}

// Rebuilds the document part of the Window menu from scratch: everything past windowMenuBase goes,
// then a separator and up to kMdiMenuWindows titles are added. With no children the separator is
// left out too.
void RefreshWindowMenu(MdiClient& c)
{
    if (!c.windowMenu || !IsMenu(c.windowMenu))
        return;
    // Deleting from the end by position leaves the first windowMenuBase items alone, whatever ids
    // they have.
    while (GetMenuItemCount(c.windowMenu) > c.windowMenuBase)
        DeleteMenu(c.windowMenu, static_cast<UINT>(GetMenuItemCount(c.windowMenu) - 1), MF_BYPOSITION);
    Prune(c);
    if (c.children.empty())
        return;
    AppendMenu(c.windowMenu, MF_SEPARATOR, 0, nullptr);
    int n = std::min<int>(static_cast<int>(c.children.size()), kMdiMenuWindows);
    for (int i = 0; i < n; ++i) {
        HWND child = c.children[static_cast<size_t>(i)];
        char title[128] = "";
        GetWindowText(child, title, sizeof title);
        // Room for a full title of 127 characters plus the ampersand, the number and the space.
        char item[160];
        wsprintf(item, "&%d %s", i + 1, title);
        // The entry carries the same id as the child window, which is how DefFrameProc finds the
        // window again from WM_COMMAND.
        AppendMenu(c.windowMenu, MF_STRING | (child == c.active ? MF_CHECKED : 0), c.firstId + static_cast<UINT>(i),
                   item);
    }
}

// Children keep ids in creation order from the first id, so the menu entries match them.
void Renumber(MdiClient& c)
{
    for (size_t i = 0; i < c.children.size(); ++i)
        SetWindowWord(c.children[i], GWW_ID, static_cast<WORD>(c.firstId + i));
}

// Makes child the active document, or none if child is null: the old one is told first, then the
// new one is raised, told and given the focus. When child is already active, just the focus is
// corrected.
void Activate(HWND client, HWND child)
{
    MdiClient* c = ClientOf(client);
    if (!c)
        return;
    Prune(*c);
    HWND old = c->active;
    if (old == child) {
        if (child && !IsChild(child, GetFocus()) && GetFocus() != child)
            SetFocus(child);
        return;
    }
    // Read before any message goes out, because the old window is restored further down.
    bool wasMaximized = old && IsZoomed(old);
    // Stored before the messages and SetFocus, so a nested WM_SETFOCUS or WM_CHILDACTIVATE in
    // DefMDIChildProc sees child as active already and does not start over.
    c->active = child;
    // Low word the window being activated, high word the one being deactivated; both windows get
    // the same pair.
    LPARAM pair = MAKELPARAM(child.value, old.value);
    if (old) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_MDIACTIVATE, FALSE, pair);
    }
    if ((c = ClientOf(client)) == nullptr || c->active != child)
        return;  // the client went, or the old window activated another one itself
    if (child && IsWindow(child)) {
        // A maximized window hands the maximized state on.
        if (wasMaximized && !IsZoomed(child))
            ShowWindow(child, SW_SHOWMAXIMIZED);
        if (old && IsWindow(old) && wasMaximized)
            ShowWindow(old, SW_SHOWNORMAL);
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessage(child, WM_NCACTIVATE, TRUE, 0);
        SendMessage(child, WM_MDIACTIVATE, TRUE, pair);
        if (IsWindow(child) && !IsChild(child, GetFocus()) && GetFocus() != child)
            SetFocus(child);
    }
    // The messages above may have destroyed the client, so the pointer is fetched again before the
    // check mark moves.
    if ((c = ClientOf(client)) != nullptr)
        RefreshWindowMenu(*c);
}

// Offset between cascaded windows: caption plus frame height, so the caption of a covered window
// stays in view.
int Step() { return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME); }

// Where the n-th cascaded window goes in a client of this size.
RECT CascadePlace(const RECT& area, int index, int count)
{
    int step = Step();
    int w = area.right - area.left, h = area.bottom - area.top;
    // Windows shrink by one step for each further window, down to half the client; the
    // cascade starts over at the top left when it runs out of room.
    int span = std::max(1, std::min(count, std::max(1, (h / 2) / std::max(step, 1))));
    int k = index % span;
    // For a 600 by 400 client, step 25 and 3 windows, each is 550 by 350, and the third, at offset
    // 50, ends exactly at the right and bottom edges. With 10 windows span is 8, the size is 425
    // by 225, and index 9 wraps to offset 25.
    int cw = std::max(w - step * (std::min(count, span) - 1), w / 2);
    int ch = std::max(h - step * (std::min(count, span) - 1), h / 2);
    return RECT{area.left + k * step, area.top + k * step, area.left + k * step + cw, area.top + k * step + ch};
}

// Document windows to lay out: visible, not icons (and not disabled when asked).
std::vector<HWND> Arrangeable(MdiClient& c, bool skipDisabled)
{
    Prune(c);
    std::vector<HWND> out;
    for (HWND h : c.children)
        if (IsWindowVisible(h) && !IsIconic(h) && !(skipDisabled && !IsWindowEnabled(h)))
            out.push_back(h);
    return out;
}

void RestoreIfMaximized(MdiClient& c)
{
    for (HWND h : c.children)
        if (IsZoomed(h))
            ShowWindow(h, SW_SHOWNORMAL);
}

// Icons take the bottom row of the client; windows are laid out above it.
int ArrangeIcons(HWND client, MdiClient& c)
{
    Prune(c);
    RECT area;
    GetClientRect(client, &area);
    SIZE icon = user::IconSize();
    int x = area.left, y = area.bottom - icon.cy, rows = 0;
    for (HWND h : c.children) {
        if (!IsIconic(h) || !IsWindowVisible(h))
            continue;
        if (rows == 0)
            rows = 1;
        // The second test keeps one icon in a row even when the client is narrower than an icon;
        // otherwise an empty row would be started.
        if (x + icon.cx > area.right && x > area.left) {
            x = area.left;
            y -= icon.cy;
            ++rows;
        }
        SetWindowPos(h, HWND(), x, y, icon.cx, icon.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        x += icon.cx;
    }
    return rows * icon.cy;
}

// Before a layout: no window stays maximized, icons go to their row, and the windows
// get the client above it.
RECT LayoutArea(HWND client, MdiClient& c)
{
    // Restoring comes first so that ArrangeIcons and the layout that follows deal with windows in
    // their normal state.
    RestoreIfMaximized(c);
    int iconRows = ArrangeIcons(client, c);
    RECT area;
    GetClientRect(client, &area);
    area.bottom -= iconRows;
    return area;
}

void Cascade(HWND client, MdiClient& c, bool skipDisabled)
{
    RECT area = LayoutArea(client, c);
    std::vector<HWND> list = Arrangeable(c, skipDisabled);
    // The active window ends on top, so it goes last; the others keep their order.
    if (auto it = std::find(list.begin(), list.end(), c.active); it != list.end()) {
        list.erase(it);
        list.push_back(c.active);
    }
    int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) {
        RECT r = CascadePlace(area, i, count);
        SetWindowPos(list[static_cast<size_t>(i)], HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE);
    }
}

// Splits the area into about as many strips as the square root of the window count, then divides
// each strip evenly among its windows. Z-order and activation are left as they were.
void Tile(HWND client, MdiClient& c, WPARAM how)
{
    RECT area = LayoutArea(client, c);
    std::vector<HWND> list = Arrangeable(c, (how & MDITILE_SKIPDISABLED) != 0);
    int n = static_cast<int>(list.size());
    if (n == 0)
        return;
    bool horizontal = (how & MDITILE_HORIZONTAL) != 0;
    // Side by side (vertical) tiling makes columns, horizontal tiling rows; the later
    // strips take the windows that do not divide evenly.
    int strips = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    if (n == 2)
        strips = 2;
    int w = area.right - area.left, h = area.bottom - area.top;
    int placed = 0;
    for (int s = 0; s < strips; ++s) {
        // Five windows give 3 strips; 5 / 3 is 1 with 2 left over, so strips 1 and 2 take an extra
        // window and the split is 1, 2, 2.
        int inStrip = n / strips + (s >= strips - n % strips ? 1 : 0);
        if (n % strips == 0)
            inStrip = n / strips;
        for (int k = 0; k < inStrip && placed < n; ++k, ++placed) {
            RECT r;
            // Both edges come from the same formula, so one window's right edge is the next one's
            // left edge and rounding leaves no gaps: a width of 100 in 3 columns gives edges 0,
            // 33, 66 and 100.
            if (!horizontal)
                r = RECT{area.left + w * s / strips, area.top + h * k / inStrip, area.left + w * (s + 1) / strips,
                         area.top + h * (k + 1) / inStrip};
            else
                r = RECT{area.left + w * k / inStrip, area.top + h * s / strips, area.left + w * (k + 1) / inStrip,
                         area.top + h * (s + 1) / strips};
            SetWindowPos(list[static_cast<size_t>(placed)], HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// Steps through visible, enabled children in creation order, wrapping at both ends. A null from
// means the active window. If the start is not in the list the first candidate is returned, and
// with a single candidate the result can be the start window itself.
HWND NextChild(MdiClient& c, HWND from, bool previous)
{
    Prune(c);
    std::vector<HWND> list;
    for (HWND h : c.children)
        if (IsWindowVisible(h) && IsWindowEnabled(h))
            list.push_back(h);
    if (list.empty())
        return HWND();
    auto it = std::find(list.begin(), list.end(), from ? from : c.active);
    if (it == list.end())
        return list.front();
    size_t i = static_cast<size_t>(it - list.begin());
    size_t n = list.size();
    // Adding n before subtracting keeps the unsigned index from going below zero: with 3 windows,
    // previous from 0 is (0 + 3 - 1) % 3 = 2.
    return list[previous ? (i + n - 1) % n : (i + 1) % n];
}

// Takes a child off the client's list and hands activation to another window. It must run while
// the child still exists, because its zoom state and z-order neighbours are read here. A second
// call for the same child finds nothing and returns, which happens when WM_MDIDESTROY is followed
// by the child's own WM_DESTROY.
void Forget(HWND client, HWND child)
{
    MdiClient* c = ClientOf(client);
    if (!c)
        return;
    auto it = std::find(c->children.begin(), c->children.end(), child);
    if (it == c->children.end())
        return;
    bool wasActive = c->active == child;
    bool wasMaximized = IsZoomed(child);
    c->children.erase(it);
    Renumber(*c);
    if (wasActive) {
        // A fallback: the child is already off the list, so this yields the first visible, enabled
        // document. The z-order search below replaces it when it finds a match.
        HWND next = NextChild(*c, HWND(), false);
        // The next window is the one below in z-order, which is the most recently active.
        for (HWND s = GetWindow(child, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT))
            if (std::find(c->children.begin(), c->children.end(), s) != c->children.end() && IsWindowVisible(s)) {
                next = s;
                break;
            }
        SendMessage(child, WM_NCACTIVATE, FALSE, 0);
        SendMessage(child, WM_MDIACTIVATE, FALSE, MAKELPARAM(next.value, child.value));
        if ((c = ClientOf(client)) == nullptr)
            return;
        // The leaving window was told above; with active cleared, Activate does not send it a
        // second deactivation.
        c->active = HWND();
        if (next) {
            // Activate sees no old window here and so cannot pass the maximized state on; it has
            // to be done before the call.
            if (wasMaximized)
                ShowWindow(next, SW_SHOWMAXIMIZED);
            Activate(client, next);
        } else {
            SetFocus(client);
        }
    }
    if ((c = ClientOf(client)) != nullptr)
        RefreshWindowMenu(*c);
}

// Creates a document window hidden and unmaximized, enters it in the list, and then shows and
// activates it if WS_VISIBLE was asked for. Returns null if the client has no record or the window
// can't be created.
HWND Create(HWND client, const MDICREATESTRUCT& mcs)
{
    MdiClient* c = ClientOf(client);
    if (!c)
        return HWND();
    Prune(*c);
    DWORD style = static_cast<DWORD>(mcs.style) | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                  WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // A new document also starts maximized when the active one is, so the client stays in that
    // mode.
    bool maximize = (style & WS_MAXIMIZE) != 0 || (c->active && IsZoomed(c->active));
    bool visible = (style & WS_VISIBLE) != 0;
    // Without these bits the window is not shown until it is in children and can be activated like
    // the others.
    style &= ~(WS_MAXIMIZE | WS_VISIBLE);
    RECT area;
    GetClientRect(client, &area);
    RECT place = CascadePlace(area, static_cast<int>(c->children.size()), static_cast<int>(c->children.size()) + 1);
    // A default x takes y from the cascade as well, and a default cx takes the height too; a
    // default cy alone replaces just the height. The place is that of the last window in a cascade
    // one larger than the present count.
    int x = mcs.x == CW_USEDEFAULT ? place.left : mcs.x;
    int y = mcs.x == CW_USEDEFAULT ? place.top : mcs.y;
    int cx = mcs.cx == CW_USEDEFAULT ? place.right - place.left : mcs.cx;
    int cy = mcs.cx == CW_USEDEFAULT || mcs.cy == CW_USEDEFAULT ? place.bottom - place.top : mcs.cy;
    UINT id = c->firstId + static_cast<UINT>(c->children.size());
    HWND child = CreateWindowEx(0, mcs.szClass, mcs.szTitle, style, x, y, cx, cy, client,
                                HMENU(static_cast<uint16_t>(id)), mcs.hOwner,
                                const_cast<MDICREATESTRUCT*>(&mcs));
    if (!child)
        return HWND();
    // Creation sends messages to the new window, so the client's record is looked up again before
    // use.
    if ((c = ClientOf(client)) == nullptr)
        return child;
    c->children.push_back(child);
    Renumber(*c);
    if (visible) {
        ShowWindow(child, maximize ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        Activate(client, child);
    } else if ((c = ClientOf(client)) != nullptr) {
        RefreshWindowMenu(*c);
    }
    return child;
}

LRESULT MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        MdiClient c;
        c.frame = GetParent(hwnd);
        if (auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams)) {
            c.windowMenu = ccs->hWindowMenu;
            c.firstId = ccs->idFirstChild;
        }
        // Counted before a document entry is added, so the base covers just the menu's own items.
        if (c.windowMenu)
            c.windowMenuBase = GetMenuItemCount(c.windowMenu);
        Clients()[hwnd.value] = c;
        return 0;
    }
    // By this message the child windows are already destroyed, so their WM_DESTROY handling could
    // still find the record.
    case WM_NCDESTROY: Clients().erase(hwnd.value); break;
    case WM_MDICREATE: {
        auto* mcs = reinterpret_cast<MDICREATESTRUCT*>(lParam);
        return mcs ? Create(hwnd, *mcs).value : 0;
    }
    case WM_MDIDESTROY: {
        HWND child(static_cast<uint16_t>(wParam));
        if (IsWindow(child) && GetParent(child) == hwnd) {
            // Forget comes before DestroyWindow, so the next document is chosen and activated
            // while the old one still has its place in the z-order.
            Forget(hwnd, child);
            DestroyWindow(child);
        }
        return 0;
    }
    case WM_MDIACTIVATE: {
        HWND child(static_cast<uint16_t>(wParam));
        if (IsWindow(child) && GetParent(child) == hwnd)
            Activate(hwnd, child);
        return 0;
    }
    case WM_MDIGETACTIVE: {
        MdiClient* c = ClientOf(hwnd);
        if (!c)
            return 0;
        Prune(*c);
        // Low word the active window, high word 1 if it is maximized.
        return MAKELONG(c->active.value, c->active && IsZoomed(c->active) ? 1 : 0);
    }
    case WM_MDINEXT: {
        MdiClient* c = ClientOf(hwnd);
        if (!c)
            return 0;
        // A zero wParam starts from the active window; a nonzero lParam goes backwards.
        if (HWND next = NextChild(*c, HWND(static_cast<uint16_t>(wParam)), lParam != 0))
            Activate(hwnd, next);
        return 0;
    }
    case WM_MDIMAXIMIZE:
    case WM_MDIRESTORE: {
        HWND child(static_cast<uint16_t>(wParam));
        if (IsWindow(child) && GetParent(child) == hwnd)
            ShowWindow(child, msg == WM_MDIMAXIMIZE ? SW_SHOWMAXIMIZED : SW_RESTORE);
        return 0;
    }
    case WM_MDICASCADE:
    case WM_MDITILE:
    case WM_MDIICONARRANGE: {
        MdiClient* c = ClientOf(hwnd);
        if (!c)
            return 0;
        if (msg == WM_MDICASCADE)
            Cascade(hwnd, *c, (wParam & MDITILE_SKIPDISABLED) != 0);
        else if (msg == WM_MDITILE)
            Tile(hwnd, *c, wParam);
        else
            ArrangeIcons(hwnd, *c);
        return 1;
    }
    case WM_MDISETMENU: {
        MdiClient* c = ClientOf(hwnd);
        if (!c)
            return 0;
        HMENU frameMenu(LOWORD(static_cast<DWORD>(lParam)));
        HMENU windowMenu(HIWORD(static_cast<DWORD>(lParam)));
        HMENU old = GetMenu(c->frame);
        // Skipped when the same menu is passed again: counting it anew would take the document
        // entries into the base, and they would no longer be removed.
        if (windowMenu && windowMenu != c->windowMenu) {
            // The old menu loses its entries before the new one takes them.
            std::vector<HWND> kept = c->children;
            // With no children, RefreshWindowMenu strips the old menu and adds nothing; the list
            // is put back right after.
            c->children.clear();
            RefreshWindowMenu(*c);
            c->children = kept;
            c->windowMenu = windowMenu;
            c->windowMenuBase = GetMenuItemCount(windowMenu);
        }
        if (frameMenu && frameMenu != old)
            SetMenu(c->frame, frameMenu);
        RefreshWindowMenu(*c);
        DrawMenuBar(c->frame);
        return old.value;
    }
    case WM_SIZE: {
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        if (MdiClient* c = ClientOf(hwnd)) {
            Prune(*c);
            // A maximized document follows the client's size, with its frame pushed outside the
            // visible area. With a frame of 4 and a client 640 wide, it sits at -4 and is 648
            // wide.
            for (HWND h : c->children)
                if (IsZoomed(h)) {
                    RECT area;
                    GetClientRect(hwnd, &area);
                    int b = GetSystemMetrics(SM_CXFRAME);
                    SetWindowPos(h, HWND(), -b, -b, area.right + 2 * b, area.bottom + 2 * b,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
                }
        }
        return r;
    }
    case WM_SETFOCUS:
        // Focus given to the client goes on to the active document; with none, the client keeps
        // it.
        if (MdiClient* c = ClientOf(hwnd)) {
            Prune(*c);
            if (c->active)
                SetFocus(c->active);
        }
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Returns the parent if it has a client record, else null, in which case DefMDIChildProc treats
// the window like an ordinary one.
HWND ClientOfChild(HWND child)
{
    HWND parent = GetParent(child);
    return ClientOf(parent) ? parent : HWND();
}

}  // namespace

void RegisterMdiClientClass()
{
    WNDCLASS wc;
    wc.lpfnWndProc = MdiClientProc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    // A system colour index plus one stands for that colour's brush in a window class.
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_APPWORKSPACE + 1));
    wc.lpszClassName = kMdiClientClassName;
    user::RegisterSystemClass(wc);
}

// Default handling for the frame: document commands, focus and size are passed to the client, and
// what is not finished here goes to DefWindowProc. A null or unregistered client leaves plain
// default handling.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MdiClient* c = client ? ClientOf(client) : nullptr;
    switch (msg) {
    case WM_COMMAND:
        if (c) {
            Prune(*c);
            UINT id = static_cast<UINT>(wParam);
            // The range covers all children, including those beyond the entries the menu shows.
            // With a first id of 100 and 3 children, 100 to 102 match and 103 falls through.
            if (id >= c->firstId && id < c->firstId + c->children.size()) {
                HWND child = c->children[id - c->firstId];
                if (IsIconic(child))
                    ShowWindow(child, SW_RESTORE);
                Activate(client, child);
                return 0;
            }
        }
        break;
    case WM_SETFOCUS:
        if (c && IsWindow(client)) {
            SetFocus(client);
            return 0;
        }
        break;
    case WM_SIZE:
        // A minimized frame has no useful client area, so the client keeps its size.
        if (c && wParam != SIZE_MINIMIZED) {
            // Nobody laid the frame out: the client takes the whole client area.
            RECT r;
            GetClientRect(frame, &r);
            MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
        }
        break;
    default: break;
    }
    return DefWindowProc(frame, msg, wParam, lParam);
}

// Default handling for a document window: it reports activation, closing, title changes and
// destruction to its client.
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND client = ClientOfChild(child);
    switch (msg) {
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
        if (client) {
            MdiClient* c = ClientOf(client);
            // This test ends the recursion, since Activate itself causes focus messages to the
            // child.
            if (c && c->active != child)
                Activate(client, child);
        }
        break;
    case WM_SETFOCUS:
        if (client) {
            MdiClient* c = ClientOf(client);
            if (c && c->active != child && IsWindowVisible(child))
                Activate(client, child);
        }
        break;
    case WM_CLOSE:
        if (client) {
            // The client does the destroying, so the return here keeps DefWindowProc from
            // destroying the window again.
            SendMessage(client, WM_MDIDESTROY, child.value, 0);
            return 0;
        }
        break;
    case WM_SETTEXT: {
        // The default procedure stores the new text first; the menu is then rebuilt by reading the
        // titles back.
        LRESULT r = DefWindowProc(child, msg, wParam, lParam);
        if (MdiClient* c = client ? ClientOf(client) : nullptr)
            RefreshWindowMenu(*c);
        return r;
    }
    case WM_DESTROY:
        // Covers a child destroyed directly rather than through WM_MDIDESTROY.
        if (client)
            Forget(client, child);
        break;
    default: break;
    }
    return DefWindowProc(child, msg, wParam, lParam);
}

// Handles Ctrl+F4 to close the active document, Ctrl+F6 for the next one and Ctrl+Shift+F6 for the
// previous. TRUE means the key was used up and the message loop should not dispatch it.
BOOL TranslateMDISysAccel(HWND client, MSG* msg)
{
    if (!msg || !ClientOf(client) || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // The high bit of the key state is set while the key is down.
    if (!(GetKeyState(VK_CONTROL) & 0x8000))
        return FALSE;
    MdiClient* c = ClientOf(client);
    Prune(*c);
    if (!c->active)
        return FALSE;
    if (msg->wParam == VK_F4) {
        // Sent as a system command, so the close passes through the document's own window
        // procedure, which can ask the user or refuse.
        SendMessage(c->active, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    if (msg->wParam == VK_F6) {
        SendMessage(client, WM_MDINEXT, 0, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}
