/*
 * Holds the undoable changes to the objects and pages of a document. A command takes the selection
 * in Snapshot or Before, and Execute and Undo then remove, reinsert, restack, flip or group those
 * objects, or swap their saved states. m_removed says who owns the objects: while it is set they
 * are off the page, and the command frees them when it is destroyed. Text frames are cut out of
 * their chains before a deletion and joined again on restoring. Composite commands run others in
 * order and roll back on failure; the page commands build on this to move entries in the
 * directory.
 */
#include "view/editing/objectcommands.h"

#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "platform/kernel/debugtrace.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/geometry.h"
#include "text/flow/textflow.h"
#include "text/flow/textframeobject.h"
#include "text/model/framerecord.h"
#include "text/model/recordlock.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "view/core/orvview.h"
#include "view/editing/documentedits.h"
#include "view/selection/selection.h"

#include <algorithm>

namespace {

constexpr int16_t kBackgroundPicture = 4;

BOOL IsNotBackgroundObject(const CPageObject* object) { return object->GetType() != kBackgroundPicture; }

// Marks how far back an object may be sent: the list runs from back to front, and background
// pictures stay behind the rest. Null when the page has nothing else.
CPageObject* FirstOrdinaryObject(COrvDoc* document)
{
    for (CPageObject* o = document->GetFirstObject(); o; o = o->Next())
        if (IsNotBackgroundObject(o))
            return o;
    return nullptr;
}

CPageObject* Previous(CPageObject* object) { return static_cast<CPageObject*>(object->m_pPrev); }

// In these two project types a step forward or backward looks only at objects with the same
// m_memberNumber.
BOOL UsesPanels(COrvDoc* document)
{
    const int16_t type = document->GetProjectInfo().m_type;
    return type == 2 || type == 9;
}

BOOL Overlaps(CPageObject* a, const RECT& area)
{
    RECT both;
    return IntersectRect32(both, a->GetRefreshRect(), area);
}

}  // namespace

COrvView* FirstProjectView(COrvDoc* document)
{
    for (POSITION pos = document->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<COrvView*>(document->GetNextView(pos)))
            return view;
    return nullptr;
}

// ---- the object command ----------------------------------------------------------------------

CObjectCommand::~CObjectCommand() { FreeObjects(TRUE); }

// All or nothing: one object that is not on the page empties the lists and fails. Without
// withPositions each place is -1. An empty selection succeeds with empty lists.
BOOL CObjectCommand::Snapshot(COrvDoc* document, BOOL withPositions)
{
    m_document = document;
    m_removed = FALSE;
    m_objects.clear();
    m_positions.clear();
    for (CPageObject* object : GetSelection(document)) {
        const int index = PageIndexOf(document, object);
        if (index < 0) {
            m_objects.clear();
            m_positions.clear();
            return FALSE;
        }
        m_objects.push_back(object);
        m_positions.push_back(withPositions ? index : -1);
    }
    return TRUE;
}

// May be called on objects already off the page; it then only clears the selection. inDocument is
// FALSE when the objects come straight back, and without reflow the marks wait for the caller's
// ReflowMarkedFrames.
void CObjectCommand::Remove(BOOL inDocument, BOOL reflow)
{
    DeselectAll(m_document);
    if (m_removed)
        return;
    for (CPageObject* object : m_objects) {
        MarkTextWrap(m_document, object);
        RefreshObject(m_document, object);
        RemoveObject(m_document, object);
        if (inDocument)
            object->SetInDocument(FALSE);
    }
    m_removed = TRUE;
    m_document->SetModifiedFlag(TRUE);
    if (reflow)
        ReflowMarkedFrames(m_document);
}

void CObjectCommand::Restore(BOOL inDocument)
{
    // Read before Remove, which leaves m_removed set; chains are joined again only for objects
    // that were off the page when Restore began.
    const BOOL wasRemoved = m_removed;
    // Takes out objects that are still on the page, so that none is inserted twice; this is how a
    // restacking is undone.
    Remove(FALSE, FALSE);
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CPageObject* object = m_objects[i];
        InsertObjectAt(m_document, object, m_positions[i]);
        if (inDocument)
            object->SetInDocument(TRUE);
        RefreshObject(m_document, object);
        SelectObject(m_document, object);
        MarkTextWrap(m_document, object);
    }
    if (wasRemoved)
        RelinkFrames();
    m_removed = FALSE;
    m_document->SetModifiedFlag(TRUE);
    ReflowMarkedFrames(m_document);
    NotifySelectionChanged(m_document);
}

