// The test driver: runs the window manager on the headless screen under a manual clock.
// A test creates one TestDriver, makes its windows, queues input and steps, and runs the
// queue until it is idle. Modal loops (message boxes, menus) take the queued steps at
// their idle points, so a test scripts what happens inside them with Then().
//
// Input calls only queue input; it becomes messages when the queue reaches it (so it
// goes where the capture and focus are then). Steps that run inside a modal loop should
// queue input and return; the loop dispatches it.
#pragma once

#include "platform/user/winuser.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class ManualClock;

class TestDriver {
public:
    // A fresh screen of the size (true colour) in the default colours, the clock at 0 ms;
    // the default colours come back when the driver ends.
    explicit TestDriver(int width = 1024, int height = 768);
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // Dispatches every waiting message (paint included) and runs queued steps until
    // nothing is left to do. Answers whether a WM_QUIT came (its code in QuitCode()).
    bool RunUntilIdle();
    int QuitCode() const { return m_quitCode; }
    // Moves the clock by ms, stopping at every timer that falls due on the way.
    void Advance(uint64_t ms);
    uint64_t Now() const;
    // A step for the next idle point (of RunUntilIdle or of a modal loop).
    void Then(std::function<void()> step);
    size_t PendingSteps() const { return m_steps.size(); }

    // Offered each message before it is translated and dispatched (as the program's
    // loop offers it to its windows: accelerators); answering true eats it.
    void SetPreTranslate(std::function<bool(MSG*)> filter) { m_preTranslate = std::move(filter); }

    // Input at screen coordinates, or at a window's client coordinates.
    void MoveMouse(POINT screen);
    void Press(POINT screen, int button = 1);
    void Release(POINT screen, int button = 1);
    void Click(POINT screen, int button = 1);
    void DoubleClick(POINT screen, int button = 1);
    // The wheel turned by notches (above 0 away from the user) with the cursor at the point.
    void Wheel(POINT screen, int notches);
    static POINT At(HWND hwnd, int x, int y);  // client point to screen
    void KeyDown(UINT vk);
    void KeyUp(UINT vk);
    void Key(UINT vk);                     // down and up
    void KeyWith(UINT modifier, UINT vk);  // e.g. VK_CONTROL + 'Z'
    // What the desktop window does: the user resizes it (the screen follows), or closes it.
    void ResizeScreen(int width, int height);
    void CloseDesktopWindow();
    // The user minimizes, maximizes or restores the desktop window with the window
    // manager's buttons (a maximized one takes the usable area of the desktop in memory).
    void MinimizeDesktopWindow();
    void MaximizeDesktopWindow();
    void RestoreDesktopWindow();
    // The application's main frame stays a free frame with a caption of its own, as
    // every top-level frame (the default: it becomes the desktop window's, SetDesktopFrame).
    void KeepFramesFloating(bool floating = true);

    // Windows of the whole screen, searched top-level first in z-order.
    static HWND FindById(HWND parent, int id);
    static HWND FindByClass(const char* className);
    static HWND FindByText(const char* text);
    // The top message box, null when none shows.
    static HWND MessageBoxWindow();
    // Queues a click on a button of the top message box; FALSE when there is none.
    bool ClickMessageBoxButton(int id);

    // PNG pictures of the screen or of one window (its whole rectangle).
    static bool Screenshot(const std::string& path);
    static bool Screenshot(HWND hwnd, const std::string& path);
    // One pixel of the screen at a window's client point.
    static COLORREF PixelAt(HWND hwnd, int x, int y);

private:
    void Pump();
    bool RunStep();

    std::unique_ptr<ManualClock> m_clock;
    std::deque<std::function<void()>> m_steps;
    std::function<bool(MSG*)> m_preTranslate;
    bool m_quit = false;
    int m_quitCode = 0;
};
