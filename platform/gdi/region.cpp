#include "platform/gdi/region.h"

#include <algorithm>

#include "platform/gdi/wingdi.h"

namespace gdi {

namespace {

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
        while (edge(a, ea) == x)
            ++ea;
        while (edge(b, eb) == x)
            ++eb;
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

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

}  // namespace

Region Region::FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Region r;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (left < right && top < bottom)
        r.m_bands.push_back({top, bottom, {{left, right}}});
    return r;
}

void Region::AppendBand(int32_t y0, int32_t y1, std::vector<Span>&& spans)
{
    if (spans.empty() || y0 >= y1)
        return;
    if (!m_bands.empty() && m_bands.back().y1 == y0 && m_bands.back().spans == spans) {
        m_bands.back().y1 = y1;
        return;
    }
    m_bands.push_back({y0, y1, std::move(spans)});
}

void Region::AppendRow(int32_t y, const std::vector<Span>& spans)
{
    if (spans.empty())
        return;
    if (!m_bands.empty() && m_bands.back().y1 == y && m_bands.back().spans == spans) {
        m_bands.back().y1 = y + 1;
        return;
    }
    m_bands.push_back({y, y + 1, spans});
}

Region Region::FromRows(int32_t firstRow, const std::vector<std::vector<Span>>& rows)
{
    Region r;
    for (size_t i = 0; i < rows.size(); ++i)
        r.AppendRow(firstRow + static_cast<int32_t>(i), rows[i]);
    return r;
}

