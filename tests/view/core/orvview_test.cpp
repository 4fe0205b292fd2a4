#include "view/core/orvview.h"

#include "tests/view/core/view_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST_F(ViewTest, EveryZoomLevelShowsWhatTheDocumentDrawsDirectlyAtThatScale)
{
    struct Level {
        int level;
        const char* name;
    };
    for (const Level& l : {Level{zoom::kWholePage, "whole page"}, Level{zoom::k25, "25"}, Level{zoom::k50, "50"},
                           Level{zoom::k100, "100"}, Level{zoom::k200, "200"}, Level{zoom::k400, "400"},
                           Level{zoom::kPageWidth, "page width"}, Level{zoom::kPageHeight, "page height"},
                           Level{zoom::kIn, "in"}, Level{zoom::kOut, "out"}}) {
        view->SetZoom(l.level, TRUE);
        Settle();
        const std::vector<COLORREF> screen = Screen();
        EXPECT_EQ(Differences(screen, Direct()), 0u) << l.name;
        EXPECT_GT(Dark(screen), 100u) << l.name << ": the objects and the sheet's border show";
    }
}

TEST_F(ViewTest, TheWheelScrollsThreeLinesANotchAndWithControlZoomsAroundThePointer)
{
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    HWND w = view->GetSafeHwnd();
    // A notch toward the user goes where three line arrows go, and back.
    ::SendMessage(w, WM_VSCROLL, SB_TOP, 0);
    const RECT start = view->GetVisibleRect();
    for (int i = 0; i < 3; ++i)
        ::SendMessage(w, WM_VSCROLL, SB_LINEDOWN, 0);
    const RECT byArrows = view->GetVisibleRect();
    ASSERT_GT(byArrows.top, start.top);
    ::SendMessage(w, WM_VSCROLL, SB_TOP, 0);
    Settle();
    ASSERT_TRUE(::EqualRect(&view->GetVisibleRect(), &start));
    driver.Wheel(TestDriver::At(w, 200, 200), -1);
    Settle();
    EXPECT_TRUE(::EqualRect(&view->GetVisibleRect(), &byArrows));
    driver.Wheel(TestDriver::At(w, 200, 200), 1);
    Settle();
    EXPECT_LT(view->GetVisibleRect().top, byArrows.top);
    EXPECT_EQ(view->GetVisibleRect().left, start.left) << "nothing across";

    // Control: a step in, the point under the pointer in the middle of the window.
    const CRenderContext& rc = view->GetRenderContext();
    LONG under[2];
    rc.DeviceToDocPoint(POINT{300, 250}, under);
    driver.KeyDown(VK_CONTROL);
    driver.Wheel(TestDriver::At(w, 300, 250), 1);
    driver.KeyUp(VK_CONTROL);
    Settle();
    EXPECT_NEAR(view->GetZoomFactor(), 1.47, 0.005);
    const RECT& v = view->GetVisibleRect();
    EXPECT_NEAR((v.left + v.right) / 2, under[0], 40);
    EXPECT_NEAR((v.top + v.bottom) / 2, under[1], 40);
    EXPECT_EQ(Differences(Screen(), Direct()), 0u) << "the new zoom drawn as a fresh redraw";

    // Past the limit nothing more happens.
    driver.KeyDown(VK_CONTROL);
    driver.Wheel(TestDriver::At(w, 300, 250), 12);
    driver.KeyUp(VK_CONTROL);
    Settle();
    EXPECT_DOUBLE_EQ(view->GetZoomFactor(), 10.0);
    EXPECT_FALSE(view->CanZoomIn());
    driver.KeyDown(VK_CONTROL);
    driver.Wheel(TestDriver::At(w, 300, 250), -20);
    driver.KeyUp(VK_CONTROL);
    Settle();
    EXPECT_DOUBLE_EQ(view->GetZoomFactor(), 0.1);

    // A window a modal box disables takes no wheel.
    view->SetZoom(zoom::k100, TRUE);
    Settle();
    const int before = ::GetScrollPos(w, SB_VERT);
    ::EnableWindow(frameWindow, FALSE);
    driver.Wheel(TestDriver::At(w, 200, 200), -1);
    Settle();
    ::EnableWindow(frameWindow, TRUE);
    EXPECT_EQ(::GetScrollPos(w, SB_VERT), before);
}

TEST_F(ViewTest, WholePageFitsWithoutBarsAndCentresTheSheet)
{
    EXPECT_EQ(view->GetZoomLevel(), zoom::kWholePage);
    EXPECT_FALSE(view->IsHScrollShown());
    EXPECT_FALSE(view->IsVScrollShown());
    const RECT& visible = view->GetVisibleRect();
    EXPECT_LE(visible.left, 0);
    EXPECT_LE(visible.top, 0);
    EXPECT_GE(visible.right, kPageWidth);
    EXPECT_GE(visible.bottom, kPageHeight);
    const CRenderContext& rc = view->GetRenderContext();
    EXPECT_EQ(rc.m_resolutionX, 100) << "96 pixels per inch snap to 100";
    RECT client;
    ::GetClientRect(view->GetSafeHwnd(), &client);
    const int left = rc.DocToDeviceX(0), right = rc.DocToDeviceX(kPageWidth);
    EXPECT_LE(std::abs((left - client.left) - (client.right - right)), 2) << "centred across";
}

