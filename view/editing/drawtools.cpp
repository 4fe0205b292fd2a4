/*
 * Two mouse tools for a page view, freehand drawing and cropping, each an event handler that runs
 * as a small state machine on the view's m_mode. DrawToolCommand switches them on and off, and the
 * command that resets a crop works without a drag. A freehand press puts an empty shape on the
 * page, the moves gather a path, and the release turns that path into a shape record and an undo
 * step. A crop press snapshots the one selected object, the moves go through its own tracking
 * methods, and the release records the change only if there was one. State between events lives in
 * g_stroke and g_crop, so a press must come before the drag and release code that reads them.
 */
#include "view/editing/drawtools.h"

#include "pageobjects/path.h"
#include "pageobjects/placedobject.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "platform/base/format.h"
#include "platform/kernel/ticks.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int16_t kDrawnShape = OBJECT_SHAPE;

// Whole pixels to 16.16: 3 becomes 3 * 65536 = 196608.
Fixed ToFixed(LONG pixels) { return static_cast<Fixed>(pixels) * FIXED_ONE; }

// The stroke being drawn (one view draws at a time).
struct Stroke {
    // Gathered in view pixels as 16.16, while bounds below is in document coordinates. The two
    // must not be mixed: the path gives the outline its form, bounds gives the object its place.
    CPathObject path;
    RECT bounds{};
    // In view pixels like the path, because the closing test compares it with the release point
    // and may add it to the path.
    POINT press{};
    DWORD pressTime = 0;
};
Stroke g_stroke;

// The crop drag.
struct CropDrag {
    // Borrowed from the page, not owned; set at the press and cleared by EndCropDrag.
    CPageObject* object = nullptr;
    int handle = HANDLE_NONE;
    RECT bounds{};
    RECT content{};
    // Left, top, right, bottom at the press, as fractions where 0, 0, 1, 1 means uncropped.
    double crop[4] = {};
    POINT press{};
    // Holds the snapshot from before the drag. It is null when that snapshot failed: the drag
    // still works then, but leaves no undo step.
    std::unique_ptr<CObjectStateCommand> command;
};
CropDrag g_crop;

// Always returns true, so a handler can leave its tool and report the event as handled in one
// statement.
bool BackToDefault(COrvView* view)
{
    view->SetEventHandler(COrvView::DefaultEventHandler, 1);
    return true;
}

// Reaches every COrvView of the document, not just the one being drawn in; views of other classes
// are skipped.
void RefreshArea(COrvDoc* doc, const RECT& r)
{
    const RECT margins{40, 40, 40, 40};
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* v = dynamic_cast<COrvView*>(doc->GetNextView(pos)))
            v->AddUpdateRect(r, 0, nullptr, &margins);
}

void XorSegment(COrvView* view, POINT from, POINT to)
{
    HDC dc = ::GetDC(view->GetSafeHwnd());
    if (!dc)
        return;
    // R2_NOT inverts the pixels under the line, so it shows on any background without a repaint.
    // The trace is not part of the page and stays until the area is redrawn, which is why the end
    // of a stroke refreshes its bounds.
    const int old = ::SetROP2(dc, R2_NOT);
    ::MoveToEx(dc, from.x, from.y, nullptr);
    ::LineTo(dc, to.x, to.y);
    ::SetROP2(dc, old);
    ::ReleaseDC(view->GetSafeHwnd(), dc);
}

void CancelStroke(COrvView* view)
{
    if (CPageObject* object = view->m_pCreating) {
        // The view's pointer is cleared first so that it never refers to the object deleted below.
        // The refresh needs the object still on the page, and RemoveObject only detaches it, so
        // the delete comes last.
        view->m_pCreating = nullptr;
        COrvDoc* doc = view->GetProjectDocument();
        DeselectAll(doc);
        RefreshObject(doc, object);
        RemoveObject(doc, object);
        object->ReleaseReferences();
        delete object;
        RefreshArea(doc, g_stroke.bounds);
    }
    BackToDefault(view);
}

