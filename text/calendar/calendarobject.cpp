/*
 * Keeps a calendar as a group of member groups (cells, texts, pictures and decor) and finds each
 * day's objects by member number, which is the group's number plus the day's index. Creation and
 * rebuilding compute m_layout from m_info and the calendar's rectangle, then let a registered
 * build function make the members. After that, day texts and pictures are fitted to the cells, and
 * the bounds are gathered from the groups upward. Dragging a day cell copies the day's content to
 * another day instead of moving the cell. Code that changes the rectangle or the kind must refresh
 * the layout before fitting anything, since fitting reads m_layout.
 */
#include "text/calendar/calendarobject.h"

#include <algorithm>
#include <new>

#include "pageobjects/objecttypes.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "storage/documentdatabase.h"
#include "storage/namedrecord.h"
#include "storage/storagedevice.h"
#include "text/model/characterformat.h"
#include "text/model/textblockrecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"

namespace {

// ReplaceDayContent puts a day's text or picture here while the day has no cell. PlaceInRect
// leaves pictures flagged OBJECT_OUTSIDE_GROUP unfitted, so a parked one is not pulled back onto
// the grid.
constexpr RECT kParkingPlace{0, 0, 1800, 1800};

// Shared by all calendars and null until SetCalendarBuildFunction is called, so that call must
// come before a calendar with creation data is made.
CalendarBuildFunction g_build = nullptr;

// With no function registered this answers ERRORCODE_NoCreator, which makes CreateCalendarObject
// discard the new calendar.
ERRORCODE Build(WORD buildFlag, const CTextStyle* titleStyle, CCalendarObject* calendar)
{
    return g_build ? g_build(buildFlag, titleStyle, calendar) : ERRORCODE_NoCreator;
}

// Finds an error to report when no usable frame was made: the creator's own answer first, then the
// database's last error, then out of memory. It therefore never answers success, even when the
// creator reported none but made something that is not a text frame.
ERRORCODE CreationError(CDocumentDatabase* database, ERRORCODE made)
{
    if (made)
        return made;
    return database->m_lastError ? database->m_lastError : ERRORCODE_OutOfMemory;
}

// References are released before the delete because the calendar's destructor does not do it. Null
// is accepted, as callers pass the result of a failed cast or creation.
void Discard(CDocumentObject* object)
{
    if (object) {
        object->ReleaseReferences();
        delete object;
    }
}

// A placed object gets its unrotated rectangle first and is then placed without a frame; other
// objects receive the rectangle through PlaceInRect itself.
void PlaceAt(CPageObject* object, const RECT& r)
{
    if (auto* placed = dynamic_cast<CPlacedObject*>(object)) {
        placed->SetUnrotatedRect(r.left, r.top, r.right, r.bottom);
        placed->PlaceInRect(nullptr, 0);
    } else {
        object->PlaceInRect(&r, 0);
    }
}

// Callback for ComputeInsetPlacement: the context is the address of the RECT that receives the
// result, so that RECT must outlive the call.
void TakeRect(const RECT* rect, LPARAM context) { *reinterpret_cast<RECT*>(context) = *rect; }

// An index as 0-based, 200 + index or -1 (the current day).
int DayIndex(int index, int current)
{
    // The current day may itself be -1 when none is set; callers reject negative results.
    if (index == -1)
        return current;
    // Turns 205 into 5, while a plain 5 falls through unchanged. Numbers outside this span are
    // left for the callers' check against dayCells.
    if (index >= CALENDAR_GROUP_CELLS && index < CALENDAR_GROUP_CELLS + 100)
        return index - CALENDAR_GROUP_CELLS;
    return index;
}

}  // namespace

// ---- day cells -----------------------------------------------------------------------------------

CCalendarTextFrame::CCalendarTextFrame(int16_t type, CDocumentDatabase* database) : CTextFrameObject(type, database)
{
    // The marks a cell shows by itself. AddCalendarTextMember replaces them with the flags it is
    // given, so they last only for cells made another way.
    m_common.m_handleFlags = 0x29;
}

WORD CCalendarTextFrame::GetDefaultValue1(CPageObject** place)
{
    if (!place)
        return 0;
    *place = this;
    return 100;
}

WORD CCalendarTextFrame::GetDefaultValue2(CPageObject** place)
{
    if (!place)
        return 0;
    *place = this;
    return 101;
}

// Answers 0 when the request shares no mark with the cell or the cell is rotated, and 1 when the
// request was dealt with, even if nothing had to be painted. The frame is drawn by inverting
// pixels, so drawing it a second time in the same place removes it.
BOOL CCalendarTextFrame::DrawHandles(CRenderContext* context, WORD flags)
{
    if (flags == 0)
        flags = m_common.m_handleFlags;  // the cell's own marks
    if (!(flags & m_common.m_handleFlags) || m_common.m_angle != 0.0)
        return 0;
    if (!(flags & HANDLE_OUTLINE))
        return 1;
    // The edges are put in order first so that width and height below cannot come out negative.
    RECT r = GetRect();
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    context->MapRectToDevice(r, TRUE);
    RECT device;
    if (!CRenderContext::ClipRectToDevice(r, device, nullptr))
        return 1;
    const int w = device.right - device.left, h = device.bottom - device.top;
    // The frame is 3 device units thick, less on a smaller cell: 2 units wide gives 2, and an
    // empty rectangle gives nothing to draw.
    const int t = std::min({3, w, h});
    if (t <= 0)
        return 1;
    HDC dc = context->m_hDC;
    PatBlt(dc, device.left, device.top, w, t, DSTINVERT);
    PatBlt(dc, device.left, device.bottom - t, w, t, DSTINVERT);
    // The sides run only between the top and bottom strips, because inverting the corners twice
    // would restore them. With h = 20 and t = 3 each side is 14 high; with h = 6 no side is left
    // to draw.
    if (h > 2 * t) {
        PatBlt(dc, device.left, device.top + t, t, h - 2 * t, DSTINVERT);
        PatBlt(dc, device.right - t, device.top + t, t, h - 2 * t, DSTINVERT);
    }
    return 1;
}

