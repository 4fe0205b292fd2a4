/*
 * Carries out the framework's file operations on one host descriptor per object, kept in m_hFile,
 * where hFileNull means closed. Open maps a name and opens its descriptor, OpenDescriptor is
 * handed one; both end in TakeDescriptor, which takes the share lock, truncates, and only then
 * fills in the object. Read and Write test the asked access in m_nOpenFlags themselves, because
 * the descriptor may allow more than was asked. Share modes and byte ranges both lock through
 * g_lockFunc, one pointer for the whole process. Host errors are turned into DOS errors and reach
 * callers as CFileException.
 */
#include "platform/framework/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kernel/dosfs.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

// Share locks and range locks both go through this pointer, so replacing it changes the locking of
// files that are already open too.
AfxFileLockFunc g_lockFunc = &AfxOfdFileLock;

// Answers of a file system that keeps no locks.
bool IsNoLockingError(int err) { return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS; }

// fcntl may report a lock held by another as either EAGAIN or EACCES, so both count as a conflict.
bool IsLockConflict(int err) { return err == EAGAIN || err == EACCES || err == EWOULDBLOCK; }

// Errors of a read-write open after which a narrower open may still succeed: no write permission,
// a read-only file system, or a program file that is being executed.
bool IsPermissionError(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY; }

// The full DOS name of a file name, as the framework reports it in m_szFullName:
// relative names are completed with the drive's current directory.
std::string FullDosName(const std::string& name)
{
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    // An empty name, a host path from the root and a name with two leading separators have no
    // drive directory to complete them, so they pass unchanged.
    if (name.empty() || name[0] == '/' || (name.size() >= 2 && isSep(name[0]) && isSep(name[1])))
        return name;
    char drive = 0;
    // For C:A.TXT the drive is C and the rest A.TXT; if that drive's directory is C:\WORK, the
    // result is C:\WORK\A.TXT. A separator right after the colon means the name is complete
    // already.
    std::string rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        drive = name[0];
        rest = name.substr(2);
        if (!rest.empty() && isSep(rest[0]))
            return name;
    } else if (isSep(name[0])) {
        // _getdrive counts from 1 for A, hence the minus 1: with drive 3 current, \DATA\A.DAT
        // becomes C:\DATA\A.DAT.
        return std::string(1, static_cast<char>('A' + _getdrive() - 1)) + ":" + name;
    }
    // A drive of 0 stands for a name without a drive letter.
    std::string dir = GetCurrentDirectoryString(drive);
    if (dir.empty())
        return name;
    if (!isSep(dir.back()))
        dir += '\\';
    return dir + rest;
}

void FillStatus(CFileStatus& rStatus, const DosFileStatus& ds, const std::string& name)
{
    rStatus.m_ctime = CTime(static_cast<time_t>(ds.ctime));
    rStatus.m_mtime = CTime(static_cast<time_t>(ds.mtime));
    rStatus.m_atime = CTime(static_cast<time_t>(ds.atime));
    rStatus.m_mtimeNsec = static_cast<LONG>(ds.mtimeNsec);
    rStatus.m_size = static_cast<LONG>(ds.size);
    rStatus.m_attribute = ds.attributes;
    std::string full = FullDosName(name);
    // A name longer than 259 bytes is cut, leaving room for the terminating zero.
    size_t n = std::min(full.size(), sizeof rStatus.m_szFullName - 1);
    std::memcpy(rStatus.m_szFullName, full.data(), n);
    rStatus.m_szFullName[n] = '\0';
}

// What a failed open reports through its out parameter.
BOOL OpenFailed(CFileException* pError, LPCSTR name, int cause, LONG dosError)
{
    // The out parameter is optional; without it the caller learns only that the open failed.
    if (pError) {
        pError->m_cause = cause;
        pError->m_lOsError = dosError;
        pError->m_strFileName = name;
    }
    return FALSE;
}

// Ranges are half open, so touching ones do not overlap: 0 for 10 bytes and 10 for 5 give 10 < 10,
// which is false. The 64-bit sums keep a DWORD position plus count from wrapping.
bool Overlaps(uint64_t aPos, uint64_t aCount, uint64_t bPos, uint64_t bCount)
{
    return aPos < bPos + bCount && bPos < aPos + aCount;
}

}  // namespace

