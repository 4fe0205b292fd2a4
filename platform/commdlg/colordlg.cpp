// The colour chooser: 48 basic colours, 16 custom ones, a sample of the current colour
// and its red, green and blue values, which can be typed.
#include "platform/commdlg/common.h"

#include "platform/gdi/wingdi.h"
#include "platform/user/dialog.h"
#include "platform/user/winuser.h"

#include <algorithm>
#include <array>
#include <cstdio>

using namespace orv::commdlg;

namespace {

constexpr int kBasicCount = 48, kColumns = 8, kCustomCount = 16;
// Cell layout in dialog units.
constexpr int kCellX = 6, kCellY = 14, kCellCx = 16, kCellCy = 10, kCustomY = 97;
// Client width in dialog units while the value fields are closed; ShowFull uses 300 when they are
// open.
constexpr int kNarrowWidth = 150;

// Six rows of eight: a light, a full and a dark row of the colour wheel's hues, then
// greys with two earth tones.
std::array<COLORREF, kBasicCount> BasicColors()
{
    static const BYTE hues[kColumns][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                           {0, 255, 255}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}};
    std::array<COLORREF, kBasicCount> out{};
    for (int c = 0; c < kColumns; ++c) {
        const BYTE* h = hues[c];
        auto mix = [&](int towards, int share) {  // share of `towards` in 1/4
            return RGB(static_cast<BYTE>((h[0] * (4 - share) + towards * share) / 4),
                       static_cast<BYTE>((h[1] * (4 - share) + towards * share) / 4),
                       static_cast<BYTE>((h[2] * (4 - share) + towards * share) / 4));
        };
        // The first two rows blend in a half and a quarter of white, the third is the pure hue,
        // and the next two blend in a half and three quarters of black. Red (255, 0, 0) starts the
        // first row as (255, 127, 127), since the division drops the fraction.
        out[static_cast<size_t>(c)] = mix(255, 2);
        out[static_cast<size_t>(kColumns + c)] = mix(255, 1);
        out[static_cast<size_t>(2 * kColumns + c)] = mix(0, 0);
        out[static_cast<size_t>(3 * kColumns + c)] = mix(0, 2);
        out[static_cast<size_t>(4 * kColumns + c)] = mix(0, 3);
        BYTE grey = static_cast<BYTE>(255 - c * 255 / (kColumns - 1));
        out[static_cast<size_t>(5 * kColumns + c)] = RGB(grey, grey, grey);
    }
    // These replace the loop's last two greys, 37 and 0. The greys therefore run from 255 down to
    // 73, and black has no basic cell.
    out[5 * kColumns + 6] = RGB(128, 64, 0);
    out[5 * kColumns + 7] = RGB(64, 32, 0);
    return out;
}

// State of one open dialog. It lives on the stack of ChooseColor and reaches ColorDialogProc
// through the lParam of WM_INITDIALOG, then through the dialog's user data. custom is a working
// copy: the caller's array changes only when OK is accepted, so Cancel discards added colours.
struct ColorDialog {
    CHOOSECOLOR* cc = nullptr;
    HWND dlg;
    COLORREF current = 0;
    std::array<COLORREF, kCustomCount> custom{};
    std::array<COLORREF, kBasicCount> basic = BasicColors();
    int selected = -1;   // the cell whose colour is current: an id, or -1
    int nextCustom = 0;  // where "Add to Custom Colors" puts the next colour
    bool full = false;
    bool updating = false;  // the values are being written, not typed
    // Zero until WM_INITDIALOG registers the messages.
    UINT okMsg = 0, setRgbMsg = 0, helpMsg = 0;

    // Answers 0 when no hook is enabled, so callers can read any other value as "the hook dealt
    // with it". ChooseColor has already refused the flag without a function.
    UINT Hook(UINT msg, WPARAM w, LPARAM l) const
    {
        return (cc->Flags & CC_ENABLEHOOK) ? CallHook(cc->lpfnHook, dlg, msg, w, l) : 0;
    }
    // An id outside the basic range is taken as a custom cell without a further check, so pass
    // only ids that IsCell accepts, or test for the sample control first as Draw does.
    COLORREF ColorOf(int id) const
    {
        if (id >= CDC_COLOR_BASIC && id < CDC_COLOR_BASIC + kBasicCount)
            return basic[static_cast<size_t>(id - CDC_COLOR_BASIC)];
        return custom[static_cast<size_t>(id - CDC_COLOR_CUSTOM)];
    }
    static bool IsCell(int id)
    {
        return (id >= CDC_COLOR_BASIC && id < CDC_COLOR_BASIC + kBasicCount) ||
               (id >= CDC_COLOR_CUSTOM && id < CDC_COLOR_CUSTOM + kCustomCount);
    }
    void MakeCells();
    void ShowFull(bool on);
    void SetCurrent(COLORREF color, bool fromTyping);
    void Select(int id);
    void OnTyped();
    void Draw(const DRAWITEMSTRUCT& di) const;
};

