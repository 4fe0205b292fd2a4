// The smart-field engine over a document's field-list record: the texts of merge characters,
// lookups by category and name, the blank-empty flag, the text buffer, the records' locks and
// the fields that books and the Global names add to a list that has fields already.
#include "addressbook/smartfieldengine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "storage/recordindex.h"
#include "tests/storage/support/failing_device.h"

using namespace smartfield;

namespace {

std::string Text(const WORD* text)
{
    if (!text)
        return "<none>";
    std::string s;
    for (; *text; ++text)
        s += *text < 0x100 ? static_cast<char>(*text) : '#';
    return s;
}

WORD Code(const CSmartField* item) { return static_cast<WORD>(kFirstCode + item->m_id); }

// A document database in memory whose field-list record the engine holds.
class SmartFieldEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<CDocumentDatabase>(&device, nullptr);
        ASSERT_EQ(db->CreateNew(0), 0);
        list = NewList();
        ASSERT_NE(list, nullptr);
        engine.SetFieldListRecord(list);
    }
    void TearDown() override
    {
        engine.SetFieldListRecord(nullptr);
        engine.SetAddressLinkRecord(nullptr);
        if (db->IsOpen()) {
            db->Close();
            db->Flush(FALSE);
        }
    }
    CSmartFieldListRecord* NewList()
    {
        return dynamic_cast<CSmartFieldListRecord*>(db->NewRecord(CSmartFieldListRecord::kType, 0));
    }
    // An item as a document stores it.
    CSmartField* Add(const char* name, int16_t kind, int16_t source, const char* category, const char* value = "")
    {
        CSmartField* item = list->AddField(name, value);
        EXPECT_NE(item, nullptr);
        SetKind(*item, kind);
        SetSource(*item, source);
        item->m_category.Set(category);
        return item;
    }

    CByteVectorDevice device;
    std::unique_ptr<CDocumentDatabase> db;
    CSmartFieldListRecord* list = nullptr;
    CSmartFieldEngine engine;
};

TEST_F(SmartFieldEngine, MergeCharactersShowTheirValuesOrTheirNames)
{
    const CSmartField* first = Add("First", AddressKind, LookedUpValue, "Address");
    const CSmartField* last = Add("Last", AddressKind, LookedUpValue, "Address");
    const CSmartField* sender = Add("Sender City", SenderKind, LookedUpValue, "Sender");
    const CSmartField* typed = Add("Greeting", UserKind, StoredValue, "Standard", "Dear");
    const CSmartField* typedEmpty = Add("Note", UserKind, StoredValue, "Standard", "");
    // A looked-up field of a kind that has no values, and one filed under another category.
    const CSmartField* global = Add("Motto", GlobalKind, LookedUpValue, "Global");
    const CSmartField* misfiled = Add("Phone", AddressKind, LookedUpValue, "Sender");
    engine.SetAddressValue("Address:First", "Ann");
    engine.SetAddressValue("Address:Last", "");
    engine.SetAddressValue("Address:Phone", "555");
    engine.SetSenderValue("Sender:Sender City", "Bergen");
    engine.SetSenderValue("Sender:Motto", "never");
    engine.SetAddressValue("Global:Motto", "never");

    struct Case {
        const char* name;
        WORD code;
        const char* onScreen;  // blank-empty flag 0
        const char* printed;   // flag 1
    } cases[] = {
        {"a plain character", 'A', "<none>", "<none>"},
        {"the first code names no field", kFirstCode, "<none>", "<none>"},
        {"an id without an item", static_cast<WORD>(kFirstCode + 99), "<none>", "<none>"},
        {"the last code without an item", 0xFFFF, "<none>", "<none>"},
        {"an address value", Code(first), "Ann", "Ann"},
        {"an empty address value", Code(last), "Last?", ""},
        {"a sender value", Code(sender), "Bergen", "Bergen"},
        {"a stored value", Code(typed), "Dear", "Dear"},
        {"an empty stored value", Code(typedEmpty), "Note?", ""},
        {"a kind without values", Code(global), "Motto?", ""},
        {"a value under another category", Code(misfiled), "Phone?", ""},
    };
    for (int16_t flag : {0, 1}) {
        engine.SetBlankEmptyFields(flag);
        ASSERT_EQ(engine.GetBlankEmptyFields(), flag);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (flag ? ", printing" : ", on screen"));
            EXPECT_EQ(Text(engine.GetCodeText(c.code)), flag ? c.printed : c.onScreen);
        }
    }
    // Without the record nothing names a field and the flag reads 0.
    CSmartFieldListRecord* held = NewList();
    engine.SetFieldListRecord(nullptr);
    EXPECT_EQ(engine.GetCodeText(Code(first)), nullptr);
    EXPECT_EQ(engine.GetBlankEmptyFields(), 0);
    engine.SetBlankEmptyFields(1);
    EXPECT_EQ(engine.GetBlankEmptyFields(), 0);
    list = held;
    engine.SetFieldListRecord(held);
}