// Does nothing while the page owns the objects. Otherwise it drops what they refer to, deletes
// them if asked, and then deletes the text records that lost their last frame, which had been kept
// for Undo.
void CObjectCommand::FreeObjects(BOOL del)
{
    if (!m_removed)
        return;
    CDocumentDatabase* database = m_document ? m_document->GetDatabase() : nullptr;
    for (CPageObject* object : m_objects) {
        object->ReleaseReferences();
        if (del)
            delete object;
    }
    m_objects.clear();
    if (database)
        for (const auto& [text, mark] : m_orphans)
            database->DeleteTextRecord(text);
    m_orphans.clear();
    m_removed = FALSE;
}

// ---- text-frame chains -----------------------------------------------------------------------

namespace {

CFrameRecord* LockFrame(CDocumentDatabase* database, LONG number)
{
    return number > 0 ? LockRecordIfAs<CFrameRecord>(database, number, CFrameRecordBase::kType) : nullptr;
}

CTextRecord* LockText(CDocumentDatabase* database, LONG number)
{
    return number > 0 ? LockRecordIfAs<CTextRecord>(database, number, CTextRecordBase::kType) : nullptr;
}

// Keeps the lowest position for each text, so one reflow covers the changes to it: 120, then 40,
// then 200 leaves 40. A position of -1 or a text number of 0 or less is left out.
void LowerTo(std::map<LONG, LONG>& map, LONG text, LONG position)
{
    if (text <= 0 || position == -1)
        return;
    auto [at, added] = map.emplace(text, position);
    if (!added && position < at->second)
        at->second = position;
}

CTextFrameObject* ChainFrame(CPageObject* object)
{
    return object->GetType() == OBJECT_TEXT_FRAME ? dynamic_cast<CTextFrameObject*>(object) : nullptr;
}

}  // namespace

void CObjectCommand::UnlinkFrames()
{
    ReflowMap map;
    for (CPageObject* object : m_objects)
        UnlinkObjectFrames(object, map);
    ReflowTexts(map);
}

// Goes through the objects backwards, because each frame keeps the neighbours it had when it was
// cut out. From a chain 5-8-9, cutting 5 and then 8 makes 9 the first frame; 8 must return before
// 5, since 5 expects to find 8 as the text's first frame.
void CObjectCommand::RelinkFrames()
{
    ReflowMap map;
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        RelinkObjectFrames(*it, map);
    ReflowTexts(map);
}

// Takes the object's frames out of their chains but leaves each removed frame's own links in
// place, for RelinkObjectFrames to use. A group is handled through its members.
void CObjectCommand::UnlinkObjectFrames(CPageObject* object, ReflowMap& map)
{
    if (object->GetType() == OBJECT_GROUP) {
        if (auto* group = dynamic_cast<CGroupObject*>(object))
            for (CPageObject* m = group->m_members.First(); m; m = m->Next())
                UnlinkObjectFrames(m, map);
        return;
    }
    CTextFrameObject* frameObject = ChainFrame(object);
    CFrameRecord* frame = frameObject ? frameObject->GetFrameRecord() : nullptr;
    if (!frame)
        return;
    CDocumentDatabase* database = m_document->GetDatabase();
    const LONG self = frameObject->GetFrameNumber();
    // In a chain 5-8-9, removing 8 makes 5 point to 9 and 9 back to 5. A neighbour is changed only
    // if it still points here.
    if (frame->m_previousFrame != 0) {
        if (CFrameRecord* previous = LockFrame(database, frame->m_previousFrame)) {
            const BOOL points = previous->m_nextFrame == self;
            if (points)
                previous->m_nextFrame = frame->m_nextFrame;
            ReleaseRecord(previous, points);
        }
    } else if (CTextRecord* text = LockText(database, frame->m_textRecord)) {
        if (text->m_firstFrame == self)
            text->m_firstFrame = frame->m_nextFrame;
        // The text has lost its only frame: it leaves the directory and is noted in m_orphans, but
        // the record stays until FreeObjects so that Undo can bring it back.
        if (frame->m_nextFrame == 0) {
            database->RemoveTextRecordFromDirectory(frame->m_textRecord);
            m_orphans[frame->m_textRecord] = 1;
        }
        ReleaseRecord(text, TRUE);
    }
    if (frame->m_nextFrame != 0) {
        if (CFrameRecord* next = LockFrame(database, frame->m_nextFrame)) {
            const BOOL points = next->m_previousFrame == self;
            if (points) {
                next->m_previousFrame = frame->m_previousFrame;
                // The next frame takes over the start of the removed one, so the text goes on
                // there from the same character.
                next->m_firstChar = frame->m_firstChar;
            }
            ReleaseRecord(next, points);
        }
    }
    LowerTo(map, frame->m_textRecord, frame->m_firstChar.m_position);
    ReleaseRecord(frame);
}

