/*
 * Builds directory records in a document database over an in-memory device and checks what is
 * written, read back and refused. The helpers at the top compose stored images byte by byte, so
 * expected bytes do not come from the directory's own writer. The fixture keeps the directory as
 * record 2, saves and reopens the database on the same device, and locks the record again to see
 * what survived. Raw byte images can also be planted as record 2 or as a list record, which is how
 * old and damaged forms reach the normal reading code.
 */
#include "storage/directoryrecord.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/arrayrecord.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/facerecord.h"
#include "storage/fieldlist.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/raw_record.h"
#include "tests/storage/support/golden_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first whatever the host's byte order: 68 becomes 44 00 in hex.
void AppendWord(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Goes through uint32_t so that shifting a negative value is well defined. Low byte first:
// 0x0003F480 becomes 80 F4 03 00.
void AppendLong(Bytes& b, LONG v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A directory block: kind 3, orientation 1, page 0x0003F480 x 0x00049D40, the given flags and
// list numbers.
Bytes DirectoryBlock(BYTE flags, std::initializer_list<LONG> lists = {})
{
    Bytes b;
    // The size word does not count itself: 8 bytes of words, 8 of page size, 16 for four longs, 2
    // for flags and the byte after them, 2 for the variant and 32 for eight list numbers make 68.
    // The tests index past it, so flags are at 2 + 32, the variant at 2 + 34 and the first list
    // number at 2 + 36.
    AppendWord(b, 68);
    AppendWord(b, 3);
    AppendWord(b, 1);
    AppendWord(b, 0);
    AppendWord(b, 0);
    AppendLong(b, 0x0003F480);
    AppendLong(b, 0x00049D40);
    for (int i = 0; i < 4; ++i)
        AppendLong(b, 0);  // current page, extra record, field list, counted list
    b.push_back(flags);
    b.push_back(0);
    AppendWord(b, 7);  // variant
    // Missing list numbers are filled up with 0 to eight. More than eight arguments would make the
    // block longer than its size word says.
    int n = 0;
    for (LONG list : lists)
        AppendLong(b, list), ++n;
    for (; n < 8; ++n)
        AppendLong(b, 0);
    return b;
}

// The old form of a list, kept inside the directory itself: a 16-bit count, then four bytes per
// number. {10, 11} takes 2 + 2 * 4 = 10 bytes.
Bytes InlineList(std::initializer_list<LONG> numbers)
{
    Bytes b;
    AppendWord(b, static_cast<uint16_t>(numbers.size()));
    for (LONG n : numbers)
        AppendLong(b, n);
    return b;
}

// Uses the layout's own writer, so comparisons built on it check where the layout stands in the
// directory and that it is carried over, not how a layout is encoded.
Bytes StoredLayout(const CLabelSheetLayout& layout)
{
    CByteVectorDevice device;
    layout.Write(&device);
    return device.Bytes();
}

// A named record of the kinds whose classes live in higher layers (graphics, warps, styles).
class CNamed : public CDatabaseRecord, public CSharedName {
public:
    // Travels as a pointer inside the LPARAM of NewRecord, so it has to live until that call
    // returns. The constructor copies both values.
    struct Key {
        const char* name;
        int16_t kind;
    };
    // An argument of 0 leaves the name empty and the kind 0. This class adds no reading or writing
    // of the two fields, so tests that search by name do so without a Reopen in between.
    CNamed(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CDatabaseRecord(number, database, type, slot)
    {
        if (const auto* key = reinterpret_cast<const Key*>(argument))
            m_name = key->name, m_kind = key->kind;
    }
    const char* GetSharedName() const override { return m_name.c_str(); }
    int16_t GetSharedKind() const override { return m_kind; }
    std::string m_name;
    int16_t m_kind = 0;
};

// The device is declared before the database that points to it, so it is destroyed after it. A
// held directory is released in TearDown, while the database still exists.
struct Directory : ::testing::Test {
    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CDocumentDirectory* directory = nullptr;

    void SetUp() override
    {
        Make();
        ASSERT_EQ(db->CreateNew(0), 0);
        // Uses up record number 1, so that the next record created, the directory, gets number 2.
        ReleaseRecord(db->NewRecord(1, 0));
    }
    // Leaves the pointer set. A test that calls this by hand to start over must set it to null
    // itself, or the record would be released twice.
    void TearDown() override
    {
        if (directory)
            ReleaseRecord(directory);
    }
    // Creators belong to one database object, so they are registered again for each new one. This
    // also drops whatever a test registered on the previous object.
    void Make()
    {
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        db->RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db->RegisterCreator(4, &CreateRecordOf<CBlobRecord>);
        for (int16_t type : {5, 14, 32})
            db->RegisterCreator(type, &CreateRecordOf<CNamed>);
    }
    // The block is passed by address; without one the record receives 0 as its argument. The
    // number is checked because LockDirectory and the raw variant both rely on record 2.
    void NewDirectory(const DirectoryCreationBlock* block = nullptr)
    {
        directory = static_cast<CDocumentDirectory*>(db->NewRecord(2, reinterpret_cast<LPARAM>(block)));
        ASSERT_NE(directory, nullptr);
        ASSERT_EQ(directory->GetNumber(), 2);
    }
    // Puts a directory's stored bytes in place of record 2, as an older program wrote them.
    void StoreRawDirectory(const Bytes& bytes)
    {
        // Replaces the directory's creator on this database object, so the bytes are stored as
        // given. Reopen ends the replacement by building a new object, and the next lock of record
        // 2 parses them as a directory.
        db->RegisterCreator(2, &CreateRecordOf<CRawRecord>);
        CDatabaseRecord* raw = db->NewRecord(2, reinterpret_cast<LPARAM>(&bytes));
        ASSERT_NE(raw, nullptr);
        ASSERT_EQ(raw->GetNumber(), 2);
        ReleaseRecord(raw, TRUE);
        Reopen();
    }
    // Saves and loads through a new database object on the same bytes. The directory is released
    // before Close, and the device is set back to its start before Open. Afterwards the directory
    // pointer is null, so a test has to call LockDirectory before using it.
    void Reopen()
    {
        if (directory)
            ReleaseRecord(directory), directory = nullptr;
        ASSERT_EQ(db->Close(), 0);
        ASSERT_EQ(db->Flush(FALSE), 0);
        db.reset();
        device.Seek(0, 0);
        Make();
        ASSERT_EQ(db->Open(TRUE, FALSE), 0);
    }
    // Hands back the error instead of asserting, so that the tests of damaged input can compare it
    // with the code they expect.
    ERRORCODE LockDirectory()
    {
        ERRORCODE error = 0;
        directory = static_cast<CDocumentDirectory*>(db->LockRecord(2, &error, 2));
        return error;
    }
    // Writes to a scratch device, so the stored form can be compared without changing the
    // database's own file.
    Bytes Written()
    {
        CByteVectorDevice out;
        EXPECT_EQ(directory->Write(&out), 0);
        return out.Bytes();
    }
    std::vector<LONG> Pages()
    {
        std::vector<LONG> pages;
        for (LONG i = 0; i < directory->GetPageCount(); ++i)
            pages.push_back(directory->GetPageEntry(i));
        return pages;
    }
    // Creates the record without entering it in any directory list; the caller adds the number.
    // The number is read before the release, because the pointer is not to be used afterwards.
    LONG NewNamed(int16_t type, const char* name, int16_t kind = 0)
    {
        CNamed::Key key{name, kind};
        CDatabaseRecord* record = db->NewRecord(type, reinterpret_cast<LPARAM>(&key));
        const LONG number = record->GetNumber();
        ReleaseRecord(record, TRUE);
        return number;
    }
    // Unlike NewNamed, this also enters the face in the directory. The font index 4 is there to be
    // seen changing: the purge test expects it to become -1.
    LONG NewFace(const char* name, LONG first, LONG second)
    {
        auto* face = static_cast<CFaceRecord*>(db->NewRecord(3, reinterpret_cast<LPARAM>(name)));
        face->m_firstUses = first, face->m_secondUses = second, face->m_fontIndex = 4;
        const LONG number = face->GetNumber();
        ReleaseRecord(face, TRUE);
        directory->AddFaceEntry(number);
        return number;
    }
};

TEST_F(Directory, GoldenStoredFormRoundTrips)
{
    CLabelSheetLayout layout;
    layout.InitGrid(0x88000, 0xB0000, 0x40000, 0x20000, 2, 5, 0, 0, 0x40000, 0x20000);
    DirectoryCreationBlock block{3, 7, 1, 0, 0, 0x0003F480, 0x00049D40, &layout};
    NewDirectory(&block);
    // This byte is part of the stored block, right after the flags, and the expected image has 0
    // there.
    directory->m_reservedByte = 0;
    const Bytes written = Written();
    // A new directory has no lists yet, so the eight list numbers are 0, and 0x08 marks the form
    // that stores list numbers instead of inline lists.
    Bytes golden = DirectoryBlock(0x08);
    const Bytes layoutBytes = StoredLayout(layout);
    golden.insert(golden.end(), layoutBytes.begin(), layoutBytes.end());
    EXPECT_TRUE(BytesEqual(written, golden));
    // The announced size has to match what Write puts out: 2 + 68 bytes of block plus the layout.
    EXPECT_EQ(directory->GetStoredSize(&device), static_cast<LONG>(golden.size()));

    // Read back through the database: every field and the layout survive, byte for byte.
    Reopen();
    ASSERT_EQ(LockDirectory(), 0);
    EXPECT_EQ(directory->m_variant, 7);
    EXPECT_EQ(directory->GetLabelSheetLayout()->m_rows, 5);
    EXPECT_TRUE(BytesEqual(Written(), golden));
}

TEST_F(Directory, WithoutCreationBlockEverythingIsZero)
{
    NewDirectory();
    Bytes golden = DirectoryBlock(0x08);
    // Kind, orientation, page size and variant are 0 too.
    std::fill(golden.begin() + 2, golden.begin() + 2 + 16, 0);
    // The low byte of the variant, 7 in the helper; its high byte is 0 already. The 16 bytes
    // cleared above end before the four longs, and the flags keep 0x08.
    golden[2 + 34] = 0;
    const Bytes layoutBytes = StoredLayout(CLabelSheetLayout());
    golden.insert(golden.end(), layoutBytes.begin(), layoutBytes.end());
    EXPECT_TRUE(BytesEqual(Written(), golden));
}

TEST_F(Directory, OldInlineFormIsConverted)
{
    CLabelSheetLayout layout;
    layout.InitGrid(0x88000, 0xB0000, 0x40000, 0x20000, 2, 5, 0, 0, 0x40000, 0x20000);
    // Bits 0x01 and 0x02 bring two more inline lists after the four that are present without them,
    // and 0x04 brings the layout. 0x30 stands for bits the conversion has to leave alone.
    Bytes old = DirectoryBlock(0x01 | 0x02 | 0x04 | 0x30);
    for (const Bytes& list : {InlineList({10, 11}), InlineList({20}), InlineList({}), InlineList({40, 41, 42}),
                              InlineList({50}), InlineList({60, 61})})
        old.insert(old.end(), list.begin(), list.end());
    const Bytes layoutBytes = StoredLayout(layout);
    old.insert(old.end(), layoutBytes.begin(), layoutBytes.end());
    StoreRawDirectory(old);

    ASSERT_EQ(LockDirectory(), 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{10, 11}));
    EXPECT_EQ(directory->GetFaceEntry(0), 20);
    EXPECT_EQ(directory->GetGraphicCount(), 3);
    EXPECT_EQ(directory->GetGraphicEntry(2), 42);
    EXPECT_EQ(directory->LockList(CDocumentDirectory::Warps)->GetCount(), 1);
    EXPECT_EQ(directory->LockList(CDocumentDirectory::Shapes)->GetCount(), 2);
    EXPECT_EQ(directory->GetLabelSheetLayout()->m_columns, 2);
    // The empty third list gets a record as well. Styles have no inline list in the old form, so
    // their number stays 0.
    for (int list = 0; list < 6; ++list)
        EXPECT_NE(directory->m_listNumbers[list], 0) << list;
    EXPECT_EQ(directory->m_listNumbers[CDocumentDirectory::Styles], 0);

    // Written back in the new form: bit 0x08 set, 0x01, 0x02 and 0x04 cleared, high bits kept.
    const Bytes written = Written();
    // The old flags are 0x37: clearing 0x07 leaves 0x30, and setting 0x08 gives 0x38.
    EXPECT_EQ(written[2 + 32], 0x38);
    EXPECT_EQ(GetLong(&written[2 + 36]), directory->m_listNumbers[0]);

    // The converted lists are records of their own after a save.
    ReleaseRecord(directory, TRUE), directory = nullptr;
    Reopen();
    ASSERT_EQ(LockDirectory(), 0);
    EXPECT_EQ(directory->m_flags, 0x38);
    EXPECT_EQ(Pages(), (std::vector<LONG>{10, 11}));
    EXPECT_EQ(directory->GetGraphicEntry(1), 41);
}

// With flags 0 four inline lists are read, here 100 to 103 with the graphics last. The warps keep
// list number 0 because no list was stored for them.
TEST_F(Directory, OldFormLayoutOnlyWithItsFlag)
{
    Bytes old = DirectoryBlock(0x00);
    for (int i = 0; i < 4; ++i) {
        const Bytes list = InlineList({100 + i});
        old.insert(old.end(), list.begin(), list.end());
    }
    // Bytes after the lists that are no layout: not read without flag 0x04.
    old.insert(old.end(), {0x72, 0x00, 0x01});
    StoreRawDirectory(old);
    ASSERT_EQ(LockDirectory(), 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{100}));
    EXPECT_EQ(directory->GetGraphicEntry(0), 103);
    EXPECT_EQ(directory->GetLabelSheetLayout()->m_rows, 0);
    EXPECT_EQ(directory->m_listNumbers[CDocumentDirectory::Warps], 0);
}

TEST_F(Directory, DamagedInput)
{
    struct Case {
        const char* what;
        Bytes bytes;
        ERRORCODE error;
        WORD columns;
    };
    // Contradictory input: without 0x08 the lists are inline, yet a list number is already filled
    // in. The directory is refused rather than one of the two being chosen.
    Bytes numbered = DirectoryBlock(0x00, {77});
    const Bytes list = InlineList({1});
    for (int i = 0; i < 4; ++i)
        numbered.insert(numbered.end(), list.begin(), list.end());
    Bytes countPastBlock = DirectoryBlock(0x00);
    // 5000 entries would need 20000 bytes, but 4 follow, so reading ends in a short read.
    AppendWord(countPastBlock, 5000);  // a page list longer than the record
    AppendLong(countPastBlock, 1);
    // A layout that cannot be read does not cost the document its directory: the lock succeeds,
    // the layout has 0 columns and the page size is still there.
    Bytes damagedLayout = DirectoryBlock(0x08);
    damagedLayout.insert(damagedLayout.end(), {0x72, 0x00, 0x01, 0x02});
    // A shorter block from an older writer: the list numbers read as 0, the layout follows.
    Bytes shortBlock = DirectoryBlock(0x08, {5, 6});
    // Cuts the block right after the variant, which drops the list numbers 5 and 6. The size word
    // becomes 36, where changing its low byte is enough, and the reader must take that size to
    // find the layout behind the block.
    shortBlock.resize(2 + 36);
    shortBlock[0] = 36;
    CLabelSheetLayout layout;
    layout.InitGrid(0x88000, 0xB0000, 0x40000, 0x20000, 2, 5, 0, 0, 0x40000, 0x20000);
    const Bytes layoutBytes = StoredLayout(layout);
    shortBlock.insert(shortBlock.end(), layoutBytes.begin(), layoutBytes.end());
    Case cases[] = {
        {"old form with a list number already set", numbered, ERRORCODE_Unexpected, 0},
        {"inline count past the block", countPastBlock, ERRORCODE_ShortRead, 0},
        {"damaged layout", damagedLayout, 0, 0},
        {"shorter block", shortBlock, 0, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case on an empty file. The record goes before the database, and the database
        // before the device is emptied, since it still points there.
        TearDown();
        directory = nullptr;
        db.reset();
        device.Create();
        SetUp();
        StoreRawDirectory(c.bytes);
        EXPECT_EQ(LockDirectory(), c.error);
        if (c.error == 0) {
            // The page width shows that the fields before the damaged or missing part were read.
            EXPECT_EQ(directory->GetLabelSheetLayout()->m_columns, c.columns);
            EXPECT_EQ(directory->m_pageWidth, 0x0003F480);
            EXPECT_EQ(directory->m_listNumbers[0], 0);
        }
    }
}

// A damaged file may name as a list an array of elements other than the four-byte record
// numbers its entries are: the list is refused, not written or read past its elements.
TEST_F(Directory, ListOfOtherElementsIsRefused)
{
    // One size below and one above the four bytes of a record number, so both too small and too
    // large elements are covered.
    for (LONG elementSize : {2, 16}) {
        SCOPED_TRACE(elementSize);
        TearDown();
        directory = nullptr;
        db.reset();
        device.Create();
        SetUp();
        NewDirectory();
        Bytes head;
        AppendWord(head, ArrayLayout::kHeadSize);
        for (LONG field : {elementSize, 0, 32, 0, 64})  // size, count, growth, first block, per block
            AppendLong(head, field);
        // Lets the array head be stored exactly as composed. The database object made by Reopen no
        // longer has this creator, so the list is then loaded as a real array record.
        db->RegisterCreator(18, &CreateRecordOf<CRawRecord>);
        CDatabaseRecord* list = db->NewRecord(18, reinterpret_cast<LPARAM>(&head));
        ASSERT_NE(list, nullptr);
        const LONG listNumber = list->GetNumber();
        ReleaseRecord(list, TRUE);
        directory->m_listNumbers[CDocumentDirectory::Pages] = listNumber;
        ReleaseRecord(directory, TRUE);
        directory = nullptr;
        Reopen();
        ASSERT_EQ(LockDirectory(), 0);

        LONG page = 0;
        // The refusal must leave nothing half done: no page number is handed out, the count reads
        // 0, and the directory keeps its list number instead of getting a fresh list.
        EXPECT_EQ(directory->InsertPage(-1, &page), ERRORCODE_Unexpected);
        EXPECT_EQ(page, 0);
        EXPECT_EQ(directory->InsertPageEntry(77, 0), ERRORCODE_Unexpected);
        EXPECT_EQ(directory->GetPageCount(), 0);
        EXPECT_EQ(directory->FindPageEntry(77), -1);
        EXPECT_EQ(directory->m_listNumbers[CDocumentDirectory::Pages], listNumber);
    }
}

TEST_F(Directory, PageOperationsKeepTheListConsistent)
{
    NewDirectory();
    LONG a = 0, b = 0, c = 0, d = 0;
    // Position -1 appends, while 0 inserts in front, which is why c comes first in the list.
    ASSERT_EQ(directory->InsertPage(-1, &a), 0);
    ASSERT_EQ(directory->InsertPage(-1, &b), 0);
    ASSERT_EQ(directory->InsertPage(0, &c), 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{c, a, b}));
    // With three pages, position 9 is refused. The output is 0 and the list is unchanged, so a
    // failed insert leaves no entry behind.
    EXPECT_EQ(directory->InsertPage(9, &d), ERRORCODE_OutOfRange);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{c, a, b}));

    // The target is the index the page has after the move: c goes from 0 to 2 and the others close
    // up. Index 3 is past the last of three pages.
    ASSERT_EQ(directory->MovePage(0, 2), 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{a, b, c}));
    EXPECT_EQ(directory->MovePage(0, 3), ERRORCODE_OutOfRange);
    EXPECT_EQ(directory->FindPageEntry(c), 2);
    EXPECT_EQ(directory->FindPageEntry(999), -1);
    EXPECT_EQ(directory->GetPageEntry(3), 0);
    EXPECT_EQ(directory->GetPageEntry(-1), 0);

    // The current page is held; deleting it forgets it everywhere.
    ASSERT_NE(directory->GetPageData(b), nullptr);
    EXPECT_EQ(db->m_currentPage, b);
    EXPECT_EQ(directory->m_currentPage, b);
    // Both -1 and 0 ask for the current page instead of naming a record.
    EXPECT_EQ(directory->GetPageData(-1)->GetNumber(), b);
    EXPECT_EQ(directory->GetPageData(0)->GetNumber(), b);
    ASSERT_EQ(directory->DeletePage(b), 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{a, c}));
    EXPECT_EQ(db->m_currentPage, 0);
    EXPECT_EQ(directory->m_currentPage, 0);
    EXPECT_EQ(directory->GetPageData(-1), nullptr);
    EXPECT_EQ(db->LockRecord(b), nullptr);
    EXPECT_EQ(directory->DeletePage(b), ERRORCODE_NotFound);

    // Switching pages releases the one held before, so it can be deleted.
    ASSERT_NE(directory->GetPageData(a), nullptr);
    ASSERT_NE(directory->GetPageData(c), nullptr);
    // Deletes just the record, so its list entry has to be removed separately; DeletePage does
    // both. The 4 is the type under which pages are created.
    EXPECT_EQ(db->DeleteRecordByNumber(a, 4), 0);
    directory->RemovePageEntry(a);
    EXPECT_EQ(Pages(), (std::vector<LONG>{c}));
    // Gives up the held page but not the remembered number: after the reopen m_currentPage is
    // still c.
    directory->ReleaseCurrentPage();

    LONG untouched = 0;
    ASSERT_EQ(directory->InsertPage(-1, &untouched), 0);

    // The stored current page survives a save, and so does a page never made current.
    Reopen();
    ASSERT_EQ(LockDirectory(), 0);
    EXPECT_EQ(Pages(), (std::vector<LONG>{c, untouched}));
    EXPECT_EQ(directory->m_currentPage, c);
    EXPECT_EQ(directory->GetPageData(0)->GetNumber(), c);
    EXPECT_EQ(directory->GetPageData(untouched)->GetNumber(), untouched);
}

