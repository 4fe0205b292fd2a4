/*
 * Wraps GDI handles and device contexts in objects and keeps maps that lead from a handle back to
 * its object. Attach enters an owned handle in a permanent map and Detach removes it; FromHandle
 * looks there first and otherwise hands out a borrowed wrapper that lasts until DeleteTempMap. The
 * creating functions pass their new handle to Attach, whose FALSE on a null handle reports a GDI
 * failure to the caller. A device context object holds an output handle and an attribute handle,
 * usually the same one: drawing goes to the first, most queries to the second, and most settings
 * to both.
 */
#include "platform/winframework/afxgdi.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/framework/exceptions.h"

// FromHandle compares these runtime classes to learn whether a cached wrapper still fits the kind
// of its handle.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CMetaFileDC, CDC)

namespace {

// Wrappers made by FromHandle for handles nobody wrapped; they never own the handle.
// The maps are never destroyed, so wrappers alive at exit find them still there.
template <class T>
std::unordered_map<uint16_t, std::unique_ptr<T>>& TempMap()
{
    // Each T has its own map, so a device context and a drawing object with equal handle values
    // cannot be mistaken for each other.
    static auto* map = new std::unordered_map<uint16_t, std::unique_ptr<T>>;
    return *map;
}

// Holds wrappers whose handle value now belongs to another kind of object. They have lost their
// handle but stay allocated, because a caller may still keep the pointer until DeleteTempMap.
std::vector<std::unique_ptr<CGdiObject>>& StaleWrappers()
{
    static auto* list = new std::vector<std::unique_ptr<CGdiObject>>;
    return *list;
}

// The pointers here are not owned. An object has to leave the map before it dies, which its
// destructor achieves through DeleteObject and Detach.
std::unordered_map<uint16_t, CGdiObject*>& PermanentObjects()
{
    static auto* map = new std::unordered_map<uint16_t, CGdiObject*>;
    return *map;
}

std::unordered_map<uint16_t, CDC*>& PermanentDCs()
{
    static auto* map = new std::unordered_map<uint16_t, CDC*>;
    return *map;
}

// Must agree with WrapperClassFor case by case. If a kind were added to only one of them,
// FromHandle would find a mismatch at each lookup and replace the wrapper every time.
std::unique_ptr<CGdiObject> WrapperFor(int kind)
{
    switch (kind) {
    case OBJ_PEN: return std::make_unique<CPen>();
    case OBJ_BRUSH: return std::make_unique<CBrush>();
    case OBJ_FONT: return std::make_unique<CFont>();
    case OBJ_BITMAP: return std::make_unique<CBitmap>();
    case OBJ_PAL: return std::make_unique<CPalette>();
    case OBJ_REGION: return std::make_unique<CRgn>();
    default: return std::make_unique<CGdiObject>();
    }
}

const CRuntimeClass* WrapperClassFor(int kind)
{
    switch (kind) {
    case OBJ_PEN: return RUNTIME_CLASS(CPen);
    case OBJ_BRUSH: return RUNTIME_CLASS(CBrush);
    case OBJ_FONT: return RUNTIME_CLASS(CFont);
    case OBJ_BITMAP: return RUNTIME_CLASS(CBitmap);
    case OBJ_PAL: return RUNTIME_CLASS(CPalette);
    case OBJ_REGION: return RUNTIME_CLASS(CRgn);
    // Handles of other kinds share the plain base class, matching the default in WrapperFor.
    default: return RUNTIME_CLASS(CGdiObject);
    }
}

template <class H>
H HandleOf(const CGdiObject* obj)
{
    // A null object becomes a null handle, which lets callers pass on "no region" or "no brush"
    // without a test of their own.
    return obj ? H(obj->m_hObject.value) : H();
}

}  // namespace

// ---- CGdiObject ----

CGdiObject::~CGdiObject() { DeleteObject(); }

