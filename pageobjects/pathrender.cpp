/*
 * Turns a stored path into whole-pixel polygons and draws them through GDI. A builder walks the
 * path's records, holds back each move until something is drawn from it, flattens curves by
 * halving, and keeps one point list with a parallel list of counts per subpath. Build has to run
 * before any query or drawing, since the flags it leaves decide whether the result is filled
 * polygons, open polylines or nothing. The path-level entry points unpack their arguments and make
 * a fresh builder for each path; a wide border on a closed path is painted as a filled ring
 * instead of with a pen.
 */
#include "pageobjects/pathrender.h"

#include <cstdlib>

#include "pageobjects/path.h"
#include "pageobjects/pathwalk.h"
#include "platform/gdi/wingdi.h"

namespace {

// A flattening that has not converged by then meets wrapped coordinates; the depth
// of halving a 32-bit span down to the chord test's resolution is well below it.
constexpr int kMaxFlattenDepth = 40;

// The extra unit on q is skipped at INT32_MAX, where adding it would overflow.
Fixed HalfUp(Fixed p, Fixed q) { return FixedMidpoint(p, static_cast<Fixed>(int64_t(q) + 1 > INT32_MAX ? q : q + 1)); }

// The chord test: every control point within about half a pixel of the chord.
bool IsFlat(const Fixed* p, int n)
{
    // The chord is scaled down by 16, and each cross product is that scaled length times a control
    // point's distance from the chord. For a chord 16 pixels long along x, dx is 1.0 and limit is
    // 0.5, so a control point half a pixel off still passes and one further off fails.
    const Fixed x0 = p[0], y0 = p[1];
    const Fixed dx = WrapSub(p[2 * (n - 1)], x0) >> 4;
    const Fixed dy = WrapSub(p[2 * (n - 1) + 1], y0) >> 4;
    const int64_t adx = std::llabs(int64_t(dx)), ady = std::llabs(int64_t(dy));
    const int64_t limit = (adx + ady + ((std::min(adx, ady) + 1) >> 1)) >> 1;
    for (int k = 1; k < n - 1; ++k) {
        const int64_t c = int64_t(FixedMul(dx, WrapSub(p[2 * k + 1], y0))) - FixedMul(dy, WrapSub(p[2 * k], x0));
        if (std::llabs(c) > limit)
            return false;
    }
    return true;
}

}  // namespace

// Nothing is cleared at the start, so a builder serves one path. Running out of room does not make
// this return FALSE; only a bad walk does.
BOOL CPolygonBuilder::Build(const CPathObject& path)
{
    m_outlineOnly = path.m_outlineOnly;
    CPathRecordWalker walk(path);
    while (walk.Next()) {
        switch (walk.Opcode()) {
        case PATH_CLOSE: Close(); break;
        case PATH_MOVE: MoveTo(walk.X(0), walk.Y(0)); break;
        case PATH_LINE: LineTo(walk.X(0), walk.Y(0)); break;
        case PATH_QUAD: QuadTo(walk.X(0), walk.Y(0), walk.X(1), walk.Y(1)); break;
        case PATH_CUBIC: CurveTo(walk.X(0), walk.Y(0), walk.X(1), walk.Y(1), walk.X(2), walk.Y(2)); break;
        default: break;
        }
    }
    if (walk.IsInvalid() || walk.EndAt() < 0) {
        m_invalid = 1;
        return FALSE;
    }
    End();
    return TRUE;
}

// Makes sure the current subpath has its first point. A waiting move is stored only now, so of two
// moves in a row just the second leaves a point. Returns false when there is neither a point nor a
// waiting move, and the segment is then ignored.
bool CPolygonBuilder::StartSubpath()
{
    if (m_overflow)
        return false;
    if (m_inCurrent > 0)
        return true;
    if (!m_movePending)
        return false;
    m_movePending = 0;
    StorePoint(m_pendingX, m_pendingY);
    m_currentX = m_pendingX;
    m_currentY = m_pendingY;
    return !m_overflow;
}