// Every point of the path into the unit square of the bounds (16.16 both).
void ToUnitSquare(CPathObject& path, const RECT& b)
{
    // At least 1, so a flat path cannot divide by zero. The 64-bit type matters because a 16.16
    // difference is multiplied by 65536 again below.
    const int64_t w = std::max<int64_t>(int64_t(b.right) - b.left, 1),
                  h = std::max<int64_t>(int64_t(b.bottom) - b.top, 1);
    DWORD* words = path.GetWords();
    for (LONG i = 0; i < path.GetWordCount();) {
        // A record is one leading word followed by x, y pairs. A length of 0 has to stop the loop,
        // since i would no longer advance.
        const int n = PathRecordWords(words[i]);
        if (n == 0)
            break;
        for (int k = 1; k + 1 < n; k += 2) {
            const int64_t x = static_cast<Fixed>(words[i + k]), y = static_cast<Fixed>(words[i + k + 1]);
            // With left at 1.0 (65536) and a width of 4.0 (262144), x = 3.0 (196608) gives 131072
            // * 65536 / 262144 = 32768, which is 0.5.
            words[i + k] = static_cast<DWORD>(static_cast<Fixed>((x - b.left) * FIXED_ONE / w));
            words[i + k + 1] = static_cast<DWORD>(static_cast<Fixed>((y - b.top) * FIXED_ONE / h));
        }
        i += n;
    }
}

void FinishStroke(COrvView* view, CViewEvent* event)
{
    COrvDoc* doc = view->GetProjectDocument();
    auto* object = static_cast<CShapeObject*>(view->m_pCreating);
    const POINT release = event->point;
    // Ended near its start: the outline is closed.
    const RECT near{release.x - 7, release.y - 7, release.x + 7, release.y + 7};
    // PtInRect leaves out the right and bottom edges: for a release at x = 100 the press counts
    // from 93 to 106. The closing line has to be added before AddEnd.
    if (::PtInRect(&near, g_stroke.press))
        g_stroke.path.LineTo(ToFixed(g_stroke.press.x), ToFixed(g_stroke.press.y));
    g_stroke.path.AddEnd();
    // The name finds the outline record: two strokes in one tick must not share one.
    static DWORD lastPress = 0, lastRelease = 0;
    DWORD releaseTime = ::GetTickCount();
    // Only a repeat of the last press tick can clash. If both strokes were pressed at 5000 and
    // released at 5010, the second is named with 5011.
    if (g_stroke.pressTime == lastPress && releaseTime <= lastRelease)
        releaseTime = lastRelease + 1;
    lastPress = g_stroke.pressTime, lastRelease = releaseTime;
    char name[32];
    wsprintf(name, "DRAW%08lx%08lx", static_cast<unsigned long>(g_stroke.pressTime),
             static_cast<unsigned long>(releaseTime));
    RECT flat;
    g_stroke.path.GetFlattenedBounds(flat);
    // A click without movement or a perfectly straight horizontal or vertical line has no area to
    // scale and is dropped. m_pCreating must still be set here, as CancelStroke finds the object
    // to delete through it.
    if (flat.right == flat.left || flat.bottom == flat.top || g_stroke.bounds.right == g_stroke.bounds.left ||
        g_stroke.bounds.bottom == g_stroke.bounds.top) {
        CancelStroke(view);
        return;
    }
    ToUnitSquare(g_stroke.path, flat);
    // The outline was just scaled to the unit square, so its box is 0 to 1.0 both ways; the size
    // on the page comes only from the rectangle set below.
    const RECT box{0, 0, FIXED_ONE, FIXED_ONE};
    ShapeDescription shape;
    shape.m_name = name;
    shape.m_outline = &g_stroke.path;
    shape.m_box = &box;
    if (const LONG record = AddShapeRecordRef(doc->GetDatabase(), shape); record > 0)
        object->SetShapeRecord(record);
    const RECT& b = g_stroke.bounds;
    object->SetUnrotatedRect(b.left, b.top, b.right, b.bottom);
    object->PlaceInRect(nullptr, 0);
    object->Invalidate();
    RefreshObject(doc, object);
    RefreshArea(doc, b);
    doc->SetModifiedFlag(TRUE);
    // Records the current selection, so it relies on the object having been selected at the press
    // and on its final rectangle being set already.
    AddCreateCommand(doc, cmdname::kFreehand);
    view->m_pCreating = nullptr;
    // Mode 0 makes the handler set itself up again on its next event, ready for another stroke.
    if (view->m_keepTool)
        view->m_mode = 0;
    else
        BackToDefault(view);
}