int AfxOfdFileLock(int fd, short type, int64_t start, int64_t len)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    // Open-file-description locks require a zero l_pid; fcntl answers EINVAL otherwise.
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

AfxFileLockFunc AfxSetFileLockFunc(AfxFileLockFunc fn)
{
    AfxFileLockFunc old = g_lockFunc;
    g_lockFunc = fn ? fn : &AfxOfdFileLock;
    return old;
}

CFile::CFile() = default;

// The access comes from the descriptor's own flags and no share lock is taken. If fcntl fails, the
// object counts as read-write but its range locks are read locks. m_bCloseOnDelete stays FALSE,
// yet an explicit Close or Abort does close the descriptor.
CFile::CFile(int hFile) : m_hFile(hFile)
{
    int fl = fcntl(hFile, F_GETFL);
    m_bWritable = fl >= 0 && (fl & O_ACCMODE) != O_RDONLY;
    m_nOpenFlags = (fl & O_ACCMODE) == O_RDONLY ? modeRead : (fl & O_ACCMODE) == O_WRONLY ? modeWrite : modeReadWrite;
}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags)
{
    // During construction the call reaches CFile's own Open, even when a derived class overrides
    // it.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Abort is used because a destructor must not throw, as Close may.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    auto fail = [&](int cause, LONG dosError) { return OpenFailed(pError, lpszFileName, cause, dosError); };
    if (m_hFile != hFileNull)
        return fail(CFileException::generic, DOSERR_INVALID_FUNCTION);
    // The two low bits hold the access, 0 to 2; the value 3 names none and is refused.
    const UINT access = nOpenFlags & 3;
    if (access == 3)
        return fail(CFileException::generic, DOSERR_INVALID_FUNCTION);

    std::string host = DosPathToHost(lpszFileName ? lpszFileName : "");
    if (host.empty())
        return fail(CFileException::badPath, DOSERR_PATH_NOT_FOUND);

    const bool create = (nOpenFlags & modeCreate) != 0;
    // O_CLOEXEC is set whatever the flags say, so programs started later do not inherit the file,
    // with or without modeNoInherit.
    int base = O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    // Read-write whenever the file allows it, so that the share and range locks can be
    // write locks; a file that refuses it gets the asked access only.
    bool readable = true;
    bool writable = true;
    int fd = ::open(host.c_str(), base | O_RDWR, 0666);
    // The second try is for a one-way access without modeCreate. For modeRead on a write-protected
    // file, O_RDWR fails with EACCES and O_RDONLY follows, leaving readable true and writable
    // false. A creating open is not retried, and neither is a read-write one, which would get less
    // than it asked for.
    if (fd < 0 && IsPermissionError(errno) && access != modeReadWrite && !create) {
        readable = access == modeRead;
        writable = access == modeWrite;
        fd = ::open(host.c_str(), base | (writable ? O_WRONLY : O_RDONLY), 0666);
    }
    if (fd < 0) {
        WORD dosError = DosErrorForHostPath(errno, host);
        return fail(CFileException::OsErrorToException(dosError), dosError);
    }
    return TakeDescriptor(fd, lpszFileName, nOpenFlags, readable, writable, pError);
}

// The descriptor belongs to this call from the start: each failing path closes it, so the caller
// must not close it again.
BOOL CFile::OpenDescriptor(int fd, LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != hFileNull || fd < 0 || (nOpenFlags & 3) == 3) {
        if (fd >= 0)
            ::close(fd);
        return OpenFailed(pError, lpszFileName, CFileException::generic, DOSERR_INVALID_FUNCTION);
    }
    // What the descriptor allows is asked of the host, not taken from nOpenFlags, since the lock
    // type must suit the descriptor. A failing fcntl counts as neither readable nor writable.
    int fl = fcntl(fd, F_GETFL);
    const int access = fl & O_ACCMODE;
    return TakeDescriptor(fd, lpszFileName, nOpenFlags, fl >= 0 && access != O_WRONLY, fl >= 0 && access != O_RDONLY,
                          pError);
}

