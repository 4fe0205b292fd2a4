// A page of a document: record type 4, holding the page's objects in document order. Its
// stored form is exactly that of its object list.
#pragma once

#include "pageobjects/pageobjectlist.h"
#include "storage/databaserecord.h"

class CPageRecord : public CDatabaseRecord {
public:
    static constexpr WORD kType = 4;

    CPageRecord(LONG number, CRecordDatabase* database, WORD type, LONG* entrySlot, LPARAM creationArgument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    CPageObjectList m_objects;
};
