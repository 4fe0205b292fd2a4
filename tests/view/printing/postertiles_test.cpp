#include "view/printing/postertiledialog.h"
#include "view/printing/postertiles.h"
#include "view/printing/printscaledialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>

namespace {

constexpr LONG kQuarter = 0x4000, kInch = 0x10000;

PosterPaper Letter(BOOL continuous = FALSE)
{
    PosterPaper p;
    p.width = kInch * 17 / 2;
    p.height = kInch * 11;
    std::fill(p.margins, p.margins + 4, kQuarter);
    p.continuous = continuous;
    return p;
}

struct GridCase {
    const char* name;
    LONG width, height;  // document units
    double scale;
    BOOL landscape, continuous;
    LONG tileWidth, tileHeight;
    WORD columns, rows, overlapX, overlapY;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class PosterGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(PosterGrid, TilesOfOneSheetWithAQuarterInchOverlap)
{
    const GridCase& c = GetParam();
    const PosterTileGeometry g = ComputePosterTiles(Letter(c.continuous), c.width, c.height, c.scale, c.landscape);
    EXPECT_EQ(g.tileWidth, c.tileWidth);
    EXPECT_EQ(g.tileHeight, c.tileHeight);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.overlapX, c.overlapX);
    EXPECT_EQ(g.overlapY, c.overlapY);
    EXPECT_EQ(g.cutSheet, c.continuous ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, PosterGrid,
    ::testing::Values(
        // 8 x 10.5 inch tiles; a 20 inch page steps 7.75 inches: 3 columns.
        GridCase{"TwentyInchesWide", 20 * 1800, 10 * 1800, 1.0, FALSE, FALSE, 14400, 18900, 3, 1, 450, 450},
        GridCase{"OneSheet", 8 * 1800, 18900, 1.0, FALSE, FALSE, 14400, 18900, 1, 1, 450, 450},
        // Exactly two steps and the overlap: no third column.
        GridCase{"ExactFit", 14400 * 2 - 450, 18900, 1.0, FALSE, FALSE, 14400, 18900, 2, 1, 450, 450},
        GridCase{"ExactFitAndOneUnit", 14400 * 2 - 450 + 1, 18900, 1.0, FALSE, FALSE, 14400, 18900, 3, 1, 450, 450},
        // At 200 percent a sheet covers half as much of the page: 450 / 2 + 1.
        GridCase{"TwoHundredPercent", 20 * 1800, 10 * 1800, 2.0, FALSE, FALSE, 7201, 9451, 6, 2, 226, 226},
        GridCase{"Continuous", 8 * 1800, 30 * 1800, 1.0, FALSE, TRUE, 14400, 19800, 1, 3, 450, 0},
        // Landscape exchanges the sheet's sides and the overlaps.
        GridCase{"Landscape", 30 * 1800, 8 * 1800, 1.0, TRUE, TRUE, 19800, 14400, 3, 1, 0, 450}));

TEST(PosterTiles, RectanglesAndVisitingOrderAgreeWithAnIndependentTiling)
{
    // A 3 x 2 poster: 20 x 15 inches on Letter.
    const LONG W = 20 * 1800, H = 15 * 1800;
    const PosterTileGeometry g = ComputePosterTiles(Letter(), W, H, 1.0, FALSE);
    ASSERT_EQ(g.columns, 3);
    ASSERT_EQ(g.rows, 2);
    std::set<LONG> indexes;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            const RECT t = PosterTileRect(g, W, H, c, r);
            // Sheet c starts c steps of (tile - overlap) in and is cut to the page.
            EXPECT_EQ(t.left, c * (14400 - 450));
            EXPECT_EQ(t.right, std::min<LONG>(W, c * (14400 - 450) + 14400));
            EXPECT_EQ(t.top, r * (18900 - 450));
            EXPECT_EQ(t.bottom, std::min<LONG>(H, r * (18900 - 450) + 18900));
            indexes.insert(PosterTileIndex(g, c, r, FALSE));
            EXPECT_EQ(PosterTileIndex(g, c, r, FALSE), c * 2 + r);
            EXPECT_EQ(PosterTileIndex(g, c, r, TRUE), r * 3 + c);
        }
    EXPECT_EQ(indexes.size(), 6u);
}

TEST(PosterTiles, EdgesMeetingANeighbourCarryMarksAndASingleSheetNone)
{
    PosterTileGeometry g = ComputePosterTiles(Letter(), 20 * 1800, 15 * 1800, 1.0, FALSE);
    const RECT tile = PosterTileRect(g, 20 * 1800, 15 * 1800, 1, 0);
    const TileEdges middleTop = PosterTileEdges(g, 1, 0);
    EXPECT_TRUE(middleTop.left && middleTop.right && middleTop.bottom);
    EXPECT_FALSE(middleTop.top);
    const std::vector<CropMark> marks = CropMarksFor(middleTop, tile, 1.0);
    // Left cut line, two right crop marks, bottom cut line; L = 450, half 225, w = 25.
    ASSERT_EQ(marks.size(), 4u);
    const LONG l = tile.left, t = tile.top, r = tile.right, b = tile.bottom;
    EXPECT_EQ(marks[0].kind, 102);
    EXPECT_EQ(marks[0].rect.left, l + 225 - 25);
    EXPECT_EQ(marks[0].rect.right, l + 225);
    EXPECT_EQ(marks[0].rect.top, t);
    EXPECT_EQ(marks[0].rect.bottom, b);
    EXPECT_EQ(marks[1].rect.top, t);
    EXPECT_EQ(marks[1].rect.bottom, t + 450);
    EXPECT_EQ(marks[1].rect.right, r - 225 - 25);
    EXPECT_EQ(marks[2].rect.bottom, b);
    EXPECT_EQ(marks[3].kind, 101);
    EXPECT_EQ(marks[3].rect.top, b - 225 - 50);
    EXPECT_EQ(marks[3].rect.bottom, b - 225 - 25);

    const PosterTileGeometry one = ComputePosterTiles(Letter(), 1800 * 8, 1800 * 10, 1.0, FALSE);
    const TileEdges none = PosterTileEdges(one, 0, 0);
    EXPECT_TRUE(CropMarksFor(none, RECT{0, 0, 1800 * 8, 1800 * 10}, 1.0).empty());
    // Down continuous paper no sheet meets one below or above.
    const PosterTileGeometry tractor = ComputePosterTiles(Letter(TRUE), 1800 * 8, 1800 * 40, 1.0, FALSE);
    for (int r = 0; r < tractor.rows; ++r) {
        const TileEdges e = PosterTileEdges(tractor, 0, r);
        EXPECT_FALSE(e.top || e.bottom) << r;
    }
    // At 200 percent the marks are 225 units long.
    const std::vector<CropMark> big = CropMarksFor(TileEdges{FALSE, TRUE, FALSE, FALSE}, RECT{0, 0, 7201, 9451}, 2.0);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[0].rect.right - big[0].rect.left, 224);  // 2 x (225 / 2)
    EXPECT_EQ(big[0].rect.bottom - big[0].rect.top, 12);
}

