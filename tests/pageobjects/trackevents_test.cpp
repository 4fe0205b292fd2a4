/*
 * Runs an object drag against a real window, with mouse and key input supplied by a test driver.
 * The input is queued first; TrackObjectDrag then takes it through CWindowTrackEvents and returns
 * how the drag ended. Expected positions come from the same render context that the tracking uses,
 * so its resolution and scale factors must be set before a drag starts.
 */
#include "pageobjects/trackevents.h"

#include <gtest/gtest.h>

#include "pageobjects/shapeobject.h"
#include "platform/user/testdriver.h"
#include "tests/pageobjects/objectdoc.h"

namespace {

struct WindowTracking : ::testing::Test {
    TestDriver driver{400, 300};
    HWND window;
    ObjectDocument doc;
    CRenderContext rc;

    void SetUp() override
    {
        window = CreateWindow("Static", "page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 250, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
        ASSERT_TRUE(window);
        // Handles the messages left from creating the window, so that the tests start with an
        // empty queue.
        driver.RunUntilIdle();
        rc.m_hDC = GetDC(window);
        rc.m_resolutionX = rc.m_resolutionY = 96;
        rc.UpdateScaleFactors();
    }
    void TearDown() override
    {
        ReleaseDC(window, rc.m_hDC);
        DestroyWindow(window);
    }
    POINT At(int x, int y) { return TestDriver::At(window, x, y); }
};

TEST_F(WindowTracking, MouseMessagesMoveTheObjectAndEscapeCancels)
{
    std::unique_ptr<CRectangleObject> object(doc.Make<CRectangleObject>(OBJECT_RECTANGLE));
    object->SetRect(1800, 1800, 3600, 2700);
    driver.Press(At(100, 100));
    driver.MoveMouse(At(110, 100));
    driver.MoveMouse(At(130, 110));
    driver.Release(At(130, 110));
    {
        // The mouse is captured for the lifetime of this object, so the block ends before the
        // capture is checked again.
        CWindowTrackEvents events(window);
        EXPECT_EQ(GetCapture(), window);
        EXPECT_EQ(TrackObjectDrag(object.get(), &rc, &events, HANDLE_NONE, POINT{100, 100}, FALSE), DRAG_END);
    }
    EXPECT_NE(GetCapture(), window);
    LONG from[2], to[2];
    // Both device points are converted and then subtracted, so the expected distance is rounded
    // the same way as the drag's own.
    rc.DeviceToDocPoint(POINT{100, 100}, from);
    rc.DeviceToDocPoint(POINT{130, 110}, to);
    EXPECT_EQ(object->GetRect().left, 1800 + to[0] - from[0]);
    EXPECT_EQ(object->GetRect().top, 1800 + to[1] - from[1]);

    // A corner drag with Shift keeps the natural proportions (a square); Escape takes it back.
    const RECT before = object->GetRect();
    SHORT corner[2];
    // The drag has to start on the handle, so the object's bottom right corner is converted to
    // device units.
    rc.DocToDevicePoint(before.right, before.bottom, corner);
    driver.KeyDown(VK_SHIFT);
    driver.MoveMouse(At(corner[0] + 40, corner[1] + 5));
    driver.KeyDown(VK_ESCAPE);
    {
        CWindowTrackEvents events(window);
        EXPECT_EQ(TrackObjectDrag(object.get(), &rc, &events, 8, POINT{corner[0], corner[1]}, FALSE), DRAG_CANCEL);
    }
    EXPECT_EQ(object->GetRect().right, before.right);
    EXPECT_EQ(object->GetRect().bottom, before.bottom);
    // Shift was needed during the drag only; it is let go and the remaining messages are handled
    // before the window goes.
    driver.KeyUp(VK_SHIFT);
    driver.RunUntilIdle();
}

}  // namespace
