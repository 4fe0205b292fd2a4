/*
 * Keeps the one rendering context that printing and preview share, and works out its resolution,
 * zoom, origin and rectangles. SetupPrintContext readies it for a job or a preview as a whole. For
 * a previewed page, PreparePreviewContext clears the page offset and MapPreviewPage later reads
 * it, so a view that shifts its page has to set the offset between the two. CPreviewMapping takes
 * a copy of the resulting mapping, because the next page mapped overwrites it.
 */
#include "view/print/printcontext.h"

#include "app/core/printerinfo.h"
#include "app/core/projecttypes.h"
#include "app/document/documentcontext.h"
#include "platform/base/muldiv.h"
#include "platform/gdi/wingdi.h"
#include "storage/fixed.h"
#include "storage/labelsheetlayout.h"

#include <algorithm>
#include <array>

namespace {

// Gamma tables of their own, so that the printer's gamma leaves the screen's alone.
std::array<BYTE, 256> g_outlineGamma{}, g_bitmapGamma{};

// Scales a start and a width rather than two edges. Shrinking rounds the start down and growing
// rounds it up, so for a positive start a growth followed by the inverse ratio gives back the same
// numbers: start 3, width 2 by 3/2 becomes 5 and 3, and by 2/3 becomes 3 and 2 again. The products
// are formed in LONG, so a coordinate times a has to fit one.
void ScaleAxis(LONG& low, LONG& high, LONG a, LONG b)
{
    if (b == 0)
        b = 1;
    LONG l = low, w = high - low;
    if (a < b) {
        if (l != 0)
            l = l * a / b;
        // A zero width is left alone because the rounding would turn an empty axis into one unit:
        // (0 - 1) * a / b + 1 is 1 when a < b.
        if (w != 0)
            w = (w - 1) * a / b + 1;
    } else {
        if (l != 0)
            l = (l * a - 1) / b + 1;
        if (w != 0)
            w = (w * a - 1) / b + 1;
    }
    low = l;
    high = l + w;
}

// Document units. At 96 dpi a pixel is 18.75 of them, so a position in whole units is seldom a
// whole pixel.
constexpr LONG kUnitsPerInch = 1800;

POINT g_previewOffset{0, 0};
CPreviewDrawing g_previewDrawing;

}  // namespace

CRenderContext& GetPrintContext()
{
    static CRenderContext context;
    return context;
}

RECT ScaleRectangleRatio(const RECT& rect, LONG a, LONG b, LONG c, LONG d)
{
    RECT r = rect;
    ScaleAxis(r.left, r.right, a, b);
    ScaleAxis(r.top, r.bottom, c, d);
    return r;
}

void SetupPrintContext(const CPrintSetup& setup)
{
    CRenderContext& rc = GetPrintContext();
    rc.m_hWnd = setup.preview ? setup.previewWindow : HWND{};
    rc.m_preview = setup.preview ? 1 : 0;
    rc.m_printingPages = setup.preview ? 0 : 1;
    rc.m_noOverlay = 1;
    int dpiX = 300, dpiY = 300;
    if (setup.printer) {
        dpiX = ::GetDeviceCaps(setup.printer, LOGPIXELSX);
        dpiY = ::GetDeviceCaps(setup.printer, LOGPIXELSY);
    }
    LONG resX = static_cast<LONG>(setup.scale * dpiX), resY = static_cast<LONG>(setup.scale * dpiY);
    // The resolution drops by the same power of two that the device context enlarges by. With 600
    // dpi and an exponent of 1 the page is drawn at 300 dpi and each logical unit covers 2 device
    // pixels. MM_ANISOTROPIC has to be set before the extents, as the fixed mapping modes ignore
    // them.
    if (setup.exponentX || setup.exponentY) {
        resX >>= setup.exponentX;
        resY >>= setup.exponentY;
        if (setup.printer) {
            ::SetMapMode(setup.printer, MM_ANISOTROPIC);
            ::SetWindowExtEx(setup.printer, 1, 1, nullptr);
            ::SetViewportExtEx(setup.printer, 1 << setup.exponentX, 1 << setup.exponentY, nullptr);
        }
    }
    // The floor of 1 keeps a small scale or a large exponent from giving a resolution of 0.
    rc.m_resolutionX = static_cast<WORD>(std::max<LONG>(resX, 1));
    rc.m_resolutionY = static_cast<WORD>(std::max<LONG>(resY, 1));
    rc.SetZoom(1, 1);
    rc.m_hDC = setup.printer;
    rc.m_pOutlineGammaTable = g_outlineGamma.data();
    rc.m_pBitmapGammaTable = g_bitmapGamma.data();
    BuildGammaTable(g_outlineGamma.data(), rc.m_outlineGamma);
    BuildGammaTable(g_bitmapGamma.data(), rc.m_bitmapGamma);
    if (setup.printer)
        rc.DetectRasterType(setup.printer, !setup.preview);
    rc.UpdateScaleFactors();
}

