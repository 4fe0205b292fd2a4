// The dialog manager: dialogs from templates in dialog units, the default dialog
// procedure, modal loops and keyboard navigation between controls.
#include "platform/user/dialog.h"

#include "platform/base/cp1252.h"
#include "platform/base/muldiv.h"
#include "platform/display/display.h"
#include "platform/kernel/ticks.h"
#include "platform/user/control_common.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/wm.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace user::dlg {

namespace {

// What the manager knows of one dialog. Create makes it before the window exists, Dialogs() owns
// it under the handle's value, and WM_NCDESTROY in DefDlgProc frees it. A sent message can destroy
// the dialog, so a pointer to this state has to be fetched again with StateOf after calling out.
struct DialogState {
    DLGPROC proc = nullptr;
    LPARAM userData = 0;
    // The answer DefDlgProc gives for a message the procedure handled; set to 0 before each call
    // of the procedure.
    LONG msgResult = 0;
    bool modal = false;
    // Set by EndDialog or by a cancelled modal loop; RunModal destroys the window only after it
    // has seen this.
    bool ended = false;
    int result = 0;
    // The id of the default button, or 0 when none is recorded; DM_GETDEFID then looks for a child
    // that has the default look.
    WORD defId = 0;
    // The control that gets the focus back when the dialog is activated again. It may have been
    // destroyed since, so it is tested with IsWindow before use.
    HWND savedFocus;
    HFONT font;
    // True only for a font Create made itself, which has to be deleted along with the state.
    bool ownFont = false;
    // Pixels of the font's base units: 4 horizontal dialog units make one baseX, 8 vertical ones
    // make one baseY.
    int baseX = 0;
    int baseY = 0;
};

std::map<uint16_t, std::unique_ptr<DialogState>>& Dialogs()
{
    // Allocated once and not freed, so a lookup while the program's static objects are being
    // destroyed still finds a live map.
    static auto* dialogs = new std::map<uint16_t, std::unique_ptr<DialogState>>;
    return *dialogs;
}

// The state of the dialog being created: its first messages come before its handle
// is known to the manager.
std::unique_ptr<DialogState>& Pending()
{
    static auto* pending = new std::unique_ptr<DialogState>;
    return *pending;
}

// The one hook that every modal loop runs when its queue is empty; an empty function means none is
// installed.
ModalDialogHook& Hook()
{
    static auto* hook = new ModalDialogHook;
    return *hook;
}

// Finds a dialog's state, or null for a window that has none. While a state is pending, the first
// live window without an entry that is asked about takes it over, which is how the first message
// sent during creation finds its procedure.
DialogState* StateOf(HWND hwnd)
{
    auto it = Dialogs().find(hwnd.value);
    if (it != Dialogs().end())
        return it->second.get();
    if (Pending() && IsWindow(hwnd)) {
        // Moving the unique_ptr into the map leaves the object at its address, so this pointer
        // stays good.
        DialogState* s = Pending().get();
        Dialogs()[hwnd.value] = std::move(Pending());
        return s;
    }
    return nullptr;
}

// Asks a control which keys it wants and what kind it is. With a message the control can decide on
// that very key; with null it answers in general.
LRESULT Code(HWND control, MSG* msg)
{
    return SendMessage(control, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Shown by its own style and its parents' up to the dialog, whether or not the dialog itself
// shows yet: a dialog picks its first control before it is shown.
bool Usable(HWND hwnd)
{
    if (!IsWindowEnabled(hwnd))
        return false;
    // The climb stops at the first window without WS_CHILD. A dialog that is itself a child, such
    // as a page, therefore has its own visible style checked as well.
    for (HWND w = hwnd; w && (GetWindowLong(w, GWL_STYLE) & WS_CHILD); w = GetParent(w))
        if (!(GetWindowLong(w, GWL_STYLE) & WS_VISIBLE))
            return false;
    return true;
}

// Base units of a font: the average width of the letters and the cell height.
void BaseUnits(HFONT font, int& x, int& y)
{
    HDC dc = GetDC(HWND());
    HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE sz{};
    GetTextExtentPoint(dc, letters, 52, &sz);
    SelectObject(dc, old);
    ReleaseDC(HWND(), dc);
    // Half the width of an upper and lower case pair, rounded to nearest: 390 pixels for the 52
    // letters give 390 / 26 = 15 and (15 + 1) / 2 = 8, while 364 give 14 and then 7.
    x = (sz.cx / 26 + 1) / 2;
    y = tm.tmHeight;
    // A font that measures as nothing must not give a unit of 0, which would shrink the whole
    // dialog to nothing.
    if (x <= 0)
        x = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
    if (y <= 0)
        y = 16;
}

// Moves the focus as the keyboard does: an edit control's text is selected whole.
void FocusTo(HWND control)
{
    if (!control)
        return;
    if (Code(control, nullptr) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    SetFocus(control);
}

// The control of the dialog that holds hwnd (itself or an ancestor below the dialog).
// A child whose own children count as the dialog's controls (a page inside a sheet).
bool IsControlParent(HWND hwnd) { return (GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0; }

// Climbs from hwnd to the window that counts as a control in Controls(): one directly below the
// dialog, or directly below a control parent inside it. The edit field within a combo box thus
// gives the combo box, and a button on a page gives the button, not the page. Null when the climb
// leaves the dialog.
HWND ControlOf(HWND dlg, HWND hwnd)
{
    while (hwnd && GetParent(hwnd) != dlg) {
        if (!(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
            return HWND();
        HWND parent = GetParent(hwnd);
        if (IsControlParent(parent) && IsChild(dlg, parent))
            return hwnd;
        hwnd = parent;
    }
    return hwnd;
}

// Walks the children in window order and descends into control parents, which are not listed
// themselves; only what they contain can be reached by keyboard.
void AddControls(HWND parent, std::vector<HWND>& out)
{
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsControlParent(c))
            out.push_back(c);
        else if (IsWindowVisible(c) && IsWindowEnabled(c))
            AddControls(c, out);  // in its place in the order; a hidden page has none
    }
}

// The dialog's controls in tab order, those of control parents in their parent's place.
std::vector<HWND> Controls(HWND dlg)
{
    std::vector<HWND> out;
    AddControls(dlg, out);
    return out;
}

// Asks by message rather than reading defId, so the dialog's own procedure can answer too. Null
// when there is no default id or no control carries it.
HWND DefaultButton(HWND dlg)
{
    LRESULT r = SendMessage(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<DWORD>(r)) == DC_HASDEFID)
        return GetDlgItem(dlg, LOWORD(static_cast<DWORD>(r)));
    return HWND();
}

void SetButtonDefault(HWND button, bool def)
{
    // Only push buttons change their look; owner-drawn ones keep their style.
    DWORD kind = button ? ctl::Style(button) & 0x0F : BS_OWNERDRAW;
    // A null button was given the owner-drawn kind above, so it leaves here too.
    if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON)
        return;
    // The button's own code tells how it looks now, so the style message goes out only when the
    // look has to change.
    LRESULT code = Code(button, nullptr);
    if (def && (code & DLGC_UNDEFPUSHBUTTON))
        SendMessage(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    else if (!def && (code & DLGC_DEFPUSHBUTTON))
        SendMessage(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

// The command of a button pressed from the keyboard; a disabled button only beeps.
void PressCommand(HWND dlg, int id)
{
    // The button may be missing: the command is then sent all the same with a null handle, so
    // Escape reaches a dialog that has no Cancel button.
    HWND button = GetDlgItem(dlg, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(button.value, BN_CLICKED));
}

// Acts on a mnemonic: a label gives the focus to the control after it, a button is
// pressed. False when no control has it.
bool Mnemonic(HWND dlg, HWND focus, char typed)
{
    char want = AnsiLowerChar(typed);
    if (!want)
        return false;
    std::vector<HWND> all = Controls(dlg);
    if (all.empty())
        return false;
    // The search begins after the focused control and wraps round, so pressing a shared letter
    // again moves on to its next owner. With four controls and the focus on index 1, start is 2
    // and the order is 2, 3, 0, 1. A focus outside the list starts at 0.
    size_t start = 0;
    HWND from = ControlOf(dlg, focus);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == from)
            start = i + 1;
    for (size_t k = 0; k < all.size(); ++k) {
        HWND c = all[(start + k) % all.size()];
        if (!Usable(c))
            continue;
        LRESULT code = Code(c, nullptr);
        DWORD style = ctl::Style(c);
        bool label = (code & DLGC_STATIC) != 0;
        if (!label && !(code & DLGC_BUTTON))
            continue;
        // With SS_NOPREFIX an ampersand in the label is plain text and marks no mnemonic. The bit
        // is read that way only for a static control that is not a button as well.
        if (label && (style & SS_NOPREFIX) && !(code & DLGC_BUTTON))
            continue;
        if (ctl::Mnemonic(ctl::WindowText(c)) != want)
            continue;
        if (label) {
            // The search goes by the label's place in the order, so the label need not be a tab
            // stop itself.
            HWND next = GetNextDlgTabItem(dlg, c, FALSE);
            FocusTo(next);
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            // A push button is clicked without being given the focus here; check boxes and radio
            // buttons below take the focus first.
            ctl::ClickButton(c);
        } else {
            SetFocus(c);
            ctl::ClickButton(c);
        }
        return true;
    }
    return false;
}

}  // namespace

// True once the state is in the map; one that is still pending does not count.
bool IsDialog(HWND hwnd) { return Dialogs().count(hwnd.value) != 0; }

// The controls from the nearest WS_GROUP at or before the control up to, but without, the next
// one. With WS_GROUP on indexes 1 and 4, control 2 gives 1, 2 and 3. Without an earlier mark the
// group starts at the first control; a control that is not in the list gives an empty group.
std::vector<HWND> GroupOf(HWND dlg, HWND control)
{
    std::vector<HWND> all = Controls(dlg);
    size_t at = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == control)
            at = i;
    if (at == all.size())
        return {};
    size_t first = at;
    while (first > 0 && !(ctl::Style(all[first]) & WS_GROUP))
        --first;
    size_t last = at + 1;
    while (last < all.size() && !(ctl::Style(all[last]) & WS_GROUP))
        ++last;
    return std::vector<HWND>(all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(last));
}

// Moves the default look to follow the focus. A push button that has the focus borrows it; with
// the focus on another control, or outside the dialog, it returns to the button DM_GETDEFID names.
// The recorded id does not change.
void FocusMoved(HWND dlg, HWND control)
{
    if (!IsDialog(dlg))
        return;
    LRESULT code = control && IsChild(dlg, control) ? Code(control, nullptr) : 0;
    HWND def = DefaultButton(dlg);
    for (HWND c : Controls(dlg)) {
        LRESULT cc = Code(c, nullptr);
        if (!(cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            continue;
        bool want = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? c == control : c == def;
        SetButtonDefault(c, want);
    }
}

namespace {

// Builds the dialog hidden, then its controls, then sends WM_INITDIALOG, and shows it last if the
// template asks for that. The state travels from here through Pending() into the map. Messages
// sent on the way run program code that may destroy the dialog, hence the IsWindow checks; null is
// returned on any failure.
HWND Create(HINSTANCE instance, const orv::res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal)
{
    RegisterStandardControls();
    auto state = std::make_unique<DialogState>();
    state->proc = proc;
    state->modal = modal;
    if (t.style & DS_SETFONT) {
        LOGFONT lf;
        HDC screen = GetDC(HWND());
        // Points to pixels, negative because a negative height means the character height without
        // internal leading. 8 points at 96 dots an inch give 8 * 96 / 72 = 10.67, so -11. A point
        // size of 0 counts as 8.
        lf.lfHeight =
            static_cast<int16_t>(-MulDiv(t.pointSize ? t.pointSize : 8, GetDeviceCaps(screen, LOGPIXELSY), 72));
        ReleaseDC(HWND(), screen);
        lf.lfWeight = FW_NORMAL;
        std::strncpy(lf.lfFaceName, t.faceName.c_str(), sizeof(lf.lfFaceName) - 1);
        state->font = CreateFontIndirect(&lf);
        state->ownFont = static_cast<bool>(state->font);
    }
    BaseUnits(state->font, state->baseX, state->baseY);
    int bx = state->baseX, by = state->baseY;

    DWORD style = t.style;
    // The template gives the client area's size, and the frame is added round it. With units of 7
    // by 16, a template of 200 by 100 becomes 350 by 200 pixels before AdjustWindowRectEx grows
    // it.
    RECT r{0, 0, MulDiv(t.cx, bx, 4), MulDiv(t.cy, by, 8)};
    AdjustWindowRectEx(&r, style & ~WS_VISIBLE, t.menu.present, t.exStyle);
    int w = r.right - r.left, h = r.bottom - r.top;
    // After the adjustment r.left and r.top hold the frame's offset, zero or negative, so adding
    // them puts the client area, not the frame, at the template's point: x 10 with a unit of 8 is
    // 20, and a left edge of 3 pixels moves the window to 17.
    POINT at{MulDiv(t.x, bx, 4) + r.left, MulDiv(t.y, by, 8) + r.top};
    if (style & WS_CHILD) {
        // relative to the parent's client area already
    } else if (owner && !(style & DS_ABSALIGN)) {
        // The template's position is relative to the owner's client area, while a top-level window
        // is placed in screen coordinates.
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        at.x += o.x;
        at.y += o.y;
    }
    if (style & DS_CENTER) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        at.x = area.left + (area.right - area.left - w) / 2;
        at.y = area.top + (area.bottom - area.top - h) / 2;
    }
    // The lower bound is applied last and wins: a dialog 900 wide on a screen of 800 gets min(x,
    // -100) and then 0, so its left and top edges stay in view.
    if (!(style & WS_CHILD)) {
        // Kept on the screen.
        at.x = std::max(0, std::min<int>(at.x, GetSystemMetrics(SM_CXSCREEN) - w));
        at.y = std::max(0, std::min<int>(at.y, GetSystemMetrics(SM_CYSCREEN) - h));
    }
    // A class given by number or by an empty name falls back to the standard dialog class.
    std::string cls = kDialogClassName;
    if (t.windowClass.present && !t.windowClass.isOrdinal && !t.windowClass.name.empty())
        cls = t.windowClass.name;
    HMENU menu;
    if (t.menu.present)
        menu = LoadMenu(instance, t.menu.isOrdinal ? MAKEINTRESOURCE(t.menu.ordinal) : t.menu.name.c_str());

    // Has to be in place before CreateWindowEx, whose creation messages already look for the
    // dialog's procedure through StateOf.
    Pending() = std::move(state);
    // A dialog made as a control (a page) lets its parent's keys reach its controls.
    DWORD exStyle = t.exStyle | ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    // WS_VISIBLE is held back so the dialog does not appear before its controls exist and
    // WM_INITDIALOG has run.
    HWND dlg = CreateWindowEx(exStyle, cls.c_str(), t.caption.c_str(), style & ~WS_VISIBLE, at.x, at.y, w, h, owner,
                              menu, instance, nullptr);
    // Takes the pending state now if no creation message has done so.
    DialogState* s = dlg ? StateOf(dlg) : nullptr;
    if (!dlg || !s) {
        // The class never reached the dialog procedure.
        if (Pending() && Pending()->ownFont)
            DeleteObject(Pending()->font);
        Pending().reset();
        if (dlg)
            DestroyWindow(dlg);
        return HWND();
    }
    if (s->font)
        SendMessage(dlg, WM_SETFONT, s->font.value, FALSE);

    for (const orv::res::DialogItem& item : t.items) {
        std::string text = item.text.isOrdinal ? std::string() : item.text.name;
        // Both edges are scaled from the template instead of scaling the width, so neighbours meet
        // exactly. With a unit of 7, an item at 3 that is 3 wide runs from 5 to 11, and the next
        // one at 6 starts at 11; a width scaled by itself would be 5 and leave a gap of one pixel.
        RECT cr{MulDiv(item.x, bx, 4), MulDiv(item.y, by, 8), MulDiv(item.x + item.cx, bx, 4),
                MulDiv(item.y + item.cy, by, 8)};
        // The program registers its own classes for itself, while templates come from
        // resource libraries: a class the library's instance lacks is the program's.
        WNDCLASS known;
        HINSTANCE owner = GetClassInfo(instance, item.className.c_str(), &known) ? instance : HINSTANCE();
        // A control is forced to be a child whatever its template style says, since its position
        // is relative to the dialog.
        HWND c = CreateWindowEx(item.exStyle, item.className.c_str(), text.c_str(), (item.style | WS_CHILD) & ~WS_POPUP,
                                cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top, dlg, HMENU(item.id), owner,
                                nullptr);
        if (!c) {
            // An unknown class or a control that refused creation fails the dialog.
            DestroyWindow(dlg);
            return HWND();
        }
        if (s->font)
            SendMessage(c, WM_SETFONT, s->font.value, FALSE);
        // A static control with a number for its text names an icon resource, not a caption.
        if (item.text.isOrdinal && (item.style & 0x1F) == SS_ICON)
            SendMessage(c, STM_SETICON, LoadIcon(instance, MAKEINTRESOURCE(item.text.ordinal)).value, 0);
        // The messages above may have led to the dialog's destruction, and s would then point at
        // freed memory.
        if (!IsWindow(dlg))
            return HWND();
    }

    // The template's default button stays the default while others borrow the look.
    for (HWND c : Controls(dlg))
        if (Code(c, nullptr) & DLGC_DEFPUSHBUTTON) {
            // Recorded before WM_INITDIALOG, so the set-up can already ask for the default or
            // replace it. The first match in tab order counts.
            s->defId = static_cast<WORD>(GetDlgCtrlID(c));
            break;
        }
    HWND first = GetNextDlgTabItem(dlg, HWND(), FALSE);
    // A nonzero answer leaves the focus to the manager; zero means the procedure has set it, and
    // it is left alone.
    LRESULT initFocus = SendMessage(dlg, WM_INITDIALOG, first.value, param);
    if (!IsWindow(dlg))
        return HWND();
    // The first tab stop as the set-up left the dialog: it may have disabled or hidden the
    // control named to WM_INITDIALOG, or checked another button of its radio group.
    if (initFocus)
        first = GetNextDlgTabItem(dlg, HWND(), FALSE);
    if (initFocus && first)
        FocusTo(first);
    // Remembered even while the dialog is hidden or inactive, so that the first activation knows
    // where the focus belongs.
    if (HWND f = GetFocus(); f && IsChild(dlg, f))
        s->savedFocus = f;
    else if (first)
        s->savedFocus = first;
    if (style & WS_VISIBLE) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    return dlg;
}

// Runs a dialog until EndDialog and returns its result, or -1 when it could not be created. The
// owner is disabled before the dialog is made and enabled again before it is destroyed; between
// the two this loop fetches the messages for all windows and calls the hooks when the queue is
// empty.
int RunModal(HINSTANCE instance, const orv::res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param)
{
    // The top-level window is the one to disable: disabling only a child owner would leave the
    // rest of its window open to input.
    HWND top = owner;
    while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD))
        top = GetParent(top);
    // Remembers whether this call did the disabling, so a nested dialog does not enable a window
    // that an outer one still holds disabled.
    bool disabled = false;
    if (top && IsWindowEnabled(top)) {
        EnableWindow(top, FALSE);
        disabled = true;
    }
    HWND dlg = Create(instance, t, top, proc, param, true);
    if (!dlg) {
        if (disabled)
            EnableWindow(top, TRUE);
        return -1;
    }
    DialogState* s = StateOf(dlg);
    // The procedure may have ended the dialog during WM_INITDIALOG already; it is then not shown
    // here.
    if (!s->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    MSG m;
    bool quit = false;
    int idleRounds = 0;
    // The state is fetched again each round because any message may have destroyed the dialog and
    // freed it.
    while ((s = StateOf(dlg)) != nullptr && !s->ended) {
        if (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quit = true;
                // The quit message was taken out of the queue here, so it is posted again for the
                // loop outside to end as well.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            // IsDialogMessage dispatches whatever belongs to the dialog itself; only messages for
            // other windows are dispatched here.
            if (!CallMsgFilter(&m, MSGF_DIALOGBOX) && !IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            continue;
        }
        if (top && IsWindow(top) && !(t.style & DS_NOIDLEMSG))
            SendMessage(top, WM_ENTERIDLE, MSGF_DIALOGBOX, dlg.value);
        bool scripted = false;
        if (Hook()) {
            // Called through a copy, because a hook may replace or remove itself, which would
            // destroy the function while it runs.
            ModalDialogHook hook = Hook();
            hook(dlg);
            // A script that stays installed has more to do at the next idle point.
            scripted = static_cast<bool>(Hook()) && ++idleRounds < 10000;
        }
        RunIdleHook();
        // The hooks may have ended or destroyed the dialog, and waiting now could then last for
        // ever.
        if ((s = StateOf(dlg)) == nullptr || s->ended)
            break;
        // What the hooks posted is handled before deciding to wait or give up. It also restarts
        // the count of idle rounds, so the limit of 10000 applies to rounds that bring no message.
        if (PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE)) {
            idleRounds = 0;
            continue;
        }
        if (scripted)
            continue;
        bool canWait = InputCanArrive();
        // In a scripted run without an interactive display the loop goes on only while
        // NextTimerDue gives something other than the largest value and the manual clock is
        // active; otherwise the dialog is cancelled below.
        if (canWait && Scripted() && !display::Current().Interactive())
            canWait = NextTimerDue() != ~uint64_t(0) && IsManualClockActive();
        if (!canWait) {
            // Nobody can answer: the dialog is cancelled as if closed.
            if (s) {
                s->ended = true;
                s->result = IDCANCEL;
            }
            break;
        }
        // A scripted run without an interactive display does not block here but goes round again,
        // so the hooks get their next turn.
        if (!Scripted() || display::Current().Interactive())
            WaitMessage();
    }
    // A dialog destroyed without EndDialog counts as cancelled. After WM_QUIT the state's result
    // is returned, 0 if nothing set it.
    int result = (s = StateOf(dlg)) != nullptr ? s->result : IDCANCEL;
    (void)quit;
    // Comes before the destruction: with the owner still disabled, the activation could pass to
    // some other window.
    if (disabled && IsWindow(top))
        EnableWindow(top, TRUE);
    if (IsWindow(dlg)) {
        // EndDialog hid the dialog while its owner was still disabled, which leaves no window
        // active: the owner takes the activation back, as it does from a dialog still active.
        const HWND active = GetActiveWindow();
        if (top && IsWindow(top) && (active == dlg || !active))
            SetActiveWindow(top);
        DestroyWindow(dlg);
    }
    return result;
}

// False when the resource is missing or cannot be decoded. The template is decoded while the data
// is locked, and the resource is released on success and failure alike.
bool FromResource(HINSTANCE instance, LPCSTR name, orv::res::DialogTemplate& out)
{
    HRSRC res = FindResource(instance, name, RT_DIALOG);
    if (!res)
        return false;
    HGLOBAL loaded = LoadResource(instance, res);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    DWORD size = SizeofResource(instance, res);
    bool ok = data && orv::res::DecodeDialogTemplate(std::span<const BYTE>(data, size), out);
    if (loaded) {
        UnlockResource(loaded);
        FreeResource(loaded);
    }
    return ok;
}

}  // namespace

}  // namespace user::dlg

using namespace user::dlg;
namespace ctl = user::ctl;

bool LoadDialogTemplate(HINSTANCE instance, LPCSTR name, orv::res::DialogTemplate& out)
{
    return FromResource(instance, name, out);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc)
{
    return CreateDialogParam(instance, name, owner, proc, 0);
}

// Returns as soon as the dialog is built, without a loop of its own. The program's message loop
// has to pass messages to IsDialogMessage for the keyboard to work between the controls.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    orv::res::DialogTemplate t;
    if (!FromResource(instance, name, t))
        return HWND();
    return Create(instance, t, owner, proc, param, false);
}

HWND CreateDialogIndirect(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc)
{
    return CreateDialogIndirectParam(instance, dlg, owner, proc, 0);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc,
                               LPARAM param)
{
    if (!dlg)
        return HWND();
    return Create(instance, *dlg, owner, proc, param, false);
}

int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc)
{
    return DialogBoxParam(instance, name, owner, proc, 0);
}

