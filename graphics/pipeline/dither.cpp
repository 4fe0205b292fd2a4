/*
 * Turns rows of source pixels into device pixels: a row is expanded through its palette if it has
 * one, stepped to the target width, then reduced to the output format by ordered thresholds or by
 * error diffusion. The ordered paths read their thresholds from one process-wide choice of
 * matrices, which stays in force until the next selection and falls back to level 0 if none was
 * made. Error diffusion takes no matrix; it carries its errors from row to row in a
 * DiffusionState, so its rows must come in drawing order. The thumbnail functions at the end scale
 * and dither a whole image in one call.
 */
#include "graphics/pipeline/dither.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/records/imagerowreader.h"
#include "pageobjects/patternbrush.h"
#include "pageobjects/rasterops.h"
#include "pageobjects/rendercontext.h"

namespace {

// Thresholds from 1 to 255 for a 16 by 16 cell. There is no 0; the value 1 stands twice instead,
// at the start of row 0 and in the middle of row 8.
const uint8_t kClustered16[256] = {
    1,   48,  176, 224, 232, 184, 56,  8,   10,  58,  186, 234, 226, 178, 50,  2,    //
    32,  96,  144, 192, 200, 152, 104, 40,  42,  106, 154, 202, 194, 146, 98,  34,   //
    208, 128, 112, 80,  88,  120, 136, 216, 218, 138, 122, 90,  82,  114, 130, 210,  //
    240, 160, 64,  16,  24,  72,  168, 248, 250, 170, 74,  26,  18,  66,  162, 242,  //
    236, 188, 60,  12,  4,   52,  180, 228, 230, 182, 54,  6,   14,  62,  190, 238,  //
    204, 156, 108, 44,  36,  100, 148, 196, 198, 150, 102, 38,  46,  110, 158, 206,  //
    92,  124, 140, 220, 212, 132, 116, 84,  86,  118, 134, 214, 222, 142, 126, 94,   //
    28,  76,  172, 252, 244, 164, 68,  20,  22,  70,  166, 246, 254, 174, 78,  30,   //
    11,  59,  187, 235, 227, 179, 51,  3,   1,   49,  177, 225, 233, 185, 57,  9,    //
    43,  107, 155, 203, 195, 147, 99,  35,  33,  97,  145, 193, 201, 153, 105, 41,   //
    219, 139, 123, 91,  83,  115, 131, 211, 209, 129, 113, 81,  89,  121, 137, 217,  //
    251, 171, 75,  27,  19,  67,  163, 243, 241, 161, 65,  17,  25,  73,  169, 249,  //
    231, 183, 55,  7,   15,  63,  191, 239, 237, 189, 61,  13,  5,   53,  181, 229,  //
    199, 151, 103, 39,  47,  111, 159, 207, 205, 157, 109, 45,  37,  101, 149, 197,  //
    87,  119, 135, 215, 223, 143, 127, 95,  93,  125, 141, 221, 213, 133, 117, 85,   //
    23,  71,  167, 247, 255, 175, 79,  31,  29,  77,  173, 253, 245, 165, 69,  21,   //
};

// Thresholds from 1 to 63, compared with a channel shifted right by 2. Channel values 0 to 3
// therefore pass nowhere, and 252 to 255 pass everywhere.
const uint8_t kColorM2[64] = {
    1,  8,  32, 40, 2,  10, 34, 42,  //
    16, 24, 48, 56, 18, 26, 50, 58,  //
    38, 46, 4,  12, 36, 44, 6,  14,  //
    54, 62, 22, 28, 52, 60, 20, 30,  //
    3,  11, 33, 43, 1,  9,  35, 41,  //
    19, 27, 51, 59, 17, 25, 49, 57,  //
    37, 45, 7,  15, 39, 47, 5,  13,  //
    53, 61, 23, 31, 55, 63, 21, 29,  //
};

// Same range and use as kColorM2, in another arrangement; chosen for any level other than 0 and 1.
const uint8_t kColorM3[64] = {
    2,  14, 46, 58, 56, 44, 12, 1,   //
    10, 26, 38, 50, 48, 36, 24, 8,   //
    54, 34, 30, 22, 20, 28, 32, 52,  //
    62, 42, 18, 6,  4,  16, 40, 60,  //
    57, 45, 13, 1,  3,  15, 47, 59,  //
    49, 37, 25, 9,  11, 27, 39, 51,  //
    21, 29, 33, 53, 55, 35, 31, 23,  //
    5,  17, 41, 61, 63, 43, 19, 7,   //
};

// The matrices that are computed instead of tabulated. A Bayer matrix has one 0, which is raised
// to 1 in all three, because a value of 0 would otherwise pass a "value >= threshold" test.
struct BuiltMatrices {
    uint8_t ordered16[256];
    uint8_t m0[64];
    uint8_t m1[64];
    BuiltMatrices()
    {
        BayerMatrix(16, ordered16);
        ordered16[0] = std::max<uint8_t>(ordered16[0], 1);
        uint8_t b8[64];
        BayerMatrix(8, b8);
        for (int i = 0; i < 64; ++i) {
            // Squeezes 0..63 into 1..50 for the cube, whose levels lie 51 apart: 63 * 51 / 64
            // gives 50, 32 gives 25, and both 0 and 1 end as 1.
            m0[i] = static_cast<uint8_t>(std::max(1, b8[i] * 51 / 64));
            m1[i] = std::max<uint8_t>(b8[i], 1);
        }
    }
};

const BuiltMatrices& Built()
{
    // Built on the first call and kept for the life of the program, so pointers into it, as
    // g_current holds them, stay valid.
    static const BuiltMatrices built;
    return built;
}

// The matrices in force. A null mono pointer means that nothing has been selected yet, which
// CurrentDitherMatrices tests.
DitherMatrices g_current{nullptr, nullptr, nullptr};

// A row's pixels as channel values: RGB triples (from the palette for indexed rows) or
// single bytes as they are.
const uint8_t* AsTriples(const uint8_t* row, int width, const uint8_t* palette, std::vector<uint8_t>& scratch)
{
    // Without a palette the caller's row itself is returned, uncopied. With one, the result lies
    // in scratch and lasts until scratch is next changed.
    if (!palette)
        return row;
    scratch.resize(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x)
        std::memcpy(&scratch[static_cast<size_t>(x) * 3], palette + 3 * row[x], 3);
    return scratch.data();
}

}  // namespace

