// The framework's exceptions and the TRY/CATCH macros.
//
// Exceptions are framework objects thrown by pointer as C++ exceptions. A CATCH
// clause matches by run-time class (IsKindOf), in the order written, and the
// exception is deleted when the TRY/CATCH construct is left, unless it was thrown
// on (THROW_LAST, or THROW of the same object). An exception caught with a plain
// C++ `catch (CException* e)` is the catcher's to Delete().
//
// A std::bad_alloc escaping a TRY body becomes a CMemoryException, so code that
// allocates with plain new is caught by CATCH(CMemoryException, e) as the
// framework's own new would have been.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/framework/object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // bAutoDelete FALSE marks a shared (static) object that Delete leaves alone.
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}

    // Ends the catcher's ownership: deletes the object unless it is shared.
    // Safe inside a CATCH clause, which then does not delete it again.
    void Delete();

    BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszFileName = nullptr);

    // The cause for a DOS error (the platform's operating-system error), and for a
    // host errno through the layer's one errno-to-DOS mapping.
    static int OsErrorToException(LONG lOsError);
    static int ErrnoToException(int nErrno);
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);
    [[noreturn]] static void ThrowErrno(int nErrno, LPCSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;        // the DOS error, -1 when none
    CString m_strFileName;  // the file concerned, when known
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none = 0,
        generic = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };

    explicit CArchiveException(int cause = none) : m_cause(cause) {}

    int m_cause;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause);

// Allocation in the framework's manner: the memory, or a thrown CMemoryException.
// (The system's own allocator elsewhere expects malloc to answer null instead.)
void* AfxAllocMemory(size_t nBytes);
void AfxFreeMemory(void* p);

// Runs f and answers what it answers; running out of memory in it (std::bad_alloc, or
// a size beyond what can be allocated) becomes CMemoryException.
template <class F>
decltype(auto) AfxGuardMemory(F&& f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    } catch (const std::length_error&) {
        AfxThrowMemoryException();
    }
}

template <class T, class... Args>
T* AfxNew(Args&&... args)
{
    return AfxGuardMemory([&] { return new T(static_cast<Args&&>(args)...); });
}

// One TRY/CATCH construct in progress. Links form a per-thread stack; a link holds
// the exception its CATCH clause is handling, and deletes it when the construct ends.
struct AFX_EXCEPTION_LINK {
    AFX_EXCEPTION_LINK();
    ~AFX_EXCEPTION_LINK();
    AFX_EXCEPTION_LINK(const AFX_EXCEPTION_LINK&) = delete;
    AFX_EXCEPTION_LINK& operator=(const AFX_EXCEPTION_LINK&) = delete;

    AFX_EXCEPTION_LINK* m_pLinkPrev;
    CException* m_pException;
};

namespace afx_detail {
// Takes the exception away from every construct that holds it (it is being thrown on).
void ReleaseFromLinks(const CException* e);
// Throws e; when e is the exception being handled, rethrows that one, so that a plain
// `catch (CFileException*)` further out still sees its own class.
[[noreturn]] void ThrowOn(CException* e);
}

// Throws the exception being handled by the innermost CATCH clause in progress; with
// none in progress, the shared memory exception (the out-of-memory road).
[[noreturn]] void AfxThrowLast();

// THROW: a null object rethrows as THROW_LAST does.
template <class E>
[[noreturn]] void AfxThrow(E* e)
{
    if (e == nullptr)
        AfxThrowLast();
    afx_detail::ReleaseFromLinks(e);
    if constexpr (std::is_same_v<E, CException>)
        afx_detail::ThrowOn(e);
    throw e;
}
[[noreturn]] inline void AfxThrow(std::nullptr_t) { AfxThrowLast(); }

#define TRY                                    \
    {                                          \
        AFX_EXCEPTION_LINK afx_exception_link; \
        try {                                  \
            try {
#define AFX_CATCH_BEGIN_                                         \
    }                                                            \
    catch (const std::bad_alloc&) { AfxThrowMemoryException(); } \
    }                                                            \
    catch (CException * afx_caught_exception)                    \
    {                                                            \
        afx_exception_link.m_pException = afx_caught_exception;

#define CATCH(class_name, e)                                            \
    AFX_CATCH_BEGIN_                                                    \
    if (afx_caught_exception->IsKindOf(RUNTIME_CLASS(class_name))) {    \
        class_name* e = static_cast<class_name*>(afx_caught_exception); \
        (void)e;

#define AND_CATCH(class_name, e)                                        \
    }                                                                   \
    else if (afx_caught_exception->IsKindOf(RUNTIME_CLASS(class_name))) \
    {                                                                   \
        class_name* e = static_cast<class_name*>(afx_caught_exception); \
        (void)e;

#define AND_CATCH_ALL(e)                      \
    }                                         \
    else                                      \
    {                                         \
        CException* e = afx_caught_exception; \
        (void)e;

#define END_CATCH                                  \
    }                                              \
    else                                           \
    {                                              \
        afx_exception_link.m_pException = nullptr; \
        throw;                                     \
    }                                              \
    }                                              \
    }

#define CATCH_ALL(e)                          \
    AFX_CATCH_BEGIN_                          \
    {                                         \
        CException* e = afx_caught_exception; \
        (void)e;

#define END_CATCH_ALL \
    }                 \
    }                 \
    }

#define THROW(e) AfxThrow(e)
#define THROW_LAST() AfxThrowLast()
