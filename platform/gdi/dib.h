// Reading the headers of device-independent bitmaps handed in by callers.
#pragma once

#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

class DeviceContext;

struct DibView {
    int32_t width = 0;
    int32_t height = 0;  // always positive; bottomUp tells the row order
    int bpp = 0;
    bool bottomUp = true;
    int32_t stride = 0;
    std::vector<RGBQUAD> colors;  // resolved colour table (palette indexes looked up)
    const uint8_t* bits = nullptr;
    size_t headerAndColors = 0;  // bytes before the bits in a packed DIB
};

// Header (40-byte or 12-byte form; 36 taken as 40) and colour table of a DIB;
// DIB_PAL_COLORS tables are looked up in the context's palette. False for a bad
// header, a depth other than 1, 4, 8 or 24, compression, or a refused size.
bool ParseDibHeader(const void* info, UINT usage, DeviceContext* dc, DibView& out);
// A packed DIB: header, colour table (RGB), then the bits.
bool ParsePackedDib(const void* packed, DibView& out, UINT usage = DIB_RGB_COLORS, DeviceContext* dc = nullptr);
// Number of colour-table entries the header implies (used count, else 2^bits up to 8 bits).
int DibColorEntries(const BITMAPINFOHEADER& h);

}  // namespace gdi
