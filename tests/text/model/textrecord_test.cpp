/*
 * Exercises a text record at two levels: the bytes it stores for its header block, style changes
 * and paragraph entries, and its behaviour while it is edited. The byte tests fill the fields by
 * hand, write or load them through memory, and compare the result with known bytes. The editing
 * tests take a record from NewText, change it through its own methods, and check indexes, counts
 * and error codes. A document owns the records, so a test that locks one must release it before
 * the document goes, and after Reopen the record is found again by its number alone.
 */
#include "text/model/textrecord.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"
#include "tests/storage/support/thrown_code.h"
#include "tests/text/support/text_document.h"
#include "text/model/styledescriptors.h"

namespace {

TEST(TextRecordForm, BlockMatchesTheGoldenBytes)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    text->m_reserved = 0xABCD;
    text->m_characters = 0x01020304;
    text->m_changes = 5;
    text->m_paragraphs = 6;
    text->m_firstFrame = 7;
    text->m_scaleNumerator = -1;
    text->m_scaleDenominator = 2;
    text->m_widthScale = 0x10000;
    text->m_fieldCount = 3;
    text->m_version = 0;
    CByteVectorDevice out;
    ASSERT_EQ(text->Write(&out), 0);
    // The block starts with its own length as a little-endian word: 36 bytes follow, hence the
    // stored size of 38. The last word is 1 although m_version was set to 0, so Write does not
    // copy that field.
    const std::vector<uint8_t> golden = {36, 0,    0xCD, 0xAB, 4,    3, 2, 1, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0,
                                         0,  0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0};
    EXPECT_TRUE(BytesEqual(out.Bytes(), golden));
    EXPECT_EQ(text->GetStoredSize(&out), 38);
    ReleaseRecordReadOnly(text);
}

TEST(TextRecordForm, ShortOlderBlockLeavesTheLaterFieldsZero)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    // Thirty bytes cover the reserved word and seven 4-byte fields (2 + 28), so the block ends
    // with m_widthScale. That field takes bytes 27 to 30, which hold 0x1B to 0x1E and read as
    // 0x1E1D1C1B in little-endian order.
    std::vector<uint8_t> bytes = {30, 0};
    for (int i = 0; i < 30; ++i)
        bytes.push_back(static_cast<uint8_t>(i + 1));
    CByteVectorDevice in(bytes);
    ASSERT_EQ(text->Read(&in), 0);
    EXPECT_EQ(text->m_widthScale, 0x1E1D1C1B);
    EXPECT_EQ(text->m_fieldCount, 0);
    EXPECT_EQ(text->m_version, 0);
    // Read filled these fields with counting bytes that are no real record numbers. They are
    // cleared so that the record does not go back holding them.
    text->m_characters = text->m_changes = text->m_paragraphs = 0;
    text->m_firstFrame = 0;
    ReleaseRecordReadOnly(text);
}

