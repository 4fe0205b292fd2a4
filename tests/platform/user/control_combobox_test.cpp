// Combo boxes: their children, the drop-down opening and closing by mouse and keys,
// selection notifications, Enter in a dialog, owner-drawn fields and error answers.
#include "dialog_fixture.h"

#include <algorithm>

using namespace dlgtest;

namespace {

const char kScript[] = R"(
#define IDOK 1
100 DIALOG 0, 0, 200, 140
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Combos"
FONT 8, "MS Sans Serif"
BEGIN
    COMBOBOX 11, 4, 4, 80, 70, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL
    COMBOBOX 12, 100, 4, 80, 70, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL
    COMBOBOX 13, 4, 40, 80, 60, CBS_SIMPLE
    DEFPUSHBUTTON "OK", IDOK, 4, 120, 40, 14
END
)";

class ComboTest : public ScriptDialogTest {
protected:
    ComboTest() : ScriptDialogTest(kScript, 100) {}
    void SetUp() override
    {
        ScriptDialogTest::SetUp();
        if (HasFatalFailure())
            return;
        for (int id : {1, 2, 3})
            for (const char* s : {"Times", "Arial", "Courier", "Symbol"})
                SendDlgItemMessage(dlg, id + 10, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        Commands().clear();
    }
    // Combo box n of the template has the id 10 + n.
    HWND Combo(int n) { return GetDlgItem(dlg, 10 + n); }
    // The list of a combo box: a child of a simple one, else the window the list
    // drops into just below the field.
    HWND ListOf(HWND combo)
    {
        if (HWND child = GetDlgItem(combo, kComboListId))
            return child;
        bool wasDropped = SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
        if (!wasDropped)
            SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
        RECT r;
        GetWindowRect(combo, &r);
        HWND list = WindowFromPoint(POINT{r.left + 4, r.bottom + 4});
        if (!wasDropped)
            SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
        Commands().clear();
        return list;
    }
    bool Dropped(int id) { return SendMessage(Combo(id), CB_GETDROPPEDSTATE, 0, 0) != 0; }
    std::vector<WORD> Codes(int id)
    {
        std::vector<WORD> out;
        for (const Command& c : Commands())
            if (c.id == 10 + id && c.code != CBN_SETFOCUS && c.code != CBN_KILLFOCUS && c.code != CBN_EDITUPDATE &&
                c.code != CBN_EDITCHANGE)
                out.push_back(c.code);
        return out;
    }
};

}  // namespace

TEST_F(ComboTest, TheEditIsTheFirstChildAndTheListAnswersAsId1000)
{
    HWND combo = Combo(1);
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetDlgCtrlID(edit), kComboEditId);
    EXPECT_EQ(GetWindowWord(ListOf(combo), GWW_ID), kComboListId);
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(Combo(3), kComboListId)), kComboListId);
    // The focus given to the combo box goes to its edit.
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), edit);
    // A drop-down list has no edit child.
    EXPECT_FALSE(GetDlgItem(Combo(2), kComboEditId));
    // The closed combo box is one field high.
    RECT r;
    GetWindowRect(combo, &r);
    EXPECT_LT(r.bottom - r.top, 40);
}

TEST_F(ComboTest, ADropDownListOpensByMouseAndClosesOnAChoice)
{
    HWND combo = Combo(2);
    HWND list = ListOf(combo);
    RECT c;
    GetClientRect(combo, &c);
    Click(combo, c.right / 2, c.bottom / 2);
    Pump(dlg);
    ASSERT_TRUE(Dropped(2));
    EXPECT_TRUE(IsWindowVisible(list));
    RECT lr, cr;
    GetWindowRect(list, &lr);
    GetWindowRect(combo, &cr);
    EXPECT_EQ(lr.top, cr.bottom);  // just below the field
    // Sorted by the collation: Arial, Courier, Symbol, Times. Click "Symbol".
    RECT item;
    SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    driver.Advance(1000);
    Click(list, item.left + 5, (item.top + item.bottom) / 2);
    Pump(dlg);
    EXPECT_FALSE(Dropped(2));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(combo), "Symbol");
    EXPECT_EQ(Codes(2), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}));

    // A click outside the list closes it without a choice.
    Commands().clear();
    driver.Advance(1000);
    Click(combo, c.right / 2, c.bottom / 2);
    ASSERT_TRUE(Dropped(2));
    driver.Advance(1000);
    Click(dlg, 2, 200);
    Pump(dlg);
    EXPECT_FALSE(Dropped(2));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Codes(2), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
}

