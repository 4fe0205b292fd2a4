// Building a calendar's members from its description and layout: the four member groups, the
// title, the lines, band and shadows, the fitted weekday labels and one cell per shown day.
#include "text/calendar/calendarbuild.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pageobjects/fillobject.h"
#include "pageobjects/shapeobject.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "text/calendar/calendarobject.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/textserver.h"

namespace {

constexpr LONG kPoint = 0x10000;  // one point in a style's 16.16 size
constexpr LONG kMinimumLabelSize = 10 * kPoint;

// Used when the resources have no string for a month. The index is the month counted from 0.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// The index 0 is Sunday, which is also how the calendar's weekday numbers count.
const char* const kWeekdayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Loads a name from the resources and falls back to the built-in one when the buffer is still
// empty. Callers clear the first byte beforehand, so that the test does not read an unset buffer.
void NameOf(UINT id, const char* fallback, char* buffer, int size)
{
    if (size <= 0)
        return;
    LoadObjectString(id, buffer, size);
    if (!buffer[0]) {
        // strncpy writes no terminator when the name is cut, so the last byte is set by hand.
        std::strncpy(buffer, fallback, static_cast<size_t>(size) - 1);
        buffer[size - 1] = 0;
    }
}

// Picks the error to report once a creation has failed. A creator can return no error and still
// give no usable object; then the database's last error is taken, or out of memory if there is
// none, so the failure is not reported as success.
ERRORCODE CreationError(CDocumentDatabase* database, ERRORCODE made)
{
    if (made)
        return made;
    return database->m_lastError ? database->m_lastError : ERRORCODE_OutOfMemory;
}

// Gets rid of an object that never joined a group. Its references are released before it is
// deleted, and null is accepted.
void Discard(CDocumentObject* object)
{
    if (object) {
        object->ReleaseReferences();
        delete object;
    }
}

// A point size as a style's 16.16 size, from one point to the largest the size holds.
LONG PointsToSize(LONG points) { return std::clamp<LONG>(points, 1, 0x7FFF) * kPoint; }

// Makes one filled rectangle through the database's creator for fills and puts it into the group.
// The creator gets the description by address, and that is a local which ends with this call. On
// failure nothing is added to the group.
ERRORCODE AddFill(CCalendarObject* calendar, CGroupObject* group, const RECT& rect, WORD tint, LONG colour,
                  int16_t member)
{
    FillDescription description;
    description.m_rect = rect;
    description.m_tint = tint;
    description.m_color = colour;
    CDocumentObject* made = nullptr;
    const ERRORCODE error =
        calendar->m_database->CallObjectCreator(OBJECT_FILL, reinterpret_cast<LPARAM>(&description), &made);
    auto* fill = dynamic_cast<CPageObject*>(made);
    // An object may have been made even though an error came back, or it may be no page object, so
    // both cases discard it.
    if (error || !fill) {
        Discard(made);
        return CreationError(calendar->m_database, error);
    }
    fill->m_common.m_handleFlags = 0;
    fill->m_common.m_objectFlags |= OBJECT_NOT_PICKABLE;
    // The number tells which part of the calendar the fill belongs to. It is not unique: the four
    // bars of a frame share one.
    fill->m_common.m_memberNumber = member;
    group->AddMember(fill);
    return ERRORCODE_None;
}

// Four bars of the width along the rectangle's edges.
ERRORCODE AddFrame(CCalendarObject* calendar, CGroupObject* group, const RECT& r, WORD tint, LONG colour,
                   int16_t member, LONG width)
{
    // The upright bars run the full height, so each corner is covered twice, in the same tint and
    // colour. If one bar fails, those before it stay in the group.
    const RECT bars[4] = {{r.left, r.top, r.right, r.top + width},
                          {r.left, r.bottom - width, r.right, r.bottom},
                          {r.left, r.top, r.left + width, r.bottom},
                          {r.right - width, r.top, r.right, r.bottom}};
    for (const RECT& bar : bars)
        if (const ERRORCODE error = AddFill(calendar, group, bar, tint, colour, member))
            return error;
    return ERRORCODE_None;
}

}  // namespace

