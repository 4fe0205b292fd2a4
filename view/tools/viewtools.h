// Threads: one thread only, the message loop's.
// The tools a document view lends its input to, and the commands that pick them: the zoom
// tool (a click zooms in a step around the point, Shift+click out, a dragged rectangle fills
// the window; Control+Space borrows it from the selection tool while both are held) and the
// creation tool (a drag from corner to corner makes a rectangle, an ellipse, a line or a text
// frame; a click makes one of its natural size, an inch square without one; Shift keeps it
// square, a line to steps of 45 degrees; picking the tool with Control held keeps it for more).
#pragma once

#include "view/core/orvview.h"

namespace viewtool {
// The tool commands (the drawing tool bar's buttons).
constexpr UINT kZoomTool = 0x8047, kTextTool = 0x800A, kLineTool = 0x80F5, kRectangleTool = 0x80F6,
               kEllipseTool = 0x80F7;
// The drawn-shape tool: the shape gallery's pick (the palettes' command 0x8071) makes it.
constexpr WORD kDrawnShapeKind = 12;
}  // namespace viewtool

// Installs the tools' handlers and commands in every document view; the program calls it
// once at start-up.
void RegisterViewTools();

WORD ZoomToolHandler(CViewEvent* event, COrvView* view);
WORD CreationToolHandler(CViewEvent* event, COrvView* view);
// Picks the creation tool for a page-object type, or puts the default handler back when it
// is already installed for that type; Control held keeps the tool after each object.
void PickCreationTool(COrvView* view, WORD kind, BOOL keep);
// Drops the object under creation and puts the default handler back.
void CancelCreation(COrvView* view);
// What the document's new objects take (made on first use).
CObjectAttributes& DocumentDefaults(COrvDoc* doc);
