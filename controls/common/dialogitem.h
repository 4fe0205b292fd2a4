// Controls made by code take the place of an item of a dialog template: the same
// rectangle, style and id, the same place in the tab order, and the item goes.
#pragma once

#include "platform/winframework/afxwin.h"

struct DialogItemPlace {
    HWND item;
    RECT rect{};  // in the dialog's client coordinates
    DWORD style = 0;
};

// The item's place; FALSE when the dialog has no such item.
BOOL FindDialogItemPlace(CWnd* dialog, UINT id, DialogItemPlace* place);
// Puts the control right after the item in the Z-order (so the tab order stays) and
// destroys the item.
void TakeDialogItemPlace(CWnd* control, HWND item);
