/*
 * Tests the word array record, which holds characters, 32-byte word entries and a list of older
 * format changes over one base format. The first tests cover its limits, the search for a
 * character's word, the stored forms and copying between documents. The OlderEditing tests apply
 * formats to ranges and read the result back through the iterator, one position at a time.
 * Inserting or removing characters does not move the format changes: ShiftOldChanges has to
 * follow, with the same position and the signed count. The last test lays the words out in lines.
 */
#include "text/model/wordarrayrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "storage/byteorder.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/text_document.h"

namespace {

CWordArrayRecord* NewWords(TextDocument& doc)
{
    auto* words = dynamic_cast<CWordArrayRecord*>(doc.db->NewRecord(CWordArrayRecordBase::kType, 0));
    EXPECT_NE(words, nullptr);
    return words;
}

void AddWord(CWordArrayRecord* words, int16_t first, uint8_t kind)
{
    // In an entry, byte 0 is the kind, the word at 2 the first character, the longs at 12 and 16
    // the ascent and descent, and the long at 28 the line height. Here 130 is 100 + 30, the height
    // Read works out when the stored form lacks it.
    BYTE entry[32] = {};
    entry[0] = kind;
    PutWord(entry + 2, static_cast<WORD>(first));
    PutLong(entry + 12, 100);
    PutLong(entry + 16, 30);
    PutLong(entry + 28, 130);
    ASSERT_EQ(words->m_words.InsertAt(entry, words->m_words.GetCount()), 0);
}

TEST(WordArray, TheCharacterPastTheLimitIsRefused)
{
    TextDocument doc;
    CWordArrayRecord* words = NewWords(doc);
    for (int i = 0; i < CWordArrayRecord::kMaxCharacters; ++i)
        ASSERT_EQ(words->InsertChar('a', i), 0);
    EXPECT_FALSE(words->HasMergeFields());
    // The refused character must leave no trace: the count stays at the limit.
    EXPECT_EQ(words->InsertChar(0xE001, 0), ERRORCODE_Full);
    EXPECT_EQ(words->GetCharCount(), CWordArrayRecord::kMaxCharacters);
    // No format change was added, so even index 0 is out of range.
    ASSERT_EQ(words->RemoveOldChange(0), ERRORCODE_OutOfRange);
    ReleaseRecord(words, TRUE);
}

TEST(WordArray, WordOfACharacter)
{
    TextDocument doc;
    CWordArrayRecord* words = NewWords(doc);
    for (char c : std::string("ab cd"))
        words->InsertChar(static_cast<WORD>(c), words->GetCharCount());
    // The words of "ab cd" start at 0, 2 and 3: "ab", the space and "cd".
    AddWord(words, 0, 0);
    AddWord(words, 2, 1);
    AddWord(words, 3, 0);
    BYTE entry[32];
    EXPECT_EQ(words->WordOfCharacter(1, entry), 0);
    // The entry may be null when only the word's index is wanted.
    EXPECT_EQ(words->WordOfCharacter(2, nullptr), 1);
    EXPECT_EQ(words->WordOfCharacter(6, nullptr), -1);  // past the text
    EXPECT_EQ(words->WordOfCharacter(5, nullptr), -1);  // no end-of-text word starts there
    // A word of kind 5 starting at the text's length stands for the end of the text. With it in
    // place, position 5 belongs to word 3 and no longer answers -1.
    AddWord(words, 5, 5);
    EXPECT_EQ(words->WordOfCharacter(4, entry), 2);
    EXPECT_EQ(GetWord(entry + 2), 3);
    EXPECT_EQ(words->WordOfCharacter(5, nullptr), 3);
    ReleaseRecord(words, TRUE);
}

TEST(WordArray, StoredFormWithoutExtensionsDerivesLineHeights)
{
    TextDocument doc;
    CWordArrayRecord* words = NewWords(doc);
    words->InsertChar('x', 0);
    AddWord(words, 0, 0);
    OldFormatChange bold{0, 8, 1};
    ASSERT_EQ(words->AddOldChange(0, bold), 0);
    CByteVectorDevice out;
    ASSERT_EQ(words->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), words->GetStoredSize(&out));
    // Clearing the flags makes Write leave out the extensions, 8 bytes for this record, and
    // GetStoredSize has to follow suit.
    words->m_flags = 0;
    CByteVectorDevice older;
    ASSERT_EQ(words->Write(&older), 0);
    EXPECT_EQ(static_cast<LONG>(older.Bytes().size()), words->GetStoredSize(&older));
    EXPECT_EQ(older.Bytes().size() + 8, out.Bytes().size());
    ReleaseRecord(words, TRUE);

