#include "text/editing/txp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/stylerecord.h"

namespace {

std::pair<LONG, LONG> Pair(LONG a, LONG b) { return {a, b}; }

// Two linked frames of two lines of 1500 each:
//   frame A  "one two " [0, 8)        "three\n" [8, 14)
//   frame B  "four five " [14, 24)    "six seven " [24, 34)    "eight" [34, 39) below its bottom
struct EditingContext : ::testing::Test {
    Story story;
    CTxp txp{story.doc.db.get()};
    LONG a = 0, b = 0;

    void SetUp() override
    {
        a = story.AddFrame(RECT{1000, 2000, 2500, 2600});
        b = story.AddFrame(RECT{5000, 2000, 6500, 2600});
        Insert(story.text, 0, "one two three\nfour five six seven eight");
        ASSERT_EQ(story.Flow(), 0);
        ASSERT_EQ(txp_attach_record(&txp, a, story.doc.db.get(), 0, nullptr, 0), 0);
    }
    LONG Caret() const { return txp.m_caret; }
    std::pair<LONG, LONG> Selection()
    {
        LONG s = 0, e = 0;
        txp_get_selection(&txp, &s, &e);
        return {s, e};
    }
    // The stored layout must be what a layout from scratch gives.
    void ExpectLaidOut()
    {
        const std::string now = story.Dump();
        EXPECT_EQ(now, story.FullLayout());
    }
};

TEST_F(EditingContext, MovesByCharacterAndToLineEnds)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(txp_move_right(&txp, FALSE), 0);
    EXPECT_EQ(Caret(), 3);
    // The caret stops before the line's trailing space.
    ASSERT_EQ(txp_move_to_line_end(&txp, FALSE), 0);
    EXPECT_EQ(Caret(), 7);
    ASSERT_EQ(txp_move_to_line_start(&txp, FALSE), 0);
    EXPECT_EQ(Caret(), 0);
    ASSERT_EQ(txp_move_left(&txp, FALSE), 0);
    EXPECT_EQ(Caret(), 0);
    ASSERT_EQ(txp_move_to_end(&txp, FALSE), 0);
    EXPECT_EQ(Caret(), story.text->GetLength());
    EXPECT_EQ(txp_line_end(&txp), story.text->GetLength());
}

TEST_F(EditingContext, WordMovesCrossParagraphEndsAndFrames)
{
    const LONG right[] = {3, 7, 13, 18};
    for (LONG expected : right) {
        ASSERT_EQ(txp_move_word_right(&txp, FALSE), 0);
        EXPECT_EQ(Caret(), expected);
    }
    const LONG left[] = {14, 8, 4, 0, 0};
    for (LONG expected : left) {
        ASSERT_EQ(txp_move_word_left(&txp, FALSE), 0);
        EXPECT_EQ(Caret(), expected);
    }
}

TEST_F(EditingContext, LineMovesKeepTheGoalAndFollowTheChain)
{
    ASSERT_EQ(txp_move_right(&txp, FALSE), 0);  // after "o", goal x 120
    EXPECT_EQ(txp.m_goalX, 120);
    const LONG down[] = {9, 15, 25, 35, 35};
    for (LONG expected : down) {
        ASSERT_EQ(txp_move_down(&txp, FALSE), 0);
        EXPECT_EQ(Caret(), expected);
    }
    const LONG up[] = {25, 15, 9, 1, 1};
    for (LONG expected : up) {
        ASSERT_EQ(txp_move_up(&txp, FALSE), 0);
        EXPECT_EQ(Caret(), expected);
    }
}

TEST_F(EditingContext, CaretRectangleComesFromTheStoredLine)
{
    ASSERT_EQ(txp_move(&txp, 9, TXP_COLLAPSE, TRUE), 0);
    ASSERT_EQ(txp_compute_caret(&txp), 0);
    EXPECT_EQ(txp.m_caretRect.left, 1000 + 120);
    EXPECT_EQ(txp.m_caretRect.right, 1000 + 120 + 18);
    EXPECT_EQ(txp.m_caretRect.top, 2000 + 300);
    EXPECT_EQ(txp.m_caretRect.bottom, 2000 + 600);
    EXPECT_EQ(txp.m_caretFrame, a);
    EXPECT_EQ(txp.m_caretFlags & 0x10, 0);
}

