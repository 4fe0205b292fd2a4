// The drawing calls: lines, shapes, fills and pixels, with the old platform's pixel rules.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

#include "platform/gdi/raster.h"
#include "platform/gdi/polygonscan.h"
#include "platform/gdi/testswitches.h"
#include "platform/gdi/text.h"

namespace gdi {

namespace {

// Draws lines, shapes, polygons, arcs, regions and flood fills into a context's surface, or hands
// the call to the context's recorder when there is one. The public calls look up the context, map
// logical points to surface pixels and turn an outline into spans of rows. Plain copies inside a
// single clip rectangle write those spans straight away; other cases build a Region that PaintArea
// or PaintAreaColor clips and combines with the destination. Brushes become a BrushSampler first,
// then whole lines of pixels. Spans and boxes are half open, so x1 and bottom are not part of
// them.
int16_t W(LONG v) { return static_cast<int16_t>(v); }

// Tells whether a hatch line covers cell (x, y) of the 8 by 8 pattern, both from 0 to 7. An
// unknown style has no lines, which leaves only the background.
bool HatchBit(int style, int x, int y)
{
    switch (style) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 0 || y == 0;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
    }
}

}  // namespace

// Resolves a brush into pixel values of the target surface, using the context's colours at this
// moment; make it again after a colour, mode or origin changes. The result is null for a missing
// brush, a missing surface or BS_NULL, and callers must test that before painting.
BrushSampler MakeBrushSampler(DeviceContext& dc, HBRUSH brush)
{
    BrushSampler s;
    auto* b = Lookup<BrushObject>(brush.value, ObjKind::Brush);
    Surface* surf = dc.Target();
    if (!b || !surf || b->style == BS_NULL)
        return s;
    s.null = false;
    // The context's origin is added because patterns are looked up by surface position, so the
    // pattern stays in step with the context wherever that lies on the surface.
    s.orgX = dc.State().brushOrg.x + dc.Origin().x;
    s.orgY = dc.State().brushOrg.y + dc.Origin().y;
    if (b->style == BS_SOLID) {
        s.solid = true;
        s.solidPixel = dc.PixelFor(b->color);
        return s;
    }
    if (b->style == BS_HATCHED) {
        uint32_t fg = dc.PixelFor(b->color), bg = dc.PixelFor(dc.State().bkColor);
        bool opaqueBk = dc.State().bkMode == OPAQUE;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = HatchBit(b->hatch, x, y);
                s.pixels[static_cast<size_t>(y * 8 + x)] = on ? fg : bg;
                // In transparent mode the cells between the hatch lines are marked as gaps and
                // leave the destination alone; in opaque mode they carry the background colour.
                s.opaque[static_cast<size_t>(y * 8 + x)] = on || opaqueBk;
            }
        return s;
    }
    const Surface* pat = b->pattern.get();
    if (!pat || pat->Width() <= 0 || pat->Height() <= 0) {
        s.null = true;
        return s;
    }
    s.width = pat->Width();
    s.height = pat->Height();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            uint32_t v = pat->Get(x, y);
            uint32_t p;
            // A monochrome pattern has no colours of its own: set bits take the background colour
            // and clear bits the text colour. Palette patterns go through their index table, and
            // an index beyond that table falls back to the bitmap's own colour.
            if (b->patternIsMonoDdb) {
                p = dc.PixelFor(v ? dc.State().bkColor : dc.State().textColor);
            } else if (b->dibUsage == DIB_PAL_COLORS && v < b->paletteIndexes.size()) {
                p = dc.PixelFor(PALETTEINDEX(b->paletteIndexes[v]));
            } else {
                p = dc.PixelFor(pat->ToColor(v));
            }
            s.pixels[static_cast<size_t>(y * s.width + x)] = p;
            s.opaque[static_cast<size_t>(y * s.width + x)] = true;
        }
    return s;
}

namespace {

// Switches for the faster roads. With g_brushRowRoad off, painting falls to the loops over single
// pixels; with g_directRows off, shapes and wide lines go through regions.
bool g_brushRowRoad = true;
bool g_directRows = true;
bool g_maskBlitRoad = true;
bool g_tableCopyRoad = true;
bool g_sourceRopRoad = true;

// The remainder brought into 0 to n - 1 for negative values too: Wrap(-3, 8) is 5. Without this,
// positions left of or above the pattern origin would index before the pattern.
int32_t Wrap(int32_t v, int32_t n) { return (v % n + n) % n; }

// Combines 64 pixel bits at once by a truth table T: bit 0 covers pattern 0 and destination 0, bit
// 1 pattern 0 and destination 1, bit 2 pattern 1 and destination 0, bit 3 both 1. For T = 6, p =
// 0xF0 and d = 0xCC give 0x30 | 0x0C = 0x3C, an exclusive or. T is a template argument so that
// terms not needed drop out.
template <unsigned T>
uint64_t Binary(uint64_t p, uint64_t d)
{
    uint64_t r = 0;
    if constexpr ((T & 1) != 0)
        r |= ~p & ~d;
    if constexpr ((T & 2) != 0)
        r |= ~p & d;
    if constexpr ((T & 4) != 0)
        r |= p & ~d;
    if constexpr ((T & 8) != 0)
        r |= p & d;
    return r;
}

// Bits outside m keep their old value, which is how pixels sharing a byte with a span's end
// survive.
template <unsigned T>
void ApplyByte(uint8_t& d, uint8_t p, uint8_t m)
{
    d = static_cast<uint8_t>((Binary<T>(p, d) & m) | (d & ~m));
}

// n bytes of a row: the operation's result where m (when given) is set, a word at a time.
template <unsigned T>
void ApplyBytes(uint8_t* d, const uint8_t* p, const uint8_t* m, size_t n)
{
    // 0xC is a plain copy of the pattern; without a mask the destination need not be read at all.
    if constexpr (T == 0xC) {
        if (!m) {
            std::memcpy(d, p, n);
            return;
        }
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t dv, pv;
        // Words are loaded and stored by memcpy, so the pointers need no alignment.
        std::memcpy(&dv, d + i, 8);
        std::memcpy(&pv, p + i, 8);
        uint64_t r = Binary<T>(pv, dv);
        if (m) {
            uint64_t mv;
            std::memcpy(&mv, m + i, 8);
            r = (r & mv) | (dv & ~mv);
        }
        std::memcpy(d + i, &r, 8);
    }
    for (; i < n; ++i)
        ApplyByte<T>(d[i], p[i], m ? m[i] : 0xFF);
}

// The n bytes (n >= 1) a span touches; first and last hold the span's bits of its end bytes.
template <unsigned T>
void ApplySpan(uint8_t* d, const uint8_t* p, const uint8_t* m, size_t n, uint8_t first, uint8_t last)
{
    if (n == 1) {
        ApplyByte<T>(d[0], p[0], static_cast<uint8_t>((m ? m[0] : 0xFF) & first & last));
        return;
    }
    size_t a = 0, b = n;
    if (first != 0xFF) {
        ApplyByte<T>(d[0], p[0], static_cast<uint8_t>((m ? m[0] : 0xFF) & first));
        a = 1;
    }
    if (last != 0xFF) {
        b = n - 1;
        ApplyByte<T>(d[b], p[b], static_cast<uint8_t>((m ? m[b] : 0xFF) & last));
    }
    ApplyBytes<T>(d + a, p + a, m ? m + a : nullptr, b - a);
}

using SpanFn = void (*)(uint8_t*, const uint8_t*, const uint8_t*, size_t, uint8_t, uint8_t);

// One ApplySpan for each of the 16 truth tables, so the operation is chosen once per area instead
// of once per byte.
template <size_t... T>
constexpr std::array<SpanFn, 16> SpanFns(std::index_sequence<T...>)
{
    return {&ApplySpan<static_cast<unsigned>(T)>...};
}

// A brush's pixels over the byte columns [first, end) of a surface's rows, one line for
// each pattern row, made when first needed: one period of the pattern set pixel by
// pixel, then copied along. A mask line marks the opaque pixels of rows with hatch gaps.
class BrushLines {
public:
    // Keeps a reference to the brush, so the brush must outlive this object. A solid brush counts
    // as a 1 by 1 pattern. The made and gap flags have 8 entries, one for each pattern row. Ok
    // must be asked before Line is used, as either surface may fail to allocate.
    BrushLines(const BrushSampler& brush, int bpp, int32_t firstX, int32_t pixels)
        : m_brush(brush),
          m_firstX(firstX),
          m_width(brush.solid ? 1 : brush.width),
          m_height(brush.solid ? 1 : brush.height)
    {
        m_ok = m_lines.Allocate(pixels, m_height, bpp, 1) && m_masks.Allocate(pixels, m_height, bpp, 1);
    }
    bool Ok() const { return m_ok; }

    // Returns the ready line for surface row y, building it at the first request for that pattern
    // row. mask comes back null when the row has no gaps, which lets ApplyBytes take its unmasked
    // road.
    const uint8_t* Line(int32_t y, const uint8_t*& mask)
    {
        int32_t iy = Wrap(y - m_brush.orgY, m_height);
        if (!m_made[static_cast<size_t>(iy)])
            Make(iy);
        mask = m_gaps[static_cast<size_t>(iy)] ? m_masks.Row(iy) : nullptr;
        return m_lines.Row(iy);
    }

private:
    void Make(int32_t iy)
    {
        const int bpp = m_lines.Bpp();
        const int32_t bits = m_width * bpp;
        // The fewest whole bytes after which the pattern repeats. A pattern 3 pixels wide at 1 bit
        // per pixel has 3 bits, gcd 1, so 3 bytes or 24 pixels; one of 8 pixels at 24 bits has 192
        // bits, gcd 8, so 24 bytes or 8 pixels. Only from a byte boundary can the rest be made by
        // copying.
        const size_t period = static_cast<size_t>(bits / std::gcd(bits, 8));  // bytes
        const int32_t periodPixels = static_cast<int32_t>(period * 8 / static_cast<size_t>(bpp));
        const int32_t pixels = std::min(periodPixels, m_lines.Width());
        bool gaps = false;
        for (int32_t i = 0; i < pixels; ++i) {
            uint32_t p = m_brush.solidPixel;
            bool opaque = true;
            if (!m_brush.solid) {
                size_t k = static_cast<size_t>(iy * m_width + Wrap(m_firstX + i - m_brush.orgX, m_width));
                p = m_brush.pixels[k];
                opaque = m_brush.opaque[k];
            }
            m_lines.Set(i, iy, p);
            // All bits of an opaque pixel are set, so the mask works on the pixel's bits at any
            // depth.
            m_masks.Set(i, iy, opaque ? 0xFFFFFFFFu : 0u);
            gaps = gaps || !opaque;
        }
        const size_t stride = static_cast<size_t>(m_lines.Stride());
        for (uint8_t* row : {m_lines.Row(iy), gaps ? m_masks.Row(iy) : nullptr}) {
            if (!row)
                continue;
            // Doubles the filled part each time: 24 bytes, then 48, then 96, with the last copy
            // cut at the stride. What is filled stays a whole number of periods until that last
            // copy, so the pattern runs on unbroken.
            for (size_t filled = std::min(period, stride); filled < stride;) {
                size_t n = std::min(filled, stride - filled);
                std::memcpy(row + filled, row, n);
                filled += n;
            }
        }
        m_made[static_cast<size_t>(iy)] = true;
        m_gaps[static_cast<size_t>(iy)] = gaps;
    }

