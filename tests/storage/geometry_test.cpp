#include "storage/geometry.h"

#include <gtest/gtest.h>

#include <numbers>
#include <tuple>

namespace {

// The platform's structures have no comparison; tuples print well in failures.
std::tuple<LONG, LONG, LONG, LONG> T(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
std::tuple<LONG, LONG> T(const POINT& p) { return {p.x, p.y}; }

// The device mapping of the rendering context: resolution 96, zoom 1:1, so the
// divisor is 1800.
MapRectangleBlock ScreenBlock(RECT r)
{
    MapRectangleBlock b;
    b.rect = r;
    b.numeratorX = b.numeratorY = 96;
    b.divisor = 1800;
    return b;
}

TEST(FixedMapping, FloorsTowardMinusInfinity)
{
    struct Case {
        LONG value, origin;
        SHORT multiplier, offset;
        LONG expected;
    };
    const Case cases[] = {
        {1800, 0, 1, 0, 96},    {18, 0, 1, 0, 0},   // 0.96 floors to 0
        {-18, 0, 1, 0, -1},                         // -0.96 floors to -1, not 0
        {-1875, 0, 1, 0, -100}, {0, 96, 1, 0, -1},  // origin subtracted after the resolution
        {1800, 0, 2, 0, 192},   {1800, 0, -1, 0, -96},
        {1800, 0, 1, -10, 86},  {0x7FFFFFFF, 0, 1, 0, -1},  // v * resolution wraps in 32 bits: -96 / 1800 floors to -1
    };
    for (const auto& c : cases) {
        MapPointBlock p;
        p.value = c.value;
        p.origin = c.origin;
        p.numerator = 96;
        p.divisor = 1800;
        p.multiplier = c.multiplier;
        p.offset = c.offset;
        MapPointFixed(p);
        EXPECT_EQ(p.value, c.expected) << c.value;
    }
}

TEST(FixedMapping, RectangleKeepsNonEmptyOnlyWhenAsked)
{
    MapRectangleBlock b = ScreenBlock(RECT{0, 0, 1, 1});
    MapRectangleFixed(b);
    EXPECT_EQ(T(b.rect), T(RECT{0, 0, 0, 0}));

    b = ScreenBlock(RECT{0, 0, 1, 1});
    b.keepNonEmpty = 1;
    MapRectangleFixed(b);
    EXPECT_EQ(T(b.rect), T(RECT{0, 0, 1, 1}));

    // Both axes use their own numerator, origin and offset.
    b = ScreenBlock(RECT{1800, 3600, 3600, 5400});
    b.numeratorY = 192;
    b.originX = 96;
    b.offsetY = 5;
    MapRectangleFixed(b);
    EXPECT_EQ(T(b.rect), T(RECT{95, 389, 191, 581}));
}

TEST(RectHelpers, IntersectAndUnion)
{
    RECT out{7, 7, 7, 7};
    EXPECT_FALSE(IntersectRect32(out, RECT{0, 0, 10, 10}, RECT{10, 0, 20, 10}));  // shared edge only
    EXPECT_FALSE(IntersectRect32(out, RECT{0, 0, 10, 10}, RECT{0, 10, 10, 20}));
    EXPECT_EQ(T(out), T(RECT{7, 7, 7, 7}));
    EXPECT_TRUE(IntersectRect32(out, RECT{-5, -5, 10, 10}, RECT{0, 2, 20, 30}));
    EXPECT_EQ(T(out), T(RECT{0, 2, 10, 10}));

    UnionRect32(out, RECT{0, 0, 0, 0}, RECT{5, 6, 7, 8});  // an empty rectangle still counts
    EXPECT_EQ(T(out), T(RECT{0, 0, 7, 8}));
}

TEST(RectHelpers, BoundsOfPoints)
{
    RECT out;
    BoundsOfPoints(nullptr, 0, out);
    EXPECT_EQ(T(out), T(RECT{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN + 1, INT32_MIN + 1}));
    const POINT pts[] = {{3, -4}, {-7, 9}, {0, 0}};
    BoundsOfPoints(pts, 3, out);
    EXPECT_EQ(T(out), T(RECT{-7, -4, 3, 9}));
}

TEST(RectHelpers, GdiRange)
{
    struct Case {
        RECT r;
        BOOL expected;
    };
    const Case cases[] = {
        {{-31999, -31999, 0, 0}, TRUE},  {{0, 0, 31999, 31999}, TRUE},           {{-32000, 0, 0, 10}, FALSE},
        {{0, 0, 10, 32000}, FALSE},      {{-16000, 0, 16000, 10}, FALSE},  // edges fit, the width of 32000 does not
        {{16000, 0, -16000, 10}, FALSE}, {{INT32_MIN, 0, INT32_MAX, 10}, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRectInGdiRange(c.r), c.expected) << c.r.left << "," << c.r.right;
}

TEST(Rotation, QuarterTurnAndZero)
{
    constexpr double pi = std::numbers::pi;
    POINT pts[] = {{110, 100}, {100, 90}};
    // A positive angle turns x toward -y (counter-clockwise on a y-down page).
    RotatePoints(pts, 2, POINT{100, 100}, pi / 2);
    EXPECT_EQ(T(pts[0]), T(POINT{100, 90}));
    EXPECT_EQ(T(pts[1]), T(POINT{90, 100}));

    POINT same[] = {{12345, -6789}};
    RotatePoints(same, 1, POINT{3, 3}, 2 * pi);  // normalises to exactly 0
    EXPECT_EQ(T(same[0]), T(POINT{12345, -6789}));
}

TEST(Rotation, RectBoundsAndCorners)
{
    constexpr double pi = std::numbers::pi;
    POINT corners[4];
    RECT r = RotateRectBounds(0, 0, 200, 100, pi / 2, POINT{100, 50}, corners);
    EXPECT_EQ(T(r), T(RECT{50, -50, 150, 150}));
    EXPECT_EQ(T(corners[0]), T(POINT{50, 150}));   // (left, top)
    EXPECT_EQ(T(corners[2]), T(POINT{150, -50}));  // (right, bottom)

    r = RotateRectBounds(0, 0, 200, 100, 0, POINT{100, 50}, corners);
    EXPECT_EQ(T(r), T(RECT{0, 0, 200, 100}));
    EXPECT_EQ(T(corners[1]), T(POINT{200, 0}));
    EXPECT_EQ(T(corners[3]), T(POINT{0, 100}));

    // 45 degrees: the half-diagonal rounds to nearest.
    r = RotateRectBounds(-10, -10, 10, 10, pi / 4, POINT{0, 0});
    EXPECT_EQ(T(r), T(RECT{-14, -14, 14, 14}));
}

}  // namespace
