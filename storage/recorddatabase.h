// The record store as the program sees it: a database file and its record index on one storage
// device, 64 record creators by type, and the record operations by number.
//
// Every lock by number ends in exactly one release (ReleaseRecord, ReleaseRecordReadOnly).
// Owners finish a database with Close (all changed records, entry blocks and pages are written)
// followed by Flush (the headers, after every block, written through to the file).
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "storage/databasefile.h"
#include "storage/databaserecord.h"
#include "storage/errorcode.h"
#include "storage/recordindex.h"

class CStorageDevice;

class CRecordDatabase {
public:
    static constexpr int16_t kRecordTypes = 64;

    CRecordDatabase(CStorageDevice* device, BOOL shared);
    virtual ~CRecordDatabase();
    CRecordDatabase(const CRecordDatabase&) = delete;
    CRecordDatabase& operator=(const CRecordDatabase&) = delete;

    virtual ERRORCODE CreateNew(LONG base);
    virtual ERRORCODE RemoveAll();

    ERRORCODE RegisterCreator(int16_t type, RecordCreator creator);
    ERRORCODE CallCreator(int16_t type, LONG number, LPARAM creationArgument, LONG* entrySlot,
                          CDatabaseRecord** record);

    ERRORCODE Open(BOOL check, BOOL reset);
    ERRORCODE AddUser();
    ERRORCODE Flush(BOOL removeUser);
    ERRORCODE Close();

    ERRORCODE NewRecord(int16_t type, LPARAM creationArgument, CDatabaseRecord** record);
    // The record or none; the code goes to the last-error field.
    CDatabaseRecord* NewRecord(int16_t type, LPARAM creationArgument);
    CDatabaseRecord* LockRecord(LONG number, ERRORCODE* error = nullptr, int16_t expectedType = -1,
                                BOOL readOnly = FALSE);
    ERRORCODE UnlockRecord(CDatabaseRecord* record, BOOL readOnly);
    ERRORCODE MarkRecordChanged(CDatabaseRecord* record);
    ERRORCODE DeleteRecord(CDatabaseRecord* record);
    ERRORCODE DeleteRecordByNumber(LONG number, int16_t type = -1);
    // A copy of the record in the target (this database when none) with the records it owns; 0
    // and the code when it fails. A damaged record that owns, directly or further down, one
    // whose copy is being made answers ERRORCODE_BadChain rather than copying without end.
    LONG DuplicateRecord(LONG number, CRecordDatabase* target, ERRORCODE* error);
    // Reads every record, walks every array record's chain of blocks and checks the block chain
    // and the free list; a damaged record does not stop the walk. Writes nothing but, in shared
    // mode, the holder counts of its own reads, so a database opened without the check flag can be
    // looked at as it stands. Answers the first error.
    ERRORCODE CheckAll();

    ERRORCODE SetDevice(CStorageDevice* device);
    BOOL IsShared() const { return m_file.IsShared(); }
    BOOL IsOpen() const { return m_open; }
    LONG GetBase() const { return m_base; }
    CStorageDevice* GetDevice() const { return m_device; }
    CDatabaseFile& File() { return m_file; }
    CRecordIndex& Index() { return m_index; }

    ERRORCODE m_lastError = 0;

    // Attempts of UnlockRecord while another program keeps the entry busy.
    static int16_t s_unlockAttempts;

protected:
    // Starts NewRecord, LockRecord and UnlockRecord: exclusive use when this program is the only
    // user, after ending the holds still owed.
    void BeginOperation();

    CStorageDevice* m_device;
    RecordCreator m_creators[kRecordTypes] = {};
    CDatabaseFile m_file;
    CRecordIndex m_index;
    BOOL m_open = FALSE;
    // Flush took this program off a shared file's user count and closed the device.
    BOOL m_left = FALSE;
    LONG m_base = 0;

private:
    // The records whose duplicates are being made, outermost first (see DuplicateRecord).
    std::vector<LONG> m_duplicating;
};
