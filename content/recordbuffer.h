// The catalogue's records in memory: a buffer of bytes (owned or the caller's) and, for each
// kind of record, the fixed header stored before those bytes in a data file.
//
// The header fields are packed and unpacked little-endian (PackHeader, UnpackHeader). Memory
// handed over with Attach, Allocate and Detach leaves the header fields alone: a record whose
// header was read keeps it while its bytes are read into new memory. Reset clears both.
// Threads: one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CRecordBuffer {
public:
    CRecordBuffer() = default;
    CRecordBuffer(const CRecordBuffer&) = delete;
    CRecordBuffer& operator=(const CRecordBuffer&) = delete;
    virtual ~CRecordBuffer();

    virtual uint8_t* GetData() const { return m_data; }
    virtual uint32_t GetSize() const { return m_size; }
    // The bytes stored after the header.
    virtual uint32_t GetStoredSize() const { return GetSize(); }
    // No data, size 0, owned; derived records also clear their fields.
    virtual void Reset();
    // Points at the caller's memory, which stays the caller's.
    virtual void Attach(void* data, uint32_t size);
    // The data pointer; the buffer lets go of it (owned memory is freed).
    virtual uint8_t* Detach();
    // New owned memory of that size; null when memory is short.
    virtual uint8_t* Allocate(uint32_t size);
    virtual uint16_t GetHeaderSize() const { return 0; }
    virtual void PackHeader(uint8_t* header) const {}
    virtual void UnpackHeader(const uint8_t* header) {}
    // A new empty record of the same class.
    virtual CRecordBuffer* CreateNew() const { return new CRecordBuffer; }

    BOOL IsOwned() const { return m_owned; }

protected:
    // Lets go of the memory only.
    void ReleaseMemory();

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    BOOL m_owned = TRUE;
};

// A file's content stored in the catalogue: its full size, the size stored and how.
class CContentRecord : public CRecordBuffer {
public:
    static constexpr uint16_t HeaderSize = 10;
    static constexpr uint16_t StoredAsIs = 0;
    static constexpr uint16_t Compressed = 2;

    uint32_t GetStoredSize() const override { return m_storedSize; }
    void Reset() override;
    uint16_t GetHeaderSize() const override { return HeaderSize; }
    void PackHeader(uint8_t* header) const override;
    void UnpackHeader(const uint8_t* header) override;
    CRecordBuffer* CreateNew() const override { return new CContentRecord; }

    // Takes a copy of the file's bytes, packed with the block compressor when asked and when
    // that makes them smaller; false when memory is short.
    bool SetContent(const uint8_t* bytes, uint32_t size, bool compress);

    uint32_t m_fullSize = 0;
    uint32_t m_storedSize = 0;
    uint16_t m_kind = StoredAsIs;
};

class CThumbnailRecord : public CRecordBuffer {
public:
    static constexpr uint16_t HeaderSize = 16;

    uint32_t GetStoredSize() const override { return m_storedSize; }
    void Reset() override;
    uint16_t GetHeaderSize() const override { return HeaderSize; }
    void PackHeader(uint8_t* header) const override;
    void UnpackHeader(const uint8_t* header) override;
    CRecordBuffer* CreateNew() const override { return new CThumbnailRecord; }

    uint32_t m_fullSize = 0;
    uint32_t m_storedSize = 0;
    uint16_t m_kind = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint16_t m_bitsPerPixel = 0;
};

// An item: its keyword ids, file reference and friendly name, stored as the ids (4 bytes each)
// and the two strings with their NULs.
class CItemRecord : public CRecordBuffer {
public:
    static constexpr uint16_t HeaderSize = 6;

    uint32_t GetStoredSize() const override { return m_dataLength; }
    void Reset() override;
    uint16_t GetHeaderSize() const override { return HeaderSize; }
    void PackHeader(uint8_t* header) const override;
    void UnpackHeader(const uint8_t* header) override;
    CRecordBuffer* CreateNew() const override { return new CItemRecord; }

    // The stored bytes from the fields: 0, -2 for an empty file reference, too long a record
    // or no memory.
    int16_t Serialise();

    uint16_t m_dataLength = 0;
    uint16_t m_reserved = 0;
    uint16_t m_keywordCount = 0;
    std::vector<uint32_t> m_keywordIds;
    CString m_fileReference;
    CString m_friendlyName;
};
