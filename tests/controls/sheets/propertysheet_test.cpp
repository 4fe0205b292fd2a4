// The sheet and page bases on pages of the test's own, and the first-use tips page's flags.
#include "controls/sheets/propertysheet.h"
#include "controls/sheets/welcomeoptionspage.h"

#include "platform/resources/rc.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs property sheets over two small pages compiled from the resource script below, and checks
// the welcome page's flags without any window. CountingPage writes its activations and help
// requests into the shared Log, which the fixture empties before each test. The queued steps run
// inside DoModal, so they copy or clear the log at the moment of interest and the comparisons
// mostly follow once the sheet has closed.
constexpr const char kScript[] = R"(
700 DIALOG 0, 0, 160, 80
STYLE WS_CHILD
CAPTION "First"
FONT 8, "MS Sans Serif"
BEGIN
    AUTOCHECKBOX "&Check", 710, 10, 10, 80, 10, WS_TABSTOP
END
701 DIALOG 0, 0, 160, 80
STYLE WS_CHILD
CAPTION "Second"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 711, 10, 10, 80, 12, WS_TABSTOP
END
STRINGTABLE
BEGIN
    720, "Test Sheet"
END
)";

// One list shared by the pages and the tests. It lives as long as the program, so entries of an
// earlier test would remain without the clear in SetUp.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class CountingPage : public COrvPropertyPage {
public:
    CountingPage(UINT id, const char* name) : COrvPropertyPage(id), m_name(name) {}
    BOOL OnSetActive() override
    {
        // Noted before the base class is called, so the entry stands whatever the base answers.
        Log().push_back(m_name);
        return COrvPropertyPage::OnSetActive();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The help message is noted and still passed on, so the base page handles it as usual.
        if (message == WM_COMMANDHELP)
            Log().push_back(m_name + " help");
        return COrvPropertyPage::WindowProc(message, wParam, lParam);
    }
    std::string m_name;
};

class PropertySheetTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        Log().clear();
        module = Load(kScript);
        // A script that fails to compile ends SetUp here, which is why TearDown tests the module
        // before freeing it.
        ASSERT_TRUE(module);
        UseResources(module);
    }
    void TearDown() override
    {
        // The base fixture goes first and the module after it, since the module supplied the
        // resources in use.
        FrameworkDialogFixture::TearDown();
        if (module)
            FreeResourceLibrary(module);
    }
    // The window rectangle is in screen coordinates and is converted to those of the window that
    // will receive the hit test.
    static POINT Centre(HWND hwnd, HWND in)
    {
        RECT r{};
        GetWindowRect(hwnd, &r);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(in, &p);
        return p;
    }
    HINSTANCE module{};
};

