// A storage device over a growable byte vector: where graphic records assemble blocks
// (compressed images, reader blocks being copied) before they go into a record.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/storagedevice.h"

class CByteBlockDevice : public CStorageDevice {
public:
    CByteBlockDevice() = default;
    explicit CByteBlockDevice(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    ERRORCODE Create() override;
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override;
    ERRORCODE ReadHuge(void* buffer, uint32_t count, uint32_t* pRead = nullptr) override;
    ERRORCODE Write(const void* buffer, uint16_t count) override { return WriteHuge(buffer, count); }
    ERRORCODE WriteHuge(const void* buffer, uint32_t count, uint32_t* pWritten = nullptr) override;
    ERRORCODE Seek(int32_t position, int16_t origin) override;
    ERRORCODE Tell(int32_t* position) override;
    ERRORCODE GetLength(int32_t* length) override;
    ERRORCODE Truncate() override;
    ERRORCODE Close() override { return ERRORCODE_None; }
    ERRORCODE SetLimits(int32_t, int32_t) override { return ERRORCODE_None; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};
