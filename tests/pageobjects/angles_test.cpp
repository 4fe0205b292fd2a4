#include "pageobjects/angles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr Fixed Deg(double d) { return static_cast<Fixed>(d * 65536); }
// The smallest angle whose table index is the given tenth of a degree.
constexpr Fixed Tenth(int k) { return (k * 0x10000 + 9) / 10; }

TEST(FixedAngles, TableValuesAtTheQuadrantEdges)
{
    struct Case {
        Fixed angle, cosine, sine, tangent;
    };
    const Case cases[] = {
        {0, 0x10000, 0, 0},
        {Deg(90), 0, 0x10000, 0x7FFFFFFF},
        {Deg(180), -0x10000, 0, 0},
        {Deg(270), 0, -0x10000, 0x7FFFFFFF},
        {Deg(-90), 0, -0x10000, 0x7FFFFFFF},
        {Deg(30), 14189 * 4, 0x8000, 37837},  // cos 30 = 0.86603 * 16384 rounded
        {Deg(-30), 14189 * 4, -0x8000, -37837},
        {Deg(45), 11585 * 4, 11585 * 4, 0xFFFF},  // the tangent entry is truncated
        {Deg(135), -11585 * 4, 11585 * 4, -0xFFFF},
        {Deg(225), -11585 * 4, -11585 * 4, 0xFFFF},
        {Deg(315), 11585 * 4, -11585 * 4, -0xFFFF},
        {0x170A, 0x10000, 29 * 4, 0},  // 0.09 degrees: index 0; the sine reads cos 89.9
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CosFixed(c.angle), c.cosine) << std::hex << c.angle;
        EXPECT_EQ(SinFixed(c.angle), c.sine) << std::hex << c.angle;
        EXPECT_EQ(TanFixed(c.angle), c.tangent) << std::hex << c.angle;
    }
}

TEST(FixedAngles, TruncatesToTenthsAndReducesWholeTurns)
{
    // 29.99 degrees reads the 29.9 entry, not the 30.0 one.
    EXPECT_EQ(CosFixed(Deg(29.99)), CosFixed(Tenth(299)));
    EXPECT_NE(CosFixed(Deg(29.99)), CosFixed(Tenth(300)));
    for (Fixed turns : {1, 2, -3, 90}) {
        const Fixed angle = Deg(5) + turns * ANGLE_FULL_TURN;
        EXPECT_EQ(CosFixed(angle), CosFixed(Deg(5))) << turns;
        EXPECT_EQ(SinFixed(angle), SinFixed(Deg(5))) << turns;
        EXPECT_EQ(TanFixed(angle), TanFixed(Deg(5))) << turns;
    }
    EXPECT_EQ(CosFixed(INT32_MIN), CosFixed(INT32_MIN % ANGLE_FULL_TURN + ANGLE_FULL_TURN));
}

TEST(FixedAngles, TablesFollowTheFunctionsEverywhere)
{
    // Every tenth of a degree near the floating-point value: the cosine within
    // rounding, the sine (read as the cosine of 90 - a, which truncates the other
    // way) within one step of a tenth.
    for (int tenth = 0; tenth < 3600; ++tenth) {
        const Fixed angle = Tenth(tenth);
        const double radians = tenth / 10.0 * 3.14159265358979323846 / 180;
        ASSERT_NEAR(CosFixed(angle), std::cos(radians) * 65536, 4) << tenth;
        ASSERT_NEAR(SinFixed(angle), std::sin(radians) * 65536, 120) << tenth;
    }
}

TEST(FixedAngles, Atan2)
{
    EXPECT_EQ(Atan2Fixed(0x10000, 0), 0x5A0000);
    EXPECT_EQ(Atan2Fixed(0, -0x10000), 0xB40000);
    EXPECT_EQ(Atan2Fixed(0, 0x10000), 0);
    EXPECT_EQ(Atan2Fixed(-0x10000, 0), -0x5A0000);
    EXPECT_EQ(Atan2Fixed(0x10000, 0x10000), 0x2D0000);
}

}  // namespace
