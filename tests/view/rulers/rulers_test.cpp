/*
 * Tests the rulers beside the view, from the arithmetic of their ticks to the markers they show
 * while the mouse works in the view. The first tests call the step and snapping functions
 * directly; the others run a real view with its rulers and drive it with simulated mouse input.
 * Positions start in document units, 1800 to the inch, pass through the view's render context to
 * device pixels, and lose the ruler's thickness to become ruler pixels. Markers are read only
 * after pending input has settled and UpdateMarkers has been called. Whether rulers are shown and
 * whether they snap are settings outside the view, so the fixture sets them before each test and
 * puts them back afterwards.
 */
#include "view/rulers/rulers.h"

#include "pageobjects/placedobject.h"

#include "tests/view/core/view_fixture.h"
#include "view/selection/selection.h"
#include "view/tools/viewtools.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct StepCase {
    const char* name;
    LONG span;  // document units under 8 pixels
    LONG interval;
    LONG step;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// struct's bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class RulerSteps : public testing::TestWithParam<StepCase> {};

// A tick step must be strictly larger than the span of 8 pixels: 144 allows 225, but a span of
// exactly 225 moves on to 450.
TEST_P(RulerSteps, TheFinestIntervalThatLeavesEightPixelsATickWins)
{
    LONG interval = 0, step = 0;
    ChooseRulerSteps(GetParam().span, &interval, &step);
    EXPECT_EQ(interval, GetParam().interval);
    EXPECT_EQ(step, GetParam().step);
}

// At 100 pixels an inch a pixel is 18 units, so 8 pixels span 144; at 25 percent they span 576 and
// at 400 percent 36. The last two cases differ by one unit, on either side of the 43200 step. The
// suffix comes from the index because test names may not hold the spaces in the case names.
INSTANTIATE_TEST_SUITE_P(
    Zooms, RulerSteps,
    testing::Values(StepCase{"at 100 percent eighths of an inch", 144, 1800, 225},
                    StepCase{"a span of exactly an eighth takes quarters", 225, 1800, 450},
                    StepCase{"at 25 percent inch labels with half-inch ticks", 576, 1800, 900},
                    StepCase{"two-inch labels with inch ticks", 1000, 3600, 1800},
                    StepCase{"at 400 percent still eighths", 36, 1800, 225},
                    StepCase{"a span of just under 24 inches", 43199, 86400, 43200},
                    StepCase{"8 pixels span 24 inches: 96 inches both", 43200, 172800, 172800}),
    [](const testing::TestParamInfo<StepCase>& info) { return "case" + std::to_string(info.index); });

TEST(RulerSnap, PointsRoundToTheNearestGridLineOnBothSidesOfZero)
{
    struct Case {
        LONG v, step, want;
    };
    // Ties round upwards, not away from zero: 225 goes to 450 but -225 goes to 0. Division that
    // truncates towards zero would get -700 wrong, which belongs at -900. A step of 0 leaves the
    // value as it is.
    for (const Case& c : {Case{224, 450, 0}, Case{225, 450, 450}, Case{-225, 450, 0}, Case{-450, 450, -450},
                          Case{-500, 450, -450}, Case{-700, 450, -900}, Case{1234, 0, 1234}, Case{900, 450, 900}})
        EXPECT_EQ(SnapToGrid(c.v, c.step), c.want) << c.v << " by " << c.step;
}

