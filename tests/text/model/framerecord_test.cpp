/*
 * Tests frame records: their stored block, column layout, line and word lookup, outline and shadow
 * sizes, hit testing, and links to text. Frames are created in a fresh document and given fields
 * or hand-made lines and words. Where frames are found through the text, they are chained by
 * record number and released before the lookup, since the text reaches them by number. The last
 * test runs random line edits on a frame and on a plain vector side by side and compares the
 * frame's answers with those worked out from the vector.
 */
#include "text/model/framerecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"
#include "tests/storage/support/thrown_code.h"
#include "tests/text/support/text_document.h"

namespace {

// The frame comes back locked; the caller must release or delete it. EXPECT is used because ASSERT
// cannot return from a function with a result, so a null frame is reported here and still
// returned.
CFrameRecord* NewFrame(TextDocument& doc)
{
    auto* frame = dynamic_cast<CFrameRecord*>(doc.db->NewRecord(CFrameRecordBase::kType, 0));
    EXPECT_NE(frame, nullptr);
    return frame;
}

TEST(FrameRecord, NewFrameStoresTheGoldenBlock)
{
    TextDocument doc;
    CFrameRecord* frame = NewFrame(doc);
    frame->m_textRecord = 0x30;
    frame->m_firstChar = TextPosition{-1, 2, 3};
    frame->m_rect = RECT{1, 2, 0x100, 0x200};
    frame->m_mirror = 4;
    frame->m_flags = 0x21;
    CByteVectorDevice out;
    ASSERT_EQ(frame->Write(&out), 0);
    // The first word is the block length, 150, followed by the text record number as a
    // little-endian long. Zeros then fill up to block offset 24, where the first character starts.
    std::vector<uint8_t> golden = {150, 0, 0x30, 0, 0, 0};
    golden.resize(2 + 24, 0);
    const uint8_t tail[] = {
        0xFF, 0xFF, 0xFF, 0xFF, 2,    0,    0, 0, 3,    0,    0,    0,                          // first character
        1,    0,    0,    0,    2,    0,    0, 0, 0,    1,    0,    0,    0,    2,    0,    0,  // rectangle
        4,    0,    0x21, 0,    0,    0,                                                        // mirror, flags
        0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0,    0,    0,    0,    0,    0,  // extent
        0,    0,    0,    0,    0,    0,    0, 0, 0,    0,                                      // alignment, fit box
        0xCC, 0x0C, 0,    0,    0xCC, 0x0C, 0, 0, 0xCC, 0x0C, 0,    0,    0xCC, 0x0C, 0,    0,  // insets 0.05 inch
        1,    0,    0x99, 0x19, 0,    0,    0, 0, 0,    0,                                      // columns, gutter, warp
        1,    0,                                                                                // effects present
        0,    0,    0xFE, 0xFF, 0xFF, 0xFF,                                                     // no fill
        0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0xFE, 0xFF, 0xFF, 0xFF,           // no outline
        0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0,    0,    0,    0,    0xFE, 0xFF,
        0xFF, 0xFF,  // no shadow
    };
    golden.insert(golden.end(), std::begin(tail), std::end(tail));
    std::vector<uint8_t> block(out.Bytes().begin(), out.Bytes().begin() + 152);
    EXPECT_TRUE(BytesEqual(block, golden));
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), frame->GetStoredSize(&out));
    ReleaseRecord(frame, TRUE);
}

TEST(FrameRecord, FrameWrittenBeforeEffectsReadsWithNoneAndWritesThemPresent)
{
    TextDocument doc;
    CFrameRecord* frame = NewFrame(doc);
    // The fill 3, 0x123 set below must not come back: a block with effects 0 reads as fill 0,
    // color -2, and effects 1.
    frame->m_effects = 0;
    frame->m_fill = FillStyle{3, 0x123};
    CByteVectorDevice out;
    ASSERT_EQ(frame->Write(&out), 0);
    ReleaseRecord(frame, TRUE);
    CFrameRecord back(0, doc.db.get(), CFrameRecordBase::kType, nullptr, 0);
    CByteVectorDevice in(out.Bytes());
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_EQ(back.m_effects, 1);
    EXPECT_TRUE(back.m_fill == (FillStyle{0, -2}));
    CByteVectorDevice again;
    ASSERT_EQ(back.Write(&again), 0);
    EXPECT_EQ(again.Bytes()[2 + 110], 1);
}

