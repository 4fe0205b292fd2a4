/*
 * Checks how a file's bytes and name are kept in a database record: stored, read back, moved,
 * replaced, duplicated and refused. The fixture imports a path as a new record of type 11, takes
 * its number, and later locks the record by that number to read the content through a subfile.
 * Several tests read both before and after Reopen(), so the content has to hold on either side of
 * it. The last test uses no fixture and builds a CDocumentDatabase on its own device to see which
 * record classes it makes.
 */
#include "storage/filedatarecord.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/debug.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "tests/storage/record_test_database.h"
#include "tests/storage/support/blob_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The seed fixes the sequence, so a failing comparison can be repeated with the same bytes. Each
// byte is the low eight bits of one generator output.
Bytes Content(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

class FileDataRecordTest : public RecordFileTest {
protected:
    // Answers the new record's number, or 0 when NewRecord fails; the error code goes out only if
    // the caller passes a pointer for it. The path travels as a raw pointer inside the LPARAM, so
    // the string has to live until NewRecord returns.
    LONG Import(const std::string& path, ERRORCODE* error = nullptr)
    {
        CDatabaseRecord* record = nullptr;
        ERRORCODE err = m_db->NewRecord(11, reinterpret_cast<LPARAM>(path.c_str()), &record);
        if (error)
            *error = err;
        if (err)
            return 0;
        // Taken while the record is still held; the pointer is not used after the release.
        LONG number = record->GetNumber();
        ReleaseRecord(record, TRUE);
        return number;
    }
    // The content read through a subfile of the record (locked here, released by the close).
    Bytes Read(CRecordDatabase& db, LONG number)
    {
        ERRORCODE err = 0;
        auto* record = static_cast<CFileDataRecord*>(db.LockRecord(number, &err, 11, TRUE));
        EXPECT_NE(record, nullptr);
        // A lone 0xEE marks a failed lock. An empty vector would be mistaken for the content of an
        // empty file.
        if (!record)
            return {0xEE};
        CStorageFile view;
        EXPECT_EQ(record->OpenSubfile(&view, TRUE), 0);
        int32_t length = -1;
        EXPECT_EQ(view.GetLength(&length), 0);
        Bytes bytes(static_cast<size_t>(length));
        uint32_t got = 0;
        // An empty file skips the read: got stays 0 and still matches the length.
        if (length > 0) {
            EXPECT_EQ(view.ReadHuge(bytes.data(), static_cast<uint32_t>(length), &got), 0);
        }
        EXPECT_EQ(got, static_cast<uint32_t>(length));
        EXPECT_EQ(view.Close(), 0);
        return bytes;
    }
    Bytes Read(LONG number) { return Read(*m_db, number); }
};

TEST_F(FileDataRecordTest, StoredFormHoldsTheNameAndTheBytes)
{
    std::string path = MakeFile("ART.CGM", {'a', 'b', 'c'});
    LONG number = Import(path);
    ASSERT_NE(number, 0);
    Reopen();
    // The 3 equals the number of content bytes, low byte first. A word with the name's length
    // follows, counting its terminating zero (a path of 20 characters gives 21), then the name,
    // the zero and the content.
    Bytes expected = {6, 0, 1, 0, 3, 0, 0, 0};
    uint8_t length[2];
    PutWord(length, static_cast<uint16_t>(path.size() + 1));
    expected.insert(expected.end(), length, length + 2);
    expected.insert(expected.end(), path.begin(), path.end());
    expected.insert(expected.end(), {0, 'a', 'b', 'c'});
    Bytes file = FileBytes();
    // Searching the whole file keeps the test independent of where the record's block was placed.
    EXPECT_NE(std::search(file.begin(), file.end(), expected.begin(), expected.end()), file.end());

    ERRORCODE err = 0;
    auto* record = static_cast<CFileDataRecord*>(m_db->LockRecord(number, &err, 11, TRUE));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->HasData());
    EXPECT_EQ(record->GetLength(), 3);
    EXPECT_STREQ(record->GetName(), path.c_str());
    // The stored size covers the whole sequence: 8 leading bytes, 2 for the length word, the name
    // with its zero, and 3 of content, so path.size() + 14.
    EXPECT_EQ(record->GetStoredSize(m_device.get()), static_cast<LONG>(expected.size()));
    ReleaseRecordReadOnly(record);
    EXPECT_EQ(Read(number), Bytes({'a', 'b', 'c'}));
}

TEST_F(FileDataRecordTest, LargeAndEmptyFilesAndMissingOnes)
{
    // 150000 does not fit in 16 bits, so reading it back depends on the 32-bit count of ReadHuge.
    Bytes large = Content(150000, 1);
    LONG big = Import(MakeFile("BIG.TIF", large));
    LONG empty = Import(MakeFile("EMPTY.BMP", {}));
    ASSERT_NE(big, 0);
    ASSERT_NE(empty, 0);
    EXPECT_EQ(Read(big), large);
    EXPECT_EQ(Read(empty), Bytes{});
    Reopen();
    EXPECT_EQ(Read(big), large);
    EXPECT_EQ(Read(empty), Bytes{});

    ERRORCODE err = 0;
    // A missing file must give an error and no record, unlike the empty file above, which is a
    // valid record of length 0.
    EXPECT_EQ(Import(m_dir.File("MISSING.PCX"), &err), 0);
    EXPECT_NE(err, 0);
}

