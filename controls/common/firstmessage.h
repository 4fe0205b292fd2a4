// Window classes that dialog templates place by name make their framework object on the
// window's first message: the class's procedure allocates the object, attaches the window
// to it, marks it for deletion after WM_NCDESTROY, hands the window to the framework's
// procedure and passes that first message on. Every message the object's map does not
// handle goes to DefWindowProc.
#pragma once

#include "platform/winframework/afxwin.h"

class CFirstMessageWnd : public CWnd {
public:
    // Messages no handler takes go to DefWindowProc (filled in by the registration).
    WNDPROC* GetSuperWndProcAddr() override;
    void PostNcDestroy() override;

    BOOL m_bAutoDelete = FALSE;
};

// The class procedure of control class T (a CFirstMessageWnd): runs for the first message only.
template <class T>
LRESULT FirstMessageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    T* object = new T;
    object->Attach(hwnd);
    object->m_bAutoDelete = TRUE;
    ::SetWindowProc(hwnd, AfxWndProc);
    return ::CallWindowProc(AfxWndProc, hwnd, message, wParam, lParam);
}

// Registers the class (no extra bytes, icon or menu, the arrow cursor) unless one of that
// name exists in the instance: then TRUE only when it has this procedure, and nothing is
// registered.
BOOL RegisterFirstMessageClass(LPCSTR className, UINT style, WNDPROC proc, HBRUSH background, HINSTANCE instance);
