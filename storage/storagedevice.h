// The abstract byte store under every stored object.
//
// Positions and lengths are signed 32-bit; short counts are unsigned 16-bit. Every
// operation answers an error code (storage/errorcode.h) unless it says otherwise.
//
// Stored layouts of the typed operations (integers little-endian):
//   string      u16 L, then L bytes: the characters and their terminating zero
//               (L = length + 1). A missing string is L = 0 and no bytes; an empty
//               framework string is L = 1 and one zero byte.
//   sized block u16 L, then L bytes. A reader with room for N bytes takes min(L, N),
//               zero-fills the rest of its buffer and skips the L - N surplus bytes,
//               so older and newer forms of a fixed structure read alike.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "storage/errorcode.h"

class CStorageDevice {
public:
    CStorageDevice() = default;
    CStorageDevice(const CStorageDevice&) = delete;
    CStorageDevice& operator=(const CStorageDevice&) = delete;
    virtual ~CStorageDevice();

    virtual ERRORCODE Create() = 0;
    // The device's name, or none.
    virtual const char* GetName();

    // Reads count bytes. Without pRead, fewer bytes than asked is ERRORCODE_ShortRead;
    // with it, the count read is stored there and a short read is success.
    virtual ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) = 0;
    virtual ERRORCODE ReadHuge(void* buffer, uint32_t count, uint32_t* pRead = nullptr);
    virtual ERRORCODE Write(const void* buffer, uint16_t count) = 0;
    virtual ERRORCODE WriteHuge(const void* buffer, uint32_t count, uint32_t* pWritten = nullptr);
    // Copies count bytes inside the device; overlapping ranges are handled.
    virtual ERRORCODE MoveData(int32_t source, int32_t destination, int32_t count);
    // origin: 0 start, 1 current position, 2 end.
    virtual ERRORCODE Seek(int32_t position, int16_t origin) = 0;
    virtual ERRORCODE Tell(int32_t* position) = 0;
    virtual ERRORCODE GetLength(int32_t* length) = 0;
    // Ends the device at the current position.
    virtual ERRORCODE Truncate() = 0;
    virtual ERRORCODE Close() = 0;
    // Access limits counted like Seek positions; -1 = none.
    virtual ERRORCODE SetLimits(int32_t lower, int32_t upper) = 0;
    // Locks (unlock 0) or unlocks (unlock 1) a byte range. The base does nothing.
    virtual ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock);
    // Writes what the device still keeps back through to where it stores its bytes, and answers
    // a failure of an earlier deferred write. The base keeps nothing back.
    virtual ERRORCODE Flush();
    // Whether no other program can have the device's bytes open while this one does: what a
    // shared database's reset of its user count and holders needs. The base is one program's own
    // bytes (memory); a file answers for the share mode it was opened with.
    virtual BOOL HeldExclusively();
    // Small reads made while it is on (calls nest) are served beside what the device keeps of
    // its bytes for the reads around them, which they leave where it is: the index blocks read
    // between the records of a walk. The base keeps nothing.
    virtual void ReadBesideWindow(BOOL on);
    // From now on the device's changes reach where it keeps its bytes whole or not at all, at
    // each Flush: what a database needs of a file it changes in place. The base (memory, a
    // stream inside a compound file that commits whole) has nothing to do.
    virtual ERRORCODE StartTransaction();
    // Whether the device takes no writes (read-only media, a file that may not be written). The
    // base takes them.
    virtual BOOL IsReadOnly();

    // Strings handed out by ReadStringAlloc and blocks by ReadAlloc are run-time heap
    // blocks (storage/memorymanager.h ProgramAlloc); free them with ProgramFree.
    virtual ERRORCODE ReadStringAlloc(char** string);
    virtual ERRORCODE WriteString(const char* string);
    virtual int32_t SizeOfString(const char* string);
    virtual ERRORCODE ReadCString(CString& string);
    virtual ERRORCODE WriteCString(const CString& string);
    virtual int32_t SizeOfCString(const CString& string);
    // Reads count bytes into *buffer, allocating it when *buffer is empty.
    virtual ERRORCODE ReadAlloc(uint16_t count, void** buffer);
    virtual ERRORCODE ReadSized(void* buffer, uint16_t size, uint16_t* pStoredLength = nullptr);
    virtual ERRORCODE WriteSized(const void* buffer, uint16_t length);
    virtual int32_t SizeOfSized(uint16_t length);

    // Little-endian integers.
    ERRORCODE ReadWord(uint16_t& value);
    ERRORCODE ReadShort(int16_t& value);
    ERRORCODE ReadDword(uint32_t& value);
    ERRORCODE ReadLong(int32_t& value);
    ERRORCODE WriteWord(uint16_t value);
    ERRORCODE WriteShort(int16_t value);
    ERRORCODE WriteDword(uint32_t value);
    ERRORCODE WriteLong(int32_t value);
};

// Replaces the destination's contents with the source's.
ERRORCODE CopyStorageDevice(CStorageDevice* source, CStorageDevice* destination);
