/*
 * Builds object-table files in memory and checks what the reader returns for them, or which error
 * it gives when they are damaged. ObjectTableWriter numbers the objects in the order they are
 * added, and TableFile turns them into a device standing at the directory. A CObjectTableReader is
 * opened on that device before objects are fetched by number, following references such as root to
 * item list or text frame to text. Item lists are also read straight from bytes, and the older
 * character codes are checked one by one.
 */
#include "pageobjects/objecttable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/memorystoragefile.h"
#include "tests/pageobjects/objecttablewriter.h"

namespace {

using Bytes = ObjectTableWriter::Bytes;

// A read-only device over the built file, positioned at the directory.
struct TableFile {
    // Members are initialised in the order they are declared: start becomes 0, then Build writes
    // the directory's position into it. Declared after bytes, start would be set back to 0 and the
    // Seek would go to the wrong place.
    explicit TableFile(const ObjectTableWriter& writer) : start(0), bytes(writer.Build(&start)), device(FALSE)
    {
        device.AppendBlock(bytes.data(), static_cast<int32_t>(bytes.size()));
        device.Seek(static_cast<int32_t>(start), 0);
    }
    size_t start = 0;  // before bytes: Build sets it
    std::vector<uint8_t> bytes;
    CMemoryStorageFile device;
};

Bytes Root(int16_t itemList, int16_t calendar = -1)
{
    // The root is 80 bytes long, with the calendar number at offset 18 and the item list number at
    // offset 40. -1 stands for no object.
    Bytes b;
    b.zeros(18).i16(calendar).zeros(2).u16(1).i32(19800).i32(15300).zeros(8).i16(itemList).zeros(38);
    return b;
}

void ItemHeader(Bytes& b, uint16_t kindWord, int16_t member, int16_t layout = 0)
{
    b.u16(kindWord);
    // The high bit of the kind word says that a version word follows. Without it the header is two
    // bytes shorter and the reader reports version -1.
    if (kindWord & 0x8000)
        b.u16(3);
    b.u16(0x21).i32(100).i32(200).i32(1900).i32(1200).u16(0x0001).i16(member).i16(layout);
}

// Every object kind the format has and every item kind, as a file of the format would hold them.
ObjectTableWriter FullTable()
{
    // The trailing numbers are the objects' positions in the table, and the data refers to them:
    // the root names list 1 and calendar 7, and frame 5 names text 6. Adding an object in between
    // would shift all later numbers.
    ObjectTableWriter w;
    w.Add(OTK_DOCUMENT_ROOT, Root(1, 7));  // 0
    Bytes list;
    list.zeros(4);
    ItemHeader(list, 0, 2, 4);
    list.zeros(10).i16(2).i32(-5).i32(7);  // picture
    ItemHeader(list, 0x8001, 3);
    list.i16(5).zeros(16);  // text, with a version word
    ItemHeader(list, 1, 4, -2);
    list.i16(5).zeros(8).i32(99).i32(99);  // text without one: its sizes are made again
    ItemHeader(list, 2, 0);
    list.zeros(2).u16(9).i32(11).i32(12);  // fill
    ItemHeader(list, 3, 1);
    list.zeros(10).i16(2).i32(1).i32(2).zeros(70);  // old picture
    ItemHeader(list, 4, 10);
    list.zeros(4);  // group holding a fill
    ItemHeader(list, 2, 0);
    list.zeros(2).u16(1).i32(2).i32(3).u16(0xFFFE);
    // Each 0xFFFE ends one level. The one before closed the group, and this one closes the list.
    list.u16(0xFFFE);
    w.Add(OTK_ITEM_LIST, list);  // 1
    Bytes picture;
    picture.zeros(14).u16(9).u16(4).u16(5).u16(9).u16(2).u16(1).zeros(64);
    // Nine one-bit pixels need 2 bytes, so the two rows of the preview take these 4 bytes.
    picture.counted("Rose").counted("C:\\ART\\ROSE.GIF").raw({0xAA, 0x80, 0x55, 0x00});
    w.Add(OTK_PICTURE_REFERENCE, picture);  // 2
    Bytes face;
    face.zeros(4).counted("Times New Roman");
    w.Add(OTK_FACE_NAME, face);  // 3
    Bytes inset;
    inset.zeros(10).counted("Inset").u16(2);
    inset.zeros(4).u16(1).i32(10).i32(20).i32(30).zeros(4).u16(2).i32(-1).i32(-2).i32(-3);
    w.Add(OTK_INSET_LAYOUT, inset);  // 4
    Bytes frame;
    frame.u16(0x10).i16(6).zeros(16).u16(2).zeros(6).i32(3600).i32(1800).zeros(48);
    w.Add(OTK_TEXT_FRAME, frame);  // 5
    Bytes text;
    text.zeros(8);
    // Rising values, here 1 to 44, make a block read from the wrong offset show up in its first
    // and last bytes.
    for (int i = 0; i < 44; ++i)
        text.u8(static_cast<uint8_t>(i + 1));
    // Three counts, each followed by 6 bytes: 3 characters, 1 paragraph of 28 bytes and 1 change.
    // Their data follows in the same order.
    text.zeros(8).u16(3).zeros(6).u16(1).zeros(6).u16(1).zeros(6);
    text.u16('H').u16(600).u16(540);
    for (int i = 0; i < 28; ++i)
        text.u8(static_cast<uint8_t>(0xC0 + i));
    text.u16(1).u16(0).u32(3);
    w.Add(OTK_TEXT, text);  // 6
    Bytes calendar;
    for (int i = 0; i < 26; ++i)
        calendar.u8(static_cast<uint8_t>(i));
    w.Add(OTK_CALENDAR, calendar);  // 7
    Bytes preview9, preview17;
    preview9.u16(1).u16(9).u16(2).u16(1).u16(1).zeros(8).counted("Preview").raw({1, 2, 3, 4});
    w.Add(OTK_PREVIEW, preview9);  // 8
    preview17.u16(1).u16(17).u16(2).u16(1).u16(1).zeros(8).counted("").raw({1, 2, 3, 4, 5, 6});
    w.Add(OTK_PREVIEW, preview17);  // 9
    return w;
}

TEST(ObjectTable, ReadsEveryObjectAndItemKind)
{
    TableFile file(FullTable());
    CObjectTableReader reader(&file.device);
    ASSERT_EQ(reader.Open(), 0);
    const CObjectTableRoot* root = reader.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->calendar, 7);
    EXPECT_EQ(root->orientation, 1);
    EXPECT_EQ(root->pageWidth, 19800);
    EXPECT_EQ(root->pageHeight, 15300);

