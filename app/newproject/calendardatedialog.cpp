/*
 * Lets the user pick a calendar's kind, month, year and, for a week calendar, one row of the
 * month. The constructor copies the description into members, UpdateData moves them to and from
 * the controls, and ApplyTo writes them back once the dialog has closed with OK. The week list's
 * entries depend on the month and year, so a change of kind or date and the Today button all end
 * in RefreshWeekList, which reads the controls as they stand. Months and week rows both count from
 * 0.
 */
#include "app/newproject/calendardatedialog.h"

#include "app/core/resourcestring.h"
#include "app/newproject/filenew.h"
#include "platform/framework/ctime.h"
#include "platform/winframework/ddx.h"

#include <algorithm>
#include <cstdio>

// The year reports when its box loses the focus, so the week list is not rebuilt at every digit
// typed.
BEGIN_MESSAGE_MAP(CCalendarDateDialog, CBackdropDialog)
ON_COMMAND(CBackdropDialog::IDC_BACK, OnBack)
ON_BN_CLICKED(CCalendarDateDialog::IDC_TODAY, OnToday)
ON_BN_CLICKED(CCalendarDateDialog::IDC_MONTHS, OnKindChange)
ON_BN_CLICKED(CCalendarDateDialog::IDC_WEEK, OnKindChange)
ON_BN_CLICKED(CCalendarDateDialog::IDC_WEEKDAYS, OnKindChange)
ON_CBN_SELCHANGE(CCalendarDateDialog::IDC_MONTH, OnDateChange)
ON_EN_KILLFOCUS(CCalendarDateDialog::IDC_YEAR, OnDateChange)
END_MESSAGE_MAP()

CCalendarDateDialog::CCalendarDateDialog(const CCalendarInfo& info, BOOL kindChoosable, WORD buttons,
                                         COLORREF background, CWnd* parent)
    : CBackdropDialog(IDD, parent, background, FALSE), m_month(std::clamp<int>(info.month, 0, 11)), m_year(info.year),
      m_kind(std::clamp<int>(info.kind, 0, 2)), m_week(info.week), m_initialKind(info.kind),
      m_kindChoosable(kindChoosable), m_buttons(buttons)
{
}

const char* CCalendarDateDialog::OrdinalSuffix(int day)
{
    // 11, 12 and 13 fall to the default, which gives 11th, 12th and 13th.
    switch (day) {
    case 1: case 21: case 31: return "st";
    case 2: case 22: return "nd";
    case 3: case 23: return "rd";
    default: return "th";
    }
}

std::vector<CString> CCalendarDateDialog::WeekRanges(int year, int month)
{
    std::vector<CString> ranges;
    if (year < CALENDAR_FIRST_YEAR || year > CALENDAR_LAST_YEAR || month < 0 || month > 11)
        return ranges;
    // Only the first row can start after Sunday, so first drops to 0 after one pass. In a month of
    // 30 days that begins on a Wednesday (first = 3), the first row ends at 1 - 3 + 6 = 4, the
    // next runs from 5 to 11, and the last is cut off at 30.
    int first = FirstWeekdayOfMonth(year, month);
    const int days = DaysInMonth(year, month);
    for (int start = 1, end = 0; end < days; start = end + 1, first = 0) {
        end = std::min(start - first + 6, days);
        // The days as the calendar prints them (September 1752 goes from the 2nd to the 14th).
        const int from = CalendarDayLabel(year, month, start), to = CalendarDayLabel(year, month, end);
        char text[32];
        std::snprintf(text, sizeof text, "%d%s to %d%s", from, OrdinalSuffix(from), to, OrdinalSuffix(to));
        ranges.emplace_back(text);
    }
    return ranges;
}

