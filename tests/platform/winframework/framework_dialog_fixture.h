// Framework dialogs over a resource library of the test's own: the library is the
// framework's resource handle while the test runs and the previous one comes back after;
// modal dialogs follow a script of steps. Shared by the framework's and the window kit's
// dialog tests.
#pragma once

#include "platform/winframework/afxwin.h"
#include "platform/resources/resource.h"
#include "platform/user/dialog.h"
#include "tests/platform/user/dialog_fixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dlgtest {

class FrameworkDialogFixture : public DialogTest {
protected:
    void UseResources(HINSTANCE inst) { AfxSetResourceHandle(inst); }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        AfxSetResourceHandle(previous);
    }
    static void Script(std::vector<std::function<void(HWND)>> steps) { ScriptModalDialogs(std::move(steps)); }
    // The program's own resource library ("orvres.dll") as the framework's resources.
    void UseProgramResources()
    {
        HINSTANCE res = LoadResourceLibrary("orvres.dll");
        ASSERT_TRUE(res) << LastResourceLibraryError();
        UseResources(res);
    }
    // Replaces an edit's text as a person would: select all, delete, type (letters and
    // digits as keys, other characters as the characters they make).
    void Retype(HWND dlg, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dlg, id);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver.Key(VK_DELETE);
        driver.RunUntilIdle();
        for (char ch : text) {
            if (ch >= 'a' && ch <= 'z')
                driver.Key(static_cast<UINT>(ch - 'a' + 'A'));
            else if (ch >= '0' && ch <= '9')
                driver.Key(static_cast<UINT>(ch));
            else
                PostMessage(edit, WM_CHAR, static_cast<BYTE>(ch), 1);
            driver.RunUntilIdle();
        }
    }

    HINSTANCE previous = AfxGetResourceHandle();
};

}  // namespace dlgtest
