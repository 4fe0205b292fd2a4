// What the application reads of a collection's catalogue: its content table opened on demand
// and shared, an item looked up by its key text (selector 1) with the fixed part of its stored
// data (expanded size, stored size, compressed flag), the stored bytes read, and an item's
// number found by its name.
// Threads: one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "content/cataloguefiles.h"
#include "content/keyedtables.h"

// The key of an item: its text, number and how it is looked up.
class CCatalogItemKey {
public:
    static constexpr int16_t ByKeyText = 1;

    virtual ~CCatalogItemKey() = default;
    virtual const CString& GetKeyText() const { return m_text; }
    virtual int32_t GetItemNumber() const { return m_itemNumber; }
    virtual void SetKeyText(const char* text) { m_text = text ? text : ""; }
    virtual void SetItemNumber(int32_t number) { m_itemNumber = number; }
    virtual void SetSelector(int16_t selector) { m_selector = selector; }
    virtual int16_t GetSelector() const { return m_selector; }

private:
    CString m_text;
    int32_t m_itemNumber = 0;
    int16_t m_selector = ByKeyText;
};

// An item's stored data: the content record, whose 10-byte header is the fixed part.
class CCatalogItemData : public CContentRecord {
public:
    uint32_t GetExpandedSize() const { return m_fullSize; }
    BOOL IsCompressed() const { return m_kind != StoredAsIs; }
    CRecordBuffer* CreateNew() const override { return new CCatalogItemData; }
};

class CCollectionCatalogue {
public:
    // basePath: the collection's directory and base name, without extension.
    CCollectionCatalogue(const char* basePath, UINT mode, BOOL user);

    // Opens the content table (again for each user); 0, or -4 when its files cannot be opened.
    int16_t Open();
    void Release();
    BOOL IsOpen() const { return m_files.GetUseCount(CCatalogueFiles::ContentTable) > 0; }

    // 0 when found: the key's item number and the data's fixed part are filled in. -2 for a
    // selector other than 1, -4 when not open, -27 when not there.
    int16_t Lookup(CCatalogItemKey& key, CCatalogItemData& data);
    // The stored bytes of the item looked up last into the data record.
    int16_t ReadItemData(CCatalogItemData& data);
    // 0 with the item's number when the catalogue holds an item of that name.
    int16_t FindItemByName(const char* name, int32_t& itemNumber);
    // The item's bytes, expanded when stored packed.
    int16_t ReadItem(const char* name, std::vector<uint8_t>& bytes);

    CCatalogueFiles& GetFiles() { return m_files; }
    CContentTable& GetContentTable() { return m_content; }

private:
    CCatalogueFiles m_files;
    CContentTable m_content;
};
