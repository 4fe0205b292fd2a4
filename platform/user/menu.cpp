// Menus: the menu objects, the menu bar drawn in a window's frame, popup menu
// windows with their tracking loop, context menus and accelerator tables.
#include "platform/display/display.h"
#include "platform/gdi/text.h"
#include "platform/resources/bundle.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace user {

namespace {

// A popup item keeps its submenu's handle in `popup` and leaves `id` at 0; other items use `id`.
// `rect` is written by DrawMenuBarInto or LayoutPopup and read by the hit tests, so it is only as
// current as the last layout.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    HMENU popup;
    std::string text;
    RECT rect;  // bar: window coordinates; popup: client coordinates
};

struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
    // Index into `items` of the highlighted entry, -1 for none. The tracker writes it and both
    // drawing paths compare it with each item's index.
    int hilite = -1;
};

// Handles are the keys of these maps. A Menu pointer obtained through Get stays good while other
// menus are added or destroyed, but dies with its own entry.
struct MenuState {
    std::map<uint16_t, std::unique_ptr<Menu>> menus;
    uint16_t next = 0x0040;
    std::map<uint16_t, std::vector<ACCEL>> accels;
    uint16_t nextAccel = 1;
};

MenuState& M()
{
    // Allocated on first use and never deleted, so menus can still be reached while static objects
    // are being destroyed at exit.
    static MenuState* s = new MenuState;
    return *s;
}

// Resolves a handle, or gives null for one that is unknown or already destroyed. NewMenu never
// hands out 0, so a null handle resolves to null too and callers need only one test.
Menu* Get(HMENU h)
{
    auto it = M().menus.find(h.value);
    return it == M().menus.end() ? nullptr : it->second.get();
}

// Searches onward from the last value given out, so a destroyed menu's handle is not reused until
// the 16-bit counter comes round. After 0xFFFF the counter wraps to 0, which is skipped because it
// is the null handle. The loop tries each value once and answers null if all are taken.
HMENU NewMenu(bool popup)
{
    MenuState& s = M();
    for (int i = 0; i < 0x10000; ++i) {
        uint16_t v = s.next++;
        if (!v)
            continue;
        if (!s.menus.count(v)) {
            auto m = std::make_unique<Menu>();
            m->popup = popup;
            s.menus[v] = std::move(m);
            return HMENU(v);
        }
    }
    return HMENU();
}

// The item a command id or position names; with MF_BYCOMMAND submenus are searched too.
bool Locate(HMENU menu, UINT item, UINT flags, Menu** owner, size_t* index)
{
    // `owner` and `index` are written only on success. `owner` can be a submenu rather than `menu`
    // itself, so callers must edit the menu they get back.
    Menu* m = Get(menu);
    if (!m)
        return false;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return false;
        *owner = m;
        *index = item;
        return true;
    }
    // Depth first in item order: an id inside an earlier submenu is found before the same id
    // further down this menu. A popup item itself never matches a command id; it can be reached by
    // position only.
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (it.flags & MF_POPUP) {
            if (Locate(it.popup, item, flags, owner, index))
                return true;
        } else if (it.id == item && !(it.flags & MF_SEPARATOR)) {
            *owner = m;
            *index = i;
            return true;
        }
    }
    return false;
}

MenuItem MakeItem(UINT flags, UINT idOrPopup, LPCSTR text)
{
    MenuItem it;
    // These two flags say how the item was addressed or where a template ends; they are not
    // properties of the item, so they are not stored.
    it.flags = flags & ~(MF_BYPOSITION | MF_END);
    if (flags & MF_POPUP)
        it.popup = HMENU(static_cast<uint16_t>(idOrPopup));
    else
        it.id = idOrPopup;
    // For bitmap and owner-drawn items the argument is not a string, so it must not be copied as
    // one.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text)
        it.text = text;
    // A plain item given no text becomes a separator, so flags 0, id 0 and a null text make one.
    // An empty but non-null string does not.
    if (!(flags & MF_POPUP) && !(flags & MF_SEPARATOR) && !text && !(flags & (MF_BITMAP | MF_OWNERDRAW)))
        it.flags |= MF_SEPARATOR;
    return it;
}

// Builds recursively from the decoded template. A submenu is built before its item is appended,
// because AppendMenu refuses a popup whose handle does not exist yet.
HMENU Build(const std::vector<orv::res::MenuItemTemplate>& items, bool popup)
{
    HMENU h = NewMenu(popup);
    for (const auto& t : items) {
        if (t.flags & MF_POPUP) {
            HMENU sub = Build(t.items, true);
            AppendMenu(h, t.flags | MF_POPUP, sub.value, t.text.c_str());
        } else if (t.id == 0 && t.text.empty() && !(t.flags & ~MF_END)) {
            // An entry with no id, no text and no flag but the end mark stands for a separator. It
            // needs its own call, since the empty string passed below is not null and would make a
            // blank item.
            AppendMenu(h, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenu(h, t.flags, t.id, t.text.c_str());
        }
    }
    return h;
}

// "&File" -> the mnemonic 'F' (upper case), 0 when none.
BYTE Mnemonic(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            // A doubled ampersand is a literal one and is stepped over as a pair: "Save && E&xit"
            // gives 'X'. The loop stops one short of the end, so a trailing '&' names nothing.
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return static_cast<BYTE>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        }
    return 0;
}

