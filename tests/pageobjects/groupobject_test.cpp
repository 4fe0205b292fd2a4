/*
 * Tests groups of page objects and the attribute sets merged from them. Squares are built in an
 * in-memory document and put into a group; the group is then flipped, turned, resized, stored or
 * drawn, and the result is read from the members or from bitmap pixels. After a change to a
 * group's rectangle or angle, PlaceInRect must run before the members are looked at, since it lays
 * them out anew. Drawing returns null when it completes, and otherwise a record saying why and
 * where it ended. The last test counts the uses of shared warp records through callbacks and a
 * global map.
 */
#include "pageobjects/groupobject.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>

#include "pageobjects/attributes.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/shapeobject.h"
#include "storage/color.h"
#include "tests/pageobjects/objectdoc.h"

namespace {

// A solid square of an ink colour, one inch = 96 pixels at 96 dpi; squares are placed on a grid
// of 20-pixel cells (375 units).
CRectangleObject* Square(ObjectDocument& doc, int cellX, int cellY, LONG colour = static_cast<LONG>(COLOR_BLACK))
{
    auto* r = doc.Make<CRectangleObject>(OBJECT_RECTANGLE);
    SetFillStyle(&r->m_shape.m_fill, colour, 0);
    r->m_shape.m_outline.m_kind = 0;
    // 375 units are 20 pixels, so the 300-unit side is 16 pixels and leaves a 4-pixel gap to the
    // next cell. Neighbouring squares therefore don't touch, and a pixel tested in one cell can't
    // be painted by another.
    r->SetRect(cellX * 375, cellY * 375, cellX * 375 + 300, cellY * 375 + 300);
    return r;
}

CGroupObject* Group(ObjectDocument& doc, std::initializer_list<CPageObject*> members)
{
    auto* g = doc.Make<CGroupObject>(OBJECT_GROUP);
    for (CPageObject* m : members)
        g->AddMember(m);
    // Runs once, after the last member is in, so that the group's rectangle and frame cover the
    // whole list. With squares in cells 0 and 2 the group spans 0 to 1050.
    g->UpdateBounds(TRUE);
    return g;
}

// Samples the middle of a cell's 16-pixel square: cell 2 is sampled at x = 48, inside its 40 to
// 56. Anything but white counts as drawn, so the test objects need a colour other than white.
bool Drawn(DibContext& dib, int cellX, int cellY)
{
    return dib.target.Pixel(cellX * 20 + 8, cellY * 20 + 8) != RGB(255, 255, 255);
}

// Gives the left edges in list order, not sorted by position, so a swap of places shows as a
// changed sequence.
std::vector<LONG> Lefts(CGroupObject* g)
{
    std::vector<LONG> out;
    for (CPageObject* m = g->m_members.First(); m; m = m->Next())
        out.push_back(m->GetBounds().left);
    return out;
}

TEST(GroupObject, FlippingSwapsTheMembersAndMovingKeepsTheArrangement)
{
    ObjectDocument doc;
    // The document is declared first and so outlives the group, which is destroyed before it.
    std::unique_ptr<CGroupObject> g(Group(doc, {Square(doc, 0, 0), Square(doc, 2, 0)}));
    EXPECT_EQ(Lefts(g.get()), (std::vector<LONG>{0, 750}));
    // Mirrored within 0 to 1050, the square at 0 lands at 1050 - 300 = 750 and the one at 750
    // lands at 0. The list order stays as it was.
    g->FlipHorizontal(TRUE);
    EXPECT_EQ(Lefts(g.get()), (std::vector<LONG>{750, 0}));
    for (CPageObject* m = g->m_members.First(); m; m = m->Next())
        EXPECT_TRUE(m->IsFlippedH());

    const RECT r = g->GetRect();
    // A move keeps the size, so the flipped layout just shifts by 1000: 750 becomes 1750 and 0
    // becomes 1000. Falling back to the layout before the flip would give 1000 and 1750.
    g->SetRect(r.left + 1000, r.top, r.right + 1000, r.bottom);
    g->PlaceInRect(nullptr, 0);
    EXPECT_EQ(Lefts(g.get()), (std::vector<LONG>{1750, 1000}));
}

TEST(GroupObject, TurningTheGroupTurnsItsLayoutAsAWhole)
{
    ObjectDocument doc;
    auto* left = Square(doc, 0, 0);
    auto* right = Square(doc, 2, 0);  // the group spans 0 .. 1050 by 0 .. 300
    std::unique_ptr<CGroupObject> g(Group(doc, {left, right}));
    g->m_common.m_angle = std::numbers::pi / 2;
    g->PlaceInRect(nullptr, 0);
    // A quarter turn counter-clockwise about (525, 150): the right square goes above the left one.
    EXPECT_EQ(left->m_common.m_centreX, 525);
    // y grows downwards. The left square's centre starts at (150, 150), 375 to the left of the
    // pivot, and ends 375 below it.
    EXPECT_EQ(left->m_common.m_centreY, 150 + 375);
    EXPECT_EQ(right->m_common.m_centreX, 525);
    EXPECT_EQ(right->m_common.m_centreY, 150 - 375);
    // Moving the centres isn't enough: a member takes on the group's angle too, or it would stand
    // upright in a turned layout.
    EXPECT_DOUBLE_EQ(right->m_common.m_angle, std::numbers::pi / 2);
    const RECT b = g->GetBounds();
    EXPECT_LE(b.top, right->GetBounds().top);
    EXPECT_GE(b.bottom, left->GetBounds().bottom);
}

TEST(GroupObject, ResizingTheGroupScalesTheMembersFromTheFrame)
{
    ObjectDocument doc;
    auto* member = doc.Make<CRectangleObject>(OBJECT_RECTANGLE);
    member->SetRect(100, 100, 200, 200);
    auto* corner = doc.Make<CRectangleObject>(OBJECT_RECTANGLE);
    // This member spans the whole group and fixes the frame at 0 to 1000, so the scale factors can
    // be read straight from the numbers given to SetRect.
    corner->SetRect(0, 0, 1000, 1000);
    std::unique_ptr<CGroupObject> g(Group(doc, {corner, member}));
    EXPECT_EQ(g->m_frame.right, 1000);
    // Twice the frame's width at the same height: the member's 100 to 200 becomes 200 to 400
    // across and stays 100 to 200 down.
    g->SetRect(0, 0, 2000, 1000);
    g->PlaceInRect(nullptr, 0);
    EXPECT_EQ(member->GetRect().left, 200);
    EXPECT_EQ(member->GetRect().right, 400);
    EXPECT_EQ(member->GetRect().top, 100);
    EXPECT_EQ(member->GetRect().bottom, 200);
    SIZE natural;
    // The natural size comes from the frame, so it is still 1000 although the group is now 2000
    // wide.
    ASSERT_TRUE(g->GetNaturalSize(&natural));
    EXPECT_EQ(natural.cx, 1000);

    // Squeezed to no width and back: the members keep their layout, which lives in the frame.
    g->SetRect(0, 0, 0, 1000);
    g->PlaceInRect(nullptr, 0);
    // With no width left, the member's own rectangle has lost its horizontal layout. Scaling from
    // it could not bring back 200 and 400 below; scaling from the frame does.
    EXPECT_EQ(member->GetRect().left, member->GetRect().right);
    g->SetRect(0, 0, 2000, 1000);
    g->PlaceInRect(nullptr, 0);
    EXPECT_EQ(member->GetRect().left, 200);
    EXPECT_EQ(member->GetRect().right, 400);

    // The snapshot brings the members back with the group.
    std::unique_ptr<CObjectState> state(g->CreateState());
    g->SaveState(state.get());
    g->SetRect(0, 0, 500, 500);
    g->PlaceInRect(nullptr, 0);
    // Half the frame's width: 200 * 500 / 1000 = 100.
    EXPECT_EQ(member->GetRect().right, 100);
    // No PlaceInRect follows, so RestoreState itself has to put the member's rectangle back.
    g->RestoreState(state.get());
    EXPECT_EQ(member->GetRect().right, 400);
}

TEST(GroupObject, StoredFormKeepsNestedMembersAndTheirOwner)
{
    ObjectDocument doc;
    CGroupObject* inner = Group(doc, {Square(doc, 1, 1), Square(doc, 2, 2)});
    std::unique_ptr<CGroupObject> outer(Group(doc, {Square(doc, 0, 0), inner}));
    // The tag is set on the outermost group only, yet a member two levels down must show it as its
    // owner tag once read back.
    outer->SetTag(77);
    auto back = ReadBack<CGroupObject>(doc, OBJECT_GROUP, StoredForm(outer.get()));
    ASSERT_EQ(back->m_members.GetCount(), 2);
    // The inner group was added second, so it is the last member. The checked cast proves that it
    // came back as a group and not as a plain object.
    auto* innerBack = dynamic_cast<CGroupObject*>(back->m_members.Last());
    ASSERT_NE(innerBack, nullptr);
    // The owner pointers must lead to the newly read objects; the originals are still alive here,
    // so a stale pointer would go unnoticed without this comparison.
    EXPECT_EQ(innerBack->m_pOwnerGroup, back.get());
    EXPECT_EQ(innerBack->m_members.First()->m_pOwnerGroup, innerBack);
    EXPECT_EQ(innerBack->m_members.First()->m_common.m_ownerTag, 77);
    EXPECT_EQ(Lefts(innerBack), Lefts(inner));
    EXPECT_TRUE(innerBack->m_members.First()->IsGroupMember());

    // A copy into another database copies the members too.
    ObjectDocument other;
    // Starts at a value other than 0, so the check below also shows that Duplicate wrote its
    // result.
    ERRORCODE err = -1;
    std::unique_ptr<CDocumentObject> copy(back->Duplicate(other.db.get(), &err));
    ASSERT_EQ(err, 0);
    auto* copied = static_cast<CGroupObject*>(copy.get());
    EXPECT_EQ(copied->m_members.GetCount(), 2);
    EXPECT_EQ(copied->m_members.First()->GetDatabase(), other.db.get());
    EXPECT_EQ(copied->m_members.First()->m_pOwnerGroup, copied);
}

// The page of the stop-object cases: square A, then a structure holding P, then square B.
struct StopPage {
    // Has to stand before the page, because members are initialised in this order and the page's
    // initialiser uses the document's database.
    ObjectDocument doc;
    CPageObjectList page{doc.db.get()};
    CPageObject* stop = nullptr;

