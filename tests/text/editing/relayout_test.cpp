// The layout the editing context leaves against the layout from scratch: random typing,
// deleting, character sizes, alignments, paragraph attributes and inserted Rich Text files
// over chains of frames of different widths, heights, columns and vertical alignments. After
// every edit the stored layout must be the one a flow of the whole text over emptied frames
// gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/test_directory.h"
#include "tests/text/support/story.h"
#include "tests/text/support/text_inspect.h"
#include "text/dialogs/textcommands.h"
#include "text/editing/txp.h"
#include "text/editing/txpsink.h"

namespace {

struct Random {
    std::mt19937 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    LONG Below(LONG n) { return n <= 0 ? 0 : static_cast<LONG>(engine() % static_cast<unsigned>(n)); }
    template <class T, size_t N>
    const T& Pick(const T (&values)[N])
    {
        return values[Below(N)];
    }
};

// A few paragraphs of Rich Text, each with an alignment, indents or space of its own (or the
// one before's), bold and larger words among plain ones, and no paragraph end after the last.
std::string RichText(Random& random)
{
    const char* paragraphs[] = {"",
                                "\\pard\\qc ",
                                "\\pard\\qr\\li360 ",
                                "\\pard\\qj\\fi-180\\li360 ",
                                "\\pard\\sa180 ",
                                "\\pard\\sb120\\ri240 ",
                                "\\pard\\tx720 "};
    const char* words[] = {"{\\b bold}", "{\\fs40 big}", "{\\i\\fs16 small}", "plain",
                           "words",      "\\tab",        "wwwwwwwwwwwwww"};
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 ";
    const LONG count = 2 + random.Below(4);
    for (LONG p = 0; p < count; ++p) {
        rtf += random.Pick(paragraphs);
        for (LONG w = random.Below(9); w >= 0; --w)
            rtf += std::string(random.Pick(words)) + " ";
        if (p + 1 < count)
            rtf += "\\par ";
    }
    return rtf + "}";
}

class Relayout : public ::testing::TestWithParam<unsigned> {};

TEST_P(Relayout, EqualsTheLayoutFromScratchAfterEveryEdit)
{
    Random random(GetParam());
    Story story;
    const LONG widths[] = {1100, 1500, 2200, 3000, 3600};
    // Frames too low for the taller lines hold none of them.
    const LONG heights[] = {450, 700, 1000, 1500, 2400};
    const LONG frames = 2 + random.Below(3);
    std::string chain;  // for the message of a failure
    for (LONG i = 0; i < frames; ++i) {
        const LONG width = random.Pick(widths);
        const LONG height = random.Pick(heights);
        const int16_t columns = width >= 3000 && random.Below(3) == 0 ? 2 : 1;
        const LONG number = story.AddFrame(RECT{0, i * 3000, width, i * 3000 + height}, columns, 0);
        CFrameRecord* frame = story.Frame(number);
        if (random.Below(5) == 0)
            frame->m_verticalAlign = static_cast<int16_t>(1 + random.Below(2));
        chain += "frame " + std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(columns) +
                 " columns, vertical alignment " + std::to_string(frame->m_verticalAlign) + "\n";
        ReleaseRecord(frame, TRUE);
    }
    std::string seed;
    const LONG words = 30 + random.Below(40);
    for (LONG i = 0; i < words; ++i) {
        seed += std::string(static_cast<size_t>(1 + random.Below(9)), static_cast<char>('a' + random.Below(26)));
        seed += random.Below(7) == 0 ? "\n" : " ";
    }
    Insert(story.text, 0, seed);
    ASSERT_EQ(story.Flow(), 0);
    CTxp txp(story.doc.db.get());
    ASSERT_EQ(txp_attach_record(&txp, story.frames.front(), story.doc.db.get(), 0, nullptr, 0), 0);
    CTxpSink sink(&txp);
    CTestDirectory dir{"orv-relayout"};

    const char* pieces[] = {"x", " ", "\n", "\t", "longerword", "a b", "9.5", "\n\n", "wwwwwwwwwwwwwwwwwwww"};
    const LONG sizes[] = {8, 12, 18, 24, 36};
    for (int step = 0; step < 120; ++step) {
        CTextRecord* text = story.text;
        const LONG length = text->GetLength();
        const std::string before = story.Dump();
        const LONG a = random.Below(length + 1);
        const LONG b = std::min(length, a + random.Below(40));
        const LONG near = std::min(length, a + 1 + random.Below(8));  // the end of a short deletion
        std::string what = "from " + std::to_string(a) + " to " + std::to_string(b) + ": ";
        const LONG kind = random.Below(14);
        if (kind < 2 && a < length) {
            what += "delete " + std::to_string(near - a);
            ASSERT_EQ(txp_select_range(&txp, a, a, FALSE), 0);
            ASSERT_EQ(txp_delete(&txp, near - a), 0) << what;
        } else if (kind < 3 && a < length) {
            what = "from " + std::to_string(a) + " to " + std::to_string(near) + ": delete the selection";
            ASSERT_EQ(txp_select_range(&txp, a, near, FALSE), 0);
            ASSERT_EQ(txp_delete(&txp, 1), 0) << what;
        } else if (kind < 4 && a > 0) {
            what += "backspace";
            ASSERT_EQ(txp_select_range(&txp, a, a, FALSE), 0);
            ASSERT_EQ(txp_delete_before(&txp, 1 + random.Below(3)), 0) << what;
        } else if (kind < 8) {
            const std::string piece = random.Pick(pieces);
            const std::vector<WORD> codes = Codes(piece);
            what += "type '" + piece + "'";
            ASSERT_EQ(txp_select_range(&txp, a, random.Below(4) == 0 ? near : a, FALSE), 0);
            ASSERT_EQ(txp_insert(&txp, codes.data(), static_cast<LONG>(codes.size()), FALSE), 0) << what;
        } else if (kind < 10 && b > a) {
            // A character size over the selection, as the view's style commands give it.
            CTextStyle style(story.doc.db.get());
            MakeAllMixed(style);
            style.m_size = style.m_nominalSize = random.Pick(sizes) << 16;
            what += "size " + std::to_string(style.m_size >> 16);
            ASSERT_EQ(txp_select_range(&txp, a, b, FALSE), 0);
            ASSERT_GE(text->ApplyCharStyle(a, b, style), 0);
            ASSERT_EQ(txp_refresh_range(&txp, nullptr), 0) << what;
        } else if (kind < 11) {
            const int16_t alignment = static_cast<int16_t>(random.Below(4));
            what += "alignment " + std::to_string(alignment);
            ASSERT_EQ(txp_select_range(&txp, a, b, FALSE), 0);
            ASSERT_EQ(txp_set_alignment(&txp, alignment), 1) << what;
        } else if (kind < 13) {
            // Paragraph attributes through the editing calls the dialogs and Rich Text use.
            CTextStyle style(story.doc.db.get());
            MakeAllMixed(style);
            switch (random.Below(5)) {
            case 0:
                style.m_spaceBefore = random.Below(3) * 0x2000;
                what += "space before";
                break;
            case 1:
                style.m_spaceAfter = random.Below(3) * 0x2000;
                what += "space after";
                break;
            case 2:
                style.m_leftIndent = random.Below(3) * 0x1000;
                style.m_firstIndent = random.Below(3) * 0x1000;
                what += "indents";
                break;
            case 3:
                style.m_rightIndent = random.Below(3) * 0x1000;
                what += "right indent";
                break;
            default:
                style.m_spacingMode = static_cast<int16_t>(random.Below(2));
                style.m_lineSpacing =
                    style.m_spacingMode == 1 ? (10 + random.Below(20)) << 16 : 0x10000 + random.Below(2) * 0x8000;
                what += "line spacing";
                break;
            }
            ASSERT_EQ(txp_select_range(&txp, a, b, FALSE), 0);
            ASSERT_EQ(sink.SetParagraphStyle(style), 0) << what;
        } else {
            const std::string rtf = RichText(random);
            what += "insert the file " + rtf;
            const std::string path = dir.Make("insert.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()));
            ASSERT_EQ(txp_select_range(&txp, a, random.Below(4) == 0 ? near : a, FALSE), 0);
            int rtfError = -1;
            ASSERT_EQ(InsertFileAtCaret(&txp, path.c_str(), &rtfError, [](const std::string&) { return true; }), 0)
                << what;
            ASSERT_EQ(rtfError, 0) << what;
        }
        const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
        ASSERT_EQ(laidOut, fromScratch) << "step " << step << ", " << what << "\n"
                                        << chain << "text: " << TextOf(text) << "\nbefore:\n"
                                        << before;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Relayout, ::testing::Range(1u, 41u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "seed" + std::to_string(info.param);
                         });

}  // namespace

namespace {

// A chain that grows or shrinks at its end under a story that overflows it: the last frame holds
// the lines that do not fit, past its bottom; a frame linked after it (or cut off) and the
// whole story flowed again must give the layout from scratch.
struct ChainChange {
    const char* name;
    int framesBefore, framesAfter;
    int words;
    bool ownStory;  // the frames linked showed an empty story of their own, laid out
};
void PrintTo(const ChainChange& c, std::ostream* os) { *os << c.name; }

class ChainEnd : public ::testing::TestWithParam<ChainChange> {};

// A frame that showed an empty story of its own, linked at the chain's end as the linking does:
// its own story deleted, the layout that story left still stored.
void LinkFrameOfItsOwnStory(Story& story, RECT rect)
{
    CTextRecord* other = story.doc.NewText();
    auto* frame = dynamic_cast<CFrameRecord*>(story.doc.db->NewRecord(CFrameRecordBase::kType, 0));
    ASSERT_NE(frame, nullptr);
    frame->SetTextRecord(other->GetNumber());
    frame->m_rect = rect;
    for (LONG& inset : frame->m_insets)
        inset = 0;
    frame->m_firstChar = TextPosition{};
    const LONG number = frame->GetNumber();
    other->m_firstFrame = number;
    MarkRecordChanged(other);
    ReleaseRecord(other, TRUE);
    ReleaseRecord(frame, TRUE);
    ASSERT_EQ(story.Flow(0, -1, number), 0);
    frame = story.Frame(number);
    ASSERT_GT(frame->GetLineCount(), 0);
    frame->DetachText();
    frame->SetTextRecord(story.text->GetNumber());
    frame->m_previousFrame = story.frames.back();
    ReleaseRecord(frame, TRUE);
    CFrameRecord* previous = story.Frame(story.frames.back());
    previous->m_nextFrame = number;
    ReleaseRecord(previous, TRUE);
    story.frames.push_back(number);
}

TEST_P(ChainEnd, AFrameLinkedOrCutAtTheEndGivesTheLayoutFromScratch)
{
    const ChainChange& change = GetParam();
    Story story;
    for (int i = 0; i < change.framesBefore; ++i)
        story.AddFrame(RECT{0, i * 3000, 1800, i * 3000 + 1800});
    std::string typed;
    for (int i = 0; i < change.words; ++i)
        typed += "word" + std::to_string(i % 10) + (i % 9 == 8 ? "\n" : " ");
    Insert(story.text, 0, typed);
    ASSERT_EQ(story.Flow(), 0);
    if (change.framesAfter > change.framesBefore) {
        for (int i = change.framesBefore; i < change.framesAfter; ++i) {
            const RECT rect{0, i * 3000, 1800, i * 3000 + 1800};
            if (change.ownStory)
                LinkFrameOfItsOwnStory(story, rect);
            else
                story.AddFrame(rect);
        }
    } else {
        // The frames past the new end leave the chain (and the story) as the unlinking does.
        const LONG last = story.frames[static_cast<size_t>(change.framesAfter - 1)];
        CFrameRecord* frame = story.Frame(last);
        frame->m_nextFrame = 0;
        ReleaseRecord(frame, TRUE);
        story.frames.resize(static_cast<size_t>(change.framesAfter));
    }
    ASSERT_EQ(story.Flow(), 0);
    const auto [laidOut, fromScratch] = story.LaidOutAndFromScratch();
    EXPECT_EQ(laidOut, fromScratch);
}

INSTANTIATE_TEST_SUITE_P(Chains, ChainEnd,
                         ::testing::Values(ChainChange{"OneFrameThenTwo", 1, 2, 120, false},
                                           ChainChange{"TwoFramesThenThree", 2, 3, 200, false},
                                           ChainChange{"OneFrameThenThree", 1, 3, 200, false},
                                           ChainChange{"OneFrameThenTwoEachHoldingAll", 1, 2, 6, false},
                                           ChainChange{"OneFrameThenTwoOfItsOwnStory", 1, 2, 120, true},
                                           ChainChange{"TwoFramesThenThreeOfItsOwnStory", 2, 3, 200, true},
                                           ChainChange{"OneFrameThenThreeOfTheirOwnStories", 1, 3, 200, true},
                                           ChainChange{"OneFrameThenTwoOfItsOwnStoryEachHoldingAll", 1, 2, 6, true},
                                           ChainChange{"TwoFramesThenOne", 2, 1, 120, false},
                                           ChainChange{"ThreeFramesThenTwo", 3, 2, 200, false}),
                         [](const ::testing::TestParamInfo<ChainChange>& info) { return std::string(info.param.name); });

}  // namespace