SIZE TextSize(HDC dc, const std::string& text)
{
    RECT r{0, 0, 0, 0};
    // Empty text has no width but still gets the height of a line, measured from a sample letter.
    if (text.empty()) {
        SIZE s;
        GetTextExtentPoint(dc, "X", 1, &s);
        return SIZE{0, s.cy};
    }
    DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
// Left margin of each popup item, reserved even when nothing is checked so that the texts line up.
// LayoutPopup adds it to the width and DrawItemText shifts the text by it, so the two must agree.
constexpr int kCheckWidth = 16;

// Sets each item's rectangle and returns the window size. It measures on the screen's DC because
// the popup window need not exist yet: TrackPopupMenu and TrackSystemMenu ask for the size first
// in order to place it.
SIZE LayoutPopup(Menu& m)
{
    HDC dc = GetDC(HWND());
    int width = 0, tab = 0;
    for (auto& it : m.items) {
        if (it.flags & MF_SEPARATOR)
            continue;
        std::string left = it.text, right;
        // Text after a tab is the shortcut column. The two columns are measured apart, so the
        // widest label and the widest shortcut may come from different items.
        if (auto t = left.find('\t'); t != std::string::npos) {
            right = left.substr(t + 1);
            left = left.substr(0, t);
        }
        width = std::max(width, static_cast<int>(TextSize(dc, left).cx));
        tab = std::max(tab, static_cast<int>(TextSize(dc, right).cx));
    }
    ReleaseDC(HWND(), dc);
    // With a widest label of 60 and a widest shortcut of 40, total is 16 + 60 + (16 + 40) + 16 =
    // 148 and the returned width 150. Without shortcuts the second column and its gap vanish.
    // Three items and a separator end at y = 1 + 54 + 8 = 63, giving a height of 64.
    int total = kCheckWidth + width + (tab ? 16 + tab : 0) + 16;
    int y = 1;
    for (auto& it : m.items) {
        int h = (it.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        it.rect = RECT{1, y, 1 + total, y + h};
        y += h;
    }
    return SIZE{total + 2, y + 1};
}

// Draws one item's contents over a background the caller has already filled. Bar titles are
// centred and show neither check mark nor arrow; popup items start after the check column.
void DrawItemText(HDC dc, const MenuItem& it, RECT r, bool hilite, bool bar)
{
    bool grayed = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    SetBkMode(dc, TRANSPARENT);
    // Gray wins over highlight, so a disabled item under the highlight bar still reads as
    // disabled.
    SetTextColor(dc, grayed   ? GetSysColor(COLOR_GRAYTEXT)
                     : hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                              : GetSysColor(COLOR_MENUTEXT));
    std::string left = it.text, right;
    if (auto t = left.find('\t'); t != std::string::npos) {
        right = left.substr(t + 1);
        left = left.substr(0, t);
    }
    RECT tr = r;
    if (!bar)
        tr.left += kCheckWidth;
    DrawText(dc, left.c_str(), -1, &tr, (bar ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
    if (!right.empty()) {
        RECT rr = r;
        rr.right -= 8;
        DrawText(dc, right.c_str(), -1, &rr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    if (!bar && (it.flags & MF_CHECKED)) {
        // A check mark: two strokes.
        COLORREF c = hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
        // The short stroke falls over x to x + 2 and the long one rises over x + 3 to x + 7, each
        // two pixels thick. Starting 4 in, the mark ends at 11, inside the 16-pixel check column.
        int x = r.left + 4, y = (r.top + r.bottom) / 2;
        for (int i = 0; i < 3; ++i) {
            SetPixel(dc, x + i, y + i - 1, c);
            SetPixel(dc, x + i, y + i, c);
        }
        for (int i = 0; i < 5; ++i) {
            SetPixel(dc, x + 3 + i, y + 1 - i, c);
            SetPixel(dc, x + 3 + i, y - i, c);
        }
    }
    if (!bar && (it.flags & MF_POPUP)) {
        COLORREF c = hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
        // A right-pointing triangle marks the submenu: its four columns are 7, 5, 3 and 1 pixels
        // high.
        int x = r.right - 10, y = (r.top + r.bottom) / 2;
        for (int i = 0; i < 4; ++i)
            for (int j = -3 + i; j <= 3 - i; ++j)
                SetPixel(dc, x + i, y + j, c);
    }
}

LRESULT MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // The window stores the menu's handle and not a pointer, so if the menu is destroyed while
        // shown, painting finds nothing and only validates the window.
        Menu* m = Get(HMENU(static_cast<uint16_t>(GetWindowLong(hwnd, GWL_USERDATA))));
        if (m)
            for (size_t i = 0; i < m->items.size(); ++i) {
                const MenuItem& it = m->items[i];
                bool hi = static_cast<int>(i) == m->hilite && !(it.flags & MF_SEPARATOR);
                HBRUSH b = GetSysColorBrush(hi ? COLOR_HIGHLIGHT : COLOR_MENU);
                FillRect(dc, &it.rect, b);
                if (it.flags & MF_SEPARATOR) {
                    int y = (it.rect.top + it.rect.bottom) / 2;
                    RECT line{it.rect.left, y, it.rect.right, y + 1};
                    FillRect(dc, &line, GetSysColorBrush(COLOR_MENUTEXT));
                } else {
                    DrawItemText(dc, it, it.rect, hi, false);
                }
            }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // A click on a popup must not take activation away from the owner.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void EnsureMenuClass()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASS wc;
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = MenuWndProc;
    // A system color is given as a class brush by its index plus one, so that index 0 is not
    // mistaken for no brush.
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_MENU + 1));
    wc.lpszClassName = kMenuClassName;
    RegisterSystemClass(wc);
}

// ---- tracking ----

struct Open {
    HMENU menu;
    HWND wnd;
};

// One tracking session. The caller opens the first popup or highlights a bar title, then calls
// Run, which answers the chosen id, or 0 if cancelled. The tracker sends no command itself: the
// caller does so once the popups are gone.
class Tracker {
public:
    Tracker(HWND owner, HMENU bar, bool system = false) : m_owner(owner), m_system(system), m_bar(bar) {}

    UINT Run()
    {
        Send(m_owner, WM_ENTERMENULOOP, 0, 0);
        // The menu closes however the loop ends: chosen, cancelled, the owner gone, or no
        // input left to end it.
        RunInputLoop(
            m_owner, false,
            [&](MSG& m) {
                // Message filter hooks come first; a message they take never reaches the menu.
                if (CallMsgFilter(&m, MSGF_MENU))
                    return InputStep::Handled;
                if (IsMouse(m.message))
                    Mouse(m);
                else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
                    Key(m.wParam);
                else if (m.message != WM_KEYUP && m.message != WM_SYSKEYUP && m.message != WM_CHAR &&
                         m.message != WM_SYSCHAR)
                    return InputStep::Dispatch;
                // Key-up and character messages also arrive here without any action, so typing at
                // an open menu does not leak to the owner. Messages that are neither mouse nor
                // keyboard were dispatched above, which keeps other windows painting.
                return m_done ? InputStep::Done : InputStep::Handled;
            },
            [&] { Send(m_owner, WM_ENTERIDLE, MSGF_MENU, Top().wnd ? Top().wnd.value : 0); });
        CloseAll();
        SetBarHilite(-1);
        // The owner hears that no item is highlighted any more.
        Send(m_owner, WM_MENUSELECT, 0, MAKELPARAM(0xFFFF, 0));
        Send(m_owner, WM_EXITMENULOOP, 0, 0);
        return m_chosen;
    }

    // Asks the owner to prepare the menu, then lays it out, creates its window and pushes it on
    // the stack. The order matters: the owner may gray, check or add items in reply to
    // WM_INITMENUPOPUP, and the layout must see the result.
    void OpenPopup(HMENU menu, POINT at, int indexInParent)
    {
        Menu* m = Get(menu);
        if (!m)
            return;
        // The high word tells a window's system menu from its other popups.
        Send(m_owner, WM_INITMENUPOPUP, menu.value,
             MAKELPARAM(static_cast<WORD>(indexInParent), m_system && m_stack.empty() ? TRUE : FALSE));
        // The handler may have destroyed the menu, so the earlier pointer is not trusted after the
        // send.
        if (!(m = Get(menu)))
            return;
        // Opened from the keyboard, the first item that can be chosen is highlighted, so
        // the arrows and Enter start from it.
        m->hilite = -1;
        if (m_keyboard)
            for (size_t i = 0; i < m->items.size(); ++i)
                if (!(m->items[i].flags & MF_SEPARATOR)) {
                    m->hilite = static_cast<int>(i);
                    NotifySelect(menu, *m);
                    break;
                }
        EnsureMenuClass();
        SIZE s = LayoutPopup(*m);
        // Moves the popup left or up to fit on the screen: 150 wide at x = 600 on a 640-pixel
        // screen, it opens at 490. A popup larger than the screen starts at 0.
        int x = std::min<int>(at.x, ScreenWidth() - s.cx);
        int y = at.y;
        if (y + s.cy > ScreenHeight())
            y = std::max<int>(0, ScreenHeight() - s.cy);
        HWND wnd = CreateWindowEx(0, kMenuClassName, "", WS_POPUP | WS_BORDER, std::max(x, 0), y, s.cx, s.cy, m_owner,
                                  HMENU(), HINSTANCE(), nullptr);
        if (!wnd)
            return;
        // The window is created hidden and gets its menu handle before it is shown, because
        // WM_PAINT looks the menu up through it.
        SetWindowLong(wnd, GWL_USERDATA, menu.value);
        SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        m_stack.push_back(Open{menu, wnd});
        UpdateWindow(wnd);
    }

    // Switches the bar to another title. Open popups are closed first, so the stack holds only the
    // chain that hangs from this title. A grayed title, or one without a submenu, is highlighted
    // and opens nothing.
    void OpenBarItem(int index)
    {
        Menu* bar = Get(m_bar);
        CloseAll();
        if (!bar || index < 0 || index >= static_cast<int>(bar->items.size()))
            return;
        SetBarHilite(index);
        MenuItem& it = bar->items[index];
        if (!(it.flags & MF_POPUP) || (it.flags & (MF_GRAYED | MF_DISABLED)))
            return;
        Window* w = Find(m_owner);
        // Bar rectangles are relative to the window, so its screen origin is added; the popup
        // starts one pixel below the title.
        POINT o = ScreenOrigin(*w);
        OpenPopup(it.popup, POINT{o.x + it.rect.left, o.y + it.rect.bottom + 1}, index);
    }

    void HiliteBar(int index) { SetBarHilite(index); }

    // Set by the caller, or by the first key pressed, and kept for the rest of the session. It
    // makes OpenPopup highlight a first item, which mouse users do not get.
    bool m_keyboard = false;

private:
    static bool IsMouse(UINT msg)
    {
        return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_NCMOUSEMOVE && msg <= WM_NCRBUTTONDBLCLK);
    }
    // With nothing open this gives an empty entry whose null menu resolves to null in Get, so
    // callers need test only the menu pointer.
    Open Top() const { return m_stack.empty() ? Open{} : m_stack.back(); }

    // The one place that changes `m_barIndex`, keeping it equal to the bar's own highlight.
    // Context and system menus have no bar, so for them this does nothing.
    void SetBarHilite(int index)
    {
        Menu* bar = Get(m_bar);
        if (!bar || bar->hilite == index)
            return;
        bar->hilite = index;
        m_barIndex = index;
        DrawMenuBar(m_owner);
    }

    // Index -1 clears the highlight; NotifySelect then sends nothing. The popup is repainted at
    // once and does not wait for a paint message, so the highlight keeps up with the input.
    void SetHilite(Open& o, int index)
    {
        Menu* m = Get(o.menu);
        if (!m || m->hilite == index)
            return;
        m->hilite = index;
        NotifySelect(o.menu, *m);
        InvalidateRect(o.wnd, nullptr, TRUE);
        UpdateWindow(o.wnd);
    }

    // WM_MENUSELECT to the owner for the highlighted item: its id (a popup's handle) and
    // its flags with the menu.
    void NotifySelect(HMENU menu, const Menu& m)
    {
        if (m.hilite < 0 || m.hilite >= static_cast<int>(m.items.size()))
            return;
        const MenuItem& it = m.items[static_cast<size_t>(m.hilite)];
        WPARAM id = (it.flags & MF_POPUP) ? it.popup.value : it.id;
        Send(m_owner, WM_MENUSELECT, id, MAKELPARAM(static_cast<WORD>(it.flags | MF_HILITE), menu.value));
    }

    // Keeps the first `level` popups and closes the rest, deepest first: CloseFrom(1) leaves only
    // the first one open.
    void CloseFrom(size_t level)
    {
        while (m_stack.size() > level) {
            DestroyWindow(m_stack.back().wnd);
            m_stack.pop_back();
        }
    }
    void CloseAll() { CloseFrom(0); }

    void Choose(Menu& m, int index)
    {
        MenuItem& it = m.items[index];
        // Choosing a disabled item or a separator does nothing, and the menu stays open.
        if (it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))
            return;
        if (it.flags & MF_POPUP) {
            OpenSub(index);
            return;
        }
        m_chosen = it.id;
        m_done = true;
    }

    // Opens the submenu of an item in the topmost popup. `index` is looked up there, so a caller
    // dealing with a lower level must close the deeper ones first.
    void OpenSub(int index)
    {
        Open top = Top();
        Menu* m = Get(top.menu);
        if (!m)
            return;
        MenuItem& it = m->items[index];
        if (!(it.flags & MF_POPUP) || (it.flags & (MF_GRAYED | MF_DISABLED)))
            return;
        RECT wr;
        GetWindowRect(top.wnd, &wr);
        // Beside the parent, overlapping its edge by two pixels, with its top level with the item.
        OpenPopup(it.popup, POINT{wr.right - 2, wr.top + it.rect.top}, index);
    }

    void Mouse(const MSG& msg)
    {
        POINT pt = msg.pt;
        // The second click of a double click on the system-menu box closes the window, as
        // the box's double click does when no menu is open: the menu the first click
        // opened takes it here.
        if (m_system && msg.message == WM_NCLBUTTONDBLCLK && msg.hwnd == m_owner && msg.wParam == HTSYSMENU &&
            m_stack.size() == 1) {
            // Close is chosen only if the menu has it enabled; the menu goes away in either case.
            if (Menu* m = Get(m_stack.front().menu))
                for (const MenuItem& it : m->items)
                    if (it.id == SC_CLOSE && !(it.flags & (MF_GRAYED | MF_DISABLED)))
                        m_chosen = SC_CLOSE;
            m_done = true;
            return;
        }
        bool down = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN ||
                    msg.message == WM_NCRBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK ||
                    msg.message == WM_NCLBUTTONDBLCLK;
        bool up = msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP || msg.message == WM_NCLBUTTONUP ||
                  msg.message == WM_NCRBUTTONUP;
        // Deepest first, because a submenu overlaps its parent and lies on top of it.
        for (size_t level = m_stack.size(); level-- > 0;) {
            Open& o = m_stack[level];
            RECT wr;
            GetWindowRect(o.wnd, &wr);
            if (!PtInRect(&wr, pt))
                continue;
            Menu* m = Get(o.menu);
            POINT c = pt;
            ScreenToClient(o.wnd, &c);
            int index = -1;
            for (size_t i = 0; m && i < m->items.size(); ++i)
                if (PtInRect(&m->items[i].rect, c))
                    index = static_cast<int>(i);
            // Moving back to a parent closes the submenus beyond it. That also makes this popup
            // the topmost one, which OpenSub relies on.
            CloseFrom(level + 1);
            SetHilite(o, index);
            // A submenu opens as soon as the mouse is on its item, while a plain item is chosen on
            // button release. `o` refers into `m_stack`, so it must not be used after OpenSub,
            // which may grow the vector.
            if (index >= 0 && m && (m->items[index].flags & MF_POPUP) &&
                !(m->items[index].flags & (MF_GRAYED | MF_DISABLED)))
                OpenSub(index);
            else if (index >= 0 && up && m)
                Choose(*m, index);
            return;
        }
        if (m_bar) {
            Window* w = Find(m_owner);
            int index = w ? MenuBarItemAt(*w, pt) : -1;
            if (index >= 0) {
                if (down && index == m_barIndex && !m_stack.empty()) {
                    m_done = true;  // a second click on the open title closes the menu
                    return;
                }
                // While tracking, sliding onto another title switches to it without a press. A
                // press on the current title opens it only when its popup is closed.
                if (index != m_barIndex || (down && m_stack.empty()))
                    OpenBarItem(index);
                return;
            }
        }
        if (down)
            m_done = true;  // a click elsewhere cancels
    }

    void Key(UINT vk)
    {
        m_keyboard = true;
        Open top = Top();
        Menu* m = Get(top.menu);
        Menu* bar = Get(m_bar);
        switch (vk) {
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10:
            // Escape backs out one step at a time: a submenu closes to its parent, and the last
            // popup closes to the highlighted bar title with the loop still running. With no popup
            // left, or no bar to return to, it ends the menu. Alt and F10 end it from any depth.
            if (vk == VK_ESCAPE && m_stack.size() > 1)
                CloseFrom(m_stack.size() - 1);
            else if (vk == VK_ESCAPE && m_stack.size() == 1 && bar)
                CloseAll();
            else
                m_done = true;
            return;
        case VK_UP:
        case VK_DOWN: {
            if (!m) {
                if (bar && m_barIndex >= 0)
                    OpenBarItem(m_barIndex);
                return;
            }
            int n = static_cast<int>(m->items.size());
            // With nothing highlighted, the start lies just outside the list: for 4 items Down
            // goes from -1 to 0 and Up from 4 to 3.
            int i = m->hilite < 0 ? (vk == VK_DOWN ? -1 : n) : m->hilite;
            // Steps over separators, wrapping at both ends; the limit of n steps ends the search
            // in a menu of separators only. Grayed items are not skipped: they can be highlighted,
            // and Choose refuses them.
            for (int step = 0; step < n; ++step) {
                i = vk == VK_DOWN ? (i + 1) % n : (i - 1 + n) % n;
                if (!(m->items[i].flags & MF_SEPARATOR))
                    break;
            }
            SetHilite(m_stack.back(), i);
            return;
        }
        case VK_LEFT:
        case VK_RIGHT:
            if (vk == VK_RIGHT && m && m->hilite >= 0 && (m->items[m->hilite].flags & MF_POPUP)) {
                OpenSub(m->hilite);
                return;
            }
            if (vk == VK_LEFT && m_stack.size() > 1) {
                CloseFrom(m_stack.size() - 1);
                return;
            }
            if (bar && !bar->items.empty()) {
                int n = static_cast<int>(bar->items.size());
                // Going left adds n - 1 in place of subtracting 1, so the remainder is never
                // negative: with 3 titles, left from 0 gives (0 + 2) % 3 = 2.
                int next = ((m_barIndex < 0 ? 0 : m_barIndex) + (vk == VK_RIGHT ? 1 : n - 1)) % n;
                // If only the title was highlighted, the popup OpenBarItem opens is closed again
                // at once, so the arrows move along the bar without dropping menus.
                bool wasOpen = !m_stack.empty();
                OpenBarItem(next);
                if (!wasOpen)
                    CloseAll();
            }
            return;
        case VK_RETURN:
            if (m && m->hilite >= 0)
                Choose(*m, m->hilite);
            else if (bar && m_barIndex >= 0)
                OpenBarItem(m_barIndex);
            return;
        default: break;
        }
        // The virtual key codes of letters and digits are their upper-case ASCII codes, and
        // Mnemonic answers upper case, so the two compare directly. Other keys are ignored.
        BYTE ch = static_cast<BYTE>(vk);
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')))
            return;
        // Only the topmost popup is searched, or the bar when none is open. The first match wins
        // and is chosen at once, without Enter.
        if (m) {
            for (size_t i = 0; i < m->items.size(); ++i)
                if (Mnemonic(m->items[i].text) == ch) {
                    SetHilite(m_stack.back(), static_cast<int>(i));
                    Choose(*m, static_cast<int>(i));
                    return;
                }
        } else if (bar) {
            for (size_t i = 0; i < bar->items.size(); ++i)
                if (Mnemonic(bar->items[i].text) == ch) {
                    OpenBarItem(static_cast<int>(i));
                    return;
                }
        }
    }

    HWND m_owner;
    bool m_system = false;  // the popup opened first is the owner's system menu
    HMENU m_bar;
    // Open popups from the first one to the deepest submenu; the back is the one the keyboard
    // works on.
    std::vector<Open> m_stack;
    int m_barIndex = -1;
    bool m_done = false;
    // Stays 0 until an item is chosen, so 0 also means the menu was cancelled.
    UINT m_chosen = 0;
};

}  // namespace

