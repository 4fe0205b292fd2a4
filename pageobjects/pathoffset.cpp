/*
 * Moves each subpath sideways by a fixed distance and writes what survives as closed rings. Offset
 * feeds the source's records to an OffsetEngine, which gathers one subpath between Begin and
 * Finish; Finish then splits curves, shifts, joins, cuts and filters in that order, each step
 * working on what the one before left in the shared segment array. Segments are linked by index
 * into rings, so a loop is cut off by exchanging two links. The source's orientation and polyline
 * are taken before the segments are shifted in place, because the filters compare the finished
 * rings with them.
 */
#include "pageobjects/pathoffset.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pageobjects/angles.h"
#include "pageobjects/path.h"
#include "pageobjects/pathwalk.h"

// The quotient is held at the largest magnitude of its sign when it would not fit or the divisor
// is 0. A dividend of 1.0 over a raw divisor of 3 passes, since twice the rounded whole part, 2,
// is below 3; over a raw 2 the result would be 2^31 and saturates. The negative bound is
// 0x80000001, so that it can be negated.
Fixed FixedDivSaturate(Fixed a, Fixed b)
{
    const int64_t A = std::llabs(int64_t(a));
    const int64_t B = std::llabs(int64_t(b));
    const bool fits = B != 0 && (B >= FIXED_ONE || (A < 0x3FFF8000 && 2 * ((A + 0x8000) >> 16) < B));
    if (fits)
        return FixedDiv(a, b);
    return (a < 0) == (b < 0) ? Fixed(0x7FFFFFFF) : Fixed(0x80000001);
}

namespace {

// Turns on the box table in CutLoops and the grid in CloserToSourceThan. The slower ways apply the
// same tests pair by pair and edge by edge, and both have to keep giving the same outline.
bool g_indexes = true;

constexpr Fixed kFullTurn = ANGLE_FULL_TURN;
constexpr Fixed kHalfTurn = ANGLE_HALF_TURN;
constexpr WORD kNone = 0xFFFF;

// Points are compared exactly. Gaps, joints and shared ends are recognised by equality, so a point
// that two segments share must be copied, not computed twice.
struct Pt {
    Fixed x = 0, y = 0;
    bool operator==(const Pt&) const = default;
};

Pt Mid(Pt a, Pt b) { return {FixedMidpoint(a.x, b.x), FixedMidpoint(a.y, b.y)}; }
Pt Lerp(Pt a, Pt b, Fixed t) { return {a.x + FixedMul(b.x - a.x, t), a.y + FixedMul(b.y - a.y, t)}; }
Fixed Direction(Pt from, Pt to) { return Atan2Fixed(to.y - from.y, to.x - from.x); }

// The result lies from 0 up to, but not including, a full turn. The remainder of a negative angle
// is negative, hence the correction: -90 degrees becomes 270.
Fixed Normalize360(Fixed a)
{
    int64_t v = a % int64_t(kFullTurn);
    if (v < 0)
        v += kFullTurn;
    return static_cast<Fixed>(v);
}

// The result lies above -180 and up to 180 degrees, so 270 becomes -90 and the sign tells which
// way a turn goes.
Fixed Normalize180(Fixed a)
{
    Fixed v = Normalize360(a);
    return v > kHalfTurn ? v - kFullTurn : v;
}

// A segment of an offset ring: a cubic P0 .. P3, or in the line variant the line
// from P0 to P3. The start angle points backward out of the start, the end angle
// along the travel at the end.
struct Segment {
    // Index of the following segment in the ring, kNone until Finish or an insertion links it.
    WORD next = kNone;
    Pt p[4];
    Fixed start = 0;
    Fixed end = 0;
};

struct Box {
    Fixed left, top, right, bottom;
};

Box BoundsOf(const Pt* p, int n)
{
    Box b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        b.left = std::min(b.left, p[i].x);
        b.right = std::max(b.right, p[i].x);
        b.top = std::min(b.top, p[i].y);
        b.bottom = std::max(b.bottom, p[i].y);
    }
    return b;
}

