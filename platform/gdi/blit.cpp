// Blits with ternary raster operations, device bitmaps and DIBs.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/dib.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/testswitches.h"
#include "platform/kernel/failure.h"
#include "platform/kernel/memory.h"

namespace gdi {

namespace {

int16_t W(LONG v) { return static_cast<int16_t>(v); }

// Turns source pixels into destination pixels.
class PixelConverter {
public:
    PixelConverter(DeviceContext& dst, const BlitSource& src) : m_dstSurf(*dst.Target()), m_src(*src.surface)
    {
        const Surface& d = m_dstSurf;
        bool srcMonoDdb = m_src.IsMono() && !m_src.HasOwnColors();
        bool dstMonoDdb = d.IsMono() && !d.HasOwnColors();
        if (srcMonoDdb && dstMonoDdb) {
            m_identity = true;
        } else if (srcMonoDdb) {
            // 0 bits take the text colour, 1 bits the background colour (kept inline: glyph
            // masks are blitted this way one by one, and a table on the heap costs each one).
            m_pair[0] = dst.PixelFor(dst.State().textColor);
            m_pair[1] = dst.PixelFor(dst.State().bkColor);
            m_hasPair = true;
        } else if (dstMonoDdb && src.dc) {
            // The source's background colour becomes 1, every other colour 0.
            m_monoKey = src.dc->PixelFor(src.dc->State().bkColor);
            m_toMono = true;
        } else if (m_src.Bpp() == d.Bpp() && (d.Bpp() == 24 || SameColors(m_src, d))) {
            m_identity = true;
        } else if (m_src.Bpp() <= 8) {
            // A picture drawn in bands blits one pair of colour tables again and again: the
            // last table made is kept for it.
            thread_local LastTable last;
            if (!last.Matches(m_src, d)) {
                last.lut.clear();
                for (size_t i = 0; i < (1u << m_src.Bpp()); ++i)
                    last.lut.push_back(d.FromColor(m_src.ToColor(static_cast<uint32_t>(i))));
                last.Keep(m_src, d);
            }
            m_lut = last.lut;
        }
    }

    bool IsIdentity() const { return m_identity; }
    // The destination pixel of every source value, for sources of 4 or 8 bits that are
    // converted through a table; null otherwise.
    const std::vector<uint32_t>* Table() const { return m_identity || m_toMono || m_lut.empty() ? nullptr : &m_lut; }

