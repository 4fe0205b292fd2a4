// Threads: one thread only; page objects live in a document database of the storage layer.
// The root of everything that lies on a page: the document object (a list node that
// belongs to one document database), the page object with its stored common block,
// undo snapshots and the drawing result records.
//
// Common block, stored as a sized block of 86 bytes (little-endian):
//    0 angle (double, radians, counter-clockwise as seen)   8 centre x   12 centre y
//   16 member number (i16)   18 handle flags   20 object flags   22 inset layout record
//   26 group angle (double)  34 group centre x   38 group centre y
//   42 default value 1   44 default value 2   46 wrap mode (i32)   50 owner tag
//   54 crop left   62 crop top   70 crop right   78 crop bottom (doubles, fractions of the content)
//
// Draw answers 0 when the object is drawn, a continuation (kind 0) to hand back later when
// the context's abort test stopped it, or the program-wide error record (kind 1 an error,
// kind 3 the context's stop object was reached). Callers hand a record on as it is.
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "storage/errorcode.h"
#include "storage/linkedlist.h"

class CDocumentDatabase;
class CStorageDevice;
class CRenderContext;
class CObjectAttributes;
class CPageObject;
class CGroupObject;

// Page-object types stored in object lists.
enum : int16_t {
    OBJECT_PICTURE = 1,
    OBJECT_FILL = 3,
    OBJECT_GROUP = 5,
    OBJECT_CALENDAR = 6,
    OBJECT_RECTANGLE = 9,
    OBJECT_ELLIPSE = 10,
    OBJECT_LINE = 11,
    OBJECT_SHAPE = 12,
};

// Handle flags: which selection marks the object shows and allows.
enum : WORD {
    HANDLE_OUTLINE = 0x0001,
    HANDLE_SIZE = 0x0002,
    HANDLE_TAKE = 0x0004,
    HANDLE_TAKE_QUIET = 0x0008,
    HANDLE_ROTATE = 0x0010,
    HANDLE_OWN_REFRESH = 0x0020,
    HANDLE_CONTENT_OUTLINE = 0x0040,
};

// Object flags.
enum : WORD {
    OBJECT_NOT_PICKABLE = 0x0001,
    OBJECT_AXES_EXCHANGED = 0x0002,
    OBJECT_FLIP_H = 0x0004,
    OBJECT_FLIP_V = 0x0008,
    OBJECT_GEOMETRY_PENDING = 0x0010,
    OBJECT_BEYOND_FRAME_H = 0x0020,  // the last inset placement reached past the frame's sides
    OBJECT_BEYOND_FRAME_V = 0x0040,  // ... past its top or bottom
    OBJECT_SKIPPED_PENDING = 0x0100,
    OBJECT_IMAGE_ONLY = 0x0200,
    OBJECT_GROUP_MEMBER = 0x0400,
    OBJECT_KEEP_FRAME_SIZE = 0x0800,
    OBJECT_OUTSIDE_GROUP = 0x2000,
};

// Run-time state flags (never stored).
enum : WORD {
    STATE_WANTS_CACHE = 0x0001,
    STATE_CACHE_VALID = 0x0004,
    STATE_MOVING = 0x0020,
    STATE_SIZING = 0x0040,
    STATE_CROP_SIZING = 0x0080,
    STATE_CROP_MOVING = 0x0100,
};

// Kinds of drawing result records.
enum : WORD {
    RENDER_INTERRUPTED = 0,
    RENDER_ERROR = 1,
    RENDER_STOPPED = 3,
};

class CRenderResult {
public:
    CRenderResult() = default;
    CRenderResult(const CRenderResult&) = delete;
    CRenderResult& operator=(const CRenderResult&) = delete;
    virtual ~CRenderResult() = default;

    WORD m_value = 0;
    WORD m_kind = RENDER_INTERRUPTED;
    WORD m_code = 0;
};

// Deletes the object given (a partly built renderer or a continuation), stores kind and code
// in the program-wide error record and answers it.
CRenderResult* SetRenderError(CRenderResult* toDelete, WORD kind, WORD code);
// Deletes a continuation; the program-wide error record is never deleted.
void DeleteRenderResult(CRenderResult* result);
BOOL IsRenderErrorRecord(const CRenderResult* result);