    const BrushSampler& m_brush;
    int32_t m_firstX;
    int32_t m_width, m_height;
    Surface m_lines, m_masks;
    std::array<bool, 8> m_made{}, m_gaps{};
    bool m_ok = false;
};

}  // namespace

// These change shared flags that the painting calls read, so a setting affects each context drawn
// afterwards, not just one.
void test_switches::BrushRowRoad(bool on) { g_brushRowRoad = on; }
bool test_switches::BrushRowRoadOn() { return g_brushRowRoad; }
void test_switches::DirectRows(bool on) { g_directRows = on; }
void test_switches::MaskBlitRoad(bool on) { g_maskBlitRoad = on; }
bool test_switches::MaskBlitRoadOn() { return g_maskBlitRoad; }
void test_switches::TableCopyRoad(bool on) { g_tableCopyRoad = on; }
bool test_switches::TableCopyRoadOn() { return g_tableCopyRoad; }
void test_switches::SourceRopRoad(bool on) { g_sourceRopRoad = on; }
bool test_switches::SourceRopRoadOn() { return g_sourceRopRoad; }

// Paints an area with a non-null brush by whole byte runs. The area must already be clipped to the
// surface. binary is the truth table of Binary. False means the lines could not be allocated and
// nothing was painted, so the caller can still take its pixel loop.
bool PaintBrushRows(Surface& surf, const Region& area, const BrushSampler& brush, unsigned binary)
{
    static constexpr std::array<SpanFn, 16> kSpanFns = SpanFns(std::make_index_sequence<16>());
    binary &= 0xF;
    if (area.IsEmpty() || binary == 0xA)
        return true;  // 0xA leaves the destination as it is
    const int64_t bpp = surf.Bpp();
    auto startByte = [bpp](int32_t x) { return static_cast<size_t>(x * bpp / 8); };
    auto endByte = [bpp](int32_t x) { return static_cast<size_t>((x * bpp + 7) / 8); };
    const RECT box = area.Bounds();
    assert(surf.Holds(box));
    const int32_t perByte = bpp < 8 ? static_cast<int32_t>(8 / bpp) : 1;
    // Moves the line's start left to a byte boundary so that its bytes line up with the row's. At
    // 1 bit per pixel a left edge of 13 gives 13 - 5 = 8. Otherwise each byte would have to be
    // shifted.
    const int32_t firstX = box.left - box.left % perByte;  // the line starts on a byte of the row
    const size_t firstByte = startByte(firstX);
    BrushLines lines(brush, surf.Bpp(), firstX, static_cast<int32_t>((endByte(box.right) - firstByte) * 8 / bpp));
    if (!lines.Ok())
        return false;
    const SpanFn apply = kSpanFns[binary];
    for (const Band& band : area.Bands())
        for (int32_t y = band.y0; y < band.y1; ++y) {
            const uint8_t* mask;
            const uint8_t* line = lines.Line(y, mask);
            uint8_t* row = surf.Row(y);
            for (const Span& sp : band.spans) {
                surf.MarkChanged(sp.x0, y, sp.x1, y + 1);
                size_t a = startByte(sp.x0), b = endByte(sp.x1);
                int32_t tail = static_cast<int32_t>((sp.x1 * bpp) % 8);
                // Pixels fill a byte from its high bit. For a span from 13 to 21 at 1 bit, bytes 1
                // and 2 are touched: first is 0xFF >> 5 = 0x07, and with a tail of 5, last is 0xFF
                // << 3 cut to 0xF8. A tail of 0 means the last byte is full.
                uint8_t first = static_cast<uint8_t>(0xFF >> ((sp.x0 * bpp) % 8));
                uint8_t last = static_cast<uint8_t>(tail ? 0xFF << (8 - tail) : 0xFF);
                apply(row + a, line + (a - firstByte), mask ? mask + (a - firstByte) : nullptr, b - a, first, last);
            }
        }
    return true;
}

// Returns the area itself when the clip holds its whole bounding box, which spares a copy.
// Otherwise the result is stored in cut, so the caller's cut must live as long as the returned
// reference.
const Region& DeviceContext::ClipArea(const Region& area, Region& cut)
{
    const Region& clip = SurfaceClip();
    if (area.IsEmpty() || clip.HoldsRect(area.Bounds()))
        return area;
    cut = area.Intersected(clip);
    return cut;
}

// The centre of area painting: takes surface coordinates, clips, and chooses the quickest road
// that fits. A solid copy goes to SolidFill, other brushes go by rows, and the pixel loop serves
// when that road is off or fails.
void DeviceContext::PaintArea(const Region& area, HBRUSH brush, int rop2)
{
    Surface* surf = Target();
    if (!surf)
        return;
    BrushSampler bs = MakeBrushSampler(*this, brush);
    if (bs.null)
        return;
    Region cut;
    const Region& clipped = ClipArea(area, cut);
    uint32_t mask = surf->PixelMask();
    if (bs.solid && rop2 == R2_COPYPEN) {
        SolidFill(*surf, bs.solidPixel).Area(clipped);
        return;
    }
    if (g_brushRowRoad && PaintBrushRows(*surf, clipped, bs, BinaryOfRop2(rop2)))
        return;
    for (const Band& band : clipped.Bands())
        for (int32_t y = band.y0; y < band.y1; ++y)
            for (const Span& sp : band.spans)
                for (int32_t x = sp.x0; x < sp.x1; ++x) {
                    uint32_t p;
                    // Sample gives false for a gap of a transparent hatch, and that pixel stays as
                    // it was.
                    if (!bs.Sample(x, y, p))
                        continue;
                    surf->Set(x, y, ApplyRop2(rop2, p, surf->Get(x, y), mask));
                }
}

// Like PaintArea, but for a colour instead of a brush handle, as pens and inverted regions need
// it. For operations other than a copy it makes a solid sampler so that the row road can be
// shared.
void DeviceContext::PaintAreaColor(const Region& area, COLORREF color, int rop2)
{
    Surface* surf = Target();
    if (!surf)
        return;
    Region cut;
    const Region& clipped = ClipArea(area, cut);
    uint32_t p = PixelFor(color), mask = surf->PixelMask();
    if (rop2 == R2_COPYPEN) {
        SolidFill(*surf, p).Area(clipped);
        return;
    }
    BrushSampler solid;
    solid.null = false;
    solid.solid = true;
    solid.solidPixel = p;
    if (g_brushRowRoad && PaintBrushRows(*surf, clipped, solid, BinaryOfRop2(rop2)))
        return;
    for (const Band& band : clipped.Bands())
        for (int32_t y = band.y0; y < band.y1; ++y)
            for (const Span& sp : band.spans)
                for (int32_t x = sp.x0; x < sp.x1; ++x)
                    surf->Set(x, y, ApplyRop2(rop2, p, surf->Get(x, y), mask));
}

// Takes device coordinates, not logical ones: only the origin is added and no mapping mode
// applies.
void DeviceContext::FillDeviceRect(const RECT& d, COLORREF color)
{
    Region r = Region::FromRect(d.left + m_origin.x, d.top + m_origin.y, d.right + m_origin.x, d.bottom + m_origin.y);
    PaintAreaColor(r, color, R2_COPYPEN);
}

namespace {

// Sets the clipped surface pixels under the set cells of a mask to one pixel value.
template <class IsSet>
void PaintMask(Surface* surf, const Region& clip, POINT at, const uint8_t* mask, int width, int height, int stride,
               uint32_t pixel, IsSet isSet)
{
    for (int row = 0; row < height; ++row) {
        // Widened before multiplying, so that a large mask does not overflow int and a negative
        // stride would still step correctly.
        const uint8_t* m = mask + static_cast<ptrdiff_t>(row) * stride;
        int32_t sy = at.y + row;
        for (int col = 0; col < width; ++col) {
            if (!isSet(m, col))
                continue;
            int32_t sx = at.x + col;
            if (clip.Contains(sx, sy))
                surf->Set(sx, sy, pixel);
        }
    }
}

}  // namespace

// The mask has one bit per pixel, the leftmost in the high bit: column 10 is byte 1, shifted right
// by 7 - 2 = 5. Clear bits leave the surface alone.
void DeviceContext::BlitMask(LONG x, LONG y, const uint8_t* mask, int width, int height, int stride, COLORREF color)
{
    Surface* surf = Target();
    if (!surf || !mask)
        return;
    PaintMask(surf, SurfaceClip(), POINT{x + m_origin.x, y + m_origin.y}, mask, width, height, stride, PixelFor(color),
              [](const uint8_t* m, int col) { return ((m[col >> 3] >> (7 - (col & 7))) & 1) != 0; });
}

// Coverage is not blended: a cell of 128 or more sets the full colour and 127 or less sets
// nothing.
void DeviceContext::BlitCoverage(LONG x, LONG y, const uint8_t* coverage, int width, int height, int stride,
                                 COLORREF color)
{
    Surface* surf = Target();
    if (!surf || !coverage)
        return;
    PaintMask(surf, SurfaceClip(), POINT{x + m_origin.x, y + m_origin.y}, coverage, width, height, stride,
              PixelFor(color), [](const uint8_t* m, int col) { return m[col] >= 128; });
}

