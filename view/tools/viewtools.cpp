/*
 * Runs the zoom and creation tools as small state machines over a view's input. A tool command
 * installs one of the two handlers in the view, and each event then moves view->m_mode on from 0,
 * which both handlers take as a fresh start, through waiting for a press to dragging and
 * finishing. The drag's anchor is kept in the view in document units. The zoom drag draws its
 * frame on the window through state shared by the whole file, while the creation drag puts a real
 * object in the document's list at the press and resizes it until the release, with m_pCreating
 * pointing to it meanwhile.
 */
#include "view/tools/viewtools.h"

#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "pageobjects/shapeobject.h"
#include "storage/documentdatabase.h"
#include "storage/geometry.h"
#include "text/flow/textframeobject.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/documentedits.h"
#include "view/editing/editcommands.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr LONG kInch = 1800;

// Takes two opposite corners in any order: (500, 300) and (200, 400) give left 200, top 300, right
// 500, bottom 400.
RECT Ordered(LONG x1, LONG y1, LONG x2, LONG y2)
{
    return RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The XOR frame of a zoom drag, drawn straight on the window; drawing it twice takes it off.
struct DragFrame {
    HWND window{};
    RECT rect{};
    bool shown = false;
    void Toggle()
    {
        if (HDC dc = ::GetDC(window)) {
            ::DrawFocusRect(dc, &rect);
            ::ReleaseDC(window, dc);
        }
        shown = !shown;
    }
    void Hide()
    {
        if (shown)
            Toggle();
    }
    void Show()
    {
        if (!shown)
            Toggle();
    }
};

// One frame at a time: only one view drags at once.
DragFrame g_frame;
bool g_frameMade = false;

// The frame hides while the view draws beneath it, and comes back after.
WORD FrameHook(CRenderContext*, int phase, const RECT*, void*)
{
    if (!g_frameMade)
        return 0;
    // Phase 0 comes before the view's drawing. The frame must be off by then, because XOR only
    // erases itself over the pixels it was drawn on.
    if (phase == 0)
        g_frame.Hide();
    else
        g_frame.Show();
    return 0;
}

// Takes the drag frame down and reports its size in device pixels. The size is zeroed first, so a
// press that never moved reports 0 by 0, which ZoomToolHandler reads as a click.
void RemoveFrame(COrvView* view, SIZE* size)
{
    if (size)
        *size = SIZE{0, 0};
    if (!g_frameMade)
        return;
    if (size)
        *size = SIZE{g_frame.rect.right - g_frame.rect.left, g_frame.rect.bottom - g_frame.rect.top};
    // The hook goes first, so that no later drawing of the view can bring the frame back.
    view->GetRenderContext().RemoveDrawHook(FrameHook);
    g_frame.Hide();
    g_frameMade = false;
}

void UpdateZoomCursor(COrvView* view, const CViewEvent* event)
{
    // Without an event the key's present state decides. Shift turns the click into a zoom out, so
    // the cursor must answer for that direction.
    const bool shift = event ? event->Shift() : (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool possible = shift ? view->CanZoomOut() : view->CanZoomIn();
    view->SetViewCursor(::LoadCursor(nullptr, possible ? IDC_CROSS : IDC_NO));
}

bool BackToDefault(COrvView* view)
{
    view->SetEventHandler(COrvView::DefaultEventHandler, 1);
    return true;
}

// What the tool commands do and show.
BOOL ToolCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    WORD kind = 0;
    switch (id) {
    case viewtool::kZoomTool:
        // With ui the call only sets the button's look. Without it the command runs, and picking
        // the zoom tool while it is installed puts the default handler back.
        if (ui) {
            ui->Enable(TRUE);
            ui->SetCheck(view->GetEventHandler() == ZoomToolHandler);
        } else if (view->GetEventHandler() == ZoomToolHandler) {
            BackToDefault(view);
        } else {
            view->SetEventHandler(ZoomToolHandler, 1);
        }
        return TRUE;
    case viewtool::kTextTool:
        kind = OBJECT_TEXT_FRAME;
        break;
    case viewtool::kLineTool:
        kind = OBJECT_LINE;
        break;
    case viewtool::kRectangleTool:
        kind = OBJECT_RECTANGLE;
        break;
    case viewtool::kEllipseTool:
        kind = OBJECT_ELLIPSE;
        break;
    default:
        return FALSE;
    }
    if (ui) {
        ui->Enable(view->IsPageEditable());
        // The four creation buttons share one handler, so the kind must match too, or all of them
        // would look pressed together.
        ui->SetCheck(view->GetEventHandler() == CreationToolHandler && view->m_createKind == kind);
    } else if (view->IsPageEditable()) {
        PickCreationTool(view, kind, (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
    }
    return TRUE;
}

}  // namespace

void RegisterViewTools()
{
    COrvView::SetZoomToolHandler(ZoomToolHandler);
    COrvView::SetToolCommands(ToolCommand);
    RegisterEditing();
}

// ---- the zoom tool -------------------------------------------------------------------------

WORD ZoomToolHandler(CViewEvent* event, COrvView* view)
{
    // The frame and its hook live outside the view, so a drag still going when this notification
    // comes has to be cleared here.
    if (event->IsNotification()) {
        if (event->type == viewevent::kLeft)
            RemoveFrame(view, nullptr);
        return 0;
    }
    UpdateZoomCursor(view, event);
    if (view->m_mode == 0)
        view->m_mode = 1;
    // Mode 1 waits for a press, 140 follows the drag, and 2 waits for the button to be up after a
    // zoom or an escaped drag.
    switch (view->m_mode) {
    case 1:
        if (IsEscapeKeyEvent(event)) {
            // A borrowed tool (m_tempZoom) stays through Escape, since it lasts as long as the
            // keys that borrowed it are held.
            if (!view->m_tempZoom)
                BackToDefault(view);
        } else if (event->LeftDown() && event->type == viewevent::kLeftDown) {
            const POINT p = view->EventDocPoint(event);
            // Kept in document units, so the corner stays on the same spot of the page if the view
            // scrolls during the drag.
            view->m_anchorX = p.x, view->m_anchorY = p.y;
            view->m_mode = 140;
        }
        return 1;
    case 2:
        // The handler changes only once the button is up, so the default handler never takes over
        // in the middle of a press. A borrowed tool goes back to waiting for a press instead.
        if (!event->LeftDown()) {
            if (view->m_tempZoom)
                view->m_mode = 1;
            else
                BackToDefault(view);
        }
        return 1;
    case 140: {
        const bool escape = IsEscapeKeyEvent(event);
        // An event with the button already up also ends the drag, which covers a release that
        // never reached the view.
        if (escape || event->type == viewevent::kLeftUp || !event->LeftDown()) {
            SIZE frame;
            RemoveFrame(view, &frame);
            if (!escape) {
                const POINT p = view->EventDocPoint(event);
                RECT r = Ordered(view->m_anchorX, view->m_anchorY, p.x, p.y);
                const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                // SetZoom takes a rectangle, so the point to zoom around is passed as one of no
                // size.
                const RECT point{centre.x, centre.y, centre.x, centre.y};
                // Shift zooms out whatever was dragged. Otherwise a frame of at most 6 pixels both
                // ways counts as a click and zooms in a step; one of 40 by 3 is a drag, and its
                // rectangle is fitted to the window.
                if (event->Shift())
                    view->SetZoom(zoom::kOut, FALSE, &point);
                else if (frame.cx <= 6 && frame.cy <= 6)
                    view->SetZoom(zoom::kIn, FALSE, &point);
                else
                    view->SetZoom(zoom::kFitRect, TRUE, &r);
            }
            if (escape && !view->m_tempZoom)
                BackToDefault(view);
            else
                view->m_mode = 2;
            return 1;
        }
        if (event->moved) {
            const CRenderContext& rc = view->GetRenderContext();
            // The anchor is converted to device units again at each move, so the frame starts at
            // the right pixel even after a scroll.
            RECT device = Ordered(event->point.x, event->point.y, rc.DocToDeviceX(view->m_anchorX),
                                  rc.DocToDeviceY(view->m_anchorY));
            // The first move makes the frame and adds the hook; later moves only replace the
            // rectangle.
            if (!g_frameMade) {
                g_frame = DragFrame{view->GetSafeHwnd(), device, false};
                g_frameMade = true;
                view->GetRenderContext().AddDrawHook(FrameHook, nullptr);
                g_frame.Show();
            } else if (!::EqualRect(&device, &g_frame.rect)) {
                // The frame must be hidden with its old rectangle before the new one is stored, or
                // the old outline would stay on the window.
                g_frame.Hide();
                g_frame.rect = device;
                g_frame.Show();
            }
        }
        return 1;
    }
    default:
        return 1;
    }
}

// ---- the creation tool ---------------------------------------------------------------------

void PickCreationTool(COrvView* view, WORD kind, BOOL keep)
{
    // Picking the same kind again works as a switch and puts the tool away.
    if (view->GetEventHandler() == CreationToolHandler && view->m_createKind == kind) {
        BackToDefault(view);
        return;
    }
    // Both fields are set before the handler goes in, because it reads the kind at its first event
    // in mode 0.
    view->m_keepTool = keep;
    view->m_createKind = kind;
    view->SetEventHandler(CreationToolHandler, 1);
}

// The document owns the attributes through m_defaultAttributes, so the reference must not be kept
// longer than the document.
CObjectAttributes& DocumentDefaults(COrvDoc* doc)
{
    if (!doc->m_defaultAttributes)
        doc->m_defaultAttributes = std::make_unique<CObjectAttributes>(doc->GetDatabase());
    return *doc->m_defaultAttributes;
}

void CancelCreation(COrvView* view)
{
    if (CPageObject* object = view->m_pCreating) {
        view->m_pCreating = nullptr;
        COrvDoc* doc = view->GetProjectDocument();
        // The area is taken while the object still exists and redrawn after it has left the list,
        // so the page is drawn without it.
        const RECT gone = object->GetRefreshRect(&view->GetRenderContext());
        doc->GetCurrentObjectList()->RemoveNode(object);
        view->ForgetObject(object);
        object->ReleaseReferences();
        delete object;
        doc->RefreshExtent(&gone, 0, nullptr, 0);
    }
    BackToDefault(view);
}

namespace {

// The rectangle of the drag; with Shift a square (a line at the nearest 45 degrees).
RECT DragRect(const COrvView* view, POINT p, bool shift, WORD kind, bool* flipX, bool* flipY)
{
    LONG dx = p.x - view->m_anchorX, dy = p.y - view->m_anchorY;
    if (shift) {
        const LONG side = std::max(std::labs(dx), std::labs(dy));
        // With Shift, a line dragged by (300, 100) is flat, as 300 is more than twice 100, and
        // becomes (300, 0). One dragged by (300, 200) passes neither test and becomes (300, 300).
        // Other kinds go straight to the square, so (-300, 100) becomes (-300, 300).
        if (kind == OBJECT_LINE && std::labs(dx) > 2 * std::labs(dy))
            dy = 0;
        else if (kind == OBJECT_LINE && std::labs(dy) > 2 * std::labs(dx))
            dx = 0;
        else
            dx = dx < 0 ? -side : side, dy = dy < 0 ? -side : side;
    }
    *flipX = dx < 0;
    *flipY = dy < 0;
    // Ordering the corners loses the direction of the drag, which is why the flips are passed back
    // separately.
    return Ordered(view->m_anchorX, view->m_anchorY, view->m_anchorX + dx, view->m_anchorY + dy);
}

// Redraws the object's old and new places as one area, so that a shrinking object leaves nothing
// behind.
void Refresh(COrvView* view, const RECT& a, const RECT& b)
{
    RECT both;
    UnionRect32(both, a, b);
    // A pen's width beyond the edges.
    const LONG pad = 4 * std::max<LONG>(view->GetRenderContext().m_pixelSizeX, 1);
    both.left -= pad, both.top -= pad, both.right += pad, both.bottom += pad;
    view->GetProjectDocument()->RefreshExtent(&both, 0, nullptr, 0);
}

}  // namespace

WORD CreationToolHandler(CViewEvent* event, COrvView* view)
{
    if (event->IsNotification())
        return 0;
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return 0;
    // Mode 0 checks the kind and sets the cursor. Mode 1 waits for the press, 110 sizes the new
    // object, and 2 waits for the button to be up after a failed creation.
    if (view->m_mode == 0) {
        view->m_pCreating = nullptr;
        const WORD kind = view->m_createKind;
        // A drawn shape can be made only once the gallery has put a named shape in m_currentShape.
        const bool shape = kind == viewtool::kDrawnShapeKind && view->m_currentShape.m_name;
        if (kind != OBJECT_RECTANGLE && kind != OBJECT_ELLIPSE && kind != OBJECT_LINE && kind != OBJECT_TEXT_FRAME &&
            !shape) {
            // The shape tool waits for its gallery's pick (the shape choice dialog's among them):
            // the pointer passing over the view meanwhile does not end it, a press or Escape does.
            if (kind == viewtool::kDrawnShapeKind && event->type != viewevent::kLeftDown && !IsEscapeKeyEvent(event))
                return 0;
            BackToDefault(view);
            return 1;
        }
        view->SetViewCursor(::LoadCursor(nullptr, kind == OBJECT_TEXT_FRAME ? IDC_IBEAM : IDC_CROSS));
        view->m_mode = 1;
    }
    switch (view->m_mode) {
    case 1: {
        if (IsEscapeKeyEvent(event)) {
            CancelCreation(view);
            return 1;
        }
        if (event->type != viewevent::kLeftDown)
            return 1;
        POINT p = view->EventDocPoint(event);
        if (view->m_createKind == OBJECT_TEXT_FRAME) {
            // A click into a text frame edits its text instead of making another.
            CPageObject* hit = nullptr;
            // The search goes on after a hit, so among overlapping frames the last in the list
            // wins; new objects are added at that end.
            for (CPageObject* o = doc->GetCurrentObjectList()->First(); o; o = o->Next())
                if (o->GetType() == OBJECT_TEXT_FRAME && o->HitTestPoint(p))
                    hit = o;
            // When the frame does not take the editing, the press goes on and makes a new frame.
            if (hit && view->BeginTextEditing(hit, &p))
                return 1;
        }
        // Snapping comes after the hit test, so the search above uses the point really clicked and
        // only the new object's corner is snapped.
        view->SnapPoint(&p);
        CPlacedObject* object = nullptr;
        if (view->m_createKind == OBJECT_TEXT_FRAME) {
            // An empty frame with no fill, no outline and no shadow, its text in the frame.
            TextFrameParams params;
            params.m_rect = RECT{p.x, p.y, p.x, p.y};
            CDocumentObject* made = nullptr;
            if (doc->GetDatabase()->CallObjectCreator(OBJECT_TEXT_FRAME, reinterpret_cast<LPARAM>(&params), &made) == 0)
                object = dynamic_cast<CPlacedObject*>(made);
        } else {
            object = static_cast<CPlacedObject*>(doc->GetDatabase()->CreateObjectOfType(view->m_createKind, 0));
            // A drawn shape's outline is the document's shape record of that name, made for it
            // on first use.
            if (auto* drawn = dynamic_cast<CShapeObject*>(object); drawn && view->m_createKind == viewtool::kDrawnShapeKind) {
                const LONG record = doc->GetDatabase()->AddShapeRecordRef(view->m_currentShape);
                if (record > 0) {
                    drawn->SetShapeRecord(record);
                } else {
                    // The object is in no list yet and m_pCreating does not point to it, so it can
                    // simply be deleted. The null then leads to mode 2 below.
                    delete object;
                    object = nullptr;
                }
            }
        }
        // A text frame keeps the bare look it was made with.
        if (object && view->m_createKind != OBJECT_TEXT_FRAME)
            object->ApplyAttributes(&DocumentDefaults(doc));
        if (!object) {
            view->m_mode = 2;
            return 1;
        }
        view->m_anchorX = p.x, view->m_anchorY = p.y;
        // The object starts with no size at the anchor and grows with the drag.
        object->SetUnrotatedRect(p.x, p.y, p.x, p.y);
        object->m_common.m_memberNumber = doc->m_currentPanel;
        // The object is on the page from here on, so the drag's redraws show it. Giving it up
        // means taking it out of the list as well as clearing m_pCreating, as CancelCreation does.
        doc->GetCurrentObjectList()->AddTail(object);
        view->m_pCreating = object;
        view->m_mode = 110;
        return 1;
    }
    case 2:
        if (!event->LeftDown())
            BackToDefault(view);
        return 1;
    case 110: {
        auto* object = static_cast<CPlacedObject*>(view->m_pCreating);
        // With no object left to size, the tool waits for another press.
        if (!object) {
            view->m_mode = 1;
            return 1;
        }
        if (IsEscapeKeyEvent(event)) {
            CancelCreation(view);
            return 1;
        }
        POINT p = view->EventDocPoint(event);
        view->SnapPoint(&p);
        bool flipX = false, flipY = false;
        RECT r = DragRect(view, p, event->Shift(), view->m_createKind, &flipX, &flipY);
        // Taken before the rectangle changes, because Refresh needs the old place too.
        const RECT before = object->GetBounds();
        if (event->type == viewevent::kMouseMove && event->LeftDown()) {
            object->SetRect(r.left, r.top, r.right, r.bottom);
            // A line follows one diagonal of its rectangle. A drag by (200, -100) sets only flipY
            // and needs the other diagonal; one by (-200, -100) sets both, which is the same
            // diagonal as neither.
            if (view->m_createKind == OBJECT_LINE && flipX != flipY)
                object->FlipHorizontal(FALSE);
            Refresh(view, before, object->GetBounds());
            return 1;
        }
        if (event->type != viewevent::kLeftUp && event->LeftDown())
            return 1;
        // Released: a click (under 4 pixels both ways) makes the object at its own size.
        const CRenderContext& rc = view->GetRenderContext();
        // Kept at 1 or more, so that the limit for a click never becomes zero.
        const LONG pixelX = std::max<LONG>(rc.m_pixelSizeX, 1), pixelY = std::max<LONG>(rc.m_pixelSizeY, 1);
        if (r.right - r.left < 4 * pixelX && r.bottom - r.top < 4 * pixelY) {
            SIZE natural{};
            if (view->m_createKind == OBJECT_TEXT_FRAME) {
                RECT panel, area;
                doc->GetPanelBounds(&panel, -1);
                if (!IntersectRect32(area, panel, view->GetVisibleRect()))
                    area = panel;
                // Two thirds of the width and a third of the height of the panel's visible part,
                // or of the whole panel when none of it shows: an area of 9000 by 6000 gives 6000
                // by 2000.
                natural = SIZE{(area.right - area.left) * 2 / 3, (area.bottom - area.top) / 3};
            } else if (!object->GetNaturalSize(&natural) || natural.cx <= 0 || natural.cy <= 0) {
                natural = SIZE{kInch, kInch};
            }
            r = RECT{r.left, r.top, r.left + natural.cx, r.top + natural.cy};
            // A click has no direction, so the few pixels the pointer moved must not flip a line.
            flipX = flipY = false;
        }
        object->SetRect(r.left, r.top, r.right, r.bottom);
        if (view->m_createKind == OBJECT_LINE && flipX != flipY)
            object->FlipHorizontal(FALSE);
        object->PlaceInRect(nullptr, 0);
        Refresh(view, before, object->GetBounds());
        doc->SetModifiedFlag(TRUE);
        // The object is finished and belongs to the page; left set, the pointer would let a later
        // CancelCreation delete it.
        view->m_pCreating = nullptr;
        // A text frame made while a calendar's day is picked is that day's text.
        if (auto* text = dynamic_cast<CTextFrameObject*>(object);
            text && view->m_createKind == OBJECT_TEXT_FRAME && SelectedCalendarDay(doc) >= 0) {
            // The frame leaves the page's list before it is offered to the day, so it is never in
            // both places. If the day does not take it, it goes back at the end of the list and is
            // treated as an ordinary new object.
            doc->GetCurrentObjectList()->RemoveNode(object);
            view->ForgetObject(object);
            if (CTextFrameObject* dayText = AddTextToSelectedDay(doc, text)) {
                BackToDefault(view);
                view->BeginTextEditing(dayText, nullptr);
                // The steps below, which select the object and record its making, are for objects
                // on the page, so a day's text skips them.
                return 1;
            }
            doc->GetCurrentObjectList()->AddTail(object);
        }
        // The new object alone is selected, and its making can be undone.
        DeselectAll(doc);
        SelectObject(doc, object);
        NotifySelectionChanged(doc);
        // This call is given no object, only the document, so it comes after the new object has
        // been made the whole selection.
        AddCreateCommand(doc, cmdname::kCreate);
        // Mode 0 sends the kept tool through its set-up again at the next event, ready for another
        // object.
        if (view->m_keepTool)
            view->m_mode = 0;
        else
            BackToDefault(view);
        // A new text frame is ready for its text.
        if (view->m_createKind == OBJECT_TEXT_FRAME)
            view->BeginTextEditing(object, nullptr);
        return 1;
    }
    default:
        return 1;
    }
}
