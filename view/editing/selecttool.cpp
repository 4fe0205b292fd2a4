/*
 * Turns a view's mouse and key events into selection changes, drags and undoable commands.
 * SelectModeHandler dispatches on the view's m_mode: in mode 1 OnSelect looks for what lies under
 * the pointer, and a press there switches to the handle, move or rubber band mode, whose handler
 * takes the events until the button comes up or Escape is pressed. The drags share g_drag, which
 * is filled at the press and compared with the result at the end. An undo command must take its
 * Before state ahead of the first tracking call and its After state once the objects are placed.
 * DoObjectAction carries out what a click or double click asks for, and can be called from outside
 * too.
 */
#include "view/editing/selecttool.h"

#include "app/document/projectdocs.h"
#include "pageobjects/placedobject.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/ticks.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "text/calendar/calendarobject.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/documentedits.h"
#include "view/editing/editcommands.h"
#include "view/editing/objectcommands.h"
#include "view/editing/warptextedit.h"
#include "view/selection/selection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {


// One drag at a time: the mouse is captured by the view that drags.
struct Drag {
    // Set only while a rubber band is up, and null otherwise; moves and handle drags leave it
    // alone.
    COrvView* view = nullptr;
    CPageObject* object = nullptr;
    int handle = HANDLE_NONE;
    // Bounds and angle as they were at the press. A drag that ends with the same values counts as
    // no change. A move compares the bounds of the whole selection and leaves the angle unused.
    RECT bounds{};
    double angle = 0.0;
    // The area to repaint at the press, kept so that the starting place is redrawn when the drag
    // ends.
    RECT refresh{};
    // The pointer's distance from the selection's top left corner at the press: a press at x 130
    // on a selection whose left is 100 gives 30.
    LONG offsetX = 0, offsetY = 0;
    std::unique_ptr<CObjectStateCommand> command;
    // The object last taken out by a Shift-click, where the next Shift-click starts its step down.
    // It may have left the page since, so it is looked up with PageIndexOf before use.
    CPageObject* lastPicked = nullptr;
    // The rubber band's frame, in device pixels, drawn in XOR on the window.
    RECT band{};
    bool bandShown = false;
};

Drag g_drag;

RECT Ordered(LONG x1, LONG y1, LONG x2, LONG y2)
{
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Drawing the same frame twice in XOR restores the pixels, so one function both shows and hides
// the band. The band must be hidden before g_drag.band changes, or the old frame stays on the
// window.
void ToggleBand(COrvView* view)
{
    if (HDC dc = ::GetDC(view->GetSafeHwnd())) {
        ::DrawFocusRect(dc, &g_drag.band);
        ::ReleaseDC(view->GetSafeHwnd(), dc);
    }
    g_drag.bandShown = !g_drag.bandShown;
}

// Called around the view's drawing: phase 0 takes a visible band off, and any other phase puts a
// hidden one back. Painting under a visible band would leave the next XOR with pixels that no
// longer match.
WORD BandHook(CRenderContext*, int phase, const RECT*, void*)
{
    if (g_drag.view && ((phase == 0) == g_drag.bandShown))
        ToggleBand(g_drag.view);
    return 0;
}

// Does nothing when the band belongs to another view or there is none, so callers need not check
// first.
void EndBand(COrvView* view)
{
    if (g_drag.view != view)
        return;
    view->GetRenderContext().RemoveDrawHook(BandHook);
    if (g_drag.bandShown)
        ToggleBand(view);
    g_drag.view = nullptr;
}

void BeginCommand(COrvDoc* doc, UINT nameId)
{
    // A command left from an earlier drag is dropped unrecorded, so two drags don't mix in one
    // undo step.
    if (g_drag.command) {
        DebugTrace("m_pCommand is not NULL!\n");
        g_drag.command.reset();
    }
    auto command = std::make_unique<CObjectStateCommand>(nameId);
    // When Before fails, g_drag.command stays null: the drag still runs but leaves nothing to
    // undo.
    if (command->Before(doc, TRUE))
        g_drag.command = std::move(command);
}

void FinishCommand(COrvDoc* doc)
{
    // After decides whether there is something to record. On success the document's command list
    // gets the pointer through release; otherwise the reset below deletes the command.
    if (g_drag.command && g_drag.command->After())
        AddCommand(doc, g_drag.command.release(), FALSE);
    g_drag.command.reset();
}

// Goes through all the document's views, not just the one being dragged in, so that other windows
// on the same document follow the change.
void RefreshRect(COrvDoc* doc, const RECT& r)
{
    const RECT margins{40, 40, 40, 40};
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* v = dynamic_cast<COrvView*>(doc->GetNextView(pos)))
            v->AddUpdateRect(r, 0, nullptr, &margins);
}

