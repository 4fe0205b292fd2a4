// Several processes change one shared database file at the same time, with short lock retries,
// so that steps fail busy in every place they can. Afterwards every change a process was told
// succeeded is there, a failed one left nothing behind, and the file checks clean.
#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "storage/databasefile.h"
#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/shared_book.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/child_process.h"

namespace {

using Records = std::map<LONG, std::vector<uint8_t>>;

struct StressCase {
    int processes;
    unsigned seed;
};
void PrintTo(const StressCase& c, std::ostream* os) { *os << c.processes << " processes, seed " << c.seed; }

std::string PrintCase(const ::testing::TestParamInfo<StressCase>& info)
{
    return std::to_string(info.param.processes) + "ProcessesSeed" + std::to_string(info.param.seed);
}

constexpr int kOperations = 2000;

// Ends a writable or read-only lock, trying again while another program keeps it busy.
// Another program may hold what we need for as long as the machine keeps it from running,
// so waiting is bounded by time, generously, not by a number of tries.
constexpr auto kBusyWait = std::chrono::seconds(30);

template <class Fn>
bool Retry(Fn fn)
{
    const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
    auto pause = std::chrono::microseconds(200);
    while (fn() != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    return true;
}

// Ends a writable or read-only lock, trying again while another program keeps it busy.
bool Release(CDatabaseRecord* record, BOOL readOnly, BOOL mark)
{
    return Retry([&] {
        ERRORCODE e = readOnly ? ReleaseRecordReadOnly(record) : ReleaseRecord(record, mark);
        mark = FALSE;  // marked once is enough
        return e;
    });
}

void SaveRecords(const std::string& path, const Records& records)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    for (const auto& [number, bytes] : records) {
        const uint32_t n = static_cast<uint32_t>(number), length = static_cast<uint32_t>(bytes.size());
        std::fwrite(&n, 4, 1, f);
        std::fwrite(&length, 4, 1, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fclose(f);
}

bool LoadRecords(const std::string& path, Records* records)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint32_t n = 0, length = 0;
    while (std::fread(&n, 4, 1, f) == 1 && std::fread(&length, 4, 1, f) == 1) {
        std::vector<uint8_t> bytes(length);
        if (std::fread(bytes.data(), 1, length, f) != length)
            break;
        (*records)[static_cast<LONG>(n)] = bytes;
    }
    std::fclose(f);
    return true;
}

// One process's share: random adds, changes, resizes and deletes of its own records (their
// first byte names the owner), which share entry blocks, pages and the free list with the
// others'. Answers 0, or the step that could not be finished at all.
int Work(CChildProcess& parent, const std::string& path, const std::string& out, int me, unsigned seed)
{
    // Shared releases give up at once, so that holds left over by busy releases occur too.
    CDatabaseFile::s_releaseSharedAttempts = 1;
    CStorageFile file(path.c_str());
    file.SetOpenMode(0x42);
    CBlobDatabase db(&file, TRUE);
    if (!Retry([&] {
            ERRORCODE err = file.Seek(0, 0);
            return err ? err : db.Open(FALSE, FALSE);
        }))
        return 10;
    if (!Retry([&] { return db.AddUser(); }))
        return 11;
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(me));
    auto bytes = [&](size_t length) {
        std::vector<uint8_t> b(length);
        b[0] = static_cast<uint8_t>(me);
        for (size_t i = 1; i < length; ++i)
            b[i] = static_cast<uint8_t>(random());
        return b;
    };
    Records mine;
    // Steps that succeeded: adds, changes, resizes, deletes; then steps refused as busy.
    uint32_t done[5] = {};
    for (int step = 0; step < kOperations; ++step) {
        const unsigned choice = random() % 100;
        if (mine.empty() || (choice < 40 && mine.size() < 150)) {
            std::vector<uint8_t> content = bytes(1 + random() % 120);
            CDatabaseRecord* record = nullptr;
            if (db.NewRecord(static_cast<int16_t>(1 + random() % 3), reinterpret_cast<LPARAM>(&content), &record) !=
                0) {
                ++done[4];
                continue;  // refused: nothing may be left of it
            }
            const LONG number = record->GetNumber();
            if (!Release(record, FALSE, TRUE))
                return 12;
            mine[number] = content;
            ++done[0];
            continue;
        }
        auto it = mine.begin();
        std::advance(it, static_cast<long>(random() % mine.size()));
        const LONG number = it->first;
        auto* record = static_cast<CBlobRecord*>(db.LockRecord(number));
        if (!record) {
            ++done[4];
            continue;  // busy
        }
        if (record->m_data != it->second)
            return 13;  // another program's step changed this one's record
        if (choice < 80) {
            // A change of the same length, or a resize that moves the record to another block.
            const size_t length = choice < 65 ? it->second.size() : 1 + random() % 300;
            record->m_data = bytes(length);
            if (!Release(record, FALSE, TRUE))
                return 14;
            it->second = record->m_data;
            ++done[choice < 65 ? 1 : 2];
        } else if (DeleteLockedRecord(record) == 0) {
            mine.erase(it);
            ++done[3];
        } else {
            ++done[4];
            if (!Release(record, FALSE, FALSE))
                return 15;
        }
    }
    // At rest this program holds nothing, in its own books and in the file: every step that
    // answered success has ended its holds. The parent looks at the file once every program is
    // at rest and still in the book.
    if (db.File().LockCount() != 0)
        return 22;
    if (!parent.Send('r') || !parent.Expect('g', 120000))
        return 21;
    // Every record once more, read-only, to see that all of them are there as written.
    for (const auto& [number, content] : mine) {
        CDatabaseRecord* record = nullptr;
        for (int attempt = 0; attempt < 500 && !record; ++attempt)
            record = db.LockRecord(number, nullptr, -1, TRUE);
        if (!record)
            return 16;
        const bool same = static_cast<CBlobRecord*>(record)->m_data == content;
        if (!Release(record, TRUE, FALSE))
            return 17;
        if (!same)
            return 18;
    }
    SaveRecords(out, mine);
    if (FILE* stats = std::fopen((out + ".steps").c_str(), "wb")) {
        std::fwrite(done, sizeof done, 1, stats);
        std::fclose(stats);
    }
    // Closing ends the holds still owed; a lock record another program keeps busy makes it
    // answer busy, and it is tried again like any step.
    if (!Retry([&] { return db.Close(); }))
        return 19;
    return Retry([&] { return db.Flush(TRUE); }) ? 0 : 20;
}

struct SharedStress : CSharedBookFixture<::testing::TestWithParam<StressCase>> {};

TEST_P(SharedStress, NoStepLosesAnotherProgramsChangeOrLeavesAnythingBehind)
{
    const StressCase c = GetParam();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<CChildProcess>> children;
    for (int me = 1; me <= c.processes; ++me) {
        const std::string out = dir.File("records-" + std::to_string(me));
        children.push_back(
            std::make_unique<CChildProcess>([&, me, out](CChildProcess& parent) { return Work(parent, path, out, me, c.seed); }));
        ASSERT_TRUE(children.back()->Started());
    }
    for (int me = 1; me <= c.processes; ++me) {
        CChildProcess& child = *children[static_cast<size_t>(me - 1)];
        ASSERT_TRUE(child.Expect('r', 120000)) << "process " << me << ": " << CChildProcess::Describe(child.Wait());
    }
    // Every program at rest in the book: no lock record counts a holder.
    EXPECT_EQ(CheckDatabaseBytes(dir.Contents(path), true).problems, "") << "with every program at rest in the book";
    for (auto& child : children)
        ASSERT_TRUE(child->Send('g'));
    Records expected;
    uint32_t total[5] = {};
    for (int me = 1; me <= c.processes; ++me) {
        const int result = children[static_cast<size_t>(me - 1)]->Wait(120000);
        ASSERT_EQ(result, 0) << "process " << me << ": " << CChildProcess::Describe(result);
        const std::string out = dir.File("records-" + std::to_string(me));
        ASSERT_TRUE(LoadRecords(out, &expected)) << me;
        uint32_t done[5] = {};
        if (FILE* stats = std::fopen((out + ".steps").c_str(), "rb")) {
            if (std::fread(done, sizeof done, 1, stats) != 1)
                ADD_FAILURE() << "no step counts from process " << me;
            std::fclose(stats);
        }
        for (int i = 0; i < 5; ++i)
            total[i] += done[i];
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%d processes x %d steps, seed %u: %.2f s; %u adds, %u changes, %u resizes, %u deletes, %u busy; "
        "%zu records at the end\n",
        c.processes, kOperations, c.seed, seconds, total[0], total[1], total[2], total[3], total[4], expected.size());
    // How many steps are busy depends on how the machine runs the processes; a hold left
    // behind is found directly: by each process at rest (above) and in the lock records below.

    // The bytes alone: chain, free list, index and lock records.
    const CDatabaseFileFacts facts = CheckDatabaseBytes(dir.Contents(path), true);
    EXPECT_EQ(facts.problems, "");
    EXPECT_EQ(RecordNumbers(facts.records), RecordNumbers(expected))
        << "the index names other records than the processes were told they made";

    // Every record as its owner last wrote it.
    CStorageFile file(path.c_str());
    file.SetOpenMode(0x42);
    CBlobDatabase db(&file, TRUE);
    ASSERT_EQ(file.Seek(0, 0), 0);
    ASSERT_EQ(db.Open(TRUE, FALSE), 0);
    EXPECT_EQ(db.File().UserCount(), 0);
    for (const auto& [number, bytes] : expected)
        ASSERT_EQ(db.Get(number), bytes) << "record " << number;
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SharedStress,
                         ::testing::Values(StressCase{2, 1}, StressCase{2, 2}, StressCase{2, 3}, StressCase{4, 1},
                                           StressCase{4, 2}, StressCase{8, 1}, StressCase{8, 2}, StressCase{8, 3}, StressCase{8, 4}),
                         PrintCase);

}  // namespace
