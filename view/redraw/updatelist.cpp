/*
 * Keeps the queue of areas still to draw and merges it after each insertion. Add puts the new area
 * at the head or tail and calls Merge, which runs MergePair over the pairs until nothing changes.
 * Both areas of a merged pair lose their resume state, because a stopping place means nothing once
 * the rectangle or mode differs. DropResume has to run before an area is erased or cleared, as the
 * queue deletes that state itself.
 */
#include "view/redraw/updatelist.h"

#include "pageobjects/pageobject.h"
#include "storage/geometry.h"

#include <new>

namespace {

// Rectangles that only share an edge do not overlap: right and bottom lie outside.
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The parts of r outside the intersection x: above and below (as wide as r), then left and
// right (as high as x).
void Strips(const RECT& r, const RECT& x, std::vector<RECT>& out)
{
    // With r = 0,0,100,100 and x = 50,50,100,100 this gives 0,0,100,50 above and 0,50,50,100 to
    // the left; the strips do not overlap each other.
    if (r.top < x.top)
        out.push_back(RECT{r.left, r.top, r.right, x.top});
    if (x.bottom < r.bottom)
        out.push_back(RECT{r.left, x.bottom, r.right, r.bottom});
    if (r.left < x.left)
        out.push_back(RECT{r.left, x.top, x.left, x.bottom});
    if (x.right < r.right)
        out.push_back(RECT{x.right, x.top, r.right, x.bottom});
}

}  // namespace

CUpdateList::~CUpdateList() { RemoveAll(); }

void CUpdateList::DropResume(CUpdateArea& area)
{
    DeleteRenderResult(area.request.m_saved);
    area.request.m_saved = nullptr;
    area.request.m_resume = nullptr;
}

void CUpdateList::Add(const RECT& rect, WORD mode, CPageObject* object)
{
    CUpdateArea area;
    area.request.m_area = rect;
    area.request.m_object = object;
    // Areas without an object share mode 0, so that a difference of mode does not keep them apart
    // in MergePair.
    area.mode = object ? mode : 0;
    if (object)
        m_areas.push_back(area);
    else
        m_areas.insert(m_areas.begin(), area);
    Merge();
}

void CUpdateList::RemoveAll()
{
    for (CUpdateArea& area : m_areas)
        DropResume(area);
    m_areas.clear();
}

void CUpdateList::RemoveHead()
{
    if (m_areas.empty())
        return;
    DropResume(m_areas.front());
    m_areas.erase(m_areas.begin());
}

void CUpdateList::MoveToHead(int index)
{
    if (index <= 0 || index >= GetCount())
        return;
    // The resume state moves along with the copy, so it is not dropped here.
    CUpdateArea area = m_areas[static_cast<size_t>(index)];
    m_areas.erase(m_areas.begin() + index);
    m_areas.insert(m_areas.begin(), area);
}

void CUpdateList::ForgetObject(const CPageObject* object)
{
    for (CUpdateArea& area : m_areas)
        if (!object || area.request.m_resume == object)
            DropResume(area);
}

void CUpdateList::Merge()
{
    // An area that grew can now overlap one already compared, hence another pass after any change.
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t i = 0; i < m_areas.size(); ++i)
            for (size_t j = i + 1; j < m_areas.size();)
                if (MergePair(i, j))
                    changed = true;  // j is gone: the one after it takes its index
                else
                    ++j;
    }
}

bool CUpdateList::MergePair(size_t i, size_t j)
{
    CUpdateArea& a = m_areas[i];
    // b is a copy, and a must not be used once m_areas has grown below, as the reference may then
    // dangle; the area is looked up again by index.
    const CUpdateArea b = m_areas[j];
    RECT ra = a.Rect();
    const RECT& rb = b.Rect();
    if (Overlap(ra, rb)) {
        CPageObject* object = a.request.m_object;
        if (object && object == b.request.m_object && a.mode && b.mode && a.mode != b.mode) {
            // With a in mode 1 and one area inside the other, the larger rectangle simply takes
            // both modes and no pieces are needed.
            if (Inside(rb, ra) && a.mode == 1) {
                a.mode = 3;
            } else if (Inside(ra, rb) && a.mode == 1) {
                a.request.m_area = rb;
                a.mode = 3;
            } else {
                // Apart: the common part in both modes, the rest of each in its own.
                RECT common;
                IntersectRect32(common, ra, rb);
                std::vector<RECT> own, other;
                Strips(ra, common, own);
                Strips(rb, common, other);
                const WORD modeA = a.mode, modeB = b.mode;
                try {
                    std::vector<CUpdateArea> added;
                    for (const RECT& r : own) {
                        added.push_back(CUpdateArea{});
                        added.back().request.m_area = r, added.back().request.m_object = object, added.back().mode = modeA;
                    }
                    for (const RECT& r : other) {
                        added.push_back(CUpdateArea{});
                        added.back().request.m_area = r, added.back().request.m_object = object, added.back().mode = modeB;
                    }
                    // The pieces are built and the room reserved before the queue is touched, so a
                    // failed allocation leaves areas i and j as they were for the handler.
                    m_areas.reserve(m_areas.size() + added.size());
                    CUpdateArea& first = m_areas[i];
                    first.request.m_area = common;
                    first.mode = 3;
                    // Added at the tail, so i and j stay valid for the erase below; Merge reaches
                    // the pieces later.
                    m_areas.insert(m_areas.end(), added.begin(), added.end());
                } catch (const std::bad_alloc&) {
                    // A larger redraw rather than a lost one.
                    CUpdateArea& first = m_areas[i];
                    UnionRect32(first.request.m_area, ra, rb);
                    first.request.m_object = nullptr;
                    first.mode = 0;
                }
            }
        } else {
            // The bounding rectangle of both; if they differ in object or mode, it becomes a
            // redraw of everything in it.
            UnionRect32(a.request.m_area, ra, rb);
            if (object != b.request.m_object || a.mode != b.mode) {
                a.request.m_object = nullptr;
                a.mode = 0;
            }
        }
    } else {
        if (a.request.m_object != b.request.m_object || a.mode != b.mode)
            return false;
        // Only a full shared edge will do, because the result must cover exactly the two areas:
        // 0,0,10,10 and 10,0,20,10 make 0,0,20,10.
        if (ra.top == rb.top && ra.bottom == rb.bottom && ra.right == rb.left)
            ra.right = rb.right;
        else if (ra.top == rb.top && ra.bottom == rb.bottom && ra.left == rb.right)
            ra.left = rb.left;
        else if (ra.left == rb.left && ra.right == rb.right && ra.bottom == rb.top)
            ra.bottom = rb.bottom;
        else if (ra.left == rb.left && ra.right == rb.right && ra.top == rb.bottom)
            ra.top = rb.top;
        else
            return false;
        a.request.m_area = ra;
    }
    CUpdateArea& merged = m_areas[i];
    DropResume(merged);
    DropResume(m_areas[j]);
    m_areas.erase(m_areas.begin() + static_cast<std::ptrdiff_t>(j));
    return true;
}
