// The cache of unlocked records: a budget bounds what stays loaded, changed records go to the
// file before they leave memory, and nothing a caller holds is released.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/arrayrecord.h"
#include "storage/recorddatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

namespace {

constexpr size_t kBudget = 8;
constexpr LONG kRecords = 700;  // eleven entry blocks, two index pages

// Blob records (types 1 to 8) and arrays of longs (18, blocks 19).
class CCacheDatabase : public CBlobDatabase {
public:
    CCacheDatabase(CStorageDevice* device, BOOL shared) : CBlobDatabase(device, shared)
    {
        RegisterCreator(18, &CreateRecordOf<CLongArrayRecord>);
        RegisterCreator(19, &CreateRecordOf<CArrayBlockRecord>);
    }
};

struct RecordCache : ::testing::TestWithParam<bool> {
    CByteVectorDevice device;
    std::unique_ptr<CCacheDatabase> db;

    BOOL Shared() const { return GetParam() ? TRUE : FALSE; }
    void SetUp() override
    {
        db = std::make_unique<CCacheDatabase>(&device, Shared());
        ASSERT_EQ(db->CreateNew(0), 0);
        db->Index().SetCacheBudget(kBudget);
    }
    void Reopen()
    {
        ASSERT_EQ(db->Close(), 0);
        ASSERT_EQ(db->Flush(FALSE), 0);
        db.reset();
        ASSERT_EQ(device.Seek(0, 0), 0);
        db = std::make_unique<CCacheDatabase>(&device, Shared());
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
        db->Index().SetCacheBudget(kBudget);
    }
    void ExpectAll(LONG count, LONG changedSeed)
    {
        for (LONG n = 1; n <= count; ++n) {
            const LONG seed = n % 3 == 0 ? n + changedSeed : n;
            ASSERT_EQ(db->Get(n), PatternBytes(seed, 12)) << "record " << n;
            ASSERT_LE(db->Index().LoadedRecordCount(), kBudget) << "after record " << n;
        }
    }
};

TEST_P(RecordCache, RecordsReadOnceStayWithinTheBudget)
{
    for (LONG n = 1; n <= kRecords; ++n) {
        ASSERT_EQ(db->Add(1, PatternBytes(n, 12)), n);
        ASSERT_LE(db->Index().LoadedRecordCount(), kBudget);
    }
    Reopen();
    ExpectAll(kRecords, 0);
    EXPECT_EQ(db->Index().LoadedRecordCount(), kBudget);
    if (!Shared()) {
        // Entry blocks of records none of which is loaded are given back too.
        EXPECT_LE(db->Index().LoadedEntryBlockCount(), kBudget + 1);
    }
}

TEST_P(RecordCache, ChangedRecordsAreWrittenBeforeTheyLeave)
{
    // New records that were never written and records changed afterwards both leave memory
    // with no write-back at a close between.
    for (LONG n = 1; n <= kRecords; ++n)
        ASSERT_EQ(db->Add(2, PatternBytes(n, 12)), n);
    for (LONG n = 3; n <= kRecords; n += 3)
        ASSERT_EQ(db->Set(n, PatternBytes(n + 5000, 12)), 0);
    ExpectAll(kRecords, 5000);
    Reopen();
    ExpectAll(kRecords, 5000);
    EXPECT_EQ(db->CheckAll(), 0);
}

TEST_P(RecordCache, HeldRecordsStay)
{
    for (LONG n = 1; n <= kRecords; ++n)
        ASSERT_EQ(db->Add(1, PatternBytes(n, 12)), n);
    // Read once first: they are then cached unlocked, next in line to leave, when locked again.
    ASSERT_EQ(db->Get(5), PatternBytes(5, 12));
    ASSERT_EQ(db->Get(600), PatternBytes(600, 12));
    auto* held = static_cast<CBlobRecord*>(db->LockRecord(5));
    ASSERT_NE(held, nullptr);
    held->m_data = PatternBytes(77, 3);
    MarkRecordChanged(held);
    auto* reading = static_cast<CBlobRecord*>(db->LockRecord(600, nullptr, -1, TRUE));
    ASSERT_NE(reading, nullptr);
    for (LONG n = 1; n <= kRecords; ++n) {
        if (n != 5) {
            ASSERT_EQ(db->Get(n), PatternBytes(n, 12));
        }
    }
    // Both objects are still the loaded ones: a second lock finds them.
    EXPECT_EQ(db->LockRecord(5), held);
    EXPECT_EQ(held->m_data, PatternBytes(77, 3));
    EXPECT_EQ(ReleaseRecord(held), 0);
    EXPECT_EQ(db->LockRecord(600, nullptr, -1, TRUE), reading);
    EXPECT_EQ(ReleaseRecordReadOnly(reading), 0);
    EXPECT_EQ(ReleaseRecordReadOnly(reading), 0);
    EXPECT_EQ(ReleaseRecord(held), 0);
    Reopen();
    EXPECT_EQ(db->Get(5), PatternBytes(77, 3));
}

TEST_P(RecordCache, AnArrayLeavesWithTheBlocksItHolds)
{
    // The head keeps its chain of blocks locked; once the head leaves, so can the blocks.
    CDatabaseRecord* made = db->NewRecord(18, 0);
    ASSERT_NE(made, nullptr);
    auto* array = static_cast<CArrayRecord*>(made);
    const LONG number = array->GetNumber();
    constexpr LONG kElements = 3000;
    for (LONG i = 0; i < kElements; ++i) {
        LONG value = i * 7 + 1;
        array->InsertElements(i, &value, 1);
    }
    ASSERT_EQ(ReleaseRecord(array, TRUE), 0);
    for (LONG n = 0; n < 3 * static_cast<LONG>(kBudget); ++n)
        ASSERT_NE(db->Add(1, PatternBytes(n, 12)), 0);
    EXPECT_LE(db->Index().LoadedRecordCount(), kBudget);
    auto check = [&] {
        auto* again = static_cast<CArrayRecord*>(db->LockRecord(number, nullptr, 18, TRUE));
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->GetCount(), kElements);
        for (LONG i = 0; i < kElements; i += 97) {
            LONG value = 0;
            std::memcpy(&value, again->GetElement(i), 4);
            ASSERT_EQ(value, i * 7 + 1) << "element " << i;
        }
        again->ReleaseChildRecords();
        ASSERT_EQ(ReleaseRecordReadOnly(again), 0);
    };
    check();
    Reopen();
    check();
    EXPECT_EQ(db->CheckAll(), 0);
}