// order must be a power of two and out must hold order * order bytes. Since the side doubles until
// it reaches order, 3 would write a 4 by 4 matrix. Up to order 16 the values (0..255) fit a byte;
// beyond that the cast would wrap them.
void BayerMatrix(int order, uint8_t* out)
{
    // B(2n) = [[4B(n), 4B(n) + 2], [4B(n) + 3, 4B(n) + 1]] from B(1) = [0].
    std::vector<int> m{0};
    for (int n = 1; n < order; n *= 2) {
        std::vector<int> next(static_cast<size_t>(4 * n * n));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The four copies of an old cell land n apart, so near neighbours get distant
                // thresholds. From [0] the first turn gives the rows 0 2 and 3 1.
                const int v = 4 * m[static_cast<size_t>(y * n + x)];
                const int w = 2 * n;
                next[static_cast<size_t>(y * w + x)] = v;
                next[static_cast<size_t>(y * w + x + n)] = v + 2;
                next[static_cast<size_t>((y + n) * w + x)] = v + 3;
                next[static_cast<size_t>((y + n) * w + x + n)] = v + 1;
            }
        m.swap(next);
    }
    for (size_t i = 0; i < m.size(); ++i)
        out[i] = static_cast<uint8_t>(m[i]);
}

// Level 0 pairs the 16 by 16 Bayer matrix with m1, level 1 pairs it with kColorM2, and level 2
// pairs kClustered16 with kColorM3. The cube matrix is the same at all levels, so the table cached
// by StepsFor survives a change of level.
void SelectDitherMatrixLevel(int level)
{
    const BuiltMatrices& b = Built();
    g_current.mono = level == 2 ? kClustered16 : b.ordered16;
    g_current.color = level == 0 ? b.m1 : level == 1 ? kColorM2 : kColorM3;
    g_current.cube = b.m0;
    // The row functions behind this call are given the mono matrix separately, so it has to be
    // passed on at each selection or the two would disagree.
    SetRowDitherTables(g_current.mono, nullptr);
}