// Months count from 0. A number out of range gives an empty string, and a buffer without room is
// left untouched.
void GetMonthName(int month, char* buffer, int size)
{
    if (size <= 0)
        return;
    buffer[0] = 0;
    if (month >= 0 && month < 12)
        NameOf(IDS_CALENDAR_FIRST_MONTH + static_cast<UINT>(month), kMonthNames[month], buffer, size);
}

// Works as GetMonthName does, with 0 for Sunday. ShortName wraps its number before it calls here.
void GetWeekdayName(int weekday, char* buffer, int size)
{
    if (size <= 0)
        return;
    buffer[0] = 0;
    if (weekday >= 0 && weekday < 7)
        NameOf(IDS_CALENDAR_FIRST_WEEKDAY + static_cast<UINT>(weekday), kWeekdayNames[weekday], buffer, size);
}

namespace {

// Form 0 gives the first letter, form 1 the first three and any other the whole name. The double
// remainder also wraps negative numbers into the week: 8 becomes 1 and -1 becomes 6.
std::string ShortName(int weekday, int16_t form)
{
    char name[64];
    GetWeekdayName(((weekday % 7) + 7) % 7, name, sizeof name);
    std::string s = name;
    if (form == 0)
        s = s.substr(0, 1);
    else if (form == 1)
        s = s.substr(0, 3);
    return s;
}

// Adds up the advances in 64 bits and holds the sum at the largest LONG. Characters go through
// BYTE, so that codes above 127 do not turn negative.
LONG TextWidth(CTextServer* server, const CTextStyle& style, const std::string& s)
{
    int64_t width = 0;
    for (char c : s)
        width += server->GetCharacterAdvance(&style, static_cast<BYTE>(c));
    return static_cast<LONG>(std::min<int64_t>(width, 0x7FFFFFFF));
}

// Shrinks the style's size until every name fits the width, never below ten points.
void FitLabels(CDocumentDatabase* database, CTextStyle& style, const std::vector<std::string>& names, LONG width)
{
    // Without a text server or a positive width nothing can be measured, and the style keeps its
    // size.
    CTextServer* server = GetTextServer(database);
    if (!server || width <= 0)
        return;
    // Each shrink makes the widest name fit up to rounding, so a few rounds settle it.
    for (int round = 0; round < 16; ++round) {
        BOOL shrunk = FALSE;
        for (const std::string& name : names) {
            // The advances are measured with the style's metrics, which have to follow each change
            // of size.
            style.UpdateMetrics();
            const LONG w = TextWidth(server, style, name);
            if (w <= width)
                continue;
            // Scales the size by the ratio of room to need: 20 points with a name 1200 wide in 900
            // units give 15 points. The product is taken in 64 bits, as a 16.16 size times a width
            // soon passes 32.
            const LONG size = static_cast<LONG>(int64_t(style.m_size) * width / w);
            // At the floor the fitting stops, even if a name is still too wide.
            if (size < kMinimumLabelSize) {
                style.m_size = style.m_nominalSize = kMinimumLabelSize;
                style.UpdateMetrics();
                return;
            }
            style.m_size = style.m_nominalSize = size;
            shrunk = TRUE;
            // The scan starts again with the first name, because the names measured so far were
            // measured at the old size.
            break;
        }
        if (!shrunk)
            return;
    }
}

void SetStyleSize(CTextStyle& style, LONG size)
{
    // The size and the nominal size are kept equal, and the metrics follow at once, so the style
    // can be used straight after.
    style.m_size = style.m_nominalSize = size;
    style.UpdateMetrics();
}

// Label colours: on a filled band a label of the band's colour turns white; anywhere else a
// white label turns black.
void SetLabelColour(CTextStyle& style, const CCalendarInfo& info, BOOL filledBand)
{
    // Colour 0 is white here and 0xFF000000 black. A label of some other colour keeps it.
    if (filledBand && static_cast<uint32_t>(style.m_color) == info.colour)
        style.m_color = 0;
    else if (!filledBand && style.m_color == 0)
        style.m_color = static_cast<LONG>(0xFF000000);
}

// Puts the month and year above the grid as a text frame in the decoration group. A title that is
// already there is left alone with its text and style, so building again does not add a second
// one.
ERRORCODE AddTitle(CCalendarObject* calendar, CGroupObject* decor, const CTextStyle* titleStyle)
{
    for (CPageObject* m = decor->m_members.First(); m; m = m->Next())
        if (m->GetType() == OBJECT_TEXT_FRAME && m->m_common.m_memberNumber == CALENDAR_MEMBER_TITLE)
            return ERRORCODE_None;
    const CCalendarLayout& l = calendar->m_layout;
    const RECT& c = calendar->m_calendarRect;
    CTextStyle style(calendar->m_database);
    if (titleStyle)
        style.Assign(*titleStyle);
    else
        style.SetDefault();
    // The title is 54 points for each 1800 units of height below the top margin of 450. A strip
    // 1050 high leaves 600, which gives 18 points; a strip with no height left gives the least
    // size, one point.
    SetStyleSize(style, PointsToSize((l.titleBottom - c.top - 450) * 54 / 1800));
    char month[64];
    GetMonthName(calendar->m_info.month, month, sizeof month);
    char title[96];
    std::snprintf(title, sizeof title, "%s %d", month, calendar->m_info.year);
    CTextFrameObject* frame = nullptr;
    const RECT rect{l.grid.left, c.top + 450, l.grid.right, l.titleBottom};
    // No group is passed, so the frame comes back unattached and is placed at the head of the
    // group's list below.
    if (const ERRORCODE error = AddCalendarTextMember(calendar, nullptr, rect, title, 1, 1, CALENDAR_MEMBER_TITLE, 8,
                                                      0x21, OBJECT_TEXT_FRAME, style, &frame))
        return error;
    frame->m_common.m_defaultValue1 = 2;
    frame->m_common.m_defaultValue2 = 0;
    decor->m_members.AddHead(frame);
    // The frame was put straight into the member list and not through AddMember, so its owner is
    // set by hand. EnsureGroups does the same for the groups.
    frame->m_pOwnerGroup = decor;
    return ERRORCODE_None;
}

// Makes just those of the four groups that are missing, so it can be called again on a calendar
// that has them. If memory runs out, the groups made so far stay in the calendar.
ERRORCODE EnsureGroups(CCalendarObject* calendar)
{
    // Each new group goes to the head of the list, so when all four are made the order is
    // reversed: the decoration group comes first and the cells last.
    for (WORD number : {CALENDAR_GROUP_CELLS, CALENDAR_GROUP_TEXTS, CALENDAR_GROUP_PICTURES, CALENDAR_GROUP_DECOR}) {
        if (calendar->FindGroup(number))
            continue;
        auto* group = new (std::nothrow) CGroupObject(calendar->m_database, &calendar->m_calendarRect);
        if (!group)
            return ERRORCODE_OutOfMemory;
        group->m_common.m_memberNumber = static_cast<int16_t>(number);
        group->m_common.m_handleFlags = 0;
        if (number == CALENDAR_GROUP_TEXTS || number == CALENDAR_GROUP_PICTURES)
            group->m_common.m_objectFlags |= OBJECT_NOT_PICKABLE;
        calendar->m_members.AddHead(group);
        group->m_pOwnerGroup = calendar;
    }
    return ERRORCODE_None;
}

// One label frame a name, in the calendar's label style, not pickable; centred both ways
// (align 1) or at the top left (align 0).
template <typename RectOf>
ERRORCODE AddLabels(CCalendarObject* calendar, CGroupObject* decor, const std::vector<std::string>& names,
                    int16_t align, RectOf rectOf)
{
    for (size_t i = 0; i < names.size(); ++i) {
        CTextFrameObject* label = nullptr;
        // The caller's function gives the rectangle for each index, which is how one loop serves
        // labels across the columns and labels down the rows. Member numbers count up from the
        // first label in the same order.
        if (const ERRORCODE e = AddCalendarTextMember(
                calendar, decor, rectOf(static_cast<int>(i)), names[i].c_str(), align, align,
                static_cast<int16_t>(CALENDAR_MEMBER_FIRST_LABEL + i), 0, 0, OBJECT_TEXT_FRAME, calendar->m_labelStyle,
                &label))
            return e;
        label->m_common.m_objectFlags |= OBJECT_NOT_PICKABLE;
    }
    return ERRORCODE_None;
}

// Callers simply count days on from the first one shown; CalendarDayLabel turns that count into
// the number to print.
std::string DayText(const CCalendarInfo& info, int day)
{
    return std::to_string(CalendarDayLabel(info.year, info.month, day));
}

}  // namespace

