// The shape choice dialog in the program: the Add bar's shapes button opens the shape gallery,
// whose More row opens the dialog with every gallery shape listed. A double click on a line
// chooses that shape, and a drag draws it; opened again, Escape keeps the shape chosen.
#include "app/mainframe.h"
#include "controls/definitions/galleryshapefile.h"
#include "controls/definitions/shapelists.h"
#include "controls/gallery/galleries.h"
#include "controls/gallery/popupwnd.h"
#include "controls/gallery/shapepickers.h"
#include "controls/pickers/shapelistboxes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/shapeobject.h"
#include "platform/user/dialog.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

class ShapeChoiceInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    void TearDown() override { SetModalDialogHook(nullptr); }
    // The Add bar's shapes button, then a click on the gallery's More row with the step run on
    // the dialog it opens.
    void ThroughMore(std::function<void(HWND)> step)
    {
        ClickBarButton(Frame()->GetAddBar(), 32881);
        CShapePicker& shapes = GetShapePicker();
        ASSERT_TRUE(::IsWindowVisible(shapes.GetSafeHwnd())) << "the shapes button opens the gallery";
        const RECT more = shapes.CellRect(kMoreCell);
        ASSERT_FALSE(::IsRectEmpty(&more)) << "the gallery has its More row";
        bool shown = false;
        ScriptModalDialogs({[&](HWND dlg) {
            shown = true;
            step(dlg);
        }});
        driver.Click(TestDriver::At(shapes.GetSafeHwnd(), (more.left + more.right) / 2, (more.top + more.bottom) / 2));
        Idle();
        SetModalDialogHook(nullptr);
        ASSERT_TRUE(shown) << "More opens the shape choice dialog";
    }
};

TEST_F(ShapeChoiceInProgramTest, TheGallerysMoreListsTheShapesAndADoubleClickChoosesTheShapeDrawn)
{
    // The shape gallery's definitions beside the program, as an installation has them.
    std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/resources/definitions/ORVSHAPE.DAT",
                               dir.File("install/ORVSHAPE.DAT"));
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    const CGalleryShapeList& gallery = GetGalleryShapeList();

    // A double click on the fourth line.
    LRESULT listed = 0;
    ThroughMore([&](HWND dlg) {
        listed = ::SendMessage(::GetDlgItem(dlg, IDC_SHAPE_CHOICE_LIST), LB_GETCOUNT, 0, 0);
        HWND list = ::GetDlgItem(dlg, IDC_SHAPE_CHOICE_LIST);
        ::SendMessage(list, LB_SETTOPINDEX, 0, 0);
        driver.RunUntilIdle();
        const std::string shot = dir.Picture("shape_choice_in_program.png");
        ASSERT_TRUE(TestDriver::Screenshot(dlg, shot));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/shape_choice_in_program.png");
        ClickListRow(list, 3, true);
        driver.RunUntilIdle();
    });
    ASSERT_GT(gallery.GetSize(), 3) << "the gallery read its shapes when it opened";
    EXPECT_EQ(listed, gallery.GetSize()) << "every gallery shape is listed";
    ASSERT_TRUE(view->m_currentShape.m_name);
    EXPECT_EQ(std::string(view->m_currentShape.m_name), std::string(gallery.GetShape(3)->m_name))
        << "the view draws the shape chosen";
    const int count = ActiveProject()->GetCurrentObjectList()->GetCount();
    EXPECT_EQ(view->GetEventHandler(), &CreationToolHandler) << "the shape tool waited for the dialog's pick";
    DragIn(view, POINT{200, 320}, POINT{330, 440});
    ASSERT_EQ(ActiveProject()->GetCurrentObjectList()->GetCount(), count + 1);
    auto* drawn = dynamic_cast<CShapeObject*>(ActiveProject()->GetCurrentObjectList()->Last());
    ASSERT_TRUE(drawn);
    EXPECT_GT(drawn->m_shape.m_shapeRecord, 0);

    // Opened again on that shape, another line picked by Down and then Escape: the shape stays.
    LRESULT current = -1;
    ThroughMore([&](HWND dlg) {
        HWND list = ::GetDlgItem(dlg, IDC_SHAPE_CHOICE_LIST);
        current = ::SendMessage(list, LB_GETCURSEL, 0, 0);
        ::SetFocus(list);
        driver.Key(VK_DOWN);
        driver.RunUntilIdle();
        EXPECT_EQ(::SendMessage(list, LB_GETCURSEL, 0, 0), 4) << "Down moves to the next line";
        driver.Key(VK_ESCAPE);
    });
    EXPECT_EQ(current, 3) << "the dialog opens on the shape chosen";
    ASSERT_TRUE(view->m_currentShape.m_name);
    EXPECT_EQ(std::string(view->m_currentShape.m_name), std::string(gallery.GetShape(3)->m_name));
}

}  // namespace
