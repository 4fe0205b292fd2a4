/*
 * Drives popup menus and the class cursor through a real owner window, with keys and mouse
 * supplied by the test driver. The fixture builds a four-item popup and an owner whose procedure
 * records menu messages in a shared list, which the tests then read back. Input for a menu has to
 * be queued before the menu opens, because tracking holds the caller until the menu closes. The
 * list is cleared after setup and before each keyboard case, so that only the messages of the menu
 * under test are counted.
 */
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::pair<UINT, WPARAM>> g_seen;

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Noted before the default handling, so the list keeps the order of arrival.
    if (msg == WM_COMMAND || msg == WM_INITMENUPOPUP || msg == WM_INITMENU)
        g_seen.emplace_back(msg, wParam);
    if (msg == WM_INITMENUPOPUP)  // an update handler disables item 12 each time the popup opens
        EnableMenuItem(HMENU(static_cast<uint16_t>(wParam)), 12, MF_BYCOMMAND | MF_GRAYED);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class MenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = OwnerProc;
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "MenuOwner";
        // Differs from the arrow used over the caption, so the cursor test can tell the two areas
        // apart.
        wc.hCursor = LoadCursor(HINSTANCE(), IDC_IBEAM);
        RegisterClass(&wc);
        owner = CreateWindow("MenuOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
        popup = CreatePopupMenu();
        AppendMenu(popup, MF_STRING, 11, "&Cut");
        AppendMenu(popup, MF_STRING, 12, "C&opy");
        AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
        AppendMenu(popup, MF_STRING | MF_CHECKED, 13, "&Paste");
        // Lets messages left from creating the window run out before the list is cleared.
        driver.RunUntilIdle();
        g_seen.clear();
    }
    void TearDown() override
    {
        // The popup belongs to no window's menu bar, so destroying the owner would not free it.
        DestroyMenu(popup);
        DestroyWindow(owner);
        UnregisterClass("MenuOwner", HINSTANCE());
    }
    TestDriver driver;
    HWND owner;
    HMENU popup;
};

TEST_F(MenuTest, AContextMenuSendsItsCommandToTheOwnerAndSkipsDisabledItems)
{
    struct Case {
        std::vector<UINT> keys;
        std::vector<WPARAM> commands;
    } cases[] = {
        {{VK_DOWN, VK_RETURN}, {11}},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, {}},  // Copy is disabled: Enter does nothing, then the script ends
        {{VK_UP, VK_RETURN}, {13}},           // wraps round to the last item, skipping the separator
        {{'P'}, {13}},                        // mnemonic
        {{VK_ESCAPE}, {}},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // Queued first, since TrackPopupMenu runs its own message loop and reads the keys there.
        // The lambda may hold the case by reference because it runs within this turn of the loop.
        driver.Then([&] {
            for (UINT k : c.keys)
                driver.Key(k);
        });
        // True even when the menu closes without a choice, so the result can't tell whether a
        // command was sent.
        EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 100, 100, 0, owner, nullptr));
        // Delivers a command still waiting in the queue before the list is read.
        driver.RunUntilIdle();
        std::vector<WPARAM> commands;
        for (auto& [m, w] : g_seen)
            if (m == WM_COMMAND)
                commands.push_back(w);
        EXPECT_EQ(commands, c.commands) << c.keys.size();
        // Stops the test here if messages are missing, as the next lines index the list.
        ASSERT_GE(g_seen.size(), 2u);
        EXPECT_EQ(g_seen[0].first, static_cast<UINT>(WM_INITMENU));
        EXPECT_EQ(g_seen[1].first, static_cast<UINT>(WM_INITMENUPOPUP));
        EXPECT_FALSE(TestDriver::FindByClass(kMenuClassName));  // the menu window went
    }
    // Item 13 was chosen twice above and is still checked: choosing an item doesn't toggle its
    // mark. CheckMenuItem returns the state from before the change.
    EXPECT_EQ(GetMenuState(popup, 13, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(popup, 13, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, 13, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST_F(MenuTest, ClickingOutsideClosesAndMenuEditingWorksByCommandAndPosition)
{
    // Well outside the owner, which ends at 320, 220.
    driver.Then([&] { driver.Click(POINT{600, 600}); });
    TrackPopupMenu(popup, 0, 100, 100, 0, owner, nullptr);
    driver.RunUntilIdle();
    for (auto& [m, w] : g_seen)
        EXPECT_NE(m, static_cast<UINT>(WM_COMMAND));

    EXPECT_TRUE(InsertMenu(popup, 0, MF_BYPOSITION | MF_STRING, 10, "&Undo"));
    EXPECT_TRUE(DeleteMenu(popup, 12, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(popup, 99, MF_BYCOMMAND));
    char text[64];
    // The length counts the ampersand but not the closing null.
    EXPECT_EQ(GetMenuString(popup, 0, text, sizeof text, MF_BYPOSITION), 5);
    EXPECT_STREQ(text, "&Undo");
    // Four items, plus Undo, less Copy: now Undo, Cut, the separator and Paste, which puts item 11
    // at position 1.
    EXPECT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_EQ(GetMenuItemID(popup, 1), 11u);
    EXPECT_EQ(GetMenuItemID(popup, 2), 0u);  // separator
    EXPECT_EQ(GetMenuItemCount(HMENU(uint16_t{0x7FFF})), -1);
}

TEST_F(MenuTest, TheClassCursorIsSetWhenTheMouseMovesOverTheClientArea)
{
    // Starts from another cursor, so that finding the I-beam proves the mouse move set it.
    SetCursor(LoadCursor(HINSTANCE(), IDC_ARROW));
    driver.MoveMouse(TestDriver::At(owner, 50, 50));
    driver.RunUntilIdle();
    EXPECT_EQ(GetCursor(), LoadCursor(HINSTANCE(), IDC_IBEAM));
    RECT w;
    GetWindowRect(owner, &w);
    driver.MoveMouse(POINT{w.left + 100, w.top + 8});  // the caption
    driver.RunUntilIdle();
    EXPECT_EQ(GetCursor(), LoadCursor(HINSTANCE(), IDC_ARROW));
    EXPECT_EQ(LoadCursor(HINSTANCE(), MAKEINTRESOURCE(1)), HCURSOR());
}

}  // namespace
