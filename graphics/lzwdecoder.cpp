/*
 * Turns a stream of LZW codes into bytes, as many as each call asks for. StripDecompressor runs
 * the loop: ReadCode takes a code from the bit buffer, Deliver skips, writes or parks its string,
 * and the loop then enters the previous string plus one byte as a new table entry. The part of a
 * string that a call has no room for stays on the stack and goes out first in the next call.
 * Errors stay in m_error until StripDecompressorReset, which must also run before data from
 * another place is read.
 */
#include "graphics/lzwdecoder.h"

#include <cstring>

CLzwDecoder::CLzwDecoder(CStorageDevice* device, int16_t codeSize, BOOL gifOrder)
    : m_device(device), m_gifOrder(gifOrder)
{
    if (codeSize < 1 || codeSize > 8)
        return;
    // Code size 8 gives clear code 256, end code 257, first free entry 258 and codes of 9 bits at
    // first.
    m_clearCode = 1 << codeSize;
    m_endCode = m_clearCode + 1;
    m_firstFree = m_clearCode + 2;
    m_initialWidth = codeSize + 1;
    for (int i = 0; i < m_clearCode; ++i) {
        m_prefix[i] = 0;
        m_suffix[i] = static_cast<uint8_t>(i);
        m_length[i] = 1;
        m_first[i] = static_cast<uint8_t>(i);
    }
    StripDecompressorReset();
}

void CLzwDecoder::ResetTable()
{
    m_codeWidth = m_initialWidth;
    m_widthLimit = 1 << m_initialWidth;
    // Old entries are not wiped: codes from m_nextFree up are never looked up, so lowering it is
    // enough. The one-byte entries made by the constructor stay valid.
    m_nextFree = m_firstFree;
    m_previous = -1;
}

void CLzwDecoder::StripDecompressorReset()
{
    ResetTable();
    m_bits = 0;
    m_bitCount = 0;
    m_inputPos = 0;
    m_inputLength = 0;
    m_pendingPos = 0;
    m_pendingCount = 0;
    m_error = 0;
}

// Both run once a code: kept inside the decoding loop.
__attribute__((always_inline)) inline int CLzwDecoder::ReadCode()
{
    // At most 11 bits are pending here, since codes have at most 12; 16 more make 27, which fit in
    // m_bits.
    if (m_bitCount < m_codeWidth && m_inputLength - m_inputPos >= 2) {
        // Two bytes complete any code with what is pending (fewer bits than the code width).
        uint32_t a = m_input[m_inputPos], b = m_input[m_inputPos + 1];
        if (m_gifOrder)
            m_bits |= (a | b << 8) << m_bitCount;
        else
            m_bits = (m_bits << 16) | a << 8 | b;
        m_inputPos = static_cast<uint16_t>(m_inputPos + 2);
        m_bitCount += 16;
    }
    // Reached with fewer than two bytes left in the buffer, so a code may straddle two chunks of
    // input.
    while (m_bitCount < m_codeWidth) {
        if (m_inputPos == m_inputLength) {
            uint16_t got = 0;
            ERRORCODE error = m_device->Read(m_input, kInputChunk, &got);
            if (error != ERRORCODE_None) {
                m_error = error;
                return -1;
            }
            // Data that stops without an end code is answered like the end code itself.
            if (got == 0) {
                m_error = ERRORCODE_ShortRead;
                return -1;
            }
            m_inputPos = 0;
            m_inputLength = got;
        }
        uint32_t byte = m_input[m_inputPos++];
        if (m_gifOrder)
            m_bits |= byte << m_bitCount;
        else
            m_bits = (m_bits << 8) | byte;
        m_bitCount += 8;
    }
    uint32_t mask = (1u << m_codeWidth) - 1;
    int code;
    if (m_gifOrder) {
        code = static_cast<int>(m_bits & mask);
        m_bits >>= m_codeWidth;
    } else {
        // Used bits are not cleared but masked off, and later bytes push them out at the top.
        // Bytes 0x80 0x00 at 9 bits: 0x8000 >> 7 is 256, and 7 bits stay pending.
        code = static_cast<int>((m_bits >> (m_bitCount - m_codeWidth)) & mask);
    }
    m_bitCount -= m_codeWidth;
    return code;
}

// The chain gives the last byte first, so the stack fills downwards. If 258 has prefix 65 and
// suffix 66, 66 goes to end - 1 and 65 to end - 2, and read upwards the string is 65, 66.
uint8_t CLzwDecoder::Expand(int code, int end)
{
    // Every entry's prefix is a smaller code, so the chain ends within the table's size.
    int pos = end;
    while (code >= m_clearCode) {
        m_stack[--pos] = m_suffix[code];
        code = m_prefix[code];
    }
    m_stack[--pos] = static_cast<uint8_t>(code);
    m_pendingPos = pos;
    m_pendingCount = end - pos;
    return static_cast<uint8_t>(code);
}

