/*
 * Drives the creation tools and the zoom tool with simulated mouse and key input and checks the
 * objects, selection, zoom and pixels that come of it. Points are given in document units and
 * turned into driver points by At, using the view's present zoom and scroll. A gesture is followed
 * by Settle, so that the view has dealt with it before a test looks at the result. Added counts
 * objects against a baseline taken in SetUp, and tests that look at one new object at a time raise
 * that baseline themselves.
 */
#include "view/tools/viewtools.h"

#include "tests/view/core/view_fixture.h"
#include "view/selection/selection.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordtypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ToolTest : public ViewTest {
protected:
    void SetUp() override
    {
        // Text frames are made of the text engine's records.
        RegisterTextRecordTypes();
        RegisterFrameRecordTypes();
        RegisterTextFrameObjectTypes();
        ViewTest::SetUp();
        RegisterViewTools();

        // The expected rectangles and the 18-unit tolerance hold at 100 percent, so the zoom is
        // fixed before anything is measured.
        view->SetZoom(zoom::k100, TRUE);
        Settle();
        ::SetFocus(view->GetSafeHwnd());
        // Read last, so that objects already in the fixture's document are not taken for new ones
        // by Added.
        count = doc->GetCurrentObjectList()->GetCount();
    }
    // The render context is read on each call, so a point is good only until the next zoom or
    // scroll. The zoom test works out its points again after each change for that reason.
    POINT At(LONG x, LONG y) const
    {
        const CRenderContext& rc = view->GetRenderContext();
        return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y));
    }
    void Drag(POINT from, POINT to)
    {
        // The stop at the midpoint gives the tool a move with the button down before the end point
        // is reached, as a drag by hand would.
        driver.Press(from);
        driver.MoveMouse(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        driver.MoveMouse(to);
        driver.Release(to);
        Settle();
    }
    // A mouse move with no button down, as after every gesture.
    void Nudge()
    {
        POINT p{};
        ::GetCursorPos(&p);
        // One pixel aside, so that the pointer really changes place.
        driver.MoveMouse(POINT{p.x + 1, p.y});
        Settle();
    }
    // SendMessage returns only after the view has handled the command, so a test can check the
    // tool in force at once.
    void Command(UINT id) { ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0); }
    // An unchecked cast of the object at the end of the list. Tests assert Added first, so that
    // there is a new object to look at.
    CPlacedObject* Last() const { return static_cast<CPlacedObject*>(doc->GetCurrentObjectList()->Last()); }
    int Added() const { return doc->GetCurrentObjectList()->GetCount() - count; }
    // Within a pixel at 100 percent (18 document units at 100 pixels per inch).
    static void ExpectNear(const RECT& got, const RECT& want, const char* what)
    {
        EXPECT_NEAR(got.left, want.left, 18) << what;
        EXPECT_NEAR(got.top, want.top, 18) << what;
        EXPECT_NEAR(got.right, want.right, 18) << what;
        EXPECT_NEAR(got.bottom, want.bottom, 18) << what;
    }
    int count = 0;
};

