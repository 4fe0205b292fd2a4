/*
 * Draws, hit-tests, stores and copies shapes: outlines read from a shared shape record, rectangles
 * and ellipses. Drawing, outline dragging and hit testing go through PrepareDevicePath, which maps
 * the content rectangle to pixels, finds the pen width and has the object's own BuildPath make the
 * path in 16.16 device coordinates; the caller then applies the placement transform. A shape
 * object and each of its snapshots hold their own counted use of the shape record, so replacing
 * the record number goes with taking or dropping a use. The record reader and the string cache are
 * shared by the whole program and must be installed before shape outlines and names can be had.
 */
#include "pageobjects/shapeobject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pageobjects/attributes.h"
#include "pageobjects/path.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/transform.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "storage/color.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/storagedevice.h"
#include "storage/stringcache.h"

namespace {

// The smaller side of a rectangle, in 64 bits (the sides of a damaged one may not fit 32).
int64_t SmallerSide(const RECT& r)
{
    return std::min(std::llabs(int64_t(r.right) - r.left), std::llabs(int64_t(r.bottom) - r.top));
}

ShapeRecordReader g_shapeReader = nullptr;
CStringCache* g_strings = nullptr;

constexpr LONG kOldShadowOffset = 2184;
constexpr UINT kRectangleName = 22369;
constexpr UINT kEllipseName = 22397;

// Shifting as unsigned keeps negative values defined: -3 becomes 0xFFFD0000. Only the low 16 bits
// of v survive, so it takes device coordinates, not document ones.
Fixed ToFixed(LONG v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

}  // namespace

// ---- stored data -------------------------------------------------------------------------------

void ShapeData::Pack(uint8_t* b) const
{
    // Clearing first makes any byte that no field covers a zero in the stored block. The offsets
    // are the stored format and must stay the same as in Unpack.
    std::memset(b, 0, kStoredSize);
    PutLong(b + 0, m_oldFillColor);
    PutWord(b + 4, m_oldFillOn);
    PutWord(b + 6, m_oldOutlineWidth);
    PutLong(b + 8, m_oldOutlineColor);
    PutWord(b + 12, m_oldOutlineOn);
    PutLong(b + 14, m_oldShadowColor);
    PutWord(b + 18, m_oldShadowOn);
    PutLong(b + 20, m_shapeRecord);
    PutWord(b + 24, m_version);
    PackStyles(b + 26, m_fill, m_outline, m_shadow);
}

void ShapeData::Unpack(const uint8_t* b)
{
    m_oldFillColor = GetLong(b + 0);
    m_oldFillOn = GetWord(b + 4);
    m_oldOutlineWidth = GetWord(b + 6);
    m_oldOutlineColor = GetLong(b + 8);
    m_oldOutlineOn = GetWord(b + 12);
    m_oldShadowColor = GetLong(b + 14);
    m_oldShadowOn = GetWord(b + 18);
    m_shapeRecord = GetLong(b + 20);
    m_version = GetWord(b + 24);
    UnpackStyles(b + 26, m_fill, m_outline, m_shadow);
}

void ShapeData::ConvertOldFields()
{
    // Each style is reset before its setter runs, so what Unpack took from the style bytes of an
    // old block is discarded and parts the setter leaves alone have their defaults.
    m_fill = FillStyle{};
    // An old fill that is off is set with -2 and -1, the colour and kind that IsFillOn reads as
    // off.
    if (m_oldFillOn)
        SetFillStyle(&m_fill, m_oldFillColor, 0);
    else
        SetFillStyle(&m_fill, -2, -1);
    m_outline = OutlineStyle{};
    // The old width is a whole number and becomes 16.16: 2 turns into 0x20000. An outline that is
    // off still gets black.
    if (m_oldOutlineOn) {
        SetOutlineKind(&m_outline, ToFixed(m_oldOutlineWidth), 1);
        SetOutlineColor(&m_outline, 0, m_oldOutlineColor);
    } else {
        SetOutlineColor(&m_outline, 0, static_cast<LONG>(COLOR_BLACK));
    }
    m_shadow = ShadowStyle{};
    if (m_oldShadowOn) {
        SetShadowKind(&m_shadow, 1, kOldShadowOffset);
        SetShadowColor(&m_shadow, 0, m_oldShadowColor);
    } else {
        SetShadowColor(&m_shadow, 0, static_cast<LONG>(COLOR_BLACK));
    }
    // Marks the styles as current, so data written from here on is not converted again when read.
    // The old fields keep their values and are written back as they were.
    m_version = 1;
}

// Any one of the off marks is enough to switch a part off, so drawing code asks these functions
// rather than testing a single field.
BOOL IsFillOn(const FillStyle& f) { return f.m_kind != -1 && f.m_color != -2; }
BOOL IsOutlineOn(const OutlineStyle& o) { return o.m_kind != 0 && o.m_style != -1 && o.m_color != -2; }
BOOL IsShadowOn(const ShadowStyle& s) { return s.m_kind != 0 && s.m_style != -1 && s.m_color != -2; }

void SetShapeRecordReader(ShapeRecordReader reader) { g_shapeReader = reader; }

void SetObjectStringCache(CStringCache* cache) { g_strings = cache; }

void LoadObjectString(UINT id, char* buffer, int size)
{
    if (size <= 0)
        return;
    // The buffer is made a valid empty string first, so a missing cache or an unknown id leaves no
    // stale text behind.
    buffer[0] = 0;
    if (!g_strings)
        return;
    if (const CStringCacheEntry* entry = g_strings->Get(id)) {
        // strncpy adds no terminator when it has to cut the text, hence the explicit zero in the
        // last byte.
        std::strncpy(buffer, entry->GetString(), size - 1);
        buffer[size - 1] = 0;
    }
}

// ---- path rendering ----------------------------------------------------------------------------

void RenderObjectPath(CRenderContext* context, const CPathObject& path, BOOL fillOn, DWORD fillColor, int penWidth,
                      BOOL penOn, DWORD penColor, int mode)
{
    // Two values share one LONG: the pen width in the low word and the fill flag in the high word,
    // so a filled shape with a width of 3 gives 0x00010003. The next pair has the dither flag low
    // and the mode high.
    const LONG fillAndWidth = static_cast<LONG>(MAKELONG(static_cast<WORD>(penWidth), fillOn ? 1 : 0));
    const BOOL dither = context->m_rasterType == RASTER_PALETTE;
    const LONG modeAndDither = static_cast<LONG>(MAKELONG(static_cast<WORD>(dither), static_cast<WORD>(mode)));
    CPathObject::RenderStyled(context->m_hDC, ColorToRgb(fillColor), fillAndWidth, ColorToRgb(penColor), penOn,
                              modeAndDither, &path);
}

// ---- snapshots ---------------------------------------------------------------------------------

CShapeObjectState::~CShapeObjectState() { DropSharedRecordUse(m_database, RECORD_SHAPE, m_shape.m_shapeRecord); }

// ---- shape object ------------------------------------------------------------------------------

CShapeObject::CShapeObject(int16_t type, CDocumentDatabase* database) : CPlacedObject(type, database)
{
    m_common.m_handleFlags = HANDLE_OUTLINE | HANDLE_SIZE | HANDLE_TAKE | HANDLE_ROTATE;
    SetFillStyle(&m_shape.m_fill, static_cast<LONG>(COLOR_BLACK), 0);
    m_shape.m_outline.m_kind = 1;
    m_shape.m_outline.m_color = static_cast<LONG>(COLOR_BLACK);
    m_shape.m_shadow.m_color = static_cast<LONG>(COLOR_BLACK);
}

void CShapeObject::ReleaseReferences()
{
    // Drops this object's use and leaves the number at 0, so a second call finds nothing to drop.
    SetShapeRecord(0);
    CPlacedObject::ReleaseReferences();
}

void CShapeObject::SetShapeRecord(LONG number)
{
    // With the same number the object keeps the use it has; dropping it here would leave the
    // number without one.
    if (number == m_shape.m_shapeRecord)
        return;
    // No use is added for the new number: the caller hands over one it already holds.
    DropSharedRecordUse(m_database, RECORD_SHAPE, m_shape.m_shapeRecord);
    m_shape.m_shapeRecord = number;
}

ERRORCODE CShapeObject::CopyFrom(CDocumentObject* sourceObject)
{
    ERRORCODE err = CPlacedObject::CopyFrom(sourceObject);
    auto* source = static_cast<CShapeObject*>(sourceObject);
    // The assignment below overwrites the number, so the old one is remembered until its use can
    // be dropped.
    const LONG old = m_shape.m_shapeRecord;
    m_shape = source->m_shape;
    ERRORCODE copyErr = 0;
    // A record number means something only in its own database, so the number copied from the
    // source is replaced by the one for this object's database.
    m_shape.m_shapeRecord =
        CopySharedRecord(source->m_database, RECORD_SHAPE, source->m_shape.m_shapeRecord, m_database, &copyErr);
    // The old use goes last, after the source's record has been read, because both objects may
    // refer to the same record.
    DropSharedRecordUse(m_database, RECORD_SHAPE, old);
    // The record is copied even if the base class failed; the first error is the one reported.
    return err ? err : copyErr;
}

// Gives null when memory runs out instead of throwing, so the caller has to test the result.
CObjectState* CShapeObject::CreateState() { return new (std::nothrow) CShapeObjectState; }

void CShapeObject::SaveState(CObjectState* stateObject)
{
    CPlacedObject::SaveState(stateObject);
    auto* state = static_cast<CShapeObjectState*>(stateObject);
    // A snapshot can be saved into more than once, so the use from an earlier save is dropped
    // before its number is overwritten.
    DropSharedRecordUse(state->m_database, RECORD_SHAPE, state->m_shape.m_shapeRecord);
    state->m_shape = m_shape;
    // If no use could be taken the snapshot forgets the number; otherwise its destructor would
    // drop a use it never had.
    if (AddSharedRecordUse(m_database, RECORD_SHAPE, m_shape.m_shapeRecord) != 0)
        state->m_shape.m_shapeRecord = 0;
}

void CShapeObject::RestoreState(CObjectState* stateObject)
{
    CPlacedObject::RestoreState(stateObject);
    const auto* state = static_cast<const CShapeObjectState*>(stateObject);
    // The snapshot keeps its own use, so the object takes another for itself. Adding comes before
    // dropping, and equal numbers need neither.
    if (state->m_shape.m_shapeRecord != m_shape.m_shapeRecord) {
        AddSharedRecordUse(m_database, RECORD_SHAPE, state->m_shape.m_shapeRecord);
        DropSharedRecordUse(m_database, RECORD_SHAPE, m_shape.m_shapeRecord);
    }
    m_shape = state->m_shape;
}

ERRORCODE CShapeObject::ReadData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::ReadData(device))
        return err;
    uint8_t block[ShapeData::kStoredSize];
    if (ERRORCODE err = device->ReadSized(block, sizeof block))
        return err;
    m_shape.Unpack(block);
    // Version 0 marks data that holds only the old fields, so the styles are made from them before
    // anything reads the shape.
    if (m_shape.m_version == 0)
        m_shape.ConvertOldFields();
    return 0;
}

