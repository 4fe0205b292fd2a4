/*
 * Keeps a counted array in one global memory block that is locked again after each allocation, so
 * elements are reached by plain pointer arithmetic. SetCapacity does the allocating and resizing;
 * Append and RemoveAt work through it and then adjust the count. A capacity change may move the
 * block, which makes element pointers obtained earlier invalid.
 */
#include "storage/globalblock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/memory.h"

CGlobalBlock::CGlobalBlock(LONG elementSize, LONG growBy, LONG maximum)
    : m_nElementSize(std::max<LONG>(elementSize, 1)),
      m_nGrowBy(std::max<LONG>(growBy, 0)),
      m_nMaximum(std::max<LONG>(maximum, 0))
{}

CGlobalBlock::~CGlobalBlock() { FreeBlock(); }

void CGlobalBlock::FreeBlock()
{
    if (m_hBlock) {
        GlobalUnlock(m_hBlock);
        GlobalFree(m_hBlock);
    }
    m_hBlock = HGLOBAL();
    m_pData = nullptr;
    m_nCount = m_nCapacity = 0;
}

void CGlobalBlock::TakeBlockFrom(CGlobalBlock& source)
{
    // The old block goes first, so source must be a different object or its contents are lost.
    // Element size, grow-by and maximum are not taken over, so both objects need the same element
    // size.
    FreeBlock();
    m_hBlock = source.m_hBlock;
    m_pData = source.m_pData;
    m_nCount = source.m_nCount;
    m_nCapacity = source.m_nCapacity;
    // Source forgets the block, otherwise both destructors would free it.
    source.m_hBlock = HGLOBAL();
    source.m_pData = nullptr;
    source.m_nCount = source.m_nCapacity = 0;
}

BOOL CGlobalBlock::SetCapacity(LONG n)
{
    n = std::clamp<LONG>(n, 0, m_nMaximum);
    if (n == m_nCapacity)
        return TRUE;
    // The size is computed in 64 bits: 600,000,000 elements of 4 bytes make 2,400,000,000, which
    // is refused below instead of wrapping.
    const int64_t bytes = int64_t(n) * m_nElementSize;
    if (bytes == 0) {
        FreeBlock();
        return TRUE;
    }
    if (bytes > 0x7FFFFFFF)
        return FALSE;
    if (!m_hBlock) {
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, DWORD(bytes));
        if (!block)
            return FALSE;
        m_hBlock = block;
        m_nCount = 0;
    } else {
        // A locked block cannot be moved, so the lock is given up for the reallocation and taken
        // again on success and on failure.
        GlobalUnlock(m_hBlock);
        const HGLOBAL block = GlobalReAlloc(m_hBlock, DWORD(bytes), GMEM_MOVEABLE);
        if (!block) {
            m_pData = static_cast<BYTE*>(GlobalLock(m_hBlock));
            return FALSE;
        }
        m_hBlock = block;
    }
    m_pData = static_cast<BYTE*>(GlobalLock(m_hBlock));
    m_nCapacity = n;
    m_nCount = std::min(m_nCount, n);
    return TRUE;
}

// Raising the count does not initialise the elements it uncovers.
void CGlobalBlock::SetCount(LONG n) { m_nCount = std::clamp<LONG>(n, 0, m_nCapacity); }

void* CGlobalBlock::GetPointer(LONG i, LONG n) const
{
    // The limit is the capacity, not the count, so room beyond the count can be filled before
    // SetCount. The sum is 64-bit so that i + n cannot overflow.
    if (!m_pData || i < 0 || n < 0 || int64_t(m_nCapacity) < int64_t(i) + n)
        return nullptr;
    return m_pData + size_t(i) * m_nElementSize;
}

BOOL CGlobalBlock::Append(const void* source, LONG n)
{
    if (n < 0)
        return FALSE;
    const int64_t needed = int64_t(m_nCount) + n;
    if (needed > m_nMaximum)
        return FALSE;
    const size_t bytes = size_t(n) * m_nElementSize;
    // Elements taken from this block itself must survive its reallocation.
    std::vector<BYTE> own;
    const auto* from = static_cast<const BYTE*>(source);
    if (m_pData && from >= m_pData && from < m_pData + size_t(m_nCapacity) * m_nElementSize) {
        own.assign(from, from + bytes);
        from = own.data();
    }
    if (m_nCapacity < needed) {
        // With count 10, n 3 and grow-by 16 the capacity becomes 29, or the maximum if that is
        // lower. The capacity is tested afterwards in place of the return value.
        SetCapacity(LONG(std::min<int64_t>(needed + m_nGrowBy, m_nMaximum)));
        if (m_nCapacity < needed)
            return FALSE;
    }
    if (bytes)
        hmemcpy(m_pData + size_t(m_nCount) * m_nElementSize, from, long(bytes));
    m_nCount += n;
    return TRUE;
}

BOOL CGlobalBlock::RemoveAt(LONG i, LONG n, BOOL shrink)
{
    if (i < 0 || i >= m_nCount || n < 0)
        return FALSE;
    n = std::min(n, m_nCount - i);
    // The tail may overlap its destination, hence memmove. Removing 5 from index 7 of 10 is cut to
    // 3, which leaves no tail to move.
    if (i + n < m_nCount)
        std::memmove(m_pData + size_t(i) * m_nElementSize, m_pData + size_t(i + n) * m_nElementSize,
                     size_t(m_nCount - i - n) * m_nElementSize);
    m_nCount -= n;
    if (shrink)
        SetCapacity(m_nCount);
    return TRUE;
}
