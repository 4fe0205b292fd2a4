// A growable array of fixed-size elements in one moveable global memory block, which
// may exceed 64 KB (paths, point lists, catalogue lists). The block stays locked
// while it exists, so element addresses hold until the capacity changes.
#pragma once

#include "platform/base/windef.h"

class CGlobalBlock {
public:
    CGlobalBlock(LONG elementSize, LONG growBy, LONG maximum);
    virtual ~CGlobalBlock();
    CGlobalBlock(const CGlobalBlock&) = delete;
    CGlobalBlock& operator=(const CGlobalBlock&) = delete;

    // Capacity n elements, limited to the maximum; 0 frees the block. A failed
    // reallocation keeps the old block and capacity. The count is cut to the new
    // capacity. TRUE when the capacity is n (or the maximum) afterwards.
    BOOL SetCapacity(LONG n);
    // The count, kept within 0 .. capacity.
    void SetCount(LONG n);
    LONG GetCount() const { return m_nCount; }
    LONG GetCapacity() const { return m_nCapacity; }
    LONG GetElementSize() const { return m_nElementSize; }
    LONG GetGrowBy() const { return m_nGrowBy; }
    LONG GetMaximum() const { return m_nMaximum; }

    // Element i, or null when there is no block or the capacity is below i + n.
    void* GetPointer(LONG i, LONG n = 1) const;
    // Appends n elements, growing to count + grow-by + n when needed; 0 when no
    // room could be made (the maximum, or memory).
    BOOL Append(const void* source, LONG n);
    // Removes n elements from i, with shrink the capacity down to the count; 0 when
    // element i does not exist.
    BOOL RemoveAt(LONG i, LONG n, BOOL shrink);
    // Capacity down to the count.
    void Compact() { SetCapacity(m_nCount); }

protected:
    // Frees the block; count and capacity 0.
    void FreeBlock();
    // Takes over another block's memory, count and capacity, leaving it empty.
    void TakeBlockFrom(CGlobalBlock& source);

    HGLOBAL m_hBlock;
    BYTE* m_pData = nullptr;
    LONG m_nElementSize;
    LONG m_nCount = 0;
    LONG m_nCapacity = 0;
    LONG m_nGrowBy;
    LONG m_nMaximum;
};
