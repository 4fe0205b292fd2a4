/*
 * Keeps the undo commands for edited text and for the frames it stands in. Text commands save
 * whole copies of the text record in a temporary database, one per document and made on first
 * need; undo and redo copy one of them back and lay the text out again. Frame commands keep only
 * the old and new attribute values. Before must succeed ahead of the change, since it records the
 * text, selection and old state that the other methods rely on. ForgetTextUndo ends a document's
 * undo and must find the database still open, because destroying commands delete their copies from
 * it.
 */
#include "view/text/textundo.h"

#include "app/core/documentstorage.h"
#include "storage/documentdatabase.h"
#include "storage/tempstoragefile.h"
#include "text/editing/txp.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/core/orvview.h"
#include "view/selection/selection.h"
#include "view/text/viewtext.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>

namespace {

// One document's undo store. Once failed is set, GetUndoDatabase answers nullptr for this document
// without trying again.
struct DocumentUndo {
    std::unique_ptr<CDocumentStorage> storage;
    BOOL failed = FALSE;
};

std::map<COrvDoc*, std::unique_ptr<DocumentUndo>>& Undos()
{
    static std::map<COrvDoc*, std::unique_ptr<DocumentUndo>> undos;
    return undos;
}

// Makes an empty entry when the document has none, so code that only wants to know whether one
// exists must look in Undos() itself.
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

// Opens the database at the first call and gives the same one afterwards. Callers must expect
// nullptr, in which case no text copy can be saved or restored.
CDocumentDatabase* GetUndoDatabase(COrvDoc* doc)
{
    DocumentUndo* undo = UndoOf(doc);
    if (!undo || undo->failed)
        return nullptr;
    if (!undo->storage) {
        // The new storage joins the entry only when complete, so a set storage pointer means a
        // usable database.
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
    // Closed only after the commands are gone, and the entry is erased last because their
    // destructors look the document up in Undos().
    if (found->second->storage)
        found->second->storage->Close();
    all.erase(found);
}

// ---- the text command ------------------------------------------------------------------

void CTextCommand::RecordContext(COrvView* view)
{
    // The view and frame are kept so that undo can put the editing back where it was; frame 0 and
    // caret -1 mean that no text was being edited.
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

// Looks for the document in Undos() before asking for its database, because GetUndoDatabase would
// otherwise create a new entry and file just to delete from it. Setting m_copy to 0 makes a second
// call harmless.
void CTextEditCommand::Free(SavedText& side)
{
    if (side.m_copy == 0)
        return;
    // The undo database is gone when the document's undo was dropped first.
    if (CDocumentDatabase* undo = Undos().count(m_doc) ? GetUndoDatabase(m_doc) : nullptr)
        undo->DeleteTextRecord(side.m_copy);
    side.m_copy = 0;
}

// Stores a full copy of the text together with the selection to show when it is restored. The copy
// already in that side is freed first, so when duplication fails the side is left empty, which
// m_copy 0 marks.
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

// Overwrites the document's text with the saved copy and lays it out again. The copy stays in the
// undo database, so the same side can be restored any number of times.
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
    // CopyFrom brings the copy's frame number along, so the current one is held here and put back
    // before the layout, which runs through the text's frames.
    const LONG firstFrame = text->m_firstFrame;
    ERRORCODE error = text->CopyFrom(copy);
    // The story keeps its own frames, whatever the copy names.
    text->m_firstFrame = firstFrame;
    ReleaseRecord(copy);
    // Layout is tried only on a fully copied text, and its thrown error is caught so that the
    // record is still released.
    if (!error)
        error = CatchErrorcode([&] { text->FlowWholeText(); });
    ReleaseRecord(text, TRUE);
    if (error)
        return FALSE;
    m_doc->SetModifiedFlag(TRUE);
    AfterTextRestored(m_view, m_doc, m_frame, side.m_start, side.m_end);
    return TRUE;
}

// Call this ahead of the edit, with the text active in the view. It fixes m_text, which later
// steps use to recognise the same text.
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
    // If the view has moved to another text or stopped editing, its selection means nothing here,
    // and the caret is placed at m_rangeEnd instead.
    LONG start = m_rangeEnd, end = m_rangeEnd;
    if (txp && txp_is_active(txp) && txp->m_text == m_text)
        txp_get_selection(txp, &start, &end);
    return Save(m_after, start, end);
}

BOOL CTextEditCommand::Undo()
{
    // Typing and deleting drop m_after at each merge, so it may be missing. It must be copied now,
    // before Restore overwrites the text, or there would be nothing to redo.
    if (m_after.m_copy == 0 && !After())
        return FALSE;
    return Restore(m_before);
}

// Redo only: it needs the copy in m_after and answers FALSE without one.
BOOL CTextEditCommand::Execute() { return Restore(m_after); }

// ---- whole stories --------------------------------------------------------------------

namespace {

// One story's two copies, taken without an editing context.
class CStoryCopies : public CTextEditCommand {
public:
    // Sets m_text directly, as there is no editing view whose Before could supply it.
    CStoryCopies(UINT nameId, COrvDoc* doc, LONG text) : CTextEditCommand(nameId, doc) { m_text = text; }
    // The selection is saved as -1, -1 because no selection belongs to these copies.
    BOOL Take(BOOL after) { return Save(after ? m_after : m_before, -1, -1); }
    BOOL Give(BOOL after) { return Restore(after ? m_after : m_before); }
};

}  // namespace

CStoriesCommand::~CStoriesCommand()
{
    for (CTextEditCommand* story : m_stories)
        delete story;
}

// Called once for each story that is about to change. A story joins the list only when its copy
// was taken, so a FALSE leaves the list as it was.
BOOL CStoriesCommand::Before(LONG text)
{
    auto story = std::make_unique<CStoryCopies>(m_nameId, m_doc, text);
    if (text <= 0 || !story->Take(FALSE))
        return FALSE;
    m_stories.push_back(story.release());
    return TRUE;
}

BOOL CStoriesCommand::After()
{
    // The cast holds because Before, the place that fills the list here, puts in only
    // CStoryCopies.
    for (CTextEditCommand* story : m_stories)
        if (!static_cast<CStoryCopies*>(story)->Take(TRUE))
            return FALSE;
    // A command without stories has nothing to undo and reports FALSE.
    return !m_stories.empty();
}

BOOL CStoriesCommand::Undo()
{
    BOOL done = TRUE;
    // Stories are restored in the reverse of the order in which they were saved. Give stands
    // before && so that it runs for each story even after one has failed.
    for (auto story = m_stories.rbegin(); story != m_stories.rend(); ++story)
        done = static_cast<CStoryCopies*>(*story)->Give(FALSE) && done;
    return done;
}

BOOL CStoriesCommand::Execute()
{
    BOOL done = TRUE;
    for (CTextEditCommand* story : m_stories)
        done = static_cast<CStoryCopies*>(story)->Give(TRUE) && done;
    return done;
}

// ---- keystrokes that merge -------------------------------------------------------------

BOOL CTypingCommand::Merge(LONG count, WORD, COrvView* view)
{
    CTxp* txp = GetViewTxp(view);
    auto refuse = [this] {
        // One refusal seals the command, so a later keystroke that happens to fit does not join it
        // either.
        m_sealed = TRUE;
        return FALSE;
    };
    if (m_sealed || (m_view && view != m_view) || !txp || !txp_is_active(txp) || txp->m_text != m_text || count <= 0)
        return refuse();
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    if (m_rangeStart != -1 && (start != end || start != m_rangeEnd))
        return refuse();
    // The first keystroke sets the range; -1 means none has come yet. It may replace a selection,
    // so only start is used.
    if (m_rangeStart == -1)
        m_rangeStart = m_rangeEnd = start;
    m_rangeEnd += count;
    // A later Undo copies the text as it then is.
    Free(m_after);
    return TRUE;
}

// Takes a further deletion into this command. It reads the range about to be deleted, so it is
// called while that range is still selected.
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
    // An empty range deletes nothing and ends the merging.
    if (start == end)
        return refuse();
    // The new range must touch the point where the last deletion closed up. After deleting 7..9
    // that point is 7, and Anchor of the next range has to give 7.
    if (m_rangeStart != -1 && Anchor(start, end) != m_rangeStart)
        return refuse();
    // Once the range is deleted the text behind it moves up to start, so both ends fall together
    // there, where After() would also put the caret.
    m_rangeStart = m_rangeEnd = start;
    Free(m_after);
    return TRUE;
}

