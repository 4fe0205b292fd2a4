// Threads: one thread only (the program-wide names are not locked).
// The document's smart-field (merge-field) engine: it holds the document's field-list record
// (type 12) and address-link record (type 13), turns merge characters into the texts the text
// engine lays out and draws, offers the field names of the books and of the Global names file,
// and keeps the current values of one recipient and of the sender, looked up by name.
//
// A field item's words, as the field list stores them:
//   kind        1 user-defined ("Standard"), 2 Address, 3 Sender, 4 Global
//   predefined  1 when a book or the Global names file supplied the field
//   source      3: the value is looked up as category ":" name in the current values;
//               1: the value stored in the item is used
// The record's blank-empty flag decides what an empty field shows: 0 (on screen) its name
// followed by "?", 1 (while printing or merging) nothing.
//
// Reading the address and sender books (their names and a record's values) belongs to the
// address-book engine; until it fills the names and values here, documents have only their
// own and the Global fields.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"
#include "storage/documentdatabase.h"

// The longest Global merge-field name.
constexpr int kMaxGlobalName = 126;

class CCountedListRecord;
class CSmartField;
class CSmartFieldList;
class CSmartFieldListRecord;

namespace smartfield {
constexpr WORD kFirstCode = 0xE000;  // names no field
constexpr int16_t kLastId = 0x1FFF;  // 0xE000 + 8191 is the last 16-bit code

enum Kind : int16_t { UserKind = 1, AddressKind = 2, SenderKind = 3, GlobalKind = 4 };
enum Source : int16_t { StoredValue = 1, LookedUpValue = 3 };

// The words of an item, by their place in the stored block.
int16_t GetKind(const CSmartField& item);
int16_t GetSource(const CSmartField& item);
int16_t GetPredefined(const CSmartField& item);
void SetKind(CSmartField& item, int16_t kind);
void SetSource(CSmartField& item, int16_t source);
void SetPredefined(CSmartField& item, int16_t predefined);
}  // namespace smartfield

// One copy for the whole program, kept from the first use to the program's end.
struct CSmartFieldGlobals {
    // The names read from a book, by the book's path, so a book is read once for all documents
    // (filled once the address books can be read).
    struct NameCache {
        CString m_path;
        std::vector<CString> m_names;
    };
    NameCache m_addressNames;
    NameCache m_senderNames;
    std::vector<CString> m_globalNames;
    const char* m_addressCategory = "Address";
    const char* m_senderCategory = "Sender";
    const char* m_globalCategory = "Global";
};
CSmartFieldGlobals& GetSmartFieldGlobals();

class CSmartFieldEngine : public CMergeFieldSource {
public:
    CSmartFieldEngine();
    // Releases both records.
    ~CSmartFieldEngine() override;
    CSmartFieldEngine(const CSmartFieldEngine&) = delete;
    CSmartFieldEngine& operator=(const CSmartFieldEngine&) = delete;

    // None for a code below 0xE000, for 0xE000 itself and for an id without an item; else
    // GetItemText of the item.
    const WORD* GetCodeText(WORD code) override;
    CDatabaseRecord* GetFieldListRecord() override;

    // The text an item shows, in the engine's buffer (valid until the next text request); an
    // empty value shows the name followed by "?" unless the blank-empty flag is set. None when
    // the buffer cannot be had.
    virtual const WORD* GetItemText(const CSmartField& item);
    // The stored value, or for a looked-up item the current value under its category and name
    // (empty when there is none).
    virtual CString GetItemValue(const CSmartField& item);
    // None without a field-list record.
    virtual CSmartFieldList* GetFieldList();
    virtual int GetFieldCount();
    // 0xE000 + the id of the item at the index; 0xE000 past the list or for an id that makes
    // no code.
    virtual WORD GetFieldCode(int index);

    virtual int GetAddressFieldCount();
    // Empty past the names.
    virtual CString GetAddressFieldName(int index);
    virtual const char* GetAddressCategory();
    // The value of the address name at the index; nothing happens past the names.
    virtual void SetAddressValueAt(int index, const char* value);
    virtual CString GetAddressValueAt(int index);
    // By full key (category ":" name); empty when absent.
    virtual CString GetAddressValue(const char* key);
    virtual void SetAddressValue(const char* key, const char* value);
    virtual void ClearAddressValues();

    virtual int GetSenderFieldCount();
    virtual CString GetSenderFieldName(int index);
    virtual const char* GetSenderCategory();
    virtual void SetSenderValueAt(int index, const char* value);
    virtual CString GetSenderValueAt(int index);
    virtual CString GetSenderValue(const char* key);
    virtual void SetSenderValue(const char* key, const char* value);
    virtual void ClearSenderValues();

    // Empty past the names.
    virtual CString GetGlobalFieldName(int index);
    // Reads the program-wide Global names from the string-list file
    // (controls/definitions/stringlistreader.h), each of 1 to kMaxGlobalName characters; a file
    // that cannot be read or parsed, or that holds a longer name, leaves the list empty and
    // answers 0, else 1.
    virtual BOOL LoadGlobalFieldNames(const char* path);
    virtual void ClearAllValues();
    // category ":" name
    virtual CString MakeFullName(const char* name, const char* category);
    // At most size - 1 characters, terminated (nothing for a size below 1).
    virtual void CopyListName(const char* name, char* buffer, int size);
    virtual void CopyLookupName(const char* name, char* buffer, int size);

    // Each keeps the one lock it is handed and releases the record held before. A record of
    // another type is released at once and none is kept.
    void SetFieldListRecord(CDatabaseRecord* record);
    void SetAddressLinkRecord(CDatabaseRecord* record);
    CCountedListRecord* GetAddressLinkRecord() const { return m_addressLink; }

    // The field-list record's blank-empty flag, 0 without a record. Setting it marks the record
    // changed; without a record nothing happens.
    int16_t GetBlankEmptyFields();
    void SetBlankEmptyFields(int16_t flag);
    void MarkFieldListChanged();

    // The names the address-book engine read from the linked book and from the sender book
    // (each sender name already starts with "Sender ").
    void SetAddressFieldNames(const std::vector<CString>& names) { m_addressNames = names; }
    void SetSenderFieldNames(const std::vector<CString>& names) { m_senderNames = names; }

    // Adds the address names, then the sender names, to the field list: an existing item of the
    // name keeps its id and source, a new one looks its value up; both become predefined fields
    // of the book's kind and category.
    void AddBookFields();
    // Adds the Global names: new or existing, the items become predefined Global fields that
    // show their stored values.
    void AddGlobalFields();

private:
    // The value key of the name at the index; empty past the names.
    CString KeyAt(const std::vector<CString>& names, int index, const char* category);
    void AddNamedFields(const std::vector<CString>& names, int16_t kind, const char* category, BOOL globals);

    CSmartFieldListRecord* m_fieldList = nullptr;
    CCountedListRecord* m_addressLink = nullptr;
    std::vector<CString> m_addressNames;
    std::vector<CString> m_senderNames;
    std::map<CString, CString> m_addressValues;
    std::map<CString, CString> m_senderValues;
    std::unique_ptr<WORD[]> m_buffer;
    size_t m_capacity = 0;  // characters, without the terminator
};

struct FieldBlockEntry;
// The names of the fields of a block (addressbook/insertfielddialog.h), in its order.
std::vector<CString> StandardFieldNames(const FieldBlockEntry* block);

// Makes every document storage create its engine with the storage (call it once at start-up).
void InstallSmartFieldEngine();
