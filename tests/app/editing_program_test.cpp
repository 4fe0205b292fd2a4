// Editing in the program as a person does it: drawing objects, taking them back and doing them
// again from the Edit menu and with Ctrl+Z and Ctrl+Y, a rubber band around two objects, the
// Arrange menu grouping and flipping them, a drag moving the group, Delete with its question.
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/user/messagebox.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/core/typeviews.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class EditingInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void Drag(POINT from, POINT to)
    {
        driver.Press(from);
        driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        driver.MoveMouse(to);
        driver.Release(to);
        Idle();
    }
    void DrawRectangle(COrvView* view, POINT from, POINT to)
    {
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
        Drag(TestDriver::At(view->GetSafeHwnd(), from.x, from.y), TestDriver::At(view->GetSafeHwnd(), to.x, to.y));
    }
    // A menu of the menu bar and one of its items by their underlined keys.
    void Menu(UINT menu, UINT item)
    {
        driver.KeyWith(VK_MENU, menu);
        driver.Then([this, item] { driver.Key(item); });
        Idle();
    }
    void Ctrl(UINT key)
    {
        driver.KeyWith(VK_CONTROL, key);
        Idle();
    }
    int Count(COrvDoc* doc) const { return doc->GetCurrentObjectList()->GetCount(); }
};

TEST_F(EditingInProgramTest, ObjectsAreDrawnTakenBackGroupedFlippedMovedAndDeleted)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_POSTER);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    const int before = Count(doc);

    DrawRectangle(view, POINT{300, 150}, POINT{380, 230});
    ASSERT_EQ(Count(doc), before + 1);
    EXPECT_EQ(GetSelection(doc).size(), 1u) << "the new rectangle is selected";
    // Edit > Undo takes the rectangle away, Ctrl+Y brings it back, Ctrl+Z again, Edit > Redo.
    Menu('E', 'U');
    EXPECT_EQ(Count(doc), before);
    Ctrl('Y');
    EXPECT_EQ(Count(doc), before + 1);
    Ctrl('Z');
    EXPECT_EQ(Count(doc), before);
    Menu('E', 'R');
    EXPECT_EQ(Count(doc), before + 1);

    DrawRectangle(view, POINT{400, 260}, POINT{460, 330});
    ASSERT_EQ(Count(doc), before + 2);
    // A rubber band from an empty place around both.
    Drag(TestDriver::At(view->GetSafeHwnd(), 280, 130), TestDriver::At(view->GetSafeHwnd(), 480, 350));
    ASSERT_EQ(GetSelection(doc).size(), 2u);
    ExpectLooks("editing_two_selected.png");

    Menu('A', 'G');
    ASSERT_EQ(Count(doc), before + 1) << "Arrange > Group made one object of the two";
    CPageObject* group = GetFirstSelected(doc);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetType(), OBJECT_GROUP);
    Menu('A', 'H');
    EXPECT_TRUE(group->IsFlippedH()) << "Arrange > Flip Horizontally";
    ExpectLooks("editing_grouped_flipped.png");

    // The group dragged by one of its rectangles, then the move taken back.
    const RECT placed = group->GetBounds();
    const RECT member = static_cast<CGroupObject*>(group)->m_members.First()->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    const POINT inside{rc.DocToDeviceX((member.left + member.right) / 2),
                       rc.DocToDeviceY((member.top + member.bottom) / 2)};
    Drag(TestDriver::At(view->GetSafeHwnd(), inside.x, inside.y),
         TestDriver::At(view->GetSafeHwnd(), inside.x - 60, inside.y + 40));
    EXPECT_LT(group->GetBounds().left, placed.left);
    Ctrl('Z');
    EXPECT_EQ(group->GetBounds().left, placed.left);
    EXPECT_EQ(group->GetBounds().top, placed.top);

    // Delete asks first; Yes deletes, and the step can be taken back.
    {
        ScriptedMessageBoxes boxes({IDYES});
        driver.Key(VK_DELETE);
        Idle();
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, "Delete the selected group?");
    }
    EXPECT_EQ(Count(doc), before);
    Ctrl('Z');
    EXPECT_EQ(Count(doc), before + 1);
}

}  // namespace
