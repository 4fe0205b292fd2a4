// A document's merge data: the field-list record (type 12) with the smart fields that text can
// name by id (a merge-field character is 0xE000 + id), and the counted-list record (type 13)
// with the merge selection of an address book.
//
// Field-list record, stored form (little-endian; texts are a u16 length counting the
// terminating zero, the characters and the zero, length 0 for none):
//   u16 6, then i16 item count, i16 reserved, i16 record version (3)
//   per item: u16 8, then i16 flag, i16 field id, i16 reserved, i16 item version;
//             name, second text, and the category only when the item version is 3
// An item of version 2 reads with the category "Address" and becomes version 3.
//
// Counted-list record, stored form:
//   u16 8, then i16 n, i16 reserved, i16 reserved, i16 record version (3)
//   (n + 1) x i32: element 0 is n, then the n numbers (one 16-bit transfer: n below 16383)
//   address book path, field name
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/collections.h"
#include "storage/databaserecord.h"
#include "storage/namedrecord.h"

class CSmartField {
public:
    static constexpr uint16_t kBlockSize = 8;
    // The block's fields (see above).
    static constexpr int kFlagOffset = 0;
    static constexpr int kIdOffset = 2;
    static constexpr int kReservedOffset = 4;
    static constexpr int kVersionOffset = 6;

    virtual ~CSmartField() = default;
    // Flag, reserved word and the three texts; the id and version stay.
    virtual ERRORCODE CopyFrom(const CSmartField& source);

    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    LONG GetStoredSize(CStorageDevice* device) const;

    int16_t m_flag = 1;
    int16_t m_id = 0;
    int16_t m_reserved = 0;
    int16_t m_version = 1;
    CStoredText m_name;
    CStoredText m_secondText;
    CStoredText m_category;
};

class CSmartFieldList {
public:
    CSmartFieldList() = default;
    ~CSmartFieldList() { RemoveAll(); }
    CSmartFieldList(const CSmartFieldList&) = delete;
    CSmartFieldList& operator=(const CSmartFieldList&) = delete;

    int GetCount() const { return m_items.GetSize(); }
    CSmartField* GetAt(int index) const { return static_cast<CSmartField*>(m_items.GetAt(index)); }
    CSmartField* FindById(int16_t id) const;
    // Case matters; the system's string comparison decides.
    CSmartField* FindByName(const char* name) const;
    // The smallest id from 1 that no item has; 0 when none is left.
    int16_t NewId() const;
    CSmartField* Add(const char* name, const char* secondText) { return InsertAt(GetCount(), name, secondText); }
    // An item of that name is answered unchanged; none when no id is left or memory runs out.
    CSmartField* InsertAt(int index, const char* name, const char* secondText);
    void RemoveByName(const char* name);
    void RemoveAt(int index);
    void RemoveAll();
    void Copy(const CSmartFieldList& other);
    // Appends an item the list takes over.
    void Append(CSmartField* item);
    // The id in `to` of the field that has the id in `from`, added to `to` when missing; 0 when
    // `from` has no such field.
    static int16_t MapFieldId(int16_t id, const CSmartFieldList& from, CSmartFieldList& to);

private:
    CPtrArray m_items;
};

class CSmartFieldListRecord : public CDatabaseRecord {
public:
    static constexpr int16_t kType = 12;
    static constexpr uint16_t kBlockSize = 6;
    // The block's fields (see above).
    static constexpr int kCountOffset = 0;
    static constexpr int kReservedOffset = 2;
    static constexpr int kVersionOffset = 4;

    CSmartFieldListRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    CSmartField* AddField(const char* name, const char* secondText);
    void RemoveField(int index);
    CSmartFieldList& GetList() { return m_list; }

    int16_t m_reserved = 0;
    int16_t m_version = 3;

private:
    CSmartFieldList m_list;
};

class CCountedListRecord : public CDatabaseRecord {
public:
    static constexpr int16_t kType = 13;
    static constexpr uint16_t kBlockSize = 8;
    // The block's fields (see above).
    static constexpr int kCountOffset = 0;
    static constexpr int kReservedOffset = 2;  // two words
    static constexpr int kVersionOffset = 6;
    static constexpr int kNumberSize = 4;
    // (n + 1) x 4 bytes go in one 16-bit transfer.
    static constexpr LONG kMaxNumbers = 0xFFFF / 4 - 1;

    CCountedListRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument);

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice* device) override;

    // ERRORCODE_Full when the numbers cannot be stored (more than kMaxNumbers).
    ERRORCODE SetNumbers(const LONG* numbers, LONG n);
    void Reset();
    // -1 does nothing.
    void RemoveAt(LONG index);
    // 0-based index of the first equal number; the count in element 0 never matches.
    LONG Find(LONG number) const;
    LONG GetCount() const { return static_cast<LONG>(m_elements.size()) - 1; }
    LONG GetNumber(LONG index) const { return m_elements[static_cast<size_t>(index) + 1]; }
    void ClearChangeFlags() { m_generalChanged = m_listChanged = m_pathChanged = m_fieldChanged = FALSE; }

    int16_t m_reserved[2] = {};
    int16_t m_version = 3;
    std::vector<LONG> m_elements{0};
    CStoredText m_path;
    CStoredText m_fieldName;
    // Kept in memory only, set by the address-book window.
    BOOL m_generalChanged = FALSE;
    BOOL m_listChanged = FALSE;
    BOOL m_pathChanged = FALSE;
    BOOL m_fieldChanged = FALSE;
};
