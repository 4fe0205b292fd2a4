/*
 * Puts the picture commands in front of the view's tool command handler and carries out the
 * picture options command. Chained offers each id to PictureCommand first and passes what that
 * declines to the handler that was installed before. EditPictureOptions changes the picture's
 * option fields after the dialog's OK and records the change for Undo.
 */
#include "app/picturecommands.h"

#include "app/photoeditor.h"
#include "app/pictureops.h"
#include "app/dialogs/pictureoptionsdialog.h"
#include "graphics/pictures/pictureobject.h"
#include "graphics/records/graphicrecord.h"
#include "view/commands/objectcopycommand.h"
#include "view/editing/documentedits.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <memory>

namespace {

// The handler found at registration, or null when there was none.
COrvView::ToolCommandProc g_next = nullptr;

BOOL Chained(COrvView* view, UINT id, CCmdUI* ui)
{
    if (PictureCommand(view, id, ui))
        return TRUE;
    return g_next ? g_next(view, id, ui) : FALSE;
}

}  // namespace

void RegisterPictureCommands()
{
    COrvView::ToolCommandProc current = COrvView::GetToolCommands();
    // Registering again while Chained is installed would make g_next point to Chained itself, and
    // an unclaimed id would recurse without end.
    if (current != Chained) {
        g_next = current;
        COrvView::SetToolCommands(Chained);
    }
    RegisterPictureOperations();
}

BOOL PictureCommand(COrvView* view, UINT id, CCmdUI* ui)
{
    if (PhotoEditorCommand(view, id, ui))
        return TRUE;
    if (id != picturecmd::kPictureOptions)
        return PictureOperationCommand(view, id, ui);
    COrvDoc* doc = view->GetProjectDocument();
    CPictureObject* picture = SelectedPicture(doc);
    if (ui)
        ui->Enable(picture != nullptr);
    else if (picture)
        EditPictureOptions(doc, picture, view->GetParentFrame() ? static_cast<CWnd*>(view->GetParentFrame()) : view);
    return TRUE;
}

int EditPictureOptions(COrvDoc* document, CPictureObject* picture, CWnd* parent)
{
    CPictureOptionsDialog dialog(picture, parent);
    const int result = static_cast<int>(dialog.DoModal());
    if (result != IDOK)
        return result;
    // A picture that is not what is picked (a calendar day's) is recorded whole.
    const bool picked = IsObjectSelected(document, picture);
    // The old state must be captured before the options are written below. Only one of the two
    // commands is used, according to picked; if its capture fails both are dropped, and the change
    // is made without an Undo step.
    auto command = std::make_unique<CObjectStateCommand>(picturecmd::kOptionsChange);
    auto whole = std::make_unique<CObjectCopyCommand>(picturecmd::kOptionsChange);
    if (picked ? !command->Before(document, FALSE) : !whole->Before(picture))
        command.reset(), whole.reset();
    PictureData& options = picture->m_picture;
    const PictureData before = options;
    CGraphicRecord* record = picture->LockGraphicRecord();
    const BOOL vector = record && CPictureOptionsDialog::IsVectorKind(record->m_graphic_kind);
    if (record)
        ReleaseRecordReadOnly(record);
    // Only bit 0 belongs to this choice: 5 with the option off becomes 4, and 4 with it on becomes
    // 5.
    if (vector)
        options.m_option1 = static_cast<WORD>((options.m_option1 & ~1u) | (dialog.m_vectorOption ? 1u : 0u));
    else if (dialog.m_rasterOption >= 0)
        options.m_option2 = static_cast<WORD>(dialog.m_rasterOption);
    options.m_color = static_cast<LONG>(dialog.m_color);
    if (options.m_option1 == before.m_option1 && options.m_option2 == before.m_option2 &&
        options.m_color == before.m_color)
        return result;  // nothing changed: nothing recorded
    picture->PlaceInRect(nullptr, 0);
    picture->Invalidate();
    RefreshObject(document, picture);
    document->SetModifiedFlag(TRUE);
    // After() captures the new state, so it follows the changes. release() hands the command to
    // AddCommand; one that is not added is freed here.
    if (picked && command && command->After())
        AddCommand(document, command.release(), FALSE);
    else if (!picked && whole && whole->After())
        AddCommand(document, whole.release(), FALSE);
    return result;
}