// Sends one phase of a move to each selected object with the same offsets. Callers send DRAG_BEGIN
// first, then moves, then DRAG_END or DRAG_CANCEL.
void DragSelection(COrvDoc* doc, int phase, LONG dx, LONG dy)
{
    for (CPageObject* object : GetSelection(doc)) {
        MoveDrag drag;
        drag.m_object = object;
        drag.m_dx = dx, drag.m_dy = dy;
        drag.m_phase = phase;
        object->TrackMove(drag);
    }
}

// A press soon after the last one, near it, in the same view: the second of a double click
// (the view's window gets presses only).
bool IsSecondClick(CViewEvent* event, COrvView* view)
{
    // The last press is remembered across calls and views. OnSelect asks here only when the press
    // lies on a selected object, so other presses are not remembered.
    static HWND lastWindow{};
    static DWORD lastTime = 0;
    static POINT lastPoint{};
    if (event->type == viewevent::kLeftDoubleClick)
        return true;
    if (event->type != viewevent::kLeftDown)
        return false;
    const DWORD now = ::GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms. The system's double click width and height are full sizes, so half of each is
    // allowed to either side.
    const bool second = lastWindow == view->GetSafeHwnd() && now - lastTime <= ::GetDoubleClickTime() &&
                        std::abs(event->point.x - lastPoint.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                        std::abs(event->point.y - lastPoint.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // Forgetting the window after a second click makes a third quick press count as a first one
    // again.
    lastWindow = second ? HWND() : view->GetSafeHwnd();
    lastTime = now;
    lastPoint = event->point;
    return second;
}

// The picture of the day whose cell is the part, when it lies under the point.
bool DayPictureAt(CPageObject* part, POINT p)
{
    auto* cell = dynamic_cast<CCalendarTextFrame*>(part);
    if (!cell || !cell->m_calendar)
        return false;
    // A cell's member number less CALENDAR_GROUP_CELLS is its day's index in the calendar; the
    // actions below derive the day the same way.
    CPageObject* picture = cell->m_calendar->GetDayPicture(cell->m_common.m_memberNumber - CALENDAR_GROUP_CELLS);
    return picture && (picture->HitTest(p, nullptr, nullptr) || picture->HitTestPoint(p));
}

// Clicks reach every object but the reserved text frames. The run-time state's first bit is a
// picture's wish for an image cache, not a mark against clicks (it once kept every picture out
// of reach), and the flag word's unpickable bit only keeps an object out of area selection and
// Select All: a calendar's day cells carry it and are picked by a click.
bool Pickable(CPageObject* object) { return !IsReservedTextFrame(object); }

// The topmost object under the point, or with a stop object the topmost below it.
CPageObject* HitOnPage(COrvDoc* doc, COrvView* view, POINT p, CPageObject* stop)
{
    CPageObject* hit = nullptr;
    // The list runs from the bottom of the stack to the top, so the last hit wins. Ending at the
    // stop object leaves the topmost hit beneath it.
    for (CPageObject* object = doc->GetFirstObject(); object && object != stop; object = object->Next()) {
        if (!Pickable(object))
            continue;
        CPageObject* part = nullptr;
        if (object->HitTest(p, &view->GetRenderContext(), &part) || object->HitTestPoint(p))
            hit = part && part->GetType() == OBJECT_CALENDAR_TEXT && Pickable(part) ? part : object;
    }
    return hit;
}

WORD OnKey(CViewEvent* event, COrvView* view, COrvDoc* doc)
{
    // A repeat count of 0 still counts as one press.
    const UINT repeat = std::max<UINT>(event->repeat, 1);
    switch (event->key) {
    case VK_TAB:
        if (SelectedCalendarDay(doc) >= 0)
            MoveCellSelection(doc, event->Shift() ? -1 : 1);
        else
            event->Shift() ? SelectPreviousObject(doc) : SelectNextObject(doc);
        return 1;
    case VK_DELETE: DeleteSelection(doc, TRUE, 0); return 1;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        // The key is used up without a move when nothing is selected or the first selected object
        // is of type 4.
        if (GetSelection(doc).empty() || GetFirstSelected(doc)->GetType() == 4)
            return 1;
        const LONG dx = event->key == VK_LEFT ? -1 : event->key == VK_RIGHT ? 1 : 0;
        const LONG dy = event->key == VK_UP ? -1 : event->key == VK_DOWN ? 1 : 0;
        // A day cell steps to the day before or after (up and down a day too: the cells run
        // in day order).
        if (SelectedCalendarDay(doc) >= 0) {
            // One of dx and dy is 0, so their sum is the direction: Up or Left with a repeat of 3
            // goes 3 days back.
            MoveCellSelection(doc, static_cast<int>(repeat) * static_cast<int>(dx + dy));
            return 1;
        }
        // Presses in a row make one step until a later command seals it.
        CCommand* last = DocumentCommands(doc).GetUndoCommand();
        auto* reuse = dynamic_cast<CObjectStateCommand*>(last);
        std::unique_ptr<CObjectStateCommand> command;
        // A run of nudges goes on only if the newest undo command is an unsealed nudge. Otherwise
        // a new command takes its Before state here, ahead of the move; if that fails, the nudge
        // happens without an undo step.
        if (!(reuse && !reuse->m_sealed && reuse->m_nameId == cmdname::kNudge)) {
            reuse = nullptr;
            command = std::make_unique<CObjectStateCommand>(cmdname::kNudge);
            if (!command->Before(doc, TRUE))
                command.reset();
        }
        const CRenderContext& rc = view->GetRenderContext();
        // The step is a screen pixel in document units, at least 1 so that a pixel smaller than a
        // unit still moves the selection. Right with a repeat of 2 and a pixel size of 5 moves 10.
        const LONG x = dx * LONG(repeat) * std::max<LONG>(rc.m_pixelSizeX, 1);
        const LONG y = dy * LONG(repeat) * std::max<LONG>(rc.m_pixelSizeY, 1);
        RECT before{};
        GetSelectionRefreshRect(doc, &before);
        // Text wrap is marked here at the old place and again after the move at the new one, so
        // that the reflow covers the frames around both.
        MarkSelectionTextWrap(doc);
        DragSelection(doc, DRAG_BEGIN, 0, 0);
        DragSelection(doc, DRAG_MOVE, x, y);
        DragSelection(doc, DRAG_END, 0, 0);
        for (CPageObject* object : GetSelection(doc))
            object->PlaceInRect(nullptr, 0);
        doc->SetModifiedFlag(TRUE);
        RefreshRect(doc, before);
        RECT after{};
        GetSelectionRefreshRect(doc, &after);
        RefreshRect(doc, after);
        MarkSelectionTextWrap(doc);
        ReflowMarkedFrames(doc);
        // Taking After again on the reused command moves its end state forward while its Before
        // stays that of the first nudge, so one Undo takes back the whole run.
        if (reuse)
            reuse->After();
        else if (command && command->After())
            AddCommand(doc, command.release(), FALSE);
        return 1;
    }
    default: break;
    }
    if (event->Control() && (event->key == 'Z' || event->key == 'Y')) {
        event->key == 'Z' ? UndoEdit(doc) : RedoEdit(doc);
        return 1;
    }
    // The clipboard's keys reach the commands, which the clipboard installs.
    if (event->Control() && (event->key == 'C' || event->key == 'X' || event->key == 'V')) {
        const UINT id = event->key == 'C' ? ID_EDIT_COPY : event->key == 'X' ? ID_EDIT_CUT : ID_EDIT_PASTE;
        ::SendMessage(view->GetSafeHwnd(), WM_COMMAND, id, 0);
        return 1;
    }
    if (event->Control() && event->key == 'A') {
        DeselectAll(doc);
        // A null rectangle sets no area limit, which makes this Select All.
        SelectObjectsInRect(doc, nullptr);
        return 1;
    }
    return COrvView::OnSelectEvent(event, view);
}

WORD OnSelect(CViewEvent* event, COrvView* view, COrvDoc* doc)
{
    SHORT type = event->type;
    // With Shift held, a double click is handled as a plain press, so quick Shift-clicks keep
    // adding, removing or stepping down.
    if (type == viewevent::kLeftDoubleClick && event->Shift())
        type = viewevent::kLeftDown;
    // Mode 2 is a parking state: SelectModeHandler swallows the events that arrive in it. It is
    // used wherever a press is spent or a button is held with no drag to run.
    if (event->RightDown() && type != viewevent::kRightDown) {
        view->m_mode = 2;
        return 1;
    }
    if (IsEscapeKeyEvent(event)) {
        DeselectAll(doc);
        return 1;
    }
    if (type == viewevent::kDeleteSelection) {
        DeleteSelection(doc, TRUE, 0);
        return 1;
    }
    if (type == viewevent::kKeyDown || type == viewevent::kKeyRepeat)
        return OnKey(event, view, doc);
    if (type == viewevent::kChar || type == viewevent::kKeyUp)
        return COrvView::OnSelectEvent(event, view);
    const POINT p = view->EventDocPoint(event);
    const bool click = type == viewevent::kLeftDown;
    CRenderContext& rc = view->GetRenderContext();
    const RECT probe = rc.HandleRectAt(event->point);

    // The selected objects first: their handles, then their bodies.
    CPageObject* handleObject = nullptr;
    int handle = HANDLE_NONE;
    CPageObject* selectedHit = nullptr;
    // Handles and bodies are tested over the whole selection before either is acted on, so a
    // handle wins even when another selected object's body covers it. Among several hits the last
    // in the selection wins.
    for (CPageObject* object : GetSelection(doc)) {
        if (!Pickable(object))
            continue;
        if (object->m_common.m_handleFlags & HANDLE_SIZE) {
            const int h = object->HitTestHandles(probe, &rc);
            // Handle 4 is the middle of the grid and stands for moving the body, so it does not
            // start a resize.
            if (h != HANDLE_NONE && h != 4)
                handleObject = object, handle = h;
        }
        CPageObject* part = nullptr;
        if (object->HitTest(p, &rc, &part) || object->HitTestPoint(p))
            selectedHit = object;
    }
    if (handleObject) {
        // The cursor is set while merely hovering too; the drag starts only on a press.
        view->SetViewCursor(GetRotatedHandleCursor(handleObject, handle));
        if (click) {
            view->m_mode = selectmode::kHandleDrag;
            g_drag.object = handleObject;
            g_drag.handle = handle;
            // The starting values and the command's Before must be taken ahead of DRAG_BEGIN,
            // since the end of the drag is judged against them.
            g_drag.bounds = handleObject->GetBounds();
            g_drag.angle = handleObject->m_common.m_angle;
            g_drag.refresh = handleObject->GetRefreshRect(&rc);
            BeginCommand(doc, handle == HANDLE_ROTATOR ? cmdname::kRotate : cmdname::kResize);
            MarkTextWrap(doc, handleObject);
            SizeDrag drag;
            drag.m_object = handleObject;
            drag.m_handle = handle;
            drag.m_pointer = p;
            drag.m_phase = DRAG_BEGIN;
            handleObject->TrackSizeOrRotate(drag);
        }
        return 1;
    }
    if (!selectedHit) {
        view->SetViewCursor(::LoadCursor(nullptr, IDC_ARROW));
        // A press with Control held ignores unselected objects, so a rubber band can start on top
        // of one.
        CPageObject* hit = click && event->Control() ? nullptr : HitOnPage(doc, view, p, nullptr);
        if (!hit) {
            if (click) {
                // The anchor is kept in document coordinates, so it stays tied to the page rather
                // than to the window.
                view->m_anchorX = p.x, view->m_anchorY = p.y;
                view->m_mode = selectmode::kRubberBand;
                if (!event->Shift())
                    DeselectAll(doc);
            } else if (event->LeftDown()) {
                view->m_mode = 2;
            }
            return 0;
        }
        if (!click && type != viewevent::kRightDown)
            return 1;
        if (!event->Shift()) {
            DeselectAll(doc);
        } else if (g_drag.lastPicked && PageIndexOf(doc, g_drag.lastPicked) >= 0) {
            // Shift-clicking again steps down through the objects stacked under the point.
            if (CPageObject* below = HitOnPage(doc, view, p, g_drag.lastPicked))
                hit = below;
        }
        // The object's click action (a day cell picks its day); a right click only picks.
        CPageObject* part = nullptr;
        // A right press just picks unless the object is exclusive. The part is asked for only with
        // nothing selected, so a Shift-click that adds to a selection takes the whole object and
        // not a day cell.
        const WORD action = type == viewevent::kRightDown && !IsExclusiveObject(hit)
                                ? objaction::kPick
                                : hit->GetDefaultValue1(GetSelection(doc).empty() ? &part : nullptr);
        if (action != objaction::kPick && action != objaction::kCell && type == viewevent::kRightDown) {
            view->m_mode = 2;
            return 1;
        }
        const int16_t panel = doc->m_currentPanel;
        // Actions other than the day cell's are reduced to a pick here, because opening is left to
        // the double click branch further down.
        DoObjectAction(view, action == objaction::kCell ? action : objaction::kPick, part, hit, p);
        g_drag.lastPicked = nullptr;
        if (doc->m_currentPanel != panel) {
            // Another face shows: the press is spent.
            view->m_mode = 2;
            return 1;
        }
        if (type == viewevent::kRightDown) {
            ShowContextMenu(view, event->point);
            return 1;
        }
        // Running the same press again lets the selection loop find the object just picked, so one
        // press both selects and starts dragging. It also gets the press remembered for double
        // click detection.
        if (click && !event->Shift())
            return OnSelect(event, view, doc);  // the object, now selected, starts a move
        if (click)
            view->m_mode = 2;
        return 1;
    }
    const bool movable = (selectedHit->m_common.m_handleFlags & (HANDLE_TAKE | HANDLE_TAKE_QUIET)) != 0;
    view->SetViewCursor(::LoadCursor(nullptr, movable ? IDC_SIZEALL : IDC_ARROW));
    if (!event->LeftDown() && !event->RightDown())
        return 1;
    // A double click opens what has an opening of its own here (a day's text, a calendar's
    // month and year, a shaped text's sheet; other text frames open through the text layer);
    // on anything else the second press is a press.
    if (IsSecondClick(event, view) && !event->Shift()) {
        // IsSecondClick comes first in the test above because it also records the press; with
        // Shift tested first, Shift-presses would not be remembered.
        CPageObject* part = nullptr;
        // A shaped text opens its sheet (the text layer leaves it to this tool).
        const bool shaped = IsWarpedText(selectedHit);
        WORD action = shaped ? WORD(objaction::kOpen) : selectedHit->GetDefaultValue2(&part);
        // On a day's picture the day opens its picture instead of its text.
        if (action == objaction::kDayText && DayPictureAt(part, p))
            action = objaction::kDayPicture;
        // Other actions, such as opening a plain text frame, fall through, and the press goes on
        // as an ordinary one.
        if (action == objaction::kDayText || action == objaction::kDayPicture || action == objaction::kCalendar ||
            shaped) {
            DoObjectAction(view, action, part, selectedHit, p);
            view->m_mode = 2;
            return 1;
        }
    }
    if (type == viewevent::kRightDown) {
        ShowContextMenu(view, event->point);
        return 1;
    }
    if (click && event->Shift()) {
        // Remembering the object taken out lets the next Shift-click at this place reach what lies
        // beneath it.
        g_drag.lastPicked = selectedHit;
        DeselectObject(doc, selectedHit);
        view->m_mode = 2;
        return 1;
    }
    if (!click || !movable) {
        view->m_mode = 2;
        return 1;
    }
    // The whole selection moves, but the object under the pointer is kept because OnMove must know
    // whether a day cell is being dragged.
    g_drag.object = selectedHit;
    // EndDrag takes 4 to mean a move and then marks the text wrap of the whole selection instead
    // of one object's.
    g_drag.handle = 4;
    GetSelectionBounds(doc, &g_drag.bounds);
    GetSelectionRefreshRect(doc, &g_drag.refresh, &rc);
    g_drag.offsetX = p.x - g_drag.bounds.left;
    g_drag.offsetY = p.y - g_drag.bounds.top;
    BeginCommand(doc, cmdname::kMove);
    MarkSelectionTextWrap(doc);
    view->m_mode = selectmode::kMove;
    DragSelection(doc, DRAG_BEGIN, 0, 0);
    return 1;
}

// A drag's end: a change is recorded (the page refitted first), a drag without one records
// nothing; Escape waits for the buttons to come up.
WORD EndDrag(COrvView* view, COrvDoc* doc, bool escape, bool changed)
{
    if (changed) {
        // The refit comes before FinishCommand, so that the After state is taken with the page
        // already fitted.
        doc->FitToMainObject();
        FinishCommand(doc);
        if (g_drag.handle == 4)
            MarkSelectionTextWrap(doc);
        else if (g_drag.object)
            MarkTextWrap(doc, g_drag.object);
    }
    ReflowMarkedFrames(doc, changed);
    // Deletes the command of a drag without a change; after a recorded one it is already empty.
    g_drag.command.reset();
    g_drag.object = nullptr;
    view->m_mode = escape ? 2 : 1;
    return 1;
}

WORD OnHandleDrag(CViewEvent* event, COrvView* view, COrvDoc* doc)
{
    CPageObject* object = g_drag.object;
    const bool escape = IsEscapeKeyEvent(event);
    // The object can leave the page in the middle of a drag. The stored pointer is looked up
    // before it is used, and the command is dropped without an After.
    if (!object || PageIndexOf(doc, object) < 0) {
        g_drag.command.reset();
        view->m_mode = 2;
        return 1;
    }
    SizeDrag drag;
    drag.m_object = object;
    drag.m_handle = g_drag.handle;
    drag.m_pointer = view->EventDocPoint(event);
    // The rotate handle follows the pointer freely, while the sizing handles snap to the rulers.
    if (g_drag.handle != HANDLE_ROTATOR)
        view->SnapPoint(&drag.m_pointer);
    drag.m_modifiers = event->Shift() ? DRAG_KEEP_CURRENT : 0;
    // Any event without the left button down ends the drag too, so a button-up that did not arrive
    // can't leave it running.
    if (event->LeftDown() && !escape && event->type != viewevent::kLeftUp) {
        if (!event->moved)
            return 1;
        // The old area must be read before tracking changes the object, or its former place would
        // not be repainted.
        const RECT before = object->GetRefreshRect(&view->GetRenderContext());
        drag.m_phase = DRAG_MOVE;
        object->TrackSizeOrRotate(drag);
        RefreshRect(doc, before);
        RefreshRect(doc, object->GetRefreshRect(&view->GetRenderContext()));
        return 1;
    }
    drag.m_phase = escape ? DRAG_CANCEL : DRAG_END;
    object->TrackSizeOrRotate(drag);
    const RECT now = object->GetBounds();
    // Both values are needed: a turn can leave the bounds equal, and a resize can leave the angle
    // as it was.
    if (::EqualRect(&now, &g_drag.bounds) && object->m_common.m_angle == g_drag.angle) {
        RefreshRect(doc, g_drag.refresh);
    } else {
        doc->SetModifiedFlag(TRUE);
        object->SetLayoutRecord(-2);
        object->PlaceInRect(nullptr, 0);
        object->Invalidate();
        RefreshRect(doc, g_drag.refresh);
        RefreshRect(doc, object->GetRefreshRect(&view->GetRenderContext()));
        return EndDrag(view, doc, escape, true);
    }
    return EndDrag(view, doc, escape, false);
}

// The moved rectangle's corners each snapped to the rulers; per axis the smaller correction
// (the top-left's on a tie) goes to the move.
void SnapMove(COrvView* view, const RECT& bounds, LONG* dx, LONG* dy)
{
    POINT topLeft{bounds.left + *dx, bounds.top + *dy}, bottomRight{bounds.right + *dx, bounds.bottom + *dy};
    const POINT a = topLeft, b = bottomRight;
    view->SnapPoint(&topLeft);
    view->SnapPoint(&bottomRight);
    // The object is shifted and not resized, so one correction per axis must serve both corners.
    // With 6 for the left side and -2 for the right, dx changes by -2.
    const LONG ax = topLeft.x - a.x, bx = bottomRight.x - b.x, ay = topLeft.y - a.y, by = bottomRight.y - b.y;
    *dx += std::labs(bx) < std::labs(ax) ? bx : ax;
    *dy += std::labs(by) < std::labs(ay) ? by : ay;
}

WORD OnMove(CViewEvent* event, COrvView* view, COrvDoc* doc)
{
    const bool escape = IsEscapeKeyEvent(event);
    if (event->LeftDown() && !escape && event->type != viewevent::kLeftUp) {
        if (!event->moved)
            return 1;
        POINT p = view->EventDocPoint(event);
        const POINT press{g_drag.bounds.left + g_drag.offsetX, g_drag.bounds.top + g_drag.offsetY};
        // Control keeps the axis with the larger distance from the press point, judged anew at
        // each event. From a press at (100, 100), a pointer at (140, 110) becomes (140, 100); a
        // tie moves sideways.
        if (event->Control()) {
            if (std::labs(p.y - press.y) > std::labs(p.x - press.x))
                p.x = press.x;
            else
                p.y = press.y;
        }
        RECT now{};
        GetSelectionBounds(doc, &now);
        RECT before{};
        GetSelectionRefreshRect(doc, &before, &view->GetRenderContext());
        // The step is counted from where the selection is now, not from the press: pointer 150,
        // offset 30 and a left of 110 give 10. As the pointer itself is not snapped, earlier snap
        // corrections don't add up.
        LONG dx = p.x - g_drag.offsetX - now.left, dy = p.y - g_drag.offsetY - now.top;
        SnapMove(view, now, &dx, &dy);
        DragSelection(doc, DRAG_MOVE, dx, dy);
        RECT after{};
        GetSelectionRefreshRect(doc, &after, &view->GetRenderContext());
        RefreshRect(doc, before);
        RefreshRect(doc, after);
        return 1;
    }
    RECT before{};
    GetSelectionRefreshRect(doc, &before, &view->GetRenderContext());
    // A day cell is not moved but dropped: its day's content goes to the day under the pointer.
    if (auto* cell = dynamic_cast<CCalendarTextFrame*>(g_drag.object)) {
        // Tracking is cancelled before the drop, and passing changed as false to EndDrag discards
        // the move command begun at the press.
        DragSelection(doc, DRAG_CANCEL, 0, 0);
        RefreshRect(doc, before);
        RefreshRect(doc, g_drag.refresh);
        if (!escape)
            DropCalendarCell(doc, cell, view->EventDocPoint(event));
        return EndDrag(view, doc, escape, false);
    }
    DragSelection(doc, escape ? DRAG_CANCEL : DRAG_END, 0, 0);
    RECT now{};
    GetSelectionBounds(doc, &now);
    RefreshRect(doc, before);
    // A move that ends at its starting bounds is treated like a cancelled one: the objects are
    // placed again and nothing is recorded.
    if (escape || ::EqualRect(&now, &g_drag.bounds)) {
        for (CPageObject* object : GetSelection(doc))
            object->PlaceInRect(nullptr, 0);
        RefreshRect(doc, g_drag.refresh);
    } else {
        doc->SetModifiedFlag(TRUE);
        for (CPageObject* object : GetSelection(doc)) {
            object->SetLayoutRecord(-2);
            object->PlaceInRect(nullptr, 0);
        }
        RECT after{};
        GetSelectionRefreshRect(doc, &after, &view->GetRenderContext());
        RefreshRect(doc, after);
        RefreshRect(doc, g_drag.refresh);
        return EndDrag(view, doc, escape, true);
    }
    return EndDrag(view, doc, escape, false);
}

WORD OnRubberBand(CViewEvent* event, COrvView* view, COrvDoc* doc)
{
    const bool escape = IsEscapeKeyEvent(event);
    if (escape || event->type == viewevent::kLeftUp || !event->LeftDown()) {
        // The band's view is set by the first real movement, so a click without one selects
        // nothing. It must be read before EndBand clears it.
        const bool moved = g_drag.view == view;
        EndBand(view);
        if (!escape && moved) {
            const POINT p = view->EventDocPoint(event);
            // Ordering the corners lets the band be drawn in any direction. The selection works in
            // document coordinates, while the frame on the window is in device pixels.
            const RECT r = Ordered(view->m_anchorX, view->m_anchorY, p.x, p.y);
            SelectObjectsInRect(doc, &r);
        }
        view->m_mode = 1;
        return 1;
    }
    if (!event->moved)
        return 1;
    const CRenderContext& rc = view->GetRenderContext();
    const RECT device =
        Ordered(event->point.x, event->point.y, rc.DocToDeviceX(view->m_anchorX), rc.DocToDeviceY(view->m_anchorY));
    if (g_drag.view != view) {
        // At most one band exists: one left in another view is erased and its hook removed before
        // this view takes over.
        EndBand(g_drag.view ? g_drag.view : view);
        g_drag.view = view;
        g_drag.band = device;
        g_drag.bandShown = false;
        view->GetRenderContext().AddDrawHook(BandHook, nullptr);
        ToggleBand(view);
    } else if (!::EqualRect(&device, &g_drag.band)) {
        // The old frame is erased while band still holds it, and only then replaced. After a paint
        // hook has hidden it there is nothing to erase.
        if (g_drag.bandShown)
            ToggleBand(view);
        g_drag.band = device;
        ToggleBand(view);
    }
    return 1;
}

}  // namespace

