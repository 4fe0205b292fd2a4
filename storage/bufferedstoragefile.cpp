/*
 * Serves small reads from one block of memory refilled through the base class, so the base file's
 * position runs ahead of the reader's by m_buffered bytes. Read, Seek, Tell and ReadAt rest on two
 * rules: m_next + m_buffered equals m_filled, and the last buffered byte lies just before the base
 * position. ReadLine pulls its characters one at a time through Read, so it gains most from a
 * buffer set beforehand.
 */
#include "storage/bufferedstoragefile.h"

#include <algorithm>
#include <cstring>

#include "storage/memorymanager.h"

CBufferedStorageFile::CBufferedStorageFile(const char* name) : CStorageFile(name) { m_mode = ReadOnlyMode; }

CBufferedStorageFile::CBufferedStorageFile(CStorageDevice* parent) : CStorageFile(parent) {}

CBufferedStorageFile::~CBufferedStorageFile() { SetBuffer(0); }

// Undelivered bytes are discarded without moving the file back, so call this before reading
// starts. If the allocation fails, m_buffer stays null and Read passes requests to the base class.
void CBufferedStorageFile::SetBuffer(uint16_t size)
{
    if (m_buffer) {
        ProgramFree(m_buffer);
        m_buffer = nullptr;
    }
    m_bufferSize = 0;
    DropBuffer();
    size = std::min(size, MaxBufferSize);
    if (size == 0)
        return;
    m_buffer = static_cast<BYTE*>(ProgramAlloc(size));
    if (m_buffer)
        m_bufferSize = size;
}

void CBufferedStorageFile::DropBuffer() { m_filled = m_next = m_buffered = 0; }

ERRORCODE CBufferedStorageFile::Create() { return Result(ERRORCODE_Denied); }
ERRORCODE CBufferedStorageFile::Write(const void*, uint16_t) { return Result(ERRORCODE_Denied); }
ERRORCODE CBufferedStorageFile::MoveData(int32_t, int32_t, int32_t) { return Result(ERRORCODE_Denied); }
ERRORCODE CBufferedStorageFile::Truncate() { return Result(ERRORCODE_Denied); }

ERRORCODE CBufferedStorageFile::Read(void* buffer, uint16_t count, uint16_t* pRead)
{
    if (!m_buffer)
        return CStorageFile::Read(buffer, count, pRead);
    BYTE* destination = static_cast<BYTE*>(buffer);
    uint32_t delivered = 0;
    while (delivered < count) {
        const uint16_t wanted = static_cast<uint16_t>(count - delivered);
        if (m_buffered == 0) {
            uint16_t got = 0;
            // With a 4-byte buffer holding 1 undelivered byte, a request for 6 copies that byte,
            // then reads the other 5 directly, since 5 >= 4.
            if (wanted >= m_bufferSize) {
                // A large request goes straight to the caller; the buffer stays empty.
                DropBuffer();
                // The counters must be zero before this read moves the file: ReadAt locates the
                // buffer from m_next and would otherwise match stale bytes.
                ERRORCODE err = CStorageFile::Read(destination + delivered, wanted, &got);
                delivered += got;
                if (err)
                    return err;
                break;
            }
            ERRORCODE err = CStorageFile::Read(m_buffer, m_bufferSize, &got);
            if (err)
                return err;
            if (got == 0)
                break;
            m_filled = m_buffered = got;
            m_next = 0;
        }
        const uint16_t n = std::min(wanted, m_buffered);
        std::memcpy(destination + delivered, m_buffer + m_next, n);
        m_next = static_cast<uint16_t>(m_next + n);
        m_buffered = static_cast<uint16_t>(m_buffered - n);
        delivered += n;
    }
    if (pRead) {
        *pRead = static_cast<uint16_t>(delivered);
        return 0;
    }
    return delivered < count ? Result(ERRORCODE_ShortRead) : 0;
}

ERRORCODE CBufferedStorageFile::Tell(int32_t* position)
{
    int32_t here = 0;
    ERRORCODE err = CStorageFile::Tell(&here);
    if (err)
        return err;
    *position = here - m_buffered;
    return 0;
}

