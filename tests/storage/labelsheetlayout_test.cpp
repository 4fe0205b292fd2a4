/*
 * Checks a label sheet layout in three respects: the bytes it stores and reads back, the rectangle
 * it gives for each cell index, and the margins it settles from a mode, requested values and
 * minimums. Layouts are built by InitGrid or InitSingleLabel, then changed through their fields or
 * setters, and the derived values are compared. Lengths are fixed point with 65536 to the inch,
 * while the text size and the margins in units count 1800 to the inch.
 */
#include "storage/labelsheetlayout.h"

#include <gtest/gtest.h>

#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"

namespace {

// The cast cuts off any fraction, so the tests use lengths that are exact in binary: 0.1875 inch
// is 12288, or 0x3000, and 2.625 inches are 0x2A000.
constexpr LONG Inch(double inches) { return static_cast<LONG>(inches * 65536); }

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom, const char* what)
{
    EXPECT_EQ(r.left, left) << what;
    EXPECT_EQ(r.top, top) << what;
    EXPECT_EQ(r.right, right) << what;
    EXPECT_EQ(r.bottom, bottom) << what;
}

// Three columns of ten on an 8.5 x 11 sheet. The column pitch of 2.75 leaves 0.125 between cells
// 2.625 wide, while rows 1 inch high at a pitch of 1 touch. The name takes the last five stored
// bytes (a count of 3, 'A', 'b' and a zero), and the block tests below cut the stream by that
// number.
CLabelSheetLayout AddressLabels()
{
    CLabelSheetLayout layout;
    layout.InitGrid(Inch(8.5), Inch(11), Inch(2.625), Inch(1), 3, 10, Inch(0.1875), Inch(0.5), Inch(2.75), Inch(1));
    layout.m_name = "Ab";
    return layout;
}

TEST(LabelSheetLayout, GoldenStoredForm)
{
    CLabelSheetLayout layout = AddressLabels();
    // 0x0102 has two different bytes, so the golden form also fixes the byte order: 02 comes
    // first.
    layout.m_word0 = 0x0102;
    layout.m_gapRow = 3;
    layout.m_extraGap = Inch(0.25);
    layout.m_minimum[1] = Inch(0.0625);
    layout.RecomputeMargins();  // mode 1: top and bottom both become the minimum
    CByteVectorDevice device;
    ASSERT_EQ(layout.Write(&device), 0);
    // Twelve 4-byte margin values end the block. The sixth is the minimum set above, and the tenth
    // and twelfth are the effective top and bottom, each 0x1000 for 0.0625 inch.
    const std::vector<uint8_t>
        golden =
            {
                0x72, 0x00,                                      // block of 114 bytes
                0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // word 0, sheet kind, words 4 and 6
                0x01, 0x00,                                      // margin mode
                0x00, 0x80, 0x08, 0x00, 0x00, 0x00, 0x0B, 0x00,  // sheet 8.5 x 11
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // second size
                0x00, 0x00, 0x03, 0x00, 0x0A, 0x00,              // shape, columns, rows
                0x00, 0x30, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00,  // origin
                0x00, 0xA0, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,  // cell 2.625 x 1
                0x00, 0xC0, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,  // pitches
                0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,  // corner radius, extra gap
                0x03, 0x00,                                      // gap row
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0x00, 'A',  'b',  0x00,  // the name
            };
    EXPECT_TRUE(BytesEqual(device.Bytes(), golden));
    // The size covers the length word and the name as well as the block: 2 + 114 + 2 + 3 = 121.
    EXPECT_EQ(layout.GetStoredSize(&device), static_cast<LONG>(golden.size()));

    CByteVectorDevice in(golden);
    CLabelSheetLayout back;
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_EQ(back.m_name, CString("Ab"));
    EXPECT_EQ(back.m_effective[3], Inch(0.0625));
    // The text height is not among the stored bytes, so Read has to derive it. Each margin is
    // 112.5 units, and the two must be added before the fraction is dropped: cutting each to 112
    // first would give 1576, not 1575.
    EXPECT_EQ(back.m_textHeight, 1800 - 225);
    CByteVectorDevice again;
    ASSERT_EQ(back.Write(&again), 0);
    EXPECT_TRUE(BytesEqual(again.Bytes(), golden));
}

