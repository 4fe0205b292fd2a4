// Device contexts: creation, state, mapping modes, clipping and object selection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/dib.h"

namespace gdi {

namespace {

// The one screen surface, with the flag that says whether it runs in palette mode. It starts as
// 1024 x 768 at 24 bits with change tracking on, so drawing works before ResetScreen() is called.
struct ScreenHolder {
    Surface surface;
    bool palette = false;
    ScreenHolder()
    {
        surface.Allocate(1024, 768, 24, 4);
        surface.TrackChanges(true);
    }
};

ScreenHolder& ScreenState()
{
    // Built on first use, so code that runs during static initialisation can reach the screen
    // whatever the order of the source files.
    static ScreenHolder holder;
    return holder;
}

// Limits device coordinates to the signed 16-bit range. A far-off point sticks to the edge instead
// of wrapping round to the opposite side.
LONG Clamp16(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -32768, 32767)); }

// a * b / c rounded to nearest, halves away from zero.
int64_t ScaleRound(int64_t a, int64_t b, int64_t c)
{
    // A zero divisor can occur: Caps() gives a metafile 0 dpi, so ApplyMapMode() sets its viewport
    // extents to 0 in the fixed modes. ToLogical() then returns the window origin instead of
    // dividing by zero.
    if (c == 0)
        return 0;
    int64_t n = a * b;
    bool neg = (n < 0) != (c < 0);
    int64_t an = n < 0 ? -n : n, ac = c < 0 ? -c : c;
    // Works on magnitudes and adds half the divisor, with everything doubled to stay in integers.
    // For 5 * 1 / 2 this is (10 + 2) / 4 = 3, and for -5 the sign is put back to give -3.
    int64_t q = (2 * an + ac) / (2 * ac);
    return neg ? -q : q;
}

// Stands in for "no clip region" where a real region is needed as an operand, and covers the range
// Clamp16() allows.
const Region& WholeDevice()
{
    static const Region all = Region::FromRect(-32768, -32768, 32768, 32768);
    return all;
}

}  // namespace

Surface& Screen() { return ScreenState().surface; }

// A depth other than 8 becomes 24. Changes gathered so far are taken and dropped, then the whole
// new surface is marked, so the next TakeScreenChanges() reports a full repaint.
void ResetScreen(int width, int height, int bpp)
{
    ScreenHolder& s = ScreenState();
    s.surface.Allocate(width, height, bpp == 8 ? 8 : 24, 4);
    s.surface.TrackChanges(true);
    s.surface.TakeChanged();
    s.surface.MarkChanged(0, 0, s.surface.Width(), s.surface.Height());
    s.palette = bpp == 8;
}

bool ScreenIsPalette() { return ScreenState().palette; }

RECT TakeScreenChanges() { return ScreenState().surface.TakeChanged(); }

// Starts with stock objects selected and counts a use of each. The uses added here are the ones
// the destructor gives back, so code that later replaces a handle in the state must move the use
// along with it.
DeviceContext::DeviceContext(DcKind kind) : GdiObject(ObjKind::Dc), m_kind(kind)
{
    m_state.pen = HPEN(StockObject(BLACK_PEN));
    m_state.brush = HBRUSH(StockObject(WHITE_BRUSH));
    m_state.font = HFONT(StockObject(SYSTEM_FONT));
    m_state.palette = HPALETTE(StockObject(DEFAULT_PALETTE));
    UseState(m_state, +1);
}

DeviceContext::~DeviceContext()
{
    // Saved levels hold uses of their own, added by SaveState(), which have to be returned as well
    // as those of the current state.
    for (DcState& s : m_saved)
        UseState(s, -1);
    // Frees the bitmap for selection elsewhere. SelectObject() refuses a bitmap whose selectedIn
    // names another context, so a stale handle here would lock it out.
    if (auto* bmp = Lookup<BitmapObject>(m_state.bitmap.value, ObjKind::Bitmap))
        bmp->selectedIn = 0;
    UseState(m_state, -1);
    // Comes after the uses are released, because the default bitmap may still have been selected
    // until then.
    if (m_defaultBitmap)
        ObjectTable::Instance().Delete(m_defaultBitmap.value);
}

// Adds or releases one use for each of the five handles in a state. Each copy of a state that is
// kept, current or saved, must be matched by one call with +1 and later one with -1.
void DeviceContext::UseState(const DcState& s, int delta)
{
    ObjectTable& t = ObjectTable::Instance();
    for (uint16_t h : {s.pen.value, s.brush.value, s.font.value, s.bitmap.value, s.palette.value}) {
        if (delta > 0)
            t.AddUse(h);
        else
            t.ReleaseUse(h);
    }
}

// Finds the surface that drawing goes to. Information and metafile contexts have none, nor does a
// printer context without bits, so callers must handle null. For a memory context the answer
// changes with the selected bitmap.
Surface* DeviceContext::Target()
{
    switch (m_kind) {
    case DcKind::Screen: return &Screen();
    case DcKind::Dib: return &m_ownSurface;
    case DcKind::Printer: return m_ownSurface.Bits() ? &m_ownSurface : nullptr;  // the page or band
    case DcKind::Memory: {
        auto* bmp = Lookup<BitmapObject>(m_state.bitmap.value, ObjKind::Bitmap);
        return bmp ? &bmp->surface : nullptr;
    }
    default: return nullptr;
    }
}

void DeviceContext::SetOrigin(POINT origin)
{
    m_origin = origin;
    m_clipValid = false;
}

void DeviceContext::SetVisibleRegion(std::optional<Region> vis)
{
    m_vis = std::move(vis);
    m_clipValid = false;
}

