// The page objects of a page or a group in document order (the first lies lowest), owned by
// the list, and their stored form:
//   per object: i16 page-object type, u32 size of the stored form, then the stored form;
//   the end: type 0 and size 0 (an empty list is these 6 bytes alone).
// Kinds this program has no creator for are skipped by their size, so documents with kinds
// of newer versions still open; a negative type is a damaged list (ERRORCODE_TypeOutOfRange).
#pragma once

#include "pageobjects/pageobject.h"
#include "storage/linkedlist.h"

class CPageObjectList : public CLinkedList {
public:
    explicit CPageObjectList(CDocumentDatabase* database) : CLinkedList(TRUE), m_database(database) {}

    CPageObject* First() const { return static_cast<CPageObject*>(GetHead()); }
    CPageObject* Last() const { return static_cast<CPageObject*>(GetTail()); }
    // ReleaseReferences on every object, first to last, then the objects are deleted.
    void DeleteAll();

    CDocumentDatabase* m_database;
};

ERRORCODE ReadObjectList(CStorageDevice* device, CPageObjectList* list);
ERRORCODE WriteObjectList(CStorageDevice* device, CPageObjectList* list);
LONG GetObjectListSize(CStorageDevice* device, CPageObjectList* list);
// Empties the target and appends a duplicate of every source object made in the target's
// database; stops at the first failing duplicate, keeping those made before it.
ERRORCODE CopyObjectList(CPageObjectList* source, CPageObjectList* target);

// Draws the objects of a list from a continuation (or the first object) on: stops at the
// context's stop object (kind 3), hands back a continuation when the abort test asks, and goes
// on past an object whose drawing failed.
CRenderResult* DrawObjectList(CPageObjectList* list, CRenderContext* context, const RECT* area, const RECT* clip,
                              CRenderResult* continuation, WORD flags);

// The same for the members of a group: members left out of the group are passed over, and a
// member whose geometry is pending is marked skipped and not drawn.
CRenderResult* DrawObjectRun(CPageObjectList* list, CRenderContext* context, const RECT* area, const RECT* clip,
                             CRenderResult* continuation, WORD flags, BOOL members);

// The continuation of a list or group drawing: the object at which drawing resumes and that
// object's own continuation, which it deletes with itself.
class CListContinuation : public CRenderResult {
public:
    ~CListContinuation() override { DeleteRenderResult(m_memberResult); }

    CPageObject* m_member = nullptr;
    CRenderResult* m_memberResult = nullptr;
};