// ---- the text's place in its frames --------------------------------------------------------

namespace {

// Indexed by the vertical alignment itself: 0 top, 1 middle, 2 bottom.
constexpr UINT kFrameAlignNames[3] = {textcmd::kTextTop, textcmd::kTextMiddle, textcmd::kTextBottom};

// The frames of the story from the one that holds the selection's start to the one that holds
// its end, in chain order; FALSE when one cannot be read or the chain runs in a loop.
BOOL SelectionFrames(CTxp* txp, LONG start, LONG end, std::vector<LONG>& frames)
{
    frames.clear();
    CDocumentDatabase* database = txp->m_database;
    CTextRecord* text = LockText(database, txp->m_text);
    if (!text)
        return FALSE;
    LONG first = 0, last = 0;
    // The search can throw; catching it here makes sure that the text is released before
    // returning.
    const ERRORCODE error = CatchErrorcode([&] {
        first = text->FindFrameOfPosition(start, txp->m_frame, FALSE);
        last = text->FindFrameOfPosition(end, txp->m_frame, TRUE);
    });
    ReleaseRecord(text);
    if (error)
        return FALSE;
    for (LONG number = first; number != 0;) {
        // A frame met twice means that the chain turns back on itself, and without this test the
        // walk would not end.
        if (std::find(frames.begin(), frames.end(), number) != frames.end())
            return FALSE;
        auto* frame = LockRecordIfAs<CFrameRecord>(database, number, CFrameRecordBase::kType);
        if (!frame)
            return FALSE;
        frames.push_back(number);
        const LONG next = frame->m_nextFrame;
        ReleaseRecord(frame);
        // The walk stops at the frame that holds the end, or where the chain ends. For the chain
        // 3, 5, 8 with the end in 5, the list is 3, 5.
        number = number == last ? 0 : next;
    }
    return !frames.empty();
}

// Each of the frames locked in turn and given to `use` with its index; FALSE when one cannot be
// locked.
template <class Use>
BOOL EachFrame(CDocumentDatabase* database, const std::vector<LONG>& frames, BOOL changed, Use use)
{
    // An empty list counts as failure, so a command that recorded no frames does nothing when
    // applied.
    if (!database || frames.empty())
        return FALSE;
    for (size_t i = 0; i < frames.size(); ++i) {
        auto* frame = LockRecordIfAs<CFrameRecord>(database, frames[i], CFrameRecordBase::kType);
        if (!frame)
            return FALSE;
        // Work is done frame by frame, so the frames ahead of one that cannot be locked have
        // already been handled when FALSE comes back.
        use(*frame, i);
        ReleaseRecord(frame, changed);
    }
    return TRUE;
}

// The story laid out again after its frames changed, and the view's editing put back.
BOOL FlowAndShow(COrvDoc* doc, CTextCommand* command, LONG text, LONG start, LONG end)
{
    // The document must not be null here; the callers make sure by running EachFrame first, which
    // fails without a database.
    CTextRecord* record = LockText(doc->GetDatabase(), text);
    if (!record)
        return FALSE;
    const ERRORCODE error = CatchErrorcode([&] { record->FlowWholeText(); });
    ReleaseRecord(record, TRUE);
    if (error)
        return FALSE;
    doc->SetModifiedFlag(TRUE);
    AfterTextRestored(command->m_view, doc, command->m_frame, start, end);
    return TRUE;
}

}  // namespace

