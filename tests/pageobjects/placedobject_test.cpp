/*
 * Checks how placed page objects are stored, flipped, copied between databases, hit, dragged,
 * fitted into frames and drawn from an image cache. Objects are made in an ObjectDocument, changed
 * through their fields or a drag, and then compared by rectangle, angle, crop and flags, or after
 * a trip through their stored bytes. Lengths are in units of 1800 to the inch with y growing
 * downwards, and angles are radians, counter-clockwise as seen. A drag runs from DRAG_BEGIN over
 * moves to DRAG_END or DRAG_CANCEL; after an end, PlaceInRect still has to put a crossed rectangle
 * in order.
 */
#include "pageobjects/placedobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <numbers>

#include "pageobjects/fillobject.h"
#include "pageobjects/groupobject.h"
#include "pageobjects/shapeobject.h"
#include "storage/byteorder.h"
#include "storage/namedrecord.h"
#include "tests/pageobjects/objectdoc.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The angle goes into the common block before SetRect, so that the rectangle is set with the turn
// already in place. The RECT is the unturned rectangle, and the angle turns it about its centre.
std::unique_ptr<CRectangleObject> Rectangle(ObjectDocument& doc, RECT r, double angle = 0.0)
{
    std::unique_ptr<CRectangleObject> object(doc.Make<CRectangleObject>(OBJECT_RECTANGLE));
    object->m_common.m_angle = angle;
    object->SetRect(r.left, r.top, r.right, r.bottom);
    return object;
}

RECT Around(POINT p, LONG d) { return RECT{p.x - d, p.y - d, p.x + d, p.y + d}; }

// ---- the common block ----------------------------------------------------------------------

TEST(PageObjectCommonBlock, StoredLengthsOtherThan86ReadAsTheirBytesThenZerosOrSkipTheSurplus)
{
    ObjectDocument doc;
    std::unique_ptr<CFillObject> fill(doc.Make<CFillObject>(OBJECT_FILL));
    fill->SetRect(10, 20, 30, 40);
    fill->m_common.m_memberNumber = 7;
    fill->m_common.m_wrapMode = 3;
    fill->m_common.m_cropRight = 0.5;
    fill->m_common.m_ownerTag = 99;
    fill->m_fill.m_color = 0x00FF00FF;
    const std::vector<uint8_t> full = StoredForm(fill.get());
    // The first word is the block's length. The block fills bytes 2 to 87, and what the object
    // stores after it starts at byte 88.
    ASSERT_EQ(GetWord(full.data()), 86);

    struct Case {
        uint16_t length;
        int16_t member;
        LONG wrap;
        double cropRight, cropBottom;
    };
    // 20 bytes reach the member number only: the crop fractions read as 0 and become 0, 0, 1, 1.
    const Case cases[] = {{20, 7, 0, 1.0, 1.0}, {86, 7, 3, 0.5, 1.0}, {100, 7, 3, 0.5, 1.0}};
    for (const Case& c : cases) {
        // Rebuilds the stored form with another length: the length word low byte first, then that
        // many block bytes, then the unchanged rest from byte 88. For 20 the rest starts at byte
        // 22; for 100 there are 14 bytes of 0xEE that must be skipped.
        std::vector<uint8_t> bytes;
        bytes.push_back(static_cast<uint8_t>(c.length & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c.length >> 8));
        for (uint16_t i = 0; i < c.length; ++i)
            bytes.push_back(i < 86 ? full[2 + i] : 0xEE);
        bytes.insert(bytes.end(), full.begin() + 88, full.end());
        auto back = ReadBack<CFillObject>(doc, OBJECT_FILL, bytes);
        EXPECT_EQ(back->m_common.m_memberNumber, c.member) << c.length;
        EXPECT_EQ(back->m_common.m_wrapMode, c.wrap) << c.length;
        EXPECT_EQ(back->m_common.m_cropRight, c.cropRight) << c.length;
        EXPECT_EQ(back->m_common.m_cropBottom, c.cropBottom) << c.length;
        // Would come out wrong if the reader took more or fewer than the stated number of bytes,
        // because what follows the block would be read from a shifted position.
        EXPECT_EQ(back->m_fill.m_color, 0x00FF00FF) << c.length;
        EXPECT_EQ(back->GetRect().right, 30) << c.length;
    }
}

TEST(PageObjectCommonBlock, CropAndOwnerTagDefaultsOfOlderDocuments)
{
    ObjectDocument doc;
    SetCurrentObjectTag(doc.db.get(), 1234);
    std::unique_ptr<CFillObject> fill(doc.Make<CFillObject>(OBJECT_FILL));
    EXPECT_EQ(fill->m_common.m_ownerTag, 1234);

    // A stored tag of 0 is replaced on reading by the database's current one, 1234, and crop
    // fractions that are all 0 become 0, 0, 1, 1. Otherwise the object would come back with an
    // empty crop.
    fill->m_common.m_ownerTag = 0;
    fill->m_common.m_cropLeft = fill->m_common.m_cropTop = fill->m_common.m_cropRight = fill->m_common.m_cropBottom =
        0.0;
    auto back = ReadBack<CFillObject>(doc, OBJECT_FILL, StoredForm(fill.get()));
    EXPECT_EQ(back->m_common.m_ownerTag, 1234);
    EXPECT_EQ(back->m_common.m_cropRight, 1.0);
    EXPECT_EQ(back->m_common.m_cropBottom, 1.0);

    fill->m_common.m_ownerTag = 5;
    fill->m_common.m_cropRight = fill->m_common.m_cropBottom = 0.5;
    back = ReadBack<CFillObject>(doc, OBJECT_FILL, StoredForm(fill.get()));
    EXPECT_EQ(back->m_common.m_ownerTag, 5);
    EXPECT_EQ(back->m_common.m_cropRight, 0.5);
    EXPECT_EQ(back->m_common.m_cropBottom, 0.5);
    SetCurrentObjectTag(doc.db.get(), 0);
}

