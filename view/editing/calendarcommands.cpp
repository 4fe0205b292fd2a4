/*
 * Edits a calendar in the document and leaves a command behind for every such edit, so that it can
 * be taken back. The editing functions share one order: find the selected day or calendar, let the
 * command's Before record the old state, change the calendar directly, let After record the new
 * state, then hand the command to AddCommand. Day commands hold the picture and text objects
 * themselves, and in-document flags say whether the calendar or the command must delete them.
 * Description and style commands hold copies instead. The search and replace at the end keeps a
 * calendar's title in step with its month and year.
 */
#include "view/editing/calendarcommands.h"

#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/winframework/afxwin.h"
#include "storage/documentdatabase.h"
#include "text/calendar/calendarbuild.h"
#include "text/calendar/calendarobject.h"
#include "text/editing/txp.h"
#include "text/flow/textflow.h"
#include "storage/databaserecord.h"
#include "text/model/textrecord.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Takes null. The references have to go before the object itself is deleted.
void Discard(CPageObject* object)
{
    if (object) {
        object->ReleaseReferences();
        delete object;
    }
}

// Answers null for null or for anything but a calendar cell. The first call climbs the owner
// groups and stores the calendar in the cell; the climb does not stop at a match, so the outermost
// calendar wins. Later calls use the stored pointer.
CCalendarObject* CalendarOfCell(CPageObject* object)
{
    auto* cell = dynamic_cast<CCalendarTextFrame*>(object);
    if (!cell)
        return nullptr;
    if (!cell->m_calendar)
        for (CGroupObject* g = object->m_pOwnerGroup; g; g = g->m_pOwnerGroup)
            if (auto* calendar = dynamic_cast<CCalendarObject*>(g))
                cell->m_calendar = calendar;
    return cell->m_calendar;
}

// Takes an object out of the calendar's displaced list when it is there (the command owns it).
void Reclaim(CCalendarObject* calendar, CPageObject* object)
{
    if (!object)
        return;
    for (CPageObject* o = calendar->m_displaced.First(); o; o = o->Next())
        if (o == object) {
            calendar->m_displaced.RemoveNode(o);
            return;
        }
}

void RefreshCalendar(COrvDoc* document, CCalendarObject* calendar) { RefreshObject(document, calendar); }

// Expects a day of the month. 11, 12 and 13 fall through to "th", while 21 gives "st", 22 "nd" and
// 23 "rd".
const char* OrdinalSuffix(int day)
{
    if (day == 1 || day == 21 || day == 31)
        return "st";
    if (day == 2 || day == 22)
        return "nd";
    if (day == 3 || day == 23)
        return "rd";
    return "th";
}

// Folds the letters a to z alone, so 'a' (97) becomes 65 and accented letters stay as they are.
WORD Upper(WORD c) { return c >= 'a' && c <= 'z' ? static_cast<WORD>(c - 32) : c; }

}  // namespace

// ---- a day's state ---------------------------------------------------------------------------

CCalendarDayState::~CCalendarDayState()
{
    // The flags decide ownership: an object still in the document belongs to the calendar, and
    // deleting it here would leave the calendar a dead pointer.
    if (!m_pictureIn)
        Discard(m_picture);
    if (!m_textIn)
        Discard(m_text);
}

// Records pointers, not copies. The FALSE keeps GetDayText from making a text for a day that has
// none, so either pointer may be null. Both flags start TRUE because the objects are in the
// calendar at this moment.
void CCalendarDayState::Capture(CCalendarObject* calendar, int day)
{
    m_picture = calendar->GetDayPicture(day);
    m_text = calendar->GetDayText(day, FALSE);
    m_pictureIn = m_textIn = TRUE;
    TellObjects();
}

// The objects carry the same in-document mark as the state, so this has to follow every change of
// the flags.
void CCalendarDayState::TellObjects()
{
    if (m_text)
        m_text->SetInDocument(m_textIn);
    if (m_picture)
        m_picture->SetInDocument(m_pictureIn);
}

// ---- a day's change --------------------------------------------------------------------------

BOOL CCalendarCommand::Before(COrvDoc* document, CCalendarObject* calendar, int day)
{
    // Nothing changes hands yet: with both flags TRUE, a command dropped before After deletes
    // neither object.
    m_document = document;
    m_calendar = calendar;
    m_day = day;
    m_before.Capture(calendar, day);
    return TRUE;
}