// Lays the bar out while drawing it. The rectangles stored here are what MenuBarItemAt and
// OpenBarItem use later, so the bar must have been drawn before it is tracked.
void DrawMenuBarInto(Window& w, HDC dc, const RECT& barRect)
{
    Menu* m = Get(w.menu);
    if (!m)
        return;
    int x = barRect.left;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        SIZE s = TextSize(dc, it.text);
        // Sixteen pixels wider than the text, which is centred: a 24-pixel title starting at x = 4
        // spans 4 to 44, and the next one starts at 44.
        it.rect = RECT{x, barRect.top, x + static_cast<int>(s.cx) + 16, barRect.bottom};
        x = it.rect.right;
        bool hi = static_cast<int>(i) == m->hilite;
        if (hi) {
            HBRUSH b = GetSysColorBrush(COLOR_HIGHLIGHT);
            FillRect(dc, &it.rect, b);
        }
        DrawItemText(dc, it, it.rect, hi, true);
    }
}

// Takes a screen point and compares it in window coordinates, as the bar's rectangles are stored.
// Answers -1 off the titles, including on the empty part of the bar.
int MenuBarItemAt(const Window& w, POINT screen)
{
    Menu* m = Get(w.menu);
    if (!m || !HasMenuBar(w))
        return -1;
    POINT o = ScreenOrigin(w);
    POINT p{screen.x - o.x, screen.y - o.y};
    for (size_t i = 0; i < m->items.size(); ++i)
        if (PtInRect(&m->items[i].rect, p))
            return static_cast<int>(i);
    return -1;
}

