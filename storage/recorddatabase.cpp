#include "storage/recorddatabase.h"

#include <algorithm>

#include "storage/storagedevice.h"

int16_t CRecordDatabase::s_unlockAttempts = 50;

CRecordDatabase::CRecordDatabase(CStorageDevice* device, BOOL shared)
    : m_device(device), m_file(device, shared), m_index(device, &m_file)
{}

CRecordDatabase::~CRecordDatabase()
{
    // Sub-records are released while the database is still open; then every loaded object is
    // deleted, so that the index's destructor has nothing left to walk.
    m_index.ForEachLoaded([](CDatabaseRecord* record) { record->ReleaseChildRecords(); });
    m_open = FALSE;
    m_index.Unload();
    m_memos.clear();
}

void CRecordDatabase::ParkMemo(LONG number, std::unique_ptr<CRecordMemo> memo)
{
    if (m_open && !IsShared() && memo)
        m_memos[number] = std::move(memo);
}

std::unique_ptr<CRecordMemo> CRecordDatabase::TakeMemo(LONG number)
{
    const auto at = m_memos.find(number);
    if (at == m_memos.end())
        return nullptr;
    std::unique_ptr<CRecordMemo> memo = std::move(at->second);
    m_memos.erase(at);
    return memo;
}

ERRORCODE CRecordDatabase::CreateNew(LONG base)
{
    m_memos.clear();
    m_base = base;
    const LONG dataStart = base + m_file.HeaderAreaSize() + m_index.HeaderAreaSize();
    // A plain file is changed in place by every flush: each reaches it whole or not at all.
    ERRORCODE err = IsShared() ? 0 : m_device->StartTransaction();
    if (err == 0)
        err = m_file.Create(base, dataStart);
    if (err == 0)
        err = m_index.Create(base + m_file.HeaderAreaSize());
    if (err)
        return err;
    m_open = TRUE;
    m_left = FALSE;
    return 0;
}

ERRORCODE CRecordDatabase::RemoveAll()
{
    m_memos.clear();
    return m_index.RemoveAll();
}

void CRecordDatabase::BeginOperation()
{
    // Holds of records gone (their release found the lock record busy) are ended first: other
    // programs may be waiting for them.
    if (m_file.OwedReleaseCount() != 0)
        m_file.SettleOwedReleases(1);
    m_file.SetExclusive(TRUE);
}

ERRORCODE CRecordDatabase::RegisterCreator(int16_t type, RecordCreator creator)
{
    if (type < 0 || type >= kRecordTypes)
        return ERRORCODE_TypeOutOfRange;
    m_creators[type] = creator;
    return 0;
}

ERRORCODE CRecordDatabase::CallCreator(int16_t type, LONG number, LPARAM creationArgument, LONG* entrySlot,
                                       CDatabaseRecord** record)
{
    *record = nullptr;
    if (type < 0 || type >= kRecordTypes)
        return ERRORCODE_TypeOutOfRange;
    if (!m_creators[type])
        return ERRORCODE_NoCreator;
    return m_creators[type](number, static_cast<WORD>(type), this, creationArgument, entrySlot, record);
}

ERRORCODE CRecordDatabase::Open(BOOL check, BOOL reset)
{
    m_memos.clear();
    ERRORCODE err = m_device->Tell(&m_base);
    // The reset clears the user count and every holder count: only a program that holds the file
    // alone may make it, or it would take the others off the count while they work.
    const BOOL readOnly = err == 0 && m_device->IsReadOnly();
    if (err == 0 && ((IsShared() && !m_device->HeldExclusively()) || readOnly))
        reset = FALSE;
    // A file that may not be written is read as it stands (a change left unfinished in it is read
    // through its journal).
    if (err == 0 && !IsShared() && !readOnly)
        err = m_device->StartTransaction();
    if (err == 0)
        err = m_file.Open(check, reset);
    if (err == 0)
        err = m_index.Open(check, reset);
    if (err == 0 && check)
        err = m_file.CheckChain(reset);
    if (err)
        return err;
    m_open = TRUE;
    m_left = FALSE;
    return 0;
}

ERRORCODE CRecordDatabase::AddUser()
{
    ERRORCODE err = m_file.AddUser();
    if (err == 0 && m_file.IsUserRegistered())
        m_left = FALSE;
    return err;
}

