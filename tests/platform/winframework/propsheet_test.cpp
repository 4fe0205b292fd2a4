// Property sheets with three pages and a wizard, driven through their tabs and buttons
// under the test driver, including a page that refuses to be left.
#include "platform/winframework/afxpropsheet.h"
#include "platform/winframework/ddx.h"
#include "platform/user/testdriver.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"
#include "tests/support/png_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ids must agree with the numbers in kScript. They differ from page to page, so a bare id in
// the focus test also tells which page holds the focus.
constexpr int kName = 110, kCount = 120, kBold = 130, kAgree = 140;
constexpr UINT IDD_NAME = 100, IDD_COUNT = 101, IDD_STYLE = 102;

// Each label stands just before its edit control, because a label's mnemonic hands the focus to
// the control that follows it; Alt+N reaches edit 110 that way. The labels share the id -1 since
// no test looks them up.
constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 160, 60
STYLE WS_POPUP | WS_CAPTION
CAPTION "Name"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "&Name:", -1, 6, 8, 30, 9
    EDITTEXT 110, 40, 6, 100, 12, ES_AUTOHSCROLL | WS_TABSTOP
    AUTOCHECKBOX "I &agree", 140, 40, 24, 80, 12, WS_TABSTOP
END

101 DIALOG 0, 0, 150, 70
STYLE WS_POPUP | WS_CAPTION
CAPTION "Count"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "&Count (1-9):", -1, 6, 8, 50, 9
    EDITTEXT 120, 60, 6, 30, 12, WS_TABSTOP
END

102 DIALOG 0, 0, 120, 50
STYLE WS_POPUP | WS_CAPTION
CAPTION "Style"
FONT 8, "MS Sans Serif"
BEGIN
    AUTOCHECKBOX "&Bold", 130, 6, 6, 60, 12, WS_TABSTOP
END
)";

// Points at the running fixture's log, so pages built inside a test body can write to it without
// being handed a reference. It is null outside SetUp and TearDown, and the pages write through it
// unchecked, so a page may be shown only between the two.
std::vector<std::string>* g_log = nullptr;

// A page that logs its activation under its name and sets the wizard's buttons for its place.
class CLoggedPage : public CPropertyPage {
public:
    CLoggedPage(UINT id, const char* name, DWORD buttons) : CPropertyPage(id), m_logName(name), m_buttons(buttons) {}
    // The base class runs first and its answer is passed back unchanged. The entry is written
    // whatever that answer is, so "on" in the log means the page was asked to activate.
    BOOL OnSetActive() override
    {
        BOOL ok = CPropertyPage::OnSetActive();
        if (GetSheet())
            GetSheet()->SetWizardButtons(m_buttons);
        g_log->push_back(m_logName + " on");
        return ok;
    }
    // Only records the call. The members are filled by DoDataExchange, so nothing has to be stored
    // here.
    void OnOK() override { g_log->push_back(m_logName + " ok"); }

private:
    std::string m_logName;
    DWORD m_buttons;
};

class CNamePage : public CLoggedPage {
public:
    CNamePage() : CLoggedPage(IDD_NAME, "name", PSWIZB_NEXT) {}
    // The first data exchange puts this value in the edit control, where the first test reads it
    // back as "Ann".
    CString m_name = "Ann";
    int m_agree = 0;
    bool wizardNeedsAgreement = false;
    // The same two calls serve both directions: dx says whether the members fill the controls or
    // the controls fill the members.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, kName, m_name);
        DDX_Check(dx, kAgree, m_agree);
    }
    // A result of -1 keeps the wizard on this page and 0 lets it go on. The control is asked
    // instead of m_agree, because the member changes only when data is exchanged.
    LRESULT OnWizardNext() override
    {
        // Not without the box checked.
        if (wizardNeedsAgreement && !IsDlgButtonChecked(kAgree))
            return -1;
        return 0;
    }
};

class CCountPage : public CLoggedPage {
public:
    CCountPage() : CLoggedPage(IDD_COUNT, "count", PSWIZB_BACK | PSWIZB_NEXT) {}
    int m_count = 3;
    // The range check must follow its DDX_Text directly, as it judges the value just exchanged. On
    // the way out of the page, 7 passes, while 42 or 0 brings up the message box and the page
    // stays.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, kCount, m_count);
        DDV_MinMaxInt(dx, m_count, 1, 9);
    }
};

