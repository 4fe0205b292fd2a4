/*
 * Connects the concrete page objects to the document database by handing it creators and sets of
 * function pointers. InitPageObjectLayer is the entry: it runs the registration and then sets the
 * global UseWideArithmetic. From then on CreateObject makes an object from its type number, the
 * small functions from TypeOf to AppendCopy let the database walk, copy and delete objects, and
 * two SharedRecordFunctions sets count, copy and apply layouts and shapes. The functions keep no
 * state of their own between calls.
 */
#include "pageobjects/objecttypes.h"

#include <new>
#include <vector>

#include "pageobjects/fillobject.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/lineobject.h"
#include "pageobjects/pagerecord.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/rendercontext.h"
#include "pageobjects/shaperecord.h"
#include "pageobjects/warprecord.h"
#include "platform/kernel/system.h"
#include "storage/documentdatabase.h"
#include "storage/documentobjects.h"
#include "storage/geometry.h"
#include "storage/namedrecord.h"

namespace {

// Allocates without throwing, so that lack of memory comes back as an error code with the object
// pointer null. The arguments are taken by value, which suits the pointers and type numbers passed
// here.
template <class T, class... Args>
ERRORCODE Make(CDocumentObject** object, Args... args)
{
    *object = new (std::nothrow) T(args...);
    return *object ? ERRORCODE_None : ERRORCODE_OutOfMemory;
}

ERRORCODE CreateObject(int16_t type, CObjectTypeRegistry* registry, LPARAM data, CDocumentObject** object)
{
    // The registry has to be a CDocumentDatabase, since the cast is not checked.
    auto* database = static_cast<CDocumentDatabase*>(registry);
    switch (type) {
    // What data points to depends on the type: a fill description here, a rectangle for a group,
    // and nothing that is used for the other kinds. CDocumentObject::Duplicate passes 0, so both
    // pointers can be null.
    case OBJECT_FILL: return Make<CFillObject>(object, database, reinterpret_cast<const FillDescription*>(data));
    case OBJECT_GROUP: return Make<CGroupObject>(object, database, reinterpret_cast<const RECT*>(data));
    case OBJECT_RECTANGLE: return Make<CRectangleObject>(object, database, OBJECT_RECTANGLE);
    case OBJECT_ELLIPSE: return Make<CEllipseObject>(object, database);
    case OBJECT_LINE: return Make<CLineObject>(object, database);
    case OBJECT_SHAPE: return Make<CShapeObject>(object, type, database);
    default: *object = nullptr; return ERRORCODE_NoCreator;
    }
}

ERRORCODE AddLayoutUse(CDocumentDatabase* database, LONG number) { return AddRefLayoutRecord(database, number); }

ERRORCODE DropLayoutUse(CDocumentDatabase* database, LONG number) { return ReleaseLayoutRecord(database, number); }

// The target's layout of the same kind, name and areas, found or made.
LONG CopyLayout(CDocumentDatabase* source, LONG number, CDocumentDatabase* target, ERRORCODE* error)
{
    CDatabaseRecord* record = source->LockRecord(number, error, RECORD_INSET_LAYOUT, TRUE);
    auto* layout = dynamic_cast<CInsetLayoutRecord*>(record);
    // A record that was locked but has another class must still be released before giving up; the
    // result 0 means no copy.
    if (!layout) {
        if (record)
            ReleaseRecordReadOnly(record);
        return 0;
    }
    // The areas hang in a linked list, while AddLayoutRecordRef takes an array and a count, so
    // they are gathered first.
    std::vector<InsetArea> areas;
    for (CListNode* node = layout->m_areas.GetHead(); node; node = node->GetNext())
        areas.push_back(static_cast<CInsetAreaNode*>(node)->m_area);
    const LONG copy = AddLayoutRecordRef(target, layout->GetSharedName(), layout->m_kind, areas.data(),
                                         static_cast<int>(areas.size()));
    *error = copy ? 0 : target->m_lastError;
    // The source record is released only now, because its name and kind are read from it in the
    // call above.
    ReleaseRecordReadOnly(record);
    return copy;
}

ERRORCODE AddShapeUse(CDocumentDatabase* database, LONG number) { return AddRefShapeRecord(database, number); }

ERRORCODE DropShapeUse(CDocumentDatabase* database, LONG number) { return ReleaseShapeRecord(database, number); }

// The target's shape of the same name and outline, found or made.
LONG CopyShape(CDocumentDatabase* source, LONG number, CDocumentDatabase* target, ERRORCODE* error)
{
    // The outline, box and name are read into locals, and the description only points at them, so
    // they must outlive the AddShapeRecordRef call.
    CPathObject outline;
    RECT box{};
    char name[256];
    *error = ReadShapeRecord(source, number, &outline, &box, name, sizeof name);
    if (*error)
        return 0;
    ShapeDescription shape;
    shape.m_name = name;
    shape.m_outline = &outline;
    shape.m_box = &box;
    const LONG copy = AddShapeRecordRef(target, shape);
    *error = copy ? 0 : target->m_lastError;
    return copy;
}

// Gathers the union of the rectangles reported for one layout. The flag tells whether a first
// rectangle has arrived; until then m_rect holds nothing usable.
struct Placement {
    RECT m_rect;
    BOOL m_any = FALSE;
};

// The first rectangle is taken as it is and later ones widen it: (0,0,10,10) followed by
// (5,5,20,20) gives (0,0,20,20).
void UnitePlacement(const RECT* rect, LPARAM context)
{
    auto* placement = reinterpret_cast<Placement*>(context);
    if (placement->m_any)
        UnionRect32(placement->m_rect, placement->m_rect, *rect);
    else
        placement->m_rect = *rect, placement->m_any = TRUE;
}

// Runs each area of the layout against the frame and returns the union of the placements together
// with the OR of their bits. On an error result and resultBits are left untouched. A null natural
// size is passed on as 0 by 0.
ERRORCODE PlaceInLayout(CDocumentDatabase* database, LONG number, const RECT& frame, const SIZE* natural,
                        WORD placement, RECT* result, WORD* resultBits)
{
    ERRORCODE err = 0;
    CDatabaseRecord* record = database->LockRecord(number, &err, RECORD_INSET_LAYOUT, TRUE);
    auto* layout = dynamic_cast<CInsetLayoutRecord*>(record);
    if (!layout) {
        if (record)
            ReleaseRecordReadOnly(record);
        return err ? err : ERRORCODE_WrongType;
    }
    Placement united;
    WORD bits = 0;
    for (CListNode* node = layout->m_areas.GetHead(); node; node = node->GetNext())
        bits |= ComputeInsetPlacement(frame, natural ? natural->cx : 0, natural ? natural->cy : 0,
                                      static_cast<CInsetAreaNode*>(node)->m_area, placement, &UnitePlacement,
                                      reinterpret_cast<LPARAM>(&united));
    ReleaseRecordReadOnly(record);
    *result = united.m_rect;
    *resultBits = bits;
    return 0;
}

// ---- what the document database does with page objects ----------------------------------------------

int16_t TypeOf(CDocumentObject* object) { return object->GetType(); }

// Accepts null, so the result of MembersOf or ObjectsOf can be passed straight in and a non-group
// simply yields an empty walk.
CDocumentObject* FirstOf(CPageObjectList* list) { return list ? list->First() : nullptr; }

// Only a CPageObject has a successor; with any other object the walk ends.
CDocumentObject* NextOf(CDocumentObject* object)
{
    auto* placed = dynamic_cast<CPageObject*>(object);
    return placed ? placed->Next() : nullptr;
}

// Both the type number and the class must fit before the member list is handed out. The list stays
// part of the group, so the pointer is good only as long as the group lives.
CPageObjectList* MembersOf(CDocumentObject* object)
{
    const int16_t type = object->GetType();
    auto* group = type == OBJECT_GROUP || type == OBJECT_CALENDAR ? dynamic_cast<CGroupObject*>(object) : nullptr;
    return group ? &group->m_members : nullptr;
}

CPageObjectList* ObjectsOf(CDatabaseRecord* page)
{
    auto* record = dynamic_cast<CPageRecord*>(page);
    return record ? &record->m_objects : nullptr;
}

RECT RefreshRectOf(CDocumentObject* object)
{
    auto* placed = dynamic_cast<CPageObject*>(object);
    return placed ? placed->GetRefreshRect() : RECT{};
}

// The references must go first: the CPageObject destructor frees only the image cache and does not
// give back the layout use.
void ReleaseAndDelete(CDocumentObject* object)
{
    object->ReleaseReferences();
    delete object;
}

CDocumentObject* DuplicateOf(CDocumentObject* object, CDocumentDatabase* target, ERRORCODE* error)
{
    return object->Duplicate(target, error);
}

void AppendCopy(CPageObjectList* list, CDocumentObject* copy, LONG tag)
{
    list->AddTail(copy);
    if (auto* placed = dynamic_cast<CPageObject*>(copy)) {
        // Tag 0 means that the copy keeps the tag it already has.
        if (tag != 0)
            placed->SetTag(tag);
        placed->PlaceInRect(nullptr, 0);
    }
}

// Starts from the set already installed and replaces only the members below, so that functions put
// there by others survive in either order of start-up.
void InstallDocumentObjectFunctions()
{
    // The text engine fills its own members of the same set.
    DocumentObjectFunctions functions = GetDocumentObjectFunctions();
    functions.getType = &TypeOf;
    functions.first = &FirstOf;
    functions.next = &NextOf;
    functions.getMembers = &MembersOf;
    functions.getPageObjects = &ObjectsOf;
    functions.getRefreshRect = &RefreshRectOf;
    functions.releaseAndDelete = &ReleaseAndDelete;
    functions.duplicate = &DuplicateOf;
    functions.appendCopy = &AppendCopy;
    SetDocumentObjectFunctions(functions);
}

}  // namespace

