// The tree combo box: the tree of levels and items and its programming interface, then
// the control in a dialog: opened by click and by keys, walked by keys and by pointing
// with the 300 ms timers, committed by Enter and by a click on a list, cancelled by Esc
// and by a click outside, laid out in columns and above itself near the screen's bottom,
// and destroyed while it holds the capture.
#include "controls/treecombo/treecombobox.h"

#include "platform/base/cp1252.h"

#include "tests/controls/common/control_dialog.h"

#include <gtest/gtest.h>

namespace {

using ctltest::Heard;

constexpr int kComboId = 400;

// Each test works on an open dialog whose item 400 has been replaced by the tree combo. Selection
// notifications are read from dialog.heard, and the tests clear that list before a step whose
// notifications they count. Input and time go through driver, so the 300 ms waits are advanced by
// hand and not slept.
class TreeComboTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        classes = {{&RegisterTreeComboClasses, &UnregisterTreeComboClasses}};
        // A down-arrow button face (grey ground, its top-left colour, is transparent) and a
        // right arrow for items with children.
        ctltest::WriteBmp(TempDir() + "/button.bmp", 9, 6, [](int x, int y) {
            // Row 0 stays wholly grey, which makes the top-left pixel the transparent colour.
            // Below it the black runs shrink by one pixel at each end: row 1 covers x 1 to 7, row
            // 4 only x 4, and row 5 nothing.
            return y >= 1 && x >= y && x < 9 - y ? RGB(0, 0, 0) : RGB(192, 192, 192);
        });
        ctltest::WriteBmp(TempDir() + "/arrow.bmp", 5, 7, [](int x, int y) {
            // Column 0 stays magenta, so the top-left pixel is ground here too. The black run
            // grows from one pixel in row 0 to four in row 3 (x 1 to 4) and shrinks back to one in
            // row 6.
            return x >= 1 && x - 1 <= (y < 4 ? y : 6 - y) ? RGB(0, 0, 0) : RGB(255, 0, 255);
        });
        // The bitmap numbers 710 and 711 must match the ones given to SetButtonBitmap and
        // SetArrowBitmap below.
        const std::string script = "710 BITMAP \"" + TempDir() + "/button.bmp\"\n711 BITMAP \"" + TempDir() +
                                   "/arrow.bmp\"\n"
                                   R"(
100 DIALOG 20, 20, 160, 60
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Categories"
FONT 8, "MS Sans Serif"
BEGIN
    COMBOBOX 400, 10, 10, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP
    PUSHBUTTON "OK", 1, 10, 40, 40, 14, WS_TABSTOP
END
)";
        ASSERT_TRUE(OpenDialog(script));
        // The style leaves out kTreeComboSortStyle, so items keep the order in which they were
        // added. The fixed indices in the tests depend on that: under Plants, Trees is 0 and
        // Flowers is 1.
        ASSERT_TRUE(combo.ReplaceDlgItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP, &dialog, kComboId));
        EXPECT_TRUE(combo.SetButtonBitmap(710));
        EXPECT_TRUE(combo.SetArrowBitmap(711));
        EXPECT_TRUE(combo.SetSelectedArrowBitmap(711));
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        // One test destroys the control itself, hence the check. Otherwise the control goes before
        // the base class tears down the dialog that is its parent.
        if (combo.m_hWnd)
            combo.DestroyWindow();
        ControlDialogTest::TearDown();
    }
    // Animals (Cats (Lions, Tigers), Dogs), Plants (Trees, Flowers), Rocks.
    void Fill()
    {
        // The second argument is the item's data, numbered by its place in the tree: 112 is the
        // second item under the first item under the first root item. No level argument means the
        // root level.
        combo.AddItem("Animals", 1, 0);
        CTreeComboLevel* animals = combo.GetSubList(0);
        combo.AddItem("Cats", 11, 0, animals);
        combo.AddItem("Dogs", 12, 0, animals);
        CTreeComboLevel* cats = combo.GetSubList(0, animals);
        combo.AddItem("Lions", 111, 0, cats);
        combo.AddItem("Tigers", 112, 0, cats);
        combo.AddItem("Plants", 2, 0);
        CTreeComboLevel* plants = combo.GetSubList(1);
        combo.AddItem("Trees", 21, 0, plants);
        combo.AddItem("Flowers", 22, 0, plants);
        combo.AddItem("Rocks", 3, 0);
    }
    // Counts the lists really on screen: it walks the top-level windows and keeps the visible ones
    // of the list class, whichever combo they belong to.
    static std::vector<HWND> OpenLists()
    {
        std::vector<HWND> lists;
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char name[64] = {};
            GetClassName(w, name, sizeof name);
            if (std::string(name) == kTreeComboListClass && IsWindowVisible(w))
                lists.push_back(w);
        }
        return lists;
    }
    // A level has a list window only while its list is open, so nullptr is how the tests recognise
    // a closed level.
    CTreeComboList* ListOf(CTreeComboLevel* level) { return level ? level->m_pListWnd : nullptr; }
    // The centre of an item of an open level, in screen coordinates.
    static POINT ItemCentre(CTreeComboLevel* level, int index)
    {
        // The level must already be laid out, because its row count is a divisor below. Items fill
        // a column from top to bottom before the next one starts: with 30 rows, item 35 is in
        // column 1, row 5.
        const int rows = level->m_nRows;
        int left = level->m_rect.left + 1;
        for (int c = 0; c < index / rows; ++c)
            left += level->m_colWidths[static_cast<size_t>(c)] + 1;
        // The 2 takes off the top and bottom border of one pixel each. A rectangle 392 high with
        // 30 rows gives rows of 13.
        const int h = (level->m_rect.bottom - level->m_rect.top - 2) / rows;
        // Only the height is centred; the point lies 6 pixels in from the column's left edge,
        // which is enough to hit the item whatever the column's width.
        return POINT{left + 6, level->m_rect.top + 1 + (index % rows) * h + h / 2};
    }
    std::vector<Heard> Changes() const
    {
        std::vector<Heard> out;
        // The notification is packed with the control's id alone in wParam, and the window and
        // code in the low and high words of lParam. Reading the code from wParam, as in Win32,
        // would find nothing.
        for (const Heard& h : dialog.heard)
            if (h.message == WM_COMMAND && h.wParam == kComboId && HIWORD(static_cast<DWORD>(h.lParam)) == CBN_SELCHANGE)
                out.push_back(h);
        return out;
    }
    Heard Change() const { return Heard{WM_COMMAND, kComboId, MAKELPARAM(combo.m_hWnd.value, CBN_SELCHANGE)}; }
    std::string Shown() const
    {
        // Texts longer than 255 characters come back cut to that length, which the long text test
        // counts on.
        char buffer[256] = {};
        ::GetWindowText(combo.m_hWnd, buffer, sizeof buffer);
        return buffer;
    }

    CTreeComboBox combo;
};