CPageObject* CropObject(COrvView* view) { return GetFirstSelected(view->GetProjectDocument()); }

bool SameCrop(const CPageObject* o, const double* crop)
{
    // Exact comparison is intended: the values were copied from these same fields, so an untouched
    // crop compares equal.
    return o->m_common.m_cropLeft == crop[0] && o->m_common.m_cropTop == crop[1] &&
           o->m_common.m_cropRight == crop[2] && o->m_common.m_cropBottom == crop[3];
}

// Common end of both crop drags. The old area and the object's new one are both redrawn, whether
// or not anything changed.
void EndCropDrag(COrvView* view, bool changed, bool escape)
{
    COrvDoc* doc = view->GetProjectDocument();
    CPageObject* object = g_crop.object;
    if (changed) {
        doc->SetModifiedFlag(TRUE);
        object->PlaceInRect(nullptr, 0);
        object->Invalidate();
        doc->FitToMainObject();
        // After() runs once the object has been placed, so the snapshot holds the final state. The
        // command is added without execution because the drag has already made the change; if it
        // isn't handed over, the reset below deletes it.
        if (g_crop.command && g_crop.command->After())
            AddCommand(doc, g_crop.command.release(), FALSE);
    }
    RefreshArea(doc, g_crop.bounds);
    RefreshObject(doc, object);
    g_crop.command.reset();
    g_crop.object = nullptr;
    // After Escape the button may still be down, so mode 2 waits for its release before a new drag
    // can start.
    view->m_mode = escape ? 2 : 1;
}

// What a crop drag compares its end with, and its command.
void BeginCropDrag(COrvDoc* doc, CPageObject* object, int handle, POINT press, UINT nameId)
{
    g_crop.object = object;
    g_crop.handle = handle;
    g_crop.bounds = object->GetBounds();
    g_crop.content = object->GetContentBounds();
    g_crop.crop[0] = object->m_common.m_cropLeft, g_crop.crop[1] = object->m_common.m_cropTop;
    g_crop.crop[2] = object->m_common.m_cropRight, g_crop.crop[3] = object->m_common.m_cropBottom;
    g_crop.press = press;
    g_crop.command = std::make_unique<CObjectStateCommand>(nameId);
    // The snapshot has to be taken before the caller's DRAG_BEGIN, so that undo returns to the
    // state before the drag.
    if (!g_crop.command->Before(doc, TRUE))
        g_crop.command.reset();
}