ERRORCODE CShapeObject::WriteData(CStorageDevice* device)
{
    if (ERRORCODE err = CPlacedObject::WriteData(device))
        return err;
    uint8_t block[ShapeData::kStoredSize];
    m_shape.Pack(block);
    return device->WriteSized(block, sizeof block);
}

LONG CShapeObject::GetDataSize(CStorageDevice* device)
{
    // The 2 stands for what a sized block takes beyond its data; CBoxShapeObject adds 3 for its
    // single byte in the same way.
    return CPlacedObject::GetDataSize(device) + 2 + ShapeData::kStoredSize;
}

void CShapeObject::GetOutlineWidth(LONG* wx, LONG* wy)
{
    *wx = *wy = 0;
    if (!IsOutlineOn(m_shape.m_outline))
        return;
    // A relative width is a 16.16 fraction of the smaller side: 0x2000, an eighth, of 1800 gives
    // 225. Otherwise it is in points, 25 document units each, so 2 points give 50.
    if (m_shape.m_outline.m_relative) {
        const RECT c = GetContentRect();
        const int64_t m = SmallerSide(c);
        *wx = *wy = HeldToLong(double((m * m_shape.m_outline.m_width) >> 16));
    } else {
        *wx = *wy = static_cast<LONG>((int64_t(m_shape.m_outline.m_width) * 1800 / 72) >> 16);
    }
}

