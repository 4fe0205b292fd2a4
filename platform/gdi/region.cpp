/*
 * Stores a pixel area as bands of rows from top to bottom, each holding a list of spans from left
 * to right, with y1 and x1 just outside, and does set algebra and hit tests on it. The builders
 * and the combining code hand their rows to AppendRow or AppendBand, which drop empty rows and
 * join equal neighbours. The queries and the comparison lean on the order and compactness this
 * gives. Combined cuts both operands at their joint band edges and sweeps the spans of one strip
 * at a time.
 */
#include "platform/gdi/region.h"

#include <algorithm>

#include "platform/gdi/polygonscan.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

namespace {

// The default case is the difference, a without b. No operation keeps a point outside both inputs,
// which is why CombineSpans ends with no span open.
bool Keep(RegionOp op, bool inA, bool inB)
{
    switch (op) {
    case RegionOp::And: return inA && inB;
    case RegionOp::Or: return inA || inB;
    case RegionOp::Xor: return inA != inB;
    default: return inA && !inB;
    }
}

// Spans of one row that the operation keeps: one sweep over the edges of both
// sorted span lists.
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, RegionOp op)
{
    std::vector<Span> out;
    const int64_t kEnd = INT64_MAX;
    size_t ea = 0, eb = 0;  // edge indexes: even = a span's start, odd = its end
    auto edge = [](const std::vector<Span>& v, size_t e) -> int64_t {
        // An exhausted list reports a value above the int32 range, so the other list wins the
        // minimum until both run out.
        if (e >= 2 * v.size())
            return INT64_MAX;
        return (e & 1) ? v[e / 2].x1 : v[e / 2].x0;
    };
    bool kept = false;
    int32_t start = 0;
    for (;;) {
        int64_t x = std::min(edge(a, ea), edge(b, eb));
        if (x == kEnd)
            break;
        // Takes all edges at x in one step. Touching spans 0..5 and 5..9 move the index from 1 to
        // 3, still odd, so the output is not split at 5.
        while (edge(a, ea) == x)
            ++ea;
        while (edge(b, eb) == x)
            ++eb;
        // An odd index means the sweep is inside a span. Taking 4..6 out of 0..10 opens at 0,
        // closes at 4, reopens at 6 and closes at 10, giving 0..4 and 6..10.
        bool keep = Keep(op, (ea & 1) != 0, (eb & 1) != 0);
        if (keep == kept)
            continue;
        if (keep)
            start = static_cast<int32_t>(x);
        else
            out.push_back({start, static_cast<int32_t>(x)});
        kept = keep;
    }
    return out;
}

// The sorted, distinct band edges of two regions.
std::vector<int32_t> BandEdges(const std::vector<Band>& a, const std::vector<Band>& b)
{
    std::vector<int32_t> ys;
    ys.reserve(2 * (a.size() + b.size()));
    size_t ia = 0, ib = 0;
    auto edge = [](const std::vector<Band>& v, size_t e) -> int64_t {
        if (e >= 2 * v.size())
            return INT64_MAX;
        return (e & 1) ? v[e / 2].y1 : v[e / 2].y0;
    };
    for (;;) {
        int64_t y = std::min(edge(a, ia), edge(b, ib));
        if (y == INT64_MAX)
            break;
        while (edge(a, ia) == y)
            ++ia;
        while (edge(b, ib) == y)
            ++ib;
        ys.push_back(static_cast<int32_t>(y));
    }
    return ys;
}

}  // namespace

Region Region::FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Region r;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // Swapped corners are accepted, but a zero width or height leaves the region empty.
    if (left < right && top < bottom)
        r.m_bands.push_back({top, bottom, {{left, right}}});
    return r;
}

void Region::AppendBand(int32_t y0, int32_t y1, std::vector<Span>&& spans)
{
    // Bands must arrive from top to bottom, since only the last one is looked at for joining.
    if (spans.empty() || y0 >= y1)
        return;
    if (!m_bands.empty() && m_bands.back().y1 == y0 && m_bands.back().spans == spans) {
        m_bands.back().y1 = y1;
        return;
    }
    m_bands.push_back({y0, y1, std::move(spans)});
}

void Region::AppendRow(int32_t y, const Span* spans, size_t count)
{
    if (count == 0)
        return;
    // The size test has to come before std::equal, which would otherwise read past the end of a
    // shorter span list.
    if (!m_bands.empty() && m_bands.back().y1 == y && m_bands.back().spans.size() == count &&
        std::equal(spans, spans + count, m_bands.back().spans.begin())) {
        m_bands.back().y1 = y + 1;
        return;
    }
    m_bands.push_back({y, y + 1, std::vector<Span>(spans, spans + count)});
}

Region Region::FromRows(int32_t firstRow, const std::vector<std::vector<Span>>& rows)
{
    Region r;
    for (size_t i = 0; i < rows.size(); ++i)
        r.AppendRow(firstRow + static_cast<int32_t>(i), rows[i]);
    return r;
}

Region Region::FromPolygons(const POINT* points, const int* counts, int polygons, int fillMode, const RECT* limit)
{
    Region r;
    ScanPolygonRows(points, counts, polygons, fillMode, limit,
                    [&r](int32_t y, const Span* spans, size_t count) { r.AppendRow(y, spans, count); });
    return r;
}