WORD CropSelect(CViewEvent* event, COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    if (IsEscapeKeyEvent(event))
        return BackToDefault(view);
    // While the right button is held the tool only waits, in mode 2, until both buttons are up.
    // The right press itself passes on to the code below.
    if (event->RightDown() && event->type != viewevent::kRightDown) {
        view->m_mode = 2;
        return 1;
    }
    CPageObject* object = CropObject(view);
    const POINT p = view->EventDocPoint(event);
    CRenderContext& rc = view->GetRenderContext();
    // With Shift, the second press of a quick pair arrives as a double click and must still start
    // a drag.
    const bool press =
        event->type == viewevent::kLeftDown || (event->type == viewevent::kLeftDoubleClick && event->Shift());
    // Handles are probed with the view point, while the object's area is tested further down with
    // the document point.
    const RECT probe = rc.HandleRectAt(event->point);
    int handle = HANDLE_NONE;
    if (object->m_common.m_handleFlags & HANDLE_SIZE)
        handle = object->HitTestHandles(probe, &rc);
    // Handle 4 and the rotator do not resize a crop; they fall through to the content test, which
    // starts a move with handle 4.
    if (handle != HANDLE_NONE && handle != 4 && handle != HANDLE_ROTATOR) {
        view->SetViewCursor(::LoadCursor(nullptr, IDC_CROSS));
        if (!press)
            return 1;
        BeginCropDrag(doc, object, handle, p, cmdname::kCropResize);
        SizeDrag drag;
        drag.m_object = object;
        drag.m_cropMode = TRUE;
        drag.m_handle = handle;
        drag.m_pointer = p;
        drag.m_phase = DRAG_BEGIN;
        object->TrackSizeOrRotate(drag);
        // The mode is what routes the following events to CropHandleDrag.
        view->m_mode = drawtool::kCropHandle;
        return 1;
    }
    CPageObject* part = nullptr;
    const bool hit = object->HitTest(p, &rc, &part) || object->HitTestPoint(p);
    view->SetViewCursor(::LoadCursor(nullptr, hit ? IDC_SIZEALL : IDC_ARROW));
    if (!hit || !press)
        return 1;
    BeginCropDrag(doc, object, 4, p, cmdname::kCropMove);
    MoveDrag drag;
    drag.m_object = object;
    drag.m_cropMode = TRUE;
    drag.m_phase = DRAG_BEGIN;
    object->TrackMove(drag);
    view->m_mode = drawtool::kCropContent;
    return 1;
}

WORD CropHandleDrag(CViewEvent* event, COrvView* view)
{
    CPageObject* object = g_crop.object;
    const bool escape = IsEscapeKeyEvent(event);
    // Built afresh for each event; what lasts through the drag is in g_crop and in the object.
    SizeDrag drag;
    drag.m_object = object;
    drag.m_cropMode = TRUE;
    drag.m_handle = g_crop.handle;
    drag.m_pointer = view->EventDocPoint(event);
    drag.m_modifiers = event->Shift() ? DRAG_KEEP_CURRENT : 0;
    if (event->LeftDown() && !escape && event->type != viewevent::kLeftUp) {
        if (event->moved) {
            // Taken before the object changes, so that the area it leaves is redrawn too.
            const RECT before = object->GetRefreshRect(&view->GetRenderContext());
            drag.m_phase = DRAG_MOVE;
            object->TrackSizeOrRotate(drag);
            RefreshArea(view->GetProjectDocument(), before);
            RefreshObject(view->GetProjectDocument(), object);
        }
        return 1;
    }
    drag.m_phase = escape ? DRAG_CANCEL : DRAG_END;
    object->TrackSizeOrRotate(drag);
    const RECT now = object->GetBounds();
    // Compared after DRAG_END or DRAG_CANCEL has been handled. Pressing a handle and letting go
    // without a change thus records nothing.
    EndCropDrag(view, !escape && (!::EqualRect(&now, &g_crop.bounds) || !SameCrop(object, g_crop.crop)), escape);
    return 1;
}

WORD CropContentDrag(CViewEvent* event, COrvView* view)
{
    CPageObject* object = g_crop.object;
    const bool escape = IsEscapeKeyEvent(event);
    MoveDrag drag;
    drag.m_object = object;
    drag.m_cropMode = TRUE;
    if (event->LeftDown() && !escape && event->type != viewevent::kLeftUp) {
        if (event->moved) {
            POINT p = view->EventDocPoint(event);
            if (event->Control()) {
                // Control keeps the move on the axis with the larger offset, horizontal on a tie.
                // From a press at (100, 100), a pointer at (130, 110) gives dx = 30 and dy = 0.
                if (std::labs(p.y - g_crop.press.y) > std::labs(p.x - g_crop.press.x))
                    p.x = g_crop.press.x;
                else
                    p.y = g_crop.press.y;
            }
            // The offset is the whole distance from the press, not the step since the last event.
            drag.m_dx = p.x - g_crop.press.x;
            drag.m_dy = p.y - g_crop.press.y;
            drag.m_phase = DRAG_MOVE;
            object->TrackMove(drag);
            object->Invalidate();
            RefreshObject(view->GetProjectDocument(), object);
        }
        return 1;
    }
    drag.m_phase = escape ? DRAG_CANCEL : DRAG_END;
    object->TrackMove(drag);
    object->Invalidate();
    EndCropDrag(view, !escape && !SameCrop(object, g_crop.crop), escape);
    return 1;
}

}  // namespace

