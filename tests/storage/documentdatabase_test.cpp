/*
 * Exercises a document database from record creation up to the start of the glyph engine, with
 * small local record classes in place of the real ones. The fixture builds a fresh database in
 * memory, in which record 1 is a blob and record 2 is a list serving as the directory of shared
 * records. In the sharing tests the database calls back into a kind object, which searches and
 * edits that directory and keeps the use counts stored in the records. The other tests cover
 * creators looked up by type number, hooks called with their registered argument, and a field list
 * borrowed from another database. Creator defaults and the glyph engine factory are global, so
 * tests that set them clear them again.
 */
#include "storage/documentdatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "storage/arrayrecord.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

namespace {

// A stand-in directory (record 2): one list of numbers.
class CListRecord : public CDatabaseRecord {
public:
    CListRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
        : CDatabaseRecord(number, database, type, slot)
    {}
    std::vector<LONG> m_list;
};

// A stand-in shared named record: a name and a use count.
class CNamedRecord : public CDatabaseRecord {
public:
    CNamedRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CDatabaseRecord(number, database, type, slot)
    {
        // The argument carries a C string whose text is copied. With 0 the name stays empty, so no
        // lookup by a non-empty key finds the record.
        if (argument)
            m_name = reinterpret_cast<const char*>(argument);
    }
    std::string m_name;
    int m_uses = 0;
};

class CNamedKind : public CSharedRecordKind {
public:
    explicit CNamedKind(int16_t type, BOOL deleteWhenUnused = TRUE)
        : CSharedRecordKind(type), m_deleteWhenUnused(deleteWhenUnused)
    {}
    // Searches from the newest entry back and compares names exactly. Zero means not found, which
    // cannot clash with a record since numbers start at 1.
    LONG Find(CDatabaseRecord* directory, const void* key) const override
    {
        auto& list = static_cast<CListRecord*>(directory)->m_list;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto* record = static_cast<CNamedRecord*>(directory->GetDatabase()->LockRecord(*it));
            const bool match = record && record->m_name == static_cast<const char*>(key);
            // Released before the match is acted on, so the early return leaves no record locked.
            ReleaseRecord(record);
            if (match)
                return *it;
        }
        return 0;
    }
    ERRORCODE Enter(CDatabaseRecord* directory, LONG number) const override
    {
        static_cast<CListRecord*>(directory)->m_list.push_back(number);
        return 0;
    }
    void Remove(CDatabaseRecord* directory, LONG number) const override
    {
        auto& list = static_cast<CListRecord*>(directory)->m_list;
        list.erase(std::remove(list.begin(), list.end(), number), list.end());
    }
    // The key "no memory" makes filling fail on purpose, which lets a test watch how a half-made
    // record is undone.
    ERRORCODE Fill(CDatabaseRecord*, const void* key) const override
    {
        return std::string(static_cast<const char*>(key)) == "no memory" ? ERRORCODE_OutOfMemory : 0;
    }
    void AddUse(CDatabaseRecord* record, int16_t) const override { ++static_cast<CNamedRecord*>(record)->m_uses; }
    // Answers TRUE once the last use is gone. Whether the record is then deleted is decided
    // separately by DeleteWhenUnused.
    BOOL DropUse(CDatabaseRecord* record, int16_t) const override
    {
        return --static_cast<CNamedRecord*>(record)->m_uses <= 0;
    }
    BOOL DeleteWhenUnused() const override { return m_deleteWhenUnused; }

    BOOL m_deleteWhenUnused;
};

struct DocumentDatabase : ::testing::Test {
    CByteVectorDevice device;
    CDocumentDatabase db{&device, nullptr};
    CListRecord* directory = nullptr;

    void SetUp() override
    {
        db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db.RegisterCreator(2, &CreateRecordOf<CListRecord>);
        db.RegisterCreator(3, &CreateRecordOf<CNamedRecord>);
        db.RegisterCreator(32, &CreateRecordOf<CNamedRecord>);
        ASSERT_EQ(db.CreateNew(0), 0);
        // Takes number 1, so that the list created next becomes record 2, the number the directory
        // must have.
        ReleaseRecord(db.NewRecord(1, 0));
        directory = static_cast<CListRecord*>(db.NewRecord(2, 0));
        ASSERT_EQ(directory->GetNumber(), 2);
        // The member pointer is still used after this release, so the tests rely on the record
        // staying in memory.
        ReleaseRecord(directory, TRUE);
    }
    // Answers -1 when the record cannot be locked, which keeps a deleted record apart from one
    // that exists with 0 uses.
    int Uses(LONG number)
    {
        auto* record = static_cast<CNamedRecord*>(db.LockRecord(number));
        int uses = record ? record->m_uses : -1;
        ReleaseRecord(record);
        return uses;
    }
};

