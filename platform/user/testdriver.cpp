/*
 * Drives the window manager from a script instead of a live screen and clock. Input calls put
 * display events in the user queue, and Pump takes messages out of it, offers them to the filter
 * and dispatches them. Steps from Then wait in a queue of their own and run one at a time, either
 * between pumps in RunUntilIdle or through the idle hook that the constructor installs. The manual
 * clock moves in Advance alone. The window tree, queue and colours are global, so constructor and
 * destructor both reset them.
 */
#include "platform/user/testdriver.h"

#include "platform/user/clipboard.h"

#include "platform/base/cp1252.h"
#include "platform/gdi/dc_internal.h"
#include "platform/kernel/ticks.h"
#include "platform/user/wm.h"

#include <functional>

TestDriver::TestDriver(int width, int height) : m_clock(std::make_unique<ManualClock>(0))
{
    display::Install(nullptr);
    // Walks a copy, because each DestroyWindow takes entries out of the desktop's own list.
    for (HWND t : std::vector<HWND>(user::Desktop().children))
        DestroyWindow(t);
    user::ResetQueue();
    user::ResetClipboard();
    user::ResetSysColors();
    gdi::ResetScreen(width, height, 24);
    InvalidateRect(HWND(), nullptr, TRUE);
    user::SetScripted(true);
    user::SetFramesFloat(false);
    // The hook holds this object's address, so the destructor has to clear it before anything else
    // runs.
    user::SetIdleHook([this] { return RunStep(); });
}

TestDriver::~TestDriver()
{
    user::SetIdleHook(nullptr);
    for (HWND t : std::vector<HWND>(user::Desktop().children))
        DestroyWindow(t);
    user::ResetQueue();
    user::ResetSysColors();
    user::SetScripted(false);
}

