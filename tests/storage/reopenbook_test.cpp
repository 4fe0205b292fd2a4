// Programs that leave an address book and open it again while others work in it: the user count
// stays the number of programs in the book, so that no program works alone beside another.
#include <gtest/gtest.h>
#include <ostream>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "storage/byteorder.h"
#include "storage/databasefile.h"
#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/shared_book.h"
#include "tests/storage/support/stepped_file.h"
#include "tests/support/child_process.h"

namespace {

// One program's view of the book: its own open of the file and its own database object, kept
// across leaving and coming back.
template <class File = CStorageFile>
struct Program {
    File file;
    CBlobDatabase db;

    explicit Program(const std::string& path) : file(path.c_str()), db(&file, TRUE) {}

    ERRORCODE Open() { return OpenBook(file, db); }
    // Opening without the exclusive part, as the second program of the other tests does.
    ERRORCODE Join() { return JoinBook(file, db); }
    ERRORCODE Leave() { return LeaveBook(db); }
};

uint32_t CountIn(const std::vector<uint8_t>& bytes)
{
    return bytes.size() == 4 ? bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24
                             : 0xFFFFFFFFu;
}

std::vector<uint8_t> CountBytes(uint32_t count)
{
    return {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
            static_cast<uint8_t>(count >> 24)};
}

template <class Fn>
bool Retry(Fn fn, std::chrono::seconds patience = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (fn() != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

// Increments the counter in record 1 for the given time, leaving the book and coming back on
// about one step in fifty; answers 0 and the count of its increments, or the step that failed.
int Increment(const std::string& path, int me, double seconds, uint32_t* done)
{
    Program<> p(path);
    if (!Retry([&] { return p.Open(); }))
        return 10;
    std::mt19937 random(1234u + static_cast<unsigned>(me));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (random() % 50 == 0) {
            if (!Retry([&] { return p.Leave(); }))
                return 11;
            if (!Retry([&] { return p.Open(); }))
                return 12;
            continue;
        }
        auto* counter = static_cast<CBlobRecord*>(p.db.LockRecord(1));
        if (!counter)
            continue;  // busy: nothing changed
        const uint32_t count = CountIn(counter->m_data);
        if (count == 0xFFFFFFFFu)
            return 13;
        counter->m_data = CountBytes(count + 1);
        const ERRORCODE released = ReleaseRecord(counter, TRUE);
        if (released != 0)
            return 14;  // a failed release must not have counted; nor may one be left held
        ++*done;
    }
    return Retry([&] { return p.Leave(); }) ? 0 : 15;
}

struct ReopenCase {
    int processes;
    double seconds;
};
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.processes << " processes, " << c.seconds << " s"; }
std::string ReopenName(const ::testing::TestParamInfo<ReopenCase>& info)
{
    return std::to_string(info.param.processes) + "Processes" + std::to_string(static_cast<int>(info.param.seconds)) +
           "Seconds";
}

struct ReopeningPrograms : CSharedBookFixture<::testing::TestWithParam<ReopenCase>> {};

TEST_P(ReopeningPrograms, LoseNoIncrementAndLeaveNothingBehind)
{
    const ReopenCase c = GetParam();
    {
        Program<> setup(path);
        ASSERT_EQ(setup.Open(), 0);
        ASSERT_EQ(setup.db.Add(1, CountBytes(0)), 1);
        ASSERT_EQ(setup.Leave(), 0);
    }
    std::vector<std::unique_ptr<CChildProcess>> children;
    for (int me = 0; me < c.processes; ++me) {
        children.push_back(std::make_unique<CChildProcess>([&, me](CChildProcess& parent) {
            uint32_t done = 0;
            const int result = Increment(path, me, c.seconds, &done);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&done);
            for (int i = 0; i < 4; ++i)
                parent.Send(static_cast<char>(bytes[i]));
            return result;
        }));
        ASSERT_TRUE(children.back()->Started());
    }
    uint64_t total = 0;
    for (auto& child : children) {
        uint32_t done = 0;
        char* bytes = reinterpret_cast<char*>(&done);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(child->Receive(bytes[i], static_cast<int>(c.seconds * 1000) + 60000));
        const int result = child->Wait(60000);
        ASSERT_EQ(result, 0) << CChildProcess::Describe(result);
        total += done;
    }
    EXPECT_EQ(CheckDatabaseBytes(dir.Contents(path), true).problems, "");
    Program<> check(path);
    ASSERT_EQ(check.Open(), 0);
    EXPECT_EQ(check.db.File().UserCount(), 1);
    EXPECT_EQ(CountIn(check.db.Get(1)), total);
    ASSERT_EQ(check.Leave(), 0);
}

// Another program opens the book at every point of a program's leaving. However the two meet,
// the count is the programs in the book, the one that left cannot come back through the lone
// open while the other is in, and two programs in the book keep each other out of a record.
struct LeavingProgram : CSharedBookFixture<> {};

