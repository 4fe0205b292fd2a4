/*
 * Checks how object lists are stored, read, copied and kept in page records. The tests build lists
 * from rectangles, or put stored entries together byte by byte, and run them through the list
 * functions over in-memory devices. Each rectangle gets its own left edge, so a list of left edges
 * tells which objects survived and in what order. The byte-level tests cover unknown kinds and
 * damaged input, while the page test goes through a closed and reopened database on the same
 * device.
 */
#include "pageobjects/pageobjectlist.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pageobjects/fillobject.h"
#include "pageobjects/lineobject.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/shapeobject.h"
#include "storage/byteorder.h"
#include "tests/pageobjects/objectdoc.h"

namespace {

// The caller has to give the result an owner: the tests either add it to a list or hold it in a
// unique_ptr. The left edge doubles as the object's identity in the checks.
CPageObject* Rect(ObjectDocument& doc, LONG left)
{
    auto* r = doc.Make<CRectangleObject>(OBJECT_RECTANGLE);
    r->SetRect(left, 0, left + 100, 100);
    return r;
}

// One list entry: a 2-byte type, a 4-byte size, then the body at offset 6. The size is passed
// separately from the body so that a test can store one that doesn't match.
std::vector<uint8_t> Entry(int16_t type, const std::vector<uint8_t>& body, uint32_t size)
{
    std::vector<uint8_t> out(6 + body.size());
    PutWord(out.data(), static_cast<uint16_t>(type));
    PutLong(out.data() + 2, static_cast<int32_t>(size));
    std::copy(body.begin(), body.end(), out.begin() + 6);
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The entry that ends a list: type 0 and size 0, with no body.
const std::vector<uint8_t> kEnd(6, 0);

// Walks the list from its head, so the result shows the order as well as the objects.
std::vector<LONG> Lefts(CPageObjectList& list)
{
    std::vector<LONG> lefts;
    for (CPageObject* o = list.First(); o; o = o->Next())
        lefts.push_back(o->GetBounds().left);
    return lefts;
}

TEST(PageObjectList, EmptyListIsSixZeroBytesAndTheSizeMatchesWhatIsWritten)
{
    ObjectDocument doc;
    CPageObjectList list(doc.db.get());
    CByteVectorDevice out;
    ASSERT_EQ(WriteObjectList(&out, &list), 0);
    EXPECT_EQ(out.Bytes(), kEnd);
    EXPECT_EQ(GetObjectListSize(&out, &list), 6);

    list.AddTail(Rect(doc, 0));
    FillDescription fill;
    fill.m_rect = RECT{0, 0, 50, 50};
    list.AddTail(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&fill)));
    list.AddTail(doc.Make<CLineObject>(OBJECT_LINE));
    CByteVectorDevice full;
    ASSERT_EQ(WriteObjectList(&full, &list), 0);
    EXPECT_EQ(static_cast<LONG>(full.Bytes().size()), GetObjectListSize(&full, &list));

    // Writing left the device at its end, so it is rewound before the same bytes are read back.
    full.Seek(0, 0);
    CPageObjectList back(doc.db.get());
    ASSERT_EQ(ReadObjectList(&full, &back), 0);
    EXPECT_EQ(back.First()->GetType(), OBJECT_RECTANGLE);
    EXPECT_EQ(back.First()->Next()->GetType(), OBJECT_FILL);
    EXPECT_EQ(back.Last()->GetType(), OBJECT_LINE);
}

TEST(PageObjectList, KindsWithoutACreatorAreSkippedByTheirSizeAndTheRestIsRead)
{
    ObjectDocument doc;
    // These two are used only for their stored bytes and never join a list, so the test owns them.
    std::unique_ptr<CPageObject> a(Rect(doc, 100)), b(Rect(doc, 900));
    const auto formA = StoredForm(a.get()), formB = StoredForm(b.get());
    const std::vector<uint8_t> unknown(37, 0xAB);
    struct Case {
        const char* name;
        int16_t type;
    };
    // 13 is the embedded item, registered only by the document; 19 has no creator; 25 lies
    // outside the types.
    for (const Case c : {Case{"embedded item", 13}, Case{"no creator", 19}, Case{"out of range", 25}}) {
        // The unknown entry sits between two good ones, so 900 is found only if exactly its 37
        // body bytes are skipped. The byte 0x5A after the end entry shows whether the reader goes
        // too far.
        const auto bytes = Concat({Entry(OBJECT_RECTANGLE, formA, static_cast<uint32_t>(formA.size())),
                                   Entry(c.type, unknown, static_cast<uint32_t>(unknown.size())),
                                   Entry(OBJECT_RECTANGLE, formB, static_cast<uint32_t>(formB.size())), kEnd,
                                   std::vector<uint8_t>{0x5A}});
        CByteVectorDevice in(bytes);
        CPageObjectList list(doc.db.get());
        ASSERT_EQ(ReadObjectList(&in, &list), 0) << c.name;
        EXPECT_EQ(Lefts(list), (std::vector<LONG>{100, 900})) << c.name;
        int32_t position = 0;
        in.Tell(&position);
        // Reading stops right behind the end entry, with the one trailing byte still unread.
        EXPECT_EQ(position, static_cast<int32_t>(bytes.size()) - 1) << c.name;
    }
}

