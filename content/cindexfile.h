// One keyed file of the catalogue, through the keyed-file engine "CINDEXII.DLL" bound by
// ordinal (the built-in stand-in is registered on first use when no engine is).
//
// Results the engine gives in its normal set (0, 1, 2, 3, -1, -4, -10, -11, -29, -36, -42,
// -104, -105, -106, -111, -112) are returned; any other result throws CCIndexFileException
// with the result and the file name. Open and Close never throw. Every operation except Open,
// Close and the readers of the current record answers 4 when the file is not open, without
// asking the engine.
// Threads: one thread.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "platform/framework/exceptions.h"
#include "platform/outside/cindex/cindex.h"

// Which key types a keyed file's indexes have: 16 entries of 6 bytes, entry n-1 for key n.
class CIndexKeyDescriptor {
public:
    static constexpr int Size = 96;
    // The program's key types.
    static constexpr int16_t TextKey = 0;
    static constexpr int16_t NumberKey = 2;
    static constexpr int16_t ByteStringKey = 3;

    // Key 1 text, nothing else.
    CIndexKeyDescriptor();
    // -2 for a key number outside 1 to 15 (the descriptor stays as it was), else 0.
    int16_t SetKey(int16_t keyNumber, int16_t programType);
    const uint8_t* GetBytes() const { return m_bytes; }

    // The descriptors the catalogue's files use.
    static CIndexKeyDescriptor Keywords();   // key 1 text, key 2 number
    static CIndexKeyDescriptor FreeSpace();  // keys 1 to 14 number, key 15 byte string

private:
    uint8_t m_bytes[Size];
};

class CCIndexFileException : public CException {
    DECLARE_DYNAMIC(CCIndexFileException)
public:
    CCIndexFileException(int16_t result, const char* fileName) : m_result(result), m_fileName(fileName ? fileName : "")
    {}

    int16_t m_result;
    CString m_fileName;
};

[[noreturn]] void ThrowCIndexFileException(int16_t result, const char* fileName);

// The engine's results that are passed on rather than thrown.
bool IsNormalCIndexResult(int16_t result);

class CCIndexFile {
public:
    static constexpr UINT CreateFlag = 0x1000;
    static constexpr UINT ExclusiveFlag = 0x0010;
    static constexpr UINT ReadWriteFlag = 0x0002;
    static constexpr int16_t AlreadyOpen = 1;
    static constexpr int16_t NotOpen = 4;

    CCIndexFile() = default;
    CCIndexFile(const CCIndexFile&) = delete;
    CCIndexFile& operator=(const CCIndexFile&) = delete;
    virtual ~CCIndexFile();

    // flags: CreateFlag makes a new file; else ExclusiveFlag opens it exclusively ('E', else
    // shared 'S') and ReadWriteFlag for writing. 1 when open already; else the engine's result.
    virtual int16_t Open(const char* name, const CIndexKeyDescriptor* descriptor, UINT flags);
    // The engine's close result (0 when the file was not open); the control block is released either way.
    virtual int16_t Close();
    // buffer receives the first bytes of the found record's data; none given: a one-byte scratch buffer.
    virtual int16_t Find(const void* key, void* buffer, int32_t size, uint32_t recordId, int16_t keyNumber);
    virtual int16_t FindLong(uint32_t value, void* buffer, int32_t size, uint32_t recordId, int16_t keyNumber);
    virtual int16_t FindString(const char* string, void* buffer, int32_t size, uint32_t recordId, int16_t keyNumber);
    virtual int16_t Previous(int16_t keyNumber, void* buffer, int32_t size);
    virtual int16_t Next(int16_t keyNumber, void* buffer, int32_t size);
    int16_t Last(int16_t keyNumber, void* buffer, int32_t size);

    int16_t ReadCurrentData(int16_t keyNumber, void* buffer, int32_t size);
    int16_t WriteCurrentData(int16_t keyNumber, const void* buffer, int32_t size);
    int16_t Add(const void* key, const void* data, int32_t length, uint32_t recordId, int16_t keyNumber,
                BOOL duplicates);
    int16_t AddString(const char* key, const void* data, int32_t length, uint32_t recordId, int16_t keyNumber,
                      BOOL duplicates);
    int16_t AddLong(uint32_t key, const void* data, int32_t length, uint32_t recordId, int16_t keyNumber,
                    BOOL duplicates);
    int16_t DeleteCurrent(int16_t keyNumber);
    // -2 for a null buffer or a negative size, before anything else.
    int16_t ReadUserHeader(void* buffer, int32_t size);
    int16_t WriteUserHeader(const void* buffer, int32_t size);

    // The current record, as the last positioning left it.
    void GetCurrentKey(CString& key) const;
    // n bytes of the key; n 0: a byte-string key's length byte and its bytes.
    void CopyCurrentKey(void* buffer, int16_t n) const;
    void GetCurrentLongKey(uint32_t& value) const;
    uint32_t GetCurrentId() const { return m_cb.currentId; }
    uint16_t GetCurrentDataLength() const { return m_cb.currentDataLength; }

    BOOL IsOpen() const { return m_open != 0; }
    const CString& GetName() const { return m_name; }

private:
    int16_t Checked(int16_t result) const;
    // Last, next or previous, with a scratch byte when no buffer is given.
    int16_t Walk(cindex::PositionProc proc, int16_t keyNumber, void* buffer, int32_t size);

    cindex::ControlBlock m_cb;
    CString m_name;
    int16_t m_open = 0;
};
