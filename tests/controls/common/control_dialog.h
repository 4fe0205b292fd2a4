// What the control tests share: a framework dialog made from a script of the test's own,
// modeless and shown on the headless screen, that writes down every notification it hears
// (commands and scroll messages, in order); keys go through the dialog manager; and each
// look compared with its expected picture in tests/controls/fixtures.
#pragma once

#include "platform/winframework/afxdlg.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ctltest {

struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Heard&, const Heard&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "{" << h.message << ", " << h.wParam << ", " << std::hex << h.lParam << std::dec << "}";
}

class CRecordingDialog : public CDialog {
public:
    using CDialog::CDialog;
    std::vector<Heard> heard;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message == WM_VSCROLL || message == WM_HSCROLL)
            heard.push_back(Heard{message, wParam, lParam});
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

class ControlDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The window classes the test's dialog needs, registered once the test's resources
    // are the framework's (some classes are registered under the resource library), and
    // unregistered at the end: pairs of a registration and an unregistration (or none).
    struct ClassRegistration {
        BOOL (*registerClass)();
        void (*unregisterClass)();
    };
    std::vector<ClassRegistration> classes;
    void TearDown() override
    {
        if (dialog.m_hWnd)
            dialog.DestroyWindow();
        driver.RunUntilIdle();
        for (const ClassRegistration& c : classes)
            if (c.unregisterClass)
                c.unregisterClass();
        FrameworkDialogFixture::TearDown();
    }
    // Dialog 100 of the script, shown; FALSE when it cannot be made.
    bool OpenDialog(const std::string& script)
    {
        HINSTANCE inst = Load(script);
        UseResources(inst);
        for (const ClassRegistration& c : classes)
            if (!c.registerClass())
                return false;
        if (!dialog.Create(100))
            return false;
        dialog.ShowWindow(SW_SHOWNORMAL);
        driver.RunUntilIdle();
        return true;
    }
    HWND Item(int id) const { return ::GetDlgItem(dialog.m_hWnd, id); }
    void PressAt(HWND hwnd, int x, int y)
    {
        driver.Press(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void ReleaseAt(HWND hwnd, int x, int y)
    {
        driver.Release(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void MoveTo(HWND hwnd, int x, int y)
    {
        driver.MoveMouse(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }
    void DialogKey(UINT vk) { Key(dialog.m_hWnd, vk); }
    // The window's picture against tests/controls/fixtures/<name>.png.
    void ExpectLook(HWND hwnd, const std::string& name)
    {
        driver.RunUntilIdle();
        const std::string shot = TempDir() + "/" + name + ".png";
        ASSERT_TRUE(TestDriver::Screenshot(hwnd, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/controls/fixtures/" + name + ".png");
    }

    CRecordingDialog dialog;
};

}  // namespace ctltest