// Finds or makes the object for a handle. The result may be a temporary wrapper, so callers must
// not keep it past DeleteTempMap nor delete it.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ h)
{
    if (!h)
        return nullptr;
    auto& perm = PermanentObjects();
    // An attached object takes precedence, so a caller gets back the same object that was selected
    // or created earlier.
    if (auto it = perm.find(h.value); it != perm.end())
        return it->second;
    auto& temp = TempMap<CGdiObject>();
    const int kind = GetObjectType(h);
    if (auto it = temp.find(h.value); it != temp.end()) {
        // A handle deleted and made again as another kind of object (before the idle time
        // that empties this map) gets a wrapper of its new kind.
        if (it->second->GetRuntimeClass() == WrapperClassFor(kind))
            return it->second.get();
        // The old wrapper may still be held; it goes with the rest at idle time.
        it->second->m_hObject = HGDIOBJ();
        // Suppose a pen is deleted and a new brush receives the same handle value: the old CPen
        // wrapper is emptied and parked here, and a CBrush takes its place in the map.
        StaleWrappers().push_back(std::move(it->second));
        temp.erase(it);
    }
    std::unique_ptr<CGdiObject> w = WrapperFor(kind);
    // The handle is stored directly instead of through Attach, which would enter this borrowed
    // wrapper in the permanent map.
    w->m_hObject = h;
    // The plain pointer is taken before the move empties the unique_ptr.
    CGdiObject* raw = w.get();
    temp.emplace(h.value, std::move(w));
    return raw;
}

void CGdiObject::DeleteTempMap()
{
    auto& temp = TempMap<CGdiObject>();
    // The destructor deletes whatever handle an object holds. These handles are borrowed, so they
    // are cleared first, or emptying the map would destroy other owners' pens and brushes.
    for (auto& [h, obj] : temp)
        obj->m_hObject = HGDIOBJ();
    temp.clear();
    StaleWrappers().clear();
}

// Takes ownership of a handle and makes this the object FromHandle returns for it. The object
// should hold no handle beforehand, since an earlier one is not released here.
BOOL CGdiObject::Attach(HGDIOBJ h)
{
    if (!h)
        return FALSE;
    m_hObject = h;
    PermanentObjects()[h.value] = this;
    return TRUE;
}

// Gives ownership back to the caller: the object forgets the handle, and its destructor will no
// longer delete it.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    if (h)
        PermanentObjects().erase(h.value);
    m_hObject = HGDIOBJ();
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs first, so the map entry and the member are gone before the handle value becomes
    // free for reuse. A second call finds no handle and returns FALSE.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int count, void* buffer) const { return ::GetObject(m_hObject, count, buffer); }

// The stock object is attached like an owned one; the later delete does no harm, as GDI leaves
// stock objects alone.
BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

BOOL CGdiObject::UnrealizeObject() { return ::UnrealizeObject(m_hObject); }

// ---- Pens, brushes, fonts, bitmaps, palettes, regions ----

CPen::CPen(int style, int width, COLORREF color)
{
    // A constructor cannot return a failure, so it throws. Code that prefers a BOOL builds the
    // object empty and calls CreatePen itself.
    if (!CreatePen(style, width, color))
        AfxThrowResourceException();
}
BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }

CBrush::CBrush(COLORREF color)
{
    // Throws on failure for the same reason as the pen constructor, as does the hatch version
    // below.
    if (!CreateSolidBrush(color))
        AfxThrowResourceException();
}
CBrush::CBrush(int hatch, COLORREF color)
{
    if (!CreateHatchBrush(hatch, color))
        AfxThrowResourceException();
}
BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateHatchBrush(int index, COLORREF color) { return Attach(::CreateHatchBrush(index, color)); }
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap)
{
    // Without a bitmap nothing is attached and the call reports failure.
    return bitmap ? Attach(::CreatePatternBrush(HBITMAP(bitmap->m_hObject.value))) : FALSE;
}
// Takes the packed bitmap as a global memory handle, whereas the overload below takes a direct
// pointer to it.
BOOL CBrush::CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage)
{
    return Attach(::CreateDIBPatternBrush(packedDib, usage));
}
BOOL CBrush::CreateDIBPatternBrush(const void* packedDib, UINT usage)
{
    return Attach(::CreateDIBPatternBrushPt(packedDib, usage));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont) { return Attach(::CreateFontIndirect(logFont)); }
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCSTR faceName)
{
    // The measurements go down as 16-bit numbers, so they have to lie within -32768 to 32767; a
    // height of -12 passes unchanged.
    return Attach(::CreateFont(static_cast<int16_t>(height), static_cast<int16_t>(width),
                               static_cast<int16_t>(escapement), static_cast<int16_t>(orientation),
                               static_cast<int16_t>(weight), italic, underline, strikeOut, charSet, outPrecision,
                               clipPrecision, quality, pitchAndFamily, faceName));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}
BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bitmap) { return Attach(::CreateBitmapIndirect(bitmap)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    // The colour format follows the bitmap selected in the context. A fresh memory context holds a
    // one-pixel monochrome bitmap, so passing it here gives a monochrome result; pass the window's
    // context for a colour one.
    return dc ? Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height)) : FALSE;
}
DWORD CBitmap::SetBitmapBits(DWORD count, const void* bits)
{
    return static_cast<DWORD>(::SetBitmapBits(*this, count, bits));
}
DWORD CBitmap::GetBitmapBits(DWORD count, void* bits) const
{
    return static_cast<DWORD>(::GetBitmapBits(*this, static_cast<LONG>(count), bits));
}

BOOL CPalette::CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const
{
    return ::GetPaletteEntries(*this, start, count, entries);
}
UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries)
{
    return ::SetPaletteEntries(*this, start, count, entries);
}
UINT CPalette::GetNearestPaletteIndex(COLORREF color) const { return ::GetNearestPaletteIndex(*this, color); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
BOOL CRgn::CreateEllipticRgnIndirect(const RECT* rect) { return Attach(::CreateEllipticRgnIndirect(rect)); }
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int mode)
{
    return Attach(::CreatePolygonRgn(points, count, mode));
}
BOOL CRgn::CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int mode)
{
    return Attach(::CreatePolyPolygonRgn(points, counts, polygons, mode));
}
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
{
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
}
// Reshapes the region already held instead of creating one, so the object must have a region
// before this call.
void CRgn::SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
void CRgn::SetRectRgn(const RECT* rect) { ::SetRectRgn(*this, rect->left, rect->top, rect->right, rect->bottom); }
// The result replaces the contents of this object's region, which must already exist; the handle
// and its map entry stay the same.
int CRgn::CombineRgn(CRgn* a, CRgn* b, int mode)
{
    return ::CombineRgn(*this, HandleOf<HRGN>(a), HandleOf<HRGN>(b), mode);
}
// RGN_COPY reads only the first source, so the second is a null handle.
int CRgn::CopyRgn(CRgn* src) { return ::CombineRgn(*this, HandleOf<HRGN>(src), HRGN(), RGN_COPY); }
// A missing region counts as unequal.
BOOL CRgn::EqualRgn(CRgn* other) const { return other ? ::EqualRgn(*this, HandleOf<HRGN>(other)) : FALSE; }
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(*this, x, y); }
int CRgn::OffsetRgn(POINT point) { return ::OffsetRgn(*this, point.x, point.y); }
int CRgn::GetRgnBox(RECT* rect) const { return ::GetRgnBox(*this, rect); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
BOOL CRgn::PtInRegion(POINT point) const { return ::PtInRegion(*this, point.x, point.y); }
BOOL CRgn::RectInRegion(const RECT* rect) const { return ::RectInRegion(*this, rect); }

// ---- CDC ----

CDC::~CDC()
{
    // Deletes a context that is still held, so a wrapper around someone else's context has to be
    // detached first. For a metafile the derived destructor has already closed it, and nothing is
    // left to do here.
    if (m_hDC)
        DeleteDC();
}

// Works like the lookup for drawing objects but needs no check of the kind, because each temporary
// wrapper is a plain CDC.
CDC* CDC::FromHandle(HDC hdc)
{
    if (!hdc)
        return nullptr;
    auto& perm = PermanentDCs();
    if (auto it = perm.find(hdc.value); it != perm.end())
        return it->second;
    auto& temp = TempMap<CDC>();
    if (auto it = temp.find(hdc.value); it != temp.end())
        return it->second.get();
    auto w = std::make_unique<CDC>();
    w->m_hDC = hdc;
    // Both roles get the same handle, so the wrapper can draw and answer queries alike.
    w->m_hAttribDC = hdc;
    CDC* raw = w.get();
    temp.emplace(hdc.value, std::move(w));
    return raw;
}

void CDC::DeleteTempMap()
{
    auto& temp = TempMap<CDC>();
    for (auto& [h, dc] : temp) {
        // Cleared for the same reason as the drawing objects: the destructor would otherwise
        // delete a borrowed context.
        dc->m_hDC = HDC();
        dc->m_hAttribDC = HDC();
    }
    temp.clear();
}

// Owns the handle from here on and starts with output and attributes on the same context; code
// that wants them apart changes one of them afterwards.
BOOL CDC::Attach(HDC hdc)
{
    if (!hdc)
        return FALSE;
    m_hDC = hdc;
    m_hAttribDC = hdc;
    PermanentDCs()[hdc.value] = this;
    return TRUE;
}

HDC CDC::Detach()
{
    // The handle is read before the two release calls clear the members. Only the output handle is
    // returned; a separate attribute handle is merely forgotten, not deleted.
    HDC h = m_hDC;
    if (h)
        PermanentDCs().erase(h.value);
    ReleaseAttribDC();
    ReleaseOutputDC();
    return h;
}

// These four only switch which handle plays which role. They neither register nor delete a
// context, so whoever supplies a separate one remains responsible for it.
void CDC::SetAttribDC(HDC hdc) { m_hAttribDC = hdc; }
void CDC::SetOutputDC(HDC hdc) { m_hDC = hdc; }
void CDC::ReleaseAttribDC() { m_hAttribDC = HDC(); }
void CDC::ReleaseOutputDC() { m_hDC = HDC(); }

BOOL CDC::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData)
{
    return Attach(::CreateDC(driver, device, output, initData));
}
BOOL CDC::CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData)
{
    return Attach(::CreateIC(driver, device, output, initData));
}
// A null source asks GDI for a memory context compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : HDC())); }

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // As with drawing objects, the wrapper lets go before the context is deleted, which keeps the
    // map free of dead handles.
    return ::DeleteDC(Detach());
}

