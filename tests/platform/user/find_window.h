// The visible window of a control id anywhere below a window: a control on the page a sheet
// shows, which is a child of the page and not of the sheet.
#pragma once

#include "platform/user/winuser.h"

namespace orvtest {

inline HWND FindVisibleDescendant(HWND root, int id)
{
    for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child))
            return child;
        if (HWND inner = FindVisibleDescendant(child, id))
            return inner;
    }
    return HWND();
}

}  // namespace orvtest
