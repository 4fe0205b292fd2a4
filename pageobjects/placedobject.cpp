/*
 * Gives a page object its frame, rotation, crop and selection marks, and carries out the drags
 * that change them. The frame is stored unrotated; RecomputeBounds derives the centre, turned
 * corners, bounds and rotator offset from it and the angle, so it has to follow a change of either
 * before those values are used. A drag passes through begin, moves, and end or cancel, with its
 * starting state partly in the object and partly in file-wide variables, so two drags cannot
 * overlap. TrackObjectDrag supplies these phases from events and pairs the inverting marks, and
 * PlaceInRect settles the final frame.
 */
#include "pageobjects/placedobject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "pageobjects/path.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/transform.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/fixed.h"
#include "storage/geometry.h"
#include "storage/namedrecord.h"
#include "storage/storagedevice.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Filled when a size drag begins and read by the move steps that follow; it holds the two
// width-to-height proportions a modifier can ask for.
DragProportions g_proportions;
// The crop drag's saved content rectangle and centre, and the rotate drag's angle offset.
RECT g_savedContent;
POINT g_savedCentre;
double g_angleOffset = 0.0;

POINT Midpoint(POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Works in 64 bits so that the limits around an anchor near the end of the LONG range do not wrap.
// A limit is returned just when it lies between value and anchor, so the cast back loses nothing.
LONG ClampNear(LONG value, LONG anchor)
{
    const int64_t lo = int64_t(anchor) - DRAG_COORDINATE_LIMIT, hi = int64_t(anchor) + DRAG_COORDINATE_LIMIT;
    return static_cast<LONG>(std::clamp<int64_t>(value, lo, hi));
}

// Orders the sides of a rectangle that a drag may have turned inside out.
RECT Normalized(const RECT& r)
{
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

// The y difference is negated because y grows downwards: angles run counter-clockwise, and a
// pointer straight above the centre gives pi / 2 before normalising.
double PointerAngle(POINT centre, POINT pointer)
{
    return NormalizeAngle(std::atan2(-double(pointer.y - centre.y), double(pointer.x - centre.x)));
}

POINT ToDevice(CRenderContext* context, POINT p)
{
    SHORT d[2];
    context->DocToDevicePoint(p.x, p.y, d);
    return POINT{d[0], d[1]};
}

POINT ToDocument(CRenderContext* context, POINT p)
{
    LONG d[2];
    context->DeviceToDocPoint(p, d);
    return POINT{d[0], d[1]};
}

// sign * size * factor / divisor in 32 bits: when factor and size together need 31 bits or
// more, factor and divisor are first divided by the same power of two.
LONG ScaleSide(LONG size, LONG factor, LONG divisor)
{
    // Size 40000 and factor 50000 take 16 bits each, so the factor is halved twice to 12500 (14
    // bits). A divisor of 60000 becomes 15000, and the result is still 33333.
    while (BitLength32(static_cast<DWORD>(std::abs(factor))) + BitLength32(static_cast<DWORD>(std::abs(size))) >= 31 &&
           factor != 0) {
        factor /= 2;
        divisor /= 2;
    }
    // The divisor can arrive as 0 from an empty old frame, or be halved down to 0; 1 avoids the
    // division by zero.
    if (divisor == 0)
        divisor = 1;
    return static_cast<LONG>(int64_t(size) * factor / divisor);
}

}  // namespace

// Hands out the shared record itself, so writing through the reference changes how the next move
// step constrains the drag.
DragProportions& CurrentDragProportions() { return g_proportions; }

// The order of the three rectangles and of their sides is the stored layout: 16 bytes each, 48 in
// all. Unpack has to read them in the same order.
void PlacedGeometry::Pack(uint8_t* b) const
{
    const RECT* r[3] = {&m_bounds, &m_rect, &m_groupRect};
    for (int i = 0; i < 3; ++i) {
        PutLong(b + 16 * i, r[i]->left);
        PutLong(b + 16 * i + 4, r[i]->top);
        PutLong(b + 16 * i + 8, r[i]->right);
        PutLong(b + 16 * i + 12, r[i]->bottom);
    }
}

void PlacedGeometry::Unpack(const uint8_t* b)
{
    RECT* r[3] = {&m_bounds, &m_rect, &m_groupRect};
    for (int i = 0; i < 3; ++i)
        *r[i] = RECT{GetLong(b + 16 * i), GetLong(b + 16 * i + 4), GetLong(b + 16 * i + 8), GetLong(b + 16 * i + 12)};
}

// ---- geometry ----------------------------------------------------------------------------------

void CPlacedObject::RecomputeBounds()
{
    // The 64-bit sums keep distant sides from overflowing; an odd sum loses its half towards zero.
    // The centre has to be ready before the next steps, since the corners are turned about it.
    const RECT& r = m_geometry.m_rect;
    m_common.m_centreX = static_cast<LONG>((int64_t(r.left) + r.right) / 2);
    m_common.m_centreY = static_cast<LONG>((int64_t(r.top) + r.bottom) / 2);
    const POINT centre{m_common.m_centreX, m_common.m_centreY};
    // Besides returning the bounds, this fills m_corners with the turned corners in the order
    // left-top, right-top, right-bottom, left-bottom, which HandlePoint and the drawing code rely
    // on.
    m_geometry.m_bounds = RotateRectBounds(r.left, r.top, r.right, r.bottom, m_common.m_angle, centre, m_corners);
    // The rotator sits 28 device pixels out from the middle of the right side. The offset is
    // turned with the object and is added to device points, never to document ones.
    m_rotateOffset = POINT{28, 0};
    RotatePoints(&m_rotateOffset, 1, POINT{0, 0}, m_common.m_angle);
}

void CPlacedObject::SetRect(LONG left, LONG top, LONG right, LONG bottom)
{
    m_geometry.m_rect = RECT{left, top, right, bottom};
    RecomputeBounds();
}

// Writes the rectangle and bounds directly, without RecomputeBounds, so the centre, corners and
// rotator offset keep their former values until that runs.
RECT CPlacedObject::SetUnrotatedRect(LONG left, LONG top, LONG right, LONG bottom)
{
    m_geometry.m_rect = m_geometry.m_bounds = RECT{left, top, right, bottom};
    m_common.m_angle = 0.0;
    return m_geometry.m_rect;
}

// Handles are numbered as a 3 x 3 grid, row by row, with 4 as the centre. Handle h therefore faces
// handle 8 - h, which TrackSizeOrRotate uses to find the point that must stay put.
POINT CPlacedObject::HandlePoint(int handle) const
{
    POINT c[4];
    if (m_common.m_angle != 0.0) {
        std::copy(m_corners, m_corners + 4, c);
    } else {
        // The sides are taken as they stand, even when crossed, so handle 0 stays with r.left and
        // r.top in the middle of a drag.
        const RECT& r = m_geometry.m_rect;
        c[0] = {r.left, r.top}, c[1] = {r.right, r.top}, c[2] = {r.right, r.bottom}, c[3] = {r.left, r.bottom};
    }
    switch (handle) {
    case 0: return c[0];
    case 1: return Midpoint(c[0], c[1]);
    case 2: return c[1];
    case 3: return Midpoint(c[3], c[0]);
    case 5: return Midpoint(c[1], c[2]);
    case 6: return c[3];
    case 7: return Midpoint(c[2], c[3]);
    case 8: return c[2];
    default: return POINT{m_common.m_centreX, m_common.m_centreY};
    }
}

RECT CPlacedObject::GetContentBounds()
{
    const RECT content = GetContentRect();
    // The content turns about the frame's centre and not its own, so a cropped picture stays
    // aligned with its frame.
    return RotateRectBounds(content.left, content.top, content.right, content.bottom, m_common.m_angle,
                            POINT{m_common.m_centreX, m_common.m_centreY});
}

// ---- stored form, copies and snapshots ---------------------------------------------------------

ERRORCODE CPlacedObject::ReadData(CStorageDevice* device)
{
    uint8_t block[PlacedGeometry::kStoredSize];
    // A failed read returns before anything is unpacked, so the old geometry survives.
    if (const ERRORCODE err = device->ReadSized(block, sizeof block))
        return err;
    m_geometry.Unpack(block);
    RecomputeBounds();
    return 0;
}

ERRORCODE CPlacedObject::WriteData(CStorageDevice* device)
{
    uint8_t block[PlacedGeometry::kStoredSize];
    m_geometry.Pack(block);
    return device->WriteSized(block, sizeof block);
}

LONG CPlacedObject::GetDataSize(CStorageDevice*) { return 2 + PlacedGeometry::kStoredSize; }

ERRORCODE CPlacedObject::CopyFrom(CDocumentObject* sourceObject)
{
    // The base part goes first and RecomputeBounds last, because the bounds combine the copied
    // rectangle with the angle in m_common. The source has to be a CPlacedObject, as the cast is
    // unchecked.
    const ERRORCODE err = CPageObject::CopyFrom(sourceObject);
    m_geometry = static_cast<CPlacedObject*>(sourceObject)->m_geometry;
    RecomputeBounds();
    return err;
}

// Gives a null pointer when memory runs out, so the caller has to test it before SaveState.
CObjectState* CPlacedObject::CreateState() { return new (std::nothrow) CPlacedObjectState; }

void CPlacedObject::SaveState(CObjectState* state)
{
    CPageObject::SaveState(state);
    static_cast<CPlacedObjectState*>(state)->m_geometry = m_geometry;
}

void CPlacedObject::RestoreState(CObjectState* state)
{
    // The area is announced before and after the change, since the object may leave one place and
    // appear in another and both need repainting.
    if (m_database) {
        const RECT before = GetRefreshRect();
        m_database->NotifyChange(&before, 0, this, 0);
    }
    CPageObject::RestoreState(state);
    m_geometry = static_cast<CPlacedObjectState*>(state)->m_geometry;
    RecomputeBounds();
    if (m_database) {
        const RECT after = GetRefreshRect();
        m_database->NotifyChange(&after, 0, this, 0);
    }
}

// ---- hit tests ---------------------------------------------------------------------------------

BOOL CPlacedObject::HitTest(POINT point, CRenderContext* context, CPageObject** hit)
{
    // Set even when the point misses, so the return value alone says whether there was a hit.
    if (hit)
        *hit = this;
    BOOL inside;
    if (m_common.m_angle != 0.0) {
        // Turning the point back by the angle lets a plain rectangle test do for a turned object.
        // The rectangle is ordered first, since it may be inverted during a drag.
        POINT p = point;
        RotatePoints(&p, 1, POINT{m_common.m_centreX, m_common.m_centreY}, -m_common.m_angle);
        const RECT r = Normalized(m_geometry.m_rect);
        inside = p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
    } else {
        const RECT& b = m_geometry.m_bounds;
        inside = point.x >= b.left && point.x <= b.right && point.y >= b.top && point.y <= b.bottom;
    }
    // The content test is reached just for points inside the frame, edges included.
    return inside && HitTestContent(point, context) ? 1 : 0;
}

// The pointer rectangle carries the catch tolerance and must have ordered sides; a handle matches
// when its centre lies inside or on the edge.
int CPlacedObject::HitTestHandles(const RECT& pointer, CRenderContext* context)
{
    auto matches = [&](POINT p) {
        return pointer.left <= p.x && p.x <= pointer.right && pointer.top <= p.y && p.y <= pointer.bottom;
    };
    if (m_common.m_handleFlags & HANDLE_SIZE) {
        // Corners come before side middles, so on an object so small that its handles overlap a
        // corner is caught and both dimensions can be sized.
        static constexpr int kOrder[8] = {0, 2, 8, 6, 1, 5, 7, 3};
        for (int handle : kOrder)
            if (matches(HandlePoint(handle)))
                return handle;
    }
    // The rotator keeps a fixed distance in pixels, so its document position depends on the zoom
    // and cannot be found without a context.
    if ((m_common.m_handleFlags & HANDLE_ROTATE) && context) {
        POINT p;
        if (m_common.m_angle != 0.0) {
            POINT d = ToDevice(context, Midpoint(m_corners[1], m_corners[2]));
            d.x += m_rotateOffset.x;
            d.y += m_rotateOffset.y;
            p = ToDocument(context, d);
        } else {
            const RECT& r = m_geometry.m_rect;
            // The same 28 pixels as in RecomputeBounds; the two have to change together or the
            // rotator would be caught away from where it is drawn.
            const SHORT dx = static_cast<SHORT>(context->DocToDeviceX(r.right) + 28);
            p = POINT{context->DeviceToDocX(dx), static_cast<LONG>((int64_t(r.top) + r.bottom) / 2)};
        }
        if (matches(p))
            return HANDLE_ROTATOR;
    }
    return HANDLE_NONE;
}

// ---- selection marks ---------------------------------------------------------------------------

void DrawHandleSquare(HDC hdc, POINT centre, double angle)
{
    // The far sides are at +4 because a polygon filled without a pen leaves out its right and
    // bottom edges, which makes an unturned square 7 pixels wide around the centre.
    POINT square[4] = {{centre.x - 3, centre.y - 3},
                       {centre.x + 4, centre.y - 3},
                       {centre.x + 4, centre.y + 4},
                       {centre.x - 3, centre.y + 4}};
    RotatePoints(square, 4, centre, angle);
    const HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
    const HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    // Inverting the screen means that drawing the same square again restores what was under it.
    const int oldRop = SetROP2(hdc, R2_NOT);
    Polygon(hdc, square, 4);
    SetROP2(hdc, oldRop);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
}

void DrawXorPolyline(HDC hdc, const POINT* points, int count)
{
    const HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(WHITE_PEN));
    // XOR with a white pen works like the inverted squares: a second identical call erases the
    // line.
    const int oldRop = SetROP2(hdc, R2_XORPEN);
    Polyline(hdc, points, count);
    SetROP2(hdc, oldRop);
    SelectObject(hdc, oldPen);
}