// ---- freehand ------------------------------------------------------------------------------

WORD FreehandToolHandler(CViewEvent* event, COrvView* view)
{
    if (event->IsNotification())
        return 0;
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return 0;
    // Set-up runs on the first event after the tool starts, and that same event then goes on to
    // case 1, so a press arriving first is not lost.
    if (view->m_mode == 0) {
        g_stroke.path.RemoveAll();
        view->m_pCreating = nullptr;
        view->m_createNameId = cmdname::kFreehand;
        view->SetViewCursor(::LoadCursor(nullptr, IDC_CROSS));
        view->m_mode = 1;
    }
    switch (view->m_mode) {
    case 1: {
        if (IsEscapeKeyEvent(event))
            return BackToDefault(view);
        if (event->type != viewevent::kLeftDown)
            return 1;
        g_stroke.pressTime = ::GetTickCount();
        DeselectAll(doc);
        const POINT p = view->EventDocPoint(event);
        // The press is kept in view pixels, the bounds in document coordinates; both start from
        // the same event.
        g_stroke.press = event->point;
        g_stroke.bounds = RECT{p.x, p.y, p.x, p.y};
        auto* object = dynamic_cast<CShapeObject*>(doc->GetDatabase()->CreateObjectOfType(kDrawnShape, 0));
        if (!object) {
            // No object was made, so mode 2 swallows events until the button is up and then leaves
            // the tool.
            view->m_mode = 2;
            return 1;
        }
        // An empty rectangle for now; FinishStroke gives the object its size.
        object->SetUnrotatedRect(p.x, p.y, p.x, p.y);
        object->m_common.m_memberNumber = doc->m_currentPanel;
        AppendObject(doc, object);
        SelectObject(doc, object);
        view->m_pCreating = object;
        g_stroke.path.RemoveAll();
        g_stroke.path.MoveTo(ToFixed(event->point.x), ToFixed(event->point.y));
        view->m_mode = drawtool::kFreehandDrawing;
        return 1;
    }
    case 2:
        if (!event->LeftDown())
            BackToDefault(view);
        return 1;
    case drawtool::kFreehandDrawing: {
        if (IsEscapeKeyEvent(event)) {
            CancelStroke(view);
            return 1;
        }
        if (event->LeftDown() && event->type != viewevent::kLeftUp) {
            if (event->moved) {
                XorSegment(view, event->previous, event->point);
                g_stroke.path.LineTo(ToFixed(event->point.x), ToFixed(event->point.y));
                const POINT p = view->EventDocPoint(event);
                RECT& b = g_stroke.bounds;
                b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y);
                b.right = std::max(b.right, p.x), b.bottom = std::max(b.bottom, p.y);
            }
            // A path longer than kStrokeWords ends the stroke here as if the button had been
            // released, which bounds its length.
            if (g_stroke.path.GetWordCount() <= drawtool::kStrokeWords)
                return 1;
        }
        RefreshArea(doc, g_stroke.bounds);
        FinishStroke(view, event);
        return 1;
    }
    default: return 1;
    }
}

// ---- crop ----------------------------------------------------------------------------------

BOOL IsCroppableSelection(COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return FALSE;
    const auto& s = GetSelection(doc);
    if (s.size() != 1)
        return FALSE;
    const int16_t type = s.front()->GetType();
    // With a panel count of 0 the limit is still 1, so member number 0 passes.
    return s.front()->m_common.m_memberNumber < std::max<int16_t>(doc->GetProjectInfo().m_panelCount, 1) &&
           (type == OBJECT_PICTURE || type == OBJECT_RECTANGLE || type == OBJECT_ELLIPSE || type == kDrawnShape);
}