namespace {

// ---- Pens ----

struct PenInfo {
    bool null = true;
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

// Resolves the selected pen to surface pixels. A missing pen counts as null, the state PenInfo
// starts in. The width is made positive because a mapping may run backwards. Once it exceeds one
// pixel, dashes and dots are dropped, so only thin lines have to deal with styles.
PenInfo CurrentPen(DeviceContext& dc)
{
    PenInfo info;
    auto* pen = Lookup<PenObject>(dc.State().pen.value, ObjKind::Pen);
    if (!pen || pen->style == PS_NULL)
        return info;
    info.null = false;
    info.style = pen->style;
    info.color = pen->color;
    // Pen widths are logical; width 0 is one pixel.
    LONG w = std::abs(dc.ToDeviceDX(pen->width));
    info.width = std::max<LONG>(1, w);
    if (info.width > 1 && info.style != PS_INSIDEFRAME)
        info.style = PS_SOLID;  // wide pens are solid
    return info;
}

// On/off runs of the styled one-pixel pens, starting with "on".
std::vector<int> StyleRuns(int style)
{
    switch (style) {
    case PS_DASH: return {6, 2};
    case PS_DOT: return {1, 1};
    case PS_DASHDOT: return {6, 2, 1, 2};
    case PS_DASHDOTDOT: return {6, 2, 1, 2, 1, 2};
    default: return {};
    }
}

// Division rounding down, unlike the language's division, which cuts toward zero: -7 / 2 gives -3
// there and -4 here. Lines of falling slope would otherwise be rounded differently from rising
// ones.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Draws a one-pixel line in surface coordinates from a up to but not including b;
// stylePos carries the position in the style pattern from segment to segment.
void ThinLine(DeviceContext& dc, POINT a, POINT b, const PenInfo& pen, int& stylePos)
{
    Surface* surf = dc.Target();
    if (!surf)
        return;
    const Region& clip = dc.SurfaceClip();
    const DcState& st = dc.State();
    uint32_t fg = dc.PixelFor(pen.color), bg = dc.PixelFor(st.bkColor), mask = surf->PixelMask();
    std::vector<int> runs = StyleRuns(pen.style);
    int period = 0;
    for (int r : runs)
        period += r;
    int64_t dx = b.x - a.x, dy = b.y - a.y;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t n = std::llabs(major);
    int step = major >= 0 ? 1 : -1;
    // The minor offset of step i, rounded to nearest (halves toward +infinity). |minor| <= n,
    // so 2 i minor + n fits 64 bits below 2^31 steps; longer lines work it out wide.
    auto minorAt = [&](int64_t i) -> int64_t {
        // From (0,0) to (5,2), n is 5 and minor is 2: steps 0 to 4 give floor of 5, 9, 13, 17 and
        // 21 over 10, so y is 0, 0, 1, 1, 2.
        if (n < (int64_t{1} << 31))
            return FloorDiv(2 * i * minor + n, 2 * n);
        __extension__ typedef __int128 Wide;
        Wide num = Wide(2) * i * minor + n, den = Wide(2) * n;
        Wide q = num / den;
        if (q * den > num)
            --q;  // floor: the quotient truncates toward zero
        return static_cast<int64_t>(q);
    };
    // Only the steps inside the clip's box can set a pixel: the major coordinate gives
    // their range directly, and the minor one, monotonic in i, narrows it by bisection.
    const RECT box = clip.Bounds();
    int64_t first = 0, end = 0;
    if (!clip.IsEmpty()) {
        const int64_t majorStart = xMajor ? a.x : a.y, minorStart = xMajor ? a.y : a.x;
        const int64_t majorLo = xMajor ? box.left : box.top, majorHi = xMajor ? box.right : box.bottom;
        const int64_t minorLo = xMajor ? box.top : box.left, minorHi = xMajor ? box.bottom : box.right;
        // Steps whose major coordinate majorStart + step * i lies in [majorLo, majorHi).
        if (step > 0) {
            first = std::max<int64_t>(0, majorLo - majorStart);
            end = std::min<int64_t>(n, majorHi - majorStart);
        } else {
            // For a line running backwards the near side of the box is its high one. Starting at
            // 10 with a box of 2 to 8, first is 10 - 7 = 3 and end is 10 - 2 + 1 = 9, which are
            // the pixels 7 down to 2.
            first = std::max<int64_t>(0, majorStart - (majorHi - 1));
            end = std::min<int64_t>(n, majorStart - majorLo + 1);
        }
        // The first step in [lo, hi) whose minor coordinate passes a test that, once passed,
        // stays passed along the line: reaching the box's near side, then leaving its far side.
        auto firstWhere = [&](int64_t lo, int64_t hi, auto past) {
            while (lo < hi) {
                int64_t mid = lo + (hi - lo) / 2;
                if (past(minorStart + minorAt(mid)))
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return lo;
        };
        if (first < end) {
            // With a rising minor coordinate the line enters at the low side and leaves at the
            // high side; with a falling one the sides change places. The second search starts from
            // the new first, so end cannot fall below it.
            if (minor >= 0) {
                first = firstWhere(first, end, [&](int64_t v) { return v >= minorLo; });
                end = firstWhere(first, end, [&](int64_t v) { return v >= minorHi; });
            } else {
                first = firstWhere(first, end, [&](int64_t v) { return v < minorHi; });
                end = firstWhere(first, end, [&](int64_t v) { return v < minorLo; });
            }
        }
    }
    // Even a line wholly outside the clip moves the pattern on by its full length, or the dashes
    // of the next segment would depend on the clip.
    if (first >= end) {
        if (period)
            stylePos = static_cast<int>((stylePos + n) % period);
        return;
    }
    // The steps cut off in front count for the pattern too. For a dashed pen starting at 0 with 10
    // steps skipped, the position is 10 % 8 = 2, still within the first 6 drawn pixels.
    if (period)
        stylePos = static_cast<int>((stylePos + first) % period);
    const bool boxIsClip = clip.Complexity() == SIMPLEREGION;  // every step left is inside it
    for (int64_t i = first; i < end; ++i) {
        int64_t m = minorAt(i);
        int32_t x = static_cast<int32_t>(xMajor ? a.x + step * i : a.x + m);
        int32_t y = static_cast<int32_t>(xMajor ? a.y + m : a.y + step * i);
        bool on = true;
        if (period) {
            // Takes off run after run until the position falls inside one. Position 7 of the runs
            // 6 and 2 leaves 1 in run 1, an odd run and so a gap.
            int pos = stylePos % period, k = 0;
            while (pos >= runs[static_cast<size_t>(k)])
                pos -= runs[static_cast<size_t>(k++)];
            on = (k % 2) == 0;
            ++stylePos;
        }
        // In opaque mode gaps are drawn in the background colour, and the raster operation applies
        // to them as well.
        if (!on && st.bkMode != OPAQUE)
            continue;
        if (!boxIsClip && !clip.Contains(x, y))
            continue;
        surf->Set(x, y, ApplyRop2(st.rop2, on ? fg : bg, surf->Get(x, y), mask));
    }
    // Adds the steps behind the clip, so that in total the position has moved by n.
    if (period)
        stylePos = static_cast<int>((stylePos + (n - end)) % period);
}

// Pixels whose distance to the segment is at most (w - 1) / 2; even widths are
// centred half a pixel up and left so that they cover exactly w rows or columns. The pen's
// area on a row is one interval (it is convex): row(y, x0, x1) hears each non-empty one.
template <typename RowOut>
void WideSegmentRows(POINT a, POINT b, int w, const RECT& limit, RowOut&& row)
{
    // The small addition keeps pixels exactly on the edge from being lost to rounding.
    double r = (w - 1) / 2.0 + 1e-9;
    double shift = (w % 2 == 0) ? -0.5 : 0.0;
    double ax = a.x + shift, ay = a.y + shift, bx = b.x + shift, by = b.y + shift;
    double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    auto inside = [&](double px, double py) {
        double t = len2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        double cx = ax + t * vx - px, cy = ay + t * vy - py;
        return cx * cx + cy * cy <= r * r;
    };
    int32_t top = static_cast<int32_t>(std::floor(std::min(ay, by) - r)) - 1;
    int32_t bottom = static_cast<int32_t>(std::ceil(std::max(ay, by) + r)) + 1;
    int32_t left = static_cast<int32_t>(std::floor(std::min(ax, bx) - r)) - 1;
    int32_t right = static_cast<int32_t>(std::ceil(std::max(ax, bx) + r)) + 1;
    // Saves work for lines far beyond the clip, leaving one spare row on either side.
    top = std::max<int32_t>(top, limit.top - 1);
    bottom = std::min<int32_t>(bottom, limit.bottom);
    for (int32_t y = top; y <= bottom; ++y) {
        // Start from the pixel nearest the segment on this row and search outwards for
        // both ends.
        double t = vy != 0 ? std::clamp((y - ay) / vy, 0.0, 1.0) : 0.5;
        int32_t c = static_cast<int32_t>(std::lround(ax + t * vx));
        int32_t start = INT32_MIN;
        // The rounded starting pixel may fall just outside a thin pen, so its two neighbours are
        // tried as well. A row where none of the three is inside is skipped.
        for (int32_t d : {0, -1, 1})
            if (inside(c + d, y)) {
                start = c + d;
                break;
            }
        if (start == INT32_MIN)
            continue;
        // Bisection works because the covered pixels form one interval: going from left towards
        // start, the test changes once from false to true.
        int32_t lo = left, hi = start;
        while (lo < hi) {
            int32_t m = lo + (hi - lo) / 2;
            if (inside(m, y))
                hi = m;
            else
                lo = m + 1;
        }
        int32_t x0 = lo;
        lo = start;
        hi = right;
        while (lo < hi) {
            // Rounds the middle up, since lo is set to m itself; rounding down would loop without
            // end when hi is lo + 1.
            int32_t m = lo + (hi - lo + 1) / 2;
            if (inside(m, y))
                lo = m;
            else
                hi = m - 1;
        }
        row(y, x0, lo + 1);
    }
}

// One row's piece of an area: [x0, x1) on row y.
struct RowPiece {
    int32_t y, x0, x1;
};

// Sorts the pieces and joins those of a row that overlap or touch; out(y, spans, count)
// hears every row that holds any, in increasing y, with sorted, disjoint spans.
template <typename RowsOut>
void MergeRowPieces(std::vector<RowPiece>& pieces, RowsOut&& out)
{
    std::sort(pieces.begin(), pieces.end(),
              [](const RowPiece& a, const RowPiece& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    std::vector<Span> spans;
    for (size_t i = 0; i < pieces.size();) {
        int32_t y = pieces[i].y;
        spans.clear();
        for (; i < pieces.size() && pieces[i].y == y; ++i) {
            if (!spans.empty() && pieces[i].x0 <= spans.back().x1)
                spans.back().x1 = std::max(spans.back().x1, pieces[i].x1);
            else
                spans.push_back(Span{pieces[i].x0, pieces[i].x1});
        }
        out(y, spans);
    }
}

// The same rows as a region.
Region RegionOfRowPieces(std::vector<RowPiece>& pieces)
{
    std::vector<std::vector<Span>> rows;
    int32_t first = 0;
    MergeRowPieces(pieces, [&](int32_t y, const std::vector<Span>& spans) {
        if (rows.empty())
            first = y;
        // Fills rows without pieces with empty lists, because FromRows takes the rows as
        // consecutive. With pieces on rows 3 and 6, the second call grows the list to 3 entries
        // before adding row 6 as the fourth.
        rows.resize(static_cast<size_t>(y - first));
        rows.push_back(spans);
    });
    return Region::FromRows(first, rows);
}

// Spans of rows painted straight onto the surface in one colour, cut to the clip's one
// rectangle: the road for plain copies, which needs no region.
class ClippedRows {
public:
    ClippedRows(Surface& surface, uint32_t pixel, const RECT& clip) : m_fill(surface, pixel), m_clip(clip) {}
    // Expects sorted, disjoint spans and keeps them so, as cutting to one rectangle changes no
    // order. Rows and spans outside the clip are dropped.
    void Row(int32_t y, const Span* spans, size_t count)
    {
        if (y < m_clip.top || y >= m_clip.bottom)
            return;
        m_cut.clear();
        for (size_t i = 0; i < count; ++i) {
            int32_t x0 = std::max<int32_t>(spans[i].x0, m_clip.left), x1 = std::min<int32_t>(spans[i].x1, m_clip.right);
            if (x0 < x1)
                m_cut.push_back(Span{x0, x1});
        }
        if (!m_cut.empty())
            m_fill.Row(y, m_cut.data(), m_cut.size());
    }

private:
    SolidFill m_fill;
    RECT m_clip;
    std::vector<Span> m_cut;
};

// The one mapping the drawing calls share: logical to device by the context's mapping, then by its
// origin to the surface.
POINT ToSurface(DeviceContext& dc, LONG x, LONG y)
{
    POINT d = dc.ToDevice(x, y);
    return {d.x + dc.Origin().x, d.y + dc.Origin().y};
}

// A path of logical points drawn with the current pen (closed: back to the first).
void StrokePath(DeviceContext& dc, const POINT* pts, int count, bool closed)
{
    PenInfo pen = CurrentPen(dc);
    if (pen.null || count < 2)
        return;
    std::vector<POINT> sp;
    for (int i = 0; i < count; ++i)
        sp.push_back(ToSurface(dc, pts[i].x, pts[i].y));
    if (closed)
        sp.push_back(sp.front());
    if (pen.width <= 1) {
        // Set once for the path, so dashes run on around corners.
        int stylePos = 0;
        for (size_t i = 0; i + 1 < sp.size(); ++i)
            ThinLine(dc, sp[i], sp[i + 1], pen, stylePos);
        return;
    }
    const Region& clip = dc.SurfaceClip();
    RECT lim = clip.Bounds();
    // The segments' rows gathered and joined once, not a region united per segment.
    std::vector<RowPiece> pieces;
    for (size_t i = 0; i + 1 < sp.size(); ++i)
        WideSegmentRows(sp[i], sp[i + 1], pen.width, lim, [&](int32_t y, int32_t x0, int32_t x1) {
            pieces.push_back(RowPiece{y, x0, x1});
        });
    Surface* surf = dc.Target();
    // Only a plain copy into a single clip rectangle can skip the region. Other operations or
    // clips need PaintAreaColor, which gives the same pixels for a copy.
    if (g_directRows && surf && dc.State().rop2 == R2_COPYPEN && clip.Complexity() == SIMPLEREGION) {
        ClippedRows rows(*surf, dc.PixelFor(pen.color), lim);
        MergeRowPieces(pieces,
                       [&](int32_t y, const std::vector<Span>& spans) { rows.Row(y, spans.data(), spans.size()); });
        return;
    }
    dc.PaintAreaColor(RegionOfRowPieces(pieces), pen.color, dc.State().rop2);
}

// ---- Closed shapes ----

// A convex shape given by a pixel test, as the rows of its bounding box.
// The whole plane: shapes made without a clip to stay inside.
const RECT kNoLimit{INT32_MIN / 4, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4};

// The interval of row y inside a convex shape that is symmetric about the middle of
// [l, r), found by binary searches from the middle; false when the row holds none.
template <typename Inside>
bool ConvexRow(int32_t l, int32_t r, int32_t y, const Inside& in, int32_t& x0, int32_t& x1)
{
    // For an even width the middle lies between mid - 1 and mid, for an odd one on mid. By the
    // symmetry and convexity, a row that misses both of them holds no pixel at all.
    int32_t mid = l + (r - l) / 2;
    int32_t c;
    if (in(mid, y))
        c = mid;
    else if (mid - 1 >= l && in(mid - 1, y))
        c = mid - 1;
    else
        return false;
    int32_t lo = l, hi = c;  // leftmost inside in [lo, hi]
    while (lo < hi) {
        int32_t m = lo + (hi - lo) / 2;
        if (in(m, y))
            hi = m;
        else
            lo = m + 1;
    }
    x0 = lo;
    lo = c;
    hi = r - 1;  // rightmost inside
    while (lo < hi) {
        int32_t m = lo + (hi - lo + 1) / 2;
        if (in(m, y))
            lo = m;
        else
            hi = m - 1;
    }
    x1 = lo + 1;
    return true;
}

// Limits only the rows; the spans keep their full width and are clipped when painted. Empty rows
// are pushed too, so that row i of the list stays row first + i.
template <typename Inside>
Region ConvexShape(int32_t l, int32_t t, int32_t r, int32_t b, const Inside& in, const RECT& limit)
{
    std::vector<std::vector<Span>> rows;
    int32_t first = std::max(t, limit.top), last = std::min(b, limit.bottom);
    for (int32_t y = first; y < last; ++y) {
        int32_t x0, x1;
        rows.push_back(ConvexRow(l, r, y, in, x0, x1) ? std::vector<Span>{{x0, x1}} : std::vector<Span>{});
    }
    return Region::FromRows(first, rows);
}

// The pixel test of the ellipse that touches the box's edges (a pixel belongs when its centre
// lies inside), in 64 bits: for boxes of sides up to 2^15.
struct EllipseTest64 {
    // Stores the squared sides and twice the centre, so half-pixel centres can be handled in whole
    // numbers.
    EllipseTest64(int32_t l, int32_t t, int32_t r, int32_t b)
        : ww((int64_t(r) - l) * (int64_t(r) - l)),
          hh((int64_t(b) - t) * (int64_t(b) - t)),
          sum(int64_t(l) + r),
          sumY(int64_t(t) + b)
    {}
    bool operator()(int32_t x, int32_t y) const
    {
        // Twice the distance from the box's middle to the pixel's centre, which turns the ellipse
        // equation into ex² * hh + ey² * ww <= ww * hh. In a 4 by 4 box, pixel (0,0) has ex = ey =
        // -3 and 144 + 144 = 288 > 256, so it is out; pixel (1,0) gives 16 + 144 = 160 and is in.
        // With sides of 2^15 each product is at most 2^60.
        const int64_t ex = 2 * int64_t(x) + 1 - sum, ey = 2 * int64_t(y) + 1 - sumY;
        return uint64_t(ex * ex) * uint64_t(hh) + uint64_t(ey * ey) * uint64_t(ww) <= uint64_t(ww) * uint64_t(hh);
    }
    int64_t ww, hh, sum, sumY;
};

// Pixels whose centres lie inside the ellipse that touches the box's edges.
Region EllipseArea(int32_t l, int32_t t, int32_t r, int32_t b, const RECT& limit = kNoLimit)
{
    if (r <= l || b <= t)
        return Region();
    // Sides reach 2^17 with the pen's spread, so the squared terms may need more than 64
    // bits; boxes of sides up to 2^15 (all that pages hold) stay in 64 and go faster.
    if (int64_t(r) - l <= (1 << 15) && int64_t(b) - t <= (1 << 15))
        return ConvexShape(l, t, r, b, EllipseTest64(l, t, r, b), limit);
    __extension__ typedef __int128 Wide;
    const Wide w = Wide(r) - l, h = Wide(b) - t;
    return ConvexShape(
        l, t, r, b,
        [=](int32_t x, int32_t y) {
            const Wide ex = 2 * Wide(x) + 1 - (Wide(l) + r), ey = 2 * Wide(y) + 1 - (Wide(t) + b);
            return ex * ex * h * h + ey * ey * w * w <= w * w * h * h;
        },
        limit);
}

// The corner ellipses cannot be larger than the box, so corners given too large end in a full
// ellipse. Corners under two pixels have nothing to round and give a plain rectangle. ShapeRows
// must keep to the same rules, or the two roads would draw different pixels.
Region RoundRectArea(int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh, const RECT& limit = kNoLimit)
{
    if (r <= l || b <= t)
        return Region();
    ew = std::min(std::abs(ew), r - l);
    eh = std::min(std::abs(eh), b - t);
    Region box = Region::FromRect(limit);
    if (ew < 2 || eh < 2)
        return Region::FromRect(l, t, r, b).Intersected(box);
    // Corner ellipses of size ew x eh; between them straight edges.
    Region nw = EllipseArea(l, t, l + ew, t + eh, limit), ne = EllipseArea(r - ew, t, r, t + eh, limit);
    Region sw = EllipseArea(l, b - eh, l + ew, b, limit), se = EllipseArea(r - ew, b - eh, r, b, limit);
    // Two overlapping bars, one without the corner columns and one without the corner rows. In a
    // box 100 wide with corners 20 wide, the upright bar covers columns 10 to 89.
    Region cross =
        Region::FromRect(l + ew / 2, t, r - ew / 2, b).United(Region::FromRect(l, t + eh / 2, r, b - eh / 2));
    return cross.Intersected(box).United(nw).United(ne).United(sw).United(se);
}

enum class Shape { Rect, Ellipse, RoundRect };

Region ShapeArea(Shape shape, int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh, const RECT& limit)
{
    switch (shape) {
    case Shape::Rect: return Region::FromRect(l, t, r, b).Intersected(Region::FromRect(limit));
    case Shape::Ellipse: return EllipseArea(l, t, r, b, limit);
    default: return RoundRectArea(l, t, r, b, ew, eh, limit);
    }
}

// The rows of a rectangle, ellipse or rounded rectangle one at a time, the pixels of
// ShapeArea without a region; for boxes of sides up to 2^15.
class ShapeRows {
public:
    // A reversed box is turned only for a rectangle. For the other shapes it stays reversed, and
    // Row then finds no pixels, as EllipseArea and RoundRectArea do.
    ShapeRows(Shape shape, int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh)
        : m_shape(shape), m_l(l), m_t(t), m_r(r), m_b(b)
    {
        if (shape == Shape::Rect) {
            // As FromRect takes them: a box given the wrong way round is turned.
            if (m_l > m_r)
                std::swap(m_l, m_r);
            if (m_t > m_b)
                std::swap(m_t, m_b);
        }
        if (shape == Shape::RoundRect && r > l && b > t) {
            m_ew = std::min(std::abs(ew), r - l);
            m_eh = std::min(std::abs(eh), b - t);
            if (m_ew < 2 || m_eh < 2)
                m_shape = Shape::Rect;
        }
    }
    int32_t Top() const { return m_t; }
    int32_t Bottom() const { return m_b; }
    // The bound within which EllipseTest64 stays in 64 bits; callers ask this before making the
    // object.
    static bool Fits(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        return int64_t(r) - l <= (1 << 15) && int64_t(b) - t <= (1 << 15);
    }
    // The sorted, disjoint spans of row y.
    void Row(int32_t y, std::vector<Span>& out) const
    {
        out.clear();
        if (m_r <= m_l || y < m_t || y >= m_b)
            return;
        switch (m_shape) {
        case Shape::Rect: out.push_back(Span{m_l, m_r}); return;
        case Shape::Ellipse: AddEllipse(m_l, m_t, m_r, m_b, y, out); return;
        default: break;
        }
        // The corner ellipses and the cross between them, as RoundRectArea unites them.
        if (m_l + m_ew / 2 < m_r - m_ew / 2)
            out.push_back(Span{m_l + m_ew / 2, m_r - m_ew / 2});
        if (y >= m_t + m_eh / 2 && y < m_b - m_eh / 2)
            out.push_back(Span{m_l, m_r});
        AddEllipse(m_l, m_t, m_l + m_ew, m_t + m_eh, y, out);
        AddEllipse(m_r - m_ew, m_t, m_r, m_t + m_eh, y, out);
        AddEllipse(m_l, m_b - m_eh, m_l + m_ew, m_b, y, out);
        AddEllipse(m_r - m_ew, m_b - m_eh, m_r, m_b, y, out);
        // The pieces overlap and come in no order, so they are sorted by their left end and merged
        // in place. The write position n cannot pass the one being read, so no unread span is
        // lost.
        std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        size_t n = 0;
        for (const Span& sp : out) {
            if (n > 0 && sp.x0 <= out[n - 1].x1)
                out[n - 1].x1 = std::max(out[n - 1].x1, sp.x1);
            else
                out[n++] = sp;
        }
        out.resize(n);
    }

private:
    // The ellipse touching the box's edges on row y, by EllipseArea's pixel test.
    static void AddEllipse(int32_t l, int32_t t, int32_t r, int32_t b, int32_t y, std::vector<Span>& out)
    {
        if (r <= l || b <= t || y < t || y >= b)
            return;
        int32_t x0, x1;
        if (ConvexRow(l, r, y, EllipseTest64(l, t, r, b), x0, x1))
            out.push_back(Span{x0, x1});
    }

    Shape m_shape;
    int32_t m_l, m_t, m_r, m_b;
    int32_t m_ew = 0, m_eh = 0;
};

// a less b, both sorted and disjoint.
void SubtractSpans(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out)
{
    out.clear();
    size_t j = 0;
    for (Span sp : a) {
        while (j < b.size() && b[j].x1 <= sp.x0)
            ++j;
        for (size_t k = j; k < b.size() && b[k].x0 < sp.x1; ++k) {
            if (b[k].x0 > sp.x0)
                out.push_back(Span{sp.x0, b[k].x0});
            sp.x0 = std::max(sp.x0, b[k].x1);
        }
        if (sp.x0 < sp.x1)
            out.push_back(sp);
    }
}

// A shape with a solid or no brush and a plain pen, copied onto a clip of one rectangle:
// its rows go straight to the surface. False when the shape needs the general road.
bool DrawShapeRows(DeviceContext& dc, Shape shape, const PenInfo& pen, int32_t L, int32_t T, int32_t R, int32_t B,
                   int32_t oL, int32_t oT, int32_t oR, int32_t oB, LONG dew, LONG deh)
{
    Surface* surf = dc.Target();
    const Region& clip = dc.SurfaceClip();
    if (!g_directRows || !surf || dc.State().rop2 != R2_COPYPEN || clip.Complexity() != SIMPLEREGION)
        return false;
    BrushSampler brush = MakeBrushSampler(dc, dc.State().brush);
    if (!brush.null && !brush.solid)
        return false;
    if (!ShapeRows::Fits(oL, oT, oR, oB) || !ShapeRows::Fits(L, T, R, B))
        return false;
    RECT c = clip.Bounds();
    std::vector<Span> outerSpans, innerSpans, ring;
    if (pen.null) {
        if (brush.null)
            return true;
        // One pixel less to the right and bottom, the same rule DrawShape follows without a pen.
        ShapeRows area(shape, L, T, R - 1, B - 1, dew, deh);
        ClippedRows fill(*surf, brush.solidPixel, c);
        for (int32_t y = std::max<int32_t>(area.Top(), c.top); y < std::min<int32_t>(area.Bottom(), c.bottom); ++y) {
            area.Row(y, innerSpans);
            fill.Row(y, innerSpans.data(), innerSpans.size());
        }
        return true;
    }
    int w = pen.width;
    ShapeRows outer(shape, oL, oT, oR, oB, dew, deh);
    ShapeRows inner(shape, oL + w, oT + w, oR - w, oB - w, dew - 2 * w, deh - 2 * w);
    ClippedRows fill(*surf, brush.null ? 0 : brush.solidPixel, c), frame(*surf, dc.PixelFor(pen.color), c);
    // The inner box may lie beyond the outer one (a box turned the right way round).
    int32_t top = std::min(outer.Top(), inner.Top()), bottom = std::max(outer.Bottom(), inner.Bottom());
    for (int32_t y = std::max<int32_t>(top, c.top); y < std::min<int32_t>(bottom, c.bottom); ++y) {
        outer.Row(y, outerSpans);
        inner.Row(y, innerSpans);
        if (!brush.null)
            fill.Row(y, innerSpans.data(), innerSpans.size());
        // The ring is the outer row less the inner one, so filling and frame do not paint the same
        // pixel.
        SubtractSpans(outerSpans, innerSpans, ring);
        frame.Row(y, ring.data(), ring.size());
    }
    return true;
}

// Draws the filling and the frame of the three closed shapes. Corners are sorted after mapping,
// since a mapping may mirror either axis. It tries the direct rows first and falls back to
// regions, which handle patterned brushes, other raster operations and clips of several
// rectangles.
void DrawShape(DeviceContext& dc, Shape shape, int l, int t, int r, int b, int ew, int eh)
{
    POINT a = ToSurface(dc, l, t), c = ToSurface(dc, r, b);
    int32_t L = std::min(a.x, c.x), T = std::min(a.y, c.y), R = std::max(a.x, c.x), B = std::max(a.y, c.y);
    LONG dew = std::abs(dc.ToDeviceDX(ew)), deh = std::abs(dc.ToDeviceDY(eh));
    PenInfo pen = CurrentPen(dc);
    int rop2 = dc.State().rop2;
    // One pixel beyond the clip on each side keeps frame edges right where they are cut.
    RECT lim = dc.SurfaceClip().Bounds();
    lim = RECT{lim.left - 1, lim.top - 1, lim.right + 1, lim.bottom + 1};
    int w = pen.width;
    int32_t oL = L, oT = T, oR = R, oB = B;
    // Centres a wide pen on the edge, which runs through column L and column R - 1. Width 5 adds 2
    // on each side; width 4 adds 2 to the left and top and 1 to the right and bottom. A
    // PS_INSIDEFRAME pen keeps the box, so its frame stays within the figure.
    if (!pen.null && pen.style != PS_INSIDEFRAME && w > 1) {
        oL -= w / 2;
        oT -= w / 2;
        oR += (w - 1) / 2;
        oB += (w - 1) / 2;
    }
    // Rows of a ring know nothing of dashes, so a thin styled rectangle leaves the direct road and
    // has its frame stroked as a closed path after the filling.
    bool styledFrame = shape == Shape::Rect && w == 1 && pen.style != PS_SOLID && pen.style != PS_INSIDEFRAME;
    if (!(styledFrame && !pen.null) && DrawShapeRows(dc, shape, pen, L, T, R, B, oL, oT, oR, oB, dew, deh))
        return;
    if (pen.null) {
        // Without a pen the filled area is one pixel smaller to the right and bottom.
        dc.PaintArea(ShapeArea(shape, L, T, R - 1, B - 1, dew, deh, lim), dc.State().brush, rop2);
        return;
    }
    Region outer = ShapeArea(shape, oL, oT, oR, oB, dew, deh, lim);
    Region inner = ShapeArea(shape, oL + w, oT + w, oR - w, oB - w, dew - 2 * w, deh - 2 * w, lim);
    dc.PaintArea(inner, dc.State().brush, rop2);
    if (styledFrame) {
        // Styled frames follow the pattern around the rectangle.
        POINT pts[] = {dc.ToLogical(L - dc.Origin().x, T - dc.Origin().y),
                       dc.ToLogical(R - 1 - dc.Origin().x, T - dc.Origin().y),
                       dc.ToLogical(R - 1 - dc.Origin().x, B - 1 - dc.Origin().y),
                       dc.ToLogical(L - dc.Origin().x, B - 1 - dc.Origin().y)};
        StrokePath(dc, pts, 4, true);
        return;
    }
    dc.PaintAreaColor(outer.Subtracted(inner), pen.color, rop2);
}

// Region in logical coordinates, as device pixels on the surface.
Region LogicalRegionToSurface(DeviceContext& dc, const Region& rgn)
{
    const DcState& s = dc.State();
    bool identity = s.windowExt.cx == s.viewportExt.cx && s.windowExt.cy == s.viewportExt.cy;
    Region out;
    if (identity) {
        out = rgn;
        out.Translate(s.viewportOrg.x - s.windowOrg.x + dc.Origin().x, s.viewportOrg.y - s.windowOrg.y + dc.Origin().y);
        return out;
    }
    for (const Band& band : rgn.Bands())
        for (const Span& sp : band.spans) {
            POINT a = ToSurface(dc, sp.x0, band.y0), c = ToSurface(dc, sp.x1, band.y1);
            out = out.United(Region::FromRect(a.x, a.y, c.x, c.y));
        }
    return out;
}

// Packs the arguments into 16-bit words in the order given; callers pass them last parameter
// first, as metafile records hold them. The context must have a recorder.
template <class... Args>
bool Rec(DeviceContext& dc, WORD fn, Args... args)
{
    int16_t p[] = {W(args)...};
    return dc.Recorder()->Record(fn, std::span<const int16_t>(p, sizeof...(Args)));
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// Packs the old position into two 16-bit halves. A result of 0 can mean failure as well as the
// position (0, 0); MoveToEx tells them apart.
DWORD MoveTo(HDC hdc, int x, int y)
{
    POINT old;
    if (!MoveToEx(hdc, x, y, &old))
        return 0;
    return MAKELONG(static_cast<WORD>(old.x), static_cast<WORD>(old.y));
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->State().currentPos;
    // The position is tracked while recording too, so that later queries and relative work in the
    // program see the right place.
    if (dc->Recorder())
        Rec(*dc, META_MOVETO, y, x);
    dc->State().currentPos = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->Recorder()) {
        dc->State().currentPos = {x, y};
        return Rec(*dc, META_LINETO, y, x);
    }
    // Draws from the current position up to but, for a thin pen, not including the new point. The
    // position moves only after the stroke has read it.
    POINT pts[] = {dc->State().currentPos, POINT{x, y}};
    StrokePath(*dc, pts, 2, false);
    dc->State().currentPos = {x, y};
    return TRUE;
}

DWORD GetCurrentPosition(HDC hdc)
{
    POINT p;
    if (!GetCurrentPositionEx(hdc, &p))
        return 0;
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* out)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->State().currentPos;
    return TRUE;
}

namespace {

// Writes the number of points and then x and y of each in turn, not in the reversed order that
// Rec's callers use.
bool RecordPoints(DeviceContext& dc, WORD fn, const POINT* pts, int count)
{
    std::vector<int16_t> p;
    p.push_back(W(count));
    for (int i = 0; i < count; ++i) {
        p.push_back(W(pts[i].x));
        p.push_back(W(pts[i].y));
    }
    return dc.Recorder()->Record(fn, p);
}

// Fills all polygons as one area, so the fill mode sees how they overlap, and then outlines each
// by itself. The mapped points serve the filling; StrokePath gets the logical ones because it does
// its own mapping.
void FillPolygons(DeviceContext& dc, const POINT* pts, const int* counts, int polygons)
{
    int total = 0;
    for (int i = 0; i < polygons; ++i)
        total += counts[i];
    std::vector<POINT> sp(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        sp[static_cast<size_t>(i)] = ToSurface(dc, pts[i].x, pts[i].y);
    const Region& clip = dc.SurfaceClip();
    RECT lim = clip.Bounds();
    Surface* surf = dc.Target();
    BrushSampler brush = MakeBrushSampler(dc, dc.State().brush);
    // lim is the whole clip here, so the scanned rows are already cut and can go to the fill
    // without ClippedRows.
    if (surf && brush.solid && !brush.null && dc.State().rop2 == R2_COPYPEN && clip.Complexity() == SIMPLEREGION) {
        // A solid brush within one clip rectangle: the rows go straight to the surface.
        SolidFill fill(*surf, brush.solidPixel);
        ScanPolygonRows(sp.data(), counts, polygons, dc.State().polyFillMode, &lim,
                        [&fill](int32_t y, const Span* spans, size_t count) { fill.Row(y, spans, count); });
    } else if (!clip.IsEmpty() && !brush.null) {  // a null brush fills nothing
        Region area = Region::FromPolygons(sp.data(), counts, polygons, dc.State().polyFillMode, &lim);
        dc.PaintArea(area, dc.State().brush, dc.State().rop2);
    }
    const POINT* p = pts;
    for (int i = 0; i < polygons; ++i) {
        StrokePath(dc, p, counts[i], true);
        p += counts[i];
    }
}

}  // namespace

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !points || count < 2)
        return FALSE;
    if (dc->Recorder())
        return RecordPoints(*dc, META_POLYLINE, points, count);
    StrokePath(*dc, points, count, false);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !points || count < 2)
        return FALSE;
    if (dc->Recorder())
        return RecordPoints(*dc, META_POLYGON, points, count);
    FillPolygons(*dc, points, &count, 1);
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !points || !counts || polygons <= 0)
        return FALSE;
    // Checks all counts before recording or drawing, so a bad polygon late in the list leaves
    // nothing half done.
    for (int i = 0; i < polygons; ++i)
        if (counts[i] < 2)
            return FALSE;
    if (dc->Recorder()) {
        // The record holds the number of polygons, then all the counts, then all the points.
        // Counts of 3 and 4 make 1 + 2 + 14 = 17 words.
        std::vector<int16_t> p;
        p.push_back(W(polygons));
        int total = 0;
        for (int i = 0; i < polygons; ++i) {
            p.push_back(W(counts[i]));
            total += counts[i];
        }
        for (int i = 0; i < total; ++i) {
            p.push_back(W(points[i].x));
            p.push_back(W(points[i].y));
        }
        return dc->Recorder()->Record(META_POLYPOLYGON, p);
    }
    FillPolygons(*dc, points, counts, polygons);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    // Recorded in reverse, bottom first. The drawing below would take the corners in any order,
    // since DrawShape sorts them.
    if (dc->Recorder())
        return Rec(*dc, META_RECTANGLE, b, r, t, l);
    DrawShape(*dc, Shape::Rect, l, t, r, b, 0, 0);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->Recorder())
        return Rec(*dc, META_ELLIPSE, b, r, t, l);
    DrawShape(*dc, Shape::Ellipse, l, t, r, b, 0, 0);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int ew, int eh)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->Recorder())
        return Rec(*dc, META_ROUNDRECT, eh, ew, b, r, t, l);
    DrawShape(*dc, Shape::RoundRect, l, t, r, b, ew, eh);
    return TRUE;
}

