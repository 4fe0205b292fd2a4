#include "text/flow/textflow.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/stylerecord.h"

namespace {

// 12-point characters: advance 120, ascent 240, descent 60, line height 300.
constexpr LONG kAdvance = 120;

void ParagraphAlignment(Story& story, LONG paragraph, int16_t alignment)
{
    CTextStyle style(story.doc.db.get());
    MakeAllMixed(style);
    style.m_alignment = alignment;
    story.text->ApplyParagraphStyle(paragraph, paragraph, style);
}

void CharacterSize(Story& story, LONG first, LONG last, LONG points)
{
    CTextStyle style(story.doc.db.get());
    MakeAllMixed(style);
    style.m_size = style.m_nominalSize = points << 16;
    ASSERT_GE(story.text->ApplyCharStyle(first, last, style), 0);
}

void Tabs(Story& story, std::vector<TabStop> stops, LONG interval)
{
    CTabStopList tabs;
    for (const TabStop& stop : stops)
        ASSERT_EQ(tabs.AddTab(stop), 0);
    tabs.m_interval = interval;
    ASSERT_EQ(story.text->SetParagraphTabs(0, story.text->GetParagraphCount() - 1, tabs, FALSE), 0);
}

TabStop Stop(int16_t kind, LONG inches16, WORD alignChar = '.')
{
    TabStop stop;
    stop.m_kind = kind;
    stop.m_position = inches16;
    stop.m_alignChar = alignChar;
    return stop;
}

struct LineCase {
    const char* name;
    std::string text;
    LONG width;
    int16_t alignment;
    std::string shape;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineLayout : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineLayout, WordsOfEachLine)
{
    const LineCase& c = GetParam();
    Story story;
    story.AddFrame(RECT{0, 0, c.width, 6000});
    Insert(story.text, 0, c.text);
    ParagraphAlignment(story, 0, c.alignment);
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(story.Shape(story.frames[0]), c.shape);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineLayout,
    ::testing::Values(
        // "cccc" does not fit the 300 left after the second space: the whole word moves on.
        LineCase{"WordThatDoesNotFitMovesWhole", "aaaa bbbb cccc", 1500, 0,
                 "0:4@0+480 1:1@480+120 0:4@600+480 1:1@1080+120 | 0:4@0+480 4:0@480+0"},
        // Twelve characters fit 1500; the rest starts the next line.
        LineCase{"LongWordIsCutWhereItStopsFitting", "aaaaaaaaaaaaaaaaaaaa", 1500, 0,
                 "0:12@0+1440 | 0:8@0+960 4:0@960+0"},
        // The spaces run hangs over the edge and the next word starts the next line.
        LineCase{"SpacesHangOverTheEdge", "aaaaaaaaaaaa   b", 1500, 0, "0:12@0+1440 1:1@1440+120 | 1:2@0+240 0:1@240+120 4:0@360+0"},
        // Right: remaining 780 plus the trailing space; centre: half of that. The empty paragraph after
        // them is left-aligned.
        LineCase{"RightAlignedIgnoresTrailingSpaces", "ab cd \n", 1500, 2,
                 "0:2@900+240 1:1@1140+120 0:2@1260+240 1:1@1500+120 3:1@1620+0 | 4:0@0+0"},
        LineCase{"CentredIgnoresTrailingSpaces", "ab cd \n", 1500, 1,
                 "0:2@450+240 1:1@690+120 0:2@810+240 1:1@1050+120 3:1@1170+0 | 4:0@0+0"},
        // Leading spaces are centred with the line, half of them hanging before the ink's
        // centred place: (1020 remaining + 240 leading) / 2 - 240 = 390.
        LineCase{"CentredLineKeepsItsLeadingSpaces", "  ab", 1500, 1, "1:2@390+240 0:2@630+240 4:0@870+0"},
        // Justified: 60 left and the trailing 120 shared by six gaps of 30; the last line stays left.
        LineCase{"JustifiedSharesTheRestButNotOnTheLastLine", "aa bb cc dd ee", 1500, 3,
                 "0:2@0+240 1:1@270+120 0:2@420+240 1:1@690+120 0:2@840+240 1:1@1110+120 0:2@1260+240 1:1@1500+120 | "
                 "0:2@0+240 4:0@240+0"},
        LineCase{"JustifiedLineOfTwoRunsStaysLeft", "aaaaaaaaaaaa b", 1500, 3, "0:12@0+1440 1:1@1440+120 | 0:1@0+120 4:0@120+0"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

struct TabCase {
    const char* name;
    std::string text;
    std::vector<TabStop> stops;
    LONG interval;
    std::string shape;
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class TabLayout : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabLayout, WordsOfTheLine)
{
    const TabCase& c = GetParam();
    Story story;
    story.AddFrame(RECT{0, 0, 18000, 6000});
    Insert(story.text, 0, c.text);
    Tabs(story, c.stops, c.interval);
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(story.Shape(story.frames[0]), c.shape);
}

constexpr LONG kTwoInches = 0x20000;  // 3600 units

INSTANTIATE_TEST_SUITE_P(
    Cases, TabLayout,
    ::testing::Values(
        TabCase{"LeftTab", "a\tb", {Stop(0, kTwoInches)}, 0, "0:1@0+120 2:1@120+3480 0:1@3600+120 4:0@3720+0"},
        // The text's right edge stays on the stop.
        TabCase{"RightTab", "\tab", {Stop(2, kTwoInches)}, 0, "2:1@0+3360 0:2@3360+240 4:0@3600+0"},
        TabCase{"CentreTab", "\tabcd", {Stop(1, kTwoInches)}, 0, "2:1@0+3360 0:4@3360+480 4:0@3840+0"},
        // The middle of the period (3540 + 60) on the stop.
        TabCase{"DecimalTab", "\t12.5", {Stop(3, kTwoInches)}, 0, "2:1@0+3300 0:4@3300+480 4:0@3780+0"},
        TabCase{"DecimalTabOnAComma", "\t1,25", {Stop(3, kTwoInches, ',')}, 0, "2:1@0+3420 0:4@3420+480 4:0@3900+0"},
        // Text wider than the gap grows to the right from the tab's start.
        TabCase{"RightTabNarrowerThanItsText", "\tabcd", {Stop(2, 0x1999)}, 0, "2:1@0+0 0:4@0+480 4:0@480+0"},
        // Right tab followed by two words: both end on the stop.
        TabCase{"RightTabOverTwoWords", "\tab cd", {Stop(2, kTwoInches)}, 0,
                "2:1@0+3000 0:2@3000+240 1:1@3240+120 0:2@3360+240 4:0@3600+0"},
        // Each tab aligns only the text up to the next tab.
        TabCase{"CentreThenRightTab", "\tab\tcd", {Stop(1, kTwoInches), Stop(2, 2 * kTwoInches)}, 0,
                "2:1@0+3480 0:2@3480+240 2:1@3720+3240 0:2@6960+240 4:0@7200+0"},
        TabCase{"RepeatingDefaultInterval", "a\tb", {}, 0x8000, "0:1@0+120 2:1@120+780 0:1@900+120 4:0@1020+0"},
        // Past the only stop and with no default interval the tab has no width.
        TabCase{"PastEveryStop", "a\t\tb", {Stop(0, 0x10000)}, 0, "0:1@0+120 2:1@120+1680 2:1@1800+0 0:1@1800+120 4:0@1920+0"},
        // A tab of no width leaves the paragraph end first in its span on a line of two runs: the
        // line goes on with the next paragraph. Alone on its line a paragraph end ends it.
        TabCase{"ParagraphEndFirstInItsSpanAfterARunGoesOn", "\t\nab\n\ncd", {}, 0,
                "2:1@0+0 3:1@0+0 0:2@0+240 3:1@240+0 | 3:1@0+0 | 0:2@0+240 4:0@240+0"}),
    [](const ::testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST(TextFlow, EmptyTextHasOneLineHoldingTheEndOfText)
{
    Story story;
    story.AddFrame(RECT{0, 0, 1500, 3000});
    ASSERT_EQ(story.Flow(), 0);
    const std::vector<LineEntry> lines = story.Lines(story.frames[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_baseline, 240);
    EXPECT_EQ(lines[0].m_ascent, 240);
    EXPECT_EQ(lines[0].m_descent, 60);
    EXPECT_EQ(story.Shape(story.frames[0]), "4:0@0+0");
}

TEST(TextFlow, LargerCharacterRestartsTheLineOnALowerBaseline)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 3000});
    Insert(story.text, 0, "aa B cc\ndd");
    CharacterSize(story, 3, 4, 24);
    ASSERT_EQ(story.Flow(), 0);
    const std::vector<LineEntry> lines = story.Lines(story.frames[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].m_baseline, 480);
    EXPECT_EQ(lines[0].m_ascent, 480);
    EXPECT_EQ(lines[0].m_descent, 120);
    EXPECT_EQ(lines[1].m_baseline, 480 + 120 + 240);
    EXPECT_EQ(story.Shape(story.frames[0]), "0:2@0+240 1:1@240+120 0:1@360+240 1:1@600+120 0:2@720+240 3:1@960+0 | "
                                            "0:2@0+240 4:0@240+0");
}

TEST(TextFlow, AutoWidthFrameBreaksOnlyAtParagraphEnds)
{
    Story story;
    story.AddFrame(RECT{0, 0, 600, 3000});
    CFrameRecord* frame = story.Frame(story.frames[0]);
    frame->m_flags = 0x02;
    ReleaseRecord(frame, TRUE);
    Insert(story.text, 0, "aaaa bbbb cccc\ndd");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(story.Shape(story.frames[0]),
              "0:4@0+480 1:1@480+120 0:4@600+480 1:1@1080+120 0:4@1200+480 3:1@1680+0 | 0:2@0+240 4:0@240+0");
}

TEST(TextFlow, KeepingBreaksGivesEachLineItsStoredNumberOfWords)
{
    Story story;
    story.AddFrame(RECT{0, 0, 900, 6000});
    Insert(story.text, 0, "aaaa bbbb cccc dddd");
    ASSERT_EQ(story.Flow(0, -1, 0, CTextFlow::FixedWidth, 1500), 0);
    const std::string measured = story.Shape(story.frames[0]);
    EXPECT_EQ(measured, "0:4@0+480 1:1@480+120 0:4@600+480 1:1@1080+120 | 0:4@0+480 1:1@480+120 0:4@600+480 4:0@1080+0");
    // In the frame's own 900 the same words stay together, running past its right edge.
    ASSERT_EQ(story.Flow(0, -1, 0, CTextFlow::KeepBreaks), 0);
    EXPECT_EQ(story.Shape(story.frames[0]), measured);
    ASSERT_EQ(story.Flow(0, -1), 0);
    EXPECT_EQ(story.Lines(story.frames[0]).size(), 4u);
}

TEST(TextFlow, TextRunsThroughColumnsAndFramesAndGoesOnBelowTheLast)
{
    Story story;
    // Two columns of 1500 holding two lines each, then a frame of two lines.
    const LONG first = story.AddFrame(RECT{0, 0, 3000, 600}, 2, 0);
    const LONG second = story.AddFrame(RECT{5000, 0, 6500, 600});
    Insert(story.text, 0, "l1\nl2\nl3\nl4\nl5\nl6\nl7");
    ASSERT_EQ(story.Flow(), 0);
    const std::vector<LineEntry> lines = story.Lines(first);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].m_column, 1);
    EXPECT_EQ(lines[2].m_lineInColumn, 0);
    EXPECT_EQ(lines[2].m_baseline, 240);
    EXPECT_EQ(story.Shape(first), "0:2@0+240 3:1@240+0 | 0:2@0+240 3:1@240+0 | 0:2@1500+240 3:1@1740+0 | 0:2@1500+240 3:1@1740+0");
    CFrameRecord* frame = story.Frame(second);
    EXPECT_EQ(frame->m_firstChar.m_position, 12);
    EXPECT_EQ(frame->m_firstChar.m_paragraph, 4);
    EXPECT_EQ(frame->m_firstChar.m_offset, 0);
    ReleaseRecord(frame);
    // The third line lies below the last frame's bottom.
    const std::vector<LineEntry> rest = story.Lines(second);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[2].m_baseline, 840);

    // Deleting all text empties every frame after the one that now holds the end.
    ASSERT_EQ(story.Erase(0, story.text->GetLength()), 0);
    frame = story.Frame(second);
    EXPECT_EQ(frame->m_firstChar.m_position, -1);
    EXPECT_EQ(frame->GetLineCount(), 0);
    EXPECT_EQ(frame->GetWordCount(), 0);
    ReleaseRecord(frame);
    EXPECT_EQ(story.Shape(first), "4:0@0+0");
}

TEST(TextFlow, CentredFrameMovesEveryLineWhenOneIsAdded)
{
    Story story;
    story.AddFrame(RECT{0, 0, 1500, 3000});
    CFrameRecord* frame = story.Frame(story.frames[0]);
    frame->m_verticalAlign = 1;
    ReleaseRecord(frame, TRUE);
    Insert(story.text, 0, "ab");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(story.Lines(story.frames[0])[0].m_baseline, (3000 - 300) / 2 + 240);
    ASSERT_EQ(story.Type(2, "\ncd"), 0);
    const std::vector<LineEntry> lines = story.Lines(story.frames[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].m_baseline, (3000 - 600) / 2 + 240);
    EXPECT_EQ(lines[1].m_baseline, (3000 - 600) / 2 + 540);
}

// Where the first line of a frame sits: below the space before of the paragraph it starts, and
// in centred and bottom-aligned frames as low as the column's content allows, but never above
// that space. 12-point lines: ascent 240, 300 high; 0x4000 of space before is 450 units.
struct VerticalCase {
    const char* name;
    int16_t align;
    LONG height;          // of the first frame
    BOOL linked;          // a second frame follows
    LONG spaceBefore;     // of the last paragraph
    const char* text;
    size_t frame;         // the frame whose first line is looked at
    LONG firstBaseline;
};

void PrintTo(const VerticalCase& c, std::ostream* os) { *os << c.name; }

class VerticalPlacement : public ::testing::TestWithParam<VerticalCase> {};

TEST_P(VerticalPlacement, FirstBaselineOfTheFrame)
{
    const VerticalCase& c = GetParam();
    Story story;
    story.AddFrame(RECT{0, 0, 1500, c.height});
    if (c.linked)
        story.AddFrame(RECT{0, 6000, 1500, 9000});
    for (LONG number : story.frames) {
        CFrameRecord* frame = story.Frame(number);
        frame->m_verticalAlign = c.align;
        ReleaseRecord(frame, TRUE);
    }
    Insert(story.text, 0, c.text);
    CTextStyle style(story.doc.db.get());
    MakeAllMixed(style);
    style.m_spaceBefore = c.spaceBefore;
    const LONG last = story.text->GetParagraphCount() - 1;
    story.text->ApplyParagraphStyle(last, last, style);
    ASSERT_EQ(story.Flow(), 0);
    const std::vector<LineEntry> lines = story.Lines(story.frames[c.frame]);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].m_baseline, c.firstBaseline);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerticalPlacement,
    ::testing::Values(VerticalCase{"TopAlignedStartsBelowTheSpaceBefore", 0, 3000, TRUE, 0x4000, "ab", 0, 450 + 240},
                      // Two lines of 600: the rest of 2400 goes above them.
                      VerticalCase{"BottomAlignedEndsAtTheFramesBottom", 2, 3000, TRUE, 0, "ab\ncd", 0, 2400 + 240},
                      VerticalCase{"CentredTakesHalfTheRest", 1, 3000, TRUE, 0, "ab\ncd", 0, 1200 + 240},
                      // 750 of line and space in a last frame of 600: the space before stays.
                      VerticalCase{"BottomAlignedTextTallerThanItsFrameKeepsTheSpaceBefore", 2, 600, FALSE, 0x4000, "ab", 0,
                                   450 + 240},
                      // "cd" does not fit the first frame and starts the second below its space.
                      VerticalCase{"ParagraphStartingTheNextFrameKeepsItsSpaceBefore", 0, 300, TRUE, 0x4000, "ab\ncd", 1,
                                   450 + 240}),
    [](const ::testing::TestParamInfo<VerticalCase>& info) { return std::string(info.param.name); });

