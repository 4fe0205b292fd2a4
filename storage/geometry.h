// Rectangle and point helpers on 32-bit document coordinates, rotation of points
// about a centre, and the fixed mapping of coordinates to the device.
#pragma once

#include "platform/base/windef.h"

// Parameters of MapRectangleFixed. Each x value v maps to
//   floor(wrap32(v * numeratorX - originX) * multiplier / divisor) + offsetX
// with a 64-bit product and a positive divisor; y likewise with the y fields.
struct MapRectangleBlock {
    RECT rect;  // replaced by the result
    LONG originX = 0;
    LONG originY = 0;
    LONG divisor = 1;
    WORD numeratorX = 1;
    WORD numeratorY = 1;
    SHORT offsetX = 0;
    SHORT offsetY = 0;
    SHORT multiplier = 1;
    SHORT keepNonEmpty = 0;  // a right (bottom) landing on left (top) moves out by one
};

// Parameters of MapPointFixed: one coordinate by the same rule.
struct MapPointBlock {
    LONG value = 0;  // replaced by the result
    LONG origin = 0;
    LONG divisor = 1;
    WORD numerator = 1;
    SHORT offset = 0;
    SHORT multiplier = 1;
};

void MapRectangleFixed(MapRectangleBlock& block);
void MapPointFixed(MapPointBlock& block);

// 0 when the rectangles do not overlap (shared edges do not), out untouched;
// else 1 with out the common part.
BOOL IntersectRect32(RECT& out, const RECT& r1, const RECT& r2);
// The bounding rectangle of both; empty rectangles take part like any other.
void UnionRect32(RECT& out, const RECT& r1, const RECT& r2);
// (min x, min y, max x, max y); with no points (0x7FFFFFFF, 0x7FFFFFFF, 0x80000001, 0x80000001).
void BoundsOfPoints(const POINT* points, int n, RECT& out);
// Rotates the points about the centre; nothing when the normalised angle is 0.
void RotatePoints(POINT* points, int n, POINT centre, double radians);
// The corners (left, top), (right, top), (right, bottom), (left, bottom) rotated
// about the centre, stored in corners[4] when given; answers their bounds.
RECT RotateRectBounds(LONG left, LONG top, LONG right, LONG bottom, double radians, POINT centre,
                      POINT* corners = nullptr);
// 1 when edges, width and height all lie within -31999..31999, so that the
// rectangle can be drawn with 16-bit device coordinates.
BOOL IsRectInGdiRange(const RECT& rect);