void CPolygonBuilder::StorePoint(Fixed x, Fixed y)
{
    if (m_overflow)
        return;
    // Rounds to the nearest pixel with halves going up: 1.5 becomes 2 and -1.5 becomes -1. The sum
    // is 64-bit because adding the half could overflow near the top of the range.
    const POINT p{static_cast<LONG>((int64_t(x) + 0x8000) >> 16), static_cast<LONG>((int64_t(y) + 0x8000) >> 16)};
    if (!m_points.Append(&p, 1)) {
        m_overflow = 1;
        return;
    }
    ++m_inCurrent;
}

void CPolygonBuilder::EndSubpath(bool closing)
{
    if (m_inCurrent == 0)
        return;
    // The open subpath is always the tail of the point list, so it can be dropped by cutting the
    // list back to this index.
    const LONG first = m_points.GetCount() - m_inCurrent;
    const POINT* points = m_points.Points() + first;
    bool extent = false;
    for (LONG i = 1; i < m_inCurrent && !extent; ++i)
        extent = points[i].x != points[0].x || points[i].y != points[0].y;
    const int count = static_cast<int>(m_inCurrent);
    // A subpath whose points all round to one pixel is dropped quietly; losing one with extent
    // counts as overflow. Either way its points go too, because the drawing loops find each
    // subpath by summing the counts before it. Every kept subpath therefore has at least two
    // points.
    if (m_overflow || !extent || !m_counts.Append(&count, 1)) {
        if (extent)
            m_overflow = 1;
        m_points.SetCount(first);
    } else {
        ++m_completed;
        // One flag covers the whole path: a single kept closed subpath makes the drawing code
        // treat all of them as polygons.
        if (closing)
            m_closed = 1;
    }
    m_inCurrent = 0;
}

void CPolygonBuilder::MoveTo(Fixed x, Fixed y)
{
    EndSubpath(false);
    // Once the stores are full nothing more is taken, moves included.
    if (m_overflow)
        return;
    m_pendingX = x;
    m_pendingY = y;
    m_movePending = 1;
}

void CPolygonBuilder::LineTo(Fixed x, Fixed y)
{
    if (!StartSubpath())
        return;
    StorePoint(x, y);
    // The position is kept unrounded so that a following curve starts from the exact point, not
    // from its pixel.
    m_currentX = x;
    m_currentY = y;
}

void CPolygonBuilder::QuadTo(Fixed cx, Fixed cy, Fixed x, Fixed y)
{
    if (!StartSubpath())
        return;
    const Fixed p[6] = {m_currentX, m_currentY, cx, cy, x, y};
    // The start point is already stored, so flattening adds only the end of each flat piece.
    FlattenQuad(p, 0);
    m_currentX = x;
    m_currentY = y;
}

void CPolygonBuilder::CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x, Fixed y)
{
    if (!StartSubpath())
        return;
    const Fixed p[8] = {m_currentX, m_currentY, x1, y1, x2, y2, x, y};
    FlattenCubic(p, 0);
    m_currentX = x;
    m_currentY = y;
}

void CPolygonBuilder::FlattenQuad(const Fixed* p, int depth)
{
    if (m_overflow)
        return;
    if (depth >= kMaxFlattenDepth || IsFlat(p, 3)) {
        StorePoint(p[4], p[5]);
        return;
    }
    Fixed l[6], r[6];
    for (int a = 0; a < 2; ++a) {
        const Fixed m01 = HalfUp(p[a], p[2 + a]), m12 = HalfUp(p[2 + a], p[4 + a]);
        const Fixed c = HalfUp(m01, m12);
        l[a] = p[a];
        l[2 + a] = m01;
        l[4 + a] = c;
        r[a] = c;
        r[2 + a] = m12;
        r[4 + a] = p[4 + a];
    }
    // The left half goes first so that points are stored in path order. Both halves share c
    // exactly, which leaves no gap between them.
    FlattenQuad(l, depth + 1);
    FlattenQuad(r, depth + 1);
}

