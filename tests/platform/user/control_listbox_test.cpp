// List boxes: sorting by the collation, searches, selection by mouse and keyboard,
// scrolling, owner-draw records and the error answers of bad indexes.
#include "dialog_fixture.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace dlgtest;

namespace {

// List 4 has neither LBS_SORT nor a multiple-selection style, so there an item's index is simply
// the order it was added. Lists 2 and 3 lack LBS_NOTIFY, so their tests read the selection back
// instead of looking for notifications.
const char kScript[] = R"(
100 DIALOG 0, 0, 200, 140
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Lists"
FONT 8, "MS Sans Serif"
BEGIN
    LISTBOX 1, 4, 4, 80, 60, LBS_SORT | LBS_NOTIFY | WS_TABSTOP
    LISTBOX 2, 100, 4, 80, 60, LBS_EXTENDEDSEL | WS_TABSTOP
    LISTBOX 3, 4, 70, 80, 60, LBS_MULTIPLESEL | WS_TABSTOP
    LISTBOX 4, 100, 70, 80, 60, LBS_NOTIFY | WS_TABSTOP
END
)";

// The text only has to live until SendMessage returns, which is why callers may pass c_str() of a
// temporary. The result is the index where the item landed.
LRESULT Add(HWND list, const char* text) { return SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

// Reads the texts in list order. LB_GETTEXT is given no buffer size, so test items must stay below
// 64 characters with their terminator. The buffer is zeroed on each pass, so a failed read shows
// up as an empty string and not as the previous item.
std::vector<std::string> Items(HWND list)
{
    std::vector<std::string> out;
    for (int i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i) {
        char buffer[64] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        out.emplace_back(buffer);
    }
    return out;
}

class ListBoxTest : public ScriptDialogTest {
protected:
    ListBoxTest() : ScriptDialogTest(kScript, 100) {}
    HWND List(int id) { return GetDlgItem(dlg, id); }
    // The centre of item i, in the list's client coordinates.
    POINT ItemPoint(HWND list, int i)
    {
        // Zeroed so that a failed LB_GETITEMRECT, which only records an error here, yields the
        // point 0, 0 instead of an indeterminate one.
        RECT r{};
        EXPECT_EQ(SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)), LB_OKAY);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The modifier is held around the whole click, so the list sees it as pressed for both button
    // messages. ItemPoint does not scroll, so item i has to be in view already. The input is
    // pumped through before the caller reads the selection.
    void ClickItem(HWND list, int i, UINT modifier = 0)
    {
        POINT p = ItemPoint(list, i);
        driver.Advance(1000);  // not a double click
        if (modifier)
            driver.KeyDown(modifier);
        driver.Click(TestDriver::At(list, p.x, p.y));
        if (modifier)
            driver.KeyUp(modifier);
        Pump(dlg);
    }
    // Keeps arrival order but drops other notifications, such as focus changes, so a test can
    // compare the whole vector exactly. Commands() keeps accumulating, and tests clear it before a
    // step whose notifications they want to see alone.
    std::vector<Command> Selections(int id)
    {
        std::vector<Command> out;
        for (const Command& c : Commands())
            if (c.id == id && (c.code == LBN_SELCHANGE || c.code == LBN_DBLCLK))
                out.push_back(c);
        return out;
    }
};

}  // namespace

