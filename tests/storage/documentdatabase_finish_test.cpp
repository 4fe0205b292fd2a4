// The document database's per-kind shared records, text records and word arrays, and its
// operations on page objects and copied text frames, over small stand-ins for the record and
// object classes of the higher layers.
#include "storage/documentdatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/debugtrace.h"
#include "platform/framework/collections.h"
#include "platform/kernel/debug.h"
#include "storage/directoryrecord.h"
#include "storage/documentobjects.h"
#include "storage/facerecord.h"
#include "storage/recordinterfaces.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/failing_device.h"

namespace {

// ---- record stand-ins -------------------------------------------------------------------------------

class CTestGraphic : public CGraphicRecordBase {
public:
    // The last argument is a pointer passed as an integer and is expected to be a
    // GraphicDescription. Zero leaves the name empty instead of being dereferenced.
    CTestGraphic(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CGraphicRecordBase(number, database, type, slot)
    {
        if (argument)
            m_name = reinterpret_cast<const GraphicDescription*>(argument)->m_fileName;
    }
    const char* GetSharedName() const override { return m_name.c_str(); }
    // Logs the flag of the call and answers whatever the test put in m_refreshAnswer, so a test
    // can check both that the call was made and that its error code travels back to the caller.
    ERRORCODE RefreshInfo(BOOL flag) override
    {
        m_refreshes.push_back(flag);
        return m_refreshAnswer;
    }
    ERRORCODE OpenFile(BOOL, CStorageFile*) override { return 0; }

    std::string m_name;
    std::vector<BOOL> m_refreshes;
    ERRORCODE m_refreshAnswer = 0;
};

// A style record that keeps the name, the kind and the bare style pointer. The pointer is handed
// back by GetStyleValue but not read here, which is why a test may use an address that holds no
// real style.
class CTestStyle : public CStyleRecordBase {
public:
    CTestStyle(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CStyleRecordBase(number, database, type, slot)
    {
        if (const auto* t = reinterpret_cast<const StyleTemplate*>(argument)) {
            // A std::string must not be assigned a null pointer, so a template without a name
            // gives an empty one.
            m_name = t->m_name ? t->m_name : "";
            m_kind = t->m_kind;
            m_style = t->m_style;
        }
    }
    const char* GetSharedName() const override { return m_name.c_str(); }
    const CTextStyle* GetStyleValue() const override { return m_style; }

    std::string m_name;
    const CTextStyle* m_style = nullptr;
};

class CTestText : public CTextRecordBase {
public:
    CTestText(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
        : CTextRecordBase(number, database, type, slot)
    {}
    // Takes over the content alone, not the first frame's number. The source must be a CTestText,
    // as the cast is not checked. Tests read the content afterwards to learn whether a relinked
    // text was filled from the source or kept what it had.
    ERRORCODE CopyFrom(CDatabaseRecord* source) override
    {
        m_content = static_cast<CTestText*>(source)->m_content;
        return 0;
    }
    ERRORCODE FlowWholeText() override
    {
        // Nothing is laid out; the count lets a test tell one flow from none or from a repeated
        // one.
        ++m_flows;
        return 0;
    }
    std::string m_content;
    int m_flows = 0;
};

class CTestFrame : public CFrameRecordBase {
public:
    CTestFrame(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
        : CFrameRecordBase(number, database, type, slot)
    {}
};

// A word array whose changes are plain pairs of kind word and value. It holds a face use through
// m_baseFace besides those the pairs stand for, and the two are given up on different paths.
class CTestWords : public CWordArrayRecordBase {
public:
    CTestWords(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
        : CWordArrayRecordBase(number, database, type, slot)
    {}
    LONG GetOldChangeCount() override { return static_cast<LONG>(m_changes.size()); }
    // The index is not checked, so it must lie between 0 and GetOldChangeCount() - 1.
    void GetOldChange(LONG index, WORD* kind, LONG* value) override
    {
        *kind = m_changes[index].first;
        *value = m_changes[index].second;
    }
    // Clearing the number after the release is what makes a repeated call harmless to the face:
    // the second call, from OnDelete, passes 0 instead of dropping another use of the same face.
    // The owning database must be a CDocumentDatabase for the cast to hold.
    void ReleaseFormatFace() override
    {
        static_cast<CDocumentDatabase*>(m_database)->ReleaseFontFace(m_baseFace, 0);
        m_baseFace = 0;
    }
    // As the text engine's record does, deleting drops the base face's use (when still held).
    void OnDelete() override { ReleaseFormatFace(); }

    std::vector<std::pair<WORD, LONG>> m_changes;
    LONG m_baseFace = 0;
};

// ---- page-object stand-ins -----------------------------------------------------------------------

struct TestList;

// Stands for an object on a page. The next pointer is part of the object itself, so an object can
// sit in one list at a time. A group owns its member list, but the members themselves belong to
// the fixture's pool.
struct TestObject {
    int16_t type = 9;
    LONG frame = 0;
    RECT rect{};
    TestObject* next = nullptr;
    std::unique_ptr<TestList> members;
    LONG tag = 0;
    bool placed = false;
    bool deleted = false;
    ERRORCODE duplicateError = 0;
};

// A singly linked list that owns none of its objects. Head and tail are both null while it is
// empty, and Append relies on the tail to tell that case apart.
struct TestList {
    TestObject* head = nullptr;
    TestObject* tail = nullptr;
    // On an empty list the object becomes the head, otherwise it is hung behind the tail. Its own
    // next pointer is not reset, so it must come in null; an object still linked elsewhere would
    // drag its followers along.
    void Append(TestObject* object)
    {
        (tail ? tail->next : head) = object;
        tail = object;
    }
    std::vector<TestObject*> Objects() const
    {
        std::vector<TestObject*> all;
        for (TestObject* o = head; o; o = o->next)
            all.push_back(o);
        return all;
    }
};

// These four casts only relabel pointers. What the database receives is not a real CDocumentObject
// or CPageObjectList, so it may reach the fields solely through the functions that
// InstallObjectFunctions sets.
CDocumentObject* AsObject(TestObject* object) { return reinterpret_cast<CDocumentObject*>(object); }
TestObject* FromObject(CDocumentObject* object) { return reinterpret_cast<TestObject*>(object); }
CPageObjectList* AsList(TestList* list) { return reinterpret_cast<CPageObjectList*>(list); }
TestList* FromList(CPageObjectList* list) { return reinterpret_cast<TestList*>(list); }

// A page record whose object list the test gives.
class CTestPage : public CDatabaseRecord {
public:
    CTestPage(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
        : CDatabaseRecord(number, database, type, slot)
    {}
    // Borrowed from the test, which must keep the list alive for as long as the page is searched.
    TestList* m_list = nullptr;
};

struct DatabaseFinish;
// The duplicate function below captures nothing, so it finds the running fixture through this
// pointer. SetUp sets it and TearDown clears it.
DatabaseFinish* g_fixture = nullptr;

struct DatabaseFinish : ::testing::Test {
    // Declared before db, so it is built first and destroyed last; the database is given its
    // address.
    CByteVectorDevice device;
    CDocumentDatabase db{&device, nullptr};
    CDocumentDirectory* directory = nullptr;
    // Owns the objects made by Object, Group and Duplicate until the fixture goes. Holding them by
    // unique_ptr keeps their addresses steady while the vector grows, which the raw pointers in
    // the lists depend on.
    std::vector<std::unique_ptr<TestObject>> pool;
    std::vector<TestList*> pageLists;