namespace {

// Maps both corners as edges; FromRect puts them the right way round when the mapping mirrors an
// axis.
Region SurfaceRect(DeviceContext& dc, const RECT& r)
{
    POINT a = ToSurface(dc, r.left, r.top), c = ToSurface(dc, r.right, r.bottom);
    return Region::FromRect(a.x, a.y, c.x, c.y);
}

}  // namespace

// Paints with the given brush as a plain copy, whatever raster operation is set in the context.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return 0;
    if (dc->Recorder()) {
        // Recorded as the brush selected for a pattern blit, as the old platform did.
        HGDIOBJ old = SelectObject(hdc, brush);
        // The 32-bit operation code is split into two words, low half first. The record names no
        // brush, which is why the brush has to be selected before it and the old one put back
        // after.
        Rec(*dc, META_PATBLT, LOWORD(PATCOPY), HIWORD(PATCOPY), rect->bottom - rect->top, rect->right - rect->left,
            rect->top, rect->left);
        if (old)
            SelectObject(hdc, old);
        return 1;
    }
    dc->PaintArea(SurfaceRect(*dc, *rect), brush, R2_COPYPEN);
    return 1;
}

// The frame is one logical unit thick and lies inside the rectangle. An empty or reversed
// rectangle counts as success with nothing drawn.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect)
        return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    if (dc->Recorder()) {
        // Top and bottom take the full width and the sides leave out the corner rows, so the four
        // recorded fills do not meet in the corners.
        RECT sides[] = {{rect->left, rect->top, rect->right, rect->top + 1},
                        {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                        {rect->left, rect->top + 1, rect->left + 1, rect->bottom - 1},
                        {rect->right - 1, rect->top + 1, rect->right, rect->bottom - 1}};
        for (const RECT& s : sides)
            FillRect(hdc, &s, brush);
        return 1;
    }
    Region outer = SurfaceRect(*dc, *rect);
    RECT in{rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1};
    // A rectangle no more than two units wide or high has no inside, so it is painted whole.
    Region inner = (in.right > in.left && in.bottom > in.top) ? SurfaceRect(*dc, in) : Region();
    dc->PaintArea(outer.Subtracted(inner), brush, R2_COPYPEN);
    return 1;
}

