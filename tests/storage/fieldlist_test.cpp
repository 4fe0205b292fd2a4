/*
 * Pins down the stored form of two record kinds, a list of named fields and a counted list of
 * numbers, and the behaviour of the field list in memory. The golden tests read or build a record,
 * write it to a memory device, compare the bytes, then read those bytes back and write them again
 * to show that the form is stable. Damaged input has to end in a particular error code for each
 * kind of damage. The list tests follow how ids are given out, freed and mapped from one list to
 * another.
 */
#include "storage/fieldlist.h"

#include <gtest/gtest.h>

#include "storage/documentdatabase.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The records need a database to be constructed with, but their bytes pass through separate
// devices, so this one is neither created nor opened.
struct FieldRecords : ::testing::Test {
    CByteVectorDevice scratch;
    CDocumentDatabase db{&scratch, nullptr};
};

std::vector<int16_t> Ids(const CSmartFieldList& list)
{
    std::vector<int16_t> ids;
    for (int i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(i)->m_id);
    return ids;
}

TEST_F(FieldRecords, FieldListGoldenFormAndVersions)
{
    // One item of version 2 (no stored category) and one of version 1.
    const Bytes stored = {
        0x06, 0x00, 0x02, 0x00, 0x05, 0x00, 0x01, 0x00,  // two items, reserved 5, record version 1
        0x08, 0x00, 0x01, 0x00, 0x03, 0x00, 0x09, 0x00, 0x02,
        0x00, 0x02, 0x00, 'N',  0x00, 0x00, 0x00,  // name "N", no second text
        0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x02, 0x00, 'M',  0x00, 0x01, 0x00, 0x00,  // name "M", empty second text
    };
    CSmartFieldListRecord record(4, &db, 12, nullptr, 0);
    CByteVectorDevice in(stored);
    ASSERT_EQ(record.Read(&in), 0);
    CSmartFieldList& list = record.GetList();
    ASSERT_EQ(list.GetCount(), 2);
    // The category is not in the stored bytes. Reading an item of version 2 supplies "Address" and
    // raises the item to version 3, while the item of version 1 stays without a category.
    EXPECT_STREQ(list.GetAt(0)->m_category.Get(), "Address");
    EXPECT_EQ(list.GetAt(0)->m_version, 3);
    EXPECT_EQ(list.GetAt(1)->m_category.Get(), nullptr);
    // Stored lengths include the terminator, so length 1 is an empty string and length 0 is no
    // string at all, which reads back as null.
    EXPECT_EQ(list.GetAt(1)->m_secondText.Get()[0], '\0');

    CByteVectorDevice out;
    ASSERT_EQ(record.Write(&out), 0);
    const Bytes
        golden =
            {
                0x06, 0x00, 0x02, 0x00, 0x05, 0x00, 0x03, 0x00,  // record version 3 when written
                0x08, 0x00, 0x01, 0x00, 0x03, 0x00, 0x09, 0x00, 0x03, 0x00, 0x02, 0x00, 'N', 0x00,
                0x00, 0x00, 0x08, 0x00, 'A',  'd',  'd',  'r',  'e',  's',  's',  0x00,  // the category of version 3
                0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 'M', 0x00,
                0x01, 0x00, 0x00,  // version 1: no category
            };
    EXPECT_TRUE(BytesEqual(out.Bytes(), golden));
    // The computed size must equal what Write produces: 8 bytes of header, 26 for the first item
    // with its category and 17 for the second, 51 in all.
    EXPECT_EQ(record.GetStoredSize(&out), static_cast<LONG>(golden.size()));

    CSmartFieldListRecord back(4, &db, 12, nullptr, 0);
    CByteVectorDevice again(golden);
    ASSERT_EQ(back.Read(&again), 0);
    CByteVectorDevice rewritten;
    ASSERT_EQ(back.Write(&rewritten), 0);
    EXPECT_TRUE(BytesEqual(rewritten.Bytes(), golden));
}

TEST_F(FieldRecords, DamagedFieldLists)
{
    struct Case {
        const char* what;
        Bytes bytes;
        ERRORCODE error;
    };
    // The first case announces 9 items and ends after the header. In the second, 0xFFFF is read as
    // the signed count -1. The third gives a name length of 0x30, 48 bytes, with a single byte
    // left.
    const Case cases[] = {
        {"more items than the data holds", {0x06, 0x00, 0x09, 0x00, 0x00, 0x00, 0x03, 0x00}, ERRORCODE_ShortRead},
        {"negative count", {0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00}, ERRORCODE_OutOfRange},
        {"name longer than the data",
         {0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 1, 0, 1, 0, 0, 0, 1, 0, 0x30, 0x00, 'x'},
         ERRORCODE_ShortRead},
    };
    for (const Case& c : cases) {
        CSmartFieldListRecord record(4, &db, 12, nullptr, 0);
        CByteVectorDevice in(c.bytes);
        EXPECT_EQ(record.Read(&in), c.error) << c.what;
    }
}

