// The progress bar "TrbProgressBar" that dialog templates of the resource library place:
// a framed bar in pure blue with a centred percentage, white over the bar and blue beside
// it. With PBS_FROMTEXT the window text "format;min,max,value" sets it up, else "%d%%",
// 0, 100 and 0. It starts hidden; the dialog shows it. It has no message to move it.
#pragma once

#include "controls/common/firstmessage.h"

inline constexpr const char kProgressBarClass[] = "TrbProgressBar";
inline constexpr DWORD PBS_FROMTEXT = 0x0001;
inline constexpr int kProgressFormatLimit = 127;

struct ProgressSetup {
    CString format = "%d%%";
    DWORD min = 0, max = 100, pos = 0;
};

// The window text's format and numbers; FALSE (and the defaults) when it does not parse,
// also when the format is not one with a single integer conversion.
BOOL ParseProgressText(const char* text, ProgressSetup* setup);
// The part of s that the value fills (unsigned comparisons, truncated).
DWORD ProgressProportion(DWORD min, DWORD max, DWORD pos, DWORD s);

class CProgressBar : public CFirstMessageWnd {
public:
    DWORD m_min = 0, m_max = 100, m_pos = 0;
    CString m_format = "%d%%";
    COLORREF m_barColor = RGB(0, 0, 255);
    DWORD m_style = 0;

protected:
    int OnCreate(CREATESTRUCT* cs);
    void OnPaint();

private:
    DECLARE_MESSAGE_MAP()
};

// Registered under the resource library's instance (the module whose dialogs use it).
BOOL RegisterProgressBarClass();
BOOL UnregisterProgressBarClass();
