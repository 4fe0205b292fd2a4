/*
 * Exercises a growable array of fixed-size raw elements, whose element size in bytes is given at
 * construction. The tests change the count through SetSize, SetAtGrow, InsertAt and RemoveAt, then
 * compare the elements, or the capacity where block growth is the point. Fill and Contents treat
 * elements as LONGs, so they are used only on arrays made with an element size of 4.
 */
#include "storage/carray.h"

#include <gtest/gtest.h>

#include "platform/framework/exceptions.h"

namespace {

std::vector<LONG> Contents(const CArray& a)
{
    std::vector<LONG> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(*a.GetAt<LONG>(i));
    return v;
}

// Writing at the current count appends, so the values land behind whatever the array already
// holds.
void Fill(CArray& a, std::initializer_list<LONG> values)
{
    for (LONG v : values)
        a.SetAtGrow(a.GetSize(), &v);
}

TEST(CArray, IsAFrameworkObjectOfItsOwnClass)
{
    CArray a(4);
    EXPECT_STREQ(a.GetRuntimeClass()->m_lpszClassName, "CArray");
    EXPECT_TRUE(a.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_EQ(CRuntimeClass::FromName("CArray"), RUNTIME_CLASS(CArray));
}

TEST(CArray, SetSizeGrowsByTheGrowStep)
{
    struct Case {
        int growBy, expectedCapacity;
    };
    // With a step of 16 the full block of 10 grows to 10 + 16 = 26; with a step of 0 it grows only
    // to the 11 asked for.
    for (const Case c : {Case{16, 26}, Case{0, 11}}) {
        CArray a(4);
        a.SetSize(10, c.growBy);
        EXPECT_EQ(a.GetCapacity(), 10);  // the first block is exact
        a.SetSize(11);
        EXPECT_EQ(a.GetCapacity(), c.expectedCapacity);
        EXPECT_EQ(a.GetSize(), 11);
    }

    CArray a(4);
    a.SetSize(2, 3);
    // Capacity 2 plus step 3 gives 5, too few for 9 elements.
    a.SetSize(9);  // n itself beats capacity + grow-by
    EXPECT_EQ(a.GetCapacity(), 9);
    a.SetSize(1, -1);
    EXPECT_EQ(a.GetGrowBy(), 3);  // -1 keeps it
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCapacity(), 0);
}

TEST(CArray, NewElementsAreZeroAndOldOnesSurviveGrowth)
{
    CArray a(4);
    Fill(a, {7, 8, 9});
    // A nonzero value in a slot that is about to be dropped, so that a leftover would show after
    // the regrowth.
    LONG marker = -1;
    a.SetAt(2, &marker);
    a.SetSize(1);  // shrink inside the block, then grow back: no stale values
    a.SetSize(3);
    EXPECT_EQ(Contents(a), (std::vector<LONG>{7, 0, 0}));
    a.SetSize(40, 5);  // a new block
    EXPECT_EQ(*a.GetAt<LONG>(0), 7);
    for (int i = 1; i < 40; ++i)
        ASSERT_EQ(*a.GetAt<LONG>(i), 0) << i;
}

TEST(CArray, InsertAtMovesTheTailUp)
{
    CArray a(4);
    Fill(a, {0, 1, 2, 3, 4});
    const LONG e = 99;
    a.InsertAt(2, &e, 3);
    EXPECT_EQ(Contents(a), (std::vector<LONG>{0, 1, 99, 99, 99, 2, 3, 4}));

    a.InsertAt(10, &e, 1);  // past the end: zeros fill the gap
    EXPECT_EQ(Contents(a), (std::vector<LONG>{0, 1, 99, 99, 99, 2, 3, 4, 0, 0, 99}));
}

TEST(CArray, AnElementTakenFromTheArrayItselfSurvivesReallocation)
{
    CArray a(4);
    Fill(a, {5, 6});
    a.InsertAt(0, a.GetAt(1), 2);  // the block is reallocated under the element
    EXPECT_EQ(Contents(a), (std::vector<LONG>{6, 6, 5, 6}));
    a.SetAtGrow(9, a.GetAt(2));
    EXPECT_EQ(*a.GetAt<LONG>(9), 5);
}

TEST(CArray, RemoveAtAndBounds)
{
    CArray a(4);
    Fill(a, {0, 1, 2, 3, 4, 5});
    a.RemoveAt(1, 2);
    EXPECT_EQ(Contents(a), (std::vector<LONG>{0, 3, 4, 5}));
    a.RemoveAt(2, 10);  // cut at the end
    EXPECT_EQ(Contents(a), (std::vector<LONG>{0, 3}));
    a.RemoveAt(5);
    const LONG v = 1;
    a.SetAt(2, &v);  // outside the count: ignored
    a.SetAt(-1, &v);
    EXPECT_EQ(Contents(a), (std::vector<LONG>{0, 3}));
    EXPECT_EQ(a.GetAt(2), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
}

TEST(CArray, BlocksStayBelow64K)
{
    CArray a(100);
    a.SetSize(600, 1000);
    // At 100 bytes an element, 655 take 65500 bytes and 656 would take 65600, past 64K; the 1600
    // that the step asks for is therefore cut to 655.
    a.SetSize(601);  // capacity + grow-by is cut to what fits
    EXPECT_EQ(a.GetCapacity(), 655);
    a.SetSize(655);

    bool thrown = false;
    TRY { a.SetSize(656); }
    CATCH(CMemoryException, e) { thrown = true; }
    END_CATCH
    EXPECT_TRUE(thrown);
    EXPECT_EQ(a.GetSize(), 655);  // unchanged

    thrown = false;
    // The count needed for this index is one more than an int can hold, and it too has to end in
    // the exception.
    TRY
    {
        const BYTE element[100] = {};
        a.SetAtGrow(0x7FFFFFFF, element);
    }
    CATCH(CMemoryException, e) { thrown = true; }
    END_CATCH
    EXPECT_TRUE(thrown);
}

}  // namespace
