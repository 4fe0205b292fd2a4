// Envelope projects: the envelope's margins where each feeding position puts it on the paper
// path (worked out here from the position's meaning), the page that follows, its default
// text size, and an envelope saved and opened again.
#include "app/core/printerinfo.h"
#include "app/document/projectdocs.h"
#include "storage/directoryrecord.h"
#include "tests/app/document/support/document_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace {

constexpr LONG kInch = 0x10000;
constexpr LONG In(double inches) { return static_cast<LONG>(inches * kInch); }
constexpr LONG Units(LONG fixed) { return static_cast<LONG>(int64_t{fixed} * 1800 / kInch); }

CLabelSheetLayout Envelope(LONG across, LONG along, const char* name = "Envelope")
{
    CLabelSheetLayout l;
    l.InitGrid(across, along, across, along, 1, 1, 0, 0, 0, 0);
    l.m_name = name;
    return l;
}

// Letter paper whose printer cannot print 0.25, 0.3, 0.35 and 0.4 inch at its edges.
CLabelSheetLayout Paper()
{
    CLabelSheetLayout p;
    const LONG margins[4] = {In(0.25), In(0.3), In(0.35), In(0.4)};
    p.InitSingleLabel(SIZE{In(8.5), In(11)}, SIZE{In(8.5), In(11)}, margins, 0, 0);
    return p;
}

struct MarginCase {
    const char* name;
    LONG across, along;  // the envelope
    WORD position;
    BOOL reverse;
    // The envelope's unprintable parts before the turn or the evening out: where the
    // position puts the envelope's sides against the printable part of the 8.5-inch path.
    double left, top, right, bottom;
};
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class EnvelopeMarginsTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(EnvelopeMarginsTest, AreTheUnprintablePartsOfTheEnvelopeWhereItIsFed)
{
    const MarginCase& c = GetParam();
    CPrinterInfo printer;  // a landscape angle of 90
    LONG got[4];
    CEnvelopeDoc::EnvelopeMargins(Envelope(c.across, c.along), Paper(), c.position, c.reverse, &printer, got);
    std::array<LONG, 4> want{In(c.left), In(c.top), In(c.right), In(c.bottom)};
    if (c.position & 1) {
        // Fed turned: the margins turn with the page, a quarter turn to the left.
        want = {want[3], want[0], want[1], want[2]};
    } else {
        // Printed landscape the envelope can be either way up: each pair the larger.
        want[0] = want[2] = std::max(want[0], want[2]);
        want[1] = want[3] = std::max(want[1], want[3]);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[size_t(i)], 2) << "margin " << i;
}

