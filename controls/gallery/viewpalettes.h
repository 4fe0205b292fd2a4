// The gallery popups as the document views' floating palettes: the fill, line and shadow
// colours each in a colour palette of their own, the line and shadow styles in their
// galleries (objects' and text's), the drawn shapes in the shape gallery and the warp shapes
// in theirs.
#pragma once

#include "view/palettes/palettes.h"

// The program's one set, over the popups of galleries.h.
CPaletteWindows& GetGalleryPaletteWindows();
