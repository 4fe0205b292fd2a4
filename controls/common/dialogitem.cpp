/*
 * Hands the place of a dialog template item to a control made in code: the first function reads it
 * while the item still exists, the second reorders the control and destroys the item.
 */
#include "controls/common/dialogitem.h"

BOOL FindDialogItemPlace(CWnd* dialog, UINT id, DialogItemPlace* place)
{
    place->item = dialog ? ::GetDlgItem(dialog->m_hWnd, static_cast<int>(id)) : HWND();
    // On failure only the item field has been written.
    if (!place->item)
        return FALSE;
    ::GetWindowRect(place->item, &place->rect);
    dialog->ScreenToClient(&place->rect);
    place->style = static_cast<DWORD>(::GetWindowLong(place->item, GWL_STYLE));
    return TRUE;
}

void TakeDialogItemPlace(CWnd* control, HWND item)
{
    ::SetWindowPos(control->m_hWnd, item, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::DestroyWindow(item);
}
