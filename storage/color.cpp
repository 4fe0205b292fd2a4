/*
 * Converts between RGB and a color of inverted channels, red in bits 16-23, with black in the top
 * byte darkening all three.
 */
#include "storage/color.h"

#include <algorithm>

namespace {

BYTE Channel(DWORD color, int shift)
{
    const int black = int(color >> 24);
    const int ink = int((color >> shift) & 0xFF);
    return static_cast<BYTE>(std::max(0, 255 - ink - black));
}

}  // namespace

DWORD RgbToColor(COLORREF rgb)
{
    return DWORD(255 - GetRValue(rgb)) << 16 | DWORD(255 - GetGValue(rgb)) << 8 | DWORD(255 - GetBValue(rgb));
}

DWORD ColorToBgr(DWORD color)
{
    return DWORD(Channel(color, 16)) << 16 | DWORD(Channel(color, 8)) << 8 | Channel(color, 0);
}

COLORREF ColorToRgb(DWORD color) { return RGB(Channel(color, 16), Channel(color, 8), Channel(color, 0)); }

// Returns the weighted grey's whole part in the low word and hundredths in the high: pure red
// gives 7650, so 76 and 50.
DWORD GreyLevel(DWORD bgr)
{
    const DWORD sum = 30 * ((bgr >> 16) & 0xFF) + 59 * ((bgr >> 8) & 0xFF) + 11 * (bgr & 0xFF);
    return MAKELONG(WORD(sum / 100), WORD(sum % 100));
}
