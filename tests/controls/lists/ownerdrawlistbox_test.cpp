// The owner-drawn list box: each entry's item object draws, measures, compares and hears
// its deletion; null entries are neither drawn nor told; an empty fixed-height list is
// measured by its font; the entry under a point and the remeasuring.
#include "controls/lists/ownerdrawlistbox.h"

#include "tests/controls/common/control_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One log is shared by all swatches and outlives a single test, so it is cleared in SetUp and
// again just before a step whose calls are compared.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// A coloured swatch with a name, as the pickers' items are.
class CSwatch : public COwnerDrawItem {
public:
    // A list entry holds the address of its swatch as item data, so a swatch must outlive the
    // entries that point to it. Drawing, measuring and deletion are logged; comparing is not,
    // because how often a sorted list compares is no concern of these tests.
    CSwatch(const char* name, COLORREF color, UINT height) : m_name(name), m_color(color), m_height(height) {}
    void Draw(COwnerDrawListBox*, DRAWITEMSTRUCT* item) override
    {
        Log().push_back("draw " + m_name);
        CDC* dc = CDC::FromHandle(item->hDC);
        CBrush brush(m_color);
        dc->FillRect(&item->rcItem, &brush);
        // Selection inverts the fill already painted, so it must come after FillRect; a selected
        // red swatch shows as cyan.
        if (item->itemState & ODS_SELECTED)
            dc->InvertRect(&item->rcItem);
    }
    void Measure(COwnerDrawListBox*, MEASUREITEMSTRUCT* item) override
    {
        Log().push_back("measure " + m_name);
        item->itemHeight = m_height;
        item->itemWidth = 40;
    }
    int Compare(COwnerDrawListBox*, COMPAREITEMSTRUCT* item) override
    {
        // The swatch being called stands for the first entry, so just the second is read from the
        // structure. Names decide: "blue" against "green" gives -1, and equal names give 0.
        const auto* other = reinterpret_cast<CSwatch*>(item->itemData2);
        return m_name < other->m_name ? -1 : m_name > other->m_name ? 1 : 0;
    }
    void OnDelete(COwnerDrawListBox*, DELETEITEMSTRUCT*) override { Log().push_back("delete " + m_name); }

    std::string m_name;
    COLORREF m_color;
    UINT m_height;
};

constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 200, 120
STYLE WS_POPUP | WS_VISIBLE
FONT 8, "MS Sans Serif"
BEGIN
END
)";

class OwnerDrawListTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        Log().clear();
        ASSERT_TRUE(OpenDialog(kScript));
    }
    // Lists are 80 by 100 pixels, and x sets two of them side by side. The assertion ends just
    // this helper, not the calling test.
    void Make(COwnerDrawListBox& list, DWORD style, UINT id, int x)
    {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | style, RECT{x, 5, x + 80, 105}, &dialog, id));
    }
    // The lists are locals of the tests and so are gone before these members. Three different
    // heights make it visible which swatch was asked to measure.
    CSwatch red{"red", RGB(255, 0, 0), 12}, green{"green", RGB(0, 160, 0), 20}, blue{"blue", RGB(0, 0, 255), 8};
};

}  // namespace

TEST_F(OwnerDrawListTest, AnEmptyFixedListIsMeasuredByItsFont)
{
    COwnerDrawListBox withFont, withoutFont;
    MEASUREITEMSTRUCT mi;
    Make(withoutFont, LBS_OWNERDRAWFIXED, 901, 5);
    // Starting at 99 shows that the zeros expected below are really written for a list without a
    // font.
    mi.itemWidth = mi.itemHeight = 99;
    withoutFont.MeasureItem(&mi);
    EXPECT_EQ(mi.itemHeight, 0u);
    EXPECT_EQ(mi.itemWidth, 0u);
    Make(withFont, LBS_OWNERDRAWFIXED, 902, 100);
    withFont.SendMessage(WM_SETFONT, dialog.SendMessage(WM_GETFONT), FALSE);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetWindowFontMetrics(&withFont, &tm));
    withFont.MeasureItem(&mi);
    EXPECT_EQ(mi.itemHeight, static_cast<UINT>(tm.tmHeight));
    RECT r;
    withFont.GetClientRect(&r);
    EXPECT_EQ(mi.itemWidth, static_cast<UINT>(r.right));
    // The list without a font makes the helper fail, the same condition that gave the zero size
    // above.
    EXPECT_FALSE(GetWindowFontMetrics(&withoutFont, &tm));
    // Once it holds entries, entry 0's item measures for the whole list.
    withFont.AddItemData(reinterpret_cast<LPARAM>(&green));
    // Adding the entry may itself cause measuring, so the log starts afresh for the single call
    // below.
    Log().clear();
    withFont.MeasureItem(&mi);
    EXPECT_EQ(mi.itemHeight, 20u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"measure green"}));
}

