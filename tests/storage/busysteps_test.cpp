// Every step of a program on a shared file that another program keeps busy part-way, or whose
// write fails once: a step that fails leaves the file as it was, one that succeeds (or is
// retried until it does) is all there, and no hold of either is left in the file once both
// programs have left.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "storage/byteorder.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/failing_device.h"

namespace {

using Records = std::map<LONG, std::vector<uint8_t>>;

// Tries a step again while it fails, as a program does with a busy answer or a failed write.
ERRORCODE Retried(const std::function<ERRORCODE()>& step)
{
    ERRORCODE err = ERRORCODE_Busy;
    for (int attempt = 0; attempt < 200 && err != 0; ++attempt)
        err = step();
    return err;
}

// The faults of one run: lock calls refused as busy (as another program holding the bytes
// does) from the first one on, or one write that fails whole.
struct Fault {
    const char* name;
    bool writes;  // else lock calls
    int span;     // how many in a row fail, from the first one
};

// The device the stepping programs use, over the memory the others use directly.
class CFaultyDevice : public CStorageDevice {
public:
    explicit CFaultyDevice(CByteVectorDevice& inner) : m_inner(inner) {}

    void Arm(const Fault* fault, int first)
    {
        m_fault = fault;
        m_first = first;
        m_calls = 0;
    }
    int Calls() const { return m_calls; }

    ERRORCODE Create() override { return m_inner.Create(); }
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override
    {
        return m_inner.Read(buffer, count, pRead);
    }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        return m_fault && m_fault->writes && Fails() ? ERRORCODE_IOError : m_inner.Write(buffer, count);
    }
    ERRORCODE Seek(int32_t position, int16_t origin) override { return m_inner.Seek(position, origin); }
    ERRORCODE Tell(int32_t* position) override { return m_inner.Tell(position); }
    ERRORCODE GetLength(int32_t* length) override { return m_inner.GetLength(length); }
    ERRORCODE Truncate() override { return m_inner.Truncate(); }
    ERRORCODE Close() override { return m_inner.Close(); }
    ERRORCODE SetLimits(int32_t lower, int32_t upper) override { return m_inner.SetLimits(lower, upper); }
    ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock) override
    {
        if (m_fault && !m_fault->writes && !unlock && Fails())
            return ERRORCODE_Busy;
        return m_inner.LockRange(position, count, unlock);
    }

private:
    bool Fails()
    {
        ++m_calls;
        return m_calls >= m_first && m_calls < m_first + m_fault->span;
    }

    CByteVectorDevice& m_inner;
    const Fault* m_fault = nullptr;
    int m_first = 0;
    int m_calls = 0;
};

// One step of program a (or of c, a third one that has not joined yet); it answers how the
// records are after it, as a was told, and how many users the file has.
struct World {
    CBlobDatabase& a;
    CBlobDatabase& c;
    Records& records;
    LONG users;
};
using Step = std::function<void(World& w)>;

struct NamedStep {
    const char* name;
    Step step;
};
using BusyCase = std::tuple<NamedStep, Fault>;
void PrintTo(const NamedStep& s, std::ostream* os) { *os << s.name; }
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

std::string CaseName(const ::testing::TestParamInfo<BusyCase>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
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
    ERRORCODE Join(CBlobDatabase& db) { return JoinShared(memory, db); }
    static ERRORCODE Leave(CBlobDatabase& db)
    {
        ERRORCODE err = db.Close();
        return err ? err : Retried([&] { return db.Flush(TRUE); });
    }
};

TEST_P(BusySteps, AFailedStepLeavesNothingAndNoHoldStays)
{
    const Step& step = std::get<0>(GetParam()).step;
    const Fault& fault = std::get<1>(GetParam());
    const std::vector<uint8_t> fresh = memory.Bytes();
    // The faults begin at every call of the step in turn, until the step ends before it.
    for (int first = 1;; ++first) {
        SCOPED_TRACE("faults from call " + std::to_string(first));
        memory.Bytes() = fresh;
        Records records = start;
        CFaultyDevice faulty(memory);
        int calls = 0;
        {
            // Two users: no exclusive use, every hold goes through the lock records. c, a third
            // program, has not joined yet.
            CBlobDatabase a(&faulty, TRUE), b(&memory, TRUE), c(&faulty, TRUE);
            ASSERT_EQ(Join(a), 0);
            ASSERT_EQ(Join(b), 0);
            ASSERT_EQ(memory.Seek(0, 0), 0);
            ASSERT_EQ(c.Open(FALSE, FALSE), 0);
            World world{a, c, records, 2};
            faulty.Arm(&fault, first);
            step(world);
            calls = faulty.Calls();
            faulty.Arm(nullptr, 0);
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
        EXPECT_EQ(RecordNumbers(facts.records), RecordNumbers(records))
            << "the index names other records than the program was told";
        EXPECT_EQ(GetLong(memory.Bytes().data() + 2 + CDatabaseFile::kUserCountField), 0) << "users left";
        CBlobDatabase check(&memory, TRUE);
        ASSERT_EQ(memory.Seek(0, 0), 0);
        ASSERT_EQ(check.Open(TRUE, FALSE), 0);
        for (const auto& [number, bytes] : records)
            EXPECT_EQ(check.Get(number), bytes) << "record " << number;
        ASSERT_EQ(check.CheckAll(), 0);
        if (HasFailure() || calls < first)
            break;  // the first failure is enough; or the step met no fault at all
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

const NamedStep kSteps[] = {
    {"Add", kAdd},       {"Change", kChange}, {"Resize", kResize}, {"Shrink", kShrink},
    {"Delete", kDelete}, {"DeleteLast", kDeleteLast}, {"Leave", kLeave}, {"Join", kJoin},
};
// One refusal the retries inside a step absorb, and a run longer than any of them.
const Fault kRefusals[] = {{"OneLockRefused", false, 1}, {"SixtyLocksRefused", false, 60}};
INSTANTIATE_TEST_SUITE_P(Busy, BusySteps, ::testing::Combine(::testing::ValuesIn(kSteps), ::testing::ValuesIn(kRefusals)),
                         CaseName);

// A write that fails whole.
const Fault kFailedWrite[] = {{"OneWriteFails", true, 1}};
INSTANTIATE_TEST_SUITE_P(FailedWrite, BusySteps,
                         ::testing::Combine(::testing::ValuesIn(kSteps), ::testing::ValuesIn(kFailedWrite)), CaseName);

}  // namespace
