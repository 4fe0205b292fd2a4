/*
 * Keeps a list of page objects and makes them act as one placed object. Two rectangles drive the
 * placement: m_frame is the reference box the members are laid out in, and m_geometry.m_rect is
 * where the group is now; Refit passes both to the members so that they follow. Methods that move,
 * resize or restore the group change its own geometry first and then call Refit. UpdateBounds goes
 * the other way, taking the group's box from its members and making that the new reference.
 * Drawing, attributes and wrapping are passed on to the members.
 */
#include "pageobjects/groupobject.h"

#include "pageobjects/attributes.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "storage/geometry.h"
#include "storage/storagedevice.h"

namespace {

// Members with this flag are skipped by Refit and UpdateBounds, but they stay in the list, so
// flips, tags, copying and storing still reach them.
BOOL LeftOut(const CPageObject* member) { return (member->m_common.m_objectFlags & OBJECT_OUTSIDE_GROUP) != 0; }

}  // namespace

CGroupObject::CGroupObject(CDocumentDatabase* database, const RECT* rect)
    : CPlacedObject(OBJECT_GROUP, database), m_members(database)
{
    m_common.m_handleFlags = HANDLE_OUTLINE | HANDLE_SIZE | HANDLE_TAKE;
    if (rect) {
        // The reference box and the current rectangle start out the same, so the first Refit has
        // no change of size to pass on.
        m_frame = *rect;
        SetRect(rect->left, rect->top, rect->right, rect->bottom);
    }
}

CGroupObject::~CGroupObject() { m_members.RemoveAll(); }

void CGroupObject::ReleaseReferences()
{
    m_members.DeleteAll();
    CPlacedObject::ReleaseReferences();
}

// Only links the member. The group's box and the member's place in it are settled by UpdateBounds,
// which calls AttachToGroup.
void CGroupObject::AddMember(CPageObject* member)
{
    m_members.AddTail(member);
    member->m_pOwnerGroup = this;
}

ERRORCODE CGroupObject::CopyFrom(CDocumentObject* sourceObject)
{
    ERRORCODE err = CPlacedObject::CopyFrom(sourceObject);
    auto* source = static_cast<CGroupObject*>(sourceObject);
    m_frame = source->m_frame;
    const ERRORCODE listErr = CopyObjectList(&source->m_members, &m_members);
    // The copies need to name this group as their owner. This runs even when the list copy reports
    // an error, so whatever was copied is still linked.
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->m_pOwnerGroup = this;
    // The base class error comes first; the list's error is returned only when there was none.
    return err ? err : listErr;
}

CObjectState* CGroupObject::CreateState() { return new (std::nothrow) CGroupObjectState; }

void CGroupObject::SaveState(CObjectState* stateObject)
{
    CPlacedObject::SaveState(stateObject);
    auto* state = static_cast<CGroupObjectState*>(stateObject);
    state->m_frame = m_frame;
    // A state may be filled more than once, so earlier member states are dropped first.
    state->m_members.DeleteAll();
    for (CPageObject* member = m_members.First(); member; member = member->Next()) {
        CObjectState* memberState = member->CreateState();
        if (memberState)
            member->SaveState(memberState);
        // A null is added when no state could be made, which keeps the positions in step with the
        // member list for RestoreState.
        state->m_members.Add(memberState);
    }
}

void CGroupObject::RestoreState(CObjectState* stateObject)
{
    CPlacedObject::RestoreState(stateObject);
    auto* state = static_cast<CGroupObjectState*>(stateObject);
    m_frame = state->m_frame;
    int i = 0;
    // States are paired with members by position, so the list must be in the order it had when
    // saved. The walk stops at the shorter of the two, and members with a null state are left as
    // they are.
    for (CPageObject* member = m_members.First(); member && i < state->m_members.GetSize();
         member = member->Next(), ++i)
        if (CObjectState* memberState = state->m_members.State(i))
            member->RestoreState(memberState);
    // Comes last, so the members are fitted to the restored frame, rectangle, flags and angle.
    Refit();
}