TEST(SmartFieldList, AddFindAndIds)
{
    CSmartFieldList list;
    CSmartField* first = list.Add("First", "a");
    CSmartField* second = list.Add("Second", "b");
    CSmartField* fourth = list.Add("Fourth", "d");
    ASSERT_TRUE(first && second && fourth);
    // Raised by hand from 3 to 4 to leave a gap. NewId answers the lowest free id, so it finds 3
    // and not 5.
    fourth->m_id = 4;
    EXPECT_EQ(Ids(list), (std::vector<int16_t>{1, 2, 4}));
    EXPECT_EQ(list.NewId(), 3);
    EXPECT_EQ(list.Add("Second", "other"), second);  // an existing name changes nothing
    EXPECT_STREQ(second->m_secondText.Get(), "b");
    EXPECT_EQ(list.GetCount(), 3);
    // Names are compared with regard to case.
    EXPECT_EQ(list.FindByName("second"), nullptr);
    EXPECT_EQ(list.FindById(4), fourth);
    EXPECT_EQ(list.FindById(3), nullptr);

    CSmartField* third = list.InsertAt(0, "Third", nullptr);
    // The id comes from the gap and not from the position, so the list order and the id order may
    // differ.
    EXPECT_EQ(third->m_id, 3);
    EXPECT_EQ(third->m_version, 1);
    EXPECT_EQ(third->m_flag, 1);
    EXPECT_EQ(Ids(list), (std::vector<int16_t>{3, 1, 2, 4}));

    list.RemoveByName("First");
    // Index 7 is past the end and is ignored. The list is 3, 2, 4 at this point, and removing
    // index 0 then takes out id 3.
    list.RemoveAt(7);
    list.RemoveAt(0);
    EXPECT_EQ(Ids(list), (std::vector<int16_t>{2, 4}));
    // Ids of removed fields are free again, and with 2 and 4 in use the lowest is 1.
    EXPECT_EQ(list.NewId(), 1);
}

TEST(SmartFieldList, CopyAndMapFieldIds)
{
    CSmartFieldList from;
    from.Add("Name", "n");
    CSmartField* city = from.Add("City", "c");
    city->m_reserved = 6;
    city->m_flag = 0;
    ASSERT_EQ(city->m_category.Set("Address"), 0);
    city->m_version = 3;

    CSmartFieldList copy;
    // Copy replaces the content, so this field must be gone afterwards and the count must be 2,
    // not 3.
    copy.Add("Old", "");
    copy.Copy(from);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetAt(1)->m_id, city->m_id);
    EXPECT_EQ(copy.GetAt(1)->m_version, 3);
    EXPECT_STREQ(copy.GetAt(1)->m_category.Get(), "Address");

    // Moving text between documents maps ids by the field's name.
    CSmartFieldList to;
    to.Add("Zip", "z");
    to.Add("Street", "s");
    // Id 2 in the source is "City". The target has no field of that name, so one is added with the
    // next free id, 3, after "Zip" and "Street", and takes over the text, reserved value and flag.
    EXPECT_EQ(CSmartFieldList::MapFieldId(city->m_id, from, to), 3);
    CSmartField* mapped = to.FindById(3);
    ASSERT_NE(mapped, nullptr);
    EXPECT_STREQ(mapped->m_secondText.Get(), "c");
    EXPECT_EQ(mapped->m_reserved, 6);
    EXPECT_EQ(mapped->m_flag, 0);
    EXPECT_EQ(mapped->m_version, 1);                                  // the new item keeps its own version
    EXPECT_EQ(CSmartFieldList::MapFieldId(city->m_id, from, to), 3);  // found by name the second time
    EXPECT_EQ(to.GetCount(), 3);
    // An id that the source list does not contain has no name to look up and maps to 0.
    EXPECT_EQ(CSmartFieldList::MapFieldId(42, from, to), 0);
}

