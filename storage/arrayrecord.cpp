#include "storage/arrayrecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "storage/byteorder.h"
#include "storage/elementarray.h"
#include "storage/recorddatabase.h"
#include "storage/storagedevice.h"

namespace {

constexpr LONG kMaxBlockBytes = 0xFFFE;

// The code of an exception caught while copying array records.
ERRORCODE CopyErrorFrom(CException* e)
{
    ERRORCODE err = ERRORCODE_Unexpected;
    if (auto* coded = dynamic_cast<CErrorcodeException*>(e))
        err = coded->m_error;
    else if (dynamic_cast<CMemoryException*>(e))
        err = ERRORCODE_OutOfMemory;
    e->Delete();
    return err;
}

template <class Fn>
ERRORCODE Guarded(Fn fn)
{
    try {
        fn();
        return 0;
    } catch (CException* e) {
        return CopyErrorFrom(e);
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    } catch (...) {
        return ERRORCODE_Unexpected;
    }
}

// Bytes of count elements of the size, or -1 when either is negative or the product passes what
// a block can hold.
LONG ElementBytes(LONG size, LONG count)
{
    if (size < 0 || count < 0)
        return -1;
    const int64_t bytes = static_cast<int64_t>(size) * count;
    return bytes > kMaxBlockBytes ? -1 : static_cast<LONG>(bytes);
}

// Watches a walk along a block chain for a circle (Brent's method: the block met at each power
// of two steps is remembered, and meeting it again means the chain runs round). A block met
// again has the same number; walks that delete blocks make no new ones, so no number returns.
class CChainWalk {
public:
    void Step(const CArrayBlockRecord* block)
    {
        const LONG number = block ? block->GetNumber() : 0;
        if (number != 0 && number == m_saved)
            ThrowErrorcode(ERRORCODE_BadChain);
        if (++m_steps == m_power) {
            m_saved = number;
            m_power *= 2;
            m_steps = 0;
        }
    }

private:
    LONG m_saved = 0;
    int64_t m_power = 1;
    int64_t m_steps = 0;
};

}  // namespace

// ---- blocks --------------------------------------------------------------------------------------

CArrayBlockRecord::CArrayBlockRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{
    m_loaded = TRUE;  // a new block holds no elements
}

CArrayBlockRecord::~CArrayBlockRecord() { ElementFree(m_data); }

void CArrayBlockRecord::Changed() { ::MarkRecordChanged(this); }

ERRORCODE CArrayBlockRecord::Read(CStorageDevice* device)
{
    using L = ArrayLayout;
    BYTE bytes[L::kBlockSize] = {};
    ERRORCODE err = device->ReadSized(bytes, sizeof bytes);
    if (err)
        return err;
    const LONG elementSize = GetLong(bytes + L::kBlockElementSize);
    const LONG count = GetLong(bytes + L::kBlockCount);
    // The elements must lie inside the block, after its sized block.
    const LONG used = ElementBytes(elementSize, count);
    if (used < 0 || (m_size >= 0 && L::kBlockElements + used > m_size) || (count > 0 && elementSize == 0))
        return ERRORCODE_WrongType;
    m_elementSize = elementSize;
    m_count = count;
    m_next = GetLong(bytes + L::kBlockNext);
    err = device->Tell(&m_elementsPosition);
    if (err)
        return err;
    // Elements stay on disk until first touched (read again: the old ones are stale).
    ElementFree(m_data);
    m_data = nullptr;
    m_loaded = FALSE;
    m_capacity = m_count;
    if (m_file->IsShared() && m_elementSize > 0 && m_size >= L::kBlockElements)
        m_capacity = std::max(m_count, (m_size - L::kBlockElements) / m_elementSize);
    return 0;
}

ERRORCODE CArrayBlockRecord::Write(CStorageDevice* device)
{
    using L = ArrayLayout;
    BYTE bytes[L::kBlockSize];
    PutLong(bytes + L::kBlockElementSize, m_elementSize);
    PutLong(bytes + L::kBlockCount, m_count);
    PutLong(bytes + L::kBlockNext, m_next);
    ERRORCODE err = device->WriteSized(bytes, sizeof bytes);
    if (err == 0)
        err = device->Tell(&m_elementsPosition);
    const LONG bytesUsed = m_elementSize * m_count;
    // Unloaded elements stay where they are: an unloaded block never changes size.
    if (err == 0 && m_loaded && bytesUsed != 0)
        err = device->WriteHuge(m_data, static_cast<uint32_t>(bytesUsed));
    return err;
}

