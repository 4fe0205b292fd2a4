// The rows of polygons as spans, for Region::FromPolygons and for the drawing code that fills
// them straight onto a surface without a region: a template, so that a sink the caller
// writes inline costs no call for each row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

// Rounds toward minus infinity (b > 0).
inline int64_t ScanFloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Calls sink(y, spans, count) with the sorted, disjoint spans (never none) of each row in
// increasing y, the pixels Region::FromPolygons holds.
template <class Sink>
void ScanPolygonRows(const POINT* points, const int* counts, int polygons, int fillMode, const RECT* limit, Sink&& sink)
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

        void Step()
        {
            // rem -= part; on a borrow the crossing moves one pixel further.
            rem -= part;
            const int64_t borrow = rem >> 63;  // 0 or -1
            start += whole - borrow;
            rem += den & borrow;
        }
    };
    std::vector<Edge> edges;
    {
        int total = 0;
        for (int k = 0; k < polygons; ++k)
            total += counts[k];
        edges.reserve(static_cast<size_t>(total));
    }
    int64_t minY = INT64_MAX, maxY = INT64_MIN;
    const POINT* p = points;
    for (int k = 0; k < polygons; ++k) {
        int n = counts[k];
        for (int i = 0; i < n; ++i) {
            const POINT& a = p[i];
            const POINT& b = p[i + 1 < n ? i + 1 : 0];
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
        Active a;
        auto narrow = [](int64_t v) { return v > -(int64_t{1} << 30) && v < (int64_t{1} << 30); };
        if (narrow(e.x0) && narrow(e.dx) && narrow(den) && narrow(y - e.y0)) {
            // Coordinates of a page: the products stay far inside 64 bits.
            const int64_t num = e.x0 * den + e.dx * (y - e.y0);
            int64_t q = num / den;
            if (q * den < num)
                ++q;  // ceil: the quotient truncates toward zero
            a.start = q;
            a.rem = q * den - num;
        } else {
            // Products of two coordinate differences can pass 64 bits; the entry is worked out wide.
            __extension__ typedef __int128 Wide;
            Wide num = Wide(e.x0) * den + Wide(e.dx) * (y - e.y0);
            Wide q = num / den;
            if (q * den < num)
                ++q;
            a.start = static_cast<int64_t>(q);
            a.rem = static_cast<int64_t>(q * den - num);
        }
        a.whole = ScanFloorDiv(e.dx, den);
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
        if (active.size() == 2) {
            // Most rows of most shapes: one span between two edges, whichever is left, inside
            // by either rule (the count after the first edge is its direction, never 0, and odd).
            Active a = active[0], b = active[1];
            for (; y < until; ++y) {
                const int64_t x0 = std::max(std::min(a.start, b.start), left);
                const int64_t x1 = std::min(std::max(a.start, b.start), right);
                if (x0 < x1) {
                    const Span span{static_cast<int32_t>(x0), static_cast<int32_t>(x1)};
                    sink(static_cast<int32_t>(y), &span, size_t{1});
                }
                a.Step();
                b.Step();
            }
            active[0] = a;
            active[1] = b;
        }
        // At most one span for each pair of edges; in locals, so that the row loop keeps its
        // counts in registers rather than in the vector.
        spans.resize(active.size() / 2 + 1);
        Span* const out = spans.data();
        const size_t m = active.size();
        for (; y < until; ++y) {
            // Crossings move little from row to row: an insertion sort keeps them in order.
            for (size_t i = 1; i < m; ++i) {
                if (active[i - 1].start <= active[i].start)
                    continue;
                Active e = active[i];
                size_t j = i;
                for (; j > 0 && active[j - 1].start > e.start; --j)
                    active[j] = active[j - 1];
                active[j] = e;
            }
            size_t n = 0;
            auto add = [&](int64_t x0, int64_t x1) {
                x0 = std::max(x0, left);
                x1 = std::min(x1, right);
                if (x0 >= x1)
                    return;
                if (n > 0 && out[n - 1].x1 >= x0)
                    out[n - 1].x1 = static_cast<int32_t>(std::max<int64_t>(out[n - 1].x1, x1));
                else
                    out[n++] = {static_cast<int32_t>(x0), static_cast<int32_t>(x1)};
            };
            if (winding) {
                int count = 0;
                for (size_t i = 0; i + 1 < m; ++i) {
                    count += active[i].dir;
                    if (count != 0)
                        add(active[i].start, active[i + 1].start);
                }
            } else {
                // Even-odd: inside after every other crossing, so between the pairs.
                for (size_t i = 0; i + 1 < m; i += 2)
                    add(active[i].start, active[i + 1].start);
            }
            if (n > 0)
                sink(static_cast<int32_t>(y), static_cast<const Span*>(out), n);
            for (Active& e : active)
                e.Step();
        }
        // Leave the edges that end above this row.
        std::erase_if(active, [y](const Active& e) { return e.y1 <= y; });
    }
}

}  // namespace gdi