// A missing template and a failed creation both give -1, so a procedure that ends with -1 cannot
// be told from either.
int DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    orv::res::DialogTemplate t;
    if (!FromResource(instance, name, t))
        return -1;
    return RunModal(instance, t, owner, proc, param);
}

int DialogBoxIndirect(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc)
{
    return DialogBoxIndirectParam(instance, dlg, owner, proc, 0);
}

int DialogBoxIndirectParam(HINSTANCE instance, const orv::res::DialogTemplate* dlg, HWND owner, DLGPROC proc,
                           LPARAM param)
{
    if (!dlg)
        return -1;
    return RunModal(instance, *dlg, owner, proc, param);
}

// Only marks the end and stores the result, so the procedure can go on using the dialog until it
// returns; RunModal destroys it afterwards. A modal dialog is hidden at once, a modeless one is
// neither hidden nor destroyed.
BOOL EndDialog(HWND dlg, int result)
{
    DialogState* s = StateOf(dlg);
    if (!s)
        return FALSE;
    s->ended = true;
    s->result = result;
    if (s->modal)
        ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

// Hands back the previous hook so that a caller can put it back later.
ModalDialogHook SetModalDialogHook(ModalDialogHook hook)
{
    ModalDialogHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

// Runs one step at each idle point of a modal loop, counted across dialogs, and removes itself
// after the last: with two steps, the second idle point runs step 1, raises the index to 2 and
// uninstalls the hook. An empty list uninstalls at its first call.
void ScriptModalDialogs(std::vector<ModalDialogHook> steps)
{
    auto shared = std::make_shared<std::vector<ModalDialogHook>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    SetModalDialogHook([shared, next](HWND dlg) {
        // The index moves on before the step runs, so a step that opens another modal dialog has
        // the inner loop continue with the next step instead of repeating this one.
        if (*next < shared->size())
            (*shared)[(*next)++](dlg);
        if (*next >= shared->size())
            SetModalDialogHook(nullptr);
    });
}

// For a procedure that answers a message with more than TRUE. Any further message to the same
// dialog clears the value again, so it is to be set just before the procedure returns.
LONG SetDialogMessageResult(HWND dlg, LONG result)
{
    DialogState* s = StateOf(dlg);
    if (!s)
        return 0;
    LONG old = s->msgResult;
    s->msgResult = result;
    return old;
}

DLGPROC GetDialogProc(HWND dlg)
{
    DialogState* s = StateOf(dlg);
    return s ? s->proc : nullptr;
}

LPARAM GetDialogUserData(HWND dlg)
{
    DialogState* s = StateOf(dlg);
    return s ? s->userData : 0;
}

void SetDialogUserData(HWND dlg, LPARAM data)
{
    if (DialogState* s = StateOf(dlg))
        s->userData = data;
}

// Offers each message to the program's procedure first and acts itself only when that returns
// FALSE. A handled message answers with msgResult, apart from the few whose own return value is
// the answer.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DialogState* s = StateOf(dlg);
    if (s && s->proc) {
        s->msgResult = 0;
        BOOL handled = s->proc(dlg, msg, wParam, lParam);
        // The procedure may have destroyed the dialog, and the old pointer with it.
        s = StateOf(dlg);
        switch (msg) {
        case WM_CTLCOLOR:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            // These hand back the procedure's value directly, such as a brush or an index.
            // WM_INITDIALOG does so even for 0, since Create reads that as the focus having been
            // set.
            if (handled || msg == WM_INITDIALOG)
                return handled;
            break;
        default:
            if (handled)
                return s ? s->msgResult : 0;
        }
    }
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc(static_cast<uint16_t>(wParam));
        // The dialog asks itself for the background brush, which gives its procedure a chance to
        // choose the colour.
        HBRUSH b(static_cast<uint16_t>(SendMessage(dlg, WM_CTLCOLOR, wParam, MAKELPARAM(dlg.value, CTLCOLOR_DLG))));
        if (!b)
            b = GetSysColorBrush(COLOR_BTNFACE);
        RECT c;
        GetClientRect(dlg, &c);
        FillRect(dc, &c, b);
        return 1;
    }
    case WM_CTLCOLOR: {
        WORD type = HIWORD(static_cast<DWORD>(lParam));
        // Other kinds, such as edit fields and list boxes, get the colours DefWindowProc gives
        // them.
        if (type == CTLCOLOR_DLG || type == CTLCOLOR_BTN || type == CTLCOLOR_STATIC || type == CTLCOLOR_MSGBOX) {
            HDC dc(static_cast<uint16_t>(wParam));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return GetSysColorBrush(COLOR_BTNFACE).value;
        }
        return DefWindowProc(dlg, msg, wParam, lParam);
    }
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        // A disabled Cancel button means the dialog may not be closed now, from its frame either.
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        // Closing is only a Cancel command; ending or destroying the dialog is left to the
        // procedure. It is sent even when there is no Cancel button.
        PostMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel.value, BN_CLICKED));
        return 0;
    }
    case WM_ACTIVATE:
        if (!s)
            return 0;
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(dlg, f))
                s->savedFocus = f;
        } else if (!HIWORD(static_cast<DWORD>(lParam))) {
            // Reached only when the high word of lParam, which marks a minimized window, is zero:
            // controls under an icon get no focus.
            HWND f = s->savedFocus && IsWindow(s->savedFocus) ? s->savedFocus : GetNextDlgTabItem(dlg, HWND(), FALSE);
            if (f)
                SetFocus(f);
        }
        return 0;
    // The dialog does not keep the focus for itself but passes it to the remembered control or the
    // first tab stop.
    case WM_SETFOCUS: {
        HWND f = s && s->savedFocus && IsWindow(s->savedFocus) ? s->savedFocus : GetNextDlgTabItem(dlg, HWND(), FALSE);
        if (f)
            SetFocus(f);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        HWND to;
        // A nonzero low word of lParam makes wParam the control's handle; otherwise wParam tells
        // the direction, nonzero for the previous tab stop.
        if (LOWORD(static_cast<DWORD>(lParam)))
            to = HWND(static_cast<uint16_t>(wParam));
        else
            to = GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
        FocusTo(to);
        return 0;
    }
    case DM_GETDEFID: {
        if (s && s->defId)
            return static_cast<LRESULT>(MAKELONG(s->defId, DC_HASDEFID));
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (Code(c, nullptr) & DLGC_DEFPUSHBUTTON)
                return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID));
        // Without the DC_HASDEFID mark the answer means no default, and Enter then falls back to
        // IDOK.
        return 0;
    }
    case DM_SETDEFID: {
        if (!s)
            return FALSE;
        // Read before defId changes, as the question would otherwise already give the new button.
        HWND old = DefaultButton(dlg);
        s->defId = static_cast<WORD>(wParam);
        HWND now = GetDlgItem(dlg, static_cast<int>(wParam));
        if (old != now)
            SetButtonDefault(old, false);
        SetButtonDefault(now, true);
        return TRUE;
    }
    case WM_GETFONT: return s ? s->font.value : 0;
    // The font from the template stays, since the layout was measured with it.
    case WM_SETFONT: return 0;
    case WM_SHOWWINDOW:
        if (wParam && s) {
            HWND f = GetFocus();
            if (!f || !IsChild(dlg, f)) {
                HWND to =
                    s->savedFocus && IsWindow(s->savedFocus) ? s->savedFocus : GetNextDlgTabItem(dlg, HWND(), FALSE);
                // Taking the focus for an inactive dialog would pull it away from the window the
                // user is working in.
                if (to && GetActiveWindow() == dlg)
                    SetFocus(to);
            }
        }
        return DefWindowProc(dlg, msg, wParam, lParam);
    // The state and a font of the dialog's own are released after the default handling; from here
    // on StateOf no longer finds the dialog.
    case WM_NCDESTROY: {
        LRESULT r = DefWindowProc(dlg, msg, wParam, lParam);
        auto it = Dialogs().find(dlg.value);
        if (it != Dialogs().end()) {
            if (it->second->ownFont)
                DeleteObject(it->second->font);
            Dialogs().erase(it);
        }
        return r;
    }
    default: return DefWindowProc(dlg, msg, wParam, lParam);
    }
}

