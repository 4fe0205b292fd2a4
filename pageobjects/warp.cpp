/*
 * Bends outlines into an envelope by sliding points between two opposite sides. SetSourceRect must
 * run first: it fits the stored 0 .. 1000 envelope to a rectangle. MapPoint and UnmapPoint then
 * ask Bounds for the values of the two sides at the point, which Evaluate computes from a line,
 * quadratic or cubic. CPathObject::Warp walks the source records and either maps their points
 * directly, when IsStraight allows it, or gives the segments to Warper, which splits them until
 * the mapped pieces are flat enough.
 */
#include "pageobjects/warp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pageobjects/angles.h"
#include "pageobjects/path.h"
#include "pageobjects/pathwalk.h"
#include "storage/byteorder.h"

namespace {

// Coefficients below this count as zero. The solver works in whole units, where one 16.16 step is
// about 1.5e-5, so the limit lies just under the smallest difference the coordinates can express.
constexpr double kTiny = 1e-5;

// Along is the coordinate a side is looked up by and Across the one it yields, so Evaluate needs
// one body for vertical and horizontal sides.
Fixed Along(const POINT& p, bool alongY) { return alongY ? p.y : p.x; }
Fixed Across(const POINT& p, bool alongY) { return alongY ? p.x : p.y; }

// The parameter in 0 .. 1 where A3 t^3 + A2 t^2 + A1 t = s.
double SolveCubic(double m, double o, double r, double s)
{
    // m, o and r are the second, third and last control values relative to the first, which makes
    // the constant term vanish. With controls at the thirds of 0 .. 1000, A3 and A2 come out near
    // 0 and A1 is 1000, so s = 250 gives t = 0.25.
    const double A3 = 3 * (m - o) + r, A2 = 3 * (o - 2 * m), A1 = 3 * m;
    double t;
    if (std::abs(A3) < kTiny) {
        // At most quadratic (a degree-raised quadratic side, or a straight one).
        if (std::abs(A2) >= kTiny) {
            const double disc = A1 * A1 + 4 * A2 * s;
            if (disc < 0) {
                // Without a real root the vertex of the parabola is the parameter that comes
                // closest to s.
                t = -A1 / (2 * A2);
            } else {
                const double root = std::sqrt(disc);
                const double t1 = (-A1 + root) / (2 * A2), t2 = (-A1 - root) / (2 * A2);
                const bool in1 = t1 >= 0 && t1 <= 1, in2 = t2 >= 0 && t2 <= 1;
                // If just one root lies in 0 .. 1 it is the answer; if both or neither do, the one
                // nearer the middle of the side is taken.
                if (in1 != in2)
                    t = in1 ? t1 : t2;
                else
                    t = std::abs(t1 - 0.5) <= std::abs(t2 - 0.5) ? t1 : t2;
            }
        } else if (std::abs(A1) >= kTiny) {
            t = s / A1;
        } else {
            // All coefficients vanish, so the side does not move along this axis and no parameter
            // is better than another; the middle is used.
            t = 0.5;
        }
    } else {
        // Divided by A3 the equation reads t^3 + w t^2 + c t - s / A3 = 0. The sign of D tells
        // whether it has one real root, found with a cube root, or three, found with a cosine.
        const double w = A2 / A3, c = A1 / A3;
        const double Q = (w * w - 3 * c) / 9;
        const double P = ((2 * w * w - 9 * c) * w + 27 * (-s) / A3) / 54;
        const double D = P * P - Q * Q * Q;
        if (D >= 0) {
            // Adding the two magnitudes and setting the sign afterwards avoids the loss of digits
            // that subtracting nearly equal numbers would bring. K is 0 only when P and D are both
            // 0, and the test below then avoids dividing by it.
            double K = std::cbrt(std::sqrt(D) + std::abs(P));
            if (P > 0)
                K = -K;
            t = K + (K != 0 ? Q / K : 0) - w / 3;
        } else {
            // D below 0 implies Q above 0, so the power and the root are defined. The clamp keeps
            // a rounding error from pushing the argument outside the domain of acos, which would
            // give NaN.
            const double theta = std::acos(std::clamp(P * std::pow(Q, -1.5), -1.0, 1.0)) / 3;
            const double k = -2 * std::sqrt(Q);
            const double roots[3] = {k * std::cos(theta + 2 * M_PI / 3) - w / 3, k * std::cos(theta) - w / 3,
                                     k * std::cos(theta - 2 * M_PI / 3) - w / 3};
            // Of the three real roots the one nearest 0.5 wins, the same preference as in the
            // quadratic case.
            t = std::abs(roots[0] - 0.5) <= std::abs(roots[1] - 0.5) ? roots[0] : roots[1];
            if (std::abs(roots[2] - 0.5) < std::abs(t - 0.5))
                t = roots[2];
        }
    }
    // Written as a negated test so that NaN also ends up at 0.
    if (!(t >= 0))
        t = 0;
    return std::min(t, 1.0);
}

struct Pt {
    Fixed x, y;
};

Pt Mid(Pt a, Pt b) { return {FixedMidpoint(a.x, b.x), FixedMidpoint(a.y, b.y)}; }

}  // namespace

