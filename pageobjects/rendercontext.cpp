/*
 * Maps document coordinates to device pixels and back, classifies the output device and runs the
 * callbacks and draw hooks of a pass. The resolution, origin, offset and zoom fields feed the
 * mappings; the public calls pass the x or the y set of them to MapToDevice or MapFromDevice.
 * SetZoom keeps the divisor in step with the zoom, but UpdateScaleFactors has to run again after a
 * change of resolution or zoom to renew the pixel sizes. Rectangles are mapped in 32 bits and then
 * cut to limits by ClipRectToDevice, while single points are narrowed to 16 bits at once.
 */
#include "pageobjects/rendercontext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/kernel/debugtrace.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/wingdi.h"
#include "storage/fixed.h"
#include "storage/geometry.h"

WORD UseWideArithmetic = 0;

namespace {

WORD g_postscriptType = 0;

// Floor division by a positive divisor: a negative dividend is moved down by
// divisor - 1 and then divided truncating.
LONG FloorDivide(LONG dividend, DWORD divisor)
{
    // The bias makes truncating division round down: -1 by 1800 becomes -1800 / 1800 = -1, where
    // plain division gives 0 and would make the pixel at the origin twice as wide. In 64 bits the
    // subtraction cannot overflow.
    int64_t d = dividend;
    if (d < 0)
        d -= int64_t(divisor) - 1;
    return static_cast<LONG>(d / int64_t(divisor));
}

// Negation goes through unsigned so that the lowest LONG, which has no positive counterpart, keeps
// its bit pattern; NeedsDivideFirst reads it back as the DWORD 2^31.
LONG AbsoluteValue(LONG v) { return v < 0 ? static_cast<LONG>(0u - uint32_t(v)) : v; }

}  // namespace

WORD DetectWideArithmetic(DWORD winFlags, LONG no386Setting)
{
    return (winFlags & 0x2C) != 0 && no386Setting == 0 ? 1 : 0;
}

WORD GetPostscriptType() { return g_postscriptType; }
void SetPostscriptType(WORD type) { g_postscriptType = type; }

void BuildGammaTable(BYTE* table, int gamma)
{
    // Powers below 1 lift the middle values: with gamma 400, entry 64 becomes 147 while entries 0
    // and 255 stay put. The clamp also catches the infinite entry 0 that a negative power gives.
    const double power = gamma / 1000.0;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(std::clamp(0.5 + 255.0 * std::pow(i / 255.0, power), 0.0, 255.0));
}

BYTE* DefaultGammaTable()
{
    static BYTE table[256];
    // A static initializer runs once, so the table is filled before the first caller sees it.
    // SetGamma relies on this one address to recognise the shared table.
    static const bool built = (BuildGammaTable(table, 1000), true);
    (void)built;
    return table;
}

CRenderContext::CRenderContext() : m_drawHooks(sizeof(RenderDrawHook), 0) { SetZoom(1, 1); }

void CRenderContext::SetZoom(WORD numerator, WORD denominator)
{
    // The divisor must change together with the zoom, since the mapping reads it instead of
    // multiplying again. A zero denominator gives a zero divisor, which MapToDevice tests for. The
    // largest value, 65535 * 1800, fits a DWORD.
    m_zoomNumerator = numerator;
    m_zoomDenominator = denominator;
    m_zoomDivisor = DWORD(denominator) * 1800u;
}

void CRenderContext::SetProgressCallback(RenderProgressProc callback, void* data)
{
    m_progressProc = callback;
    m_progressData = data;
    // The flag is separate from the pointer, so reports can be silenced by clearing it without
    // losing the installed callback; ReportProgress needs both.
    m_progressEnabled = callback != nullptr;
}

ERRORCODE CRenderContext::AddDrawHook(RenderDrawHookProc function, void* data)
{
    const RenderDrawHook entry{function, data};
    return m_drawHooks.InsertAt(&entry, 0);
}

void CRenderContext::RemoveDrawHook(RenderDrawHookProc function)
{
    for (int i = 0; i < m_drawHooks.GetCount(); ++i) {
        // Only the function is compared, not the data. When one function was added twice with
        // different data, the entry added last goes first.
        if (static_cast<const RenderDrawHook*>(m_drawHooks.GetAt(i))->function == function) {
            m_drawHooks.RemoveAt(i);
            return;
        }
    }
}