BOOL CCalendarDateDialog::OnInitDialog()
{
    CBackdropDialog::OnInitDialog();
    HWND months = ::GetDlgItem(m_hWnd, IDC_MONTH);
    for (int month = 0; month < 12 && months; ++month) {
        CString name;
        LoadResourceString(IDS_CALENDAR_FIRST_MONTH + UINT(month), name);
        ::SendMessage(months, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
    }
    // The month names must be in the list before this selects one. RefreshWeekList comes after it
    // because it takes the kind, month and year from the controls, not from the members.
    UpdateData(FALSE);
    RefreshWeekList(TRUE);
    SendDlgItemMessage(IDC_YEAR, EM_LIMITTEXT, 4, 0);
    if (!m_kindChoosable)
        for (int id : {IDC_MONTHS, IDC_WEEK, IDC_WEEKDAYS, IDC_KIND_LABEL})
            if (HWND item = ::GetDlgItem(m_hWnd, id)) {
                ::ShowWindow(item, SW_HIDE);
                ::EnableWindow(item, FALSE);
            }
    CreateWizardButtons();
    SetWizardButtons(m_buttons);
    return TRUE;
}

void CCalendarDateDialog::DoDataExchange(CDataExchange* dx)
{
    CBackdropDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_MONTH, m_month);
    DDX_Text(dx, IDC_YEAR, m_year);
    // The range check must directly follow the year's exchange, because a failure puts the focus
    // back on the control exchanged last.
    DDV_MinMaxInt(dx, m_year, kFirstYear, kLastYear);
    DDX_Radio(dx, IDC_MONTHS, m_kind);
    // The week is read only while its list is shown: a month calendar keeps its week row.
    if (::GetDlgItem(m_hWnd, IDC_WEEKS) && (!dx->m_bSaveAndValidate || IsDlgButtonChecked(IDC_WEEK)))
        DDX_CBIndex(dx, IDC_WEEKS, m_week);
}

void CCalendarDateDialog::RefreshWeekList(BOOL showHide)
{
    const BOOL wanted = IsDlgButtonChecked(IDC_WEEK);
    if (showHide)
        for (int id : {IDC_WEEKS, IDC_WEEKS_LABEL})
            if (HWND item = ::GetDlgItem(m_hWnd, id)) {
                ::ShowWindow(item, wanted ? SW_SHOW : SW_HIDE);
                ::EnableWindow(item, wanted);
            }
    HWND weeks = ::GetDlgItem(m_hWnd, IDC_WEEKS);
    if (!weeks)
        return;
    if (!wanted) {
        if (showHide)
            ::SendMessage(weeks, CB_RESETCONTENT, 0, 0);
        return;
    }
    // The other controls as they stand now; the week as it was (the list is about to change).
    const int kept = m_week;
    ::SendMessage(weeks, CB_RESETCONTENT, 0, 0);
    // The controls are read one by one, because UpdateData would show a message for a year out of
    // range. With no month selected the list returns -1, which becomes January.
    m_month = std::max(0, int(::SendDlgItemMessage(m_hWnd, IDC_MONTH, CB_GETCURSEL, 0, 0)));
    BOOL ok = FALSE;
    // A box that holds no number leaves m_year as it was. A number outside the calendar's years
    // gives an empty week list.
    const int year = int(GetDlgItemInt(IDC_YEAR, &ok, FALSE));
    if (ok)
        m_year = year;
    m_week = kept;
    for (const CString& range : WeekRanges(m_year, m_month))
        ::SendMessage(weeks, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(range)));
    if (m_week < 0)
        m_week = 0;
    // A week beyond this month's rows (today's fifth week, in a month of four) shows its last.
    const int count = int(::SendMessage(weeks, CB_GETCOUNT, 0, 0));
    ::SendMessage(weeks, CB_SETCURSEL, WPARAM(std::min(m_week, std::max(count - 1, 0))), 0);
}

void CCalendarDateDialog::OnToday()
{
    // Reads the kind the user has picked, so that writing today's date back does not reset the
    // radio buttons.
    UpdateData(TRUE);
    const CTime now = CTime::GetCurrentTime();
    m_month = now.GetMonth() - 1;
    m_year = now.GetYear();
    // CTime counts months and weekdays from 1, the dialog from 0. For Wednesday the 15th the row
    // is (14 - 3 + 6) / 7 = 2, the third entry of the list.
    m_week = WeekRowOfDay(now.GetDay(), now.GetDayOfWeek() - 1);
    UpdateData(FALSE);
    RefreshWeekList(FALSE);
}

BOOL CCalendarDateDialog::ApplyTo(CCalendarInfo& info) const
{
    // An unset week counts as the first row before the comparison, so -1 against a stored 0 is no
    // change. A change of kind alone also returns FALSE, although the kind is stored.
    const int week = m_week < 0 ? 0 : m_week;
    const BOOL changed = info.month != m_month || info.year != m_year || info.week != week;
    info.month = int16_t(m_month);
    info.year = int16_t(m_year);
    info.week = int16_t(week);
    if (m_kindChoosable)
        info.kind = int16_t(m_kind);
    return changed;
}
