// Path offsetting: the outline at a signed distance from every subpath of a path,
// made by CPathObject::Offset. Each subpath becomes a ring of cubic segments (or of
// line segments for outlines bent by a curved envelope) whose control points move
// out along angle bisectors; corners that open toward the offset side get mitres cut
// at the miter limit, self-crossings cut the ring into loops, and only the loops that
// keep the subpath's orientation are written back.
#pragma once

#include "storage/fixed.h"

// Segments one subpath may grow to.
constexpr LONG OFFSET_MAX_CURVE_SEGMENTS = 1560;
constexpr LONG OFFSET_MAX_LINE_SEGMENTS = 2520;

namespace test_switches {
// Off: loops are cut by testing every pair of segments in full and rings are held against
// every edge of the source, without the segment boxes and the grid of source edges that
// settle the pairs lying apart. Nothing outside tests turns it.
void PathOffsetIndexes(bool on);
}  // namespace test_switches

// FixedDiv(a, b) when the quotient fits; else 0x7FFFFFFF for equal signs and
// 0x80000001 for different ones (b = 0 included).
Fixed FixedDivSaturate(Fixed a, Fixed b);