int MenuBarMnemonic(HWND hwnd, BYTE ch)
{
    Window* w = Find(hwnd);
    Menu* m = w ? Get(w->menu) : nullptr;
    if (!m)
        return -1;
    BYTE up = static_cast<BYTE>(std::toupper(ch));
    for (size_t i = 0; i < m->items.size(); ++i)
        if (Mnemonic(m->items[i].text) == up)
            return static_cast<int>(i);
    return -1;
}

// A negative index, as when the bar is entered without naming a title, highlights the first title
// and opens nothing.
void TrackMenuBar(HWND hwnd, int index, bool byKeyboard)
{
    Window* w = Find(hwnd);
    if (!w || !HasMenuBar(*w))
        return;
    // Item rectangles come from the last drawing of the bar.
    DrawNonClient(*w);
    Send(hwnd, WM_INITMENU, w->menu.value, 0);
    // The WM_INITMENU handler may destroy the window or give it another menu, so the window is
    // looked up again and its menu read afresh for the tracker.
    if (!(w = Find(hwnd)))
        return;
    Tracker t(hwnd, w->menu);
    t.m_keyboard = byKeyboard;
    if (index >= 0)
        t.OpenBarItem(index);
    else
        t.HiliteBar(0);
    UINT chosen = t.Run();
    // The owner may have gone during the loop. The command is posted, so its handler runs after
    // tracking has unwound.
    if (chosen && IsWindow(hwnd))
        PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
}

}  // namespace user