TEST_F(ToolTest, EachKindIsMadeByADragFromCornerToCorner)
{
    struct Kind {
        UINT command;
        int16_t type;
    };
    LONG y = 1000;
    for (const Kind& k : {Kind{viewtool::kRectangleTool, OBJECT_RECTANGLE}, Kind{viewtool::kEllipseTool, OBJECT_ELLIPSE},
                          Kind{viewtool::kLineTool, OBJECT_LINE}, Kind{viewtool::kTextTool, OBJECT_TEXT_FRAME}}) {
        Command(k.command);
        EXPECT_EQ(view->GetEventHandler(), CreationToolHandler) << k.type;
        // Dragged from the bottom right to the top left: the same rectangle, the right way up.
        Drag(At(3600, y + 900), At(1800, y));
        ASSERT_EQ(Added(), 1) << k.type;
        EXPECT_EQ(Last()->GetType(), k.type);
        ExpectNear(Last()->GetBounds(), RECT{1800, y, 3600, y + 900}, "dragged");
        EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler) << "one object, then the tool goes";
        // The new object alone is selected; without its marks the screen is the page.
        EXPECT_EQ(GetSelection(doc.get()), std::vector<CPageObject*>{Last()}) << k.type;
        EXPECT_GT(Differences(Screen(), Direct()), 0u) << "its marks show";
        DeselectAll(doc.get());
        Settle();
        EXPECT_EQ(Differences(Screen(), Direct()), 0u) << k.type;
        // The object joins the baseline, so Added gives 1 again in the next round.
        ++count;
        // Objects 900 high at a distance of 1200 keep 300 units between them: the tops are 1000,
        // 2200, 3400 and 4600.
        y += 1200;
    }
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ToolTest, AClickMakesAnInchSquareOrATextFrameOfTheVisiblePanel)
{
    Command(viewtool::kRectangleTool);
    driver.Click(At(2000, 2000));
    Settle();
    ASSERT_EQ(Added(), 1);
    // An inch is 1800 units, so a click at 2000 puts the far edges at 3800.
    ExpectNear(Last()->GetBounds(), RECT{2000, 2000, 3800, 3800}, "an inch square");
    ++count;
    Command(viewtool::kTextTool);
    driver.Click(At(1000, 1000));
    Settle();
    ASSERT_EQ(Added(), 1);
    RECT panel, area;
    doc->GetPanelBounds(&panel, -1);
    ::IntersectRect(&area, &panel, &view->GetVisibleRect());
    const RECT frame = Last()->GetBounds();
    // The frame takes two thirds of the width and one third of the height of the panel's visible
    // part: 9000 by 6000 in view would give 6000 by 2000.
    EXPECT_NEAR(frame.right - frame.left, (area.right - area.left) * 2 / 3, 18);
    EXPECT_NEAR(frame.bottom - frame.top, (area.bottom - area.top) / 3, 18);
}

TEST_F(ToolTest, ShiftKeepsItSquareAndALineLevel)
{
    Command(viewtool::kEllipseTool);
    driver.KeyDown(VK_SHIFT);
    // The drag is 1800 wide and 900 high. The longer side counts, so the bottom edge lands at 3600
    // and not at 2700.
    Drag(At(1800, 1800), At(3600, 2700));
    driver.KeyUp(VK_SHIFT);
    ASSERT_EQ(Added(), 1);
    ExpectNear(Last()->GetBounds(), RECT{1800, 1800, 3600, 3600}, "a circle");
    ++count;
    Command(viewtool::kLineTool);
    driver.KeyDown(VK_SHIFT);
    Drag(At(1800, 5000), At(4500, 5300));
    driver.KeyUp(VK_SHIFT);
    ASSERT_EQ(Added(), 1);
    const RECT line = Last()->GetBounds();
    // Without Shift the 300 units between the two ends would show in the height.
    EXPECT_LE(line.bottom - line.top, 40) << "level";
    EXPECT_NEAR(line.right - line.left, 2700, 18);
}

TEST_F(ToolTest, EscapeDuringTheDragTakesTheHalfMadeObjectAway)
{
    Command(viewtool::kRectangleTool);
    driver.Press(At(1800, 1800));
    driver.MoveMouse(At(3000, 3000));
    driver.RunUntilIdle();
    // The object is in the document's list while the drag is still going on, so Escape has to take
    // it out again and not merely stop the drag.
    EXPECT_EQ(Added(), 1);
    driver.Key(VK_ESCAPE);
    // The button comes up after Escape and must not finish an object.
    driver.Release(At(3000, 3000));
    Settle();
    EXPECT_EQ(Added(), 0);
    EXPECT_EQ(view->m_pCreating, nullptr);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    EXPECT_EQ(Differences(Screen(), Direct()), 0u) << "no trace of it left";
}

TEST_F(ToolTest, PickedWithControlTheToolStaysAndPickedAgainItGoes)
{
    // Called directly because the TRUE is what makes the tool stay; the menu command sent further
    // down carries no such wish.
    PickCreationTool(view, OBJECT_RECTANGLE, TRUE);
    Drag(At(1800, 1800), At(2700, 2700));
    Drag(At(3600, 1800), At(4500, 2700));
    EXPECT_EQ(Added(), 2);
    EXPECT_EQ(view->GetEventHandler(), CreationToolHandler);
    Command(viewtool::kRectangleTool);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler) << "the same tool again switches it off";
}

