/*
 * Works on pixel rows in memory: it turns an 8-bit row into a dithered 1-bit row of another width,
 * mirrors or flips rows, and rotates a band by three shears. The stretching writes to a separate
 * buffer and reads two file-wide table pointers, so a caller's own tables must be set before it
 * runs. The other operations change the rows in place. Rotation shears rows, then columns, then
 * rows again, each pass working on the result of the one before, and bytes vacated by a shift
 * become 0.
 */
#include "pageobjects/rasterops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A 16 x 16 ordered (recursive) threshold matrix over 0 .. 255.
struct DefaultTables {
    BYTE matrix[256];
    BYTE map[256];
    DefaultTables()
    {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                int value = 0;
                // The lowest bits of x and y become the highest bits of the value, so neighbouring
                // cells lie far apart: x,y of 0,0 gives 0, 1,0 gives 128, 0,1 gives 192 and 1,1
                // gives 64.
                for (int bit = 0; bit < 4; ++bit) {
                    const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                    value |= ((xb ^ yb) << (7 - 2 * bit)) | (yb << (6 - 2 * bit));
                }
                // Thresholds run from 1 to 255, so with the >= test a value of 0 never sets a bit
                // and 255 always does.
                matrix[y * 16 + x] = static_cast<BYTE>(value + 1 > 255 ? 255 : value + 1);
            }
        }
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<BYTE>(i);
    }
};

const DefaultTables& Defaults()
{
    static const DefaultTables tables;
    return tables;
}

const BYTE* g_thresholdMatrix = nullptr;
const BYTE* g_intensityMap = nullptr;

// Moves one byte of each pixel in a column, down for a positive shift and up for a negative one.
void MoveColumn(const ShearBand& band, int column, int byteInPixel, int shift)
{
    const int height = band.height;
    const size_t x = size_t(column) * band.bytesPerPixel + byteInPixel;
    auto at = [&](int r) -> BYTE& { return band.rows[size_t(r) * band.stride + x]; };
    if (shift == 0)
        return;
    if (std::abs(shift) >= height) {
        for (int r = 0; r < height; ++r)
            at(r) = 0;
        return;
    }
    if (shift > 0) {
        // Runs bottom-up so that each row is read before it is overwritten; the upward move runs
        // top-down for the same reason.
        for (int r = height - 1; r >= shift; --r)
            at(r) = at(r - shift);
        for (int r = 0; r < shift; ++r)
            at(r) = 0;
    } else {
        const int s = -shift;
        for (int r = 0; r + s < height; ++r)
            at(r) = at(r + s);
        for (int r = height - s; r < height; ++r)
            at(r) = 0;
    }
}

}  // namespace

// Keeps the pointers, not copies, so both 256-byte tables must outlive their use by StretchRow8.
// Null brings back the built-in table.
void SetRowDitherTables(const BYTE* thresholdMatrix, const BYTE* intensityMap)
{
    g_thresholdMatrix = thresholdMatrix;
    g_intensityMap = intensityMap;
}

void StretchRow8(const BYTE* src, BYTE* dst, int srcWidth, int dstWidth, int bitsPerSrcPixel, int row, int first,
                 int count, BOOL interpolate)
{
    if (bitsPerSrcPixel != 8 || srcWidth <= 0 || dstWidth <= 0 || count <= 0 || first < 0)
        return;
    const BYTE* matrix = g_thresholdMatrix ? g_thresholdMatrix : Defaults().matrix;
    const BYTE* map = g_intensityMap ? g_intensityMap : Defaults().map;
    const BYTE* thresholds = matrix + (row & 15) * 16;
    // The source pixel of destination pixel first and the error left after it, as
    // if the row had been produced from pixel 0.
    int64_t source = (int64_t(first + 1) * srcWidth + dstWidth - 1) / dstWidth - 1;
    // With 2 source and 6 destination pixels, first = 3 gives source 1 and error 6, the same state
    // the loop reaches after three pixels from 0.
    int64_t error = (source + 1) * dstWidth - int64_t(first) * srcWidth;
    const int ratio = dstWidth / srcWidth;
    const bool ramp = interpolate && ratio > 1;
    // Position of the destination pixel within the current source pixel's run.
    // The run of source pixel i starts at destination pixel floor(i * dstWidth / srcWidth).
    int64_t covered = int64_t(first) - (source * dstWidth) / srcWidth;
    // The dither column follows the destination position, so a row produced in pieces keeps one
    // pattern, although each piece starts at the top bit of its own dst.
    int phase = first & 15;
    BYTE acc = 0;
    int bits = 0;
    for (int k = 0; k < count; ++k) {
        // When shrinking, this skips source pixels: 6 to 2 takes pixels 2 and 5.
        while (error < srcWidth) {
            ++source;
            error += dstWidth;
            covered = 0;
        }
        const int i = static_cast<int>(std::min<int64_t>(source, srcWidth - 1));
        int value;
        if (ramp) {
            const int current = src[i];
            const int previous = i > 0 ? src[i - 1] : current;
            // A run can be one pixel longer than ratio; the limit then holds the value at current.
            // With ratio 3, going from 10 to 40 gives 20, 30, 40.
            const int step = static_cast<int>(std::min<int64_t>(covered + 1, ratio));
            value = previous + (current - previous) * step / ratio;
        } else {
            value = map[src[i]];
        }
        acc = static_cast<BYTE>(acc << 1 | (value >= thresholds[phase] ? 1 : 0));
        phase = (phase + 1) & 15;
        error -= srcWidth;
        ++covered;
        if (++bits == 8) {
            *dst++ = acc;
            acc = 0;
            bits = 0;
        }
    }
    // Left-aligns a partial last byte and leaves its unused low bits 0.
    if (bits)
        *dst = static_cast<BYTE>(acc << (8 - bits));
}

