// The insert-file command over the editing context of a story in two frames: what goes in,
// where the caret ends, and a layout equal to one made from scratch.
#include "text/dialogs/textcommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_directory.h"
#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/editing/txp.h"
#include "text/editing/txpsink.h"
#include "text/model/textstyle.h"
#include "text/rtf/rtfreader.h"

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
        {
            const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
            EXPECT_EQ(laidOut, fromScratch);
        }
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

namespace {

// Every paragraph's attributes as a line: alignment, indents, spaces, line spacing and tabs.
std::string ParagraphsOf(CTextRecord* text)
{
    std::string out;
    for (LONG p = 0; p < text->GetParagraphCount(); ++p) {
        CTextStyle style(text->GetDocument());
        text->GetParagraphStyle(p, style, TRUE);
        out += std::to_string(style.m_alignment) + " " + std::to_string(style.m_leftIndent) + " " +
               std::to_string(style.m_firstIndent) + " " + std::to_string(style.m_rightIndent) + " " +
               std::to_string(style.m_spaceBefore) + " " + std::to_string(style.m_spaceAfter) + " " +
               std::to_string(style.m_spacingMode) + " " + std::to_string(style.m_lineSpacing) + " tabs";
        for (int i = 0; i < style.m_tabs.GetCount(); ++i) {
            out += ' ';
            out += std::to_string(style.m_tabs.GetTab(i).m_position);
        }
        out += "\n";
    }
    return out;
}

}  // namespace

// The file's text, styles and paragraphs go in together and are laid out once; what comes of
// it is what handing every piece to the editing context and laying out afterwards gives.
TEST(InsertFile, EndsAsEveryPieceThroughTheEditingContextDoes)
{
    const std::string files[] = {
        "{\\rtf1{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}\\f0\\fs20 first {\\b bold} "
        "\\par\\pard\\qc\\li360\\sa120 centred {\\i\\fs36 big italic} tail\\par second centred\\par"
        "\\pard\\qr\\tx720\\tx1440 right\\tab tabbed\\par\\sa240\\qc spaced without a reset\\par {\\f1\\ul "
        "times} \\plain plain again}",
        // Long enough that the characters go in in several helpings.
        [] {
            std::string rtf = "{\\rtf1 ";
            for (int i = 0; i < 12000; ++i)
                rtf += i % 97 == 0 ? "\\pard\\qj{\\b x} yy\\par " : i % 5 == 0 ? "{\\b bb} " : "word ";
            return rtf + "}";
        }(),
        "{\\rtf1\\qc only one paragraph {\\b bold}}",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file.substr(0, 60));
        CTestDirectory dir{"orv-insertfile"};
        const std::string path = dir.Make("in.rtf", std::vector<uint8_t>(file.begin(), file.end()));
        struct Result {
            std::string text, paragraphs, layout;
            std::vector<CharAttrs> attributes;
            LONG caret = 0;
        };
        auto insert = [&](bool pieceByPiece) {
            Story story;
            const LONG first = story.AddFrame(RECT{1000, 2000, 4000, 5000});
            story.AddFrame(RECT{5000, 2000, 6500, 9000});
            Insert(story.text, 0, kStory);
            EXPECT_EQ(story.Flow(), 0);
            CTxp txp(story.doc.db.get());
            EXPECT_EQ(txp_attach_record(&txp, first, story.doc.db.get(), 8, nullptr, 0), 0);
            if (pieceByPiece) {
                txp.m_layoutFollows = FALSE;
                CTxpSink sink(&txp);
                CRTFMemorySource source(file.data(), static_cast<LONG>(file.size()));
                EXPECT_EQ(InsertRichText(&source, &sink, 2048, AnyFace), 0);
                txp.m_layoutFollows = TRUE;
                LONG range[2] = {0, 0};
                EXPECT_EQ(txp_paragraph_range(&txp, 8, txp.m_caret, &range[0], &range[1]), 0);
                EXPECT_EQ(txp_refresh_range(&txp, range), 0);
            } else {
                EXPECT_EQ(InsertFileAtCaret(&txp, path.c_str(), nullptr, AnyFace), 0);
            }
            return Result{TextOf(story.text), ParagraphsOf(story.text), story.Dump(), AttrsOfText(story.text),
                          txp.m_caret};
        };
        const Result expected = insert(true);
        const Result result = insert(false);
        EXPECT_EQ(result.text, expected.text);
        EXPECT_EQ(result.paragraphs, expected.paragraphs);
        EXPECT_EQ(result.attributes, expected.attributes);
        EXPECT_EQ(result.layout, expected.layout);
        EXPECT_EQ(result.caret, expected.caret);
    }
}