// ---- Sides ----

void CWarpSide::SetLine(POINT p0, POINT p1)
{
    // The points a kind does not use keep their former values; PointCount keeps them out of the
    // fitting, but Store still writes all four.
    m_kind = WARP_SIDE_LINE;
    m_points[0] = p0;
    m_points[1] = p1;
}

void CWarpSide::SetQuadratic(POINT p0, POINT p1, POINT p2)
{
    m_kind = WARP_SIDE_QUADRATIC;
    m_points[0] = p0;
    m_points[1] = p1;
    m_points[2] = p2;
}

void CWarpSide::SetCubic(POINT p0, POINT p1, POINT p2, POINT p3)
{
    m_kind = WARP_SIDE_CUBIC;
    m_points[0] = p0;
    m_points[1] = p1;
    m_points[2] = p2;
    m_points[3] = p3;
}

int CWarpSide::PointCount() const
{
    switch (m_kind) {
    case WARP_SIDE_LINE: return 2;
    case WARP_SIDE_QUADRATIC: return 3;
    case WARP_SIDE_CUBIC: return 4;
    default: return 0;
    }
}

Fixed CWarpSide::Evaluate(Fixed v, bool alongY) const
{
    const POINT* p = m_points;
    switch (m_kind) {
    case WARP_SIDE_LINE: {
        const Fixed c0 = Along(p[0], alongY), c1 = Along(p[1], alongY);
        const Fixed r0 = Across(p[0], alongY), r1 = Across(p[1], alongY);
        // Equal along-coordinates would divide by zero, and equal across-coordinates need no
        // interpolation. Unlike the curves, a line is extended beyond its ends when v lies outside
        // them.
        if (c0 == c1 || r0 == r1)
            return r0;
        return r0 + MulDiv64(v - c0, r1 - r0, c1 - c0);
    }
    case WARP_SIDE_QUADRATIC: {
        Pt q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = {Along(p[k], alongY), Across(p[k], alongY)};
        // The bisection below decides by comparing v with the middle point, which works only if
        // the along-coordinate rises from q[0] to q[2]. Bottom and left sides are stored running
        // backwards, so their ends are swapped here.
        if (q[0].x > q[2].x || (q[0].x == q[2].x && q[0].y > q[2].y))
            std::swap(q[0], q[2]);
        if (v <= q[0].x)
            return q[0].y;
        if (v >= q[2].x)
            return q[2].y;
        Pt c = q[0];
        for (int guard = 0; guard < 64; ++guard) {
            // One de Casteljau step: m01, c and m12 are the new control points of the two halves,
            // and c lies on the curve.
            const Pt m01 = {FixedMidpoint(q[0].x, q[1].x + 1), FixedMidpoint(q[0].y, q[1].y + 1)};
            const Pt m12 = {FixedMidpoint(q[1].x, q[2].x + 1), FixedMidpoint(q[1].y, q[2].y + 1)};
            c = {FixedMidpoint(m01.x, m12.x + 1), FixedMidpoint(m01.y, m12.y + 1)};
            // Within 3 / 65536 of a unit is close enough. The guard count ends the loop when
            // rounding keeps c from getting that near.
            if (std::llabs(int64_t(c.x) - v) <= 3)
                break;
            if (v < c.x) {
                q[1] = m01;
                q[2] = c;
            } else {
                q[0] = c;
                q[1] = m12;
            }
        }
        return c.y;
    }
    case WARP_SIDE_CUBIC: {
        const Fixed a0 = Along(p[0], alongY), a3 = Along(p[3], alongY);
        // A v beyond the ends takes the value at the nearer end, since the solver looks for a
        // parameter within the side only.
        v = std::clamp(v, std::min(a0, a3), std::max(a0, a3));
        const double u0 = a0 / 65536.0;
        const double t = SolveCubic(Along(p[1], alongY) / 65536.0 - u0, Along(p[2], alongY) / 65536.0 - u0,
                                    a3 / 65536.0 - u0, v / 65536.0 - u0);
        const double b0 = Across(p[0], alongY) / 65536.0, b1 = Across(p[1], alongY) / 65536.0;
        const double b2 = Across(p[2], alongY) / 65536.0, b3 = Across(p[3], alongY) / 65536.0;
        // The Bezier polynomial in Horner form, applied to the across-coordinates at the parameter
        // found from the along-coordinates.
        const double value = ((((b1 - b2) * 3 - b0 + b3) * t + (b2 - 2 * b1 + b0) * 3) * t + (b1 - b0) * 3) * t + b0;
        // Converting a double outside the integer range is undefined, so the value is limited
        // first.
        return static_cast<Fixed>(std::clamp(value * 65536, -2147483647.0, 2147483647.0));
    }
    default: return v;
    }
}

