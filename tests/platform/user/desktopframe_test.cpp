// The main frame as the desktop window (SetDesktopFrame), on the desktop kept in memory:
// it fills the screen without a caption of its own, lends the desktop window its title,
// asks the window manager to minimize, maximize and restore, hears what the window manager
// did, and its placements are the desktop window's, kept on the usable area.
#include "platform/display/display.h"
#include "platform/user/desktop.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include "tests/support/png_fixture.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<WPARAM, LPARAM>> g_sizes;  // WM_SIZE as heard
bool g_refuseOpen = false;
std::vector<HWND> g_queriedOpen;  // the windows asked WM_QUERYOPEN

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SIZE)
        g_sizes.emplace_back(wParam, lParam);
    if (msg == WM_QUERYOPEN) {
        g_queriedOpen.push_back(hwnd);
        return g_refuseOpen ? FALSE : TRUE;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

RECT WindowRect(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

RECT ClientRect(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    return r;
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

class DesktopFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = FrameProc;
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "MainFrame";
        RegisterClass(&wc);
        g_sizes.clear();
        g_refuseOpen = false;
        g_queriedOpen.clear();
    }
    void TearDown() override
    {
        for (HWND w : {frame, other})
            if (IsWindow(w))
                DestroyWindow(w);
        UnregisterClass("MainFrame", HINSTANCE());
    }
    HWND Make(const char* title, DWORD style = WS_OVERLAPPEDWINDOW)
    {
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenu(file, MF_STRING, 100, "&New");
        AppendMenu(bar, MF_POPUP, file.value, "&File");
        AppendMenu(bar, MF_STRING, 101, "&Help");
        return CreateWindow("MainFrame", title, style, 40, 30, 500, 400, HWND(), bar, HINSTANCE(), nullptr);
    }
    // The main frame, made the desktop window's and shown.
    void MakeMain()
    {
        frame = Make("Caf\xE9 cards");
        ASSERT_TRUE(frame);
        ASSERT_TRUE(SetDesktopFrame(frame));
        ShowWindow(frame, SW_SHOW);
        driver.RunUntilIdle();
        g_sizes.clear();
    }
    static display::Backend& Desk() { return display::Current(); }
    int QueriedOpen() const { return static_cast<int>(std::count(g_queriedOpen.begin(), g_queriedOpen.end(), frame)); }
    WPARAM LastSizeType() const { return g_sizes.empty() ? WPARAM(0xFFFF) : g_sizes.back().first; }

    TestDriver driver{800, 600};
    HWND frame, other;
};

TEST_F(DesktopFrameTest, TheFrameFillsTheScreenWithoutACaptionAndLendsTheDesktopWindowItsTitle)
{
    MakeMain();
    EXPECT_EQ(GetDesktopFrame(), frame);
    EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, 800, 600})) << Show(WindowRect(frame));
    // Only the menu bar stands above the client area: no caption, no border.
    EXPECT_TRUE(Same(ClientRect(frame), RECT{0, 0, 800, 600 - GetSystemMetrics(SM_CYMENU) - 1}))
        << Show(ClientRect(frame));
    struct Hit {
        POINT at;
        LRESULT want;
    } hits[] = {{{3, 3}, HTMENU}, {{0, 300}, HTCLIENT}, {{799, 599}, HTCLIENT}, {{400, 599}, HTCLIENT}};
    for (const Hit& h : hits)
        EXPECT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(h.at.x, h.at.y)), h.want) << h.at.x << "," << h.at.y;
    // The title goes to the desktop in UTF-8, and follows the frame's text.
    EXPECT_EQ(Desk().Title(), "Caf\xC3\xA9 cards");
    SetWindowText(frame, "Letter - orv");
    EXPECT_EQ(Desk().Title(), "Letter - orv");
    EXPECT_TRUE(Desk().Resizable());

    CTestDirectory dir{"orv-desktopframe"};
    const std::string shot = dir.File("desktop_frame.png");
    driver.RunUntilIdle();
    ASSERT_TRUE(TestDriver::Screenshot(shot));
    if (const char* keep = std::getenv("ORV_SCREENSHOT_DIR"); keep && *keep)
        std::filesystem::copy_file(shot, std::string(keep) + "/desktop_frame.png",
                                   std::filesystem::copy_options::overwrite_existing);
    orvtest::ExpectPngMatchesFixture(shot,
                                     std::string(ORV_SOURCE_DIR) + "/tests/platform/user/fixtures/desktop_frame.png");

    // The screen's new size is the frame's, whatever made it.
    driver.ResizeScreen(640, 480);
    driver.RunUntilIdle();
    EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, 640, 480})) << Show(WindowRect(frame));
    EXPECT_EQ(LastSizeType(), WPARAM(SIZE_RESTORED));
    EXPECT_EQ(g_sizes.back().second, MAKELPARAM(640, 480 - GetSystemMetrics(SM_CYMENU) - 1));
}

