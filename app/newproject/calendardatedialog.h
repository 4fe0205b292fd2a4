// The calendar's date step: which kind of calendar (a month, one week of it, or the days of
// the week without dates), its month and year, and for a week calendar which week, offered
// as the month's day ranges ("1st to 4th", "5th to 11th", ...). File New shows it after the
// orientation of a calendar; Today puts in this month and this week.
#pragma once

#include "controls/sheets/backdropdialog.h"
#include "pageobjects/calendardates.h"
#include "platform/framework/cstring.h"

#include <vector>

class CCalendarDateDialog : public CBackdropDialog {
public:
    static constexpr UINT IDD = 110;
    static constexpr int IDC_MONTH = 126, IDC_TODAY = 127, IDC_YEAR = 129;
    static constexpr int IDC_MONTHS = 224, IDC_WEEK = 225, IDC_WEEKDAYS = 226;
    static constexpr int IDC_WEEKS = 227, IDC_WEEKS_LABEL = 229, IDC_KIND_LABEL = 230;
    // The years whose dates the calendars know.
    static constexpr int kFirstYear = 1, kLastYear = CALENDAR_LAST_YEAR;

    CCalendarDateDialog(const CCalendarInfo& info, BOOL kindChoosable, WORD buttons, COLORREF background,
                        CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Month, year and week (none chosen: the first) into the description, and the kind when
    // it may be chosen; TRUE when the month, year or week changed.
    BOOL ApplyTo(CCalendarInfo& info) const;

    // The week list's entries for a month: its days from each Sunday to the Saturday after.
    static std::vector<CString> WeekRanges(int year, int month);
    static const char* OrdinalSuffix(int day);

    int m_month;
    int m_year;
    int m_kind;  // 0 month, 1 week, 2 weekdays
    int m_week;  // -1: none chosen

protected:
    void RefreshWeekList(BOOL showHide);
    void OnKindChange() { RefreshWeekList(TRUE); }
    void OnDateChange() { RefreshWeekList(FALSE); }
    void OnToday();
    void OnBack() { EndDialog(IDC_BACK); }

    int16_t m_initialKind;
    BOOL m_kindChoosable;
    WORD m_buttons;

    DECLARE_MESSAGE_MAP()
};
