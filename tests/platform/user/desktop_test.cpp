// The window manager as the desktop of the program: minimizing to icons, the caption's
// boxes, the system menu from the keyboard, menus opened from the keyboard, the screen
// following the desktop window's size, and the log-out.
#include "platform/user/desktop.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

#include <csignal>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives real windows of one test class through scripted mouse and keyboard input, then checks
// window state, screen pixels and the messages the windows received. FrameProc appends chosen
// messages to g_seen and answers two questions from the refusal flags; tests clear g_seen just
// before the action they judge. Menus and held mouse buttons are examined in steps given to
// driver.Then, which RunUntilIdle works through, and a count of zero pending steps proves that
// they ran. The signal test at the end uses a child process instead, where ChildProc reports over
// a pipe what its windows hear.
std::vector<std::pair<UINT, WPARAM>> g_seen;
// Both flags apply to any window of the DesktopFrame class, not to a chosen one. SetUp clears
// them, so a test that stops early cannot make the next one's windows refuse.
bool g_refuseEnd = false;
bool g_refuseOpen = false;

// Messages are recorded before they are answered, so a refused WM_QUERYENDSESSION still shows in
// g_seen. WM_QUERYOPEN is answered but not recorded.
LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SYSCOMMAND || msg == WM_COMMAND || msg == WM_SIZE || msg == WM_QUERYENDSESSION ||
        msg == WM_ENDSESSION)
        g_seen.emplace_back(msg, wParam);
    if (msg == WM_QUERYENDSESSION)
        return g_refuseEnd ? FALSE : TRUE;
    if (msg == WM_QUERYOPEN)
        return g_refuseOpen ? FALSE : TRUE;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Both values must match exactly. The low bits of a WM_SYSCOMMAND wParam are not masked off, so a
// command carrying extra bits there would not be found.
bool Seen(UINT msg, WPARAM wParam)
{
    return std::find(g_seen.begin(), g_seen.end(), std::pair<UINT, WPARAM>(msg, wParam)) != g_seen.end();
}

constexpr COLORREF kBlack = RGB(0, 0, 0);

class DesktopTest : public testing::Test {
protected:
    // The second window is made last, so it starts in front of the first and active. Creation
    // itself sends messages such as WM_SIZE, so g_seen is cleared after the windows have settled.
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = FrameProc;
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "DesktopFrame";
        RegisterClass(&wc);
        a = Make("First", 100, 100);
        b = Make("Second", 200, 150);
        driver.RunUntilIdle();
        g_seen.clear();
        g_refuseEnd = g_refuseOpen = false;
    }
    void TearDown() override
    {
        // A test may have closed one of the windows already, hence the IsWindow check. The windows
        // go before UnregisterClass, which fails while a window of the class exists.
        for (HWND w : {a, b})
            if (IsWindow(w))
                DestroyWindow(w);
        if (bar)
            DestroyMenu(bar);
        UnregisterClass("DesktopFrame", HINSTANCE());
    }
    HWND Make(const char* title, int x, int y, HMENU menu = HMENU())
    {
        return CreateWindow("DesktopFrame", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 300, 200, HWND(), menu,
                            HINSTANCE(), nullptr);
    }
    static RECT Rect(HWND w)
    {
        RECT r;
        GetWindowRect(w, &r);
        return r;
    }
    // The caption boxes on the screen (the frame is 4 pixels, the caption 19 high).
    static RECT MaxBox(HWND w)
    {
        // The box is a square of cap - 1 pixels, flush with the inner edge of the frame at the top
        // right. For the first window (right 400, top 100), if f is 4 and cap is 18, it spans 379
        // to 396 across and 104 to 121 down.
        RECT r = Rect(w);
        int f = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION) - 1;
        return RECT{r.right - f - (cap - 1), r.top + f, r.right - f, r.top + f + cap - 1};
    }
    static RECT MinBox(HWND w)
    {
        // The minimize box has the same size and ends where the maximize box begins.
        RECT m = MaxBox(w);
        return RECT{m.left - (m.right - m.left), m.top, m.left, m.bottom};
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Reads from the DC of the whole screen, so p is in screen coordinates and the colour is that
    // of whatever lies in front there.
    static COLORREF Screen(POINT p)
    {
        HDC dc = GetDC(HWND());
        COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(HWND(), dc);
        return c;
    }
    static HWND OpenMenuWindow() { return TestDriver::FindByClass(kMenuClassName); }

    TestDriver driver;
    HWND a, b;
    HMENU bar;
};