TEST_F(EditingContext, SelectionTurnsAroundItsAnchor)
{
    ASSERT_EQ(txp_move(&txp, 5, TXP_COLLAPSE, TRUE), 0);
    txp_move_left(&txp, TRUE);
    txp_move_left(&txp, TRUE);
    EXPECT_EQ(Selection(), Pair(3, 5));
    for (int i = 0; i < 3; ++i)
        txp_move_right(&txp, TRUE);
    EXPECT_EQ(Selection(), Pair(5, 6));
    // Extending to a point before the start moves the start; to one inside, the end the caret is at.
    ASSERT_EQ(txp_move(&txp, 12, TXP_EXTEND_TO, TRUE), 0);
    ASSERT_EQ(txp_move(&txp, 2, TXP_EXTEND_TO, TRUE), 0);
    EXPECT_EQ(Selection(), Pair(2, 12));
    ASSERT_EQ(txp_move(&txp, 3, TXP_EXTEND_TO, TRUE), 0);
    EXPECT_EQ(Selection(), Pair(3, 12));
    ASSERT_EQ(txp_select_all(&txp), 0);
    EXPECT_EQ(Selection(), Pair(0, story.text->GetLength()));
    EXPECT_EQ(Caret(), 3);
    ASSERT_EQ(txp_select_range(&txp, 9, 2, FALSE), 0);
    EXPECT_EQ(Selection(), Pair(2, 9));
    EXPECT_EQ(Caret(), 9);
}

TEST_F(EditingContext, TypingAndDeletingAcrossParagraphEndsAndFrames)
{
    ASSERT_EQ(txp_move(&txp, 13, TXP_COLLAPSE, TRUE), 0);
    ASSERT_EQ(txp_insert_string(&txp, "X\ny"), 0);
    EXPECT_EQ(Caret(), 16);
    EXPECT_EQ(TextOf(story.text), "one two threeX\ny\nfour five six seven eight");
    ExpectLaidOut();
    // Delete at the paragraph end joins the paragraphs.
    ASSERT_EQ(txp_delete(&txp, 1), 0);
    EXPECT_EQ(TextOf(story.text), "one two threeX\nyfour five six seven eight");
    ExpectLaidOut();
    // Backspace over the first character of the second frame.
    CFrameRecord* frame = story.Frame(b);
    const LONG first = frame->m_firstChar.m_position;
    ReleaseRecord(frame);
    ASSERT_EQ(txp_move(&txp, first + 1, TXP_COLLAPSE, TRUE), 0);
    ASSERT_EQ(txp_delete_before(&txp, 1), 0);
    EXPECT_EQ(Caret(), first);
    ExpectLaidOut();
    // A selection over the frame boundary is replaced by what is typed.
    ASSERT_EQ(txp_select_range(&txp, 4, 30, FALSE), 0);
    ASSERT_EQ(txp_insert_string(&txp, "\xe9!"), 0);
    EXPECT_EQ(story.text->GetCharAt(4), 0xE9);
    EXPECT_EQ(Caret(), 6);
    ExpectLaidOut();
}

// Joined to the paragraph before, the rest of a paragraph takes that paragraph's attributes: its
// space after no longer parts it from the next paragraph, whose line moves up.
TEST(EditingContextJoin, DeletedParagraphEndGivesTheJoinedLinesTheFirstParagraphsAttributes)
{
    Story story;
    const LONG frame = story.AddFrame(RECT{0, 0, 1500, 9000});
    // The first paragraph fills its line, so that the lines after the join start where they did.
    Insert(story.text, 0, "aaaaaaaaaa \nbb cc dd ee ff gg hh ii jj\nzz");
    CTextStyle spaced(story.doc.db.get());
    MakeAllMixed(spaced);
    spaced.m_spaceAfter = 0x8000;  // 900
    story.text->ApplyParagraphStyle(1, 1, spaced);
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    ASSERT_EQ(txp_attach_record(&txp, frame, story.doc.db.get(), 11, nullptr, 0), 0);
    ASSERT_EQ(txp_delete(&txp, 1), 0);
    ASSERT_EQ(TextOf(story.text), "aaaaaaaaaa bb cc dd ee ff gg hh ii jj\nzz");
    const std::vector<LineEntry> lines = story.Lines(frame);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 1].m_baseline - lines[lines.size() - 2].m_baseline, 300);
    const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
    EXPECT_EQ(laidOut, fromScratch);
}

TEST_F(EditingContext, BackspaceAtTheStartAndDeleteAtTheEndDoNothing)
{
    const std::string text = TextOf(story.text);
    ASSERT_EQ(txp_delete_before(&txp, 1), 0);
    ASSERT_EQ(txp_move_to_end(&txp, FALSE), 0);
    ASSERT_EQ(txp_delete(&txp, 1), 0);
    EXPECT_EQ(TextOf(story.text), text);
}

