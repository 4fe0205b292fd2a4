/*
 * Holds a record's bytes in memory that is either owned or borrowed, and converts record headers
 * to and from fixed little-endian layouts. Content is packed when that makes it smaller, and the
 * sizes and kind kept beside the bytes tell a reader how to restore them. An item record is built
 * by serialising its lists and strings into the buffer, which also fills in the header fields, so
 * that has to happen before its header is packed.
 */
#include "content/recordbuffer.h"

#include <cstring>
#include <new>

#include "pageobjects/blockcompression.h"
#include "storage/byteorder.h"

CRecordBuffer::~CRecordBuffer() { ReleaseMemory(); }

// Only owned memory is deleted. An emptied buffer counts as owned again, which tells
// CKeyedTable::ReadData to allocate for it.
void CRecordBuffer::ReleaseMemory()
{
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_owned = TRUE;
}

void CRecordBuffer::Reset() { ReleaseMemory(); }

// The memory stays the caller's and must outlive its use here. A null pointer gives size 0
// whatever size was passed.
void CRecordBuffer::Attach(void* data, uint32_t size)
{
    ReleaseMemory();
    m_data = static_cast<uint8_t*>(data);
    m_size = data ? size : 0;
    m_owned = FALSE;
}

uint8_t* CRecordBuffer::Detach()
{
    uint8_t* data = m_data;
    ReleaseMemory();
    return data;
}

// The old contents are gone even if this fails, and the new bytes are not initialised. An attached
// buffer lets go of the caller's memory and becomes an owned one.
uint8_t* CRecordBuffer::Allocate(uint32_t size)
{
    ReleaseMemory();
    // Size 0 still takes one byte, so a null result always means that memory ran out.
    m_data = new (std::nothrow) uint8_t[size ? size : 1];
    m_size = m_data ? size : 0;
    return m_data;
}

void CContentRecord::Reset()
{
    CRecordBuffer::Reset();
    m_fullSize = m_storedSize = 0;
    m_kind = StoredAsIs;
}

// Writes 10 bytes, which the caller's array must have room for.
void CContentRecord::PackHeader(uint8_t* header) const
{
    PutLE32(header, m_fullSize);
    PutLE32(header + 4, m_storedSize);
    PutLE16(header + 8, m_kind);
}

void CContentRecord::UnpackHeader(const uint8_t* header)
{
    m_fullSize = GetLE32(header);
    m_storedSize = GetLE32(header + 4);
    m_kind = GetLE16(header + 8);
}

bool CContentRecord::SetContent(const uint8_t* bytes, uint32_t size, bool compress)
{
    // Frees the old contents first, so the source bytes must not lie in this record's own buffer.
    Reset();
    if (compress && size > 0) {
        void* packed = nullptr;
        uint32_t packedSize = 0;
        CCompressionMonitor monitor;
        // Packing has to save at least one byte: 1000 bytes that pack to 1000 are stored as they
        // are.
        if (CompressBlock(bytes, size, &packed, &packedSize, InitCompressionMonitor(&monitor)) == 1 &&
            packedSize < size) {
            // The packed block is released with FreeGlobalPointer but this buffer with delete[],
            // so the bytes are copied instead of taken over.
            const bool copied = Allocate(packedSize) != nullptr;
            if (copied)
                std::memcpy(m_data, packed, packedSize);
            FreeGlobalPointer(packed);
            if (!copied)
                return false;
            m_fullSize = size;
            m_storedSize = packedSize;
            m_kind = Compressed;
            return true;
        }
        FreeGlobalPointer(packed);
    }
    if (!Allocate(size))
        return false;
    // For size 0 the source is not touched and may be null.
    if (size > 0)
        std::memcpy(m_data, bytes, size);
    m_fullSize = m_storedSize = size;
    m_kind = StoredAsIs;
    return true;
}

void CThumbnailRecord::Reset()
{
    CRecordBuffer::Reset();
    m_fullSize = m_storedSize = 0;
    m_kind = m_width = m_height = m_bitsPerPixel = 0;
}

// Takes 16 bytes: two 32-bit sizes, then four 16-bit fields from offset 8.
void CThumbnailRecord::PackHeader(uint8_t* header) const
{
    PutLE32(header, m_fullSize);
    PutLE32(header + 4, m_storedSize);
    PutLE16(header + 8, m_kind);
    PutLE16(header + 10, m_width);
    PutLE16(header + 12, m_height);
    PutLE16(header + 14, m_bitsPerPixel);
}

void CThumbnailRecord::UnpackHeader(const uint8_t* header)
{
    m_fullSize = GetLE32(header);
    m_storedSize = GetLE32(header + 4);
    m_kind = GetLE16(header + 8);
    m_width = GetLE16(header + 10);
    m_height = GetLE16(header + 12);
    m_bitsPerPixel = GetLE16(header + 14);
}

void CItemRecord::Reset()
{
    CRecordBuffer::Reset();
    m_dataLength = m_reserved = m_keywordCount = 0;
    m_keywordIds.clear();
    m_fileReference.Empty();
    m_friendlyName.Empty();
}

void CItemRecord::PackHeader(uint8_t* header) const
{
    PutLE16(header, m_dataLength);
    PutLE16(header + 2, m_reserved);
    PutLE16(header + 4, m_keywordCount);
}

void CItemRecord::UnpackHeader(const uint8_t* header)
{
    m_dataLength = GetLE16(header);
    m_reserved = GetLE16(header + 2);
    m_keywordCount = GetLE16(header + 4);
}

// Lays out the keyword ids, then the file reference and the friendly name, each with its NUL. Two
// ids, "a.bmp" and "Sun" take 8 + 6 + 4 = 18 bytes. The strings start at 4 times the keyword
// count, so that count is needed to find them.
int16_t CItemRecord::Serialise()
{
    if (m_fileReference.IsEmpty())
        return -2;
    const size_t reference = m_fileReference.GetLength() + 1;
    const size_t name = m_friendlyName.GetLength() + 1;
    const size_t n = 4 * m_keywordIds.size() + reference + name;
    if (n > 0xFFFF || m_keywordIds.size() > 0xFFFF)
        return -2;  // the data length is 16-bit
    if (!Allocate(static_cast<uint32_t>(n)))
        return -2;
    uint8_t* p = m_data;
    for (uint32_t id : m_keywordIds) {
        PutLE32(p, id);
        p += 4;
    }
    std::memcpy(p, static_cast<const char*>(m_fileReference), reference);
    std::memcpy(p + reference, static_cast<const char*>(m_friendlyName), name);
    // The header fields are set last, so a refused record keeps its earlier values.
    m_keywordCount = static_cast<uint16_t>(m_keywordIds.size());
    m_dataLength = static_cast<uint16_t>(n);
    m_reserved = 0;
    return 0;
}
