// Threads: the storage layer runs on one thread only; databases, caches and devices are not locked.
// Error codes of the storage and database layers, and the exception that carries one.
//
// Every storage and database operation answers a signed 16-bit code: 0 is success,
// a failure is one of the negative values below. Code written with TRY/CATCH can
// receive the same code inside a CErrorcodeException instead.
#pragma once

#include <cstdint>

#include "platform/framework/exceptions.h"

using ERRORCODE = int16_t;

constexpr ERRORCODE ERRORCODE_None = 0;
constexpr ERRORCODE ERRORCODE_NotOpen = -1;
constexpr ERRORCODE ERRORCODE_OutOfRange = -2;
constexpr ERRORCODE ERRORCODE_Unexpected = -3;
constexpr ERRORCODE ERRORCODE_NoName = -4;
constexpr ERRORCODE ERRORCODE_Denied = -5;  // not supported, read-only device or access denied
constexpr ERRORCODE ERRORCODE_OutsideLimits = -6;
constexpr ERRORCODE ERRORCODE_ShortRead = -7;
constexpr ERRORCODE ERRORCODE_ShortWrite = -8;  // also a full disk
constexpr ERRORCODE ERRORCODE_OutOfMemory = -9;
constexpr ERRORCODE ERRORCODE_RecordZero = -10;
constexpr ERRORCODE ERRORCODE_BadChain = -11;
constexpr ERRORCODE ERRORCODE_InvalidKind = -12;
constexpr ERRORCODE ERRORCODE_WrongType = -13;
constexpr ERRORCODE ERRORCODE_TypeOutOfRange = -14;
// -15 is not used.
constexpr ERRORCODE ERRORCODE_LockUnderflow = -16;
constexpr ERRORCODE ERRORCODE_AlreadyFree = -17;
constexpr ERRORCODE ERRORCODE_StillLocked = -18;
constexpr ERRORCODE ERRORCODE_Full = -19;
constexpr ERRORCODE ERRORCODE_NotFound = -20;
constexpr ERRORCODE ERRORCODE_NoCreator = -21;
constexpr ERRORCODE ERRORCODE_IOError = -22;
constexpr ERRORCODE ERRORCODE_TooManyFiles = -23;
constexpr ERRORCODE ERRORCODE_Busy = -24;
constexpr ERRORCODE ERRORCODE_DataUnavailable = -25;

class CErrorcodeException : public CException {
    DECLARE_DYNAMIC(CErrorcodeException)
public:
    explicit CErrorcodeException(ERRORCODE error) : m_error(error) {}

    ERRORCODE m_error;
};

// Throws a CErrorcodeException holding the code. Never returns.
[[noreturn]] void ThrowErrorcode(ERRORCODE error);

// The code for a framework file exception's cause.
ERRORCODE MapFileExceptionCause(const CFileException* e);

// The code a layer boundary turns a caught exception into: a file exception maps its
// cause, an error-code exception keeps its code, a memory exception is out of memory,
// anything else is an unexpected failure.
ERRORCODE ErrorcodeFromException(const CException* e);