void CShapeObject::GetShadowOffset(LONG* dx, LONG* dy)
{
    *dx = *dy = 0;
    const ShadowStyle& s = m_shape.m_shadow;
    if (!IsShadowOn(s))
        return;
    // Offsets are relative or in points just like the outline width. Whichever way they are found,
    // dy leaves this function with its sign reversed against the stored y offset.
    if (s.m_relative) {
        const RECT c = GetContentRect();
        const int64_t m = SmallerSide(c);
        LONG x = HeldToLong(double((m * s.m_xOffset) >> 16));
        LONG y = HeldToLong(double((int64_t(s.m_yOffset) * m) >> 16));
        const int64_t larger = std::max(std::llabs(int64_t(x)), std::llabs(int64_t(y)));
        // A relative shadow of a small object would nearly vanish, so its larger part is raised to
        // 150 units and the other in proportion: 60 and 30 become 150 and 75. If both came out as
        // 0 there is no proportion left, and the signs of the stored offsets give the direction.
        if (larger < 150) {
            if (larger == 0) {
                x = s.m_xOffset < 0 ? -150 : 150;
                y = s.m_yOffset < 0 ? -150 : 150;
            } else {
                x = MulDiv32(x, 150, larger);
                y = MulDiv32(y, 150, larger);
            }
        }
        *dx = x, *dy = y;
    } else {
        *dx = static_cast<LONG>((int64_t(s.m_xOffset) * 1800 / 72) >> 16);
        *dy = static_cast<LONG>((int64_t(s.m_yOffset) * 1800 / 72) >> 16);
    }
    *dy = -*dy;
}

