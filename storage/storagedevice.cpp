/*
 * Builds the typed and bulk operations of a byte store out of the few primitives a concrete device
 * supplies, chiefly Read, Write and Seek. Strings and sized blocks go through ReadWord or
 * WriteWord for their length prefix and then move the bytes, so prefix and data must be handled in
 * that order at the current position. Nothing is rolled back: an error part of the way leaves the
 * position, and whatever was written, where the failing call left them. Devices may throw as well
 * as return codes, so memory held across a call is guarded.
 */
#include "storage/storagedevice.h"

#include <cstring>

#include "storage/byteorder.h"
#include "storage/memorymanager.h"

namespace {

// Each piece must fit the 16-bit count of Read and Write: 70000 bytes go as 32767, 32767 and 4466.
constexpr uint32_t HugePiece = 0x7FFF;
constexpr int32_t MoveStep = 256;
constexpr uint16_t CopyBufferSize = 32000;

// Frees a block this call allocated unless released; keeps the no-leak rule on
// the error and the exception paths alike.
class CAllocatedBlock {
public:
    explicit CAllocatedBlock(void* block) : m_block(block) {}
    ~CAllocatedBlock() { ProgramFree(m_block); }
    // A copy would free the same block a second time.
    CAllocatedBlock(const CAllocatedBlock&) = delete;
    CAllocatedBlock& operator=(const CAllocatedBlock&) = delete;
    void* Get() const { return m_block; }
    // Hands ownership to the caller; the destructor then no longer holds the block.
    void* Release()
    {
        void* block = m_block;
        m_block = nullptr;
        return block;
    }

private:
    void* m_block;
};

}  // namespace

CStorageDevice::~CStorageDevice() = default;

const char* CStorageDevice::GetName() { return nullptr; }

ERRORCODE CStorageDevice::ReadHuge(void* buffer, uint32_t count, uint32_t* pRead)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        uint32_t remain = count - total;
        uint16_t piece = static_cast<uint16_t>(remain < HugePiece ? remain : HugePiece);
        uint16_t got = 0;
        // Asking for the count makes a short read a success here, so the end of the data shows as
        // got < piece and the bytes before it still enter the total. On a real error *pRead is
        // left unset.
        if (ERRORCODE error = Read(bytes + total, piece, &got))
            return error;
        total += got;
        if (got < piece)
            break;
    }
    if (pRead != nullptr) {
        *pRead = total;
        return ERRORCODE_None;
    }
    return total < count ? ERRORCODE_ShortRead : ERRORCODE_None;
}

ERRORCODE CStorageDevice::WriteHuge(const void* buffer, uint32_t count, uint32_t* pWritten)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    ERRORCODE error = ERRORCODE_None;
    while (total < count) {
        uint32_t remain = count - total;
        uint16_t piece = static_cast<uint16_t>(remain < HugePiece ? remain : HugePiece);
        // Only pieces written whole are counted. The total is stored even after a failure, but
        // part of the failing piece may have reached the device without being in it.
        error = Write(bytes + total, piece);
        if (error != ERRORCODE_None)
            break;
        total += piece;
    }
    if (pWritten != nullptr)
        *pWritten = total;
    return error;
}