TEST_F(PropertySheetTest, ActivationRefreshesEveryPageInOrderAndDeactivationNone)
{
    CountingPage first(700, "first"), second(701, "second");
    COrvPropertySheet sheet(720);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    // Declared outside the steps because the first one creates the window and the third destroys
    // it.
    HWND other = HWND();
    std::vector<std::string> afterOpen, afterLeaving, afterReturn;
    std::string caption;
    Script({[&](HWND dlg) {
                caption = Text(dlg);
                afterOpen = Log();
                // Drops the entries made while opening, so that what the second step finds can
                // come from the deactivation alone.
                Log().clear();
                other = CreateWindow("STATIC", "Other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0, 0, 120, 60, HWND(),
                                     HMENU(), HINSTANCE(), nullptr);
                SetActiveWindow(other);
            },
            [&](HWND dlg) {
                afterLeaving = Log();
                RECT r{};
                GetWindowRect(dlg, &r);
                // A click just inside the sheet's bottom-right corner makes it the active window
                // again.
                driver.Click(POINT{r.right - 6, r.bottom - 4});
            },
            [&](HWND dlg) {
                afterReturn = Log();
                DestroyWindow(other);
                driver.Key(VK_ESCAPE);
            }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(caption, "Test Sheet");
    ASSERT_FALSE(afterOpen.empty());
    EXPECT_EQ(afterOpen.front(), "first") << "the first page is made before the sheet shows";
    EXPECT_TRUE(afterLeaving.empty());
    // The second page is refreshed too, although it was not the page on show.
    EXPECT_EQ(afterReturn, (std::vector<std::string>{"first", "second"}));
}

TEST_F(PropertySheetTest, HelpIsByControlOrByThePageAndTheHelpButtonAsksThePageShown)
{
    CountingPage first(700, "first"), second(701, "second");
    COrvPropertySheet sheet(720, nullptr, 1);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    DWORD overPage = 0, overEdit = 0, overOk = 0;
    UINT activeHelp = 0;
    Script({[&](HWND dlg) {
        // Forgets the activations of the opening, leaving the log to the help request at the end.
        Log().clear();
        HWND page = second.GetSafeHwnd();
        RECT r{};
        GetClientRect(page, &r);
        // A spot 4 pixels in from the page's corner, clear of the edit. It goes from page to
        // screen to sheet coordinates because the question is put to the sheet.
        POINT empty{r.right - 4, r.bottom - 4};
        ClientToScreen(page, &empty);
        ScreenToClient(dlg, &empty);
        overPage = static_cast<DWORD>(SendMessage(dlg, COrvPropertySheet::kHelpHitTest, 0,
                                                  MAKELPARAM(static_cast<WORD>(empty.x), static_cast<WORD>(empty.y))));
        POINT edit = Centre(GetDlgItem(page, 711), page);
        overEdit = static_cast<DWORD>(SendMessage(page, COrvPropertySheet::kHelpHitTest, 0,
                                                  MAKELPARAM(static_cast<WORD>(edit.x), static_cast<WORD>(edit.y))));
        POINT ok = Centre(GetDlgItem(dlg, IDOK), dlg);
        overOk = static_cast<DWORD>(SendMessage(dlg, COrvPropertySheet::kHelpHitTest, 0,
                                                MAKELPARAM(static_cast<WORD>(ok.x), static_cast<WORD>(ok.y))));
        activeHelp = sheet.GetActivePageHelpId();
        // Sent, so the page has been asked for help before Escape closes the sheet.
        SendMessage(dlg, WM_COMMAND, ID_HELP, 0);
        driver.Key(VK_ESCAPE);
    }});
    sheet.DoModal();
    // Over an empty spot the answer is the page's dialog number added to 0x20000, 131072 + 701 =
    // 131773, which keeps it apart from control numbers such as 711.
    EXPECT_EQ(overPage, 0x20000u + 701);
    EXPECT_EQ(overEdit, 711u);
    EXPECT_EQ(overOk, static_cast<DWORD>(IDOK));
    EXPECT_EQ(activeHelp, 701u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"second help"}));
}

// Bit 0x400 stands for the hidden choice, and the reset button clears the other bits. With 0x0403,
// reset pressed and hidden chosen, the result is 0x0400; with 0x0003, reset left alone and hidden
// chosen, the low bits stay and it is 0x0403.
TEST(WelcomeOptionsPage, TheFlagsSetTheButtonsAndTheButtonsTheFlags)
{
    struct Case {
        DWORD before;
        int reset;             // pressed (1) or not (0); -1: as the flags preset it
        int shown;             // the buttons after the user: 1 shown, 0 hidden
        DWORD after;
    };
    const Case cases[] = {
        {0x0403, 1, 0, 0x0400}, {0x0403, 1, 1, 0x0000}, {0x0003, -1, 1, 0x0003},
        {0x0003, -1, 0, 0x0403}, {0x0405, 1, 1, 0x0000}, {0x0400, -1, 1, 0x0000},
        {0x0000, -1, 0, 0x0400}, {0x0000, -1, 1, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        CWelcomeOptionsPage page;
        page.LoadFlags(c.before);
        const bool tenHidden = (c.before & 0x400) != 0;
        EXPECT_EQ(page.m_shown, tenHidden ? 0 : 1);
        EXPECT_EQ(page.m_hidden, tenHidden ? 1 : 0);
        // Reset starts out pressed when no bit besides 0x400 is set.
        EXPECT_EQ(page.m_reset, (c.before & ~0x400u) == 0 ? 1 : 0);
        if (c.reset >= 0)
            page.m_reset = c.reset;
        // The two buttons are set as opposites, as a pair of radio buttons would be.
        page.m_shown = c.shown;
        page.m_hidden = !c.shown;
        EXPECT_EQ(page.ApplyToFlags(c.before), c.after);
    }
}

}  // namespace