// Builds the calendar with days in columns and rows: title, band, lines and shadows first, then
// the weekday labels, then the day cells. The groups must exist, since the pointers are used
// without a check, and the layout must have been tested; BuildCalendarPicture does both before it
// calls. An error ends the build and leaves the members made so far in place.
ERRORCODE BuildCalendarGrid(const CTextStyle* titleStyle, CCalendarObject* calendar)
{
    const CCalendarInfo& info = calendar->m_info;
    const CCalendarLayout& l = calendar->m_layout;
    CGroupObject* decor = calendar->FindGroup(CALENDAR_GROUP_DECOR);
    CGroupObject* cells = calendar->FindGroup(CALENDAR_GROUP_CELLS);
    if (const ERRORCODE error = AddTitle(calendar, decor, titleStyle))
        return error;
    const LONG lw = l.lineWidth, so = l.shadowOffset;
    const LONG colour = static_cast<LONG>(info.colour);
    const LONG shadowColour = static_cast<LONG>(l.shadowColour);
    const WORD shadowTint = static_cast<WORD>(l.shadowTint);
    const RECT& g = l.grid;
    const RECT& b = l.band;
    ERRORCODE error = 0;
    // Once a fill has failed, later calls do nothing and the first error is kept. The long run of
    // fills below therefore needs just one check at its end.
    auto fill = [&](const RECT& r, WORD tint, LONG c, int16_t member) {
        if (!error)
            error = AddFill(calendar, decor, r, tint, c, member);
    };

    // Band style 1 is a frame in the calendar's colour, any other style a solid area.
    if (l.bandInForce) {
        if (info.weekdayBand == 1)
            error = AddFrame(calendar, decor, b, 0, colour, CALENDAR_MEMBER_BAND, lw);
        else
            fill(b, 0, colour, CALENDAR_MEMBER_BAND);
    }
    const LONG lastRowTop = g.top + (l.rows - 1) * l.rowHeight;
    // The right-hand shadow starts at the top of the band when there is one, so band and grid
    // throw a single shadow on that side.
    const LONG shadowTop = (l.bandInForce ? b.top : g.top) + so;
    if (l.outlineInForce) {
        if (!error)
            error = AddFrame(calendar, decor, g, 0, colour, CALENDAR_MEMBER_LINES, lw);
        // The frame has drawn the outer edges, so the inner lines run from 1 to one less than the
        // number of columns or rows. Style 2 draws lines both ways, style 1 just those between the
        // rows.
        if (info.gridLines == 2)
            for (int c = 1; c < l.columns; ++c) {
                const LONG x = g.left + c * l.columnWidth;
                fill(RECT{x, g.top, x + lw, g.bottom}, 0, colour, CALENDAR_MEMBER_LINES);
            }
        if (info.gridLines == 1 || info.gridLines == 2)
            for (int r = 1; r < l.rows; ++r) {
                const LONG y = g.top + r * l.rowHeight;
                fill(RECT{g.left, y, g.right, y + lw}, 0, colour, CALENDAR_MEMBER_LINES);
            }
        if (l.shadowInForce) {
            fill(RECT{g.right, shadowTop, g.right + so, g.bottom + so}, shadowTint, shadowColour,
                 CALENDAR_MEMBER_SHADOW);
            fill(RECT{g.left + so, g.bottom, g.right + so, g.bottom + so}, shadowTint, shadowColour,
                 CALENDAR_MEMBER_SHADOW);
        }
    } else {
        // The lines follow the used cells: no line left of the first day's column in the first
        // row, none right of the last day's in the last.
        const LONG lastDayRight = g.left + (l.lastColumn + 1) * l.columnWidth;
        if (info.gridLines == 2)
            for (int c = 0; c <= l.columns; ++c) {
                const LONG x = g.left + c * l.columnWidth;
                const LONG top = c < l.firstColumn ? g.top + l.rowHeight : g.top;
                const LONG bottom = c > l.lastColumn + 1 ? lastRowTop + lw : g.bottom;
                fill(RECT{x, top, x + lw, bottom}, 0, colour, CALENDAR_MEMBER_LINES);
            }
        if (info.gridLines == 1 || info.gridLines == 2)
            for (int r = 0; r <= l.rows; ++r) {
                const LONG y = g.top + r * l.rowHeight;
                LONG left = g.left, right = g.right;
                // Just the first and last row lines are shortened, and only together with column
                // lines. With style 1 they run the full width.
                if (info.gridLines == 2 && r == 0)
                    left = g.left + l.firstColumn * l.columnWidth;
                // The extra line width closes the corner with the upright line at the last day's
                // right edge.
                if (info.gridLines == 2 && r == l.rows)
                    right = lastDayRight + lw;
                fill(RECT{left, y, right, y + lw}, 0, colour, CALENDAR_MEMBER_LINES);
            }
        if (l.shadowInForce) {
            // When the last week does not fill its row, the grid's outline has a step at the lower
            // right, and the shadow has to follow it in separate strips.
            const BOOL step = l.lastColumn < l.columns - 1;
            const LONG rightBottom = step ? lastRowTop + so : g.bottom + so;
            fill(RECT{g.right, shadowTop, g.right + so, rightBottom}, shadowTint, shadowColour,
                 CALENDAR_MEMBER_SHADOW);
            LONG bottomRight = g.right + so;
            // With the last day's edge at 3000, a line width of 20 and an offset of 100, the
            // step's strips start at 3020 and the bottom strip ends at 3120. Without a step it
            // runs on to the grid's right edge plus the offset.
            if (step) {
                const LONG edge = lastDayRight + lw;
                fill(RECT{edge, lastRowTop, g.right + so, lastRowTop + so}, shadowTint, shadowColour,
                     CALENDAR_MEMBER_SHADOW);
                fill(RECT{edge, lastRowTop, edge + so, g.bottom + so}, shadowTint, shadowColour,
                     CALENDAR_MEMBER_SHADOW);
                bottomRight = edge + so;
            }
            fill(RECT{g.left + so, g.bottom, bottomRight, g.bottom + so}, shadowTint, shadowColour,
                 CALENDAR_MEMBER_SHADOW);
            if (l.bandInForce) {
                // These two come after the right-hand strip, which starts at the band's top and so
                // also crosses the gap between band and grid. The white piece has to cover it
                // there.
                fill(RECT{b.left + so, b.bottom, b.right + so, b.bottom + so}, shadowTint, shadowColour,
                     CALENDAR_MEMBER_SHADOW);
                // White under the band's shadow masks the grid's shadow in the gap below it.
                fill(RECT{b.right, b.bottom + so, b.right + so, b.bottom + 500}, 100, 0, CALENDAR_MEMBER_SHADOW);
            }
        }
    }
    if (error)
        return error;

    // Weekday labels over the columns, fitted to the column width.
    CTextStyle& labels = calendar->m_labelStyle;
    // This is a reference to the calendar's own style, so the size and colour settled here are the
    // ones AddLabels uses afterwards.
    SetStyleSize(labels, PointsToSize(l.labelPointSize));
    std::vector<std::string> names;
    // One name for each column, so a calendar with five columns gets five. The sum may run past
    // Saturday, and ShortName wraps it.
    for (int i = 0; i < l.columns; ++i)
        names.push_back(ShortName(info.firstWeekday + i, info.nameForm));
    FitLabels(calendar->m_database, labels, names, l.columnWidth);
    SetLabelColour(labels, info, l.bandInForce && info.weekdayBand == 2);
    if (const ERRORCODE e = AddLabels(calendar, decor, names, 1, [&](int i) {
            return RECT{b.left + i * l.columnWidth, b.top, b.left + (i + 1) * l.columnWidth, b.bottom};
        }))
        return e;

    // One cell per shown day in reading order, from the first day's column.
    SetStyleSize(calendar->m_dayStyle, PointsToSize(l.rowHeight * 12 / 1800));
    // A day number is centred both ways in a calendar without lines. With lines it moves to the
    // top of its cell, clear of the middle.
    const int16_t align = info.gridLines ? 2 : 1;
    const int16_t verticalAlign = info.gridLines ? 0 : 1;
    int day = l.firstDay, column = l.firstColumn, row = 0;
    for (int i = 0; i < l.dayCells; ++i) {
        const LONG left = g.left + column * l.columnWidth, top = g.top + row * l.rowHeight;
        const RECT r{left, top, left + l.columnWidth, top + l.rowHeight};
        // The cell's member number follows from its place in reading order. The temporary day text
        // lives until the call has returned, so its pointer holds for that long.
        if (const ERRORCODE e = AddCalendarTextMember(
                calendar, cells, r, DayText(info, day).c_str(), align, verticalAlign,
                static_cast<int16_t>(CALENDAR_GROUP_CELLS + i), 0, 0x29, OBJECT_CALENDAR_TEXT, calendar->m_dayStyle,
                nullptr))
            return e;
        ++day;
        if (++column == l.columns) {
            column = 0;
            ++row;
            // Skips the weekdays that have no column. With five columns, after Friday the 5th the
            // count stands at 6, and adding 2 makes the next row start with Monday the 8th. With
            // seven columns nothing is added.
            day += 7 - l.columns;
        }
    }
    return ERRORCODE_None;
}