LONG CArrayBlockRecord::GetStoredSize(CStorageDevice*)
{
    return ArrayLayout::kBlockElements + m_elementSize * (m_file->IsShared() ? m_capacity : m_count);
}

void CArrayBlockRecord::Load()
{
    if (m_loaded)
        return;
    if (m_count == 0) {
        // No elements are read, so no room is held either: the next insert makes it.
        m_capacity = 0;
        m_loaded = TRUE;
        return;
    }
    if (m_elementsPosition < 0)
        ThrowErrorcode(ERRORCODE_DataUnavailable);
    const LONG bytes = ElementBytes(m_elementSize, m_count);
    if (bytes < 0)
        ThrowErrorcode(ERRORCODE_Full);
    BYTE* data = static_cast<BYTE*>(ElementAlloc(static_cast<uint16_t>(bytes)));
    if (!data)
        ThrowErrorcode(ElementAllocError());
    CStorageDevice* device = Device();
    ERRORCODE err = device->Seek(m_elementsPosition, 0);
    if (err == 0)
        err = device->ReadHuge(data, static_cast<uint32_t>(bytes));
    if (err) {
        ElementFree(data);
        ThrowErrorcode(err);
    }
    ElementFree(m_data);
    m_data = data;
    m_capacity = m_count;
    m_loaded = TRUE;
    Changed();  // setting the capacity counts as a change
}

void CArrayBlockRecord::TakeElementSize(LONG elementSize)
{
    if (m_count != 0)
        ThrowErrorcode(ERRORCODE_WrongType);
    ElementFree(m_data);
    m_data = nullptr;
    m_elementSize = elementSize;
    m_capacity = 0;
    m_loaded = TRUE;
}

void CArrayBlockRecord::SetCapacity(LONG count)
{
    Load();
    const LONG bytes = ElementBytes(m_elementSize, count);
    if (bytes < 0)
        ThrowErrorcode(ERRORCODE_Full);
    BYTE* data = nullptr;
    if (bytes > 0) {
        data = static_cast<BYTE*>(ElementAlloc(static_cast<uint16_t>(bytes)));
        if (!data)
            ThrowErrorcode(ElementAllocError());
        const LONG used = std::min(m_count * m_elementSize, bytes);
        if (used > 0)
            std::memcpy(data, m_data, static_cast<size_t>(used));
    }
    ElementFree(m_data);
    m_data = data;
    m_capacity = count;
    m_count = std::min(m_count, count);
    Changed();
}

void CArrayBlockRecord::Insert(LONG offset, const void* elements, LONG count)
{
    Load();
    if (offset < 0 || offset > m_count || count < 0)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    if (count > m_capacity - m_count)
        ThrowErrorcode(ERRORCODE_Full);
    if (m_data && count > 0) {  // elements of size 0 have no data to move
        BYTE* place = m_data + offset * m_elementSize;
        std::memmove(place + count * m_elementSize, place, static_cast<size_t>((m_count - offset) * m_elementSize));
        std::memcpy(place, elements, static_cast<size_t>(count * m_elementSize));
    }
    m_count += count;
    Changed();
}

void CArrayBlockRecord::Remove(LONG offset, LONG count)
{
    Load();
    if (offset < 0 || offset >= m_count || count < 0)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    if (count < m_count - offset) {
        if (m_data) {
            BYTE* place = m_data + offset * m_elementSize;
            std::memmove(place, place + count * m_elementSize,
                         static_cast<size_t>((m_count - offset - count) * m_elementSize));
        }
        m_count -= count;
    } else {
        m_count = offset;
    }
    Changed();
}

BYTE* CArrayBlockRecord::ElementAt(LONG offset)
{
    Load();
    if (offset < 0 || offset >= m_count)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    if (!m_data)
        ThrowErrorcode(ERRORCODE_AlreadyFree);
    return m_data + offset * m_elementSize;
}

void CArrayBlockRecord::SetNext(LONG number)
{
    Load();
    if (number != m_next) {
        ReleaseChain();
        m_next = number;
    }
    Changed();
}

