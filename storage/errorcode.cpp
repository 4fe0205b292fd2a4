/*
 * Carries error codes across the border between returned values and framework exceptions.
 * ThrowErrorcode wraps a code in an exception, and ErrorcodeFromException, called where one is
 * caught, gives the same code back; file exceptions take the way through MapFileExceptionCause.
 */
#include "storage/errorcode.h"

IMPLEMENT_DYNAMIC(CErrorcodeException, CException)

void ThrowErrorcode(ERRORCODE error)
{
    CErrorcodeException* e = new (std::nothrow) CErrorcodeException(error);
    THROW(e);
}

// The pointer is used unchecked, so it must not be null; ErrorcodeFromException sorts null out
// before it calls here.
ERRORCODE MapFileExceptionCause(const CFileException* e)
{
    switch (e->m_cause) {
    case CFileException::generic:
    case CFileException::hardIO: return ERRORCODE_IOError;
    case CFileException::fileNotFound:
    case CFileException::badPath: return ERRORCODE_NotFound;
    case CFileException::tooManyOpenFiles: return ERRORCODE_TooManyFiles;
    case CFileException::accessDenied: return ERRORCODE_Denied;
    case CFileException::directoryFull: return ERRORCODE_Full;
    case CFileException::sharingViolation:
    case CFileException::lockViolation: return ERRORCODE_Busy;
    // A full disk reads as a short write; ERRORCODE_Full is the full directory's code.
    case CFileException::diskFull: return ERRORCODE_ShortWrite;
    default:
        // Cause none included: the operation did throw, so it must not read as success.
        return ERRORCODE_Unexpected;
    }
}

ERRORCODE ErrorcodeFromException(const CException* e)
{
    if (e == nullptr)
        return ERRORCODE_Unexpected;
    if (e->IsKindOf(RUNTIME_CLASS(CFileException)))
        return MapFileExceptionCause(static_cast<const CFileException*>(e));
    if (e->IsKindOf(RUNTIME_CLASS(CErrorcodeException)))
        return static_cast<const CErrorcodeException*>(e)->m_error;
    if (e->IsKindOf(RUNTIME_CLASS(CMemoryException)))
        return ERRORCODE_OutOfMemory;
    return ERRORCODE_Unexpected;
}