    uint32_t operator()(uint32_t s)
    {
        if (m_identity)
            return s;
        if (m_toMono)
            return s == m_monoKey ? 1u : 0u;
        if (m_hasPair)
            return s < 2 ? m_pair[s] : 0;
        if (!m_lut.empty())
            return s < m_lut.size() ? m_lut[s] : 0;
        auto it = m_cache.find(s);
        if (it != m_cache.end())
            return it->second;
        uint32_t v = m_dstSurf.FromColor(m_src.ToColor(s));
        m_cache.emplace(s, v);
        return v;
    }

private:
    struct LastTable {
        int fromBpp = 0, toBpp = 0;
        bool toOwn = false;
        std::vector<RGBQUAD> from, to;
        std::vector<uint32_t> lut;
        static bool Equal(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b)
        {
            return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0);
        }
        bool Matches(const Surface& src, const Surface& dst) const
        {
            return !lut.empty() && fromBpp == src.Bpp() && toBpp == dst.Bpp() && toOwn == dst.HasOwnColors() &&
                   Equal(from, src.Colors()) && Equal(to, dst.Colors());
        }
        void Keep(const Surface& src, const Surface& dst)
        {
            fromBpp = src.Bpp(), toBpp = dst.Bpp(), toOwn = dst.HasOwnColors();
            from = src.Colors(), to = dst.Colors();
        }
    };
    static bool SameColors(const Surface& a, const Surface& b)
    {
        if (a.Colors().size() != b.Colors().size())
            return false;
        for (size_t i = 0; i < a.Colors().size(); ++i) {
            const RGBQUAD &x = a.Colors()[i], &y = b.Colors()[i];
            if (x.rgbRed != y.rgbRed || x.rgbGreen != y.rgbGreen || x.rgbBlue != y.rgbBlue)
                return false;
        }
        return true;
    }
    const Surface& m_dstSurf;
    const Surface& m_src;
    bool m_identity = false;
    bool m_toMono = false;
    uint32_t m_monoKey = 0;
    bool m_hasPair = false;
    uint32_t m_pair[2] = {};
    std::vector<uint32_t> m_lut;
    std::unordered_map<uint32_t, uint32_t> m_cache;
};

// Normalises an extent: the covered pixels [first, first + count) and whether it runs backwards.
void Extent(int32_t pos, int32_t ext, int32_t& first, int32_t& count, bool& backwards)
{
    backwards = ext < 0;
    count = backwards ? -ext : ext;
    first = backwards ? pos + ext + 1 : pos;
}

// Source pixels of destination index i: the one under the centre of i, or, when
// shrinking in the BLACKONWHITE and WHITEONBLACK modes (combine), every one it covers,
// combined with AND (black wins) or OR (white wins).
inline void SourceRange(bool combine, int64_t i, int64_t sn, int64_t dn, bool mirror, int64_t& a, int64_t& b)
{
    if (combine && sn > dn) {
        a = i * sn / dn;
        b = std::max((i + 1) * sn / dn, a + 1);
    } else {
        a = ((2 * i + 1) * sn) / (2 * dn);
        b = a + 1;
    }
    if (mirror) {
        int64_t na = sn - b;
        b = sn - a;
        a = na;
    }
}

// One blit, its rectangles normalised and clipped, ready for the road that draws it.
struct Blit {
    Surface* surf = nullptr;
    unsigned idx = 0;
    bool usesSrc = false, usesPat = false, usesDst = false;
    int32_t dx0 = 0, dw = 0, dy0 = 0, dh = 0;  // destination, device pixels of the surface
    int32_t sx0 = 0, sw = 0, sy0 = 0, sh = 0;  // source, pixels of ss
    bool mirrorX = false, mirrorY = false;
    Region area;  // destination pixels to draw, inside the clip
    BrushSampler brush;
    std::optional<PixelConverter> conv;
    uint32_t mask = 0;
    const Surface* ss = nullptr;  // the source surface, or the snapshot of it
    Surface snapshot;
    int mode = 0;  // stretch mode
    bool combine = false;
};

enum class Prepared { Ready, Nothing, Failed };

// Fills in the blit; Nothing when no pixel is drawn, Failed on a missing source or memory.
Prepared Prepare(Blit& b, DeviceContext& dst, int32_t x, int32_t y, int32_t width, int32_t height,
                 const BlitSource* src, DWORD rop)
{
    b.surf = dst.Target();
    if (!b.surf)
        return Prepared::Failed;
    Surface* surf = b.surf;
    b.idx = (rop >> 16) & 0xFF;
    b.usesSrc = Rop3UsesSource(b.idx);
    if (b.usesSrc && (!src || !src->surface))
        return Prepared::Failed;
    bool dxBack, dyBack;
    Extent(x + dst.Origin().x, width, b.dx0, b.dw, dxBack);
    Extent(y + dst.Origin().y, height, b.dy0, b.dh, dyBack);
    if (b.dw == 0 || b.dh == 0)
        return Prepared::Nothing;
    if (b.usesSrc) {
        bool sxBack, syBack;
        Extent(src->x, src->width, b.sx0, b.sw, sxBack);
        Extent(src->y, src->height, b.sy0, b.sh, syBack);
        if (b.sw == 0 || b.sh == 0)
            return Prepared::Nothing;
        b.mirrorX = sxBack != dxBack;
        b.mirrorY = syBack != dyBack;
    }
    const Region& clip = dst.SurfaceClip();
    if (clip.Complexity() == SIMPLEREGION) {
        // One clip rectangle (most blits, and every glyph's): the overlap of two rectangles,
        // without building a region for each to combine.
        const Band& c = clip.Bands()[0];
        const int32_t l = std::max(b.dx0, c.spans[0].x0), t = std::max(b.dy0, c.y0);
        const int32_t r = std::min(b.dx0 + b.dw, c.spans[0].x1), bottom = std::min(b.dy0 + b.dh, c.y1);
        b.area = l < r && t < bottom ? Region::FromRect(l, t, r, bottom) : Region();
    } else {
        b.area = Region::FromRect(b.dx0, b.dy0, b.dx0 + b.dw, b.dy0 + b.dh).Intersected(clip);
    }
    if (b.area.IsEmpty())
        return Prepared::Nothing;
    assert(surf->Holds(b.area.Bounds()));  // every road writes the area's rows unchecked
    b.usesPat = Rop3UsesPattern(b.idx);
    if (b.usesPat)
        b.brush = MakeBrushSampler(dst, dst.State().brush);
    if (b.usesSrc)
        b.conv.emplace(dst, *src);
    b.mask = surf->PixelMask();
    b.ss = b.usesSrc ? src->surface : nullptr;
    if (b.ss == surf) {
        // A blit within one surface (scrolling) reads a copy, so that no source pixel is
        // overwritten before it is read.
        int32_t cx0 = std::max(b.sx0, 0), cy0 = std::max(b.sy0, 0);
        int32_t cx1 = std::min(b.sx0 + b.sw, surf->Width()), cy1 = std::min(b.sy0 + b.sh, surf->Height());
        if (cx1 <= cx0 || cy1 <= cy0)
            return Prepared::Nothing;
        Surface& snapshot = b.snapshot;
        if (!snapshot.Allocate(cx1 - cx0, cy1 - cy0, surf->Bpp(), 4))
            return Prepared::Failed;
        snapshot.Colors() = surf->Colors();
        snapshot.SetOwnColors(surf->HasOwnColors());
        size_t rowBytes = static_cast<size_t>(Surface::StrideFor(cx1 - cx0, surf->Bpp(), 1));
        for (int32_t yy = cy0; yy < cy1; ++yy) {
            if (surf->Bpp() % 8 == 0)
                std::memcpy(snapshot.Row(yy - cy0), surf->Row(yy) + static_cast<ptrdiff_t>(cx0) * (surf->Bpp() / 8),
                            rowBytes);
            else
                for (int32_t xx = cx0; xx < cx1; ++xx)
                    snapshot.Set(xx - cx0, yy - cy0, surf->Get(xx, yy));
        }
        b.sx0 -= cx0;
        b.sy0 -= cy0;
        b.ss = &snapshot;
    }
    b.usesDst = ((b.idx >> 1) & 0x55) != (b.idx & 0x55);
    b.mode = dst.State().stretchMode;
    b.combine = b.usesSrc && (b.mode == BLACKONWHITE || b.mode == WHITEONBLACK);
    return Prepared::Ready;
}

// The roads, fastest first: each answers whether it drew the blit; the last draws any.
using Road = bool (*)(Blit& b);

// Results that ignore the destination, from nothing or a solid brush.
bool SolidRoad(Blit& b)
{
    if (b.usesSrc || b.usesDst || (b.usesPat && (b.brush.null || !b.brush.solid)))
        return false;
    uint32_t v = ApplyRop3(b.idx, b.usesPat ? b.brush.solidPixel : 0, 0, 0, b.mask);
    SolidFill(*b.surf, v).Area(b.area);
    return true;
}

// Patterns, and operations on the destination, without a source: by whole rows of the brush.
bool BrushRowRoad(Blit& b)
{
    if (b.usesSrc || !test_switches::BrushRowRoadOn())
        return false;
    if (b.usesPat && b.brush.null)
        return true;
    BrushSampler none;
    none.null = false;
    none.solid = true;
    return PaintBrushRows(*b.surf, b.area, b.usesPat ? b.brush : none, BinaryOfRop3(b.idx));
}

// Straight copies between surfaces of one format, one size.
bool CopyRoad(Blit& b)
{
    Surface* surf = b.surf;
    const Surface* ss = b.ss;
    if (!(b.idx == 0xCC && b.conv->IsIdentity() && !b.mirrorX && !b.mirrorY && b.sw == b.dw && b.sh == b.dh &&
          surf->Bpp() % 8 == 0 && ss->Bpp() == surf->Bpp()))
        return false;
    const int32_t dx0 = b.dx0, dy0 = b.dy0, sx0 = b.sx0, sy0 = b.sy0;
    int bytes = surf->Bpp() / 8;
    for (const Band& band : b.area.Bands())
        for (int32_t py = band.y0; py < band.y1; ++py) {
            int32_t sy = sy0 + (py - dy0);
            if (sy < 0 || sy >= ss->Height())
                continue;
            for (const Span& sp : band.spans) {
                int32_t a = std::max(sp.x0, dx0 - sx0), e = std::min(sp.x1, dx0 - sx0 + ss->Width());
                if (a >= e)
                    continue;
                surf->MarkChanged(a, py, e, py + 1);
                std::memcpy(surf->Row(py) + static_cast<ptrdiff_t>(a) * bytes,
                            ss->Row(sy) + static_cast<ptrdiff_t>(sx0 + (a - dx0)) * bytes,
                            static_cast<size_t>(e - a) * static_cast<size_t>(bytes));
            }
        }
    return true;
}

// Stretched straight copies between byte-sized pixels of one format, or from 8-bit pixels
// through the conversion's table, one source pixel for each destination pixel: columns are
// mapped once, and a row that reads the same source row as the one above is a copy of it.
bool StretchCopyRoad(Blit& b)
{
    Surface* surf = b.surf;
    const Surface* ss = b.ss;
    const bool combine = b.combine;
    const int32_t dx0 = b.dx0, dw = b.dw, dy0 = b.dy0, dh = b.dh, sx0 = b.sx0, sw = b.sw, sy0 = b.sy0, sh = b.sh;
    const bool mirrorX = b.mirrorX, mirrorY = b.mirrorY;
    if (!(b.idx == 0xCC && surf->Bpp() % 8 == 0 && !(combine && (sw > dw || sh > dh))))
        return false;
    const std::vector<uint32_t>* table = nullptr;
    if (!(b.conv->IsIdentity() && ss->Bpp() == surf->Bpp())) {
        table = test_switches::TableCopyRoadOn() ? b.conv->Table() : nullptr;
        if (!table || ss->Bpp() != 8 || table->size() != 256)
            return false;
    }
    const int32_t srcW = ss->Width(), srcH = ss->Height();
    const size_t bytes = static_cast<size_t>(surf->Bpp() / 8);
    const size_t srcBytes = table ? 1 : bytes;
    std::vector<int32_t> column(static_cast<size_t>(dw));  // source byte offset, -1 outside the source
    bool everyColumn = true;  // no pixel of a row is left alone, so a row may copy the one above
    for (int32_t i = 0; i < dw; ++i) {
        int64_t xa, xb;
        SourceRange(combine, i, sw, dw, mirrorX, xa, xb);
        xa += sx0;
        bool inside = xa >= 0 && xa + 1 <= srcW;
        everyColumn = everyColumn && inside;
        column[static_cast<size_t>(i)] = inside ? static_cast<int32_t>(xa * static_cast<int64_t>(srcBytes)) : -1;
    }
    for (const Band& band : b.area.Bands()) {
        int64_t previous = -1;
        for (int32_t py = band.y0; py < band.y1; ++py) {
            int64_t ya, yb;
            SourceRange(combine, py - dy0, sh, dh, mirrorY, ya, yb);
            ya += sy0;
            if (ya < 0 || ya + 1 > srcH) {
                previous = -1;
                continue;
            }
            uint8_t* drow = surf->Row(py);
            const uint8_t* above = everyColumn && previous == ya ? surf->Row(py - 1) : nullptr;
            const uint8_t* srow = ss->Row(static_cast<int32_t>(ya));
            for (const Span& sp : band.spans) {
                surf->MarkChanged(sp.x0, py, sp.x1, py + 1);
                if (above) {
                    std::memcpy(drow + static_cast<size_t>(sp.x0) * bytes, above + static_cast<size_t>(sp.x0) * bytes,
                                static_cast<size_t>(sp.x1 - sp.x0) * bytes);
                    continue;
                }
                const int32_t* col = column.data() + (sp.x0 - dx0);
                uint8_t* d = drow + static_cast<size_t>(sp.x0) * bytes;
                if (table && bytes == 3) {
                    const uint32_t* t = table->data();
                    for (int32_t n = sp.x1 - sp.x0; n > 0; --n, ++col, d += 3)
                        if (*col >= 0) {
                            const uint32_t v = t[srow[*col]];
                            d[0] = static_cast<uint8_t>(v >> 16);
                            d[1] = static_cast<uint8_t>(v >> 8);
                            d[2] = static_cast<uint8_t>(v);
                        }
                } else if (table) {
                    const uint32_t* t = table->data();
                    for (int32_t n = sp.x1 - sp.x0; n > 0; --n, ++col, ++d)
                        if (*col >= 0)
                            *d = static_cast<uint8_t>(t[srow[*col]]);
                } else if (bytes == 3) {
                    int32_t n = sp.x1 - sp.x0;
                    if (everyColumn) {
                        // A word a pixel: each store also writes the first byte of the next
                        // pixel, which that pixel's store then sets. The span's last pixel, and
                        // a source pixel whose word would pass the end of its row, go by bytes.
                        const int32_t wordEnd = srcW * 3 - 4;
                        for (; n > 1; --n, ++col, d += 3) {
                            if (*col <= wordEnd) {
                                uint32_t v;
                                std::memcpy(&v, srow + *col, 4);
                                std::memcpy(d, &v, 4);
                            } else {
                                const uint8_t* s = srow + *col;
                                d[0] = s[0];
                                d[1] = s[1];
                                d[2] = s[2];
                            }
                        }
                    }
                    for (; n > 0; --n, ++col, d += 3)
                        if (*col >= 0) {
                            const uint8_t* s = srow + *col;
                            d[0] = s[0];
                            d[1] = s[1];
                            d[2] = s[2];
                        }
                } else {
                    for (int32_t n = sp.x1 - sp.x0; n > 0; --n, ++col, ++d)
                        if (*col >= 0)
                            *d = srow[*col];
                }
            }
            previous = ya;
        }
    }
    return true;
}

// Unstretched operations of a source on the destination without a brush (the inverting and
// masking passes of transparent pictures), between surfaces of one 8- or 24-bit format: every
// such operation is bitwise, so its four results for a source bit and a destination bit give
// each byte at once.
bool SourceRopRoad(Blit& b)
{
    Surface* surf = b.surf;
    const Surface* ss = b.ss;
    if (!b.usesSrc || b.usesPat || !test_switches::SourceRopRoadOn() || !b.conv->IsIdentity() || b.mirrorX ||
        b.mirrorY || b.sw != b.dw || b.sh != b.dh || (surf->Bpp() != 8 && surf->Bpp() != 24) ||
        ss->Bpp() != surf->Bpp())
        return false;
    const uint32_t mask = b.mask;
    const uint8_t t00 = static_cast<uint8_t>(ApplyRop3(b.idx, 0, 0, 0, mask));
    const uint8_t t01 = static_cast<uint8_t>(ApplyRop3(b.idx, 0, 0, mask, mask));
    const uint8_t t10 = static_cast<uint8_t>(ApplyRop3(b.idx, 0, mask, 0, mask));
    const uint8_t t11 = static_cast<uint8_t>(ApplyRop3(b.idx, 0, mask, mask, mask));
    const auto word = [](uint8_t t) { return t ? ~uint64_t{0} : uint64_t{0}; };
    const uint64_t w00 = word(t00), w01 = word(t01), w10 = word(t10), w11 = word(t11);
    const int32_t bytes = surf->Bpp() / 8;
    const int32_t off = b.sx0 - b.dx0;  // source x of destination x is x + off
    for (const Band& band : b.area.Bands())
        for (int32_t py = band.y0; py < band.y1; ++py) {
            const int32_t sy = b.sy0 + (py - b.dy0);
            if (sy < 0 || sy >= ss->Height())
                continue;
            const uint8_t* srow = ss->Row(sy);
            uint8_t* drow = surf->Row(py);
            for (const Span& sp : band.spans) {
                const int32_t a = std::max(sp.x0, -off), e = std::min(sp.x1, ss->Width() - off);
                if (a >= e)
                    continue;
                surf->MarkChanged(a, py, e, py + 1);
                const uint8_t* s = srow + static_cast<ptrdiff_t>(a + off) * bytes;
                uint8_t* d = drow + static_cast<ptrdiff_t>(a) * bytes;
                size_t n = static_cast<size_t>(e - a) * static_cast<size_t>(bytes);
                // Eight bytes at a time, then the rest.
                for (; n >= 8; n -= 8, s += 8, d += 8) {
                    uint64_t sv, dv;
                    std::memcpy(&sv, s, 8);
                    std::memcpy(&dv, d, 8);
                    const uint64_t r = (sv & dv & w11) | (sv & ~dv & w10) | (~sv & dv & w01) | (~sv & ~dv & w00);
                    std::memcpy(d, &r, 8);
                }
                for (; n > 0; --n, ++s, ++d) {
                    const uint8_t sv = *s, dv = *d;
                    *d = static_cast<uint8_t>((sv & dv & t11) | (sv & ~dv & t10) | (~sv & dv & t01) | (~sv & ~dv & t00));
                }
            }
        }
    return true;
}

// What one source value and one brush pixel do to a destination pixel d: (d & keep) ^ flip.
// Every ternary operation is bitwise, so its result for fixed P and S is fixed by its value
// at D = 0 (flip) and at D = all ones.
struct MaskOp {
    uint32_t keep, flip;  // no initialisers: a table of them is made for every blit
    bool Identity(uint32_t mask) const { return keep == mask && flip == 0; }
};

MaskOp MaskOpFor(unsigned idx, uint32_t p, uint32_t s, uint32_t mask)
{
    const uint32_t ones = ApplyRop3(idx, p, s, mask, mask), zeros = ApplyRop3(idx, p, s, 0, mask);
    return MaskOp{ones ^ zeros, zeros};
}

// One destination pixel of a byte-sized or 4-bit row under an operation.
inline void ApplyMaskOp(uint8_t* row, int bpp, int32_t x, const MaskOp& o)
{
    if (bpp == 24) {
        uint8_t* d = row + static_cast<ptrdiff_t>(x) * 3;
        if (o.keep == 0) {
            d[0] = static_cast<uint8_t>(o.flip >> 16);
            d[1] = static_cast<uint8_t>(o.flip >> 8);
            d[2] = static_cast<uint8_t>(o.flip);
            return;
        }
        d[0] = static_cast<uint8_t>((d[0] & (o.keep >> 16)) ^ (o.flip >> 16));
        d[1] = static_cast<uint8_t>((d[1] & (o.keep >> 8)) ^ (o.flip >> 8));
        d[2] = static_cast<uint8_t>((d[2] & o.keep) ^ o.flip);
    } else if (bpp == 8) {
        row[x] = static_cast<uint8_t>((row[x] & o.keep) ^ o.flip);
    } else {
        uint8_t& d = row[x >> 1];
        const unsigned shift = (x & 1) ? 0 : 4;
        const unsigned v = (((d >> shift) & o.keep) ^ o.flip) & 0x0F;
        d = static_cast<uint8_t>((d & ~(0x0F << shift)) | (v << shift));
    }
}

inline unsigned BitAt(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }

// Calls fill(x0, x1) for each run of destination pixels in [a, e) whose source bit (at x + off
// in a row of rowBytes bytes) has the value: up to 57 bits at a time, the runs found by
// counting leading zeros and ones.
template <class Fill>
void FillRuns(const uint8_t* srow, int32_t rowBytes, int32_t off, int32_t a, int32_t e, bool value, Fill fill)
{
    int32_t start = -1;  // where the open run began
    for (int32_t x = a; x < e;) {
        const int32_t sx = x + off, first = sx >> 3;
        const int phase = sx & 7, n = std::min<int32_t>(64 - 7, e - x);
        // The source bytes under [x, x + n), most significant first, then the bits before x
        // shifted out and those past x + n cleared.
        uint64_t word = 0;
        const int32_t last = std::min<int32_t>((sx + n - 1) >> 3, rowBytes - 1);
        for (int32_t i = first; i <= last; ++i)
            word |= static_cast<uint64_t>(srow[i]) << (56 - 8 * (i - first));
        word <<= phase;
        if (!value)
            word = ~word;
        word &= ~uint64_t(0) << (64 - n);
        int i = 0;
        while (i < n) {
            if (word >> 63) {
                const int ones = std::min(std::countl_one(word), n - i);
                if (start < 0)
                    start = x + i;
                i += ones;
                word = ones < 64 ? word << ones : 0;
            } else {
                if (start >= 0)
                    fill(start, x + i);
                start = -1;
                const int zeros = std::min(word ? std::countl_zero(word) : 64, n - i);
                i += zeros;
                word = zeros < 64 ? word << zeros : 0;
            }
        }
        x += n;
    }
    if (start >= 0)
        fill(start, e);
}

// Pixels [x0, x1) of a byte-sized row set to a value.
inline void FillConstant(uint8_t* row, int bpp, int32_t x0, int32_t x1, uint32_t v)
{
    if (bpp == 8) {
        std::memset(row + x0, static_cast<int>(v & 0xFF), static_cast<size_t>(x1 - x0));
        return;
    }
    uint8_t* d = row + static_cast<ptrdiff_t>(x0) * 3;
    const auto b0 = static_cast<uint8_t>(v >> 16), b1 = static_cast<uint8_t>(v >> 8), b2 = static_cast<uint8_t>(v);
    const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
    if (b0 == b1 && b1 == b2 && bytes >= 8) {
        // Eight bytes at a time, the last eight overlapping what came before.
        const uint64_t eight = 0x0101010101010101ull * b0;
        for (size_t i = 0; i + 8 < bytes; i += 8)
            std::memcpy(d + i, &eight, 8);
        std::memcpy(d + bytes - 8, &eight, 8);
        return;
    }
    for (int32_t n = x1 - x0; n > 0; --n, d += 3)
        d[0] = b0, d[1] = b1, d[2] = b2;
}

// The mask road's blits where each source value either leaves the destination or stores one
// pixel value (the inks of glyphs): runs of one value are filled whole. A function of its
// own, so that its row loop keeps its values in registers.
__attribute__((noinline)) void ConstantRuns(const Blit& b, bool fill0, uint32_t pixel0, bool fill1, uint32_t pixel1)
{
    Surface* surf = b.surf;
    const Surface* ss = b.ss;
    const int bpp = surf->Bpp();
    const int32_t off = b.sx0 - b.dx0;  // source x of destination x is x + off
    const int32_t lo = -off, hi = ss->Width() - off;
    const int32_t sourceRowBytes = (ss->Width() + 7) / 8;
    for (const Band& band : b.area.Bands())
        for (int32_t py = band.y0; py < band.y1; ++py) {
            const int32_t sy = b.sy0 + (py - b.dy0);
            if (sy < 0 || sy >= ss->Height())
                continue;
            const uint8_t* srow = ss->Row(sy);
            uint8_t* drow = surf->Row(py);
            for (const Span& sp : band.spans) {
                const int32_t a = std::max(sp.x0, lo), e = std::min(sp.x1, hi);
                if (a >= e)
                    continue;
                surf->MarkChanged(a, py, e, py + 1);
                if (fill0)
                    FillRuns(srow, sourceRowBytes, off, a, e, false,
                             [&](int32_t x0, int32_t x1) { FillConstant(drow, bpp, x0, x1, pixel0); });
                if (fill1)
                    FillRuns(srow, sourceRowBytes, off, a, e, true,
                             [&](int32_t x0, int32_t x1) { FillConstant(drow, bpp, x0, x1, pixel1); });
            }
        }
}

// Unstretched blits of a one-bit source, the road of glyph masks: the operation is worked out
// once for each source value and brush pixel, and runs of source bytes that leave the
// destination alone are stepped over whole.
bool MaskRoad(Blit& b)
{
    Surface* surf = b.surf;
    const Surface* ss = b.ss;
    const int bpp = surf->Bpp();
    if (!b.usesSrc || !test_switches::MaskBlitRoadOn() || ss->Bpp() != 1 || b.mirrorX || b.mirrorY ||
        b.sw != b.dw || b.sh != b.dh)
        return false;
    if (b.usesPat && b.brush.null)
        return true;  // a null brush draws nothing where the operation needs it
    const uint32_t mask = b.mask;
    const BrushSampler& brush = b.brush;
    // The brush as a grid of pixels (one for a solid brush or none); a transparent gap keeps
    // the destination.
    const bool patterned = b.usesPat && !brush.solid;
    const int bw = patterned ? brush.width : 1, bh = patterned ? brush.height : 1;
    const uint32_t s0 = (*b.conv)(0), s1 = (*b.conv)(1);
    std::array<MaskOp, 64> ops0, ops1;
    for (int k = 0; k < bw * bh; ++k) {
        const size_t i = static_cast<size_t>(k);
        uint32_t p = b.usesPat && brush.solid ? brush.solidPixel : 0;
        if (patterned && !brush.opaque[i]) {
            ops0[i] = ops1[i] = MaskOp{mask, 0};
            continue;
        }
        if (patterned)
            p = brush.pixels[i];
        ops0[i] = MaskOpFor(b.idx, p, s0, mask);
        ops1[i] = MaskOpFor(b.idx, p, s1, mask);
    }
    const bool skip0 = !patterned && ops0[0].Identity(mask), skip1 = !patterned && ops1[0].Identity(mask);
    const int32_t off = b.sx0 - b.dx0;  // source x of destination x is x + off
    const int32_t lo = -off, hi = ss->Width() - off;
    if (!patterned && (bpp == 24 || bpp == 8) && (skip0 || ops0[0].keep == 0) && (skip1 || ops1[0].keep == 0)) {
        ConstantRuns(b, !skip0, ops0[0].flip, !skip1, ops1[0].flip);
        return true;
    }
    for (const Band& band : b.area.Bands())
        for (int32_t py = band.y0; py < band.y1; ++py) {
            const int32_t sy = b.sy0 + (py - b.dy0);
            if (sy < 0 || sy >= ss->Height())
                continue;
            const uint8_t* srow = ss->Row(sy);
            uint8_t* drow = surf->Row(py);
            const size_t rowBase =
                patterned ? static_cast<size_t>(((py - brush.orgY) % bh + bh) % bh) * static_cast<size_t>(bw) : 0;
            const MaskOp* row0 = ops0.data() + rowBase;
            const MaskOp* row1 = ops1.data() + rowBase;
            for (const Span& sp : band.spans) {
                const int32_t a = std::max(sp.x0, lo), e = std::min(sp.x1, hi);
                if (a >= e)
                    continue;
                surf->MarkChanged(a, py, e, py + 1);
                int kx = patterned ? ((a - brush.orgX) % bw + bw) % bw : 0;
                if (bpp == 1) {
                    // Eight destination pixels at a time: the source byte under them, and the
                    // operations of each value as bit masks.
                    for (int32_t x = a; x < e;) {
                        const int32_t byteEnd = std::min<int32_t>(e, (x & ~7) + 8);
                        uint8_t s = 0, m = 0, k0 = 0, f0 = 0, k1 = 0, f1 = 0;
                        for (int32_t xx = x; xx < byteEnd; ++xx) {
                            const uint8_t bit = static_cast<uint8_t>(0x80 >> (xx & 7));
                            m |= bit;
                            if (BitAt(srow, xx + off))
                                s |= bit;
                            const MaskOp& o0 = row0[kx];
                            const MaskOp& o1 = row1[kx];
                            k0 |= o0.keep ? bit : 0, f0 |= o0.flip ? bit : 0;
                            k1 |= o1.keep ? bit : 0, f1 |= o1.flip ? bit : 0;
                            if (++kx == bw)
                                kx = 0;
                        }
                        uint8_t& d = drow[x >> 3];
                        const uint8_t r = static_cast<uint8_t>((s & ((d & k1) ^ f1)) | (~s & ((d & k0) ^ f0)));
                        d = static_cast<uint8_t>((r & m) | (d & ~m));
                        x = byteEnd;
                    }
                    continue;
                }
                if (!patterned) {
                    // A source byte at a time: only the pixels of a value that changes the
                    // destination are touched, a constant result stored without reading.
                    for (int32_t x = a; x < e;) {
                        const int32_t sx = x + off;
                        const int phase = sx & 7, n = std::min<int32_t>(8 - phase, e - x);
                        const unsigned in = (0xFFu << (8 - n)) & 0xFFu;
                        const unsigned ones = (static_cast<unsigned>(srow[sx >> 3]) << phase) & in;
                        // Eight pixels of one value whose result is constant (the opaque
                        // parts of a picture's mask) are stored whole.
                        const MaskOp* whole = n != 8 || (bpp != 8 && bpp != 24) ? nullptr
                                              : ones == 0                      ? &ops0[0]
                                              : ones == in                     ? &ops1[0]
                                                                               : nullptr;
                        if (whole && whole->keep == 0) {
                            if (bpp == 8) {
                                std::memset(drow + x, static_cast<int>(whole->flip & 0xFF), 8);
                            } else {
                                uint8_t* d = drow + static_cast<ptrdiff_t>(x) * 3;
                                for (int i = 0; i < 8; ++i, d += 3) {
                                    d[0] = static_cast<uint8_t>(whole->flip >> 16);
                                    d[1] = static_cast<uint8_t>(whole->flip >> 8);
                                    d[2] = static_cast<uint8_t>(whole->flip);
                                }
                            }
                            x += n;
                            continue;
                        }
                        if (!skip1)
                            for (unsigned m = ones; m;) {
                                const int i = std::countl_zero(static_cast<uint8_t>(m));
                                m &= ~(0x80u >> i);
                                ApplyMaskOp(drow, bpp, x + i, ops1[0]);
                            }
                        if (!skip0)
                            for (unsigned m = ~ones & in; m;) {
                                const int i = std::countl_zero(static_cast<uint8_t>(m));
                                m &= ~(0x80u >> i);
                                ApplyMaskOp(drow, bpp, x + i, ops0[0]);
                            }
                        x += n;
                    }
                    continue;
                }
                for (int32_t x = a; x < e; ++x) {
                    const MaskOp& o = BitAt(srow, x + off) ? row1[kx] : row0[kx];
                    if (++kx == bw)
                        kx = 0;
                    if (!o.Identity(mask))
                        ApplyMaskOp(drow, bpp, x, o);
                }
            }
        }
    return true;
}

// Any operation, pixel by pixel.
bool PixelRoad(Blit& b)
{
    Surface* surf = b.surf;
    const Surface* ss = b.ss;
    const bool usesSrc = b.usesSrc, usesPat = b.usesPat, combine = b.combine;
    const unsigned idx = b.idx;
    const uint32_t mask = b.mask;
    const int mode = b.mode;
    const int32_t dx0 = b.dx0, dw = b.dw, dy0 = b.dy0, dh = b.dh, sx0 = b.sx0, sw = b.sw, sy0 = b.sy0, sh = b.sh;
    const bool mirrorX = b.mirrorX, mirrorY = b.mirrorY;
    const BrushSampler& brush = b.brush;
    const int32_t srcW = ss ? ss->Width() : 0, srcH = ss ? ss->Height() : 0;
    for (const Band& band : b.area.Bands())
        for (int32_t py = band.y0; py < band.y1; ++py) {
            int64_t ya = 0, yb = 0;
            if (usesSrc) {
                SourceRange(combine, py - dy0, sh, dh, mirrorY, ya, yb);
                ya += sy0;
                yb += sy0;
                if (ya < 0 || yb > srcH)
                    continue;
            }
            for (const Span& sp : band.spans)
                for (int32_t px = sp.x0; px < sp.x1; ++px) {
                    uint32_t s = 0, p = 0;
                    if (usesSrc) {
                        int64_t xa, xb;
                        SourceRange(combine, px - dx0, sw, dw, mirrorX, xa, xb);
                        xa += sx0;
                        xb += sx0;
                        if (xa < 0 || xb > srcW)
                            continue;
                        s = (*b.conv)(ss->Get(static_cast<int32_t>(xa), static_cast<int32_t>(ya)));
                        if (xb - xa > 1 || yb - ya > 1)
                            for (int64_t yy = ya; yy < yb; ++yy)
                                for (int64_t xx = xa; xx < xb; ++xx) {
                                    uint32_t v = (*b.conv)(ss->Get(static_cast<int32_t>(xx), static_cast<int32_t>(yy)));
                                    s = mode == BLACKONWHITE ? (s & v) : (s | v);
                                }
                    }
                    if (usesPat) {
                        if (brush.null)
                            continue;
                        if (!brush.Sample(px, py, p))
                            continue;
                    }
                    surf->Set(px, py, ApplyRop3(idx, p, s, surf->Get(px, py), mask));
                }
        }
    return true;
}

constexpr Road kRoads[] = {SolidRoad, BrushRowRoad, CopyRoad, StretchCopyRoad, SourceRopRoad, MaskRoad, PixelRoad};

}  // namespace