// Goes straight to CPlacedObject, so the cell is hit by its placed shape and any test of the text
// frame class is bypassed.
BOOL CCalendarTextFrame::HitTest(POINT point, CRenderContext* context, CPageObject** hit)
{
    return CPlacedObject::HitTest(point, context, hit);
}

BOOL CCalendarTextFrame::HitTestPoint(POINT point) { return CPlacedObject::HitTest(point, nullptr, nullptr); }

// Dropping a cell never moves it: the base drag is ended as cancelled and the calendar copies the
// day's content to the cell under the drop point. The other phases are ordinary dragging. After a
// drop the answer is 1 only if DropDay accepted it.
int CCalendarTextFrame::TrackMove(const MoveDrag& drag)
{
    if (drag.m_phase != DRAG_DROP)
        return CPlacedObject::TrackMove(drag);
    // The drop point: the dragged cell's centre where it was let go.
    const RECT r = GetRect();
    // A cell spanning 100 to 200 dragged by 150 drops at 100 + 50 + 150 = 300. The cell's centre
    // decides the target, not the mouse position.
    const POINT drop{r.left + (r.right - r.left) / 2 + drag.m_dx, r.top + (r.bottom - r.top) / 2 + drag.m_dy};
    MoveDrag cancel = drag;
    cancel.m_phase = DRAG_CANCEL;
    // The drag is cancelled before the calendar changes any member, using a copy because the
    // caller's drag is const.
    CPlacedObject::TrackMove(cancel);
    // The back pointer is filled in by the calendar when it creates, loads or looks up a cell; a
    // cell without one ignores the drop.
    if (!m_calendar)
        return 0;
    int target = -1;
    if (!m_calendar->FindDayCellAt(drop, &target))
        return 0;
    // Member numbers of cells start at CALENDAR_GROUP_CELLS, while DropDay takes 0-based indexes.
    return m_calendar->DropDay(m_common.m_memberNumber - CALENDAR_GROUP_CELLS, target);
}

// ---- the calendar --------------------------------------------------------------------------------

CCalendarObject::CCalendarObject(CDocumentDatabase* database)
    : CGroupObject(database), m_labelStyle(database), m_dayStyle(database), m_displaced(database)
{
    m_type = OBJECT_CALENDAR;
    m_common.m_defaultValue2 = 103;
}

// Both styles let go of the database before their own destructors run. Their faces are released
// earlier, in ReleaseReferences.
CCalendarObject::~CCalendarObject()
{
    m_labelStyle.SetDatabase(nullptr);
    m_dayStyle.SetDatabase(nullptr);
}

// Without creation data only the default styles are set and success is returned, leaving a
// calendar without members that ReadData or CopyFrom can fill.
ERRORCODE CCalendarObject::Initialize(const CalendarCreation* creation)
{
    m_labelStyle.SetDefault();
    m_dayStyle.SetDefault();
    if (!creation || !creation->m_info)
        return ERRORCODE_None;
    // The version belongs to this object, so the one in the caller's info is not taken over.
    const int16_t version = m_info.version;
    m_info = *creation->m_info;
    m_info.version = version;
    m_calendarRect = creation->m_rect;
    SetUnrotatedRect(m_calendarRect.left, m_calendarRect.top, m_calendarRect.right, m_calendarRect.bottom);
    m_frame = m_calendarRect;
    // The build function receives only the calendar, so info, rectangle and layout must be in
    // place before it runs.
    if (const ERRORCODE error = ComputeCalendarLayout(m_info, m_calendarRect, m_layout))
        return error;
    // A build error is held back until the cells are cut and the bounds updated, so whatever was
    // built is still left with matching bounds.
    const ERRORCODE error = Build(creation->m_buildFlag, nullptr, this);
    CutWeekCells();
    UpdateAllBounds();
    return error;
}

void CCalendarObject::ReleaseReferences()
{
    m_labelStyle.ReleaseFace();
    m_dayStyle.ReleaseFace();
    // Objects pushed out by DropDay are in no group any more, so the group's own release would not
    // reach them.
    m_displaced.DeleteAll();
    CGroupObject::ReleaseReferences();
}

