// The journaled file under a storage file: whatever is written, cut and grown, it reads as a plain
// file would; the file on the disk changes only at a Flush, to what was read then; a change given
// up leaves it as the last Flush did; and the journal is the program's own while it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "storage/journaledfile.h"
#include "storage/storagefile.h"
#include "tests/storage/support/temp_directory.h"

namespace {

struct Budget {
    const char* name;
    size_t bytes;
};
void PrintTo(const Budget& b, std::ostream* os) { *os << b.name; }

struct JournaledFile : ::testing::TestWithParam<Budget> {
    CTestDirectory dir;
    std::string path = dir.File("file.dat");
    size_t saved = CJournaledFile::s_memoryBudget;
    void SetUp() override { CJournaledFile::s_memoryBudget = GetParam().bytes; }
    void TearDown() override { CJournaledFile::s_memoryBudget = saved; }
    bool JournalThere() { return ::access(CJournaledFile::JournalPath(path).c_str(), F_OK) == 0; }
};

std::vector<uint8_t> ReadAll(CStorageFile& file)
{
    int32_t length = 0;
    EXPECT_EQ(file.GetLength(&length), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    EXPECT_EQ(file.Seek(0, 0), 0);
    for (size_t at = 0; at < bytes.size();) {
        const uint16_t piece = static_cast<uint16_t>(std::min<size_t>(0x7000, bytes.size() - at));
        EXPECT_EQ(file.Read(bytes.data() + at, piece), 0);
        at += piece;
    }
    return bytes;
}

TEST_P(JournaledFile, ReadsAsAPlainFileAndChangesTheDiskOnlyAtAFlush)
{
    std::vector<uint8_t> model(20000);
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<uint8_t>(i * 7);
    dir.Make("file.dat", model);
    std::vector<uint8_t> flushed = model;
    std::mt19937 random(GetParam().bytes);
    {
        CStorageFile file(path.c_str());
        ASSERT_EQ(file.StartTransaction(), 0);
        ASSERT_TRUE(file.IsJournaling());
        for (int step = 0; step < 400; ++step) {
            const unsigned choice = random() % 100;
            if (choice < 70) {
                // A write anywhere, past the end too (the gap reads zeros).
                const size_t at = random() % (model.size() + 3000);
                std::vector<uint8_t> bytes(1 + random() % (choice < 10 ? 9000 : 200));
                for (auto& b : bytes)
                    b = static_cast<uint8_t>(random());
                ASSERT_EQ(file.Seek(static_cast<int32_t>(at), 0), 0);
                for (size_t done = 0; done < bytes.size();) {
                    const uint16_t piece = static_cast<uint16_t>(std::min<size_t>(0x7000, bytes.size() - done));
                    ASSERT_EQ(file.Write(bytes.data() + done, piece), 0);
                    done += piece;
                }
                if (model.size() < at + bytes.size())
                    model.resize(at + bytes.size());
                std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
            } else if (choice < 85) {
                // Cut shorter or made longer.
                const size_t length = random() % (model.size() + 2000);
                ASSERT_EQ(file.Seek(static_cast<int32_t>(length), 0), 0);
                ASSERT_EQ(file.Truncate(), 0);
                model.resize(length);
            } else if (choice < 95) {
                ASSERT_EQ(ReadAll(file), model) << "step " << step;
                // Without a journal beside it, the file on the disk is the last Flush's.
                if (!JournalThere()) {
                    ASSERT_EQ(dir.Contents(path), flushed) << "step " << step;
                }
            } else {
                ASSERT_EQ(file.Flush(), 0);
                flushed = model;
                ASSERT_EQ(dir.Contents(path), flushed) << "step " << step;
                ASSERT_FALSE(JournalThere());
            }
        }
        ASSERT_EQ(ReadAll(file), model);
        EXPECT_TRUE(file.HasPendingChange() || model == flushed);
    }
    // Given up without a Flush: the file is as the last one left it, the journal gone.
    EXPECT_EQ(dir.Contents(path), flushed);
    EXPECT_FALSE(JournalThere());
}

TEST_P(JournaledFile, TheJournalIsTheWritersOwnAndNoOtherOpenPutsItBack)
{
    dir.Make("file.dat", std::vector<uint8_t>(5000, 1));
    CStorageFile writer(path.c_str());
    writer.SetOpenMode(0x42);  // shared, so that another open can come while the change goes on
    ASSERT_EQ(writer.StartTransaction(), 0);
    std::vector<uint8_t> bytes(3000, 2);
    ASSERT_EQ(writer.Seek(100, 0), 0);
    ASSERT_EQ(writer.Write(bytes.data(), static_cast<uint16_t>(bytes.size())), 0);
    ASSERT_EQ(writer.Seek(4000, 0), 0);
    ASSERT_EQ(writer.Truncate(), 0);
    ASSERT_EQ(writer.Seek(0, 2), 0);
    ASSERT_EQ(writer.Write(bytes.data(), 600), 0);  // grows again: zeros, then the bytes
    if (GetParam().bytes < 1000) {
        // The change is partly on the disk already, under the journal, made by the writer alone.
        ASSERT_TRUE(JournalThere());
        struct stat st {};
        ASSERT_EQ(::stat(CJournaledFile::JournalPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        CStorageFile other(path.c_str());
        other.SetOpenMode(0x40);
        uint8_t byte = 0;
        ASSERT_EQ(other.Read(&byte, 1), 0);
        EXPECT_TRUE(JournalThere()) << "another open put back a change that goes on";
    }
    ASSERT_EQ(writer.Flush(), 0);
    std::vector<uint8_t> expected(5000, 1);
    std::fill(expected.begin() + 100, expected.begin() + 3100, 2);
    expected.resize(4000);
    expected.insert(expected.end(), 600, 2);
    EXPECT_EQ(dir.Contents(path), expected);
    EXPECT_FALSE(JournalThere());
}

// A change of a few megabytes kept in memory: runs written along the file, writes over and
// between them, and writes that continue a run, every one read back as written and flushed whole.
TEST_P(JournaledFile, AChangeOfMegabytesReadsAndFlushesAsWritten)
{
    std::vector<uint8_t> model(3u << 20);
    for (size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<uint8_t>(i * 5 + i / 4096);
    dir.Make("file.dat", model);
    std::mt19937 random(7);
    CStorageFile file(path.c_str());
    ASSERT_EQ(file.StartTransaction(), 0);
    auto write = [&](size_t at, size_t count) {
        std::vector<uint8_t> bytes(count);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        ASSERT_EQ(file.Seek(static_cast<int32_t>(at), 0), 0);
        for (size_t done = 0; done < count;) {
            const uint16_t piece = static_cast<uint16_t>(std::min<size_t>(0x7000, count - done));
            ASSERT_EQ(file.Write(bytes.data() + done, piece), 0);
            done += piece;
        }
        std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
    };
    for (size_t at = 0; at + 9000 < model.size(); at += 9000 + random() % 4000)
        write(at, 1 + random() % 9000);  // along the file
    for (int i = 0; i < 300; ++i)
        write(random() % (model.size() - 70000), 1 + random() % 70000);  // over and between
    ASSERT_EQ(ReadAll(file), model);
    ASSERT_EQ(file.Flush(), 0);
    EXPECT_EQ(dir.Contents(path), model);
    EXPECT_FALSE(JournalThere());
}

INSTANTIATE_TEST_SUITE_P(Budgets, JournaledFile,
                         ::testing::Values(Budget{"AllInMemory", 8u << 20}, Budget{"AFewBytes", 300}),
                         [](const ::testing::TestParamInfo<Budget>& info) { return std::string(info.param.name); });

}  // namespace
