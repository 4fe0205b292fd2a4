/*
 * Turns a merge character into the 16-bit text shown for it. The character gives an item id, the
 * id an item of the field-list record, and the item either its stored text or a current value
 * found under category and name; GetItemText then widens the result into one buffer shared by all
 * requests. Field names reach the list through AddBookFields and AddGlobalFields, which need the
 * names loaded first. InstallSmartFieldEngine hands document storage the functions that create the
 * engine, pass it records, load names and refresh the list. The Global names are shared by all
 * engines.
 */
#include "addressbook/smartfieldengine.h"

#include "addressbook/insertfielddialog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/core/documentstorage.h"
#include "controls/definitions/stringlistreader.h"
#include "storage/databaserecord.h"
#include "storage/fieldlist.h"

// ---- the item's words -----------------------------------------------------------------------------

namespace smartfield {
// The words live in members with other names: the kind in m_flag, the source in m_version and the
// predefined word in m_reserved. The setters below must keep the same pairing.
int16_t GetKind(const CSmartField& item) { return item.m_flag; }
int16_t GetSource(const CSmartField& item) { return item.m_version; }
int16_t GetPredefined(const CSmartField& item) { return item.m_reserved; }
void SetKind(CSmartField& item, int16_t kind) { item.m_flag = kind; }
void SetSource(CSmartField& item, int16_t source) { item.m_version = source; }
void SetPredefined(CSmartField& item, int16_t predefined) { item.m_reserved = predefined; }
}  // namespace smartfield

using namespace smartfield;

CSmartFieldGlobals& GetSmartFieldGlobals()
{
    static CSmartFieldGlobals globals;
    return globals;
}

namespace {

CString NameAt(const std::vector<CString>& names, int index)
{
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : CString();
}

CString ValueOf(const std::map<CString, CString>& values, const char* key)
{
    // Uses find and not the index operator, so asking for an unknown key does not add an entry. A
    // null key counts as the empty key.
    auto found = values.find(CString(key ? key : ""));
    return found == values.end() ? CString() : found->second;
}

// Replaces an earlier value of the key. A null value is stored as empty text, which reads back the
// same as a missing key.
void Store(std::map<CString, CString>& values, const char* key, const char* value)
{
    values[CString(key ? key : "")] = value ? value : "";
}

// Cuts the name to fit and always ends it with a zero: First Name in a buffer of 8 becomes First
// N, seven characters and the terminator. A null name gives empty text.
void CopyName(const char* name, char* buffer, int size)
{
    if (!buffer || size < 1)
        return;
    const size_t length = name ? std::strlen(name) : 0;
    const size_t kept = std::min(length, static_cast<size_t>(size - 1));
    if (kept)
        std::memcpy(buffer, name, kept);
    buffer[kept] = 0;
}

}  // namespace

// ---- the engine --------------------------------------------------------------------------------------

CSmartFieldEngine::CSmartFieldEngine() = default;

CSmartFieldEngine::~CSmartFieldEngine()
{
    // Passing null releases the record held and keeps none.
    SetFieldListRecord(nullptr);
    SetAddressLinkRecord(nullptr);
}

// Takes over the caller's lock on the record. The old record is released before the new one is
// stored, and a record of the wrong type is released too, as nothing else here would give its lock
// back.
void CSmartFieldEngine::SetFieldListRecord(CDatabaseRecord* record)
{
    if (m_fieldList)
        ReleaseRecord(m_fieldList);
    m_fieldList = dynamic_cast<CSmartFieldListRecord*>(record);
    if (record && !m_fieldList)
        ReleaseRecord(record);
}

// Follows the same lock rules as SetFieldListRecord.
void CSmartFieldEngine::SetAddressLinkRecord(CDatabaseRecord* record)
{
    if (m_addressLink)
        ReleaseRecord(m_addressLink);
    m_addressLink = dynamic_cast<CCountedListRecord*>(record);
    if (record && !m_addressLink)
        ReleaseRecord(record);
}

CDatabaseRecord* CSmartFieldEngine::GetFieldListRecord() { return m_fieldList; }

CSmartFieldList* CSmartFieldEngine::GetFieldList() { return m_fieldList ? &m_fieldList->GetList() : nullptr; }