TEST_F(ListBoxTest, SortedListsFollowTheCollationAndSearchesIgnoreCase)
{
    HWND list = List(1);
    // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
    // the c of "clair" is one.
    for (const char* s : {"pear", "Apple",
                          "\xE9"
                          "clair",
                          "apple", "Banana", "eclair", "zebra", "10", "9"})
        Add(list, s);
    // The system collation: case and accents are second to the letters; digits first.
    std::vector<std::string> items = Items(list);
    // Checks each neighbouring pair with the collation function itself. Equality is allowed, so
    // the test does not fix the order of items the collation treats as equal.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LE(CollateCompare(items[i - 1], items[i], true), 0) << items[i - 1] << " / " << items[i];
    // "10" comes before "9" because the texts are compared character by character, not as numbers.
    EXPECT_EQ(items.front(), "10");
    EXPECT_EQ(items.back(), "zebra");

    struct Case {
        UINT msg;
        int start;
        const char* text;
        const char* found;  // nullptr: LB_ERR
    };
    // A start of -1 searches from the first item. "ban" tells the two searches apart: as a prefix
    // it finds "Banana", as an exact text it finds nothing.
    const Case cases[] = {
        {LB_FINDSTRINGEXACT, -1, "BANANA", "Banana"}, {LB_FINDSTRINGEXACT, -1, "ban", nullptr},
        {LB_FINDSTRING, -1, "ban", "Banana"},         {LB_FINDSTRING, -1, "q", nullptr},
        {LB_SELECTSTRING, -1, "Z", "zebra"},
    };
    for (const Case& c : cases) {
        LRESULT i = SendMessage(list, c.msg, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text));
        if (!c.found) {
            EXPECT_EQ(i, LB_ERR) << c.text;
            continue;
        }
        // Stops the test on an error, since the result is used as an index into items on the next
        // line.
        ASSERT_GE(i, 0) << c.text;
        EXPECT_EQ(items[static_cast<size_t>(i)], c.found) << c.text;
    }
    // From an index the search starts after it and wraps around.
    LRESULT firstApple =
        SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("apple"));
    // "Apple" and "apple" both match and lie next to each other. Searching from the first skips it
    // and finds the second; searching from the second finds no match below, wraps to the top and
    // comes back to the first.
    LRESULT secondApple =
        SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(firstApple), reinterpret_cast<LPARAM>("apple"));
    EXPECT_EQ(secondApple, firstApple + 1);
    EXPECT_EQ(
        SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(secondApple), reinterpret_cast<LPARAM>("apple")),
        firstApple);
    // LB_SELECTSTRING selects; LB_SETCURSEL sends no notification.
    Commands().clear();
    LRESULT z = SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ze"));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), z);
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 0, 0), 0);
    // Index -1 removes the selection. LB_ERR is the normal answer to that request, so the empty
    // selection is confirmed by LB_GETCURSEL below.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // Anything still queued must be delivered first, or the check for no notifications would pass
    // too early.
    driver.RunUntilIdle();
    EXPECT_TRUE(Selections(1).empty());
}

TEST_F(ListBoxTest, BadIndexesAnswerLbErr)
{
    HWND list = List(4);
    Add(list, "one");
    Add(list, "two");
    char buffer[16];
    RECT r;
    struct Case {
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT want;
    };
    // The rows run in order on one list of "one" and "two". The failing rows must leave it
    // unchanged, because the last three depend on it: "two" has length 3, index 2 equals the count
    // and so is still a valid place to insert, and deleting item 0 then answers with the 2 items
    // left.
    const Case cases[] = {
        {LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer), LB_ERR},
        {LB_GETTEXT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(buffer), LB_ERR},
        {LB_GETTEXTLEN, 7, 0, LB_ERR},
        {LB_GETITEMDATA, 2, 0, LB_ERR},
        {LB_SETITEMDATA, 9, 5, LB_ERR},
        {LB_DELETESTRING, 2, 0, LB_ERR},
        {LB_INSERTSTRING, 5, reinterpret_cast<LPARAM>("x"), LB_ERR},
        {LB_GETSEL, 3, 0, LB_ERR},
        {LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r), LB_ERR},
        {LB_SETCURSEL, 2, 0, LB_ERR},
        {LB_SETSEL, TRUE, 0, LB_ERR},  // a single-selection list
        {LB_GETSELCOUNT, 0, 0, LB_ERR},
        {LB_SETTOPINDEX, 4, 0, LB_ERR},
        {LB_SETITEMHEIGHT, 0, 0, LB_ERR},
        {LB_GETTEXTLEN, 1, 0, 3},
        {LB_INSERTSTRING, 2, reinterpret_cast<LPARAM>("end"), 2},
        {LB_DELETESTRING, 0, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(list, c.msg, c.w, c.l), c.want) << std::hex << c.msg << " " << c.w;
    // Also proves that the rejected insert and delete had no effect: "one", "two" became "one",
    // "two", "end", and then lost its first item.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"two", "end"}));
    // An empty list answers the same way.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("o")), LB_ERR);
}