POINT PageOriginOnPrinter(COrvDoc* document)
{
    // With no document these zeros go through unchanged and the result is (0, 0).
    LONG ox = 0, oy = 0;
    LONG physical[4] = {}, margins[4] = {};
    if (const CLabelSheetLayout* paper = document ? document->GetPaperInfo() : nullptr) {
        ox = paper->m_originX;
        oy = paper->m_originY;
        std::copy(paper->m_minimum, paper->m_minimum + 4, physical);
        std::copy(paper->m_effective, paper->m_effective + 4, margins);
    }
    if (document && document->GetPrinterIndex() == 1) {
        if (const CPrinterInfo* landscape = GetDocumentContext().printerInfo[1]) {
            landscape->RotateForLandscape(physical, 0, FALSE);
            landscape->RotateForLandscape(margins, 0, FALSE);
        }
        std::swap(ox, oy);
    }
    const int16_t type = document ? document->GetProjectInfo().m_type : 0;
    if (type != PROJECT_LABELS && type != PROJECT_ENVELOPE && type != PROJECT_BUSINESS_CARDS) {
        // A left margin of 0.5 inch over a border of 0.25 adds 32768 - 16384 = 16384, a quarter
        // inch.
        ox += margins[0] - physical[0];
        oy += margins[1] - physical[1];
    }
    return POINT{ox, oy};
}

CPreviewMapping CPreviewMapping::Of(const CRenderContext& rc)
{
    CPreviewMapping m;
    m.resolutionX = rc.m_resolutionX;
    m.resolutionY = rc.m_resolutionY;
    m.zoomNumerator = rc.m_zoomNumerator;
    m.zoomDenominator = rc.m_zoomDenominator;
    m.originX = rc.m_originX;
    m.originY = rc.m_originY;
    m.deviceOffsetX = rc.m_deviceOffsetX;
    m.deviceOffsetY = rc.m_deviceOffsetY;
    m.clientRect = rc.m_surfaceRect;
    m.visibleRect = rc.m_docClipRect;
    return m;
}

// The device context and the raster type are not part of the mapping and stay as they are. The
// scale factors are recomputed last, once resolution and zoom are both in place.
void CPreviewMapping::ApplyTo(CRenderContext& rc) const
{
    rc.m_resolutionX = resolutionX;
    rc.m_resolutionY = resolutionY;
    rc.SetZoom(zoomNumerator, zoomDenominator);
    rc.m_originX = originX;
    rc.m_originY = originY;
    rc.m_deviceOffsetX = deviceOffsetX;
    rc.m_deviceOffsetY = deviceOffsetY;
    rc.m_surfaceRect = clientRect;
    rc.m_updateRect = clientRect;
    rc.m_docClipRect = visibleRect;
    rc.UpdateScaleFactors();
}

POINT& PreviewPageOffset() { return g_previewOffset; }

CPreviewDrawing& CurrentPreviewDrawing() { return g_previewDrawing; }

void PreparePreviewContext(HDC output, COrvDoc*)
{
    CRenderContext& rc = GetPrintContext();
    rc.m_resolutionX = static_cast<WORD>(std::max(1, ::GetDeviceCaps(output, LOGPIXELSX)));
    rc.m_resolutionY = static_cast<WORD>(std::max(1, ::GetDeviceCaps(output, LOGPIXELSY)));
    rc.m_hDC = output;
    rc.DetectRasterType(rc.m_hAttribDC ? rc.m_hAttribDC : output, FALSE);
    g_previewOffset = POINT{0, 0};
}

