// Damaged database files: each opens with an error, or its check answers one for the damaged
// records, without crashing, without running round a circle and without writing a byte.
#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <functional>
#include <map>

#include "storage/arrayrecord.h"
#include "storage/byteorder.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/failing_device.h"

namespace {

// Blob records of types 1 to 8 and the 4-byte array records of types 18 and 19.
class CMixedDatabase : public CBlobDatabase {
public:
    explicit CMixedDatabase(CStorageDevice* device) : CBlobDatabase(device, FALSE)
    {
        RegisterCreator(18, &CreateRecordOf<CLongArrayRecord>);
        RegisterCreator(19, &CreateRecordOf<CArrayBlockRecord>);
    }
};

// A plain database of a few blob records (one deleted, leaving a free block) and an array of
// two blocks; where its parts lie, for the damage to be done.
struct SoundFile {
    std::vector<uint8_t> bytes;
    LONG head = 0, firstBlock = 0, secondBlock = 0;
    CDatabaseFileFacts facts;

    SoundFile()
    {
        CByteVectorDevice device;
        CMixedDatabase db(&device);
        EXPECT_EQ(db.CreateNew(0), 0);
        for (LONG i = 1; i <= 5; ++i)
            EXPECT_EQ(db.Add(1, PatternBytes(i, 30)), i);
        auto* array = static_cast<CArrayRecord*>(db.NewRecord(18, 0));
        head = array->GetNumber();
        for (DWORD v = 0; v < 2100; ++v)
            array->InsertElements(array->GetCount(), &v, 1);
        firstBlock = array->GetFirstBlock();
        secondBlock = array->FirstBlock()->m_next;
        ReleaseRecord(array, TRUE);
        EXPECT_EQ(db.Close(), 0);
        EXPECT_EQ(db.Flush(FALSE), 0);
        // A free block between records, written at the next close.
        EXPECT_EQ(device.Seek(0, 0), 0);
        CMixedDatabase again(&device);
        EXPECT_EQ(again.Open(TRUE, FALSE), 0);
        EXPECT_EQ(again.DeleteRecordByNumber(3, -1), 0);
        EXPECT_EQ(again.Close(), 0);
        EXPECT_EQ(again.Flush(FALSE), 0);
        bytes = device.Bytes();
        facts = CheckDatabaseBytes(bytes, false);
        EXPECT_EQ(facts.problems, "");
    }
    LONG Position(LONG number) const { return facts.records.at(number).second; }
    LONG EntryAt(LONG number) const
    {
        // Page 0's slot 0 holds the first entry block; entries are 6 bytes.
        const LONG page = GetLong(bytes.data() + 20);
        return GetLong(bytes.data() + page + 4) + (number - 1) * 6;
    }
};

struct Damage {
    const char* name;
    std::function<void(const SoundFile& sound, std::vector<uint8_t>& bytes)> apply;
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

void Put(std::vector<uint8_t>& bytes, LONG at, LONG value) { PutLong(bytes.data() + at, value); }

std::string DamageName(const ::testing::TestParamInfo<Damage>& info) { return info.param.name; }

const Damage kDamages[] = {
    {"DataEndPastTheFile", [](const SoundFile&, std::vector<uint8_t>& b) { Put(b, 6, 0x7FFFFFF0); }},
    {"DataStartInsideTheHeader", [](const SoundFile&, std::vector<uint8_t>& b) { Put(b, 2, 4); }},
    {"FreeListRunningInACircle",
     [](const SoundFile&, std::vector<uint8_t>& b) { Put(b, GetLong(b.data() + 10) + 4, GetLong(b.data() + 10)); }},
    {"FreeListHeadAtARecord", [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, 10, s.Position(2) - 8); }},
    {"BlockOfKindZero",
     [](const SoundFile& s, std::vector<uint8_t>& b) { b[static_cast<size_t>(s.Position(2) - 8)] = 0; }},
    {"BlockPastTheDataEnd",
     [](const SoundFile& s, std::vector<uint8_t>& b) {
         const size_t at = static_cast<size_t>(s.Position(2) - 8);
         b[at + 1] = b[at + 2] = b[at + 3] = 0x7F;
     }},
    {"FirstPagePastTheFile", [](const SoundFile&, std::vector<uint8_t>& b) { Put(b, 20, 0x7FFFFF00); }},
    {"PageThatIsItsOwnNext",
     [](const SoundFile&, std::vector<uint8_t>& b) { Put(b, GetLong(b.data() + 20), GetLong(b.data() + 20)); }},
    {"EntryBlockSlotAtARecord",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, GetLong(b.data() + 20) + 4, s.Position(1)); }},
    {"EntryPastTheFile", [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.EntryAt(4) + 2, 0x7FFFFF00); }},
    {"EntryAtAnotherRecordsBlock",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.EntryAt(4) + 2, s.Position(5)); }},
    {"ArrayHeadWhoseFirstBlockIsTheHead",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.Position(s.head) + 2 + 12, s.head); }},
    {"ArrayBlockThatIsItsOwnNext",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.Position(s.secondBlock) + 2 + 8, s.secondBlock); }},
    {"ArrayBlocksRunningInACircle",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.Position(s.secondBlock) + 2 + 8, s.firstBlock); }},
    {"ArrayBlockOfAnotherElementSize",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.Position(s.firstBlock) + 2, 8); }},
    {"ArrayBlockCountPastTheBlock",
     [](const SoundFile& s, std::vector<uint8_t>& b) { Put(b, s.Position(s.firstBlock) + 2 + 4, 0x40000001); }},
};

