// Page > Insert Pages and Page > Delete Pages: their dialogs' checks, the pages they make or
// take away, copies of a page, and one step of Undo for each.
#include "tests/view/editing/editing_fixture.h"

#include "app/core/resourcestring.h"
#include "platform/user/dialog.h"
#include "platform/user/messagebox.h"
#include "view/editing/pagedialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Inserts, copies and deletes pages, through the dialogs and by direct calls, and compares the
// page order, the contents, the current page and the undo steps. A dialog test first hands over a
// script of steps and then sends the menu command, which runs the dialog and the script before it
// returns. Page order is compared through record numbers, which a page keeps when others come and
// go. A table of entries, wrong and right, goes the same way to check the messages and the focus.
class PagesTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // The dialogs come from the program's resource library, as in the program.
        m_savedResources = AfxGetResourceHandle();
        // The handle is shared by the whole program, so the old one is saved above and has to be
        // put back in TearDown, or later tests would look for their resources in this library.
        AfxSetResourceHandle(GetResourceLibrary());
    }
    void TearDown() override
    {
        AfxSetResourceHandle(m_savedResources);
        EditingTest::TearDown();
    }
    HINSTANCE m_savedResources{};
    // count more empty pages at the end, the first page current again.
    void AddPages(int count)
    {
        // Inserting at an index equal to the page count appends the page.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(Doc()->InsertPage(Doc()->GetPageCount()));
        Doc()->GotoPageIndex(0, TRUE);
    }
    std::vector<LONG> PageRecords()
    {
        std::vector<LONG> out;
        for (LONG i = 0; i < Doc()->GetPageCount(); ++i)
            out.push_back(Doc()->GetPageRecordAt(i));
        return out;
    }
    // The command as the Page menu gives it, its dialog filled by the steps in turn (each at
    // one of the dialog's idle points); the last step ends it.
    void PageCommand(UINT id, std::vector<ModalDialogHook> steps)
    {
        // The script has to be in place before the command is sent, because SendMessage returns
        // only after the dialog has closed.
        ScriptModalDialogs(std::move(steps));
        ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0);
        // Steps can be left over when the dialog closes early, as with the valid entries in the
        // table below; clearing the hook keeps them out of the next dialog.
        SetModalDialogHook(nullptr);
    }
    static void Set(HWND h, int id, const char* text) { ::SetDlgItemText(h, id, text); }
    // Posted and not sent, so the step returns first and the dialog's own message loop then
    // handles OK.
    static void Ok(HWND h) { ::PostMessage(h, WM_COMMAND, IDOK, 0); }
    static std::string ItemText(HWND h, int id)
    {
        // Longer text would be cut to 63 characters, which is ample for the page numbers read
        // here.
        char text[64] = {};
        ::GetDlgItemText(h, id, text, sizeof text);
        return text;
    }
    BOOL Enabled(UINT id)
    {
        // Stands in for a menu item and records what the command's handler passes to Enable. It
        // starts as FALSE, so a handler that never calls Enable reads as off.
        struct Ui : CCmdUI {
            BOOL enabled = FALSE;
            void Enable(BOOL on) override { enabled = on; }
        } ui;
        EXPECT_TRUE(EditCommand(view, id, &ui));
        return ui.enabled;
    }
};

TEST_F(PagesTest, ThreePagesAfterTheSecondOfFourAreNewAndTheLastOfThemCurrentAndOneUndoTakesThemAway)
{
    AddPages(3);
    const std::vector<LONG> before = PageRecords();
    Doc()->GotoPageIndex(1, TRUE);
    PageCommand(editcmd::kInsertPage, {[](HWND h) {
                    Set(h, CInsertPagesDialog::IDC_COUNT, "3");
                    ::CheckRadioButton(h, CInsertPagesDialog::IDC_BEFORE, CInsertPagesDialog::IDC_AFTER,
                                       CInsertPagesDialog::IDC_AFTER);
                    Ok(h);
                }});
    ASSERT_EQ(Doc()->GetPageCount(), 7);
    // The new pages follow index 1 and take indices 2, 3 and 4; the last of them is shown.
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 4) << "page 5 is current";
    std::vector<LONG> after = PageRecords();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    // The old third and fourth pages move from 2 and 3 to 5 and 6, with their records unchanged.
    EXPECT_EQ(std::vector<LONG>(after.begin() + 5, after.end()), std::vector<LONG>(before.begin() + 2, before.end()));
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Insert Pages");
    // The three pages make one step, and the pages added while setting up left none.
    EXPECT_EQ(Commands().GetCount(), 1);
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(PageRecords(), before);
    EXPECT_TRUE(RedoEdit(Doc()));
    // Redo brings back the very same records, not fresh pages in their place.
    EXPECT_EQ(PageRecords(), after);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 4);
}

