/*
 * Registers window classes whose procedure creates the framework object, and deletes that object
 * once its window is gone.
 */
#include "controls/common/firstmessage.h"

WNDPROC* CFirstMessageWnd::GetSuperWndProcAddr()
{
    // One slot serves every derived class that does not override this, so all of them share the
    // same fallback procedure.
    static WNDPROC super = nullptr;
    return &super;
}

void CFirstMessageWnd::PostNcDestroy()
{
    // Objects not made by FirstMessageProc keep the flag FALSE and stay with their owner.
    if (m_bAutoDelete)
        delete this;
}

BOOL RegisterFirstMessageClass(LPCSTR className, UINT style, WNDPROC proc, HBRUSH background, HINSTANCE instance)
{
    *CFirstMessageWnd().GetSuperWndProcAddr() = ::DefWindowProc;
    WNDCLASS existing;
    if (::GetClassInfo(instance, className, &existing))
        return existing.lpfnWndProc == proc ? TRUE : FALSE;
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    return ::RegisterClass(&wc) != 0;
}