BOOL CFile::TakeDescriptor(int fd, LPCSTR lpszFileName, UINT nOpenFlags, bool readable, bool writable,
                           CFileException* pError)
{
    auto fail = [&](int cause, LONG dosError) { return OpenFailed(pError, lpszFileName, cause, dosError); };
    const bool create = (nOpenFlags & modeCreate) != 0;
    struct stat st {};
    // The host lets a directory be opened for reading, so it has to be turned away here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, DOSERR_ACCESS_DENIED);
    }

    const bool exclusive = (nOpenFlags & 0x70) == shareExclusive;
    // A write lock needs a writable descriptor, so an exclusive open of a write-protected file
    // takes a read lock instead.
    short type = exclusive && writable ? F_WRLCK : F_RDLCK;
    // A read lock needs a readable descriptor; a write-only one can hold nothing but a write lock,
    // and so excludes other opens whatever share mode was asked.
    if (type == F_RDLCK && !readable)
        type = F_WRLCK;
    // The lock is never released by hand: it goes when the last descriptor of this open file is
    // closed. Two shareDenyNone opens both hold read locks and coexist; a shareExclusive open of a
    // writable file then meets a conflict.
    int err = g_lockFunc(fd, type, AFX_SHARE_LOCK_OFFSET, 1);
    if (err != 0 && IsLockConflict(err)) {
        ::close(fd);
        return fail(CFileException::sharingViolation, DOSERR_SHARING_VIOLATION);
    }
    // Any other answer: a file system without locks, opened unshared.

    // Truncated only once the share mode is granted, never under another's feet.
    if (create && !(nOpenFlags & modeNoTruncate) && ftruncate(fd, 0) != 0) {
        // Saved first, because close may overwrite errno.
        int e = errno;
        ::close(fd);
        return fail(CFileException::ErrnoToException(e), DosErrorFromErrno(e));
    }

    // The object changes only after the last step that can refuse the open, so a failed open
    // leaves it closed and ready for another try.
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    m_nOpenFlags = nOpenFlags;
    m_bWritable = writable;
    m_strFileName = lpszFileName;
    m_locks.clear();
    return TRUE;
}

// The new descriptor refers to the same open file, so both objects share one file position, and
// the share lock lasts until both are closed. The recorded ranges in m_locks are not copied.
CFile* CFile::Duplicate() const
{
    CheckOpen();
    int fd = fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowErrno(errno);
    // The non-throwing new gives a chance to close the fresh descriptor before the memory
    // exception is raised.
    CFile* p = new (std::nothrow) CFile();
    if (p == nullptr) {
        ::close(fd);
        AfxThrowMemoryException();
    }
    p->m_hFile = fd;
    p->m_bCloseOnDelete = TRUE;
    p->m_nOpenFlags = m_nOpenFlags;
    p->m_bWritable = m_bWritable;
    p->m_strFileName = m_strFileName;
    return p;
}

void CFile::CheckOpen() const
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, DOSERR_INVALID_HANDLE, m_strFileName);
}

void CFile::ThrowErrno(int err) const { CFileException::ThrowErrno(err, m_strFileName); }

void CFile::ThrowWriteErrno(int err) const
{
    if (err == ENOSPC || err == EFBIG || err == EDQUOT)
        AfxThrowFileException(CFileException::diskFull, DOSERR_DISK_FULL, m_strFileName);
    ThrowErrno(err);
}

// Reads until nCount bytes are in or the file ends, so a smaller result means end of file and not
// a slow source. On an error the exception replaces the count, though earlier rounds have already
// moved the position.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    CheckOpen();
    if (nCount == 0)
        return 0;
    if ((m_nOpenFlags & 3) == modeWrite)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
    char* p = static_cast<char*>(lpBuf);
    size_t total = 0;
    while (total < nCount) {
        ssize_t r = ::read(m_hFile, p + total, nCount - total);
        if (r < 0) {
            // A signal interrupted the call before any byte was read, so the same piece is asked
            // for again.
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (r == 0)
            break;
        total += static_cast<size_t>(r);
    }
    return static_cast<UINT>(total);
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    CheckOpen();
    // Tested before the access, so an empty write to a file opened for reading is no error.
    if (nCount == 0)
        return;
    if ((m_nOpenFlags & 3) == modeRead)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
    // A write that cannot complete is a full disk, as a short write always was.
    if (int err = WriteAllToHost(m_hFile, lpBuf, nCount))
        ThrowWriteErrno(err);
}