    void SetUp() override
    {
        g_fixture = this;
        db.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
        db.RegisterCreator(4, &CreateRecordOf<CTestPage>);
        db.RegisterCreator(5, &CreateRecordOf<CTestGraphic>);
        db.RegisterCreator(7, &CreateRecordOf<CTestWords>);
        db.RegisterCreator(30, &CreateRecordOf<CTestText>);
        db.RegisterCreator(31, &CreateRecordOf<CTestFrame>);
        db.RegisterCreator(32, &CreateRecordOf<CTestStyle>);
        ASSERT_EQ(db.CreateNew(0), 0);
        ReleaseRecord(db.NewRecord(1, 0));
        // The directory record stays held until TearDown releases it, so tests can read through
        // this pointer at any point without locking it again.
        directory = static_cast<CDocumentDirectory*>(db.NewRecord(2, 0));
        ASSERT_NE(directory, nullptr);
        InstallObjectFunctions();
    }
    void TearDown() override
    {
        ReleaseRecord(directory, TRUE);
        // The function table outlives the fixture, so it is replaced by an empty one before
        // g_fixture is cleared; otherwise a later duplicate call would go through a null pointer.
        SetDocumentObjectFunctions(DocumentObjectFunctions{});
        g_fixture = nullptr;
    }

    static void InstallObjectFunctions()
    {
        DocumentObjectFunctions f;
        f.getType = [](CDocumentObject* o) { return FromObject(o)->type; };
        // A null list answers a null first object. This matters because getMembers gives null for
        // an object that is not a group.
        f.first = [](CPageObjectList* l) { return l ? AsObject(FromList(l)->head) : nullptr; };
        f.next = [](CDocumentObject* o) { return AsObject(FromObject(o)->next); };
        f.getMembers = [](CDocumentObject* o) { return AsList(FromObject(o)->members.get()); };
        f.getPageObjects = [](CDatabaseRecord* page) { return AsList(static_cast<CTestPage*>(page)->m_list); };
        f.getRefreshRect = [](CDocumentObject* o) { return FromObject(o)->rect; };
        // Only sets a mark. The memory stays with the pool, so a test can still read the object
        // after the database has disposed of it.
        f.releaseAndDelete = [](CDocumentObject* o) { FromObject(o)->deleted = true; };
        f.duplicate = [](CDocumentObject* o, CDocumentDatabase* target, ERRORCODE* error) {
            return AsObject(g_fixture->Duplicate(FromObject(o), target, error));
        };
        // The object passed in becomes the list entry itself; no further copy is made. A tag of 0
        // means leave the tag as it is, so copying with tag 77 stamps 77 while copying with 0
        // keeps the object's own.
        f.appendCopy = [](CPageObjectList* l, CDocumentObject* o, LONG tag) {
            TestObject* copy = FromObject(o);
            if (tag)
                copy->tag = tag;
            copy->placed = true;
            FromList(l)->Append(copy);
        };
        f.getFrameRecord = [](CDocumentObject* o) { return FromObject(o)->frame; };
        SetDocumentObjectFunctions(f);
    }

    TestObject* Object(int16_t type, LONG frame = 0)
    {
        pool.push_back(std::make_unique<TestObject>());
        pool.back()->type = type;
        pool.back()->frame = frame;
        return pool.back().get();
    }
    // Links the given objects into a new member list in their order, so they must not already be
    // in another list.
    TestObject* Group(int16_t type, std::vector<TestObject*> members)
    {
        TestObject* group = Object(type);
        group->members = std::make_unique<TestList>();
        for (TestObject* m : members)
            group->members->Append(m);
        return group;
    }
    // As a text frame's copy does: a frame record of its own showing a text of its own.
    TestObject* Duplicate(TestObject* source, CDocumentDatabase* target, ERRORCODE* error)
    {
        *error = source->duplicateError;
        // The copy is made even when the source carries an error. The caller then receives both an
        // object and an error code, and has to dispose of the object itself.
        TestObject* copy = Object(source->type);
        if (source->members) {
            copy->members = std::make_unique<TestList>();
            for (TestObject* m : source->members->Objects()) {
                // Errors of members are dropped; only the error of the outermost object reaches
                // the caller.
                ERRORCODE e = 0;
                copy->members->Append(Duplicate(m, target, &e));
            }
        }
        // Frame and text refer to each other by number. The content "own" marks a text that came
        // with its copy, so a test can tell whether relinking later replaced it with the source's
        // content.
        if (source->frame) {
            // A null target means the copy is made within the fixture's own database.
            CDocumentDatabase* database = target ? target : &db;
            auto* text = static_cast<CTestText*>(database->NewTextRecord());
            auto* frame = static_cast<CTestFrame*>(database->NewRecord(31, 0));
            text->m_content = "own";
            text->m_firstFrame = frame->GetNumber();
            frame->m_textRecord = text->GetNumber();
            copy->frame = frame->GetNumber();
            ReleaseRecord(text, TRUE);
            ReleaseRecord(frame, TRUE);
        }
        return copy;
    }

