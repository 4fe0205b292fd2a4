// The document view in the program: each project type shows in its own view, the keys zoom,
// and the drawing tools' commands (as the tool bar sends them to the main window) make
// objects with the mouse.
#include "app/mainframe.h"
#include "controls/gallery/galleries.h"
#include "pageobjects/attributes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/shapeobject.h"
#include "tests/app/support/program_fixture.h"
#include "tests/support/png_fixture.h"
#include "view/core/typeviews.h"
#include "view/palettes/palettes.h"
#include "view/rulers/rulers.h"
#include "view/tools/viewtools.h"
#include "winkit/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class ViewInProgramTest : public ::testing::Test, public ProgramFixture {
protected:
    std::string Fixture(const std::string& name) const
    {
        return std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name;
    }
    // A button of one of the main window's bars, clicked as a person clicks it.
    static LONG Fill(CPageObject* object)
    {
        CObjectAttributes set(nullptr);
        object->GetAttributes(&set, FALSE);
        LONG v = 0x12345;
        set.Get(ATTR_FILL_COLOR, &v);
        return v;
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

TEST_F(ViewInProgramTest, TheRulersSwitchFromTheViewMenuAndTheirOwnMenu)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    CRulerWnd* top = GetViewRuler(view, CRulerWnd::kHorizontal);
    ASSERT_TRUE(top);
    EXPECT_TRUE(::IsWindowVisible(top->GetSafeHwnd())) << "a new user sees the rulers";
    // View > Rulers takes them away and the page gets the whole window.
    driver.KeyWith(VK_MENU, 'V');
    driver.Then([this] { driver.Key('R'); });
    Idle();
    EXPECT_FALSE(RulersShown());
    EXPECT_FALSE(::IsWindowVisible(top->GetSafeHwnd()));
    RECT client, inside;
    ::GetClientRect(view->GetSafeHwnd(), &client);
    view->GetViewRect(&inside);
    EXPECT_TRUE(::EqualRect(&client, &inside));
    EXPECT_EQ(GetSettingsService()->GetInt("Configuration", "ShowRulers", 1), 0) << "kept in the user's settings";
    driver.KeyWith(VK_MENU, 'V');
    driver.Then([this] { driver.Key('R'); });
    Idle();
    EXPECT_TRUE(RulersShown());
    EXPECT_TRUE(::IsWindowVisible(top->GetSafeHwnd()));

    // A right click on a ruler opens the rulers' menu; Snap to Rulers is picked from it.
    EXPECT_FALSE(SnapToRulersOn());
    RECT r;
    ::GetClientRect(top->GetSafeHwnd(), &r);
    driver.Click(TestDriver::At(top->GetSafeHwnd(), r.right / 2, r.bottom / 2), 2);
    driver.Then([this] { driver.Key('N'); });
    Idle();
    EXPECT_TRUE(SnapToRulersOn());
    EXPECT_EQ(driver.PendingSteps(), 0u);
    driver.Click(TestDriver::At(top->GetSafeHwnd(), r.right / 2, r.bottom / 2), 2);
    driver.Then([this] { driver.Key('N'); });
    Idle();
    EXPECT_FALSE(SnapToRulersOn());
}

TEST_F(ViewInProgramTest, TheWheelScrollsTheProjectAndWithControlZoomsIt)
{
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    ASSERT_TRUE(view);
    const double whole = view->GetZoomFactor();
    const POINT middle = TestDriver::At(view->GetSafeHwnd(), 300, 250);
    driver.KeyDown(VK_CONTROL);
    driver.Wheel(middle, 2);
    driver.KeyUp(VK_CONTROL);
    Idle();
    EXPECT_GT(view->GetZoomFactor(), whole * 2);
    ASSERT_TRUE(view->IsVScrollShown());
    const LONG top = view->GetVisibleRect().top;
    driver.Wheel(middle, -1);
    Idle();
    EXPECT_GT(view->GetVisibleRect().top, top) << "toward the user: the page moves up";
}

