// A program killed at every step a session and its flush make on the disk: every reopen finds
// the database exactly as the last flush left it, or exactly as the new one makes it, and a
// program killed while it puts an unfinished change back leaves it for the next one to finish.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "storage/journaledfile.h"
#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/flush_session.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/child_process.h"

namespace {

using namespace flushsession;

// Dies at the given step a change makes on the disk (a write, cut, sync, creation or removal).
int s_dieAt = 0;
int s_steps = 0;
void DieAtStep()
{
    if (++s_steps == s_dieAt)
        ::kill(::getpid(), SIGKILL);
}

// How many changed bytes wait in memory: all of them until the flush, or a few, so that the
// journal is synced and the file written many times over, in the session and in the flush.
struct Budget {
    const char* name;
    size_t bytes;
};
void PrintTo(const Budget& b, std::ostream* os) { *os << b.name; }

struct CrashedFlush : ::testing::TestWithParam<Budget> {
    size_t saved = CJournaledFile::s_memoryBudget;
    void SetUp() override { CJournaledFile::s_memoryBudget = GetParam().bytes; }
    void TearDown() override { CJournaledFile::s_memoryBudget = saved; }
};

TEST_P(CrashedFlush, EveryReopenFindsTheOldOrTheNewDatabase)
{
    CTestDirectory dir;
    const std::string path = dir.File("book.dat");
    const Records before = Flushed(path);
    const std::vector<uint8_t> flushed = dir.Contents(path);

    // The session in full, for the database the flush makes.
    Records after;
    {
        CStorageFile file(path.c_str());
        CBlobDatabase db(&file, FALSE);
        ASSERT_EQ(file.Seek(0, 0), 0);
        ASSERT_EQ(db.Open(TRUE, FALSE), 0);
        after = Session(db, before);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    std::string problems;
    ASSERT_TRUE(Reopened(path, &problems) == after);
    ASSERT_EQ(problems, "");

    int oldOnes = 0, newOnes = 0, steps = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed before disk step " + std::to_string(step));
        dir.Make("book.dat", flushed);
        CChildProcess child([&](CChildProcess&) {
            CJournaledFile::s_sync = FALSE;  // a killed program's writes stay all the same
            s_dieAt = step;
            CJournaledFile::s_beforeDiskStep = &DieAtStep;
            CStorageFile file(path.c_str());
            CBlobDatabase db(&file, FALSE);
            if (file.Seek(0, 0) != 0 || db.Open(TRUE, FALSE) != 0)
                return 1;
            Session(db, before);
            if (db.Close() != 0 || db.Flush(FALSE) != 0)
                return 2;
            return 0;
        });
        const int result = child.Wait(60000);
        ASSERT_TRUE(result == 0 || result == CChildProcess::kKilledBase + SIGKILL) << CChildProcess::Describe(result);
        problems.clear();
        const Records found = Reopened(path, &problems);
        EXPECT_EQ(problems, "");
        EXPECT_TRUE(found == before || found == after) << "a mixed database";
        EXPECT_FALSE(::access(CJournaledFile::JournalPath(path).c_str(), F_OK) == 0) << "the journal stays";
        oldOnes += found == before;
        newOnes += found == after;
        if (HasFailure())
            break;
        if (result == 0) {
            steps = step - 1;
            break;  // the child got through all its steps
        }
    }
    std::printf("%d disk steps: %d reopened as before, %d as after\n", steps, oldOnes, newOnes);
    // At least the journal's creation, its write, a write of the file and the journal's removal.
    EXPECT_GE(steps, 4);
    EXPECT_GT(oldOnes, 0);
    EXPECT_GT(newOnes, 0);
}

// A program that dies while it puts the change back: the next program puts it back all the same.
TEST_P(CrashedFlush, APutBackCutShortIsFinishedByTheNextOpen)
{
    CTestDirectory dir;
    const std::string path = dir.File("book.dat");
    const std::string journal = CJournaledFile::JournalPath(path);
    const Records before = Flushed(path);
    // A flush killed at its last step, the removal of the journal: the file holds all of the new
    // database, the journal all that it replaced.
    const auto flushing = [&](int dieAt) {
        CChildProcess child([&](CChildProcess&) {
            CJournaledFile::s_sync = FALSE;  // a killed program's writes stay all the same
            CStorageFile file(path.c_str());
            CBlobDatabase db(&file, FALSE);
            if (file.Seek(0, 0) != 0 || db.Open(TRUE, FALSE) != 0)
                return 101;
            Session(db, before);
            if (db.Close() != 0)
                return 102;
            s_dieAt = dieAt;
            CJournaledFile::s_beforeDiskStep = &DieAtStep;
            return db.Flush(FALSE) == 0 ? s_steps : 103;
        });
        return child.Wait(60000);
    };
    const std::vector<uint8_t> flushed = dir.Contents(path);
    const int flushSteps = flushing(0);
    ASSERT_GE(flushSteps, 2);
    ASSERT_LT(flushSteps, 100);
    dir.Make("book.dat", flushed);
    ASSERT_EQ(flushing(flushSteps), CChildProcess::kKilledBase + SIGKILL);
    const std::vector<uint8_t> killedFile = dir.Contents(path), killedJournal = dir.Contents(journal);
    ASSERT_FALSE(killedJournal.empty());
    // The put-back's own steps, counted by a program that goes through them all; then a program
    // killed at the first ones, in the middle and at the last ones.
    const auto puttingBack = [&](int dieAt) {
        dir.Make("book.dat", killedFile);
        dir.Make("book.dat-journal", killedJournal);
        CChildProcess child([&](CChildProcess&) {
            CJournaledFile::s_sync = FALSE;
            s_dieAt = dieAt;
            CJournaledFile::s_beforeDiskStep = &DieAtStep;
            CStorageFile file(path.c_str());
            return file.Seek(0, 0) == 0 ? s_steps : 101;
        });
        return child.Wait(60000);
    };
    const int putBackSteps = puttingBack(0);
    ASSERT_GT(putBackSteps, 2);
    ASSERT_LT(putBackSteps, 250);  // an exit code
    for (int step : {1, 2, putBackSteps / 2, putBackSteps - 1, putBackSteps}) {
        SCOPED_TRACE("the put-back killed before disk step " + std::to_string(step));
        ASSERT_EQ(puttingBack(step), CChildProcess::kKilledBase + SIGKILL);
        std::string problems;
        EXPECT_TRUE(Reopened(path, &problems) == before) << "not the database the last flush left";
        EXPECT_EQ(problems, "");
        EXPECT_NE(::access(journal.c_str(), F_OK), 0) << "the journal stays";
    }
}

// A child that changed the file ended (or was killed): the next open leaves the old bytes or the
// new ones, and no journal; a child that got through leaves the new ones.
void ExpectOldOrNewFile(const CTestDirectory& dir, const std::string& path, int result, const std::vector<uint8_t>& before,
                        const std::vector<uint8_t>& after)
{
    ASSERT_TRUE(result == 0 || result == CChildProcess::kKilledBase + SIGKILL) << CChildProcess::Describe(result);
    {
        CStorageFile reopened(path.c_str());
        uint8_t byte = 0;
        ASSERT_EQ(reopened.Read(&byte, 1), 0);  // the open puts a journal back
    }
    const std::vector<uint8_t> found = dir.Contents(path);
    ASSERT_TRUE(found == before || found == after) << "a mixed file of " << found.size() << " bytes";
    ASSERT_NE(::access(CJournaledFile::JournalPath(path).c_str(), F_OK), 0) << "the journal stays";
    if (result == 0) {
        EXPECT_EQ(found, after);
    }
}

// A few bytes written and the file grown or cut after them: put back, the file has its old
// bytes and its old length.
TEST_P(CrashedFlush, AWriteAndAChangeOfLengthComeBackOldOrNew)
{
    for (const uint32_t length : {9000u, 1000u}) {
        SCOPED_TRACE("length " + std::to_string(length));
        CTestDirectory dir;
        const std::string path = dir.File("file.dat");
        std::vector<uint8_t> before(5000);
        for (size_t i = 0; i < before.size(); ++i)
            before[i] = static_cast<uint8_t>(i * 7 + 1);
        std::vector<uint8_t> after = before;
        std::fill(after.begin() + 10, after.begin() + 74, 0xEE);
        after.resize(length, 0);
        const std::vector<uint8_t> written(64, 0xEE);
        for (int step = 1;; ++step) {
            SCOPED_TRACE("killed before disk step " + std::to_string(step));
            dir.Make("file.dat", before);
            CChildProcess child([&](CChildProcess&) {
                CJournaledFile::s_sync = FALSE;
                s_dieAt = step;
                CJournaledFile::s_beforeDiskStep = &DieAtStep;
                CStorageFile file(path.c_str());
                if (file.StartTransaction() != 0 || file.Seek(10, 0) != 0 || file.Write(written.data(), 64) != 0 ||
                    file.Seek(static_cast<int32_t>(length), 0) != 0 ||
                    file.Truncate() != 0 || file.Flush() != 0)
                    return 1;
                return 0;
            });
            const int result = child.Wait(60000);
            ASSERT_NO_FATAL_FAILURE(ExpectOldOrNewFile(dir, path, result, before, after));
            if (result == 0) {
                EXPECT_GE(step, 3) << "killed at no step of the change";
                break;
            }
        }
    }
}

// A synced flush of changes spread over more than one batch of the file (the journal takes every
// old byte first and is synced once; the file is written after), the file cut or grown: killed
// anywhere, it comes back old or new.
TEST(CrashedSyncedFlush, ChangesOverMegabytesComeBackOldOrNew)
{
    struct WholeChangeInMemory {
        size_t saved = CJournaledFile::s_memoryBudget;
        WholeChangeInMemory() { CJournaledFile::s_memoryBudget = 16u << 20; }
        ~WholeChangeInMemory() { CJournaledFile::s_memoryBudget = saved; }
    } budget;
    constexpr uint32_t kSize = 3u << 20;
    std::vector<uint8_t> before(kSize);
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<uint8_t>(i * 13 + i / 4099);
    const std::vector<uint8_t> written(64, 0xA5);
    for (const uint32_t length : {kSize - 300000, kSize + 300000}) {
        SCOPED_TRACE("length " + std::to_string(length));
        CTestDirectory dir;
        const std::string path = dir.File("file.dat");
        std::vector<uint8_t> after = before;
        for (uint32_t at = 100; at + 64 <= kSize; at += 4096)
            std::copy(written.begin(), written.end(), after.begin() + at);
        after.resize(length, 0);
        int steps = 0;
        // Each of the first steps (the journal's), then every eleventh: the file's writes are alike.
        for (int step = 1;; step += step < 6 ? 1 : 11) {
            SCOPED_TRACE("killed before disk step " + std::to_string(step));
            dir.Make("file.dat", before);
            CChildProcess child([&](CChildProcess&) {
                s_dieAt = step;
                CJournaledFile::s_beforeDiskStep = &DieAtStep;
                CStorageFile file(path.c_str());
                if (file.StartTransaction() != 0)
                    return 1;
                for (uint32_t at = 100; at + 64 <= kSize; at += 4096)
                    if (file.Seek(static_cast<int32_t>(at), 0) != 0 || file.Write(written.data(), 64) != 0)
                        return 1;
                if (length != kSize &&
                    (file.Seek(static_cast<int32_t>(length), 0) != 0 || file.Truncate() != 0))
                    return 1;
                return file.Flush() != 0 ? 2 : 0;
            });
            const int result = child.Wait(60000);
            ASSERT_NO_FATAL_FAILURE(ExpectOldOrNewFile(dir, path, result, before, after));
            if (result == 0) {
                steps = step - 1;
                break;
            }
        }
        // Killed among the file's writes too, not only before them: a stretch at a time, they
        // are many.
        EXPECT_GT(steps, 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, CrashedFlush,
                         ::testing::Values(Budget{"AllInMemory", 8u << 20}, Budget{"AFewBytes", 2048}),
                         [](const ::testing::TestParamInfo<Budget>& info) { return std::string(info.param.name); });

}  // namespace
