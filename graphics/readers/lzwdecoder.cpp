#include "graphics/readers/lzwdecoder.h"

#include <endian.h>

#include <cstring>
#include <new>

namespace {

// Copies length bytes from source to destination, which starts at or after the end of the
// source's length bytes; writes (and reads) up to 15 bytes past them, into the window's slack.
// Each chunk is loaded before it is stored, so the bytes past the source that a short string
// reads back are only ever the overrun.
inline void CopyString(uint8_t* destination, const uint8_t* source, uint32_t length)
{
    uint32_t done = 0;
    do {
        uint8_t chunk[16];
        std::memcpy(chunk, source + done, 16);
        std::memcpy(destination + done, chunk, 16);
        done += 16;
    } while (done < length);
}

}  // namespace

CLzwDecoder::CLzwDecoder(CStorageDevice* device, int16_t codeSize, BOOL gifOrder)
    : m_device(device), m_gifOrder(gifOrder)
{
    if (codeSize < 1 || codeSize > 8)
        return;
    const uint32_t capacity = kLiterals + kBatch + kSlack;
    m_window.reset(new (std::nothrow) uint8_t[capacity + kSlack]());
    if (!m_window)
        return;
    m_capacity = capacity;
    m_clearCode = 1 << codeSize;
    m_endCode = m_clearCode + 1;
    m_firstFree = m_clearCode + 2;
    m_initialWidth = codeSize + 1;
    for (uint32_t i = 0; i < kLiterals; ++i)
        m_window[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < m_clearCode; ++i) {
        m_offset[i] = static_cast<uint32_t>(i);
        m_length[i] = 1;
    }
    StripDecompressorReset();
}

void CLzwDecoder::ResetTable()
{
    m_codeWidth = m_initialWidth;
    m_widthLimit = 1 << m_initialWidth;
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
    m_error = 0;
    m_end = m_read = m_genBase = m_keepEnd = kLiterals;
    m_prevPos = kLiterals;
    m_prevLength = 0;
}

BOOL CLzwDecoder::MakeRoom()
{
    // Called with nothing pending (m_read == m_end).
    if (m_nextFree == kMaxCodes && m_end > m_keepEnd)
        m_end = m_read = m_keepEnd;  // no entry refers to the output after the table filled
    if (m_end + kBatch + kSlack <= m_capacity)
        return TRUE;
    // Only the output since the last clear code is referred to: move it to the front.
    const uint32_t delta = m_genBase - kLiterals;
    if (delta) {
        std::memmove(&m_window[kLiterals], &m_window[m_genBase], m_end - m_genBase);
        for (int code = m_firstFree; code < m_nextFree; ++code)
            m_offset[code] -= delta;
        m_genBase -= delta;
        m_end -= delta;
        m_read -= delta;
        m_prevPos -= delta;
        if (m_keepEnd >= delta + kLiterals)
            m_keepEnd -= delta;
    }
    if (m_end + kBatch + kSlack <= m_capacity)
        return TRUE;
    // A generation of long strings: at most the sum of 4096 lengths below 4096 each.
    uint32_t capacity = m_capacity * 2;
    if (capacity < m_end + kBatch + kSlack)
        capacity = m_end + kBatch + kSlack;
    uint8_t* grown = new (std::nothrow) uint8_t[capacity + kSlack]();
    if (!grown)
        return FALSE;
    std::memcpy(grown, m_window.get(), m_end);
    m_window.reset(grown);
    m_capacity = capacity;
    return TRUE;
}

template <bool Gif>
BOOL CLzwDecoder::Refill(int width)
{
    while (m_bitCount < width) {
        if (m_inputPos == m_inputLength) {
            uint16_t got = 0;
            ERRORCODE error = m_device->Read(m_input, kInputChunk, &got);
            if (error != ERRORCODE_None) {
                m_error = error;
                return FALSE;
            }
            if (got == 0) {
                m_error = ERRORCODE_ShortRead;
                return FALSE;
            }
            m_inputPos = 0;
            m_inputLength = got;
        }
        const uint64_t byte = m_input[m_inputPos++];
        if constexpr (Gif)
            m_bits |= byte << m_bitCount;
        else
            m_bits |= byte << (56 - m_bitCount);
        m_bitCount += 8;
    }
    return TRUE;
}