// Pieces of 0x8000 bytes fit a UINT even where it has 16 bits: 0x12000 bytes are read as 0x8000,
// 0x8000 and 0x2000. Each piece goes through the virtual Read, so overrides take part.
DWORD CFile::ReadHuge(void* lpBuf, DWORD dwCount)
{
    char* p = static_cast<char*>(lpBuf);
    DWORD total = 0;
    while (total < dwCount) {
        UINT piece = static_cast<UINT>(std::min<DWORD>(dwCount - total, 0x8000));
        UINT got = Read(p + total, piece);
        total += got;
        // Read fills its piece unless the file ends, so a short piece ends the loop.
        if (got < piece)
            break;
    }
    return total;
}

// Splits as ReadHuge does. When a piece throws, the pieces before it are already in the file.
void CFile::WriteHuge(const void* lpBuf, DWORD dwCount)
{
    const char* p = static_cast<const char*>(lpBuf);
    DWORD done = 0;
    while (done < dwCount) {
        UINT piece = static_cast<UINT>(std::min<DWORD>(dwCount - done, 0x8000));
        Write(p + done, piece);
        done += piece;
    }
}

LONG CFile::Seek(LONG lOff, UINT nFrom)
{
    CheckOpen();
    // Any other origin becomes -1 and is refused before lseek sees it.
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    if (whence < 0)
        AfxThrowFileException(CFileException::badSeek, DOSERR_INVALID_FUNCTION, m_strFileName);
    // Moving past the end is allowed and does not lengthen the file until something is written
    // there.
    off_t r = lseek(m_hFile, lOff, whence);
    if (r < 0) {
        // EINVAL is a target before the start of the file, ESPIPE a descriptor that cannot seek,
        // such as a pipe.
        if (errno == EINVAL || errno == ESPIPE)
            AfxThrowFileException(CFileException::badSeek, 131, m_strFileName);
        ThrowErrno(errno);
    }
    return static_cast<LONG>(r);
}

DWORD CFile::GetPosition() const
{
    CheckOpen();
    // A move by zero from the current place changes nothing and answers the offset.
    off_t r = lseek(m_hFile, 0, SEEK_CUR);
    if (r < 0)
        ThrowErrno(errno);
    return static_cast<DWORD>(r);
}

DWORD CFile::GetLength() const
{
    CheckOpen();
    // Asking fstat leaves the position alone, which seeking to the end would not.
    struct stat st {};
    if (fstat(m_hFile, &st) != 0)
        ThrowErrno(errno);
    return static_cast<DWORD>(st.st_size);
}