bool StretchToSurface(DeviceContext& dst, int32_t x, int32_t y, int32_t width, int32_t height, const BlitSource* src,
                      DWORD rop)
{
    Blit b;
    switch (Prepare(b, dst, x, y, width, height, src, rop)) {
    case Prepared::Failed: return false;
    case Prepared::Nothing: return true;
    case Prepared::Ready: break;
    }
    for (Road road : kRoads)
        if (road(b))
            return true;
    return true;
}

// ---- DIB headers ----

int DibColorEntries(const BITMAPINFOHEADER& h)
{
    if (h.biClrUsed)
        return static_cast<int>(std::min<DWORD>(h.biClrUsed, 256));
    return h.biBitCount <= 8 ? (1 << h.biBitCount) : 0;
}

bool ParseDibHeader(const void* info, UINT usage, DeviceContext* dc, DibView& out)
{
    if (!info)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(info);
    DWORD size;
    std::memcpy(&size, p, 4);
    int32_t w, h;
    int bpp;
    size_t entrySize;
    int entries;
    if (size == 12) {
        BITMAPCOREHEADER c;
        std::memcpy(&c, p, sizeof c);
        w = c.bcWidth;
        h = c.bcHeight;
        bpp = c.bcBitCount;
        if (c.bcPlanes != 1)
            return false;
        entrySize = 3;
        entries = bpp <= 8 ? (1 << bpp) : 0;
    } else if (size == 40 || size == 36 || size > 40) {
        BITMAPINFOHEADER hd;
        std::memcpy(&hd, p, size == 36 ? 36 : 40);
        if (size == 36)
            size = 40;
        if (hd.biCompression != BI_RGB || hd.biPlanes != 1)
            return false;
        w = hd.biWidth;
        h = hd.biHeight;
        bpp = hd.biBitCount;
        entrySize = 4;
        entries = DibColorEntries(hd);
    } else {
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24)
        return false;
    if (w <= 0 || h == 0 || h == INT32_MIN)
        return false;
    out.bottomUp = h > 0;
    out.width = w;
    out.height = h > 0 ? h : -h;
    if (out.width > Surface::kMaxSide || out.height > Surface::kMaxSide)
        return false;
    out.bpp = bpp;
    out.stride = Surface::StrideFor(w, bpp, 4);
    if (static_cast<int64_t>(out.stride) * out.height > Surface::kMaxBytes)
        return false;
    out.colors.clear();
    const uint8_t* table = p + size;
    if (usage == DIB_PAL_COLORS && size != 12) {
        entrySize = 2;
        auto* pal = dc ? Lookup<PaletteObject>(dc->State().palette.value, ObjKind::Palette) : nullptr;
        for (int i = 0; i < entries; ++i) {
            WORD ix;
            std::memcpy(&ix, table + 2 * i, 2);
            RGBQUAD q;
            if (pal && ix < pal->entries.size())
                q = RGBQUAD{pal->entries[ix].peBlue, pal->entries[ix].peGreen, pal->entries[ix].peRed, 0};
            out.colors.push_back(q);
        }
    } else {
        for (int i = 0; i < entries; ++i) {
            const uint8_t* e = table + entrySize * static_cast<size_t>(i);
            out.colors.push_back(RGBQUAD{e[0], e[1], e[2], 0});
        }
    }
    // A table shorter than the depth's: missing entries are black.
    if (bpp <= 8)
        out.colors.resize(static_cast<size_t>(1) << bpp);
    out.headerAndColors = size + entrySize * static_cast<size_t>(entries);
    return true;
}

