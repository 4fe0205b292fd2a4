// CFile: an unbuffered file with the framework's open modes, share modes and byte-range
// locks, over a host descriptor.
//
// Names are DOS or host paths, mapped once through DosPathToHost. Failures throw
// CFileException (Open answers FALSE and fills its out parameter instead); m_lOsError
// holds the DOS error of the failure.
//
// Sharing and locking use open-file-description locks, which belong to one open file
// (not to the process), so two CFile objects of one process on one file meet each
// other's share modes and range locks just as two programs do:
//   - share mode: one byte at AFX_SHARE_LOCK_OFFSET, far past any data a range lock
//     can name. shareExclusive takes it as a write lock, every other mode (deny write,
//     deny read, deny none, compatibility) as a read lock, without waiting; a conflict
//     is sharingViolation. An exclusive open therefore fails while anyone holds the
//     file open, and any open fails while someone holds it exclusively.
//   - LockRange: a write lock on exactly the asked bytes. A range that overlaps one
//     locked through another open file, or through this object itself, is
//     lockViolation; UnlockRange must name a range locked through this object.
//   - A file system without locks: opens go ahead unshared; LockRange and
//     UnlockRange throw cause generic.
// The descriptor is opened read-write whenever the file allows it, so that the locks
// above can be write locks; the asked access is enforced by CFile itself. A file that
// cannot be opened for writing at all is locked with read locks only: its exclusive
// opens share with each other (nobody can change such a file anyway).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/framework/ctime.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/object.h"

constexpr int _MAX_PATH = 260;

struct CFileStatus {
    CTime m_ctime;  // creation (status change on this platform)
    CTime m_mtime;  // last write
    CTime m_atime;  // last read
    LONG m_size = 0;
    BYTE m_attribute = 0;  // CFile::Attribute bits
    BYTE m_padding = 0;
    char m_szFullName[_MAX_PATH] = {};
    // Sub-second part of m_mtime, so that a change within one second can be seen.
    LONG m_mtimeNsec = 0;
};

constexpr int64_t AFX_SHARE_LOCK_OFFSET = int64_t(1) << 62;

// The lock primitive: an open-file-description lock of type F_RDLCK, F_WRLCK or F_UNLCK
// on len bytes from start, taken without waiting. Answers 0 or the errno. Tests replace
// it to play a file system without locks (EINVAL, ENOLCK, EOPNOTSUPP).
using AfxFileLockFunc = int (*)(int fd, short type, int64_t start, int64_t len);
int AfxOfdFileLock(int fd, short type, int64_t start, int64_t len);
// Installs fn (null: the default AfxOfdFileLock); answers the previous one.
AfxFileLockFunc AfxSetFileLockFunc(AfxFileLockFunc fn);

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    enum { hFileNull = -1 };

    CFile();
    // Attaches an open host descriptor; it is not closed when the object is destroyed.
    explicit CFile(int hFile);
    // Opens or throws the CFileException that Open would report.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Open for a host descriptor that its caller opened itself (read-write, say created
    // exclusively): the share mode is taken and modeCreate truncates as Open does, and the
    // descriptor is closed with the object. On FALSE the descriptor is closed already.
    BOOL OpenDescriptor(int fd, LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual CFile* Duplicate() const;

    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    DWORD ReadHuge(void* lpBuf, DWORD dwCount);
    void WriteHuge(const void* lpBuf, DWORD dwCount);

    virtual LONG Seek(LONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
    virtual DWORD GetPosition() const;
    virtual DWORD GetLength() const;
    // Ends or extends (with zero bytes) the file at dwNewLen and leaves the position there.
    virtual void SetLength(DWORD dwNewLen);

    virtual void LockRange(DWORD dwPos, DWORD dwCount);
    virtual void UnlockRange(DWORD dwPos, DWORD dwCount);

    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    virtual BOOL GetStatus(CFileStatus& rStatus) const;
    const CString& GetFilePath() const { return m_strFileName; }

    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
    static void Remove(LPCSTR lpszFileName);
    static BOOL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);
    // Sets the read-only attribute and, when non-zero, the modification and access times.
    static void SetStatus(LPCSTR lpszFileName, const CFileStatus& status);

    int m_hFile = hFileNull;

protected:
    // Throws the exception for an errno of an operation on this file.
    [[noreturn]] void ThrowErrno(int err) const;
    // The same for a failed write: no room (a full device, a size limit) is diskFull.
    [[noreturn]] void ThrowWriteErrno(int err) const;
    void CheckOpen() const;
    void ForgetLocks() { m_locks.clear(); }

    BOOL m_bCloseOnDelete = FALSE;
    UINT m_nOpenFlags = 0;
    CString m_strFileName;

private:
    // The share mode, the truncation of modeCreate and the object's state for an open descriptor.
    BOOL TakeDescriptor(int fd, LPCSTR lpszFileName, UINT nOpenFlags, bool readable, bool writable,
                        CFileException* pError);
    struct LockedRange {
        DWORD pos;
        DWORD count;
    };
    bool m_bWritable = false;  // the descriptor itself allows writing (locks)
    std::vector<LockedRange> m_locks;
};
