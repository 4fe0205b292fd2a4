// The tool bar with bubble help: while the pointer moves over its buttons (or over a control
// placed in it, such as the face-name box) the bar holds the mouse and shows the button's
// or control's tip; leaving the bars, a click, a key (heard through a keyboard hook) or the
// loss of activation ends it. The tip is the text after the newline in the command's string
// resource; the status bar shows the text before it.
#pragma once

#include "platform/winframework/afxbars.h"

class CToolBarEx : public CToolBar {
    DECLARE_DYNAMIC(CToolBarEx)
public:
    CToolBarEx();
    ~CToolBarEx() override;

    // The framework's bar, and the bubble's window when there is none yet, owned by the
    // parent (whose status bar shows the prompts). FALSE when either cannot be made.
    using CToolBar::Create;
    BOOL Create(CWnd* parent, DWORD style, UINT id);
    // Tracks the pointer over the bar's child controls; never takes a message.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Ends the tracking and the quick showing of tips.
    static void CancelBubble();
    // Lets the mouse go; with hide, the tip goes too (the quick showing stays).
    static void StopTracking(BOOL hide);
    // Whether the window is a bar of this kind, lies inside the bar, or lies inside a bar
    // of this kind.
    static BOOL IsInToolBar(HWND window, const CToolBarEx* bar);

    // The shared tracking state, for tests and the frame.
    static BOOL IsTracking() { return s_tracking; }
    static int GetHitIndex() { return s_hitIndex; }
    static int GetHitId() { return s_hitId; }
    static int GetBarCount() { return s_count; }
    static BOOL IsHookInstalled() { return s_hook ? TRUE : FALSE; }

protected:
    // The tip of the hit button (fromMouse: below the pointer) or of the hit control
    // (centred under it); a command without a string cancels.
    void ShowBubble(BOOL fromMouse);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnCancelMode();
    // A click while tracking also tells the main window (as the click's own parent-notify
    // would, which the capture kept from it).
    static void NotifyMainWindowOfClick();
    void MakeBubbleOwner();

    static LRESULT KeyboardHook(int code, WPARAM wParam, LPARAM lParam);

    static int s_count;
    static HHOOK s_hook;
    static BOOL s_tracking;
    static int s_hitIndex;
    static int s_hitId;

    DECLARE_MESSAGE_MAP()
};
