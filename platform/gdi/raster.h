// Raster operations and the pieces the drawing and blitting code share.
#pragma once

#include <array>

#include "platform/gdi/dc_internal.h"

namespace gdi {

// Binary raster mode (R2_BLACK .. R2_WHITE) on a pen or brush pixel and a
// destination pixel: the mode's index bit (pen bit * 2 + destination bit) decides.
inline uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d, uint32_t mask)
{
    unsigned idx = static_cast<unsigned>(rop2 - 1) & 0xF;
    uint32_t r = 0;
    if (idx & 1)
        r |= ~p & ~d;
    if (idx & 2)
        r |= ~p & d;
    if (idx & 4)
        r |= p & ~d;
    if (idx & 8)
        r |= p & d;
    return r & mask;
}

// Ternary raster operation index (bits 16..23 of the code): result bit for
// pattern bit P, source bit S and destination bit D is index bit P*4 + S*2 + D.
inline uint32_t ApplyRop3(unsigned idx, uint32_t p, uint32_t s, uint32_t d, uint32_t mask)
{
    uint32_t r = 0;
    for (unsigned k = 0; k < 8; ++k) {
        if (!((idx >> k) & 1))
            continue;
        r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return r & mask;
}

inline bool Rop3UsesPattern(unsigned idx) { return ((idx >> 4) & 0x0F) != (idx & 0x0F); }
inline bool Rop3UsesSource(unsigned idx) { return ((idx >> 2) & 0x33) != (idx & 0x33); }

// A brush as destination pixels, aligned to the brush origin on the surface.
struct BrushSampler {
    bool null = true;
    bool solid = false;
    uint32_t solidPixel = 0;
    int width = 8, height = 8;
    std::array<uint32_t, 64> pixels{};
    std::array<bool, 64> opaque{};  // false: a transparent hatch gap
    int32_t orgX = 0, orgY = 0;

    // False where the brush leaves the destination alone.
    bool Sample(int32_t x, int32_t y, uint32_t& p) const
    {
        if (solid) {
            p = solidPixel;
            return true;
        }
        int ix = static_cast<int>(((x - orgX) % width + width) % width);
        int iy = static_cast<int>(((y - orgY) % height + height) % height);
        int k = iy * width + ix;
        p = pixels[static_cast<size_t>(k)];
        return opaque[static_cast<size_t>(k)];
    }
};

BrushSampler MakeBrushSampler(DeviceContext& dc, HBRUSH brush);

// Binary operation of a brush pixel P and a destination pixel D as a table: bit P*2 + D
// holds the result bit. A binary raster mode's table is (mode - 1) & 0xF; a ternary
// operation that ignores the source gives its bits with S = 0.
inline unsigned BinaryOfRop2(int rop2) { return static_cast<unsigned>(rop2 - 1) & 0xF; }
inline unsigned BinaryOfRop3(unsigned idx) { return (idx & 3) | ((idx >> 2) & 0xC); }

// Paints a brush (not null) over an area of the surface with a binary operation, the
// pattern's bytes of each row built once and applied to whole bytes of every span;
// hatch gaps of a transparent hatch leave the destination alone. False, painting
// nothing, when a row of the brush cannot be held (a surface side at the size limit).
bool PaintBrushRows(Surface& surf, const Region& area, const BrushSampler& brush, unsigned binary);

// Source of a blit: a surface, and how its pixels turn into destination pixels.
struct BlitSource {
    const Surface* surface = nullptr;
    DeviceContext* dc = nullptr;  // the source context (colour -> monochrome uses its background colour)
    // Source rectangle in surface pixels; a negative extent runs right to left or bottom to top.
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Destination rectangle in device coordinates of dst; negative extents mirror.
bool StretchToSurface(DeviceContext& dst, int32_t x, int32_t y, int32_t width, int32_t height, const BlitSource* src,
                      DWORD rop);

}  // namespace gdi
