/*
 * Holds the behaviour common to page objects: the stored common block, snapshots, copying,
 * flipping, clipping and the image cache. Most of an object's state sits in m_common, which Read
 * and Write move through Unpack and Pack and which the state and copy methods assign whole. Its
 * layout number stands for one counted use of a shared record, so whoever overwrites it has to
 * take and drop uses as well. That counting goes through a small table of functions, which must be
 * filled by SetSharedRecordFunctions before it has any effect. Drawing errors are reported in a
 * single shared record rather than in allocated ones.
 */
#include "pageobjects/pageobject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/storagedevice.h"

namespace {

// The one error record, reused by every call of SetRenderError, so a later error overwrites an
// earlier one. It is not on the heap and must be disposed of only through DeleteRenderResult.
CRenderResult g_renderError;
ImageCacheFactory g_imageCacheFactory = nullptr;

// One slot for each record type in FunctionsOf. A member still null means that the operation is
// not available yet.
SharedRecordFunctions g_sharedFunctions[3];

SharedRecordFunctions* FunctionsOf(int16_t type)
{
    switch (type) {
    case RECORD_INSET_LAYOUT: return &g_sharedFunctions[0];
    case RECORD_WARP: return &g_sharedFunctions[1];
    case RECORD_SHAPE: return &g_sharedFunctions[2];
    default: return nullptr;
    }
}

// A stored angle as read: every use turns it into fixed-point degrees or a rotation, which a
// damaged one (not finite, or many turns) would overflow. One past a turn is brought into one;
// one within a turn stays exactly as stored.
double HeldAngle(double radians)
{
    // NaN has to be caught here, because the comparison below is false for it and would let it
    // through.
    if (!std::isfinite(radians))
        return 0.0;
    // For example 7.0 exceeds 2 pi (about 6.283) and is normalized, while -6.0 is returned
    // unchanged.
    return std::fabs(radians) > 2 * std::numbers::pi ? NormalizeAngle(radians) : radians;
}

}  // namespace

// ---- drawing results ---------------------------------------------------------------------------

CRenderResult* SetRenderError(CRenderResult* toDelete, WORD kind, WORD code)
{
    // The old result may be the shared record itself; DeleteRenderResult then leaves it alone and
    // it is simply refilled.
    DeleteRenderResult(toDelete);
    g_renderError.m_kind = kind;
    g_renderError.m_code = code;
    g_renderError.m_value = 0;
    return &g_renderError;
}

void DeleteRenderResult(CRenderResult* result)
{
    if (result != &g_renderError)
        delete result;
}

BOOL IsRenderErrorRecord(const CRenderResult* result) { return result == &g_renderError; }

// ---- common block ------------------------------------------------------------------------------

