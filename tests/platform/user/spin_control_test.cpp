// A small two-arrow stepping control built the way the program's custom controls are:
// a registered class, state from the CREATESTRUCT, its own painting, capture while a
// half is pressed, a 400 ms then 50 ms repeat and scroll notifications to its parent.
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr DWORD kVertical = 0x0001;
// With this bit a step at the limit still notifies the parent, with the position unchanged;
// without it the step is silent.
constexpr DWORD kNotifyAtLimit = 0x0004;
// Two ids let the timer handler tell the first delay from the repeat.
constexpr UINT kFirstTimer = 500, kRepeatTimer = 501;
const char kClass[] = "TestStepper";

// State of one control, kept outside the window and found by its handle. The position must start
// within min and max, since Step recognizes a limit by equality.
struct Stepper {
    HWND parent;
    DWORD style = 0;
    int16_t min = 0, max = 9, pos = 5;
    int pressed = 0;  // 0 none, 1 first half, 2 second half
    // Set while a half is held but the pointer has left it: the half is drawn raised and the
    // repeat pauses, though the press goes on.
    bool outside = false;
};

// The first message for a handle creates its entry and WM_NCDESTROY removes it. A map keeps
// references to other entries valid when controls are added or removed.
std::map<uint16_t, Stepper>& Steppers()
{
    static std::map<uint16_t, Stepper> s;
    return s;
}

RECT HalfRect(HWND hwnd, const Stepper& s, int half)
{
    // The halves share the divider row or column, so repainting either one redraws it. With a
    // height of 24 the first covers rows 0 to 12 and the second rows 12 to 23, as the bottom of a
    // RECT is exclusive.
    RECT c;
    GetClientRect(hwnd, &c);
    if (s.style & kVertical)
        return half == 1 ? RECT{0, 0, c.right, c.bottom / 2 + 1} : RECT{0, c.bottom / 2, c.right, c.bottom};
    return half == 1 ? RECT{0, 0, c.right / 2 + 1, c.bottom} : RECT{c.right / 2, 0, c.right, c.bottom};
}

void Step(HWND hwnd, Stepper& s)
{
    // The second half counts up although it reports SB_LINEDOWN, as the lower end of a scroll bar
    // does.
    bool up = s.pressed == 2;
    int16_t limit = up ? s.max : s.min;
    if (s.pos == limit) {
        if (s.style & kNotifyAtLimit)
            SendMessage(s.parent, (s.style & kVertical) ? WM_VSCROLL : WM_HSCROLL,
                        s.pressed == 1 ? SB_LINEUP : SB_LINEDOWN, MAKELPARAM(static_cast<WORD>(s.pos), hwnd.value));
        return;
    }
    int16_t next = static_cast<int16_t>(s.pos + (up ? 1 : -1));
    // The parent hears the new value before it is stored here: going from 5 to 6, the message
    // carries 6 while pos is still 5. The low word holds the value, the high word the control's
    // handle.
    SendMessage(s.parent, (s.style & kVertical) ? WM_VSCROLL : WM_HSCROLL, s.pressed == 1 ? SB_LINEUP : SB_LINEDOWN,
                MAKELPARAM(static_cast<WORD>(next), hwnd.value));
    s.pos = next;
}

void Repaint(HWND hwnd, const RECT& r)
{
    // UpdateWindow paints at once instead of waiting for the message loop, so the pressed look is
    // on the screen before the parent is told of the step.
    InvalidateRect(hwnd, &r, TRUE);
    UpdateWindow(hwnd);
}

