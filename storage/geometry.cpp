/*
 * Maps, intersects, unites and rotates rectangles and points held as 32-bit integers. Both mapping
 * entry points send their coordinates through one shared routine, which wraps where 32 bits run
 * out. Rotation works in doubles about a centre and rounds the offsets back to integers; the
 * rectangle variant rotates four corners and then takes their bounds.
 */
#include "storage/geometry.h"

#include <algorithm>
#include <cmath>

#include "storage/fixed.h"

namespace {

LONG MapCoordinate(LONG v, WORD numerator, LONG origin, SHORT multiplier, LONG divisor, SHORT offset)
{
    // Multiplied as unsigned, so that an overflow wraps instead of being undefined.
    const LONG t = WrapSub(static_cast<LONG>(uint32_t(v) * numerator), origin);
    // Widened before multiplying, so the product cannot overflow. A product of -7 with divisor 2
    // is lowered to -8 and gives -4, where plain division would give -3.
    int64_t product = int64_t(t) * multiplier;
    // Floor division for the positive divisor: a truncating division of the
    // dividend moved down by divisor - 1.
    if (product < 0)
        product -= divisor - 1;
    return WrapAdd(static_cast<LONG>(product / divisor), offset);
}

}  // namespace

void MapRectangleFixed(MapRectangleBlock& b)
{
    RECT& r = b.rect;
    r.left = MapCoordinate(r.left, b.numeratorX, b.originX, b.multiplier, b.divisor, b.offsetX);
    r.right = MapCoordinate(r.right, b.numeratorX, b.originX, b.multiplier, b.divisor, b.offsetX);
    // Needs both edges mapped first. With numerator and multiplier 1, divisor 4 and no origin or
    // offset, edges 10 and 11 both map to 2, so right becomes 3.
    if (b.keepNonEmpty && r.right == r.left)
        ++r.right;
    r.top = MapCoordinate(r.top, b.numeratorY, b.originY, b.multiplier, b.divisor, b.offsetY);
    r.bottom = MapCoordinate(r.bottom, b.numeratorY, b.originY, b.multiplier, b.divisor, b.offsetY);
    if (b.keepNonEmpty && r.bottom == r.top)
        ++r.bottom;
}

void MapPointFixed(MapPointBlock& b)
{
    b.value = MapCoordinate(b.value, b.numerator, b.origin, b.multiplier, b.divisor, b.offset);
}

BOOL IntersectRect32(RECT& out, const RECT& r1, const RECT& r2)
{
    // Built in full before out is written, so out may be r1 or r2 itself.
    const RECT common{std::max(r1.left, r2.left), std::max(r1.top, r2.top), std::min(r1.right, r2.right),
                      std::min(r1.bottom, r2.bottom)};
    if (common.left >= common.right || common.top >= common.bottom)
        return FALSE;
    out = common;
    return TRUE;
}

void UnionRect32(RECT& out, const RECT& r1, const RECT& r2)
{
    out = RECT{std::min(r1.left, r2.left), std::min(r1.top, r2.top), std::max(r1.right, r2.right),
               std::max(r1.bottom, r2.bottom)};
}

void BoundsOfPoints(const POINT* points, int n, RECT& out)
{
    // Starts inside out, so that ordinary points replace the edges at once.
    out = RECT{INT32_MAX, INT32_MAX, INT32_MIN + 1, INT32_MIN + 1};
    for (int i = 0; i < n; ++i) {
        out.left = std::min(out.left, points[i].x);
        out.top = std::min(out.top, points[i].y);
        out.right = std::max(out.right, points[i].x);
        out.bottom = std::max(out.bottom, points[i].y);
    }
}

void RotatePoints(POINT* points, int n, POINT centre, double radians)
{
    const double angle = NormalizeAngle(radians);
    if (angle == 0)
        return;
    const double s = std::sin(angle);
    const double k = std::cos(angle);
    for (int i = 0; i < n; ++i) {
        // Both offsets are read before either coordinate is overwritten. With sine 1 and cosine 0,
        // the offset (10, 0) becomes (0, -10).
        const double dx = double(points[i].x) - centre.x;
        const double dy = double(points[i].y) - centre.y;
        points[i].x = WrapAdd(centre.x, RoundToLong(s * dy + k * dx));
        points[i].y = WrapAdd(centre.y, RoundToLong(k * dy - s * dx));
    }
}

RECT RotateRectBounds(LONG left, LONG top, LONG right, LONG bottom, double radians, POINT centre, POINT* corners)
{
    POINT own[4];
    POINT* c = corners ? corners : own;
    c[0] = POINT{left, top};
    c[1] = POINT{right, top};
    c[2] = POINT{right, bottom};
    c[3] = POINT{left, bottom};
    RotatePoints(c, 4, centre, radians);
    RECT bounds;
    BoundsOfPoints(c, 4, bounds);
    return bounds;
}

BOOL IsRectInGdiRange(const RECT& rect)
{
    // The size is tested as well as the edges: -20000 and 20000 pass as edges, but their width of
    // 40000 does not.
    auto inRange = [](int64_t v) { return v >= -31999 && v <= 31999; };
    return inRange(rect.left) && inRange(rect.top) && inRange(rect.right) && inRange(rect.bottom) &&
           inRange(int64_t(rect.right) - rect.left) && inRange(int64_t(rect.bottom) - rect.top);
}
