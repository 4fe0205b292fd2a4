// Range locks between two processes.
#include "storage/storagefile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/kernel/ticks.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/storage/support/thrown_code.h"
#include "tests/support/child_process.h"

namespace {

constexpr UINT SharedReadWrite = 0x42;

// A second process that holds a lock on [100, 110) of the file until told to let go.
class CLockHolder {
public:
    // The two sides talk in single letters. The child sends 'L' once it has the lock, waits for
    // 'g', unlocks and sends 'U'; 'F' reports a failed lock or unlock. The last argument of
    // LockRange is 0 to lock and 1 to unlock.
    explicit CLockHolder(const std::string& path)
        : m_child([&](CChildProcess& parent) {
              CStorageFile file(path.c_str());
              file.SetOpenMode(SharedReadWrite);
              if (!parent.Send(file.LockRange(100, 10, 0) == ERRORCODE_None ? 'L' : 'F') || !parent.Expect('g'))
                  return 1;
              return parent.Send(file.LockRange(100, 10, 1) == ERRORCODE_None ? 'U' : 'F') ? 0 : 2;
          })
    {
        // Waiting for the letter here means that the lock is in place before the constructor
        // returns, so no test has to wait for it.
        m_locked = m_child.Expect('L');
    }
    bool Locked() const { return m_locked; }
    // The child waits for one 'g' only, so a second call sends nothing. Waiting for 'U' makes sure
    // that the range is free before the caller tries it.
    bool Release()
    {
        if (m_released)
            return true;
        m_released = true;
        return m_child.Send('g') && m_child.Expect('U');
    }

private:
    CChildProcess m_child;
    bool m_locked = false;
    bool m_released = false;
};

class LockRangeTest : public testing::Test {
protected:
    // The retry settings are static, shared by all files in the process; without this, a test's
    // short retries would carry over to the next one.
    void TearDown() override { CStorageFile::SetLockRetry(5, 1000); }

    // A shared file that another process holds a lock on.
    std::string HeldFile(const char* name)
    {
        std::string path = dir.Make(name, std::vector<uint8_t>(512, 0));
        // The file must exist before the child opens it, and the child must have its lock before
        // the test tries its own.
        holder = std::make_unique<CLockHolder>(path);
        EXPECT_TRUE(holder->Locked());
        file = std::make_unique<CStorageFile>(path.c_str());
        file->SetOpenMode(SharedReadWrite);
        return path;
    }

    // Members are destroyed in reverse order: the file closes first, then the child goes, and the
    // directory goes last.
    CTestDirectory dir;
    std::unique_ptr<CLockHolder> holder;
    std::unique_ptr<CStorageFile> file;
};

TEST_F(LockRangeTest, ConflictOutlastingTheRetriesIsBusy)
{
    HeldFile("book.abk");
    ASSERT_EQ(CStorageFile::GetLockRetryAttempts(), 5);
    ASSERT_EQ(CStorageFile::GetLockRetryPause(), 1000u);
    {
        // Five attempts, 1000 ms apart, on a clock that moves only when waited on.
        ManualClock clock(10000);
        // [105, 115) shares bytes 105 to 109 with the held range. Five attempts have four pauses
        // between them and none after the last, so the clock goes from 10000 to 14000.
        EXPECT_EQ(file->LockRange(105, 10, 0), ERRORCODE_Busy);
        EXPECT_EQ(clock.Now(), 14000u);
    }
    {
        CStorageFile::SetLockRetry(2, 30);
        ManualClock clock(0);
        // [95, 101) meets the held range in byte 100 alone, which is enough for a conflict. Two
        // attempts make one pause of 30.
        EXPECT_EQ(file->LockRange(95, 6, 0), ERRORCODE_Busy);
        EXPECT_EQ(clock.Now(), 30u);
    }
    // Ranges that do not overlap the held one are free.
    EXPECT_EQ(file->LockRange(110, 10, 0), ERRORCODE_None);
    EXPECT_EQ(file->LockRange(110, 10, 1), ERRORCODE_None);

    ASSERT_TRUE(holder->Release());
    EXPECT_EQ(file->LockRange(100, 10, 0), ERRORCODE_None);
    EXPECT_EQ(file->LockRange(100, 10, 1), ERRORCODE_None);
}

TEST_F(LockRangeTest, LockOpensTheFileAndAMissingFileIsNotFound)
{
    std::string path = dir.Make("lock.db", std::vector<uint8_t>(64, 0));
    CStorageFile file(path.c_str());
    // Nothing has opened the file yet: LockRange does it, and so a missing file shows up as its
    // result.
    EXPECT_EQ(file.LockRange(0, 4, 0), ERRORCODE_None);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.LockRange(0, 4, 1), ERRORCODE_None);

    CStorageFile missing(dir.File("none.db").c_str());
    EXPECT_EQ(missing.LockRange(0, 4, 0), ERRORCODE_NotFound);
}

TEST_F(LockRangeTest, BusyIsThrownWithTheThrowFlag)
{
    HeldFile("t.abk");
    file->SetThrowFlag(TRUE);
    // There is no manual clock in this test, so a single attempt without a pause keeps it from
    // really waiting.
    CStorageFile::SetLockRetry(1, 0);
    EXPECT_EQ(ThrownCode([&] { file->LockRange(100, 1, 0); }), ERRORCODE_Busy);
}

// ENOLCK is the system's answer when no locks are available. It must count as success, not as a
// conflict to be retried.
int NoLocks(int, short, int64_t, int64_t) { return ENOLCK; }

TEST_F(LockRangeTest, FileSystemWithoutLockingSucceeds)
{
    std::string path = dir.Make("nolock.db", std::vector<uint8_t>(64, 0));
    // The replaced function serves the whole process, so the previous one is put back at the end.
    // The checks in between are EXPECTs, which go on after a failure and still reach that line.
    AfxFileLockFunc previous = AfxSetFileLockFunc(NoLocks);
    CStorageFile file(path.c_str());
    file.SetOpenMode(SharedReadWrite);
    ManualClock clock(0);
    EXPECT_EQ(file.LockRange(0, 8, 0), ERRORCODE_None);
    EXPECT_EQ(file.LockRange(0, 8, 1), ERRORCODE_None);
    EXPECT_EQ(clock.Now(), 0u);  // no retries
    AfxSetFileLockFunc(previous);
}

TEST(StorageDeviceLock, BaseDeviceLocksNothing)
{
    // The pure functions get empty bodies just so that the struct can be created. LockRange is
    // left alone, so the call below runs the base class's own.
    struct CNothing : CStorageDevice {
        ERRORCODE Create() override { return 0; }
        ERRORCODE Read(void*, uint16_t, uint16_t*) override { return 0; }
        ERRORCODE Write(const void*, uint16_t) override { return 0; }
        ERRORCODE Seek(int32_t, int16_t) override { return 0; }
        ERRORCODE Tell(int32_t*) override { return 0; }
        ERRORCODE GetLength(int32_t*) override { return 0; }
        ERRORCODE Truncate() override { return 0; }
        ERRORCODE Close() override { return 0; }
        ERRORCODE SetLimits(int32_t, int32_t) override { return 0; }
    } device;
    EXPECT_EQ(device.LockRange(0, 10, 0), ERRORCODE_None);
}

}  // namespace
