// The document database working on real page objects and this layer's shared records through
// what RegisterPageObjectTypes installs.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "pageobjects/attributes.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/objecttypes.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "pageobjects/warprecord.h"
#include "storage/documentobjects.h"
#include "storage/namedrecord.h"
#include "tests/pageobjects/objectdoc.h"

namespace {

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One call of the change hook, with the rectangle copied so that it can be compared after the call
// is over.
struct Change {
    RECT area;
    int16_t code;
    CDocumentObject* object;
    LPARAM value;
};

// The hook's argument carries the address of the test's vector. A null area is recorded as an
// empty rectangle. The tests look for the 7 in the database's own return values, which shows that
// the hook's answer is passed back to the caller.
LONG RecordChange(LPARAM argument, const RECT* area, int16_t code, CDocumentObject* object, LPARAM value)
{
    reinterpret_cast<std::vector<Change>*>(argument)->push_back({area ? *area : RECT{}, code, object, value});
    return 7;
}

CRectangleObject* Box(ObjectDocument& doc, LONG left, LONG top)
{
    auto* r = doc.Make<CRectangleObject>(OBJECT_RECTANGLE);
    r->SetRect(left, top, left + 900, top + 600);
    return r;
}

// The bounds are brought up to date once, after the last member is in.
CGroupObject* Group(ObjectDocument& doc, std::initializer_list<CPageObject*> members)
{
    auto* g = doc.Make<CGroupObject>(OBJECT_GROUP);
    for (CPageObject* m : members)
        g->AddMember(m);
    g->UpdateBounds(TRUE);
    return g;
}

// Reads the count under a lock and releases the record before returning, so the lock does not
// outlast the call. The result is -1 when the record is missing or is not a T, which keeps both
// cases apart from a real count.
template <class T>
int16_t UseCount(CDocumentDatabase* db, LONG number)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = db->LockRecord(number, &err, static_cast<int16_t>(T::kType), TRUE);
    auto* typed = dynamic_cast<T*>(record);
    const int16_t count = typed ? static_cast<int16_t>(typed->m_useCount) : -1;
    if (record)
        ReleaseRecordReadOnly(record);
    return count;
}

// A failed lock counts as absence; the error code is not looked at.
BOOL Exists(CDocumentDatabase* db, LONG number, int16_t type)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = db->LockRecord(number, &err, type, TRUE);
    if (record)
        ReleaseRecordReadOnly(record);
    return record != nullptr;
}

// Returns the record number together with one use of it. A test hands that use over by storing the
// number in an object, without a further AddRef.
LONG Layout(ObjectDocument& doc, const char* name)
{
    InsetArea area;
    area.m_right = area.m_bottom = 100;
    return AddLayoutRecordRef(doc.db.get(), name, 1, &area, 1);
}

// Works as UseCount does, also with -1 for a missing record, but takes the record type from a
// constant and returns the count unnarrowed.
LONG LayoutUses(CDocumentDatabase* db, LONG number)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = db->LockRecord(number, &err, RECORD_INSET_LAYOUT, TRUE);
    auto* layout = dynamic_cast<CInsetLayoutRecord*>(record);
    const LONG count = layout ? layout->m_useCount : -1;
    if (record)
        ReleaseRecordReadOnly(record);
    return count;
}