CArrayBlockRecord* CArrayBlockRecord::NextBlock()
{
    if (!m_cachedNext && m_next == 0)
        return nullptr;
    return static_cast<CArrayBlockRecord*>(LockChildRecord(&m_cachedNext, &m_next, m_type, FALSE));
}

void CArrayBlockRecord::ReleaseChain()
{
    // Detach the whole chain first and release it from its end, so that a long chain is not
    // released recursively.
    std::vector<CDatabaseRecord*> chain;
    CDatabaseRecord* next = m_cachedNext;
    m_cachedNext = nullptr;
    while (next) {
        chain.push_back(next);
        auto* block = static_cast<CArrayBlockRecord*>(next);
        next = block->m_cachedNext;
        block->m_cachedNext = nullptr;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        ReleaseRecord(*it, FALSE);
}

ERRORCODE CArrayBlockRecord::CopyFrom(CDatabaseRecord* source)
{
    auto* from = static_cast<CArrayBlockRecord*>(source);
    return Guarded([&] {
        from->Load();
        ElementFree(m_data);
        m_data = nullptr;
        m_elementSize = from->m_elementSize;
        m_count = 0;
        m_capacity = 0;
        m_loaded = TRUE;
        SetCapacity(from->m_count);
        if (from->m_count > 0)
            std::memcpy(m_data, from->m_data, static_cast<size_t>(from->m_count * m_elementSize));
        m_count = from->m_count;
    });
}

void CArrayBlockRecord::OnLastUnlock()
{
    if (m_file->IsShared())
        ReleaseChain();
}

void CArrayBlockRecord::ReleaseChildRecords() { ReleaseChain(); }

// ---- heads ----------------------------------------------------------------------------------------

CArrayRecord::CArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM)
    : CDatabaseRecord(number, database, type, slot)
{}

ERRORCODE CArrayRecord::Read(CStorageDevice* device)
{
    using L = ArrayLayout;
    BYTE bytes[L::kHeadSize] = {};
    ERRORCODE err = device->ReadSized(bytes, sizeof bytes);
    if (err)
        return err;
    const LONG elementSize = GetLong(bytes + L::kHeadElementSize), count = GetLong(bytes + L::kHeadCount);
    const LONG growth = GetLong(bytes + L::kHeadGrowth), maxPerBlock = GetLong(bytes + L::kHeadMaxPerBlock);
    if (elementSize < 0 || elementSize > kMaxBlockBytes || count < 0 || growth < 0 || maxPerBlock < 0 ||
        (count > 0 && elementSize == 0))
        return ERRORCODE_WrongType;
    // Every element lies in a block of the same file: a count the file cannot hold is damage,
    // and taking it would make callers walk millions of elements that are not there.
    int32_t length = 0;
    if (count > 0 && device->GetLength(&length) == 0 && int64_t(count) * elementSize > int64_t(length))
        return ERRORCODE_WrongType;
    m_elementSize = elementSize;
    m_count = count;
    m_growth = growth;
    m_firstBlock = GetLong(bytes + L::kHeadFirstBlock);
    m_maxPerBlock = maxPerBlock;
    ResetFindCache();
    return 0;
}

ERRORCODE CArrayRecord::Write(CStorageDevice* device)
{
    using L = ArrayLayout;
    BYTE bytes[L::kHeadSize];
    PutLong(bytes + L::kHeadElementSize, m_elementSize);
    PutLong(bytes + L::kHeadCount, m_count);
    PutLong(bytes + L::kHeadGrowth, m_growth);
    PutLong(bytes + L::kHeadFirstBlock, m_firstBlock);
    PutLong(bytes + L::kHeadMaxPerBlock, m_maxPerBlock);
    return device->WriteSized(bytes, sizeof bytes);
}

LONG CArrayRecord::MaxPerBlock() const
{
    if (m_maxPerBlock > 0)
        return m_maxPerBlock;
    return m_elementSize > 0 ? kMaxBlockBytes / m_elementSize : kMaxBlockBytes;
}

void CArrayRecord::ResetFindCache()
{
    m_walked.clear();
    m_findBlock = nullptr;
    m_findFirstIndex = 0;
    m_findAt = -1;
}

CArrayBlockRecord* CArrayRecord::FirstBlock()
{
    if (!m_cachedFirst && m_firstBlock == 0)
        return nullptr;
    return Checked(static_cast<CArrayBlockRecord*>(
        LockChildRecord(&m_cachedFirst, &m_firstBlock, static_cast<WORD>(m_type + 1), FALSE)));
}

