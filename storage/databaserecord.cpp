#include "storage/databaserecord.h"

#include "storage/recorddatabase.h"
#include "storage/storagedevice.h"

// ---- stored objects ------------------------------------------------------------------------------

CStoredObject::~CStoredObject()
{
    // A shared hold still counted in the file outlives the object only as a debt of the file.
    if (Locking() && m_lock.m_sharedDepth > 0)
        m_file->OweSharedRelease(LockPosition(), m_lock);
}

LONG CStoredObject::SetRecordIdentity(WORD kind, LONG number, CDatabaseFile* file)
{
    m_kind = kind;
    m_link = number;
    m_file = file;
    return number;
}

ERRORCODE CStoredObject::Read(CStorageDevice*) { return 0; }
ERRORCODE CStoredObject::Write(CStorageDevice*) { return 0; }
LONG CStoredObject::GetStoredSize(CStorageDevice*) { return 0; }
ERRORCODE CStoredObject::RelocateData(CStorageDevice*, LONG, LONG) { return 0; }

ERRORCODE CStoredObject::AllocateBlock(WORD kind, LONG link, LONG size, LONG* oldBlock)
{
    if (size == -1)
        size = GetStoredSize(Device());
    ERRORCODE err;
    if (m_position != 0) {
        err = m_file->ResizeBlock(&m_position, size, this, oldBlock);
    } else {
        // A new block's header is the one just written: no need to read it back.
        LONG blockSize = 0;
        err = m_file->AllocateBlock(&m_position, size, kind, link, &blockSize);
        if (err) {
            m_position = 0;
            return err;
        }
        m_kind = kind;
        m_size = blockSize;
        m_link = link;
        return 0;
    }
    if (err)
        return err;
    // The block is this object's: no other program writes its header, so the read takes no
    // range lock that another program could refuse after the move was made.
    CBlockHeader h;
    err = m_file->ReadBlockHeader(FALSE, m_position - m_file->HeaderSize(), &h);
    if (err == 0) {
        m_kind = h.m_kind;
        m_size = h.m_size;
        m_link = h.m_link;
    }
    return err;
}

ERRORCODE CStoredObject::FreeBlock()
{
    if (m_position == 0)
        return 0;
    ERRORCODE err = m_file->FreeBlock(m_position);
    m_position = 0;
    return err;
}

ERRORCODE CStoredObject::ReadObject(LONG position)
{
    if (position != -1)
        m_position = position;
    if (m_position <= 0)
        return ERRORCODE_OutOfRange;
    ERRORCODE err = LockShared(TRUE);
    if (err)
        return err;
    // Under the shared hold no other program writes the block: its header and data are read
    // without range locks.
    CBlockHeader h;
    err = m_file->ReadBlockHeader(FALSE, m_position - m_file->HeaderSize(), &h);
    if (err == 0 && (h.m_kind != m_kind || h.m_link != m_link))
        err = ERRORCODE_WrongType;
    if (err == 0) {
        m_size = h.m_size;
        CStorageDevice* device = Device();
        err = device->Seek(m_position, 0);
        if (err == 0)
            err = Read(device);
    }
    if (err)
        m_lock.m_stale = TRUE;  // not read: the next hold tries again
    ERRORCODE unlocked = UnlockShared(TRUE);
    if (err == 0 && unlocked == 0)
        m_changed = FALSE;
    return err ? err : unlocked;
}

