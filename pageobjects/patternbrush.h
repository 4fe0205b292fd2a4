// A brush that shows a 24-bit colour on a 256-colour palette display as an 8 x 8
// ordered dither of the application palette's colour cube, and that palette.
//
// The brush's pattern is a packed DIB of 616 bytes in a movable global block:
//   0 .. 39     BITMAPINFOHEADER, 8 x 8 pixels of 8 bits
//   40 .. 551   256 16-bit palette indexes (DIB_PAL_COLORS), 0 .. 255
//   552 .. 615  the 64 pixels, rows of 8, one palette index each
#pragma once

#include "platform/base/windef.h"
#include "platform/winframework/afxgdi.h"

constexpr int PATTERN_DIB_SIZE = 616;
constexpr int PATTERN_PIXELS_OFFSET = 552;

// Palette index of each index of the 6 x 6 x 6 colour cube (red + 6 green + 36 blue).
extern const BYTE g_cubeToPalette[216];

// The 64 palette indexes of the dither of a colour.
void BuildDitheredBrushPattern(int red, int green, int blue, BYTE* out);

// The program's 256-entry palette realised on palette displays: the cube's colours
// at the entries g_cubeToPalette names (the first of equal entries wins), a grey
// ramp in the entries the cube leaves free.
HPALETTE CreateAppPalette();

class CPatternBrush {
public:
    CPatternBrush() = default;
    ~CPatternBrush();
    CPatternBrush(const CPatternBrush&) = delete;
    CPatternBrush& operator=(const CPatternBrush&) = delete;

    // A change of the flag deletes the current brush.
    void SetDither(WORD flag);
    // 1 with the brush ready to be selected; 0 when memory or the brush is missing.
    BOOL GetBrush(COLORREF colour);
    HBRUSH GetHandle() const { return HBRUSH(m_brush.m_hObject.value); }
    // The pattern's 64 pixels, or none before the first GetBrush.
    const BYTE* GetPatternPixels() const { return m_pBlock ? m_pBlock + PATTERN_PIXELS_OFFSET : nullptr; }

private:
    HGLOBAL m_hBlock;
    BYTE* m_pBlock = nullptr;
    COLORREF m_colour = 0;
    CBrush m_brush;
    WORD m_dither = 1;
    bool m_patternBuilt = false;
};
