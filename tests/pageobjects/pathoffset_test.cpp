#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "pageobjects/path.h"
#include "pageobjects/pathoffset.h"
#include "pageobjects/pathwalk.h"
#include "tests/pageobjects/testpaths.h"

namespace {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536); }
double D(Fixed v) { return v / 65536.0; }

struct Contour {
    std::vector<std::pair<double, double>> ends;  // the move point and every record's end
    bool closed = false;
    int curves = 0;
    int lines = 0;
};

std::vector<Contour> Contours(const CPathObject& path)
{
    std::vector<Contour> out;
    CPathRecordWalker walk(path);
    while (walk.Next()) {
        const int n = walk.PointCount();
        switch (walk.Opcode()) {
        case PATH_MOVE: out.emplace_back(); break;
        case PATH_CLOSE:
            if (!out.empty())
                out.back().closed = true;
            continue;
        case PATH_LINE: ++out.back().lines; break;
        default: ++out.back().curves; break;
        }
        out.back().ends.emplace_back(D(walk.X(n - 1)), D(walk.Y(n - 1)));
    }
    EXPECT_FALSE(walk.IsInvalid());
    EXPECT_GE(walk.EndAt(), 0) << "no end record";
    return out;
}

void Polygon(CPathObject& path, std::initializer_list<std::pair<double, double>> points, bool close = true)
{
    bool first = true;
    for (auto [x, y] : points) {
        if (first)
            path.MoveTo(F(x), F(y));
        else
            path.LineTo(F(x), F(y));
        first = false;
    }
    if (close)
        path.AddClose();
    path.AddEnd();
}

RECT Bounds(const CPathObject& path)
{
    RECT r;
    path.GetFlattenedBounds(r);
    return r;
}