TEST_F(ToolTest, TheZoomToolZoomsInAtAClickOutWithShiftAndToADraggedRectangle)
{
    // Each zoom is one use of the tool: the selection tool comes back after it.
    Command(viewtool::kZoomTool);
    ASSERT_EQ(view->GetEventHandler(), ZoomToolHandler);
    driver.Click(At(6000, 4000));
    Settle();
    EXPECT_EQ(view->GetEventHandler(), ZoomToolHandler) << "until the next event finds the button up";
    EXPECT_EQ(view->GetRenderContext().m_zoomNumerator, 147);
    EXPECT_EQ(view->GetRenderContext().m_zoomDenominator, 100);
    const RECT& v = view->GetVisibleRect();
    // One pixel is 18 / 1.47, about 12 units, at this zoom, so 40 units allow a little over three
    // pixels.
    EXPECT_NEAR((v.left + v.right) / 2, 6000, 40) << "the point in the middle";
    EXPECT_NEAR((v.top + v.bottom) / 2, 4000, 40);
    Nudge();
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
    // A drag of 5 by 5 pixels is a click too.
    Command(viewtool::kZoomTool);
    const POINT q = At(6000, 4000);
    Drag(q, POINT{q.x + 5, q.y + 5});
    Nudge();
    // The second step in: 147 x 1.47 = 216.09, cut to 216.
    EXPECT_EQ(view->GetRenderContext().m_zoomNumerator, 216);
    Command(viewtool::kZoomTool);
    driver.KeyDown(VK_SHIFT);
    // At 216 percent 1000 units are 120 pixels, far more than a click, yet the zoom goes back by
    // just one step.
    Drag(At(6000, 4000), At(7000, 5000));
    driver.KeyUp(VK_SHIFT);
    Nudge();
    EXPECT_EQ(view->GetRenderContext().m_zoomNumerator, 147) << "Shift zooms out whatever was dragged";
    // 7 by 3 pixels: the rectangle fills the window, as far as the zoom goes.
    Command(viewtool::kZoomTool);
    const POINT r = At(6000, 4000);
    // Seven pixels one way are enough for a drag, although the three the other way would still
    // pass for a click.
    Drag(r, POINT{r.x + 7, r.y + 3});
    Nudge();
    EXPECT_DOUBLE_EQ(view->GetZoomFactor(), 10.0);
    EXPECT_FALSE(view->CanZoomIn());
    // Escape during a drag leaves the zoom as it was, and no frame behind.
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    Command(viewtool::kZoomTool);
    const POINT s = At(2000, 2000);
    driver.Press(s);
    driver.MoveMouse(POINT{s.x + 60, s.y + 40});
    driver.RunUntilIdle();
    driver.Key(VK_ESCAPE);
    driver.Release(POINT{s.x + 60, s.y + 40});
    Settle();
    EXPECT_DOUBLE_EQ(view->GetZoomFactor(), 1.0);
    EXPECT_EQ(Differences(Screen(), Direct()), 0u) << "the drag frame is gone";
}

TEST_F(ToolTest, ControlAndSpaceLendTheZoomToolWhileTheyAreHeld)
{
    view->SetEventHandler(COrvView::DefaultEventHandler, 1);
    driver.MoveMouse(At(3000, 3000));  // the default handler takes its first event: select mode
    // Control goes down first and comes up last, so it is held for as long as Space is.
    driver.KeyDown(VK_CONTROL);
    driver.KeyDown(VK_SPACE);
    driver.Click(At(3000, 3000));
    driver.KeyUp(VK_SPACE);
    driver.KeyUp(VK_CONTROL);
    // A move with the keys and the button up lets the view give the borrowed tool back. The mode
    // must then be the 1 set at the start.
    driver.MoveMouse(At(3100, 3000));
    Settle();
    EXPECT_EQ(view->GetRenderContext().m_zoomNumerator, 147);
    EXPECT_FALSE(view->m_tempZoom);
    EXPECT_EQ(view->m_mode, 1);
    EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler);
}

}  // namespace
