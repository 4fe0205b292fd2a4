/*
 * Works out calendar dates and turns a calendar description into the positions a calendar is drawn
 * from. Weekdays come from a century table plus a year-by-year and then month-by-month walk, with
 * September 1752 as the special month. ComputeCalendarLayout checks the description and rectangle
 * first, then hands them to the month grid or the week layout; both call ComputeDates before any
 * geometry, because row and column sizes divide by its counts. Store and Load carry the same
 * description to and from a fixed byte layout.
 */
#include "pageobjects/calendardates.h"

#include <algorithm>

#include "platform/base/byteorder.h"

namespace {

// The weekday of 1 January of year 100c, for centuries 0 .. 29 (Julian until 17, then
// Gregorian).
constexpr int kCenturyFirstWeekday[30] = {4, 3, 2, 1, 0, 6, 5, 4, 3, 2, 1, 0, 6, 5, 4,
                                          3, 2, 1, 3, 1, 6, 5, 3, 1, 6, 5, 3, 1, 6, 5};

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int kReformYear = 1752;
constexpr int kReformMonth = 8;  // September
constexpr int kReformLastJulianDay = 2;
constexpr int kReformDroppedDays = 11;

// C++ remainders take the sign of the dividend, so a plain -1 % 7 is -1; adding 7 brings it to 6,
// a valid weekday.
int Mod7(int v) { return ((v % 7) + 7) % 7; }

// Stored offsets of the description's fields.
enum : size_t {
    kOffKind = 0,
    kOffGridLines = 2,
    kOffBand = 4,
    kOffOutline = 6,
    kOffShadow = 8,
    kOffNameForm = 10,
    kOffColour = 12,
    kOffYear = 16,
    kOffMonth = 18,
    kOffWeek = 20,
    kOffFirstWeekday = 22,
    kOffLastWeekday = 24,
    kOffVersion = 26,
};

int16_t Get16(const uint8_t* in, size_t off) { return static_cast<int16_t>(GetLE16(in + off)); }
void Put16(uint8_t* out, size_t off, int16_t v) { PutLE16(out + off, static_cast<uint16_t>(v)); }

// The dates both layouts share: the month's first and last weekday, the shown columns and
// the first and last shown day moved onto shown columns.
void ComputeDates(const CCalendarInfo& info, CCalendarLayout& l)
{
    int days = DaysInMonth(info.year, info.month);
    l.firstWeekdayOfMonth = FirstWeekdayOfMonth(info.year, info.month);
    // The last day lies days - 1 after the first, and adding 6 is the same as subtracting 1 modulo
    // 7. September 1752 starts on weekday 2 with 19 days: (2 + 19 + 6) % 7 = 6, a Saturday.
    l.lastWeekdayOfMonth = (l.firstWeekdayOfMonth + days + 6) % 7;
    l.firstDay = 1;
    l.lastDay = days;
    l.columns = info.lastWeekday - info.firstWeekday + 1;
    // A range that runs over the end of the week comes out as zero or less here: Saturday (6) to
    // Monday (1) gives -4, which becomes Mod7(-5) + 1 = 3 columns.
    if (l.columns <= 0)
        l.columns = Mod7(info.lastWeekday - info.firstWeekday) + 1;
    l.firstColumn = Mod7(l.firstWeekdayOfMonth - info.firstWeekday);
    l.lastColumn = Mod7(l.lastWeekdayOfMonth - info.firstWeekday);
    // The month starts on a weekday that isn't shown, so the first shown day is in the next week's
    // column 0. With Monday to Friday shown and a month starting on Saturday, column 5 moves
    // firstDay from 1 to 3.
    if (l.firstColumn >= l.columns) {
        l.firstDay += 7 - l.firstColumn;
        l.firstColumn = 0;
    }
    // The same at the other end, stepping back to the last shown column: a month ending on Sunday
    // has column 6 of 5, so lastDay drops by 2 to the Friday.
    if (l.lastColumn >= l.columns) {
        l.lastDay -= l.lastColumn - l.columns + 1;
        l.lastColumn = l.columns - 1;
    }
    // Rounds up to whole weeks of seven days, even when fewer columns are shown, because hidden
    // days still lie between the day numbers. A 31-day month starting in column 6 gives (6 + 30 +
    // 7) / 7 = 6 rows.
    l.rows = (l.firstColumn + l.lastDay - l.firstDay + 7) / 7;
}

void ComputeShadowColour(const CCalendarInfo& info, CCalendarLayout& l)
{
    static constexpr int16_t kTints[3] = {0, 50, 75};
    if (info.shadow >= 1 && info.shadow <= 6) {
        l.shadowColour = info.shadow <= 3 ? 0xFF000000u : info.colour;
        // Shadow values 1-3 and 4-6 run through the same tints, so 5 gives index (5 - 1) % 3 = 1,
        // which is 50.
        l.shadowTint = kTints[(info.shadow - 1) % 3];
    } else {
        l.shadowColour = 0xFF000000u;
        l.shadowTint = 0;
    }
}

void ComputeMonthGrid(const CCalendarInfo& info, const RECT& r, CCalendarLayout& l)
{
    l.bandInForce = info.weekdayBand != 0;
    l.outlineInForce = info.outline != 0;
    // A shadow needs something to cast it: either the outline or the full set of grid lines.
    l.shadowInForce = info.shadow != 0 && (info.outline != 0 || info.gridLines == 2);
    ComputeDates(info, l);
    l.week = 0;
    // Full rows before the last one, plus the last row up to lastColumn, less the unused cells
    // before firstColumn.
    l.dayCells = (l.rows - 1) * l.columns + l.lastColumn - l.firstColumn + 1;

    l.lineWidth = 25;
    l.shadowOffset = 200;
    LONG shadow = l.shadowInForce ? l.shadowOffset : 0;
    l.titleBottom = r.top + (r.bottom - r.top) / 9;
    l.inner = RECT{r.left + 450, l.titleBottom, r.right - 450, r.bottom - 450};
    l.grid.left = l.inner.left;
    l.grid.right = l.inner.right - shadow;
    l.grid.bottom = l.inner.bottom - shadow;
    l.band.left = l.inner.left;
    l.band.top = l.titleBottom;
    l.grid.top = l.titleBottom + 50;
    l.columnWidth = (l.grid.right - l.grid.left - 25) / l.columns;
    // A provisional height, used only to size the label band; it is worked out again once the band
    // has pushed the grid down.
    l.rowHeight = (l.grid.bottom - l.grid.top - 25) / l.rows;
    l.labelBandHeight = l.rowHeight / 6;
    // With 1800 units and 72 points to the inch, 54 makes the text three quarters of the band's
    // height.
    l.labelPointSize = l.labelBandHeight * 54 / 1800;
    l.grid.top += l.labelBandHeight;
    l.band.bottom = l.grid.top;
    if (l.bandInForce) {
        // With an outline the band reaches one line width into the grid, so their edges share a
        // line. Without one the grid moves down 300 units, leaving a gap below the band.
        if (l.outlineInForce)
            l.band.bottom += 25;
        else
            l.grid.top += 200 * 3 / 2;
    }
    l.rowHeight = (l.grid.bottom - l.grid.top - 25) / l.rows;
    // The divisions above round down, so the right and bottom edges are pulled in to fit whole
    // cells plus the closing line; otherwise the last column or row would be a little larger than
    // the others.
    l.grid.right = l.columns * l.columnWidth + l.grid.left + 25;
    l.grid.bottom = l.rows * l.rowHeight + l.grid.top + 25;
    l.band.right = l.grid.right;
}

void ComputeWeekLayout(const CCalendarInfo& info, const RECT& r, CCalendarLayout& l)
{
    // Unlike the month grid, full grid lines count as an outline here, and the shadow test below
    // relies on that.
    l.outlineInForce = info.outline != 0 || info.gridLines == 2;
    l.shadowInForce = info.shadow != 0 && l.outlineInForce;
    l.bandInForce = info.weekdayBand != 0;
    ComputeDates(info, l);
    if (info.kind == CALENDAR_WEEKDAYS) {
        // No dates are involved, so the day range simply counts the shown weekdays from 1.
        l.week = 0;
        l.firstDay = 1;
        l.lastDay = l.columns;
    } else {
        // A week index kept from another month (one with more weeks) shows the nearest week
        // this month has, so the range is never empty.
        l.week = std::clamp<int>(info.week, 0, l.rows - 1);
        // The day number that falls in column 0 of this week, which may lie before the month. With
        // firstDay 1 in column 3, week 0 gives -2; the limits below then leave days 1 to 4 of a
        // seven-column week.
        int d0 = l.week * 7 + l.firstDay - l.firstColumn;
        int first = std::max(l.firstDay, d0);
        int last = std::min(l.lastDay, d0 + l.columns - 1);
        l.firstDay = first;
        l.lastDay = last;
    }
    l.dayCells = l.lastDay - l.firstDay + 1;

    l.lineWidth = 25;
    l.shadowOffset = 250;
    LONG shadow = l.shadowInForce ? l.shadowOffset : 0;
    l.titleBottom = r.top + (r.bottom - r.top) / 9;
    LONG right = r.right - 450 - shadow;
    LONG bottom = r.bottom - 450 - shadow;
    l.inner = RECT{r.left + 450, l.titleBottom, right, bottom};
    l.grid.left = r.left + 450;
    l.grid.top = l.titleBottom;
    // Days are stacked downwards here, one row each, so the height is divided by dayCells rather
    // than by rows.
    l.rowHeight = (bottom - l.titleBottom - 25) / l.dayCells;
    l.grid.bottom = l.dayCells * l.rowHeight + l.titleBottom + 25;
    l.grid.right = right;
    LONG span = right - l.grid.left;
    // The labels take the left quarter and the day cells the rest: a span of 8000 gives a 2000
    // band and a column of 5975 after the line width.
    l.band = RECT{l.grid.left, l.titleBottom, l.grid.left + span / 4, l.grid.bottom};
    l.columnWidth = span - span / 4 - 25;
    l.labelBandHeight = 0;
    l.labelPointSize = l.rowHeight * 12 / 1800;
}

}  // namespace

