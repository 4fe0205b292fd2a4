// Locking a record of the text engine by number as the type it must be: the lock's error, or
// ERRORCODE_WrongType for a record of another kind, is thrown.
#pragma once

#include "storage/documentdatabase.h"
#include "storage/errorcode.h"

template <class Record>
Record* LockRecordAs(CDocumentDatabase* database, LONG number, WORD type)
{
    ERRORCODE error = 0;
    CDatabaseRecord* record = database->LockRecord(number, &error, type, FALSE);
    auto* typed = dynamic_cast<Record*>(record);
    if (!typed) {
        if (record)
            ReleaseRecord(record);
        ThrowErrorcode(error ? error : ERRORCODE_WrongType);
    }
    return typed;
}
