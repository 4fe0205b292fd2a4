// Pixel storage under every drawing context: device bitmaps, the screen and DIBs.
//
// A pixel value is a colour-table index for 1, 4 and 8 bits per pixel and an RGB
// value in COLORREF order (red in the low byte) for 24 bits. Stored rows:
//   device bitmaps: top-down, rows padded to 16 bits, 24-bit pixels as blue, green, red;
//   DIBs: bottom-up (a negative height means top-down), rows padded to 32 bits.
// 1-bit and 4-bit pixels are packed most significant first.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

class Surface {
public:
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Largest side and byte size accepted for any surface; bigger requests fail.
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int64_t kMaxBytes = 256ll << 20;

    static int32_t StrideFor(int32_t width, int bpp, int alignBytes);

    // Own storage, cleared to zero; false when the size or depth is refused.
    bool Allocate(int32_t width, int32_t height, int bpp, int alignBytes = 2);
    // Over outside storage (a DIB's bits); nothing is copied or freed.
    bool Attach(int32_t width, int32_t height, int bpp, uint8_t* bits, int32_t stride, bool bottomUp);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int Bpp() const { return m_bpp; }
    int32_t Stride() const { return m_stride; }
    bool BottomUp() const { return m_bottomUp; }
    bool IsMono() const { return m_bpp == 1; }
    uint32_t PixelMask() const { return m_bpp >= 24 ? 0xFFFFFFu : ((1u << m_bpp) - 1); }
    uint8_t* Bits() { return m_bits; }
    const uint8_t* Bits() const { return m_bits; }
    size_t ByteSize() const { return static_cast<size_t>(m_stride) * static_cast<size_t>(m_height); }

    // Whether a rectangle (empty or not) lies inside the surface: what the raster engine
    // writes has been clipped to it before, so debug builds assert it.
    bool Holds(const RECT& r) const { return r.left >= 0 && r.top >= 0 && r.right <= m_width && r.bottom <= m_height; }

    uint8_t* Row(int32_t y)
    {
        assert(y >= 0 && y < m_height);
        return m_bits + static_cast<ptrdiff_t>(m_bottomUp ? m_height - 1 - y : y) * m_stride;
    }
    const uint8_t* Row(int32_t y) const
    {
        assert(y >= 0 && y < m_height);
        return m_bits + static_cast<ptrdiff_t>(m_bottomUp ? m_height - 1 - y : y) * m_stride;
    }
    uint32_t Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, uint32_t pixel);
    // Pixels [x0, x1) of row y set to one value.
    void FillSpan(int32_t y, int32_t x0, int32_t x1, uint32_t pixel);

    // Damage: with tracking on, the bounding box of every pixel changed through Set,
    // FillSpan, SolidFill or MarkChanged since the last TakeChanged (the screen tracks it for
    // the display back end).
    void TrackChanges(bool on) { m_track = on; }
    void MarkChanged(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        if (!m_track || x0 >= x1 || y0 >= y1)
            return;
        if (m_changed.right <= m_changed.left) {
            m_changed = RECT{x0, y0, x1, y1};
            return;
        }
        if (x0 < m_changed.left)
            m_changed.left = x0;
        if (y0 < m_changed.top)
            m_changed.top = y0;
        if (x1 > m_changed.right)
            m_changed.right = x1;
        if (y1 > m_changed.bottom)
            m_changed.bottom = y1;
    }
    RECT TakeChanged()
    {
        RECT r = m_changed;
        m_changed = RECT{};
        return r;
    }

    // Colour table of a 1, 4 or 8-bit surface. A monochrome device bitmap has none
    // of its own: black and white, and blits convert it through the context colours.
    std::vector<RGBQUAD>& Colors() { return m_colors; }
    const std::vector<RGBQUAD>& Colors() const { return m_colors; }
    bool HasOwnColors() const { return m_ownColors; }
    void SetOwnColors(bool own) { m_ownColors = own; }

    // Colour of a pixel value and the pixel value nearest a colour.
    COLORREF ToColor(uint32_t pixel) const;
    uint32_t FromColor(COLORREF rgb) const;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int m_bpp = 0;
    int32_t m_stride = 0;
    bool m_bottomUp = false;
    uint8_t* m_bits = nullptr;
    std::vector<uint8_t> m_storage;
    std::vector<RGBQUAD> m_colors;
    bool m_ownColors = false;
    bool m_track = false;
    RECT m_changed;
};

// Spans of a surface (inside it) set to one pixel value, whole words or bytes at a time
// at every depth: the value's row pattern is laid out once for all the spans.
class SolidFill {
public:
    SolidFill(Surface& surface, uint32_t pixel);
    // Sorted, disjoint spans of row y.
    void Row(int32_t y, const Span* spans, size_t count);
    void Area(const Region& area);

private:
    void FillBytes(uint8_t* row, int32_t x0, int32_t x1) const;

    Surface& m_surface;
    int m_bpp;
    bool m_wide;
    uint8_t m_byte = 0;
    uint8_t m_pattern[48];
};

// The 16 colours of a 4-bit device bitmap and the 256 of an 8-bit one.
const std::vector<RGBQUAD>& DefaultColors(int bpp);
// Index of the entry nearest the colour (squared RGB distance, first wins).
uint32_t NearestIndex(const RGBQUAD* colors, size_t count, COLORREF rgb);

}  // namespace gdi