    // This record is built directly with number 0, not through NewRecord, so there is nothing to
    // release.
    CWordArrayRecord back(0, doc.db.get(), CWordArrayRecordBase::kType, nullptr, 0);
    CByteVectorDevice in(older.Bytes());
    ASSERT_EQ(back.Read(&in), 0);
    ASSERT_EQ(back.m_words.GetCount(), 1);
    EXPECT_EQ(GetLong(static_cast<BYTE*>(back.m_words.GetAt(0)) + 28), 130);
    EXPECT_EQ(back.GetChange(0).m_kind, 8);
    EXPECT_EQ(back.GetChar(0), 'x');
}

TEST(WordArray, CopyIntoAnotherDocumentKeepsFaceUsesBalanced)
{
    TextDocument source, target;
    target.Face("Other");
    CWordArrayRecord* words = NewWords(source);
    ERRORCODE error = 0;
    const LONG face = source.db->AddFontFaceRef("Script", 1, &error);
    // The change takes its own use of the face, so the test's use can go right after.
    ASSERT_EQ(words->AddOldChange(0, OldFormatChange{0, 0, face}), 0);
    source.db->ReleaseFontFace(face, 1);

    CDatabaseRecord* copyRecord = target.db->NewRecord(CWordArrayRecordBase::kType, 0);
    auto* copy = dynamic_cast<CWordArrayRecord*>(copyRecord);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->CopyFrom(words), 0);
    // The copied change holds a face number of the target document. It need not equal the source's
    // number, so the face is compared by name.
    const LONG copied = copy->GetChange(0).m_value;
    char name[32];
    ASSERT_EQ(target.db->GetFontFaceName(copied, name, sizeof name), 0);
    EXPECT_STREQ(name, "Script");
    // Both numbers are read while the records are still locked, because the pointers must not be
    // used after the release.
    const LONG copyNumber = copy->GetNumber();
    const LONG wordsNumber = words->GetNumber();
    ReleaseRecord(copy, TRUE);
    ReleaseRecord(words, TRUE);
    // Deleting each drops the one use it held: the face goes from both documents.
    EXPECT_EQ(target.db->DeleteWordArrayRecord(copyNumber), 0);
    EXPECT_NE(target.db->GetFontFaceName(copied, name, sizeof name), 0);
    EXPECT_EQ(source.db->DeleteWordArrayRecord(wordsNumber), 0);
    EXPECT_NE(source.db->GetFontFaceName(face, name, sizeof name), 0);
}

// Older editing over a plain text of ten characters; the maps show the format the iterator
// gives each position.
struct OlderEditing : ::testing::Test {
    TextDocument doc;
    CWordArrayRecord* words = nullptr;
    void SetUp() override
    {
        words = NewWords(doc);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(words->InsertChar(static_cast<WORD>('a' + i), i), 0);
    }
    void TearDown() override { ReleaseRecord(words, TRUE); }

