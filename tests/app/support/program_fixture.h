// The program itself under the test driver's headless screen: a fresh user (a home, a
// settings, data and runtime directory of the test's own), an installation folder with the
// program's own files, the build's resource bundles, no print scheduler (the printer is the
// PDF printer), and helpers that drive it by keys, menus and dialogs as a person would.
#pragma once

#include "app/core/producttexts.h"
#include "app/document/orvdoc.h"
#include "app/mainframe.h"
#include "app/orvapp.h"
#include "platform/display/display.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/desktop.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "platform/user/testdriver.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class ProgramFixture {
public:
    ProgramFixture() : dir("orv-program")
    {
        for (const char* d : {"install", "data", "config", "run", "home"})
            std::filesystem::create_directories(dir.File(d));
        std::filesystem::permissions(dir.File("run"), std::filesystem::perms::owner_all);
        const std::string source = std::string(ORV_SOURCE_DIR) + "/resources/program";
        std::filesystem::copy(source, dir.File("install"), std::filesystem::copy_options::recursive);
        env.Set("HOME", dir.File("home"));
        env.Set("XDG_CONFIG_HOME", dir.File("config"));
        env.Set("XDG_DATA_HOME", dir.File("data"));
        env.Set("XDG_RUNTIME_DIR", dir.File("run"));
        env.Set("ORV_INSTALL_DIR", dir.File("install"));
        env.Set("ORV_RESOURCE_DIR", std::string(ORV_BINARY_DIR) + "/resources");
        env.Set("CUPS_SERVER", dir.File("no-scheduler.sock"));
        for (const char* name : {"TRBUSER", "ORV_DRIVES_INI", "PRINTER", "LPDEST"})
            env.Unset(name);
        ResetDriveTable();
        // What main does before the program starts, on a screen of 800 by 600 that is also
        // the desktop's whole usable area (a maximized program keeps that size).
        m_screen = SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SetScreenSize(800, 600);
        display::Current().SetUsableArea(RECT{0, 0, 800, 600});
        EnsureDriveRootExists('C');
        SetModuleFileNameOverride("P:\\ORV.EXE");
        ResetAddOnState();
    }
    ~ProgramFixture()
    {
        Stop();
        SetModalDialogHook(nullptr);
        SetModuleFileNameOverride("");
        ResetAddOnState();
        ResetDriveTable();
        SetScreenSize(m_screen.cx, m_screen.cy);
    }

    // Starts the program as `orv args...` would (the files as the shell's open commands);
    // answers InitInstance's result.
    BOOL Start(std::vector<std::string> args = {}, std::vector<std::string> commands = {})
    {
        app = std::make_unique<COrvApp>(std::move(args), std::move(commands));
        driver.SetPreTranslate([this](MSG* m) { return app && app->PreTranslateMessage(m) != 0; });
        BOOL ok = app->InitInstance();
        Idle();
        return ok;
    }
    // Ends it as the user's Exit does (nothing left modified is asked about), then exit.
    void Stop()
    {
        if (!app)
            return;
        if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->GetSafeHwnd())) {
            app->CloseAllDocuments(TRUE);
            app->m_pMainWnd->DestroyWindow();
        }
        app->m_pMainWnd = nullptr;
        app->ExitInstance();
        app.reset();
        driver.RunUntilIdle();
    }
    // The queue, then the application's idle work.
    void Idle()
    {
        driver.RunUntilIdle();
        for (LONG n = 0; app && n < 32 && app->OnIdle(n); ++n) {
        }
        driver.RunUntilIdle();
    }
    CMainFrame* Frame() const { return app ? app->GetMainFrame() : nullptr; }
    // The project of the active window.
    COrvDoc* ActiveProject() const
    {
        CMDIChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
        return child ? dynamic_cast<COrvDoc*>(child->GetActiveDocument()) : nullptr;
    }
    // The start-up log without its times.
    std::vector<std::string> LogSteps() const
    {
        std::vector<std::string> steps;
        const CStringArray& lines = app->GetTimingLog().Lines();
        for (int i = 0; i < lines.GetSize(); ++i) {
            std::string line = static_cast<LPCSTR>(lines[i]);
            size_t text = line.find("   ");
            steps.push_back(text == std::string::npos ? line : line.substr(text + 3));
        }
        return steps;
    }
    static std::string Text(HWND window)
    {
        char text[512] = {};
        ::GetWindowText(window, text, sizeof text);
        return text;
    }
    // Replaces an edit's text as typed, the way the common dialog tests do.
    void Type(HWND dialog, int id, const std::string& text)
    {
        HWND edit = ::GetDlgItem(dialog, id);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver.Key(VK_DELETE);
        for (char ch : text)
            ::PostMessage(edit, WM_CHAR, static_cast<BYTE>(ch), 1);
    }
    std::string DataPath(const std::string& relative) const { return dir.File("data/orv/" + relative); }

    CTestDirectory dir;
    ScopedEnvironment env;
    TestDriver driver;
    std::unique_ptr<COrvApp> app;

private:
    SIZE m_screen{};
};
