// The modeless find and replace dialogs. Each button writes the texts and options back
// into the caller's record and tells the owner through the registered message.
#include "platform/commdlg/common.h"

#include "platform/user/dialog.h"
#include "platform/user/winuser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace orv::commdlg;

namespace {

// State of one open dialog. It borrows the caller's record through fr and never copies it, so that
// record and its text buffers must stay valid until the window is gone.
struct FindDialog {
    FINDREPLACE* fr = nullptr;
    bool replace = false;
    HWND dlg;
    UINT findMsg = 0, helpMsg = 0;

    // Returns 0 when no hook is enabled, which the dialog procedure reads as "not handled".
    UINT Hook(UINT msg, WPARAM w, LPARAM l) const
    {
        return (fr->Flags & FR_ENABLEHOOK) ? CallHook(fr->lpfnHook, dlg, msg, w, l) : 0;
    }
    void Init();
    void UpdateButtons() const;
    void Tell(DWORD what);
};

// A null buffer or zero size leaves the caller's memory untouched.
void CopyText(HWND dlg, int id, LPSTR buffer, WORD size)
{
    if (buffer && size > 0)
        GetDlgItemText(dlg, id, buffer, size);
}

// Loads the controls from the record. It needs dlg and fr set first, and it relies on
// RunFindDialog having refused zero-length buffers.
void FindDialog::Init()
{
    findMsg = RegisterWindowMessage(FINDMSGSTRING);
    helpMsg = RegisterWindowMessage(HELPMSGSTRING);
    // Leaves room for the terminating null: a buffer of 80 lets the user type 79 characters. A
    // length of 0 would wrap to a huge limit here.
    SendDlgItemMessage(dlg, CDC_EDT1, EM_LIMITTEXT, static_cast<WPARAM>(fr->wFindWhatLen - 1), 0);
    // The bounded length keeps the read inside the caller's buffer even if the text has no
    // terminator.
    std::string what(fr->lpstrFindWhat, strnlen(fr->lpstrFindWhat, fr->wFindWhatLen));
    SetDlgItemText(dlg, CDC_EDT1, what.c_str());
    if (replace) {
        SendDlgItemMessage(dlg, CDC_EDT2, EM_LIMITTEXT, static_cast<WPARAM>(std::max<WORD>(fr->wReplaceWithLen, 1) - 1),
                           0);
        std::string with = fr->lpstrReplaceWith
                               ? std::string(fr->lpstrReplaceWith, strnlen(fr->lpstrReplaceWith, fr->wReplaceWithLen))
                               : "";
        SetDlgItemText(dlg, CDC_EDT2, with.c_str());
    }
    CheckDlgButton(dlg, CDC_CHX1, (fr->Flags & FR_WHOLEWORD) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, CDC_CHX2, (fr->Flags & FR_MATCHCASE) ? BST_CHECKED : BST_UNCHECKED);
    if (!replace)
        CheckRadioButton(dlg, CDC_RAD1, CDC_RAD2, (fr->Flags & FR_DOWN) ? CDC_RAD2 : CDC_RAD1);
    struct Option {
        DWORD hide, disable;
        int id;
    };
    // Hiding and disabling are independent bits, and both direction radios answer to the same
    // pair.
    const Option options[] = {{FR_HIDEWHOLEWORD, FR_NOWHOLEWORD, CDC_CHX1},
                              {FR_HIDEMATCHCASE, FR_NOMATCHCASE, CDC_CHX2},
                              {FR_HIDEUPDOWN, FR_NOUPDOWN, CDC_RAD1},
                              {FR_HIDEUPDOWN, FR_NOUPDOWN, CDC_RAD2}};
    for (const Option& o : options) {
        HWND control = GetDlgItem(dlg, o.id);
        // Controls that the template does not have are skipped.
        if (!control)
            continue;
        if (fr->Flags & o.hide)
            ShowWindow(control, SW_HIDE);
        if (fr->Flags & o.disable)
            EnableWindow(control, FALSE);
    }
    if (!(fr->Flags & FR_SHOWHELP))
        ShowWindow(GetDlgItem(dlg, CDC_HELP), SW_HIDE);
    // Runs after the search text is set, so an empty initial text starts with the buttons
    // disabled.
    UpdateButtons();
}

// The search buttons need something to search for.
void FindDialog::UpdateButtons() const
{
    BOOL any = GetWindowTextLength(GetDlgItem(dlg, CDC_EDT1)) > 0;
    for (int id : {IDOK, CDC_PSH1, CDC_PSH2})
        if (HWND b = GetDlgItem(dlg, id))
            EnableWindow(b, any);
}

// Writes the dialog's state into the record, then notifies the owner. On FR_DIALOGTERM the text
// buffers keep their old contents, but the option flags are still refreshed.
void FindDialog::Tell(DWORD what)
{
    // Drops the previous action and options while keeping the caller's other bits. For example,
    // FR_SHOWHELP | FR_REPLACE | FR_DOWN becomes FR_SHOWHELP, and a Find Next going up with match
    // case checked then yields FR_SHOWHELP | FR_FINDNEXT | FR_MATCHCASE.
    DWORD flags =
        fr->Flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM | FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE);
    if (what != FR_DIALOGTERM) {
        CopyText(dlg, CDC_EDT1, fr->lpstrFindWhat, fr->wFindWhatLen);
        if (replace)
            CopyText(dlg, CDC_EDT2, fr->lpstrReplaceWith, fr->wReplaceWithLen);
    }
    if (IsDlgButtonChecked(dlg, CDC_CHX1) == BST_CHECKED)
        flags |= FR_WHOLEWORD;
    if (IsDlgButtonChecked(dlg, CDC_CHX2) == BST_CHECKED)
        flags |= FR_MATCHCASE;
    // The replace dialog always searches down; the find dialog's direction is its radios'.
    if (replace || IsDlgButtonChecked(dlg, CDC_RAD2) == BST_CHECKED)
        flags |= FR_DOWN;
    fr->Flags = flags | what;
    // SendMessage returns only after the owner has handled the request, so the record must be
    // complete before this call.
    if (fr->hwndOwner)
        SendMessage(fr->hwndOwner, findMsg, 0, reinterpret_cast<LPARAM>(fr));
}