// Angles of a damaged file are turned into fixed-point degrees and rotations everywhere: one
// that is not finite reads as none, one of many turns as an angle within one turn (the same
// direction while the turns are few enough to count), and one within a turn exactly as stored.
TEST(PageObjectCommonBlock, DamagedAnglesReadWithinOneTurn)
{
    ObjectDocument doc;
    std::unique_ptr<CFillObject> fill(doc.Make<CFillObject>(OBJECT_FILL));
    fill->SetRect(10, 20, 30, 40);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    enum Read { AsStored, AsNone, SameDirection, WithinATurn };
    struct Case {
        const char* what;
        double stored;
        Read read;
    };
    // The range kept as stored takes in 2 pi itself, while a reduced angle has to be below it.
    // 20.0 less three turns is about 1.150, and -1000.0 plus 160 turns is about 5.310.
    const Case cases[] = {
        {"within a turn", 1.25, AsStored},         {"backwards within a turn", -2.5, AsStored},
        {"a whole turn", 2 * kPi, AsStored},       {"a few turns", 20.0, SameDirection},
        {"many turns back", -1000.0, SameDirection}, {"far too many turns back", -7.3e295, WithinATurn},
        {"the largest value", 1e308, WithinATurn}, {"not a number", nan, AsNone},
        {"infinite", -inf, AsNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill->m_common.m_angle = c.stored;
        fill->m_common.m_groupAngle = c.stored;
        auto back = ReadBack<CFillObject>(doc, OBJECT_FILL, StoredForm(fill.get()));
        for (double angle : {back->m_common.m_angle, back->m_common.m_groupAngle}) {
            switch (c.read) {
            case AsStored: EXPECT_EQ(angle, c.stored); break;
            // A NaN compares unequal to everything, itself included, so this check also fails if
            // one got through.
            case AsNone: EXPECT_EQ(angle, 0.0); break;
            case SameDirection:
                EXPECT_NEAR(std::cos(angle), std::cos(c.stored), 1e-9);
                EXPECT_NEAR(std::sin(angle), std::sin(c.stored), 1e-9);
                [[fallthrough]];
            case WithinATurn:
                EXPECT_GE(angle, 0.0);
                EXPECT_LT(angle, 2 * kPi);
                break;
            }
        }
    }
}

TEST(PageObject, FlipTurnsTheAngleOfStandaloneObjectsAndMirrorsTheCrop)
{
    ObjectDocument doc;
    auto object = Rectangle(doc, RECT{0, 0, 1800, 900}, kPi / 6);
    object->m_common.m_cropLeft = 0.1;
    object->m_common.m_cropRight = 0.7;
    object->FlipHorizontal(TRUE);
    // Mirroring reverses the sense of a turn: pi/6 becomes 2 pi - pi/6. The crop edges change
    // places, as 1 - 0.7 = 0.3 and 1 - 0.1 = 0.9.
    EXPECT_NEAR(object->m_common.m_angle, 11 * kPi / 6, 1e-12);
    EXPECT_TRUE(object->IsFlippedH());
    EXPECT_NEAR(object->m_common.m_cropLeft, 0.3, 1e-12);
    EXPECT_NEAR(object->m_common.m_cropRight, 0.9, 1e-12);

    auto member = Rectangle(doc, RECT{0, 0, 1800, 900}, kPi / 6);
    const POINT origin{0, 0};
    member->AttachToGroup(&origin, nullptr);
    // Once attached to a group, an object takes the flip flag but keeps its angle, unlike the
    // standalone one above.
    member->FlipVertical(TRUE);
    EXPECT_NEAR(member->m_common.m_angle, kPi / 6, 1e-12);
    EXPECT_TRUE(member->IsFlippedV());
}

TEST(PageObject, CopyBetweenDatabasesTakesTheLayoutIntoTheTargetAndSnapshotsHoldAUse)
{
    ObjectDocument source, target;
    InsetArea area;
    area.m_right = area.m_bottom = 1000;
    // Some other layout first, so that the two databases number theirs differently.
    ASSERT_GT(AddLayoutRecordRef(target.db.get(), "other", 1, &area, 1), 0);
    // The new record starts with one use, which stands for the original once the number is written
    // into its block below. That plain assignment adds no count.
    const LONG layout = AddLayoutRecordRef(source.db.get(), "full", 2, &area, 1);
    ASSERT_GT(layout, 0);

    auto original = Rectangle(source, RECT{0, 0, 100, 100});
    original->m_common.m_layoutRecord = layout;
    auto uses = [](ObjectDocument& doc, LONG number) {
        auto* record = dynamic_cast<CInsetLayoutRecord*>(doc.db->LockRecord(number, nullptr, 8));
        if (!record)
            return -1;
        const int n = record->m_useCount;
        ReleaseRecord(record);
        return n;
    };
    {
        // The snapshot adds a use of its own, 2 in total, and gives it back when it is destroyed
        // at the end of this scope.
        std::unique_ptr<CObjectState> state(original->CreateState());
        original->SaveState(state.get());
        EXPECT_EQ(uses(source, layout), 2);
    }
    EXPECT_EQ(uses(source, layout), 1);

    ERRORCODE err = -1;
    std::unique_ptr<CDocumentObject> copy(original->Duplicate(target.db.get(), &err));
    ASSERT_EQ(err, 0);
    auto* copied = static_cast<CRectangleObject*>(copy.get());
    const LONG copiedLayout = copied->m_common.m_layoutRecord;
    ASSERT_GT(copiedLayout, 0);
    auto* record = dynamic_cast<CInsetLayoutRecord*>(target.db->LockRecord(copiedLayout, nullptr, 8));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetSharedName(), "full");
    EXPECT_EQ(record->m_kind, 2);
    // The lookup goes by the number in the copy's own block, since the source's number may mean
    // another layout in the target. The one use is the copy's.
    EXPECT_EQ(record->m_useCount, 1);
    ReleaseRecord(record);
}

