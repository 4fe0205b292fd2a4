// The small pictures of the definition files' shapes that the gallery popups and the shape lists
// draw: a gallery shape scaled into a box keeping its proportions, and a warp shape's envelope
// fitted to a box; both filled grey with a black outline as every shape preview is.
#pragma once

#include "controls/definitions/galleryshapefile.h"
#include "pageobjects/warp.h"
#include "platform/base/windef.h"

// The transform that scales a shape's unit outline into the box (device pixels) as large as it
// fits with the proportions of its bounds, centred; FALSE for a shape of no width or height.
BOOL FitGalleryShape(const CGalleryShape& shape, const RECT& box, CTransform& transform);
void DrawGalleryShape(HDC hdc, const CGalleryShape& shape, const RECT& box);
// Fits the shape's envelope to the box (SetSourceRect) and draws its outline.
void DrawWarpShape(HDC hdc, CWarpShape& shape, const RECT& box);
// What every shape preview draws with: grey fill, one-pixel black outline, even-odd filling.
void RenderShapePreview(HDC hdc, const CPathObject& path);