int CSmartFieldEngine::GetFieldCount() { return m_fieldList ? m_fieldList->GetList().GetCount() : 0; }

// Id 3 gives 0xE003 and id 8191 gives 0xFFFF, the last value a WORD can hold; a larger id would
// wrap round, so it gets the code that names no field.
WORD CSmartFieldEngine::GetFieldCode(int index)
{
    // The count is 0 without a record, so this test also protects the use of m_fieldList below.
    if (index < 0 || index >= GetFieldCount())
        return kFirstCode;
    const CSmartField* item = m_fieldList->GetList().GetAt(index);
    if (!item || item->m_id < 1 || item->m_id > kLastId)
        return kFirstCode;
    return static_cast<WORD>(kFirstCode + item->m_id);
}

int16_t CSmartFieldEngine::GetBlankEmptyFields() { return m_fieldList ? m_fieldList->m_reserved : 0; }

// Marks the record changed even when the flag already had this value.
void CSmartFieldEngine::SetBlankEmptyFields(int16_t flag)
{
    if (!m_fieldList)
        return;
    m_fieldList->m_reserved = flag;
    MarkRecordChanged(m_fieldList);
}

void CSmartFieldEngine::MarkFieldListChanged()
{
    if (m_fieldList)
        MarkRecordChanged(m_fieldList);
}

const WORD* CSmartFieldEngine::GetCodeText(WORD code)
{
    // The first code stands for no field.
    if (code <= kFirstCode || !m_fieldList)
        return nullptr;
    // The difference is at most 0xFFFF - 0xE000 = 8191, so it fits the signed 16-bit id.
    const CSmartField* item = m_fieldList->GetList().FindById(static_cast<int16_t>(code - kFirstCode));
    return item ? GetItemText(*item) : nullptr;
}

