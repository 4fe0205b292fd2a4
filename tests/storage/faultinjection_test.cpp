// A flush cut short by a full disk, at every byte of the flush, on a device that keeps no journal
// (memory): the file still opens for the repair, the check finds the damage, the repair mends it,
// and every record the earlier flush wrote and the session did not touch reads back whole.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

namespace {

constexpr LONG kRecords = 40;

std::vector<uint8_t> FlushedOnce(std::map<LONG, std::vector<uint8_t>>& contents)
{
    CByteVectorDevice device;
    CBlobDatabase db(&device, FALSE);
    EXPECT_EQ(db.CreateNew(0), 0);
    for (LONG i = 1; i <= kRecords; ++i) {
        auto bytes = PatternBytes(i, static_cast<size_t>(10 + i * 3));
        EXPECT_EQ(db.Add(1, bytes), i);
        contents[i] = bytes;
    }
    EXPECT_EQ(db.Close(), 0);
    EXPECT_EQ(db.Flush(FALSE), 0);
    return device.Bytes();
}

// Changes a session makes before its flush; answers the numbers it touched.
std::set<LONG> ChangeSession(CBlobDatabase& db)
{
    std::set<LONG> touched;
    for (LONG number = 4; number <= kRecords; number += 6) {  // deleted: holes in the file
        EXPECT_EQ(db.DeleteRecordByNumber(number, -1), 0);
        touched.insert(number);
    }
    for (LONG number = 2; number <= kRecords; number += 9) {  // grown: moved at the flush
        if (db.Set(number, PatternBytes(number + 100, 120)) == 0)
            touched.insert(number);
    }
    for (LONG number = 7; number <= kRecords; number += 11) {  // shrunk: rewritten in place
        if (db.Set(number, PatternBytes(number + 200, 3)) == 0)
            touched.insert(number);
    }
    for (int i = 0; i < 12; ++i)  // new: into the holes and at the end, some in a new entry block
        touched.insert(db.Add(1, PatternBytes(300 + i, static_cast<size_t>(5 + i * 9))));
    for (int i = 0; i < 64; ++i)
        touched.insert(db.Add(2, {static_cast<uint8_t>(i)}));
    return touched;
}

TEST(FlushFaults, EveryCutLeavesAReadableRepairableFile)
{
    std::map<LONG, std::vector<uint8_t>> contents;
    const std::vector<uint8_t> flushed = FlushedOnce(contents);

    int64_t budget = 0;
    int damaged = 0;
    for (;; ++budget) {
        CByteVectorDevice inner(flushed);
        CFailingDevice device(&inner);
        std::set<LONG> touched;
        ERRORCODE result;
        {
            CBlobDatabase db(&device, FALSE);
            ASSERT_EQ(db.Open(TRUE, FALSE), 0);
            touched = ChangeSession(db);
            device.FailWritesAfter(budget);
            result = db.Close();
            if (result == 0)
                result = db.Flush(FALSE);
        }

        CByteVectorDevice after(inner.Bytes());
        CBlobDatabase db(&after, FALSE);
        ASSERT_EQ(db.OpenForRepair(), 0) << "cut after " << budget;
        const ERRORCODE check = db.CheckAll();
        if (check != 0)
            ++damaged;
        ASSERT_EQ(db.Repair(), 0) << "cut after " << budget;
        ASSERT_EQ(db.CheckAll(), 0) << "cut after " << budget;
        for (const auto& [number, bytes] : contents) {
            if (!touched.count(number)) {
                ASSERT_EQ(db.Get(number), bytes) << "record " << number << ", cut after " << budget;
            }
        }
        // The mended file takes new records and keeps the old ones through another flush.
        const std::vector<uint8_t> extra = PatternBytes(999, 50);
        CDatabaseRecord* record = nullptr;
        ASSERT_EQ(db.NewRecord(3, reinterpret_cast<LPARAM>(&extra), &record), 0) << "cut after " << budget;
        const LONG added = record->GetNumber();
        ReleaseRecord(record, TRUE);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
        ASSERT_EQ(after.Seek(0, 0), 0);
        CBlobDatabase again(&after, FALSE);
        ASSERT_EQ(again.Open(TRUE, FALSE), 0) << "cut after " << budget;
        EXPECT_EQ(again.Get(added), PatternBytes(999, 50));
        for (const auto& [number, bytes] : contents) {
            if (!touched.count(number)) {
                ASSERT_EQ(again.Get(number), bytes) << "record " << number << ", cut after " << budget;
            }
        }

        if (result == 0)
            break;  // the budget covered the whole flush
        ASSERT_EQ(result, ERRORCODE_ShortWrite);
    }
    EXPECT_GT(budget, 1000);  // the flush wrote that many bytes, each a cut point
    EXPECT_GT(damaged, 0);    // some cuts did break the chain
}

}  // namespace
