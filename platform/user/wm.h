// The window manager's own state, shared by the files of platform/user.
#pragma once

#include "platform/display/display.h"
#include "platform/gdi/region.h"
#include "platform/user/winuser.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace user {

struct WindowClass {
    WNDCLASS wc;
    std::string name;
    std::string menuName;
    bool system = false;
};

struct ScrollInfo {
    int min = 0;
    int max = 0;
    int pos = 0;
    bool shown = false;
};

struct Window {
    HWND hwnd;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent;  // the desktop for top-level windows
    HWND owner;
    std::vector<HWND> children;  // z-order, topmost first
    RECT rect;                   // window rectangle in the parent's client coordinates
    std::string text;
    WORD id = 0;
    HMENU menu;
    HINSTANCE instance;
    std::vector<std::pair<std::string, HANDLE>> props;
    LONG userData = 0;
    gdi::Region update;  // client coordinates
    bool erase = false;
    bool ncDirty = false;
    bool internalPaint = false;
    bool inPaint = false;
    bool destroying = false;
    bool created = false;
    bool maximized = false;
    bool minimized = false;
    bool restoreMaximized = false;  // minimized from the maximized state
    bool hiddenWithOwner = false;   // a popup hidden while its owner is an icon
    bool desktopFrame = false;      // the desktop window's own (SetDesktopFrame)
    LRESULT pressedBox = 0;         // HTMINBUTTON or HTMAXBUTTON while the mouse holds it
    RECT normalRect;
    HWND lastActivePopup;
    ScrollInfo scroll[2];
    HCURSOR classCursorOverride;
};

// The window, or null for an unknown or destroyed handle.
Window* Find(HWND hwnd);
Window& Desktop();
// Windows in painting order: each parent before its children, lower z-order first.
std::vector<HWND> AllWindowsPreOrder();
// Classes of the layer itself (menus, message boxes); found for every instance.
void RegisterSystemClass(const WNDCLASS& wc);

// Geometry: client rectangle inside the window rectangle (window coordinates).
RECT ClientInWindow(const Window& w);
POINT ScreenOrigin(const Window& w);        // window rectangle's top-left on the screen
POINT ClientScreenOrigin(const Window& w);  // client area's top-left on the screen
RECT ScreenRect(const Window& w);
bool IsVisible(const Window& w);  // it and all its ancestors visible
// The part of the screen where the window (its client area or its whole rectangle)
// can be seen, considering ancestors, siblings above and, with clipChildren, children.
gdi::Region VisibleRegion(const Window& w, bool client, bool clipChildren);

// Marks every window's part of a screen area as needing paint (frames too).
void InvalidateScreenArea(const gdi::Region& screenArea);
// Tells the back end the screen changed.
void ScreenChanged(const RECT& screenRect);
void PresentScreen();

// Non-client areas
int CaptionHeight(const Window& w);
int BorderWidth(const Window& w);
bool HasMenuBar(const Window& w);
void DrawNonClient(Window& w);
LRESULT NonClientHitTest(Window& w, POINT screen);

// Messages
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RemoveWindowMessages(HWND hwnd);
void WindowDestroyed(HWND hwnd);  // capture, focus, active, timers, caret

HWND SetActiveWindowFrom(HWND hwnd, WPARAM how);
uint64_t NextTimerDue();  // ~0 when no timer runs

// Carets
void DestroyCaretOf(HWND hwnd);
void BlinkCaret();
uint64_t NextCaretBlink();  // when the shown caret blinks next; ~0 when none shows
void HideCaretForPaint(HWND hwnd);
void ShowCaretAfterPaint(HWND hwnd);

// Brushes of classes: a value 1..21 names a system colour (index + 1).
HBRUSH ClassBrush(HBRUSH value);

// Menus
void DrawMenuBarInto(Window& w, HDC windowDc, const RECT& barRect);
// Runs the menu bar from a click (item index) or the keyboard (index -1: first item).
void TrackMenuBar(HWND hwnd, int index, bool byKeyboard);
int MenuBarItemAt(const Window& w, POINT screen);
int MenuBarMnemonic(HWND hwnd, BYTE ch);

// Moves (hit HTCAPTION) or sizes (a border's hit code) a top-level window with the
// mouse from a screen point, or from the keyboard; returns when the move ends.
void SizeMoveLoop(HWND hwnd, LRESULT hit, POINT start, bool byKeyboard);
// The window's system menu below its box (above an icon); a chosen command comes as
// WM_SYSCOMMAND. From the keyboard its first item is highlighted.
void TrackSystemMenu(HWND hwnd, bool byKeyboard = false);

