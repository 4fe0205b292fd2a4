// The spin button in a dialog: its range from the window text, steps by click and by the
// timer's repeat while the button is held, notifications at the limits, the reversed and
// horizontal forms, and its look raised, pressed and disabled.
#include "controls/buttons/spinbutton.h"
#include "tests/controls/common/control_dialog.h"

#include <gtest/gtest.h>

namespace {

using ctltest::Heard;

// Spin buttons: 101 vertical from "3,7,5" notifying at the limits, 102 vertical reversed
// with the default range, 103 horizontal, 104 vertical from a text that does not parse.
constexpr const char kScript[] = R"(
100 DIALOG 10, 10, 120, 60
STYLE WS_POPUP | WS_CAPTION | WS_VISIBLE
CAPTION "Spin"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "3,7,5", 101, "TrbSpinButton", WS_CHILD | WS_VISIBLE | 0x000D, 10, 10, 10, 20
    CONTROL "", 102, "TrbSpinButton", WS_CHILD | WS_VISIBLE | 0x0011, 30, 10, 10, 20
    CONTROL "", 103, "TrbSpinButton", WS_CHILD | WS_VISIBLE, 50, 10, 20, 10
    CONTROL "-1,5,3", 104, "TrbSpinButton", WS_CHILD | WS_VISIBLE | 0x0009, 80, 10, 10, 20
END
)";

class SpinButtonTest : public ctltest::ControlDialogTest {
protected:
    void SetUp() override
    {
        ControlDialogTest::SetUp();
        // The window class must be known before OpenDialog, because the dialog script creates its
        // controls by that class name.
        classes = {{&RegisterSpinButtonClass, nullptr}};
        ASSERT_TRUE(OpenDialog(kScript));
    }
    // FromHandlePermanent finds only objects already attached to a handle and makes no temporary
    // one. The cast is right only for the ids of spin buttons, 101 to 104.
    CSpinButton* Spin(int id) { return static_cast<CSpinButton*>(CWnd::FromHandlePermanent(Item(id))); }
    static Heard Step(UINT message, WPARAM half, int value, HWND spin)
    {
        // A report packs the new position into the low word of lParam and the low 16 bits of the
        // window handle into the high word.
        return Heard{message, half, MAKELPARAM(static_cast<uint16_t>(value), spin.value)};
    }
};

}  // namespace

TEST(SpinRangeText, ParsesThreeFieldsOrFallsBackToTheDefaults)
{
    // In "3,7,9" the position 9 is outside 3..7 and becomes (3 + 7) / 2, which is 5. 70000 wraps
    // to 70000 - 65536 = 4464, and since 1 does not lie between 4464 and 3, the position becomes
    // 4467 / 2 = 2233. An empty field closed by a comma counts as 0, but one that ends the text
    // makes it fail; a fourth field is ignored.
    struct Case {
        const char* text;
        BOOL parsed;
        int min, max, pos;
    } cases[] = {
        {"3,7,9", TRUE, 3, 7, 5},  {"1,5", FALSE, 0, 9, 5},     {"1,2,", FALSE, 0, 9, 5},
        {"a,b,c", FALSE, 0, 9, 5}, {"-1,5,3", FALSE, 0, 9, 5},  {"2,8,3,x", TRUE, 2, 8, 3},
        {",,,", TRUE, 0, 0, 0},    {"", FALSE, 0, 9, 5},        {"0,100,100", TRUE, 0, 100, 100},
        {"70000,3,1", TRUE, 4464, 3, 2233},  // 16-bit fields wrap; an outside value becomes the middle
    };
    for (const Case& c : cases) {
        // A new range for each case, so that a text that fails to parse cannot pass on values left
        // by the case before.
        SpinRange r;
        EXPECT_EQ(ParseSpinRange(c.text, &r), c.parsed) << c.text;
        EXPECT_EQ(r.min, c.min) << c.text;
        EXPECT_EQ(r.max, c.max) << c.text;
        EXPECT_EQ(r.pos, c.pos) << c.text;
    }
}