    // The reader keeps the objects it loads, so the pointers it gives out are not deleted here.
    CObjectTableItemList* list = nullptr;
    ASSERT_EQ(reader.Get(root->itemList, OTK_ITEM_LIST, &list), 0);
    ASSERT_EQ(list->items.size(), 6u);
    const CObjectTableItem& picture = list->items[0];
    EXPECT_EQ(picture.kind, OTI_PICTURE);
    EXPECT_EQ(picture.version, -1);
    EXPECT_EQ(picture.handleFlags, 0x21);
    EXPECT_EQ(picture.rect.left, 100);
    EXPECT_EQ(picture.rect.bottom, 1200);
    EXPECT_EQ(picture.objectFlags, 1);
    EXPECT_EQ(picture.member, 2);
    EXPECT_EQ(picture.insetLayout, 4);
    EXPECT_EQ(picture.object, 2);
    EXPECT_EQ(picture.value1, -5);
    EXPECT_EQ(picture.value2, 7);
    EXPECT_EQ(list->items[1].kind, OTI_TEXT);
    EXPECT_EQ(list->items[1].version, 3);
    EXPECT_EQ(list->items[1].object, 5);
    const CObjectTableItem& older = list->items[2];
    EXPECT_EQ(older.insetLayout, -2);
    // The stored sizes of 99 are replaced from the rectangle: 1900 - 100 = 1800 and 1200 - 200 =
    // 1000. Two bytes, low one first, are enough for both values.
    EXPECT_EQ(older.textBytes[8] | older.textBytes[9] << 8, 1800);    // right - left
    EXPECT_EQ(older.textBytes[12] | older.textBytes[13] << 8, 1000);  // bottom - top
    EXPECT_EQ(list->items[3].kind, OTI_FILL);
    EXPECT_EQ(list->items[3].fillValue, 9);
    EXPECT_EQ(list->items[3].value2, 12);
    EXPECT_EQ(list->items[4].kind, OTI_OLD_PICTURE);
    EXPECT_EQ(list->items[4].value2, 2);
    ASSERT_EQ(list->items[5].kind, OTI_GROUP);
    ASSERT_EQ(list->items[5].children.size(), 1u);
    EXPECT_EQ(list->items[5].children[0].value2, 3);

