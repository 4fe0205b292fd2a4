// The multiple-document client window: the child of a frame in which document windows
// live. It keeps them in creation order, numbers them from the first child id, shows
// them on the frame's Window menu, activates them, and cascades, tiles and arranges them.
#pragma once

#include "platform/base/windef.h"

struct MSG;

inline constexpr UINT WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222,
                      WM_MDIRESTORE = 0x0223, WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225, WM_MDITILE = 0x0226,
                      WM_MDICASCADE = 0x0227, WM_MDIICONARRANGE = 0x0228, WM_MDIGETACTIVE = 0x0229,
                      WM_MDISETMENU = 0x0230;
inline constexpr WPARAM MDITILE_VERTICAL = 0x0000, MDITILE_HORIZONTAL = 0x0001, MDITILE_SKIPDISABLED = 0x0002;
inline constexpr const char* kMdiClientClassName = "MDIClient";
// The Window menu lists at most this many document windows.
inline constexpr int kMdiMenuWindows = 9;

// The client's creation parameter (CREATESTRUCT::lpCreateParams).
struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu;
    UINT idFirstChild = 0;
};

// WM_MDICREATE's lParam; the child's CREATESTRUCT::lpCreateParams points at it.
struct MDICREATESTRUCT {
    LPCSTR szClass = nullptr;
    LPCSTR szTitle = nullptr;
    HINSTANCE hOwner;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    LONG style = 0;
    LPARAM lParam = 0;
};

// WM_MDIACTIVATE reaches a document window with wParam TRUE when it becomes the active
// one, and lParam = MAKELONG(window activated, window deactivated).
// WM_MDISETMENU: wParam unused, lParam = MAKELONG(frame menu, window menu); either may be
// null to keep the current one. Answers the frame menu that was in place.
// WM_MDIGETACTIVE answers MAKELONG(active window, maximized).

// What a frame that holds a client does not handle itself: commands of the Window menu's
// document entries, focus, and sizing the client to the frame when nothing else does.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
// What a document window does not handle itself: activation through its client, closing
// through WM_MDIDESTROY, titles on the Window menu.
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes and Ctrl+F6 moves to the next document window.
BOOL TranslateMDISysAccel(HWND client, MSG* msg);