bool Overlap(const Box& a, const Box& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Taken in 64 bits because a box may be wider than a Fixed can say: from -20000 to 20000 is 40000,
// above the 16.16 range.
int64_t Width(const Box& b) { return int64_t(b.right) - b.left; }
int64_t Height(const Box& b) { return int64_t(b.bottom) - b.top; }

// A crossing: the parameter on each of the two segments, 16.16 in 0 .. 1.0.
struct Crossing {
    Fixed first, second;
};

// A piece of a segment in the crossing search.
struct HalfSegment {
    Pt p[4];
    Box box;
    Fixed lo, hi;
};

// Four records a level; the pool the search may use.
constexpr int kCrossingDepth = 68 / 4;

// One engine serves all subpaths of a path, with distance, miter limit and variant fixed for its
// life. Segments are only appended during a subpath, so an index stays valid throughout, while a
// reference into the array does not survive an append.
class OffsetEngine {
public:
    OffsetEngine(Fixed distance, Fixed miterLimit, bool lines)
        : m_d(distance),
          m_miter(miterLimit),
          m_lines(lines),
          m_max(lines ? OFFSET_MAX_LINE_SEGMENTS : OFFSET_MAX_CURVE_SEGMENTS)
    {}

    void Begin(Pt start)
    {
        m_segments.clear();
        m_rings.clear();
        m_first = m_current = start;
    }

    void AddLine(Pt to)
    {
        // In the line variant straight and quadratic records only move the current point on; the
        // segments come from cubics and from the closing line.
        if (!m_lines)
            AddSegment(MakeLine(m_current, to));
        m_current = to;
    }

    void AddQuadratic(Pt k, Pt to)
    {
        if (!m_lines) {
            // The same curve raised to a cubic: each control lies two thirds of the way from its
            // end to the quadratic's control. Along one axis, 0, 3, 6 becomes 0, 2, 4, 6.
            const Pt c1{FixedTwoThirds(k.x, m_current.x), FixedTwoThirds(k.y, m_current.y)};
            const Pt c2{FixedTwoThirds(k.x, to.x), FixedTwoThirds(k.y, to.y)};
            AddCubicSegment(m_current, c1, c2, to);
        }
        m_current = to;
    }

    void AddCubic(Pt c1, Pt c2, Pt to)
    {
        AddCubicSegment(m_current, c1, c2, to);
        m_current = to;
    }

    bool Finish(CPathObject& target)
    {
        // Every subpath is treated as closed. An open one gets a straight segment back to its
        // start, since the links below join the last segment to the first.
        if (m_current != m_first)
            AddSegment(MakeLine(m_current, m_first));
        // A subpath that never leaves its first point has nothing to shift; it writes nothing and
        // counts as a success.
        if (m_segments.empty())
            return true;
        const WORD n = static_cast<WORD>(m_segments.size());
        for (WORD i = 0; i < n; ++i)
            m_segments[i].next = static_cast<WORD>((i + 1) % n);
        // Segment 0 heads the ring. Splitting and joining insert after a segment and never unlink
        // one, so their walks can rely on coming back to 0.
        m_rings.push_back(0);
        const int orientation = Orientation(0);
        TraceSource();
        if (!m_lines)
            SplitWhereNeeded();
        // This has to come before JoinCorners, whose lines are built from shifted ends and must
        // not be shifted again.
        for (Segment& s : m_segments)
            OffsetSegment(s);
        JoinCorners();
        CutLoops();
        // A subpath of no orientation (a symmetric figure-eight) has no loop to prefer:
        // all of them are kept.
        std::vector<WORD> kept, hugging;
        for (WORD head : m_rings) {
            // A loop running against the source's orientation is dropped. A ring whose own
            // orientation comes out as 0 cannot be judged and stays in.
            const int o = Orientation(head);
            if (orientation == 0 || o == orientation || o == 0)
                (HugsSource(head) ? hugging : kept).push_back(head);
        }
        // A loop cut off at a corner that opens away from the offset side keeps the
        // subpath's orientation but comes closer to the source than the distance: it
        // is not part of the outline. Should every ring do so, they are all written.
        if (kept.empty())
            kept = hugging;
        // Joins at corners that hardly turn leave loops of next to no area on the outline
        // (a tenth of a pixel across): they go, unless nothing else is left.
        std::vector<WORD> sized;
        for (WORD head : kept)
            if (!IsSliver(head))
                sized.push_back(head);
        if (!sized.empty())
            kept.swap(sized);
        bool ok = true;
        for (WORD head : kept)
            ok = Emit(head, target) && ok;
        return ok;
    }

private:
    Segment MakeLine(Pt a, Pt b) const
    {
        Segment s;
        s.p[0] = a;
        s.p[3] = b;
        // Both controls in the middle mark a cubic as straight, which TraceSource looks for to get
        // by with one point.
        s.p[1] = s.p[2] = m_lines ? b : Mid(a, b);
        if (m_lines)
            s.p[1] = a;
        const Fixed dir = Direction(a, b);
        s.start = dir - kHalfTurn;
        s.end = dir;
        return s;
    }

    static void SetAngles(Segment& s, const Pt* q)
    {
        // From the first control point distinct from the start back to it, and from
        // the last one distinct from the end to it.
        int k = 1;
        // The search ends at q[3] at the latest, so a cubic with both controls on its start takes
        // the direction of its chord.
        while (k < 3 && q[k] == q[0])
            ++k;
        s.start = Direction(q[k], q[0]);
        int j = 2;
        while (j > 0 && q[j] == q[3])
            --j;
        s.end = Direction(q[j], q[3]);
    }

    void AddCubicSegment(Pt p0, Pt p1, Pt p2, Pt p3)
    {
        // Four equal points give no direction to shift along.
        if (p0 == p1 && p1 == p2 && p2 == p3)
            return;
        if (m_lines) {
            AddBentCubic(p0, p1, p2, p3, 0);
            return;
        }
        Segment s;
        const Pt q[4] = {p0, p1, p2, p3};
        SetAngles(s, q);
        s.p[0] = p0;
        s.p[1] = p1;
        s.p[2] = p2;
        s.p[3] = p3;
        AddSegment(s);
    }

    // A cubic of a bent outline as the line from its start to its end, whose ends move out
    // square to the cubic's own directions there. Where those turn away from the line by
    // more than kBend, the line so moved would come closer to the source than the distance
    // (by its cosine), and the cubic goes in as its halves, each again.
    void AddBentCubic(Pt p0, Pt p1, Pt p2, Pt p3, int depth)
    {
        // For a quarter circle the end directions differ from the chord by 45 degrees, after one
        // halving by about 22.5 and after two by about 11.25, so it becomes four lines. Four
        // levels allow at most 16 lines per cubic. The cosine of 15 degrees is about 0.966, which
        // leaves a line within the bend above the 0.9 of the distance that HugsSource asks for.
        constexpr Fixed kBend = 15 * FIXED_ONE;
        constexpr int kDepth = 4;
        Segment s;
        const Pt q[4] = {p0, p1, p2, p3};
        SetAngles(s, q);
        const Box box = BoundsOf(q, 4);
        if (depth < kDepth && (Width(box) >= FIXED_ONE || Height(box) >= FIXED_ONE)) {
            // A piece that ends where it starts has no chord direction; its end direction takes
            // that place, so the start alone decides.
            const Fixed chord = p0 == p3 ? s.end : Direction(p0, p3);
            const Fixed away = std::max(std::abs(Normalize180(s.start + kHalfTurn - chord)),
                                        std::abs(Normalize180(s.end - chord)));
            if (away > kBend) {
                const Pt m01 = Mid(p0, p1), m12 = Mid(p1, p2), m23 = Mid(p2, p3);
                const Pt m012 = Mid(m01, m12), m123 = Mid(m12, m23), c = Mid(m012, m123);
                AddBentCubic(p0, m01, m012, c, depth + 1);
                AddBentCubic(c, m123, m23, p3, depth + 1);
                return;
            }
        }
        s.p[0] = s.p[1] = p0;
        s.p[2] = s.p[3] = p3;
        AddSegment(s);
    }

    // Gives kNone both for a segment without extent and for a full array, so a caller can only
    // tell that nothing was added. A cubic that returns to its start is kept if a control lies
    // elsewhere; in the line variant equal ends are enough to drop it. The limit has to keep
    // indices below kNone.
    WORD AddSegment(const Segment& s)
    {
        if (s.p[0] == s.p[3] && (m_lines || (s.p[1] == s.p[0] && s.p[2] == s.p[0])))
            return kNone;
        if (LONG(m_segments.size()) >= m_max)
            return kNone;
        m_segments.push_back(s);
        return static_cast<WORD>(m_segments.size() - 1);
    }

    // Appends a segment and links it after the given one; kNone when the array is full.
    WORD InsertAfter(WORD after, const Segment& s)
    {
        const WORD index = AddSegment(s);
        if (index == kNone)
            return kNone;
        // The new segment must take over the old successor first; in the other order it would be
        // linked to itself.
        m_segments[index].next = m_segments[after].next;
        m_segments[after].next = index;
        return index;
    }

    // Simplifies a cubic without moving its ends, so neighbours stay joined. One under 3.0 in both
    // directions becomes straight, and controls less than half a unit apart on both axes are
    // merged, which OffsetSegment then handles as a single control.
    static void Tidy(Segment& s)
    {
        const Box box = BoundsOf(s.p, 4);
        if (Width(box) < 3 * FIXED_ONE && Height(box) < 3 * FIXED_ONE) {
            s.p[1] = s.p[2] = Mid(s.p[0], s.p[3]);
        } else if (std::llabs(int64_t(s.p[1].x) - s.p[2].x) <= 0x7FFF &&
                   std::llabs(int64_t(s.p[1].y) - s.p[2].y) <= 0x7FFF) {
            s.p[1] = s.p[2] = Mid(s.p[1], s.p[2]);
        }
    }

    bool NeedsSplit(const Segment& s) const
    {
        const Box box = BoundsOf(s.p, 4);
        if (Width(box) < FIXED_ONE && Height(box) < FIXED_ONE)
            return false;
        // The second differences at both ends of the control polygon tell whether the curvature
        // term reverses on this axis: 0, 10, 0, 10 gives -20 and 20, a change, while 0, 10, 20, 30
        // gives 0 and 0. Both axes must reverse before the curve is split for it.
        auto changesSign = [](Fixed v0, Fixed v1, Fixed v2, Fixed v3) {
            const int64_t a = int64_t(v0) - 2 * int64_t(v1) + v2;
            const int64_t b = int64_t(v1) - 2 * int64_t(v2) + v3;
            return a != 0 && b != 0 && (a < 0) != (b < 0);
        };
        if (changesSign(s.p[0].x, s.p[1].x, s.p[2].x, s.p[3].x) && changesSign(s.p[0].y, s.p[1].y, s.p[2].y, s.p[3].y))
            return true;
        // A straight segment gives 180, since the start angle points backward; a bend of +90 gives
        // 90 and one of -90 gives 270. The two tests therefore pick curves that bend by more than
        // 60 degrees and are shifted toward their inner side.
        const Fixed turn = Normalize360(s.start - s.end);
        return ((turn >> 16) < 120 && m_d < 0) || (turn > 240 * FIXED_ONE && m_d > 0);
    }

    void SplitWhereNeeded()
    {
        WORD i = 0;
        size_t guard = 0;
        do {
            // The first half is tested again until it passes, then the walk goes on to the second
            // half. The guard bounds the splits of the whole subpath.
            while (NeedsSplit(m_segments[i]) && ++guard < size_t(m_max) * 4) {
                Segment& s = m_segments[i];
                const Pt m01 = Mid(s.p[0], s.p[1]), m12 = Mid(s.p[1], s.p[2]), m23 = Mid(s.p[2], s.p[3]);
                const Pt m012 = Mid(m01, m12), m123 = Mid(m12, m23), c = Mid(m012, m123);
                // Both halves get the same tangent at the middle, so OffsetSegment shifts the two
                // copies of c alike and JoinCorners finds no gap there. When the two points around
                // c coincide they have no direction, and the end angle is used.
                const Fixed tangent = m012 == m123 ? s.end : Direction(m012, m123);
                Segment second;
                second.p[0] = c;
                second.p[1] = m123;
                second.p[2] = m23;
                second.p[3] = s.p[3];
                second.start = tangent - kHalfTurn;
                second.end = s.end;
                if (InsertAfter(i, second) == kNone)
                    break;
                // Fetched anew because InsertAfter may have moved the array and left s dangling.
                Segment& first = m_segments[i];
                first.p[1] = m01;
                first.p[2] = m012;
                first.p[3] = c;
                first.end = tangent;
            }
            i = m_segments[i].next;
        } while (i != 0);
    }

    // Moves a point along the bisector of its two sides, alpha and beta, far enough to lie the
    // distance away from both. For a line from (0, 0) to (10, 0) and a distance of 2, the start
    // has sides -180 and 0, so the bisector is -90, the sine 1, and the point goes to (0, -2).
    // Where the sides make a right angle the sine is about 0.707 and the point moves about 1.41
    // times the distance. Sides that coincide leave it in place.
    void OffsetPoint(Pt& p, Fixed alpha, Fixed beta) const
    {
        const Fixed b = FixedMidpoint(alpha, beta);
        const Fixed sine = SinFixed(b - alpha);
        if (b == alpha || sine == 0)
            return;
        // The bisector may come out on the opposite side, depending on how the angles are given;
        // the sine is then negative and turns the shift back to the intended side.
        const Fixed c = FixedDivSaturate(m_d, sine);
        p.x += FixedMul(c, CosFixed(b));
        p.y += FixedMul(c, SinFixed(b));
    }

    void OffsetSegment(Segment& s) const
    {
        const Fixed a = s.start, e = s.end;
        if (m_lines) {
            OffsetPoint(s.p[0], a, a + kHalfTurn);
            OffsetPoint(s.p[3], e - kHalfTurn, e);
            s.p[1] = s.p[0];
            s.p[2] = s.p[3];
            return;
        }
        // Merged controls have no direction between them, so both are shifted as one corner
        // between the start and end directions and stay together.
        const bool sameControls = s.p[1] == s.p[2];
        const Fixed m = sameControls ? e : Direction(s.p[1], s.p[2]);
        OffsetPoint(s.p[0], a, a + kHalfTurn);
        OffsetPoint(s.p[1], a, m);
        OffsetPoint(s.p[2], sameControls ? a : m + kHalfTurn, e);
        OffsetPoint(s.p[3], e - kHalfTurn, e);
        Tidy(s);
    }

    // Returns the segment to continue from: the new line, or the old one when the points are equal
    // or the array is full. A chain of calls thus keeps its order even if a piece is left out.
    WORD InsertLine(WORD after, Pt a, Pt b)
    {
        if (a == b)
            return after;
        const WORD index = InsertAfter(after, MakeLine(a, b));
        return index == kNone ? after : index;
    }

    void JoinCorners()
    {
        WORD r = 0;
        do {
            // Taken before lines are inserted after r, so that the walk steps over them and never
            // treats them as corners.
            const WORD s = m_segments[r].next;
            const Pt from = m_segments[r].p[3], to = m_segments[s].p[0];
            if (from != to) {
                const Fixed rEnd = m_segments[r].end, sStart = m_segments[s].start;
                // Going straight on gives 180, a corner of +90 gives 270 and one of -90 gives 90.
                // A positive distance shifts an edge to its direction less 90 degrees, so the gap
                // is on the outer side above 180; for a negative distance it is below.
                const Fixed turn = Normalize360(sStart - rEnd);
                const Fixed C = rEnd + kHalfTurn, B = sStart + kHalfTurn;
                const Fixed E = FixedMidpoint(C, B) - rEnd - kHalfTurn;
                const Fixed G = TanFixed(E);
                const bool opensOutward = (turn > kHalfTurn && m_d > 0) || (turn < kHalfTurn && m_d < 0);
                WORD at = r;
                if (G != 0 && G != Fixed(0x7FFFFFFF) && G != Fixed(0x80000001) && opensOutward) {
                    const Fixed I = FixedDivSaturate(m_d, G);
                    // Magnitudes in 64 bits: the smallest Fixed has no negation.
                    const Fixed distance = static_cast<Fixed>(std::min<int64_t>(std::llabs(int64_t(m_d)), INT32_MAX));
                    // K bounds how far an edge may run on past its end: miter limit times
                    // distance, given the sign of I. At limit 2.0 and distance 10 a corner of 90
                    // degrees needs 10 and keeps its point; one of 150 degrees needs about 37, so
                    // both edges run on by 20 and a line cuts across. A product of 0 sets no bound
                    // and leaves the full mitre.
                    Fixed K = FixedMul(m_miter, distance);
                    if (I < 0)
                        K = K == INT32_MIN ? INT32_MAX : -K;
                    if (K != 0 && std::llabs(int64_t(K)) < std::llabs(int64_t(I))) {
                        const Pt A{from.x + FixedMul(K, CosFixed(C)), from.y + FixedMul(K, SinFixed(C))};
                        const Pt A2{to.x + FixedMul(K, CosFixed(B)), to.y + FixedMul(K, SinFixed(B))};
                        at = InsertLine(at, from, A);
                        at = InsertLine(at, A, A2);
                        InsertLine(at, A2, to);
                    } else {
                        const Pt M{from.x + FixedMul(I, CosFixed(C)), from.y + FixedMul(I, SinFixed(C))};
                        at = InsertLine(at, from, M);
                        InsertLine(at, M, to);
                    }
                } else {
                    // On the inner side of a corner the shifted edges overlap. A direct line only
                    // keeps the ring closed, and the crossings are left to CutLoops.
                    InsertLine(at, from, to);
                }
            }
            r = s;
        } while (r != 0);
    }

    // ---- Loops ----

    static void SplitHalf(const HalfSegment& h, HalfSegment& a, HalfSegment& b)
    {
        const Pt m01 = Mid(h.p[0], h.p[1]), m12 = Mid(h.p[1], h.p[2]), m23 = Mid(h.p[2], h.p[3]);
        const Pt m012 = Mid(m01, m12), m123 = Mid(m12, m23), c = Mid(m012, m123);
        a.p[0] = h.p[0];
        a.p[1] = m01;
        a.p[2] = m012;
        a.p[3] = c;
        b.p[0] = c;
        b.p[1] = m123;
        b.p[2] = m23;
        b.p[3] = h.p[3];
        a.lo = h.lo;
        // The lower half rounds down and the upper half up, so a range of one raw unit, 0 to 1,
        // falls into 0 to 0 and 1 to 1. IsFlat takes such empty ranges as the end of the search.
        a.hi = static_cast<Fixed>((int64_t(h.lo) + h.hi) >> 1);
        b.lo = static_cast<Fixed>((int64_t(h.lo) + h.hi + 1) >> 1);
        b.hi = h.hi;
        a.box = BoundsOf(a.p, 4);
        b.box = BoundsOf(b.p, 4);
    }

    static bool IsFlat(const HalfSegment& h, int depth)
    {
        // The 17 levels match the parameter: 65536 raw units halve to 1 after 16 splits and to an
        // empty range at the next.
        return h.hi <= h.lo || depth >= kCrossingDepth ||
               (Width(h.box) < 2 * FIXED_ONE && Height(h.box) < 2 * FIXED_ONE);
    }

    // Chord parameters of two lines a0-a1 and b0-b1, in 16.16, when both lie in 0 .. 1.0.
    static bool ChordCrossing(Pt a0, Pt a1, Pt b0, Pt b1, Fixed& u, Fixed& v)
    {
        const double ax = (a1.x - double(a0.x)) / 65536, ay = (a1.y - double(a0.y)) / 65536;
        const double bx = (b1.x - double(b0.x)) / 65536, by = (b1.y - double(b0.y)) / 65536;
        const double D = ax * by - ay * bx;
        // Parallel chords report no crossing, even where they lie on each other.
        if (D == 0)
            return false;
        const double wx = (b0.x - double(a0.x)) / 65536, wy = (b0.y - double(a0.y)) / 65536;
        // Nearly parallel chords give huge quotients; the clamp keeps them within what a Fixed can
        // hold, and the range test then turns them down.
        const double uu = std::clamp((wx * by - wy * bx) / D, -32000.0, 32000.0);
        const double vv = std::clamp((wx * ay - wy * ax) / D, -32000.0, 32000.0);
        u = static_cast<Fixed>(uu * 65536);
        v = static_cast<Fixed>(vv * 65536);
        return u >= 0 && u <= FIXED_ONE && v >= 0 && v <= FIXED_ONE;
    }

    // Halves whichever piece is not yet small and follows only pairs whose boxes meet, until both
    // are small enough to count as chords. One pair of segments may yield several crossings,
    // listed from the first halves on.
    static void Search(const HalfSegment& a, const HalfSegment& b, int depth, std::vector<Crossing>& out)
    {
        const bool aFlat = IsFlat(a, depth), bFlat = IsFlat(b, depth);
        if (aFlat && bFlat) {
            // A shared end is reported by its exact parameters, not through the chords. CutLoops
            // needs the exact 1.0 and 0 to tell the joint of neighbours from a true crossing.
            if (a.p[0] == b.p[3]) {
                out.push_back({a.lo, b.hi});
            } else if (a.p[3] == b.p[0]) {
                out.push_back({a.hi, b.lo});
            } else {
                Fixed u, v;
                if (ChordCrossing(a.p[0], a.p[3], b.p[0], b.p[3], u, v))
                    out.push_back({a.lo + FixedMul(u, a.hi - a.lo), b.lo + FixedMul(v, b.hi - b.lo)});
            }
            return;
        }
        HalfSegment a1, a2, b1, b2;
        if (!aFlat && !bFlat) {
            SplitHalf(a, a1, a2);
            SplitHalf(b, b1, b2);
            for (const HalfSegment* x : {&a1, &a2})
                for (const HalfSegment* y : {&b1, &b2})
                    if (Overlap(x->box, y->box))
                        Search(*x, *y, depth + 1, out);
        } else if (!aFlat) {
            SplitHalf(a, a1, a2);
            for (const HalfSegment* x : {&a1, &a2})
                if (Overlap(x->box, b.box))
                    Search(*x, b, depth + 1, out);
        } else {
            SplitHalf(b, b1, b2);
            for (const HalfSegment* y : {&b1, &b2})
                if (Overlap(a.box, y->box))
                    Search(a, *y, depth + 1, out);
        }
    }

    void Crossings(const Segment& r, const Segment& s, std::vector<Crossing>& out) const
    {
        out.clear();
        if (m_lines) {
            const Pt lr[2] = {r.p[0], r.p[3]}, ls[2] = {s.p[0], s.p[3]};
            const Box rb = BoundsOf(lr, 2), sb = BoundsOf(ls, 2);
            if (!Overlap(rb, sb))
                return;
            // Neighbouring lines meet in their joint and, unless parallel, nowhere else, so the
            // exact parameters replace the computed ones.
            if (r.p[0] == s.p[3])
                out.push_back({0, FIXED_ONE});
            else if (r.p[3] == s.p[0])
                out.push_back({FIXED_ONE, 0});
            else {
                Fixed u, v;
                if (ChordCrossing(r.p[0], r.p[3], s.p[0], s.p[3], u, v))
                    out.push_back({u, v});
            }
            return;
        }
        HalfSegment a, b;
        for (int k = 0; k < 4; ++k) {
            a.p[k] = r.p[k];
            b.p[k] = s.p[k];
        }
        a.lo = b.lo = 0;
        a.hi = b.hi = FIXED_ONE;
        a.box = BoundsOf(a.p, 4);
        b.box = BoundsOf(b.p, 4);
        if (!Overlap(a.box, b.box))
            return;
        Search(a, b, 0, out);
    }

    // Splits segment i at t (below 1.0): i keeps the first part, the second part is
    // linked after it. kNone when the array is full.
    WORD SplitAt(WORD i, Fixed t)
    {
        assert(i < m_segments.size() && m_segments[i].next < m_segments.size());
        assert(t >= 0 && t < FIXED_ONE);
        Segment second;
        // Worked on as a copy: appending may move the array, and segment i must stay untouched if
        // there is no room.
        Segment s = m_segments[i];
        if (m_lines) {
            const Pt m = Lerp(s.p[0], s.p[3], t);
            second.p[0] = second.p[1] = m;
            second.p[2] = second.p[3] = s.p[3];
            s.p[3] = s.p[2] = m;
        } else {
            const Pt m01 = Lerp(s.p[0], s.p[1], t), m12 = Lerp(s.p[1], s.p[2], t), m23 = Lerp(s.p[2], s.p[3], t);
            const Pt m012 = Lerp(m01, m12, t), m123 = Lerp(m12, m23, t), c = Lerp(m012, m123, t);
            second.p[0] = c;
            second.p[1] = m123;
            second.p[2] = m23;
            second.p[3] = s.p[3];
            s.p[1] = m01;
            s.p[2] = m012;
            s.p[3] = c;
            Tidy(s);
            Tidy(second);
        }
        SetAngles(second, second.p);
        second.next = s.next;
        if (LONG(m_segments.size()) >= m_max)
            return kNone;
        m_segments.push_back(second);
        const WORD index = static_cast<WORD>(m_segments.size() - 1);
        s.next = index;
        m_segments[i] = s;
        return index;
    }

    // Links run forward only, so the segment before i is found by going round its ring. The guard
    // ends the walk should i not be reached.
    WORD Predecessor(WORD i) const
    {
        WORD p = i;
        for (size_t guard = 0; m_segments[p].next != i && guard <= m_segments.size(); ++guard)
            p = m_segments[p].next;
        return p;
    }

    void SetJoint(WORD i, Pt at)
    {
        // In the line variant the controls repeat the ends and have to follow them.
        Segment& s = m_segments[i];
        s.p[3] = at;
        if (m_lines)
            s.p[2] = at;
    }
    void SetStart(WORD i, Pt at)
    {
        Segment& s = m_segments[i];
        s.p[0] = at;
        if (m_lines)
            s.p[1] = at;
    }

    // The box Crossings tests a segment by before it looks further.
    Box CrossingBox(const Segment& s) const
    {
        if (m_lines) {
            const Pt ends[2] = {s.p[0], s.p[3]};
            return BoundsOf(ends, 2);
        }
        return BoundsOf(s.p, 4);
    }

    void Rebox(WORD i)
    {
        // A cut may have appended segments since the table was filled. Their entries hold nothing
        // useful until each is reboxed, which the caller does for all four segments it touched.
        if (m_boxes.size() < m_segments.size())
            m_boxes.resize(m_segments.size());
        m_boxes[i] = CrossingBox(m_segments[i]);
    }

    // Compares each segment with the later ones of its ring and, at a crossing that is not a mere
    // joint, cuts the run between the two off as a ring of its own. Rings found this way join the
    // end of the list and are searched in turn, so loops within loops come apart too. Counters
    // bound the cuts of the subpath and the comparisons of each ring.
    void CutLoops()
    {
        std::vector<Crossing> found;
        size_t cuts = 0;
        // Most pairs of a ring lie apart: their boxes, kept as the cuts change segments,
        // settle them without a call.
        m_boxes.clear();
        for (const Segment& seg : m_segments)
            m_boxes.push_back(CrossingBox(seg));
        for (size_t k = 0; k < m_rings.size(); ++k) {
            // The list is read by index because it grows inside this loop.
            const WORD head = m_rings[k];
            WORD r = head;
            size_t steps = 0;
            do {
                WORD s = m_segments[r].next;
                while (s != head && ++steps < size_t(m_max) * size_t(m_max)) {
                    if (g_indexes && !Overlap(m_boxes[r], m_boxes[s])) {
                        s = m_segments[s].next;
                        continue;
                    }
                    Crossings(m_segments[r], m_segments[s], found);
                    const Crossing* cut = nullptr;
                    for (const Crossing& c : found) {
                        const bool joint = (c.first == FIXED_ONE && c.second == 0 && m_segments[r].next == s) ||
                                           (c.first == 0 && c.second == FIXED_ONE && m_segments[s].next == r);
                        if (!joint) {
                            cut = &c;
                            break;
                        }
                    }
                    if (!cut) {
                        s = m_segments[s].next;
                        continue;
                    }
                    Fixed tr = cut->first, ts = cut->second;
                    WORD sCut = s;
                    // A crossing at the very start of s is also the end of the segment before it.
                    // Cutting at that joint saves splitting off an empty piece.
                    if (ts == 0) {
                        sCut = Predecessor(s);
                        ts = FIXED_ONE;
                    }
                    // If r itself would be cut at its end, no run lies between the two cuts to
                    // take off. Past the bound on cuts, crossings are left as they are.
                    if (sCut == r || ++cuts > size_t(m_max)) {
                        s = m_segments[s].next;
                        continue;
                    }
                    // A cut at the end of a segment needs no split; its successor already starts
                    // there. If the array is full the cutting stops with the ring still closed, as
                    // SplitAt links in what it adds and the links are exchanged only after both
                    // splits.
                    const WORD r2 = tr >= FIXED_ONE ? m_segments[r].next : SplitAt(r, tr);
                    if (r2 == kNone)
                        return;
                    const WORD s2 = ts >= FIXED_ONE ? m_segments[sCut].next : SplitAt(sCut, ts);
                    if (s2 == kNone)
                        return;
                    // The two segments give slightly different points for the crossing. All four
                    // ends get the same one, so both rings close exactly and later comparisons see
                    // a shared end.
                    const Pt joint = Mid(m_segments[r].p[3], m_segments[sCut].p[3]);
                    // The order was r, r2 to sCut, then s2. Exchanging the links leaves r followed
                    // by s2 in the current ring and closes r2 to sCut on itself. The head cannot
                    // be in that run, since s stops before reaching it, so the outer walk still
                    // ends.
                    m_segments[r].next = s2;
                    m_segments[sCut].next = r2;
                    SetJoint(r, joint);
                    SetJoint(sCut, joint);
                    SetStart(s2, joint);
                    SetStart(r2, joint);
                    for (WORD changed : {r, sCut, s2, r2})
                        Rebox(changed);
                    m_rings.push_back(r2);
                    // The same r goes on against the rest of the shortened ring, for it may be
                    // crossed again.
                    s = s2;
                }
                r = m_segments[r].next;
            } while (r != head && steps < size_t(m_max) * size_t(m_max));
        }
    }

    // ---- Distance to the source ----

    static Pt CubicAt(const Segment& s, double t)
    {
        const double u = 1 - t;
        auto at = [&](double a, double b, double c, double d) {
            return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
        };
        return {static_cast<Fixed>(at(s.p[0].x, s.p[1].x, s.p[2].x, s.p[3].x)),
                static_cast<Fixed>(at(s.p[0].y, s.p[1].y, s.p[2].y, s.p[3].y))};
    }

    // The source subpath as a closed polyline, before anything is offset.
    void TraceSource()
    {
        m_source.clear();
        // No limit asked for is negative, so this makes the first question about the new subpath
        // rebuild the grid.
        m_grid.limit = -1;
        WORD i = 0;
        do {
            const Segment& s = m_segments[i];
            const bool straight = m_lines || (s.p[1] == s.p[2] && s.p[1] == Mid(s.p[0], s.p[3]));
            const int steps = straight ? 1 : 16;
            // The end of each segment is left out, being the start of the next; the last edge
            // closes back to the first point.
            for (int k = 0; k < steps; ++k)
                m_source.push_back(m_lines ? s.p[0] : CubicAt(s, double(k) / steps));
            i = s.next;
        } while (i != 0);
    }

    // Source edges near enough to p to be worth the exact test below: a grid of cells over
    // the edges' boxes grown by the limit, each cell listing the edges whose grown box meets
    // it (a cell more on every side, so that rounding loses none). Built at the first
    // question of a subpath, for sources long enough to pay for it.
    struct SourceGrid {
        double left = 0, top = 0, cellW = 1, cellH = 1, limit = -1;
        int columns = 0, rows = 0;
        std::vector<uint32_t> first;  // per cell, into edges; one more at the end
        std::vector<uint32_t> edges;
    };
    static constexpr size_t kGridFrom = 24;
    static constexpr int kGridCells = 32;

    void BuildGrid(double limit) const
    {
        SourceGrid& g = m_grid;
        const size_t n = m_source.size();
        g.limit = limit;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const Pt& p : m_source) {
            x0 = std::min(x0, double(p.x));
            y0 = std::min(y0, double(p.y));
            x1 = std::max(x1, double(p.x));
            y1 = std::max(y1, double(p.y));
        }
        g.left = x0 - limit;
        g.top = y0 - limit;
        g.columns = g.rows = kGridCells;
        // Never under one raw unit, which keeps the divisions below from running into a vanishing
        // cell size.
        g.cellW = std::max((x1 + limit - g.left) / g.columns, 1.0);
        g.cellH = std::max((y1 + limit - g.top) / g.rows, 1.0);
        auto column = [&](double x) { return std::clamp(int(std::floor((x - g.left) / g.cellW)), 0, g.columns - 1); };
        auto row = [&](double y) { return std::clamp(int(std::floor((y - g.top) / g.cellH)), 0, g.rows - 1); };
        struct Reach {
            int c0, c1, r0, r1;
        };
        std::vector<Reach> reach(n);
        std::vector<uint32_t> count(size_t(g.columns) * g.rows + 1, 0);
        for (size_t k = 0; k < n; ++k) {
            const Pt a = m_source[k], b = m_source[(k + 1) % n];
            Reach& r = reach[k];
            r.c0 = std::max(column(std::min(a.x, b.x) - limit) - 1, 0);
            r.c1 = std::min(column(std::max(a.x, b.x) + limit) + 1, g.columns - 1);
            r.r0 = std::max(row(std::min(a.y, b.y) - limit) - 1, 0);
            r.r1 = std::min(row(std::max(a.y, b.y) + limit) + 1, g.rows - 1);
            for (int y = r.r0; y <= r.r1; ++y)
                for (int x = r.c0; x <= r.c1; ++x)
                    ++count[size_t(y) * g.columns + x];
        }
        // The cells' lists lie end to end in one array, each starting where the counts before it
        // add up to: counts of 2, 0 and 3 give starts 0, 2, 2 and the end 5.
        g.first.assign(count.size(), 0);
        for (size_t c = 1; c < count.size(); ++c)
            g.first[c] = g.first[c - 1] + count[c - 1];
        g.edges.assign(g.first.back(), 0);
        // Write positions, one per cell, advanced as edges are filled in. They are a copy because
        // first must keep the starts for the lookups.
        std::vector<uint32_t> at(g.first.begin(), g.first.end() - 1);
        for (size_t k = 0; k < n; ++k)
            for (int y = reach[k].r0; y <= reach[k].r1; ++y)
                for (int x = reach[k].c0; x <= reach[k].c1; ++x)
                    g.edges[at[size_t(y) * g.columns + x]++] = static_cast<uint32_t>(k);
    }

    // Whether source edge k comes closer to p than the limit.
    bool EdgeCloserThan(size_t k, double px, double py, double limit) const
    {
        const size_t n = m_source.size();
        const Pt a = m_source[k], b = m_source[(k + 1) % n];
        if (px < std::min(a.x, b.x) - limit || px > std::max(a.x, b.x) + limit || py < std::min(a.y, b.y) - limit ||
            py > std::max(a.y, b.y) + limit)
            return false;
        const double ax = a.x, ay = a.y, dx = double(b.x) - ax, dy = double(b.y) - ay;
        const double len = dx * dx + dy * dy;
        // The nearest point of the edge is the projection of p, held between its ends. An edge
        // without length counts as its first point.
        const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0;
        const double ex = ax + t * dx - px, ey = ay + t * dy - py;
        return ex * ex + ey * ey < limit * limit;
    }

    bool CloserToSourceThan(Pt p, double limit) const
    {
        const size_t n = m_source.size();
        const double px = p.x, py = p.y;
        if (g_indexes && n >= kGridFrom) {
            // The grid holds for one limit only, as the boxes were grown by it.
            if (m_grid.limit != limit)
                BuildGrid(limit);
            const SourceGrid& g = m_grid;
            const double cx = std::floor((px - g.left) / g.cellW), cy = std::floor((py - g.top) / g.cellH);
            // Outside the grid no grown box holds the point.
            if (cx < 0 || cy < 0 || cx >= g.columns || cy >= g.rows)
                return false;
            const size_t cell = size_t(cy) * g.columns + size_t(cx);
            for (uint32_t e = g.first[cell]; e < g.first[cell + 1]; ++e)
                if (EdgeCloserThan(g.edges[e], px, py, limit))
                    return true;
            return false;
        }
        // The test is the same as in EdgeCloserThan; a change to one has to be made to the other,
        // or short and long sources would be judged differently.
        for (size_t k = 0; k < n; ++k) {
            const Pt a = m_source[k], b = m_source[(k + 1) % n];
            if (px < std::min(a.x, b.x) - limit || px > std::max(a.x, b.x) + limit || py < std::min(a.y, b.y) - limit ||
                py > std::max(a.y, b.y) + limit)
                continue;
            const double ax = a.x, ay = a.y, dx = double(b.x) - ax, dy = double(b.y) - ay;
            const double len = dx * dx + dy * dy;
            const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0;
            const double ex = ax + t * dx - px, ey = ay + t * dy - py;
            if (ex * ex + ey * ey < limit * limit)
                return true;
        }
        return false;
    }

    // Some point of the ring lies clearly closer to the source than the distance.
    bool HugsSource(WORD head) const
    {
        // At a distance of 0 the outline lies on the source itself, and no ring can be faulted for
        // being near it.
        if (m_d == 0 || m_source.size() < 2)
            return false;
        // A tenth is allowed for rounding and for the curves' approximation: at distance 10 a
        // point 9.1 away passes and one 8.9 away marks the ring. Only the start and middle of each
        // segment are tried.
        const double limit = 0.9 * std::abs(double(m_d));
        WORD i = head;
        size_t guard = 0;
        do {
            const Segment& s = m_segments[i];
            const Pt middle = m_lines ? Mid(s.p[0], s.p[3]) : CubicAt(s, 0.5);
            if (CloserToSourceThan(s.p[0], limit) || CloserToSourceThan(middle, limit))
                return true;
            i = s.next;
        } while (i != head && ++guard <= m_segments.size());
        return false;
    }

    // A ring whose area is under (d / 8)^2, by the shoelace sum over its points (and its
    // curves' control points), taken from its first point.
    bool IsSliver(WORD head) const
    {
        const Pt origin = m_segments[head].p[0];
        double twice = 0;
        Pt last = origin;
        const auto add = [&](Pt p) {
            // Measuring from the ring's first point keeps the products small for rings far from
            // the origin. It also makes the closing edge add nothing, so none is needed.
            const double ax = (double(last.x) - origin.x) / 65536, ay = (double(last.y) - origin.y) / 65536;
            const double bx = (double(p.x) - origin.x) / 65536, by = (double(p.y) - origin.y) / 65536;
            twice += ax * by - bx * ay;
            last = p;
        };
        WORD i = head;
        size_t guard = 0;
        do {
            const Segment& s = m_segments[i];
            if (!m_lines) {
                add(s.p[1]);
                add(s.p[2]);
            }
            add(s.p[3]);
            i = s.next;
        } while (i != head && ++guard <= m_segments.size());
        const double d = std::abs(double(m_d)) / 65536.0;
        // At a distance of 8 a ring goes when its area is under 1.0. At 0 the bound is 0 and no
        // ring counts as a sliver.
        return std::abs(twice) / 2 < d * d / 64;
    }

    // ---- Orientation and output ----

    int Orientation(WORD head) const
    {
        std::vector<Pt> points;
        WORD i = head;
        do {
            const Segment& s = m_segments[i];
            points.push_back(s.p[0]);
            if (!m_lines) {
                points.push_back(s.p[1]);
                points.push_back(s.p[2]);
            }
            i = s.next;
        } while (i != head && points.size() <= 3 * m_segments.size());
        const int n = static_cast<int>(points.size());
        int extremes[4] = {0, 0, 0, 0};
        for (int k = 1; k < n; ++k) {
            if (points[k].x < points[extremes[0]].x)
                extremes[0] = k;
            if (points[k].y < points[extremes[1]].y)
                extremes[1] = k;
            if (points[k].x > points[extremes[2]].x)
                extremes[2] = k;
            if (points[k].y > points[extremes[3]].y)
                extremes[3] = k;
        }
        int sum = 0;
        for (int at : extremes) {
            const Pt p = points[at];
            int before = at, after = at;
            int sign = 0;
            // Neighbours equal to the point are passed over, and while those found lie in line
            // with it the search moves one further out on both sides. When the two sides meet,
            // this extreme adds nothing.
            for (int step = 0; step < n; ++step) {
                int b = before, a = after;
                do
                    b = (b + n - 1) % n;
                while (b != at && points[b] == p);
                do
                    a = (a + 1) % n;
                while (a != at && points[a] == p);
                if (b == at || a == at || b == a)
                    break;
                before = b;
                after = a;
                const Fixed turn = Normalize180(Direction(p, points[after]) - Direction(points[before], p));
                if (turn != 0) {
                    sign = turn > 0 ? 1 : -1;
                    break;
                }
            }
            sum += sign;
        }
        return sum > 0 ? 1 : (sum < 0 ? -1 : 0);
    }

    // Each segment starts where the one before it ends, so the start is written once and then only
    // ends. After a failed append nothing more of the ring is added, not even its close.
    bool Emit(WORD head, CPathObject& target) const
    {
        const Segment& h = m_segments[head];
        bool ok = target.MoveTo(h.p[0].x, h.p[0].y);
        WORD i = head;
        size_t guard = 0;
        do {
            const Segment& s = m_segments[i];
            if (m_lines)
                ok = ok && target.LineTo(s.p[3].x, s.p[3].y);
            else
                ok = ok && target.CurveTo(s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y, s.p[3].x, s.p[3].y);
            i = s.next;
        } while (i != head && ++guard <= m_segments.size());
        return ok && target.AddClose();
    }

    Fixed m_d;
    Fixed m_miter;
    bool m_lines;
    LONG m_max;
    std::vector<Segment> m_segments;
    std::vector<WORD> m_rings;
    std::vector<Pt> m_source;
    // Changed inside const questions, since it is built only when one is asked.
    mutable SourceGrid m_grid;
    std::vector<Box> m_boxes;  // of the segments, while loops are cut
    Pt m_first, m_current;
};

}  // namespace