TEST(PrintScale, LimitsKeepTheSmallerSideAtHalfAnInchAndTheLargerBelow340Inches)
{
    // A 10 x 8 inch page.
    EXPECT_DOUBLE_EQ(MinimumPrintScale(18000, 14400, FALSE), 6.3);
    EXPECT_DOUBLE_EQ(MaximumPrintScale(18000, 14400, FALSE), 3400.0);
    // A banner's height counts for both.
    EXPECT_DOUBLE_EQ(MaximumPrintScale(180000, 14400, TRUE), 4250.0);
}

TEST(PrintScale, EachWayOfGivingTheScaleGivesTheOthers)
{
    const CPrintScaleModel model(Letter(), 18000, 14400, FALSE, FALSE);
    // Two sheets across: 2 x 8 - 0.25 inches printed.
    const double across = model.ScaleForAcross(2);
    EXPECT_NEAR(model.FromScale(across).width, 15.75, 1e-9);
    EXPECT_EQ(model.FromScale(across).across, 2);
    const PrintScaleValues v = model.FromScale(200.0);
    EXPECT_DOUBLE_EQ(v.width, 20.0);
    EXPECT_DOUBLE_EQ(v.height, 16.0);
    EXPECT_EQ(v.across, 3);  // (20 - 0.25) / 7.75 = 2.55
    EXPECT_EQ(v.down, 2);    // (16 - 0.25) / 10.25 = 1.54
    EXPECT_DOUBLE_EQ(model.ScaleForWidth(5.0), 50.0);
    EXPECT_DOUBLE_EQ(model.minimum.percent, 6.3);
    EXPECT_DOUBLE_EQ(model.maximum.percent, 3400.0);
    EXPECT_DOUBLE_EQ(model.maximum.width, 340.0);
    EXPECT_EQ(model.FromScale(100.0).across, 2);
    EXPECT_EQ(model.FromScale(100.0).down, 1);
}

}  // namespace

