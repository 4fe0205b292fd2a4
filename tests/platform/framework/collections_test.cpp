/*
 * Exercises the array, list and map containers through their public calls. Numeric arrays are
 * flattened into vectors so that a whole content can be compared at once. Lists and maps are
 * walked with a POSITION that each step advances and that becomes null at the end. Failures
 * surface as framework exceptions, which the TRY and CATCH macros turn into flags or counts. Most
 * tests keep changing one container, so each expectation depends on the steps before it.
 */
#include "platform/framework/collections.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Copies through GetSize and GetAt only, so it fits any array whose elements cast to long. An
// empty array gives an empty vector.
template <class A>
std::vector<long> Contents(const A& a)
{
    std::vector<long> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(static_cast<long>(a.GetAt(i)));
    return v;
}

TEST(Arrays, AddInsertRemoveAndGrow)
{
    CWordArray a;
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.Add(10), 0);
    EXPECT_EQ(a.Add(20), 1);
    a.InsertAt(1, 15);
    // The third argument is a repeat count: {10, 15, 20} gains two fives at the front.
    a.InsertAt(0, 5, 2);
    EXPECT_EQ(Contents(a), (std::vector<long>{5, 5, 10, 15, 20}));
    // Drops two elements from index 1, the second 5 and the 10.
    a.RemoveAt(1, 2);
    EXPECT_EQ(Contents(a), (std::vector<long>{5, 15, 20}));
    a.InsertAt(5, 99);  // past the end: the gap is zero-filled
    EXPECT_EQ(Contents(a), (std::vector<long>{5, 15, 20, 0, 0, 99}));
    // Index 7 lies beyond the six elements, so the array grows to index + 1 = 8.
    a.SetAtGrow(7, 1);
    EXPECT_EQ(a.GetSize(), 8);
    // ElementAt and the subscript return references, so these assignments write into the array
    // itself.
    a.ElementAt(0) = 6;
    a[1] = 16;
    EXPECT_EQ(a.GetAt(0), 6);
    EXPECT_EQ(a[1], 16);
    a.SetSize(2, 32);
    EXPECT_EQ(Contents(a), (std::vector<long>{6, 16}));
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);

    CWordArray b;
    b.Add(1);
    b.Add(2);
    a.Add(9);
    // The array overload inserts the elements of b in their own order ahead of the 9.
    a.InsertAt(0, &b);
    EXPECT_EQ(Contents(a), (std::vector<long>{1, 2, 9}));
}

TEST(Arrays, SizesAreSixteenBitAndBadIndexesThrow)
{
    CByteArray a;
    // 0x7FFF (32767) is the largest signed 16-bit count. One more Add must throw and leave the
    // size as it was.
    a.SetSize(0x7FFF);
    EXPECT_EQ(a.GetSize(), 0x7FFF);
    bool memory = false;
    TRY { a.Add(1); }
    CATCH(CMemoryException, e) { memory = true; }
    END_CATCH
    EXPECT_TRUE(memory);
    EXPECT_EQ(a.GetSize(), 0x7FFF);

    CDWordArray d;
    d.Add(0xFFFFFFFFu);
    int thrown = 0;
    // With one element only index 0 is valid: -1 is below the range, 1 equals the size and 100 is
    // far past it.
    for (int index : {-1, 1, 100}) {
        TRY { d.GetAt(index); }
        CATCH(CNotSupportedException, e) { ++thrown; }
        END_CATCH
    }
    EXPECT_EQ(thrown, 3);
    EXPECT_EQ(d.GetAt(0), 0xFFFFFFFFu);
}

TEST(Arrays, StringAndPointerArraysHoldTheirElements)
{
    CStringArray s;
    s.Add("b");
    s.InsertAt(0, "a");
    s.Add(CString("c"));
    // Three strings are present, so storing at index 4 leaves index 3 as an empty string.
    s.SetAtGrow(4, "e");
    ASSERT_EQ(s.GetSize(), 5);
    EXPECT_STREQ(s[0], "a");
    EXPECT_STREQ(s[2], "c");
    EXPECT_TRUE(s[3].IsEmpty());
    s.RemoveAt(0);
    EXPECT_STREQ(s.GetAt(0), "b");
    s.ElementAt(0) += "!";
    EXPECT_STREQ(s[0], "b!");

    int x = 0, y = 0;
    CPtrArray p;
    p.Add(&x);
    p.Add(&y);
    EXPECT_EQ(p[1], &y);
    EXPECT_TRUE(p.IsKindOf(RUNTIME_CLASS(CPtrArray)));
    // Arrays are CObjects too, so one can be an element of another. Only the pointer is stored; p
    // is a local and must outlive its use in o.
    CObArray o;
    o.Add(&p);
    EXPECT_EQ(o[0], &p);
}

