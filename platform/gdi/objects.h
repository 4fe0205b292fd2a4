// The table behind every GDI handle (objects and device contexts share it) and the
// objects themselves. Text and metafile code add their own kinds by deriving from
// GdiObject (fonts) and look handles up through Lookup<T>.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

class DeviceContext;

enum class ObjKind {
    Pen = OBJ_PEN,
    Brush = OBJ_BRUSH,
    Dc = OBJ_DC,
    Palette = OBJ_PAL,
    Font = OBJ_FONT,
    Bitmap = OBJ_BITMAP,
    Region = OBJ_REGION,
    Metafile = OBJ_METAFILE
};

class GdiObject {
public:
    explicit GdiObject(ObjKind kind) : m_kind(kind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    ObjKind Kind() const { return m_kind; }
    uint16_t Handle() const { return m_handle; }
    bool IsStock() const { return m_stock; }
    // GetObject: copies at most size bytes of the object's description; answers the count.
    virtual int Describe(int size, void* out) const { return 0; }

private:
    friend class ObjectTable;
    ObjKind m_kind;
    uint16_t m_handle = 0;
    bool m_stock = false;
    bool m_deletePending = false;  // DeleteObject while selected: freed at the last deselection
    int m_uses = 0;                // selections in contexts, saved states included
};

class ObjectTable {
public:
    static ObjectTable& Instance();
    static constexpr uint16_t kFirstHandle = 0x21;
    // Takes ownership; answers the new handle value or 0 when the table is full.
    uint16_t Add(std::unique_ptr<GdiObject> obj);
    // Find skips objects whose deletion waits for their last use; FindInUse does not
    // (the drawing code keeps using a selected object until it is deselected).
    GdiObject* Find(uint16_t handle) const;
    GdiObject* FindInUse(uint16_t handle) const;
    void MakeStock(GdiObject* obj) { obj->m_stock = true; }
    // Deletes unless stock; an object in use is freed when its last use ends.
    bool Delete(uint16_t handle);
    void AddUse(uint16_t handle);
    void ReleaseUse(uint16_t handle);
    size_t LiveCount() const;

private:
    std::vector<std::unique_ptr<GdiObject>> m_objects;  // index = handle value
    std::vector<uint16_t> m_free;
};

template <class T>
T* Lookup(uint16_t handle, ObjKind kind)
{
    GdiObject* obj = ObjectTable::Instance().FindInUse(handle);
    return (obj && obj->Kind() == kind) ? static_cast<T*>(obj) : nullptr;
}

class PenObject : public GdiObject {
public:
    PenObject() : GdiObject(ObjKind::Pen) {}
    int Describe(int size, void* out) const override;
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
};

class BitmapObject;

class BrushObject : public GdiObject {
public:
    BrushObject() : GdiObject(ObjKind::Brush) {}
    int Describe(int size, void* out) const override;
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    // Pattern brushes keep a copy of their 8x8 (or larger) pattern.
    std::unique_ptr<Surface> pattern;
    bool patternIsMonoDdb = false;  // 0 bits take the text colour, 1 bits the background colour
    UINT dibUsage = DIB_RGB_COLORS;
    std::vector<uint16_t> paletteIndexes;  // DIB_PAL_COLORS: the pattern's colour table as indexes
};

class BitmapObject : public GdiObject {
public:
    BitmapObject() : GdiObject(ObjKind::Bitmap) {}
    int Describe(int size, void* out) const override;
    Surface surface;
    uint16_t selectedIn = 0;  // the memory context that holds it, or 0
};

class PaletteObject : public GdiObject {
public:
    PaletteObject() : GdiObject(ObjKind::Palette) {}
    int Describe(int size, void* out) const override;
    std::vector<PALETTEENTRY> entries;
};

class RegionObject : public GdiObject {
public:
    RegionObject() : GdiObject(ObjKind::Region) {}
    Region region;
};

// Stock object handles (created on first use, never deleted).
HGDIOBJ StockObject(int index);
// Stock fonts come from the font code; answers 0 when it has none.
HGDIOBJ MakeStockFont(int index);
// Metafile recording contexts that used the object record its deletion (metafile code).
void MetafileObjectDeleted(HGDIOBJ obj);

}  // namespace gdi