TEST(PathOffset, FixedDivSaturate)
{
    struct Case {
        Fixed a, b, expected;
    };
    const Case cases[] = {
        {F(3), F(2), F(1.5)},
        {F(-3), F(2), F(-1.5)},
        {F(1), 0, 0x7FFFFFFF},
        {F(-1), 0, Fixed(0x80000001)},
        {F(100), F(0.01), FixedDiv(F(100), F(0.01))},  // 10000 fits
        {F(1000), F(0.01), 0x7FFFFFFF},                // 100000 does not
        {F(-1000), F(0.01), Fixed(0x80000001)},
        {F(0.001), F(0.5), FixedDiv(F(0.001), F(0.5))},
        {0x3FFF8000, F(0.9), 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedDivSaturate(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// Clockwise on a y-down device: the top edge runs left to right.
void Rectangle(CPathObject& path) { Polygon(path, {{10, 20}, {110, 20}, {110, 80}, {10, 80}}); }

TEST(PathOffset, RectangleGrowsWithMitresAndShrinksWithLoopsCut)
{
    struct Case {
        double d;
        RECT bounds;  // whole units
    };
    const Case cases[] = {{5, {5, 15, 115, 85}}, {-5, {15, 25, 105, 75}}, {0, {10, 20, 110, 80}}};
    for (const Case& c : cases) {
        CPathObject path, out;
        Rectangle(path);
        ASSERT_TRUE(CPathObject::Offset(F(c.d), &out, &path)) << c.d;
        const std::vector<Contour> contours = Contours(out);
        ASSERT_EQ(contours.size(), 1u) << c.d;
        EXPECT_TRUE(contours[0].closed);
        const RECT b = Bounds(out);
        EXPECT_NEAR(D(b.left), c.bounds.left, 0.01) << c.d;
        EXPECT_NEAR(D(b.top), c.bounds.top, 0.01) << c.d;
        EXPECT_NEAR(D(b.right), c.bounds.right, 0.01) << c.d;
        EXPECT_NEAR(D(b.bottom), c.bounds.bottom, 0.01) << c.d;
        // Every end point lies on the border of the expected rectangle.
        for (auto [x, y] : contours[0].ends) {
            const bool onVertical = std::abs(x - c.bounds.left) < 0.01 || std::abs(x - c.bounds.right) < 0.01;
            const bool onHorizontal = std::abs(y - c.bounds.top) < 0.01 || std::abs(y - c.bounds.bottom) < 0.01;
            EXPECT_TRUE(onVertical || onHorizontal) << c.d << ": " << x << "," << y;
        }
    }
}

TEST(PathOffset, SharpCornerMitreIsCutAtTheMiterLimit)
{
    // A spike whose tip turns by 170 degrees (an interior angle of 10 degrees),
    // pointing right; the tip is at x = 200.
    const double half = std::tan(5 * M_PI / 180) * 200;
    struct Case {
        Fixed miter;
        double minReach, maxReach;  // beyond the tip, in units of the distance
    };
    const Case cases[] = {{0x20000, 1.9, 2.1}, {F(100), 11.0, 11.6}};
    for (const Case& c : cases) {
        CPathObject path, out;
        Polygon(path, {{0, -half}, {200, 0}, {0, half}});
        path.m_miterLimit = c.miter;
        ASSERT_TRUE(CPathObject::Offset(F(2), &out, &path));
        const double reach = (D(Bounds(out).right) - 200) / 2;
        EXPECT_GE(reach, c.minReach) << c.miter;
        EXPECT_LE(reach, c.maxReach) << c.miter;
    }
}

TEST(PathOffset, ZeroLengthLinesAndClosingPointsAddNothing)
{
    CPathObject plain, withExtras, out1, out2;
    Rectangle(plain);
    // The same rectangle with a repeated point and an explicit return to its start.
    Polygon(withExtras, {{10, 20}, {110, 20}, {110, 20}, {110, 80}, {10, 80}, {10, 20}});
    ASSERT_TRUE(CPathObject::Offset(F(3), &out1, &plain));
    ASSERT_TRUE(CPathObject::Offset(F(3), &out2, &withExtras));
    EXPECT_TRUE(CStorableArray::Equals(out1, out2));
}

TEST(PathOffset, FigureEightKeepsTheLoopOfItsOwnOrientation)
{
    // The first and third edges cross at (90, 36); the right loop holds three of the
    // four extreme points and decides the orientation.
    CPathObject path, out;
    Polygon(path, {{0, 0}, {300, 120}, {300, -20}, {0, 60}});
    ASSERT_TRUE(CPathObject::Offset(0, &out, &path));
    const std::vector<Contour> contours = Contours(out);
    ASSERT_EQ(contours.size(), 1u);
    const RECT b = Bounds(out);
    EXPECT_NEAR(D(b.left), 90, 0.05);
    EXPECT_NEAR(D(b.right), 300, 0.01);
    EXPECT_NEAR(D(b.top), -20, 0.01);
    EXPECT_NEAR(D(b.bottom), 120, 0.01);

    // A symmetric figure-eight has no orientation of its own: both lobes are written.
    CPathObject bowtie, lobes;
    Polygon(bowtie, {{0, 0}, {100, 60}, {100, 0}, {0, 60}});
    ASSERT_TRUE(CPathObject::Offset(0, &lobes, &bowtie));
    const std::vector<Contour> both = Contours(lobes);
    ASSERT_EQ(both.size(), 2u);
    std::vector<std::pair<double, double>> spans;  // each lobe's x range, left lobe first
    for (const Contour& lobe : both) {
        EXPECT_TRUE(lobe.closed);
        auto [low, high] = std::minmax_element(lobe.ends.begin(), lobe.ends.end());
        spans.emplace_back(low->first, high->first);
    }
    std::sort(spans.begin(), spans.end());
    EXPECT_NEAR(spans[0].first, 0, 0.01);
    EXPECT_NEAR(spans[0].second, 50, 0.01);
    EXPECT_NEAR(spans[1].first, 50, 0.01);
    EXPECT_NEAR(spans[1].second, 100, 0.01);
}

// Distance from a point to a closed polygon's edges.
double DistanceToPolygon(double x, double y, const std::vector<std::pair<double, double>>& poly)
{
    double best = 1e300;
    for (size_t k = 0; k < poly.size(); ++k) {
        const auto [ax, ay] = poly[k];
        const auto [bx, by] = poly[(k + 1) % poly.size()];
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
}

TEST(PathOffset, LoopsAtCornersThatOpenAwayAreDroppedWhateverTheirOrientation)
{
    // A chevron with one concave corner, and the same traced the other way: outward
    // at the concave corner the offset edges cross and leave a loop of the
    // subpath's own orientation, inward the loop at each convex corner is reversed.
    const std::vector<std::pair<double, double>> chevron{{0, 0}, {50, 20}, {100, 0}, {100, 60}, {0, 60}};
    for (bool reversed : {false, true}) {
        for (double d : {5.0, -5.0}) {
            CPathObject path, out;
            if (reversed)
                Polygon(path, {{0, 60}, {100, 60}, {100, 0}, {50, 20}, {0, 0}});
            else
                Polygon(path, {{0, 0}, {50, 20}, {100, 0}, {100, 60}, {0, 60}});
            ASSERT_TRUE(CPathObject::Offset(F(d), &out, &path));
            const std::vector<Contour> contours = Contours(out);
            ASSERT_EQ(contours.size(), 1u) << reversed << " " << d;
            for (auto [x, y] : contours[0].ends)
                EXPECT_GE(DistanceToPolygon(x, y, chevron), 4.95) << reversed << " " << d << ": " << x << "," << y;
        }
    }
}

TEST(PathOffset, CurvesStayCurvesAndWarpedOutlinesUseLines)
{
    CPathObject circle;
    AddCircle(circle, 50, 50, 50);
    for (SHORT mode : {0, 1}) {
        circle.m_offsetMode = mode;
        for (double d : {4.0, -4.0}) {
            CPathObject out;
            ASSERT_TRUE(CPathObject::Offset(F(d), &out, &circle));
            const std::vector<Contour> contours = Contours(out);
            ASSERT_EQ(contours.size(), 1u) << mode << " " << d;
            if (mode == 0)
                EXPECT_EQ(contours[0].lines, 0);
            else
                EXPECT_EQ(contours[0].curves, 0);
            EXPECT_EQ(out.m_offsetMode, mode);
            // The radius changes by the distance (lines cut the corners of the
            // outline a little).
            for (auto [x, y] : contours[0].ends)
                EXPECT_NEAR(std::hypot(x - 50, y - 50), 50 + d, 0.6) << mode << " " << d;
        }
    }
}

// The outer contour of a bold "B" bent through an arched envelope ("Arch Up"), as the text
// drawing widens it by 4 pixels with line segments: the cut ring leaves slivers along the
// bent bottom and a loop at the waist beside the outline. The outline must come out, not a
// sliver: the source's box grown by the distance, every corner of it at the distance or more.
TEST(PathOffset, ABentContourKeepsItsOutlineOverTheSliversCutFromIt)
{
    static const Fixed curves[][6] = {
        {5373952, 1908106, 5355861, 1958616, 5319680, 1997665}, {5283498, 2036902, 5234176, 2066284, 5171712, 2086088},
        {5109248, 2106435, 5036544, 2118636, 4953600, 2122989}, {4870656, 2128273, 4782421, 2127529, 4688896, 2120931},
        {4540928, 2112844, 4392960, 2107614, 4244992, 2105223}, {4097024, 2105663, 3949056, 2108935, 3801088, 2115050},
        {3801088, 1717519, 3801088, 1319988, 3801088, 922458},  {4066645, 913511, 4332202, 913697, 4597760, 923019},
        {4700160, 929072, 4791466, 941514, 4871680, 959953},    {4951893, 979253, 5019648, 1004160, 5074944, 1034336},
        {5130240, 1064932, 5172053, 1100291, 5200384, 1140181}, {5228714, 1180182, 5242880, 1224850, 5242880, 1274097},
        {5242880, 1339760, 5216256, 1391331, 5163008, 1429106}, {5109760, 1467276, 5028522, 1488289, 4919296, 1493073},
        {4993365, 1506251, 5058602, 1524099, 5115007, 1546387}, {5171412, 1569114, 5218986, 1596013, 5257728, 1626908},
        {5335210, 1689338, 5373952, 1762581, 5373952, 1845992},
    };
    // The source, its curves finely cut.
    std::vector<std::pair<double, double>> polygon;
    double x0 = D(5373952), y0 = D(1845992);
    for (const auto& c : curves) {
        for (int k = 0; k < 64; ++k) {
            const double t = k / 64.0, u = 1 - t;
            const auto at = [&](double a, double b, double e, double f) {
                return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * e + t * t * t * f;
            };
            polygon.emplace_back(at(x0, D(c[0]), D(c[2]), D(c[4])), at(y0, D(c[1]), D(c[3]), D(c[5])));
        }
        x0 = D(c[4]);
        y0 = D(c[5]);
    }
    for (bool indexes : {true, false}) {
        SCOPED_TRACE(indexes ? "indexed" : "every pair");
        test_switches::PathOffsetIndexes(indexes);
        CPathObject path, grown;
        path.m_offsetMode = 1;
        path.m_miterLimit = F(2);
        path.MoveTo(5373952, 1845992);
        for (const auto& c : curves)
            path.CurveTo(c[0], c[1], c[2], c[3], c[4], c[5]);
        path.AddClose();
        path.AddEnd();
        const RECT source = Bounds(path);
        ASSERT_TRUE(CPathObject::Offset(F(4), &grown, &path));
        const RECT out = Bounds(grown);
        EXPECT_NEAR(D(out.left), D(source.left) - 4, 0.5);
        EXPECT_NEAR(D(out.top), D(source.top) - 4, 0.5);
        EXPECT_NEAR(D(out.right), D(source.right) + 4, 0.5);
        EXPECT_NEAR(D(out.bottom), D(source.bottom) + 4, 0.5);
        const std::vector<Contour> contours = Contours(grown);
        ASSERT_EQ(contours.size(), 1u);
        for (auto [x, y] : contours[0].ends)
            EXPECT_GE(DistanceToPolygon(x, y, polygon), 3.8) << x << "," << y;
    }
    test_switches::PathOffsetIndexes(true);
}

// The boxes and the grid that settle far-apart pairs change nothing: random outlines of
// lines and of curves, crossing themselves, offset both ways in both modes, come out word
// for word as when every pair is tried.
TEST(PathOffset, IndexedSearchesMakeTheSameOutlines)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> at(0, 400);
    for (int round = 0; round < 60; ++round) {
        CPathObject path;
        const int points = 6 + round % 5 * 14;
        const bool curves = round % 3 == 0;
        // A wobbly ring around a centre, with some points thrown across it.
        path.MoveTo(F(200 + 150), F(200));
        for (int i = 1; i < points; ++i) {
            const double a = 2 * 3.14159265 * i / points;
            double r = 150 + std::uniform_real_distribution<double>(-40, 40)(rng);
            double x = 200 + r * std::cos(a), y = 200 + r * std::sin(a);
            if (rng() % 9 == 0)
                x = at(rng), y = at(rng);
            if (curves)
                path.CurveTo(F(at(rng)), F(at(rng)), F(at(rng)), F(at(rng)), F(x), F(y));
            else
                path.LineTo(F(x), F(y));
        }
        path.AddClose();
        path.AddEnd();
        for (SHORT mode : {0, 1}) {
            path.m_offsetMode = mode;
            for (double d : {3.0, -3.0, 12.0, -25.0}) {
                CPathObject indexed, plain;
                const BOOL a = CPathObject::Offset(F(d), &indexed, &path);
                test_switches::PathOffsetIndexes(false);
                const BOOL b = CPathObject::Offset(F(d), &plain, &path);
                test_switches::PathOffsetIndexes(true);
                ASSERT_EQ(a, b) << round << " " << mode << " " << d;
                ASSERT_EQ(indexed.GetWordCount(), plain.GetWordCount()) << round << " " << mode << " " << d;
                ASSERT_TRUE(std::equal(indexed.GetWords(), indexed.GetWords() + indexed.GetWordCount(), plain.GetWords()))
                    << round << " " << mode << " " << d;
            }
        }
    }
}

TEST(PathOffset, BadAndOversizedInput)
{
    // No points, a lone move, lines without a move: nothing but the end record.
    {
        CPathObject empty, out;
        EXPECT_TRUE(CPathObject::Offset(F(2), &out, &empty));
        EXPECT_TRUE(Contours(out).empty());
        CPathObject lone;
        lone.MoveTo(F(1), F(1));
        lone.AddEnd();
        EXPECT_TRUE(CPathObject::Offset(F(2), &out, &lone));
        EXPECT_TRUE(Contours(out).empty());
    }
    // An invalid word ends the walk and is reported.
    {
        CPathObject bad, out;
        Rectangle(bad);
        DWORD* words = bad.GetWords();
        words[bad.GetWordCount() - 1] = 77;
        EXPECT_FALSE(CPathObject::Offset(F(2), &out, &bad));
    }
    // A polygon of more lines than a ring may hold still gives one closed contour of
    // what fits, and the source is replaced without a target.
    {
        CPathObject many;
        many.MoveTo(F(0), F(0));
        for (int i = 1; i <= 2000; ++i)
            many.LineTo(F(i), F((i % 2) * 0.001));
        many.LineTo(F(2000), F(50));
        many.LineTo(F(0), F(50));
        many.AddClose();
        many.AddEnd();
        CPathObject::Offset(F(1), nullptr, &many);
        const std::vector<Contour> contours = Contours(many);
        ASSERT_FALSE(contours.empty());
        EXPECT_TRUE(contours[0].closed);
        EXPECT_LE(contours[0].ends.size(), size_t(OFFSET_MAX_CURVE_SEGMENTS) + 1);
    }
}

}  // namespace
