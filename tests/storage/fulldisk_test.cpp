// Full disks. A plain database flushed on a small file system of its own, filled up to every
// amount of free room the flush could need: the flush answers -8 or succeeds; after -8 a program
// that gives up leaves the database as the last flush did, and one that makes room and flushes
// again gets all of the new one. A shared book whose step finds no room answers -8 and keeps
// the record as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "storage/byteorder.h"
#include "storage/journaledfile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/database_check.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/flush_session.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_filesystem.h"

namespace {

using namespace flushsession;

// The session's changes all wait for the flush, which makes the file grow.
constexpr size_t kAllCached = 100000;

// What a child reports.
enum Outcome : int {
    kFlushed = 0,           // the flush found room; the file holds the new database
    kGaveUp = 1,            // -8, and after giving up the file holds the old database
    kMadeRoom = 2,          // -8, and after making room the second flush made the new one
    kNoMount = 77,          // no file system of our own here
    kOtherAnswer = 10,      // the flush answered neither 0 nor -8
    kNotOld = 11,           // after giving up: not the old database
    kSecondFailed = 12,     // after making room: the flush failed again
    kNotNew = 13,           // the new database is not what the session made
    kSetUp = 14,
};

// Runs body on a 1 MiB memory file system mounted at mount for it; answers its outcome.
int OnSmallDisk(const std::string& mount, const std::function<int()>& body)
{
    CScratchFileSystem disk = CScratchFileSystem::Memory(mount, 1 << 20);
    return disk.Mounted() ? body() : static_cast<int>(kNoMount);
}

// Fills the file system that holds the directory until only free bytes are left.
bool FillUpTo(const std::string& directory, uint64_t free)
{
    struct statvfs fs {};
    if (::statvfs(directory.c_str(), &fs) != 0)
        return false;
    const uint64_t avail = uint64_t{fs.f_bavail} * fs.f_frsize;
    const int fd = ::open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<char> block(4096, 'f');
    for (uint64_t written = 0; avail > free && written < avail - free; written += block.size())
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            break;
    ::close(fd);
    return true;
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::fprintf(stderr, "cannot put the database on the small disk\n");
        ::close(fd);
    }
}

TEST(FullDisk, AFailedFlushKeepsTheLastOneAndATriedAgainOneMakesTheNew)
{
    CTestDirectory dir;
    const std::string plenty = dir.File("book.dat");
    const Records before = Flushed(plenty);
    const std::vector<uint8_t> flushed = dir.Contents(plenty);
    Records after;
    {
        CStorageFile file(plenty.c_str());
        CBlobDatabase db(&file, FALSE);
        ASSERT_EQ(file.Seek(0, 0), 0);
        ASSERT_EQ(db.Open(TRUE, FALSE), 0);
        after = Session(db, before, kAllCached);
    }
    const std::string mount = dir.File("disk");
    const std::string path = mount + "/book.dat";

    // The session, then the disk filled up to the free room, then the flush; after -8 the
    // program gives up (or makes room and flushes again).
    auto run = [&](uint64_t free, bool makeRoom) {
        return OnSmallDisk(mount, [&] {
            Put(path, flushed);
            std::string problems;
            {
                auto file = std::make_unique<CStorageFile>(path.c_str());
                auto db = std::make_unique<CBlobDatabase>(file.get(), FALSE);
                if (file->Seek(0, 0) != 0 || db->Open(TRUE, FALSE) != 0)
                    return static_cast<int>(kSetUp);
                Session(*db, before, kAllCached);
                if (!FillUpTo(mount, free))
                    return static_cast<int>(kSetUp);
                ERRORCODE err = db->Close();
                if (err == 0)
                    err = db->Flush(FALSE);
                if (err == 0) {
                    db.reset();
                    file.reset();
                    return Reopened(path, &problems) == after && problems.empty() ? int{kFlushed} : int{kNotNew};
                }
                if (err != ERRORCODE_ShortWrite)
                    return static_cast<int>(kOtherAnswer);
                if (makeRoom) {
                    ::unlink((mount + "/filler").c_str());
                    err = db->Close();
                    if (err == 0)
                        err = db->Flush(FALSE);
                    if (err != 0)
                        return static_cast<int>(kSecondFailed);
                    db.reset();
                    file.reset();
                    return Reopened(path, &problems) == after && problems.empty() ? int{kMadeRoom} : int{kNotNew};
                }
            }
            // Given up: the database object and its file are gone without another flush.
            return Reopened(path, &problems) == before && problems.empty() ? int{kGaveUp} : int{kNotOld};
        });
    };
    int failed = 0;
    for (uint64_t free = 0;; free += 4096) {
        SCOPED_TRACE(std::to_string(free) + " bytes free");
        const int gaveUp = run(free, false);
        if (gaveUp == kNoMount)
            GTEST_SKIP() << "no memory file system can be mounted here";
        ASSERT_TRUE(gaveUp == kFlushed || gaveUp == kGaveUp) << "outcome " << gaveUp;
        if (gaveUp == kFlushed)
            break;
        ++failed;
        const int madeRoom = run(free, true);
        ASSERT_EQ(madeRoom, kMadeRoom);
    }
    std::printf("the flush failed with %d amounts of free room\n", failed);
    EXPECT_GT(failed, 3);
}