// Subtracts the window origin, scales by viewport over window extent, then adds the viewport
// origin. With extents 254 and 96 and both origins 0, x = 127 gives 48. In the fixed modes the y
// viewport extent is negative, so y = 127 gives -48.
POINT DeviceContext::ToDevice(LONG x, LONG y) const
{
    const DcState& s = m_state;
    POINT p;
    p.x = Clamp16(ScaleRound(static_cast<int64_t>(x) - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) +
                  s.viewportOrg.x);
    p.y = Clamp16(ScaleRound(static_cast<int64_t>(y) - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) +
                  s.viewportOrg.y);
    return p;
}

// The inverse of ToDevice(), with the two extents and origins swapped. The result is not clamped
// to 16 bits, and rounding in both directions means that a round trip may not return the starting
// value.
POINT DeviceContext::ToLogical(LONG x, LONG y) const
{
    const DcState& s = m_state;
    POINT p;
    p.x = static_cast<LONG>(ScaleRound(static_cast<int64_t>(x) - s.viewportOrg.x, s.windowExt.cx, s.viewportExt.cx) +
                            s.windowOrg.x);
    p.y = static_cast<LONG>(ScaleRound(static_cast<int64_t>(y) - s.viewportOrg.y, s.windowExt.cy, s.viewportExt.cy) +
                            s.windowOrg.y);
    return p;
}

// Scales a distance, so neither origin takes part. The sign is kept, and ToDeviceDY() turns it
// round where the y axis points up.
LONG DeviceContext::ToDeviceDX(LONG dx) const
{
    return Clamp16(ScaleRound(dx, m_state.viewportExt.cx, m_state.windowExt.cx));
}

LONG DeviceContext::ToDeviceDY(LONG dy) const
{
    return Clamp16(ScaleRound(dy, m_state.viewportExt.cy, m_state.windowExt.cy));
}

// Sets the extents that belong to a mode and leaves the origins alone. MM_TWIPS at 96 dpi gets
// window 1440 and viewport 96, so 720 units make 48 pixels. MM_ISOTROPIC starts out like
// MM_LOMETRIC, but its extents can be changed afterwards.
void DeviceContext::ApplyMapMode(int mode)
{
    DcState& s = m_state;
    s.mapMode = mode;
    LONG per = 0;  // logical units per inch of the fixed modes
    switch (mode) {
    case MM_LOMETRIC: per = 254; break;
    case MM_HIMETRIC: per = 2540; break;
    case MM_LOENGLISH: per = 100; break;
    case MM_HIENGLISH: per = 1000; break;
    case MM_TWIPS: per = 1440; break;
    case MM_ISOTROPIC: per = 254; break;
    case MM_ANISOTROPIC: return;  // keeps the current extents
    default:
        s.windowExt = {1, 1};
        s.viewportExt = {1, 1};
        return;
    }
    LONG dpi = Caps(LOGPIXELSX);
    s.windowExt = {per, per};
    // The negative y extent makes logical y grow upwards, as the metric, English and twips modes
    // require.
    s.viewportExt = {dpi, -dpi};
}

// Builds the clip in surface coordinates and caches it. The surface bounds and the visible region
// are already in those coordinates, but the selected clip is relative to the context's origin and
// is moved on a copy first. Code that changes the clip or the bitmap through State() must call
// ClipChanged(), or the old result stays in use.
const Region& DeviceContext::SurfaceClip()
{
    if (m_clipValid)
        return m_clip;
    Surface* surf = Target();
    // Without a surface the clip is empty, so visibility tests fail and GetClipBox() returns
    // NULLREGION.
    m_clip = surf ? Region::FromRect(0, 0, surf->Width(), surf->Height()) : Region();
    if (m_vis)
        m_clip = m_clip.Intersected(*m_vis);
    if (m_state.clip) {
        Region c = *m_state.clip;
        c.Translate(m_origin.x, m_origin.y);
        m_clip = m_clip.Intersected(c);
    }
    m_clipValid = true;
    return m_clip;
}

Region DeviceContext::DeviceClipOrAll() { return m_state.clip ? *m_state.clip : WholeDevice(); }

// A high byte of 1 marks a PALETTEINDEX colour, whose low word picks an entry of the selected
// palette; an index past its end gives black. For other colours the high byte is dropped, so
// PALETTERGB is treated as plain RGB.
COLORREF DeviceContext::Resolve(COLORREF color) const
{
    if ((color >> 24) == 0x01) {
        auto* pal = Lookup<PaletteObject>(m_state.palette.value, ObjKind::Palette);
        WORD i = LOWORD(color);
        if (pal && i < pal->entries.size()) {
            const PALETTEENTRY& e = pal->entries[i];
            return RGB(e.peRed, e.peGreen, e.peBlue);
        }
        return 0;
    }
    return color & 0xFFFFFF;
}

// Turns a colour into the pixel value of the target surface. On the palette screen an index goes
// through unchanged, without a search for the closest colour, which would give the wrong slot
// where two slots hold the same colour.
uint32_t DeviceContext::PixelFor(COLORREF color)
{
    Surface* surf = Target();
    if (!surf)
        return 0;
    if ((color >> 24) == 0x01 && surf->Bpp() == 8 && m_kind == DcKind::Screen && ScreenIsPalette())
        return LOWORD(color) & 0xFF;  // realised identity: index = palette entry
    return surf->FromColor(Resolve(color));
}

// The number returned is the new depth of the stack, which is also the level that RestoreState()
// takes to come back to this point.
int DeviceContext::SaveState()
{
    m_saved.push_back(m_state);
    UseState(m_state, +1);
    return static_cast<int>(m_saved.size());
}

