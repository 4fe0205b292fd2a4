// The banded region type against a plain pixel model.
#include <gtest/gtest.h>

#include <random>

#include "platform/gdi/region.h"
#include "platform/gdi/wingdi.h"

namespace {

using gdi::Region;
using gdi::RegionOp;

// Checks gdi::Region by asking Contains about single pixels and comparing the answers with ones
// worked out separately. Rectangle unions are mirrored in a boolean grid, polygons are checked by
// counting edge crossings, and two tests use figures set by hand. The random tests have fixed
// seeds, so a failing round comes back on the next run. They also walk the bands, since right
// pixels alone would not show that equal areas share one form.
constexpr int kSize = 24;

// Indexed row first, cells[y][x]. It starts all false because RandomRegion only sets cells and
// clears none.
struct Grid {
    bool cells[kSize][kSize] = {};
};

Grid Model(const Region& r)
{
    Grid g;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            g.cells[y][x] = r.Contains(x, y);
    return g;
}

// Unites one to four rectangles, some of them empty, and marks the same pixels in model, which
// must arrive clear. Right and bottom edges are exclusive in both.
Region RandomRegion(std::mt19937& rnd, Grid& model)
{
    Region r;
    int n = 1 + static_cast<int>(rnd() % 4);
    for (int i = 0; i < n; ++i) {
        int l = static_cast<int>(rnd() % kSize), t = static_cast<int>(rnd() % kSize);
        int w = static_cast<int>(rnd() % 10), h = static_cast<int>(rnd() % 10);
        // Clipping keeps the writes below inside cells: l = 20 with w = 9 ends at 24, not 29.
        int right = std::min(kSize, l + w), bottom = std::min(kSize, t + h);
        r = r.United(Region::FromRect(l, t, right, bottom));
        for (int y = t; y < bottom; ++y)
            for (int x = l; x < right; ++x)
                model.cells[y][x] = true;
    }
    return r;
}

TEST(RegionModel, CombinationsAgreeWithPixelSetsAndStayCanonical)
{
    std::mt19937 rnd(77);
    for (int round = 0; round < 300; ++round) {
        Grid ma, mb;
        Region a = RandomRegion(rnd, ma), b = RandomRegion(rnd, mb);
        ASSERT_EQ(Model(a).cells[0][0], ma.cells[0][0]);
        for (RegionOp op : {RegionOp::And, RegionOp::Or, RegionOp::Xor, RegionOp::Diff}) {
            Region c = a.Combined(b, op);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    bool pa = ma.cells[y][x], pb = mb.cells[y][x];
                    // The last arm is Diff, the one operation left. Where both regions hold the
                    // pixel, And and Or want it, Xor and Diff do not.
                    bool want = op == RegionOp::And   ? (pa && pb)
                                : op == RegionOp::Or  ? (pa || pb)
                                : op == RegionOp::Xor ? (pa != pb)
                                                      : (pa && !pb);
                    ASSERT_EQ(c.Contains(x, y), want) << "round " << round << " op " << static_cast<int>(op);
                }
            // Equal areas have equal forms, whichever way they were made.
            Region rebuilt = Region().United(c);
            EXPECT_TRUE(rebuilt == c);
            for (const gdi::Band& band : c.Bands()) {
                ASSERT_FALSE(band.spans.empty());
                // Strictly less: spans that merely touch, such as 2 to 5 and 5 to 8, must have
                // been joined into one.
                for (size_t i = 1; i < band.spans.size(); ++i)
                    EXPECT_LT(band.spans[i - 1].x1, band.spans[i].x0);
            }
        }
        EXPECT_TRUE(a.United(b) == b.United(a));
        EXPECT_TRUE(a.Subtracted(a).IsEmpty());
    }
}

TEST(RegionModel, BoundsComplexityAndTranslation)
{
    // Row 3 holds two spans and rows 4 to 6 just the first, so the region is complex while its
    // bounds run from (2, 3) to (12, 7).
    Region r = Region::FromRect(2, 3, 5, 7).United(Region::FromRect(10, 3, 12, 4));
    RECT b = r.Bounds();
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.right, 12);
    EXPECT_EQ(b.bottom, 7);
    EXPECT_EQ(r.Complexity(), 3);
    EXPECT_EQ(Region::FromRect(1, 1, 2, 2).Complexity(), 2);
    EXPECT_EQ(Region::FromRect(1, 1, 1, 5).Complexity(), 1);
    // Columns 2 to 4 move to 0 to 2, and the small piece moves to columns 8 and 9 on row 13. The
    // last rectangle below fits the gap between them.
    r.Translate(-2, 10);
    EXPECT_TRUE(r.Contains(0, 13));
    EXPECT_FALSE(r.Contains(0, 3));
    EXPECT_TRUE(r.IntersectsRect(RECT{9, 13, 10, 14}));
    EXPECT_FALSE(r.IntersectsRect(RECT{4, 13, 8, 14}));
}