using namespace user;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

HMENU LoadMenu(HINSTANCE instance, LPCSTR name)
{
    HRSRC res = FindResource(instance, name, RT_MENU);
    if (!res)
        return HMENU();
    HGLOBAL loaded = LoadResource(instance, res);
    const void* data = LockResource(loaded);
    // Building copies the template into menu objects of its own, so the resource can be released
    // right after, whether or not it decoded.
    HMENU menu = data ? LoadMenuIndirect(data, SizeofResource(instance, res)) : HMENU();
    if (loaded) {
        UnlockResource(loaded);
        FreeResource(loaded);
    }
    return menu;
}

// `size` bounds the decoder's reading. Nothing is built until the whole template has decoded, so a
// bad one leaves no partial menu behind.
HMENU LoadMenuIndirect(const void* menuTemplate, DWORD size)
{
    if (!menuTemplate)
        return HMENU();
    std::vector<orv::res::MenuItemTemplate> items;
    if (!orv::res::DecodeMenuTemplate(std::span<const BYTE>(static_cast<const BYTE*>(menuTemplate), size), items))
        return HMENU();
    return Build(items, false);
}

// Destroys the menu with its whole tree of submenus. Their handles are copied out first, because
// erasing the entry frees the items. Erasing before recursing also means a menu reached a second
// time is simply not found.
BOOL DestroyMenu(HMENU menu)
{
    Menu* m = Get(menu);
    if (!m)
        return FALSE;
    std::vector<HMENU> subs;
    for (auto& it : m->items)
        if (it.flags & MF_POPUP)
            subs.push_back(it.popup);
    M().menus.erase(menu.value);
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return Get(menu) != nullptr; }