bool DeviceContext::RestoreState(int level)
{
    int n = static_cast<int>(m_saved.size());
    // Negative levels count back from the newest: with three saved states, -1 gives 3 and -3 gives
    // 1. Zero, and values beyond either end, fail without changing anything.
    if (level < 0)
        level = n + 1 + level;
    if (level < 1 || level > n)
        return false;
    HBITMAP oldBitmap = m_state.bitmap;
    UseState(m_state, -1);
    m_state = m_saved[static_cast<size_t>(level - 1)];
    // Levels above the restored one are discarded and their uses returned. With three saved and
    // level 2, entry 1 is restored, entry 2 released and one entry kept.
    for (int i = n - 1; i >= level; --i)
        UseState(m_saved[static_cast<size_t>(i)], -1);
    m_saved.resize(static_cast<size_t>(level - 1));
    // The restored state's uses pass from the saved copy to the current one.
    if (!(oldBitmap == m_state.bitmap)) {
        if (auto* b = Lookup<BitmapObject>(oldBitmap.value, ObjKind::Bitmap))
            b->selectedIn = 0;
        if (auto* b = Lookup<BitmapObject>(m_state.bitmap.value, ObjKind::Bitmap))
            b->selectedIn = Handle();
    }
    m_clipValid = false;
    return true;
}

// Gathers the facts of the device by kind first, then answers from them. Information contexts
// answer with the screen's values; a memory context takes the screen's size but its own compatible
// depth. A metafile answers TECHNOLOGY and gives 0 for the rest.
int DeviceContext::Caps(int index)
{
    DeviceFacts f;
    switch (m_kind) {
    case DcKind::Screen:
    case DcKind::Info:
        f.bpp = Screen().Bpp();
        f.palette = ScreenIsPalette();
        f.width = Screen().Width();
        f.height = Screen().Height();
        break;
    case DcKind::Memory:
        f.bpp = compatibleBpp;
        f.palette = f.bpp == 8 && ScreenIsPalette();
        f.width = Screen().Width();
        f.height = Screen().Height();
        break;
    case DcKind::Dib:
        f.bpp = m_ownSurface.Bpp();
        f.width = m_ownSurface.Width();
        f.height = m_ownSurface.Height();
        break;
    case DcKind::Metafile:
        if (index == TECHNOLOGY)
            return DT_METAFILE;
        return 0;
    case DcKind::Printer: f = PrinterFacts(*this); break;
    }
    switch (index) {
    case DRIVERVERSION: return 0x30A;
    case TECHNOLOGY: return f.technology;
    // Millimetres from pixels, at 25.4 mm to the inch: 1024 pixels at 96 dpi are 1024 * 254 / 960
    // = 270, rounded down.
    case HORZSIZE: return f.width * 254 / (f.dpiX * 10);
    case VERTSIZE: return f.height * 254 / (f.dpiY * 10);
    case HORZRES: return f.width;
    case VERTRES: return f.height;
    case BITSPIXEL: return f.bpp;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    // Deep surfaces answer -1, a palette device answers 20, and others 2 to the power of the
    // depth, such as 16 for 4 bits.
    case NUMCOLORS: return f.bpp > 8 ? -1 : (f.palette ? 20 : (1 << f.bpp));
    case CURVECAPS:
    case LINECAPS:
    case POLYGONALCAPS: return 0xFF;
    case TEXTCAPS: return 0x7E00;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
        // Flood fills need the whole page, which a banding device never holds.
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
               RC_STRETCHDIB | (f.banding ? RC_BANDING : RC_FLOODFILL) | (f.palette ? RC_PALETTE : 0);
    // The aspect values describe the size of a pixel, which shrinks as the resolution grows, so
    // with unequal resolutions each axis reports the dpi of the other. Equal ones give 10, 10 and
    // a diagonal of 14.
    case ASPECTX: return f.dpiX == f.dpiY ? 10 : f.dpiY;
    case ASPECTY: return f.dpiX == f.dpiY ? 10 : f.dpiX;
    case ASPECTXY: return f.dpiX == f.dpiY ? 14 : static_cast<int>(std::lround(std::hypot(f.dpiX, f.dpiY)));
    case LOGPIXELSX: return f.dpiX;
    case LOGPIXELSY: return f.dpiY;
    case SIZEPALETTE: return f.palette ? 256 : 0;
    case NUMRESERVED: return f.palette ? 20 : 0;
    case COLORRES: return f.palette ? 18 : 24;
    default: return 0;
    }
}

DeviceContext* LookupDC(HDC hdc) { return Lookup<DeviceContext>(hdc.value, ObjKind::Dc); }

HDC NewDC(std::unique_ptr<DeviceContext> dc) { return HDC(ObjectTable::Instance().Add(std::move(dc))); }

HDC CreateScreenDC(POINT origin, std::optional<Region> vis)
{
    auto dc = std::make_unique<DeviceContext>(DcKind::Screen);
    dc->SetOrigin(origin);
    dc->SetVisibleRegion(std::move(vis));
    return NewDC(std::move(dc));
}

}  // namespace gdi

using namespace gdi;

// Compares the bare driver name without regard to case: "C:\WINDOWS\display.drv" matches
// "DISPLAY". Since just the first argument is raised to upper case, b must be given in capitals. A
// null name matches nothing.
bool gdi::SameDriver(LPCSTR a, const char* b)
{
    if (!a)
        return false;
    for (const char* p = a; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            a = p + 1;
    std::string name(a);
    // The length test keeps a name that is nothing but ".DRV" from shrinking to an empty string.
    if (name.size() > 4 && std::equal(name.end() - 4, name.end(), ".DRV",
                                      [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == y; }))
        name.resize(name.size() - 4);
    a = name.c_str();
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != *b)
            return false;
    return *a == 0 && *b == 0;
}

