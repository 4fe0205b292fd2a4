/*
 * Owns the GDI objects behind 16-bit handles and implements the calls that create, query, edit and
 * delete them. Creation functions build an object, move it into the one shared table and return
 * its index as the handle; other calls look the handle up again each time. Deletion is deferred
 * while an object is in use: it vanishes from normal lookup at once, and its memory and handle are
 * released with the last use. Stock objects are built on first request, remembered, and marked so
 * that they cannot be deleted. Deleting an ordinary object also informs open metafile recordings.
 */
#include "platform/gdi/objects.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/dc_internal.h"

namespace gdi {

ObjectTable& ObjectTable::Instance()
{
    // Never destroyed: contexts and objects still alive at exit must not meet a table
    // that is half torn down.
    static ObjectTable* table = new ObjectTable;
    return *table;
}

// Takes ownership and returns the handle, or 0 when all 16-bit values are taken, in which case the
// object is destroyed on return.
uint16_t ObjectTable::Add(std::unique_ptr<GdiObject> obj)
{
    // Handles start above 0x20: window classes read background values 1..21 as a system
    // colour index + 1, so no real brush may have such a value. Handle 0 is never used.
    if (m_objects.empty())
        m_objects.resize(kFirstHandle);
    uint16_t h = 0;
    if (!m_free.empty()) {
        // The handle freed last is reused first, so an old handle may soon name a different
        // object. Code that remembers handles must allow for this, as the metafile recorder does
        // by comparing contents.
        h = m_free.back();
        m_free.pop_back();
    } else if (m_objects.size() < 0x10000) {
        // The size is read before the table grows, which makes it the index of the new entry.
        h = static_cast<uint16_t>(m_objects.size());
        m_objects.emplace_back();
    } else {
        return 0;
    }
    obj->m_handle = h;
    m_objects[h] = std::move(obj);
    return h;
}

// The normal lookup: an object whose deletion is pending counts as gone, although it still exists
// for those using it.
GdiObject* ObjectTable::Find(uint16_t handle) const
{
    if (handle == 0 || handle >= m_objects.size())
        return nullptr;
    GdiObject* obj = m_objects[handle].get();
    return (obj && !obj->m_deletePending) ? obj : nullptr;
}

// Unlike Find, this also returns objects waiting for deletion, so code that still holds a use can
// reach them.
GdiObject* ObjectTable::FindInUse(uint16_t handle) const
{
    if (handle == 0 || handle >= m_objects.size())
        return nullptr;
    return m_objects[handle].get();
}

// Returns true both for an immediate and for a deferred deletion. Stock objects and a second
// deletion of a pending object give false.
bool ObjectTable::Delete(uint16_t handle)
{
    if (handle == 0 || handle >= m_objects.size() || !m_objects[handle])
        return false;
    GdiObject* obj = m_objects[handle].get();
    if (obj->m_stock || obj->m_deletePending)
        return false;
    if (obj->m_uses > 0) {
        // A brush with one use is only marked here: Find stops returning it, but its handle is not
        // free. ReleaseUse then drops the count to 0, destroys the brush and frees the handle.
        obj->m_deletePending = true;
        return true;
    }
    m_objects[handle].reset();
    // A handle joins the free list only once its entry is empty; otherwise Add would overwrite a
    // living object.
    m_free.push_back(handle);
    return true;
}

void ObjectTable::AddUse(uint16_t handle)
{
    if (handle && handle < m_objects.size() && m_objects[handle])
        ++m_objects[handle]->m_uses;
}

// Each call balances one AddUse. It works on the entry directly rather than through Find, because
// the object may already be pending deletion.
void ObjectTable::ReleaseUse(uint16_t handle)
{
    if (handle == 0 || handle >= m_objects.size() || !m_objects[handle])
        return;
    GdiObject* obj = m_objects[handle].get();
    if (--obj->m_uses <= 0) {
        // Keeps a surplus release from leaving a negative count, which would swallow a later
        // AddUse.
        obj->m_uses = 0;
        if (obj->m_deletePending) {
            m_objects[handle].reset();
            m_free.push_back(handle);
        }
    }
}

// Counts stock objects and those pending deletion too, but not the reserved low entries, which are
// null.
size_t ObjectTable::LiveCount() const
{
    return static_cast<size_t>(
        std::count_if(m_objects.begin(), m_objects.end(), [](const auto& o) { return o != nullptr; }));
}

// With a null buffer it returns the size needed; otherwise it copies as much as fits and returns
// that number. A 10-byte structure with size 4 copies and returns 4, and a zero or negative size
// copies nothing and returns 0.
static int CopyOut(const void* src, int srcSize, int size, void* out)
{
    if (!out)
        return srcSize;
    int n = std::min(size, srcSize);
    if (n > 0)
        std::memcpy(out, src, static_cast<size_t>(n));
    return std::max(n, 0);
}

int PenObject::Describe(int size, void* out) const
{
    LOGPEN lp;
    lp.lopnStyle = static_cast<UINT>(style);
    lp.lopnWidth.x = width;
    lp.lopnColor = color;
    return CopyOut(&lp, sizeof lp, size, out);
}

int BrushObject::Describe(int size, void* out) const
{
    LOGBRUSH lb;
    lb.lbStyle = style;
    lb.lbColor = color;
    lb.lbHatch = hatch;
    return CopyOut(&lb, sizeof lb, size, out);
}

int BitmapObject::Describe(int size, void* out) const
{
    BITMAP bm;
    bm.bmType = 0;
    bm.bmWidth = static_cast<int16_t>(surface.Width());
    bm.bmHeight = static_cast<int16_t>(surface.Height());
    bm.bmWidthBytes = static_cast<int16_t>(surface.Stride());
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<BYTE>(surface.Bpp());
    bm.bmBits = nullptr;
    return CopyOut(&bm, sizeof bm, size, out);
}

// Reports only the number of entries; the colours themselves come from GetPaletteEntries.
int PaletteObject::Describe(int size, void* out) const
{
    WORD count = static_cast<WORD>(entries.size());
    return CopyOut(&count, sizeof count, size, out);
}

namespace {

// Bad input is corrected rather than refused: an unknown style becomes solid and a negative width
// becomes 0.
HPEN NewPen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        style = PS_SOLID;
    auto pen = std::make_unique<PenObject>();
    pen->style = style;
    pen->width = std::max(width, 0);
    pen->color = color;
    return HPEN(ObjectTable::Instance().Add(std::move(pen)));
}

HBRUSH NewBrush(UINT style, COLORREF color, int hatch)
{
    auto brush = std::make_unique<BrushObject>();
    brush->style = style;
    brush->color = color;
    brush->hatch = hatch;
    return HBRUSH(ObjectTable::Instance().Add(std::move(brush)));
}

}  // namespace

