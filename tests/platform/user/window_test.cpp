/*
 * Checks the window manager through its Win32-style calls: which messages a window gets and in
 * what order, what the calls answer, and which pixels end up on the screen. Most tests open
 * windows of the class "Recorder", whose procedure writes to g_log before default handling. A test
 * typically empties the log, acts, lets the driver empty the queue, then compares what Messages()
 * picks out. Tests that need other behaviour register a class of their own or subclass a window,
 * and their procedures keep notes in static variables, since a plain procedure pointer cannot
 * carry captures. Those statics outlive the test, so they are reset by hand.
 */
#include "platform/display/display.h"
#include "platform/kernel/ticks.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"
#include "platform/user/wm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One delivered message. The parameters are not kept, so comparisons against the log cover the
// receiver, the kind and the order.
struct Seen {
    HWND hwnd;
    UINT msg;
};
// Shared by every Recorder window, and filled by creation as well as by the step under test, which
// is why tests clear it right before that step.
std::vector<Seen> g_log;

// Logging comes before DefWindowProc, so a message sent from inside the default handling stands
// after the one that caused it, as WM_ERASEBKGND stands after WM_PAINT.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    g_log.push_back(Seen{hwnd, msg});
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// A null window matches all windows and an empty list all messages. Order and repeats are kept, so
// the result's size can serve as a count.
std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& only = {})
{
    std::vector<UINT> out;
    for (const Seen& s : g_log)
        if ((!hwnd || s.hwnd == hwnd) && (only.empty() || std::find(only.begin(), only.end(), s.msg) != only.end()))
            out.push_back(s.msg);
    return out;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.lpfnWndProc = RecordingProc;
        // A class background may be a system colour index plus one in place of a brush; the one
        // added keeps colour 0 apart from a null brush.
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "Recorder";
        RegisterClass(&wc);
        g_log.clear();
    }
    void TearDown() override
    {
        // The top window is asked for afresh after each destroy, because destroying one window may
        // take others with it. This also clears up after a test that stopped at a failed ASSERT,
        // before the class goes.
        for (HWND t = GetTopWindow(HWND()); t; t = GetTopWindow(HWND()))
            DestroyWindow(t);
        UnregisterClass("Recorder", HINSTANCE());
    }
    // The size is that of the whole window, so the default style leaves a smaller client area,
    // while a bare WS_POPUP gives a client area of the full 200 by 150.
    HWND Top(const char* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE)
    {
        return CreateWindow("Recorder", title, style, 10, 10, 200, 150, HWND(), HMENU(), HINSTANCE(), nullptr);
    }
    // The position is in the parent's client coordinates, and for a child the menu argument
    // carries its id.
    HWND Child(HWND parent, int id, int x = 5, int y = 5)
    {
        return CreateWindow("Recorder", "", WS_CHILD | WS_VISIBLE, x, y, 40, 30, parent,
                            HMENU(static_cast<uint16_t>(id)), HINSTANCE(), nullptr);
    }
    // Each test gets a new fixture and so a new driver, made before SetUp and destroyed after
    // TearDown.
    TestDriver driver;
};

TEST_F(WindowTest, CreateShowActivatePaintAndDestroyComeInOrder)
{
    HWND w = Top("Order");
    ASSERT_TRUE(w);
    // All of these are sent inside CreateWindow, before the queue is read. Painting is absent
    // because it waits for the queue.
    EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                              WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE,
                                              WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
    g_log.clear();
    driver.RunUntilIdle();
    EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_NCPAINT, WM_PAINT, WM_ERASEBKGND}));

    HWND c = Child(w, 3);
    EXPECT_EQ(Messages(w, {WM_PARENTNOTIFY}), (std::vector<UINT>{WM_PARENTNOTIFY}));
    g_log.clear();
    DestroyWindow(w);
    // Destroying sends other messages too, so the log is cut down to the kinds whose order
    // matters, with both windows kept in one sequence.
    const std::vector<UINT> kinds{WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY};
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : g_log)
        if (std::find(kinds.begin(), kinds.end(), s.msg) != kinds.end())
            order.emplace_back(s.hwnd, s.msg);
    // Activation and focus leave while the window is still whole. WM_DESTROY then goes from parent
    // to child, and WM_NCDESTROY comes back from child to parent, so the parent's handle outlasts
    // its child's.
    std::vector<std::pair<HWND, UINT>> expected{{w, WM_ACTIVATE}, {w, WM_KILLFOCUS}, {w, WM_DESTROY},
                                                {c, WM_DESTROY},  {c, WM_NCDESTROY}, {w, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(c));
}