void MirrorMonoRows(BYTE* rows, int width, int rowCount, int stride)
{
    if (width <= 1 || rowCount <= 0)
        return;
    for (int r = 0; r < rowCount; ++r) {
        BYTE* row = rows + size_t(r) * stride;
        auto get = [row](int i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; };
        auto set = [row](int i, int v) {
            const BYTE mask = static_cast<BYTE>(0x80 >> (i & 7));
            row[i >> 3] = static_cast<BYTE>(v ? row[i >> 3] | mask : row[i >> 3] & ~mask);
        };
        // Swaps pixels from both ends inward; an odd middle pixel and the padding bits beyond
        // width stay as they are.
        for (int i = 0; i < width / 2; ++i) {
            const int a = get(i), b = get(width - 1 - i);
            set(i, b);
            set(width - 1 - i, a);
        }
    }
}

void FlipRows(BYTE* rows, int rowCount, int bytesPerRow)
{
    if (rowCount < 2)
        return;
    std::vector<BYTE> scratch(static_cast<size_t>(bytesPerRow));
    for (int i = 0; i < rowCount / 2; ++i) {
        BYTE* a = rows + size_t(i) * bytesPerRow;
        BYTE* b = rows + size_t(rowCount - 1 - i) * bytesPerRow;
        std::memcpy(scratch.data(), a, bytesPerRow);
        std::memcpy(a, b, bytesPerRow);
        std::memcpy(b, scratch.data(), bytesPerRow);
    }
}

void ShiftRowBytes(BYTE* row, int length, int shift)
{
    if (length <= 0 || shift == 0)
        return;
    if (shift > 0 && shift < length) {
        std::memmove(row + shift, row, size_t(length - shift));
        std::memset(row, 0, size_t(shift));
    } else if (shift < 0 && -shift < length) {
        std::memmove(row, row - shift, size_t(length + shift));
        std::memset(row + length + shift, 0, size_t(-shift));
    } else {
        std::memset(row, 0, size_t(length));
    }
}

// Rounds halves away from zero by working on the magnitude, so 3 and -3 times 0.5 give 2 and -2.
int FixedMulRound(int n, Fixed f)
{
    const int64_t product = int64_t(n) * f;  // FixedMul(n * 65536, f) before rounding, in 16.16
    const int64_t magnitude = (std::abs(product) + 0x8000) >> 16;
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

void ShearBandRows(const ShearBand& band, Fixed factor, int origin)
{
    if (band.height <= 0)
        return;
    // The shift runs linearly over the whole band height, not over first to last, so a row's shift
    // does not depend on the range chosen. Factor 0.5, origin 4 and height 8 give 2 at row 0, 1 at
    // row 2 and -1 at row 7.
    const int start = FixedMulRound(origin, factor);
    const int end = FixedMulRound(origin - band.height, factor);
    const int64_t numerator = end - start;
    const int length = band.bytesPerPixel * band.width;
    for (int r = std::max(0, band.first); r <= band.last && r < band.height; ++r) {
        const int shift = start + static_cast<int>(int64_t(r) * numerator / band.height);
        ShiftRowBytes(band.rows + size_t(r) * band.stride, length, band.bytesPerPixel * shift);
    }
}

void ShearBandColumns(const ShearBand& band, Fixed factor, int origin, int offset)
{
    if (band.height <= 0)
        return;
    const int start = FixedMulRound(origin, factor);
    const int end = FixedMulRound(origin - band.height, factor);
    const int64_t numerator = end - start;
    const int lowered = offset ? FixedMulRound(offset, factor) : 0;
    for (int c = std::max(0, band.first); c <= band.last && c < band.width; ++c) {
        // Dividing by height, not width, keeps the slope per pixel, since numerator spans height
        // steps.
        const int shift = start - lowered + static_cast<int>(int64_t(c) * numerator / band.height);
        for (int b = 0; b < band.bytesPerPixel; ++b)
            MoveColumn(band, c, b, shift);
    }
}

void RotateBandByShears(const ShearBand& band, const ShearFactors& factors, int offset)
{
    ShearBandRows(band, factors.xFactor, factors.originX);
    ShearBandColumns(band, factors.yFactor, factors.originY, factors.originY - offset);
    // The column pass moved the content up by this same rounded amount, so the origin of the last
    // shear moves with it.
    ShearBandRows(band, factors.xFactor, factors.originX - FixedMulRound(factors.originY - offset, factors.yFactor));
}
