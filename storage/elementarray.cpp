/*
 * Keeps fixed-size elements in one growable block of at most 65535 bytes and moves such arrays to
 * and from a storage device. Memory comes from the memory manager when there is one and from the
 * program heap otherwise. Growing goes through SetSize, which enforces the size limit. The
 * two-part functions split each element into a base part and an extension stored separately; the
 * base must be read first, because it sets the count the extension is checked against.
 */
#include "storage/elementarray.h"

#include <algorithm>
#include <cstring>

#include "storage/memorymanager.h"
#include "storage/storagedevice.h"

void* ElementAlloc(uint16_t size) { return g_pMemoryManager ? g_pMemoryManager->Alloc(size) : ProgramAlloc(size); }

void* ElementRealloc(void* block, uint16_t newSize, uint16_t oldSize)
{
    if (g_pMemoryManager)
        return g_pMemoryManager->Realloc(block, newSize, oldSize);
    void* fresh = ProgramAlloc(newSize);
    if (fresh && block) {
        // Only the smaller of the two sizes is copied, so growing from 8 to 12 bytes copies 8 and
        // leaves 4 unset. The old block is freed only after the new one exists; on failure it
        // stays valid and with the caller.
        std::memcpy(fresh, block, std::min(newSize, oldSize));
        ProgramFree(block);
    }
    return fresh;
}

void ElementFree(void* block)
{
    if (!block)
        return;
    if (g_pMemoryManager)
        g_pMemoryManager->Free(block);
    else
        ProgramFree(block);
}

ERRORCODE ElementAllocError()
{
    ERRORCODE err = g_pMemoryManager ? g_pMemoryManager->GetLastError() : ERRORCODE_OutOfMemory;
    // A failed allocation has to yield a code other than 0, even if the manager reports none, or
    // callers would take it for success.
    return err ? err : ERRORCODE_OutOfMemory;
}

// The base index is the number of the first element: with base 1 and three elements, GetAt accepts
// 1 to 3. No memory is taken until the first element is added.
CElementArray::CElementArray(WORD elementSize, int16_t baseIndex) : m_baseIndex(baseIndex), m_elementSize(elementSize)
{}

CElementArray::~CElementArray() { SetSize(0); }

ERRORCODE CElementArray::SetSize(WORD count)
{
    if (count == m_count && (count != 0 || !m_data))
        return 0;
    if (count == 0) {
        ElementFree(m_data);
        m_data = nullptr;
        m_count = m_capacity = 0;
        return 0;
    }
    // Shrinking to a size above 0 keeps the block. Going from 10 elements to 4 and back to 8
    // allocates nothing, and elements 4 to 7 show their old bytes, since SetSize does not clear
    // what it adds.
    if (m_capacity < count || !m_data) {
        const uint32_t bytes = static_cast<uint32_t>(count) * m_elementSize;
        // The allocator takes 16-bit sizes. With elements of 4 bytes, 16383 fit (65532 bytes) and
        // 16384 do not; the array is then left as it was.
        if (bytes > 0xFFFF)
            return ERRORCODE_Full;
        void* grown =
            ElementRealloc(m_data, static_cast<uint16_t>(bytes), static_cast<uint16_t>(m_capacity * m_elementSize));
        if (!grown)
            return ElementAllocError();
        m_data = static_cast<BYTE*>(grown);
        m_capacity = count;
    }
    m_count = count;
    return 0;
}

ERRORCODE CElementArray::InsertAt(const void* element, int index)
{
    const int at = index - m_baseIndex;
    // An index just past the last element is allowed and appends.
    if (at < 0 || at > m_count)
        return ERRORCODE_OutOfRange;
    ERRORCODE err = SetSize(static_cast<WORD>(m_count + 1));
    if (err)
        return err;
    // Worked out only after SetSize, which may have moved the block. For the same reason the
    // element passed in must not lie inside this array.
    BYTE* place = m_data + static_cast<size_t>(at) * m_elementSize;
    // m_count already includes the new element. Inserting at position 1 of three elements makes it
    // 4, so 4 - 1 - 1 = 2 elements move up.
    std::memmove(place + m_elementSize, place, static_cast<size_t>(m_count - 1 - at) * m_elementSize);
    std::memcpy(place, element, m_elementSize);
    return 0;
}

ERRORCODE CElementArray::RemoveAt(int index)
{
    const int at = index - m_baseIndex;
    if (at < 0 || at >= m_count)
        return ERRORCODE_OutOfRange;
    BYTE* place = m_data + static_cast<size_t>(at) * m_elementSize;
    std::memmove(place, place + m_elementSize, static_cast<size_t>(m_count - 1 - at) * m_elementSize);
    // Removing the last element frees the block; otherwise the block is kept for later growth.
    if (m_count == 1)
        return SetSize(0);
    --m_count;
    return 0;
}

void* CElementArray::GetAt(int index) const
{
    const int at = index - m_baseIndex;
    if (at < 0 || at >= m_count || !m_data)
        return nullptr;
    // Points into the block itself, so it holds only until an operation moves, shifts or frees the
    // elements.
    return m_data + static_cast<size_t>(at) * m_elementSize;
}

ERRORCODE CElementArray::Read(CStorageDevice* device)
{
    // The old content goes first, so a failed read leaves an empty array, not the previous one.
    SetSize(0);
    uint16_t count = 0;
    ERRORCODE err = device->ReadWord(count);
    if (err || count == 0)
        return err;
    const uint32_t bytes = static_cast<uint32_t>(count) * m_elementSize;
    if (bytes > 0xFFFF)
        return ERRORCODE_Full;
    if (bytes == 0) {
        m_count = count;  // elements of size 0 hold nothing to read
        return 0;
    }
    void* data = nullptr;
    err = device->ReadAlloc(static_cast<uint16_t>(bytes), &data);
    if (err) {
        // A failed read may already have allocated its block, which no one else would free.
        ProgramFree(data);
        return err;
    }
    m_data = static_cast<BYTE*>(data);  // a run-time heap block, like the allocator's own
    m_count = m_capacity = count;
    return 0;
}