    // One letter a position: the bit of the style word, 'B' or 'I' when set.
    std::string Map(WORD bit, char letter)
    {
        // Short(4) is the style word of the format: bit 1 is bold and bit 2 italic. Positions are
        // asked for in rising order.
        std::string map;
        COldFormatIterator it(words);
        for (LONG i = 0; i < words->GetCharCount(); ++i)
            map += (it.At(i).Short(4) & bit) ? letter : '.';
        return map;
    }
    // Gives position and kind in list order. The values are left out, so a change that turns bold
    // on looks like the one that turns it off again.
    std::vector<std::pair<int, WORD>> Changes()
    {
        std::vector<std::pair<int, WORD>> changes;
        for (int i = 0; i < words->m_changes.GetCount(); ++i)
            changes.emplace_back(words->GetChange(i).m_position, words->GetChange(i).m_kind);
        return changes;
    }
    // A format that sets the bold bit only (every other kind mixed).
    void Only(CCharacterFormat& format, WORD kind, LONG value)
    {
        // A mixed attribute means "leave as it is", so the format touches just the one kind
        // applied afterwards. The order matters: marking the kinds last would wipe out that change
        // too.
        for (WORD k = 0; k < CCharacterFormat::kKinds; ++k)
            ASSERT_EQ(SetFormatAttributeMixed(k, format), 0);
        ASSERT_EQ(ApplyFormatChange(OldFormatChange{0, kind, value}, format), 0);
    }
    void Delete(LONG position, LONG count)
    {
        // The characters behind close up after each removal, so removing at the same position
        // again takes the next one. The changes are shifted once, when all the characters are
        // gone.
        for (LONG i = 0; i < count; ++i)
            ASSERT_EQ(words->m_characters.RemoveAt(static_cast<int>(position)), 0);
        ASSERT_EQ(words->ShiftOldChanges(position, -count), 0);
    }
};

TEST_F(OlderEditing, FormattingARangeTakesTwoChangesAndTheWholeTextGoesIntoTheBase)
{
    CCharacterFormat bold(doc.db.get());
    Only(bold, 8, 1);
    // The end is exclusive: the change at 3 turns bold on and the one at 6 goes back to the base.
    ASSERT_EQ(words->ApplyOldFormat(3, 6, bold), 0);
    EXPECT_EQ(Map(1, 'B'), "...BBB....");
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, WORD>>{{3, 8}, {6, 8}}));
    // A format over the whole text needs no changes. It is put into m_format, and the pair from
    // before is dropped.
    ASSERT_EQ(words->ApplyOldFormat(0, 10, bold), 0);
    EXPECT_EQ(Map(1, 'B'), "BBBBBBBBBB");
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(words->m_format.Short(4) & 1, 1);
}

TEST_F(OlderEditing, ClearingBoldOverAPairChangeKeepsItsItalic)
{
    // Kind 1 sets bold and italic together: the value 3 is bit 1 plus bit 2.
    ASSERT_EQ(words->AddOldChange(0, OldFormatChange{5, 1, 3}), 0);  // bold and italic from 5
    CCharacterFormat plain(doc.db.get());
    Only(plain, 8, 0);
    // The cleared range takes in position 5, where the pair change stands. Bold has to go from 5
    // to 7 and return at 8, while italic runs on from 5 to the end.
    ASSERT_EQ(words->ApplyOldFormat(4, 8, plain), 0);
    EXPECT_EQ(Map(1, 'B'), "........BB");
    EXPECT_EQ(Map(2, 'I'), ".....IIIII");
}

