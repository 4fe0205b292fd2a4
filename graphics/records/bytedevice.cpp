/*
 * Implements the storage device calls on a byte vector in memory, with one position shared by
 * reading and writing. Reads copy from the position and stop at the end of the vector; writes
 * overwrite from it and grow the vector when needed. A block that was just written therefore has
 * to be rewound with Seek before it can be read back.
 */
#include "graphics/records/bytedevice.h"

#include <algorithm>
#include <cstring>
#include <new>

ERRORCODE CByteBlockDevice::Create()
{
    m_bytes.clear();
    m_position = 0;
    return ERRORCODE_None;
}

ERRORCODE CByteBlockDevice::Read(void* buffer, uint16_t count, uint16_t* pRead)
{
    uint32_t got = 0;
    ERRORCODE e = ReadHuge(buffer, count, pRead ? &got : nullptr);
    if (pRead)
        *pRead = static_cast<uint16_t>(got);
    return e;
}

ERRORCODE CByteBlockDevice::ReadHuge(void* buffer, uint32_t count, uint32_t* pRead)
{
    // Seek may leave the position beyond the end; such a read gets 0 bytes instead of an
    // underflowed size.
    const size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const size_t n = std::min<size_t>(count, available);
    if (n)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    // With pRead a short read counts as success and the caller must check the count; without it
    // the same read fails.
    if (pRead) {
        *pRead = static_cast<uint32_t>(n);
        return ERRORCODE_None;
    }
    return n == count ? ERRORCODE_None : ERRORCODE_ShortRead;
}

ERRORCODE CByteBlockDevice::WriteHuge(const void* buffer, uint32_t count, uint32_t* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    const size_t end = m_position + count;
    // Positions and lengths are reported as int32_t, which sets this limit.
    if (end > 0x7FFFFFFF)
        return ERRORCODE_ShortWrite;
    try {
        // Growing fills with zeros, so a gap left by seeking past the end reads as zeros.
        if (end > m_bytes.size())
            m_bytes.resize(end);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
    if (count)
        std::memcpy(m_bytes.data() + m_position, buffer, count);
    m_position = end;
    if (pWritten)
        *pWritten = count;
    return ERRORCODE_None;
}

ERRORCODE CByteBlockDevice::Seek(int32_t position, int16_t origin)
{
    int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m_position) : static_cast<int64_t>(m_bytes.size());
    const int64_t target = base + position;
    if (target < 0 || target > 0x7FFFFFFF)
        return ERRORCODE_OutOfRange;
    m_position = static_cast<size_t>(target);
    return ERRORCODE_None;
}

ERRORCODE CByteBlockDevice::Tell(int32_t* position)
{
    *position = static_cast<int32_t>(m_position);
    return ERRORCODE_None;
}

ERRORCODE CByteBlockDevice::GetLength(int32_t* length)
{
    *length = static_cast<int32_t>(m_bytes.size());
    return ERRORCODE_None;
}

ERRORCODE CByteBlockDevice::Truncate()
{
    if (m_position < m_bytes.size())
        m_bytes.resize(m_position);
    return ERRORCODE_None;
}
