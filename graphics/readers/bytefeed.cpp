/*
 * Serves bytes from a buffer that Refill loads at the feed's own file position. Next and Take call
 * Refill once m_pos reaches m_length; Seek and Skip only move the position and leave the device
 * alone. An error stays in m_error and blocks further refills until Seek clears it.
 */
#include "graphics/readers/bytefeed.h"

#include <algorithm>
#include <cstring>

bool CByteFeed::Refill()
{
    if (m_error != ERRORCODE_None)
        return false;
    if (!m_placed) {
        // Start where the device stands.
        if (ERRORCODE error = m_device->Tell(&m_base); error != ERRORCODE_None) {
            m_error = error;
            return false;
        }
        m_placed = true;
    } else {
        // Moves past the buffer just used up. After a Seek outside the buffer m_length is 0, so
        // the sought position stands.
        m_base += m_length;
    }
    m_pos = 0;
    m_length = 0;
    // Several feeds may share one device: each reads from its own position.
    if (ERRORCODE error = m_device->Seek(m_base, 0); error != ERRORCODE_None) {
        m_error = error;
        return false;
    }
    uint16_t got = 0;
    if (ERRORCODE error = m_device->Read(m_buffer, kBufferSize, &got); error != ERRORCODE_None) {
        m_error = error;
        return false;
    }
    m_length = got;
    if (got == 0) {
        m_error = ERRORCODE_ShortRead;
        return false;
    }
    return true;
}

bool CByteFeed::Take(uint8_t* destination, uint32_t count)
{
    while (count) {
        if (m_pos == m_length && !Refill())
            return false;
        uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_length - m_pos));
        std::memcpy(destination, m_buffer + m_pos, n);
        m_pos = static_cast<uint16_t>(m_pos + n);
        destination += n;
        count -= n;
    }
    return true;
}

ERRORCODE CByteFeed::Seek(int32_t position)
{
    m_error = ERRORCODE_None;
    // The buffer's end counts as inside: with m_base 4096 and m_length 4096, position 8192 gives
    // m_pos 4096, and the next read refills from 8192.
    if (m_placed && position >= m_base && position <= m_base + m_length) {
        m_pos = static_cast<uint16_t>(position - m_base);
        return ERRORCODE_None;
    }
    if (position < 0)
        return m_error = ERRORCODE_OutOfRange;
    m_base = position;
    m_placed = true;
    m_pos = m_length = 0;
    return ERRORCODE_None;
}

ERRORCODE CByteFeed::Skip(uint32_t count)
{
    // Summed in 64 bits, since a large position plus count could overflow int32_t.
    int64_t target = int64_t(Position()) + count;
    if (target > INT32_MAX)
        return m_error = ERRORCODE_ShortRead;
    return Seek(static_cast<int32_t>(target));
}
