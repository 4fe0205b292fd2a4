#include "storage/fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Case3 {
    LONG a, b, c, expected;
};

// One row per rounding rule and edge: sign combinations, the exact half, wrap and saturation.
TEST(FixedArithmetic, MulAndDivRoundAsStated)
{
    const Case3 mul[] = {
        {0x10000, 0x10000, 0, 0x10000},
        {-1, 1, 0, -1},  // floor, not toward zero
        {-0x18000, 0x10000, 0, -0x18000},
        {0x8000, 3, 0, 1},                   // 1.5 floors to 1
        {-0x8000, 3, 0, -2},                 // -1.5 floors to -2
        {0x7FFF0000, 0x20000, 0, -0x20000},  // 32767 * 2 wraps
    };
    for (const auto& t : mul)
        EXPECT_EQ(FixedMul(t.a, t.b), t.expected) << t.a << " * " << t.b;

    const Case3 div[] = {
        {1, 3, 0, 0x5555},
        {-1, 3, 0, -0x5555},  // truncation toward zero
        {1, -3, 0, -0x5555},
        {0x30000, 0x20000, 0, 0x18000},
        {0x10000, 0x10000, 0, 0x10000},  // needs the 64-bit dividend
        {0x40000000, 0x40000000, 0, 0x10000},
    };
    for (const auto& t : div)
        EXPECT_EQ(FixedDiv(t.a, t.b), t.expected) << t.a << " / " << t.b;

    EXPECT_EQ(FixedMod(7, 3), 1);
    EXPECT_EQ(FixedMod(-7, 3), -1);
    EXPECT_EQ(FixedMod(7, -3), 1);
    EXPECT_EQ(FixedMod(INT32_MIN, -1), 0);
}

TEST(FixedArithmetic, MulDivFamily)
{
    const Case3 mulDiv64[] = {
        {0x40000000, 4, 8, 0x20000000},  // product beyond 32 bits
        {-7, 1, 2, -3},
        {7, -1, 2, -3},
        {-7, -1, 2, 3},
    };
    for (const auto& t : mulDiv64) {
        EXPECT_EQ(MulDiv64(t.a, t.b, t.c), t.expected);
        EXPECT_EQ(MulDiv64Copy(t.a, t.b, t.c), t.expected);
    }

    const Case3 saturate[] = {
        {0x40000000, 4, 2, 0x7FFFFFFF},
        {5, -3, 0, -0x7FFFFFFF},
        {5, 3, 0, 0x7FFFFFFF},
        {-7, 1, 2, -3},  // truncated magnitude
        {-7, -1, -2, -3},
        {INT32_MIN, 1, 1, -0x7FFFFFFF},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const auto& t : saturate)
        EXPECT_EQ(MulDivSaturate(t.a, t.b, t.c), t.expected) << t.a << "," << t.b << "," << t.c;

    const Case3 round[] = {
        {5, 1, 2, 3},
        {-5, 1, 2, -3},  // halves away from zero
        {5, -1, 2, -3},
        {-5, -1, -2, -3},
        {4, 1, 3, 1},
        {5, 1, 3, 2},
        {1, 1, 0, 0x7FFFFFFF},
        {-1, 1, 0, INT32_MIN},
        {0x40000000, 2, 1, 0x7FFFFFFF},  // 2^31 does not fit in 31 bits
        {-0x40000000, 2, 1, INT32_MIN},
        {0x40000000, 0x40000000, 0x40000000, 0x40000000},
    };
    for (const auto& t : round)
        EXPECT_EQ(MulDivRound(t.a, t.b, t.c), t.expected) << t.a << "," << t.b << "," << t.c;

    const Case3 mulDiv32[] = {
        {0x10000, 0x10000, 2, 0},           // the product wraps to 0 first
        {0x10000, 0x8000, 2, -0x40000000},  // wraps to the sign bit
        {0x10000, 0x8001, 1, int32_t(0x80010000)},
        {-7, 1, 2, -3},
        {INT32_MIN, 1, -1, INT32_MIN},
    };
    for (const auto& t : mulDiv32)
        EXPECT_EQ(MulDiv32(t.a, t.b, t.c), t.expected) << t.a << "," << t.b << "," << t.c;
}