int RotatedHandleIndex(double angle, int handle)
{
    // One 45-degree step turns each handle of the 3-by-3 grid to the next one clockwise.
    static const int kStep[] = {3, 0, 1, 6, 4, 2, 7, 8, 5, 9};
    // Values outside the step table, such as one for no handle, pass through unchanged and don't
    // index it.
    if (handle < 0 || handle > 9)
        return handle;
    // Adding 22.5 rounds to the nearest eighth of a turn: 22 degrees gives 44.5 and no step, 23
    // gives 45.5 and one, which takes handle 0 to 3. Handles 4 and 9 map to themselves.
    double degrees = static_cast<int>(NormalizeAngle(angle) * 57.29577951308232) + 22.5;
    while (degrees >= 45) {
        handle = kStep[handle];
        degrees -= 45;
    }
    return handle;
}

HCURSOR GetRotatedHandleCursor(CPageObject* object, int handle)
{
    static const LPCSTR kCursors[] = {IDC_SIZENWSE, IDC_SIZENS,   IDC_SIZENESW, IDC_SIZEWE,   IDC_ARROW,
                                      IDC_SIZEWE,   IDC_SIZENESW, IDC_SIZENS,   IDC_SIZENWSE, IDC_CROSS};
    const int index = RotatedHandleIndex(object ? object->m_common.m_angle : 0.0, handle);
    // The clamp keeps an index that RotatedHandleIndex passed through within the cursor table.
    return ::LoadCursor(nullptr, kCursors[std::clamp(index, 0, 9)]);
}

