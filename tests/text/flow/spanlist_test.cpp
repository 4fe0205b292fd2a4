/*
 * Checks how a list of signed deltas keeps its nodes, and which horizontal spans of a band stay
 * free beside a wrap outline. The parameterized test builds a frame, lets the case draw its
 * outline into the frame's wrap path, and compares the computed spans with the expected left and
 * right pairs. Outlines are drawn in 16.16 inches, while frames, bands and spans use 1800 units
 * per inch, so an edge at 2 inches is expected at 3600.
 */
#include "text/flow/spanlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "pageobjects/path.h"
#include "tests/text/support/text_document.h"

namespace {

constexpr LONG kInch = 0x10000;

// Nodes come out sorted by x whatever the order of adding. The +1 and -1 at x 5 sum to zero, so
// that node goes and only 2 and 9 remain.
TEST(SpanList, DeltasAtOneXMergeAndCancel)
{
    CSpanList list;
    list.AddDelta(5, 1);
    list.AddDelta(2, -1);
    list.AddDelta(9, 2);
    list.AddDelta(5, -1);
    ASSERT_EQ(list.Nodes().size(), 2u);
    EXPECT_EQ(list.Nodes()[0].m_x, 2);
    EXPECT_EQ(list.Nodes()[1].m_x, 9);
    EXPECT_EQ(list.Nodes()[1].m_delta, 2);
}

// A rectangle outline from (l, t) to (r, b) in inches, corners in the order given by the
// direction, with or without the first point repeated before the close.
void Rectangle(CPathObject& path, LONG l, LONG t, LONG r, LONG b, bool clockwise, bool repeatFirst)
{
    const POINT corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    // Both directions start at corner 0, so the repeated first point is (l, t) either way.
    const int order[2][4] = {{0, 3, 2, 1}, {0, 1, 2, 3}};
    for (int i = 0; i < 4; ++i) {
        const POINT p = corners[order[clockwise][i]];
        if (i == 0)
            path.MoveTo(p.x, p.y);
        else
            path.LineTo(p.x, p.y);
    }
    if (repeatFirst)
        path.LineTo(l, t);
    path.AddClose();
    path.AddEnd();
}

struct RunaroundCase {
    const char* name;
    std::function<void(CPathObject&)> outline;
    WORD mirror;
    LONG bandTop, bandBottom;  // document units
    std::vector<std::pair<LONG, LONG>> spans;
};

void PrintTo(const RunaroundCase& c, std::ostream* os) { *os << c.name; }

class Runaround : public ::testing::TestWithParam<RunaroundCase> {};

// A frame 10 inches wide at the page's top-left corner; objects 2 to 4 inches across.
TEST_P(Runaround, FreeSpansOfTheBand)
{
    const RunaroundCase& c = GetParam();
    TextDocument doc;
    CFrameRecord frame(0, doc.db.get(), CFrameRecordBase::kType, nullptr, 0);
    frame.m_rect = RECT{0, 0, 18000, 18000};
    frame.m_mirror = c.mirror;
    // The case without an outline holds an empty std::function, and calling that would throw.
    if (c.outline)
        c.outline(frame.m_wrap);
    std::vector<Span> spans;
    ComputeRunaroundSpans(frame, 0, c.bandTop, 18000, c.bandBottom, TRUE, spans);
    std::vector<std::pair<LONG, LONG>> got;
    for (const Span& s : spans) {
        got.emplace_back(s.m_left, s.m_right);
        EXPECT_EQ(s.m_remaining, s.m_right - s.m_left);
        EXPECT_EQ(s.m_firstRun, -1);
    }
    EXPECT_EQ(got, c.spans);
}

// The flags are captured by value because the returned function runs after this call has ended.
const auto kBox = [](bool clockwise, bool repeat) {
    return [=](CPathObject& p) { Rectangle(p, 2 * kInch, 1 * kInch, 4 * kInch, 3 * kInch, clockwise, repeat); };
};

// The box covers 3600 to 7200 across and 1800 to 5400 down. A band that it only partly overlaps,
// such as 4500 to 6300, loses the box's full width, while the band 0 to 1800 merely touches its
// top and stays whole. Mirroring takes each x from 18000: 7200 becomes 10800 and 3600 becomes
// 14400.
INSTANTIATE_TEST_SUITE_P(
    Outlines, Runaround,
    ::testing::Values(
        RunaroundCase{"NoOutline", nullptr, 0, 2700, 3600, {{0, 18000}}},
        RunaroundCase{"BoxAcrossTheBand", kBox(true, false), 0, 2700, 3600, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BoxTheOtherWay", kBox(false, false), 0, 2700, 3600, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BoxWithItsStartRepeated", kBox(true, true), 0, 2700, 3600, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BoxBottomDipsIntoTheBand", kBox(true, false), 0, 4500, 6300, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BoxBottomDipsTheOtherWay", kBox(false, false), 0, 4500, 6300, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BoxTopRisesIntoTheBand", kBox(false, true), 0, 900, 2700, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BoxInsideATallBand", kBox(true, false), 0, 900, 9000, {{0, 3600}, {7200, 18000}}},
        RunaroundCase{"BandAboveTheBox", kBox(true, false), 0, 0, 1800, {{0, 18000}}},
        RunaroundCase{"ObjectOverTheWholeWidth",
                      [](CPathObject& p) { Rectangle(p, -kInch, kInch, 11 * kInch, 3 * kInch, true, false); }, 0, 2700,
                      3600, {}},
        RunaroundCase{"MirroredFrameSeesThePageSpansMirrored", kBox(true, false), 4, 2700, 3600,
                      {{0, 10800}, {14400, 18000}}}),
    [](const ::testing::TestParamInfo<RunaroundCase>& info) { return std::string(info.param.name); });

}  // namespace
