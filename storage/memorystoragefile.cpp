/*
 * Presents a chain of memory blocks as one continuous read-only file. AppendBlock gives each block
 * the current total length as its start, so the entries lie in order without gaps, and Read relies
 * on that to pass from one block to the next. All reads share one position, which Seek sets
 * without checking it.
 */
#include "storage/memorystoragefile.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

#include "storage/memorymanager.h"

CMemoryStorageFile::CMemoryStorageFile(BOOL ownsBlocks) : m_ownsBlocks(ownsBlocks) {}

CMemoryStorageFile::~CMemoryStorageFile()
{
    // Owned blocks go to ProgramFree, so they must come from the run-time heap; otherwise the
    // caller frees them, and not before its last Read.
    if (m_ownsBlocks) {
        for (int i = 0; i < m_entries.GetCount(); ++i)
            ProgramFree(static_cast<Entry*>(m_entries.GetAt(i))->m_block);
        malloc_trim(0);  // give the freed memory back to the system
    }
    m_entries.RemoveAll();
}

ERRORCODE CMemoryStorageFile::AppendBlock(void* block, int32_t size)
{
    const Entry entry{m_length, static_cast<BYTE*>(block), size};
    ERRORCODE err = m_entries.InsertAt(&entry, m_entries.GetCount());
    if (err == 0)
        m_length += size;
    return err;
}

ERRORCODE CMemoryStorageFile::Read(void* buffer, uint16_t count, uint16_t* pRead)
{
    // Seek may have left the position before the start or past the end; a caller that passes pRead
    // sees this as 0 bytes and no error.
    if (m_position < 0 || m_position >= m_length) {
        if (!pRead)
            return count ? ERRORCODE_ShortRead : ERRORCODE_None;
        *pRead = 0;
        return ERRORCODE_None;
    }
    int32_t wanted = count;
    // With length 100, position 90 and count 20, a caller with pRead gets 10 bytes; one without
    // gets ERRORCODE_ShortRead and the position stays at 90.
    if (m_position + wanted > m_length) {
        if (!pRead)
            return ERRORCODE_ShortRead;
        wanted = m_length - m_position;
    }
    int i = 0;
    while (i < m_entries.GetCount()) {
        const Entry* e = static_cast<const Entry*>(m_entries.GetAt(i));
        // Stops at the first block that ends after the position, which also passes over empty
        // blocks.
        if (e->m_start + e->m_size > m_position)
            break;
        ++i;
    }
    BYTE* destination = static_cast<BYTE*>(buffer);
    int32_t delivered = 0;
    while (delivered < wanted) {
        if (i >= m_entries.GetCount())
            return ERRORCODE_Unexpected;  // the blocks end before the length
        const Entry* e = static_cast<const Entry*>(m_entries.GetAt(i));
        const int32_t offset = m_position - e->m_start;
        const int32_t n = std::min(e->m_size - offset, wanted - delivered);
        if (n > 0) {
            std::memcpy(destination + delivered, e->m_block + offset, static_cast<size_t>(n));
            delivered += n;
            m_position += n;
        }
        ++i;
    }
    if (pRead)
        *pRead = static_cast<uint16_t>(delivered);
    return ERRORCODE_None;
}

ERRORCODE CMemoryStorageFile::Seek(int32_t position, int16_t origin)
{
    switch (origin) {
    case 0: m_position = position; return ERRORCODE_None;
    case 1: m_position += position; return ERRORCODE_None;
    case 2: m_position = m_length + position; return ERRORCODE_None;
    default: return ERRORCODE_OutOfRange;
    }
}

ERRORCODE CMemoryStorageFile::Tell(int32_t* position)
{
    *position = m_position;
    return ERRORCODE_None;
}

ERRORCODE CMemoryStorageFile::GetLength(int32_t* length)
{
    *length = m_length;
    return ERRORCODE_None;
}
