// CDialog with data exchange: members go into the controls at start, come back on OK,
// and a failed check keeps the dialog open with the framework's message and the focus
// on the control; modeless dialogs take their keys through PreTranslateMessage.
#include "platform/winframework/afxdlg.h"
#include "platform/winframework/ddx.h"
#include "platform/user/testdriver.h"
#include "tests/platform/winframework/framework_dialog_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// These numbers must match the ones written out in the script below. The other two radio buttons,
// 15 and 16, have no names and are reached as kFirstRadio + 1 and + 2.
constexpr UINT kTemplate = 500;
constexpr int kName = 10, kCount = 11, kScale = 12, kBold = 13, kFirstRadio = 14, kList = 17, kCombo = 18;

// Order and groups matter here. WS_GROUP on 14 and again on 17 bounds the radio group to 14 to 16,
// and the order of the controls is the tab order, so focus starts in the name and Tab goes to the
// count.
const char kScript[] = R"(
#define IDOK 1
#define IDCANCEL 2
500 DIALOG 0, 0, 220, 140
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Exchange"
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 10, 4, 4, 100, 12, ES_AUTOHSCROLL
    EDITTEXT 11, 4, 20, 40, 12, ES_AUTOHSCROLL
    EDITTEXT 12, 4, 36, 60, 12, ES_AUTOHSCROLL
    AUTOCHECKBOX "&Bold", 13, 4, 52, 60, 10
    AUTORADIOBUTTON "&Left", 14, 110, 4, 50, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "&Centre", 15, 110, 16, 50, 10
    AUTORADIOBUTTON "&Right", 16, 110, 28, 50, 10
    LISTBOX 17, 110, 44, 60, 40, WS_GROUP | WS_TABSTOP
    COMBOBOX 18, 4, 70, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL
    DEFPUSHBUTTON "OK", IDOK, 40, 120, 50, 14, WS_GROUP
    PUSHBUTTON "Cancel", IDCANCEL, 110, 120, 50, 14
END
)";

// The dialog under test, with one public member for each kind of exchange. The initial values are
// valid and mostly nonzero, so that a control left at its default can be told from one that was
// filled. Tests set members before the dialog starts and read them after it ends.
class CSettingsDialog : public CDialog {
public:
    CSettingsDialog() : CDialog(kTemplate) {}
    CString m_name = "Ann";
    int m_count = 3;
    double m_scale = 1.5;
    int m_bold = 1;
    // A position in the radio group, counted from 0, not a control id: 2 is button 16, and -1
    // means none is checked.
    int m_align = 2;
    int m_list = 1;
    int m_combo = 0;
    int initCalls = 0;

protected:
    // The lists are filled before the base call, because that call moves the members into the
    // controls. Selecting index 1 in a list that is still empty would fail.
    BOOL OnInitDialog() override
    {
        ++initCalls;
        for (const char* s : {"alpha", "beta", "gamma"}) {
            SendDlgItemMessage(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            SendDlgItemMessage(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
        return CDialog::OnInitDialog();
    }
    // Runs in both directions, into the controls at start and back on OK. Each DDV check directly
    // follows the DDX call for the same control: it is given no id, so it depends on the control
    // last exchanged to know where to put the focus.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, kName, m_name);
        // Does two jobs: at start it limits typing in the edit to 10 characters, and on the way
        // back it checks the length.
        DDV_MaxChars(dx, m_name, 10);
        DDX_Text(dx, kCount, m_count);
        // Both ends are allowed; the tests accept 1 and 99.
        DDV_MinMaxInt(dx, m_count, 1, 99);
        DDX_Text(dx, kScale, m_scale);
        DDV_MinMaxDouble(dx, m_scale, 0.25, 4.0);
        DDX_Check(dx, kBold, m_bold);
        DDX_Radio(dx, kFirstRadio, m_align);
        DDX_LBIndex(dx, kList, m_list);
        DDX_CBIndex(dx, kCombo, m_combo);
    }
};

class FrameworkDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    // The script must be compiled and made the current resources before a test creates a dialog,
    // since CDialog finds its template by number.
    void SetUp() override
    {
        FrameworkDialogFixture::SetUp();
        HINSTANCE inst = Load(kScript);
        ASSERT_TRUE(inst);
        UseResources(inst);
    }
    // Text beyond 127 characters is cut off; the zeroed buffer makes a failed read an empty
    // string.
    static std::string Text(HWND dlg, int id)
    {
        char buffer[128] = {};
        GetDlgItemText(dlg, id, buffer, sizeof buffer);
        return buffer;
    }
};

}  // namespace