TEST_F(Directory, NoCurrentPageOnANewDocument)
{
    NewDirectory();
    // Without a creator for type 4 no page can be made, which forces InsertPage to fail. The
    // output starts at 7 to show that the failure sets it to 0.
    db->RegisterCreator(4, nullptr);
    LONG page = 7;
    EXPECT_EQ(directory->InsertPage(-1, &page), ERRORCODE_NoCreator);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(directory->GetPageCount(), 0);
    EXPECT_EQ(directory->GetPageData(0), nullptr);
    EXPECT_EQ(db->m_currentPage, 0);
    EXPECT_EQ(directory->GetPageData(12345), nullptr);  // no such record
    EXPECT_EQ(db->m_currentPage, 0);
}

TEST_F(Directory, NameSearchFromTheLastEntry)
{
    NewDirectory();
    const LONG first = NewFace("Tiempo", 1, 0);
    const LONG second = NewFace("Tiempo", 1, 0);
    NewFace("Other", 1, 0);
    // Two faces share the name, and the later entry wins because the search runs from the end.
    EXPECT_EQ(directory->FindFaceByName("Tiempo"), second);
    EXPECT_NE(first, second);
    EXPECT_EQ(directory->FindFaceByName("tiempo"), 0);  // case matters
    EXPECT_EQ(directory->FindFaceByName(nullptr), 0);
    // Lands at index 3, behind "Other" at index 2, so the backward search meets the bad number
    // first and has to go on.
    directory->AddFaceEntry(9999);  // a number that cannot be locked is skipped
    EXPECT_EQ(directory->FindFaceByName("Other"), directory->GetFaceEntry(2));

    directory->AddGraphicEntry(NewNamed(5, "C:\\ART\\CAT.BMP"));
    directory->AddWarpEntry(NewNamed(14, "Arch"));
    const LONG style = NewNamed(32, "Heading", 1);
    directory->AddStyleEntry(style);
    // Matches "heading" when case is ignored and is met first from the end, but has kind 2. The
    // search for kind 1 must pass it and reach the earlier style.
    directory->AddStyleEntry(NewNamed(32, "HEADING", 2));
    struct Case {
        const char* what;
        LONG found;
        bool expected;
    };
    const Case cases[] = {
        {"graphic by its file name", directory->FindGraphicByName("C:\\ART\\CAT.BMP"), true},
        {"graphic names compare byte for byte", directory->FindGraphicByName("c:\\art\\cat.bmp"), false},
        {"warp", directory->FindWarpByName("Arch"), true},
        {"warp names are distinct when case differs", directory->FindWarpByName("arch"), false},
        {"style ignoring case, with its kind", directory->FindStyle("heading", 1) == style, true},
        {"style of another kind", directory->FindStyle("Heading", 3), false},
        {"shape list empty", directory->FindShapeByName("Arch"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found != 0, c.expected) << c.what;
}

// FALSE resets font indexes and keeps faces and counts. TRUE also sets the second count to 0 and
// removes faces whose first count is 0: (1, 3) stays as (1, 0), while (0, 2) and (0, 0) go.
TEST_F(Directory, PurgeUnusedFaces)
{
    NewDirectory();
    const LONG stored = NewFace("Stored", 1, 3);
    const LONG temporary = NewFace("Temporary", 0, 2);
    const LONG unused = NewFace("Unused", 0, 0);

    ASSERT_EQ(directory->PurgeUnusedFaces(FALSE), 0);
    EXPECT_EQ(directory->GetFaceCount(), 3);
    auto* face = static_cast<CFaceRecord*>(db->LockRecord(temporary, nullptr, 3));
    EXPECT_EQ(face->m_fontIndex, -1);
    EXPECT_EQ(face->m_secondUses, 2);
    // Given back before the next purge, which has to delete this very record.
    ReleaseRecord(face);

    ASSERT_EQ(directory->PurgeUnusedFaces(TRUE), 0);
    EXPECT_EQ(directory->GetFaceCount(), 1);
    EXPECT_EQ(directory->GetFaceEntry(0), stored);
    EXPECT_EQ(db->LockRecord(temporary), nullptr);
    EXPECT_EQ(db->LockRecord(unused), nullptr);
    face = static_cast<CFaceRecord*>(db->LockRecord(stored, nullptr, 3));
    EXPECT_EQ(face->m_firstUses, 1);
    EXPECT_EQ(face->m_secondUses, 0);
    ReleaseRecord(face);
}

TEST_F(Directory, MergeFieldListOfTheDocument)
{
    NewDirectory();
    EXPECT_EQ(db->LockMergeFieldList(), nullptr);  // none yet
    auto* fields = static_cast<CSmartFieldListRecord*>(db->NewRecord(CSmartFieldListRecord::kType, 0));
    ASSERT_NE(fields, nullptr);
    directory->m_fieldList = fields->GetNumber();
    ReleaseRecord(fields, TRUE);
    // An engine that holds no list yet (a document not attached to it) finds the directory's.
    struct Engine : CMergeFieldSource {
        const WORD* GetCodeText(WORD) override { return nullptr; }
        CDatabaseRecord* GetFieldListRecord() override { return nullptr; }
    } engine;
    // Having no engine and having an engine that returns null must both lead to the list number
    // stored in the directory.
    for (CMergeFieldSource* source : {static_cast<CMergeFieldSource*>(nullptr), static_cast<CMergeFieldSource*>(&engine)}) {
        SCOPED_TRACE(source ? "an engine without its list" : "no engine");
        db->SetMergeFieldSource(source);
        CDatabaseRecord* locked = db->LockMergeFieldList();
        ASSERT_NE(locked, nullptr);
        EXPECT_EQ(locked->GetNumber(), directory->m_fieldList);
        EXPECT_EQ(locked->GetType(), CSmartFieldListRecord::kType);
        ReleaseRecord(locked);
    }
    // The engine is local to this test while the database belongs to the fixture and outlives it,
    // so it is detached before it goes out of scope.
    db->SetMergeFieldSource(nullptr);
}

// The name is 65535 characters long. The empty output shows that the refusal comes before the
// first byte, so no partial directory is left on the device.
TEST_F(Directory, LongLayoutNameIsRefusedBeforeWriting)
{
    CLabelSheetLayout layout;
    layout.m_name = CString('x', 0xFFFF);
    DirectoryCreationBlock block;
    block.m_layout = &layout;
    NewDirectory(&block);
    CByteVectorDevice out;
    EXPECT_EQ(directory->Write(&out), ERRORCODE_Full);
    EXPECT_TRUE(out.Bytes().empty());
}

TEST_F(Directory, DeletingTheDirectoryDeletesWhatItOwns)
{
    NewDirectory();
    LONG page = 0;
    ASSERT_EQ(directory->InsertPage(-1, &page), 0);
    // Makes the page current, so the directory is deleted while a page is held.
    ASSERT_NE(directory->GetPageData(page), nullptr);
    CDatabaseRecord* fields = db->NewRecord(12, 0);
    CDatabaseRecord* counted = db->NewRecord(13, 0);
    CDatabaseRecord* extra = db->NewRecord(1, 0);
    directory->m_fieldList = fields->GetNumber();
    directory->m_countedList = counted->GetNumber();
    directory->m_extraRecord = extra->GetNumber();
    // Numbers are collected while the records and the directory can still be read; after the
    // release and the deletion those pointers must not be used.
    const LONG owned[] = {fields->GetNumber(), counted->GetNumber(), extra->GetNumber(),
                          directory->m_listNumbers[CDocumentDirectory::Pages]};
    for (CDatabaseRecord* r : {fields, counted, extra})
        ReleaseRecord(r, TRUE);
    ASSERT_EQ(db->DeleteRecord(directory), 0);
    // The deletion has taken the record away, so the pointer is cleared to keep TearDown from
    // releasing it again.
    directory = nullptr;
    for (LONG number : owned)
        EXPECT_EQ(db->LockRecord(number), nullptr) << number;
    // The page itself is the document's, not the directory's.
    CDatabaseRecord* kept = db->LockRecord(page);
    EXPECT_NE(kept, nullptr);
    ReleaseRecord(kept);
}

}  // namespace