TEST_F(ListBoxTest, MouseAndKeyboardSelectAndNotify)
{
    HWND list = List(4);
    for (const char* s :
         {"red", "green", "blue", "cyan", "magenta", "yellow", "black", "white", "grey", "orange", "purple", "brown"})
        Add(list, s);
    // Item 2 is "blue". The click must bring focus as well as selection, since the keyboard steps
    // below go to the focused control.
    ClickItem(list, 2);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Selections(4), (std::vector<Command>{{4, LBN_SELCHANGE}}));
    // A click on the selected item changes nothing and says nothing.
    Commands().clear();
    ClickItem(list, 2);
    EXPECT_TRUE(Selections(4).empty());
    // Double click.
    POINT p = ItemPoint(list, 1);
    driver.Advance(1000);
    driver.DoubleClick(TestDriver::At(list, p.x, p.y));
    Pump(dlg);
    // Item 2 was selected before, so the first press on item 1 reports a change and the second
    // press reports the double click. The change always comes first.
    EXPECT_EQ(Selections(4), (std::vector<Command>{{4, LBN_SELCHANGE}, {4, LBN_DBLCLK}}));

    struct Step {
        UINT vk;
        int sel;
    };
    // The steps build on each other, starting from item 1. A letter selects the next item after
    // the current one that begins with it: from "red" at 0, B goes to "blue" at 2, then "black" at
    // 6, then "brown" at 11. Every step moves the selection, so each must send exactly one
    // notification.
    const Step steps[] = {{VK_DOWN, 2}, {VK_END, 11}, {VK_UP, 10}, {VK_HOME, 0}, {'B', 2}, {'B', 6}, {'B', 11}};
    for (const Step& s : steps) {
        Commands().clear();
        Key(dlg, s.vk);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), s.sel) << s.vk;
        EXPECT_EQ(Selections(4).size(), 1u) << s.vk;
        // The selection can always be seen.
        LRESULT top = SendMessage(list, LB_GETTOPINDEX, 0, 0);
        RECT r, c;
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(s.sel), reinterpret_cast<LPARAM>(&r));
        GetClientRect(list, &c);
        // Together these two checks bound the item from both sides: it is not above the top index,
        // and its lower edge is not below the client area.
        EXPECT_LE(top, s.sel);
        EXPECT_LE(r.bottom, c.bottom) << s.vk;
    }
    // The last step ended on item 11, and twelve items do not fit, so the list must have scrolled.
    EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListBoxTest, ScrollMessagesMoveTheTopIndexWithinItsRange)
{
    HWND list = List(4);
    for (int i = 0; i < 30; ++i)
        Add(list, ("item " + std::to_string(i)).c_str());
    RECT c, item;
    GetClientRect(list, &c);
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    // Counts whole rows only. The largest top index is the one that still fills the page: with 5
    // rows and 30 items it would be 25.
    int rows = c.bottom / (item.bottom - item.top);
    ASSERT_GT(rows, 1);
    int maxTop = 30 - rows;
    struct Step {
        WPARAM code;
        int pos;
        int top;
    };
    // Each step starts from the top index the previous one left. A page moves by rows - 1, keeping
    // one row in view, so from 1 it reaches 1 + rows - 1. Line steps at either end and the thumb
    // position of 500 are clamped to the range 0 to maxTop.
    const Step steps[] = {{SB_LINEDOWN, 0, 1},      {SB_PAGEDOWN, 0, 1 + rows - 1}, {SB_BOTTOM, 0, maxTop},
                          {SB_LINEDOWN, 0, maxTop}, {SB_THUMBPOSITION, 5, 5},       {SB_TOP, 0, 0},
                          {SB_LINEUP, 0, 0},        {SB_THUMBTRACK, 500, maxTop}};
    for (const Step& s : steps) {
        // The scroll code fills wParam alone and the thumb position travels in the low word of
        // lParam, the 16-bit layout of this message.
        SendMessage(list, WM_VSCROLL, s.code, MAKELPARAM(static_cast<WORD>(s.pos), 0));
        EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), s.top) << s.code;
    }
    int minPos, maxPos;
    GetScrollRange(list, SB_VERT, &minPos, &maxPos);
    // The bar's range is expressed in top indexes, so its maximum is maxTop and not the last
    // item's index, and its position equals the top index.
    EXPECT_EQ(maxPos, maxTop);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), maxTop);
    // Item rectangles follow the top index.
    RECT r;
    SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(maxTop), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 0);
}