// The value is clamped before it picks a name, so 5 becomes 2 (bottom) and -1 becomes 0 (top), and
// the index stays inside the table.
CFrameAlignCommand::CFrameAlignCommand(COrvDoc* doc, int16_t alignment)
    : CTextCommand(kFrameAlignNames[std::clamp<int16_t>(alignment, 0, 2)]), m_doc(doc),
      m_alignment(std::clamp<int16_t>(alignment, 0, 2))
{
}

BOOL CFrameAlignCommand::Before(COrvView* view)
{
    RecordContext(view);
    CTxp* txp = GetViewTxp(view);
    if (!txp || !txp_is_active(txp))
        return FALSE;
    m_text = txp->m_text;
    txp_get_selection(txp, &m_start, &m_end);
    m_saved.clear();
    // The old alignments are saved in the order of m_frames, so m_saved[i] belongs to m_frames[i].
    // Apply relies on that, and therefore on Before having returned TRUE.
    return SelectionFrames(txp, m_start, m_end, m_frames) &&
           EachFrame(txp->m_database, m_frames, FALSE,
                     [this](CFrameRecord& frame, size_t) { m_saved.push_back(frame.m_verticalAlign); });
}

// One routine for both directions: recorded gives each frame its own old value back, otherwise all
// get the new one. The layout follows only when all frames were set.
BOOL CFrameAlignCommand::Apply(BOOL recorded)
{
    CDocumentDatabase* database = m_doc ? m_doc->GetDatabase() : nullptr;
    return EachFrame(database, m_frames, TRUE,
                     [&](CFrameRecord& frame, size_t i) {
                         frame.m_verticalAlign = recorded ? m_saved[i] : m_alignment;
                     }) &&
           FlowAndShow(m_doc, this, m_text, m_start, m_end);
}

