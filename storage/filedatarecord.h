// A record that carries the whole content of an outside file inside the database file
// (record type 11 of a document, type 3 of the graphic cache).
//
// Stored form:
//   sized block of 6 bytes: i16 has data (1 once a file was imported), i32 length
//   string: the path of the imported file (u16 length with its zero, 0 = none)
//   length bytes: the file's content
// The content always fills the end of the record's data: it starts at the record's data
// position + stored size - length, and it is never loaded into memory; callers read it
// through a storage file that views exactly that byte range (OpenSubfile).
#pragma once

#include "platform/base/windef.h"
#include "storage/databaserecord.h"

class CStorageDevice;
class CStorageFile;

class CFileDataRecord : public CDatabaseRecord {
public:
    // argument: the path of a file to import, or 0 for an empty record.
    CFileDataRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);
    ~CFileDataRecord() override;

    // The creator: an empty record, filled from the path given as creation argument; when
    // that fails nothing is left behind and the error is answered.
    static ERRORCODE Create(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                            CDatabaseRecord** record);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;
    ERRORCODE RelocateData(CStorageDevice* device, LONG oldPosition, LONG newPosition) override;
    ERRORCODE CopyFrom(CDatabaseRecord* source) override;

    // Takes a copy of the path as the name, then imports the file's content.
    ERRORCODE SetFile(const char* path);
    // Copies the whole source device into the record.
    ERRORCODE ImportDevice(CStorageDevice* source);
    // Makes file (which must have no name of its own) a view of the content. The caller's
    // lock on the record passes to the file: closing the file releases it (read-only or
    // not, as asked), and so does a failure here.
    ERRORCODE OpenSubfile(CStorageFile* file, BOOL readOnly);

    const char* GetName() const { return m_name; }
    BOOL HasData() const { return m_hasData; }
    LONG GetLength() const { return m_length; }
    LONG GetDataStart() const { return m_dataStart; }

private:
    LONG StoredSize() const;
    LONG ExpectedDataStart() const { return m_position + StoredSize() - m_length; }

    int16_t m_hasData = 0;
    LONG m_length = 0;
    char* m_name = nullptr;
    LONG m_dataStart = -1;
    BOOL m_importing = FALSE;
};