BOOL IsLeapYear(int year)
{
    if (year % 100 != 0)
        return (year % 100) % 4 == 0;
    int century = year / 100;
    // Century years up to 1700 are leap years under the Julian rule; after that only those
    // divisible by 400 are, so 1800 is not and 2000 is.
    return century < 18 || century % 4 == 0;
}

int YearWeekdayShift(int year)
{
    // Tested first because 1752 is also a leap year and would otherwise return 2.
    if (year == kReformYear)
        return 5;
    return IsLeapYear(year) ? 2 : 1;
}

int DaysInMonth(int year, int month)
{
    if (month < 0 || month > 11)
        return 0;
    if (year == kReformYear && month == kReformMonth)
        return 30 - kReformDroppedDays;
    return kMonthDays[month] + (month == 1 && IsLeapYear(year) ? 1 : 0);
}

int FirstWeekdayOfYear(int year)
{
    // Keeps the century inside the thirty-entry table; years outside the range get the answer for
    // the nearest end.
    year = std::clamp(year, CALENDAR_FIRST_YEAR, CALENDAR_LAST_YEAR);
    int century = year / 100;
    int weekday = kCenturyFirstWeekday[century];
    // At most 99 steps. For 1752 the table gives 1 for 1700, then 52 years with 13 leap years add
    // 65, and 66 % 7 = 3, a Wednesday.
    for (int y = century * 100; y < year; ++y)
        weekday += YearWeekdayShift(y);
    return weekday % 7;
}

