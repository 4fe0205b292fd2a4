// The program's growable array of fixed-size elements, a framework object of its own
// run-time class. Elements are raw bytes copied in and out; the byte size of the
// block stays below 64 KB, as the 16-bit heap required.
#pragma once

#include <cassert>

#include "platform/base/windef.h"
#include "platform/framework/object.h"

class CArray : public CObject {
    DECLARE_DYNAMIC(CArray)
public:
    explicit CArray(int elementSize);
    ~CArray() override;

    // Count n; growBy -1 keeps the grow-by, any other value replaces it first.
    // 0 frees the block. A block is made exactly n long the first time; later growth
    // past the capacity takes max(n, capacity + grow-by). New elements are zero.
    // Throws CMemoryException, the array unchanged, when the block cannot be had.
    void SetSize(int n, int growBy = -1);
    // Copies one element into slot i; an index outside the count is ignored.
    void SetAt(int i, const void* element);
    // SetAt, first growing the array to i + 1 when i is past the end.
    void SetAtGrow(int i, const void* element);
    // n copies of the element from slot i on; later elements move up, and an i past
    // the end grows the array to i + n.
    void InsertAt(int i, const void* element, int n = 1);
    // Removes n elements from slot i (cut at the end of the array).
    void RemoveAt(int i, int n = 1);
    void RemoveAll() { SetSize(0); }

    // Slot i, or null outside the count.
    void* GetAt(int i) const;
    template <class T>
    T* GetAt(int i) const
    {
        return static_cast<T*>(GetAt(i));
    }

    int GetSize() const { return m_nSize; }
    int GetCapacity() const { return m_nMaxSize; }
    int GetGrowBy() const { return m_nGrowBy; }
    int GetElementSize() const { return m_nElementSize; }
    BYTE* GetData() const { return m_pData; }

private:
    void Resize(long n);  // SetSize for counts computed by the array itself
    BYTE* Slot(int i) const
    {
        assert(i >= 0 && i <= m_nMaxSize);  // one past the last slot is the block's end
        return m_pData + size_t(i) * m_nElementSize;
    }

    BYTE* m_pData = nullptr;
    int m_nElementSize;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};
