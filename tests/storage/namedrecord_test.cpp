/*
 * Checks font faces and inset layouts kept as named, use-counted records, and the arithmetic that
 * places an inset in a frame. The fixture tests call functions that take the database with a name
 * or record number, then confirm the outcome in the locked record and in the directory, which
 * stays locked from SetUp to TearDown. The stored-form tests work without the fixture: they write
 * a record to a byte device, compare it with fixed bytes, read those back, then damage a length or
 * count byte. The placement test runs a table of cases against one frame.
 */
#include "storage/namedrecord.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"
#include "storage/facerecord.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct SharedRecords : ::testing::Test {
    // Declared before db, which is given its address: members are destroyed in reverse order, so
    // the database goes first.
    CByteVectorDevice device;
    CDocumentDatabase db{&device, nullptr};
    CDocumentDirectory* directory = nullptr;

    void SetUp() override
    {
        // Type 1 needs its creator before the first NewRecord(1, 0) below.
        db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db.CreateNew(0), 0);
        ReleaseRecord(db.NewRecord(1, 0));
        directory = static_cast<CDocumentDirectory*>(db.NewRecord(2, 0));
        ASSERT_NE(directory, nullptr);
    }
    void TearDown() override { ReleaseRecord(directory, TRUE); }

    // Null covers both a record that cannot be locked as type 3 and one of another class. The
    // caller must release a face it gets.
    CFaceRecord* Face(LONG number) { return dynamic_cast<CFaceRecord*>(db.LockRecord(number, nullptr, 3)); }
    // Counts do not go below 0, so {-1, -1} is no real pair and tells a test that the face is
    // gone. The counts are copied while the record is still locked.
    std::pair<LONG, LONG> Counts(LONG number)
    {
        CFaceRecord* face = Face(number);
        if (!face)
            return {-1, -1};
        std::pair<LONG, LONG> counts{face->m_firstUses, face->m_secondUses};
        ReleaseRecord(face);
        return counts;
    }
    // Answers -1 once the layout is gone, as Counts does for faces.
    int16_t LayoutUses(LONG number)
    {
        auto* layout = dynamic_cast<CInsetLayoutRecord*>(db.LockRecord(number, nullptr, 8));
        if (!layout)
            return -1;
        const int16_t uses = layout->m_useCount;
        ReleaseRecord(layout);
        return uses;
    }
};

TEST(FaceRecord, GoldenStoredForm)
{
    CByteVectorDevice scratch;
    CDocumentDatabase db{&scratch, nullptr};
    CDatabaseRecord* made = nullptr;
    ASSERT_EQ(CreateFaceRecord(9, 3, &db, reinterpret_cast<LPARAM>("Tiempo"), nullptr, &made), 0);
    // This face comes straight from CreateFaceRecord and not from a database lock, so the test
    // owns it and deletes it.
    std::unique_ptr<CFaceRecord> face(static_cast<CFaceRecord*>(made));
    face->m_firstUses = 2;
    // Four different byte values, so a wrong byte order would show in the stored form.
    face->m_secondUses = 0x01020304;
    CByteVectorDevice device;
    ASSERT_EQ(face->Write(&device), 0);
    const Bytes golden = {
        0x0A, 0x00,              // block of 10 bytes
        0x02, 0x00, 0x00, 0x00,  // first use count
        0x04, 0x03, 0x02, 0x01,  // second use count
        0xFF, 0xFF,              // font-list index not looked up yet
        0x07, 0x00, 'T',  'i',  'e', 'm', 'p', 'o', 0x00,
    };
    EXPECT_TRUE(BytesEqual(device.Bytes(), golden));
    // 2 bytes of block size, 10 of block, 2 of name length and 7 of name with its final 0 make 21.
    EXPECT_EQ(face->GetStoredSize(&device), static_cast<LONG>(golden.size()));

    CFaceRecord back(9, &db, 3, nullptr, 0);
    CByteVectorDevice in(golden);
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_STREQ(back.m_name.Get(), "Tiempo");
    EXPECT_EQ(back.m_fontIndex, -1);
    CByteVectorDevice again;
    ASSERT_EQ(back.Write(&again), 0);
    EXPECT_TRUE(BytesEqual(again.Bytes(), golden));

    // A damaged name length runs into the end of the data: the read fails and keeps the record.
    Bytes cut = golden;
    // Offset 12 is the low byte of the name length, after the size word and the 10-byte block. The
    // length turns from 7 into 64 with only 7 bytes left to read.
    cut[12] = 0x40;
    CByteVectorDevice damaged(cut);
    EXPECT_EQ(back.Read(&damaged), ERRORCODE_ShortRead);
    EXPECT_STREQ(back.m_name.Get(), "Tiempo");
}

