// Every step of a program on a shared file that another program keeps busy part-way: a step that
// fails leaves the file as it was, one that succeeds (or is retried until it does) is all there,
// and no hold of either is left in the file once both programs have left.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "storage/byteorder.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/failing_device.h"

namespace {

using Records = std::map<LONG, std::vector<uint8_t>>;

// Tries a step again while it is refused, as a program does with a busy answer.
ERRORCODE Retried(const std::function<ERRORCODE()>& step)
{
    ERRORCODE err = ERRORCODE_Busy;
    for (int attempt = 0; attempt < 200 && err == ERRORCODE_Busy; ++attempt)
        err = step();
    return err;
}

// One step of program a (or of c, a third one that has not joined yet); it answers how the
// records are after it, as a was told, and how many users the file has.
struct World {
    CBlobDatabase& a;
    CBlobDatabase& c;
    Records& records;
    LONG users;
};
using Step = std::function<void(World& w)>;

struct BusyCase {
    const char* name;
    // How many lock calls in a row are refused, from the one the run starts at.
    int refused;
    Step step;
};
void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name << ", " << c.refused << " refused"; }

std::string CaseName(const ::testing::TestParamInfo<BusyCase>& info)
{
    return std::string(info.param.name) + "_" + std::to_string(info.param.refused) + "Refused";
}

void Add(CBlobDatabase& a, Records& records, size_t length)
{
    const std::vector<uint8_t> bytes = PatternBytes(77, length);
    CDatabaseRecord* record = nullptr;
    if (a.NewRecord(2, reinterpret_cast<LPARAM>(&bytes), &record) != 0)
        return;
    const LONG number = record->GetNumber();
    ASSERT_EQ(Retried([&] { return ReleaseRecord(record, TRUE); }), 0);
    records[number] = bytes;
}

void Change(CBlobDatabase& a, Records& records, LONG number, size_t length)
{
    auto* record = static_cast<CBlobRecord*>(a.LockRecord(number));
    if (!record)
        return;
    ASSERT_EQ(record->m_data, records[number]);
    record->m_data = PatternBytes(number + 50, length);
    BOOL mark = TRUE;
    ASSERT_EQ(Retried([&] { return ReleaseRecord(record, std::exchange(mark, FALSE)); }), 0);
    records[number] = PatternBytes(number + 50, length);
}

void Delete(CBlobDatabase& a, Records& records, LONG number)
{
    CDatabaseRecord* record = a.LockRecord(number);
    if (!record)
        return;
    if (DeleteLockedRecord(record) == 0) {
        records.erase(number);
        return;
    }
    ASSERT_EQ(Retried([&] { return ReleaseRecord(record, FALSE); }), 0);
}

struct BusySteps : ::testing::TestWithParam<BusyCase> {
    CByteVectorDevice memory;
    Records start;

    void SetUp() override
    {
        CBlobDatabase setup(&memory, TRUE);
        ASSERT_EQ(setup.CreateNew(0), 0);
        for (LONG n = 1; n <= 4; ++n) {
            start[n] = PatternBytes(n, static_cast<size_t>(10 * n));
            ASSERT_EQ(setup.Add(1, start[n]), n);
        }
        ASSERT_EQ(setup.Close(), 0);
        ASSERT_EQ(setup.Flush(FALSE), 0);
    }
    ERRORCODE Join(CBlobDatabase& db)
    {
        ERRORCODE err = memory.Seek(0, 0);
        if (err == 0)
            err = db.Open(FALSE, FALSE);
        return err ? err : db.AddUser();
    }
    static ERRORCODE Leave(CBlobDatabase& db)
    {
        ERRORCODE err = db.Close();
        return err ? err : Retried([&] { return db.Flush(TRUE); });
    }
};

