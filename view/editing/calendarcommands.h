// Threads: one thread only, the message loop's.
// The undoable changes of a calendar on the page: what one day holds (its picture and its
// text), the calendar's date and layout description, and the styles of its weekday labels and
// day numbers; the day cells as a selection (picking a cell, stepping between cells with the
// arrow keys and Tab, clearing a day, dropping a day's content onto another day); and the
// search and replace in a frame's text that keeps a calendar's title in step with its month.
#pragma once

#include "app/document/orvdoc.h"
#include "pageobjects/calendardates.h"
#include "text/model/textstyle.h"
#include "view/commands/commandlist.h"

#include <memory>
#include <string>

class CCalendarObject;
class CCalendarTextFrame;
class COrvView;
class CTextFrameObject;
class CTextRecord;

namespace calname {
constexpr UINT kAdd = 3024, kClearDay = 3043, kDayPicture = 3044, kCellDrag = 3045, kLayout = 3046,
               kWeekdayStyle = 3047, kDayStyle = 3048, kDate = 3049;
}

// One side of a day change: the day's picture and text, each with whether it is in the
// document (an object that is not belongs to the state and goes with it).
class CCalendarDayState {
public:
    CCalendarDayState() = default;
    CCalendarDayState(const CCalendarDayState&) = delete;
    CCalendarDayState& operator=(const CCalendarDayState&) = delete;
    ~CCalendarDayState();

    // The day's objects as the calendar holds them now, both in the document.
    void Capture(CCalendarObject* calendar, int day);
    // Tells the objects the flags.
    void TellObjects();

    BOOL m_pictureIn = TRUE;
    BOOL m_textIn = TRUE;
    CPageObject* m_picture = nullptr;
    CTextFrameObject* m_text = nullptr;
};

// A change of one day: Before, the caller's change, After, then added without execution.
class CCalendarCommand : public CCommand {
public:
    explicit CCalendarCommand(UINT nameId) : CCommand(nameId) {}
    virtual BOOL Before(COrvDoc* document, CCalendarObject* calendar, int day);
    virtual BOOL After();
    BOOL Execute() override { return Apply(m_after, m_before); }
    BOOL Undo() override { return Apply(m_before, m_after); }

    int Day() const { return m_day; }
    const CCalendarDayState& BeforeState() const { return m_before; }
    const CCalendarDayState& AfterState() const { return m_after; }

private:
    BOOL Apply(CCalendarDayState& state, CCalendarDayState& other);

    COrvDoc* m_document = nullptr;
    CCalendarObject* m_calendar = nullptr;
    int m_day = -1;
    CCalendarDayState m_before;
    CCalendarDayState m_after;
};

// The calendar's date and layout description before and after a change; applying one rebuilds
// the grid (the days keep their content).
class CCalendarLayoutCommand : public CCommand {
public:
    explicit CCalendarLayoutCommand(UINT nameId = calname::kLayout) : CCommand(nameId) {}
    virtual BOOL Before(COrvDoc* document, CCalendarObject* calendar);
    virtual BOOL After();
    BOOL Execute() override { return Apply(m_afterInfo, m_beforeInfo); }
    BOOL Undo() override { return Apply(m_beforeInfo, m_afterInfo); }

protected:
    // from: the description being left (the date command turns the title's month and year
    // from it to the applied one).
    virtual BOOL Apply(const CCalendarInfo& info, const CCalendarInfo& from);

    COrvDoc* m_document = nullptr;
    CCalendarObject* m_calendar = nullptr;
    CCalendarInfo m_beforeInfo;
    CCalendarInfo m_afterInfo;
};

// The month and year: the title's month name and year follow each way.
class CCalendarDateCommand : public CCalendarLayoutCommand {
public:
    CCalendarDateCommand() : CCalendarLayoutCommand(calname::kDate) {}

protected:
    BOOL Apply(const CCalendarInfo& info, const CCalendarInfo& from) override;
};