BOOL CShapeObject::ReadShape(CPathObject* outline, RECT* box, char* name, int nameSize)
{
    // Stands in when the caller wants no name, so the reader gets a writable buffer either way.
    char none[2];
    if (!g_shapeReader || m_shape.m_shapeRecord <= 0)
        return 0;
    // The reader reports success as 0, which is turned round here into non-zero for success.
    return g_shapeReader(m_database, m_shape.m_shapeRecord, outline, box, name ? name : none,
                         name ? nameSize : static_cast<int>(sizeof none)) == 0;
}

BOOL CShapeObject::BuildPath(CPathObject* path, const RECT& outer, const RECT* inner)
{
    RECT box;
    CPathObject outline;
    if (!ReadShape(&outline, &box, nullptr, 0) || !CPathObject::Copy(&outline, path))
        return 0;
    // A closed outline fills the outer rectangle, since its border is kept inside by the renderer.
    // The pen of an open one runs centred on the line, so it gets the rectangle drawn in by half
    // the pen width.
    const RECT& target = (!path->IsClosed() && inner) ? *inner : outer;
    CTransform t;
    // Scaling by the sides and then moving to the corner puts an outline point at (0.5, 0.5) in
    // the middle of the target. The other order would scale the corner position too.
    t.Scale(target.right - target.left, target.bottom - target.top);
    t.Translate(target.left, target.top);
    return path->Transform(t);
}