void CObjectCommand::RelinkObjectFrames(CPageObject* object, ReflowMap& map)
{
    if (object->GetType() == OBJECT_GROUP) {
        if (auto* group = dynamic_cast<CGroupObject*>(object))
            for (CPageObject* m = group->m_members.Last(); m; m = static_cast<CPageObject*>(m->m_pPrev))
                RelinkObjectFrames(m, map);
        return;
    }
    CTextFrameObject* frameObject = ChainFrame(object);
    CFrameRecord* frame = frameObject ? frameObject->GetFrameRecord() : nullptr;
    if (!frame)
        return;
    CDocumentDatabase* database = m_document->GetDatabase();
    const LONG self = frameObject->GetFrameNumber();
    if (frame->m_previousFrame != 0) {
        if (CFrameRecord* previous = LockFrame(database, frame->m_previousFrame)) {
            // The frame goes back in only if its old neighbours are still joined across the gap:
            // for 8 in 5-8-9, frame 5 must point to 9. Otherwise that neighbour is left alone.
            const BOOL points = previous->m_nextFrame == frame->m_nextFrame;
            if (points)
                previous->m_nextFrame = self;
            ReleaseRecord(previous, points);
        }
    } else if (CTextRecord* text = LockText(database, frame->m_textRecord)) {
        if (text->m_firstFrame == frame->m_nextFrame)
            text->m_firstFrame = self;
        if (frame->m_nextFrame == 0)
            database->AddTextRecordToDirectory(frame->m_textRecord, TRUE);
        ReleaseRecord(text, TRUE);
    }
    if (frame->m_nextFrame != 0) {
        if (CFrameRecord* next = LockFrame(database, frame->m_nextFrame)) {
            const BOOL points = next->m_previousFrame == frame->m_previousFrame;
            if (points)
                next->m_previousFrame = self;
            ReleaseRecord(next, points);
        }
    }
    LowerTo(map, frame->m_textRecord, frame->m_firstChar.m_position);
    ReleaseRecord(frame);
}

void CObjectCommand::ReflowTexts(const ReflowMap& map)
{
    CDocumentDatabase* database = m_document->GetDatabase();
    for (const auto& [number, position] : map) {
        CTextRecord* text = LockText(database, number);
        if (!text)
            continue;
        // A text without frames has 0 here and is skipped; for the others this number is all the
        // flow needs from the record.
        const LONG first = text->m_firstFrame;
        ReleaseRecord(text);
        if (first != 0) {
            CTextFlow flow(first, database, position, -1);
            CatchErrorcode([&] { flow.Flow(); });
        }
    }
}

