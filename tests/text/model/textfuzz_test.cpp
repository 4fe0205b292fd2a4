// Damaged text, style and frame records: each operation answers a code, nothing reads or writes
// past a block, and the document's other records stay readable. The same documents are the
// seeds of the text records' fuzzing entry point, whose corpus is replayed here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/storage/support/thrown_code.h"
#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "tests/text/support/textfuzz.h"

namespace {

// Holds record numbers and not pointers, so that the records can be found again after the document
// has been written and opened from its bytes.
struct Story {
    LONG damaged = 0;  // the text the damage is done to
    LONG intact = 0;   // a text nothing touches
    LONG frames[2] = {};
};

// A document of two stories: the first shown in two laid-out frames, styled in runs, own
// changes and a named style; the damage is done to the first before the document is written.
std::vector<uint8_t> Document(const std::function<void(TextDocument&, CTextRecord*, Story&)>& damage,
                              Story* numbers = nullptr)
{
    TextDocument doc;
    Story story;
    const LONG heading = doc.NamedStyle("Heading", 1, 0x8000);
    CTextRecord* text = doc.NewText(heading);
    Insert(text, 0, "Heading line\nA body of text\nwith a last line");
    CTextStyle bold(doc.db.get());
    MakeAllMixed(bold);
    bold.m_bold = 1;
    // "Heading line" and its newline take positions 0 to 12, so this range crosses into the second
    // paragraph. That gives a run change in the first and an own change at the start of the
    // second.
    text->ApplyCharStyle(2, 20, bold);
    bold.m_bold = 0;
    // The same style is used again, now asking for plain text in another face. It covers the first
    // two characters of the second paragraph.
    bold.SetFont(doc.Face("Mono"));
    text->ApplyCharStyle(13, 15, bold);
    story.damaged = text->GetNumber();
    for (LONG& f : story.frames) {
        auto* frame = dynamic_cast<CFrameRecord*>(doc.db->NewRecord(CFrameRecordBase::kType, 0));
        // The number outlives the pointer, which is released at the end of each round. The frames
        // are locked again by number when they are linked.
        f = frame->GetNumber();
        frame->m_textRecord = story.damaged;
        LineEntry line;
        // One line and one word of 13 characters cover the first paragraph with its newline.
        line.m_characters = 13;
        line.m_words = 1;
        frame->InsertLines(0, &line, 1);
        WordEntry word;
        word.m_characters = 13;
        frame->InsertWords(0, &word, 1);
        ReleaseRecord(frame, TRUE);
    }
    // Links the chain both ways: the text names the first frame, the first frame names the second,
    // and the second points back.
    text->m_firstFrame = story.frames[0];
    auto* first = doc.Lock<CFrameRecord>(story.frames[0]);
    first->m_nextFrame = story.frames[1];
    ReleaseRecord(first, TRUE);
    auto* second = doc.Lock<CFrameRecord>(story.frames[1]);
    second->m_previousFrame = story.frames[0];
    // The second frame begins at character 13, right after the 13 characters that the lines of the
    // first one cover.
    text->GetParagraphPosition(second->m_firstChar, 13, TRUE);
    ReleaseRecord(second, TRUE);

    CTextRecord* other = doc.NewText();
    Insert(other, 0, "untouched\ntext");
    story.intact = other->GetNumber();
    ReleaseRecord(other, TRUE);

    // Runs when both stories are complete and before anything is written, so a damage can rely on
    // the runs, own changes and frames made above.
    damage(doc, text, story);
    ReleaseRecord(text, TRUE);
    // Closing and writing must succeed even with the damage in place, since the tests need the
    // damaged bytes.
    EXPECT_EQ(doc.db->Close(), 0);
    EXPECT_EQ(doc.db->Flush(FALSE), 0);
    if (numbers)
        *numbers = story;
    return doc.device.Bytes();
}

// The name does three jobs: it labels the test, names the seed file in the corpus, and lets the
// test recognise the undamaged case.
struct Damage {
    const char* name;
    std::function<void(TextDocument&, CTextRecord*, Story&)> apply;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// Redirects the link from a paragraph's head run to its first change. The entry is a local copy,
// so it has to be put back.
void SetRunNext(CTextRecord* text, LONG paragraph, LONG next)
{
    ParagraphEntry entry = text->GetParagraph(paragraph);
    entry.m_head.m_next = next;
    text->PutParagraph(paragraph, entry);
}

// Each entry changes a valid document at one spot or a few. The first changes nothing and shows
// that the document itself reads without an error.
const Damage kDamages[] = {
    {"story", [](TextDocument&, CTextRecord*, Story&) {}},
    {"change_past_the_array", [](TextDocument&, CTextRecord* text, Story&) { SetRunNext(text, 0, 999); }},
    {"change_that_is_free",
     [](TextDocument&, CTextRecord* text, Story&) {
         const LONG index = text->NewStyleChange(nullptr);
         // The index lies inside the array, so a range check alone accepts it. Only the state of
         // the entry tells that it is free.
         text->FreeStyleChange(index, FALSE);
         SetRunNext(text, 1, index);
     }},
    {"run_list_that_loops",
     [](TextDocument&, CTextRecord* text, Story&) {
         const LONG first = text->GetParagraph(0).m_head.m_next;
         StyleChange change = text->GetStyleChange(first);
         // The change names itself as its successor, so a walk that waits for the end of the list
         // would go on for ever.
         change.m_next = first;
         text->PutStyleChange(first, change);
     }},
    {"paragraphs_longer_than_the_text",
     [](TextDocument&, CTextRecord* text, Story&) {
         ParagraphEntry entry = text->GetParagraph(0);
         entry.m_length += 500;
         // Length and head run grow by the same 500. They still agree with each other, and only a
         // comparison with the character count shows the error.
         entry.m_head.m_runLength += 500;
         text->PutParagraph(0, entry);
     }},
    {"paragraph_lengths_out_of_order",
     [](TextDocument&, CTextRecord* text, Story&) {
         ParagraphEntry entry = text->GetParagraph(1);
         // Puts the start of the third paragraph at 13 - 7 = 6, before that of the second, so
         // starts no longer rise with the index.
         entry.m_length = -7;
         text->PutParagraph(1, entry);
     }},
    {"huge_run_lengths",
     [](TextDocument&, CTextRecord* text, Story&) {
         const LONG first = text->GetParagraph(0).m_head.m_next;
         StyleChange change = text->GetStyleChange(first);
         // This is 15 below the largest 32-bit value, so adding 16 or more to it while summing up
         // runs overflows.
         change.m_runLength = 0x7FFFFFF0;
         text->PutStyleChange(first, change);
     }},
    {"character_count_past_its_blocks",
     [](TextDocument& doc, CTextRecord* text, Story&) {
         text->ReleaseChildRecords();
         auto* characters = doc.Lock<CArrayRecord>(text->m_characters);
         // The array now claims 300 characters more than were stored, so its count cannot be used
         // as a limit for reading.
         characters->m_count += 300;
         ReleaseRecord(characters, TRUE);
     }},
    {"paragraphs_named_as_characters",
     [](TextDocument&, CTextRecord* text, Story&) {
         text->ReleaseChildRecords();
         // Both fields now name one record, so paragraph entries turn up where characters are
         // expected.
         text->m_characters = text->m_paragraphs;
     }},
    {"frame_chain_that_loops",
     [](TextDocument& doc, CTextRecord*, Story& story) {
         auto* second = doc.Lock<CFrameRecord>(story.frames[1]);
         second->m_nextFrame = story.frames[0];
         // Besides closing the loop, the second frame claims to start close to the largest
         // position, far past the end of the text.
         second->m_firstChar.m_position = 0x7FFFFFF0;
         ReleaseRecord(second, TRUE);
     }},
    {"thousands_of_empty_paragraphs",
     [](TextDocument&, CTextRecord* text, Story&) {
         // Typing "a", a newline and "b" at the start and deleting across the newline joins them all.
         const std::vector<ParagraphEntry> empty(12000, ParagraphEntry::Init());
         text->InsertParagraphs(0, empty.data(), static_cast<LONG>(empty.size()));
     }},
    {"frame_lines_past_any_text",
     [](TextDocument& doc, CTextRecord*, Story& story) {
         auto* frame = doc.Lock<CFrameRecord>(story.frames[0]);
         LineEntry line;
         // The extreme values make plain arithmetic overflow: the width, right minus left, does
         // not fit in 32 bits, nor does the baseline minus the ascent.
         line.m_characters = 0x7FFFFFFF;
         line.m_baseline = INT32_MIN;
         line.m_ascent = 0x7FFFFFFF;
         frame->InsertLines(0, &line, 1);
         frame->m_rect = RECT{INT32_MIN, INT32_MIN, 0x7FFFFFFF, 0x7FFFFFFF};
         frame->m_shadow = ShadowStyle{1, 1, 0x7FFFFFFF, INT32_MIN, 0, 0};
         ReleaseRecord(frame, TRUE);
     }},
};

class DamagedText : public ::testing::TestWithParam<Damage> {};

// Builds the damaged document, passes it through the fuzzing entry point, then opens it afresh and
// checks the intact text before reading and editing the damaged one.
TEST_P(DamagedText, AnswersCodesAndLeavesTheRestReadable)
{
    Story story;
    const std::vector<uint8_t> bytes = Document(GetParam().apply, &story);
    // With the variable set to a non-empty value, the run also writes the document as a seed,
    // which EverySeedReplays reads later. Otherwise the corpus is left as it is.
    if (const char* update = std::getenv("ORV_UPDATE_FIXTURES"); update && *update) {
        const std::string path = std::string(ORV_SOURCE_DIR) + "/tests/fuzz/corpus/textrecords/" + GetParam().name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Every walk and edit of every record answers; the entry point returns.
    EXPECT_EQ(textfuzz::Run(bytes.data(), bytes.size()), 2);

    TextDocument doc(bytes);
    auto* intact = doc.Lock<CTextRecord>(story.intact);
    ASSERT_NE(intact, nullptr);
    EXPECT_EQ(TextOf(intact), "untouched\ntext");
    EXPECT_EQ(intact->GetParagraphCount(), 2);
    ReleaseRecord(intact);

    auto* text = doc.Lock<CTextRecord>(story.damaged);
    ASSERT_NE(text, nullptr);
    // Reading the attributes reports an error by throwing its code. ThrownCode turns that into a
    // value, so the test can go on with the edits.
    ERRORCODE code = ThrownCode([&] { AttrsOfText(text); });
    // Only the undamaged document has to read without an error. Character 3 lies in the range 2 to
    // 20 and must be bold.
    if (std::string(GetParam().name) == "story") {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(std::get<0>(AttrsAt(text, 3)), 1);
    }
    const WORD typed[] = {'z'};
    const ERRORCODE inserted = text->InsertText(0, typed, 1);
    const ERRORCODE deleted = text->DeleteText(0, 1);
    // A damage may go unnoticed by one operation and be refused by another, so 0 and these five
    // codes all pass. Another code, such as the one for lack of memory, fails the test.
    for (ERRORCODE c : {code, inserted, deleted})
        EXPECT_TRUE(c == 0 || c == ERRORCODE_Unexpected || c == ERRORCODE_AlreadyFree || c == ERRORCODE_OutOfRange ||
                    c == ERRORCODE_WrongType || c == ERRORCODE_NotFound)
            << c;
    ReleaseRecord(text);
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedText, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(TextRecordsFuzzCorpus, EverySeedReplays)
{
    const std::filesystem::path corpus = std::filesystem::path(ORV_SOURCE_DIR) / "tests/fuzz/corpus/textrecords";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        textfuzz::Run(bytes.data(), bytes.size());  // the sanitizers catch what goes wrong
        ++replayed;
    }
    // The corpus must hold at least as many files as there are damages, so an empty or incomplete
    // folder does not pass unnoticed. Further seeds are welcome.
    EXPECT_GE(replayed, static_cast<int>(std::size(kDamages)));
}

}  // namespace
