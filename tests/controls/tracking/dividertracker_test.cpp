// The divider tracker: a drag kept between limits with its inverted line, a second begin
// ignored, track and end without a begin ignored, and the line gone at the end.
#include "controls/tracking/dividertracker.h"

#include "tests/controls/common/control_dialog.h"

namespace {

constexpr const char kScript[] = R"(
100 DIALOG 0, 0, 160, 60
STYLE WS_POPUP | WS_VISIBLE
BEGIN
END
)";

class DividerTrackerTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        ASSERT_TRUE(OpenDialog(kScript));
        tracker.m_pWnd = &dialog;
        ground = TestDriver::PixelAt(dialog.m_hWnd, 50, 10);
    }
    bool LineAt(int x) { return TestDriver::PixelAt(dialog.m_hWnd, x - 1, 10) != ground; }
    CDividerTracker tracker;
    COLORREF ground = 0;
};

}  // namespace

TEST_F(DividerTrackerTest, DragsBetweenLimitsShowingTheLine)
{
    EXPECT_EQ(tracker.BeginTrack(40, 5, 20, 100), 1);
    EXPECT_EQ(tracker.m_pos, 45);
    EXPECT_EQ(GetCapture(), dialog.m_hWnd);
    EXPECT_TRUE(LineAt(45));
    EXPECT_EQ(tracker.BeginTrack(70, 0, 0, 10), 0);  // a second begin changes nothing
    EXPECT_EQ(tracker.m_pos, 45);
    tracker.Track(200);
    EXPECT_EQ(tracker.m_pos, 100);
    EXPECT_TRUE(LineAt(100));
    EXPECT_FALSE(LineAt(45));
    tracker.Track(-50);
    EXPECT_EQ(tracker.m_pos, 20);
    tracker.EndTrack(60);
    EXPECT_EQ(tracker.m_pos, 65);
    EXPECT_FALSE(tracker.IsTracking());
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_FALSE(LineAt(20));
    EXPECT_FALSE(LineAt(65));
}

TEST_F(DividerTrackerTest, TrackAndEndWithoutABeginDoNothing)
{
    tracker.Track(30);
    tracker.EndTrack(30);
    EXPECT_EQ(tracker.m_pos, 0);
    EXPECT_FALSE(LineAt(30));
    EXPECT_EQ(GetCapture(), HWND());
    // Without its window the tracker does not start.
    CDividerTracker lone;
    EXPECT_EQ(lone.BeginTrack(10, 0, 0, 100), 0);
    // Crossed limits: the maximum wins.
    EXPECT_EQ(tracker.BeginTrack(50, 0, 80, 30), 1);
    EXPECT_EQ(tracker.m_pos, 30);
    tracker.EndTrack(50);
}

TEST_F(DividerTrackerTest, TheCursorIsRestoredOnce)
{
    // The program's divider cursor lives in its resource library; without it nothing changes.
    HCURSOR before = GetCursor();
    tracker.SetTrackCursor();
    tracker.RestoreCursor();
    EXPECT_EQ(GetCursor(), before);
    tracker.m_hCursor = LoadCursor(HINSTANCE(), IDC_SIZEWE);
    tracker.SetTrackCursor();
    tracker.SetTrackCursor();
    EXPECT_EQ(GetCursor(), tracker.m_hCursor);
    tracker.RestoreCursor();
    EXPECT_EQ(GetCursor(), before);
}