TEST_F(WindowTest, AButtonPressedInAChildIsToldToItsParentsFirstInTheirOwnCoordinates)
{
    struct Heard {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        POINT point;
    };
    static std::vector<Heard> heard;
    heard.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The halves of lParam are read as signed, so that a point left of or above the client
        // area would come out negative instead of huge.
        if (m == WM_PARENTNOTIFY || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN)
            heard.push_back(Heard{h, m, w, POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(l))),
                                                  static_cast<int16_t>(HIWORD(static_cast<DWORD>(l)))}});
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "Listener";
    RegisterClass(&wc);
    // A popup without a frame has its client area at its own corner, so the offsets of the nested
    // children simply add up.
    HWND top = CreateWindow("Listener", "Top", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, HWND(), HMENU(), HINSTANCE(),
                            nullptr);
    HWND middle = CreateWindow("Listener", "", WS_CHILD | WS_VISIBLE, 20, 10, 200, 150, top, HMENU(1), HINSTANCE(), nullptr);
    HWND inner = CreateWindow("Listener", "", WS_CHILD | WS_VISIBLE, 30, 40, 50, 50, middle, HMENU(2), HINSTANCE(), nullptr);
    HWND quiet = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "Listener", "", WS_CHILD | WS_VISIBLE, 120, 40, 50, 50, middle,
                                HMENU(3), HINSTANCE(), nullptr);
    driver.RunUntilIdle();
    // Creating a child also sends WM_PARENTNOTIFY, and those notices must not be counted with the
    // clicks.
    heard.clear();

    driver.Click(TestDriver::At(inner, 5, 6));
    driver.RunUntilIdle();
    // One press makes three entries: the nearest parent is told first, then the top window, and
    // the pressed child gets its button message last.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].hwnd, middle);
    EXPECT_EQ(heard[0].msg, static_cast<UINT>(WM_PARENTNOTIFY));
    EXPECT_EQ(heard[0].wParam, static_cast<WPARAM>(WM_LBUTTONDOWN));
    // The press is at (5, 6) in inner. Inner sits at (30, 40) in middle, which gives (35, 46);
    // middle sits at (20, 10) in top, which gives (55, 56).
    EXPECT_EQ(heard[0].point.x, 35);
    EXPECT_EQ(heard[0].point.y, 46);
    EXPECT_EQ(heard[1].hwnd, top);
    EXPECT_EQ(heard[1].point.x, 55);
    EXPECT_EQ(heard[1].point.y, 56);
    EXPECT_EQ(heard[2].hwnd, inner);
    EXPECT_EQ(heard[2].msg, static_cast<UINT>(WM_LBUTTONDOWN));

    // A child that asks not to be told, and a press in the top window itself: no notice.
    heard.clear();
    driver.Click(TestDriver::At(quiet, 5, 5));
    // The second argument picks the right button. The point lies outside middle, which ends at
    // (220, 160), so the top window itself is hit.
    driver.Click(TestDriver::At(top, 290, 190), 2);
    driver.RunUntilIdle();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].hwnd, quiet);
    EXPECT_EQ(heard[1].hwnd, top);
    EXPECT_EQ(heard[1].msg, static_cast<UINT>(WM_RBUTTONDOWN));
    // The fixture unregisters just "Recorder", so a test with its own class destroys its windows
    // and then removes the class itself.
    DestroyWindow(top);
    UnregisterClass("Listener", HINSTANCE());
}

