/*
 * Gives the document view its Edit, Arrange and Page commands, the texts of the status row and the
 * right-click menu. RegisterEditing puts Chained in front of the tool-command handler it finds,
 * and Chained offers each id to EditCommand first. EditCommand serves two callers: with a CCmdUI
 * it shows a command's state, without one it works out the same condition and then acts on the
 * selection or the pages. Adding pages changes the document at once and records the step
 * afterwards, while deleting builds the step first and lets its execution change the document.
 */
#include "view/editing/editcommands.h"

#include "app/core/resourcestring.h"
#include "pageobjects/pageobject.h"
#include "pageobjects/pagerecord.h"
#include "storage/documentdatabase.h"
#include "storage/geometry.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/documentedits.h"
#include "view/editing/drawtools.h"
#include "view/editing/gotopagedialog.h"
#include "view/editing/pagedialogs.h"
#include "view/editing/objectcommands.h"
#include "view/editing/rotatedialog.h"
#include "view/editing/selecttool.h"
#include "view/selection/selection.h"

#include "pageobjects/placedobject.h"
#include "storage/fixed.h"
#include "storage/textutil.h"
#include "view/editing/selecttool.h"

#include <cmath>

namespace {

// The handler installed before Chained, or null; it is asked only for ids that EditCommand does
// not know.
COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    if (EditCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

// Answers -1 for an id that is no fixed rotation; callers must test for >= 0, since 0 degrees is a
// real answer.
int RotationDegrees(UINT id)
{
    switch (id) {
    case editcmd::kRotate0: return 0;
    case editcmd::kRotate45: return 45;
    case editcmd::kRotate90: return 90;
    case editcmd::kRotate135: return 135;
    case editcmd::kRotate180: return 180;
    case editcmd::kRotate225: return 225;
    case editcmd::kRotate270: return 270;
    case editcmd::kRotate315: return 315;
    default: return -1;
    }
}

// Builds for instance "&Undo Group" with Ctrl+Z after a tab, which moves the key to the menu's
// right-hand column; an empty step name leaves just the verb.
void SetStepText(CCmdUI* ui, COrvDoc* doc, bool redo)
{
    CCommandList& list = DocumentCommands(doc);
    CString name;
    redo ? list.GetRedoName(name) : list.GetUndoName(name);
    CString text(redo ? "&Redo" : "&Undo");
    if (!name.IsEmpty())
        text += " " + name;
    text += redo ? "\tCtrl+Y" : "\tCtrl+Z";
    ui->SetText(text);
    ui->Enable(redo ? list.CanRedo() : list.CanUndo());
}

CString Inches(LONG units)
{
    CString out;
    // 1800 units make an inch, so 2700 units come out as 1.5.
    FormatReal(units / 1800.0, -2, out);
    return out;
}

}  // namespace

void GetIndicatorText(COrvView* view, UINT pane, CString& text)
{
    // Set first, so that each early return below leaves the single space that stands for nothing
    // to show.
    text = " ";
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return;
    RECT bounds{};
    // bounds may be used only when placed is true; otherwise position and size fall back to the
    // pointer or the rubber band.
    const BOOL placed = CanPlaceSelection(doc) && GetSelectionBounds(doc, &bounds);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(view->GetSafeHwnd(), &cursor);
    LONG at[2];
    view->GetRenderContext().DeviceToDocPoint(cursor, at);
    const bool band = view->m_mode == selectmode::kRubberBand;
    switch (pane) {
    case editpane::kPosition: {
        POINT p{bounds.left, bounds.top};
        if (!placed) {
            RECT page, visible;
            doc->GetPageBounds(&page);
            const bool inside = IntersectRect32(visible, page, view->GetVisibleRect()) && at[0] >= visible.left &&
                                at[0] < visible.right && at[1] >= visible.top && at[1] < visible.bottom;
            // A rubber band shows its upper left corner even with the pointer off the page: from
            // an anchor at (3600, 1800) to a pointer at (1800, 2700) that is (1800, 1800), one
            // inch each way.
            if (band)
                p = POINT{std::min(at[0], view->m_anchorX), std::min(at[1], view->m_anchorY)};
            else if (inside)
                p = POINT{at[0], at[1]};
            else
                return;
        }
        text = Inches(p.x) + ", " + Inches(p.y) + "\"";
        return;
    }
    case editpane::kSize: {
        SIZE size{bounds.right - bounds.left, bounds.bottom - bounds.top};
        if (!placed) {
            if (!band)
                return;
            size = SIZE{std::abs(at[0] - view->m_anchorX), std::abs(at[1] - view->m_anchorY)};
            if (size.cx == 0 && size.cy == 0)
                return;
        }
        CString separator;
        LoadResourceString(324, separator);
        text = Inches(size.cx) + separator + Inches(size.cy) + "\"";
        return;
    }
    case editpane::kAngle: {
        if (!CanRotateSelection(doc))
            return;
        auto* object = dynamic_cast<CPlacedObject*>(GetFirstSelected(doc));
        if (!object)
            return;
        double angle = NormalizeAngle(object->m_common.m_angle);
        // A line's angle is taken from its rectangle and flips instead of m_angle. atan2 on the
        // absolute sides gives 0 to 90 degrees, and a negative side counts as one more flip. When
        // both flips agree the angle is taken from the other side: 1800 by 1800 without flips
        // gives 180 - 45 = 135 degrees, with one flip 45. A level line, where q is 0, stays at 0
        // and does not become 180.
        if (object->GetType() == OBJECT_LINE) {
            const RECT r = object->GetRect();
            const LONG w = r.right - r.left, h = r.bottom - r.top;
            const double q = std::atan2(std::fabs(double(h)), std::fabs(double(w)));
            WORD flags = object->m_common.m_objectFlags;
            if (w < 0)
                flags ^= OBJECT_FLIP_H;
            if (h < 0)
                flags ^= OBJECT_FLIP_V;
            const bool same = ((flags & OBJECT_FLIP_H) != 0) == ((flags & OBJECT_FLIP_V) != 0);
            angle = same && q != 0.0 ? 3.141592653589793 - q : q;
        }
        FormatReal(angle * 57.29577951308232, -1, text);
        text += "\xB0";
        return;
    }
    default: return;
    }
}

void ShowObjectPopupMenu(UINT menuId, int submenu, COrvView* view)
{
    HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(menuId));
    if (!menu)
        return;
    POINT at{};
    ::GetCursorPos(&at);
    // TrackPopupMenu returns only once the popup is closed, so the menu can be destroyed right
    // after it; the chosen command reaches the view's window as WM_COMMAND.
    if (HMENU popup = ::GetSubMenu(menu, submenu))
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, view->GetSafeHwnd(), nullptr);
    ::DestroyMenu(menu);
}

