/*
 * Runs a buffered C stream on top of the descriptor that the base class opens. In text mode reads
 * go through GetChar, which translates one character at a time, and Write splits its data at line
 * feeds for PutBytes. Once the stream exists it owns the descriptor, so Close and Abort end it
 * with fclose and clear the handle. Length operations flush first, because the base class works on
 * the file and not on the stream's buffer.
 */
#include "platform/framework/stdiofile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/dosfs.h"

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
constexpr int kCtrlZ = 0x1A;
}

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(FILE* pOpenStream) : CFile(fileno(pOpenStream)), m_pStream(pOpenStream) {}

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags)
{
    // A constructor has no result to answer with, so a failed Open is turned into an exception
    // carrying its details.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // Abort rather than Close, because Close throws when fclose fails and a destructor must not.
    if (m_pStream && m_bCloseOnDelete)
        Abort();
}

BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (!CFile::Open(lpszFileName, nOpenFlags & ~(typeText | typeBinary), pError))
        return FALSE;
    const UINT access = nOpenFlags & 3;
    // With fdopen, "w" does not truncate the file; that is left to the base class's Open.
    m_pStream = fdopen(m_hFile, access == modeRead ? "r" : access == modeWrite ? "w" : "r+");
    if (m_pStream == nullptr) {
        // Saved before Abort, which may change errno.
        int err = errno;
        CFile::Abort();
        if (pError) {
            pError->m_cause = CFileException::ErrnoToException(err);
            pError->m_lOsError = DosErrorFromErrno(err);
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_bText = !(nOpenFlags & typeBinary);
    return TRUE;
}

void CStdioFile::CheckStream() const
{
    if (m_pStream == nullptr)
        AfxThrowFileException(CFileException::invalidFile, DOSERR_INVALID_HANDLE, m_strFileName);
}

int CStdioFile::GetChar()
{
    int c = getc(m_pStream);
    if (!m_bText || c == EOF)
        return c;
    if (c == kCtrlZ) {
        ungetc(c, m_pStream);  // stays the end for every later read
        return EOF;
    }
    if (c == '\r') {
        // CR LF becomes one LF; any other character after a CR is pushed back and the CR is kept.
        int next = getc(m_pStream);
        if (next == '\n')
            return '\n';
        if (next != EOF)
            ungetc(next, m_pStream);
    }
    return c;
}

LPSTR CStdioFile::ReadString(LPSTR lpsz, UINT nMax)
{
    CheckStream();
    if (nMax == 0)
        return nullptr;
    UINT n = 0;
    // Leaves room for the zero: with nMax 4, "hello" is read as "hel", and the next call goes on
    // from "lo".
    while (n + 1 < nMax) {
        int c = GetChar();
        if (c == EOF)
            break;
        lpsz[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    lpsz[n] = '\0';
    if (ferror(m_pStream))
        ThrowErrno(errno);
    return n == 0 ? nullptr : lpsz;
}

BOOL CStdioFile::ReadString(CString& rString)
{
    CheckStream();
    std::string line;
    // Tells an empty line from the end of the file: "a\n\nb" gives "a", "" and "b" with TRUE, then
    // FALSE.
    bool any = false;
    for (int c; (c = GetChar()) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (ferror(m_pStream))
        ThrowErrno(errno);
    rString = CString(line);
    return any;
}

void CStdioFile::PutBytes(const char* p, size_t n)
{
    if (n && fwrite(p, 1, n, m_pStream) != n)
        ThrowWriteErrno(errno ? errno : ENOSPC);
}

void CStdioFile::WriteString(LPCSTR lpsz)
{
    if (lpsz)
        Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    CheckStream();
    if ((m_nOpenFlags & 3) == modeWrite)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
    char* p = static_cast<char*>(lpBuf);
    size_t n = 0;
    if (!m_bText) {
        n = fread(p, 1, nCount, m_pStream);
    } else {
        // nCount counts translated characters, so asking for 2 from a, CR, LF, b uses up 3 bytes.
        // The count is tested first so that no character is taken and lost.
        for (int c; n < nCount && (c = GetChar()) != EOF;)
            p[n++] = static_cast<char>(c);
    }
    if (ferror(m_pStream))
        ThrowErrno(errno);
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    CheckStream();
    if ((m_nOpenFlags & 3) == modeRead)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
    const char* p = static_cast<const char*>(lpBuf);
    if (!m_bText) {
        PutBytes(p, nCount);
        return;
    }
    // Bytes between line feeds go out as whole runs: "a\nb" is written as "a", CR LF and "b", 4
    // bytes for 3.
    size_t start = 0;
    for (size_t i = 0; i < nCount; ++i) {
        if (p[i] == '\n') {
            PutBytes(p + start, i - start);
            PutBytes("\r\n", 2);
            start = i + 1;
        }
    }
    PutBytes(p + start, nCount - start);
}

LONG CStdioFile::Seek(LONG lOff, UINT nFrom)
{
    CheckStream();
    int whence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : nFrom == end ? SEEK_END : -1;
    if (whence < 0 || fseeko(m_pStream, lOff, whence) != 0)
        AfxThrowFileException(CFileException::badSeek, 131, m_strFileName);
    return static_cast<LONG>(ftello(m_pStream));
}

DWORD CStdioFile::GetPosition() const
{
    CheckStream();
    off_t pos = ftello(m_pStream);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<DWORD>(pos);
}

DWORD CStdioFile::GetLength() const
{
    CheckStream();
    if (fflush(m_pStream) != 0)
        ThrowWriteErrno(errno);
    return CFile::GetLength();
}

void CStdioFile::SetLength(DWORD dwNewLen)
{
    CheckStream();
    if (fflush(m_pStream) != 0)
        ThrowWriteErrno(errno);
    CFile::SetLength(dwNewLen);
    // The position ends at the new length even when it was lower before.
    Seek(static_cast<LONG>(dwNewLen), begin);
}

void CStdioFile::Flush()
{
    if (m_pStream && fflush(m_pStream) != 0)
        ThrowWriteErrno(errno);
}

void CStdioFile::Close()
{
    if (m_pStream == nullptr) {
        CFile::Close();
        return;
    }
    // The state is cleared before fclose, so a failure that throws still leaves the object closed.
    // Buffered data is written out by fclose, so a late write error can first appear here.
    FILE* stream = m_pStream;
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    ForgetLocks();
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (fclose(stream) != 0) {
        int err = errno;
        CFileException::ThrowErrno(err, name);
    }
}

void CStdioFile::Abort()
{
    if (m_pStream) {
        // The result is ignored: unlike Close, Abort does not report a failed fclose.
        fclose(m_pStream);
        m_pStream = nullptr;
        m_hFile = hFileNull;
        m_bCloseOnDelete = FALSE;
        ForgetLocks();
        m_strFileName.Empty();
    }
    CFile::Abort();
}

CFile* CStdioFile::Duplicate() const { AfxThrowNotSupportedException(); }

void CStdioFile::LockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }

void CStdioFile::UnlockRange(DWORD, DWORD) { AfxThrowNotSupportedException(); }