double GetDouble(const uint8_t* p)
{
    // The low half is stored first. Each half becomes unsigned before it is widened; otherwise a
    // low half with its top bit set would spread ones over the high half. The value 1.0 is stored
    // as the longs 0 and 0x3FF00000.
    const uint64_t bits = static_cast<uint32_t>(GetLong(p)) | (uint64_t(static_cast<uint32_t>(GetLong(p + 4))) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutDouble(uint8_t* p, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutLong(p, static_cast<int32_t>(bits & 0xFFFFFFFF));
    PutLong(p + 4, static_cast<int32_t>(bits >> 32));
}

// The fields follow each other without padding, so the layout number sits at offset 22 and the
// block ends at byte 86. The offsets are the stored format and have to match Unpack exactly.
void PageObjectCommon::Pack(uint8_t* b) const
{
    PutDouble(b + 0, m_angle);
    PutLong(b + 8, m_centreX);
    PutLong(b + 12, m_centreY);
    PutWord(b + 16, static_cast<uint16_t>(m_memberNumber));
    PutWord(b + 18, m_handleFlags);
    PutWord(b + 20, m_objectFlags);
    PutLong(b + 22, m_layoutRecord);
    PutDouble(b + 26, m_groupAngle);
    PutLong(b + 34, m_groupCentreX);
    PutLong(b + 38, m_groupCentreY);
    PutWord(b + 42, m_defaultValue1);
    PutWord(b + 44, m_defaultValue2);
    PutLong(b + 46, m_wrapMode);
    PutLong(b + 50, m_ownerTag);
    PutDouble(b + 54, m_cropLeft);
    PutDouble(b + 62, m_cropTop);
    PutDouble(b + 70, m_cropRight);
    PutDouble(b + 78, m_cropBottom);
}

void PageObjectCommon::Unpack(const uint8_t* b)
{
    // Only the two angles are limited while reading. The crop fractions are kept as stored, and
    // ContentRectOf copes with unusable ones.
    m_angle = HeldAngle(GetDouble(b + 0));
    m_centreX = GetLong(b + 8);
    m_centreY = GetLong(b + 12);
    m_memberNumber = static_cast<int16_t>(GetWord(b + 16));
    m_handleFlags = GetWord(b + 18);
    m_objectFlags = GetWord(b + 20);
    m_layoutRecord = GetLong(b + 22);
    m_groupAngle = HeldAngle(GetDouble(b + 26));
    m_groupCentreX = GetLong(b + 34);
    m_groupCentreY = GetLong(b + 38);
    m_defaultValue1 = GetWord(b + 42);
    m_defaultValue2 = GetWord(b + 44);
    m_wrapMode = GetLong(b + 46);
    m_ownerTag = GetLong(b + 50);
    m_cropLeft = GetDouble(b + 54);
    m_cropTop = GetDouble(b + 62);
    m_cropRight = GetDouble(b + 70);
    m_cropBottom = GetDouble(b + 78);
}

LONG GetCurrentObjectTag(CDocumentDatabase* database) { return database ? database->m_currentTag : 0; }

void SetCurrentObjectTag(CDocumentDatabase* database, LONG tag)
{
    if (database)
        database->m_currentTag = tag;
}

// ---- shared records ----------------------------------------------------------------------------

void SetSharedRecordFunctions(int16_t recordType, const SharedRecordFunctions& functions)
{
    // The set is copied, so the caller's may go away; a record type without a slot is ignored.
    if (SharedRecordFunctions* slot = FunctionsOf(recordType))
        *slot = functions;
}

ERRORCODE AddSharedRecordUse(CDocumentDatabase* database, int16_t recordType, LONG number)
{
    const SharedRecordFunctions* f = FunctionsOf(recordType);
    // No record (0 or below), no database or no registered function counts as success, so callers
    // can pass a layout number of 0 without testing it.
    if (number <= 0 || !database || !f || !f->addRef)
        return 0;
    return f->addRef(database, number);
}

ERRORCODE DropSharedRecordUse(CDocumentDatabase* database, int16_t recordType, LONG number)
{
    const SharedRecordFunctions* f = FunctionsOf(recordType);
    if (number <= 0 || !database || !f || !f->release)
        return 0;
    return f->release(database, number);
}

ERRORCODE PlaceByLayout(CDocumentDatabase* database, LONG number, const RECT& frame, const SIZE* natural,
                        WORD placement, RECT* result, WORD* resultBits)
{
    const SharedRecordFunctions* f = FunctionsOf(RECORD_INSET_LAYOUT);
    // The slot for inset layouts always exists, so only the function needs a test. Unlike the use
    // counting, a missing function is an error here, as there would be no rectangle to return.
    if (!f->place)
        return ERRORCODE_NotOpen;
    return f->place(database, number, frame, natural, placement, result, resultBits);
}

// Gives the number under which the target database knows the record, with one use already taken
// for the caller. The result 0 with no error means that there was nothing to copy or no way to
// copy it.
LONG CopySharedRecord(CDocumentDatabase* source, int16_t recordType, LONG number, CDocumentDatabase* target,
                      ERRORCODE* error)
{
    *error = 0;
    if (number <= 0)
        return 0;
    // Within one database the record is shared instead of copied: number 7 gains a use and 7 is
    // returned.
    if (source == target) {
        *error = AddSharedRecordUse(target, recordType, number);
        return *error ? 0 : number;
    }
    const SharedRecordFunctions* f = FunctionsOf(recordType);
    if (!f || !f->copyInto || !source || !target)
        return 0;
    return f->copyInto(source, number, target, error);
}

// ---- snapshots ---------------------------------------------------------------------------------

CPageObjectState::~CPageObjectState() { DropSharedRecordUse(m_database, RECORD_INSET_LAYOUT, m_common.m_layoutRecord); }

// ---- document object ---------------------------------------------------------------------------

CDocumentObject* CDocumentObject::Duplicate(CDocumentDatabase* target, ERRORCODE* error)
{
    CDocumentDatabase* database = target ? target : m_database;
    ERRORCODE err = ERRORCODE_NotOpen;
    CDocumentObject* copy = nullptr;
    // The creator gets no description, so the object starts empty and CopyFrom fills it.
    if (database)
        err = database->CallObjectCreator(m_type, 0, &copy);
    if (copy)
        err = copy->CopyFrom(this);
    if (error)
        *error = err;
    // The copy is returned even when CopyFrom reported an error, so the caller owns it in both
    // cases and should look at the pointer as well as at the error.
    return copy;
}

CObjectState* CDocumentObject::CreateState() { return new (std::nothrow) CObjectState; }

// ---- page object -------------------------------------------------------------------------------

CPageObject::CPageObject(int16_t type, CDocumentDatabase* database) : CDocumentObject(type, database)
{
    m_common.m_ownerTag = GetCurrentObjectTag(database);
}

// Does not drop the layout use; ReleaseReferences has to be called before deletion, as the
// database's releaseAndDelete function does.
CPageObject::~CPageObject() { FreeImageCache(); }

ERRORCODE CPageObject::Read(CStorageDevice* device)
{
    uint8_t block[PageObjectCommon::kStoredSize];
    if (const ERRORCODE err = device->ReadSized(block, sizeof block))
        return err;
    m_common.Unpack(block);
    if (const ERRORCODE err = ReadData(device))
        return err;
    // Four zero fractions are taken as no crop at all and become the full range 0 to 1 in both
    // directions.
    if (m_common.m_cropLeft == 0.0 && m_common.m_cropTop == 0.0 && m_common.m_cropRight == 0.0 &&
        m_common.m_cropBottom == 0.0)
        m_common.m_cropRight = m_common.m_cropBottom = 1.0;
    // An object stored without a tag gets the database's current one. The position is noted before
    // and restored after, so that the next read continues behind this object whatever SetTag does
    // with the device.
    if (m_common.m_ownerTag == 0) {
        int32_t position = 0;
        device->Tell(&position);
        SetTag(GetCurrentObjectTag(m_database));
        device->Seek(position, 0);
    }
    return 0;
}

ERRORCODE CPageObject::Write(CStorageDevice* device)
{
    uint8_t block[PageObjectCommon::kStoredSize];
    m_common.Pack(block);
    if (const ERRORCODE err = device->WriteSized(block, sizeof block))
        return err;
    return WriteData(device);
}

LONG CPageObject::GetStorageSize(CStorageDevice* device)
{
    return 2 + PageObjectCommon::kStoredSize + GetDataSize(device);
}

void CPageObject::ReleaseReferences()
{
    DropSharedRecordUse(m_database, RECORD_INSET_LAYOUT, m_common.m_layoutRecord);
    // Zeroed so that a second call, or a later change of layout, does not drop the same use again.
    m_common.m_layoutRecord = 0;
}

// Takes over the whole common block except the owner tag, which stays that of this object. The
// source must be a CPageObject, since the cast is unchecked.
ERRORCODE CPageObject::CopyFrom(CDocumentObject* sourceObject)
{
    auto* source = static_cast<CPageObject*>(sourceObject);
    const LONG tag = m_common.m_ownerTag;
    const LONG oldLayout = m_common.m_layoutRecord;
    m_common = source->m_common;
    m_common.m_ownerTag = tag;
    ERRORCODE err = 0;
    // The number just assigned belongs to the source's database, so it is replaced by the one
    // valid here, or by 0 if the copy failed.
    m_common.m_layoutRecord =
        CopySharedRecord(source->m_database, RECORD_INSET_LAYOUT, source->m_common.m_layoutRecord, m_database, &err);
    // Dropped only after the new use is taken: if both are the same record, its count cannot fall
    // to zero in between.
    DropSharedRecordUse(m_database, RECORD_INSET_LAYOUT, oldLayout);
    return err;
}

CObjectState* CPageObject::CreateState() { return new (std::nothrow) CPageObjectState; }

void CPageObject::SaveState(CObjectState* stateObject)
{
    auto* state = static_cast<CPageObjectState*>(stateObject);
    // A state can be saved into repeatedly, so the use from the previous save goes first, in the
    // database it was taken from.
    DropSharedRecordUse(state->m_database, RECORD_INSET_LAYOUT, state->m_common.m_layoutRecord);
    state->m_database = m_database;
    state->m_common = m_common;
    if (AddSharedRecordUse(m_database, RECORD_INSET_LAYOUT, m_common.m_layoutRecord) != 0)
        state->m_common.m_layoutRecord = 0;  // holds no use, so releases none
}

// The snapshot keeps its own use and the object takes another, so one state can be restored
// several times.
void CPageObject::RestoreState(CObjectState* stateObject)
{
    const auto* state = static_cast<const CPageObjectState*>(stateObject);
    const PageObjectCommon& s = state->m_common;
    // Must be compared before m_common is overwritten. Only a change of flip, angle or crop calls
    // Invalidate here.
    if ((s.m_objectFlags & (OBJECT_FLIP_H | OBJECT_FLIP_V)) !=
            (m_common.m_objectFlags & (OBJECT_FLIP_H | OBJECT_FLIP_V)) ||
        s.m_angle != m_common.m_angle || s.m_cropLeft != m_common.m_cropLeft || s.m_cropTop != m_common.m_cropTop ||
        s.m_cropRight != m_common.m_cropRight || s.m_cropBottom != m_common.m_cropBottom)
        Invalidate();
    if (s.m_layoutRecord != m_common.m_layoutRecord) {
        AddSharedRecordUse(m_database, RECORD_INSET_LAYOUT, s.m_layoutRecord);
        DropSharedRecordUse(m_database, RECORD_INSET_LAYOUT, m_common.m_layoutRecord);
    }
    m_common = s;
}

// Mirrors the crop range along one axis: 0.1 to 0.7 becomes 0.3 to 0.9, which keeps its width. The
// flag is toggled, so flipping twice restores the state.
void CPageObject::Flip(WORD flag, double& lowCrop, double& highCrop, BOOL turnAngle)
{
    m_common.m_objectFlags ^= flag;
    const double low = lowCrop;
    lowCrop = 1.0 - highCrop;
    highCrop = 1.0 - low;
    // A mirrored object turns the other way, so its angle changes sign and it is placed again.
    // Group members keep their own angle here.
    if (turnAngle && !IsGroupMember() && m_common.m_angle != 0.0) {
        m_common.m_angle = NormalizeAngle(-m_common.m_angle);
        PlaceInRect(nullptr, 0);
    }
    Invalidate();
}

void CPageObject::FlipHorizontal(BOOL turnAngle)
{
    Flip(OBJECT_FLIP_H, m_common.m_cropLeft, m_common.m_cropRight, turnAngle);
}

void CPageObject::FlipVertical(BOOL turnAngle)
{
    Flip(OBJECT_FLIP_V, m_common.m_cropTop, m_common.m_cropBottom, turnAngle);
}

BOOL CPageObject::HitTestContent(POINT point, CRenderContext* context)
{
    // Only an image cache can tell finer; without one the geometry decides.
    if (m_pImageCache && context)
        return m_pImageCache->HitTest(this, point, context);
    return 1;
}

RECT CPageObject::GetRefreshRect(CRenderContext*) { return GetBounds(); }

// An object that lies wholly outside the device gets an empty region rather than a failure;
// SelectClip then reports -1. The region belongs to the caller.
BOOL CPageObject::CreateClipRegion(HRGN* region, CRenderContext* context, int)
{
    RECT r = GetBounds();
    context->MapRectToDevice(r, TRUE);
    RECT clipped;
    if (!CRenderContext::ClipRectToDevice(r, clipped))
        clipped = RECT{0, 0, 0, 0};
    *region = CreateRectRgn(clipped.left, clipped.top, clipped.right, clipped.bottom);
    return *region ? 1 : 0;
}

RECT CPageObject::GetContentBounds() { return ContentRectOf(GetBounds(), m_common); }

void SetImageCacheFactory(ImageCacheFactory factory) { g_imageCacheFactory = factory; }

ERRORCODE CPageObject::BuildImageCache(const RECT* area, CRenderContext* context)
{
    FreeImageCache();
    CObjectImageCache* cache = g_imageCacheFactory ? g_imageCacheFactory() : nullptr;
    if (!cache)
        return ERRORCODE_OutOfMemory;
    // Stored before Build runs, so that the failure path can dispose of it through FreeImageCache.
    m_pImageCache = cache;
    if (const ERRORCODE err = cache->Build(GetBounds(), area, context)) {
        FreeImageCache();
        return err;
    }
    return 0;
}

ERRORCODE CPageObject::UpdateImageCache()
{
    if (!m_pImageCache)
        return ERRORCODE_NotOpen;
    const ERRORCODE err = m_pImageCache->Update();
    // The flag is set only by a successful update; a failed one leaves it as it was.
    if (err == 0)
        m_stateFlags |= STATE_CACHE_VALID;
    return err;
}

void CPageObject::FreeImageCache()
{
    delete m_pImageCache;
    m_pImageCache = nullptr;
    m_stateFlags &= ~STATE_CACHE_VALID;
}

CRenderResult* CPageObject::DrawFromCache(const RECT& area, CRenderContext* context)
{
    RECT common;
    // No overlap with the area is not an error: null means that nothing had to be drawn.
    if (!IntersectRect32(common, GetBounds(), area))
        return nullptr;
    if (m_pImageCache)
        return m_pImageCache->Draw(common, context, this);
    FreeImageCache();
    return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(ERRORCODE_NotOpen));
}

// Asks the cache itself and does not consult STATE_CACHE_VALID.
BOOL CPageObject::HasImageCache() const { return m_pImageCache && m_pImageCache->IsValid(); }

// Adds no use for the new number: the caller must already hold one, which passes to this object.
// If the number is unchanged nothing is taken over.
void CPageObject::SetLayoutRecord(LONG number)
{
    if (number == m_common.m_layoutRecord)
        return;
    DropSharedRecordUse(m_database, RECORD_INSET_LAYOUT, m_common.m_layoutRecord);
    m_common.m_layoutRecord = number;
}

// Returns 1 when the clip is set, 0 when there is no region to clip with, and -1 when nothing
// would be visible or a call failed. Only after 1 is a saved device context pending, which EndClip
// must restore. There is a single m_clipSaved, so calls on the same object cannot be nested.
int CPageObject::SelectClip(CRenderContext* context, int pass)
{
    HRGN region = nullptr;
    if (!CreateClipRegion(&region, context, pass) || !region)
        return 0;
    int result = 1;
    if (context->m_hClipRgn && CombineRgn(region, region, context->m_hClipRgn, RGN_AND) == ERROR)
        result = -1;
    if (result == 1) {
        // Saved before the region is selected, so that an empty or failed selection can be undone
        // at once.
        const int saved = SaveDC(context->m_hDC);
        const int kind = SelectClipRgn(context->m_hDC, region);
        if (kind == ERROR || kind == NULLREGION) {
            RestoreDC(context->m_hDC, saved);
            result = -1;
        } else {
            m_clipSaved = saved;
        }
    }
    // SelectClipRgn works with a copy of the region, so this handle is deleted on every path that
    // gets here.
    DeleteObject(region);
    return result;
}

void CPageObject::EndClip(CRenderContext* context, int result)
{
    if (result == 1)
        RestoreDC(context->m_hDC, m_clipSaved);
}

// ---- helpers -----------------------------------------------------------------------------------

LONG HeldToLong(double value)
{
    // Clamping does not help with NaN, as its comparisons are all false, and converting it to an
    // integer is undefined. Infinite values do clamp: plus infinity gives 2147483647.
    if (std::isnan(value))
        return 0;
    return static_cast<LONG>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// Computes the rectangle of the whole content when rect shows only the cropped part. With left
// 100, right 200 and a crop from 0.25 to 0.75, the full width is 100 / 0.5 = 200, so the content
// runs from 50 to 250.
RECT ContentRectOf(const RECT& rect, const PageObjectCommon& c)
{
    // Crop fractions come from the file: NaN, infinite or huge ones must not reach an
    // integer conversion unbounded.
    RECT out = rect;
    const double cw = c.m_cropRight - c.m_cropLeft;
    const double ch = c.m_cropBottom - c.m_cropTop;
    // An axis with a zero or non-finite crop width keeps the edges of rect, which also avoids the
    // division by zero.
    if (cw != 0.0 && std::isfinite(cw)) {
        // Subtracted as doubles, because the difference of two far apart edges can overflow a
        // LONG.
        const double w = (double(rect.right) - rect.left) / cw;
        out.left = HeldToLong(rect.left - c.m_cropLeft * w);
        out.right = HeldToLong(double(out.left) + w);
    }
    if (ch != 0.0 && std::isfinite(ch)) {
        const double h = (double(rect.bottom) - rect.top) / ch;
        out.top = HeldToLong(rect.top - c.m_cropTop * h);
        out.bottom = HeldToLong(double(out.top) + h);
    }
    return out;
}

LONG RadiansToFixedDegrees(double radians)
{
    // Brought into one turn first, so that a damaged angle cannot overflow the conversion.
    if (!std::isfinite(radians))
        return 0;
    // The result has 16 fraction bits: pi / 2 becomes 90 degrees, about 5898240. A LONG holds less
    // than 32768 degrees in this form, some 91 turns.
    return static_cast<LONG>(NormalizeAngle(radians) * (180.0 / std::numbers::pi) * 65536.0);
}