TEST_F(ListBoxTest, MultipleAndExtendedSelection)
{
    HWND ext = List(2), multi = List(3);
    for (const char* s : {"a", "b", "c", "d", "e", "f"}) {
        Add(ext, s);
        Add(multi, s);
    }
    // LB_GETSELITEMS writes at most 16 indexes and returns how many it wrote; six items always
    // fit. A negative error result is raised to 0 so that resize never gets a huge size.
    auto selected = [](HWND list) {
        std::vector<int> out(16);
        LRESULT n = SendMessage(list, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(out.data()));
        out.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
        return out;
    };
    // The plain click on 1 sets the anchor, Shift extends from it to 4, Ctrl toggles item 2 alone,
    // and the next plain click replaces everything.
    ClickItem(ext, 1);
    ClickItem(ext, 4, VK_SHIFT);
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 2, 3, 4}));
    ClickItem(ext, 2, VK_CONTROL);
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 3, 4}));
    ClickItem(ext, 5);
    EXPECT_EQ(selected(ext), (std::vector<int>{5}));
    EXPECT_EQ(SendMessage(ext, LB_GETSELCOUNT, 0, 0), 1);

    // In a multiple-selection list a plain click toggles its item and leaves the others alone, so
    // the second click on 0 takes it out again.
    ClickItem(multi, 0);
    ClickItem(multi, 3);
    EXPECT_EQ(selected(multi), (std::vector<int>{0, 3}));
    ClickItem(multi, 0);
    EXPECT_EQ(selected(multi), (std::vector<int>{3}));
    Key(dlg, VK_DOWN);
    Key(dlg, VK_SPACE);
    EXPECT_EQ(selected(multi), (std::vector<int>{1, 3}));  // the caret moved to 1 from the click on 0
    // Index -1 means every item. It is passed as a WORD, so lParam holds 0xFFFF and not a
    // sign-extended -1.
    EXPECT_EQ(SendMessage(multi, LB_SETSEL, TRUE, static_cast<LPARAM>(static_cast<WORD>(-1))), LB_OKAY);
    EXPECT_EQ(SendMessage(multi, LB_GETSELCOUNT, 0, 0), 6);
    // LB_SETCURSEL belongs to single-selection lists, the reverse of LB_SETSEL failing on list 4.
    EXPECT_EQ(SendMessage(multi, LB_SETCURSEL, 1, 0), LB_ERR);
}