TEST(LabelSheetLayout, ShortAndLongBlocks)
{
    CByteVectorDevice device;
    ASSERT_EQ(AddressLabels().Write(&device), 0);
    std::vector<uint8_t> bytes = device.Bytes();

    // A block of 100 bytes: the fields after offset 100 read as 0.
    std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + 2 + 100);
    // The length word is low byte first and both sizes are below 256, so changing one byte is
    // enough.
    shorter[0] = 100;
    shorter.insert(shorter.end(), bytes.end() - 5, bytes.end());
    CByteVectorDevice shortDevice(shorter);
    CLabelSheetLayout layout;
    layout.m_effective[3] = 77;
    ASSERT_EQ(layout.Read(&shortDevice), 0);
    EXPECT_EQ(layout.m_pitchX, Inch(2.75));
    EXPECT_EQ(layout.m_name, CString("Ab"));

    // A longer block from a newer writer: its surplus is skipped and the name still found.
    std::vector<uint8_t> longer(bytes.begin(), bytes.begin() + 2 + 114);
    longer[0] = 120;
    // Were these six bytes not skipped, the name's count would be read as 0xEEEE.
    longer.insert(longer.end(), 6, 0xEE);
    longer.insert(longer.end(), bytes.end() - 5, bytes.end());
    CByteVectorDevice longDevice(longer);
    ASSERT_EQ(layout.Read(&longDevice), 0);
    EXPECT_EQ(layout.m_rows, 10);
    EXPECT_EQ(layout.m_name, CString("Ab"));

    // Cut inside the name: the device's short read, the layout left as it was.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
    // The count still promises 3 bytes but only 'A' is left. The block before it is complete, so
    // Read must hold back what it has already read until the name is in as well; otherwise the
    // columns would be 3 here.
    CByteVectorDevice cutDevice(cut);
    CLabelSheetLayout untouched;
    EXPECT_EQ(untouched.Read(&cutDevice), ERRORCODE_ShortRead);
    EXPECT_EQ(untouched.m_columns, 0);
}

// Cells are numbered along each row from 0. With two columns, index 3 is row 1, column 1: left
// 0.25 + 4.0625 = 4.3125 and top 0.5 + 2 = 2.5. An index outside 0 to 9 gives the first cell.
TEST(LabelSheetLayout, CellRectangles)
{
    CLabelSheetLayout layout;
    layout.InitGrid(Inch(8.5), Inch(11), Inch(4), Inch(2), 2, 5, Inch(0.25), Inch(0.5), Inch(4.0625), Inch(2));
    ExpectRect(layout.GetCellRect(0), Inch(0.25), Inch(0.5), Inch(4.25), Inch(2.5), "first");
    ExpectRect(layout.GetCellRect(3), Inch(4.3125), Inch(2.5), Inch(8.3125), Inch(4.5), "row 1, column 1");
    ExpectRect(layout.GetCellRect(10), Inch(0.25), Inch(0.5), Inch(4.25), Inch(2.5), "past the grid");
    ExpectRect(layout.GetCellRect(-1), Inch(0.25), Inch(0.5), Inch(4.25), Inch(2.5), "negative");

    // The extra gap is added once, to the gap row and the rows below it: index 6 is row 3, at 0.5
    // + 3 * 2 + 0.25 = 6.75.
    layout.m_gapRow = 3;
    layout.m_extraGap = Inch(0.25);
    EXPECT_EQ(layout.GetCellRect(4).top, Inch(4.5)) << "row 2 stays";
    EXPECT_EQ(layout.GetCellRect(6).top, Inch(6.75)) << "row 3 moves down";
    EXPECT_EQ(layout.GetCellRect(9).bottom, Inch(10.75));

    // With no columns an index can't be divided into row and column; the answer is a cell-sized
    // rectangle at 0, 0, without the grid's origin.
    layout.m_columns = 0;
    ExpectRect(layout.GetCellRect(3), 0, 0, Inch(4), Inch(2), "empty grid");
}