TEST_P(RecordCache, ALargerBudgetKeepsMoreAndASmallerOneTrims)
{
    db->Index().SetCacheBudget(1000);
    for (LONG n = 1; n <= 300; ++n)
        ASSERT_EQ(db->Add(1, PatternBytes(n, 12)), n);
    EXPECT_EQ(db->Index().LoadedRecordCount(), 300u);
    db->Index().SetCacheBudget(10);
    EXPECT_EQ(db->Index().LoadedRecordCount(), 10u);
    Reopen();
    ExpectAll(300, 0);
}

// Records are charged their blocks' bytes: a budget in bytes keeps many small records loaded and
// few large ones, whatever the count allows.
TEST_P(RecordCache, ABudgetInBytesKeepsManySmallRecordsAndFewLargeOnes)
{
    constexpr LONG kSmall = 200, kLarge = 60;
    constexpr size_t kLargeBytes = 2000;
    for (LONG n = 1; n <= kSmall; ++n)
        ASSERT_EQ(db->Add(1, PatternBytes(n, 12)), n);
    for (LONG n = kSmall + 1; n <= kSmall + kLarge; ++n)
        ASSERT_EQ(db->Add(2, PatternBytes(n, kLargeBytes)), n);
    Reopen();
    const size_t budget = 40 * (CRecordIndex::kRecordOverhead + kLargeBytes / 20);
    // The record unlocked last is charged at its unlock and trimmed at the next load.
    const size_t slack = CRecordIndex::kRecordOverhead + kLargeBytes + 16;
    db->Index().SetCacheBudget(100000);
    db->Index().SetCacheBytes(budget);
    for (LONG n = 1; n <= kSmall; ++n) {
        ASSERT_EQ(db->Get(n), PatternBytes(n, 12)) << "record " << n;
        ASSERT_LE(db->Index().LoadedRecordBytes(), budget + slack) << "after record " << n;
    }
    const size_t small = db->Index().LoadedRecordCount();
    EXPECT_GT(small, 40u) << "small records charged more than their bytes";
    for (LONG n = kSmall + 1; n <= kSmall + kLarge; ++n) {
        ASSERT_EQ(db->Get(n), PatternBytes(n, kLargeBytes)) << "record " << n;
        ASSERT_LE(db->Index().LoadedRecordBytes(), budget + slack) << "after record " << n;
    }
    EXPECT_LE(db->Index().LoadedRecordCount(), (budget + slack) / kLargeBytes) << "large records charged less than their bytes";
    EXPECT_GT(db->Index().LoadedRecordCount(), 0u);
    // A smaller budget trims at once; none at all leaves nothing unlocked loaded.
    db->Index().SetCacheBytes(budget / 4);
    EXPECT_LE(db->Index().LoadedRecordBytes(), budget / 4);
    db->Index().SetCacheBytes(0);
    EXPECT_EQ(db->Index().LoadedRecordCount(), 0u);
    EXPECT_EQ(db->Index().LoadedRecordBytes(), 0u);
    Reopen();
    ExpectAll(kSmall, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordCache, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Shared" : "Plain");
});

}  // namespace