HPEN CPlacedObject::CreateSelectionPen() { return CreatePen(PS_SOLID, 1, RGB(255, 255, 255)); }

void CPlacedObject::DrawOutline(CRenderContext* context, const POINT* corners)
{
    // Polyline does not close a figure, so the first corner is repeated.
    POINT ring[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    Polyline(context->m_hDC, ring, 5);
}

// Compares with the values from SaveDragStart. They are plain copies, so exact comparison of the
// doubles is right: an untouched angle is bit for bit the same.
BOOL CPlacedObject::DragChangedGeometry() const
{
    const RECT& r = m_geometry.m_rect;
    return r.left != m_savedRect.left || r.top != m_savedRect.top || r.right != m_savedRect.right ||
           r.bottom != m_savedRect.bottom || m_common.m_angle != m_savedAngle ||
           m_common.m_cropLeft != m_savedCrop[0] || m_common.m_cropTop != m_savedCrop[1] ||
           m_common.m_cropRight != m_savedCrop[2] || m_common.m_cropBottom != m_savedCrop[3];
}

// Draws the marks by inverting pixels, so a second call in the same state removes them. Geometry,
// handle flags and drag state must not change between the two calls, or traces stay on the screen.
BOOL CPlacedObject::DrawHandles(CRenderContext* context, WORD flags)
{
    const HDC hdc = context->m_hDC;
    // Zero asks for whatever marks the object currently has enabled.
    if (flags == 0)
        flags = m_common.m_handleFlags;
    // A member is sized, taken and turned through its group, so it shows none of these handles
    // itself.
    if (IsGroupMember())
        flags &= ~(HANDLE_SIZE | HANDLE_TAKE | HANDLE_ROTATE);
    const BOOL cropDrag = (m_stateFlags & (STATE_CROP_SIZING | STATE_CROP_MOVING)) != 0;
    // While cropping, the user also needs to see the full content that reaches beyond the frame.
    if ((flags & HANDLE_OUTLINE) && cropDrag)
        flags |= HANDLE_CONTENT_OUTLINE;
    const POINT centre{m_common.m_centreX, m_common.m_centreY};
    auto deviceCorners = [&](RECT r, POINT* out) {
        r.left -= context->m_pixelSizeX;
        r.top -= context->m_pixelSizeY;
        POINT c[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        RotatePoints(c, 4, centre, m_common.m_angle);
        for (int i = 0; i < 4; ++i)
            out[i] = ToDevice(context, c[i]);
    };
    if (flags & HANDLE_CONTENT_OUTLINE) {
        POINT c[5];
        deviceCorners(GetContentRect(), c);
        c[4] = c[0];
        const HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
        const HGDIOBJ oldPen = SelectObject(hdc, pen);
        const int oldRop = SetROP2(hdc, R2_XORPEN);
        const int oldBk = SetBkMode(hdc, TRANSPARENT);
        Polyline(hdc, c, 5);
        SetBkMode(hdc, oldBk);
        SetROP2(hdc, oldRop);
        SelectObject(hdc, oldPen);
        // The old pen has to be selected back first, because GDI does not delete a pen that is
        // still selected.
        DeleteObject(pen);
    }
    // The caller cannot bring back marks that the object hides, such as the size handles during a
    // move. The content outline is drawn before this mask and so does not depend on the object's
    // own flags.
    flags &= m_common.m_handleFlags;
    if (!flags)
        return 1;
    POINT c[4];
    deviceCorners(m_geometry.m_rect, c);
    if (flags & HANDLE_SIZE)
        for (int i = 1; i <= 4; ++i) {
            DrawHandleSquare(hdc, c[i - 1], m_common.m_angle);
            // The i % 4 closes the ring: for i = 4 the middle lies between the last corner and the
            // first.
            DrawHandleSquare(hdc, Midpoint(c[i - 1], c[i % 4]), m_common.m_angle);
        }
    if (flags & HANDLE_OUTLINE) {
        const BOOL dragging =
            (m_stateFlags & (STATE_MOVING | STATE_SIZING | STATE_CROP_SIZING | STATE_CROP_MOVING)) != 0;
        // A sizing or moving drag that has not changed anything yet shows no outline; a crop drag
        // shows it from the start.
        if (cropDrag || (dragging && DragChangedGeometry())) {
            const HPEN pen = CreateSelectionPen();
            const HGDIOBJ oldPen = SelectObject(hdc, pen);
            const int oldRop = SetROP2(hdc, R2_XORPEN);
            const int oldBk = SetBkMode(hdc, OPAQUE);
            DrawOutline(context, c);
            SetBkMode(hdc, oldBk);
            SetROP2(hdc, oldRop);
            SelectObject(hdc, oldPen);
            DeleteObject(pen);
        }
    }
    if (flags & HANDLE_ROTATE) {
        // With the sides crossed, the edge between corners 0 and 3 is the one on the visible
        // right, so the rotator line starts there.
        const POINT from =
            m_geometry.m_rect.right < m_geometry.m_rect.left ? Midpoint(c[0], c[3]) : Midpoint(c[1], c[2]);
        const POINT line[2] = {from, POINT{from.x + m_rotateOffset.x, from.y + m_rotateOffset.y}};
        DrawXorPolyline(hdc, line, 2);
        DrawHandleSquare(hdc, line[1], m_common.m_angle);
    }
    return 1;
}

// ---- drags -------------------------------------------------------------------------------------

void CPlacedObject::SaveDragStart()
{
    // These values serve both DragChangedGeometry and the cancel phases, so they must be taken
    // before the first change of a drag.
    m_savedRect = m_geometry.m_rect;
    m_savedAngle = m_common.m_angle;
    m_savedCrop[0] = m_common.m_cropLeft;
    m_savedCrop[1] = m_common.m_cropTop;
    m_savedCrop[2] = m_common.m_cropRight;
    m_savedCrop[3] = m_common.m_cropBottom;
}

// Reports the area as it is at the moment of the call, which is why the move steps call it once
// before the change and once after.
void CPlacedObject::NotifyOwner(LPARAM flag)
{
    if (m_database) {
        const RECT area = GetRefreshRect();
        m_database->NotifyChange(&area, 0, this, flag);
    }
}

// There is one slot for the saved flags, so a second call before RestoreHandleFlags would lose the
// original set.
void CPlacedObject::HideHandleFlags(WORD hide)
{
    m_savedHandleFlags = m_common.m_handleFlags;
    m_common.m_handleFlags &= ~hide;
}

void CPlacedObject::RestoreHandleFlags()
{
    // Puts the whole set back, so any flag changed while the drag ran is overwritten.
    m_common.m_handleFlags = m_savedHandleFlags;
    if (m_database)
        m_database->NotifyObjectFlagsChanged(this, m_common.m_handleFlags);
}

// The crop is stored as fractions of the content: a frame from 100 to 300 over content from 0 to
// 400 gives 0.25 and 0.75. Content without width or height leaves that pair of fractions
// unchanged.
void CPlacedObject::SetCropFromContent(const RECT& content)
{
    const double w = double(content.right) - content.left, h = double(content.bottom) - content.top;
    const RECT& f = m_geometry.m_rect;
    if (w != 0.0) {
        m_common.m_cropLeft = (f.left - content.left) / w;
        m_common.m_cropRight = (f.right - content.left) / w;
    }
    if (h != 0.0) {
        m_common.m_cropTop = (f.top - content.top) / h;
        m_common.m_cropBottom = (f.bottom - content.top) / h;
    }
}

// Outside crop mode the offsets are steps since the last move and add up in the rectangle. In crop
// mode they count from the start of the drag and are applied to the saved content, so the frame
// stays still and rounding does not build up.
int CPlacedObject::TrackMove(const MoveDrag& drag)
{
    switch (drag.m_phase) {
    case DRAG_BEGIN:
        SaveDragStart();
        HideHandleFlags(HANDLE_SIZE | HANDLE_ROTATE);
        m_stateFlags |= drag.m_cropMode ? STATE_CROP_MOVING : STATE_MOVING;
        if (drag.m_cropMode)
            g_savedContent = GetContentRect();
        NotifyOwner(1);
        break;
    case DRAG_MOVE:
        NotifyOwner(0);
        if (!drag.m_cropMode) {
            RECT& r = m_geometry.m_rect;
            r.left = WrapAdd(r.left, drag.m_dx), r.right = WrapAdd(r.right, drag.m_dx);
            r.top = WrapAdd(r.top, drag.m_dy), r.bottom = WrapAdd(r.bottom, drag.m_dy);
            // Marks the rectangle as provisional; PlaceInRect clears the flag once it is settled.
            m_common.m_objectFlags |= OBJECT_GEOMETRY_PENDING;
            RecomputeBounds();
        } else {
            POINT d{drag.m_dx, drag.m_dy};
            // The content is held unrotated, so the pointer's movement on the page is first turned
            // into the frame's own axes.
            if (m_common.m_angle != 0.0)
                RotatePoints(&d, 1, POINT{0, 0}, -m_common.m_angle);
            RECT c = g_savedContent;
            c.left += d.x, c.right += d.x, c.top += d.y, c.bottom += d.y;
            const RECT& f = m_geometry.m_rect;
            LONG sx = 0, sy = 0;
            // Keeps the content touching the frame. With the frame's right side at 100 and the
            // content's left at 130, sx is -30 and the content is drawn back to 100.
            if (f.right < c.left)
                sx = f.right - c.left;
            else if (c.right < f.left)
                sx = f.left - c.right;
            if (f.bottom < c.top)
                sy = f.bottom - c.top;
            else if (c.bottom < f.top)
                sy = f.top - c.bottom;
            c.left += sx, c.right += sx, c.top += sy, c.bottom += sy;
            SetCropFromContent(c);
        }
        NotifyOwner(0);
        break;
    case DRAG_CANCEL:
        if (!drag.m_cropMode) {
            m_geometry.m_rect = m_savedRect;
            m_common.m_angle = m_savedAngle;
            // Needed after writing the old rectangle and angle: it recomputes the derived values
            // and clears the pending flag. A cancelled crop changed just the fractions, so
            // restoring those is enough.
            PlaceInRect(nullptr, 0);
        } else {
            m_common.m_cropLeft = m_savedCrop[0], m_common.m_cropTop = m_savedCrop[1];
            m_common.m_cropRight = m_savedCrop[2], m_common.m_cropBottom = m_savedCrop[3];
        }
        [[fallthrough]];
    case DRAG_END:
        // Ending does not order the sides or clear the pending flag; TrackObjectDrag calls
        // PlaceInRect for that afterwards.
        NotifyOwner(1);
        m_stateFlags &= ~(STATE_MOVING | STATE_CROP_MOVING);
        RestoreHandleFlags();
        break;
    default: break;
    }
    return 0;
}

// The anchor is the corner that stays fixed, and the result is where the dragged corner goes. If
// both modifiers are set, the natural proportions win.
POINT CPlacedObject::ConstrainResize(POINT anchor, POINT pointer, WORD modifiers)
{
    POINT p = pointer;
    if (modifiers & (DRAG_KEEP_NATURAL | DRAG_KEEP_CURRENT)) {
        const SIZE s = (modifiers & DRAG_KEEP_NATURAL) ? g_proportions.m_natural : g_proportions.m_current;
        // A proportion without width or height would mean dividing by zero, so that dimension
        // collapses onto the anchor.
        if (s.cx == 0) {
            p.x = anchor.x;
        } else if (s.cy == 0) {
            p.y = anchor.y;
        } else {
            const LONG dx = std::abs(p.x - anchor.x), dy = std::abs(p.y - anchor.y);
            // The box grows to take in the pointer. With proportions 200 x 100 and a pointer 100
            // across and 80 down, the width calls for a height of 50, less than 80, so the height
            // rules and the width becomes 160.
            if (MulDiv32(dx, s.cy, s.cx) < dy) {
                const LONG w = MulDiv32(dy, s.cx, s.cy);
                // The corner stays on the side of the anchor where the pointer is; level with the
                // anchor it goes to the right.
                p.x = p.x < anchor.x ? anchor.x - w : anchor.x + w;
            } else {
                const LONG h = MulDiv32(dx, s.cy, s.cx);
                p.y = p.y < anchor.y ? anchor.y - h : anchor.y + h;
            }
        }
    }
    // Clamping comes last, because the computed side can be much longer than the distance the
    // pointer moved.
    return POINT{ClampNear(p.x, anchor.x), ClampNear(p.y, anchor.y)};
}

int CPlacedObject::TrackSizeOrRotate(const SizeDrag& drag)
{
    const int h = drag.m_handle;
    switch (drag.m_phase) {
    case DRAG_BEGIN: {
        SaveDragStart();
        if (drag.m_cropMode) {
            g_savedContent = GetContentRect();
            g_savedCentre = POINT{m_common.m_centreX, m_common.m_centreY};
        }
        if (h == HANDLE_ROTATOR) {
            // Remembers how far the pointer's angle is from the object's, so that the object does
            // not jump to the pointer at the first move.
            g_angleOffset =
                PointerAngle(POINT{m_common.m_centreX, m_common.m_centreY}, drag.m_pointer) - m_common.m_angle;
            HideHandleFlags(HANDLE_SIZE | HANDLE_TAKE);
        } else {
            const RECT& r = m_geometry.m_rect;
            SIZE current{HeldToLong(std::fabs(double(r.right) - r.left)),
                         HeldToLong(std::fabs(double(r.bottom) - r.top))};
            // A frame without width or height has no usable proportion, so it is treated as
            // square.
            if (current.cx == 0 || current.cy == 0)
                current = SIZE{1, 1};
            g_proportions.m_current = g_proportions.m_natural = current;
            SIZE natural;
            // The natural size counts just the visible part: 1000 wide, cropped from 0.25 to 0.75,
            // gives 500. In crop mode both modifiers keep the current proportions.
            if (GetNaturalSize(&natural) && !drag.m_cropMode)
                g_proportions.m_natural = SIZE{HeldToLong(natural.cx * (m_common.m_cropRight - m_common.m_cropLeft)),
                                               HeldToLong(natural.cy * (m_common.m_cropBottom - m_common.m_cropTop))};
            HideHandleFlags(HANDLE_TAKE | HANDLE_ROTATE);
        }
        m_stateFlags |= drag.m_cropMode ? STATE_CROP_SIZING : STATE_SIZING;
        NotifyOwner(1);
        break;
    }
    case DRAG_MOVE: {
        NotifyOwner(0);
        if (h == HANDLE_ROTATOR) {
            double a = PointerAngle(POINT{m_common.m_centreX, m_common.m_centreY}, drag.m_pointer) - g_angleOffset;
            // For the rotator this modifier means steps of 45 degrees: 0.5 radians is 0.64 steps,
            // which rounds to one step.
            if (drag.m_modifiers & DRAG_KEEP_NATURAL)
                a = std::floor(a / (kPi / 4) + 0.5) * (kPi / 4);
            m_common.m_angle = NormalizeAngle(a);
        } else if (h >= 0 && h <= 8 && h != 4) {
            const BOOL rotated = m_common.m_angle != 0.0;
            POINT pointer = drag.m_pointer;
            POINT opposite{};
            if (rotated) {
                // The facing handle's place on the page is noted before the rectangle changes, so
                // that it can be put back there below.
                opposite = HandlePoint(8 - h);
                // Sides are set in unrotated coordinates, so the pointer is turned back about the
                // centre as it was before this step.
                RotatePoints(&pointer, 1, POINT{m_common.m_centreX, m_common.m_centreY}, -m_common.m_angle);
            }
            RECT& r = m_geometry.m_rect;
            const LONG oldCx = m_common.m_centreX, oldCy = m_common.m_centreY;
            // Column h % 3 picks left or right and row h / 3 picks top or bottom. Handle 5 gives 2
            // and 1: the right side moves and no vertical one does.
            LONG* xSide = (h % 3 == 0) ? &r.left : (h % 3 == 2) ? &r.right : nullptr;
            LONG* ySide = (h / 3 == 0) ? &r.top : (h / 3 == 2) ? &r.bottom : nullptr;
            if (xSide && ySide) {
                // The corner made of the two sides that are not dragged.
                const POINT anchor{xSide == &r.left ? r.right : r.left, ySide == &r.top ? r.bottom : r.top};
                const POINT p = ConstrainResize(anchor, pointer, drag.m_modifiers);
                *xSide = p.x, *ySide = p.y;
            } else if (xSide || ySide) {
                // Only the dragged side moves; with a modifier the other dimension follows the
                // proportions, half of its change on each of its sides.
                const BOOL horizontal = xSide != nullptr;
                LONG* side = horizontal ? xSide : ySide;
                LONG& low = horizontal ? r.left : r.top;
                LONG& high = horizontal ? r.right : r.bottom;
                LONG& crossLow = horizontal ? r.top : r.left;
                LONG& crossHigh = horizontal ? r.bottom : r.right;
                *side = ClampNear(horizontal ? pointer.x : pointer.y, side == &low ? high : low);
                if (drag.m_modifiers & (DRAG_KEEP_NATURAL | DRAG_KEEP_CURRENT)) {
                    const SIZE s =
                        (drag.m_modifiers & DRAG_KEEP_NATURAL) ? g_proportions.m_natural : g_proportions.m_current;
                    // With proportions 200 x 100 and a width dragged to 300, the height should be
                    // 150; from 100 that is a change of 50, so 25 on each side.
                    const LONG cross = horizontal ? MulDivSaturate(std::abs(high - low), s.cy, s.cx)
                                                  : MulDivSaturate(std::abs(high - low), s.cx, s.cy);
                    const LONG change = cross - (crossHigh - crossLow);
                    crossLow -= change / 2;
                    // Takes the remainder rather than another half, so an odd change of 51 is
                    // split into 25 and 26 and none of it is lost.
                    crossHigh += change - change / 2;
                }
            }
            if (drag.m_cropMode) {
                // The moved side may not reach the opposite one.
                if (xSide == &r.left && r.left > r.right - 1)
                    r.left = r.right - 1;
                if (xSide == &r.right && r.right < r.left + 1)
                    r.right = r.left + 1;
                if (ySide == &r.top && r.top > r.bottom - 1)
                    r.top = r.bottom - 1;
                if (ySide == &r.bottom && r.bottom < r.top + 1)
                    r.bottom = r.top + 1;
            }
            // New sides move the centre the object turns about, which would make the facing handle
            // drift on the page. Shifting the rectangle by that drift moves the turned figure
            // equally and brings the handle back.
            if (rotated) {
                RecomputeBounds();
                const POINT now = HandlePoint(8 - h);
                const LONG sx = opposite.x - now.x, sy = opposite.y - now.y;
                r.left += sx, r.right += sx, r.top += sy, r.bottom += sy;
            }
            if (drag.m_cropMode) {
                RecomputeBounds();
                POINT shift{m_common.m_centreX - oldCx, m_common.m_centreY - oldCy};
                RotatePoints(&shift, 1, POINT{0, 0}, -m_common.m_angle);
                RECT content = g_savedContent;
                content.left += shift.x, content.right += shift.x, content.top += shift.y, content.bottom += shift.y;
                SetCropFromContent(content);
            }
        }
        m_common.m_objectFlags |= OBJECT_GEOMETRY_PENDING;
        // Needed for the rotator too: a new angle changes the corners and bounds although the
        // rectangle is the same.
        RecomputeBounds();
        NotifyOwner(0);
        break;
    }
    case DRAG_CANCEL:
        // Everything a size, crop or rotate drag can touch is put back, whichever of them was
        // running; then PlaceInRect derives the rest.
        m_geometry.m_rect = m_savedRect;
        m_common.m_angle = m_savedAngle;
        m_common.m_cropLeft = m_savedCrop[0], m_common.m_cropTop = m_savedCrop[1];
        m_common.m_cropRight = m_savedCrop[2], m_common.m_cropBottom = m_savedCrop[3];
        PlaceInRect(nullptr, 0);
        [[fallthrough]];
    case DRAG_END:
        NotifyOwner(1);
        m_stateFlags &= ~(STATE_SIZING | STATE_CROP_SIZING);
        RestoreHandleFlags();
        break;
    default: break;
    }
    return 0;
}

// ---- placement ---------------------------------------------------------------------------------

void CPlacedObject::PlaceInRect(const RECT* frame, WORD placement)
{
    RECT& r = m_geometry.m_rect;
    // A side dragged past its opposite leaves the rectangle crossed. Swapping the sides and
    // mirroring the object gives an ordered rectangle with the same look.
    if (r.right < r.left) {
        std::swap(r.left, r.right);
        FlipHorizontal(FALSE);
    }
    if (r.bottom < r.top) {
        std::swap(r.top, r.bottom);
        FlipVertical(FALSE);
    }
    // The layout is consulted just when the caller gives a frame and the object has a layout
    // record. If PlaceByLayout returns nonzero, the rectangle and the flags below stay as they
    // were.
    if (frame && m_common.m_layoutRecord > 0) {
        SIZE natural;
        const BOOL hasNatural = GetNaturalSize(&natural);
        RECT placed;
        WORD resultBits = 0;
        if (PlaceByLayout(m_database, m_common.m_layoutRecord, *frame, hasNatural ? &natural : nullptr, placement,
                          &placed, &resultBits) == 0) {
            r = m_geometry.m_bounds = placed;
            // Both bits are cleared before the new results go in, so a limit passed in an earlier
            // placement does not linger.
            m_common.m_objectFlags = (m_common.m_objectFlags & ~(OBJECT_BEYOND_FRAME_H | OBJECT_BEYOND_FRAME_V)) |
                                     ((resultBits & INSET_RESULT_BEYOND_H) ? OBJECT_BEYOND_FRAME_H : 0) |
                                     ((resultBits & INSET_RESULT_BEYOND_V) ? OBJECT_BEYOND_FRAME_V : 0);
        }
    }
    // Comes after the flips and the layout, since either may have changed the values it works
    // from.
    RecomputeBounds();
    m_common.m_objectFlags &= ~OBJECT_GEOMETRY_PENDING;
}

BOOL CPlacedObject::AttachToGroup(const POINT* origin, CGroupObject* group)
{
    // Without an origin nothing is recorded and the object does not become a member, yet the call
    // succeeds.
    if (!origin)
        return 1;
    const RECT& r = m_geometry.m_rect;
    // Rectangle, angle and centre are kept as they are at joining. FitToRect starts from this
    // rectangle and angle each time, so repeated resizing of the group does not pile up rounding
    // errors.
    m_geometry.m_groupRect = RECT{r.left - origin->x, r.top - origin->y, r.right - origin->x, r.bottom - origin->y};
    m_common.m_groupAngle = m_common.m_angle;
    m_common.m_groupCentreX = m_common.m_centreX;
    m_common.m_groupCentreY = m_common.m_centreY;
    m_common.m_objectFlags |= OBJECT_GROUP_MEMBER;
    m_pOwnerGroup = group;
    return 1;
}

// The rectangle and angle stay as the group last left them, so the object does not move on
// leaving.
void CPlacedObject::DetachFromGroup()
{
    m_common.m_objectFlags &= ~OBJECT_GROUP_MEMBER;
    m_pOwnerGroup = nullptr;
}

// Places a group member when its group's frame goes from o to n: the member's stored rectangle is
// scaled, mirrored within n, moved round n's centre by the group's angle, and then settled by
// PlaceInRect. The current rectangle is not read, just the one stored at joining.
void CPlacedObject::FitToRect(const RECT& n, const RECT& o, WORD mirror, double groupAngle)
{
    const LONG nw = n.right - n.left, nh = n.bottom - n.top;
    const LONG ow = o.right - o.left, oh = o.bottom - o.top;
    const RECT& rel = m_geometry.m_groupRect;
    RECT result;
    double memberAngle = 0.0;
    if (m_common.m_groupAngle != 0.0) {
        memberAngle = m_common.m_groupAngle;
        RECT placed{o.left + rel.left, o.top + rel.top, o.left + rel.right, o.top + rel.bottom};
        // An unchanged size needs a shift alone, which keeps the member's size and angle exact. An
        // empty old frame goes the same way, because the scaling below would divide by zero.
        if (ow == 0 || oh == 0 || (ow == nw && oh == nh)) {
            const LONG dx = n.left - o.left, dy = n.top - o.top;
            result = RECT{placed.left + dx, placed.top + dy, placed.right + dx, placed.bottom + dy};
        } else {
            // Map the turned corners from the old frame into the new one and take the rectangle
            // and angle that lie on the mapped corners as closely as a rectangle can.
            POINT c[4];
            const POINT centre{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2};
            RotateRectBounds(placed.left, placed.top, placed.right, placed.bottom, memberAngle, centre, c);
            double x[4], y[4];
            for (int i = 0; i < 4; ++i) {
                // Adding 0.5 before floor rounds halves upward: an offset of 50 in a frame widened
                // from 200 to 300 becomes 75.
                x[i] = n.left + std::floor(0.5 + double(c[i].x - o.left) * nw / ow);
                y[i] = n.top + std::floor(0.5 + double(c[i].y - o.top) * nh / oh);
            }
            // The angle comes from the mapped top edge, y negated as in PointerAngle. A member at
            // 45 degrees in a frame stretched to twice its width ends near 26.6 degrees.
            memberAngle = NormalizeAngle(std::atan2(-(y[1] - y[0]), x[1] - x[0]));
            const double mx = (x[0] + x[1] + x[2] + x[3]) / 4, my = (y[0] + y[1] + y[2] + y[3]) / 4;
            // The mapped corners are turned back about their mean by the new angle, so that
            // upright sides can be read off them.
            const double s = std::sin(-memberAngle), k = std::cos(-memberAngle);
            double ux[4], uy[4];
            for (int i = 0; i < 4; ++i) {
                const double dx = x[i] - mx, dy = y[i] - my;
                ux[i] = mx + s * dy + k * dx;
                uy[i] = my + k * dy - s * dx;
            }
            // Uneven scaling makes a slanted figure, so each side is the mean of its two corners.
            const double l = (ux[0] + ux[3]) / 2, rr = (ux[1] + ux[2]) / 2;
            const double t = (uy[0] + uy[1]) / 2, b = (uy[2] + uy[3]) / 2;
            result = RECT{RoundToLong(std::min(l, rr)), RoundToLong(std::min(t, b)), RoundToLong(std::max(l, rr)),
                          RoundToLong(std::max(t, b))};
        }
    } else {
        // Each side is scaled from the frame's origin rather than as a width, so members that
        // shared an edge still share it afterwards.
        result = RECT{n.left + ScaleSide(rel.left, nw, ow), n.top + ScaleSide(rel.top, nh, oh),
                      n.left + ScaleSide(rel.right, nw, ow), n.top + ScaleSide(rel.bottom, nh, oh)};
    }
    if (mirror & OBJECT_FLIP_H) {
        // Reflects about the middle of the new frame: in a frame from 0 to 300, sides at 50 and
        // 100 go to 200 and 250. A mirrored turn runs the other way, so the angle changes sign,
        // and two mirrorings cancel out.
        const LONG l = n.left + n.right - result.right, r = n.left + n.right - result.left;
        result.left = l, result.right = r;
        memberAngle = -memberAngle;
    }
    if (mirror & OBJECT_FLIP_V) {
        const LONG t = n.top + n.bottom - result.bottom, b = n.top + n.bottom - result.top;
        result.top = t, result.bottom = b;
        memberAngle = -memberAngle;
    }
    // The layout turns as a whole: the member's centre goes round the frame's centre, so that the
    // members keep their places relative to each other in a turned group.
    if (NormalizeAngle(groupAngle) != 0.0) {
        const POINT centre{static_cast<LONG>((int64_t(result.left) + result.right) / 2),
                           static_cast<LONG>((int64_t(result.top) + result.bottom) / 2)};
        POINT turned = centre;
        RotatePoints(&turned, 1,
                     POINT{static_cast<LONG>((int64_t(n.left) + n.right) / 2),
                           static_cast<LONG>((int64_t(n.top) + n.bottom) / 2)},
                     groupAngle);
        // Just the centre's movement is applied, as the rectangle must stay unrotated; the turn
        // itself goes into the angle.
        const LONG dx = turned.x - centre.x, dy = turned.y - centre.y;
        result = RECT{result.left + dx, result.top + dy, result.right + dx, result.bottom + dy};
    }
    m_common.m_angle = NormalizeAngle(groupAngle + memberAngle);
    m_geometry.m_rect = result;
    PlaceInRect(nullptr, 0);
}

// ---- clip region and wrap outline --------------------------------------------------------------

BOOL CPlacedObject::CreateClipRegion(HRGN* region, CRenderContext* context, int)
{
    // The region goes to the caller, who has to delete it. A turned frame needs a polygon, while
    // an upright one can use the simpler rectangle.
    if (m_common.m_angle != 0.0) {
        POINT p[5];
        for (int i = 0; i < 4; ++i)
            p[i] = ToDevice(context, m_corners[i]);
        p[4] = p[0];
        *region = CreatePolygonRgn(p, 5, ALTERNATE);
    } else {
        RECT r = m_geometry.m_rect;
        context->MapRectToDevice(r, TRUE);
        RECT clipped;
        // When this returns false the region is made empty instead of missing, so the method still
        // succeeds and drawing clipped to it shows nothing.
        if (!CRenderContext::ClipRectToDevice(r, clipped))
            clipped = RECT{0, 0, 0, 0};
        *region = CreateRectRgn(clipped.left, clipped.top, clipped.right, clipped.bottom);
    }
    return *region ? 1 : 0;
}

// Builds the transform that takes upright content in the device rectangle d to its mirrored and
// turned place. The result is 0 when the transform stays the identity, so a caller can skip
// applying it.
BOOL CPlacedObject::DevicePlacement(CRenderContext* context, const RECT& d, CTransform* transform) const
{
    // Shifts as unsigned so that negative coordinates are well defined: -3 becomes 0xFFFD0000.
    // Just the low 16 bits of a coordinate survive, which suits 16-bit device values.
    auto fixed = [](LONG v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); };
    CTransform& t = *transform;
    t.SetIdentity();
    if (IsFlippedH())
        t.FlipHorizontal(fixed(d.left), fixed(d.right));
    if (IsFlippedV())
        t.FlipVertical(fixed(d.top), fixed(d.bottom));
    if (m_common.m_angle != 0.0) {
        SHORT c[2];
        context->DocToDevicePoint(m_common.m_centreX, m_common.m_centreY, c);
        // The turn is about the origin, so the centre is moved there and back. It follows the
        // flips, because those mirror about the sides of the upright rectangle.
        t.Translate(-fixed(c[0]), -fixed(c[1]));
        t.Rotate(RadiansToFixedDegrees(m_common.m_angle));
        t.Translate(fixed(c[0]), fixed(c[1]));
    }
    return IsFlippedH() || IsFlippedV() || m_common.m_angle != 0.0;
}

void CPlacedObject::AddWrapOutline(CPathObject* outline, const RECT*)
{
    const RECT& r = m_geometry.m_rect;
    // Gives 16.16 inches from units of 1800 to the inch: 900 becomes 32768, or half an inch. The
    // product needs 64 bits.
    auto inches = [](LONG v) { return static_cast<Fixed>(int64_t(v) * 65536 / 1800); };
    CPathObject path;
    path.MoveTo(inches(r.left), inches(r.top));
    path.LineTo(inches(r.right), inches(r.top));
    path.LineTo(inches(r.right), inches(r.bottom));
    path.LineTo(inches(r.left), inches(r.bottom));
    path.LineTo(inches(r.left), inches(r.top));
    path.AddClose();
    path.AddEnd();
    // The points are turned in the finished path, about the frame's centre, before it is added to
    // the outline.
    if (m_common.m_angle != 0.0) {
        const Fixed cx = inches(m_common.m_centreX), cy = inches(m_common.m_centreY);
        CTransform t;
        t.Translate(-cx, -cy);
        t.Rotate(RadiansToFixedDegrees(m_common.m_angle));
        t.Translate(cx, cy);
        path.Transform(t);
    }
    CPathObject::Append(&path, outline);
}

// ---- interactive tracking ----------------------------------------------------------------------

int TrackObjectDrag(CPlacedObject* object, CRenderContext* context, CTrackEventSource* source, int handle,
                    POINT startDevice, BOOL cropMode)
{
    // Runs a whole drag until the button is released, the drag is cancelled or the events run out,
    // and returns DRAG_END or DRAG_CANCEL. Running out of events counts as a normal end.
    const POINT start = ToDocument(context, startDevice);
    POINT last = start;
    auto phase = [&](int p, POINT doc, WORD modifiers) {
        if (handle == HANDLE_NONE) {
            MoveDrag drag;
            drag.m_object = object;
            drag.m_cropMode = cropMode;
            // TrackMove adds a plain move to the rectangle, so it gets the step since the last
            // position; a crop move is applied to the content saved at the start and needs the
            // whole distance.
            const POINT base = cropMode ? start : last;
            drag.m_dx = doc.x - base.x;
            drag.m_dy = doc.y - base.y;
            drag.m_phase = p;
            object->TrackMove(drag);
        } else {
            SizeDrag drag;
            drag.m_object = object;
            drag.m_cropMode = cropMode;
            drag.m_modifiers = modifiers;
            drag.m_handle = handle;
            drag.m_pointer = doc;
            drag.m_phase = p;
            object->TrackSizeOrRotate(drag);
        }
    };
    phase(DRAG_BEGIN, start, 0);
    object->DrawHandles(context, 0);
    TrackEvent event;
    int outcome = DRAG_END;
    while (source->NextEvent(&event)) {
        if (event.m_kind == TrackEvent::CANCEL) {
            outcome = DRAG_CANCEL;
            break;
        }
        const POINT doc = ToDocument(context, event.m_device);
        // An event at the same document point is skipped, which avoids erasing and redrawing the
        // marks for nothing.
        if (doc.x != last.x || doc.y != last.y) {
            object->DrawHandles(context, 0);  // erases the marks drawn before
            phase(DRAG_MOVE, doc, event.m_modifiers);
            last = doc;
            object->DrawHandles(context, 0);
        }
        // Tested after the move, so the position at release still counts.
        if (event.m_kind == TrackEvent::RELEASE)
            break;
    }
    // The marks must go before the last phase, which restores the handle flags and may restore the
    // geometry; drawn after it, they would no longer match those on the screen.
    object->DrawHandles(context, 0);
    phase(outcome, last, 0);
    // A cancelled drag has already been through PlaceInRect.
    if (outcome == DRAG_END)
        object->PlaceInRect(nullptr, 0);
    return outcome;
}

// Mirrors an object and, with move set, also reflects its place within the area. Objects that are
// not CPlacedObject are just flipped.
void MirrorObjectInArea(CPageObject* object, const RECT& area, BOOL across, BOOL down, BOOL move)
{
    if (!object)
        return;
    if (across)
        object->FlipHorizontal(TRUE);
    if (down)
        object->FlipVertical(TRUE);
    auto* placed = dynamic_cast<CPlacedObject*>(object);
    if (!placed || !move)
        return;
    RECT r = placed->GetRect();
    // Reflects about the middle of the area: in an area from 0 to 1000, a rectangle from 100 to
    // 300 lands at 700 to 900.
    if (across)
        r = RECT{area.left + area.right - r.right, r.top, area.left + area.right - r.left, r.bottom};
    if (down)
        r = RECT{r.left, area.top + area.bottom - r.bottom, r.right, area.top + area.bottom - r.top};
    // Read after the flips, so whatever they did to the angle is kept across SetRect; PlaceInRect
    // then derives the corners and bounds from it.
    const double angle = object->m_common.m_angle;
    placed->SetRect(r.left, r.top, r.right, r.bottom);
    object->m_common.m_angle = angle;
    placed->PlaceInRect(nullptr, 0);
}