BOOL CCalendarCommand::After()
{
    m_after.Capture(m_calendar, m_day);
    // An object that is the same before and after is still in the calendar. If a picture P was
    // replaced by Q, P's flag becomes FALSE and the command owns P; if the text was left alone,
    // its flag stays TRUE.
    m_before.m_pictureIn = m_before.m_picture == m_after.m_picture;
    m_before.m_textIn = m_before.m_text == m_after.m_text;
    // What the change took out belongs to the command now.
    if (!m_before.m_pictureIn)
        Reclaim(m_calendar, m_before.m_picture);
    if (!m_before.m_textIn)
        Reclaim(m_calendar, m_before.m_text);
    m_before.TellObjects();
    return TRUE;
}

// Moves the day from the state in other to the one in state. Undoing and doing again are the same
// exchange with the arguments swapped.
BOOL CCalendarCommand::Apply(CCalendarDayState& state, CCalendarDayState& other)
{
    // The state being left gives up its claim except for objects both states share. With P before
    // and Q after, going back marks Q as out and, further down, P as in, so the command then
    // answers for Q.
    other.m_pictureIn = other.m_picture == state.m_picture;
    other.m_textIn = other.m_text == state.m_text;
    other.TellObjects();
    CCalendarTextFrame* cell = m_calendar->GetDayCell(m_day);
    // Queues the cell's area while the old contents are still in place; SelectCalendarCell queues
    // the whole calendar afterwards.
    if (cell)
        RefreshObject(m_document, cell);
    m_calendar->SetDayPicture(state.m_picture, m_day, FALSE);
    m_calendar->SetDayText(state.m_text, m_day, FALSE);
    state.m_pictureIn = state.m_textIn = TRUE;
    state.TellObjects();
    m_document->SetModifiedFlag(TRUE);
    SelectCalendarCell(m_document, m_calendar, m_day);
    return TRUE;
}

// ---- the description -------------------------------------------------------------------------

BOOL CCalendarLayoutCommand::Before(COrvDoc* document, CCalendarObject* calendar)
{
    m_document = document;
    m_calendar = calendar;
    // A copy of the description, since the calendar's own is overwritten by the change that
    // follows.
    m_beforeInfo = calendar->m_info;
    return TRUE;
}

BOOL CCalendarLayoutCommand::After()
{
    m_afterInfo = m_calendar->m_info;
    return TRUE;
}

namespace {

// The description into the calendar, the title's month and year following with withTitle,
// and the grid built again.
void ApplyDescription(COrvDoc* document, CCalendarObject* calendar, const CCalendarInfo& info,
                      const CCalendarInfo& from, BOOL withTitle)
{
    // The selection goes first, because the cells it may refer to are about to be built again.
    DeselectAll(document);
    // Refreshed here and again at the end, so that the area before the change and the area after
    // it are both drawn.
    RefreshCalendar(document, calendar);
    calendar->m_info = info;
    // The title stays null both when it is not to follow and when the calendar has no title text;
    // the argument of RebuildGrid below tells these two apart.
    CTextFrameObject* title = withTitle ? calendar->GetTitleText() : nullptr;
    if (title) {
        // The title is edited, not written anew, so words the user added stay. Going from 2024 to
        // 2025 replaces "2024" where it occurs; a title without the old year is left as it is.
        if (from.month != info.month) {
            char was[64] = {}, now[64] = {};
            GetMonthName(from.month, was, sizeof was);
            GetMonthName(info.month, now, sizeof now);
            ReplaceInFrameText(title, was, now);
        }
        if (from.year != info.year) {
            char was[16], now[16];
            std::snprintf(was, sizeof was, "%d", from.year);
            std::snprintf(now, sizeof now, "%d", info.year);
            ReplaceInFrameText(title, was, now);
        }
    }
    // Passes 1 only when the title should have followed but there was none to edit; in the other
    // cases it passes 0.
    calendar->RebuildGrid(withTitle && !title ? 1 : 0);
    RefreshCalendar(document, calendar);
    document->SetModifiedFlag(TRUE);
}

}  // namespace

