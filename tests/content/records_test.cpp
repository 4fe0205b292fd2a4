/*
 * Checks catalogue records from their packed bytes in memory to tables that are written, closed,
 * reopened and read back. A fixture opens one set of files and binds the item, thumbnail and
 * content tables to it; a user catalogue also gives all three one free-space list, into which
 * deleted and replaced records return their bytes for later ones to take. Several calls act on the
 * record found last, so a read or find must come before a load or delete. Tests that inspect or
 * alter the files on disk close them first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/cataloguefiles.h"
#include "content/datatables.h"
#include "content/keyedtables.h"
#include "pageobjects/blockcompression.h"
#include "storage/byteorder.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RecordBuffer, OwnsOrBorrowsMemoryAndKeepsHeaderFieldsAcrossIt)
{
    CContentRecord record;
    EXPECT_EQ(record.GetData(), nullptr);
    EXPECT_EQ(record.GetSize(), 0u);
    EXPECT_TRUE(record.IsOwned());
    // A reader learns the sizes from the header before it can allocate, so allocating must not
    // clear these fields.
    record.m_fullSize = 100;
    record.m_storedSize = 40;
    record.m_kind = CContentRecord::Compressed;
    ASSERT_NE(record.Allocate(40), nullptr);
    EXPECT_EQ(record.GetSize(), 40u);
    EXPECT_EQ(record.GetStoredSize(), 40u) << "the header's stored size";
    EXPECT_EQ(record.m_fullSize, 100u) << "new memory leaves the header read before";

    uint8_t mine[8] = {1, 2, 3};
    record.Attach(mine, sizeof mine);
    EXPECT_FALSE(record.IsOwned());
    // Detach hands back the caller's pointer and leaves the record empty and owning again, ready
    // for its own memory.
    EXPECT_EQ(record.Detach(), mine);
    EXPECT_EQ(mine[2], 3) << "the caller's memory is not freed";
    EXPECT_EQ(record.GetData(), nullptr);
    EXPECT_TRUE(record.IsOwned());

    record.Reset();
    EXPECT_EQ(record.m_fullSize, 0u);
    EXPECT_EQ(record.m_storedSize, 0u);
    EXPECT_EQ(record.m_kind, 0);
}

TEST(RecordBuffer, HeadersArePackedLittleEndianInTheirOrder)
{
    CThumbnailRecord thumbnail;
    // Every byte of these values differs, so a swapped byte or a swapped pair of fields shows in
    // the packed result.
    thumbnail.m_fullSize = 0x01020304;
    thumbnail.m_storedSize = 0x05060708;
    thumbnail.m_kind = 3;
    thumbnail.m_width = 0x0102;
    thumbnail.m_height = 0x0304;
    thumbnail.m_bitsPerPixel = 8;
    Bytes header(CThumbnailRecord::HeaderSize);
    thumbnail.PackHeader(header.data());
    // Two 32-bit sizes and four 16-bit fields make 16 bytes, each low byte first: 0x01020304
    // becomes 4, 3, 2, 1.
    EXPECT_EQ(header, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 3, 0, 2, 1, 4, 3, 8, 0}));
    CThumbnailRecord back;
    back.UnpackHeader(header.data());
    EXPECT_EQ(back.m_storedSize, 0x05060708u);
    EXPECT_EQ(back.GetStoredSize(), 0x05060708u);
    EXPECT_EQ(back.m_height, 0x0304);
    // CreateNew returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<CRecordBuffer> made(back.CreateNew());
    EXPECT_EQ(made->GetHeaderSize(), CThumbnailRecord::HeaderSize) << "a new record of the same class";

    CItemRecord item;
    item.m_keywordIds = {7, 0x01020304};
    item.m_fileReference = "[[U]]\\CARD.PRJ";
    item.m_friendlyName = "Card";
    // Serialise builds the data block and sets the length and keyword count that PackHeader
    // writes, so it has to come first.
    ASSERT_EQ(item.Serialise(), 0);
    Bytes itemHeader(CItemRecord::HeaderSize);
    item.PackHeader(itemHeader.data());
    // Two ids of 4 bytes, then 14 characters and a zero, then 4 characters and a zero: 28 bytes.
    // The second string thus begins at 8 + 15 = 23.
    const uint16_t n = 8 + 15 + 5;
    EXPECT_EQ(itemHeader, (Bytes{uint8_t(n), 0, 0, 0, 2, 0}));
    Bytes stored(item.GetData(), item.GetData() + item.GetSize());
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 8), (Bytes{7, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.data() + 8), "[[U]]\\CARD.PRJ");
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.data() + 23), "Card");
    EXPECT_EQ(stored.back(), 0);
    item.m_fileReference.Empty();
    // An item must have a file reference; a friendly name may be empty, as a later test shows.
    EXPECT_EQ(item.Serialise(), -2);
}

// A user catalogue (with its free-space list) or a read-only one, in a directory of its own.
class CatalogueTest : public ::testing::Test {
protected:
    void Open(UINT mode, BOOL user)
    {
        // Called again to reopen in another mode, so the tables are bound afresh below to the
        // newly opened files.
        m_files.CloseAll();
        m_files.SetBasePath(m_dir.File("CAT").c_str());
        m_files.SetOpenMode(mode);
        m_files.SetUserCollection(user);
        for (int16_t type : {CCatalogueFiles::ContentTable, CCatalogueFiles::ThumbnailTable, CCatalogueFiles::ItemTable})
            ASSERT_EQ(m_files.OpenTableFiles(type), 0) << type;
        // The list lets go of its file here, because a catalogue that is not a user one gives it
        // no new one.
        m_list.SetFile(nullptr);
        if (user) {
            ASSERT_EQ(m_files.OpenTableFiles(CCatalogueFiles::FreeSpaceTable), 0);
            m_list.SetFile(m_files.GetKeyedFile(2));
        }
        // Without a user catalogue the tables get no list at all, rather than a list without a
        // file, which throws when used.
        CFreeSpaceList* list = user ? &m_list : nullptr;
        // The first argument holds the positions and the second the data, so the two files must
        // belong to the same table.
        m_items.Bind(m_files.GetStorageFile(4), m_files.GetStorageFile(5));
        m_items.SetFreeList(list);
        m_thumbnails.Bind(m_files.GetStorageFile(2), m_files.GetStorageFile(3));
        m_thumbnails.SetFreeList(list);
        m_content.Bind(m_files.GetKeyedFile(0), m_files.GetStorageFile(0));
        m_content.SetFreeList(list);
    }
    // This is the size on disk, so written data must be flushed before it counts.
    int64_t Size(const char* extension) const { return int64_t(std::filesystem::file_size(m_dir.File("CAT") + extension)); }
    static CItemRecord& Item(CItemRecord& item, const char* reference, const char* name, std::vector<uint32_t> ids = {})
    {
        item.m_fileReference = reference;
        item.m_friendlyName = name;
        item.m_keywordIds = std::move(ids);
        return item;
    }

    CTestDirectory m_dir{"orv-records"};
    CCatalogueFiles m_files;
    CFreeSpaceList m_list;
    CItemTable m_items;
    CThumbnailTable m_thumbnails;
    CContentTable m_content;
};

TEST_F(CatalogueTest, ItemsAreNumberedFromOneAndADeletedItemKeepsItsNumber)
{
    Open(CCatalogueFiles::CreateMode, TRUE);
    CItemRecord a, b, c;
    Item(a, "A.PRJ", "First", {3, 9});
    Item(b, "B.PRJ", "");
    Item(c, "C.PRJ", "Third");
    EXPECT_EQ(m_items.AddItem(a), 1);
    EXPECT_EQ(m_items.AddItem(b), 2);
    EXPECT_EQ(m_items.AddItem(c), 3);
    EXPECT_EQ(m_items.GetIndex().GetNextNumber(), 4);

    CItemRecord read;
    // ReadItem finds the record by its number; LoadItem then fills the ids and strings of the
    // record it stopped at.
    ASSERT_EQ(m_items.ReadItem(1, &read), 0);
    ASSERT_EQ(m_items.LoadItem(&read), 0);
    EXPECT_EQ(read.m_keywordIds, (std::vector<uint32_t>{3, 9}));
    EXPECT_EQ(read.m_fileReference, CString("A.PRJ"));
    EXPECT_EQ(read.m_friendlyName, CString("First"));
    ASSERT_EQ(m_items.ReadItem(2, &read), 0);
    ASSERT_EQ(m_items.LoadItem(&read), 0);
    EXPECT_EQ(read.m_fileReference, CString("B.PRJ"));
    EXPECT_EQ(read.m_friendlyName, CString(""));

    // Delete takes no number: it removes the item read last, here number 2.
    ASSERT_EQ(m_items.Delete(), 0);
    EXPECT_EQ(m_items.ReadItem(2, &read), -27) << "a deleted item";
    CItemRecord d;
    Item(d, "D.PRJ", "Fourth");
    // Numbers are not handed out again, so an item number kept elsewhere can't come to mean
    // another item.
    EXPECT_EQ(m_items.AddItem(d), 4);
    // The two failures differ: -27 for an entry whose item is gone, -7 for a number the index has
    // never reached.
    EXPECT_EQ(m_items.ReadItem(5, &read), -7) << "past the last entry";
    m_files.CloseAll();
    const Bytes index = m_dir.Contents(m_dir.File("CAT.IDR"));
    // Four entries of 4 bytes, the deleted one included. Entry n begins at (n - 1) * 4, so entry 2
    // covers bytes 4 to 7.
    ASSERT_EQ(index.size(), 16u);
    EXPECT_EQ(Bytes(index.begin() + 4, index.begin() + 8), Bytes(4, 0xFF)) << "entry 2 holds -1";
    EXPECT_EQ(Bytes(index.begin(), index.begin() + 4), Bytes(4, 0)) << "the first record lies at 0";
}

TEST_F(CatalogueTest, FreedSpaceIsUsedAgainSoTheDataFileDoesNotGrow)
{
    Open(CCatalogueFiles::CreateMode, TRUE);
    CItemRecord a, b;
    // Both items, and the one added after the deletion, hold 9 + 4 = 13 bytes of strings, so the
    // freed block fits exactly and no remainder is left.
    Item(a, "AAAA.PRJ", "One");
    Item(b, "BBBB.PRJ", "Two");
    ASSERT_EQ(m_items.AddItem(a), 1);
    ASSERT_EQ(m_items.AddItem(b), 2);
    ASSERT_EQ(m_list.FindOrAddFile(m_files.GetStorageFile(5)->GetName()), 1);
    // Without this the size taken next could miss bytes still held in memory, and the comparison
    // further down would mean little.
    m_files.GetStorageFile(5)->Flush();
    const int64_t before = Size(".IDT");
    CItemRecord read;
    ASSERT_EQ(m_items.ReadItem(1, &read), 0);
    ASSERT_EQ(m_items.Delete(), 0);
    CItemRecord c;
    Item(c, "CCCC.PRJ", "Tri");
    ASSERT_EQ(m_items.AddItem(c), 3);
    ASSERT_EQ(m_items.GetIndex().Read(3), 0);
    EXPECT_EQ(m_items.GetIndex().GetValue(), 0) << "the new record takes the freed block";
    CItemRecord longer;
    // The new name needs 13 bytes where the old one had 4, so the record no longer fits in its
    // place and has to move.
    Item(longer, "BBBB.PRJ", "Two, renamed");
    ASSERT_EQ(m_items.ReplaceItem(2, longer), 0);
    ASSERT_EQ(m_items.ReadItem(2, &read), 0);
    ASSERT_EQ(m_items.LoadItem(&read), 0);
    EXPECT_EQ(read.m_friendlyName, CString("Two, renamed"));
    CItemRecord shorter;
    // With 6 + 1 = 7 bytes of strings this record fits in the block the moved one left, so it must
    // land below the earlier end of the file.
    Item(shorter, "E.PRJ", "");
    ASSERT_EQ(m_items.AddItem(shorter), 4);
    ASSERT_EQ(m_items.GetIndex().Read(4), 0);
    EXPECT_LT(m_items.GetIndex().GetValue(), before) << "replacing gave the old block back";
    ASSERT_EQ(m_items.ReadItem(3, &read), 0);
    ASSERT_EQ(m_items.LoadItem(&read), 0);
    EXPECT_EQ(read.m_fileReference, CString("CCCC.PRJ")) << "nothing was written over";
}

TEST_F(CatalogueTest, AnItemOfKeywordIdsOnlyIsDamagedAndAShortAttachedRecordReadsWhatItHolds)
{
    Open(CCatalogueFiles::CreateMode, FALSE);
    CThumbnailRecord pixels;
    const Bytes rows(64, 0x5A);
    // Attach borrows the memory and takes a pointer to non-const bytes, so rows must live as long
    // as the record uses them.
    pixels.Attach(const_cast<uint8_t*>(rows.data()), uint32_t(rows.size()));
    pixels.m_fullSize = pixels.m_storedSize = 64;
    pixels.m_width = pixels.m_height = 8;
    pixels.m_bitsPerPixel = 8;
    ASSERT_EQ(m_thumbnails.Add(pixels), 1);

    // An item record whose bytes hold keyword ids and no strings.
    CItemRecord idsOnly;
    // Filled by hand, since Serialise would refuse an item without a file reference. Two ids use
    // up all 8 bytes, so nothing is left for the strings: ReadItem still succeeds and LoadItem is
    // the one to refuse.
    idsOnly.Allocate(8);
    std::memset(idsOnly.GetData(), 1, 8);
    idsOnly.m_dataLength = 8;
    idsOnly.m_keywordCount = 2;
    ASSERT_EQ(m_items.Add(idsOnly), 1);
    CItemRecord read;
    ASSERT_EQ(m_items.ReadItem(1, &read), 0);
    EXPECT_EQ(m_items.LoadItem(&read), -27);

    CThumbnailRecord back;
    ASSERT_EQ(m_thumbnails.Read(1, &back), 0);
    EXPECT_EQ(back.m_width, 8);
    EXPECT_EQ(back.m_storedSize, 64u);
    uint8_t small[10] = {};
    back.Attach(small, sizeof small);
    // A count of 0 reads as much as fits: 10 bytes here, though the record holds 64.
    ASSERT_EQ(m_thumbnails.GetStream().ReadData(0), 0);
    EXPECT_EQ(Bytes(small, small + 10), Bytes(10, 0x5A));
    EXPECT_EQ(m_thumbnails.GetStream().ReadData(60), -2) << "more than the attached memory holds";
    // Now the record sets the limit, not the memory: 60 + 5 passes 64 and is refused, while 60 + 4
    // just reaches it. The refused read must leave the position alone, or the last one would fail
    // too.
    ASSERT_EQ(m_thumbnails.GetStream().SeekData(60), 0);
    EXPECT_EQ(m_thumbnails.GetStream().ReadData(5), -2) << "past the record's end";
    ASSERT_EQ(m_thumbnails.GetStream().ReadData(4), 0);
}

TEST_F(CatalogueTest, ContentKeysAreAddedOnceAndAKeyWithNothingStoredReadsNoHeader)
{
    Open(CCatalogueFiles::CreateMode, FALSE);
    const Bytes first(300, 'f');
    ASSERT_EQ(m_content.AddContent("FIRST.PRJ", first.data(), uint32_t(first.size()), FALSE, 1, 77), 0);
    // Keys compare without regard to case. The refused call brings item number 2, and the check
    // further down still finds 1.
    EXPECT_EQ(m_content.AddContent("first.prj", first.data(), uint32_t(first.size()), FALSE, 2, 77),
              CContentTable::AlreadyPresent);
    CContentKey referenced;
    referenced.SetKey("ONLYREF.PRJ");
    // The key claims to be stored but comes with no record, so the table keeps it as a mere
    // reference.
    referenced.SetKind(CContentKey::Stored);
    ASSERT_EQ(m_content.Add(referenced, nullptr), 0);

    CContentKey key;
    key.SetKey("ONLYREF.PRJ");
    CContentRecord record;
    ASSERT_EQ(m_content.Find(key, &record), 0);
    EXPECT_EQ(key.GetKind(), CContentKey::Referenced);
    // A key without data can't be told by its position, as 0 is also where the first real record
    // lies; the kind has to decide.
    EXPECT_EQ(record.m_storedSize, 0u) << "the first stored record's header at 0 is not read for it";
    std::vector<uint8_t> bytes;
    EXPECT_EQ(m_content.ReadContent("ONLYREF.PRJ", bytes), -27);
    EXPECT_EQ(m_content.ReadContent("MISSING.PRJ", bytes), -27);

    key.SetKey("FIRST.PRJ");
    ASSERT_EQ(m_content.Find(key, &record), 0);
    EXPECT_EQ(key.GetItemNumber(), 1u);
    EXPECT_EQ(key.GetFileTime(), 77u);
    EXPECT_EQ(record.m_fullSize, 300u);

    // Only a greater key: found when accepted.
    CContentKey partial;
    // "FIRST" sorts just before "FIRST.PRJ", so the lookup meets a longer key and no exact one.
    // The last argument decides whether that counts.
    partial.SetKey("FIRST");
    EXPECT_EQ(m_content.Lookup(partial, FALSE, FALSE), -27);
    EXPECT_EQ(m_content.Lookup(partial, FALSE, TRUE), CKeyedTable::OnlyGreater);
    EXPECT_TRUE(m_content.IsFound());
}

// A catalogue built by the program, closed, opened read-only and read: stored as is, packed,
// and larger than 64 KB; the stored bytes as an independent reader sees them.
TEST_F(CatalogueTest, StoredContentReadsBackFromAReopenedReadOnlyCatalogue)
{
    Open(CCatalogueFiles::CreateMode, FALSE);
    Bytes plain(1000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7 + (i >> 3));
    Bytes text;
    // Lines of 7 or 8 bytes, 9000 of them, give about 71000 bytes, just past the 65536 that the
    // test needs to exceed.
    for (int i = 0; i < 9000; ++i)
        for (char c : std::string("line ") + std::to_string(i % 97) + "\n")
            text.push_back(uint8_t(c));
    ASSERT_GT(text.size(), 65536u);
    Bytes noise(5000);
    uint32_t x = 12345;
    // Unsigned arithmetic wraps by definition, so the same bytes come out on each run; they hardly
    // compress, which forces the fallback to storing as is.
    for (auto& b : noise)
        b = uint8_t((x = x * 1103515245 + 12345) >> 16);
    ASSERT_EQ(m_content.AddContent("[[U]]\\PLAIN.BMP", plain.data(), uint32_t(plain.size()), FALSE, 1, 0), 0);
    ASSERT_EQ(m_content.AddContent("[[U]]\\TEXT.TXT", text.data(), uint32_t(text.size()), TRUE, 2, 0), 0);
    ASSERT_EQ(m_content.AddContent("[[U]]\\NOISE.BIN", noise.data(), uint32_t(noise.size()), TRUE, 3, 0), 0);
    m_files.CloseAll();

    Open(CCatalogueFiles::ReadOnlyMode, FALSE);
    struct Case {
        const char* name;
        const Bytes* bytes;
        uint16_t kind;
    };
    // NOISE.BIN was added with packing asked for, as TEXT.TXT was, yet it is expected as is. The
    // first name is looked up in lower case.
    for (const Case c : {Case{"[[u]]\\plain.bmp", &plain, CContentRecord::StoredAsIs},
                         Case{"[[U]]\\TEXT.TXT", &text, CContentRecord::Compressed},
                         Case{"[[U]]\\NOISE.BIN", &noise, CContentRecord::StoredAsIs}}) {
        std::vector<uint8_t> read;
        ASSERT_EQ(m_content.ReadContent(c.name, read), 0) << c.name;
        EXPECT_EQ(read, *c.bytes) << c.name;
        CContentKey key;
        key.SetKey(c.name);
        CContentRecord record;
        ASSERT_EQ(m_content.Find(key, &record), 0);
        EXPECT_EQ(record.m_kind, c.kind) << c.name << ": packed only when that makes it smaller";
        EXPECT_EQ(record.m_fullSize, c.bytes->size());
        if (c.kind == CContentRecord::Compressed) {
            // The repetitive text must shrink to less than a fifth, so a packer that barely saves
            // anything fails here.
            EXPECT_LT(record.m_storedSize * 5, record.m_fullSize);
        }
    }
}

// The stored forms as Python's own SQLite and zlib read them: the content record's key, id
// and 10 bytes in the keyed file, its header and raw deflate stream in the data file.
TEST_F(CatalogueTest, StoredContentIsReadByAnIndependentReader)
{
    if (FindTool("python3").empty())
        GTEST_SKIP() << "python3 is not installed";
    Open(CCatalogueFiles::CreateMode, FALSE);
    const Bytes first(40, 'x');
    Bytes text;
    for (int i = 0; i < 3000; ++i)
        text.push_back(uint8_t("abcabd"[i % 6]));
    ASSERT_EQ(m_content.AddContent("[[U]]\\FIRST.TXT", first.data(), uint32_t(first.size()), FALSE, 4, 1234), 0);
    ASSERT_EQ(m_content.AddContent("[[U]]\\SECOND.TXT", text.data(), uint32_t(text.size()), TRUE, 5, 99), 0);
    m_files.CloseAll();
    const std::string script = m_dir.Make("read.py", [] {
        // The format '<IIH' is 4 + 4 + 2 = 10 bytes without padding, which is why the body starts
        // at pos + 10. The -15 tells zlib to expect raw deflate data with no header of its own.
        const std::string code =
            "import sqlite3, struct, sys, zlib\n"
            "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
            "cdt = open(sys.argv[2], 'rb').read()\n"
            "for key, pos, data in db.execute('SELECT key, id, data FROM records WHERE idx = 1 ORDER BY sortkey'):\n"
            "    item, time, kind = struct.unpack('<IIH', data)\n"
            "    full, stored, packing = struct.unpack_from('<IIH', cdt, pos)\n"
            "    body = cdt[pos + 10:pos + 10 + stored]\n"
            "    out = zlib.decompress(body, -15) if packing == 2 else body\n"
            "    print(key.decode(), item, time, kind, full, packing, len(out), out[:6].decode())\n";
        return Bytes(code.begin(), code.end());
    }());
    const std::string out = m_dir.File("out.txt");
    ASSERT_EQ(RunTool({"python3", script, m_dir.File("CAT.CDR"), m_dir.File("CAT.CDT")}, "", out), 0);
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // Each line gives key, item, time, key kind, full size, packing, length read and first six
    // characters: 40 bytes kept as they are, and 3000 that were packed and unpack to 3000 again.
    EXPECT_EQ(got.str(), "[[U]]\\FIRST.TXT 4 1234 1 40 0 40 xxxxxx\n[[U]]\\SECOND.TXT 5 99 1 3000 2 3000 abcabd\n");
}

TEST_F(CatalogueTest, DamagedStoredContentIsRefused)
{
    Open(CCatalogueFiles::CreateMode, FALSE);
    Bytes text(4000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t('a' + i % 5);
    ASSERT_EQ(m_content.AddContent("PACKED", text.data(), uint32_t(text.size()), TRUE, 1, 0), 0);
    m_files.CloseAll();
    Bytes cdt = m_dir.Contents(m_dir.File("CAT.CDT"));
    ASSERT_GT(cdt.size(), 20u);
    struct Case {
        const char* what;
        size_t offset;
        Bytes bytes;
        bool cut;
    };
    // The only record starts at 0, so offsets count from its header: full size at 0, stored size
    // at 4, stream at 10. The bytes FF FF 00 00 make a stored size of 65535, far beyond the file.
    const Case cases[] = {
        {"stored size past the file", 4, {0xFF, 0xFF, 0, 0}, false},
        {"a full size no packing gives", 0, {0xFF, 0xFF, 0xFF, 0x7F}, false},
        {"a broken stream", 10, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"the file cut short", 0, {}, true},
    };
    for (const Case& c : cases) {
        // Each case starts from the intact bytes, so one kind of damage doesn't hide another.
        Bytes damaged = cdt;
        if (c.cut)
            damaged.resize(damaged.size() / 2);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + c.offset);
        m_dir.Make("CAT.CDT", damaged);
        Open(CCatalogueFiles::ReadOnlyMode, FALSE);
        std::vector<uint8_t> read;
        EXPECT_NE(m_content.ReadContent("PACKED", read), 0) << c.what;
        // A refusal must also leave the output empty, so a caller that overlooks the result gets
        // no half-unpacked content.
        EXPECT_TRUE(read.empty()) << c.what;
        m_files.CloseAll();
    }
}

TEST_F(CatalogueTest, DeletedContentGivesItsSpaceBack)
{
    Open(CCatalogueFiles::CreateMode, TRUE);
    m_content.Bind(m_files.GetKeyedFile(0), m_files.GetStorageFile(3));  // a user catalogue has no ".CDT": use another data file
    // The data file's name takes number 1 in the list, and the allocation at the end asks for
    // space under that number.
    ASSERT_EQ(m_list.FindOrAddFile(m_files.GetStorageFile(3)->GetName()), 1);
    const Bytes bytes(500, 'b');
    ASSERT_EQ(m_content.AddContent("ONE", bytes.data(), 500, FALSE, 1, 0), 0);
    CContentKey key;
    key.SetKey("ONE");
    // DeleteContent takes no key and removes what this call found.
    ASSERT_EQ(m_content.Find(key, nullptr), 0);
    ASSERT_EQ(m_content.DeleteContent(), 0);
    EXPECT_EQ(m_content.Find(key, nullptr), -27);
    // Starting from 1 makes the expected 0 prove that Allocate set it. The size asked for is the
    // 10-byte header plus 500 bytes.
    uint32_t position = 1;
    ASSERT_EQ(m_list.Allocate(1, 510, position), 0) << "the header and the bytes came back as one block";
    EXPECT_EQ(position, 0u);
}

}  // namespace

namespace {

// Thumbnails of every kind the catalogue's readers take, stored and read back as pixels.
class ThumbnailTest : public CatalogueTest {
protected:
    // Builds a record by hand and adds it, returning its number. The full size is that of the
    // bytes before packing, the stored size that of what is written; when pack is false they are
    // equal.
    int32_t Store(uint16_t kind, uint16_t width, uint16_t height, uint16_t bits, const Bytes& full, bool pack)
    {
        CThumbnailRecord record;
        record.m_kind = kind;
        record.m_width = width;
        record.m_height = height;
        record.m_bitsPerPixel = bits;
        record.m_fullSize = uint32_t(full.size());
        Bytes stored = full;
        if (pack) {
            void* block = nullptr;
            uint32_t size = 0;
            CCompressionMonitor monitor;
            EXPECT_EQ(CompressBlock(full.data(), uint32_t(full.size()), &block, &size, InitCompressionMonitor(&monitor)), 1);
            // The packed bytes are copied out first, because the block comes from CompressBlock
            // and has to be released here.
            stored.assign(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
            FreeGlobalPointer(block);
        }
        record.m_storedSize = uint32_t(stored.size());
        std::memcpy(record.Allocate(uint32_t(stored.size())), stored.data(), stored.size());
        return m_thumbnails.Add(record);
    }
};

TEST_F(ThumbnailTest, EveryKindReadsBackAsRowsAndColours)
{
    Open(CCatalogueFiles::CreateMode, FALSE);
    // 5 pixels of 8 bits: rows of 8 bytes; 3 rows.
    Bytes rows(24);
    // Five pixel bytes are followed by three zero bytes, as rows are padded to a multiple of four:
    // 5 becomes 8, and three rows make 24.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i % 8 < 5 ? i * 3 : 0);
    // A two-byte colour count, then a table of 1024 bytes, room for 256 colours of 4 bytes. The
    // rows begin at 1026 even though only two colours are in use.
    Bytes palette(2 + 1024, 0);
    palette[0] = 2;
    PutLE32(palette.data() + 2, 0x00FF0000);
    PutLE32(palette.data() + 6, 0x000000FF);
    palette.insert(palette.end(), rows.begin(), rows.end());
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};

    ASSERT_EQ(Store(CThumbnailTable::RowsKind, 5, 3, 8, rows, false), 1);
    ASSERT_EQ(Store(CThumbnailTable::PackedRowsKind, 5, 3, 8, rows, true), 2);
    // Stored with 24 bits, yet read back as 8 below, because its rows hold indexes into the
    // palette.
    ASSERT_EQ(Store(CThumbnailTable::PaletteKind, 5, 3, 24, palette, true), 3);
    ASSERT_EQ(Store(CThumbnailTable::JpegKind, 5, 3, 24, jpeg, false), 4);
    // Nine pixels of 8 bits need rows of 12 bytes, 36 for three rows, and only 24 are given.
    // Adding still works; reading the pixels is what fails.
    ASSERT_EQ(Store(CThumbnailTable::RowsKind, 9, 3, 8, rows, false), 5) << "rows too short for the width";
    m_files.CloseAll();
    Open(CCatalogueFiles::ReadOnlyMode, FALSE);

    CThumbnailRecord record;
    CThumbnailPixels pixels;
    for (int32_t n : {1, 2, 3}) {
        ASSERT_EQ(m_thumbnails.ReadPixels(n, record, pixels), 0) << n;
        EXPECT_EQ(pixels.width, 5);
        EXPECT_EQ(pixels.height, 3);
        EXPECT_EQ(pixels.bitsPerPixel, 8);
        EXPECT_EQ(pixels.rows, rows) << n;
    }
    // The loop ends with thumbnail 3, so pixels still holds the palette one; just the two colours
    // counted are returned, not all 256.
    EXPECT_EQ(pixels.colours, (std::vector<uint32_t>{0x00FF0000, 0x000000FF}));
    // JPEG data is not decoded here: the call reports that, and leaves the stored bytes in the
    // record for the caller.
    ASSERT_EQ(m_thumbnails.ReadPixels(4, record, pixels), CThumbnailTable::JpegNotHere);
    EXPECT_EQ(Bytes(record.GetData(), record.GetData() + record.GetSize()), jpeg);
    EXPECT_EQ(m_thumbnails.ReadPixels(5, record, pixels), -27);
    // The same object held rows from earlier reads, so a failure must not leave them to be taken
    // for this thumbnail's.
    EXPECT_TRUE(pixels.rows.empty());
}

}  // namespace