TEST_F(FileDataRecordTest, BlocksThatMoveKeepTheirBytes)
{
    Bytes content = Content(5000, 2);
    LONG number = Import(MakeFile("MOVE.GIF", content));
    ERRORCODE err = 0;
    auto* record = static_cast<CFileDataRecord*>(m_db->LockRecord(number, &err, 11, FALSE));
    ASSERT_NE(record, nullptr);
    LONG before = record->m_position;
    // A block that must grow where it cannot moves (the database calls RelocateData).
    ASSERT_EQ(record->AllocateBlock(CDatabaseFile::kindRecord, number, record->GetStoredSize(m_device.get()) + 3000),
              0);
    // If the position stayed the same, the reads below would say nothing about moved bytes.
    EXPECT_NE(record->m_position, before);
    ReleaseRecord(record, TRUE);
    EXPECT_EQ(Read(number), content);
    Reopen();
    EXPECT_EQ(Read(number), content);
}

TEST_F(FileDataRecordTest, ImportingAgainReplacesNameAndBytes)
{
    // The second import is shorter in both name and content (700 bytes after 3000), so a leftover
    // tail of the first would show up in the comparisons.
    Bytes first = Content(3000, 4);
    Bytes second = Content(700, 5);
    LONG number = Import(MakeFile("A-RATHER-LONG-FILE-NAME.TIF", first));
    std::string shorter = MakeFile("B.TIF", second);
    Reopen();
    ERRORCODE err = 0;
    auto* record = static_cast<CFileDataRecord*>(m_db->LockRecord(number, &err, 11, FALSE));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->SetFile(shorter.c_str()), 0);
    ReleaseRecord(record, TRUE);
    EXPECT_EQ(Read(number), second);
    Reopen();
    EXPECT_EQ(Read(number), second);
    // Read() compares content only, so the name needs a lock of its own.
    record = static_cast<CFileDataRecord*>(m_db->LockRecord(number, &err, 11, TRUE));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetName(), shorter.c_str());
    ReleaseRecordReadOnly(record);
}

TEST_F(FileDataRecordTest, CopiesWithinAndAcrossDatabases)
{
    Bytes content = Content(40000, 3);
    LONG number = Import(MakeFile("COPY.JPG", content));
    ERRORCODE err = 0;
    LONG same = m_db->DuplicateRecord(number, m_db.get(), &err);
    ASSERT_EQ(err, 0);

    // Locals are destroyed in reverse order, so the database goes before its device and the device
    // before the directory that holds its file.
    CTestDirectory other;
    CStorageFile otherDevice(other.File("other.dat").c_str());
    ASSERT_EQ(otherDevice.Create(), 0);
    CRecordTestDatabase target(&otherDevice);
    ASSERT_EQ(target.CreateNew(0), 0);
    LONG across = m_db->DuplicateRecord(number, &target, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(Read(target, across), content);
    ASSERT_EQ(target.Close(), 0);
    ASSERT_EQ(target.Flush(FALSE), 0);

    Reopen();
    EXPECT_EQ(Read(same), content);
    EXPECT_EQ(Read(number), content);
    otherDevice.Close();
}

TEST_F(FileDataRecordTest, ASubfileWithANameIsRefusedAndReleasesTheLock)
{
    LONG number = Import(MakeFile("NAMED.PCX", {1, 2, 3}));
    ERRORCODE err = 0;
    auto* record = static_cast<CFileDataRecord*>(m_db->LockRecord(number, &err, 11, FALSE));
    ASSERT_NE(record, nullptr);
    CStorageFile named(m_dir.File("elsewhere").c_str());
    DebugOutputCapture capture;
    // The refused call has already given up the lock, so the test must not release the record
    // itself.
    EXPECT_EQ(record->OpenSubfile(&named, FALSE), ERRORCODE_Denied);
    // The lock ended with the failure: the record can be deleted now.
    EXPECT_EQ(m_db->DeleteRecordByNumber(number, 11), 0);
}

}  // namespace

namespace {

// The type number given to NewRecord selects the class: 1 makes a bitmap record, here with a
// parameter of 0, and 11 a file record from the path.
TEST(DocumentRecords, TheDocumentDatabaseMakesBitmapAndFileDataRecords)
{
    CTestDirectory dir;
    std::string path = dir.Make("PIC.BMP", {9, 8, 7});
    CStorageFile device(dir.File("doc.dat").c_str());
    ASSERT_EQ(device.Create(), 0);
    CDocumentDatabase db(&device, nullptr);
    ASSERT_EQ(db.CreateNew(0), 0);
    CDatabaseRecord* bitmap = nullptr;
    ASSERT_EQ(db.NewRecord(1, 0, &bitmap), 0);
    EXPECT_NE(dynamic_cast<CBitmapDataRecord*>(bitmap), nullptr);
    ReleaseRecord(bitmap, TRUE);
    CDatabaseRecord* file = nullptr;
    ASSERT_EQ(db.NewRecord(11, reinterpret_cast<LPARAM>(path.c_str()), &file), 0);
    // This has to stop the test on a mismatch, because the next line casts without a check.
    ASSERT_NE(dynamic_cast<CFileDataRecord*>(file), nullptr);
    EXPECT_EQ(static_cast<CFileDataRecord*>(file)->GetLength(), 3);
    ReleaseRecord(file, TRUE);
    EXPECT_EQ(db.Close(), 0);
    EXPECT_EQ(db.Flush(FALSE), 0);
    device.Close();
}

}  // namespace
