// Calendar objects: the members built for month grids and week layouts (day numbers against
// the distribution's calendar program, lines, band and shadows, fitted labels), day texts and
// pictures kept by index across months, the stored form, drops of one day onto another, and
// calendars drawn into DIB contexts against expected pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pageobjects/fillobject.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "tests/pageobjects/calendar_info.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/support/png_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/text/support/frame_document.h"
#include "tests/text/support/real_fonts.h"
#include "text/calendar/calendarbuild.h"
#include "text/calendar/calendarobject.h"
#include "text/model/characterformat.h"


namespace {

constexpr RECT kPage{0, 0, 19800, 15300};  // 11 by 8.5 inches

struct CalendarTypesRegistered {
    CalendarTypesRegistered() { RegisterCalendarObjectTypes(); }
};

struct CalendarDocument : CalendarTypesRegistered, FrameDocument {
    struct Deleter {
        void operator()(CPageObject* object) const
        {
            object->ReleaseReferences();
            delete object;
        }
    };
    using Calendar = std::unique_ptr<CCalendarObject, Deleter>;

    Calendar Make(const CCalendarInfo& info, RECT rect = kPage, WORD buildFlag = 1, ERRORCODE* result = nullptr)
    {
        CalendarCreation creation{&info, rect, buildFlag};
        CDocumentObject* made = nullptr;
        const ERRORCODE error = doc.db->CallObjectCreator(OBJECT_CALENDAR, reinterpret_cast<LPARAM>(&creation), &made);
        if (result)
            *result = error;
        else
            EXPECT_EQ(error, 0);
        return Calendar(dynamic_cast<CCalendarObject*>(made));
    }

    std::string FrameText(CTextFrameObject* frame)
    {
        std::string s = Text(frame);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == 0))
            s.pop_back();
        return s;
    }

    // The day cells' texts in member order.
    std::vector<std::string> CellTexts(CCalendarObject* calendar)
    {
        std::vector<std::string> out;
        for (int i = 0;; ++i) {
            CCalendarTextFrame* cell = calendar->GetDayCell(i);
            if (!cell)
                break;
            out.push_back(FrameText(cell));
        }
        return out;
    }
};

std::vector<CPageObject*> Members(CGroupObject* group, int number = -1)
{
    std::vector<CPageObject*> out;
    for (CPageObject* m = group ? group->m_members.First() : nullptr; m; m = m->Next())
        if (number < 0 || m->m_common.m_memberNumber == number)
            out.push_back(m);
    return out;
}

// The month as the calendar program prints it, Sunday first: one row of seven a week, 0 for
// an empty place.
std::vector<std::vector<int>> ProgramMonth(int year, int month)
{
    const std::string command = "LC_ALL=C ncal -b " + std::to_string(month + 1) + " " + std::to_string(year);
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[1024];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    if (pipe)
        pclose(pipe);
    std::vector<std::vector<int>> rows;
    std::istringstream in(output);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i) {
        if (i < 2)
            continue;  // the title and the weekday names
        std::vector<int> row(7, 0);
        bool any = false;
        for (int c = 0; c < 7 && static_cast<size_t>(c * 3) < line.size(); ++c) {
            row[static_cast<size_t>(c)] = std::atoi(line.substr(static_cast<size_t>(c) * 3, 2).c_str());
            any = any || row[static_cast<size_t>(c)] != 0;
        }
        if (any)
            rows.push_back(row);
    }
    return rows;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

class CalendarMonths : public ::testing::TestWithParam<int> {};

