// Frames, message maps and command routing through CCmdUI, driven by the test driver.
#include "platform/winframework/afxwin.h"
#include "platform/resources/bundle.h"
#include "platform/resources/resource.h"
#include "platform/display/display.h"
#include "platform/user/desktop.h"
#include "platform/user/testdriver.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Puts real framework windows under a simulated-input driver and checks which handlers run, in
// what order and with what state. CTestFrame records the commands it receives, and its update
// handlers read flags that the tests change; FrameTest shows it with a menu and accelerators.
// Menus and message boxes hold control while they are open, so a test queues its steps with Then
// before the action that opens them. Later tests use small classes of their own for class chains,
// subclassing, layout and the idle loop. Frames are made with new and go with their window, so
// tests call DestroyWindow and not delete.
constexpr UINT ID_OPEN = 101, ID_SAVE = 102, ID_GRID = 103, ID_ORPHAN = 104, ID_KEPT = 1850, ID_RANGE_FIRST = 200;

// Encodes a tree of items as a binary menu template and loads it from memory, so the menu needs no
// resource library. The order of items matters: tests find them by position as well as by id.
HMENU BuildMenu()
{
    using orv::res::MenuItemTemplate;
    std::vector<MenuItemTemplate> items(2);
    items[0].flags = MF_POPUP;
    items[0].text = "&File";
    // The text after the tab is just a label. Ctrl+O works because of the accelerator table made
    // in SetUp.
    items[0].items = {MenuItemTemplate{0, ID_OPEN, "&Open...\tCtrl+O", {}}, MenuItemTemplate{0, ID_SAVE, "&Save", {}},
                      MenuItemTemplate{}, MenuItemTemplate{0, ID_ORPHAN, "&Nobody", {}},
                      MenuItemTemplate{0, ID_KEPT, "&Kept", {}}};
    items[1].flags = MF_POPUP;
    items[1].text = "&View";
    items[1].items = {MenuItemTemplate{0, ID_GRID, "&Grid", {}}, MenuItemTemplate{0, ID_RANGE_FIRST, "Zoom &1", {}},
                      MenuItemTemplate{0, ID_RANGE_FIRST + 1, "Zoom &2", {}}};
    std::vector<BYTE> bytes;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a menu.
    EXPECT_TRUE(orv::res::EncodeMenuTemplate(items, bytes));
    return LoadMenuIndirect(bytes.data(), static_cast<DWORD>(bytes.size()));
}

class CTestFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    // Starts FALSE so that Save is disabled until a test says otherwise.
    BOOL canSave = FALSE;
    // Starts TRUE so that the first opening of View shows a check mark, and choosing Grid removes
    // it.
    BOOL grid = TRUE;
    std::vector<std::pair<WPARAM, LPARAM>> pings;

protected:
    void OnOpen() { commands.push_back(ID_OPEN); }
    void OnSave() { commands.push_back(ID_SAVE); }
    void OnKept() { commands.push_back(ID_KEPT); }
    void OnGrid()
    {
        grid = !grid;
        commands.push_back(ID_GRID);
    }
    // One handler serves both zoom items, so the framework passes the id to tell them apart.
    void OnZoom(UINT id) { commands.push_back(id); }
    void OnUpdateSave(CCmdUI* ui) { ui->Enable(canSave); }
    void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(grid); }
    // The fixed answer 42 lets a test see that the handler's result travels back through
    // SendMessage.
    LRESULT OnPing(WPARAM w, LPARAM l)
    {
        pings.emplace_back(w, l);
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};