void MapPreviewPage(HDC output, HDC attrib, const RECT& drawRect, COrvDoc* document)
{
    CRenderContext& rc = GetPrintContext();
    const LONG ax = std::max(1, ::GetDeviceCaps(attrib, LOGPIXELSX));
    const LONG outX = std::max(1, ::GetDeviceCaps(output, LOGPIXELSX)),
               outY = std::max(1, ::GetDeviceCaps(output, LOGPIXELSY));
    const DWORD viewportOrg = ::GetViewportOrg(output), viewportExt = ::GetViewportExt(output),
                windowExt = ::GetWindowExt(output), windowOrg = ::GetWindowOrg(output);
    // The packed halves are signed; going through SHORT keeps an origin of -10 from being read as
    // 65526.
    const POINT vOrg{static_cast<SHORT>(LOWORD(viewportOrg)), static_cast<SHORT>(HIWORD(viewportOrg))};
    const POINT wOrg{static_cast<SHORT>(LOWORD(windowOrg)), static_cast<SHORT>(HIWORD(windowOrg))};
    // With extents of 8 over 100, a 600 dpi printer and a 96 dpi screen, the zoom below is 8 * 600
    // / 96 = 50 over 100: an inch of 600 printer units takes 48 screen pixels, half of 96. The
    // horizontal extents set the zoom for both axes.
    const LONG vExtX = std::abs(static_cast<SHORT>(LOWORD(viewportExt))),
               wExtX = std::max<LONG>(1, std::abs(static_cast<SHORT>(LOWORD(windowExt))));

    // The preview shrinks the printer's pixels to the screen's: at the screen's resolution the
    // page is drawn at this zoom. Both terms are kept in 16 bits.
    LONG numerator = std::max<LONG>(1, MulDiv(static_cast<int>(vExtX), static_cast<int>(ax), static_cast<int>(outX))),
         denominator = wExtX;
    // Both terms are halved together, so their ratio holds but for rounding: 40000/60000 becomes
    // 20000/30000.
    while (numerator > 0x7FFF || denominator > 0x7FFF) {
        numerator = std::max<LONG>(1, numerator >> 1);
        denominator = std::max<LONG>(1, denominator >> 1);
    }
    rc.m_resolutionX = static_cast<WORD>(outX);
    rc.m_resolutionY = static_cast<WORD>(outY);
    rc.SetZoom(static_cast<WORD>(numerator), static_cast<WORD>(denominator));

    // The drawing area in the window's pixels, then in logical units of a 1:1 mapping.
    POINT corners[2] = {{drawRect.left, drawRect.top}, {drawRect.right, drawRect.bottom}};
    ::LPtoDP(output, corners, 2);
    RECT area{corners[0].x - vOrg.x + wOrg.x, corners[0].y - vOrg.y + wOrg.y, corners[1].x - vOrg.x + wOrg.x,
              corners[1].y - vOrg.y + wOrg.y};
    // An axis that runs upwards or to the left gives reversed corners, while ScaleAxis expects a
    // width that is not negative.
    if (area.right < area.left)
        std::swap(area.left, area.right);
    if (area.bottom < area.top)
        std::swap(area.top, area.bottom);

    // The page origin on the printable area, in whole pixels of the screen, as the print
    // mapping takes it in whole pixels of the printer.
    const POINT origin = PageOriginOnPrinter(document);
    // An origin of 16384 (0.25 inch) at 96 dpi gives 24 pixels, and from those 450 document units.
    const LONG px = FixedMul(origin.x, outX), py = FixedMul(origin.y, outY);
    const LONG gx = MulDiv32(px, kUnitsPerInch, outX), gy = MulDiv32(py, kUnitsPerInch, outY);
    const POINT offset = g_previewOffset;
    // The origin is held in 1/1800 of a screen pixel, so the page offset goes in as an exact
    // product. With area.left 0, the 24 pixels above and an offset of 1800 units it is -43200 +
    // 172800 = 129600, or 72 pixels.
    rc.m_originX = (area.left - px) * kUnitsPerInch + outX * offset.x;
    rc.m_originY = (area.top - py) * kUnitsPerInch + outY * offset.y;

    // Pixels become document units at the screen's resolution, then are divided by the zoom. At 96
    // dpi and a zoom of 1/2, a width of 480 gives 9000 and then 18000 units.
    RECT source = ScaleRectangleRatio(area, kUnitsPerInch, outX, kUnitsPerInch, outY);
    source = ScaleRectangleRatio(source, denominator, numerator, denominator, numerator);
    // Derived from source before the offsets are added to it, or the page would move on the window
    // along with its tile. The 18000 units go back to 960 and then 480 pixels.
    RECT device = ScaleRectangleRatio(source, outX, kUnitsPerInch, outY, kUnitsPerInch);
    device = ScaleRectangleRatio(device, numerator, denominator, numerator, denominator);
    ::OffsetRect(&source, offset.x - gx, offset.y - gy);
    ::OffsetRect(&device, vOrg.x, vOrg.y);
    rc.m_docClipRect = source;
    rc.m_surfaceRect = device;
    rc.m_updateRect = device;
    rc.m_deviceOffsetX = static_cast<SHORT>(device.left);
    rc.m_deviceOffsetY = static_cast<SHORT>(device.top);
    rc.UpdateScaleFactors();
}
