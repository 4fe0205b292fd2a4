/*
 * Carries out the edits of a page's objects and turns them into steps of the undo list. Some edits
 * hand a command to AddCommand, which executes it; others record the state with Before, change the
 * objects directly, call After and add the command without execution. An edit that moves or
 * reshapes an object itself calls MarkTextWrap before and after the change, then
 * ReflowMarkedFrames once at the end. The object list runs from back to front, and both the
 * stacking tests and the wrap walk depend on that order.
 */
#include "view/editing/documentedits.h"

#include "app/core/resourcestring.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "platform/base/format.h"
#include "platform/winframework/afxwin.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "text/dialogs/textcommands.h"
#include "text/flow/textframeobject.h"
#include "view/core/orvview.h"
#include "view/editing/calendarcommands.h"
#include "view/editing/objectcommands.h"
#include "view/selection/selection.h"

#include <cmath>
#include <memory>

namespace {

constexpr int16_t kBackgroundPicture = 4;
constexpr int16_t kTextFrame = 14;
constexpr LONG kDuplicateOffset = 450;

CPageObject* Previous(CPageObject* object) { return static_cast<CPageObject*>(object->m_pPrev); }

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
LONG Round(double v) { return static_cast<LONG>(std::floor(v + 0.5)); }

}  // namespace

// ---- the page's object list ------------------------------------------------------------------

void AppendObject(COrvDoc* document, CPageObject* object)
{
    // The tail is the front of the page. With no current list the object is not added and nothing
    // is reported, so it stays with the caller.
    if (CPageObjectList* list = document->GetCurrentObjectList()) {
        list->AddTail(object);
        document->SetModifiedFlag(TRUE);
    }
}

void InsertObjectAt(COrvDoc* document, CPageObject* object, int index)
{
    CPageObjectList* list = document->GetCurrentObjectList();
    if (!list)
        return;
    // An index out of range is accepted: with three objects, 1 puts the new one before the second,
    // while 3 or more puts it at the tail and a negative one at the head.
    if (index <= 0)
        list->AddHead(object);
    else if (index >= list->GetCount())
        list->AddTail(object);
    else
        list->InsertBefore(object, list->GetAt(index));
    document->SetModifiedFlag(TRUE);
}

void RemoveObject(COrvDoc* document, CPageObject* object)
{
    // Only takes the object off the page; the pointer is then also dropped from the selection and
    // from each COrvView, so that none of them goes on using it. Unlike the two functions above,
    // this leaves the modified flag to the caller.
    if (CPageObjectList* list = document->GetCurrentObjectList())
        list->RemoveNode(object);
    ForgetSelected(document, object);
    for (POSITION pos = document->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<COrvView*>(document->GetNextView(pos)))
            view->ForgetObject(object);
}

void RefreshObject(COrvDoc* document, CPageObject* object) { RefreshObjectMarks(document, object); }

// ---- text wrap -------------------------------------------------------------------------------

BOOL MarkFrameForReflow(CPageObject* frame)
{
    // A refused frame keeps its flags as they are, so ReflowMarked will pass it over unless it was
    // marked earlier.
    if (frame->m_common.m_memberNumber >= 100 || IsExclusiveObject(frame))
        return FALSE;
    frame->m_stateFlags |= kWrapMarkFlag;
    return TRUE;
}