TEST_F(SharedRecords, FacesFoundOrMadeByName)
{
    ERRORCODE error = -1;
    const LONG tiempo = AddFontFaceRef(&db, "Tiempo", 0, &error);
    ASSERT_NE(tiempo, 0);
    EXPECT_EQ(error, 0);
    // Use kind 0 raises the first count and kind 1 the second, on the same record, which gives {1,
    // 1} below.
    EXPECT_EQ(AddFontFaceRef(&db, "Tiempo", 1, &error), tiempo);
    // Names are compared with case, so this makes a second face.
    const LONG other = AddFontFaceRef(&db, "tiempo", 0, &error);
    EXPECT_NE(other, tiempo);
    EXPECT_EQ(Counts(tiempo), (std::pair<LONG, LONG>{1, 1}));
    EXPECT_EQ(directory->GetFaceCount(), 2);

    char name[4];
    // Four bytes hold three characters and the final 0. A cut name still answers 0, so the result
    // does not tell the caller about it.
    EXPECT_EQ(GetFontFaceName(&db, tiempo, name, sizeof name), 0);
    EXPECT_STREQ(name, "Tie");  // cut to the buffer
    // Record number 0 names no face. The buffer is emptied as well, so the earlier "Tie" does not
    // remain in it.
    EXPECT_EQ(GetFontFaceName(&db, 0, name, sizeof name), ERRORCODE_OutOfRange);
    EXPECT_STREQ(name, "");

    // Uses go down per kind and never below 0; the face goes when both counts are 0.
    EXPECT_EQ(ReleaseFontFace(&db, tiempo, 1), 0);
    EXPECT_EQ(ReleaseFontFace(&db, tiempo, 1), 0);
    EXPECT_EQ(Counts(tiempo), (std::pair<LONG, LONG>{1, 0}));
    // The first count goes from 1 to 2, then two releases take it to 0. The second is already 0,
    // so the last release removes the record.
    EXPECT_EQ(AddRefFontFace(&db, tiempo, 0), 0);
    EXPECT_EQ(ReleaseFontFace(&db, tiempo, 0), 0);
    EXPECT_EQ(ReleaseFontFace(&db, tiempo, 0), 0);
    EXPECT_EQ(Counts(tiempo), (std::pair<LONG, LONG>{-1, -1}));
    EXPECT_EQ(directory->GetFaceCount(), 1);
    // The directory entry went with the record, and the remaining face is now at index 0.
    EXPECT_EQ(directory->GetFaceEntry(0), other);
    EXPECT_EQ(directory->FindFaceByName("Tiempo"), 0);
}

TEST_F(SharedRecords, FaceCountsOfEachUseKind)
{
    CFaceRecord* face = Face(AddFontFaceRef(&db, "Sans", 0, nullptr));
    ASSERT_NE(face, nullptr);
    // The answer is the sum of both counts. Reaching 0 here leaves the locked record usable;
    // removal was seen only through ReleaseFontFace.
    EXPECT_EQ(face->Release(0), 0);
    EXPECT_EQ(face->AddRef(0), 1);
    EXPECT_EQ(face->Release(1), 1);  // the second count was 0 and stays so
    EXPECT_EQ(face->m_firstUses, 1);
    EXPECT_EQ(face->m_secondUses, 0);
    // Kind 7 counts as a second use, like kind 1: 1 + 1 gives 2.
    EXPECT_EQ(face->AddRef(7), 2);
    EXPECT_EQ(face->m_secondUses, 1);
    ReleaseRecord(face);
}

