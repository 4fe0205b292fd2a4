/*
 * Finds the parts of a horizontal band that a frame's wrap outline leaves free for text.
 * ComputeRunaroundSpans turns the band from frame units into page inches, and CSpanList keeps a
 * sorted list of x positions, each with the change in coverage there. InitBand has to come first,
 * as it clears the list and marks everything outside the band as covered; the outline then adds
 * its own changes. FreeIntervals sums them from left to right and reports where the sum is zero,
 * and those intervals are turned back into frame units.
 */
#include "text/flow/spanlist.h"

#include <algorithm>

#include "pageobjects/path.h"
#include "storage/fixed.h"
#include "text/model/framerecord.h"

namespace {

// The two ends are symmetric, just under 2048 inches either way in 16.16. Band edges are clamped
// strictly inside them, so they cannot merge with these nodes.
constexpr LONG kFarLeft = static_cast<LONG>(0xF8000001);
constexpr LONG kFarRight = 0x07FFFFFF;


// The x where the segment from (x0, y0) to (x1, y1) meets the horizontal line at y.
LONG CrossingX(LONG x0, LONG y0, LONG x1, LONG y1, LONG y)
{
    const int64_t dy = int64_t(y1) - y0;
    // A level segment has no single crossing, and dividing by its height would fail, so its start
    // stands in.
    if (dy == 0)
        return x0;
    const int64_t x = x0 + (int64_t(y) - y0) * (int64_t(x1) - x0) / dy;
    return static_cast<LONG>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

}  // namespace

// Keeps the nodes sorted with one node for each x and no zero deltas: +1 and then -1 at the same x
// leaves no node.
void CSpanList::AddDelta(LONG x, LONG delta)
{
    if (delta == 0)
        return;
    auto at = std::lower_bound(m_nodes.begin(), m_nodes.end(), x,
                               [](const Node& node, LONG value) { return node.m_x < value; });
    if (at != m_nodes.end() && at->m_x == x) {
        at->m_delta += delta;
        if (at->m_delta == 0)
            m_nodes.erase(at);
        return;
    }
    m_nodes.insert(at, Node{x, delta});
}

// For a band from 100 to 500 the sum is 1 up to 100, 0 up to 500, then 1 again to the far right.
// Without an outline the whole band is therefore the one free interval.
void CSpanList::InitBand(const RECT& band, const CPathObject* outline)
{
    m_nodes.clear();
    AddDelta(kFarLeft, 1);
    AddDelta(band.left, -1);
    AddDelta(band.right, 1);
    AddDelta(kFarRight, -1);
    if (outline)
        AddOutline(*outline, band.top, band.bottom);
}

// Sides are -1 above the band, 1 below it and 0 inside. A piece running up through the band adds 1
// at its low x and one running down takes 1 off at its high x, so an outline going up at 200 and
// down at 300 covers 200 to 300.
void CSpanList::AddPiece(int entrySide, int exitSide, LONG entryX, LONG exitX, LONG low, LONG high)
{
    if (entrySide == exitSide) {
        // A piece that dips into the band from one side (or stays inside it) blocks its extent
        // whichever way the outline runs; the direction only gives the sign, so that the
        // pieces of one outline agree with its crossing pieces.
        const BOOL forward = entrySide == -1 ? exitX <= entryX : exitX > entryX;
        const LONG sign = entrySide == 0 || forward ? 1 : -1;
        AddDelta(low, sign);
        AddDelta(high, -sign);
        return;
    }
    if (entrySide == 1)
        AddDelta(low, 1);
    else
        AddDelta(high, -1);
}

void CSpanList::AddOutline(const CPathObject& outline, LONG top, LONG bottom)
{
    const DWORD* words = outline.GetWords();
    const LONG count = outline.GetWordCount();
    // Points exactly on an edge of the band count as outside, so a shape that only touches the
    // band blocks nothing.
    auto classify = [&](LONG y) { return y <= top ? -1 : (y >= bottom ? 1 : 0); };

    struct Piece {
        BOOL active = FALSE;
        int entrySide = 0;
        LONG entryX = 0;
        LONG low = 0;
        LONG high = 0;
    };
    BOOL open = FALSE;
    BOOL left = FALSE;  // the sub-path has left the band
    LONG startX = 0, startY = 0, x0 = 0, y0 = 0;
    int c0 = 0;
    Piece piece;
    // A sub-path that starts inside the band has its first piece set aside, since the side that
    // piece was entered from is known only when the path comes back to its start.
    BOOL firstApart = FALSE;
    Piece first;
    int firstExitSide = 0;
    LONG firstExitX = 0;

    auto widen = [](Piece& p, LONG x) {
        p.low = std::min(p.low, x);
        p.high = std::max(p.high, x);
    };
    // Only the part of the segment within the band matters: it widens the current piece, ends it,
    // begins one or crosses in one go. A segment that stays on one outer side adds nothing.
    auto lineTo = [&](LONG x1, LONG y1) {
        const int c1 = classify(y1);
        if (c0 == 0 && c1 == 0) {
            widen(piece, x1);
        } else if (c0 == 0) {
            const LONG cross = CrossingX(x0, y0, x1, y1, c1 < 0 ? top : bottom);
            widen(piece, cross);
            if (piece.entrySide == 0 && !left) {
                firstApart = TRUE;
                first = piece;
                firstExitSide = c1;
                firstExitX = cross;
            } else {
                AddPiece(piece.entrySide, c1, piece.entryX, cross, piece.low, piece.high);
            }
            piece.active = FALSE;
            left = TRUE;
        } else if (c1 == 0) {
            const LONG cross = CrossingX(x0, y0, x1, y1, c0 < 0 ? top : bottom);
            // The new piece remembers the side and x of its entry; AddPiece needs both once the
            // path leaves again.
            piece = Piece{TRUE, c0, cross, std::min(cross, x1), std::max(cross, x1)};
            left = TRUE;
        } else if (c0 != c1) {
            const LONG a = CrossingX(x0, y0, x1, y1, top);
            const LONG b = CrossingX(x0, y0, x1, y1, bottom);
            AddPiece(c0, c1, c0 < 0 ? a : b, c0 < 0 ? b : a, std::min(a, b), std::max(a, b));
            left = TRUE;
        }
        x0 = x1, y0 = y1, c0 = c1;
    };
    auto close = [&]() {
        if (!open)
            return;
        // The edge back to the start counts like any other: outlines are stored both with
        // and without their first point repeated.
        if (x0 != startX || y0 != startY)
            lineTo(startX, startY);
        // A path that never left the band blocks its whole extent. Otherwise the last piece and
        // the one set aside are two halves of one, joined with the entry of the last, the exit of
        // the first and the extent of both.
        if (c0 == 0 && piece.active) {
            if (!left) {
                AddPiece(0, 0, piece.low, piece.high, piece.low, piece.high);
            } else if (firstApart) {
                AddPiece(piece.entrySide, firstExitSide, piece.entryX, firstExitX, std::min(piece.low, first.low),
                         std::max(piece.high, first.high));
            }
        }
        open = FALSE;
        piece.active = FALSE;
        firstApart = FALSE;
    };
    auto moveTo = [&](LONG x, LONG y) {
        close();
        open = TRUE;
        left = FALSE;
        startX = x0 = x, startY = y0 = y;
        c0 = classify(y);
        piece = Piece{};
        if (c0 == 0)
            piece = Piece{TRUE, 0, x, x, x};
    };

    LONG i = 0;
    while (i < count) {
        const DWORD kind = words[i];
        if (kind == PATH_END)
            break;
        if (kind == PATH_CLOSE) {
            close();
            i += 1;
        } else if (kind == PATH_MOVE || kind == PATH_LINE) {
            // A point cut off by the end of the data ends the reading, so no word past the count
            // is read.
            if (i + 2 >= count)
                break;
            const LONG x = static_cast<LONG>(words[i + 1]);
            const LONG y = static_cast<LONG>(words[i + 2]);
            // A line with no open sub-path, as after a close, starts a new one at its point.
            if (kind == PATH_MOVE || !open)
                moveTo(x, y);
            else
                lineTo(x, y);
            i += 3;
        } else if (kind == PATH_QUAD || kind == PATH_CUBIC) {
            i += kind == PATH_QUAD ? 5 : 7;
        } else {
            break;
        }
    }
    // The last sub-path may lack a closing word, and the loop may have stopped early; what was
    // read still counts as a closed shape.
    close();
}

// Any sum other than zero is covered, so outlines running either way block. The zero after the far
// right node is never closed and so gives no interval.
std::vector<std::pair<LONG, LONG>> CSpanList::FreeIntervals() const
{
    std::vector<std::pair<LONG, LONG>> intervals;
    int64_t sum = 0;
    LONG start = 0;
    BOOL open = FALSE;  // nothing is free before the first node
    for (const Node& node : m_nodes) {
        sum += node.m_delta;
        if (!open && sum == 0) {
            start = node.m_x;
            open = TRUE;
        } else if (open && sum != 0) {
            intervals.emplace_back(start, node.m_x);
            open = FALSE;
        }
    }
    return intervals;
}

// Takes the band relative to the frame and appends spans in the same terms; what is already in the
// vector stays untouched.
void ComputeRunaroundSpans(const CFrameRecord& frame, LONG left, LONG top, LONG right, LONG bottom, BOOL useOutline,
                           std::vector<Span>& spans)
{
    const RECT& r = frame.m_rect;
    const int64_t width = int64_t(r.right) - r.left;
    const int64_t height = int64_t(r.bottom) - r.top;
    int64_t x0 = left, x1 = right, y0 = top, y1 = bottom;
    // The outline is not mirrored, so the band is instead: in a frame 1000 wide, 100 to 400
    // becomes 600 to 900.
    if (frame.m_mirror & 4)
        x0 = width - right, x1 = width - left;
    if (frame.m_mirror & 8)
        y0 = height - bottom, y1 = height - top;
    // FixedDiv(value, 1800) without its overflow: page coordinates far outside any page
    // are kept inside the span list's outer sentinels.
    auto toInches = [](int64_t value) {
        return static_cast<LONG>(std::clamp<int64_t>(value * 65536 / 1800, -0x7FFFFFE, 0x7FFFFFE));
    };
    RECT band{toInches(x0 + r.left), toInches(y0 + r.top), toInches(x1 + r.left), toInches(y1 + r.top)};
    // With equal edges the two band nodes would cancel each other and no interval could be found.
    if (band.right == band.left)
        ++band.right;
    const size_t firstNew = spans.size();
    CSpanList list;
    list.InitBand(band, useOutline ? &frame.m_wrap : nullptr);
    for (const auto& [a, b] : list.FreeIntervals()) {
        Span span;
        span.m_left = Clamp32(int64_t(FixedMul(a, 1800)) - r.left);
        // The 18 adds about half a unit to make up for the division that truncates in toInches:
        // 100 becomes 3640, and 3658 scales back to 100.47.
        span.m_right = Clamp32(int64_t(FixedMul(Clamp32(int64_t(b) + 18), 1800)) - r.left);
        if (frame.m_mirror & 4) {
            // The new left edge waits in a local because the next line overwrites the right edge
            // it is made from.
            const LONG l = Clamp32(width - span.m_right);
            span.m_right = Clamp32(width - span.m_left);
            span.m_left = l;
        }
        span.m_remaining = Clamp32(int64_t(span.m_right) - span.m_left);
        spans.push_back(span);
    }
    // Mirrored back into the frame the intervals run right to left; lines fill them left to right.
    if (frame.m_mirror & 4)
        std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(firstNew), spans.end());
}
