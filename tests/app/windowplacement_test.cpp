#include "app/core/windowplacement.h"

#include "platform/user/winuser.h"
#include "tests/app/core/services_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, ASavedPlaceIsScaledToTheScreenAndKeptOnIt)
{
    CSavedPlacement saved;
    saved.x0 = 100;
    saved.y0 = 60;
    saved.width = 320;
    saved.height = 240;
    saved.screenWidth = 640;
    saved.screenHeight = 480;
    RECT r = FitPlacement(saved, 800, 600);
    EXPECT_EQ(r.left, 125);
    EXPECT_EQ(r.top, 75);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    // From a large screen onto a small one, a window beyond the edge is moved back.
    saved = CSavedPlacement{900, 700, 1000, 700, 1024, 768};
    r = FitPlacement(saved, 640, 480);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(r.right - r.left, 625);
    EXPECT_EQ(r.bottom - r.top, 438);  // MulDiv rounds
    // Larger than the screen even after scaling: screen-sized at the origin.
    saved = CSavedPlacement{-50, -50, 2000, 2000, 640, 480};
    r = FitPlacement(saved, 640, 480);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    SIZE keep{200, 100};
    saved = CSavedPlacement{600, 10, 50, 50, 640, 480};
    r = FitPlacement(saved, 640, 480, &keep);
    EXPECT_EQ(r.left, 440);
    EXPECT_EQ(r.right - r.left, 200);
}

class WindowPlacementTest : public ServicesTest {};

TEST_F(WindowPlacementTest, SavedAndRestoredThroughTheSettings)
{
    CIniFile ini(dir.File("user.ini").c_str());
    HWND window = CreateWindow("STATIC", "frame", WS_OVERLAPPEDWINDOW, 30, 40, 300, 200, HWND(), HMENU(), HINSTANCE(),
                               nullptr);
    ASSERT_TRUE(window);
    // Nothing saved yet: with require-valid only shown; without it the defaults apply.
    EXPECT_FALSE(RestoreWindowPlacement(ini, window, "Frame", SW_SHOWNORMAL, FALSE, TRUE));
    EXPECT_FALSE(RestoreWindowPlacement(ini, window, nullptr, SW_SHOWNORMAL, FALSE, FALSE));
    SaveWindowPlacement(ini, window, "Frame");
    EXPECT_EQ(ini.ReadInt("Frame", "Valid", 0), 1);
    EXPECT_EQ(ini.ReadInt("Frame", "Maximized", 1), 0);
    MoveWindow(window, 0, 0, 50, 50, TRUE);
    ASSERT_TRUE(RestoreWindowPlacement(ini, window, "Frame", SW_SHOWNORMAL, FALSE, TRUE));
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    // Saved on a screen half as wide and high: twice the size here, then clamped.
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ini.WriteInt("Frame", "ScreenWidth", static_cast<INT16>(sw / 2));
    ini.WriteInt("Frame", "ScreenHeight", static_cast<INT16>(sh / 2));
    ini.WriteInt("Frame", "X0", static_cast<INT16>(sw / 2 - 100));
    ASSERT_TRUE(RestoreWindowPlacement(ini, window, "Frame", SW_SHOWNORMAL, FALSE, TRUE));
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.right, sw);
    EXPECT_EQ(r.top, 80);
    // A minimized window leaves the saved place alone.
    ShowWindow(window, SW_SHOWMINIMIZED);
    SaveWindowPlacement(ini, window, "Frame");
    EXPECT_EQ(ini.ReadInt("Frame", "ScreenWidth", 0), sw / 2);
    DestroyWindow(window);
}

}  // namespace