// Each stock object is made once and its handle cached, so repeated calls return the same value.
// An index outside the range, or 9, which the stock numbering leaves unused, gives a null handle.
HGDIOBJ StockObject(int index)
{
    static HGDIOBJ stock[17];
    if (index < 0 || index > SYSTEM_FIXED_FONT || index == 9)
        return HGDIOBJ();
    if (stock[index])
        return stock[index];
    HGDIOBJ h;
    switch (index) {
    case WHITE_BRUSH: h = NewBrush(BS_SOLID, RGB(255, 255, 255), 0); break;
    case LTGRAY_BRUSH: h = NewBrush(BS_SOLID, RGB(192, 192, 192), 0); break;
    case GRAY_BRUSH: h = NewBrush(BS_SOLID, RGB(128, 128, 128), 0); break;
    case DKGRAY_BRUSH: h = NewBrush(BS_SOLID, RGB(64, 64, 64), 0); break;
    case BLACK_BRUSH: h = NewBrush(BS_SOLID, RGB(0, 0, 0), 0); break;
    case NULL_BRUSH: h = NewBrush(BS_NULL, 0, 0); break;
    case WHITE_PEN: h = NewPen(PS_SOLID, 0, RGB(255, 255, 255)); break;
    case BLACK_PEN: h = NewPen(PS_SOLID, 0, RGB(0, 0, 0)); break;
    case NULL_PEN: h = NewPen(PS_NULL, 0, 0); break;
    case DEFAULT_PALETTE: {
        // The 20 static colours.
        auto pal = std::make_unique<PaletteObject>();
        const auto& colors = DefaultColors(8);
        for (size_t i = 0; i < colors.size(); ++i) {
            // The middle of the 256-colour table is skipped: 0 to 9 and 246 to 255 remain, which
            // makes 20. Palette entries 10 to 19 thus hold table colours 246 to 255.
            if (i >= 10 && i < 246)
                continue;
            pal->entries.push_back(PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0});
        }
        h = HGDIOBJ(ObjectTable::Instance().Add(std::move(pal)));
        break;
    }
    // The remaining valid indexes are the stock fonts.
    default: h = MakeStockFont(index); break;
    }
    // The mark makes Delete refuse the object. If creation failed, the handle is null, nothing is
    // marked, and the next request tries again.
    if (GdiObject* obj = ObjectTable::Instance().Find(h.value))
        ObjectTable::Instance().MakeStock(obj);
    stock[index] = h;
    return h;
}

}  // namespace gdi

using namespace gdi;

HPEN CreatePen(int style, int width, COLORREF color) { return NewPen(style, width, color); }

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen)
        return HPEN();
    return NewPen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) { return NewBrush(BS_SOLID, color, 0); }

HBRUSH CreateHatchBrush(int style, COLORREF color)
{
    // An unknown hatch style fails with a null handle, unlike an unknown pen style, which falls
    // back to solid.
    if (style < HS_HORIZONTAL || style > HS_DIAGCROSS)
        return HBRUSH();
    return NewBrush(BS_HATCHED, color, style);
}

