// Threads: one thread only, the message loop's.
// Two tools of the document view. The freehand tool draws a stroke with the mouse; released,
// the stroke becomes a drawn shape of its own outline (closed when it ends within 7 pixels of
// where it began), and its making can be undone. The crop tool works on one picture, rectangle,
// ellipse or drawing: its handles cut the frame down (the content stays where it is), a drag
// inside moves the content within the frame (Control keeps it to one axis); each is undoable.
// Reset Crop shows the whole content again.
#pragma once

#include "view/core/orvview.h"

namespace drawtool {
// The crop tool is the Modify bar's crop button.
constexpr UINT kFreehand = 33012, kCrop = 0x80FF, kResetCrop = 0x8109;
constexpr SHORT kFreehandDrawing = 160, kCropHandle = 170, kCropContent = 171;
// A stroke ends by itself past this many path words.
constexpr LONG kStrokeWords = 10000;
}  // namespace drawtool

WORD FreehandToolHandler(CViewEvent* event, COrvView* view);
WORD CropToolHandler(CViewEvent* event, COrvView* view);
// Exactly one picture, rectangle, ellipse or drawing on a panel of the page.
BOOL IsCroppableSelection(COrvView* view);
void ResetPictureCrop(COrvView* view);
// The tools' commands; FALSE for another command.
BOOL DrawToolCommand(COrvView* view, UINT id, CCmdUI* ui);
