// Shared mode: several programs (here: processes, or database objects over separate opens of one
// file, whose range locks conflict like another program's) on one database file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "storage/byteorder.h"
#include "storage/recordindex.h"
#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/shared_book.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/child_process.h"

namespace {

// One program's view: its own open of the file and its own database object.
struct Program {
    CStorageFile file;
    CBlobDatabase db;

    explicit Program(const std::string& path) : file(path.c_str()), db(&file, TRUE) { file.SetOpenMode(0x42); }

    // The address book's open: once exclusively with checks and reset, then shared as a user.
    ERRORCODE OpenAsUser() { return OpenBook(file, db); }
    // Opening without the reset, as a second program does.
    ERRORCODE Join() { return JoinBook(file, db); }
    ERRORCODE Leave() { return LeaveBook(db); }
};

struct SharedMode : CSharedBookFixture<> {};

TEST_F(SharedMode, RoundTripAndUserCount)
{
    std::map<LONG, std::vector<uint8_t>> expected;
    {
        Program a(path);
        ASSERT_EQ(a.OpenAsUser(), 0);
        EXPECT_EQ(a.db.File().UserCount(), 1);
        for (LONG i = 1; i <= 80; ++i) {
            expected[i] = PatternBytes(i, static_cast<size_t>(i * 5 % 90));
            ASSERT_EQ(a.db.Add(static_cast<int16_t>(1 + i % 3), expected[i]), i);
        }
        ASSERT_EQ(a.db.Set(5, PatternBytes(55, 300)), 0);  // grows: moves to a new block
        expected[5] = PatternBytes(55, 300);
        ASSERT_EQ(a.db.DeleteRecordByNumber(9, -1), 0);
        expected.erase(9);
        ASSERT_EQ(a.Leave(), 0);
    }
    Program b(path);
    ASSERT_EQ(b.OpenAsUser(), 0);
    EXPECT_EQ(b.db.File().UserCount(), 1);  // the first program left
    for (const auto& [number, bytes] : expected)
        ASSERT_EQ(b.db.Get(number), bytes) << number;
    EXPECT_EQ(b.db.File().CheckChain(FALSE), 0);
    ASSERT_EQ(b.Leave(), 0);
}

TEST_F(SharedMode, InMemoryAndInAByteRange)
{
    // Memory: no range locks, the same stored form.
    CByteVectorDevice memory;
    {
        CBlobDatabase db(&memory, TRUE);
        ASSERT_EQ(db.CreateNew(0), 0);
        ASSERT_EQ(db.Add(1, {1, 2, 3}), 1);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    ASSERT_EQ(memory.Seek(0, 0), 0);
    CBlobDatabase fromMemory(&memory, TRUE);
    ASSERT_EQ(fromMemory.Open(TRUE, TRUE), 0);
    EXPECT_EQ(fromMemory.Get(1), (std::vector<uint8_t>{1, 2, 3}));

    // A byte range of another file, behind 1000 bytes that stay untouched. A view refuses range
    // locks, so only a plain database lives there.
    std::string host = dir.Make("host.bin", std::vector<uint8_t>(1000, 0x5A));
    {
        CStorageFile parent(host.c_str());
        CStorageFile range(&parent);
        range.SetRange(1000, -1);
        CBlobDatabase refused(&range, TRUE);
        EXPECT_EQ(refused.CreateNew(0), -3);
        CBlobDatabase db(&range, FALSE);
        ASSERT_EQ(db.CreateNew(0), 0);
        for (LONG i = 1; i <= 70; ++i)
            ASSERT_EQ(db.Add(1, PatternBytes(i, 20)), i);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    CStorageFile parent(host.c_str());
    CStorageFile range(&parent);
    range.SetRange(1000, -1);
    ASSERT_EQ(range.Seek(0, 0), 0);
    CBlobDatabase db(&range, FALSE);
    ASSERT_EQ(db.Open(TRUE, FALSE), 0);
    for (LONG i = 1; i <= 70; ++i)
        ASSERT_EQ(db.Get(i), PatternBytes(i, 20)) << i;
    std::vector<uint8_t> bytes = dir.Contents(host);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(bytes[i], 0x5A);
}

TEST_F(SharedMode, ConflictingHoldsAreBusy)
{
    Program a(path), b(path);
    ASSERT_EQ(a.OpenAsUser(), 0);
    ASSERT_EQ(b.Join(), 0);
    const LONG first = a.db.Add(1, {1});
    EXPECT_EQ(a.db.File().UserCount(), 2);  // read again with the header
    const LONG second = a.db.Add(1, {2});
    const LONG third = b.db.Add(1, {3});
    EXPECT_EQ(third, 3);  // B saw A's entries: no number handed out twice

    // A holds record 1 for writing: B can neither write nor read it, nor write its neighbours
    // (the entry block is held too).
    CDatabaseRecord* held = a.db.LockRecord(first);
    ASSERT_NE(held, nullptr);
    ERRORCODE err = 0;
    EXPECT_EQ(b.db.LockRecord(first, &err), nullptr);
    EXPECT_EQ(err, -24);
    EXPECT_EQ(b.db.LockRecord(first, &err, -1, TRUE), nullptr);
    EXPECT_EQ(err, -24);
    EXPECT_EQ(b.db.LockRecord(second, &err), nullptr);
    EXPECT_EQ(err, -24);
    ReleaseRecord(held);

    // Shared holds by both are fine; a writer then waits for the readers.
    CDatabaseRecord* readA = a.db.LockRecord(second, &err, -1, TRUE);
    CDatabaseRecord* readB = b.db.LockRecord(second, &err, -1, TRUE);
    ASSERT_NE(readA, nullptr);
    ASSERT_NE(readB, nullptr);
    EXPECT_EQ(b.db.DeleteRecordByNumber(second, -1), -24);
    ReleaseRecordReadOnly(readA);
    ReleaseRecordReadOnly(readB);
    EXPECT_EQ(b.db.DeleteRecordByNumber(second, -1), 0);
    EXPECT_EQ(a.db.Get(second), std::vector<uint8_t>{0xEE});  // gone for A too

    ASSERT_EQ(a.Leave(), 0);
    ASSERT_EQ(b.Leave(), 0);
}

TEST_F(SharedMode, StampMovesMakeOthersReadAgain)
{
    Program a(path), b(path);
    ASSERT_EQ(a.OpenAsUser(), 0);
    ASSERT_EQ(b.Join(), 0);
    const LONG number = a.db.Add(1, {1});
    EXPECT_EQ(b.db.Get(number), std::vector<uint8_t>{1});  // cached in B now
    ASSERT_EQ(a.db.Set(number, PatternBytes(7, 200)), 0);  // grows and moves
    EXPECT_EQ(b.db.Get(number), PatternBytes(7, 200));
    // The header moved on: B's next block goes after A's, not over it.
    const LONG dataEnd = a.db.File().DataEnd();
    const LONG other = b.db.Add(1, PatternBytes(8, 40));
    EXPECT_GE(b.db.File().DataEnd(), dataEnd);
    EXPECT_EQ(a.db.Get(other), PatternBytes(8, 40));
    EXPECT_EQ(a.db.Get(number), PatternBytes(7, 200));
    ASSERT_EQ(a.Leave(), 0);
    ASSERT_EQ(b.Leave(), 0);
}

TEST_F(SharedMode, HeldRecordSurvivesAPageReadAgain)
{
    Program a(path), b(path);
    ASSERT_EQ(a.OpenAsUser(), 0);
    ASSERT_EQ(b.Join(), 0);
    const LONG number = a.db.Add(1, {42});
    auto* held = static_cast<CBlobRecord*>(a.db.LockRecord(number, nullptr, -1, TRUE));
    ASSERT_NE(held, nullptr);
    // B fills the first entry block and starts a second one: the page changes.
    for (int i = 0; i < 70; ++i)
        ASSERT_NE(b.db.Add(2, {static_cast<uint8_t>(i)}), 0);
    // A's next lookups read the page again; its held record is the same object.
    EXPECT_EQ(a.db.Get(70), std::vector<uint8_t>{68});
    EXPECT_EQ(a.db.LockRecord(number, nullptr, -1, TRUE), held);
    EXPECT_EQ(held->m_data, std::vector<uint8_t>{42});
    ReleaseRecordReadOnly(held);
    ReleaseRecordReadOnly(held);
    ASSERT_EQ(a.Leave(), 0);
    ASSERT_EQ(b.Leave(), 0);
}

TEST_F(SharedMode, ALastUserSeesChangesMadeBeforeOthersLeft)
{
    Program a(path);
    ASSERT_EQ(a.OpenAsUser(), 0);
    const LONG number = a.db.Add(1, {1});
    {
        Program b(path);
        ASSERT_EQ(b.Join(), 0);
        EXPECT_EQ(a.db.Get(number), std::vector<uint8_t>{1});  // cached in A
        ASSERT_EQ(b.db.Set(number, {2}), 0);
        ASSERT_EQ(b.Leave(), 0);
    }
    // A is the only user now and runs in exclusive use, yet notices B's change.
    auto* record = static_cast<CBlobRecord*>(a.db.LockRecord(number));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(a.db.File().IsExclusiveUse());
    EXPECT_EQ(a.db.File().UserCount(), 1);
    EXPECT_EQ(record->m_data, std::vector<uint8_t>{2});
    ReleaseRecord(record);
    EXPECT_FALSE(a.db.File().IsExclusiveUse());
    ASSERT_EQ(a.Leave(), 0);
}

TEST_F(SharedMode, AReleaseFindingTheLockRecordBusyKeepsTheHoldForTheNextTry)
{
    Program a(path), b(path);
    ASSERT_EQ(a.OpenAsUser(), 0);
    ASSERT_EQ(b.Join(), 0);
    const LONG number = a.db.Add(1, {1});
    CDatabaseRecord* reading = a.db.LockRecord(number, nullptr, -1, TRUE);
    ASSERT_NE(reading, nullptr);
    // Another program is in the middle of taking the record's lock record while A lets go.
    CStorageFile other(path.c_str());
    other.SetOpenMode(0x42);
    const LONG lockRecord = reading->m_position - a.db.File().HeaderSize() + 8;
    ASSERT_EQ(other.LockRange(lockRecord, 4, 0), 0);
    CStorageFile::SetLockRetry(1, 0);  // every retry of the release finds it busy at once
    EXPECT_EQ(ReleaseRecordReadOnly(reading), -24);
    ASSERT_EQ(other.LockRange(lockRecord, 4, 1), 0);
    // A still counts as a reader, in the file and in its own books, until a later try succeeds.
    EXPECT_EQ(b.db.DeleteRecordByNumber(number, -1), -24);
    EXPECT_EQ(ReleaseRecordReadOnly(reading), 0);
    EXPECT_EQ(b.db.DeleteRecordByNumber(number, -1), 0);
    ASSERT_EQ(a.Leave(), 0);
    ASSERT_EQ(b.Leave(), 0);
}

TEST_F(SharedMode, AnotherProcessHoldingARecordMakesItBusy)
{
    {
        Program setup(path);
        ASSERT_EQ(setup.OpenAsUser(), 0);
        ASSERT_EQ(setup.db.Add(1, {1}), 1);
        ASSERT_EQ(setup.db.Add(1, {2}), 2);
        ASSERT_EQ(setup.Leave(), 0);
    }
    // Joined before the child starts: with the short lock retries here, joining at the same time
    // may find the other holding the header and be busy.
    Program p(path);
    ASSERT_EQ(p.Join(), 0);
    CChildProcess child([&](CChildProcess& parent) {
        // Opened after the fork: the child's open is its own, so its range locks conflict.
        Program c(path);
        if (c.Join() != 0)
            return 20;
        auto* record = static_cast<CBlobRecord*>(c.db.LockRecord(1));
        if (!record)
            return 21;
        record->m_data = {9};
        MarkRecordChanged(record);
        if (!parent.Send('a') || !parent.Expect('b'))
            return 22;
        if (ReleaseRecord(record) != 0)
            return 23;
        CDatabaseRecord* reading = c.db.LockRecord(2, nullptr, -1, TRUE);
        if (!reading || !parent.Send('c') || !parent.Expect('d'))
            return 24;
        ReleaseRecordReadOnly(reading);
        if (c.db.Add(1, {3}) != 3 || !parent.Send('e') || !parent.Expect('f'))
            return 25;
        return c.Leave() == 0 ? 0 : 26;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.Expect('a')) << CChildProcess::Describe(child.Wait());
    // The child holds record 1 for writing, and with it the entry block.
    ERRORCODE err = 0;
    EXPECT_EQ(p.db.LockRecord(1, &err), nullptr);
    EXPECT_EQ(err, -24);
    EXPECT_EQ(p.db.LockRecord(1, &err, -1, TRUE), nullptr);
    EXPECT_EQ(err, -24);
    EXPECT_EQ(p.db.LockRecord(2, &err), nullptr);
    EXPECT_EQ(err, -24);
    ASSERT_TRUE(child.Send('b'));
    ASSERT_TRUE(child.Expect('c')) << CChildProcess::Describe(child.Wait());
    // Released and written: the stamp moved, so the change is read.
    EXPECT_EQ(p.db.Get(1), std::vector<uint8_t>{9});
    // The child reads record 2: reading is fine, deleting it is busy.
    EXPECT_EQ(p.db.Get(2), std::vector<uint8_t>{2});
    EXPECT_EQ(p.db.DeleteRecordByNumber(2, -1), -24);
    ASSERT_TRUE(child.Send('d'));
    ASSERT_TRUE(child.Expect('e')) << CChildProcess::Describe(child.Wait());
    // The child added record 3 after the parent last read the header: the parent's next block
    // goes behind it.
    EXPECT_EQ(p.db.Add(1, {4}), 4);
    EXPECT_EQ(p.db.Get(3), std::vector<uint8_t>{3});
    ASSERT_TRUE(child.Send('f'));
    const int result = child.Wait();
    ASSERT_EQ(result, 0) << CChildProcess::Describe(result);
    for (LONG n = 1; n <= 4; ++n)
        EXPECT_EQ(p.db.Get(n), (std::vector<uint8_t>{static_cast<uint8_t>(n == 1 ? 9 : n)})) << n;
    EXPECT_EQ(p.db.File().CheckChain(FALSE), 0);
    ASSERT_EQ(p.Leave(), 0);
}

// Two database objects on one memory device stand for two programs: no range locks, the same
// lock records in the file.
struct MemoryPrograms : ::testing::Test {
    CByteVectorDevice memory;

    void SetUp() override
    {
        CBlobDatabase setup(&memory, TRUE);
        ASSERT_EQ(setup.CreateNew(0), 0);
        ASSERT_EQ(setup.Add(1, {1}), 1);
        ASSERT_EQ(setup.Close(), 0);
        ASSERT_EQ(setup.Flush(FALSE), 0);
    }
    ERRORCODE Join(CBlobDatabase& db) { return JoinShared(memory, db); }
    // The lock record of the first entry block, found through the index header and first page.
    LONG FirstEntryBlockLock()
    {
        const BYTE* bytes = memory.Bytes().data();
        const LONG page = GetLong(bytes + 28);
        return GetLong(bytes + page + 4) - 12 + 8;
    }
};

TEST_F(MemoryPrograms, AChangeMadeWhileAnEntryBlockIsFirstHeldIsNotLost)
{
    CBlobDatabase a(&memory, TRUE), b(&memory, TRUE);
    ASSERT_EQ(Join(a), 0);
    ASSERT_EQ(Join(b), 0);
    const LONG lock = FirstEntryBlockLock();
    // A loads the entry block for the first time: it is read under a shared hold, released and
    // held again. B moves record 1 to a bigger block in that gap.
    int takes = 0;
    bool changed = false;
    memory.m_lockHook = [&](int32_t position, int32_t count, BOOL unlock) -> ERRORCODE {
        if (position == lock && count == 4 && !unlock && !changed && ++takes == 3) {
            changed = true;
            EXPECT_EQ(b.Set(1, PatternBytes(5, 200)), 0);
        }
        return 0;
    };
    const LONG number = a.Add(2, {2});
    memory.m_lockHook = nullptr;
    ASSERT_TRUE(changed);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(b.Get(1), PatternBytes(5, 200));
    EXPECT_EQ(a.Get(1), PatternBytes(5, 200));
    ASSERT_EQ(a.Close(), 0);
    ASSERT_EQ(a.Flush(TRUE), 0);
    ASSERT_EQ(b.Close(), 0);
    ASSERT_EQ(b.Flush(TRUE), 0);
    CBlobDatabase check(&memory, TRUE);
    ASSERT_EQ(memory.Seek(0, 0), 0);
    ASSERT_EQ(check.Open(TRUE, FALSE), 0);
    EXPECT_EQ(check.Get(1), PatternBytes(5, 200));
    EXPECT_EQ(check.Get(2), std::vector<uint8_t>{2});
}

// The only user works in exclusive use, holding the header while a step goes on. Whatever its
// last step was, at rest it holds nothing, so that another program can join.
TEST_F(MemoryPrograms, TheOnlyUserHoldsNothingBetweenSteps)
{
    struct Case {
        const char* name;
        std::function<void(CBlobDatabase&)> step;
    };
    const Case cases[] = {
        {"add", [](CBlobDatabase& db) { EXPECT_EQ(db.Add(1, {2}), 2); }},
        {"read", [](CBlobDatabase& db) { EXPECT_EQ(db.Get(1), std::vector<uint8_t>{1}); }},
        {"change", [](CBlobDatabase& db) { EXPECT_EQ(db.Set(1, PatternBytes(3, 90)), 0); }},
        {"delete by number", [](CBlobDatabase& db) { EXPECT_EQ(db.DeleteRecordByNumber(1, -1), 0); }},
        {"delete a locked record",
         [](CBlobDatabase& db) {
             CDatabaseRecord* record = db.LockRecord(1);
             ASSERT_NE(record, nullptr);
             EXPECT_EQ(DeleteLockedRecord(record), 0);
         }},
    };
    const std::vector<uint8_t> fresh = memory.Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory.Bytes() = fresh;
        CBlobDatabase a(&memory, TRUE);
        ASSERT_EQ(Join(a), 0);
        c.step(a);
        EXPECT_EQ(a.File().LockCount(), 0);
        EXPECT_FALSE(a.File().IsExclusiveUse());
        EXPECT_EQ(GetWord(memory.Bytes().data() + CDatabaseFile::kHeaderLockOffset + 2), 0);
        ASSERT_EQ(a.Close(), 0);
        ASSERT_EQ(a.Flush(TRUE), 0);
    }
}

// A release that has let the record go answers success, even with another program holding the
// file header: what the release writes fits where it is. Here the entry block of the new record
// lies in a free block a little larger than itself, which it took whole.
TEST_F(MemoryPrograms, AReleaseThatLetTheRecordGoAnswersSuccess)
{
    CBlobDatabase a(&memory, TRUE), b(&memory, TRUE);  // two users: no exclusive use
    ASSERT_EQ(Join(a), 0);
    ASSERT_EQ(Join(b), 0);
    // Record 64 ends the first entry block in a 390-byte block; it grows and moves, and the free
    // block it leaves is where the second entry block goes.
    while (a.Add(2, {7}) < CEntryBlock::kEntries - 1) {
    }
    const LONG roomy = a.Add(1, PatternBytes(3, CEntryBlock::kStoredSize + 4));
    ASSERT_EQ(roomy, CEntryBlock::kEntries);
    ASSERT_EQ(a.Set(roomy, PatternBytes(4, 500)), 0);
    const LONG afterFull = a.Add(2, {8});
    ASSERT_EQ(afterFull, CEntryBlock::kEntries + 1);
    const std::vector<uint8_t> bytes = PatternBytes(9, 40);
    CDatabaseRecord* record = nullptr;
    ASSERT_EQ(a.NewRecord(3, reinterpret_cast<LPARAM>(&bytes), &record), 0);
    const LONG number = record->GetNumber();
    memory.m_lockHook = [](int32_t position, int32_t, BOOL unlock) -> ERRORCODE {
        return position == CDatabaseFile::kHeaderLockOffset && !unlock ? ERRORCODE_Busy : 0;
    };
    EXPECT_EQ(ReleaseRecord(record, TRUE), 0);
    memory.m_lockHook = nullptr;
    EXPECT_EQ(a.File().LockCount(), 0);
    EXPECT_EQ(b.Get(number), bytes);
    EXPECT_EQ(b.Get(afterFull), std::vector<uint8_t>{8});
    EXPECT_EQ(b.Get(roomy), PatternBytes(4, 500));
    ASSERT_EQ(a.Close(), 0);
    ASSERT_EQ(a.Flush(TRUE), 0);
    ASSERT_EQ(b.Close(), 0);
    ASSERT_EQ(b.Flush(TRUE), 0);
    EXPECT_EQ(CheckDatabaseBytes(memory.Bytes(), true).problems, "");
}

// A shared release that finds its lock record busy keeps the hold; whoever called it, the hold
// is given back later (by the next use or when the program closes), never left in the file.
// Here the releases give up at once, without the patience a release of the program's own has.
TEST_F(MemoryPrograms, AFailedSharedReleaseLeavesNoHolderBehind)
{
    const DWORD savedPatience = CDatabaseFile::s_releasePatienceMs;
    CDatabaseFile::s_releasePatienceMs = 0;
    struct Restore {
        DWORD patience;
        ~Restore() { CDatabaseFile::s_releasePatienceMs = patience; }
    } restore{savedPatience};
    struct Case {
        const char* name;
        bool entryBlock;  // else the record's own lock record
        int first;        // the lock-record lock that is the release: refused with all its retries
        int readAfter;    // expected: record 1 read (1) or not (0) by the step that met it
    };
    const Case cases[] = {
        // Read, released, held again, then released at the end of the lookup: the lookup does
        // not look at the answer.
        {"entry block after a lookup", true, 4, 1},
        // The record is read under a shared hold that cannot be ended: the read fails and the
        // object is dropped.
        {"record dropped after its read", false, 2, 0},
    };
    const std::vector<uint8_t> fresh = memory.Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory.Bytes() = fresh;
        const LONG entryLock = FirstEntryBlockLock();
        const LONG recordLock = GetLong(memory.Bytes().data() + entryLock + 4 + 2) - 12 + 8;
        const LONG lock = c.entryBlock ? entryLock : recordLock;
        {
            CBlobDatabase a(&memory, TRUE), other(&memory, TRUE);  // two users: no exclusive use
            ASSERT_EQ(Join(a), 0);
            ASSERT_EQ(Join(other), 0);
            int calls = 0;
            memory.m_lockHook = [&](int32_t position, int32_t count, BOOL unlock) -> ERRORCODE {
                if (position != lock || count != 4 || unlock)
                    return 0;
                ++calls;
                return calls >= c.first && calls < c.first + CDatabaseFile::s_releaseSharedAttempts ? ERRORCODE_Busy
                                                                                                    : 0;
            };
            EXPECT_EQ(a.Get(1) == std::vector<uint8_t>{1}, c.readAfter == 1);
            memory.m_lockHook = nullptr;
            EXPECT_GE(calls, c.first);
            EXPECT_EQ(a.Get(1), std::vector<uint8_t>{1});  // read normally after
            // The hold left over is not a hold of a reader that has seen everything: another
            // program's move of the record is read.
            ASSERT_EQ(other.Set(1, PatternBytes(9, 150)), 0);
            EXPECT_EQ(a.Get(1), PatternBytes(9, 150));
            ASSERT_EQ(a.Close(), 0);
            ASSERT_EQ(a.Flush(TRUE), 0);
            ASSERT_EQ(other.Close(), 0);
            ASSERT_EQ(other.Flush(TRUE), 0);
        }
        EXPECT_EQ(GetWord(memory.Bytes().data() + lock + 2), 0) << "holders left in the lock record";
        EXPECT_EQ(CheckDatabaseBytes(memory.Bytes(), true).problems, "");
    }
}

// Two processes add records and count in one shared record, taking turns.
TEST_F(SharedMode, TwoProcessesWritingInTurnLoseAndDoubleNothing)
{
    {
        Program setup(path);
        ASSERT_EQ(setup.OpenAsUser(), 0);
        ASSERT_EQ(setup.db.Add(1, {0, 0}), 1);  // the counter
        ASSERT_EQ(setup.Leave(), 0);
    }
    constexpr int kRounds = 25;

    // Strictly in turn, joining and leaving included: with the short lock retries here, a step
    // taken while the other process is in the middle of one may find it holding and be busy.
    // other is the channel to the other process; a failed wait for it (it failed or died) ends
    // this side too.
    auto run = [&](int me, CChildProcess& other, bool startsFirst) -> int {
        bool first = startsFirst;
        auto takeTurn = [&] {
            const bool mine = first || other.Expect('t');
            first = false;
            return mine;
        };
        Program p(path);
        if (!takeTurn())
            return 3;
        if (p.Join() != 0 || !other.Send('t'))
            return 2;
        for (int round = 0; round < kRounds; ++round) {
            if (!takeTurn())
                return 3;
            auto* counter = static_cast<CBlobRecord*>(p.db.LockRecord(1));
            if (!counter)
                return 4;
            uint16_t count = static_cast<uint16_t>(counter->m_data[0] | (counter->m_data[1] << 8));
            ++count;
            counter->m_data = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
            if (ReleaseRecord(counter, TRUE) != 0)
                return 5;
            if (p.db.Add(static_cast<int16_t>(2 + me), {static_cast<uint8_t>(me), static_cast<uint8_t>(round)}) == 0)
                return 6;
            if (!other.Send('t'))
                return 7;
        }
        if (!takeTurn())
            return 3;
        const ERRORCODE left = p.Leave();
        other.Send('t');  // the last to leave passes to no one
        return left == 0 ? 0 : 8;
    };

    CChildProcess child([&](CChildProcess& parent) { return run(1, parent, false); });
    ASSERT_TRUE(child.Started());
    const int parentResult = run(0, child, true);
    const int childResult = child.Wait();
    ASSERT_EQ(parentResult, 0) << "child " << CChildProcess::Describe(childResult);
    ASSERT_EQ(childResult, 0) << CChildProcess::Describe(childResult);

    Program check(path);
    ASSERT_EQ(check.OpenAsUser(), 0);
    EXPECT_EQ(check.db.File().UserCount(), 1);
    EXPECT_EQ(check.db.Get(1), (std::vector<uint8_t>{2 * kRounds, 0}));
    std::set<std::pair<int, int>> seen;
    for (LONG number = 2; number < 2 + 2 * kRounds; ++number) {
        std::vector<uint8_t> bytes = check.db.Get(number);
        ASSERT_EQ(bytes.size(), 2u) << number;
        EXPECT_TRUE(seen.insert({bytes[0], bytes[1]}).second) << "doubled: record " << number;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(2 * kRounds));
    EXPECT_EQ(check.db.Get(2 + 2 * kRounds), std::vector<uint8_t>{0xEE});
    EXPECT_EQ(check.db.File().CheckChain(FALSE), 0);
}

}  // namespace
