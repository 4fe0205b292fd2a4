// Flattening curves into lines, and the even-odd point test on the flattened outline.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pageobjects/path.h"
#include "pageobjects/pathwalk.h"

namespace {

// Collects the lines of the flattened curves; the first failed append sticks.
struct LineSink {
    CPathObject& out;
    bool ok = true;
    void Line(Fixed x, Fixed y)
    {
        if (ok && !out.LineTo(x, y))
            ok = false;
    }
};

// Quadratic in units of 1/64 pixel, at level h: 2^h forward-difference steps, or
// for h >= 6 two halves at level h - 1.
void QuadraticPiece(LineSink& sink, Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, int h)
{
    if (h >= 6) {
        const Fixed ax = FixedMidpoint(x0, x1 + 1), ay = FixedMidpoint(y0, y1 + 1);
        const Fixed bx = FixedMidpoint(x2, x1 + 1), by = FixedMidpoint(y2, y1 + 1);
        const Fixed mx = (x0 + 2 * x1 + x2 + 2) >> 2, my = (y0 + 2 * y1 + y2 + 2) >> 2;
        QuadraticPiece(sink, x0, y0, ax, ay, mx, my, h - 1);
        QuadraticPiece(sink, mx, my, bx, by, x2, y2, h - 1);
        return;
    }
    // n^2 B(k / n) = p0 n^2 + 2 (p1 - p0) n k + (p0 - 2 p1 + p2) k^2, stepped exactly.
    const int n = 1 << h;
    const int64_t nn = int64_t(n) * n;
    const int64_t ax = int64_t(x0) - 2 * int64_t(x1) + x2, ay = int64_t(y0) - 2 * int64_t(y1) + y2;
    int64_t fx = x0 * nn, fy = y0 * nn;
    int64_t dx = 2 * (int64_t(x1) - x0) * n + ax, dy = 2 * (int64_t(y1) - y0) * n + ay;
    for (int k = 1; k <= n; ++k) {
        fx += dx;
        fy += dy;
        dx += 2 * ax;
        dy += 2 * ay;
        const auto px = static_cast<Fixed>((fx + nn / 2) >> (2 * h));
        const auto py = static_cast<Fixed>((fy + nn / 2) >> (2 * h));
        sink.Line(static_cast<Fixed>(uint32_t(px) << 10), static_cast<Fixed>(uint32_t(py) << 10));
    }
}

void FlattenQuadratic(LineSink& sink, Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2)
{
    // Units of 1/64 pixel.
    const Fixed sx = x0 >> 10, sy = y0 >> 10, cx = x1 >> 10, cy = y1 >> 10, ex = x2 >> 10, ey = y2 >> 10;
    const int64_t ox = std::llabs(int64_t(sx) + ex - 2 * int64_t(cx));
    const int64_t oy = std::llabs(int64_t(sy) + ey - 2 * int64_t(cy));
    int64_t u = 2 * std::max(ox, oy) + std::min(ox, oy);
    int h = 1;
    while (u > 128) {
        u >>= 2;
        ++h;
    }
    QuadraticPiece(sink, sx, sy, cx, cy, ex, ey, std::min(h, 8));
    // The last point is the curve's own end, not its 1/64-pixel rounding.
    if (sink.ok) {
        DWORD* words = sink.out.GetWords();
        const LONG n = sink.out.GetWordCount();
        words[n - 2] = DWORD(x2);
        words[n - 1] = DWORD(y2);
    }
}

Fixed Half(Fixed p, Fixed q) { return WrapAdd(WrapAdd(p, q), 1) / 2; }

// Deep enough for any curve of 32-bit coordinates; only a piece that subdivision
// cannot shrink (points a unit apart) would go further.
constexpr int kMaxCubicDepth = 32;

void FlattenCubic(LineSink& sink, const Fixed (&x)[4], const Fixed (&y)[4], int depth = 0)
{
    const Fixed dx = WrapSub(x[3], x[0]), dy = WrapSub(y[3], y[0]);
    const int64_t adx = std::llabs(int64_t(dx)), ady = std::llabs(int64_t(dy));
    const int64_t g = adx + ady + (std::min(adx, ady) + 1) / 2;
    auto offChord = [&](int k) {
        return std::llabs(int64_t(FixedMul(dx, WrapSub(y[k], y[0]))) - FixedMul(dy, WrapSub(x[k], x[0])));
    };
    // A piece whose points all lie within a unit of each other is a point: the
    // chord test alone (G = 0) would subdivide it for ever.
    const auto [minX, maxX] = std::minmax({x[0], x[1], x[2], x[3]});
    const auto [minY, maxY] = std::minmax({y[0], y[1], y[2], y[3]});
    const bool tiny = int64_t(maxX) - minX <= 1 && int64_t(maxY) - minY <= 1;
    if ((offChord(1) < g && offChord(2) < g) || tiny || depth >= kMaxCubicDepth) {
        sink.Line(x[3], y[3]);
        return;
    }
    const Fixed x01 = Half(x[0], x[1]), x12 = Half(x[1], x[2]), x23 = Half(x[2], x[3]);
    const Fixed y01 = Half(y[0], y[1]), y12 = Half(y[1], y[2]), y23 = Half(y[2], y[3]);
    const Fixed x012 = Half(x01, x12), x123 = Half(x12, x23), y012 = Half(y01, y12), y123 = Half(y12, y23);
    const Fixed xm = Half(x012, x123), ym = Half(y012, y123);
    FlattenCubic(sink, {x[0], x01, x012, xm}, {y[0], y01, y012, ym}, depth + 1);
    if (sink.ok)
        FlattenCubic(sink, {xm, x123, x23, x[3]}, {ym, y123, y23, y[3]}, depth + 1);
}

// Segment a-b against segment c-q, the parameter ranges half open so that a
// crossing at a shared vertex counts once.
bool SegmentsCross(POINT a, POINT b, POINT c, POINT q)
{
    constexpr double kUnit = 1.0 / 65536;
    const double ax = a.x * kUnit, ay = a.y * kUnit, bx = b.x * kUnit, by = b.y * kUnit;
    const double cx = c.x * kUnit, cy = c.y * kUnit, qx = q.x * kUnit, qy = q.y * kUnit;
    const double e = bx - ax, f = by - ay, g = qx - cx, h = qy - cy;
    const double d = g * f - e * h;
    if (std::fabs(d) <= 0.001)
        return false;
    const double s = h * (ax - qx) - g * (ay - qy);
    const double t = e * (ay - qy) - f * (ax - qx);
    if (d > 0)
        return 0 <= s && s < d && 0 <= t && t < d;
    return d < s && s <= 0 && d < t && t <= 0;
}

}  // namespace

