// Moving and sizing top-level windows by the caption and frame, from the mouse and the
// keyboard, and the system menu of the caption's box.
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

std::vector<UINT> g_msgs;
std::vector<WPARAM> g_sysCommands;
LPARAM g_initPopup = -1;
POINT g_minTrack{150, 120};

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_msgs.push_back(msg);
    if (msg == WM_SYSCOMMAND)
        g_sysCommands.push_back(wParam);
    if (msg == WM_INITMENUPOPUP)
        g_initPopup = lParam;
    if (msg == WM_GETMINMAXINFO)
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = g_minTrack;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool Saw(UINT msg) { return std::find(g_msgs.begin(), g_msgs.end(), msg) != g_msgs.end(); }

class SizeMoveTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = FrameProc;
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "SizeMoveFrame";
        RegisterClass(&wc);
        w = CreateWindow("SizeMoveFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200, HWND(),
                         HMENU(), HINSTANCE(), nullptr);
        driver.RunUntilIdle();
        g_msgs.clear();
        g_sysCommands.clear();
    }
    void TearDown() override
    {
        if (IsWindow(w))
            DestroyWindow(w);
        UnregisterClass("SizeMoveFrame", HINSTANCE());
    }
    RECT Rect() const
    {
        RECT r;
        GetWindowRect(w, &r);
        return r;
    }
    POINT Caption() const
    {
        RECT r = Rect();
        return POINT{(r.left + r.right) / 2, r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
    }
    LRESULT Hit(POINT p) const
    {
        return SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    TestDriver driver;
    HWND w;
};

TEST_F(SizeMoveTest, DraggingTheCaptionMovesTheWindowUnderTheCapture)
{
    POINT from = Caption();
    ASSERT_EQ(Hit(from), HTCAPTION);
    driver.Press(from);
    driver.MoveMouse(POINT{from.x + 10, from.y + 5});
    driver.MoveMouse(POINT{from.x + 40, from.y + 25});
    driver.Release(POINT{from.x + 40, from.y + 25});
    driver.RunUntilIdle();
    RECT r = Rect();
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 125);
    EXPECT_EQ(r.right - r.left, 300);  // the size stays
    EXPECT_EQ(g_sysCommands, (std::vector<WPARAM>{SC_MOVE | HTCAPTION}));
    EXPECT_TRUE(Saw(WM_ENTERSIZEMOVE) && Saw(WM_WINDOWPOSCHANGING) && Saw(WM_WINDOWPOSCHANGED) && Saw(WM_MOVE));
    EXPECT_FALSE(Saw(WM_SIZE));
    EXPECT_FALSE(Saw(WM_MOUSEMOVE));  // the loop takes the mouse; the window sees none of it
    EXPECT_TRUE(Saw(WM_EXITSIZEMOVE));
    EXPECT_FALSE(GetCapture());
    // The screen shows the window at its new place.
    EXPECT_EQ(TestDriver::PixelAt(w, 5, 5), GetSysColor(COLOR_WINDOW));
}

TEST_F(SizeMoveTest, FramesSizeFromEachEdgeWithinTheTrackLimits)
{
    // The bottom-right corner pulled far in stops at the minimum the window answers.
    RECT r0 = Rect();
    POINT corner{r0.right - 2, r0.bottom - 2};
    ASSERT_EQ(Hit(corner), HTBOTTOMRIGHT);
    driver.Press(corner);
    driver.MoveMouse(POINT{corner.x - 250, corner.y - 190});
    driver.Release(POINT{corner.x - 250, corner.y - 190});
    driver.RunUntilIdle();
    RECT r = Rect();
    EXPECT_EQ(r.left, r0.left);
    EXPECT_EQ(r.top, r0.top);
    EXPECT_EQ(r.right - r.left, g_minTrack.x);
    EXPECT_EQ(r.bottom - r.top, g_minTrack.y);
    EXPECT_TRUE(Saw(WM_GETMINMAXINFO) && Saw(WM_SIZE));
    EXPECT_EQ(g_sysCommands, (std::vector<WPARAM>{SC_SIZE | (HTBOTTOMRIGHT - HTLEFT + 1)}));

    // The left edge moves alone; the right edge stays.
    r0 = Rect();
    POINT left{r0.left + 1, (r0.top + r0.bottom) / 2};
    ASSERT_EQ(Hit(left), HTLEFT);
    driver.Press(left);
    driver.MoveMouse(POINT{left.x - 60, left.y + 30});
    driver.Release(POINT{left.x - 60, left.y + 30});
    driver.RunUntilIdle();
    r = Rect();
    EXPECT_EQ(r.left, r0.left - 60);
    EXPECT_EQ(r.right, r0.right);
    EXPECT_EQ(r.top, r0.top);
    EXPECT_EQ(r.bottom, r0.bottom);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, r.right - r.left - 2 * GetSystemMetrics(SM_CXFRAME));
}