// A line added or taken away in the chain's last frame moves the lines after it whole, in
// place, with their places in the column, instead of laying them out again; what is left
// equals a layout from scratch, and both where the moved lines were and where they are now are
// drawn again.
TEST(TextFlow, LinesAfterALineAddedOrRemovedMoveWhole)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 90000});
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "aaa bbb ccc ddd\n";
    Insert(story.text, 0, text);
    ASSERT_EQ(story.Flow(), 0);
    const LONG before = static_cast<LONG>(story.Lines(story.frames[0]).size());
    ASSERT_EQ(story.Type(4, "\n"), 0);
    EXPECT_LE(story.linesLaid, 3);
    EXPECT_GT(story.wordsMoved, 0);
    const std::vector<LineEntry> lines = story.Lines(story.frames[0]);
    ASSERT_EQ(static_cast<LONG>(lines.size()), before + 1);
    bool erased = false, drawn = false;
    for (const FlowChange& change : story.changes) {
        erased = erased || (change.m_code == 1 && change.m_box.bottom >= lines[before - 1].m_baseline - 300);
        drawn = drawn || (change.m_code == 3 && change.m_box.bottom >= lines[before].m_baseline);
    }
    EXPECT_TRUE(erased);
    EXPECT_TRUE(drawn);
    const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
    EXPECT_EQ(laidOut, fromScratch);
    // And back up again.
    ASSERT_EQ(story.Flow(), 0);
    ASSERT_EQ(story.Erase(4, 1), 0);
    EXPECT_LE(story.linesLaid, 3);
    EXPECT_GT(story.wordsMoved, 0);
    const auto [again, scratchAgain] = story.LaidOutAndFromScratch();
    EXPECT_EQ(again, scratchAgain);
}