void CWarpSide::Store(BYTE* out) const
{
    PutWord(out, m_kind);
    for (int k = 0; k < 4; ++k) {
        // Point k takes 8 bytes after the kind word: point 3 has x at offset 26 and y at 30, which
        // ends the side at 34.
        PutLong(out + 2 + 8 * k, m_points[k].x);
        PutLong(out + 6 + 8 * k, m_points[k].y);
    }
}

void CWarpSide::Load(const BYTE* in)
{
    m_kind = GetWord(in);
    for (int k = 0; k < 4; ++k) {
        m_points[k].x = GetLong(in + 2 + 8 * k);
        m_points[k].y = GetLong(in + 6 + 8 * k);
    }
}

// ---- Envelopes ----

BOOL CWarpEnvelope::BuildOutlinePath(CPathObject& path) const
{
    // Only the first side contributes its start point. The others continue from the current end of
    // the path, so the outline is right only while each side begins where the one before it ends.
    path.RemoveAll();
    const POINT& start = m_sides[0].m_points[0];
    BOOL ok = path.MoveTo(start.x, start.y);
    for (const CWarpSide& side : m_sides) {
        const POINT* p = side.m_points;
        switch (side.m_kind) {
        case WARP_SIDE_LINE: ok = ok && path.LineTo(p[1].x, p[1].y); break;
        case WARP_SIDE_QUADRATIC: ok = ok && path.QuadTo(p[1].x, p[1].y, p[2].x, p[2].y); break;
        case WARP_SIDE_CUBIC: ok = ok && path.CurveTo(p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y); break;
        default: break;
        }
    }
    return ok && path.AddClose() && path.AddEnd();
}

void CWarpEnvelope::Store(BYTE* out) const
{
    PutWord(out, m_direction);
    for (int i = 0; i < 4; ++i)
        m_sides[i].Store(out + 2 + WARP_SIDE_STORED_SIZE * i);
}