TEST_F(ComboTest, KeysOpenMoveAndCancelTheDropDown)
{
    HWND combo = Combo(1);
    SetFocus(combo);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(Text(combo), "Times");
    Commands().clear();
    // Closed: arrows step through the items at once.
    Key(dlg, VK_DOWN);
    EXPECT_EQ(Text(combo), "Arial");
    EXPECT_EQ(Codes(1), (std::vector<WORD>{CBN_SELCHANGE}));
    // F4 opens; arrows move inside; Escape puts the old choice back.
    Key(dlg, VK_F4);
    EXPECT_TRUE(Dropped(1));
    Key(dlg, VK_DOWN);
    EXPECT_EQ(Text(combo), "Courier");
    Key(dlg, VK_ESCAPE);
    EXPECT_FALSE(Dropped(1));
    EXPECT_EQ(Text(combo), "Arial");
    EXPECT_TRUE(IsWindow(dlg));  // Escape closed the list, not the dialog
    // Alt+Down opens, Enter takes the choice and does not press OK.
    Commands().clear();
    KeyWith(dlg, VK_MENU, VK_DOWN);
    EXPECT_TRUE(Dropped(1));
    Key(dlg, VK_DOWN);
    Key(dlg, VK_RETURN);
    EXPECT_FALSE(Dropped(1));
    EXPECT_EQ(Text(combo), "Courier");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    for (const Command& cmd : Commands())
        EXPECT_NE(cmd.id, IDOK);
    // Closed, Enter in the combo's edit presses the default button.
    Key(dlg, VK_RETURN);
    EXPECT_EQ(Commands().back(), (Command{IDOK, BN_CLICKED}));
    // Typing goes to the edit.
    SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
    Type(dlg, "mono");
    EXPECT_EQ(Text(combo), "mono");
}

TEST_F(ComboTest, TheExtendedInterfaceOpensOnDownAndIgnoresF4)
{
    HWND combo = Combo(2);  // a drop-down list
    SetFocus(combo);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    std::string first = Text(combo);
    EXPECT_EQ(SendMessage(combo, CB_SETEXTENDEDUI, TRUE, 0), CB_OKAY);
    EXPECT_TRUE(SendMessage(combo, CB_GETEXTENDEDUI, 0, 0));
    Key(dlg, VK_F4);
    EXPECT_FALSE(Dropped(2));
    Key(dlg, VK_DOWN);  // opens without changing the choice
    EXPECT_TRUE(Dropped(2));
    EXPECT_EQ(Text(combo), first);
    Key(dlg, VK_DOWN);  // open, it moves in the list
    Key(dlg, VK_RETURN);
    EXPECT_FALSE(Dropped(2));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    KeyWith(dlg, VK_MENU, VK_DOWN);  // Alt+Down still toggles
    EXPECT_TRUE(Dropped(2));
    Key(dlg, VK_ESCAPE);
    // Back to the default interface: Down steps, F4 opens.
    SendMessage(combo, CB_SETEXTENDEDUI, FALSE, 0);
    Key(dlg, VK_DOWN);
    EXPECT_FALSE(Dropped(2));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    Key(dlg, VK_F4);
    EXPECT_TRUE(Dropped(2));
    Key(dlg, VK_ESCAPE);
}

