// What a user does in a dialog, for tests that are not framework-dialog fixtures: a click on an
// item's middle, and an edit's text replaced by typing.
#pragma once

#include "platform/user/dialog.h"
#include "platform/user/testdriver.h"

#include <string>

inline void ClickItem(TestDriver& driver, HWND window, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(window, id), &r);
    driver.Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// The text goes in as characters in the order typed (keys and posted characters would not
// keep it).
inline void Retype(TestDriver& driver, HWND edit, const std::string& text)
{
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
    driver.Key(VK_DELETE);
    driver.RunUntilIdle();
    for (char ch : text)
        PostMessage(edit, WM_CHAR, static_cast<BYTE>(ch), 1);
}