TEST_F(DesktopTest, MinimizedWindowsAreIconsOnTheBottomRowRestoredByAClick)
{
    const RECT normal = Rect(a);
    driver.Click(Middle(MinBox(a)));
    driver.RunUntilIdle();
    ASSERT_TRUE(IsIconic(a));
    EXPECT_TRUE(Seen(WM_SIZE, SIZE_MINIMIZED));
    // An icon takes a slot one icon spacing wide, and its height is that of the icon plus 22. With
    // 32-pixel icons that makes 54, so on a 600-pixel screen the top is at 546.
    const SIZE icon{GetSystemMetrics(SM_CXICONSPACING), GetSystemMetrics(SM_CYICON) + 22};
    const int h = GetSystemMetrics(SM_CYSCREEN);
    RECT r = Rect(a);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, h - icon.cy);
    EXPECT_EQ(r.right, icon.cx);
    EXPECT_EQ(r.bottom, h);
    // While the window is an icon, GetWindowRect gives the icon's place; the frame to return to is
    // still found in rcNormalPosition.
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(GetWindowPlacement(a, &wp));
    EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &normal));
    // The icon gave the activation away, and the next icon takes the next place.
    EXPECT_EQ(GetActiveWindow(), b);
    ShowWindow(b, SW_MINIMIZE);
    EXPECT_EQ(Rect(b).left, icon.cx);
    EXPECT_EQ(Rect(b).top, h - icon.cy);
    // Where the window was is desktop again.
    EXPECT_EQ(Screen(POINT{normal.left + 50, normal.top + 50}), GetSysColor(COLOR_BACKGROUND));

    // The first window holds the first slot, so the middle of that slot is a click on its icon.
    g_seen.clear();
    driver.Click(POINT{icon.cx / 2, h - icon.cy / 2});
    driver.RunUntilIdle();
    EXPECT_FALSE(IsIconic(a));
    EXPECT_TRUE(Seen(WM_SYSCOMMAND, SC_RESTORE));
    r = Rect(a);
    EXPECT_TRUE(EqualRect(&r, &normal));
    EXPECT_EQ(GetActiveWindow(), a);
    RECT client;
    GetClientRect(a, &client);
    // The second window is still an icon and cannot cover this point, which lies below the caption
    // in the first window's client area.
    EXPECT_EQ(Screen(POINT{normal.left + 50, normal.top + 80}), GetSysColor(COLOR_WINDOW));
}

