/*
 * Checks CPathObject, a path held as one array of 32-bit words in which each record is an opcode
 * followed by 16.16 coordinates, and CPathCursor, which walks such a path. The tests build a small
 * path, run one operation such as reversing, appending, transforming, flattening or storing, and
 * compare the resulting words with a list written in pixels. Flattened curves are instead measured
 * against the exact curve, evaluated in doubles. Helpers convert units and build expected words.
 * No test shares state with another, but within a test paths are often reused as targets, so a
 * result must fully replace what the target held.
 */
#include "pageobjects/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pageobjects/transform.h"
#include "tests/storage/support/failing_device.h"

namespace {

// Pixels to 16.16 fixed point, truncating toward zero: F(0.5) is 32768 and F(-3) is -196608.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536); }

// Returns a copy, so a snapshot taken before an in-place operation can still be compared
// afterwards.
std::vector<DWORD> Words(const CPathObject& p)
{
    return std::vector<DWORD>(p.GetWords(), p.GetWords() + p.GetWordCount());
}

// Builds the expected word array. The opcode decides how many of the following values are scaled
// as coordinates: 2 (move) takes two, 5 (curve) takes six, 0 (end) and 1 (close) take none. A
// wrong count in a list would therefore shift every later opcode.
std::vector<DWORD> W(std::initializer_list<double> values)
{
    // Opcodes are given as they are, coordinates in pixels.
    std::vector<DWORD> out;
    auto it = values.begin();
    while (it != values.end()) {
        const auto op = static_cast<DWORD>(*it++);
        out.push_back(op);
        // The second condition stops at the end of a list that is too short for its last record.
        // Coordinates go through Fixed before DWORD because converting a negative double straight
        // to an unsigned type is undefined.
        for (int k = 0; k < PathRecordPoints(op) * 2 && it != values.end(); ++k)
            out.push_back(DWORD(F(*it++)));
    }
    return out;
}

// Writes 14 - 1 = 13 words: a move and three lines of three words each, then the close. The end
// record is left to the caller, so that several squares can go into one path.
void Square(CPathObject& p, double x0, double y0, double x1, double y1)
{
    p.MoveTo(F(x0), F(y0));
    p.LineTo(F(x1), F(y0));
    p.LineTo(F(x1), F(y1));
    p.LineTo(F(x0), F(y1));
    p.AddClose();
}

// RECT has no equality operator, so its sides are compared as a tuple.
std::tuple<LONG, LONG, LONG, LONG> T(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(Path, BuildsRecordsUpToTheWordLimit)
{
    CPathObject p;
    EXPECT_EQ(p.m_miterLimit, 0x20000);
    EXPECT_TRUE(p.MoveTo(F(1), F(2)));
    EXPECT_TRUE(p.QuadTo(F(3), F(4), F(5), F(6)));
    EXPECT_TRUE(p.CurveTo(1, 2, 3, 4, 5, 6));
    EXPECT_TRUE(p.AddClose());
    EXPECT_TRUE(p.AddEnd());
    EXPECT_EQ(p.GetWordCount(), 3 + 5 + 7 + 1 + 1);
    // The quad follows the three-word move, and the close stands at 3 + 5 + 7 = 15.
    EXPECT_EQ(p.GetWords()[3], PATH_QUAD);
    EXPECT_EQ(p.GetWords()[15], PATH_CLOSE);

    CPathObject full;
    int lines = 0;
    while (full.LineTo(lines, lines))
        ++lines;
    EXPECT_EQ(lines, 5460);  // 16380 words of 3-word records
    EXPECT_EQ(full.GetWordCount(), PATH_MAX_WORDS);
    // The array is exactly full, so even the one-word end record is refused.
    EXPECT_FALSE(full.AddEnd());
}

TEST(Path, EmptyPath)
{
    CPathObject p;
    // Starts with non-zero sides to show that an empty path writes zeros instead of leaving the
    // rectangle alone.
    RECT r{1, 2, 3, 4};
    p.GetBounds(r);
    EXPECT_EQ(T(r), T(RECT{0, 0, 0, 0}));
    EXPECT_FALSE(p.IsClosed());
    EXPECT_FALSE(p.ContainsPoint(POINT{0, 0}));
    CPathObject flat;
    EXPECT_TRUE(CPathObject::Flatten(&flat, &p));
    EXPECT_EQ(flat.GetWordCount(), 0);
}

TEST(Path, ReverseRunsSubpathsBackwardInReverseOrder)
{
    CPathObject p;
    p.MoveTo(0, 0);
    p.LineTo(F(10), 0);
    p.LineTo(F(10), F(10));
    p.AddClose();
    p.AddEnd();
    const auto original = Words(p);
    CPathObject r;
    ASSERT_TRUE(CPathObject::Reverse(&r, &p));
    // The last point becomes the move: (10,10), (10,0), (0,0). The close stays behind the points
    // and the end record stays last.
    EXPECT_EQ(Words(r), W({2, 10, 10, 3, 10, 0, 3, 0, 0, 1, 0}));
    ASSERT_TRUE(CPathObject::Reverse(nullptr, &r));  // in place
    EXPECT_EQ(Words(r), original);

    // Curves swap their control points; an open subpath stays open.
    CPathObject c;
    c.m_outlineOnly = 1;
    c.MoveTo(0, 0);
    c.QuadTo(F(1), F(2), F(3), F(4));
    c.CurveTo(F(5), F(6), F(7), F(8), F(9), F(10));
    c.MoveTo(F(20), F(20));
    c.LineTo(F(30), F(20));
    c.AddEnd();
    ASSERT_TRUE(CPathObject::Reverse(&r, &c));
    // The second subpath comes first. In the first one, each record's end point becomes the start
    // of its reversed record, so the curve ending at (9,10) now begins there and ends at (3,4),
    // where the quad takes over and runs back to (0,0).
    EXPECT_EQ(Words(r), W({2, 30, 20, 3, 20, 20, 2, 9, 10, 5, 7, 8, 5, 6, 3, 4, 4, 1, 2, 0, 0, 0}));
    EXPECT_EQ(r.GetWordCount(), c.GetWordCount());
    EXPECT_EQ(r.m_outlineOnly, 1);
    CPathObject back;
    CPathObject::Reverse(&back, &r);
    EXPECT_EQ(Words(back), Words(c));
}

TEST(Path, AppendKeepsOneEndRecord)
{
    CPathObject a, b;
    Square(a, 0, 0, 1, 1);
    a.AddEnd();
    Square(b, 2, 2, 3, 3);
    b.AddEnd();
    const LONG n = a.GetWordCount();
    ASSERT_TRUE(CPathObject::Append(&b, &a));
    // The target's own end record is dropped before the source is added: 14 - 1 + 14 = 27 words.
    EXPECT_EQ(a.GetWordCount(), n - 1 + b.GetWordCount());
    int ends = 0;
    // Steps from record to record, because a coordinate of 0 has the same value as PATH_END and
    // would be counted in a plain scan of the words.
    for (LONG i = 0; i < a.GetWordCount(); i += PathRecordWords(a.GetWords()[i]))
        ends += a.GetWords()[i] == PATH_END;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(a.GetWords()[a.GetWordCount() - 1], PATH_END);

    // Without an end record, a last coordinate of 0 is not taken for one.
    CPathObject open;
    open.MoveTo(F(5), 0);
    open.LineTo(F(6), 0);
    const LONG m = open.GetWordCount();
    CPathObject::Append(&b, &open);
    // All 6 words are kept, giving 6 + 14 = 20. Judging by the last word alone would drop the y of
    // the last line and give 19.
    EXPECT_EQ(open.GetWordCount(), m + b.GetWordCount());

    CPathObject self;
    self.MoveTo(F(1), F(1));
    self.AddEnd();
    // Source and target are the same object, so dropping the target's end record must not lose the
    // one the source still has to supply.
    ASSERT_TRUE(CPathObject::Append(&self, &self));
    EXPECT_EQ(Words(self), W({2, 1, 1, 2, 1, 1, 0}));
}

TEST(Path, TransformMapsEveryPointAndRefusesInvalidWords)
{
    CPathObject p;
    p.m_offsetMode = 1;
    p.MoveTo(F(1), F(1));
    p.CurveTo(F(2), F(2), F(3), F(3), F(4), F(4));
    p.AddEnd();
    CTransform t;
    t.Translate(F(10), F(20));
    CPathObject q;
    ASSERT_TRUE(p.Transform(t, &q));
    EXPECT_EQ(Words(q), W({2, 11, 21, 5, 12, 22, 13, 23, 14, 24, 0}));
    EXPECT_EQ(q.m_offsetMode, 1);
    ASSERT_TRUE(p.Transform(t));
    EXPECT_EQ(Words(p), Words(q));

    CPathObject bad;
    bad.MoveTo(F(1), F(1));
    const DWORD junk = 0x10003;  // a non-zero upper half is invalid too
    // Names the base class to add a raw word, since the path's own Append joins two paths. The low
    // half of the word equals PATH_LINE, so a reader that looked only at the low 16 bits would
    // accept it.
    bad.CGlobalBlock::Append(&junk, 1);
    bad.LineTo(F(100), F(100));
    bad.AddEnd();
    EXPECT_FALSE(bad.Transform(t, &q));
    // q still held the earlier result; a failed transform must leave it empty, not stale or half
    // filled.
    EXPECT_EQ(q.GetWordCount(), 0);
    RECT r;
    bad.GetBounds(r);
    EXPECT_EQ(T(r), T(RECT{F(1), F(1), F(1), F(1)}));  // points before the invalid word
    CPathObject flat;
    EXPECT_FALSE(CPathObject::Flatten(&flat, &bad));
    EXPECT_EQ(flat.GetWordCount(), 0);
}

TEST(Path, BoundsAndClosedness)
{
    CPathObject p;
    p.MoveTo(F(1), F(1));
    p.QuadTo(F(5), F(-3), F(2), F(2));
    p.AddEnd();
    p.AddClose();  // after the end: not counted
    RECT r;
    p.GetBounds(r);
    EXPECT_EQ(T(r), T(RECT{F(1), F(-3), F(5), F(2)}));  // the control point counts
    EXPECT_FALSE(p.IsClosed());
    p.GetFlattenedBounds(r);
    // Here y(t) = 1 - 8t + 9t², lowest at about -0.78, and x(t) = 1 + 8t - 7t², highest at about
    // 3.29, so the control point at (5,-3) is well outside the drawn curve.
    EXPECT_GT(r.top, F(-3));  // the drawn curve stays inside its control polygon
    EXPECT_LT(r.right, F(5));

    CPathObject s;
    Square(s, 0, 0, 1, 1);
    s.AddEnd();
    EXPECT_TRUE(s.IsClosed());
}

// Distance from a point to a curve given by its function of t: a coarse scan, then
// a ternary search around the best sample.
template <class Curve>
double DistanceToCurve(Curve curve, double px, double py)
{
    auto d = [&](double t) {
        const auto [x, y] = curve(t);
        return std::hypot(x - px, y - py);
    };
    constexpr int kSamples = 4000;
    int best = 0;
    for (int i = 1; i <= kSamples; ++i)
        if (d(double(i) / kSamples) < d(double(best) / kSamples))
            best = i;
    // The minimum lies between the neighbours of the best sample; the clamps keep the bracket
    // within t = 0 to 1 when that sample is an end of the curve.
    double lo = std::max(0, best - 1) / double(kSamples), hi = std::min(kSamples, best + 1) / double(kSamples);
    for (int k = 0; k < 100; ++k) {
        // Each round drops the outer third on the side of the larger distance, which is right only
        // while the bracket holds a single minimum; the fine scan before it is there to ensure
        // that.
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        (d(m1) < d(m2) ? hi : lo) = d(m1) < d(m2) ? m2 : m1;
    }
    return d((lo + hi) / 2);
}

double DistanceToQuadratic(double x0, double y0, double x1, double y1, double x2, double y2, double px, double py)
{
    return DistanceToCurve(
        [&](double t) {
            const double u = 1 - t;
            return std::pair(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
        },
        px, py);
}

TEST(PathFlatten, QuadraticsStepByTheirBend)
{
    CPathObject straight;
    straight.MoveTo(0, 0);
    straight.QuadTo(F(5), F(5), F(10), F(10));  // control point at the middle of the chord
    straight.AddEnd();
    CPathObject flat;
    ASSERT_TRUE(CPathObject::Flatten(&flat, &straight));
    // Even without any bend the curve gives two lines, through its point at t = 1/2, which is
    // (5,5).
    EXPECT_EQ(Words(flat), W({2, 0, 0, 3, 5, 5, 3, 10, 10, 0}));

    // Large and strongly bent: split, never more than 256 lines.
    CPathObject bent;
    bent.MoveTo(F(-30000), 0);
    bent.QuadTo(0, F(30000), F(30000), F(0.5));
    bent.AddEnd();
    ASSERT_TRUE(CPathObject::Flatten(&flat, &bent));
    // A move of 3 words, 3 for each line and 1 for the end: 256 lines make 772 words.
    const LONG lines = (flat.GetWordCount() - 4) / 3;
    EXPECT_EQ(lines, 256);
    const DWORD* w = flat.GetWords();
    EXPECT_EQ(w[flat.GetWordCount() - 3], DWORD(F(30000)));  // ends exactly on the end point
    EXPECT_EQ(w[flat.GetWordCount() - 2], DWORD(F(0.5)));
    // Starts behind the move and stops before the end record, so that i is always at a line's
    // opcode.
    for (LONG i = 3; i + 3 < flat.GetWordCount(); i += 3) {
        ASSERT_EQ(w[i], PATH_LINE);
        const double px = Fixed(w[i + 1]) / 65536.0, py = Fixed(w[i + 2]) / 65536.0;
        ASSERT_LT(DistanceToQuadratic(-30000, 0, 0, 30000, 30000, 0.5, px, py), 0.1) << i;
    }

    // A moderate bend: one run of forward differences. The second difference is
    // 2560 sixty-fourths, so u = 5120 gives h = 4: 16 lines.
    CPathObject mid;
    mid.MoveTo(0, 0);
    mid.QuadTo(F(10), F(20), F(20), 0);
    mid.AddEnd();
    ASSERT_TRUE(CPathObject::Flatten(&flat, &mid));
    // The 2560 comes from y: 0 - 2 * 20 + 0 = -40 pixels, times 64. The 16 lines are 2 to the
    // power of h.
    const LONG n = (flat.GetWordCount() - 4) / 3;
    EXPECT_EQ(n, 16);
}

TEST(PathFlatten, CubicsStayNearTheCurveAndAlwaysEnd)
{
    CPathObject c;
    c.MoveTo(0, 0);
    c.CurveTo(F(0), F(100), F(100), F(100), F(100), 0);
    c.AddEnd();
    CPathObject flat;
    ASSERT_TRUE(CPathObject::Flatten(&flat, &c));
    const DWORD* w = flat.GetWords();
    const LONG n = flat.GetWordCount();
    // With 3n + 4 words for n lines, this asks for at least seven lines.
    EXPECT_GT(n, 3 * 8);
    EXPECT_EQ(w[n - 3], DWORD(F(100)));
    EXPECT_EQ(w[n - 2], 0u);
    EXPECT_EQ(w[n - 1], PATH_END);
    for (LONG i = 3; i + 1 < n; i += 3) {
        const double px = Fixed(w[i + 1]) / 65536.0, py = Fixed(w[i + 2]) / 65536.0;
        const double distance = DistanceToCurve(
            [](double t) {
                const double u = 1 - t;
                // The cubic's Bernstein form with the terms of zero coordinates left out: x has
                // only the last two points, y only the two control points.
                return std::pair(3 * u * t * t * 100 + t * t * t * 100, 3 * u * u * t * 100 + 3 * u * t * t * 100);
            },
            px, py);
        ASSERT_LT(distance, 0.05) << i;
    }

    // A cubic that is a single point, and a loop that returns to its start.
    CPathObject point;
    point.MoveTo(F(3), F(3));
    point.CurveTo(F(3), F(3), F(3), F(3), F(3), F(3));
    point.MoveTo(0, 0);
    point.CurveTo(F(50), F(50), F(-50), F(50), 0, 0);
    point.AddEnd();
    ASSERT_TRUE(CPathObject::Flatten(&flat, &point));
    // The curve without length still gives one line record, directly followed by the next
    // subpath's move.
    EXPECT_EQ(flat.GetWords()[3], PATH_LINE);
    EXPECT_EQ(flat.GetWords()[6], PATH_MOVE);
    RECT r;
    flat.GetBounds(r);
    // Start and end coincide, so a flatness test on the chord alone would see nothing to draw. At
    // t = 1/2 the loop reaches y = 0.375 * 50 * 2 = 37.5.
    EXPECT_GT(r.bottom, F(30));  // the loop is kept, not collapsed to its chord
    CPathObject::Flatten(nullptr, &point);
    EXPECT_EQ(Words(point), Words(flat));
}

TEST(PathContains, EvenOddWithVerticesAndHoles)
{
    CPathObject ring;
    Square(ring, 0, 0, 10, 10);
    // Runs the same way round as the outer square, so its inside is a hole only under the even-odd
    // rule; a non-zero winding rule would fill it.
    Square(ring, 3, 3, 7, 7);
    ring.AddEnd();
    struct Case {
        double x, y;
        BOOL inside;
    };
    const Case cases[] = {
        {5, 5, FALSE},  // in the hole; the ray passes through corners (0,0) and (3,3)
        {1, 1, TRUE},   // the ray passes through the corner (0,0)
        {1.5, 8, TRUE}, {8, 2, TRUE}, {11, 5, FALSE}, {-1, 5, FALSE}, {9.99, 9.99, TRUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ring.ContainsPoint(POINT{F(c.x), F(c.y)}), c.inside) << c.x << "," << c.y;

    // An open triangle is closed for the test; a curve is tested by its flattening.
    CPathObject tri;
    tri.MoveTo(0, 0);
    tri.LineTo(F(10), 0);
    tri.LineTo(0, F(10));
    tri.AddEnd();
    EXPECT_TRUE(tri.ContainsPoint(POINT{F(2), F(2)}));
    // The implied closing edge is x + y = 10: the point (2,2) is on the inner side with 4, (6,6)
    // beyond it with 12.
    EXPECT_FALSE(tri.ContainsPoint(POINT{F(6), F(6)}));
    CPathObject dome;
    dome.MoveTo(0, 0);
    dome.QuadTo(F(10), F(20), F(20), 0);
    dome.AddClose();
    dome.AddEnd();
    // The curve peaks at y = 10 for x = 10, halfway up to its control point, so 9 and 11 fall on
    // either side of it.
    EXPECT_TRUE(dome.ContainsPoint(POINT{F(10), F(9)}));
    EXPECT_FALSE(dome.ContainsPoint(POINT{F(10), F(11)}));  // inside the control triangle only
}

TEST(Path, CopyMoveAndStorage)
{
    CPathObject a;
    a.m_outlineOnly = 1;
    a.m_offsetMode = 1;
    Square(a, 0, 0, 2, 2);
    a.AddEnd();
    CPathObject b;
    b.m_miterLimit = 0x30000;
    // Copies the words and the flags from the first argument to the second, but leaves the
    // target's miter limit as it was.
    ASSERT_TRUE(CPathObject::Copy(&a, &b));
    EXPECT_EQ(Words(b), Words(a));
    EXPECT_EQ(b.m_outlineOnly, 1);
    EXPECT_EQ(b.m_miterLimit, 0x30000);  // kept

    CPathObject c;
    ASSERT_TRUE(CPathObject::MoveFrom(&b, &c));
    EXPECT_EQ(Words(c), Words(a));
    EXPECT_EQ(c.m_offsetMode, 1);
    // Moving leaves the source as an empty path with its flags cleared, not just without words.
    EXPECT_EQ(b.GetWordCount(), 0);
    EXPECT_EQ(b.m_outlineOnly, 0);
    EXPECT_EQ(b.m_offsetMode, 0);

    CByteVectorDevice device;
    ASSERT_EQ(c.Write(&device), ERRORCODE_None);
    EXPECT_EQ(LONG(device.Bytes().size()), c.GetStorageSize(&device));
    // Reading begins at the device's current position, so it has to go back to the start of what
    // was written.
    device.Seek(0, 0);
    CPathObject d;
    ASSERT_EQ(d.Read(&device), ERRORCODE_None);
    EXPECT_EQ(Words(d), Words(a));

    // Stored elements that are not path words are refused.
    CStorableArray shorts(2, 10, 100);
    const WORD v[] = {1, 2, 3};
    shorts.Append(v, 3);
    CByteVectorDevice other;
    shorts.Write(&other);
    other.Seek(0, 0);
    // The refused read must neither keep the words d held before nor take over the stored two-byte
    // element size, or later records in d would be laid out wrongly.
    EXPECT_EQ(d.Read(&other), ERRORCODE_OutOfRange);
    EXPECT_EQ(d.GetWordCount(), 0);
    EXPECT_EQ(d.GetElementSize(), 4);
}

TEST(PathCursor, WalksPointsAndSubpaths)
{
    CPathObject p;
    p.MoveTo(F(1), F(1));
    p.QuadTo(F(2), F(2), F(3), F(3));
    p.AddClose();
    p.MoveTo(F(4), F(4));
    p.LineTo(F(5), F(5));
    p.MoveTo(F(6), F(6));
    p.AddEnd();

    CPathCursor cursor(p);
    std::vector<Fixed> xs;
    do {
        // A close or end record has no point and gives null; the test must come before pt is used.
        if (Fixed* pt = cursor.GetPoint())
            xs.push_back(pt[0] >> 16);
        // Leaves before Advance, so the cursor still stands on the record that ended the subpath,
        // here the close.
        if (cursor.EndsSubpath())
            break;
    } while (cursor.Advance());
    EXPECT_EQ(xs, (std::vector<Fixed>{1, 2, 3}));
    EXPECT_EQ(cursor.GetOpcode(), PATH_CLOSE);

    cursor.Rewind();
    EXPECT_EQ(cursor.GetPoint()[0], F(1));
    ASSERT_TRUE(cursor.NextSubpath());  // the close is skipped
    EXPECT_EQ(cursor.GetOpcode(), PATH_MOVE);
    EXPECT_EQ(cursor.GetPoint()[0], F(4));
    EXPECT_FALSE(cursor.EndsSubpath());  // its own first move does not end it
    cursor.GoToSubpathEnd();
    EXPECT_EQ(cursor.GetOpcode(), PATH_MOVE);  // the next move ends it
    EXPECT_EQ(cursor.GetPoint()[0], F(6));
    // The cursor already stands on the move at (6,6), but as the end of the previous subpath.
    // NextSubpath enters the subpath starting there instead of skipping it; only the following
    // call finds nothing more and stops at the end record.
    ASSERT_TRUE(cursor.NextSubpath());
    EXPECT_EQ(cursor.GetPoint()[0], F(6));
    EXPECT_FALSE(cursor.NextSubpath());
    EXPECT_EQ(cursor.GetOpcode(), PATH_END);
    EXPECT_FALSE(cursor.Advance());

    CPathObject empty;
    CPathCursor none(empty);
    EXPECT_EQ(none.GetPoint(), nullptr);
    // A path without any words reads as if it stood on an end record, so callers need no separate
    // check for emptiness.
    EXPECT_EQ(none.GetOpcode(), PATH_END);
    EXPECT_FALSE(none.Advance());
    EXPECT_FALSE(none.NextSubpath());
}

}  // namespace