HMENU GetMenu(HWND hwnd)
{
    Window* w = Find(hwnd);
    return (w && !(w->style & WS_CHILD)) ? w->menu : HMENU();
}

// A null menu takes the bar away; a non-null handle must name a living menu. The previous menu is
// not destroyed and stays the caller's to deal with.
BOOL SetMenu(HWND hwnd, HMENU menu)
{
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !IsMenu(menu)))
        return FALSE;
    bool hadBar = HasMenuBar(*w);
    w->menu = menu;
    // When the bar appears or disappears the client area changes size, so the frame must be
    // recalculated. Swapping one bar for another needs only a redraw.
    if (hadBar != HasMenuBar(*w))
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else
        DrawMenuBar(hwnd);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int pos)
{
    Menu* m = Get(menu);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size()) || !(m->items[pos].flags & MF_POPUP))
        return HMENU();
    return m->items[pos].popup;
}

HMENU GetSystemMenu(HWND hwnd, BOOL)
{
    Window* w = Find(hwnd);
    if (!w)
        return HMENU();
    // One system menu a window, made on first use with the usual commands.
    HANDLE h = GetProp(hwnd, "#SystemMenu");
    // If the stored menu has since been destroyed, a fresh one is built in its place.
    if (h && IsMenu(HMENU(h.value)))
        return HMENU(h.value);
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    SetProp(hwnd, "#SystemMenu", HANDLE(m.value));
    return m;
}