TEST(PageObjectList, DamagedListsEndWithTheErrorAndKeepTheObjectsReadBefore)
{
    ObjectDocument doc;
    std::unique_ptr<CPageObject> a(Rect(doc, 100));
    const auto form = StoredForm(a.get());
    const std::vector<uint8_t> good = Entry(OBJECT_RECTANGLE, form, static_cast<uint32_t>(form.size()));
    // The size of a known kind is not used: its own read decides where the next entry starts.
    const std::vector<uint8_t> wrongSize = Entry(OBJECT_RECTANGLE, form, 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ERRORCODE error;
        // How many objects the list must hold after the read, whether or not it failed.
        size_t kept;
    };
    // The two oversized entries fail differently: 0x7FFFFFF0 is still a positive 32-bit size and
    // fails because the bytes run out, while 0xFFFFFFF0 is -16 when taken as signed and is refused
    // as out of range. The header cut short has 3 of its 6 bytes.
    const Case cases[] = {
        {"negative type", Concat({good, Entry(-3, {}, 0), good, kEnd}), ERRORCODE_TypeOutOfRange, 1},
        {"cut in a header", Concat({good, std::vector<uint8_t>{9, 0, 1}}), ERRORCODE_ShortRead, 1},
        {"cut in an object",
         Concat({good, Entry(OBJECT_RECTANGLE, std::vector<uint8_t>(form.begin(), form.begin() + 40), 40)}),
         ERRORCODE_ShortRead, 1},
        {"unknown kind claiming more than there is", Concat({good, Entry(19, {}, 0x7FFFFFF0)}), ERRORCODE_ShortRead, 1},
        {"unknown kind with a size past 31 bits", Concat({good, Entry(19, {}, 0xFFFFFFF0)}), ERRORCODE_OutOfRange, 1},
        {"no end entry", good, ERRORCODE_ShortRead, 1},
        {"wrong size of a known kind", Concat({wrongSize, good, kEnd}), 0, 2},
    };
    for (const Case& c : cases) {
        CByteVectorDevice in(c.bytes);
        CPageObjectList list(doc.db.get());
        const ERRORCODE err = ReadObjectList(&in, &list);
        // For input that runs out, any nonzero error passes; the other cases need the exact code,
        // including 0 for the wrong size of a known kind.
        if (c.error == ERRORCODE_ShortRead)
            EXPECT_NE(err, 0) << c.name;
        else
            EXPECT_EQ(err, c.error) << c.name;
        EXPECT_EQ(static_cast<size_t>(list.GetCount()), c.kept) << c.name;
    }
}

TEST(PageObjectList, CopyMakesEqualObjectsInTheTargetDatabase)
{
    ObjectDocument source, target;
    CPageObjectList from(source.db.get()), to(target.db.get());
    from.AddTail(Rect(source, 10));
    from.AddTail(Rect(source, 20));
    // This object must be gone afterwards: the copy replaces what the target list held instead of
    // adding to it.
    to.AddTail(Rect(target, 99));
    ASSERT_EQ(CopyObjectList(&from, &to), 0);
    EXPECT_EQ(Lefts(to), (std::vector<LONG>{10, 20}));
    EXPECT_EQ(to.First()->GetDatabase(), target.db.get());
    // The objects belong to different databases, so equality is judged by their stored bytes.
    EXPECT_EQ(StoredForm(from.First()), StoredForm(to.First()));
}

TEST(PageRecord, PagesStoreTheirObjectListAndDuplicatesAreEmpty)
{
    ObjectDocument doc;
    auto* page = dynamic_cast<CPageRecord*>(doc.db->NewRecord(CPageRecord::kType, 0));
    ASSERT_NE(page, nullptr);
    // The number is kept because the page is released before it is duplicated and later looked up
    // again in the reopened database.
    const LONG number = page->GetNumber();
    page->m_objects.AddTail(Rect(doc, 300));
    page->m_objects.AddTail(Rect(doc, 600));
    CByteVectorDevice out;
    ASSERT_EQ(page->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), page->GetStoredSize(&out));
    ReleaseRecord(page, TRUE);

    ERRORCODE err = 0;
    const LONG copy = doc.db->DuplicateRecord(number, doc.db.get(), &err);
    ASSERT_EQ(err, 0);
    ReleaseRecord(doc.directory, TRUE);
    doc.directory = nullptr;
    ASSERT_EQ(doc.db->Close(), 0);
    ASSERT_EQ(doc.db->Flush(FALSE), 0);
    // The second database reads from this same device, so the first is closed and flushed and the
    // device rewound before it opens.
    ASSERT_EQ(doc.device.Seek(0, 0), 0);

    CDocumentDatabase reopened(&doc.device, nullptr);
    RegisterDocumentRecordCreators(&reopened);
    ASSERT_EQ(reopened.Open(TRUE, FALSE), 0);
    auto* back = dynamic_cast<CPageRecord*>(reopened.LockRecord(number, &err, CPageRecord::kType));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Lefts(back->m_objects), (std::vector<LONG>{300, 600}));
    ReleaseRecord(back);
    auto* empty = dynamic_cast<CPageRecord*>(reopened.LockRecord(copy, &err, CPageRecord::kType));
    ASSERT_NE(empty, nullptr);
    // The source page held two rectangles when it was duplicated, yet the copy is a valid page
    // record with none.
    EXPECT_TRUE(empty->m_objects.IsEmpty());
    ReleaseRecord(empty);
}

}  // namespace