TEST_F(SizeMoveTest, EscapePutsTheWindowBackAndKeysMoveIt)
{
    RECT r0 = Rect();
    POINT from = Caption();
    driver.Press(from);
    driver.MoveMouse(POINT{from.x + 70, from.y + 70});
    driver.Key(VK_ESCAPE);
    driver.Release(POINT{from.x + 70, from.y + 70});
    driver.RunUntilIdle();
    RECT r = Rect();
    EXPECT_TRUE(EqualRect(&r, &r0));
    EXPECT_FALSE(GetCapture());

    // SC_MOVE from the keyboard: arrows move by steps, Enter ends.
    driver.Then([this] {
        driver.Key(VK_RIGHT);
        driver.Key(VK_RIGHT);
        driver.Key(VK_DOWN);
        driver.Key(VK_RETURN);
    });
    SendMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
    r = Rect();
    EXPECT_EQ(r.left, r0.left + 16);
    EXPECT_EQ(r.top, r0.top + 8);

    // A maximized window does not move.
    ShowWindow(w, SW_SHOWMAXIMIZED);
    driver.RunUntilIdle();
    RECT rm = Rect();
    from = Caption();
    driver.Press(from);
    driver.MoveMouse(POINT{from.x + 30, from.y + 30});
    driver.Release(POINT{from.x + 30, from.y + 30});
    driver.RunUntilIdle();
    r = Rect();
    EXPECT_TRUE(EqualRect(&r, &rm));
}

// A drag that ends without the button coming up: one that loses the capture or the
// window puts the window back; one that meets WM_QUIT or runs out of input stays where
// it was dragged. Each way the capture is let go and WM_EXITSIZEMOVE comes.
TEST_F(SizeMoveTest, ADragThatEndsWithoutAReleaseKeepsOrRestoresThePlace)
{
    struct Case {
        const char* name;
        std::function<void()> during;  // at the loop's idle point, after the mouse moved
        bool restored;
        int quitCode;  // reposted for the loop outside
    } cases[] = {
        {"capture taken", [] { ReleaseCapture(); }, true, 0},
        {"input runs out", [] {}, false, 0},
        {"quit", [] { PostQuitMessage(7); }, false, 7},
    };
    for (const Case& c : cases) {
        driver.Advance(1000);  // no double click on the caption of the case before
        SetWindowPos(w, HWND(), 100, 100, 300, 200, SWP_NOZORDER);
        driver.RunUntilIdle();
        g_msgs.clear();
        RECT r0 = Rect();
        POINT from = Caption();
        driver.Press(from);
        driver.MoveMouse(POINT{from.x + 30, from.y + 20});
        driver.Then(c.during);
        driver.RunUntilIdle();
        RECT r = Rect();
        if (c.restored)
            EXPECT_TRUE(EqualRect(&r, &r0)) << c.name;
        else
            EXPECT_EQ(r.left - r0.left, 30) << c.name;
        EXPECT_FALSE(GetCapture()) << c.name;
        EXPECT_TRUE(Saw(WM_EXITSIZEMOVE)) << c.name;
        EXPECT_EQ(driver.QuitCode(), c.quitCode) << c.name;
        driver.Release(POINT{from.x + 30, from.y + 20});
        driver.RunUntilIdle();
    }
}

TEST_F(SizeMoveTest, TheSystemMenuSendsItsCommandsAsSystemCommands)
{
    RECT r = Rect();
    POINT box{r.left + GetSystemMetrics(SM_CXFRAME) + 4, Caption().y};
    ASSERT_EQ(Hit(box), HTSYSMENU);
    // Restore is grey on a normal window; Close is the last item.
    driver.Then([this] {
        EXPECT_TRUE(GetMenuState(GetSystemMenu(w, FALSE), SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
        driver.Key(VK_UP);  // from no selection: the last item, Close
        driver.Key(VK_RETURN);
    });
    driver.Click(box);
    driver.RunUntilIdle();
    EXPECT_EQ(g_sysCommands, (std::vector<WPARAM>{SC_CLOSE}));
    EXPECT_EQ(HIWORD(static_cast<DWORD>(g_initPopup)), TRUE);  // marked as the system menu
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(SizeMoveTest, AltSpaceOpensTheSystemMenuForKeyboardSizing)
{
    RECT r0 = Rect();
    driver.Then([this] {
        driver.Key('S');  // "&Size"
    });
    driver.Then([this] {
        driver.Key(VK_RIGHT);
        driver.Key(VK_DOWN);
        driver.Key(VK_DOWN);
        driver.Key(VK_RETURN);
    });
    SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    driver.RunUntilIdle();
    EXPECT_EQ(g_sysCommands, (std::vector<WPARAM>{SC_KEYMENU, SC_SIZE}));
    RECT r = Rect();
    EXPECT_EQ(r.left, r0.left);
    EXPECT_EQ(r.right, r0.right + 8);
    EXPECT_EQ(r.bottom, r0.bottom + 16);
}

}  // namespace
