// Calendar projects: the calendar of each layout made from the chosen description for months
// across the 1752 change and for February of leap and common years, against dates known apart
// from the program's rules; years outside the rules refused; the calendar found again when reopened.
#include "app/document/projectdocs.h"
#include "pageobjects/calendardates.h"
#include "pageobjects/pageobjectlist.h"
#include "storage/directoryrecord.h"
#include "tests/app/document/support/document_fixture.h"
#include "text/calendar/calendarobject.h"
#include "text/flow/textframeobject.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct MonthCase {
    const char* name;
    int16_t year, month;
    int days;          // days the month has
    int firstWeekday;  // of its first day, 0 Sunday
};
void PrintTo(const MonthCase& c, std::ostream* os) { *os << c.name; }

// Known dates (weekdays from the Julian day numbers of the Julian and Gregorian calendars):
// 1 September 1752 was a Tuesday and the month lost eleven days; 1700 was a
// Julian leap year, 1900 no Gregorian one.
const MonthCase kMonths[] = {
    {"September1752", 1752, 8, 19, 2}, {"August1752", 1752, 7, 31, 6},   {"October1752", 1752, 9, 31, 0},
    {"February2024", 2024, 1, 29, 4},  {"February2023", 2023, 1, 28, 3}, {"February1900", 1900, 1, 28, 4},
    {"February1700", 1700, 1, 29, 4},  {"February2000", 2000, 1, 29, 2},
};

class CalendarDocTest : public DocumentTest, public ::testing::WithParamInterface<MonthCase> {
protected:
    std::unique_ptr<CCalendarDoc> NewCalendar(int16_t kind, int16_t year, int16_t month, int16_t week = 0)
    {
        InitCalendarInfo(kind, info);
        info.year = year, info.month = month, info.week = week;
        settings.m_pCalendar = &info;
        settings.m_paperIndex = 1;
        GetDocumentContext().newProject = &settings;
        std::unique_ptr<COrvDoc> doc(static_cast<COrvDoc*>(GetProjectDocumentClass(PROJECT_CALENDAR)->CreateObject()));
        doc->m_bAutoDelete = FALSE;
        if (!doc->OnNewDocument())
            return nullptr;
        return std::unique_ptr<CCalendarDoc>(static_cast<CCalendarDoc*>(doc.release()));
    }
    static int Cells(CPageObject* object)
    {
        auto* calendar = dynamic_cast<CCalendarObject*>(object);
        int n = 0;
        while (calendar && calendar->GetDayCell(n))
            ++n;
        return n;
    }
    CCalendarInfo info;
};

TEST_P(CalendarDocTest, MonthAndFirstWeekHoldTheMonthsDays)
{
    const MonthCase& c = GetParam();
    std::unique_ptr<CCalendarDoc> month = NewCalendar(CALENDAR_MONTH, c.year, c.month);
    ASSERT_TRUE(month);
    CPageObject* calendar = month->GetCalendarObject();
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->GetType(), OBJECT_CALENDAR);
    EXPECT_EQ(calendar->m_common.m_memberNumber, 100);
    EXPECT_EQ(month->GetCurrentObjectList()->First(), calendar);
    EXPECT_EQ(Cells(calendar), c.days);
    // The first week row holds the days up to the first Saturday.
    std::unique_ptr<CCalendarDoc> week = NewCalendar(CALENDAR_WEEK, c.year, c.month, 0);
    ASSERT_TRUE(week);
    EXPECT_EQ(Cells(week->GetCalendarObject()), 7 - c.firstWeekday);
    // The third layout, a week of weekdays without dates, has its seven days in any month.
    std::unique_ptr<CCalendarDoc> weekdays = NewCalendar(CALENDAR_WEEKDAYS, c.year, c.month);
    ASSERT_TRUE(weekdays);
    EXPECT_EQ(Cells(weekdays->GetCalendarObject()), 7);
}

INSTANTIATE_TEST_SUITE_P(Months, CalendarDocTest, ::testing::ValuesIn(kMonths),
                         [](const ::testing::TestParamInfo<MonthCase>& p) { return std::string(p.param.name); });

using CalendarFileTest = CalendarDocTest;

TEST_F(CalendarFileTest, YearsOutsideTheDateRulesMakeNoCalendar)
{
    for (int16_t year : {int16_t(-1), int16_t(CALENDAR_LAST_YEAR + 1), int16_t(9999)})
        EXPECT_EQ(NewCalendar(CALENDAR_MONTH, year, 0), nullptr) << year;
    EXPECT_EQ(NewCalendar(CALENDAR_MONTH, 2024, 12), nullptr);
    EXPECT_EQ(NewCalendar(CALENDAR_MONTH, 2024, -1), nullptr);
}

TEST_F(CalendarFileTest, TheWeekRowOfADay)
{
    struct Case {
        int day, weekday, week;
    };
    // The 8th on a Wednesday is in the second row; the 1st always in the first.
    for (const Case& c : {Case{8, 3, 1}, Case{1, 0, 0}, Case{7, 6, 0}, Case{8, 0, 1}, Case{31, 0, 5}, Case{4, 3, 0}})
        EXPECT_EQ(CCalendarDoc::WeekOfDay(c.day, c.weekday), c.week) << c.day << "/" << c.weekday;
}

TEST_F(CalendarFileTest, ReopenedCalendarIsFoundWithItsMonth)
{
    std::unique_ptr<CCalendarDoc> doc = NewCalendar(CALENDAR_MONTH, 1752, 8);
    ASSERT_TRUE(doc);
    const std::string path = "P:\\USER001\\PROJECTS\\CAL.ORV";
    ASSERT_TRUE(doc->DoSave(path.c_str(), TRUE));
    doc.reset();
    std::unique_ptr<COrvDoc> opened = OpenDocument(DosPathToHost(path), PROJECT_CALENDAR);
    ASSERT_TRUE(opened);
    auto* calendar = dynamic_cast<CCalendarObject*>(opened->GetCalendarObject());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->m_info.year, 1752);
    EXPECT_EQ(calendar->m_info.month, 8);
    EXPECT_EQ(Cells(calendar), 19);
}

TEST_F(CalendarFileTest, ACalendarFileWithoutItsCalendarDoesNotOpen)
{
    std::unique_ptr<CCalendarDoc> doc = NewCalendar(CALENDAR_MONTH, 2024, 1);
    ASSERT_TRUE(doc);
    doc->GetCalendarObject()->m_common.m_memberNumber = 0;
    doc->SetModifiedFlag(TRUE);
    const std::string path = "P:\\USER001\\PROJECTS\\NOCAL.ORV";
    ASSERT_TRUE(doc->DoSave(path.c_str(), TRUE));
    doc.reset();
    EXPECT_EQ(OpenDocument(DosPathToHost(path), PROJECT_CALENDAR), nullptr);
}

}  // namespace