TEST_F(LeavingProgram, MeetsAnOpeningOneAtEveryPointOfLeaving)
{
    {
        Program<> setup(path);
        ASSERT_EQ(setup.Open(), 0);
        ASSERT_EQ(setup.db.Add(1, CountBytes(0)), 1);
        ASSERT_EQ(setup.Leave(), 0);
    }
    const std::vector<uint8_t> book = dir.Contents(path);
    int leavingCalls = 0;
    for (int at = 1;; ++at) {
        SCOPED_TRACE("the other program opens before call " + std::to_string(at) + " of the leaving");
        dir.Make("book.abk", book);
        Program<CSteppedFile> a(path);
        Program<> b(path);
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(a.db.Set(1, CountBytes(1)), 0);
        ERRORCODE opened = -1;
        a.file.RunBefore(at, [&] { opened = b.Open(); });
        ASSERT_EQ(a.Leave(), 0);
        leavingCalls = a.file.Calls();
        a.file.RunBefore(0, nullptr);
        if (at > leavingCalls) {
            ASSERT_EQ(opened, -1) << "the other program was let in after the whole of the leaving";
            ASSERT_EQ(b.Open(), 0);
        } else if (opened != 0) {
            EXPECT_EQ(opened, -24) << "refused only while the leaving program holds the file";
            ASSERT_EQ(b.Open(), 0);
        }
        EXPECT_EQ(b.db.File().UserCount(), 1);
        // The program that left comes back: not through the lone open while B is in, and as a
        // second user beside B.
        EXPECT_EQ(a.Open(), -24);
        ASSERT_EQ(a.Join(), 0);
        EXPECT_EQ(a.db.File().UserCount(), 2);
        auto* held = static_cast<CBlobRecord*>(b.db.LockRecord(1));
        ASSERT_NE(held, nullptr);
        ERRORCODE err = 0;
        CDatabaseRecord* also = a.db.LockRecord(1, &err);
        EXPECT_EQ(also, nullptr) << "both programs hold record 1 for writing";
        EXPECT_EQ(err, -24);
        if (also)
            ReleaseRecord(also);
        held->m_data = CountBytes(2);
        ASSERT_EQ(ReleaseRecord(held, TRUE), 0);
        EXPECT_EQ(a.db.Get(1), CountBytes(2));
        ASSERT_EQ(a.Leave(), 0);
        ASSERT_EQ(b.Leave(), 0);
        const CDatabaseFileFacts facts = CheckDatabaseBytes(dir.Contents(path), true);
        EXPECT_EQ(facts.problems, "");
        EXPECT_EQ(GetLong(dir.Contents(path).data() + 2 + CDatabaseFile::kUserCountField), 0);
        if (at > leavingCalls)
            break;  // the other program opened after the whole of the leaving
    }
    EXPECT_GT(leavingCalls, 3);
}

// The checked open's reset of the user count and the holder counts is made only by a program
// that has the file to itself; one that opens it shared beside another leaves them be.
TEST_F(LeavingProgram, TheResetNeedsTheFileToItself)
{
    Program<> a(path), b(path), c(path);
    ASSERT_EQ(a.Open(), 0);
    ASSERT_EQ(a.db.Add(1, {1}), 1);
    ASSERT_EQ(c.Join(), 0);  // two users: A's read goes through the lock records
    CDatabaseRecord* reading = a.db.LockRecord(1, nullptr, -1, TRUE);
    ASSERT_NE(reading, nullptr);
    b.file.SetOpenMode(0x42);
    ASSERT_EQ(b.file.Seek(0, 0), 0);
    ASSERT_EQ(b.db.Open(TRUE, TRUE), 0);
    ASSERT_EQ(b.db.AddUser(), 0);
    EXPECT_EQ(b.db.File().UserCount(), 3);
    EXPECT_EQ(b.db.DeleteRecordByNumber(1, -1), -24) << "A's read went uncounted";
    EXPECT_EQ(ReleaseRecordReadOnly(reading), 0);
    EXPECT_EQ(b.db.DeleteRecordByNumber(1, -1), 0);
    ASSERT_EQ(a.Leave(), 0);
    ASSERT_EQ(b.Leave(), 0);
    ASSERT_EQ(c.Leave(), 0);
    EXPECT_EQ(CheckDatabaseBytes(dir.Contents(path), true).problems, "");
}

// A program that keeps its database object while it is out of the book comes back to a file
// others changed and reset: the reset's stamps come from the clock, and here the clock stands
// still, so that they are the stamps the program saw before. It must read the book again.
TEST_F(LeavingProgram, ComingBackWithTheSameObjectReadsWhatOthersChanged)
{
    const auto savedTicks = CDatabaseFile::s_tickSource;
    CDatabaseFile::s_tickSource = [] { return static_cast<DWORD>(1000); };
    {
        Program<> a(path), b(path);
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(a.db.Add(1, {1}), 1);
        EXPECT_EQ(a.db.Get(1), std::vector<uint8_t>{1});
        ASSERT_EQ(a.Leave(), 0);
        ASSERT_EQ(b.Open(), 0);
        ASSERT_EQ(b.db.Set(1, PatternBytes(5, 300)), 0);  // grows: moves to another block
        ASSERT_EQ(b.Leave(), 0);
        ASSERT_EQ(a.Open(), 0);
        EXPECT_EQ(a.db.Get(1), PatternBytes(5, 300));
        ASSERT_EQ(a.db.Set(1, PatternBytes(6, 300)), 0);
        ASSERT_EQ(a.Leave(), 0);
        ASSERT_EQ(b.Open(), 0);
        EXPECT_EQ(b.db.Get(1), PatternBytes(6, 300));
        ASSERT_EQ(b.Leave(), 0);
    }
    CDatabaseFile::s_tickSource = savedTicks;
    EXPECT_EQ(CheckDatabaseBytes(dir.Contents(path), true).problems, "");
}

INSTANTIATE_TEST_SUITE_P(Counts, ReopeningPrograms, ::testing::Values(ReopenCase{2, 3}, ReopenCase{4, 3}), ReopenName);

}  // namespace