WORD CropToolHandler(CViewEvent* event, COrvView* view)
{
    // The kEntered notification is answered with whether the selection can be cropped; other
    // notifications get 0.
    if (event->IsNotification())
        return event->type == viewevent::kEntered ? IsCroppableSelection(view) : 0;
    // When the selection stops being croppable between drags, the tool gives up and passes the
    // same event to the default handler. A running drag is exempt, as it works on g_crop.object
    // and must reach its own end.
    if (!IsCroppableSelection(view) && view->m_mode != drawtool::kCropHandle &&
        view->m_mode != drawtool::kCropContent) {
        BackToDefault(view);
        return COrvView::DefaultEventHandler(event, view);
    }
    switch (view->m_mode) {
    case 0:
        view->SetViewCursor(::LoadCursor(nullptr, IDC_ARROW));
        view->m_mode = 1;
        return CropSelect(event, view);
    case 1: return CropSelect(event, view);
    case 2:
        if (!event->LeftDown() && !event->RightDown())
            view->m_mode = 1;
        return 1;
    case drawtool::kCropHandle: return CropHandleDrag(event, view);
    case drawtool::kCropContent: return CropContentDrag(event, view);
    default: return 1;
    }
}

void ResetPictureCrop(COrvView* view)
{
    if (!IsCroppableSelection(view))
        return;
    COrvDoc* doc = view->GetProjectDocument();
    CPageObject* object = GetFirstSelected(doc);
    auto command = std::make_unique<CObjectStateCommand>(cmdname::kCropReset);
    // If the snapshot fails the reset still happens, only without an undo step.
    if (!command->Before(doc, TRUE))
        command.reset();
    RefreshObject(doc, object);
    object->m_common.m_cropLeft = object->m_common.m_cropTop = 0.0;
    object->m_common.m_cropRight = object->m_common.m_cropBottom = 1.0;
    object->Invalidate();
    RefreshObject(doc, object);
    doc->SetModifiedFlag(TRUE);
    if (command && command->After())
        AddCommand(doc, command.release(), FALSE);
}

// One entry for two uses: with ui it only sets the enabled and checked state, without it the
// command is carried out. TRUE means the id belongs to these tools, even when nothing could be
// done.
BOOL DrawToolCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    switch (id) {
    case drawtool::kFreehand:
        if (ui) {
            ui->Enable(view->IsPageEditable());
            ui->SetCheck(view->GetEventHandler() == FreehandToolHandler);
        } else if (view->GetEventHandler() == FreehandToolHandler) {
            BackToDefault(view);
        } else if (view->IsPageEditable()) {
            // Control held while choosing the tool keeps it active after each finished stroke.
            view->m_keepTool = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
            view->SetEventHandler(FreehandToolHandler, 1);
        }
        return TRUE;
    case drawtool::kCrop:
        if (ui) {
            ui->Enable(IsCroppableSelection(view));
            ui->SetCheck(view->GetEventHandler() == CropToolHandler);
        } else if (view->GetEventHandler() == CropToolHandler) {
            BackToDefault(view);
        } else if (IsCroppableSelection(view)) {
            view->SetEventHandler(CropToolHandler, 1);
        }
        return TRUE;
    case drawtool::kResetCrop: {
        CPageObject* object = IsCroppableSelection(view) ? GetFirstSelected(view->GetProjectDocument()) : nullptr;
        // Tests for exactly the values ResetPictureCrop writes, so the command is disabled again
        // right after a reset.
        const BOOL cropped = object && (object->m_common.m_cropLeft != 0.0 || object->m_common.m_cropTop != 0.0 ||
                                        object->m_common.m_cropRight != 1.0 || object->m_common.m_cropBottom != 1.0);
        if (ui)
            ui->Enable(cropped);
        else if (cropped)
            ResetPictureCrop(view);
        return TRUE;
    }
    default: return FALSE;
    }
}
