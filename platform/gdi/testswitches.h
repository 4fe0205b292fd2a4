// Switches for tests of the drawing engine: each picks between a fast road and the general
// road that the fast one must match pixel for pixel. Nothing outside tests turns them.
// (Failures of drawing calls are armed through the kernel's failure switches instead.)
#pragma once

namespace gdi::test_switches {

// Off: brushes are painted pixel by pixel instead of by whole rows.
void BrushRowRoad(bool on);
bool BrushRowRoadOn();

// Off: one-bit sources (glyph masks) are blitted pixel by pixel instead of by source bytes.
void MaskBlitRoad(bool on);
bool MaskBlitRoadOn();

// Off: 8-bit sources converted through a colour table are copied pixel by pixel instead of
// through the table by mapped columns.
void TableCopyRoad(bool on);
bool TableCopyRoadOn();

// Off: unstretched operations of a source on the destination without a brush (SRCINVERT,
// SRCAND and the like) between bitmaps of one 8- or 24-bit format go pixel by pixel instead
// of byte by byte.
void SourceRopRoad(bool on);
bool SourceRopRoadOn();

// Off: shapes and wide lines are always made as regions first, never painted row by row
// straight onto the surface.
void DirectRows(bool on);

// Off: solid 24-bit spans are stored 16 bytes at a time even where 32-byte stores exist.
void WideSpanStores(bool on);

}  // namespace gdi::test_switches
