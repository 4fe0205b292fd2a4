#include "storage/hashtable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int g_equalsCalls = 0;

// Keys whose hash is chosen by the test, so that collisions are easy to make.
struct TestKey : CHashKey {
    TestKey(std::string n, DWORD h) : name(std::move(n)), hash(h) {}
    void ComputeHash() override
    {
        ++computed;
        m_hash = hash;
    }
    BOOL Equals(const CHashKey& other) const override
    {
        ++g_equalsCalls;
        return name == static_cast<const TestKey&>(other).name;
    }
    std::string name;
    DWORD hash;
    int computed = 0;
};

struct TestEntry : CHashEntry {
    TestEntry(std::string n, DWORD h, int* deletions) : key(std::move(n), h), deletions(deletions) {}
    ~TestEntry() override { ++*deletions; }
    CHashKey* GetKey() override { return &key; }
    TestKey key;
    int* deletions;
};

class HashTableTest : public ::testing::Test {
protected:
    void SetUp() override { g_equalsCalls = 0; }
    TestEntry* Entry(const std::string& name, DWORD hash) { return new TestEntry(name, hash, &deletions); }
    int deletions = 0;
    CHashTable table{7};
};

TEST_F(HashTableTest, FindsEntriesInCollidingChains)
{
    TestEntry* a = Entry("a", 3);
    TestEntry* b = Entry("b", 10);          // same bucket as a (10 % 7)
    TestEntry* c = Entry("c", 0xFFFFFFFE);  // the bucket is unsigned modulo
    EXPECT_EQ(table.Add(a), 1);
    EXPECT_EQ(table.Add(b), 1);
    EXPECT_EQ(table.Add(c), 1);
    EXPECT_EQ(a->m_nBucket, 3);
    EXPECT_EQ(b->m_nBucket, 3);
    EXPECT_EQ(c->m_nBucket, int(0xFFFFFFFEu % 7));
    EXPECT_EQ(table.GetBucketHead(3), b);  // newest first

    TestKey ka("a", 3), kc("c", 0xFFFFFFFE), kz("z", 3);
    EXPECT_EQ(table.Find(&ka), a);
    EXPECT_EQ(table.Find(&kc), c);
    EXPECT_EQ(table.Find(&kz), nullptr);
    EXPECT_EQ(table.Find(nullptr), nullptr);
    EXPECT_EQ(a->key.computed, 1);  // a hash is computed once
    EXPECT_EQ(ka.computed, 1);
}

TEST_F(HashTableTest, SecondFindOfAKeyUsesTheLastFoundEntry)
{
    TestEntry* a = Entry("a", 3);
    table.Add(a);
    for (int i = 0; i < 4; ++i)
        table.Add(Entry('x' + std::to_string(i), 3));  // four entries ahead of a in its chain
    TestKey key("a", 3);
    EXPECT_EQ(table.Find(&key), a);
    const int walked = g_equalsCalls;
    EXPECT_EQ(walked, 5);
    EXPECT_EQ(table.Find(&key), a);
    EXPECT_EQ(g_equalsCalls - walked, 1);  // only the cached entry was compared
}

TEST_F(HashTableTest, RemoveUnlinksDeletesAndForgetsTheCache)
{
    TestEntry* a = Entry("a", 3);
    TestEntry* b = Entry("b", 3);
    TestEntry* c = Entry("c", 3);
    table.Add(a);
    table.Add(b);
    table.Add(c);
    TestKey kb("b", 3);
    EXPECT_EQ(table.Find(&kb), b);
    table.Remove(b);  // from the middle of the chain
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(table.Find(&kb), nullptr);
    TestKey ka("a", 3), kc("c", 3);
    EXPECT_EQ(table.Find(&ka), a);
    EXPECT_EQ(table.Find(&kc), c);
    table.Remove(c);  // the head
    EXPECT_EQ(table.GetBucketHead(3), a);
    EXPECT_EQ(a->m_pPrevInBucket, nullptr);
    table.Remove(nullptr);

    // An entry of another table is neither unlinked nor deleted.
    CHashTable other(7);
    TestEntry* foreign = Entry("f", 3);
    other.Add(foreign);
    table.Remove(foreign);
    EXPECT_EQ(deletions, 2);
    TestKey kf("f", 3);
    EXPECT_EQ(other.Find(&kf), foreign);
}

TEST_F(HashTableTest, EqualKeysAreAddedTwiceAndRemoveAllDeletesEverything)
{
    table.Add(Entry("a", 1));
    table.Add(Entry("a", 1));
    table.Add(Entry("b", 2));
    EXPECT_EQ(table.Add(nullptr), 0);
    table.RemoveAll();
    EXPECT_EQ(deletions, 3);
    for (int b = 0; b < table.GetBucketCount(); ++b)
        EXPECT_EQ(table.GetBucketHead(b), nullptr);
    table.Add(Entry("c", 5));
}

TEST(HashTable, DestructorDeletesEntries)
{
    int deletions = 0;
    {
        CHashTable table(3);
        table.Add(new TestEntry("a", 1, &deletions));
        table.Add(new TestEntry("b", 4, &deletions));
    }
    EXPECT_EQ(deletions, 2);
}

TEST(HashTable, TableWithoutBucketsHoldsNothing)
{
    int deletions = 0;
    CHashTable table(0);
    EXPECT_EQ(table.GetBucketCount(), 0);
    auto* e = new TestEntry("a", 1, &deletions);
    EXPECT_EQ(table.Add(e), 0);
    EXPECT_EQ(table.Find(e->GetKey()), nullptr);
    table.RemoveAll();
    table.Remove(e);  // in no table: deleted as asked
    EXPECT_EQ(deletions, 1);
}

TEST(HashBytes, SumsBytesAndPositionWeights)
{
    const BYTE ab[] = {0x61, 0x62};
    EXPECT_EQ(HashBytes(ab, 2), 211u);
    EXPECT_EQ(HashBytes(ab, 0), 0u);
    const BYTE high[] = {0xFF};
    EXPECT_EQ(HashBytes(high, 1), 255u);  // bytes are unsigned

    // Up to 2048 bytes: the byte sum plus 8 n (n - 1).
    std::string text(2048, 'x');
    EXPECT_EQ(HashBytes(text.data(), 2048), 2048u * 'x' + 8u * 2048 * 2047);
    // Past that the position weight wraps as a signed 16-bit value:
    // 16 * 2048 = 32768 counts as -32768.
    std::string longer(2049, 0);
    EXPECT_EQ(HashBytes(longer.data(), 2049), 8u * 2048 * 2047 - 32768u);
}

TEST(HashTableDeathTest, AnEntryIsLinkedIntoOneTableAtATime)
{
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    int deletions = 0;
    CHashTable table(7), other(7);
    auto* e = new TestEntry("a", 3, &deletions);
    ASSERT_EQ(table.Add(e), 1);
    // A second link would make the bucket's chain run in a circle.
    EXPECT_DEATH(table.Add(e), "m_nBucket == -1");
    EXPECT_DEATH(other.Add(e), "m_nBucket == -1");
#endif
}

}  // namespace