void test_switches::PathOffsetIndexes(bool on) { g_indexes = on; }

BOOL CPathObject::Offset(Fixed distance, CPathObject* target, CPathObject* source)
{
    if (!source)
        return FALSE;
    CPathObject scratch;
    // The target is emptied before the source is read, so it must be a different path; replacing
    // the source is asked for by passing no target.
    CPathObject& out = target ? *target : scratch;
    out.RemoveAll();
    out.m_outlineOnly = source->m_outlineOnly;
    out.m_offsetMode = source->m_offsetMode;
    // An offset mode of 1 selects the line variant: its cubics are taken as lines, and the output
    // is lines too.
    OffsetEngine engine(distance, source->m_miterLimit, source->m_offsetMode == 1);
    CPathRecordWalker walk(*source);
    // True from a move until the close that ends its subpath. Drawing records outside that span
    // have no start point and are skipped.
    bool open = false;
    bool ok = true;
    while (walk.Next()) {
        const Pt p0 = walk.PointCount() > 0 ? Pt{walk.X(0), walk.Y(0)} : Pt{};
        switch (walk.Opcode()) {
        case PATH_MOVE:
            // A move also ends a subpath that had no close record; Finish closes it with a line.
            if (open)
                ok = engine.Finish(out) && ok;
            engine.Begin(p0);
            open = true;
            break;
        case PATH_CLOSE:
            if (open)
                ok = engine.Finish(out) && ok;
            open = false;
            break;
        case PATH_LINE:
            if (open)
                engine.AddLine(p0);
            break;
        case PATH_QUAD:
            if (open)
                engine.AddQuadratic(p0, Pt{walk.X(1), walk.Y(1)});
            break;
        case PATH_CUBIC:
            if (open)
                engine.AddCubic(p0, Pt{walk.X(1), walk.Y(1)}, Pt{walk.X(2), walk.Y(2)});
            break;
        default: break;
        }
    }
    if (open)
        ok = engine.Finish(out) && ok;
    // The end record is written even after a failed subpath, and the failure is kept in the
    // result.
    ok = out.AddEnd() && ok;
    // An invalid word makes the result 0, but the outlines finished before it stay in the output.
    if (walk.IsInvalid())
        ok = false;
    if (!target)
        CPathObject::MoveFrom(&scratch, source);
    return ok ? TRUE : FALSE;
}