ERRORCODE CRecordDatabase::Flush(BOOL removeUser)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    // A shared file has its headers written at every step: one that left has nothing more to
    // write, and must not open the file again (it would keep others from their lone open).
    if (m_left)
        return 0;
    ERRORCODE err = m_device->Seek(m_base, 0);
    if (err == 0)
        err = m_file.FlushHeader();
    if (err == 0)
        err = m_index.FlushHeader();
    const BOOL leaving = removeUser && m_file.IsUserRegistered();
    if (err == 0 && removeUser)
        err = m_file.RemoveUser();
    // Through to the file: a caller may copy or commit it next.
    ERRORCODE flushed = m_device->Flush();
    if (err == 0 && leaving) {
        // Off the count: only now may the file go, which Close left open for this.
        flushed = flushed ? flushed : m_file.CloseDevice();
        m_left = TRUE;
    }
    return err ? err : flushed;
}

ERRORCODE CRecordDatabase::Close()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    m_memos.clear();
    ERRORCODE err = m_index.WriteAll();
    // Holds whose release met a busy lock record end with the program's use of the file (only
    // a shared file has them).
    ERRORCODE released = IsShared() ? m_index.EndPendingReleases() : 0;
    ERRORCODE settled = m_file.SettleOwedReleases(CDatabaseFile::s_releaseSharedAttempts);
    // A program counted among the users keeps the file until Flush has taken it off the count:
    // a file closed before that lets another program's lone open reset the count it is still in,
    // and its leaving then takes off one that is not its own.
    ERRORCODE closed = m_file.IsUserRegistered() ? 0 : m_file.CloseDevice();
    return err ? err : released ? released : settled ? settled : closed;
}

ERRORCODE CRecordDatabase::NewRecord(int16_t type, LPARAM creationArgument, CDatabaseRecord** record)
{
    *record = nullptr;
    if (!m_open)
        return ERRORCODE_NotOpen;
    if (type < 0 || type >= kRecordTypes)
        return ERRORCODE_TypeOutOfRange;
    if (!m_creators[type])
        return ERRORCODE_NoCreator;  // before an entry is taken, so none is left behind
    BeginOperation();
    // The entry comes locked with its number, so that no step of another program between the
    // two can make the new entry unreachable.
    LONG number = 0;
    CIndexSlot slot;
    ERRORCODE err = m_index.NewRecordNumber(static_cast<WORD>(type), &number, &slot);
    if (err) {
        m_file.SetExclusive(FALSE);
        return err;
    }
    CDatabaseRecord* object = nullptr;
    // A shared file's header stays held from the record's block to its lock, so that a failure
    // on the way can always give the block back: nothing else is left to be refused.
    BOOL headerHeld = FALSE;
    err = CallCreator(type, number, creationArgument, &slot.Stored().m_position, &object);
    if (err == 0) {
        m_index.SetObject(slot, object);
        if (IsShared()) {
            err = m_file.AcquireHeader();
            headerHeld = err == 0;
            if (err == 0)
                err = object->WriteObject(&slot.Stored().m_position);
            slot.m_block->m_changed = TRUE;
        }
    }
    if (err == 0)
        err = object->LockExclusive();
    if (headerHeld) {
        if (err && object->m_position != 0 && m_file.FreeBlock(object->m_position) == 0)
            object->m_position = 0;
        const ERRORCODE released = m_file.ReleaseHeader();
        err = err ? err : released;
    }
    if (err) {
        if (object) {
            object->UnlockAll();
            if (object->m_position != 0) {
                // Only a header write that failed after the lock leaves a block to give back.
                ERRORCODE freed = ERRORCODE_Busy;
                for (int16_t attempt = 0; attempt < s_unlockAttempts && freed == ERRORCODE_Busy; ++attempt)
                    freed = m_file.FreeBlock(object->m_position);
                object->m_position = 0;
            }
        }
        slot.Stored().m_position = 0;
        m_index.AbandonEntry(slot);
        delete object;
        m_file.SetExclusive(FALSE);
        return err;
    }
    object->m_changed = TRUE;
    m_memos.erase(number);  // a number used again knows nothing of the record it was
    m_index.MarkEntryChanged(number);  // listed for the write-back
    *record = object;
    m_file.SetExclusive(FALSE);
    m_index.TrimCache();
    return 0;
}

CDatabaseRecord* CRecordDatabase::NewRecord(int16_t type, LPARAM creationArgument)
{
    CDatabaseRecord* record = nullptr;
    m_lastError = NewRecord(type, creationArgument, &record);
    return record;
}

