#include "platform/gdi/surface.h"

#include <cstring>

namespace gdi {

int32_t Surface::StrideFor(int32_t width, int bpp, int alignBytes) {
    int64_t bits = static_cast<int64_t>(width) * bpp;
    int64_t alignBits = alignBytes * 8;
    return static_cast<int32_t>(((bits + alignBits - 1) / alignBits) * alignBytes);
}

static bool DepthSupported(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24; }

bool Surface::Allocate(int32_t width, int32_t height, int bpp, int alignBytes) {
    if (!DepthSupported(bpp) || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
    int32_t stride = StrideFor(width, bpp, alignBytes);
    if (static_cast<int64_t>(stride) * height > kMaxBytes) return false;
    m_storage.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_stride = stride;
    m_bottomUp = false;
    m_bits = m_storage.data();
    if (bpp == 1) {
        m_colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        m_ownColors = false;
    } else if (bpp <= 8) {
        m_colors = DefaultColors(bpp);
        m_ownColors = true;
    }
    return true;
}

bool Surface::Attach(int32_t width, int32_t height, int bpp, uint8_t* bits, int32_t stride, bool bottomUp) {
    if (!DepthSupported(bpp) || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || !bits)
        return false;
    m_storage.clear();
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_stride = stride;
    m_bottomUp = bottomUp;
    m_bits = bits;
    m_ownColors = true;
    return true;
}

uint32_t Surface::Get(int32_t x, int32_t y) const {
    const uint8_t* row = Row(y);
    switch (m_bpp) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case 8: return row[x];
        default: {
            const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
            return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[0]) << 16);
        }
    }
}

void Surface::Set(int32_t x, int32_t y, uint32_t pixel) {
    if (m_track) MarkChanged(x, y, x + 1, y + 1);
    uint8_t* row = Row(y);
    switch (m_bpp) {
        case 1: {
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            if (pixel & 1)
                row[x >> 3] |= bit;
            else
                row[x >> 3] &= static_cast<uint8_t>(~bit);
            break;
        }
        case 4: {
            uint8_t& b = row[x >> 1];
            if (x & 1)
                b = static_cast<uint8_t>((b & 0xF0) | (pixel & 0x0F));
            else
                b = static_cast<uint8_t>((b & 0x0F) | ((pixel & 0x0F) << 4));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(pixel); break;
        default: {
            uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
            p[0] = static_cast<uint8_t>(pixel >> 16);
            p[1] = static_cast<uint8_t>(pixel >> 8);
            p[2] = static_cast<uint8_t>(pixel);
            break;
        }
    }
}

void Surface::FillSpan(int32_t y, int32_t x0, int32_t x1, uint32_t pixel) {
    if (x0 >= x1) return;
    MarkChanged(x0, y, x1, y + 1);
    uint8_t* row = Row(y);
    if (m_bpp == 8) {
        std::memset(row + x0, static_cast<int>(pixel & 0xFF), static_cast<size_t>(x1 - x0));
    } else if (m_bpp == 24) {
        // Eight pixels make 24 bytes, three whole words: the span is written a word at a
        // time and its tail is the start of the same pattern.
        uint8_t pattern[24];
        for (int i = 0; i < 24; i += 3) {
            pattern[i] = static_cast<uint8_t>(pixel >> 16);
            pattern[i + 1] = static_cast<uint8_t>(pixel >> 8);
            pattern[i + 2] = static_cast<uint8_t>(pixel);
        }
        uint64_t w[3];
        std::memcpy(w, pattern, sizeof w);
        uint8_t* p = row + static_cast<ptrdiff_t>(x0) * 3;
        size_t n = static_cast<size_t>(x1 - x0) * 3;
        for (; n >= 24; n -= 24, p += 24) {
            std::memcpy(p, &w[0], 8);
            std::memcpy(p + 8, &w[1], 8);
            std::memcpy(p + 16, &w[2], 8);
        }
        const uint8_t* tail = pattern;
        for (; n >= 8; n -= 8, p += 8, tail += 8) std::memcpy(p, tail, 8);
        for (; n > 0; --n) *p++ = *tail++;
    } else {
        for (int32_t x = x0; x < x1; ++x) Set(x, y, pixel);
    }
}

COLORREF Surface::ToColor(uint32_t pixel) const {
    if (m_bpp >= 24) return pixel & 0xFFFFFF;
    if (pixel < m_colors.size()) {
        const RGBQUAD& q = m_colors[pixel];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return 0;
}

uint32_t Surface::FromColor(COLORREF rgb) const {
    rgb &= 0xFFFFFF;
    if (m_bpp >= 24) return rgb;
    if (m_bpp == 1 && !m_ownColors) {
        // Monochrome device: the nearer of black and white by grey level.
        int grey = (GetRValue(rgb) * 30 + GetGValue(rgb) * 59 + GetBValue(rgb) * 11) / 100;
        return grey >= 128 ? 1 : 0;
    }
    return NearestIndex(m_colors.data(), m_colors.size(), rgb);
}

uint32_t NearestIndex(const RGBQUAD* colors, size_t count, COLORREF rgb) {
    uint32_t best = 0;
    int64_t bestDist = INT64_MAX;
    for (size_t i = 0; i < count; ++i) {
        int dr = colors[i].rgbRed - GetRValue(rgb);
        int dg = colors[i].rgbGreen - GetGValue(rgb);
        int db = colors[i].rgbBlue - GetBValue(rgb);
        int64_t d = static_cast<int64_t>(dr) * dr + static_cast<int64_t>(dg) * dg + static_cast<int64_t>(db) * db;
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) break;
        }
    }
    return best;
}

const std::vector<RGBQUAD>& DefaultColors(int bpp) {
    static const std::vector<RGBQUAD> vga = [] {
        // The 16 standard colours: the 8 dark ones, then light grey... in the usual order.
        static const BYTE c[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                      {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        std::vector<RGBQUAD> v;
        for (auto& e : c) v.push_back(RGBQUAD{e[2], e[1], e[0], 0});
        return v;
    }();
    static const std::vector<RGBQUAD> full = [] {
        // The 20 static colours at both ends, a 6x6x6 cube and a grey ramp between.
        static const BYTE lo[10][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                       {0, 0, 128},   {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                       {192, 220, 192}, {166, 202, 240}};
        static const BYTE hi[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                       {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                       {0, 255, 255},   {255, 255, 255}};
        std::vector<RGBQUAD> v;
        for (auto& e : lo) v.push_back(RGBQUAD{e[2], e[1], e[0], 0});
        for (int b = 0; b < 6; ++b)
            for (int g = 0; g < 6; ++g)
                for (int r = 0; r < 6; ++r)
                    v.push_back(RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51),
                                        static_cast<BYTE>(r * 51), 0});
        for (int i = 0; v.size() < 246; ++i) {
            BYTE g = static_cast<BYTE>(8 + i * 12);
            v.push_back(RGBQUAD{g, g, g, 0});
        }
        for (auto& e : hi) v.push_back(RGBQUAD{e[2], e[1], e[0], 0});
        return v;
    }();
    static const std::vector<RGBQUAD> mono = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    if (bpp == 1) return mono;
    return bpp == 4 ? vga : full;
}

}  // namespace gdi