void CWarpEnvelope::Load(const BYTE* in)
{
    m_direction = GetWord(in);
    for (int i = 0; i < 4; ++i)
        m_sides[i].Load(in + 2 + WARP_SIDE_STORED_SIZE * i);
}

// ---- Fitted shapes ----

void CWarpShape::SetSourceRect(const RECT& r)
{
    // The fit is keyed by the rectangle alone: after a change to m_envelope, m_fitted stays as it
    // was until a different rectangle is set.
    if (r.left == m_sourceRect.left && r.top == m_sourceRect.top && r.right == m_sourceRect.right &&
        r.bottom == m_sourceRect.bottom)
        return;
    m_sourceRect = r;
    m_transform.SetIdentity();
    // Scaling comes before translation, or the offset would be scaled too. A width of 250 gives
    // the factor 0.25, so with left = 40 the envelope's x = 500 lands on 125 + 40 = 165.
    m_transform.Scale(static_cast<Fixed>(0.001 * (r.right - r.left) * 65536),
                      static_cast<Fixed>(0.001 * (r.bottom - r.top) * 65536));
    m_transform.Translate(static_cast<Fixed>(uint32_t(r.left) << 16), static_cast<Fixed>(uint32_t(r.top) << 16));
    // Each fit starts again from the stored envelope, so rounding does not build up from one
    // rectangle to the next.
    m_fitted.Copy(m_envelope);
    for (CWarpSide& side : m_fitted.m_sides) {
        for (int k = 0; k < side.PointCount(); ++k) {
            Fixed x = side.m_points[k].x, y = side.m_points[k].y;
            m_transform.MapPoint(x, y);
            side.m_points[k] = POINT{x, y};
        }
    }
}

bool CWarpShape::Bounds(Fixed x, Fixed y, Fixed& low, Fixed& high) const
{
    // 64 bits hold the shifted edges and the margins below without overflow.
    const int64_t L = int64_t(m_sourceRect.left) << 16, T = int64_t(m_sourceRect.top) << 16;
    const int64_t R = int64_t(m_sourceRect.right) << 16, B = int64_t(m_sourceRect.bottom) << 16;
    const int64_t W = R - L, H = B - T;
    // Points up to half a width or height outside the rectangle are still accepted. For edges at
    // 100 and 300 that means x from 0 to 400; a point farther out is left unmapped by both
    // callers.
    if (x < L - W / 2 || x > R + W / 2 || y < T - H / 2 || y > B + H / 2)
        return false;
    switch (m_fitted.m_direction) {
    case WARP_HORIZONTAL:
        low = m_fitted.m_sides[3].Evaluate(y, true);
        high = m_fitted.m_sides[1].Evaluate(y, true);
        return true;
    case WARP_VERTICAL:
        low = m_fitted.m_sides[0].Evaluate(x, false);
        high = m_fitted.m_sides[2].Evaluate(x, false);
        return true;
    default: return false;
    }
}

void CWarpShape::MapPoint(Fixed& x, Fixed& y) const
{
    Fixed low, high;
    if (!Bounds(x, y, low, high))
        return;
    // The point keeps its relative place between the sides. With edges 100 and 300, x = 150 is a
    // quarter of the way; if the sides stand at 120 and 200 at this height, it moves to 120 + 50 *
    // 80 / 200 = 140.
    if (m_fitted.m_direction == WARP_HORIZONTAL) {
        const LONG W = WrapSub(m_sourceRect.right << 16, m_sourceRect.left << 16);
        if (W != 0)
            x = low + MulDiv64(x - (m_sourceRect.left << 16), high - low, W);
    } else {
        const LONG H = WrapSub(m_sourceRect.bottom << 16, m_sourceRect.top << 16);
        if (H != 0)
            y = low + MulDiv64(y - (m_sourceRect.top << 16), high - low, H);
    }
}

