// Bubble help over the main window's bars, on the program's own prompts and tips, under the
// layer's manual clock: the first tip after a second, the next ones at once, and what ends it.
#include "controls/bars/formatfontbar.h"
#include "controls/bars/mainbars.h"
#include "tests/controls/bars/bar_frame.h"

namespace {

using bartest::BarFrameTest;

// A bar of test commands: one whose string has no tip part, one without a string.
class CTestBar : public CMainToolBar {
public:
    static constexpr UINT kNoTip = 124, kNoString = 40000;
    CTestBar() : CMainToolBar(34000, 0, CGlobalToolBar::kBitmap) {}
    const UINT* GetButtonList() const override
    {
        static const UINT list[] = {57603, kNoTip, kNoString, kEndOfList};
        return list;
    }
    BOOL Create(CWnd* parent)
    {
        if (!CMainToolBar::Create(parent, kTopBarStyle))
            return FALSE;
        static const UINT layout[] = {57603, 0, kNoTip, kNoString, kEndOfList};
        SetLayout(layout);
        return TRUE;
    }
};

class BubbleTest : public BarFrameTest {
protected:
    // The rectangle of a command's button in the bar.
    static RECT ButtonRect(const CMainToolBar& bar, UINT id)
    {
        RECT r{};
        bar.GetItemRect(bar.ButtonIndexOf(id), &r);
        return r;
    }
    void Show(CWnd& bar)
    {
        bar.ShowWindow(SW_SHOWNA);
        Layout();
    }
    // A move onto the rectangle's middle as a person makes it: two steps, the last at the middle.
    void Glide(HWND hwnd, const RECT& r)
    {
        MoveTo(hwnd, (r.left + r.right) / 2 - 1, (r.top + r.bottom) / 2);
        MoveOnto(hwnd, r);
    }
    static RECT BubbleRect()
    {
        RECT r{};
        GetBubble().GetWindowRect(&r);
        return r;
    }
};

TEST_F(BubbleTest, TheFirstTipWaitsASecondTheNextComeAtOnceAndAKeyEndsIt)
{
    CGlobalToolBar global;
    ASSERT_TRUE(global.Create(frame));
    Show(global);
    EXPECT_EQ(StatusText(), "Ready");

    MoveOnto(global.m_hWnd, ButtonRect(global, ID_FILE_SAVE));
    EXPECT_TRUE(CToolBarEx::IsTracking());
    EXPECT_FALSE(BubbleShows());
    driver.Advance(CBubble::kDelayMs - 1);
    driver.RunUntilIdle();
    EXPECT_FALSE(BubbleShows()) << "a tip before the second is up";
    EXPECT_EQ(StatusText(), "Ready");
    driver.Advance(1);
    driver.RunUntilIdle();
    ASSERT_TRUE(BubbleShows());
    EXPECT_EQ(BubbleText(), "Save");
    EXPECT_EQ(StatusText(), "Saves the project") << "the prompt without its tip";
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(BubbleRect().top, cursor.y + GetSystemMetrics(SM_CYCURSOR) / 2);

    // The next button's tip comes without waiting.
    MoveOnto(global.m_hWnd, ButtonRect(global, ID_FILE_PRINT));
    EXPECT_TRUE(BubbleShows());
    EXPECT_FALSE(GetBubble().IsDelayPending());
    EXPECT_EQ(BubbleText(), "Print");
    EXPECT_EQ(StatusText(), "Prints the project");

    // A key ends it, and the idle prompt comes back.
    driver.Key('A');
    driver.RunUntilIdle();
    EXPECT_FALSE(BubbleShows());
    EXPECT_FALSE(CToolBarEx::IsTracking());
    EXPECT_EQ(StatusText(), "Ready");

    // After a cancel the delay counts again.
    MoveOnto(global.m_hWnd, ButtonRect(global, ID_EDIT_UNDO));
    EXPECT_FALSE(BubbleShows());
    driver.Advance(CBubble::kDelayMs);
    driver.RunUntilIdle();
    EXPECT_TRUE(BubbleShows());
    EXPECT_EQ(BubbleText(), "Undo");
    global.DestroyWindow();
}

TEST_F(BubbleTest, AGapHidesTheTipButKeepsItQuickAndLeavingTheBarsCancels)
{
    CGlobalToolBar global;
    CPlaceToolBar place;
    ASSERT_TRUE(global.Create(frame));
    ASSERT_TRUE(place.Create(frame));
    Show(global);
    Show(place);
    MoveOnto(global.m_hWnd, ButtonRect(global, ID_EDIT_CUT));
    driver.Advance(CBubble::kDelayMs);
    driver.RunUntilIdle();
    ASSERT_TRUE(BubbleShows());

    // The separator after paste is a gap.
    RECT gap{};
    global.GetItemRect(global.ButtonIndexOf(ID_EDIT_PASTE) + 1, &gap);
    MoveOnto(global.m_hWnd, gap);
    EXPECT_FALSE(BubbleShows());
    EXPECT_TRUE(CToolBarEx::IsTracking());
    EXPECT_EQ(StatusText(), "Ready");

    // Another bar's button shows its tip at once: the first move over it lets the first
    // bar go, the next is the other bar's.
    Glide(place.m_hWnd, ButtonRect(place, 32846));
    EXPECT_TRUE(BubbleShows());
    EXPECT_EQ(BubbleText(), "Bring to front");

    // Out of the bars into the frame: the tip goes and the next one waits again.
    RECT client{};
    frame->GetClientRect(&client);
    MoveTo(frame->m_hWnd, client.right / 2, client.bottom / 2);
    EXPECT_FALSE(BubbleShows());
    EXPECT_FALSE(CToolBarEx::IsTracking());
    EXPECT_FALSE(GetBubble().WasShown());
    MoveOnto(place.m_hWnd, ButtonRect(place, 32847));
    EXPECT_FALSE(BubbleShows());
    driver.Advance(CBubble::kDelayMs);
    driver.RunUntilIdle();
    EXPECT_EQ(BubbleText(), "Send to back");
    place.DestroyWindow();
    global.DestroyWindow();
}

TEST_F(BubbleTest, AStringWithoutATipShowsItWholeAndACommandWithoutOneShowsNone)
{
    CTestBar bar;
    ASSERT_TRUE(bar.Create(frame));
    Show(bar);
    MoveOnto(bar.m_hWnd, ButtonRect(bar, CTestBar::kNoTip));
    driver.Advance(CBubble::kDelayMs);
    driver.RunUntilIdle();
    ASSERT_TRUE(BubbleShows());
    EXPECT_EQ(BubbleText(), "Global");
    EXPECT_EQ(StatusText(), "Global") << "the framework's own text for the command";

    MoveOnto(bar.m_hWnd, ButtonRect(bar, CTestBar::kNoString));
    EXPECT_FALSE(BubbleShows());
    EXPECT_FALSE(CToolBarEx::IsTracking());
    bar.DestroyWindow();
}

TEST_F(BubbleTest, AControlInABarHasItsTipCentredUnderIt)
{
    CFormatFontBar text;
    ASSERT_TRUE(text.Create(frame));
    Show(text);
    RECT box{};
    text.m_sizeBox.GetWindowRect(&box);
    POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    driver.MoveMouse(centre);
    driver.RunUntilIdle();
    EXPECT_TRUE(CToolBarEx::IsTracking());
    EXPECT_EQ(CToolBarEx::GetHitId(), static_cast<int>(IDC_POINT_SIZE_BOX));
    driver.Advance(CBubble::kDelayMs);
    driver.RunUntilIdle();
    ASSERT_TRUE(BubbleShows());
    EXPECT_EQ(BubbleText(), "Point size");
    EXPECT_EQ(StatusText(), "Changes the size of the selected text, in points");
    const RECT tip = BubbleRect();
    EXPECT_EQ(tip.top, box.bottom);
    EXPECT_EQ(tip.left, (box.left + box.right) / 2 - (tip.right - tip.left) / 2);

    // A click on the box ends the tip; the main window hears of the click.
    driver.Press(centre);
    driver.Release(centre);
    driver.RunUntilIdle();
    EXPECT_FALSE(BubbleShows());
    EXPECT_FALSE(CToolBarEx::IsTracking());
    text.DestroyWindow();
}

struct Placement {
    const char* name;
    int x;  // the position asked for (negative: centred on -x)
    int expectedLeft;  // -1: the right edge at the screen's
};

void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

class BubblePlacementTest : public BarFrameTest, public testing::WithParamInterface<Placement> {};

TEST_P(BubblePlacementTest, TheTipStaysOnTheScreen)
{
    CGlobalToolBar global;
    ASSERT_TRUE(global.Create(frame));
    GetBubble().Show(POINT{GetParam().x, 200}, "A tip of some length", ID_FILE_SAVE);
    driver.Advance(CBubble::kDelayMs);
    driver.RunUntilIdle();
    RECT r{};
    GetBubble().GetWindowRect(&r);
    const int width = r.right - r.left;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    if (GetParam().expectedLeft < 0)
        EXPECT_EQ(r.right, screen);
    else
        EXPECT_EQ(r.left, GetParam().expectedLeft);
    EXPECT_GT(width, 0);
    EXPECT_EQ(r.top, 200);
    GetBubble().Cancel();
    global.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Edges, BubblePlacementTest,
                         testing::Values(Placement{"CentredNearTheLeftEdge", -5, 0},
                                         Placement{"CentredNearTheRightEdge", -1020, -1},
                                         Placement{"AtAPointRightOfTheCursor", 300, 300},
                                         Placement{"PastTheRightEdge", 5000, -1}),
                         [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

}  // namespace
