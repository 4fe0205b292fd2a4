/*
 * Builds, copies, joins, transforms, measures and reverses paths held as a flat run of 32-bit
 * words. Each record is an opcode followed by its coordinate pairs, and an end record closes the
 * run. The builder methods append one record per call, while the other operations step through the
 * words with CPathRecordWalker, which stops at the end record without handing it out; code that
 * writes a new path from a walk therefore has to add the end itself.
 */
#include "pageobjects/path.h"

#include <algorithm>
#include <vector>

#include "pageobjects/pathwalk.h"
#include "pageobjects/transform.h"

Fixed g_defaultMiterLimit = 0x20000;

namespace {

// Indexed by opcode, so the order must follow the opcode values. A length is the opcode word plus
// two words per point: 7 words carry (7 - 1) / 2 = 3 points. Opcodes beyond the table count as 0
// words and 0 points.
constexpr int kRecordWords[] = {1, 1, 3, 3, 5, 7};

}  // namespace

int PathRecordWords(DWORD opcode) { return opcode <= PATH_CUBIC ? kRecordWords[opcode] : 0; }

int PathRecordPoints(DWORD opcode) { return opcode <= PATH_CUBIC ? (kRecordWords[opcode] - 1) / 2 : 0; }

ERRORCODE CPathWordArray::Read(CStorageDevice* storage)
{
    const ERRORCODE error = CStorableArray::Read(storage);
    // A successful read can still leave an element size or maximum that does not fit a path; the
    // array is then emptied and its settings are put back, so it stays usable after the error.
    if (error == ERRORCODE_None && (m_nElementSize != 4 || m_nMaximum > PATH_MAX_WORDS)) {
        RemoveAll();
        m_nElementSize = 4;
        m_nGrowBy = 100;
        m_nMaximum = PATH_MAX_WORDS;
        return ERRORCODE_OutOfRange;
    }
    return error;
}

// ---- building ----------------------------------------------------------------------

BOOL CPathObject::AddRecord(const DWORD* words, int n) { return CGlobalBlock::Append(words, n); }

BOOL CPathObject::AddEnd()
{
    const DWORD w[] = {PATH_END};
    return AddRecord(w, 1);
}

BOOL CPathObject::AddClose()
{
    const DWORD w[] = {PATH_CLOSE};
    return AddRecord(w, 1);
}

BOOL CPathObject::MoveTo(Fixed x, Fixed y)
{
    const DWORD w[] = {PATH_MOVE, DWORD(x), DWORD(y)};
    return AddRecord(w, 3);
}

BOOL CPathObject::LineTo(Fixed x, Fixed y)
{
    const DWORD w[] = {PATH_LINE, DWORD(x), DWORD(y)};
    return AddRecord(w, 3);
}

BOOL CPathObject::QuadTo(Fixed cx, Fixed cy, Fixed x, Fixed y)
{
    const DWORD w[] = {PATH_QUAD, DWORD(cx), DWORD(cy), DWORD(x), DWORD(y)};
    return AddRecord(w, 5);
}

BOOL CPathObject::CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x, Fixed y)
{
    const DWORD w[] = {PATH_CUBIC, DWORD(x1), DWORD(y1), DWORD(x2), DWORD(y2), DWORD(x), DWORD(y)};
    return AddRecord(w, 7);
}

// ---- copying -----------------------------------------------------------------------

void CPathObject::CopyFlagsTo(CPathObject& target) const
{
    target.m_outlineOnly = m_outlineOnly;
    target.m_offsetMode = m_offsetMode;
}

BOOL CPathObject::Copy(const CPathObject* source, CPathObject* target)
{
    if (!source || !target)
        return FALSE;
    if (source == target)
        return TRUE;
    source->CopyFlagsTo(*target);
    return CStorableArray::CopyFrom(*source, *target);
}

BOOL CPathObject::MoveFrom(CPathObject* source, CPathObject* target)
{
    if (!CStorableArray::MoveFrom(source, target))
        return FALSE;
    // The flags follow only once the words have moved, and the source then loses its own.
    source->CopyFlagsTo(*target);
    source->m_outlineOnly = source->m_offsetMode = 0;
    return TRUE;
}

BOOL CPathObject::Append(const CPathObject* source, CPathObject* target)
{
    if (!source || !target)
        return FALSE;
    // The source's words are read before the target changes: they may be the same.
    const std::vector<DWORD> words(source->GetWords(), source->GetWords() + source->GetWordCount());
    // Only a real end record is dropped, never a last coordinate that happens to be 0.
    CPathRecordWalker walk(*target);
    while (walk.Next()) {
    }
    // The walk finds the end record by stepping over whole records. Joining two paths of move,
    // line and end, 7 words each, gives 6 + 7 = 13 words, closed by the source's end record.
    if (walk.EndAt() >= 0 && walk.EndAt() == target->GetWordCount() - 1)
        target->SetCount(target->GetWordCount() - 1);
    return words.empty() || target->CGlobalBlock::Append(words.data(), LONG(words.size()));
}

// ---- transforming and measuring ------------------------------------------------------

