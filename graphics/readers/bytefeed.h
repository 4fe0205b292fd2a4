// A byte-at-a-time reader over a storage device for the run-length decoders: bytes come from
// its own buffer, so each one costs no call through the device, and it knows the file
// position of the next byte. Each refill seeks the device first, so several feeds can read
// one device at different places.
#pragma once

#include <cstdint>

#include "storage/storagedevice.h"

class CByteFeed {
public:
    static constexpr uint16_t kBufferSize = 4096;

    explicit CByteFeed(CStorageDevice* device) : m_device(device) {}

    // False at the end of the data or on a read error (Error() tells which: -7 or the device's).
    bool Next(uint8_t& byte)
    {
        if (m_pos == m_length && !Refill())
            return false;
        byte = m_buffer[m_pos++];
        return true;
    }
    // Copies count bytes; false when they are not all there.
    bool Take(uint8_t* destination, uint32_t count);
    ERRORCODE Seek(int32_t position);
    ERRORCODE Skip(uint32_t count);
    int32_t Position() const { return m_base + m_pos; }
    ERRORCODE Error() const { return m_error; }

private:
    bool Refill();

    CStorageDevice* m_device;
    int32_t m_base = 0;  // file position of m_buffer[0]
    bool m_placed = false;
    uint16_t m_pos = 0;
    uint16_t m_length = 0;
    ERRORCODE m_error = 0;
    uint8_t m_buffer[kBufferSize];
};
