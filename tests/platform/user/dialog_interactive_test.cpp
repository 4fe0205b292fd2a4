// The template dialog on the interactive screen. Runs only on a desktop (DISPLAY set)
// with ORV_DIALOG_SHOW_MS naming how long the dialog stays up, so that a person or a
// screenshot tool can look at it beside the headless picture of dialog_test.
#include "dialog_fixture.h"

#include "platform/display/display.h"
#include "platform/user/wm.h"

#include <chrono>
#include <thread>

using namespace dlgtest;

TEST_F(DialogTest, TemplateDialogOnTheInteractiveScreen)
{
    const char* show = std::getenv("ORV_DIALOG_SHOW_MS");
    if (!show || !display::DesktopAvailable())
        GTEST_SKIP() << "needs a desktop and ORV_DIALOG_SHOW_MS";
    std::string error;
    auto backend = display::CreateInteractive(1024, 768, 0, &error);
    ASSERT_TRUE(backend) << error;
    RECT placed = backend->Placement();
    display::Install(std::move(backend));
    user::ResizeScreen(placed.right - placed.left, placed.bottom - placed.top);
    HINSTANCE inst = Load(std::string("#define IDOK 1\n#define IDCANCEL 2\n") + kOptionsDialog);
    HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(100), HWND(), RecordingProc);
    ASSERT_TRUE(dlg);
    CheckRadioButton(dlg, 13, 15, 14);
    CheckDlgButton(dlg, 16, 1);
    SetDlgItemText(dlg, 11, "Ann Smith");
    EXPECT_TRUE(display::Current().Interactive());
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(show));
    while (std::chrono::steady_clock::now() < until && IsWindow(dlg)) {
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE))
            if (!IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        user::PresentScreen();
        user::PumpDisplay(20);
    }
    EXPECT_TRUE(IsWindowVisible(dlg));
    DestroyWindow(dlg);
    display::Install(nullptr);
}