void CWarpShape::UnmapPoint(Fixed& x, Fixed& y) const
{
    Fixed low, high;
    if (!Bounds(x, y, low, high) || low == high)
        return;
    // Only the coordinate that MapPoint changes is tested. A point outside the two sides is
    // returned unchanged, and min and max allow for sides that have crossed.
    Fixed& moved = m_fitted.m_direction == WARP_HORIZONTAL ? x : y;
    if (moved < std::min(low, high) || moved > std::max(low, high))
        return;
    if (m_fitted.m_direction == WARP_HORIZONTAL) {
        const LONG W = WrapSub(m_sourceRect.right << 16, m_sourceRect.left << 16);
        // Reverses the example in MapPoint: 140 goes back to 100 + 20 * 200 / 80 = 150. The
        // divisor cannot be 0, because equal sides returned above.
        x = (m_sourceRect.left << 16) + MulDiv64(x - low, W, high - low);
    } else {
        const LONG H = WrapSub(m_sourceRect.bottom << 16, m_sourceRect.top << 16);
        y = (m_sourceRect.top << 16) + MulDiv64(y - low, H, high - low);
    }
}

BOOL CWarpShape::IsStraight() const
{
    // The kinds are read from the stored envelope, which fitting does not alter. Only the two
    // sides that Bounds uses for the direction matter in the first two cases.
    const CWarpSide* s = m_envelope.m_sides;
    switch (m_envelope.m_direction) {
    case WARP_HORIZONTAL: return s[1].m_kind == WARP_SIDE_LINE && s[3].m_kind == WARP_SIDE_LINE;
    case WARP_VERTICAL: return s[0].m_kind == WARP_SIDE_LINE && s[2].m_kind == WARP_SIDE_LINE;
    case 2:
        return s[0].m_kind == WARP_SIDE_LINE && s[1].m_kind == WARP_SIDE_LINE && s[2].m_kind == WARP_SIDE_LINE &&
               s[3].m_kind == WARP_SIDE_LINE;
    default: return 1;
    }
}

// ---- Warped outlines ----

namespace {

// Splits curves in source coordinates and maps the control points anew at each level, because
// halving an already mapped curve would not bring it any closer to the envelope.
class Warper {
public:
    Warper(const CWarpShape& shape, CPathObject& target) : m_shape(shape), m_target(target) {}

    Pt Map(Pt p) const
    {
        m_shape.MapPoint(p.x, p.y);
        return p;
    }

    bool Cubic(Pt p0, Pt p1, Pt p2, Pt p3, int depth)
    {
        const Pt m0 = Map(p0), m1 = Map(p1), m2 = Map(p2), m3 = Map(p3);
        if (depth >= 20 || IsFlat(m0, m1, m2, m3))
            return m_target.CurveTo(m1.x, m1.y, m2.x, m2.y, m3.x, m3.y);
        // Both halves share mid, so the mapped pieces join without a gap, and doing the first half
        // first keeps the segments in drawing order. The depth limit of 20 ends the recursion
        // where flatness is never reached.
        const Pt a = Mid(p0, p1), b = Mid(p1, p2), c = Mid(p2, p3);
        const Pt ab = Mid(a, b), bc = Mid(b, c), mid = Mid(ab, bc);
        return Cubic(p0, a, ab, mid, depth + 1) && Cubic(mid, bc, c, p3, depth + 1);
    }

    bool Line(Pt from, Pt to, bool straight)
    {
        if (straight) {
            const Pt m = Map(to);
            return m_target.LineTo(m.x, m.y);
        }
        // Raises the line to a cubic with its control points at the thirds, so that it can be
        // split and bent like any other curve.
        const Pt c1{FixedTwoThirds(from.x, to.x), FixedTwoThirds(from.y, to.y)};
        const Pt c2{FixedTwoThirds(to.x, from.x), FixedTwoThirds(to.y, from.y)};
        return Cubic(from, c1, c2, to, 0);
    }

private:
    static bool IsFlat(Pt p0, Pt p1, Pt p2, Pt p3)
    {
        const int64_t dx = std::llabs(int64_t(p3.x) - p0.x), dy = std::llabs(int64_t(p3.y) - p0.y);
        // A piece whose ends are less than 5 units apart both ways is accepted whatever its shape.
        // Longer ones need their first and last control legs within two degrees of the chord.
        if ((dx >> 16) < 5 && (dy >> 16) < 5)
            return true;
        const Fixed chord = Atan2Fixed(p3.y - p0.y, p3.x - p0.x);
        const Fixed first = Atan2Fixed(p1.y - p0.y, p1.x - p0.x);
        const Fixed last = Atan2Fixed(p3.y - p2.y, p3.x - p2.x);
        constexpr int64_t kTwoDegrees = 2 * FIXED_ONE;
        return std::llabs(int64_t(first) - chord) < kTwoDegrees && std::llabs(int64_t(last) - chord) < kTwoDegrees;
    }

