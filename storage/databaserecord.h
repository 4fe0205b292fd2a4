// Stored objects (everything kept in a database file block) and database records (the base
// of every record class), with the functions callers use after locking a record by number.
//
// Write-back: a record is marked changed only through MarkRecordChanged (or ReleaseRecord with
// its mark flag). A plain database writes changed records when it closes; a shared one writes a
// record when its last writable lock ends. Unlocked records stay cached in their index entry
// until the index's cache budgets release them (CRecordIndex::SetCacheBudget, SetCacheBytes).
#pragma once

#include <cstddef>
#include <new>

#include "platform/base/windef.h"
#include "storage/databasefile.h"
#include "storage/errorcode.h"

class CStorageDevice;
class CRecordDatabase;

class CStoredObject : public CBlockOwner {
public:
    CStoredObject() = default;
    CStoredObject(const CStoredObject&) = delete;
    CStoredObject& operator=(const CStoredObject&) = delete;

    virtual LONG SetRecordIdentity(WORD kind, LONG number, CDatabaseFile* file);
    ~CStoredObject() override;
    virtual ERRORCODE Read(CStorageDevice* device);
    virtual ERRORCODE Write(CStorageDevice* device);
    virtual LONG GetStoredSize(CStorageDevice* device);
    // Moves data the object keeps in its block but does not rewrite in Write.
    ERRORCODE RelocateData(CStorageDevice* device, LONG oldPosition, LONG newPosition) override;

    // size -1 = GetStoredSize. oldBlock: as for CDatabaseFile::ResizeBlock.
    ERRORCODE AllocateBlock(WORD kind, LONG link, LONG size = -1, LONG* oldBlock = nullptr);
    ERRORCODE FreeBlock();
    // position -1 = the held one.
    ERRORCODE ReadObject(LONG position = -1);
    ERRORCODE WriteObject(LONG* positionSlot = nullptr);

    ERRORCODE LockShared(BOOL noReread = FALSE);
    // patient: a hold of the program's own, which no caller can end again (see ReleaseShared).
    ERRORCODE UnlockShared(BOOL patient = FALSE);
    ERRORCODE LockExclusive();
    ERRORCODE UnlockExclusive();
    ERRORCODE UnlockAll();
    // Forgets every hold without writing the lock record (its block is being freed).
    void AbandonHolds();
    // Ends the one exclusive hold whose write failed, without the write: the file keeps the
    // object as it was, and the next hold reads it again.
    ERRORCODE ReleaseUnwritten();

    CStorageDevice* Device() const { return m_file->Device(); }
    BOOL HasHolds() const { return m_lock.m_exclusiveDepth > 0 || m_lock.m_sharedDepth > 0; }

    WORD m_kind = 0;
    LONG m_size = -1;
    LONG m_link = 0;
    CLockState m_lock;
    CDatabaseFile* m_file = nullptr;
    LONG m_position = 0;
    BOOL m_changed = FALSE;

private:
    // The object's Write into its block, under the range lock when no hold keeps others out.
    ERRORCODE WriteData(CStorageDevice* device);
    BOOL Locking() const { return m_file && m_file->IsShared() && m_position != 0; }
    LONG LockPosition() const { return m_position - m_file->HeaderSize() + 8; }
};

class CDatabaseRecord : public CStoredObject {
public:
    CDatabaseRecord(LONG number, CRecordDatabase* database, WORD type, LONG* entrySlot);

    virtual CDatabaseRecord* Duplicate(CRecordDatabase* target, ERRORCODE* error);
    virtual ERRORCODE CopyFrom(CDatabaseRecord* source);
    virtual void OnDelete();
    virtual void OnLastUnlock();
    virtual void ReleaseChildRecords();

    LONG GetNumber() const { return m_link; }
    WORD GetType() const { return m_type; }
    CRecordDatabase* GetDatabase() const { return m_database; }

    // Sub-records kept locked in cached pointers; failures throw CErrorcodeException.
    CDatabaseRecord* LockChildRecord(CDatabaseRecord** cached, LONG* numberField, WORD type, BOOL create);
    void ReleaseChildRecord(CDatabaseRecord** cached);
    void DeleteChildRecord(LONG* numberField, WORD type);

    WORD m_type;
    WORD m_changeCount = 0;
    // The record index's tick at the record's last unlock (its place in the cache's order).
    DWORD m_cacheTick = 0;
    // What the index's cache charged for it at its last unlock (0 until then).
    size_t m_cacheBytes = 0;
    LONG* m_entrySlot;
    CRecordDatabase* m_database;
};

// A record creator builds the class of its type (ERRORCODE_OutOfMemory when it cannot).
using RecordCreator = ERRORCODE (*)(LONG number, WORD type, CRecordDatabase* database, LPARAM creationArgument,
                                    LONG* entrySlot, CDatabaseRecord** record);

// Creator for a record class constructed as T(number, database, type, entrySlot, creationArgument).
template <class T>
ERRORCODE CreateRecordOf(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                         CDatabaseRecord** record)
{
    *record = new (std::nothrow) T(number, database, type, slot, argument);
    return *record ? ERRORCODE_None : ERRORCODE_OutOfMemory;
}

ERRORCODE ReleaseRecord(CDatabaseRecord* record, BOOL mark = FALSE);
ERRORCODE ReleaseRecordReadOnly(CDatabaseRecord* record);
void MarkRecordChanged(CDatabaseRecord* record);
ERRORCODE DeleteLockedRecord(CDatabaseRecord* record);
