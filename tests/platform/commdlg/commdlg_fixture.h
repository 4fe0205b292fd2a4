// A screen under the test driver, drives C: and D: on folders of the test's own
// temporary directory, a home with XDG folders, no print scheduler, and helpers that
// work the dialogs' controls as a person would. Screenshots are compared with the
// expected pictures in tests/platform/commdlg/fixtures (ORV_UPDATE_FIXTURES=1 writes
// them anew).
#pragma once

#include "platform/commdlg/commdlg.h"
#include "platform/kernel/dosfs.h"
#include "platform/resources/rc.h"
#include "platform/resources/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "platform/user/testdriver.h"
#include "tests/support/png_fixture.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace cdtest {

namespace fs = std::filesystem;

// The program's folder chooser template: the standard controls, most of them hidden,
// and an edit of its own (1200).
inline constexpr const char kFolderTemplate[] = R"(
#define IDOK 1
#define IDCANCEL 2
30810 DIALOG 0, 0, 200, 120
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Choose Folder"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 1200, 4, 4, 140, 12, ES_AUTOHSCROLL
    EDITTEXT 1152, 4, 20, 60, 12, NOT WS_VISIBLE
    LISTBOX 1120, 4, 36, 60, 60, NOT WS_VISIBLE
    LTEXT "", 1088, 4, 20, 140, 9
    LISTBOX 1121, 4, 32, 140, 60, LBS_NOTIFY | WS_VSCROLL | WS_BORDER
    COMBOBOX 1136, 4, 100, 60, 40, CBS_DROPDOWNLIST | NOT WS_VISIBLE
    COMBOBOX 1137, 4, 100, 140, 40, CBS_DROPDOWNLIST
    DEFPUSHBUTTON "OK", IDOK, 150, 4, 44, 14
    PUSHBUTTON "Cancel", IDCANCEL, 150, 22, 44, 14
END
)";

class CommDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.path();
        ASSERT_FALSE(root.empty());
        for (const char* d : {"c/ORV/USER001", "c/ORV/ART", "d", "home/Pictures", "home/Music", "config"})
            fs::create_directories(root / d);
        Touch("c/ORV/README.TXT");
        Touch("c/ORV/NOTES.TXT");
        Touch("c/ORV/PAGE.ORP");
        Touch("c/ORV/COVER.BMP");
        Touch("c/ORV/USER001/USER.INI");
        Touch("home/Pictures/SUN.BMP");
        std::ofstream(root / "config/user-dirs.dirs")
            << "# written by the test\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_VIDEOS_DIR=\"$HOME/Gone\"\n";
        env.Set("HOME", (root / "home").string());
        env.Set("XDG_CONFIG_HOME", (root / "config").string());
        // No scheduler: the printers are the PDF printer alone, whatever queues the machine has.
        env.Set("CUPS_SERVER", (root / "no-scheduler.sock").string());
        env.Unset("PRINTER");
        env.Unset("LPDEST");
        ClearDriveTable();
        SetDriveMapping('C', (root / "c").string());
        SetDriveMapping('D', (root / "d").string(), DRIVE_REMOVABLE, "DISK2");
        _chdrive(3);
        _chdir("C:\\ORV");
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        ResetDriveTable();
    }

    void Touch(const std::string& rel, const std::string& content = "x") { std::ofstream(root / rel) << content; }

    // The steps run one at each idle point of the dialog's modal loop.
    static void Script(std::vector<std::function<void(HWND)>> steps) { ScriptModalDialogs(std::move(steps)); }

    static std::string Text(HWND dlg, int id)
    {
        char buffer[512] = {};
        GetDlgItemText(dlg, id, buffer, sizeof buffer);
        return buffer;
    }
    static std::vector<std::string> Items(HWND dlg, int id, bool combo = false)
    {
        std::vector<std::string> out;
        HWND h = GetDlgItem(dlg, id);
        LRESULT n = SendMessage(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char buffer[512] = {};
            SendMessage(h, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            out.push_back(buffer);
        }
        return out;
    }
    // Replaces an edit's text: select all, delete, then each character as typed.
    void Type(HWND dlg, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dlg, id);
        SetFocus(edit);
        SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver.Key(VK_DELETE);
        for (char ch : text)
            PostMessage(edit, WM_CHAR, static_cast<BYTE>(ch), 1);
    }
    // Double-clicks item `index` of a list box.
    void DoubleClickItem(HWND dlg, int id, int index)
    {
        HWND list = GetDlgItem(dlg, id);
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        driver.DoubleClick(TestDriver::At(list, r.left + 4, (r.top + r.bottom) / 2));
    }
    void ClickItem(HWND dlg, int id, int index, UINT modifier = 0)
    {
        HWND list = GetDlgItem(dlg, id);
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        if (modifier)
            driver.KeyDown(modifier);
        driver.Click(TestDriver::At(list, r.left + 4, (r.top + r.bottom) / 2));
        if (modifier)
            driver.KeyUp(modifier);
    }
    static int IndexOf(HWND dlg, int id, const std::string& text)
    {
        auto items = Items(dlg, id);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == text)
                return static_cast<int>(i);
        return -1;
    }
    // A bundle compiled from script text, loaded from the test's directory.
    HINSTANCE LoadScript(const std::string& script)
    {
        auto compiled = orv::res::CompileScriptText(script, "test.rc");
        static int n = 0;
        std::string path = (root / ("bundle" + std::to_string(++n) + ".res")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled.bundle.data()),
                   static_cast<std::streamsize>(compiled.bundle.size()));
        HINSTANCE inst = LoadResourceBundleFile(path);
        EXPECT_TRUE(inst) << LastResourceLibraryError();
        return inst;
    }
    std::string Shot(HWND dlg, const std::string& name)
    {
        std::string path = (root / (name + ".png")).string();
        EXPECT_TRUE(TestDriver::Screenshot(dlg, path));
        if (const char* keep = std::getenv("ORV_SCREENSHOT_DIR"); keep && *keep)
            fs::copy_file(path, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
        orvtest::ExpectPngMatchesFixture(
            path, std::string(ORV_SOURCE_DIR) + "/tests/platform/commdlg/fixtures/" + name + ".png");
        return path;
    }

    ScopedTempDir temp{"orv-commdlg"};
    ScopedEnvironment env;
    fs::path root;
    TestDriver driver;
};

}  // namespace cdtest