LRESULT StepperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Stepper& s = Steppers()[hwnd.value];
    // The words are read as signed because a captured mouse can lie left of or above the window:
    // 0xFFE2 means -30, not 65506.
    POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))),
            static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)))};
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        s.parent = cs->hwndParent;
        s.style = static_cast<DWORD>(cs->style);
        if (cs->lpszName && *cs->lpszName) {
            int a = 0, b = 0, c = 0;
            // The window text carries minimum, maximum and position, as in "0,20,5". Unless all
            // three numbers are read, the defaults 0, 9 and 5 stay.
            if (std::sscanf(cs->lpszName, "%d,%d,%d", &a, &b, &c) == 3) {
                s.min = static_cast<int16_t>(a);
                s.max = static_cast<int16_t>(b);
                s.pos = static_cast<int16_t>(c);
            }
        }
        return 0;
    }
    // Reports the background as done, because WM_PAINT fills the whole client area itself; erasing
    // first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ oldBrush = SelectObject(dc, face);
        HGDIOBJ oldPen = SelectObject(dc, frame);
        Rectangle(dc, 0, 0, c.right, c.bottom);
        MoveToEx(dc, 0, c.bottom / 2, nullptr);
        LineTo(dc, c.right, c.bottom / 2);
        SelectObject(dc, shadow);
        for (int half = 1; half <= 2; ++half) {
            // For a client area of 16 by 24 the first half gets b = 0 and d = 12, the second b =
            // 12 and d = 23, both with cc = 15. The raised first half thus has its shadow on row
            // 11 and column 14, the sunken second half on row 13 and column 1.
            int a = 0, b = half == 1 ? 0 : c.bottom / 2, cc = c.right - 1, d = half == 1 ? c.bottom / 2 : c.bottom - 1;
            if (s.pressed == half && !s.outside) {
                MoveToEx(dc, a + 1, d - 1, nullptr);
                LineTo(dc, a + 1, b + 1);
                LineTo(dc, cc, b + 1);
            } else {
                MoveToEx(dc, a + 1, d - 1, nullptr);
                LineTo(dc, cc - 1, d - 1);
                // LineTo leaves out its end point, so in the second half this line stops one pixel
                // below the divider and does not overwrite it.
                LineTo(dc, cc - 1, b);
            }
        }
        // The old pen and brush go back first, since a GDI object must not be deleted while it is
        // selected into a device context.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(frame);
        DeleteObject(shadow);
        DeleteObject(face);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    // A class registered with CS_DBLCLKS gets this message for a quick second press; handling both
    // alike keeps that press from being lost.
    case WM_LBUTTONDBLCLK: {
        RECT c;
        GetClientRect(hwnd, &c);
        // The middle row itself belongs to the first half: at height 24, y = 12 gives 1 and y = 13
        // gives 2.
        s.pressed = ((s.style & kVertical) ? p.y > c.bottom / 2 : p.x > c.right / 2) ? 2 : 1;
        s.outside = false;
        Repaint(hwnd, HalfRect(hwnd, s, s.pressed));
        Step(hwnd, s);
        SetCapture(hwnd);
        SetTimer(hwnd, kFirstTimer, 400, nullptr);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s.pressed) {
            RECT r = HalfRect(hwnd, s, s.pressed);
            // Tested against the pressed half rather than the whole control, so sliding onto the
            // other half also pauses the repeat. A repaint follows only when the pointer crosses
            // the border.
            bool outside = !PtInRect(&r, p);
            if (outside != s.outside) {
                s.outside = outside;
                Repaint(hwnd, r);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        // Either timer may be running, depending on how long the button was held, so both are
        // stopped.
        KillTimer(hwnd, kFirstTimer);
        KillTimer(hwnd, kRepeatTimer);
        ReleaseCapture();
        if (s.pressed) {
            RECT r = HalfRect(hwnd, s, s.pressed);
            s.pressed = 0;
            s.outside = false;
            Repaint(hwnd, r);
        }
        return 0;
    case WM_TIMER:
        // The first tick swaps the 400 ms timer for the 50 ms one and then steps as well, so steps
        // come at 400, 450, 500 ms and so on.
        if (wParam == kFirstTimer) {
            KillTimer(hwnd, kFirstTimer);
            SetTimer(hwnd, kRepeatTimer, 50, nullptr);
        }
        // While the pointer is outside, the timer keeps running without stepping, so coming back
        // resumes at the next tick.
        if (s.pressed && !s.outside)
            Step(hwnd, s);
        return 0;
    // The last message a window receives. Erasing the entry earlier would let a later message
    // create a fresh one that nobody removes.
    case WM_NCDESTROY: Steppers().erase(hwnd.value); return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// A scroll notification taken apart again into the words that Step packed. The value is unsigned,
// so a position of -1 would appear as 65535.
struct Notice {
    UINT msg;
    WPARAM code;
    WORD value;
    WORD control;
};
std::vector<Notice> g_notices;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        g_notices.push_back(
            Notice{msg, wParam, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))});
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class StepperTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASS wc;
        wc.style = CS_GLOBALCLASS;  // no CS_DBLCLKS: a quick second click is a second press
        wc.lpfnWndProc = StepperProc;
        wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_BACKGROUND + 1));
        wc.lpszClassName = kClass;
        RegisterClass(&wc);
        WNDCLASS pc;
        pc.lpfnWndProc = ParentProc;
        pc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        pc.lpszClassName = "TestStepperParent";
        RegisterClass(&pc);
        parent = CreateWindow("TestStepperParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, HWND(),
                              HMENU(), HINSTANCE(), nullptr);
        spin = CreateWindow(kClass, "0,20,5", WS_CHILD | WS_VISIBLE | kVertical | 0x0008, 20, 20, 16, 24, parent,
                            HMENU(uint16_t{77}), HINSTANCE(), nullptr);
        driver.RunUntilIdle();
        // The list is global and would otherwise still hold the notices of the test before.
        g_notices.clear();
    }
    void TearDown() override
    {
        // Destroying the parent takes the control with it and so clears its entry in Steppers.
        // Both windows must be gone before their classes can be unregistered.
        DestroyWindow(parent);
        UnregisterClass(kClass, HINSTANCE());
        UnregisterClass("TestStepperParent", HINSTANCE());
    }
    std::vector<WORD> Values() const
    {
        std::vector<WORD> v;
        for (const Notice& n : g_notices)
            v.push_back(n.value);
        return v;
    }
    TestDriver driver;
    HWND parent, spin;
};