int FirstWeekdayOfMonth(int year, int month)
{
    int weekday = FirstWeekdayOfYear(year);
    for (int m = 0; m < month && m < 12; ++m)
        weekday += DaysInMonth(year, m);
    return weekday % 7;
}

// The other date functions count days by position, which keeps weekday arithmetic continuous
// through the gap; only the printed number jumps, so position 19 prints as 30.
int CalendarDayLabel(int year, int month, int day)
{
    if (year == kReformYear && month == kReformMonth && day > kReformLastJulianDay)
        return day + kReformDroppedDays;
    return day;
}

void CCalendarInfo::Store(uint8_t* out) const
{
    Put16(out, kOffKind, kind);
    Put16(out, kOffGridLines, gridLines);
    Put16(out, kOffBand, weekdayBand);
    Put16(out, kOffOutline, outline);
    Put16(out, kOffShadow, shadow);
    Put16(out, kOffNameForm, nameForm);
    PutLE32(out + kOffColour, colour);
    Put16(out, kOffYear, year);
    Put16(out, kOffMonth, month);
    Put16(out, kOffWeek, week);
    Put16(out, kOffFirstWeekday, firstWeekday);
    Put16(out, kOffLastWeekday, lastWeekday);
    // The version is written even if it was loaded as 0, so a 26-byte description takes 28 bytes
    // when stored again.
    Put16(out, kOffVersion, version);
}

