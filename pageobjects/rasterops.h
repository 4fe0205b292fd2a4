// Bitmap row routines of the drawing code: an 8-bit row scaled into a dithered 1-bit
// row, left-right and top-bottom flips, and the band shears with which images are
// rotated by three shears.
#pragma once

#include "platform/base/windef.h"
#include "storage/fixed.h"

// The 16 x 16 threshold matrix and the 256-entry intensity map the image pipeline
// selects for a drawing pass; StretchRow8 reads them. None restores the built-in
// ordered matrix and the identity map.
void SetRowDitherTables(const BYTE* thresholdMatrix, const BYTE* intensityMap);

// Scales count pixels of an 8-bit source row, from destination pixel first on, into
// 1-bit pixels packed most significant bit first from dst[0]. A pixel is 1 when its
// value reaches the threshold at (row mod 16, phase), the phase starting at
// first mod 16. Without interpolation the values go through the intensity map; with
// it and a destination at least twice as wide they ramp from the previous source
// value to the current one. Other source depths write nothing.
void StretchRow8(const BYTE* src, BYTE* dst, int srcWidth, int dstWidth, int bitsPerSrcPixel, int row, int first,
                 int count, BOOL interpolate);

// Pixel i and width - 1 - i of every 1-bit row are exchanged.
void MirrorMonoRows(BYTE* rows, int width, int rowCount, int stride);
// Row i and rowCount - 1 - i are exchanged.
void FlipRows(BYTE* rows, int rowCount, int bytesPerRow);

// Moves the bytes of a row toward the end (shift > 0) or the start, clearing what
// is uncovered; a shift as long as the row clears it all.
void ShiftRowBytes(BYTE* row, int length, int shift);
// FixedMul(n * 65536, f) rounded to nearest, halves away from zero.
int FixedMulRound(int n, Fixed f);

// A band of an image being rotated.
struct ShearBand {
    BYTE* rows = nullptr;   // first row
    int height = 0;         // rows; the denominator of the shears
    int width = 0;          // pixels per row
    int stride = 0;         // bytes from row to row
    int bytesPerPixel = 1;  // 1, or 3 for 24-bit pixels
    int first = 0;          // first row (or column) to shift
    int last = 0;           // last row (or column) to shift
};

struct ShearFactors {
    SHORT originX = 0;
    SHORT originY = 0;
    Fixed xFactor = 0;  // -tan(angle / 2)
    Fixed yFactor = 0;  // sin(angle)
};

// Row r is moved by e + (r * (end - e)) / height pixels, e = FixedMulRound(origin,
// factor) and end = FixedMulRound(origin - height, factor).
void ShearBandRows(const ShearBand& band, Fixed factor, int origin);
// The same for columns, moved vertically; an offset lowers the start shift by
// FixedMulRound(offset, factor).
void ShearBandColumns(const ShearBand& band, Fixed factor, int origin, int offset);
void RotateBandByShears(const ShearBand& band, const ShearFactors& factors, int offset);