void ColorDialog::MakeCells()
{
    auto make = [&](int id, int column, int row, int top) {
        // Cells are 2 units apart, a step of 18 across and 12 down. Column 2, row 1 of the basic
        // block is left 42, top 26, right 58, bottom 36, before MapDialogRect turns the units into
        // pixels.
        RECT r{kCellX + column * (kCellCx + 2), top + row * (kCellCy + 2), 0, 0};
        r.right = r.left + kCellCx;
        r.bottom = r.top + kCellCy;
        MapDialogRect(dlg, &r);
        // Only the first cell of each block starts a group and is a tab stop, so Tab enters a
        // block once and the arrow keys move inside it.
        DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | (column == 0 && row == 0 ? WS_GROUP | WS_TABSTOP : 0);
        CreateWindow("BUTTON", "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, dlg,
                     HMENU(static_cast<uint16_t>(id)), HINSTANCE(), nullptr);
    };
    for (int i = 0; i < kBasicCount; ++i)
        make(CDC_COLOR_BASIC + i, i % kColumns, i / kColumns, kCellY);
    for (int i = 0; i < kCustomCount; ++i)
        make(CDC_COLOR_CUSTOM + i, i % kColumns, i / kColumns, kCustomY);
}

void ColorDialog::ShowFull(bool on)
{
    full = on;
    RECT frame;
    GetWindowRect(dlg, &frame);
    RECT client{0, 0, on ? 300 : kNarrowWidth, 160};
    MapDialogRect(dlg, &client);
    RECT now;
    GetClientRect(dlg, &now);
    // Replaces the client part of the width and keeps the borders: a frame of 310 around a client
    // of 300 becomes 510 for a client of 500.
    int width = (frame.right - frame.left) - now.right + client.right;
    SetWindowPos(dlg, HWND(), 0, 0, width, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    // A disabled control takes no focus, which keeps Tab out of the value fields while the dialog
    // is narrow. The colour sample stays disabled in both states because it only displays.
    for (int id : {CDC_COLOR_RED, CDC_COLOR_GREEN, CDC_COLOR_BLUE, CDC_COLOR_ADD, CDC_COLOR_CURRENT})
        EnableWindow(GetDlgItem(dlg, id), on && id != CDC_COLOR_CURRENT);
    EnableWindow(GetDlgItem(dlg, CDC_COLOR_DEFINE), !on && !(cc->Flags & CC_PREVENTFULLOPEN));
}

void ColorDialog::SetCurrent(COLORREF color, bool fromTyping)
{
    // Drops the high byte, which palette-style colour values use as a marker, so that only red,
    // green and blue are kept and returned.
    current = color & 0x00FFFFFF;
    if (!fromTyping) {
        // Writing an edit field sends EN_CHANGE, which leads back to OnTyped. Without the flag, it
        // would read fields that are only partly written and clear the selection. When the user is
        // typing, the fields are left alone.
        updating = true;
        SetDlgItemInt(dlg, CDC_COLOR_RED, GetRValue(current), FALSE);
        SetDlgItemInt(dlg, CDC_COLOR_GREEN, GetGValue(current), FALSE);
        SetDlgItemInt(dlg, CDC_COLOR_BLUE, GetBValue(current), FALSE);
        updating = false;
    }
    InvalidateRect(GetDlgItem(dlg, CDC_COLOR_CURRENT), nullptr, TRUE);
}

// Passing -1 only removes the selection mark and leaves the current colour as it is. The old and
// the new cell are both repainted because Draw shows the mark by comparing ids with selected.
void ColorDialog::Select(int id)
{
    int old = selected;
    selected = id;
    if (old >= 0)
        InvalidateRect(GetDlgItem(dlg, old), nullptr, TRUE);
    if (id >= 0) {
        InvalidateRect(GetDlgItem(dlg, id), nullptr, TRUE);
        // A chosen custom cell becomes the next target of the Add button. The test relies on the
        // custom ids lying above the basic ones.
        if (id >= CDC_COLOR_CUSTOM)
            nextCustom = id - CDC_COLOR_CUSTOM;
        SetCurrent(ColorOf(id), false);
    }
}

void ColorDialog::OnTyped()
{
    if (updating)
        return;
    BOOL ok[3];
    UINT v[3] = {GetDlgItemInt(dlg, CDC_COLOR_RED, &ok[0], FALSE), GetDlgItemInt(dlg, CDC_COLOR_GREEN, &ok[1], FALSE),
                 GetDlgItemInt(dlg, CDC_COLOR_BLUE, &ok[2], FALSE)};
    BYTE c[3];
    // A field that holds no number, such as an empty one, counts as 0, and larger values are held
    // at 255: 300 gives 255.
    for (int i = 0; i < 3; ++i)
        c[i] = ok[i] ? static_cast<BYTE>(std::min<UINT>(v[i], 255)) : 0;
    int old = selected;
    // A typed colour belongs to no cell, even if one happens to have the same value.
    selected = -1;
    if (old >= 0)
        InvalidateRect(GetDlgItem(dlg, old), nullptr, TRUE);
    SetCurrent(RGB(c[0], c[1], c[2]), true);
}

void ColorDialog::Draw(const DRAWITEMSTRUCT& di) const
{
    RECT r = di.rcItem;
    COLORREF color = static_cast<int>(di.CtlID) == CDC_COLOR_CURRENT ? current : ColorOf(static_cast<int>(di.CtlID));
    HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
    HBRUSH fill = CreateSolidBrush(color);
    HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    // The background goes first, to wipe an earlier selection frame or focus mark. The selection
    // frame uses the outer edge, the focus rectangle lies one pixel in, and the colour starts two
    // pixels in, so none hides another.
    FillRect(di.hDC, &r, back);
    if (static_cast<int>(di.CtlID) == selected) {
        FrameRect(di.hDC, &r, frame);
    }
    InflateRect(&r, -2, -2);
    FillRect(di.hDC, &r, fill);
    FrameRect(di.hDC, &r, frame);
    if (di.itemState & ODS_FOCUS) {
        RECT f = di.rcItem;
        InflateRect(&f, -1, -1);
        DrawFocusRect(di.hDC, &f);
    }
    DeleteObject(frame);
    DeleteObject(fill);
    DeleteObject(back);
}

BOOL ColorDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* cd = reinterpret_cast<ColorDialog*>(GetDialogUserData(hwnd));
    if (msg == WM_INITDIALOG) {
        cd = reinterpret_cast<ColorDialog*>(lParam);
        SetDialogUserData(hwnd, lParam);
        cd->dlg = hwnd;
        cd->okMsg = RegisterWindowMessage(COLOROKSTRING);
        cd->setRgbMsg = RegisterWindowMessage(SETRGBSTRING);
        cd->helpMsg = RegisterWindowMessage(HELPMSGSTRING);
        for (int i = 0; i < kCustomCount; ++i)
            cd->custom[static_cast<size_t>(i)] = cd->cc->lpCustColors[i] & 0x00FFFFFF;
        // The cells must exist before SetCurrent and Select below, which look up their windows to
        // repaint them.
        cd->MakeCells();
        for (int id : {CDC_COLOR_RED, CDC_COLOR_GREEN, CDC_COLOR_BLUE})
            SendDlgItemMessage(hwnd, id, EM_LIMITTEXT, 3, 0);
        if (!(cd->cc->Flags & CC_SHOWHELP))
            ShowWindow(GetDlgItem(hwnd, CDC_HELP), SW_HIDE);
        cd->ShowFull((cd->cc->Flags & CC_FULLOPEN) && !(cd->cc->Flags & CC_PREVENTFULLOPEN));
        COLORREF start = (cd->cc->Flags & CC_RGBINIT) ? cd->cc->rgbResult & 0x00FFFFFF : 0;
        int cell = -1;
        // The first match wins and basic cells are searched before custom ones, so a colour
        // present in both blocks selects the basic cell.
        for (int i = 0; i < kBasicCount && cell < 0; ++i)
            if (cd->basic[static_cast<size_t>(i)] == start)
                cell = CDC_COLOR_BASIC + i;
        for (int i = 0; i < kCustomCount && cell < 0; ++i)
            if (cd->custom[static_cast<size_t>(i)] == start)
                cell = CDC_COLOR_CUSTOM + i;
        // Set apart from the selection, so that a start colour without a matching cell still fills
        // the sample and the value fields.
        cd->SetCurrent(start, false);
        if (cell >= 0)
            cd->Select(cell);
        // This branch returns before the general hook call below, so the hook is called here, with
        // the caller's CHOOSECOLOR as lParam instead of the ColorDialog.
        if ((cd->cc->Flags & CC_ENABLEHOOK) && !cd->Hook(WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(cd->cc)))
            return FALSE;  // the hook placed the focus
        // The dialog opens on OK, so that Enter takes the colour shown: the cells, made above,
        // come last in the tab order and are pressed by Enter themselves.
        SetFocus(GetDlgItem(hwnd, IDOK));
        return FALSE;
    }
    // Messages that arrive before WM_INITDIALOG find no user data yet.
    if (!cd)
        return FALSE;
    if (cd->Hook(msg, wParam, lParam))
        return TRUE;
    // The test against 0 keeps a message number of 0 from matching if registration gave none.
    if (msg == cd->setRgbMsg && msg != 0) {
        cd->Select(-1);
        cd->SetCurrent(static_cast<COLORREF>(lParam), false);
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        cd->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (msg != WM_COMMAND)
        return FALSE;
    int id = static_cast<int>(wParam);
    // The control id fills wParam; lParam carries the control handle in its low word and the
    // notification code in its high word.
    WORD code = HIWORD(static_cast<DWORD>(lParam));
    if (ColorDialog::IsCell(id)) {
        if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
            cd->Select(id);
        // A double click selects the cell and then acts as OK. Posting lets the click's own
        // handling finish before the dialog ends.
        if (code == BN_DOUBLECLICKED)
            PostMessage(hwnd, WM_COMMAND, IDOK, MAKELONG(GetDlgItem(hwnd, IDOK).value, BN_CLICKED));
        return TRUE;
    }
    switch (id) {
    case CDC_COLOR_RED:
    case CDC_COLOR_GREEN:
    case CDC_COLOR_BLUE:
        if (code == EN_CHANGE)
            cd->OnTyped();
        return TRUE;
    case CDC_COLOR_DEFINE:
        cd->ShowFull(true);
        // ShowFull has just disabled the button that was pressed, so the focus moves on to a field
        // that the same call enabled.
        SetFocus(GetDlgItem(hwnd, CDC_COLOR_RED));
        return TRUE;
    case CDC_COLOR_ADD: {
        int slot = cd->nextCustom;
        cd->custom[static_cast<size_t>(slot)] = cd->current;
        // After the last slot the target wraps: 15 is followed by 0, and older custom colours are
        // overwritten.
        cd->nextCustom = (slot + 1) % kCustomCount;
        InvalidateRect(GetDlgItem(hwnd, CDC_COLOR_CUSTOM + slot), nullptr, TRUE);
        return TRUE;
    }
    case CDC_HELP:
        if (cd->cc->hwndOwner)
            SendMessage(cd->cc->hwndOwner, cd->helpMsg, WPARAM(hwnd.value), reinterpret_cast<LPARAM>(cd->cc));
        return TRUE;
    case IDOK: {
        // The hook must see the chosen colour in rgbResult, so it is stored before the call. A
        // non-zero answer refuses it: the old value returns, the dialog stays open and the custom
        // colours are not copied back.
        COLORREF before = cd->cc->rgbResult;
        cd->cc->rgbResult = cd->current;
        if (cd->Hook(cd->okMsg, 0, reinterpret_cast<LPARAM>(cd->cc))) {
            cd->cc->rgbResult = before;
            return TRUE;
        }
        for (int i = 0; i < kCustomCount; ++i)
            cd->cc->lpCustColors[i] = cd->custom[static_cast<size_t>(i)];
        EndDialog(hwnd, IDOK);
        return TRUE;
    }
    case IDCANCEL: EndDialog(hwnd, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

BOOL ChooseColor(CHOOSECOLOR* cc)
{
    // Cleared first, so that a cancelled dialog returns FALSE with the error still 0, while each
    // failure below sets its own code.
    SetExtendedError(0);
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLOR)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if (!cc->lpCustColors) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cc->Flags & CC_ENABLEHOOK) && !cc->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return FALSE;
    }
    orv::res::DialogTemplate t;
    HINSTANCE from;
    if (DWORD error = ChooseTemplate(cc->Flags & CC_ENABLETEMPLATEHANDLE, cc->Flags & CC_ENABLETEMPLATE, cc->hInstance,
                                     cc->lpTemplateName, CDT_COLOR, t, from)) {
        SetExtendedError(error);
        return FALSE;
    }
    // A local object is enough because the dialog is modal: the call below returns only after the
    // dialog has ended.
    ColorDialog cd;
    cd.cc = cc;
    int result = DialogBoxIndirectParam(from, &t, cc->hwndOwner, ColorDialogProc, reinterpret_cast<LPARAM>(&cd));
    if (result == -1) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return result == IDOK;
}