    // A text shown in a chain of frames; answers the frame numbers.
    std::vector<LONG> Chain(const std::string& content, int frames, LONG* textNumber = nullptr)
    {
        auto* text = static_cast<CTestText*>(db.NewTextRecord());
        text->m_content = content;
        std::vector<LONG> numbers;
        CTestFrame* previous = nullptr;
        for (int i = 0; i < frames; ++i) {
            auto* frame = static_cast<CTestFrame*>(db.NewRecord(31, 0));
            frame->m_textRecord = text->GetNumber();
            // A frame's successor has no number until it has been made, so the previous frame is
            // held for one more round and released once both links are set. With three frames f0,
            // f1, f2 this gives f0 to f1 to f2 forwards and the same chain backwards, the ends
            // staying unlinked.
            if (previous) {
                previous->m_nextFrame = frame->GetNumber();
                frame->m_previousFrame = previous->GetNumber();
                ReleaseRecord(previous, TRUE);
            }
            numbers.push_back(frame->GetNumber());
            previous = frame;
        }
        text->m_firstFrame = numbers.empty() ? 0 : numbers[0];
        if (textNumber)
            *textNumber = text->GetNumber();
        ReleaseRecord(previous, TRUE);
        ReleaseRecord(text, TRUE);
        return numbers;
    }