BOOL CShapeObject::PrepareDevicePath(CRenderContext* context, CPathObject* path, RECT* device, CTransform* transform,
                                     BOOL* transformed, int* penWidth, BOOL withInner)
{
    RECT d = GetContentRect();
    context->MapRectToDevice(d, TRUE);
    // Path coordinates are 16.16, so a side has to fit the 15 integer bits beside the sign; larger
    // shapes are not built.
    if (int64_t(d.right) - d.left > 32766 || int64_t(d.bottom) - d.top > 32766)
        return 0;
    RECT clipped;
    // The clipped rectangle only tells whether anything can be visible. The path is made from the
    // whole one, as fitting it to the clipped part would distort the shape.
    if (!CRenderContext::ClipRectToDevice(d, clipped))
        return 0;
    *device = d;
    *transformed = DevicePlacement(context, d, transform);
    LONG wx, wy;
    GetOutlineWidth(&wx, &wy);
    // Subtracting the mapped zero cancels the origin and device offset and leaves a length. At 300
    // dpi and zoom 1:1 with no origin, 50 units map to 8 pixels. The larger axis decides when the
    // resolutions differ.
    LONG p = std::max(context->DocToDeviceX(wx) - context->DocToDeviceX(0),
                      context->DocToDeviceY(wy) - context->DocToDeviceY(0));
    // The width stays positive when the shape is mirrored: the renderer keeps a border inside
    // the outline whichever way the outline runs, and a negative width would take the pen off
    // open outlines.
    if (p < 0)
        p = RENDER_NO_BORDER;
    *penWidth = p;
    // Half the pen width, rounded up: 5 gives 3 and 8 gives 4.
    const LONG h = static_cast<LONG>((std::llabs(int64_t(p)) + 1) / 2);
    RECT inner{d.left + h, d.top + h, d.right - h, d.bottom - h};
    // A pen wider than the shape would turn the inner rectangle inside out, so at least one pixel
    // is kept for BuildPath to scale to.
    if (inner.right <= inner.left)
        inner.right = inner.left + 1;
    if (inner.bottom <= inner.top)
        inner.bottom = inner.top + 1;
    const RECT outer16{ToFixed(d.left), ToFixed(d.top), ToFixed(d.right), ToFixed(d.bottom)};
    const RECT inner16{ToFixed(inner.left), ToFixed(inner.top), ToFixed(inner.right), ToFixed(inner.bottom)};
    return BuildPath(path, outer16, withInner ? &inner16 : nullptr);
}

CRenderResult* CShapeObject::Draw(CRenderContext* context, const RECT*, const RECT*, CRenderResult* continuation, WORD)
{
    // A shape is drawn completely in one call, so a continuation is only disposed of and none is
    // returned.
    DeleteRenderResult(continuation);
    CPathObject path;
    RECT device;
    CTransform t;
    BOOL transformed = FALSE;
    int p = 0;
    // Leaving here happens before the first hook call, so the phase 0 and phase 1 calls stay
    // paired.
    if (!PrepareDevicePath(context, &path, &device, &t, &transformed, &p, TRUE))
        return nullptr;
    RECT refresh = GetRefreshRect(context);
    context->MapRectToDevice(refresh, TRUE);
    RECT hookRect;
    // Outside the device limits the hooks get an empty rectangle rather than none.
    if (!CRenderContext::ClipRectToDevice(refresh, hookRect))
        hookRect = RECT{};
    context->CallDrawHooks(0, &hookRect);
    const BOOL fillOn = IsFillOn(m_shape.m_fill);
    const BOOL outlineOn = IsOutlineOn(m_shape.m_outline);
    // The shadow is drawn first so that the object covers it.
    if (IsShadowOn(m_shape.m_shadow)) {
        LONG dx, dy;
        GetShadowOffset(&dx, &dy);
        CTransform shift;
        shift.Translate(ToFixed(context->DocToDeviceX(dx) - context->DocToDeviceX(0)),
                        ToFixed(context->DocToDeviceY(dy) - context->DocToDeviceY(0)));
        CPathObject shadow;
        // The shifted path goes into a separate one because the unshifted path is still needed for
        // the object. The shift comes before the placement, so the shadow turns and flips with the
        // shape.
        if (path.Transform(shift, &shadow) && (!transformed || shadow.Transform(t))) {
            const int clip = SelectClip(context, 1);
            if (clip != -1) {
                const DWORD colour = static_cast<DWORD>(m_shape.m_shadow.m_color);
                // A filled shape casts a solid shadow without a border; an unfilled one casts the
                // shadow of its line, drawn with the same pen width in the shadow colour.
                if (fillOn)
                    RenderObjectPath(context, shadow, TRUE, colour, RENDER_NO_BORDER, FALSE, 0, RENDER_MODE_SHAPE);
                else
                    RenderObjectPath(context, shadow, FALSE, 0, p, TRUE, colour, RENDER_MODE_SHAPE);
            }
            EndClip(context, clip);
        }
    }
    // The placement changes the path itself, so it must wait until the shadow has been made from
    // it.
    if (!transformed || path.Transform(t)) {
        const int clip = SelectClip(context, 0);
        if (clip != -1)
            RenderObjectPath(context, path, fillOn, static_cast<DWORD>(m_shape.m_fill.m_color), p, outlineOn,
                             static_cast<DWORD>(m_shape.m_outline.m_color), RENDER_MODE_SHAPE);
        EndClip(context, clip);
    }
    context->CallDrawHooks(1, &hookRect);
    return nullptr;
}