// ---- hit tests and handles -----------------------------------------------------------------

TEST(PlacedObjectHandles, HandlePointsOfUnrotatedRotatedAndFlippedObjects)
{
    ObjectDocument doc;
    DibContext dib(300, 300);
    auto object = Rectangle(doc, RECT{0, 0, 1800, 900});
    // Of the handle numbers, 2 is the top-right corner, 5 the right side and 7 the bottom side.
    // The area that gives HANDLE_NONE holds the centre (900,450), which is no handle.
    EXPECT_EQ(object->HitTestHandles(RECT{1795, 445, 1805, 455}, &dib.rc), 5);
    EXPECT_EQ(object->HitTestHandles(RECT{1795, -5, 1805, 5}, &dib.rc), 2);
    EXPECT_EQ(object->HitTestHandles(RECT{895, 895, 905, 905}, &dib.rc), 7);
    EXPECT_EQ(object->HitTestHandles(RECT{800, 300, 1000, 500}, &dib.rc), HANDLE_NONE);
    // The rotate handle: 28 device pixels right of the right side (28 px = 525 units at 96 dpi).
    EXPECT_EQ(object->HitTestHandles(Around(POINT{1800 + 525, 450}, 10), &dib.rc), HANDLE_ROTATOR);

    // A flip leaves the handles where the rectangle's corners are.
    object->FlipHorizontal(FALSE);
    EXPECT_EQ(object->HitTestHandles(RECT{1795, 445, 1805, 455}, &dib.rc), 5);

    // A quarter turn counter-clockwise: corner 1 (top-right) lies at the bound box's top-left.
    auto turned = Rectangle(doc, RECT{0, 0, 1800, 900}, kPi / 2);
    // The box turns about (900,450), so its bounds run from 450 to 1350 across and from -450 to
    // 1350 down. Corner 1 starts at (1800,0), 900 right of and 450 above the centre, and ends 450
    // left of and 900 above it, at (450,-450).
    const RECT b = turned->GetBounds();
    EXPECT_EQ(turned->m_corners[1].x, b.left);
    EXPECT_EQ(turned->m_corners[1].y, b.top);
    EXPECT_EQ(turned->HitTestHandles(Around(turned->m_corners[1], 5), &dib.rc), 2);
    // The former right side's midpoint is now at the top; the rotate handle 28 px above it.
    const POINT top = turned->HandlePoint(5);
    EXPECT_EQ(top.y, b.top);
    EXPECT_EQ(turned->HitTestHandles(Around(POINT{top.x, top.y - 525}, 20), &dib.rc), HANDLE_ROTATOR);
    EXPECT_EQ(turned->HitTestHandles(Around(POINT{top.x + 525, top.y}, 20), &dib.rc), HANDLE_NONE);
}