TEST_F(DesktopTest, AnIconsPopupsGoWithItAndAnIconMayRefuseToOpen)
{
    // For a WS_POPUP window the parent argument names the owner. Two popups belong to the first
    // window, one of them never shown, and one belongs to the second, so the test can tell hiding
    // by owner from hiding everything.
    HWND palette = CreateWindow("DesktopFrame", "Palette", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 400, 100, 80, a,
                                HMENU(), HINSTANCE(), nullptr);
    HWND other = CreateWindow("DesktopFrame", "Other's", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 400, 100, 80, b,
                              HMENU(), HINSTANCE(), nullptr);
    HWND hidden = CreateWindow("DesktopFrame", "Hidden", WS_POPUP | WS_CAPTION, 500, 500, 100, 80, a, HMENU(),
                               HINSTANCE(), nullptr);
    ShowWindow(a, SW_MINIMIZE);
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(palette));
    EXPECT_TRUE(IsWindowVisible(other));
    // The point lies inside the palette's old rectangle (500 to 600 by 400 to 480) and outside the
    // other windows, so the desktop colour shows that the palette was erased.
    EXPECT_EQ(Screen(POINT{550, 450}), GetSysColor(COLOR_BACKGROUND));
    ShowWindow(a, SW_RESTORE);
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(palette));
    EXPECT_FALSE(IsWindowVisible(hidden)) << "only what the icon hid comes back";
    // A popup the program hides while its owner is an icon stays hidden.
    ShowWindow(a, SW_MINIMIZE);
    // The palette is already invisible here, so this call changes nothing on the screen. It must
    // still cancel the palette's return when its owner is restored.
    ShowWindow(palette, SW_HIDE);
    ShowWindow(a, SW_RESTORE);
    EXPECT_FALSE(IsWindowVisible(palette));
    // The palette has to be visible again before the next minimize, or its staying hidden after
    // the refused opening would prove nothing.
    ShowWindow(palette, SW_SHOWNOACTIVATE);

    ShowWindow(a, SW_MINIMIZE);
    // FrameProc now answers FALSE to WM_QUERYOPEN, so the click must leave both the icon and its
    // hidden popup as they are.
    g_refuseOpen = true;
    driver.Click(Middle(Rect(a)));
    driver.RunUntilIdle();
    EXPECT_TRUE(IsIconic(a));
    EXPECT_FALSE(IsWindowVisible(palette));
    g_refuseOpen = false;
    // TearDown knows just the two main windows, so the popups are destroyed here.
    for (HWND w : {palette, other, hidden})
        DestroyWindow(w);
}