// With one shared handle the level from GDI is returned, say 3, and RestoreDC(3) goes back to it.
// With two handles the levels may differ, so -1 is returned, which means the latest save on each.
int CDC::SaveDC()
{
    int result = 0;
    if (m_hAttribDC)
        result = ::SaveDC(m_hAttribDC);
    if (m_hDC != m_hAttribDC && ::SaveDC(m_hDC) != 0)
        result = -1;  // only RestoreDC(-1) can pair both
    return result;
}

BOOL CDC::RestoreDC(int saved)
{
    BOOL ok = TRUE;
    // The output context goes back just one save, which pairs with the -1 from SaveDC.
    if (m_hDC != m_hAttribDC)
        ok = ::RestoreDC(m_hDC, -1);
    // The restore call stands before "&& ok" so that it still runs when the output context has
    // failed.
    if (m_hAttribDC)
        ok = ::RestoreDC(m_hAttribDC, saved) && ok;
    return ok;
}

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }

namespace {

// Selects into both contexts; the attribute context's previous object is the answer.
HGDIOBJ SelectBoth(const CDC& dc, HGDIOBJ h)
{
    HGDIOBJ old;
    // Skipped when both handles are equal; a second selection would return the new object as the
    // previous one.
    if (dc.m_hDC && dc.m_hDC != dc.m_hAttribDC)
        old = ::SelectObject(dc.m_hDC, h);
    // Runs last so that its answer wins. Without an attribute context, as in a new metafile, the
    // output's previous object is returned.
    if (dc.m_hAttribDC)
        old = ::SelectObject(dc.m_hAttribDC, h);
    return old;
}

}  // namespace