TEST(FixedArithmetic, SixteenBitHelpers)
{
    EXPECT_EQ(MulDiv16(300, 300, 100), 900);  // 32-bit product
    EXPECT_EQ(MulDiv16(-7, 1, 2), -3);
    EXPECT_EQ(MulDiv16(255, 200, 255), 200);
    EXPECT_EQ(MulMod16(300, 300, 7), 90000 % 7);
    EXPECT_EQ(MulMod16(-300, 300, 7), -(90000 % 7));
    EXPECT_EQ(Average16(32767, 32767), 32767);
    EXPECT_EQ(Average16(-1, 0), -1);
    EXPECT_EQ(Average16(-32768, -32767), -32768);
}

TEST(FixedArithmetic, MidpointAndTwoThirdsUseWideSums)
{
    EXPECT_EQ(FixedMidpoint(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(FixedMidpoint(INT32_MIN, INT32_MIN), INT32_MIN);
    EXPECT_EQ(FixedMidpoint(-1, 0), -1);
    EXPECT_EQ(FixedMidpoint(3, 4), 3);
    EXPECT_EQ(FixedTwoThirds(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
    EXPECT_EQ(FixedTwoThirds(-1, 0), 0);  // -2 / 3 truncates
    EXPECT_EQ(FixedTwoThirds(3, 3), 3);
    EXPECT_EQ(FixedTwoThirds(-3, -4), -3);
}

TEST(FixedArithmetic, BitLengthAndRounding)
{
    const std::pair<DWORD, int> lengths[] = {{0, 0}, {1, 1}, {2, 2}, {0xFFFF, 16}, {0x10000, 17}, {0x80000000, 32}};
    for (auto [v, n] : lengths)
        EXPECT_EQ(BitLength32(v), n) << v;

    const std::pair<double, LONG> rounds[] = {{0.5, 1},          {-0.5, -1},      {1.49, 1}, {-1.49, -1},
                                              {2.5, 3},          {-2.5, -3},      {0, 0},    {2147483647.0, 0x7FFFFFFF},
                                              {1e12, INT32_MIN}, {NAN, INT32_MIN}};
    for (auto [x, r] : rounds)
        EXPECT_EQ(RoundToLong(x), r) << x;
}

TEST(FixedArithmetic, NormalizeAngleLandsInOneTurn)
{
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(NormalizeAngle(0), 0);
    EXPECT_DOUBLE_EQ(NormalizeAngle(-pi / 2), 1.5 * pi);
    EXPECT_DOUBLE_EQ(NormalizeAngle(5 * pi), pi);
    EXPECT_DOUBLE_EQ(NormalizeAngle(2 * pi), 0);
    const double tiny = NormalizeAngle(-1e-20);
    EXPECT_GE(tiny, 0);
    EXPECT_LT(tiny, 2 * pi);
    const double far = NormalizeAngle(1e15);
    EXPECT_GE(far, 0);
    EXPECT_LT(far, 2 * pi);
}

TEST(FixedArithmetic, EncodeScaledValueChoosesTheForm)
{
    struct Case {
        DWORD v;
        int bits;
        DWORD expected;
    };
    const Case cases[] = {
        {12, 0, 0xC0000},                 // 16.16
        {0x7FFF, 0, 0x7FFF0000},          // 15 integer bits still fit
        {0x8000, 0, 0x80800000},          // 16 bits: 8-fraction form
        {0x7FFFFF, 0, 0xFFFFFF00},        // 23 bits
        {0x800000, 0, SCALED_TOO_LARGE},  // 24 bits
        {0x180, 8, 0x18000},              // 1.5 given with 8 fraction bits
        {0x7FFFFF00, 8, 0xFFFFFF00},      // 23 integer bits with 8 fraction bits
        {0x80000000, 8, SCALED_TOO_LARGE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeScaledValue(c.v, c.bits), c.expected) << std::hex << c.v << " f=" << c.bits;
}

TEST(FixedArithmetic, ScaleScaledValueMovesBetweenForms)
{
    struct Case {
        DWORD compact, ratio, expected;
    };
    const Case cases[] = {
        {0xC0000, MAKELONG(1, 2), 0x60000},  // 12 * 1/2 = 6
        {0x10000, MAKELONG(1, 3), 0x5555},   // rounded to nearest
        {0x20000, MAKELONG(1, 3), 0xAAAB},
        {0x40000000, MAKELONG(4, 1), 0x81000000},  // 16384 * 4 leaves 16.16
        {0x81000000, MAKELONG(1, 4), 0x40000000},  // and comes back
        {0x7FFF0000, MAKELONG(2, 1), 0x80FFFE00},  // 32767 * 2 = 65534
        {0x80000100, MAKELONG(3, 2), 0x00018000},  // 1.0 in 8-bit form times 1.5
        {0xFFFFFF00, MAKELONG(2, 1), SCALED_TOO_LARGE},
        {0x10000, MAKELONG(1, 0), SCALED_TOO_LARGE},  // zero denominator
        {SCALED_TOO_LARGE, MAKELONG(1, 2), SCALED_TOO_LARGE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleScaledValue(c.compact, c.ratio), c.expected) << std::hex << c.compact << " r=" << c.ratio;
}

// A scaled text size is the true product within the precision of the form it lands in. Plain
// MulDivRound arithmetic stops at 31 bits, which would give 32767.99998 for every 16.16 size
// scaled past 32768 (20000 * 2 among them) and for a zero denominator, and would turn the
// too-large marker, read as an 8-bit value, into a real size when scaled down.
TEST(FixedArithmetic, ScaleScaledValueGivesTheTrueSizeOrTheMarker)
{
    const auto decode = [](DWORD v) {
        if (v == SCALED_TOO_LARGE)
            return -1.0;
        return (v & SCALED_8BIT_FLAG) ? (v & ~SCALED_8BIT_FLAG) / 256.0 : v / 65536.0;
    };
    struct Case {
        double value;  // as encoded from whole units
        WORD numerator, denominator;
    };
    const Case sizes[] = {{20000, 2, 1}, {32767, 3, 1},      {16384, 2, 1}, {100, 65535, 1},
                          {40000, 1, 2}, {8000000, 1, 1000}, {12.5, 7, 3},  {65535, 255, 256}};
    for (const Case& c : sizes) {
        const DWORD compact = EncodeScaledValue(static_cast<DWORD>(c.value * 256), 8);
        const double expected = c.value * c.numerator / c.denominator;
        const DWORD scaled = ScaleScaledValue(compact, MAKELONG(c.numerator, c.denominator));
        const double precision = (scaled & SCALED_8BIT_FLAG) ? 1 / 256.0 : 1 / 65536.0;
        EXPECT_NEAR(decode(scaled), expected, precision) << c.value << " * " << c.numerator << "/" << c.denominator;
    }
    // Past 2^23 no form holds the size; a zero denominator and the marker itself stay the marker.
    EXPECT_EQ(ScaleScaledValue(EncodeScaledValue(0x7FFFFF, 0), MAKELONG(2, 1)), SCALED_TOO_LARGE);
    EXPECT_EQ(ScaleScaledValue(EncodeScaledValue(5, 0), MAKELONG(3, 0)), SCALED_TOO_LARGE);
    EXPECT_EQ(ScaleScaledValue(EncodeScaledValue(40000, 0), MAKELONG(3, 0)), SCALED_TOO_LARGE);
    EXPECT_EQ(ScaleScaledValue(SCALED_TOO_LARGE, MAKELONG(1, 1000)), SCALED_TOO_LARGE);
}

TEST(FixedArithmetic, SplitAndJoinLong)
{
    WORD high = 0, low = 0;
    SplitLong(LONG(0x8001FFFE), high, low);
    EXPECT_EQ(high, 0x8001);
    EXPECT_EQ(low, 0xFFFE);
    EXPECT_EQ(MakeLong(high, low), LONG(0x8001FFFE));
}

}  // namespace