TEST_F(DesktopTest, AnIconRestoresFromItsSystemMenuAndToTheMaximizedState)
{
    ShowWindow(a, SW_SHOWMAXIMIZED);
    ShowWindow(a, SW_MINIMIZE);
    driver.RunUntilIdle();
    ASSERT_TRUE(IsIconic(a));
    // An icon does not count as zoomed even if it was minimized from the maximized state; that
    // state has to be remembered apart and come back on restoring.
    EXPECT_FALSE(IsZoomed(a));
    RECT icon = Rect(a);
    // The step needs an open menu, so it is set up before the click that opens one. A failing
    // ASSERT_TRUE leaves just this lambda, not the test. The final 'R' is the mnemonic of Restore
    // and ends the menu.
    driver.Then([&] {
        HWND menu = OpenMenuWindow();
        ASSERT_TRUE(menu);
        EXPECT_LE(Rect(menu).bottom, icon.top);  // above the icon
        HMENU sys = GetSystemMenu(a, FALSE);
        EXPECT_FALSE(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(GetMenuState(sys, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_TRUE(GetMenuState(sys, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
        driver.Key('R');
    });
    driver.Click(Middle(icon), 2);
    driver.RunUntilIdle();
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_FALSE(IsIconic(a));
    EXPECT_TRUE(IsZoomed(a));
    RECT r = Rect(a);
    int f = GetSystemMetrics(SM_CXFRAME);
    // A maximized window pushes its frame off the screen: with a 4-pixel frame its left edge is -4
    // and its bottom is 4 below the screen.
    EXPECT_EQ(r.left, -f);
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN) + f);
}

// A double click on the system-menu box closes the window: the menu its first click opens
// takes the second and closes itself; a window whose Close is grayed stays, its menu shut.
TEST_F(DesktopTest, ADoubleClickOnTheSystemMenuBoxClosesTheWindow)
{
    // The mirror image of MaxBox: the same square at the left inner edge of the frame.
    auto sysBox = [&](HWND w) {
        RECT r = Rect(w);
        int f = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION) - 1;
        return RECT{r.left + f, r.top + f, r.left + f + cap - 1, r.top + f + cap - 1};
    };
    // The grayed window goes first because g_seen is not cleared in between: once the other window
    // has closed, SC_CLOSE would be in the record and the check that it is absent would fail.
    EnableMenuItem(GetSystemMenu(b, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    driver.DoubleClick(Middle(sysBox(b)));
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindow(b));
    EXPECT_FALSE(OpenMenuWindow());
    EXPECT_FALSE(Seen(WM_SYSCOMMAND, SC_CLOSE));

    driver.DoubleClick(Middle(sysBox(a)));
    driver.RunUntilIdle();
    EXPECT_TRUE(Seen(WM_SYSCOMMAND, SC_CLOSE));
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(OpenMenuWindow());
    // One click opens the menu, which stays open for the keys.
    driver.Then([&] {
        EXPECT_TRUE(OpenMenuWindow());
        // Escape shuts the menu, which would otherwise stay open waiting for input.
        driver.Key(VK_ESCAPE);
    });
    driver.Click(Middle(sysBox(b)));
    driver.RunUntilIdle();
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_TRUE(IsWindow(b));
}

// The maximize box of a maximized window shows both arrows, stacked (restore).
TEST_F(DesktopTest, TheMaximizeBoxShowsTheRestoreGlyphWhenMaximized)
{
    // Samples 4 pixels above and 3 below the middle of the box. A single centred arrow, 4 pixels
    // high, touches neither point, while the stacked pair covers both. The box is looked up on
    // each call because it moves to the screen's corner when the window is maximized.
    auto glyph = [&] {
        POINT c = Middle(MaxBox(a));
        return std::vector<COLORREF>{Screen(POINT{c.x, c.y - 4}), Screen(POINT{c.x, c.y + 3})};
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(glyph(), (std::vector<COLORREF>{face, face})) << "one arrow up, centred";
    ShowWindow(a, SW_SHOWMAXIMIZED);
    driver.RunUntilIdle();
    EXPECT_EQ(glyph(), (std::vector<COLORREF>{kBlack, kBlack})) << "arrows up and down";
    ShowWindow(a, SW_RESTORE);
    driver.RunUntilIdle();
    EXPECT_EQ(glyph(), (std::vector<COLORREF>{face, face}));
}

// A box shows pressed while the mouse holds it and is over it; only a release over the
// box acts.
TEST_F(DesktopTest, CaptionBoxesShowPressedAndActOnlyWhenReleasedOverThem)
{
    struct Case {
        const char* name;
        bool minBox;
        bool releaseInside;
    } cases[] = {{"maximize, released inside", false, true},
                 {"maximize, dragged off", false, false},
                 {"minimize, released inside", true, true},
                 {"minimize, dragged off", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, which may have left the window maximized or an icon, and
        // brings it to the front so that its pixels can be read.
        ShowWindow(a, SW_RESTORE);
        SetActiveWindow(a);
        driver.Advance(1000);  // so that the press is not taken for a double click
        driver.RunUntilIdle();
        g_seen.clear();
        const RECT box = c.minBox ? MinBox(a) : MaxBox(a);
        const POINT corner{box.left + 1, box.top + 1};  // inside the bevel: light, or shadow when pressed
        const POINT glyph = Middle(box);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
        EXPECT_EQ(Screen(corner), light);
        std::vector<COLORREF> held, off;
        // The first step samples the box while it is held, then drags the mouse off; the second
        // samples it again and releases. Even the cases released inside leave the box and return,
        // so they also check that coming back counts.
        driver.Then([&] {
            held = {Screen(corner), Screen(POINT{glyph.x + 1, glyph.y + 2})};
            driver.MoveMouse(POINT{box.left - 40, box.top + 60});
        });
        driver.Then([&] {
            off = {Screen(corner)};
            POINT end = c.releaseInside ? glyph : POINT{box.left - 40, box.top + 60};
            driver.MoveMouse(end);
            driver.Release(end);
        });
        driver.Press(glyph);
        driver.RunUntilIdle();
        EXPECT_EQ(driver.PendingSteps(), 0u);
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0], shadow);
        // The sunk glyph's tip (the arrows are 7 wide, 4 high) lies one pixel lower.
        EXPECT_EQ(held[1], kBlack);
        EXPECT_EQ(off, std::vector<COLORREF>{light});
        const UINT command = c.minBox ? SC_MINIMIZE : SC_MAXIMIZE;
        EXPECT_EQ(Seen(WM_SYSCOMMAND, command), c.releaseInside);
        EXPECT_EQ(c.minBox ? IsIconic(a) != 0 : IsZoomed(a) != 0, c.releaseInside);
        // After a release inside, the window has been maximized or minimized and its box is no
        // longer at this corner.
        if (!c.releaseInside) {
            EXPECT_EQ(Screen(corner), light);
        }
    }
}

TEST_F(DesktopTest, AltSpaceOpensTheSystemMenuWithItsFirstItemHighlighted)
{
    SetActiveWindow(a);
    driver.RunUntilIdle();
    g_seen.clear();
    COLORREF first = 0, second = 0;
    // Restore is highlighted though it is gray, so one Down leads to Move. The two samples, at
    // heights 4 and 22 in the menu, fall on the first and second items.
    driver.Then([&] {
        HWND menu = OpenMenuWindow();
        ASSERT_TRUE(menu);
        first = TestDriver::PixelAt(menu, 2, 4);
        second = TestDriver::PixelAt(menu, 2, 22);
        driver.Key(VK_DOWN);  // from Restore (grey on a normal window) to Move
        driver.Key(VK_RETURN);
        driver.Key(VK_ESCAPE);  // ends the keyboard move where it began
    });
    // Alt is held around the whole Space stroke, since Space has to arrive while Alt is down to
    // mean the system menu.
    driver.KeyDown(VK_MENU);
    driver.Key(VK_SPACE);
    driver.KeyUp(VK_MENU);
    driver.RunUntilIdle();
    EXPECT_EQ(driver.PendingSteps(), 0u);
    EXPECT_EQ(first, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(second, GetSysColor(COLOR_MENU));
    EXPECT_TRUE(Seen(WM_SYSCOMMAND, SC_KEYMENU));
    EXPECT_TRUE(Seen(WM_SYSCOMMAND, SC_MOVE));
}

TEST_F(DesktopTest, MenusOpenedFromTheKeyboardHighlightTheirFirstItemAndTheMouseDoesNot)
{
    bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&New");
    AppendMenu(file, MF_STRING, 102, "&Open");
    // With MF_POPUP the item's id argument carries the handle of the submenu.
    AppendMenu(bar, MF_POPUP, file.value, "&File");
    SetMenu(a, bar);
    SetActiveWindow(a);
    driver.RunUntilIdle();
    struct Case {
        const char* name;
        bool keyboard;
        std::function<void()> open;
    } cases[] = {
        {"Alt+F", true, [&] { driver.KeyWith(VK_MENU, 'F'); }},
        {"Alt, then Down", true,
         [&] {
             driver.Key(VK_MENU);
             // Down waits for a step of its own so that releasing Alt has entered the menu bar
             // first. c.open() runs before the checking step is added, so this step comes ahead of
             // that one.
             driver.Then([&] { driver.Key(VK_DOWN); });
         }},
        {"a click on the title", false,
         [&] {
             RECT r = Rect(a);
             int f = GetSystemMetrics(SM_CXFRAME);
             // The point is 10 pixels inside the frame and 5 below the caption, which puts it on
             // the File title.
             driver.Click(POINT{r.left + f + 10, r.top + f + GetSystemMetrics(SM_CYCAPTION) + 5});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        COLORREF first = 0;
        bool open = false;
        c.open();
        driver.Then([&] {
            HWND menu = OpenMenuWindow();
            open = menu != HWND();
            if (menu)
                first = TestDriver::PixelAt(menu, 2, 4);
            // After a mouse opening Enter chooses nothing, so the Escapes are there to close the
            // popup and then leave the bar. After a keyboard opening Enter has already ended the
            // menu.
            driver.Key(VK_RETURN);
            driver.Key(VK_ESCAPE);
            driver.Key(VK_ESCAPE);
        });
        driver.RunUntilIdle();
        EXPECT_EQ(driver.PendingSteps(), 0u);
        EXPECT_TRUE(open);
        EXPECT_EQ(first, GetSysColor(c.keyboard ? COLOR_HIGHLIGHT : COLOR_MENU));
        // Enter chooses the highlighted item; with none, nothing is chosen.
        EXPECT_EQ(Seen(WM_COMMAND, 101), c.keyboard);
    }
}

TEST_F(DesktopTest, AltReleasedAfterAnotherKeyDoesNotEnterTheMenuBar)
{
    bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 101, "&New");
    AppendMenu(bar, MF_POPUP, file.value, "&File");
    SetMenu(a, bar);
    SetActiveWindow(a);
    driver.RunUntilIdle();
    g_seen.clear();
    driver.KeyWith(VK_MENU, 'X');  // no title has the mnemonic: a beep
    driver.RunUntilIdle();
    // The whole record is compared, not just searched: a second SC_KEYMENU from the release of Alt
    // would make it longer and fail.
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_SYSCOMMAND, SC_KEYMENU}}));
    EXPECT_FALSE(OpenMenuWindow());
}

TEST_F(DesktopTest, TheScreenFollowsTheDesktopWindowAndMaximizedFramesRefill)
{
    ShowWindow(b, SW_SHOWMAXIMIZED);
    HWND icon = Make("Icon", 300, 300);
    ShowWindow(icon, SW_MINIMIZE);
    // Thirteen more icons, so that the last is beyond the right edge of an 800-pixel screen.
    std::vector<HWND> row;
    // The window named icon has slot 0, so these take slots 1 to 13. Destroying row[0] then frees
    // slot 1, while row[1] stays in slot 2.
    for (int i = 0; i < 13; ++i) {
        row.push_back(Make("More", 10, 10));
        ShowWindow(row.back(), SW_MINIMIZE);
    }
    const int iconWidth = GetSystemMetrics(SM_CXICONSPACING);
    ASSERT_EQ(Rect(row.back()).left, 13 * iconWidth);
    DestroyWindow(row[0]);  // a gap in the row
    driver.RunUntilIdle();
    int lastLeft = 13 * iconWidth;
    const RECT before = Rect(a);
    const int f = GetSystemMetrics(SM_CXFRAME);
    struct Case {
        int width, height;
    } cases[] = {{1280, 900}, {800, 600}, {1024, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Cleared for each size, so that SIZE_MAXIMIZED must come from this resize and not from an
        // earlier one.
        g_seen.clear();
        driver.ResizeScreen(c.width, c.height);
        driver.RunUntilIdle();
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
        RECT desk = Rect(GetDesktopWindow());
        EXPECT_EQ(desk.right, c.width);
        EXPECT_EQ(desk.bottom, c.height);
        RECT r = Rect(a);
        EXPECT_TRUE(EqualRect(&r, &before));
        r = Rect(b);
        EXPECT_EQ(r.left, -f);
        EXPECT_EQ(r.top, -f);
        EXPECT_EQ(r.right, c.width + f);
        EXPECT_EQ(r.bottom, c.height + f);
        EXPECT_TRUE(Seen(WM_SIZE, SIZE_MAXIMIZED));
        r = Rect(icon);
        EXPECT_EQ(r.bottom, c.height);
        EXPECT_EQ(r.left, 0);
        // Icons within the width keep their places; the one beyond it takes the gap.
        EXPECT_EQ(Rect(row[1]).left, 2 * iconWidth);
        // The sizes build on each other. If the spacing is 75, the last icon spans 975 to 1050: it
        // fits in 1280 and stays, does not fit in 800 and moves to 75, and at 1024 it remains at
        // 75.
        if (c.width < lastLeft + iconWidth)
            lastLeft = iconWidth;  // and stays there when the screen widens again
        EXPECT_EQ(Rect(row.back()).left, lastLeft);
        EXPECT_EQ(Rect(row.back()).bottom, c.height);
        // The whole new screen is drawn: the maximized frame's client reaches its corner.
        EXPECT_EQ(Screen(POINT{c.width - 30, c.height - 30}), GetSysColor(COLOR_WINDOW));
    }
    DestroyWindow(icon);
    // Starts at 1 because row[0] was destroyed earlier to make the gap.
    for (size_t i = 1; i < row.size(); ++i)
        DestroyWindow(row[i]);
}

TEST_F(DesktopTest, ClosingTheDesktopWindowAsksEveryWindowAndTheyMayRefuse)
{
    driver.CloseDesktopWindow();
    // RunUntilIdle answers true when the loop has been told to end. The windows outlive this first
    // log-out, so the same two can refuse the next one.
    EXPECT_TRUE(driver.RunUntilIdle()) << "the program's loop is told to end";
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), std::pair<UINT, WPARAM>(WM_QUERYENDSESSION, 0)), 2);
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), std::pair<UINT, WPARAM>(WM_ENDSESSION, TRUE)), 2);

    g_seen.clear();
    g_refuseEnd = true;
    driver.CloseDesktopWindow();
    EXPECT_FALSE(driver.RunUntilIdle());
    // The first that refuses ends the asking; it hears that the session goes on.
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_QUERYENDSESSION, 0}, {WM_ENDSESSION, FALSE}}));
    EXPECT_TRUE(IsWindow(a));
    EXPECT_TRUE(IsWindow(b));
    // The windows still refuse. Without force that makes EndSession answer false; with force it
    // answers true and the loop is told to end.
    EXPECT_FALSE(EndSession(false));
    EXPECT_TRUE(EndSession(true));  // by force, the refusal is heard and the program ends anyway
    EXPECT_TRUE(driver.RunUntilIdle());
}