// The weekday labels' or the day numbers' style before and after.
class CCalendarStyleCommand : public CCommand {
public:
    // The weekday labels' (3047) or the day numbers' (3048) style.
    explicit CCalendarStyleCommand(BOOL weekdays)
        : CCommand(weekdays ? calname::kWeekdayStyle : calname::kDayStyle), m_weekdays(weekdays)
    {}
    virtual BOOL Before(COrvDoc* document, CCalendarObject* calendar, const CTextStyle& style);
    virtual BOOL After(const CTextStyle& style);
    BOOL Execute() override { return ApplyStyle(m_after.get()); }
    BOOL Undo() override { return ApplyStyle(m_before.get()); }

private:
    BOOL ApplyStyle(const CTextStyle* style);

    BOOL m_weekdays;
    COrvDoc* m_document = nullptr;
    CCalendarObject* m_calendar = nullptr;
    std::unique_ptr<CTextStyle> m_before;
    std::unique_ptr<CTextStyle> m_after;
};

// ---- the calendar and its day as the selection gives them ----
// The selected calendar, or the calendar of a selected cell; with any, the document's own
// calendar when nothing of one is selected.
CCalendarObject* SelectedCalendar(COrvDoc* document, BOOL any);
// The selected cell's index (and, through dayNumber, its day of the month); -1 without one.
int SelectedCalendarDay(COrvDoc* document, int* dayNumber = nullptr);
// The day's cell becomes current and the only thing selected.
void SelectCalendarCell(COrvDoc* document, CCalendarObject* calendar, int index);
// Moves the cell selection by delta days; FALSE when there is no such day.
BOOL MoveCellSelection(COrvDoc* document, int delta);
BOOL CanMoveCellSelection(COrvDoc* document, int delta);

// ---- the day commands ----
// Which parts the selected day holds: 1 a picture, 2 a text.
int SelectedDayParts(COrvDoc* document);
// The question before clearing a day ("Clear the picture and text of the 22nd?").
CString ClearDayQuestion(COrvDoc* document);
// Removes the selected day's picture and text as one step (asking first with confirm).
BOOL ClearSelectedDay(COrvDoc* document, BOOL confirm, UINT nameId);
// The selected day's picture replaced by the picture (which the calendar takes).
BOOL SetSelectedDayPicture(COrvDoc* document, CPageObject* picture);
// A text frame (off the page) added to the selected day as one step (named for an object added
// to a day), the day's old text going with the step: a frame with text becomes the day's text,
// fitted into its cell; an empty one gives way to a new day text in the day's own style (and
// is deleted). Answers the day's text now, or none when no day is selected (the frame is then
// the caller's still).
CTextFrameObject* AddTextToSelectedDay(COrvDoc* document, CTextFrameObject* text);
// The dragged cell's day dropped onto the day under the point: its picture and text copied
// there as one step.
BOOL DropCalendarCell(COrvDoc* document, CCalendarTextFrame* cell, POINT drop);

// ---- a new description or style ----
// The calendar takes the description (the title following a new month or year) as one step.
BOOL ChangeCalendarDate(COrvDoc* document, CCalendarObject* calendar, const CCalendarInfo& info);
BOOL ChangeCalendarLayout(COrvDoc* document, CCalendarObject* calendar, const CCalendarInfo& info);
BOOL ChangeCalendarStyle(COrvDoc* document, CCalendarObject* calendar, BOOL weekdays, const CTextStyle& style);

// ---- text of a frame ----
// The first place at or after start where the pattern stands, letters compared without case
// (characters from 256 up never match); -1 when there is none.
LONG FindInFrameText(CTextRecord* text, const char* pattern, LONG start);
// Every occurrence replaced; the text is laid out again when anything changed. The answer is
// the number of replacements.
int ReplaceInFrameText(CTextFrameObject* frame, const char* search, const char* replacement);
