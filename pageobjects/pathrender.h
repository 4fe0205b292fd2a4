// Drawing paths with the 16-bit polygon calls. A path's records are walked once and
// turned into device points (16.16 values rounded, halves upward), curves flattened
// on the way, with one point count per subpath; then the subpaths are filled with a
// solid or dithered brush and outlined with an inside-frame pen. The entries are
// CPathObject::RenderStyled, Render and DrawWithCurrentTools (path.h).
#pragma once

#include "pageobjects/patternbrush.h"
#include "pageobjects/storablearray.h"
#include "storage/fixed.h"

constexpr LONG POLY_MAX_POINTS = 16380;
constexpr LONG POLY_MAX_SUBPATHS = 32760;
// The border width that means no border (0x8001).
constexpr int RENDER_NO_BORDER = -32767;

class CPolyPointArray : public CStorableArray {
public:
    CPolyPointArray() : CStorableArray(sizeof(POINT), 100, POLY_MAX_POINTS) {}
    const POINT* Points() const { return reinterpret_cast<const POINT*>(m_pData); }
};

class CPolyCountArray : public CStorableArray {
public:
    CPolyCountArray() : CStorableArray(sizeof(int), 10, POLY_MAX_SUBPATHS) {}
    const int* Counts() const { return reinterpret_cast<const int*>(m_pData); }
};

// Device polygons of one path. A subpath that does not fit the stores whole is
// dropped with everything after it, so the counts never claim more points than were
// stored; a subpath whose points all coincide has nothing to show and is dropped.
class CPolygonBuilder {
public:
    CPolygonBuilder() = default;
    CPolygonBuilder(const CPolygonBuilder&) = delete;
    CPolygonBuilder& operator=(const CPolygonBuilder&) = delete;

    // The path's records up to its end; FALSE (and nothing to draw) for an invalid
    // word or a path without an end record.
    BOOL Build(const class CPathObject& path);

    void MoveTo(Fixed x, Fixed y);
    void LineTo(Fixed x, Fixed y);
    void QuadTo(Fixed cx, Fixed cy, Fixed x, Fixed y);
    void CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x, Fixed y);
    void Close() { EndSubpath(true); }
    void End() { EndSubpath(false); }

    void Draw(HDC hdc, COLORREF fillColour, BOOL fillFlag, int width, COLORREF penColour, BOOL penFlag, int fillMode,
              BOOL dither);
    void DrawWithCurrentTools(HDC hdc);
    void DrawPolylines(HDC hdc);

    // Something to draw: complete subpaths, none unfinished, no move left pending and
    // no invalid word.
    bool IsDrawable() const;
    LONG GetSubpathCount() const { return m_completed; }
    // Twice the signed area of all subpaths taken as closed; positive when they run
    // clockwise on a device whose y axis points down.
    double SignedArea() const;
    BOOL HasClosedSubpath() const { return m_closed; }
    // Too many points: the builder stopped taking them.
    BOOL Overflowed() const { return m_overflow; }

    SHORT m_outlineOnly = 0;

private:
    bool StartSubpath();
    void StorePoint(Fixed x, Fixed y);
    void EndSubpath(bool closing);
    void FlattenQuad(const Fixed* p, int depth);
    void FlattenCubic(const Fixed* p, int depth);

    CPolyPointArray m_points;
    CPolyCountArray m_counts;
    LONG m_completed = 0;
    LONG m_inCurrent = 0;
    BOOL m_movePending = 0;
    Fixed m_pendingX = 0, m_pendingY = 0;
    Fixed m_currentX = 0, m_currentY = 0;
    CPatternBrush m_brush;
    BOOL m_closed = 0;
    BOOL m_overflow = 0;
    BOOL m_invalid = 0;
};