namespace {

// The dialog procedure has no parameter for test data, so it reaches this record through g_log.
// Entries stay in order of arrival, which lets the test compare whole sequences.
struct OwnerLog {
    std::vector<std::string> events;
    int measureHeight = 20;
};
// Must be set before the dialog is opened, because WM_MEASUREITEM arrives during creation, and the
// log must outlive the window, because WM_DELETEITEM arrives during destruction.
OwnerLog* g_log;

BOOL OwnerProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // Logs item index and control type; 2 is the type of a list box. The index is narrowed to
        // a signed 16-bit value, so an all-ones index would read as -1.
        g_log->events.push_back("measure " + std::to_string(static_cast<int16_t>(mi->itemID)) + " " +
                                std::to_string(mi->CtlType));
        // Only the item whose data is 3 is taller, 30 instead of 20, so a variable list can be
        // told from a fixed one.
        mi->itemHeight = static_cast<UINT>(g_log->measureHeight + (mi->itemData == 3 ? 10 : 0));
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Nothing is painted; the items carry no strings, so their data value identifies them in
        // the log.
        g_log->events.push_back("draw " + std::to_string(di->itemData) +
                                ((di->itemState & ODS_SELECTED) ? " sel" : ""));
        return TRUE;
    }
    case WM_COMPAREITEM: {
        auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
        // Descending by data.
        SetDialogMessageResult(dlg, 0);
        // The comparison is the procedure's own return value, not a handled flag. For 5 against 2
        // it gives -1, which puts 5 first.
        return static_cast<BOOL>(ci->itemData1 > ci->itemData2 ? -1 : ci->itemData1 < ci->itemData2 ? 1 : 0);
    }
    case WM_DELETEITEM: {
        auto* di = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        g_log->events.push_back("delete " + std::to_string(di->itemData));
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

TEST_F(ListBoxTest, OwnerDrawnListsMeasureCompareDrawAndDeleteThroughTheirParent)
{
    OwnerLog log;
    g_log = &log;
    HINSTANCE inst = Load(R"(
200 DIALOG 0, 0, 200, 100
STYLE WS_POPUP | WS_VISIBLE
BEGIN
    LISTBOX 7, 4, 4, 80, 90, LBS_OWNERDRAWFIXED | LBS_SORT | LBS_NOINTEGRALHEIGHT
    LISTBOX 8, 100, 4, 80, 90, LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT
END
)");
    HWND owner = Open(inst, 200, OwnerProc);
    // The fixed list asked its height while it was being made.
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "measure 0 2");
    HWND fixed = GetDlgItem(owner, 7), variable = GetDlgItem(owner, 8);
    EXPECT_EQ(SendMessage(fixed, LB_GETITEMHEIGHT, 0, 0), 20);
    // Sorted without strings: the owner compares (descending here).
    for (LPARAM v : {2, 5, 1, 4})
        SendMessage(fixed, LB_ADDSTRING, 0, v);
    std::vector<LPARAM> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(SendMessage(fixed, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    EXPECT_EQ(order, (std::vector<LPARAM>{5, 4, 2, 1}));
    // For the same reason the search argument is a data value here: 4 sits at index 1 of 5, 4, 2,
    // 1.
    EXPECT_EQ(SendMessage(fixed, LB_FINDSTRING, static_cast<WPARAM>(-1), 4), 1);
    // Variable heights: each item is measured as it comes.
    log.events.clear();
    for (LPARAM v : {1, 3})
        SendMessage(variable, LB_ADDSTRING, 0, v);
    EXPECT_EQ(log.events, (std::vector<std::string>{"measure 0 2", "measure 1 2"}));
    EXPECT_EQ(SendMessage(variable, LB_GETITEMHEIGHT, 1, 0), 30);
    RECT r;
    SendMessage(variable, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // Item 0 is 20 high and item 1, with data 3, is 30 high, so item 1 spans 20 to 50.
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 50);
    // Painting draws every item through WM_DRAWITEM, the selection marked.
    SendMessage(fixed, LB_SETCURSEL, 1, 0);
    // Cleared after the selection is set and before the pending paint runs, so the log holds that
    // paint. Both lists write to it, so each entry is looked for anywhere instead of comparing the
    // whole sequence.
    log.events.clear();
    driver.RunUntilIdle();
    for (const char* e : {"draw 5", "draw 4 sel", "draw 2", "draw 1"})
        EXPECT_NE(std::find(log.events.begin(), log.events.end(), e), log.events.end()) << e;
    // Deletion, reset and destruction each tell the owner of every item they drop.
    log.events.clear();
    SendMessage(fixed, LB_DELETESTRING, 0, 0);
    SendMessage(fixed, LB_RESETCONTENT, 0, 0);
    SendMessage(variable, LB_ADDSTRING, 0, 9);
    DestroyWindow(owner);
    // Deleting index 0 drops 5, and the reset drops 4, 2 and 1. The added 9 is measured as index 2
    // because the variable list still holds 1 and 3. Destruction then reports only that list's
    // three items, as the fixed one is already empty.
    EXPECT_EQ(log.events, (std::vector<std::string>{"delete 5", "delete 4", "delete 2", "delete 1", "measure 2 2",
                                                    "delete 1", "delete 3", "delete 9"}));
}

TEST_F(ListBoxTest, RedrawOffKeepsTheListUnpaintedUntilItIsOnAgain)
{
    HWND list = List(4);
    // Lets the empty list paint first, so the sampled pixel is a true reference.
    driver.RunUntilIdle();
    COLORREF empty = TestDriver::PixelAt(list, 3, 3);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    Add(list, "selected");
    SendMessage(list, LB_SETCURSEL, 0, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(TestDriver::PixelAt(list, 3, 3), empty);
    // The test never invalidates the list itself, so turning redraw on must be enough to bring the
    // missed painting.
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(TestDriver::PixelAt(list, 1, 1), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(ListBoxTest, MultiColumnListsRunDownColumnsAndScrollByColumns)
{
    for (int id : {1, 2, 3, 4})
        ShowWindow(List(id), SW_HIDE);  // out of the mouse's way
    // LBS_NOINTEGRALHEIGHT keeps the height as given instead of rounding it to whole items. With
    // columns 50 wide, column k covers x from 50k to 50k + 50.
    HWND list = CreateWindow(
        "ListBox", "",
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | LBS_MULTICOLUMN | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 150,
        80, dlg, HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(list);
    SendMessage(list, LB_SETCOLUMNWIDTH, 50, 0);
    for (int i = 0; i < 20; ++i)
        Add(list, ('n' + std::to_string(i)).c_str());
    RECT c;
    GetClientRect(list, &c);
    int h = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    int rows = static_cast<int>(c.bottom) / h;
    ASSERT_GT(rows, 1);
    // At least three columns are needed, so the list has to scroll. It also guarantees that item 2
    // * rows + 1, used below, exists: with rows at most 9 it is at most 19.
    ASSERT_LT(rows * 2, 20);  // more columns than fit
    // Items run down the first column, then on in the second.
    RECT r{};
    SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(rows), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 100);
    SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(rows - 1), reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, (rows - 1) * h);
    // A click picks by column and row.
    ClickItem(list, rows + 1);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), rows + 1);
    // Right and Left move by a column; moving past the last whole column scrolls.
    Key(dlg, VK_RIGHT);
    // Right adds one column's worth of items, so column 1, row 1 becomes column 2, row 1.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2 * rows + 1);
    // The column count rounds up and the visible count rounds down: with 4 rows, 20 items need 23
    // / 4 = 5 columns. Column 2 must become the last whole one in view, so with 2 visible the list
    // starts at column 1, top index rows.
    int columns = (20 + rows - 1) / rows, visible = static_cast<int>(c.right) / 50;
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), (2 - visible + 1) * rows);
    Key(dlg, VK_LEFT);
    Key(dlg, VK_LEFT);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    // WM_HSCROLL scrolls by columns within the range its own bar shows.
    int lo = -1, hi = -1;
    GetScrollRange(list, SB_HORZ, &lo, &hi);
    // The range counts columns, not items. With 5 columns and 2 visible it ends at 3, and the top
    // index is always the bar position times rows.
    EXPECT_EQ(hi, columns - visible);
    SendMessage(list, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), rows);
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 1);
    SendMessage(list, WM_HSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), hi * rows);
    SendMessage(list, WM_HSCROLL, SB_PAGERIGHT, 0);  // no further than the last page
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), hi * rows);
    SendMessage(list, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(0, 0));
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    DestroyWindow(list);
}

