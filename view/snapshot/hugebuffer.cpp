/*
 * Holds a header and its data in one block, freed together.
 */
#include "view/snapshot/hugebuffer.h"

#include "platform/kernel/memory.h"

#include <cstdint>

BOOL CHugeBuffer::Allocate(DWORD headerSize, DWORD dataSize)
{
    Free();
    // Added in 64 bits, so too large a sum is refused instead of wrapping.
    const uint64_t total = uint64_t{headerSize} + dataSize;
    if (total > 0xFFFFFFFFu)
        return FALSE;
    m_pBlock = static_cast<BYTE*>(HugeAlloc(static_cast<DWORD>(total)));
    if (!m_pBlock)
        return FALSE;
    m_pData = m_pBlock + headerSize;
    return TRUE;
}

void CHugeBuffer::Free()
{
    HugeFree(m_pBlock);
    m_pBlock = m_pData = nullptr;
}