// A source of another class is refused before anything changes. If the group copy fails, the
// calendar's own fields are still copied and the error is returned. Displaced objects stay with
// the source.
ERRORCODE CCalendarObject::CopyFrom(CDocumentObject* sourceObject)
{
    auto* source = dynamic_cast<CCalendarObject*>(sourceObject);
    if (!source)
        return ERRORCODE_WrongType;
    const ERRORCODE error = CGroupObject::CopyFrom(sourceObject);
    m_info = source->m_info;
    m_layout = source->m_layout;
    m_calendarRect = source->m_calendarRect;
    m_labelStyle.Assign(source->m_labelStyle);
    m_dayStyle.Assign(source->m_dayStyle);
    m_currentDay = source->m_currentDay;
    return error;
}

// Reads in the order WriteData wrote: group, sized info block, label style, day style. Changing
// one without the other makes stored calendars unreadable.
ERRORCODE CCalendarObject::ReadData(CStorageDevice* device)
{
    if (const ERRORCODE error = CGroupObject::ReadData(device))
        return error;
    // The block starts zeroed and Load is told how much was stored, capped at the buffer size, so
    // neither a shorter nor a longer stored block makes it read beyond the buffer.
    uint8_t block[CCalendarInfo::kStoredSize] = {};
    uint16_t stored = 0;
    if (const ERRORCODE error = device->ReadSized(block, sizeof block, &stored))
        return error;
    CCalendarInfo info;
    if (const ERRORCODE error = info.Load(block, std::min<size_t>(stored, sizeof block)))
        return error;
    // Reading the styles may throw; CatchErrorcode turns that into a returned code like the other
    // steps.
    const ERRORCODE error = CatchErrorcode([&] {
        if (info.version == 0) {
            // Older calendars keep two character formats in place of the styles.
            for (CTextStyle* style : {&m_labelStyle, &m_dayStyle}) {
                CCharacterFormat format(m_database);
                if (const ERRORCODE e = format.Read(device))
                    throw CErrorcodeException(e);
                style->SetFromTextAttributes(AttributesOf(format));
            }
        } else {
            m_labelStyle.Read(device);
            m_dayStyle.Read(device);
        }
    });
    if (error)
        return error;
    // The info is taken over only after everything was read. The styles are now in the newer form
    // whatever was stored, hence version 1.
    m_info = info;
    m_info.version = 1;
    // The calendar's rectangle is not stored separately; it is recovered from the group's frame.
    m_calendarRect = m_frame;
    if (ComputeCalendarLayout(m_info, m_calendarRect, m_layout) != 0)
        return ERRORCODE_Unexpected;
    // The back pointers are pointers and must be set again after loading, so that a cell can be
    // dropped before anyone has looked it up.
    for (CPageObject* cell = FindGroup(CALENDAR_GROUP_CELLS) ? FindGroup(CALENDAR_GROUP_CELLS)->m_members.First()
                                                             : nullptr;
         cell; cell = cell->Next())
        if (auto* c = dynamic_cast<CCalendarTextFrame*>(cell))
            c->m_calendar = this;
    return ERRORCODE_None;
}

// Version 1 is always written, because the styles follow in the form ReadData expects for a
// non-zero version. The change is made on a copy, so m_info stays as it is.
ERRORCODE CCalendarObject::WriteData(CStorageDevice* device)
{
    if (const ERRORCODE error = CGroupObject::WriteData(device))
        return error;
    CCalendarInfo info = m_info;
    info.version = 1;
    uint8_t block[CCalendarInfo::kStoredSize];
    info.Store(block);
    if (const ERRORCODE error = device->WriteSized(block, sizeof block))
        return error;
    return CatchErrorcode([&] {
        m_labelStyle.Write(device);
        m_dayStyle.Write(device);
    });
}

// Must add up exactly what WriteData writes; the extra 2 bytes are the length stored ahead of the
// sized info block.
LONG CCalendarObject::GetDataSize(CStorageDevice* device)
{
    return CGroupObject::GetDataSize(device) + 2 + static_cast<LONG>(CCalendarInfo::kStoredSize) +
           m_labelStyle.GetStoredSize(device) + m_dayStyle.GetStoredSize(device);
}

// Matches the type as well as the number, so another kind of member with the same number is not
// cast to a group. Answers null when the group is missing, which callers must check.
CGroupObject* CCalendarObject::FindGroup(WORD memberNumber) const
{
    for (CPageObject* m = m_members.First(); m; m = m->Next())
        if (m->GetType() == OBJECT_GROUP && m->m_common.m_memberNumber == static_cast<int16_t>(memberNumber))
            return static_cast<CGroupObject*>(m);
    return nullptr;
}

// A negative type matches any object. The first match wins, so a day should have at most one
// object in a group.
CPageObject* CCalendarObject::FindMember(WORD group, int memberNumber, int16_t type) const
{
    CGroupObject* g = FindGroup(group);
    if (!g)
        return nullptr;
    for (CPageObject* m = g->m_members.First(); m; m = m->Next())
        if (m->m_common.m_memberNumber == memberNumber && (type < 0 || m->GetType() == type))
            return m;
    return nullptr;
}

// Null can also mean that the index lies within the layout but that day has no cell. Each lookup
// renews the cell's back pointer to this calendar.
CCalendarTextFrame* CCalendarObject::GetDayCell(int index)
{
    index = DayIndex(index, m_currentDay);
    if (index < 0 || index >= m_layout.dayCells)
        return nullptr;
    auto* cell = dynamic_cast<CCalendarTextFrame*>(
        FindMember(CALENDAR_GROUP_CELLS, CALENDAR_GROUP_CELLS + index, OBJECT_CALENDAR_TEXT));
    if (cell)
        cell->m_calendar = this;
    return cell;
}