// TRUE means the message is dealt with, whether it was turned into navigation or dispatched, so
// the caller must not dispatch it again. FALSE comes only for a null message, a window that is
// gone or a message for a window outside the dialog.
BOOL IsDialogMessage(HWND dlg, MSG* msg)
{
    if (!msg || !IsWindow(dlg))
        return FALSE;
    if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))
        return FALSE;
    if (CallMsgFilter(msg, MSGF_DIALOGBOX))
        return TRUE;
    auto dispatch = [&] {
        TranslateMessage(msg);
        DispatchMessage(msg);
        return TRUE;
    };
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR && msg->message != WM_SYSCHAR)
        return dispatch();
    // The control sees the actual message and can claim just this key, as a multi-line edit field
    // does with Enter.
    LRESULT code = Code(msg->hwnd, msg);
    if (code & DLGC_WANTMESSAGE)
        return dispatch();
    HWND focus = msg->hwnd;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_TAB:
            // A control that wants the key gets it: the break leads to the dispatch after the
            // switch.
            if (code & DLGC_WANTTAB)
                break;
            FocusTo(GetNextDlgTabItem(dlg, focus, shift));
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dlg, focus, back);
            if (!next)
                return TRUE;
            FocusTo(next);
            LRESULT nc = Code(next, nullptr);
            // Moving to an automatic radio button with an arrow key also checks it, so the choice
            // follows the focus.
            if ((nc & DLGC_RADIOBUTTON) && (ctl::Style(next) & 0x0F) == BS_AUTORADIOBUTTON)
                ctl::ClickButton(next);
            return TRUE;
        }
        case VK_RETURN: {
            // The focus may be in a window inside a control, so the control as a whole is asked
            // whether it is a push button. If so, Enter presses it in place of the default.
            HWND control = ControlOf(dlg, focus);
            LRESULT cc = control ? Code(control, nullptr) : 0;
            if (cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                PressCommand(dlg, GetDlgCtrlID(control));
                return TRUE;
            }
            LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
            int id = HIWORD(static_cast<DWORD>(def)) == DC_HASDEFID ? LOWORD(static_cast<DWORD>(def)) : IDOK;
            PressCommand(dlg, id);
            return TRUE;
        }
        case VK_ESCAPE:
        case VK_CANCEL: PressCommand(dlg, IDCANCEL); return TRUE;
        default: break;
        }
        return dispatch();
    }
    BYTE ch = static_cast<BYTE>(msg->wParam);
    if (msg->message == WM_CHAR) {
        // Tab, Enter and Escape act as WM_KEYDOWN, so their characters end here unless the control
        // wants them.
        if (ch == '\t' && !(code & (DLGC_WANTTAB | DLGC_WANTCHARS)))
            return TRUE;
        if ((ch == '\r' || ch == 0x1B) && !(code & DLGC_WANTCHARS))
            return TRUE;
        if (code & DLGC_WANTCHARS)
            return dispatch();
        // Where the control takes no text, a plain letter works as a mnemonic without Alt, and one
        // without an owner beeps. A space goes on to the control, since buttons are pressed with
        // it.
        if (ch > ' ' && !Mnemonic(dlg, focus, static_cast<char>(ch)))
            MessageBeep(0);
        else if (ch == ' ')
            return dispatch();
        return TRUE;
    }
    // Alt with a letter: the controls' mnemonics before the menus.
    if (Mnemonic(dlg, focus, static_cast<char>(ch)))
        return TRUE;
    return dispatch();
}

