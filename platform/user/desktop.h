// What the program asks of the desktop it runs on: the desktop window's icon, and
// ending the program as the desktop's log-out does. SIGTERM, SIGINT and closing the
// desktop window all end it that way, so a log-out or a time-out never leaves the
// program running with a window that merely closed.
#pragma once

#include "platform/user/winuser.h"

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
