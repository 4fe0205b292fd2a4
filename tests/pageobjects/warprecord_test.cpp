/*
 * Checks the database record that keeps a named warp envelope and counts its users. One test
 * builds a record directly and compares its stored bytes and what is read back from them. The
 * other goes through the database, where a name leads to one shared record by way of the
 * directory, references raise its count and the last release removes it. The fixture supplies a
 * new database with its first record and the directory already in place.
 */
#include "pageobjects/warprecord.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/byteorder.h"
#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

namespace {

POINT P(int x, int y) { return POINT{x * FIXED_ONE, y * FIXED_ONE}; }

CWarpEnvelope Arch()
{
    CWarpEnvelope e;
    e.m_direction = WARP_VERTICAL;
    // The top starts and ends at y = 300, so the right and left sides must meet it there for the
    // envelope to be closed.
    e.m_sides[0].SetQuadratic(P(0, 300), P(500, -300), P(1000, 300));
    e.m_sides[1].SetLine(P(1000, 300), P(1000, 1000));
    e.m_sides[2].SetLine(P(1000, 1000), P(0, 1000));
    e.m_sides[3].SetLine(P(0, 1000), P(0, 300));
    return e;
}

struct WarpRecords : ::testing::Test {
    // Declared before the database, which holds a pointer to it, and therefore destroyed after it.
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CDocumentDirectory* directory = nullptr;

    void SetUp() override
    {
        RegisterWarpRecordType();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        directory = static_cast<CDocumentDirectory*>(db->NewRecord(2, 0));
        ASSERT_NE(directory, nullptr);
    }
    void TearDown() override
    {
        // The directory is given back while the database still exists. The default creator is
        // static and would outlast this fixture, so it is cleared for the tests that follow.
        ReleaseRecord(directory);
        CDocumentDatabase::SetDefaultRecordCreator(CWarpRecord::kType, nullptr);
    }
    // Returns the stored use count, or -1 when the number has no warp record. The record is locked
    // for the call only, and the count is read before the release.
    int16_t Uses(LONG number)
    {
        auto* warp = dynamic_cast<CWarpRecord*>(db->LockRecord(number, nullptr, CWarpRecord::kType));
        const int16_t uses = warp ? warp->m_useCount : -1;
        ReleaseRecord(warp);
        return uses;
    }
};

TEST_F(WarpRecords, StoredFormRoundTrips)
{
    const CWarpEnvelope arch = Arch();
    const WarpDescription description{"Arch", &arch};
    CDatabaseRecord* made = nullptr;
    ASSERT_EQ(
        CreateWarpRecord(20, CWarpRecord::kType, db.get(), reinterpret_cast<LPARAM>(&description), nullptr, &made), 0);
    // The record was made without going through NewRecord, so the test owns it and deletes it
    // itself.
    std::unique_ptr<CWarpRecord> warp(static_cast<CWarpRecord*>(made));
    warp->m_useCount = 3;
    CByteVectorDevice out;
    ASSERT_EQ(warp->Write(&out), 0);
    const std::vector<uint8_t>& bytes = out.Bytes();
    // A size word, a block of 140 bytes (use count 2, envelope 138), a length word and the name
    // with its closing zero.
    ASSERT_EQ(bytes.size(), 2u + 140u + 2u + 5u);
    EXPECT_EQ(GetWord(bytes.data()), 140);                               // the sized block
    EXPECT_EQ(GetWord(bytes.data() + 2), 3);                             // use count
    EXPECT_EQ(GetWord(bytes.data() + 4), WARP_VERTICAL);                 // direction
    EXPECT_EQ(GetWord(bytes.data() + 6), WARP_SIDE_QUADRATIC);           // top side
    // From the top side at 6, skips the kind word, the first point and the control point's x.
    EXPECT_EQ(GetLong(bytes.data() + 6 + 2 + 8 + 4), -300 * FIXED_ONE);  // its control point's y
    EXPECT_EQ(GetWord(bytes.data() + 142), 5);                           // name length with its zero
    EXPECT_EQ(warp->GetStoredSize(&out), static_cast<LONG>(bytes.size()));

    CWarpRecord back(20, db.get(), CWarpRecord::kType, nullptr, 0);
    CByteVectorDevice in(bytes);
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_STREQ(back.m_name.Get(), "Arch");
    EXPECT_EQ(back.m_useCount, 3);
    EXPECT_EQ(back.m_envelope.m_direction, WARP_VERTICAL);
    EXPECT_EQ(back.m_envelope.m_sides[0].m_points[1].y, -300 * FIXED_ONE);
    // Ends inside the 140-byte block, so the envelope is incomplete and the read must fail.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 60);
    CByteVectorDevice damaged(cut);
    EXPECT_NE(back.Read(&damaged), 0);
}

TEST_F(WarpRecords, SharedByNameWithUseCounts)
{
    const CWarpEnvelope arch = Arch();
    const LONG number = AddWarpRecordRef(db.get(), WarpDescription{"Arch", &arch});
    ASSERT_NE(number, 0);
    // No envelope is needed here: the name is found, so the existing record gains a reference.
    EXPECT_EQ(AddWarpRecordRef(db.get(), WarpDescription{"Arch", nullptr}), number);
    EXPECT_EQ(Uses(number), 2);
    EXPECT_EQ(directory->FindWarpByName("Arch"), number);

    CWarpShape shape;
    ASSERT_EQ(ReadWarpRecord(db.get(), number, shape), 0);
    EXPECT_EQ(shape.m_name, "Arch");
    EXPECT_EQ(shape.m_envelope.m_sides[0].m_kind, WARP_SIDE_QUADRATIC);
    EXPECT_FALSE(shape.IsStraight());

    EXPECT_EQ(AddRefWarpRecord(db.get(), number), 0);
    // Two references by name and one by number make three. The third release takes the count to
    // zero, which removes the record and its name.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReleaseWarpRecord(db.get(), number), 0);
    EXPECT_EQ(Uses(number), -1);
    EXPECT_EQ(directory->FindWarpByName("Arch"), 0);
    EXPECT_NE(ReadWarpRecord(db.get(), number, shape), 0);
}

}  // namespace
