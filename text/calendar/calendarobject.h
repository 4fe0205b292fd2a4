// The calendar page object (type 6) and its day cells (types 15 and 7).
//
// A calendar is a group of four member groups, told apart by their member numbers: 10 (title,
// lines, band, shadows, weekday labels), 200 (day cells), 300 (day pictures) and 400 (day
// texts). Cells, lines and labels are built from the calendar description and rebuilt whenever
// it or the rectangle changes; day pictures and texts belong to days by index (member number
// less 300 or 400) and outlive rebuilds, hidden and parked while their day has no cell.
//
// Calendar data, after the group's: the description as a sized block of 28 bytes (written
// with version 1), then the weekday label style and the day number style in the text style's
// stored form. A description of version 0 is followed instead by two character format blocks.
#pragma once

#include "pageobjects/calendardates.h"
#include "pageobjects/groupobject.h"
#include "text/flow/textframeobject.h"
#include "text/model/textstyle.h"

class CCalendarObject;

// Creation data of type 6.
struct CalendarCreation {
    const CCalendarInfo* m_info = nullptr;
    RECT m_rect{};
    WORD m_buildFlag = 1;  // 0: only the four member groups are made
};

// A day cell: a text frame that knows its calendar, hit-tests exactly, shows a plain
// selection frame and drops its day's picture and text onto another day.
class CCalendarTextFrame : public CTextFrameObject {
public:
    CCalendarTextFrame(int16_t type, CDocumentDatabase* database);

    // With a place, the cell is stored there (the owner of the member number) and the answer
    // is 100 and 101; without one, 0.
    WORD GetDefaultValue1(CPageObject** place) override;
    WORD GetDefaultValue2(CPageObject** place) override;
    BOOL DrawHandles(CRenderContext* context, WORD flags) override;
    BOOL HitTest(POINT point, CRenderContext* context, CPageObject** hit) override;
    BOOL HitTestPoint(POINT point) override;
    // Every phase as a placed object's, except the drop, which copies the day's content
    // onto the day under the dropped cell's centre: 1 when something was dropped.
    int TrackMove(const MoveDrag& drag) override;
    void GetAttributes(CObjectAttributes*, BOOL) override {}
    BOOL ApplyAttributes(const CObjectAttributes*) override { return 0; }
    RECT GetRefreshRect(CRenderContext*) override { return GetBounds(); }

    CCalendarObject* m_calendar = nullptr;
};

class CCalendarObject : public CGroupObject {
public:
    explicit CCalendarObject(CDocumentDatabase* database);
    // Without ReleaseReferences first (a database closing deletes its pages' objects as they
    // are), the styles' face uses go with the database.
    ~CCalendarObject() override;

    // Binds the styles, takes the description and rectangle and builds; none given: only the
    // styles are set up.
    ERRORCODE Initialize(const CalendarCreation* creation);

    void ReleaseReferences() override;
    ERRORCODE CopyFrom(CDocumentObject* source) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    BOOL HitTest(POINT point, CRenderContext* context, CPageObject** hit) override;
    void PlaceInRect(const RECT* frame, WORD placement) override;
    void FitToRect(const RECT& newFrame, const RECT& oldFrame, WORD mirror, double groupAngle) override;
    RECT GetRefreshRect(CRenderContext*) override { return GetBounds(); }

    CGroupObject* FindGroup(WORD memberNumber) const;
    // index: 0-based, or 200 + index, or -1 for the current day.
    CCalendarTextFrame* GetDayCell(int index);
    CCalendarTextFrame* SetCurrentDay(int index);
    CPageObject* GetDayPicture(int index);
    CTextFrameObject* GetDayText(int index, BOOL create);
    CTextFrameObject* GetTitleText();
    // The group takes the new object (none: the old one only goes).
    ERRORCODE SetDayPicture(CPageObject* picture, int index, BOOL deleteOld);
    ERRORCODE SetDayText(CTextFrameObject* text, int index, BOOL deleteOld);
    // The day's object out of its group: deleted and none answered, or handed to the caller.
    CPageObject* RemoveDayPicture(int index, BOOL deleteIt);
    CPageObject* RemoveDayText(int index, BOOL deleteIt);
    ERRORCODE ApplyWeekdayStyle(const CTextStyle& style, BOOL apply);
    ERRORCODE ApplyDayStyle(const CTextStyle& style, BOOL apply);
    // value 0 keeps the title as it stands; otherwise the title is made again in its style.
    ERRORCODE RebuildGrid(int value);
    CCalendarTextFrame* FindDayCellAt(POINT point, int* index);
    RECT DayCellRect(const CPageObject* cell) const;
    int GetFirstDayNumber() const { return m_layout.firstDay; }
    // Copies the dragged day's picture and text onto the target day, whose own go to
    // m_displaced; 1 when done, 0 when the days are the same or missing.
    int DropDay(int from, int to);

    // Bounds of the four groups, then of the calendar.
    void UpdateAllBounds();
    void CutWeekCells();
    void FitDayPicture(CPageObject* picture, int index);
    void FitDayText(CPageObject* text, int index);

    CCalendarInfo m_info;
    CCalendarLayout m_layout;
    RECT m_calendarRect{};
    CTextStyle m_labelStyle;
    CTextStyle m_dayStyle;
    int m_currentDay = -1;
    // A dropped-on day's former picture and text, kept for the caller (undo) to take.
    CPageObjectList m_displaced;

private:
    CPageObject* FindMember(WORD group, int memberNumber, int16_t type) const;
    CPageObject* TakeDayObject(WORD group, int index, BOOL deleteIt);
    void ReplaceDayContent();
};

// Builds the calendar's members from its description: the builder (calendarbuild.h), which the
// object learns of only through this; RegisterCalendarObjectTypes installs it. Without one a
// calendar cannot be made or rebuilt (ERRORCODE_NoCreator).
using CalendarBuildFunction = ERRORCODE (*)(WORD buildFlag, const CTextStyle* titleStyle, CCalendarObject* calendar);
void SetCalendarBuildFunction(CalendarBuildFunction function);

// The creators of calendars (6) and of day cells (15, 7) that RegisterCalendarObjectTypes
// registers: a calendar from CalendarCreation data, a cell from TextFrameParams.
ERRORCODE CreateCalendarObject(int16_t type, CObjectTypeRegistry* registry, LPARAM data, CDocumentObject** object);
ERRORCODE CreateCalendarCell(int16_t type, CObjectTypeRegistry* registry, LPARAM params, CDocumentObject** object);

// A text frame of the type (14, or 15 for a day cell) on the rectangle holding the text (one
// byte a character) in the style with the paragraph alignment (0 left, 1 centre, 2 right) and
// the frame's vertical alignment, appended to the group when one is given.
ERRORCODE AddCalendarTextMember(CCalendarObject* calendar, CGroupObject* group, const RECT& rect, const char* text,
                                int16_t align, int16_t verticalAlign, int16_t member, DWORD frameFlags,
                                WORD handleFlags, int16_t type, const CTextStyle& style, CTextFrameObject** out);
