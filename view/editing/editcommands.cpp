#include "view/editing/editcommands.h"

#include "pageobjects/pageobject.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/editing/selecttool.h"
#include "view/selection/selection.h"

#include <cmath>

namespace {

COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    if (EditCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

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

}  // namespace

void RegisterEditing()
{
    COrvView::SetSelectHandler(SelectModeHandler);
    RegisterSelectionMarks();
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
}

BOOL EditCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    COrvDoc* doc = view->GetProjectDocument();
    if (!doc)
        return FALSE;
    const bool selectMode = view->GetEventHandler() == COrvView::DefaultEventHandler;
    const int degrees = RotationDegrees(id);
    if (degrees >= 0) {
        const double radians = degrees * 0.017453292519943295;
        if (ui) {
            ui->Enable(CanRotateSelection(doc));
            CPageObject* first = GetFirstSelected(doc);
            ui->SetCheck(CanRotateSelection(doc) && first->m_common.m_angle == radians);
        } else if (CanRotateSelection(doc)) {
            RotateSelection(doc, radians);
        }
        return TRUE;
    }
    auto act = [&](BOOL enabled, auto&& action) {
        if (ui)
            ui->Enable(enabled);
        else if (enabled)
            action();
        return TRUE;
    };
    switch (id) {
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
    case editcmd::kDelete:
        return act(!GetSelection(doc).empty() && !IsReservedTextFrame(GetFirstSelected(doc)),
                   [&] { view->PostViewEvent(viewevent::kDeleteSelection); });
    case editcmd::kGroup:
        return act(CountGroupableSelection(doc, nullptr), [&] { GroupSelection(doc); });
    case editcmd::kUngroup:
        return act(HasSelectedGroup(doc), [&] { UngroupSelection(doc); });
    case editcmd::kFlipH:
    case editcmd::kFlipV:
        return act(CanPlaceSelection(doc), [&] { FlipSelection(doc, id == editcmd::kFlipH); });
    case editcmd::kDuplicate:
        return act(CanPlaceSelection(doc), [&] { DuplicateSelection(doc); });
    case editcmd::kNextObject:
        return act(selectMode && CanSelectNext(doc), [&] { SelectNextObject(doc); });
    case editcmd::kPreviousObject:
        return act(selectMode && CanSelectNext(doc), [&] { SelectPreviousObject(doc); });
    case editcmd::kToFront: {
        const BOOL single = HasSingleEditableSelection(doc);
        return act(CanPlaceSelection(doc) && (!single || HasObjectInFront(doc)), [&] { BringObjectsToFront(doc); });
    }
    case editcmd::kToBack: {
        const BOOL single = HasSingleEditableSelection(doc);
        return act(CanPlaceSelection(doc) && (!single || HasObjectBehind(doc)), [&] { SendObjectsToBack(doc); });
    }
    case editcmd::kForward:
        return act(HasObjectInFront(doc), [&] { BringObjectsForward(doc); });
    case editcmd::kBackward:
        return act(HasObjectBehind(doc), [&] { SendObjectsBackward(doc); });
    case editcmd::kCentre:
        return act(CanPlaceSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kCentre); });
    case editcmd::kCentreH:
        return act(CanPlaceSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kCentreH); });
    case editcmd::kCentreV:
        return act(CanPlaceSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kCentreV); });
    case editcmd::kFit:
        return act(HasSingleEditableSelection(doc), [&] { AlignObjectsInPanel(doc, cmdname::kFit); });
    case editcmd::kFirstPage:
        return act(doc->GetCurrentPageIndex() > 0, [&] { doc->GotoPageIndex(0, TRUE); });
    case editcmd::kLastPage:
        return act(doc->GetPageCount() - doc->GetCurrentPageIndex() != 1,
                   [&] { doc->GotoPageIndex(doc->GetPageCount() - 1, TRUE); });
    case editcmd::kNextPage:
        return act(doc->CanGoToNextPage(), [&] { doc->GoToNextPage(); });
    case editcmd::kPreviousPage:
        return act(doc->CanGoToPreviousPage(), [&] { doc->GoToPreviousPage(); });
    default:
        return FALSE;
    }
}