    // Gives null both when the record cannot be locked and when it is of another class. A record
    // that is returned is held, and the caller must release it.
    template <class T>
    T* Lock(LONG number, int16_t type)
    {
        return dynamic_cast<T*>(db.LockRecord(number, nullptr, type));
    }
    CTestFrame* Frame(LONG number) { return Lock<CTestFrame>(number, 31); }
    CTestText* Text(LONG number) { return Lock<CTestText>(number, 30); }
    int GraphicUses(LONG number)
    {
        auto* g = Lock<CTestGraphic>(number, 5);
        // The answer -1 means that there is no such record, which keeps it apart from a living
        // record with 0 uses, a state styles can be in.
        const int uses = g ? g->m_useCount : -1;
        ReleaseRecord(g);
        return uses;
    }
    LONG StyleUses(LONG number, CDocumentDatabase* database = nullptr)
    {
        auto* s = dynamic_cast<CTestStyle*>((database ? database : &db)->LockRecord(number, nullptr, 32));
        const LONG uses = s ? s->m_useCount : -1;
        ReleaseRecord(s);
        return uses;
    }
    // Answers the two use counts of a face as a pair, or -1 for both when the face record is gone.
    std::pair<LONG, LONG> FaceCounts(LONG number)
    {
        auto* face = Lock<CFaceRecord>(number, 3);
        std::pair<LONG, LONG> counts =
            face ? std::pair<LONG, LONG>{face->m_firstUses, face->m_secondUses} : std::pair<LONG, LONG>{-1, -1};
        ReleaseRecord(face);
        return counts;
    }
    // Lists the text records in directory order, duplicates included, so comparisons check
    // position as well as presence.
    std::vector<LONG> Texts()
    {
        std::vector<LONG> all;
        for (LONG i = 0; i < directory->GetTextRecordCount(); ++i)
            all.push_back(directory->GetTextRecordEntry(i));
        return all;
    }
};

// ---- shared records -------------------------------------------------------------------------------

TEST_F(DatabaseFinish, GraphicsSharedByFileName)
{
    const GraphicDescription picture{"C:\\ART\\DOG.BMP"};
    // The first call makes the record with one use. The next call finds the same name and adds a
    // use to it, which gives the 2 checked below.
    const LONG a = db.AddGraphicRecordRef(&picture);
    ASSERT_NE(a, 0);
    EXPECT_EQ(db.AddGraphicRecordRef(&picture), a);
    EXPECT_EQ(GraphicUses(a), 2);
    const GraphicDescription other{"C:\\ART\\dog.bmp"};  // names compare byte for byte
    const LONG b = db.AddGraphicRecordRef(&other);
    EXPECT_NE(b, a);
    EXPECT_EQ(db.AddRefGraphicRecord(b), 0);
    EXPECT_EQ(GraphicUses(b), 2);
    EXPECT_EQ(directory->GetGraphicCount(), 2);

    EXPECT_EQ(db.ReleaseGraphicRecord(a), 0);
    EXPECT_EQ(GraphicUses(a), 1);
    EXPECT_EQ(db.ReleaseGraphicRecord(a), 0);
    EXPECT_EQ(GraphicUses(a), -1);  // deleted
    EXPECT_EQ(directory->GetGraphicCount(), 1);
    EXPECT_EQ(directory->GetGraphicEntry(0), b);
    EXPECT_EQ(db.ReleaseGraphicRecord(0), 0);

    // The number was freed by the last release, so adding a use to it is refused rather than
    // bringing the record back.
    EXPECT_EQ(db.AddRefGraphicRecord(a), ERRORCODE_AlreadyFree);
    // The call answers a record number, so 0 is the sign of failure and the reason has to be read
    // from m_lastError.
    EXPECT_EQ(db.AddGraphicRecordRef(nullptr), 0);
    EXPECT_EQ(db.m_lastError, ERRORCODE_NoName);
}

TEST_F(DatabaseFinish, RefreshAndMissingGraphics)
{
    const GraphicDescription picture{"FLOWER.GIF"};
    const LONG g = db.AddGraphicRecordRef(&picture);
    // The graphic stays held throughout, so its refresh log and change count can be read directly
    // after the database has worked on the same record.
    auto* graphic = Lock<CTestGraphic>(g, 5);
    graphic->m_refreshAnswer = ERRORCODE_NotOpen;
    const WORD changes = graphic->m_changeCount;
    EXPECT_EQ(db.RefreshGraphic("FLOWER.GIF"), ERRORCODE_NotOpen);
    EXPECT_EQ(graphic->m_refreshes, std::vector<BOOL>{FALSE});
    EXPECT_GT(graphic->m_changeCount, changes);  // released marked changed
    EXPECT_EQ(db.RefreshGraphic("TREE.GIF"), ERRORCODE_NotFound);
    EXPECT_EQ(db.RefreshGraphic(nullptr), ERRORCODE_NotFound);

    DebugOutputCapture capture;
    // The trace switch is shared by the whole program, so its value is saved here and put back
    // before the captured text is compared.
    const INT16 traceSwitch = GetDebugTraceSwitch();
    SetDebugTraceSwitch(1);
    EXPECT_EQ(db.HandleMissingGraphic(graphic, 1, 2), 0);  // no hook
    db.SetMissingGraphicHook(
        [](LPARAM argument, CDatabaseRecord* record, LPARAM first, LPARAM second) -> LONG {
            return record ? static_cast<LONG>(argument * 100 + first * 10 + second) : -1;
        },
        7);
    // The hook gets its registered argument 7 and both values of the call: 7 * 100 + 1 * 10 + 2 =
    // 712. A null record would have answered -1, so this also shows that the graphic was passed
    // on.
    EXPECT_EQ(db.HandleMissingGraphic(graphic, 1, 2), 712);
    SetDebugTraceSwitch(traceSwitch);
    // Two lines are expected because the message is written for the first call too, although no
    // hook was set then.
    EXPECT_EQ(capture.Text(), "Handle missing graphic FLOWER.GIF\r\nHandle missing graphic FLOWER.GIF\r\n");
    ReleaseRecord(graphic);
}

TEST_F(DatabaseFinish, StylesFoundByNameAndKindStayWithoutUses)
{
    const auto* value = reinterpret_cast<const CTextStyle*>(&pool);  // any address stands for a style
    const LONG body = db.AddStyleRecordRef("Body", 2, value);
    ASSERT_NE(body, 0);
    EXPECT_EQ(db.AddStyleRecordRef("BODY", 2, nullptr), body);  // letters compared without case
    EXPECT_EQ(StyleUses(body), 2);
    // The same name with kind 1 makes a second record, as a style is found by name and kind
    // together.
    const LONG other = db.AddStyleRecordRef("Body", 1, nullptr);
    EXPECT_NE(other, body);
    EXPECT_EQ(db.AddRefStyleRecord(other), 0);
    EXPECT_EQ(StyleUses(other), 2);

    // Two uses are released three times: the count goes 2, 1, 0 and then stays at 0, with the
    // extra release still answering 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db.ReleaseStyleRecord(body), 0);
    EXPECT_EQ(StyleUses(body), 0);  // never below 0, and kept
    EXPECT_EQ(directory->GetStyleCount(), 2);
    // The unused record is found again and its count rises from 0 to 1; no new one is made.
    EXPECT_EQ(db.AddStyleRecordRef("Body", 2, nullptr), body);
    EXPECT_EQ(StyleUses(body), 1);

    // Into the same database a copy is one more use; into another the style of that name,
    // kind and value.
    EXPECT_EQ(CDocumentDatabase::CopyStyleRecordRef(body, &db, &db), body);
    EXPECT_EQ(StyleUses(body), 2);
    // The second database is set up in the same order as the fixture's: creators, CreateNew, a
    // type 1 record, then the directory. Its device is declared first so that it outlives it.
    CByteVectorDevice otherDevice;
    CDocumentDatabase target{&otherDevice, nullptr};
    target.RegisterCreator(1, &CreateRecordOf<CBlobRecord>);
    target.RegisterCreator(32, &CreateRecordOf<CTestStyle>);
    ASSERT_EQ(target.CreateNew(0), 0);
    ReleaseRecord(target.NewRecord(1, 0));
    CDatabaseRecord* targetDirectory = target.NewRecord(2, 0);
    // The first copy makes the style in the target and the second one finds it there, so the
    // target's record ends with 2 uses.
    const LONG copied = CDocumentDatabase::CopyStyleRecordRef(body, &db, &target);
    ASSERT_NE(copied, 0);
    EXPECT_EQ(CDocumentDatabase::CopyStyleRecordRef(body, &db, &target), copied);
    EXPECT_EQ(StyleUses(copied, &target), 2);
    auto* copy = dynamic_cast<CTestStyle*>(target.LockRecord(copied, nullptr, 32));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_name, "Body");
    EXPECT_EQ(copy->m_kind, 2);
    EXPECT_EQ(copy->m_style, value);
    ReleaseRecord(copy);
    EXPECT_EQ(StyleUses(body), 2);  // the source keeps its uses

