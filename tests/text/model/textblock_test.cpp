/*
 * Covers the text block record in two ways: written, read back and copied as a record, and
 * converted into a frame with its own text. The block's fields are set by byte offset into
 * m_block, and it refers to its characters by the number of a word array record. Conversion
 * follows that number, so the word array has to be filled and released first.
 */
#include "text/model/textblockrecord.h"

#include <gtest/gtest.h>

#include "storage/byteorder.h"
#include "tests/storage/support/failing_device.h"
#include "tests/text/support/text_document.h"
#include "tests/text/support/text_inspect.h"
#include "text/model/wordarrayrecord.h"

namespace {

TEST(TextBlock, EntriesWithoutExtensionsGetTheirLastValueAndCopiesDropTheText)
{
    TextDocument doc;
    auto* block = dynamic_cast<CTextBlockRecord*>(doc.db->NewRecord(CTextBlockRecord::kType, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetVersion(), 1);
    BYTE entry[28] = {};
    PutLong(entry + 4, 10);
    PutLong(entry + 8, 5);
    ASSERT_EQ(block->m_entries.InsertAt(entry, 0), 0);
    // The long at offset 2 is the word array's number. No record 77 is created here; the value
    // only has to be nonzero so that the copy's 0 shows the reference was dropped.
    PutLong(block->m_block + 2, 77);
    PutWord(block->m_block + 46, 0);
    CByteVectorDevice out;
    ASSERT_EQ(block->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), block->GetStoredSize(&out));
    CTextBlockRecord back(0, doc.db.get(), CTextBlockRecord::kType, nullptr, 0);
    CByteVectorDevice in(out.Bytes());
    ASSERT_EQ(back.Read(&in), 0);
    // The entry went in with 0 at offset 24 and comes back with 15, the sum of its longs at
    // offsets 4 and 8, 10 + 5.
    EXPECT_EQ(GetLong(static_cast<BYTE*>(back.m_entries.GetAt(0)) + 24), 15);
    CTextBlockRecord copy(0, doc.db.get(), CTextBlockRecord::kType, nullptr, 0);
    ASSERT_EQ(copy.CopyFrom(block), 0);
    EXPECT_EQ(copy.GetWordArray(), 0);
    EXPECT_EQ(copy.m_entries.GetCount(), 1);
    ReleaseRecord(block, TRUE);
}

TEST(TextBlock, ConvertsIntoAFrameAndItsText)
{
    TextDocument doc;
    auto* words = dynamic_cast<CWordArrayRecord*>(doc.db->NewRecord(CWordArrayRecordBase::kType, 0));
    ASSERT_NE(words, nullptr);
    // The code 0x800D turns into a line feed, so four codes give four characters, "ab\nc".
    const WORD codes[] = {'a', 'b', 0x800D, 'c'};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(words->InsertChar(codes[i], i), 0);
    words->m_format.SetFace(doc.Face("Roman"));
    words->m_format.SetLong(6, 12 << 16);
    words->m_format.SetLong(10, 12 << 16);
    words->m_format.SetShort(38, 1);  // centred
    words->m_format.SetShort(40, 2);  // at the bottom of the frame
    // Bold, opcode 8, is switched on at position 1 and off at position 3. The end is exclusive, so
    // characters 1 and 2 are bold, the line break among them, which gives ".BB.".
    ASSERT_EQ(words->AddOldChange(0, OldFormatChange{1, 8, 1}), 0);
    ASSERT_EQ(words->AddOldChange(1, OldFormatChange{3, 8, 0}), 0);
    const LONG wordsNumber = words->GetNumber();
    ReleaseRecord(words, TRUE);

    auto* block = dynamic_cast<CTextBlockRecord*>(doc.db->NewRecord(CTextBlockRecord::kType, 0));
    PutWord(block->m_block, 0x21);
    PutLong(block->m_block + 2, wordsNumber);
    // Offset 14 becomes the frame's right edge and offset 22 its fitting width; they differ here
    // so that a mix-up would show.
    PutLong(block->m_block + 14, 3600);
    PutLong(block->m_block + 18, 1800);
    PutLong(block->m_block + 22, 3000);
    auto* frame = dynamic_cast<CFrameRecord*>(doc.db->NewRecord(CFrameRecordBase::kType, 0));
    ASSERT_EQ(frame->ConvertTextBlock(block), 0);
    EXPECT_EQ(frame->m_flags, 0x21u);
    EXPECT_EQ(frame->m_rect.right, 3600);
    EXPECT_EQ(frame->m_fitWidth, 3000);
    // The word array's format is split by the conversion: the short at 40 goes to the frame, while
    // the one at 38 becomes the paragraph alignment checked below.
    EXPECT_EQ(frame->m_verticalAlign, 2);
    CTextRecord* text = frame->GetTextRecord();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextOf(text), "ab\nc");
    EXPECT_EQ(BoldMapOf(text), ".BB.");
    CTextStyle start(doc.db.get());
    text->GetParagraphStyle(1, start, TRUE);
    EXPECT_EQ(start.m_alignment, 1);
    ReleaseRecord(text);
    ReleaseRecord(frame, TRUE);
    ReleaseRecord(block, TRUE);
}

}  // namespace
