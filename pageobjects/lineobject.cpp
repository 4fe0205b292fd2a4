/*
 * Draws, hit-tests and resizes a straight line held as a rectangle plus two flips. Start and End
 * turn the flips into actual end points, and drawing, handles and hit tests all follow that same
 * rule. Draw works in device pixels: it turns the segment onto the x axis, builds a bar as thick
 * as the pen around it, and turns the bar back into place. Hit tests and refresh rectangles stay
 * in document units and widen the line by half its outline plus a margin.
 */
#include "pageobjects/lineobject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pageobjects/angles.h"
#include "pageobjects/path.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/transform.h"
#include "platform/gdi/wingdi.h"
#include "storage/fixed.h"

namespace {

constexpr UINT kLineName = 22368;

// Whole number to 16.16 fixed point: 3 becomes 0x00030000. The shift is made on an unsigned value
// so that negative coordinates shift cleanly; only the low 16 bits of v survive.
Fixed ToFixed(LONG v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

}  // namespace

CLineObject::CLineObject(CDocumentDatabase* database) : CBoxShapeObject(OBJECT_LINE, database)
{
    m_common.m_handleFlags = HANDLE_OUTLINE | HANDLE_SIZE | HANDLE_TAKE;
}

ERRORCODE CLineObject::ReadData(CStorageDevice* device)
{
    const ERRORCODE err = CBoxShapeObject::ReadData(device);
    // Cleared after the base read, so whatever flags that read leaves, a line offers no rotate
    // handle.
    m_common.m_handleFlags &= ~HANDLE_ROTATE;
    return err;
}

// For the rectangle (10, 20, 110, 70) with only the horizontal flip, Start is (110, 20) and End is
// (10, 70).
POINT CLineObject::Start() const
{
    const RECT& r = m_geometry.m_rect;
    return POINT{IsFlippedH() ? r.right : r.left, IsFlippedV() ? r.bottom : r.top};
}

POINT CLineObject::End() const
{
    const RECT& r = m_geometry.m_rect;
    return POINT{IsFlippedH() ? r.left : r.right, IsFlippedV() ? r.top : r.bottom};
}

BOOL CLineObject::GetDescription(char* buffer, int size)
{
    LoadObjectString(kLineName, buffer, size);
    return 1;
}

CRenderResult* CLineObject::Draw(CRenderContext* context, const RECT*, const RECT*, CRenderResult* continuation, WORD)
{
    // A line is drawn whole in one call, so a continuation is only released and none is ever
    // returned.
    DeleteRenderResult(continuation);
    RECT mapped = m_geometry.m_rect;
    context->MapRectToDevice(mapped, FALSE);
    RECT device;
    if (!CRenderContext::ClipRectToDevice(mapped, device))
        return nullptr;
    const Fixed sx = ToFixed(IsFlippedH() ? device.right : device.left);
    const Fixed sy = ToFixed(IsFlippedV() ? device.bottom : device.top);
    const Fixed ex = ToFixed(IsFlippedH() ? device.left : device.right);
    const Fixed ey = ToFixed(IsFlippedV() ? device.top : device.bottom);
    const Fixed dx = ex - sx, dy = ey - sy;
    // The direction as seen: y grows downward, angles turn counter-clockwise.
    const Fixed theta = Atan2Fixed(-dy, dx);

    // The segment turned onto the x axis.
    CPathObject segment;
    // The segment is taken relative to its start, so the turn is about the start point.
    segment.MoveTo(0, 0);
    segment.LineTo(dx, dy);
    segment.AddClose();
    segment.AddEnd();
    CTransform toAxis;
    toAxis.Rotate(-theta);
    segment.Transform(toAxis);
    // Each point takes three words, with x and y in the second and third, hence 1, 2 and 4, 5.
    const DWORD* w = segment.GetWords();
    Fixed ax = static_cast<Fixed>(w[1]), ay = static_cast<Fixed>(w[2]);
    Fixed bx = static_cast<Fixed>(w[4]), by = static_cast<Fixed>(w[5]);
    if (ax > bx)
        std::swap(ax, bx), std::swap(ay, by);

    LONG wx, wy;
    GetOutlineWidth(&wx, &wy);
    // Subtracting the mapping of 0 removes the origin's offset and leaves a pure width; the wider
    // axis wins.
    const LONG pen = std::max(context->DocToDeviceX(wx) - context->DocToDeviceX(0),
                              context->DocToDeviceY(wy) - context->DocToDeviceY(0));
    // Halved in fixed point, so a 3 pixel pen keeps its 1.5 pixels on each side.
    const Fixed half = ToFixed(pen) / 2;

    CPathObject body;
    body.MoveTo(ax, ay - half);
    body.LineTo(bx, by - half);
    body.LineTo(bx, by + half);
    body.LineTo(ax, ay + half);
    body.LineTo(ax, ay - half);
    body.AddClose();
    body.AddEnd();
    CTransform back;
    // Turn first, then move: the bar still has the start at its origin, and moving first would
    // swing it about the device origin.
    back.Rotate(theta);
    back.Translate(sx, sy);
    body.Transform(back);

    const LONG grow = std::max<LONG>(1, (pen + 1) / 2);
    const RECT hookRect{device.left - grow, device.top - grow, device.right + grow, device.bottom + grow};
    context->CallDrawHooks(0, &hookRect);
    const BOOL outlineOn = IsOutlineOn(m_shape.m_outline);
    const DWORD colour = static_cast<DWORD>(m_shape.m_outline.m_color);
    // A wide pen is painted as the filled bar without a border. At 1 pixel or less the bar is left
    // unfilled and its border carries the outline colour instead.
    if (pen > 1)
        RenderObjectPath(context, body, outlineOn, colour, RENDER_NO_BORDER, FALSE, 0, RENDER_MODE_LINE);
    else
        RenderObjectPath(context, body, FALSE, 0, pen, outlineOn, colour, RENDER_MODE_LINE);
    context->CallDrawHooks(1, &hookRect);
    return nullptr;
}

BOOL CLineObject::DrawHandles(CRenderContext* context, WORD flags)
{
    if (flags == 0)
        flags = m_common.m_handleFlags;
    SHORT s[2], e[2];
    const POINT start = Start(), end = End();
    context->DocToDevicePoint(start.x, start.y, s);
    context->DocToDevicePoint(end.x, end.y, e);
    if (flags & HANDLE_SIZE) {
        // A 7 by 7 square centred on the end. Inverting makes a second identical call erase the
        // handles.
        PatBlt(context->m_hDC, s[0] - 3, s[1] - 3, 7, 7, DSTINVERT);
        PatBlt(context->m_hDC, e[0] - 3, e[1] - 3, 7, 7, DSTINVERT);
    }
    if ((flags & HANDLE_OUTLINE) && (m_stateFlags & (STATE_MOVING | STATE_SIZING)) && DragChangedGeometry()) {
        const POINT line[2] = {{s[0], s[1]}, {e[0], e[1]}};
        DrawXorPolyline(context->m_hDC, line, 2);
    }
    return 1;
}

BOOL CLineObject::HitTest(POINT point, CRenderContext* context, CPageObject** hit)
{
    // Set before any test, so only the return value tells whether the line was hit.
    if (hit)
        *hit = this;
    LONG wx, wy;
    GetOutlineWidth(&wx, &wy);
    LONG t = std::max(wx, wy) / 2 + 25;
    if (context) {
        const LONG fourPixels = 4 * std::max<LONG>(context->m_pixelSizeX, context->m_pixelSizeY);
        if (t < fourPixels)
            t = fourPixels;
    }
    // This box also limits the hit to the segment, because the distance test below measures
    // against the endless line through both ends.
    const RECT& r = m_geometry.m_rect;
    if (point.x < std::min(r.left, r.right) - t || point.x > std::max(r.left, r.right) + t ||
        point.y < std::min(r.top, r.bottom) - t || point.y > std::max(r.top, r.bottom) + t)
        return 0;
    // A line whose ends coincide is hit wherever the tolerance reaches, and has no direction
    // to measure a distance from.
    if (r.left == r.right && r.top == r.bottom)
        return 1;
    const POINT s = Start(), e = End();
    // (nx, ny) is perpendicular to the line, and comparing squares avoids a root. From (0, 0) to
    // (300, 400), the point (150, 250) gives dot 15000 over length 500, a distance of 30: t = 30
    // hits, t = 29 misses. Doubles keep the products from overflowing.
    const double nx = -(double(e.y) - s.y), ny = double(e.x) - s.x;
    const double dot = nx * (double(point.x) - s.x) + ny * (double(point.y) - s.y);
    return double(t) * t * (nx * nx + ny * ny) >= dot * dot ? 1 : 0;
}

int CLineObject::HitTestHandles(const RECT& pointer, CRenderContext*)
{
    auto matches = [&](POINT p) {
        return pointer.left <= p.x && p.x <= pointer.right && pointer.top <= p.y && p.y <= pointer.bottom;
    };
    // The code of the rectangle's corner at which the grabbed end lies. The flips tell the
    // corners apart; coordinates cannot when the line is horizontal or vertical.
    const int startCorner = (IsFlippedH() ? 2 : 0) + (IsFlippedV() ? 6 : 0);
    if (matches(Start()))
        return startCorner;
    // The opposite corner: a horizontal flip gives 2 for the start and 6 for the end.
    if (matches(End()))
        return 8 - startCorner;
    return HANDLE_NONE;
}

POINT CLineObject::ConstrainResize(POINT anchor, POINT pointer, WORD modifiers)
{
    if (!(modifiers & DRAG_KEEP_NATURAL))
        return CPlacedObject::ConstrainResize(anchor, pointer, modifiers);
    const int64_t g = std::llabs(int64_t(pointer.x) - anchor.x), h = std::llabs(int64_t(pointer.y) - anchor.y);
    POINT p = pointer;
    // Snaps to horizontal, vertical or diagonal. Distances 100 and 49 give a horizontal line; 100
    // and 50 give a diagonal of 50 by 50, since the shorter distance is used.
    if (h < g / 2) {
        p.y = anchor.y;
    } else if (g < h / 2) {
        p.x = anchor.x;
    } else {
        const int64_t m = std::min(g, h);
        auto held = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        p.x = held(pointer.x < anchor.x ? anchor.x - m : anchor.x + m);
        p.y = held(pointer.y < anchor.y ? anchor.y - m : anchor.y + m);
    }
    // The snapping is done, so the base gets no modifiers and cannot apply them again.
    return CPlacedObject::ConstrainResize(anchor, p, 0);
}

RECT CLineObject::GetRefreshRect(CRenderContext* context)
{
    LONG wx, wy;
    GetOutlineWidth(&wx, &wy);
    LONG grow = std::max(wx, wy) / 2 + 25;
    if (context)
        grow += (context->m_pixelSizeX + context->m_pixelSizeY) / 2;
    const RECT& b = m_geometry.m_bounds;
    return RECT{b.left - grow, b.top - grow, b.right + grow, b.bottom + grow};
}