// Passing -1 keeps the current day if its cell still exists. An index without a cell clears the
// current day to -1.
CCalendarTextFrame* CCalendarObject::SetCurrentDay(int index)
{
    CCalendarTextFrame* cell = GetDayCell(index);
    m_currentDay = cell ? cell->m_common.m_memberNumber - CALENDAR_GROUP_CELLS : -1;
    return cell;
}

// Finds only real picture objects; TakeDayObject removes whatever object has the day's number.
CPageObject* CCalendarObject::GetDayPicture(int index)
{
    index = DayIndex(index, m_currentDay);
    if (index < 0 || index >= m_layout.dayCells)
        return nullptr;
    return FindMember(CALENDAR_GROUP_PICTURES, CALENDAR_GROUP_PICTURES + index, OBJECT_PICTURE);
}

// Returns the existing text, or makes an empty one if asked. Creating needs both the day's cell
// and the texts group; without either the answer is null.
CTextFrameObject* CCalendarObject::GetDayText(int index, BOOL create)
{
    index = DayIndex(index, m_currentDay);
    if (index < 0 || index >= m_layout.dayCells)
        return nullptr;
    auto* text = dynamic_cast<CTextFrameObject*>(
        FindMember(CALENDAR_GROUP_TEXTS, CALENDAR_GROUP_TEXTS + index, OBJECT_TEXT_FRAME));
    CCalendarTextFrame* cell = GetDayCell(index);
    CGroupObject* group = FindGroup(CALENDAR_GROUP_TEXTS);
    if (text || !create || !cell || !group)
        return text;
    const BOOL month = m_info.kind == CALENDAR_MONTH;
    const RECT r = DayCellRect(cell);
    CTextStyle style(m_database);
    style.SetDefault();
    // The size follows the row height: a row of 6000 gives 6000 * 54 / 18000 = 18 in a month and
    // 36 in a week layout. The 64-bit product cannot overflow, and the clamp keeps the value
    // within 32 bits after the shift into 16.16 form.
    const LONG points = static_cast<LONG>(int64_t(r.bottom - r.top) * 54 / (month ? 18000 : 9000));
    style.m_size = style.m_nominalSize = std::clamp<LONG>(points, 1, 0x7FFF) << 16;
    // The metrics depend on the size, so they are updated after it is set and before the style is
    // used.
    style.UpdateMetrics();
    if (AddCalendarTextMember(this, group, r, "", month ? 1 : 0, 1,
                              static_cast<int16_t>(CALENDAR_GROUP_TEXTS + index), 8, 0, OBJECT_TEXT_FRAME, style,
                              &text) != 0)
        return nullptr;
    FitDayText(text, index);
    UpdateAllBounds();
    m_database->SignalOwner();
    return text;
}

CTextFrameObject* CCalendarObject::GetTitleText()
{
    return dynamic_cast<CTextFrameObject*>(FindMember(CALENDAR_GROUP_DECOR, CALENDAR_MEMBER_TITLE, OBJECT_TEXT_FRAME));
}

// Takes a 0-based index, so callers run DayIndex first. An object that is not deleted is returned
// unlinked and then belongs to the caller. Null means either that nothing was there or that it was
// deleted.
CPageObject* CCalendarObject::TakeDayObject(WORD group, int index, BOOL deleteIt)
{
    CGroupObject* g = FindGroup(group);
    if (!g || index < 0)
        return nullptr;
    CPageObject* old = FindMember(group, group + index, -1);
    if (!old)
        return nullptr;
    // Both directions of the link are cut before the object is deleted or handed out, so the
    // group's list never holds a dead member.
    g->m_members.RemoveNode(old);
    old->DetachFromGroup();
    old->m_pOwnerGroup = nullptr;
    if (deleteIt) {
        m_database->InvalidateAndDeleteObject(old);
        return nullptr;
    }
    return old;
}

// A null picture just empties the day. The index is checked before anything is removed, so a bad
// one leaves the old picture in place. With deleteOld zero the old object is only unlinked and not
// returned; a caller that wants it must fetch it beforehand.
ERRORCODE CCalendarObject::SetDayPicture(CPageObject* picture, int index, BOOL deleteOld)
{
    index = DayIndex(index, m_currentDay);
    CGroupObject* group = FindGroup(CALENDAR_GROUP_PICTURES);
    if (!group || index < 0 || index >= m_layout.dayCells)
        return ERRORCODE_OutOfRange;
    TakeDayObject(CALENDAR_GROUP_PICTURES, index, deleteOld);
    if (picture) {
        group->AddMember(picture);
        FitDayPicture(picture, index);
    }
    UpdateAllBounds();
    return ERRORCODE_None;
}

// Follows the same rules as SetDayPicture, but the text fills the whole cell area instead of being
// fitted by its natural size.
ERRORCODE CCalendarObject::SetDayText(CTextFrameObject* text, int index, BOOL deleteOld)
{
    index = DayIndex(index, m_currentDay);
    CGroupObject* group = FindGroup(CALENDAR_GROUP_TEXTS);
    if (!group || index < 0 || index >= m_layout.dayCells)
        return ERRORCODE_OutOfRange;
    TakeDayObject(CALENDAR_GROUP_TEXTS, index, deleteOld);
    if (text) {
        group->AddMember(text);
        FitDayText(text, index);
    }
    UpdateAllBounds();
    return ERRORCODE_None;
}