// Builds the calendar with one row for each day, the weekday label and the day's cell side by side
// in it. The same groups and tested layout are needed as for BuildCalendarGrid, and errors are
// kept in the same way.
ERRORCODE BuildCalendarGridVariant(const CTextStyle* titleStyle, CCalendarObject* calendar)
{
    const CCalendarInfo& info = calendar->m_info;
    const CCalendarLayout& l = calendar->m_layout;
    CGroupObject* decor = calendar->FindGroup(CALENDAR_GROUP_DECOR);
    CGroupObject* cells = calendar->FindGroup(CALENDAR_GROUP_CELLS);
    if (const ERRORCODE error = AddTitle(calendar, decor, titleStyle))
        return error;
    const LONG lw = l.lineWidth, so = l.shadowOffset;
    const LONG colour = static_cast<LONG>(info.colour);
    const RECT& g = l.grid;
    const RECT& b = l.band;
    const BOOL filledBand = l.bandInForce && info.weekdayBand == 2;
    ERRORCODE error = 0;
    auto fill = [&](const RECT& r, WORD tint, LONG c, int16_t member) {
        if (!error)
            error = AddFill(calendar, decor, r, tint, c, member);
    };
    if (l.outlineInForce)
        error = AddFrame(calendar, decor, g, 0, colour, CALENDAR_MEMBER_LINES, lw);
    if (l.bandInForce && !error) {
        if (info.weekdayBand == 1)
            error = AddFrame(calendar, decor, b, 0, colour, CALENDAR_MEMBER_BAND, lw);
        else
            fill(b, 0, colour, CALENDAR_MEMBER_BAND);
    }
    // The lines include both outer edges, so seven days take eight lines.
    if (info.gridLines == 1 || info.gridLines == 2)
        for (int r = 0; r <= l.dayCells; ++r) {
            const LONG y = g.top + r * l.rowHeight;
            // On a filled band a line in the calendar's colour would not show, so the coloured
            // lines start at the band's right edge and white ones divide the band. These are left
            // out at the top and bottom and keep clear of the outline's left bar.
            fill(RECT{filledBand ? b.right : g.left, y, g.right, y + lw}, 0, colour, CALENDAR_MEMBER_LINES);
            if (filledBand && r > 0 && r < l.dayCells)
                fill(RECT{b.left + (l.outlineInForce ? lw : 0), y, b.right, y + lw}, 100, 0, CALENDAR_MEMBER_LINES);
        }
    if (l.shadowInForce) {
        const LONG sc = static_cast<LONG>(l.shadowColour);
        const WORD st = static_cast<WORD>(l.shadowTint);
        // Each row is full here, so two plain strips are enough and no step is needed.
        fill(RECT{g.right, g.top + so, g.right + so, g.bottom + so}, st, sc, CALENDAR_MEMBER_SHADOW);
        fill(RECT{g.left + so, g.bottom, g.right + so, g.bottom + so}, st, sc, CALENDAR_MEMBER_SHADOW);
    }
    if (error)
        return error;

    // One label a row: the weekday of the row's day.
    CTextStyle& labels = calendar->m_labelStyle;
    SetStyleSize(labels, PointsToSize(l.rowHeight * 12 / 1800));
    // The weekday of the first day shown in a week: if the 1st is a Wednesday, 3, and the week
    // starts on the 12th, 3 + 12 - 1 = 14, which ShortName wraps to 0, Sunday.
    const int firstWeekday = info.kind == CALENDAR_WEEK ? l.firstWeekdayOfMonth + l.firstDay - 1 : info.firstWeekday;
    std::vector<std::string> names;
    for (int i = 0; i < l.dayCells; ++i)
        names.push_back(ShortName(firstWeekday + i, info.nameForm));
    // The label has the band's width less its indents, so these are brought to document units and
    // taken off before the names are fitted.
    const LONG indents = FixedMul(labels.m_leftIndent, 1800) + FixedMul(labels.m_rightIndent, 1800);
    FitLabels(calendar->m_database, labels, names, (b.right - b.left) - indents);
    SetLabelColour(labels, info, filledBand);
    if (const ERRORCODE e = AddLabels(calendar, decor, names, 0, [&](int i) {
            const LONG top = g.top + i * l.rowHeight;
            // The frame runs across the whole row although the name was fitted to the band. It
            // starts 50 units in from the corner, because these labels stand at the top left and
            // would otherwise touch the lines.
            return RECT{g.left + 50, top + 50, g.right - lw, top + l.rowHeight};
        }))
        return e;
    SetStyleSize(calendar->m_dayStyle, PointsToSize(l.rowHeight * 12 / 1800));
    for (int i = 0; i < l.dayCells; ++i) {
        const LONG top = g.top + i * l.rowHeight;
        const RECT r{g.left, top, g.right - lw, top + l.rowHeight};
        // Without a week to show, the cells are made all the same but stay empty.
        const std::string text = info.kind == CALENDAR_WEEK ? DayText(info, l.firstDay + i) : std::string();
        if (const ERRORCODE e = AddCalendarTextMember(calendar, cells, r, text.c_str(), 1, 1,
                                                      static_cast<int16_t>(CALENDAR_GROUP_CELLS + i), 0, 0x29,
                                                      OBJECT_CALENDAR_TEXT, calendar->m_dayStyle, nullptr))
            return e;
    }
    return ERRORCODE_None;
}