TEST(PlacedObjectHitTest, RotatedAndFlippedObjectsAreHitInsideTheirTurnedRectangle)
{
    ObjectDocument doc;
    // Turned by a quarter, the bar covers x 900 to 1100 and y -900 to 1100. At an eighth its axis
    // climbs to the right: (1500,-400) is 500 right of and 500 above the centre and thus on it,
    // while (1500,600) is on the mirrored line.
    struct Case {
        double angle;
        WORD flips;
        POINT point;
        BOOL hit;
    };
    // A 2000 x 200 bar about (1000, 100).
    const Case cases[] = {
        {0.0, 0, {1990, 10}, 1},
        {0.0, 0, {1000, 201}, 0},
        {kPi / 2, 0, {1000, 900}, 1},
        // Edges are inside; one unit past them is not.
        {0.0, 0, {2000, 100}, 1},
        {0.0, 0, {2001, 100}, 0},
        {0.0, 0, {1000, 200}, 1},
        {kPi / 2, 0, {1000, -900}, 1},
        {kPi / 2, 0, {1000, -901}, 0},
        {kPi / 2, 0, {1000, 1100}, 1},
        {kPi / 2, 0, {1000, 1101}, 0},
        {kPi / 2, 0, {1900, 100}, 0},
        {kPi / 4, 0, {1500, -400}, 1},
        {kPi / 4, 0, {1500, 600}, 0},
        {kPi / 4, OBJECT_FLIP_H, {1500, -400}, 1},
        {kPi / 2, OBJECT_FLIP_V, {1000, -800}, 1},
        {1000.0 * 2 * kPi + kPi / 2, 0, {1000, 900}, 1},
    };
    for (const Case& c : cases) {
        auto bar = Rectangle(doc, RECT{0, 0, 2000, 200}, c.angle);
        // Setting the bits directly keeps c.angle; FlipHorizontal(TRUE) would also change a
        // standalone object's angle.
        bar->m_common.m_objectFlags |= c.flips;
        EXPECT_EQ(bar->HitTestPoint(c.point), c.hit) << c.angle << " " << c.point.x << "," << c.point.y;
        // The object is reported through the pointer on a miss as well, so a set pointer does not
        // mean a hit.
        CPageObject* out = nullptr;
        bar->HitTest(c.point, nullptr, &out);
        EXPECT_EQ(out, bar.get());
    }
}

TEST(PlacedObjectHandles, GroupMembersDrawNeitherSizeNorRotateHandles)
{
    ObjectDocument doc;
    DibContext plain(200, 200), member(200, 200);
    auto a = Rectangle(doc, RECT{300, 300, 1500, 1500});
    auto b = Rectangle(doc, RECT{300, 300, 1500, 1500});
    const POINT origin{0, 0};
    b->AttachToGroup(&origin, nullptr);
    a->DrawHandles(&plain.rc, HANDLE_SIZE | HANDLE_ROTATE);
    b->DrawHandles(&member.rc, HANDLE_SIZE | HANDLE_ROTATE);
    int changed = 0, changedMember = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            changed += plain.target.Pixel(x, y) != RGB(255, 255, 255);
            changedMember += member.target.Pixel(x, y) != RGB(255, 255, 255);
        }
    EXPECT_GT(changed, 8 * 40);
    EXPECT_EQ(changedMember, 0);
    // XOR: drawing again erases.
    a->DrawHandles(&plain.rc, HANDLE_SIZE | HANDLE_ROTATE);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(plain.target.Pixel(x, y), RGB(255, 255, 255)) << x << "," << y;
}

// ---- drags ---------------------------------------------------------------------------------

SizeDrag Size(CPlacedObject* object, int handle, POINT pointer, int phase, WORD modifiers = 0)
{
    // Positions are in document units. A new SizeDrag is made for every phase, so a drag's
    // starting state has to be kept by the object from DRAG_BEGIN until DRAG_END or DRAG_CANCEL.
    SizeDrag d;
    d.m_object = object;
    d.m_handle = handle;
    d.m_pointer = pointer;
    d.m_phase = phase;
    d.m_modifiers = modifiers;
    return d;
}

TEST(PlacedObjectDrag, RotateSnapsToEighthsOfATurnWithTheModifier)
{
    ObjectDocument doc;
    auto object = Rectangle(doc, RECT{-1000, -1000, 1000, 1000});
    object->TrackSizeOrRotate(Size(object.get(), HANDLE_ROTATOR, POINT{1000, 0}, DRAG_BEGIN));
    const double fifty = 50 * kPi / 180;
    // With y growing downwards a counter-clockwise angle needs a negative y: the point is
    // (642,-766). Cutting off the fractions shifts the angle by about 0.0006, which the tolerance
    // of 1e-3 below allows for.
    const POINT at{static_cast<LONG>(1000 * std::cos(fifty)), -static_cast<LONG>(1000 * std::sin(fifty))};
    object->TrackSizeOrRotate(Size(object.get(), HANDLE_ROTATOR, at, DRAG_MOVE, DRAG_KEEP_NATURAL));
    EXPECT_DOUBLE_EQ(object->m_common.m_angle, kPi / 4);
    object->TrackSizeOrRotate(Size(object.get(), HANDLE_ROTATOR, at, DRAG_MOVE));
    EXPECT_NEAR(object->m_common.m_angle, fifty, 1e-3);
    object->TrackSizeOrRotate(Size(object.get(), HANDLE_ROTATOR, at, DRAG_CANCEL));
    EXPECT_EQ(object->m_common.m_angle, 0.0);
    EXPECT_EQ(object->m_common.m_handleFlags, 0x0017);
}

