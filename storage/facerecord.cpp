/*
 * Reads, writes and counts the uses of a shared font face name. The counts and the font index
 * travel in one fixed block ahead of the name, and Read and Write use the same offsets, so the two
 * must change together. AddRef, Release and SetName mark the record changed.
 */
#include "storage/facerecord.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "storage/byteorder.h"
#include "storage/storagedevice.h"

ERRORCODE CreateFaceRecord(LONG number, WORD type, CRecordDatabase* database, LPARAM argument, LONG* slot,
                           CDatabaseRecord** record)
{
    return CreateNamedRecord<CFaceRecord>(number, type, database, argument, slot, record, [&](CFaceRecord& face) {
        return face.m_name.Set(reinterpret_cast<const char*>(argument));
    });
}

ERRORCODE CFaceRecord::Read(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    if (ERRORCODE error = ReadBlockAndName(device, block, kBlockSize))
        return error;
    // The fields are set only once the block and the name have both been read, so a failed read
    // leaves the counts alone.
    m_firstUses = GetLong(block + kFirstUsesOffset);
    m_secondUses = GetLong(block + kSecondUsesOffset);
    m_fontIndex = static_cast<int16_t>(GetWord(block + kFontIndexOffset));
    return 0;
}

ERRORCODE CFaceRecord::Write(CStorageDevice* device)
{
    BYTE block[kBlockSize];
    PutLong(block + kFirstUsesOffset, m_firstUses);
    PutLong(block + kSecondUsesOffset, m_secondUses);
    PutWord(block + kFontIndexOffset, static_cast<WORD>(m_fontIndex));
    return WriteBlockAndName(device, block, kBlockSize);
}

LONG CFaceRecord::GetStoredSize(CStorageDevice* device) { return BlockAndNameSize(device, kBlockSize); }

namespace {
// The two counts come from the file: a damaged one may be anywhere in 32 bits, so the
// total is held to the range instead of overflowing.
LONG TotalUses(LONG first, LONG second)
{
    // Widened before adding: 2147483647 + 1 gives 2147483648 here, which is then held to
    // 2147483647.
    const int64_t total = int64_t(first) + second;
    return static_cast<LONG>(
        std::clamp<int64_t>(total, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}
}  // namespace

LONG CFaceRecord::AddRef(int16_t useKind)
{
    ::MarkRecordChanged(this);
    LONG& count = useKind ? m_secondUses : m_firstUses;
    if (count < std::numeric_limits<LONG>::max())
        ++count;
    return TotalUses(m_firstUses, m_secondUses);
}

LONG CFaceRecord::Release(int16_t useKind)
{
    ::MarkRecordChanged(this);
    LONG& count = useKind ? m_secondUses : m_firstUses;
    // Only the chosen count drops: from counts 1 and 2, Release(0) leaves 0 and 2 and answers 2.
    if (count > 0)
        --count;
    return TotalUses(m_firstUses, m_secondUses);
}

ERRORCODE CFaceRecord::SetName(const char* text)
{
    if (ERRORCODE error = m_name.Set(text))
        return error;
    ::MarkRecordChanged(this);
    return 0;
}