void SelectDitherMatrix(const CRenderContext& context)
{
    int level = 0;
    const int average = (context.m_resolutionX + context.m_resolutionY) / 2;
    const bool offScreen = context.m_noOverlay != 0;  // printing or drawing into a memory bitmap
    // An unzoomed off-screen context at 600 by 600 gets level 2 and one at 200 by 200 level 1.
    // Averages below 200, drawing that is not off-screen, and any zoom other than 1:1 keep level
    // 0.
    if (average >= 200 && offScreen && context.m_zoomNumerator == context.m_zoomDenominator)
        level = average < 250 ? 1 : 2;
    SelectDitherMatrixLevel(level);
}

const DitherMatrices& CurrentDitherMatrices()
{
    // Lets the converters run before any selection. The reference returned is to the shared
    // choice, so a later selection shows through it.
    if (!g_current.mono)
        SelectDitherMatrixLevel(0);
    return g_current;
}

// The clamp keeps the lookup inside the 6 * 6 * 6 = 216 entries of the cube.
uint8_t CubeToPalette(int cubeIndex) { return g_cubeToPalette[std::clamp(cubeIndex, 0, 215)]; }

// Raises a channel by one cube level where its fraction reaches the threshold. Red counts in ones,
// green in sixes and blue in thirty-sixes: levels 2, 1, 0 give index 8, and 9 if red alone passes.
// Thresholds start at 1, so a fraction of 0 never adds a step.
uint8_t CubeDither(int r, int g, int b, int threshold)
{
    int index = CubeIndex(CubeLevel(r), CubeLevel(g), CubeLevel(b));
    if (CubeFraction(r) >= threshold)
        index += 1;
    if (CubeFraction(g) >= threshold)
        index += 6;
    if (CubeFraction(b) >= threshold)
        index += 36;
    return CubeToPalette(index);
}

// Works in place on count triples. With grey given, the result goes there, the triples are left
// unchanged and bgrOut has no effect.
void AdjustColors(const ColorAdjustment& adjust, uint8_t* triples, int count, int redOffset, BOOL bgrOut,
                  uint8_t* grey)
{
    // White as light and black as dark map each value to itself, so the recolouring can be left
    // out.
    const bool recolor = !(adjust.light[0] == 255 && adjust.light[1] == 255 && adjust.light[2] == 255 &&
                           adjust.dark[0] == 0 && adjust.dark[1] == 0 && adjust.dark[2] == 0);
    // redOffset 2 means the triples come blue first; any other value is taken as red first.
    const int r = redOffset == 2 ? 2 : 0, b = 2 - r;
    // Each channel's value through the recolouring and the gamma, worked out once a call.
    uint8_t map[3][256];
    const bool mapped = recolor || adjust.gamma;
    if (mapped)
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) {
                int x = v;
                if (recolor)
                    x = adjust.dark[c] + x * (adjust.light[c] - adjust.dark[c]) / 255;
                if (adjust.gamma)
                    x = adjust.gamma[x];
                map[c][v] = static_cast<uint8_t>(x);
            }
    if (!mapped && !grey) {
        // Only the order may change: red first out of red first, or blue first out of blue first, stands.
        if ((bgrOut != FALSE) == (r == 2))
            return;
        for (int i = 0; i < count; ++i)
            std::swap(triples[static_cast<size_t>(i) * 3], triples[static_cast<size_t>(i) * 3 + 2]);
        return;
    }
    for (int i = 0; i < count; ++i) {
        uint8_t* t = triples + static_cast<size_t>(i) * 3;
        // All three values are read before any is written, since input and output share the same
        // bytes.
        int rgb[3] = {t[r], t[1], t[b]};
        if (mapped)
            rgb[0] = map[0][rgb[0]], rgb[1] = map[1][rgb[1]], rgb[2] = map[2][rgb[2]];
        if (grey) {
            // The weights add up to 100, so white stays 255; (200, 100, 50) gives 12450 / 100 =
            // 124.
            grey[i] = static_cast<uint8_t>((30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100);
        } else if (bgrOut) {
            t[0] = static_cast<uint8_t>(rgb[2]), t[1] = static_cast<uint8_t>(rgb[1]), t[2] = static_cast<uint8_t>(rgb[0]);
        } else {
            t[0] = static_cast<uint8_t>(rgb[0]), t[1] = static_cast<uint8_t>(rgb[1]), t[2] = static_cast<uint8_t>(rgb[2]);
        }
    }
}