TEST(LabelSheetLayout, MarginRecomputation)
{
    struct Case {
        WORD mode;
        double cellWidth, cellHeight;
        double requested[4];
        double minimum[4];
        double effective[4];
    };
    // Sides run left, top, right, bottom. In the rows for modes 1 and 2 an opposite pair ends at
    // its larger value, and in mode 3 all four sides take the largest. A pair that fills the cell
    // or more falls back to a quarter of it per side: 0.5 + 0.5 in a width of 0.75 gives 0.1875,
    // and in the last row 0.25 + 0.25 just fills 0.5, giving 0.125.
    const Case cases[] = {
        {0, 3, 2, {0.125, 0.25, 0.375, 0.5}, {0, 0, 0, 0}, {0.125, 0.25, 0.375, 0.5}},
        {1, 3, 2, {0.125, 0.25, 0.375, 0.5}, {0, 0, 0, 0}, {0.375, 0.5, 0.375, 0.5}},
        {2, 3, 2, {0.5, 0.25, 0.125, 0}, {0, 0, 0, 0}, {0.5, 0.25, 0.5, 0.25}},
        {3, 3, 2, {0.125, 0.25, 0.375, 0.5}, {0, 0, 0, 0}, {0.5, 0.5, 0.5, 0.5}},
        {0, 3, 2, {0.125, 0.125, 0.125, 0.125}, {0.25, 0, 0, 0.5}, {0.25, 0.125, 0.125, 0.5}},
        {0, 0.75, 2, {0.5, 0, 0.5, 0}, {0, 0, 0, 0}, {0.1875, 0, 0.1875, 0}},  // no room: a quarter each
        {3, 3, 0.5, {0.25, 0, 0, 0}, {0, 0, 0, 0}, {0.25, 0.125, 0.25, 0.125}},
    };
    for (const Case& c : cases) {
        CLabelSheetLayout layout;
        layout.InitGrid(Inch(8.5), Inch(11), Inch(c.cellWidth), Inch(c.cellHeight), 1, 1, 0, 0, 0, 0);
        for (int i = 0; i < 4; ++i)
            layout.m_minimum[i] = Inch(c.minimum[i]);
        LONG requested[4];
        for (int i = 0; i < 4; ++i)
            requested[i] = Inch(c.requested[i]);
        // Minimums and mode are in place before SetMargins, since the effective margins are read
        // right after it and depend on all three.
        layout.SetMode(c.mode, FALSE);
        layout.SetMargins(requested, TRUE);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(layout.m_effective[i], Inch(c.effective[i])) << "mode " << c.mode << " side " << i;
            // Units are cut, not rounded: 0.1875 inch is 337.5 units and counts as 337. The 0.0001
            // keeps a product that lands just under a whole number from losing a unit.
            EXPECT_EQ(layout.m_effectiveUnits[i], static_cast<LONG>(c.effective[i] * 1800 + 0.0001))
                << "mode " << c.mode << " side " << i;
        }
        EXPECT_EQ(layout.m_textWidth,
                  static_cast<LONG>((c.cellWidth - c.effective[0] - c.effective[2]) * 1800 + 0.0001));
        EXPECT_EQ(layout.m_textHeight,
                  static_cast<LONG>((c.cellHeight - c.effective[1] - c.effective[3]) * 1800 + 0.0001));
    }
}

TEST(LabelSheetLayout, SingleLabel)
{
    const LONG margins[4] = {Inch(0.5), Inch(0.25), Inch(0.125), Inch(0.25)};
    CLabelSheetLayout layout;
    // A gap left over from an earlier grid must not survive the change to a single label.
    layout.m_gapRow = 4;
    layout.InitSingleLabel(SIZE{Inch(9.5), Inch(4.125)}, SIZE{Inch(4), Inch(2)}, margins, 1, 0);
    EXPECT_EQ(layout.m_gapRow, 0);
    EXPECT_EQ(layout.m_sheetKind, 1);
    EXPECT_EQ(layout.m_sheetWidth, Inch(9.5));
    EXPECT_EQ(layout.m_secondHeight, Inch(2));
    ExpectRect(layout.GetCellRect(0), 0, 0, Inch(9.5), Inch(4.125), "the one cell");
    // The side margins stay as given, 0.5 and 0.125, and are not evened out: 8.875 inches make
    // 15975 units.
    EXPECT_EQ(layout.m_textWidth, static_cast<LONG>((9.5 - 0.625) * 1800));
}

TEST(LabelSheetLayout, WriteFailureIsReported)
{
    CByteVectorDevice inner;
    CFailingDevice device(&inner);
    device.FailWritesAfter(50);
    EXPECT_EQ(AddressLabels().Write(&device), ERRORCODE_ShortWrite);
}

}  // namespace