bool ParsePackedDib(const void* packed, DibView& out, UINT usage, DeviceContext* dc)
{
    if (!ParseDibHeader(packed, usage, dc, out))
        return false;
    out.bits = static_cast<const uint8_t*>(packed) + out.headerAndColors;
    return true;
}

}  // namespace gdi

using namespace gdi;

namespace {

// The view's colour table moves to the surface (the callers are done with it).
bool SurfaceOverDib(DibView& v, const void* bits, int32_t rows, Surface& s)
{
    if (!bits)
        return false;
    if (!s.Attach(v.width, rows, v.bpp, static_cast<uint8_t*>(const_cast<void*>(bits)), v.stride, v.bottomUp))
        return false;
    s.Colors() = std::move(v.colors);
    return true;
}

HBITMAP NewBitmap(int32_t w, int32_t h, int bpp)
{
    auto bmp = std::make_unique<BitmapObject>();
    if (!bmp->surface.Allocate(w, h, bpp, 2))
        return HBITMAP();
    return HBITMAP(ObjectTable::Instance().Add(std::move(bmp)));
}

BitmapObject* Bmp(HBITMAP h) { return Lookup<BitmapObject>(h.value, ObjKind::Bitmap); }

// Builds a packed 24-bit DIB of a surface rectangle, for recording blits.
std::vector<uint8_t> PackedDibOf(const Surface& s, int32_t x, int32_t y, int32_t w, int32_t h)
{
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    int32_t stride = Surface::StrideFor(w, 24, 4);
    hd.biSizeImage = static_cast<DWORD>(stride * h);
    std::vector<uint8_t> out(40 + hd.biSizeImage);
    std::memcpy(out.data(), &hd, 40);
    Surface dib;
    dib.Attach(w, h, 24, out.data() + 40, stride, true);
    // Only the part over the surface is copied: the rest stays black (zero), and a rectangle
    // from damaged input may be far larger than the surface.
    int64_t c0 = std::max<int64_t>(0, -int64_t{x}), c1 = std::min<int64_t>(w, int64_t{s.Width()} - x);
    int64_t r0 = std::max<int64_t>(0, -int64_t{y}), r1 = std::min<int64_t>(h, int64_t{s.Height()} - y);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c)
            dib.Set(static_cast<int32_t>(c), static_cast<int32_t>(r),
                    s.ToColor(s.Get(static_cast<int32_t>(x + c), static_cast<int32_t>(y + r))));
    return out;
}

