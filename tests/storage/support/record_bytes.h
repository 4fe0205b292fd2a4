// The stored bytes of one record of a database, to compare a record before a change and after
// its undo; none when the record cannot be read (or is of another type than asked).
#pragma once

#include "storage/recorddatabase.h"
#include "tests/storage/support/failing_device.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> RecordBytes(CRecordDatabase* db, LONG number, int16_t type = -1)
{
    ERRORCODE error = 0;
    CDatabaseRecord* record = number > 0 ? db->LockRecord(number, &error, type, FALSE) : nullptr;
    if (!record)
        return {};
    CByteVectorDevice device;
    record->Write(&device);
    ReleaseRecord(record);
    return device.Bytes();
}
