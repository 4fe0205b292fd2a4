// Drawing of label-sheet layouts (storage/labelsheetlayout.h): one label outline, and the
// miniature sheet of the label and envelope previews.
#pragma once

#include "platform/base/windef.h"
#include "storage/labelsheetlayout.h"

class CDC;

// Draws the layout's label outline into a device rectangle, inch lengths scaled by the
// rectangle's size against the cell's (the cell's width and height swapped in landscape). The
// outline is black; the interior is white, or the fill colour when one is given. With saveState
// the context's state is saved before and restored after.
void DrawLabelShape(const CLabelSheetLayout& layout, CDC* dc, const RECT& device, BOOL landscape, BOOL saveState,
                    const COLORREF* fill, COLORREF windowColor);

// Draws the whole sheet with every cell centred in the rectangle; answers the sheet's device
// rectangle in *drawn (empty when the sheet has no size).
void DrawSheetPreview(const CLabelSheetLayout& layout, CDC* dc, const RECT& rect, BOOL landscape, RECT* drawn);

// The sheet preview in a white frame of the width, inside a sunken 3-D box of 2 pixels, on the
// button face that fills the rest of the control rectangle; drawn only inside the clip rectangle
// when one is given. *drawn is the sheet's device rectangle, as DrawSheetPreview answers it.
void DrawFramedSheetPreview(const CLabelSheetLayout& layout, CDC* dc, const RECT& control, int frameWidth,
                            BOOL landscape, RECT* drawn, const RECT* clip);