namespace {

bool Overlap(const RECT& a, const RECT& b)
{
    // The comparisons are strict: a box ending at 100 and one starting at 100 only touch and do
    // not overlap.
    return a.left < b.right && a.top < b.bottom && b.left < a.right && b.top < a.bottom;
}

// TRUE when the walk met the object (and stops).
bool MarkBehind(CPageObject* first, CPageObject* object, const RECT& box)
{
    // Text flows round what lies in front of it, so only frames that come before the object in the
    // list are marked, and the walk ends on reaching it. A null object is never met, so the walk
    // then covers the whole list and the box is not looked at.
    for (CPageObject* o = first; o; o = o->Next()) {
        if (o == object)
            return true;
        if (o->GetType() == kTextFrame) {
            if (!object || Overlap(o->GetBounds(), box))
                MarkFrameForReflow(o);
        } else if (o->GetType() == OBJECT_GROUP) {
            if (auto* group = dynamic_cast<CGroupObject*>(o))
                if (MarkBehind(group->m_members.First(), object, box))
                    return true;
        }
    }
    return false;
}

void ReflowMarked(CPageObject* first, BOOL reflow)
{
    // Visits the members of groups as well, since MarkBehind marks frames there. With reflow FALSE
    // the marks are dropped without any new layout.
    for (CPageObject* o = first; o; o = o->Next()) {
        if (o->GetType() == OBJECT_GROUP) {
            if (auto* group = dynamic_cast<CGroupObject*>(o))
                ReflowMarked(group->m_members.First(), reflow);
            continue;
        }
        if (!(o->m_stateFlags & kWrapMarkFlag))
            continue;
        // Cleared before the frame is laid out, so each mark leads to one layout at most and none
        // is left for a later pass.
        o->m_stateFlags &= static_cast<WORD>(~kWrapMarkFlag);
        if (auto* frame = dynamic_cast<CTextFrameObject*>(o); frame && reflow)
            frame->UpdateWrapOutline(TRUE);
    }
}

}  // namespace

void MarkTextWrap(COrvDoc* document, CPageObject* object)
{
    // A text frame marks itself first, whatever its own wrap mode, because its text may have to
    // flow round other objects at its new place. Mode 0 ends the work there: such an object does
    // not push the text behind it aside.
    if (object) {
        if (object->GetType() == kTextFrame)
            MarkFrameForReflow(object);
        if (object->GetWrapMode() == 0)
            return;
    }
    // Uses the bounds of this moment, which is why a moving object needs two calls: one for the
    // frames it leaves and one for those it reaches.
    const RECT box = object ? object->GetBounds() : RECT{};
    MarkBehind(document->GetFirstObject(), object, box);
}

void MarkSelectionTextWrap(COrvDoc* document)
{
    for (CPageObject* object : GetSelection(document))
        MarkTextWrap(document, object);
}

void ReflowMarkedFrames(COrvDoc* document, BOOL reflow) { ReflowMarked(document->GetFirstObject(), reflow); }

BOOL ApplySelectionWrap(COrvDoc* document, LONG mode)
{
    if (mode < 0 || GetSelection(document).empty())
        return FALSE;
    // When the state cannot be recorded the command is dropped and the change still goes ahead,
    // only without an undo step.
    auto command = std::make_unique<CObjectStateCommand>(cmdname::kWrap);
    if (!command->Before(document, TRUE))
        command.reset();
    BOOL changed = FALSE;
    for (CPageObject* object : ObjectsWithOtherWrapMode(GetSelection(document), mode)) {
        // Both calls are needed: going from mode 0 to another, only the second marks the frames
        // behind; going back to 0, only the first does.
        MarkTextWrap(document, object);
        object->SetWrapMode(mode);
        MarkTextWrap(document, object);
        RefreshObject(document, object);
        changed = TRUE;
    }
    if (!changed)
        return FALSE;
    ReflowMarkedFrames(document);
    document->SetModifiedFlag(TRUE);
    // The objects already have their new mode, so the command is added without being executed.
    if (command && command->After())
        AddCommand(document, command.release(), FALSE);
    return TRUE;
}

void EditSelectionWrap(COrvDoc* document, CWnd* owner)
{
    // -1 means that there is no mode to apply, and the selection stays as it is.
    const LONG mode = AskWrapMode(GetSelection(document), owner);
    if (mode != -1)
        ApplySelectionWrap(document, mode);
}

// ---- the undo list ---------------------------------------------------------------------------

