#include "view/text/textundo.h"

#include "app/core/documentstorage.h"
#include "storage/documentdatabase.h"
#include "storage/tempstoragefile.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/core/orvview.h"
#include "view/selection/selection.h"
#include "view/text/viewtext.h"

#include <map>
#include <memory>
#include <new>

namespace {

struct DocumentUndo {
    std::unique_ptr<CDocumentStorage> storage;
    BOOL failed = FALSE;
};

std::map<COrvDoc*, std::unique_ptr<DocumentUndo>>& Undos()
{
    static std::map<COrvDoc*, std::unique_ptr<DocumentUndo>> undos;
    return undos;
}

DocumentUndo* UndoOf(COrvDoc* doc)
{
    if (!doc)
        return nullptr;
    auto& all = Undos();
    auto found = all.find(doc);
    if (found != all.end())
        return found->second.get();
    auto made = std::make_unique<DocumentUndo>();
    DocumentUndo* undo = made.get();
    all.emplace(doc, std::move(made));
    return undo;
}

CTextRecord* LockText(CDocumentDatabase* database, LONG number)
{
    return LockRecordIfAs<CTextRecord>(database, number, CTextRecordBase::kType);
}

}  // namespace

CCommandList* GetTextCommandList(COrvDoc* doc) { return doc ? &DocumentCommands(doc) : nullptr; }

CDocumentDatabase* GetUndoDatabase(COrvDoc* doc)
{
    DocumentUndo* undo = UndoOf(doc);
    if (!undo || undo->failed)
        return nullptr;
    if (!undo->storage) {
        auto storage = std::make_unique<CDocumentStorage>();
        if (!storage->AdoptStorageFile(new (std::nothrow) CTempStorageFile("~xxxU")) ||
            storage->CreateParts(nullptr, FALSE) != ERRORCODE_None ||
            storage->WriteHeader(docheader::kFrameEditText, docheader::kCurrentTag, docheader::kDocument, 0) !=
                ERRORCODE_None ||
            storage->InitDocumentRecord(DirectoryCreationBlock{}) != ERRORCODE_None) {
            storage->Close();
            undo->failed = TRUE;
            return nullptr;
        }
        undo->storage = std::move(storage);
    }
    return undo->storage->GetDatabase();
}

void ForgetTextUndo(COrvDoc* doc)
{
    auto& all = Undos();
    auto found = all.find(doc);
    if (found == all.end())
        return;
    // The commands free their copies while the undo database is still open.
    DocumentCommands(doc).RemoveAll();
    if (found->second->storage)
        found->second->storage->Close();
    all.erase(found);
}

// ---- the text command ------------------------------------------------------------------

void CTextCommand::RecordContext(COrvView* view)
{
    m_view = view;
    CTxp* txp = GetViewTxp(view);
    if (txp && txp_is_active(txp)) {
        m_frame = txp->m_frame;
        m_caret = txp->m_caret;
    } else {
        m_frame = 0;
        m_caret = -1;
    }
}

// ---- copies of the text ----------------------------------------------------------------

CTextEditCommand::~CTextEditCommand()
{
    Free(m_before);
    Free(m_after);
}

void CTextEditCommand::Free(SavedText& side)
{
    if (side.m_copy == 0)
        return;
    // The undo database is gone when the document's undo was dropped first.
    if (CDocumentDatabase* undo = Undos().count(m_doc) ? GetUndoDatabase(m_doc) : nullptr)
        undo->DeleteTextRecord(side.m_copy);
    side.m_copy = 0;
}

BOOL CTextEditCommand::Save(SavedText& side, LONG start, LONG end)
{
    CDocumentDatabase* undo = GetUndoDatabase(m_doc);
    CDocumentDatabase* database = m_doc ? m_doc->GetDatabase() : nullptr;
    if (!undo || !database || m_text <= 0)
        return FALSE;
    Free(side);
    ERRORCODE error = 0;
    // The text's arrays are written first so that the copy reads them whole.
    if (CTextRecord* text = LockText(database, m_text)) {
        text->ReleaseChildRecords();
        ReleaseRecord(text);
    }
    const LONG copy = database->DuplicateRecord(m_text, undo, &error);
    if (copy <= 0 || error)
        return FALSE;
    side.m_copy = copy;
    side.m_start = start;
    side.m_end = end;
    return TRUE;
}

BOOL CTextEditCommand::Restore(const SavedText& side)
{
    CDocumentDatabase* undo = GetUndoDatabase(m_doc);
    CDocumentDatabase* database = m_doc ? m_doc->GetDatabase() : nullptr;
    if (!undo || !database || side.m_copy == 0)
        return FALSE;
    CTextRecord* copy = LockText(undo, side.m_copy);
    if (!copy)
        return FALSE;
    CTextRecord* text = LockText(database, m_text);
    if (!text) {
        ReleaseRecord(copy);
        return FALSE;
    }
    copy->ReleaseChildRecords();
    const LONG firstFrame = text->m_firstFrame;
    ERRORCODE error = text->CopyFrom(copy);
    // The story keeps its own frames, whatever the copy names.
    text->m_firstFrame = firstFrame;
    ReleaseRecord(copy);
    if (!error)
        error = CatchErrorcode([&] { text->FlowWholeText(); });
    ReleaseRecord(text, TRUE);
    if (error)
        return FALSE;
    m_doc->SetModifiedFlag(TRUE);
    AfterTextRestored(m_view, m_doc, m_frame, side.m_start, side.m_end);
    return TRUE;
}

BOOL CTextEditCommand::Before(COrvView* view)
{
    RecordContext(view);
    CTxp* txp = GetViewTxp(view);
    if (!txp || !txp_is_active(txp))
        return FALSE;
    m_text = txp->m_text;
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    return Save(m_before, start, end);
}

BOOL CTextEditCommand::After()
{
    CTxp* txp = GetViewTxp(m_view);
    LONG start = m_rangeEnd, end = m_rangeEnd;
    if (txp && txp_is_active(txp) && txp->m_text == m_text)
        txp_get_selection(txp, &start, &end);
    return Save(m_after, start, end);
}

BOOL CTextEditCommand::Undo()
{
    if (m_after.m_copy == 0 && !After())
        return FALSE;
    return Restore(m_before);
}

BOOL CTextEditCommand::Execute() { return Restore(m_after); }

// ---- keystrokes that merge -------------------------------------------------------------

BOOL CTypingCommand::Merge(LONG count, WORD, COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    auto refuse = [this] {
        m_sealed = TRUE;
        return FALSE;
    };
    if (m_sealed || (m_view && view != m_view) || !txp || !txp_is_active(txp) || txp->m_text != m_text || count <= 0)
        return refuse();
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (m_rangeStart != -1 && (start != end || start != m_rangeEnd))
        return refuse();
    if (m_rangeStart == -1)
        m_rangeStart = m_rangeEnd = start;
    m_rangeEnd += count;
    // A later Undo copies the text as it then is.
    Free(m_after);
    return TRUE;
}

BOOL CDeleteTextCommand::Merge(COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    auto refuse = [this] {
        m_sealed = TRUE;
        return FALSE;
    };
    if (!m_view)
        m_view = view;
    if (m_sealed || view != m_view || !txp || !txp_is_active(txp) || txp->m_text != m_text)
        return refuse();
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (start == end)
        return refuse();
    if (m_rangeStart != -1 && Anchor(start, end) != m_rangeStart)
        return refuse();
    m_rangeStart = m_rangeEnd = start;
    Free(m_after);
    return TRUE;
}