TEST_F(ViewTest, ScrollingByBarsAndKeysShowsWhatAFreshRedrawShows)
{
    view->SetZoom(zoom::k200, TRUE);
    Settle();
    ASSERT_TRUE(view->IsVScrollShown());
    ASSERT_TRUE(view->IsHScrollShown());
    const LONG top = view->GetVisibleRect().top;
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    HWND w = view->GetSafeHwnd();
    for (const Step& s : {Step{"line down", [&] { ::SendMessage(w, WM_VSCROLL, SB_LINEDOWN, 0); }},
                          Step{"page down", [&] { ::SendMessage(w, WM_VSCROLL, SB_PAGEDOWN, 0); }},
                          Step{"page right", [&] { ::SendMessage(w, WM_HSCROLL, SB_PAGEDOWN, 0); }},
                          Step{"thumb", [&] { ::SendMessage(w, WM_VSCROLL, SB_THUMBTRACK, MAKELPARAM(437, 0)); }},
                          Step{"Page Down key", [&] { ::SetFocus(w); driver.Key(VK_NEXT); }},
                          Step{"Page Up key", [&] { ::SetFocus(w); driver.Key(VK_PRIOR); }},
                          Step{"wheel up", [&] { driver.Wheel(TestDriver::At(w, 200, 200), 1); }},
                          Step{"Shift+wheel down", [&] {
                                   driver.KeyDown(VK_SHIFT);
                                   driver.Wheel(TestDriver::At(w, 200, 200), -2);
                                   driver.KeyUp(VK_SHIFT);
                               }},
                          Step{"Ctrl+End", [&] { ::SetFocus(w); driver.KeyWith(VK_CONTROL, VK_END); }},
                          Step{"line left", [&] { ::SendMessage(w, WM_HSCROLL, SB_LINEUP, 0); }}}) {
        s.act();
        Settle();
        EXPECT_EQ(Differences(Screen(), Direct()), 0u) << s.name;
    }
    EXPECT_NE(view->GetVisibleRect().top, top);
    // At the bottom: the sheet's bottom edge and a quarter inch of workspace beyond it.
    EXPECT_EQ(::GetScrollPos(w, SB_VERT), 999) << "the thumbs run over 0..999";
    const RECT& v = view->GetVisibleRect();
    EXPECT_GE(v.bottom, kPageHeight);
    EXPECT_LE(v.bottom, kPageHeight + 1800 / 4 + 1800 / 100);
}

TEST_F(ViewTest, PaintingOnlyQueuesAndAnObjectsUpdateQueuesOnlyItsRectangle)
{
    EXPECT_TRUE(view->GetUpdateList().IsEmpty());
    RECT r{2000, 2000, 2600, 2400};
    doc->RefreshExtent(&r, 1, doc->GetFirstObject(), 0);
    ASSERT_EQ(view->GetUpdateList().GetCount(), 1);
    const RECT& q = view->GetUpdateList()[0].Rect();
    EXPECT_EQ(q.left, r.left);
    EXPECT_EQ(q.bottom, r.bottom);
    // Outside what is visible nothing is queued.
    RECT away{kPageWidth * 20, 0, kPageWidth * 21, 100};
    doc->RefreshExtent(&away, 1, nullptr, 0);
    EXPECT_EQ(view->GetUpdateList().GetCount(), 1);
    // A hint the view does not know queues nothing and repaints the window.
    view->OnUpdate(nullptr, MAKELPARAM(1, 1), nullptr);
    EXPECT_EQ(view->GetUpdateList().GetCount(), 1);
    Settle();
    EXPECT_TRUE(view->GetUpdateList().IsEmpty());
    EXPECT_EQ(Differences(Screen(), Direct()), 0u);
}

// An area queued for redraw whose edges cut through bars thinner than a pixel or two (a
// calendar's grid lines): once the idle steps have drawn it, the window shows what a fresh
// drawing of the page shows, whatever the zoom and wherever the edges fall in the bars.
TEST_F(ViewTest, AnAreaWhoseEdgesCutThinBarsRedrawsThemWhole)
{
    const LONG across = 3000, down = 5000;  // a vertical and a horizontal bar, 25 units thick
    Add(OBJECT_FILL, RECT{across, 1000, across + 25, 9000});
    Add(OBJECT_FILL, RECT{1000, down, 9000, down + 25});
    struct Level {
        int level;
        const char* name;
    };
    for (const Level& l : {Level{zoom::kWholePage, "whole page"}, Level{zoom::k50, "50"}, Level{zoom::k100, "100"}}) {
        view->SetZoom(l.level, TRUE);
        Settle();
        ASSERT_EQ(Differences(Screen(), Direct()), 0u) << l.name;
        for (LONG cut : {0, 5, 12, 19, 25}) {
            // The left edge in the vertical bar, the bottom edge in the horizontal one; the
            // vertical bar crosses the top and the bottom edges too.
            RECT area{across + cut, 3000, across + 4000, down + cut};
            doc->RefreshExtent(&area, 1, nullptr, 0);
            Settle();
            EXPECT_EQ(Differences(Screen(), Direct()), 0u) << l.name << ", edges " << cut << " units into the bars";
        }
    }
}