void ScanPolygons(const POINT* points, const int* counts, int polygons, int fillMode, const RECT* limit, RowSink sink,
                  void* context)
{
    // Pixel (x, y) belongs when the point (x, y) lies inside: the point a one-pixel pen
    // draws the pixel at, so a fill meets the outline drawn over the same points on every
    // edge, slanted ones too. Points on left and top edges are inside, on right and bottom
    // edges outside, which keeps rectangles right- and bottom-exclusive.
    //
    // An active-edge table: edges sorted once by their first row, entered and left row by
    // row; each edge's crossing with a row steps from row to row by a whole part and a
    // remainder, so no row needs a division.
    //
    // The edge (x0, y0) - (x1, y1) holds the rows y0 <= y < y1 and crosses row y at
    // x0 + (x1 - x0)(y - y0) / dy; the first pixel on or right of the crossing is
    // ceil(num / den) with den = dy and num = x0 dy + (x1 - x0)(y - y0). The edge keeps that
    // pixel and the remainder rem = start * den - num (0 <= rem < den); a row adds x1 - x0
    // to num. A span runs from one edge's pixel up to but not including the next one's.
    struct Edge {
        int64_t y0, y1;
        int64_t x0, dx;
        int dir;
    };
    // An edge on the rows being made: its crossing and how it steps.
    struct Active {
        int64_t start, rem;
        int64_t whole, part, den;
        int64_t y1;
        int dir;
    };
    std::vector<Edge> edges;
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    const POINT* p = points;
    for (int k = 0; k < polygons; ++k) {
        int n = counts[k];
        for (int i = 0; i < n; ++i) {
            const POINT& a = p[i];
            const POINT& b = p[(i + 1) % n];
            minY = std::min<int64_t>(minY, a.y);
            maxY = std::max<int64_t>(maxY, a.y);
            if (a.y == b.y)
                continue;
            const POINT& top = a.y < b.y ? a : b;
            const POINT& bottom = a.y < b.y ? b : a;
            edges.push_back({top.y, bottom.y, top.x, static_cast<int64_t>(bottom.x) - top.x, a.y < b.y ? 1 : -1});
        }
        p += n;
    }
    if (edges.empty())
        return;
    if (limit) {
        minY = std::max<int64_t>(minY, limit->top);
        maxY = std::min<int64_t>(maxY, limit->bottom);
    }
    const int64_t left = limit ? limit->left : INT64_MIN, right = limit ? limit->right : INT64_MAX;
    // First row of each edge inside the rows made.
    auto firstRow = [minY](const Edge& e) { return std::max(e.y0, minY); };
    std::sort(edges.begin(), edges.end(), [&](const Edge& a, const Edge& b) { return firstRow(a) < firstRow(b); });
    auto enter = [](const Edge& e, int64_t y) {
        const int64_t den = e.y1 - e.y0;
        // Products of two coordinate differences can pass 64 bits; the entry is worked out wide.
        __extension__ typedef __int128 Wide;
        Wide num = Wide(e.x0) * den + Wide(e.dx) * (y - e.y0);
        Wide q = num / den;
        if (q * den < num)
            ++q;  // ceil: the quotient truncates toward zero
        Active a;
        a.start = static_cast<int64_t>(q);
        a.rem = static_cast<int64_t>(q * den - num);
        a.whole = FloorDiv(e.dx, den);
        a.part = e.dx - a.whole * den;
        a.den = den;
        a.y1 = e.y1;
        a.dir = e.dir;
        return a;
    };
    std::vector<Active> active;
    std::vector<Span> spans;
    size_t next = 0;
    const bool winding = fillMode == WINDING;
    for (int64_t y = minY; y < maxY;) {
        if (active.empty()) {
            if (next == edges.size())
                break;
            y = std::max(y, firstRow(edges[next]));
            if (y >= maxY)
                break;
        }
        // Enter the edges that begin on this row.
        for (; next < edges.size() && firstRow(edges[next]) <= y; ++next) {
            if (edges[next].y1 <= y)
                continue;
            active.push_back(enter(edges[next], y));
        }
        // The rows up to the next edge's start or end keep the same edges.
        int64_t until = next < edges.size() ? std::min(maxY, firstRow(edges[next])) : maxY;
        for (const Active& e : active)
            until = std::min(until, e.y1);
        for (; y < until; ++y) {
            // Crossings move little from row to row: an insertion sort keeps them in order.
            for (size_t i = 1; i < active.size(); ++i) {
                if (active[i - 1].start <= active[i].start)
                    continue;
                Active e = active[i];
                size_t j = i;
                for (; j > 0 && active[j - 1].start > e.start; --j)
                    active[j] = active[j - 1];
                active[j] = e;
            }
            spans.clear();
            int count = 0;
            for (size_t i = 0; i + 1 < active.size(); ++i) {
                count += winding ? active[i].dir : 1;
                bool inside = winding ? count != 0 : (count & 1) != 0;
                int64_t x0 = std::max(active[i].start, left), x1 = std::min(active[i + 1].start, right);
                if (!inside || x0 >= x1)
                    continue;
                if (!spans.empty() && spans.back().x1 >= x0)
                    spans.back().x1 = static_cast<int32_t>(std::max<int64_t>(spans.back().x1, x1));
                else
                    spans.push_back({static_cast<int32_t>(x0), static_cast<int32_t>(x1)});
            }
            if (!spans.empty())
                sink(context, static_cast<int32_t>(y), spans);
            for (Active& e : active) {
                // rem -= part; on a borrow the crossing moves one pixel further.
                e.rem -= e.part;
                const int64_t borrow = e.rem >> 63;  // 0 or -1
                e.start += e.whole - borrow;
                e.rem += e.den & borrow;
            }
        }
        // Leave the edges that end above this row.
        std::erase_if(active, [y](const Active& e) { return e.y1 <= y; });
    }
}

Region Region::FromPolygons(const POINT* points, const int* counts, int polygons, int fillMode, const RECT* limit)
{
    Region r;
    ScanPolygons(
        points, counts, polygons, fillMode, limit,
        [](void* context, int32_t y, const std::vector<Span>& spans) {
            static_cast<Region*>(context)->AppendRow(y, spans);
        },
        &r);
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
        while (ia < m_bands.size() && m_bands[ia].y1 <= y0)
            ++ia;
        while (ib < other.m_bands.size() && other.m_bands[ib].y1 <= y0)
            ++ib;
        const std::vector<Span>& sa = (ia < m_bands.size() && m_bands[ia].y0 <= y0) ? m_bands[ia].spans : none;
        const std::vector<Span>& sb =
            (ib < other.m_bands.size() && other.m_bands[ib].y0 <= y0) ? other.m_bands[ib].spans : none;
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