const WORD* CSmartFieldEngine::GetItemText(const CSmartField& item)
{
    // Building the strings can throw when memory runs out; the handler turns that into the same
    // null answer as a failed buffer allocation.
    try {
        CString value = GetItemValue(item);
        // With the flag at 0, an empty City field shows as City?, so the reader sees which value
        // is missing.
        if (value.IsEmpty() && GetBlankEmptyFields() == 0)
            value = CString(item.m_name.Get() ? item.m_name.Get() : "") + "?";
        const size_t length = static_cast<size_t>(value.GetLength());
        // The buffer only grows, so the texts of one document settle into one allocation.
        if (!m_buffer || m_capacity < length) {
            m_buffer.reset();
            // Set to 0 before the allocation, so that after a failure the null buffer and the
            // capacity still agree and the next request tries again.
            m_capacity = 0;
            m_buffer.reset(new (std::nothrow) WORD[length + 1]);
            if (!m_buffer)
                return nullptr;
            m_capacity = length;
        }
        const char* bytes = value;
        // The loop runs through length itself to copy the terminator. The BYTE cast keeps high
        // characters out of the merge-code range: where char is signed, 0xE9 would otherwise
        // become 0xFFE9, which is above 0xE000.
        for (size_t i = 0; i <= length; ++i)
            m_buffer[i] = static_cast<BYTE>(bytes[i]);
        return m_buffer.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A source other than LookedUpValue means the item's own text is used, whatever its kind. For a
// looked-up item the kind chooses between the address and sender values; other kinds have no
// current values and give empty text.
CString CSmartFieldEngine::GetItemValue(const CSmartField& item)
{
    if (GetSource(item) != LookedUpValue)
        return CString(item.m_secondText.Get() ? item.m_secondText.Get() : "");
    // The whole name makes the key, as the values are stored under it.
    const CString key = MakeFullName(item.m_name.Get(), item.m_category.Get());
    switch (GetKind(item)) {
    case AddressKind:
        return GetAddressValue(key);
    case SenderKind:
        return GetSenderValue(key);
    default:
        return CString();
    }
}

// An empty result can stand for a bad index because a key built by MakeFullName holds at least the
// colon.
CString CSmartFieldEngine::KeyAt(const std::vector<CString>& names, int index, const char* category)
{
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return CString();
    return MakeFullName(names[static_cast<size_t>(index)], category);
}

// City in category Address becomes Address:City. Storing and looking up must both build keys this
// way, or values are not found.
CString CSmartFieldEngine::MakeFullName(const char* name, const char* category)
{
    return CString(category ? category : "") + ":" + (name ? name : "");
}

void CSmartFieldEngine::CopyListName(const char* name, char* buffer, int size) { CopyName(name, buffer, size); }

void CSmartFieldEngine::CopyLookupName(const char* name, char* buffer, int size) { CopyName(name, buffer, size); }

// ---- address and sender names and values -------------------------------------------------------------

int CSmartFieldEngine::GetAddressFieldCount() { return static_cast<int>(m_addressNames.size()); }

CString CSmartFieldEngine::GetAddressFieldName(int index) { return NameAt(m_addressNames, index); }

const char* CSmartFieldEngine::GetAddressCategory() { return GetSmartFieldGlobals().m_addressCategory; }

void CSmartFieldEngine::SetAddressValueAt(int index, const char* value)
{
    if (const CString key = KeyAt(m_addressNames, index, GetAddressCategory()); !key.IsEmpty())
        SetAddressValue(key, value);
}

CString CSmartFieldEngine::GetAddressValueAt(int index)
{
    const CString key = KeyAt(m_addressNames, index, GetAddressCategory());
    return key.IsEmpty() ? CString() : GetAddressValue(key);
}

CString CSmartFieldEngine::GetAddressValue(const char* key) { return ValueOf(m_addressValues, key); }

void CSmartFieldEngine::SetAddressValue(const char* key, const char* value) { Store(m_addressValues, key, value); }

// Only the values go; the names and the list items stay, so looked-up address fields now count as
// empty.
void CSmartFieldEngine::ClearAddressValues() { m_addressValues.clear(); }

int CSmartFieldEngine::GetSenderFieldCount() { return static_cast<int>(m_senderNames.size()); }

CString CSmartFieldEngine::GetSenderFieldName(int index) { return NameAt(m_senderNames, index); }

const char* CSmartFieldEngine::GetSenderCategory() { return GetSmartFieldGlobals().m_senderCategory; }

// The name already has its own prefix, so Sender First Name is stored under Sender:Sender First
// Name.
void CSmartFieldEngine::SetSenderValueAt(int index, const char* value)
{
    if (const CString key = KeyAt(m_senderNames, index, GetSenderCategory()); !key.IsEmpty())
        SetSenderValue(key, value);
}

CString CSmartFieldEngine::GetSenderValueAt(int index)
{
    const CString key = KeyAt(m_senderNames, index, GetSenderCategory());
    return key.IsEmpty() ? CString() : GetSenderValue(key);
}

CString CSmartFieldEngine::GetSenderValue(const char* key) { return ValueOf(m_senderValues, key); }

void CSmartFieldEngine::SetSenderValue(const char* key, const char* value) { Store(m_senderValues, key, value); }

void CSmartFieldEngine::ClearSenderValues() { m_senderValues.clear(); }

void CSmartFieldEngine::ClearAllValues()
{
    ClearAddressValues();
    ClearSenderValues();
}

// ---- Global names and adding fields to the list --------------------------------------------------------

CString CSmartFieldEngine::GetGlobalFieldName(int index) { return NameAt(GetSmartFieldGlobals().m_globalNames, index); }

// All or nothing: the old names are dropped first, and a failed read, an exception or one name of
// more than 126 characters leaves the list empty. As the list is program-wide, this affects the
// other engines too.
BOOL CSmartFieldEngine::LoadGlobalFieldNames(const char* path)
{
    std::vector<CString>& names = GetSmartFieldGlobals().m_globalNames;
    names.clear();
    BOOL read = FALSE;
    TRY
    {
        CStringArray list;
        CStringListReader reader;
        read = reader.ReadStringList(path, &list);
        for (int i = 0; read && i < list.GetSize(); ++i) {
            if (list[i].GetLength() > kMaxGlobalName)
                read = FALSE;
            else
                names.push_back(list[i]);
        }
    }
    // Names may already have been added by now; setting read to FALSE makes the check below drop
    // them.
    CATCH_ALL(e) { read = FALSE; }
    END_CATCH_ALL
    if (!read)
        names.clear();
    return read;
}

// The caller must have checked m_fieldList. Running it again on the same names is expected, so an
// existing item is updated in place. A user's own City with a stored value, for example, becomes a
// predefined Address field but goes on showing that value.
void CSmartFieldEngine::AddNamedFields(const std::vector<CString>& names, int16_t kind, const char* category,
                                       BOOL globals)
{
    for (const CString& name : names) {
        // Has to be asked before AddField, after which the name is in the list either way.
        const BOOL existed = m_fieldList->GetList().FindByName(name) != nullptr;
        CSmartField* item = m_fieldList->AddField(name, "");
        if (!item)
            continue;
        SetKind(*item, kind);
        if (globals)
            SetSource(*item, StoredValue);
        else if (!existed)
            SetSource(*item, LookedUpValue);
        item->m_category.Set(category);
        // This bit makes the insert-field dialog turn off Rename and Delete for the item.
        SetPredefined(*item, 1);
    }
}

void CSmartFieldEngine::AddBookFields()
{
    if (!m_fieldList)
        return;
    AddNamedFields(m_addressNames, AddressKind, GetAddressCategory(), FALSE);
    AddNamedFields(m_senderNames, SenderKind, GetSenderCategory(), FALSE);
}

void CSmartFieldEngine::AddGlobalFields()
{
    if (!m_fieldList)
        return;
    const CSmartFieldGlobals& globals = GetSmartFieldGlobals();
    AddNamedFields(globals.m_globalNames, GlobalKind, globals.m_globalCategory, TRUE);
}

// ---- the document storage's engine ------------------------------------------------------------------

std::vector<CString> StandardFieldNames(const FieldBlockEntry* block)
{
    std::vector<CString> names;
    // A null block gives no names. The separators are skipped, so the address block yields nine
    // names, First Name to Zip.
    for (const FieldBlockEntry* entry = block; entry && entry->text; ++entry)
        if (entry->field)
            names.emplace_back(entry->text);
    return names;
}

void InstallSmartFieldEngine()
{
    CSmartFieldServices services;
    services.createEngine = []() -> CMergeFieldSource* { return new (std::nothrow) CSmartFieldEngine; };
    // The record's lock comes with the call, so when the engine is null or of another type the
    // record is released here.
    services.setFieldListRecord = [](CMergeFieldSource* engine, CDatabaseRecord* record) {
        if (auto* smart = dynamic_cast<CSmartFieldEngine*>(engine))
            smart->SetFieldListRecord(record);
        else
            ReleaseRecord(record);
    };
    services.setAddressLinkRecord = [](CMergeFieldSource* engine, CDatabaseRecord* record) {
        if (auto* smart = dynamic_cast<CSmartFieldEngine*>(engine))
            smart->SetAddressLinkRecord(record);
        else
            ReleaseRecord(record);
    };
    // Until the address-book engine reads the books' own field names, the fields of a book's
    // standard layout (those the address and sender blocks name) stand for them; the Global
    // names are read here (the program-wide list, read again for each document).
    services.loadFieldNames = [](CMergeFieldSource* engine, LPCSTR, LPCSTR, LPCSTR fieldDefinitions) {
        auto* smart = dynamic_cast<CSmartFieldEngine*>(engine);
        if (!smart)
            return;
        smart->SetAddressFieldNames(StandardFieldNames(AddressBlock()));
        smart->SetSenderFieldNames(StandardFieldNames(SenderBlock()));
        // Without a path the Global names read earlier stay in place.
        if (fieldDefinitions)
            smart->LoadGlobalFieldNames(fieldDefinitions);
    };
    // Needs loadFieldNames to have run, as it adds only names already held. The Global fields come
    // second, so a name found in both sets ends as a Global field with its stored value.
    services.refreshMergeData = [](CMergeFieldSource* engine) {
        if (auto* smart = dynamic_cast<CSmartFieldEngine*>(engine)) {
            smart->AddBookFields();
            smart->AddGlobalFields();
        }
    };
    SetSmartFieldServices(services);
}
