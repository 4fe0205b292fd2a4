// The spin button: two arrows that step a number between limits and report each step to
// the parent as a scroll bar does (WM_VSCROLL or WM_HSCROLL, SB_LINEUP for the first half,
// SB_LINEDOWN for the second, the new value and the control in lParam). Holding a half
// steps at once, after 400 ms, then every 50 ms while the pointer stays on that half.
// Dialog templates place it by the class name "TrbSpinButton"; the window text
// "min,max,value" gives the range with SPS_RANGEFROMTEXT, else 0, 9 and 5.
#pragma once

#include "controls/common/firstmessage.h"

#include <cstdint>

inline constexpr const char kSpinButtonClass[] = "TrbSpinButton";
inline constexpr DWORD SPS_VERTICAL = 0x0001, SPS_NOTIFYATLIMIT = 0x0004, SPS_RANGEFROMTEXT = 0x0008,
                       SPS_REVERSE = 0x0010;
inline constexpr UINT kSpinFirstTimer = 500, kSpinRepeatTimer = 501;
inline constexpr UINT kSpinFirstDelay = 400, kSpinRepeatDelay = 50;

struct SpinRange {
    int16_t min = 0, max = 9, pos = 5;
};

// The window text's three fields; FALSE (and the defaults) when it does not parse.
BOOL ParseSpinRange(const char* text, SpinRange* range);

class CSpinButton : public CFirstMessageWnd {
public:
    enum : BYTE { kDisabled = 0x01, kOutside = 0x04, kFirstPressed = 0x08, kSecondPressed = 0x10 };
    enum { kFace, kArrow, kShadow, kHighlight, kFrame, kColorCount };

    int16_t GetMin() const { return m_min; }
    int16_t GetMax() const { return m_max; }
    int16_t GetPos() const { return m_pos; }
    BYTE GetState() const { return m_state; }

    HWND m_hwndParent;  // the window the notifications go to, taken at creation
    DWORD m_style = 0;
    int16_t m_min = 0, m_max = 9, m_pos = 5;
    BYTE m_state = 0;
    // -1: the system colour, resolved at every paint.
    COLORREF m_colors[kColorCount] = {};

protected:
    int OnCreate(CREATESTRUCT* cs);
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnPaint();
    void OnEnable(BOOL enable);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnTimer(UINT id);
    void OnCancelMode();

private:
    BOOL IsVertical() const { return (m_style & SPS_VERTICAL) != 0; }
    RECT HalfRect(BOOL second) const;
    BYTE PressedHalf() const { return m_state & (kFirstPressed | kSecondPressed); }
    void RepaintHalf(BOOL second);
    void Step();
    void Draw(CDC* dc);

    DECLARE_MESSAGE_MAP()
};

BOOL RegisterSpinButtonClass();
