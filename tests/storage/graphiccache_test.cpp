/*
 * Tests a cache that copies files into one database file and finds them again by path and key. The
 * directory record leads from a key to its name record, whose entries hold the file record's
 * number, a hash of the name and the last use; OpenFile then gives a view of the stored bytes. The
 * fixture remembers what it wrote to each source file, so a test can compare that with what the
 * cache returns, also after closing and reopening. Other tests cover the stored byte layout, the
 * order of entries and what happens when the size limit is met.
 */
#include "storage/graphiccache.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/byteorder.h"
#include "storage/filedatarecord.h"
#include "storage/storagefile.h"
#include "tests/storage/support/temp_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(GraphicCache, NameHash)
{
    EXPECT_EQ(HashName(""), 0);
    EXPECT_EQ(HashName("A"), 0x42);
    // Each step doubles the hash so far and adds the byte and 1: 'A' gives 0x41 + 1 = 0x42, then
    // 'B' gives 0x84 + 0x42 + 1.
    EXPECT_EQ(HashName("AB"), 2 * 0x42 + 'B' + 1);
    EXPECT_EQ(HashName("\xC9"), 0xFFCA);  // bytes count as signed
    // The first byte is -55, plus 1 is 0xFFCA; doubled and cut to 16 bits that is 0xFF94, and
    // adding 0x41 gives 0xFFD5.
    EXPECT_EQ(HashName("\xC9"
                       "A"),
              0xFFD5);  // no extra 1 once the top bit is set
    // Both come to 200: 2 * 66 + 68 and 2 * 67 + 66. The ordering test below relies on this pair.
    EXPECT_EQ(HashName("AC"), HashName("BA"));
}

class GraphicCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device = std::make_unique<CStorageFile>(m_dir.File("ORV.WRK").c_str());
        ASSERT_EQ(m_device->Create(), 0);
        m_cache = std::make_unique<CGraphicCacheDatabase>(m_device.get());
        ASSERT_EQ(m_cache->CreateNew(0), 0);
    }
    void TearDown() override { Close(); }

    // The database is closed and flushed before its object goes, and the device is closed last
    // because the database works through a raw pointer to it. The checks let TearDown run after a
    // SetUp that stopped halfway.
    void Close()
    {
        if (m_cache && m_cache->IsOpen()) {
            EXPECT_EQ(m_cache->Close(), 0);
            EXPECT_EQ(m_cache->Flush(FALSE), 0);
        }
        m_cache.reset();
        if (m_device)
            m_device->Close();
    }
    // Puts a new database object on the same device, so what a test reads afterwards comes from
    // the file and not from records the old object held.
    void Reopen()
    {
        Close();
        ASSERT_EQ(m_device->Seek(0, 0), 0);
        m_cache = std::make_unique<CGraphicCacheDatabase>(m_device.get());
        ASSERT_EQ(m_cache->Open(TRUE, TRUE), 0);
    }
    // The seed fixes the byte sequence, so a name has the same contents in each run. The copy in
    // m_contents is keyed by the bare name, while the returned path is what the cache is given.
    std::string File(const std::string& name, size_t size, unsigned seed)
    {
        std::mt19937 random(seed);
        Bytes bytes(size);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        m_contents[name] = bytes;
        return m_dir.Make(name, bytes);
    }
    // Reads the whole cached copy through a view. Any open error gives an empty vector, so a
    // missing entry and a cached empty file look alike here.
    Bytes Cached(const std::string& path, int16_t key = 0)
    {
        CStorageFile view;
        ERRORCODE err = m_cache->OpenFile(path.c_str(), key, &view);
        if (err)
            return {};
        int32_t length = 0;
        EXPECT_EQ(view.GetLength(&length), 0);
        Bytes bytes(static_cast<size_t>(length));
        uint32_t got = 0;
        if (length > 0) {
            EXPECT_EQ(view.ReadHuge(bytes.data(), static_cast<uint32_t>(length), &got), 0);
        }
        EXPECT_EQ(view.Close(), 0);
        return bytes;
    }
    // The file record numbers of the key's name record, in entry order.
    std::vector<LONG> Entries(int16_t key = 0)
    {
        ERRORCODE err = 0;
        auto* directory = static_cast<CCacheDirectoryRecord*>(
            m_cache->LockRecord(CGraphicCacheDatabase::kDirectoryNumber, &err, CCacheDirectoryRecord::kType, TRUE));
        EXPECT_NE(directory, nullptr);
        std::vector<LONG> numbers;
        // Number 0 means the key has no name record, and the list stays empty.
        if (LONG names = directory->FindKey(key)) {
            auto* record =
                static_cast<CCacheNameRecord*>(m_cache->LockRecord(names, &err, CCacheNameRecord::kType, TRUE));
            for (int i = 0; i < record->GetCount(); ++i)
                numbers.push_back(record->GetFileNumber(i));
            ReleaseRecordReadOnly(record);
        }
        ReleaseRecordReadOnly(directory);
        return numbers;
    }
    WORD DirectorySlots()
    {
        ERRORCODE err = 0;
        auto* directory = static_cast<CCacheDirectoryRecord*>(
            m_cache->LockRecord(CGraphicCacheDatabase::kDirectoryNumber, &err, CCacheDirectoryRecord::kType, TRUE));
        EXPECT_NE(directory, nullptr) << err;
        // 0xFFFF stands for a failed lock, so it cannot pass for one of the small counts the tests
        // expect.
        WORD count = directory ? directory->GetCount() : 0xFFFF;
        ReleaseRecordReadOnly(directory);
        return count;
    }

    // Members are destroyed in reverse order: the database before the device it points to, and the
    // directory after both.
    CTestDirectory m_dir;
    std::unique_ptr<CStorageFile> m_device;
    std::unique_ptr<CGraphicCacheDatabase> m_cache;
    std::map<std::string, Bytes> m_contents;
};