void CFile::SetLength(DWORD dwNewLen)
{
    CheckOpen();
    if ((m_nOpenFlags & 3) == modeRead)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
    // As the framework did it (seek, then end the file there): the position ends at
    // the new length.
    Seek(static_cast<LONG>(dwNewLen), begin);
    // ftruncate does not move the position, which is why the seek is needed; if it fails, the
    // position has moved already.
    if (ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        ThrowWriteErrno(errno);
}

void CFile::LockRange(DWORD dwPos, DWORD dwCount)
{
    CheckOpen();
    if (dwCount == 0)
        return;
    // The host never reports a conflict between locks of the same open file, so overlaps with our
    // own ranges must be found here. With 100 for 50 bytes locked, 120 for 10 is refused, while
    // 150 for 10 is accepted.
    for (const LockedRange& r : m_locks) {
        if (Overlaps(dwPos, dwCount, r.pos, r.count))
            AfxThrowFileException(CFileException::lockViolation, DOSERR_LOCK_VIOLATION, m_strFileName);
    }
    int err = g_lockFunc(m_hFile, m_bWritable ? F_WRLCK : F_RDLCK, dwPos, dwCount);
    if (err != 0) {
        if (IsLockConflict(err))
            AfxThrowFileException(CFileException::lockViolation, DOSERR_LOCK_VIOLATION, m_strFileName);
        if (IsNoLockingError(err))
            AfxThrowFileException(CFileException::generic, DOSERR_INVALID_FUNCTION, m_strFileName);
        ThrowErrno(err);
    }
    // Recorded only once granted, so m_locks lists locks that are really held.
    m_locks.push_back({dwPos, dwCount});
}

void CFile::UnlockRange(DWORD dwPos, DWORD dwCount)
{
    CheckOpen();
    if (dwCount == 0)
        return;
    // Position and count must both match. Ranges in the list never overlap, so at most one entry
    // can.
    auto it = std::find_if(m_locks.begin(), m_locks.end(),
                           [&](const LockedRange& r) { return r.pos == dwPos && r.count == dwCount; });
    if (it == m_locks.end()) {
        // Without locking nothing was ever recorded; the file system's answer decides.
        int err = g_lockFunc(m_hFile, F_UNLCK, dwPos, dwCount);
        if (err != 0 && IsNoLockingError(err))
            AfxThrowFileException(CFileException::generic, DOSERR_INVALID_FUNCTION, m_strFileName);
        AfxThrowFileException(CFileException::lockViolation, DOSERR_LOCK_VIOLATION, m_strFileName);
    }
    int err = g_lockFunc(m_hFile, F_UNLCK, dwPos, dwCount);
    if (err != 0) {
        if (IsNoLockingError(err))
            AfxThrowFileException(CFileException::generic, DOSERR_INVALID_FUNCTION, m_strFileName);
        ThrowErrno(err);
    }
    // Forgotten only after the host released it; a failed unlock keeps the entry.
    m_locks.erase(it);
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    // Nothing is buffered here, so this only pushes the host's cache to the device. EINVAL and
    // EROFS come from files that cannot be synchronised, and are no failure.
    if (m_bWritable && fdatasync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    int fd = m_hFile;
    // The object is marked closed before the host call, because the descriptor is gone even when
    // close reports an error. Closing it again could hit a file that has since been given the same
    // number.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_locks.clear();
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
    // Emptied last, so that the exception above can still name the file.
    m_strFileName.Empty();
}

void CFile::Abort()
{
    if (m_hFile == hFileNull)
        return;
    ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_locks.clear();
    m_strFileName.Empty();
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    CheckOpen();
    struct stat st {};
    if (fstat(m_hFile, &st) != 0)
        return FALSE;
    DosFileStatus ds;
    // The attributes follow the layer's one rule for names; an attached descriptor
    // without a name gets those its mode alone gives.
    if (m_strFileName.IsEmpty() || DosGetFileStatus(m_strFileName.str(), ds) != 0) {
        ds.attributes = S_ISDIR(st.st_mode) ? directory : archive;
        if (!(st.st_mode & S_IWUSR))
            ds.attributes |= readOnly;
    }
    // Size and times come from the open descriptor and replace those found by name, so they
    // describe this file even if the name now leads to another.
    ds.size = static_cast<uint64_t>(st.st_size);
    ds.mtime = st.st_mtim.tv_sec;
    ds.mtimeNsec = st.st_mtim.tv_nsec;
    ds.atime = st.st_atim.tv_sec;
    ds.ctime = st.st_ctim.tv_sec;
    FillStatus(rStatus, ds, m_strFileName.str());
    return TRUE;
}

BOOL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus)
{
    DosFileStatus ds;
    if (lpszFileName == nullptr || DosGetFileStatus(lpszFileName, ds) != 0)
        return FALSE;
    FillStatus(rStatus, ds, lpszFileName);
    return TRUE;
}

void CFile::SetStatus(LPCSTR lpszFileName, const CFileStatus& status)
{
    WORD attributes = 0;
    // Reading the attributes first also reports a missing file before anything is changed.
    if (WORD err = _dos_getfileattr(lpszFileName, &attributes))
        CFileException::ThrowOsError(err, lpszFileName);
    if (status.m_mtime.GetTime() != 0) {
        // Both times are set in one call, so a missing access time takes the value of the
        // modification time.
        time_t atime = status.m_atime.GetTime() != 0 ? status.m_atime.GetTime() : status.m_mtime.GetTime();
        if (WORD err = DosSetFileTimes(lpszFileName, atime, status.m_mtime.GetTime()))
            CFileException::ThrowOsError(err, lpszFileName);
    }
    // The attributes are written only when the read-only bit differs; a difference in other bits
    // alone changes nothing.
    if ((attributes & readOnly) != (status.m_attribute & readOnly)) {
        if (WORD err = _dos_setfileattr(lpszFileName, status.m_attribute))
            CFileException::ThrowOsError(err, lpszFileName);
    }
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName)
{
    // A null name is passed on as an empty one, and the DOS layer's error decides what is thrown.
    if (WORD err = DosRename(lpszOldName ? lpszOldName : "", lpszNewName ? lpszNewName : ""))
        CFileException::ThrowOsError(err, lpszOldName);
}

void CFile::Remove(LPCSTR lpszFileName)
{
    if (WORD err = DosRemove(lpszFileName ? lpszFileName : ""))
        CFileException::ThrowOsError(err, lpszFileName);
}