class RulerTest : public ViewTest {
protected:
    void SetUp() override
    {
        // The ruler maker and the settings must be in place before the base class creates the
        // view, which has its rulers by the time SetUp returns.
        RegisterViewRulers();
        SetRulersShown(TRUE);
        SetSnapToRulers(FALSE);
        ViewTest::SetUp();
        ASSERT_TRUE(view->GetRulers());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        // The maker is taken away only after the base class has torn the view down.
        COrvView::SetRulerMaker(nullptr);
        SetRulersShown(TRUE);
        SetSnapToRulers(FALSE);
    }
    CRulerWnd* Ruler(CRulerWnd::Kind kind) const { return GetViewRuler(view, kind); }
    RECT Placed(CRulerWnd::Kind kind) const
    {
        RECT r;
        ::GetWindowRect(Ruler(kind)->GetSafeHwnd(), &r);
        // Two corners are mapped from the screen to the view's client area, so the result can be
        // compared directly with GetClientRect and GetViewRect.
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ::ScreenToClient(view->GetSafeHwnd(), &a);
        ::ScreenToClient(view->GetSafeHwnd(), &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    // The view's area less the rulers, as the screen shows it and as the document draws it.
    std::vector<COLORREF> Inside(const std::vector<COLORREF>& all) const
    {
        RECT client, inside;
        ::GetClientRect(view->GetSafeHwnd(), &client);
        view->GetViewRect(&inside);
        std::vector<COLORREF> out;
        // The pixels are stored row by row, client.right to a row since a client area starts at 0.
        // In a view 800 wide, the pixel at x = 5, y = 2 is number 1605.
        for (int y = inside.top; y < inside.bottom; ++y)
            for (int x = inside.left; x < inside.right; ++x)
                out.push_back(all[static_cast<size_t>(y * client.right + x)]);
        return out;
    }
    std::vector<COLORREF> RulerPixels(CRulerWnd::Kind kind) const
    {
        RECT r;
        ::GetClientRect(Ruler(kind)->GetSafeHwnd(), &r);
        // Read from the window's own DC, so the result is what the ruler shows at that moment,
        // inverted markers included.
        HDC dc = ::GetDC(Ruler(kind)->GetSafeHwnd());
        std::vector<COLORREF> out = Pixels(dc, r);
        ::ReleaseDC(Ruler(kind)->GetSafeHwnd(), dc);
        return out;
    }
    // Takes document units. The move has to settle first, because the markers are then worked out
    // from where the pointer is.
    void Hover(LONG x, LONG y)
    {
        const CRenderContext& rc = view->GetRenderContext();
        driver.MoveMouse(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y)));
        Settle();
        Ruler(CRulerWnd::kHorizontal)->UpdateMarkers();
        Ruler(CRulerWnd::kVertical)->UpdateMarkers();
    }
};

TEST_F(RulerTest, TheRulersLieAlongTheTopAndLeftAndThePageFitsBesideThem)
{
    const int t = CRulerWnd::Thickness();
    EXPECT_GT(t, 11) << "the labels' height and 11";
    RECT client, inside;
    ::GetClientRect(view->GetSafeHwnd(), &client);
    view->GetViewRect(&inside);
    EXPECT_EQ(inside.left, client.left + t);
    EXPECT_EQ(inside.top, client.top + t);
    const RECT h = Placed(CRulerWnd::kHorizontal), v = Placed(CRulerWnd::kVertical), c = Placed(CRulerWnd::kCorner);
    // The horizontal ruler starts right of the corner piece, so its pixel 0 is the view's pixel t.
    // The marker tests subtract the thickness for this reason.
    EXPECT_EQ(h.left, t);
    EXPECT_EQ(h.top, 0);
    EXPECT_EQ(h.right, client.right);
    EXPECT_EQ(h.bottom, t);
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, t);
    EXPECT_EQ(v.right, t);
    EXPECT_EQ(v.bottom, client.bottom);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.right, t);
    EXPECT_EQ(c.bottom, t);
    // The whole page lies within the view's area, clear of the rulers.
    const CRenderContext& rc = view->GetRenderContext();
    EXPECT_GE(rc.DocToDeviceX(0), inside.left);
    EXPECT_GE(rc.DocToDeviceY(0), inside.top);
    EXPECT_LE(rc.DocToDeviceX(kPageWidth), inside.right);
}

TEST_F(RulerTest, BesideTheRulersEveryZoomShowsWhatTheDocumentDrawsDirectly)
{
    for (int level : {zoom::kWholePage, zoom::k25, zoom::k50, zoom::k100, zoom::k200, zoom::kPageWidth}) {
        view->SetZoom(level, TRUE);
        Settle();
        // Both images are cropped to the area beside the rulers, as drawing the document directly
        // gives no rulers to compare.
        EXPECT_EQ(Differences(Inside(Screen()), Inside(Direct())), 0u) << level;
        EXPECT_GT(Dark(RulerPixels(CRulerWnd::kHorizontal)), 10u) << level << ": the ruler shows its ticks";
    }
}