// Looks through the selected objects only, so a point over an unselected object answers -1; the
// first selected object hit decides.
int ContextSubmenuAt(COrvView* view, POINT point)
{
    COrvDoc* doc = view->GetProjectDocument();
    const auto& selection = GetSelection(doc);
    int type = 0;
    for (CPageObject* object : selection) {
        CPageObject* part = nullptr;
        if (object->HitTest(point, &view->GetRenderContext(), &part) || object->HitTestPoint(point)) {
            type = object->GetType();
            break;
        }
    }
    if (type == 0)
        return -1;
    // With several objects selected, submenu 0 serves whichever was hit, except type 4, which goes
    // on to the switch below.
    if (selection.size() > 1 && type != 4)
        return 0;
    switch (type) {
    case OBJECT_PICTURE: return 2;
    case OBJECT_GROUP: return 3;
    case OBJECT_RECTANGLE:
    case OBJECT_ELLIPSE:
    case OBJECT_LINE:
    case OBJECT_SHAPE: return 6;
    case 13: return 7;
    case 14:
    case 16: return view->GetEventHandler() == COrvView::DefaultEventHandler ? 1 : 5;
    case 15: return 4;
    default: return -1;
    }
}

void ShowContextMenu(COrvView* view, POINT device)
{
    view->m_mode = 2;
    const int submenu = ContextSubmenuAt(view, view->EventDocPoint(&COrvView::Event()));
    (void)device;
    if (submenu >= 0)
        ShowObjectPopupMenu(118, submenu, view);
}

namespace {

// Moves between pages that are part of a step keep the steps of the page left.
class PageSteps {
public:
    // Keeps the flag's earlier value for the destructor, so nested scopes and early returns both
    // leave it as they found it.
    explicit PageSteps(COrvDoc* document) : m_edits(DocumentEdits(document)), m_was(m_edits.m_stepping)
    {
        m_edits.m_stepping = TRUE;
    }
    ~PageSteps() { m_edits.m_stepping = m_was; }

private:
    // Must be declared before m_was, whose initial value is read through it.
    CDocumentEdits& m_edits;
    BOOL m_was;
};

// The current page's objects copied from another page, its text frames flowed around the copies.
void CopyPageObjects(COrvDoc* doc, CPageRecord* source)
{
    // Writes to whichever page is current, so InsertPages goes to the new page before calling
    // this.
    CPageObjectList* list = doc->GetCurrentObjectList();
    if (!list)
        return;
    doc->GetDatabase()->CopyObjectList(list, &source->m_objects, 0, nullptr);
    for (CPageObject* object = list->First(); object; object = object->Next())
        MarkTextWrap(doc, object);
    ReflowMarkedFrames(doc);
}

}  // namespace

