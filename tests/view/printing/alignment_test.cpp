#include "view/printing/alignmentdialog.h"

#include "app/core/printerinfo.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr LONG kQuarter = 0x4000, kEighth = 0x2000;

// Letter paper with quarter-inch unprintable borders and margins, for one orientation.
CPrinterInfo Letter(int16_t index)
{
    CPrinterInfo p;
    p.m_index = index;
    p.m_paperSize[0] = 0x88000;
    p.m_paperSize[1] = 0xB0000;
    for (int i = 0; i < 4; ++i)
        p.m_physicalMargins[i] = p.m_margins[i] = kQuarter;
    p.m_landscapeAngle = 90;
    return p;
}

TEST(PrinterAlignment, ALineMeasuredOffTheMiddleBecomesTheOffset)
{
    CPrinterInfo p = Letter(0);
    AlignmentValues v = LoadAlignment(p);
    EXPECT_DOUBLE_EQ(v.across, 4.25);
    EXPECT_DOUBLE_EQ(v.down, 5.5);
    // The vertical line landed at 4.5 inches: the image moves a quarter inch left.
    v.across = 4.5;
    ASSERT_TRUE(StoreAlignment(p, v));
    EXPECT_EQ(p.m_offsets[0], -kQuarter);
    EXPECT_EQ(p.m_offsets[1], 0);
    // Read back, the dialog shows what was typed.
    EXPECT_DOUBLE_EQ(LoadAlignment(p).across, 4.5);
    // A wider left margin is kept as typed.
    v.left = 0.375;
    ASSERT_TRUE(StoreAlignment(p, v));
    EXPECT_EQ(p.m_margins[0], kQuarter + kEighth);
}

TEST(PrinterAlignment, ResetGivesNoOffsetAndTheUnprintableBorders)
{
    CPrinterInfo p = Letter(0);
    p.m_offsets[0] = 1234;
    p.m_margins[2] = kQuarter * 2;
    ASSERT_TRUE(StoreAlignment(p, ResetAlignment(p)));
    EXPECT_EQ(p.m_offsets[0], 0);
    EXPECT_EQ(p.m_offsets[1], 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.m_margins[i], p.m_physicalMargins[i]) << i;
}

struct Refused {
    const char* name;
    AlignmentValues values;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }
class AlignmentRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(AlignmentRefused, ValuesThatDoNotFitThePaperChangeNothing)
{
    CPrinterInfo p = Letter(0);
    const CPrinterInfo before = p;
    EXPECT_FALSE(StoreAlignment(p, GetParam().values));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.m_margins[i], before.m_margins[i]);
    EXPECT_EQ(p.m_offsets[0], before.m_offsets[0]);
}

INSTANTIATE_TEST_SUITE_P(Letter, AlignmentRefused,
                         ::testing::Values(Refused{"MarginsWiderThanThePaper", {5, 0.25, 4, 0.25, 4.25, 5.5}},
                                           Refused{"MarginsTallerThanThePaper", {0.25, 6, 0.25, 6, 4.25, 5.5}},
                                           Refused{"LineLeftOfTheMargin", {1, 0.25, 0.25, 0.25, 0.5, 5.5}},
                                           Refused{"LineBelowTheBottomMargin", {0.25, 0.25, 0.25, 1, 4.25, 10.5}}));

TEST(PrinterAlignment, LandscapeValuesAreTurnedAndStoredBack)
{
    CPrinterInfo p = Letter(1);
    // Portrait-terms margins of a landscape printer at 90 degrees: left, top, right, bottom.
    p.m_margins[0] = kQuarter, p.m_margins[1] = kQuarter * 2, p.m_margins[2] = kQuarter * 3, p.m_margins[3] = kQuarter * 4;
    const AlignmentValues v = LoadAlignment(p);
    // Turned (bottom, left, top, right) and the paper lies on its side.
    EXPECT_DOUBLE_EQ(v.left, 1.0);
    EXPECT_DOUBLE_EQ(v.top, 0.25);
    EXPECT_DOUBLE_EQ(v.right, 0.5);
    EXPECT_DOUBLE_EQ(v.bottom, 0.75);
    EXPECT_DOUBLE_EQ(v.across, 1.0 - 0.25 + 5.5);
    ASSERT_TRUE(StoreAlignment(p, v));
    EXPECT_EQ(p.m_margins[0], kQuarter);
    EXPECT_EQ(p.m_margins[1], kQuarter * 2);
    EXPECT_EQ(p.m_margins[2], kQuarter * 3);
    EXPECT_EQ(p.m_margins[3], kQuarter * 4);
    EXPECT_EQ(p.m_offsets[0], 0);
    EXPECT_EQ(p.m_offsets[1], 0);
}

}  // namespace