TEST_F(DesktopFrameTest, OnlyAnOverlappedTopLevelWindowTakesTheRoleAndNotWhileFramesFloat)
{
    MakeMain();
    other = Make("Child", WS_CHILD | WS_VISIBLE);
    EXPECT_FALSE(other);  // a child needs a parent; made with one it is refused as well
    other =
        CreateWindow("MainFrame", "Child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame, HMENU(), HINSTANCE(), nullptr);
    EXPECT_FALSE(SetDesktopFrame(other));
    DestroyWindow(other);
    other = Make("Popup", WS_POPUP | WS_CAPTION);
    EXPECT_FALSE(SetDesktopFrame(other));
    EXPECT_EQ(GetDesktopFrame(), frame);
    DestroyWindow(other);

    // A second frame that takes the role takes it from the first.
    other = Make("Second");
    ASSERT_TRUE(SetDesktopFrame(other));
    EXPECT_EQ(GetDesktopFrame(), other);
    EXPECT_EQ(Desk().Title(), "Second");
    DestroyWindow(other);
    EXPECT_EQ(GetDesktopFrame(), HWND());

    // Floating, a frame keeps its caption and its place.
    driver.KeepFramesFloating();
    other = Make("Floating");
    EXPECT_FALSE(SetDesktopFrame(other));
    EXPECT_TRUE(Same(WindowRect(other), RECT{40, 30, 540, 430})) << Show(WindowRect(other));
    EXPECT_LT(ClientRect(other).bottom, 400 - GetSystemMetrics(SM_CYCAPTION));
}

// Each request is asked of the window manager; the frame takes the state at once, hears its
// size, and follows the screen the window manager then gives it.
TEST_F(DesktopFrameTest, MinimizeMaximizeAndRestoreAreAskedOfTheWindowManager)
{
    Desk().SetUsableArea(RECT{0, 0, 1024, 700});
    MakeMain();
    other = Make("Palette");
    ShowWindow(other, SW_SHOW);
    struct Step {
        int cmd;
        display::WindowState state;
        bool iconic, zoomed;
        WPARAM sizeType;
        SIZE screen;  // once the window manager's sizes came in
    } steps[] = {
        {SW_SHOWMAXIMIZED, display::WindowState::Maximized, false, true, SIZE_MAXIMIZED, {1024, 700}},
        {SW_MINIMIZE, display::WindowState::Minimized, true, false, SIZE_MINIMIZED, {1024, 700}},
        // Out of the icon, back to the maximized state it was minimized from.
        {SW_RESTORE, display::WindowState::Maximized, false, true, SIZE_MAXIMIZED, {1024, 700}},
        {SW_RESTORE, display::WindowState::Normal, false, false, SIZE_RESTORED, {800, 600}},
        {SW_SHOWMINIMIZED, display::WindowState::Minimized, true, false, SIZE_MINIMIZED, {800, 600}},
        {SW_SHOWNORMAL, display::WindowState::Normal, false, false, SIZE_RESTORED, {800, 600}},
    };
    int n = 0;
    for (const Step& s : steps) {
        const std::string label = "step " + std::to_string(n++);
        g_sizes.clear();
        ShowWindow(frame, s.cmd);
        EXPECT_EQ(Desk().State(), s.state) << label;
        EXPECT_EQ(IsIconic(frame) != 0, s.iconic) << label;
        EXPECT_EQ(IsZoomed(frame) != 0, s.zoomed) << label;
        ASSERT_FALSE(g_sizes.empty()) << label;
        EXPECT_EQ(g_sizes.front().first, s.sizeType) << label;
        driver.RunUntilIdle();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), s.screen.cx) << label;
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), s.screen.cy) << label;
        // Minimized or not, the frame is the screen's, never an icon on its bottom row.
        EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, s.screen.cx, s.screen.cy})) << label;
        if (s.iconic) {
            // Another window minimized meanwhile takes the first place of the icons' row.
            ShowWindow(other, SW_MINIMIZE);
            EXPECT_EQ(WindowRect(other).left, 0) << label;
            ShowWindow(other, SW_RESTORE);
        }
    }
    EXPECT_EQ(QueriedOpen(), 2);

    // An icon may refuse to open, the desktop window's as any other.
    ShowWindow(frame, SW_MINIMIZE);
    g_refuseOpen = true;
    ShowWindow(frame, SW_RESTORE);
    EXPECT_TRUE(IsIconic(frame));
    EXPECT_EQ(Desk().State(), display::WindowState::Minimized);
}