namespace {

// A step of the list runs: the pages it moves between keep the list.
class Stepping {
public:
    // Keeps the former flag rather than assuming FALSE, so that a step started within another does
    // not end the outer one when it goes out of scope.
    explicit Stepping(COrvDoc* document) : m_edits(DocumentEdits(document)), m_was(m_edits.m_stepping)
    {
        m_edits.m_stepping = TRUE;
    }
    ~Stepping() { m_edits.m_stepping = m_was; }
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;

private:
    CDocumentEdits& m_edits;
    BOOL m_was;
};

}  // namespace

BOOL AddCommand(COrvDoc* document, CCommand* command, BOOL execute)
{
    // With execute FALSE the change has been made already and the command is only stored.
    // Ownership passes to the list at the end; after a failed Execute the function answers FALSE
    // and the command is still the caller's, who must free it.
    if (execute) {
        Stepping step(document);
        if (!command->Execute())
            return FALSE;
    }
    DocumentCommands(document).AddCommand(command);
    return TRUE;
}

void AddCreateCommand(COrvDoc* document, UINT nameId)
{
    // The new objects must be on the page and selected before this call, as the snapshot is taken
    // from the document at this point. If it fails, the objects stay but cannot be undone.
    if (GetSelection(document).empty())
        return;
    auto command = std::make_unique<CCreateObjectCommand>(nameId);
    if (command->Snapshot(document, TRUE))
        AddCommand(document, command.release(), FALSE);
}

BOOL RunObjectCommand(COrvDoc* document, CObjectCommand* command)
{
    // Takes the command over at once, so callers can pass a new one and forget it. It is released
    // only after AddCommand succeeds; on each earlier return it is deleted here.
    std::unique_ptr<CObjectCommand> owned(command);
    if (!owned || !owned->Snapshot(document, TRUE))
        return FALSE;
    if (!AddCommand(document, owned.get(), TRUE))
        return FALSE;
    owned.release();
    return TRUE;
}

BOOL UndoEdit(COrvDoc* document)
{
    Stepping step(document);
    const BOOL done = DocumentCommands(document).Undo();
    // Views are told even when there was nothing to undo, and while the stepping flag is still
    // set.
    NotifySelectionChanged(document);
    return done;
}

BOOL RedoEdit(COrvDoc* document)
{
    Stepping step(document);
    const BOOL done = DocumentCommands(document).Redo();
    NotifySelectionChanged(document);
    return done;
}

// ---- delete and duplicate --------------------------------------------------------------------