BOOL CFrameAlignCommand::Execute() { return Apply(FALSE); }

BOOL CFrameAlignCommand::Undo() { return Apply(TRUE); }

// Records the frame's and the text's present fit state and works out the opposite one; nothing is
// changed until a state is applied.
BOOL CFitTextCommand::Before(COrvView* view)
{
    RecordContext(view);
    CTxp* txp = GetViewTxp(view);
    if (!txp || !txp_is_active(txp) || m_frame <= 0)
        return FALSE;
    m_text = txp->m_text;
    txp_get_selection(txp, &m_start, &m_end);
    CDocumentDatabase* database = txp->m_database;
    auto* frame = LockRecordIfAs<CFrameRecord>(database, m_frame, CFrameRecordBase::kType);
    if (!frame)
        return FALSE;
    // Bit 0x01 of the frame's flags says whether the text is fitted.
    m_before.fit = (frame->m_flags & 0x01) != 0;
    m_before.width = frame->m_fitWidth;
    m_before.height = frame->m_fitHeight;
    // Copied out because the frame is released before the rectangle is needed below.
    const RECT r = frame->m_rect;
    ReleaseRecord(frame);
    CTextRecord* text = LockText(database, m_text);
    if (!text)
        return FALSE;
    m_before.numerator = text->m_scaleNumerator;
    m_before.denominator = text->m_scaleDenominator;
    m_before.widthScale = text->m_widthScale;
    ReleaseRecord(text);
    // Starting from the old state carries over every value that the switch does not touch.
    m_after = m_before;
    m_after.fit = !m_before.fit;
    if (m_after.fit) {
        // The frame's size now is what the text is fitted to.
        m_after.width = r.right - r.left;
        m_after.height = r.bottom - r.top;
    } else {
        // Switching the fit off clears the scale's numerator; the old value stays in m_before for
        // undo.
        m_after.numerator = 0;
    }
    return TRUE;
}