// The title is left alone here; the date command differs from this one in that single argument.
BOOL CCalendarLayoutCommand::Apply(const CCalendarInfo& info, const CCalendarInfo& from)
{
    ApplyDescription(m_document, m_calendar, info, from, FALSE);
    return TRUE;
}

BOOL CCalendarDateCommand::Apply(const CCalendarInfo& info, const CCalendarInfo& from)
{
    ApplyDescription(m_document, m_calendar, info, from, TRUE);
    return TRUE;
}

// ---- styles ----------------------------------------------------------------------------------

BOOL CCalendarStyleCommand::Before(COrvDoc* document, CCalendarObject* calendar, const CTextStyle& style)
{
    m_document = document;
    m_calendar = calendar;
    // The command keeps a style of its own, made on the document's database, so later changes to
    // the caller's style do not reach it.
    m_before = std::make_unique<CTextStyle>(document->GetDatabase());
    m_before->Assign(style);
    return TRUE;
}

BOOL CCalendarStyleCommand::After(const CTextStyle& style)
{
    m_after = std::make_unique<CTextStyle>(m_document->GetDatabase());
    m_after->Assign(style);
    return TRUE;
}

BOOL CCalendarStyleCommand::ApplyStyle(const CTextStyle* style)
{
    // A style that was never recorded makes the step fail before anything is touched.
    if (!style)
        return FALSE;
    const ERRORCODE error =
        m_weekdays ? m_calendar->ApplyWeekdayStyle(*style, TRUE) : m_calendar->ApplyDayStyle(*style, TRUE);
    // Refreshes and marks the document modified even after an error, which is reported through the
    // result alone.
    RefreshCalendar(m_document, m_calendar);
    m_document->SetModifiedFlag(TRUE);
    return error == ERRORCODE_None;
}

// ---- the calendar as selected ----------------------------------------------------------------

CCalendarObject* SelectedCalendar(COrvDoc* document, BOOL any)
{
    // Tries the first selected object as a calendar, then as a cell of one. With any set, the
    // document's calendar is the last resort, so a command can work with nothing selected.
    CPageObject* first = GetFirstSelected(document);
    if (auto* calendar = dynamic_cast<CCalendarObject*>(first))
        return calendar;
    if (CCalendarObject* calendar = CalendarOfCell(first))
        return calendar;
    return any ? dynamic_cast<CCalendarObject*>(document->GetCalendarObject()) : nullptr;
}

// Answers the cell's index, or -1 when the first selected object is no calendar cell; dayNumber is
// then left unwritten, so callers set it beforehand.
int SelectedCalendarDay(COrvDoc* document, int* dayNumber)
{
    CPageObject* first = GetFirstSelected(document);
    CCalendarObject* calendar = CalendarOfCell(first);
    if (!calendar)
        return -1;
    // Cells are numbered in the group from CALENDAR_GROUP_CELLS on, so the fifth cell has index 4.
    const int index = first->m_common.m_memberNumber - CALENDAR_GROUP_CELLS;
    // Looking up the day also brings the calendar's current day into line with the selection, so
    // this query can change the calendar.
    if (calendar->m_currentDay != index)
        calendar->SetCurrentDay(index);
    // The index counts cells, the day number counts dates. With a first day number of -2, index 4
    // is day 2.
    if (dayNumber)
        *dayNumber = index + calendar->GetFirstDayNumber();
    return index;
}

// Makes the cell current, selects it alone and tells the listeners last, when the selection is
// complete. An index without a cell leaves nothing selected.
void SelectCalendarCell(COrvDoc* document, CCalendarObject* calendar, int index)
{
    CCalendarTextFrame* cell = calendar->SetCurrentDay(index);
    DeselectAll(document);
    if (cell)
        SelectObject(document, cell);
    // The whole calendar: its cells drawn in part leave their grid lines broken at the edges
    // of a smaller area.
    RefreshObject(document, calendar);
    NotifySelectionChanged(document);
}

// GetDayCell is the range test: where it finds no cell for day + delta, there is nowhere to move.
BOOL CanMoveCellSelection(COrvDoc* document, int delta)
{
    const int day = SelectedCalendarDay(document);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    return day >= 0 && calendar && calendar->GetDayCell(day + delta);
}