ERRORCODE CStorageDevice::MoveData(int32_t source, int32_t destination, int32_t count)
{
    if (source == destination || count <= 0)
        return ERRORCODE_None;
    uint8_t buffer[MoveStep];
    // A destination inside the source range would be overwritten before it is
    // read if copied forwards; copy such a move from the end backwards.
    const bool backwards = destination > source && destination < source + count;
    // Both positions now point past their ranges, and each step moves them down before copying.
    // Moving 600 bytes from 0 to 100 copies 344 to 444, then 88 to 188, then the last 88 bytes
    // from 0 to 100.
    if (backwards) {
        source += count;
        destination += count;
    }
    while (count > 0) {
        int32_t step = count < MoveStep ? count : MoveStep;
        if (backwards) {
            source -= step;
            destination -= step;
        }
        // Reading and writing share one position, so each half of a step needs its own seek. The
        // caller's position is not restored.
        if (ERRORCODE error = Seek(source, 0))
            return error;
        if (ERRORCODE error = Read(buffer, static_cast<uint16_t>(step)))
            return error;
        if (ERRORCODE error = Seek(destination, 0))
            return error;
        if (ERRORCODE error = Write(buffer, static_cast<uint16_t>(step)))
            return error;
        if (!backwards) {
            source += step;
            destination += step;
        }
        count -= step;
    }
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::LockRange(int32_t, int32_t, BOOL) { return ERRORCODE_None; }

ERRORCODE CStorageDevice::Flush() { return ERRORCODE_None; }

BOOL CStorageDevice::HeldExclusively() { return TRUE; }

void CStorageDevice::ReadBesideWindow(BOOL) {}

ERRORCODE CStorageDevice::StartTransaction() { return ERRORCODE_None; }

BOOL CStorageDevice::IsReadOnly() { return FALSE; }

// *string is input as well as output: it must be initialised, because its old value is passed to
// ProgramFree once the new string has been read.
ERRORCODE CStorageDevice::ReadStringAlloc(char** string)
{
    uint16_t length = 0;
    if (ERRORCODE error = ReadWord(length))
        return error;
    void* block = nullptr;
    if (length != 0) {
        if (ERRORCODE error = ReadAlloc(length, &block))
            return error;
        // The stored bytes end with the terminator; a damaged one must not let a
        // reader run past the block.
        static_cast<char*>(block)[length - 1] = '\0';
    }
    // Freed only now, so that a failed read leaves the caller's old string in place.
    ProgramFree(*string);
    *string = static_cast<char*>(block);
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::WriteString(const char* string)
{
    if (string == nullptr)
        return WriteWord(0);
    size_t length = std::strlen(string) + 1;
    // The length includes the terminator, so the longest text is 65534 characters. Checking before
    // the prefix is written means a refused string leaves nothing in the store.
    if (length > 0xFFFF)
        return ERRORCODE_Full;
    if (ERRORCODE error = WriteWord(static_cast<uint16_t>(length)))
        return error;
    return Write(string, static_cast<uint16_t>(length));
}

int32_t CStorageDevice::SizeOfString(const char* string)
{
    // Two bytes of prefix, the characters and the terminator: "abc" takes 6, a null string just
    // the 2 of its prefix. Must stay in step with WriteString.
    return string == nullptr ? 2 : static_cast<int32_t>(std::strlen(string)) + 3;
}

ERRORCODE CStorageDevice::ReadCString(CString& string)
{
    string.Empty();
    uint16_t length = 0;
    if (ERRORCODE error = ReadWord(length))
        return error;
    if (length == 0)
        return ERRORCODE_None;
    char* buffer = string.GetBuffer(length);
    ERRORCODE error;
    // The buffer must be released on every way out, including a device that throws; releasing it
    // with length 0 leaves the string empty instead of half read.
    try {
        error = Read(buffer, length);
    } catch (...) {
        string.ReleaseBuffer(0);
        throw;
    }
    if (error != ERRORCODE_None) {
        string.ReleaseBuffer(0);
        return error;
    }
    // GetBuffer leaves room for one character beyond length. This zero bounds the scan that
    // ReleaseBuffer(-1) makes for the end, even if the stored bytes hold none; for "abc", length
    // is 4 and the string ends up with 3 characters.
    buffer[length] = '\0';
    string.ReleaseBuffer(-1);
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::WriteCString(const CString& string)
{
    const char* text = string;
    // A null pointer would be stored as a bare zero prefix of 2 bytes, while SizeOfCString counts
    // 3 for an empty string.
    return WriteString(text != nullptr ? text : "");
}

int32_t CStorageDevice::SizeOfCString(const CString& string) { return static_cast<int32_t>(string.GetLength()) + 3; }

ERRORCODE CStorageDevice::ReadAlloc(uint16_t count, void** buffer)
{
    // A buffer supplied by the caller must have room for count bytes; its size is not checked.
    if (*buffer != nullptr)
        return Read(*buffer, count);
    CAllocatedBlock block(ProgramAlloc(count));
    if (block.Get() == nullptr)
        return g_pMemoryManager != nullptr ? g_pMemoryManager->GetLastError() : ERRORCODE_OutOfMemory;
    // On failure the guard frees the block and *buffer stays null, so the caller has nothing to
    // free.
    if (ERRORCODE error = Read(block.Get(), count))
        return error;
    *buffer = block.Release();
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::ReadSized(void* buffer, uint16_t size, uint16_t* pStoredLength)
{
    uint16_t length = 0;
    if (ERRORCODE error = ReadWord(length))
        return error;
    // Stored before the data is read, so it is set even when that read fails; it may exceed size.
    if (pStoredLength != nullptr)
        *pStoredLength = length;
    // With size 10, a stored length of 4 reads 4 bytes and zeroes 6, while a stored length of 14
    // reads 10 and seeks 4 forward. Either way the position ends just after the block, where the
    // next item starts.
    uint16_t take = length < size ? length : size;
    if (ERRORCODE error = Read(buffer, take))
        return error;
    if (length < size)
        std::memset(static_cast<uint8_t*>(buffer) + length, 0, size - length);
    else if (length > size)
        return Seek(length - size, 1);
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::WriteSized(const void* buffer, uint16_t length)
{
    if (ERRORCODE error = WriteWord(length))
        return error;
    return Write(buffer, length);
}

int32_t CStorageDevice::SizeOfSized(uint16_t length) { return static_cast<int32_t>(length) + 2; }

ERRORCODE CStorageDevice::ReadWord(uint16_t& value)
{
    uint8_t bytes[2];
    // No count is asked for, so a device that ends inside the integer gives an error and value
    // keeps its old contents.
    if (ERRORCODE error = Read(bytes, 2))
        return error;
    value = GetWord(bytes);
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::ReadShort(int16_t& value)
{
    uint16_t word = 0;
    ERRORCODE error = ReadWord(word);
    // Keeps the bit pattern: a stored 0xFFFF becomes -1.
    if (error == ERRORCODE_None)
        value = static_cast<int16_t>(word);
    return error;
}

ERRORCODE CStorageDevice::ReadDword(uint32_t& value)
{
    uint8_t bytes[4];
    if (ERRORCODE error = Read(bytes, 4))
        return error;
    value = static_cast<uint32_t>(GetLong(bytes));
    return ERRORCODE_None;
}

ERRORCODE CStorageDevice::ReadLong(int32_t& value)
{
    uint32_t dword = 0;
    ERRORCODE error = ReadDword(dword);
    if (error == ERRORCODE_None)
        value = static_cast<int32_t>(dword);
    return error;
}

ERRORCODE CStorageDevice::WriteWord(uint16_t value)
{
    uint8_t bytes[2];
    PutWord(bytes, value);
    return Write(bytes, 2);
}

ERRORCODE CStorageDevice::WriteShort(int16_t value) { return WriteWord(static_cast<uint16_t>(value)); }

ERRORCODE CStorageDevice::WriteDword(uint32_t value)
{
    uint8_t bytes[4];
    PutLong(bytes, static_cast<int32_t>(value));
    return Write(bytes, 4);
}

ERRORCODE CStorageDevice::WriteLong(int32_t value) { return WriteDword(static_cast<uint32_t>(value)); }

ERRORCODE CopyStorageDevice(CStorageDevice* source, CStorageDevice* destination)
{
    if (ERRORCODE error = destination->Create())
        return error;
    int32_t length = 0;
    if (ERRORCODE error = source->GetLength(&length))
        return error;
    if (length <= 0)
        return ERRORCODE_None;
    uint16_t size = length < CopyBufferSize ? static_cast<uint16_t>(length) : CopyBufferSize;
    void* block = nullptr;
    // When memory is short, settles for a smaller buffer, halving down to a single byte before
    // giving up; the copy then only takes more rounds.
    for (;;) {
        block = ProgramAlloc(size);
        if (block != nullptr || size <= 1)
            break;
        size /= 2;
    }
    if (block == nullptr)
        return ERRORCODE_OutOfMemory;
    CAllocatedBlock buffer(block);
    ERRORCODE error = source->Seek(0, 0);
    if (error == ERRORCODE_None)
        error = destination->Seek(0, 0);
    while (error == ERRORCODE_None) {
        uint16_t got = 0;
        error = source->Read(buffer.Get(), size, &got);
        // The copy ends when a read delivers nothing. The length measured above only sizes the
        // buffer and catches an empty source.
        if (error != ERRORCODE_None || got == 0)
            break;
        error = destination->Write(buffer.Get(), got);
    }
    return error;
}
