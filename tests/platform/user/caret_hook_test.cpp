/*
 * Checks how the text caret is drawn and blinks, and how a message-filter hook sits in a message
 * box's loop. The fixture makes a fresh visible window for each test, and the caret test reads
 * single pixels of it after each call. Time moves when the driver is told to advance it, so a
 * blink is one step of the test. The hook test has to queue its key presses before it opens the
 * box, because that call returns when the box closes.
 */
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CaretHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        // A system colour is given in place of a brush as its index plus one, so that index 0 is
        // not mistaken for no brush.
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "CaretHost";
        RegisterClass(&wc);
        w = CreateWindow("CaretHost", "Caret", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120, HWND(), HMENU(),
                         HINSTANCE(), nullptr);
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        DestroyWindow(w);
        UnregisterClass("CaretHost", HINSTANCE());
    }
    TestDriver driver;
    HWND w;
};

TEST_F(CaretHookTest, TheCaretBlinksOnTheLayersClock)
{
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    ASSERT_TRUE(CreateCaret(w, HBITMAP(), 2, 12));
    SetCaretPos(20, 10);
    EXPECT_EQ(TestDriver::PixelAt(w, 20, 10), white);  // a new caret is hidden
    ShowCaret(w);
    // The caret is 2 wide and 12 high from (20, 10), so it covers x 20 to 21 and y 10 to 21, and
    // this point lies inside it.
    EXPECT_EQ(TestDriver::PixelAt(w, 21, 15), black);
    driver.Advance(GetCaretBlinkTime());
    EXPECT_EQ(TestDriver::PixelAt(w, 21, 15), white);
    driver.Advance(GetCaretBlinkTime());
    EXPECT_EQ(TestDriver::PixelAt(w, 21, 15), black);
    SetCaretPos(60, 10);  // moves while shown
    EXPECT_EQ(TestDriver::PixelAt(w, 21, 15), white);
    EXPECT_EQ(TestDriver::PixelAt(w, 60, 10), black);
    HideCaret(w);
    EXPECT_EQ(TestDriver::PixelAt(w, 60, 10), white);
    driver.Advance(5 * GetCaretBlinkTime());
    EXPECT_EQ(TestDriver::PixelAt(w, 60, 10), white);  // hidden carets do not blink
    EXPECT_TRUE(DestroyCaret());
    EXPECT_FALSE(ShowCaret(w));
}

TEST_F(CaretHookTest, TheBlinkTimeOutlivesTheWindowThatHeldTheCaret)
{
    const UINT old = GetCaretBlinkTime();
    ASSERT_TRUE(SetCaretBlinkTime(800));
    HWND other = CreateWindow("CaretHost", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 100, 60, HWND(), HMENU(),
                              HINSTANCE(), nullptr);
    ASSERT_TRUE(CreateCaret(other, HBITMAP(), 2, 12));
    DestroyWindow(other);  // takes its caret along
    EXPECT_EQ(GetCaretBlinkTime(), 800);
    // The setting belongs to no window, so without this the 800 would stay for later tests in the
    // same process.
    SetCaretBlinkTime(old);
}

TEST_F(CaretHookTest, AMessageFilterHookSeesTheModalLoopsMessagesAndCanTakeThem)
{
    // Static, because the hook must be a plain function and its lambda can therefore capture
    // nothing; the values are set afresh since statics outlive one run of the test.
    static std::vector<int> codes;
    static bool eatEscape;
    codes.clear();
    eatEscape = true;
    HHOOK hook = SetWindowsHookEx(
        WH_MSGFILTER,
        [](int code, WPARAM, LPARAM l) -> LRESULT {
            auto* m = reinterpret_cast<MSG*>(l);
            if (m->message == WM_KEYDOWN) {
                codes.push_back(code);
                return eatEscape && m->wParam == VK_ESCAPE;
            }
            return 0;
        },
        HINSTANCE(), HTASK());
    ASSERT_TRUE(hook);
    driver.Then([&] { driver.Key(VK_ESCAPE); });  // taken by the hook: the box stays
    driver.Then([&] {
        EXPECT_TRUE(TestDriver::MessageBoxWindow());
        eatEscape = false;
        driver.Key(VK_ESCAPE);
    });
    EXPECT_EQ(MessageBox(w, "Quit?", "Test", MB_OKCANCEL), IDCANCEL);
    // The hook records a key before it decides, so both presses appear: the one it took and the
    // one that closed the box.
    EXPECT_EQ(codes, (std::vector<int>{MSGF_MESSAGEBOX, MSGF_MESSAGEBOX}));
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
}

}  // namespace
