/*
 * Checks a record that keeps characters, 32-byte word entries and old-format style changes
 * together: its character limit, the lookup from character to word, its two stored forms and its
 * copy into another document. Each test builds its own document, gets a locked record from
 * NewWords, fills it and releases it while the document still exists. Word entries are written as
 * raw bytes by AddWord, so the expectations depend on the offsets used there.
 */
#include "text/wordarrayrecord.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/byteorder.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/text_document.h"

namespace {

// The record is answered locked, so each caller has to release it.
CWordArrayRecord* NewWords(TextDocument& doc)
{
    auto* words = dynamic_cast<CWordArrayRecord*>(doc.db->NewRecord(CWordArrayRecordBase::kType, 0));
    EXPECT_NE(words, nullptr);
    return words;
}

// Appends an entry with its kind at byte 0 and its first character at byte 2. The long at 28 is
// the sum of those at 12 and 16, 100 + 30 = 130, which the stored form test relies on.
void AddWord(CWordArrayRecord* words, int16_t first, uint8_t kind)
{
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
    // The record is exactly full here, so even an insertion at the front is refused and the count
    // stays as it was.
    EXPECT_EQ(words->InsertChar(0xE001, 0), ERRORCODE_Full);
    EXPECT_EQ(words->GetCharCount(), CWordArrayRecord::kMaxCharacters);
    // No old change was added, so index 0 is already out of range.
    ASSERT_EQ(words->RemoveOldChange(0), ERRORCODE_OutOfRange);
    ReleaseRecord(words, TRUE);
}

TEST(WordArray, WordOfACharacter)
{
    TextDocument doc;
    CWordArrayRecord* words = NewWords(doc);
    for (char c : std::string("ab cd"))
        words->InsertChar(static_cast<WORD>(c), words->GetCharCount());
    // The words start at 0, 2 and 3, so "ab" is word 0, the space word 1 and "cd" word 2.
    AddWord(words, 0, 0);
    AddWord(words, 2, 1);
    AddWord(words, 3, 0);
    BYTE entry[32];
    EXPECT_EQ(words->WordOfCharacter(1, entry), 0);
    // The entry pointer may be null when only the index is wanted.
    EXPECT_EQ(words->WordOfCharacter(2, nullptr), 1);
    EXPECT_EQ(words->WordOfCharacter(6, nullptr), -1);  // past the text
    EXPECT_EQ(words->WordOfCharacter(5, nullptr), -1);  // no end-of-text word starts there
    // This word starts at 5, the text's length, so position 5 now answers index 3 where it
    // answered -1 before.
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
    // With the flags cleared, Write leaves out 8 bytes for this one word, and GetStoredSize has to
    // follow.
    words->m_flags = 0;
    CByteVectorDevice older;
    ASSERT_EQ(words->Write(&older), 0);
    EXPECT_EQ(static_cast<LONG>(older.Bytes().size()), words->GetStoredSize(&older));
    EXPECT_EQ(older.Bytes().size() + 8, out.Bytes().size());
    ReleaseRecord(words, TRUE);

    CWordArrayRecord back(0, doc.db.get(), CWordArrayRecordBase::kType, nullptr, 0);
    CByteVectorDevice in(older.Bytes());
    ASSERT_EQ(back.Read(&in), 0);
    ASSERT_EQ(back.m_words.GetCount(), 1);
    // The shorter form must still give 130 here, the 100 and 30 of the entry together.
    EXPECT_EQ(GetLong(static_cast<BYTE*>(back.m_words.GetAt(0)) + 28), 130);
    EXPECT_EQ(back.GetChange(0).m_kind, 8);
    EXPECT_EQ(back.GetChar(0), 'x');
}

TEST(WordArray, CopyIntoAnotherDocumentKeepsFaceUsesBalanced)
{
    TextDocument source, target;
    // Gives the target a face of its own first, so the two documents' face numbers need not agree
    // and the name check below can catch a number copied unchanged.
    target.Face("Other");
    CWordArrayRecord* words = NewWords(source);
    ERRORCODE error = 0;
    const LONG face = source.db->AddFontFaceRef("Script", 1, &error);
    ASSERT_EQ(words->AddOldChange(0, OldFormatChange{0, 0, face}), 0);
    // Drops the test's own use only after the change has taken one, leaving the record's use as
    // the last.
    source.db->ReleaseFontFace(face, 1);

    CDatabaseRecord* copyRecord = target.db->NewRecord(CWordArrayRecordBase::kType, 0);
    auto* copy = dynamic_cast<CWordArrayRecord*>(copyRecord);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->CopyFrom(words), 0);
    const LONG copied = copy->GetChange(0).m_value;
    char name[32];
    ASSERT_EQ(target.db->GetFontFaceName(copied, name, sizeof name), 0);
    EXPECT_STREQ(name, "Script");
    // The numbers are taken while the records are still locked, because the deletions below need
    // them after the release.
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

}  // namespace
