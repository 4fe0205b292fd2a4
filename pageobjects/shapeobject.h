// Drawn shapes (type 12: an outline from a shared shape record stretched into the rectangle),
// rectangles (9) and ellipses (10), each with a fill, an outline and a drop shadow.
//
// Shape data, after the geometry block, a sized block of 64 bytes (little-endian):
//    0 old fill colour   4 old fill on   6 old outline width (points)   8 old outline colour
//   12 old outline on   14 old shadow colour   18 old shadow on   20 shape record number
//   24 version (0: only the old fields hold; 1: the values below hold)
//   26 fill value (kind i16, colour i32)
//   32 outline value (kind i16, relative i16, width i32, style i16, colour i32)
//   46 shadow value (kind i16, relative i16, x i32, y i32, style i16, colour i32)
// Rectangles, ellipses and lines add a sized block of one byte, kept and copied only.
#pragma once

#include "pageobjects/pathrender.h"
#include "pageobjects/placedobject.h"
#include "storage/styles.h"

class CPathObject;
class CStringCache;

struct ShapeData {
    static constexpr uint16_t kStoredSize = 64;

    LONG m_oldFillColor = 0;
    WORD m_oldFillOn = 0;
    WORD m_oldOutlineWidth = 0;
    LONG m_oldOutlineColor = 0;
    WORD m_oldOutlineOn = 0;
    LONG m_oldShadowColor = 0;
    WORD m_oldShadowOn = 0;
    LONG m_shapeRecord = 0;
    WORD m_version = 1;
    FillStyle m_fill;
    OutlineStyle m_outline;
    ShadowStyle m_shadow;

    void Pack(uint8_t* bytes) const;
    void Unpack(const uint8_t* bytes);
    // The values made from the old fields of a version 0 block.
    void ConvertOldFields();
};

BOOL IsFillOn(const FillStyle& fill);
BOOL IsOutlineOn(const OutlineStyle& outline);
BOOL IsShadowOn(const ShadowStyle& shadow);

// What a drawn shape reads of its shape record (type 15): the outline in the unit square
// (16.16), the stored reference box and the name. The layer that owns the record installs it.
using ShapeRecordReader = ERRORCODE (*)(CDocumentDatabase* database, LONG number, CPathObject* outline, RECT* box,
                                        char* name, int nameSize);
void SetShapeRecordReader(ShapeRecordReader reader);

// The resource strings that name objects; none until the application installs its cache.
void SetObjectStringCache(CStringCache* cache);
// The string of the id into the buffer, empty when it cannot be had.
void LoadObjectString(UINT id, char* buffer, int size);

class CShapeObjectState : public CPlacedObjectState {
public:
    ~CShapeObjectState() override;

    ShapeData m_shape;
    BYTE m_extra = 0;
};

class CShapeObject : public CPlacedObject {
public:
    CShapeObject(int16_t type, CDocumentDatabase* database);

    // Drops the shape record's use too, or a shape deleted for good would keep its record alive.
    void ReleaseReferences() override;
    ERRORCODE CopyFrom(CDocumentObject* source) override;
    CObjectState* CreateState() override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    CRenderResult* Draw(CRenderContext* context, const RECT* area, const RECT* clip, CRenderResult* continuation,
                        WORD flags) override;
    BOOL HitTestContent(POINT point, CRenderContext* context) override;
    void GetAttributes(CObjectAttributes* set, BOOL merge) override;
    BOOL ApplyAttributes(const CObjectAttributes* set) override;
    RECT GetRefreshRect(CRenderContext* context = nullptr) override;
    BOOL CreateClipRegion(HRGN* region, CRenderContext* context, int pass) override;
    BOOL GetNaturalSize(SIZE* size) override;
    BOOL GetDescription(char* buffer, int size) override;
    void DrawOutline(CRenderContext* context, const POINT* corners) override;

    // The outline in device coordinates (16.16) in the outer rectangle, or the inner one for an
    // open outline when one is given; 0 when there is none.
    virtual BOOL BuildPath(CPathObject* path, const RECT& outer, const RECT* inner);
    // In document units; (0, 0) without a shadow. A positive stored y offset moves it up.
    virtual void GetShadowOffset(LONG* dx, LONG* dy);
    // In document units; (0, 0) without an outline.
    virtual void GetOutlineWidth(LONG* wx, LONG* wy);
    // Releases the old record's use when the number changes; the caller added the new one's.
    void SetShapeRecord(LONG number);

    ShapeData m_shape;

protected:
    // The shape record's outline, box and name; 0 when there is no record or it cannot be read.
    BOOL ReadShape(CPathObject* outline, RECT* box, char* name, int nameSize);
    // The device rectangle, transform and path of Draw's first steps; 0 when nothing is drawn.
    BOOL PrepareDevicePath(CRenderContext* context, CPathObject* path, RECT* device, class CTransform* transform,
                           BOOL* transformed, int* penWidth, BOOL withInner);
};

// Rectangles and ellipses carry one more byte.
class CBoxShapeObject : public CShapeObject {
public:
    using CShapeObject::CShapeObject;

    ERRORCODE CopyFrom(CDocumentObject* source) override;
    void SaveState(CObjectState* state) override;
    void RestoreState(CObjectState* state) override;
    ERRORCODE ReadData(CStorageDevice* device) override;
    ERRORCODE WriteData(CStorageDevice* device) override;
    LONG GetDataSize(CStorageDevice* device) override;
    BOOL GetNaturalSize(SIZE* size) override;

    BYTE m_extra = 0;
};

class CRectangleObject : public CBoxShapeObject {
public:
    explicit CRectangleObject(CDocumentDatabase* database, int16_t type = OBJECT_RECTANGLE)
        : CBoxShapeObject(type, database)
    {}

    BOOL GetDescription(char* buffer, int size) override;
    BOOL BuildPath(CPathObject* path, const RECT& outer, const RECT* inner) override;
};

class CEllipseObject : public CBoxShapeObject {
public:
    explicit CEllipseObject(CDocumentDatabase* database) : CBoxShapeObject(OBJECT_ELLIPSE, database) {}

    BOOL GetDescription(char* buffer, int size) override;
    BOOL BuildPath(CPathObject* path, const RECT& outer, const RECT* inner) override;
};

// Draws a device path (16.16) filled and outlined with ink colours through the path renderer;
// a pen width of RENDER_NO_BORDER draws no border.
enum : int { RENDER_MODE_SHAPE = 1, RENDER_MODE_LINE = 2 };
void RenderObjectPath(CRenderContext* context, const CPathObject& path, BOOL fillOn, DWORD fillColor, int penWidth,
                      BOOL penOn, DWORD penColor, int mode);