namespace {

// A drive T: over a temporary directory of a few files and a subdirectory.
class DirectoryListTest : public ListBoxTest {
protected:
    void SetUp() override
    {
        ListBoxTest::SetUp();
        // The counter gives each test its own directory, so leftovers of one cannot appear in
        // another's listing.
        root = std::filesystem::path(TempDir()) / ("dir_" + std::to_string(++made));
        std::filesystem::create_directories(root / "sub");
        // The names cover the cases the listings tell apart: A.TXT comes back in lower case, the
        // leading dot counts as hidden, and fixed.txt becomes read-only once its write permission
        // is removed.
        for (const char* name : {"b.txt", "A.TXT", "c.doc", ".hidden.txt", "fixed.txt"})
            std::ofstream(root / name) << "x";
        std::filesystem::permissions(root / "fixed.txt", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        // Emptied before mapping, so T: is the only drive a DDL_DRIVES listing can show.
        ClearDriveTable();
        SetDriveMapping('T', root.string());
    }
    void TearDown() override
    {
        ListBoxTest::TearDown();
        ResetDriveTable();
        // Write permission goes back before the removal, since some systems refuse to delete a
        // read-only file.
        std::filesystem::permissions(root / "fixed.txt", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(root);
    }
    // Sorts by byte value, so the expected lists must be written that way: "[-t-]" stands before
    // "[..]" because the hyphen precedes the dot, and both precede lower-case letters.
    std::vector<std::string> Sorted(HWND list)
    {
        std::vector<std::string> v = Items(list);
        std::sort(v.begin(), v.end());
        return v;
    }
    std::filesystem::path root;
    static inline int made = 0;
};

}  // namespace

TEST_F(DirectoryListTest, LbDirListsFilesDirectoriesAndDrivesByTheAttributesAsked)
{
    HWND list = List(4);
    // Without DDL_EXCLUSIVE the attributes add entries to the ordinary files, read-only ones
    // included; with it only entries having the attribute are listed. The parent entry "[..]"
    // appears in the subdirectory but not in the root.
    struct Case {
        UINT attrs;
        const char* pattern;
        std::vector<std::string> want;
    } cases[] = {
        {DDL_READWRITE, "T:\\*.txt", {"a.txt", "b.txt", "fixed.txt"}},
        {DDL_HIDDEN, "T:\\*.txt", {".hidden.txt", "a.txt", "b.txt", "fixed.txt"}},
        {DDL_DIRECTORY, "T:\\*.*", {"[sub]", "a.txt", "b.txt", "c.doc", "fixed.txt"}},
        {DDL_DIRECTORY | DDL_EXCLUSIVE, "T:\\*.*", {"[sub]"}},
        {DDL_READONLY | DDL_EXCLUSIVE, "T:\\*.*", {"fixed.txt"}},
        {DDL_DRIVES | DDL_EXCLUSIVE, "T:\\*.*", {"[-t-]"}},
        {DDL_DIRECTORY | DDL_DRIVES, "T:\\sub\\*.*", {"[-t-]", "[..]"}},
        {DDL_READWRITE, "T:\\*.xyz", {}},
    };
    for (const Case& c : cases) {
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        LRESULT last = SendMessage(list, LB_DIR, c.attrs, reinterpret_cast<LPARAM>(c.pattern));
        EXPECT_EQ(Sorted(list), c.want) << c.attrs << " " << c.pattern;
        // LB_DIR answers with the index of the last entry, which is the count minus one in a list
        // just reset. No match therefore gives -1, the value of LB_ERR.
        EXPECT_EQ(last, static_cast<LRESULT>(c.want.size()) - 1) << c.attrs << " " << c.pattern;
    }
    // Entries are added to what is there; a directory that is not there is an error.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    Add(list, "kept");
    EXPECT_EQ(SendMessage(list, LB_DIR, 0, reinterpret_cast<LPARAM>("T:\\*.doc")), 1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"kept", "c.doc"}));
    EXPECT_EQ(SendMessage(list, LB_DIR, 0, reinterpret_cast<LPARAM>("T:\\nowhere\\*.*")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    // A sorted list sorts them with the rest.
    SendMessage(List(1), LB_DIR, 0, reinterpret_cast<LPARAM>("T:\\*.txt"));
    // Compared with Items and not Sorted, because here the order the list itself produced is what
    // counts.
    EXPECT_EQ(Items(List(1)), (std::vector<std::string>{"a.txt", "b.txt", "fixed.txt"}));
}

TEST_F(DirectoryListTest, CbDirFillsTheComboBoxList)
{
    HWND combo = CreateWindow("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 100, 80, dlg, HMENU(),
                              HINSTANCE(), nullptr);
    ASSERT_TRUE(combo);
    // The single match lands at index 0, which is a success and differs from the CB_ERR of the
    // missing directory below.
    EXPECT_EQ(SendMessage(combo, CB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("T:\\*.*")), 0);
    char buffer[32] = {};
    SendMessage(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buffer));
    EXPECT_STREQ(buffer, "[sub]");
    EXPECT_EQ(SendMessage(combo, CB_DIR, 0, reinterpret_cast<LPARAM>("T:\\none\\*.*")), CB_ERR);
    DestroyWindow(combo);
}

TEST_F(ListBoxTest, ItsOwnScrollBarAnswersTheMouse)
{
    HWND list = List(4);
    for (int i = 0; i < 30; ++i)
        Add(list, ("item " + std::to_string(i)).c_str());
    int lo = 0, hi = 0;
    GetScrollRange(list, SB_VERT, &lo, &hi);
    // A fatal check because hi is a divisor in the thumb calculation below.
    ASSERT_GT(hi, 0);
    RECT c;
    GetClientRect(list, &c);
    int bx = c.right + GetSystemMetrics(SM_CXVSCROLL) / 2;  // the bar is right of the client area
    // The arrow buttons and the thumb are taken to be as high as the bar is wide; all the
    // positions below depend on that.
    int side = GetSystemMetrics(SM_CXVSCROLL);
    auto click = [&](int y) {
        driver.Advance(1000);
        driver.Click(TestDriver::At(list, bx, y));
        Pump(dlg);
    };
    click(c.bottom - side / 2);  // the down arrow
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
    click(side / 2);  // the up arrow
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
    // Two pixels above the down arrow. The list is back at the top, so the thumb is at the other
    // end and this point lies below it.
    click(c.bottom - side - 2);  // the trough below the thumb: a page
    LRESULT page = SendMessage(list, LB_GETTOPINDEX, 0, 0);
    EXPECT_GT(page, 1);
    // The thumb dragged to the end of the trough puts the last page up.
    POINT thumb = TestDriver::At(list, bx, side + (c.bottom - 3 * side) * GetScrollPos(list, SB_VERT) / hi + side / 2);
    // The thumb's travel is the bar height less two arrows and the thumb itself. With height 100,
    // side 16, position 10 and range 20, its top is 16 + 52 * 10 / 20 = 42 and its middle 50,
    // where the press has to land.
    driver.Advance(1000);
    driver.Press(thumb);
    // The pointer goes past where the thumb's middle can end, 83 against 76 with the same numbers,
    // so the position must stop at hi.
    driver.MoveMouse(TestDriver::At(list, bx, c.bottom - side - 1));
    driver.Release(TestDriver::At(list, bx, c.bottom - side - 1));
    Pump(dlg);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), hi);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), hi);
}
