// Threads: one thread only, the message loop's.
// The queue of document areas a view has still to draw. Painting and the document's change
// hints only add areas here; the view draws them later, on idle time, one at a time, and an
// interrupted area keeps the place where drawing stopped. Overlapping and touching areas are
// merged on every insertion, so that no pixel is drawn twice in one pass, while areas that
// name one changed object stay apart from whole redraws so that only that object is drawn.
#pragma once

#include "app/document/orvdoc.h"

#include <vector>

// One queued area: a draw request of the document with the mode of its object (bit flags 1
// and 2; 0 without an object). The request's resume state belongs to the area.
struct CUpdateArea {
    CDrawRequest request;
    WORD mode = 0;
    const RECT& Rect() const { return request.m_area; }
};

class CUpdateList {
public:
    CUpdateList() = default;
    CUpdateList(const CUpdateList&) = delete;
    CUpdateList& operator=(const CUpdateList&) = delete;
    virtual ~CUpdateList();

    // Queues an area (already cut to what is visible): without an object at the head, with
    // one at the tail; then merges the queue.
    void Add(const RECT& rect, WORD mode, CPageObject* object);
    // Every area goes, with its resume state.
    void RemoveAll();
    // The head area goes (drawn or nothing of it visible).
    void RemoveHead();
    // Moves an area to the head (the text being typed is drawn first).
    void MoveToHead(int index);
    // Areas that resume at the object (every area when null) lose their resume data.
    void ForgetObject(const CPageObject* object);

    int GetCount() const { return static_cast<int>(m_areas.size()); }
    bool IsEmpty() const { return m_areas.empty(); }
    CUpdateArea& operator[](int i) { return m_areas[static_cast<size_t>(i)]; }
    const CUpdateArea& operator[](int i) const { return m_areas[static_cast<size_t>(i)]; }

private:
    void Merge();
    // One pair; TRUE when j was merged into i (and removed).
    bool MergePair(size_t i, size_t j);
    static void DropResume(CUpdateArea& area);

    std::vector<CUpdateArea> m_areas;
};