ERRORCODE CStoredObject::WriteObject(LONG* positionSlot)
{
    CStorageDevice* device = Device();
    const LONG size = GetStoredSize(device);
    ERRORCODE err = 0;
    // A block that holds the stored size keeps its place: in a shared file a resize takes the
    // file header, which another program may hold, and the write that ends a step must not
    // depend on that. Data the object keeps in the block is moved for the new size all the same.
    // A block that moves keeps the old one until the new one holds the data, so that a write
    // that fails (a full disk) loses nothing.
    const LONG before = m_position, beforeSize = m_size;
    const BOOL moving = m_position != 0 && size > m_size;
    // A move holds the file header from the new block to the old one's freeing, so that no other
    // program can refuse a step of it half done.
    if (moving && (err = m_file->AcquireHeader()) != 0)
        return err;
    LONG oldBlock = 0;
    if (m_position == 0 || size > m_size)
        err = AllocateBlock(m_kind, m_link, size, &oldBlock);
    else if (size != m_size)
        err = RelocateData(device, m_position, m_position);
    if (err == 0)
        err = WriteData(device);
    if (err && oldBlock != 0) {
        // The old block stays the object's, with what it keeps there.
        RelocateData(device, m_position, before);
        m_file->FreeBlock(m_position);
        m_position = before;
        m_size = beforeSize;
    } else if (oldBlock != 0) {
        ERRORCODE freed = m_file->FreeBlock(oldBlock);
        for (int16_t attempt = 1; attempt < 3 && freed != 0 && freed != ERRORCODE_AlreadyFree; ++attempt)
            freed = m_file->FreeBlock(oldBlock);
    }
    if (moving) {
        const ERRORCODE released = m_file->ReleaseHeader();
        err = err ? err : released;
    }
    if (err)
        return err;
    if (positionSlot)
        *positionSlot = m_position;
    m_changed = FALSE;
    return 0;
}

ERRORCODE CStoredObject::WriteData(CStorageDevice* device)
{
    ERRORCODE err = 0;
    // Under an exclusive hold no other program reads or writes the block; without one (a
    // block written outside any hold) the range lock keeps readers out.
    const BOOL held = m_lock.m_exclusiveDepth > 0;
    err = device->SetLimits(m_position, m_position + m_size);
    if (err == 0)
        err = device->Seek(m_position, 0);
    if (err == 0 && !held)
        err = m_file->LockBytes(m_position, m_size, FALSE);
    if (err == 0) {
        err = Write(device);
        if (!held)
            m_file->LockBytes(m_position, m_size, TRUE);
    }
    device->SetLimits(-1, -1);
    return err;
}

ERRORCODE CStoredObject::LockShared(BOOL noReread)
{
    if (!Locking())
        return 0;
    ERRORCODE err = m_file->AcquireShared(LockPosition(), m_lock);
    if (err == 0 && m_lock.m_changed && !noReread) {
        err = ReadObject();
        if (err)
            m_file->ReleaseShared(LockPosition(), m_lock, TRUE);
    }
    return err;
}

ERRORCODE CStoredObject::UnlockShared(BOOL patient)
{
    if (!Locking())
        return 0;
    return m_file->ReleaseShared(LockPosition(), m_lock, patient);
}

ERRORCODE CStoredObject::LockExclusive()
{
    if (!Locking())
        return 0;
    ERRORCODE err = m_file->AcquireExclusive(LockPosition(), m_lock);
    if (err == 0 && m_lock.m_changed) {
        err = ReadObject();
        if (err)
            m_file->ReleaseExclusive(LockPosition(), m_lock, FALSE);
    }
    return err;
}

ERRORCODE CStoredObject::UnlockExclusive()
{
    if (!Locking())
        return 0;
    if (m_lock.m_exclusiveDepth == 1 && m_changed) {
        const LONG oldLock = LockPosition();
        ERRORCODE err = WriteObject();
        if (err)
            return err;  // still held; the caller may try again
        if (LockPosition() != oldLock) {
            // The block moved: the old lock record lies in freed space now, and the hold ends
            // with it. The new one was made fresh with the block; written again with this
            // object's stamp, or else read afresh at the next hold.
            m_file->DropExclusive(oldLock, m_lock);
            if (m_file->InitLockRecord(LockPosition(), m_lock) != 0)
                m_lock.m_stale = TRUE;
            return 0;
        }
        return m_file->ReleaseExclusive(LockPosition(), m_lock, TRUE);
    }
    return m_file->ReleaseExclusive(LockPosition(), m_lock, FALSE);
}