namespace {

// Chooses the kind of context by driver name; what is neither the display nor ORVDIB goes to the
// printer code. ORVDIB needs a packed DIB in initData and fails with a null handle if it is
// missing or cannot be parsed, even for an information context.
HDC MakeDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* initData, bool info)
{
    if (SameDriver(driver, "DISPLAY"))
        return NewDC(std::make_unique<DeviceContext>(info ? DcKind::Info : DcKind::Screen));
    if (SameDriver(driver, "ORVDIB")) {
        DibView view;
        if (!initData || !ParsePackedDib(initData, view))
            return HDC();
        auto dc = std::make_unique<DeviceContext>(info ? DcKind::Info : DcKind::Dib);
        if (!info) {
            Surface& s = dc->OwnSurface();
            if (!s.Attach(view.width, view.height, view.bpp, const_cast<uint8_t*>(view.bits), view.stride,
                          view.bottomUp))
                return HDC();
            s.Colors() = view.colors;
        }
        return NewDC(std::move(dc));
    }
    return CreatePrinterContext(driver, device, port, initData, info);
}

// Packs x into the low word and y into the high word, each cut to 16 bits: (-1, 2) becomes
// 0x0002FFFF.
DWORD PackPoint(LONG x, LONG y) { return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Runs f on the context, or returns fail for a bad handle. The type of fail comes from what f
// returns, so a caller's fallback is converted to that type.
template <class F>
auto WithDC(HDC hdc, F f, decltype(f(std::declval<DeviceContext&>())) fail)
{
    DeviceContext* dc = LookupDC(hdc);
    return dc ? f(*dc) : fail;
}

// Maps two corners and sorts them. Where the y axis points up, the logical top maps below the
// logical bottom, and the rectangle would otherwise come out inverted.
RECT DeviceRect(DeviceContext& dc, int l, int t, int r, int b)
{
    POINT a = dc.ToDevice(l, t), c = dc.ToDevice(r, b);
    RECT out{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return out;
}

// No clip region counts as a simple region, since drawing is then bounded by a plain rectangle as
// far as the state knows.
int ClipResult(DeviceContext& dc)
{
    if (!dc.State().clip)
        return SIMPLEREGION;
    return dc.State().clip->Complexity();
}

// Narrows a value to the 16-bit word of a metafile record.
int16_t W(LONG v) { return static_cast<int16_t>(v); }

}  // namespace

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* initData)
{
    return MakeDC(driver, device, port, initData, false);
}
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* initData)
{
    return MakeDC(driver, device, port, initData, true);
}

// Takes the depth of the reference context, or of the screen when the handle is null or the
// reference has no surface. The new context starts with a 1 x 1 monochrome bitmap selected,
// whatever that depth is.
HDC CreateCompatibleDC(HDC hdc)
{
    int bpp = Screen().Bpp();
    if (hdc) {
        DeviceContext* ref = LookupDC(hdc);
        if (!ref)
            return HDC();
        if (ref->DcType() == DcKind::Memory)
            bpp = ref->compatibleBpp;
        else if (Surface* s = ref->Target())
            bpp = s->Bpp();
    }
    auto dc = std::make_unique<DeviceContext>(DcKind::Memory);
    dc->compatibleBpp = bpp;
    HBITMAP def = CreateBitmap(1, 1, 1, 1, nullptr);
    if (!def)
        return HDC();
    dc->SetDefaultBitmap(def);
    dc->State().bitmap = def;
    // The constructor counted its uses before this bitmap was put in the state, so the use is
    // added here. The destructor releases it with the others.
    ObjectTable::Instance().AddUse(def.value);
    HDC h = NewDC(std::move(dc));
    // The handle exists only after NewDC(), so the bitmap can be marked as selected no earlier
    // than this.
    if (auto* bmp = Lookup<BitmapObject>(def.value, ObjKind::Bitmap))
        bmp->selectedIn = h.value;
    return h;
}

BOOL DeleteDC(HDC hdc)
{
    // The kind is checked first, because the object table would otherwise be asked to delete a pen
    // or bitmap passed here by mistake.
    if (!LookupDC(hdc))
        return FALSE;
    return ObjectTable::Instance().Delete(hdc.value) ? TRUE : FALSE;
}

// On a metafile the call is recorded and the state is saved as well, so the attributes kept for
// the getters follow later RestoreDC() calls.
int SaveDC(HDC hdc)
{
    return WithDC(
        hdc,
        [](DeviceContext& dc) {
            if (auto* rec = dc.Recorder())
                rec->Record(META_SAVEDC, {});
            return dc.SaveState();
        },
        0);
}

BOOL RestoreDC(HDC hdc, int saved)
{
    return WithDC(
        hdc,
        [&](DeviceContext& dc) -> BOOL {
            if (auto* rec = dc.Recorder()) {
                int16_t p[] = {W(saved)};
                rec->Record(META_RESTOREDC, p);
            }
            return dc.RestoreState(saved) ? TRUE : FALSE;
        },
        FALSE);
}

int GetDeviceCaps(HDC hdc, int index)
{
    return WithDC(
        hdc, [&](DeviceContext& dc) { return dc.Caps(index); }, 0);
}

DWORD GetDCOrg(HDC hdc)
{
    return WithDC(
        hdc, [](DeviceContext& dc) { return PackPoint(dc.Origin().x, dc.Origin().y); }, DWORD(0));
}

