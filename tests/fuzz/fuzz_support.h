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
#include "tests/storage/support/failing_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// A read-write device over bytes in memory. Writes may grow it, but not past a bound
// (the input's size and a few megabytes): damaged positions must not turn into a
// gigabyte allocation of the fuzzer's own.
class CBoundedByteDevice : public CByteVectorDevice {
public:
    CBoundedByteDevice(const uint8_t* data, size_t size)
        : CByteVectorDevice(std::vector<uint8_t>(data, data + size)), m_limit(size + (4u << 20))
    {}

    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        return Position() + count > m_limit ? ERRORCODE_ShortWrite : CByteVectorDevice::Write(buffer, count);
    }
    ERRORCODE Truncate() override
    {
        return Position() > m_limit ? ERRORCODE_ShortWrite : CByteVectorDevice::Truncate();
    }

private:
    size_t Position()
    {
        int32_t position = 0;
        Tell(&position);
        return static_cast<uint32_t>(position);
    }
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
    TRY { f(); }
    CATCH_ALL(e) { e->Delete(); }
    END_CATCH_ALL
}

}  // namespace fuzz
