// Row conversion for raster output: colour adjustment, the stepping of a source row to a
// device row (nearest neighbour, or linear ramps when enlarging with smoothing), and the
// three ways of reducing colours to what the device shows: ordered dither with threshold
// matrices, serpentine error diffusion, and direct 24-bit output.
//
// Every routine that starts at a column s > 0 gives exactly the pixels s .. of a pass that
// starts at column 0, so that an update rectangle inside a picture shows no seams.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/windef.h"

class CRenderContext;

// ---- Threshold matrices ----

// The matrices in use (program-wide): 16 x 16 for one-bit output, 8 x 8 for 8-colour output
// and the colour cube's matrix (values 1 .. 50).
struct DitherMatrices {
    const uint8_t* mono;  // 256 entries, row-major
    const uint8_t* color;  // 64
    const uint8_t* cube;   // 64
};
const DitherMatrices& CurrentDitherMatrices();
// Chooses them for a drawing: fine printed output at 1:1 zoom takes the finer screens (the
// clustered 16 x 16 from 250 dpi, the 8 x 8 matrices by 200 and 250 dpi); the screen always
// the ordered ones. The one-bit row dither of the drawing code follows the choice.
void SelectDitherMatrix(const CRenderContext& context);
// By index: 0 screen, 1 fine print (200 to 249 dpi), 2 finer print.
void SelectDitherMatrixLevel(int level);

// The Bayer matrix of the order (a power of two up to 16), values 0 .. order^2 - 1.
void BayerMatrix(int order, uint8_t* out);

// ---- Colour cube ----

inline int CubeLevel(int v) { return v / 51; }
inline int CubeFraction(int v) { return v % 51; }
inline int CubeNearest(int v) { return (v + 25) / 51; }
inline int CubeIndex(int r, int g, int b) { return r + 6 * g + 36 * b; }
// The palette index of a cube index (the built-in 256-colour table's entry of its colour).
uint8_t CubeToPalette(int cubeIndex);
// The ordered dither of a colour to the cube: each channel rounds up a level when its
// fraction reaches the threshold (1 .. 50).
uint8_t CubeDither(int r, int g, int b, int threshold);

// ---- Colour adjustment ----

struct ColorAdjustment {
    // Recolouring: black becomes dark, white light (RGB); none when light is white and dark black.
    uint8_t light[3] = {255, 255, 255};
    uint8_t dark[3] = {0, 0, 0};
    const uint8_t* gamma = nullptr;  // 256 entries, none: identity
};
// Triples with red at redOffset (0 or 2): recoloured, through the gamma; then written back
// red first (or blue first with bgrOut), or, with grey given, only their grey levels
// (30 R + 59 G + 11 B) / 100 into grey[i].
void AdjustColors(const ColorAdjustment& adjust, uint8_t* triples, int count, int redOffset, BOOL bgrOut,
                  uint8_t* grey);

// ---- Stepping ----

// Output pixels s .. s + n - 1 of a row of sourceWidth pixels of channels bytes stepped to
// targetWidth (scaled sizes): nearest neighbour, or, with interpolate, each channel ramping
// from the previous source pixel's value to the next in steps of magnification.
void StepRow(const uint8_t* source, int channels, int sourceWidth, int targetWidth, int s, int n, BOOL interpolate,
             int magnification, uint8_t* out);

// ---- Ordered dither and direct output ----

enum : int16_t {
    OUTPUT_EIGHT_COLORS = 1,  // 3 bits: 4 red + 2 green + 1 blue
    OUTPUT_CUBE = 2,          // palette indexes of the 216-colour cube (raster types 2 and 3)
    OUTPUT_TRUE_COLOR = 4,    // blue, green, red bytes
};

// What the row routines need of the drawing.
struct RowConversion {
    int16_t output = OUTPUT_CUBE;
    const uint8_t* palette = nullptr;  // RGB triples for indexed rows; none: rows are RGB
    BOOL interpolate = FALSE;
    int magnification = 1;  // horizontal, for the ramps
};

// Target pixels [first, first + count) of an RGB row of sourceWidth pixels scaled to
// targetWidth, nearest pixel as ScaleRow takes them, into dest as blue, green, red.
void ScaleTriplesToBgr(const uint8_t* source, int sourceWidth, int targetWidth, int first, int count, uint8_t* dest);
// count device pixels from start column into dest: 1 byte each (3 for true colour).
void ConvertRowColor(const RowConversion& conversion, int count, int startColumn, int deviceRow, int targetWidth,
                     int sourceWidth, uint8_t* dest, const uint8_t* sourceRow);

// ---- Error diffusion ----

// The diffusion state a picture keeps across drawings: where the next drawing continues
// (nextRow; -1: not to be reused), the columns and planes it was made for, a row counter
// whose low bit is the next row's direction (1 right to left), and per plane one error row of
// (width + 2) x channels entries with a guard before and after.
struct DiffusionState {
    int16_t nextRow = 0;
    int16_t left = 0, right = 0;
    int16_t planes = 1;
    int16_t channels = 1;
    int16_t rowCounter = 0;
    int32_t width = 0;
    std::vector<int16_t> errors;

    DiffusionState(int16_t left, int16_t right, int16_t planes, int16_t channels, int16_t startRow);
    int16_t* ErrorRow(int plane) { return errors.data() + static_cast<size_t>(plane) * (width + 2) * channels; }
};

// One-bit output, most significant bit first from dest[0], 1 = white. Grey values are the
// source's through greyLookup (none: as they are); smooth ramps them as StepRow does.
void DiffuseRowMono(DiffusionState* state, int plane, const uint8_t* sourceRow, uint8_t* dest, int sourceWidth,
                    int targetWidth, int startColumn, int count, const uint8_t* greyLookup, BOOL smooth,
                    int magnification);
// Colour output of 8 colours or cube palette indexes, one byte a pixel; the source is RGB
// triples, or indexes into conversion.palette.
void DiffuseRowColor(DiffusionState* state, int plane, const uint8_t* sourceRow, uint8_t* dest, int sourceWidth,
                     int targetWidth, int startColumn, int count, const RowConversion& conversion);

// ---- Thumbnails ----

// Whole images of 24-bit pixels (blue, green, red) to cube palette indexes, rows of both
// padded to 4 bytes, scaled by nearest-neighbour stepping. With keepSilver a pixel whose
// channels all lie in 188 .. 196 gives the table's silver (index 7).
void DitherRow(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest, int targetWidth,
               int targetHeight, BOOL keepSilver);
// The same for 8-bit pixels whose colours are 0x00RRGGBB values of the map.
void DitherRowWithColorMap(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* dest, int targetWidth,
                           int targetHeight, const uint32_t* colorMap, BOOL keepSilver);
