// Drawn shapes, rectangles, ellipses, lines and fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <numbers>
#include <string>
#include <utility>

#include "pageobjects/attributes.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/lineobject.h"
#include "pageobjects/path.h"
#include "pageobjects/shapeobject.h"
#include "pageobjects/shaperecord.h"
#include "pageobjects/transform.h"
#include "storage/byteorder.h"
#include "storage/color.h"
#include "tests/pageobjects/objectdoc.h"

namespace {

constexpr double kPi = std::numbers::pi;

// ---- shapes --------------------------------------------------------------------------------

TEST(ShapeObject, OldFieldsOfVersionZeroBecomeStyleValuesAndAreWrittenAsVersionOne)
{
    // The document is declared before the objects made from it, so they are destroyed while their
    // database still exists.
    ObjectDocument doc;
    std::unique_ptr<CRectangleObject> shape(doc.Make<CRectangleObject>(OBJECT_RECTANGLE));
    shape->SetRect(0, 0, 900, 900);
    // This value must come back unchanged, which also shows that it is stored outside the 64 bytes
    // cleared below.
    shape->m_extra = 0x42;
    std::vector<uint8_t> bytes = StoredForm(shape.get());
    // The shape block follows the common block (88 bytes) and the geometry block (50).
    uint8_t* block = bytes.data() + 88 + 50 + 2;
    // Clearing the block also clears the version word at offset 24, and that zero is what makes
    // Read take the block for the old layout. The old fields must be put in after this step.
    std::fill(block, block + 64, 0);
    PutLong(block + 0, 0x0000FF00);   // old fill colour
    PutWord(block + 4, 1);            // fill on
    PutWord(block + 12, 0);           // outline off
    PutLong(block + 14, 0x11000000);  // old shadow colour
    PutWord(block + 18, 1);           // shadow on
    auto back = ReadBack<CRectangleObject>(doc, OBJECT_RECTANGLE, bytes);
    const ShapeData& d = back->m_shape;
    EXPECT_EQ(d.m_version, 1);
    // A fill that was on becomes kind 0 and keeps its old colour. No outline colour was put into
    // the old block, and the outline comes back black.
    EXPECT_EQ(d.m_fill.m_kind, 0);
    EXPECT_EQ(d.m_fill.m_color, 0x0000FF00);
    EXPECT_FALSE(IsOutlineOn(d.m_outline));
    EXPECT_EQ(d.m_outline.m_color, static_cast<LONG>(COLOR_BLACK));
    EXPECT_EQ(d.m_shadow.m_kind, 1);
    EXPECT_EQ(d.m_shadow.m_color, 0x11000000);
    EXPECT_EQ(back->m_extra, 0x42);
    // Writing the converted object stores version 1 at offset 24, so an old block is converted
    // once and then saved in the new layout.
    const std::vector<uint8_t> again = StoredForm(back.get());
    EXPECT_EQ(GetWord(again.data() + 88 + 50 + 2 + 24), 1);
}

// The path starts at the middle of the top edge and runs clockwise. A quarter curve's control
// points lie 0.55 of a half axis from its ends: across, 100 + 0.55 * 100 = 155, and down, 50 -
// 0.55 * 50 = 22.5, before the curve ends at (200, 50).
TEST(ShapeObject, EllipsePathHasTheQuarterCurvesOfTheDeviceRectangle)
{
    ObjectDocument doc;
    std::unique_ptr<CEllipseObject> ellipse(doc.Make<CEllipseObject>(OBJECT_ELLIPSE));
    CPathObject path;
    const RECT r{0, 0, 200 * FIXED_ONE, 100 * FIXED_ONE};
    ASSERT_TRUE(ellipse->BuildPath(&path, r, nullptr));
    const DWORD* w = path.GetWords();
    // A path is a run of words: an operation, then its coordinates as Fixed pairs. A move takes
    // two words, so the next operation is at index 3 and its six coordinates start at index 4.
    ASSERT_EQ(w[0], PATH_MOVE);
    EXPECT_EQ(static_cast<Fixed>(w[1]), 100 * FIXED_ONE);
    EXPECT_EQ(static_cast<Fixed>(w[2]), 0);
    ASSERT_EQ(w[3], PATH_CUBIC);
    const Fixed expected[6] = {155 * FIXED_ONE, 0, 200 * FIXED_ONE, 22 * FIXED_ONE + FIXED_ONE / 2, 200 * FIXED_ONE,
                               50 * FIXED_ONE};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<Fixed>(w[4 + i]), expected[i]) << i;
    EXPECT_TRUE(path.IsClosed());
}

