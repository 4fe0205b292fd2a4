// Databases that may not be written: on read-only media, in a file the user may not write, or
// opened for reading. They open as address books and documents open them, every record reads,
// a change answers -5 and nothing of the file changes; a change another program left unfinished
// reads through its journal as it was before; and a reader keeps a writer out of what it reads.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/journaledfile.h"
#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/flush_session.h"
#include "tests/storage/support/shared_book.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_filesystem.h"

namespace {

using Records = std::map<LONG, std::vector<uint8_t>>;

// A memory file system at mount, filled by fill, then made read-only, and body run on it.
// Answers 77 when no file system can be mounted here.
int OnReadOnlyMedia(const std::string& mount, const std::function<void()>& fill, const std::function<int()>& body)
{
    CScratchFileSystem media = CScratchFileSystem::Memory(mount, 4 << 20);
    if (!media.Mounted())
        return 77;
    fill();
    return media.RemountReadOnly() ? body() : 78;
}

struct ReadOnlyBook : CSharedBookFixture<> {
    Records records;

    void SetUp() override
    {
        CSharedBookFixture<>::SetUp();
        CStorageFile file(path.c_str());
        CBlobDatabase db(&file, TRUE);
        ASSERT_EQ(OpenBook(file, db), 0);
        for (LONG n = 1; n <= 70; ++n) {
            records[n] = PatternBytes(n, static_cast<size_t>(n * 3));
            ASSERT_EQ(db.Add(1, records[n]), n);
        }
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(TRUE), 0);
    }
    // Every record as stored, a change refused; answers the first difference (0: none).
    int ReadsAndRefuses(CStorageFile& file, CBlobDatabase& db)
    {
        if (OpenBook(file, db) != 0)
            return 1;
        for (const auto& [number, bytes] : records)
            if (db.Get(number) != bytes)
                return 2;
        if (db.Set(1, {9}) != ERRORCODE_Denied)
            return 3;
        CDatabaseRecord* added = nullptr;
        std::vector<uint8_t> bytes{1};
        if (db.NewRecord(1, reinterpret_cast<LPARAM>(&bytes), &added) == 0)
            return 4;
        if (db.Get(1) != records[1] || db.File().LockCount() != 0)
            return 5;
        return db.Close() == 0 && db.Flush(TRUE) == 0 ? 0 : 6;
    }
};

TEST_F(ReadOnlyBook, OnReadOnlyMediaReadsEveryRecordAndRefusesChanges)
{
    const std::vector<uint8_t> book = dir.Contents(path);
    const std::string mount = dir.File("disk");
    const std::string onMedia = mount + "/book.abk";
    const int result = OnReadOnlyMedia(
        mount, [&] { dir.Make("disk/book.abk", book); },
        [&] {
            CStorageFile file(onMedia.c_str());
            CBlobDatabase db(&file, TRUE);
            const int read = ReadsAndRefuses(file, db);
            return read != 0 ? read : dir.Contents(onMedia) == book ? 0 : 10;
        });
    if (result == 77)
        GTEST_SKIP() << "no memory file system can be mounted here";
    EXPECT_EQ(result, 0);
}

TEST_F(ReadOnlyBook, AFileTheUserMayNotWriteReadsEveryRecordAndRefusesChanges)
{
    // A directory an ordinary user can reach, with the book in it that the user may only read.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const std::vector<uint8_t> book = dir.Contents(path);
    CChildProcess child([&](CChildProcess&) {
        if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 77;
        CStorageFile file(path.c_str());
        CBlobDatabase db(&file, TRUE);
        return ReadsAndRefuses(file, db);
    });
    const int result = child.Wait(60000);
    if (result == 77)
        GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
    EXPECT_EQ(dir.Contents(path), book);
}

