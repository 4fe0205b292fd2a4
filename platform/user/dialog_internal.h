// The dialog manager's helpers for the controls.
#pragma once

#include "platform/user/dialog.h"

#include <vector>

namespace user::dlg {

// The controls of the group the control belongs to (from the WS_GROUP control that
// starts it up to the next one), in order.
std::vector<HWND> GroupOf(HWND dlg, HWND control);
// Told when the focus reaches a control of a dialog: a push button with the focus
// shows as the default one while it has it.
void FocusMoved(HWND dlg, HWND control);
// True when the window is a dialog made by the dialog manager.
bool IsDialog(HWND hwnd);

}  // namespace user::dlg