TEST_F(ComboTest, MessagesAnswerAsTheListAndRefuseBadIndexes)
{
    HWND combo = Combo(1);
    char buffer[32];
    struct Case {
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT want;
    };
    const Case cases[] = {
        {CB_GETCOUNT, 0, 0, 4},
        {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("courier"), 2},
        {CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("cour"), CB_ERR},
        {CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(buffer), CB_ERR},
        {CB_GETLBTEXTLEN, 1, 0, 5},
        {CB_GETITEMDATA, 4, 0, CB_ERR},
        {CB_SETITEMDATA, 4, 1, CB_ERR},
        {CB_DELETESTRING, 7, 0, CB_ERR},
        {CB_SETCURSEL, 10, 0, CB_ERR},
        {CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Helvetica"), 0},
        {CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("Garamond"), 1},
        {CB_GETCOUNT, 0, 0, 6},
        {CB_SETCURSEL, 1, 0, 1},
        {CB_LIMITTEXT, 4, 0, TRUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(combo, c.msg, c.w, c.l), c.want) << std::hex << c.msg << " " << c.w;
    EXPECT_EQ(Text(combo), "Garamond");
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Text(combo), "");
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // The limit holds for typing in the edit.
    SetFocus(combo);
    Type(dlg, "abcdefg");
    EXPECT_EQ(Text(combo), "abcd");
    // A drop-down list has no edit to limit or select in.
    EXPECT_EQ(SendMessage(Combo(2), CB_LIMITTEXT, 4, 0), CB_ERR);
    EXPECT_EQ(SendMessage(Combo(2), CB_GETEDITSEL, 0, 0), CB_ERR);
    // Its text is the selected item's; setting a text that is not an item fails.
    EXPECT_EQ(SendMessage(Combo(2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("nothing")), CB_ERR);
    EXPECT_TRUE(SendMessage(Combo(2), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("times")));
    EXPECT_EQ(Text(Combo(2)), "Times");
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(combo), "");
}

TEST_F(ComboTest, TheSimpleComboListIsAlwaysShownAndFollowsTheMouse)
{
    HWND combo = Combo(3);
    HWND list = GetDlgItem(combo, kComboListId);
    ASSERT_TRUE(IsWindowVisible(list));
    RECT item;
    SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    Click(list, item.left + 5, (item.top + item.bottom) / 2);
    Pump(dlg);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), "Arial");
    EXPECT_EQ(Codes(3).front(), CBN_SELCHANGE);
}

namespace {

std::vector<std::pair<int, UINT>>* g_draws;

BOOL OwnerComboProc(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        mi->itemHeight = 18;
        return TRUE;
    }
    if (msg == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        g_draws->emplace_back(static_cast<int16_t>(di->itemID), di->CtlType);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

TEST_F(ComboTest, OwnerDrawnComboDrawsItsEmptyFieldAsItemMinusOne)
{
    std::vector<std::pair<int, UINT>> draws;
    g_draws = &draws;
    HINSTANCE inst = Load(R"(
200 DIALOG 0, 0, 120, 80
STYLE WS_POPUP | WS_VISIBLE
BEGIN
    COMBOBOX 5, 4, 4, 80, 60, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_VSCROLL
END
)");
    HWND owner = Open(inst, 200, OwnerComboProc);
    HWND combo = GetDlgItem(owner, 5);
    EXPECT_EQ(SendMessage(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
    EXPECT_NE(std::find(draws.begin(), draws.end(), std::make_pair(-1, ODT_COMBOBOX)), draws.end());
    // An item pointer stands for the string.
    static const char* const items[] = {"first", "second"};
    for (const char* p : items)
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
    EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, 1, 0), reinterpret_cast<LPARAM>(items[1]));
    draws.clear();
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    driver.RunUntilIdle();
    EXPECT_NE(std::find(draws.begin(), draws.end(), std::make_pair(1, ODT_COMBOBOX)), draws.end());
    DestroyWindow(owner);
}