// The desktop frame (SetDesktopFrame): a minimized one is no icon of the screen, since the
// desktop window itself is minimized; its state and placement are the desktop window's.
inline bool IsIcon(const Window& w) { return w.minimized && !(w.style & WS_CHILD) && !w.desktopFrame; }
// ShowWindow of the desktop frame: the state is asked of the window manager.
BOOL ShowDesktopFrame(HWND hwnd, int cmd, BOOL wasVisible);
// The window manager minimized, maximized or restored the desktop window.
void DesktopWindowStateChanged(display::WindowState state);
// The desktop window's normal placement, and a new one asked for (screen pixels on the display).
RECT DesktopFramePlacement();
void PlaceDesktopFrame(const RECT& r);
// The desktop frame's text or class icon changed: the desktop window's follow.
void DesktopFrameTextChanged(const Window& w);
void DesktopFrameIconChanged(const Window& w);
// Whether SetWindowPos may give the desktop frame its rectangle (the screen's, while the
// layer fits it); other moves and sizes of it place the desktop window.
bool FittingDesktopFrame();
// Gives the desktop frame the whole screen.
void FitDesktopFrame(HWND hwnd);
// Frames float (keep their own caption and place) instead of becoming the desktop
// window's (tests).
void SetFramesFloat(bool floating);

// Minimized top-level windows are icons in a row along the bottom of the screen.
SIZE IconSize();
// The rectangle of the first free place in the row (other than the window's own).
RECT FreeIconPlace(HWND hwnd);
// The area a maximized top-level window fills (the screen less nothing so far).
RECT MaximizedRect(const Window& w);
// The screen took a new size: the desktop follows it, windows keep their places,
// maximized frames fill it again and icons go back to its bottom row.
void ResizeScreen(int width, int height);

// Modal loops (menus, message boxes): runs messages until done() says so. Answers
// false when no input can come (headless without a test script) and the loop would
// otherwise wait for ever.
bool ModalLoop(const std::function<bool()>& done, HWND owner, int filterCode);

// Screen size
int ScreenWidth();
int ScreenHeight();

// Raw input from the display or the test driver, in screen coordinates.
void InputMouseMove(int x, int y);
void InputButton(int button, bool down, int x, int y);
// The wheel turned by delta (WHEEL_DELTA a notch) with the cursor at the screen point.
void InputWheel(int delta, int x, int y);
// textFollows: the key's text comes as a Char event of its own (see display::Event); the key
// message carries kTextFollowsBit in its data and translates to no printable character.
inline constexpr DWORD kTextFollowsBit = 1u << 25;
void InputKey(UINT vk, bool down, bool repeat = false, bool textFollows = false);
void InputChar(BYTE ch);
void PumpDisplay(int waitMs);
// A SIGTERM or SIGINT noted since the last look becomes the log-out now (loops that never
// wait, such as a box answered at once, still end the program).
void HandleEndSignal();
// A WM_QUIT waits in the queue: the program is ending, and a modal loop ends at once.
bool QuitPending();

// Whether a modal loop may wait for input: the back end is interactive, or a test
// driver runs the screen.
bool InputCanArrive();
void SetScripted(bool scripted);
bool Scripted();
// The idle point of a loop that owns the input (a drag, a press, a menu): runs the idle
// hook and waits for the next message. Answers false when no input can come any more
// (headless, with no test script left), so the loop ends where it is.
bool IdleUntilInput();
// A loop that owns the input (a press or a drag under the mouse capture, a menu) takes
// the messages itself: each goes to its step, which handles it, leaves it to
// DispatchMessage, or ends the loop.
enum class InputStep { Handled, Dispatch, Done };
// Done: the step ended it. Lost: the window was destroyed or (with `capture`) no longer
// holds the mouse capture. Quit: WM_QUIT came, posted again for the loop outside.
// Starved: no input can come any more (see IdleUntilInput).
enum class InputLoopEnd { Done, Lost, Quit, Starved };
// `idle`, when given, runs each time the queue is empty, before the loop waits.
InputLoopEnd RunInputLoop(HWND hwnd, bool capture, const std::function<InputStep(MSG&)>& step,
                          const std::function<void()>& idle = {});
// Idle callbacks run by modal loops and the test driver when the queue is empty.
// The hook answers whether it did something (then the loop looks for messages again).
void SetIdleHook(std::function<bool()> hook);
bool RunIdleHook();
// Raw input from the display or the test driver, turned into messages when reached.
void QueueInput(const display::Event& e);
// Forgets queued messages, input, timers, capture, focus and key state (tests).
void ResetQueue();
// Puts the default colour scheme back without telling any window (tests).
void ResetSysColors();

}  // namespace user