BOOL DoStretchBlt(HDC hdc, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    unsigned idx = (rop >> 16) & 0xFF;
    bool usesSrc = Rop3UsesSource(idx);
    DeviceContext* sdc = usesSrc ? LookupDC(hsrc) : nullptr;
    if (usesSrc && (!sdc || !sdc->Target()))
        return FALSE;
    BlitSource src;
    if (sdc) {
        POINT a = sdc->ToDevice(xs, ys), c = sdc->ToDevice(xs + ws, ys + hs);
        src.surface = sdc->Target();
        src.dc = sdc;
        src.x = a.x + sdc->Origin().x;
        src.y = a.y + sdc->Origin().y;
        src.width = c.x - a.x;
        src.height = c.y - a.y;
    }
    if (auto* rec = dc->Recorder()) {
        if (!usesSrc)
            return rec->Record(META_PATBLT,
                               std::vector<int16_t>{W(LOWORD(rop)), W(HIWORD(rop)), W(h), W(w), W(y), W(x)})
                       ? TRUE
                       : FALSE;
        int32_t fx, fw, fy, fh;
        bool bx, by;
        Extent(src.x, src.width, fx, fw, bx);
        Extent(src.y, src.height, fy, fh, by);
        // A DIB larger than playback takes would be recorded for nothing (and its size would
        // not fit the header's 32 bits).
        if (fw > Surface::kMaxSide || fh > Surface::kMaxSide ||
            static_cast<int64_t>(Surface::StrideFor(fw, 24, 4)) * fh > Surface::kMaxBytes)
            return FALSE;
        std::vector<uint8_t> dib = PackedDibOf(*src.surface, fx, fy, fw, fh);
        int16_t sw16 = W(bx ? -fw : fw), sh16 = W(by ? -fh : fh);
        int16_t p[] = {W(LOWORD(rop)),     W(HIWORD(rop)), sh16, sw16, W(by ? fh - 1 : 0),
                       W(bx ? fw - 1 : 0), W(h),           W(w), W(y), W(x)};
        return rec->RecordDib(META_DIBSTRETCHBLT, p, dib) ? TRUE : FALSE;
    }
    POINT a = dc->ToDevice(x, y), c = dc->ToDevice(x + w, y + h);
    return StretchToSurface(*dc, a.x, a.y, c.x - a.x, c.y - a.y, sdc ? &src : nullptr, rop) ? TRUE : FALSE;
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    if (Rop3UsesSource((rop >> 16) & 0xFF))
        return FALSE;
    return DoStretchBlt(hdc, x, y, w, h, HDC(), 0, 0, 0, 0, rop);
}