TEST(DocumentObjects, InvalidatingTellsTheRefreshRectangleAndDeletingDropsTheReferences)
{
    ObjectDocument doc;
    std::vector<Change> changes;
    // The hook is in place before the box is made, so the single change expected below also shows
    // that making and placing the box report nothing.
    doc.db->SetChangeHook(&RecordChange, reinterpret_cast<LPARAM>(&changes));

    CRectangleObject* box = Box(doc, 1800, 3600);
    const LONG layout = Layout(doc, "Inset");
    ASSERT_GT(layout, 0);
    box->m_common.m_layoutRecord = layout;  // holds the use AddLayoutRecordRef gave
    // Taken now because the box no longer exists when the second change is compared with it.
    const RECT refresh = box->GetRefreshRect();

    EXPECT_EQ(doc.db->InvalidateObject(box), 7);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(Same(changes[0].area, refresh));
    EXPECT_EQ(changes[0].code, 3);
    EXPECT_EQ(changes[0].object, nullptr);
    EXPECT_EQ(changes[0].value, 0);
    EXPECT_EQ(LayoutUses(doc.db.get(), layout), 1);

    // The object goes (the sanitiser sees it freed) and its layout use with it.
    EXPECT_EQ(doc.db->InvalidateAndDeleteObject(box), 7);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(Same(changes[1].area, refresh));
    // The box held the only use, so the layout record has to go with it.
    EXPECT_FALSE(Exists(doc.db.get(), layout, RECORD_INSET_LAYOUT));
}

// Text frame objects belong to the text engine; here a rectangle of type 14 stands for one and
// the test installs the engine's frame-record member.
std::map<CDocumentObject*, LONG> g_frames;

// Zero stands for an object without a frame record.
LONG FrameOf(CDocumentObject* object)
{
    auto it = g_frames.find(object);
    return it == g_frames.end() ? 0 : it->second;
}

// The function table is shared by the whole program, so it is saved when the fixture is built and
// put back afterwards. Only the frame member is replaced; the others stay as installed. The map is
// emptied too, since its keys point to objects the test has deleted.
struct FrameLookup : ::testing::Test {
    DocumentObjectFunctions saved = GetDocumentObjectFunctions();
    void SetUp() override
    {
        DocumentObjectFunctions f = GetDocumentObjectFunctions();
        f.getFrameRecord = &FrameOf;
        SetDocumentObjectFunctions(f);
    }
    void TearDown() override
    {
        SetDocumentObjectFunctions(saved);
        g_frames.clear();
    }
};

TEST_F(FrameLookup, FramesAreFoundInsideGroupsAtAnyDepth)
{
    ObjectDocument doc;
    CPageObjectList page(doc.db.get());
    // Built directly rather than through Box, because the type number is what makes the lookup
    // take an object for a frame: 14, 15 and 16 must all be accepted.
    auto* loose = new CRectangleObject(doc.db.get(), 14);
    auto* inner = new CRectangleObject(doc.db.get(), 16);
    auto* deep = new CRectangleObject(doc.db.get(), 15);
    auto* notAFrame = Box(doc, 0, 0);  // type 9 with a number the lookup must not take
    g_frames = {{loose, 31}, {inner, 32}, {deep, 33}, {notAFrame, 34}};
    page.AddTail(Box(doc, 0, 0));
    // The frame 32 lies one group deep and 33 two deep. The loose frame 31 follows the group, so
    // the search must come back out of it and carry on along the page.
    page.AddTail(Group(doc, {Box(doc, 0, 0), Group(doc, {deep, notAFrame}), inner}));
    page.AddTail(loose);

    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, 31), loose);
    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, 32), inner);
    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, 33), deep);
    // FrameOf would answer 34 for this rectangle, so only its type can rule it out. The number 35
    // belongs to no object at all.
    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, 34), nullptr);
    EXPECT_EQ(doc.db->FindFrameObjectInList(&page, 35), nullptr);
    page.DeleteAll();
}

