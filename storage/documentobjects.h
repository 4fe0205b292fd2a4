// Page objects and their lists belong to the page-object layer, text frame objects to the text
// engine. The document database's operations on them (invalidating, deleting, finding a text
// frame, copying object lists) go through these functions, which those layers install at
// start-up, each filling its own members of the installed set (take it, change it, set it).
// A missing function makes its operation find nothing, notify nothing or fail with
// ERRORCODE_NoCreator.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CDatabaseRecord;
class CDocumentDatabase;
class CDocumentObject;
class CPageObjectList;

struct DocumentObjectFunctions {
    // Page-object layer.
    int16_t (*getType)(CDocumentObject* object) = nullptr;
    CDocumentObject* (*first)(CPageObjectList* list) = nullptr;
    CDocumentObject* (*next)(CDocumentObject* object) = nullptr;
    // The member list of a group (type 5) or calendar (type 6).
    CPageObjectList* (*getMembers)(CDocumentObject* object) = nullptr;
    // The object list of a page record (type 4).
    CPageObjectList* (*getPageObjects)(CDatabaseRecord* page) = nullptr;
    RECT (*getRefreshRect)(CDocumentObject* object) = nullptr;
    // ReleaseReferences, then the object is destroyed.
    void (*releaseAndDelete)(CDocumentObject* object) = nullptr;
    // The object's Duplicate: the copy (even when its CopyFrom failed, the code in *error).
    CDocumentObject* (*duplicate)(CDocumentObject* object, CDocumentDatabase* target, ERRORCODE* error) = nullptr;
    // Appends the copy to the list, gives it the tag when that is not 0, then PlaceInRect (none, 0).
    void (*appendCopy)(CPageObjectList* list, CDocumentObject* copy, LONG tag) = nullptr;

    // Text engine: the frame record a text frame object (types 14 to 16) shows.
    LONG (*getFrameRecord)(CDocumentObject* object) = nullptr;
};

void SetDocumentObjectFunctions(const DocumentObjectFunctions& functions);
const DocumentObjectFunctions& GetDocumentObjectFunctions();