TEST(Lists, PositionsWalkBothWays)
{
    CObList list;
    CStringArray a, b, c, d;
    // pb must stay valid while nodes are added around it, since InsertAfter uses it later. The
    // list grows as b, then a b, then a b d, then a b c d.
    POSITION pb = list.AddTail(&b);
    list.AddHead(&a);
    list.AddTail(&d);
    POSITION pc = list.InsertAfter(pb, &c);
    EXPECT_EQ(list.GetCount(), 4);

    std::vector<CObject*> forward;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        forward.push_back(list.GetNext(pos));
    EXPECT_EQ(forward, (std::vector<CObject*>{&a, &b, &c, &d}));
    std::vector<CObject*> backward;
    for (POSITION pos = list.GetTailPosition(); pos;)
        backward.push_back(list.GetPrev(pos));
    EXPECT_EQ(backward, (std::vector<CObject*>{&d, &c, &b, &a}));

    EXPECT_EQ(list.Find(&c), pc);
    // This search begins past pb, so a, which stands before it, is not found.
    EXPECT_EQ(list.Find(&a, pb), nullptr);
    EXPECT_EQ(list.FindIndex(2), pc);
    EXPECT_EQ(list.FindIndex(4), nullptr);
    list.RemoveAt(pc);
    // With c gone, a b d remains; taking both ends leaves b as head and tail at once.
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.RemoveTail(), &d);
    EXPECT_EQ(list.GetHead(), &b);
    EXPECT_EQ(list.GetTail(), &b);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);

    CStringList strings;
    strings.AddTail("x");
    strings.InsertBefore(strings.GetHeadPosition(), "w");
    EXPECT_STREQ(strings.GetHead(), "w");
    // The string list finds by text, not by the address of the literal.
    EXPECT_NE(strings.Find("x"), nullptr);
}

TEST(Maps, LookupReplaceRemoveAndIterate)
{
    CMapStringToPtr m;
    int values[40] = {};
    for (int i = 0; i < 40; ++i)
        m.SetAt(CString("key") + CString(std::to_string(i)), &values[i]);
    EXPECT_EQ(m.GetCount(), 40);
    void* v = nullptr;
    EXPECT_TRUE(m.Lookup("key7", v));
    EXPECT_EQ(v, &values[7]);
    EXPECT_FALSE(m.Lookup("KEY7", v));  // keys compare exactly
    // The key exists, so the subscript replaces its value without adding an entry. The count is
    // therefore 39, not 40, after one removal.
    m["key7"] = &values[0];
    EXPECT_TRUE(m.Lookup("key7", v));
    EXPECT_EQ(v, &values[0]);
    EXPECT_TRUE(m.RemoveKey("key8"));
    EXPECT_FALSE(m.RemoveKey("key8"));
    EXPECT_EQ(m.GetCount(), 39);

    // A set ignores the visiting order, and a key visited twice or skipped would show in the
    // comparison with 39.
    std::set<std::string> seen;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        CString key;
        void* value;
        m.GetNextAssoc(pos, key, value);
        seen.insert(key.str());
    }
    EXPECT_EQ(seen.size(), 39u);
    EXPECT_EQ(seen.count("key8"), 0u);
    m.RemoveAll();
    EXPECT_EQ(m.GetStartPosition(), nullptr);
}

TEST(Maps, IterationRunsBucketsInOrderNewestFirst)
{
    CMapWordToPtr m;
    // The bucket count is fixed before any key goes in, because the expected order depends on it:
    // 0x120 >> 4 is 18, and 18 % 17 is 1.
    m.InitHashTable(17);
    // Keys hash as key >> 4: 0x10 and 0x120 share bucket 1, 0x20 is bucket 2.
    int a, b, c;
    m.SetAt(0x20, &a);
    m.SetAt(0x10, &b);
    m.SetAt(0x120, &c);
    std::vector<WORD> order;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        WORD key;
        void* value;
        m.GetNextAssoc(pos, key, value);
        order.push_back(key);
    }
    // Bucket 1 comes first and yields 0x120 before the older 0x10. 0x20 was added first but sits
    // in bucket 2, so it comes last.
    EXPECT_EQ(order, (std::vector<WORD>{0x120, 0x10, 0x20}));

    CMapStringToString names;
    // A subscript with an absent key creates the entry and returns a reference to assign through.
    names["ext"] = "value";
    CString out;
    EXPECT_TRUE(names.Lookup("ext", out));
    EXPECT_STREQ(out, "value");
    CMapPtrToPtr pp;
    pp[&a] = &b;
    void* got = nullptr;
    EXPECT_TRUE(pp.Lookup(&a, got));
    EXPECT_EQ(got, &b);
}

}  // namespace
