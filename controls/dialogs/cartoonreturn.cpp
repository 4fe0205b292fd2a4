/*
 * Records the end of the cartoon maker in one shared pair of flags and gives the main window back
 * to the user.
 */
#include "controls/dialogs/cartoonreturn.h"

UINT RegisterCartoonMakerEndMessage() { return ::RegisterWindowMessage(kCartoonMakerEndMessage); }

CCartoonMakerWait& GetCartoonMakerWait()
{
    static CCartoonMakerWait wait;
    return wait;
}

void OnCartoonMakerTerminated(CWnd* mainWindow, const std::function<void(BOOL)>& endStayDisabled)
{
    CCartoonMakerWait& wait = GetCartoonMakerWait();
    wait.m_ended = TRUE;
    if (wait.m_holdsMainWindow) {
        if (endStayDisabled)
            endStayDisabled(TRUE);
        // Cleared once the window is let go, so a repeated end message does not release it again.
        wait.m_holdsMainWindow = FALSE;
    }
    if (mainWindow && mainWindow->m_hWnd)
        mainWindow->BringWindowToTop();
}
