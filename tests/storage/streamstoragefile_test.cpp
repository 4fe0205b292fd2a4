// A record database on a stream of a compound file: created, flushed, committed,
// reopened from disk and read back.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ole/olestreamfile.h"
#include "storage/recorddatabase.h"
#include "storage/streamstoragefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/temp_directory.h"

namespace {

std::vector<uint8_t> Blob(int i)
{
    // Sizes on both sides of the mini-stream cutoff, so the stream crosses it as it grows.
    std::vector<uint8_t> bytes(size_t(i * 97 % 6000), 0);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = uint8_t(i + k * 7);
    return bytes;
}

constexpr char Header[] = "Test Document\r\n\x1A";

TEST(StreamStorageFile, RecordDatabaseInsideAProjectStream)
{
    CTestDirectory dir;
    std::string path = dir.File("project.orv");
    std::vector<LONG> numbers;
    {
        IStorage* root = nullptr;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                   0, &root),
                  S_OK);
        COleStreamFile stream;
        ASSERT_TRUE(stream.CreateStream(root, "ORV Document"));
        {
            CStreamStorageFile device(&stream);
            EXPECT_TRUE(device.IsAssigned());
            ASSERT_EQ(device.Create(), 0);
            ASSERT_EQ(device.Seek(0, 0), 0);
            ASSERT_EQ(device.Write(Header, sizeof Header), 0);
            int32_t base = 0;
            ASSERT_EQ(device.Tell(&base), 0);
            EXPECT_EQ(device.LockRange(0, 16, FALSE), 0);
            EXPECT_EQ(device.LockRange(0, 16, TRUE), 0);
            CRecordDatabase db(&device, FALSE);
            db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
            ASSERT_EQ(db.CreateNew(base), 0);
            for (int i = 0; i < 150; ++i) {
                std::vector<uint8_t> blob = Blob(i);
                CDatabaseRecord* record = db.NewRecord(1, reinterpret_cast<LPARAM>(&blob));
                ASSERT_NE(record, nullptr) << i;
                numbers.push_back(record->GetNumber());
                ReleaseRecord(record, TRUE);
            }
            ASSERT_EQ(db.Close(), 0);
            ASSERT_EQ(db.Flush(FALSE), 0);
            ASSERT_EQ(device.Close(), 0);
        }
        // The database closed its device before its last flush; the stream stayed open.
        EXPECT_NE(stream.m_lpStream, nullptr);
        stream.Close();
        ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
        root->Release();
    }

    IStorage* root = nullptr;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root), S_OK);
    {
        COleStreamFile stream;
        ASSERT_TRUE(stream.OpenStream(root, "ORV Document", CFile::modeRead | CFile::shareExclusive));
        CStreamStorageFile device(&stream);
        char header[sizeof Header] = {};
        ASSERT_EQ(device.Read(header, sizeof header), 0);
        EXPECT_EQ(std::memcmp(header, Header, sizeof Header), 0);
        CRecordDatabase db(&device, FALSE);
        db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db.Open(TRUE, FALSE), 0);
        for (int i = 0; i < 150; ++i) {
            ERRORCODE error = 0;
            auto* record = static_cast<CBlobRecord*>(db.LockRecord(numbers[size_t(i)], &error, 1, TRUE));
            ASSERT_NE(record, nullptr) << i << " error " << error;
            EXPECT_EQ(record->m_data, Blob(i)) << i;
            db.UnlockRecord(record, TRUE);
        }
    }
    root->Release();
}

TEST(StreamStorageFile, WithoutAStreamFileItCannotOpen)
{
    CStreamStorageFile device;
    EXPECT_FALSE(device.IsAssigned());
    char byte;
    EXPECT_EQ(device.Read(&byte, 1), -4);
}

}  // namespace

namespace {

// A database closes its device at every flush and goes on using it: the stream stays open
// where the last write left it, and the storage file, opened again, must still write where it
// means to. A record changed after each flush is written at the next one; the stream then
// opens as a whole database.
TEST(StreamStorageFile, UsedAgainAfterClosingItWritesWhereItSays)
{
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &root), S_OK);
    COleStreamFile stream;
    ASSERT_TRUE(stream.CreateStream(root, "ORV Document"));
    std::vector<LONG> numbers;
    {
        CStreamStorageFile device(&stream);
        ASSERT_EQ(device.Write(Header, sizeof Header), 0);
        CRecordDatabase db(&device, FALSE);
        db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        ASSERT_EQ(db.CreateNew(sizeof Header), 0);
        std::vector<uint8_t> blob = Blob(3);
        CDatabaseRecord* held = db.NewRecord(1, reinterpret_cast<LPARAM>(&blob));
        ASSERT_NE(held, nullptr);
        for (int round = 0; round < 3; ++round) {
            static_cast<CBlobRecord*>(held)->m_data = Blob(round + 10);
            MarkRecordChanged(held);
            ASSERT_EQ(db.Close(), 0);
            ASSERT_EQ(db.Flush(FALSE), 0);
            ASSERT_EQ(device.Close(), 0);
        }
        numbers.push_back(held->GetNumber());
        ReleaseRecord(held);
    }
    stream.SeekToBegin();
    CStreamStorageFile device(&stream);
    char header[sizeof Header] = {};
    ASSERT_EQ(device.Read(header, sizeof header), 0);
    CRecordDatabase db(&device, FALSE);
    db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
    ASSERT_EQ(db.Open(TRUE, FALSE), 0);
    ERRORCODE error = 0;
    auto* record = static_cast<CBlobRecord*>(db.LockRecord(numbers[0], &error, 1, TRUE));
    ASSERT_NE(record, nullptr) << error;
    EXPECT_EQ(record->m_data, Blob(12));
    db.UnlockRecord(record, TRUE);
    stream.Close();
    root->Release();
}

}  // namespace
