// Buttons, statics and scroll-bar controls driven through the mouse, the keyboard and
// their messages.
#include "dialog_fixture.h"

#include <algorithm>

using namespace dlgtest;

namespace {

// WS_GROUP on 14 and on 16 makes 14 and 15 one radio group and starts another at 16. Proc compares
// against the numbers 20 and 21 to tell whether a scroll message names the right bar, so they must
// change together.
const char kScript[] = R"(
100 DIALOG 0, 0, 200, 150
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Buttons"
FONT 8, "MS Sans Serif"
BEGIN
    PUSHBUTTON "&Push", 10, 4, 4, 50, 14
    AUTOCHECKBOX "&Check", 11, 4, 22, 60, 10
    AUTO3STATE "&Three", 12, 4, 34, 60, 10
    CHECKBOX "&Manual", 13, 4, 46, 60, 10
    AUTORADIOBUTTON "One", 14, 80, 4, 50, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "Two", 15, 80, 16, 50, 10
    AUTORADIOBUTTON "Other group", 16, 80, 28, 50, 10, WS_GROUP
    CONTROL "", 17, "Button", BS_OWNERDRAW | WS_TABSTOP, 80, 44, 40, 14
    CONTROL "", 18, "Static", SS_BLACKFRAME, 4, 60, 30, 20
    CONTROL "", 19, "Static", SS_GRAYRECT, 40, 60, 30, 20
    SCROLLBAR 20, 4, 90, 120, 10
    CONTROL "", 21, "ScrollBar", SBS_VERT | WS_TABSTOP, 180, 4, 10, 100
END
)";

// Points to the running test's list and is null between tests, so Proc has to check it before each
// use.
std::vector<std::string>* g_events;

// Writes down what the controls report and changes nothing in answer. The scroll bars therefore
// keep their old position after a message, which the scroll-bar test counts on.
BOOL Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        // These are the 16-bit parameters: the control's number comes in wParam and the
        // notification code in the high word of lParam.
        Commands().push_back(Command{static_cast<int>(wParam), HIWORD(static_cast<DWORD>(lParam))});
        return TRUE;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Gives "draw", the control's number, its type and its state, as in "draw 17 4 0". Other
        // state bits are masked out so that they cannot upset the comparison.
        if (g_events)
            g_events->push_back("draw " + std::to_string(di->CtlID) + " " + std::to_string(di->CtlType) + " " +
                                std::to_string(di->itemState & (ODS_SELECTED | ODS_FOCUS)));
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (g_events) {
            DWORD l = static_cast<DWORD>(lParam);
            // Gives the bar's direction, the scroll code, the position and 1 if the message names
            // the expected control. "h 0 600 1" is code 0 at position 600 from bar 20. The
            // position is the low word, read as a signed 16-bit number, and the window is the high
            // word.
            g_events->push_back(std::string(msg == WM_HSCROLL ? "h " : "v ") + std::to_string(wParam) + " " +
                                std::to_string(static_cast<int16_t>(LOWORD(l))) + " " +
                                std::to_string(HWND(HIWORD(l)) == GetDlgItem(dlg, msg == WM_HSCROLL ? 20 : 21)));
        }
        return TRUE;
    default: return FALSE;
    }
}

class ButtonTest : public ScriptDialogTest {
protected:
    ButtonTest() : ScriptDialogTest(kScript, 100, Proc) {}
    void SetUp() override
    {
        // Set before the dialog is made, because the dialog can already send messages while it is
        // being built. The commands are cleared after that, so a test counts its own alone.
        g_events = &events;
        ScriptDialogTest::SetUp();
        Commands().clear();
    }
    void TearDown() override
    {
        // The dialog goes first, while the list is still there for any last message; then the
        // pointer is cleared before the list dies with the fixture.
        ScriptDialogTest::TearDown();
        g_events = nullptr;
    }
    HWND Item(int id) { return GetDlgItem(dlg, id); }
    POINT Middle(int id)
    {
        RECT r;
        GetClientRect(Item(id), &r);
        return TestDriver::At(Item(id), r.right / 2, r.bottom / 2);
    }
    void ClickItem(int id)
    {
        // Lets enough time pass that two clicks on the same item are not joined into a double
        // click.
        driver.Advance(1000);
        driver.Click(Middle(id));
        Pump(dlg);
    }
    std::vector<std::string> events;
};

}  // namespace

