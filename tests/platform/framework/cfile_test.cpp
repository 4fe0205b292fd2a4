/*
 * Checks CFile against real files: reading, writing and seeking, the cause reported for each
 * failure, share modes, byte-range locks, file status and drive-letter paths. Two helpers turn the
 * outcome of an operation or an Open into a number, with -1 for success, so cases can be compared
 * in tables. Locks between processes need a second process, which opens the file, reports one byte
 * and then keeps it open until the parent stops it. Other tests use several objects in one
 * process, where the same conflicts must appear. The lock function and the drive table outlive a
 * single CFile, so tests that change them put them back.
 */
#include "platform/framework/cfile.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/dosfs.h"
#include "tests/platform/framework/temp_dir_fixture.h"
#include "tests/support/child_process.h"

namespace {

// Adds file creation and a lock-function reset to the temporary directory fixture.
class FileTest : public TempDirTest {
protected:
    void TearDown() override
    {
        // Runs even when a test stops at a failed ASSERT, so a replaced lock function cannot reach
        // the next test.
        AfxSetFileLockFunc(nullptr);
        TempDirTest::TearDown();
    }
    void MakeFile(const char* name, const std::string& content) const
    {
        // The object closes the file at the end of the scope, so the caller can open it at once in
        // any share mode.
        CFile f(Path(name).c_str(), CFile::modeCreate | CFile::modeWrite);
        f.Write(content.data(), static_cast<UINT>(content.size()));
    }
};

// The cause an operation throws, or -1 when it throws nothing.
int CauseOf(const std::function<void()>& operation)
{
    int cause = -1;
    // The cause is copied out inside the handler, since the exception object is within reach just
    // there.
    TRY { operation(); }
    CATCH(CFileException, e) { cause = e->m_cause; }
    END_CATCH
    return cause;
}

// The cause Open reports, or -1 when it succeeds (the file is then closed again).
int OpenCause(const std::string& path, UINT mode)
{
    CFile f;
    CFileException e;
    // This form of Open reports through the exception object instead of throwing, so no TRY block
    // is needed.
    if (f.Open(path.c_str(), mode, &e))
        return -1;
    // Every failing open also checks that the exception carries the path exactly as the caller
    // gave it, DOS paths included.
    EXPECT_STREQ(e.m_strFileName, path.c_str());
    return e.m_cause;
}

// A second process that does something to a file and keeps it until told to stop.
class Holder {
public:
    // action runs in the child and answers one byte (its outcome) to the parent.
    explicit Holder(const std::function<char()>& action)
        : m_child([&](CChildProcess& parent) {
              // The outcome is sent once the action has finished, so when the parent's constructor
              // returns, the child already has its file and locks. No sleep or retry is needed.
              parent.Send(action());
              char c;
              parent.Receive(c);  // until the parent stops (or a deadline) ends it
              return 0;
          })
    {
        // A child that dies before answering gives '?', which no test expects, so it shows up as a
        // failed outcome.
        if (!m_child.Receive(m_outcome))
            m_outcome = '?';
    }
    char Outcome() const { return m_outcome; }
    // Ends the child and waits for it; its open files and locks go with it, so the parent can test
    // the file right afterwards.
    void Stop() { m_child.Wait(); }

private:
    CChildProcess m_child;
    char m_outcome = 0;
};

// Opens the file inside a Holder's child and, when lockCount is not zero, locks a range too. It
// answers 'o' when all went well, 'L' when the range was refused, and otherwise a letter counted
// from 'a' by the cause of the failed open.
char OpenInChild(const std::string& path, UINT mode, DWORD lockPos = 0, DWORD lockCount = 0)
{
    CFile* f = new CFile;  // kept open until the child ends
    CFileException e;
    if (!f->Open(path.c_str(), mode, &e))
        return static_cast<char>('a' + e.m_cause);
    if (lockCount && CauseOf([&] { f->LockRange(lockPos, lockCount); }) != -1)
        return 'L';
    return 'o';
}

TEST_F(FileTest, ReadWriteSeekAndLength)
{
    const std::string path = Path("round.dat");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
        f.Write("0123456789", 10);
        EXPECT_EQ(f.GetPosition(), 10u);
        EXPECT_EQ(f.GetLength(), 10u);
        // Four back from the end of ten bytes is position 6, so the next read finds just "6789"
        // although 16 bytes are asked for. The zeroed buffer ends the string.
        EXPECT_EQ(f.Seek(-4, CFile::end), 6);
        char buf[16] = {};
        EXPECT_EQ(f.Read(buf, 16), 4u);
        EXPECT_STREQ(buf, "6789");
        EXPECT_EQ(f.Read(buf, 16), 0u);  // at the end: nothing, no exception
        EXPECT_EQ(f.Seek(2, CFile::begin), 2);
        EXPECT_EQ(f.Seek(3, CFile::current), 5);
        // The two seeks lead to 2 and then 2+3 = 5, so "ab" overwrites the digits 5 and 6 in place
        // and the length stays 10.
        f.Write("ab", 2);
        f.SeekToBegin();
        EXPECT_EQ(f.Read(buf, 10), 10u);
        EXPECT_EQ(std::string(buf, 10), "01234ab789");
        f.SetLength(4);
        EXPECT_EQ(f.GetLength(), 4u);
        EXPECT_EQ(f.GetPosition(), 4u);  // SetLength leaves the position at the end
        EXPECT_EQ(f.SeekToEnd(), 4u);
        f.SetLength(8);  // grows with zero bytes
        f.SeekToBegin();
        EXPECT_EQ(f.Read(buf, 16), 8u);
        // The length is given explicitly because the expected text holds zero bytes, at which a
        // plain literal would be cut to "0123".
        EXPECT_EQ(std::string(buf, 8), std::string("0123\0\0\0\0", 8));
        // 100000 bytes is more than a 16-bit count can express (65535). The read asks for ten more
        // than were written, so it must answer the real count, not the requested one.
        std::vector<char> big(100000, 'h');
        f.SeekToBegin();
        f.WriteHuge(big.data(), static_cast<DWORD>(big.size()));
        f.SeekToBegin();
        std::vector<char> back(big.size() + 10);
        EXPECT_EQ(f.ReadHuge(back.data(), static_cast<DWORD>(back.size())), big.size());
        f.Flush();
        f.Close();
        // Close must reset the handle, so a closed object can be told from an open one.
        EXPECT_EQ(f.m_hFile, CFile::hFileNull);
    }
    // Creating replaces the old content.
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(f.GetLength(), 0u);
    }
    // A read-only object refuses writes, a write-only one reads.
    CFile r(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    // The open itself succeeds; the refusal comes from the operation the mode does not cover. Both
    // objects deny nothing, so they can have the file open together.
    EXPECT_EQ(CauseOf([&] { r.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(CauseOf([&] { r.SetLength(0); }), CFileException::accessDenied);
    CFile w(path.c_str(), CFile::modeWrite | CFile::shareDenyNone);
    char c;
    EXPECT_EQ(CauseOf([&] { w.Read(&c, 1); }), CFileException::accessDenied);

    // A duplicate is the same open file: one position.
    MakeFile("dup.dat", "abcdef");
    CFile d(Path("dup.dat").c_str(), CFile::modeRead);
    d.Seek(2, CFile::begin);
    // The copy starts at position 2, reads 'c', and its move to 3 is seen through the original as
    // well.
    CFile* copy = d.Duplicate();
    EXPECT_EQ(copy->GetPosition(), 2u);
    copy->Read(&c, 1);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(d.GetPosition(), 3u);
    // Duplicate returns a new object that the caller must delete.
    delete copy;
}

TEST_F(FileTest, CausesOfFailures)
{
    MakeFile("here.dat", "data");
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
    // Each run returns the cause it met, or -1 for none, so opens, seeks and static calls can
    // share one table. The label appears in the failure message.
    struct Case {
        const char* what;
        std::function<int()> run;
        int cause;
    };
    const Case cases[] = {
        {"missing file", [&] { return OpenCause(Path("none.dat"), CFile::modeRead); }, CFileException::fileNotFound},
        {"missing directory", [&] { return OpenCause(Path("nodir/x.dat"), CFile::modeRead); }, CFileException::badPath},
        {"missing directory on create",
         [&] { return OpenCause(Path("nodir/x.dat"), CFile::modeCreate | CFile::modeWrite); }, CFileException::badPath},
        {"a directory", [&] { return OpenCause(Path("sub"), CFile::modeRead); }, CFileException::accessDenied},
        {"a file as a directory", [&] { return OpenCause(Path("here.dat/x"), CFile::modeRead); },
         CFileException::badPath},
        {"unmapped drive",
         [&] {
             // A mapping left for Q would turn this into a lookup of a real directory and could
             // change the cause.
             RemoveDriveMapping('Q');
             return OpenCause("Q:\\X.DAT", CFile::modeRead);
         },
         CFileException::badPath},
        {"negative seek",
         [&] {
             // The file is opened outside CauseOf, so just the seek can supply the cause that is
             // compared.
             CFile f(Path("here.dat").c_str(), CFile::modeRead);
             return CauseOf([&] { f.Seek(-1, CFile::begin); });
         },
         CFileException::badSeek},
        {"bad origin",
         [&] {
             // An origin of 3 is none of begin, current and end. The offset is 0, so nothing but
             // the origin can be at fault.
             CFile f(Path("here.dat").c_str(), CFile::modeRead);
             return CauseOf([&] { f.Seek(0, 3); });
         },
         CFileException::badSeek},
        {"closed file",
         [&] {
             // The object was never opened, so the read has no handle to work with.
             CFile f;
             char c;
             return CauseOf([&] { f.Read(&c, 1); });
         },
         CFileException::invalidFile},
        {"throwing constructor", [&] { return CauseOf([&] { CFile f(Path("none.dat").c_str(), CFile::modeRead); }); },
         CFileException::fileNotFound},
        {"rename of a missing file",
         [&] { return CauseOf([&] { CFile::Rename(Path("none.dat").c_str(), Path("new.dat").c_str()); }); },
         CFileException::fileNotFound},
        {"remove of a missing file", [&] { return CauseOf([&] { CFile::Remove(Path("none.dat").c_str()); }); },
         CFileException::fileNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.cause) << c.what;
}

TEST_F(FileTest, ReadOnlyFileDeniesWriting)
{
    MakeFile("ro.dat", "x");
    ASSERT_EQ(::chmod(Path("ro.dat").c_str(), 0444), 0);
    // The child may run as another user, who must be able to pass through the directory to reach
    // the file.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    // The superuser writes anything; the check runs as an ordinary user then.
    Holder child([&] {
        // Groups go first and the user last, because a process that has given up the superuser may
        // no longer change its groups. This happens in the child, so the test process keeps its
        // own rights. 'u' reports that the switch failed.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            return 'u';
        char write = static_cast<char>('a' + OpenCause(Path("ro.dat"), CFile::modeReadWrite));
        // A successful open gives -1, and the added 1 turns that into 'a'. Exclusive sharing is
        // asked for on purpose: it must work on a file that cannot be opened for writing.
        char read = static_cast<char>('a' + OpenCause(Path("ro.dat"), CFile::modeRead | CFile::shareExclusive) + 1);
        // 'y' needs both results: writing denied and reading allowed. Otherwise the letter of the
        // write attempt comes back as a clue.
        return write == 'a' + CFileException::accessDenied && read == 'a' ? 'y' : write;
    });
    EXPECT_EQ(child.Outcome(), 'y');
}

TEST_F(FileTest, FullDeviceIsDiskFull)
{
    // A file-size limit in a child process (SIGXFSZ ignored, so write answers EFBIG).
    Holder limited([&] {
        // The first 3000 bytes fit under 4096, while the second block would end at 6000 and has to
        // fail. The limit is set in a child because it applies to the whole process, and an
        // ordinary process cannot raise a lowered hard limit again.
        struct rlimit lim {
            4096, 4096
        };
        ::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            return 'r';
        CFile f;
        if (!f.Open(Path("big.dat").c_str(), CFile::modeCreate | CFile::modeWrite))
            return 'o';
        std::vector<char> block(3000, 'z');
        int cause = CauseOf([&] {
            f.Write(block.data(), 3000);
            f.Write(block.data(), 3000);
        });
        // Letters keep the outcomes apart: 'r' means the limit could not be set, 'o' that the file
        // did not open, and otherwise the cause is counted from 'a'.
        return static_cast<char>('a' + cause);
    });
    EXPECT_EQ(limited.Outcome(), 'a' + CFileException::diskFull);

    // A really full device, when a small memory file system can be mounted here.
    const std::string mnt = Path("tiny");
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    // Mounting needs privileges that many test runs lack; the check with the size limit has been
    // made by then, so skipping loses just the second half.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    int cause = -1;
    {
        // The inner scope closes the file before the file system is unmounted.
        CFile f((mnt + "/fill.dat").c_str(), CFile::modeCreate | CFile::modeWrite);
        std::vector<char> block(4096, 'z');
        cause = CauseOf([&] {
            // 64 blocks of 4096 are 262144 bytes, far over the 16 KiB of the device, so one of the
            // writes must fail.
            for (int i = 0; i < 64; ++i)
                f.Write(block.data(), 4096);
        });
    }
    ::umount2(mnt.c_str(), MNT_DETACH);
    EXPECT_EQ(cause, CFileException::diskFull);
}

// One pair of opens: held is the mode in the child, opened the mode the parent then tries, and
// opens tells whether the second may succeed.
struct ShareCase {
    UINT held;
    UINT opened;
    bool opens;
};

TEST_F(FileTest, ShareModesBetweenProcesses)
{
    MakeFile("shared.dat", "data");
    const std::string path = Path("shared.dat");
    const UINT rw = CFile::modeReadWrite;
    // Each refused pair has shareExclusive on one side, whichever process opened first; the pairs
    // that succeed have it on neither.
    const ShareCase cases[] = {
        {CFile::modeRead | CFile::shareDenyNone, rw | CFile::shareExclusive, false},   // 0x40 held, 0x12 asked
        {rw | CFile::shareDenyNone, CFile::modeRead | CFile::shareExclusive, false},   // 0x42, 0x10
        {CFile::modeRead | CFile::shareDenyWrite, rw | CFile::shareExclusive, false},  // 0x20, 0x12
        {rw | CFile::shareCompat, rw | CFile::shareExclusive, false},                  // compatibility counts as shared
        {rw | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, false},   // 0x12 held
        {rw | CFile::shareExclusive, rw | CFile::shareCompat, false},
        {CFile::modeRead | CFile::shareDenyNone, rw | CFile::shareDenyNone, true},  // 0x40 and 0x42 share
        {rw | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyNone, true},
        {rw | CFile::shareCompat, rw | CFile::shareCompat, true},
    };
    for (const ShareCase& c : cases) {
        Holder holder([&] { return OpenInChild(path, c.held); });
        // Without this check a child that failed to open would leave the file free, and the
        // parent's result would say nothing about sharing.
        ASSERT_EQ(holder.Outcome(), 'o');
        int cause = OpenCause(path, c.opened);
        if (c.opens)
            EXPECT_EQ(cause, -1) << std::hex << c.held << " then " << c.opened;
        else
            EXPECT_EQ(cause, CFileException::sharingViolation) << std::hex << c.held << " then " << c.opened;
        holder.Stop();
        // Gone with its process: the exclusive open goes through now.
        EXPECT_EQ(OpenCause(path, rw | CFile::shareExclusive), -1);
    }

    // The exclusive creator does not truncate a file that another process holds.
    Holder holder([&] { return OpenInChild(path, CFile::modeRead | CFile::shareDenyNone); });
    // The share check must come before the truncation. Were the file cut while being opened, the
    // holder would lose its data although the creator is refused, and the size would be 0 instead
    // of 4.
    EXPECT_EQ(OpenCause(path, CFile::modeCreate | rw | CFile::shareExclusive), CFileException::sharingViolation);
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

TEST_F(FileTest, ObjectsInOneProcessMeetAsSeparateOpens)
{
    MakeFile("one.dat", std::string(64, 'x'));
    const std::string path = Path("one.dat");
    // Shared opens of one file from one process live side by side.
    CFile a(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
    // Both objects belong to one process, so locks owned by the process, as classic POSIX record
    // locks are, would not conflict here. Each open has to count as a separate owner.
    CFile b(path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone);
    EXPECT_EQ(OpenCause(path, CFile::modeReadWrite | CFile::shareExclusive), CFileException::sharingViolation);

    // Byte ranges through different objects: apart is fine, overlapping conflicts.
    a.LockRange(0, 4);
    // a now holds bytes 0 to 3 and b holds 4 to 7: neighbours without overlap. The request for 2
    // to 5 that follows runs into both.
    b.LockRange(4, 4);
    EXPECT_EQ(CauseOf([&] { b.LockRange(2, 4); }), CFileException::lockViolation);
    // Through one object: the same range twice conflicts too, and only a locked range unlocks.
    EXPECT_EQ(CauseOf([&] { a.LockRange(0, 4); }), CFileException::lockViolation);
    // A range must be unlocked exactly as it was locked; 0 to 1 is just part of the held 0 to 3
    // and is refused.
    EXPECT_EQ(CauseOf([&] { a.UnlockRange(0, 2); }), CFileException::lockViolation);
    a.UnlockRange(0, 4);
    // Succeeds because a has let go of these bytes. b then holds two adjoining ranges, which are
    // still released one by one.
    b.LockRange(0, 4);
    b.UnlockRange(0, 4);
    b.UnlockRange(4, 4);

    // An exclusive holder's range locks never touch its own share lock.
    a.Close();
    // Both shared opens must be gone before the exclusive one below can succeed.
    b.Close();
    CFile x(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive);
    // Covers every byte a DWORD count can reach from 0. If the share lock lay within this range,
    // the unlock would drop it and the open below would wrongly succeed.
    x.LockRange(0, 0xFFFFFFFF);
    x.UnlockRange(0, 0xFFFFFFFF);
    EXPECT_EQ(OpenCause(path, CFile::modeRead | CFile::shareDenyNone), CFileException::sharingViolation);
}

TEST_F(FileTest, RangeLocksBetweenProcesses)
{
    MakeFile("ranges.dat", std::string(256, 'r'));
    const std::string path = Path("ranges.dat");
    // The child holds bytes 100 to 103.
    Holder holder([&] { return OpenInChild(path, CFile::modeReadWrite | CFile::shareDenyNone, 100, 4); });
    ASSERT_EQ(holder.Outcome(), 'o');
    CFile f(path.c_str(), CFile::modeReadWrite | CFile::shareDenyNone);
    EXPECT_EQ(CauseOf([&] { f.LockRange(100, 4); }), CFileException::lockViolation);
    // Bytes 98 to 101 overlap the start of the held range, and the next request, byte 103 alone,
    // touches its last byte.
    EXPECT_EQ(CauseOf([&] { f.LockRange(98, 4); }), CFileException::lockViolation);
    EXPECT_EQ(CauseOf([&] { f.LockRange(103, 1); }), CFileException::lockViolation);
    // Starts right after the last held byte. The request for 96 to 99 below ends right before the
    // first, so both edges of the range are checked.
    EXPECT_EQ(CauseOf([&] { f.LockRange(104, 4); }), -1);
    EXPECT_EQ(CauseOf([&] { f.LockRange(96, 4); }), -1);
    holder.Stop();
    // The same request that was refused above succeeds once the holder's process is gone.
    EXPECT_EQ(CauseOf([&] { f.LockRange(100, 4); }), -1);

    // A read-only opener still takes ranges that writers respect.
    Holder reader([&] { return OpenInChild(path, CFile::modeRead | CFile::shareDenyNone, 200, 8); });
    // POSIX record locks refuse an exclusive lock on a descriptor that is not open for writing, so
    // a read-only holder is a case of its own.
    ASSERT_EQ(reader.Outcome(), 'o');
    // Byte 204 lies inside the child's range of 200 to 207.
    EXPECT_EQ(CauseOf([&] { f.LockRange(204, 1); }), CFileException::lockViolation);
}

// Stands in for a file system without lock support: whatever is asked, the answer is EINVAL, given
// as the return value and not through errno.
int NoLocks(int, short, int64_t, int64_t) { return EINVAL; }

TEST_F(FileTest, FileSystemWithoutLocksOpensUnsharedAndFailsRangesAsGeneric)
{
    MakeFile("nolock.dat", "abcd");
    const std::string path = Path("nolock.dat");
    // Must be in place before the opens, since opening with a share mode takes locks too.
    AfxSetFileLockFunc(&NoLocks);
    CFile a(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive);
    // Two exclusive opens of one file would normally conflict, and this constructor would throw.
    // Without locks both go through.
    CFile b(path.c_str(), CFile::modeReadWrite | CFile::shareExclusive);
    EXPECT_EQ(CauseOf([&] { a.LockRange(0, 4); }), CFileException::generic);
    EXPECT_EQ(CauseOf([&] { a.UnlockRange(0, 4); }), CFileException::generic);
    AfxSetFileLockFunc(nullptr);
    // Null restores the normal function, and an object opened while locks were unavailable can
    // then lock ranges.
    EXPECT_EQ(CauseOf([&] { a.LockRange(0, 4); }), -1);
}

TEST_F(FileTest, StatusRenameAndRemove)
{
    MakeFile("stat.dat", "12345");
    const std::string path = Path("stat.dat");
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), st));
    EXPECT_EQ(st.m_size, 5);
    EXPECT_STREQ(st.m_szFullName, path.c_str());
    EXPECT_EQ(st.m_attribute & CFile::readOnly, 0);
    EXPECT_EQ(st.m_attribute & CFile::directory, 0);
    // A missing file is answered with false, not with an exception, unlike Rename and Remove.
    EXPECT_FALSE(CFile::GetStatus(Path("none.dat").c_str(), st));

    CFileStatus set = st;
    set.m_mtime = CTime(2001, 5, 6, 7, 8, 9);
    set.m_atime = CTime(0);
    // The flag is added to the attributes just read, so the others are written back unchanged.
    set.m_attribute |= CFile::readOnly;
    CFile::SetStatus(path.c_str(), set);
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), st));
    EXPECT_EQ(st.m_mtime, set.m_mtime);
    EXPECT_EQ(st.m_mtime.GetYear(), 2001);
    EXPECT_NE(st.m_attribute & CFile::readOnly, 0);
    // The complement is an int, so it is cast back to the BYTE type of the attribute. This second
    // call also shows that a read-only file can be made writable again.
    set.m_attribute &= static_cast<BYTE>(~CFile::readOnly);
    CFile::SetStatus(path.c_str(), set);

    {
        CFile f(path.c_str(), CFile::modeRead);
        CFileStatus open;
        // The status of an open object must agree with the one looked up by path: same size, same
        // time, and the name it was opened with.
        ASSERT_TRUE(f.GetStatus(open));
        EXPECT_EQ(open.m_size, 5);
        EXPECT_EQ(open.m_mtime, set.m_mtime);
        EXPECT_STREQ(open.m_szFullName, path.c_str());
    }

    CFile::Rename(path.c_str(), Path("moved.dat").c_str());
    // After the move the old name must be gone and the new one present; checking one side alone
    // would not tell a rename from a copy.
    EXPECT_FALSE(CFile::GetStatus(path.c_str(), st));
    ASSERT_TRUE(CFile::GetStatus(Path("moved.dat").c_str(), st));
    CFile::Remove(Path("moved.dat").c_str());
    EXPECT_FALSE(CFile::GetStatus(Path("moved.dat").c_str(), st));
}

TEST_F(FileTest, DosPathsMapThroughTheDriveTable)
{
    SetDriveMapping('T', m_dir);
    // Created through its real path in mixed case, then opened through the drive letter in
    // capitals.
    MakeFile("Mixed.Dat", "dos");
    CFile f("T:\\MIXED.DAT", CFile::modeRead);  // components match without case
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, 3), 3u);
    EXPECT_STREQ(buf, "dos");
    CFileStatus st;
    ASSERT_TRUE(f.GetStatus(st));
    // The status gives the DOS path as it was opened, neither the mapped directory nor the
    // spelling on disk.
    EXPECT_STREQ(st.m_szFullName, "T:\\MIXED.DAT");
    // The mapping does not end with the CFile object, so it is taken out for the tests that
    // follow.
    RemoveDriveMapping('T');
}

}  // namespace