void CRenderContext::CallDrawHooks(int phase, const RECT* rect)
{
    if (m_hooksSuppressed)
        return;
    // This value stays when there are no hooks, or when the clip region leaves nothing of the
    // rectangle; in both cases the function returns before touching the DC.
    m_hookState = 1;
    if (m_drawHooks.GetCount() == 0)
        return;
    HRGN region;
    if (rect) {
        region = CreateRectRgnIndirect(rect);
        if (!region)
            return;
        if (m_hClipRgn) {
            const int kind = CombineRgn(region, region, m_hClipRgn, RGN_AND);
            if (kind == ERROR || kind == NULLREGION) {
                DeleteObject(region);
                return;
            }
        }
    }
    const int saved = SaveDC(m_hDC);
    if (region) {
        // GDI selects a copy of the region, so the handle can be deleted straight away.
        SelectClipRgn(m_hDC, region);
        DeleteObject(region);
    }
    // The state starts as the phase and hook results are OR-ed in. In phase 0 it is therefore
    // non-zero only if a hook returns something, while in phase 1 it is non-zero whatever they
    // return.
    m_hookState = static_cast<WORD>(phase);
    for (int i = 0; i < m_drawHooks.GetCount(); ++i) {
        // The entry is copied because a hook receives the context and can change the hook array
        // during the call.
        const RenderDrawHook hook = *static_cast<const RenderDrawHook*>(m_drawHooks.GetAt(i));
        m_hookState |= hook.function(this, phase, rect, hook.data);
    }
    // SaveDC gives 0 on failure, and then there is no saved state to pop. Otherwise the restore
    // undoes the clip and whatever the hooks selected.
    if (saved)
        RestoreDC(m_hDC, -1);
}

BOOL CRenderContext::CheckAbort() const { return m_abortProc ? m_abortProc(m_abortData) : 0; }

void CRenderContext::ReportProgress(void* object, LONG value)
{
    if (m_progressEnabled && m_progressProc)
        m_progressProc(object, value, m_progressData);
}

WORD CRenderContext::CallObjectHook(const RECT* rect)
{
    if (m_noOverlay || m_overlaySuppressed || !m_pOverlay)
        return 0;
    return m_pOverlay->DrawOverlay(this, rect);
}

SHORT CRenderContext::DetectRasterType(HDC hdc, BOOL printer)
{
    const int colours = GetDeviceCaps(hdc, NUMCOLORS);
    const int caps = GetDeviceCaps(hdc, RASTERCAPS);
    const int bits = GetDeviceCaps(hdc, BITSPIXEL);
    const int planes = GetDeviceCaps(hdc, PLANES);
    m_bitsPerPixel = static_cast<SHORT>(bits);
    m_planes = static_cast<SHORT>(planes);
    // The order of the tests matters: 24 bits in total win however they are split into planes. A
    // palette device of 8 bits must be caught before the general 8-bit case, which would accept it
    // too.
    const int inAll = bits * planes;
    if (inAll == 24) {
        m_rasterType = RASTER_24BIT;
        m_bitsPerPixel = 24;
        m_planes = 1;
    } else if (planes == 1 && bits == 1 && colours == 2) {
        m_rasterType = RASTER_MONO;
    } else if (planes == 1 && bits == 8 && (caps & RC_PALETTE)) {
        m_rasterType = RASTER_PALETTE;
    } else if (bits == 1 && (planes == 3 || planes == 4)) {
        m_rasterType = RASTER_PLANAR;
    } else if (inAll <= 8 && colours != -1 && colours <= 256) {
        // Shallower devices are treated as 8-bit ones: one plane of 4 bits with 16 colours ends
        // here and m_bitsPerPixel becomes 8, not 4. A device of 16 bits falls through to the
        // 24-bit case.
        m_rasterType = RASTER_8BIT;
        m_bitsPerPixel = 8;
        m_planes = 1;
    } else {
        m_rasterType = RASTER_24BIT;
        m_bitsPerPixel = 24;
        m_planes = 1;
    }
    m_postscriptType = printer ? GetPostscriptType() : 0;
    DebugTrace("raster type is %d (%d, %d) clr:%d (RC: %x, PS: %d)\r\n", int(m_rasterType), int(m_bitsPerPixel),
               int(m_planes), colours, caps, int(m_postscriptType));
    return m_rasterType;
}

void CRenderContext::SetGamma(int outlineGamma, int bitmapGamma)
{
    if (outlineGamma != -1) {
        if (outlineGamma > 0)
            m_outlineGamma = static_cast<WORD>(outlineGamma);
        // The gamma is stored even when there is no table or only the shared one; just the
        // rebuilding is skipped. An own table must have room for 256 bytes.
        if (m_pOutlineGammaTable && m_pOutlineGammaTable != DefaultGammaTable())
            BuildGammaTable(m_pOutlineGammaTable, m_outlineGamma);
    }
    if (bitmapGamma != -1) {
        if (bitmapGamma > 0)
            m_bitmapGamma = static_cast<WORD>(bitmapGamma);
        if (m_pBitmapGammaTable && m_pBitmapGammaTable != DefaultGammaTable())
            BuildGammaTable(m_pBitmapGammaTable, m_bitmapGamma);
    }
}