// A line pushed into the next frame, or pulled back from it, goes through every frame of the
// chain: the stored lines after it in each middle frame move along whole, their words kept
// where they are stored, and what is left equals a layout from scratch.
struct ChainEditCase {
    const char* name;
    LONG at;           // where the edit happens, in the text below
    const char* typed;  // typed there, or nothing to erase
    LONG erased;
    bool tallLine;  // one line of the first frame made taller first
};

void PrintTo(const ChainEditCase& c, std::ostream* out) { *out << c.name; }

class ChainEdit : public ::testing::TestWithParam<ChainEditCase> {};

TEST_P(ChainEdit, LinesMovedAlongThroughMiddleFramesEqualTheLayoutFromScratch)
{
    const ChainEditCase& c = GetParam();
    Story story;
    // Five frames of six lines of 300 each; the text fills four and a half.
    for (int i = 0; i < 5; ++i)
        story.AddFrame(RECT{0, i * 5000, 3000, i * 5000 + 1800});
    // Lines that differ, so that a line moved to another place shows other text there.
    std::string text;
    for (int i = 0; i < 27; ++i)
        text += std::string(3, static_cast<char>('a' + i % 26)) + " bbb ccc ddd\n";
    Insert(story.text, 0, text);
    if (c.tallLine) {
        CTextStyle large(story.doc.db.get());
        MakeAllMixed(large);
        large.m_size = large.m_nominalSize = 18 << 16;
        ASSERT_GE(story.text->ApplyCharStyle(16, 19, large), 0);
    }
    ASSERT_EQ(story.Flow(), 0);
    ASSERT_FALSE(story.Lines(story.frames.back()).empty()) << "the text does not reach the last frame";
    // Each frame's lines as (baseline, the text shown on it).
    auto shown = [&] {
        std::vector<std::vector<std::pair<LONG, std::string>>> frames;
        const std::string all = TextOf(story.text);
        for (LONG number : story.frames) {
            CFrameRecord* frame = story.Frame(number);
            LONG at = frame->m_firstChar.m_position;
            ReleaseRecord(frame);
            frames.emplace_back();
            for (const LineEntry& line : story.Lines(number)) {
                frames.back().emplace_back(line.m_baseline, all.substr(static_cast<size_t>(std::max(at, LONG{0})),
                                                                       static_cast<size_t>(line.m_characters)));
                at += line.m_characters;
            }
        }
        return frames;
    };
    const auto before = shown();
    ASSERT_EQ(c.typed != nullptr ? story.Type(c.at, c.typed) : story.Erase(c.at, c.erased), 0);
    EXPECT_GT(story.wordsMoved, 0) << "no stored lines moved along";
    // Every place whose text changed is drawn again: a box of what went or of what is new covers
    // it (an empty line has nothing new to draw, only the old text to take away).
    const auto after = shown();
    for (size_t f = 0; f < after.size(); ++f)
        for (const auto& [baseline, line] : after[f]) {
            bool same = false;
            for (const auto& [was, text] : before[f])
                same = same || (was == baseline && text == line);
            if (same)
                continue;
            bool drawn = false;
            for (const FlowChange& change : story.changes)
                drawn = drawn || (change.m_frame == story.frames[f] && change.m_box.top < baseline &&
                                  change.m_box.bottom > baseline);
            EXPECT_TRUE(drawn) << "frame " << f << ": the line at " << baseline << " now shows \"" << line
                               << "\" and is not drawn again";
        }
    const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
    EXPECT_EQ(laidOut, fromScratch);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainEdit,
    ::testing::Values(ChainEditCase{"ALineEndTypedInTheFirstFramePushesALineThroughEveryFrame", 4, "\n", 0, false},
                      ChainEditCase{"TwoLineEndsPushTwoLines", 4, "\n\n", 0, false},
                      ChainEditCase{"ALineEndTypedInAMiddleFramePushesTheFramesAfterIt", 16 * 8 + 4, "\n", 0, false},
                      ChainEditCase{"ALineErasedPullsALineBackThroughEveryFrame", 0, nullptr, 16, false},
                      ChainEditCase{"ALineErasedInAMiddleFramePullsTheFramesAfterIt", 16 * 9, nullptr, 16, false},
                      ChainEditCase{"APushBelowATallerLineMovesLinesOfTwoHeights", 40, "\n", 0, true},
                      ChainEditCase{"AWordTypedThatBreaksALinePushesALine", 8, "eeeeeeeee ffffffff ", 0, false}),
    [](const ::testing::TestParamInfo<ChainEditCase>& info) { return std::string(info.param.name); });

