// COMBOBOX: a selection field (an edit child with id 1001, or a drawn field for
// drop-down lists) over a list (id 1000) that is always shown (simple) or drops down
// as a popup of the screen. CB_ messages are answered by the two children.
#include "platform/base/cp1252.h"
#include "platform/user/control_common.h"

#include <algorithm>

namespace user::ctl {

namespace {

// Lives from WM_CREATE to WM_NCDESTROY. The current selection is not kept here: the list holds it
// and Sel asks for it each time. The edit is null for a drop-down list, and code throughout tests
// it to tell the two kinds of field apart.
struct ComboState {
    HWND edit;
    HWND list;
    bool dropped = false;
    // Covers the box and its edit together, so the parent hears of focus entering or leaving the
    // whole control, not of moves inside it.
    bool focus = false;
    // Includes the 6 pixels of frame around the text or item, 3 above and 3 below.
    int fieldHeight = 0;
    int listHeight = 0;
    // The index to go back to when the open list is cancelled; -1 means nothing was selected.
    int selBeforeDrop = -1;
    bool extendedUi = false;
};

StateTable<ComboState> g_states;

ComboState* StateOf(HWND hwnd) { return g_states.Find(hwnd); }

// The low two style bits: simple 1, drop-down 2, drop-down list 3. OnCreate turns 0 into simple,
// so later code need not handle it.
UINT Kind(HWND hwnd) { return Style(hwnd) & 3; }
bool OwnerDrawn(HWND hwnd) { return (Style(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// Items of an owner-drawn box without CBS_HASSTRINGS are plain values, so this has to be checked
// before ItemText is used to show or return text.
bool HasStringsCombo(HWND hwnd) { return !OwnerDrawn(hwnd) || (Style(hwnd) & CBS_HASSTRINGS); }

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

RECT ButtonRect(HWND hwnd, const ComboState& s)
{
    RECT c = Client(hwnd);
    return RECT{c.right - ButtonWidth(), 0, c.right, s.fieldHeight};
}

int Sel(const ComboState& s) { return static_cast<int>(SendMessage(s.list, LB_GETCURSEL, 0, 0)); }

// Asks for the length first, then leaves one extra byte for the terminating null that LB_GETTEXT
// writes and cuts it off again. A bad index answers a negative length and gives an empty string.
std::string ItemText(const ComboState& s, int i)
{
    LRESULT n = SendMessage(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0)
        return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    SendMessage(s.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Brings the field in line with the list's selection; with nothing selected the edit is emptied.
// It sends no CBN_SELCHANGE itself, so callers acting for the user send that afterwards, and the
// parent then finds the new text in place.
void ShowSelection(HWND hwnd, ComboState& s)
{
    if (s.edit) {
        int i = Sel(s);
        std::string text = i >= 0 && HasStringsCombo(hwnd) ? ItemText(s, i) : std::string();
        SetWindowText(s.edit, text.c_str());
        // The whole text is selected only while the edit has the focus, so that typing replaces
        // it. The low word is the start and the high word the end.
        if (GetFocus() == s.edit)
            SendMessage(s.edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd, HDC dc)
{
    ComboState* sp = StateOf(hwnd);
    if (!sp)
        return;
    ComboState& s = *sp;
    RECT c = Client(hwnd);
    HBRUSH face = ControlColor(hwnd, dc, CTLCOLOR_BTN);
    FillRect(dc, &c, face);
    UINT kind = Kind(hwnd);
    RECT field{0, 0, kind == CBS_SIMPLE ? c.right : c.right - ButtonWidth(), s.fieldHeight};
    // With an edit, one pixel of face colour separates field and button: for a width of 100 and a
    // button of 16 the field ends at 83 and the button starts at 84. A drop-down list's field ends
    // at 84, touching the button.
    if (kind != CBS_DROPDOWNLIST)
        field.right = kind == CBS_SIMPLE ? c.right : c.right - ButtonWidth() - 1;
    DrawSunkenField(dc, field);
    if (kind != CBS_SIMPLE) {
        RECT b = ButtonRect(hwnd, s);
        FillSolid(dc, b, GetSysColor(COLOR_BTNFACE));
        FrameRect(dc, &b, GetSysColorBrush(COLOR_WINDOWFRAME));
        RECT in{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
        DrawEdge3D(dc, in, !s.dropped);
        DrawArrow(dc, b, Arrow::Down, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    // The edit child paints its own text; only a drop-down list has its selected item drawn from
    // here on.
    if (kind != CBS_DROPDOWNLIST)
        return;
    RECT inner{field.left + 2, field.top + 2, field.right - 2, field.bottom - 2};
    HBRUSH bg = ControlColor(hwnd, dc, CTLCOLOR_EDIT);
    FillRect(dc, &inner, bg);
    int i = Sel(s);
    // While the list is open it shows the selection itself, so the field drops its highlight.
    bool highlighted = s.focus && !s.dropped;
    if (OwnerDrawn(hwnd)) {
        DRAWITEMSTRUCT di;
        di.CtlType = ODT_COMBOBOX;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // The parent is asked to draw even when nothing is selected. It then gets item -1 with
        // item data 0 and must not use the number as an index.
        di.itemID = i >= 0 ? static_cast<UINT>(i) : static_cast<UINT>(-1);
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (highlighted ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = inner;
        di.itemData = i >= 0 ? SendMessage(s.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) : 0;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    HGDIOBJ old = SelectControlFont(hwnd, dc);
    if (highlighted) {
        FillSolid(dc, inner, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // Set after the highlight colour so that grey wins when the box is disabled.
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    if (i >= 0) {
        std::string text = ItemText(s, i);
        RECT t{inner.left + 2, inner.top, inner.right, inner.bottom};
        DrawText(dc, text.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (highlighted)
        DrawFocusRect(dc, &inner);
    SelectObject(dc, old);
}

// Opens or closes the popup list and does nothing if it is already in that state or the box is
// simple. It neither restores a selection nor reports how the choice ended, so an open list is
// closed through ComboListChosen.
void Drop(HWND hwnd, ComboState& s, bool open)
{
    if (Kind(hwnd) == CBS_SIMPLE || open == s.dropped)
        return;
    if (open) {
        HWND list = s.list;
        // Sent before anything is measured, so the parent can fill the list in its handler. That
        // handler may also destroy the box, which is why the state is looked up again and s is not
        // used after this in the opening branch.
        Notify(hwnd, CBN_DROPDOWN);
        ComboState* p = StateOf(hwnd);
        if (!p || !IsWindow(list))
            return;
        RECT w;
        GetWindowRect(hwnd, &w);
        int height = std::max(p->listHeight, LineHeight(hwnd) + 2);
        int y = w.bottom;
        // The list goes below the box, or above it when it would pass the bottom of the screen,
        // but not above 0. On a screen 600 high, a box from 560 to 584 with a list of 100 would
        // reach 684, so the list is put at 460.
        if (y + height > GetSystemMetrics(SM_CYSCREEN))
            y = std::max<int>(0, w.top - height);
        // Read after CBN_DROPDOWN, so a selection the parent made in that handler is the one a
        // cancel returns to.
        p->selBeforeDrop = Sel(*p);
        p->dropped = true;
        SetWindowPos(list, HWND_TOP, w.left, y, w.right - w.left, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if (p->selBeforeDrop >= 0)
            SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(p->selBeforeDrop), 0);
        ListBoxTrackForCombo(list, true);
        // With the capture, mouse messages from outside the list's window reach it as well while
        // it is open.
        SetCapture(list);
    } else {
        // Cleared first: if releasing the capture or hiding the list leads back to a closing call,
        // that call returns at the top and CBN_CLOSEUP is not sent twice.
        s.dropped = false;
        ListBoxTrackForCombo(s.list, false);
        if (GetCapture() == s.list)
            ReleaseCapture();
        ShowWindow(s.list, SW_HIDE);
        Notify(hwnd, CBN_CLOSEUP);
    }
    // The notification just sent may have destroyed the box.
    if (IsWindow(hwnd))
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Moves the selection from the keyboard while the list is closed.
void Step(HWND hwnd, ComboState& s, int delta, bool toEnd)
{
    int n = static_cast<int>(SendMessage(s.list, LB_GETCOUNT, 0, 0));
    if (n <= 0)
        return;
    int i = Sel(s);
    // With 10 items and item 3 selected, a delta of 8 gives 11, cut to 9. With toEnd only the sign
    // of delta counts, and with nothing selected a plain step goes to item 0 in either direction.
    int to = toEnd ? (delta < 0 ? 0 : n - 1) : (i < 0 ? 0 : std::clamp(i + delta, 0, n - 1));
    // No move means no CBN_SELCHANGE, for instance on Up at the first item.
    if (to == i)
        return;
    SendMessage(s.list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
    ShowSelection(hwnd, s);
    Notify(hwnd, CBN_SELCHANGE);
}

// The keys a combo box takes for itself, from its own window or from its edit.
bool ComboKey(HWND hwnd, UINT msg, UINT vk)
{
    // True means the key was used up and the caller must not pass it on. The order of the tests
    // matters: the extended interface comes first because it overrides F4 and Down, then the keys
    // that open or close, then those of an open list, and last the stepping keys of a closed one.
    ComboState* sp = StateOf(hwnd);
    if (!sp)
        return false;
    ComboState& s = *sp;
    bool alt = msg == WM_SYSKEYDOWN;
    // The extended interface: F4 does nothing, Down opens a closed list.
    bool extended = s.extendedUi && s.list && Kind(hwnd) != CBS_SIMPLE;
    if (extended && !alt && vk == VK_F4)
        return true;
    if (extended && !alt && vk == VK_DOWN && !s.dropped) {
        Drop(hwnd, s, true);
        return true;
    }
    // Alt+Up, Alt+Down and F4 toggle the list; closing it this way accepts the current selection,
    // as Enter does.
    if ((alt && (vk == VK_DOWN || vk == VK_UP)) || (!alt && vk == VK_F4)) {
        if (s.dropped)
            ComboListChosen(hwnd, true);
        else
            Drop(hwnd, s, true);
        return true;
    }
    // Other Alt combinations are left to default processing.
    if (alt)
        return false;
    if (s.dropped) {
        if (vk == VK_RETURN || vk == VK_ESCAPE) {
            ComboListChosen(hwnd, vk == VK_RETURN);
            return true;
        }
        // The focus stays with the box or its edit while the list is open, so moving keys are
        // handed on to the list by message. Left and Right are not, and so still move the caret in
        // an edit.
        if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END) {
            SendMessage(s.list, WM_KEYDOWN, vk, 0);
            return true;
        }
        return false;
    }
    switch (vk) {
    case VK_UP:
    case VK_LEFT:
        // Left, Right, Home and End belong to the caret when there is an edit; Up, Down and the
        // page keys step through the list in both kinds of field.
        if (s.edit && vk == VK_LEFT)
            return false;
        Step(hwnd, s, -1, false);
        return true;
    case VK_DOWN:
    case VK_RIGHT:
        if (s.edit && vk == VK_RIGHT)
            return false;
        Step(hwnd, s, 1, false);
        return true;
    // A page is a fixed 8 items, whatever the height of the list.
    case VK_PRIOR: Step(hwnd, s, -8, false); return true;
    case VK_NEXT: Step(hwnd, s, 8, false); return true;
    case VK_HOME:
        if (s.edit)
            return false;
        Step(hwnd, s, -1, true);
        return true;
    case VK_END:
        if (s.edit)
            return false;
        Step(hwnd, s, 1, true);
        return true;
    default: return false;
    }
}

// Stands in front of the edit's own procedure so that the combo box sees keys first. What ComboKey
// does not take goes on to EditProc, without which the edit would not work.
LRESULT ComboEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(hwnd);
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (ComboKey(combo, msg, wParam))
            return 0;
        break;
    case WM_CHAR:
        if (ComboState* s = StateOf(combo); s && s->dropped && (wParam == '\r' || wParam == 0x1B))
            return 0;
        break;
    case WM_GETDLGCODE: {
        LRESULT code = EditProc(hwnd, msg, wParam, lParam);
        // While the list is open, Enter and Escape must close it instead of pressing a dialog's
        // default or Cancel button, so all keys are claimed from the dialog.
        if (ComboState* s = StateOf(combo); s && s->dropped)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    default: break;
    }
    return EditProc(hwnd, msg, wParam, lParam);
}

// Places the children inside the box. A list that drops is not placed here, since its position is
// worked out in screen coordinates by Drop each time it opens.
void Layout(HWND hwnd, ComboState& s)
{
    RECT c = Client(hwnd);
    UINT kind = Kind(hwnd);
    if (s.edit) {
        int right = kind == CBS_SIMPLE ? c.right : c.right - ButtonWidth() - 1;
        // An inset of 3 on each side takes 6 from both sizes: a field height of 22 leaves the edit
        // 16, which is the line height the field was built from.
        MoveWindow(s.edit, 3, 3, std::max(0, right - 6), std::max(0, s.fieldHeight - 6), TRUE);
    }
    if (kind == CBS_SIMPLE && s.list)
        MoveWindow(s.list, 0, s.fieldHeight, c.right, std::max(0, static_cast<int>(c.bottom) - s.fieldHeight), TRUE);
}

}  // namespace

// Ends a drop-down with a result. On a cancel the earlier selection is put back and reported
// first, then the list closes, then CBN_SELENDOK or CBN_SELENDCANCEL follows. That last message
// goes out even if the list was already closed, so the callers here test dropped beforehand.
void ComboListChosen(HWND combo, bool accept)
{
    ComboState* sp = StateOf(combo);
    if (!sp)
        return;
    ComboState& s = *sp;
    if (!accept && s.selBeforeDrop != Sel(s)) {
        SendMessage(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.selBeforeDrop), 0);
        ShowSelection(combo, s);
        Notify(combo, CBN_SELCHANGE);
        // The parent may have destroyed the box while handling the notification, so s must not be
        // used after it.
        if (!(sp = StateOf(combo)))
            return;
    }
    Drop(combo, *sp, false);
    if (IsWindow(combo))
        Notify(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

namespace {

// Every message the procedure handles has a handler of its own; they share one signature so
// that the table below can name them.
using Handler = LRESULT (*)(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam);

// The one handler that can be entered without a state, since it makes it. The heights are settled
// before the children exist, because their size and place follow from them. A result of -1 makes
// the creation of the window fail.
LRESULT OnCreate(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ComboState& s = g_states.Make(hwnd);
    DWORD style = Style(hwnd);
    UINT kind = style & 3;
    if (kind == 0)
        kind = CBS_SIMPLE;
    // A scroll style is the list's: the box itself has no scroll bar beside its button.
    DWORD own = (style & ~static_cast<DWORD>(WS_VSCROLL | WS_HSCROLL)) | kind;
    if (own != style)
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(own));
    s.fieldHeight = LineHeight(hwnd) + 6;
    if (OwnerDrawn(hwnd)) {
        MEASUREITEMSTRUCT mi;
        mi.CtlType = ODT_COMBOBOX;
        mi.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // Item -1 asks for the height of the selection field, not of an item in the list. The
        // height is filled in beforehand, so a parent that does not answer leaves the font's line
        // height in force.
        mi.itemID = static_cast<UINT>(-1);
        mi.itemHeight = static_cast<UINT>(s.fieldHeight - 6);
        SendMessage(GetParent(hwnd), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        s.fieldHeight = static_cast<int>(mi.itemHeight) + 6;
    }
    RECT w;
    GetWindowRect(hwnd, &w);
    int total = w.bottom - w.top;
    // The height given at creation includes the open list: 120 with a field of 22 leaves 98 for
    // the list. A box that drops is then shrunk to the field further down.
    s.listHeight = std::max(0, total - s.fieldHeight);
    if (kind != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT;
        if (style & CBS_AUTOHSCROLL)
            es |= ES_AUTOHSCROLL;
        // Position and size are provisional; the call to Layout at the end sets the real ones.
        s.edit = CreateWindow("Edit", "", es, 3, 3, 10, 10, hwnd, HMENU(static_cast<uint16_t>(kComboEditId)),
                              GetWindowInstance(hwnd), nullptr);
        if (!s.edit)
            return -1;
        SetWindowProc(s.edit, ComboEditProc);
    }
    DWORD ls = WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    if (kind == CBS_SIMPLE)
        ls |= WS_CHILD | WS_VISIBLE;
    else
        ls |= WS_POPUP;
    sp = &g_states.Get(hwnd);
    sp->list = CreateWindowEx(0, kComboListClassName, "", ls, 0, 0, w.right - w.left, std::max(1, sp->listHeight), hwnd,
                              kind == CBS_SIMPLE ? HMENU(static_cast<uint16_t>(kComboListId)) : HMENU(),
                              GetWindowInstance(hwnd), nullptr);
    // Looked up anew because code that ran while the list was being created may have destroyed the
    // box.
    sp = StateOf(hwnd);
    if (!sp || !sp->list)
        return -1;
    // For a popup the menu argument of CreateWindowEx is a menu, not a child id, so the id is set
    // afterwards. OnCommand needs it to recognise the list's notifications.
    if (kind != CBS_SIMPLE)
        SetWindowWord(sp->list, GWW_ID, kComboListId);
    ListBoxAttachCombo(sp->list, hwnd);
    if (kind != CBS_SIMPLE)
        SetWindowPos(hwnd, HWND(), 0, 0, w.right - w.left, sp->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(hwnd, *StateOf(hwnd));
    return 0;
}

// A popup list is not a child of the box, so it is destroyed here; a simple box's list goes with
// the other children.
LRESULT OnDestroy(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->list && IsWindow(sp->list) && Kind(hwnd) != CBS_SIMPLE) {
        HWND list = sp->list;
        // Null while the list is being destroyed, so handlers that test for a list and run in the
        // meantime leave it alone.
        sp->list = HWND();
        if (GetCapture() == list)
            ReleaseCapture();
        DestroyWindow(list);
        if ((sp = StateOf(hwnd)) != nullptr)
            sp->list = list;  // answered LB_ERR from now on
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnNcDestroy(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The state is dropped this late because messages still arrive after WM_DESTROY and their
    // handlers need it. From here on sp must not be used.
    g_states.Erase(hwnd);
    ForgetControl(hwnd);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnSize(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Layout(hwnd, *sp);
    return 0;
}

// A box with a list that drops takes a height given to it as its dropped height: the list
// gets what lies below the field, and the window keeps the field's height.
LRESULT OnWindowPosChanging(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
    // With a field of 22, a height of 150 sets listHeight to 128 and is turned back into 22. A
    // height equal to fieldHeight passes untouched, which lets the box resize itself to its field
    // without losing the list's height.
    if (wp && !(wp->flags & SWP_NOSIZE) && Kind(hwnd) != CBS_SIMPLE && wp->cy != sp->fieldHeight) {
        sp->listHeight = std::max(0, wp->cy - sp->fieldHeight);
        wp->cy = sp->fieldHeight;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnGetDlgCode(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Arrows are claimed so that a dialog does not use them to move between its controls.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (sp->dropped ? DLGC_WANTALLKEYS : 0);
}

LRESULT OnSetFont(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Stored first, as LineHeight below has to measure the new font.
    SetControlFont(hwnd, HFONT(static_cast<uint16_t>(wParam)));
    if (sp->edit)
        SendMessage(sp->edit, WM_SETFONT, wParam, lParam);
    if (sp->list)
        SendMessage(sp->list, WM_SETFONT, wParam, lParam);
    // An owner-drawn box keeps the field height its parent gave it, whatever the font.
    if ((sp = StateOf(hwnd)) && !OwnerDrawn(hwnd)) {
        // Must be updated before SetWindowPos: OnWindowPosChanging would take a height that
        // differs from fieldHeight as a new height for the list.
        sp->fieldHeight = LineHeight(hwnd) + 6;
        if (Kind(hwnd) != CBS_SIMPLE) {
            RECT w;
            GetWindowRect(hwnd, &w);
            SetWindowPos(hwnd, HWND(), 0, 0, w.right - w.left, sp->fieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Called directly because a simple box is not resized above, yet its edit and list must
        // still move to the new field height.
        Layout(hwnd, *sp);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetFont(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return ControlFont(hwnd).value; }

LRESULT OnEnable(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->edit)
        EnableWindow(sp->edit, wParam != 0);
    if (sp->list)
        EnableWindow(sp->list, wParam != 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnSetText(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->edit)
        return SendMessage(sp->edit, WM_SETTEXT, wParam, lParam);
    // Without an edit the text can only be that of an item, so setting it selects the exact match,
    // searched from the top of the list. If there is none the selection stays as it was. No
    // CBN_SELCHANGE is sent.
    LRESULT i = SendMessage(sp->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
    if (i < 0)
        return CB_ERR;
    SendMessage(sp->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetText(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->edit)
        return SendMessage(sp->edit, msg, wParam, lParam);
    int i = Sel(*sp);
    std::string text = i >= 0 && HasStringsCombo(hwnd) ? ItemText(*sp, i) : std::string();
    if (msg == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(text.size());
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || wParam == 0)
        return 0;
    // wParam counts the terminating null: for "Hello" and a wParam of 4, "Hel" and a null are
    // written and 3 is answered.
    size_t n = std::min<size_t>(text.size(), wParam - 1u);
    std::copy_n(text.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

LRESULT OnSetFocus(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (sp->edit) {
        // The focus goes on to the edit, and CBN_SETFOCUS then follows from its EN_SETFOCUS in
        // OnCommand, so it is not sent here.
        SetFocus(sp->edit);
        return 0;
    }
    sp->focus = true;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, CBN_SETFOCUS);
    return 0;
}

LRESULT OnKillFocus(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND to(static_cast<uint16_t>(wParam));
    // Focus passing from the box to its own edit is not a loss to the parent.
    if (sp->edit && (to == sp->edit))
        return 0;
    sp->focus = false;
    if (sp->dropped)
        ComboListChosen(hwnd, false);
    if (IsWindow(hwnd)) {
        InvalidateRect(hwnd, nullptr, TRUE);
        Notify(hwnd, CBN_KILLFOCUS);
    }
    return 0;
}

LRESULT OnCommand(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The children's messages carry the control id in wParam and the notification code in the high
    // word of lParam; they are turned into the combo box's own notifications for the parent.
    WORD code = HIWORD(static_cast<DWORD>(lParam));
    if (wParam == kComboEditId) {
        switch (code) {
        case EN_SETFOCUS:
            // The edit can regain the focus from another window of the box without a loss having
            // been reported, so CBN_SETFOCUS goes out only if the box did not count as focused.
            if (!sp->focus) {
                sp->focus = true;
                Notify(hwnd, CBN_SETFOCUS);
            }
            break;
        case EN_KILLFOCUS: {
            HWND now = GetFocus();
            if (now == hwnd || IsChild(hwnd, now))
                break;
            sp->focus = false;
            if (sp->dropped)
                ComboListChosen(hwnd, false);
            if (IsWindow(hwnd))
                Notify(hwnd, CBN_KILLFOCUS);
            break;
        }
        case EN_CHANGE: Notify(hwnd, CBN_EDITCHANGE); break;
        case EN_UPDATE: Notify(hwnd, CBN_EDITUPDATE); break;
        default: break;
        }
    } else if (wParam == kComboListId) {
        if (code == LBN_SELCHANGE) {
            // The field is updated before the parent is told, so its handler can already read the
            // new text.
            ShowSelection(hwnd, *sp);
            Notify(hwnd, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
            Notify(hwnd, CBN_DBLCLK);
        }
    }
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT p = PointOf(lParam);
    RECT b = ButtonRect(hwnd, *sp);
    UINT kind = Kind(hwnd);
    if (sp->edit) {
        if (GetFocus() != sp->edit)
            SetFocus(sp->edit);
    } else if (GetFocus() != hwnd) {
        SetFocus(hwnd);
    }
    // Moving the focus sends messages whose handlers may destroy the box, so the old sp is not
    // relied on.
    if (!(sp = StateOf(hwnd)))
        return 0;
    // A drop-down list opens from a click anywhere on it, a box with an edit only from the arrow
    // button. A click while the list is open closes it and accepts the selection.
    if (kind == CBS_DROPDOWNLIST || (kind == CBS_DROPDOWN && PtInRect(&b, p))) {
        if (sp->dropped)
            ComboListChosen(hwnd, true);
        else
            Drop(hwnd, *sp, true);
    }
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (ComboKey(hwnd, msg, wParam))
        return 0;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OnChar(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!sp->edit && wParam > ' ') {
        char want[2] = {static_cast<char>(wParam), 0};
        // The search starts after the current item and wraps round, so typing the same letter
        // again walks through the items that begin with it. Spaces and control characters are left
        // out by the test above.
        LRESULT i = SendMessage(sp->list, LB_FINDSTRING, static_cast<WPARAM>(Sel(*sp)), reinterpret_cast<LPARAM>(want));
        // When the only match is the item already selected, nothing changed and no CBN_SELCHANGE
        // is sent.
        if (i >= 0 && i != Sel(*sp)) {
            SendMessage(sp->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            ShowSelection(hwnd, *sp);
            Notify(hwnd, CBN_SELCHANGE);
        }
    }
    return 0;
}

// Owner-draw and colour messages of the list and the edit belong to the combo box's parent.
LRESULT OnParentMessage(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(GetParent(hwnd), msg, wParam, lParam);
}

// The list answers these as they stand: the combo box's message becomes the list's.
UINT ListMessageOf(UINT msg)
{
    // A message added here must also be added to the list group in HandlerOf, or it does not get
    // as far as this.
    switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_DIR: return LB_DIR;
    default: return 0;
    }
}

LRESULT OnListMessage(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The list's answer can be returned unchanged because LB_ERR and CB_ERR are the same value,
    // -1.
    return SendMessage(sp->list, ListMessageOf(msg), wParam, lParam);
}

LRESULT OnResetContent(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SendMessage(sp->list, LB_RESETCONTENT, 0, 0);
    // Emptying the list leaves text in the edit, so that is cleared separately.
    if ((sp = StateOf(hwnd)) && sp->edit)
        SetWindowText(sp->edit, "");
    InvalidateRect(hwnd, nullptr, TRUE);
    return CB_OKAY;
}

LRESULT OnGetCount(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(sp->list, LB_GETCOUNT, 0, 0);
}

LRESULT OnGetCurSel(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return SendMessage(sp->list, LB_GETCURSEL, 0, 0);
}

LRESULT OnSetCurSel(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = SendMessage(sp->list, LB_SETCURSEL, wParam, 0);
    // The field is refreshed whatever the answer: index -1 clears the selection, and the edit must
    // then be emptied. The program made this change itself, so no CBN_SELCHANGE follows.
    if ((sp = StateOf(hwnd)))
        ShowSelection(hwnd, *sp);
    return r;
}

LRESULT OnSelectString(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = SendMessage(sp->list, LB_SELECTSTRING, wParam, lParam);
    // When nothing matches, the edit keeps the text it had.
    if (r >= 0 && (sp = StateOf(hwnd)))
        ShowSelection(hwnd, *sp);
    return r;
}

LRESULT OnSetItemHeight(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Read as a signed 16-bit number so that 0xFFFF becomes -1, which means the selection field;
    // other values are items of the list.
    int i = static_cast<int16_t>(wParam);
    int h = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
    if (i == -1) {
        if (h <= 0 || h > 255)
            return CB_ERR;
        // A height of 20 is stored as 26 with the frame, and OnGetItemHeight takes the 6 off
        // again. As in OnSetFont, this comes before SetWindowPos so that the list's height is
        // kept.
        sp->fieldHeight = h + 6;
        if (Kind(hwnd) != CBS_SIMPLE) {
            RECT w;
            GetWindowRect(hwnd, &w);
            SetWindowPos(hwnd, HWND(), 0, 0, w.right - w.left, sp->fieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if ((sp = StateOf(hwnd)))
            Layout(hwnd, *sp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return CB_OKAY;
    }
    return SendMessage(sp->list, LB_SETITEMHEIGHT, wParam, lParam);
}

LRESULT OnGetItemHeight(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (static_cast<int16_t>(wParam) == -1)
        return sp->fieldHeight - 6;
    return SendMessage(sp->list, LB_GETITEMHEIGHT, wParam, lParam);
}

LRESULT OnLimitText(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!sp->edit)
        return CB_ERR;
    SendMessage(sp->edit, EM_LIMITTEXT, wParam, 0);
    return TRUE;
}

LRESULT OnGetEditSel(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!sp->edit)
        return CB_ERR;
    return SendMessage(sp->edit, EM_GETSEL, 0, 0);
}

LRESULT OnSetEditSel(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!sp->edit)
        return CB_ERR;
    SendMessage(sp->edit, EM_SETSEL, 0, lParam);
    return TRUE;
}

LRESULT OnShowDropDown(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam)
        Drop(hwnd, *sp, true);
    else if (sp->dropped)
        ComboListChosen(hwnd, true);
    return TRUE;
}

LRESULT OnGetDroppedState(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return sp->dropped ? TRUE : FALSE;
}

LRESULT OnGetDroppedControlRect(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r)
        return CB_ERR;
    GetWindowRect(hwnd, r);
    if (Kind(hwnd) != CBS_SIMPLE)
        r->bottom += std::max(sp->listHeight, LineHeight(hwnd) + 2);
    return CB_OKAY;
}

LRESULT OnSetExtendedUi(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam)
{
    sp->extendedUi = wParam != 0;
    return CB_OKAY;
}

LRESULT OnGetExtendedUi(HWND hwnd, ComboState* sp, UINT msg, WPARAM wParam, LPARAM lParam) { return sp->extendedUi; }

// Null sends the message to default processing. WM_PAINT and WM_ERASEBKGND are absent because
// ComboBoxProc deals with them before it asks here.
Handler HandlerOf(UINT msg)
{
    switch (msg) {
    case WM_CREATE: return OnCreate;
    case WM_DESTROY: return OnDestroy;
    case WM_NCDESTROY: return OnNcDestroy;
    case WM_SIZE: return OnSize;
    case WM_WINDOWPOSCHANGING: return OnWindowPosChanging;
    case WM_GETDLGCODE: return OnGetDlgCode;
    case WM_SETFONT: return OnSetFont;
    case WM_GETFONT: return OnGetFont;
    case WM_ENABLE: return OnEnable;
    case WM_SETTEXT: return OnSetText;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return OnGetText;
    case WM_SETFOCUS: return OnSetFocus;
    case WM_KILLFOCUS: return OnKillFocus;
    case WM_COMMAND: return OnCommand;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return OnLButtonDown;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return OnKeyDown;
    case WM_CHAR: return OnChar;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_CTLCOLOR: return OnParentMessage;
    case CB_RESETCONTENT: return OnResetContent;
    case CB_GETCOUNT: return OnGetCount;
    case CB_GETCURSEL: return OnGetCurSel;
    case CB_SETCURSEL: return OnSetCurSel;
    case CB_SELECTSTRING: return OnSelectString;
    case CB_SETITEMHEIGHT: return OnSetItemHeight;
    case CB_GETITEMHEIGHT: return OnGetItemHeight;
    case CB_LIMITTEXT: return OnLimitText;
    case CB_GETEDITSEL: return OnGetEditSel;
    case CB_SETEDITSEL: return OnSetEditSel;
    case CB_SHOWDROPDOWN: return OnShowDropDown;
    case CB_GETDROPPEDSTATE: return OnGetDroppedState;
    case CB_GETDROPPEDCONTROLRECT: return OnGetDroppedControlRect;
    case CB_SETEXTENDEDUI: return OnSetExtendedUi;
    case CB_GETEXTENDEDUI: return OnGetExtendedUi;
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_GETITEMDATA:
    case CB_SETITEMDATA:
    case CB_DIR: return OnListMessage;
    default: return nullptr;
    }
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ComboState* sp = StateOf(hwnd);
    // Messages before WM_CREATE and after WM_NCDESTROY find no state. Thanks to this test,
    // handlers other than OnCreate may use sp without checking it on entry, though not after
    // sending messages that could destroy the box.
    if (!sp && msg != WM_CREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    if (LRESULT r; (msg == WM_ERASEBKGND || msg == WM_PAINT) && CommonMessage(hwnd, msg, wParam, lParam, Paint, r))
        return r;
    if (Handler handler = HandlerOf(msg))
        return handler(hwnd, sp, msg, wParam, lParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace user::ctl
