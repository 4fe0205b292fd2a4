// The object dialogs in the program: a rectangle drawn on a card, picked with the mouse, placed
// on the page's right edge through Arrange > Position... from the keyboard, undone with Ctrl+Z;
// and Arrange > Size... giving it the page's width.
#include "controls/objectdialogs/objectdialogs.h"
#include "controls/sheets/positionsheet.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "platform/user/dialog.h"
#include "tests/app/support/program_fixture.h"
#include "tests/platform/user/find_window.h"
#include "tests/support/png_fixture.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ObjectDialogsInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void TearDown() override { SetModalDialogHook(nullptr); }
    // A rectangle dragged out with the drawing bar's tool; the new object.
    CPlacedObject* DrawRectangle(COrvView* view)
    {
        ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
        const POINT from = TestDriver::At(view->GetSafeHwnd(), 300, 150);
        const POINT to = TestDriver::At(view->GetSafeHwnd(), 360, 200);
        driver.Press(from);
        driver.MoveMouse(to);
        driver.Release(to);
        Idle();
        CPageObjectList* list = ActiveProject()->GetCurrentObjectList();
        return list->GetCount() ? dynamic_cast<CPlacedObject*>(list->GetAt(list->GetCount() - 1)) : nullptr;
    }
    // Picks the menu item by its underlined keys (Alt, then each key), with the steps run on the
    // sheet it opens.
    void Pick(std::vector<UINT> keys, std::vector<std::function<void(HWND)>> steps)
    {
        ScriptModalDialogs(std::move(steps));
        driver.KeyWith(VK_MENU, keys[0]);
        for (size_t i = 1; i < keys.size(); ++i)
            driver.Then([this, key = keys[i]] { driver.Key(key); });
        Idle();
    }
    // A click on a control of the sheet's shown page.
    void ClickOnPage(HWND sheet, int id)
    {
        HWND control = orvtest::FindVisibleDescendant(sheet, id);
        ASSERT_TRUE(control) << id;
        driver.Click(TestDriver::At(control, 4, 4));
        driver.RunUntilIdle();
    }
};

TEST_F(ObjectDialogsInProgramTest, ArrangePositionPlacesThePickedRectangleAndUndoTakesItBack)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CPlacedObject* box = DrawRectangle(view);
    ASSERT_TRUE(box);
    COrvDoc* doc = ActiveProject();
    // Picked with a click in its middle.
    DeselectAll(doc);
    const POINT middle = TestDriver::At(view->GetSafeHwnd(), 330, 175);
    driver.Click(middle);
    Idle();
    ASSERT_TRUE(IsObjectSelected(doc, box));
    const RECT before = box->GetRect();
    RECT panel{};
    doc->GetPanelBounds(&panel, -1);
    bool shown = false;
    Pick({'A', 'I'}, {[&](HWND dlg) {
             shown = true;
             ClickOnPage(dlg, IDC_POS_H_RIGHT);
             const std::string shot = dir.Picture("position_in_program.png");
             ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
             orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/fixtures/position_in_program.png");
             PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    ASSERT_TRUE(shown) << "Arrange > Position... opens the sheet";
    EXPECT_EQ(box->GetRect().right, panel.right);
    EXPECT_EQ(box->GetRect().right - box->GetRect().left, before.right - before.left);
    EXPECT_EQ(box->GetRect().top, before.top);
    // Ctrl+Z takes it back.
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_TRUE(::EqualRect(&box->GetRect(), &before));
}

TEST_F(ObjectDialogsInProgramTest, ArrangeSizeOpensOnTheSizePage)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CPlacedObject* box = DrawRectangle(view);
    ASSERT_TRUE(box);
    COrvDoc* doc = ActiveProject();
    DeselectAll(doc);
    SelectObject(doc, box);
    RECT panel{};
    doc->GetPanelBounds(&panel, -1);
    Pick({'A', 'Z'}, {[&](HWND dlg) {
             ClickOnPage(dlg, IDC_SIZE_W_FULL);
             PostMessage(dlg, WM_COMMAND, IDOK, 0);
         }});
    EXPECT_EQ(box->GetRect().right - box->GetRect().left, panel.right - panel.left);
    // With nothing picked, the items do nothing.
    DeselectAll(doc);
    const RECT now = box->GetRect();
    bool opened = false;
    Pick({'A', 'I'}, {[&](HWND dlg) {
             opened = true;
             PostMessage(dlg, WM_COMMAND, IDCANCEL, 0);
         }});
    EXPECT_FALSE(opened);
    EXPECT_TRUE(::EqualRect(&box->GetRect(), &now));
    driver.Key(VK_ESCAPE);
    Idle();
}

}  // namespace
