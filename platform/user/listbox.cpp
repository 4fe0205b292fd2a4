// LISTBOX: lists of strings or of owner-drawn items, sorted by the system collation
// (or by the owner through WM_COMPAREITEM), with single, multiple and extended
// selection, keyboard and mouse selection, a vertical scroll bar and the LB_ messages.
// The list of a combo box is one of these, attached to its combo box.
#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/control_common.h"

#include <algorithm>
#include <cstring>

namespace user::ctl {

namespace {

// One entry of the list. Lists with strings fill text and leave data at 0 until LB_SETITEMDATA;
// owner-drawn lists without strings keep the value the program passed in data and leave text
// empty.
struct Item {
    std::string text;
    LPARAM data = 0;
    // Holds the selection in multiple and extended lists only; a single-selection list goes by
    // ListState::sel, and IsSelected picks between the two.
    bool selected = false;
    // Set only for variable-height owner-drawn items, by Measure or LB_SETITEMHEIGHT. 0 means not
    // measured, and HeightOf then falls back to the list's itemHeight.
    int height = 0;
};

// What one list window remembers between messages, made in OnCreate and dropped in OnNcDestroy.
// Indices into items must be kept in step by hand when items come and go: sel is -1 for no
// selection, while caret stays 0 in an empty list, so it has to be checked with Valid before it is
// used as an index.
struct ListState {
    std::vector<Item> items;
    int sel = -1;    // single selection
    int caret = 0;   // the focus item
    int anchor = 0;  // extended selection
    // Index of the first item shown, not a pixel offset. In a multi-column list it is a multiple
    // of the rows in a column once UpdateScroll has run.
    int top = 0;
    int itemHeight = 0;
    bool focus = false;
    // The mouse button is held on the list and moves select. An ordinary list sets it itself in
    // OnLButtonDown; for a combo box's list it is switched through ListBoxTrackForCombo.
    bool tracking = false;
    // A user's selection change not yet reported. SelectFromUser sets it and NotifyIfChanged
    // clears it, so a whole drag can end in a single LBN_SELCHANGE.
    bool changed = false;
    // WM_SETREDRAW state. While false, Changed neither updates the scroll bar nor invalidates, and
    // OnPaint draws nothing; turning it on again calls Changed to catch up.
    bool redraw = true;
    int extent = 0;
    // Tab stops in pixels, already converted from dialog units by OnSetTabStops.
    std::vector<int> tabs;
    HWND combo;  // set for the list of a combo box
    bool downInside = false;
    bool scrollBar = false;   // made with WS_VSCROLL: the bar shows when items overflow
    int columnWidth = 0;      // LBS_MULTICOLUMN; 0: fifteen average characters
    bool hScrollBar = false;  // made with WS_HSCROLL (a hidden bar drops the style)
};

StateTable<ListState> g_states;

ListState* StateOf(HWND hwnd) { return g_states.Find(hwnd); }

bool OwnerDraw(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// A list that is not owner-drawn has strings whatever LBS_HASSTRINGS says; the flag only matters
// for owner-drawn ones. The answer decides whether an lParam is read as a text pointer or as a
// plain value.
bool HasStrings(DWORD style) { return !OwnerDraw(style) || (style & LBS_HASSTRINGS); }
bool MultiSel(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(const ListState& s) { return static_cast<int>(s.items.size()); }
bool Valid(const ListState& s, long i) { return i >= 0 && i < Count(s); }

// The combo box settings of its list: styles by the combo's, owner-draw records for
// the combo's parent.
DWORD ListStyle(HWND hwnd, const ListState& s)
{
    // The result is worked out afresh at each call, so code that cares about owner drawing,
    // sorting or strings should ask here and not read the window's own style, which for a combo
    // box's list may lack those bits.
    DWORD style = Style(hwnd);
    if (s.combo) {
        DWORD cs = Style(s.combo);
        // The list's own bits are cleared first, so that only the combo box's choice counts and
        // not a mixture of both.
        style &= ~(LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE | LBS_SORT | LBS_HASSTRINGS);
        if (cs & CBS_OWNERDRAWFIXED)
            style |= LBS_OWNERDRAWFIXED;
        if (cs & CBS_OWNERDRAWVARIABLE)
            style |= LBS_OWNERDRAWVARIABLE;
        if (cs & CBS_SORT)
            style |= LBS_SORT;
        if (cs & CBS_HASSTRINGS)
            style |= LBS_HASSTRINGS;
        style |= LBS_NOTIFY;
    }
    return style;
}

// Whom the owner-draw messages go to and how the control names itself in them. For a combo box's
// list that is the combo's parent, with the combo's id and type, so the program never has to know
// the inner list window.
struct Owner {
    HWND target;
    UINT type;
    UINT id;
    HWND item;
};

Owner OwnerOf(HWND hwnd, const ListState& s)
{
    if (s.combo)
        return Owner{GetParent(s.combo), ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(s.combo)), s.combo};
    return Owner{NotifyTarget(hwnd), ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), hwnd};
}

void NotifyList(HWND hwnd, ListState& s, WORD code)
{
    if (s.combo) {
        // To the combo box, which answers its own parent (a dropped list is owned by
        // the dialog, so its parent is not the combo box).
        SendMessage(s.combo, WM_COMMAND, kComboListId, MAKELPARAM(hwnd.value, code));
        return;
    }
    // Focus changes are told even without LBS_NOTIFY; the other codes, such as selection changes
    // and double clicks, need the style.
    if ((Style(hwnd) & LBS_NOTIFY) || code == LBN_SETFOCUS || code == LBN_KILLFOCUS)
        Notify(hwnd, code);
}

// The selection change that the mouse or the keyboard made, told once.
void NotifyIfChanged(HWND hwnd, ListState& s)
{
    if (!s.changed)
        return;
    // Cleared before sending, because the receiver runs inside the call and may lead back here;
    // the same change would otherwise be told twice.
    s.changed = false;
    NotifyList(hwnd, s, LBN_SELCHANGE);
}

int HeightOf(const ListState& s, DWORD style, int i)
{
    if ((style & LBS_OWNERDRAWVARIABLE) && Valid(s, i) && s.items[static_cast<size_t>(i)].height > 0)
        return s.items[static_cast<size_t>(i)].height;
    // At least 1, since callers divide by heights or step through the client area with them.
    return std::max(1, s.itemHeight);
}

// Multi-column lists run down a column of whole items, then on in the next column to the
// right; they scroll by columns, so the top item always heads a column.
bool Columns(HWND hwnd, const ListState& s) { return !s.combo && (Style(hwnd) & LBS_MULTICOLUMN); }

struct Grid {
    int rows;     // items in a column
    int width;    // of a column
    int visible;  // columns that can be seen whole (at least one)
};

// Works out the multi-column layout from the client size. With a client of 320 by 100, items 16
// high and columns 120 wide, it gives 100 / 16 = 6 rows and 320 / 120 = 2 visible columns. Rows,
// width and visible are each at least 1 for usual sizes, so that even a tiny window gives a grid
// that can be divided by.
Grid GridOf(HWND hwnd, const ListState& s)
{
    RECT c = Client(hwnd);
    Grid g;
    int h = std::max(1, s.itemHeight);
    g.rows = std::max(1, static_cast<int>(c.bottom) / h);
    // LOWORD of the dialog base units is the average character width in pixels, here used until
    // LB_SETCOLUMNWIDTH gives a width.
    g.width = s.columnWidth > 0 ? s.columnWidth : 15 * std::max(1, static_cast<int>(LOWORD(GetDialogBaseUnits())));
    g.visible = std::max(1, static_cast<int>(c.right) / g.width);
    return g;
}

// Division rounding down for a negative a too, where C++ rounds towards zero; b must be positive.
// -7 by 10 gives -((7 + 9) / 10) = -1, where plain division would give 0 and put items left of the
// top column into the wrong one.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The first column that can head the list with the last column still in sight.
int MaxColumn(HWND hwnd, const ListState& s)
{
    Grid g = GridOf(hwnd, s);
    // Rounded up, so a partly filled last column counts: 23 items in rows of 10 make (23 + 9) / 10
    // = 3 columns, and with 2 visible the last heading column is 1.
    int columns = (Count(s) + g.rows - 1) / g.rows;
    return std::max(0, columns - g.visible);
}

// The item's rectangle in client coordinates, relative to the top item. Items scrolled out of
// sight get one outside the client area, with negative coordinates when they come before the top.
// The index need not be valid: the empty list asks for item 0 to place its focus mark.
RECT ItemRect(HWND hwnd, const ListState& s, int i)
{
    DWORD style = ListStyle(hwnd, s);
    RECT c = Client(hwnd);
    if (Columns(hwnd, s)) {
        Grid g = GridOf(hwnd, s);
        // With top 20 and 10 rows, item 13 is at -7: column -1, and row -7 + 10 = 3. Rounding down
        // keeps the row within 0 to rows - 1.
        int col = FloorDiv(i - s.top, g.rows), row = (i - s.top) - col * g.rows;
        int h = std::max(1, s.itemHeight);
        return RECT{col * g.width, row * h, (col + 1) * g.width, (row + 1) * h};
    }
    // Heights can differ from item to item, so the offset is summed from the top item, downwards
    // or upwards, rather than multiplied.
    int y = 0;
    if (i >= s.top)
        for (int k = s.top; k < i; ++k)
            y += HeightOf(s, style, k);
    else
        for (int k = i; k < s.top; ++k)
            y -= HeightOf(s, style, k);
    return RECT{0, y, c.right, y + HeightOf(s, style, i)};
}

// How many items from the top one fit whole in the client area; a partly visible last item does
// not count. The result depends on the current top when heights vary, so it has to be asked again
// after scrolling.
int Rows(HWND hwnd, const ListState& s)
{
    DWORD style = ListStyle(hwnd, s);
    RECT c = Client(hwnd);
    int y = 0, rows = 0;
    for (int k = s.top; k < Count(s); ++k) {
        y += HeightOf(s, style, k);
        if (y > c.bottom)
            break;
        ++rows;
    }
    // Nothing was counted: the list is empty or its top item is taller than the window. The
    // estimate from the default height is at least 1, which paging and EnsureVisible rely on.
    if (rows == 0)
        rows = std::max(1, static_cast<int>(c.bottom) / std::max(1, s.itemHeight));
    return rows;
}

int IndexAtY(HWND hwnd, const ListState& s, int y);

// The item under a client point; Count(s) below the last, top - 1 above the first.
int IndexAt(HWND hwnd, const ListState& s, POINT p)
{
    if (!Columns(hwnd, s))
        return IndexAtY(hwnd, s, p.y);
    Grid g = GridOf(hwnd, s);
    // The row is held inside the column, so a point in the strip below the last whole row still
    // means the column's last item.
    int row = std::clamp(static_cast<int>(p.y) / std::max(1, s.itemHeight), 0, g.rows - 1);
    // With top 20, 10 rows, 100 pixel columns and 16 pixel items, the point (250, 35) is in column
    // 2, row 2: 20 + 2 * 10 + 2 = 42. A point above the client area gives the item just before the
    // column's first.
    int i = s.top + FloorDiv(p.x, g.width) * g.rows + (p.y < 0 ? -1 : row);
    return std::clamp(i, s.top - 1, Count(s));
}

// Walks down from the top item adding heights, the counterpart of ItemRect. The values outside the
// list (top - 1 and Count) are meant for SelectFromUser, which clamps them, or for a check with
// Valid.
int IndexAtY(HWND hwnd, const ListState& s, int y)
{
    DWORD style = ListStyle(hwnd, s);
    int at = 0;
    if (y < 0)
        return s.top - 1;
    for (int k = s.top; k < Count(s); ++k) {
        int h = HeightOf(s, style, k);
        if (y < at + h)
            return k;
        at += h;
    }
    return Count(s);
}

// The largest top index that still fills the window, found by adding heights from the last item
// backwards. With a client 50 high and ten items of 16, three fit (48) and the fourth would reach
// 64, so the answer is 7; when all items fit it is 0.
int MaxTop(HWND hwnd, const ListState& s)
{
    DWORD style = ListStyle(hwnd, s);
    RECT c = Client(hwnd);
    int y = 0, k = Count(s);
    while (k > 0) {
        y += HeightOf(s, style, k - 1);
        if (y > c.bottom)
            break;
        --k;
    }
    return std::max(0, k);
}

// Brings top back into range after the items, the heights or the window size changed, then sets
// the bar to match. The bar counts items, or columns in a multi-column list, so a thumb position
// can be used as an index in the scroll handlers.
void UpdateScroll(HWND hwnd, ListState& s)
{
    if (Columns(hwnd, s)) {
        Grid g = GridOf(hwnd, s);
        int maxCol = MaxColumn(hwnd, s);
        // Dividing and multiplying again snaps top to the head of a column: with 10 rows, 27
        // becomes 20. This is done even with redraw off or without a bar, since the grid
        // arithmetic depends on it.
        s.top = std::clamp(s.top / g.rows, 0, maxCol) * g.rows;
        if (s.redraw && s.hScrollBar) {
            SetScrollRange(hwnd, SB_HORZ, 0, maxCol, FALSE);
            SetScrollPos(hwnd, SB_HORZ, s.top / g.rows, TRUE);
        }
        return;
    }
    if (!s.scrollBar || !s.redraw)
        return;
    int maxTop = MaxTop(hwnd, s);
    if (s.top > maxTop)
        s.top = maxTop;
    if (maxTop > 0 || (Style(hwnd) & LBS_DISABLENOSCROLL)) {
        SetScrollRange(hwnd, SB_VERT, 0, maxTop, FALSE);
        SetScrollPos(hwnd, SB_VERT, s.top, TRUE);
    } else {
        // An empty range makes the system hide the bar. Only LBS_DISABLENOSCROLL keeps it in place
        // when everything fits.
        SetScrollRange(hwnd, SB_VERT, 0, 0, TRUE);
    }
}

// To be called after a change to items, selection, caret or top. It repaints the whole list and
// tells the parent nothing; notifications are a separate step.
void Changed(HWND hwnd, ListState& s)
{
    if (!s.redraw)
        return;
    UpdateScroll(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool IsSelected(const ListState& s, DWORD style, int i)
{
    if (!Valid(s, i))
        return false;
    return MultiSel(style) ? s.items[static_cast<size_t>(i)].selected : s.sel == i;
}

// Draws one item, or lets the owner draw it. An index that is not valid is allowed, for the focus
// mark of an empty list: the owner then gets itemID -1 and data 0, and a plain list gets only a
// focus rectangle.
void DrawItem(HWND hwnd, ListState& s, HDC dc, int i, UINT action)
{
    DWORD style = ListStyle(hwnd, s);
    RECT r = ItemRect(hwnd, s, i);
    bool selected = IsSelected(s, style, i);
    // A combo box's list never shows a focus rectangle.
    bool focused = s.focus && s.caret == i && !s.combo;
    if (OwnerDraw(style)) {
        Owner o = OwnerOf(hwnd, s);
        DRAWITEMSTRUCT di;
        di.CtlType = o.type;
        di.CtlID = o.id;
        di.itemID = Valid(s, i) ? static_cast<UINT>(i) : static_cast<UINT>(-1);
        di.itemAction = action;
        di.itemState =
            (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = r;
        di.itemData = Valid(s, i) ? s.items[static_cast<size_t>(i)].data : 0;
        // The owner draws with this same device context, in which Paint has already selected the
        // control's font, before the call returns; di lives on the stack and is gone afterwards.
        SendMessage(o.target, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    if (!Valid(s, i)) {
        if (focused || (s.focus && i == 0))
            DrawFocusRect(dc, &r);
        return;
    }
    COLORREF ink = GetTextColor(dc), paper = GetBkColor(dc);
    if (selected) {
        FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // Comes after the selection colours on purpose: in a disabled list even a selected item gets
    // grey text.
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    const std::string& text = s.items[static_cast<size_t>(i)].text;
    // Tab stops count from where the text begins (the last argument), 2 pixels in from the item's
    // edge, so columns line up between items.
    if (style & LBS_USETABSTOPS)
        TabbedTextOut(dc, r.left + 2, r.top, text.c_str(), static_cast<int>(text.size()),
                      static_cast<int>(s.tabs.size()), s.tabs.empty() ? nullptr : s.tabs.data(), r.left + 2);
    else
        TextOut(dc, r.left + 2, r.top, text.c_str(), static_cast<int>(text.size()));
    // Puts back the colours found on entry, because the next item is drawn with the same device
    // context and would otherwise inherit the highlight text colour.
    SetTextColor(dc, ink);
    SetBkColor(dc, paper);
    if (focused)
        DrawFocusRect(dc, &r);
}

// Fills the whole client area, then draws items from the top one on. It needs no erased
// background, which is why OnEraseBackground can claim the work is done.
void Paint(HWND hwnd, HDC dc)
{
    ListState* sp = StateOf(hwnd);
    if (!sp)
        return;
    ListState& s = *sp;
    RECT c = Client(hwnd);
    HBRUSH bg = ControlColor(hwnd, dc, CTLCOLOR_LISTBOX);
    FillRect(dc, &c, bg);
    HGDIOBJ old = SelectControlFont(hwnd, dc);
    // There is no item to carry the focus mark, so item 0 is drawn although it does not exist;
    // DrawItem copes with that.
    if (s.items.empty()) {
        if (s.focus && !s.combo)
            DrawItem(hwnd, s, dc, 0, ODA_FOCUS);
    }
    for (int i = s.top; i < Count(s); ++i) {
        RECT r = ItemRect(hwnd, s, i);
        // Whichever way the layout runs, the first item past the edge ends the loop: below the
        // bottom in a plain list, beyond the right edge with columns.
        if (r.top >= c.bottom || r.left >= c.right)
            break;
        DrawItem(hwnd, s, dc, i, ODA_DRAWENTIRE);
    }
    SelectObject(dc, old);
}

// Asks the owner for the height of one variable-height item. The item must already be in the list,
// as its data goes along in the message. The default height is offered first, so an owner that
// does not answer leaves that in force.
void Measure(HWND hwnd, ListState& s, int i)
{
    DWORD style = ListStyle(hwnd, s);
    if (!(style & LBS_OWNERDRAWVARIABLE))
        return;
    Owner o = OwnerOf(hwnd, s);
    MEASUREITEMSTRUCT mi;
    mi.CtlType = o.type;
    mi.CtlID = o.id;
    mi.itemID = static_cast<UINT>(i);
    mi.itemHeight = static_cast<UINT>(s.itemHeight);
    mi.itemData = s.items[static_cast<size_t>(i)].data;
    SendMessage(o.target, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    s.items[static_cast<size_t>(i)].height = std::max<int>(1, mi.itemHeight);
}

// Orders a new item a against the existing item b at index: negative, zero or positive as a sorts
// before, with or after b. Strings are compared here; without strings only the owner knows what
// the data means.
int Compare(HWND hwnd, ListState& s, const Item& a, int index, const Item& b)
{
    DWORD style = ListStyle(hwnd, s);
    if (HasStrings(style))
        return CollateCompare(a.text, b.text, true);
    Owner o = OwnerOf(hwnd, s);
    COMPAREITEMSTRUCT ci;
    ci.CtlType = o.type;
    ci.CtlID = o.id;
    ci.hwndItem = o.item;
    // The new item has no index yet, so -1 stands in its place.
    ci.itemID1 = static_cast<UINT>(-1);
    ci.itemData1 = a.data;
    ci.itemID2 = static_cast<UINT>(index);
    ci.itemData2 = b.data;
    return static_cast<int>(SendMessage(o.target, WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)));
}

// Adds one item and returns its index, or LB_ERR for a position outside -1 to Count and
// LB_ERRSPACE for a full list. The position only counts when sortable is false or the list has no
// LBS_SORT; LB_INSERTSTRING passes false and so can break the sort order.
LRESULT Insert(HWND hwnd, ListState& s, long index, LPARAM lParam, bool sortable)
{
    DWORD style = ListStyle(hwnd, s);
    if (index < -1 || index > Count(s))
        return LB_ERR;
    // The messages carry indices as signed 16-bit numbers, so 32767 items, with 32766 as the last
    // index, is the most they can address.
    if (s.items.size() >= 0x7FFF)
        return LB_ERRSPACE;
    Item item;
    if (HasStrings(style))
        item.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    else
        item.data = lParam;
    if (sortable && (style & LBS_SORT)) {
        index = 0;
        // Passing over equal items as well puts the new one after them, so items that compare
        // equal stay in the order they were added.
        while (index < Count(s) &&
               Compare(hwnd, s, item, static_cast<int>(index), s.items[static_cast<size_t>(index)]) >= 0)
            ++index;
    } else if (index == -1) {
        index = Count(s);
    }
    s.items.insert(s.items.begin() + index, std::move(item));
    // An insertion at or before the selected item pushes it down one, and sel follows so that the
    // same item stays selected. With sel -1 the test fails, because index is at least 0 by now.
    if (s.sel >= index)
        ++s.sel;
    // Count already includes the new item; the first item of an empty list must leave the caret at
    // 0 instead of pushing it past the end.
    if (s.caret >= index && Count(s) > 1)
        ++s.caret;
    // Measured before Changed, because the scroll range is built from the item heights.
    Measure(hwnd, s, static_cast<int>(index));
    Changed(hwnd, s);
    return index;
}

// Tells the owner of an owner-drawn list that an item is going, so that it can free what the
// item's data refers to. Call it while the item is still in the list; both the index and the data
// are read from there.
void SendDelete(HWND hwnd, ListState& s, int i)
{
    DWORD style = ListStyle(hwnd, s);
    if (!OwnerDraw(style))
        return;
    Owner o = OwnerOf(hwnd, s);
    DELETEITEMSTRUCT di;
    di.CtlType = o.type;
    di.CtlID = o.id;
    di.itemID = static_cast<UINT>(i);
    di.hwndItem = o.item;
    di.itemData = s.items[static_cast<size_t>(i)].data;
    if (o.target)
        SendMessage(o.target, WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// Empties the list. The owner hears of each item before the vector is cleared, and the indices are
// reset before Changed computes the scroll range from them.
void Reset(HWND hwnd, ListState& s)
{
    for (int i = 0; i < Count(s); ++i)
        SendDelete(hwnd, s, i);
    s.items.clear();
    s.sel = -1;
    s.caret = 0;
    s.anchor = 0;
    s.top = 0;
    Changed(hwnd, s);
}

// Scrolls as little as needed to show item i. It only moves top; the caller follows with Changed
// to update the bar and repaint. An invalid index does nothing.
void EnsureVisible(HWND hwnd, ListState& s, int i)
{
    if (!Valid(s, i))
        return;
    if (Columns(hwnd, s)) {
        Grid g = GridOf(hwnd, s);
        int col = i / g.rows, first = s.top / g.rows;
        if (col < first)
            first = col;
        else if (col >= first + g.visible)
            first = col - g.visible + 1;
        s.top = first * g.rows;
        return;
    }
    if (i < s.top)
        s.top = i;
    else {
        // Step by step, because the number of rows that fit changes with top when heights differ.
        // Rows is at least 1, so the loop ends at the latest with i itself on top.
        while (s.top < i && i >= s.top + Rows(hwnd, s))
            ++s.top;
    }
}

// Selection from the keyboard or the mouse (not from LB_ messages).
void SelectFromUser(HWND hwnd, ListState& s, int i, bool extend, bool toggle)
{
    DWORD style = ListStyle(hwnd, s);
    if (s.items.empty())
        return;
    // Mouse positions outside the items arrive as top - 1 or Count. Clamped, they mean the nearest
    // item, and EnsureVisible then scrolls by it, which is how a drag beyond the edge scrolls the
    // list.
    i = std::clamp(i, 0, Count(s) - 1);
    bool before = false;
    // A copy of the selection flags, compared at the end, so that choosing what is already
    // selected raises no LBN_SELCHANGE.
    std::vector<bool> was;
    for (auto& it : s.items)
        was.push_back(it.selected);
    int oldSel = s.sel;
    (void)before;
    if (style & LBS_EXTENDEDSEL) {
        if (toggle) {
            s.items[static_cast<size_t>(i)].selected = !s.items[static_cast<size_t>(i)].selected;
            s.anchor = i;
        } else if (extend) {
            // The anchor stays where it is, so each further extension starts from the same item
            // and can shrink or turn round: anchor 5 with i 8 selects 5 to 8, then i 3 selects 3
            // to 5.
            int a = std::min(s.anchor, i), b = std::max(s.anchor, i);
            for (int k = 0; k < Count(s); ++k)
                s.items[static_cast<size_t>(k)].selected = k >= a && k <= b;
        } else {
            for (auto& it : s.items)
                it.selected = false;
            s.items[static_cast<size_t>(i)].selected = true;
            s.anchor = i;
        }
    } else if (style & LBS_MULTIPLESEL) {
        if (toggle)
            s.items[static_cast<size_t>(i)].selected = !s.items[static_cast<size_t>(i)].selected;
    } else {
        s.sel = i;
    }
    s.caret = i;
    EnsureVisible(hwnd, s, i);
    bool changed = s.sel != oldSel;
    for (size_t k = 0; k < s.items.size(); ++k)
        changed = changed || was[k] != s.items[k].selected;
    // Only ever set here, not cleared, so that an earlier change in the same drag is kept until it
    // is reported.
    if (changed)
        s.changed = true;
    Changed(hwnd, s);
}

// Searches circularly from the item after start and looks at start itself last: with 5 items and
// start 3 the order is 4, 0, 1, 2, 3. Start -1, or one out of range, begins at item 0. Text is
// compared without regard to case, as a prefix or whole if exact; a list without strings looks for
// an equal data value instead.
int FindString(const ListState& s, DWORD style, long start, LPARAM lParam, bool exact)
{
    int n = Count(s);
    if (n == 0)
        return static_cast<int>(LB_ERR);
    if (start < -1 || start >= n)
        start = -1;
    std::string want = HasStrings(style) && lParam ? AnsiLowerString(reinterpret_cast<const char*>(lParam)) : "";
    for (int k = 1; k <= n; ++k) {
        int i = static_cast<int>((start + k) % n);
        const Item& it = s.items[static_cast<size_t>(i)];
        if (!HasStrings(style)) {
            if (it.data == lParam)
                return i;
            continue;
        }
        std::string have = AnsiLowerString(it.text);
        if (exact ? have == want : have.compare(0, want.size(), want) == 0)
            return i;
    }
    return static_cast<int>(LB_ERR);
}

// Keyboard handling. With LBS_WANTKEYBOARDINPUT the parent is asked first: -2 means it has dealt
// with the key, 0 or more is the item to select, and any other answer lets the usual handling go
// on.
void Key(HWND hwnd, ListState& s, UINT vk)
{
    DWORD style = ListStyle(hwnd, s);
    if ((style & LBS_WANTKEYBOARDINPUT) && !s.combo) {
        LRESULT r =
            SendMessage(NotifyTarget(hwnd), WM_VKEYTOITEM, vk, MAKELPARAM(hwnd.value, static_cast<WORD>(s.caret)));
        if (r == -2)
            return;
        if (r >= 0) {
            SelectFromUser(hwnd, s, static_cast<int>(r), false, false);
            return;
        }
    }
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    int rows = Rows(hwnd, s);
    int to = s.caret;
    switch (vk) {
    case VK_UP: to = s.caret - 1; break;
    case VK_DOWN: to = s.caret + 1; break;
    case VK_LEFT:
    case VK_RIGHT:
        if (!Columns(hwnd, s))
            return;
        // One column to the side is a whole column of items away; the row stays the same unless
        // the clamping below cuts the move short.
        to = s.caret + (vk == VK_LEFT ? -1 : 1) * GridOf(hwnd, s).rows;
        break;
    // One row less than a page, so an item from the old view stays in sight; at least 1, so that
    // the key still moves in a list one row high.
    case VK_PRIOR: to = s.caret - std::max(1, rows - 1); break;
    case VK_NEXT: to = s.caret + std::max(1, rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count(s) - 1; break;
    case VK_SPACE:
        if (MultiSel(style) && Valid(s, s.caret)) {
            SelectFromUser(hwnd, s, s.caret, false, true);
            break;
        }
        return;
    case VK_RETURN:
    case VK_ESCAPE:
        if (s.combo)
            ComboListChosen(s.combo, vk == VK_RETURN);
        return;
    default: return;
    }
    if (vk != VK_SPACE) {
        if (s.items.empty())
            return;
        to = std::clamp(to, 0, Count(s) - 1);
        // In a multiple list the arrows move only the focus item; the selection changes with the
        // space bar.
        if (style & LBS_MULTIPLESEL) {
            s.caret = to;
            EnsureVisible(hwnd, s, to);
            Changed(hwnd, s);
            return;
        }
        SelectFromUser(hwnd, s, to, shift && (style & LBS_EXTENDEDSEL), false);
    }
    NotifyIfChanged(hwnd, s);
}

// Selects by typed character. For a list that wants keyboard input or has no strings the parent is
// asked first, with the same answers as in Key; a combo box's list skips the question.
void Char(HWND hwnd, ListState& s, BYTE ch)
{
    DWORD style = ListStyle(hwnd, s);
    if (!s.combo && ((style & LBS_WANTKEYBOARDINPUT) || !HasStrings(style))) {
        LRESULT r =
            SendMessage(NotifyTarget(hwnd), WM_CHARTOITEM, ch, MAKELPARAM(hwnd.value, static_cast<WORD>(s.caret)));
        if (r == -2)
            return;
        if (r >= 0) {
            SelectFromUser(hwnd, s, static_cast<int>(r), false, false);
            NotifyIfChanged(hwnd, s);
            return;
        }
    }
    if (!HasStrings(style) || ch <= ' ')
        return;
    char want[2] = {static_cast<char>(ch), 0};
    // The search starts after the caret, so typing the same letter again steps through the items
    // beginning with it and wraps round at the end.
    int i = FindString(s, style, s.caret, reinterpret_cast<LPARAM>(want), false);
    if (i < 0)
        return;
    SelectFromUser(hwnd, s, i, false, false);
    NotifyIfChanged(hwnd, s);
}

// LB_DIR: the entries of a DOS pattern in lower case, directories as "[name]", then the
// drives as "[-x-]". Plain files come unless DDL_EXCLUSIVE asks for the given kinds only.
LRESULT AddDirectory(HWND hwnd, ListState& s, UINT attrs, const char* pattern)
{
    constexpr UINT kFileBits = DDL_READONLY | DDL_HIDDEN | DDL_SYSTEM | DDL_ARCHIVE;
    bool exclusive = (attrs & DDL_EXCLUSIVE) != 0;
    LRESULT last = Count(s) - 1;  // the last entry added
    auto add = [&](const std::string& text) {
        LRESULT at = Insert(hwnd, s, -1, reinterpret_cast<LPARAM>(text.c_str()), true);
        if (at < 0)
            return false;
        last = at;
        return true;
    };
    DosFindData found;
    WORD mask = static_cast<WORD>(attrs & (kFileBits | DDL_DIRECTORY));
    WORD err = DosFindFirst(pattern && *pattern ? pattern : "*.*", mask, found);
    // A pattern that matches nothing is no error, since drives may still be asked for.
    if (err && err != DOSERR_NO_MORE_FILES)
        return LB_ERR;
    for (; !err; err = DosFindNext(found)) {
        std::string name = AnsiLowerString(found.name);
        bool keep;
        // Directories need DDL_DIRECTORY. The entry for the directory itself is left out, but
        // \"..\" is kept so that the user can go up.
        if (found.attrib & _A_SUBDIR)
            keep = (attrs & DDL_DIRECTORY) && name != ".";
        else
            keep = !exclusive || (found.attrib & attrs & kFileBits);
        if (keep && !add(found.attrib & _A_SUBDIR ? "[" + name + "]" : name)) {
            DosFindClose(found);
            return LB_ERRSPACE;
        }
    }
    DosFindClose(found);
    if (attrs & DDL_DRIVES)
        for (const DriveMapping& d : GetDriveMappings())
            if (!add(std::string("[-") + static_cast<char>(d.letter - 'A' + 'a') + "-]"))
                return LB_ERRSPACE;
    return last;
}

// Sets the standard item height: the font's line height, or for fixed owner-drawn lists what the
// owner answers. Variable-height lists keep the line height here, and Measure asks for each item
// as it is added.
void DefaultHeight(HWND hwnd, ListState& s)
{
    DWORD style = ListStyle(hwnd, s);
    s.itemHeight = LineHeight(hwnd);
    if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        // Asked while the control is being made, before anyone can subclass it.
        Owner o = OwnerOf(hwnd, s);
        MEASUREITEMSTRUCT mi;
        mi.CtlType = o.type;
        mi.CtlID = o.id;
        mi.itemHeight = static_cast<UINT>(s.itemHeight);
        if (o.target && (style & LBS_OWNERDRAWFIXED))
            SendMessage(o.target, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        s.itemHeight = std::max<int>(1, mi.itemHeight);
    }
}

}  // namespace

// Ties the list to its combo box. The height is worked out again because style and owner now come
// from the combo box, whereas at WM_CREATE the list still answered for itself.
void ListBoxAttachCombo(HWND list, HWND combo)
{
    if (ListState* s = StateOf(list)) {
        s->combo = combo;
        DefaultHeight(list, *s);
    }
}

// Lets the combo box switch mouse tracking of its list on or off. OnKillFocus and OnCancelMode
// leave tracking alone for such a list, so turning it off is up to the combo box.
void ListBoxTrackForCombo(HWND list, bool on)
{
    if (ListState* s = StateOf(list)) {
        s->downInside = false;
        s->tracking = on;
    }
}

namespace {

// Every message the procedure handles has a handler of its own; they share one signature so
// that the table below can name them.
using Handler = LRESULT (*)(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT OnCreate(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = g_states.Make(hwnd);
    // Remembered now because hiding a bar takes its style bit away; later the window style could
    // not tell a hidden bar from one never wanted.
    s.scrollBar = (Style(hwnd) & WS_VSCROLL) != 0;
    s.hScrollBar = (Style(hwnd) & WS_HSCROLL) != 0;
    DefaultHeight(hwnd, s);
    s.redraw = !(Style(hwnd) & LBS_NOREDRAW);
    DWORD style = Style(hwnd);
    // Unless LBS_NOINTEGRALHEIGHT is set, the window is shortened to show whole items only: a
    // client 100 high with items of 16 has 100 % 16 = 4 left over and loses 4 pixels. Variable
    // heights have no common measure, and a window no taller than one item is left as it is.
    if (!(style & LBS_NOINTEGRALHEIGHT) && !(style & LBS_OWNERDRAWVARIABLE) && s.itemHeight > 0) {
        RECT c = Client(hwnd), w;
        GetWindowRect(hwnd, &w);
        int extra = static_cast<int>(c.bottom) % s.itemHeight;
        if (extra && c.bottom > s.itemHeight)
            SetWindowPos(hwnd, HWND(), 0, 0, w.right - w.left, w.bottom - w.top - extra,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

// The owner is told of each item while the window still exists. The items go here, but the state
// stays until WM_NCDESTROY, because messages in between still look it up.
LRESULT OnDestroy(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    for (int i = 0; i < Count(*sp); ++i)
        SendDelete(hwnd, *sp, i);
    sp->items.clear();
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnNcDestroy(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // After this sp points at nothing, so only hwnd may be used below.
    g_states.Erase(hwnd);
    ForgetControl(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnGetDlgCode(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without this a dialog would take the arrow keys for moving between controls, and letters for
    // its mnemonics.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

LRESULT OnEraseBackground(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return 1; }

LRESULT OnPaint(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even with redraw off: they validate the window, which would
    // otherwise be sent WM_PAINT over and over.
    HDC dc = BeginPaint(hwnd, &ps);
    if (sp->redraw)
        Paint(hwnd, dc);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT OnSetFont(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SetControlFont(hwnd, HFONT(static_cast<uint16_t>(wParam)));
    // Owner-drawn items keep the height their owner gave; only text lists follow the font.
    if (!OwnerDraw(ListStyle(hwnd, *sp)))
        sp->itemHeight = LineHeight(hwnd);
    Changed(hwnd, *sp);
    return 0;
}

LRESULT OnGetFont(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return ControlFont(hwnd).value; }

LRESULT OnSetRedraw(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->redraw = wParam != 0;
    if (sp->redraw)
        Changed(hwnd, *sp);
    return 0;
}

LRESULT OnSize(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Changed(hwnd, *sp);
    return 0;
}

LRESULT OnEnable(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnSetFocus(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->focus = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyList(hwnd, *sp, LBN_SETFOCUS);
    return 0;
}

LRESULT OnKillFocus(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->focus = false;
    if (sp->tracking && !sp->combo) {
        sp->tracking = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyList(hwnd, *sp, LBN_KILLFOCUS);
    return 0;
}

// Handles the double click too. In a combo box's list a press outside closes the list without a
// choice, and a press inside selects. An ordinary list takes the focus, selects according to Ctrl
// and Shift, and starts tracking.
LRESULT OnLButtonDown(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT p = PointOf(lParam);
    RECT c = Client(hwnd);
    if (sp->combo) {
        if (!PtInRect(&c, p)) {
            ComboListChosen(sp->combo, false);
            return 0;
        }
        sp->downInside = true;
        SelectFromUser(hwnd, *sp, IndexAt(hwnd, *sp, p), false, false);
        NotifyIfChanged(hwnd, *sp);
        return 0;
    }
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    // Taking the focus sends notifications to the parent, whose code may have destroyed this list
    // meanwhile; hence the second lookup.
    if (!(sp = StateOf(hwnd)))
        return 0;
    int i = IndexAt(hwnd, *sp, p);
    if (Valid(*sp, i)) {
        DWORD style = ListStyle(hwnd, *sp);
        bool control = (wParam & MK_CONTROL) != 0, shift = (wParam & MK_SHIFT) != 0;
        // A multiple list toggles at each click, an extended one only with Ctrl. SelectFromUser
        // tests toggle first, so Ctrl wins when Shift is held as well.
        SelectFromUser(hwnd, *sp, i, shift && (style & LBS_EXTENDEDSEL),
                       (style & LBS_MULTIPLESEL) || (control && (style & LBS_EXTENDEDSEL)));
    }
    // The selection change is reported before the double click, so the parent knows the item when
    // it acts. No tracking starts, and the button-up that follows is ignored.
    if (msg == WM_LBUTTONDBLCLK) {
        NotifyIfChanged(hwnd, *sp);
        NotifyList(hwnd, *sp, LBN_DBLCLK);
        return 0;
    }
    sp->tracking = true;
    SetCapture(hwnd);
    return 0;
}

// Selects while the button is held. A combo box's list follows the pointer only inside its client
// area and reports at once; an ordinary list also reacts outside, by scrolling, and reports at
// button-up.
LRESULT OnMouseMove(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!sp->tracking)
        return 0;
    POINT p = PointOf(lParam);
    DWORD style = ListStyle(hwnd, *sp);
    if (sp->combo) {
        RECT c = Client(hwnd);
        if (PtInRect(&c, p)) {
            SelectFromUser(hwnd, *sp, IndexAt(hwnd, *sp, p), false, false);
            NotifyIfChanged(hwnd, *sp);
        }
        return 0;
    }
    if (style & LBS_MULTIPLESEL)
        return 0;
    int i = IndexAt(hwnd, *sp, p);
    SelectFromUser(hwnd, *sp, i, (style & LBS_EXTENDEDSEL) != 0, false);
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->combo) {
        POINT p = PointOf(lParam);
        RECT c = Client(hwnd);
        if (PtInRect(&c, p) && sp->downInside)
            ComboListChosen(sp->combo, true);
        else if (PtInRect(&c, p))
            ComboListChosen(sp->combo, true);
        return 0;
    }
    if (!sp->tracking)
        return 0;
    // Tracking ends before the capture is let go, and the state is looked up afresh before the
    // notification that closes the drag.
    sp->tracking = false;
    ReleaseCapture();
    if ((sp = StateOf(hwnd)))
        NotifyIfChanged(hwnd, *sp);
    return 0;
}

LRESULT OnCancelMode(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->tracking && !sp->combo) {
        sp->tracking = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Key(hwnd, *sp, wParam);
    return 0;
}

LRESULT OnChar(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Char(hwnd, *sp, static_cast<BYTE>(wParam));
    return 0;
}

// Horizontal scrolling exists only for multi-column lists and goes by whole columns. The new
// column is clamped once at the end, so the cases may overshoot freely.
LRESULT OnHScroll(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    if (!Columns(hwnd, s))
        return 0;
    Grid g = GridOf(hwnd, s);
    int col = s.top / g.rows;
    switch (wParam) {
    case SB_LINELEFT: --col; break;
    case SB_LINERIGHT: ++col; break;
    case SB_PAGELEFT: col -= g.visible; break;
    case SB_PAGERIGHT: col += g.visible; break;
    case SB_TOP: col = 0; break;
    case SB_BOTTOM: col = MaxColumn(hwnd, s); break;
    case SB_THUMBTRACK:
    // The code is in wParam and the thumb position in the low word of lParam; it is a column
    // number, as UpdateScroll set the range from 0 to the last heading column.
    case SB_THUMBPOSITION: col = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))); break;
    default: return 0;
    }
    s.top = std::clamp(col, 0, MaxColumn(hwnd, s)) * g.rows;
    Changed(hwnd, s);
    return 0;
}

LRESULT OnVScroll(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    int rows = Rows(hwnd, s);
    int top = s.top;
    switch (wParam) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= std::max(1, rows - 1); break;
    case SB_PAGEDOWN: top += std::max(1, rows - 1); break;
    case SB_TOP: top = 0; break;
    // Deliberately too far; the clamp below brings it back to MaxTop.
    case SB_BOTTOM: top = Count(s); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))); break;
    default: return 0;
    }
    s.top = std::clamp(top, 0, MaxTop(hwnd, s));
    Changed(hwnd, s);
    return 0;
}

LRESULT OnAddString(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Insert(hwnd, *sp, -1, lParam, true);
}

LRESULT OnInsertString(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Insert(hwnd, *sp, static_cast<int16_t>(wParam), lParam, false);
}

// Removes one item and returns how many are left.
LRESULT OnDeleteString(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    int i = static_cast<int16_t>(wParam);
    if (!Valid(s, i))
        return LB_ERR;
    // Before the erase, while the item's data can still be read.
    SendDelete(hwnd, s, i);
    s.items.erase(s.items.begin() + i);
    // Deleting the selected item leaves none selected; deleting one above it moves the index
    // along, so with sel 5, deleting item 2 gives 4.
    if (s.sel == i)
        s.sel = -1;
    else if (s.sel > i)
        --s.sel;
    if (s.caret >= Count(s))
        s.caret = std::max(0, Count(s) - 1);
    Changed(hwnd, s);
    return Count(s);
}

LRESULT OnResetContent(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Reset(hwnd, *sp);
    return LB_OKAY;
}

LRESULT OnGetCount(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return Count(*sp); }

// Selects by program, without notifying the parent. Any invalid index, -1 included, clears the
// selection and returns LB_ERR, so LB_ERR after -1 does not mean failure.
LRESULT OnSetCurSel(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    if (MultiSel(ListStyle(hwnd, s)))
        return LB_ERR;
    int i = static_cast<int16_t>(wParam);
    s.sel = Valid(s, i) ? i : -1;
    if (Valid(s, i)) {
        s.caret = i;
        EnsureVisible(hwnd, s, i);
    }
    Changed(hwnd, s);
    return Valid(s, i) ? i : LB_ERR;
}

LRESULT OnGetCurSel(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A list with several selections has no single current one, so the focus item is given,
    // selected or not.
    if (MultiSel(ListStyle(hwnd, *sp)))
        return Valid(*sp, sp->caret) ? sp->caret : LB_ERR;
    return sp->sel >= 0 ? sp->sel : LB_ERR;
}

LRESULT OnSetSel(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    if (!MultiSel(ListStyle(hwnd, s)))
        return LB_ERR;
    // Here wParam is the on or off flag and lParam holds the index, the other way round from most
    // of these messages; -1 addresses all items.
    long i = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
    if (i == -1) {
        for (auto& it : s.items)
            it.selected = wParam != 0;
    } else if (Valid(s, i)) {
        s.items[static_cast<size_t>(i)].selected = wParam != 0;
    } else {
        return LB_ERR;
    }
    Changed(hwnd, s);
    return LB_OKAY;
}

LRESULT OnSelItemRange(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    if (!MultiSel(ListStyle(hwnd, s)))
        return LB_ERR;
    int a = LOWORD(static_cast<DWORD>(lParam)), b = HIWORD(static_cast<DWORD>(lParam));
    // The two ends may come in either order, and the part of the range beyond the last item is
    // ignored.
    for (int i = std::min(a, b); i <= std::max(a, b) && i < Count(s); ++i)
        s.items[static_cast<size_t>(i)].selected = wParam != 0;
    Changed(hwnd, s);
    return LB_OKAY;
}

LRESULT OnGetSel(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    if (!Valid(*sp, i))
        return LB_ERR;
    return IsSelected(*sp, ListStyle(hwnd, *sp), i) ? 1 : 0;
}

LRESULT OnGetSelCount(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!MultiSel(ListStyle(hwnd, *sp)))
        return LB_ERR;
    return std::count_if(sp->items.begin(), sp->items.end(), [](const Item& it) { return it.selected; });
}

LRESULT OnGetSelItems(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!MultiSel(ListStyle(hwnd, *sp)))
        return LB_ERR;
    auto* out = reinterpret_cast<int*>(lParam);
    int n = 0;
    // Stops at wParam entries, the room the caller declared. Without a buffer it still counts, up
    // to the same limit.
    for (int i = 0; i < Count(*sp) && n < static_cast<int>(wParam); ++i)
        if (sp->items[static_cast<size_t>(i)].selected) {
            if (out)
                out[n] = i;
            ++n;
        }
    return n;
}

// The caller's buffer must hold the text and its closing zero; no size is passed. The returned
// length leaves the zero out, as LB_GETTEXTLEN does. Without strings the item's data value is
// copied instead, and its size returned.
LRESULT OnGetText(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    if (!Valid(*sp, i))
        return LB_ERR;
    const Item& it = sp->items[static_cast<size_t>(i)];
    if (!HasStrings(ListStyle(hwnd, *sp))) {
        if (lParam)
            std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof it.data);
        return sizeof it.data;
    }
    if (lParam)
        std::memcpy(reinterpret_cast<char*>(lParam), it.text.c_str(), it.text.size() + 1);
    return static_cast<LRESULT>(it.text.size());
}

LRESULT OnGetTextLength(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    if (!Valid(*sp, i))
        return LB_ERR;
    if (!HasStrings(ListStyle(hwnd, *sp)))
        return sizeof(LPARAM);
    return static_cast<LRESULT>(sp->items[static_cast<size_t>(i)].text.size());
}

// Finds by prefix, beginning after item wParam, and selects the match; for single-selection lists
// only. Like LB_SETCURSEL it sends no notification.
LRESULT OnSelectString(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    DWORD style = ListStyle(hwnd, s);
    int i = FindString(s, style, static_cast<int16_t>(wParam), lParam, false);
    if (i < 0)
        return LB_ERR;
    if (MultiSel(style))
        return LB_ERR;
    s.sel = s.caret = i;
    EnsureVisible(hwnd, s, i);
    Changed(hwnd, s);
    return i;
}

LRESULT OnFindString(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return FindString(*sp, ListStyle(hwnd, *sp), static_cast<int16_t>(wParam), lParam, false);
}

LRESULT OnFindStringExact(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return FindString(*sp, ListStyle(hwnd, *sp), static_cast<int16_t>(wParam), lParam, true);
}

LRESULT OnGetTopIndex(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return sp->top; }

LRESULT OnSetTopIndex(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    // An empty list accepts 0, its only sensible top, though no such item exists.
    if (!Valid(*sp, i) && !(i == 0 && sp->items.empty()))
        return LB_ERR;
    // An item near the end cannot come to the top if that would leave empty room below, so the
    // resulting top may be smaller than asked.
    sp->top = std::clamp(i, 0, MaxTop(hwnd, *sp));
    Changed(hwnd, *sp);
    return LB_OKAY;
}

LRESULT OnGetItemRect(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!Valid(*sp, i) || !r)
        return LB_ERR;
    *r = ItemRect(hwnd, *sp, i);
    return LB_OKAY;
}

LRESULT OnGetItemData(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    return Valid(*sp, i) ? sp->items[static_cast<size_t>(i)].data : LB_ERR;
}

LRESULT OnSetItemData(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    if (!Valid(*sp, i))
        return LB_ERR;
    sp->items[static_cast<size_t>(i)].data = lParam;
    return LB_OKAY;
}

LRESULT OnSetCaretIndex(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    if (!Valid(*sp, i))
        return LB_ERR;
    sp->caret = i;
    EnsureVisible(hwnd, *sp, i);
    Changed(hwnd, *sp);
    return LB_OKAY;
}

LRESULT OnGetCaretIndex(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return sp->caret; }

LRESULT OnSetItemHeight(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState& s = *sp;
    int h = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
    if (h <= 0 || h > 255)
        return LB_ERR;
    // With variable heights wParam names the one item to change; otherwise the height goes for the
    // whole list and wParam is ignored.
    if (ListStyle(hwnd, s) & LBS_OWNERDRAWVARIABLE) {
        int i = static_cast<int16_t>(wParam);
        if (!Valid(s, i))
            return LB_ERR;
        s.items[static_cast<size_t>(i)].height = h;
    } else {
        s.itemHeight = h;
    }
    Changed(hwnd, s);
    return LB_OKAY;
}

LRESULT OnGetItemHeight(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int16_t>(wParam);
    if ((ListStyle(hwnd, *sp) & LBS_OWNERDRAWVARIABLE) && !Valid(*sp, i))
        return LB_ERR;
    return HeightOf(*sp, ListStyle(hwnd, *sp), i);
}

LRESULT OnSetTabStops(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->tabs.clear();
    auto* stops = reinterpret_cast<const int*>(lParam);
    for (WPARAM k = 0; stops && k < wParam; ++k)
        sp->tabs.push_back(stops[k] * static_cast<int>(LOWORD(GetDialogBaseUnits())) / 4);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetHorizontalExtent(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return sp->extent; }

LRESULT OnSetHorizontalExtent(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->extent = wParam;
    return 0;
}

LRESULT OnSetColumnWidth(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // In pixels. Zero or a negative width returns to the default that GridOf works out.
    sp->columnWidth = static_cast<int16_t>(wParam) > 0 ? static_cast<int16_t>(wParam) : 0;
    Changed(hwnd, *sp);
    return 0;
}

LRESULT OnDir(HWND hwnd, ListState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return AddDirectory(hwnd, *sp, static_cast<UINT>(wParam), reinterpret_cast<const char*>(lParam));
}

// Maps a message to its handler; null sends the message to DefWindowProc. A handler for a new
// message takes effect only when it is listed here.
Handler HandlerOf(UINT msg)
{
    switch (msg) {
    case WM_CREATE: return OnCreate;
    case WM_DESTROY: return OnDestroy;
    case WM_NCDESTROY: return OnNcDestroy;
    case WM_GETDLGCODE: return OnGetDlgCode;
    case WM_ERASEBKGND: return OnEraseBackground;
    case WM_PAINT: return OnPaint;
    case WM_SETFONT: return OnSetFont;
    case WM_GETFONT: return OnGetFont;
    case WM_SETREDRAW: return OnSetRedraw;
    case WM_SIZE: return OnSize;
    case WM_ENABLE: return OnEnable;
    case WM_SETFOCUS: return OnSetFocus;
    case WM_KILLFOCUS: return OnKillFocus;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return OnLButtonDown;
    case WM_MOUSEMOVE: return OnMouseMove;
    case WM_LBUTTONUP: return OnLButtonUp;
    case WM_CANCELMODE: return OnCancelMode;
    case WM_KEYDOWN: return OnKeyDown;
    case WM_CHAR: return OnChar;
    case WM_HSCROLL: return OnHScroll;
    case WM_VSCROLL: return OnVScroll;
    case LB_ADDSTRING: return OnAddString;
    case LB_INSERTSTRING: return OnInsertString;
    case LB_DELETESTRING: return OnDeleteString;
    case LB_RESETCONTENT: return OnResetContent;
    case LB_GETCOUNT: return OnGetCount;
    case LB_SETCURSEL: return OnSetCurSel;
    case LB_GETCURSEL: return OnGetCurSel;
    case LB_SETSEL: return OnSetSel;
    case LB_SELITEMRANGE: return OnSelItemRange;
    case LB_GETSEL: return OnGetSel;
    case LB_GETSELCOUNT: return OnGetSelCount;
    case LB_GETSELITEMS: return OnGetSelItems;
    case LB_GETTEXT: return OnGetText;
    case LB_GETTEXTLEN: return OnGetTextLength;
    case LB_SELECTSTRING: return OnSelectString;
    case LB_FINDSTRING: return OnFindString;
    case LB_FINDSTRINGEXACT: return OnFindStringExact;
    case LB_GETTOPINDEX: return OnGetTopIndex;
    case LB_SETTOPINDEX: return OnSetTopIndex;
    case LB_GETITEMRECT: return OnGetItemRect;
    case LB_GETITEMDATA: return OnGetItemData;
    case LB_SETITEMDATA: return OnSetItemData;
    case LB_SETCARETINDEX: return OnSetCaretIndex;
    case LB_GETCARETINDEX: return OnGetCaretIndex;
    case LB_SETITEMHEIGHT: return OnSetItemHeight;
    case LB_GETITEMHEIGHT: return OnGetItemHeight;
    case LB_SETTABSTOPS: return OnSetTabStops;
    case LB_GETHORIZONTALEXTENT: return OnGetHorizontalExtent;
    case LB_SETHORIZONTALEXTENT: return OnSetHorizontalExtent;
    case LB_SETCOLUMNWIDTH: return OnSetColumnWidth;
    case LB_DIR: return OnDir;
    default: return nullptr;
    }
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListState* sp = StateOf(hwnd);
    // Messages can arrive before WM_CREATE has made the state and after WM_NCDESTROY has removed
    // it. They get the default treatment, so only OnCreate ever sees a null state.
    if (!sp && msg != WM_CREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    if (Handler handler = HandlerOf(msg))
        return handler(hwnd, sp, msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A click on the dropped list must not activate it, or the dialog that holds the combo box
    // would lose its activation while the user is choosing.
    if (msg == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return ListBoxProc(hwnd, msg, wParam, lParam);
}

}  // namespace user::ctl