    // The depth is the number of groups around P. At 0 it lies on the page itself; at 1 it is
    // between the squares in cells 1 and 3; at 2 that group lies between two squares of the second
    // row.
    explicit StopPage(int depth)
    {
        page.AddTail(Square(doc, 0, 0));  // A
        stop = Square(doc, 2, 0);         // P
        CPageObject* structure = stop;
        if (depth >= 1) {
            CPageObject* before = Square(doc, 1, 0);
            structure = Group(doc, {before, stop, Square(doc, 3, 0)});
        }
        if (depth >= 2)
            structure = Group(doc, {Square(doc, 1, 1), structure, Square(doc, 3, 1)});
        page.AddTail(structure);
        page.AddTail(Square(doc, 4, 0));  // B
    }
};

TEST(GroupObject, DrawingStopsAtTheStopObjectHoweverDeepItLies)
{
    for (int depth : {0, 1, 2}) {
        StopPage p(depth);
        DibContext dib(120, 60);
        dib.rc.m_pStopObject = p.stop;
        CRenderResult* result = DrawObjectList(&p.page, &dib.rc, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(result, nullptr) << depth;
        // A stop is reported as an error record, unlike the interruption in the resume test, which
        // is a continuation that can be handed back to Draw.
        EXPECT_EQ(result->m_kind, RENDER_STOPPED) << depth;
        EXPECT_TRUE(IsRenderErrorRecord(result)) << depth;
        EXPECT_TRUE(Drawn(dib, 0, 0)) << "A, depth " << depth;
        EXPECT_FALSE(Drawn(dib, 2, 0)) << "P, depth " << depth;
        EXPECT_FALSE(Drawn(dib, 4, 0)) << "B, depth " << depth;
        if (depth >= 1) {
            EXPECT_TRUE(Drawn(dib, 1, 0)) << "member before P, depth " << depth;
            EXPECT_FALSE(Drawn(dib, 3, 0)) << "member after P, depth " << depth;
        }
        if (depth == 2) {
            // The outer group's first member comes before the inner group and is drawn. Its last
            // member comes after and must be skipped, so the stop has to pass up through both
            // levels.
            EXPECT_TRUE(Drawn(dib, 1, 1));
            EXPECT_FALSE(Drawn(dib, 3, 1));
        }
        // Without a stop object everything is drawn.
        DibContext all(120, 60);
        EXPECT_EQ(DrawObjectList(&p.page, &all.rc, nullptr, nullptr, nullptr, 0), nullptr);
        EXPECT_TRUE(Drawn(all, 2, 0));
        EXPECT_TRUE(Drawn(all, 4, 0));
    }
}

// Lets the first *calls calls pass and aborts from then on. Starting at 3, the count goes 2, 1, 0
// and returns FALSE; the fourth call reaches -1 and returns TRUE.
BOOL AbortAfter(void* data)
{
    int* calls = static_cast<int*>(data);
    return --*calls < 0;
}

TEST(GroupObject, InterruptedDrawingResumesInsideTheInnerGroup)
{
    ObjectDocument doc;
    CGroupObject* inner = Group(doc, {Square(doc, 1, 0), Square(doc, 2, 0), Square(doc, 3, 0)});
    std::unique_ptr<CGroupObject> outer(Group(doc, {Square(doc, 0, 0), inner, Square(doc, 4, 0)}));
    DibContext dib(120, 40);
    int calls = 3;  // outer member 0, the inner group, inner member 0 pass; inner member 1 stops
    dib.rc.SetAbortCallback(&AbortAfter, &calls);
    CRenderResult* result = outer->Draw(&dib.rc, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(result, nullptr);
    ASSERT_FALSE(IsRenderErrorRecord(result));
    EXPECT_EQ(result->m_kind, RENDER_INTERRUPTED);
    // The continuation is nested like the groups: the outer one names the inner group as the
    // member to go on with, and its m_memberResult names the square within that group.
    auto* outerResume = dynamic_cast<CListContinuation*>(result);
    ASSERT_NE(outerResume, nullptr);
    EXPECT_EQ(outerResume->m_member, inner);
    auto* innerResume = dynamic_cast<CListContinuation*>(outerResume->m_memberResult);
    ASSERT_NE(innerResume, nullptr);
    EXPECT_EQ(innerResume->m_member, inner->m_members.First()->Next());
    EXPECT_TRUE(Drawn(dib, 0, 0));
    EXPECT_TRUE(Drawn(dib, 1, 0));
    EXPECT_FALSE(Drawn(dib, 2, 0));
    EXPECT_FALSE(Drawn(dib, 4, 0));

    // The counter is already below zero, so with the callback left in place the resumed drawing
    // would be aborted again at its first call.
    dib.rc.SetAbortCallback(nullptr, nullptr);
    // The earlier result, passed as the fourth argument, is the place to resume from. Null now
    // means that the drawing ran to its end.
    EXPECT_EQ(outer->Draw(&dib.rc, nullptr, nullptr, result, 0), nullptr);
    for (int cell = 0; cell <= 4; ++cell)
        EXPECT_TRUE(Drawn(dib, cell, 0)) << cell;
}

TEST(GroupObject, ClippingToTheGroupAndWrapModes)
{
    ObjectDocument doc;
    auto* wide = Square(doc, 0, 0);
    wide->SetRect(0, 0, 2250, 300);  // six cells wide
    std::unique_ptr<CGroupObject> g(Group(doc, {wide}));
    // The group made narrower without fitting its member again.
    g->SetUnrotatedRect(0, 0, 1125, 300);
    g->RecomputeBounds();
    DibContext plain(140, 40);
    g->Draw(&plain.rc, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(Drawn(plain, 4, 0));
    g->m_common.m_defaultValue1 = GROUP_CLIPS_MEMBERS;
    DibContext clipped(140, 40);
    g->Draw(&clipped.rc, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(Drawn(clipped, 1, 0));
    EXPECT_FALSE(Drawn(clipped, 4, 0));

    auto* a = Square(doc, 0, 0);
    auto* b = Square(doc, 1, 0);
    std::unique_ptr<CGroupObject> modes(Group(doc, {a, b}));
    a->SetWrapMode(1);
    b->SetWrapMode(2);
    // -1 stands for no common mode. Members that disagree give it, and so does a group without
    // members.
    EXPECT_EQ(modes->GetWrapMode(), -1);
    modes->SetWrapMode(2);
    EXPECT_EQ(modes->GetWrapMode(), 2);
    EXPECT_EQ(a->GetWrapMode(), 2);
    std::unique_ptr<CGroupObject> empty(doc.Make<CGroupObject>(OBJECT_GROUP));
    EXPECT_EQ(empty->GetWrapMode(), -1);
}

TEST(GroupObject, AttributesAreTheMergeOfTheMembers)
{
    ObjectDocument doc;
    std::unique_ptr<CGroupObject> g(Group(doc, {Square(doc, 0, 0, 0x00FFFF00), Square(doc, 1, 0, 0x00FFFF00)}));
    CObjectAttributes set(doc.db.get());
    g->GetAttributes(&set, TRUE);
    LONG colour = 0;
    EXPECT_TRUE(set.Get(ATTR_FILL_COLOR, &colour));
    EXPECT_EQ(colour, 0x00FFFF00);
    auto* odd = Square(doc, 2, 0, 0x000000FF);
    g->AddMember(odd);
    // Emptied so that the second result comes from the three members alone and not from values
    // left by the first merge.
    set.Clear();
    g->GetAttributes(&set, TRUE);
    // Two members agree and the third differs, so there is no single colour and Get returns false.
    EXPECT_FALSE(set.Get(ATTR_FILL_COLOR, &colour));
    CObjectAttributes blue(doc.db.get());
    blue.Set(ATTR_FILL_COLOR, 0x00FF0000, FALSE);
    EXPECT_TRUE(g->ApplyAttributes(&blue));
    EXPECT_EQ(odd->m_shape.m_fill.m_color, 0x00FF0000);
}

// ---- attributes ----------------------------------------------------------------------------

std::map<LONG, int> g_warpUses;

// Adds one use, and DropWarp takes one away, so an entry is the number of uses still held; 0 means
// that they balance.
ERRORCODE AddWarp(CDocumentDatabase*, LONG number)
{
    ++g_warpUses[number];
    return 0;
}

ERRORCODE DropWarp(CDocumentDatabase*, LONG number)
{
    --g_warpUses[number];
    return 0;
}

TEST(ObjectAttributes, MergingMarksDisagreementsAndTheWarpShapeHoldsOneUse)
{
    ObjectDocument doc;
    CObjectAttributes set(doc.db.get());
    for (LONG colour : {0x00FFFF00, 0x00FFFF00, 0x00FF0000})
        set.Set(ATTR_FILL_COLOR, colour, TRUE);
    LONG value = 0;
    EXPECT_TRUE(set.IsSet(ATTR_FILL_COLOR));
    // A mixed value still counts as set. Code that needs the value itself must check what the
    // getter returns and not just IsSet.
    EXPECT_TRUE(set.IsMixed(ATTR_FILL_COLOR));
    EXPECT_FALSE(set.GetAttribute1(&value));
    set.SetAttribute1(5, FALSE);
    EXPECT_TRUE(set.GetAttribute1(&value));
    EXPECT_EQ(value, 5);

    SharedRecordFunctions warps;
    warps.addRef = &AddWarp;
    warps.release = &DropWarp;
    SetSharedRecordFunctions(RECORD_WARP, warps);
    g_warpUses.clear();
    set.SetWarpShape(40, FALSE);
    set.SetWarpShape(41, FALSE);
    // Replacing 40 by 41 gives up the use of 40 and takes one of 41, so the set holds one use at a
    // time.
    EXPECT_EQ(g_warpUses[40], 0);
    EXPECT_EQ(g_warpUses[41], 1);
    set.SetWarpShape(42, TRUE);  // merging a different shape only marks it mixed
    EXPECT_EQ(g_warpUses[42], 0);
    EXPECT_FALSE(set.GetWarpShape(&value));
    set.Clear();
    EXPECT_EQ(g_warpUses[41], 0);
    CObjectAttributes noDatabase(nullptr);
    noDatabase.SetWarpShape(40, FALSE);
    // Without a database the warp shape isn't recorded at all, while the callbacks are still
    // registered.
    EXPECT_FALSE(noDatabase.IsSet(ATTR_WARP_SHAPE));
    // Puts back empty functions so that the counters aren't called after this test. The set was
    // cleared above and has no use left to release when it is destroyed.
    SetSharedRecordFunctions(RECORD_WARP, SharedRecordFunctions{});

    CObjectAttributes only(doc.db.get()), target(doc.db.get());
    only.Set(ATTR_OUTLINE_COLOR, 0x1234, FALSE);
    target.Set(ATTR_FILL_COLOR, 9, FALSE);
    target.TakeDefinedFrom(only);
    EXPECT_TRUE(target.Get(ATTR_OUTLINE_COLOR, &value));
    EXPECT_EQ(value, 0x1234);
    EXPECT_TRUE(target.Get(ATTR_FILL_COLOR, &value));
    EXPECT_EQ(value, 9);
    // One bit per attribute, at the position of its number. The copied outline colour joins the
    // target's own fill colour instead of replacing the set.
    EXPECT_EQ(target.m_setBits, (1u << ATTR_OUTLINE_COLOR) | (1u << ATTR_FILL_COLOR));
}

}  // namespace
