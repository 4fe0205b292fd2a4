// A page object placed by a rectangle in document units (1/1800 inch), a rotation about the
// rectangle's centre and two flips; every kind of this layer is one. The rectangle is the
// master: centre, rotated corners, bound box and rotate-handle offset follow it.
//
// Geometry block, stored as a sized block of 48 bytes (signed 32-bit, little-endian):
//   bound box, rectangle, group-relative rectangle (each left, top, right, bottom).
//
// Handle codes: a 3 x 3 grid read row by row (0 top-left ... 8 bottom-right; 4 is never a
// handle), 9 the rotate handle, -1 none. The handle opposite h is 8 - h.
#pragma once

#include "pageobjects/pageobject.h"

class CPathObject;
class CTransform;

// The proportions of the running drag (one drag at a time in the program).
struct DragProportions {
    SIZE m_current{1, 1};
    SIZE m_natural{1, 1};
};
DragProportions& CurrentDragProportions();

struct PlacedGeometry {
    static constexpr uint16_t kStoredSize = 48;

    RECT m_bounds;
    RECT m_rect;
    RECT m_groupRect;

    void Pack(uint8_t* bytes) const;
    void Unpack(const uint8_t* bytes);
};

class CPlacedObjectState : public CPageObjectState {
public:
    PlacedGeometry m_geometry;
};

class CPlacedObject : public CPageObject {
public:
    CPlacedObject(int16_t type, CDocumentDatabase* database) : CPageObject(type, database) {}

    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    RECT GetBounds() const override { return m_geometry.m_bounds; }
    BOOL DrawHandles(CRenderContext* context, WORD flags) override;
    BOOL HitTest(POINT point, CRenderContext* context, CPageObject** hit) override;
    BOOL HitTestPoint(POINT point) override { return HitTest(point, nullptr, nullptr); }
    int TrackMove(const MoveDrag& drag) override;
    int HitTestHandles(const RECT& pointer, CRenderContext* context) override;
    int TrackSizeOrRotate(const SizeDrag& drag) override;
    void PlaceInRect(const RECT* frame, WORD placement) override;
    BOOL CreateClipRegion(HRGN* region, CRenderContext* context, int pass) override;
    RECT GetContentBounds() override;
    BOOL AttachToGroup(const POINT* origin, CGroupObject* group) override;
    void DetachFromGroup() override;
    void FitToRect(const RECT& newFrame, const RECT& oldFrame, WORD mirror, double groupAngle) override;
    // Adds the rotated rectangle as a closed outline in 16.16 inches; the area is not used here.
    void AddWrapOutline(CPathObject* outline, const RECT* area) override;
    // Moves the dragged corner toward the pointer under the modifiers, the anchor fixed.
    virtual POINT ConstrainResize(POINT anchor, POINT pointer, WORD modifiers);
    virtual HPEN CreateSelectionPen();
    virtual RECT GetContentRect() const { return ContentRectOf(m_geometry.m_rect, m_common); }
    // Draws the selection outline through the four device corners with the selected pen.
    virtual void DrawOutline(CRenderContext* context, const POINT* corners);
    // The device transform (16.16) of the object's flips inside the device rectangle and its
    // turn about its centre; FALSE when it changes nothing.
    BOOL DevicePlacement(CRenderContext* context, const RECT& device, CTransform* transform) const;

    void RecomputeBounds();
    void SetRect(LONG left, LONG top, LONG right, LONG bottom);
    // Stores the rectangle as rectangle and bound box with angle 0; the rest is left for a
    // following PlaceInRect or SetRect.
    RECT SetUnrotatedRect(LONG left, LONG top, LONG right, LONG bottom);
    const RECT& GetRect() const { return m_geometry.m_rect; }
    // The document point of a handle (0 to 8).
    POINT HandlePoint(int handle) const;

    PlacedGeometry m_geometry;
    POINT m_corners[4];
    POINT m_rotateOffset{28, 0};
    RECT m_savedRect;
    double m_savedAngle = 0.0;
    double m_savedCrop[4] = {0, 0, 1, 1};
    WORD m_savedHandleFlags = 0;

protected:
    void SaveDragStart();
    BOOL DragChangedGeometry() const;
    void NotifyOwner(LPARAM flag);
    void HideHandleFlags(WORD hide);
    void RestoreHandleFlags();
    // Crop fractions of the frame rectangle against a content rectangle.
    void SetCropFromContent(const RECT& content);
};

// Selection marks in XOR: a 7 x 7 inverted square around a device point, turned by an angle.
void DrawHandleSquare(HDC hdc, POINT centre, double angle);
void DrawXorPolyline(HDC hdc, const POINT* points, int count);

// An object flipped across, down or both (both: turned halfway round) as the area it lies in
// is, its angle kept; with move, a placed object also goes to its mirrored place in the area.
// Doing it again puts the object back.
void MirrorObjectInArea(CPageObject* object, const RECT& area, BOOL across, BOOL down, BOOL move);

// ---- interactive tracking ------------------------------------------------------------------------

// What the tracking loop reads: mouse positions in device pixels, the button release and the
// cancel key. The view's source reads the window's messages; tests feed their own.
struct TrackEvent {
    enum Kind { MOVE, RELEASE, CANCEL } m_kind = MOVE;
    POINT m_device;
    WORD m_modifiers = 0;
};

class CTrackEventSource {
public:
    virtual ~CTrackEventSource() = default;
    // FALSE when no further event comes (the drag ends as released where it is).
    virtual BOOL NextEvent(TrackEvent* event) = 0;
};

// Runs a drag of a handle (size, rotate) or, for HANDLE_NONE, a move from a device point:
// begin, one move per event with the selection marks erased and drawn again in XOR, then end
// on release or cancel on the cancel key. Answers DRAG_END or DRAG_CANCEL.
int TrackObjectDrag(CPlacedObject* object, CRenderContext* context, CTrackEventSource* source, int handle,
                    POINT startDevice, BOOL cropMode);