// A 9 by 12 inch catalog envelope is half an inch wider than the path; a #10 (4 1/8 inch
// across) far narrower; fed turned, the 12 or 9 1/2 inch length goes across.
INSTANTIATE_TEST_SUITE_P(
    Positions, EnvelopeMarginsTest,
    ::testing::Values(
        // Bit 4 set: left is the path's left. The part past the right printable edge is
        // unprintable: 9 - 8.5 + 0.35.
        MarginCase{"wide_left", In(9), In(12), 0x10, FALSE, 0.25, 0.3, 0.85, 0.4},
        // Centred: half the overhang on each side.
        MarginCase{"wide_centre", In(9), In(12), 0x12, FALSE, 0.5, 0.3, 0.6, 0.4},
        MarginCase{"wide_right", In(9), In(12), 0x14, FALSE, 0.75, 0.3, 0.35, 0.4},
        // Bit 4 clear: the sides are the other way round, left is the path's right.
        MarginCase{"wide_left_mirrored", In(9), In(12), 0x00, FALSE, 0.75, 0.3, 0.35, 0.4},
        // Landscape upside down mirrors once more.
        MarginCase{"wide_left_reversed", In(9), In(12), 0x10, TRUE, 0.75, 0.3, 0.35, 0.4},
        // A narrow envelope at one side reaches nowhere near the other edge: no margin there.
        MarginCase{"narrow_left", In(4.125), In(9.5), 0x10, FALSE, 0.25, 0.3, 0, 0.4},
        MarginCase{"narrow_centre", In(4.125), In(9.5), 0x12, FALSE, 0, 0.3, 0, 0.4},
        // Position value 3: no side margins at all.
        MarginCase{"no_position", In(9), In(12), 0x16, FALSE, 0, 0.3, 0, 0.4},
        // Fed turned, the length goes across: 12 - 8.5 past the path.
        MarginCase{"turned_left", In(9), In(12), 0x11, FALSE, 0.25, 0.3, 3.85, 0.4},
        MarginCase{"turned_centre", In(9), In(12), 0x13, FALSE, 2.0, 0.3, 2.1, 0.4},
        // Reverse landscape does not mirror a turned envelope (it prints portrait).
        MarginCase{"turned_right_reverse_ignored", In(4.125), In(9.5), 0x15, TRUE, 1.25, 0.3, 0.35, 0.4},
        MarginCase{"turned_short_left", In(6), In(6), 0x11, FALSE, 0.25, 0.3, 0, 0.4}),
    [](const ::testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

class EnvelopeDocTest : public DocumentTest {
protected:
    std::unique_ptr<COrvDoc> NewEnvelope(const CLabelSheetLayout& envelope, WORD position)
    {
        printer.m_envelopePosition = int16_t(position);
        GetDocumentContext().printerInfo[0] = &printer;
        GetDocumentContext().printerInfo[1] = &printer;
        settings.m_sheetLayout = envelope;
        return NewDocument(PROJECT_ENVELOPE, 1);
    }
    CPrinterInfo printer;
};

// The page is what can be printed of the envelope: laid landscape unless fed turned.
TEST_F(EnvelopeDocTest, ThePageIsThePrintablePartOfTheEnvelopeAsItIsPrinted)
{
    // The fixture's paper has quarter-inch borders. A #10 envelope, centred: its sides are
    // far inside the path's printable part, so only the top and bottom borders are left.
    auto doc = NewEnvelope(Envelope(In(4.125), In(9.5), "#10"), 0x12);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetPrinterIndex(), 1);
    RECT page;
    doc->GetPageBounds(&page);
    EXPECT_EQ(page.right, Units(In(9.5) - 2 * In(0.25)));
    EXPECT_EQ(page.bottom, Units(In(4.125)));

    // Fed turned the page is portrait: the 9.5 inches go across the path, 1 inch past it.
    auto turned = NewEnvelope(Envelope(In(4.125), In(9.5), "#10"), 0x11);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->GetPrinterIndex(), 0);
    turned->GetPageBounds(&page);
    // Turned margins: left = bottom 0.25, top = left 0.25, right = top 0.25, bottom = right 1.25.
    EXPECT_EQ(page.right, Units(In(4.125) - In(0.25) - In(0.25)));
    EXPECT_EQ(page.bottom, Units(In(9.5) - In(0.25) - In(1.25)));
}

// A twenty-fifth of the smaller side of what can be printed.
TEST_F(EnvelopeDocTest, TheDefaultTextSizeFollowsTheSmallerSide)
{
    struct Case {
        LONG across, along;
        int16_t points;
    } cases[] = {
        {In(4.125), In(9.5), 11},  // 297 points / 25 (its sides are inside the path)
        {In(9), In(12), 23},       // 8 inches printable across: 576 / 25
        {In(2.5), In(4), 8},       // 180 points: at least 8
    };
    for (const Case& c : cases) {
        auto doc = NewEnvelope(Envelope(c.across, c.along), 0x12);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->GetDefaultTextSize(36), c.points) << c.across;
    }
}

TEST_F(EnvelopeDocTest, ASavedEnvelopeOpensWithItsSizeAndPage)
{
    auto doc = NewEnvelope(Envelope(In(4.125), In(9.5), "Business envelope (#10)"), 0x12);
    ASSERT_TRUE(doc);
    RECT before;
    doc->GetPageBounds(&before);
    const std::string path = "P:\\USER001\\PROJECTS\\ENV.ORV";
    ASSERT_TRUE(doc->DoSave(path.c_str(), TRUE));
    doc.reset();
    auto again = OpenDocument(DosPathToHost(path), PROJECT_ENVELOPE);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetProjectInfo().m_type, PROJECT_ENVELOPE);
    ASSERT_TRUE(again->GetDirectory());
    const CLabelSheetLayout* sheet = again->GetDirectory()->GetLabelSheetLayout();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(std::string(sheet->m_name), "Business envelope (#10)");
    EXPECT_EQ(sheet->m_sheetWidth, In(4.125));
    RECT after;
    again->GetPageBounds(&after);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
}

}  // namespace