// ---- signals, in a child process that runs the program's loop ----

CChildProcess* g_child = nullptr;  // in the child: its side of the pipes
bool g_childRefuses = false;

// Each message becomes two bytes: a letter, then the window's number from GWL_USERDATA as one
// digit, which limits the numbers to 9. Q is the question, E a session that ends, e one that goes
// on.
LRESULT ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    char n = static_cast<char>('0' + GetWindowLong(hwnd, GWL_USERDATA));
    if (msg == WM_QUERYENDSESSION) {
        g_child->Send('Q');
        g_child->Send(n);
        return g_childRefuses ? FALSE : TRUE;
    }
    if (msg == WM_ENDSESSION) {
        g_child->Send(wParam ? 'E' : 'e');
        g_child->Send(n);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Runs in the child. g_child is set before any window exists, because ChildProc sends through it.
// Window 2 is made last and lies in front, so it is asked first.
int RunChild(CChildProcess& self, bool refuse)
{
    g_child = &self;
    g_childRefuses = refuse;
    WNDCLASS wc;
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = "SignalledFrame";
    RegisterClass(&wc);
    for (int i = 1; i <= 2; ++i) {
        HWND w = CreateWindow("SignalledFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10 * i, 10 * i, 200, 100,
                              HWND(), HMENU(), HINSTANCE(), nullptr);
        SetWindowLong(w, GWL_USERDATA, i);
        SetTimer(w, 1, 20, nullptr);  // something to wait for, as the program's own timer
    }
    // This has to come before 'R' is sent: the parent signals as soon as it reads that byte, and
    // by default either signal would kill the process.
    EndSessionOnSignals();
    self.Send('R');
    MSG m;
    while (GetMessage(&m, HWND(), 0, 0))
        DispatchMessage(&m);
    // Reached only once GetMessage has returned zero for WM_QUIT, so this byte shows that the loop
    // ended in the ordinary way and not by the signal itself.
    self.Send('X');
    return 0;
}

// A log-out by signal is a forced one: in the refusing case window 1 is still asked after window 2
// has refused, and both hear that the session ends. That is why the two cases expect the same
// string.
TEST(DesktopSignals, TermAndIntAskEveryWindowThenEndTheProgram)
{
    struct Case {
        const char* name;
        int signal;
        bool refuse;
        const char* want;  // what the windows heard, in z-order, and the loop's end
    } cases[] = {
        {"SIGTERM", SIGTERM, false, "Q2Q1E2E1X"},
        {"SIGINT, a window refuses", SIGINT, true, "Q2Q1E2E1X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CChildProcess child([&](CChildProcess& self) { return RunChild(self, c.refuse); });
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.Expect('R'));
        kill(child.Pid(), c.signal);
        std::string heard;
        // Collects bytes up to and including the X, or until Receive fails; in that case the
        // string lacks its X and the comparison fails.
        for (char ch = 0; ch != 'X' && child.Receive(ch);)
            heard += ch;
        EXPECT_EQ(heard, c.want);
        int result = child.Wait();
        EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
    }
}

}  // namespace