TEST_F(ViewInProgramTest, TheModifyBarsPalettesColourTheObjectAndTheShapesButtonDrawsAShape)
{
    // The program's shape gallery beside it, as it is installed.
    std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/resources/definitions/ORVSHAPE.DAT",
                               dir.File("install/ORVSHAPE.DAT"));
    ASSERT_TRUE(Start());
    NewProject(PROJECT_CARD);
    COrvView* view = ActiveView();
    COrvDoc* doc = ActiveProject();
    ASSERT_TRUE(view && doc);
    CMainFrame* frame = Frame();
    // A rectangle from the Add bar's rectangle button.
    ClickBarButton(frame->GetAddBar(), viewtool::kRectangleTool);
    EXPECT_EQ(view->GetEventHandler(), CreationToolHandler);
    EXPECT_EQ(view->m_createKind, OBJECT_RECTANGLE) << "the button with the rectangle makes rectangles";
    DragIn(view, POINT{300, 180}, POINT{420, 300});
    CPageObject* box = doc->GetCurrentObjectList()->Last();
    ASSERT_TRUE(box);
    ASSERT_EQ(box->GetType(), OBJECT_RECTANGLE);
    // The Modify bar's fill button opens the colour palette beside it.
    ClickBarButton(frame->GetModifyBar(), palettecmd::kFillColour);
    CColorPaletteWnd& palette = GetColorPalette(0);
    ASSERT_TRUE(::IsWindowVisible(palette.GetSafeHwnd()));
    RECT button{}, placed{};
    frame->GetModifyBar().GetItemRect(frame->GetModifyBar().ButtonIndexOf(palettecmd::kFillColour), &button);
    POINT right{button.right, 0};
    ::ClientToScreen(frame->GetModifyBar().GetSafeHwnd(), &right);
    ::GetWindowRect(palette.GetSafeHwnd(), &placed);
    EXPECT_EQ(placed.left, right.x) << "to the right of its button";
    ExpectLooks("card_palette.png");
    // A colour cell picked: the rectangle takes it.
    const RECT cell = palette.CellRect(7);
    driver.Click(TestDriver::At(palette.GetSafeHwnd(), (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    Idle();
    EXPECT_FALSE(::IsWindow(palette.GetSafeHwnd()));
    EXPECT_EQ(static_cast<DWORD>(Fill(box)), CColorPaletteWnd::TableColor(7));
    // Ctrl+Z takes the colour back, Ctrl+Y gives it again.
    const LONG picked = Fill(box);
    ::SetFocus(view->GetSafeHwnd());
    driver.KeyWith(VK_CONTROL, 'Z');
    Idle();
    EXPECT_NE(Fill(box), picked);
    driver.KeyWith(VK_CONTROL, 'Y');
    Idle();
    EXPECT_EQ(Fill(box), picked);

    // The Add bar's shapes button: the gallery opens and its pick is what a drag draws.
    ClickBarButton(frame->GetAddBar(), 32881);
    EXPECT_EQ(view->m_createKind, viewtool::kDrawnShapeKind);
    CShapePicker& shapes = GetShapePicker();
    ASSERT_TRUE(::IsWindowVisible(shapes.GetSafeHwnd()));
    const RECT first = shapes.CellRect(2);
    driver.Click(TestDriver::At(shapes.GetSafeHwnd(), (first.left + first.right) / 2, (first.top + first.bottom) / 2));
    Idle();
    ASSERT_TRUE(view->m_currentShape.m_name);
    DragIn(view, POINT{200, 320}, POINT{330, 440});
    auto* drawn = dynamic_cast<CShapeObject*>(doc->GetCurrentObjectList()->Last());
    ASSERT_TRUE(drawn);
    EXPECT_GT(drawn->m_shape.m_shapeRecord, 0);
    ExpectLooks("card_shape.png");
}

TEST_F(ViewInProgramTest, ACalendarAndABannerShowWithTheirRulersAndAPaletteOpen)
{
    ASSERT_TRUE(Start());
    struct Case {
        INT16 type;
        UINT palette;
        const char* picture;
    };
    for (const Case& c : {Case{PROJECT_CALENDAR, palettecmd::kLineStyle, "calendar_palette.png"},
                          Case{PROJECT_BANNER, palettecmd::kShadowStyle, "banner_palette.png"}}) {
        // A calendar's orientation and date steps, the banner's orientation.
        NewProject(c.type, c.type == PROJECT_CALENDAR ? std::vector<std::vector<int>>{{}, {}}
                                                      : std::vector<std::vector<int>>{{}});
        ASSERT_TRUE(ActiveView()) << c.picture;
        ClickBarButton(Frame()->GetModifyBar(), c.palette);
        EXPECT_TRUE(AnyPaletteOpen()) << c.picture;
        ExpectLooks(c.picture);
        driver.Key(VK_ESCAPE);
        Idle();
        EXPECT_FALSE(AnyPaletteOpen()) << c.picture;
        app->CloseAllDocuments(TRUE);
        Idle();
    }
}

}  // namespace
