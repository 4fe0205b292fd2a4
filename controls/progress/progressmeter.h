// The progress meter: a sunken well whose done part is filled, with a centred percentage
// that is inverted where the bar covers it. It takes the place of a static item of a
// dialog template, whose text becomes its format ("%d%%"); the dialog sets the range and
// the position as floating-point values.
#pragma once

#include "platform/winframework/afxwin.h"

class CProgressMeter : public CWnd {
public:
    CProgressMeter();
    BOOL ReplaceDlgItem(UINT id, CWnd* dialog);
    void SetRange(double minimum, double maximum);
    void SetPos(double position);
    virtual void Draw(CDC* dc);
    // The done fraction, 0 to 1.
    double Fraction() const;
    // The text shown: the format with the nearest whole percent, empty when the format is
    // empty or is not one with a single integer conversion.
    CString Text() const;

    COLORREF m_backColor, m_textColor, m_barColor, m_barTextColor;
    double m_pos = 0, m_min = 0, m_max = 0;
    CString m_format;

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