BOOL BitBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop)
{
    return DoStretchBlt(hdc, x, y, w, h, src, xs, ys, w, h, rop);
}

BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop)
{
    return DoStretchBlt(hdc, x, y, w, h, src, xs, ys, ws, hs, rop);
}

// ---- Device bitmaps ----

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits)
{
    int depth = static_cast<int>(planes * bpp);  // planes of one bit make one packed pixel
    if (planes == 0 || w < 0 || h < 0)
        return HBITMAP();
    if (w == 0 || h == 0) {
        w = 1;
        h = 1;
        depth = 1;
    }
    HBITMAP hb = NewBitmap(w, h, depth);
    if (hb && bits)
        SetBitmapBits(hb, static_cast<DWORD>(Bmp(hb)->surface.ByteSize()), bits);
    return hb;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm)
{
    if (!bm)
        return HBITMAP();
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || w < 0 || h < 0)
        return HBITMAP();
    int bpp;
    if (dc->DcType() == DcKind::Memory) {
        // Compatible with what the memory context holds: a monochrome bitmap stays monochrome.
        Surface* s = dc->Target();
        bpp = s ? s->Bpp() : 1;
    } else if (Surface* s = dc->Target()) {
        bpp = s->Bpp();
    } else {
        bpp = Screen().Bpp();
    }
    if (w == 0 || h == 0)
        return CreateBitmap(0, 0, 1, 1, nullptr);
    HBITMAP hb = NewBitmap(w, h, bpp);
    if (hb && bpp <= 8 && bpp > 1) {
        if (Surface* s = dc->Target())
            Bmp(hb)->surface.Colors() = s->Colors();
    }
    return hb;
}

