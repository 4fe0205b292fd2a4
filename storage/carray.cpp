/*
 * Keeps equal-sized raw elements in one heap block that grows by allocating a zeroed replacement,
 * copying the old elements and freeing the old block. SetAtGrow and InsertAt reach SetSize through
 * Resize, so the size limit and the allocation check sit in one path. Pointers into the block go
 * stale whenever it is replaced.
 */
#include "storage/carray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/framework/exceptions.h"

IMPLEMENT_DYNAMIC(CArray, CObject)

namespace {

constexpr long kMaxBlockBytes = 0xFFFF;

// The element taken out of the caller's memory first: it may lie inside the block
// that the operation moves or frees.
std::vector<BYTE> CopyOf(const void* element, int size)
{
    const auto* p = static_cast<const BYTE*>(element);
    return std::vector<BYTE>(p, p + size);
}

}  // namespace

CArray::CArray(int elementSize) : m_nElementSize(std::max(elementSize, 1)) {}

CArray::~CArray() { std::free(m_pData); }

void CArray::SetSize(int n, int growBy)
{
    if (growBy != -1)
        m_nGrowBy = std::max(growBy, 0);
    n = std::max(n, 0);
    if (n == 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    // For 10-byte elements this gives 65535 / 10 = 6553 as the highest count.
    const long largest = kMaxBlockBytes / m_nElementSize;
    if (n > largest)
        AfxThrowMemoryException();
    if (!m_pData || n > m_nMaxSize) {
        // With capacity 10 and grow-by 4, a count of 11 allocates 14 slots and a count of 20
        // allocates 20, both cut at largest.
        const int capacity = m_pData ? int(std::min<long>(std::max(n, m_nMaxSize + m_nGrowBy), largest)) : n;
        auto* block = static_cast<BYTE*>(std::calloc(size_t(capacity), size_t(m_nElementSize)));
        if (!block)
            AfxThrowMemoryException();
        if (m_pData)
            std::memcpy(block, m_pData, size_t(m_nSize) * m_nElementSize);
        std::free(m_pData);
        m_pData = block;
        m_nMaxSize = capacity;
    } else if (n > m_nSize) {
        // Slots between the count and the capacity may still hold bytes of removed elements, so
        // they are cleared before reuse.
        std::memset(Slot(m_nSize), 0, size_t(n - m_nSize) * m_nElementSize);
    }
    m_nSize = n;
}

void CArray::Resize(long n)
{
    // An element takes at least one byte, so a higher count can't fit; it is refused before the
    // narrowing to int.
    if (n > kMaxBlockBytes)
        AfxThrowMemoryException();
    SetSize(int(n));
}

void CArray::SetAt(int i, const void* element)
{
    if (i >= 0 && i < m_nSize)
        std::memmove(Slot(i), element, size_t(m_nElementSize));
}

void CArray::SetAtGrow(int i, const void* element)
{
    if (i < 0)
        return;
    if (i >= m_nSize) {
        const std::vector<BYTE> copy = CopyOf(element, m_nElementSize);
        Resize(long(i) + 1);
        SetAt(i, copy.data());
    } else {
        SetAt(i, element);
    }
}

void CArray::InsertAt(int i, const void* element, int n)
{
    if (i < 0 || n <= 0)
        return;
    const std::vector<BYTE> copy = CopyOf(element, m_nElementSize);
    const int oldSize = m_nSize;
    if (i < oldSize) {
        Resize(long(oldSize) + n);
        // Inserting 2 at slot 1 of 5 elements moves 4 elements from slot 1 to slot 3; the ranges
        // overlap, hence memmove.
        std::memmove(Slot(i + n), Slot(i), size_t(oldSize - i) * m_nElementSize);
    } else {
        Resize(long(i) + n);
    }
    for (int k = 0; k < n; ++k)
        std::memcpy(Slot(i + k), copy.data(), size_t(m_nElementSize));
}

void CArray::RemoveAt(int i, int n)
{
    if (i < 0 || i >= m_nSize || n <= 0)
        return;
    n = std::min(n, m_nSize - i);
    std::memmove(Slot(i), Slot(i + n), size_t(m_nSize - i - n) * m_nElementSize);
    // The capacity stays, so later growth within it needs no allocation.
    m_nSize -= n;
}

void* CArray::GetAt(int i) const { return i >= 0 && i < m_nSize ? Slot(i) : nullptr; }