TEST_F(FrameworkDialogTest, MembersGoIntoTheControlsAndComeBackOnOk)
{
    CSettingsDialog dlg;
    std::string seenName, seenCount, seenScale;
    // 9 is a value no check expects, so a step that did not run cannot pass.
    UINT seenBold = 9, seenRadio = 9;
    LRESULT seenList = 9, seenCombo = 9;
    Script({[&](HWND h) {
                seenName = Text(h, kName);
                seenCount = Text(h, kCount);
                seenScale = Text(h, kScale);
                seenBold = IsDlgButtonChecked(h, kBold);
                // m_align is 2, so the button to look at is 14 + 2 = 16.
                seenRadio = IsDlgButtonChecked(h, kFirstRadio + 2);
                seenList = SendDlgItemMessage(h, kList, LB_GETCURSEL, 0, 0);
                seenCombo = SendDlgItemMessage(h, kCombo, CB_GETCURSEL, 0, 0);
                Retype(h, kName, "bob");
                Retype(h, kCount, "42");
            },
            [&](HWND h) {
                CheckDlgButton(h, kBold, 0);
                // Checks 14 and clears 15 and 16, which must come back as index 0.
                CheckRadioButton(h, kFirstRadio, kFirstRadio + 2, kFirstRadio);
                SendDlgItemMessage(h, kList, LB_SETCURSEL, 2, 0);
                SendDlgItemMessage(h, kCombo, CB_SETCURSEL, 1, 0);
                driver.Key(VK_RETURN);
            }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_EQ(seenName, "Ann");
    EXPECT_EQ(seenCount, "3");
    EXPECT_EQ(seenScale, "1.5");
    EXPECT_EQ(seenBold, 1u);
    EXPECT_EQ(seenRadio, 1u);
    EXPECT_EQ(seenList, 1);
    EXPECT_EQ(seenCombo, 0);
    EXPECT_EQ(std::string(dlg.m_name), "bob");
    EXPECT_EQ(dlg.m_count, 42);
    EXPECT_EQ(dlg.m_bold, 0);
    EXPECT_EQ(dlg.m_align, 0);
    EXPECT_EQ(dlg.m_list, 2);
    EXPECT_EQ(dlg.m_combo, 1);
    // The window is gone once DoModal returns, while the object and its members live on.
    EXPECT_FALSE(dlg.m_hWnd);
}

TEST_F(FrameworkDialogTest, AFailedCheckKeepsTheDialogOpenWithTheMessageAndTheFocusOnTheControl)
{
    struct Case {
        int id;
        const char* bad;
        const char* message;
        const char* good;
    };
    // 150 is read as a number and fails the range, but 99999 gets the message for text that is no
    // integer: it is turned down before the range is looked at. An empty field is no number
    // either.
    const Case cases[] = {
        {kCount, "150", "Please enter an integer between 1 and 99.", "99"},
        {kCount, "12a", "Please enter an integer.", "7"},
        {kCount, "99999", "Please enter an integer.", "1"},
        {kScale, "9", "Please enter a number between 0.25 and 4.", "0.5"},
        {kScale, "", "Please enter a number.", "2"},
        {kName, "abcdefghijkl", "Please enter no more than 10 characters.", "abc"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case starts with valid members, so only the field under test can
        // fail.
        CSettingsDialog dlg;
        ScriptedMessageBoxes boxes({IDOK});
        bool stillOpen = false;
        HWND focus, control;
        DWORD selection = 0;
        // For the name, a limit of 0 lifts the 10-character limit, so that all 12 characters get
        // in and reach the check on OK.
        Script({[&](HWND h) {
                    // The name's limit came from DDV_MaxChars: typing stops at 10 characters.
                    if (c.id == kName)
                        SendDlgItemMessage(h, kName, EM_LIMITTEXT, 0, 0);
                    Retype(h, c.id, c.bad);
                    // The focus is moved away first; finding it back on the control then proves
                    // that the failed check put it there.
                    SetFocus(GetDlgItem(h, kBold));
                    driver.Key(VK_RETURN);  // the default button: OK
                },
                [&](HWND h) {
                    stillOpen = IsWindowVisible(h) != 0;
                    focus = GetFocus();
                    control = GetDlgItem(h, c.id);
                    // EM_GETSEL packs the start into the low word and the end into the high word.
                    // All the text must be selected: 0 and 3 for "150", 0 and 0 for the empty
                    // field.
                    selection = static_cast<DWORD>(SendDlgItemMessage(h, c.id, EM_GETSEL, 0, 0));
                    Retype(h, c.id, c.good);
                    driver.Key(VK_RETURN);
                }});
        EXPECT_EQ(dlg.DoModal(), IDOK) << c.bad;
        EXPECT_TRUE(stillOpen) << c.bad;
        EXPECT_EQ(focus, control) << c.bad;
        EXPECT_EQ(LOWORD(selection), 0) << c.bad;
        EXPECT_EQ(HIWORD(selection), std::string(c.bad).size()) << c.bad;
        ASSERT_FALSE(boxes.Shown().empty()) << c.bad;
        EXPECT_EQ(boxes.Shown()[0].text, c.message);
        // One box in all: the corrected value passed without another message.
        EXPECT_EQ(boxes.Shown().size(), 1u) << c.bad;
    }
}

TEST_F(FrameworkDialogTest, CancelLeavesTheMembersAndTheLimitHoldsForTyping)
{
    CSettingsDialog dlg;
    std::string typedName;
    Script({[&](HWND h) {
                Retype(h, kName, "abcdefghijklmnop");
                // 55 would pass its check, so the count staying 3 is due to the cancel alone.
                Retype(h, kCount, "55");
            },
            [&](HWND h) {
                typedName = Text(h, kName);
                driver.Key(VK_ESCAPE);
            }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(typedName, "abcdefghij");  // DDV_MaxChars limited the edit at start
    EXPECT_EQ(std::string(dlg.m_name), "Ann");
    EXPECT_EQ(dlg.m_count, 3);
}

TEST_F(FrameworkDialogTest, NoRadioCheckedReadsMinusOneAndAMissingTemplateFails)
{
    CSettingsDialog dlg;
    dlg.m_align = -1;
    UINT anyChecked = 9;
    Script({[&](HWND h) {
        // Each button answers 0 or 1, so the sum is 0 only when none is checked.
        anyChecked = IsDlgButtonChecked(h, 14) + IsDlgButtonChecked(h, 15) + IsDlgButtonChecked(h, 16);
        driver.Key(VK_RETURN);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(anyChecked, 0u);
    EXPECT_EQ(dlg.m_align, -1);

    // The script has no template 999. DoModal answers -1, which differs from both IDOK and
    // IDCANCEL.
    CDialog missing(999);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(missing.Create(999));
}

TEST_F(FrameworkDialogTest, ModelessDialogsTakeKeysThroughPreTranslateMessage)
{
    CSettingsDialog dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    // The template has no WS_VISIBLE and Create does not run a modal loop, so the test has to show
    // the window itself.
    dlg.ShowWindow(SW_SHOWNORMAL);
    driver.RunUntilIdle();
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_EQ(std::string(Text(dlg.m_hWnd, kName)), "Ann");
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg.m_hWnd, kName));
    // The pump hands each message to the dialog first, as the application's does.
    auto pump = [&] {
        MSG m;
        // A message the dialog has taken, such as Tab, must not be dispatched again. The guard
        // ends the loop after 1000 messages should the queue never empty.
        for (int guard = 0; guard < 1000 && PeekMessage(&m, HWND(), 0, 0, PM_REMOVE); ++guard)
            if (!dlg.PreTranslateMessage(&m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        driver.RunUntilIdle();
    };
    driver.Key(VK_TAB);
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg.m_hWnd, kCount));
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    // 0 is a readable integer just below the minimum of 1, so reading succeeds and only the range
    // check fails.
    SetDlgItemText(dlg.m_hWnd, kCount, "0");
    ScriptedMessageBoxes boxes({IDOK});
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(dlg.m_count, 0);  // the value was read before its check failed
    // No OK or Cancel ends this dialog, so the test destroys the window, and the object must then
    // drop its handle.
    dlg.DestroyWindow();
    EXPECT_FALSE(dlg.m_hWnd);
}