// The common block as the program works with it; Pack and Unpack give the stored bytes.
struct PageObjectCommon {
    static constexpr uint16_t kStoredSize = 86;

    double m_angle = 0.0;
    LONG m_centreX = 0;
    LONG m_centreY = 0;
    int16_t m_memberNumber = 0;
    WORD m_handleFlags = 0;
    WORD m_objectFlags = 0;
    LONG m_layoutRecord = 0;
    double m_groupAngle = 0.0;
    LONG m_groupCentreX = 0;
    LONG m_groupCentreY = 0;
    WORD m_defaultValue1 = 1;
    WORD m_defaultValue2 = 2;
    LONG m_wrapMode = 0;
    LONG m_ownerTag = 0;
    double m_cropLeft = 0.0;
    double m_cropTop = 0.0;
    double m_cropRight = 1.0;
    double m_cropBottom = 1.0;

    void Pack(uint8_t* bytes) const;
    void Unpack(const uint8_t* bytes);
};

// Little-endian doubles in stored byte buffers.
double GetDouble(const uint8_t* p);
void PutDouble(uint8_t* p, double value);

// The document database's current owner tag, which new and untagged objects take.
LONG GetCurrentObjectTag(CDocumentDatabase* database);
void SetCurrentObjectTag(CDocumentDatabase* database, LONG tag);

// ---- undo snapshots ------------------------------------------------------------------------------

class CObjectState {
public:
    CObjectState() = default;
    CObjectState(const CObjectState&) = delete;
    CObjectState& operator=(const CObjectState&) = delete;
    virtual ~CObjectState() = default;
};

// Holds one use of its inset layout record while it exists.
class CPageObjectState : public CObjectState {
public:
    ~CPageObjectState() override;

    PageObjectCommon m_common;
    CDocumentDatabase* m_database = nullptr;
};

// ---- document objects ----------------------------------------------------------------------------

class CDocumentObject : public CListNode {
public:
    CDocumentObject(int16_t type, CDocumentDatabase* database) : m_type(type), m_database(database) {}

    virtual ERRORCODE Read(CStorageDevice*) { return 0; }
    virtual ERRORCODE Write(CStorageDevice*) { return 0; }
    virtual LONG GetStorageSize(CStorageDevice*) { return 0; }
    virtual void ReleaseReferences() {}
    // A new object of the same type made through the target's registry (this object's own
    // database when none is given), then CopyFrom; the copy is answered even when CopyFrom
    // failed, with its code in *error.
    virtual CDocumentObject* Duplicate(CDocumentDatabase* target, ERRORCODE* error);
    virtual ERRORCODE CopyFrom(CDocumentObject*) { return 0; }
    virtual CObjectState* CreateState();
    virtual void SaveState(CObjectState*) {}
    virtual void RestoreState(CObjectState*) {}

    int16_t GetType() const { return m_type; }
    CDocumentDatabase* GetDatabase() const { return m_database; }

    int16_t m_type;
    CDocumentDatabase* m_database;
};

// ---- drags ---------------------------------------------------------------------------------------

enum : int { HANDLE_NONE = -1, HANDLE_ROTATOR = 9 };

// Drag phases.
enum : int { DRAG_BEGIN = 0, DRAG_MOVE = 1, DRAG_END = 2, DRAG_DROP = 3, DRAG_CANCEL = 4 };

// Modifier flags of size and rotate drags.
enum : WORD { DRAG_KEEP_NATURAL = 0x04, DRAG_KEEP_CURRENT = 0x08 };

// Coordinates of drags stay this close to their anchor (16 000 inches).
constexpr LONG DRAG_COORDINATE_LIMIT = 28800000;

struct MoveDrag {
    CPageObject* m_object = nullptr;
    BOOL m_cropMode = FALSE;
    // The step since the previous call; in crop mode the movement since the drag began.
    LONG m_dx = 0;
    LONG m_dy = 0;
    int m_phase = DRAG_BEGIN;
};

struct SizeDrag {
    CPageObject* m_object = nullptr;
    BOOL m_cropMode = FALSE;
    WORD m_modifiers = 0;
    int m_handle = HANDLE_NONE;
    POINT m_pointer;
    int m_phase = DRAG_BEGIN;
};

// ---- image caches --------------------------------------------------------------------------------

