/*
 * Draws the document's current panel into an 8-bit bitmap kept in one buffer: info header, 256
 * colours, then the pixels. The panel is scaled to fit the size limit with its proportions kept,
 * and a render context set up for that scale is handed to the document to draw with. The result is
 * 1 when drawn, 0 for an empty panel or when the document's drawing reports failure, and -1 when
 * the buffer or the DC cannot be made.
 */
#include "view/snapshot/panelsnapshot.h"

#include "pageobjects/dibdc.h"
#include "pageobjects/rendercontext.h"
#include "platform/kernel/debugtrace.h"
#include "view/palette/apppalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr WORD kResolution = 1800;  // document units per inch: the panel is drawn 1:1 before the zoom
constexpr WORD kZoomDenominator = 0x4000;

}  // namespace

int RenderPanelSnapshot(CHugeBuffer* buffer, DWORD maxSize, CPanelSnapshotSource& document)
{
    const RECT panel = document.GetCurrentPanelBounds();
    const double W = static_cast<double>(panel.right) - panel.left;
    const double H = static_cast<double>(panel.bottom) - panel.top;
    if (W <= 0 || H <= 0)
        return 0;  // nothing to draw: no scale could fit it
    // The low word limits the width, the high word the height, and the smaller ratio wins: a 12800
    // by 6400 panel within 100 by 100 gives 1/128, a bitmap of 100 by 50.
    const double s = std::min(LOWORD(maxSize) / W, HIWORD(maxSize) / H);
    // A very narrow panel could truncate to 0 pixels, hence the minimum of 1.
    const LONG w = std::max<LONG>(1, static_cast<LONG>(W * s));
    const LONG h = std::max<LONG>(1, static_cast<LONG>(H * s));
    // The zoom in 16384ths, rounded up: truncated, the page would end a pixel short of the
    // bitmap's right and bottom edges and leave them white. A panel so small that the zoom
    // passes 16 bits gets a smaller denominator.
    WORD denominator = kZoomDenominator;
    // At s = 8 the denominator becomes 8191 and the numerator 65528.
    if (s * denominator > 0xFFFF)
        denominator = static_cast<WORD>(std::max(1.0, 0xFFFF / s));
    // At s = 0.01 the product 163.84 becomes 164.
    const WORD numerator = static_cast<WORD>(std::min(65535.0, std::ceil(s * denominator)));
    DebugTrace("num:%u, denom:%u\r\n", static_cast<unsigned>(numerator), static_cast<unsigned>(denominator));

    // Bitmap rows are padded to 4 bytes: 50 pixels take 52.
    const DWORD stride = (static_cast<DWORD>(w) + 3) & ~3u;
    const uint64_t bits = uint64_t{stride} * static_cast<uint64_t>(h);
    if (bits > 0xFFFFFFFFu - kSnapshotHeaderSize || !buffer->Allocate(kSnapshotHeaderSize, static_cast<DWORD>(bits)))
        return -1;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(buffer->GetBlock());
    header->biSize = 40;
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 8;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(bits);
    header->biXPelsPerMeter = header->biYPelsPerMeter = 0;
    header->biClrUsed = header->biClrImportant = 0;
    std::memcpy(buffer->GetBlock() + 40, GetBuiltinColorTable(), 256 * sizeof(RGBQUAD));

    CDibDC dc;
    if (!dc.Create(header))
        return -1;
    CPalette* palette = GetAppPalette();
    CPalette* oldPalette = nullptr;
    if (palette) {
        oldPalette = dc.SelectPalette(palette, FALSE);
        dc.RealizePalette();
    }
    dc.PatBlt(0, 0, w, h, WHITENESS);

    CRenderContext context;
    context.m_hDC = dc.GetSafeHdc();
    context.m_resolutionX = context.m_resolutionY = kResolution;
    context.SetZoom(numerator, denominator);
    context.m_surfaceRect = RECT{0, 0, w, h};
    context.m_updateRect = context.m_surfaceRect;
    context.m_docClipRect = panel;
    context.m_originX = panel.left * static_cast<LONG>(kResolution);
    context.m_originY = panel.top * static_cast<LONG>(kResolution);
    context.m_rasterType = RASTER_8BIT;
    context.m_bitsPerPixel = 8;
    context.m_planes = 1;
    context.m_noOverlay = 1;
    context.UpdateScaleFactors();
    const BOOL drawn = document.DrawPageArea(&context, panel);

    // The old palette goes back before dc is destroyed on return.
    if (palette)
        dc.SelectPalette(oldPalette, FALSE);
    return drawn ? 1 : 0;
}
