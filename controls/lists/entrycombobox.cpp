/*
 * Lets the edit field of a combo box commit or revert what is typed. The edit child catches keys
 * and focus changes and passes them to its parent combo box, which holds the shared state: the
 * saved text, the window to return to and the accepted flag. Gaining the focus saves the text and
 * clears the flag; losing it restores the text unless Accept has set the flag first.
 */
#include "controls/lists/entrycombobox.h"

// ---- the edit child ----

BEGIN_MESSAGE_MAP(CEntryComboEdit, CEdit)
ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
ON_WM_CHAR()
ON_WM_KEYDOWN()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

WNDPROC* CEntryComboEdit::GetSuperWndProcAddr()
{
    static WNDPROC super = nullptr;
    return &super;
}

CEntryComboBox* CEntryComboEdit::Combo() const
{
    return dynamic_cast<CEntryComboBox*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

// Without DLGC_WANTALLKEYS a dialog would use Tab, Enter and Esc for itself and OnKeyDown would
// not see them.
LRESULT CEntryComboEdit::OnGetDlgCode(WPARAM, LPARAM) { return Default() | DLGC_WANTALLKEYS; }

void CEntryComboEdit::OnChar(UINT ch, UINT, UINT)
{
    // Tab, Enter and Esc are keys of the combo box, not characters (and no beep).
    if (ch == '\t' || ch == '\r' || ch == 27)
        return;
    Default();
}

void CEntryComboEdit::OnKeyDown(UINT key, UINT, UINT)
{
    const bool forwarded = key == VK_DOWN || key == VK_UP || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE;
    if (forwarded)
        if (CEntryComboBox* combo = Combo(); combo && combo->HandleKey(key))
            return;
    Default();
}

void CEntryComboEdit::OnSetFocus(CWnd* old)
{
    if (CEntryComboBox* combo = Combo()) {
        combo->m_bAccepted = FALSE;
        combo->SaveText();
        // When the focus came through the combo box itself, its own OnSetFocus has already noted
        // the window before it, and that handle must not be overwritten.
        HWND from = CWnd::SafeHwnd(old);
        if (from != combo->m_hWnd)
            combo->m_hwndReturnFocus = from;
    }
    Default();
}

void CEntryComboEdit::OnKillFocus(CWnd*)
{
    if (CEntryComboBox* combo = Combo(); combo && !combo->m_bAccepted)
        combo->RestoreText(FALSE);
    Default();
}

// ---- the combo box ----

BEGIN_MESSAGE_MAP(CEntryComboBox, CComboBox)
ON_WM_SETFOCUS()
ON_CONTROL(LBN_SELCHANGE, kComboListId, OnListSelChange)
END_MESSAGE_MAP()

WNDPROC* CEntryComboBox::GetSuperWndProcAddr()
{
    static WNDPROC super = nullptr;
    return &super;
}

BOOL CEntryComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CComboBox::Create(style, rect, parent, id))
        return FALSE;
    // The edit field of an editable combo box is its first child.
    if (HWND edit = ::GetWindow(m_hWnd, GW_CHILD); edit && ::GetDlgCtrlID(edit) == kComboEditId)
        m_edit.SubclassWindow(edit);
    return TRUE;
}

void CEntryComboBox::SaveText() { GetWindowText(m_savedText); }

void CEntryComboBox::RestoreText(BOOL refocus)
{
    SetWindowText(m_savedText);
    if (refocus)
        ::SetFocus(m_hwndReturnFocus);
}

void CEntryComboBox::Accept()
{
    // The flag must be set before the focus moves: SetFocus runs the edit's OnKillFocus at once,
    // which would otherwise put the old text back.
    m_bAccepted = TRUE;
    ::SetFocus(m_hwndReturnFocus);
}

BOOL CEntryComboBox::HandleKey(UINT key)
{
    switch (key) {
    case VK_DOWN:
    case VK_UP:
        // With the list already open, the key is left to the edit's default handling.
        if (GetDroppedState())
            return FALSE;
        ShowDropDown(TRUE);
        return TRUE;
    case VK_TAB:
        return TRUE;
    case VK_RETURN:
        Accept();
        ShowDropDown(FALSE);
        return TRUE;
    case VK_ESCAPE:
        RestoreText(TRUE);
        ShowDropDown(FALSE);
        return TRUE;
    default:
        return FALSE;
    }
}

void CEntryComboBox::OnSetFocus(CWnd* old)
{
    m_hwndReturnFocus = CWnd::SafeHwnd(old);
    Default();
}

void CEntryComboBox::OnListSelChange()
{
    Default();
    // While the list is open the user is still browsing; a selection found with the list closed is
    // final and is committed.
    if (!GetDroppedState())
        Accept();
}