// Selects the pen and returns the one it replaced, for the caller to select again later. That
// pointer may be a temporary wrapper, so it should be used before idle time. A null pen changes
// nothing.
CPen* CDC::SelectObject(CPen* pen)
{
    return pen ? CPen::FromHandle(HPEN(SelectBoth(*this, pen->m_hObject).value)) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush)
{
    return brush ? CBrush::FromHandle(HBRUSH(SelectBoth(*this, brush->m_hObject).value)) : nullptr;
}
CFont* CDC::SelectObject(CFont* font)
{
    return font ? CFont::FromHandle(HFONT(SelectBoth(*this, font->m_hObject).value)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return bitmap ? CBitmap::FromHandle(HBITMAP(SelectBoth(*this, bitmap->m_hObject).value)) : nullptr;
}
// A region becomes the clipping area, so the result is the region's complexity code and not a
// previous object.
int CDC::SelectObject(CRgn* rgn) { return SelectClipRgn(rgn); }

CGdiObject* CDC::SelectStockObject(int index)
{
    HGDIOBJ h = ::GetStockObject(index);
    // What comes back is the replaced object of the same kind: selecting a stock pen returns the
    // former pen.
    return h ? CGdiObject::FromHandle(SelectBoth(*this, h)) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
    if (!palette)
        return nullptr;
    // Palettes matter to the output alone, so the attribute context is left out, as it is in
    // RealizePalette.
    return CPalette::FromHandle(::SelectPalette(m_hDC, HandleOf<HPALETTE>(palette), forceBackground));
}

UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

// Attribute setters reach both contexts and answer the attribute context's old value.
#define ORV_CDC_SET(type, call, ...)            \
    type old{};                                 \
    if (m_hDC && m_hDC != m_hAttribDC)          \
        old = ::call(m_hDC, __VA_ARGS__);       \
    if (m_hAttribDC)                            \
        old = ::call(m_hAttribDC, __VA_ARGS__); \
    return old

// With a shared handle the macro calls GDI once; with two it calls both, and the second answer
// overwrites the first.
COLORREF CDC::SetBkColor(COLORREF color) { ORV_CDC_SET(COLORREF, SetBkColor, color); }
COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
int CDC::SetBkMode(int mode) { ORV_CDC_SET(int, SetBkMode, mode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
COLORREF CDC::SetTextColor(COLORREF color) { ORV_CDC_SET(COLORREF, SetTextColor, color); }
COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
int CDC::SetROP2(int mode) { ORV_CDC_SET(int, SetROP2, mode); }
int CDC::GetROP2() const { return ::GetROP2(m_hAttribDC); }
int CDC::SetPolyFillMode(int mode) { ORV_CDC_SET(int, SetPolyFillMode, mode); }
int CDC::GetPolyFillMode() const { return ::GetPolyFillMode(m_hAttribDC); }
int CDC::SetStretchBltMode(int mode) { ORV_CDC_SET(int, SetStretchBltMode, mode); }
int CDC::GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }
UINT CDC::SetTextAlign(UINT flags) { ORV_CDC_SET(UINT, SetTextAlign, flags); }
UINT CDC::GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
int CDC::SetTextCharacterExtra(int extra) { ORV_CDC_SET(int, SetTextCharacterExtra, extra); }
int CDC::SetTextJustification(int breakExtra, int breakCount)
{
    ORV_CDC_SET(int, SetTextJustification, breakExtra, breakCount);
}
// The brush origin affects only how patterns are drawn, so it is set on the output context alone.
DWORD CDC::SetBrushOrg(int x, int y) { return ::SetBrushOrg(m_hDC, x, y); }
COLORREF CDC::GetNearestColor(COLORREF color) const { return ::GetNearestColor(m_hAttribDC, color); }

// Mapping changes must reach both contexts, or text measured and points converted through the
// attribute context would not match what is drawn.
int CDC::SetMapMode(int mode) { ORV_CDC_SET(int, SetMapMode, mode); }
int CDC::GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
DWORD CDC::SetViewportOrg(int x, int y) { ORV_CDC_SET(DWORD, SetViewportOrg, x, y); }
DWORD CDC::OffsetViewportOrg(int dx, int dy) { ORV_CDC_SET(DWORD, OffsetViewportOrg, dx, dy); }
DWORD CDC::SetViewportExt(int x, int y) { ORV_CDC_SET(DWORD, SetViewportExt, x, y); }
// Relative changes must hit each context exactly once. An extent of 100 scaled by 3/2 becomes 150,
// and a repeated call on the same handle would make it 225.
DWORD CDC::ScaleViewportExt(int xn, int xd, int yn, int yd) { ORV_CDC_SET(DWORD, ScaleViewportExt, xn, xd, yn, yd); }
DWORD CDC::SetWindowOrg(int x, int y) { ORV_CDC_SET(DWORD, SetWindowOrg, x, y); }
DWORD CDC::OffsetWindowOrg(int dx, int dy) { ORV_CDC_SET(DWORD, OffsetWindowOrg, dx, dy); }
DWORD CDC::SetWindowExt(int x, int y) { ORV_CDC_SET(DWORD, SetWindowExt, x, y); }
DWORD CDC::ScaleWindowExt(int xn, int xd, int yn, int yd) { ORV_CDC_SET(DWORD, ScaleWindowExt, xn, xd, yn, yd); }
#undef ORV_CDC_SET

DWORD CDC::GetViewportOrg() const { return ::GetViewportOrg(m_hAttribDC); }
DWORD CDC::GetViewportExt() const { return ::GetViewportExt(m_hAttribDC); }
DWORD CDC::GetWindowOrg() const { return ::GetWindowOrg(m_hAttribDC); }
DWORD CDC::GetWindowExt() const { return ::GetWindowExt(m_hAttribDC); }
void CDC::DPtoLP(POINT* points, int count) const { ::DPtoLP(m_hAttribDC, points, count); }
// A RECT is laid out like two POINTs, left-top and right-bottom, so both corners convert in one
// call. In a mapping mode whose y axis points up, top can end up greater than bottom.
void CDC::DPtoLP(RECT* rect) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<POINT*>(rect), 2); }
void CDC::LPtoDP(POINT* points, int count) const { ::LPtoDP(m_hAttribDC, points, count); }
void CDC::LPtoDP(RECT* rect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<POINT*>(rect), 2); }

