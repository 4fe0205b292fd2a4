// The document view in the program: each project type shows in its own view, the keys zoom,
// and the drawing tools' commands (as the tool bar sends them to the main window) make
// objects with the mouse.
#include "pageobjects/pageobjectlist.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/core/typeviews.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ViewInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    COrvView* ActiveView() const
    {
        CMDIChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
        return child ? dynamic_cast<COrvView*>(child->GetActiveView()) : nullptr;
    }
    std::string Fixture(const std::string& name) const
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name;
    }
    void ExpectLooks(const std::string& name)
    {
        Idle();
        const std::string shot = dir.Picture(name);
        ASSERT_TRUE(TestDriver::Screenshot(Frame()->GetSafeHwnd(), shot));
        orvtest::ExpectPngMatchesFixture(shot, Fixture(name));
    }
};

TEST_F(ViewInProgramTest, ACardACalendarAndABannerShowInTheirOwnViews)
{
    ASSERT_TRUE(Start());
    struct Case {
        INT16 type;
        const char* picture;
        const char* viewClass;
    };
    for (const Case& c : {Case{PROJECT_CARD, "card_view.png", "CCardView"},
                          Case{PROJECT_CALENDAR, "calendar_view.png", "CCalendarView"},
                          Case{PROJECT_BANNER, "banner_view.png", "CBannerView"}}) {
        // A calendar's orientation and date steps, the card's orientation.
        NewProject(c.type, c.type == PROJECT_CALENDAR ? std::vector<std::vector<int>>{{}, {}}
                                                      : std::vector<std::vector<int>>{{}});
        COrvView* view = ActiveView();
        ASSERT_TRUE(view) << c.picture;
        EXPECT_STREQ(view->GetRuntimeClass()->m_lpszClassName, c.viewClass);
        EXPECT_EQ(view->GetZoomLevel(), zoom::kWholePage) << "a project opens on its whole page";
        ExpectLooks(c.picture);
        app->CloseAllDocuments(TRUE);
        Idle();
    }
}

TEST_F(ViewInProgramTest, PlusAndMinusZoomAndTheDrawingToolsMakeObjects)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    const double whole = view->GetZoomFactor();
    ::PostMessage(view->GetSafeHwnd(), WM_CHAR, '+', 1);
    Idle();
    EXPECT_GT(view->GetZoomFactor(), whole * 1.4);
    ::PostMessage(view->GetSafeHwnd(), WM_CHAR, '-', 1);
    Idle();
    EXPECT_NEAR(view->GetZoomFactor(), whole, whole * 0.02);
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(doc);
    const int before = doc->GetCurrentObjectList()->GetCount();
    // The rectangle button of the drawing bar, then a drag across the front.
    ::SendMessage(Frame()->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
    EXPECT_EQ(view->GetEventHandler(), CreationToolHandler);
    const POINT from = TestDriver::At(view->GetSafeHwnd(), 300, 150);
    const POINT to = TestDriver::At(view->GetSafeHwnd(), 420, 260);
    driver.Press(from);
    driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
    driver.MoveMouse(to);
    driver.Release(to);
    Idle();
    EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), before + 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    ExpectLooks("card_rectangle.png");
}

TEST_F(ViewInProgramTest, TheViewMenusZoomItemsSetTheirLevels)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    // View > Zoom > the item by its underlined key, as a person picks it from the keyboard.
    struct Case {
        char key;
        int level;
    };
    for (const Case& c : {Case{'0', zoom::k200}, Case{'1', zoom::k100}, Case{'4', zoom::k400}, Case{'P', zoom::kWholePage}}) {
        driver.KeyWith(VK_MENU, 'V');
        driver.Then([this] { driver.Key('Z'); });
        driver.Then([this, key = c.key] { driver.Key(key); });
        Idle();
        EXPECT_EQ(view->GetZoomLevel(), c.level) << c.key;
        EXPECT_EQ(driver.PendingSteps(), 0u) << c.key;
    }
}

}  // namespace
