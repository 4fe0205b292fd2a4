// Rich Text and spelling corrections reach the text being edited through its editing context:
// the caret and selection follow, and the frames are laid out as a layout from scratch lays
// them out.
#include "text/editing/txpsink.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/editing/txp.h"
#include "text/rtf/rtfreader.h"

namespace {

bool AnyFace(const std::string&) { return true; }

struct EditedStory : ::testing::Test {
    Story story;
    CTxp txp{story.doc.db.get()};
    CTxpSink sink{&txp};

    void SetUp() override
    {
        const LONG a = story.AddFrame(RECT{1000, 2000, 2500, 2600});
        story.AddFrame(RECT{5000, 2000, 6500, 2600});
        Insert(story.text, 0, "one two three\nfour five six seven eight");
        ASSERT_EQ(story.Flow(), 0);
        ASSERT_EQ(txp_attach_record(&txp, a, story.doc.db.get(), 4, nullptr, 0), 0);
    }
    int Read(const std::string& rtf)
    {
        CRTFMemorySource source(rtf.data(), static_cast<LONG>(rtf.size()));
        ERRORCODE textError = 0;
        const int code = InsertRichText(&source, &sink, 2048, AnyFace, &textError);
        EXPECT_EQ(textError, 0);
        return code;
    }
    std::pair<LONG, LONG> Selection()
    {
        LONG s = 0, e = 0;
        txp_get_selection(&txp, &s, &e);
        return {s, e};
    }
};

TEST_F(EditedStory, RichTextGoesInAtTheCaretAndIsLaidOut)
{
    ASSERT_EQ(Read("{\\rtf1 {\\b bold} plain\\par\\qc next }"), 0);
    EXPECT_EQ(TextOf(story.text), "one bold plain\nnext two three\nfour five six seven eight");
    EXPECT_EQ(BoldMapOf(story.text).substr(0, 10), "....BBBB..");
    // The caret follows what came in, the selection with it.
    EXPECT_EQ(Selection(), std::make_pair(LONG{20}, LONG{20}));
    EXPECT_EQ(txp.m_caret, 20);
    CTextStyle paragraph(story.doc.db.get());
    story.text->GetParagraphStyle(1, paragraph, TRUE);
    EXPECT_EQ(paragraph.m_alignment, 1);  // centred
    {
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
}

TEST_F(EditedStory, ASelectionIsNotReplacedByInsertedText)
{
    txp_select_range(&txp, 4, 8, TRUE);  // "two "
    ASSERT_EQ(Read("{\\rtf1 new }"), 0);
    EXPECT_EQ(TextOf(story.text), "one two new three\nfour five six seven eight");
    EXPECT_EQ(Selection(), std::make_pair(LONG{12}, LONG{12}));
    {
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
}

TEST_F(EditedStory, ReplacingARangeKeepsItsFirstCharactersStyleAndTheLayout)
{
    CTextStyle bold(story.doc.db.get());
    MakeAllMixed(bold);
    bold.m_bold = 1;
    story.text->ApplyCharStyle(8, 13, bold);
    const WORD word[] = {'T', 'H', 'R', 'E', 'E', '!'};
    ASSERT_EQ(sink.ReplaceRange(8, 13, word, 6), 0);
    EXPECT_EQ(TextOf(story.text), "one two THREE!\nfour five six seven eight");
    EXPECT_EQ(BoldMapOf(story.text).substr(0, 15), "........BBBBBB.");
    EXPECT_EQ(Selection(), std::make_pair(LONG{14}, LONG{14}));
    {
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
    // A range given the wrong way round, and one reaching past the end, are taken as they lie.
    const WORD dot[] = {'.'};
    ASSERT_EQ(sink.ReplaceRange(9999, 28, dot, 1), 0);
    EXPECT_EQ(TextOf(story.text), "one two THREE!\nfour five six.");
    {
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
}

}  // namespace