// With -1 and no current day, the index stays -1 and TakeDayObject answers null, so nothing is
// removed.
CPageObject* CCalendarObject::RemoveDayPicture(int index, BOOL deleteIt)
{
    CPageObject* old = TakeDayObject(CALENDAR_GROUP_PICTURES, DayIndex(index, m_currentDay), deleteIt);
    UpdateAllBounds();
    return old;
}

CPageObject* CCalendarObject::RemoveDayText(int index, BOOL deleteIt)
{
    CPageObject* old = TakeDayObject(CALENDAR_GROUP_TEXTS, DayIndex(index, m_currentDay), deleteIt);
    UpdateAllBounds();
    return old;
}

namespace {

// Styles the text frames numbered from first to first + count - 1. A failing frame does not stop
// the rest, and the first error is the one returned. A missing group counts as success.
ERRORCODE ApplyToMembers(CCalendarObject* calendar, WORD group, int first, int count, const CTextStyle& style)
{
    CGroupObject* g = calendar->FindGroup(group);
    if (!g)
        return ERRORCODE_None;
    ERRORCODE result = 0;
    for (CPageObject* m = g->m_members.First(); m; m = m->Next()) {
        const int number = m->m_common.m_memberNumber;
        auto* frame = dynamic_cast<CTextFrameObject*>(m);
        // The number range matters in the decor group, which also holds the title; without it the
        // title would take the label style.
        if (!frame || number < first || number >= first + count)
            continue;
        const ERRORCODE error = frame->ApplyStyleToText(style);
        if (error && !result)
            result = error;
        calendar->m_database->InvalidateObject(frame);
    }
    return result;
}

}  // namespace

// The style is remembered even when it is not applied to the present labels.
ERRORCODE CCalendarObject::ApplyWeekdayStyle(const CTextStyle& style, BOOL apply)
{
    m_labelStyle.Assign(style);
    if (!apply)
        return ERRORCODE_None;
    // A month has one label for each column, so 7 columns mean 7 labels; the week layouts have one
    // for each day.
    const int labels = m_info.kind == CALENDAR_MONTH ? m_layout.columns : m_layout.dayCells;
    return ApplyToMembers(this, CALENDAR_GROUP_DECOR, CALENDAR_MEMBER_FIRST_LABEL, labels, m_labelStyle);
}

// With 7 day cells the members numbered 200 to 206 are restyled. As with the weekday style, the
// new style is kept even if apply is zero.
ERRORCODE CCalendarObject::ApplyDayStyle(const CTextStyle& style, BOOL apply)
{
    m_dayStyle.Assign(style);
    if (!apply)
        return ERRORCODE_None;
    return ApplyToMembers(this, CALENDAR_GROUP_CELLS, CALENDAR_GROUP_CELLS, m_layout.dayCells, m_dayStyle);
}

// Throws away decor and cells and builds them again, while day texts and pictures survive in their
// own groups. A non-zero value lets the title be deleted too but passes its paragraph style to the
// builder; zero keeps the title frame itself.
ERRORCODE CCalendarObject::RebuildGrid(int value)
{
    CTextStyle titleStyle(m_database);
    titleStyle.SetDefault();
    CGroupObject* decor = FindGroup(CALENDAR_GROUP_DECOR);
    CGroupObject* cells = FindGroup(CALENDAR_GROUP_CELLS);
    CTextFrameObject* keptTitle = nullptr;
    if (decor) {
        m_database->InvalidateObject(decor);
        if (CTextFrameObject* title = GetTitleText()) {
            if (value) {
                if (CTextRecord* text = title->GetTextRecord()) {
                    text->GetParagraphStyle(0, titleStyle, TRUE);
                    ReleaseRecord(text);
                }
            } else {
                // Unlinking the title first saves it from DeleteAll below; it goes back in at the
                // head of the list.
                decor->m_members.RemoveNode(title);
                keptTitle = title;
            }
        }
        decor->m_members.DeleteAll();
        if (keptTitle)
            decor->m_members.AddHead(keptTitle);
    }
    if (cells)
        cells->m_members.DeleteAll();
    // The cells are gone, so an index into them no longer means anything.
    m_currentDay = -1;
    // If the layout fails, the old cells and decor have already been deleted and nothing replaces
    // them.
    if (const ERRORCODE error = ComputeCalendarLayout(m_info, m_calendarRect, m_layout)) {
        UpdateAllBounds();
        return error;
    }
    const ERRORCODE error = Build(1, &titleStyle, this);
    // Has to follow the build, since each text and picture is matched to a new cell. It also runs
    // after a failed build, and then days without a cell are parked.
    ReplaceDayContent();
    CutWeekCells();
    UpdateAllBounds();
    return error;
}

