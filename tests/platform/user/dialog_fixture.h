// A screen, a resource bundle compiled from script text and a dialog procedure that
// writes down the commands it hears: what the dialog and control tests share.
#pragma once

#include "platform/resources/rc.h"
#include "platform/user/dialog.h"
#include "platform/user/testdriver.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dlgtest {

// Template 100: a dialog with a label, an edit, a radio group in a group box, a check
// box, a disabled button, a label without a mnemonic and three push buttons. IDOK and
// IDCANCEL are the script's to define.
inline constexpr const char kOptionsDialog[] = R"(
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
)";

struct Command {
    int id;
    WORD code;
    friend bool operator==(const Command&, const Command&) = default;
};

inline std::vector<Command>& Commands()
{
    static std::vector<Command> c;
    return c;
}

// Ends the dialog on IDOK and IDCANCEL (when it is modal) and writes every command down.
inline BOOL RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND) {
        Commands().push_back(Command{static_cast<int>(wParam), HIWORD(static_cast<DWORD>(lParam))});
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(dlg, static_cast<int>(wParam));
            return TRUE;
        }
    }
    return FALSE;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { Commands().clear(); }

    // The test's own directory, for bundles and pictures.
    const std::string& TempDir() const { return files.Path(); }

    // Compiles the script (dialog ids of the caller's choosing) and loads it.
    HINSTANCE Load(const std::string& script)
    {
        auto compiled = orv::res::CompileScriptText(script, "test.rc");
        static int bundles = 0;  // a new file each time: loaded bundles are kept by name
        std::string path = TempDir() + "/bundle" + std::to_string(++bundles) + ".res";
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(compiled.bundle.data(), 1, compiled.bundle.size(), f);
        std::fclose(f);
        HINSTANCE inst = LoadResourceBundleFile(path);
        EXPECT_TRUE(inst) << LastResourceLibraryError();
        return inst;
    }

    // A modeless dialog of the script's template `id`, shown and idle.
    HWND Open(HINSTANCE inst, int id, DLGPROC proc = RecordingProc)
    {
        HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(static_cast<WORD>(id)), HWND(), proc);
        EXPECT_TRUE(dlg);
        ShowWindow(dlg, SW_SHOWNORMAL);
        driver.RunUntilIdle();
        return dlg;
    }

    // Keys go through IsDialogMessage as a modeless dialog's pump sends them.
    void Pump(HWND dlg)
    {
        for (int guard = 0; guard < 1000; ++guard) {
            MSG m;
            if (!PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
                if (!driver.RunUntilIdle())
                    return;
                continue;
            }
            if (!IsWindow(dlg) || !IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }
    void Key(HWND dlg, UINT vk)
    {
        driver.Key(vk);
        Pump(dlg);
    }
    void KeyWith(HWND dlg, UINT modifier, UINT vk)
    {
        driver.KeyWith(modifier, vk);
        Pump(dlg);
    }
    void Type(HWND dlg, const std::string& text)
    {
        for (char ch : text) {
            UINT vk = static_cast<BYTE>(ch);
            if (ch >= 'a' && ch <= 'z')
                vk = static_cast<UINT>(ch - 'a' + 'A');
            bool shifted = (ch >= 'A' && ch <= 'Z');
            if (shifted)
                driver.KeyWith(VK_SHIFT, vk);
            else
                driver.Key(vk);
            Pump(dlg);
        }
    }
    void Click(HWND hwnd, int x, int y)
    {
        driver.Click(TestDriver::At(hwnd, x, y));
        driver.RunUntilIdle();
    }

    static std::string Text(HWND hwnd)
    {
        char buffer[512] = {};
        GetWindowText(hwnd, buffer, sizeof buffer);
        return buffer;
    }

    CTestDirectory files{"orv-dialogs"};
    TestDriver driver;
};

// A test over one modeless dialog of a script: open before each test, destroyed after it.
class ScriptDialogTest : public DialogTest {
protected:
    ScriptDialogTest(const char* script, int id, DLGPROC proc = RecordingProc)
        : m_script(script), m_id(id), m_proc(proc)
    {}
    void SetUp() override
    {
        DialogTest::SetUp();
        dlg = Open(Load(m_script), m_id, m_proc);
        ASSERT_TRUE(dlg);
    }
    void TearDown() override
    {
        if (IsWindow(dlg))
            DestroyWindow(dlg);
    }

    HWND dlg = HWND();

private:
    const char* m_script;
    int m_id;
    DLGPROC m_proc;
};

}  // namespace dlgtest