TEST_F(RulerTest, TheGridStepFollowsTheZoomAndSnappingRoundsToIt)
{
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    EXPECT_EQ(Ruler(CRulerWnd::kHorizontal)->GetGridStep(), 225);
    EXPECT_EQ(Ruler(CRulerWnd::kVertical)->GetGridStep(), 225);
    // With a step of 225, 1000 is 4.44 steps and goes to 900, and 1100 is 4.89 steps and goes to
    // 1125.
    POINT p{1000, 1100};
    view->SnapPoint(&p);
    EXPECT_EQ(p.x, 1000) << "no snapping while it is off";
    SetSnapToRulers(TRUE);
    view->SnapPoint(&p);
    EXPECT_EQ(p.x, 900);
    EXPECT_EQ(p.y, 1125);
    view->SetZoom(zoom::k25, TRUE);
    Settle();
    // At 25 percent 8 pixels span 576 units, so the grid widens to half an inch.
    EXPECT_EQ(Ruler(CRulerWnd::kHorizontal)->GetGridStep(), 900);
    // Hidden rulers snap nothing.
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, rulercmd::kShowRulers, 0);
    Settle();
    EXPECT_FALSE(RulersShown());
    EXPECT_FALSE(::IsWindowVisible(Ruler(CRulerWnd::kHorizontal)->GetSafeHwnd()));
    // Snapping is still switched on here; hiding the rulers is enough to stop it.
    POINT q{1000, 1100};
    view->SnapPoint(&q);
    EXPECT_EQ(q.x, 1000);
    RECT client, inside;
    ::GetClientRect(view->GetSafeHwnd(), &client);
    view->GetViewRect(&inside);
    EXPECT_TRUE(::EqualRect(&client, &inside)) << "the page takes the whole window again";
}

TEST_F(RulerTest, TheMarkersFollowThePointerAndInvertingTwiceLeavesTheRulerAsItWas)
{
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    CRulerWnd* top = Ruler(CRulerWnd::kHorizontal);
    // Taken before the pointer enters the view, as the reference that the ruler must return to
    // exactly.
    const std::vector<COLORREF> bare = RulerPixels(CRulerWnd::kHorizontal);
    Hover(3600, 3600);
    ASSERT_EQ(top->GetMarkers().size(), 1u);
    const int expected = view->GetRenderContext().DocToDeviceX(3600) - CRulerWnd::Thickness();
    EXPECT_EQ(top->GetMarkers()[0], expected) << "in the ruler's own pixels";
    EXPECT_NE(Differences(RulerPixels(CRulerWnd::kHorizontal), bare), 0u) << "the marker shows";
    Hover(4500, 3600);
    ASSERT_EQ(top->GetMarkers().size(), 1u);
    // The pointer moved 900 units, and at 18 units a pixel that is 50 pixels.
    EXPECT_EQ(top->GetMarkers()[0], expected + 50) << "half an inch on at 100 pixels an inch";
    // Away from the view: the marker goes and the ruler is as it was.
    driver.MoveMouse(POINT{-50, -50});
    Settle();
    top->UpdateMarkers();
    EXPECT_TRUE(top->GetMarkers().empty());
    EXPECT_EQ(Differences(RulerPixels(CRulerWnd::kHorizontal), bare), 0u);
    EXPECT_TRUE(Ruler(CRulerWnd::kCorner)->GetMarkers().empty());
}

TEST_F(RulerTest, WithSnappingTheCursorMarkerMovesInGridSteps)
{
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    SetSnapToRulers(TRUE);
    CRulerWnd* top = Ruler(CRulerWnd::kHorizontal);
    // 3610 and 3690 are 16.04 and 16.4 steps of 225, so both round to 16 steps, or 3600.
    // Unsnapped, the markers would lie about 4 pixels apart.
    Hover(3610, 3600);
    ASSERT_EQ(top->GetMarkers().size(), 1u);
    const int first = top->GetMarkers()[0];
    Hover(3690, 3600);
    ASSERT_EQ(top->GetMarkers().size(), 1u);
    EXPECT_EQ(top->GetMarkers()[0], first) << "both points snap to 3600";
}

TEST_F(RulerTest, WhileAnObjectIsDrawnTheRulersMarkItsEdges)
{
    RegisterViewTools();
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    ::SetFocus(view->GetSafeHwnd());
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtool::kRectangleTool, 0);
    const CRenderContext& rc = view->GetRenderContext();
    auto at = [&](LONG x, LONG y) { return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y)); };
    driver.Press(at(1800, 1800));
    driver.MoveMouse(at(2700, 2400));
    driver.MoveMouse(at(3600, 3000));
    Settle();
    // The button is still down, so the object is still being created; the edge markers belong to
    // this state and have to be read before the release.
    ASSERT_TRUE(view->m_pCreating);
    CRulerWnd* top = Ruler(CRulerWnd::kHorizontal);
    CRulerWnd* left = Ruler(CRulerWnd::kVertical);
    top->UpdateMarkers();
    left->UpdateMarkers();
    // The two edges take the place of the single pointer marker: left and right on the top ruler,
    // top and bottom on the left one.
    ASSERT_EQ(top->GetMarkers().size(), 2u);
    ASSERT_EQ(left->GetMarkers().size(), 2u);
    const int t = CRulerWnd::Thickness();
    // The object's edges and the expected positions may be rounded separately, hence the tolerance
    // of one pixel.
    EXPECT_NEAR(top->GetMarkers()[0], rc.DocToDeviceX(1800) - t, 1);
    EXPECT_NEAR(top->GetMarkers()[1], rc.DocToDeviceX(3600) - t, 1);
    EXPECT_NEAR(left->GetMarkers()[1], rc.DocToDeviceY(3000) - t, 1);
    driver.Release(at(3600, 3000));
    Settle();
}