// Writes target columns s to s + n - 1 of a row scaled from sourceWidth to targetWidth. The work
// arrays limit channels to 3. Smoothing needs a magnification of at least 2 and a target no
// narrower than the source; otherwise the nearest pixels are taken.
void StepRow(const uint8_t* source, int channels, int sourceWidth, int targetWidth, int s, int n, BOOL interpolate,
             int magnification, uint8_t* out)
{
    if (n <= 0 || sourceWidth <= 0 || targetWidth <= 0)
        return;
    if (!interpolate || magnification < 2 || targetWidth < sourceWidth) {
        ScaleRow(source, sourceWidth, out, targetWidth, channels, s, n);
        return;
    }
    // From the start pixel as a pass from 0 meets it; the outputs of that pixel the pass gave
    // before column s are stepped over unwritten, so that the ramps stand where they stood.
    const StepStart start = StartStepping(s, sourceWidth, targetWidth);
    // Source pixels before the start pixel give this many outputs, and acc is the remainder they
    // leave. With 3 pixels to 10 columns, s = 5 and start pixel 1: before = 3, acc = 1, skip = 2,
    // so columns 3 and 4 are stepped without being written.
    const int64_t before = static_cast<int64_t>(start.source) * targetWidth / sourceWidth;
    int64_t acc = static_cast<int64_t>(start.source) * targetWidth - before * sourceWidth;
    int64_t skip = s - before;
    int current[3], target[3], magnitude[3], sign[3], stepAcc[3];
    // A ramp starts from the pixel to the left; pixel 0 has none and starts from itself, so it is
    // flat. Starting mid-row at the neighbour's full value matches a whole pass as long as that
    // neighbour got at least magnification outputs, enough for its own ramp to finish.
    const uint8_t* previous = source + static_cast<size_t>(std::max(0, start.source - 1)) * channels;
    for (int c = 0; c < channels; ++c)
        current[c] = previous[c];
    for (int j = start.source; j < sourceWidth && n > 0; ++j) {
        acc += targetWidth;
        if (acc < sourceWidth)
            continue;
        const uint8_t* px = source + static_cast<size_t>(j) * channels;
        for (int c = 0; c < channels; ++c) {
            target[c] = px[c];
            sign[c] = target[c] < current[c] ? -1 : 1;
            magnitude[c] = std::abs(target[c] - current[c]);
            stepAcc[c] = 0;
        }
        while (acc >= sourceWidth && n > 0) {
            acc -= sourceWidth;
            if (skip > 0) {
                --skip;
            } else {
                // The value is written before it moves, so the first output of a pixel still shows
                // its left neighbour. From 10 to 20 at magnification 4 the outputs are 10, 12, 15,
                // 17, and 20 is reached for the next pixel.
                for (int c = 0; c < channels; ++c)
                    *out++ = static_cast<uint8_t>(current[c]);
                --n;
            }
            for (int c = 0; c < channels; ++c) {
                if (magnitude[c] == 0)
                    continue;
                stepAcc[c] += magnitude[c];
                // Moves one unit for each whole magnification gathered and keeps the remainder, so
                // rounding does not build up along the ramp.
                while (stepAcc[c] >= magnification && current[c] != target[c]) {
                    current[c] += sign[c];
                    stepAcc[c] -= magnification;
                }
                if (current[c] == target[c])
                    magnitude[c] = 0;
            }
        }
    }
}

