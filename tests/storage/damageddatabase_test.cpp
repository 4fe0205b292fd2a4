// Damaged database files: each opens with an error, or its check answers one for the damaged
// records, without crashing, without running round a circle and without writing a byte.
#include <gtest/gtest.h>
#include <ostream>

#include <functional>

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

INSTANTIATE_TEST_SUITE_P(Files, DamagedDatabase, ::testing::ValuesIn(kDamages), DamageName);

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