// The states of the dialogs that are open; a window's WM_NCDESTROY lets go of its own.
std::vector<std::unique_ptr<FindDialog>>& LiveDialogs()
{
    // Owns each state once its window exists, because RunFindDialog returns while the dialog is
    // still open.
    static std::vector<std::unique_ptr<FindDialog>> live;
    return live;
}

BOOL FindDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* fd = reinterpret_cast<FindDialog*>(GetDialogUserData(hwnd));
    if (msg == WM_INITDIALOG) {
        fd = reinterpret_cast<FindDialog*>(lParam);
        SetDialogUserData(hwnd, lParam);
        fd->dlg = hwnd;
        fd->Init();
        // The hook runs after Init, so it sees filled controls and can change them. It receives
        // the caller's record as lParam rather than the internal state.
        if (fd->fr->Flags & FR_ENABLEHOOK)
            return static_cast<BOOL>(fd->Hook(WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(fd->fr)));
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG, or after the state is released, find no state.
    if (!fd)
        return FALSE;
    if (msg == WM_NCDESTROY) {
        fd->Hook(msg, wParam, lParam);
        // The window's pointer is cleared before the erase frees the state; fd must not be used
        // after that.
        SetDialogUserData(hwnd, 0);
        auto& live = LiveDialogs();
        live.erase(std::remove_if(live.begin(), live.end(), [&](const auto& p) { return p.get() == fd; }), live.end());
        return FALSE;
    }
    // A nonzero result from the hook suppresses the handling below.
    if (fd->Hook(msg, wParam, lParam))
        return TRUE;
    if (msg != WM_COMMAND)
        return FALSE;
    // Here wParam is the bare control id, and the notification code sits in the high word of
    // lParam.
    WORD code = HIWORD(static_cast<DWORD>(lParam));
    switch (wParam) {
    case IDOK: fd->Tell(FR_FINDNEXT); return TRUE;
    case CDC_PSH1: fd->Tell(FR_REPLACE); return TRUE;
    case CDC_PSH2: fd->Tell(FR_REPLACEALL); return TRUE;
    case IDCANCEL:
        // Tell must come first: DestroyWindow delivers WM_NCDESTROY before it returns, and that
        // frees fd.
        fd->Tell(FR_DIALOGTERM);
        DestroyWindow(hwnd);
        return TRUE;
    case CDC_EDT1:
        if (code == EN_CHANGE)
            fd->UpdateButtons();
        return TRUE;
    case CDC_HELP:
        if (fd->fr->hwndOwner)
            SendMessage(fd->fr->hwndOwner, fd->helpMsg, WPARAM(hwnd.value), reinterpret_cast<LPARAM>(fd->fr));
        return TRUE;
    default: return FALSE;
    }
}

// Validates the record, creates the window and hands its state to the live list. Each failure
// returns a null handle and leaves the reason in the extended error.
HWND RunFindDialog(FINDREPLACE* fr, bool replace)
{
    SetExtendedError(0);
    if (!fr || fr->lStructSize != sizeof(FINDREPLACE)) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return HWND();
    }
    // An owner window is mandatory because it receives every notification.
    if (!fr->hwndOwner || !IsWindow(fr->hwndOwner) || !fr->lpstrFindWhat) {
        SetExtendedError(CDERR_INITIALIZATION);
        return HWND();
    }
    if (fr->wFindWhatLen == 0 || (replace && (!fr->lpstrReplaceWith || fr->wReplaceWithLen == 0))) {
        SetExtendedError(FRERR_BUFFERLENGTHZERO);
        return HWND();
    }
    if ((fr->Flags & FR_ENABLEHOOK) && !fr->lpfnHook) {
        SetExtendedError(CDERR_NOHOOK);
        return HWND();
    }
    orv::res::DialogTemplate t;
    HINSTANCE from;
    // A nonzero result is the error code to report; on zero, t and from feed the creation call.
    if (DWORD error = ChooseTemplate(fr->Flags & FR_ENABLETEMPLATEHANDLE, fr->Flags & FR_ENABLETEMPLATE, fr->hInstance,
                                     fr->lpTemplateName, replace ? CDT_REPLACE : CDT_FIND, t, from)) {
        SetExtendedError(error);
        return HWND();
    }
    auto state = std::make_unique<FindDialog>();
    state->fr = fr;
    state->replace = replace;
    // WM_INITDIALOG runs inside this call, so fr and replace are already set. If creation fails,
    // the local pointer still owns the state and frees it.
    HWND dlg =
        CreateDialogIndirectParam(from, &t, fr->hwndOwner, FindDialogProc, reinterpret_cast<LPARAM>(state.get()));
    if (!dlg) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return HWND();
    }
    LiveDialogs().push_back(std::move(state));
    ShowWindow(dlg, SW_SHOWNORMAL);
    return dlg;
}

}  // namespace

HWND FindText(FINDREPLACE* fr) { return RunFindDialog(fr, false); }
HWND ReplaceText(FINDREPLACE* fr) { return RunFindDialog(fr, true); }
