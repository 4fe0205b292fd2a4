/*
 * Checks how an envelope of four sides bends points and outlines. An envelope is drawn in a 0 to
 * 1000 frame and fitted to a source rectangle by CWarpShape, which then maps single points, or
 * whole paths through CPathObject::Warp. Straight envelopes serve as the neutral case, while
 * bulging and arched ones have displacements that can be worked out by hand. Further tests cover
 * side evaluation, shapes without width or height, the stored bytes of an envelope and a rendered
 * picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pageobjects/path.h"
#include "pageobjects/pathrender.h"
#include "pageobjects/pathwalk.h"
#include "pageobjects/warp.h"
#include "platform/gdi/wingdi.h"
#include "storage/byteorder.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/support/test_directory.h"

namespace {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536); }
double D(Fixed v) { return v / 65536.0; }
// Envelope points are in 16.16 fixed point, while the rectangles passed to Fitted are in whole
// units.
POINT P(double x, double y) { return POINT{F(x), F(y)}; }

// The 0 .. 1000 square with straight sides.
CWarpEnvelope SquareEnvelope(WORD direction = WARP_HORIZONTAL)
{
    CWarpEnvelope e;
    e.m_direction = direction;
    // The sides run top, right, bottom, left, each starting where the one before ended. The left
    // side therefore goes from bottom to top, and replacements for it must keep that direction.
    e.m_sides[0].SetLine(P(0, 0), P(1000, 0));
    e.m_sides[1].SetLine(P(1000, 0), P(1000, 1000));
    e.m_sides[2].SetLine(P(1000, 1000), P(0, 1000));
    e.m_sides[3].SetLine(P(0, 1000), P(0, 0));
    return e;
}

CWarpShape Fitted(const CWarpEnvelope& envelope, RECT rect)
{
    CWarpShape shape;
    shape.m_envelope = envelope;
    shape.SetSourceRect(rect);
    return shape;
}

// Tally of a path's records by kind, so that tests can check the structure of an outline without
// fixing its coordinates.
struct Records {
    int moves = 0, lines = 0, quads = 0, cubics = 0, closes = 0;
    bool ended = false;
};

Records Count(const CPathObject& path)
{
    Records r;
    CPathRecordWalker walk(path);
    while (walk.Next()) {
        switch (walk.Opcode()) {
        case PATH_MOVE: ++r.moves; break;
        case PATH_LINE: ++r.lines; break;
        case PATH_QUAD: ++r.quads; break;
        case PATH_CUBIC: ++r.cubics; break;
        case PATH_CLOSE: ++r.closes; break;
        default: break;
        }
    }
    // The end position is asked for after the walk has run out of records; a negative value means
    // that no end record was found.
    r.ended = walk.EndAt() >= 0;
    return r;
}

// Adds only three lines. The fourth edge exists through the close alone, which matters to the
// record counts after warping.
void RectanglePath(CPathObject& path, double l, double t, double r, double b)
{
    path.MoveTo(F(l), F(t));
    path.LineTo(F(r), F(t));
    path.LineTo(F(r), F(b));
    path.LineTo(F(l), F(b));
    path.AddClose();
    path.AddEnd();
}

TEST(Warp, SquareEnvelopeLeavesPointsAndLinesAlone)
{
    for (WORD direction : {WARP_HORIZONTAL, WARP_VERTICAL}) {
        const CWarpShape shape = Fitted(SquareEnvelope(direction), RECT{20, 10, 120, 60});
        EXPECT_TRUE(shape.IsStraight());
        for (auto [x, y] : std::vector<std::pair<double, double>>{{20, 10}, {70, 35}, {119.5, 59}, {33.25, 12.5}}) {
            // A width of 100 for 1000 units is a scale of 6553.6 / 65536, cut to 6553. Over the
            // full 1000 units that loses about 0.009.
            Fixed fx = F(x), fy = F(y);
            shape.MapPoint(fx, fy);
            // The fitting scale is truncated to 16.16, a hundredth of a pixel here.
            EXPECT_NEAR(D(fx), x, 0.02) << direction << " " << x << "," << y;
            EXPECT_NEAR(D(fy), y, 0.02) << direction << " " << x << "," << y;
        }
        CPathObject path, out;
        RectanglePath(path, 20, 10, 120, 60);
        ASSERT_TRUE(CPathObject::Warp(shape, &out, &path));
        const Records r = Count(out);
        EXPECT_EQ(r.lines, 4);  // the closing line is warped before the close
        EXPECT_EQ(r.cubics, 0);
        EXPECT_EQ(r.closes, 1);
        EXPECT_TRUE(r.ended);
        // Mode 0 goes with an outline that stayed straight; the curved envelope further down gives
        // 1.
        EXPECT_EQ(out.m_offsetMode, 0);
    }
}

// Direction 0 with the left side bulging out to x = -200 at mid-height.
CWarpEnvelope BulgingLeft(WORD kind)
{
    CWarpEnvelope e = SquareEnvelope(WARP_HORIZONTAL);
    // Both forms reach x = -200 at half height: the quadratic has half of -400 there, the cubic
    // three quarters of -267.
    if (kind == WARP_SIDE_QUADRATIC)
        e.m_sides[3].SetQuadratic(P(0, 1000), P(-400, 500), P(0, 0));
    else
        e.m_sides[3].SetCubic(P(0, 1000), P(-267, 667), P(-267, 333), P(0, 0));
    return e;
}

TEST(Warp, BulgingSideMovesMiddlePointsFarthest)
{
    for (WORD kind : {WARP_SIDE_QUADRATIC, WARP_SIDE_CUBIC}) {
        const CWarpShape shape = Fitted(BulgingLeft(kind), RECT{0, 0, 100, 100});
        EXPECT_FALSE(shape.IsStraight());
        // Holds the negated x of the last row, so the check below asks for a larger x on each row
        // further from the middle. The start value lets the first row pass.
        double previous = 1e9;
        for (double y : {50.0, 30.0, 10.0, 0.0}) {
            Fixed x = F(10), fy = F(y);
            shape.MapPoint(x, fy);
            EXPECT_EQ(fy, F(y)) << kind;
            EXPECT_GT(D(x), -previous) << kind << " at " << y;  // moved less than the row nearer the middle
            previous = -D(x);
        }
        Fixed x = F(0), y = F(50);
        shape.MapPoint(x, y);
        // The bulge of 200 units in a frame of 1000 is 20 on a width of 100, and a point on the
        // left edge takes all of it.
        EXPECT_NEAR(D(x), -20, 0.3) << kind;
        // Farther than half the width outside: not moved.
        Fixed far = F(-51), fy = F(50);
        shape.MapPoint(far, fy);
        EXPECT_EQ(far, F(-51));
        // Unmapping brings a mapped point back.
        Fixed mx = F(40), my = F(50);
        shape.MapPoint(mx, my);
        shape.UnmapPoint(mx, my);
        EXPECT_NEAR(D(mx), 40, 0.01) << kind;
    }
}

TEST(Warp, CubicSidesEvaluateOnTheirCurve)
{
    // A degree-raised quadratic (A3 = 0, A2 != 0), a true cubic, and a straight
    // cubic with uneven control points; vertical sides evaluated as x at a height.
    struct Case {
        // Names the curve in failure messages.
        const char* name;
        POINT p[4];
    };
    // In each curve the control points' heights increase from first to last, so a height is met
    // once and has a single x to compare with.
    const Case cases[] = {
        // The quadratic (0, 0), (60, 20), (40, 100) raised to a cubic.
        {"raised quadratic", {P(0, 0), P(40, 40.0 / 3), P(160.0 / 3, 140.0 / 3), P(40, 100)}},
        {"true cubic", {P(0, 0), P(80, 10), P(-50, 70), P(20, 100)}},
        {"straight", {P(10, 0), P(10, 5), P(10, 90), P(10, 100)}},
    };
    for (const Case& c : cases) {
        CWarpSide side;
        side.SetCubic(c.p[0], c.p[1], c.p[2], c.p[3]);
        for (double v : {3.0, 25.0, 50.0, 77.0, 99.0}) {
            const double x = D(side.Evaluate(F(v), true));
            // The curve's x where its y is v, from dense sampling.
            double best = 1e9, expected = 0;
            // A brute-force reference that shares no code with Evaluate. The samples lie less than
            // 0.02 apart in height, so nearly all of the tolerance of 1.0 below is left for
            // Evaluate's own error.
            for (int i = 0; i <= 20000; ++i) {
                const double t = i / 20000.0, u = 1 - t;
                auto bez = [&](double a, double b, double cc, double d) {
                    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * cc + t * t * t * d;
                };
                const double y = bez(D(c.p[0].y), D(c.p[1].y), D(c.p[2].y), D(c.p[3].y));
                if (std::abs(y - v) < best) {
                    best = std::abs(y - v);
                    expected = bez(D(c.p[0].x), D(c.p[1].x), D(c.p[2].x), D(c.p[3].x));
                }
            }
            EXPECT_NEAR(x, expected, 1.0) << c.name << " at " << v;
        }
    }
    // A side whose values along the axis are all equal still evaluates, at the
    // middle of the curve.
    CWarpSide flat;
    flat.SetCubic(P(0, 50), P(30, 50), P(60, 50), P(100, 50));
    // With every height at 50 there is nothing to solve for, so the parameter is one half: (0 + 3
    // * 30 + 3 * 60 + 100) / 8 = 46.25.
    EXPECT_NEAR(D(flat.Evaluate(F(50), true)), 46.25, 0.01);
}

TEST(Warp, PointedEnvelopesAndEmptyRectanglesLeavePointsAlone)
{
    // The left and right sides meet at the top middle.
    CWarpEnvelope triangle;
    triangle.m_direction = WARP_HORIZONTAL;
    // A side of no length: at the top the envelope is zero wide, so there is no width to divide by
    // when a point in that row is unmapped.
    triangle.m_sides[0].SetLine(P(500, 0), P(500, 0));
    triangle.m_sides[1].SetLine(P(500, 0), P(1000, 1000));
    triangle.m_sides[2].SetLine(P(1000, 1000), P(0, 1000));
    triangle.m_sides[3].SetLine(P(0, 1000), P(500, 0));
    const CWarpShape shape = Fitted(triangle, RECT{0, 0, 100, 100});
    Fixed x = F(50), y = 0;
    shape.UnmapPoint(x, y);
    EXPECT_EQ(x, F(50));
    EXPECT_EQ(y, 0);

    // One rectangle without width and one without height, each tried in both directions.
    for (RECT empty : {RECT{10, 10, 10, 60}, RECT{10, 10, 60, 10}}) {
        for (WORD direction : {WARP_HORIZONTAL, WARP_VERTICAL}) {
            CWarpEnvelope e = BulgingLeft(WARP_SIDE_CUBIC);
            e.m_direction = direction;
            const CWarpShape flat = Fitted(e, empty);
            Fixed px = F(10), py = F(20);
            flat.MapPoint(px, py);
            // A horizontal warp depends on the width and a vertical one on the height. Exact
            // values are expected only where the extent in question is zero; the other
            // combinations just have to run through, as does the path warp below.
            if ((direction == WARP_HORIZONTAL && empty.right == empty.left) ||
                (direction == WARP_VERTICAL && empty.bottom == empty.top)) {
                EXPECT_EQ(px, F(10));
                EXPECT_EQ(py, F(20));
            }
            CPathObject path, out;
            RectanglePath(path, 10, 10, empty.right, empty.bottom);
            EXPECT_TRUE(CPathObject::Warp(flat, &out, &path));
        }
    }
}

TEST(Warp, CurvedEnvelopeGivesCubicsAndOffsetMode)
{
    const CWarpShape shape = Fitted(BulgingLeft(WARP_SIDE_CUBIC), RECT{0, 0, 200, 100});
    CPathObject path;
    RectanglePath(path, 0, 0, 200, 100);
    // A null target warps the path in place.
    ASSERT_TRUE(CPathObject::Warp(shape, nullptr, &path));
    const Records r = Count(path);
    EXPECT_EQ(r.moves, 1);
    EXPECT_EQ(r.lines, 0);
    EXPECT_EQ(r.quads, 0);
    // Four edges give more than four cubics, so at least one edge is split to follow the bend.
    EXPECT_GT(r.cubics, 4);
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(path.m_offsetMode, 1);
    RECT bounds;
    path.GetFlattenedBounds(bounds);
    // The bulge of -200 units becomes -40 on a width of 200. The right side is straight and stays
    // at 200.
    EXPECT_NEAR(D(bounds.left), -40, 1.0);
    EXPECT_NEAR(D(bounds.right), 200, 0.01);
    // Such an outline offsets with line segments.
    CPathObject thick;
    ASSERT_TRUE(CPathObject::Offset(F(-3), &thick, &path));
    EXPECT_EQ(Count(thick).cubics, 0);
    EXPECT_GT(Count(thick).lines, 4);

    // An invalid word leaves the target empty.
    CPathObject bad, out;
    RectanglePath(bad, 0, 0, 10, 10);
    // Only the last word is spoiled. The records before it are valid, so a partly built result
    // would show up in the target.
    bad.GetWords()[bad.GetWordCount() - 1] = 12;
    EXPECT_FALSE(CPathObject::Warp(shape, &out, &bad));
    EXPECT_EQ(out.GetWordCount(), 0);
}

TEST(Warp, EnvelopeStoredFormAndOutline)
{
    CWarpEnvelope e = BulgingLeft(WARP_SIDE_CUBIC);
    e.m_direction = WARP_VERTICAL;
    e.m_sides[0].SetQuadratic(P(0, 0), P(500, -300), P(1000, 0));
    // A word for the direction comes first, then 34 bytes for each side: a kind word and four
    // points of eight bytes. The left side, the fourth, thus starts at 2 + 3 * 34 = 104.
    BYTE stored[WARP_ENVELOPE_STORED_SIZE];
    e.Store(stored);
    EXPECT_EQ(stored[0], 1);
    EXPECT_EQ(stored[2], WARP_SIDE_QUADRATIC);       // top side's kind
    EXPECT_EQ(GetLong(stored + 2 + 2 + 8), F(500));  // its P1.x
    EXPECT_EQ(stored[104], WARP_SIDE_CUBIC);         // left side's kind
    CWarpEnvelope back;
    back.Load(stored);
    BYTE again[WARP_ENVELOPE_STORED_SIZE];
    back.Store(again);
    // Compares the stored bytes instead of the fields, so anything lost in Load would show in the
    // second copy.
    EXPECT_EQ(std::vector<BYTE>(stored, stored + sizeof stored), std::vector<BYTE>(again, again + sizeof again));

    CPathObject outline;
    ASSERT_TRUE(e.BuildOutlinePath(outline));
    // One record per side in its own kind. The left side ends where the top begins, so the close
    // needs no extra line.
    const Records r = Count(outline);
    EXPECT_EQ(r.moves, 1);
    EXPECT_EQ(r.quads, 1);
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.cubics, 1);
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(r.ended);
}

TEST(Warp, ArchedBandsDrawn)
{
    // Direction 1: the top side arches up, the bottom stays straight; three bars
    // bend with it.
    CWarpEnvelope arch = SquareEnvelope(WARP_VERTICAL);
    // The arch is at y = 0 in the middle and 300 at both ends. With 1000 units on a height of 80,
    // the top edge runs from 34 at the sides up to 10 in the centre.
    arch.m_sides[0].SetQuadratic(P(0, 300), P(500, -300), P(1000, 300));
    const CWarpShape shape = Fitted(arch, RECT{10, 10, 150, 90});
    DibTarget target(160, 100, 24);
    ASSERT_TRUE(target.Ok());
    target.Fill(WHITENESS);
    CPathObject bars;
    // Bars 40 wide start at 10, 60 and 110, so the last one ends at the rectangle's right edge.
    // They are three closed figures in one path, with a single end record after the loop.
    for (int i = 0; i < 3; ++i) {
        const double left = 10 + 50 * i;
        bars.MoveTo(F(left), F(10));
        bars.LineTo(F(left + 40), F(10));
        bars.LineTo(F(left + 40), F(90));
        bars.LineTo(F(left), F(90));
        bars.AddClose();
    }
    bars.AddEnd();
    ASSERT_TRUE(CPathObject::Warp(shape, nullptr, &bars));
    CPathObject::RenderStyled(target.Hdc(), RGB(0, 128, 0), LONG(MAKELONG(2, 1)), RGB(0, 0, 0), 1,
                              LONG(MAKELONG(0, ALTERNATE)), &bars);
    CTestDirectory pictures{"orv-pageobjects"};
    const std::string png = pictures.Picture("warped_bars.png");
    // The picture is there to be looked at; the test checks only that it was written.
    EXPECT_TRUE(WriteBitmapPng(target.Hdc(), png.c_str()));
    // The middle bar's top is lifted above the straight top; the outer bars' tops
    // sink below it at the far edges.
    EXPECT_EQ(target.Pixel(80, 20), RGB(0, 128, 0));
    EXPECT_EQ(target.Pixel(80, 8), RGB(255, 255, 255));
    EXPECT_EQ(target.Pixel(14, 20), RGB(255, 255, 255));
    EXPECT_EQ(target.Pixel(25, 50), RGB(0, 128, 0));
}

}  // namespace
