// Calendar dates by the British rules (Julian until 1752, Gregorian after, eleven days
// dropped from September 1752), the stored calendar description and the geometry of the
// month grid and the week layouts, in document units (1/1800 inch).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/windef.h"
#include "storage/errorcode.h"

// Years the date rules cover (the century table has thirty entries).
constexpr int CALENDAR_FIRST_YEAR = 0;
constexpr int CALENDAR_LAST_YEAR = 2999;

// Weekdays 0 (Sunday) .. 6 (Saturday); months 0 (January) .. 11.
BOOL IsLeapYear(int year);
// How far 1 January moves on from one year to the next: 5 for 1752 (355 days), 2 after a
// leap year's 366 days, 1 otherwise.
int YearWeekdayShift(int year);
// September 1752 has 19 days.
int DaysInMonth(int year, int month);
int FirstWeekdayOfYear(int year);
int FirstWeekdayOfMonth(int year, int month);
// The day number printed for the n-th day (1-based) of the month: September 1752 runs
// 1, 2, 14, 15, ... 30.
int CalendarDayLabel(int year, int month, int day);

// The resource strings of the weekday (Sunday first) and month names.
constexpr UINT IDS_CALENDAR_FIRST_WEEKDAY = 22423;
constexpr UINT IDS_CALENDAR_FIRST_MONTH = 22430;

enum CalendarKind : int16_t {
    CALENDAR_MONTH = 0,     // a month grid
    CALENDAR_WEEK = 1,      // the days of one week of the month
    CALENDAR_WEEKDAYS = 2,  // a week of weekdays without dates
};

// Member numbers of a calendar's groups and of the members inside them.
constexpr WORD CALENDAR_GROUP_DECOR = 10;  // title, lines, band, shadows and labels
constexpr WORD CALENDAR_GROUP_CELLS = 200;
constexpr WORD CALENDAR_GROUP_PICTURES = 300;
constexpr WORD CALENDAR_GROUP_TEXTS = 400;
constexpr WORD CALENDAR_MEMBER_LINES = 10;
constexpr WORD CALENDAR_MEMBER_TITLE = 11;
constexpr WORD CALENDAR_MEMBER_SHADOW = 12;
constexpr WORD CALENDAR_MEMBER_BAND = 100;
constexpr WORD CALENDAR_MEMBER_FIRST_LABEL = 101;

// The description a calendar is built from, stored as fourteen little-endian words (the
// colour taking two); older documents store it without the version word.
struct CCalendarInfo {
    int16_t kind = CALENDAR_MONTH;
    int16_t gridLines = 2;         // 0 none, 1 horizontal only, 2 horizontal and vertical
    int16_t weekdayBand = 1;       // 0 none, 1 outlined, 2 filled
    int16_t outline = 0;           // non-zero: a frame around the whole grid
    int16_t shadow = 0;            // 0 none; 1-3 black at tint 0/50/75; 4-6 the colour at 0/50/75
    int16_t nameForm = 1;          // 0 first letter, 1 three letters, 2 the whole name
    uint32_t colour = 0xFF000000;  // lines, band and coloured shadows
    int16_t year = 0;
    int16_t month = 0;
    int16_t week = 0;  // week of the month (kind 1)
    int16_t firstWeekday = 0;
    int16_t lastWeekday = 6;
    int16_t version = 1;

    static constexpr size_t kStoredSize = 28;
    static constexpr size_t kOlderStoredSize = 26;  // no version word

    // Writes kStoredSize bytes.
    void Store(uint8_t* out) const;
    // Reads a description of kStoredSize bytes, or kOlderStoredSize (version 0).
    // Any other size is refused with ERRORCODE_Unexpected and the description left alone.
    ERRORCODE Load(const uint8_t* in, size_t size);
};

void InitCalendarInfo(int16_t kind, CCalendarInfo& info);

// What the builder places, derived from the description and the calendar's rectangle;
// recomputed whenever either changes and never stored.
struct CCalendarLayout {
    int firstWeekdayOfMonth = 0;
    int lastWeekdayOfMonth = 0;
    int firstColumn = 0;  // column of the first shown day among the shown weekdays
    int lastColumn = 0;
    int columns = 0;
    int rows = 0;
    int dayCells = 0;
    int firstDay = 0;  // first and last day numbers shown (1-based, before labelling)
    int lastDay = 0;
    int week = 0;  // the week the week layout shows, kept inside the month

    RECT inner{};
    LONG titleBottom = 0;
    RECT band{};  // the weekday band; the label column of the week layouts
    RECT grid{};
    LONG columnWidth = 0;
    LONG rowHeight = 0;
    LONG lineWidth = 25;
    LONG shadowOffset = 200;
    LONG labelBandHeight = 0;  // month grid only
    LONG labelPointSize = 0;

    BOOL outlineInForce = FALSE;
    BOOL bandInForce = FALSE;
    BOOL shadowInForce = FALSE;
    uint32_t shadowColour = 0xFF000000;
    int16_t shadowTint = 0;
};

// Calendar rectangles keep their edges within 16,000 inches of the origin.
constexpr LONG CALENDAR_COORDINATE_LIMIT = 28800000;

// Fills the layout for the calendar's rectangle. Refuses a kind other than 0-2 with
// ERRORCODE_TypeOutOfRange, a year, month or weekday outside its range, or a rectangle edge
// beyond the coordinate limit, with ERRORCODE_OutOfRange; the layout is left alone then. A rectangle too small for its cells
// gives a grid of no width, which the builder refuses.
ERRORCODE ComputeCalendarLayout(const CCalendarInfo& info, const RECT& bounds, CCalendarLayout& layout);