// Searches from the control's place for the next enabled, shown WS_TABSTOP control, wrapping at
// the ends. The last candidate is the control itself, so a lone tab stop gives itself back; if
// nothing qualifies, the starting control is returned, which may be null.
HWND GetNextDlgTabItem(HWND dlg, HWND control, BOOL previous)
{
    std::vector<HWND> all = Controls(dlg);
    if (all.empty())
        return HWND();
    HWND from = ControlOf(dlg, control);
    long n = static_cast<long>(all.size()), at = -1;
    for (long i = 0; i < n; ++i)
        if (all[static_cast<size_t>(i)] == from)
            at = i;
    for (long k = 1; k <= n; ++k) {
        // Without a starting place the search runs from the first control, or from the last when
        // going back. The second modulo keeps the index positive: from 0 back by 1 among 5
        // controls gives -1, then 4.
        long i = at < 0 ? (previous ? n - k : k - 1) : ((at + (previous ? -k : k)) % n + n) % n;
        HWND c = all[static_cast<size_t>(i)];
        if (!(ctl::Style(c) & WS_TABSTOP) || !Usable(c))
            continue;
        // A group of radio buttons is entered at its checked button.
        if (Code(c, nullptr) & DLGC_RADIOBUTTON) {
            for (HWND g : GroupOf(dlg, c))
                if ((Code(g, nullptr) & DLGC_RADIOBUTTON) && SendMessage(g, BM_GETCHECK, 0, 0) && Usable(g))
                    return g;
        }
        return c;
    }
    return from;
}

