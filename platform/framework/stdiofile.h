// CStdioFile: a buffered file, in text mode unless opened with typeBinary.
//
// Text mode reads a CR LF pair as one LF and stops at a Ctrl+Z, and writes each LF
// as CR LF, as the old run time's text streams did. Positions (Seek, GetPosition) are
// byte offsets in the file. Range locks and Duplicate are not supported.
#pragma once

#include <cstdio>

#include "platform/framework/cfile.h"

class CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    // Attaches an open stream (text mode); it is not closed when the object is destroyed.
    explicit CStdioFile(FILE* pOpenStream);
    CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // At most nMax - 1 characters, up to and including the first line end (kept as
    // "\n"), and a terminating zero; null at the end of the file.
    virtual LPSTR ReadString(LPSTR lpsz, UINT nMax);
    // One whole line without its line end; FALSE at the end of the file.
    BOOL ReadString(CString& rString);
    virtual void WriteString(LPCSTR lpsz);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetPosition() const override;
    DWORD GetLength() const override;
    void SetLength(DWORD dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;
    CFile* Duplicate() const override;
    void LockRange(DWORD dwPos, DWORD dwCount) override;
    void UnlockRange(DWORD dwPos, DWORD dwCount) override;

    FILE* m_pStream = nullptr;

private:
    // The next character after text translation, or EOF.
    int GetChar();
    void PutBytes(const char* p, size_t n);
    void CheckStream() const;

    bool m_bText = true;
};