    CObjectTablePictureReference* ref = nullptr;
    ASSERT_EQ(reader.Get(picture.object, OTK_PICTURE_REFERENCE, &ref), 0);
    EXPECT_EQ(ref->name, "Rose");
    EXPECT_EQ(ref->path, "C:\\ART\\ROSE.GIF");
    EXPECT_EQ(ref->graphicKind, 9);
    EXPECT_EQ(ref->previewBits, (std::vector<uint8_t>{0xAA, 0x80, 0x55, 0x00}));

    CObjectTableFaceName* face = nullptr;
    ASSERT_EQ(reader.Get(3, OTK_FACE_NAME, &face), 0);
    EXPECT_EQ(face->name, "Times New Roman");
    CObjectTableInsetLayout* inset = nullptr;
    ASSERT_EQ(reader.Get(4, OTK_INSET_LAYOUT, &inset), 0);
    ASSERT_EQ(inset->areas.size(), 2u);
    EXPECT_EQ(inset->areas[1].value, 2);
    EXPECT_EQ(inset->areas[1].values[2], -3);

    CObjectTableTextFrame* frame = nullptr;
    ASSERT_EQ(reader.Get(5, OTK_TEXT_FRAME, &frame), 0);
    EXPECT_EQ(frame->frameFlags, 0x10);
    EXPECT_EQ(frame->fitWidth, 3600);
    EXPECT_EQ(frame->fitHeight, 1800);
    CObjectTableText* text = nullptr;
    ASSERT_EQ(reader.Get(frame->text, OTK_TEXT, &text), 0);
    EXPECT_EQ(text->attributes[0], 1);
    EXPECT_EQ(text->attributes[43], 44);
    // The codes come back as stored. Reading a text does not pass them through MapOlderCharacter,
    // which would turn 600 into 0xF058.
    EXPECT_EQ(text->characters, (std::vector<uint16_t>{'H', 600, 540}));
    ASSERT_EQ(text->paragraphs.size(), 1u);
    EXPECT_EQ(text->paragraphs[0][27], 0xC0 + 27);
    ASSERT_EQ(text->changes.size(), 1u);
    EXPECT_EQ(text->changes[0].position, 1);
    EXPECT_EQ(text->changes[0].value, 3u);

    CObjectTableCalendar* calendar = nullptr;
    ASSERT_EQ(reader.Get(root->calendar, OTK_CALENDAR, &calendar), 0);
    EXPECT_EQ(calendar->description[25], 25);

    // Preview rows keep an even number of bytes, a pad byte 0xFF.
    CObjectTablePreview* preview = nullptr;
    ASSERT_EQ(reader.Get(8, OTK_PREVIEW, &preview), 0);
    EXPECT_EQ(preview->name, "Preview");
    EXPECT_EQ(preview->rows, (std::vector<uint8_t>{1, 2, 3, 4}));
    ASSERT_EQ(reader.Get(9, OTK_PREVIEW, &preview), 0);
    // 17 pixels need 3 bytes a row, so each row gets a pad byte. The 9-pixel rows above already
    // have an even 2 bytes and get none.
    EXPECT_EQ(preview->rows, (std::vector<uint8_t>{1, 2, 3, 0xFF, 4, 5, 6, 0xFF}));
    EXPECT_EQ(reader.KindOfEntry(8), OTK_PREVIEW);

