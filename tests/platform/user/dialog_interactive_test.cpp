// The template dialog on the interactive screen. Runs only on a desktop (DISPLAY set)
// with ORV_DIALOG_SHOW_MS naming how long the dialog stays up, so that a person or a
// screenshot tool can look at it beside the headless picture of dialog_test.
#include "dialog_fixture.h"

#include "platform/display/display.h"
#include "platform/kernel/ticks.h"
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
    auto backend = display::CreateInteractive(1024, 768, &error);
    ASSERT_TRUE(backend) << error;
    display::Install(std::move(backend));
    HINSTANCE inst = Load(R"(
#define IDOK 1
#define IDCANCEL 2
100 DIALOG 10, 10, 200, 120
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE
CAPTION "Options"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "&Name:", 10, 6, 8, 40, 8
    EDITTEXT 11, 50, 6, 80, 12, ES_AUTOHSCROLL
    GROUPBOX "Size", 12, 6, 24, 90, 50
    AUTORADIOBUTTON "&Small", 13, 12, 34, 60, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "&Medium", 14, 12, 46, 60, 10
    AUTORADIOBUTTON "&Large", 15, 12, 58, 60, 10
    AUTOCHECKBOX "&Bold", 16, 110, 34, 60, 10, WS_GROUP | WS_TABSTOP
    PUSHBUTTON "Disabled", 17, 110, 50, 40, 14, WS_DISABLED
    LTEXT "A && B", 18, 110, 70, 40, 8
    DEFPUSHBUTTON "OK", IDOK, 40, 100, 50, 14, WS_GROUP
    PUSHBUTTON "Cancel", IDCANCEL, 110, 100, 50, 14
    PUSHBUTTON "&Apply", 19, 150, 80, 40, 14
END
)");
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