TEST(TextFlow, WrapOutlineMakesTheLinesRunAroundTheObject)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3600, 6000});
    CFrameRecord* frame = story.Frame(story.frames[0]);
    // An object 0.5 to 1.5 inches across, 0.1 to 0.2 inch down: over the first line only.
    frame->m_wrap.MoveTo(0x8000, 0x1999);
    frame->m_wrap.LineTo(0x18000, 0x1999);
    frame->m_wrap.LineTo(0x18000, 0x3333);
    frame->m_wrap.LineTo(0x8000, 0x3333);
    frame->m_wrap.AddClose();
    frame->m_wrap.AddEnd();
    ReleaseRecord(frame, TRUE);
    Insert(story.text, 0, "aaaaaa bbbbbbb cc");
    ASSERT_EQ(story.Flow(), 0);
    // The first line has 0..900 and 2700..3600; "bbbbbbb" (840) fits the right span.
    EXPECT_EQ(story.Shape(story.frames[0]), "0:6@0+720 1:1@720+120 0:7@2700+840 1:1@3540+120 | 0:2@0+240 4:0@240+0");
}

// Lines hold edits as the editing context makes them; after each one the stored layout must
// equal a layout made from scratch.
TEST(TextFlow, IncrementalLayoutEqualsAFullLayoutAfterEveryEdit)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 1500}, 2, 0);
    story.AddFrame(RECT{0, 3000, 1800, 4500});
    story.AddFrame(RECT{0, 6000, 2400, 9000});
    std::string seed;
    for (int i = 0; i < 40; ++i)
        seed += "word" + std::to_string(i) + (i % 5 == 4 ? "\n" : " ");
    Insert(story.text, 0, seed);
    Tabs(story, {Stop(2, 0x8000), Stop(3, 0xC000)}, 0x4000);
    ParagraphAlignment(story, 1, 3);
    ParagraphAlignment(story, 2, 1);
    CharacterSize(story, 8, 12, 18);
    ASSERT_EQ(story.Flow(), 0);
    std::mt19937 random(18);
    auto pick = [&](LONG n) { return n <= 0 ? 0 : static_cast<LONG>(random() % static_cast<unsigned>(n)); };
    const char* pieces[] = {"x", " ", "\n", "\t", "longerword", "a b", "9.5"};
    for (int step = 0; step < 160; ++step) {
        const LONG length = story.text->GetLength();
        std::string what;
        const std::string before = story.Dump();
        if (pick(3) == 0 && length > 0) {
            const LONG at = pick(length);
            const LONG n = 1 + pick(std::min<LONG>(length - at, 8) - 1);
            what = "erase " + std::to_string(n) + " at " + std::to_string(at);
            ASSERT_EQ(story.Erase(at, n), 0) << what;
        } else {
            const LONG at = pick(length + 1);
            const std::string piece = pieces[pick(7)];
            what = "type '" + piece + "' at " + std::to_string(at);
            ASSERT_EQ(story.Type(at, piece), 0) << what;
        }
        const std::string incremental = story.Dump();
        if (step == 0 || step == 159) {
            // The story reaches the last frame all along.
            CFrameRecord* last = story.Frame(story.frames[2]);
            EXPECT_GT(last->m_firstChar.m_position, 0);
            ReleaseRecord(last);
        }
        ASSERT_EQ(incremental, story.FullLayout()) << "step " << step << ": " << what << "\nbefore:\n" << before;
    }
}