TEST_F(DesktopFrameTest, WhatTheWindowManagerDoesComesBackAsTheFramesState)
{
    Desk().SetUsableArea(RECT{0, 0, 1280, 760});
    MakeMain();
    driver.MaximizeDesktopWindow();
    driver.RunUntilIdle();
    EXPECT_TRUE(IsZoomed(frame));
    EXPECT_EQ(LastSizeType(), WPARAM(SIZE_MAXIMIZED));
    EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, 1280, 760})) << Show(WindowRect(frame));
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(GetWindowPlacement(frame, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(Same(wp.rcNormalPosition, RECT{0, 0, 800, 600})) << Show(wp.rcNormalPosition);

    driver.MinimizeDesktopWindow();
    driver.RunUntilIdle();
    EXPECT_TRUE(IsIconic(frame));
    EXPECT_EQ(LastSizeType(), WPARAM(SIZE_MINIMIZED));
    ASSERT_TRUE(GetWindowPlacement(frame, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMINIMIZED));

    driver.RestoreDesktopWindow();
    driver.RunUntilIdle();
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_FALSE(IsZoomed(frame));
    EXPECT_EQ(LastSizeType(), WPARAM(SIZE_RESTORED));
    EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, 800, 600})) << Show(WindowRect(frame));
}

// Moves, sizes and placements of the frame are the desktop window's on the display, kept
// on its usable area; the screen takes the size the desktop window gets.
TEST_F(DesktopFrameTest, PlacementsAreTheDesktopWindowsKeptOnTheUsableArea)
{
    Desk().SetUsableArea(RECT{0, 0, 1024, 600});
    MakeMain();
    struct Case {
        const char* name;
        bool byPlacement;  // SetWindowPlacement, else MoveWindow
        RECT wish, placed;
    } cases[] = {
        {"taller than the area", false, {100, 50, 900, 650}, {100, 0, 900, 600}},
        {"larger and off the area", true, {-300, -200, 1700, 1300}, {0, 0, 1024, 600}},
        {"past the far corner", false, {900, 500, 1300, 800}, {624, 300, 1024, 600}},
        {"inside", true, {10, 20, 650, 500}, {10, 20, 650, 500}},
    };
    for (const Case& c : cases) {
        if (c.byPlacement) {
            WINDOWPLACEMENT wp;
            wp.length = sizeof wp;
            wp.showCmd = SW_SHOWNORMAL;
            wp.rcNormalPosition = c.wish;
            ASSERT_TRUE(SetWindowPlacement(frame, &wp)) << c.name;
        } else {
            MoveWindow(frame, c.wish.left, c.wish.top, c.wish.right - c.wish.left, c.wish.bottom - c.wish.top, TRUE);
        }
        driver.RunUntilIdle();
        EXPECT_TRUE(Same(Desk().Placement(), c.placed)) << c.name << ": " << Show(Desk().Placement());
        WINDOWPLACEMENT now;
        ASSERT_TRUE(GetWindowPlacement(frame, &now));
        EXPECT_TRUE(Same(now.rcNormalPosition, c.placed)) << c.name;
        const int w = c.placed.right - c.placed.left, h = c.placed.bottom - c.placed.top;
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), w) << c.name;
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), h) << c.name;
        EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, w, h})) << c.name << ": " << Show(WindowRect(frame));
    }
}

// Alt+Space, the move and the size are the window manager's: none of the layer's own opens.
TEST_F(DesktopFrameTest, TheSystemMenuMovesAndSizesAreLeftToTheWindowManager)
{
    MakeMain();
    driver.KeyWith(VK_MENU, VK_SPACE);
    driver.RunUntilIdle();
    EXPECT_FALSE(TestDriver::FindByClass(kMenuClassName));
    for (WPARAM cmd : {WPARAM(SC_MOVE), WPARAM(SC_SIZE)}) {
        SendMessage(frame, WM_SYSCOMMAND, cmd, 0);  // would run a move loop waiting for input
        EXPECT_TRUE(Same(WindowRect(frame), RECT{0, 0, 800, 600})) << cmd;
    }
    // A window over it keeps its own system menu.
    other = Make("Palette");
    ShowWindow(other, SW_SHOW);
    driver.Then([] { EXPECT_TRUE(TestDriver::FindByClass(kMenuClassName)); });
    driver.Then([this] { driver.Key(VK_ESCAPE); });
    driver.KeyWith(VK_MENU, VK_SPACE);
    driver.RunUntilIdle();
}

TEST_F(DesktopFrameTest, RaisingTheDesktopWindowRestoresItFromAnIcon)
{
    MakeMain();
    RaiseDesktopWindow();
    EXPECT_EQ(Desk().Raises(), 1);
    EXPECT_EQ(QueriedOpen(), 0);
    ShowWindow(frame, SW_MINIMIZE);
    RaiseDesktopWindow();
    driver.RunUntilIdle();
    EXPECT_EQ(Desk().Raises(), 2);
    EXPECT_EQ(QueriedOpen(), 1);
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_EQ(Desk().State(), display::WindowState::Normal);
}

}  // namespace
