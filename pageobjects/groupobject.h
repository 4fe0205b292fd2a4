// A group (type 5): page objects held as one. The members keep their layout relative to the
// group frame and are fitted again into the group's rectangle, flips and angle whenever the
// group's geometry changes.
//
// Group data, after the geometry block: the frame as a sized block of 16 bytes (left, top,
// right, bottom), then the member list in the object list's stored form.
#pragma once

#include "pageobjects/attributes.h"
#include "pageobjects/pageobjectlist.h"
#include "pageobjects/placedobject.h"

// Members of a group with default value 1 of this value are clipped to the group.
constexpr WORD GROUP_CLIPS_MEMBERS = 200;

class CGroupObjectState : public CPlacedObjectState {
public:
    RECT m_frame;
    CObjectPtrArray m_members;
};

class CGroupObject : public CPlacedObject {
public:
    CGroupObject(CDocumentDatabase* database, const RECT* rect = nullptr);
    ~CGroupObject() override;

    void ReleaseReferences() override;
    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    void SetTag(LONG tag) override;
    CRenderResult* Draw(CRenderContext* context, const RECT* area, const RECT* clip, CRenderResult* continuation,
                        WORD flags) override;
    void PlaceInRect(const RECT* frame, WORD placement) override;
    void FitToRect(const RECT& newFrame, const RECT& oldFrame, WORD mirror, double groupAngle) override;
    void FlipHorizontal(BOOL turnAngle) override;
    void FlipVertical(BOOL turnAngle) override;
    void GetAttributes(CObjectAttributes* set, BOOL merge) override;
    BOOL ApplyAttributes(const CObjectAttributes* set) override;
    void Invalidate() override;
    RECT GetRefreshRect(CRenderContext* context = nullptr) override;
    BOOL GetNaturalSize(SIZE* size) override;
    void AddWrapOutline(CPathObject* outline, const RECT* area) override;
    LONG GetWrapMode() override;
    LONG SetWrapMode(LONG mode) override;

    // After members were added, removed or changed: with recompute the bound box becomes the
    // union of the members' (those not left out); frame and rectangle become the bound box and
    // every member is attached again at its present place.
    void UpdateBounds(BOOL recompute);
    // Fits every member (last to first, those not left out) into the group's geometry.
    void Refit();
    // Appends an object as a member (attach with UpdateBounds afterwards).
    void AddMember(CPageObject* member);

    RECT m_frame;
    CPageObjectList m_members;
};
