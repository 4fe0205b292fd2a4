/*
 * Tests a growable array of fixed-size elements in global memory. The constructor takes the
 * element size in bytes, the growth step and the maximum element count. An append that has to
 * allocate adds the step to what it needs, up to the maximum, while Compact and a shrinking
 * RemoveAt give memory back. Later tests make allocations fail and count global blocks before and
 * after.
 */
#include "storage/globalblock.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/kernel/failure.h"
#include "platform/kernel/memory.h"

namespace {

// Fits only blocks of 4-byte elements. A block without memory gives a null pointer, which becomes
// an empty vector.
std::vector<LONG> Contents(const CGlobalBlock& b)
{
    const auto* p = static_cast<const LONG*>(b.GetPointer(0, b.GetCount()));
    return p ? std::vector<LONG>(p, p + b.GetCount()) : std::vector<LONG>{};
}

TEST(GlobalBlock, AppendGrowsByTheStepAndCompactShrinks)
{
    CGlobalBlock b(4, 16, 1000);
    EXPECT_EQ(b.GetPointer(0), nullptr);  // no memory yet
    const LONG one = 1;
    EXPECT_TRUE(b.Append(&one, 1));
    // 1 element needed plus the step of 16; the next four then fit without a new allocation.
    EXPECT_EQ(b.GetCapacity(), 17);
    const LONG more[] = {2, 3, 4, 5};
    EXPECT_TRUE(b.Append(more, 4));
    EXPECT_EQ(b.GetCapacity(), 17);
    b.Compact();
    EXPECT_EQ(b.GetCapacity(), 5);
    EXPECT_EQ(Contents(b), (std::vector<LONG>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(b.Append(&one, 1));
    EXPECT_EQ(b.GetCapacity(), 22);
    EXPECT_EQ(b.GetPointer(21), static_cast<BYTE*>(b.GetPointer(0)) + 84);
    // The bound is the capacity, not the count: 6 elements are in use, yet index 21 of 22 is
    // valid, while two elements from there would end at 23.
    EXPECT_EQ(b.GetPointer(21, 2), nullptr);
}

TEST(GlobalBlock, MaximumLimitsCapacityAndAppends)
{
    CGlobalBlock b(2, 100, 10);
    // A request above the maximum is cut to it and still answers success.
    EXPECT_TRUE(b.SetCapacity(50));
    EXPECT_EQ(b.GetCapacity(), 10);
    std::vector<WORD> data(10);
    std::iota(data.begin(), data.end(), 0);
    EXPECT_TRUE(b.Append(data.data(), 7));  // grows to min(7 + 100, 10)
    // 7 + 4 = 11 exceeds 10, so nothing is appended, not even the part that would fit.
    EXPECT_FALSE(b.Append(data.data(), 4));
    EXPECT_EQ(b.GetCount(), 7);
    EXPECT_TRUE(b.Append(data.data(), 3));
    EXPECT_EQ(b.GetCount(), 10);
}

TEST(GlobalBlock, RemoveAtMovesDownAndMayShrink)
{
    CGlobalBlock b(4, 0, 100);
    const LONG v[] = {0, 1, 2, 3, 4, 5};
    b.Append(v, 6);
    EXPECT_TRUE(b.RemoveAt(1, 2, FALSE));
    EXPECT_EQ(Contents(b), (std::vector<LONG>{0, 3, 4, 5}));
    EXPECT_EQ(b.GetCapacity(), 6);
    EXPECT_TRUE(b.RemoveAt(3, 1, TRUE));  // the last one: nothing to move
    EXPECT_EQ(Contents(b), (std::vector<LONG>{0, 3, 4}));
    EXPECT_EQ(b.GetCapacity(), 3);
    EXPECT_FALSE(b.RemoveAt(3, 1, FALSE));
    EXPECT_FALSE(b.RemoveAt(-1, 1, FALSE));
    EXPECT_TRUE(b.RemoveAt(0, 3, TRUE));
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetPointer(0), nullptr);
}

TEST(GlobalBlock, AppendOfItsOwnElementsSurvivesReallocation)
{
    CGlobalBlock b(4, 0, 100);
    const LONG v[] = {7, 8};
    b.Append(v, 2);
    // With a step of 0 the capacity is exactly 2, so this append must reallocate while its source
    // lies in the block being replaced.
    EXPECT_TRUE(b.Append(b.GetPointer(0), 2));
    EXPECT_EQ(Contents(b), (std::vector<LONG>{7, 8, 7, 8}));
}

TEST(GlobalBlock, FailedAllocationsKeepWhatWasThere)
{
    CGlobalBlock b(4, 0, 100);
    const LONG v[] = {1, 2, 3};
    {
        ScopedFailure fail("globalalloc");
        EXPECT_FALSE(b.Append(v, 1));
        EXPECT_EQ(b.GetCount(), 0);
    }
    ASSERT_TRUE(b.Append(v, 2));
    {
        ScopedFailure fail("globalalloc");
        EXPECT_FALSE(b.SetCapacity(50));
        EXPECT_FALSE(b.Append(v + 2, 1));
    }
    EXPECT_EQ(b.GetCapacity(), 2);
    EXPECT_EQ(Contents(b), (std::vector<LONG>{1, 2}));  // still locked and readable
    EXPECT_TRUE(b.Append(v + 2, 1));
    EXPECT_EQ(Contents(b), (std::vector<LONG>{1, 2, 3}));
}

TEST(GlobalBlock, BlocksOver64KAndNoLeakedHandles)
{
    const size_t before = GlobalBlockCount();
    {
        CGlobalBlock b(4, 0, 100000);
        std::vector<LONG> data(70000);
        std::iota(data.begin(), data.end(), 0);
        ASSERT_TRUE(b.Append(data.data(), 70000));
        // 70000 elements of 4 bytes are 280000 bytes, so the last index checks offsets that need
        // more than 16 bits.
        EXPECT_EQ(*static_cast<LONG*>(b.GetPointer(69999)), 69999);
        EXPECT_EQ(GlobalBlockCount(), before + 1);
    }
    EXPECT_EQ(GlobalBlockCount(), before);
}

}  // namespace