namespace {

// The sheets dialog's picture: a 100 x 130 pixel inside for a 8.5 x 11 inch page at 200 percent
// on Letter with quarter-inch margins.
TEST(TilePicture, SheetBoundariesHitsAndCellsFollowTheTiling)
{
    PosterPaper letter;
    letter.width = kInch * 17 / 2;
    letter.height = kInch * 11;
    std::fill(letter.margins, letter.margins + 4, kQuarter);
    const LONG W = 1800 * 17 / 2, H = 1800 * 11;
    const PreviewTileLines lines = ComputePreviewTileLines(letter, W, H, 200.0, FALSE);
    // On paper the first sheet covers 8 - 1/8 inches and each next one 7.75; on the page half.
    EXPECT_EQ(lines.firstColumn, 7087);  // 3.9375 inches of the page
    EXPECT_EQ(lines.columnStep, 6975);   // 3.875
    EXPECT_EQ(lines.firstRow, 9337);     // (10.5 - 1/8) / 2
    EXPECT_EQ(lines.rowStep, 9225);      // (10.5 - 1/4) / 2
    const PosterTileGeometry g = ComputePosterTiles(letter, W, H, 2.0, FALSE);
    const TilePreviewGeometry p = MakeTilePreview(RECT{0, 0, 102, 132}, lines, W, H, g.columns, g.rows);
    EXPECT_EQ(p.inside.left, 1);
    EXPECT_EQ(p.inside.right, 101);
    int column = -1, row = -1;
    ASSERT_TRUE(p.HitTest(POINT{2, 2}, column, row));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    // The first boundary lies at 7.875 / 17 of the width: pixel 46 of 100.
    ASSERT_TRUE(p.HitTest(POINT{1 + 47, 2}, column, row));
    EXPECT_EQ(column, 1);
    ASSERT_TRUE(p.HitTest(POINT{100, 130}, column, row));
    EXPECT_EQ(column, g.columns - 1);
    EXPECT_EQ(row, g.rows - 1);
    EXPECT_FALSE(p.HitTest(POINT{101, 5}, column, row)) << "the frame is no sheet";
    EXPECT_FALSE(p.HitTest(POINT{0, 5}, column, row));
    // Cells start a pixel inside their left boundary and end at the next one.
    const RECT first = p.CellRect(0, 0), second = p.CellRect(1, 0);
    EXPECT_EQ(first.left, 1);
    EXPECT_EQ(second.left, first.right + 1);
    EXPECT_EQ(p.CellRect(g.columns - 1, 0).right, 101);
    // In landscape the sheet under the cursor is counted along the rows.
    EXPECT_EQ(PosterTileIndex(g, 2, 1, TRUE), 1 * g.columns + 2);
}

}  // namespace
