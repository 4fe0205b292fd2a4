// Vector outlines: a flat stream of 32-bit words, each record an opcode word and its
// points, every point two words (x, y) of signed 16.16 values.
//
//   opcode  record                                words  points
//   0       end of path                           1      0
//   1       close the current subpath             1      0
//   2       move to (x, y): starts a subpath      3      1
//   3       line to (x, y)                        3      1
//   4       quadratic: control, end               5      2
//   5       cubic: control 1, control 2, end      7      3
//
// A curve or line starts at the last point of the record before it. A word above 5
// read as an opcode is invalid and every walk stops there, as it stops at an end
// record and at the end of the words. A path holds at most 16380 words.
#pragma once

#include "pageobjects/storablearray.h"
#include "storage/fixed.h"

class CTransform;

enum : DWORD {
    PATH_END = 0,
    PATH_CLOSE = 1,
    PATH_MOVE = 2,
    PATH_LINE = 3,
    PATH_QUAD = 4,
    PATH_CUBIC = 5,
};

constexpr LONG PATH_MAX_WORDS = 16380;

// Words in a record of the opcode (opcode included) and its points; 0 for an
// invalid opcode.
int PathRecordWords(DWORD opcode);
int PathRecordPoints(DWORD opcode);

// The program-wide default miter limit of new paths (2.0).
extern Fixed g_defaultMiterLimit;

// The word store.
class CPathWordArray : public CStorableArray {
public:
    CPathWordArray() : CStorableArray(4, 100, PATH_MAX_WORDS) {}

    // A stored array of anything but 32-bit words, or of more than a path may
    // hold, is refused as damaged (ERRORCODE_OutOfRange) and leaves the path empty.
    ERRORCODE Read(CStorageDevice* storage) override;

    DWORD* GetWords() const { return reinterpret_cast<DWORD*>(m_pData); }
    LONG GetWordCount() const { return m_nCount; }
};

class CPathObject : public CPathWordArray {
public:
    CPathObject() : m_miterLimit(g_defaultMiterLimit) {}

    // Each appends one record; 0 when the words cannot grow (the limit or memory),
    // the path then ending where the last good append left it.
    BOOL AddEnd();
    BOOL AddClose();
    BOOL MoveTo(Fixed x, Fixed y);
    BOOL LineTo(Fixed x, Fixed y);
    BOOL QuadTo(Fixed cx, Fixed cy, Fixed x, Fixed y);
    BOOL CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x, Fixed y);

    // The target gets the words (sizes included) and both flags, not the miter limit.
    static BOOL Copy(const CPathObject* source, CPathObject* target);
    // The target takes over the words and flags when the word stores match; the
    // source is left empty with both flags 0.
    static BOOL MoveFrom(CPathObject* source, CPathObject* target);
    // Maps every point; without a target in place. A target is emptied and gets
    // the flags, the mapped records and an end record; an invalid word leaves it
    // empty. 0 when memory runs out or the path is invalid.
    BOOL Transform(const CTransform& transform, CPathObject* target = nullptr);
    // 16.16 bounds of all points (control points included) up to the end; all 0
    // without points.
    void GetBounds(RECT& bounds) const;
    // The bounds of the flattened outline.
    void GetFlattenedBounds(RECT& bounds) const;
    // 1 when a close record comes before the first end record.
    BOOL IsClosed() const;
    // Subpaths in reverse order, each running backward; without a target the
    // source is replaced.
    static BOOL Reverse(CPathObject* target, CPathObject* source);
    // The target's own end record (if its last record is one) is dropped and all
    // the source's words are appended.
    static BOOL Append(const CPathObject* source, CPathObject* target);
    // Curves become lines; without a target the source is replaced. An invalid
    // word leaves the target empty.
    static BOOL Flatten(CPathObject* target, CPathObject* source);
    // Inside by the even-odd rule, for a 16.16 point.
    BOOL ContainsPoint(POINT point) const;

    // Every subpath moved sideways by a 16.16 distance, with mitres cut at the
    // source's miter limit and self-crossing loops dropped; without a target the
    // source is replaced (pathoffset.cpp).
    static BOOL Offset(Fixed distance, CPathObject* target, CPathObject* source);
    // Every point bent through the envelope of the shape; without a target the source
    // is replaced (warp.cpp).
    static BOOL Warp(const class CWarpShape& shape, CPathObject* target, CPathObject* source);
    // Drawing with the 16-bit polygon calls (pathrender.cpp). fillAndWidth holds the
    // fill flag high and the border width low; modeAndDither the fill mode high and
    // the dither flag low.
    static void RenderStyled(HDC hdc, COLORREF fillColour, LONG fillAndWidth, COLORREF penColour, BOOL penFlag,
                             LONG modeAndDither, const CPathObject* path);
    // One pass; modeAndPen holds the fill mode low and the pen flag high; a width of
    // -32767 means no pen.
    static void Render(HDC hdc, COLORREF fillColour, BOOL fillFlag, int penWidth, COLORREF penColour, LONG modeAndPen,
                       BOOL dither, const CPathObject* path);
    // One pass with the pen and brush selected in the DC.
    static void DrawWithCurrentTools(HDC hdc, const CPathObject* path);

    Fixed m_miterLimit;
    SHORT m_outlineOnly = 0;  // drawn as open polylines without fill
    SHORT m_offsetMode = 0;   // made of short cubics by a curved envelope

private:
    BOOL AddRecord(const DWORD* words, int n);
    void CopyFlagsTo(CPathObject& target) const;
};

// Walks a path point by point and subpath by subpath. A subpath runs from its first
// record to an end record, a close record, or the next move.
class CPathCursor {
public:
    explicit CPathCursor(const CPathWordArray& path) : m_pPath(&path) { Start(); }

    // To the first record of the first subpath.
    void Start();
    // The current point (x, then y), or null when the record has none.
    Fixed* GetPoint() const;
    // The opcode of the current record (PATH_END also past the words; an invalid
    // opcode as it is).
    DWORD GetOpcode() const;
    // To the next point, moving to the next record when the current one is used up;
    // FALSE once the walk stands on an end record or an invalid word.
    BOOL Advance();
    // The current record is an end record, a close record, an invalid word, or a
    // move that is not the subpath's first record.
    BOOL EndsSubpath() const;
    // To the record that ends the current subpath.
    void GoToSubpathEnd();
    // Back to the subpath's first record.
    void Rewind();
    // To the first record of the next subpath (a close record is skipped); FALSE
    // when no further subpath exists.
    BOOL NextSubpath();

private:
    void EnterRecord(LONG record);
    BOOL NextRecord();

    const CPathWordArray* m_pPath;
    LONG m_subpathStart = 0;
    LONG m_record = 0;
    int m_nPoints = 0;
    int m_iPoint = 0;
};
