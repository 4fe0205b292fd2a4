// Shared pieces of the fuzzing entry points: a bounded in-memory storage device, a
// splitter of the input into parts, and the catch of the project's own exceptions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/framework/exceptions.h"
#include "storage/storagedevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// A read-write device over bytes in memory. Writes may grow it, but not past a bound
// (the input's size and a few megabytes): damaged positions must not turn into a
// gigabyte allocation of the fuzzer's own.
class CBoundedByteDevice : public CStorageDevice {
public:
    explicit CBoundedByteDevice(const uint8_t* data, size_t size)
        : m_bytes(data, data + size), m_limit(size + (4u << 20)) {}

    ERRORCODE Create() override
    {
        m_bytes.clear();
        m_position = 0;
        return ERRORCODE_None;
    }
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override
    {
        size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
        uint16_t got = static_cast<uint16_t>(std::min<size_t>(count, available));
        if (got != 0)
            std::memcpy(buffer, m_bytes.data() + m_position, got);
        m_position += got;
        if (pRead) {
            *pRead = got;
            return ERRORCODE_None;
        }
        return got < count ? ERRORCODE_ShortRead : ERRORCODE_None;
    }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        if (m_position + count > m_limit)
            return ERRORCODE_ShortWrite;
        if (m_position + count > m_bytes.size())
            m_bytes.resize(m_position + count);
        if (count != 0)
            std::memcpy(m_bytes.data() + m_position, buffer, count);
        m_position += count;
        return ERRORCODE_None;
    }
    ERRORCODE Seek(int32_t position, int16_t origin) override
    {
        int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m_position)
                                                     : static_cast<int64_t>(m_bytes.size());
        if (origin < 0 || origin > 2 || base + position < 0)
            return ERRORCODE_OutOfRange;
        m_position = static_cast<size_t>(base + position);
        return ERRORCODE_None;
    }
    ERRORCODE Tell(int32_t* position) override
    {
        *position = static_cast<int32_t>(m_position);
        return ERRORCODE_None;
    }
    ERRORCODE GetLength(int32_t* length) override
    {
        *length = static_cast<int32_t>(m_bytes.size());
        return ERRORCODE_None;
    }
    ERRORCODE Truncate() override
    {
        m_bytes.resize(std::min(m_position, m_bytes.size()));
        return ERRORCODE_None;
    }
    ERRORCODE Close() override { return ERRORCODE_None; }
    ERRORCODE SetLimits(int32_t, int32_t) override { return ERRORCODE_None; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    size_t m_limit;
};

// Takes the input apart from the front: small numbers for choices, the rest as bytes.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word()
    {
        uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    const uint8_t* Rest() const { return m_data + m_pos; }
    size_t RestSize() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Runs f; the project's exceptions are an answer to damaged data, not a fault. Anything
// else (std::length_error from a wild size, say) goes on and ends the run.
template <class F>
void Guarded(F f)
{
    TRY
    {
        f();
    }
    CATCH_ALL(e)
    {
        e->Delete();
    }
    END_CATCH_ALL
}

}  // namespace fuzz