TEST_F(WindowTest, AGroupBoxOrAStaticTextLetsThePointThroughToTheChildBeneath)
{
    HWND top = Top("Top");
    // Made first, so they lie above what is made after them.
    HWND group = CreateWindow("BUTTON", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 5, 150, 90, top, HMENU(1),
                              HINSTANCE(), nullptr);
    HWND label = CreateWindow("STATIC", "Label", WS_CHILD | WS_VISIBLE, 100, 60, 60, 30, top, HMENU(2), HINSTANCE(),
                              nullptr);
    HWND under = Child(top, 3, 20, 20);
    HWND beneathLabel = Child(top, 4, 110, 65);
    EXPECT_EQ(WindowFromPoint(TestDriver::At(under, 5, 5)), under);
    // This point is (115, 70) in the parent, inside both the label and the group box, so it has to
    // fall through two windows to reach the child.
    EXPECT_EQ(WindowFromPoint(TestDriver::At(beneathLabel, 5, 5)), beneathLabel);
    // Where nothing lies beneath, the point falls to the parent.
    EXPECT_EQ(WindowFromPoint(TestDriver::At(group, 140, 10)), top);
    // An ordinary child stops the point.
    HWND cover = Child(top, 5, 120, 10);
    // cover was made first and lies above, so the point (127, 17) stops there. It is created after
    // the check on the group box because that check's point, (145, 15), falls inside it.
    HWND hidden = Child(top, 6, 125, 15);
    EXPECT_EQ(WindowFromPoint(TestDriver::At(hidden, 2, 2)), cover);
    (void)label;
    DestroyWindow(top);
}

