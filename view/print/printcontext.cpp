#include "view/print/printcontext.h"

#include "platform/gdi/wingdi.h"

#include <algorithm>
#include <array>

namespace {

// Gamma tables of their own, so that the printer's gamma leaves the screen's alone.
std::array<BYTE, 256> g_outlineGamma{}, g_bitmapGamma{};

void ScaleAxis(LONG& low, LONG& high, LONG a, LONG b)
{
    if (b == 0)
        b = 1;
    LONG l = low, w = high - low;
    if (a < b) {
        if (l != 0)
            l = l * a / b;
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
    if (setup.exponentX || setup.exponentY) {
        resX >>= setup.exponentX;
        resY >>= setup.exponentY;
        if (setup.printer) {
            ::SetMapMode(setup.printer, MM_ANISOTROPIC);
            ::SetWindowExtEx(setup.printer, 1, 1, nullptr);
            ::SetViewportExtEx(setup.printer, 1 << setup.exponentX, 1 << setup.exponentY, nullptr);
        }
    }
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