namespace {

// For each threshold of the cube matrix, a channel value's cube level with the step the
// threshold adds: CubeDither's index is cube[r] + 6 cube[g] + 36 cube[b].
struct CubeSteps {
    // The matrix the table was made from, null before the first use.
    const uint8_t* matrix = nullptr;
    uint8_t step[64][256];
};

const CubeSteps& StepsFor(const uint8_t* matrix)
{
    // One table per thread, so no locking is needed. It is matched by the matrix's address, not
    // its contents: a matrix altered in place would go on using the old steps.
    thread_local CubeSteps steps;
    if (steps.matrix != matrix) {
        for (int k = 0; k < 64; ++k)
            for (int v = 0; v < 256; ++v)
                steps.step[k][v] = static_cast<uint8_t>(CubeLevel(v) + (CubeFraction(v) >= matrix[k] ? 1 : 0));
        steps.matrix = matrix;
    }
    return steps;
}

}  // namespace

// Writes up to count * 3 bytes at dest and stops early if the source runs out. For 3 pixels to 5
// columns from 0, j runs 0, 1, 1, 2, 2.
void ScaleTriplesToBgr(const uint8_t* source, int sourceWidth, int targetWidth, int first, int count, uint8_t* dest)
{
    if (count <= 0 || sourceWidth <= 0 || targetWidth <= 0 || first < 0)
        return;
    // Target pixel k is source pixel ceil((k + 1) S / T) - 1 = ((k + 1) S - 1) / T, as
    // ScaleRow steps it, here one target pixel a turn: the quotient moves on by S / T and its
    // remainder by S % T.
    const int64_t s = sourceWidth, t = targetWidth;
    const int64_t num = (int64_t{first} + 1) * s - 1;
    int64_t j = num / t, rem = num % t;
    const int64_t whole = s / t, part = s % t;
    for (int k = 0; k < count && j < s; ++k, dest += 3) {
        const uint8_t* p = source + j * 3;
        // The word covers one byte beyond the pixel on both sides, so it is used only while
        // another target pixel follows in dest and another source pixel follows in the row. The
        // last pixel goes byte by byte. The byte order relies on a little-endian processor.
        if (k + 1 < count && j + 2 <= s) {
            // Red, green, blue and the next byte as a word, turned round to blue, green, red:
            // its fourth byte, stored too, is the next pixel's to set.
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = __builtin_bswap32(v) >> 8;
            std::memcpy(dest, &v, 4);
        } else {
            dest[0] = p[2], dest[1] = p[1], dest[2] = p[0];
        }
        // Without a branch: where the carry falls follows no pattern the processor could learn.
        rem += part;
        const int64_t carry = rem >= t ? 1 : 0;
        j += whole + carry;
        // -carry is either 0 or all one bits, so this takes off t or nothing. One carry is enough
        // because rem and part are both below t.
        rem -= t & -carry;
    }
}

