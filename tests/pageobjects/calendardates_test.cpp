#include "pageobjects/calendardates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pageobjects/calendar_info.h"

namespace {

// The weekday (0 Sunday) of a date by day counting from a fixed epoch: the Julian count
// until 2 September 1752, the Gregorian one from 14 September.
int WeekdayByDayNumber(int year, int month, int day)
{
    int a = (14 - (month + 1)) / 12;
    long y = year + 4800 - a;
    long m = (month + 1) + 12 * a - 3;
    bool gregorian = year > 1752 || (year == 1752 && (month > 8 || (month == 8 && day >= 14)));
    long jdn = gregorian ? day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045
                         : day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
    return static_cast<int>((jdn + 1) % 7);
}

TEST(CalendarDates, LeapYearsAndMonthLengths)
{
    struct Case {
        int year, month, days;
    } cases[] = {{1700, 1, 29}, {1800, 1, 28}, {1900, 1, 28}, {2000, 1, 29}, {2024, 1, 29}, {2023, 1, 28},
                 {1752, 8, 19}, {1753, 8, 30}, {1752, 1, 29}, {0, 1, 29},    {2999, 11, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month + 1;
    EXPECT_EQ(YearWeekdayShift(1752), 5);
    EXPECT_EQ(YearWeekdayShift(1700), 2);
    EXPECT_EQ(YearWeekdayShift(1900), 1);
}

TEST(CalendarDates, KnownWeekdays)
{
    EXPECT_EQ(FirstWeekdayOfYear(1753), 1);  // Monday
    EXPECT_EQ(FirstWeekdayOfYear(1900), 1);
    EXPECT_EQ(FirstWeekdayOfYear(2000), 6);      // Saturday
    EXPECT_EQ(FirstWeekdayOfMonth(1752, 8), 2);  // Tuesday 1 September 1752
    std::vector<int> labels;
    for (int d = 1; d <= DaysInMonth(1752, 8); ++d)
        labels.push_back(CalendarDayLabel(1752, 8, d));
    ASSERT_EQ(labels.size(), 19u);
    EXPECT_EQ(labels[1], 2);
    EXPECT_EQ(labels[2], 14);
    EXPECT_EQ(labels.back(), 30);
    EXPECT_EQ(CalendarDayLabel(1753, 8, 3), 3);
}

// Every month of every year the rules cover, against day counting.
TEST(CalendarDates, EveryMonthAgreesWithDayCounting)
{
    for (int year = CALENDAR_FIRST_YEAR; year <= CALENDAR_LAST_YEAR; ++year)
        for (int month = 0; month < 12; ++month) {
            if (year == 0)
                continue;  // day counting above starts after year 0
            ASSERT_EQ(FirstWeekdayOfMonth(year, month), WeekdayByDayNumber(year, month, 1)) << year << "-" << month + 1;
            int days = DaysInMonth(year, month);
            int lastDay = CalendarDayLabel(year, month, days);
            ASSERT_EQ((FirstWeekdayOfMonth(year, month) + days - 1) % 7, WeekdayByDayNumber(year, month, lastDay))
                << year << "-" << month + 1;
        }
}

// The months as the distribution's calendar program prints them (it also changes calendar in
// September 1752): the weekday of the first day and the printed day numbers.
TEST(CalendarDates, MonthsAgreeWithTheCalendarProgram)
{
    if (std::system("command -v ncal >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ncal is not installed";
    std::vector<int> years = {1,    2,    99,   100,  101,  1099, 1100, 1699, 1700, 1701, 1750, 1751, 1752,
                              1753, 1754, 1799, 1800, 1899, 1900, 1999, 2000, 2001, 2024, 2100, 2400, 2999};
    for (int y = 7; y < 3000; y += 97)
        years.push_back(y);
    std::string command = "LC_ALL=C; export LC_ALL; for a in";
    for (int y : years)
        for (int m = 1; m <= 12; ++m)
            command += " '" + std::to_string(m).append(" ").append(std::to_string(y)) + "'";
    command += "; do ncal -b $a; done";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);

    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), years.size() * 12 * 8);
    size_t block = 0;
    for (int y : years)
        for (int m = 0; m < 12; ++m, ++block) {
            int firstCell = -1;
            std::vector<int> numbers;
            for (int row = 0; row < 6; ++row) {
                const std::string& line = lines[block * 8 + 2 + row];
                for (int cell = 0; cell < 7 && static_cast<size_t>(cell * 3) < line.size(); ++cell) {
                    int value = std::atoi(line.substr(cell * 3, 2).c_str());
                    if (value == 0)
                        continue;
                    if (firstCell < 0)
                        firstCell = cell;
                    numbers.push_back(value);
                }
            }
            ASSERT_EQ(FirstWeekdayOfMonth(y, m), firstCell) << y << "-" << m + 1;
            ASSERT_EQ(static_cast<int>(numbers.size()), DaysInMonth(y, m)) << y << "-" << m + 1;
            for (size_t d = 0; d < numbers.size(); ++d)
                ASSERT_EQ(CalendarDayLabel(y, m, static_cast<int>(d) + 1), numbers[d]) << y << "-" << m + 1;
        }
}

TEST(CalendarLayout, MonthGridGeometry)
{
    // January 2000 on a 10 by 8 inch rectangle, every weekday, outlined band, no outline.
    CCalendarLayout l;
    ASSERT_EQ(ComputeCalendarLayout(Info(CALENDAR_MONTH, 2000, 0), RECT{0, 0, 18000, 14400}, l), 0);
    EXPECT_EQ(l.firstWeekdayOfMonth, 6);
    EXPECT_EQ(l.lastWeekdayOfMonth, 1);
    EXPECT_EQ(l.columns, 7);
    EXPECT_EQ(l.firstColumn, 6);
    EXPECT_EQ(l.lastColumn, 1);
    EXPECT_EQ(l.rows, 6);
    EXPECT_EQ(l.dayCells, 31);
    EXPECT_FALSE(l.shadowInForce);
    EXPECT_TRUE(l.bandInForce);
    EXPECT_EQ(l.titleBottom, 1600);
    EXPECT_EQ(l.columnWidth, 2439);
    EXPECT_EQ(l.labelBandHeight, 340);
    EXPECT_EQ(l.labelPointSize, 10);
    EXPECT_EQ(l.band.top, 1600);
    EXPECT_EQ(l.band.bottom, 1990);
    EXPECT_EQ(l.grid.top, 2290);  // 300 below the band: no outline to share its edge
    EXPECT_EQ(l.rowHeight, 1939);
    EXPECT_EQ(l.grid.left, 450);
    EXPECT_EQ(l.grid.right, 17548);
    EXPECT_EQ(l.grid.bottom, 13949);
    EXPECT_EQ(l.band.right, l.grid.right);

    // The outline brings the band's bottom onto the grid, and the shadow narrows the grid.
    CCalendarInfo framed = Info(CALENDAR_MONTH, 2000, 0);
    framed.outline = 1;
    framed.shadow = 5;
    framed.colour = 0x00FF0000;
    ASSERT_EQ(ComputeCalendarLayout(framed, RECT{0, 0, 18000, 14400}, l), 0);
    EXPECT_TRUE(l.shadowInForce);
    EXPECT_EQ(l.shadowColour, 0x00FF0000u);
    EXPECT_EQ(l.shadowTint, 50);
    EXPECT_EQ(l.columnWidth, (17350 - 450 - 25) / 7);
    EXPECT_EQ(l.band.bottom, l.grid.top + 25);
}

TEST(CalendarLayout, HiddenWeekdaysMoveTheFirstAndLastDay)
{
    // February 2015 starts on a Sunday and ends on a Saturday; Monday to Friday are shown.
    CCalendarLayout l;
    ASSERT_EQ(ComputeCalendarLayout(Info(CALENDAR_MONTH, 2015, 1, 1, 5), RECT{0, 0, 18000, 14400}, l), 0);
    EXPECT_EQ(l.columns, 5);
    EXPECT_EQ(l.firstDay, 2);
    EXPECT_EQ(l.firstColumn, 0);
    EXPECT_EQ(l.lastDay, 27);
    EXPECT_EQ(l.lastColumn, 4);
    EXPECT_EQ(l.rows, 4);
    EXPECT_EQ(l.dayCells, 20);

    // A wrapped range: Friday to Monday is four columns.
    ASSERT_EQ(ComputeCalendarLayout(Info(CALENDAR_MONTH, 2015, 1, 5, 1), RECT{0, 0, 18000, 14400}, l), 0);
    EXPECT_EQ(l.columns, 4);
    EXPECT_EQ(l.firstColumn, 2);  // Sunday the first
}

TEST(CalendarLayout, WeekLayouts)
{
    CCalendarLayout l;
    // Weeks kept from a longer month show the month's last or first week; nothing divides by 0.
    for (int week : {5, -3, 3, 0}) {
        CCalendarInfo info = Info(CALENDAR_WEEK, 2015, 1);
        info.week = static_cast<int16_t>(week);
        ASSERT_EQ(ComputeCalendarLayout(info, RECT{0, 0, 18000, 14400}, l), 0) << week;
        int shown = week >= 3 ? 3 : 0;
        EXPECT_EQ(l.week, shown) << week;
        EXPECT_EQ(l.firstDay, 1 + 7 * shown) << week;
        EXPECT_EQ(l.dayCells, 7) << week;
        EXPECT_EQ(info.week, week);
    }
    // The first week of January 2000 holds one day, its Saturday.
    ASSERT_EQ(ComputeCalendarLayout(Info(CALENDAR_WEEK, 2000, 0), RECT{0, 0, 18000, 14400}, l), 0);
    EXPECT_EQ(l.firstDay, 1);
    EXPECT_EQ(l.lastDay, 1);
    EXPECT_EQ(l.dayCells, 1);

    // Weekdays without dates: one row per shown weekday, the label column a quarter wide.
    ASSERT_EQ(ComputeCalendarLayout(Info(CALENDAR_WEEKDAYS, 2000, 0, 1, 5), RECT{0, 0, 18000, 14400}, l), 0);
    EXPECT_EQ(l.dayCells, 5);
    EXPECT_EQ(l.firstDay, 1);
    EXPECT_EQ(l.lastDay, 5);
    EXPECT_TRUE(l.outlineInForce);  // grid lines 2
    EXPECT_EQ(l.rowHeight, (13950 - 1600 - 25) / 5);
    EXPECT_EQ(l.grid.bottom, 5 * l.rowHeight + 1600 + 25);
    EXPECT_EQ(l.band.right, 450 + (17550 - 450) / 4);
    EXPECT_EQ(l.columnWidth, (17550 - 450) - (17550 - 450) / 4 - 25);
    EXPECT_EQ(l.shadowOffset, 250);
}

TEST(CalendarLayout, DamagedDescriptionsAreRefused)
{
    struct Case {
        int16_t kind, year, month, first, last;
        ERRORCODE error;
    } cases[] = {
        {3, 2000, 0, 0, 6, ERRORCODE_TypeOutOfRange}, {-1, 2000, 0, 0, 6, ERRORCODE_TypeOutOfRange},
        {0, 3000, 0, 0, 6, ERRORCODE_OutOfRange},     {0, -1, 0, 0, 6, ERRORCODE_OutOfRange},
        {0, 2000, 12, 0, 6, ERRORCODE_OutOfRange},    {1, 2000, -1, 0, 6, ERRORCODE_OutOfRange},
        {0, 2000, 0, 7, 6, ERRORCODE_OutOfRange},     {2, 2000, 0, 0, -1, ERRORCODE_OutOfRange},
    };
    for (const Case& c : cases) {
        CCalendarInfo info = Info(c.kind, c.year, c.month, c.first, c.last);
        CCalendarLayout l;
        l.rows = 99;
        EXPECT_EQ(ComputeCalendarLayout(info, RECT{0, 0, 18000, 14400}, l), c.error) << c.kind << " " << c.year;
        EXPECT_EQ(l.rows, 99);
    }
    // A rectangle too small for its cells still computes, with no division by zero.
    CCalendarLayout l;
    EXPECT_EQ(ComputeCalendarLayout(Info(CALENDAR_MONTH, 2000, 0), RECT{0, 0, 10, 10}, l), 0);
    EXPECT_LE(l.grid.right - l.grid.left, 25);  // no room for a column: the builder refuses it
}

TEST(CalendarInfo, StoredFormRoundTripsAndReadsOlderDescriptions)
{
    CCalendarInfo info = Info(CALENDAR_WEEK, 1999, 11, 1, 5);
    info.shadow = 3;
    info.colour = 0x11223344;
    info.week = 2;
    uint8_t bytes[CCalendarInfo::kStoredSize];
    info.Store(bytes);
    const uint8_t expected[CCalendarInfo::kStoredSize] = {1,    0,    2,    0, 1,  0, 0, 0, 3, 0, 1, 0, 0x44, 0x33,
                                                          0x22, 0x11, 0xCF, 7, 11, 0, 2, 0, 1, 0, 5, 0, 1,    0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof bytes),
              std::vector<uint8_t>(expected, expected + sizeof expected));
    CCalendarInfo back;
    ASSERT_EQ(back.Load(bytes, sizeof bytes), 0);
    EXPECT_EQ(back.year, 1999);
    EXPECT_EQ(back.colour, 0x11223344u);
    EXPECT_EQ(back.version, 1);
    CCalendarInfo older;
    ASSERT_EQ(older.Load(bytes, CCalendarInfo::kOlderStoredSize), 0);
    EXPECT_EQ(older.version, 0);
    EXPECT_EQ(older.lastWeekday, 5);
    CCalendarInfo untouched;
    EXPECT_EQ(untouched.Load(bytes, 10), ERRORCODE_Unexpected);
    EXPECT_EQ(untouched.year, 0);
}

}  // namespace
