/*
 * Stores a page by handing each storage call to the list functions, with m_objects as the list.
 */
#include "pageobjects/pagerecord.h"

#include "storage/documentdatabase.h"

// Any other kind of database casts to null, and reading then skips objects for want of a creator.
CPageRecord::CPageRecord(LONG number, CRecordDatabase* database, WORD type, LONG* entrySlot, LPARAM)
    : CDatabaseRecord(number, database, type, entrySlot), m_objects(dynamic_cast<CDocumentDatabase*>(database))
{}

ERRORCODE CPageRecord::Read(CStorageDevice* device) { return ReadObjectList(device, &m_objects); }

ERRORCODE CPageRecord::Write(CStorageDevice* device) { return WriteObjectList(device, &m_objects); }

LONG CPageRecord::GetStoredSize(CStorageDevice* device) { return GetObjectListSize(device, &m_objects); }