TEST(TextFlow, OneCharacterEditRelaysFromTheLineBeforeToTheFirstUnchangedLine)
{
    Story story;
    story.AddFrame(RECT{0, 0, 1500, 9000});
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "line" + std::to_string(i) + "\n";
    Insert(story.text, 0, text);
    ASSERT_EQ(story.Flow(), 0);
    // Line 5 starts at 30; "x" goes inside its word.
    ASSERT_EQ(story.Type(32, "x"), 0);
    EXPECT_EQ(story.linesLaid, 2);  // line 4 (backed up over) and line 5
    ASSERT_FALSE(story.changes.empty());
    for (const FlowChange& change : story.changes) {
        EXPECT_EQ(change.m_box.top, 5 * 300) << change.m_code;
        EXPECT_EQ(change.m_box.bottom, 6 * 300) << change.m_code;
    }
    // The new word is drawn where the old one was and one character further.
    EXPECT_EQ(story.changes.back().m_code, 3);
    EXPECT_EQ(story.changes.back().m_box.right, 6 * kAdvance);
}

TEST(TextFlow, TypingTheFirstWordOfALineCanPullItUp)
{
    Story story;
    story.AddFrame(RECT{0, 0, 1500, 9000});
    Insert(story.text, 0, "aaaa bbbb ccccc dd");
    ASSERT_EQ(story.Flow(), 0);
    ASSERT_EQ(story.Lines(story.frames[0]).size(), 2u);
    // "ccccc" becomes "cc": it now fits the first line.
    ASSERT_EQ(story.Erase(10, 3), 0);
    EXPECT_EQ(story.Shape(story.frames[0]),
              "0:4@0+480 1:1@480+120 0:4@600+480 1:1@1080+120 0:2@1200+240 1:1@1440+120 | 0:2@0+240 4:0@240+0");
}

