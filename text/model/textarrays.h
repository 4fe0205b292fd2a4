// The child arrays of text and frame records: array heads that new records make with the element
// size, block size and growth step of their type, and the locking and entry access they share.
#pragma once

#include <vector>

#include "storage/arrayrecord.h"

template <LONG ElementSize, LONG PerBlock, LONG Growth>
class CTextArrayHead : public CArrayRecord {
public:
    CTextArrayHead(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
        : CArrayRecord(number, database, type, slot, argument)
    {
        m_elementSize = ElementSize;
        m_maxPerBlock = PerBlock;
        m_growth = Growth;
    }
};

// The owner's child array, locked on first use (made when asked and its number is 0); none when
// it is absent and not to be made. A damaged file may name an array of other elements: that is
// refused (ERRORCODE_Unexpected) before anything is read through it.
// The array is checked once, when it is locked and kept: every entry access goes through here.
inline CArrayRecord* LockTextArray(CDatabaseRecord* owner, CDatabaseRecord** cached, LONG* number, int16_t type,
                                   LONG elementSize, BOOL create)
{
    if (*cached)
        return static_cast<CArrayRecord*>(*cached);
    if (*number == 0 && !create)
        return nullptr;
    auto* array = dynamic_cast<CArrayRecord*>(owner->LockChildRecord(cached, number, static_cast<WORD>(type), create));
    if (!array || array->GetElementSize() != elementSize) {
        owner->ReleaseChildRecord(cached);
        ThrowErrorcode(ERRORCODE_Unexpected);
    }
    return array;
}

template <class Entry>
Entry LoadEntry(CArrayRecord* array, LONG index)
{
    Entry entry;
    entry.Load(array->GetElement(index));
    return entry;
}

template <class Entry>
void InsertEntries(CArrayRecord* array, LONG index, const Entry* entries, LONG count)
{
    if (count <= 0)
        return;
    std::vector<BYTE> bytes(static_cast<size_t>(count) * Entry::kSize);
    for (LONG i = 0; i < count; ++i)
        entries[i].Store(&bytes[static_cast<size_t>(i) * Entry::kSize]);
    array->InsertElements(index, bytes.data(), count);
}
