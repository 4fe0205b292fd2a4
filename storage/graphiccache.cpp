/*
 * Stores copies of files in a record database and finds them in two steps: the directory record
 * turns a key into a name record, whose sorted entries turn a name into a file data record number.
 * Lookups lock directory and name record read-only, while adding locks them for writing and
 * creates what is absent. Adding relies on the preceding search, which leaves behind the position
 * where it ended. When an add reports a full database, everything is removed and the add is
 * repeated once.
 */
#include "storage/graphiccache.h"

#include <cstring>
#include <ctime>

#include "storage/byteorder.h"
#include "storage/filedatarecord.h"
#include "storage/storagedevice.h"
#include "storage/storagefile.h"

namespace {

LONG Now()
{
    // A failed clock reading is stored as time 0.
    std::time_t now = std::time(nullptr);
    return now == static_cast<std::time_t>(-1) ? 0 : static_cast<LONG>(now);
}

int CompareBytes(const char* a, const char* b)
{
    // A null name compares like an empty one, and the result is reduced to -1, 0 or 1.
    int c = std::strcmp(a ? a : "", b ? b : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

uint16_t HashName(const char* text)
{
    uint16_t h = 0;
    for (const char* p = text; p && *p; ++p) {
        bool topClear = (h & 0x8000) == 0;
        // Characters count as signed whatever the compiler's char is, so the hash is the same on
        // each platform. For "AB" it goes from 0 to 2 * 0 + 65 + 1 = 66, then to 2 * 66 + 66 + 1 =
        // 199.
        h = static_cast<uint16_t>(2 * h + static_cast<int8_t>(*p) + (topClear ? 1 : 0));
    }
    return h;
}

// ---- name records --------------------------------------------------------------------

LONG CCacheNameRecord::GetFileNumber(int index) const
{
    const BYTE* entry = static_cast<const BYTE*>(m_elements.GetAt(index));
    return entry ? GetLong(entry + kFileOffset) : 0;
}

uint16_t CCacheNameRecord::GetHash(int index) const
{
    const BYTE* entry = static_cast<const BYTE*>(m_elements.GetAt(index));
    return entry ? GetWord(entry + kHashOffset) : 0;
}

LONG CCacheNameRecord::GetLastUse(int index) const
{
    const BYTE* entry = static_cast<const BYTE*>(m_elements.GetAt(index));
    return entry ? GetLong(entry + kLastUseOffset) : 0;
}

void CCacheNameRecord::OnDelete()
{
    for (int i = 0; i < m_elements.GetCount(); ++i)
        m_database->DeleteRecordByNumber(GetFileNumber(i), CGraphicCacheDatabase::kFileType);
}

// Orders a name against one entry. Entries hold no name, so only equal hashes cost a lock on the
// file data record to read it. A failure returns 0, the same as a match, so the caller must test
// error before trusting the sign.
int CCacheNameRecord::Compare(uint16_t hash, const char* name, int index, ERRORCODE* error)
{
    uint16_t entryHash = GetHash(index);
    if (hash != entryHash)
        return hash < entryHash ? -1 : 1;
    ERRORCODE err = 0;
    CDatabaseRecord* file = m_database->LockRecord(GetFileNumber(index), &err, CGraphicCacheDatabase::kFileType, TRUE);
    if (!file) {
        *error = err ? err : ERRORCODE_Unexpected;
        return 0;
    }
    int sign = CompareBytes(name, static_cast<CFileDataRecord*>(file)->GetName());
    ReleaseRecordReadOnly(file);
    return sign;
}

ERRORCODE CCacheNameRecord::Lookup(const char* name, LONG* number)
{
    // AddFile reads these two after a miss, so they are reset on each search; -1 means no entry
    // was probed.
    m_lastIndex = -1;
    m_lastSign = 0;
    if (m_elements.GetCount() == 0)
        return ERRORCODE_NotFound;
    const uint16_t hash = HashName(name);
    int low = 0;
    int high = m_elements.GetCount() - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        ERRORCODE err = 0;
        int sign = Compare(hash, name, middle, &err);
        if (err)
            return err;
        // Records each probe; the last one is next to the place where the name belongs. With
        // hashes 10, 20 and 30, a search for 25 ends at index 2 with sign -1, and one for 35 at
        // index 2 with sign 1.
        m_lastIndex = middle;
        m_lastSign = sign;
        if (sign == 0) {
            // The last use is kept in memory only: nothing reads it back.
            PutLong(static_cast<BYTE*>(m_elements.GetAt(middle)) + kLastUseOffset, Now());
            *number = GetFileNumber(middle);
            return ERRORCODE_None;
        }
        if (sign < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return ERRORCODE_NotFound;
}

ERRORCODE CCacheNameRecord::AddFile(const char* name, LONG* number)
{
    // Only a clean miss goes on to add; a hit returns the existing number, and other errors are
    // passed back.
    ERRORCODE err = Lookup(name, number);
    if (err != ERRORCODE_NotFound)
        return err;
    // Inserts before the last probe, or after it when the name sorts higher, which keeps the order
    // the binary search depends on. In the example of Lookup, 25 goes to index 2 and 35 to index
    // 3.
    int index = m_lastIndex < 0 ? 0 : m_lastIndex + (m_lastSign > 0 ? 1 : 0);

    auto* cache = static_cast<CGraphicCacheDatabase*>(m_database);
    // The limit applies to the file only while the new record is made. It is lifted again before
    // the error is tested, so a failed add does not leave it in force.
    cache->File().m_maxSize = cache->GetMaxSize();
    CDatabaseRecord* file = nullptr;
    err = cache->NewRecord(CGraphicCacheDatabase::kFileType, reinterpret_cast<LPARAM>(name), &file);
    cache->File().m_maxSize = 0x7FFFFFFF;
    if (err)
        return err;

    BYTE entry[kEntrySize];
    // Taken while the record is still locked, since the pointer is not to be used after the
    // release.
    const LONG fileNumber = file->GetNumber();
    PutLong(entry + kFileOffset, fileNumber);
    PutWord(entry + kHashOffset, HashName(name));
    PutLong(entry + kLastUseOffset, Now());
    ReleaseRecord(file, TRUE);
    err = m_elements.InsertAt(entry, index);
    if (err) {
        // Without its entry the copy could not be found by name, so it is deleted again.
        cache->DeleteRecordByNumber(fileNumber, CGraphicCacheDatabase::kFileType);
        return err;
    }
    ::MarkRecordChanged(this);
    *number = fileNumber;
    return ERRORCODE_None;
}

// ---- the directory -------------------------------------------------------------------

void CCacheDirectoryRecord::OnDelete()
{
    for (int i = 0; i < m_elements.GetCount(); ++i)
        m_database->DeleteRecordByNumber(GetLong(static_cast<const BYTE*>(m_elements.GetAt(i)) + kNamesOffset),
                                         CCacheNameRecord::kType);
}

LONG CCacheDirectoryRecord::FindKey(int16_t key) const
{
    for (int i = 0; i < m_elements.GetCount(); ++i) {
        const BYTE* slot = static_cast<const BYTE*>(m_elements.GetAt(i));
        // Narrowed back to signed before comparing: key -1 is stored as 0xFFFF, and 65535 would
        // not equal -1.
        if (static_cast<int16_t>(GetWord(slot + kKeyOffset)) == key)
            return GetLong(slot + kNamesOffset);
    }
    return 0;
}

ERRORCODE CCacheDirectoryRecord::FindOrCreateKey(int16_t key, LONG* number)
{
    *number = FindKey(key);
    if (*number)
        return ERRORCODE_None;
    // The name record is created and released first and then listed in the directory. If listing
    // fails it is deleted, so no unlisted record stays behind.
    CDatabaseRecord* names = nullptr;
    ERRORCODE err = m_database->NewRecord(CCacheNameRecord::kType, 0, &names);
    if (err)
        return err;
    const LONG created = names->GetNumber();
    ReleaseRecord(names, TRUE);
    BYTE slot[kSlotSize];
    PutWord(slot + kKeyOffset, static_cast<uint16_t>(key));
    PutLong(slot + kNamesOffset, created);
    err = m_elements.InsertAt(slot, m_elements.GetCount());
    if (err) {
        m_database->DeleteRecordByNumber(created, CCacheNameRecord::kType);
        return err;
    }
    ::MarkRecordChanged(this);
    *number = created;
    return ERRORCODE_None;
}

// ---- the cache database --------------------------------------------------------------

CGraphicCacheDatabase::CGraphicCacheDatabase(CStorageDevice* device) : CRecordDatabase(device, FALSE)
{
    RegisterCreator(CCacheDirectoryRecord::kType, &CreateRecordOf<CCacheDirectoryRecord>);
    RegisterCreator(CCacheNameRecord::kType, &CreateRecordOf<CCacheNameRecord>);
    RegisterCreator(kFileType, &CFileDataRecord::Create);
}

ERRORCODE CGraphicCacheDatabase::CreateNew(LONG base)
{
    ERRORCODE err = CRecordDatabase::CreateNew(base);
    if (err)
        return err;
    // Has to be the first record created, because FindFile and AddOnce lock the directory by the
    // fixed number 1.
    CDatabaseRecord* directory = NewRecord(CCacheDirectoryRecord::kType, 0);
    if (!directory)
        return m_lastError;
    return ReleaseRecord(directory, TRUE);
}

ERRORCODE CGraphicCacheDatabase::RemoveAll()
{
    ERRORCODE err = CRecordDatabase::RemoveAll();
    CDatabaseRecord* directory = err == 0 ? NewRecord(CCacheDirectoryRecord::kType, 0) : nullptr;
    if (!directory) {
        // Without a directory no key can be resolved, so the database counts as closed.
        m_open = FALSE;
        return -1;
    }
    return ReleaseRecord(directory, TRUE);
}

ERRORCODE CGraphicCacheDatabase::SetMaxSize(LONG size, BOOL check)
{
    m_maxSize = size;
    if (!check)
        return ERRORCODE_None;
    int32_t length = 0;
    ERRORCODE err = m_device->GetLength(&length);
    if (err)
        return err;
    // Reaching the limit exactly is enough: a maximum of 1000000 with a file of 1000000 bytes
    // empties the cache.
    return m_maxSize <= length ? RemoveAll() : ERRORCODE_None;
}

ERRORCODE CGraphicCacheDatabase::FindFile(const char* name, int16_t key, LONG* number)
{
    ERRORCODE err = 0;
    auto* directory =
        static_cast<CCacheDirectoryRecord*>(LockRecord(kDirectoryNumber, &err, CCacheDirectoryRecord::kType, TRUE));
    if (!directory)
        return err;
    LONG namesNumber = directory->FindKey(key);
    // Preset for a key that has no name record; otherwise the lock or the lookup decides the
    // result.
    err = ERRORCODE_NotFound;
    if (namesNumber) {
        auto* names = static_cast<CCacheNameRecord*>(LockRecord(namesNumber, &err, CCacheNameRecord::kType, TRUE));
        if (names) {
            err = names->Lookup(name, number);
            ReleaseRecordReadOnly(names);
        }
    }
    ReleaseRecordReadOnly(directory);
    return err;
}

ERRORCODE CGraphicCacheDatabase::AddOnce(const char* name, int16_t key, LONG* number)
{
    ERRORCODE err = 0;
    auto* directory =
        static_cast<CCacheDirectoryRecord*>(LockRecord(kDirectoryNumber, &err, CCacheDirectoryRecord::kType, FALSE));
    if (!directory)
        return err;
    LONG namesNumber = 0;
    err = directory->FindOrCreateKey(key, &namesNumber);
    if (err == 0) {
        auto* names = static_cast<CCacheNameRecord*>(LockRecord(namesNumber, &err, CCacheNameRecord::kType, FALSE));
        if (names) {
            err = names->AddFile(name, number);
            ReleaseRecord(names);
        }
    }
    // The name record is released before its directory, and both before AddEntry may empty the
    // database. An error from the add takes precedence over one from this release.
    ERRORCODE released = ReleaseRecord(directory);
    return err ? err : released;
}

ERRORCODE CGraphicCacheDatabase::AddEntry(const char* name, int16_t key, LONG* number)
{
    LONG added = 0;
    ERRORCODE err = AddOnce(name, key, &added);
    // Tried again only once: a file too large even for an empty cache returns the second error,
    // with the earlier entries already gone.
    if (err == ERRORCODE_Full) {
        err = RemoveAll();
        if (err == 0)
            err = AddOnce(name, key, &added);
    }
    // The caller's number is written only on success and may be null.
    if (err == 0 && number)
        *number = added;
    return err;
}

ERRORCODE CGraphicCacheDatabase::OpenFile(const char* name, int16_t key, CStorageFile* file)
{
    LONG number = 0;
    ERRORCODE err = FindFile(name, key, &number);
    if (err)
        return err;
    // FindFile gives back a number without a lock, so the file record is locked here. No release
    // follows, because the opened file needs the lock.
    auto* record = static_cast<CFileDataRecord*>(LockRecord(number, &err, kFileType, TRUE));
    if (!record)
        return err;
    return record->OpenSubfile(file, TRUE);
}