// Makes the selection exactly the command's objects, as far as they are on the current page,
// whatever has been selected since.
void CObjectCommand::ReselectObjects()
{
    for (CPageObject* object = m_document->GetFirstObject(); object; object = object->Next()) {
        if (std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
            SelectObject(m_document, object);
        else if (IsObjectSelected(m_document, object))
            DeselectObject(m_document, object);
    }
    NotifySelectionChanged(m_document);
}

// Call it while the objects are on the page: before they are removed or after they are restored.
// Of several objects the last one is brought into view.
void CObjectCommand::ShowObject()
{
    if (m_objects.empty() || m_removed)
        return;
    if (COrvView* view = FirstProjectView(m_document))
        view->KeepRectVisible(m_objects.back()->GetBounds());
}

BOOL CObjectRestoreCommand::Undo()
{
    Restore(TRUE);
    ShowObject();
    return TRUE;
}

BOOL CCreateObjectCommand::Execute()
{
    Restore(TRUE);
    ShowObject();
    return TRUE;
}

BOOL CCreateObjectCommand::Undo()
{
    ShowObject();
    // Chains are cut before Remove, which sets m_removed and reflows; the test keeps frames
    // already out of their chain from being cut again.
    if (!m_removed)
        UnlinkFrames();
    Remove(TRUE, TRUE);
    return TRUE;
}

BOOL CDeleteObjectCommand::Execute()
{
    ShowObject();
    if (!m_removed)
        UnlinkFrames();
    Remove(TRUE, TRUE);
    return TRUE;
}

// ---- restacking ------------------------------------------------------------------------------

BOOL CBringToFrontCommand::Execute()
{
    ShowObject();
    Remove(FALSE, FALSE);
    for (CPageObject* object : m_objects) {
        AppendObject(m_document, object);
        RefreshObject(m_document, object);
        SelectObject(m_document, object);
        MarkTextWrap(m_document, object);
    }
    // Must be cleared once the objects are back, or the destructor would delete objects that the
    // page still holds.
    m_removed = FALSE;
    ReflowMarkedFrames(m_document);
    NotifySelectionChanged(m_document);
    return TRUE;
}

BOOL CSendToBackCommand::Execute()
{
    ShowObject();
    Remove(FALSE, FALSE);
    // Looked up after Remove, so it cannot be one of the moved objects. Each goes in before this
    // same object, which keeps their order: A and B before X gives A, B, X.
    CPageObject* stop = FirstOrdinaryObject(m_document);
    CPageObjectList* list = m_document->GetCurrentObjectList();
    for (CPageObject* object : m_objects) {
        list->InsertBefore(object, stop);
        RefreshObject(m_document, object);
        SelectObject(m_document, object);
        MarkTextWrap(m_document, object);
    }
    m_removed = FALSE;
    m_document->SetModifiedFlag(TRUE);
    ReflowMarkedFrames(m_document);
    NotifySelectionChanged(m_document);
    return TRUE;
}

BOOL CSendBackwardCommand::Execute()
{
    ShowObject();
    CPageObjectList* list = m_document->GetCurrentObjectList();
    const BOOL panels = UsesPanels(m_document);
    for (CPageObject* object : m_objects) {
        // Found anew for each object, because the one moved before may now be the first.
        CPageObject* stop = FirstOrdinaryObject(m_document);
        if (!Previous(object) || object == stop)
            continue;
        const RECT area = object->GetRefreshRect();
        CPageObject* found = nullptr;
        // Searches backwards for the nearest object it overlaps and stops after testing the first
        // ordinary one. In A, B, C with C touching only A, the result is C, A, B; if nothing
        // overlaps, the object goes behind all ordinary ones.
        for (CPageObject* o = Previous(object); o; o = Previous(o)) {
            if (Overlaps(o, area) && (!panels || o->m_common.m_memberNumber == object->m_common.m_memberNumber)) {
                found = o;
                break;
            }
            if (o == stop)
                break;
        }
        MarkTextWrap(m_document, object);
        list->RemoveNode(object);
        list->InsertBefore(object, found ? found : stop);
        RefreshObject(m_document, object);
        SelectObject(m_document, object);
        MarkTextWrap(m_document, object);
    }
    m_document->SetModifiedFlag(TRUE);
    ReflowMarkedFrames(m_document);
    return TRUE;
}

// Works for one object only. It goes in front of the nearest overlapping object ahead of it: in A,
// B, C with A touching only C, the result is B, C, A. Without an overlap it goes to the front.
BOOL CBringForwardCommand::Execute()
{
    if (m_objects.size() != 1)
        return FALSE;
    ShowObject();
    CPageObjectList* list = m_document->GetCurrentObjectList();
    const BOOL panels = UsesPanels(m_document);
    CPageObject* object = m_objects.front();
    const RECT area = object->GetRefreshRect();
    CPageObject* found = nullptr;
    for (CPageObject* o = object->Next(); o; o = o->Next())
        if (Overlaps(o, area) && (!panels || o->m_common.m_memberNumber == object->m_common.m_memberNumber)) {
            found = o;
            break;
        }
    MarkTextWrap(m_document, object);
    list->RemoveNode(object);
    if (found)
        list->InsertAfter(object, found);
    else
        list->AddTail(object);
    SelectObject(m_document, object);
    RefreshObject(m_document, object);
    MarkTextWrap(m_document, object);
    m_document->SetModifiedFlag(TRUE);
    ReflowMarkedFrames(m_document);
    return TRUE;
}

// ---- states ----------------------------------------------------------------------------------

BOOL CObjectStateCommand::SaveStates(CObjectPtrArray& states)
{
    states.DeleteAll();
    for (CPageObject* object : m_objects) {
        CObjectState* state = object->CreateState();
        // An object without a state fails the whole save; the array is then shorter than
        // m_objects, and RestoreStates refuses it.
        if (!state)
            return FALSE;
        object->SaveState(state);
        states.Add(state);
    }
    return TRUE;
}

BOOL CObjectStateCommand::RestoreStates(CObjectPtrArray& states)
{
    if (static_cast<int>(states.GetSize()) != static_cast<int>(m_objects.size())) {
        DebugTrace("Counts don't match\r\n");
        return FALSE;
    }
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CPageObject* object = m_objects[i];
        // Refreshed and marked both before and after the change, so that the old and the new area
        // are redrawn and their text is flowed again.
        RefreshObject(m_document, object);
        MarkTextWrap(m_document, object);
        object->RestoreState(states.State(static_cast<int>(i)));
        object->Invalidate();
        MarkTextWrap(m_document, object);
        RefreshObject(m_document, object);
    }
    m_document->SetModifiedFlag(TRUE);
    ReflowMarkedFrames(m_document);
    m_document->FitToMainObject();
    return TRUE;
}