// A rectangle sharing only an edge or a corner with a region does not meet it; one
// pixel of overlap does. The region is an L of two bands, so both the band and the span
// tests are crossed.
TEST(RegionModel, RectanglesThatOnlyTouchDoNotIntersect)
{
    // Columns 10 to 19 on rows 10 to 14, then columns 10 to 13 on rows 15 to 19, with the inner
    // corner at (14, 15).
    const Region l = Region::FromRect(10, 10, 20, 15).United(Region::FromRect(10, 15, 14, 20));
    struct Case {
        const char* what;
        RECT r;
        bool meets;
    } cases[] = {
        {"left edge", {5, 11, 10, 14}, false},         {"right edge", {20, 11, 25, 14}, false},
        {"top edge", {12, 5, 18, 10}, false},          {"bottom edge", {11, 20, 13, 25}, false},
        {"inner corner", {14, 15, 20, 20}, false},     {"step edge", {14, 16, 18, 19}, false},
        {"outer corner", {20, 15, 25, 20}, false},     {"one pixel in", {19, 14, 25, 25}, true},
        {"leg's last column", {13, 19, 30, 30}, true}, {"empty inside", {12, 12, 12, 18}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(l.IntersectsRect(k.r), k.meets) << k.what;
}

// Polygons against the rule stated per pixel: pixel (x, y) belongs when the point (x, y)
// lies inside, counted by the edges whose rows [y0, y1) hold it and that cross row y at or
// left of x (even-odd or nonzero winding). Random polygons, some running far off the grid,
// with and without a limit.
TEST(RegionModel, PolygonsHoldThePixelsWhosePointsLieInside)
{
    std::mt19937 rnd(2026);
    for (int round = 0; round < 400; ++round) {
        std::vector<POINT> pts;
        std::vector<int> counts;
        const int polygons = 1 + static_cast<int>(rnd() % 3);
        for (int k = 0; k < polygons; ++k) {
            // With two points the edge runs there and back, so its crossings cancel under either
            // rule and nothing is inside.
            const int n = 2 + static_cast<int>(rnd() % 6);
            counts.push_back(n);
            for (int i = 0; i < n; ++i) {
                const bool far = rnd() % 8 == 0;
                const int range = far ? 4000 : kSize + 4;
                pts.push_back(POINT{static_cast<int>(rnd() % range) - (far ? 2000 : 2),
                                    static_cast<int>(rnd() % range) - (far ? 2000 : 2)});
            }
        }
        const int mode = rnd() % 2 ? WINDING : ALTERNATE;
        // Left and top are at most 7, right and bottom at least 17, so the limit is never empty.
        const RECT limit{static_cast<int>(rnd() % 8), static_cast<int>(rnd() % 8), kSize - static_cast<int>(rnd() % 8),
                         kSize - static_cast<int>(rnd() % 8)};
        const bool limited = rnd() % 2;
        const Region r = Region::FromPolygons(pts.data(), counts.data(), polygons, mode, limited ? &limit : nullptr);
        for (int y = -2; y < kSize + 2; ++y)
            for (int x = -2; x < kSize + 2; ++x) {
                int count = 0;
                size_t first = 0;
                for (int k = 0; k < polygons; ++k) {
                    for (int i = 0; i < counts[static_cast<size_t>(k)]; ++i) {
                        POINT a = pts[first + static_cast<size_t>(i)];
                        POINT b = pts[first + static_cast<size_t>((i + 1) % counts[static_cast<size_t>(k)])];
                        // The direction has to be taken before the swap, which orders the two ends
                        // by y.
                        const int dir = a.y < b.y ? 1 : -1;
                        if (a.y > b.y)
                            std::swap(a, b);
                        // Half-open rows count a vertex shared by two edges once and drop
                        // horizontal edges, which hold no row.
                        if (!(a.y <= y && y < b.y))
                            continue;
                        // Crossing at or left of x on row y, times b.y - a.y > 0.
                        const int64_t dy = b.y - a.y;
                        // Multiplying by dy avoids division and rounding. An edge from (0, 0) to
                        // (10, 4) crosses row 1 at 2.5: cross is 10, so x = 2 gives 8 and does not
                        // count it, while x = 3 gives 12 and does.
                        const int64_t cross = int64_t{a.x} * dy + int64_t{b.x - a.x} * (y - a.y);
                        if (cross <= int64_t{x} * dy)
                            count += mode == WINDING ? dir : 1;
                    }
                    first += static_cast<size_t>(counts[static_cast<size_t>(k)]);
                }
                // The count runs over all the polygons together, so two overlapping ones wound
                // alike give 2: inside by winding, outside by even-odd.
                bool in = mode == WINDING ? count != 0 : (count & 1) != 0;
                if (limited)
                    in = in && x >= limit.left && x < limit.right && y >= limit.top && y < limit.bottom;
                ASSERT_EQ(r.Contains(x, y), in) << "round " << round << " at " << x << "," << y;
            }
        for (const gdi::Band& band : r.Bands()) {
            ASSERT_FALSE(band.spans.empty());
            for (size_t i = 1; i < band.spans.size(); ++i)
                ASSERT_LT(band.spans[i - 1].x1, band.spans[i].x0);
        }
    }
}

}  // namespace
