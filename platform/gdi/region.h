// An area of whole pixels, kept as horizontal bands of disjoint spans.
// Every span is [x0, x1) on the rows [y0, y1) of its band; bands are sorted and
// never overlap, and two neighbouring bands with equal spans are merged, so two
// equal areas have equal representations.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/windef.h"

namespace gdi {

struct Span {
    int32_t x0 = 0;
    int32_t x1 = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

struct Band {
    int32_t y0 = 0;
    int32_t y1 = 0;
    std::vector<Span> spans;
};

enum class RegionOp { And, Or, Xor, Diff };

class Region {
public:
    Region() = default;
    static Region FromRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    static Region FromRect(const RECT& r) { return FromRect(r.left, r.top, r.right, r.bottom); }
    // Rows given one by one (in increasing y); spans of a row must be sorted and disjoint.
    static Region FromRows(int32_t firstRow, const std::vector<std::vector<Span>>& rows);
    // Polygons with the ALTERNATE (1) or WINDING (2) rule; pixel (x, y) belongs when the
    // point (x, y) lies inside, points on left and top edges included and on right and
    // bottom edges not. Filling a polygon uses the same area. With a limit only the
    // part inside it is made (drawing needs no more than its clip).
    static Region FromPolygons(const POINT* points, const int* counts, int polygons, int fillMode,
                               const RECT* limit = nullptr);

    bool IsEmpty() const { return m_bands.empty(); }
    RECT Bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Complexity() const;
    bool Contains(int32_t x, int32_t y) const;
    bool IntersectsRect(const RECT& r) const;
    // True when the region is one rectangle holding all of r (clipping to it changes nothing).
    bool HoldsRect(const RECT& r) const;
    const std::vector<Band>& Bands() const { return m_bands; }

    Region Combined(const Region& other, RegionOp op) const;
    Region Intersected(const Region& other) const { return Combined(other, RegionOp::And); }
    Region United(const Region& other) const { return Combined(other, RegionOp::Or); }
    Region Subtracted(const Region& other) const { return Combined(other, RegionOp::Diff); }
    void Translate(int32_t dx, int32_t dy);

    friend bool operator==(const Region& a, const Region& b);

private:
    void AppendBand(int32_t y0, int32_t y1, std::vector<Span>&& spans);
    // One row's spans, copied only when they start a band of their own.
    void AppendRow(int32_t y, const std::vector<Span>& spans) { AppendRow(y, spans.data(), spans.size()); }
    void AppendRow(int32_t y, const Span* spans, size_t count);
    Region ClippedToRect(const Band& rect) const;
    std::vector<Band> m_bands;
};

}  // namespace gdi