void InvertRect(HDC hdc, const RECT* rect)
{
    if (!rect)
        return;
    // Inverting twice brings the old pixels back, so a second call with the same rectangle undoes
    // the first.
    PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

// Draws nothing into a recording. Since pixels are only inverted, a second call on the same
// rectangle removes the frame; both calls need the same origin and clip for that.
void DrawFocusRect(HDC hdc, const RECT* rect)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc || !rect || dc->Recorder())
        return;
    Surface* surf = dc->Target();
    if (!surf)
        return;
    // Every other pixel of the frame, by the parity of its surface position, inverted.
    Region outer = SurfaceRect(*dc, *rect);
    RECT b = outer.Bounds();
    Region inner = Region::FromRect(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
    Region frame = outer.Subtracted(inner).Intersected(dc->SurfaceClip());
    uint32_t mask = surf->PixelMask();
    for (const Band& band : frame.Bands())
        for (int32_t y = band.y0; y < band.y1; ++y)
            for (const Span& sp : band.spans)
                for (int32_t x = sp.x0; x < sp.x1; ++x)
                    if (((x + y) & 1) == 0)
                        surf->Set(x, y, ~surf->Get(x, y) & mask);
}

// Returns the colour the surface really holds afterwards, which may differ from the one asked for
// when the format has fewer colours. CLR_INVALID means nothing was set, for instance because the
// point is clipped away.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return CLR_INVALID;
    if (dc->Recorder()) {
        Rec(*dc, META_SETPIXEL, LOWORD(color), HIWORD(color), y, x);
        return color;
    }
    Surface* surf = dc->Target();
    if (!surf)
        return CLR_INVALID;
    POINT p = ToSurface(*dc, x, y);
    if (!dc->SurfaceClip().Contains(p.x, p.y))
        return CLR_INVALID;
    uint32_t v = dc->PixelFor(color);
    surf->Set(p.x, p.y, v);
    return surf->ToColor(v);
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return CLR_INVALID;
    Surface* surf = dc->Target();
    if (!surf)
        return CLR_INVALID;
    // A point outside the clip is refused as in SetPixel, even if the surface has a pixel there.
    POINT p = ToSurface(*dc, x, y);
    if (!dc->SurfaceClip().Contains(p.x, p.y))
        return CLR_INVALID;
    return surf->ToColor(surf->Get(p.x, p.y));
}