// ---- Object selection ----

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    DeviceContext* dc = LookupDC(hdc);
    GdiObject* o = ObjectTable::Instance().Find(obj.value);
    if (!dc || !o)
        return HGDIOBJ();
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {obj};
        return HGDIOBJ(static_cast<uint16_t>(rec->RecordObjects(META_SELECTOBJECT, objs, {})));
    }
    DcState& s = dc->State();
    ObjectTable& t = ObjectTable::Instance();
    auto swap = [&](auto& slot) {
        HGDIOBJ old = slot;
        // The new object gains its use before the old one loses it, so selecting the current
        // object again does not let its count touch zero in between.
        t.AddUse(obj.value);
        slot = std::remove_reference_t<decltype(slot)>(obj.value);
        t.ReleaseUse(old.value);
        return old;
    };
    switch (o->Kind()) {
    case ObjKind::Pen: return swap(s.pen);
    case ObjKind::Brush: return swap(s.brush);
    case ObjKind::Font: return swap(s.font);
    case ObjKind::Region: return HGDIOBJ(static_cast<uint16_t>(SelectClipRgn(hdc, HRGN(obj.value))));
    case ObjKind::Bitmap: {
        if (dc->DcType() != DcKind::Memory)
            return HGDIOBJ();
        auto* bmp = static_cast<BitmapObject*>(o);
        // A bitmap can be selected in one context at a time. Selecting it again into the same
        // context is allowed.
        if (bmp->selectedIn && bmp->selectedIn != hdc.value)
            return HGDIOBJ();
        // The old bitmap is freed before the new one is marked. In the other order, selecting the
        // same bitmap twice would leave it marked as free.
        if (auto* old = Lookup<BitmapObject>(s.bitmap.value, ObjKind::Bitmap))
            old->selectedIn = 0;
        bmp->selectedIn = hdc.value;
        HGDIOBJ old = swap(s.bitmap);
        // The new bitmap may have another size, and the cached clip includes the surface bounds.
        dc->ClipChanged();
        return old;
    }
    default: return HGDIOBJ();
    }
}

// Follows the same order of uses as SelectObject(): add the new, store it, release the old. The
// colours reach the screen later, through RealizePalette().
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !Lookup<PaletteObject>(palette.value, ObjKind::Palette))
        return HPALETTE();
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {palette};
        return HPALETTE(static_cast<uint16_t>(rec->RecordObjects(META_SELECTPALETTE, objs, {})));
    }
    HPALETTE old = dc->State().palette;
    ObjectTable::Instance().AddUse(palette.value);
    dc->State().palette = palette;
    ObjectTable::Instance().ReleaseUse(old.value);
    return old;
}

// Returns how many screen slots got a different colour, so a second call with the same palette
// returns 0.
UINT RealizePalette(HDC hdc)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return 0;
    if (auto* rec = dc->Recorder()) {
        rec->Record(META_REALIZEPALETTE, {});
        return 0;
    }
    // Only the palette screen has a hardware palette: the logical entries take its
    // slots one for one, and PALETTEINDEX colours then draw as those indexes.
    if (dc->DcType() != DcKind::Screen || !ScreenIsPalette())
        return 0;
    auto* pal = Lookup<PaletteObject>(dc->State().palette.value, ObjKind::Palette);
    if (!pal)
        return 0;
    auto& colors = Screen().Colors();
    UINT changed = 0;
    // Stops at the shorter of the two tables; slots beyond the end of the logical palette keep
    // their colours.
    for (size_t i = 0; i < pal->entries.size() && i < colors.size(); ++i) {
        const PALETTEENTRY& e = pal->entries[i];
        RGBQUAD q{e.peBlue, e.peGreen, e.peRed, 0};
        if (colors[i].rgbRed != q.rgbRed || colors[i].rgbGreen != q.rgbGreen || colors[i].rgbBlue != q.rgbBlue) {
            colors[i] = q;
            ++changed;
        }
    }
    return changed;
}

// Copies from slot start and returns the number written, which is below count when the table ends
// first and 0 when start lies past its end.
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !ScreenIsPalette() || !entries)
        return 0;  // a true-colour screen has no system palette
    const auto& colors = Screen().Colors();
    UINT n = 0;
    for (UINT i = start; i < colors.size() && n < count; ++i, ++n)
        entries[n] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return n;
}

// Converts the colour to a pixel and back, so the answer is what the surface would really show.
// Without a surface there is nothing to round to, and the resolved colour is returned.
COLORREF GetNearestColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return CLR_INVALID;
    Surface* s = dc->Target();
    if (!s)
        return dc->Resolve(color);
    return s->ToColor(dc->PixelFor(color));
}

// The origin is kept in the state but not written to a metafile.
DWORD SetBrushOrg(HDC hdc, int x, int y)
{
    return WithDC(
        hdc,
        [&](DeviceContext& dc) {
            POINT old = dc.State().brushOrg;
            dc.State().brushOrg = {x, y};
            return PackPoint(old.x, old.y);
        },
        DWORD(0));
}

DWORD GetBrushOrg(HDC hdc)
{
    return WithDC(
        hdc, [](DeviceContext& dc) { return PackPoint(dc.State().brushOrg.x, dc.State().brushOrg.y); }, DWORD(0));
}

// ---- Attributes ----

namespace {

// Shared body of the attribute setters: records the call on a metafile, then stores the value
// there too, so that getters and the returned old value work alike on both. Callers check the
// range beforehand, which keeps a bad value out of the record.
template <class T>
T SetAttr(HDC hdc, T DcState::*field, T value, WORD function, T fail)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return fail;
    if (auto* rec = dc->Recorder()) {
        if constexpr (sizeof(T) == 4) {
            // A 32-bit value takes two words, the low one first: colour 0x00123456 is written as
            // 0x3456, 0x0012.
            int16_t p[] = {W(LOWORD(static_cast<DWORD>(value))), W(HIWORD(static_cast<DWORD>(value)))};
            rec->Record(function, p);
        } else {
            int16_t p[] = {W(static_cast<LONG>(value))};
            rec->Record(function, p);
        }
    }
    T old = dc->State().*field;
    dc->State().*field = value;
    return old;
}

template <class T>
T GetAttr(HDC hdc, T DcState::*field, T fail)
{
    DeviceContext* dc = LookupDC(hdc);
    return dc ? dc->State().*field : fail;
}

}  // namespace

