/*
 * Checks the fixed-point transform that page objects build up step by step. Each test adds
 * translations, scales, turns or flips to a CTransform and maps single points through the result.
 * Comparisons are exact, so the rounding of products is covered too.
 */
#include "pageobjects/transform.h"

#include <gtest/gtest.h>

#include <utility>

#include "pageobjects/angles.h"

namespace {

constexpr Fixed F(int v) { return v * FIXED_ONE; }

// MapPoint changes its arguments in place; taking them by value here leaves the caller's numbers
// alone.
std::pair<Fixed, Fixed> Map(const CTransform& t, Fixed x, Fixed y)
{
    t.MapPoint(x, y);
    return {x, y};
}

TEST(Transform, StepsApplyInTheOrderAdded)
{
    CTransform t;
    t.Translate(F(5), F(7));
    EXPECT_EQ(Map(t, F(1), F(1)), std::pair(F(6), F(8)));

    CTransform scaled;
    scaled.Translate(F(1), F(1));
    // The origin goes to (1, 1) and then to (2, 3). In the other order it would end at (1, 1).
    scaled.Scale(F(2), F(3));  // scales the translated point
    EXPECT_EQ(Map(scaled, 0, 0), std::pair(F(2), F(3)));

    CTransform rotated;
    rotated.Rotate(ANGLE_QUARTER_TURN);
    EXPECT_EQ(Map(rotated, F(1), 0), std::pair(0, F(-1)));  // upward on the page
    EXPECT_EQ(Map(rotated, 0, F(1)), std::pair(F(1), 0));
}

TEST(Transform, FlipsMirrorAndUndoThemselves)
{
    CTransform h;
    // Mirrors x within the span 10 to 30, as 10 + 30 - x, so 12 becomes 28.
    h.FlipHorizontal(F(10), F(30));
    EXPECT_EQ(Map(h, F(12), F(4)), std::pair(F(28), F(4)));
    h.FlipHorizontal(F(10), F(30));
    const CTransform identity;
    EXPECT_EQ(std::tuple(h.m_a, h.m_b, h.m_c, h.m_d, h.m_e, h.m_f),
              std::tuple(identity.m_a, identity.m_b, identity.m_c, identity.m_d, identity.m_e, identity.m_f));

    CTransform v;
    v.FlipVertical(F(-2), F(8));
    EXPECT_EQ(Map(v, F(1), F(0)), std::pair(F(1), F(6)));
}

TEST(Transform, RotationAboutACentre)
{
    // The page objects' sequence: to the origin, turn, back.
    CTransform t;
    t.Translate(F(-100), F(-50));
    t.Rotate(ANGLE_HALF_TURN);
    t.Translate(F(100), F(50));
    // (110, 50) becomes (10, 0), then (-10, 0), then (90, 50).
    EXPECT_EQ(Map(t, F(110), F(50)), std::pair(F(90), F(50)));
    t.SetIdentity();
    EXPECT_EQ(Map(t, F(3), F(4)), std::pair(F(3), F(4)));
}

TEST(Transform, ProductsFloorLikeFixedMul)
{
    const CTransform half(0x8000, 0, 0, 0x8000, 0, 0);
    // Half of 3 is 1.5 and gives 1; half of -3 is -1.5 and gives -2, where truncation would give
    // -1.
    EXPECT_EQ(Map(half, 3, -3), std::pair(1, -2));
}

}  // namespace