ERRORCODE CElementArray::Write(CStorageDevice* device) const
{
    // The element size is not stored, so the reading array must be set to the same size
    // beforehand.
    ERRORCODE err = device->WriteWord(m_count);
    const uint32_t bytes = static_cast<uint32_t>(m_count) * m_elementSize;
    if (err == 0 && bytes != 0)
        err = device->Write(m_data, static_cast<uint16_t>(bytes));
    return err;
}

ERRORCODE CElementArray::Copy(const CElementArray& source)
{
    // Emptied before the element size changes, because the capacity is counted in elements of the
    // old size.
    SetSize(0);
    m_baseIndex = source.m_baseIndex;
    m_elementSize = source.m_elementSize;
    ERRORCODE err = SetSize(source.m_count);
    if (err == 0 && m_count != 0)
        std::memcpy(m_data, source.m_data, static_cast<size_t>(m_count) * m_elementSize);
    return err;
}

int CElementArray::FindValue(DWORD value) const
{
    if (m_elementSize < 4)
        return -1;
    for (int i = 0; i < m_count; ++i) {
        DWORD v;
        // Copied out because an element need not be aligned for a DWORD. Only its first 4 bytes
        // are compared, and the position returned counts from 0 whatever the base index is.
        std::memcpy(&v, m_data + static_cast<size_t>(i) * m_elementSize, 4);
        if (v == value)
            return i;
    }
    return -1;
}

// ---- two-part arrays ----------------------------------------------------------------------------

ERRORCODE ReadVersionedArrayBase(CStorageDevice* device, CVersionedElementArray& array)
{
    CElementArray base(array.m_baseSize);
    ERRORCODE err = base.Read(device);
    if (err)
        return err;
    err = array.SetSize(0);
    if (err == 0)
        err = array.SetSize(base.GetCount());
    if (err)
        return err;
    const WORD size = array.GetElementSize();
    const WORD part = std::min(array.m_baseSize, size);
    for (int i = 0; i < base.GetCount(); ++i) {
        BYTE* element = array.Data() + static_cast<size_t>(i) * size;
        std::memcpy(element, base.Data() + static_cast<size_t>(i) * array.m_baseSize, part);
        // The rest is cleared because the extension may be shorter than the room for it. With a
        // base of 6 and elements of 10 bytes, 6 are copied and 4 set to 0.
        std::memset(element + part, 0, size - part);
    }
    return 0;
}

ERRORCODE WriteVersionedArrayBase(CStorageDevice* device, const CVersionedElementArray& array)
{
    ERRORCODE err = device->WriteWord(array.GetCount());
    // The base parts do not lie next to each other in memory, so they are written one by one. The
    // result has the layout CElementArray::Read expects.
    for (int i = 0; err == 0 && i < array.GetCount() && array.m_baseSize != 0; ++i)
        err = device->Write(array.Data() + static_cast<size_t>(i) * array.GetElementSize(), array.m_baseSize);
    return err;
}

LONG VersionedArrayStoredSize(const CVersionedElementArray& array)
{
    // The 6 bytes are three words: the base count, the extension size and the extension count.
    // Five elements of 10 bytes with a base of 6 take 2 + 30 and 4 + 20 bytes, which is 5 * 10 + 6
    // = 56.
    return static_cast<LONG>(array.GetCount()) * array.GetElementSize() + 6;
}

ERRORCODE ReadVersionedArrayExtension(CStorageDevice* device, CVersionedElementArray& array)
{
    uint16_t extensionSize = 0;
    ERRORCODE err = device->ReadWord(extensionSize);
    if (err)
        return err;
    CElementArray extension(extensionSize);
    err = extension.Read(device);
    if (err)
        return err;
    // Both parts describe the same elements, so differing counts mean they do not belong together.
    if (extension.GetCount() != array.GetCount())
        return ERRORCODE_WrongType;
    const WORD size = array.GetElementSize();
    const WORD room = size > array.m_baseSize ? static_cast<WORD>(size - array.m_baseSize) : 0;
    // The stored extension may differ in size from the one in memory. With room for 4 bytes, a
    // stored 8 gives its first 4 and the rest is dropped; a stored 2 fills 2 and leaves the others
    // 0 from the base read.
    const WORD part = std::min(room, extensionSize);
    for (int i = 0; i < array.GetCount() && part != 0; ++i)
        std::memcpy(array.Data() + static_cast<size_t>(i) * size + array.m_baseSize,
                    extension.Data() + static_cast<size_t>(i) * extensionSize, part);
    return 0;
}

ERRORCODE WriteVersionedArrayExtension(CStorageDevice* device, const CVersionedElementArray& array)
{
    const WORD size = array.GetElementSize();
    // When the base covers the whole element, the extension is just its size of 0 and the count,
    // which the reader still expects.
    const WORD extensionSize = size > array.m_baseSize ? static_cast<WORD>(size - array.m_baseSize) : 0;
    ERRORCODE err = device->WriteWord(extensionSize);
    if (err == 0)
        err = device->WriteWord(array.GetCount());
    for (int i = 0; err == 0 && i < array.GetCount() && extensionSize != 0; ++i)
        err = device->Write(array.Data() + static_cast<size_t>(i) * size + array.m_baseSize, extensionSize);
    return err;
}