// A rendering of one object kept for fast redrawing; the image layer makes them.
class CObjectImageCache {
public:
    virtual ~CObjectImageCache() = default;
    // Non-zero: failed, and the owner deletes the cache.
    virtual ERRORCODE Build(const RECT& bounds, const RECT* area, CRenderContext* context) = 0;
    // 0: valid now.
    virtual ERRORCODE Update() = 0;
    virtual BOOL IsValid() const = 0;
    virtual CRenderResult* Draw(const RECT& area, CRenderContext* context, CPageObject* object) = 0;
    virtual BOOL HitTest(CPageObject* object, POINT point, CRenderContext* context) = 0;
};

using ImageCacheFactory = CObjectImageCache* (*)();
// None until the image layer installs its own; building a cache then fails as out of memory.
void SetImageCacheFactory(ImageCacheFactory factory);

class CPathObject;

class CPageObject : public CDocumentObject {
public:
    CPageObject(int16_t type, CDocumentDatabase* database);
    ~CPageObject() override;

    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStorageSize(CStorageDevice* device) override;
    void ReleaseReferences() override;
    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;

    virtual ERRORCODE ReadData(CStorageDevice*) { return 0; }
    virtual ERRORCODE WriteData(CStorageDevice*) { return 0; }
    virtual LONG GetDataSize(CStorageDevice*) { return 0; }
    virtual RECT GetBounds() const = 0;
    virtual void SetTag(LONG tag) { m_common.m_ownerTag = tag; }
    virtual DWORD GetContentStamp() { return 0; }
    virtual WORD GetDefaultValue1(CPageObject**) { return m_common.m_defaultValue1; }
    virtual WORD GetDefaultValue2(CPageObject**) { return m_common.m_defaultValue2; }
    virtual BOOL DrawHandles(CRenderContext* context, WORD flags) = 0;
    virtual CRenderResult* Draw(CRenderContext*, const RECT* /*area*/, const RECT* /*clip*/,
                                CRenderResult* /*continuation*/, WORD /*flags*/)
    {
        return nullptr;
    }
    virtual HCURSOR GetCursor() { return nullptr; }
    virtual BOOL HitTest(POINT point, CRenderContext* context, CPageObject** hit) = 0;
    virtual BOOL HitTestPoint(POINT point) = 0;
    virtual int TrackMove(const MoveDrag& drag) = 0;
    // The handle under a document rectangle around the pointer (the context's handle square).
    virtual int HitTestHandles(const RECT& pointer, CRenderContext* context) = 0;
    virtual int TrackSizeOrRotate(const SizeDrag& drag) = 0;
    virtual BOOL HitTestContent(POINT point, CRenderContext* context);
    virtual void FlipHorizontal(BOOL turnAngle);
    virtual void FlipVertical(BOOL turnAngle);
    virtual void PlaceInRect(const RECT* frame, WORD placement) = 0;
    virtual void GetAttributes(CObjectAttributes*, BOOL /*merge*/) {}
    virtual BOOL ApplyAttributes(const CObjectAttributes*) { return 0; }
    virtual void Invalidate() { FreeImageCache(); }
    virtual RECT GetRefreshRect(CRenderContext* context = nullptr);
    // The device region the object's drawing is clipped to, or none (answer 0).
    virtual BOOL CreateClipRegion(HRGN* region, CRenderContext* context, int pass);
    virtual RECT GetContentBounds();
    virtual BOOL IsOpaque(CRenderContext*) { return 0; }
    virtual BOOL AttachToGroup(const POINT* origin, CGroupObject* group) = 0;
    virtual void DetachFromGroup() = 0;
    virtual void FitToRect(const RECT& newFrame, const RECT& oldFrame, WORD mirror, double groupAngle) = 0;
    virtual BOOL GetNaturalSize(SIZE*) { return 0; }
    virtual BOOL GetDescription(char*, int) { return 0; }
    virtual BOOL SetInDocument(BOOL flag)
    {
        m_inDocument = flag;
        return flag;
    }
    virtual BOOL IsInDocument() const { return m_inDocument; }
    virtual void AddWrapOutline(CPathObject*, const RECT*) {}
    virtual LONG GetWrapMode() { return m_common.m_wrapMode; }
    virtual LONG SetWrapMode(LONG mode) { return m_common.m_wrapMode = mode; }