void CPolygonBuilder::FlattenCubic(const Fixed* p, int depth)
{
    if (m_overflow)
        return;
    if (depth >= kMaxFlattenDepth || IsFlat(p, 4)) {
        StorePoint(p[6], p[7]);
        return;
    }
    Fixed l[8], r[8];
    for (int a = 0; a < 2; ++a) {
        const Fixed m01 = HalfUp(p[a], p[2 + a]), m12 = HalfUp(p[2 + a], p[4 + a]), m23 = HalfUp(p[4 + a], p[6 + a]);
        const Fixed m012 = HalfUp(m01, m12), m123 = HalfUp(m12, m23);
        const Fixed c = HalfUp(m012, m123);
        l[a] = p[a];
        l[2 + a] = m01;
        l[4 + a] = m012;
        l[6 + a] = c;
        r[a] = c;
        r[2 + a] = m123;
        r[4 + a] = m23;
        r[6 + a] = p[6 + a];
    }
    FlattenCubic(l, depth + 1);
    FlattenCubic(r, depth + 1);
}

// Returns twice the enclosed area, summed over the completed subpaths, so rings running opposite
// ways subtract. The square (0,0), (10,0), (10,10), (0,10) gives 200, and the same square reversed
// gives -200.
double CPolygonBuilder::SignedArea() const
{
    const POINT* points = m_points.Points();
    const int* counts = m_counts.Counts();
    double sum = 0;
    LONG at = 0;
    for (LONG i = 0; i < m_completed; ++i) {
        for (int k = 0; k < counts[i]; ++k) {
            const POINT& a = points[at + k];
            const POINT& b = points[at + (k + 1) % counts[i]];
            sum += double(a.x) * b.y - double(b.x) * a.y;
        }
        at += counts[i];
    }
    return sum;
}

// Overflow is not tested, so subpaths completed before the stores filled up can still be drawn.
bool CPolygonBuilder::IsDrawable() const { return !m_invalid && m_completed > 0 && m_inCurrent == 0 && !m_movePending; }

// Unlike PolyPolygon, Polyline does not join the last point to the first.
void CPolygonBuilder::DrawPolylines(HDC hdc)
{
    const POINT* points = m_points.Points();
    const int* counts = m_counts.Counts();
    LONG at = 0;
    for (LONG i = 0; i < m_completed; ++i) {
        Polyline(hdc, points + at, counts[i]);
        at += counts[i];
    }
}

void CPolygonBuilder::DrawWithCurrentTools(HDC hdc)
{
    if (!IsDrawable())
        return;
    if (m_closed && !m_outlineOnly)
        PolyPolygon(hdc, m_points.Points(), m_counts.Counts(), static_cast<int>(m_completed));
    else
        DrawPolylines(hdc);
}

void CPolygonBuilder::Draw(HDC hdc, COLORREF fillColour, BOOL fillFlag, int width, COLORREF penColour, BOOL penFlag,
                           int fillMode, BOOL dither)
{
    if (!IsDrawable())
        return;
    if (!SaveDC(hdc))
        return;
    SetPolyFillMode(hdc, fillMode);
    const HGDIOBJ nullBrush = GetStockObject(NULL_BRUSH);
    const HGDIOBJ nullPen = GetStockObject(NULL_PEN);
    // A negative width means no border, while 0 is a valid width.
    const bool penWanted = width >= 0 && penFlag;
    SelectObject(hdc, nullBrush);
    if (fillFlag) {
        m_brush.SetDither(dither ? 1 : 0);
        // Without a brush the fill is left undrawn rather than drawn with whatever
        // brush the DC held.
        if (m_brush.GetBrush(fillColour))
            SelectObject(hdc, m_brush.GetHandle());
        // A closed path with a pen keeps the brush selected and is filled and outlined by the last
        // call below. In other cases the fill is drawn here without a pen, and the null brush then
        // keeps the last call from filling again.
        if (!(m_closed && penWanted)) {
            SelectObject(hdc, nullPen);
            if (!m_outlineOnly) {
                if (m_closed)
                    PolyPolygon(hdc, m_points.Points(), m_counts.Counts(), static_cast<int>(m_completed));
                else
                    Polygon(hdc, m_points.Points(), m_counts.Counts()[0]);
            }
            SelectObject(hdc, nullBrush);
        }
    }
    HPEN pen;
    if (penWanted)
        pen = CreatePen(PS_INSIDEFRAME, width, width < 2 ? penColour | 0x02000000 : penColour);
    SelectObject(hdc, pen ? HGDIOBJ(pen) : nullPen);
    if (m_closed && !m_outlineOnly)
        PolyPolygon(hdc, m_points.Points(), m_counts.Counts(), static_cast<int>(m_completed));
    else
        DrawPolylines(hdc);
    // The restore comes before the delete because GDI does not delete a pen that is still selected
    // into a DC.
    RestoreDC(hdc, -1);
    if (pen)
        DeleteObject(pen);
}