// Sets the frame first and then the text, so the layout at the end sees both the new flag and the
// new scale. The frame's other flag bits are kept.
BOOL CFitTextCommand::Apply(const State& state)
{
    CDocumentDatabase* database = m_doc ? m_doc->GetDatabase() : nullptr;
    auto* frame = database ? LockRecordIfAs<CFrameRecord>(database, m_frame, CFrameRecordBase::kType) : nullptr;
    if (!frame)
        return FALSE;
    frame->m_flags = state.fit ? (frame->m_flags | 0x01) : (frame->m_flags & ~DWORD{0x01});
    frame->m_fitWidth = state.width;
    frame->m_fitHeight = state.height;
    ReleaseRecord(frame, TRUE);
    CTextRecord* text = LockText(database, m_text);
    if (!text)
        return FALSE;
    text->SetTextScale(state.numerator, state.denominator, state.widthScale);
    const ERRORCODE error = CatchErrorcode([&] { text->FlowWholeText(); });
    ReleaseRecord(text, TRUE);
    if (error)
        return FALSE;
    m_doc->SetModifiedFlag(TRUE);
    AfterTextRestored(m_view, m_doc, m_frame, m_start, m_end);
    return TRUE;
}

// Gathers the attributes of all the selection's frames into one set. The set is emptied first;
// when a frame fails on the way it may be partly filled, so use it only after TRUE.
BOOL CollectSelectionFrameAttributes(COrvView* view, FrameAttributes& attributes)
{
    CTxp* txp = GetViewTxp(view);
    if (!txp || !txp_is_active(txp))
        return FALSE;
    LONG start = 0, end = 0;
    txp_get_selection(txp, &start, &end);
    std::vector<LONG> frames;
    attributes = FrameAttributes{};
    return SelectionFrames(txp, start, end, frames) &&
           EachFrame(txp->m_database, frames, FALSE,
                     [&](CFrameRecord& frame, size_t) { frame.CollectFrameAttributes(attributes); });
}

CFrameFormatCommand::CFrameFormatCommand(COrvDoc* doc, FrameAttributes&& settings)
    : CTextCommand(kName), m_doc(doc), m_settings(std::move(settings))
{
}

BOOL CFrameFormatCommand::Before(COrvView* view)
{
    RecordContext(view);
    CTxp* txp = GetViewTxp(view);
    if (!txp || !txp_is_active(txp))
        return FALSE;
    m_text = txp->m_text;
    txp_get_selection(txp, &m_start, &m_end);
    m_saved.clear();
    return SelectionFrames(txp, m_start, m_end, m_frames) &&
           EachFrame(txp->m_database, m_frames, FALSE, [this](CFrameRecord& frame, size_t) {
               // Each frame gets a set of its own, so that undo gives back differing values
               // instead of one set common to all.
               m_saved.emplace_back();
               frame.CollectFrameAttributes(m_saved.back());
           });
}

// Works as in CFrameAlignCommand: saved picks the set recorded for each frame, otherwise the same
// new settings go to all of them, and the story is then laid out once.
BOOL CFrameFormatCommand::Apply(BOOL saved)
{
    CDocumentDatabase* database = m_doc ? m_doc->GetDatabase() : nullptr;
    return EachFrame(database, m_frames, TRUE,
                     [&](CFrameRecord& frame, size_t i) {
                         frame.ApplyFrameAttributes(saved ? m_saved[i] : m_settings);
                     }) &&
           FlowAndShow(m_doc, this, m_text, m_start, m_end);
}

BOOL CFrameFormatCommand::Execute() { return Apply(FALSE); }

BOOL CFrameFormatCommand::Undo() { return Apply(TRUE); }