TEST_F(GraphicCacheTest, FilesAreAddedOnceFoundAndOpened)
{
    std::string art = File("ART.PCX", 2000, 1);
    LONG first = 0, second = 0, found = 0;
    ASSERT_EQ(m_cache->AddEntry(art.c_str(), 0, &first), 0);
    ASSERT_EQ(m_cache->AddEntry(art.c_str(), 0, &second), 0);
    // Adding the same path and key again answers the existing record instead of storing a second
    // copy.
    EXPECT_EQ(second, first);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(m_cache->FindFile(art.c_str(), 0, &found), 0);
    EXPECT_EQ(found, first);
    EXPECT_EQ(m_cache->FindFile(art.c_str(), 5, &found), ERRORCODE_NotFound);
    EXPECT_EQ(m_cache->FindFile((art + "x").c_str(), 0, &found), ERRORCODE_NotFound);
    EXPECT_EQ(Cached(art), m_contents["ART.PCX"]);

    // Keys have their own name records, listed in the order they came.
    std::string other = File("OTHER.GIF", 300, 2);
    ASSERT_EQ(m_cache->AddEntry(other.c_str(), 7), 0);
    EXPECT_EQ(DirectorySlots(), 2);
    Reopen();
    EXPECT_EQ(Cached(art), m_contents["ART.PCX"]);
    EXPECT_EQ(Cached(other, 7), m_contents["OTHER.GIF"]);
    // The key is part of the lookup: the same path under key 0 is not found.
    EXPECT_EQ(Cached(other, 0), Bytes{});
    EXPECT_EQ(m_cache->AddEntry(m_dir.File("MISSING.TIF").c_str(), 0) != 0, true);
}

TEST_F(GraphicCacheTest, StoredFormsOfTheDirectoryAndNameRecords)
{
    std::string art = File("ART.PCX", 40, 11);
    LONG number = 0;
    ASSERT_EQ(m_cache->AddEntry(art.c_str(), 3, &number), 0);
    ERRORCODE err = 0;
    auto* directory = static_cast<CCacheDirectoryRecord*>(
        m_cache->LockRecord(CGraphicCacheDatabase::kDirectoryNumber, &err, CCacheDirectoryRecord::kType, TRUE));
    ASSERT_NE(directory, nullptr);
    LONG names = directory->FindKey(3);
    ReleaseRecordReadOnly(directory);
    // The record is released and the cache closed first, so that the bytes read from disk include
    // everything written.
    Close();
    Bytes file = m_dir.Contents(m_dir.File("ORV.WRK"));
    auto le32 = [](LONG v) {
        return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)};
    };
    // Directory: one slot {key 3, name record}.
    Bytes slot = {1, 0, 3, 0};
    for (uint8_t b : le32(names))
        slot.push_back(b);
    EXPECT_NE(std::search(file.begin(), file.end(), slot.begin(), slot.end()), file.end());
    // Name record: one entry {file record, hash, last use}.
    uint16_t hash = HashName(art.c_str());
    Bytes entry = {1, 0};
    for (uint8_t b : le32(number))
        entry.push_back(b);
    entry.push_back(static_cast<uint8_t>(hash));
    entry.push_back(static_cast<uint8_t>(hash >> 8));
    auto at = std::search(file.begin(), file.end(), entry.begin(), entry.end());
    ASSERT_NE(at, file.end());
    // The count takes 2 bytes, the record number 4 and the hash 2, so the last use starts at
    // offset 8. Its exact value varies from run to run, hence only a lower bound.
    LONG lastUse = GetLong(&*(at + 8));
    EXPECT_GT(lastUse, 1600000000);
}