void CLzwDecoder::DeliverPending()
{
    if (m_pendingCount == 0)
        return;
    // Skipping comes before copying: with 5 bytes pending, 3 to skip and 4 wanted, 3 are dropped,
    // 2 copied and 2 remain wanted.
    if (m_skip) {
        uint32_t n = m_skip < static_cast<uint32_t>(m_pendingCount) ? m_skip : static_cast<uint32_t>(m_pendingCount);
        m_skip -= n;
        m_pendingPos += static_cast<int>(n);
        m_pendingCount -= static_cast<int>(n);
    }
    if (m_wanted && m_pendingCount) {
        uint32_t n = m_wanted < static_cast<uint32_t>(m_pendingCount) ? m_wanted : static_cast<uint32_t>(m_pendingCount);
        std::memcpy(m_destination, m_stack + m_pendingPos, n);
        m_destination += n;
        m_wanted -= n;
        m_pendingPos += static_cast<int>(n);
        m_pendingCount -= static_cast<int>(n);
    }
}

__attribute__((always_inline)) inline void CLzwDecoder::Deliver(int code, int extra)
{
    const uint32_t length = m_length[code] + (extra >= 0 ? 1u : 0u);
    // A string skipped whole needs only its length, never its bytes.
    if (m_skip >= length) {
        m_skip -= length;
        return;
    }
    // The string fits whole, so it is written straight into the destination, from its last byte
    // back to its first.
    if (m_skip == 0 && m_wanted >= length) {
        // Locals: the bytes written could alias any member, which would be read again each time.
        uint8_t* p = m_destination + length - 1;
        const int clear = m_clearCode;
        const uint16_t* prefix = m_prefix;
        const uint8_t* suffix = m_suffix;
        if (extra >= 0)
            *p-- = static_cast<uint8_t>(extra);
        while (code >= clear) {
            *p-- = suffix[code];
            code = prefix[code];
        }
        *p = static_cast<uint8_t>(code);
        m_destination += length;
        m_wanted -= length;
        return;
    }
    if (extra >= 0) {
        Expand(code, kMaxCodes);
        // The extra byte takes the stack's last slot, just behind the string Expand ended there,
        // so both go out as one run.
        m_stack[kMaxCodes] = static_cast<uint8_t>(extra);
        ++m_pendingCount;
    } else {
        Expand(code, kMaxCodes + 1);
    }
    DeliverPending();
}

ERRORCODE CLzwDecoder::StripDecompressor(uint32_t skip, uint8_t* destination, uint32_t wanted)
{
    if (!IsReady())
        return ERRORCODE_OutOfMemory;
    m_skip = skip;
    m_destination = destination;
    m_wanted = wanted;
    // Afterwards either nothing is pending or the request is met, so the loop may overwrite the
    // stack.
    DeliverPending();
    if (m_error != ERRORCODE_None)
        return m_error;
    // Stops as soon as the request is met: an end code right behind the last wanted byte is not
    // read until the next request.
    while (m_skip || m_wanted) {
        int code = ReadCode();
        if (code < 0)
            return m_error;
        if (code == m_endCode) {
            m_error = ERRORCODE_ShortRead;
            return m_error;
        }
        if (code == m_clearCode) {
            // Further clear codes only reset the table again.
            do {
                ResetTable();
                code = ReadCode();
                if (code < 0)
                    return m_error;
            } while (code == m_clearCode);
        }
        // Tested again because the code read after a clear may be the end code.
        if (code == m_endCode) {
            m_error = ERRORCODE_ShortRead;
            return m_error;
        }
        if (m_previous < 0) {
            // The first code after a clear (or at the start) stands for one byte.
            if (code >= m_clearCode) {
                m_error = ERRORCODE_BadChain;
                return m_error;
            }
            m_previousFirst = static_cast<uint8_t>(code);
            m_previous = code;
            Deliver(code, -1);
            continue;
        }
        uint8_t first;
        if (code < m_nextFree) {
            first = m_first[code];
            Deliver(code, -1);
        } else if (code == m_nextFree && m_nextFree < kMaxCodes) {
            // The string being defined: the previous string and its own first byte.
            first = m_previousFirst;
            // For the codes 65, 258 after a clear, with 258 the next free entry, this delivers 65,
            // 65 before the entry exists.
            Deliver(m_previous, first);
        } else {
            m_error = ERRORCODE_BadChain;
            return m_error;
        }
        // A full table takes no more entries, but its codes stay in use until the next clear code.
        if (m_nextFree < kMaxCodes) {
            m_prefix[m_nextFree] = static_cast<uint16_t>(m_previous);
            m_suffix[m_nextFree] = first;
            m_length[m_nextFree] = static_cast<uint16_t>(m_length[m_previous] + 1);
            m_first[m_nextFree] = m_first[m_previous];
            ++m_nextFree;
            // From 9 to 10 bits: GIF order widens when m_nextFree reaches 512, the other order at
            // 511. At a limit of 4096 the width stays at 12 bits.
            int growAt = m_gifOrder ? m_widthLimit : m_widthLimit - 1;
            if (m_nextFree >= growAt && m_widthLimit < kMaxCodes) {
                ++m_codeWidth;
                m_widthLimit <<= 1;
            }
        }
        m_previous = code;
        m_previousFirst = first;
    }
    return ERRORCODE_None;
}