// Each message is sent from inside the handling of the one before, going from a to itself, to b
// and back to a, so a is entered again while its earlier calls are still waiting.
TEST_F(WindowTest, SendMessageNestsAndAnswersThroughEveryLevel)
{
    static std::vector<std::string> trace;
    static HWND a, b;
    trace.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Creation messages take this way out, so nothing is traced or compared with a and b
        // before both handles have been assigned.
        if (m < WM_USER)
            return DefWindowProc(h, m, w, l);
        std::string who = h == a ? "a" : "b";
        trace.push_back(who + "+" + std::to_string(m - WM_USER));
        // Each level adds its own digit to ten times the inner answer: 4, then 3 + 40 = 43, 2 +
        // 430 = 432 and 1 + 4320 = 4321. A lost or mixed-up answer at any depth would change the
        // total.
        LRESULT r = static_cast<LRESULT>(m - WM_USER);
        if (m == WM_USER + 1)
            r += SendMessage(h, WM_USER + 2, 0, 0) * 10;
        else if (m == WM_USER + 2)
            r += SendMessage(b, WM_USER + 3, 0, 0) * 10;
        else if (m == WM_USER + 3)
            r += SendMessage(a, WM_USER + 4, 0, 0) * 10;
        trace.push_back(who + "-" + std::to_string(m - WM_USER));
        return r;
    };
    wc.lpszClassName = "Nester";
    ASSERT_TRUE(RegisterClass(&wc));
    a = CreateWindow("Nester", "a", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    b = CreateWindow("Nester", "b", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    EXPECT_EQ(SendMessage(a, WM_USER + 1, 0, 0), 4321);
    // A plus marks entry and a minus the return; the returns mirror the entries, so each send
    // finished before its sender went on.
    EXPECT_EQ(trace, (std::vector<std::string>{"a+1", "a+2", "b+3", "a+4", "a-4", "b-3", "a-2", "a-1"}));
    DestroyWindow(a);
    DestroyWindow(b);
    UnregisterClass("Nester", HINSTANCE());
}

TEST_F(WindowTest, PeekMessageWithAWindowFilterTakesItsChildrenToo)
{
    HWND parent = Top("P"), other = Top("O");
    HWND child = Child(parent, 1), grandchild = Child(child, 2);
    // Whatever creation left in the queue is handled first; otherwise the unremoving peek below
    // could find one of those messages in place of the first posted one.
    driver.RunUntilIdle();
    PostMessage(other, WM_USER, 1, 0);
    PostMessage(grandchild, WM_USER, 2, 0);
    PostMessage(parent, WM_USER + 5, 3, 0);
    PostMessage(child, WM_USER, 4, 0);
    // The cases share one queue and run in order, each seeing what the earlier ones left. The
    // first takes 2 and 4 by window and range but leaves 3, whose number is outside the range; a
    // range of 0 to 0 means no limit.
    struct Case {
        HWND filter;
        UINT first, last;
        std::vector<WPARAM> taken;
    } cases[] = {
        {parent, WM_USER, WM_USER, {2, 4}},
        {child, 0, 0, {}},  // already taken
        {parent, 0, 0, {3}},
        {HWND(), 0, 0, {1}},
    };
    for (const Case& c : cases) {
        std::vector<WPARAM> got;
        MSG m;
        ASSERT_TRUE(c.taken.empty() || PeekMessage(&m, c.filter, c.first, c.last, PM_NOREMOVE));
        if (!c.taken.empty()) {
            EXPECT_EQ(m.wParam, c.taken.front());  // PM_NOREMOVE leaves it there
        }
        // With no range limit system messages may come out as well, so the ones below WM_USER are
        // dropped from the comparison.
        while (PeekMessage(&m, c.filter, c.first, c.last, PM_REMOVE))
            if (m.message >= WM_USER)
                got.push_back(m.wParam);
        EXPECT_EQ(got, c.taken);
    }
}

TEST_F(WindowTest, BadHandlesAndReentrantDestroysAnswerFailure)
{
    const HWND bogus(uint16_t{0x7777});
    EXPECT_EQ(SendMessage(bogus, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(bogus, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(bogus));
    EXPECT_FALSE(IsWindow(bogus));
    EXPECT_FALSE(ShowWindow(bogus, SW_SHOW));
    EXPECT_FALSE(SetProp(bogus, "x", HANDLE(uint16_t{1})));
    EXPECT_EQ(GetProp(bogus, "x"), HANDLE());
    EXPECT_EQ(GetParent(bogus), HWND());
    EXPECT_EQ(SetTimer(bogus, 1, 10, nullptr), 0);
    char text[8] = "x";
    EXPECT_EQ(GetWindowText(bogus, text, sizeof text), 0);
    EXPECT_FALSE(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), HINSTANCE(), nullptr));
    EXPECT_FALSE(CreateWindow("Recorder", "", WS_CHILD, 0, 0, 1, 1, bogus, HMENU(), HINSTANCE(), nullptr));
    WNDCLASS info;
    EXPECT_FALSE(GetClassInfo(HINSTANCE(), "NoSuchClass", &info));
    // The window here is real; it is the value that is refused, and the answer is 0 where a
    // successful call would give the old procedure.
    EXPECT_EQ(SetWindowLong(Top("t"), GWL_WNDPROC, 0x1234), 0);  // not a procedure
    EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));

    // A window destroyed from its own WM_DESTROY, and a parent destroyed from a child's.
    static HWND self, parent;
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // Both windows run this. The parent tries itself alone, while the child tries itself and
        // then the parent, whose destruction is what brought the child here.
        if (m == WM_DESTROY) {
            EXPECT_FALSE(DestroyWindow(h));
            if (parent && h != parent) {
                EXPECT_FALSE(DestroyWindow(parent));  // already on its way
            }
        }
        return DefWindowProc(h, m, w, l);
    };
    wc.lpszClassName = "SelfDestroyer";
    RegisterClass(&wc);
    parent =
        CreateWindow("SelfDestroyer", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, HWND(), HMENU(), HINSTANCE(), nullptr);
    self = CreateWindow("SelfDestroyer", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, parent, HMENU(), HINSTANCE(), nullptr);
    // A posted message and a running timer are left waiting on the child, so that its destruction
    // has something to clear away.
    PostMessage(self, WM_USER, 0, 0);
    SetTimer(self, 9, 10, nullptr);
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(self));
    EXPECT_FALSE(DestroyWindow(self));
    // Five periods of the 10 ms timer, ample time for it to fire if it had outlived its window.
    driver.Advance(50);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_USER, WM_USER, PM_REMOVE));  // its messages went with it
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
    parent = HWND();
    UnregisterClass("SelfDestroyer", HINSTANCE());
}

