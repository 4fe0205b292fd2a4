// The object dialogs in the program: a rectangle drawn on a card, picked with the mouse, placed
// on the page's right edge through Arrange > Position... from the keyboard, undone with Ctrl+Z;
// and Arrange > Size... giving it the page's width; over two rectangles of different sizes the
// sheet shows the sizes as mixed and has an align page, unreadable, negative and zero values typed
// into every field change nothing, Cancel after typing changes nothing, and a width typed in
// inches or percent is one step that Ctrl+Z takes back (the page's records compared byte for
// byte).
#include "controls/objectdialogs/objectdialogs.h"
#include "controls/sheets/positionsheet.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "tests/storage/support/failing_device.h"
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
    // Replaces a field's text of the shown page as a person types it.
    void TypeOnPage(HWND sheet, int id, const std::string& text)
    {
        HWND edit = orvtest::FindVisibleDescendant(sheet, id);
        ASSERT_TRUE(edit) << id;
        ClickAndType(edit, text);
    }
    static std::string FieldText(HWND sheet, int id)
    {
        HWND edit = orvtest::FindVisibleDescendant(sheet, id);
        char text[64] = {};
        if (edit)
            ::GetWindowText(edit, text, sizeof text);
        return text;
    }
    std::vector<uint8_t> Records()
    {
        CByteVectorDevice out;
        EXPECT_EQ(WriteObjectList(&out, ActiveProject()->GetCurrentObjectList()), 0);
        return out.Bytes();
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

TEST_F(ObjectDialogsInProgramTest, OnTwoRectanglesBadValuesAndCancelChangeNothingAndAWidthIsOneStep)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CPlacedObject* small = DrawRectangle(view);
    ASSERT_TRUE(small);
    ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
    DragIn(view, {200, 240}, {320, 300});
    CPageObjectList* list = ActiveProject()->GetCurrentObjectList();
    ASSERT_EQ(list->GetCount(), 2);
    auto* wide = dynamic_cast<CPlacedObject*>(list->GetAt(1));
    ASSERT_TRUE(wide);
    ASSERT_NE(wide->GetRect().right - wide->GetRect().left, small->GetRect().right - small->GetRect().left);
    // Both picked: a click on one, Shift and a click on the other.
    COrvDoc* doc = ActiveProject();
    DeselectAll(doc);
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 330, 175));
    Idle();
    driver.KeyDown(VK_SHIFT);
    driver.Click(TestDriver::At(view->GetSafeHwnd(), 260, 270));
    driver.KeyUp(VK_SHIFT);
    Idle();
    ASSERT_TRUE(IsObjectSelected(doc, small) && IsObjectSelected(doc, wide));
    const std::vector<uint8_t> start = Records();
    const CCommand* lastStep = DocumentCommands(doc).GetUndoCommand();

    // Every field given what is no length: letters, a sign alone, a negative or no size.
    Pick({'A', 'I'}, {[&](HWND dlg) {
             auto* sheet = dynamic_cast<CPositionObjectDialog*>(CWnd::FromHandle(dlg));
             ASSERT_TRUE(sheet);
             EXPECT_EQ(sheet->GetPageCount(), 3) << "several objects have the align page";
             EXPECT_EQ(FieldText(dlg, IDC_POS_H_FIELD), "") << "the two lefts differ";
             TypeOnPage(dlg, IDC_POS_H_FIELD, "x1");
             TypeOnPage(dlg, IDC_POS_V_FIELD, "-");
             sheet->SetActivePage(1);
             driver.RunUntilIdle();
             EXPECT_EQ(FieldText(dlg, IDC_SIZE_W_INCHES_FIELD), "") << "the two widths differ";
             EXPECT_EQ(FieldText(dlg, IDC_SIZE_H_PERCENT_FIELD), "");
             const std::string shot = dir.Picture("size_mixed_in_program.png");
             ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
             orvtest::ExpectPngMatchesFixture(shot, ORV_SOURCE_DIR "/tests/app/fixtures/size_mixed_in_program.png");
             TypeOnPage(dlg, IDC_SIZE_W_INCHES_FIELD, "wide");
             TypeOnPage(dlg, IDC_SIZE_W_PERCENT_FIELD, "-50");
             TypeOnPage(dlg, IDC_SIZE_H_INCHES_FIELD, "0");
             TypeOnPage(dlg, IDC_SIZE_H_PERCENT_FIELD, "1e");
             driver.Key(VK_RETURN);
         }});
    EXPECT_EQ(Records(), start) << "OK with nothing readable typed";
    EXPECT_EQ(DocumentCommands(doc).GetUndoCommand(), lastStep) << "and nothing recorded";

    // A width typed and then cancelled.
    Pick({'A', 'Z'}, {[&](HWND dlg) {
             TypeOnPage(dlg, IDC_SIZE_W_INCHES_FIELD, "2");
             driver.Key(VK_ESCAPE);
         }});
    EXPECT_EQ(Records(), start) << "Cancel";
    EXPECT_EQ(DocumentCommands(doc).GetUndoCommand(), lastStep);

    // Typed in inches and in percent of each one's own width, each one step.
    struct Typed {
        int field;
        const char* text;
        LONG smallWidth, wideWidth;
    };
    const LONG smallWidth = small->GetRect().right - small->GetRect().left;
    const LONG wideWidth = wide->GetRect().right - wide->GetRect().left;
    for (const Typed& t : {Typed{IDC_SIZE_W_INCHES_FIELD, "1.5", 2700, 2700},
                           Typed{IDC_SIZE_W_PERCENT_FIELD, "50", smallWidth / 2, wideWidth / 2}}) {
        SCOPED_TRACE(t.text);
        Pick({'A', 'Z'}, {[&](HWND dlg) {
                 TypeOnPage(dlg, t.field, t.text);
                 driver.Key(VK_RETURN);
             }});
        EXPECT_NEAR(small->GetRect().right - small->GetRect().left, t.smallWidth, 1);
        EXPECT_NEAR(wide->GetRect().right - wide->GetRect().left, t.wideWidth, 1);
        driver.KeyWith(VK_CONTROL, 'Z');
        Idle();
        EXPECT_EQ(Records(), start) << "Ctrl+Z takes the one step back";
    }
}

}  // namespace