TEST_F(ViewTest, ADrawingStoppedByInputAndResumedGivesTheSamePixels)
{
    view->SetZoom(zoom::k100, TRUE);
    driver.RunUntilIdle();  // painted: the whole window is queued, nothing drawn yet
    ASSERT_FALSE(view->GetUpdateList().IsEmpty());
    // A key waiting stops the pass between objects; the area stays with its place.
    int stops = 0;
    for (int i = 0; i < 400 && !view->GetUpdateList().IsEmpty(); ++i) {
        ::PostMessage(frame->GetSafeHwnd(), WM_KEYDOWN, 'A', 0);
        if (view->DrawPendingUpdates())
            ++stops;
        driver.RunUntilIdle();
    }
    EXPECT_GT(stops, 0) << "input waiting stopped the drawing";
    Settle();
    EXPECT_EQ(Differences(Screen(), Direct()), 0u);
}

TEST_F(ViewTest, ZoomPastTheLimitsStopsThereAndTheGadgetSaysSo)
{
    for (int i = 0; i < 20; ++i)
        view->ZoomCommand(zoom::kIn);
    EXPECT_DOUBLE_EQ(view->GetZoomFactor(), 10.0);
    EXPECT_FALSE(view->CanZoomIn());
    EXPECT_FALSE(view->IsGadgetButtonEnabled('[', 'a'));
    CString text;
    view->GetGadgetText('[', text);
    EXPECT_STREQ(text, "1000%");
    for (int i = 0; i < 40; ++i)
        view->OnGadgetButton('[', '_');
    EXPECT_NEAR(view->GetZoomFactor(), 0.1, 1e-9);
    EXPECT_FALSE(view->IsGadgetButtonEnabled('[', '_'));
    view->SetZoom(zoom::k25, TRUE);
    view->GetGadgetText('[', text);
    EXPECT_STREQ(text, "25%");
    EXPECT_FALSE(view->IsGadgetButtonEnabled('Q', 'a')) << "a gadget the view does not have";
    Settle();
    EXPECT_EQ(Differences(Screen(), Direct()), 0u);
}

// A handler that notes what reaches it.
std::vector<SHORT> g_seen;
WORD Recorder(CViewEvent* event, COrvView*)
{
    g_seen.push_back(event->type);
    return 1;
}

TEST_F(ViewTest, InputReachesTheInstalledHandlerAndHandlersHearOfTheChange)
{
    g_seen.clear();
    view->SetEventHandler(Recorder, 1);
    EXPECT_EQ(g_seen, (std::vector<SHORT>{viewevent::kEntered}));
    EXPECT_EQ(view->m_mode, 0);
    g_seen.clear();
    const POINT at = TestDriver::At(view->GetSafeHwnd(), 100, 100);
    driver.Press(at);
    driver.MoveMouse(POINT{at.x + 5, at.y});
    driver.Release(POINT{at.x + 5, at.y});
    // A drag that leaves the window keeps its events (the mouse is captured).
    driver.Press(at);
    driver.MoveMouse(POINT{at.x + 2000, at.y - 900});
    driver.Release(POINT{at.x + 2000, at.y - 900});
    driver.RunUntilIdle();
    // The pointer moves to where it is pressed first.
    EXPECT_EQ(g_seen, (std::vector<SHORT>{viewevent::kMouseMove, viewevent::kLeftDown, viewevent::kMouseMove,
                                          viewevent::kLeftUp, viewevent::kMouseMove, viewevent::kLeftDown,
                                          viewevent::kMouseMove, viewevent::kLeftUp}));
    EXPECT_NE(::GetCapture(), view->GetSafeHwnd()) << "released with the button";
    EXPECT_EQ(view->Event().moved, 0) << "the release came where the mouse was";
    g_seen.clear();
    view->SetEventHandler(Recorder, 0);
    EXPECT_EQ(g_seen, (std::vector<SHORT>{viewevent::kReinstalled, viewevent::kEntered}));
    g_seen.clear();
    view->SetEventHandler(COrvView::DefaultEventHandler, 1);
    EXPECT_EQ(g_seen, (std::vector<SHORT>{viewevent::kLeft}));
}

TEST_F(ViewTest, ARedrawWhileTheDocumentClosesDrawsNothingAndKeepsNothing)
{
    RECT r{0, 0, 3000, 3000};
    doc->RefreshExtent(&r, 0, nullptr, 0);
    ASSERT_FALSE(view->GetUpdateList().IsEmpty());
    // Closing takes the windows first; the idle step then finds no view to draw.
    doc->OnCloseDocument();
    driver.RunUntilIdle();
    EXPECT_FALSE(::IsWindow(frameWindow)) << "the document's windows went with it";
    doc.reset();
    EXPECT_FALSE(doc);
}

}  // namespace
