// Shared-record kinds of records that keep their own use count. The named kind is that of
// records listed by name in one list of the document directory (graphics, warps, shapes): its
// key is the record's description, whose name member finds it.
#pragma once

#include "storage/directoryrecord.h"
#include "storage/documentdatabase.h"

// A kind whose records keep their own use count in an m_useCount member.
template <class Record>
class CCountedRecordKind : public CSharedRecordKind {
public:
    explicit CCountedRecordKind(int16_t type) : CSharedRecordKind(type) {}

    void AddUse(CDatabaseRecord* record, int16_t) const override
    {
        if (auto* counted = dynamic_cast<Record*>(record))
            ++counted->m_useCount;
    }
    BOOL DropUse(CDatabaseRecord* record, int16_t) const override
    {
        auto* counted = dynamic_cast<Record*>(record);
        if (!counted)
            return FALSE;
        if (counted->m_useCount > 0)
            --counted->m_useCount;
        return counted->m_useCount == 0;
    }
};

template <class Record, class Description, const char* Description::*kName, CDocumentDirectory::List kList,
          LONG (CDocumentDirectory::*kFind)(const char*), void (CDocumentDirectory::*kRemove)(LONG)>
class CCountedNamedKind : public CCountedRecordKind<Record> {
public:
    CCountedNamedKind() : CCountedRecordKind<Record>(static_cast<int16_t>(Record::kType)) {}

    LONG Find(CDatabaseRecord* directory, const void* key) const override
    {
        auto* d = dynamic_cast<CDocumentDirectory*>(directory);
        return d ? (d->*kFind)(static_cast<const Description*>(key)->*kName) : 0;
    }
    ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const override
    {
        auto* d = dynamic_cast<CDocumentDirectory*>(directory);
        return d ? d->AppendEntry(kList, number) : ERRORCODE_WrongType;
    }
    void Remove(CDatabaseRecord* directory, LONG number) const override
    {
        if (auto* d = dynamic_cast<CDocumentDirectory*>(directory))
            (d->*kRemove)(number);
    }
};
