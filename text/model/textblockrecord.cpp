/*
 * Reads and writes the text blocks of older documents and turns one into a frame with a text
 * record. The fixed block is kept as raw bytes and decoded by the getters on demand, so bytes
 * without a getter pass through Read and Write unchanged. The version stored in that block decides
 * whether the entries' extension parts exist. Conversion takes the frame's geometry from the
 * block, then the characters, format and changes from the word array the block names, and hands
 * these to the text record to build.
 */
#include "text/model/textblockrecord.h"

#include <cstring>
#include <vector>

#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/storagedevice.h"
#include "text/model/framerecord.h"
#include "text/model/textguard.h"
#include "text/model/textrecord.h"
#include "text/model/wordarrayrecord.h"

CTextBlockRecord::CTextBlockRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot), m_entries(28, 24)
{
    // New records get version 1, so Write adds the extension part and the last 4 bytes of each
    // entry are stored instead of being worked out again on reading.
    PutWord(m_block + 46, 1);
}

WORD CTextBlockRecord::GetFlags() const { return GetWord(m_block); }
LONG CTextBlockRecord::GetWordArray() const { return GetLong(m_block + 2); }
RECT CTextBlockRecord::GetRect() const
{
    return RECT{GetLong(m_block + 6), GetLong(m_block + 10), GetLong(m_block + 14), GetLong(m_block + 18)};
}
LONG CTextBlockRecord::GetFitWidth() const { return GetLong(m_block + 22); }
LONG CTextBlockRecord::GetFitHeight() const { return GetLong(m_block + 26); }
WORD CTextBlockRecord::GetVersion() const { return GetWord(m_block + 46); }

ERRORCODE CTextBlockRecord::Read(CStorageDevice* device)
{
    std::memset(m_block, 0, kBlockSize);
    if (ERRORCODE error = device->ReadSized(m_block, kBlockSize))
        return error;
    if (ERRORCODE error = ReadVersionedArrayBase(device, m_entries))
        return error;
    // The version comes from the block just read, so the block must be read before the entries.
    if (GetVersion() == 1)
        return ReadVersionedArrayExtension(device, m_entries);
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        auto* p = static_cast<BYTE*>(m_entries.GetAt(i));
        // Fills in the value that has no stored form here: a second value of 100 and a third of 20
        // give 120. The sum is unsigned, so large values from a file wrap instead of overflowing a
        // signed type.
        PutLong(p + 24,
                static_cast<LONG>(static_cast<uint32_t>(GetLong(p + 4)) + static_cast<uint32_t>(GetLong(p + 8))));
    }
    return 0;
}

ERRORCODE CTextBlockRecord::Write(CStorageDevice* device)
{
    if (ERRORCODE error = device->WriteSized(m_block, kBlockSize))
        return error;
    if (ERRORCODE error = WriteVersionedArrayBase(device, m_entries))
        return error;
    return GetVersion() == 1 ? WriteVersionedArrayExtension(device, m_entries) : ERRORCODE(0);
}

LONG CTextBlockRecord::GetStoredSize(CStorageDevice* device)
{
    // The 2 is the base part's count; the 4 below is the extension part's size and count words.
    // Both must follow what Write puts out.
    LONG size = device->SizeOfSized(kBlockSize) + 2 + static_cast<LONG>(m_entries.GetCount()) * 24;
    if (GetVersion() == 1)
        size += 4 + static_cast<LONG>(m_entries.GetCount()) * 4;
    return size;
}

ERRORCODE CTextBlockRecord::CopyFrom(CDatabaseRecord* record)
{
    auto* source = dynamic_cast<CTextBlockRecord*>(record);
    if (!source)
        return ERRORCODE_WrongType;
    std::memcpy(m_block, source->m_block, kBlockSize);
    // The copy names no word array; otherwise two blocks would refer to the same one.
    PutLong(m_block + 2, 0);
    return m_entries.Copy(source->m_entries);
}

CTextStyle::TextAttributes AttributesOf(const CCharacterFormat& format)
{
    CTextStyle::TextAttributes a;
    a.m_face = format.GetFace();
    a.m_size = format.Long(6);
    a.m_secondSize = format.Long(10);
    a.m_fillKind = format.Short(18);
    a.m_outlineIndex = format.Short(20);
    a.m_shadowIndex = format.Short(24);
    a.m_words[0] = static_cast<WORD>(format.Short(26));
    a.m_words[1] = static_cast<WORD>(format.Short(28));
    // The third word comes from 22, ahead of the 26 and 28 that fill the first two, so the order
    // here must not be straightened.
    a.m_words[2] = static_cast<WORD>(format.Short(22));
    a.m_alignment = format.Short(38);
    a.m_underline = static_cast<BYTE>(format.Short(74));
    a.m_color = format.Long(30);
    return a;
}

// Fills this frame from the block. The frame's fields are set and marked changed before the word
// array is locked, so they stay set even when a later step returns an error.
ERRORCODE CFrameRecord::ConvertTextBlock(CTextBlockRecord* block)
{
    m_flags = block->GetFlags();
    m_fitWidth = block->GetFitWidth();
    m_fitHeight = block->GetFitHeight();
    m_rect = block->GetRect();
    MarkRecordChanged(this);
    ERRORCODE error = 0;
    CDatabaseRecord* record = m_database->LockRecord(block->GetWordArray(), &error, CWordArrayRecordBase::kType, FALSE);
    auto* words = dynamic_cast<CWordArrayRecord*>(record);
    if (!words) {
        // A record of another class was still locked, so it is released before the error goes
        // back.
        if (record)
            ReleaseRecord(record);
        return error ? error : ERRORCODE_WrongType;
    }
    m_verticalAlign = words->m_format.Short(40);
    // A text record the frame already has is used again; one is made only when the number is 0.
    if (m_textRecord == 0)
        error = EnsureTextRecord();
    CTextRecord* text = error ? nullptr : GetTextRecord(&error);
    if (text) {
        std::vector<WORD> codes(static_cast<size_t>(words->GetCharCount()));
        for (int i = 0; i < words->GetCharCount(); ++i)
            codes[i] = words->GetChar(i);
        std::vector<OldStyleHolder> holders;
        for (int i = 0; i < words->GetOldChangeCount(); ++i) {
            const OldFormatChange change = words->GetChange(i);
            // The top bit of the kind is dropped: 0x8005 is passed on as 0x0005.
            holders.push_back(
                OldStyleHolder{change.m_position, static_cast<WORD>(change.m_kind & 0x7FFF), change.m_value});
        }
        error = text->BuildFromOlderText(AttributesOf(words->m_format), codes.data(), static_cast<LONG>(codes.size()),
                                         holders.data(), static_cast<LONG>(holders.size()));
        ReleaseRecord(text, TRUE);
    }
    // Reached on failure of the text record too, so the lock on the word array is given back on
    // both paths.
    ReleaseRecord(words);
    return error;
}

void RegisterTextBlockRecordType()
{
    CDocumentDatabase::SetDefaultRecordCreator(CTextBlockRecord::kType, &CreateRecordOf<CTextBlockRecord>);
}