// The low word of modeAndPen is the fill mode and the high word the pen flag, so 0x00010002 means
// mode 2 with a pen.
void CPathObject::Render(HDC hdc, COLORREF fillColour, BOOL fillFlag, int penWidth, COLORREF penColour, LONG modeAndPen,
                         BOOL dither, const CPathObject* path)
{
    if (!path)
        return;
    CPolygonBuilder builder;
    if (!builder.Build(*path))
        return;
    const int width = penWidth == RENDER_NO_BORDER ? -1 : penWidth;
    builder.Draw(hdc, fillColour, fillFlag, width, penColour, HIWORD(DWORD(modeAndPen)) != 0,
                 static_cast<SHORT>(LOWORD(DWORD(modeAndPen))), dither);
}

void CPathObject::RenderStyled(HDC hdc, COLORREF fillColour, LONG fillAndWidth, COLORREF penColour, BOOL penFlag,
                               LONG modeAndDither, const CPathObject* path)
{
    if (!path)
        return;
    const BOOL fillFlag = HIWORD(DWORD(fillAndWidth)) != 0;
    int width = static_cast<SHORT>(LOWORD(DWORD(fillAndWidth)));
    // The mode sits in the high word here but in the low word for Render, hence the repacking in
    // each call below.
    const WORD mode = HIWORD(DWORD(modeAndDither));
    const BOOL dither = LOWORD(DWORD(modeAndDither)) != 0;
    if (!penFlag || width == RENDER_NO_BORDER) {
        Render(hdc, fillColour, fillFlag, -1, penColour, MAKELONG(mode, 0), dither, path);
        return;
    }
    if (path->IsClosed() && width != -1 && width != 0 && width != 1) {
        // A path that would draw nothing in one pass draws no ring either.
        CPolygonBuilder probe;
        if (!probe.Build(*path) || !probe.IsDrawable())
            return;
        // The border lies inside the outline whichever way the outline runs: a
        // mirrored shape keeps its size.
        const Fixed inward = probe.SignedArea() < 0 ? width * FIXED_ONE : -width * FIXED_ONE;
        CPathObject inner;
        if (!CPathObject::Offset(inward, &inner, const_cast<CPathObject*>(path)))
            return;
        // The inside has to be filled before inner is reversed and joined with the outline for the
        // ring.
        if (fillFlag)
            Render(hdc, fillColour, 1, -1, 0, MAKELONG(mode, 0), dither, &inner);
        // With inner running against the outline, the two cancel inside it under winding fill as
        // well as alternate fill, leaving only the border band.
        if (CPathObject::Reverse(nullptr, &inner) && CPathObject::Append(path, &inner))
            Render(hdc, penColour, 1, -1, 0, MAKELONG(mode, 0), dither, &inner);
        return;
    }
    // A pen of width 0 is one pixel wide under any mapping, and a -1 passed on unchanged would be
    // taken as no border.
    if (width == 1 || width == -1)
        width = 0;
    Render(hdc, fillColour, fillFlag, width, penColour, MAKELONG(mode, 1), dither, path);
}

// Uses whatever pen, brush and fill mode the DC already holds, and selects nothing itself.
void CPathObject::DrawWithCurrentTools(HDC hdc, const CPathObject* path)
{
    if (!path)
        return;
    CPolygonBuilder builder;
    if (builder.Build(*path))
        builder.DrawWithCurrentTools(hdc);
}