TEST_F(SharedRecords, LayoutsFoundByKindAndName)
{
    const InsetArea areas[] = {
        {0x0080, 0, 0, 1000, 500, {3, 4}},
        {0x0004, 100, 500, 50, 50, {0, 0}},
    };
    const LONG card = AddLayoutRecordRef(&db, "Card", 1, areas, 2);
    ASSERT_NE(card, 0);
    // Name and kind match, so the existing layout gains a use and the areas passed are ignored: it
    // still has 2 below, although 0 are given here.
    EXPECT_EQ(AddLayoutRecordRef(&db, "Card", 1, areas, 0), card);
    const LONG otherKind = AddLayoutRecordRef(&db, "Card", 2, areas, 1);
    EXPECT_NE(otherKind, card);
    EXPECT_EQ(LayoutUses(card), 2);

    auto* layout = dynamic_cast<CInsetLayoutRecord*>(db.LockRecord(card, nullptr, 8));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->m_kind, 1);
    ASSERT_EQ(layout->m_areas.GetCount(), 2);
    const InsetArea& second = static_cast<CInsetAreaNode*>(layout->m_areas.GetTail())->m_area;
    EXPECT_EQ(second.m_flags, 0x0004);
    EXPECT_EQ(second.m_top, 500);
    // Areas built from a list have their reserved words 0.
    EXPECT_EQ(static_cast<CInsetAreaNode*>(layout->m_areas.GetHead())->m_area.m_reserved[0], 0);
    ReleaseRecord(layout);

    // Two uses were added, so the first release leaves 1 and the second removes the record and its
    // directory entry. The layout of the same name with kind 2 stays.
    EXPECT_EQ(ReleaseLayoutRecord(&db, card), 0);
    EXPECT_EQ(LayoutUses(card), 1);
    EXPECT_EQ(ReleaseLayoutRecord(&db, card), 0);
    EXPECT_EQ(LayoutUses(card), -1);
    EXPECT_EQ(directory->FindLayout("Card", 1), 0);
    EXPECT_EQ(directory->FindLayout("Card", 2), otherKind);
    // Releasing record number 0 is accepted and does nothing, whereas GetFontFaceName treats 0 as
    // an error.
    EXPECT_EQ(ReleaseLayoutRecord(&db, 0), 0);
}

TEST(InsetLayoutRecord, StoredFormRoundTrips)
{
    CByteVectorDevice scratch;
    CDocumentDatabase db{&scratch, nullptr};
    CInsetLayoutRecord layout(5, &db, 8, nullptr, 0);
    layout.m_useCount = 3;
    layout.m_kind = 2;
    ASSERT_EQ(layout.SetName("Ab"), 0);
    // An appended area keeps its reserved words, unlike areas built from a list. Each value takes
    // 16 bits, so -1 is stored as FF FF and -7 as F9 FF.
    ASSERT_EQ(layout.AppendArea({0x1234, -1, 2, 1000, 999, {7, -7}}), 0);
    CByteVectorDevice device;
    ASSERT_EQ(layout.Write(&device), 0);
    const Bytes golden = {
        0x03, 0x00, 0x02, 0x00,        // use count, kind
        0x03, 0x00, 'A',  'b',  0x00,  // name
        0x01, 0x00,                    // one area
        0x34, 0x12, 0xFF, 0xFF, 0x02, 0x00, 0xE8, 0x03, 0xE7, 0x03, 0x07, 0x00, 0xF9, 0xFF,
    };
    EXPECT_TRUE(BytesEqual(device.Bytes(), golden));
    EXPECT_EQ(layout.GetStoredSize(&device), static_cast<LONG>(golden.size()));

    CInsetLayoutRecord back(5, &db, 8, nullptr, 0);
    CByteVectorDevice in(golden);
    ASSERT_EQ(back.Read(&in), 0);
    CByteVectorDevice again;
    ASSERT_EQ(back.Write(&again), 0);
    EXPECT_TRUE(BytesEqual(again.Bytes(), golden));

    // An area count past the data: the read fails and the record keeps what it had.
    Bytes damaged = golden;
    // Offset 9 is the low byte of the area count, after 4 bytes of counts and 5 of name. It now
    // claims 32 areas of 14 bytes, with data for one.
    damaged[9] = 0x20;
    CByteVectorDevice bad(damaged);
    EXPECT_EQ(back.Read(&bad), ERRORCODE_ShortRead);
    EXPECT_EQ(back.m_areas.GetCount(), 1);
    EXPECT_EQ(back.m_useCount, 3);
}