// ---- Region painting ----

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    DeviceContext* dc = LookupDC(hdc);
    auto* r = Lookup<RegionObject>(rgn.value, ObjKind::Region);
    if (!dc || !r)
        return FALSE;
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {rgn, brush};
        return rec->RecordObjects(META_FILLREGION, objs, {}) ? TRUE : FALSE;
    }
    dc->PaintArea(LogicalRegionToSurface(*dc, r->region), brush, R2_COPYPEN);
    return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn)
{
    DeviceContext* dc = LookupDC(hdc);
    auto* r = Lookup<RegionObject>(rgn.value, ObjKind::Region);
    if (!dc || !r)
        return FALSE;
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {rgn};
        return rec->RecordObjects(META_PAINTREGION, objs, {}) ? TRUE : FALSE;
    }
    // Uses the selected brush and the context's raster operation, where FillRgn takes a brush and
    // copies.
    dc->PaintArea(LogicalRegionToSurface(*dc, r->region), dc->State().brush, dc->State().rop2);
    return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn)
{
    DeviceContext* dc = LookupDC(hdc);
    auto* r = Lookup<RegionObject>(rgn.value, ObjKind::Region);
    if (!dc || !r)
        return FALSE;
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {rgn};
        return rec->RecordObjects(META_INVERTREGION, objs, {}) ? TRUE : FALSE;
    }
    // R2_NOT depends on the destination alone, so the colour 0 has no effect on the result.
    dc->PaintAreaColor(LogicalRegionToSurface(*dc, r->region), 0, R2_NOT);
    return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height)
{
    DeviceContext* dc = LookupDC(hdc);
    auto* r = Lookup<RegionObject>(rgn.value, ObjKind::Region);
    if (!dc || !r || width <= 0 || height <= 0)
        return FALSE;
    if (auto* rec = dc->Recorder()) {
        HGDIOBJ objs[] = {rgn, brush};
        // The recorded words run in reverse here too, height before width; the region and the
        // brush travel as objects.
        int16_t p[] = {W(height), W(width)};
        return rec->RecordObjects(META_FRAMEREGION, objs, p) ? TRUE : FALSE;
    }
    Region area = LogicalRegionToSurface(*dc, r->region);
    // The frame: pixels of the area within width/height of its outside.
    Region shrunk = area;
    for (int dx = -width + 1; dx <= width - 1; ++dx) {
        Region s = area;
        s.Translate(dx, 0);
        shrunk = shrunk.Intersected(s);
    }
    Region shrunk2 = shrunk;
    for (int dy = -height + 1; dy <= height - 1; ++dy) {
        Region s = shrunk;
        s.Translate(0, dy);
        shrunk2 = shrunk2.Intersected(s);
    }
    dc->PaintArea(area.Subtracted(shrunk2), brush, R2_COPYPEN);
    return TRUE;
}