ERRORCODE CBufferedStorageFile::Seek(int32_t position, int16_t origin)
{
    // With nothing undelivered, the base and reader positions agree, so even a relative origin can
    // be passed on unchanged.
    if (m_buffered == 0) {
        DropBuffer();
        return CStorageFile::Seek(position, origin);
    }
    int32_t here = 0;
    ERRORCODE err = Tell(&here);
    if (err)
        return err;
    int32_t target = position;
    if (origin == 1) {
        target = here + position;
    } else if (origin == 2) {
        int32_t length = 0;
        err = GetLength(&length);
        if (err)
            return err;
        target = length + position;
    } else if (origin != 0) {
        return Result(ERRORCODE_Unexpected);
    }
    // The buffer covers the file from its first byte to just after its last one.
    const int32_t first = here - m_next;
    const int32_t end = here + m_buffered;
    // A buffer of 512 bytes filled from offset 1000, with 12 delivered, covers 1000 to 1512; a
    // seek to 1200 sets m_next to 200 and m_buffered to 312. A target equal to end is accepted
    // because the base already stands there.
    if (target >= first && target <= end) {
        m_next = static_cast<uint16_t>(target - first);
        m_buffered = static_cast<uint16_t>(end - target);
        return 0;
    }
    DropBuffer();
    // The target is absolute by now; a relative move would count from the end of the buffered
    // bytes.
    return CStorageFile::Seek(target, 0);
}

ERRORCODE CBufferedStorageFile::Close()
{
    DropBuffer();
    return CStorageFile::Close();
}

ERRORCODE CBufferedStorageFile::ReadAt(int32_t position, void* buffer, uint16_t count, uint16_t* pRead)
{
    // A fully delivered buffer still holds m_filled usable bytes, hence the test of m_next.
    if (m_buffered > 0 || m_next > 0) {
        int32_t here = 0;
        ERRORCODE err = Tell(&here);
        if (err)
            return err;
        const int32_t first = here - m_next;
        if (position >= first && position + count <= first + m_filled) {
            std::memcpy(buffer, m_buffer + (position - first), count);
            if (pRead)
                *pRead = count;
            return 0;
        }
    }
    // The base position is saved, not the reader's, because the buffer's counters are measured
    // from it.
    int32_t filePosition = 0;
    ERRORCODE err = CStorageFile::Tell(&filePosition);
    if (err == 0)
        err = CStorageFile::Seek(position, 0);
    if (err)
        return err;
    err = CStorageFile::Read(buffer, count, pRead);
    ERRORCODE back = CStorageFile::Seek(filePosition, 0);
    return err ? err : back;
}

ERRORCODE CTextStorageFile::ReadLine(char* buffer, uint16_t size, WORD flags)
{
    for (;;) {
        uint16_t stored = 0;
        BOOL bracketed = FALSE;
        ERRORCODE err = 0;
        for (;;) {
            char c = 0;
            const BOOL saved = m_throw;
            // Cleared only around the one-byte read and put back at once, so Result below sees the
            // caller's setting.
            m_throw = FALSE;
            err = Read(&c, 1);
            m_throw = saved;
            if (err)
                break;
            // Inside brackets a second '[' is kept as text, and a line end no longer ends the line
            // until ']' comes.
            if ((flags & Brackets) && !bracketed && c == '[') {
                bracketed = TRUE;
                continue;
            }
            if (bracketed && c == ']') {
                bracketed = FALSE;
                continue;
            }
            if (!bracketed) {
                if (c == '\r')
                    continue;
                if (c == '\n')
                    break;
            }
            // Surplus characters are still read and dropped, so the next call starts on the next
            // line.
            if (size > 0 && stored < size - 1)
                buffer[stored++] = c;
        }
        if (size > 0)
            buffer[stored] = '\0';
        if (err)
            return Result(err);
        if ((flags & SkipComments) && stored > 0 && buffer[0] == '#')
            continue;
        if ((flags & SkipEmpty) && stored == 0)
            continue;
        return 0;
    }
}