void CShapeObject::DrawOutline(CRenderContext* context, const POINT* corners)
{
    // While the crop is being changed the base class's outline is drawn as well, not instead.
    if (m_stateFlags & (STATE_CROP_SIZING | STATE_CROP_MOVING))
        CPlacedObject::DrawOutline(context, corners);
    CPathObject path;
    RECT device;
    CTransform t;
    BOOL transformed = FALSE;
    int p = 0;
    // No inner rectangle is asked for, so an open outline follows the full content rectangle here,
    // unlike in Draw.
    if (!PrepareDevicePath(context, &path, &device, &t, &transformed, &p, FALSE))
        return;
    if (transformed && !path.Transform(t))
        return;
    const int clip = SelectClip(context, 0);
    if (clip != -1) {
        // The selected (XOR) pen, no brush, winding fill.
        const HGDIOBJ oldBrush = SelectObject(context->m_hDC, GetStockObject(NULL_BRUSH));
        const int oldMode = SetPolyFillMode(context->m_hDC, WINDING);
        CPathObject::DrawWithCurrentTools(context->m_hDC, &path);
        // The DC belongs to the caller, so its fill mode and brush are put back.
        SetPolyFillMode(context->m_hDC, oldMode);
        SelectObject(context->m_hDC, oldBrush);
    }
    EndClip(context, clip);
}

BOOL CShapeObject::HitTestContent(POINT point, CRenderContext* context)
{
    if (!context)
        return 1;
    // The clip is selected and ended at once, just to learn whether it leaves anything. Here, as
    // with a missing context or a path that cannot be built, the answer is a hit, so a miss is
    // reported only after the exact test.
    const int clip = SelectClip(context, 0);
    EndClip(context, clip);
    if (clip == -1)
        return 1;
    CPathObject path;
    RECT device;
    CTransform t;
    BOOL transformed = FALSE;
    int p = 0;
    if (!PrepareDevicePath(context, &path, &device, &t, &transformed, &p, TRUE))
        return 1;
    if (transformed && !path.Transform(t))
        return 1;
    SHORT d[2];
    context->DocToDevicePoint(point.x, point.y, d);
    // The point is brought to 16.16 device coordinates because the path is in them.
    return path.ContainsPoint(POINT{ToFixed(d[0]), ToFixed(d[1])}) ? 1 : 0;
}

