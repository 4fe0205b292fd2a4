// Framework dialogs over a resource library of the test's own: the library is the
// framework's resource handle while the test runs and the previous one comes back after;
// modal dialogs follow a script of steps. Shared by the framework's and the window kit's
// dialog tests.
#pragma once

#include "platform/winframework/afxwin.h"
#include "platform/user/dialog.h"
#include "tests/platform/user/dialog_fixture.h"

#include <functional>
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

    HINSTANCE previous = AfxGetResourceHandle();
};

}  // namespace dlgtest