// Like the tab search, but inside the WS_GROUP run and without asking for WS_TABSTOP, so the
// arrows reach every usable member and wrap: in a group of three, forward from index 2 gives 0.
// Null when the control is not among the dialog's.
HWND GetNextDlgGroupItem(HWND dlg, HWND control, BOOL previous)
{
    HWND from = ControlOf(dlg, control);
    std::vector<HWND> group = GroupOf(dlg, from);
    long n = static_cast<long>(group.size()), at = -1;
    for (long i = 0; i < n; ++i)
        if (group[static_cast<size_t>(i)] == from)
            at = i;
    if (at < 0)
        return HWND();
    for (long k = 1; k <= n; ++k) {
        HWND c = group[static_cast<size_t>(((at + (previous ? -k : k)) % n + n) % n)];
        if (Usable(c))
            return c;
    }
    return from;
}

// Converts dialog units to pixels with the dialog's own font units, rounding each edge as Create
// does, so a control placed with the result lines up with those from the template. A window that
// is no dialog uses the system font's units.
BOOL MapDialogRect(HWND dlg, RECT* r)
{
    if (!r)
        return FALSE;
    int bx, by;
    DialogState* s = StateOf(dlg);
    if (s) {
        bx = s->baseX;
        by = s->baseY;
    } else {
        DWORD u = GetDialogBaseUnits();
        bx = LOWORD(u);
        by = HIWORD(u);
    }
    r->left = MulDiv(r->left, bx, 4);
    r->right = MulDiv(r->right, bx, 4);
    r->top = MulDiv(r->top, by, 8);
    r->bottom = MulDiv(r->bottom, by, 8);
    return TRUE;
}