// 1800 units make an inch, so 5400 gives three columns of 1800, while 2700 would give three of 900
// and falls back to one column of the full width. Flag 0x01 also forces one column, and a column
// count of 0 stays 0 with width 0.
struct ColumnCase {
    const char* name;
    LONG width;  // document units
    int16_t columns;
    DWORD flags;
    LONG expectedCount, expectedWidth;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class Columns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(Columns, FallBackToOneWhenTooNarrow)
{
    const ColumnCase& c = GetParam();
    TextDocument doc;
    CFrameRecord* frame = NewFrame(doc);
    frame->m_rect = RECT{0, 0, c.width, 1000};
    frame->m_columns = c.columns;
    frame->m_flags = c.flags;
    LONG count = 0, gutter = 0, width = 0;
    frame->GetColumns(nullptr, &count, &gutter, &width);
    EXPECT_EQ(count, c.expectedCount);
    EXPECT_EQ(width, c.expectedWidth);
    // The gutter is stored as a fraction of an inch in 16.16 form: 6553/65536 of 1800 units is
    // just under 180. With fewer than two columns there is nothing to separate and it is 0.
    EXPECT_EQ(gutter, count >= 2 ? FixedMul(6553, 1800) : 0);
    ReleaseRecord(frame, TRUE);
}

INSTANTIATE_TEST_SUITE_P(Frames, Columns,
                         ::testing::Values(ColumnCase{"three_one_inch", 5400, 3, 0, 3, 1800},
                                           ColumnCase{"three_half_inch", 2700, 3, 0, 1, 2700},
                                           ColumnCase{"fitted_text_has_one", 5400, 3, 0x01, 1, 5400},
                                           ColumnCase{"none", 5400, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.name); });

// A frame laid out by hand: lines of the given character counts, each one word per character
// count (a text word and a paragraph end).
void LayOut(CFrameRecord* frame, LONG first, const std::vector<LONG>& lines)
{
    frame->m_firstChar.m_position = first;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineEntry line;
        line.m_characters = lines[i];
        line.m_words = 2;
        line.m_baseline = 300 * static_cast<LONG>(i + 1);
        line.m_ascent = 200;
        line.m_descent = 50;
        line.m_inkLeft = 10 + static_cast<LONG>(i);
        line.m_inkRight = 900 - static_cast<LONG>(i);
        frame->InsertLines(static_cast<LONG>(i), &line, 1);
        WordEntry words[2];
        // The two word counts must add up to the line's characters, so a count of 5 becomes 4 and
        // 1, and counts must be at least 1.
        words[0].m_characters = lines[i] - 1;
        words[1].m_characters = 1;
        words[1].m_kind = 3;
        // Words of all lines share one sequence, so each pair is appended at the current word
        // count, after the words of the earlier lines.
        frame->InsertWords(frame->GetWordCount(), words, 2);
    }
}