COLORREF SetBkColor(HDC hdc, COLORREF c) { return SetAttr(hdc, &DcState::bkColor, c, META_SETBKCOLOR, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return GetAttr(hdc, &DcState::bkColor, CLR_INVALID); }
COLORREF SetTextColor(HDC hdc, COLORREF c)
{
    return SetAttr(hdc, &DcState::textColor, c, META_SETTEXTCOLOR, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return GetAttr(hdc, &DcState::textColor, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return SetAttr(hdc, &DcState::bkMode, mode, META_SETBKMODE, 0);
}
int GetBkMode(HDC hdc) { return GetAttr(hdc, &DcState::bkMode, 0); }

int SetROP2(HDC hdc, int mode)
{
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return SetAttr(hdc, &DcState::rop2, mode, META_SETROP2, 0);
}
int GetROP2(HDC hdc) { return GetAttr(hdc, &DcState::rop2, 0); }

int SetPolyFillMode(HDC hdc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return SetAttr(hdc, &DcState::polyFillMode, mode, META_SETPOLYFILLMODE, 0);
}
int GetPolyFillMode(HDC hdc) { return GetAttr(hdc, &DcState::polyFillMode, 0); }

int SetStretchBltMode(HDC hdc, int mode)
{
    if (mode < BLACKONWHITE || mode > COLORONCOLOR)
        return 0;
    return SetAttr(hdc, &DcState::stretchMode, mode, META_SETSTRETCHBLTMODE, 0);
}
int GetStretchBltMode(HDC hdc) { return GetAttr(hdc, &DcState::stretchMode, 0); }

UINT SetTextAlign(HDC hdc, UINT flags) { return SetAttr(hdc, &DcState::textAlign, flags, META_SETTEXTALIGN, UINT(0)); }
UINT GetTextAlign(HDC hdc) { return GetAttr(hdc, &DcState::textAlign, UINT(0)); }

// ---- Mapping modes ----

namespace {

// Compares viewport/window on the two axes by cross-multiplying, which avoids fractions. Window
// 100 x 100 with viewport 200 x 50 gives 20000 against 5000, so the width becomes 100 * 50 / 100 =
// 50. Signs are kept, so the directions of the axes survive.
void Isotropic(DcState& s)
{
    if (s.mapMode != MM_ISOTROPIC || s.windowExt.cx == 0 || s.windowExt.cy == 0)
        return;
    // Keep the viewport's aspect equal to the window's by shrinking the larger scale.
    int64_t sx = std::llabs(static_cast<int64_t>(s.viewportExt.cx)) * std::llabs(static_cast<int64_t>(s.windowExt.cy));
    int64_t sy = std::llabs(static_cast<int64_t>(s.viewportExt.cy)) * std::llabs(static_cast<int64_t>(s.windowExt.cx));
    if (sx > sy) {
        LONG v = static_cast<LONG>(
            ScaleRound(std::llabs(s.windowExt.cx), std::llabs(s.viewportExt.cy), std::llabs(s.windowExt.cy)));
        s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
    } else if (sy > sx) {
        LONG v = static_cast<LONG>(
            ScaleRound(std::llabs(s.windowExt.cy), std::llabs(s.viewportExt.cx), std::llabs(s.windowExt.cx)));
        s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
    }
}

// The order matters: the values index the two tables of record codes in SetPair().
enum class Which { WindowOrg, WindowExt, ViewportOrg, ViewportExt };

// Shared body of the origin and extent setters. The old pair is stored before the checks on the
// mode and on zero, so it is valid even when those stop the change. For a bad handle, old is left
// alone.
bool SetPair(HDC hdc, Which which, LONG x, LONG y, bool offset, POINT* old)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return false;
    DcState& s = dc->State();
    POINT prev;
    switch (which) {
    case Which::WindowOrg: prev = s.windowOrg; break;
    case Which::ViewportOrg: prev = s.viewportOrg; break;
    case Which::WindowExt: prev = {s.windowExt.cx, s.windowExt.cy}; break;
    case Which::ViewportExt: prev = {s.viewportExt.cx, s.viewportExt.cy}; break;
    }
    if (old)
        *old = prev;
    if (auto* rec = dc->Recorder()) {
        static const WORD set[] = {META_SETWINDOWORG, META_SETWINDOWEXT, META_SETVIEWPORTORG, META_SETVIEWPORTEXT};
        // The extents have no offset record, hence the zeros; the callers below pass offset for
        // origins only.
        static const WORD off[] = {META_OFFSETWINDOWORG, 0, META_OFFSETVIEWPORTORG, 0};
        // Metafile parameters run in reverse order of the arguments, so y comes before x. They are
        // taken before the offset is added, because the record holds the distance moved and not
        // the resulting origin.
        int16_t p[] = {W(y), W(x)};
        rec->Record(offset ? off[static_cast<int>(which)] : set[static_cast<int>(which)], p);
    }
    if (offset) {
        x += prev.x;
        y += prev.y;
    }
    switch (which) {
    case Which::WindowOrg: s.windowOrg = {x, y}; break;
    case Which::ViewportOrg: s.viewportOrg = {x, y}; break;
    case Which::WindowExt:
    case Which::ViewportExt:
        // The other modes have fixed extents: the call changes nothing but counts as success.
        if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC)
            return true;
        // A zero extent would leave a mapping that cannot be inverted, so the old one stays.
        if (x == 0 || y == 0)
            return false;
        if (which == Which::WindowExt)
            s.windowExt = {x, y};
        else
            s.viewportExt = {x, y};
        Isotropic(s);
        break;
    }
    return true;
}

// 0 means failure but is also the packed form of an old pair (0, 0); the Ex functions tell the two
// apart.
DWORD PairResult(HDC hdc, Which which, LONG x, LONG y, bool offset)
{
    POINT old;
    if (!SetPair(hdc, which, x, y, offset, &old))
        return 0;
    return PackPoint(old.x, old.y);
}

// Multiplies an extent by xn/xd and yn/yd. Zero divisors are turned down before anything is
// recorded or stored.
bool ScaleExt(HDC hdc, bool window, int xn, int xd, int yn, int yd, SIZE* old)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || xd == 0 || yd == 0)
        return false;
    DcState& s = dc->State();
    SIZE& e = window ? s.windowExt : s.viewportExt;
    if (old)
        *old = e;
    if (auto* rec = dc->Recorder()) {
        int16_t p[] = {W(yd), W(yn), W(xd), W(xn)};
        rec->Record(window ? META_SCALEWINDOWEXT : META_SCALEVIEWPORTEXT, p);
    }
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC)
        return true;
    // Multiplies in 64 bits before dividing, and the quotient is cut towards zero: 100 * 1 / 3
    // gives 33. An extent of 1 halved gives 0, which is refused with both extents unchanged.
    LONG nx = static_cast<LONG>(static_cast<int64_t>(e.cx) * xn / xd);
    LONG ny = static_cast<LONG>(static_cast<int64_t>(e.cy) * yn / yd);
    if (nx == 0 || ny == 0)
        return false;
    e = {nx, ny};
    Isotropic(s);
    return true;
}

}  // namespace

