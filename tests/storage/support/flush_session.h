// A plain database flushed once, a session of changes to it and the database as a program of
// its own reads it back: what the tests of flushes cut short by a crash or a full disk work on.
#pragma once

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"

namespace flushsession {

using Records = std::map<LONG, std::vector<uint8_t>>;

constexpr LONG kRecords = 400;

// The database as the last flush left it.
inline Records Flushed(const std::string& path)
{
    Records records;
    CStorageFile file(path.c_str());
    EXPECT_EQ(file.Create(), 0);
    CBlobDatabase db(&file, FALSE);
    EXPECT_EQ(db.CreateNew(0), 0);
    for (LONG n = 1; n <= kRecords; ++n) {
        records[n] = PatternBytes(n, static_cast<size_t>(5 + n * 7 % 380));
        EXPECT_EQ(db.Add(static_cast<int16_t>(1 + n % 3), records[n]), n);
    }
    EXPECT_EQ(db.Close(), 0);
    EXPECT_EQ(db.Flush(FALSE), 0);
    return records;
}

// A session of about 650 changes: deletes (holes, and the last block, which cuts the file),
// records that grow (and move) or shrink, new ones in the holes, at the end and in new entry
// blocks. A small cache (the records kept) writes some of them before the flush. Answers the
// database it leaves.
inline Records Session(CBlobDatabase& db, Records records, size_t cache = 24)
{
    db.Index().SetCacheBudget(cache);
    std::mt19937 random(77);
    for (LONG n = 3; n <= kRecords; n += 5) {
        EXPECT_EQ(db.DeleteRecordByNumber(n, -1), 0);
        records.erase(n);
    }
    EXPECT_EQ(db.DeleteRecordByNumber(kRecords, -1), 0);
    records.erase(kRecords);
    for (auto& [number, bytes] : records) {
        const unsigned choice = random() % 4;
        if (choice == 3)
            continue;
        const size_t length = choice == 0 ? bytes.size() : choice == 1 ? bytes.size() + 40 + random() % 200 : 1;
        std::vector<uint8_t> changed = PatternBytes(number + 1000, length);
        EXPECT_EQ(db.Set(number, changed), 0);
        bytes = changed;
    }
    for (int i = 0; i < 350; ++i) {
        std::vector<uint8_t> bytes = PatternBytes(2000 + i, static_cast<size_t>(3 + random() % 150));
        const LONG number = db.Add(static_cast<int16_t>(1 + i % 4), bytes);
        EXPECT_NE(number, 0);
        records[number] = bytes;
    }
    return records;
}

// What the file holds, read by a program of its own (which puts an unfinished change back).
inline Records Reopened(const std::string& path, std::string* problems)
{
    Records records;
    CStorageFile file(path.c_str());
    CBlobDatabase db(&file, FALSE);
    if (file.Seek(0, 0) != 0 || db.Open(TRUE, FALSE) != 0) {
        *problems = "does not open";
        return records;
    }
    if (db.CheckAll() != 0)
        *problems = "does not check clean";
    db.Index().ForEachEntry([&](LONG number, WORD) { records[number] = db.Get(number); });
    return records;
}

}  // namespace flushsession
