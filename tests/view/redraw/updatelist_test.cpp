/*
 * Checks how CUpdateList combines areas as they are added, so that what remains is redrawn without
 * overlap. Each test fills a fresh list with rectangles, each with a mode and an object, and reads
 * the result back by index. Modes act as bits, 1 and 2 together giving 3, while mode 0 with a null
 * object stands for a redraw of everything in the area. Whether two areas merge, split or stay
 * apart depends on their geometry and on whether their objects are the same. Indexes follow the
 * list's own order, not the order of adding.
 */
#include "view/redraw/updatelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Objects are only compared by address here.
CPageObject* Object(int n) { return reinterpret_cast<CPageObject*>(static_cast<uintptr_t>(0x1000 * n)); }

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LONG Area(const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); }

TEST(UpdateList, AreasThatShareAnEdgeBecomeOne)
{
    CUpdateList list;
    list.Add(RECT{0, 0, 100, 50}, 0, nullptr);
    // Both areas are 50 high and meet at x = 100, so their union is itself a rectangle and adds no
    // pixel that was not asked for.
    list.Add(RECT{100, 0, 300, 50}, 0, nullptr);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(Same(list[0].Rect(), RECT{0, 0, 300, 50}));
    list.Add(RECT{0, 50, 300, 80}, 0, nullptr);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(Same(list[0].Rect(), RECT{0, 0, 300, 80}));
    // A corner touch is no shared edge.
    list.Add(RECT{300, 80, 400, 90}, 0, nullptr);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(UpdateList, AnAreaOfOneObjectOverlappingAnotherObjectsBecomesOneForAll)
{
    CUpdateList list;
    list.Add(RECT{0, 0, 100, 100}, 1, Object(1));
    // The merged area is the bounding box, so it also takes in two corners that neither object
    // asked for. With two objects involved it can no longer name one, and falls back to null and
    // mode 0.
    list.Add(RECT{50, 50, 150, 150}, 1, Object(2));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(Same(list[0].Rect(), RECT{0, 0, 150, 150}));
    EXPECT_EQ(list[0].request.m_object, nullptr);
    EXPECT_EQ(list[0].mode, 0);
}

TEST(UpdateList, OneObjectsAreasInTwoModesSplitIntoTheCommonPartAndStrips)
{
    CUpdateList list;
    list.Add(RECT{0, 0, 100, 100}, 1, Object(1));
    list.Add(RECT{50, 50, 150, 150}, 2, Object(1));
    // The intersection in both modes; what is left of each keeps its own mode.
    LONG covered = 0;
    // Without this flag the loop would also pass on a list that has no area in mode 3.
    bool common = false;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CUpdateArea& a = list[i];
        EXPECT_EQ(a.request.m_object, Object(1));
        covered += Area(a.Rect());
        if (a.mode == 3) {
            EXPECT_TRUE(Same(a.Rect(), RECT{50, 50, 100, 100}));
            common = true;
        } else if (a.mode == 1) {
            EXPECT_TRUE(a.Rect().left >= 0 && a.Rect().right <= 100 && a.Rect().bottom <= 100);
        } else {
            EXPECT_EQ(a.mode, 2);
            EXPECT_TRUE(a.Rect().left >= 50 && a.Rect().top >= 50);
        }
        // IntersectRect gives FALSE for rectangles that only share an edge, so strips may lie side
        // by side.
        for (int j = i + 1; j < list.GetCount(); ++j) {
            RECT x;
            EXPECT_FALSE(::IntersectRect(&x, &a.Rect(), &list[j].Rect())) << i << " overlaps " << j;
        }
    }
    EXPECT_TRUE(common);
    // 10000 + 10000 - 2500 = 17500. As no two areas overlap, a smaller sum would mean a gap and a
    // larger one needless redrawing.
    EXPECT_EQ(covered, 100 * 100 * 2 - 50 * 50) << "the union, each pixel once";
}

TEST(UpdateList, InsideAnAreaOfModeOneAnotherModeMakesItBoth)
{
    CUpdateList list;
    list.Add(RECT{0, 0, 100, 100}, 1, Object(1));
    // A contained area is not cut out as a partial overlap is: the outer rectangle stays whole and
    // takes mode 1 | 2 = 3.
    list.Add(RECT{10, 10, 20, 20}, 2, Object(1));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(Same(list[0].Rect(), RECT{0, 0, 100, 100}));
    EXPECT_EQ(list[0].mode, 3);
}

TEST(UpdateList, WholeRedrawsGoFirstAndObjectsLast)
{
    CUpdateList list;
    list.Add(RECT{0, 0, 10, 10}, 1, Object(1));
    // Added second but expected at index 0, while the two object areas keep their order of
    // arrival. The rectangles lie far apart so that none of them merge.
    list.Add(RECT{500, 500, 510, 510}, 0, nullptr);
    list.Add(RECT{900, 0, 910, 10}, 2, Object(2));
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0].request.m_object, nullptr);
    EXPECT_EQ(list[1].request.m_object, Object(1));
    EXPECT_EQ(list[2].request.m_object, Object(2));
    list.MoveToHead(2);
    EXPECT_EQ(list[0].request.m_object, Object(2));
    list.RemoveHead();
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(UpdateList, ForgettingAnObjectDropsOnlyTheAreasThatResumeAtIt)
{
    CUpdateList list;
    list.Add(RECT{0, 0, 10, 10}, 1, Object(1));
    list.Add(RECT{500, 500, 510, 510}, 1, Object(2));
    // The resume point is separate from the area's own object: the second area belongs to
    // Object(2) but resumes at Object(3).
    list[0].request.m_resume = Object(1);
    list[1].request.m_resume = Object(3);
    // The area itself stays in the list and only its resume point is cleared. Had the entry been
    // removed, index 0 would now show Object(3).
    list.ForgetObject(Object(1));
    EXPECT_EQ(list[0].request.m_resume, nullptr);
    EXPECT_EQ(list[1].request.m_resume, Object(3));
    // Null matches every resume point, so the one at Object(3) is cleared too.
    list.ForgetObject(nullptr);
    EXPECT_EQ(list[1].request.m_resume, nullptr);
}

}  // namespace