DWORD GetDialogBaseUnits()
{
    int x, y;
    BaseUnits(HFONT(), x, y);
    return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned)
{
    char text[16];
    // The signed form keeps only the low 16 bits: 65535 is written as -1, whereas the unsigned
    // form writes 65535.
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int16_t>(value)));
    else
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return SetDlgItemText(dlg, id, text);
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned)
{
    // Cleared first, so every early return reports failure. As 0 is also a proper value, only this
    // flag tells the two apart.
    if (ok)
        *ok = FALSE;
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return 0;
    std::string text = ctl::WindowText(c);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (!isSigned && text[i] == '-')
            return 0;
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
        // Beyond both allowed ranges already; stopping here keeps a long row of digits from
        // overflowing the sum, which reaches 700009 at most.
        if (value > 70000)
            return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // The whole text has to be the number: blanks around it are accepted, but an empty field, a
    // lone sign or \"12a\" fails.
    if (!digits || i != text.size())
        return 0;
    if (negative)
        value = -value;
    if (isSigned ? (value < -32768 || value > 32767) : value > 65535)
        return 0;
    if (ok)
        *ok = TRUE;
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check)
{
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id)
{
    HWND c = GetDlgItem(dlg, id);
    if (!c)
        return 0;
    return static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0));
}

// Checks one button and clears the others whose ids lie from first to last inclusive: 10 to 12
// with check 11 sends 0, 1, 0. A check outside the range clears them all. Only direct children of
// the dialog are visited.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check)
{
    if (!IsWindow(dlg))
        return FALSE;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        if (id >= first && id <= last)
            SendMessage(c, BM_SETCHECK, id == check ? 1 : 0, 0);
    }
    return TRUE;
}