TEST(FrameRecord, LocatePositionFindsTheLineAndWord)
{
    TextDocument doc;
    CFrameRecord* frame = NewFrame(doc);
    frame->m_rect = RECT{0, 0, 1800, 2000};
    LayOut(frame, 10, {5, 4});
    EXPECT_EQ(frame->GetCharCount(), 9);
    FrameLocator at;
    frame->LocatePosition(at, 10);
    EXPECT_EQ(at.m_line, 0);
    EXPECT_EQ(at.m_word, 0);
    frame->LocatePosition(at, 14);
    EXPECT_EQ(at.m_line, 0);
    EXPECT_EQ(at.m_word, 1);
    frame->LocatePosition(at, 19);  // the frame's end: the last word of the last line
    EXPECT_EQ(at.m_line, 1);
    EXPECT_EQ(at.m_lineStart, 15);
    EXPECT_EQ(at.m_wordsBefore, 2);
    EXPECT_EQ(at.m_word, 1);
    EXPECT_EQ(at.m_columnRight, 1800);
    EXPECT_EQ(ThrownCode([&] { frame->LocatePosition(at, 9); }), ERRORCODE_NotFound);
    frame->ComputeTextExtent();
    // The extent joins both lines: ink starts at 10 and 11 and ends at 900 and 899, the top is 300
    // - 200 and the bottom 600 + 50.
    EXPECT_EQ(frame->m_extent.left, 10);
    EXPECT_EQ(frame->m_extent.top, 100);
    EXPECT_EQ(frame->m_extent.right, 900);
    EXPECT_EQ(frame->m_extent.bottom, 650);
    ReleaseRecord(frame, TRUE);
}

TEST(FrameRecord, BorderEffectSizes)
{
    TextDocument doc;
    CFrameRecord* frame = NewFrame(doc);
    frame->m_rect = RECT{0, 0, 3600, 1800};
    LONG w = 0, h = 0;
    frame->GetOutlineWidth(&w, &h);
    EXPECT_EQ(w, 0);
    frame->m_outline = OutlineStyle{1, 0, 2 << 16, 0, 0};  // 2 points
    frame->GetOutlineWidth(&w, &h);
    // Two points are 2/72 of an inch, and 1800 * 2 / 72 = 50.
    EXPECT_EQ(w, 50);
    frame->m_outline = OutlineStyle{1, 1, 0x1000, 0, 0};  // a sixteenth of the smaller side
    frame->GetOutlineWidth(&w, &h);
    // 1800 / 16 is 112.5, cut down to 112.
    EXPECT_EQ(w, 112);
    LONG x = 0, y = 0;
    frame->m_shadow = ShadowStyle{1, 1, 0x100, 0x80, 0, 0};  // small: scaled up to 150
    frame->GetShadowOffset(&x, &y);
    // 0x100 and 0x80 of 65536 of the smaller side, 1800, give 7 and 3. Scaling 7 up to 150 takes 3
    // to 3 * 150 / 7 = 64, and the vertical sign is turned over.
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, -64);  // 3 of 7, scaled the same
    frame->m_shadow = ShadowStyle{1, 0, 4 << 16, -(2 << 16), 0, 0};
    frame->GetShadowOffset(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    ReleaseRecord(frame, TRUE);
}

TEST(FrameRecord, FrameOfAPositionAtAFrameEnd)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "abcd\nefgh");
    CFrameRecord* a = NewFrame(doc);
    CFrameRecord* b = NewFrame(doc);
    a->m_nextFrame = b->GetNumber();
    b->m_previousFrame = a->GetNumber();
    text->m_firstFrame = a->GetNumber();
    LayOut(a, 0, {5});
    LayOut(b, 5, {4});
    // Numbers are taken while the records are still locked, since the pointers must not be used
    // after the release.
    const LONG na = a->GetNumber(), nb = b->GetNumber();
    ReleaseRecord(a, TRUE);
    ReleaseRecord(b, TRUE);
    // Position 5 is both the end of the first frame and the start of the second; the last argument
    // chooses the earlier frame when TRUE and the later when FALSE.
    EXPECT_EQ(text->FindFrameOfPosition(5, 0, FALSE), nb);
    EXPECT_EQ(text->FindFrameOfPosition(5, 0, TRUE), na);
    EXPECT_EQ(text->FindFrameOfPosition(2, nb, FALSE), na);  // backwards from the second
    EXPECT_EQ(text->FindFrameOfPosition(9, 0, FALSE), nb);
    EXPECT_EQ(ThrownCode([&] { text->FindFrameOfPosition(10, 0, FALSE); }), ERRORCODE_NotFound);
    ReleaseRecord(text, TRUE);
}