TEST(PlacedObjectDrag, CornerAndSideDragsKeepProportionsAndCrossingSidesBecomeAFlip)
{
    ObjectDocument doc;
    auto object = Rectangle(doc, RECT{0, 0, 2000, 1000});
    // Current proportions 2:1; the bottom-right corner dragged to 1000 right and 300 below the anchor.
    object->TrackSizeOrRotate(Size(object.get(), 8, POINT{2000, 1000}, DRAG_BEGIN));
    // A width of 1000 calls for a height of 500, a height of 300 for a width of 600. The larger
    // box wins, so the corner goes below the pointer.
    object->TrackSizeOrRotate(Size(object.get(), 8, POINT{1000, 300}, DRAG_MOVE, DRAG_KEEP_CURRENT));
    EXPECT_EQ(object->GetRect().right, 1000);
    EXPECT_EQ(object->GetRect().bottom, 500);
    EXPECT_TRUE(object->m_common.m_objectFlags & OBJECT_GEOMETRY_PENDING);
    object->TrackSizeOrRotate(Size(object.get(), 8, POINT{1000, 300}, DRAG_END));

    // The right side dragged past the left one.
    object->TrackSizeOrRotate(Size(object.get(), 5, POINT{1000, 250}, DRAG_BEGIN));
    object->TrackSizeOrRotate(Size(object.get(), 5, POINT{-400, 250}, DRAG_MOVE));
    // During the drag the rectangle stays crossed, with right at -400 and left at 0. PlaceInRect
    // later puts the sides in order and records the crossing as a flip; until then, code reading
    // the rectangle has to expect right below left.
    EXPECT_EQ(object->GetRect().right, -400);
    object->TrackSizeOrRotate(Size(object.get(), 5, POINT{-400, 250}, DRAG_END));
    object->PlaceInRect(nullptr, 0);
    EXPECT_EQ(object->GetRect().left, -400);
    EXPECT_EQ(object->GetRect().right, 0);
    EXPECT_TRUE(object->IsFlippedH());
    EXPECT_FALSE(object->m_common.m_objectFlags & OBJECT_GEOMETRY_PENDING);

    // A side drag with the current proportions grows the other dimension on both sides.
    auto box = Rectangle(doc, RECT{0, 0, 2000, 1000});
    box->TrackSizeOrRotate(Size(box.get(), 5, POINT{2000, 500}, DRAG_BEGIN));
    // The width doubles from 2000 to 4000, so the height goes from 1000 to 2000, spread evenly
    // about the middle at y = 500: -500 to 1500.
    box->TrackSizeOrRotate(Size(box.get(), 5, POINT{4000, 500}, DRAG_MOVE, DRAG_KEEP_CURRENT));
    EXPECT_EQ(box->GetRect().right, 4000);
    EXPECT_EQ(box->GetRect().top, -500);
    EXPECT_EQ(box->GetRect().bottom, 1500);
}

TEST(PlacedObjectDrag, ConstraintsClampFarPointersAndDraggingARotatedSideKeepsTheOppositeSide)
{
    ObjectDocument doc;
    auto object = Rectangle(doc, RECT{0, 0, 1000, 1000});
    const POINT far = object->ConstrainResize(POINT{0, 0}, POINT{2000000000, -2000000000}, 0);
    EXPECT_EQ(far.x, DRAG_COORDINATE_LIMIT);
    EXPECT_EQ(far.y, -DRAG_COORDINATE_LIMIT);

    auto turned = Rectangle(doc, RECT{0, 0, 2000, 1000}, kPi / 2);
    // With the quarter turn about (1000,500), handle 5 is at the top, (1000,-500), and handle 3 at
    // the bottom, (1000,1500). Pulling the top up by 1000 makes the unturned width 3000, and the
    // centre has to move up by 500 to hold the bottom still.
    const POINT opposite = turned->HandlePoint(3);
    const POINT handle = turned->HandlePoint(5);
    turned->TrackSizeOrRotate(Size(turned.get(), 5, handle, DRAG_BEGIN));
    turned->TrackSizeOrRotate(Size(turned.get(), 5, POINT{handle.x, handle.y - 1000}, DRAG_MOVE));
    const POINT after = turned->HandlePoint(3);
    EXPECT_NEAR(after.x, opposite.x, 1);
    EXPECT_NEAR(after.y, opposite.y, 1);
    EXPECT_EQ(turned->GetRect().right - turned->GetRect().left, 3000);
}

TEST(PlacedObjectDrag, CropMoveKeepsTheContentReachingTheFrame)
{
    ObjectDocument doc;
    auto object = Rectangle(doc, RECT{0, 0, 1000, 1000});
    MoveDrag drag;
    drag.m_object = object.get();
    drag.m_cropMode = TRUE;
    drag.m_phase = DRAG_BEGIN;
    object->TrackMove(drag);
    drag.m_phase = DRAG_MOVE;
    drag.m_dx = 250;
    object->TrackMove(drag);
    // The crop edges move against the content: 250 of a width of 1000 takes 0.25 off both, so the
    // crop keeps its size.
    EXPECT_DOUBLE_EQ(object->m_common.m_cropLeft, -0.25);
    EXPECT_DOUBLE_EQ(object->m_common.m_cropRight, 0.75);
    drag.m_dx = 5000;  // far away: the content's left stops at the frame's right
    object->TrackMove(drag);
    // A shift of 5000 would give -5.0. At -1.0 to 0.0 the content just touches the frame, and any
    // more would leave a gap between them.
    EXPECT_DOUBLE_EQ(object->m_common.m_cropLeft, -1.0);
    EXPECT_DOUBLE_EQ(object->m_common.m_cropRight, 0.0);
    drag.m_phase = DRAG_CANCEL;
    object->TrackMove(drag);
    EXPECT_DOUBLE_EQ(object->m_common.m_cropLeft, 0.0);
    EXPECT_DOUBLE_EQ(object->m_common.m_cropRight, 1.0);
    EXPECT_EQ(object->GetRect().left, 0);
}