// Follows one push button through its states: pressing pushes it and gives it the focus, but the
// command comes with the release, and then only if the mouse is still over the button.
TEST_F(ButtonTest, AClickNeedsThePressAndTheReleaseInside)
{
    driver.Press(Middle(10));
    driver.RunUntilIdle();
    EXPECT_TRUE(SendMessage(Item(10), BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(GetFocus(), Item(10));
    // Dragged out: no longer pushed; released outside: no click.
    driver.MoveMouse(TestDriver::At(dlg, 190, 140));
    driver.RunUntilIdle();
    EXPECT_FALSE(SendMessage(Item(10), BM_GETSTATE, 0, 0) & BST_PUSHED);
    driver.Release(TestDriver::At(dlg, 190, 140));
    Pump(dlg);
    EXPECT_TRUE(Commands().empty());
    ClickItem(10);
    EXPECT_EQ(Commands(), (std::vector<Command>{{10, BN_CLICKED}}));
    // The space bar clicks on its release.
    Commands().clear();
    driver.KeyDown(VK_SPACE);
    Pump(dlg);
    EXPECT_TRUE(SendMessage(Item(10), BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_TRUE(Commands().empty());
    driver.KeyUp(VK_SPACE);
    Pump(dlg);
    EXPECT_EQ(Commands(), (std::vector<Command>{{10, BN_CLICKED}}));
    // BM_SETSTATE pushes without a click.
    SendMessage(Item(10), BM_SETSTATE, TRUE, 0);
    EXPECT_TRUE(SendMessage(Item(10), BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(ButtonTest, ChecksCycleByTheirKindAndRadioGroupsStayInsideTheirGroup)
{
    struct Step {
        int click;
        UINT check11, check12, check13;
    };
    // Each row gives the button to click and the states of 11, 12 and 13 afterwards; the states
    // carry over from row to row. The three-state box goes 1, 2 and back to 0, while 13 stays at 0
    // because a plain check box leaves the change to its parent.
    const Step steps[] = {{11, 1, 0, 0}, {11, 0, 0, 0}, {12, 0, 1, 0}, {12, 0, 2, 0}, {12, 0, 0, 0}, {13, 0, 0, 0}};
    for (const Step& s : steps) {
        ClickItem(s.click);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 11), s.check11) << s.click;
        EXPECT_EQ(IsDlgButtonChecked(dlg, 12), s.check12) << s.click;
        EXPECT_EQ(IsDlgButtonChecked(dlg, 13), s.check13) << s.click;  // not automatic
    }
    // Though its state never moved, the click on 13 was reported to the parent, once.
    EXPECT_EQ(std::count(Commands().begin(), Commands().end(), Command{13, BN_CLICKED}), 1);
    // BM_SETCHECK of 2 on a two-state box is a check; on a push button it is ignored.
    CheckDlgButton(dlg, 13, 2);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 13), 1u);
    CheckDlgButton(dlg, 10, 1);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), 0u);

    // Checked first, so that a click in the first group that wrongly reached past it would clear
    // this one.
    CheckDlgButton(dlg, 16, 1);
    ClickItem(14);
    ClickItem(15);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 14), 0u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 15), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 16), 1u);  // another group
    // A radio button's double click is told apart.
    Commands().clear();
    driver.Advance(1000);
    driver.DoubleClick(Middle(15));
    Pump(dlg);
    // Searched for rather than compared as a whole list, so other notifications from the same
    // clicks do not matter.
    EXPECT_NE(std::find(Commands().begin(), Commands().end(), Command{15, BN_DOUBLECLICKED}), Commands().end());
}

TEST_F(ButtonTest, OwnerDrawnButtonsAreDrawnByTheParentWithTheirState)
{
    // Drops what was drawn while the dialog appeared, so the one forced repaint stands alone.
    events.clear();
    InvalidateRect(Item(17), nullptr, TRUE);
    driver.RunUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"draw 17 4 0"}));
    events.clear();
    driver.Press(Middle(17));
    driver.RunUntilIdle();
    // Pressed and focused.
    EXPECT_NE(std::find(events.begin(), events.end(), "draw 17 4 " + std::to_string(ODS_SELECTED | ODS_FOCUS)),
              events.end());
    driver.Release(Middle(17));
    Pump(dlg);
    EXPECT_EQ(Commands(), (std::vector<Command>{{17, BN_CLICKED}}));
}