ERRORCODE CGroupObject::ReadData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::ReadData(device))
        return err;
    uint8_t block[16];
    if (ERRORCODE err = device->ReadSized(block, sizeof block))
        return err;
    m_frame = RECT{GetLong(block), GetLong(block + 4), GetLong(block + 8), GetLong(block + 12)};
    const ERRORCODE err = ReadObjectList(device, &m_members);
    // Done before the error is returned, so members read before a failure also know their group.
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->m_pOwnerGroup = this;
    return err;
}

ERRORCODE CGroupObject::WriteData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::WriteData(device))
        return err;
    uint8_t block[16];
    PutLong(block, m_frame.left);
    PutLong(block + 4, m_frame.top);
    PutLong(block + 8, m_frame.right);
    PutLong(block + 12, m_frame.bottom);
    if (ERRORCODE err = device->WriteSized(block, sizeof block))
        return err;
    return WriteObjectList(device, &m_members);
}

LONG CGroupObject::GetDataSize(CStorageDevice* device)
{
    // The frame's four 4-byte values plus the 2 extra bytes of a sized block make 18; this has to
    // stay in step with WriteData.
    return CPlacedObject::GetDataSize(device) + 18 + GetObjectListSize(device, &m_members);
}

void CGroupObject::SetTag(LONG tag)
{
    CPlacedObject::SetTag(tag);
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->SetTag(tag);
}

void CGroupObject::Refit()
{
    // FitToRect takes the new rectangle first and the reference second. Only the members are
    // passed new geometry; m_frame is not changed, so the next Refit starts from the same
    // reference.
    for (CPageObject* member = m_members.Last(); member; member = static_cast<CPageObject*>(member->GetPrev()))
        if (!LeftOut(member))
            member->FitToRect(m_geometry.m_rect, m_frame, m_common.m_objectFlags, m_common.m_angle);
}

void CGroupObject::PlaceInRect(const RECT* frame, WORD placement)
{
    CPlacedObject::PlaceInRect(frame, placement);
    Refit();
}

void CGroupObject::FitToRect(const RECT& newFrame, const RECT& oldFrame, WORD mirror, double groupAngle)
{
    CPlacedObject::FitToRect(newFrame, oldFrame, mirror, groupAngle);
    // When the member being fitted is itself a group, this call carries the change down to its own
    // members, level by level.
    Refit();
}

void CGroupObject::FlipHorizontal(BOOL)
{
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->FlipHorizontal(TRUE);
    CPlacedObject::FlipHorizontal(TRUE);
    // A nested group leaves this to the outermost one, whose Refit reaches it through FitToRect
    // once all the flips are done.
    if (!IsGroupMember())
        Refit();
}

void CGroupObject::FlipVertical(BOOL)
{
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->FlipVertical(TRUE);
    CPlacedObject::FlipVertical(TRUE);
    if (!IsGroupMember())
        Refit();
}

void CGroupObject::GetAttributes(CObjectAttributes* set, BOOL merge)
{
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->GetAttributes(set, merge);
}

BOOL CGroupObject::ApplyAttributes(const CObjectAttributes* set)
{
    BOOL changed = 0;
    // The |= calls ApplyAttributes on every member; a short-circuiting || would stop at the first
    // one that changed.
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        changed |= member->ApplyAttributes(set);
    return changed;
}

void CGroupObject::Invalidate()
{
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        member->Invalidate();
}

void CGroupObject::UpdateBounds(BOOL recompute)
{
    if (recompute) {
        BOOL any = FALSE;
        RECT bounds{};
        for (CPageObject* member = m_members.First(); member; member = member->Next()) {
            if (LeftOut(member))
                continue;
            const RECT b = member->GetBounds();
            if (any)
                UnionRect32(bounds, bounds, b);
            else
                bounds = b, any = TRUE;
        }
        // With no member to measure, the group keeps its present bounds instead of collapsing to
        // an empty box.
        if (any)
            m_geometry.m_bounds = bounds;
    }
    // The upright bounding box becomes both the reference and the current rectangle, and so the
    // angle returns to zero: any rotation is already contained in the members' own boxes.
    m_frame = m_geometry.m_rect = m_geometry.m_bounds;
    m_common.m_angle = 0.0;
    RecomputeBounds();
    // Read after RecomputeBounds, so the members are attached relative to the group's final
    // corner.
    const POINT origin{m_geometry.m_bounds.left, m_geometry.m_bounds.top};
    for (CPageObject* member = m_members.First(); member; member = member->Next())
        if (!LeftOut(member))
            member->AttachToGroup(&origin, this);
}

