// What the program asks of the desktop it runs on: the screen in the desktop window, the
// program's main frame as that window, its icon, and ending the program as the desktop's
// log-out does. SIGTERM, SIGINT and closing the desktop window all end it that way, so a
// log-out or a time-out never leaves the program running with a window that merely closed.
#pragma once

#include "platform/user/winuser.h"

#include <string>

// Opens the screen the program draws on, as ORV_DISPLAY asks: the desktop window on the
// desktop DISPLAY or WAYLAND_DISPLAY names, its first size the screen size setting's
// (ORV_SCREEN_SIZE, screen.ini) fitted to the display's usable area and drawn at the scale
// setting's or the display density's whole number of display pixels; or, with
// ORV_DISPLAY=headless, a screen in memory of the setting's size. False, with the reason
// in error, when the choice is unknown or no display could be opened (none named, or the
// one named does not answer, or only shows nothing). Settings that are set but wrong are
// reported in warnings, one a line, and their defaults used.
bool StartScreen(std::string* error, std::string* warnings = nullptr);

// Makes a top-level overlapped window the desktop window's own: it fills the screen
// without a caption or border of its own, follows the screen's size, its text is the
// desktop window's title and its class icon the desktop window's icon, and minimizing,
// maximizing, restoring, moving and sizing it are asked of the desktop's window manager
// (placements in screen pixels on the display, kept on its usable area). What the window
// manager does to the desktop window comes back to it as WM_SIZE. The framework gives the
// role to the application's main frame when it is first shown. FALSE for a child or a
// popup, and while frames float (tests that want a free frame); a window that had the role
// before loses it.
BOOL SetDesktopFrame(HWND hwnd);
// The window that is the desktop window's (null: none).
HWND GetDesktopFrame();
// Brings the desktop window in front of the desktop's others, restored when it is
// minimized: what a second start of the program asks for.
void RaiseDesktopWindow();

// Gives the screen a new size (at start, before the desktop window opens, or when the
// desktop window was resized): windows keep their places and maximized frames fill it.
void SetScreenSize(int width, int height);

// Shows the icon (of the program's resources) as the desktop window's icon; FALSE for
// an icon without an image.
BOOL SetDesktopIcon(HICON icon);

// Asks every visible top-level window with WM_QUERYENDSESSION in turn. When all agree,
// or force is set, each then hears WM_ENDSESSION(TRUE) and the program's loop gets
// WM_QUIT; otherwise those asked hear WM_ENDSESSION(FALSE) and nothing ends. Answers
// whether the session ends. A log-out already under way is not started again.
bool EndSession(bool force);

// From now on SIGTERM and SIGINT end the session by force: the handler only notes the
// signal, and the message queue starts the log-out the next time it is read or waited on.
void EndSessionOnSignals();