// Relies on the mode constants running without gaps from MM_TEXT to MM_ANISOTROPIC. Returns the
// previous mode, or 0 for a bad handle or mode.
int SetMapMode(HDC hdc, int mode)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    if (auto* rec = dc->Recorder()) {
        int16_t p[] = {W(mode)};
        rec->Record(META_SETMAPMODE, p);
    }
    int old = dc->State().mapMode;
    dc->ApplyMapMode(mode);
    return old;
}

int GetMapMode(HDC hdc) { return GetAttr(hdc, &DcState::mapMode, 0); }

DWORD SetWindowOrg(HDC hdc, int x, int y) { return PairResult(hdc, Which::WindowOrg, x, y, false); }
DWORD SetWindowExt(HDC hdc, int x, int y) { return PairResult(hdc, Which::WindowExt, x, y, false); }
DWORD SetViewportOrg(HDC hdc, int x, int y) { return PairResult(hdc, Which::ViewportOrg, x, y, false); }
DWORD SetViewportExt(HDC hdc, int x, int y) { return PairResult(hdc, Which::ViewportExt, x, y, false); }
DWORD OffsetWindowOrg(HDC hdc, int dx, int dy) { return PairResult(hdc, Which::WindowOrg, dx, dy, true); }
DWORD OffsetViewportOrg(HDC hdc, int dx, int dy) { return PairResult(hdc, Which::ViewportOrg, dx, dy, true); }

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPair(hdc, Which::WindowOrg, x, y, false, old); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPair(hdc, Which::ViewportOrg, x, y, false, old); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    return SetPair(hdc, Which::WindowOrg, dx, dy, true, old);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    return SetPair(hdc, Which::ViewportOrg, dx, dy, true, old);
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old)
{
    POINT p;
    bool ok = SetPair(hdc, Which::WindowExt, x, y, false, &p);
    if (old)
        *old = {p.x, p.y};
    return ok;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old)
{
    POINT p;
    bool ok = SetPair(hdc, Which::ViewportExt, x, y, false, &p);
    if (old)
        *old = {p.x, p.y};
    return ok;
}

DWORD ScaleWindowExt(HDC hdc, int xn, int xd, int yn, int yd)
{
    SIZE old;
    return ScaleExt(hdc, true, xn, xd, yn, yd, &old) ? PackPoint(old.cx, old.cy) : 0;
}
DWORD ScaleViewportExt(HDC hdc, int xn, int xd, int yn, int yd)
{
    SIZE old;
    return ScaleExt(hdc, false, xn, xd, yn, yd, &old) ? PackPoint(old.cx, old.cy) : 0;
}
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old)
{
    return ScaleExt(hdc, true, xn, xd, yn, yd, old);
}
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old)
{
    return ScaleExt(hdc, false, xn, xd, yn, yd, old);
}

BOOL GetWindowOrgEx(HDC hdc, POINT* out)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->State().windowOrg;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->State().viewportOrg;
    return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, SIZE* out)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->State().windowExt;
    return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->State().viewportExt;
    return TRUE;
}
DWORD GetWindowOrg(HDC hdc)
{
    POINT p;
    return GetWindowOrgEx(hdc, &p) ? PackPoint(p.x, p.y) : 0;
}
DWORD GetViewportOrg(HDC hdc)
{
    POINT p;
    return GetViewportOrgEx(hdc, &p) ? PackPoint(p.x, p.y) : 0;
}
DWORD GetWindowExt(HDC hdc)
{
    SIZE s;
    return GetWindowExtEx(hdc, &s) ? PackPoint(s.cx, s.cy) : 0;
}
DWORD GetViewportExt(HDC hdc)
{
    SIZE s;
    return GetViewportExtEx(hdc, &s) ? PackPoint(s.cx, s.cy) : 0;
}