TEST(FrameRecord, FrameStartsInsideADeletedRangeMoveToTheDeletion)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "abcdefgh\nijkl");
    CFrameRecord* a = NewFrame(doc);
    CFrameRecord* b = NewFrame(doc);
    a->m_nextFrame = b->GetNumber();
    b->m_previousFrame = a->GetNumber();
    text->m_firstFrame = a->GetNumber();
    text->GetParagraphPosition(b->m_firstChar, 6, TRUE);
    const LONG nb = b->GetNumber();
    ReleaseRecord(a, TRUE);
    ReleaseRecord(b, TRUE);
    ASSERT_EQ(text->DeleteText(4, 6), 0);  // "efgh\ni"
    b = doc.Lock<CFrameRecord>(nb);
    // The start at 6 lay inside the deleted 4 to 9, so it moves to 4, still in the first
    // paragraph.
    EXPECT_EQ(b->m_firstChar, (TextPosition{4, 0, 4}));
    ReleaseRecord(b);
    Insert(text, 2, "xy\n");
    b = doc.Lock<CFrameRecord>(nb);
    // Three characters inserted before the start move it from 4 to 7. The text is now
    // "abxy\ncdjkl", whose second paragraph starts at 5, so the offset is 2.
    EXPECT_EQ(b->m_firstChar, (TextPosition{7, 1, 2}));
    ReleaseRecord(b);
    ReleaseRecord(text, TRUE);
}

TEST(FrameRecord, EnsureTextRecordGivesTheFrameAStoryInTheDefaultStyle)
{
    TextDocument doc;
    CFrameRecord* frame = NewFrame(doc);
    ASSERT_EQ(frame->EnsureTextRecord(), 0);
    ASSERT_NE(frame->m_textRecord, 0);
    auto* text = doc.Lock<CTextRecord>(frame->m_textRecord);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_firstFrame, frame->GetNumber());
    ASSERT_EQ(text->GetParagraphCount(), 1);
    EXPECT_EQ(text->GetParagraph(0).m_style, doc.DefaultStyle());
    ReleaseRecord(text);
    ERRORCODE error = 0;
    CTextRecord* locked = frame->GetTextRecord(&error);
    ASSERT_NE(locked, nullptr) << error;
    EXPECT_EQ(locked->GetLength(), 0);
    ReleaseRecord(locked);
    EXPECT_EQ(frame->GetNextFrame(), nullptr);
    frame->DetachText();
    EXPECT_EQ(frame->m_textRecord, 0);
    ReleaseRecord(frame, TRUE);
}

}  // namespace

namespace {

// "abcd\nef" laid out in two lines of a 1800 x 2000 frame; every character of the 12-point
// default style is 120 units wide.
struct HitFrame {
    TextDocument doc;
    CTextRecord* text = nullptr;
    CFrameRecord* frame = nullptr;
    HitFrame()
    {
        text = doc.NewText();
        Insert(text, 0, "abcd\nef");
        frame = NewFrame(doc);
        frame->m_rect = RECT{1000, 1000, 2800, 3000};
        frame->m_textRecord = text->GetNumber();
        text->m_firstFrame = frame->GetNumber();
        const LONG counts[2][2] = {{4, 1}, {2, 0}};
        const int16_t kinds[2][2] = {{0, 3}, {0, 4}};
        for (int l = 0; l < 2; ++l) {
            LineEntry line;
            line.m_characters = l == 0 ? 5 : 2;
            line.m_words = 2;
            line.m_baseline = 300 * (l + 1);
            line.m_descent = 50;
            frame->InsertLines(l, &line, 1);
            for (int w = 0; w < 2; ++w) {
                WordEntry word;
                word.m_characters = counts[l][w];
                word.m_kind = kinds[l][w];
                // The closing word starts where the text word ends, at 480 or 240, and has no
                // width.
                word.m_x = w == 0 ? 0 : counts[l][0] * 120;
                word.m_width = w == 0 ? counts[l][0] * 120 : 0;
                frame->InsertWords(frame->GetWordCount(), &word, 1);
            }
        }
        frame->m_firstChar = TextPosition{0, 0, 0};
    }
    // The body runs before doc is destroyed, so both records go back to a database that still
    // exists.
    ~HitFrame()
    {
        ReleaseRecord(frame, TRUE);
        ReleaseRecord(text, TRUE);
    }
    LONG Hit(LONG x, LONG y, double rotation = 0.0)
    {
        FrameLocator at;
        return frame->HitTest(FALSE, rotation, nullptr, at, POINT{1000 + x, 1000 + y});
    }
};

}  // namespace