class CStylePage : public CLoggedPage {
public:
    CStylePage() : CLoggedPage(IDD_STYLE, "style", PSWIZB_BACK | PSWIZB_FINISH) {}
    int m_bold = 0;
    bool finished = false;
    void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, kBold, m_bold); }
    // TRUE lets the sheet close, and DoModal then returns ID_WIZFINISH.
    BOOL OnWizardFinish() override
    {
        finished = true;
        return TRUE;
    }
};

// The three pages, added to a sheet in their order.
struct ThreePages {
    CNamePage name;
    CCountPage count;
    CStylePage style;
    // The order fixes the indexes the tests use: 0 for name, 1 for count, 2 for style. The sheet
    // is given the addresses of these members, so this struct is declared before the sheet and
    // outlives it.
    void AddTo(CPropertySheet& sheet)
    {
        sheet.AddPage(&name);
        sheet.AddPage(&count);
        sheet.AddPage(&style);
    }
};

class PropertySheetTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The base fixture is set up before the template is loaded. If loading fails, the assertion
    // leaves SetUp and the test body does not run, so no page meets a null g_log.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        HINSTANCE inst = Load(kScript);
        ASSERT_TRUE(inst);
        UseResources(inst);
        g_log = &log;
    }
    void TearDown() override
    {
        g_log = nullptr;
        FrameworkDialogFixture::TearDown();
    }
    // The buffer starts zeroed, so a control that yields no text gives an empty string. Text
    // beyond 127 characters is cut.
    static std::string Text(HWND dlg, int id)
    {
        char buffer[128] = {};
        GetDlgItemText(dlg, id, buffer, sizeof buffer);
        return buffer;
    }
    // The dialog of the sheet's shown page.
    static HWND PageOf(CPropertySheet& sheet) { return sheet.GetActivePage()->m_hWnd; }
    // Clicks the middle of the tab with the mouse instead of switching the page by a call, so the
    // change takes the same way as a user's, including the question whether the page may be left.
    void ClickTab(CPropertySheet& sheet, int index)
    {
        RECT r = sheet.GetTabRect(index);
        driver.Click(TestDriver::At(sheet.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // A client rectangle starts at 0, 0, so half its right and bottom edges is the button's
    // centre.
    void ClickButton(HWND sheet, int id)
    {
        HWND b = GetDlgItem(sheet, id);
        RECT r;
        GetClientRect(b, &r);
        driver.Click(TestDriver::At(b, r.right / 2, r.bottom / 2));
    }
    void Retype(HWND dlg, int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dlg, id);
        SetWindowText(edit, text.c_str());
    }
    // The one name serves both the screenshot in the temporary directory and the stored fixture. A
    // failed screenshot leaves this helper only; the calling step carries on.
    void ExpectPicture(HWND hwnd, const std::string& name)
    {
        std::string path = TempDir() + "/" + name + ".png";
        ASSERT_TRUE(TestDriver::Screenshot(hwnd, path));
        orvtest::ExpectPngMatchesFixture(
            path, std::string(ORV_SOURCE_DIR) + "/tests/platform/winframework/fixtures/" + name + ".png");
    }
    std::vector<std::string> log;
};

TEST_F(PropertySheetTest, TabsSwitchPagesAPageWithBadDataStaysAndOkTellsEveryMadePage)
{
    ThreePages pages;
    CPropertySheet sheet("Options");
    pages.AddTo(sheet);
    ScriptedMessageBoxes boxes({IDOK});
    std::string shownName;
    // These start at values opposite to the expected ones, so a step that never ran makes the test
    // fail.
    int afterBad = -1, afterGood = -1;
    bool applyAtStart = true, applyAfterChange = false;
    // The steps are set up before DoModal, which runs them while the sheet is open. A step usually
    // ends with the input whose effect the next one reads.
    Script({[&](HWND h) {
                shownName = Text(PageOf(sheet), kName);
                applyAtStart = IsWindowEnabled(GetDlgItem(h, ID_APPLY_NOW)) != 0;
                ClickTab(sheet, 1);
            },
            [&](HWND h) {
                ExpectPicture(h, "propsheet_count");
                Retype(PageOf(sheet), kCount, "42");
                ClickTab(sheet, 2);  // refused: 42 is out of range
            },
            [&](HWND) {
                afterBad = sheet.GetActiveIndex();
                // The refused click left the count page active, so PageOf still finds its edit
                // control.
                Retype(PageOf(sheet), kCount, "7");
                // The pages have no handler for edits, so the test marks the page as changed
                // itself; this is what enables Apply Now.
                sheet.GetActivePage()->SetModified();
                ClickTab(sheet, 2);
            },
            [&](HWND h) {
                afterGood = sheet.GetActiveIndex();
                applyAfterChange = IsWindowEnabled(GetDlgItem(h, ID_APPLY_NOW)) != 0;
                CheckDlgButton(PageOf(sheet), kBold, 1);
                ClickButton(h, IDOK);
            }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(shownName, "Ann");
    EXPECT_FALSE(applyAtStart);
    EXPECT_EQ(afterBad, 1);
    // Asserted, not expected, because the next line indexes the first box.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Please enter an integer between 1 and 9.");
    EXPECT_EQ(afterGood, 2);
    EXPECT_TRUE(applyAfterChange);
    EXPECT_EQ(pages.count.m_count, 7);
    EXPECT_TRUE(pages.style.m_bold);
    // "count on" appears once: a refused move does not activate the page again. OK then reaches
    // the pages in the order they were added, not just the one shown.
    EXPECT_EQ(log, (std::vector<std::string>{"name on", "count on", "style on", "name ok", "count ok", "style ok"}));
    EXPECT_FALSE(sheet.m_hWnd);
}

TEST_F(PropertySheetTest, CancelLeavesTheMembersAsTheyWere)
{
    ThreePages pages;
    CPropertySheet sheet("Options");
    pages.AddTo(sheet);
    Script({[&](HWND) {
                Retype(PageOf(sheet), kName, "Zed");
                ClickTab(sheet, 1);
            },
            [&](HWND h) { ClickButton(h, IDCANCEL); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Leaving the page took its data; only OK tells the pages to keep it.
    EXPECT_EQ(std::string(pages.name.m_name), "Zed");
    // No "ok" entries follow a cancel, and the style page, never shown, has no entry at all.
    EXPECT_EQ(log, (std::vector<std::string>{"name on", "count on"}));
}

TEST_F(PropertySheetTest, AWizardStepsWithBackAndNextRefusesToLeaveAndFinishes)
{
    CNamePage name;
    name.wizardNeedsAgreement = true;
    CCountPage count;
    CStylePage style;
    CPropertySheet sheet("Setup");
    sheet.SetWizardMode();
    sheet.AddPage(&name);
    sheet.AddPage(&count);
    sheet.AddPage(&style);
    struct Seen {
        int page;
        bool back, next, finishShown;
    };
    std::vector<Seen> seen;
    // Next counts as available only when it is both visible and enabled, since on the last page
    // Finish is shown and Next is not to be offered.
    auto look = [&](HWND h) {
        seen.push_back(Seen{sheet.GetActiveIndex(), IsWindowEnabled(GetDlgItem(h, ID_WIZBACK)) != 0,
                            IsWindowVisible(GetDlgItem(h, ID_WIZNEXT)) && IsWindowEnabled(GetDlgItem(h, ID_WIZNEXT)),
                            IsWindowVisible(GetDlgItem(h, ID_WIZFINISH)) != 0});
    };
    // Six steps make five notes, for the fifth step clicks Next without looking. The pages run 0,
    // 0 after the refusal, 1, 0 after Back, 1 unnoted, then 2.
    Script({[&](HWND h) {
                look(h);
                ClickButton(h, ID_WIZNEXT);  // refused: the box is not checked
            },
            [&](HWND h) {
                look(h);
                CheckDlgButton(PageOf(sheet), kAgree, 1);
                driver.Key(VK_RETURN);  // Next is the default button
            },
            [&](HWND h) {
                look(h);
                ClickButton(h, ID_WIZBACK);
            },
            [&](HWND h) {
                look(h);
                // This Next is not refused, because the box checked earlier is still checked when
                // the page is shown again.
                ClickButton(h, ID_WIZNEXT);
            },
            [&](HWND h) { ClickButton(h, ID_WIZNEXT); },
            [&](HWND h) {
                look(h);
                ExpectPicture(h, "wizard_last");
                ClickButton(h, ID_WIZFINISH);
            }});
    EXPECT_EQ(sheet.DoModal(), static_cast<int>(ID_WIZFINISH));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].page, 0);
    EXPECT_FALSE(seen[0].back);
    EXPECT_TRUE(seen[0].next);
    EXPECT_EQ(seen[1].page, 0);  // stayed
    EXPECT_EQ(seen[2].page, 1);
    EXPECT_TRUE(seen[2].back);
    EXPECT_EQ(seen[3].page, 0);
    EXPECT_EQ(seen[4].page, 2);
    EXPECT_TRUE(seen[4].finishShown);
    EXPECT_FALSE(seen[4].next);
    EXPECT_TRUE(style.finished);
    // The test set only the check box, so a nonzero member shows that leaving the page carried the
    // state over.
    EXPECT_TRUE(name.m_agree);
}

// A sheet that notes the tab row's two messages before the framework handles them.
class CNotingSheet : public CPropertySheet {
public:
    explicit CNotingSheet(const char* caption) : CPropertySheet(caption) {}
    std::vector<std::string> heard;

protected:
    // The base class must answer first, as the entry includes its verdict; nonzero means refused.
    // It is called just once, because a second call would check the data again and show another
    // message box.
    LRESULT OnQuery(WPARAM index, LPARAM l)
    {
        LRESULT refused = CPropertySheet::OnTabQuery(index, l);
        heard.push_back("query " + std::to_string(index) + (refused ? " refused" : ""));
        return refused;
    }
    LRESULT OnChanged(WPARAM index, LPARAM l)
    {
        heard.push_back("changed " + std::to_string(index));
        return CPropertySheet::OnTabChanged(index, l);
    }
    DECLARE_MESSAGE_MAP()
};

// The handlers are reached through this map, whose entries are searched before those of
// CPropertySheet. The base handlers therefore run only because OnQuery and OnChanged call them.
BEGIN_MESSAGE_MAP(CNotingSheet, CPropertySheet)
ON_MESSAGE(WM_TABQUERY, OnQuery)
ON_MESSAGE(WM_TABCHANGED, OnChanged)
END_MESSAGE_MAP()

TEST_F(PropertySheetTest, TheTabRowAsksBeforeItTellsAndAPageWithBadDataRefusesTheQuery)
{
    ThreePages pages;
    CNotingSheet sheet("Options");
    pages.AddTo(sheet);
    ScriptedMessageBoxes boxes({IDOK});
    std::vector<int> shown;
    Script({[&](HWND) {
                ClickTab(sheet, 1);
                ClickTab(sheet, 1);  // the tab shown already: nothing is asked
            },
            [&](HWND) {
                shown.push_back(sheet.GetActiveIndex());
                Retype(PageOf(sheet), kCount, "0");
                ClickTab(sheet, 2);
            },
            [&](HWND h) {
                shown.push_back(sheet.GetActiveIndex());
                ClickButton(h, IDCANCEL);
            }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, (std::vector<int>{1, 1}));
    // A refused query has no "changed 2" after it, and the second click on tab 1 leaves no trace.
    EXPECT_EQ(sheet.heard, (std::vector<std::string>{"query 1", "changed 1", "query 2 refused"}));
    // The data was checked once for each move, by the query alone.
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"name on", "count on"}));
}

TEST_F(PropertySheetTest, TabShiftTabAndMnemonicsRunThroughThePagesControlsAndTheSheetsButtons)
{
    ThreePages pages;
    CPropertySheet sheet("Options");
    pages.AddTo(sheet);
    // Where the focus is, by the control's id, after each key.
    std::vector<int> focus;
    // Each step notes the focus before sending its own key, so an entry shows the result of the
    // previous step's input.
    auto note = [&] { focus.push_back(::GetDlgCtrlID(::GetFocus())); };
    bool agreed = false;
    std::vector<int> tabs;
    Script({[&](HWND) {
                note();  // the page's first control
                driver.Key(VK_TAB);
            },
            [&](HWND) {
                note();
                driver.Key(VK_TAB);  // out of the page to the sheet's buttons
            },
            [&](HWND) {
                note();
                driver.Key(VK_TAB);
            },
            [&](HWND) {
                note();
                driver.Key(VK_TAB);  // Apply Now is disabled: Help
            },
            [&](HWND) {
                note();
                driver.Key(VK_TAB);  // round into the page again
            },
            [&](HWND) {
                note();
                // The focus is on the page's first control, so going back wraps round to Help, the
                // last enabled button.
                driver.KeyWith(VK_SHIFT, VK_TAB);
            },
            [&](HWND) {
                note();
                driver.KeyWith(VK_MENU, 'A');  // the page's "I &agree" from the sheet's button
            },
            [&](HWND) {
                note();
                agreed = IsDlgButtonChecked(PageOf(sheet), kAgree) != 0;
                driver.KeyWith(VK_MENU, 'N');  // the label "&Name:" gives its edit the focus
            },
            [&](HWND) {
                note();
                ClickTab(sheet, 1);
            },
            [&](HWND) {
                note();
                driver.KeyWith(VK_SHIFT, VK_TAB);  // back past the hidden page to Help
            },
            [&](HWND) {
                note();
                driver.Key(VK_TAB);
            },
            [&](HWND) {
                note();
                driver.KeyWith(VK_MENU, 'N');  // the hidden page's label is not reached
            },
            [&](HWND) {
                note();
                // Ctrl+Tab, Ctrl+Page Down: the next tabs, round the row; Ctrl+Shift+Tab back.
                driver.KeyWith(VK_CONTROL, VK_TAB);
            },
            [&](HWND) {
                tabs.push_back(sheet.GetActiveIndex());
                driver.KeyWith(VK_CONTROL, VK_NEXT);
            },
            [&](HWND) {
                tabs.push_back(sheet.GetActiveIndex());
                // Control is held down by hand around the call because KeyWith takes a single
                // modifier.
                driver.KeyDown(VK_CONTROL);
                driver.KeyWith(VK_SHIFT, VK_TAB);
                driver.KeyUp(VK_CONTROL);
            },
            [&](HWND h) {
                tabs.push_back(sheet.GetActiveIndex());
                note();
                ClickButton(h, IDCANCEL);
            }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    const int help = static_cast<int>(ID_HELP);
    // Apply Now never appears, being disabled. The two kCount entries in a row show that Alt+N
    // changed nothing on the count page, and kBold is where the final Ctrl+Shift+Tab ends.
    EXPECT_EQ(focus, (std::vector<int>{kName, kAgree, IDOK, IDCANCEL, help, kName, help, kAgree, kName, kCount,
                                       help, kCount, kCount, kBold}));
    // From tab 1, Ctrl+Tab goes to 2, Ctrl+Page Down wraps to 0, and Ctrl+Shift+Tab wraps back to
    // 2.
    EXPECT_EQ(tabs, (std::vector<int>{2, 0, 2}));
    EXPECT_TRUE(agreed);
}

// Help asked for, in place of the help viewer.
class CHelpRecordingApp : public CWinApp {
public:
    std::vector<DWORD> contexts;
    void WinHelp(DWORD data, UINT) override { contexts.push_back(data); }
};

TEST_F(PropertySheetTest, TheHelpButtonAndF1GiveTheShownPagesHelp)
{
    // Constructed before the sheet runs, so that the framework finds it as the application object
    // and sends its help requests there.
    CHelpRecordingApp app;
    CNamePage name;
    CCountPage count;
    CPropertySheet sheet("Options");
    sheet.AddPage(&name);
    sheet.AddPage(&count);
    Script({[&](HWND h) {
                ClickButton(h, static_cast<int>(ID_HELP));
                ClickTab(sheet, 1);
            },
            [&](HWND) {
                driver.Key(VK_F1);  // from the page's control, up through the page
            },
            [&](HWND h) { ClickButton(h, IDCANCEL); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // The context is the base plus the page's dialog id, not the id of the focused control: 100
    // for the button on the first page, 101 for F1 on the second.
    EXPECT_EQ(app.contexts, (std::vector<DWORD>{HID_BASE_RESOURCE + IDD_NAME, HID_BASE_RESOURCE + IDD_COUNT}));
}

}  // namespace