// Must run before the edit, and After once it is done. Execute restores what After saved; with
// objects but no After the counts differ and it fails.
BOOL CObjectStateCommand::Before(COrvDoc* document, BOOL withPositions)
{
    return Snapshot(document, withPositions) && SaveStates(m_before);
}

BOOL CObjectStateCommand::After() { return m_document && SaveStates(m_after); }

BOOL CObjectStateCommand::Execute()
{
    ShowObject();
    ReselectObjects();
    return RestoreStates(m_after);
}

BOOL CObjectStateCommand::Undo()
{
    ShowObject();
    ReselectObjects();
    return RestoreStates(m_before);
}

BOOL CFlipCommand::Undo()
{
    ShowObject();
    ReselectObjects();
    return RestoreStates(m_before);
}

// Flips the objects anew, so no After is needed; Undo puts back the saved states and does not flip
// a second time.
BOOL CFlipCommand::Execute()
{
    ShowObject();
    ReselectObjects();
    for (CPageObject* object : m_objects) {
        RefreshObject(m_document, object);
        MarkTextWrap(m_document, object);
        if (m_nameId == cmdname::kFlipH)
            object->FlipHorizontal(TRUE);
        else
            object->FlipVertical(TRUE);
        object->Invalidate();
        MarkTextWrap(m_document, object);
        RefreshObject(m_document, object);
    }
    m_document->SetModifiedFlag(TRUE);
    ReflowMarkedFrames(m_document);
    return TRUE;
}

// ---- grouping --------------------------------------------------------------------------------

CGroupingCommand::~CGroupingCommand()
{
    if (m_group && !m_groupOnPage) {
        // Off the page the group holds no members of the page: only its own references go.
        m_group->m_members.RemoveAll();
        m_group->ReleaseReferences();
        delete m_group;
    }
}

