/*
 * Writes a named style record into a byte vector and reads it back, checking the exact bytes, the
 * state after the document is reopened, and the error answers when memory or input runs out. The
 * tests share MakeStyle, whose tab stop matters: it makes reading the style need an allocation of
 * its own. The memory test swaps the global memory manager, so it must put the old one back before
 * it ends.
 */
#include "text/model/stylerecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "storage/memorymanager.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/golden_bytes.h"
#include "tests/text/support/text_document.h"

namespace {

// The record comes back locked, and the caller must pass it to ReleaseRecord. A number of 0 from
// AddStyleRecordRef means the style was not added.
CStyleRecord* MakeStyle(TextDocument& doc, const char* name)
{
    CTextStyle style(doc.db.get());
    style.SetDefault();
    style.m_alignment = 3;
    TabStop tab;
    tab.m_position = 0x10000;
    EXPECT_EQ(style.m_tabs.AddTab(tab), 0);
    const LONG number = doc.db->AddStyleRecordRef(name, 1, &style);
    EXPECT_NE(number, 0);
    return doc.Lock<CStyleRecord>(number);
}

TEST(StyleRecord, StoredFormIsTheBlockTheNameAndTheStyle)
{
    TextDocument doc;
    CStyleRecord* record = MakeStyle(doc, "Body");
    ASSERT_NE(record, nullptr);
    record->m_flags = 0x01020304;
    CByteVectorDevice out;
    ASSERT_EQ(record->Write(&out), 0);
    EXPECT_EQ(static_cast<LONG>(out.Bytes().size()), record->GetStoredSize(&out));
    // Numbers are stored low byte first. The leading 10 matches the ten bytes before the name,
    // which include the flags 0x01020304 and the use count 1. The name's length of 5 counts its
    // closing zero.
    std::vector<uint8_t> golden = {10, 0, 1, 0, 4, 3, 2, 1, 1, 0, 0, 0, 5, 0, 'B', 'o', 'd', 'y', 0};
    CByteVectorDevice style;
    record->m_style.Write(&style);
    golden.insert(golden.end(), style.Bytes().begin(), style.Bytes().end());
    EXPECT_TRUE(BytesEqual(out.Bytes(), golden));
    // The style names its own record.
    EXPECT_EQ(record->m_style.m_styleRecord, record->GetNumber());
    EXPECT_EQ(record->m_style.m_alignment, 3);
    const LONG number = record->GetNumber();
    ReleaseRecord(record);

    doc.Reopen();
    record = doc.Lock<CStyleRecord>(number);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->GetSharedName(), "Body");
    EXPECT_EQ(record->m_useCount, 1);
    EXPECT_EQ(record->m_style.GetDatabase(), doc.db.get());
    EXPECT_EQ(record->m_style.m_tabs.GetCount(), 1);
    ReleaseRecord(record);
}

// A negative count lets every allocation through, 0 refuses, and a positive count falls by one
// with each allocation granted.
int g_allowed = -1;
void* CountingHeap(size_t size)
{
    if (g_allowed == 0)
        return nullptr;
    if (g_allowed > 0)
        --g_allowed;
    return std::malloc(size);
}

TEST(StyleRecord, MemoryFailureWhileReadingTheStyleIsAnsweredAsSuch)
{
    TextDocument doc;
    CStyleRecord* record = MakeStyle(doc, "Body");
    CByteVectorDevice out;
    ASSERT_EQ(record->Write(&out), 0);
    ReleaseRecord(record);

    CStyleRecord fresh(0, doc.db.get(), CStyleRecordBase::kType, nullptr, 0);
    CMemoryManager* saved = g_pMemoryManager;
    CMemoryManager failing(&CountingHeap);
    g_pMemoryManager = &failing;
    g_allowed = 1;  // the name, not the tab stops
    CByteVectorDevice in(out.Bytes());
    // The answer is kept in a local so that the global manager is restored before anything is
    // checked. The failing manager lives on this stack frame, and the global pointer must not
    // outlive it.
    const ERRORCODE error = fresh.Read(&in);
    g_allowed = -1;
    g_pMemoryManager = saved;
    EXPECT_EQ(error, ERRORCODE_OutOfMemory);
    EXPECT_STREQ(fresh.GetSharedName(), "Body");
}

TEST(StyleRecord, CutShortRecordAnswersTheShortRead)
{
    TextDocument doc;
    CStyleRecord* record = MakeStyle(doc, "Body");
    CByteVectorDevice out;
    ASSERT_EQ(record->Write(&out), 0);
    ReleaseRecord(record);
    // The cuts fall inside the first word, at the end of the twelve-byte block just before the
    // name, eleven bytes into the style (which starts at byte 19), and one byte short of the end.
    for (size_t cut : {size_t{1}, size_t{12}, size_t{30}, out.Bytes().size() - 1}) {
        std::vector<uint8_t> bytes(out.Bytes().begin(), out.Bytes().begin() + static_cast<long>(cut));
        CByteVectorDevice in(bytes);
        CStyleRecord fresh(0, doc.db.get(), CStyleRecordBase::kType, nullptr, 0);
        EXPECT_NE(fresh.Read(&in), 0) << cut;
    }
}

}  // namespace
