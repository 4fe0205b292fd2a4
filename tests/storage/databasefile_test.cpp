#include "storage/databasefile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/byteorder.h"
#include "tests/storage/support/failing_device.h"

namespace {

struct PlainFile : ::testing::Test {
    CByteVectorDevice device;
    CDatabaseFile file{&device, FALSE};

    void SetUp() override { ASSERT_EQ(file.Create(0, 24), 0); }

    LONG Allocate(LONG size)
    {
        LONG position = -1;
        EXPECT_EQ(file.AllocateBlock(&position, size, CDatabaseFile::kindRecord, 7), 0);
        return position;
    }
    CBlockHeader Header(LONG dataPosition)
    {
        CBlockHeader h;
        EXPECT_EQ(file.ReadBlockHeader(FALSE, dataPosition - 8, &h), 0);
        return h;
    }
};

TEST_F(PlainFile, NewFileAndFirstAllocation)
{
    EXPECT_EQ(file.DataStart(), 24);
    EXPECT_EQ(file.DataEnd(), 24);
    EXPECT_EQ(file.FreeListHead(), 0);
    EXPECT_EQ(file.LargestFreeHint(), 0x7FFFFF);
    EXPECT_EQ(Allocate(100), 32);
    EXPECT_EQ(file.DataEnd(), 132);
    EXPECT_EQ(file.LargestFreeHint(), 0);  // the empty free list had no block
    CBlockHeader h = Header(32);
    EXPECT_EQ(h.m_kind, 2);
    EXPECT_EQ(h.m_size, 100);
    EXPECT_EQ(h.m_link, 7);
}

TEST_F(PlainFile, FreeingTheLastBlockTruncates)
{
    Allocate(40);
    LONG last = Allocate(60);
    ASSERT_EQ(file.FreeBlock(last), 0);
    EXPECT_EQ(file.DataEnd(), last - 8);
    EXPECT_EQ(static_cast<LONG>(device.Bytes().size()), last - 8);
    EXPECT_EQ(file.FreeListHead(), 0);
}

TEST_F(PlainFile, FreeingBetweenTwoFreeBlocksMergesThem)
{
    LONG a = Allocate(10), b = Allocate(20), c = Allocate(30);
    Allocate(5);  // keeps the merged block from being the last one
    ASSERT_EQ(file.FreeBlock(a), 0);
    ASSERT_EQ(file.FreeBlock(c), 0);
    ASSERT_EQ(file.FreeBlock(b), 0);
    EXPECT_EQ(file.FreeListHead(), a - 8);
    CBlockHeader h = Header(a);
    EXPECT_EQ(h.m_kind, 1);
    EXPECT_EQ(h.m_size, 10 + 8 + 20 + 8 + 30);
    EXPECT_EQ(h.m_link, 0);
    EXPECT_EQ(file.CheckChain(FALSE), 0);
}

TEST_F(PlainFile, FreeBlockTakenWholeOrSplit)
{
    struct Case {
        LONG freeSize;
        LONG expectedPosition;  // relative to the free block's data position
        LONG remainingFree;     // -1 = none left
        LONG laterFree;         // a larger free block after it, 0 = none
    } cases[] = {{108, 0, -1, 0}, {109, 9, 1, 0}, {100, 0, -1, 300}};
    for (const Case& c : cases) {
        CByteVectorDevice dev;
        CDatabaseFile f(&dev, FALSE);
        ASSERT_EQ(f.Create(0, 24), 0);
        LONG hole = -1, keep = -1, got = -1, later = -1;
        ASSERT_EQ(f.AllocateBlock(&hole, c.freeSize, 2, 1), 0);
        ASSERT_EQ(f.AllocateBlock(&keep, 4, 2, 2), 0);
        if (c.laterFree) {
            ASSERT_EQ(f.AllocateBlock(&later, c.laterFree, 2, 4), 0);
            ASSERT_EQ(f.AllocateBlock(&keep, 4, 2, 5), 0);
            ASSERT_EQ(f.FreeBlock(later), 0);
        }
        ASSERT_EQ(f.FreeBlock(hole), 0);
        ASSERT_EQ(f.AllocateBlock(&got, 100, 2, 3), 0);
        EXPECT_EQ(got, hole + c.expectedPosition) << c.freeSize;
        CBlockHeader h;
        ASSERT_EQ(f.ReadBlockHeader(FALSE, got - 8, &h), 0);
        // A block taken whole keeps its own size, so that the chain stays intact.
        EXPECT_EQ(h.m_size, c.remainingFree < 0 ? c.freeSize : 100);
        if (c.laterFree) {
            EXPECT_EQ(f.FreeListHead(), later - 8);  // the larger block is still free
        } else if (c.remainingFree < 0) {
            EXPECT_EQ(f.FreeListHead(), 0);
        } else {
            ASSERT_EQ(f.ReadBlockHeader(FALSE, hole - 8, &h), 0);
            EXPECT_EQ(h.m_kind, 1);
            EXPECT_EQ(h.m_size, c.remainingFree);
        }
        EXPECT_EQ(f.CheckChain(FALSE), 0);
    }
}

TEST_F(PlainFile, HintBelowTheRequestSkipsTheFreeList)
{
    LONG a = Allocate(50);
    Allocate(4);
    ASSERT_EQ(file.FreeBlock(a), 0);
    EXPECT_EQ(file.LargestFreeHint(), 50);
    const LONG end = file.DataEnd();
    EXPECT_EQ(Allocate(50), end + 8);
    EXPECT_EQ(file.FreeListHead(), a - 8);
}

TEST_F(PlainFile, Refusals)
{
    LONG a = Allocate(10);
    Allocate(10);
    LONG position = 0;
    EXPECT_EQ(file.AllocateBlock(&position, 0x800000, 2, 0), -2);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(file.AllocateBlock(&position, 10, 1, 0), -12);
    ASSERT_EQ(file.FreeBlock(a), 0);
    EXPECT_EQ(file.FreeBlock(a), -17);
    EXPECT_EQ(file.FreeBlock(8), -2);
    EXPECT_EQ(file.FreeBlock(file.DataEnd() + 8), -2);
    file.m_maxSize = file.DataEnd() + 20;
    EXPECT_EQ(file.AllocateBlock(&position, 21, 2, 0), -19);
    CDatabaseFile closed(&device, FALSE);
    EXPECT_EQ(closed.AllocateBlock(&position, 10, 2, 0), -1);
}

struct Owner : CBlockOwner {
    std::vector<std::pair<LONG, LONG>> moves;
    ERRORCODE RelocateData(CStorageDevice*, LONG from, LONG to) override
    {
        moves.push_back({from, to});
        return 0;
    }
};

TEST_F(PlainFile, ResizeBlock)
{
    LONG a = Allocate(20), b = Allocate(40);
    Allocate(4);
    ASSERT_EQ(file.FreeBlock(b), 0);
    Owner owner;
    // Grows into the free neighbour, which moves forward and shrinks.
    LONG position = a;
    ASSERT_EQ(file.ResizeBlock(&position, 30, &owner), 0);
    EXPECT_EQ(position, a);
    EXPECT_EQ(Header(a).m_size, 30);
    EXPECT_EQ(file.FreeListHead(), a + 30);
    EXPECT_EQ(Header(a + 38).m_size, 30);
    // Absorbs the rest of it whole.
    ASSERT_EQ(file.ResizeBlock(&position, 60, &owner), 0);
    EXPECT_EQ(Header(a).m_size, 68);
    EXPECT_EQ(file.FreeListHead(), 0);
    // Smaller keeps the block; no room left moves it to a new block.
    ASSERT_EQ(file.ResizeBlock(&position, 10, &owner), 0);
    EXPECT_EQ(Header(a).m_size, 68);
    ASSERT_EQ(file.ResizeBlock(&position, 200, &owner), 0);
    EXPECT_NE(position, a);
    EXPECT_EQ(Header(position).m_size, 200);
    EXPECT_EQ(Header(a).m_kind, 1);
    ASSERT_EQ(owner.moves.size(), 4u);
    EXPECT_EQ(owner.moves[3], std::make_pair(a, position));
    EXPECT_EQ(file.CheckChain(FALSE), 0);
}

TEST_F(PlainFile, CheckChainFindsDamageAndTheListIsRebuilt)
{
    LONG a = Allocate(10), b = Allocate(10), c = Allocate(10);
    Allocate(10);
    ASSERT_EQ(file.FreeBlock(a), 0);
    ASSERT_EQ(file.FreeBlock(c), 0);
    // Break the list: the first free block forgets its successor.
    CBlockHeader h = Header(a);
    h.m_link = 0;
    ASSERT_EQ(file.WriteBlockHeader(a - 8, h), 0);
    EXPECT_EQ(file.CheckChain(FALSE), 0);  // the list was relinked
    EXPECT_EQ(Header(a).m_link, c - 8);
    // A block of kind 0 is a broken chain.
    h = Header(b);
    h.m_kind = 0;
    ASSERT_EQ(file.WriteBlockHeader(b - 8, h), 0);
    EXPECT_EQ(file.CheckChain(FALSE), -11);
}

// A free list that links back into itself (a file opened without the check) is a broken chain
// for every operation that walks it, instead of a walk without end.
TEST_F(PlainFile, AFreeListRunningInACircleIsABrokenChain)
{
    LONG a = Allocate(30);
    Allocate(4);
    LONG b = Allocate(40);
    Allocate(4);
    LONG c = Allocate(100);
    LONG after = Allocate(4);
    LONG resized = Allocate(4);
    Allocate(4);
    for (LONG freed : {a, b, c})
        ASSERT_EQ(file.FreeBlock(freed), 0);
    CBlockHeader h = Header(b);
    h.m_link = a - 8;  // a -> b -> a
    ASSERT_EQ(file.WriteBlockHeader(b - 8, h), 0);
    LONG got = -1;
    EXPECT_EQ(file.AllocateBlock(&got, 80, CDatabaseFile::kindRecord, 9), ERRORCODE_BadChain);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(file.FreeBlock(after), ERRORCODE_BadChain);
    EXPECT_EQ(Header(after).m_kind, CDatabaseFile::kindRecord);
    const LONG before = resized;
    EXPECT_EQ(file.ResizeBlock(&resized, 9, nullptr), ERRORCODE_BadChain);  // moving walks the list
    EXPECT_EQ(resized, before);
    EXPECT_EQ(file.CheckChain(FALSE), 0);  // relinked
    EXPECT_EQ(file.AllocateBlock(&got, 80, CDatabaseFile::kindRecord, 9), 0);
    EXPECT_EQ(got, c + 100 - 80);  // the tail of the one block big enough
}

// A shared block is sized by its capacity and written up to its count, so a sound file may end
// inside its last block. Relinking the free list keeps that block, and the next block goes after it.
TEST(DatabaseFileRepair, AFileEndingInsideItsLastBlockKeepsIt)
{
    CByteVectorDevice device;
    CDatabaseFile file(&device, TRUE);
    ASSERT_EQ(file.Create(0, 36), 0);
    LONG first = -1, last = -1;
    ASSERT_EQ(file.AllocateBlock(&first, 20, CDatabaseFile::kindRecord, 1), 0);
    ASSERT_EQ(file.AllocateBlock(&last, 100, CDatabaseFile::kindRecord, 2), 0);
    ASSERT_EQ(device.Seek(last, 0), 0);
    ASSERT_EQ(device.Write("\x0A\0elements", 10), 0);
    ASSERT_LT(static_cast<LONG>(device.Bytes().size()), file.DataEnd());
    ASSERT_EQ(file.RebuildFreeList(), 0);
    EXPECT_EQ(file.DataEnd(), last + 100);
    EXPECT_EQ(std::memcmp(device.Bytes().data() + last + 2, "elements", 8), 0);
    LONG next = -1;
    ASSERT_EQ(file.AllocateBlock(&next, 10, CDatabaseFile::kindRecord, 3), 0);
    EXPECT_EQ(next, last + 100 + 12);  // behind the kept block, not over it
    CBlockHeader h;
    ASSERT_EQ(file.ReadBlockHeader(FALSE, last - 12, &h), 0);
    EXPECT_EQ(h.m_size, 100);
    EXPECT_EQ(h.m_link, 2);
    EXPECT_EQ(file.CheckChain(FALSE), 0);
}

TEST(DatabaseFileModes, SharedFileOpenedPlainIsAShortRead)
{
    CByteVectorDevice device;
    {
        CDatabaseFile shared(&device, TRUE);
        ASSERT_EQ(shared.Create(0, 36), 0);
        EXPECT_EQ(GetWord(device.Bytes().data()), 20);
    }
    ASSERT_EQ(device.Seek(0, 0), 0);
    CDatabaseFile plain(&device, FALSE);
    EXPECT_EQ(plain.Open(FALSE, FALSE), -7);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CDatabaseFile shared(&device, TRUE);
    EXPECT_EQ(shared.Open(FALSE, FALSE), 0);
    EXPECT_EQ(shared.DataStart(), 36);
    EXPECT_EQ(shared.SetShared(FALSE), -24);
}

}  // namespace