TEST_F(OlderEditing, ChangesMoveWithTheirCharactersAndFoldWhereARemovalMeets)
{
    CCharacterFormat bold(doc.db.get());
    Only(bold, 8, 1);
    ASSERT_EQ(words->ApplyOldFormat(3, 6, bold), 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(words->InsertChar('x', 3), 0);
    // A change standing exactly at the insertion point moves too, so the run goes from 3 to 5 and
    // its end from 6 to 8.
    ASSERT_EQ(words->ShiftOldChanges(3, 2), 0);  // typed before the run: plain
    EXPECT_EQ(Map(1, 'B'), ".....BBB....");
    // Characters 6 to 9 go, and the end change at 8 lies among them, so it falls back to 6. One
    // bold character is left, at 5.
    Delete(6, 4);  // the run's end and what follows
    EXPECT_EQ(Map(1, 'B'), ".....B..");
    EXPECT_EQ(Changes(), (std::vector<std::pair<int, WORD>>{{5, 8}, {6, 8}}));
    // Both changes now fall on 4, where they enclose nothing, and the pair is removed.
    Delete(4, 3);  // the rest of the run: nothing is left of it
    EXPECT_EQ(Map(1, 'B'), ".....");
    EXPECT_TRUE(Changes().empty());
}

TEST_F(OlderEditing, FaceChangesKeepTheirUsesBalanced)
{
    ERRORCODE error = 0;
    const LONG base = doc.db->AddFontFaceRef("Plain", 1, &error);
    words->m_format.SetFace(base);
    doc.db->ReleaseFontFace(base, 1);
    const LONG face = doc.db->AddFontFaceRef("Script", 1, &error);
    CCharacterFormat script(doc.db.get());
    Only(script, 0, face);
    doc.db->ReleaseFontFace(face, 1);
    ASSERT_EQ(words->ApplyOldFormat(2, 4, script), 0);
    {
        // The iterator ends with this block, so no use it may hold can keep the face alive for the
        // last check.
        COldFormatIterator it(words);
        EXPECT_EQ(it.At(2).GetFace(), face);
        EXPECT_EQ(it.At(4).GetFace(), base);
    }
    Delete(1, 4);  // the face's run goes
    EXPECT_TRUE(Changes().empty());
    // The format in the test still holds the face. It has to let go first, or the name would still
    // be found.
    script.ReleaseFace();
    char name[32];
    EXPECT_NE(doc.db->GetFontFaceName(face, name, sizeof name), 0);  // no use is left
}

TEST(WordArray, OlderLayoutBreaksLinesAtTheWidthAndAfterParagraphEnds)
{
    TextDocument doc;
    CWordArrayRecord* words = NewWords(doc);
    struct Word {
        uint8_t kind;
        LONG width, ascent, descent, lineHeight;
        uint8_t flags;
    };
    // The last number is the flag byte expected after layout: 8 for the word that begins a line
    // and 4 for one that continues it. The first line takes 30 + 2 + 10 = 42, and the next word of
    // 30 would reach 72, past 64, so it starts a new line. Kind 3 ends a paragraph, so the word
    // after it starts a line although there is room.
    const Word laid[] = {{0, 30, 20, 5, 28, 8}, {2, 0, 0, 0, 0, 4},    {1, 10, 10, 3, 14, 4}, {0, 30, 24, 6, 32, 8},
                         {3, 0, 10, 3, 14, 4},  {0, 20, 18, 4, 24, 8}, {5, 0, 0, 0, 0, 4}};
    for (const Word& w : laid) {
        BYTE entry[32] = {};
        entry[0] = w.kind;
        PutLong(entry + 8, w.width);
        PutLong(entry + 12, w.ascent);
        PutLong(entry + 16, w.descent);
        PutLong(entry + 28, w.lineHeight);
        ASSERT_EQ(words->m_words.InsertAt(entry, words->m_words.GetCount()), 0);
    }
    LONG widest = 0, height = 0;
    words->LayOutOldWords(64, &widest, &height);  // tab stops every 4
    for (int i = 0; i < words->m_words.GetCount(); ++i)
        EXPECT_EQ(static_cast<BYTE*>(words->m_words.GetAt(i))[1], laid[i].flags) << i;
    EXPECT_EQ(GetLong(static_cast<BYTE*>(words->m_words.GetAt(1)) + 8), 2);  // from 30 to the stop at 32
    EXPECT_EQ(widest, 42);
    // The first line adds its ascent of 20. Each later line adds its line height less its descent,
    // 26 and 20 here, which makes 66.
    EXPECT_EQ(height, 20 + (32 - 6) + (24 - 4));
    ReleaseRecord(words, TRUE);
}

}  // namespace