    virtual ERRORCODE BuildImageCache(const RECT* area, CRenderContext* context);
    virtual ERRORCODE UpdateImageCache();
    virtual void FreeImageCache();
    // The cached image where it meets the area; 0 when they do not meet, the error record
    // (code -1) without a cache.
    virtual CRenderResult* DrawFromCache(const RECT& area, CRenderContext* context);
    virtual BOOL HasImageCache() const;

    // Releases the old record's use (when above 0) and stores the new number; the caller
    // has added the new one's use.
    void SetLayoutRecord(LONG number);
    // 0 when nothing was selected, 1 when the object's region is the clip, -1 when nothing of
    // the object is visible (it draws nothing then).
    int SelectClip(CRenderContext* context, int pass);
    void EndClip(CRenderContext* context, int result);

    CPageObject* Next() const { return static_cast<CPageObject*>(m_pNext); }
    BOOL IsGroupMember() const { return (m_common.m_objectFlags & OBJECT_GROUP_MEMBER) != 0; }
    BOOL IsFlippedH() const { return (m_common.m_objectFlags & OBJECT_FLIP_H) != 0; }
    BOOL IsFlippedV() const { return (m_common.m_objectFlags & OBJECT_FLIP_V) != 0; }

protected:
    // Toggles the flip flag, mirrors the crop fractions of that direction and, when asked, turns
    // the angle of a standalone object the other way.
    void Flip(WORD flag, double& lowCrop, double& highCrop, BOOL turnAngle);

public:
    WORD m_stateFlags = 0;
    CObjectImageCache* m_pImageCache = nullptr;
    BOOL m_inDocument = 1;
    PageObjectCommon m_common;
    CGroupObject* m_pOwnerGroup = nullptr;
    int m_clipSaved = 0;  // the device context's saved state while SelectClip holds it
};

// The uncropped content rectangle of a rectangle by the crop fractions.
RECT ContentRectOf(const RECT& rect, const PageObjectCommon& common);
// A computed length as a LONG: NaN is 0, values beyond the range are held at its ends.
LONG HeldToLong(double value);
// Angle conversions: a stored angle in radians as 16.16 degrees for the transforms.
LONG RadiansToFixedDegrees(double radians);

// ---- shared records named by page objects --------------------------------------------------------

// The use counting of the shared records that page objects name (inset layouts, type 8; warps,
// type 14; shapes, type 15) belongs to the layers that own those records; they install their
// functions here at start-up. A type without functions counts no uses and copies as none.
struct SharedRecordFunctions {
    ERRORCODE (*addRef)(CDocumentDatabase* database, LONG number) = nullptr;
    ERRORCODE (*release)(CDocumentDatabase* database, LONG number) = nullptr;
    // The number of the target's record equal to the source's one (found or made), holding one
    // new use; 0 with the code in *error on failure.
    LONG (*copyInto)(CDocumentDatabase* source, LONG number, CDocumentDatabase* target, ERRORCODE* error) = nullptr;
    // Inset layouts only: the union of the rectangles that every area of the record gives an
    // item of the natural size (or none) in the frame, with the areas' result bits OR-ed.
    ERRORCODE (*place)
    (CDocumentDatabase* database, LONG number, const RECT& frame, const SIZE* natural, WORD placement, RECT* result,
     WORD* resultBits) = nullptr;
};

enum : int16_t { RECORD_INSET_LAYOUT = 8, RECORD_WARP = 14, RECORD_SHAPE = 15 };

void SetSharedRecordFunctions(int16_t recordType, const SharedRecordFunctions& functions);
// Each does nothing for a number of 0 or less.
ERRORCODE AddSharedRecordUse(CDocumentDatabase* database, int16_t recordType, LONG number);
ERRORCODE DropSharedRecordUse(CDocumentDatabase* database, int16_t recordType, LONG number);
// Within one database a copy is one more use of the same record.
// ERRORCODE_NotOpen when no placement is installed; the rectangle is then left as it was.
ERRORCODE PlaceByLayout(CDocumentDatabase* database, LONG number, const RECT& frame, const SIZE* natural,
                        WORD placement, RECT* result, WORD* resultBits);
LONG CopySharedRecord(CDocumentDatabase* source, int16_t recordType, LONG number, CDocumentDatabase* target,
                      ERRORCODE* error);