// dest receives 3 bytes a pixel for true colour and 1 byte a pixel otherwise.
void ConvertRowColor(const RowConversion& conversion, int count, int startColumn, int deviceRow, int targetWidth,
                     int sourceWidth, uint8_t* dest, const uint8_t* sourceRow)
{
    if (count <= 0)
        return;
    // Rows come one after another: their scratch stays between them.
    thread_local std::vector<uint8_t> triples, stepped;
    const uint8_t* rgb = AsTriples(sourceRow, sourceWidth, conversion.palette, triples);
    if (conversion.output == OUTPUT_TRUE_COLOR &&
        (!conversion.interpolate || conversion.magnification < 2 || targetWidth < sourceWidth)) {
        // Nearest pixels straight into the device row, turned round on the way.
        ScaleTriplesToBgr(rgb, sourceWidth, targetWidth, startColumn, count, dest);
        return;
    }
    // Grows but never shrinks, which saves clearing and allocating for each row.
    if (stepped.size() < static_cast<size_t>(count) * 3)
        stepped.resize(static_cast<size_t>(count) * 3);
    StepRow(rgb, 3, sourceWidth, targetWidth, startColumn, count, conversion.interpolate, conversion.magnification,
            stepped.data());
    const DitherMatrices& m = CurrentDitherMatrices();
    const int row = (deviceRow & 7) * 8;
    // Any output other than true colour and eight colours is taken as an index into the palette's
    // colour cube.
    if (conversion.output != OUTPUT_TRUE_COLOR && conversion.output != OUTPUT_EIGHT_COLORS) {
        const CubeSteps& steps = StepsFor(m.cube);
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = &stepped[static_cast<size_t>(i) * 3];
            // The phase comes from the target column, not from i, so a row drawn in several pieces
            // keeps one unbroken pattern.
            const uint8_t* step = steps.step[row + ((startColumn + i) & 7)];
            *dest++ = CubeToPalette(step[p[0]] + 6 * step[p[1]] + 36 * step[p[2]]);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = &stepped[static_cast<size_t>(i) * 3];
        const int column = (startColumn + i) & 7;
        // True colour gets this far only when it is smoothed; the nearest-pixel case has already
        // returned.
        if (conversion.output == OUTPUT_TRUE_COLOR) {
            dest[0] = p[2], dest[1] = p[1], dest[2] = p[0];
            dest += 3;
        } else {
            // Red is bit value 4, green 2 and blue 1. (200, 100, 20) becomes 50, 25, 5, and at
            // threshold 25 gives 4 + 2 = 6.
            const int t = m.color[row + column];
            *dest++ = static_cast<uint8_t>(((p[0] >> 2) >= t ? 4 : 0) | ((p[1] >> 2) >= t ? 2 : 0) |
                                           ((p[2] >> 2) >= t ? 1 : 0));
        }
    }
}

// ---- Error diffusion ----

DiffusionState::DiffusionState(int16_t l, int16_t r, int16_t p, int16_t c, int16_t startRow)
    : nextRow(startRow), left(l), right(r), planes(p), channels(c), width(std::max(0, r - l))
{
    // The two extra cells are margins left and right of the row, so that Diffuse can write behind
    // the first pixel and ahead of the last without a test. Columns 10 to 110 with 3 channels take
    // 102 * 3 = 306 entries a plane.
    errors.assign(static_cast<size_t>(planes) * static_cast<size_t>(width + 2) * channels, 0);
}

