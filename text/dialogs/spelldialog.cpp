/*
 * Asks the user what to do with one word and returns the answer as the id of the button pressed.
 * AskWithSpellDialog copies the question into the dialog, runs it and copies the results back.
 * While it is open, m_edited records that the replacement was typed or picked, which enables the
 * change buttons, and m_settingText marks text set by code so that its change notification is
 * ignored.
 */
#include "text/dialogs/spelldialog.h"

#include <algorithm>

#include "platform/winframework/ddx.h"
#include "winkit/settings.h"

namespace {

constexpr const char* kPlacementKey = "SpellWindow";
// The message map sends a whole id range to OnAnswer; this list decides which of those ids close
// the dialog.
constexpr UINT kAnswers[] = {SpellIgnore, SpellIgnoreAll, SpellChange, SpellChangeAll, SpellAdd, SpellStop};

}  // namespace

BEGIN_MESSAGE_MAP(CSpellDialog, CBaseDialog)
ON_COMMAND_RANGE(SpellStop, SpellChangeAll, OnAnswer)
ON_LBN_SELCHANGE(CSpellDialog::kSuggestions, OnSuggestionChosen)
ON_LBN_DBLCLK(CSpellDialog::kSuggestions, OnSuggestionDoubleClicked)
ON_EN_CHANGE(CSpellDialog::kReplacement, OnReplacementEdited)
ON_WM_DESTROY()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CSpellDialog::CSpellDialog(CWnd* owner) : CBaseDialog(IDD, owner) { m_nIDHelp = kHelpContext; }

void CSpellDialog::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Check(dx, kIgnoreNumbers, m_ignoreNumbers);
    DDX_Check(dx, kIgnoreUpperCase, m_ignoreUpperCase);
    DDX_Text(dx, kReplacement, m_replacement);
    DDX_Text(dx, kWord, m_word);
}