struct DamagedDatabase : ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabase, IsRefusedWithoutAWrite)
{
    static const SoundFile sound;
    std::vector<uint8_t> bytes = sound.bytes;
    GetParam().apply(sound, bytes);
    ASSERT_NE(bytes, sound.bytes);
    CByteVectorDevice inner(bytes);
    CFailingDevice device(&inner);
    {
        CMixedDatabase db(&device);
        const ERRORCODE opened = db.Open(FALSE, FALSE);
        const ERRORCODE checked = opened == 0 ? db.CheckAll() : 0;
        EXPECT_TRUE(opened != 0 || checked != 0) << "the damage went unnoticed";
    }
    EXPECT_EQ(device.Writes(), 0);
    EXPECT_EQ(inner.Bytes(), bytes);
}

// The records a program can still read out of a damaged file, by the repair's road.
std::map<LONG, std::vector<uint8_t>> Readable(CMixedDatabase& db)
{
    std::map<LONG, std::vector<uint8_t>> records;
    db.ForEachReadableRecord([&](LONG number, CDatabaseRecord* record) {
        if (auto* blob = dynamic_cast<CBlobRecord*>(record))
            records[number] = blob->m_data;
        else
            records[number] = {};
    });
    return records;
}

TEST_P(DamagedDatabase, IsRepairedKeepingEveryRecordItCanStillRead)
{
    static const SoundFile sound;
    std::vector<uint8_t> bytes = sound.bytes;
    GetParam().apply(sound, bytes);
    CByteVectorDevice device(bytes);
    std::map<LONG, std::vector<uint8_t>> readable;
    {
        CMixedDatabase db(&device);
        ASSERT_EQ(db.OpenForRepair(), 0);
        readable = Readable(db);
        ASSERT_EQ(db.Repair(), 0);
        // What is left is damage inside a record's own data (an array's chain of blocks), which
        // its class reports and the database keeps as it is.
        std::vector<CDatabaseProblem> problems;
        db.CheckAll(&problems);
        for (const CDatabaseProblem& p : problems)
            EXPECT_TRUE(p.kind == CDatabaseProblem::kUnreadable || p.kind == CDatabaseProblem::kArrayChain)
                << "still damaged after the repair: kind " << int(p.kind) << " at " << p.position;
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    EXPECT_EQ(CheckDatabaseBytes(device.Bytes(), false).problems, "");
    ASSERT_EQ(device.Seek(0, 0), 0);
    CMixedDatabase db(&device);
    ASSERT_EQ(db.Open(TRUE, FALSE), 0);
    for (const auto& [number, data] : readable) {
        ERRORCODE err = 0;
        CDatabaseRecord* record = db.LockRecord(number, &err, -1, TRUE);
        ASSERT_NE(record, nullptr) << "record " << number << " lost: " << err;
        if (auto* blob = dynamic_cast<CBlobRecord*>(record)) {
            EXPECT_EQ(blob->m_data, data) << "record " << number;
        }
        ReleaseRecordReadOnly(record);
    }
    EXPECT_GE(readable.size(), sound.facts.records.size() - 2) << "the damage touched one record (or its block)";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDatabase, ::testing::ValuesIn(kDamages), DamageName);

// A database of 960 records in 15 entry blocks of one index page.
struct FullPage {
    static constexpr LONG kCount = 960;
    std::vector<uint8_t> bytes;
    CDatabaseFileFacts facts;
    FullPage()
    {
        CByteVectorDevice device;
        CMixedDatabase db(&device);
        EXPECT_EQ(db.CreateNew(0), 0);
        for (LONG n = 1; n <= kCount; ++n)
            EXPECT_EQ(db.Add(1, PatternBytes(n, static_cast<size_t>(4 + n % 20))), n);
        EXPECT_EQ(db.Close(), 0);
        EXPECT_EQ(db.Flush(FALSE), 0);
        bytes = device.Bytes();
        facts = CheckDatabaseBytes(bytes, false);
        EXPECT_EQ(facts.problems, "");
    }
    // The header position of the entry block in the page's slot.
    LONG EntryBlockHeader(int slot) const
    {
        const LONG page = GetLong(bytes.data() + 20);
        return GetLong(bytes.data() + page + 4 + slot * 4) - 8;
    }
};

// One wrong link in an entry block's header: the open goes ahead, the check reports the block,
// the records of the other blocks read as before, no new record takes the damaged block's slot,
// and the repair gives back all 960.
TEST(DamagedIndex, AnEntryBlockWithAWrongLinkIsReportedAndItsRecordsKept)
{
    const FullPage sound;
    std::vector<uint8_t> bytes = sound.bytes;
    const LONG damaged = sound.EntryBlockHeader(1);
    PutLong(bytes.data() + damaged + 4, 7);  // block 1 claims to be block 7
    CByteVectorDevice device(bytes);
    CMixedDatabase db(&device);
    ASSERT_EQ(db.Open(TRUE, FALSE), 0);
    std::vector<CDatabaseProblem> problems;
    EXPECT_NE(db.CheckAll(&problems), 0);
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const CDatabaseProblem& p) {
        return p.kind == CDatabaseProblem::kEntryBlock && p.position == damaged;
    })) << problems.size() << " problems, none of the entry block";
    for (LONG n = 1; n <= FullPage::kCount; ++n) {
        const bool inDamaged = n > 64 && n <= 128;
        ERRORCODE err = 0;
        CDatabaseRecord* record = db.LockRecord(n, &err, -1, TRUE);
        EXPECT_EQ(record == nullptr, inDamaged) << "record " << n << ": " << err;
        if (record) {
            EXPECT_EQ(static_cast<CBlobRecord*>(record)->m_data, PatternBytes(n, static_cast<size_t>(4 + n % 20)));
            ReleaseRecordReadOnly(record);
        } else {
            EXPECT_NE(err, ERRORCODE_NotFound) << "record " << n << " reported missing, not damaged";
        }
    }
    const std::vector<uint8_t> more{1, 2, 3};
    CDatabaseRecord* added = nullptr;
    const ERRORCODE add = db.NewRecord(1, reinterpret_cast<LPARAM>(&more), &added);
    if (add == 0) {
        EXPECT_GT(added->GetNumber(), FullPage::kCount) << "a new record took a damaged block's number";
        ReleaseRecord(added, TRUE);
    }
    ASSERT_EQ(db.Repair(), 0);
    EXPECT_EQ(db.CheckAll(), 0);
    for (LONG n = 1; n <= FullPage::kCount; ++n)
        ASSERT_EQ(db.Get(n), PatternBytes(n, static_cast<size_t>(4 + n % 20))) << "record " << n;
}

