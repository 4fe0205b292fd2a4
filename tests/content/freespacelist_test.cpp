/*
 * Frees, allocates, merges and removes blocks through a free-space list kept in an index file, and
 * compares what the file then holds with the blocks expected. The checking helper closes the
 * fixture's file, walks it with a second handle and opens it again, so a test judges what was
 * written and can go on using the same list afterwards. Further tests number data files by the
 * names in the file's user header, reopen that header, damage it, and use a list that has no file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "content/freespacelist.h"
#include "tests/support/test_directory.h"

namespace {

// Braces give file, position, length, while Free takes file, length, position; swapping the last
// two still compiles.
struct Block {
    int file;
    uint32_t position;
    uint32_t length;
    bool operator==(const Block&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Block;
// without it a failed comparison prints raw bytes.
void PrintTo(const Block& b, std::ostream* os) { *os << "{file " << b.file << " at " << b.position << " length " << b.length << "}"; }

class FreeSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const CIndexKeyDescriptor descriptor = CIndexKeyDescriptor::FreeSpace();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a file
        // that did not open.
        ASSERT_EQ(m_file.Open(m_dir.File("CAT.FRL").c_str(), &descriptor, CCIndexFile::CreateFlag), 0);
        m_list.SetFile(&m_file);
    }

    // Every free block as index 15 lists it, checked against its record in its file's index.
    std::vector<Block> Blocks()
    {
        std::vector<Block> blocks;
        std::vector<std::tuple<int, uint32_t, uint32_t>> byFile;
        CCIndexFile walker;
        // The list's own handle is closed before the walker opens the same path, so the walk sees
        // what was written to the file.
        EXPECT_EQ(m_file.Close(), 0);
        EXPECT_EQ(walker.Open(m_dir.File("CAT.FRL").c_str(), nullptr, 0), 0);
        while (walker.Next(15, nullptr, 0) == 0) {
            // A key is a 5, the file number in one byte, then the position in four bytes, high
            // byte first: file 1 at 1100 (0x044C) gives 5, 1, 0, 0, 4, 0x4C. The record's id is
            // the length.
            uint8_t k[6] = {};
            walker.CopyCurrentKey(k, 0);
            EXPECT_EQ(k[0], 5);
            blocks.push_back({k[1], uint32_t(k[2]) << 24 | uint32_t(k[3]) << 16 | uint32_t(k[4]) << 8 | k[5],
                              walker.GetCurrentId()});
        }
        // Indexes 1 to 6 hold the same blocks the other way round, one index per file: here the
        // key is the length and the id is the position.
        for (int16_t f = 1; f <= 6; ++f)
            while (walker.Next(f, nullptr, 0) == 0) {
                uint32_t length = 0;
                walker.GetCurrentLongKey(length);
                byFile.emplace_back(f, walker.GetCurrentId(), length);
            }
        // The loop below finds a per-file record that index 15 lacks, but not the reverse;
        // comparing the counts covers a block listed in index 15 alone.
        EXPECT_EQ(byFile.size(), blocks.size()) << "each block has its two records";
        for (const auto& [f, position, length] : byFile)
            EXPECT_NE(std::find(blocks.begin(), blocks.end(), Block{f, position, length}), blocks.end());
        walker.Close();
        const CIndexKeyDescriptor descriptor = CIndexKeyDescriptor::FreeSpace();
        // Opened for writing without CreateFlag, because later steps build on the blocks already
        // there. The list still points at m_file, so it needs no new SetFile.
        EXPECT_EQ(m_file.Open(m_dir.File("CAT.FRL").c_str(), &descriptor, CCIndexFile::ReadWriteFlag | CCIndexFile::ExclusiveFlag), 0);
        return blocks;
    }

    // Members are destroyed in reverse order, so the list goes before its file and the file before
    // the directory that holds it.
    CTestDirectory m_dir{"orv-freespace"};
    CCIndexFile m_file;
    CFreeSpaceList m_list;
};

TEST_F(FreeSpaceTest, AllocatingFromALongerBlockLeavesTheRestFree)
{
    ASSERT_EQ(m_list.Free(1, 150, 1000), 0);
    uint32_t position = 0;
    ASSERT_EQ(m_list.Allocate(1, 100, position), 0);
    EXPECT_EQ(position, 1000u);
    // The block is used from its front: 100 of the 150 at 1000 are handed out, which leaves 50 at
    // 1100.
    EXPECT_EQ(Blocks(), (std::vector<Block>{{1, 1100, 50}}));
    EXPECT_EQ(m_list.Allocate(1, 51, position), CFreeSpaceList::NotFound);
    ASSERT_EQ(m_list.Allocate(1, 50, position), 0) << "an exact fit";
    EXPECT_EQ(position, 1100u);
    EXPECT_EQ(Blocks(), std::vector<Block>{});
    EXPECT_EQ(m_list.Allocate(1, 1, position), CFreeSpaceList::NotFound);
}

TEST_F(FreeSpaceTest, AllocateTakesTheSmallestBlockThatFitsInItsOwnFile)
{
    ASSERT_EQ(m_list.Free(1, 300, 0), 0);
    ASSERT_EQ(m_list.Free(1, 120, 500), 0);
    ASSERT_EQ(m_list.Free(2, 100, 0), 0);
    uint32_t position = 0;
    // File 1 offers 300 at 0 and 120 at 500. The smaller one wins despite its higher position, and
    // 20 stay free at 600; file 2's exact 100 is not considered.
    ASSERT_EQ(m_list.Allocate(1, 100, position), 0);
    EXPECT_EQ(position, 500u);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{1, 0, 300}, {1, 600, 20}, {2, 0, 100}}));
}

TEST_F(FreeSpaceTest, FreeMergesWithNeighboursOfTheSameFileOnly)
{
    struct Step {
        const char* what;
        Block freed;
        std::vector<Block> after;
    };
    // Each step starts from the blocks the one before it left, so their order matters. Freeing 50
    // at 250 in file 1 closes the gap between 100..250 and 300..320, giving one block of 150 + 50
    // + 20 = 220 at 100. File 3's block at 260 touches the end of file 2's and still stays apart.
    const Step steps[] = {
        {"alone", {2, 250, 10}, {{2, 250, 10}}},
        {"another file's block begins where it ends", {1, 200, 50}, {{1, 200, 50}, {2, 250, 10}}},
        {"its file's block begins where it ends", {2, 200, 50}, {{1, 200, 50}, {2, 200, 60}}},
        {"another file's block ends where it begins", {3, 260, 5}, {{1, 200, 50}, {2, 200, 60}, {3, 260, 5}}},
        {"before its file's first block", {1, 100, 100}, {{1, 100, 150}, {2, 200, 60}, {3, 260, 5}}},
        {"a gap after", {1, 300, 20}, {{1, 100, 150}, {1, 300, 20}, {2, 200, 60}, {3, 260, 5}}},
        {"between two blocks of its file", {1, 250, 50}, {{1, 100, 220}, {2, 200, 60}, {3, 260, 5}}},
        {"after its file's last block", {1, 320, 10}, {{1, 100, 230}, {2, 200, 60}, {3, 260, 5}}},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(m_list.Free(int16_t(step.freed.file), step.freed.length, step.freed.position), 0) << step.what;
        EXPECT_EQ(Blocks(), step.after) << step.what;
    }
}

TEST_F(FreeSpaceTest, ABlockFreedTwiceIsRefusedAndTheListKeepsOneCopy)
{
    ASSERT_EQ(m_list.Free(1, 100, 0), 0);
    // A second copy would let the same bytes be given to two records, so the repeated call must
    // fail and change nothing.
    EXPECT_EQ(m_list.Free(1, 100, 0), CFreeSpaceList::NotFound);
    EXPECT_EQ(Blocks(), (std::vector<Block>{{1, 0, 100}}));
    uint32_t position = 0;
    ASSERT_EQ(m_list.Allocate(1, 100, position), 0);
    EXPECT_EQ(m_list.Allocate(1, 100, position), CFreeSpaceList::NotFound) << "handed out once";
}

TEST_F(FreeSpaceTest, RemoveBlockFindsTheRecordsItIsToldToFind)
{
    ASSERT_EQ(m_list.Free(1, 100, 0), 0);
    // File, length and position must all match: a block at 0 is not found through 5, nor one of
    // 100 through 99.
    EXPECT_EQ(m_list.RemoveBlock(1, 100, 5, TRUE, TRUE), CFreeSpaceList::NotFound) << "no block at that position";
    EXPECT_EQ(m_list.RemoveBlock(1, 99, 0, TRUE, TRUE), CFreeSpaceList::NotFound) << "nor of that length";
    EXPECT_EQ(m_list.RemoveBlock(1, 100, 0, TRUE, TRUE), 0);
    EXPECT_EQ(Blocks(), std::vector<Block>{});
}

TEST_F(FreeSpaceTest, DataFilesAreNumberedByTheHeaderWhichKeepsFiveNames)
{
    // FindFile reports an unknown name as -1 and adds nothing, so the next call still hands out
    // number 1.
    EXPECT_EQ(m_list.FindFile("C:\\ORV\\USERPROJ.IDT"), -1);
    EXPECT_EQ(m_list.FindOrAddFile("C:\\ORV\\USERPROJ.IDT"), 1);
    EXPECT_EQ(m_list.FindOrAddFile("/home/user/USERPROJ.TDT"), 2);
    EXPECT_EQ(m_list.FindFile("userproj.idt"), 1) << "names compare without regard to case, paths by their name";
    EXPECT_EQ(m_list.FindOrAddFile("A_VERY_LONG_NAME.IDT"), 3);
    EXPECT_EQ(m_list.FindFile("A_VERY_LONG_OTHER"), 3) << "names are cut to 12 characters";
    EXPECT_EQ(m_list.FindOrAddFile("FOUR.IDT"), 4);
    EXPECT_EQ(m_list.FindOrAddFile("FIVE.IDT"), 5);
    // A sixth name is not added, and FindOrAddFile says so with 0, which is no file's number since
    // numbering starts at 1.
    EXPECT_EQ(m_list.FindOrAddFile("SIX.IDT"), 0);
    EXPECT_EQ(m_list.FindFile("SIX.IDT"), -1);

    ASSERT_EQ(m_file.Close(), 0);
    CCIndexFile reopened;
    ASSERT_EQ(reopened.Open(m_dir.File("CAT.FRL").c_str(), nullptr, 0), 0);
    uint8_t header[CFreeSpaceList::HeaderSize];
    ASSERT_EQ(reopened.ReadUserHeader(header, sizeof header), 0);
    EXPECT_EQ(header[0], 5);
    EXPECT_EQ(header[1], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(header + 2), "USERPROJ.IDT");
    // After a two-byte count, low byte first, each name has 13 bytes: 12 characters and a
    // terminating zero. The third name therefore begins at 2 + 2 * 13 = 28.
    EXPECT_STREQ(reinterpret_cast<const char*>(header + 2 + 2 * 13), "A_VERY_LONG_");
    CFreeSpaceList again(&reopened);
    EXPECT_EQ(again.FindFile("USERPROJ.TDT"), 2);
    EXPECT_EQ(again.FindFile("FIVE.IDT"), 5);
}

TEST_F(FreeSpaceTest, ADamagedCountReadsNoFurtherThanTheSixNames)
{
    // The count reads as 0x7FFF, far more names than the header can hold. The name is put in the
    // sixth place, at 2 + 5 * 13 = 67, so finding it shows that the search goes that far.
    uint8_t header[CFreeSpaceList::HeaderSize] = {0xFF, 0x7F};
    std::memcpy(header + 2 + 5 * 13, "LAST.IDT", 8);
    ASSERT_EQ(m_file.WriteUserHeader(header, sizeof header), 0);
    EXPECT_EQ(m_list.FindFile("LAST.IDT"), 6);
    EXPECT_EQ(m_list.FindFile("NONE.IDT"), -1);
    EXPECT_EQ(m_list.FindOrAddFile("NONE.IDT"), 0);
}

TEST_F(FreeSpaceTest, EngineFailuresThrow)
{
    CFreeSpaceList none;
    uint32_t position = 0;
    bool thrown = false;
    try {
        none.Allocate(1, 10, position);
    } catch (CException* e) {
        // The class is checked before Delete, which ends the exception object's life. If nothing
        // is thrown, the flag stays false and the test fails.
        thrown = e->IsKindOf(RUNTIME_CLASS(CCIndexFileException));
        e->Delete();
    }
    EXPECT_TRUE(thrown) << "a list without its file";
}

}  // namespace