// Events handed to the tracking loop one by one.
class ScriptedEvents : public CTrackEventSource {
public:
    explicit ScriptedEvents(std::deque<TrackEvent> events) : m_events(std::move(events)) {}
    BOOL NextEvent(TrackEvent* event) override
    {
        if (m_events.empty())
            return FALSE;
        *event = m_events.front();
        m_events.pop_front();
        return TRUE;
    }
    std::deque<TrackEvent> m_events;
};

TrackEvent Event(TrackEvent::Kind kind, LONG x, LONG y, WORD modifiers = 0)
{
    TrackEvent e;
    e.m_kind = kind;
    e.m_device = POINT{x, y};
    e.m_modifiers = modifiers;
    return e;
}

TEST(PlacedObjectTracking, MouseEventsDriveMovesAndSizesAndLeaveNoMarksBehind)
{
    ObjectDocument doc;
    DibContext dib(300, 300);
    auto object = Rectangle(doc, RECT{1800, 1800, 3600, 2700});  // device (96, 96) to (192, 144)

    ScriptedEvents move(
        {Event(TrackEvent::MOVE, 110, 100), Event(TrackEvent::MOVE, 130, 110), Event(TrackEvent::RELEASE, 130, 110)});
    EXPECT_EQ(TrackObjectDrag(object.get(), &dib.rc, &move, HANDLE_NONE, POINT{100, 100}, FALSE), DRAG_END);
    LONG from[2], to[2];
    // The expected shift goes through the context's own conversion of both points, so that the
    // rounding matches. At 1800 units to 96 pixels, 30 pixels are 562.5 units, which is no whole
    // number.
    dib.rc.DeviceToDocPoint(POINT{100, 100}, from);
    dib.rc.DeviceToDocPoint(POINT{130, 110}, to);
    EXPECT_EQ(object->GetRect().left, 1800 + to[0] - from[0]);
    EXPECT_EQ(object->GetRect().top, 1800 + to[1] - from[1]);
    EXPECT_EQ(object->GetRect().right, 3600 + to[0] - from[0]);
    EXPECT_EQ(object->m_common.m_handleFlags, 0x0017);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(dib.target.Pixel(x, y), RGB(255, 255, 255)) << x << "," << y;

    // A corner drag with the natural proportions (one inch square), then a cancelled one.
    const RECT before = object->GetRect();
    ScriptedEvents size({Event(TrackEvent::MOVE, 250, 160, DRAG_KEEP_NATURAL),
                         Event(TrackEvent::RELEASE, 250, 160, DRAG_KEEP_NATURAL)});
    SHORT corner[2];
    dib.rc.DocToDevicePoint(before.right, before.bottom, corner);
    TrackObjectDrag(object.get(), &dib.rc, &size, 8, POINT{corner[0], corner[1]}, FALSE);
    const RECT& r = object->GetRect();
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.right - r.left, r.bottom - r.top);

    const RECT sized = object->GetRect();
    ScriptedEvents cancelled({Event(TrackEvent::MOVE, 20, 20), Event(TrackEvent::CANCEL, 20, 20)});
    EXPECT_EQ(TrackObjectDrag(object.get(), &dib.rc, &cancelled, 8, POINT{corner[0], corner[1]}, FALSE), DRAG_CANCEL);
    EXPECT_EQ(object->GetRect().right, sized.right);
    EXPECT_EQ(object->GetRect().bottom, sized.bottom);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(dib.target.Pixel(x, y), RGB(255, 255, 255)) << x << "," << y;
}

// ---- fitting into frames -------------------------------------------------------------------

TEST(PlacedObjectFit, MembersScaleMirrorAndTurnWithTheirFrame)
{
    ObjectDocument doc;
    auto member = Rectangle(doc, RECT{100, 100, 200, 200});
    const POINT origin{0, 0};
    member->AttachToGroup(&origin, nullptr);
    const RECT oldFrame{0, 0, 1000, 1000}, wide{0, 0, 2000, 1000};
    member->FitToRect(wide, oldFrame, 0, 0.0);
    EXPECT_EQ(member->GetRect().left, 200);
    EXPECT_EQ(member->GetRect().right, 400);
    EXPECT_EQ(member->GetRect().top, 100);
    EXPECT_EQ(member->GetRect().bottom, 200);

    // Fits start from the geometry held when the member joined, not from the last result: 100 to
    // 200 scales to 200 to 400 and mirrors within 2000 to 1600 to 1800. Starting from 200 to 400
    // would give 1200 to 1600, and repeated fits would drift.
    member->FitToRect(wide, oldFrame, OBJECT_FLIP_H, 0.0);
    EXPECT_EQ(member->GetRect().left, 1600);
    EXPECT_EQ(member->GetRect().right, 1800);

    member->FitToRect(oldFrame, oldFrame, 0, kPi / 2);
    EXPECT_DOUBLE_EQ(member->m_common.m_angle, kPi / 2);

    // A member that was turned when it joined keeps lying on its mapped corners.
    auto turned = Rectangle(doc, RECT{400, 450, 600, 550}, kPi / 2);
    turned->AttachToGroup(&origin, nullptr);
    // The quarter turn gives bounds of 450 to 550 by 400 to 600. Doubling the frame's height
    // stretches them to 800 to 1200 down, which is the member's own width, since it lies on its
    // side; scaling the unturned rectangle would stretch the wrong side.
    turned->FitToRect(RECT{0, 0, 1000, 2000}, oldFrame, 0, 0.0);
    EXPECT_NEAR(turned->m_common.m_angle, kPi / 2, 1e-9);
    const RECT b = turned->GetBounds();
    EXPECT_NEAR(b.left, 450, 2);
    EXPECT_NEAR(b.right, 550, 2);
    EXPECT_NEAR(b.top, 800, 2);
    EXPECT_NEAR(b.bottom, 1200, 2);
}

