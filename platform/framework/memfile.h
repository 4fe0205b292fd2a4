// CMemFile: a file held in memory, growing in steps of nGrowBytes as it is written.
// An attached buffer with a grow step of 0 is fixed in size: a write past its end
// throws diskFull. Range locks and Duplicate are not supported.
#pragma once

#include <vector>

#include "platform/framework/cfile.h"

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    // Works on the caller's buffer (its first nBufferSize bytes are the content).
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);

    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Ends the use of an attached buffer and answers it; the file is then empty.
    BYTE* Detach();

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetPosition() const override { return m_nPosition; }
    DWORD GetLength() const override { return m_nFileSize; }
    void SetLength(DWORD dwNewLen) override;
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }
    CFile* Duplicate() const override;
    void LockRange(DWORD dwPos, DWORD dwCount) override;
    void UnlockRange(DWORD dwPos, DWORD dwCount) override;
    BOOL GetStatus(CFileStatus& rStatus) const override;

    // The content (valid until the next write or close).
    const BYTE* GetData() const { return Buffer(); }

private:
    BYTE* Buffer() { return m_pAttached ? m_pAttached : m_owned.data(); }
    const BYTE* Buffer() const { return m_pAttached ? m_pAttached : m_owned.data(); }
    void GrowTo(DWORD dwNewSize);

    UINT m_nGrowBytes;
    std::vector<BYTE> m_owned;
    BYTE* m_pAttached = nullptr;
    DWORD m_nBufferSize = 0;
    DWORD m_nFileSize = 0;
    DWORD m_nPosition = 0;
};
