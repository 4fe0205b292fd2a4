// The free horizontal intervals of a line band: a sorted coverage list on which the band's
// own edges and the pieces of the frame's wrap outline that cross the band are counted; the
// intervals of coverage 0 are where text may run.
#pragma once

#include <vector>

#include "platform/base/windef.h"

class CPathObject;
class CFrameRecord;

// One free interval of a line, in frame coordinates (document units), and the runs placed in it.
struct Span {
    LONG m_left = 0;
    LONG m_right = 0;
    LONG m_remaining = 0;
    int16_t m_firstRun = -1;
    int16_t m_runs = 0;
};

class CSpanList {
public:
    struct Node {
        LONG m_x = 0;
        LONG m_delta = 0;
    };

    // A node at x takes the delta (a node left with 0 goes); a new one keeps the list sorted.
    void AddDelta(LONG x, LONG delta);
    // Coverage 0 only across the band (16.16 inches, page coordinates); with an outline, its
    // pieces inside the band's top and bottom are counted too.
    void InitBand(const RECT& band, const CPathObject* outline);
    // Counts the outline's pieces between top and bottom (16.16 inches).
    void AddOutline(const CPathObject& outline, LONG top, LONG bottom);
    // The intervals [a, b] where the running coverage is 0, left to right.
    std::vector<std::pair<LONG, LONG>> FreeIntervals() const;
    const std::vector<Node>& Nodes() const { return m_nodes; }
    void Clear() { m_nodes.clear(); }

private:
    void AddPiece(int entrySide, int exitSide, LONG entryX, LONG exitX, LONG low, LONG high);

    std::vector<Node> m_nodes;
};

// The free spans of the band [left, right] x [top, bottom] (frame coordinates) of the frame,
// around its wrap outline when useOutline is set, appended left to right.
void ComputeRunaroundSpans(const CFrameRecord& frame, LONG left, LONG top, LONG right, LONG bottom, BOOL useOutline,
                           std::vector<Span>& spans);
