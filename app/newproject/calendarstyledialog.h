// The calendar's style: its grid lines, the band behind the weekday names, the frame around the
// grid, its shadow, how the weekday names are written and the colour of its lines, band and
// coloured shadows. Defaults puts back a new calendar's style; Colour opens the colour dialog.
#pragma once

#include "pageobjects/calendardates.h"
#include "winkit/basedialog.h"

class CCalendarStyleDialog : public CBaseDialog {
public:
    static constexpr UINT IDD = 108;
    static constexpr int IDC_GRID_LINES = 113, IDC_NAME_FORM = 116, IDC_OUTLINE = 119, IDC_SHADOW = 120,
                         IDC_COLOUR = 121, IDC_BAND = 122, IDC_DEFAULTS = 3;
    // The shadow list's entries, "none" first.
    static constexpr UINT IDS_SHADOWS = 22496;

    explicit CCalendarStyleDialog(const CCalendarInfo& info, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The five style values and the colour into the description; TRUE when any changed.
    BOOL ApplyTo(CCalendarInfo& info) const;

    int m_gridLines, m_weekdayBand, m_outline, m_shadow, m_nameForm;
    DWORD m_colour;

protected:
    void OnDefaults();
    void OnColour();
    int16_t m_kind;
    DECLARE_MESSAGE_MAP()
};