TEST_F(DocumentDatabase, RecordAndObjectTypes)
{
    CDatabaseRecord* record = nullptr;
    // No creator is registered for 9 or 33, so both give -21. Type 18 below works although the
    // fixture never registered it, so its creator comes with the database.
    EXPECT_EQ(db.NewRecord(9, 0, &record), -21);
    EXPECT_EQ(db.NewRecord(33, 0, &record), -21);
    record = db.NewRecord(18, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(static_cast<CArrayRecord*>(record)->GetElementSize(), 4);
    ReleaseRecord(record, TRUE);

    // Two failures are told apart: 13 can have a creator but has none yet (-21), while 20 gets
    // -14, the code that registering type -1 also gets.
    EXPECT_EQ(db.CreateObjectOfType(13, 0), nullptr);
    EXPECT_EQ(db.m_lastError, -21);
    EXPECT_EQ(db.CreateObjectOfType(20, 0), nullptr);
    EXPECT_EQ(db.m_lastError, -14);
    EXPECT_EQ(db.RegisterObjectCreator(-1, nullptr), -14);
    // A made-up address that is only compared and never dereferenced. Being static, it can be
    // named in the lambda without a capture, which would stop the lambda from converting to a
    // plain function pointer.
    static CDocumentObject* const made = reinterpret_cast<CDocumentObject*>(0x1000);
    ASSERT_EQ(db.RegisterObjectCreator(13,
                                       [](int16_t type, CObjectTypeRegistry*, LPARAM data, CDocumentObject** out) {
                                           *out = type == 13 && data == 7 ? made : nullptr;
                                           return ERRORCODE(0);
                                       }),
              0);
    // The creator answers null for any data but 7, so getting the pointer back proves that both
    // type and data were passed through.
    EXPECT_EQ(db.CreateObjectOfType(13, 7), made);
}

TEST_F(DocumentDatabase, DefaultCreatorsOfHigherLayersReachNewDatabases)
{
    CDocumentDatabase::SetDefaultRecordCreator(30, &CreateRecordOf<CBlobRecord>);
    CByteVectorDevice other;
    CDocumentDatabase later(&other, nullptr);
    ASSERT_EQ(later.CreateNew(0), 0);
    CDatabaseRecord* record = later.NewRecord(30, 0);
    EXPECT_NE(record, nullptr);
    ReleaseRecord(record, TRUE);
    // The default is not tied to one database, so it is cleared here to keep it from reaching
    // databases that later tests make.
    CDocumentDatabase::SetDefaultRecordCreator(30, nullptr);
    EXPECT_EQ(db.NewRecord(30, 0), nullptr);  // made before the creator was set
}

TEST_F(DocumentDatabase, SharedRecordsCountTheirUses)
{
    CNamedKind faces(3);
    // The text is passed twice: as the key for Find and as the constructor argument that becomes
    // the record's name. They must agree, or the next call would not find the record and would
    // create a second one.
    const LONG a = db.AddSharedRecordRef(faces, "Tiempo", reinterpret_cast<LPARAM>("Tiempo"));
    ASSERT_NE(a, 0);
    // Found by name this time, so the same number comes back and the count goes from 1 to 2.
    EXPECT_EQ(db.AddSharedRecordRef(faces, "Tiempo", reinterpret_cast<LPARAM>("Tiempo")), a);
    EXPECT_EQ(Uses(a), 2);
    const LONG b = db.AddSharedRecordRef(faces, "Other", reinterpret_cast<LPARAM>("Other"));
    EXPECT_NE(b, a);
    EXPECT_EQ(db.AddRefSharedRecord(faces, b), 0);
    EXPECT_EQ(Uses(b), 2);
    EXPECT_EQ(directory->m_list, (std::vector<LONG>{a, b}));

    EXPECT_EQ(db.ReleaseSharedRecord(faces, a), 0);
    EXPECT_EQ(Uses(a), 1);
    // The count drops from 1 to 0, DropUse answers TRUE and this kind deletes unused records, so
    // both the record and its directory entry go.
    EXPECT_EQ(db.ReleaseSharedRecord(faces, a), 0);
    EXPECT_EQ(Uses(a), -1);  // deleted
    EXPECT_EQ(directory->m_list, std::vector<LONG>{b});
    // Number 0 stands for no record, and releasing it counts as success.
    EXPECT_EQ(db.ReleaseSharedRecord(faces, 0), 0);

    // A failure while filling a new record leaves nothing behind.
    EXPECT_EQ(db.AddSharedRecordRef(faces, "no memory", 0), 0);
    // The call itself can only answer 0 for failure, so the reason, here the code returned by
    // Fill, is read from m_lastError.
    EXPECT_EQ(db.m_lastError, -9);
    EXPECT_EQ(directory->m_list, std::vector<LONG>{b});
}

TEST_F(DocumentDatabase, StylesStayWithoutUses)
{
    CNamedKind styles(32, FALSE);
    const LONG s = db.AddSharedRecordRef(styles, "Body", reinterpret_cast<LPARAM>("Body"));
    // The only use is dropped, yet the record and its directory entry remain because the kind was
    // made with FALSE.
    EXPECT_EQ(db.ReleaseSharedRecord(styles, s), 0);
    EXPECT_EQ(Uses(s), 0);
    EXPECT_EQ(directory->m_list, std::vector<LONG>{s});
}

TEST_F(DocumentDatabase, HooksAndNotifications)
{
    const RECT area{1, 2, 3, 4};
    // With no hook installed, each of the three notifications answers 0.
    EXPECT_EQ(db.NotifyChange(&area, 3, nullptr, 0), 0);
    EXPECT_EQ(db.SignalOwner(), 0);
    EXPECT_EQ(db.NotifyObjectFlagsChanged(nullptr, 5), 0);
    // Static so that the hook can reach it without a capture, and cleared because it would keep
    // its content if the test ran again in the same process.
    static std::vector<LONG> seen;
    seen.clear();
    db.SetChangeHook(
        [](LPARAM argument, const RECT* r, int16_t code, CDocumentObject*, LPARAM value) -> LONG {
            seen = {static_cast<LONG>(argument), r->left, r->bottom, code, static_cast<LONG>(value)};
            return 77;
        },
        9);
    EXPECT_EQ(db.NotifyChange(&area, 1, nullptr, 5), 77);
    // In order: the registered argument 9, the left edge 1, the bottom edge 4, the code 1 and the
    // value 5.
    EXPECT_EQ(seen, (std::vector<LONG>{9, 1, 4, 1, 5}));
    db.SetObjectFlagsHook([](WORD flags, CDocumentObject*, LPARAM argument) -> LONG { return flags + argument; }, 10);
    // The hook adds the flags 5 to its registered argument 10.
    EXPECT_EQ(db.NotifyObjectFlagsChanged(nullptr, 5), 15);
    db.SetOwnerSignalHook([](LPARAM argument) -> LONG { return static_cast<LONG>(argument); }, 3);
    EXPECT_EQ(db.SignalOwner(), 3);
    EXPECT_EQ(db.m_ownerFlag, 1);
}

TEST_F(DocumentDatabase, MergeFieldListFromTheEnginesDatabase)
{
    EXPECT_EQ(db.LockMergeFieldList(), nullptr);
    CByteVectorDevice otherDevice;
    CBlobDatabase other(&otherDevice, FALSE);
    ASSERT_EQ(other.CreateNew(0), 0);
    const LONG list = other.Add(5, {1, 2});
    // A minimal source that hands out whatever record the test puts in it. It has no code text to
    // offer.
    struct Engine : CMergeFieldSource {
        CDatabaseRecord* record = nullptr;
        const WORD* GetCodeText(WORD) override { return nullptr; }
        CDatabaseRecord* GetFieldListRecord() override { return record; }
    } provider;
    provider.record = other.LockRecord(list);
    db.SetMergeFieldSource(&provider);
    CDatabaseRecord* locked = db.LockMergeFieldList();
    // The very record of the other database is expected, not a copy in this one.
    EXPECT_EQ(locked, provider.record);
    // The two releases balance two locks, the one from LockMergeFieldList and the one the test
    // took itself.
    ReleaseRecord(locked);
    ReleaseRecord(provider.record);
}

TEST(DocumentEngine, StartsOnceAndStops)
{
    EXPECT_EQ(init_document_engine(0, "x"), 0);  // no rasteriser factory installed
    static int destroyed = 0;
    static int engine = 0;
    // Refuses a null path, which gives the test a factory that is installed but fails. Both
    // lambdas use static variables because they cannot capture.
    SetGlyphEngineFactory([](LPARAM, const char* path) -> void* { return path ? &engine : nullptr; },
                          [](void*) { ++destroyed; });
    EXPECT_EQ(init_document_engine(0, nullptr), 0);  // the factory failed
    EXPECT_EQ(init_document_engine(0, "fonts"), 1);
    EXPECT_EQ(GetGlyphEngine(), &engine);
    // Only the call that really starts the engine answers 1. A repeated call answers 0 and leaves
    // the running engine in place.
    EXPECT_EQ(init_document_engine(0, "fonts"), 0);  // already there
    shutdown_document_engine();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetGlyphEngine(), nullptr);
    // The factory is global, so it is removed before another test can start an engine with it.
    SetGlyphEngineFactory(nullptr, nullptr);
}

}  // namespace