TEST_F(SpinButtonTest, TakesItsRangeFromTheTextOnlyWithItsStyle)
{
    EXPECT_EQ((std::vector<int>{Spin(101)->GetMin(), Spin(101)->GetMax(), Spin(101)->GetPos()}),
              (std::vector<int>{3, 7, 5}));
    EXPECT_EQ((std::vector<int>{Spin(102)->GetMin(), Spin(102)->GetMax(), Spin(102)->GetPos()}),
              (std::vector<int>{0, 9, 5}));
    // The minus sign makes the text of 104 fail, so it ends with the same defaults as 102, whose
    // text is empty.
    EXPECT_EQ((std::vector<int>{Spin(104)->GetMin(), Spin(104)->GetMax(), Spin(104)->GetPos()}),
              (std::vector<int>{0, 9, 5}));
}

TEST_F(SpinButtonTest, ClicksStepAndReportEveryStepEvenAtTheLimitWhenAsked)
{
    HWND spin = Item(101);
    RECT r;
    GetClientRect(spin, &r);
    // Two pixels in from either end, so that each point is clearly in its own half.
    const int x = r.right / 2, upper = 2, lower = r.bottom - 3;
    std::vector<int> values;
    for (int i = 0; i < 4; ++i) {
        driver.Click(TestDriver::At(spin, x, lower));
        driver.RunUntilIdle();
        values.push_back(Spin(101)->GetPos());
    }
    // From 5 the lower half counts up to 6 and 7, then stays at the maximum. The four clicks still
    // give four reports, the last two repeating 7, because 101 asks for reports at its limits.
    EXPECT_EQ(values, (std::vector<int>{6, 7, 7, 7}));
    EXPECT_EQ(dialog.heard, (std::vector<Heard>{Step(WM_VSCROLL, SB_LINEDOWN, 6, spin),
                                                Step(WM_VSCROLL, SB_LINEDOWN, 7, spin),
                                                Step(WM_VSCROLL, SB_LINEDOWN, 7, spin),
                                                Step(WM_VSCROLL, SB_LINEDOWN, 7, spin)}));
    // Emptied so that the next comparison sees only the report of the upper half.
    dialog.heard.clear();
    driver.Click(TestDriver::At(spin, x, upper));
    driver.RunUntilIdle();
    EXPECT_EQ(Spin(101)->GetPos(), 6);
    EXPECT_EQ(dialog.heard, (std::vector<Heard>{Step(WM_VSCROLL, SB_LINEUP, 6, spin)}));
}

TEST_F(SpinButtonTest, HoldingRepeatsAfter400MsThenEvery50MsWhileThePointerStaysOnTheHalf)
{
    HWND spin = Item(102);  // 0..9 from 5, reversed: the upper half counts up
    RECT r;
    GetClientRect(spin, &r);
    // The press itself makes the first step, from 5 to 6, before any timer runs.
    PressAt(spin, r.right / 2, 2);
    std::vector<int> values{Spin(102)->GetPos()};
    driver.Advance(399);
    driver.RunUntilIdle();
    values.push_back(Spin(102)->GetPos());
    driver.Advance(1);
    driver.RunUntilIdle();
    values.push_back(Spin(102)->GetPos());
    driver.Advance(100);
    driver.RunUntilIdle();
    values.push_back(Spin(102)->GetPos());
    // 6 on the press and still 6 after 399 ms; the 400th brings 7, and 100 ms more make two
    // repeats, 8 and 9.
    EXPECT_EQ(values, (std::vector<int>{6, 6, 7, 9}));
    EXPECT_EQ(GetCapture(), spin);

    // Off the half: the steps pause and the half shows raised; back on, they go on.
    MoveTo(spin, r.right / 2, r.bottom + 30);
    EXPECT_TRUE(Spin(102)->GetState() & CSpinButton::kOutside);
    ExpectLook(spin, "spin_held_outside");
    // Long enough for ten repeats at 50 ms, so a timer that went on stepping or reporting would
    // show up in the position or in the count of reports below.
    driver.Advance(500);
    driver.RunUntilIdle();
    EXPECT_EQ(Spin(102)->GetPos(), 9);
    MoveTo(spin, r.right / 2, 2);
    ExpectLook(spin, "spin_first_pressed");
    // One more repeat falls due here, with the position already at 9. Unlike 101, this button does
    // not report at its limits, so the total stays at four: 6, 7, 8 and 9.
    driver.Advance(50);
    driver.RunUntilIdle();
    ReleaseAt(spin, r.right / 2, 2);
    EXPECT_EQ(Spin(102)->GetPos(), 9);  // 9 is the maximum: nothing more, and no report
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_EQ(Spin(102)->GetState() & (CSpinButton::kFirstPressed | CSpinButton::kOutside), 0);
    // Every notification carries wParam 0: the first half.
    ASSERT_EQ(dialog.heard.size(), 4u);
    for (const Heard& h : dialog.heard)
        EXPECT_EQ(h.wParam, SB_LINEUP);
    // Far longer than the first delay of 400 ms: a timer still running after the release would
    // have fired.
    driver.Advance(1000);
    driver.RunUntilIdle();
    EXPECT_EQ(dialog.heard.size(), 4u);
}