TEST_F(SmartFieldEngine, LongNamesFindTheValuesStoredUnderThem)
{
    // Imported headings can be far longer than a name buffer; the whole name is the key.
    for (size_t length : {127u, 128u, 200u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        engine.ClearAddressValues();
        const CSmartField* item = Add(name.c_str(), AddressKind, LookedUpValue, "Address");
        engine.SetAddressFieldNames({CString(name.c_str())});
        engine.SetAddressValueAt(0, "found");
        EXPECT_EQ(Text(engine.GetCodeText(Code(item))), "found");
        if (length > 127) {  // a name cut to 127 characters is another key
            EXPECT_EQ(engine.GetAddressValue(("Address:" + name.substr(0, 127)).c_str()), "");
        }
    }
}

TEST_F(SmartFieldEngine, TheTextBufferIsReusedAndOnlyGrows)
{
    const CSmartField* a = Add("A", UserKind, StoredValue, "Standard", "four");
    const CSmartField* b = Add("B", UserKind, StoredValue, "Standard", "xy");
    const CSmartField* c = Add("C", UserKind, StoredValue, "Standard", "a longer value");
    const WORD* first = engine.GetCodeText(Code(a));
    ASSERT_NE(first, nullptr);
    // A shorter text and one as long land in the same buffer.
    EXPECT_EQ(engine.GetCodeText(Code(b)), first);
    EXPECT_EQ(Text(first), "xy");
    EXPECT_EQ(engine.GetCodeText(Code(a)), first);
    EXPECT_EQ(Text(first), "four");
    // A longer one needs a new buffer, which then serves the short ones.
    const WORD* grown = engine.GetCodeText(Code(c));
    EXPECT_EQ(Text(grown), "a longer value");
    EXPECT_EQ(engine.GetCodeText(Code(b)), grown);
    EXPECT_EQ(Text(grown), "xy");
    // Bytes from 128 up are characters of their own, zero-extended.
    CSmartField* accented = Add("D", UserKind, StoredValue, "Standard", "\xE9t\xE9");
    const WORD* text = engine.GetCodeText(Code(accented));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::vector<WORD>(text, text + 4), (std::vector<WORD>{0xE9, 't', 0xE9, 0}));
}

TEST_F(SmartFieldEngine, FieldCodesFollowTheListOrder)
{
    Add("A", UserKind, StoredValue, "Standard");
    const CSmartField* b = Add("B", UserKind, StoredValue, "Standard");
    list->GetList().RemoveAt(0);
    const CSmartField* c = Add("C", UserKind, StoredValue, "Standard");  // takes the free id 1
    EXPECT_EQ(c->m_id, 1);
    EXPECT_EQ(engine.GetFieldCount(), 2);
    EXPECT_EQ(engine.GetFieldList(), &list->GetList());
    EXPECT_EQ(engine.GetFieldCode(0), Code(b));
    EXPECT_EQ(engine.GetFieldCode(1), static_cast<WORD>(kFirstCode + 1));
    for (int past : {-1, 2, 100})
        EXPECT_EQ(engine.GetFieldCode(past), kFirstCode) << past;
    // An id that makes no 16-bit code (a damaged list) gives the code of no field.
    list->GetList().GetAt(0)->m_id = kLastId + 1;
    EXPECT_EQ(engine.GetFieldCode(0), kFirstCode);
}