BOOL CPathObject::Flatten(CPathObject* target, CPathObject* source)
{
    if (!source)
        return FALSE;
    CPathObject scratch;
    CPathObject& out = target && target != source ? *target : scratch;
    out.RemoveAll();
    source->CopyFlagsTo(out);
    LineSink sink{out};
    Fixed curX = 0, curY = 0, startX = 0, startY = 0;
    CPathRecordWalker walk(*source);
    while (sink.ok && walk.Next()) {
        const int last = walk.PointCount() - 1;
        switch (walk.Opcode()) {
        case PATH_CLOSE:
            sink.ok = out.AddClose();
            curX = startX;
            curY = startY;
            continue;
        case PATH_MOVE:
            sink.ok = out.MoveTo(walk.X(0), walk.Y(0));
            startX = walk.X(0);
            startY = walk.Y(0);
            break;
        case PATH_LINE: sink.Line(walk.X(0), walk.Y(0)); break;
        case PATH_QUAD: FlattenQuadratic(sink, curX, curY, walk.X(0), walk.Y(0), walk.X(1), walk.Y(1)); break;
        case PATH_CUBIC:
            FlattenCubic(sink, {curX, walk.X(0), walk.X(1), walk.X(2)}, {curY, walk.Y(0), walk.Y(1), walk.Y(2)});
            break;
        }
        curX = walk.X(last);
        curY = walk.Y(last);
    }
    if (walk.IsInvalid()) {
        out.RemoveAll();
        return FALSE;
    }
    if (sink.ok && walk.EndAt() >= 0)
        sink.ok = out.AddEnd();
    // In place: the flattened words replace the source's (taken over when the word
    // stores match, else copied).
    if (&out == &scratch && !MoveFrom(&scratch, source) && !CStorableArray::CopyFrom(scratch, *source))
        return FALSE;
    return sink.ok;
}

BOOL CPathObject::ContainsPoint(POINT point) const
{
    RECT bounds;
    GetBounds(bounds);
    const POINT outside{WrapSub(bounds.left, 0xA0000), WrapSub(bounds.top, 0xA0000)};
    CPathObject flat;
    Flatten(&flat, const_cast<CPathObject*>(this));

    int crossings = 0;
    POINT start{}, current{};
    bool open = false;
    auto edge = [&](POINT from, POINT to) {
        if (SegmentsCross(from, to, outside, point))
            ++crossings;
    };
    auto closeSubpath = [&]() {
        if (open && (current.x != start.x || current.y != start.y))
            edge(current, start);
        open = false;
        current = start;
    };
    CPathRecordWalker walk(flat);
    while (walk.Next()) {
        switch (walk.Opcode()) {
        case PATH_MOVE:
            closeSubpath();
            start = current = POINT{walk.X(0), walk.Y(0)};
            open = true;
            break;
        case PATH_LINE: {
            const POINT to{walk.X(0), walk.Y(0)};
            edge(current, to);
            current = to;
            open = true;
            break;
        }
        case PATH_CLOSE: closeSubpath(); break;
        }
    }
    closeSubpath();
    return crossings % 2;
}