template <bool Gif>
void CLzwDecoder::DecodeBatch(uint32_t wanted)
{
    // The state lives in locals for the loop: stores into the window could otherwise alias
    // any member and force it to be read again after each one.
    uint8_t* const window = m_window.get();
    uint32_t* const offsets = m_offset;
    uint16_t* const lengths = m_length;
    const int clearCode = m_clearCode;
    const int endCode = m_endCode;
    const uint32_t target = wanted < kBatch ? m_read + wanted : m_read + kBatch;
    uint32_t end = m_end;
    uint32_t prevPos = m_prevPos;
    uint32_t prevLength = m_prevLength;
    int previous = m_previous;
    int nextFree = m_nextFree;
    int width = m_codeWidth;
    int widthLimit = m_widthLimit;
    uint64_t bits = m_bits;
    int bitCount = m_bitCount;
    uint32_t inputPos = m_inputPos;

    // GIF's bits wait at the low end of the buffer, TIFF's at the high end.
    const auto nextCode = [&]() __attribute__((always_inline)) -> int {
        if (bitCount < width) {
            if (m_inputLength - inputPos >= 8) {
                // As many whole bytes as the buffer takes; the rest are read again next time.
                uint64_t word;
                std::memcpy(&word, m_input + inputPos, 8);
                if constexpr (Gif)
                    bits |= le64toh(word) << bitCount;
                else
                    bits |= be64toh(word) >> bitCount;
                inputPos += static_cast<uint32_t>(63 - bitCount) >> 3;
                bitCount |= 56;
            } else {
                m_bits = bits;
                m_bitCount = bitCount;
                m_inputPos = static_cast<uint16_t>(inputPos);
                const BOOL ok = Refill<Gif>(width);
                bits = m_bits;
                bitCount = m_bitCount;
                inputPos = m_inputPos;
                if (!ok)
                    return -1;
            }
        }
        int code;
        if constexpr (Gif) {
            code = static_cast<int>(bits & ((1u << width) - 1));
            bits >>= width;
        } else {
            code = static_cast<int>(bits >> (64 - width));
            bits <<= width;
        }
        bitCount -= width;
        return code;
    };

    while (end < target) {
        int code = nextCode();
        if (code < 0)
            break;
        if (code == clearCode) {
            // Further clear codes only reset the table again.
            do {
                width = m_initialWidth;
                widthLimit = 1 << width;
                nextFree = m_firstFree;
                previous = -1;
                m_genBase = end;
                code = nextCode();
            } while (code == clearCode);
            if (code < 0)
                break;
        }
        if (code == endCode) {
            m_error = ERRORCODE_ShortRead;
            break;
        }
        if (previous < 0) {
            // The first code after a clear (or at the start) stands for one byte.
            if (code >= clearCode) {
                m_error = ERRORCODE_BadChain;
                break;
            }
            window[end] = static_cast<uint8_t>(code);
            prevPos = end;
            prevLength = 1;
            ++end;
            previous = code;
            continue;
        }
        uint32_t length;
        if (code < nextFree) {
            length = lengths[code];
            CopyString(window + end, window + offsets[code], length);
        } else if (code == nextFree && nextFree < kMaxCodes) {
            // The string being defined: the previous string and its own first byte.
            length = prevLength + 1;
            CopyString(window + end, window + prevPos, prevLength);
            window[end + prevLength] = window[prevPos];
        } else {
            m_error = ERRORCODE_BadChain;
            break;
        }
        if (nextFree < kMaxCodes) {
            // The previous string and this one's first byte lie together just before end.
            offsets[nextFree] = prevPos;
            lengths[nextFree] = static_cast<uint16_t>(prevLength + 1);
            ++nextFree;
            if (nextFree == kMaxCodes)
                m_keepEnd = end + length;
            const int growAt = Gif ? widthLimit : widthLimit - 1;
            if (nextFree >= growAt && widthLimit < kMaxCodes) {
                ++width;
                widthLimit <<= 1;
            }
        }
        prevPos = end;
        prevLength = length;
        end += length;
        previous = code;
    }

    m_end = end;
    m_prevPos = prevPos;
    m_prevLength = prevLength;
    m_previous = previous;
    m_nextFree = nextFree;
    m_codeWidth = width;
    m_widthLimit = widthLimit;
    m_bits = bits;
    m_bitCount = bitCount;
    m_inputPos = static_cast<uint16_t>(inputPos);
}

void CLzwDecoder::Deliver()
{
    uint32_t available = m_end - m_read;
    if (m_skip && available) {
        const uint32_t n = m_skip < available ? m_skip : available;
        m_skip -= n;
        m_read += n;
        available -= n;
    }
    if (m_wanted && available) {
        const uint32_t n = m_wanted < available ? m_wanted : available;
        std::memcpy(m_destination, &m_window[m_read], n);
        m_destination += n;
        m_wanted -= n;
        m_read += n;
    }
}

ERRORCODE CLzwDecoder::StripDecompressor(uint32_t skip, uint8_t* destination, uint32_t wanted)
{
    if (!IsReady())
        return ERRORCODE_OutOfMemory;
    // An error found while decoding ahead counts once the bytes before it are delivered.
    if (m_error != ERRORCODE_None && m_read == m_end)
        return m_error;
    m_skip = skip;
    m_destination = destination;
    m_wanted = wanted;
    for (;;) {
        Deliver();
        if (m_skip == 0 && m_wanted == 0)
            return ERRORCODE_None;
        if (m_error != ERRORCODE_None)
            return m_error;
        if (!MakeRoom()) {
            m_error = ERRORCODE_OutOfMemory;
            return m_error;
        }
        const uint64_t need = uint64_t(m_skip) + m_wanted;
        const uint32_t batch = need < kBatch ? static_cast<uint32_t>(need) : kBatch;
        if (m_gifOrder)
            DecodeBatch<true>(batch);
        else
            DecodeBatch<false>(batch);
    }
}
