/*
 * Exercises the record database through a blob record type, from the exact bytes of a one-record
 * file up to full round trips on memory, disk and byte-range devices. Data goes in through Add or
 * a locked record, reaches the device when Close and then Flush have run, and is read back by a
 * second database object opened on the same device. Between those steps the tests pin down number
 * reuse, lock counting, type checks, duplication and child records, mostly by exact error codes.
 * Open is passed no base position, so the device is positioned at the start of the database
 * beforehand.
 */
#include "storage/recorddatabase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "storage/byteorder.h"
#include "tests/storage/support/blob_record.h"
#include "storage/storagefile.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/temp_directory.h"

namespace {

std::vector<uint8_t> Le32(int32_t v)
{
    uint8_t b[4];
    PutLong(b, v);
    // Two pointers cannot become bytes, so the braces pick the vector's iterator-range constructor
    // and yield the four bytes of b.
    return {b, b + 4};
}

void Append(std::vector<uint8_t>& out, std::vector<uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Eight bytes in all: the kind, the size as three bytes with the lowest first, then the link. The
// size counts the payload without this header, so a block at 24 with size 68 ends at 24 + 8 + 68 =
// 100.
void AppendBlockHeader(std::vector<uint8_t>& out, uint8_t kind, int32_t size, int32_t link)
{
    out.push_back(kind);
    out.push_back(static_cast<uint8_t>(size & 0xFF));
    out.push_back(static_cast<uint8_t>((size >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>((size >> 16) & 0xFF));
    Append(out, Le32(link));
}

TEST(RecordDatabaseLayout, OneRecordDatabaseIsByteExact)
{
    const std::vector<uint8_t> payload = {'h', 'e', 'l', 'l', 'o'};
    // The blob stores a two-byte length ahead of its bytes, so "hello" takes 2 + 5 = 7. Positions
    // after the record are written in terms of n because they shift with it.
    const int32_t n = 2 + static_cast<int32_t>(payload.size());  // the record's stored size
    CByteVectorDevice device;
    {
        // The inner scope destroys the database before the bytes are compared, so anything its
        // destructor did to the device would show as well.
        CBlobDatabase db(&device, FALSE);
        ASSERT_EQ(db.CreateNew(0), 0);
        EXPECT_TRUE(device.Bytes().empty());  // nothing on disk before Close and Flush
        ASSERT_EQ(db.Add(3, payload), 1);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    std::vector<uint8_t> expected;
    // File header: length 16, data start 24, data end 500 + n, free list 0, hint 0.
    Append(expected, {16, 0});
    Append(expected, Le32(24));
    Append(expected, Le32(500 + n));
    Append(expected, Le32(0));
    Append(expected, Le32(0));
    // Index header: length 4, first page at 32.
    Append(expected, {4, 0});
    // Positions point at a block's payload, not its header: the page block starts at 24 and its
    // payload at 24 + 8 = 32.
    Append(expected, Le32(32));
    // Index page block at 24: next page 0, entry block 0 at 116 + n.
    AppendBlockHeader(expected, 4, 68, 0);
    Append(expected, Le32(0));
    // The entry block starts where the record's block ends, at 100 + 8 + n, and its payload lies
    // eight bytes further. With n = 7 that is 123.
    Append(expected, Le32(116 + n));
    // A page has sixteen entry block slots. With the next-page field they make 4 + 16 * 4 = 68
    // bytes, and unused slots are zero.
    expected.resize(expected.size() + 15 * 4, 0);
    // The record's block at 100.
    AppendBlockHeader(expected, 2, n, 1);
    Append(expected, {static_cast<uint8_t>(payload.size()), 0});
    Append(expected, payload);
    // The entry block at 108 + n: entry 0 = type 3 at 108.
    AppendBlockHeader(expected, 3, 384, 0);
    Append(expected, {3, 0});
    // An entry is a two-byte type and a four-byte position, which again names the payload: 100 + 8
    // = 108.
    Append(expected, Le32(108));
    // The other 63 of the block's 64 entries stay zero, which fills the size of 64 * 6 = 384.
    expected.resize(expected.size() + 63 * 6, 0);
    ASSERT_EQ(expected.size(), static_cast<size_t>(500 + n));
    EXPECT_EQ(device.Bytes(), expected);
}

// An empty, unshared database in memory. The device is declared before db because db is built on
// its address and must be destroyed first.
struct PlainDatabase : ::testing::Test {
    CByteVectorDevice device;
    CBlobDatabase db{&device, FALSE};
    void SetUp() override { ASSERT_EQ(db.CreateNew(0), 0); }
};

TEST_F(PlainDatabase, NumbersAreLowestFirstAndReused)
{
    EXPECT_EQ(db.Add(1, {1}), 1);
    EXPECT_EQ(db.Add(1, {2}), 2);
    EXPECT_EQ(db.DeleteRecordByNumber(1, 1), 0);
    EXPECT_EQ(db.Add(1, {3}), 1);
    EXPECT_EQ(db.Get(1), std::vector<uint8_t>{3});
}

TEST_F(PlainDatabase, NumbersSpanEntryBlocksAndPages)
{
    // One page covers 16 blocks of 64 entries, 1024 numbers, so 1025 is the smallest count that
    // forces a second page.
    for (LONG expected = 1; expected <= 1025; ++expected)
        ASSERT_EQ(db.Add(2, PatternBytes(expected, 3)), expected);
    // 65 is block 1 entry 0; 1025 is page 1 slot 0 (block 16) entry 0.
    EXPECT_EQ(db.Get(65), PatternBytes(65, 3));
    EXPECT_EQ(db.Get(1025), PatternBytes(1025, 3));
    EXPECT_EQ(db.Index().LoadedPageCount(), 2u);
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CBlobDatabase reopened(&device, FALSE);
    ASSERT_EQ(reopened.Open(TRUE, FALSE), 0);
    // These are the first and last numbers on either side of the block boundary (64, 65) and the
    // page boundary (1024, 1025), where an index calculation that is off by one would fetch the
    // wrong record.
    for (LONG number : {1, 64, 65, 1024, 1025})
        EXPECT_EQ(reopened.Get(number), PatternBytes(number, 3)) << number;
}

TEST_F(PlainDatabase, FreedNumbersOnEarlierPagesAreFoundAgain)
{
    // 2100 records reach a third page, which starts at 2049, so the freed numbers lie on pages
    // before the last one.
    for (LONG expected = 1; expected <= 2100; ++expected)
        ASSERT_EQ(db.Add(1, {1}), expected);
    // Freed on page 1, then on page 0: the lowest comes back first, then the next, then new ones.
    ASSERT_EQ(db.DeleteRecordByNumber(1500, 1), 0);
    ASSERT_EQ(db.DeleteRecordByNumber(7, 1), 0);
    EXPECT_EQ(db.Add(1, {2}), 7);
    EXPECT_EQ(db.Add(1, {3}), 1500);
    EXPECT_EQ(db.Add(1, {4}), 2101);
    // Freed just before Close, so that the reopened database has to find the gap from what the
    // file holds. 64 is the last entry of the first block.
    ASSERT_EQ(db.DeleteRecordByNumber(64, 1), 0);
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CBlobDatabase reopened(&device, FALSE);
    ASSERT_EQ(reopened.Open(TRUE, FALSE), 0);
    EXPECT_EQ(reopened.Add(1, {5}), 64);
    EXPECT_EQ(reopened.Add(1, {6}), 2102);
    EXPECT_EQ(reopened.Get(1500), std::vector<uint8_t>{3});
}

TEST_F(PlainDatabase, LockingAndTypes)
{
    LONG number = db.Add(2, {9});
    ERRORCODE err = 0;
    // A type argument other than -1 must match the stored type. A mismatch returns null and takes
    // no lock, which the count of releases below confirms.
    EXPECT_EQ(db.LockRecord(number, &err, 3, FALSE), nullptr);
    EXPECT_EQ(err, -13);
    CDatabaseRecord* first = db.LockRecord(number, &err, 2, FALSE);
    CDatabaseRecord* second = db.LockRecord(number, &err, -1, FALSE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Locked twice here: deleting it needs the other lock gone.
    EXPECT_EQ(db.DeleteRecordByNumber(number, -1), -18);
    EXPECT_EQ(DeleteLockedRecord(first), -18);
    EXPECT_EQ(db.LockRecord(number, &err, -1, FALSE), first);  // still there, still locked
    EXPECT_EQ(ReleaseRecord(first), 0);
    EXPECT_EQ(ReleaseRecord(first), 0);
    EXPECT_EQ(ReleaseRecord(second), 0);
    EXPECT_EQ(ReleaseRecord(second), -16);
    EXPECT_EQ(db.LockRecord(0, &err), nullptr);
    EXPECT_EQ(err, -10);
    EXPECT_EQ(db.DeleteRecordByNumber(number, 2), 0);
    EXPECT_EQ(db.LockRecord(number, &err), nullptr);
    EXPECT_EQ(err, -17);
}

TEST_F(PlainDatabase, CreatorErrorsLeaveNoEntry)
{
    CDatabaseRecord* record = nullptr;
    // No creator is registered for 20, while 64 is outside the accepted types altogether.
    // NewRecord and RegisterCreator give the same code for the latter.
    EXPECT_EQ(db.NewRecord(20, 0, &record), -21);
    EXPECT_EQ(db.NewRecord(64, 0, &record), -14);
    EXPECT_EQ(db.RegisterCreator(64, &CreateRecordOf<CBlobRecord>), -14);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(db.Add(1, {}), 1);  // number 1 was never taken
    EXPECT_EQ(db.NewRecord(20, 0), nullptr);
    // The form without an out parameter returns null on failure, so the reason has to be read from
    // m_lastError.
    EXPECT_EQ(db.m_lastError, -21);
}

TEST_F(PlainDatabase, LockCountMessages)
{
    // The hook is assigned a lambda without captures, which can still reach a static local.
    // Clearing it first keeps a repeated run from seeing old messages.
    static std::vector<std::string> messages;
    messages.clear();
    // The hook is shared by all databases in the process and must be put back at the end. The
    // checks in between are EXPECTs because a failing ASSERT would return early and leave it
    // replaced.
    auto saved = CRecordIndex::s_trace;
    CRecordIndex::s_trace = [](const char* format, LONG number, int type) {
        char text[128];
        std::snprintf(text, sizeof text, format, static_cast<long>(number), type);
        messages.push_back(text);
    };
    LONG number = db.Add(4, {1});
    std::vector<CDatabaseRecord*> locks;
    for (int i = 0; i < 11; ++i)
        locks.push_back(db.LockRecord(number));
    // Comparing the whole list also proves that the warning came once over eleven locks, not again
    // with each further one.
    EXPECT_EQ(messages, std::vector<std::string>{"Excessive locks on record number 1.\r\n"});
    for (CDatabaseRecord* record : locks)
        EXPECT_EQ(ReleaseRecord(record), 0);
    EXPECT_EQ(ReleaseRecord(locks[0]), -16);
    EXPECT_EQ(messages.back(), "Lock underflow on record 1 (type:4).\r\n");
    CRecordIndex::s_trace = saved;
}

TEST_F(PlainDatabase, DuplicateIntoAnotherDatabase)
{
    CByteVectorDevice otherDevice;
    CBlobDatabase other(&otherDevice, FALSE);
    ASSERT_EQ(other.CreateNew(0), 0);
    // Two records already in the target make the copy's number 3, different from the source's 1,
    // so a copy that kept its old number would be noticed.
    other.Add(1, {1});
    other.Add(1, {2});
    LONG number = db.Add(5, {7, 8, 9});
    ERRORCODE err = -1;
    LONG copy = db.DuplicateRecord(number, &other, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(copy, 3);
    EXPECT_EQ(other.Get(copy), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(db.Get(number), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(db.DuplicateRecord(0, &other, &err), 0);
    // A null target means the record's own database, where 1 is taken and 2 is the lowest free
    // number.
    EXPECT_EQ(db.DuplicateRecord(number, nullptr, &err), 2);
}

// A record whose first four bytes name another record it owns: a copy of it holds a copy of
// that one, as records with child arrays do.
class COwnerRecord : public CBlobRecord {
public:
    using CBlobRecord::CBlobRecord;
    static constexpr int16_t kType = 9;
    // After the base copy the first four bytes still name the source's owned record. That one is
    // duplicated into this record's database and the number replaced by the copy's.
    // DuplicateRecord calls CopyFrom in turn, so a chain is followed to its end, and an error
    // found deeper down is returned up through each level.
    ERRORCODE CopyFrom(CDatabaseRecord* source) override
    {
        CBlobRecord::CopyFrom(source);
        const LONG owned = m_data.size() >= 4 ? GetLong(m_data.data()) : 0;
        if (owned == 0)
            return 0;
        ERRORCODE err = 0;
        const LONG copy = source->GetDatabase()->DuplicateRecord(owned, m_database, &err);
        PutLong(m_data.data(), copy);
        return err;
    }
};

TEST(RecordDuplicate, OwnedRecordsAreCopiedWithItAndAnOwnershipLoopIsRefused)
{
    struct Case {
        const char* what;
        // With {2, 3, 2}, record 1 owns 2, 2 owns 3 and 3 owns 2 again. That loop never returns to
        // the record the copy began with, so comparing against the starting number alone would
        // miss it.
        std::vector<LONG> owns;  // record i + 1 owns this one (0 = none)
        ERRORCODE error;
    };
    const Case cases[] = {
        {"owns one", {2, 0}, 0},
        {"owns a chain", {2, 3, 0}, 0},
        {"owns itself", {1}, ERRORCODE_BadChain},
        {"two own each other", {2, 1}, ERRORCODE_BadChain},
        {"a loop further down", {2, 3, 2}, ERRORCODE_BadChain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CByteVectorDevice device;
        CBlobDatabase db(&device, FALSE);
        db.RegisterCreator(COwnerRecord::kType, &CreateRecordOf<COwnerRecord>);
        ASSERT_EQ(db.CreateNew(0), 0);
        const LONG records = static_cast<LONG>(c.owns.size());
        // An owner may name a number that is not added yet, since Add just stores the bytes.
        // Nothing follows them until the duplication.
        for (LONG owned : c.owns)
            ASSERT_NE(db.Add(COwnerRecord::kType, owned ? Le32(owned) : std::vector<uint8_t>{}), 0);
        ERRORCODE err = -1;
        const LONG copy = db.DuplicateRecord(1, nullptr, &err);
        EXPECT_EQ(err, c.error);
        if (c.error) {
            EXPECT_EQ(copy, 0);
            // No half-made copy stays behind: the next record takes the first number after them.
            EXPECT_EQ(db.Add(1, {1}), records + 1);
            continue;
        }
        // The copy owns copies down to the end of the chain; the originals are as they were.
        LONG steps = 0;
        for (LONG at = copy; at != 0; ++steps) {
            // The originals took the numbers 1 to records, so a lower number here would mean that
            // a copy still points at an original.
            ASSERT_GT(at, records);
            const std::vector<uint8_t> bytes = db.Get(at);
            at = bytes.size() >= 4 ? GetLong(bytes.data()) : 0;
        }
        // In the cases that succeed the chain from record 1 runs through all the records, so the
        // copy has as many links: three for {2, 3, 0}.
        EXPECT_EQ(steps, records);
        for (LONG i = 0; i < records; ++i)
            EXPECT_EQ(db.Get(i + 1), c.owns[size_t(i)] ? Le32(c.owns[size_t(i)]) : std::vector<uint8_t>{});
    }
}

TEST_F(PlainDatabase, ChangedRecordsAreWrittenAtCloseAndMoveWhenTheyGrow)
{
    // With the two-byte length these are 40 stored bytes. The second record is there to show that
    // the growth of the first does not overwrite it.
    LONG a = db.Add(1, PatternBytes(1, 38));
    LONG b = db.Add(1, PatternBytes(2, 10));
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    auto* record = static_cast<CBlobRecord*>(db.LockRecord(a));
    // Read after the first Close, when the record has been given its place in the file.
    const LONG before = record->m_position;
    record->m_data = PatternBytes(3, 398);  // 40 → 400 stored bytes
    const std::vector<uint8_t> onDisk = device.Bytes();
    ASSERT_EQ(ReleaseRecord(record, TRUE), 0);
    EXPECT_EQ(device.Bytes(), onDisk);  // plain mode: nothing written at the release
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    // The old block was sized for 40 bytes, so writing 400 had to put the record elsewhere.
    EXPECT_NE(record->m_position, before);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CBlobDatabase reopened(&device, FALSE);
    ASSERT_EQ(reopened.Open(TRUE, FALSE), 0);
    EXPECT_EQ(reopened.Get(a), PatternBytes(3, 398));
    EXPECT_EQ(reopened.Get(b), PatternBytes(2, 10));
}

TEST_F(PlainDatabase, RemoveAllRefusesWhileRecordsAreHeld)
{
    LONG number = db.Add(1, {1});
    CDatabaseRecord* record = db.LockRecord(number);
    // A held record blocks the removal with -24. After the release it succeeds, the data area is
    // empty and numbering starts again at 1.
    EXPECT_EQ(db.RemoveAll(), -24);
    ReleaseRecord(record);
    EXPECT_EQ(db.RemoveAll(), 0);
    EXPECT_EQ(db.File().DataEnd(), db.File().DataStart());
    EXPECT_EQ(db.Add(1, {2}), 1);
}

TEST_F(PlainDatabase, IndexBlocksFreedAreWrittenAgainAtClose)
{
    // Seventy records need two entry blocks, 64 and 6, so record 65 below is reached through the
    // second one.
    for (LONG i = 1; i <= 70; ++i)
        ASSERT_EQ(db.Add(1, PatternBytes(i, 9)), i);
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    ASSERT_EQ(db.Index().FreeIndexBlocks(), 0);
    // Freeing gives up the index's place in the file but not its loaded copy. The next Close has
    // to write pages and entry blocks anew, or the reopened database would find no records.
    EXPECT_EQ(db.Index().FirstPagePosition(), 0);
    EXPECT_EQ(db.Get(65), PatternBytes(65, 9));  // still reachable in memory
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CBlobDatabase reopened(&device, FALSE);
    ASSERT_EQ(reopened.Open(TRUE, FALSE), 0);
    for (LONG i = 1; i <= 70; ++i)
        ASSERT_EQ(reopened.Get(i), PatternBytes(i, 9)) << i;
}

// A child record kept in a cached pointer.
class CParentRecord : public CBlobRecord {
public:
    using CBlobRecord::CBlobRecord;
    // While this is not null it stands for one lock on the child, which ReleaseChildRecord ends as
    // it clears the pointer.
    CDatabaseRecord* m_child = nullptr;
    LONG m_childNumber = 0;
    void ReleaseChildRecords() override { ReleaseChildRecord(&m_child); }
};

TEST_F(PlainDatabase, ChildRecords)
{
    db.RegisterCreator(9, &CreateRecordOf<CParentRecord>);
    auto* parent = static_cast<CParentRecord*>(db.NewRecord(9, 0));
    ASSERT_NE(parent, nullptr);
    const WORD changes = parent->m_changeCount;
    // The child number is 0, so the TRUE argument lets the call create a record of type 1. It
    // stores the pointer and the number, and the parent counts as changed once because its stored
    // number is new.
    CDatabaseRecord* child = parent->LockChildRecord(&parent->m_child, &parent->m_childNumber, 1, TRUE);
    EXPECT_EQ(parent->m_childNumber, child->GetNumber());
    EXPECT_EQ(parent->m_changeCount, changes + 1);
    // The cached pointer is returned without a further lock, which is why a single release is
    // enough below.
    EXPECT_EQ(parent->LockChildRecord(&parent->m_child, &parent->m_childNumber, 1, TRUE), child);
    parent->ReleaseChildRecord(&parent->m_child);
    EXPECT_EQ(parent->m_child, nullptr);
    EXPECT_EQ(ReleaseRecord(child), -16);  // the one lock was ended by ReleaseChildRecord
    LONG none = 0;
    try {
        // With no cached child, number 0 and creation not allowed there is nothing to lock, so the
        // call throws, with the code LockRecord gives for number 0.
        parent->LockChildRecord(&parent->m_child, &none, 1, FALSE);
        ADD_FAILURE() << "no throw";
    } catch (CErrorcodeException* e) {
        EXPECT_EQ(e->m_error, -10);
        // The exception is thrown by pointer, so the handler has to dispose of it.
        e->Delete();
    }
    parent->DeleteChildRecord(&parent->m_childNumber, 1);
    EXPECT_EQ(parent->m_childNumber, 0);
    ReleaseRecord(parent, TRUE);
}

// Create, close, reopen and read back, on any device at any base position.
void RoundTrip(CStorageDevice* device, LONG base)
{
    std::map<LONG, std::vector<uint8_t>> expected;
    {
        ASSERT_EQ(device->Seek(base, 0), 0);
        CBlobDatabase db(device, FALSE);
        ASSERT_EQ(db.CreateNew(base), 0);
        for (LONG i = 1; i <= 150; ++i) {
            // Sizes run from 0 to 396 bytes. Numbers divisible by 37 get an empty payload, so
            // empty records are covered too.
            auto bytes = PatternBytes(i, static_cast<size_t>(i % 37 * 11));
            LONG number = db.Add(static_cast<int16_t>(1 + i % 8), bytes);
            ASSERT_EQ(number, i);
            expected[number] = bytes;
        }
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    // The first pass checks what was created, then changes and saves it. The second opens the file
    // again and checks the result of those changes.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(device->Seek(base, 0), 0);
        CBlobDatabase db(device, FALSE);
        ASSERT_EQ(db.Open(TRUE, FALSE), 0);
        for (const auto& [number, bytes] : expected)
            ASSERT_EQ(db.Get(number), bytes) << number << " pass " << pass;
        if (pass == 0) {
            // Change the file: delete some, grow and shrink others, add new ones.
            for (LONG number = 3; number <= 150; number += 7) {
                ASSERT_EQ(db.DeleteRecordByNumber(number, -1), 0);
                expected.erase(number);
            }
            for (LONG number = 2; number <= 150; number += 5) {
                // Some of these numbers were deleted just above, 17 for one, and indexing the map
                // with them would bring them back as expected records.
                if (!expected.count(number))
                    continue;
                // The new size both grows and shrinks records: number 2 goes from 22 to 66 bytes,
                // number 32 from 352 to 1056 % 500 = 56.
                expected[number] = PatternBytes(number + 1000, expected[number].size() * 3 % 500);
                ASSERT_EQ(db.Set(number, expected[number]), 0);
            }
            // The loop above deleted 22 records, so the first 22 additions reuse their numbers and
            // the other eight go on from 151.
            for (int i = 0; i < 30; ++i) {
                auto bytes = PatternBytes(5000 + i, 20 + i);
                LONG number = db.Add(1, bytes);
                ASSERT_NE(number, 0);
                expected[number] = bytes;
            }
            ASSERT_EQ(db.Close(), 0);
            ASSERT_EQ(db.Flush(FALSE), 0);
        }
    }
}

TEST(RecordDatabaseRoundTrip, InMemory)
{
    CByteVectorDevice device;
    RoundTrip(&device, 0);
}

TEST(RecordDatabaseRoundTrip, AfterOtherBytes)
{
    CByteVectorDevice device(std::vector<uint8_t>(300, 0xAB));
    RoundTrip(&device, 300);
    // The bytes ahead of the base belong to someone else and must come through creation, growth
    // and reopening unchanged.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(device.Bytes()[static_cast<size_t>(i)], 0xAB);
}

TEST(RecordDatabaseRoundTrip, OnADiskFile)
{
    CTestDirectory dir;
    CStorageFile file(dir.File("doc.db").c_str());
    ASSERT_EQ(file.Create(), 0);
    RoundTrip(&file, 0);
}

TEST(RecordDatabaseRoundTrip, OnAByteRangeOfAnotherFile)
{
    CTestDirectory dir;
    const std::string host = dir.Make("project.bin", std::vector<uint8_t>(512, 0x77));
    CStorageFile parent(host.c_str());
    CStorageFile range(&parent);
    // The range starts behind the 512 host bytes and has no fixed end, so the database can grow
    // the host file.
    range.SetRange(512, -1);
    RoundTrip(&range, 0);
    parent.Close();
    const std::vector<uint8_t> bytes = dir.Contents(host);
    ASSERT_GT(bytes.size(), 512u);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(bytes[i], 0x77);
    EXPECT_EQ(bytes[512], 16);  // the database's header starts the range
}

// Flush leaves nothing in a device's keeping: what a caller copies right after it is the whole
// database, headers included, and a write the device deferred and could not make is answered.
TEST(RecordDatabaseFlush, WritesTheHeadersThroughToTheFile)
{
    struct Case {
        const char* name;
        bool view;
    };
    for (const Case c : {Case{"file", false}, Case{"byte range", true}}) {
        SCOPED_TRACE(c.name);
        CTestDirectory dir;
        const std::string path = dir.File("doc.db");
        CStorageFile file(path.c_str());
        file.SetOpenMode(CStorageFile::DefaultMode);  // buffered: writes wait in its window
        ASSERT_EQ(file.Create(), 0);
        CStorageFile range(&file);
        // The range begins at offset 0, so the same header offsets hold for both cases.
        range.SetRange(0, -1);
        CBlobDatabase db(c.view ? static_cast<CStorageDevice*>(&range) : &file, FALSE);
        ASSERT_EQ(db.CreateNew(0), 0);
        ASSERT_EQ(db.Add(1, PatternBytes(3, 40)), 1);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
        const std::vector<uint8_t> copied = dir.Contents(path);  // the file still open
        // The two headers take 18 + 6 = 24 bytes. The data end follows the length word and data
        // start, at 2 + 4 = 6, and the first page follows the second length word, at 18 + 2 = 20.
        ASSERT_GE(copied.size(), 24u);
        EXPECT_EQ(GetWord(copied.data()), 16);
        EXPECT_EQ(GetLong(copied.data() + 6), static_cast<LONG>(copied.size()));  // data end
        EXPECT_EQ(GetLong(copied.data() + 20), 32);                               // first index page
        file.Close();
    }
}

TEST(RecordDatabaseFlush, AnswersADeferredWriteThatFailed)
{
    // The writes themselves succeed and just the device's Flush fails, as with a buffer that could
    // not be emptied. Close therefore answers 0, and the database's Flush must pass the device's
    // error on.
    struct DeferringDevice : CByteVectorDevice {
        ERRORCODE Flush() override { return ERRORCODE_ShortWrite; }
    } device;
    CBlobDatabase db(&device, FALSE);
    ASSERT_EQ(db.CreateNew(0), 0);
    ASSERT_EQ(db.Add(1, {1}), 1);
    ASSERT_EQ(db.Close(), 0);
    EXPECT_EQ(db.Flush(FALSE), ERRORCODE_ShortWrite);
}

}  // namespace
