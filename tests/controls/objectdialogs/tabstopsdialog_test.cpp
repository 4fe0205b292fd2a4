// The tab stops dialog of the program's resources: a typed position kept to 3 decimals, Set on
// a selected stop changing only its alignment, and mixed mode handing back the positions cleared
// as removal marks at the front of its result.
#include "controls/objectdialogs/tabstopsdialog.h"

#include "tests/platform/winframework/framework_dialog_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class TabStopsDialogTest : public dlgtest::FrameworkDialogFixture {
protected:
    void SetUp() override { UseProgramResources(); }
    // Runs the dialog over the tabs with the steps; answers AskTabStops.
    BOOL Run(CTabStopList& tabs, BOOL mixed, std::function<void(HWND)> step)
    {
        Script({[&](HWND dlg) {
            step(dlg);
            PostMessage(dlg, WM_COMMAND, IDOK, 0);
        }});
        return AskTabStops(tabs, mixed, nullptr);
    }
    void Press(HWND dlg, int id)
    {
        SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(GetDlgItem(dlg, id).value, BN_CLICKED));
        driver.RunUntilIdle();
    }
    static TabStop Tab(int16_t kind, LONG position)
    {
        TabStop tab;
        tab.m_kind = kind;
        tab.m_position = position;
        return tab;
    }
};

TEST_F(TabStopsDialogTest, APositionIsKeptToThreeDecimalsAndSetAddsIt)
{
    CTabStopList tabs;
    ASSERT_TRUE(Run(tabs, FALSE, [&](HWND dlg) {
        Retype(dlg, IDC_TAB_POSITION, "1.23456");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDC_TAB_SET)));
        Press(dlg, IDC_TAB_SET);
        // A negative or unreadable position sets nothing.
        Retype(dlg, IDC_TAB_POSITION, "-2");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_TAB_SET)));
        Retype(dlg, IDC_TAB_POSITION, "x");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_TAB_SET)));
    }));
    ASSERT_EQ(tabs.GetCount(), 1);
    EXPECT_EQ(tabs.GetTab(0).m_position, static_cast<LONG>(1.235 * 65536.0));
    EXPECT_EQ(tabs.GetTab(0).m_kind, 0);
}

TEST_F(TabStopsDialogTest, SetOnASelectedStopChangesItsAlignmentNotItsPlace)
{
    CTabStopList tabs;
    tabs.AddTab(Tab(0, 0x20000));
    tabs.AddTab(Tab(0, 0x10000));
    ASSERT_TRUE(Run(tabs, FALSE, [&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_TAB_LIST);
        // Sorted by position.
        EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 0x10000);
        // Chosen in the list (the position field then shows the stop's place).
        SetFocus(list);
        SendMessage(list, LB_SETCURSEL, 1, 0);
        SendMessage(dlg, WM_COMMAND, IDC_TAB_LIST, MAKELPARAM(list.value, LBN_SELCHANGE));
        char shown[16] = {};
        GetDlgItemText(dlg, IDC_TAB_POSITION, shown, sizeof shown);
        EXPECT_STREQ(shown, "2");
        CheckRadioButton(dlg, IDC_TAB_LEFT, IDC_TAB_DECIMAL, IDC_TAB_CENTRE);
        Press(dlg, IDC_TAB_SET);
    }));
    ASSERT_EQ(tabs.GetCount(), 2);
    const int moved = tabs.FindTab(0x20000);
    ASSERT_GE(moved, 0);
    EXPECT_EQ(tabs.GetTab(moved).m_kind, 1);
    EXPECT_EQ(tabs.GetTab(tabs.FindTab(0x10000)).m_kind, 0);
}

TEST_F(TabStopsDialogTest, MixedModeHandsBackTheClearedPositionsFirst)
{
    CTabStopList tabs;
    tabs.AddTab(Tab(0, 0x30000));
    ASSERT_TRUE(Run(tabs, TRUE, [&](HWND dlg) {
        EXPECT_EQ(SendDlgItemMessage(dlg, IDC_TAB_LIST, LB_GETCOUNT, 0, 0), 0) << "mixed mode starts empty";
        Retype(dlg, IDC_TAB_POSITION, "2");
        Press(dlg, IDC_TAB_CLEAR);
        Retype(dlg, IDC_TAB_POSITION, "1");
        Press(dlg, IDC_TAB_SET);
    }));
    ASSERT_EQ(tabs.GetCount(), 2);
    EXPECT_EQ(tabs.GetTab(0).m_kind, -1);
    EXPECT_EQ(tabs.GetTab(0).m_position, 0x20000);
    EXPECT_EQ(tabs.GetTab(1).m_kind, 0);
    EXPECT_EQ(tabs.GetTab(1).m_position, 0x10000);
}

}  // namespace