BOOL CPathObject::Transform(const CTransform& transform, CPathObject* target)
{
    if (!target || target == this) {
        CPathRecordWalker walk(*this);
        while (walk.Next()) {
            auto* p = const_cast<Fixed*>(walk.Points());
            for (int k = 0; k < walk.PointCount(); ++k)
                transform.MapPoint(p[2 * k], p[2 * k + 1]);
        }
        return !walk.IsInvalid();
    }
    target->RemoveAll();
    CopyFlagsTo(*target);
    CPathRecordWalker walk(*this);
    while (walk.Next()) {
        // Seven words hold the longest record, a cubic, whose last point (k = 2) fills words 5 and
        // 6.
        DWORD record[7] = {walk.Opcode()};
        for (int k = 0; k < walk.PointCount(); ++k) {
            Fixed x = walk.X(k), y = walk.Y(k);
            transform.MapPoint(x, y);
            record[1 + 2 * k] = DWORD(x);
            record[2 + 2 * k] = DWORD(y);
        }
        if (!target->AddRecord(record, PathRecordWords(walk.Opcode()))) {
            target->RemoveAll();
            return FALSE;
        }
    }
    if (walk.IsInvalid() || !target->AddEnd()) {
        target->RemoveAll();
        return FALSE;
    }
    return TRUE;
}

// Control points count like end points, so the box of a curve can be larger than the curve. A path
// without points gives an all-zero rectangle.
void CPathObject::GetBounds(RECT& bounds) const
{
    bounds = RECT{};
    bool any = false;
    CPathRecordWalker walk(*this);
    while (walk.Next()) {
        for (int k = 0; k < walk.PointCount(); ++k) {
            const Fixed x = walk.X(k), y = walk.Y(k);
            // The first point sets all four sides; starting from the zero rectangle would pull 0,
            // 0 into the box of a path lying elsewhere.
            if (!any) {
                bounds = RECT{x, y, x, y};
                any = true;
            }
            bounds.left = std::min(bounds.left, x);
            bounds.top = std::min(bounds.top, y);
            bounds.right = std::max(bounds.right, x);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    }
}

// Measures a flattened copy, so that control points off the curve do not widen the box.
void CPathObject::GetFlattenedBounds(RECT& bounds) const
{
    CPathObject flat;
    Flatten(&flat, const_cast<CPathObject*>(this));
    flat.GetBounds(bounds);
}

// One closed subpath is enough for TRUE, even when others are open.
BOOL CPathObject::IsClosed() const
{
    CPathRecordWalker walk(*this);
    while (walk.Next())
        if (walk.Opcode() == PATH_CLOSE)
            return TRUE;
    return FALSE;
}

// ---- reversing ---------------------------------------------------------------------

BOOL CPathObject::Reverse(CPathObject* target, CPathObject* source)
{
    if (!source)
        return FALSE;
    // Subpaths are reversed one by one; each reversed subpath goes in front of the
    // ones before it, so the last subpath comes first.
    std::vector<std::vector<DWORD>> subpaths;
    std::vector<DWORD> backward;  // the current subpath, written from its end
    Fixed startX = 0, startY = 0, prevX = 0, prevY = 0;
    bool open = false;
    auto push = [&](std::initializer_list<DWORD> record) {
        backward.insert(backward.begin(), record.begin(), record.end());
    };
    auto finish = [&](bool closed) {
        // Nothing is pending right after a close, so the move that usually follows adds no empty
        // subpath.
        if (!open)
            return;
        if (closed)
            backward.push_back(PATH_CLOSE);
        push({PATH_MOVE, DWORD(prevX), DWORD(prevY)});
        subpaths.push_back(std::move(backward));
        backward.clear();
        open = false;
        // After a close the current point is the subpath's start again, which is where a following
        // segment without a move begins.
        prevX = startX;
        prevY = startY;
    };
    CPathRecordWalker walk(*source);
    while (walk.Next()) {
        const DWORD op = walk.Opcode();
        if (op == PATH_CLOSE) {
            finish(true);
            continue;
        }
        if (op == PATH_MOVE) {
            finish(false);
            startX = prevX = walk.X(0);
            startY = prevY = walk.Y(0);
            open = true;
            continue;
        }
        open = true;  // a subpath that starts without a move starts at the current point
        const int last = walk.PointCount() - 1;
        if (op == PATH_LINE)
            push({PATH_LINE, DWORD(prevX), DWORD(prevY)});
        else if (op == PATH_QUAD)
            push({PATH_QUAD, DWORD(walk.X(0)), DWORD(walk.Y(0)), DWORD(prevX), DWORD(prevY)});
        else
            push({PATH_CUBIC, DWORD(walk.X(1)), DWORD(walk.Y(1)), DWORD(walk.X(0)), DWORD(walk.Y(0)), DWORD(prevX),
                  DWORD(prevY)});
        prevX = walk.X(last);
        prevY = walk.Y(last);
    }
    finish(false);

    // The whole result is assembled before the output is emptied, since the output may be the
    // source.
    std::vector<DWORD> words;
    for (auto it = subpaths.rbegin(); it != subpaths.rend(); ++it)
        words.insert(words.end(), it->begin(), it->end());
    words.push_back(PATH_END);

    CPathObject* out = target ? target : source;
    if (out != source)
        source->CopyFlagsTo(*out);
    out->RemoveAll();
    if (!out->CGlobalBlock::Append(words.data(), LONG(words.size()))) {
        out->RemoveAll();
        return FALSE;
    }
    return TRUE;
}
