#include "platform/framework/exceptions.h"

#include <cstdlib>
#include <exception>

#include "platform/kernel/dosfs.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

thread_local AFX_EXCEPTION_LINK* t_pLinkTop = nullptr;

// Out of memory there is no memory for a new exception object, so it is shared.
CMemoryException& SharedMemoryException()
{
    static CMemoryException e(FALSE);
    return e;
}

// Allocates the exception; when even that fails, the out-of-memory road.
template <class E, class... Args>
[[noreturn]] void ThrowNew(Args... args)
{
    E* e = new (std::nothrow) E(args...);
    if (e == nullptr)
        AfxThrowMemoryException();
    throw e;
}

}  // namespace

namespace afx_detail {
void ReleaseFromLinks(const CException* e)
{
    for (AFX_EXCEPTION_LINK* p = t_pLinkTop; p; p = p->m_pLinkPrev) {
        if (p->m_pException == e)
            p->m_pException = nullptr;
    }
}
void ThrowOn(CException* e)
{
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (CException* handled) {
            if (handled == e)
                throw;
        } catch (...) {
        }
    }
    throw e;
}

}  // namespace afx_detail

AFX_EXCEPTION_LINK::AFX_EXCEPTION_LINK() : m_pLinkPrev(t_pLinkTop), m_pException(nullptr) { t_pLinkTop = this; }

AFX_EXCEPTION_LINK::~AFX_EXCEPTION_LINK()
{
    t_pLinkTop = m_pLinkPrev;
    if (CException* e = m_pException) {
        m_pException = nullptr;
        e->Delete();
    }
}

void CException::Delete()
{
    afx_detail::ReleaseFromLinks(this);
    if (m_bAutoDelete)
        delete this;
}

void AfxThrowLast()
{
    for (AFX_EXCEPTION_LINK* p = t_pLinkTop; p; p = p->m_pLinkPrev) {
        if (CException* e = p->m_pException) {
            afx_detail::ReleaseFromLinks(e);
            afx_detail::ThrowOn(e);
        }
    }
    throw static_cast<CException*>(&SharedMemoryException());
}

void AfxThrowMemoryException() { throw &SharedMemoryException(); }

void AfxThrowNotSupportedException() { ThrowNew<CNotSupportedException>(); }

void AfxThrowResourceException() { ThrowNew<CResourceException>(); }

void AfxThrowUserException() { ThrowNew<CUserException>(); }

void AfxThrowArchiveException(int cause) { ThrowNew<CArchiveException>(cause); }

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
{
    CFileException* e = nullptr;
    try {
        e = new CFileException(cause, lOsError, lpszFileName);
    } catch (...) {
        AfxThrowMemoryException();
    }
    throw e;
}

void* AfxAllocMemory(size_t nBytes)
{
    void* p = std::malloc(nBytes ? nBytes : 1);
    if (p == nullptr)
        AfxThrowMemoryException();
    return p;
}

void AfxFreeMemory(void* p) { std::free(p); }

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName)
{}

int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case DOSERR_NONE: return none;
    case DOSERR_FILE_NOT_FOUND: return fileNotFound;
    case DOSERR_PATH_NOT_FOUND:
    case DOSERR_INVALID_DRIVE:
    case 53:   // network path not found
    case 67:   // network name not found
    case 123:  // bad name syntax
    case 161:  // bad path name
    case 206:  // name too long
        return badPath;
    case DOSERR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case DOSERR_ACCESS_DENIED:
    case DOSERR_WRITE_PROTECT:
    case 65:  // network access denied
    case DOSERR_FILE_EXISTS:
    case 183:  // already exists
        return accessDenied;
    case DOSERR_INVALID_HANDLE: return invalidFile;
    case DOSERR_CURRENT_DIRECTORY: return removeCurrentDir;
    case 82:  // cannot make the directory entry
        return directoryFull;
    case 25:   // seek error
    case 131:  // negative seek
        return badSeek;
    case DOSERR_NOT_READY:
    case 23:  // CRC error
    case 26:  // unknown medium
    case 27:  // sector not found
    case 29:  // write fault
    case 30:  // read fault
    case DOSERR_GENERAL_FAILURE: return hardIO;
    case DOSERR_SHARING_VIOLATION: return sharingViolation;
    case DOSERR_LOCK_VIOLATION:
    case 36:  // sharing buffer exceeded
        return lockViolation;
    case 38:  // end of file reached
        return endOfFile;
    case DOSERR_DISK_FULL:
    case 112:  // not enough space on the disk
        return diskFull;
    default: return generic;
    }
}

int CFileException::ErrnoToException(int nErrno) { return OsErrorToException(DosErrorFromErrno(nErrno)); }

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName)
{
    // Something failed even if no error number says what: never a cause-less exception.
    int cause = OsErrorToException(lOsError);
    AfxThrowFileException(cause == none ? generic : cause, lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, LPCSTR lpszFileName)
{
    ThrowOsError(DosErrorFromErrno(nErrno), lpszFileName);
}
