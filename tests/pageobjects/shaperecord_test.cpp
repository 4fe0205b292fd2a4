/*
 * Checks shape records: a named outline with a box and a use count, stored in a document database
 * and shared by name. The first test writes a record to memory, compares it byte by byte and reads
 * it back. The second goes through the database functions, adding references and releasing them
 * until the record is gone. Both rely on the fixture, which registers the record type and creates
 * the directory that names are looked up in.
 */
#include "pageobjects/shaperecord.h"

#include <gtest/gtest.h>

#include "pageobjects/shapeobject.h"

#include <memory>

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Triangle(CPathObject& path)
{
    path.MoveTo(0, 0);
    path.LineTo(FIXED_ONE, 0);
    path.LineTo(0, FIXED_ONE);
    path.AddClose();
    path.AddEnd();
}

struct ShapeRecords : ::testing::Test {
    // The database works on this device, so the device is declared first and is destroyed after
    // it.
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CDocumentDirectory* directory = nullptr;

    void SetUp() override
    {
        RegisterShapeRecordType();
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db->CreateNew(0), 0);
        ReleaseRecord(db->NewRecord(1, 0));
        directory = static_cast<CDocumentDirectory*>(db->NewRecord(2, 0));
        ASSERT_NE(directory, nullptr);
    }
    void TearDown() override
    {
        // The directory is held for the whole test and released while the database still exists.
        // The creator and the reader are program-wide and are cleared for later tests.
        ReleaseRecord(directory);
        CDocumentDatabase::SetDefaultRecordCreator(CShapeRecord::kType, nullptr);
        SetShapeRecordReader(nullptr);
    }
    int16_t Uses(LONG number)
    {
        // The cast gives null when there is no shape record under the number, and the result is
        // then -1, which no live use count here equals.
        auto* shape = dynamic_cast<CShapeRecord*>(db->LockRecord(number, nullptr, CShapeRecord::kType));
        const int16_t uses = shape ? shape->m_useCount : -1;
        ReleaseRecord(shape);
        return uses;
    }
};

TEST_F(ShapeRecords, GoldenStoredFormAndTheUnitSquare)
{
    CPathObject triangle;
    Triangle(triangle);
    const RECT box{0, 0, 0, 2 * FIXED_ONE};  // empty across
    const ShapeDescription description{"Tri", &triangle, &box};
    CDatabaseRecord* made = nullptr;
    ASSERT_EQ(
        CreateShapeRecord(20, CShapeRecord::kType, db.get(), reinterpret_cast<LPARAM>(&description), nullptr, &made),
        0);
    // The record was made directly and not through the database, so the test owns it.
    std::unique_ptr<CShapeRecord> shape(static_cast<CShapeRecord*>(made));
    shape->m_useCount = 2;
    CByteVectorDevice out;
    ASSERT_EQ(shape->Write(&out), 0);

    // The first block holds 2 bytes of use count and 16 of box, which makes 18. The name's length
    // of 4 includes the closing zero.
    Bytes golden = {
        0x12, 0x00, 0x02, 0x00,                          // block of 18: use count 2
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // box left, top
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,  // right, bottom
        0x04, 0x00, 'T',  'r',  'i',  0x00,
    };
    CByteVectorDevice pathBytes;
    ASSERT_EQ(triangle.Write(&pathBytes), 0);
    // The path writes its own part, so these bytes do not depend on how an outline is stored.
    golden.insert(golden.end(), pathBytes.Bytes().begin(), pathBytes.Bytes().end());
    EXPECT_TRUE(BytesEqual(out.Bytes(), golden));
    EXPECT_EQ(shape->GetStoredSize(&out), static_cast<LONG>(golden.size()));

    CShapeRecord back(20, db.get(), CShapeRecord::kType, nullptr, 0);
    CByteVectorDevice in(golden);
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_STREQ(back.m_name.Get(), "Tri");
    EXPECT_EQ(back.m_outline.GetWordCount(), triangle.GetWordCount());
    // The stored box has no width, so reading replaces it as a whole with the unit square: bottom
    // was 2 and becomes 1.
    EXPECT_EQ(back.m_box.right, FIXED_ONE);
    EXPECT_EQ(back.m_box.bottom, FIXED_ONE);

    // A box with size keeps it; a cut outline is the path's error and the box stays as read.
    golden[14] = 0x03;
    // Byte 14 belongs to the right edge, which starts at byte 12, and 0x03 there makes it 0x30000,
    // or 3 units.
    CByteVectorDevice sized(golden);
    ASSERT_EQ(back.Read(&sized), 0);
    EXPECT_EQ(back.m_box.right, 3 * FIXED_ONE);
    Bytes cut(golden.begin(), golden.end() - 6);
    CByteVectorDevice damaged(cut);
    EXPECT_NE(back.Read(&damaged), 0);
}

TEST_F(ShapeRecords, SharedByNameWithUseCounts)
{
    CPathObject triangle;
    Triangle(triangle);
    const RECT box{0, 0, FIXED_ONE, FIXED_ONE};
    const LONG tri = AddShapeRecordRef(db.get(), ShapeDescription{"Triangle", &triangle, &box});
    ASSERT_NE(tri, 0);
    // A known name only adds a use, so neither outline nor box is needed. Names differ by case, so
    // "triangle" gets a record of its own.
    EXPECT_EQ(AddShapeRecordRef(db.get(), ShapeDescription{"Triangle", nullptr, nullptr}), tri);
    const LONG lower = AddShapeRecordRef(db.get(), ShapeDescription{"triangle", &triangle, nullptr});
    EXPECT_NE(lower, tri);
    EXPECT_EQ(Uses(tri), 2);
    EXPECT_EQ(directory->FindShapeByName("Triangle"), tri);

    // What the drawn shapes read through the installed reader.
    CPathObject outline;
    RECT read{};
    // Room for four characters and the closing zero, so the name comes back cut to "Tria".
    char name[5];
    ASSERT_EQ(ReadShapeRecord(db.get(), tri, &outline, &read, name, sizeof name), 0);
    EXPECT_EQ(outline.GetWordCount(), triangle.GetWordCount());
    EXPECT_EQ(read.right, FIXED_ONE);
    EXPECT_STREQ(name, "Tria");

    EXPECT_EQ(AddRefShapeRecord(db.get(), tri), 0);
    // The two adds and the extra reference make three uses. The third release removes the record
    // and its name, and "triangle" stays.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReleaseShapeRecord(db.get(), tri), 0);
    EXPECT_EQ(Uses(tri), -1);
    EXPECT_EQ(directory->FindShapeByName("Triangle"), 0);
    EXPECT_EQ(directory->FindShapeByName("triangle"), lower);
    EXPECT_NE(ReadShapeRecord(db.get(), tri, &outline, &read, name, sizeof name), 0);
}

}  // namespace