    // A failed copy between databases leaves its error in the target, not in the source. When both
    // are the same database the error is found there.
    EXPECT_EQ(CDocumentDatabase::CopyStyleRecordRef(999, &db, &target), 0);
    EXPECT_NE(target.m_lastError, 0);
    EXPECT_EQ(CDocumentDatabase::CopyStyleRecordRef(999, &db, &db), 0);
    EXPECT_NE(db.m_lastError, 0);
    ReleaseRecord(targetDirectory, TRUE);
}

TEST_F(DatabaseFinish, FacesAndLayoutsThroughTheDatabase)
{
    // Starts at -1 so that the 0 checked below proves the call wrote it.
    ERRORCODE error = -1;
    const LONG face = db.AddFontFaceRef("Serif", 1, &error);
    ASSERT_NE(face, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(AddFontFaceRef(&db, "Serif", 0, nullptr), face);  // one implementation
    EXPECT_EQ(db.AddRefFontFace(face, 0), 0);
    // The second argument of the face calls picks the counter. One use was added with 1 and two
    // with 0, hence 2 first uses and 1 second use; the release with 1 further down lowers the
    // second count alone.
    EXPECT_EQ(FaceCounts(face), (std::pair<LONG, LONG>{2, 1}));
    char name[16] = "x";
    EXPECT_EQ(db.GetFontFaceName(face, name, sizeof name), 0);
    EXPECT_STREQ(name, "Serif");
    EXPECT_EQ(db.GetFontFaceName(0, name, sizeof name), ERRORCODE_OutOfRange);
    // The failing call also empties the buffer, so the name left by the earlier call cannot be
    // mistaken for an answer.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(db.ReleaseFontFace(face, 1), 0);
    EXPECT_EQ(FaceCounts(face), (std::pair<LONG, LONG>{2, 0}));

    const InsetArea area{INSET_ALIGN_LEFT, 0, 0, 1000, 1000, {}};
    const LONG layout = db.AddLayoutRecordRef("Full", 3, &area, 1);
    ASSERT_NE(layout, 0);
    EXPECT_EQ(AddLayoutRecordRef(&db, "Full", 3, &area, 1), layout);
    EXPECT_EQ(db.AddRefLayoutRecord(layout), 0);
    // Three uses are given back: the one from making the layout, the one from finding it again and
    // the one added by number.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db.ReleaseLayoutRecord(layout), 0);
    EXPECT_EQ(directory->FindLayout("Full", 3), 0);  // the last use took it
}

// Warps and shapes belong to the page-object layer, which installs their kinds.
class CCountedKind : public CSharedRecordKind {
public:
    explicit CCountedKind(int16_t type) : CSharedRecordKind(type) {}
    // Keys are compared by address with the one the test set. Until Enter has stored a number this
    // answers 0 even for the right key, so the first request makes a record and the later ones
    // share it.
    LONG Find(CDatabaseRecord*, const void* key) const override { return key == m_lastKey ? m_lastNumber : 0; }
    ERRORCODE Enter(CDatabaseRecord*, LONG number) const override
    {
        m_lastNumber = number;
        return 0;
    }
    void Remove(CDatabaseRecord*, LONG) const override { m_lastNumber = 0; }
    // The use count is kept in the first byte of the record's data, so the record must hold at
    // least one byte.
    void AddUse(CDatabaseRecord* record, int16_t) const override { ++static_cast<CBlobRecord*>(record)->m_data[0]; }
    BOOL DropUse(CDatabaseRecord* record, int16_t) const override
    {
        // Answers true when this drop took the last use, which is what leads to the record being
        // deleted.
        return --static_cast<CBlobRecord*>(record)->m_data[0] == 0;
    }
    const void* m_lastKey = nullptr;
    // Mutable because Enter and Remove are const in the base class, yet have to change the
    // remembered number.
    mutable LONG m_lastNumber = 0;
};

TEST_F(DatabaseFinish, WarpsAndShapesThroughTheInstalledKinds)
{
    const std::vector<uint8_t> bytes{0};
    const auto* warp = reinterpret_cast<const WarpDescription*>(&bytes);
    // Warp and shape use the same address as their key. That the two still get different records
    // further down comes from each type having its own kind object.
    const auto* shape = reinterpret_cast<const ShapeDescription*>(&bytes);
    // With no kind installed the calls fail with the same code in two ways: those that answer a
    // number give 0 and set m_lastError, the others return the code itself.
    EXPECT_EQ(db.AddWarpRecordRef(*warp), 0);
    EXPECT_EQ(db.m_lastError, ERRORCODE_NoCreator);
    EXPECT_EQ(db.AddShapeRecordRef(*shape), 0);
    EXPECT_EQ(db.AddRefWarpRecord(3), ERRORCODE_NoCreator);
    EXPECT_EQ(db.ReleaseShapeRecord(3), ERRORCODE_NoCreator);

    CCountedKind warps(14), shapes(15);
    db.RegisterCreator(14, &CreateRecordOf<CBlobRecord>);
    db.RegisterCreator(15, &CreateRecordOf<CBlobRecord>);
    // Kinds are installed by pointer for the whole class, not for one database. These two are
    // local variables, so they are taken out again at the end of the test.
    CDocumentDatabase::SetSharedRecordKind(14, &warps);
    CDocumentDatabase::SetSharedRecordKind(15, &shapes);
    warps.m_lastKey = warp;
    shapes.m_lastKey = shape;
    const LONG w = db.AddWarpRecordRef(*warp);
    ASSERT_NE(w, 0);
    EXPECT_EQ(db.AddWarpRecordRef(*warp), w);
    EXPECT_EQ(db.AddRefWarpRecord(w), 0);
    const LONG s = db.AddShapeRecordRef(*shape);
    ASSERT_NE(s, 0);
    EXPECT_NE(s, w);
    EXPECT_EQ(db.AddRefShapeRecord(s), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db.ReleaseWarpRecord(w), 0);
    EXPECT_EQ(db.LockRecord(w), nullptr);  // deleted with its last use
    EXPECT_EQ(db.ReleaseShapeRecord(s), 0);
    EXPECT_EQ(db.ReleaseShapeRecord(s), 0);
    EXPECT_EQ(db.LockRecord(s), nullptr);
    CDocumentDatabase::SetSharedRecordKind(14, nullptr);
    CDocumentDatabase::SetSharedRecordKind(15, nullptr);
    EXPECT_EQ(db.AddRefWarpRecord(w), ERRORCODE_NoCreator);
}

// ---- text records and word arrays ----------------------------------------------------------------

TEST_F(DatabaseFinish, TextRecordsListedInTheDirectory)
{
    CDatabaseRecord* first = db.NewTextRecord();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), 30);
    CDatabaseRecord* second = db.NewTextRecord();
    const LONG a = first->GetNumber(), b = second->GetNumber();
    ReleaseRecord(first, TRUE);
    ReleaseRecord(second, TRUE);
    EXPECT_EQ(Texts(), (std::vector<LONG>{a, b}));