// ID_ORPHAN and ID_KEPT have no entry here. The first menu test depends on it: one is greyed for
// want of a handler, the other is left alone because of its id range.
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
ON_COMMAND(ID_OPEN, OnOpen)
ON_COMMAND(ID_SAVE, OnSave)
ON_COMMAND(ID_GRID, OnGrid)
ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_FIRST + 1, OnZoom)
ON_UPDATE_COMMAND_UI(ID_SAVE, OnUpdateSave)
ON_UPDATE_COMMAND_UI(ID_GRID, OnUpdateGrid)
ON_MESSAGE(WM_USER + 7, OnPing)
END_MESSAGE_MAP()

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new CTestFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Frame test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 30, 560, 400}));
        HMENU menu = BuildMenu();
        ASSERT_TRUE(menu);
        ::SetMenu(frame->m_hWnd, menu);
        // Save gets a key although it starts disabled, so that a test can show the key being held
        // back.
        ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', ID_OPEN}, {FVIRTKEY | FCONTROL, 'S', ID_SAVE}};
        frame->m_hAccelTable = CreateAcceleratorTable(keys, 2);
        // Kept apart from the frame because the frame object is deleted with its window, and
        // TearDown must still be able to ask whether the window exists.
        hwnd = frame->m_hWnd;
        // The driver pumps messages itself, so it has to offer them to the frame first. Without
        // this the accelerator keys would not become commands.
        driver.SetPreTranslate([this](MSG* m) { return frame->PreTranslateMessage(m) != 0; });
        driver.RunUntilIdle();
    }
    void TearDown() override
    {
        if (::IsWindow(hwnd))
            ::DestroyWindow(hwnd);  // deletes the frame
    }
    // Where a menu bar title is on the screen: the bar is below the caption.
    POINT BarItem(int x) const
    {
        RECT w;
        ::GetWindowRect(hwnd, &w);
        // The x offset counts along the menu bar: 10 lands on File and 50 on View.
        return POINT{w.left + 4 + x, w.top + 4 + GetSystemMetrics(SM_CYCAPTION) + 6};
    }
    static HWND OpenPopup() { return TestDriver::FindByClass(kMenuClassName); }
    static POINT PopupItem(int index)
    {
        RECT r;
        ::GetWindowRect(OpenPopup(), &r);
        // Aims at the middle of an 18 pixel row: index 0 is 11 pixels below the popup's top and
        // index 1 is 29. This holds only if the rows above have that same height.
        return POINT{r.left + 30, r.top + 2 + 18 * index + 9};
    }
    TestDriver driver;
    CTestFrame* frame = nullptr;
    HWND hwnd;
};

TEST_F(FrameTest, OpeningAMenuRunsUpdateHandlersAndAutoDisablesUnhandledItems)
{
    // Starts at zero, so if the queued step never ran, the checks for MF_GRAYED would fail.
    struct Seen {
        UINT open, save, orphan, kept;
    } seen{};
    driver.Then([&] {
        HMENU file = ::GetSubMenu(::GetMenu(hwnd), 0);
        // Read while the menu is open, since opening it is what runs the update handlers.
        seen = Seen{::GetMenuState(file, ID_OPEN, MF_BYCOMMAND), ::GetMenuState(file, ID_SAVE, MF_BYCOMMAND),
                    ::GetMenuState(file, ID_ORPHAN, MF_BYCOMMAND), ::GetMenuState(file, ID_KEPT, MF_BYCOMMAND)};
        // The first Escape closes the popup and the second leaves the menu bar.
        driver.Key(VK_ESCAPE);
        driver.Key(VK_ESCAPE);
    });
    driver.Click(BarItem(10));
    driver.RunUntilIdle();
    EXPECT_FALSE(seen.open & MF_GRAYED);
    EXPECT_TRUE(seen.save & MF_GRAYED);    // its update handler says no
    EXPECT_TRUE(seen.orphan & MF_GRAYED);  // nobody handles it
    EXPECT_FALSE(seen.kept & MF_GRAYED);   // 1800-1899 stay as they are
    EXPECT_FALSE(OpenPopup());
    // Updating the items must not count as choosing them.
    EXPECT_TRUE(frame->commands.empty());
}

