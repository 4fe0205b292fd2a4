// A small in-memory array of fixed-size elements (below 64 KB in all) that records store inline.
//
// Stored form: a 16-bit count, then count * element size bytes.
// Two-part form (older files had shorter elements): the base parts as an element array, then,
// separately, a 16-bit extension size X and the extension parts as an element array of X-byte
// elements.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CStorageDevice;

// Blocks of element data come from the program-wide memory manager (the run-time heap before it
// exists); the code of a failure is the manager's last error.
void* ElementAlloc(uint16_t size);
void* ElementRealloc(void* block, uint16_t newSize, uint16_t oldSize);
void ElementFree(void* block);
ERRORCODE ElementAllocError();

class CElementArray {
public:
    explicit CElementArray(WORD elementSize = 0, int16_t baseIndex = 0);
    ~CElementArray();
    CElementArray(const CElementArray&) = delete;
    CElementArray& operator=(const CElementArray&) = delete;

    ERRORCODE SetSize(WORD count);
    ERRORCODE InsertAt(const void* element, int index);
    ERRORCODE RemoveAt(int index);
    // The element's address, or none outside the elements.
    void* GetAt(int index) const;
    void RemoveAll() { SetSize(0); }

    ERRORCODE Read(CStorageDevice* device);
    ERRORCODE Write(CStorageDevice* device) const;
    LONG GetStoredSize() const { return static_cast<LONG>(m_count) * m_elementSize + 2; }
    ERRORCODE Copy(const CElementArray& source);
    // Position (from 0) of the first element whose first four bytes are the value; -1 = none.
    int FindValue(DWORD value) const;

    WORD GetCount() const { return m_count; }
    WORD GetElementSize() const { return m_elementSize; }
    int16_t GetBaseIndex() const { return m_baseIndex; }
    void SetElementSize(WORD size) { m_elementSize = size; }
    void SetBaseIndex(int16_t base) { m_baseIndex = base; }
    BYTE* Data() const { return m_data; }

protected:
    int16_t m_baseIndex;
    WORD m_elementSize;
    WORD m_count = 0;
    WORD m_capacity = 0;
    BYTE* m_data = nullptr;
};

// An element array whose elements are a base part and an extension part.
class CVersionedElementArray : public CElementArray {
public:
    CVersionedElementArray(WORD elementSize, WORD baseSize, int16_t baseIndex = 0)
        : CElementArray(elementSize, baseIndex), m_baseSize(baseSize)
    {}
    WORD m_baseSize;
};

ERRORCODE ReadVersionedArrayBase(CStorageDevice* device, CVersionedElementArray& array);
ERRORCODE WriteVersionedArrayBase(CStorageDevice* device, const CVersionedElementArray& array);
LONG VersionedArrayStoredSize(const CVersionedElementArray& array);
ERRORCODE ReadVersionedArrayExtension(CStorageDevice* device, CVersionedElementArray& array);
ERRORCODE WriteVersionedArrayExtension(CStorageDevice* device, const CVersionedElementArray& array);