CDatabaseRecord* CRecordDatabase::LockRecord(LONG number, ERRORCODE* error, int16_t expectedType, BOOL readOnly)
{
    ERRORCODE err = m_open ? 0 : ERRORCODE_NotOpen;
    CDatabaseRecord* object = nullptr;
    if (err == 0) {
        BeginOperation();
        CIndexSlot slot;
        err = m_index.LockEntry(number, &slot, readOnly);
        if (err == 0) {
            if (expectedType != -1 && slot.Stored().m_type != static_cast<WORD>(expectedType))
                err = ERRORCODE_WrongType;
            if (err == 0 && !slot.Object()) {
                CDatabaseRecord* created = nullptr;
                err = CallCreator(static_cast<int16_t>(slot.Stored().m_type), number, 0, &slot.Stored().m_position,
                                  &created);
                if (err == 0) {
                    err = created->ReadObject(slot.Stored().m_position);
                    if (err)
                        delete created;
                    else
                        m_index.SetObject(slot, created);
                }
            }
            if (err == 0) {
                object = slot.Object();
                err = readOnly ? object->LockShared() : object->LockExclusive();
                if (err)
                    object = nullptr;
            }
            if (err)
                m_index.UnlockSlot(slot, readOnly);
        }
        m_file.SetExclusive(FALSE);
        if (object)
            m_index.TrimCache();
    }
    if (error)
        *error = err;
    return object;
}

ERRORCODE CRecordDatabase::UnlockRecord(CDatabaseRecord* record, BOOL readOnly)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    BeginOperation();
    ERRORCODE err = ERRORCODE_Busy;
    for (int16_t attempt = 0; attempt < s_unlockAttempts && err == ERRORCODE_Busy; ++attempt)
        err = m_index.UnlockEntry(record->GetNumber(), readOnly, TRUE);
    m_file.SetExclusive(FALSE);
    return err;
}

ERRORCODE CRecordDatabase::MarkRecordChanged(CDatabaseRecord* record)
{
    return m_index.MarkEntryChanged(record->GetNumber());
}

ERRORCODE CRecordDatabase::DeleteRecord(CDatabaseRecord* record)
{
    // Like every step, it ends exclusive use once nothing is held any more: the lock of the
    // record it deletes may have been what kept it going.
    BeginOperation();
    ERRORCODE err = record->LockExclusive();
    if (err == 0) {
        err = m_index.FreeEntry(record->GetNumber(), static_cast<int16_t>(record->m_type), TRUE);
        if (err) {
            record->UnlockExclusive();
        } else {
            const LONG number = record->GetNumber();
            record->UnlockAll();
            record->OnDelete();
            delete record;
            m_memos.erase(number);
        }
    }
    m_file.SetExclusive(FALSE);
    return err;
}

ERRORCODE CRecordDatabase::DeleteRecordByNumber(LONG number, int16_t type)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = LockRecord(number, &err, type, FALSE);
    if (!record)
        return err;
    err = DeleteRecord(record);
    if (err)
        UnlockRecord(record, FALSE);
    return err;
}

LONG CRecordDatabase::DuplicateRecord(LONG number, CRecordDatabase* target, ERRORCODE* error)
{
    if (number == 0)
        return 0;
    if (std::find(m_duplicating.begin(), m_duplicating.end(), number) != m_duplicating.end()) {
        if (error)
            *error = ERRORCODE_BadChain;
        return 0;
    }
    m_duplicating.push_back(number);
    struct Done {
        std::vector<LONG>& numbers;
        ~Done() { numbers.pop_back(); }
    } done{m_duplicating};
    ERRORCODE err = 0;
    LONG copyNumber = 0;
    CDatabaseRecord* source = LockRecord(number, &err, -1, FALSE);
    if (source) {
        CDatabaseRecord* copy = source->Duplicate(target, &err);
        if (copy) {
            if (err == 0) {
                copyNumber = copy->GetNumber();
                ReleaseRecord(copy, FALSE);
            } else {
                // A half-made copy would stay behind unnamed.
                DeleteLockedRecord(copy);
            }
        }
        ReleaseRecord(source, FALSE);
    }
    if (error)
        *error = err;
    return copyNumber;
}

ERRORCODE CRecordDatabase::SetDevice(CStorageDevice* device)
{
    if (m_open)
        return ERRORCODE_Busy;
    m_device = device;
    m_file.SetDevice(device);
    return m_index.SetDevice(device);
}