TEST(DocumentObjects, CopyingAPageIntoAnotherDocumentPlacesAndTagsEveryCopy)
{
    ObjectDocument source, target;
    auto* page = static_cast<CPageRecord*>(source.db->NewRecord(CPageRecord::kType, 0));
    auto* targetPage = static_cast<CPageRecord*>(target.db->NewRecord(CPageRecord::kType, 0));
    ASSERT_TRUE(page && targetPage);

    CRectangleObject* box = Box(source, 0, 0);
    box->m_common.m_layoutRecord = Layout(source, "Inset");
    CGroupObject* group = Group(source, {Box(source, 1800, 0), Box(source, 1800, 1800)});
    // Copies must come out placed: the pending geometry of the sources is cleared on them.
    box->m_common.m_objectFlags |= OBJECT_GEOMETRY_PENDING;
    group->m_common.m_objectFlags |= OBJECT_GEOMETRY_PENDING;
    // Noted before the copy as the expected place of the copied group.
    const RECT groupRect = group->GetRect();
    page->m_objects.AddTail(box);
    page->m_objects.AddTail(group);
    // Swapped corners as a drag leaves them: placing turns them into a flip.
    std::swap(box->m_geometry.m_rect.left, box->m_geometry.m_rect.right);

    targetPage->m_objects.AddTail(Box(target, 0, 0));  // what the target had stays first
    // 42 is the owner tag the copies must carry, unlike the 0 of the object that was already on
    // the target page.
    ASSERT_EQ(source.db->CopyObjectList(&targetPage->m_objects, &page->m_objects, 42, target.db.get()), 0);

    std::vector<CPageObject*> copies;
    for (CPageObject* o = targetPage->m_objects.First(); o; o = o->Next())
        copies.push_back(o);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0]->m_common.m_ownerTag, 0);
    EXPECT_EQ(copies[1]->GetType(), OBJECT_RECTANGLE);
    ASSERT_EQ(copies[2]->GetType(), OBJECT_GROUP);
    auto* groupCopy = static_cast<CGroupObject*>(copies[2]);
    std::vector<CPageObject*> members;
    for (CPageObject* m = groupCopy->m_members.First(); m; m = m->Next())
        members.push_back(m);
    ASSERT_EQ(members.size(), 2u);

    // Both top-level copies and both group members are checked, since the database, the tag and
    // the cleared flag must reach inside the group as well.
    for (CPageObject* copy : {copies[1], copies[2], members[0], members[1]}) {
        EXPECT_EQ(copy->GetDatabase(), target.db.get());
        EXPECT_EQ(copy->m_common.m_ownerTag, 42);
        EXPECT_EQ(copy->m_common.m_objectFlags & OBJECT_GEOMETRY_PENDING, 0);
    }
    // A copied member must point to the copied group, not to the one in the source document.
    EXPECT_EQ(members[0]->m_pOwnerGroup, groupCopy);
    EXPECT_TRUE(Same(groupCopy->GetRect(), groupRect));
    const RECT placed = static_cast<CPlacedObject*>(copies[1])->GetRect();
    // The source was left with 900 on the left and 0 on the right. The copy must have its edges in
    // order again and keep the mirroring as a flip.
    EXPECT_LT(placed.left, placed.right);
    EXPECT_TRUE(copies[1]->IsFlippedH());
    // The sources keep their tag; the layout the copy names is the target's own.
    EXPECT_EQ(box->m_common.m_ownerTag, 0);
    // Record numbers hold within one document, so the copy needs a layout record in the target.
    // One use on each side shows that the source's use was neither moved nor doubled.
    const LONG copiedLayout = copies[1]->m_common.m_layoutRecord;
    ASSERT_GT(copiedLayout, 0);
    EXPECT_EQ(LayoutUses(target.db.get(), copiedLayout), 1);
    EXPECT_EQ(LayoutUses(source.db.get(), box->m_common.m_layoutRecord), 1);

    // Deleting the objects gives up their uses, which is why the target's layout record is gone in
    // the check below, before the page records themselves are deleted.
    page->m_objects.DeleteAll();
    targetPage->m_objects.DeleteAll();
    EXPECT_FALSE(Exists(target.db.get(), copiedLayout, RECORD_INSET_LAYOUT));
    EXPECT_EQ(DeleteLockedRecord(page), 0);
    EXPECT_EQ(DeleteLockedRecord(targetPage), 0);
}