// A device whose bytes cannot grow past a capacity, as a disk that fills up: a write that would
// end past it writes what fits and answers -8; a write within it goes through.
class CSmallDiskDevice : public CByteVectorDevice {
public:
    using CByteVectorDevice::CByteVectorDevice;
    int64_t m_capacity = -1;
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        int32_t position = 0, length = 0;
        Tell(&position);
        GetLength(&length);
        if (m_capacity >= 0 && position + count > std::max<int64_t>(m_capacity, length)) {
            const int64_t room = std::max<int64_t>(0, m_capacity - position);
            CByteVectorDevice::Write(buffer, static_cast<uint16_t>(std::min<int64_t>(room, count)));
            return ERRORCODE_ShortWrite;
        }
        return CByteVectorDevice::Write(buffer, count);
    }
};

// A step of a program in a shared book on a disk with little room: growing record 1 (it moves to
// a new block at the end) or adding a record.
struct FullBook : ::testing::TestWithParam<bool> {};

TEST_P(FullBook, AStepWithoutRoomAnswersMinusEightAndKeepsTheRecord)
{
    const bool grow = GetParam();
    const std::vector<uint8_t> original = PatternBytes(1, 40), grown = PatternBytes(9, 300),
                               added = PatternBytes(7, 200);
    CByteVectorDevice setup;
    {
        CBlobDatabase db(&setup, TRUE);
        ASSERT_EQ(db.CreateNew(0), 0);
        ASSERT_EQ(db.Add(1, original), 1);
        ASSERT_EQ(db.Add(1, PatternBytes(2, 40)), 2);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    const LONG length = static_cast<LONG>(setup.Bytes().size());
    for (LONG room = 0;; ++room) {
        SCOPED_TRACE(std::to_string(room) + " bytes of room");
        CSmallDiskDevice device(setup.Bytes());
        device.m_capacity = length + room;
        CBlobDatabase db(&device, TRUE);
        ASSERT_EQ(JoinShared(device, db), 0);
        CBlobRecord* record = nullptr;
        ERRORCODE err = 0;
        if (grow) {
            record = static_cast<CBlobRecord*>(db.LockRecord(1));
            ASSERT_NE(record, nullptr);
            record->m_data = grown;
            err = ReleaseRecord(record, TRUE);
        } else {
            CDatabaseRecord* made = nullptr;
            err = db.NewRecord(2, reinterpret_cast<LPARAM>(&added), &made);
            if (err == 0) {
                ASSERT_EQ(ReleaseRecord(made, TRUE), 0);
            }
        }
        ASSERT_TRUE(err == 0 || err == ERRORCODE_ShortWrite) << err;
        {
            // What another program finds in the file now.
            CByteVectorDevice copy(device.Bytes());
            CBlobDatabase other(&copy, TRUE);
            ASSERT_EQ(JoinShared(copy, other), 0);
            EXPECT_EQ(other.File().Verify(), 0);
            EXPECT_EQ(other.Get(1), grow && err == 0 ? grown : original);
            EXPECT_EQ(other.Get(2), PatternBytes(2, 40));
            EXPECT_EQ(other.Get(3), !grow && err == 0 ? added : std::vector<uint8_t>{0xEE});
        }
        // Room made: a release that failed goes through when tried again.
        device.m_capacity = -1;
        if (grow && err != 0) {
            EXPECT_EQ(ReleaseRecord(record, FALSE), 0);
        }
        EXPECT_EQ(db.Get(1), grow ? grown : original);
        EXPECT_EQ(db.File().LockCount(), 0);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(TRUE), 0);
        EXPECT_EQ(CheckDatabaseBytes(device.Bytes(), true).problems, "");
        if (HasFailure() || err == 0)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FullBook, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Grow" : "Add");
                         });

}  // namespace
