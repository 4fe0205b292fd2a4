/*
 * Keeps a document's list of picked page objects in drawing order and answers what other code asks
 * about it. The list lives in the document's editing state, which DocumentEdits makes on first
 * access, so even a plain query through GetSelection can create it. Adding or removing an object
 * refreshes its marks in each view; the selection hint is separate, and SelectObject leaves
 * sending it to its caller. Painting runs the other way: the view calls the installed painter,
 * which has each selected object draw its handles.
 */
#include "view/selection/selection.h"

#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"
#include "storage/geometry.h"
#include "view/core/orvview.h"

#include <algorithm>

namespace {

constexpr int16_t kBackgroundPicture = 4;
constexpr int16_t kTextFrame = 14;
// Pixels around an object that its marks reach (the handle squares and the rotate handle).
constexpr LONG kMarkMargin = 40;

template <class F>
void ForEachView(COrvDoc* document, F f)
{
    // GetNextView moves pos on before f runs; views of other classes fail the cast and are passed
    // over.
    for (POSITION pos = document->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<COrvView*>(document->GetNextView(pos)))
            f(view);
}

// Borrows the view's own render context, so the handles use its zoom and origin, and swaps in the
// given DC only while they are drawn.
void DrawMarks(COrvView* view, HDC dc)
{
    COrvDoc* document = view->GetProjectDocument();
    // Tested first because GetSelection would otherwise create the editing state during a paint.
    if (!document || !document->m_pEditing)
        return;
    CRenderContext& rc = view->GetRenderContext();
    const HDC old = rc.m_hDC;
    rc.m_hDC = dc;
    for (CPageObject* object : GetSelection(document))
        object->DrawHandles(&rc, 0);
    rc.m_hDC = old;
}

}  // namespace

CDocumentEdits& DocumentEdits(COrvDoc* document)
{
    if (!document->m_pEditing)
        document->m_pEditing = std::make_unique<CDocumentEdits>(document);
    // The cast holds only as long as whatever sits in m_pEditing is a CDocumentEdits, as the one
    // made here is.
    return static_cast<CDocumentEdits&>(*document->m_pEditing);
}

CCommandList& DocumentCommands(COrvDoc* document) { return DocumentEdits(document).m_commands; }

const std::vector<CPageObject*>& GetSelection(COrvDoc* document) { return DocumentEdits(document).m_selection; }

CPageObject* GetFirstSelected(COrvDoc* document)
{
    const auto& s = GetSelection(document);
    return s.empty() ? nullptr : s.front();
}

BOOL IsObjectSelected(COrvDoc* document, const CPageObject* object)
{
    const auto& s = GetSelection(document);
    return object && std::find(s.begin(), s.end(), object) != s.end();
}

int PageIndexOf(COrvDoc* document, const CPageObject* object)
{
    int index = 0;
    for (CPageObject* p = document->GetFirstObject(); p; p = p->Next(), ++index)
        if (p == object)
            return index;
    return -1;
}

BOOL IsExclusiveObject(const CPageObject* object)
{
    return object && (object->m_common.m_handleFlags & selflag::kExclusive) != 0;
}

BOOL IsReservedTextFrame(const CPageObject* object)
{
    // Member numbers up to 9 are reserved; a frame numbered 10 in the same group is an ordinary
    // one.
    return object && object->GetType() == kTextFrame && object->IsGroupMember() && object->m_common.m_memberNumber < 10;
}

BOOL GetSelectionBounds(COrvDoc* document, RECT* out)
{
    *out = RECT{};
    BOOL any = FALSE;
    for (CPageObject* object : GetSelection(document)) {
        const RECT b = object->GetBounds();
        // The first box is copied, not united, so the zero rectangle set above never takes part in
        // the union.
        if (any)
            UnionRect32(*out, *out, b);
        else
            *out = b, any = TRUE;
    }
    return any;
}

void GetSelectionRefreshRect(COrvDoc* document, RECT* out, CRenderContext* context)
{
    BOOL any = FALSE;
    for (CPageObject* object : GetSelection(document)) {
        const RECT r = object->GetRefreshRect(context);
        if (any)
            UnionRect32(*out, *out, r);
        else
            *out = r, any = TRUE;
    }
}

BOOL HasSelectedGroup(COrvDoc* document)
{
    const auto& s = GetSelection(document);
    return std::any_of(s.begin(), s.end(), [](CPageObject* o) { return o->GetType() == OBJECT_GROUP; });
}

BOOL CountGroupableSelection(COrvDoc* document, RECT* out)
{
    int count = 0;
    RECT all{};
    for (CPageObject* object : GetSelection(document)) {
        // Asked without a group, an object only says whether it would join one.
        if (object->IsGroupMember() || IsExclusiveObject(object) || !object->AttachToGroup(nullptr, nullptr))
            continue;
        const RECT b = object->GetBounds();
        if (count++ == 0)
            all = b;
        else
            UnionRect32(all, all, b);
    }
    // Written even when the answer is FALSE: one groupable object gives its own box, none gives
    // zeros.
    if (out)
        *out = all;
    return count >= 2;
}

BOOL CanPlaceSelection(COrvDoc* document)
{
    CPageObject* first = GetFirstSelected(document);
    // A panel count of 0 is taken as 1, so number 0 still passes; with 4 panels, numbers up to 3
    // do.
    return first && !IsExclusiveObject(first) && !first->IsGroupMember() &&
           first->m_common.m_memberNumber < std::max<int16_t>(document->GetProjectInfo().m_panelCount, 1);
}

