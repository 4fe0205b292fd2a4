// The insert-file command over the editing context of a story in two frames: what goes in,
// where the caret ends, and a layout equal to one made from scratch.
#include "text/dialogs/textcommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_directory.h"
#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/editing/txp.h"

namespace {

bool AnyFace(const std::string&) { return true; }

constexpr const char* kStory = "one two three four five\nsix seven eight";

struct InsertCase {
    const char* name;
    std::string file;
    LONG selectionStart, selectionEnd;
    std::string text;  // afterwards
    int rtfError;
    LONG insertedEnd;
};

}  // namespace

TEST(InsertFile, GoesInAtTheCaretInPlaceOfTheSelectionAndIsLaidOutAsFromScratch)
{
    const InsertCase cases[] = {
        // The indent reaches the whole paragraph the file went into, its lines before the caret too.
        {"rtf into a long paragraph", "{\\rtf1\\li720 {\\b big} new}", 19, 19,
         "one two three four big newfive\nsix seven eight", 0, 26},
        {"rtf over a selection", "{\\rtf1 A\\par B}", 4, 8, "one A\nBthree four five\nsix seven eight", 0, 7},
        {"plain text loses its carriage returns", "x\r\ny\r\n", 24, 24,
         "one two three four five\nx\ny\nsix seven eight", 0, 28},
        {"truncated rtf keeps what came before", "{\\rtf1 kept {\\b more", 0, 0,
         "kept moreone two three four five\nsix seven eight", 3, 9},
        {"unbalanced rtf", "{\\rtf1 a}}", 0, 0, "aone two three four five\nsix seven eight", 1, 1},
        {"an empty file", "", 4, 8, "one three four five\nsix seven eight", 0, 4},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDirectory dir{"orv-insertfile"};
        const std::string path = dir.Make("in.txt", std::vector<uint8_t>(c.file.begin(), c.file.end()));
        Story story;
        const LONG first = story.AddFrame(RECT{1000, 2000, 2500, 2600});
        story.AddFrame(RECT{5000, 2000, 6500, 3600});
        Insert(story.text, 0, kStory);
        ASSERT_EQ(story.Flow(), 0);
        CTxp txp(story.doc.db.get());
        ASSERT_EQ(txp_attach_record(&txp, first, story.doc.db.get(), c.selectionStart, nullptr, 0), 0);
        ASSERT_EQ(txp_select_range(&txp, c.selectionStart, c.selectionEnd, TRUE), 0);
        int rtfError = -1;
        LONG start = -1, end = -1;
        EXPECT_EQ(InsertFileAtCaret(&txp, path.c_str(), &rtfError, AnyFace, &start, &end), 0);
        EXPECT_EQ(rtfError, c.rtfError);
        EXPECT_EQ(TextOf(story.text), c.text);
        EXPECT_EQ(start, c.selectionStart);
        EXPECT_EQ(end, c.insertedEnd);
        EXPECT_EQ(txp.m_caret, c.insertedEnd);
        EXPECT_EQ(txp.m_selectionStart, txp.m_selectionEnd);
        EXPECT_TRUE(txp.m_layoutFollows);
        EXPECT_EQ(story.Dump(), story.FullLayout());
    }
}

TEST(InsertFile, NothingChangesWithoutAFileOrAnEditingContext)
{
    CTestDirectory dir{"orv-insertfile"};
    const std::string path = dir.Make("in.rtf", {'{', '\\', 'r', 't', 'f', '1', ' ', 'x', '}'});
    Story story;
    const LONG first = story.AddFrame(RECT{1000, 2000, 2500, 2600});
    Insert(story.text, 0, kStory);
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    EXPECT_EQ(InsertFileAtCaret(&txp, path.c_str()), ERRORCODE_NotOpen);
    ASSERT_EQ(txp_attach_record(&txp, first, story.doc.db.get(), 4, nullptr, 0), 0);
    ASSERT_EQ(txp_select_range(&txp, 4, 8, TRUE), 0);
    EXPECT_NE(InsertFileAtCaret(&txp, dir.File("missing.rtf").c_str()), 0);
    EXPECT_EQ(TextOf(story.text), kStory);
    EXPECT_EQ(txp.m_selectionStart, 4);
    EXPECT_EQ(txp.m_selectionEnd, 8);
}