int InsertPages(COrvDoc* doc, LONG index, int count, LONG source)
{
    if (count <= 0 || index < 0 || index > doc->GetPageCount())
        return 0;
    PageSteps steps(doc);
    const LONG shown = doc->GetCurrentPageRecord();
    CPageRecord* from = nullptr;
    if (source >= 0) {
        // The source is turned into a record number before anything is inserted: a new page at
        // index 1 shifts a source at index 2, but does not change its number.
        const LONG number = doc->GetPageRecordAt(source);
        CDocumentDatabase* database = doc->GetDatabase();
        ERRORCODE error = ERRORCODE_None;
        // Held by its own lock: the page may be the current one, which the insertion leaves.
        from = number && database ? static_cast<CPageRecord*>(database->LockRecord(number, &error, CPageRecord::kType))
                                  : nullptr;
        if (!from)
            return 0;
    }
    const LONG first = index;
    int made = 0;
    // Stops at the first page that cannot be inserted; the pages made so far are kept, and made
    // counts them.
    for (; made < count && doc->InsertPage(index); ++made, ++index) {
        if (from) {
            doc->GotoPageIndex(index, FALSE);
            CopyPageObjects(doc, from);
        }
    }
    if (from)
        ReleaseRecord(from);
    if (made == 0)
        return 0;
    const LONG last = first + made - 1;
    auto range = std::make_unique<CPageRangeCommand>(cmdname::kInsertPages, TRUE);
    range->SetRange(doc, first, last);
    // Lets Undo go back to the page shown before the insertion, if that page is still listed and
    // outside the range.
    range->SetReturnPage(shown);
    BOOL prepared = TRUE;
    for (LONG i = first; prepared && i <= last; ++i) {
        auto step = std::make_unique<CPageEntryCommand>(TRUE);
        prepared = step->SetPage(doc, doc->GetPageRecordAt(i), i);
        range->Add(step.release());
    }
    // The pages are there already: the step is recorded, not done.
    if (prepared)
        AddCommand(doc, range.release(), FALSE);
    doc->SetModifiedFlag(TRUE);
    doc->GotoPageIndex(last, TRUE);
    return made;
}

// The whole step is built before the document is touched, so a failing SetPage leaves the pages as
// they were. Of five pages, 0 to 3 may go, but 0 to 4 is refused.
BOOL DeletePages(COrvDoc* doc, LONG first, LONG last)
{
    const LONG count = doc->GetPageCount();
    // A project keeps one page at least.
    if (first < 0 || last < first || last >= count || last - first + 1 >= count)
        return FALSE;
    auto range = std::make_unique<CPageRangeCommand>(cmdname::kDeletePages, FALSE);
    range->SetRange(doc, first, last);
    for (LONG i = first; i <= last; ++i) {
        auto step = std::make_unique<CPageEntryCommand>(FALSE);
        if (!step->SetPage(doc, doc->GetPageRecordAt(i), i))
            return FALSE;
        range->Add(step.release());
    }
    // range stays the owner until AddCommand succeeds; on failure the unique_ptr deletes the step.
    if (!AddCommand(doc, range.get(), TRUE))
        return FALSE;
    range.release();
    return TRUE;
}

void RunInsertPagesDialog(COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    view->SetEventHandler(COrvView::DefaultEventHandler, 1);
    CInsertPagesDialog dialog(static_cast<int>(doc->GetPageCount()),
                              static_cast<int>(doc->GetCurrentPageIndex()) + 1, view);
    if (dialog.DoModal() != IDOK)
        return;
    view->EndTextEditing();
    // m_where of 1 puts the pages after the current one, another value before it: at index 2 the
    // new pages start at 3 or at 2.
    const LONG index = doc->GetCurrentPageIndex() + (dialog.m_where == 1 ? 1 : 0);
    // The dialog counts pages from 1. A source page of 0 becomes -1, which InsertPages takes as a
    // request for empty pages.
    InsertPages(doc, index, dialog.Count(), dialog.SourcePage() - 1);
}