TEST_P(BusySteps, AFailedStepLeavesNothingAndNoHoldStays)
{
    const BusyCase& param = GetParam();
    const std::vector<uint8_t> fresh = memory.Bytes();
    // The refusals begin at every lock call of the step in turn, until the step ends before it.
    for (int first = 1;; ++first) {
        SCOPED_TRACE("refused from lock call " + std::to_string(first));
        memory.Bytes() = fresh;
        Records records = start;
        int calls = 0;
        {
            // Two users: no exclusive use, every hold goes through the lock records.
            CBlobDatabase a(&memory, TRUE), b(&memory, TRUE), c(&memory, TRUE);
            ASSERT_EQ(Join(a), 0);
            ASSERT_EQ(Join(b), 0);
            ASSERT_EQ(memory.Seek(0, 0), 0);
            ASSERT_EQ(c.Open(FALSE, FALSE), 0);
            World world{a, c, records, 2};
            memory.m_lockHook = [&](int32_t, int32_t, BOOL unlock) -> ERRORCODE {
                if (unlock)
                    return 0;
                ++calls;
                return calls >= first && calls < first + param.refused ? ERRORCODE_Busy : 0;
            };
            param.step(world);
            memory.m_lockHook = nullptr;
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(GetLong(memory.Bytes().data() + 2 + CDatabaseFile::kUserCountField), world.users);
            // At rest a holds nothing once its releases that met a busy lock record are ended.
            ASSERT_EQ(a.Index().EndPendingReleases(), 0);
            ASSERT_EQ(a.File().SettleOwedReleases(1), 0);
            EXPECT_EQ(a.File().LockCount(), 0) << "holds left by the step";
            // What a was told is what it sees, and the other program too.
            for (const auto& [number, bytes] : records) {
                EXPECT_EQ(a.Get(number), bytes) << "record " << number;
                EXPECT_EQ(b.Get(number), bytes) << "record " << number;
            }
            ASSERT_EQ(Leave(a), 0);
            ASSERT_EQ(Leave(b), 0);
            ASSERT_EQ(Leave(c), 0);
        }
        const CDatabaseFileFacts facts = CheckDatabaseBytes(memory.Bytes(), true);
        EXPECT_EQ(facts.problems, "");
        std::set<LONG> named, told;
        for (const auto& entry : facts.records)
            named.insert(entry.first);
        for (const auto& entry : records)
            told.insert(entry.first);
        EXPECT_EQ(named, told) << "the index names other records than the program was told";
        EXPECT_EQ(GetLong(memory.Bytes().data() + 2 + CDatabaseFile::kUserCountField), 0) << "users left";
        CBlobDatabase check(&memory, TRUE);
        ASSERT_EQ(memory.Seek(0, 0), 0);
        ASSERT_EQ(check.Open(TRUE, FALSE), 0);
        for (const auto& [number, bytes] : records)
            EXPECT_EQ(check.Get(number), bytes) << "record " << number;
        ASSERT_EQ(check.CheckAll(), 0);
        if (HasFailure() || calls < first)
            break;  // the first failure is enough; or the step met no refusal at all
    }
}

const Step kAdd = [](World& w) { Add(w.a, w.records, 30); };
const Step kChange = [](World& w) { Change(w.a, w.records, 2, 20); };
const Step kResize = [](World& w) { Change(w.a, w.records, 2, 300); };
const Step kShrink = [](World& w) { Change(w.a, w.records, 4, 3); };
const Step kDelete = [](World& w) { Delete(w.a, w.records, 3); };
const Step kDeleteLast = [](World& w) { Delete(w.a, w.records, 4); };
const Step kLeave = [](World& w) {
    ASSERT_EQ(Retried([&] { return w.a.Flush(TRUE); }), 0);
    --w.users;
};
const Step kJoin = [](World& w) {
    ASSERT_EQ(Retried([&] { return w.c.AddUser(); }), 0);
    ++w.users;
};

INSTANTIATE_TEST_SUITE_P(
    Steps, BusySteps,
    ::testing::Values(BusyCase{"Add", 1, kAdd}, BusyCase{"Add", 60, kAdd}, BusyCase{"Change", 1, kChange},
                      BusyCase{"Change", 60, kChange}, BusyCase{"Resize", 1, kResize}, BusyCase{"Resize", 60, kResize},
                      BusyCase{"Shrink", 60, kShrink}, BusyCase{"Delete", 1, kDelete},
                      BusyCase{"Delete", 60, kDelete}, BusyCase{"DeleteLast", 60, kDeleteLast},
                      BusyCase{"Leave", 1, kLeave}, BusyCase{"Leave", 60, kLeave},
                      BusyCase{"Join", 1, kJoin}, BusyCase{"Join", 60, kJoin}),
    CaseName);

}  // namespace