void InitPageObjectLayer(LONG no386Setting)
{
    RegisterPageObjectTypes();
    UseWideArithmetic = DetectWideArithmetic(GetWinFlags(), no386Setting);
}

void RegisterPageObjectTypes()
{
    // One creator serves all six types, since CreateObject switches on the type it is given.
    for (int16_t type : {OBJECT_FILL, OBJECT_GROUP, OBJECT_RECTANGLE, OBJECT_ELLIPSE, OBJECT_LINE, OBJECT_SHAPE})
        CDocumentDatabase::SetDefaultObjectCreator(type, &CreateObject);
    CDocumentDatabase::SetDefaultRecordCreator(CPageRecord::kType, &CreateRecordOf<CPageRecord>);
    // The sets can be locals because SetSharedRecordFunctions copies them into its own slot.
    // Shapes get no place function; PlaceByLayout asks only the inset layout slot.
    SharedRecordFunctions layouts;
    layouts.addRef = &AddLayoutUse;
    layouts.release = &DropLayoutUse;
    layouts.copyInto = &CopyLayout;
    layouts.place = &PlaceInLayout;
    SetSharedRecordFunctions(RECORD_INSET_LAYOUT, layouts);
    RegisterShapeRecordType();
    SharedRecordFunctions shapes;
    shapes.addRef = &AddShapeUse;
    shapes.release = &DropShapeUse;
    shapes.copyInto = &CopyShape;
    SetSharedRecordFunctions(RECORD_SHAPE, shapes);
    RegisterWarpRecordType();
    InstallDocumentObjectFunctions();
}