void RunDeletePagesDialog(COrvView* view)
{
    COrvDoc* doc = view->GetProjectDocument();
    view->SetEventHandler(COrvView::DefaultEventHandler, 1);
    CDeletePagesDialog dialog(static_cast<int>(doc->GetPageCount()),
                              static_cast<int>(doc->GetCurrentPageIndex()) + 1, view);
    if (dialog.DoModal() != IDOK)
        return;
    view->EndTextEditing();
    DeletePages(doc, dialog.First() - 1, dialog.Last() - 1);
}

void RegisterEditing()
{
    COrvView::SetSelectHandler(SelectModeHandler);
    RegisterSelectionMarks();
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    // A second call in a row must not store Chained in g_next, or Chained would call itself
    // without end for an unknown id.
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
}

void InsertEditingMenus(HMENU menu)
{
    constexpr UINT kEditingMenus = 119;
    HMENU holder = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kEditingMenus));
    if (!menu || !holder)
        return;
    UINT at = 1;
    // Item 0 is taken each time because the rest move up. RemoveMenu, unlike DeleteMenu, leaves
    // the popup alive, so it can be attached to the menu bar, and destroying the emptied holder
    // does not touch it.
    while (::GetMenuItemCount(holder) > 0) {
        char text[64] = {};
        ::GetMenuString(holder, 0, text, sizeof text, MF_BYPOSITION);
        HMENU popup = ::GetSubMenu(holder, 0);
        ::RemoveMenu(holder, 0, MF_BYPOSITION);
        ::InsertMenu(menu, at++, MF_BYPOSITION | MF_POPUP, popup.value, text);
    }
    ::DestroyMenu(holder);
}