ERRORCODE CStoredObject::ReleaseUnwritten()
{
    if (!Locking())
        return 0;
    m_changed = FALSE;
    m_lock.m_stale = TRUE;
    return m_file->ReleaseExclusive(LockPosition(), m_lock, FALSE);
}

ERRORCODE CStoredObject::UnlockAll()
{
    if (!Locking())
        return 0;
    return m_file->ReleaseAll(LockPosition(), m_lock);
}

void CStoredObject::AbandonHolds()
{
    if (!Locking()) {
        m_lock = CLockState();
        return;
    }
    m_file->AddLockCount(static_cast<int16_t>(-m_lock.m_sharedDepth));
    m_lock.m_sharedDepth = 0;
    while (m_lock.m_exclusiveDepth > 0)
        m_file->DropExclusive(LockPosition(), m_lock);
}

// ---- database records ------------------------------------------------------------------------------

CDatabaseRecord::CDatabaseRecord(LONG number, CRecordDatabase* database, WORD type, LONG* entrySlot)
    : m_type(type), m_entrySlot(entrySlot), m_database(database)
{
    SetRecordIdentity(CDatabaseFile::kindRecord, number, database ? &database->File() : nullptr);
}

CDatabaseRecord* CDatabaseRecord::Duplicate(CRecordDatabase* target, ERRORCODE* error)
{
    if (!target)
        target = m_database;
    CDatabaseRecord* copy = nullptr;
    ERRORCODE err = target->NewRecord(static_cast<int16_t>(m_type), 0, &copy);
    if (err == 0)
        err = copy->CopyFrom(this);
    if (error)
        *error = err;
    return copy;
}

ERRORCODE CDatabaseRecord::CopyFrom(CDatabaseRecord*) { return 0; }
void CDatabaseRecord::OnDelete() {}
void CDatabaseRecord::OnLastUnlock() {}
void CDatabaseRecord::ReleaseChildRecords() {}

CDatabaseRecord* CDatabaseRecord::LockChildRecord(CDatabaseRecord** cached, LONG* numberField, WORD type, BOOL create)
{
    if (*cached)
        return *cached;
    CDatabaseRecord* child = nullptr;
    ERRORCODE err = 0;
    if (*numberField != 0) {
        child = m_database->LockRecord(*numberField, &err, static_cast<int16_t>(type), FALSE);
    } else if (create) {
        err = m_database->NewRecord(static_cast<int16_t>(type), 0, &child);
        if (err == 0) {
            *numberField = child->GetNumber();
            ::MarkRecordChanged(this);
        }
    } else {
        err = ERRORCODE_RecordZero;
    }
    if (!child)
        ThrowErrorcode(err ? err : ERRORCODE_Unexpected);
    *cached = child;
    return child;
}

void CDatabaseRecord::ReleaseChildRecord(CDatabaseRecord** cached)
{
    if (*cached) {
        CDatabaseRecord* child = *cached;
        *cached = nullptr;
        ReleaseRecord(child, FALSE);
    }
}

void CDatabaseRecord::DeleteChildRecord(LONG* numberField, WORD type)
{
    if (*numberField != 0) {
        m_database->DeleteRecordByNumber(*numberField, static_cast<int16_t>(type));
        *numberField = 0;
    }
}

// ---- record functions ----------------------------------------------------------------------------------

ERRORCODE ReleaseRecord(CDatabaseRecord* record, BOOL mark)
{
    if (!record)
        return 0;
    if (mark)
        MarkRecordChanged(record);
    return record->m_database->UnlockRecord(record, FALSE);
}

ERRORCODE ReleaseRecordReadOnly(CDatabaseRecord* record)
{
    return record ? record->m_database->UnlockRecord(record, TRUE) : 0;
}

void MarkRecordChanged(CDatabaseRecord* record)
{
    if (!record)
        return;
    ++record->m_changeCount;
    record->m_database->MarkRecordChanged(record);
}

ERRORCODE DeleteLockedRecord(CDatabaseRecord* record) { return record ? record->m_database->DeleteRecord(record) : 0; }