// Every month of a few years, among them the change of calendar, the first and the last
// year: each cell stands in the column and row where the calendar program prints its number.
// Shown weekdays of Monday to Friday drop the weekend's days and keep the rest in place.
TEST_P(CalendarMonths, DayCellsStandWhereTheCalendarProgramPrintsThem)
{
    if (std::system("command -v ncal >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ncal is not installed";
    const int year = GetParam();
    CalendarDocument d;
    for (int month = 0; month < 12; ++month) {
        const std::vector<std::vector<int>> program = ProgramMonth(year, month);
        ASSERT_FALSE(program.empty());
        for (auto [first, last] : {std::pair{0, 6}, std::pair{1, 5}}) {
            SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month + 1) + " weekdays " +
                         std::to_string(first) + "-" + std::to_string(last));
            auto calendar = d.Make(Info(CALENDAR_MONTH, year, month, first, last));
            ASSERT_NE(calendar, nullptr);
            const CCalendarLayout& l = calendar->m_layout;
            // What the program shows within the columns, in reading order, with its places.
            std::map<std::pair<int, int>, int> expected;
            int row = 0;
            for (size_t r = 0; r < program.size(); ++r) {
                bool any = false;
                for (int c = first; c <= last; ++c)
                    if (int n = program[r][static_cast<size_t>(c)]) {
                        expected[{row, c - first}] = n;
                        any = true;
                    }
                if (any)
                    ++row;
            }
            ASSERT_EQ(l.dayCells, static_cast<int>(expected.size()));
            std::map<std::pair<int, int>, int> got;
            for (int i = 0; i < l.dayCells; ++i) {
                CCalendarTextFrame* cell = calendar->GetDayCell(i);
                ASSERT_NE(cell, nullptr) << i;
                const RECT r = cell->GetRect();
                EXPECT_EQ(r.right - r.left, l.columnWidth);
                EXPECT_EQ(r.bottom - r.top, l.rowHeight);
                EXPECT_EQ((r.left - l.grid.left) % l.columnWidth, 0);
                const int column = (r.left - l.grid.left) / l.columnWidth;
                const int cellRow = (r.top - l.grid.top) / l.rowHeight;
                got[{cellRow, column}] = std::atoi(d.FrameText(cell).c_str());
            }
            EXPECT_EQ(got, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Years, CalendarMonths, ::testing::Values(1, 1700, 1752, 1753, 1900, 2000, 2024, 2999),
                         [](const ::testing::TestParamInfo<int>& info) { return "Year" + std::to_string(info.param); });

// The four member groups come first, day pictures and texts not pickable; a build flag of 0
// makes only them; the title says month and year.
TEST(CalendarObject, GroupsAndTitle)
{
    CalendarDocument d;
    auto only = d.Make(Info(CALENDAR_MONTH, 2026, 11), kPage, 0);
    ASSERT_NE(only, nullptr);
    std::vector<int> numbers;
    for (CPageObject* m : Members(only.get()))
        numbers.push_back(m->m_common.m_memberNumber);
    EXPECT_EQ(numbers, (std::vector<int>{10, 300, 400, 200}));
    for (int number : {10, 200, 300, 400}) {
        EXPECT_TRUE(Members(only->FindGroup(static_cast<WORD>(number))).empty()) << number;
        const BOOL hidden = (only->FindGroup(static_cast<WORD>(number))->m_common.m_objectFlags & OBJECT_NOT_PICKABLE);
        EXPECT_EQ(hidden != 0, number == 300 || number == 400) << number;
    }
    EXPECT_EQ(only->GetTitleText(), nullptr);

    auto built = d.Make(Info(CALENDAR_MONTH, 2026, 11));
    CTextFrameObject* title = built->GetTitleText();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(d.FrameText(title), "December 2026");
    EXPECT_EQ(title->m_common.m_handleFlags, 0x21);
    EXPECT_EQ(title->m_common.m_defaultValue1, 2);
    EXPECT_EQ(title->m_common.m_defaultValue2, 0);
    const RECT r = title->GetRect();
    EXPECT_EQ(r.left, built->m_layout.grid.left);
    EXPECT_EQ(r.right, built->m_layout.grid.right);
    EXPECT_EQ(r.bottom, built->m_layout.titleBottom);
}

// Lines, band and shadows of the month grid: bars at the inner boundaries with an outline,
// bars following the used cells without one, and the shadow's step only when the last day
// does not end its row.
TEST(CalendarObject, MonthGridLinesBandAndShadows)
{
    CalendarDocument d;
    struct Case {
        const char* name;
        int year, month;
        int16_t outline, gridLines, band, shadow;
        bool step;
    } cases[] = {
        // December 2026 ends on a Thursday; January 2022 ends on a Monday; July 2023 on Monday.
        {"outlined", 2026, 11, 1, 2, 1, 2, false},
        {"open ending mid-row", 2026, 11, 0, 2, 2, 5, true},
        {"open ending on Saturday", 2022, 3, 0, 2, 1, 1, false},  // April 2022 ends on a Saturday
        {"horizontal only", 2023, 6, 1, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalendarInfo info = Info(CALENDAR_MONTH, c.year, c.month);
        info.outline = c.outline, info.gridLines = c.gridLines, info.weekdayBand = c.band, info.shadow = c.shadow;
        info.colour = 0x00FF0000;  // cyan
        auto calendar = d.Make(info);
        ASSERT_NE(calendar, nullptr);
        const CCalendarLayout& l = calendar->m_layout;
        CGroupObject* decor = calendar->FindGroup(CALENDAR_GROUP_DECOR);
        const RECT& g = l.grid;
        int vertical = 0, horizontal = 0;
        for (CPageObject* m : Members(decor, CALENDAR_MEMBER_LINES)) {
            auto* fill = dynamic_cast<CFillObject*>(m);
            ASSERT_NE(fill, nullptr);
            EXPECT_EQ(fill->m_fill.m_color, 0x00FF0000);
            const RECT b = m->GetBounds();
            EXPECT_TRUE(b.left >= g.left && b.right <= g.right && b.top >= g.top && b.bottom <= g.bottom);
            if (b.right - b.left == l.lineWidth && b.bottom - b.top > l.lineWidth)
                ++vertical;
            else if (b.bottom - b.top == l.lineWidth)
                ++horizontal;
        }
        if (c.outline) {
            // Four frame bars and the inner boundaries.
            EXPECT_EQ(vertical, 2 + (c.gridLines == 2 ? l.columns - 1 : 0));
            EXPECT_EQ(horizontal, 2 + l.rows - 1);
        } else {
            EXPECT_EQ(vertical, c.gridLines == 2 ? l.columns + 1 : 0);
            EXPECT_EQ(horizontal, l.rows + 1);
        }
        const auto band = Members(decor, CALENDAR_MEMBER_BAND);
        EXPECT_EQ(band.size(), c.band == 0 ? 0u : c.band == 1 ? 4u : 1u);
        const auto shadow = Members(decor, CALENDAR_MEMBER_SHADOW);
        if (!c.shadow) {
            EXPECT_TRUE(shadow.empty());
            continue;
        }
        int steps = 0, white = 0;
        for (CPageObject* m : shadow) {
            const RECT b = m->GetBounds();
            auto* fill = dynamic_cast<CFillObject*>(m);
            if (fill->m_fill.m_tint == 100) {
                ++white;
                continue;
            }
            EXPECT_EQ(fill->m_fill.m_tint, l.shadowTint);
            // Shadows lie right of or below the cells they follow, never over the grid.
            EXPECT_TRUE(b.left >= g.right || b.top >= g.bottom || b.top == g.top + (l.rows - 1) * l.rowHeight ||
                        b.top == l.band.bottom)
                << b.left << "," << b.top;
            if (b.top == g.top + (l.rows - 1) * l.rowHeight)
                ++steps;
        }
        EXPECT_EQ(steps, c.step ? 2 : 0);
        EXPECT_EQ(white, !c.outline && c.band ? 1 : 0);
    }
}

// The week layouts: one row a day, labels of the row's weekday, kind 1 numbered and cut at the
// label column, kind 2 empty.
TEST(CalendarObject, WeekLayouts)
{
    CalendarDocument d;
    // The second week of December 2026 (Sunday first): 6 to 12 December, Sunday to Saturday.
    CCalendarInfo info = Info(CALENDAR_WEEK, 2026, 11);
    info.week = 1;
    info.nameForm = 2;
    auto week = d.Make(info);
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(d.CellTexts(week.get()), (std::vector<std::string>{"6", "7", "8", "9", "10", "11", "12"}));
    CGroupObject* decor = week->FindGroup(CALENDAR_GROUP_DECOR);
    std::vector<std::string> labels;
    for (int i = 0; i < 7; ++i) {
        auto members = Members(decor, CALENDAR_MEMBER_FIRST_LABEL + i);
        ASSERT_EQ(members.size(), 1u);
        labels.push_back(d.FrameText(dynamic_cast<CTextFrameObject*>(members[0])));
        const RECT cell = week->GetDayCell(i)->GetRect();
        EXPECT_EQ(cell.left, week->m_layout.band.right);
        EXPECT_NE(week->GetDayCell(i)->m_common.m_objectFlags & OBJECT_KEEP_FRAME_SIZE, 0);
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}));

    // Weekdays without dates, Tuesday to Thursday, first letters.
    CCalendarInfo plain = Info(CALENDAR_WEEKDAYS, 2026, 11, 2, 4);
    plain.nameForm = 0;
    auto weekdays = d.Make(plain);
    ASSERT_NE(weekdays, nullptr);
    EXPECT_EQ(d.CellTexts(weekdays.get()), (std::vector<std::string>{"", "", ""}));
    labels.clear();
    for (int i = 0; i < 3; ++i)
        labels.push_back(d.FrameText(
            dynamic_cast<CTextFrameObject*>(Members(weekdays->FindGroup(10), CALENDAR_MEMBER_FIRST_LABEL + i)[0])));
    EXPECT_EQ(labels, (std::vector<std::string>{"T", "W", "T"}));
    EXPECT_EQ(weekdays->GetDayCell(0)->GetRect().left, weekdays->m_layout.grid.left);
}

// Labels shrink until the widest name fits its column, never below ten points. The test
// server's characters are ten document units a point wide.
TEST(CalendarObject, WeekdayLabelsAreFittedToTheColumns)
{
    CalendarDocument d;
    struct Case {
        const char* name;
        LONG width;
        int16_t form;
        LONG points;  // expected size, whole points
    } cases[] = {
        {"three letters fit", 19800, 1, -1},  // the band's own size
        {"whole names shrink", 8400, 2, 0},  // "Wednesday" over a column
        {"never below ten", 7000, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalendarInfo info = Info(CALENDAR_MONTH, 2026, 11);
        info.nameForm = c.form;
        auto calendar = d.Make(info, RECT{0, 0, c.width, 15300});
        ASSERT_NE(calendar, nullptr);
        const CCalendarLayout& l = calendar->m_layout;
        const LONG size = calendar->m_labelStyle.m_size;
        if (c.points < 0)
            EXPECT_EQ(size, l.labelPointSize << 16);
        else if (c.points > 0)
            EXPECT_EQ(size, c.points << 16);
        else {
            EXPECT_LT(size, l.labelPointSize << 16);
            EXPECT_GT(size, 10 << 16);
            // "Wednesday": nine characters.
            const LONG width = static_cast<LONG>(int64_t(size) * 10 * 9 >> 16);
            EXPECT_LE(width, l.columnWidth);
            EXPECT_GT(width, l.columnWidth * 9 / 10);
        }
    }
}

// Damaged or impossible descriptions: the builder's errors, and no object.
TEST(CalendarObject, BadDescriptionsAreRefused)
{
    CalendarDocument d;
    struct Case {
        const char* name;
        CCalendarInfo info;
        RECT rect;
        ERRORCODE error;
    } cases[] = {
        {"kind 3", [] { auto i = Info(CALENDAR_MONTH, 2000, 0); i.kind = 3; return i; }(), kPage,
         ERRORCODE_TypeOutOfRange},
        {"year 3000", Info(CALENDAR_MONTH, 3000, 0), kPage, ERRORCODE_OutOfRange},
        {"month 12", Info(CALENDAR_MONTH, 2000, 12), kPage, ERRORCODE_OutOfRange},
        {"shadow kind 7",
         [] {
             auto i = Info(CALENDAR_MONTH, 2000, 0);
             i.outline = 1, i.shadow = 7;
             return i;
         }(),
         kPage, ERRORCODE_Unexpected},
        {"no room", Info(CALENDAR_MONTH, 2000, 0), RECT{0, 0, 900, 900}, ERRORCODE_NotOpen},
        {"beyond 16,000 inches", Info(CALENDAR_MONTH, 2000, 0), RECT{0, 0, 19800, 28800001}, ERRORCODE_OutOfRange},
        {"below the origin's limit", Info(CALENDAR_WEEK, 2000, 0), RECT{-2147483647 - 1, 0, 19800, 15300},
         ERRORCODE_OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ERRORCODE error = 0;
        auto calendar = d.Make(c.info, c.rect, 1, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(calendar, nullptr);
    }
    // Without its builder a calendar is refused, not made empty.
    SetCalendarBuildFunction(nullptr);
    ERRORCODE error = 0;
    auto unbuilt = d.Make(Info(CALENDAR_MONTH, 2000, 0), kPage, 1, &error);
    RegisterCalendarObjectTypes();
    EXPECT_EQ(error, ERRORCODE_NoCreator);
    EXPECT_EQ(unbuilt, nullptr);
}

// A new day text takes the size of its cell: cell height x 54 / 18000 points in a month grid,
// twice that (x 54 / 9000) in the week layouts, whose cells are rows of their own.
TEST(CalendarObject, NewDayTextsOfMonthsAndWeeksTakeTheirSizeFromTheCell)
{
    CalendarDocument d;
    CCalendarInfo week = Info(CALENDAR_WEEK, 2026, 11);
    week.week = 1;
    for (const CCalendarInfo& info : {Info(CALENDAR_MONTH, 2026, 0), week}) {
        const bool month = info.kind == CALENDAR_MONTH;
        SCOPED_TRACE(month ? "month" : "week");
        auto calendar = d.Make(info);
        ASSERT_NE(calendar, nullptr);
        CTextFrameObject* text = calendar->GetDayText(3, TRUE);
        ASSERT_NE(text, nullptr);
        const RECT cell = calendar->DayCellRect(calendar->GetDayCell(3));
        const LONG points = (cell.bottom - cell.top) * 54 / (month ? 18000 : 9000);
        ASSERT_GT(points, 1);
        CTextRecord* record = text->GetTextRecord();
        ASSERT_NE(record, nullptr);
        CTextStyle style(d.doc.db.get());
        record->GetParagraphStyle(0, style, TRUE);
        ReleaseRecord(record);
        EXPECT_EQ(style.m_size, points << 16);
        EXPECT_EQ(style.m_nominalSize, points << 16);
    }
}

// Day texts and pictures belong to days by index: a text made once, a shorter month hides and
// parks the days it lacks, a longer one brings them back into their cells.
TEST(CalendarObject, DayContentIsKeptByIndexAcrossMonths)
{
    CalendarDocument d;
    auto calendar = d.Make(Info(CALENDAR_MONTH, 2026, 0));  // January: 31 days
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->GetDayCell(-1), nullptr);
    EXPECT_EQ(calendar->SetCurrentDay(40), nullptr);
    EXPECT_EQ(calendar->m_currentDay, -1);
    ASSERT_NE(calendar->SetCurrentDay(200 + 3), nullptr);
    EXPECT_EQ(calendar->m_currentDay, 3);
    EXPECT_EQ(calendar->GetDayCell(-1), calendar->GetDayCell(3));

    CTextFrameObject* early = calendar->GetDayText(2, TRUE);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(calendar->GetDayText(2, TRUE), early);
    EXPECT_EQ(early->m_common.m_memberNumber, 402);
    d.SetText(early, "Dentist");
    CTextFrameObject* late = calendar->GetDayText(30, TRUE);
    ASSERT_NE(late, nullptr);
    d.SetText(late, "Party");
    EXPECT_EQ(calendar->GetDayText(31, TRUE), nullptr);
    // A fill stands in for a picture: it has no natural size and takes the cell.
    FillDescription fd{RECT{0, 0, 100, 100}};
    CDocumentObject* made = nullptr;
    ASSERT_EQ(d.doc.db->CallObjectCreator(OBJECT_FILL, reinterpret_cast<LPARAM>(&fd), &made), 0);
    auto* picture = static_cast<CPageObject*>(made);
    ASSERT_EQ(calendar->SetDayPicture(picture, 29, FALSE), 0);

    const auto cellOf = [&](int i) { return calendar->DayCellRect(calendar->GetDayCell(i)); };
    const auto rectOf = [](CPageObject* o) { return static_cast<CPlacedObject*>(o)->GetRect(); };
    EXPECT_TRUE(SameRect(rectOf(late), cellOf(30)));
    EXPECT_TRUE(SameRect(rectOf(picture), cellOf(29)));

    calendar->m_info.month = 1;  // February 2026: 28 days
    ASSERT_EQ(calendar->RebuildGrid(0), 0);
    EXPECT_EQ(calendar->m_layout.dayCells, 28);
    EXPECT_EQ(d.FrameText(calendar->GetTitleText()), "January 2026");  // value 0 keeps the title
    EXPECT_TRUE(SameRect(rectOf(early), cellOf(2)));
    for (CPageObject* parked : {static_cast<CPageObject*>(late), picture}) {
        EXPECT_NE(parked->m_common.m_objectFlags & OBJECT_OUTSIDE_GROUP, 0);
        EXPECT_TRUE(SameRect(rectOf(parked), (RECT{0, 0, 1800, 1800})));
    }
    EXPECT_EQ(calendar->GetDayText(30, FALSE), nullptr);

    calendar->m_info.month = 2;  // March: 31 days again
    ASSERT_EQ(calendar->RebuildGrid(1), 0);
    EXPECT_EQ(d.FrameText(calendar->GetTitleText()), "March 2026");
    EXPECT_EQ(calendar->GetDayText(30, FALSE), late);
    EXPECT_EQ(d.FrameText(late), "Party");
    EXPECT_EQ(late->m_common.m_objectFlags & OBJECT_OUTSIDE_GROUP, 0);
    EXPECT_TRUE(SameRect(rectOf(late), cellOf(30)));
    EXPECT_TRUE(SameRect(rectOf(picture), cellOf(29)));
    EXPECT_EQ(d.FrameText(calendar->GetDayText(2, FALSE)), "Dentist");

    // Placed again where it stands, with day content in both content groups, the calendar
    // keeps its rectangle and its cells.
    const CCalendarLayout before = calendar->m_layout;
    for (int i = 0; i < 2; ++i)
        calendar->PlaceInRect(nullptr, 0);
    EXPECT_TRUE(SameRect(calendar->m_calendarRect, kPage));
    EXPECT_TRUE(SameRect(calendar->m_layout.grid, before.grid));
    EXPECT_TRUE(SameRect(rectOf(late), cellOf(30)));

    EXPECT_EQ(calendar->RemoveDayText(30, FALSE), late);
    EXPECT_EQ(calendar->GetDayText(30, FALSE), nullptr);
    late->ReleaseReferences();
    delete late;
    EXPECT_EQ(calendar->RemoveDayPicture(29, TRUE), nullptr);
    EXPECT_EQ(calendar->GetDayPicture(29), nullptr);
}

// A calendar with day texts stored and read back, moved to another month and back: every
// day's text comes back to its index. A description of version 0 with character formats is
// read and written again as version 1.
TEST(CalendarObject, StoredAndReadBack)
{
    CalendarDocument d;
    CCalendarInfo info = Info(CALENDAR_MONTH, 2024, 0);
    info.outline = 1, info.shadow = 4, info.colour = 0x0000FF00;
    auto calendar = d.Make(info);
    ASSERT_NE(calendar, nullptr);
    for (int day : {0, 14, 30})
        d.SetText(calendar->GetDayText(day, TRUE), "day " + std::to_string(day));
    calendar->m_dayStyle.m_bold = 1;

    CByteVectorDevice device;
    ASSERT_EQ(calendar->Write(&device), 0);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CalendarDocument::Calendar back(new CCalendarObject(d.doc.db.get()));
    ASSERT_EQ(back->Read(&device), 0);
    EXPECT_EQ(back->m_info.year, 2024);
    EXPECT_EQ(back->m_info.colour, 0x0000FF00u);
    EXPECT_EQ(back->m_info.shadow, 4);
    EXPECT_EQ(back->m_dayStyle.m_bold, 1);
    EXPECT_EQ(back->m_layout.dayCells, 31);
    EXPECT_EQ(d.CellTexts(back.get()), d.CellTexts(calendar.get()));
    ASSERT_NE(back->GetDayCell(5), nullptr);
    EXPECT_EQ(back->GetDayCell(5)->m_calendar, back.get());

    back->m_info.month = 1;  // February 2024: 29 days
    ASSERT_EQ(back->RebuildGrid(1), 0);
    back->m_info.month = 0;
    ASSERT_EQ(back->RebuildGrid(1), 0);
    for (int day : {0, 14, 30}) {
        CTextFrameObject* text = back->GetDayText(day, FALSE);
        ASSERT_NE(text, nullptr) << day;
        EXPECT_EQ(d.FrameText(text), "day " + std::to_string(day));
    }

    // The same calendar as an older version wrote it: a description of version 0, then two
    // character formats (20 and 9 points) in place of the styles.
    const std::vector<uint8_t>& bytes = device.Bytes();
    const size_t trailer = 2 + CCalendarInfo::kStoredSize +
                           static_cast<size_t>(calendar->m_labelStyle.GetStoredSize(&device) +
                                               calendar->m_dayStyle.GetStoredSize(&device));
    ASSERT_GT(bytes.size(), trailer);
    const size_t prefix = bytes.size() - trailer;
    ASSERT_EQ(GetWord(bytes.data() + prefix), CCalendarInfo::kStoredSize);
    CByteVectorDevice olderDevice(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(prefix)));
    ASSERT_EQ(olderDevice.Seek(0, 2), 0);
    CCalendarInfo zero = info;
    zero.version = 0;
    uint8_t block[CCalendarInfo::kStoredSize];
    zero.Store(block);
    ASSERT_EQ(olderDevice.WriteSized(block, sizeof block), 0);
    for (LONG points : {20, 9}) {
        CCharacterFormat format(d.doc.db.get());
        format.SetLong(6, points << 16);
        format.SetLong(10, points << 16);
        ASSERT_EQ(format.Write(&olderDevice), 0);
    }
    ASSERT_EQ(olderDevice.Seek(0, 0), 0);
    CalendarDocument::Calendar converted(new CCalendarObject(d.doc.db.get()));
    ASSERT_EQ(converted->Read(&olderDevice), 0);
    EXPECT_EQ(converted->m_info.version, 1);
    EXPECT_EQ(converted->m_labelStyle.m_size, 20 << 16);
    EXPECT_EQ(converted->m_dayStyle.m_size, 9 << 16);
    EXPECT_EQ(d.CellTexts(converted.get()), d.CellTexts(calendar.get()));
    CByteVectorDevice again;
    ASSERT_EQ(converted->Write(&again), 0);
    EXPECT_EQ(GetWord(again.Bytes().data() + prefix + 2 + 26), 1);

    // Cut anywhere in the calendar's own part, the stored form is refused.
    for (size_t cut : {prefix + 1, prefix + 20, bytes.size() - 1}) {
        CByteVectorDevice shortDevice(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        CalendarDocument::Calendar partial(new CCalendarObject(d.doc.db.get()));
        EXPECT_NE(partial->Read(&shortDevice), 0) << cut;
    }
}


// Hits go to the day cells first, then the title; anywhere else in the bounds to the calendar.
// A day dropped on another copies its text there and leaves the target's own to the caller;
// a drop on itself or beside the cells changes nothing.
TEST(CalendarObject, HitsAndDrops)
{
    CalendarDocument d;
    auto calendar = d.Make(Info(CALENDAR_MONTH, 2026, 11));
    ASSERT_NE(calendar, nullptr);
    const auto centre = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    CPageObject* hit = nullptr;
    ASSERT_TRUE(calendar->HitTest(centre(calendar->GetDayCell(4)->GetRect()), nullptr, &hit));
    EXPECT_EQ(hit, calendar->GetDayCell(4));
    ASSERT_TRUE(calendar->HitTest(centre(calendar->GetTitleText()->GetRect()), nullptr, &hit));
    EXPECT_EQ(hit, calendar->GetTitleText());
    ASSERT_TRUE(calendar->HitTest(POINT{100, 15000}, nullptr, &hit));
    EXPECT_EQ(hit, calendar.get());
    EXPECT_FALSE(calendar->HitTest(POINT{-100, 100}, nullptr, nullptr));

    d.SetText(calendar->GetDayText(3, TRUE), "Lunch");
    CTextFrameObject* before = calendar->GetDayText(10, TRUE);
    d.SetText(before, "Old");
    EXPECT_EQ(calendar->DropDay(3, 3), 0);
    EXPECT_EQ(calendar->DropDay(3, 10), 1);
    EXPECT_EQ(d.FrameText(calendar->GetDayText(10, FALSE)), "Lunch");
    EXPECT_EQ(d.FrameText(calendar->GetDayText(3, FALSE)), "Lunch");
    EXPECT_NE(calendar->GetDayText(10, FALSE), calendar->GetDayText(3, FALSE));
    EXPECT_EQ(calendar->m_currentDay, 10);
    ASSERT_EQ(calendar->m_displaced.First(), before);
    EXPECT_TRUE(SameRect(calendar->GetDayText(10, FALSE)->GetRect(),
                          calendar->DayCellRect(calendar->GetDayCell(10))));

    // Dragging day 3's cell (a Friday) one column on and letting go there.
    CCalendarTextFrame* cell = calendar->GetDayCell(3);
    const RECT home = cell->GetRect();
    MoveDrag drag;
    drag.m_object = cell;
    cell->TrackMove(drag);
    drag.m_phase = DRAG_MOVE;
    drag.m_dx = calendar->m_layout.columnWidth;
    cell->TrackMove(drag);
    drag.m_phase = DRAG_DROP;
    drag.m_dx = 0;
    EXPECT_EQ(cell->TrackMove(drag), 1);
    EXPECT_TRUE(SameRect(cell->GetRect(), home));
    ASSERT_NE(calendar->GetDayText(4, FALSE), nullptr);
    EXPECT_EQ(d.FrameText(calendar->GetDayText(4, FALSE)), "Lunch");
    EXPECT_EQ(calendar->m_currentDay, 4);

    // Let go beyond the grid: nothing dropped.
    drag.m_phase = DRAG_BEGIN;
    cell->TrackMove(drag);
    drag.m_phase = DRAG_DROP;
    drag.m_dx = 40000;
    EXPECT_EQ(cell->TrackMove(drag), 0);
    EXPECT_EQ(calendar->m_currentDay, 4);

    CPageObject* place = nullptr;
    EXPECT_EQ(cell->GetDefaultValue1(nullptr), 0);
    EXPECT_EQ(cell->GetDefaultValue1(&place), 100);
    EXPECT_EQ(place, cell);
    EXPECT_EQ(cell->GetDefaultValue2(&place), 101);
}

class CalendarDrawing : public RealFontTest {};

// Month grids and week layouts of every kind drawn at 48 dpi and compared with the pictures
// kept beside the tests.
TEST_F(CalendarDrawing, KindsDrawnIntoADib)
{
    struct Case {
        const char* name;
        CCalendarInfo info;
    };
    const auto with = [](CCalendarInfo i, int16_t outline, int16_t lines, int16_t band, int16_t shadow,
                         uint32_t colour) {
        i.outline = outline, i.gridLines = lines, i.weekdayBand = band, i.shadow = shadow, i.colour = colour;
        return i;
    };
    CCalendarInfo week = Info(CALENDAR_WEEK, 2026, 11);
    week.week = 2;
    week.nameForm = 2;
    const Case cases[] = {
        {"calendar_month_outlined", with(Info(CALENDAR_MONTH, 2026, 11), 1, 2, 1, 2, 0xFF000000)},
        {"calendar_month_open", with(Info(CALENDAR_MONTH, 1752, 8), 0, 2, 2, 5, 0x00FF0000)},
        {"calendar_month_workdays", with(Info(CALENDAR_MONTH, 2026, 1, 1, 5), 0, 1, 1, 0, 0xFF000000)},
        {"calendar_week", with(week, 1, 2, 2, 3, 0x0000FF00)},
        {"calendar_weekdays", with(Info(CALENDAR_WEEKDAYS, 2026, 0, 1, 5), 0, 1, 1, 4, 0x00FFFF00)},
    };
    ScopedTempDir dir("orv-calendar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalendarTypesRegistered registered;
        FrameTypesRegistered frameTypes;
        RealFontDatabase doc(&CreateRecordOf<CBlobRecord>);
        CalendarCreation creation{&c.info, kPage, 1};
        CDocumentObject* made = nullptr;
        ASSERT_EQ(doc.db->CallObjectCreator(OBJECT_CALENDAR, reinterpret_cast<LPARAM>(&creation), &made), 0);
        std::unique_ptr<CCalendarObject, CalendarDocument::Deleter> calendar(static_cast<CCalendarObject*>(made));
        DibContext dib(528, 408, 1, 2);
        dib.rc.m_docClipRect = kPage;
        ASSERT_EQ(calendar->Draw(&dib.rc, &kPage, nullptr, nullptr, 0), nullptr);
        const std::string name = std::string(c.name) + ".png";
        const std::string shot = (dir.path() / name).string();
        ASSERT_TRUE(WriteBitmapPng(dib.target.Hdc(), shot.c_str()));
        orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/text/calendar/fixtures/" + name);
    }
}

// A selected day cell shows an inverted frame three pixels wide; asked for marks it does not
// have, or turned, it draws nothing.
TEST(CalendarObject, DayCellSelectionFrame)
{
    CalendarDocument d;
    auto calendar = d.Make(Info(CALENDAR_MONTH, 2026, 11));
    ASSERT_NE(calendar, nullptr);
    CCalendarTextFrame* cell = calendar->GetDayCell(8);
    ASSERT_NE(cell, nullptr);
    RECT device = cell->GetRect();
    DibContext probe(528, 408, 1, 2);
    probe.rc.MapRectToDevice(device, TRUE);
    const auto drawn = [&](WORD flags, double angle) {
        DibContext dib(528, 408, 1, 2);
        cell->m_common.m_angle = angle;
        const BOOL result = cell->DrawHandles(&dib.rc, flags);
        cell->m_common.m_angle = 0.0;
        std::vector<COLORREF> edge;
        for (int i = 0; i < 4; ++i)
            edge.push_back(dib.target.Pixel(device.left + i, (device.top + device.bottom) / 2));
        edge.push_back(dib.target.Pixel((device.left + device.right) / 2, (device.top + device.bottom) / 2));
        edge.push_back(dib.target.Pixel((device.left + device.right) / 2, device.bottom - 1));
        return std::pair{result, edge};
    };
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    EXPECT_EQ(drawn(HANDLE_OUTLINE, 0.0),
              std::pair(BOOL(1), std::vector<COLORREF>{black, black, black, white, white, black}));
    EXPECT_EQ(drawn(HANDLE_ROTATE, 0.0),
              std::pair(BOOL(0), std::vector<COLORREF>{white, white, white, white, white, white}));
    EXPECT_EQ(drawn(HANDLE_OUTLINE, 0.5),
              std::pair(BOOL(0), std::vector<COLORREF>{white, white, white, white, white, white}));
}

// A day picture of a natural size is placed by the cell's inset area: in a month grid against
// the bottom of the cell moved in by the line, in a week layout in the right part of the row.
TEST(CalendarObject, DayPicturesOfANaturalSizeSitInTheirCells)
{
    CalendarDocument d;
    for (int16_t kind : {CALENDAR_MONTH, CALENDAR_WEEK}) {
        SCOPED_TRACE(kind);
        auto calendar = d.Make(Info(kind, 2026, 11));
        ASSERT_NE(calendar, nullptr);
        // A group answers its frame's size as its natural size.
        RECT frame{0, 0, 1000, 500};
        CDocumentObject* made = nullptr;
        ASSERT_EQ(d.doc.db->CallObjectCreator(OBJECT_GROUP, reinterpret_cast<LPARAM>(&frame), &made), 0);
        auto* picture = static_cast<CGroupObject*>(made);
        ASSERT_EQ(calendar->SetDayPicture(picture, 1, FALSE), 0);
        RECT cell = calendar->DayCellRect(calendar->GetDayCell(1));
        const RECT r = picture->GetRect();
        // The area the picture may take, and the picture in it at its own proportions,
        // touching the area on two opposite sides.
        RECT area = cell;
        if (kind == CALENDAR_MONTH) {
            area.left += 25, area.right += 25, area.top += 25, area.bottom += 25;
        } else {
            const LONG w = cell.right - cell.left, h = cell.bottom - cell.top;
            area = RECT{cell.left + w * 494 / 1000, cell.top + h * 150 / 1000, cell.left + w * 950 / 1000,
                        cell.top + h * 950 / 1000};
        }
        EXPECT_GE(r.left, area.left - 1);
        EXPECT_LE(r.right, area.right + 1);
        EXPECT_GE(r.top, area.top - 1);
        EXPECT_LE(r.bottom, area.bottom + 1);
        EXPECT_NEAR(double(r.right - r.left) / double(r.bottom - r.top), 2.0, 0.01);
        const bool fillsWidth = std::abs((r.right - r.left) - (area.right - area.left)) <= 2;
        const bool fillsHeight = std::abs((r.bottom - r.top) - (area.bottom - area.top)) <= 2;
        EXPECT_TRUE(fillsWidth || fillsHeight);
        if (kind == CALENDAR_MONTH)
            EXPECT_EQ(r.bottom, area.bottom);  // against the bottom
        else
            EXPECT_LE(std::abs((r.left + r.right) - (area.left + area.right)), 2);  // centred
        EXPECT_EQ(picture->m_common.m_memberNumber, 301);
        EXPECT_EQ(picture->m_common.m_handleFlags, HANDLE_OUTLINE);
    }
}
