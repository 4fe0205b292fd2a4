// The program itself under the test driver's headless screen: a fresh user (a home, a
// settings, data and runtime directory of the test's own), an installation folder with the
// program's own files, the build's resource bundles, no print scheduler (the printer is the
// PDF printer), and helpers that drive it by keys, menus and dialogs as a person would.
#pragma once

#include "app/core/producttexts.h"
#include "app/dialogs/labeldialogs.h"
#include "app/newproject/calendardatedialog.h"
#include "app/document/orvdoc.h"
#include "app/mainframe.h"
#include "app/newproject/orientationdialog.h"
#include "app/newproject/projecttypedialog.h"
#include "app/orvapp.h"
#include "controls/bars/maintoolbar.h"
#include "platform/display/display.h"
#include "platform/framework/ctime.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/desktop.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "platform/user/testdriver.h"
#include "view/core/orvview.h"
#include "view/text/viewtext.h"
#include "view/tools/viewtools.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/record_bytes.h"
#include "tests/support/png_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
        // Noon on a fixed day: calendars made today draw the same month in every run.
        CTime::FixCurrentTime(1798459200);
    }
    ~ProgramFixture()
    {
        Stop();
        CTime::FixCurrentTime(0);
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
    // A row of a list box, clicked (or double-clicked) in its middle; the row must be in view.
    void ClickListRow(HWND list, LRESULT row, bool twice = false)
    {
        RECT r{};
        ::SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        const POINT at = TestDriver::At(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (twice)
            driver.DoubleClick(at);
        else
            driver.Click(at);
    }
    // The project saved to path, every project closed, and the file opened again by the
    // program's own road: the project that opened, or null.
    COrvDoc* SaveCloseAndReopen(COrvDoc* doc, const std::string& path)
    {
        if (!doc->DoSave(path.c_str(), TRUE))
            return nullptr;
        app->CloseAllDocuments(FALSE);
        Idle();
        if (!app->OpenDocumentFile(path.c_str()))
            return nullptr;
        Idle();
        return ActiveProject();
    }
    // A button of one of the main window's tool bars, clicked in its middle.
    void ClickBarButton(CMainToolBar& bar, UINT id)
    {
        RECT r{};
        bar.GetItemRect(bar.ButtonIndexOf(id), &r);
        driver.Click(TestDriver::At(bar.GetSafeHwnd(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Idle();
    }
    CMainFrame* Frame() const { return app ? app->GetMainFrame() : nullptr; }
    // The document view of the active project window; null without one.
    COrvView* ActiveView() const
    {
        CMDIChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
        return child ? dynamic_cast<COrvView*>(child->GetActiveView()) : nullptr;
    }
    // The main window, once idle, against its expected picture tests/app/fixtures/<name>.
    void ExpectLooks(const std::string& name)
    {
        Idle();
        const std::string shot = dir.Picture(name);
        ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name);
    }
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
    // The same as a person does it: a click into the edit, all of its text selected and
    // deleted, then the characters.
    void ClickAndType(HWND edit, const std::string& text)
    {
        RECT r{};
        ::GetWindowRect(edit, &r);
        driver.Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        driver.RunUntilIdle();
        ::SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        driver.Key(VK_DELETE);
        for (char ch : text)
            ::PostMessage(edit, WM_CHAR, static_cast<BYTE>(ch), 1);
        driver.RunUntilIdle();
    }
    std::string DataPath(const std::string& relative) const { return dir.File("data/orv/" + relative); }

    // A drag by the left button with one step half way, and the queue run.
    void Drag(POINT from, POINT to)
    {
        driver.Press(from);
        driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        driver.MoveMouse(to);
        driver.Release(to);
        Idle();
    }
    // The same between two client points of the view.
    void DragIn(COrvView* view, POINT from, POINT to)
    {
        Drag(TestDriver::At(view->GetSafeHwnd(), from.x, from.y), TestDriver::At(view->GetSafeHwnd(), to.x, to.y));
    }
    // The text tool, then a frame dragged between two client points of the view: the frame it
    // made, taking typing at once (null when none).
    CTextFrameObject* DrawTextFrame(COrvView* view, POINT from, POINT to)
    {
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kTextTool, 0);
        DragIn(view, from, to);
        return GetEditedFrame(view);
    }
    // Characters typed into the view, a line end for each '\n', and the queue run.
    void TypeText(COrvView* view, const std::string& text)
    {
        for (unsigned char c : text)
            ::PostMessage(view->GetSafeHwnd(), WM_CHAR, c == '\n' ? '\r' : c, 1);
        Idle();
    }
    // The Add bar's rectangle tool, then a drag between two client points of the view.
    void DrawRectangle(COrvView* view, POINT from, POINT to)
    {
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
        DragIn(view, from, to);
    }
    // The text of a dialog's item.
    static std::string ItemText(HWND dialog, int id)
    {
        char text[260] = {};
        ::GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // The PDF files the PDF printer wrote into the documents folder (the home folder here).
    std::vector<std::string> Printed() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("home")))
            if (entry.path().extension() == ".pdf")
                files.push_back(entry.path().string());
        return files;
    }
    // A menu of the menu bar and one of its items by their underlined keys.
    void Menu(UINT menu, UINT item)
    {
        driver.KeyWith(VK_MENU, menu);
        driver.Then([this, item] { driver.Key(item); });
        Idle();
    }
    void Ctrl(UINT key)
    {
        driver.KeyWith(VK_CONTROL, key);
        Idle();
    }
    static int Count(COrvDoc* doc) { return doc->GetCurrentObjectList()->GetCount(); }

    // A click in the middle of a dialog's item (or of a page's inside it), as a person gives it.
    void ClickItem(HWND dialog, int id)
    {
        HWND item = ::GetDlgItem(dialog, id);
        if (!item)
            item = TestDriver::FindById(dialog, id);
        EXPECT_TRUE(item) << "no item " << id;
        RECT r{};
        ::GetWindowRect(item, &r);
        driver.Click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // The project types' lines in File New's picker, top to bottom.
    static int PickerLine(INT16 type)
    {
        static constexpr INT16 kOrder[] = {PROJECT_POSTER,      PROJECT_CARD,        PROJECT_HALF_FOLD_CARD,
                                           PROJECT_BANNER,      PROJECT_CALENDAR,    PROJECT_LABELS,
                                           PROJECT_ENVELOPE,    PROJECT_BUSINESS_CARDS, PROJECT_CERTIFICATE,
                                           PROJECT_NOTE_CARD,   PROJECT_FAX_COVER,   PROJECT_STATIONERY,
                                           PROJECT_NEWSLETTER,  PROJECT_BROCHURE};
        for (int i = 0; i < static_cast<int>(std::size(kOrder)); ++i)
            if (kOrder[i] == type)
                return i;
        return -1;
    }
    // Which of File New's dialogs a window is.
    static std::string DialogKind(HWND dialog)
    {
        if (::GetDlgItem(dialog, CProjectTypeDialog::IDC_TYPES))
            return "picker";
        if (::GetDlgItem(dialog, COrientationDialog::IDC_FIRST_ORIENTATION))
            return "orientation";
        if (::GetDlgItem(dialog, CCalendarDateDialog::IDC_YEAR))
            return "calendar date";
        if (::GetDlgItem(dialog, CLabelTypeDialog::IDC_LIST))
            return "label sheet";
        if (::GetDlgItem(dialog, CEnvelopeSizeDialog::IDC_LIST))
            return "envelope size";
        return "other: " + Text(dialog);
    }
    // File New as a person goes through it, started by Ctrl+N (or File > New): in the picker Home, then Down
    // to the type's line, and Enter; in each later dialog a click on each of its buttons
    // named, then Enter; a dialog beyond those is cancelled. Answers the dialogs seen, in
    // order.
    std::vector<std::string> NewProject(INT16 type, std::vector<std::vector<int>> later = {{}}, bool byMenu = false)
    {
        std::vector<std::string> seen;
        std::vector<ModalDialogHook> steps{[this, type, &seen](HWND h) {
            seen.push_back(DialogKind(h));
            driver.Key(VK_HOME);
            for (int i = 0; i < PickerLine(type); ++i)
                driver.Key(VK_DOWN);
            driver.Key(VK_RETURN);
        }};
        for (const std::vector<int>& buttons : later)
            steps.push_back([this, buttons, &seen](HWND h) {
                seen.push_back(DialogKind(h));
                for (int id : buttons)
                    ClickItem(h, id);
                driver.Key(VK_RETURN);
            });
        // A dialog beyond those expected is seen and cancelled.
        steps.push_back([this, &seen](HWND h) {
            seen.push_back(DialogKind(h));
            driver.Key(VK_ESCAPE);
        });
        ScriptModalDialogs(std::move(steps));
        if (byMenu) {
            driver.KeyWith(VK_MENU, 'F');
            driver.Then([this] { driver.Key('N'); });
        } else {
            driver.KeyWith(VK_CONTROL, 'N');
        }
        Idle();
        SetModalDialogHook(nullptr);
        return seen;
    }

    CTestDirectory dir;
    ScopedEnvironment env;
    TestDriver driver;
    std::unique_ptr<COrvApp> app;

private:
    SIZE m_screen{};
};
