#include "controls/definitions/shapedrawing.h"

#include "pageobjects/transform.h"
#include "platform/gdi/wingdi.h"
#include "view/palette/apppalette.h"

namespace {

Fixed ToFixed(LONG pixels) { return static_cast<Fixed>(static_cast<uint32_t>(pixels) << 16); }

}  // namespace

void RenderShapePreview(HDC hdc, const CPathObject& path)
{
    // The dithered brush holds indexes of the program's palette: on a device with a palette it
    // is selected for the drawing; any other device gets the plain grey the dithering stands for.
    CPalette* palette = GetAppPalette();
    const bool indexed = (GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE) && palette;
    HPALETTE old{};
    if (indexed) {
        old = SelectPalette(hdc, *palette, FALSE);
        RealizePalette(hdc);
    }
    CPathObject::RenderStyled(hdc, RGB(128, 128, 128), 0x10000, RGB(0, 0, 0), TRUE, indexed ? 0x10002 : 0x10000,
                              &path);
    if (indexed)
        SelectPalette(hdc, old, FALSE);
}

BOOL FitGalleryShape(const CGalleryShape& shape, const RECT& box, CTransform& transform)
{
    const int64_t bw = int64_t(shape.m_bounds.right) - shape.m_bounds.left;
    const int64_t bh = int64_t(shape.m_bounds.bottom) - shape.m_bounds.top;
    const int64_t W = int64_t(box.right - box.left) << 16, H = int64_t(box.bottom - box.top) << 16;
    if (bw <= 0 || bh <= 0 || W <= 0 || H <= 0)
        return FALSE;
    // Relatively taller than the box: full height; otherwise full width. Compared as products so
    // that no ratio has to fit 16.16.
    int64_t width = W, height = H;
    if (bh * W > H * bw)
        width = bw * H / bh;
    else
        height = bh * W / bw;
    transform.SetIdentity();
    transform.Scale(static_cast<Fixed>(width), static_cast<Fixed>(height));
    transform.Translate(static_cast<Fixed>((W - width) / 2) + ToFixed(box.left),
                        static_cast<Fixed>((H - height) / 2) + ToFixed(box.top));
    return TRUE;
}

void DrawGalleryShape(HDC hdc, const CGalleryShape& shape, const RECT& box)
{
    CTransform fit;
    if (!FitGalleryShape(shape, box, fit))
        return;
    CPathObject drawn;
    if (CPathObject::Copy(&shape.m_path, &drawn) && drawn.Transform(fit))
        RenderShapePreview(hdc, drawn);
}

void DrawWarpShape(HDC hdc, CWarpShape& shape, const RECT& box)
{
    shape.SetSourceRect(box);
    CPathObject outline;
    if (shape.m_fitted.BuildOutlinePath(outline))
        RenderShapePreview(hdc, outline);
}