int CDC::GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }
// A null region removes the clipping. The answer comes from the output context and stays ERROR
// when there is none.
int CDC::SelectClipRgn(CRgn* rgn)
{
    int result = ERROR;
    HRGN h = HandleOf<HRGN>(rgn);
    if (m_hDC)
        result = ::SelectClipRgn(m_hDC, h);
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ::SelectClipRgn(m_hAttribDC, h);
    return result;
}
int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    int result = ::IntersectClipRect(m_hDC, l, t, r, b);
    // The attribute context gets the same clipping, but only when it is a different one.
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ::IntersectClipRect(m_hAttribDC, l, t, r, b);
    return result;
}
int CDC::IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    int result = ::ExcludeClipRect(m_hDC, l, t, r, b);
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ::ExcludeClipRect(m_hAttribDC, l, t, r, b);
    return result;
}
int CDC::ExcludeClipRect(const RECT* r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
int CDC::OffsetClipRgn(int dx, int dy)
{
    int result = ::OffsetClipRgn(m_hDC, dx, dy);
    // The inequality matters here: moving the same context twice would shift its clipping by 2*dx
    // and 2*dy.
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        ::OffsetClipRgn(m_hAttribDC, dx, dy);
    return result;
}
BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::RectVisible(const RECT* rect) const { return ::RectVisible(m_hDC, rect); }

// The current position lives in both contexts, as the framework keeps it.
DWORD CDC::MoveTo(int x, int y)
{
    // The attribute context moves too, because GetCurrentPosition reads it; the returned old
    // position is the output's.
    if (m_hDC != m_hAttribDC && m_hAttribDC)
        ::MoveTo(m_hAttribDC, x, y);
    return ::MoveTo(m_hDC, x, y);
}
BOOL CDC::LineTo(int x, int y)
{
    // The attribute context moves to the end point instead of drawing, which leaves it where the
    // line leaves the output context.
    if (m_hDC != m_hAttribDC && m_hAttribDC)
        ::MoveTo(m_hAttribDC, x, y);
    return ::LineTo(m_hDC, x, y);
}
DWORD CDC::GetCurrentPosition() const { return ::GetCurrentPosition(m_hAttribDC); }
BOOL CDC::Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
BOOL CDC::Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
BOOL CDC::PolyPolygon(const POINT* points, const int* counts, int polygons)
{
    return ::PolyPolygon(m_hDC, points, counts, polygons);
}
BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
BOOL CDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
BOOL CDC::RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
BOOL CDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
{
    return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
}
BOOL CDC::Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
{
    return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
}
BOOL CDC::Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
{
    return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
}
// A null brush is passed on as a null handle, unlike in FillRgn and FrameRgn, which refuse it.
void CDC::FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, HandleOf<HBRUSH>(brush)); }
void CDC::FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, HandleOf<HBRUSH>(brush)); }
void CDC::InvertRect(const RECT* rect) { ::InvertRect(m_hDC, rect); }
void CDC::DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }
BOOL CDC::FillRgn(CRgn* rgn, CBrush* brush)
{
    // Both objects are required; if either is null nothing is drawn and the result is FALSE.
    return rgn && brush ? ::FillRgn(m_hDC, HandleOf<HRGN>(rgn), HandleOf<HBRUSH>(brush)) : FALSE;
}
BOOL CDC::FrameRgn(CRgn* rgn, CBrush* brush, int width, int height)
{
    return rgn && brush ? ::FrameRgn(m_hDC, HandleOf<HRGN>(rgn), HandleOf<HBRUSH>(brush), width, height) : FALSE;
}
BOOL CDC::InvertRgn(CRgn* rgn) { return rgn ? ::InvertRgn(m_hDC, HandleOf<HRGN>(rgn)) : FALSE; }
BOOL CDC::PaintRgn(CRgn* rgn) { return rgn ? ::PaintRgn(m_hDC, HandleOf<HRGN>(rgn)) : FALSE; }
BOOL CDC::FloodFill(int x, int y, COLORREF border) { return ::FloodFill(m_hDC, x, y, border); }
BOOL CDC::ExtFloodFill(int x, int y, COLORREF color, UINT type) { return ::ExtFloodFill(m_hDC, x, y, color, type); }
BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) { return ::PatBlt(m_hDC, x, y, width, height, rop); }
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    // A null source is allowed for raster operations that use only the brush and the destination,
    // such as PATCOPY.
    return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : HDC(), xSrc, ySrc, rop);
}
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop)
{
    return ::StretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : HDC(), xSrc, ySrc, srcWidth, srcHeight, rop);
}
COLORREF CDC::SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
// Pixels exist where the drawing went, so this query reads the output context instead of the
// attribute one.
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

