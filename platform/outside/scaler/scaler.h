// The TrueType scaler library "ORVTT.DLL": twelve fs_ calls over FreeType, each taking the
// caller's input and output records. The records keep their fields and order with native
// pointer widths; coordinates of outlines are 26.6, sizes and matrix elements 16.16.
//
// The scaler keeps its own state in memory area 0, which the caller allocates with the size
// the scaler reports after fs_OpenFonts; area 6 is the scan work area (a size a bitmap row).
// The font is read only through the caller's fragment callbacks.
//
// Effects of fs_ContourScan: 1 the whole glyph (fill, outline and shadow together), 2 and 3
// the shadow (the fill moved by the shadow offsets), 4 and 5 the fill, 6 and 7 the outline
// stroked along the contours. The bounds that fs_FindBitmapSize gives cover every effect of
// the current transformation, so one sizing serves all passes.
// Threads: one thread only; the scaler keeps its state in the caller's memory areas.
#pragma once

#include <cstdint>

using ScalerFixed = int32_t;  // 16.16

// Status codes the scaler answers (0 = success).
enum : int16_t {
    kScalerNotInitialized = 0x1402,
    kScalerBadFont = 0x1405,
    kScalerNoCharacterMap = 0x1406,
    kScalerBadGlyph = 0x1408,
    kScalerMissingTable = 0x1409,
    kScalerTransformFailed = 0x1500,
    kScalerScanFailed = 0x1600,
    kScalerOutOfMemory = -2,
};

// Table numbers of the font state's directory.
enum ScalerTable {
    kScalerTableHead = 0,
    kScalerTableHhea = 1,
    kScalerTableCmap = 2,
    kScalerTableHmtx = 7,
    kScalerTableMaxp = 8,
    kScalerTablePost = 10,
    kScalerTableName = 13,
    kScalerTableOs2 = 14,
    kScalerTableCount = 16
};

using ScalerReadFragment = void* (*)(void* clientId, int32_t offset, int32_t length);
using ScalerReleaseFragment = void (*)(void* buffer);

struct ScalerTransformation {
    ScalerFixed pointSize = 0;
    int16_t xResolution = 0;
    int16_t yResolution = 0;
    ScalerFixed pixelDiameter = 0;
    const ScalerFixed* matrix = nullptr;  // nine values, row by row
    int32_t zero = 0;
    int16_t fillKind = 0;
    int16_t outlineKind = 0;
    int16_t outlineRelative = 0;
    ScalerFixed outlineWidth = 0;
    int16_t outlineStyle = 0;
    int16_t shadowKind = 0;
    int16_t shadowRelative = 0;
    int32_t shadowX = 0;
    int32_t shadowY = 0;
    int16_t shadowStyle = 0;
    ScalerFixed one1 = 0;
    ScalerFixed one2 = 0;
    ScalerFixed rotation = 0;  // degrees
    bool operator==(const ScalerTransformation&) const = default;
};

struct ScalerOutlineIn {
    const int32_t* x = nullptr;
    const int32_t* y = nullptr;
    const uint8_t* onCurve = nullptr;
    const int16_t* startPoints = nullptr;
    const int16_t* endPoints = nullptr;
    int16_t contourCount = 0;
    int16_t warped = 0;
    int32_t warpValues[7] = {};
};

struct ScalerInput {
    int32_t unused = 0;
    void* memoryBase[8] = {};
    ScalerReadFragment readFragment = nullptr;
    ScalerReleaseFragment releaseFragment = nullptr;
    void* clientId = nullptr;
    union Parameters {
        struct {
            uint16_t platformId;
            uint16_t encodingId;
        } sfnt;
        ScalerTransformation transformation;
        struct {
            uint16_t code;
        } glyph;
        ScalerOutlineIn outline;
        struct {
            int32_t unused;
            int32_t trace;
        } gridFit;
        struct {
            int32_t bottomClip;
            int32_t topClip;
            int32_t effect;
            void* bandBuffer;
        } scan;
        Parameters() : transformation() {}
    } param;
};

struct ScalerFontState {
    uint16_t unitsPerEm = 0;
    ScalerFixed pixelsPerEm = 0;
    struct {
        uint32_t offset;
        uint32_t length;
    } table[kScalerTableCount] = {};
    int32_t fontAdvance = 0;
    int32_t fontBox[4] = {};  // x-min, y-min, x-max, y-max (pixels, y up)
    int32_t glyphBox[4] = {};
    int32_t glyphAdvance = 0;
};

struct ScalerOutput {
    int32_t memorySize[8] = {};
    uint16_t glyphIndex = 0;
    uint16_t rowBytes = 0;
    int16_t bounds[4] = {};  // x-min, y-min, x-max, y-max (pixels, y up; max exclusive)
    int16_t contourCount = 0;
    int16_t* startPoints = nullptr;
    int16_t* endPoints = nullptr;
    int32_t* x = nullptr;
    int32_t* y = nullptr;
    uint8_t* onCurve = nullptr;
    const ScalerFontState* fontState = nullptr;
};

using ScalerCall = int16_t (*)(ScalerInput* in, ScalerOutput* out);

// Registers the library under "ORVTT.DLL" with its twelve entry points by name
// ("fs_OpenFonts" ... "fs_CloseFonts"). Repeated calls do nothing more.
void RegisterScalerLibrary();