TEST_F(PagesTest, PagesBeforeTheCurrentOneComeAtItsPlace)
{
    AddPages(1);
    const LONG second = Doc()->GetPageRecordAt(1);
    Doc()->GotoPageIndex(1, TRUE);
    PageCommand(editcmd::kInsertPage, {[](HWND h) {
                    Set(h, CInsertPagesDialog::IDC_COUNT, "2");
                    ::CheckRadioButton(h, CInsertPagesDialog::IDC_BEFORE, CInsertPagesDialog::IDC_AFTER,
                                       CInsertPagesDialog::IDC_BEFORE);
                    Ok(h);
                }});
    ASSERT_EQ(Doc()->GetPageCount(), 4);
    // Two pages inserted before index 1 take indices 1 and 2 and push the old second page to 3.
    // The last new page, 2, is current.
    EXPECT_EQ(Doc()->GetPageRecordAt(3), second);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 2);
}

TEST_F(PagesTest, CopiesOfAPageHoldTheSameObjectsAndUndoLeavesTheSourceAsItWas)
{
    // The fixture's first page holds its mixed objects; the copies are of it while the second
    // page is current.
    const std::vector<uint8_t> source = Records();
    const int objects = List()->GetCount();
    ASSERT_GT(objects, 0);
    AddPages(1);
    Doc()->GotoPageIndex(1, TRUE);
    PageCommand(editcmd::kInsertPage, {[](HWND h) {
                    Set(h, CInsertPagesDialog::IDC_COUNT, "2");
                    ::CheckRadioButton(h, CInsertPagesDialog::IDC_BLANK, CInsertPagesDialog::IDC_COPY,
                                       CInsertPagesDialog::IDC_COPY);
                    // The dialog counts pages from 1, so this is the page at index 0 and not the
                    // current one.
                    Set(h, CInsertPagesDialog::IDC_PAGE, "1");
                    Ok(h);
                }});
    ASSERT_EQ(Doc()->GetPageCount(), 4);
    // The copies land behind the current page at index 1, so they are at 2 and 3.
    for (LONG page : {2, 3}) {
        Doc()->GotoPageIndex(page, TRUE);
        EXPECT_EQ(List()->GetCount(), objects) << "page " << page + 1;
        EXPECT_EQ(Records(), source) << "page " << page + 1;
    }
    Doc()->GotoPageIndex(1, TRUE);
    EXPECT_EQ(List()->GetCount(), 0) << "the page the copies follow stays empty";
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Doc()->GetPageCount(), 2);
    Doc()->GotoPageIndex(0, TRUE);
    EXPECT_EQ(Records(), source);
}

TEST_F(PagesTest, CopiesOfTheCurrentPageBeforeIt)
{
    const std::vector<uint8_t> source = Records();
    // The copy goes in at index 0, ahead of its own source, which moves to 1. The contents must be
    // read from the right page even though its index shifts.
    EXPECT_EQ(InsertPages(Doc(), 0, 1, 0), 1);
    ASSERT_EQ(Doc()->GetPageCount(), 2);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 0);
    EXPECT_EQ(Records(), source) << "the copy";
    Doc()->GotoPageIndex(1, TRUE);
    EXPECT_EQ(Records(), source) << "the source";
}

TEST_F(PagesTest, DeletingTheLastTwoOfThreeLeavesOnePageAndTheCommandOff)
{
    AddPages(2);
    const std::vector<LONG> before = PageRecords();
    Doc()->GotoPageIndex(2, TRUE);
    EXPECT_TRUE(Enabled(editcmd::kDeletePage));
    PageCommand(editcmd::kDeletePage, {[](HWND h) {
                    // Pages 2 and 3 in the dialog are indices 1 and 2.
                    Set(h, CDeletePagesDialog::IDC_FROM, "2");
                    Set(h, CDeletePagesDialog::IDC_TO, "3");
                    Ok(h);
                }});
    ASSERT_EQ(Doc()->GetPageCount(), 1);
    EXPECT_EQ(Doc()->GetCurrentPageRecord(), before[0]);
    // A document keeps at least one page, so the command goes off once a single page is left.
    EXPECT_FALSE(Enabled(editcmd::kDeletePage));
    CString name;
    Commands().GetUndoName(name);
    EXPECT_STREQ(name, "Delete Pages");
    EXPECT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(PageRecords(), before);
    EXPECT_EQ(Doc()->GetCurrentPageIndex(), 2) << "the range's last page shows";
    EXPECT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(Doc()->GetPageCount(), 1);
}