TEST_F(SmartFieldEngine, ValuesByIndexKeyAndCategory)
{
    engine.SetAddressFieldNames({"First", "City"});
    engine.SetSenderFieldNames({"Sender First"});
    EXPECT_EQ(engine.GetAddressFieldCount(), 2);
    EXPECT_EQ(engine.GetAddressFieldName(1), "City");
    EXPECT_EQ(engine.GetAddressFieldName(2), "");
    EXPECT_EQ(engine.GetSenderFieldCount(), 1);
    EXPECT_EQ(engine.GetSenderFieldName(0), "Sender First");
    EXPECT_STREQ(engine.GetAddressCategory(), "Address");
    EXPECT_STREQ(engine.GetSenderCategory(), "Sender");
    EXPECT_EQ(engine.MakeFullName("City", "Address"), "Address:City");
    engine.SetAddressValueAt(1, "Oslo");
    engine.SetAddressValueAt(5, "nowhere");  // past the names: nothing
    engine.SetSenderValueAt(0, "Bo");
    EXPECT_EQ(engine.GetAddressValue("Address:City"), "Oslo");
    EXPECT_EQ(engine.GetAddressValueAt(5), "");
    EXPECT_EQ(engine.GetSenderValue("Sender:Sender First"), "Bo");
    EXPECT_EQ(engine.GetSenderValueAt(0), "Bo");
    // The two sets of values are kept apart and cleared apart.
    EXPECT_EQ(engine.GetSenderValue("Address:City"), "");
    engine.ClearAddressValues();
    EXPECT_EQ(engine.GetAddressValueAt(1), "");
    EXPECT_EQ(engine.GetSenderValueAt(0), "Bo");
    engine.SetAddressValue("Address:City", "Oslo");
    engine.ClearAllValues();
    EXPECT_EQ(engine.GetAddressValueAt(1), "");
    EXPECT_EQ(engine.GetSenderValueAt(0), "");

    struct Copy {
        const char* name;
        int size;
        const char* expected;
    } copies[] = {{"Company", 8, "Company"}, {"Company", 4, "Com"}, {"Company", 1, ""}, {nullptr, 4, ""}};
    for (const Copy& c : copies) {
        char list[16], lookup[16];
        std::fill(std::begin(list), std::end(list), 'x');
        std::fill(std::begin(lookup), std::end(lookup), 'x');
        engine.CopyListName(c.name, list, c.size);
        engine.CopyLookupName(c.name, lookup, c.size);
        EXPECT_STREQ(list, c.expected) << c.size;
        EXPECT_STREQ(lookup, c.expected) << c.size;
        EXPECT_EQ(list[c.size], 'x') << "written past the size";
    }
}

TEST_F(SmartFieldEngine, TheBlankEmptyFlagIsStoredWithTheList)
{
    const LONG number = list->GetNumber();
    engine.SetBlankEmptyFields(1);
    engine.SetFieldListRecord(nullptr);
    ASSERT_EQ(db->Close(), 0);
    ASSERT_EQ(db->Flush(FALSE), 0);
    ASSERT_EQ(device.Seek(0, 0), 0);
    db = std::make_unique<CDocumentDatabase>(&device, nullptr);
    ASSERT_EQ(db->Open(TRUE, FALSE), 0);
    list = dynamic_cast<CSmartFieldListRecord*>(db->LockRecord(number, nullptr, CSmartFieldListRecord::kType));
    ASSERT_NE(list, nullptr);
    engine.SetFieldListRecord(list);
    EXPECT_EQ(engine.GetBlankEmptyFields(), 1);
}