    // TRUE lists the number only if it is not there yet, so nothing changes here. FALSE appends it
    // regardless, which is how a comes to be listed twice below.
    EXPECT_EQ(db.AddTextRecordToDirectory(a, TRUE), 0);
    EXPECT_EQ(Texts(), (std::vector<LONG>{a, b}));
    EXPECT_EQ(db.AddTextRecordToDirectory(a, FALSE), 0);
    EXPECT_EQ(Texts(), (std::vector<LONG>{a, b, a}));
    // Takes out the first entry and leaves the later one: a, b, a becomes b, a.
    EXPECT_EQ(db.RemoveTextRecordFromDirectory(a), 0);
    EXPECT_EQ(Texts(), (std::vector<LONG>{b, a}));

    EXPECT_EQ(db.DeleteTextRecord(b), 0);
    EXPECT_EQ(Texts(), std::vector<LONG>{a});
    EXPECT_EQ(db.LockRecord(b), nullptr);
    // Zero and negative numbers count as nothing to delete and succeed, whereas a number that has
    // already been freed is reported.
    EXPECT_EQ(db.DeleteTextRecord(0), 0);
    EXPECT_EQ(db.DeleteTextRecord(-4), 0);
    EXPECT_EQ(db.DeleteTextRecord(b), ERRORCODE_AlreadyFree);

