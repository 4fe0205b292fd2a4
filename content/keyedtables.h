// Tables over keyed files: the key objects, the keyed table and the content table.
//
// The content table (".CDR" keyed, index 1; ".CDT" data file) has one record per file the
// collection knows: key = the file reference, record id = the position of its stored content
// in ".CDT", data = 10 bytes (item number, file time, storage kind: 1 stored in the catalogue,
// 2 only referenced), little-endian.
// Threads: one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "content/cindexfile.h"
#include "content/datatables.h"
#include "content/recordbuffer.h"

class CCatalogueKey {
public:
    virtual ~CCatalogueKey() = default;
    virtual const CString& GetKey() const { return m_key; }
    virtual uint32_t GetId() const = 0;
    virtual void SetKey(const char* key) { m_key = key ? key : ""; }
    virtual void SetId(uint32_t id) = 0;

    CRecordBuffer& GetBuffer() { return m_buffer; }

protected:
    CString m_key;
    CRecordBuffer m_buffer;
};

class CContentKey : public CCatalogueKey {
public:
    static constexpr uint16_t Stored = 1;
    static constexpr uint16_t Referenced = 2;
    static constexpr int DataSize = 10;

    CContentKey() { m_buffer.Attach(m_data, DataSize); }

    uint32_t GetId() const override { return m_id; }
    void SetId(uint32_t id) override { m_id = id; }

    uint32_t GetItemNumber() const;
    void SetItemNumber(uint32_t number);
    uint32_t GetFileTime() const;
    void SetFileTime(uint32_t time);
    uint16_t GetKind() const;
    void SetKind(uint16_t kind);

private:
    uint32_t m_id = 0;
    uint8_t m_data[DataSize] = {};
};

class CKeyedTable {
public:
    static constexpr int16_t OnlyGreater = -1006;

    virtual ~CKeyedTable() = default;
    void SetFile(CCIndexFile* file) { m_file = file; }
    CCIndexFile* GetFile() const { return m_file; }

    // Finds the key (in index 1); 0 found, -1006 when only a greater key was (and that was
    // accepted), -4 when the file is not open, -27 not found.
    virtual int16_t Lookup(CCatalogueKey& key, BOOL readData, BOOL acceptGreater);
    // The found record's data into the current key's buffer.
    virtual int16_t ReadData();
    virtual int16_t Write(CCatalogueKey& key);
    // Deletes the record found last.
    virtual int16_t Delete();

    BOOL IsFound() const { return m_found; }
    CCatalogueKey* GetCurrentKey() const { return m_current; }

protected:
    CCIndexFile* m_file = nullptr;
    CCatalogueKey* m_current = nullptr;
    BOOL m_found = FALSE;
};

class CContentTable : public CKeyedTable {
public:
    static constexpr int16_t AlreadyPresent = -1003;

    void Bind(CCIndexFile* keyed, CStorageDevice* data)
    {
        SetFile(keyed);
        m_stream.SetStorage(data);
    }
    void SetFreeList(CFreeSpaceList* list) { m_stream.SetFreeList(list); }

    // Adds the key; with a record of storage kind 1 the record is written to the data file
    // first. -1003 when the key is there already.
    virtual int16_t Add(CContentKey& key, const CContentRecord* record);
    // Looks the key up; with a record and stored content, reads the content's header.
    virtual int16_t Find(CContentKey& key, CContentRecord* record);
    // Deletes the found key, and its stored content with it.
    int16_t DeleteContent();

    // A file's bytes, stored in the catalogue and packed or not, by its file reference: 0, or
    // the lookup's error, -27 when nothing is stored for it or its stored bytes are damaged.
    int16_t ReadContent(const char* fileReference, std::vector<uint8_t>& bytes);
    // Stores a file's bytes (packed when asked and smaller) under its file reference.
    int16_t AddContent(const char* fileReference, const uint8_t* bytes, uint32_t size, BOOL compress,
                       uint32_t itemNumber, uint32_t fileTime);

    uint32_t GetFoundId() const { return m_foundId; }
    CRecordDataStream& GetStream() { return m_stream; }

private:
    CRecordDataStream m_stream;
    uint32_t m_foundId = 0;
};