TEST_F(FrameTest, ChoosingItemsSendsCommandsToTheFrameAndChecksFollowTheState)
{
    UINT gridState = 0;
    driver.Then([&] {
        // Read before the click, so it shows the state at opening: checked, as grid is still TRUE.
        gridState = ::GetMenuState(::GetSubMenu(::GetMenu(hwnd), 1), ID_GRID, MF_BYCOMMAND);
        driver.Click(PopupItem(0));  // Grid
    });
    driver.Click(BarItem(50));  // View
    driver.RunUntilIdle();
    EXPECT_TRUE(gridState & MF_CHECKED);
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_GRID}));
    EXPECT_FALSE(frame->grid);

    driver.Then([&] {
        gridState = ::GetMenuState(::GetSubMenu(::GetMenu(hwnd), 1), ID_GRID, MF_BYCOMMAND);
        // A menu opened by mouse has no item selected, so three Downs go to Grid, Zoom 1 and Zoom
        // 2.
        driver.Key(VK_DOWN);  // Grid
        driver.Key(VK_DOWN);
        driver.Key(VK_DOWN);
        driver.Key(VK_RETURN);  // Zoom 2, by the keyboard
    });
    driver.Click(BarItem(50));
    driver.RunUntilIdle();
    // The update handler ran again on this opening and saw the value that the first click had
    // flipped.
    EXPECT_FALSE(gridState & MF_CHECKED);
    // The second id comes through the range entry, which covers ID_RANGE_FIRST and the one after
    // it.
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_GRID, ID_RANGE_FIRST + 1}));
}

TEST_F(FrameTest, AcceleratorsRouteCommandsButNotDisabledOnes)
{
    driver.KeyWith(VK_CONTROL, 'O');
    driver.KeyWith(VK_CONTROL, 'S');  // Save is disabled by its update handler
    driver.RunUntilIdle();
    // Both keys were pressed, but just Open got through.
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_OPEN}));
    frame->canSave = TRUE;
    driver.KeyWith(VK_CONTROL, 'S');
    driver.RunUntilIdle();
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_OPEN, ID_SAVE}));
    // A command posted directly is also checked against its update handler first.
    frame->canSave = FALSE;
    // A zero lParam means the command comes from no control, as with a menu choice.
    frame->PostMessage(WM_COMMAND, ID_SAVE, 0);
    driver.RunUntilIdle();
    // Still the two commands from before, so the posted Save was dropped.
    EXPECT_EQ(frame->commands.size(), 2u);
}

TEST_F(FrameTest, MessageMapsCrackMessagesAndMenuKeysWork)
{
    EXPECT_EQ(frame->SendMessage(WM_USER + 7, 3, 4), 42);
    ASSERT_EQ(frame->pings.size(), 1u);
    EXPECT_EQ(frame->pings[0], (std::pair<WPARAM, LPARAM>{3, 4}));
    // FromHandle looks among the permanent objects first, so both lookups give the frame itself
    // and not a temporary wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), frame);
    EXPECT_EQ(CWnd::FromHandle(hwnd), frame);
    // Alt+F opens File; O chooses Open.
    driver.Then([&] { driver.Key('O'); });
    // Alt is held while F is pressed and then released; the queued O is meant for the File menu
    // this opens.
    driver.KeyDown(VK_MENU);
    driver.Key('F');
    driver.KeyUp(VK_MENU);
    driver.RunUntilIdle();
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_OPEN}));
}