// The size is checked before any field is assigned. Values are taken as stored;
// ComputeCalendarLayout checks the kind, year, month and weekdays before it uses them.
ERRORCODE CCalendarInfo::Load(const uint8_t* in, size_t size)
{
    if (size != kStoredSize && size != kOlderStoredSize)
        return ERRORCODE_Unexpected;
    kind = Get16(in, kOffKind);
    gridLines = Get16(in, kOffGridLines);
    weekdayBand = Get16(in, kOffBand);
    outline = Get16(in, kOffOutline);
    shadow = Get16(in, kOffShadow);
    nameForm = Get16(in, kOffNameForm);
    colour = GetLE32(in + kOffColour);
    year = Get16(in, kOffYear);
    month = Get16(in, kOffMonth);
    week = Get16(in, kOffWeek);
    firstWeekday = Get16(in, kOffFirstWeekday);
    lastWeekday = Get16(in, kOffLastWeekday);
    version = size == kStoredSize ? Get16(in, kOffVersion) : int16_t{0};
    return ERRORCODE_None;
}

// Sets the look only; the date, week, weekday range and version keep whatever the caller has in
// them.
void InitCalendarInfo(int16_t kind, CCalendarInfo& info)
{
    info.kind = kind;
    info.gridLines = 2;
    info.weekdayBand = 1;
    info.outline = 0;
    info.shadow = 0;
    info.nameForm = 1;
    info.colour = 0xFF000000;
}

ERRORCODE ComputeCalendarLayout(const CCalendarInfo& info, const RECT& bounds, CCalendarLayout& layout)
{
    if (info.kind < CALENDAR_MONTH || info.kind > CALENDAR_WEEKDAYS)
        return ERRORCODE_TypeOutOfRange;
    if (info.year < CALENDAR_FIRST_YEAR || info.year > CALENDAR_LAST_YEAR || info.month < 0 || info.month > 11 ||
        info.firstWeekday < 0 || info.firstWeekday > 6 || info.lastWeekday < 0 || info.lastWeekday > 6)
        return ERRORCODE_OutOfRange;
    // The geometry's sums and products stay inside 32 bits for rectangles of a page's size.
    for (LONG edge : {bounds.left, bounds.top, bounds.right, bounds.bottom})
        if (edge < -CALENDAR_COORDINATE_LIMIT || edge > CALENDAR_COORDINATE_LIMIT)
            return ERRORCODE_OutOfRange;
    // Built in a fresh local, so no value from an earlier calculation in the caller's layout
    // survives into the new one.
    CCalendarLayout l;
    if (info.kind == CALENDAR_MONTH)
        ComputeMonthGrid(info, bounds, l);
    else
        ComputeWeekLayout(info, bounds, l);
    ComputeShadowColour(info, l);
    layout = l;
    return ERRORCODE_None;
}