LONG GetBitmapBits(HBITMAP hb, LONG count, void* bits)
{
    BitmapObject* b = Bmp(hb);
    if (!b || !bits || count <= 0)
        return 0;
    size_t n = std::min<size_t>(static_cast<size_t>(count), b->surface.ByteSize());
    std::memcpy(bits, b->surface.Bits(), n);
    return static_cast<LONG>(n);
}

LONG SetBitmapBits(HBITMAP hb, DWORD count, const void* bits)
{
    BitmapObject* b = Bmp(hb);
    if (!b || !bits)
        return 0;
    size_t n = std::min<size_t>(count, b->surface.ByteSize());
    std::memcpy(b->surface.Bits(), bits, n);
    return static_cast<LONG>(n);
}

namespace {

// Copies DIB rows [start, start + count) (counted from the bottom for bottom-up
// DIBs) into the bitmap, converting colours.
int CopyDibToBitmap(BitmapObject& b, DibView& v, const void* bits, UINT start, UINT count)
{
    Surface& s = b.surface;
    if (start >= static_cast<UINT>(v.height))
        return 0;
    count = std::min<UINT>(count, static_cast<UINT>(v.height) - start);
    Surface src;
    if (!SurfaceOverDib(v, bits, static_cast<int32_t>(count), src))
        return 0;
    std::vector<uint32_t> lut;
    if (v.bpp <= 8)
        for (const RGBQUAD& q : src.Colors())
            lut.push_back(s.FromColor(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue)));
    for (UINT r = 0; r < count; ++r) {
        // Row r of the partial buffer, in top-down order of the whole picture.
        int32_t srcRow = static_cast<int32_t>(r);
        int32_t y = v.bottomUp ? v.height - 1 - static_cast<int32_t>(start) - (static_cast<int32_t>(count) - 1 - srcRow)
                               : static_cast<int32_t>(start) + srcRow;
        if (y < 0 || y >= s.Height())
            continue;
        for (int32_t x = 0; x < std::min(v.width, s.Width()); ++x) {
            uint32_t p = src.Get(x, srcRow);
            s.Set(x, y, v.bpp <= 8 ? (p < lut.size() ? lut[p] : 0) : s.FromColor(p));
        }
    }
    return static_cast<int>(count);
}

}  // namespace

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    DeviceContext* dc = LookupDC(hdc);
    DibView hv;
    if (!header || !ParseDibHeader(header, DIB_RGB_COLORS, nullptr, hv))
        return HBITMAP();
    int bpp = Screen().Bpp();
    if (dc && dc->Target())
        bpp = dc->Target()->Bpp();
    HBITMAP hb = NewBitmap(hv.width, hv.height, bpp);
    if (!hb)
        return hb;
    if (bpp > 1 && bpp <= 8 && dc && dc->Target())
        Bmp(hb)->surface.Colors() = dc->Target()->Colors();
    if ((init & CBM_INIT) && bits && info) {
        DibView v;
        if (!ParseDibHeader(info, usage, dc, v)) {
            DeleteObject(hb);
            return HBITMAP();
        }
        CopyDibToBitmap(*Bmp(hb), v, bits, 0, static_cast<UINT>(v.height));
    }
    return hb;
}

int SetDIBits(HDC hdc, HBITMAP hb, UINT start, UINT count, const void* bits, const BITMAPINFO* info, UINT usage)
{
    BitmapObject* b = Bmp(hb);
    DibView v;
    if (!b || !bits || !ParseDibHeader(info, usage, LookupDC(hdc), v))
        return 0;
    return CopyDibToBitmap(*b, v, bits, start, count);
}