// The entry point that RegisterCalendarObjectTypes hands out. It makes sure of the four groups,
// checks the layout and builds by kind. A zero flag stops after the groups, which gives an empty
// calendar ready to take members.
ERRORCODE BuildCalendarPicture(WORD buildFlag, const CTextStyle* titleStyle, CCalendarObject* calendar)
{
    if (const ERRORCODE error = EnsureGroups(calendar))
        return error;
    if (!buildFlag)
        return ERRORCODE_None;
    const CCalendarLayout& l = calendar->m_layout;
    // The builders loop over these counts and use these sizes as widths and heights, so a layout
    // without room is refused before a member is made.
    if (l.grid.right <= l.grid.left || l.columnWidth <= 0 || l.rowHeight <= 0 || l.columns <= 0 || l.dayCells <= 0)
        return ERRORCODE_NotOpen;
    // The shadow style is looked at only when a shadow is in force; 1 to 6 are accepted.
    if (l.shadowInForce && (calendar->m_info.shadow < 1 || calendar->m_info.shadow > 6))
        return ERRORCODE_Unexpected;
    // Stays as the answer when the kind is none of the three below.
    ERRORCODE error = ERRORCODE_TypeOutOfRange;
    switch (calendar->m_info.kind) {
    case CALENDAR_MONTH: error = BuildCalendarGrid(titleStyle, calendar); break;
    case CALENDAR_WEEK:
    case CALENDAR_WEEKDAYS: error = BuildCalendarGridVariant(titleStyle, calendar); break;
    default: break;
    }
    // Done after a failed build too, since some members may already have been added by then.
    calendar->UpdateAllBounds();
    return error;
}

// Ties the calendar types to their creators and sets the build function, so it has to run before a
// calendar is created or built. Old and present day texts share one creator.
void RegisterCalendarObjectTypes()
{
    CDocumentDatabase::SetDefaultObjectCreator(OBJECT_CALENDAR, &CreateCalendarObject);
    for (int16_t type : {OBJECT_CALENDAR_TEXT, OBJECT_CALENDAR_TEXT_OLD})
        CDocumentDatabase::SetDefaultObjectCreator(type, &CreateCalendarCell);
    SetCalendarBuildFunction(&BuildCalendarPicture);
}