// The guard ends the loop after a million messages, so a window that keeps posting to itself
// cannot hang a test.
void TestDriver::Pump()
{
    MSG m;
    for (int guard = 0; guard < 1000000 && PeekMessage(&m, HWND(), 0, 0, PM_REMOVE); ++guard) {
        // WM_QUIT is noted and not dispatched, and the loop goes on, so messages behind it are
        // still delivered.
        if (m.message == WM_QUIT) {
            m_quit = true;
            m_quitCode = static_cast<int>(m.wParam);
            continue;
        }
        if (m_preTranslate && m_preTranslate(&m))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

bool TestDriver::RunStep()
{
    if (m_steps.empty())
        return false;
    // The step leaves the queue before it runs. It may then add steps or enter a modal loop that
    // calls RunStep again without running itself twice.
    auto step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
    return true;
}

bool TestDriver::RunUntilIdle()
{
    // A step runs only after a pump, and its effects are pumped before the next one. The loop ends
    // when the step queue is empty after a pump.
    do
        Pump();
    while (RunStep());
    bool quit = m_quit;
    // Cleared so that the next run answers for itself; the exit code stays readable.
    m_quit = false;
    return quit;
}

// Goes from timer to timer, so each one fires with the clock at its due time. With the clock at 0
// and a 30 ms timer, Advance(100) stops at 30, 60 and 90 and ends at 100.
void TestDriver::Advance(uint64_t ms)
{
    uint64_t target = m_clock->Now() + ms;
    Pump();
    for (;;) {
        // The largest 64-bit value stands for no timer at all.
        uint64_t due = user::NextTimerDue();
        if (due > target || due == ~uint64_t(0))
            break;
        // An overdue timer is handled at the present time; the clock is not turned back for it.
        if (due > m_clock->Now())
            m_clock->Set(due);
        Pump();
        if (user::NextTimerDue() <= m_clock->Now())
            break;  // a timer that never leaves (a zero period) must not hold the test
    }
    m_clock->Set(target);
    Pump();
}

uint64_t TestDriver::Now() const { return m_clock->Now(); }

void TestDriver::Then(std::function<void()> step) { m_steps.push_back(std::move(step)); }

namespace {
void Queue(display::EventKind kind, POINT p, int button = 0, UINT vk = 0)
{
    display::Event e;
    e.kind = kind;
    e.x = p.x;
    e.y = p.y;
    e.button = button;
    e.vk = vk;
    user::QueueInput(e);
}
}  // namespace

void TestDriver::MoveMouse(POINT screen) { Queue(display::EventKind::MouseMove, screen); }
void TestDriver::ResizeScreen(int width, int height) { Queue(display::EventKind::Resize, POINT{width, height}); }
void TestDriver::CloseDesktopWindow() { Queue(display::EventKind::Quit, POINT{}); }
// The desktop kept in memory answers as a window manager would, with State and Resize events.
void TestDriver::MinimizeDesktopWindow() { display::Current().SetState(display::WindowState::Minimized); }
void TestDriver::MaximizeDesktopWindow() { display::Current().SetState(display::WindowState::Maximized); }
void TestDriver::RestoreDesktopWindow() { display::Current().SetState(display::WindowState::Normal); }
void TestDriver::KeepFramesFloating(bool floating) { user::SetFramesFloat(floating); }
// The move goes first, so the cursor is at the point before the button goes down there.
void TestDriver::Press(POINT screen, int button)
{
    MoveMouse(screen);
    Queue(display::EventKind::ButtonDown, screen, button);
}
void TestDriver::Wheel(POINT screen, int notches)
{
    display::Event e;
    e.kind = display::EventKind::Wheel;
    e.x = screen.x;
    e.y = screen.y;
    e.wheel = notches * WHEEL_DELTA;
    user::QueueInput(e);
}
void TestDriver::Release(POINT screen, int button) { Queue(display::EventKind::ButtonUp, screen, button); }
void TestDriver::Click(POINT screen, int button)
{
    Press(screen, button);
    Release(screen, button);
}
// Queues down, up, down, up at one point, and nothing here moves the manual clock between the two
// clicks.
void TestDriver::DoubleClick(POINT screen, int button)
{
    Click(screen, button);
    Click(screen, button);
}

POINT TestDriver::At(HWND hwnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

void TestDriver::KeyDown(UINT vk) { Queue(display::EventKind::KeyDown, POINT{}, 0, vk); }
void TestDriver::KeyUp(UINT vk) { Queue(display::EventKind::KeyUp, POINT{}, 0, vk); }
void TestDriver::Key(UINT vk)
{
    KeyDown(vk);
    KeyUp(vk);
}
// The modifier goes down first and up last, so it is held during both events of the other key.
void TestDriver::KeyWith(UINT modifier, UINT vk)
{
    KeyDown(modifier);
    Key(vk);
    KeyUp(modifier);
}

namespace {
// Takes the first match in the order of AllWindowsPreOrder, which lists a parent before its
// children; null when none matches. The desktop itself is never offered.
HWND Search(const std::function<bool(HWND)>& match)
{
    for (HWND h : user::AllWindowsPreOrder())
        if (h != GetDesktopWindow() && match(h))
            return h;
    return HWND();
}
}  // namespace

HWND TestDriver::FindById(HWND parent, int id)
{
    // A null parent searches the whole screen, otherwise descendants at any depth count, not just
    // direct children.
    return Search([&](HWND h) { return (!parent || IsChild(parent, h)) && GetDlgCtrlID(h) == id; });
}

HWND TestDriver::FindByClass(const char* className)
{
    return Search([&](HWND h) {
        char name[80];
        GetClassName(h, name, sizeof name);
        return _stricmp(name, className) == 0;
    });
}

HWND TestDriver::FindByText(const char* text)
{
    // The text is compared in full and with case; a buffer of 256 bytes means that longer titles
    // do not match.
    return Search([&](HWND h) {
        char buffer[256];
        GetWindowText(h, buffer, sizeof buffer);
        return std::string(buffer) == text;
    });
}

HWND TestDriver::MessageBoxWindow()
{
    // The desktop's list starts at the top of the z-order, so the first visible box is the
    // uppermost.
    for (HWND t : user::Desktop().children) {
        char name[80];
        GetClassName(t, name, sizeof name);
        if (std::string(name) == kMessageBoxClassName && IsWindowVisible(t))
            return t;
    }
    return HWND();
}

bool TestDriver::ClickMessageBoxButton(int id)
{
    HWND box = MessageBoxWindow();
    RECT r;
    if (!box || !GetMessageBoxButtonRect(box, id, &r))
        return false;
    // Aims at the middle of the button. The click is only queued, so the box is still open when
    // this returns.
    Click(At(box, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return true;
}

bool TestDriver::Screenshot(const std::string& path)
{
    HDC dc = GetDC(HWND());
    bool ok = WriteBitmapPng(dc, path.c_str());
    ReleaseDC(HWND(), dc);
    return ok;
}

// Copies the window's rectangle out of the screen, so whatever covers the window there is in the
// picture too.
bool TestDriver::Screenshot(HWND hwnd, const std::string& path)
{
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return false;
    HDC screen = GetDC(HWND());
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    // GDI wants a bitmap out of its device context before it is read or deleted, so the old one
    // goes back first.
    SelectObject(mem, old);
    bool ok = WriteBitmapPng(bmp, path.c_str());
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(HWND(), screen);
    return ok;
}

COLORREF TestDriver::PixelAt(HWND hwnd, int x, int y)
{
    POINT p = At(hwnd, x, y);
    HDC dc = GetDC(HWND());
    COLORREF c = GetPixel(dc, p.x, p.y);
    ReleaseDC(HWND(), dc);
    return c;
}
