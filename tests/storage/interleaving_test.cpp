// Two programs' steps on one shared file, taking turns call by call from every point of the
// first one's step on: each step that answers success is all there, one that answers failure left
// nothing, and once both are at rest no lock record counts a holder, whether they stay in the
// book or leave it.
#include <gtest/gtest.h>
#include <ostream>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/byteorder.h"
#include "storage/databasefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/shared_book.h"
#include "tests/storage/support/stepped_file.h"
#include "tests/storage/support/turns.h"

namespace {

using Records = std::map<LONG, std::vector<uint8_t>>;

// A program in the book: its own open of the file (whose range locks meet the other's as
// another program's do) and its database object.
template <class File>
struct Member {
    File file;
    CBlobDatabase db;
    explicit Member(const std::string& path) : file(path.c_str()), db(&file, TRUE) { file.SetOpenMode(0x42); }
    ERRORCODE Join() { return JoinShared(file, db); }
    ERRORCODE Leave() { return LeaveBook(db); }
};

// A release the other program keeps busy: tried again once the steps are over, as the program
// would go on trying.
using Later = std::vector<std::function<ERRORCODE()>>;

// One step of a program; it notes in the records what it was told it did, and leaves a release
// that met a busy answer for later.
struct StepKind {
    const char* name;
    std::function<void(CBlobDatabase& db, Records& records, int me, Later& later)> run;
};

void ReleaseNowOrLater(CDatabaseRecord* record, BOOL readOnly, Later& later)
{
    const ERRORCODE released = readOnly ? ReleaseRecordReadOnly(record) : ReleaseRecord(record, FALSE);
    if (released == ERRORCODE_Busy)
        later.push_back([record, readOnly] { return readOnly ? ReleaseRecordReadOnly(record) : ReleaseRecord(record); });
    else
        EXPECT_EQ(released, 0);
}

void AddStep(CBlobDatabase& db, Records& records, int me, Later& later)
{
    const std::vector<uint8_t> bytes = PatternBytes(40 + me, 20);
    CDatabaseRecord* record = nullptr;
    if (db.NewRecord(static_cast<int16_t>(1 + me), reinterpret_cast<LPARAM>(&bytes), &record) != 0)
        return;  // refused: nothing may be left of it
    records[record->GetNumber()] = bytes;
    ReleaseNowOrLater(record, FALSE, later);
}

void ChangeStep(CBlobDatabase& db, Records& records, int me, Later& later)
{
    const LONG number = 1 + me;  // each program its own record of the first entry block
    auto* record = static_cast<CBlobRecord*>(db.LockRecord(number));
    if (!record)
        return;
    record->m_data = PatternBytes(60 + me, 150);  // grows: moves to another block
    MarkRecordChanged(record);
    records[number] = record->m_data;
    ReleaseNowOrLater(record, FALSE, later);
}

void ReadStep(CBlobDatabase& db, Records& records, int me, Later& later)
{
    const LONG number = 1 + me;
    CDatabaseRecord* record = db.LockRecord(number, nullptr, -1, TRUE);
    if (!record)
        return;
    EXPECT_EQ(static_cast<CBlobRecord*>(record)->m_data, records[number]);
    ReleaseNowOrLater(record, TRUE, later);
}

const StepKind kKinds[] = {{"Add", &AddStep}, {"Change", &ChangeStep}, {"Read", &ReadStep}};

struct Pairing {
    StepKind first;   // the step that is interrupted
    StepKind second;  // the step put inside it
};
void PrintTo(const Pairing& p, std::ostream* os) { *os << p.first.name << " with " << p.second.name; }
std::string PairingName(const ::testing::TestParamInfo<Pairing>& info)
{
    return std::string(info.param.first.name) + "With" + info.param.second.name;
}

struct Interleaving : CSharedBookFixture<::testing::TestWithParam<Pairing>> {};

TEST_P(Interleaving, LeavesNoHolderAndLosesNothing)
{
    const Pairing pairing = GetParam();
    // The shortest retries: a program the other keeps busy for a moment meets it at once.
    CStorageFile::SetLockRetry(1, 0);
    const int16_t savedAttempts = CDatabaseFile::s_releaseSharedAttempts;
    CDatabaseFile::s_releaseSharedAttempts = 1;
    struct Restore {
        int16_t attempts;
        ~Restore() { CDatabaseFile::s_releaseSharedAttempts = attempts; }
    } restore{savedAttempts};
    Records start;
    {
        Member<CStorageFile> setup(path);
        ASSERT_EQ(setup.Join(), 0);
        for (LONG n = 1; n <= 2; ++n) {
            start[n] = PatternBytes(n, 30);
            ASSERT_EQ(setup.db.Add(1, start[n]), n);
        }
        ASSERT_EQ(setup.Leave(), 0);
    }
    const std::vector<uint8_t> book = dir.Contents(path);
    // The first program alone for its first calls, then both in turn: from every call of the
    // first one on, until the first one ran alone to its end.
    for (int alone = 0;; ++alone) {
        SCOPED_TRACE("the programs take turns after call " + std::to_string(alone) + " of the first");
        dir.Make("book.abk", book);
        Records records = start;
        int calls = 0;
        {
            Member<CSteppedFile> a(path), b(path);
            ASSERT_EQ(a.Join(), 0);
            ASSERT_EQ(b.Join(), 0);
            CTurns turns;
            a.file.BeforeEveryCall([&] { turns.Enter(0); });
            b.file.BeforeEveryCall([&] { turns.Enter(1); });
            Later laterA, laterB;
            Records recordsB = records;
            calls = turns.Run(
                alone, [&] { pairing.first.run(a.db, records, 0, laterA); },
                [&] { pairing.second.run(b.db, recordsB, 1, laterB); });
            a.file.BeforeEveryCall(nullptr);
            b.file.BeforeEveryCall(nullptr);
            ASSERT_FALSE(HasFatalFailure());
            for (const auto& [number, bytes] : recordsB)
                if (!start.count(number) || bytes != start.at(number))
                    records[number] = bytes;
            Later later = laterA;
            later.insert(later.end(), laterB.begin(), laterB.end());
            for (int round = 0; round < 50 && !later.empty(); ++round)
                std::erase_if(later, [](const std::function<ERRORCODE()>& release) { return release() == 0; });
            ASSERT_TRUE(later.empty()) << "a release stays busy with both programs at rest";
            // Both at rest, still in the book: nothing either of them holds, nothing in the file.
            EXPECT_EQ(a.db.File().LockCount(), 0);
            EXPECT_EQ(b.db.File().LockCount(), 0);
            EXPECT_EQ(CheckDatabaseBytes(dir.Contents(path), true).problems, "") << "in the book";
            for (const auto& [number, bytes] : records) {
                EXPECT_EQ(a.db.Get(number), bytes) << "record " << number;
                EXPECT_EQ(b.db.Get(number), bytes) << "record " << number;
            }
            ASSERT_EQ(a.Leave(), 0);
            ASSERT_EQ(b.Leave(), 0);
        }
        const CDatabaseFileFacts facts = CheckDatabaseBytes(dir.Contents(path), true);
        EXPECT_EQ(facts.problems, "") << "after leaving";
        EXPECT_EQ(RecordNumbers(facts.records), RecordNumbers(records));
        if (HasFailure() || alone > calls)
            break;  // the first failing interleaving is enough; or the first step ran alone
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, Interleaving,
                         ::testing::Values(Pairing{kKinds[0], kKinds[0]}, Pairing{kKinds[0], kKinds[1]},
                                           Pairing{kKinds[1], kKinds[0]}, Pairing{kKinds[1], kKinds[1]},
                                           Pairing{kKinds[2], kKinds[1]}, Pairing{kKinds[1], kKinds[2]},
                                           Pairing{kKinds[0], kKinds[2]}),
                         PairingName);

}  // namespace