    // Objects are loaded once: the same object comes back.
    CObjectTableText* again = nullptr;
    ASSERT_EQ(reader.Get(6, OTK_TEXT, &again), 0);
    EXPECT_EQ(again, text);
    CObjectTableFaceName* wrong = nullptr;
    // The kind is checked for an object already loaded too, so a wrong request cannot hand out a
    // text as a face name.
    EXPECT_EQ(reader.Get(6, OTK_FACE_NAME, &wrong), ERRORCODE_WrongType);
}

TEST(ObjectTable, DamagedTablesAreRefused)
{
    {  // no document root on page 0
        ObjectTableWriter w;
        Bytes face;
        face.zeros(4).counted("Arial");
        w.Add(OTK_FACE_NAME, face);
        TableFile file(w);
        CObjectTableReader reader(&file.device);
        EXPECT_EQ(reader.Open(), ERRORCODE_NotFound);
    }
    {  // a deleted root is no root
        ObjectTableWriter w;
        // The last argument, 0x01, marks the entry as deleted.
        w.Add(OTK_DOCUMENT_ROOT, Root(-1), 0x01);
        TableFile file(w);
        CObjectTableReader reader(&file.device);
        EXPECT_EQ(reader.Open(), ERRORCODE_NotFound);
    }
    // Position 0 means there is no such page, and a negative position, one with its high bit set,
    // marks a freed page. The two give different errors.
    for (int32_t position : {0, -1, static_cast<int32_t>(0x80000000u)}) {
        ObjectTableWriter w;
        w.Add(OTK_DOCUMENT_ROOT, Root(-1));
        w.SetPagePosition(0, position);
        TableFile file(w);
        CObjectTableReader reader(&file.device);
        EXPECT_EQ(reader.Open(), position == 0 ? ERRORCODE_NotFound : ERRORCODE_AlreadyFree) << position;
    }
    {  // a page past the end of the file
        ObjectTableWriter w;
        w.Add(OTK_DOCUMENT_ROOT, Root(-1));
        w.SetPagePosition(0, 1 << 30);
        TableFile file(w);
        CObjectTableReader reader(&file.device);
        EXPECT_NE(reader.Open(), ERRORCODE_None);
    }
}

TEST(ObjectTable, ObjectNumbersAndKinds)
{
    ObjectTableWriter w;
    w.Add(OTK_DOCUMENT_ROOT, Root(-1));  // 0
    w.Add(0, Bytes{});                   // 1: kinds without a reader
    w.Add(4, Bytes{});
    w.Add(6, Bytes{});
    w.Add(12, Bytes{});  // 4: past the kinds
    Bytes face;
    face.zeros(4).counted("Arial");
    w.Add(OTK_FACE_NAME, face, 0x01);  // 5: deleted
    Bytes truncated;
    truncated.zeros(4).u16(200).raw({'A', 'B'});
    w.Add(OTK_FACE_NAME, truncated);  // 6: its string runs past the file
    TableFile file(w);
    CObjectTableReader reader(&file.device);
    ASSERT_EQ(reader.Open(), 0);
    struct Case {
        int16_t n;
        ERRORCODE error;
    } cases[] = {
        {-1, ERRORCODE_BadChain},      {-2, ERRORCODE_BadChain},      {-32768, ERRORCODE_BadChain},
        {8192, ERRORCODE_BadChain},    {32767, ERRORCODE_BadChain},   {8191, ERRORCODE_NotFound},  // page 127 is absent
        {1, ERRORCODE_TypeOutOfRange}, {2, ERRORCODE_TypeOutOfRange}, {3, ERRORCODE_TypeOutOfRange},
        {4, ERRORCODE_TypeOutOfRange}, {5, ERRORCODE_AlreadyFree},    {6, ERRORCODE_ShortRead},
        {6, ERRORCODE_ShortRead},       // a failed object is not read again, and says why
        {7, ERRORCODE_TypeOutOfRange},  // a free entry of the page
    };
    for (const Case& c : cases) {
        // A pointer that is not null, and is never followed, shows that GetObject clears it on
        // failure.
        CObjectTableObject* o = reinterpret_cast<CObjectTableObject*>(1);
        EXPECT_EQ(reader.GetObject(c.n, &o), c.error) << c.n;
        EXPECT_EQ(o, nullptr) << c.n;
    }
}