CArrayBlockRecord* CArrayRecord::Checked(CArrayBlockRecord* block)
{
    // Every element access trusts the head's element size: a block of another size is damage.
    if (block && block->m_elementSize != m_elementSize) {
        if (block->m_count != 0) {
            ResetFindCache();
            ReleaseChildRecord(&m_cachedFirst);
            ThrowErrorcode(ERRORCODE_WrongType);
        }
        block->TakeElementSize(m_elementSize);
    }
    return block;
}

CArrayBlockRecord* CArrayRecord::NewBlock()
{
    CDatabaseRecord* record = nullptr;
    ERRORCODE err = m_database->NewRecord(static_cast<int16_t>(m_type + 1), 0, &record);
    if (err)
        ThrowErrorcode(err);
    auto* block = static_cast<CArrayBlockRecord*>(record);
    block->m_elementSize = m_elementSize;
    return block;
}

void CArrayRecord::FindBlock(LONG index, CArrayBlockRecord** block, LONG* offset, CArrayBlockRecord** previous)
{
    // Another program may change a shared file's chain between two lookups: walk it afresh.
    const BOOL cached = !m_database->IsShared();
    // Lookups go along the array: the block found last answers most of them.
    if (cached && m_findBlock && index >= m_findFirstIndex && index - m_findFirstIndex < m_findBlock->m_count &&
        m_findAt >= 0 && static_cast<size_t>(m_findAt) < m_walked.size() && m_walked[m_findAt].block == m_findBlock) {
        *block = m_findBlock;
        *offset = index - m_findFirstIndex;
        *previous = m_findAt > 0 ? m_walked[static_cast<size_t>(m_findAt) - 1].block : nullptr;
        return;
    }
    CArrayBlockRecord* current;
    CArrayBlockRecord* before = nullptr;
    LONG first = 0;
    size_t at = 0;
    if (cached && !m_walked.empty()) {
        // The last block walked that starts at or before the index (the first starts at 0).
        const auto found = std::upper_bound(m_walked.begin(), m_walked.end(), index,
                                            [](LONG i, const CWalkedBlock& walked) { return i < walked.first; });
        at = found == m_walked.begin() ? 0 : static_cast<size_t>(found - m_walked.begin()) - 1;
        current = m_walked[at].block;
        first = m_walked[at].first;
        before = at > 0 ? m_walked[at - 1].block : nullptr;
    } else {
        current = FirstBlock();
        if (cached && current)
            m_walked.push_back({current, 0});
    }
    // Blocks met beyond the last one walked are kept once the walk ends well: a walk stopped
    // by a chain running in a circle leaves none, so the next lookup meets the circle again.
    const BOOL extend = cached && at + 1 == m_walked.size();
    std::vector<CWalkedBlock> met;
    // Every block reached is stepped, the last one too: a chain that comes back to a block
    // just before the index would otherwise hand out a block of the first round.
    CChainWalk walk;
    walk.Step(current);
    while (current) {
        const LONG end = first + current->m_count;
        if (index < end || current->m_next == 0)
            break;
        ++m_blockSteps;
        before = current;
        current = Checked(current->NextBlock());
        walk.Step(current);
        first = end;
        if (extend && current)
            met.push_back({current, first});
    }
    m_walked.insert(m_walked.end(), met.begin(), met.end());
    *block = current;
    *offset = index - first;
    *previous = before;
    m_findBlock = current;
    m_findFirstIndex = first;
    m_findAt = -1;
    if (cached && current) {
        if (!m_walked.empty() && m_walked.back().block == current)
            m_findAt = static_cast<LONG>(m_walked.size()) - 1;
        else if (at < m_walked.size() && m_walked[at].block == current)
            m_findAt = static_cast<LONG>(at);
    }
}

void CArrayRecord::KeepFindCache(BOOL oneBlock, LONG delta)
{
    // The blocks walked before the one changed start where they did; those after it start
    // delta elements later when the change stayed inside that block, and are walked again
    // otherwise.
    if (m_findAt < 0 || static_cast<size_t>(m_findAt) >= m_walked.size() || m_walked[m_findAt].block != m_findBlock) {
        ResetFindCache();
        return;
    }
    if (oneBlock) {
        for (size_t k = static_cast<size_t>(m_findAt) + 1; k < m_walked.size(); ++k)
            m_walked[k].first += delta;
    } else {
        m_walked.resize(static_cast<size_t>(m_findAt) + 1);
    }
}