// The four sides form a closed outline, each starting where the one before ends. The first side
// runs between two ends at y 300 with its middle point at y bulge, so -300 and 600 bend it in
// opposite directions and give two distinct envelopes.
CWarpEnvelope Envelope(int bulge)
{
    CWarpEnvelope e;
    e.m_direction = WARP_VERTICAL;
    const auto P = [](int x, int y) { return POINT{x * FIXED_ONE, y * FIXED_ONE}; };
    e.m_sides[0].SetQuadratic(P(0, 300), P(500, bulge), P(1000, 300));
    e.m_sides[1].SetLine(P(1000, 300), P(1000, 1000));
    e.m_sides[2].SetLine(P(1000, 1000), P(0, 1000));
    e.m_sides[3].SetLine(P(0, 1000), P(0, 300));
    return e;
}

TEST(SharedRecords, WarpsAreSharedByNameAndCountedThroughTheDatabase)
{
    ObjectDocument doc;
    CDocumentDatabase* db = doc.db.get();
    const CWarpEnvelope arch = Envelope(-300), wave = Envelope(600);
    // The second description repeats the name Arch with a different envelope, to show which of the
    // two identifies a record.
    const WarpDescription first{"Arch", &arch}, again{"Arch", &wave}, other{"Wave", &wave};

    db->m_lastError = 0;
    const LONG number = db->AddWarpRecordRef(first);
    ASSERT_GT(number, 0) << db->m_lastError;
    EXPECT_EQ(db->AddWarpRecordRef(again), number);  // the name decides
    const LONG wavy = db->AddWarpRecordRef(other);
    EXPECT_GT(wavy, 0);
    EXPECT_NE(wavy, number);
    EXPECT_EQ(UseCount<CWarpRecord>(db, number), 2);
    EXPECT_EQ(db->AddRefWarpRecord(number), 0);
    EXPECT_EQ(UseCount<CWarpRecord>(db, number), 3);

    // Attributes hold uses of the warp they name.
    {
        CObjectAttributes attributes(db);
        // Naming a warp takes a use of it, 3 to 4. Switching to the other warp gives that use back
        // and takes one there, 1 to 2, until Clear returns it.
        attributes.SetWarpShape(number, FALSE);
        EXPECT_EQ(UseCount<CWarpRecord>(db, number), 4);
        attributes.SetWarpShape(wavy, FALSE);
        EXPECT_EQ(UseCount<CWarpRecord>(db, number), 3);
        EXPECT_EQ(UseCount<CWarpRecord>(db, wavy), 2);
        attributes.Clear();
    }
    EXPECT_EQ(UseCount<CWarpRecord>(db, wavy), 1);

    // Three releases match the two adds by name and the one by number. The last one removes the
    // record and also its name from the directory.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db->ReleaseWarpRecord(number), 0);
    EXPECT_FALSE(Exists(db, number, CWarpRecord::kType));
    auto* directory = static_cast<CDocumentDirectory*>(doc.directory);
    EXPECT_EQ(directory->FindWarpByName("Arch"), 0);
    EXPECT_EQ(directory->FindWarpByName("Wave"), wavy);
}

TEST(SharedRecords, WarpUsesCopyIntoAnotherDocumentByName)
{
    ObjectDocument source, target;
    const CWarpEnvelope arch = Envelope(-300);
    const LONG number = source.db->AddWarpRecordRef(WarpDescription{"Arch", &arch});
    ASSERT_GT(number, 0);
    // Starts at a value other than 0, so the check below proves that the copy reported success
    // itself.
    ERRORCODE err = -1;
    const LONG copy = CopySharedRecord(source.db.get(), RECORD_WARP, number, target.db.get(), &err);
    EXPECT_EQ(err, 0);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(static_cast<CDocumentDirectory*>(target.directory)->FindWarpByName("Arch"), copy);
    EXPECT_EQ(UseCount<CWarpRecord>(target.db.get(), copy), 1);
    CWarpShape shape;
    ASSERT_EQ(ReadWarpRecord(target.db.get(), copy, shape), 0);
    // The name alone would not show that the contents came across, so a point of the curved side
    // is compared too.
    EXPECT_EQ(shape.m_envelope.m_sides[0].m_points[1].y, arch.m_sides[0].m_points[1].y);
    EXPECT_EQ(UseCount<CWarpRecord>(source.db.get(), number), 1);
}

