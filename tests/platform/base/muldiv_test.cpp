/*
 * Checks the rounding and the -1 failure answer of a multiply-then-divide helper, the packing of
 * words and bytes into 32-bit values, and the conversions that handle types allow. The conversion
 * rules are static assertions, so breaking one stops the build instead of failing a test.
 */
#include "platform/base/muldiv.h"

#include <gtest/gtest.h>

namespace {

struct MulDivCase {
    int32_t a, b, c, expected;
};

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFlagsOverflow)
{
    const MulDivCase cases[] = {
        {10, 1, 4, 3},    // 2.5 -> 3
        {-10, 1, 4, -3},  // -2.5 -> -3
        {10, -1, 4, -3},
        {-10, -1, 4, 3},
        {9, 1, 4, 2},                          // 2.25 -> 2
        {11, 1, 4, 3},                         // 2.75 -> 3
        {7, 3, -2, -11},                       // -10.5 -> -11
        {0x10000, 0x10000, 0x10000, 0x10000},  // wide intermediate product
        {1, 1, 0, -1},                         // zero divisor
        {INT32_MAX, 2, 1, -1},                 // result overflows 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(PackingMacros, SplitAndJoinWords)
{
    // The first argument lands in the low word and the second in the high word.
    EXPECT_EQ(MAKELONG(0x1234, 0xABCD), 0xABCD1234u);
    EXPECT_EQ(LOWORD(0xABCD1234u), 0x1234);
    EXPECT_EQ(HIWORD(0xABCD1234u), 0xABCD);
    // The first argument takes the lowest byte: 1 + (2 << 8) + (3 << 16) is 0x00030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x00030201u);
    HPEN pen(uint16_t(7));
    HGDIOBJ obj = pen;
    EXPECT_EQ(obj.value, 7);
    EXPECT_TRUE(HWND() == nullptr);
}

}  // namespace

namespace {

// Handles convert only to their own wider kind, never to integers or other handles.
static_assert(std::is_convertible_v<HPEN, HGDIOBJ>);
// Going from the wider kind back to a specific one must be spelled out; the next assertion refuses
// it as an implicit conversion.
static_assert(std::is_constructible_v<HPEN, HGDIOBJ>);
static_assert(!std::is_convertible_v<HGDIOBJ, HPEN>);
static_assert(!std::is_convertible_v<HPEN, int>);
static_assert(!std::is_convertible_v<HPEN, HBRUSH>);
static_assert(!std::is_convertible_v<HWND, HGDIOBJ>);
static_assert(sizeof(HWND) == 2);

}  // namespace