TEST(FrameHitTest, LeftOfAMidpointIsThatCharacterRightOfItTheNext)
{
    HitFrame f;
    // At 120 units a character, the midpoints lie at 60, 180, 300 and 420.
    EXPECT_EQ(f.Hit(50, 100), 0);
    EXPECT_EQ(f.Hit(70, 100), 1);
    EXPECT_EQ(f.Hit(290, 100), 2);
    EXPECT_EQ(f.Hit(300, 100), 3);   // on the midpoint: the next
    EXPECT_EQ(f.Hit(1500, 100), 4);  // past the words: the paragraph end
    EXPECT_EQ(f.Hit(130, 550), 6);
    EXPECT_EQ(f.Hit(50, 1900), 5);  // below the last line
}

TEST(FrameHitTest, MirroredAndTurnedFramesMapThePointBack)
{
    HitFrame f;
    f.frame->m_mirror = 0x0004;
    // Bit 0x0004 mirrors left and right, so x 1750 maps back to 50.
    EXPECT_EQ(f.Hit(1800 - 50, 100), 0);
    EXPECT_EQ(f.Hit(1800 - 70, 100), 1);
    f.frame->m_mirror = 0;
    // Half a turn about the centre (900, 1000).
    EXPECT_EQ(f.Hit(1750, 1900, 3.14159265358979), 0);
    EXPECT_EQ(f.Hit(1730, 1900, 3.14159265358979), 1);
    FrameLocator at;
    f.frame->m_firstChar.m_position = -1;
    EXPECT_EQ(ThrownCode([&] { f.frame->HitTest(TRUE, 0.0, nullptr, at, POINT{0, 0}); }), ERRORCODE_NotFound);
}

TEST(FrameAttributesOfFrames, DifferingValuesAreMixedAndApplyingSkipsThem)
{
    RegisterWarpRecordType();
    TextDocument doc;
    CWarpEnvelope envelope;
    WarpDescription arch;
    arch.m_name = "Arch";
    arch.m_envelope = &envelope;
    const LONG warp = doc.db->AddWarpRecordRef(arch);
    ASSERT_NE(warp, 0);
    CFrameRecord* a = NewFrame(doc);
    CFrameRecord* b = NewFrame(doc);
    CFrameRecord* c = NewFrame(doc);
    a->SetWarp(warp);
    // SetWarp gives the frame its own use, so the one from AddWarpRecordRef can be given back and
    // the warp still exists.
    doc.db->ReleaseWarpRecord(warp);
    a->m_insets[0] = 100;
    b->m_insets[0] = 200;
    a->m_fill = b->m_fill = FillStyle{1, 0x42};
    b->m_columns = 2;
    FrameAttributes attributes;
    a->CollectFrameAttributes(attributes);
    b->CollectFrameAttributes(attributes);
    // 100 against 200 is mixed, while the second inset is the default 3276 in both frames. Columns
    // use -1 as their mixed value, here 1 against 2.
    EXPECT_EQ(attributes.m_insets[0], kMixedLong);
    EXPECT_EQ(attributes.m_insets[1], 3276);
    EXPECT_EQ(attributes.m_columns, -1);
    EXPECT_EQ(attributes.m_fill.m_color, 0x42);
    ASSERT_NE(attributes.m_warp, nullptr);
    EXPECT_EQ(attributes.m_warp->m_name, "Arch");

    c->m_insets[0] = 7;
    c->m_columns = 3;
    c->ApplyFrameAttributes(attributes);
    EXPECT_EQ(c->m_insets[0], 7);
    EXPECT_EQ(c->m_columns, 3);
    EXPECT_TRUE(c->m_fill == (FillStyle{1, 0x42}));
    EXPECT_EQ(c->m_warp, warp);  // the same warp, found by its name
    // Null here means no warp, not mixed, so applying it clears the frame's warp.
    attributes.m_warp.reset();
    c->ApplyFrameAttributes(attributes);
    EXPECT_EQ(c->m_warp, 0);
    ReleaseRecord(a, TRUE);
    ReleaseRecord(b, TRUE);
    ReleaseRecord(c, TRUE);
}