// Each group number is also the base of its members' numbers, so one loop serves both groups.
void CCalendarObject::ReplaceDayContent()
{
    for (WORD number : {CALENDAR_GROUP_TEXTS, CALENDAR_GROUP_PICTURES}) {
        CGroupObject* group = FindGroup(number);
        if (!group)
            continue;
        for (CPageObject* m = group->m_members.First(); m; m = m->Next()) {
            const int index = m->m_common.m_memberNumber - number;
            // The cell lookup is needed besides the range check, as a slot within the layout may
            // have no cell.
            if (index >= 0 && index < m_layout.dayCells && GetDayCell(index)) {
                m->m_common.m_objectFlags &= ~OBJECT_OUTSIDE_GROUP;
                if (number == CALENDAR_GROUP_TEXTS)
                    FitDayText(m, index);
                else
                    FitDayPicture(m, index);
            } else {
                // No cell for the day in this month: hidden and parked until one comes back.
                m->m_common.m_objectFlags |= OBJECT_OUTSIDE_GROUP;
                PlaceAt(m, kParkingPlace);
            }
        }
    }
}

// Only the cell's top left corner is used and the size comes from the layout, because a cell's own
// rectangle may have been cut. A cell at 4000, 3000 with column width 2000 and row height 1500
// gives 4000, 3000, 6000, 4500. Outside the month layout the left edge is the right side of the
// band.
RECT CCalendarObject::DayCellRect(const CPageObject* cell) const
{
    RECT r{};
    if (auto* placed = dynamic_cast<const CPlacedObject*>(cell))
        r = placed->GetRect();
    r.right = r.left + m_layout.columnWidth;
    r.bottom = r.top + m_layout.rowHeight;
    if (m_info.kind != CALENDAR_MONTH) {
        r.left = m_layout.band.right;
        r.right = r.left + m_layout.columnWidth;
    }
    return r;
}

// The number is set before the cell is looked up, so the picture belongs to the day even if there
// is no cell to place it in. A picture without a natural size is stretched over the whole cell
// area.
void CCalendarObject::FitDayPicture(CPageObject* picture, int index)
{
    picture->m_common.m_memberNumber = static_cast<int16_t>(CALENDAR_GROUP_PICTURES + index);
    picture->m_common.m_handleFlags = HANDLE_OUTLINE;
    CCalendarTextFrame* cell = GetDayCell(index);
    if (!cell)
        return;
    RECT r = DayCellRect(cell);
    SIZE natural{};
    if (picture->GetNaturalSize(&natural) && natural.cx > 0 && natural.cy > 0) {
        InsetArea area;
        WORD mirror = 0;
        if (m_info.kind == CALENDAR_MONTH) {
            // Moves the area right and down by one line width without changing its size.
            r.left += m_layout.lineWidth, r.right += m_layout.lineWidth;
            r.top += m_layout.lineWidth, r.bottom += m_layout.lineWidth;
            area.m_flags = 1024;
            area.m_right = area.m_bottom = 1000;
        } else {
            area.m_left = 494, area.m_top = 150, area.m_right = 950, area.m_bottom = 950;
        }
        // Starts as the full area, so the picture still gets a usable rectangle if the callback is
        // not called.
        RECT placed = r;
        ComputeInsetPlacement(r, natural.cx, natural.cy, area, mirror, &TakeRect, reinterpret_cast<LPARAM>(&placed));
        r = placed;
    }
    PlaceAt(picture, r);
}

// Like the picture, the text takes its day's number even without a cell, but then keeps its old
// place.
void CCalendarObject::FitDayText(CPageObject* text, int index)
{
    CCalendarTextFrame* cell = GetDayCell(index);
    text->m_common.m_memberNumber = static_cast<int16_t>(CALENDAR_GROUP_TEXTS + index);
    if (cell)
        PlaceAt(text, DayCellRect(cell));
}

// Moves the left edge of each week cell to the right side of the band: with band.right at 3000, a
// cell from 500 to 8000 becomes 3000 to 8000. Needs a current m_layout.
void CCalendarObject::CutWeekCells()
{
    if (m_info.kind != CALENDAR_WEEK)
        return;
    CGroupObject* cells = FindGroup(CALENDAR_GROUP_CELLS);
    if (!cells)
        return;
    for (CPageObject* m = cells->m_members.First(); m; m = m->Next()) {
        auto* cell = dynamic_cast<CCalendarTextFrame*>(m);
        if (!cell)
            continue;
        const RECT r = cell->GetRect();
        // Cells already clear of the band are skipped, so calling this again after each placement
        // changes nothing more.
        if (r.left >= m_layout.band.right)
            continue;
        cell->SetUnrotatedRect(m_layout.band.right, r.top, r.right, r.bottom);
        cell->PlaceInRect(nullptr, 0);
        cell->m_common.m_objectFlags |= OBJECT_KEEP_FRAME_SIZE;
    }
}

// Works from the inside out: the groups renew their bounds first, since the calendar's are joined
// from them. A calendar from 0 to 1000 with a group from -50 to 900 ends up from -50 to 1000.
void CCalendarObject::UpdateAllBounds()
{
    for (CPageObject* m = m_members.First(); m; m = m->Next())
        if (auto* group = dynamic_cast<CGroupObject*>(m))
            group->UpdateBounds(TRUE);
    // The calendar keeps at least its own rectangle, so that placing it again in its bounds
    // does not shrink it toward its members.
    RECT bounds = m_calendarRect;
    for (CPageObject* m = m_members.First(); m; m = m->Next())
        if (!(m->m_common.m_objectFlags & OBJECT_OUTSIDE_GROUP)) {
            const RECT b = m->GetBounds();
            bounds.left = std::min(bounds.left, b.left);
            bounds.top = std::min(bounds.top, b.top);
            bounds.right = std::max(bounds.right, b.right);
            bounds.bottom = std::max(bounds.bottom, b.bottom);
        }
    m_geometry.m_bounds = bounds;
    UpdateBounds(FALSE);
}

