// The banded region type against a plain pixel model.
#include <gtest/gtest.h>

#include <random>

#include "platform/gdi/region.h"

namespace {

using gdi::Region;
using gdi::RegionOp;

constexpr int kSize = 24;

struct Grid {
    bool cells[kSize][kSize] = {};
};

Grid Model(const Region& r) {
    Grid g;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) g.cells[y][x] = r.Contains(x, y);
    return g;
}

Region RandomRegion(std::mt19937& rnd, Grid& model) {
    Region r;
    int n = 1 + static_cast<int>(rnd() % 4);
    for (int i = 0; i < n; ++i) {
        int l = static_cast<int>(rnd() % kSize), t = static_cast<int>(rnd() % kSize);
        int w = static_cast<int>(rnd() % 10), h = static_cast<int>(rnd() % 10);
        int right = std::min(kSize, l + w), bottom = std::min(kSize, t + h);
        r = r.United(Region::FromRect(l, t, right, bottom));
        for (int y = t; y < bottom; ++y)
            for (int x = l; x < right; ++x) model.cells[y][x] = true;
    }
    return r;
}

TEST(RegionModel, CombinationsAgreeWithPixelSetsAndStayCanonical) {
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
                    bool want = op == RegionOp::And ? (pa && pb)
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
                for (size_t i = 1; i < band.spans.size(); ++i) EXPECT_LT(band.spans[i - 1].x1, band.spans[i].x0);
            }
        }
        EXPECT_TRUE(a.United(b) == b.United(a));
        EXPECT_TRUE(a.Subtracted(a).IsEmpty());
    }
}

TEST(RegionModel, BoundsComplexityAndTranslation) {
    Region r = Region::FromRect(2, 3, 5, 7).United(Region::FromRect(10, 3, 12, 4));
    RECT b = r.Bounds();
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.right, 12);
    EXPECT_EQ(b.bottom, 7);
    EXPECT_EQ(r.Complexity(), 3);
    EXPECT_EQ(Region::FromRect(1, 1, 2, 2).Complexity(), 2);
    EXPECT_EQ(Region::FromRect(1, 1, 1, 5).Complexity(), 1);
    r.Translate(-2, 10);
    EXPECT_TRUE(r.Contains(0, 13));
    EXPECT_FALSE(r.Contains(0, 3));
    EXPECT_TRUE(r.IntersectsRect(RECT{9, 13, 10, 14}));
    EXPECT_FALSE(r.IntersectsRect(RECT{4, 13, 8, 14}));
}

}  // namespace