// One record's block size one more than it is: the checked open refuses the database, the
// repair's road reads every record of it, and the repair gives all of them back.
TEST(DamagedChain, ABlockSizeOffByOneIsReadRecordByRecordAndRepaired)
{
    const FullPage sound;
    std::vector<uint8_t> bytes = sound.bytes;
    const LONG header = sound.facts.records.at(300).second - 8;
    bytes[static_cast<size_t>(header) + 1] = static_cast<uint8_t>(bytes[static_cast<size_t>(header) + 1] + 1);
    CByteVectorDevice device(bytes);
    {
        CMixedDatabase db(&device);
        EXPECT_EQ(db.Open(TRUE, FALSE), ERRORCODE_BadChain);
    }
    ASSERT_EQ(device.Seek(0, 0), 0);
    CMixedDatabase db(&device);
    ASSERT_EQ(db.OpenForRepair(), 0);
    const std::map<LONG, std::vector<uint8_t>> readable = Readable(db);
    EXPECT_EQ(readable.size(), static_cast<size_t>(FullPage::kCount));
    for (const auto& [number, data] : readable)
        EXPECT_EQ(data, PatternBytes(number, static_cast<size_t>(4 + number % 20))) << number;
    std::vector<CDatabaseProblem> problems;
    EXPECT_NE(db.CheckAll(&problems), 0);
    ASSERT_EQ(db.Repair(), 0);
    ASSERT_EQ(db.Close(), 0);
    ASSERT_EQ(db.Flush(FALSE), 0);
    ASSERT_EQ(device.Seek(0, 0), 0);
    CMixedDatabase again(&device);
    ASSERT_EQ(again.Open(TRUE, FALSE), 0);
    EXPECT_EQ(again.CheckAll(), 0);
    for (LONG n = 1; n <= FullPage::kCount; ++n)
        ASSERT_EQ(again.Get(n), PatternBytes(n, static_cast<size_t>(4 + n % 20))) << "record " << n;
}

TEST(SoundDatabase, ChecksCleanWithoutAWrite)
{
    const SoundFile sound;
    CByteVectorDevice inner(sound.bytes);
    CFailingDevice device(&inner);
    {
        CMixedDatabase db(&device);
        ASSERT_EQ(db.Open(FALSE, FALSE), 0);
        EXPECT_EQ(db.CheckAll(), 0);
        EXPECT_EQ(db.Get(5), PatternBytes(5, 30));
    }
    EXPECT_EQ(device.Writes(), 0);
}

}  // namespace