RECT CShapeObject::GetRefreshRect(CRenderContext*)
{
    RECT r = GetBounds();
    LONG dx, dy;
    GetShadowOffset(&dx, &dy);
    // The shadow follows the object's flips and rotation, as it does in Draw. It is a distance,
    // not a position, so it is turned about (0, 0).
    POINT s{IsFlippedH() ? -dx : dx, IsFlippedV() ? -dy : dy};
    RotatePoints(&s, 1, POINT{0, 0}, m_common.m_angle);
    // A damaged size or crop can give a shadow offset at the limits of a coordinate: the sums
    // are held to them.
    double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    // Only the side the shadow falls on grows: an offset of (150, -150) moves right by 150 and top
    // by -150. Then 180 units, a tenth of an inch, are added all round.
    if (s.x > 0)
        right += s.x;
    else
        left += s.x;
    if (s.y > 0)
        bottom += s.y;
    else
        top += s.y;
    return RECT{HeldToLong(left - 180), HeldToLong(top - 180), HeldToLong(right + 180), HeldToLong(bottom + 180)};
}

BOOL CShapeObject::CreateClipRegion(HRGN* region, CRenderContext* context, int pass)
{
    *region = nullptr;
    // Without a crop there is nothing to clip; the caller gets 0 and a null region.
    if (m_common.m_cropLeft == 0.0 && m_common.m_cropTop == 0.0 && m_common.m_cropRight == 1.0 &&
        m_common.m_cropBottom == 1.0)
        return 0;
    if (!CPlacedObject::CreateClipRegion(region, context, pass))
        return 0;
    // Pass 1 is the one Draw uses for the shadow. The crop region has to move along with it, or
    // the shadow would be cut where the object is.
    if (pass == 1) {
        LONG dx, dy;
        GetShadowOffset(&dx, &dy);
        POINT s{context->DocToDeviceX(dx) - context->DocToDeviceX(0),
                context->DocToDeviceY(dy) - context->DocToDeviceY(0)};
        RotatePoints(&s, 1, POINT{0, 0}, m_common.m_angle);
        OffsetRgn(*region, s.x, s.y);
    }
    return 1;
}

void CShapeObject::GetAttributes(CObjectAttributes* set, BOOL merge)
{
    PutLookAttributes(set, m_shape.m_fill, m_shape.m_outline, m_shape.m_shadow, merge);
}

BOOL CShapeObject::ApplyAttributes(const CObjectAttributes* set)
{
    const BOOL taken = TakeLookAttributes(set, &m_shape.m_fill, &m_shape.m_outline, &m_shape.m_shadow);
    // The object is redrawn only if the set changed something that was taken.
    if (taken)
        Invalidate();
    return taken;
}

BOOL CShapeObject::GetNaturalSize(SIZE* size)
{
    RECT box;
    CPathObject outline;
    if (!ReadShape(&outline, &box, nullptr, 0))
        return 0;
    // In 64 bits: the sides of a damaged box may not fit 32.
    const int64_t w = std::llabs(int64_t(box.right) - box.left), h = std::llabs(int64_t(box.bottom) - box.top);
    // Either side being 0 would leave no proportion and a division by zero below.
    if (w == 0 || h == 0)
        return 0;
    auto scaled = [](int64_t a, int64_t b) {
        // 3600 * a / b as 16.16 (a <= b), the integer part rounded by the first fraction bit.
        const int64_t v = int64_t(3600) * 65536 * a / b;
        // The longer side becomes 3600 units, two inches, and the other follows: 7 by 3 gives 3600
        // by 1542.86, rounded to 1543. The product stays within 64 bits because a side is below
        // 2^32 and the factor below 2^28.
        return static_cast<LONG>((v >> 16) + ((v >> 15) & 1));
    };
    if (w >= h)
        *size = SIZE{3600, scaled(h, w)};
    else
        *size = SIZE{scaled(w, h), 3600};
    return 1;
}

