// The program's gallery popups, one of each kind and three colour palettes, made on first use
// and kept for the whole run; a palette sets a popup's value, creates and places it, and reads
// the value back when the popup's command arrives.
#pragma once

#include "controls/gallery/colorpalette.h"
#include "controls/gallery/linegalleries.h"
#include "controls/gallery/shadowgalleries.h"
#include "controls/gallery/shapepickers.h"

constexpr int kColorPalettes = 3;

// which: 0 to kColorPalettes - 1.
CColorPaletteWnd& GetColorPalette(int which);
CLineGalleryPopup& GetLineGallery();
CTextOutlineGalleryPopup& GetTextOutlineGallery();
CShadowGalleryPopup& GetShadowGallery();
CTextShadowGalleryPopup& GetTextShadowGallery();
CShapePicker& GetShapePicker();
CWarpShapePicker& GetWarpShapePicker();