// A small level for the sorting and searching.
struct Words : CSortableList {
    std::vector<std::string> w;
    int32_t Count() const override { return static_cast<int32_t>(w.size()); }
    // CompareKey and Compare must order texts alike, both ignoring case. If they differed, the
    // binary search would look in a list sorted by another rule and miss entries.
    int CompareKey(const char* key, int32_t i) const override { return lstrcmpi(key, w[static_cast<size_t>(i)].c_str()); }
    int Compare(int32_t a, int32_t b) const override
    {
        return lstrcmpi(w[static_cast<size_t>(a)].c_str(), w[static_cast<size_t>(b)].c_str());
    }
    void Swap(int32_t a, int32_t b) override { std::swap(w[static_cast<size_t>(a)], w[static_cast<size_t>(b)]); }
};

}  // namespace

TEST(TreeComboSorting, SortsAndSearchesAnyList)
{
    Words words;
    // Stepping by 37 modulo 26 visits all the letters out of order, and the digit repeats every 7.
    // The pairs recur after 182 items, so the last 18 are duplicates and the sort has equal keys
    // to handle. The text "m3" occurs once, at i = 150.
    for (int i = 0; i < 200; ++i)
        words.w.push_back(std::string(1, static_cast<char>('a' + (i * 37) % 26)) + std::to_string(i % 7));
    words.Sort();
    for (size_t i = 1; i < words.w.size(); ++i)
        EXPECT_LE(lstrcmpi(words.w[i - 1].c_str(), words.w[i].c_str()), 0) << i;
    int32_t at = -1;
    EXPECT_TRUE(words.BinarySearch("m3", &at));
    EXPECT_EQ(words.w[static_cast<size_t>(at)], "m3");
    EXPECT_FALSE(words.BinarySearch("zz", &at));
    // A failed search still reports where the key would be inserted; "zz" sorts after everything,
    // so that is the end of the list.
    EXPECT_EQ(at, words.Count());
    Words two;
    two.w = {"b", "A"};
    two.Sort();
    EXPECT_EQ(two.w, (std::vector<std::string>{"A", "b"}));
}