void CArrayRecord::InsertElements(LONG index, const void* elements, LONG count)
{
    if (index < 0 || index > m_count)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    if (count <= 0)
        return;
    CArrayBlockRecord* block;
    CArrayBlockRecord* previous;
    LONG offset;
    FindBlock(index, &block, &offset, &previous);
    const BOOL hadBlock = block != nullptr;
    BOOL oneBlock = TRUE;
    const BYTE* source = static_cast<const BYTE*>(elements);
    const LONG maximum = MaxPerBlock();
    LONG remaining = count;
    while (remaining > 0) {
        const LONG room = block ? maximum - block->m_count : 0;
        if (room > 0) {
            const LONG n = std::min(room, remaining);
            block->Load();
            if (block->m_capacity < block->m_count + n)
                block->SetCapacity(std::min(block->m_count + n + m_growth, maximum));
            block->Insert(offset, source, n);
            m_count += n;
            offset += n;
            source += n * m_elementSize;
            remaining -= n;
            continue;
        }
        CArrayBlockRecord* fresh = NewBlock();
        oneBlock = FALSE;
        if (!block) {
            m_firstBlock = fresh->GetNumber();
            m_cachedFirst = fresh;
            block = fresh;
            offset = 0;
            continue;
        }
        // Link the new block after the full one (handing it the lock of the old next) and move
        // the upper half of the elements into it.
        block->Load();
        fresh->m_next = block->m_next;
        fresh->m_cachedNext = block->m_cachedNext;
        block->m_cachedNext = fresh;
        block->m_next = fresh->GetNumber();
        const LONG half = block->m_count / 2;
        if (half == 0 && offset >= block->m_count) {
            // A block of one element (a damaged limit of one a block): moving its upper half
            // would move all of it and follow it for ever. The new elements start the new block.
            previous = block;
            block = fresh;
            offset = 0;
            continue;
        }
        const LONG moving = block->m_count - half;
        fresh->SetCapacity(std::min(moving + m_growth, maximum));
        fresh->Insert(0, block->ElementAt(half), moving);
        block->Remove(half, moving);
        if (offset > half) {
            previous = block;
            block = fresh;
            offset -= half;
        }
    }
    if (hadBlock)
        KeepFindCache(oneBlock, count);
    else
        ResetFindCache();
    ::MarkRecordChanged(this);
}

void CArrayRecord::RemoveElements(LONG index, LONG count)
{
    if (index < 0 || index >= m_count)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    count = std::min(count, m_count - index);
    CArrayBlockRecord* block;
    CArrayBlockRecord* previous;
    LONG offset;
    FindBlock(index, &block, &offset, &previous);
    const LONG removing = count;
    BOOL oneBlock = TRUE;
    BOOL deleted = FALSE;
    CChainWalk walk;
    while (count > 0 && block) {
        walk.Step(block);
        block->Load();
        const LONG n = std::min(count, block->m_count - offset);
        if (n > 0) {
            block->Remove(offset, n);
            m_count -= n;
            count -= n;
        }
        if (block->m_count > 0) {
            previous = block;
            block = count > 0 ? Checked(block->NextBlock()) : nullptr;
            if (block)
                oneBlock = FALSE;
        } else {
            deleted = TRUE;
            // Unlink the emptied block; the lock its predecessor kept on it is ours to end.
            CArrayBlockRecord* next = Checked(block->NextBlock());
            const LONG nextNumber = block->m_next;
            block->m_cachedNext = nullptr;
            block->m_next = 0;
            if (previous) {
                previous->Load();
                previous->m_cachedNext = next;
                previous->m_next = nextNumber;
                ::MarkRecordChanged(previous);
            } else {
                m_cachedFirst = next;
                m_firstBlock = nextNumber;
            }
            ResetFindCache();
            DeleteLockedRecord(block);
            block = next;
        }
        offset = 0;
    }
    if (deleted)
        ResetFindCache();
    else
        KeepFindCache(oneBlock, -(removing - count));
    ::MarkRecordChanged(this);
}