RECT Region::Bounds() const
{
    RECT r;
    if (m_bands.empty())
        return r;
    r.left = INT32_MAX;
    r.right = INT32_MIN;
    r.top = m_bands.front().y0;
    r.bottom = m_bands.back().y1;
    for (const Band& b : m_bands) {
        // Spans are sorted, so the outer two give the band's extent; front and back are valid
        // because empty bands are never appended.
        r.left = std::min(r.left, b.spans.front().x0);
        r.right = std::max(r.right, b.spans.back().x1);
    }
    return r;
}

int Region::Complexity() const
{
    if (m_bands.empty())
        return NULLREGION;
    if (m_bands.size() == 1 && m_bands[0].spans.size() == 1)
        return SIMPLEREGION;
    return COMPLEXREGION;
}

bool Region::Contains(int32_t x, int32_t y) const
{
    // Finds the first band ending below y, which may still start below it: with bands 0..10 and
    // 20..30, y = 10 finds the second and is rejected by its y0. The span search works the same
    // way.
    auto it = std::upper_bound(m_bands.begin(), m_bands.end(), y, [](int32_t v, const Band& b) { return v < b.y1; });
    if (it == m_bands.end() || it->y0 > y)
        return false;
    auto s =
        std::upper_bound(it->spans.begin(), it->spans.end(), x, [](int32_t v, const Span& sp) { return v < sp.x1; });
    return s != it->spans.end() && s->x0 <= x;
}

bool Region::IntersectsRect(const RECT& r) const
{
    if (r.left >= r.right || r.top >= r.bottom)
        return false;
    for (const Band& b : m_bands) {
        if (b.y1 <= r.top)
            continue;
        if (b.y0 >= r.bottom)
            break;
        for (const Span& s : b.spans)
            if (s.x0 < r.right && s.x1 > r.left)
                return true;
    }
    return false;
}

// True only when the region is a single rectangle. One made of several bands or spans gives false
// even if it covers r, so false does not prove a gap.
bool Region::HoldsRect(const RECT& r) const
{
    if (m_bands.size() != 1 || m_bands[0].spans.size() != 1)
        return false;
    const Band& b = m_bands[0];
    return b.y0 <= r.top && b.y1 >= r.bottom && b.spans[0].x0 <= r.left && b.spans[0].x1 >= r.right;
}

// The region cut to a rectangle: bands cut to its rows, spans to its columns.
Region Region::ClippedToRect(const Band& rect) const
{
    Region out;
    const int32_t left = rect.spans[0].x0, right = rect.spans[0].x1;
    for (const Band& b : m_bands) {
        int32_t y0 = std::max(b.y0, rect.y0), y1 = std::min(b.y1, rect.y1);
        if (y0 >= y1)
            continue;
        std::vector<Span> spans;
        for (const Span& s : b.spans) {
            int32_t x0 = std::max(s.x0, left), x1 = std::min(s.x1, right);
            if (x0 < x1)
                spans.push_back({x0, x1});
        }
        // Bands that differed only outside the rectangle become equal here and are joined.
        out.AppendBand(y0, y1, std::move(spans));
    }
    return out;
}

Region Region::Combined(const Region& other, RegionOp op) const
{
    // Cutting to a rectangle, the commonest case, needs no sweep.
    auto isRect = [](const Region& r) { return r.m_bands.size() == 1 && r.m_bands[0].spans.size() == 1; };
    if (op == RegionOp::And && isRect(other))
        return ClippedToRect(other.m_bands[0]);
    if (op == RegionOp::And && isRect(*this))
        return other.ClippedToRect(m_bands[0]);
    std::vector<int32_t> ys = BandEdges(m_bands, other.m_bands);
    Region out;
    static const std::vector<Span> none;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int32_t y0 = ys[i], y1 = ys[i + 1];
        // The strips go downwards, so both cursors only move forward.
        while (ia < m_bands.size() && m_bands[ia].y1 <= y0)
            ++ia;
        while (ib < other.m_bands.size() && other.m_bands[ib].y1 <= y0)
            ++ib;
        // A band that covers y0 covers the strip down to y1, because its own end is among the
        // edges. In a gap the shared empty list stands in.
        const std::vector<Span>& sa = (ia < m_bands.size() && m_bands[ia].y0 <= y0) ? m_bands[ia].spans : none;
        const std::vector<Span>& sb =
            (ib < other.m_bands.size() && other.m_bands[ib].y0 <= y0) ? other.m_bands[ib].spans : none;
        // Or of rows 0..10 and 5..15 with the same columns gives strips 0..5, 5..10 and 10..15,
        // which AppendBand joins into one band 0..15.
        out.AppendBand(y0, y1, CombineSpans(sa, sb, op));
    }
    return out;
}

void Region::Translate(int32_t dx, int32_t dy)
{
    for (Band& b : m_bands) {
        b.y0 += dy;
        b.y1 += dy;
        for (Span& s : b.spans) {
            s.x0 += dx;
            s.x1 += dx;
        }
    }
}

bool operator==(const Region& a, const Region& b)
{
    // Comparing band by band relies on equal areas being cut into the same bands, which joining on
    // append provides as long as rows come without touching spans.
    if (a.m_bands.size() != b.m_bands.size())
        return false;
    for (size_t i = 0; i < a.m_bands.size(); ++i) {
        const Band& x = a.m_bands[i];
        const Band& y = b.m_bands[i];
        if (x.y0 != y.y0 || x.y1 != y.y1 || x.spans != y.spans)
            return false;
    }
    return true;
}

}  // namespace gdi