TEST_F(PagesTest, CancelAndRangesThatCannotBeLeaveThePages)
{
    AddPages(2);
    const std::vector<LONG> before = PageRecords();
    PageCommand(editcmd::kInsertPage, {[](HWND h) { ::PostMessage(h, WM_COMMAND, IDCANCEL, 0); }});
    PageCommand(editcmd::kDeletePage, {[](HWND h) { ::PostMessage(h, WM_COMMAND, IDCANCEL, 0); }});
    // With three pages the valid indices are 0 to 2. The first range covers them all, the second
    // runs backwards, and the third ends one past the last.
    EXPECT_FALSE(DeletePages(Doc(), 0, 2)) << "every page";
    EXPECT_FALSE(DeletePages(Doc(), 2, 1));
    EXPECT_FALSE(DeletePages(Doc(), 1, 3));
    EXPECT_EQ(InsertPages(Doc(), 4, 1), 0) << "beyond the end";
    EXPECT_EQ(InsertPages(Doc(), 0, 1, 7), 0) << "a copy of no page";
    EXPECT_EQ(PageRecords(), before);
    // Cancelled and refused commands must not leave an empty step behind for the user to undo.
    EXPECT_EQ(Commands().GetCount(), 0);
}

// A dialog's fields, OK, and what it answers: the message, and the edit given the focus.
struct DialogCase {
    const char* name;
    // Chooses the dialog, and with it what the next two fields mean.
    bool insert;
    const char* first;   // count or from
    const char* second;  // copy page or to ("" leaves it)
    int message;         // 0: the dialog closes
    int focus;
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class PageDialogTest : public PagesTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(PageDialogTest, AWrongNumberIsToldAndKeepsTheDialogOpen)
{
    const DialogCase& c = GetParam();
    AddPages(3);  // four pages
    // Has to exist before the command runs, since the message comes up while the dialog is still
    // open.
    ScriptedMessageBoxes boxes;
    int focus = 0;
    bool secondRound = false;
    const int firstId = c.insert ? CInsertPagesDialog::IDC_COUNT : CDeletePagesDialog::IDC_FROM;
    const int secondId = c.insert ? CInsertPagesDialog::IDC_PAGE : CDeletePagesDialog::IDC_TO;
    PageCommand(c.insert ? editcmd::kInsertPage : editcmd::kDeletePage,
                {[&](HWND h) {
                     Set(h, firstId, c.first);
                     // An empty second entry leaves that field as the dialog set it, and for an
                     // insert it also leaves the choice of empty pages.
                     if (*c.second) {
                         if (c.insert)
                             ::CheckRadioButton(h, CInsertPagesDialog::IDC_BLANK, CInsertPagesDialog::IDC_COPY,
                                                CInsertPagesDialog::IDC_COPY);
                         Set(h, secondId, c.second);
                     }
                     Ok(h);
                 },
                 [&](HWND h) {
                     // Still open: where the focus went, then away.
                     secondRound = true;
                     // Read while the dialog is open, as the focus is lost with its window. This
                     // step runs only if OK was refused; a valid entry closes the dialog after the
                     // first step.
                     focus = ::GetDlgCtrlID(::GetFocus());
                     ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
                 }});
    if (c.message == 0) {
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_FALSE(secondRound);
        // Any change from four pages will do, as the cases differ: 99 new pages give 103, one copy
        // gives 5, and deleting 2 to 4 leaves 1.
        EXPECT_NE(Doc()->GetPageCount(), 4);
        return;
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    char expected[128] = {};
    ::LoadString(AfxGetResourceHandle(), static_cast<UINT>(c.message), expected, sizeof expected);
    std::string want = expected;
    // This message has the page limits filled in, so the stored string would not match and the
    // finished text is spelled out for four pages.
    if (c.message == pagemsg::kRange)
        want = "Enter a page number from 1 to 4.";
    EXPECT_EQ(boxes.Shown()[0].text, want);
    EXPECT_TRUE(secondRound);
    EXPECT_EQ(focus, c.focus);
    EXPECT_EQ(Doc()->GetPageCount(), 4);
}

// Counts from 1 to 99 are accepted, and text that is no number is refused like one out of range.
// The order of the checks shows in "delete_backwards_to_0": 3 to 0 is both backwards and out of
// range, and the backwards message wins. In "delete_from_0" the range runs forwards, so the range
// message appears, with the focus on the first field.
INSTANTIATE_TEST_SUITE_P(
    Checks, PageDialogTest,
    ::testing::Values(
        DialogCase{"insert_100", true, "100", "", pagemsg::kCount, CInsertPagesDialog::IDC_COUNT},
        DialogCase{"insert_0", true, "0", "", pagemsg::kCount, CInsertPagesDialog::IDC_COUNT},
        DialogCase{"insert_words", true, "many", "", pagemsg::kCount, CInsertPagesDialog::IDC_COUNT},
        DialogCase{"insert_99", true, "99", "", 0, 0},
        DialogCase{"copy_of_page_5", true, "1", "5", pagemsg::kRange, CInsertPagesDialog::IDC_PAGE},
        DialogCase{"copy_of_page_0", true, "1", "0", pagemsg::kRange, CInsertPagesDialog::IDC_PAGE},
        DialogCase{"copy_of_page_4", true, "1", "4", 0, 0},
        DialogCase{"delete_all", false, "1", "4", pagemsg::kEveryPage, CDeletePagesDialog::IDC_FROM},
        DialogCase{"delete_backwards", false, "3", "2", pagemsg::kBackwards, CDeletePagesDialog::IDC_FROM},
        DialogCase{"delete_backwards_to_0", false, "3", "0", pagemsg::kBackwards, CDeletePagesDialog::IDC_FROM},
        DialogCase{"delete_past_the_end", false, "2", "5", pagemsg::kRange, CDeletePagesDialog::IDC_TO},
        DialogCase{"delete_from_0", false, "0", "1", pagemsg::kRange, CDeletePagesDialog::IDC_FROM},
        DialogCase{"delete_words", false, "two", "3", pagemsg::kRange, CDeletePagesDialog::IDC_FROM},
        DialogCase{"delete_2_to_4", false, "2", "4", 0, 0}));

TEST_F(PagesTest, TypingAPageAsksForCopiesAndEmptyPagesPutItsNumberAside)
{
    AddPages(2);
    Doc()->GotoPageIndex(1, TRUE);
    std::string onOpen, afterEmpty, afterCopy;
    UINT copyChecked = 0;
    PageCommand(editcmd::kInsertPage,
                {[&](HWND h) {
                     onOpen = ItemText(h, CInsertPagesDialog::IDC_PAGE);
                     ::CheckRadioButton(h, CInsertPagesDialog::IDC_BLANK, CInsertPagesDialog::IDC_COPY,
                                        CInsertPagesDialog::IDC_COPY);
                     ::SendMessage(h, WM_COMMAND, CInsertPagesDialog::IDC_COPY, 0);
                     // CheckRadioButton only sets the marks and does not notify the dialog, so the
                     // click's command is sent by hand. As it is sent and not posted, the field is
                     // already filled in here.
                     afterCopy = ItemText(h, CInsertPagesDialog::IDC_PAGE);
                     ::SetDlgItemText(h, CInsertPagesDialog::IDC_PAGE, "3");
                     ::CheckRadioButton(h, CInsertPagesDialog::IDC_BLANK, CInsertPagesDialog::IDC_COPY,
                                        CInsertPagesDialog::IDC_BLANK);
                     ::SendMessage(h, WM_COMMAND, CInsertPagesDialog::IDC_BLANK, 0);
                     // The 3 set just before must be gone again, since empty pages have no page to
                     // copy.
                     afterEmpty = ItemText(h, CInsertPagesDialog::IDC_PAGE);
                     // Typed into the page edit (it has the focus): the copy choice comes on.
                     HWND edit = ::GetDlgItem(h, CInsertPagesDialog::IDC_PAGE);
                     ::SetFocus(edit);
                     ::SendMessage(edit, WM_CHAR, '1', 1);
                     // The edit control tells the dialog of the change while it handles the
                     // character, so the choice can be read as soon as SendMessage returns.
                     copyChecked = ::IsDlgButtonChecked(h, CInsertPagesDialog::IDC_COPY);
                     ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
                 }});
    EXPECT_EQ(onOpen, "") << "empty pages to begin with";
    // The current page has index 1, which the dialog shows as 2.
    EXPECT_EQ(afterCopy, "2") << "the current page";
    EXPECT_EQ(afterEmpty, "");
    EXPECT_EQ(copyChecked, UINT(BST_CHECKED));
}

}  // namespace