// Returns the first cell hit in list order and passes over cells whose geometry is still pending.
// The index is optional and is written only on a hit.
CCalendarTextFrame* CCalendarObject::FindDayCellAt(POINT point, int* index)
{
    CGroupObject* cells = FindGroup(CALENDAR_GROUP_CELLS);
    if (!cells)
        return nullptr;
    for (CPageObject* m = cells->m_members.First(); m; m = m->Next()) {
        auto* cell = dynamic_cast<CCalendarTextFrame*>(m);
        if (!cell || (m->m_common.m_objectFlags & OBJECT_GEOMETRY_PENDING))
            continue;
        if (cell->HitTestPoint(point)) {
            cell->m_calendar = this;
            if (index)
                *index = m->m_common.m_memberNumber - CALENDAR_GROUP_CELLS;
            return cell;
        }
    }
    return nullptr;
}

// Copies the picture and text of one day to another; the source day keeps its own. Answers 0 with
// nothing changed if the days are equal, a cell is missing or a group is missing.
int CCalendarObject::DropDay(int from, int to)
{
    if (from == to || !GetDayCell(from) || !GetDayCell(to))
        return 0;
    CGroupObject* pictures = FindGroup(CALENDAR_GROUP_PICTURES);
    CGroupObject* texts = FindGroup(CALENDAR_GROUP_TEXTS);
    if (!pictures || !texts)
        return 0;
    // The target is emptied before the copies go in, as two members with one number would hide
    // each other in FindMember. The old objects are kept in m_displaced until ReleaseReferences
    // deletes them.
    for (CPageObject* old : {TakeDayObject(CALENDAR_GROUP_PICTURES, to, FALSE),
                             TakeDayObject(CALENDAR_GROUP_TEXTS, to, FALSE)})
        if (old)
            m_displaced.AddTail(old);
    if (CPageObject* picture = GetDayPicture(from)) {
        ERRORCODE error = 0;
        auto* copy = dynamic_cast<CPageObject*>(picture->Duplicate(nullptr, &error));
        // A failed copy is discarded and leaves the target without that kind of content; the drop
        // still counts as done.
        if (copy && !error) {
            pictures->AddMember(copy);
            FitDayPicture(copy, to);
        } else {
            Discard(copy);
        }
    }
    if (CPageObject* text = FindMember(CALENDAR_GROUP_TEXTS, CALENDAR_GROUP_TEXTS + from, -1)) {
        ERRORCODE error = 0;
        auto* copy = dynamic_cast<CPageObject*>(text->Duplicate(nullptr, &error));
        if (copy && !error) {
            texts->AddMember(copy);
            FitDayText(copy, to);
        } else {
            Discard(copy);
        }
    }
    m_database->InvalidateObject(GetDayCell(to));
    m_database->SignalOwner();
    SetCurrentDay(to);
    UpdateAllBounds();
    return 1;
}

// Without a receiver only the bounds are tested. With one, cells are tried before decor, and day
// texts and pictures are not searched. If no member is hit, the receiver gets the calendar itself
// even when the point lies outside, so callers must look at the return value.
BOOL CCalendarObject::HitTest(POINT point, CRenderContext* context, CPageObject** hit)
{
    if (hit) {
        for (WORD number : {CALENDAR_GROUP_CELLS, CALENDAR_GROUP_DECOR}) {
            CGroupObject* group = FindGroup(number);
            if (!group)
                continue;
            for (CPageObject* m = group->m_members.First(); m; m = m->Next()) {
                if (m->m_common.m_objectFlags & (OBJECT_NOT_PICKABLE | OBJECT_OUTSIDE_GROUP))
                    continue;
                if (m->HitTest(point, context, nullptr)) {
                    if (auto* cell = dynamic_cast<CCalendarTextFrame*>(m))
                        cell->m_calendar = this;
                    *hit = m;
                    return 1;
                }
            }
        }
        *hit = this;
    }
    // Left and top edges count as inside, right and bottom do not: bounds from 0 to 100 accept 0
    // and 99 but not 100.
    const RECT& b = GetBounds();
    return point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom;
}

// Once the group has placed its members, the new bounds become the calendar's rectangle and the
// layout is recomputed from it. Only then can pictures be fitted, because the cell area comes from
// m_layout. Day texts keep the place the group gave them.
void CCalendarObject::PlaceInRect(const RECT* frame, WORD placement)
{
    CGroupObject::PlaceInRect(frame, placement);
    m_calendarRect = GetBounds();
    if (ComputeCalendarLayout(m_info, m_calendarRect, m_layout) == 0)
        CutWeekCells();
    if (CGroupObject* pictures = FindGroup(CALENDAR_GROUP_PICTURES))
        for (CPageObject* m = pictures->m_members.First(); m; m = m->Next())
            if (!(m->m_common.m_objectFlags & OBJECT_OUTSIDE_GROUP))
                FitDayPicture(m, m->m_common.m_memberNumber - CALENDAR_GROUP_PICTURES);
    UpdateAllBounds();
}