TEST(SharedRecords, ShapesAreSharedByNameAndCountedThroughTheDatabase)
{
    ObjectDocument doc;
    CDocumentDatabase* db = doc.db.get();
    CPathObject outline;
    const RECT box{0, 0, FIXED_ONE, FIXED_ONE};
    // Both descriptions share one outline and box, so only the name can make them separate
    // records.
    const ShapeDescription star{"Star", &outline, &box}, heart{"Heart", &outline, &box};

    const LONG number = db->AddShapeRecordRef(star);
    ASSERT_GT(number, 0) << db->m_lastError;
    EXPECT_EQ(db->AddShapeRecordRef(star), number);
    EXPECT_EQ(db->AddRefShapeRecord(number), 0);
    const LONG other = db->AddShapeRecordRef(heart);
    EXPECT_NE(other, number);
    // Two adds by name and one by number make three.
    EXPECT_EQ(UseCount<CShapeRecord>(db, number), 3);
    EXPECT_EQ(UseCount<CShapeRecord>(db, other), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(db->ReleaseShapeRecord(number), 0);
    EXPECT_EQ(UseCount<CShapeRecord>(db, number), 1);
    EXPECT_EQ(db->ReleaseShapeRecord(number), 0);
    EXPECT_FALSE(Exists(db, number, CShapeRecord::kType));
    EXPECT_EQ(static_cast<CDocumentDirectory*>(doc.directory)->FindShapeByName("Star"), 0);
    EXPECT_EQ(db->ReleaseShapeRecord(other), 0);
    EXPECT_FALSE(Exists(db, other, CShapeRecord::kType));
}

TEST(SharedRecords, ADrawnShapeDeletedForGoodGivesUpItsShapeRecord)
{
    ObjectDocument doc;
    CDocumentDatabase* db = doc.db.get();
    CPathObject outline;
    const LONG number = db->AddShapeRecordRef(ShapeDescription{"Star", &outline, nullptr});
    ASSERT_GT(number, 0);
    auto* kept = doc.Make<CShapeObject>(OBJECT_SHAPE);
    auto* deleted = doc.Make<CShapeObject>(OBJECT_SHAPE);
    kept->SetShapeRecord(number);  // the use AddShapeRecordRef gave
    // Setting the record number takes no use by itself, so the second shape needs one added for
    // it; the count is now 2.
    ASSERT_EQ(db->AddRefShapeRecord(number), 0);
    deleted->SetShapeRecord(number);

    db->InvalidateAndDeleteObject(deleted);
    EXPECT_EQ(UseCount<CShapeRecord>(db, number), 1);
    // Unloading an object with its page keeps its use: it is counted in the stored record.
    delete kept;
    EXPECT_EQ(UseCount<CShapeRecord>(db, number), 1);
    CPageObjectList list(db);
    list.AddTail(doc.Make<CShapeObject>(OBJECT_SHAPE));
    // Takes over the use that the unloaded shape left in the record, so nothing is added here.
    // Deleting the list's objects then gives up that last use and the record goes.
    static_cast<CShapeObject*>(list.First())->SetShapeRecord(number);
    list.DeleteAll();
    EXPECT_FALSE(Exists(db, number, CShapeRecord::kType));
}

TEST(PageObjectLayer, StartUpChoosesTheArithmeticPathFromTheSetting)
{
    // The choice is a global that other tests in the program also see, so it is restored at the
    // end.
    const WORD saved = UseWideArithmetic;
    InitPageObjectLayer(0);
    EXPECT_EQ(UseWideArithmetic, 1);  // the processor flags name a 486
    // A setting of 1 turns the wide path off whatever the processor check found in the call
    // before.
    InitPageObjectLayer(1);
    EXPECT_EQ(UseWideArithmetic, 0);
    UseWideArithmetic = saved;
}

}  // namespace