// ---- Arcs and flood fills ----

namespace {

enum class ArcKind { Arc, Pie, Chord };

// Shared by the three arc calls. It draws in three steps: the filling of a pie or chord, the ring
// of the pen along the ellipse, and the straight sides as an open path. Both the ring and the
// filling come from the ellipse's pixels, sifted by tests for the side of a line.
BOOL DrawArc(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->Recorder()) {
        WORD fn = kind == ArcKind::Arc ? META_ARC : kind == ArcKind::Pie ? META_PIE : META_CHORD;
        return Rec(*dc, fn, ye, xe, ys, xs, b, r, t, l);
    }
    POINT a = ToSurface(*dc, l, t), c = ToSurface(*dc, r, b);
    POINT s = ToSurface(*dc, xs, ys), e = ToSurface(*dc, xe, ye);
    int32_t L = std::min(a.x, c.x), T = std::min(a.y, c.y), R = std::max(a.x, c.x), B = std::max(a.y, c.y);
    if (R - L < 1 || B - T < 1)
        return TRUE;
    // Angles are measured with y upwards, so counterclockwise is as seen on the screen.
    double cx = (L + R) / 2.0, cy = (T + B) / 2.0;
    const double two = 2 * 3.14159265358979323846;
    // Angles run from 0 up to a full turn, with atan2's negative half moved up by one turn.
    auto angle = [&](double x, double y) {
        double v = std::atan2(cy - y, x - cx);
        return v < 0 ? v + two : v;
    };
    double a0 = angle(s.x, s.y), a1 = angle(e.x, e.y);
    double sweep = a1 - a0;
    // The arc runs counterclockwise from start to end, so a difference of zero or less gains a
    // full turn. Equal directions therefore mean the whole ellipse, not nothing.
    if (sweep <= 0)
        sweep += two;
    // The straight sides are tested against the lines the pen draws, at the pixels' own
    // points as the pen sets them, so that fill and ring meet those lines.
    // Chord side: the arc's side of the line from the start to the end point.
    double sx = cx + std::cos(a0) * (R - L) / 2.0, sy = cy - std::sin(a0) * (B - T) / 2.0;
    double ex = cx + std::cos(a1) * (R - L) / 2.0, ey = cy - std::sin(a1) * (B - T) / 2.0;
    // Products of two coordinate differences can pass 64 bits; they are worked out wide.
    __extension__ typedef __int128 Wide;
    const int64_t rsx = std::lround(sx), rsy = std::lround(sy), rex = std::lround(ex), rey = std::lround(ey);
    // In a box of 0 to 10 with the start at the right and the end at the left, the line runs from
    // (10,5) to (0,5). The test becomes -10 * (y - 5) >= 0, so rows up to 5 pass: the upper half,
    // which a counterclockwise arc from right to left covers.
    auto chordSide = [&](int32_t x, int32_t y) {
        return Wide(rex - rsx) * (y - rsy) - Wide(rey - rsy) * (x - rsx) >= 0;
    };
    // Wedge: between the radii from the centre to the start and end points. On the screen
    // (y down) a point lies counterclockwise of a radius when the cross product is not
    // positive; within a half turn a point passes both radii, beyond it either one.
    const int64_t rcx = std::lround(cx), rcy = std::lround(cy);
    const int64_t ux = rsx - rcx, uy = rsy - rcy, vx = rex - rcx, vy = rey - rcy;
    const Wide turn = Wide(ux) * vy - Wide(uy) * vx;
    // True when the arc covers more than half a turn. With start and end on the same ray the cross
    // product is 0 and tells nothing, so the sweep decides between a sliver and nearly the whole
    // ellipse.
    const bool wide = turn > 0 || (turn == 0 && Wide(ux) * vx + Wide(uy) * vy > 0 && sweep > two / 2);
    auto inWedge = [&](int32_t x, int32_t y) {
        const bool afterStart = Wide(ux) * (y - rcy) - Wide(uy) * (x - rcx) <= 0;
        const bool beforeEnd = Wide(vx) * (y - rcy) - Wide(vy) * (x - rcx) >= 0;
        // For a quarter from right to top around (5,5), the radii are (5,0) and (0,-5) and turn is
        // -25, so both tests must hold. Pixel (8,3) lies at (3,-2): -10 <= 0 and 15 >= 0, so it is
        // inside.
        return wide ? afterStart || beforeEnd : afterStart && beforeEnd;
    };
    // A chord's ring runs over the wedge and up to the chord at both ends; beyond a half turn
    // its fill takes the wedge too, where the rounded ends of a short chord tilt its line
    // across the far side of the ellipse.
    auto inChordOrWedge = [&](int32_t x, int32_t y) { return chordSide(x, y) || inWedge(x, y); };
    // The pixels of an area that pass a test, walked span by span.
    auto select = [&](const Region& area, auto pred) {
        RECT bb = area.Bounds();
        std::vector<std::vector<Span>> rows(static_cast<size_t>(std::max<LONG>(bb.bottom - bb.top, 0)));
        for (const Band& band : area.Bands())
            for (int32_t y = band.y0; y < band.y1; ++y) {
                std::vector<Span>& spans = rows[static_cast<size_t>(y - bb.top)];
                for (const Span& sp : band.spans)
                    for (int32_t x = sp.x0; x < sp.x1; ++x) {
                        if (!pred(x, y))
                            continue;
                        if (!spans.empty() && spans.back().x1 == x)
                            spans.back().x1 = x + 1;
                        else
                            spans.push_back({x, x + 1});
                    }
            }
        return Region::FromRows(bb.top, rows);
    };
    PenInfo pen = CurrentPen(*dc);
    int w = pen.null ? 0 : pen.width;
    RECT lim = dc->SurfaceClip().Bounds();
    lim = RECT{lim.left - 1, lim.top - 1, lim.right + 1, lim.bottom + 1};
    // Without a pen w is 0, so both ellipses are equal and the filling reaches the edge of the
    // box.
    Region outer = EllipseArea(L, T, R, B, lim), inner = EllipseArea(L + w, T + w, R - w, B - w, lim);
    int rop2 = dc->State().rop2;
    if (kind != ArcKind::Arc) {
        Region fill = kind == ArcKind::Pie ? select(inner, inWedge)
                      : wide               ? select(inner, inChordOrWedge)
                                           : select(inner, chordSide);
        dc->PaintArea(fill, dc->State().brush, rop2);
    }
    if (pen.null)
        return TRUE;
    Region ring = kind == ArcKind::Chord ? select(outer.Subtracted(inner), inChordOrWedge)
                                         : select(outer.Subtracted(inner), inWedge);
    dc->PaintAreaColor(ring, pen.color, rop2);
    POINT o = dc->Origin();
    auto logical = [&](double x, double y) {
        // Takes the origin off again and maps back, because StrokePath expects logical points.
        return dc->ToLogical(static_cast<LONG>(std::lround(x)) - o.x, static_cast<LONG>(std::lround(y)) - o.y);
    };
    if (kind == ArcKind::Pie) {
        // One path through the centre, not two lines, so that the joint at the centre is painted
        // once.
        POINT pts[] = {logical(sx, sy), logical(cx, cy), logical(ex, ey)};
        StrokePath(*dc, pts, 3, false);
    } else if (kind == ArcKind::Chord) {
        POINT pts[] = {logical(sx, sy), logical(ex, ey)};
        StrokePath(*dc, pts, 2, false);
    }
    // A thin line leaves out its end point, which closes the outline where the arc's ring
    // does not reach it.
    if (kind != ArcKind::Arc && w <= 1) {
        const int32_t x = static_cast<int32_t>(rex), y = static_cast<int32_t>(rey);
        // Taking the ring away avoids painting the end pixel twice, which would undo it under an
        // exclusive or.
        dc->PaintAreaColor(Region::FromRect(x, y, x + 1, y + 1).Subtracted(ring), pen.color, rop2);
    }
    return TRUE;
}

}  // namespace

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawArc(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawArc(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    return DrawArc(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

BOOL FloodFill(HDC hdc, int x, int y, COLORREF border) { return ExtFloodFill(hdc, x, y, border, FLOODFILLBORDER); }

// Fills the connected pixels around a starting point with the current brush. FLOODFILLSURFACE
// spreads over pixels of the given colour, other types over pixels that differ from it. It fails
// when the start is clipped away or does not itself qualify.
BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->Recorder())
        return Rec(*dc, META_EXTFLOODFILL, static_cast<LONG>(type), LOWORD(color), HIWORD(color), y, x);
    Surface* surf = dc->Target();
    if (!surf)
        return FALSE;
    POINT p = ToSurface(*dc, x, y);
    const Region& clip = dc->SurfaceClip();
    if (!clip.Contains(p.x, p.y))
        return FALSE;
    // Compares pixel values, not colours, so the colour is first brought to the one the surface
    // would store for it.
    uint32_t key = dc->PixelFor(color);
    auto fillable = [&](int32_t px, int32_t py) {
        uint32_t v = surf->Get(px, py);
        return type == FLOODFILLSURFACE ? v == key : v != key;
    };
    if (!fillable(p.x, p.y))
        return FALSE;
    // Scan-line fill into a mask of the surface, then one brush pass over it.
    RECT bb = clip.Bounds();
    int32_t w = bb.right - bb.left, h = bb.bottom - bb.top;
    // One flag for each pixel of the clip's bounding box. The surface is not painted until the
    // search is over, so the brush's own pixels cannot mislead fillable.
    std::vector<bool> seen(static_cast<size_t>(w) * static_cast<size_t>(h), false);
    auto mark = [&](int32_t px, int32_t py) {
        return seen[static_cast<size_t>(py - bb.top) * static_cast<size_t>(w) + static_cast<size_t>(px - bb.left)];
    };
    std::vector<POINT> stack{p};
    while (!stack.empty()) {
        POINT q = stack.back();
        stack.pop_back();
        // A pixel can be pushed several times, from above and below, before it is reached, so the
        // test is repeated when it is taken off the stack.
        if (mark(q.x, q.y) || !fillable(q.x, q.y))
            continue;
        // Widens the run to both sides, marks it and pushes the pixels right above and below.
        // Diagonal neighbours are not pushed, so the fill does not slip through a border that
        // touches only at corners.
        int32_t x0 = q.x, x1 = q.x;
        while (x0 - 1 >= bb.left && clip.Contains(x0 - 1, q.y) && !mark(x0 - 1, q.y) && fillable(x0 - 1, q.y))
            --x0;
        while (x1 + 1 < bb.right && clip.Contains(x1 + 1, q.y) && !mark(x1 + 1, q.y) && fillable(x1 + 1, q.y))
            ++x1;
        for (int32_t i = x0; i <= x1; ++i) {
            mark(i, q.y) = true;
            for (int32_t ny : {q.y - 1, q.y + 1})
                if (ny >= bb.top && ny < bb.bottom && clip.Contains(i, ny) && !mark(i, ny))
                    stack.push_back({i, ny});
        }
    }
    std::vector<std::vector<Span>> rows;
    for (int32_t py = bb.top; py < bb.bottom; ++py) {
        std::vector<Span> spans;
        for (int32_t px = bb.left; px < bb.right; ++px)
            if (mark(px, py)) {
                if (!spans.empty() && spans.back().x1 == px)
                    spans.back().x1 = px + 1;
                else
                    spans.push_back({px, px + 1});
            }
        rows.push_back(std::move(spans));
    }
    dc->PaintArea(Region::FromRows(bb.top, rows), dc->State().brush, R2_COPYPEN);
    return TRUE;
}

// ---- Grey text and escapes ----

BOOL GrayString(HDC hdc, HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                int height)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return FALSE;
    LPCSTR text = reinterpret_cast<LPCSTR>(data);
    if (!output && text && count <= 0)
        count = static_cast<int>(std::strlen(text));
    // Only text of its own can be measured; with a callback and no size there is nothing to draw,
    // and the call succeeds at once.
    if ((width <= 0 || height <= 0) && !output && text) {
        SIZE size;
        if (!GetTextExtentPoint(hdc, text, count, &size))
            return FALSE;
        width = size.cx;
        height = size.cy;
    }
    if (width <= 0 || height <= 0)
        return TRUE;
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (!mem || !mask) {
        DeleteDC(mem);
        DeleteObject(mask);
        return FALSE;
    }
    HGDIOBJ oldBitmap = SelectObject(mem, mask);
    // The mask starts white and the drawing is black, so ink ends up as clear bits.
    PatBlt(mem, 0, 0, width, height, WHITENESS);
    SelectObject(mem, HGDIOBJ(dc->State().font.value));
    SetTextColor(mem, RGB(0, 0, 0));
    SetBkMode(mem, TRANSPARENT);
    BOOL ok = output ? output(mem, data, count) : TextOut(mem, 0, 0, text, count);
    if (ok) {
        HBRUSH grey = brush ? brush : CreateSolidBrush(RGB(128, 128, 128));
        HGDIOBJ oldBrush = SelectObject(hdc, grey);
        // A monochrome source takes its colours from the target context: black for clear bits and
        // white for set ones. The operation relies on exactly these two, so they are set for the
        // blit and restored afterwards.
        COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0)), oldBk = SetBkColor(hdc, RGB(255, 255, 255));
        BitBlt(hdc, x, y, width, height, mem, 0, 0, 0x00B8074A);  // the brush where the mask has ink
        SetTextColor(hdc, oldText);
        SetBkColor(hdc, oldBk);
        SelectObject(hdc, oldBrush);
        if (!brush)
            DeleteObject(grey);
    }
    // The bitmap must leave the memory context before either is deleted.
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
    DeleteObject(mask);
    return ok;
}

