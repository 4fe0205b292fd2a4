// The CD graphics cache file: a record database of its own that keeps copies of graphic
// files, found by a key and a name. When a new file would make the database file pass its
// maximum size, the whole cache is emptied and the file added again.
//
// Record types:
//   1 name record   element array (u16 count, then the entries) of 10-byte entries:
//                   i32 file data record number, i16 name hash, i32 last-use time (seconds
//                   since 1970); sorted by hash (unsigned), then by name bytes
//   2 directory     element array of 6-byte slots: i16 key, i32 name record number, in the
//                   order added; always record number 1
//   3 file data     the cached file (storage/filedatarecord.h); its name is the lookup name
// Deleting a directory deletes its name records; deleting a name record deletes its files.
#pragma once

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/elementarray.h"
#include "storage/recorddatabase.h"

class CStorageFile;

// The 16-bit name hash: h = 2h + c (c taken as a signed byte), plus 1 when the old top
// bit was clear.
uint16_t HashName(const char* text);

// A record stored as one element array.
class CElementArrayRecord : public CDatabaseRecord {
public:
    CElementArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, WORD elementSize)
        : CDatabaseRecord(number, database, type, slot), m_elements(elementSize)
    {}

    ERRORCODE Read(CStorageDevice* device) override { return m_elements.Read(device); }
    ERRORCODE Write(CStorageDevice* device) override { return m_elements.Write(device); }
    LONG GetStoredSize(CStorageDevice*) override { return m_elements.GetStoredSize(); }

protected:
    CElementArray m_elements;
};

class CCacheNameRecord : public CElementArrayRecord {
public:
    static constexpr WORD kType = 1;
    static constexpr WORD kEntrySize = 10;
    // An entry: the file data record, the name hash, the last use.
    static constexpr int kFileOffset = 0;
    static constexpr int kHashOffset = 4;
    static constexpr int kLastUseOffset = 6;

    CCacheNameRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CElementArrayRecord(number, database, type, slot, kEntrySize)
    {}
    void OnDelete() override;

    // 0 with the file data record's number (and its last use set to now), -20 when the name
    // is not listed, or the error of locking an entry's file.
    ERRORCODE Lookup(const char* name, LONG* number);
    // Adds a copy of the named file (an existing entry is answered as it is).
    ERRORCODE AddFile(const char* name, LONG* number);

    WORD GetCount() const { return m_elements.GetCount(); }
    LONG GetFileNumber(int index) const;
    uint16_t GetHash(int index) const;
    LONG GetLastUse(int index) const;

private:
    int Compare(uint16_t hash, const char* name, int index, ERRORCODE* error);

    int m_lastIndex = -1;
    int m_lastSign = 0;
};

class CCacheDirectoryRecord : public CElementArrayRecord {
public:
    static constexpr WORD kType = 2;
    static constexpr WORD kSlotSize = 6;
    // A slot: the key, then the name record.
    static constexpr int kKeyOffset = 0;
    static constexpr int kNamesOffset = 2;

    CCacheDirectoryRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CElementArrayRecord(number, database, type, slot, kSlotSize)
    {}
    void OnDelete() override;

    // The name record of the key, or 0.
    LONG FindKey(int16_t key) const;
    // The key's name record, made (and listed) when there is none.
    ERRORCODE FindOrCreateKey(int16_t key, LONG* number);
    WORD GetCount() const { return m_elements.GetCount(); }
};

class CGraphicCacheDatabase : public CRecordDatabase {
public:
    static constexpr LONG kDirectoryNumber = 1;
    static constexpr WORD kFileType = 3;

    explicit CGraphicCacheDatabase(CStorageDevice* device);

    // The base's, then the directory record.
    ERRORCODE CreateNew(LONG base) override;
    // Empties the database file and makes a fresh directory; -1 (and the database no longer
    // open) when that fails.
    ERRORCODE RemoveAll() override;

    // With check, a database file that already reaches the maximum is emptied.
    ERRORCODE SetMaxSize(LONG size, BOOL check);
    LONG GetMaxSize() const { return m_maxSize; }

    ERRORCODE FindFile(const char* name, int16_t key, LONG* number);
    // Adds a copy of the named file; a full cache is emptied and the add tried once more.
    ERRORCODE AddEntry(const char* name, int16_t key, LONG* number = nullptr);
    // Opens the cached copy into file (a storage file without a name of its own); the lock
    // on the copy ends when the file is closed.
    ERRORCODE OpenFile(const char* name, int16_t key, CStorageFile* file);

private:
    ERRORCODE AddOnce(const char* name, int16_t key, LONG* number);

    LONG m_maxSize = 0x7FFFFFFF;
};
