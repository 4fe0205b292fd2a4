// Bubble help: the small yellow window with a command's short tip that comes up below the
// pointer when it rests on a tool bar button (or under a control placed in a bar), while
// the frame's status bar shows the command's longer prompt. One tip window serves the whole
// program. The first tip after a cancel waits a second; while tips are being shown the next
// one comes at once, until a key, a click or leaving the bars cancels.
#pragma once

#include "platform/winframework/afxwin.h"

class CBubble : public CWnd {
    DECLARE_DYNAMIC(CBubble)
public:
    static constexpr UINT kDelayTimer = 2010;
    static constexpr UINT kDelayMs = 1000;
    // How long a new tip settles before it moves and shows.
    static constexpr DWORD kSettleMs = 100;
    static constexpr COLORREF kBackground = RGB(255, 255, 112);

    CBubble() = default;
    ~CBubble() override;

    using CWnd::Create;
    // Makes the window (and, on the first call, its class and the 8-point font); FALSE when
    // the class cannot be registered or memory runs out.
    BOOL Create();
    // The tip at the position (screen coordinates; a negative x asks for the bubble to be
    // centred on -x, kept on the screen) for the command, shown at once while tips are being
    // shown, else after the delay; the owner then hears the command's id as the status
    // prompt (WM_SETMESSAGESTRING).
    void Show(POINT position, LPCSTR tip, UINT commandId);
    // Hides the tip and stops the delay; the owner's status line gets the idle prompt. The
    // next tip still shows at once.
    void Hide();
    // Hides it and ends the quick showing: the next tip waits the delay again.
    void Cancel();
    BOOL DestroyWindow() override;

    // The window that hears the status prompts (the bars' frame).
    void SetOwner(CWnd* owner) { m_hWndOwner = owner ? owner->GetSafeHwnd() : HWND(); }
    HWND GetOwnerWindow() const { return m_hWndOwner; }
    BOOL IsCreated() const { return m_created; }
    BOOL WasShown() const { return m_shown; }
    BOOL IsDelayPending() const { return m_timerState == 1; }
    UINT GetCommandId() const { return m_commandId; }
    // The bubble's height: six borders and the font's line.
    static int GetBubbleHeight() { return s_height; }
    // Frees the shared font and forgets the class (at program exit, after the last bar).
    static void FreeShared();

protected:
    void StartDelay();
    void ShowNow();
    void TellOwner(UINT id);
    void OnPaint();
    LRESULT OnSetText(WPARAM, LPARAM text);
    void OnTimer(UINT id);

    BOOL m_created = FALSE;
    BOOL m_shown = FALSE;
    int m_timerState = -1;  // 1 while the delay timer runs
    UINT m_commandId = 0;
    HWND m_hWndOwner;

    static CString s_className;
    static HFONT s_font;
    static int s_height;

    DECLARE_MESSAGE_MAP()
};

// The program's one bubble.
CBubble& GetBubble();