// The rectangle must follow the new bounds, since UpdateAllBounds starts from it and would
// otherwise bring the old extent back.
void CCalendarObject::FitToRect(const RECT& newFrame, const RECT& oldFrame, WORD mirror, double groupAngle)
{
    CGroupObject::FitToRect(newFrame, oldFrame, mirror, groupAngle);
    m_calendarRect = GetBounds();
}

// ---- creation ------------------------------------------------------------------------------------

void SetCalendarBuildFunction(CalendarBuildFunction function) { g_build = function; }

// The registry must really be a CDocumentDatabase, as the cast is unchecked, and data is either
// zero or a CalendarCreation pointer. On failure the half-built calendar is discarded and the
// caller's pointer is null.
ERRORCODE CreateCalendarObject(int16_t, CObjectTypeRegistry* registry, LPARAM data, CDocumentObject** object)
{
    auto* database = static_cast<CDocumentDatabase*>(registry);
    auto* calendar = new (std::nothrow) CCalendarObject(database);
    *object = calendar;
    if (!calendar)
        return ERRORCODE_OutOfMemory;
    if (const ERRORCODE error = calendar->Initialize(reinterpret_cast<const CalendarCreation*>(data))) {
        Discard(calendar);
        *object = nullptr;
        return error;
    }
    return ERRORCODE_None;
}

// The type is passed through, so one creator can serve several cell types. Without parameters the
// cell is left uninitialized by this function.
ERRORCODE CreateCalendarCell(int16_t type, CObjectTypeRegistry* registry, LPARAM params, CDocumentObject** object)
{
    auto* database = static_cast<CDocumentDatabase*>(registry);
    auto* cell = new (std::nothrow) CCalendarTextFrame(type, database);
    *object = cell;
    if (!cell)
        return ERRORCODE_OutOfMemory;
    if (params) {
        if (const ERRORCODE error = cell->Initialize(*reinterpret_cast<const TextFrameParams*>(params))) {
            delete cell;
            *object = nullptr;
            return error;
        }
    }
    return ERRORCODE_None;
}

namespace {

// Puts the text (one byte a character) into the frame's empty text in the style with the
// paragraph alignment, then flows it.
ERRORCODE SetCalendarFrameText(CTextFrameObject* frame, const char* text, const CTextStyle& style, int16_t align)
{
    // Works on a copy, so setting the alignment does not alter the caller's style.
    CTextStyle s(frame->m_database);
    s.Assign(style);
    s.m_alignment = align;
    ERRORCODE error = 0;
    CTextRecord* record = frame->GetTextRecord(&error);
    if (!record)
        return error ? error : ERRORCODE_NotFound;
    std::vector<WORD> codes;
    for (const char* p = text; p && *p; ++p)
        codes.push_back(static_cast<BYTE>(*p));
    error = CatchErrorcode([&] {
        if (!codes.empty())
            if (const ERRORCODE e = record->InsertText(0, codes.data(), static_cast<LONG>(codes.size())))
                throw CErrorcodeException(e);
        // The length is read after the insertion. A text of length 1 or less takes the character
        // style on its paragraph, a longer one over its range.
        const LONG length = record->GetLength();
        record->ApplyParagraphStyle(0, length, s);
        if (length <= 1)
            record->SetParagraphCharStyle(0, &s);
        else
            record->ApplyCharStyle(0, length, s);
    });
    // The record is released whether or not the styling failed; the text is flowed only if it
    // succeeded.
    ReleaseRecord(record, TRUE);
    return error ? error : frame->FlowRange(0, -1);
}

}  // namespace

// Makes the frame through the database's registered creators, so the type decides its class. It
// joins the group last, and a failure before that discards it, so the group never sees a half-made
// frame. With a null group the caller must take the frame through out, which is null after any
// failure.
ERRORCODE AddCalendarTextMember(CCalendarObject* calendar, CGroupObject* group, const RECT& rect, const char* text,
                                int16_t align, int16_t verticalAlign, int16_t member, DWORD frameFlags,
                                WORD handleFlags, int16_t type, const CTextStyle& style, CTextFrameObject** out)
{
    if (out)
        *out = nullptr;
    TextFrameParams params;
    params.m_rect = rect;
    params.m_flags = frameFlags;
    params.m_verticalAlign = verticalAlign;
    CDocumentObject* made = nullptr;
    const ERRORCODE error = calendar->m_database->CallObjectCreator(type, reinterpret_cast<LPARAM>(&params), &made);
    auto* frame = dynamic_cast<CTextFrameObject*>(made);
    // The creator may fail and still leave an object, or make one of another class; either way it
    // is discarded here.
    if (error || !frame) {
        Discard(made);
        return CreationError(calendar->m_database, error);
    }
    frame->m_common.m_memberNumber = member;
    frame->m_common.m_handleFlags = handleFlags;
    if (auto* cell = dynamic_cast<CCalendarTextFrame*>(frame))
        cell->m_calendar = calendar;
    if (const ERRORCODE e = SetCalendarFrameText(frame, text, style, align)) {
        Discard(frame);
        return e;
    }
    if (group)
        group->AddMember(frame);
    if (out)
        *out = frame;
    return ERRORCODE_None;
}