TEST(PlacedObjectFit, PlacingIntoAFrameFollowsTheInsetLayout)
{
    ObjectDocument doc;
    InsetArea area;  // the right half of the frame, the item square at its left edge
    area.m_flags = INSET_ALIGN_LEFT;
    // Area sides are thousandths of the frame: 500 to 1000 of a frame from 1000 to 3000 is 2000 to
    // 3000.
    area.m_left = 500;
    area.m_right = 1000;
    area.m_bottom = 1000;
    const LONG layout = AddLayoutRecordRef(doc.db.get(), "right half", 1, &area, 1);
    ASSERT_GT(layout, 0);
    auto object = Rectangle(doc, RECT{0, 0, 10, 10});
    object->m_common.m_layoutRecord = layout;
    object->m_common.m_objectFlags |= OBJECT_GEOMETRY_PENDING;
    const RECT frame{1000, 0, 3000, 800};
    object->PlaceInRect(&frame, 0);
    // One inch square natural size kept in its aspect: 800 x 800 from the area's left edge.
    EXPECT_EQ(object->GetRect().left, 2000);
    EXPECT_EQ(object->GetRect().right, 2800);
    EXPECT_EQ(object->GetRect().top, 0);
    EXPECT_EQ(object->GetRect().bottom, 800);
    EXPECT_FALSE(object->m_common.m_objectFlags & OBJECT_GEOMETRY_PENDING);

    // A record that cannot be locked leaves the rectangle as it was.
    object->m_common.m_layoutRecord = 999;
    object->PlaceInRect(&frame, 0);
    EXPECT_EQ(object->GetRect().left, 2000);
}

TEST(PlacedObjectFit, AnItemPlacedBeyondItsFrameIsMarkedForEachWayItSticksOut)
{
    // The rectangle's natural size is one inch square (1800).
    const InsetArea fromItem{INSET_SIZE_FROM_ITEM | INSET_CENTER_H | INSET_CENTER_V, 0, 0, 100, 100};
    // In a frame of 2000 by 1000 this area is 200 wide and 1000 high. Made square with its right
    // side held at 200, it runs from -800 to 200.
    const InsetArea squareLeftward{INSET_SQUARE_KEEP_RIGHT | INSET_ALIGN_LEFT, 0, 0, 100, 1000};
    const InsetArea whole{0, 0, 0, 1000, 1000};
    struct Case {
        const char* what;
        InsetArea areas[2];
        int count;
        RECT frame;
        WORD flags;
    };
    // The fromItem area keeps the item at 1800 by 1800 and centres it, so a frame 1000 wide is
    // exceeded by 400 on both sides, while one of exactly 1800 is not exceeded. In the last case
    // one area is too high, the other reaches past the left, and the marks add up.
    const Case cases[] = {
        {"fits", {whole}, 1, {1000, 0, 3000, 800}, 0},
        {"exactly the frame", {fromItem}, 1, {0, 0, 1800, 1800}, 0},
        {"too wide for a narrow frame", {fromItem}, 1, {0, 0, 1000, 4000}, OBJECT_BEYOND_FRAME_H},
        {"too high for a flat frame", {fromItem}, 1, {0, 0, 4000, 1000}, OBJECT_BEYOND_FRAME_V},
        {"a square area reaching past the left side", {squareLeftward}, 1, {0, 0, 2000, 1000}, OBJECT_BEYOND_FRAME_H},
        {"two areas, each beyond one way",
         {fromItem, squareLeftward},
         2,
         {0, 0, 2000, 1000},
         OBJECT_BEYOND_FRAME_H | OBJECT_BEYOND_FRAME_V},
    };
    for (const Case& c : cases) {
        // Starting with both marks clear and with both set shows that placing takes old marks away
        // as well as setting new ones, while the unrelated flip bit stays.
        for (WORD before : {WORD(0), WORD(OBJECT_BEYOND_FRAME_H | OBJECT_BEYOND_FRAME_V)}) {
            ObjectDocument doc;
            const LONG layout = AddLayoutRecordRef(doc.db.get(), c.what, 1, c.areas, c.count);
            ASSERT_GT(layout, 0) << c.what;
            auto object = Rectangle(doc, RECT{0, 0, 10, 10});
            object->m_common.m_layoutRecord = layout;
            object->m_common.m_objectFlags |= before | OBJECT_FLIP_H;
            object->PlaceInRect(&c.frame, 0);
            EXPECT_EQ(object->m_common.m_objectFlags & (OBJECT_BEYOND_FRAME_H | OBJECT_BEYOND_FRAME_V), c.flags)
                << c.what << " from " << before;
            EXPECT_TRUE(object->m_common.m_objectFlags & OBJECT_FLIP_H) << c.what;
        }
    }
}