void CRenderContext::UpdateScaleFactors()
{
    // A zero resolution or zoom would divide by zero; such a context covers the
    // largest pixel.
    auto pixelSize = [this](WORD resolution) -> SHORT {
        // The upper bound is there because the resolution is passed on as a signed 16-bit number.
        if (resolution == 0 || resolution > 0x7FFF || m_zoomNumerator == 0)
            return 0x7FFF;
        // Working in hundredths keeps the fraction through the zoom: 1000 dpi gives 180, and at
        // zoom 1:4 that becomes 720 / 100 = 7 units per pixel. Whole units would have lost the .8
        // of 1.8 first.
        const LONG hundredths = MulDiv16(100, 1800, static_cast<SHORT>(resolution));
        const LONG size = MulDiv32(hundredths, m_zoomDenominator, m_zoomNumerator) / 100;
        return static_cast<SHORT>(std::clamp<LONG>(size, 0, 0x7FFF));
    };
    m_pixelSizeX = pixelSize(m_resolutionX);
    m_pixelSizeY = m_resolutionY == m_resolutionX ? m_pixelSizeX : pixelSize(m_resolutionY);
}

int CRenderContext::GetEffectiveDpiX() const
{
    // The lower bound of 1 keeps the result usable as a divisor. 300 dpi at zoom 1:2 gives 150.
    return std::max(1, int(MulDiv(m_resolutionX, m_zoomNumerator, m_zoomDenominator)));
}

int CRenderContext::GetEffectiveDpiY() const
{
    return std::max(1, int(MulDiv(m_resolutionY, m_zoomNumerator, m_zoomDenominator)));
}

bool CRenderContext::NeedsDivideFirst(LONG value, WORD resolution, LONG origin) const
{
    if (m_zoomNumerator == m_zoomDenominator)
        return false;
    // The bit lengths of two factors added together bound the length of their product, so a sum up
    // to 31 fits a LONG. A difference of 2160000 has 22 bits and a numerator of 3 has 2, which is
    // fine; a difference of 2^29 has 30 and must be divided first.
    const LONG difference = WrapSub(static_cast<LONG>(uint32_t(value) * resolution), origin);
    return BitLength32(m_zoomNumerator) + BitLength32(DWORD(AbsoluteValue(difference))) > 31;
}

LONG CRenderContext::MapToDevice(LONG value, WORD resolution, LONG origin, SHORT offset, bool divideFirst) const
{
    // A zero zoom denominator leaves nothing to divide by: everything lands on the
    // device offset.
    if (m_zoomDivisor == 0)
        return offset;
    if (UseWideArithmetic) {
        MapPointBlock block;
        block.value = value;
        block.origin = origin;
        block.divisor = static_cast<LONG>(m_zoomDivisor);
        block.numerator = resolution;
        block.offset = offset;
        block.multiplier = static_cast<SHORT>(m_zoomNumerator);
        MapPointFixed(block);
        return block.value;
    }
    // Unsigned multiplication wraps where signed overflow would be undefined. With 900 at 300 dpi
    // and origin 0 the difference is 270000: 150 pixels at 1:1, or 270000 / 3600 = 75 at zoom 1:2.
    // Dividing first drops the part of a pixel before the zoom, so it is coarser and kept for
    // large values.
    const LONG difference = WrapSub(static_cast<LONG>(uint32_t(value) * resolution), origin);
    LONG device;
    if (m_zoomNumerator == m_zoomDenominator)
        device = FloorDivide(difference, 1800);
    else if (!divideFirst)
        device = FloorDivide(static_cast<LONG>(uint32_t(difference) * m_zoomNumerator), m_zoomDivisor);
    else
        device = MulDiv32(FloorDivide(difference, 1800), m_zoomNumerator, m_zoomDenominator);
    return WrapAdd(device, offset);
}

void CRenderContext::MapRectToDevice(RECT& rect, BOOL keepNonEmpty) const
{
    // One large edge switches the whole rectangle to dividing first, so its four edges are rounded
    // by the same rule.
    const bool divideFirst = NeedsDivideFirst(rect.left, m_resolutionX, m_originX) ||
                             NeedsDivideFirst(rect.right, m_resolutionX, m_originX) ||
                             NeedsDivideFirst(rect.top, m_resolutionY, m_originY) ||
                             NeedsDivideFirst(rect.bottom, m_resolutionY, m_originY);
    rect.left = MapToDevice(rect.left, m_resolutionX, m_originX, m_deviceOffsetX, divideFirst);
    rect.right = MapToDevice(rect.right, m_resolutionX, m_originX, m_deviceOffsetX, divideFirst);
    rect.top = MapToDevice(rect.top, m_resolutionY, m_originY, m_deviceOffsetY, divideFirst);
    rect.bottom = MapToDevice(rect.bottom, m_resolutionY, m_originY, m_deviceOffsetY, divideFirst);
    // Only equal edges are widened; a rectangle with its edges reversed stays reversed.
    if (keepNonEmpty) {
        if (rect.right == rect.left)
            ++rect.right;
        if (rect.bottom == rect.top)
            ++rect.bottom;
    }
}