TEST_F(EditingContext, TypedCharactersTakeTheCaretStyle)
{
    ASSERT_EQ(txp_move(&txp, 4, TXP_COLLAPSE, TRUE), 0);
    ASSERT_EQ(txp_update_styles(&txp), 0);
    txp.m_caretStyle.m_size = txp.m_caretStyle.m_nominalSize = 24 << 16;
    ASSERT_EQ(txp_insert_string(&txp, "ZZ"), 0);
    ASSERT_EQ(txp_insert_string(&txp, "W"), 0);
    CStyleIterator it(story.text);
    const LONG sizes[][2] = {{3, 12}, {4, 24}, {5, 24}, {6, 24}, {7, 12}};
    for (const auto& [at, points] : sizes) {
        it.MoveTo(at);
        EXPECT_EQ(it.m_style.m_size >> 16, points) << at;
    }
    ExpectLaidOut();
}

TEST_F(EditingContext, FrameTypingRuleDropsAParagraphEndAtTheStart)
{
    CFrameRecord* frame = story.Frame(a);
    frame->m_flags |= 0x10;
    ReleaseRecord(frame, TRUE);
    ASSERT_EQ(txp_insert_string(&txp, "\nq"), 0);
    EXPECT_EQ(TextOf(story.text).substr(0, 4), "qone");
}

TEST_F(EditingContext, InactiveContextAnswersMinusOne)
{
    CTxp idle(story.doc.db.get());
    EXPECT_FALSE(txp_is_active(&idle));
    EXPECT_EQ(txp_move_right(&idle, FALSE), -1);
    EXPECT_EQ(txp_insert_string(&idle, "x"), -1);
    EXPECT_EQ(txp_line_start(&idle), -1);
}

}  // namespace

namespace {

LONG Collect(LPARAM argument, const RECT* area, int16_t code, CDocumentObject*, LPARAM)
{
    auto* areas = reinterpret_cast<std::vector<std::pair<RECT, int16_t>>*>(argument);
    areas->emplace_back(*area, code);
    return 0;
}

bool operator==(const RECT& x, const RECT& y)
{
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
}

TEST_F(EditingContext, RefreshReportsTheLinesOfTheRange)
{
    std::vector<std::pair<RECT, int16_t>> areas;
    story.doc.db->SetChangeHook(&Collect, reinterpret_cast<LPARAM>(&areas));
    ASSERT_EQ(txp_select_range(&txp, 9, 11, FALSE), 0);
    ASSERT_EQ(txp_refresh_range(&txp, nullptr), 0);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_TRUE(areas[0].first == (RECT{1000, 2300, 1000 + 600, 2600}));
    EXPECT_EQ(areas[0].second, 1);
    // A range over both frames reports each frame's part.
    areas.clear();
    const LONG range[2] = {12, 16};
    ASSERT_EQ(txp_refresh_range(&txp, range), 0);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_TRUE(areas[0].first == (RECT{1000, 2300, 1600, 2600}));
    EXPECT_TRUE(areas[1].first == (RECT{5000, 2000, 5000 + 1200, 2300}));
    story.doc.db->SetChangeHook(nullptr, 0);
}

TEST_F(EditingContext, SelectionRectanglesFollowLinesColumnsAndFrames)
{
    ASSERT_EQ(txp_select_range(&txp, 1, 10, FALSE), 0);
    ASSERT_EQ(txp_get_selection_rects(&txp), 0);
    ASSERT_EQ(txp.m_selectionRects.size(), 2u);
    EXPECT_TRUE(txp.m_selectionRects[0] == (RECT{1120, 2000, 2500, 2300}));
    EXPECT_TRUE(txp.m_selectionRects[1] == (RECT{1000, 2300, 1240, 2600}));
    // One line: from the start to the end.
    ASSERT_EQ(txp_select_range(&txp, 1, 3, FALSE), 0);
    ASSERT_EQ(txp_get_selection_rects(&txp), 0);
    ASSERT_EQ(txp.m_selectionRects.size(), 1u);
    EXPECT_TRUE(txp.m_selectionRects[0] == (RECT{1120, 2000, 1360, 2300}));
    // Into the next frame: the rest of the first frame, then the second frame's first line up to the end.
    ASSERT_EQ(txp_select_range(&txp, 1, 16, FALSE), 0);
    ASSERT_EQ(txp_get_selection_rects(&txp), 0);
    ASSERT_EQ(txp.m_selectionRects.size(), 3u);
    EXPECT_TRUE(txp.m_selectionRects[0] == (RECT{1120, 2000, 2500, 2300}));
    EXPECT_TRUE(txp.m_selectionRects[1] == (RECT{1000, 2300, 2500, 2600}));
    EXPECT_TRUE(txp.m_selectionRects[2] == (RECT{5000, 2000, 5240, 2300}));
}

}  // namespace

