/*
 * Stores, copies and draws a page's or group's objects by walking one linked list from the lowest
 * object up. Reading, writing and measuring share one layout, a 6-byte header before each object
 * and 6 zero bytes at the end, so a change to it has to reach all three. Drawing can break off
 * between or inside objects: the place is then wrapped in a CListContinuation, and passing that
 * back to the same function takes it apart and goes on from the object it names.
 */
#include "pageobjects/pageobjectlist.h"

#include "pageobjects/rendercontext.h"
#include "storage/documentdatabase.h"
#include "storage/geometry.h"
#include "storage/storagedevice.h"

// References are released while the whole list still stands; only then does RemoveAll delete the
// objects.
void CPageObjectList::DeleteAll()
{
    for (CPageObject* object = First(); object; object = object->Next())
        object->ReleaseReferences();
    RemoveAll();
}

ERRORCODE ReadObjectList(CStorageDevice* device, CPageObjectList* list)
{
    list->RemoveAll();
    for (;;) {
        int16_t type = 0;
        uint32_t size = 0;
        if (ERRORCODE err = device->ReadShort(type))
            return err;
        if (ERRORCODE err = device->ReadDword(size))
            return err;
        // Tested after the size is read, so the end mark's 4 size bytes are consumed too and the
        // device stands just behind the list.
        if (type == 0)
            return 0;
        if (type < 0)
            return ERRORCODE_TypeOutOfRange;
        // The place behind the header is kept and sought again after the creator call, so the
        // stored form is read from its start wherever that call leaves the device.
        int32_t position = 0;
        if (ERRORCODE err = device->Tell(&position))
            return err;
        CDocumentObject* created = nullptr;
        const ERRORCODE made =
            list->m_database ? list->m_database->CallObjectCreator(type, 0, &created) : ERRORCODE_NoCreator;
        if (ERRORCODE err = device->Seek(position, 0)) {
            delete created;
            return err;
        }
        if (made == ERRORCODE_TypeOutOfRange || made == ERRORCODE_NoCreator) {
            // A kind of a newer version: skip what it stored.
            if (size > 0x7FFFFFFF)
                return ERRORCODE_OutOfRange;
            // A relative move from the first byte of the stored form; the seek takes a signed
            // distance, hence the limit above.
            if (ERRORCODE err = device->Seek(static_cast<int32_t>(size), 1))
                return err;
            continue;
        }
        if (made)
            return made;
        auto* object = static_cast<CPageObject*>(created);
        // Read has to consume exactly the stored form, because the next header is read where it
        // stops. Until AddTail the object belongs to this function.
        if (ERRORCODE err = object->Read(device)) {
            delete object;
            return err;
        }
        list->AddTail(object);
    }
}

ERRORCODE WriteObjectList(CStorageDevice* device, CPageObjectList* list)
{
    for (CPageObject* object = list->First(); object; object = object->Next()) {
        if (ERRORCODE err = device->WriteShort(object->GetType()))
            return err;
        if (ERRORCODE err = device->WriteDword(static_cast<uint32_t>(object->GetStorageSize(device))))
            return err;
        if (ERRORCODE err = object->Write(device))
            return err;
    }
    if (ERRORCODE err = device->WriteShort(0))
        return err;
    return device->WriteDword(0);
}

LONG GetObjectListSize(CStorageDevice* device, CPageObjectList* list)
{
    // Starts with the end mark: 2 bytes of type and 4 of size. Objects of 100 and 120 bytes give 6
    // + 106 + 126 = 238.
    LONG size = 6;
    for (CPageObject* object = list->First(); object; object = object->Next())
        size += 6 + object->GetStorageSize(device);
    return size;
}