int GetMenuItemCount(HMENU menu)
{
    Menu* m = Get(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Answers -1 for a bad position and for a popup item, which has no command id, but 0 for a
// separator.
UINT GetMenuItemID(HMENU menu, int pos)
{
    Menu* m = Get(menu);
    if (!m || pos < 0 || pos >= static_cast<int>(m->items.size()))
        return static_cast<UINT>(-1);
    const MenuItem& it = m->items[pos];
    if (it.flags & MF_POPUP)
        return static_cast<UINT>(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

// Answers -1 when the item is not found, which TranslateAccelerator uses to test whether a menu
// holds a command at all.
UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags, &owner, &index))
        return static_cast<UINT>(-1);
    const MenuItem& it = owner->items[index];
    UINT state =
        it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK);
    // For a popup item the low byte holds the flags and the part above it the submenu's item
    // count: five items give 0x0500 plus the flags. Locate finds popup items by position only, so
    // a lookup by command never gets this form.
    if (it.flags & MF_POPUP) {
        int n = GetMenuItemCount(it.popup);
        state = static_cast<UINT>((n << 8) | (state & 0xFF));
    }
    return state;
}

// Copies the text as stored, with its ampersand and tab. "&Restore" into a buffer of 5 gives
// "&Res" and answers 4, the terminator not counted. Without a buffer it answers the full length.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags, &owner, &index)) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    const std::string& t = owner->items[index].text;
    if (!buffer || size <= 0)
        return static_cast<int>(t.size());
    size_t n = std::min<size_t>(t.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, t.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

// Attaching a submenu marks it as a popup and ties its life to this menu: DestroyMenu on the
// parent destroys it as well. A popup handle that names no menu is refused and nothing is added.
BOOL AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, LPCSTR text)
{
    Menu* m = Get(menu);
    if (!m || ((flags & MF_POPUP) && !IsMenu(HMENU(static_cast<uint16_t>(idOrPopup)))))
        return FALSE;
    if (flags & MF_POPUP)
        if (Menu* sub = Get(HMENU(static_cast<uint16_t>(idOrPopup))))
            sub->popup = true;
    m->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, LPCSTR text)
{
    Menu* m = Get(menu);
    if (!m)
        return FALSE;
    // Position -1, or one at or past the end, means append. Otherwise the new item goes before the
    // one found, which for a command id may be inside a submenu.
    if (position == static_cast<UINT>(-1) || ((flags & MF_BYPOSITION) && position >= m->items.size()))
        return AppendMenu(menu, flags & ~MF_BYPOSITION, idOrPopup, text);
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, position, flags & MF_BYPOSITION, &owner, &index))
        return FALSE;
    owner->items.insert(owner->items.begin() + static_cast<ptrdiff_t>(index), MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT idOrPopup, LPCSTR text)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, position, flags & MF_BYPOSITION, &owner, &index))
        return FALSE;
    // The item is replaced whole, so its check and gray state come from `flags` and the old ones
    // are lost.
    owner->items[index] = MakeItem(flags, idOrPopup, text);
    return TRUE;
}

// Only detaches the item. A submenu it held stays alive, for the caller to reuse or destroy.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, position, flags & MF_BYPOSITION, &owner, &index))
        return FALSE;
    owner->items.erase(owner->items.begin() + static_cast<ptrdiff_t>(index));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, position, flags & MF_BYPOSITION, &owner, &index))
        return FALSE;
    // As RemoveMenu, and a submenu goes with its item.
    HMENU sub = (owner->items[index].flags & MF_POPUP) ? owner->items[index].popup : HMENU();
    // The submenu is destroyed after its item is gone, so no item is left naming a dead menu.
    RemoveMenu(menu, position, flags);
    if (sub)
        DestroyMenu(sub);
    return TRUE;
}