namespace {

struct FullFrameCase {
    const char* name;
    LONG frameHeight;
    LONG caretPoints;
    std::string typed;
    std::string text;    // afterwards
    LONG newPoints;      // the caret style's size afterwards
    std::string before = "a";
    int16_t columns = 1;
};

void PrintTo(const FullFrameCase& c, std::ostream* os) { *os << c.name; }

class FullFrameTyping : public ::testing::TestWithParam<FullFrameCase> {};

// A frame with typing rule 0x08 holding "a" (one 12-point line, 300 high), or the text given.
TEST_P(FullFrameTyping, ParagraphEndAtTheEnd)
{
    const FullFrameCase& c = GetParam();
    Story story;
    const LONG frame = story.AddFrame(RECT{0, 0, 3600, c.frameHeight}, c.columns, 0);
    CFrameRecord* record = story.Frame(frame);
    record->m_flags = 0x08;
    ReleaseRecord(record, TRUE);
    Insert(story.text, 0, c.before);
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    const LONG end = static_cast<LONG>(c.before.size());
    ASSERT_EQ(txp_attach_record(&txp, frame, story.doc.db.get(), end, nullptr, 0), 0);
    ASSERT_EQ(txp_update_styles(&txp), 0);
    txp.m_caretStyle.m_size = txp.m_caretStyle.m_nominalSize = c.caretPoints << 16;
    txp.m_caretStyle.UpdateMetrics();
    ASSERT_EQ(txp_insert_string(&txp, c.typed.c_str()), 0);
    EXPECT_EQ(TextOf(story.text), c.text);
    EXPECT_EQ(txp.m_caretStyle.m_size >> 16, c.newPoints);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullFrameTyping,
    ::testing::Values(
        FullFrameCase{"RoomForTheLine", 3000, 12, "\nb", "a\nb", 12},
        // 96 points need 2400: 96 x 1700 / 2400 - 4 = 64 points fit.
        FullFrameCase{"SmallerParagraph", 2000, 96, "\nb", "a\nb", 64},
        // 12 x 100 / 300 - 4 is below 12: nothing more goes in.
        FullFrameCase{"RefusedBelowTwelvePoints", 400, 12, "\nb", "a", 12},
        FullFrameCase{"SecondParagraphEndStops", 2000, 96, "\n\nb", "a\n", 64},
        // The content reaches from the first line's top to the last line's bottom: in a frame of
        // two columns, the first one full, the last line is the second column's first (300).
        FullFrameCase{"TwoColumnsMeasureToTheLastLine", 600, 12, "\nd", "a\nb\nc\nd", 12, "a\nb\nc", 2}),
    [](const ::testing::TestParamInfo<FullFrameCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST_F(EditingContext, AlignmentGoesToTheSelectedParagraphsAndTheirLines)
{
    ASSERT_EQ(txp_select_range(&txp, 20, 30, FALSE), 0);
    LONG first = -1, last = -1;
    ASSERT_EQ(txp_get_selected_paragraphs(&txp, &first, &last), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(txp_set_alignment(&txp, 2), 1);
    // "four five " ends its line of 1500 with its trailing space past the edge.
    const std::vector<WordEntry> words = story.Words(b);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0].m_x, 1500 - 9 * 120);
    EXPECT_EQ(story.Words(a)[0].m_x, 0);  // the first paragraph keeps its alignment
    ExpectLaidOut();
}

TEST_F(EditingContext, SelectionFramesAndTheirSettings)
{
    CFrameRecord* frame = story.Frame(b);
    frame->m_insets[0] = 0x1000;
    ReleaseRecord(frame, TRUE);
    ASSERT_EQ(txp_select_range(&txp, 2, 20, FALSE), 0);
    ASSERT_EQ(txp_update_styles(&txp), 0);
    LONG first = 0, last = 0;
    txp_get_selection_frames(&txp, &first, &last);
    EXPECT_EQ(first, a);
    EXPECT_EQ(last, b);
    // The frames' left insets differ: mixed.
    EXPECT_EQ(txp.m_frameAttributes.m_insets[0], static_cast<LONG>(0x80000000));
    EXPECT_EQ(txp.m_frameAttributes.m_insets[1], 0);
    txp_collapse_selection(&txp);
    txp_get_selection_frames(&txp, &first, &last);
    EXPECT_EQ(first, a);
    EXPECT_EQ(last, a);
    CTextRecord* text = txp_get_text_record(&txp);
    EXPECT_EQ(text, story.text);
    ReleaseRecord(text);
    CFrameRecord* current = txp_lock_frame(&txp, -1);
    EXPECT_EQ(current->GetNumber(), a);
    ReleaseRecord(current);
}

}  // namespace