TEST(TextFlow, DamagedChainsFailWithTheirCode)
{
    {
        Story story;
        const LONG a = story.AddFrame(RECT{0, 0, 1500, 300});
        const LONG b = story.AddFrame(RECT{0, 0, 1500, 300});
        Insert(story.text, 0, "l1\nl2\nl3\nl4");
        CFrameRecord* frame = story.Frame(b);
        frame->m_nextFrame = a;  // back to the start
        ReleaseRecord(frame, TRUE);
        EXPECT_EQ(story.Flow(), ERRORCODE_Unexpected);
    }
    {
        Story story;
        story.AddFrame(RECT{0, 0, 1500, 300});
        const LONG b = story.AddFrame(RECT{0, 0, 1500, 300});
        Insert(story.text, 0, "l1\nl2\nl3");
        CTextRecord* other = story.doc.NewText();
        CFrameRecord* frame = story.Frame(b);
        frame->m_textRecord = other->GetNumber();
        ReleaseRecord(frame, TRUE);
        ReleaseRecord(other, TRUE);
        EXPECT_EQ(story.Flow(), ERRORCODE_BadChain);
    }
}

TEST(TextFlow, DamagedStoredLayoutIsReplaced)
{
    Story story;
    const LONG a = story.AddFrame(RECT{0, 0, 1500, 3000});
    Insert(story.text, 0, "aaaa bbbb cccc");
    ASSERT_EQ(story.Flow(), 0);
    const std::string good = story.Dump();
    CFrameRecord* frame = story.Frame(a);
    LineEntry bad = frame->GetLine(0);
    bad.m_words = 50;  // past the word array
    frame->RemoveLines(0, 1);
    frame->InsertLines(0, &bad, 1);
    ReleaseRecord(frame, TRUE);
    ASSERT_EQ(story.Flow(5, 6), 0);
    EXPECT_EQ(story.Dump(), good);

    frame = story.Frame(a);
    frame->m_firstChar = TextPosition{400, 7, 3};  // past the text
    ReleaseRecord(frame, TRUE);
    ASSERT_EQ(story.Flow(-1, -1), 0);
    EXPECT_EQ(story.Dump(), good);
}

TEST(TextFlow, WholeTextFlowIsInstalledWithTheTextRecordTypes)
{
    Story story;
    story.AddFrame(RECT{0, 0, 1500, 3000});
    Insert(story.text, 0, "aaaa bbbb cccc");
    ASSERT_EQ(story.text->FlowWholeText(), 0);
    EXPECT_EQ(story.Lines(story.frames[0]).size(), 2u);
}

}  // namespace

namespace {

TEST(TextFlow, StoredLayoutReloadsAndFlowsAgainUnchanged)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 900}, 2, 0);
    story.AddFrame(RECT{0, 0, 1500, 900});
    Insert(story.text, 0, "one two three four five six\nseven\teight nine ten eleven twelve");
    ASSERT_EQ(story.Flow(), 0);
    const std::string laid = story.Dump();
    const LONG text = story.text->GetNumber();
    ReleaseRecord(story.text, TRUE);
    story.doc.Reopen();
    story.text = story.doc.Lock<CTextRecord>(text);
    ASSERT_NE(story.text, nullptr);
    EXPECT_EQ(story.Dump(), laid);
    ASSERT_EQ(story.Flow(0, -1), 0);
    EXPECT_EQ(story.Dump(), laid);
    EXPECT_TRUE(story.changes.empty());
}

}  // namespace

namespace {

TEST(TextFlow, TextStepsDownPastAnObjectOverTheWholeWidth)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3600, 6000});
    CFrameRecord* frame = story.Frame(story.frames[0]);
    // From left of the frame to right of it, 0.2 inch (360 units) down from its top.
    frame->m_wrap.MoveTo(-0x10000, 0);
    frame->m_wrap.LineTo(0x30000, 0);
    frame->m_wrap.LineTo(0x30000, 0x3333);
    frame->m_wrap.LineTo(-0x10000, 0x3333);
    frame->m_wrap.AddClose();
    frame->m_wrap.AddEnd();
    ReleaseRecord(frame, TRUE);
    Insert(story.text, 0, "ab");
    ASSERT_EQ(story.Flow(), 0);
    const std::vector<LineEntry> lines = story.Lines(story.frames[0]);
    ASSERT_EQ(lines.size(), 1u);
    // Tops of 0, 25, ... 350 meet the object; 375 is the first clear of it.
    EXPECT_EQ(lines[0].m_baseline, 375 + 240);
}

}  // namespace