// Copies at most the top left 8 by 8 pixels into a surface of the brush's own, so the bitmap can
// be changed or deleted afterwards. A 16 by 4 bitmap gives an 8 by 4 pattern.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto* bmp = Lookup<BitmapObject>(bitmap.value, ObjKind::Bitmap);
    if (!bmp)
        return HBRUSH();
    const Surface& src = bmp->surface;
    auto brush = std::make_unique<BrushObject>();
    brush->style = BS_PATTERN;
    // The handle is kept only as a value, which Describe returns in lbHatch; the brush adds no use
    // to the bitmap.
    brush->hatch = bitmap.value;
    int w = std::min(src.Width(), 8), h = std::min(src.Height(), 8);
    brush->pattern = std::make_unique<Surface>();
    if (w <= 0 || h <= 0 || !brush->pattern->Allocate(w, h, src.Bpp()))
        return HBRUSH();
    brush->pattern->Colors() = src.Colors();
    brush->pattern->SetOwnColors(src.HasOwnColors());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            brush->pattern->Set(x, y, src.Get(x, y));
    // The metafile recorder reads this flag to choose between BS_PATTERN and BS_DIBPATTERN in the
    // creation record.
    brush->patternIsMonoDdb = src.IsMono() && !src.HasOwnColors();
    return HBRUSH(ObjectTable::Instance().Add(std::move(brush)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return HBRUSH();
    // The style decides what lbHatch means: a hatch number, a bitmap handle, or a pointer to a
    // packed DIB. In the last case the low word of lbColor is the colour table usage, not a
    // colour.
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return NewBrush(BS_NULL, 0, 0);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(HBITMAP(static_cast<uint16_t>(lb->lbHatch)));
    case BS_DIBPATTERN: return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), LOWORD(lb->lbColor));
    default: return HBRUSH();
    }
}

HGDIOBJ GetStockObject(int index) { return StockObject(index); }

// Contexts are refused here and left to DeleteDC. An object pending deletion is not found, so
// recordings are not told about it twice.
BOOL DeleteObject(HGDIOBJ obj)
{
    GdiObject* o = ObjectTable::Instance().Find(obj.value);
    if (!o || o->Kind() == ObjKind::Dc)
        return FALSE;
    // Recorders are told while the handle still names this object. Stock objects are left out
    // because Delete will refuse them, and recordings must keep their slots.
    if (!o->IsStock())
        MetafileObjectDeleted(obj);
    return ObjectTable::Instance().Delete(obj.value) ? TRUE : FALSE;
}

int GetObject(HGDIOBJ obj, int size, void* out)
{
    GdiObject* o = ObjectTable::Instance().Find(obj.value);
    if (!o || o->Kind() == ObjKind::Dc)
        return 0;
    return o->Describe(size, out);
}

int GetObjectType(HGDIOBJ obj)
{
    GdiObject* o = ObjectTable::Instance().Find(obj.value);
    if (!o)
        return 0;
    if (o->Kind() == ObjKind::Dc) {
        auto* dc = static_cast<DeviceContext*>(o);
        if (dc->DcType() == DcKind::Memory)
            return OBJ_MEMDC;
        if (dc->DcType() == DcKind::Metafile)
            return OBJ_METADC;
        return OBJ_DC;
    }
    // The enumerator's value is itself the public result, so renumbering ObjKind would change what
    // callers receive.
    return static_cast<int>(o->Kind());
}

BOOL UnrealizeObject(HGDIOBJ obj) { return ObjectTable::Instance().Find(obj.value) ? TRUE : FALSE; }

// ---- Palettes ----

HPALETTE CreatePalette(const LOGPALETTE* lp)
{
    if (!lp || lp->palNumEntries == 0)
        return HPALETTE();
    auto pal = std::make_unique<PaletteObject>();
    // The entries are copied, so the caller may free its structure. The array behind palPalEntry
    // must really hold palNumEntries items.
    pal->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return HPALETTE(ObjectTable::Instance().Add(std::move(pal)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries)
{
    auto* pal = Lookup<PaletteObject>(palette.value, ObjKind::Palette);
    if (!pal)
        return 0;
    if (!entries)
        return static_cast<UINT>(pal->entries.size());
    UINT n = 0;
    // The range is cut at the end of the palette: with 20 entries, start 18 and count 5 copy 2. A
    // start past the end copies none and returns 0.
    for (UINT i = start; i < pal->entries.size() && n < count; ++i, ++n)
        entries[n] = pal->entries[i];
    return n;
}

// Overwrites existing entries and never lengthens the palette. The edit changes the palette's
// creation bytes, so a metafile records it anew at its next selection.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    auto* pal = Lookup<PaletteObject>(palette.value, ObjKind::Palette);
    if (!pal || !entries)
        return 0;
    UINT n = 0;
    for (UINT i = start; i < pal->entries.size() && n < count; ++i, ++n)
        pal->entries[i] = entries[n];
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color)
{
    auto* pal = Lookup<PaletteObject>(palette.value, ObjKind::Palette);
    if (!pal || pal->entries.empty())
        return 0;
    std::vector<RGBQUAD> q;
    for (const auto& e : pal->entries)
        q.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    // The mask drops the top byte of the colour, which can carry palette flags, and leaves plain
    // red, green and blue. A result of 0 may mean the first entry or a missing or empty palette.
    return static_cast<UINT>(NearestIndex(q.data(), q.size(), color & 0xFFFFFF));
}