BOOL MoveCellSelection(COrvDoc* document, int delta)
{
    const int day = SelectedCalendarDay(document);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    if (day < 0 || !calendar)
        return FALSE;
    if (!calendar->GetDayCell(day + delta)) {
        // A failed move puts the current day back to the selected one.
        calendar->SetCurrentDay(day);
        return FALSE;
    }
    // A delta of 0 succeeds without selecting the cell again.
    if (delta != 0)
        SelectCalendarCell(document, calendar, day + delta);
    return TRUE;
}

// ---- the day commands ------------------------------------------------------------------------

int SelectedDayParts(COrvDoc* document)
{
    const int day = SelectedCalendarDay(document);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    if (day < 0 || !calendar)
        return 0;
    // Bit 1 stands for a picture and bit 2 for a text, so a day with both gives 3. FALSE again
    // keeps the question from creating a text.
    return (calendar->GetDayPicture(day) ? 1 : 0) | (calendar->GetDayText(day, FALSE) ? 2 : 0);
}

CString ClearDayQuestion(COrvDoc* document)
{
    int dayNumber = 0;
    SelectedCalendarDay(document, &dayNumber);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    const int parts = SelectedDayParts(document);
    CString description, format, text;
    // A day with both parts, and also one with none, takes the third description.
    LoadResourceString(parts == 1 ? 22279 : parts == 2 ? 22280 : 22281, description);
    char buffer[512];
    // A calendar of kind 2 is asked about without a day number.
    if (calendar && calendar->m_info.kind == 2) {
        LoadResourceString(22282, format);
        if (format.GetLength() + description.GetLength() >= static_cast<int>(sizeof buffer))
            format = "Clear the %s?";
        wsprintf(buffer, format, static_cast<LPCSTR>(description));
    } else {
        // The 16 extra characters leave room for the number and its two-letter suffix, which the
        // two lengths do not count. A loaded format that is too long gives way to the short one
        // written here.
        LoadResourceString(22283, format);
        if (format.GetLength() + description.GetLength() + 16 >= static_cast<int>(sizeof buffer))
            format = "Clear the %s of the %d%s?";
        wsprintf(buffer, format, static_cast<LPCSTR>(description), dayNumber, OrdinalSuffix(dayNumber));
    }
    text = buffer;
    return text;
}

