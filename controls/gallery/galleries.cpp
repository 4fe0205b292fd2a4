#include "controls/gallery/galleries.h"

namespace {

// Kept for the whole run: the window manager may be gone by the time statics are destroyed.
template <class T>
T& Kept()
{
    static T* popup = new T;
    return *popup;
}

}  // namespace

CColorPaletteWnd& GetColorPalette(int which)
{
    static CColorPaletteWnd* palettes = new CColorPaletteWnd[kColorPalettes];
    return palettes[which < 0 || which >= kColorPalettes ? 0 : which];
}

CLineGalleryPopup& GetLineGallery() { return Kept<CLineGalleryPopup>(); }
CTextOutlineGalleryPopup& GetTextOutlineGallery() { return Kept<CTextOutlineGalleryPopup>(); }
CShadowGalleryPopup& GetShadowGallery() { return Kept<CShadowGalleryPopup>(); }
CTextShadowGalleryPopup& GetTextShadowGallery() { return Kept<CTextShadowGalleryPopup>(); }
CShapePicker& GetShapePicker() { return Kept<CShapePicker>(); }
CWarpShapePicker& GetWarpShapePicker() { return Kept<CWarpShapePicker>(); }