int GetDIBits(HDC hdc, HBITMAP hb, UINT start, UINT count, void* bits, BITMAPINFO* info, UINT usage)
{
    BitmapObject* b = Bmp(hb);
    if (!b || !info || ShouldFail("getdibits"))
        return 0;
    const Surface& s = b->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < 12)
        return 0;
    if (h.biBitCount == 0) {
        // Only the description is wanted.
        h.biSize = 40;
        h.biWidth = s.Width();
        h.biHeight = s.Height();
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(s.Bpp());
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(Surface::StrideFor(s.Width(), s.Bpp(), 4) * s.Height());
        return s.Height();
    }
    int bpp = h.biBitCount;
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || h.biCompression != BI_RGB)
        return 0;
    if (h.biWidth != s.Width() || (h.biHeight != s.Height() && h.biHeight != -s.Height())) {
        h.biWidth = s.Width();
        h.biHeight = s.Height();
    }
    h.biPlanes = 1;
    h.biSizeImage = static_cast<DWORD>(Surface::StrideFor(s.Width(), bpp, 4) * s.Height());
    // Colour table: the bitmap's own colours at the same depth, else the depth's defaults.
    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        if (s.Bpp() == bpp && !s.Colors().empty())
            table = s.Colors();
        else
            table = DefaultColors(bpp);
        table.resize(static_cast<size_t>(1) << bpp);
        h.biClrUsed = 0;
        if (usage == DIB_PAL_COLORS) {
            auto* idx = reinterpret_cast<uint16_t*>(info->bmiColors);
            for (size_t i = 0; i < table.size(); ++i)
                idx[i] = static_cast<uint16_t>(i);
        } else {
            std::memcpy(info->bmiColors, table.data(), table.size() * sizeof(RGBQUAD));
        }
    }
    if (!bits)
        return s.Height();
    bool bottomUp = h.biHeight > 0;
    if (start >= static_cast<UINT>(s.Height()))
        return 0;
    count = std::min<UINT>(count, static_cast<UINT>(s.Height()) - start);
    Surface dib;
    int32_t stride = Surface::StrideFor(s.Width(), bpp, 4);
    dib.Attach(s.Width(), static_cast<int32_t>(count), bpp, static_cast<uint8_t*>(bits), stride, bottomUp);
    std::memset(bits, 0, static_cast<size_t>(stride) * count);
    bool monoDdb = s.IsMono() && !s.HasOwnColors();
    bool sameTable = s.Bpp() == bpp && s.Colors().size() == table.size() &&
                     std::equal(table.begin(), table.end(), s.Colors().begin(), [](const RGBQUAD& a, const RGBQUAD& b) {
                         return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
                     });
    for (UINT r = 0; r < count; ++r) {
        int32_t y = bottomUp ? s.Height() - 1 - static_cast<int32_t>(start) -
                                   (static_cast<int32_t>(count) - 1 - static_cast<int32_t>(r))
                             : static_cast<int32_t>(start) + static_cast<int32_t>(r);
        for (int32_t x = 0; x < s.Width(); ++x) {
            uint32_t p = s.Get(x, y);
            uint32_t out;
            if (bpp == s.Bpp() && (bpp == 24 || monoDdb || sameTable))
                out = p;
            else {
                COLORREF c = s.ToColor(p);
                out = bpp == 24 ? c : NearestIndex(table.data(), table.size(), c);
            }
            dib.Set(x, static_cast<int32_t>(r), out);
        }
    }
    return static_cast<int>(count);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, int w, int h, int xSrc, int ySrc, UINT start, UINT count,
                      const void* bits, const BITMAPINFO* info, UINT usage)
{
    DeviceContext* dc = LookupDC(hdc);
    DibView v;
    if (!dc || !bits || !ParseDibHeader(info, usage, dc, v))
        return 0;
    if (start >= static_cast<UINT>(v.height))
        return 0;
    // The buffer holds at most the rows the DIB has from start on.
    count = std::min<UINT>(count, static_cast<UINT>(v.height) - start);
    if (auto* rec = dc->Recorder()) {
        size_t bitsSize = static_cast<size_t>(v.stride) * count;
        std::vector<uint8_t> dib(v.headerAndColors + bitsSize);
        std::memcpy(dib.data(), info, v.headerAndColors);
        std::memcpy(dib.data() + v.headerAndColors, bits, bitsSize);
        int16_t p[] = {W(usage), W(count), W(start), W(ySrc), W(xSrc), W(h), W(w), W(yDest), W(xDest)};
        return rec->RecordDib(META_SETDIBTODEV, p, dib) ? static_cast<int>(count) : 0;
    }
    Surface src;
    if (!SurfaceOverDib(v, bits, static_cast<int32_t>(count), src))
        return 0;
    // Source rows are counted from the bottom of the whole DIB; the buffer holds
    // rows start .. start + count - 1 of it.
    BlitSource bs;
    bs.surface = &src;
    bs.x = xSrc;
    if (v.bottomUp)
        bs.y = static_cast<int32_t>(count) - (ySrc - static_cast<int32_t>(start)) - h;
    else
        bs.y = ySrc - static_cast<int32_t>(start);
    bs.width = w;
    bs.height = h;
    POINT d = dc->ToDevice(xDest, yDest);
    StretchToSurface(*dc, d.x, d.y, w, h, &bs, SRCCOPY);
    return static_cast<int>(count);
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int dw, int dh, int xSrc, int ySrc, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop)
{
    DeviceContext* dc = LookupDC(hdc);
    DibView v;
    if (!dc || !bits || !ParseDibHeader(info, usage, dc, v))
        return 0;
    if (auto* rec = dc->Recorder()) {
        size_t bitsSize = static_cast<size_t>(v.stride) * static_cast<size_t>(v.height);
        std::vector<uint8_t> dib(v.headerAndColors + bitsSize);
        std::memcpy(dib.data(), info, v.headerAndColors);
        std::memcpy(dib.data() + v.headerAndColors, bits, bitsSize);
        int16_t p[] = {W(LOWORD(rop)), W(HIWORD(rop)), W(usage), W(sh),    W(sw),   W(ySrc),
                       W(xSrc),        W(dh),          W(dw),    W(yDest), W(xDest)};
        return rec->RecordDib(META_STRETCHDIB, p, dib) ? v.height : 0;
    }
    Surface src;
    if (!SurfaceOverDib(v, bits, v.height, src))
        return 0;
    BlitSource bs;
    bs.surface = &src;
    bs.x = xSrc;
    // The source rectangle's y counts from the bottom row of a bottom-up DIB.
    bs.y = v.bottomUp ? v.height - ySrc - sh : ySrc;
    bs.width = sw;
    bs.height = sh;
    if (sh < 0 && v.bottomUp)
        bs.y = v.height - ySrc - 1;  // a mirrored source starts at its bottom row
    if (sh < 0 && v.bottomUp)
        bs.height = sh;
    POINT a = dc->ToDevice(xDest, yDest), c = dc->ToDevice(xDest + dw, yDest + dh);
    StretchToSurface(*dc, a.x, a.y, c.x - a.x, c.y - a.y, &bs, rop);
    return v.height;
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage)
{
    DibView v;
    if (!packedDib || !ParsePackedDib(packedDib, v, usage, nullptr))
        return HBRUSH();
    auto brush = std::make_unique<BrushObject>();
    brush->style = BS_DIBPATTERN;
    brush->dibUsage = usage;
    if (usage == DIB_PAL_COLORS && v.bpp <= 8) {
        // The table holds palette indexes, looked up in the context's palette when drawn.
        const uint8_t* p = static_cast<const uint8_t*>(packedDib);
        DWORD size;
        std::memcpy(&size, p, 4);
        size_t entries = (v.headerAndColors - size) / 2;
        brush->paletteIndexes.resize(entries);
        std::memcpy(brush->paletteIndexes.data(), p + size, entries * 2);
    }
    int32_t w = std::min(v.width, 8), h = std::min(v.height, 8);
    Surface src;
    if (!SurfaceOverDib(v, v.bits, v.height, src))
        return HBRUSH();
    brush->pattern = std::make_unique<Surface>();
    if (!brush->pattern->Allocate(w, h, v.bpp))
        return HBRUSH();
    brush->pattern->Colors() = src.Colors();
    brush->pattern->SetOwnColors(true);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            brush->pattern->Set(x, y, src.Get(x, y));
    return HBRUSH(ObjectTable::Instance().Add(std::move(brush)));
}

HBRUSH CreateDIBPatternBrush(HGLOBAL packedDib, UINT usage)
{
    const void* p = GlobalLock(packedDib);
    if (!p)
        return HBRUSH();
    HBRUSH b = CreateDIBPatternBrushPt(p, usage);
    GlobalUnlock(packedDib);
    return b;
}