// Answers FALSE, with nothing changed, when no day is selected, the day is empty or the user
// declines. A nameId of 0 takes the usual command name.
BOOL ClearSelectedDay(COrvDoc* document, BOOL confirm, UINT nameId)
{
    const int day = SelectedCalendarDay(document);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    if (day < 0 || !calendar || SelectedDayParts(document) == 0)
        return FALSE;
    if (confirm && AfxMessageBox(ClearDayQuestion(document), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return FALSE;
    auto command = std::make_unique<CCalendarCommand>(nameId ? nameId : calname::kClearDay);
    // Has to come before the removals, as it is what remembers the two objects.
    command->Before(document, calendar, day);
    if (CCalendarTextFrame* cell = calendar->GetDayCell(day))
        RefreshObject(document, cell);
    // The command keeps what goes; without one it is deleted.
    calendar->RemoveDayPicture(day, FALSE);
    // After compares the day with what Before saw, so both removals must be done by then. Once it
    // succeeds, release passes the command on to AddCommand.
    calendar->RemoveDayText(day, FALSE);
    document->SetModifiedFlag(TRUE);
    if (command->After())
        AddCommand(document, command.release(), FALSE);
    SelectCalendarCell(document, calendar, day);
    return TRUE;
}

// On FALSE the picture has not been touched and is still the caller's. On success it is in the
// calendar, and the picture it replaced belongs to the command.
BOOL SetSelectedDayPicture(COrvDoc* document, CPageObject* picture)
{
    const int day = SelectedCalendarDay(document);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    if (day < 0 || !calendar || !picture)
        return FALSE;
    auto command = std::make_unique<CCalendarCommand>(calname::kDayPicture);
    command->Before(document, calendar, day);
    calendar->SetDayPicture(picture, day, FALSE);
    document->SetModifiedFlag(TRUE);
    if (command->After())
        AddCommand(document, command.release(), FALSE);
    SelectCalendarCell(document, calendar, day);
    return TRUE;
}

// Callers must go on with the returned frame and not with the one they passed: an empty text is
// deleted on success and the day's own new frame is answered in its place.
CTextFrameObject* AddTextToSelectedDay(COrvDoc* document, CTextFrameObject* text)
{
    const int day = SelectedCalendarDay(document);
    CCalendarObject* calendar = SelectedCalendar(document, FALSE);
    if (day < 0 || !calendar || !text)
        return nullptr;
    CTextRecord* record = text->GetTextRecord();
    // A frame without a text record counts as empty. The length is read before the record is
    // released.
    const bool empty = !record || record->GetLength() == 0;
    if (record)
        ReleaseRecord(record);
    auto command = std::make_unique<CCalendarCommand>(calname::kAdd);
    command->Before(document, calendar, day);
    CTextFrameObject* now = text;
    // An empty frame serves merely as a request for a text to type in, so the day makes its own.
    if (empty) {
        // The old text stays whole for the step; the day's new one takes the day's style.
        calendar->RemoveDayText(day, FALSE);
        now = calendar->GetDayText(day, TRUE);
        if (!now) {
            // The old text has already been removed, so this failure takes the step back. The
            // caller's frame has not been deleted at this point.
            command->Undo();
            return nullptr;
        }
        // Deleted only now that the day has its new text, so the failure above leaves the caller's
        // frame usable.
        text->ReleaseReferences();
        delete text;
    } else if (calendar->SetDayText(text, day, FALSE) != ERRORCODE_None) {
        return nullptr;
    }
    document->SetModifiedFlag(TRUE);
    if (command->After())
        AddCommand(document, command.release(), FALSE);
    SelectCalendarCell(document, calendar, day);
    return now;
}

BOOL DropCalendarCell(COrvDoc* document, CCalendarTextFrame* cell, POINT drop)
{
    CCalendarObject* calendar = CalendarOfCell(cell);
    if (!calendar)
        return FALSE;
    const int from = cell->m_common.m_memberNumber - CALENDAR_GROUP_CELLS;
    int to = -1;
    // A drop outside the day cells, or back on the cell it came from, is no change and makes no
    // command.
    if (!calendar->FindDayCellAt(drop, &to) || to == from)
        return FALSE;
    auto command = std::make_unique<CCalendarCommand>(calname::kCellDrag);
    // The day recorded is the one dropped on, which is also the one selected afterwards.
    command->Before(document, calendar, to);
    if (!calendar->DropDay(from, to))
        return FALSE;  // nothing changed: the command goes
    document->SetModifiedFlag(TRUE);
    if (command->After())
        AddCommand(document, command.release(), FALSE);
    SelectCalendarCell(document, calendar, to);
    return TRUE;
}

// ---- a new description or style --------------------------------------------------------------

namespace {

BOOL ChangeDescription(COrvDoc* document, CCalendarObject* calendar, const CCalendarInfo& info,
                       std::unique_ptr<CCalendarLayoutCommand> command, BOOL withTitle)
{
    if (!calendar)
        return FALSE;
    // This must be a copy: ApplyDescription overwrites calendar->m_info and afterwards still
    // compares the old month and year with the new.
    const CCalendarInfo from = calendar->m_info;
    // If Before fails, the change is still made, just without a command.
    if (!command->Before(document, calendar))
        command.reset();
    ApplyDescription(document, calendar, info, from, withTitle);
    if (command && command->After())
        AddCommand(document, command.release(), FALSE);
    return TRUE;
}

}  // namespace

BOOL ChangeCalendarDate(COrvDoc* document, CCalendarObject* calendar, const CCalendarInfo& info)
{
    return ChangeDescription(document, calendar, info, std::make_unique<CCalendarDateCommand>(), TRUE);
}

BOOL ChangeCalendarLayout(COrvDoc* document, CCalendarObject* calendar, const CCalendarInfo& info)
{
    return ChangeDescription(document, calendar, info, std::make_unique<CCalendarLayoutCommand>(), FALSE);
}

BOOL ChangeCalendarStyle(COrvDoc* document, CCalendarObject* calendar, BOOL weekdays, const CTextStyle& style)
{
    if (!calendar)
        return FALSE;
    auto command = std::make_unique<CCalendarStyleCommand>(weekdays);
    // Copies the style in force before the next line replaces it; weekdays picks the label style,
    // otherwise the day style.
    command->Before(document, calendar, weekdays ? calendar->m_labelStyle : calendar->m_dayStyle);
    weekdays ? calendar->ApplyWeekdayStyle(style, TRUE) : calendar->ApplyDayStyle(style, TRUE);
    RefreshCalendar(document, calendar);
    document->SetModifiedFlag(TRUE);
    // The command records the style asked for, not one read back from the calendar.
    if (command->After(style))
        AddCommand(document, command.release(), FALSE);
    return TRUE;
}

// ---- text of a frame -------------------------------------------------------------------------

LONG FindInFrameText(CTextRecord* text, const char* pattern, LONG start)
{
    // Finds the pattern from start on, ignoring the case of a to z, and answers its character
    // position or -1. A null or empty pattern, a null text and a negative start all give -1.
    const size_t n = pattern ? std::strlen(pattern) : 0;
    const LONG length = text ? text->GetLength() : 0;
    if (n == 0 || start < 0 || length < static_cast<LONG>(n))
        return -1;
    std::vector<WORD> wanted(n);
    // Through BYTE, because a plain char above 127 may be negative and would widen to a different
    // code: 0xE9 would become 0xFFE9.
    for (size_t i = 0; i < n; ++i)
        wanted[i] = Upper(static_cast<BYTE>(pattern[i]));
    std::vector<WORD> chars(static_cast<size_t>(length));
    const LONG got = text->GetChars(0, chars.data(), length);
    // Bounded by the characters actually fetched, not by the length asked for. With 10 characters
    // and a pattern of 3 the last start tried is 7, so at + i stays inside the buffer.
    for (LONG at = start; at + static_cast<LONG>(n) <= got; ++at) {
        size_t i = 0;
        while (i < n && chars[at + i] < 256 && Upper(chars[at + i]) == wanted[i])
            ++i;
        if (i == n)
            return at;
    }
    return -1;
}

int ReplaceInFrameText(CTextFrameObject* frame, const char* search, const char* replacement)
{
    // Answers the number of replacements, 0 also when the frame cannot be attached. The
    // replacement must not be null; an empty one deletes the matches.
    if (!frame || !search || !*search)
        return 0;
    const LONG searchLength = static_cast<LONG>(std::strlen(search));
    const LONG replacementLength = static_cast<LONG>(std::strlen(replacement));
    CTxp txp(frame->m_database);
    if (txp_attach_record(&txp, frame->GetFrameNumber(), frame->m_database, 0, nullptr, 0) != ERRORCODE_None)
        return 0;
    // Layout is held back during the loop, and the text is flowed once at the end if anything was
    // replaced.
    txp.m_layoutFollows = FALSE;
    int replaced = 0;
    LONG at = 0;
    for (;;) {
        // The record is fetched again for each pass, since the edit below changes the text, and
        // released before that edit.
        CTextRecord* text = frame->GetTextRecord();
        if (!text)
            break;
        at = FindInFrameText(text, search, at);
        ReleaseRecord(text);
        if (at < 0)
            break;
        // Going to the match and updating the styles there comes before inserting, so that the new
        // text goes in with the styles of that place.
        txp_move(&txp, at, TXP_COLLAPSE, FALSE);
        txp_update_styles(&txp);
        std::vector<WORD> chars(replacement, replacement + replacementLength);
        // Written over again through BYTE, because the constructor above widens characters over
        // 127 with their sign.
        for (size_t i = 0; i < chars.size(); ++i)
            chars[i] = static_cast<BYTE>(replacement[i]);
        if (!chars.empty())
            txp_insert(&txp, chars.data(), static_cast<LONG>(chars.size()), FALSE);
        // The new text goes in ahead of the old, which is then deleted behind it: "May 2024"
        // becomes "May 20252024", and removing 4 characters leaves "May 2025".
        txp_delete(&txp, searchLength);
        // Continues behind the new text, so a replacement that contains the search text is not
        // found again. Replacing "1" by "11" would otherwise never end.
        at += replacementLength;
        ++replaced;
    }
    if (replaced) {
        CTextFlow flow(frame->GetFrameNumber(), frame->m_database, -1, -1);
        flow.Flow();
    }
    // Reached from every way out of the loop, so the attached txp is reset whether or not anything
    // was found.
    txp_reset(&txp, FALSE);
    return replaced;
}