TEST_F(GraphicCacheTest, NamesOfOneHashAreOrderedByTheirBytes)
{
    std::string ba = File("BA", 100, 3);
    std::string ac = File("AC", 100, 4);
    // The full paths are hashed, not just the two letters, so the collision is confirmed before
    // the test depends on it.
    ASSERT_EQ(HashName(ba.c_str()), HashName(ac.c_str()));
    LONG baNumber = 0, acNumber = 0;
    ASSERT_EQ(m_cache->AddEntry(ba.c_str(), 0, &baNumber), 0);
    ASSERT_EQ(m_cache->AddEntry(ac.c_str(), 0, &acNumber), 0);
    // BA was added first but AC is listed first: with equal hashes, 'A' sorts before 'B'.
    EXPECT_EQ(Entries(), (std::vector<LONG>{acNumber, baNumber}));
    EXPECT_EQ(Cached(ba), m_contents["BA"]);
    EXPECT_EQ(Cached(ac), m_contents["AC"]);
    // Other hashes sort around them.
    std::string z = File("ZZZZ", 10, 5);
    ASSERT_EQ(m_cache->AddEntry(z.c_str(), 0), 0);
    EXPECT_EQ(Entries().size(), 3u);
    EXPECT_EQ(Cached(z), m_contents["ZZZZ"]);
}

TEST_F(GraphicCacheTest, AFullCacheIsEmptiedAndTheAddTriedOnce)
{
    std::string a = File("A.PCX", 3000, 6);
    std::string b = File("B.PCX", 3000, 7);
    std::string huge = File("HUGE.PCX", 20000, 8);
    LONG number = 0;
    ASSERT_EQ(m_cache->AddEntry(a.c_str(), 0, &number), 0);
    // Leaves 1000 bytes beyond the present data, too few for the 3000 of B, so adding B has to
    // empty the cache; without A there is room.
    ASSERT_EQ(m_cache->SetMaxSize(m_cache->File().DataEnd() + 1000, FALSE), 0);
    ASSERT_EQ(m_cache->AddEntry(b.c_str(), 0, &number), 0);
    LONG found = 0;
    EXPECT_EQ(m_cache->FindFile(a.c_str(), 0, &found), ERRORCODE_NotFound);
    EXPECT_EQ(m_cache->FindFile(b.c_str(), 0, &found), 0);
    EXPECT_EQ(Cached(b), m_contents["B.PCX"]);
    // A file that does not fit even alone: the second full is answered.
    EXPECT_EQ(m_cache->AddEntry(huge.c_str(), 0), ERRORCODE_Full);
    // The cache was emptied for the retry, so B is lost even though the add failed.
    EXPECT_EQ(m_cache->FindFile(b.c_str(), 0, &found), ERRORCODE_NotFound);
    // The tight limit does not stay on the underlying file after the failed add, and the cache
    // remains open.
    EXPECT_EQ(m_cache->File().m_maxSize, 0x7FFFFFFF);
    EXPECT_TRUE(m_cache->IsOpen());
}

TEST_F(GraphicCacheTest, AMaximumBelowTheFileLengthEmptiesTheCache)
{
    std::string a = File("A.PCX", 3000, 9);
    ASSERT_EQ(m_cache->AddEntry(a.c_str(), 0), 0);
    Reopen();
    // The largest limit keeps the entry; 100 is below the 3000 bytes of A alone, so setting it
    // drops everything.
    ASSERT_EQ(m_cache->SetMaxSize(0x7FFFFFFF, TRUE), 0);
    LONG found = 0;
    EXPECT_EQ(m_cache->FindFile(a.c_str(), 0, &found), 0);
    ASSERT_EQ(m_cache->SetMaxSize(100, TRUE), 0);
    EXPECT_EQ(m_cache->FindFile(a.c_str(), 0, &found), ERRORCODE_NotFound);
    EXPECT_EQ(DirectorySlots(), 0);  // the fresh directory is record 1 again
    EXPECT_EQ(m_cache->GetMaxSize(), 100);
}

TEST_F(GraphicCacheTest, AnEntryWhoseFileIsGoneGivesTheLockError)
{
    std::string a = File("A.PCX", 50, 10);
    LONG number = 0;
    ASSERT_EQ(m_cache->AddEntry(a.c_str(), 0, &number), 0);
    // Deletes the file record directly, so the name record still has an entry pointing to it.
    ASSERT_EQ(m_cache->DeleteRecordByNumber(number, CGraphicCacheDatabase::kFileType), 0);
    LONG found = 0;
    ERRORCODE err = m_cache->FindFile(a.c_str(), 0, &found);
    EXPECT_NE(err, 0);
    // A dangling entry must be distinguishable from a name that was never added.
    EXPECT_NE(err, ERRORCODE_NotFound);
}

}  // namespace