TEST(InsetPlacement, Table)
{
    struct Case {
        const char* what;
        // Extents are thousandths of the frame: 500 of 2000 wide is 1000. With bit 0x0004 they
        // also size the result as a percentage of the item, so 50 makes a 600 x 300 item 300 x
        // 150.
        InsetArea area;
        // With 0 for both there is no aspect to keep, and the area alone gives the size.
        LONG itemWidth, itemHeight;
        // 0x000C mirrors about the middle of the frame in both directions: left 900 becomes right
        // 1000 + 3000 - 900 = 3100.
        WORD mirror;
        RECT expected;
        WORD bits = 0;
    };
    // Set when the result passes the frame on that axis, at either side: 500 to 3500 against 1000
    // to 3000 gives H.
    constexpr WORD H = INSET_RESULT_BEYOND_H, V = INSET_RESULT_BEYOND_V;
    // Frame (1000, 2000) - (3000, 3000): 2000 wide, 1000 high.
    const Case cases[] = {
        {"full area, no item: centred", {0, 0, 0, 1000, 1000}, 0, 0, 0, {1000, 2000, 3000, 3000}},
        {"item keeps its aspect, centred in the area", {0, 0, 0, 1000, 1000}, 100, 100, 0, {1500, 2000, 2500, 3000}},
        {"wide item narrows the height", {0, 0, 0, 500, 1000}, 400, 100, 0, {1000, 2375, 2000, 2625}},
        {"left and right together stretch", {0x0180, 0, 0, 500, 1000}, 100, 100, 0, {1000, 2000, 2000, 3000}},
        {"right edge", {0x0100, 0, 0, 500, 1000}, 100, 100, 0, {1000, 2000, 2000, 3000}},
        {"top edge", {0x0200, 0, 0, 1000, 1000}, 400, 100, 0, {1000, 2000, 3000, 2500}},
        {"bottom edge", {0x0400, 0, 0, 1000, 1000}, 400, 100, 0, {1000, 2500, 3000, 3000}},
        {"size from the item: half size, centred in the frame",
         {0x0064, 0, 0, 50, 50},
         600,
         300,
         0,
         {1850, 2425, 2150, 2575}},
        // The edges still make the area box, whose centre is then near the top-left corner.
        {"size from the item, centred in the area",
         {0x0004, 0, 0, 50, 50},
         600,
         300,
         0,
         {900, 1950, 1200, 2100},
         H | V},
        {"mirrored, still beyond both ways", {0x0004, 0, 0, 50, 50}, 600, 300, 0x000C, {2800, 2900, 3100, 3050}, H | V},
        {"wider than the frame", {0x0064, 0, 0, 100, 100}, 3000, 100, 0, {500, 2450, 3500, 2550}, H},
        {"higher than the frame", {0x0064, 0, 0, 100, 100}, 100, 1500, 0, {1950, 1750, 2050, 3250}, V},
        {"square reaching past the left side", {0x0880, 0, 0, 100, 1000}, 0, 0, 0, {200, 2000, 1200, 3000}, H},
        {"centred in the whole frame", {0x0060, 0, 0, 250, 250}, 0, 0, 0, {1750, 2375, 2250, 2625}},
        {"square keeping the right edge", {0x0880, 0, 0, 1000, 500}, 0, 0, 0, {2500, 2000, 3000, 2500}},
        {"square keeping the left edge decides", {0x1880, 0, 0, 1000, 500}, 0, 0, 0, {1000, 2000, 1500, 2500}},
        {"mirrored both ways", {0x0280, 0, 0, 250, 1000}, 100, 100, 0x000C, {2500, 2500, 3000, 3000}},
        {"odd centre halves toward zero", {0, 0, 0, 1, 1}, 0, 0, 0, {1000, 2000, 1002, 2001}},
    };
    for (const Case& c : cases) {
        // Starts as zeros, which no row expects, so a callback that is never called fails the row.
        RECT got{};
        // The rectangle arrives through the callback and the overrun bits as the return value. The
        // lambda captures nothing, so the address of got travels in the context argument.
        const WORD bits = ComputeInsetPlacement(
            RECT{1000, 2000, 3000, 3000}, c.itemWidth, c.itemHeight, c.area, c.mirror,
            [](const RECT* r, LPARAM context) { *reinterpret_cast<RECT*>(context) = *r; },
            reinterpret_cast<LPARAM>(&got));
        EXPECT_EQ(bits, c.bits) << c.what;
        EXPECT_EQ(got.left, c.expected.left) << c.what;
        EXPECT_EQ(got.top, c.expected.top) << c.what;
        EXPECT_EQ(got.right, c.expected.right) << c.what;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.what;
    }
}

}  // namespace