// Text output; with TA_UPDATECP the attribute context's position follows the output's.
BOOL CDC::TextOut(int x, int y, LPCSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* widths)
{
    return ::ExtTextOut(m_hDC, x, y, options, rect, text, count, widths);
}
SIZE CDC::TabbedTextOut(int x, int y, LPCSTR text, int count, int tabs, const int* tabStops, int tabOrigin)
{
    LONG r = ::TabbedTextOut(m_hDC, x, y, text, count, tabs, tabStops, tabOrigin);
    SIZE s;
    // The width is in the low word and the height in the high word: 0x00100050 gives 80 by 16.
    s.cx = LOWORD(static_cast<DWORD>(r));
    s.cy = HIWORD(static_cast<DWORD>(r));
    return s;
}
int CDC::DrawText(LPCSTR text, int count, RECT* rect, UINT format)
{
    // The rectangle is not const because DT_CALCRECT writes the measured size back into it.
    return ::DrawText(m_hDC, text, count, rect, format);
}
BOOL CDC::GrayString(CBrush* brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width, int height)
{
    return ::GrayString(m_hDC, HandleOf<HBRUSH>(brush), output, data, count, x, y, width, height);
}
int CDC::Escape(int escape, int count, LPCSTR input, void* output)
{
    return ::Escape(m_hDC, escape, count, input, output);
}
// Measures with the font of the attribute context, while GetOutputTextExtent asks the output
// context. The two can differ only when the handles do.
SIZE CDC::GetTextExtent(LPCSTR text, int count) const
{
    SIZE s;
    ::GetTextExtentPoint(m_hAttribDC, text, count, &s);
    return s;
}
SIZE CDC::GetOutputTextExtent(LPCSTR text, int count) const
{
    SIZE s;
    ::GetTextExtentPoint(m_hDC, text, count, &s);
    return s;
}
BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const { return ::GetTextMetrics(m_hAttribDC, metrics); }
int CDC::GetTextFace(int count, LPSTR face) const
{
    // The buffer size goes down as a 16-bit number, so it must not exceed 32767.
    return ::GetTextFace(m_hAttribDC, static_cast<int16_t>(count), face);
}

// ---- CMetaFileDC ----

CMetaFileDC::~CMetaFileDC()
{
    // A recording still open here was never handed to anyone, so it is closed and the resulting
    // metafile deleted. This has to happen before the base destructor, which would treat the
    // handle as an ordinary context.
    if (m_hDC) {
        HMETAFILE mf = Close();
        if (mf)
            ::DeleteMetaFile(mf);
    }
}

BOOL CMetaFileDC::Create(LPCSTR fileName)
{
    if (!Attach(::CreateMetaFile(fileName)))
        return FALSE;
    // Attach has set both handles, but a metafile context only records and cannot answer queries.
    // With the attribute handle cleared, settings are still recorded through the output; a caller
    // who needs measurements supplies a reference context with SetAttribDC.
    m_hAttribDC = HDC();
    return TRUE;
}

// Ends the recording and passes the metafile to the caller, who must delete it.
HMETAFILE CMetaFileDC::Close()
{
    // Detaching first removes the map entry and empties the object, so a second call returns a
    // null handle and the destructor finds nothing to close.
    HDC h = Detach();
    return h ? ::CloseMetaFile(h) : HMETAFILE();
}