TEST_F(TreeComboTest, AddsSortedOrInOrderAndInsertsAtAnIndex)
{
    combo.AddItem("b", 0, 0);
    combo.AddItem("A", 0, 0);
    combo.AddItem("c", 0, 0);
    auto texts = [this](CTreeComboLevel* level) {
        std::vector<std::string> out;
        for (int i = 0; i < combo.GetCount(level); ++i) {
            CString t;
            combo.GetItemText(i, t, level);
            out.emplace_back(t);
        }
        return out;
    };
    EXPECT_EQ(texts(nullptr), (std::vector<std::string>{"b", "A", "c"}));  // the dialog item was not sorted
    // An index equal to the count appends. The count is then 4, so 5 lies past the end and is
    // refused, as is a negative index.
    EXPECT_EQ(combo.InsertItem(3, "d", 0, 0), 3);
    EXPECT_EQ(combo.InsertItem(5, "e", 0, 0), -1);
    EXPECT_EQ(combo.InsertItem(-1, "e", 0, 0), -1);

    CTreeComboBox sorted;
    ASSERT_TRUE(sorted.Create(WS_CHILD | kTreeComboSortStyle, RECT{0, 0, 100, 20}, &dialog, 401));
    for (const char* t : {"b", "A", "c"})
        sorted.AddItem(t, 0, 0);
    std::vector<std::string> order;
    for (int i = 0; i < sorted.GetCount(); ++i) {
        CString t;
        sorted.GetItemText(i, t);
        order.emplace_back(t);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "b", "c"}));
    // An unsorted insertion, then a sorted add: the level is sorted first.
    sorted.InsertItem(0, "z", 0, 0);
    // The insertion left z, A, b, c. Sorting gives A, b, c, z, and "B2" falls between b and c, at
    // index 2, which moves z to index 4.
    EXPECT_EQ(sorted.AddItem("B2", 0, 0), 2);
    CString t;
    sorted.GetItemText(0, t);
    EXPECT_EQ(t, "A");
    sorted.GetItemText(4, t);
    EXPECT_EQ(t, "z");
}