// Converts the points in place. A null array is accepted as long as there is nothing to convert.
BOOL LPtoDP(HDC hdc, POINT* points, int count)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || (!points && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToDevice(points[i].x, points[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || (!points && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToLogical(points[i].x, points[i].y);
    return TRUE;
}

// ---- Clipping ----

int SelectClipRgn(HDC hdc, HRGN rgn)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {rgn};
        return static_cast<int>(rec->RecordObjects(META_SELECTCLIPREGION, objs, {}));
    }
    if (!rgn) {
        dc->State().clip.reset();
        dc->ClipChanged();
        return SIMPLEREGION;
    }
    auto* r = Lookup<RegionObject>(rgn.value, ObjKind::Region);
    if (!r)
        return ERROR;
    dc->State().clip = r->region;
    dc->ClipChanged();
    return ClipResult(*dc);
}

// The rectangle is mapped to device units now, so a later change of mapping mode does not move the
// clip. On a metafile the call is just recorded, and SIMPLEREGION is returned without working out
// a clip.
int IntersectClipRect(HDC hdc, int l, int t, int r, int b)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    if (auto* rec = dc->Recorder()) {
        int16_t p[] = {W(b), W(r), W(t), W(l)};
        rec->Record(META_INTERSECTCLIPRECT, p);
        return SIMPLEREGION;
    }
    dc->State().clip = dc->DeviceClipOrAll().Intersected(Region::FromRect(DeviceRect(*dc, l, t, r, b)));
    dc->ClipChanged();
    return ClipResult(*dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    if (auto* rec = dc->Recorder()) {
        int16_t p[] = {W(b), W(r), W(t), W(l)};
        rec->Record(META_EXCLUDECLIPRECT, p);
        return SIMPLEREGION;
    }
    // With no clip selected there is nothing to cut from, so the whole device range stands in and
    // the result is that range with a hole.
    dc->State().clip = dc->DeviceClipOrAll().Subtracted(Region::FromRect(DeviceRect(*dc, l, t, r, b)));
    dc->ClipChanged();
    return ClipResult(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return ERROR;
    if (auto* rec = dc->Recorder()) {
        int16_t p[] = {W(dy), W(dx)};
        rec->Record(META_OFFSETCLIPRGN, p);
        return SIMPLEREGION;
    }
    if (dc->State().clip) {
        // The clip is held in device units, so the logical distances are scaled first. With no
        // clip there is nothing to move.
        dc->State().clip->Translate(dc->ToDeviceDX(dx), dc->ToDeviceDY(dy));
        dc->ClipChanged();
    }
    return ClipResult(*dc);
}

// Returns the bounds of the effective clip in logical units. The clip is in surface coordinates,
// so the origin is taken off before mapping back, and the corners are sorted because the y axis
// may be reversed.
int GetClipBox(HDC hdc, RECT* rect)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return ERROR;
    const Region& clip = dc->SurfaceClip();
    if (clip.IsEmpty()) {
        *rect = RECT{};
        return NULLREGION;
    }
    RECT b = clip.Bounds();
    POINT o = dc->Origin();
    POINT a = dc->ToLogical(b.left - o.x, b.top - o.y), c = dc->ToLogical(b.right - o.x, b.bottom - o.y);
    *rect = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return clip.Complexity();
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    POINT p = dc->ToDevice(x, y);
    // Adds the context's origin, since ToDevice() gives positions relative to it while
    // SurfaceClip() is in surface coordinates.
    return dc->SurfaceClip().Contains(p.x + dc->Origin().x, p.y + dc->Origin().y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return FALSE;
    RECT d = DeviceRect(*dc, rect->left, rect->top, rect->right, rect->bottom);
    POINT o = dc->Origin();
    RECT s{d.left + o.x, d.top + o.y, d.right + o.x, d.bottom + o.y};
    return dc->SurfaceClip().IntersectsRect(s) ? TRUE : FALSE;
}

// ---- Regions ----

namespace {

// Moves the region into a new object and hands that to the object table, which owns it from then
// on.
HRGN NewRegion(Region r)
{
    auto obj = std::make_unique<RegionObject>();
    obj->region = std::move(r);
    return HRGN(ObjectTable::Instance().Add(std::move(obj)));
}

RegionObject* Rgn(HRGN h) { return Lookup<RegionObject>(h.value, ObjKind::Region); }

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return NewRegion(Region::FromRect(l, t, r, b)); }
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : HRGN(); }

// With fewer than two points, or a null array, the result is a valid but empty region; a negative
// count gives a null handle.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (!points || count < 2)
        return count >= 0 ? NewRegion(Region()) : HRGN();
    return NewRegion(Region::FromPolygons(points, &count, 1, fillMode));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode)
{
    if (!points || !counts || polygons < 0)
        return HRGN();
    return NewRegion(Region::FromPolygons(points, counts, polygons, fillMode));
}

// The destination must already exist. It may also be one of the sources, because the combined
// region is complete before it is assigned. RGN_COPY returns before src2 is looked up, so that
// handle may be null.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    RegionObject* d = Rgn(dest);
    RegionObject* a = Rgn(src1);
    if (!d || !a)
        return ERROR;
    if (mode == RGN_COPY) {
        d->region = a->region;
        return d->region.Complexity();
    }
    RegionObject* b = Rgn(src2);
    if (!b)
        return ERROR;
    RegionOp op;
    switch (mode) {
    case RGN_AND: op = RegionOp::And; break;
    case RGN_OR: op = RegionOp::Or; break;
    case RGN_XOR: op = RegionOp::Xor; break;
    case RGN_DIFF: op = RegionOp::Diff; break;
    default: return ERROR;
    }
    d->region = a->region.Combined(b->region, op);
    return d->region.Complexity();
}

void SetRectRgn(HRGN rgn, int l, int t, int r, int b)
{
    if (RegionObject* o = Rgn(rgn))
        o->region = Region::FromRect(l, t, r, b);
}

// Moves the region by the plain amounts given; no context is involved, so no mapping applies.
int OffsetRgn(HRGN rgn, int dx, int dy)
{
    RegionObject* o = Rgn(rgn);
    if (!o)
        return ERROR;
    o->region.Translate(dx, dy);
    return o->region.Complexity();
}

int GetRgnBox(HRGN rgn, RECT* box)
{
    RegionObject* o = Rgn(rgn);
    if (!o || !box)
        return ERROR;
    *box = o->region.Bounds();
    return o->region.Complexity();
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    RegionObject* o = Rgn(rgn);
    return (o && o->region.Contains(x, y)) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect)
{
    RegionObject* o = Rgn(rgn);
    return (o && rect && o->region.IntersectsRect(*rect)) ? TRUE : FALSE;
}

// A handle that is not a region makes the answer FALSE, even when the same bad handle is passed
// twice.
BOOL EqualRgn(HRGN a, HRGN b)
{
    RegionObject* x = Rgn(a);
    RegionObject* y = Rgn(b);
    return (x && y && x->region == y->region) ? TRUE : FALSE;
}
