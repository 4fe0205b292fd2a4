// A read-only device over a list of memory blocks, for data decompressed or assembled in memory
// that is then read as if it were a file.
#pragma once

#include "storage/elementarray.h"
#include "storage/storagedevice.h"

class CMemoryStorageFile : public CStorageDevice {
public:
    // With ownsBlocks the blocks (run-time heap blocks) are freed with the device.
    explicit CMemoryStorageFile(BOOL ownsBlocks);
    ~CMemoryStorageFile() override;

    ERRORCODE AppendBlock(void* block, int32_t size);

    ERRORCODE Create() override { return ERRORCODE_Denied; }
    const char* GetName() override { return nullptr; }
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override;
    ERRORCODE Write(const void*, uint16_t) override { return ERRORCODE_Denied; }
    ERRORCODE Seek(int32_t position, int16_t origin) override;
    ERRORCODE Tell(int32_t* position) override;
    ERRORCODE GetLength(int32_t* length) override;
    ERRORCODE Truncate() override { return ERRORCODE_Denied; }
    ERRORCODE Close() override { return ERRORCODE_None; }
    ERRORCODE SetLimits(int32_t, int32_t) override { return ERRORCODE_None; }
    ERRORCODE LockRange(int32_t, int32_t, BOOL) override { return ERRORCODE_None; }

private:
    struct Entry {
        int32_t m_start;
        BYTE* m_block;
        int32_t m_size;
    };

    CElementArray m_entries{sizeof(Entry)};
    int32_t m_position = 0;
    int32_t m_length = 0;
    BOOL m_ownsBlocks;
};
