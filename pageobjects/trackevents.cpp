/*
 * Turns the thread's message queue into move, release and cancel events for a mouse drag, holding
 * the capture for one window from construction to destruction.
 */
#include "pageobjects/trackevents.h"

#include "platform/user/winuser.h"

CWindowTrackEvents::CWindowTrackEvents(HWND window) : m_window(window) { SetCapture(window); }

CWindowTrackEvents::~CWindowTrackEvents()
{
    // Another window may have taken the capture meanwhile, and it must keep it.
    if (GetCapture() == m_window)
        ReleaseCapture();
}

BOOL CWindowTrackEvents::NextEvent(TrackEvent* event)
{
    MSG msg;
    for (;;) {
        if (!GetMessage(&msg, HWND(), 0, 0)) {
            // The program is ending: the drag ends where it is and the loop above sees the quit.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            // Under capture the pointer can lie left of or above the window, so the words are read
            // as signed: 0xFFFB is -5.
            POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD>(msg.lParam))),
                    static_cast<SHORT>(HIWORD(static_cast<DWORD>(msg.lParam)))};
            if (msg.hwnd != m_window) {
                ClientToScreen(msg.hwnd, &p);
                ScreenToClient(m_window, &p);
            }
            event->m_kind = msg.message == WM_MOUSEMOVE ? TrackEvent::MOVE : TrackEvent::RELEASE;
            event->m_device = p;
            event->m_modifiers = static_cast<WORD>(((msg.wParam & MK_SHIFT) ? DRAG_KEEP_NATURAL : 0) |
                                                   ((msg.wParam & MK_CONTROL) ? DRAG_KEEP_CURRENT : 0));
            return TRUE;
        }
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                // Position and modifiers are left as the caller had them.
                event->m_kind = TrackEvent::CANCEL;
                return TRUE;
            }
            break;
        case WM_KEYUP:
        // Swallowed like the other key presses, so typing does not reach a window during the drag.
        case WM_CHAR: break;
        default: DispatchMessage(&msg); break;
        }
    }
}