TEST(TextRecordForm, EntriesMatchTheGoldenBytes)
{
    StyleChange change;
    change.m_runLength = 5;
    change.m_next = 2;
    change.m_kind = 0x4008;
    change.m_extra = 0x0102;
    change.m_value = 1;
    change.m_previous = -1;
    uint8_t bytes[32];
    change.Store(bytes);
    EXPECT_TRUE(BytesEqual(std::vector<uint8_t>(bytes, bytes + 20),
                           {5, 0, 0, 0, 2, 0, 0, 0, 8, 0x40, 2, 1, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    ParagraphEntry entry = ParagraphEntry::Init();
    entry.m_length = 0x101;
    // One call sets the style in two places: it is stored at byte 4 and again at byte 20, as the
    // value of the head change, whose kind is 12. Code that sets only one of them would leave the
    // entry at odds with itself.
    entry.SetStyle(9);
    entry.m_head.m_runLength = 4;
    entry.m_head.m_next = 3;
    entry.m_firstOwn = 7;
    entry.Store(bytes);
    EXPECT_TRUE(BytesEqual(std::vector<uint8_t>(bytes, bytes + 32), {1,  1, 0, 0, 9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0,
                                                                     12, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
    ParagraphEntry back;
    back.Load(bytes);
    EXPECT_EQ(back.m_head.m_kind, 12);
    EXPECT_EQ(back.m_head.m_value, 9);
    EXPECT_EQ(back.m_firstOwn, 7);
}

TEST(TextRecord, FreedChangeIsTheNextAllocatedAndFullArraysAppend)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    StyleChange bold;
    bold.m_kind = OpBold;
    bold.m_value = 1;
    const LONG a = text->NewStyleChange(&bold);
    const LONG b = text->NewStyleChange(&bold);
    // Change numbers start at 1. A null argument still takes an entry and marks it
    // kChangeAllocated, so it can be read back before it is filled.
    const LONG c = text->NewStyleChange(nullptr);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(text->GetStyleChange(c).m_kind, kChangeAllocated);
    // Freed entry 2 refuses both reading and a second freeing, and the next allocation hands it
    // out again. With no free entry left, the one after that is appended as 4.
    text->FreeStyleChange(b, TRUE);
    EXPECT_EQ(ThrownCode([&] { text->GetStyleChange(b); }), ERRORCODE_AlreadyFree);
    EXPECT_EQ(ThrownCode([&] { text->FreeStyleChange(b, TRUE); }), ERRORCODE_AlreadyFree);
    EXPECT_EQ(text->NewStyleChange(&bold), b);
    EXPECT_EQ(text->NewStyleChange(&bold), 4);
    EXPECT_EQ(text->GetChangeCount(), 4);
    // With four entries in use, 0, 5 and -1 lie outside 1 to 4 and answer the same code as a freed
    // entry.
    for (LONG bad : {0L, 5L, -1L})
        EXPECT_EQ(ThrownCode([&] { text->GetStyleChange(bad); }), ERRORCODE_AlreadyFree) << bad;
    ReleaseRecord(text, TRUE);
}

TEST(TextRecord, FaceChangesHoldAUseOfTheirFace)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    ERRORCODE error = 0;
    const LONG face = doc.db->AddFontFaceRef("Mono", 1, &error);
    StyleChange change;
    change.m_kind = OpFace;
    change.m_value = face;
    // The change takes a use of its own here, so the test can give back the one it got from
    // AddFontFaceRef. From then on the change alone keeps the face.
    const LONG index = text->NewStyleChange(&change);
    doc.db->ReleaseFontFace(face, 1);
    char name[32];
    EXPECT_EQ(doc.db->GetFontFaceName(face, name, sizeof name), 0);  // the change keeps it
    text->FreeStyleChange(index, TRUE);
    EXPECT_NE(doc.db->GetFontFaceName(face, name, sizeof name), 0);  // the last use went
    ReleaseRecord(text, TRUE);
}

TEST(TextRecord, FieldCountFollowsMergeFieldCodesAndNeverGoesBelowZero)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    // Only 0xE001 and 0xE002 count as merge fields; 0xDFFF lies just below their range. Removing
    // position 1 takes out 0xE001, which leaves 0xE002 at position 2 for the removal after it.
    const WORD codes[] = {'a', 0xE001, 'b', 0xE002, 0xDFFF};
    text->InsertChars(0, codes, 5);
    EXPECT_EQ(text->m_fieldCount, 2);
    text->RemoveChars(1, 1);
    EXPECT_EQ(text->m_fieldCount, 1);
    text->m_fieldCount = 0;  // as a damaged file may say
    text->RemoveChars(2, 1);
    EXPECT_EQ(text->m_fieldCount, 0);
    // Two plus five runs past the three characters left, so the call is refused as a whole and the
    // length stays as it was.
    EXPECT_EQ(ThrownCode([&] { text->RemoveChars(2, 5); }), ERRORCODE_OutOfRange);
    EXPECT_EQ(text->GetLength(), 3);
    ReleaseRecord(text, TRUE);
}

TEST(TextRecord, ParagraphPositionWalksForwardAndRestartsBackwards)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "ab\ncde\nf");
    ASSERT_EQ(text->GetParagraphCount(), 3);
    // The expected values are position, paragraph and offset in the paragraph. The paragraphs
    // start at 0, 3 and 7, so 6 is offset 3 of paragraph 1. Target 12 is past the end and is held
    // to 8.
    struct Case {
        LONG target;
        TextPosition expected;
    } cases[] = {{0, {0, 0, 0}}, {2, {2, 0, 2}}, {3, {3, 1, 0}},   {6, {6, 1, 3}},
                 {7, {7, 2, 0}}, {8, {8, 2, 1}}, {12, {12, 2, 1}}, {4, {4, 1, 1}}};
    // One state serves all the cases, so each search goes on from the last answer. The step from
    // 12 back to 4 is the one that has to start over.
    TextPosition state;
    for (const Case& c : cases) {
        text->GetParagraphPosition(state, c.target, FALSE);
        EXPECT_EQ(state, c.expected) << c.target;
    }
    ReleaseRecord(text, TRUE);
}

TEST(TextRecord, ChildArraysOfAnotherElementSizeAreRefused)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "abc");
    // The text must let go of its child arrays before one is changed behind its back; the next
    // access then fetches the array again and checks its element size.
    text->ReleaseChildRecords();
    // A damaged file whose character array holds 1-byte elements.
    auto* characters = doc.Lock<CArrayRecord>(text->m_characters);
    characters->m_elementSize = 1;
    ReleaseRecord(characters, TRUE);
    EXPECT_EQ(ThrownCode([&] { text->GetCharAt(0); }), ERRORCODE_Unexpected);
    EXPECT_EQ(ThrownCode([&] { text->GetLength(); }), ERRORCODE_Unexpected);
    text->ReleaseChildRecords();
    characters = doc.Lock<CArrayRecord>(text->m_characters);
    // The true size is put back before the text is used again, which also shows that the refusal
    // left the characters unharmed.
    characters->m_elementSize = 2;
    ReleaseRecord(characters, TRUE);
    EXPECT_EQ(text->GetCharAt(0), 'a');
    ReleaseRecord(text, TRUE);
}

TEST(TextRecord, StoredAndReloadedTextKeepsItsCharactersAndParagraphs)
{
    TextDocument doc;
    CTextRecord* text = doc.NewText();
    Insert(text, 0, "one\ntwo\nthree");
    // The pointer is of no use once the record is released and the document reopened, so the
    // number is kept to find the text again.
    const LONG number = text->GetNumber();
    ReleaseRecord(text, TRUE);
    doc.Reopen();
    text = doc.Lock<CTextRecord>(number);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextOf(text), "one\ntwo\nthree");
    ASSERT_EQ(text->GetParagraphCount(), 3);
    // A paragraph's length includes its line feed: "one" plus one makes 4, while the last
    // paragraph, "three", has none and stays at 5.
    EXPECT_EQ(text->GetParagraph(0).m_length, 4);
    EXPECT_EQ(text->GetParagraph(2).m_length, 5);
    ReleaseRecord(text);
}

}  // namespace