TEST_F(FrameTest, ScreenshotOfAFrameWithAMenuAndAMessageBox)
{
    CTestDirectory pictures{"orv-frame"};
    std::string path = pictures.Picture("frame_with_box.png");
    bool shot = false;
    COLORREF caption = 0;
    // Queued first because MessageBox does not return until the box is closed, which the last line
    // of this step does.
    driver.Then([&] {
        HWND box = TestDriver::MessageBoxWindow();
        ASSERT_TRUE(box);
        shot = TestDriver::Screenshot(path);
        RECT r;
        ::GetWindowRect(box, &r);
        HDC dc = ::GetDC(HWND());
        // Read from the screen's device context, at a point 40 pixels right and 10 down from the
        // box's corner, inside its caption.
        caption = ::GetPixel(dc, r.left + 40, r.top + 10);
        ::ReleaseDC(HWND(), dc);
        driver.ClickMessageBoxButton(IDOK);
    });
    EXPECT_EQ(frame->MessageBox("The application is not built yet.", "orv", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(shot);
    EXPECT_EQ(caption, GetSysColor(COLOR_ACTIVECAPTION));  // the box is the active window
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    // The second byte of a PNG signature is the letter P, so this tells a real picture from an
    // empty or foreign file.
    EXPECT_EQ(sig[1], 'P');
}

// ---- message maps across a class chain, subclassing, auto-deleting objects ----

class CBaseWnd : public CWnd {
public:
    // One list shared with the derived class, so it shows the order in which handlers of both
    // classes ran.
    std::vector<std::string> log;
    // Static because the object is already gone when the test reads the count.
    static int deleted;
    // Off by default, as an object on the stack must not delete itself; a test that uses new turns
    // it on.
    BOOL autoDelete = FALSE;

protected:
    void OnTimer(UINT id) { log.push_back("base timer " + std::to_string(id)); }
    void OnLButtonDown(UINT, CPoint p)
    {
        log.push_back("base down " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    // The last call a window object gets. Nothing may touch a member after delete this, so the
    // count is raised before it.
    void PostNcDestroy() override
    {
        if (autoDelete) {
            ++deleted;
            delete this;
        }
    }
    DECLARE_MESSAGE_MAP()
};
int CBaseWnd::deleted = 0;

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

UINT g_registered = RegisterWindowMessage("Test.Registered");

class CDerivedWnd : public CBaseWnd {
protected:
    // Not virtual: the derived class wins because its message map is searched before the base map.
    void OnTimer(UINT id)
    {
        log.push_back("derived timer " + std::to_string(id));
        // The search stops at the first matching entry, so the base handler runs only because it
        // is called here.
        CBaseWnd::OnTimer(id);
    }
    LRESULT OnRegistered(WPARAM w, LPARAM)
    {
        log.push_back("registered " + std::to_string(w));
        return 7;
    }
    DECLARE_MESSAGE_MAP()
};

// Naming CBaseWnd links the two maps. A left click has no entry here and is found one level up.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_WM_TIMER()
ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
END_MESSAGE_MAP()

TEST(MessageMap, HandlersAreFoundUpTheClassChain)
{
    TestDriver driver;
    CDerivedWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "chain", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80, HWND(), HMENU()));
    w.SetTimer(5, 100);
    // Moves the driver's clock by the timer's full period, so the timer fires without any real
    // waiting.
    driver.Advance(100);
    driver.Click(POINT{30, 25});
    driver.RunUntilIdle();
    EXPECT_EQ(w.SendMessage(g_registered, 9, 0), 7);
    // The click at 30,25 on the screen arrives as 20,15, because the window's corner is at 10,10.
    EXPECT_EQ(w.log, (std::vector<std::string>{"derived timer 5", "base timer 5", "base down 20,15", "registered 9"}));
    w.DestroyWindow();
    EXPECT_FALSE(w.m_hWnd);
}

TEST(MessageMap, SubclassedWindowsKeepTheirOwnProcedureBehindDefault)
{
    TestDriver driver;
    // Static because a lambda that is to become a plain function pointer cannot capture a local
    // variable.
    static int originalSaw;
    originalSaw = 0;
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER)
            ++originalSaw;
        return ::DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "PlainClass";
    ::RegisterClass(&wc);
    HWND plain = ::CreateWindow("PlainClass", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    auto* w = new CBaseWnd;
    w->autoDelete = TRUE;
    ASSERT_TRUE(w->SubclassWindow(plain));
    // A handle can belong to one permanent object at a time, so the second attempt is refused.
    EXPECT_FALSE(CWnd().SubclassWindow(plain));  // already taken
    ::SendMessage(plain, WM_TIMER, 3, 0);        // the map's handler, no Default()
    ::SendMessage(plain, WM_ENABLE, 1, 0);       // not in the map: the original procedure
    ::SendMessage(plain, WM_TIMER, 4, 0);
    // Two timer messages were sent, yet the original procedure saw neither: the handler took them
    // and did not pass them on.
    EXPECT_EQ(originalSaw, 0);
    EXPECT_EQ(w->log.size(), 2u);
    // From the next step on w must not be used, because destroying the window deletes it.
    CBaseWnd::deleted = 0;
    ::DestroyWindow(plain);
    EXPECT_EQ(CBaseWnd::deleted, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    // A temporary object for a window nobody owns goes at idle.
    HWND other = ::CreateWindow("PlainClass", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    CWnd* temp = CWnd::FromHandle(other);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->m_hWnd, other);
    // FromHandle made a temporary wrapper, which does not enter the permanent map.
    EXPECT_EQ(CWnd::FromHandlePermanent(other), nullptr);
    // Deletes the temporary wrappers, so temp is a dangling pointer after this.
    CWnd::DeleteTempMap();
    ::DestroyWindow(other);
    ::UnregisterClass("PlainClass", HINSTANCE());
}

// ---- layout ----

class CBar : public CWnd {
public:
    int height = 0;
    // Shared by the bars, so that their calls land in one list in the order they were made.
    static std::vector<std::pair<int, RECT>>* seen;

protected:
    // The frame passes the rectangle still free. A bar records it, takes a strip of its own height
    // off the top and leaves the rest for the next. With heights 20 and 30, top goes from 0 to 20
    // to 50.
    LRESULT OnSizeParent(WPARAM, LPARAM l)
    {
        auto* p = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(l);
        seen->emplace_back(GetDlgCtrlID(), p->rect);
        MoveWindow(p->rect.left, p->rect.top, p->rect.right - p->rect.left, height);
        p->rect.top += height;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
std::vector<std::pair<int, RECT>>* CBar::seen = nullptr;

BEGIN_MESSAGE_MAP(CBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
END_MESSAGE_MAP()

TEST(FrameLayout, BarsTakeTheirPartInCreationOrderAndThePaneGetsTheRest)
{
    TestDriver driver;
    std::vector<std::pair<int, RECT>> seen;
    // Set before any bar exists, as the handler uses the pointer without checking it.
    CBar::seen = &seen;
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Layout", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300}));
    CBar top, second;
    top.height = 20;
    second.height = 30;
    CWnd pane;
    ASSERT_TRUE(top.Create(nullptr, "", WS_VISIBLE, RECT{0, 0, 10, 10}, frame, AFX_IDW_TOOLBAR));
    ASSERT_TRUE(second.Create(nullptr, "", WS_VISIBLE, RECT{0, 0, 10, 10}, frame, AFX_IDW_STATUS_BAR));
    ASSERT_TRUE(pane.Create(nullptr, "", WS_VISIBLE, RECT{0, 0, 10, 10}, frame, AFX_IDW_PANE_FIRST));
    // Creating and showing windows may already have caused layouts, so the list is emptied before
    // the one that is measured.
    seen.clear();
    frame->RecalcLayout();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, static_cast<int>(AFX_IDW_TOOLBAR));
    EXPECT_EQ(seen[0].second.top, 0);
    EXPECT_EQ(seen[1].first, static_cast<int>(AFX_IDW_STATUS_BAR));
    EXPECT_EQ(seen[1].second.top, 20);  // what the first bar left
    RECT client, paneRect;
    frame->GetClientRect(&client);
    pane.GetWindowRect(&paneRect);
    // GetWindowRect answers in screen coordinates, so the result is converted before it is
    // compared with the frame's client area.
    frame->ScreenToClient(&paneRect);
    // The two bars take 20 and 30 pixels.
    EXPECT_EQ(paneRect.top, 50);
    EXPECT_EQ(paneRect.bottom, client.bottom);
    frame->DestroyWindow();
}

// ---- the application's loop ----

class CLoopApp : public CWinApp {
public:
    std::vector<LONG> idles;
    // TRUE asks for another idle call with the count one higher. At count 2 it posts quit code 5
    // and returns FALSE, so the list ends as 0, 1, 2.
    BOOL OnIdle(LONG count) override
    {
        idles.push_back(count);
        CWinApp::OnIdle(count);
        if (count == 2) {
            ::PostQuitMessage(5);
            return FALSE;
        }
        return TRUE;
    }
};

TEST(WinAppLoop, OnIdleCountsUpWhileNothingWaitsAndRunAnswersTheQuitCode)
{
    TestDriver driver;
    CLoopApp app;
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    app.m_pMainWnd = frame;
    EXPECT_EQ(GetDesktopFrame(), HWND());  // shown before it was the main window
    // Run hands back the code given to PostQuitMessage.
    EXPECT_EQ(app.Run(), 5);
    EXPECT_EQ(app.idles, (std::vector<LONG>{0, 1, 2}));
    // The loop made the main frame the desktop window's.
    EXPECT_EQ(GetDesktopFrame(), frame->m_hWnd);
    // Cleared first, so that the application does not keep a pointer to a frame that is about to
    // delete itself.
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
}

// The application's main frame, once shown, is the desktop window's: it fills the screen and
// its title is the desktop window's; other frames keep their captions, and so does every
// frame while frames float.
TEST(WinAppMainFrame, TheMainFrameShownBecomesTheDesktopWindowsAndNoOtherFrame)
{
    for (bool floating : {false, true}) {
        TestDriver driver(800, 600);
        // Set before any frame is created, so that it applies to both of them.
        driver.KeepFramesFloating(floating);
        CWinApp app("frames");
        auto* main = new CFrameWnd;
        // Created without WS_VISIBLE, because the application must know its main window before the
        // frame is shown.
        ASSERT_TRUE(main->Create(nullptr, "Cards", WS_OVERLAPPEDWINDOW, RECT{20, 20, 420, 320}));
        auto* other = new CFrameWnd;
        ASSERT_TRUE(other->Create(nullptr, "Other", WS_OVERLAPPEDWINDOW, RECT{40, 40, 340, 240}));
        app.m_pMainWnd = main;
        // The other frame is shown first, which proves that being first on the screen is not what
        // makes a frame the desktop's.
        other->ShowWindow(SW_SHOW);
        main->ShowWindow(SW_SHOW);
        driver.RunUntilIdle();
        RECT m, o;
        main->GetWindowRect(&m);
        other->GetWindowRect(&o);
        if (floating) {
            EXPECT_EQ(GetDesktopFrame(), HWND());
            // Keeps its created width, 420 minus 20.
            EXPECT_EQ(m.right - m.left, 400);
        } else {
            EXPECT_EQ(GetDesktopFrame(), main->m_hWnd);
            EXPECT_EQ(m.left, 0);
            // The frame now covers the driver's 800 by 600 screen in place of its created
            // rectangle.
            EXPECT_EQ(m.right, 800);
            EXPECT_EQ(m.bottom, 600);
            EXPECT_EQ(display::Current().Title(), "Cards");
        }
        // The second frame keeps 340 minus 40 in both rounds.
        EXPECT_EQ(o.right - o.left, 300) << floating;
        app.m_pMainWnd = nullptr;
        other->DestroyWindow();
        main->DestroyWindow();
    }
}

}  // namespace

namespace {

TEST(FrameResources, LoadFrameTakesItsMenuFromTheResourceBundle)
{
    TestDriver driver;
    HINSTANCE res = LoadResourceLibrary("orvres.dll");
    ASSERT_TRUE(res) << LastResourceLibraryError();
    // Must come before LoadFrame, which looks for the menu in the current resource handle.
    AfxSetResourceHandle(res);
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->LoadFrame(2));
    HMENU bar = ::GetMenu(frame->m_hWnd);
    ASSERT_TRUE(bar);
    char text[32];
    ::GetMenuString(bar, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&File");
    EXPECT_EQ(::GetMenuItemID(::GetSubMenu(bar, 0), 0), ID_FILE_NEW);
    frame->DestroyWindow();
    // The handle is reset before the library is freed, so the framework is not left pointing at an
    // unloaded one.
    AfxSetResourceHandle(HINSTANCE());
    FreeResourceLibrary(res);
}

}  // namespace