TEST(ShapeObject, ShadowOffsetsAndOutlineWidthsInDocumentUnits)
{
    ObjectDocument doc;
    std::unique_ptr<CRectangleObject> shape(doc.Make<CRectangleObject>(OBJECT_RECTANGLE));
    shape->SetRect(0, 0, 1800, 1800);
    struct Case {
        int16_t relative;
        LONG x, y;
        LONG dx, dy;
    };
    // Relative offsets are 16.16 fractions of the box's side, with y counted upward: 0x2000 is
    // 1/8, and 1800 / 8 = 225 gives dx 225 and dy -225. Small ones are widened: 0x400 is 1/64 and
    // would give only 28, but the result is 150, as it is for zero. Absolute offsets are in points
    // of 25 units, so 4 points right and -2 up give 100 and 50.
    const Case cases[] = {
        {1, 0x2000, 0x2000, 225, -225}, {1, 0x400, 0x400, 150, -150},      {1, 0, 0, 150, -150},
        {1, -0x400, 0x200, -150, -72},  {0, 4 << 16, -(2 << 16), 100, 50},
    };
    for (const Case& c : cases) {
        SetShadowColor(&shape->m_shape.m_shadow, 0, 0x55000000);
        // Kind 1 turns the shadow on. With kind 0, as set further down, the stored offsets are
        // ignored and both results are 0.
        shape->m_shape.m_shadow.m_kind = 1;
        shape->m_shape.m_shadow.m_relative = c.relative;
        shape->m_shape.m_shadow.m_xOffset = c.x;
        shape->m_shape.m_shadow.m_yOffset = c.y;
        LONG dx, dy;
        shape->GetShadowOffset(&dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.x;
        EXPECT_EQ(dy, c.dy) << c.x;
    }
    // The refresh rectangle takes in the last shadow (100 right, 50 down) and 180 all round.
    const RECT refresh = shape->GetRefreshRect();
    EXPECT_EQ(refresh.left, -180);
    EXPECT_EQ(refresh.top, -180);
    EXPECT_EQ(refresh.right, 1800 + 100 + 180);
    EXPECT_EQ(refresh.bottom, 1800 + 50 + 180);
    shape->m_shape.m_shadow.m_kind = 0;
    // Starting from 1 shows that GetShadowOffset writes zeros when there is no shadow, rather than
    // leaving the caller's values alone.
    LONG dx = 1, dy = 1;
    shape->GetShadowOffset(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);

    LONG wx, wy;
    // The width is a 16.16 number of points, and 2 points of 25 units make 50.
    shape->m_shape.m_outline.m_width = 2 << 16;  // two points
    shape->GetOutlineWidth(&wx, &wy);
    EXPECT_EQ(wx, 50);
    shape->m_shape.m_outline.m_relative = 1;
    // 0x1000 / 0x10000 is 1/16, and 1800 / 16 = 112.5 comes out as 112.
    shape->m_shape.m_outline.m_width = 0x1000;  // a sixteenth of the smaller side
    shape->GetOutlineWidth(&wx, &wy);
    EXPECT_EQ(wy, 112);
    // Kind 0 switches the outline off, so its width is 0 although the stored width is still there.
    shape->m_shape.m_outline.m_kind = 0;
    shape->GetOutlineWidth(&wx, &wy);
    EXPECT_EQ(wx, 0);
}

// Crop fractions and boxes from a damaged file: NaN, infinite and huge crops and boxes at the
// ends of the 32-bit range give bounded lengths (the sanitizers watch every conversion).
TEST(ShapeObject, DamagedCropsAndBoxesGiveBoundedLengths)
{
    ObjectDocument doc;
    std::unique_ptr<CRectangleObject> shape(doc.Make<CRectangleObject>(OBJECT_RECTANGLE));
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double left, right;
        RECT box;
    };
    // The widest box runs from the lowest to the highest 32-bit value, so its width is 4294967295,
    // which a signed 32-bit LONG cannot hold. Subtracting its edges as LONG would overflow, which
    // is undefined behaviour in C++.
    const Case cases[] = {
        {"NaN crop", nan, 1.0, {0, 0, 1800, 1800}},
        {"infinite crop", 0.0, inf, {0, 0, 1800, 1800}},
        {"huge crop", -1e300, 1e-300, {0, 0, 1800, 1800}},
        {"tiny crop span", 0.5, 0.5 + 1e-12, {0, 0, 1800, 1800}},
        {"widest box", 0.0, 1.0, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    };
    for (const Case& c : cases) {
        shape->SetRect(c.box.left, c.box.top, c.box.right, c.box.bottom);
        shape->m_common.m_cropLeft = shape->m_common.m_cropTop = c.left;
        shape->m_common.m_cropRight = shape->m_common.m_cropBottom = c.right;
        const RECT content = shape->GetContentRect();
        EXPECT_LE(content.left, content.right) << c.what;
        shape->m_shape.m_outline.m_kind = 1;
        shape->m_shape.m_outline.m_relative = 1;
        // As a relative width this is almost 32768 times the smaller side. For the widest box the
        // product is far beyond 32 bits, so it has to be limited before it is turned into a LONG.
        shape->m_shape.m_outline.m_width = 0x7FFFFFFF;
        // The negative start values make the check below fail if the width is left unwritten.
        LONG wx = -1, wy = -1;
        shape->GetOutlineWidth(&wx, &wy);
        EXPECT_GE(wx, 0) << c.what;
        SetShadowColor(&shape->m_shape.m_shadow, 0, 0x55000000);
        shape->m_shape.m_shadow.m_kind = 1;
        shape->m_shape.m_shadow.m_relative = 1;
        // INT32_MIN is -32768 as a 16.16 fraction, and it is also the one value whose negation
        // does not fit in 32 bits. The offset must keep its direction, so dx may not end up
        // positive.
        shape->m_shape.m_shadow.m_xOffset = INT32_MIN;
        shape->m_shape.m_shadow.m_yOffset = INT32_MAX;
        LONG dx = 0, dy = 0;
        shape->GetShadowOffset(&dx, &dy);
        EXPECT_LE(dx, 0) << c.what;
        // The refresh rectangle holds the box, widened by the shadow up to the coordinates' limits.
        const RECT bounds = shape->GetBounds(), refresh = shape->GetRefreshRect();
        // Had an edge wrapped round when the shadow and margin were added, it would land on the
        // wrong side of the box, and one of these four comparisons would fail.
        EXPECT_LE(refresh.left, bounds.left) << c.what;
        EXPECT_LE(refresh.top, bounds.top) << c.what;
        EXPECT_GE(refresh.right, bounds.right) << c.what;
        EXPECT_GE(refresh.bottom, bounds.bottom) << c.what;
    }
}

TEST(ShapeObject, FineHitTestFollowsTheOutlineAndFlipsSignThePenWidth)
{
    ObjectDocument doc;
    DibContext dib(200, 200);
    std::unique_ptr<CEllipseObject> ellipse(doc.Make<CEllipseObject>(OBJECT_ELLIPSE));
    ellipse->SetRect(0, 0, 1800, 1800);
    EXPECT_EQ(ellipse->HitTest(POINT{900, 900}, &dib.rc, nullptr), 1);
    // The point is 800 units from the centre on both axes, about 1131 in a straight line, and the
    // radius is 900.
    EXPECT_EQ(ellipse->HitTest(POINT{100, 100}, &dib.rc, nullptr), 0);  // inside the box, outside the ellipse
    EXPECT_EQ(ellipse->HitTest(POINT{100, 100}, nullptr, nullptr), 1);  // without a context the box decides

    // Turned a quarter, a tall ellipse is hit along its new long axis.
    ellipse->m_common.m_angle = kPi / 2;
    // The box is turned about its centre (900, 900), so 1800 by 600 becomes x 600 to 1200 and y 0
    // to 1800. (900, 100) lies outside the unturned box but is hit, and (100, 900) lies inside the
    // unturned box but is missed.
    ellipse->SetRect(0, 600, 1800, 1200);
    EXPECT_EQ(ellipse->HitTest(POINT{900, 100}, &dib.rc, nullptr), 1);
    EXPECT_EQ(ellipse->HitTest(POINT{100, 900}, &dib.rc, nullptr), 0);

    // Mirrored shapes keep their size and their border: the same pixels as the unmirrored
    // shape, for a shape that is symmetric.
    auto draw = [&](WORD flips) {
        std::unique_ptr<CEllipseObject> e(doc.Make<CEllipseObject>(OBJECT_ELLIPSE));
        e->m_common.m_objectFlags = flips;
        // Three points are 75 units, which is 4 pixels at 96 dpi, where a pixel is 18.75 units.
        e->m_shape.m_outline.m_width = 3 << 16;
        SetFillStyle(&e->m_shape.m_fill, -2, -1);
        e->SetRect(180, 180, 1620, 1620);
        auto target = std::make_unique<DibContext>(100, 100);
        EXPECT_EQ(e->Draw(&target->rc, nullptr, nullptr, nullptr, 0), nullptr);
        return target;
    };
    auto plain = draw(0);
    // The box starts at 180 / 18.75 = 9.6 pixels, so row 10 lies in the 4-pixel ring and row 7
    // lies above the box. The white centre shows that this fill style leaves the inside unpainted.
    EXPECT_EQ(plain->target.Pixel(48, 10), RGB(0, 0, 0));  // the ring's top, inside the rectangle
    EXPECT_EQ(plain->target.Pixel(48, 7), RGB(255, 255, 255));
    EXPECT_EQ(plain->target.Pixel(48, 48), RGB(255, 255, 255));
    for (WORD flips : {WORD(OBJECT_FLIP_H), WORD(OBJECT_FLIP_V), WORD(OBJECT_FLIP_H | OBJECT_FLIP_V)}) {
        auto mirrored = draw(flips);
        // Counts the pixels that differ over the whole 100 by 100 picture, so a ring that had
        // moved or changed its width would go well past the few allowed below.
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += mirrored->target.Pixel(x, y) != plain->target.Pixel(x, y);
        EXPECT_LE(differing, 8) << flips;  // rounding of the mirrored curve only
        // Black in this row would mean that mirroring had put the ring outside the box instead of
        // inside it.
        EXPECT_EQ(mirrored->target.Pixel(48, 7), RGB(255, 255, 255)) << flips;
    }
}

TEST(ShapeObject, DrawnShapesTakeTheirOutlineFromTheSharedShapeRecord)
{
    // Two databases are needed because a shape record number has a meaning only within its own
    // database.
    ObjectDocument source, target;
    CPathObject triangle;
    triangle.MoveTo(FIXED_ONE / 2, 0);
    triangle.LineTo(FIXED_ONE, FIXED_ONE);
    triangle.LineTo(0, FIXED_ONE);
    triangle.LineTo(FIXED_ONE / 2, 0);
    triangle.AddClose();
    triangle.AddEnd();
    // The box is twice as wide as the outline. The natural size below follows the box, at 1800
    // units for each FIXED_ONE, which gives 3600 by 1800.
    const RECT box{0, 0, 2 * FIXED_ONE, FIXED_ONE};
    ShapeDescription description;
    description.m_name = "Triangle";
    description.m_outline = &triangle;
    description.m_box = &box;
    // The shape refers to its outline by this number, and 0 stands for no record, so a usable
    // number must be above 0.
    const LONG number = AddShapeRecordRef(source.db.get(), description);
    ASSERT_GT(number, 0);

    std::unique_ptr<CShapeObject> shape(source.Make<CShapeObject>(OBJECT_SHAPE));
    shape->m_shape.m_shapeRecord = number;
    shape->SetRect(0, 0, 1800, 1800);
    SIZE natural;
    ASSERT_TRUE(shape->GetNaturalSize(&natural));
    EXPECT_EQ(natural.cx, 3600);
    EXPECT_EQ(natural.cy, 1800);
    char name[32];
    ASSERT_TRUE(shape->GetDescription(name, sizeof name));
    EXPECT_STREQ(name, "Triangle");
    DibContext dib(200, 200);
    // (900, 1700) is just above the triangle's base. (100, 100) is inside the rectangle but left
    // of the slanted side, so only a test against the outline can reject it.
    EXPECT_EQ(shape->HitTest(POINT{900, 1700}, &dib.rc, nullptr), 1);
    EXPECT_EQ(shape->HitTest(POINT{100, 100}, &dib.rc, nullptr), 0);

    // Starting from -1 shows that Duplicate itself reports success by setting 0.
    ERRORCODE err = -1;
    std::unique_ptr<CDocumentObject> copy(shape->Duplicate(target.db.get(), &err));
    ASSERT_EQ(err, 0);
    auto* copied = static_cast<CShapeObject*>(copy.get());
    // The number need not equal the source's. Reading the name through the copy shows that the
    // record came along into the target database.
    ASSERT_GT(copied->m_shape.m_shapeRecord, 0);
    ASSERT_TRUE(copied->GetDescription(name, sizeof name));
    EXPECT_STREQ(name, "Triangle");

    // Without a record the shape draws nothing and the fine test gives way.
    shape->m_shape.m_shapeRecord = 0;
    // This point missed while the shape had its triangle. Without an outline to test, the
    // rectangle alone decides, and it is a hit.
    EXPECT_EQ(shape->HitTest(POINT{100, 100}, &dib.rc, nullptr), 1);
    EXPECT_EQ(shape->Draw(&dib.rc, nullptr, nullptr, nullptr, 0), nullptr);
}

TEST(ShapeObject, AttributesMergeAcrossShapesAndApplyOnlyWhatIsDefined)
{
    ObjectDocument doc;
    std::unique_ptr<CRectangleObject> a(doc.Make<CRectangleObject>(OBJECT_RECTANGLE)),
        b(doc.Make<CRectangleObject>(OBJECT_RECTANGLE)), c(doc.Make<CRectangleObject>(OBJECT_RECTANGLE));
    a->m_shape.m_fill.m_color = b->m_shape.m_fill.m_color = 0x00FFFF00;  // red ink
    // The exclusive or leaves 0x0000FF00, so c differs from a and b in its fill colour while all
    // three keep the same outline colour.
    c->m_shape.m_fill.m_color = 0x00FFFF00 ^ 0x00FF0000;
    CObjectAttributes set(doc.db.get());
    // The three shapes are gathered into one set. A value they share stays readable, and one they
    // disagree on is kept as mixed.
    for (CShapeObject* s : {a.get(), b.get(), c.get()})
        s->GetAttributes(&set, TRUE);
    LONG value = 0;
    // For a mixed attribute Get fails while IsSet still holds, which tells "the shapes differ"
    // apart from "no shape has this attribute".
    EXPECT_FALSE(set.Get(ATTR_FILL_COLOR, &value));
    EXPECT_TRUE(set.IsSet(ATTR_FILL_COLOR));
    EXPECT_TRUE(set.Get(ATTR_OUTLINE_COLOR, &value));
    EXPECT_EQ(value, static_cast<LONG>(COLOR_BLACK));

    CObjectAttributes change(doc.db.get());
    change.Set(ATTR_OUTLINE_COLOR, 0x000000FF, FALSE);
    // The set defines only the outline colour, so the fill must keep its 0x0000FF00. The result
    // tells whether anything was applied, and an empty set gives FALSE.
    EXPECT_TRUE(c->ApplyAttributes(&change));
    EXPECT_EQ(c->m_shape.m_outline.m_color, 0x000000FF);
    EXPECT_EQ(c->m_shape.m_fill.m_color, 0x0000FF00);
    CObjectAttributes none(doc.db.get());
    EXPECT_FALSE(c->ApplyAttributes(&none));
}

// ---- lines ---------------------------------------------------------------------------------

std::unique_ptr<CLineObject> Line(ObjectDocument& doc, RECT r, WORD flips = 0, LONG widthPoints = 0)
{
    std::unique_ptr<CLineObject> line(doc.Make<CLineObject>(OBJECT_LINE));
    // The flips are added to the flags the creator has set, not put in their place.
    line->m_common.m_objectFlags |= flips;
    line->m_shape.m_outline.m_width = widthPoints << 16;
    line->SetRect(r.left, r.top, r.right, r.bottom);
    return line;
}

TEST(LineObject, HitTestsMeasureTheDistanceToTheLineAndAZeroLengthLineOnlyItsTolerance)
{
    ObjectDocument doc;
    struct Case {
        RECT rect;
        WORD flips;
        POINT point;
        BOOL hit;
    };
    // Without a context the tolerance is a fixed distance in document units. For the diagonal,
    // (500, 520) is 20 / 1.414 = 14 units away and hits, while (500, 540) is 28 away and misses.
    // The zero-length line must not divide by its length, so it is measured as a point: 20 units
    // away hits and 100 misses. OBJECT_FLIP_H turns the diagonal into x + y = 1000, which runs
    // through (900, 100).
    const Case cases[] = {
        {{1000, 1000, 1000, 1000}, 0, {1000, 1000}, 1},
        {{1000, 1000, 1000, 1000}, 0, {1020, 1000}, 1},
        {{1000, 1000, 1000, 1000}, 0, {1100, 1000}, 0},
        {{1000, 1000, 1000, 1000}, 0, {0, 0}, 0},
        {{0, 0, 1000, 1000}, 0, {500, 520}, 1},
        {{0, 0, 1000, 1000}, 0, {500, 540}, 0},
        {{0, 0, 1000, 1000}, OBJECT_FLIP_H, {500, 520}, 1},
        {{0, 0, 1000, 1000}, OBJECT_FLIP_H, {900, 100}, 1},
        {{0, 0, 1000, 1000}, 0, {900, 100}, 0},
    };
    for (const Case& c : cases) {
        auto line = Line(doc, c.rect, c.flips);
        EXPECT_EQ(line->HitTest(c.point, nullptr, nullptr), c.hit)
            << c.rect.left << "," << c.rect.right << " flips " << c.flips << " at " << c.point.x << "," << c.point.y;
    }
    // A hairline at 100 % is hit from 4 device pixels away (75 units at 96 dpi), not from 5.
    DibContext dib(100, 100);
    auto hair = Line(doc, RECT{0, 1000, 3000, 1000});
    EXPECT_EQ(hair->HitTest(POINT{1500, 1070}, &dib.rc, nullptr), 1);
    EXPECT_EQ(hair->HitTest(POINT{1500, 1090}, &dib.rc, nullptr), 0);
    // The same point, 70 units away, is missed here because the smaller fixed tolerance applies
    // when there is no context.
    EXPECT_EQ(hair->HitTest(POINT{1500, 1070}, nullptr, nullptr), 0);
}

TEST(LineObject, EndsReportTheirCornerAndSnapToEighthsOfATurn)
{
    ObjectDocument doc;
    auto flipped = Line(doc, RECT{0, 0, 1000, 1000}, OBJECT_FLIP_H);
    EXPECT_EQ(flipped->Start().x, 1000);
    EXPECT_EQ(flipped->End().y, 1000);
    // Corners are numbered 0 top left, 2 top right, 6 bottom left and 8 bottom right. The flipped
    // line starts at the top right, so its ends answer to 2 and 6.
    EXPECT_EQ(flipped->HitTestHandles(RECT{995, -5, 1005, 5}, nullptr), 2);
    EXPECT_EQ(flipped->HitTestHandles(RECT{-5, 995, 5, 1005}, nullptr), 6);
    auto plain = Line(doc, RECT{0, 0, 1000, 1000});
    EXPECT_EQ(plain->HitTestHandles(RECT{-5, -5, 5, 5}, nullptr), 0);
    EXPECT_EQ(plain->HitTestHandles(RECT{995, 995, 1005, 1005}, nullptr), 8);
    EXPECT_EQ(plain->HitTestHandles(RECT{495, 495, 505, 505}, nullptr), HANDLE_NONE);
    EXPECT_EQ(plain->m_common.m_handleFlags & HANDLE_ROTATE, 0);
    EXPECT_EQ(plain->GetWrapMode(), 0);

    struct Case {
        POINT pointer, expected;
    };
    // The direction goes to the nearest multiple of 45 degrees. (100, 40) is at 22 degrees, just
    // below the 22.5 limit, so it becomes level. (100, 70) is at 35 and goes to the diagonal,
    // where both sides take the shorter length, 70, and keep their signs.
    for (const Case c : {Case{{100, 40}, {100, 0}}, Case{{100, 70}, {70, 70}}, Case{{-30, 100}, {0, 100}},
                         Case{{-80, -100}, {-80, -80}}}) {
        const POINT p = plain->ConstrainResize(POINT{0, 0}, c.pointer, DRAG_KEEP_NATURAL);
        EXPECT_EQ(p.x, c.expected.x) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(p.y, c.expected.y) << c.pointer.x << "," << c.pointer.y;
    }
}

// Horizontal and vertical lines have both ends on one side of their rectangle, so only the
// flips tell which corner an end is; a wrong corner makes the drag move the other end.
TEST(LineObject, EndsOfHorizontalAndVerticalLinesAreTheCornersTheFlipsGiveAndDragOnlyThemselves)
{
    ObjectDocument doc;
    struct Axis {
        const char* name;
        RECT rect;
    };
    const Axis axes[] = {{"horizontal", RECT{0, 500, 1000, 500}}, {"vertical", RECT{500, 0, 500, 1000}}};
    const WORD flipSets[] = {0, OBJECT_FLIP_H, OBJECT_FLIP_V, OBJECT_FLIP_H | OBJECT_FLIP_V};
    auto around = [](POINT p) { return RECT{p.x - 5, p.y - 5, p.x + 5, p.y + 5}; };
    // Plays a whole drag through one SizeDrag, so whatever TrackSizeOrRotate keeps in it during
    // DRAG_BEGIN is still there for the move and the end.
    auto drag = [](CLineObject* line, int handle, POINT from, POINT to) {
        SizeDrag d;
        d.m_object = line;
        d.m_handle = handle;
        const std::pair<int, POINT> steps[] = {{DRAG_BEGIN, from}, {DRAG_MOVE, to}, {DRAG_END, to}};
        for (const auto& [phase, at] : steps) {
            d.m_phase = phase;
            d.m_pointer = at;
            line->TrackSizeOrRotate(d);
        }
        line->PlaceInRect(nullptr, 0);
    };
    for (const Axis& axis : axes) {
        for (WORD flips : flipSets) {
            SCOPED_TRACE(std::string(axis.name) + " flips " + std::to_string(flips));
            // A horizontal flip puts the start in the right column (+2) and a vertical one in the
            // bottom row (+6). The end is the opposite corner, 8 minus the start: with
            // OBJECT_FLIP_H alone the start is 2 and the end is 6.
            const int startCorner = ((flips & OBJECT_FLIP_H) ? 2 : 0) + ((flips & OBJECT_FLIP_V) ? 6 : 0);
            for (const bool grabStart : {true, false}) {
                SCOPED_TRACE(grabStart ? "start grabbed" : "end grabbed");
                auto line = Line(doc, axis.rect, flips);
                const POINT start = line->Start(), end = line->End();
                // Both ends are copied before the drag, because Start and End give the new
                // positions afterwards.
                const POINT grabbed = grabStart ? start : end, kept = grabStart ? end : start;
                const int handle = line->HitTestHandles(around(grabbed), nullptr);
                EXPECT_EQ(handle, grabStart ? startCorner : 8 - startCorner);
                // Off the axis, so a wrong corner moves a side the kept end lies on.
                const POINT to{grabbed.x + 300, grabbed.y + 400};
                drag(line.get(), handle, grabbed, to);
                const POINT nowGrabbed = grabStart ? line->Start() : line->End();
                const POINT nowKept = grabStart ? line->End() : line->Start();
                // Take the unflipped horizontal line with its start grabbed: (0, 500) goes to
                // (300, 900), below the kept end at (1000, 500). The ends have swapped places
                // vertically, yet Start and End must still name the same ends as before.
                EXPECT_EQ(nowKept.x, kept.x);
                EXPECT_EQ(nowKept.y, kept.y);
                EXPECT_EQ(nowGrabbed.x, to.x);
                EXPECT_EQ(nowGrabbed.y, to.y);
            }
        }
    }
}

TEST(LineObject, DrawsItsBodyBetweenTheEndsChosenByTheFlips)
{
    ObjectDocument doc;
    DibContext dib(100, 100);
    // A 3-point line (4 pixels at 96 dpi) from top-right to bottom-left.
    auto line = Line(doc, RECT{180, 180, 1620, 1620}, OBJECT_FLIP_H, 3);
    SetOutlineColor(&line->m_shape.m_outline, 0, static_cast<LONG>(COLOR_BLACK));
    EXPECT_EQ(line->Draw(&dib.rc, nullptr, nullptr, nullptr, 0), nullptr);
    // Device ends (86, 9) and (9, 86): the pixels of x + y = 95 are covered.
    EXPECT_EQ(dib.target.Pixel(80, 15), RGB(0, 0, 0));
    EXPECT_EQ(dib.target.Pixel(47, 48), RGB(0, 0, 0));
    EXPECT_EQ(dib.target.Pixel(15, 80), RGB(0, 0, 0));
    // The sum is 102, so this pixel is about 5 pixels from the line, well beyond its half width of
    // 2.
    EXPECT_EQ(dib.target.Pixel(50, 52), RGB(255, 255, 255));
    // These two pixels lie on the other diagonal, which the line would follow if its flip were
    // ignored.
    EXPECT_EQ(dib.target.Pixel(16, 16), RGB(255, 255, 255));
    EXPECT_EQ(dib.target.Pixel(80, 80), RGB(255, 255, 255));
}

// ---- fills ---------------------------------------------------------------------------------

TEST(FillObject, TintsHatchesAndTheClipRectangle)
{
    ObjectDocument doc;
    struct Case {
        WORD tint;
        LONG colour;
        COLORREF centre;
    };
    const LONG red = 0x0000FFFF;  // magenta and yellow ink
    // The tint is a percentage of white mixed into the colour: at 50 the zero channels of red rise
    // to 127.5, rounded to 128, and at 100 only white is left.
    const Case cases[] = {{0, red, RGB(255, 0, 0)},
                          {50, red, RGB(255, 128, 128)},
                          {100, red, RGB(255, 255, 255)},
                          {0, static_cast<LONG>(COLOR_BLACK), RGB(0, 0, 0)}};
    for (const Case& c : cases) {
        FillDescription d;
        d.m_rect = RECT{0, 0, 1800, 1800};
        d.m_tint = c.tint;
        d.m_color = c.colour;
        // The creator takes its data as an LPARAM, so the address of the description is passed,
        // and d must be alive during the call.
        std::unique_ptr<CFillObject> fill(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&d)));
        EXPECT_EQ(fill->TintedColor(), c.centre) << c.tint;
        DibContext dib(100, 100);
        // A black ground makes even the white fill of tint 100 visible. The fill covers 1800 /
        // 18.75 = 96 pixels, so pixel 97 must stay black.
        dib.target.Fill(BLACKNESS);
        fill->Draw(&dib.rc, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(dib.target.Pixel(48, 48), c.centre) << c.tint;
        EXPECT_EQ(dib.target.Pixel(97, 97), RGB(0, 0, 0)) << c.tint;
    }

    // Hatches: 101 vertical lines, any other value above 100 horizontal ones.
    for (WORD tint : {101, 102, 200}) {
        FillDescription d;
        d.m_rect = RECT{0, 0, 1800, 1800};
        d.m_tint = tint;
        std::unique_ptr<CFillObject> fill(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&d)));
        DibContext dib(100, 100);
        fill->Draw(&dib.rc, nullptr, nullptr, nullptr, 0);
        // Vertical lines make each column one colour but not each row, and horizontal lines do the
        // opposite. Testing both flags also catches an empty or solid picture, where both would
        // stay true.
        bool columnsUniform = true, rowsUniform = true;
        for (int i = 0; i < 90; ++i)
            for (int j = 0; j < 90; ++j) {
                columnsUniform &= dib.target.Pixel(i, j) == dib.target.Pixel(i, 0);
                rowsUniform &= dib.target.Pixel(i, j) == dib.target.Pixel(0, j);
            }
        EXPECT_EQ(columnsUniform, tint == 101) << tint;
        EXPECT_EQ(rowsUniform, tint != 101) << tint;
    }

    // Wholly outside the device clip rectangle: nothing drawn, result 0.
    FillDescription d;
    // 900 units are 48 pixels, so the fill ends before the clip rectangle begins at 60.
    d.m_rect = RECT{0, 0, 900, 900};
    std::unique_ptr<CFillObject> fill(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&d)));
    DibContext dib(100, 100);
    const RECT clip{60, 60, 100, 100};
    EXPECT_EQ(fill->Draw(&dib.rc, nullptr, &clip, nullptr, 0), nullptr);
    EXPECT_EQ(dib.target.Pixel(10, 10), RGB(255, 255, 255));
    // The stored form keeps the tint and colour.
    d.m_tint = 37;
    d.m_color = 0x12345678;
    std::unique_ptr<CFillObject> stored(doc.Make<CFillObject>(OBJECT_FILL, reinterpret_cast<LPARAM>(&d)));
    // ReadBack also checks that reading stops exactly at the last stored byte, so a field missed
    // on one side shows up here.
    auto back = ReadBack<CFillObject>(doc, OBJECT_FILL, StoredForm(stored.get()));
    EXPECT_EQ(back->m_fill.m_tint, 37);
    EXPECT_EQ(back->m_fill.m_color, 0x12345678);
    EXPECT_EQ(back->GetBounds().right, 900);
}

}  // namespace
