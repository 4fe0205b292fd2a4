// Conversions between the internal colour value and RGB.
//
//   internal colour   K << 24 | C << 16 | M << 8 | Y   (ink amounts 0-255; 0 is white)
//   RGB reference     R | G << 8 | B << 16              (COLORREF)
//   packed BGR        R << 16 | G << 8 | B              (a DIB palette entry's byte order)
#pragma once

#include "platform/base/windef.h"

constexpr DWORD COLOR_WHITE = 0;
constexpr DWORD COLOR_BLACK = 0xFF000000;
constexpr DWORD COLOR_NONE = 0xFFFFFFFE;

// C = 255 - R, M = 255 - G, Y = 255 - B, no black ink.
DWORD RgbToColor(COLORREF rgb);
// Each channel is 255 - ink - K, floored at 0.
DWORD ColorToBgr(DWORD color);
COLORREF ColorToRgb(DWORD color);
// trunc((30 R + 59 G + 11 B) / 100) of a packed BGR value in the low half, the
// remainder of that division in the high half.
DWORD GreyLevel(DWORD bgr);