BOOL CShapeObject::GetDescription(char* buffer, int size)
{
    if (size <= 0)
        return 0;
    buffer[0] = 0;
    RECT box;
    CPathObject outline;
    // The reader writes the name straight into the caller's buffer, so after a failure it is
    // emptied again.
    if (!ReadShape(&outline, &box, buffer, size)) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

// ---- rectangles and ellipses -------------------------------------------------------------------

ERRORCODE CBoxShapeObject::CopyFrom(CDocumentObject* source)
{
    const ERRORCODE err = CShapeObject::CopyFrom(source);
    // The extra byte is taken over even when the base copy reports an error.
    m_extra = static_cast<CBoxShapeObject*>(source)->m_extra;
    return err;
}

void CBoxShapeObject::SaveState(CObjectState* state)
{
    CShapeObject::SaveState(state);
    // The snapshot class is shared with the other shapes and has a field for this byte, so no
    // separate CreateState is needed.
    static_cast<CShapeObjectState*>(state)->m_extra = m_extra;
}

void CBoxShapeObject::RestoreState(CObjectState* state)
{
    CShapeObject::RestoreState(state);
    m_extra = static_cast<CShapeObjectState*>(state)->m_extra;
}

ERRORCODE CBoxShapeObject::ReadData(CStorageDevice* device)
{
    if (ERRORCODE err = CShapeObject::ReadData(device))
        return err;
    // The byte follows the shape block as a sized block of its own; WriteData must keep this
    // order.
    return device->ReadSized(&m_extra, 1);
}

ERRORCODE CBoxShapeObject::WriteData(CStorageDevice* device)
{
    if (ERRORCODE err = CShapeObject::WriteData(device))
        return err;
    return device->WriteSized(&m_extra, 1);
}

LONG CBoxShapeObject::GetDataSize(CStorageDevice* device) { return CShapeObject::GetDataSize(device) + 3; }

// A rectangle or ellipse has no stored outline to take proportions from, so it starts as a square
// of one inch.
BOOL CBoxShapeObject::GetNaturalSize(SIZE* size)
{
    *size = SIZE{1800, 1800};
    return 1;
}

BOOL CRectangleObject::GetDescription(char* buffer, int size)
{
    // An empty name still counts as a description; the result does not tell whether the string was
    // found.
    LoadObjectString(kRectangleName, buffer, size);
    return 1;
}

BOOL CRectangleObject::BuildPath(CPathObject* path, const RECT& r, const RECT*)
{
    // The path returns to its first corner before it is closed. The chain stops at the first step
    // that fails and leaves the path unfinished, so a caller must not use it then. The inner
    // rectangle is not needed as the path is closed.
    return path->MoveTo(r.left, r.top) && path->LineTo(r.right, r.top) && path->LineTo(r.right, r.bottom) &&
           path->LineTo(r.left, r.bottom) && path->LineTo(r.left, r.top) && path->AddClose() && path->AddEnd();
}

BOOL CEllipseObject::GetDescription(char* buffer, int size)
{
    LoadObjectString(kEllipseName, buffer, size);
    return 1;
}

BOOL CEllipseObject::BuildPath(CPathObject* path, const RECT& r, const RECT*)
{
    // The edges are added in 64 bits because two 16.16 values may exceed 32.
    const Fixed cx = static_cast<Fixed>((int64_t(r.left) + r.right) / 2);
    const Fixed cy = static_cast<Fixed>((int64_t(r.top) + r.bottom) / 2);
    // Control points lie 11/20 of a half axis from the axis ends, close to the 0.5523 with which a
    // cubic curve follows a quarter circle. For a 200 by 200 box at (0, 0) the centre is (100,
    // 100) and kx is 55, so the first quarter has its control points at (155, 0) and (200, 45).
    const Fixed kx = MulDiv64(cx - r.left, 11, 20);
    const Fixed ky = MulDiv64(cy - r.top, 11, 20);
    return path->MoveTo(cx, r.top) && path->CurveTo(cx + kx, r.top, r.right, cy - ky, r.right, cy) &&
           path->CurveTo(r.right, cy + ky, cx + kx, r.bottom, cx, r.bottom) &&
           path->CurveTo(cx - kx, r.bottom, r.left, cy + ky, r.left, cy) &&
           path->CurveTo(r.left, cy - ky, cx - kx, r.top, cx, r.top) && path->AddClose() && path->AddEnd();
}