TEST_F(ButtonTest, StaticFramesAndRectanglesUseTheSystemColours)
{
    driver.RunUntilIdle();
    RECT r;
    GetClientRect(Item(18), &r);
    EXPECT_EQ(TestDriver::PixelAt(Item(18), 0, 0), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(TestDriver::PixelAt(Item(18), r.right - 1, r.bottom / 2), GetSysColor(COLOR_WINDOWFRAME));
    // Uses the rectangle measured on 18, which works because the script gives both statics the
    // same size, 30 by 20.
    EXPECT_EQ(TestDriver::PixelAt(Item(19), r.right / 2, r.bottom / 2), GetSysColor(COLOR_BTNSHADOW));
    // Statics let the mouse through to what lies under them.
    EXPECT_EQ(SendMessage(Item(18), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessage(Item(18), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(ButtonTest, ScrollBarsReportArrowsTroughAndThumbWithThePackedParameters)
{
    HWND bar = Item(20);
    SetScrollRange(bar, SB_CTL, 100, 1200, FALSE);
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    int lo = 0, hi = 0;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 1200);
    // The call returns the position before the change, hence 100; the value it stored is read on
    // the next line.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 5000, TRUE), 100);  // clamped to the range
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 1200);
    SetScrollPos(bar, SB_CTL, 600, TRUE);
    RECT c;
    GetClientRect(bar, &c);
    // The arrow buttons are square, so the bar's height is also an arrow's length.
    int arrow = c.bottom;
    // An arrow: a line at once, again after 400 ms, then every 50 ms, and the end.
    events.clear();
    driver.Press(TestDriver::At(bar, arrow / 2, c.bottom / 2));
    driver.RunUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"h 0 600 1"}));
    driver.Advance(399);
    EXPECT_EQ(events.size(), 1u);
    driver.Advance(1);
    driver.Advance(100);
    // One line at the press, a second at 400 ms, and two more in the next 100 ms at 50 ms each,
    // which makes 4.
    EXPECT_EQ(events.size(), 4u);
    driver.Release(TestDriver::At(bar, arrow / 2, c.bottom / 2));
    driver.RunUntilIdle();
    EXPECT_EQ(events.back(), "h 8 600 1");
    // The trough right of the thumb pages down.
    events.clear();
    driver.Advance(1000);
    // Two pixels short of the right arrow: still in the trough, and to the right of the thumb,
    // which stands near the middle.
    driver.Click(TestDriver::At(bar, c.right - arrow - 2, c.bottom / 2));
    driver.RunUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"h 3 600 1", "h 8 600 1"}));
    // Dragging the thumb tracks, then gives the position where it was let go.
    events.clear();
    // The way the thumb can travel is the width less two arrows and the thumb itself, which is as
    // long as an arrow.
    int room = c.right - 3 * arrow;
    // The middle of the thumb at position 600. In a bar 240 wide and 16 high the room is 192, the
    // offset 500 * 192 / 1100 = 87, and the point 16 + 87 + 8 = 111.
    int thumb = arrow + (600 - 100) * room / 1100 + arrow / 2;
    driver.Advance(1000);
    driver.Press(TestDriver::At(bar, thumb, c.bottom / 2));
    driver.MoveMouse(TestDriver::At(bar, c.right, c.bottom / 2));
    driver.Release(TestDriver::At(bar, c.right, c.bottom / 2));
    driver.RunUntilIdle();
    ASSERT_GE(events.size(), 3u);
    // Counted from the end, since the number of tracking messages before may vary. The last track
    // (5) and the final position (4) both give 1200, the end of the range, and then comes the end
    // of scrolling (8).
    EXPECT_EQ(events[events.size() - 3], "h 5 1200 1");
    EXPECT_EQ(events[events.size() - 2], "h 4 1200 1");
    EXPECT_EQ(events.back(), "h 8 600 1");  // the program sets the position itself
    // A focused vertical bar answers the arrow keys.
    events.clear();
    SetFocus(Item(21));
    Key(dlg, VK_DOWN);
    // Code 1 is a line down. The position is 0 because this bar was never given one, and the 1 at
    // the end shows that the message names bar 21.
    EXPECT_EQ(events.front(), "v 1 0 1");
}