namespace {

// Serpentine Floyd-Steinberg over count values of channels each: quantize(channel values,
// out) gives the pixel's output and the quantised values; errors carry in 16 bits with
// arithmetic shifts.
template <class Quantize>
void Diffuse(DiffusionState* state, int plane, const uint8_t* values, int count, int channels, Quantize quantize)
{
    // The error row has room for width pixels; any beyond that are left unquantised.
    if (count > state->width)
        count = state->width;
    int16_t* row = state->ErrorRow(plane);
    auto E = [&](int x, int c) -> int16_t& { return row[static_cast<size_t>(x) * channels + c]; };
    // Odd rows run right to left. The counter is read here but not advanced, so the caller must
    // move it on between rows, after all planes of a row are done.
    const bool backwards = state->rowCounter & 1;
    int carried[3] = {0, 0, 0};
    const int firstX = backwards ? count : 1;
    for (int c = 0; c < channels; ++c) {
        carried[c] = E(firstX, c);
        // The one row holds the errors coming in from the row above and those going out to the row
        // below. The first cell is emptied once taken, or its old error would be counted again in
        // the next row.
        E(firstX, c) = 0;
    }
    for (int k = 0; k < count; ++k) {
        const int i = backwards ? count - 1 - k : k;
        const int x = i + 1;
        int level[3];
        for (int c = 0; c < channels; ++c)
            level[c] = carried[c] + values[static_cast<size_t>(i) * channels + c];
        // Zero is the default that a quantizer may leave standing, as DiffuseRowMono does for
        // black.
        int quantised[3] = {0, 0, 0};
        quantize(i, level, quantised);
        const int ahead = backwards ? x - 1 : x + 1, behind = backwards ? x + 1 : x - 1;
        for (int c = 0; c < channels; ++c) {
            const int16_t e = static_cast<int16_t>(level[c] - quantised[c]);
            // The shares are 3/16 below and behind, 5/16 below and 7/16 to the next pixel. An
            // error of 100 gives 18, 31 and 43.
            const int16_t a = static_cast<int16_t>((3 * e) >> 4), b = static_cast<int16_t>((5 * e) >> 4),
                          d = static_cast<int16_t>((7 * e) >> 4);
            E(behind, c) = static_cast<int16_t>(E(behind, c) + a);
            E(x, c) = static_cast<int16_t>(E(x, c) + b);
            const int16_t m = E(ahead, c);
            // The pixel below and ahead gets what is left, 8 of 100, so rounding loses nothing.
            // This overwrites the cell, so its old error must first be saved in m, to reach the
            // next pixel together with d.
            E(ahead, c) = static_cast<int16_t>(e - a - b - d);
            carried[c] = d + m;
        }
    }
}

}  // namespace

void DiffuseRowMono(DiffusionState* state, int plane, const uint8_t* sourceRow, uint8_t* dest, int sourceWidth,
                    int targetWidth, int startColumn, int count, const uint8_t* greyLookup, BOOL smooth,
                    int magnification)
{
    if (count <= 0 || !state)
        return;
    // Clearing first means that only white pixels need a write, and pixels past the state's width
    // stay 0.
    std::memset(dest, 0, static_cast<size_t>((count + 7) / 8));
    std::vector<uint8_t> grey(static_cast<size_t>(count));
    StepRow(sourceRow, 1, sourceWidth, targetWidth, startColumn, count, smooth, magnification, grey.data());
    // The lookup applies to nearest pixels; with smooth set, the source bytes themselves serve as
    // the grey values.
    if (greyLookup && !smooth)
        for (uint8_t& g : grey)
            g = greyLookup[g];
    Diffuse(state, plane, grey.data(), count, 1, [&](int i, const int* level, int* quantised) {
        // The leftmost pixel is the top bit of the first byte. A level of 200 sets its bit and
        // passes on -55; 100 leaves it clear and passes on 100.
        if (level[0] >= 128) {
            dest[i >> 3] = static_cast<uint8_t>(dest[i >> 3] | (0x80 >> (i & 7)));
            quantised[0] = 255;
        }
    });
}

void DiffuseRowColor(DiffusionState* state, int plane, const uint8_t* sourceRow, uint8_t* dest, int sourceWidth,
                     int targetWidth, int startColumn, int count, const RowConversion& conversion)
{
    if (count <= 0 || !state)
        return;
    std::vector<uint8_t> triples, rgb(static_cast<size_t>(count) * 3);
    const uint8_t* source = AsTriples(sourceRow, sourceWidth, conversion.palette, triples);
    StepRow(source, 3, sourceWidth, targetWidth, startColumn, count, conversion.interpolate, conversion.magnification,
            rgb.data());
    const bool eight = conversion.output == OUTPUT_EIGHT_COLORS;
    Diffuse(state, plane, rgb.data(), count, 3, [&](int i, const int* level, int* q) {
        for (int c = 0; c < 3; ++c) {
            const int v = level[c];
            // Cube levels are rounded down to a multiple of 51, so the remainder pushes the
            // following pixels up: 130 becomes 102 and passes on 28. Levels outside 0..255 are
            // clamped, and the excess is passed on as error too.
            q[c] = eight ? (v > 127 ? 255 : 0) : v < 1 ? 0 : v > 255 ? 255 : v - v % 51;
        }
        dest[i] = eight ? static_cast<uint8_t>((q[0] == 255 ? 4 : 0) | (q[1] == 255 ? 2 : 0) | (q[2] == 255 ? 1 : 0))
                        : CubeToPalette(CubeIndex(q[0] / 51, q[1] / 51, q[2] / 51));
    });
}