// Returns -1 without a context and 0 where no printer stands behind it. Printer contexts pass the
// request on to PrinterEscape.
int Escape(HDC hdc, int escape, int count, LPCSTR input, void* output)
{
    DeviceContext* dc = LookupDC(hdc);
    if (!dc)
        return -1;
    if (dc->Recorder()) {
        std::vector<int16_t> p{W(escape), W(count)};
        // Packs the input bytes in pairs, the first in the low half. Bytes 0x41, 0x42, 0x43 become
        // 0x4241 and 0x0043, and the count word keeps 3, so a reader knows the last half is
        // padding.
        for (int i = 0; i + 1 < count; i += 2)
            p.push_back(W(static_cast<uint8_t>(input[i]) | (static_cast<uint8_t>(input[i + 1]) << 8)));
        if (count > 0 && (count & 1))
            p.push_back(W(static_cast<uint8_t>(input[count - 1])));
        return dc->Recorder()->Record(META_ESCAPE, p) ? 1 : 0;
    }
    if (dc->DcType() == DcKind::Printer)
        return PrinterEscape(*dc, escape, count, input, output);
    return 0;
}

// ---- Elliptic regions: the same pixels the shapes fill ----

namespace {

// Moves the region into a new object and gives that to the object table; the caller holds only the
// handle.
HRGN NewRegionOf(Region r)
{
    auto obj = std::make_unique<RegionObject>();
    obj->region = std::move(r);
    return HRGN(ObjectTable::Instance().Add(std::move(obj)));
}

}  // namespace

HRGN CreateEllipticRgn(int l, int t, int r, int b)
{
    // No context is involved, so the coordinates are used as given, without mapping, and no limit
    // cuts the rows.
    return NewRegionOf(EllipseArea(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)));
}

HRGN CreateEllipticRgnIndirect(const RECT* r)
{
    return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : HRGN();
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
{
    // The corners are sorted as in the elliptic case; the signs of w and h do not matter, as
    // RoundRectArea takes their absolute values.
    return NewRegionOf(RoundRectArea(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b), w, h));
}