    const CWarpShape& m_shape;
    CPathObject& m_target;
};

}  // namespace

BOOL CPathObject::Warp(const CWarpShape& shape, CPathObject* target, CPathObject* source)
{
    if (!source)
        return FALSE;
    CPathObject scratch;
    // Without a target the result is gathered in scratch, because source is still being read. A
    // target must not be the source itself, since it is emptied before the walk.
    CPathObject& out = target ? *target : scratch;
    out.RemoveAll();
    out.m_outlineOnly = source->m_outlineOnly;
    const bool straight = shape.IsStraight();
    Warper warper(shape, out);
    CPathRecordWalker walk(*source);
    // Both are kept in unwarped source coordinates; Line and Cubic do their own mapping.
    Pt current{0, 0}, start{0, 0};
    bool ok = true;
    while (ok && walk.Next()) {
        const int n = walk.PointCount();
        Pt p[3];
        for (int k = 0; k < n; ++k)
            p[k] = {walk.X(k), walk.Y(k)};
        switch (walk.Opcode()) {
        case PATH_MOVE: {
            const Pt m = warper.Map(p[0]);
            ok = out.MoveTo(m.x, m.y);
            start = p[0];
            break;
        }
        case PATH_LINE: ok = warper.Line(current, p[0], straight); break;
        case PATH_QUAD:
            if (straight) {
                const Pt k = warper.Map(p[0]), e = warper.Map(p[1]);
                ok = out.QuadTo(k.x, k.y, e.x, e.y);
            } else {
                // Raises the quadratic to a cubic, each new control point being two parts the old
                // control point and one part the nearer end.
                const Pt c1{FixedTwoThirds(p[0].x, current.x), FixedTwoThirds(p[0].y, current.y)};
                const Pt c2{FixedTwoThirds(p[0].x, p[1].x), FixedTwoThirds(p[0].y, p[1].y)};
                ok = warper.Cubic(current, c1, c2, p[1], 0);
            }
            break;
        case PATH_CUBIC:
            if (straight) {
                const Pt a = warper.Map(p[0]), b = warper.Map(p[1]), e = warper.Map(p[2]);
                ok = out.CurveTo(a.x, a.y, b.x, b.y, e.x, e.y);
            } else {
                ok = warper.Cubic(current, p[0], p[1], p[2], 0);
            }
            break;
        case PATH_CLOSE:
            // The edge that closing would add is straight, so it is written out as a warped
            // segment first. Outline-only paths, and figures already back at their start, get no
            // such edge.
            if (!source->m_outlineOnly && (current.x != start.x || current.y != start.y))
                ok = warper.Line(current, start, straight);
            ok = ok && out.AddClose();
            current = start;
            continue;
        default: break;
        }
        if (n > 0)
            current = p[n - 1];
    }
    // A malformed record discards everything written so far rather than leaving a truncated
    // outline; only a complete walk gets its end record.
    if (walk.IsInvalid()) {
        out.RemoveAll();
        ok = false;
    } else if (ok) {
        ok = out.AddEnd();
    }
    out.m_offsetMode = straight ? 0 : 1;
    if (!target)
        CPathObject::MoveFrom(&scratch, source);
    return ok ? TRUE : FALSE;
}