namespace {

// The face of a card whose group the object is, while the whole sheet shows; -1 otherwise.
int16_t CardFaceOf(COrvDoc* doc, CPageObject* object)
{
    auto* card = dynamic_cast<CCardDoc*>(doc);
    // With a single face showing, the panel number is 0 or more and the group is handled as an
    // ordinary object.
    if (!card || card->m_currentPanel >= 0)
        return -1;
    for (int16_t face = 0; face < CCardDoc::kPanels; ++face)
        if (object && card->GetPanelGroup(face) == object)
            return face;
    return -1;
}

}  // namespace

void DoObjectAction(COrvView* view, WORD action, CPageObject* part, CPageObject* object, POINT point)
{
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc || !object)
        return;
    // On the whole sheet a card's faces are not objects to pick or move: a click on one
    // shows that face for editing.
    if (action == objaction::kPick || action == objaction::kOpen) {
        const int16_t face = CardFaceOf(doc, object);
        if (face >= 0) {
            view->SetCurrentPanel(face, TRUE);
            return;
        }
    }
    // The part, when given, is the day cell inside the calendar; without one the object itself may
    // be the cell. The day actions do nothing if neither is.
    auto* cell = dynamic_cast<CCalendarTextFrame*>(part ? part : object);
    switch (action) {
    case objaction::kPick: {
        // An exclusive object or a reserved text frame does not share the selection, so it is
        // cleared first. Otherwise the pick adds to it, and a caller wanting a single object must
        // deselect beforehand.
        CPageObject* first = GetFirstSelected(doc);
        if (IsExclusiveObject(object) || IsExclusiveObject(first) || (first && IsReservedTextFrame(first)))
            DeselectAll(doc);
        SelectObject(doc, object);
        NotifySelectionChanged(doc);
        break;
    }
    case objaction::kOpen:
        // A shaped text is a text frame as well, so it must be tested first or it would open for
        // typing in place.
        if (IsWarpedText(object))
            EditWarpText(view, static_cast<CTextFrameObject*>(object));
        else if (object->GetType() == OBJECT_TEXT_FRAME)
            view->BeginTextEditing(object, &point);
        break;
    case objaction::kCell:
        if (cell && cell->m_calendar)
            SelectCalendarCell(doc, cell->m_calendar, cell->m_common.m_memberNumber - CALENDAR_GROUP_CELLS);
        break;
    case objaction::kDayText:
        if (cell && cell->m_calendar) {
            const int day = cell->m_common.m_memberNumber - CALENDAR_GROUP_CELLS;
            cell->m_calendar->SetCurrentDay(day);
            if (CTextFrameObject* text = cell->m_calendar->GetDayText(day, TRUE))
                view->BeginTextEditing(text, &point);
        }
        break;
    case objaction::kDayPicture:
        // The picture chooser runs from the queue, once the press that asked for it is over.
        if (cell && cell->m_calendar) {
            const int day = cell->m_common.m_memberNumber - CALENDAR_GROUP_CELLS;
            // The day is made current and its cell selected before the command is posted, so that
            // both are set when the command runs.
            cell->m_calendar->SetCurrentDay(day);
            SelectCalendarCell(doc, cell->m_calendar, day);
            ::PostMessage(view->GetSafeHwnd(), WM_COMMAND, kDayPictureCommand, 0);
        }
        break;
    case objaction::kCalendar: ::PostMessage(view->GetSafeHwnd(), WM_COMMAND, kCalendarDateCommand, 0); break;
    default: break;
    }
}

WORD SelectModeHandler(CViewEvent* event, COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    // Without a document, or for a notification, 0 is returned and no drag state is touched.
    if (!doc || event->IsNotification())
        return 0;
    switch (view->m_mode) {
    case 1: return OnSelect(event, view, doc);
    case selectmode::kHandleDrag:
    case 3: return OnHandleDrag(event, view, doc);
    case selectmode::kMove: return OnMove(event, view, doc);
    case selectmode::kRubberBand: return OnRubberBand(event, view, doc);
    default: return 1;
    }
}

// Leaves the view's mode as it is. A handle drag still under way then finds no object at its next
// event and parks itself in mode 2.
void ForgetSelectDrag(COrvView* view)
{
    EndBand(view);
    g_drag.command.reset();
    g_drag.object = nullptr;
    g_drag.lastPicked = nullptr;
}