ERRORCODE CopyObjectList(CPageObjectList* source, CPageObjectList* target)
{
    target->RemoveAll();
    for (CPageObject* object = source->First(); object; object = object->Next()) {
        ERRORCODE err = 0;
        CDocumentObject* copy = object->Duplicate(target->m_database, &err);
        // Duplicate can answer a copy together with an error, so a failed copy is deleted here.
        if (err || !copy) {
            delete copy;
            return err ? err : ERRORCODE_OutOfMemory;
        }
        target->AddTail(static_cast<CPageObject*>(copy));
    }
    return 0;
}

namespace {

// Takes over objectResult: it ends up inside the new continuation or, when memory runs out, is
// deleted.
CRenderResult* Continuation(CPageObject* object, CRenderResult* objectResult)
{
    auto* next = new (std::nothrow) CListContinuation;
    if (!next) {
        DeleteRenderResult(objectResult);
        return SetRenderError(nullptr, RENDER_ERROR, static_cast<WORD>(ERRORCODE_OutOfMemory));
    }
    next->m_member = object;
    next->m_memberResult = objectResult;
    if (objectResult)
        next->m_value = objectResult->m_value;
    return next;
}

}  // namespace

CRenderResult* DrawObjectRun(CPageObjectList* list, CRenderContext* context, const RECT* area, const RECT* clip,
                             CRenderResult* continuation, WORD flags, BOOL members)
{
    CPageObject* object = list->First();
    CRenderResult* objectResult = nullptr;
    if (auto* resumed = static_cast<CListContinuation*>(continuation)) {
        object = resumed->m_member;
        objectResult = resumed->m_memberResult;
        // Cleared first, since the destructor would otherwise delete the result that is about to
        // be resumed.
        resumed->m_memberResult = nullptr;
        delete resumed;
    }
    // Members are tested by their bound box against the area widened by a device pixel.
    RECT test{};
    if (area)
        test = members ? RECT{area->left - context->m_pixelSizeX, area->top - context->m_pixelSizeY,
                              area->right + context->m_pixelSizeX, area->bottom + context->m_pixelSizeY}
                       : *area;
    // Only the first object can receive a resumed result; the step clears it for those that
    // follow. Each path that passes an object over must delete it.
    for (; object; object = object->Next(), objectResult = nullptr) {
        if (static_cast<void*>(object) == context->m_pStopObject)
            return SetRenderError(objectResult, RENDER_STOPPED, 0);
        WORD& objectFlags = object->m_common.m_objectFlags;
        if (members && (objectFlags & OBJECT_OUTSIDE_GROUP)) {
            DeleteRenderResult(objectResult);
            continue;
        }
        // An abort before the object is drawn wraps its pending result unchanged, so progress made
        // inside it is kept.
        if (context->CheckAbort())
            return Continuation(object, objectResult);
        if (members) {
            if (objectFlags & OBJECT_GEOMETRY_PENDING) {
                objectFlags |= OBJECT_SKIPPED_PENDING;
                DeleteRenderResult(objectResult);
                continue;
            }
            objectFlags &= ~OBJECT_SKIPPED_PENDING;
        }
        RECT common;
        if (area && !IntersectRect32(common, members ? object->GetBounds() : object->GetRefreshRect(context), test)) {
            DeleteRenderResult(objectResult);
            continue;
        }
        CRenderResult* result = object->Draw(context, area, clip, objectResult, flags);
        if (!result)
            continue;
        // Draw has taken objectResult by now; what it answers is the object's new continuation,
        // wrapped with the same object so that drawing resumes inside it.
        if (!IsRenderErrorRecord(result) && result->m_kind == RENDER_INTERRUPTED)
            return Continuation(object, result);
        // The stop object reached inside an object ends the drawing of every list around it.
        if (result->m_kind == RENDER_STOPPED)
            return result;
        // An error of one object does not stop the others.
    }
    return nullptr;
}

CRenderResult* DrawObjectList(CPageObjectList* list, CRenderContext* context, const RECT* area, const RECT* clip,
                              CRenderResult* continuation, WORD flags)
{
    return DrawObjectRun(list, context, area, clip, continuation, flags, FALSE);
}