TEST_F(TreeComboTest, SelectsPathsAndShowsThemJoined)
{
    Fill();
    // Path parts match without regard to case, but the text shown uses the items' own spelling,
    // with a space on each side of the separator.
    EXPECT_EQ(combo.SelectPath("animals/CATS/lions"), 0);
    EXPECT_EQ(Shown(), "Animals / Cats / Lions");
    CString path;
    // The result is the length of the path: 7 + 3 + 4 + 3 + 5 = 22 characters.
    EXPECT_EQ(combo.GetSelectedPath(path), 22);
    EXPECT_EQ(path, "Animals / Cats / Lions");
    // Every level that changed told the parent.
    EXPECT_EQ(Changes().size(), 3u);
    EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 1u);
    EXPECT_EQ(combo.GetItemData(9), static_cast<DWORD>(-1));

    dialog.heard.clear();
    // A path that fails part way returns -1 but keeps the levels already matched, so Plants stays
    // selected.
    EXPECT_EQ(combo.SelectPath("Plants/Cacti"), -1);
    EXPECT_EQ(Shown(), "Plants");
    EXPECT_EQ(combo.SelectPath(""), -1);

    // Clearing a level ends the path above it; with the list closed the levels below keep
    // their selection, so the same item shows the same deeper path again.
    combo.SelectPath("Animals/Cats/Tigers");
    CTreeComboLevel* animals = combo.GetSubList(0);
    combo.SetCurSel(-1, animals);
    EXPECT_EQ(Shown(), "Animals");
    combo.SetCurSel(0, animals);
    EXPECT_EQ(Shown(), "Animals / Cats / Tigers");
    // Animals has two items, so 2 is past the end. Of the negative values only -1 has a meaning,
    // to clear the selection.
    EXPECT_EQ(combo.SetCurSel(2, animals), -1);
    EXPECT_EQ(combo.SetCurSel(-2, animals), -1);

    // The separator applies both to the paths passed in and to the text shown.
    combo.SetSeparatorChar('>');
    EXPECT_EQ(combo.SelectPath("Plants>Trees"), 0);
    EXPECT_EQ(Shown(), "Plants > Trees");
    // The text follows the selection only.
    SetWindowText(combo.m_hWnd, "Something else");
    EXPECT_EQ(Shown(), "Plants > Trees");
    char small[4] = {'x', 'x', 'x', 'x'};
    // The size includes the terminator: four bytes hold three characters, and the result counts
    // only those. With a size of 0 nothing is copied.
    EXPECT_EQ(SendMessage(combo.m_hWnd, WM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_STREQ(small, "Pla");
    EXPECT_EQ(SendMessage(combo.m_hWnd, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(small)), 0);
}

TEST_F(TreeComboTest, FindsByPrefixWrappingAround)
{
    Fill();
    // The search starts after the given index and wraps past the end, so -1 begins at the first
    // item, and starting from 2, the last one, comes round to Animals at 0.
    EXPECT_EQ(combo.FindString(-1, "r"), 2);
    EXPECT_EQ(combo.FindString(2, "a"), 0);
    EXPECT_EQ(combo.FindString(0, "PL"), 1);
    EXPECT_EQ(combo.FindString(0, "x"), -1);
    EXPECT_EQ(combo.FindStringExact(-1, "plants"), 1);
    EXPECT_EQ(combo.FindStringExact(-1, "Plant"), -1);
}

TEST_F(TreeComboTest, KeepsEmptyAndLongTextsAndRefusesATreeDeeperThanItsLimit)
{
    const std::string longText(2000, 'w');
    EXPECT_EQ(combo.AddItem("", 0, 0), 0);
    EXPECT_EQ(combo.AddItem(longText.c_str(), 0, 0), 1);
    EXPECT_EQ(combo.SelectPath(""), 0);
    EXPECT_EQ(Shown(), "");
    combo.SetCurSel(1);
    EXPECT_EQ(Shown().size(), 255u);  // the caller's buffer
    EXPECT_EQ(SendMessage(combo.m_hWnd, WM_GETTEXTLENGTH, 0, 0), 2000);

    CTreeComboLevel* level = nullptr;
    int depth = 0;
    // Each round adds one item and steps down into that item's own level, until an add is refused.
    // The bound of 100 only keeps the loop finite should no limit apply.
    while (combo.AddItem("deeper", 0, 0, level) >= 0 && depth < 100) {
        level = combo.GetSubList(combo.GetCount(level) - 1, level);
        ++depth;
    }
    EXPECT_EQ(depth, kTreeComboMaxDepth);
    EXPECT_EQ(combo.InsertItem(0, "deeper", 0, 0, level), -1);
    // The deepest path opens, walks and closes.
    std::string path = "deeper";
    for (int i = 1; i < kTreeComboMaxDepth; ++i)
        path += "/deeper";
    EXPECT_EQ(combo.SelectPath(path.c_str()), 0);
    combo.SetFocus();
    driver.RunUntilIdle();
    Key(dialog.m_hWnd, VK_F4);
    // Opening shows one list for each level along the selected path, here the greatest number
    // there can be.
    EXPECT_EQ(OpenLists().size(), static_cast<size_t>(kTreeComboMaxDepth));
    Key(dialog.m_hWnd, VK_ESCAPE);
    EXPECT_TRUE(OpenLists().empty());
}

TEST_F(TreeComboTest, KeysOpenWalkAndCommit)
{
    Fill();
    // The keys are sent to the dialog but act on the control with the focus, so the focus has to
    // be set first.
    combo.SetFocus();
    driver.RunUntilIdle();
    ExpectLook(combo.m_hWnd, "treecombo_focused_empty");
    Key(dialog.m_hWnd, VK_DOWN);  // opens
    ASSERT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(GetCapture(), combo.m_hWnd);
    EXPECT_EQ(OpenLists().size(), 1u);
    Key(dialog.m_hWnd, VK_DOWN);  // Animals, whose list opens at once
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(OpenLists().size(), 2u);
    Key(dialog.m_hWnd, VK_RIGHT);  // into its list: Cats, and its list
    CTreeComboLevel* animals = combo.GetSubList(0);
    EXPECT_EQ(combo.GetCurSel(animals), 0);
    EXPECT_EQ(OpenLists().size(), 3u);
    Key(dialog.m_hWnd, VK_RIGHT);
    Key(dialog.m_hWnd, VK_DOWN);  // Tigers
    CTreeComboLevel* cats = combo.GetSubList(0, animals);
    EXPECT_EQ(combo.GetCurSel(cats), 1);
    EXPECT_TRUE(Changes().empty());  // nothing is told before the commit
    EXPECT_EQ(Shown(), "");
    for (CTreeComboLevel* l : {combo.Root(), animals, cats})
        ExpectLook(ListOf(l)->m_hWnd, std::string("treecombo_open_level") + std::to_string(l == combo.Root() ? 0 : l == animals ? 1 : 2));
    Key(dialog.m_hWnd, VK_RETURN);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_TRUE(OpenLists().empty());
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_EQ(Shown(), "Animals / Cats / Tigers");
    // A commit from the open lists sends a single notification although three levels changed,
    // whereas SelectPath sends one for each level changed.
    EXPECT_EQ(Changes(), (std::vector<Heard>{Change()}));
    EXPECT_EQ(GetFocus(), combo.m_hWnd);  // Enter went to the control, not the dialog's default button
    ExpectLook(combo.m_hWnd, "treecombo_focused_path");

    // Left climbs back and clears the level left; typing selects by the first letter.
    dialog.heard.clear();
    // The lists reopen with the keys acting on the deepest selected level, so the first Left
    // leaves Cats' list and the second leaves Animals' list. Only then does R search the root
    // level.
    Key(dialog.m_hWnd, VK_F4);
    Key(dialog.m_hWnd, VK_LEFT);
    EXPECT_EQ(combo.GetCurSel(cats), -1);
    EXPECT_EQ(combo.GetCurSel(animals), 0);
    Key(dialog.m_hWnd, VK_LEFT);
    Key(dialog.m_hWnd, 'R');
    EXPECT_EQ(combo.GetCurSel(), 2);
    KeyWith(dialog.m_hWnd, VK_MENU, VK_UP);  // Alt+Up commits
    EXPECT_EQ(Shown(), "Rocks");
    EXPECT_EQ(Changes(), (std::vector<Heard>{Change()}));
}

TEST_F(TreeComboTest, EscapeRestoresThePathShownBeforeWithoutATellingTheParent)
{
    Fill();
    combo.SelectPath("Plants/Flowers");
    dialog.heard.clear();
    combo.SetFocus();
    Key(dialog.m_hWnd, VK_F4);
    Key(dialog.m_hWnd, VK_LEFT);  // out of Plants' list, whose selection goes
    EXPECT_EQ(combo.GetCurSel(combo.GetSubList(1)), -1);
    // The first Up goes from Plants to Animals; the second has nowhere to go and stays there, as
    // the selection does not wrap.
    Key(dialog.m_hWnd, VK_UP);
    Key(dialog.m_hWnd, VK_UP);
    EXPECT_EQ(combo.GetCurSel(), 0);
    Key(dialog.m_hWnd, VK_ESCAPE);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(Shown(), "Plants / Flowers");
    CString path;
    combo.GetSelectedPath(path);
    EXPECT_EQ(path, "Plants / Flowers");
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(IsWindow(dialog.m_hWnd));  // Esc did not close the dialog
}

TEST_F(TreeComboTest, PointingOpensSubListsAfter300MsAndAClickOnAListCommits)
{
    Fill();
    RECT r;
    combo.GetClientRect(&r);
    driver.Click(TestDriver::At(combo.m_hWnd, r.right - 6, r.bottom / 2));  // on the button
    driver.RunUntilIdle();
    ASSERT_TRUE(combo.GetDroppedState());
    CTreeComboLevel* root = combo.Root();
    CTreeComboLevel* animals = combo.GetSubList(0);
    driver.MoveMouse(ItemCentre(root, 0));
    driver.RunUntilIdle();
    EXPECT_EQ(combo.GetCurSel(), 0);
    // Pointing selects the item at once, but unlike the keys it does not open the item's list
    // until the time is up.
    EXPECT_EQ(ListOf(animals), nullptr);
    driver.Advance(299);
    driver.RunUntilIdle();
    EXPECT_EQ(ListOf(animals), nullptr);
    driver.Advance(1);
    driver.RunUntilIdle();
    ASSERT_NE(ListOf(animals), nullptr);
    // Moving on before the time opens nothing.
    driver.MoveMouse(ItemCentre(root, 1));
    driver.RunUntilIdle();
    // Plants is pointed at for only 100 ms. The move to Rocks starts the wait afresh, and Rocks
    // has no children, so when the time is up nothing opens and Animals' list is closed.
    driver.Advance(100);
    driver.MoveMouse(ItemCentre(root, 2));
    driver.RunUntilIdle();
    driver.Advance(300);
    driver.RunUntilIdle();
    EXPECT_EQ(ListOf(combo.GetSubList(1)), nullptr);
    EXPECT_EQ(ListOf(animals), nullptr);  // closed as stale
    // Back to Animals, into its list, then back up: the list left loses its selection.
    driver.MoveMouse(ItemCentre(root, 0));
    driver.Advance(300);
    driver.RunUntilIdle();
    driver.MoveMouse(ItemCentre(animals, 1));
    driver.RunUntilIdle();
    EXPECT_EQ(combo.GetCurSel(animals), 1);
    driver.MoveMouse(ItemCentre(root, 0));
    driver.RunUntilIdle();
    EXPECT_EQ(combo.GetCurSel(animals), -1);
    driver.MoveMouse(ItemCentre(animals, 1));
    driver.RunUntilIdle();
    driver.Click(ItemCentre(animals, 1));
    driver.RunUntilIdle();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(Shown(), "Animals / Dogs");
    EXPECT_EQ(Changes(), (std::vector<Heard>{Change()}));
}

TEST_F(TreeComboTest, AClickOutsideClosesAndSelectsThePathAgain)
{
    Fill();
    combo.SelectPath("Rocks");
    dialog.heard.clear();
    RECT r;
    combo.GetClientRect(&r);
    // This click lands on the text and not on the button, and it opens the list as well.
    driver.Click(TestDriver::At(combo.m_hWnd, 10, r.bottom / 2));
    driver.RunUntilIdle();
    ASSERT_TRUE(combo.GetDroppedState());
    driver.MoveMouse(ItemCentre(combo.Root(), 1));
    driver.Advance(300);
    driver.RunUntilIdle();
    EXPECT_EQ(OpenLists().size(), 2u);
    driver.Click(POINT{900, 700});
    driver.RunUntilIdle();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_TRUE(OpenLists().empty());
    // Pointing had moved the root selection to Plants at 1; closing from outside puts back Rocks
    // at 2 without a notification.
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(Shown(), "Rocks");
    EXPECT_TRUE(Changes().empty());
}

TEST_F(TreeComboTest, LaysALongListOutInColumnsAndOpensAboveNearTheBottom)
{
    for (int i = 0; i < 100; ++i)
        combo.AddItem(("Item " + std::to_string(i)).c_str(), 0, 0);
    const int h = combo.ItemHeight();
    ASSERT_GT(h, 0);
    const int screen = GetSystemMetrics(SM_CYFULLSCREEN);
    RECT w;
    combo.GetWindowRect(&w);
    // Room for 30 rows below (and as many above): below, in 4 columns of 30.
    auto placeBottomAt = [&](int bottom) {
        // The whole dialog is shifted by the distance the combo's bottom edge still has to go. The
        // combo's rectangle is read again before the move, because an earlier call may have moved
        // it, and after it, because the checks compare against w.
        RECT d;
        dialog.GetWindowRect(&d);
        combo.GetWindowRect(&w);
        dialog.MoveWindow(d.left, d.top + bottom - w.bottom, d.right - d.left, d.bottom - d.top, TRUE);
        driver.RunUntilIdle();
        combo.GetWindowRect(&w);
    };
    // The space left below is 30 rows, half a row to spare and 2 pixels for the borders, so a 31st
    // row does not fit. The 100 items then need 4 columns, the last holding 10.
    placeBottomAt(screen - 2 - 30 * h - h / 2);
    combo.ShowDropDown(TRUE);
    CTreeComboLevel* root = combo.Root();
    EXPECT_EQ(root->m_nRows, 30);
    EXPECT_EQ(root->m_nCols, 4);
    EXPECT_EQ(root->m_rect.top, w.bottom);
    EXPECT_EQ(root->m_rect.left, w.left);
    combo.CloseUp();
    // Nothing fits below: above.
    placeBottomAt(screen - 2);
    // Just 2 pixels remain below, enough for the borders but not for a row.
    combo.ShowDropDown(TRUE);
    EXPECT_EQ(root->m_rect.bottom, w.top);
    combo.CloseUp();
}

TEST_F(TreeComboTest, DestroyedWhileHoldingTheCaptureItTakesItsListsAlong)
{
    Fill();
    combo.SelectPath("Animals/Cats");
    combo.SetFocus();
    Key(dialog.m_hWnd, VK_F4);
    ASSERT_EQ(GetCapture(), combo.m_hWnd);
    // Two items are selected, but Cats has children, so its list opens as the third.
    ASSERT_EQ(OpenLists().size(), 3u);
    driver.MoveMouse(ItemCentre(combo.Root(), 1));  // a timer pending
    driver.RunUntilIdle();
    combo.DestroyWindow();
    EXPECT_TRUE(OpenLists().empty());
    EXPECT_EQ(GetCapture(), HWND());
    // Well past the 300 ms, so the pending timer would have fired by now if destroying the control
    // had left it running.
    driver.Advance(1000);
    driver.RunUntilIdle();
    EXPECT_EQ(combo.GetCount(), 3);  // the tree stays with the object
}

TEST_F(TreeComboTest, LooksClosedInItsStates)
{
    Fill();
    combo.SelectPath("Plants/Trees");
    ExpectLook(combo.m_hWnd, "treecombo_closed");
    RECT r;
    combo.GetClientRect(&r);
    // The button is held down while the picture is compared, since the pressed face shows only
    // until the release.
    PressAt(combo.m_hWnd, r.right - 6, r.bottom / 2);
    ExpectLook(combo.m_hWnd, "treecombo_button_pressed");
    ReleaseAt(combo.m_hWnd, r.right - 6, r.bottom / 2);
    // Pressing the button opened the list and gave the control the focus look, so both are undone
    // before the disabled state is compared.
    combo.CloseUp();
    dialog.SetFocus();
    combo.EnableWindow(FALSE);
    ExpectLook(combo.m_hWnd, "treecombo_disabled");
}
