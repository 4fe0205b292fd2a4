/*
 * Moves an array of fixed-size elements to and from a storage device as a sized header and the raw
 * element bytes, and copies, moves or compares whole arrays. Read empties the array first and sets
 * the count last, so a failure part way leaves no elements showing. An empty array is stored as
 * its header alone, and Read and Write both stop there for a count of 0.
 */
#include "pageobjects/storablearray.h"

#include <bit>
#include <cstring>

#include "storage/byteorder.h"
#include "storage/storagedevice.h"

static_assert(std::endian::native == std::endian::little, "elements are stored as they lie in memory");

namespace {

constexpr uint16_t kHeaderSize = 16;

}  // namespace

ERRORCODE CStorableArray::Read(CStorageDevice* storage)
{
    RemoveAll();
    uint8_t header[kHeaderSize];
    if (const ERRORCODE error = storage->ReadSized(header, kHeaderSize))
        return error;
    const LONG elementSize = GetLong(header);
    const LONG count = GetLong(header + 4);
    const LONG growBy = GetLong(header + 8);
    const LONG maximum = GetLong(header + 12);
    if (elementSize < 1 || count < 0 || growBy < 0 || maximum < 0)
        return ERRORCODE_OutOfRange;
    // Multiplied in 64 bits because the product of two header values can exceed 32: 70000 elements
    // of 70000 bytes make 4,900,000,000.
    const int64_t bytes = int64_t(count) * elementSize;

    // The array takes over the stored sizes, even for a count of 0; its own are kept here to be
    // put back when the block is refused below.
    const LONG ownElementSize = m_nElementSize, ownGrowBy = m_nGrowBy, ownMaximum = m_nMaximum;
    m_nElementSize = elementSize;
    m_nGrowBy = growBy;
    m_nMaximum = maximum;
    if (count == 0)
        return ERRORCODE_None;
    if (count > maximum || bytes > 0x7FFFFFFF || !SetCapacity(count) || m_nCapacity < count) {
        // Never read more than the block holds, nor claim elements not read: the
        // array stays empty, and the next object on the device is where it belongs.
        RemoveAll();
        m_nElementSize = ownElementSize;
        m_nGrowBy = ownGrowBy;
        m_nMaximum = ownMaximum;
        // For example, 12 elements of 4 bytes under a maximum of 10 are refused and their 48 bytes
        // skipped. A larger size than this does not fit the seek offset, so the position stays
        // after the header.
        if (bytes <= 0x7FFFFFFF)
            storage->Seek(static_cast<int32_t>(bytes), 1);
        return ERRORCODE_OutOfRange;
    }
    const ERRORCODE error = storage->ReadHuge(m_pData, static_cast<uint32_t>(bytes));
    if (error) {
        RemoveAll();
        return error;
    }
    m_nCount = count;
    return ERRORCODE_None;
}

ERRORCODE CStorableArray::Write(CStorageDevice* storage)
{
    uint8_t header[kHeaderSize];
    PutLong(header, m_nElementSize);
    PutLong(header + 4, m_nCount);
    PutLong(header + 8, m_nGrowBy);
    PutLong(header + 12, m_nMaximum);
    if (const ERRORCODE error = storage->WriteSized(header, kHeaderSize))
        return error;
    if (m_nCount == 0)
        return ERRORCODE_None;
    return storage->WriteHuge(m_pData, static_cast<uint32_t>(m_nCount) * m_nElementSize);
}

LONG CStorableArray::GetStorageSize(CStorageDevice* storage)
{
    return m_nCount * m_nElementSize + storage->SizeOfSized(kHeaderSize);
}

// Unlike CopyFrom, this refuses arrays whose sizes differ instead of adopting them.
BOOL CStorableArray::MoveFrom(CStorableArray* source, CStorableArray* target)
{
    if (!source || !target || source == target || source->m_nElementSize != target->m_nElementSize ||
        source->m_nGrowBy != target->m_nGrowBy || source->m_nMaximum != target->m_nMaximum)
        return FALSE;
    target->TakeBlockFrom(*source);
    return TRUE;
}

BOOL CStorableArray::CopyFrom(const CStorableArray& source, CStorableArray& target)
{
    // Copying onto itself must stop here, since RemoveAll below would free the source's own
    // elements.
    if (&source == &target)
        return TRUE;
    // The target's old elements are gone from here on, even if Append fails. Append gets just a
    // pointer and a count, so the element size must be set before it.
    target.RemoveAll();
    target.m_nElementSize = source.m_nElementSize;
    target.m_nGrowBy = source.m_nGrowBy;
    target.m_nMaximum = source.m_nMaximum;
    if (source.m_nCount == 0)
        return TRUE;
    return target.Append(source.m_pData, source.m_nCount);
}

BOOL CStorableArray::Equals(const CStorableArray& first, const CStorableArray& second)
{
    if (first.m_nElementSize != second.m_nElementSize || first.m_nMaximum != second.m_nMaximum ||
        first.m_nCount != second.m_nCount)
        return FALSE;
    const int64_t bytes = int64_t(first.m_nCount) * first.m_nElementSize;
    // Large arrays count as different without a look at their bytes: 8191 elements of 8 bytes
    // (65528) are compared, 8192 (65536) are not.
    if (bytes >= 0xFFFF)
        return FALSE;
    if (bytes == 0)
        return TRUE;
    return first.m_pData && second.m_pData && std::memcmp(first.m_pData, second.m_pData, size_t(bytes)) == 0;
}