TEST_F(SmartFieldEngine, EachRecordIsHeldByOneLock)
{
    auto saved = CRecordIndex::s_trace;
    CRecordIndex::s_trace = [](const char*, LONG, int) {};
    // The list handed before is released when another comes.
    CSmartFieldListRecord* second = NewList();
    engine.SetFieldListRecord(second);
    EXPECT_EQ(engine.GetFieldListRecord(), second);
    EXPECT_EQ(ReleaseRecord(list), ERRORCODE_LockUnderflow);
    // The link too; a record of another type is not kept.
    auto* link = dynamic_cast<CCountedListRecord*>(db->NewRecord(CCountedListRecord::kType, 0));
    ASSERT_NE(link, nullptr);
    engine.SetAddressLinkRecord(link);
    EXPECT_EQ(engine.GetAddressLinkRecord(), link);
    CDatabaseRecord* again = db->LockRecord(second->GetNumber());
    engine.SetAddressLinkRecord(again);
    EXPECT_EQ(engine.GetAddressLinkRecord(), nullptr);
    EXPECT_EQ(ReleaseRecord(link), ERRORCODE_LockUnderflow);
    // Another engine handed a second lock gives back that one only.
    db->LockRecord(second->GetNumber());
    {
        CSmartFieldEngine other;
        other.SetFieldListRecord(second);
    }
    EXPECT_EQ(engine.GetFieldListRecord(), second);
    engine.SetFieldListRecord(nullptr);
    EXPECT_EQ(ReleaseRecord(second), ERRORCODE_LockUnderflow);
    CRecordIndex::s_trace = saved;
}

TEST_F(SmartFieldEngine, BookAndGlobalFieldsJoinAListThatHasFields)
{
    // A user field named as a book field, one named as a Global one, and a gap in the ids.
    CSmartField* company = Add("Company", UserKind, StoredValue, "Standard", "ACME");
    Add("Gap", UserKind, StoredValue, "Standard");
    CSmartField* motto = Add("Motto", UserKind, LookedUpValue, "Standard");
    list->GetList().RemoveByName("Gap");
    engine.SetAddressFieldNames({"First", "Company"});
    engine.SetSenderFieldNames({"Sender Name"});
    GetSmartFieldGlobals().m_globalNames = {"Greeting", "Motto"};
    engine.AddBookFields();
    engine.AddGlobalFields();
    engine.SetAddressValue("Address:First", "Ann");
    engine.SetSenderValue("Sender:Sender Name", "Bo");

    struct Expected {
        const char* name;
        int16_t id, kind, source;
        const char* category;
        const char* text;
    } expected[] = {
        // Kept its id and its stored value, now an address field.
        {"Company", 1, AddressKind, StoredValue, "Address", "ACME"},
        {"Motto", 3, GlobalKind, StoredValue, "Global", "Motto?"},
        {"First", 2, AddressKind, LookedUpValue, "Address", "Ann"},
        {"Sender Name", 4, SenderKind, LookedUpValue, "Sender", "Bo"},
        {"Greeting", 5, GlobalKind, StoredValue, "Global", "Greeting?"},
    };
    ASSERT_EQ(engine.GetFieldCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < engine.GetFieldCount(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        const CSmartField* item = engine.GetFieldList()->GetAt(i);
        EXPECT_STREQ(item->m_name.Get(), e.name);
        EXPECT_EQ(item->m_id, e.id);
        EXPECT_EQ(GetKind(*item), e.kind);
        EXPECT_EQ(GetSource(*item), e.source);
        EXPECT_EQ(GetPredefined(*item), 1);
        EXPECT_STREQ(item->m_category.Get(), e.category);
        EXPECT_EQ(Text(engine.GetCodeText(static_cast<WORD>(kFirstCode + e.id))), e.text);
    }
    EXPECT_EQ(company->m_id, 1);
    EXPECT_EQ(motto->m_id, 3);
    // Adding again changes nothing.
    engine.AddBookFields();
    engine.AddGlobalFields();
    EXPECT_EQ(engine.GetFieldCount(), static_cast<int>(std::size(expected)));
    GetSmartFieldGlobals().m_globalNames.clear();
}

}  // namespace
