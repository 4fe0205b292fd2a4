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

// The record locked as its type, or null without a database, for a number that names none, or
// for a record of another kind; nothing is thrown.
template <class Record>
Record* LockRecordIfAs(CDocumentDatabase* database, LONG number, WORD type)
{
    if (!database || number <= 0)
        return nullptr;
    ERRORCODE error = 0;
    CDatabaseRecord* record = database->LockRecord(number, &error, type, FALSE);
    auto* typed = dynamic_cast<Record*>(record);
    if (!typed && record)
        ReleaseRecord(record);
    return typed;
}

// Holds a record locked as its type for one scope; released marked changed when m_changed is set.
template <class Record>
struct Locked {
    Locked(CDocumentDatabase* database, LONG number, WORD type) : m_record(LockRecordAs<Record>(database, number, type))
    {}
    ~Locked() { ReleaseRecord(m_record, m_changed); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Record* operator->() const { return m_record; }
    Record* m_record;
    BOOL m_changed = FALSE;
};
