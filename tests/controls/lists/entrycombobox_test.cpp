// The entry combo box beside a "view" window: Enter commits and gives the focus back, Esc
// puts the old text back and gives the focus back, clicking elsewhere reverts, Up and Down
// open the list, Tab stays, and a pick with the list closed commits at once.
#include "controls/lists/entrycombobox.h"

#include "tests/controls/common/control_dialog.h"

namespace {

constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 200, 120
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
    EDITTEXT 950, 5, 60, 100, 14
END
)";

class EntryComboTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        ASSERT_TRUE(OpenDialog(kScript));
        ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN, RECT{10, 10, 130, 120}, &dialog, 951));
        combo.SendMessage(WM_SETFONT, dialog.SendMessage(WM_GETFONT), TRUE);
        for (const char* size : {"8", "10", "12", "24"})
            combo.AddString(size);
        combo.SetWindowText("12");
        view = Item(950);
        ::SetFocus(view);
        driver.RunUntilIdle();
    }
    std::string Text() const
    {
        char buffer[64] = {};
        ::GetWindowText(combo.m_hWnd, buffer, sizeof buffer);
        return buffer;
    }
    void Enter()
    {
        // Into the field the way a person does: a click on its edit.
        driver.Click(TestDriver::At(combo.m_edit.m_hWnd, 5, 5));
        driver.RunUntilIdle();
        combo.m_edit.SetSel(0, -1);
    }
    CEntryComboBox combo;
    HWND view;
};

}  // namespace

TEST_F(EntryComboTest, EnterCommitsAndGivesTheFocusBack)
{
    ASSERT_TRUE(combo.m_edit.m_hWnd);
    Enter();
    EXPECT_EQ(GetFocus(), combo.m_edit.m_hWnd);
    EXPECT_EQ(combo.m_hwndReturnFocus, view);
    Type(dialog.m_hWnd, "18");
    EXPECT_EQ(Text(), "18");
    DialogKey(VK_RETURN);
    EXPECT_EQ(Text(), "18");
    EXPECT_EQ(GetFocus(), view);
    EXPECT_TRUE(combo.m_bAccepted);
    EXPECT_TRUE(IsWindow(dialog.m_hWnd));
}

TEST_F(EntryComboTest, EscapeRevertsAndGivesTheFocusBack)
{
    Enter();
    Type(dialog.m_hWnd, "99");
    DialogKey(VK_ESCAPE);
    EXPECT_EQ(Text(), "12");
    EXPECT_EQ(GetFocus(), view);
    EXPECT_TRUE(IsWindow(dialog.m_hWnd));  // Esc did not reach the dialog
}

TEST_F(EntryComboTest, LeavingByAClickElsewhereReverts)
{
    Enter();
    Type(dialog.m_hWnd, "77");
    driver.Click(TestDriver::At(view, 5, 5));
    driver.RunUntilIdle();
    EXPECT_EQ(GetFocus(), view);
    EXPECT_EQ(Text(), "12");
}

TEST_F(EntryComboTest, ArrowsOpenTheListAndTabStays)
{
    Enter();
    DialogKey(VK_TAB);
    EXPECT_EQ(GetFocus(), combo.m_edit.m_hWnd);
    DialogKey(VK_DOWN);
    EXPECT_TRUE(combo.GetDroppedState());
    DialogKey(VK_DOWN);  // inside the open list now
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_NE(combo.GetCurSel(), CB_ERR);
    DialogKey(VK_RETURN);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(GetFocus(), view);
}

TEST_F(EntryComboTest, APickWithTheListClosedCommitsAtOnce)
{
    Enter();
    combo.m_bAccepted = FALSE;
    // The list child tells the combo box its selection moved while closed (the list of a
    // drop-down combo box is a window of the screen, not a child to be found by id).
    combo.SendMessage(CB_SETCURSEL, 1);
    ::SendMessage(combo.m_hWnd, WM_COMMAND, kComboListId, MAKELPARAM(combo.m_hWnd.value, LBN_SELCHANGE));
    EXPECT_TRUE(combo.m_bAccepted);
    EXPECT_EQ(GetFocus(), view);
}

TEST_F(EntryComboTest, WithNoWindowToReturnToTheFocusGoesNowhere)
{
    ::SetFocus(HWND());
    driver.RunUntilIdle();
    combo.SetFocus();
    driver.RunUntilIdle();
    EXPECT_EQ(combo.m_hwndReturnFocus, HWND());
    DialogKey(VK_RETURN);
    EXPECT_EQ(GetFocus(), HWND());
}