BOOL CSpellDialog::OnInitDialog()
{
    // The replacement is set below; its change must not count as the user's edit.
    m_settingText = TRUE;
    CBaseDialog::OnInitDialog();
    m_settingText = FALSE;
    // Change stays disabled for the proposed replacement until the user types or picks a
    // suggestion.
    m_edited = FALSE;
    if (const CSettingsService* settings = GetSettingsService())
        settings->RestoreWindowPlacement(m_hWnd, kPlacementKey, SW_SHOWNORMAL);
    // A limit of zero or less leaves the edit control's own limit in force.
    if (m_maxLength > 0)
        SendDlgItemMessage(kReplacement, EM_LIMITTEXT, static_cast<WPARAM>(m_maxLength));
    if (CWnd* list = GetDlgItem(kSuggestions)) {
        // Redrawing is off while the list fills, so it is painted once at the end and not for each
        // string.
        list->SendMessage(WM_SETREDRAW, FALSE);
        for (const std::string& s : m_suggestions)
            list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        list->SendMessage(WM_SETREDRAW, TRUE);
        list->Invalidate();
    }
    if (CWnd* edit = GetDlgItem(kReplacement)) {
        GotoDlgCtrl(edit);
        edit->SendMessage(EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    }
    UpdateButtons();
    return FALSE;  // the focus is set
}

// Enables the change buttons when the replacement is edited and not empty, and moves the default
// button to match. With an untouched proposal Enter ignores the word; after an edit it changes it;
// clearing the field makes ignore the default again.
void CSpellDialog::UpdateButtons()
{
    CString text;
    GetDlgItemText(kReplacement, text);
    const BOOL canChange = !text.IsEmpty() && m_edited;
    for (UINT id : {UINT(SpellChange), UINT(SpellChangeAll)})
        if (CWnd* button = GetDlgItem(static_cast<int>(id)))
            button->EnableWindow(canChange);
    const UINT next = canChange ? SpellChange : SpellIgnore, previous = canChange ? SpellIgnore : SpellChange;
    // The old default loses its heavy border before the new one gets it; SetDefID then decides
    // what Enter presses.
    SendDlgItemMessage(static_cast<int>(previous), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendDlgItemMessage(static_cast<int>(next), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    SetDefID(next);
}

void CSpellDialog::OnSuggestionChosen()
{
    const LRESULT index = SendDlgItemMessage(kSuggestions, LB_GETCURSEL);
    // LB_GETCURSEL answers a negative value when nothing is selected.
    if (index < 0)
        return;
    char text[256] = {};
    // LB_GETTEXT takes no buffer size, so the length is checked first: 255 characters and the
    // terminator just fit, 256 are refused.
    if (SendDlgItemMessage(kSuggestions, LB_GETTEXTLEN, static_cast<WPARAM>(index)) >= LRESULT(sizeof text))
        return;
    SendDlgItemMessage(kSuggestions, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    // Setting the text raises EN_CHANGE at once; without the flag OnReplacementEdited would clear
    // the selection just made.
    m_settingText = TRUE;
    SetDlgItemText(kReplacement, text);
    m_settingText = FALSE;
    // Set by hand, since the suppressed notification did not do it.
    m_edited = TRUE;
    UpdateButtons();
}

// The first click has already put the suggestion in the replacement field through
// OnSuggestionChosen.
void CSpellDialog::OnSuggestionDoubleClicked() { OnAnswer(SpellChange); }

void CSpellDialog::OnReplacementEdited()
{
    if (m_settingText)
        return;
    // Typed text no longer matches the chosen suggestion. Clearing the selection also lets the
    // same suggestion be picked again, with a fresh LBN_SELCHANGE.
    SendDlgItemMessage(kSuggestions, LB_SETCURSEL, static_cast<WPARAM>(-1));
    m_edited = TRUE;
    UpdateButtons();
}

void CSpellDialog::OnAnswer(UINT id)
{
    if (std::find(std::begin(kAnswers), std::end(kAnswers), id) == std::end(kAnswers))
        return;
    CWnd* button = GetDlgItem(static_cast<int>(id));
    if (button && !button->IsWindowEnabled())
        return;  // a double click while change is disabled
    m_change = id == SpellChange || id == SpellChangeAll ? 1 : 0;
    // The fields are read while the controls still exist; if the exchange fails, the dialog stays
    // open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(static_cast<int>(id));
}

void CSpellDialog::OnDestroy()
{
    // Saved before the base handler runs, while the window handle is still valid.
    if (const CSettingsService* settings = GetSettingsService())
        settings->SaveWindowPlacement(m_hWnd, kPlacementKey);
    CBaseDialog::OnDestroy();
}

int CSpellDialog::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message)
{
    // A click that activates the dialog over the word only activates it.
    POINT cursor{};
    GetCursorPos(&cursor);
    if (CWnd* word = GetDlgItem(kWord)) {
        RECT box{};
        // Both the cursor position and this rectangle are in screen coordinates, so they compare
        // without conversion.
        word->GetWindowRect(&box);
        if (PtInRect(&box, cursor))
            return MA_ACTIVATEANDEAT;
    }
    return CBaseDialog::OnMouseActivate(desktop, hitTest, message);
}

int AskWithSpellDialog(SpellQuestion& question, CWnd* owner)
{
    CSpellDialog dialog(owner);
    dialog.m_word = question.m_word.c_str();
    dialog.m_replacement = question.m_replacement.c_str();
    dialog.m_ignoreNumbers = question.m_ignoreNumbers ? 1 : 0;
    dialog.m_ignoreUpperCase = question.m_ignoreUpperCase ? 1 : 0;
    dialog.m_suggestions = question.m_suggestions;
    dialog.m_maxLength = question.m_maxLength;
    const int result = dialog.DoModal();
    // On cancel, or when the dialog could not be created (-1), the question keeps its values.
    // Other answers, ignoring included, store the check boxes and the replacement.
    if (result != IDCANCEL && result != -1) {
        question.m_ignoreNumbers = dialog.m_ignoreNumbers != 0;
        question.m_ignoreUpperCase = dialog.m_ignoreUpperCase != 0;
        question.m_replacement = static_cast<LPCSTR>(dialog.m_replacement);
    }
    return result;
}

int ShowSpellMessage(UINT id, UINT type) { return AfxMessageBox(id, type); }