BYTE* CArrayRecord::GetElement(LONG index)
{
    if (index < 0 || index >= m_count)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    CArrayBlockRecord* block;
    CArrayBlockRecord* previous;
    LONG offset;
    FindBlock(index, &block, &offset, &previous);
    if (!block)
        ThrowErrorcode(ERRORCODE_OutOfRange);
    return block->ElementAt(offset);
}

BYTE* CArrayRecord::GetElementSpan(LONG index, LONG* count)
{
    BYTE* element = GetElement(index);
    *count = m_findBlock->m_count - (index - m_findFirstIndex);
    return element;
}

BYTE* CArrayRecord::GetElementForWrite(LONG index)
{
    BYTE* element = GetElement(index);
    ::MarkRecordChanged(m_findBlock);
    return element;
}

BYTE* CArrayRecord::GetElementSpanForWrite(LONG index, LONG* count)
{
    BYTE* element = GetElementSpan(index, count);
    ::MarkRecordChanged(m_findBlock);
    return element;
}

void CArrayRecord::RemoveValue(DWORD value)
{
    if (m_elementSize < 4)
        return;
    LONG first = 0;
    CChainWalk walk;
    for (CArrayBlockRecord* block = FirstBlock(); block; block = Checked(block->NextBlock())) {
        walk.Step(block);
        block->Load();
        for (LONG i = 0; i < block->m_count; ++i) {
            DWORD v;
            std::memcpy(&v, block->m_data + i * m_elementSize, 4);
            if (v == value) {
                RemoveElements(first + i, 1);
                return;
            }
        }
        first += block->m_count;
    }
}

void CArrayRecord::OnDelete()
{
    Guarded([&] {
        CChainWalk walk;
        while (CArrayBlockRecord* block = FirstBlock()) {
            walk.Step(block);
            CArrayBlockRecord* next = block->NextBlock();
            m_firstBlock = block->m_next;
            m_cachedFirst = next;
            block->m_cachedNext = nullptr;
            block->m_next = 0;
            ResetFindCache();
            if (DeleteLockedRecord(block) != 0)
                break;
        }
    });
    ResetFindCache();
}

ERRORCODE CArrayRecord::CopyFrom(CDatabaseRecord* source)
{
    auto* from = static_cast<CArrayRecord*>(source);
    return Guarded([&] {
        OnDelete();
        m_count = from->m_count;
        m_elementSize = from->m_elementSize;
        m_growth = from->m_growth;
        m_maxPerBlock = from->m_maxPerBlock;
        m_firstBlock = 0;
        CArrayBlockRecord* previousCopy = nullptr;
        CChainWalk walk;
        for (CArrayBlockRecord* block = from->FirstBlock(); block; block = from->Checked(block->NextBlock())) {
            walk.Step(block);
            ERRORCODE err = 0;
            const LONG copy = from->m_database->DuplicateRecord(block->GetNumber(), m_database, &err);
            if (copy == 0)
                ThrowErrorcode(err ? err : ERRORCODE_Unexpected);
            if (!previousCopy) {
                m_firstBlock = copy;
                previousCopy = FirstBlock();
            } else {
                previousCopy->SetNext(copy);
                previousCopy = previousCopy->NextBlock();
            }
        }
        ::MarkRecordChanged(this);
    });
}

ERRORCODE CArrayRecord::CheckBlocks()
{
    return Guarded([&] {
        CChainWalk walk;
        int64_t total = 0;
        for (CArrayBlockRecord* block = FirstBlock(); block; block = Checked(block->NextBlock())) {
            walk.Step(block);
            total += block->m_count;
        }
        if (total != m_count)
            ThrowErrorcode(ERRORCODE_WrongType);
    });
}

void CArrayRecord::OnLastUnlock()
{
    if (m_database->IsShared()) {
        ResetFindCache();
        ReleaseChildRecord(&m_cachedFirst);
    }
}

void CArrayRecord::ReleaseChildRecords()
{
    ResetFindCache();
    ReleaseChildRecord(&m_cachedFirst);
}

CLongArrayRecord::CLongArrayRecord(LONG number, CRecordDatabase* database, WORD type, LONG* slot, LPARAM argument)
    : CArrayRecord(number, database, type, slot, argument)
{
    m_elementSize = 4;
    m_maxPerBlock = 2048;
    m_growth = 32;
}