BOOL CRenderContext::ClipRectToDevice(const RECT& mapped, RECT& out, const RECT* limits)
{
    static const RECT defaults{-DEVICE_CLIP_LIMIT, -DEVICE_CLIP_LIMIT, DEVICE_CLIP_LIMIT, DEVICE_CLIP_LIMIT};
    const RECT& limit = limits ? *limits : defaults;
    // Rectangles that merely touch a limit count as outside, and out is then left unwritten.
    if (limit.right <= mapped.left || limit.bottom <= mapped.top || limit.left >= mapped.right ||
        limit.top >= mapped.bottom)
        return 0;
    // The default limits fit 16 bits, so this narrowing loses nothing; limits given by a caller
    // must fit as well.
    out.left = static_cast<SHORT>(std::max(mapped.left, limit.left));
    out.top = static_cast<SHORT>(std::max(mapped.top, limit.top));
    out.right = static_cast<SHORT>(std::min(mapped.right, limit.right));
    out.bottom = static_cast<SHORT>(std::min(mapped.bottom, limit.bottom));
    return 1;
}

SHORT CRenderContext::DocToDeviceX(LONG x) const
{
    // Just the low 16 bits are kept. Where a position may lie far off the device, map a rectangle
    // and clip it instead.
    return static_cast<SHORT>(
        MapToDevice(x, m_resolutionX, m_originX, m_deviceOffsetX, NeedsDivideFirst(x, m_resolutionX, m_originX)));
}

SHORT CRenderContext::DocToDeviceY(LONG y) const
{
    return static_cast<SHORT>(
        MapToDevice(y, m_resolutionY, m_originY, m_deviceOffsetY, NeedsDivideFirst(y, m_resolutionY, m_originY)));
}

void CRenderContext::DocToDevicePoint(LONG x, LONG y, SHORT out[2]) const
{
    out[0] = DocToDeviceX(x);
    out[1] = DocToDeviceY(y);
}

LONG CRenderContext::MapFromDevice(LONG value, WORD resolution, LONG origin, SHORT offset, BOOL roundUp) const
{
    // Without a resolution or zoom the document position is unknown: the origin.
    if (resolution == 0 || m_zoomNumerator == 0)
        return origin;
    // The steps of MapToDevice are undone in reverse. Pixel 75 at 300 dpi, zoom 1:2 and no origin
    // or offset becomes 150, then 270000, then 900 document units.
    LONG d = WrapSub(value, offset);
    if (m_zoomNumerator != m_zoomDenominator) {
        // Adding numerator - 1 rounds a positive distance up: 10 pixels at zoom 3:1 give 12 / 3 =
        // 4, so a right or bottom edge does not fall short.
        if (roundUp)
            d = static_cast<LONG>(uint32_t(d) * m_zoomDenominator + m_zoomNumerator - 1) / LONG(m_zoomNumerator);
        else
            d = MulDiv32(d, m_zoomDenominator, m_zoomNumerator);
    }
    LONG p = static_cast<LONG>(uint32_t(d) * 1800u);
    if (p < 0)
        p = WrapSub(p, resolution - 1);
    return WrapAdd(p, origin) / LONG(resolution);
}

LONG CRenderContext::DeviceToDocX(SHORT x) const
{
    return MapFromDevice(x, m_resolutionX, m_originX, m_deviceOffsetX, 0);
}

LONG CRenderContext::DeviceToDocY(SHORT y) const
{
    return MapFromDevice(y, m_resolutionY, m_originY, m_deviceOffsetY, 0);
}

void CRenderContext::DeviceToDocPoint(POINT device, LONG out[2]) const
{
    out[0] = DeviceToDocX(static_cast<SHORT>(device.x));
    out[1] = DeviceToDocY(static_cast<SHORT>(device.y));
}

void CRenderContext::MapRectFromDevice(const RECT& device, RECT& out) const
{
    out.left = MapFromDevice(device.left, m_resolutionX, m_originX, m_deviceOffsetX, 0);
    out.top = MapFromDevice(device.top, m_resolutionY, m_originY, m_deviceOffsetY, 0);
    out.right = MapFromDevice(device.right, m_resolutionX, m_originX, m_deviceOffsetX, 1);
    out.bottom = MapFromDevice(device.bottom, m_resolutionY, m_originY, m_deviceOffsetY, 1);
}

RECT CRenderContext::HandleRectAt(POINT device) const
{
    const RECT square{device.x - 7, device.y - 7, device.x + 7, device.y + 7};
    RECT out;
    MapRectFromDevice(square, out);
    return out;
}
