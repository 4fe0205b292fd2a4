// The calendar project: one calendar object on its page.
#include "app/core/newprojectsettings.h"
#include "app/document/documentcontext.h"
#include "app/document/projectdocs.h"
#include "pageobjects/calendardates.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/framework/ctime.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "text/calendar/calendarobject.h"


namespace {

constexpr WORD kCalendarMark = 0x0001;

}  // namespace

IMPLEMENT_DYNCREATE(CCalendarDoc, COrvDoc)
CCalendarDoc::CCalendarDoc() { SetProjectInfo(*FindProjectInfo(PROJECT_CALENDAR)); }

// Gives the zero-based row of a day in a month grid whose weeks start at weekday 0, counting the
// weeks begun since the first row. Day 10 on weekday 3 gives (9 - 3 + 6) / 7 = 1; day 4 on weekday
// 3 is still in row 0.
int16_t CCalendarDoc::WeekOfDay(int day, int weekday)
{
    return int16_t(day - 1 <= weekday ? 0 : (day - 1 - weekday + 6) / 7);
}

BOOL CCalendarDoc::OnNewDocument()
{
    CCalendarInfo info;
    const CNewProjectSettings* chosen = GetDocumentContext().newProject;
    if (chosen && chosen->m_pCalendar) {
        info = *chosen->m_pCalendar;
    } else {
        const CTime now = CTime::GetCurrentTime();
        InitCalendarInfo(CALENDAR_MONTH, info);
        // CTime counts months and weekdays from 1, while the calendar's month and WeekOfDay's
        // weekday count from 0.
        info.month = int16_t(now.GetMonth() - 1);
        info.year = int16_t(now.GetYear());
        info.week = WeekOfDay(now.GetDay(), now.GetDayOfWeek() - 1);
    }
    // Dates are known only for the years the rules cover; a month outside the year is none.
    if (info.year < CALENDAR_FIRST_YEAR || info.year > CALENDAR_LAST_YEAR || info.month < 0 || info.month > 11)
        return FALSE;
    // The date is checked before this call, so a refused date creates nothing.
    if (!COrvDoc::OnNewDocument())
        return FALSE;
    CalendarCreation creation;
    creation.m_info = &info;
    creation.m_rect = RECT{0, 0, GetDirectory()->m_pageWidth, GetDirectory()->m_pageHeight};
    creation.m_buildFlag = 1;
    CPageObject* calendar = static_cast<CPageObject*>(
        GetDatabase()->CreateObjectOfType(OBJECT_CALENDAR, reinterpret_cast<LPARAM>(&creation)));
    // Unlike a banner without text, a calendar project without its calendar fails.
    if (!calendar)
        return FALSE;
    calendar->m_common.m_memberNumber = kMainPanel;
    calendar->m_common.m_objectFlags |= kCalendarMark;
    m_objects->AddTail(calendar);
    m_pCalendar = calendar;
    return TRUE;
}

BOOL CCalendarDoc::OnOpenDocument(LPCSTR path)
{
    if (!COrvDoc::OnOpenDocument(path))
        return FALSE;
    // Cleared first because the search stops as soon as this is set; the first calendar numbered
    // as the main panel wins.
    m_pCalendar = nullptr;
    for (CPageObject* object = m_objects ? m_objects->First() : nullptr; object && !m_pCalendar;
         object = object->Next())
        if (object->GetType() == OBJECT_CALENDAR && object->m_common.m_memberNumber == kMainPanel)
            m_pCalendar = object;
    if (!m_pCalendar)
        return FALSE;
    // The mark is set again on opening, so the calendar carries it whatever the file held.
    m_pCalendar->m_common.m_objectFlags |= kCalendarMark;
    return TRUE;
}