// ---- Thumbnails ----

namespace {

// Nearest-pixel scaling in both directions with ordered dithering to palette indices. pixel(x, y)
// supplies the colour, so one loop serves both source formats. From 4 columns to 2 it takes
// columns 1 and 3; from 2 to 4 it takes each twice.
template <class Pixel>
void DitherImage(int sourceWidth, int sourceHeight, uint8_t* dest, int targetWidth, int targetHeight,
                 BOOL keepSilver, Pixel pixel)
{
    const uint8_t* m0 = CurrentDitherMatrices().cube;
    // Rows of dest start at multiples of 4 bytes; the padding bytes are not written.
    const size_t destStride = static_cast<size_t>((targetWidth + 3) & ~3);
    int64_t rowAcc = 0;
    int ty = 0;
    for (int sy = 0; sy < sourceHeight && ty < targetHeight; ++sy) {
        rowAcc += targetHeight;
        while (rowAcc >= sourceHeight && ty < targetHeight) {
            rowAcc -= sourceHeight;
            uint8_t* out = dest + static_cast<size_t>(ty) * destStride;
            int64_t acc = 0;
            int tx = 0;
            for (int sx = 0; sx < sourceWidth && tx < targetWidth; ++sx) {
                acc += targetWidth;
                while (acc >= sourceWidth && tx < targetWidth) {
                    acc -= sourceWidth;
                    int r, g, b;
                    pixel(sx, sy, &r, &g, &b);
                    // Near-silver pixels get one fixed index, so that such an area stays flat
                    // instead of being dithered.
                    if (keepSilver && r >= 188 && r <= 196 && g >= 188 && g <= 196 && b >= 188 && b <= 196) {
                        out[tx++] = 7;
                        continue;
                    }
                    out[tx] = CubeDither(r, g, b, m0[(ty & 7) * 8 + (tx & 7)]);
                    ++tx;
                }
            }
            ++ty;
        }
    }
}

}  // namespace

// The source is a whole image of blue, green, red triples, its rows padded to 4 bytes: 5 pixels
// take 16 bytes. Source row 0 goes to target row 0, so the vertical order is kept.
void DitherRow(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest, int targetWidth,
               int targetHeight, BOOL keepSilver)
{
    const size_t stride = static_cast<size_t>((sourceWidth * 3 + 3) & ~3);
    DitherImage(sourceWidth, sourceHeight, dest, targetWidth, targetHeight, keepSilver,
                [&](int x, int y, int* r, int* g, int* b) {
                    const uint8_t* p = source + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
                    *b = p[0], *g = p[1], *r = p[2];
                });
}

// As DitherRow, with one index byte a source pixel. colorMap needs an entry for each index in use,
// with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00C08040 is 192, 128, 64.
void DitherRowWithColorMap(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest, int targetWidth,
                           int targetHeight, const uint32_t* colorMap, BOOL keepSilver)
{
    const size_t stride = static_cast<size_t>((sourceWidth + 3) & ~3);
    DitherImage(sourceWidth, sourceHeight, dest, targetWidth, targetHeight, keepSilver,
                [&](int x, int y, int* r, int* g, int* b) {
                    const uint32_t c = colorMap[source[static_cast<size_t>(y) * stride + static_cast<size_t>(x)]];
                    *r = static_cast<int>((c >> 16) & 0xFF), *g = static_cast<int>((c >> 8) & 0xFF),
                    *b = static_cast<int>(c & 0xFF);
                });
}