namespace {

// A paragraph's change reaches all of its lines, before the caret too, and the next
// paragraph's first line; the three roads that change paragraphs lay all of that out again.
struct ParagraphChangeCase {
    const char* name;
    std::string text;
    LONG caret;
    std::function<void(CTxp&, CTestDirectory&)> change;
    // A stored value that a stale layout gets wrong: the line and word of the frame and its x
    // (or, with the word -1, the line's baseline).
    size_t line;
    LONG word;
    LONG expected;
};

void PrintTo(const ParagraphChangeCase& c, std::ostream* os) { *os << c.name; }

class ParagraphChange : public ::testing::TestWithParam<ParagraphChangeCase> {};

CTextStyle OnlyParagraph(CTxp& txp, const std::function<void(CTextStyle&)>& set)
{
    CTextStyle style(txp.m_database);
    MakeAllMixed(style);
    set(style);
    return style;
}

TEST_P(ParagraphChange, LaysOutEveryLineItReaches)
{
    const ParagraphChangeCase& c = GetParam();
    CTestDirectory dir{"orv-paragraphchange"};
    Story story;
    const LONG frame = story.AddFrame(RECT{0, 0, 1500, 9000});
    Insert(story.text, 0, c.text);
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    ASSERT_EQ(txp_attach_record(&txp, frame, story.doc.db.get(), c.caret, nullptr, 0), 0);
    c.change(txp, dir);
    const std::vector<LineEntry> lines = story.Lines(frame);
    ASSERT_GT(lines.size(), c.line);
    if (c.word < 0) {
        EXPECT_EQ(lines[c.line].m_baseline, c.expected);
    } else {
        LONG words = 0;
        for (size_t i = 0; i < c.line; ++i)
            words += lines[i].m_words;
        EXPECT_EQ(story.Words(frame).at(static_cast<size_t>(words + c.word)).m_x, c.expected);
    }
    {
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        EXPECT_EQ(laidOut, fromScratch);
    }
}

// 12-point characters are 120 wide: a line of 1500 holds twelve; lines are 300 high.
INSTANTIATE_TEST_SUITE_P(
    TextCommands, ParagraphChange,
    ::testing::Values(
        // Half an inch (900) after the first paragraph: the second one's baseline is
        // 300 + 900 + 240.
        ParagraphChangeCase{"SpaceAfterFromTheParagraphDialog", "aaa\nbbb ccc", 1,
                            [](CTxp& txp, CTestDirectory&) {
                                ASSERT_EQ(ApplyParagraphStyle(
                                              &txp, OnlyParagraph(txp, [](CTextStyle& s) { s.m_spaceAfter = 0x8000; })),
                                          0);
                            },
                            1, -1, 1440},
        // The cut word's first piece keeps its line to itself; the line after it ("wwwwww aa bb ")
        // is justified: its last word moves right by the space that was left (1500 - 1440).
        ParagraphChangeCase{"JustifiedWithTheCaretAtTheParagraphStart", "wwwwwwwwwwwwwwwwww aa bb cc dd ee ff", 0,
                            [](CTxp& txp, CTestDirectory&) { ASSERT_EQ(txp_set_alignment(&txp, 3), 1); }, 1, 4,
                            1200 + 60},
        // A centred paragraph of Rich Text inserted on the sixth line of a long paragraph
        // centres the paragraph's first line: "aa bb cc dd " leaves 60, and with its trailing
        // space of 120 it moves by (60 + 120) / 2.
        ParagraphChangeCase{"CentredRichTextIntoTheSixthLine",
                            "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww xx yy zz", 61,
                            [](CTxp& txp, CTestDirectory& dir) {
                                const std::string rtf = "{\\rtf1\\qc mid }";
                                const std::string path =
                                    dir.Make("centred.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()));
                                ASSERT_EQ(InsertFileAtCaret(&txp, path.c_str(), nullptr, AnyFace), 0);
                            },
                            0, 0, 90}),
    [](const ::testing::TestParamInfo<ParagraphChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