TEST_F(WindowTest, PropertiesTextsWordsAndSubclassing)
{
    HWND w = Top("Title");
    EXPECT_TRUE(SetProp(w, "StayDisabled", HANDLE(uint16_t{1})));
    // Property names are matched without regard to case.
    EXPECT_EQ(GetProp(w, "staydisabled"), HANDLE(uint16_t{1}));
    EXPECT_EQ(RemoveProp(w, "StayDisabled"), HANDLE(uint16_t{1}));
    EXPECT_EQ(GetProp(w, "StayDisabled"), HANDLE());
    char buffer[4];
    // Four bytes hold three characters and the terminator, and the count leaves the terminator
    // out. The full length, 5, comes from GetWindowTextLength.
    EXPECT_EQ(GetWindowText(w, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Tit");
    EXPECT_EQ(GetWindowTextLength(w), 5);

    static WNDPROC super;
    static int seen;
    seen = 0;
    LONG old = SetWindowLong(w, GWL_WNDPROC, ProcToLong([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                                 if (m == WM_USER + 9)
                                     ++seen;
                                 return CallWindowProc(super, h, m, wp, lp);
                             }));
    // The new procedure calls through super, so this must be set before the next message reaches
    // the window. Nothing is sent or pumped in between.
    super = LongToProc(old);
    EXPECT_EQ(super, RecordingProc);
    g_log.clear();
    SendMessage(w, WM_USER + 9, 0, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(Messages(w), (std::vector<UINT>{WM_USER + 9}));  // passed on to the original
    WNDCLASS info;
    // Class names ignore case too. Subclassing changed this one window; the class still gives the
    // first procedure to new ones.
    ASSERT_TRUE(GetClassInfo(HINSTANCE(), "recorder", &info));
    EXPECT_EQ(info.lpfnWndProc, RecordingProc);
}

TEST_F(WindowTest, UpdateRegionsPaintOnlyWhatIsLeftAndChildrenAreClipped)
{
    HWND w = Top("Paint", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND c = Child(w, 1, 10, 10);
    // The first paint has to be over, or its own update area would be mixed with the one measured
    // below.
    driver.RunUntilIdle();
    RECT r{0, 0, 100, 100};
    InvalidateRect(w, &r, FALSE);
    RECT part{0, 0, 50, 100};
    // Taking columns 0 to 50 out of the invalid 0 to 100 leaves 50 to 100.
    ValidateRect(w, &part);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.left, 50);
    EXPECT_EQ(u.right, 100);

    // Painting the parent with WS_CLIPCHILDREN leaves the child's pixels alone.
    HDC dc = GetDC(c);
    RECT all{0, 0, 40, 30};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    ReleaseDC(c, dc);
    dc = GetDC(w);
    RECT big{0, 0, 200, 150};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The fill covers the whole parent, including the child's place at (10, 10). The child was
    // painted red beforehand, so any spill would show as blue at its (3, 3).
    FillRect(dc, &big, blue);
    ReleaseDC(w, dc);
    EXPECT_EQ(TestDriver::PixelAt(c, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(TestDriver::PixelAt(w, 3, 3), RGB(0, 0, 255));
    DeleteObject(red);
    DeleteObject(blue);

    // Inside the erase that BeginPaint sends the update area is already empty.
    static bool emptyInErase;
    WNDPROC old = SetWindowProc(w, [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_ERASEBKGND) {
            RECT rr;
            emptyInErase = !GetUpdateRect(h, &rr, FALSE);
        }
        return RecordingProc(h, m, wp, lp);
    });
    ASSERT_TRUE(old);
    // Set back right before the forced paint, so that a true value can come from this erase alone.
    emptyInErase = false;
    // A null rectangle means the whole client area. TRUE asks for the erase; without it the
    // handler above would have nothing to observe.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);  // synchronous
    EXPECT_TRUE(emptyInErase);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

// Class backgrounds 1..21 name system colours; every real brush, even the first ones a
// program makes, must still erase with its own colour.
TEST_F(WindowTest, AClassBackgroundBrushIsNeverTakenForASystemColour)
{
    std::vector<HBRUSH> brushes;
    // Twenty-four is more than the 21 reserved values, so handles simply counted up from one would
    // be caught here.
    for (int i = 0; i < 24; ++i) {
        brushes.push_back(CreateSolidBrush(RGB(0, 128, i)));
        EXPECT_GT(brushes.back().value, COLOR_BTNHIGHLIGHT + 1);
    }
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = brushes[0];
    wc.lpszClassName = "Brushed";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND w = CreateWindow("Brushed", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, HWND(), HMENU(), HINSTANCE(), nullptr);
    driver.RunUntilIdle();
    EXPECT_EQ(TestDriver::PixelAt(w, 5, 5), RGB(0, 128, 0));
    // The window and its class go before the brushes, because the class background is one of them.
    DestroyWindow(w);
    UnregisterClass("Brushed", HINSTANCE());
    for (HBRUSH b : brushes)
        DeleteObject(b);
}

TEST_F(WindowTest, TimersFireOnTheClockAndTimerProceduresRun)
{
    HWND w = Top("T");
    static int procCalls;
    procCalls = 0;
    SetTimer(w, 7, 100, nullptr);
    // With no window the id passed in is not used; the one returned is what KillTimer needs later.
    UINT id = SetTimer(HWND(), 0, 30, [](HWND, UINT, UINT, DWORD) { ++procCalls; });
    ASSERT_NE(id, 0);
    g_log.clear();
    // In 250 ms the 100 ms timer fires at 100 and 200, twice, and the 30 ms timer at 30, 60 and so
    // on to 240, eight times.
    driver.Advance(250);
    EXPECT_EQ(Messages(w, {WM_TIMER}).size(), 2u);
    EXPECT_EQ(procCalls, 8);
    KillTimer(w, 7);
    KillTimer(HWND(), id);
    driver.Advance(500);
    EXPECT_EQ(Messages(w, {WM_TIMER}).size(), 2u);
    EXPECT_EQ(procCalls, 8);

    // Timers found due together come out earliest first, equal times in the order set.
    SetTimer(w, 1, 100, nullptr);
    SetTimer(w, 2, 50, nullptr);
    SetTimer(w, 3, 50, nullptr);
    Sleep(150);  // the clock moves while nothing is read
    std::vector<WPARAM> ids;
    MSG m;
    while (PeekMessage(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE))
        ids.push_back(m.wParam);
    // Timers 2 and 3 fell due at 50 and timer 1 at 100. Each comes out once although 150 ms holds
    // three periods of 50: missed periods are not made up.
    EXPECT_EQ(ids, (std::vector<WPARAM>{2, 3, 1}));
}

TEST_F(WindowTest, TranslatedCharactersComeBeforeMessagesPostedEarlier)
{
    HWND w = Top("C");
    driver.RunUntilIdle();
    PostMessage(w, WM_USER, 0, 0);
    // The key message is built by hand and never queued, so the character made from it is all that
    // TranslateMessage adds. It overtakes the waiting WM_USER, which keeps a character next to its
    // key.
    MSG key{};
    key.hwnd = w;
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    ASSERT_TRUE(TranslateMessage(&key));
    std::vector<UINT> order;
    MSG m;
    while (PeekMessage(&m, w, 0, 0, PM_REMOVE))
        if (m.message == WM_CHAR || m.message == WM_USER)
            order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_CHAR, WM_USER}));
}

// A desktop whose keyboard layout sends each key's text on its own (the SDL screen): the keys
// translate to control characters only, and every character of the text arrives, ASCII too.
TEST_F(WindowTest, KeysWhoseTextTheDesktopSendsMakeOnlyControlCharacters)
{
    HWND w = Top("T");
    // Key input goes to the window with the focus, and the loop below reads messages for this
    // window alone.
    SetFocus(w);
    driver.RunUntilIdle();
    struct Input {
        display::EventKind kind;
        UINT vk;
        BYTE ch;
    };
    // Shift+7 on a layout where it gives '/', then Enter, Ctrl+A, and an e with an acute accent.
    const Input inputs[] = {{display::EventKind::KeyDown, VK_SHIFT, 0}, {display::EventKind::KeyDown, '7', 0},
                            {display::EventKind::Char, 0, '/'},        {display::EventKind::KeyUp, '7', 0},
                            {display::EventKind::KeyUp, VK_SHIFT, 0},  {display::EventKind::KeyDown, VK_RETURN, 0},
                            {display::EventKind::KeyUp, VK_RETURN, 0}, {display::EventKind::KeyDown, VK_CONTROL, 0},
                            {display::EventKind::KeyDown, 'A', 0},     {display::EventKind::KeyUp, 'A', 0},
                            {display::EventKind::KeyUp, VK_CONTROL, 0}, {display::EventKind::Char, 0, 0xE9}};
    for (const Input& in : inputs) {
        display::Event e;
        e.kind = in.kind;
        e.vk = in.vk;
        e.ch = in.ch;
        // Set on every key down, even for keys that bring no text, such as Shift and Enter.
        e.textFollows = in.kind == display::EventKind::KeyDown;
        user::QueueInput(e);
    }
    std::vector<WPARAM> chars;
    MSG m;
    while (PeekMessage(&m, w, 0, 0, PM_REMOVE)) {
        // Characters from keys come into being here and are read on a later turn of the loop.
        // Nothing is dispatched, so the window procedure plays no part.
        TranslateMessage(&m);
        if (m.message == WM_CHAR)
            chars.push_back(m.wParam);
    }
    // The 7 key adds nothing of its own and '/' comes from its text event. Enter gives '\r',
    // Ctrl+A gives 1, the letter's place in the alphabet, and 0xE9 passes unchanged.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'/', '\r', 1, 0xE9}));
}

TEST_F(WindowTest, AKeyboardHookSeesKeysAndCanEatThem)
{
    HWND w = Top("K");
    driver.RunUntilIdle();
    static std::vector<WPARAM> hooked;
    hooked.clear();
    HHOOK hook = SetWindowsHookEx(
        WH_KEYBOARD,
        [](int code, WPARAM vk, LPARAM) -> LRESULT {
            if (code == HC_ACTION)
                hooked.push_back(vk);
            // A nonzero answer eats the key and zero lets it through, so Q is held back on its
            // press and on its release.
            return vk == 'Q';
        },
        HINSTANCE(), HTASK());
    ASSERT_TRUE(hook);
    g_log.clear();
    driver.Key('A');
    driver.Key('Q');
    driver.RunUntilIdle();
    EXPECT_EQ(hooked, (std::vector<WPARAM>{'A', 'A', 'Q', 'Q'}));  // downs and ups
    // These three all belong to A. Q's press never reached the window, so no character was made
    // from it either.
    EXPECT_EQ(Messages(w, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    // The handle is spent after the first call, and a second removal reports failure.
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
}

TEST_F(WindowTest, ClickingAnotherWindowActivatesItAndAMessageBoxDisablesItsOwner)
{
    // The two windows do not overlap, so a click on the first cannot land on the second, which is
    // active because it was made last.
    HWND a = Top("A"), b = CreateWindow("Recorder", "B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 150, HWND(),
                                        HMENU(), HINSTANCE(), nullptr);
    driver.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), b);
    g_log.clear();
    driver.Click(TestDriver::At(a, 20, 20));
    driver.RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(Messages(a, {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN}),
              (std::vector<UINT>{WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN}));

    bool ownerDisabled = false;
    // MessageBox does not return until it is answered, so these steps are queued beforehand and
    // run while the box is open. The result is carried out in a local that is still alive then.
    driver.Then([&] {
        ownerDisabled = !IsWindowEnabled(a);
        HWND box = TestDriver::MessageBoxWindow();
        EXPECT_TRUE(box);
        g_log.clear();
        driver.Click(TestDriver::At(a, 20, 20));  // the disabled owner takes no click
        // This answer ends the box; without it the call below would go on waiting.
        EXPECT_TRUE(driver.ClickMessageBoxButton(IDNO));
    });
    EXPECT_EQ(MessageBox(a, "Save the changes?", "Test", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(ownerDisabled);
    // Closing the box gives the owner back both its enabled state and the activation.
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_TRUE(Messages(a, {WM_LBUTTONDOWN}).empty());
    EXPECT_FALSE(TestDriver::MessageBoxWindow());
}

TEST_F(WindowTest, TheWheelGoesToTheWindowUnderThePointerAndUpToAParentThatTakesIt)
{
    struct Heard {
        HWND hwnd;
        int delta;
        POINT at;
    };
    static std::vector<Heard> heard;
    heard.clear();
    // The parent takes the wheel; the child leaves it to DefWindowProc, which hands it up.
    static HWND taker;
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_MOUSEWHEEL) {
            const DWORD l = static_cast<DWORD>(lParam);
            // The distance is read as a signed 16-bit number, so a turn in the other direction is
            // negative. Logging happens before the decision, so a turn that is passed up is
            // recorded once for each window it visits.
            heard.push_back(Heard{hwnd, static_cast<int16_t>(wParam), POINT{int16_t(LOWORD(l)), int16_t(HIWORD(l))}});
            if (hwnd == taker)
                return 1;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    wc.lpszClassName = "WheelTaker";
    ASSERT_TRUE(RegisterClass(&wc));
    taker = CreateWindow("WheelTaker", "A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150, HWND(), HMENU(),
                         HINSTANCE(), nullptr);
    HWND child = CreateWindow("WheelTaker", "", WS_CHILD | WS_VISIBLE, 5, 5, 40, 30, taker, HMENU(1), HINSTANCE(),
                              nullptr);
    driver.RunUntilIdle();
    // (120, 80) is clear of the child, which ends at (45, 35), so the second turn goes straight to
    // the parent.
    const POINT overChild = TestDriver::At(child, 10, 10), overParent = TestDriver::At(taker, 120, 80);
    driver.Wheel(overChild, -2);
    driver.Wheel(overParent, 1);
    driver.RunUntilIdle();
    // Two turns make three entries: the first is heard by the child and then by its parent, the
    // second by the parent alone.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].hwnd, child);
    EXPECT_EQ(heard[1].hwnd, taker) << "passed up by DefWindowProc";
    EXPECT_EQ(heard[1].delta, -2 * WHEEL_DELTA);
    EXPECT_EQ(heard[1].at.x, overChild.x) << "the point stays in screen coordinates";
    EXPECT_EQ(heard[1].at.y, overChild.y);
    EXPECT_EQ(heard[2].hwnd, taker);
    EXPECT_EQ(heard[2].delta, WHEEL_DELTA);

    // A window a modal box disables hears nothing of the wheel.
    heard.clear();
    EnableWindow(taker, FALSE);
    driver.Wheel(overParent, 1);
    driver.RunUntilIdle();
    EXPECT_TRUE(heard.empty());
    DestroyWindow(taker);
    UnregisterClass("WheelTaker", HINSTANCE());
}

}  // namespace
