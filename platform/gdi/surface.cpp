#include "platform/gdi/surface.h"
#include "platform/gdi/testswitches.h"

#include <algorithm>
#include <cstring>

namespace gdi {

int32_t Surface::StrideFor(int32_t width, int bpp, int alignBytes)
{
    int64_t bits = static_cast<int64_t>(width) * bpp;
    int64_t alignBits = alignBytes * 8;
    return static_cast<int32_t>(((bits + alignBits - 1) / alignBits) * alignBytes);
}

static bool DepthSupported(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24; }

bool Surface::Allocate(int32_t width, int32_t height, int bpp, int alignBytes)
{
    if (!DepthSupported(bpp) || width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return false;
    int32_t stride = StrideFor(width, bpp, alignBytes);
    if (static_cast<int64_t>(stride) * height > kMaxBytes)
        return false;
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

bool Surface::Attach(int32_t width, int32_t height, int bpp, uint8_t* bits, int32_t stride, bool bottomUp)
{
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

uint32_t Surface::Get(int32_t x, int32_t y) const
{
    assert(x >= 0 && x < m_width);
    const uint8_t* row = Row(y);
    switch (m_bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    default: {
        const uint8_t* p = row + static_cast<ptrdiff_t>(x) * 3;
        return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[0]) << 16);
    }
    }
}

void Surface::Set(int32_t x, int32_t y, uint32_t pixel)
{
    assert(x >= 0 && x < m_width);
    if (m_track)
        MarkChanged(x, y, x + 1, y + 1);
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

namespace {

// Pixels [x0, x1) of a 24-bit row from a pattern of the pixel's bytes repeated. A word
// stored at byte i of the span starts at phase i % 3 of the pattern; spans are whole
// pixels, so a last word stored to end with the span (overlapping the one before) starts
// at phase 2 for 16 bytes and phase 1 for 8.
inline void Fill24(uint8_t* row, int32_t x0, int32_t x1, const uint8_t* pattern)
{
    uint8_t* p = row + static_cast<ptrdiff_t>(x0) * 3;
    const size_t n = static_cast<size_t>(x1 - x0) * 3;
    if (n >= 16) {
        uint8_t v0[16], v1[16], v2[16];
        std::memcpy(v0, pattern, 16);
        std::memcpy(v1, pattern + 1, 16);
        std::memcpy(v2, pattern + 2, 16);
        size_t i = 0;
        for (; i + 48 <= n; i += 48) {
            std::memcpy(p + i, v0, 16);
            std::memcpy(p + i + 16, v1, 16);
            std::memcpy(p + i + 32, v2, 16);
        }
        if (i + 16 <= n) {
            std::memcpy(p + i, v0, 16);
            i += 16;
            if (i + 16 <= n) {
                std::memcpy(p + i, v1, 16);
                i += 16;
            }
        }
        if (i < n)
            std::memcpy(p + n - 16, v2, 16);
    } else if (n >= 8) {
        std::memcpy(p, pattern, 8);
        std::memcpy(p + n - 8, pattern + 1, 8);
    } else {
        for (size_t i = 0; i < n; ++i)
            p[i] = pattern[i];
    }
}

void Fill24Row(uint8_t* row, const Span* spans, size_t count, const uint8_t* pattern)
{
    for (size_t k = 0; k < count; ++k)
        Fill24(row, spans[k].x0, spans[k].x1, pattern);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Where the processor has 32-byte stores, a span takes half as many.
bool WideStores()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}

typedef uint8_t Bytes32 __attribute__((vector_size(32)));

// As Fill24Row with 32-byte words, stored aligned between the first and the last word of
// a span (a word across two cache lines costs two). Each word moves the phase on by 2 (32
// is 2 modulo 3); the last word, ending with the span, starts at phase 1.
__attribute__((target("avx2"))) void Fill24RowWide(uint8_t* row, const Span* spans, size_t count,
                                                   const uint8_t* pattern)
{
    // The words are loaded from the pattern itself each time: a copy on the stack made
    // here would be read back before its halves are stored, which stalls the load.
    auto word = [pattern](size_t phase) __attribute__((target("avx2")))
    {
        Bytes32 w;
        std::memcpy(&w, pattern + phase, 32);
        return w;
    };
    for (size_t k = 0; k < count; ++k) {
        uint8_t* p = row + static_cast<ptrdiff_t>(spans[k].x0) * 3;
        const size_t n = static_cast<size_t>(spans[k].x1 - spans[k].x0) * 3;
        if (n < 64) {
            if (n < 32) {
                Fill24(row, spans[k].x0, spans[k].x1, pattern);
            } else {
                const Bytes32 first = word(0), last = word(1);
                std::memcpy(p, &first, 32);
                std::memcpy(p + n - 32, &last, 32);
            }
            continue;
        }
        const Bytes32 first = word(0), last = word(1);
        std::memcpy(p, &first, 32);
        size_t i = 32 - (reinterpret_cast<uintptr_t>(p) & 31);
        // The pattern runs on past 36 bytes, so the phases 2 and 4 on need no wrapping.
        const size_t phase = i % 3;
        const Bytes32 a = word(phase), b = word(phase + 2), c = word(phase + 4);
        for (; i + 96 <= n; i += 96) {
            std::memcpy(p + i, &a, 32);
            std::memcpy(p + i + 32, &b, 32);
            std::memcpy(p + i + 64, &c, 32);
        }
        if (i + 32 <= n) {
            std::memcpy(p + i, &a, 32);
            i += 32;
            if (i + 32 <= n) {
                std::memcpy(p + i, &b, 32);
                i += 32;
            }
        }
        if (i < n)
            std::memcpy(p + n - 32, &last, 32);
    }
}
#else
bool WideStores() { return false; }
void Fill24RowWide(uint8_t* row, const Span* spans, size_t count, const uint8_t* pattern)
{
    Fill24Row(row, spans, count, pattern);
}
#endif

bool g_wideSpanStores = true;

}  // namespace

void test_switches::WideSpanStores(bool on) { g_wideSpanStores = on; }

SolidFill::SolidFill(Surface& surface, uint32_t pixel)
    : m_surface(surface), m_bpp(surface.Bpp()), m_wide(m_bpp == 24 && g_wideSpanStores && WideStores())
{
    if (m_bpp == 1)
        m_byte = (pixel & 1) ? 0xFF : 0x00;
    else if (m_bpp == 4)
        m_byte = static_cast<uint8_t>((pixel & 0x0F) * 0x11);
    else
        m_byte = static_cast<uint8_t>(pixel);
    for (int i = 0; i < 48; i += 3) {
        m_pattern[i] = static_cast<uint8_t>(pixel >> 16);
        m_pattern[i + 1] = static_cast<uint8_t>(pixel >> 8);
        m_pattern[i + 2] = static_cast<uint8_t>(pixel);
    }
}

void SolidFill::FillBytes(uint8_t* row, int32_t x0, int32_t x1) const
{
    if (m_bpp == 8) {
        std::memset(row + x0, m_byte, static_cast<size_t>(x1 - x0));
        return;
    }
    // Packed pixels, most significant first: the end bytes masked, whole bytes between.
    const int64_t first = static_cast<int64_t>(x0) * m_bpp, end = static_cast<int64_t>(x1) * m_bpp;
    size_t a = static_cast<size_t>(first / 8), b = static_cast<size_t>(end / 8);
    uint8_t headMask = static_cast<uint8_t>(0xFF >> (first % 8));
    uint8_t tailMask = static_cast<uint8_t>(0xFF << (8 - end % 8));
    if (a == b) {
        uint8_t m = static_cast<uint8_t>(headMask & tailMask);
        row[a] = static_cast<uint8_t>((row[a] & ~m) | (m_byte & m));
        return;
    }
    if (first % 8) {
        row[a] = static_cast<uint8_t>((row[a] & ~headMask) | (m_byte & headMask));
        ++a;
    }
    std::memset(row + a, m_byte, b - a);
    if (end % 8)
        row[b] = static_cast<uint8_t>((row[b] & ~tailMask) | (m_byte & tailMask));
}

void SolidFill::Row(int32_t y, const Span* spans, size_t count)
{
    if (count == 0)
        return;
    assert(m_surface.Holds(RECT{spans[0].x0, y, spans[count - 1].x1, y + 1}) && spans[0].x0 < spans[count - 1].x1);
    m_surface.MarkChanged(spans[0].x0, y, spans[count - 1].x1, y + 1);
    uint8_t* row = m_surface.Row(y);
    // Shapes are filled row after row over much the same columns: asking now for the
    // lines at both ends of these columns on the next row hides the wait for them behind
    // this row's stores (the processor streams the lines between by itself).
    const int64_t first = m_bpp == 24 ? spans[0].x0 * int64_t{3} : spans[0].x0 * int64_t{m_bpp} / 8;
    const int64_t last = m_bpp == 24 ? spans[count - 1].x1 * int64_t{3} - 1 : (spans[count - 1].x1 * int64_t{m_bpp} - 1) / 8;
    if (y + 1 < m_surface.Height()) {
        // The next row lies a stride further on, down the surface or up it.
        const uint8_t* next = row + (m_surface.BottomUp() ? -m_surface.Stride() : m_surface.Stride());
        __builtin_prefetch(next + first, 1);
        __builtin_prefetch(next + std::min(first + 64, last), 1);
        __builtin_prefetch(next + std::max(last - 64, first), 1);
        __builtin_prefetch(next + last, 1);
    }
    if (m_wide)
        Fill24RowWide(row, spans, count, m_pattern);
    else if (m_bpp == 24)
        Fill24Row(row, spans, count, m_pattern);
    else
        for (size_t i = 0; i < count; ++i)
            FillBytes(row, spans[i].x0, spans[i].x1);
}

void SolidFill::Area(const Region& area)
{
    for (const Band& band : area.Bands())
        for (int32_t y = band.y0; y < band.y1; ++y)
            Row(y, band.spans.data(), band.spans.size());
}

void Surface::FillSpan(int32_t y, int32_t x0, int32_t x1, uint32_t pixel)
{
    if (x0 >= x1)
        return;
    Span span{x0, x1};
    SolidFill(*this, pixel).Row(y, &span, 1);
}

COLORREF Surface::ToColor(uint32_t pixel) const
{
    if (m_bpp >= 24)
        return pixel & 0xFFFFFF;
    if (pixel < m_colors.size()) {
        const RGBQUAD& q = m_colors[pixel];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return 0;
}

uint32_t Surface::FromColor(COLORREF rgb) const
{
    rgb &= 0xFFFFFF;
    if (m_bpp >= 24)
        return rgb;
    if (m_bpp == 1 && !m_ownColors) {
        // Monochrome device: the nearer of black and white by grey level.
        int grey = (GetRValue(rgb) * 30 + GetGValue(rgb) * 59 + GetBValue(rgb) * 11) / 100;
        return grey >= 128 ? 1 : 0;
    }
    return NearestIndex(m_colors.data(), m_colors.size(), rgb);
}

uint32_t NearestIndex(const RGBQUAD* colors, size_t count, COLORREF rgb)
{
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
            if (d == 0)
                break;
        }
    }
    return best;
}

const std::vector<RGBQUAD>& DefaultColors(int bpp)
{
    static const std::vector<RGBQUAD> vga = [] {
        // The 16 standard colours: the 8 dark ones, then light grey... in the usual order.
        static const BYTE c[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                      {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        std::vector<RGBQUAD> v;
        for (auto& e : c)
            v.push_back(RGBQUAD{e[2], e[1], e[0], 0});
        return v;
    }();
    static const std::vector<RGBQUAD> full = [] {
        // The 20 static colours at both ends, a 6x6x6 cube and a grey ramp between.
        static const BYTE lo[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                       {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
        static const BYTE hi[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                       {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                       {0, 255, 255},   {255, 255, 255}};
        std::vector<RGBQUAD> v;
        for (auto& e : lo)
            v.push_back(RGBQUAD{e[2], e[1], e[0], 0});
        for (int b = 0; b < 6; ++b)
            for (int g = 0; g < 6; ++g)
                for (int r = 0; r < 6; ++r)
                    v.push_back(
                        RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0});
        for (int i = 0; v.size() < 246; ++i) {
            BYTE g = static_cast<BYTE>(8 + i * 12);
            v.push_back(RGBQUAD{g, g, g, 0});
        }
        for (auto& e : hi)
            v.push_back(RGBQUAD{e[2], e[1], e[0], 0});
        return v;
    }();
    static const std::vector<RGBQUAD> mono = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    if (bpp == 1)
        return mono;
    return bpp == 4 ? vga : full;
}

}  // namespace gdi
