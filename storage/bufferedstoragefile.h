// Read-only storage files with a read buffer, for readers that pull a file a few bytes at a time,
// and the line reader on top of them.
#pragma once

#include "storage/storagefile.h"

class CBufferedStorageFile : public CStorageFile {
public:
    static constexpr UINT ReadOnlyMode = 0x40;  // read-only, no sharing restriction
    static constexpr uint16_t MaxBufferSize = 0x7FFF;

    explicit CBufferedStorageFile(const char* name = nullptr);
    // A buffered reader over another device.
    explicit CBufferedStorageFile(CStorageDevice* parent);
    ~CBufferedStorageFile() override;

    // Size 0 leaves the file unbuffered; a buffer that cannot be had leaves it unbuffered too.
    void SetBuffer(uint16_t size);
    BOOL IsBuffered() const { return m_buffer != nullptr; }

    ERRORCODE Create() override;
    ERRORCODE Write(const void* buffer, uint16_t count) override;
    ERRORCODE MoveData(int32_t source, int32_t destination, int32_t count) override;
    ERRORCODE Truncate() override;
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override;
    ERRORCODE Seek(int32_t position, int16_t origin) override;
    ERRORCODE Tell(int32_t* position) override;
    ERRORCODE Close() override;

    // Reads at a position without disturbing the buffer or the position.
    ERRORCODE ReadAt(int32_t position, void* buffer, uint16_t count, uint16_t* pRead);

private:
    void DropBuffer();

    BYTE* m_buffer = nullptr;
    uint16_t m_bufferSize = 0;
    uint16_t m_filled = 0;    // bytes of the last refill
    uint16_t m_next = 0;      // next byte to deliver
    uint16_t m_buffered = 0;  // bytes not delivered yet
};

class CTextStorageFile : public CBufferedStorageFile {
public:
    enum : WORD { SkipComments = 1, SkipEmpty = 2, Brackets = 4 };

    explicit CTextStorageFile(const char* name = nullptr) : CBufferedStorageFile(name) {}
    explicit CTextStorageFile(CStorageDevice* parent) : CBufferedStorageFile(parent) {}

    // One line without its line end, terminated, at most size - 1 characters kept. Flags: skip
    // lines that start with '#', skip empty lines, keep CR and LF inside [...] (the brackets
    // themselves are dropped). At the end of the file: ERRORCODE_ShortRead.
    ERRORCODE ReadLine(char* buffer, uint16_t size, WORD flags);
};
