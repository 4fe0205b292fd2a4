// The object dialogs of a project's window over its selection, reached through the commands the
// Arrange menu sends to the view: the position sheet placing the selected objects as one step on
// the document's undo list, Cancel and a selection that changed under the sheet leaving every
// record as it was, and the command offered only for a selection that may be placed.
#include "controls/objectdialogs/objectdialogs.h"

#include "controls/sheets/positionsheet.h"
#include "storage/namedrecord.h"
#include "tests/platform/user/find_window.h"
#include "tests/view/editing/editing_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class ObjectDialogsTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        RegisterObjectDialogs();
        previous = AfxGetResourceHandle();
        AfxSetResourceHandle(module);
    }
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        AfxSetResourceHandle(previous);
        EditingTest::TearDown();
    }
    // The command as the menu item sends it, with the steps run on the sheet.
    void Command(UINT id, std::vector<std::function<void(HWND)>> steps)
    {
        ScriptModalDialogs(std::move(steps));
        view->SendMessage(WM_COMMAND, id, 0);
        driver.RunUntilIdle();
    }
    // A click on the control of the id on the sheet's shown page.
    void ClickIn(HWND root, int id)
    {
        HWND control = orvtest::FindVisibleDescendant(root, id);
        ASSERT_TRUE(control) << id;
        driver.Click(TestDriver::At(control, 4, 4));
        driver.RunUntilIdle();
    }
    // Whether the view offers the command now.
    bool Offered(UINT id)
    {
        struct Probe : CCmdUI {
            bool enabled = false;
            void Enable(BOOL on) override { enabled = on != 0; }
        } probe;
        probe.m_nID = id;
        EXPECT_TRUE(ObjectDialogCommand(view, id, &probe));
        return probe.enabled;
    }

    HINSTANCE previous{};
};

TEST_F(ObjectDialogsTest, ThePositionSheetPlacesTheSelectionAsOneStep)
{
    Pick({0, 1});
    const std::vector<uint8_t> start = Records();
    const RECT first = At(0)->GetRect(), second = At(1)->GetRect();
    // Cancel after a choice: nothing changes, nothing is recorded.
    Command(objectdlgcmd::kPosition, {[&](HWND dlg) {
                ClickIn(dlg, IDC_POS_V_BOTTOM);
                PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
            }});
    EXPECT_EQ(Records(), start);
    EXPECT_EQ(Commands().GetCount(), 0);
    // Both bottoms on the page's bottom edge, then OK.
    Command(objectdlgcmd::kPosition, {[&](HWND dlg) {
                ClickIn(dlg, IDC_POS_V_BOTTOM);
                PostMessage(dlg, WM_COMMAND, IDOK, 0);
            }});
    RECT panel{};
    Doc()->GetPanelBounds(&panel, -1);
    EXPECT_EQ(At(0)->GetRect().bottom, panel.bottom);
    EXPECT_EQ(At(1)->GetRect().bottom, panel.bottom);
    EXPECT_EQ(At(0)->GetRect().bottom - At(0)->GetRect().top, first.bottom - first.top);
    EXPECT_EQ(At(1)->GetRect().left, second.left);
    ASSERT_EQ(Commands().GetCount(), 1);
    EXPECT_EQ(Commands().GetUndoCommand()->m_nameId, static_cast<UINT>(cmdname::kPosition));
    EXPECT_TRUE(Doc()->IsModified());
    const std::vector<uint8_t> placed = Records();
    ASSERT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(Records(), start);
    ASSERT_TRUE(RedoEdit(Doc()));
    EXPECT_EQ(Records(), placed);
}

// An object that an inset layout places is placed by hand through the sheet: it leaves the
// layout (which would put it back), and Undo binds it again.
TEST_F(ObjectDialogsTest, AnObjectPlacedThroughTheSheetLeavesItsInsetLayout)
{
    InsetArea area;
    area.m_right = area.m_bottom = 100;
    const LONG layout = AddLayoutRecordRef(Doc()->GetDatabase(), "Inset", 1, &area, 1);
    ASSERT_GT(layout, 0);
    At(0)->m_common.m_layoutRecord = layout;  // holds the use just made
    At(1)->SetLayoutRecord(0);
    Pick({0, 1});
    const std::vector<uint8_t> start = Records();
    Command(objectdlgcmd::kPosition, {[&](HWND dlg) {
                ClickIn(dlg, IDC_POS_H_LEFT);
                PostMessage(dlg, WM_COMMAND, IDOK, 0);
            }});
    ASSERT_EQ(Commands().GetCount(), 1);
    EXPECT_EQ(At(0)->GetRect().left, 0);
    EXPECT_EQ(At(0)->m_common.m_layoutRecord, -2);
    ASSERT_TRUE(UndoEdit(Doc()));
    EXPECT_EQ(At(0)->m_common.m_layoutRecord, layout);
    EXPECT_EQ(Records(), start);
    // The layout record is still there for it.
    ERRORCODE error = 0;
    CDatabaseRecord* record = Doc()->GetDatabase()->LockRecord(layout, &error, RECORD_INSET_LAYOUT, TRUE);
    EXPECT_TRUE(record);
    if (record)
        ReleaseRecordReadOnly(record);
}

TEST_F(ObjectDialogsTest, TheSizeItemOpensTheSizePageAndOneObjectHasNoAlignPage)
{
    Pick({2});
    int pages = 0, shown = -1;
    Command(objectdlgcmd::kSize, {[&](HWND dlg) {
                auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandle(dlg));
                ASSERT_TRUE(sheet);
                pages = sheet->GetPageCount();
                shown = sheet->GetActiveIndex();
                ClickIn(dlg, IDC_SIZE_W_FULL);
                PostMessage(dlg, WM_COMMAND, IDOK, 0);
            }});
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(shown, 1);
    RECT panel{};
    Doc()->GetPanelBounds(&panel, -1);
    EXPECT_EQ(At(2)->GetRect().right - At(2)->GetRect().left, panel.right - panel.left);
    EXPECT_EQ(Commands().GetCount(), 1);
}

TEST_F(ObjectDialogsTest, ASelectionThatChangesUnderTheSheetIsLeftAlone)
{
    Pick({0, 1});
    const std::vector<uint8_t> start = Records();
    Command(objectdlgcmd::kPosition, {[&](HWND dlg) {
                ClickIn(dlg, IDC_POS_H_RIGHT);
                // Something takes an object out of the selection (it is deleted) meanwhile.
                DeselectObject(Doc(), At(1));
                PostMessage(dlg, WM_COMMAND, IDOK, 0);
            }});
    EXPECT_EQ(Records(), start);
    EXPECT_EQ(Commands().GetCount(), 0);
}

TEST_F(ObjectDialogsTest, OfferedOnlyForASelectionThatMayBePlaced)
{
    DeselectAll(Doc());
    EXPECT_FALSE(Offered(objectdlgcmd::kPosition));
    EXPECT_FALSE(Offered(objectdlgcmd::kSize));
    // Sent anyway, it does nothing.
    const std::vector<uint8_t> start = Records();
    view->SendMessage(WM_COMMAND, objectdlgcmd::kPosition, 0);
    EXPECT_EQ(Records(), start);
    Pick({0});
    EXPECT_TRUE(Offered(objectdlgcmd::kPosition));
    EXPECT_TRUE(Offered(objectdlgcmd::kSize));
}

}  // namespace