BOOL HasSingleEditableSelection(COrvDoc* document)
{
    const auto& s = GetSelection(document);
    return s.size() == 1 && s.front()->GetType() != kBackgroundPicture && !IsExclusiveObject(s.front());
}

void RefreshObjectMarks(COrvDoc* document, CPageObject* object)
{
    if (!object || !document->m_refreshEnabled)
        return;
    const RECT margins{kMarkMargin, kMarkMargin, kMarkMargin, kMarkMargin};
    ForEachView(document, [&](COrvView* view) {
        // The rectangle is asked for once per view, with that view's context, because views of one
        // document can differ in zoom.
        view->AddUpdateRect(object->GetRefreshRect(&view->GetRenderContext()), 0, nullptr, &margins);
    });
}

void NotifySelectionChanged(COrvDoc* document) { document->UpdateAllViews(nullptr, dochint::Selection); }

void SelectObject(COrvDoc* document, CPageObject* object)
{
    if (!object)
        return;
    // Holds the live list, not a copy: the insertion below changes the selection itself.
    auto& s = DocumentEdits(document).m_selection;
    if (std::find(s.begin(), s.end(), object) != s.end())
        return;
    // Page order: before the first selected object that lies above it; objects off the page
    // list go last.
    const int index = PageIndexOf(document, object);
    auto at = s.end();
    // With objects 0 and 3 selected, adding object 2 stops at 3 and goes in before it. A selected
    // group member has index -1 and stops the search too, which keeps page objects ahead of
    // members.
    if (index >= 0)
        at = std::find_if(s.begin(), s.end(), [&](CPageObject* o) {
            const int i = PageIndexOf(document, o);
            return i < 0 || i > index;
        });
    s.insert(at, object);
    RefreshObjectMarks(document, object);
}

void DeselectObject(COrvDoc* document, CPageObject* object)
{
    auto& s = DocumentEdits(document).m_selection;
    auto it = std::find(s.begin(), s.end(), object);
    if (it != s.end()) {
        // Erased before the refresh, so a repaint no longer finds the object in the selection.
        s.erase(it);
        RefreshObjectMarks(document, object);
    }
    // Sent even when the object was not selected.
    NotifySelectionChanged(document);
}

void DeselectAll(COrvDoc* document)
{
    auto& s = DocumentEdits(document).m_selection;
    std::vector<CPageObject*> was;
    // The selection is emptied first, while the old list is kept to know which areas need
    // redrawing.
    was.swap(s);
    for (CPageObject* object : was)
        RefreshObjectMarks(document, object);
    NotifySelectionChanged(document);
}

// The :: is needed: inside the class the plain name finds this member, which takes no document.
void CDocumentEdits::DeselectAll() { ::DeselectAll(m_document); }

// Only compares the pointer and never reads the object; no marks are refreshed and no hint is
// sent.
void ForgetSelected(COrvDoc* document, CPageObject* object)
{
    if (!document->m_pEditing)
        return;
    auto& s = DocumentEdits(document).m_selection;
    s.erase(std::remove(s.begin(), s.end(), object), s.end());
}

void SelectObjectsInRect(COrvDoc* document, const RECT* rect)
{
    CPageObject* first = GetFirstSelected(document);
    // An exclusive object or reserved frame cannot share the selection, so it is dropped before
    // others join. Both tests accept the null of an empty selection.
    if (IsExclusiveObject(first) || IsReservedTextFrame(first))
        DeselectAll(document);
    for (CPageObject* object = document->GetFirstObject(); object; object = object->Next()) {
        if (rect) {
            const RECT b = object->GetBounds();
            // Touching edges count as inside: with a right edge of 100, a box ending at 100 is
            // taken and one ending at 101 is not.
            if (!(rect->left <= b.left && rect->top <= b.top && rect->right >= b.right && rect->bottom >= b.bottom))
                continue;
        }
        if (IsExclusiveObject(object) || (object->m_common.m_objectFlags & OBJECT_NOT_PICKABLE))
            continue;
        SelectObject(document, object);
    }
    // One hint for the whole sweep, since SelectObject sends none.
    NotifySelectionChanged(document);
}

BOOL CanSelectNext(COrvDoc* document)
{
    // A calendar project's own calendar is never stepped to: alone on the page, there is nothing.
    CPageObject* first = document->GetFirstObject();
    return first && !(first == document->GetCalendarObject() && !first->Next());
}

namespace {

// Finds the target from the old selection, then clears it and selects the target. With several
// objects selected, or a single group member, there is no target and the step only clears. The
// same happens past either end of the page, so the next step starts again from the first or last
// object.
void StepSelection(COrvDoc* document, bool forward)
{
    if (!CanSelectNext(document))
        return;
    const auto& s = GetSelection(document);
    CPageObject* target = nullptr;
    if (s.empty()) {
        target = forward ? document->GetFirstObject() : document->GetCurrentObjectList()->Last();
    } else if (s.size() == 1 && !s.front()->IsGroupMember()) {
        target = forward ? s.front()->Next() : static_cast<CPageObject*>(s.front()->m_pPrev);
    }
    // Steps over the calendar in the direction of travel: from A in the order A, calendar, B,
    // going forward reaches B.
    while (target && target == document->GetCalendarObject())
        target = forward ? target->Next() : static_cast<CPageObject*>(target->m_pPrev);
    // Must follow the choice of target, because s refers to the list emptied here.
    DeselectAll(document);
    SelectObject(document, target);
}

}  // namespace

void SelectNextObject(COrvDoc* document) { StepSelection(document, true); }

void SelectPreviousObject(COrvDoc* document) { StepSelection(document, false); }

void RegisterSelectionMarks() { COrvView::SetOverlayPainter(DrawMarks); }
