// The main window's answer when the outside cartoon maker reports its end. The bridge that
// runs the program keeps the main window disabled and waits in a loop of its own until its
// first flag is set; the answer sets it, lets the main window go when the bridge still holds
// it, and brings the main window to the top.
#pragma once

#include "platform/winframework/afxwin.h"

#include <functional>

// The registered message the cartoon maker ends with.
inline constexpr const char* kCartoonMakerEndMessage = "Drawlark2OrTermination";
UINT RegisterCartoonMakerEndMessage();

// The bridge's two flags: the outside program ended; the bridge holds the main window
// disabled (it set the window's stay-disabled state).
struct CCartoonMakerWait {
    BOOL m_ended = FALSE;
    BOOL m_holdsMainWindow = FALSE;
};
CCartoonMakerWait& GetCartoonMakerWait();

// endStayDisabled is the main frame's way out of its stay-disabled state (its property
// removed when the flag is TRUE).
void OnCartoonMakerTerminated(CWnd* mainWindow, const std::function<void(BOOL)>& endStayDisabled);