TEST_F(SpinButtonTest, HorizontalHalvesSendHorizontalScrolls)
{
    HWND spin = Item(103);
    RECT r;
    GetClientRect(spin, &r);
    // The left half counts down from 5 to 4, the right half up to 5 and 6. The last two clicks
    // fall on the same spot in quick succession, and the second must still count as a step of its
    // own.
    driver.Click(TestDriver::At(spin, 2, r.bottom / 2));
    driver.Click(TestDriver::At(spin, r.right - 3, r.bottom / 2));
    driver.Click(TestDriver::At(spin, r.right - 3, r.bottom / 2));
    driver.RunUntilIdle();
    EXPECT_EQ(dialog.heard, (std::vector<Heard>{Step(WM_HSCROLL, SB_LINELEFT, 4, spin),
                                                Step(WM_HSCROLL, SB_LINERIGHT, 5, spin),
                                                Step(WM_HSCROLL, SB_LINERIGHT, 6, spin)}));
}

TEST_F(SpinButtonTest, CancelModeEndsAPressWithoutAStep)
{
    HWND spin = Item(101);
    RECT r;
    GetClientRect(spin, &r);
    PressAt(spin, r.right / 2, r.bottom - 3);
    // The press has already stepped to 6. Cancelling must stop the timer and give up the capture,
    // so a full second later the position is still 6.
    SendMessage(spin, WM_CANCELMODE, 0, 0);
    driver.Advance(1000);
    driver.RunUntilIdle();
    EXPECT_EQ(Spin(101)->GetPos(), 6);
    EXPECT_EQ(GetCapture(), HWND());
    EXPECT_EQ(Spin(101)->GetState(), 0);
    // The driver's mouse button is still down after the cancel, so it is let go before the test
    // ends.
    ReleaseAt(spin, r.right / 2, r.bottom - 3);
}

TEST_F(SpinButtonTest, ADestroyedPressLeavesNoTimerOrCapture)
{
    HWND spin = Item(101);
    RECT r;
    GetClientRect(spin, &r);
    PressAt(spin, r.right / 2, r.bottom - 3);
    ASSERT_EQ(GetCapture(), spin);
    // Destroyed in the middle of a press, with the capture held and the repeat timer waiting: both
    // must go with the window.
    DestroyWindow(spin);
    EXPECT_FALSE(IsWindow(spin));
    EXPECT_EQ(GetCapture(), HWND());
    driver.Advance(1000);
    driver.RunUntilIdle();
    // The spin button no longer exists, so the release is sent to the dialog instead. The single
    // report counted below is the step made by the press.
    ReleaseAt(dialog.m_hWnd, 5, 5);
    EXPECT_EQ(dialog.heard.size(), 1u);
}

TEST_F(SpinButtonTest, LooksRaisedPressedAndDisabled)
{
    HWND vertical = Item(101), horizontal = Item(103);
    ExpectLook(vertical, "spin_vertical");
    ExpectLook(horizontal, "spin_horizontal");
    RECT r;
    GetClientRect(vertical, &r);
    // This press steps 101 from 5 to 6, which is why the last check expects 6: the click on the
    // disabled button must leave that value as it is.
    PressAt(vertical, r.right / 2, r.bottom - 3);
    ExpectLook(vertical, "spin_second_pressed");
    ReleaseAt(vertical, r.right / 2, r.bottom - 3);
    EnableWindow(vertical, FALSE);
    EnableWindow(horizontal, FALSE);
    ExpectLook(vertical, "spin_vertical_disabled");
    ExpectLook(horizontal, "spin_horizontal_disabled");
    // Disabled, it hears no mouse.
    driver.Click(TestDriver::At(vertical, r.right / 2, 2));
    driver.RunUntilIdle();
    EXPECT_EQ(Spin(101)->GetPos(), 6);
}