    // Without a text creator nothing is made and nothing listed.
    db.RegisterCreator(30, nullptr);
    EXPECT_EQ(db.NewTextRecord(), nullptr);
    EXPECT_EQ(db.m_lastError, ERRORCODE_NoCreator);
    EXPECT_EQ(Texts(), std::vector<LONG>{a});
}

TEST_F(DatabaseFinish, DeletingAWordArrayDropsItsFaceUses)
{
    const LONG changed = db.AddFontFaceRef("Changed", 0, nullptr);
    const LONG inactive = db.AddFontFaceRef("Inactive", 0, nullptr);
    const LONG base = db.AddFontFaceRef("Base", 0, nullptr);
    // Raises every face to 2 first uses, so that a single drop shows as 1 and a wrong second drop
    // would show as the face disappearing.
    for (LONG face : {changed, inactive, base})
        db.AddRefFontFace(face, 0);
    auto* words = static_cast<CTestWords*>(db.NewRecord(7, 0));
    ASSERT_NE(words, nullptr);
    // Traced through the delete: the pair with kind word 0 takes changed from 2 to 1, and the pair
    // with 0x4000 leaves inactive at 2. The pair with kind 3 does not touch base, whose one drop
    // comes from m_baseFace. The last pair has kind 0 but no face number.
    words->m_changes = {{0, changed}, {0x4000, inactive}, {3, base}, {0, 0}};
    words->m_baseFace = base;
    const LONG number = words->GetNumber();
    ReleaseRecord(words, TRUE);

    EXPECT_EQ(db.DeleteWordArrayRecord(number), 0);
    EXPECT_EQ(FaceCounts(changed), (std::pair<LONG, LONG>{1, 0}));
    EXPECT_EQ(FaceCounts(inactive), (std::pair<LONG, LONG>{2, 0}));  // only kind word 0 holds a use
    EXPECT_EQ(FaceCounts(base), (std::pair<LONG, LONG>{1, 0}));      // dropped once, not again on delete
    EXPECT_EQ(db.LockRecord(number), nullptr);
    EXPECT_EQ(db.DeleteWordArrayRecord(number), ERRORCODE_AlreadyFree);
    EXPECT_EQ(db.DeleteWordArrayRecord(0), ERRORCODE_RecordZero);
}

// ---- page objects ------------------------------------------------------------------------------------

TEST_F(DatabaseFinish, InvalidatingAndDeletingObjects)
{
    TestObject* object = Object(9);
    object->rect = {10, 20, 30, 40};
    EXPECT_EQ(db.InvalidateObject(AsObject(object)), 0);  // no change hook
    // Static so that the hook can use it without capturing anything. It therefore keeps its
    // contents between runs of the test and is cleared first.
    static std::vector<LONG> seen;
    seen.clear();
    db.SetChangeHook(
        [](LPARAM, const RECT* r, int16_t code, CDocumentObject* o, LPARAM value) -> LONG {
            seen.insert(seen.end(), {r->left, r->top, r->right, r->bottom, code, o ? 1 : 0, static_cast<LONG>(value)});
            return 5;
        },
        0);
    EXPECT_EQ(db.InvalidateObject(AsObject(object)), 5);
    // The hook receives the object's rectangle, the code 3, no object and the value 0.
    EXPECT_EQ(seen, (std::vector<LONG>{10, 20, 30, 40, 3, 0, 0}));
    EXPECT_FALSE(object->deleted);
    EXPECT_EQ(db.InvalidateAndDeleteObject(AsObject(object)), 5);
    EXPECT_TRUE(object->deleted);
    // Seven values are recorded for each hook call, so 14 means that deleting invalidated the
    // object exactly once more.
    EXPECT_EQ(seen.size(), 14u);

    SetDocumentObjectFunctions(DocumentObjectFunctions{});
    // With no function to ask for the rectangle the call answers 0 and the hook is not reached, so
    // the count of recorded values stays the same.
    EXPECT_EQ(db.InvalidateObject(AsObject(object)), 0);
    EXPECT_EQ(seen.size(), 14u);
}

TEST_F(DatabaseFinish, FindingTheObjectOfAFrame)
{
    const std::vector<LONG> frames = Chain("story", 4);
    TestObject* loose = Object(14, frames[0]);
    TestObject* grouped = Object(16, frames[1]);
    TestObject* cell = Object(15, frames[2]);
    TestObject* wrongType = Object(2, frames[3]);  // only types 14 to 16 are searched
    TestList list;
    list.Append(Object(9));
    list.Append(Group(5, {Object(10), grouped}));
    // A group inside a group, so the search has to descend more than one level to reach the cell.
    list.Append(Group(6, {Group(5, {cell})}));
    list.Append(wrongType);
    list.Append(loose);
    EXPECT_EQ(db.FindFrameObjectInList(AsList(&list), frames[0]), AsObject(loose));
    EXPECT_EQ(db.FindFrameObjectInList(AsList(&list), frames[1]), AsObject(grouped));
    EXPECT_EQ(db.FindFrameObjectInList(AsList(&list), frames[2]), AsObject(cell));
    EXPECT_EQ(db.FindFrameObjectInList(AsList(&list), frames[3]), nullptr);
    EXPECT_EQ(db.FindFrameObjectInList(AsList(&list), 0), nullptr);
    EXPECT_EQ(db.FindFrameObjectInList(nullptr, frames[0]), nullptr);

    // Through the frame's page, which becomes current.
    LONG page = 0, otherPage = 0;
    ASSERT_EQ(directory->InsertPage(-1, &otherPage), 0);
    ASSERT_EQ(directory->InsertPage(-1, &page), 0);
    auto* pageRecord = Lock<CTestPage>(page, 4);
    pageRecord->m_list = &list;
    ReleaseRecord(pageRecord);
    for (LONG f : {frames[0], frames[1]}) {
        CTestFrame* frame = Frame(f);
        frame->m_pageRecord = page;
        ReleaseRecord(frame, TRUE);
    }
    // The other page is asked for first, so that the checks on the current page below show the
    // search itself moving to the frame's page.
    ASSERT_NE(directory->GetPageData(otherPage), nullptr);
    EXPECT_EQ(db.FindFrameObject(frames[1]), AsObject(grouped));
    EXPECT_EQ(db.m_currentPage, page);
    EXPECT_EQ(directory->m_currentPage, page);
    EXPECT_EQ(db.FindFrameObject(frames[2]), nullptr);  // no page
    EXPECT_EQ(db.FindFrameObject(999), nullptr);
    CTestFrame* frame = Frame(frames[2]);
    frame->m_pageRecord = 999;  // a page that cannot be had
    ReleaseRecord(frame, TRUE);
    EXPECT_EQ(db.FindFrameObject(frames[2]), nullptr);
    // The failed attempt does not leave the earlier page current; the database is back to having
    // none.
    EXPECT_EQ(db.m_currentPage, 0);
}

// ---- copying ---------------------------------------------------------------------------------------

TEST_F(DatabaseFinish, CopiedChainSharesOneText)
{
    LONG sourceText = 0;
    const std::vector<LONG> frames = Chain("story", 2, &sourceText);
    TestList source, target;
    // The chain's frames are spread over a top-level object and a group member, so relinking must
    // gather frames from inside groups as well.
    source.Append(Object(14, frames[0]));
    source.Append(Group(5, {Object(9), Object(14, frames[1])}));
    ASSERT_EQ(db.CopyObjectList(AsList(&target), AsList(&source), 77, nullptr), 0);

    const std::vector<TestObject*> copies = target.Objects();
    ASSERT_EQ(copies.size(), 2u);
    for (TestObject* copy : copies) {
        EXPECT_EQ(copy->tag, 77);
        EXPECT_TRUE(copy->placed);
    }
    const LONG first = copies[0]->frame;
    // Index 1, because the group's first member is the plain object without a frame.
    const LONG second = copies[1]->members->Objects()[1]->frame;
    ASSERT_NE(first, frames[0]);
    CTestFrame* a = Frame(first);
    CTestFrame* b = Frame(second);
    ASSERT_TRUE(a && b);
    // Both copies arrived with a text of their own. Relinking follows the source order, gives the
    // second copy the first one's text and joins the two frames, so the copied chain mirrors the
    // source but shares nothing with it.
    EXPECT_EQ(a->m_textRecord, b->m_textRecord);
    EXPECT_NE(a->m_textRecord, sourceText);
    EXPECT_EQ(a->m_nextFrame, second);
    EXPECT_EQ(b->m_previousFrame, first);
    EXPECT_EQ(a->m_previousFrame, 0);
    EXPECT_EQ(b->m_nextFrame, 0);
    CTestText* text = Text(a->m_textRecord);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_content, "story");  // the whole chain was copied: the source's content
    EXPECT_EQ(text->m_flows, 1);
    EXPECT_EQ(text->m_firstFrame, first);
    // The second copy's own text is gone, from the database and from the directory.
    EXPECT_EQ(Texts(), (std::vector<LONG>{sourceText, a->m_textRecord}));
    ReleaseRecord(text);
    ReleaseRecord(a);
    ReleaseRecord(b);

    // The source chain is as it was.
    CTestFrame* s = Frame(frames[1]);
    EXPECT_EQ(s->m_textRecord, sourceText);
    EXPECT_EQ(s->m_previousFrame, frames[0]);
    ReleaseRecord(s);
}

TEST_F(DatabaseFinish, PartOfAChainKeepsItsOwnText)
{
    const std::vector<LONG> frames = Chain("story", 3);
    TestList source, target;
    // Only the middle frame of three is copied, so the copy has no neighbours to link to and must
    // not receive the text of the whole chain.
    source.Append(Object(14, frames[1]));
    ASSERT_EQ(db.CopyObjectList(AsList(&target), AsList(&source), 0, &db), 0);
    ASSERT_EQ(target.Objects().size(), 1u);
    EXPECT_EQ(target.head->tag, 0);
    CTestFrame* copy = Frame(target.head->frame);
    CTestText* text = Text(copy->m_textRecord);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_content, "own");
    EXPECT_EQ(text->m_flows, 1);
    EXPECT_EQ(copy->m_nextFrame, 0);
    ReleaseRecord(text);
    ReleaseRecord(copy);

