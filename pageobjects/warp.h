// Warp envelopes: four sides (top, right, bottom, left), each a line, a quadratic or
// a cubic, defined in a square of 0 .. 1000 units and fitted to the rectangle of the
// outline they bend. Points move between the left and right sides (direction 0) or
// between the top and bottom sides (direction 1); CPathObject::Warp re-curves the
// segments so that they follow the envelope.
//
// Stored forms (little-endian):
//   side, 34 bytes:      u16 kind (0 line, 1 quadratic, 2 cubic), then P0.x, P0.y,
//                        P1.x .. P3.y as i32 16.16 values (unused points as they are)
//   envelope, 138 bytes: u16 direction, then the sides top (left to right), right
//                        (top to bottom), bottom (right to left) and left (bottom to
//                        top); each side starts where the one before it ends
#pragma once

#include <string>

#include "pageobjects/transform.h"
#include "platform/base/windef.h"
#include "storage/fixed.h"

class CPathObject;

enum : WORD { WARP_SIDE_LINE = 0, WARP_SIDE_QUADRATIC = 1, WARP_SIDE_CUBIC = 2 };
enum : WORD { WARP_HORIZONTAL = 0, WARP_VERTICAL = 1 };

constexpr int WARP_SIDE_STORED_SIZE = 34;
constexpr int WARP_ENVELOPE_STORED_SIZE = 138;

class CWarpSide {
public:
    void SetLine(POINT p0, POINT p1);
    void SetQuadratic(POINT p0, POINT p1, POINT p2);
    void SetCubic(POINT p0, POINT p1, POINT p2, POINT p3);
    void Copy(const CWarpSide& source) { *this = source; }
    // Points the kind uses: 2, 3 or 4; 0 for an unknown kind.
    int PointCount() const;
    // The side's result coordinate where its other coordinate is v: x at a height
    // for vertical sides (alongY), y at a position for horizontal ones.
    Fixed Evaluate(Fixed v, bool alongY) const;

    void Store(BYTE* out) const;
    void Load(const BYTE* in);

    WORD m_kind = WARP_SIDE_LINE;
    POINT m_points[4];  // 16.16
};

class CWarpEnvelope {
public:
    void Copy(const CWarpEnvelope& source) { *this = source; }
    // The closed outline of the four sides, with an end record.
    BOOL BuildOutlinePath(CPathObject& path) const;

    void Store(BYTE* out) const;
    void Load(const BYTE* in);

    WORD m_direction = WARP_HORIZONTAL;
    CWarpSide m_sides[4];  // top, right, bottom, left
};

// An envelope prepared for drawing into one device rectangle.
class CWarpShape {
public:
    // Fits the envelope to the rectangle; nothing when it is the current one.
    void SetSourceRect(const RECT& rect);
    // From the rectangle into the envelope, in place. A zero-width (zero-height)
    // rectangle leaves the coordinate as it is.
    void MapPoint(Fixed& x, Fixed& y) const;
    // The inverse, for hit testing; where the shaping sides meet (a pointed envelope)
    // the coordinate is left as it is.
    void UnmapPoint(Fixed& x, Fixed& y) const;
    // The sides that shape the outline are lines.
    BOOL IsStraight() const;

    std::string m_name;
    CWarpEnvelope m_envelope;  // as stored, in 0 .. 1000
    CWarpEnvelope m_fitted;    // in device coordinates
    RECT m_sourceRect;
    CTransform m_transform;

private:
    // The two sides that bound a point and their values there.
    bool Bounds(Fixed x, Fixed y, Fixed& low, Fixed& high) const;
};