// To group, the selection is saved and the group is not yet on the page. To ungroup, the members
// become the command's objects, with places counted from the group's own: a group at 4 with three
// members gives 4, 5 and 6. Their states are saved while they are still inside, for GroupObjects
// to put back.
BOOL CGroupingCommand::SetGroup(COrvDoc* document, CGroupObject* group)
{
    m_group = group;
    if (!m_ungroupKind) {
        m_groupOnPage = FALSE;
        return Before(document, TRUE);
    }
    m_groupOnPage = TRUE;
    m_document = document;
    const int index = PageIndexOf(document, group);
    if (index < 0)
        return FALSE;
    m_objects.clear();
    m_positions.clear();
    int i = index;
    for (CPageObject* member = group->m_members.First(); member; member = member->Next()) {
        m_objects.push_back(member);
        m_positions.push_back(i++);
        member->m_common.m_memberNumber = group->m_common.m_memberNumber;
    }
    return SaveStates(m_after);
}

BOOL CGroupingCommand::GroupObjects()
{
    ShowObject();
    DeselectAll(m_document);
    CPageObjectList* list = m_document->GetCurrentObjectList();
    if (!list)
        return FALSE;
    const POINT origin{m_group->m_frame.left, m_group->m_frame.top};
    CPageObject* after = nullptr;
    std::vector<CPageObject*> joined;
    std::vector<int> positions;
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CPageObject* object = m_objects[i];
        if (!object->AttachToGroup(&origin, m_group))
            continue;
        // Read before the removal. In the end it is the object that followed the last one joined:
        // from A, B, C, D with A and C joined, the page becomes B, group, D.
        after = object->Next();
        RemoveObject(m_document, object);
        m_group->AddMember(object);
        joined.push_back(object);
        positions.push_back(m_positions[i]);
    }
    if (!m_ungroupKind) {
        // Those that refused stay on the page and out of the command.
        m_objects.swap(joined);
        m_positions.swap(positions);
        m_group->UpdateBounds(TRUE);
    } else {
        // Taking back an ungrouping restores the states the members had inside the group, not what
        // AttachToGroup worked out.
        RestoreStates(m_after);
    }
    list->InsertBefore(m_group, after);
    m_groupOnPage = TRUE;
    m_group->Invalidate();
    RefreshObject(m_document, m_group);
    SelectObject(m_document, m_group);
    m_document->SetModifiedFlag(TRUE);
    NotifySelectionChanged(m_document);
    return TRUE;
}

BOOL CGroupingCommand::UngroupObjects()
{
    // Other objects selected stay so (several groups ungrouped in one step).
    std::vector<CPageObject*> kept = GetSelection(m_document);
    kept.erase(std::remove(kept.begin(), kept.end(), m_group), kept.end());
    DeselectAll(m_document);
    RefreshObject(m_document, m_group);
    while (CPageObject* member = m_group->m_members.First()) {
        member->DetachFromGroup();
        m_group->m_members.RemoveNode(member);
    }
    if (m_ungroupKind) {
        // The members take the group's place as it is now: an earlier step of the same
        // ungrouping may have moved it.
        const int index = PageIndexOf(m_document, m_group);
        for (size_t i = 0; i < m_positions.size(); ++i)
            m_positions[i] = index + static_cast<int>(i);
    }
    RemoveObject(m_document, m_group);
    m_groupOnPage = FALSE;
    // The members are off the page's list at this point; with the flag set, the Remove inside
    // Restore does not try to take them out.
    m_removed = TRUE;
    Restore(TRUE);
    // For a grouping taken back, the states saved before it replace what DetachFromGroup left.
    if (!m_ungroupKind)
        RestoreStates(m_before);
    for (CPageObject* object : kept)
        if (PageIndexOf(m_document, object) >= 0)
            SelectObject(m_document, object);
    NotifySelectionChanged(m_document);
    return TRUE;
}

// ---- several as one --------------------------------------------------------------------------