TEST_F(StepperTest, PressStepsAtOnceThenRepeatsAfter400MsEvery50Ms)
{
    ASSERT_TRUE(spin);
    driver.Press(TestDriver::At(spin, 8, 18));  // the lower half counts up
    driver.RunUntilIdle();
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].msg, WM_VSCROLL);
    EXPECT_EQ(g_notices[0].code, SB_LINEDOWN);
    EXPECT_EQ(g_notices[0].value, 6);
    EXPECT_EQ(g_notices[0].control, spin.value);
    EXPECT_EQ(GetCapture(), spin);

    driver.Advance(399);
    EXPECT_EQ(Values(), (std::vector<WORD>{6}));
    driver.Advance(1);  // 400 ms: the first timer gives way to the repeat
    EXPECT_EQ(Values(), (std::vector<WORD>{6, 7}));
    // 150 ms hold three repeats of 50 ms, which take the value from 7 to 10.
    driver.Advance(150);
    EXPECT_EQ(Values(), (std::vector<WORD>{6, 7, 8, 9, 10}));

    // Holding the button outside the half pauses the repeat without ending the press.
    driver.MoveMouse(TestDriver::At(spin, 40, 2));
    driver.RunUntilIdle();
    // Long enough for four repeats, yet the count must stay at five.
    driver.Advance(200);
    EXPECT_EQ(g_notices.size(), 5u);
    driver.MoveMouse(TestDriver::At(spin, 8, 18));
    driver.RunUntilIdle();
    driver.Advance(50);
    EXPECT_EQ(Values(), (std::vector<WORD>{6, 7, 8, 9, 10, 11}));

    driver.Release(TestDriver::At(spin, 8, 18));
    driver.RunUntilIdle();
    EXPECT_EQ(GetCapture(), HWND());
    // Longer than the first delay and many repeats, so a timer left running would show up as a
    // seventh notice.
    driver.Advance(500);
    EXPECT_EQ(g_notices.size(), 6u);
}

TEST_F(StepperTest, CapturedMouseArrivesInClientCoordinatesOutsideTheWindow)
{
    std::vector<POINT> seen;
    // A lambda can serve as a window procedure only if it captures nothing, so it reaches the
    // local vector through this static pointer.
    static std::vector<POINT>* sink;
    sink = &seen;
    // The replacement records mouse moves and passes everything on to StepperProc, so the press
    // still takes the capture that the test depends on.
    WNDPROC old = SetWindowProc(spin, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_MOUSEMOVE)
            sink->push_back(POINT{static_cast<int16_t>(LOWORD(static_cast<DWORD>(l))),
                                  static_cast<int16_t>(HIWORD(static_cast<DWORD>(l)))});
        return CallWindowProc(StepperProc, h, m, w, l);
    });
    ASSERT_EQ(old, StepperProc);
    driver.Press(TestDriver::At(spin, 8, 4));
    driver.MoveMouse(TestDriver::At(spin, -30, -10));
    driver.RunUntilIdle();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().x, -30);
    EXPECT_EQ(seen.back().y, -10);
}

TEST_F(StepperTest, PaintShowsThePressedHalfSunkenAndTheFrame)
{
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE),
             frame = GetSysColor(COLOR_WINDOWFRAME);
    // Raised: the shadow runs along the bottom and right inside each half.
    EXPECT_EQ(TestDriver::PixelAt(spin, 0, 0), frame);
    EXPECT_EQ(TestDriver::PixelAt(spin, 5, 12), frame);  // divider at h/2
    EXPECT_EQ(TestDriver::PixelAt(spin, 5, 11), shadow);
    EXPECT_EQ(TestDriver::PixelAt(spin, 5, 5), face);
    EXPECT_EQ(TestDriver::PixelAt(spin, 1, 13), face);
    driver.Press(TestDriver::At(spin, 8, 18));
    driver.RunUntilIdle();
    // Pressed second half: the shadow runs along its top and left instead.
    EXPECT_EQ(TestDriver::PixelAt(spin, 5, 13), shadow);
    EXPECT_EQ(TestDriver::PixelAt(spin, 1, 18), shadow);
    EXPECT_EQ(TestDriver::PixelAt(spin, 5, 22), face);
    // The first half is untouched.
    EXPECT_EQ(TestDriver::PixelAt(spin, 5, 11), shadow);
    CTestDirectory pictures{"orv-stepper"};
    EXPECT_TRUE(TestDriver::Screenshot(parent, pictures.Picture("stepper.png")));
}

TEST_F(StepperTest, ASecondQuickClickIsAPressWithoutDoubleClickClass)
{
    std::vector<UINT> downs;
    static std::vector<UINT>* sink;
    sink = &downs;
    SetWindowProc(spin, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK)
            sink->push_back(m);
        return CallWindowProc(StepperProc, h, m, w, l);
    });
    driver.DoubleClick(TestDriver::At(spin, 8, 4));
    driver.RunUntilIdle();
    EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    // Both presses hit the upper half, which counts down: 5 to 4, then 4 to 3.
    EXPECT_EQ(Values(), (std::vector<WORD>{4, 3}));
}

}  // namespace
