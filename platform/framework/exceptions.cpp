#include "platform/framework/exceptions.h"

#include <cerrno>
#include <cstdlib>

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

} // namespace

namespace afx_detail {
void ReleaseFromLinks(const CException* e)
{
    for (AFX_EXCEPTION_LINK* p = t_pLinkTop; p; p = p->m_pLinkPrev) {
        if (p->m_pException == e)
            p->m_pException = nullptr;
    }
}
} // namespace afx_detail

AFX_EXCEPTION_LINK::AFX_EXCEPTION_LINK() : m_pLinkPrev(t_pLinkTop), m_pException(nullptr)
{
    t_pLinkTop = this;
}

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
            p->m_pException = nullptr;
            throw e;
        }
    }
    throw static_cast<CException*>(&SharedMemoryException());
}

void AfxThrowMemoryException()
{
    throw &SharedMemoryException();
}

void AfxThrowNotSupportedException()
{
    ThrowNew<CNotSupportedException>();
}

void AfxThrowResourceException()
{
    ThrowNew<CResourceException>();
}

void AfxThrowUserException()
{
    ThrowNew<CUserException>();
}

void AfxThrowArchiveException(int cause)
{
    ThrowNew<CArchiveException>(cause);
}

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

void AfxFreeMemory(void* p)
{
    std::free(p);
}

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName)
{
}

int CFileException::ErrnoToException(int nErrno)
{
    switch (nErrno) {
    case 0:
        return none;
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case EAGAIN:
        return sharingViolation;
    case EDEADLK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return generic;
    }
}

int CFileException::OsErrorToException(LONG lOsError)
{
    return ErrnoToException(static_cast<int>(lOsError));
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName)
{
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, LPCSTR lpszFileName)
{
    AfxThrowFileException(ErrnoToException(nErrno), nErrno, lpszFileName);
}
