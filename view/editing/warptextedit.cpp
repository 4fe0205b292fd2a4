/*
 * Tells shaped text frames from plain ones and runs the installed sheet over one, wrapping the
 * edit in an undo command. Without a runner, EditWarpText returns FALSE before it touches
 * anything.
 */
#include "view/editing/warptextedit.h"

#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "view/commands/objectcopycommand.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"

#include <memory>

namespace {

WarpTextSheetRunner g_runner = nullptr;
constexpr UINT kEditWarpTextName = 3060;

}  // namespace

void SetWarpTextSheetRunner(WarpTextSheetRunner runner) { g_runner = runner; }

BOOL IsWarpedText(CPageObject* object)
{
    auto* frame = dynamic_cast<CTextFrameObject*>(object);
    if (!frame || frame->GetType() != OBJECT_TEXT_FRAME)
        return FALSE;
    // The record must be given back with ReleaseRecord, so m_warp is read before that.
    CFrameRecord* record = frame->GetFrameRecord();
    const BOOL warped = record && record->m_warp > 0;
    if (record)
        ReleaseRecord(record);
    return warped;
}

BOOL EditWarpText(COrvView* view, CTextFrameObject* object)
{
    COrvDoc* doc = view ? view->GetProjectDocument() : nullptr;
    if (!doc || !object || !g_runner)
        return FALSE;
    view->EndTextEditing();
    auto command = std::make_unique<CObjectCopyCommand>(kEditWarpTextName);
    // If the copy of the old state fails, the edit still goes ahead but can't be undone.
    if (!command->Before(object))
        command.reset();
    // On Cancel the unique_ptr deletes the command, so no empty undo step appears.
    if (!g_runner(object, view))
        return FALSE;
    doc->SetModifiedFlag(TRUE);
    RefreshObject(doc, object);
    if (command && command->After())
        AddCommand(doc, command.release(), FALSE);
    return TRUE;
}