// A program that opens the book for reading only, beside one that writes: neither is kept from
// its work for good, and the writer cannot change what the reader holds, nor the reader read what
// the writer is changing.
TEST_F(ReadOnlyBook, AReaderAndAWriterKeepOutOfEachOthersRecords)
{
    CStorageFile writerFile(path.c_str()), readerFile(path.c_str());
    CBlobDatabase writer(&writerFile, TRUE), reader(&readerFile, TRUE);
    ASSERT_EQ(OpenBook(writerFile, writer), 0);
    readerFile.SetOpenMode(0x40);
    ASSERT_EQ(JoinShared(readerFile, reader), 0);
    EXPECT_TRUE(reader.File().IsReadOnly());
    EXPECT_EQ(writer.File().UserCount(), 1);  // the reader is not counted

    CDatabaseRecord* reading = reader.LockRecord(1, nullptr, -1, TRUE);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(writer.Set(1, {1, 1}), -24);
    EXPECT_EQ(writer.Set(2, {2, 2}), 0);  // the writer is alone and works on
    EXPECT_EQ(ReleaseRecordReadOnly(reading), 0);
    EXPECT_EQ(writer.Set(1, {1, 1}), 0);
    EXPECT_EQ(reader.Get(1), (std::vector<uint8_t>{1, 1}));

    // The writer, alone in the book, holds record 1 for writing: the reader waits.
    CDatabaseRecord* writing = writer.LockRecord(1);
    ASSERT_NE(writing, nullptr);
    EXPECT_EQ(reader.Get(1), std::vector<uint8_t>{0xEE});
    static_cast<CBlobRecord*>(writing)->m_data = {3};
    EXPECT_EQ(ReleaseRecord(writing, TRUE), 0);
    EXPECT_EQ(reader.Get(1), std::vector<uint8_t>{3});
    EXPECT_EQ(reader.Get(2), (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(reader.File().LockCount(), 0);
    ASSERT_EQ(reader.Close(), 0);
    ASSERT_EQ(reader.Flush(TRUE), 0);
    ASSERT_EQ(writer.Close(), 0);
    ASSERT_EQ(writer.Flush(TRUE), 0);
}

// A plain database whose flush was cut short by a crash, on media that may not be written: it
// reads as the last flush left it, through the journal it cannot put back.
TEST(ReadOnlyDocument, AnUnfinishedChangeReadsThroughItsJournal)
{
    CTestDirectory dir;
    const std::string path = dir.File("book.dat");
    const flushsession::Records before = flushsession::Flushed(path);
    // The flush's steps on the disk counted, then a program killed at its last one, the removal
    // of the journal: all of the change is in the file, all it replaced in the journal.
    static int s_steps = 0, s_dieAt = 0;
    const std::vector<uint8_t> flushed = dir.Contents(path);
    auto flush = [&](int dieAt) {
        dir.Make("book.dat", flushed);
        CChildProcess child([&](CChildProcess&) {
            CJournaledFile::s_sync = FALSE;
            CStorageFile file(path.c_str());
            CBlobDatabase db(&file, FALSE);
            if (file.Seek(0, 0) != 0 || db.Open(TRUE, FALSE) != 0)
                return 101;
            flushsession::Session(db, before, 100000);
            if (db.Close() != 0)
                return 102;
            s_dieAt = dieAt;
            CJournaledFile::s_beforeDiskStep = [] {
                if (++s_steps == s_dieAt)
                    ::kill(::getpid(), SIGKILL);
            };
            return db.Flush(FALSE) == 0 ? s_steps : 103;
        });
        return child.Wait(60000);
    };
    const int steps = flush(0);
    ASSERT_GT(steps, 1);
    ASSERT_LT(steps, 100);
    ASSERT_EQ(flush(steps), CChildProcess::kKilledBase + SIGKILL);
    const std::vector<uint8_t> file = dir.Contents(path), journal = dir.Contents(path + "-journal");
    ASSERT_FALSE(journal.empty());
    ASSERT_NE(file, flushed);
    const std::string mount = dir.File("disk");
    const std::string onMedia = mount + "/book.dat";
    const int result = OnReadOnlyMedia(
        mount,
        [&] {
            dir.Make("disk/book.dat", file);
            dir.Make("disk/book.dat-journal", journal);
        },
        [&] {
            std::string problems;
            const flushsession::Records read = flushsession::Reopened(onMedia, &problems);
            if (read != before)
                return 1;
            if (!problems.empty())
                return 2;
            return ::access((onMedia + "-journal").c_str(), F_OK) == 0 ? 0 : 3;
        });
    if (result == 77)
        GTEST_SKIP() << "no memory file system can be mounted here";
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
}

}  // namespace