BOOL CCompositeCommand::UndoSteps(size_t count)
{
    // Steps that put things back at saved places (pages) go first to last; others last first,
    // each on the page its own Execute left.
    for (size_t n = 0; n < count; ++n) {
        const size_t i = m_undoForward ? n : count - 1 - n;
        // With three steps undone last to first, if step 2 was undone and step 1 fails, n is 1 and
        // only step 2 is executed again.
        if (!m_commands[i]->Undo()) {
            // Done again, in the order they were done, so that the document is as it was
            // before this call.
            for (size_t k = n; k-- > 0;)
                m_commands[m_undoForward ? k : count - 1 - k]->Execute();
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CCompositeCommand::Execute()
{
    for (size_t i = 0; i < m_commands.size(); ++i)
        if (!m_commands[i]->Execute()) {
            // Undoes just the i steps before the failed one, which must itself leave nothing
            // behind when it answers FALSE.
            UndoSteps(i);
            return FALSE;
        }
    return TRUE;
}

BOOL CCompositeCommand::Undo() { return UndoSteps(m_commands.size()); }

// ---- pages -----------------------------------------------------------------------------------

BOOL CPageEntryCommand::SetPage(COrvDoc* document, LONG pageRecord, LONG index)
{
    m_document = document;
    m_page = pageRecord;
    m_index = index;
    return pageRecord != 0 && document->GetDirectory() != nullptr;
}

// Refuses a page already listed. The index is that in the full list, so several pages must return
// lowest first: of pages 0 to 4 with 2 and 3 taken out, putting 3 back before 2 would leave it
// behind page 4.
BOOL CPageEntryCommand::Insert()
{
    CDocumentDirectory* directory = m_document->GetDirectory();
    if (!directory || directory->FindPageEntry(m_page) >= 0)
        return FALSE;
    if (directory->InsertPageEntry(m_page, m_index) != ERRORCODE_None)
        return FALSE;
    m_document->SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CPageEntryCommand::Take()
{
    CDocumentDirectory* directory = m_document->GetDirectory();
    // The last page stays: a document always has one.
    if (!directory || directory->FindPageEntry(m_page) < 0 || directory->GetPageCount() <= 1)
        return FALSE;
    // The page on show is refused, so CPageRangeCommand must leave the range first. Pages are
    // found by record number, which does not change as earlier ones go.
    if (m_document->GetCurrentPageRecord() == m_page)
        return FALSE;
    directory->RemovePageEntry(m_page);
    m_document->SetModifiedFlag(TRUE);
    return TRUE;
}

void CPageRangeCommand::SetRange(COrvDoc* document, LONG first, LONG last)
{
    m_document = document;
    m_first = first;
    m_last = last;
}

// Goes to the return page if it is still listed and outside the range, else to the page after the
// range, or before it at the document's end: in five pages, range 1 to 2 leads to 3, and 3 to 4
// leads to 2. It must run while the range is still in the directory.
void CPageRangeCommand::LeaveRange()
{
    const LONG current = m_document->GetCurrentPageIndex();
    if (current < m_first || current > m_last)
        return;
    CDocumentDirectory* directory = m_document->GetDirectory();
    const LONG back = m_returnPage && directory ? directory->FindPageEntry(m_returnPage) : -1;
    if (back >= 0 && (back < m_first || back > m_last)) {
        m_document->GotoPage(m_returnPage, TRUE, TRUE);
        return;
    }
    const LONG count = m_document->GetPageCount();
    m_document->GotoPageIndex(m_last + 1 == count ? m_first - 1 : m_last + 1, TRUE);
}

void CPageRangeCommand::ShowRangeEnd() { m_document->GotoPageIndex(m_last, TRUE); }

BOOL CPageRangeCommand::Execute()
{
    if (m_insertKind) {
        if (!CCompositeCommand::Execute())
            return FALSE;
        ShowRangeEnd();
        return TRUE;
    }
    // Kept as a record number, so that the same page can be shown again if the steps fail and are
    // rolled back.
    const LONG current = m_document->GetCurrentPageRecord();
    LeaveRange();
    if (!CCompositeCommand::Execute()) {
        m_document->GotoPage(current, TRUE, TRUE);
        return FALSE;
    }
    return TRUE;
}

BOOL CPageRangeCommand::Undo()
{
    if (m_insertKind) {
        const LONG current = m_document->GetCurrentPageRecord();
        LeaveRange();
        if (!CCompositeCommand::Undo()) {
            m_document->GotoPage(current, TRUE, TRUE);
            return FALSE;
        }
        return TRUE;
    }
    if (!CCompositeCommand::Undo())
        return FALSE;
    // The pages must be listed again before one of them can be shown, so the move comes last.
    ShowRangeEnd();
    return TRUE;
}