ERRORCODE ReadList(const std::vector<uint8_t>& bytes, std::vector<CObjectTableItem>& items)
{
    // The copy is declared before the device, so the memory given to the device outlives it.
    std::vector<uint8_t> copy = bytes;
    CMemoryStorageFile device(FALSE);
    device.AppendBlock(copy.data(), static_cast<int32_t>(copy.size()));
    return ReadObjectTableItems(&device, items);
}

TEST(ObjectTable, ItemLists)
{
    std::vector<CObjectTableItem> items;
    Bytes empty;
    empty.u16(0xFFFE);
    EXPECT_EQ(ReadList(empty.data, items), 0);
    EXPECT_TRUE(items.empty());

    Bytes badKind;
    // Kind 5 is one past the group, the highest item kind.
    ItemHeader(badKind, 5, 0);
    EXPECT_EQ(ReadList(badKind.data, items), ERRORCODE_TypeOutOfRange);
    Bytes unended;
    ItemHeader(unended, 2, 0);
    unended.zeros(2).u16(1).i32(2).i32(3);
    EXPECT_EQ(ReadList(unended.data, items), ERRORCODE_ShortRead);

    // Groups ten thousand deep: refused without running out of stack.
    Bytes deep;
    // Each group is a 26-byte header and 4 more bytes. One end word for each group and one for the
    // list follow, so the data is complete and only its depth is refused.
    for (int i = 0; i < 10000; ++i) {
        ItemHeader(deep, 4, 0);
        deep.zeros(4);
    }
    for (int i = 0; i < 10001; ++i)
        deep.u16(0xFFFE);
    items.clear();
    EXPECT_EQ(ReadList(deep.data, items), ERRORCODE_BadChain);
    // As deep as the limit allows is read.
    Bytes allowed;
    for (int i = 0; i < CObjectTableReader::kMaxNesting; ++i) {
        ItemHeader(allowed, 4, 0);
        allowed.zeros(4);
    }
    // The <= gives one end word more than there are groups, for the list itself.
    for (int i = 0; i <= CObjectTableReader::kMaxNesting; ++i)
        allowed.u16(0xFFFE);
    items.clear();
    ASSERT_EQ(ReadList(allowed.data, items), 0);
    ASSERT_EQ(items.size(), 1u);
}

TEST(ObjectTable, OlderCharacterSet)
{
    // The cases sit mostly at the edges of ranges, and '*' is the answer for a code with no
    // counterpart. Codes 545 to 638 move by a fixed distance: 600 is 55 past 545, and 0xF021 + 55
    // = 0xF058. At 639 a new run begins, and 0x8000 is still shifted while 0x8001 stays as it is.
    struct Case {
        uint16_t older, text;
    } cases[] = {
        {'A', 'A'},       {0, '*'},
        {28, '*'},        {1, 0x263A},
        {7, 0x0095},      {39, 0x0092},
        {96, 0x0091},     {127, 0x2302},
        {128, 0x00C7},    {159, 0x0083},
        {176, 0x2591},    {228, 0x2211},
        {234, 0x2126},    {249, 0x2022},
        {255, '*'},       {256, 0x00FE},
        {293, '*'},       {530, 0x220F},
        {531, '*'},       {540, '*'},
        {544, '*'},       {545, 0xF021},
        {600, 0xF058},    {638, 0xF07E},
        {639, 0xF0A1},    {0x8000, 0x8000 - 4574},
        {0x8001, 0x8001}, {0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapOlderCharacter(c.older), c.text) << c.older;
}

}  // namespace