namespace {

TEST(TextFlow, MergeReflowReportsTheChangedFieldsOnly)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 3000});
    const std::vector<WORD> codes = {'a', ' ', 0xE001, ' ', 'b', 10, 0xE002};
    ASSERT_EQ(story.text->InsertText(0, codes.data(), static_cast<LONG>(codes.size())), 0);
    ASSERT_GT(story.text->m_fieldCount, 0);
    ASSERT_EQ(story.Flow(), 0);
    auto mergeFlow = [&](std::vector<WORD> fields) {
        CTextFlow flow(story.frames[0], story.doc.db.get(), 0, -1);
        flow.m_merge = TRUE;
        flow.m_fieldCount = static_cast<LONG>(fields.size());
        flow.m_fields = fields.data();
        flow.Flow();
        EXPECT_EQ(flow.m_state, CTextFlow::Done);
        return flow.m_changes;
    };
    const std::vector<FlowChange> first = mergeFlow({0xE001});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].m_code, 3);
    EXPECT_EQ(first[0].m_box.left, 240);
    EXPECT_EQ(first[0].m_box.right, 360);
    const std::vector<FlowChange> second = mergeFlow({0xE002});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].m_box.top, 300);
    EXPECT_TRUE(mergeFlow({0xE005}).empty());
    EXPECT_EQ(story.text->ReflowMergeFields(TRUE), 0);
}

TEST(TextFlow, FieldWhoseDataChangedIsMeasuredAgainAfterAnEdit)
{
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 3000});
    const std::vector<WORD> codes = {'a', 'b', ' ', 0xE001, ' ', 'c', 'd', ' ', 'e', 'f'};
    ASSERT_EQ(story.text->InsertText(0, codes.data(), static_cast<LONG>(codes.size())), 0);
    ASSERT_EQ(story.Flow(), 0);
    // The field shows other data now; the edit before it moves it on.
    story.doc.server.m_fieldAdvance = 700;
    ASSERT_EQ(story.Type(0, "x"), 0);
    EXPECT_GT(story.wordsReused, 0);
    const std::string incremental = story.Dump();
    EXPECT_EQ(incremental, story.FullLayout());
}

TEST(TextFlow, LinkedTextGivesItsFieldCharacters)
{
    Story story;
    CTextRecord* linked = story.doc.NewText();
    const WORD field = 0xE003;
    ASSERT_EQ(linked->InsertText(0, &field, 1), 0);
    story.text->SetLinkedText(linked);  // the text keeps the lock
    std::vector<WORD> fields;
    story.text->CollectFieldCharacters(fields);
    EXPECT_EQ(fields, std::vector<WORD>{0xE003});
    story.text->SetLinkedText(nullptr);
}

}  // namespace

namespace {

struct SpacingCase {
    const char* name;
    int16_t mode;
    LONG spacing;  // mode 0: a multiplier (16.16); mode 1: points (16.16)
    LONG spaceBefore, spaceAfter;  // 16.16 inches
    std::vector<LONG> baselines;
};

void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.name; }

class LineSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(LineSpacing, BaselinesOfThreeParagraphs)
{
    const SpacingCase& c = GetParam();
    Story story;
    story.AddFrame(RECT{0, 0, 3000, 9000});
    Insert(story.text, 0, "a\nb\nc");
    CTextStyle style(story.doc.db.get());
    MakeAllMixed(style);
    style.m_spacingMode = c.mode;
    style.m_lineSpacing = c.spacing;
    style.m_spaceBefore = c.spaceBefore;
    style.m_spaceAfter = c.spaceAfter;
    story.text->ApplyParagraphStyle(0, 2, style);
    ASSERT_EQ(story.Flow(), 0);
    std::vector<LONG> baselines;
    for (const LineEntry& line : story.Lines(story.frames[0]))
        baselines.push_back(line.m_baseline);
    EXPECT_EQ(baselines, c.baselines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSpacing,
    ::testing::Values(
        SpacingCase{"Single", 0, 0x10000, 0, 0, {240, 540, 840}},
        // Twice 300 through 16.16 inches: FixedDiv(300, 1800) = 10922, doubled, back to 599.
        SpacingCase{"Double", 0, 0x20000, 0, 0, {240, 839, 1438}},
        // A multiplier of 0 still moves each line on by one point.
        SpacingCase{"MultiplierZeroStepsAPoint", 0, 0, 0, 0, {240, 265, 290}},
        // Exactly 18 points: 450 units, 112 below the baseline and 338 above.
        SpacingCase{"Exact", 1, 18 << 16, 0, 0, {338, 788, 1238}},
        // 0.05 inch before (89 units) and 0.1 after each paragraph: 269 more between them
        // (the sum converted), and the first paragraph's space before at the frame's top.
        SpacingCase{"SpaceBeforeAndAfter", 0, 0x10000, 0xCCC, 0x1999, {89 + 240, 89 + 540 + 269, 89 + 840 + 538}}),
    [](const ::testing::TestParamInfo<SpacingCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Stored lines of a centred column lie lower than the column's top: a flow that starts in the
// second column lays out from the column's top all the same.
TEST(TextFlow, EditInTheSecondColumnOfACentredFrameEqualsAFullLayout)
{
    Story story;
    const LONG first = story.AddFrame(RECT{0, 0, 3000, 1600}, 2, 0);
    const LONG second = story.AddFrame(RECT{0, 3000, 1500, 4500});
    CFrameRecord* frame = story.Frame(first);
    frame->m_verticalAlign = 1;
    ReleaseRecord(frame, TRUE);
    // Five lines in the first column, one centred in the second.
    Insert(story.text, 0, "l1\nl2\nl3\nl4\nl5\nl6");
    ASSERT_EQ(story.Flow(), 0);
    ASSERT_EQ(story.Lines(first)[5].m_baseline, (1600 - 300) / 2 + 240);
    ASSERT_EQ(story.Type(17, "\nl7\nl8\nl9\nl10\nl11"), 0);
    const std::string incremental = story.Dump();
    EXPECT_EQ(incremental, story.FullLayout());
    EXPECT_EQ(story.Lines(first).size(), 10u);
    EXPECT_EQ(story.Shape(second), "0:3@0+360 4:0@360+0");
}

// Edits after which the flow takes unchanged words from the stored entries instead of measuring
// them: the result must be the layout from scratch.
struct ReuseCase {
    const char* name;
    std::string text;
    std::vector<RECT> frames;
    BOOL decimalTab;
    LONG at;
    std::string typed;  // empty: erase
    LONG erased;
    // Every line after the edit is laid out again or moved whole (nothing converges as it
    // stood), so every unchanged word after it must come from storage.
    BOOL restRelaid;
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class Reuse : public ::testing::TestWithParam<ReuseCase> {};

// Word entries of the chain that start after the position and that the flow may take from
// storage: no tab, end of text or piece of a run cut at a line's end.
LONG ReusableWordsAfter(Story& story, LONG position)
{
    LONG count = 0;
    BOOL cut = FALSE;
    for (LONG number : story.frames) {
        CFrameRecord* frame = story.Frame(number);
        LONG at = frame->m_firstChar.m_position;
        ReleaseRecord(frame);
        for (const WordEntry& word : story.Words(number)) {
            if (at > position && word.m_kind != 2 && word.m_kind != 4 && !(word.m_flags & 0x20) && !cut)
                ++count;
            cut = (word.m_flags & 0x20) != 0;
            at += word.m_characters;
        }
    }
    return count;
}

TEST_P(Reuse, IncrementalLayoutEqualsAFullLayout)
{
    const ReuseCase& c = GetParam();
    Story story;
    for (const RECT& rect : c.frames)
        story.AddFrame(rect);
    Insert(story.text, 0, c.text);
    if (c.decimalTab)
        Tabs(story, {Stop(3, 0x10000)}, 0);
    ASSERT_EQ(story.Flow(), 0);
    LONG last = c.at;
    if (c.typed.empty()) {
        ASSERT_EQ(story.Erase(c.at, c.erased), 0);
    } else {
        ASSERT_EQ(story.Type(c.at, c.typed), 0);
        last += static_cast<LONG>(c.typed.size());
    }
    EXPECT_GT(story.wordsReused, 0);
    if (c.restRelaid) {
        EXPECT_GE(story.wordsReused + story.wordsMoved, ReusableWordsAfter(story, last));
    }
    const std::string incremental = story.Dump();
    EXPECT_EQ(incremental, story.FullLayout());
    // A flow over the whole text measures everything again, even over a stored layout.
    ASSERT_EQ(story.Flow(0, -1), 0);
    EXPECT_EQ(story.wordsReused, 0);
    EXPECT_EQ(story.Dump(), incremental);
}

// Pieces of a test text joined (adding to a literal trips a false warning of g++ at -O3).
std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (std::string_view part : parts)
        joined.append(part);
    return joined;
}

std::string Words(int count, const char* sep = " ")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(i ? sep : "") + static_cast<char>('a' + i % 26) + "bcd";
    return text;
}

// 12-point characters are 120 wide: a 1100-wide frame holds two four-letter words a line.
INSTANTIATE_TEST_SUITE_P(
    TextFlow, Reuse,
    ::testing::Values(
        ReuseCase{"WordTypedBeforeALongParagraph", Words(30), {RECT{0, 0, 1100, 9000}}, FALSE, 2, "x", 0, TRUE},
        ReuseCase{"SpacesHangAtTheNewLineEnds", Words(20, "   "), {RECT{0, 0, 1500, 9000}}, FALSE, 1, "yy", 0, FALSE},
        ReuseCase{"WordsMoveOnToTheNextFrame",
                  Words(12),
                  {RECT{0, 0, 1100, 600}, RECT{0, 1000, 1100, 9000}},
                  FALSE,
                  0,
                  "\n",
                  0,
                  TRUE},
        ReuseCase{"WordsComeBackFromTheNextFrame",
                  Cat({"\n", Words(12)}),
                  {RECT{0, 0, 1100, 600}, RECT{0, 1000, 1100, 9000}},
                  FALSE,
                  0,
                  "",
                  1,
                  FALSE},
        ReuseCase{"ShortenedWordIsMeasuredAgain",
                  Cat({Words(3), "\n", Words(3)}),
                  {RECT{0, 0, 3000, 9000}},
                  FALSE,
                  3,
                  "",
                  1,
                  FALSE},
        ReuseCase{"ShortenedWordOfTheLineBefore", Words(8), {RECT{0, 0, 1100, 9000}}, FALSE, 3, "", 1, FALSE},
        ReuseCase{"DecimalTabAlignsTakenText", "ab cd\t12.5 ef\n", {RECT{0, 0, 3000, 9000}}, TRUE, 0, "x", 0, TRUE},
        ReuseCase{"CutWordIsMeasuredAgain",
                  Cat({"ab ", std::string(30, 'w'), " cd"}),
                  {RECT{0, 0, 1100, 9000}},
                  FALSE,
                  0,
                  "x",
                  0,
                  FALSE},
        // The first word's stored entry is unchanged but no longer the whole word.
        ReuseCase{"ErasedSpaceJoinsTwoWords", Words(6), {RECT{0, 0, 3000, 9000}}, FALSE, 4, "", 1, FALSE}),
    [](const ::testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

}  // namespace