namespace {

// What the lines give when read one by one: the line whose characters hold the offset (the
// last line past them), and the characters and words before a line.
LONG LineOfOffsetByWalk(const std::vector<LineEntry>& lines, int64_t offset)
{
    int64_t end = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        end += std::max(lines[i].m_characters, LONG{0});
        if (offset < end)
            return static_cast<LONG>(i);
    }
    // Offsets past the end give the last line, and an empty frame gives 0, not -1.
    return std::max(static_cast<LONG>(lines.size()) - 1, LONG{0});
}

}  // namespace

// The frame keeps what its lines add up to beside them, and parks it while the record is out of
// the cache; whatever happened to the lines, a lookup must answer what reading them gives: after
// insertions, removals and replacements, after the record left the cache and came back, and for
// a new frame under the number of a deleted one.
TEST(FrameRecord, LineLookupsAnswerWhatTheLinesHoldThroughEditsAndEvictions)
{
    TextDocument doc;
    std::mt19937 random(5);
    // Draws from 0 to n - 1, or gives 0 without using a random number when n is not positive. The
    // fixed seed makes a failing step repeatable.
    auto below = [&](LONG n) { return n <= 0 ? 0 : static_cast<LONG>(random() % static_cast<unsigned>(n)); };
    CFrameRecord* frame = NewFrame(doc);
    LONG number = frame->GetNumber();
    std::vector<LineEntry> lines;
    auto newLine = [&]() {
        LineEntry line;
        // About one line in five has no characters, because such lines share a start with the next
        // one and a lookup must pass over them.
        line.m_characters = below(5) == 0 ? 0 : 1 + below(60);
        line.m_words = below(4);
        // Baselines are in no order, so the extent cannot be taken from the first and last line
        // alone.
        line.m_baseline = 200 + below(20000);
        line.m_ascent = below(300);
        line.m_descent = below(100);
        line.m_inkLeft = below(500);
        line.m_inkRight = 500 + below(3000);
        return line;
    };
    for (int step = 0; step < 600; ++step) {
        const LONG count = static_cast<LONG>(lines.size());
        const LONG kind = below(10);
        // Kind 0 inserts up to 400 lines at once, the other kinds up to 3; a frame without lines
        // gets some whatever the kind.
        if (kind < 4 || count == 0) {
            std::vector<LineEntry> added(static_cast<size_t>(1 + below(kind == 0 ? 400 : 3)));
            for (LineEntry& line : added)
                line = newLine();
            const LONG at = below(count + 1);
            frame->InsertLines(at, added.data(), static_cast<LONG>(added.size()));
            lines.insert(lines.begin() + at, added.begin(), added.end());
        } else if (kind < 6) {
            const LONG at = below(count);
            const LONG n = std::min(count - at, 1 + below(kind == 4 ? 300 : 3));
            frame->RemoveLines(at, n);
            lines.erase(lines.begin() + at, lines.begin() + at + n);
        } else if (kind < 8) {
            const LONG at = below(count);
            lines[static_cast<size_t>(at)] = newLine();
            frame->ReplaceLine(at, lines[static_cast<size_t>(at)]);
        } else if (kind < 9) {
            // Out of the cache and back.
            ReleaseRecord(frame, TRUE);
            const size_t budget = doc.db->Index().CacheBudget();
            // A budget of 0 pushes out unlocked records, so the frame is released first and locked
            // again by number afterwards.
            doc.db->Index().SetCacheBudget(0);
            doc.db->Index().SetCacheBudget(budget);
            frame = doc.Lock<CFrameRecord>(number);
        } else if (step % 50 == 9) {
            // A new frame, likely under the deleted one's number and its lines' number.
            ASSERT_EQ(DeleteLockedRecord(frame), 0);
            frame = NewFrame(doc);
            number = frame->GetNumber();
            lines.clear();
            std::vector<LineEntry> added(static_cast<size_t>(1 + below(300)));
            for (LineEntry& line : added)
                line = newLine();
            frame->InsertLines(0, added.data(), static_cast<LONG>(added.size()));
            lines = added;
        }
        ASSERT_EQ(frame->GetLineCount(), static_cast<LONG>(lines.size())) << "step " << step;
        int64_t total = 0, totalWords = 0;
        // Starts as an inverted rectangle so that the first line sets all four edges.
        RECT extent{0x7FFFFFFF, 0x7FFFFFFF, static_cast<LONG>(0x80000001), static_cast<LONG>(0x80000001)};
        for (const LineEntry& line : lines) {
            total += line.m_characters;
            totalWords += line.m_words;
            extent.left = std::min(extent.left, line.m_inkLeft);
            extent.top = std::min(extent.top, line.m_baseline - line.m_ascent);
            extent.right = std::max(extent.right, line.m_inkRight);
            extent.bottom = std::max(extent.bottom, line.m_baseline + line.m_descent);
        }
        EXPECT_EQ(frame->GetCharCount(), total) << "step " << step;
        int64_t chars = 0, words = 0;
        BOOL negative = TRUE;
        frame->GetLayoutTotals(&chars, &words, &negative);
        EXPECT_EQ(chars, total);
        EXPECT_EQ(words, totalWords);
        EXPECT_FALSE(negative);
        frame->m_rect = RECT{0, 0, 4000, 30000};
        frame->ComputeTextExtent();
        if (!lines.empty()) {
            EXPECT_EQ(frame->m_extent.left, extent.left) << "step " << step;
            EXPECT_EQ(frame->m_extent.top, extent.top) << "step " << step;
            EXPECT_EQ(frame->m_extent.right, extent.right) << "step " << step;
            EXPECT_EQ(frame->m_extent.bottom, extent.bottom) << "step " << step;
        }
        for (int probe = 0; probe < 8; ++probe) {
            // Reaches up to 4 past the total, to try offsets beyond the last line.
            const int64_t offset = below(static_cast<LONG>(total) + 5);
            EXPECT_EQ(frame->LineOfOffset(offset), LineOfOffsetByWalk(lines, offset))
                << "step " << step << ", offset " << offset;
            // May equal the line count, which asks for the totals of all lines.
            const LONG line = below(static_cast<LONG>(lines.size()) + 1);
            int64_t expectChars = 0, expectWords = 0;
            for (LONG i = 0; i < line; ++i) {
                expectChars += lines[static_cast<size_t>(i)].m_characters;
                expectWords += lines[static_cast<size_t>(i)].m_words;
            }
            frame->CountBeforeLine(line, &chars, &words);
            EXPECT_EQ(chars, expectChars) << "step " << step << ", line " << line;
            EXPECT_EQ(words, expectWords) << "step " << step << ", line " << line;
        }
        // EXPECT failures do not stop the test, so the loop ends at the first bad step instead of
        // repeating it.
        if (HasFailure())
            break;
    }
    ReleaseRecord(frame, TRUE);
}