// Answers the previous check state, where 0 means unchecked and -1 means no such item. Nothing is
// redrawn here.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags & MF_BYPOSITION, &owner, &index))
        return static_cast<UINT>(-1);
    UINT old = owner->items[index].flags & MF_CHECKED;
    owner->items[index].flags = (owner->items[index].flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    Menu* owner = nullptr;
    size_t index = 0;
    if (!Locate(menu, item, flags & MF_BYPOSITION, &owner, &index))
        return static_cast<UINT>(-1);
    UINT old = owner->items[index].flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED has no bits of its own, so passing it clears both disabling flags. Nothing is
    // redrawn: a popup shows the change when next painted, a bar title when the bar is next drawn.
    owner->items[index].flags =
        (owner->items[index].flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags)
{
    Menu* m = Get(menu);
    if (!m)
        return FALSE;
    Menu* owner = nullptr;
    size_t index = 0;
    // `hilite` indexes the menu's own items, so an item found inside a submenu is refused; its
    // index would mean nothing here.
    if (!Locate(menu, item, flags & MF_BYPOSITION, &owner, &index) || owner != m)
        return FALSE;
    m->hilite = (flags & MF_HILITE) ? static_cast<int>(index) : -1;
    DrawMenuBar(hwnd);
    return TRUE;
}

// The result says only that the menu was shown: TRUE comes back even if the user cancelled. The
// choice reaches the owner as a posted WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    Menu* m = Get(menu);
    if (!m || !IsWindow(owner))
        return FALSE;
    // Measured here only to align it: 150 wide at x = 400, it starts at 250 right-aligned or 325
    // centred. OpenPopup lays it out again after the owner has prepared it.
    SIZE s = LayoutPopup(*m);
    if (flags & TPM_RIGHTALIGN)
        x -= s.cx;
    else if (flags & TPM_CENTERALIGN)
        x -= s.cx / 2;
    // The menu takes the mouse: a window that held it (a view whose button press opened the
    // menu) loses it, so the clicks after the menu reach the window under the cursor.
    if (GetCapture())
        ReleaseCapture();
    Send(owner, WM_INITMENU, menu.value, 0);
    // With no bar, Left and Right move only between a popup and its submenus.
    Tracker t(owner, HMENU());
    t.OpenPopup(menu, POINT{x, y}, 0);
    UINT chosen = t.Run();
    if (chosen && IsWindow(owner))
        PostMessage(owner, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
    return TRUE;
}

namespace user {

// Sets the commands to suit the window's state on each opening, then tracks the menu below the
// caption. The states are set before WM_INITMENU goes out, so the window can still change them in
// its handler.
void TrackSystemMenu(HWND hwnd, bool byKeyboard)
{
    Window* w = Find(hwnd);
    if (!w)
        return;
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    bool normal = !w->maximized && !w->minimized;
    auto able = [&](UINT id, bool on) { EnableMenuItem(sys, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    able(SC_RESTORE, !normal);
    able(SC_MOVE, normal);
    able(SC_SIZE, normal && (w->style & WS_THICKFRAME));
    able(SC_MINIMIZE, !w->minimized && (w->style & WS_MINIMIZEBOX));
    able(SC_MAXIMIZE, !w->maximized && (w->style & WS_MAXIMIZEBOX));
    RECT wr;
    GetWindowRect(hwnd, &wr);
    int b = BorderWidth(*w);
    Send(hwnd, WM_INITMENU, sys.value, 0);
    Tracker t(hwnd, HMENU(), true);
    t.m_keyboard = byKeyboard;
    if (IsIcon(*w)) {
        // Above an icon, which sits on the bottom row of the screen.
        SIZE s = LayoutPopup(*Get(sys));
        t.OpenPopup(sys, POINT{wr.left, std::max<int>(0, wr.top - s.cy)}, 0);
    } else {
        t.OpenPopup(sys, POINT{wr.left + b, wr.top + b + CaptionHeight(*w)}, 0);
    }
    UINT chosen = t.Run();
    // Sent directly, unlike the commands of other menus; Run has already closed the popups by now.
    if (chosen && IsWindow(hwnd))
        Send(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(chosen), 0);
}

}  // namespace user

// ---- accelerators ----

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (!entries || count <= 0)
        return HACCEL();
    MenuState& s = M();
    // Accelerator tables have their own counter and map, so a table and a menu may share the same
    // number.
    uint16_t h = s.nextAccel++;
    // The entries are copied, so the caller's array may go away after the call.
    s.accels[h] = std::vector<ACCEL>(entries, entries + count);
    return HACCEL(h);
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name)
{
    HRSRC res = FindResource(instance, name, RT_ACCELERATOR);
    if (!res)
        return HACCEL();
    HGLOBAL loaded = LoadResource(instance, res);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    std::vector<orv::res::AcceleratorEntry> entries;
    bool ok =
        data && orv::res::DecodeAcceleratorTable(std::span<const BYTE>(data, SizeofResource(instance, res)), entries);
    // The decoded entries no longer need the resource, so it is released before the result is
    // tested and the failing path frees it too.
    if (loaded) {
        UnlockResource(loaded);
        FreeResource(loaded);
    }
    if (!ok || entries.empty())
        return HACCEL();
    std::vector<ACCEL> table;
    for (const auto& e : entries)
        table.push_back(ACCEL{e.flags, e.key, e.command});
    return CreateAcceleratorTable(table.data(), static_cast<int>(table.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) { return M().accels.erase(table.value) ? TRUE : FALSE; }

// Answers 1 when the key belongs to an accelerator, even if its command is disabled and nothing
// was sent, so the caller knows the key is used up. The first matching entry wins.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg)
{
    auto it = M().accels.find(table.value);
    if (it == M().accels.end() || !msg || !IsWindow(hwnd))
        return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool isChar = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !isChar)
        return 0;
    // The high bit of a key's state says it is down.
    bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000,
         alt = GetKeyState(VK_MENU) & 0x8000;
    for (const ACCEL& a : it->second) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || a.key != msg->wParam)
                continue;
            // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
            if (static_cast<bool>(a.fVirt & FSHIFT) != shift || static_cast<bool>(a.fVirt & FCONTROL) != ctrl ||
                static_cast<bool>(a.fVirt & FALT) != alt)
                continue;
        } else {
            if (!isChar || a.key != msg->wParam)
                continue;
            // Character entries compare only Alt, because Shift and Ctrl have already shaped the
            // character itself.
            if (static_cast<bool>(a.fVirt & FALT) != alt)
                continue;
        }
        // Update handlers run first, so a disabled menu command stays silent.
        HMENU bar = GetMenu(hwnd);
        // A command that is not on the window's menu skips all this and is sent straight away.
        if (bar && GetMenuState(bar, a.cmd, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
            SendMessage(hwnd, WM_INITMENU, bar.value, 0);
            int n = GetMenuItemCount(bar);
            for (int i = 0; i < n; ++i) {
                HMENU sub = GetSubMenu(bar, i);
                // The lookup goes into nested submenus, but the message names the top-level popup
                // that contains the command and its position on the bar. Only the first such popup
                // is initialised.
                if (sub && GetMenuState(sub, a.cmd, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
                    SendMessage(hwnd, WM_INITMENUPOPUP, sub.value, MAKELPARAM(static_cast<WORD>(i), 0));
                    break;
                }
            }
            // The state is read again, because the handlers just called may have changed it.
            if (GetMenuState(bar, a.cmd, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))
                return 1;
        }
        // The 1 in the high word of lParam marks the command as coming from an accelerator; menu
        // choices carry 0.
        SendMessage(hwnd, WM_COMMAND, a.cmd, MAKELPARAM(0, 1));
        return 1;
    }
    return 0;
}
