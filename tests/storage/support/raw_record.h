// A record for database tests whose stored form is fixed bytes, given at creation (the
// argument points to a std::vector<uint8_t>), written verbatim: stored forms made by hand,
// such as records of older writers.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/databaserecord.h"
#include "storage/storagedevice.h"

class CRawRecord : public CDatabaseRecord {
public:
    CRawRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CDatabaseRecord(number, database, type, slot)
    {
        if (argument)
            m_bytes = *reinterpret_cast<const std::vector<uint8_t>*>(argument);
    }
    ERRORCODE Write(CStorageDevice* device) override
    {
        return m_bytes.empty() ? 0 : device->Write(m_bytes.data(), static_cast<uint16_t>(m_bytes.size()));
    }
    LONG GetStoredSize(CStorageDevice*) override { return static_cast<LONG>(m_bytes.size()); }
    std::vector<uint8_t> m_bytes;
};
