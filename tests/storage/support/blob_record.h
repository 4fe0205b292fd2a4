// A record of a few bytes for database tests: stored as a 16-bit length and the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/recorddatabase.h"
#include "storage/storagedevice.h"

class CBlobRecord : public CDatabaseRecord {
public:
    CBlobRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CDatabaseRecord(number, database, type, slot)
    {
        if (argument)
            m_data = *reinterpret_cast<const std::vector<uint8_t>*>(argument);
    }

    ERRORCODE Read(CStorageDevice* device) override
    {
        uint16_t length = 0;
        ERRORCODE err = device->ReadWord(length);
        if (err)
            return err;
        m_data.assign(length, 0);
        return length ? device->Read(m_data.data(), length) : 0;
    }
    ERRORCODE Write(CStorageDevice* device) override
    {
        ERRORCODE err = device->WriteWord(static_cast<uint16_t>(m_data.size()));
        if (err == 0 && !m_data.empty())
            err = device->Write(m_data.data(), static_cast<uint16_t>(m_data.size()));
        return err;
    }
    LONG GetStoredSize(CStorageDevice*) override { return 2 + static_cast<LONG>(m_data.size()); }
    ERRORCODE CopyFrom(CDatabaseRecord* source) override
    {
        m_data = static_cast<CBlobRecord*>(source)->m_data;
        return 0;
    }

    std::vector<uint8_t> m_data;
};

// A record database whose types 1 to 8 are blob records.
class CBlobDatabase : public CRecordDatabase {
public:
    CBlobDatabase(CStorageDevice* device, BOOL shared) : CRecordDatabase(device, shared)
    {
        for (int16_t type = 1; type <= 8; ++type)
            RegisterCreator(type, &CreateRecordOf<CBlobRecord>);
    }

    // A new record of the type holding the bytes, released; answers its number (0 on failure).
    LONG Add(int16_t type, const std::vector<uint8_t>& bytes)
    {
        CDatabaseRecord* record = nullptr;
        if (NewRecord(type, reinterpret_cast<LPARAM>(&bytes), &record) != 0)
            return 0;
        LONG number = record->GetNumber();
        ReleaseRecord(record, TRUE);
        return number;
    }
    // The bytes of a record, or {0xEE} when it cannot be locked.
    std::vector<uint8_t> Get(LONG number)
    {
        ERRORCODE err = 0;
        auto* record = static_cast<CBlobRecord*>(LockRecord(number, &err, -1, TRUE));
        if (!record)
            return {0xEE};
        std::vector<uint8_t> bytes = record->m_data;
        ReleaseRecordReadOnly(record);
        return bytes;
    }
    ERRORCODE Set(LONG number, const std::vector<uint8_t>& bytes)
    {
        ERRORCODE err = 0;
        auto* record = static_cast<CBlobRecord*>(LockRecord(number, &err, -1, FALSE));
        if (!record)
            return err;
        record->m_data = bytes;
        return ReleaseRecord(record, TRUE);
    }
};

// Opens a shared database at the start of the device without the checks, as a program that
// joins others does, and counts it among the users.
inline ERRORCODE JoinShared(CStorageDevice& device, CRecordDatabase& db)
{
    ERRORCODE err = device.Seek(0, 0);
    if (err == 0)
        err = db.Open(FALSE, FALSE);
    return err ? err : db.AddUser();
}

// Bytes of a test record: its number's pattern, of the given length.
inline std::vector<uint8_t> PatternBytes(LONG seed, size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return bytes;
}