TEST_F(OwnerDrawListTest, ItemsMeasureDrawSortAndHearTheirDeletion)
{
    COwnerDrawListBox list;
    // A sorted owner-drawn list without strings cannot order its entries alone; it asks for
    // comparisons, which end in CSwatch::Compare. The entries go in as red, green, blue to make
    // the sorting show.
    Make(list, LBS_OWNERDRAWVARIABLE | LBS_SORT, 903, 5);
    for (CSwatch* s : {&red, &green, &blue})
        list.AddItemData(reinterpret_cast<LPARAM>(s));
    driver.RunUntilIdle();
    ASSERT_EQ(list.GetCount(), 3);
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i)
        order.push_back(reinterpret_cast<CSwatch*>(list.GetItemData(i))->m_name);
    EXPECT_EQ(order, (std::vector<std::string>{"blue", "green", "red"}));
    // Each entry its own height.
    RECT r0, r1;
    list.GetItemRect(0, &r0);
    list.GetItemRect(1, &r1);
    // Entries 0 and 1 are blue and green after sorting, hence heights 8 and 20.
    EXPECT_EQ(r0.bottom - r0.top, 8);
    EXPECT_EQ(r1.bottom - r1.top, 20);
    list.SetCurSel(1);
    ExpectLook(list.m_hWnd, "ownerdrawlist");
    Log().clear();
    list.ResetContent();
    std::vector<std::string> deleted = Log();
    // Sorted first because the order in which a list reports its deletions is not part of what is
    // tested.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"delete blue", "delete green", "delete red"}));

    // An entry without an item is neither drawn nor told of its deletion.
    COwnerDrawListBox unsorted;
    // Without LBS_SORT no comparison is asked for, so the null entry never needs an item object.
    Make(unsorted, LBS_OWNERDRAWFIXED, 909, 100);
    unsorted.AddItemData(0);
    unsorted.AddItemData(reinterpret_cast<LPARAM>(&red));
    Log().clear();
    unsorted.Invalidate(TRUE);
    driver.RunUntilIdle();
    EXPECT_EQ(Log(), (std::vector<std::string>{"draw red"}));
    Log().clear();
    unsorted.ResetContent();
    EXPECT_EQ(Log(), (std::vector<std::string>{"delete red"}));
}

TEST_F(OwnerDrawListTest, FindsTheEntryUnderAPointByItsHeight)
{
    COwnerDrawListBox list;
    Make(list, LBS_OWNERDRAWFIXED, 904, 5);
    list.SetItemHeight(0, 10);
    EXPECT_EQ(list.ItemFromPoint(POINT{5, 5}), -1);  // empty
    for (int i = 0; i < 30; ++i)
        list.AddItemData(reinterpret_cast<LPARAM>(&red));
    // Entry 3 becomes the top one, so the points below test that scrolling is taken into account.
    list.SendMessage(LB_SETTOPINDEX, 3);
    RECT top;
    list.GetItemRect(3, &top);
    EXPECT_EQ(list.ItemFromPoint(POINT{5, top.top + 2}), 3);
    // Five pixels above the top entry lies in entry 2, so the division must round down: cutting -5
    // / 10 towards zero would give 3. At 25 pixels below the top, 25 / 10 = 2 more entries give 5.
    EXPECT_EQ(list.ItemFromPoint(POINT{5, top.top - 5}), 2);
    EXPECT_EQ(list.ItemFromPoint(POINT{5, top.top + 25}), 5);
    COwnerDrawListBox shortList;
    Make(shortList, LBS_OWNERDRAWFIXED, 905, 100);
    shortList.SetItemHeight(0, 10);
    shortList.AddItemData(reinterpret_cast<LPARAM>(&red));
    // The single entry ends at y = 10, so y = 60 is inside the list but under no entry.
    EXPECT_EQ(shortList.ItemFromPoint(POINT{5, 60}), -1);
    shortList.ResetContent();
    list.ResetContent();
}

TEST_F(OwnerDrawListTest, RemeasuresThroughTheParent)
{
    COwnerDrawListBox variable, fixed, plain;
    Make(variable, LBS_OWNERDRAWVARIABLE, 906, 5);
    Make(fixed, LBS_OWNERDRAWFIXED, 907, 90);
    // A list of plain strings has no item objects to ask; remeasuring it must leave the log as it
    // is.
    ASSERT_TRUE(plain.Create(WS_CHILD | LBS_HASSTRINGS, RECT{0, 0, 40, 40}, &dialog, 908));
    variable.AddItemData(reinterpret_cast<LPARAM>(&red));
    variable.AddItemData(reinterpret_cast<LPARAM>(&blue));
    fixed.AddItemData(reinterpret_cast<LPARAM>(&green));
    // Changing a swatch does not touch the lists, which keep the heights they were given until
    // they are remeasured.
    red.m_height = 30;
    green.m_height = 25;
    Log().clear();
    variable.RemeasureItems();
    fixed.RemeasureItems();
    plain.RemeasureItems();
    // The variable list asks each of its two entries in order, the fixed one asks once for all of
    // its rows, and the plain one asks nobody.
    EXPECT_EQ(Log(), (std::vector<std::string>{"measure red", "measure blue", "measure green"}));
    RECT r;
    variable.GetItemRect(0, &r);
    EXPECT_EQ(r.bottom - r.top, 30);
    fixed.GetItemRect(0, &r);
    EXPECT_EQ(r.bottom - r.top, 25);
    Log().clear();
    variable.ResetContent();
    fixed.ResetContent();
}
