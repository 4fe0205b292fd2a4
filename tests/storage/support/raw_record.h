// A record for database tests whose stored form is fixed bytes, given at creation (the
// argument points to a std::vector<uint8_t>), written verbatim: stored forms made by hand,
// such as records of older writers.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/storage/support/blob_record.h"

// A blob record that writes its bytes without the length before them (and reads nothing).
class CRawRecord : public CBlobRecord {
public:
    using CBlobRecord::CBlobRecord;
    ERRORCODE Read(CStorageDevice*) override { return 0; }
    ERRORCODE Write(CStorageDevice* device) override
    {
        return m_data.empty() ? 0 : device->Write(m_data.data(), static_cast<uint16_t>(m_data.size()));
    }
    LONG GetStoredSize(CStorageDevice*) override { return static_cast<LONG>(m_data.size()); }
};
