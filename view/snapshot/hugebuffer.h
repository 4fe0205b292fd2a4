// One huge memory block (it may exceed 64 KB) with a header at its start and the data
// after it; the holder frees it.
#pragma once

#include "platform/base/windef.h"

class CHugeBuffer {
public:
    CHugeBuffer() = default;
    ~CHugeBuffer() { Free(); }
    CHugeBuffer(const CHugeBuffer&) = delete;
    CHugeBuffer& operator=(const CHugeBuffer&) = delete;

    // Replaces the block by one of header + data bytes, zero-filled; FALSE (and no block)
    // when memory runs out or the size passes 32 bits.
    BOOL Allocate(DWORD headerSize, DWORD dataSize);
    void Free();

    BYTE* GetBlock() const { return m_pBlock; }
    BYTE* GetData() const { return m_pData; }

private:
    BYTE* m_pBlock = nullptr;
    BYTE* m_pData = nullptr;
};
