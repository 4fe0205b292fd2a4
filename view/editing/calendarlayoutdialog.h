// Threads: one thread only, the message loop's.
// Calendar > Layout: how a calendar's grid looks — its lines (none, across only, across and
// down), the band behind the weekday names (none, outlined, filled), a frame around the grid,
// its shadow (none, black or the calendar's colour, each solid, half or three-quarters tint) and
// how the weekday names are written (first letter, three letters, the whole name).
#pragma once

#include "pageobjects/calendardates.h"
#include "winkit/basedialog.h"

class CCalendarLayoutDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 349;
    static constexpr int IDC_LINES = 590, IDC_BAND = 591, IDC_FRAME = 592, IDC_SHADOW = 593, IDC_NAMES = 594;

    CCalendarLayoutDialog(const CCalendarInfo& info, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The dialog's values into the description; TRUE when any of them changed it.
    BOOL Apply(CCalendarInfo& info) const;

    int m_lines;
    int m_band;
    int m_frame;
    int m_shadow;
    int m_names;
};