BOOL EditCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return FALSE;
    if (DrawToolCommand(view, id, ui))
        return TRUE;
    const bool selectMode = view->GetEventHandler() == COrvView::DefaultEventHandler;
    const int degrees = RotationDegrees(id);
    if (degrees >= 0) {
        const double radians = degrees * 0.017453292519943295;
        if (ui) {
            ui->Enable(CanRotateSelection(doc));
            CPageObject* first = GetFirstSelected(doc);
            // The comparison is exact: an angle close to 90 degrees does not check the 90 item.
            // CanRotateSelection is tested first, as there may be no first object.
            ui->SetCheck(CanRotateSelection(doc) && first->m_common.m_angle == radians);
        } else if (CanRotateSelection(doc)) {
            RotateSelection(doc, radians);
        }
        return TRUE;
    }
    // Shows or runs one command. The condition is worked out on both paths, so a key press cannot
    // run what the menu shows disabled. It answers TRUE even then, since the id is known.
    auto act = [&](BOOL enabled, auto&& action) {
        if (ui)
            ui->Enable(enabled);
        else if (enabled)
            action();
        return TRUE;
    };
    switch (id) {
    case editpane::kPosition:
    case editpane::kSize:
    case editpane::kAngle:
        if (ui) {
            CString text;
            GetIndicatorText(view, id, text);
            ui->Enable(FALSE);
            ui->SetText(text);
        } else if (id == editpane::kAngle ? CanRotateSelection(doc) : CanPlaceSelection(doc)) {
            // The pane ids are consecutive, so 129, 130 and 131 pick submenus 0, 1 and 2.
            ShowObjectPopupMenu(345, static_cast<int>(id - editpane::kPosition), view);
        }
        return TRUE;
    case editcmd::kRotateOther:
        return act(CanRotateSelection(doc), [&] {
            CRotateDialog dialog(view);
            // The dialog works in degrees, objects in radians: pi / 2 is shown as 90, and the
            // answer is turned back and normalised.
            dialog.m_angle = NormalizeAngle(GetFirstSelected(doc)->m_common.m_angle) * 57.29577951308232;
            if (dialog.DoModal() == IDOK)
                RotateSelection(doc, NormalizeAngle(dialog.m_angle * 0.017453292519943295));
        });
    case editcmd::kUndo:
    case editcmd::kRedo:
        if (ui)
            SetStepText(ui, doc, id == editcmd::kRedo);
        else
            id == editcmd::kRedo ? RedoEdit(doc) : UndoEdit(doc);
        return TRUE;
    case editcmd::kSelectAll: {
        BOOL any = FALSE;
        for (CPageObject* o = doc->GetFirstObject(); o && !any; o = o->Next())
            any = !IsExclusiveObject(o) && !(o->m_common.m_objectFlags & OBJECT_NOT_PICKABLE);
        return act(any, [&] {
            DeselectAll(doc);
            SelectObjectsInRect(doc, nullptr);
        });
    }
    // Only posts an event; the deletion happens when the view handles it. The test for an empty
    // selection comes first, so that there is a first object to examine.
    case editcmd::kDelete:
        return act(!GetSelection(doc).empty() && !IsReservedTextFrame(GetFirstSelected(doc)),
                   [&] { view->PostViewEvent(viewevent::kDeleteSelection); });
    case editcmd::kGroup: return act(CountGroupableSelection(doc, nullptr), [&] { GroupSelection(doc); });
    case editcmd::kUngroup: return act(HasSelectedGroup(doc), [&] { UngroupSelection(doc); });
    case editcmd::kFlipH:
    case editcmd::kFlipV: return act(CanPlaceSelection(doc), [&] { FlipSelection(doc, id == editcmd::kFlipH); });
    case editcmd::kDuplicate: return act(CanPlaceSelection(doc), [&] { DuplicateSelection(doc); });
    case editcmd::kNextObject:
        // With a calendar day selected the same commands step through the day cells instead of the
        // page's objects; both need the select mode.
        if (SelectedCalendarDay(doc) >= 0)
            return act(selectMode && CanMoveCellSelection(doc, 1), [&] { MoveCellSelection(doc, 1); });
        return act(selectMode && CanSelectNext(doc), [&] { SelectNextObject(doc); });
    case editcmd::kPreviousObject:
        if (SelectedCalendarDay(doc) >= 0)
            return act(selectMode && CanMoveCellSelection(doc, -1), [&] { MoveCellSelection(doc, -1); });
        return act(selectMode && CanSelectNext(doc), [&] { SelectPreviousObject(doc); });
    // A single object needs something in front of it to be worth moving; several together are let
    // through without that test.
    case editcmd::kToFront: {
        const BOOL single = HasSingleEditableSelection(doc);
        return act(CanPlaceSelection(doc) && (!single || HasObjectInFront(doc)), [&] { BringObjectsToFront(doc); });
    }
    case editcmd::kToBack: {
        const BOOL single = HasSingleEditableSelection(doc);
        return act(CanPlaceSelection(doc) && (!single || HasObjectBehind(doc)), [&] { SendObjectsToBack(doc); });
    }
    case editcmd::kForward: return act(HasObjectInFront(doc), [&] { BringObjectsForward(doc); });
    case editcmd::kBackward: return act(HasObjectBehind(doc), [&] { SendObjectsBackward(doc); });
    case editcmd::kCentre: return act(CanPlaceSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kCentre); });
    case editcmd::kCentreH: return act(CanPlaceSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kCentreH); });
    case editcmd::kCentreV: return act(CanPlaceSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kCentreV); });
    case editcmd::kFit: return act(HasSingleEditableSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kFit); });
    case editcmd::kTextWrap: return act(CanPlaceSelection(doc), [&] { EditSelectionWrap(doc, view); });
    case editcmd::kInsertPage:
        return act(TRUE, [&] { RunInsertPagesDialog(view); });
    case editcmd::kDeletePage:
        return act(doc->GetPageCount() > 1, [&] { RunDeletePagesDialog(view); });
    case editcmd::kGotoPage:
        return act(doc->GetPageCount() > 1, [&] {
            CGotoPageDialog dialog(static_cast<int>(doc->GetPageCount()),
                                   static_cast<int>(doc->GetCurrentPageIndex()) + 1, view);
            if (dialog.DoModal() == IDOK) {
                view->EndTextEditing();
                doc->GotoPageIndex(dialog.m_page - 1, TRUE);
            }
        });
    case editcmd::kFirstPage: return act(doc->GetCurrentPageIndex() > 0, [&] { doc->GotoPageIndex(0, TRUE); });
    case editcmd::kLastPage:
        // On the last page the difference is 1: of five pages, index 4 gives 5 - 4.
        return act(doc->GetPageCount() - doc->GetCurrentPageIndex() != 1,
                   [&] { doc->GotoPageIndex(doc->GetPageCount() - 1, TRUE); });
    case editcmd::kNextPage: return act(doc->CanGoToNextPage(), [&] { doc->GoToNextPage(); });
    case editcmd::kPreviousPage: return act(doc->CanGoToPreviousPage(), [&] { doc->GoToPreviousPage(); });
    default: return FALSE;
    }
}