    // Two frames of three with a gap: linked to one text, not given the source's content.
    CMapPtrToPtr map;
    ERRORCODE err = 0;
    TestObject* c0 = Duplicate(Object(14, frames[0]), nullptr, &err);
    TestObject* c2 = Duplicate(Object(14, frames[2]), nullptr, &err);
    CDocumentDatabase::MapCopiedFrameRecords(AsObject(Object(14, frames[0])), AsObject(c0), map);
    CDocumentDatabase::MapCopiedFrameRecords(AsObject(Object(14, frames[2])), AsObject(c2), map);
    CDocumentDatabase::MapCopiedFrameRecords(AsObject(Object(14, frames[1])), AsObject(Object(5)),
                                             map);  // types differ
    // Only linked frames are mapped.
    CDocumentDatabase::MapCopiedFrameRecords(AsObject(Object(15, frames[1])), AsObject(Object(15, 99)), map);
    // Two pairs were refused, one for differing types and one for being type 15 on both sides,
    // which leaves the two pairs of type 14.
    EXPECT_EQ(map.GetCount(), 2);
    // The FALSE asks for no flowing, hence the 0 flows below; the same call with TRUE in the next
    // test gives 1.
    CDocumentDatabase::RelinkCopiedTextFrames(&db, map, FALSE, &db);
    EXPECT_TRUE(map.IsEmpty());
    CTestFrame* f0 = Frame(c0->frame);
    CTestFrame* f2 = Frame(c2->frame);
    EXPECT_EQ(f0->m_textRecord, f2->m_textRecord);
    // The middle frame has no copy, so the walk skips it and joins the first copy straight to the
    // third.
    EXPECT_EQ(f0->m_nextFrame, c2->frame);
    text = Text(f0->m_textRecord);
    EXPECT_EQ(text->m_content, "own");
    EXPECT_EQ(text->m_flows, 0);
    ReleaseRecord(text);
    ReleaseRecord(f0);
    ReleaseRecord(f2);
}

TEST_F(DatabaseFinish, RelinkingEndsOnBrokenChains)
{
    // A frame without a text, a frame that is gone and a chain that leads back into itself.
    const std::vector<LONG> loop = Chain("loop", 2);
    CTestFrame* last = Frame(loop[1]);
    // The last frame now leads back to the first, so a walk that waited for a frame without a
    // successor would not end.
    last->m_nextFrame = loop[0];
    ReleaseRecord(last, TRUE);
    CDatabaseRecord* bare = db.NewRecord(31, 0);
    const LONG noText = bare->GetNumber();
    ReleaseRecord(bare, TRUE);

    CMapPtrToPtr map;
    ERRORCODE err = 0;
    TestObject* copy0 = Duplicate(Object(14, loop[0]), nullptr, &err);
    TestObject* copy1 = Duplicate(Object(14, loop[1]), nullptr, &err);
    map.SetAt(reinterpret_cast<void*>(static_cast<intptr_t>(loop[0])),
              reinterpret_cast<void*>(static_cast<intptr_t>(copy0->frame)));
    map.SetAt(reinterpret_cast<void*>(static_cast<intptr_t>(loop[1])),
              reinterpret_cast<void*>(static_cast<intptr_t>(copy1->frame)));
    map.SetAt(reinterpret_cast<void*>(static_cast<intptr_t>(noText)), reinterpret_cast<void*>(intptr_t{1}));
    map.SetAt(reinterpret_cast<void*>(intptr_t{999}), reinterpret_cast<void*>(intptr_t{1}));
    CDocumentDatabase::RelinkCopiedTextFrames(&db, map, TRUE, &db);
    // An empty map shows that the entries which lead to no text were used up too, and not left to
    // be tried again.
    EXPECT_TRUE(map.IsEmpty());

    CTestFrame* a = Frame(copy0->frame);
    CTestFrame* b = Frame(copy1->frame);
    EXPECT_EQ(a->m_textRecord, b->m_textRecord);  // linked before the walk came round again
    CTestText* text = Text(a->m_textRecord);
    EXPECT_EQ(text->m_content, "own");  // the chain was not complete
    EXPECT_EQ(text->m_flows, 1);
    ReleaseRecord(text);
    ReleaseRecord(a);
    ReleaseRecord(b);
}

TEST_F(DatabaseFinish, CopyStopsAtAFailingDuplicate)
{
    LONG sourceText = 0;
    const std::vector<LONG> frames = Chain("story", 2, &sourceText);
    TestList source, target;
    source.Append(Object(14, frames[0]));
    source.Append(Object(9));
    // The tail is the plain object just appended, so the failure falls between the two frames of
    // the chain.
    source.tail->duplicateError = ERRORCODE_OutOfMemory;
    source.Append(Object(14, frames[1]));
    EXPECT_EQ(db.CopyObjectList(AsList(&target), AsList(&source), 0, nullptr), ERRORCODE_OutOfMemory);
    ASSERT_EQ(target.Objects().size(), 1u);  // the one before stays
    // The failed copy was dropped; the copied frame was relinked alone and keeps its own text.
    EXPECT_TRUE(pool.back()->deleted);
    CTestFrame* copy = Frame(target.head->frame);
    CTestText* text = Text(copy->m_textRecord);
    EXPECT_EQ(text->m_content, "own");
    ReleaseRecord(text);
    ReleaseRecord(copy);

    SetDocumentObjectFunctions(DocumentObjectFunctions{});
    // Without installed object functions copying is refused outright.
    EXPECT_EQ(db.CopyObjectList(AsList(&target), AsList(&source), 0, nullptr), ERRORCODE_NoCreator);
}

}  // namespace