BOOL ConfirmDelete(COrvDoc* document)
{
    const auto& selection = GetSelection(document);
    // The type stays valid only if all selected objects share it; a picture with a line gives -1
    // and so the general noun.
    int type = selection.empty() ? -1 : selection.front()->GetType();
    for (CPageObject* object : selection)
        if (object->GetType() != type)
            type = -1;
    const bool several = selection.size() > 1;
    UINT nounId = 22276;
    const char* suffix = several ? "s" : "";
    CString noun;
    switch (type) {
    case OBJECT_PICTURE: {
        char description[40] = {};
        // A single picture with a description is named by it in quotes. At most 39 characters with
        // two quotes and the end mark make 42, which fits the 48; nounId 0 then keeps the resource
        // from overwriting the name.
        if (!several && selection.front()->GetDescription(description, 39) && description[0]) {
            char quoted[48];
            wsprintf(quoted, "\"%s\"", description);
            noun = quoted;
            nounId = 0;
        } else {
            nounId = 22267;
        }
        break;
    }
    case kBackgroundPicture: nounId = 22270; break;
    case OBJECT_GROUP: nounId = 22271; break;
    case OBJECT_RECTANGLE: nounId = 22273; break;
    case OBJECT_ELLIPSE: nounId = 22274; break;
    case OBJECT_LINE: nounId = 22272; break;
    case OBJECT_SHAPE: nounId = 22275; break;
    case kTextFrame: nounId = 22268; break;
    default: break;
    }
    if (nounId)
        LoadResourceString(nounId, noun);
    CString plural(suffix);
    // Text frames take their plural ending from a resource instead of the "s" that serves the
    // other types.
    if (type == kTextFrame) {
        if (several)
            LoadResourceString(22269, plural);
        else
            plural.Empty();
    }
    CString format, text;
    LoadResourceString(22277, format);
    char buffer[512];
    // wsprintf is not told the size of the buffer, so the lengths are added up beforehand; at 512
    // or more the short format replaces the loaded one.
    if (format.GetLength() + noun.GetLength() + plural.GetLength() >= static_cast<int>(sizeof buffer))
        format = "Delete the selected %s%s?";
    wsprintf(buffer, format, static_cast<LPCSTR>(noun), static_cast<LPCSTR>(plural));
    text = buffer;
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void DeleteSelection(COrvDoc* document, BOOL confirm, UINT nameId)
{
    if (GetSelection(document).empty())
        return;
    // A day cell is not deleted: its day's picture and text are cleared.
    if (SelectedCalendarDay(document) >= 0) {
        ClearSelectedDay(document, confirm, nameId ? nameId : calname::kClearDay);
        return;
    }
    if (confirm && !ConfirmDelete(document))
        return;
    RunObjectCommand(document, new CDeleteObjectCommand(nameId));
}

void DuplicateSelection(COrvDoc* document)
{
    // The copies are collected first and put on the page later, because selecting them would
    // change the very selection this loop walks through.
    std::vector<CPageObject*> copies;
    document->SetModifiedFlag(TRUE);
    for (CPageObject* object : GetSelection(document)) {
        ERRORCODE error = 0;
        auto* copy = dynamic_cast<CPlacedObject*>(object->Duplicate(nullptr, &error));
        if (!copy)
            continue;
        // A copy that came with an error is discarded after giving up its references; the other
        // objects are still duplicated.
        if (error != 0) {
            copy->ReleaseReferences();
            delete copy;
            continue;
        }
        copy->SetLayoutRecord(-2);
        // Shifted by the same amount both ways so that the copy does not hide its original: a left
        // edge at 1000 becomes 1450.
        const RECT r = copy->GetRect();
        copy->SetRect(r.left + kDuplicateOffset, r.top + kDuplicateOffset, r.right + kDuplicateOffset,
                      r.bottom + kDuplicateOffset);
        copy->PlaceInRect(nullptr, 0);
        copies.push_back(copy);
    }
    // The copies become the whole selection, which AddCreateCommand relies on. If no copy was
    // made, the selection is empty and no step is added.
    DeselectAll(document);
    for (CPageObject* copy : copies) {
        AppendObject(document, copy);
        RefreshObject(document, copy);
        SelectObject(document, copy);
    }
    NotifySelectionChanged(document);
    AddCreateCommand(document, cmdname::kDuplicate);
}

// ---- group and flip --------------------------------------------------------------------------

void GroupSelection(COrvDoc* document)
{
    RECT bounds;
    // Also fills in the bounds, which become the group's frame; with nothing to group the page is
    // left alone.
    if (!CountGroupableSelection(document, &bounds))
        return;
    auto* group = static_cast<CGroupObject*>(document->GetDatabase()->CreateObjectOfType(OBJECT_GROUP, 0));
    if (!group)
        return;
    group->m_frame = bounds;
    group->SetRect(bounds.left, bounds.top, bounds.right, bounds.bottom);
    group->m_common.m_memberNumber = document->m_currentPanel;
    auto command = std::make_unique<CGroupingCommand>(cmdname::kGroup, FALSE);
    // Until it is on the page the command owns the group.
    const BOOL prepared = command->SetGroup(document, group);
    // Released only once the undo list has the command; if preparing or executing fails, the
    // command is destroyed here and the group goes with it.
    if (!prepared || !AddCommand(document, command.get(), TRUE))
        return;
    command.release();
    document->SetModifiedFlag(TRUE);
}

void UngroupSelection(COrvDoc* document)
{
    // All groups are taken apart in one step: two groups and a line selected give two commands in
    // one composite, and one undo brings both groups back. Nothing changes on the page until
    // AddCommand executes it.
    auto composite = std::make_unique<CCompositeCommand>(cmdname::kUngroup);
    const std::vector<CPageObject*> selection = GetSelection(document);
    for (CPageObject* object : selection) {
        if (object->GetType() != OBJECT_GROUP)
            continue;
        auto command = std::make_unique<CGroupingCommand>(cmdname::kUngroup, TRUE);
        if (command->SetGroup(document, static_cast<CGroupObject*>(object)))
            composite->Add(command.release());
    }
    if (composite->GetCount() == 0)
        return;
    if (AddCommand(document, composite.get(), TRUE)) {
        composite.release();
        document->SetModifiedFlag(TRUE);
    }
}

void FlipSelection(COrvDoc* document, BOOL horizontal)
{
    if (GetSelection(document).empty())
        return;
    auto command = std::make_unique<CFlipCommand>(horizontal);
    if (command->Before(document, TRUE)) {
        // Executing the command makes the flip. If that fails the function still returns, so the
        // direct flip below is kept for the case where Before could not record the state.
        if (AddCommand(document, command.get(), TRUE))
            command.release();
        return;
    }
    // Without a command the flip is made all the same.
    document->SetModifiedFlag(TRUE);
    for (CPageObject* object : GetSelection(document)) {
        RefreshObject(document, object);
        horizontal ? object->FlipHorizontal(TRUE) : object->FlipVertical(TRUE);
        object->Invalidate();
        RefreshObject(document, object);
    }
}

// ---- stacking --------------------------------------------------------------------------------

void BringObjectsToFront(COrvDoc* document) { RunObjectCommand(document, new CBringToFrontCommand); }
void SendObjectsToBack(COrvDoc* document) { RunObjectCommand(document, new CSendToBackCommand); }
void BringObjectsForward(COrvDoc* document) { RunObjectCommand(document, new CBringForwardCommand); }
void SendObjectsBackward(COrvDoc* document) { RunObjectCommand(document, new CSendBackwardCommand); }

BOOL HasObjectInFront(COrvDoc* document)
{
    return HasSingleEditableSelection(document) && GetFirstSelected(document)->Next() != nullptr;
}

BOOL HasObjectBehind(COrvDoc* document)
{
    if (!HasSingleEditableSelection(document))
        return FALSE;
    // A background picture right behind the object does not count, so an object just above it is
    // already at the back.
    CPageObject* p = Previous(GetFirstSelected(document));
    return p && p->GetType() != kBackgroundPicture;
}

// ---- rotation and alignment ------------------------------------------------------------------

BOOL CanRotateSelection(COrvDoc* document)
{
    if (!HasSingleEditableSelection(document))
        return FALSE;
    CPageObject* object = GetFirstSelected(document);
    // A line can be turned even without the rotate handle flag, since RotateSelection has its own
    // way for lines.
    return (object->m_common.m_handleFlags & HANDLE_ROTATE) || object->GetType() == OBJECT_LINE;
}

void RotateSelection(COrvDoc* document, double x)
{
    // The angle is in radians and is the new direction itself, not an amount added to the old one.
    // Infinite and NaN values are refused before anything is changed.
    auto* object = dynamic_cast<CPlacedObject*>(GetFirstSelected(document));
    if (!object || !std::isfinite(x))
        return;
    x = NormalizeAngle(x);
    auto command = std::make_unique<CObjectStateCommand>(cmdname::kRotate);
    if (!command->Before(document, TRUE))
        command.reset();
    MarkTextWrap(document, object);
    RefreshObject(document, object);
    if (object->GetType() == OBJECT_LINE) {
        // A line keeps angle 0: its direction lies in its rectangle and its flip.
        const RECT b = object->GetBounds();
        // The line keeps its length and its centre; only the box around it is worked out anew. For
        // a box 600 wide and 800 high the half length is 500, so angle 0 gives a box 1000 wide and
        // 0 high. Differences are taken in double so that they cannot overflow a LONG.
        const double h = std::fabs(double(b.bottom) - b.top), w = std::fabs(double(b.right) - b.left);
        const double half = std::sqrt(h * h + w * w) * 0.5;
        const double c = half * std::cos(x), s = half * std::sin(x);
        const LONG cx = (b.right + b.left + 1) / 2, cy = (b.top + b.bottom + 1) / 2;
        const LONG left = cx - Round(std::fabs(c)), top = cy - Round(std::fabs(s));
        object->SetUnrotatedRect(left, top, left + Round(2 * std::fabs(c)), top + Round(2 * std::fabs(s)));
        object->m_common.m_objectFlags &= ~(OBJECT_FLIP_H | OBJECT_FLIP_V);
        // The box alone fits two diagonals, and the flip picks one. Cosine and sine have the same
        // sign at 45 and at 225 degrees, the same line either way, so both set the flag; at 135
        // degrees the signs differ and it stays clear.
        if ((c >= 0) == (s >= 0))
            object->m_common.m_objectFlags |= OBJECT_FLIP_H;
    } else {
        object->m_common.m_angle = x;
    }
    object->PlaceInRect(nullptr, 0);
    object->Invalidate();
    RefreshObject(document, object);
    MarkTextWrap(document, object);
    ReflowMarkedFrames(document);
    document->SetModifiedFlag(TRUE);
    if (command && command->After())
        AddCommand(document, command.release(), FALSE);
}

void AlignObjectsInPanel(COrvDoc* document, UINT nameId)
{
    auto command = std::make_unique<CObjectStateCommand>(nameId);
    if (!command->Before(document, TRUE))
        command.reset();
    // At least one panel is assumed, so objects with member number 0 are handled even when the
    // count is 0. Numbers from the count upwards are skipped.
    const int16_t panels = std::max<int16_t>(document->GetProjectInfo().m_panelCount, 1);
    int16_t lastPanel = -1;
    RECT panel{};
    for (CPageObject* selected : GetSelection(document)) {
        auto* object = dynamic_cast<CPlacedObject*>(selected);
        if (!object || object->m_common.m_memberNumber >= panels)
            continue;
        // The bounds are fetched again only when the panel changes; starting from -1 makes the
        // first object on panel 0 fetch them.
        if (object->m_common.m_memberNumber != lastPanel) {
            lastPanel = object->m_common.m_memberNumber;
            document->GetPanelBounds(&panel, lastPanel);
        }
        const RECT old = object->GetRect();
        RECT r = old;
        double angle = object->m_common.m_angle;
        if (nameId == cmdname::kFit) {
            r = panel;
            angle = 0.0;
        }
        if (nameId == cmdname::kCentre || nameId == cmdname::kCentreH) {
            const LONG w = old.right - old.left;
            // The size is kept and only the place changes: a panel from 0 to 10000 and a width of
            // 3000 give left 3500 and right 6500. The sum is made in 64 bits so that large
            // coordinates cannot overflow.
            r.left = static_cast<LONG>((int64_t(panel.right) - w + panel.left) / 2);
            r.right = r.left + w;
        }
        if (nameId == cmdname::kCentre || nameId == cmdname::kCentreV) {
            const LONG h = old.bottom - old.top;
            r.top = static_cast<LONG>((int64_t(panel.bottom) - h + panel.top) / 2);
            r.bottom = r.top + h;
        }
        // An object already in place is skipped, which saves its redraw and the new layout of the
        // text around it.
        if (::EqualRect(&r, &old) && angle == object->m_common.m_angle)
            continue;
        MarkTextWrap(document, object);
        RefreshObject(document, object);
        object->m_common.m_angle = angle;
        object->SetRect(r.left, r.top, r.right, r.bottom);
        object->PlaceInRect(nullptr, 0);
        object->Invalidate();
        RefreshObject(document, object);
        MarkTextWrap(document, object);
    }
    // Done once after the loop, so a frame touched by several moved objects is laid out a single
    // time.
    ReflowMarkedFrames(document);
    document->SetModifiedFlag(TRUE);
    if (command && command->After())
        AddCommand(document, command.release(), FALSE);
}