TEST_F(RulerTest, ADragThatLeavesTheWindowKeepsTheMarkersOnTheRulers)
{
    RegisterViewTools();
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    ::SetFocus(view->GetSafeHwnd());
    ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, viewtool::kEllipseTool, 0);
    const CRenderContext& rc = view->GetRenderContext();
    RECT window;
    ::GetWindowRect(view->GetSafeHwnd(), &window);
    driver.Press(TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(1800), rc.DocToDeviceY(1800)));
    driver.MoveMouse(POINT{window.right + 40, window.bottom + 40});  // beyond the window and the page
    driver.MoveMouse(POINT{window.right + 80, window.bottom + 80});
    Settle();
    ASSERT_TRUE(view->m_pCreating);
    CRulerWnd* top = Ruler(CRulerWnd::kHorizontal);
    top->UpdateMarkers();
    // The pointer is outside the view, which would normally leave no marker, but the object being
    // drawn still supplies both edges.
    ASSERT_EQ(top->GetMarkers().size(), 2u);
    RECT r;
    ::GetClientRect(top->GetSafeHwnd(), &r);
    EXPECT_NEAR(top->GetMarkers()[0], rc.DocToDeviceX(1800) - CRulerWnd::Thickness(), 1);
    // The far marker keeps its true position instead of being held at the ruler's end, where it
    // would show a false edge.
    EXPECT_GT(top->GetMarkers()[1], r.right) << "the far edge lies beyond the ruler, where nothing shows";
    driver.Release(POINT{window.right + 80, window.bottom + 80});
    Settle();
    // The release outside the window still reaches the view and ends the creation, so no object is
    // left to mark.
    EXPECT_FALSE(view->m_pCreating);
    top->UpdateMarkers();
    EXPECT_TRUE(top->GetMarkers().empty()) << "the pointer is outside the view";
}

// A dragged object that maps wholly beyond the device range (here 200 inches to the right of the
// page at 400 %) shows no markers, and none for the pointer in their place.
TEST_F(RulerTest, ADraggedObjectBeyondTheDeviceRangeShowsNoMarkers)
{
    view->SetZoom(zoom::k400, TRUE);
    Settle();
    auto* first = dynamic_cast<CPlacedObject*>(doc->GetCurrentObjectList()->First());
    ASSERT_TRUE(first);
    const RECT r = first->GetRect();
    // 360000 units, which at 400 pixels an inch is 80000 pixels to the right.
    const LONG far = 200 * 1800;  // document units of 1/1800 inch
    first->SetRect(r.left + far, r.top, r.right + far, r.bottom);
    SelectObject(doc.get(), first);
    // The flag is set by hand to put the object in the moving state without a mouse drag, which
    // could hardly carry it this far.
    first->m_stateFlags |= STATE_MOVING;
    RECT device = first->GetBounds(), clipped{};
    view->GetRenderContext().MapRectToDevice(device, TRUE);
    // Guards the test's premise: if any part of the object could still be mapped, empty markers
    // would not be the right result.
    ASSERT_FALSE(CRenderContext::ClipRectToDevice(device, clipped) && !::IsRectEmpty(&clipped))
        << "the case needs an object wholly beyond the device range";
    // The pointer over the view, where a cursor marker would show without the drag.
    RECT viewRect;
    view->GetViewRect(&viewRect);
    driver.MoveMouse(TestDriver::At(view->GetSafeHwnd(), (viewRect.left + viewRect.right) / 2,
                                    (viewRect.top + viewRect.bottom) / 2));
    Settle();
    for (CRulerWnd::Kind kind : {CRulerWnd::kHorizontal, CRulerWnd::kVertical}) {
        Ruler(kind)->UpdateMarkers();
        EXPECT_TRUE(Ruler(kind)->GetMarkers().empty()) << kind;
    }
    // Only the flag changes and the pointer stays put. One marker on each ruler now proves that
    // the drag had kept them empty, not a pointer in the wrong place.
    first->m_stateFlags &= ~STATE_MOVING;
    for (CRulerWnd::Kind kind : {CRulerWnd::kHorizontal, CRulerWnd::kVertical}) {
        Ruler(kind)->UpdateMarkers();
        EXPECT_EQ(Ruler(kind)->GetMarkers().size(), 1u) << "without the drag the pointer is marked";
    }
}