CRenderResult* CGroupObject::Draw(CRenderContext* context, const RECT* area, const RECT* clip,
                                  CRenderResult* continuation, WORD flags)
{
    if (context->m_progressEnabled)
        context->ReportProgress(this, 0);
    if (m_common.m_defaultValue1 != GROUP_CLIPS_MEMBERS)
        return DrawObjectRun(&m_members, context, area, clip, continuation, flags, TRUE);
    RECT r = m_geometry.m_bounds;
    RECT memberClip;
    // The area is compared with the bounds before mapping, in document units, while clip is
    // applied afterwards in device units. Each early return has to delete the continuation, which
    // DrawObjectRun would otherwise have received.
    if (area && !IntersectRect32(r, r, *area)) {
        DeleteRenderResult(continuation);
        return nullptr;
    }
    context->MapRectToDevice(r, TRUE);
    if (!CRenderContext::ClipRectToDevice(r, memberClip, clip)) {
        DeleteRenderResult(continuation);
        return nullptr;
    }
    // Members that do not clip themselves to the rectangle are held to it by the device context.
    const int saved = SaveDC(context->m_hDC);
    IntersectClipRect(context->m_hDC, memberClip.left, memberClip.top, memberClip.right, memberClip.bottom);
    CRenderResult* result = DrawObjectRun(&m_members, context, area, &memberClip, continuation, flags, TRUE);
    // Takes the group's clip rectangle off again, so that whatever is drawn next isn't cut to it.
    RestoreDC(context->m_hDC, saved);
    return result;
}

RECT CGroupObject::GetRefreshRect(CRenderContext* context)
{
    if (!m_members.First() || (m_common.m_handleFlags & HANDLE_OWN_REFRESH))
        return GetBounds();
    RECT r{}, b{};
    BOOL any = FALSE;
    for (CPageObject* member = m_members.First(); member; member = member->Next()) {
        const RECT mr = member->GetRefreshRect(context), mb = member->GetBounds();
        if (any) {
            UnionRect32(r, r, mr);
            UnionRect32(b, b, mb);
        } else {
            r = mr, b = mb, any = TRUE;
        }
    }
    // The members' refresh area is shifted by the distance between the group's box and the box
    // around its members. If the members start at 100 and the group at 120, a refresh edge of 95
    // becomes 115; when both agree, nothing moves.
    const LONG dx = m_geometry.m_bounds.left - b.left, dy = m_geometry.m_bounds.top - b.top;
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Reports the size of the reference box, not the current one, so stretching the group doesn't
// alter its natural size.
BOOL CGroupObject::GetNaturalSize(SIZE* size)
{
    *size = SIZE{m_frame.right - m_frame.left, m_frame.bottom - m_frame.top};
    return 1;
}

void CGroupObject::AddWrapOutline(CPathObject* outline, const RECT* area)
{
    for (CPageObject* member = m_members.First(); member; member = member->Next()) {
        // A nested group with mixed modes returns -1, not 0, so it is still entered and its
        // members are tested one by one.
        if (member->GetWrapMode() == 0)
            continue;
        RECT common;
        if (area && !IntersectRect32(common, member->GetBounds(), *area))
            continue;
        if (auto* placed = dynamic_cast<CPlacedObject*>(member))
            placed->AddWrapOutline(outline, area);
    }
}

// Returns the mode all members share, or -1 when they differ or there are none: 2 and 2 give 2,
// while 2 and 0 give -1.
LONG CGroupObject::GetWrapMode()
{
    CPageObject* member = m_members.First();
    if (!member)
        return -1;
    const LONG mode = member->GetWrapMode();
    for (member = member->Next(); member; member = member->Next())
        if (member->GetWrapMode() != mode)
            return -1;
    return mode;
}

LONG CGroupObject::SetWrapMode(LONG mode)
{
    // A negative mode leaves the members alone, so handing back the -1 from GetWrapMode keeps
    // their differing modes.
    if (mode >= 0)
        for (CPageObject* member = m_members.First(); member; member = member->Next())
            member->SetWrapMode(mode);
    Refit();
    return mode;
}
