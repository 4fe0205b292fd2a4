/*
 * Keeps a file's content in memory, either in a caller's attached buffer or in an owned vector,
 * whichever m_pAttached selects. Write and SetLength ask GrowTo for room before they touch a byte,
 * so a failed growth leaves content, length and position as they were. Capacity, length and
 * position are separate counts, and Seek may put the position beyond the length.
 */
#include "platform/framework/memfile.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/dosfs.h"

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes ? nGrowBytes : 1024) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(nGrowBytes)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    // Drops earlier content and rewinds, so the new buffer is read from its first byte; a
    // previously attached buffer is forgotten, not freed.
    Close();
    m_pAttached = lpBuffer;
    m_nBufferSize = nBufferSize;
    m_nFileSize = nBufferSize;
    m_nGrowBytes = nGrowBytes;
}

BYTE* CMemFile::Detach()
{
    // Saved first because Close clears the pointer. The answer is null once GrowTo has moved the
    // content into owned memory.
    BYTE* p = m_pAttached;
    m_pAttached = nullptr;
    Close();
    return p;
}

void CMemFile::GrowTo(DWORD dwNewSize)
{
    if (dwNewSize <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowFileException(CFileException::diskFull, DOSERR_DISK_FULL);
    // Rounds up to whole steps: 1025 bytes with a step of 1024 give 2048.
    DWORD size = (dwNewSize + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    AfxGuardMemory([&] {
        if (m_pAttached) {
            // A growable attached buffer is copied into memory of our own.
            std::vector<BYTE> copy(size);
            std::memcpy(copy.data(), m_pAttached, m_nFileSize);
            m_owned.swap(copy);
            m_pAttached = nullptr;
        } else {
            m_owned.resize(size);
        }
    });
    m_nBufferSize = size;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    if (m_nPosition >= m_nFileSize)
        return 0;
    UINT n = static_cast<UINT>(std::min<DWORD>(nCount, m_nFileSize - m_nPosition));
    std::memcpy(lpBuf, Buffer() + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    DWORD end = m_nPosition + nCount;
    GrowTo(end);
    if (m_nPosition > m_nFileSize)  // written past the end after a seek: the gap is zeros
        std::memset(Buffer() + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(Buffer() + m_nPosition, lpBuf, nCount);
    m_nPosition = end;
    m_nFileSize = std::max(m_nFileSize, end);
}

LONG CMemFile::Seek(LONG lOff, UINT nFrom)
{
    // Worked out in 64 bits so the sum cannot wrap; an unknown origin gives -1 and is refused.
    int64_t base = nFrom == begin     ? 0
                   : nFrom == current ? int64_t(m_nPosition)
                   : nFrom == end     ? int64_t(m_nFileSize)
                                      : -1;
    int64_t pos = base + lOff;
    if (base < 0 || pos < 0 || pos > 0x7FFFFFFF)
        AfxThrowFileException(CFileException::badSeek, 131);
    m_nPosition = static_cast<DWORD>(pos);
    return static_cast<LONG>(pos);
}

void CMemFile::SetLength(DWORD dwNewLen)
{
    // Shortening keeps the memory and its old bytes, which is why a later extension must clear
    // what it uncovers.
    GrowTo(dwNewLen);
    if (dwNewLen > m_nFileSize)
        std::memset(Buffer() + m_nFileSize, 0, dwNewLen - m_nFileSize);
    m_nFileSize = dwNewLen;
    m_nPosition = std::min(m_nPosition, dwNewLen);
}

void CMemFile::Close()
{
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<BYTE>().swap(m_owned);
    m_pAttached = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

CFile* CMemFile::Duplicate() const { AfxThrowNotSupportedException(); }

void CMemFile::LockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void CMemFile::UnlockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

BOOL CMemFile::GetStatus(CFileStatus& rStatus) const
{
    rStatus = CFileStatus();
    rStatus.m_size = static_cast<LONG>(m_nFileSize);
    return TRUE;
}