TEST(PlacedObjectFit, FramesOfNoSizeNeitherDivideByZeroNorLoseTheMember)
{
    ObjectDocument doc;
    auto member = Rectangle(doc, RECT{100, 100, 200, 200});
    const POINT origin{0, 0};
    member->AttachToGroup(&origin, nullptr);
    // An old frame of no size gives no scale to divide by. What is required is a rectangle whose
    // sides are still in order, not particular coordinates.
    member->FitToRect(RECT{0, 0, 1000, 1000}, RECT{0, 0, 0, 0}, 0, 0.0);
    EXPECT_LE(member->GetRect().left, member->GetRect().right);
    auto turned = Rectangle(doc, RECT{100, 100, 200, 200}, 1.0);
    turned->AttachToGroup(&origin, nullptr);
    turned->FitToRect(RECT{0, 0, 1000, 1000}, RECT{0, 0, 0, 500}, 0, 0.0);
    EXPECT_EQ(turned->GetRect().right - turned->GetRect().left, 100);
}

}  // namespace

namespace {

// ---- image caches --------------------------------------------------------------------------

struct FakeCache : CObjectImageCache {
    // Counts the caches alive, so a test can see that the object deletes a cache it drops or fails
    // to build.
    static inline int s_live = 0;
    static inline ERRORCODE s_buildResult = 0;
    FakeCache() { ++s_live; }
    ~FakeCache() override { --s_live; }
    ERRORCODE Build(const RECT&, const RECT*, CRenderContext*) override { return s_buildResult; }
    ERRORCODE Update() override { return 0; }
    BOOL IsValid() const override { return 1; }
    CRenderResult* Draw(const RECT&, CRenderContext*, CPageObject*) override { return nullptr; }
    // Hits only the left half of the object.
    BOOL HitTest(CPageObject* object, POINT point, CRenderContext*) override
    {
        const RECT b = object->GetBounds();
        return point.x < (b.left + b.right) / 2;
    }
};

CObjectImageCache* MakeFakeCache() { return new FakeCache; }

TEST(PageObjectImageCache, SnapshotsDropTheCacheOnlyWhenTheDrawingChanges)
{
    ObjectDocument doc;
    DibContext dib(100, 100);
    // The factory and s_buildResult outlast the test, so both are set back at the end; otherwise
    // later tests would get fakes too.
    SetImageCacheFactory(&MakeFakeCache);
    std::unique_ptr<CFillObject> object(doc.Make<CFillObject>(OBJECT_FILL));
    object->SetRect(0, 0, 1000, 1000);
    EXPECT_EQ(object->HitTest(POINT{700, 500}, &dib.rc, nullptr), 1);  // no cache: the geometry decides
    ASSERT_EQ(object->BuildImageCache(nullptr, &dib.rc), 0);
    ASSERT_EQ(object->UpdateImageCache(), 0);
    EXPECT_TRUE(object->HasImageCache());
    // Now the cache decides instead of the geometry: x = 700 is in the right half, which the fake
    // rejects, and 300 in the left.
    EXPECT_EQ(object->HitTest(POINT{700, 500}, &dib.rc, nullptr), 0);
    EXPECT_EQ(object->HitTest(POINT{300, 500}, &dib.rc, nullptr), 1);
    EXPECT_EQ(object->DrawFromCache(RECT{5000, 5000, 6000, 6000}, &dib.rc), nullptr);

    std::unique_ptr<CObjectState> state(object->CreateState());
    object->SaveState(state.get());
    // Restoring after a change of wrap mode keeps the cache, as that does not alter the drawing.
    // The crop does, so restoring it drops the cache, and s_live shows that it was deleted.
    object->SetWrapMode(2);
    object->RestoreState(state.get());
    EXPECT_TRUE(object->HasImageCache());
    object->m_common.m_cropRight = 0.5;
    object->RestoreState(state.get());
    EXPECT_FALSE(object->HasImageCache());
    EXPECT_EQ(FakeCache::s_live, 0);
    // With no cache the object returns an error result, not null, which tells this case apart from
    // the null that the fake's Draw gives.
    CRenderResult* none = object->DrawFromCache(RECT{0, 0, 100, 100}, &dib.rc);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_kind, RENDER_ERROR);

    FakeCache::s_buildResult = ERRORCODE_OutOfMemory;
    // The error of Build comes back unchanged and the new cache is deleted, so a later update
    // finds none and reports ERRORCODE_NotOpen.
    EXPECT_EQ(object->BuildImageCache(nullptr, &dib.rc), ERRORCODE_OutOfMemory);
    EXPECT_EQ(FakeCache::s_live, 0);
    EXPECT_EQ(object->UpdateImageCache(), ERRORCODE_NotOpen);
    FakeCache::s_buildResult = 0;
    SetImageCacheFactory(nullptr);
}

}  // namespace