TEST_F(RulerTest, WhileTheSelectionIsMovedTheRulersMarkItsBounds)
{
    RegisterViewTools();
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    ::SetFocus(view->GetSafeHwnd());
    CPageObject* first = doc->GetCurrentObjectList()->First();
    const RECT bounds = first->GetBounds();
    const CRenderContext& rc = view->GetRenderContext();
    auto at = [&](LONG x, LONG y) { return TestDriver::At(view->GetSafeHwnd(), rc.DocToDeviceX(x), rc.DocToDeviceY(y)); };
    const LONG cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
    // A full click selects the object first, so that the press that follows starts a move of the
    // selection.
    driver.Click(at(cx, cy));
    Settle();
    ASSERT_TRUE(IsObjectSelected(doc.get(), first));
    driver.Press(at(cx, cy));
    driver.MoveMouse(at(cx + 450, cy + 450));
    driver.MoveMouse(at(cx + 900, cy + 900));
    Settle();
    CRulerWnd* top = Ruler(CRulerWnd::kHorizontal);
    CRulerWnd* left = Ruler(CRulerWnd::kVertical);
    top->UpdateMarkers();
    left->UpdateMarkers();
    RECT moved{};
    // The bounds are read during the drag, so the markers are compared with where the selection is
    // now and not with where it began.
    ASSERT_TRUE(GetSelectionBounds(doc.get(), &moved));
    const int t = CRulerWnd::Thickness();
    ASSERT_EQ(top->GetMarkers().size(), 2u);
    ASSERT_EQ(left->GetMarkers().size(), 2u);
    EXPECT_NEAR(top->GetMarkers()[0], rc.DocToDeviceX(moved.left) - t, 1);
    EXPECT_NEAR(top->GetMarkers()[1], rc.DocToDeviceX(moved.right) - t, 1);
    EXPECT_NEAR(left->GetMarkers()[0], rc.DocToDeviceY(moved.top) - t, 1);
    // Without this the marker checks could also pass on a selection that had never moved.
    EXPECT_GT(moved.left, bounds.left) << "the selection moves with the mouse";
    driver.Release(at(cx + 900, cy + 900));
    Settle();
    top->UpdateMarkers();
    EXPECT_EQ(top->GetMarkers().size(), 1u) << "the pointer's marker again";
}

TEST_F(RulerTest, WhileAModalBoxDisablesTheMainWindowTheMarkersVanish)
{
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    CRulerWnd* top = Ruler(CRulerWnd::kHorizontal);
    Hover(3600, 3600);
    ASSERT_EQ(top->GetMarkers().size(), 1u);
    ::EnableWindow(frameWindow, FALSE);
    // The pointer has not moved since Hover, so the disabled frame alone must make the marker go.
    top->UpdateMarkers();
    EXPECT_TRUE(top->GetMarkers().empty());
    ::EnableWindow(frameWindow, TRUE);
    // The marker returns without any mouse movement, as each update works from the current state
    // of the window and the pointer.
    top->UpdateMarkers();
    EXPECT_EQ(top->GetMarkers().size(), 1u) << "and come back with the window";
}

TEST_F(RulerTest, ALeftClickOnARulerDoesNothing)
{
    for (CRulerWnd::Kind kind : {CRulerWnd::kHorizontal, CRulerWnd::kVertical, CRulerWnd::kCorner}) {
        // Taken anew for each ruler, since the click on the one before has left the pointer
        // somewhere else.
        const std::vector<COLORREF> before = RulerPixels(kind);
        const int objects = doc->GetCurrentObjectList()->GetCount();
        RECT r;
        ::GetClientRect(Ruler(kind)->GetSafeHwnd(), &r);
        driver.Click(TestDriver::At(Ruler(kind)->GetSafeHwnd(), r.right / 2, r.bottom / 2));
        Settle();
        EXPECT_EQ(Differences(RulerPixels(kind), before), 0u) << kind;
        EXPECT_EQ(doc->GetCurrentObjectList()->GetCount(), objects) << kind;
        // The default handler still being in place shows that the click started no tool and no
        // drag in the view.
        EXPECT_EQ(view->GetEventHandler(), COrvView::DefaultEventHandler) << kind;
    }
}

}  // namespace
