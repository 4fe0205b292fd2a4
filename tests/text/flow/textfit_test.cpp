#include "text/flow/textflow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/text/support/story.h"

namespace {

struct Fitting : ::testing::Test {
    Story story;
    LONG frame = 0;

    void Make(RECT rect, DWORD flags, const std::string& text)
    {
        frame = story.AddFrame(rect);
        CFrameRecord* record = story.Frame(frame);
        record->m_flags = flags;
        ReleaseRecord(record, TRUE);
        Insert(story.text, 0, text);
    }
    RECT Rect()
    {
        CFrameRecord* record = story.Frame(frame);
        const RECT r = record->m_rect;
        ReleaseRecord(record);
        return r;
    }
    // The laid-out text's right edge (trailing spaces left out) and height.
    std::pair<LONG, LONG> Laid()
    {
        LONG top = 0x7FFFFFFF, bottom = static_cast<LONG>(0x80000000), right = 0;
        for (const LineEntry& line : story.Lines(frame)) {
            top = std::min(top, line.m_baseline - line.m_ascent);
            bottom = std::max(bottom, line.m_baseline + line.m_descent);
        }
        for (const WordEntry& word : story.Words(frame))
            if (word.m_kind == 0)
                right = std::max(right, word.m_x + word.m_width);
        return {right, bottom - top};
    }
};

TEST_F(Fitting, FitWithNoTextKeepsTheScale)
{
    Make(RECT{0, 0, 3000, 3000}, 0x01, "");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(story.text->m_scaleNumerator, 0x10000);
    EXPECT_EQ(story.text->m_scaleDenominator, 0x10000);
    EXPECT_EQ(story.text->m_widthScale, 0x10000);
}

// A frame much larger than its text scales the text up, one much smaller scales it down;
// either way the text ends up filling the frame (the test font's sizes are whole points, so
// within a point's line height of 25 units and a character's advance).
TEST_F(Fitting, TextGrowsToFillALargeFrame)
{
    Make(RECT{0, 0, 3000, 3000}, 0x01, "ab");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_GT(story.text->m_scaleNumerator, 8 * story.text->m_scaleDenominator);
    const auto [width, height] = Laid();
    EXPECT_NEAR(height, 3000 - 23, 3 * 25);
    EXPECT_NEAR(width, 3000 - 23, 0.05 * 3000);
}

TEST_F(Fitting, TextShrinksIntoASmallFrame)
{
    Make(RECT{0, 0, 1500, 300}, 0x01, "one two three four five six seven eight nine ten");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_LT(story.text->m_scaleNumerator, story.text->m_scaleDenominator);
    const auto [width, height] = Laid();
    EXPECT_LE(height, 300);
    EXPECT_GT(height, 300 - 3 * 25);
    EXPECT_NEAR(width, 1500 - 11, 0.05 * 1500);
}

TEST_F(Fitting, LongWordInANarrowFrameEndsAtTheSmallestWidthFactor)
{
    Make(RECT{0, 0, 200, 3000}, 0x01, std::string(60, 'w'));
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(story.text->m_widthScale, 327);
}

TEST_F(Fitting, AutoWidthFollowsTheLongestLineAndGivesBackWhatItNoLongerNeeds)
{
    Make(RECT{100, 100, 700, 3000}, 0x02, "aaaa bbbb");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(Rect().right, 100 + 9 * 120);
    EXPECT_EQ(story.Lines(frame).size(), 1u);
    ASSERT_EQ(story.Erase(5, 4), 0);
    // "aaaa " with its space.
    EXPECT_EQ(Rect().right, 100 + 5 * 120);
    bool gaveBack = false;
    for (const FlowChange& change : story.changes)
        gaveBack |= change.m_code == 1 && change.m_box.left == 5 * 120 && change.m_box.right == 9 * 120;
    EXPECT_TRUE(gaveBack);
    // The flags stay with the frame.
    CFrameRecord* record = story.Frame(frame);
    EXPECT_EQ(record->m_flags, 0x02u);
    ReleaseRecord(record);
}

TEST_F(Fitting, AutoHeightFollowsTheText)
{
    Make(RECT{100, 100, 1600, 200}, 0x20, "l1\nl2\nl3");
    ASSERT_EQ(story.Flow(), 0);
    EXPECT_EQ(Rect().bottom, 100 + 900);
    EXPECT_EQ(Rect().right, 1600);
    // Shorter again: the strip it gives back, the frame's whole width below its new bottom, is
    // reported for drawing again (in the frame's own coordinates).
    ASSERT_EQ(story.Erase(2, 6), 0);
    EXPECT_EQ(Rect().bottom, 100 + 300);
    bool gaveBack = false;
    for (const FlowChange& change : story.changes)
        gaveBack = gaveBack || (change.m_code == 1 && change.m_frame == frame && change.m_box.left <= 0 &&
                                change.m_box.right >= 1500 && change.m_box.top <= 300 && change.m_box.bottom >= 900);
    EXPECT_TRUE(gaveBack);
}

}  // namespace