TEST_F(FieldRecords, CountedListGoldenForm)
{
    CCountedListRecord record(6, &db, 13, nullptr, 0);
    const LONG numbers[] = {70000, 5, 5};
    ASSERT_EQ(record.SetNumbers(numbers, 3), 0);
    ASSERT_EQ(record.m_path.Set("A.ABK"), 0);
    ASSERT_EQ(record.m_fieldName.Set("Relationship"), 0);
    CByteVectorDevice out;
    ASSERT_EQ(record.Write(&out), 0);
    // The count 3 is stored twice, as 16 bits in the header and as the 32-bit element 0 ahead of
    // the numbers. 70000 is 0x11170, hence the bytes 70 11 01 00. The two strings follow with
    // lengths that include the terminator, 6 and 13.
    const Bytes golden = {
        0x08, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x70, 0x11, 0x01,
        0x00, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 'A',  '.',  'A',  'B',  'K',  0x00,
        0x0D, 0x00, 'R',  'e',  'l',  'a',  't',  'i',  'o',  'n',  's',  'h',  'i',  'p',  0x00,
    };
    EXPECT_TRUE(BytesEqual(out.Bytes(), golden));
    EXPECT_EQ(record.GetStoredSize(&out), static_cast<LONG>(golden.size()));

    CCountedListRecord back(6, &db, 13, nullptr, 0);
    CByteVectorDevice in(golden);
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_EQ(back.GetCount(), 3);
    // Positions leave out the count element, so the first 5 in 70000, 5, 5 is at 1.
    EXPECT_EQ(back.Find(5), 1);
    EXPECT_EQ(back.Find(3), -1);  // element 0 holds the count and never matches
    CByteVectorDevice again;
    ASSERT_EQ(back.Write(&again), 0);
    EXPECT_TRUE(BytesEqual(again.Bytes(), golden));

    back.m_changeCount = 0;
    const WORD before = back.m_changeCount;
    // A position out of range changes nothing, and the change count must not move either.
    back.RemoveAt(-1);
    EXPECT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.m_changeCount, before);
    back.RemoveAt(0);
    EXPECT_GT(back.m_changeCount, before);
    // Removing 70000 also lowers the count in element 0 from 3 to 2.
    EXPECT_EQ(back.m_elements, (std::vector<LONG>{2, 5, 5}));
    back.Reset();
    // An empty list still holds its count element, with the value 0.
    EXPECT_EQ(back.m_elements, (std::vector<LONG>{0}));
}

TEST_F(FieldRecords, CountedListLimits)
{
    CCountedListRecord record(6, &db, 13, nullptr, 0);
    // One number more than the limit. SetNumbers must refuse this and accept exactly kMaxNumbers.
    std::vector<LONG> many(CCountedListRecord::kMaxNumbers + 1, 9);
    EXPECT_EQ(record.SetNumbers(many.data(), static_cast<LONG>(many.size())), ERRORCODE_Full);
    ASSERT_EQ(record.SetNumbers(many.data(), CCountedListRecord::kMaxNumbers), 0);
    CByteVectorDevice out;
    EXPECT_EQ(record.Write(&out), 0);

    // More numbers than one transfer holds are refused before anything is written.
    record.m_elements.push_back(9);
    CByteVectorDevice refused;
    // The extra number was added directly to m_elements, past the check in SetNumbers, so the
    // refusal has to come from Write itself.
    EXPECT_EQ(record.Write(&refused), ERRORCODE_Full);
    EXPECT_TRUE(refused.Bytes().empty());

    struct Case {
        const char* what;
        Bytes bytes;
        ERRORCODE error;
    };
    // The first case claims 5 elements but supplies one. 0xFFFE is the signed count -2. 0x4000 is
    // 16384 elements, which gives ERRORCODE_Full and not a short read although no data follows, so
    // the limit is tested first.
    const Case cases[] = {
        {"count past the data", {0x08, 0x00, 0x05, 0x00, 0, 0, 0, 0, 3, 0, 5, 0, 0, 0}, ERRORCODE_ShortRead},
        {"negative count", {0x08, 0x00, 0xFE, 0xFF, 0, 0, 0, 0, 3, 0}, ERRORCODE_OutOfRange},
        {"count beyond one transfer", {0x08, 0x00, 0x00, 0x40, 0, 0, 0, 0, 3, 0}, ERRORCODE_Full},
    };
    for (const Case& c : cases) {
        CCountedListRecord damaged(6, &db, 13, nullptr, 0);
        CByteVectorDevice in(c.bytes);
        EXPECT_EQ(damaged.Read(&in), c.error) << c.what;
        // After a failed read the record is a valid empty list, with no partly read numbers left
        // in it.
        EXPECT_EQ(damaged.m_elements, (std::vector<LONG>{0})) << c.what;
    }
}

}  // namespace
