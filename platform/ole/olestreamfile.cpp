/*
 * Adapts an IStream to the framework's CFile calls. OpenStream and CreateStream both go through
 * OpenElement, which drops the stream held before and keeps the new one in m_lpStream; Attach and
 * the constructor take one from outside. The reading, writing and positioning calls test for a
 * stream with CheckStream, then turn a failed HRESULT into a CFileException. Close gives up the
 * one reference held and empties the name.
 */
#include "platform/ole/olestreamfile.h"

#include <cstring>

IMPLEMENT_DYNAMIC(COleStreamFile, CFile)

COleStreamFile::COleStreamFile(LPSTREAM lpStream) : m_lpStream(lpStream) {}

// Ends in this class's own Close: a destructor does not reach an override in a derived class.
COleStreamFile::~COleStreamFile() { Abort(); }

void COleStreamFile::Attach(LPSTREAM lpStream)
{
    // The old name goes with the old stream, so exceptions about an attached stream carry an empty
    // name.
    Abort();
    m_lpStream = lpStream;
}

LPSTREAM COleStreamFile::Detach()
{
    // Clearing m_lpStream hands the reference to the caller: a later Close finds nothing to
    // release.
    LPSTREAM stream = m_lpStream;
    m_lpStream = nullptr;
    return stream;
}

int COleStreamFile::StorageErrorToCause(HRESULT hr)
{
    // STG_E_REVERTED and STG_E_INVALIDFUNCTION, for example, have no case here and come out as
    // generic.
    switch (hr) {
    case STG_E_FILENOTFOUND: return CFileException::fileNotFound;
    case STG_E_PATHNOTFOUND: return CFileException::badPath;
    case STG_E_TOOMANYOPENFILES: return CFileException::tooManyOpenFiles;
    case STG_E_ACCESSDENIED: return CFileException::accessDenied;
    case STG_E_SEEKERROR: return CFileException::badSeek;
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT: return CFileException::hardIO;
    case STG_E_SHAREVIOLATION: return CFileException::sharingViolation;
    case STG_E_LOCKVIOLATION: return CFileException::lockViolation;
    case STG_E_MEDIUMFULL: return CFileException::diskFull;
    case STG_E_INVALIDHEADER:
    case STG_E_DOCFILECORRUPT: return CFileException::invalidFile;
    default: return CFileException::generic;
    }
}

void COleStreamFile::ThrowStorageError(HRESULT hr) const
{
    AfxThrowFileException(StorageErrorToCause(hr), -1, m_strFileName);
}

void COleStreamFile::CheckStream() const
{
    // After Close or Detach the pointer is null, and the calls that follow this check go straight
    // through it.
    if (m_lpStream == nullptr)
        AfxThrowFileException(CFileException::generic, -1, m_strFileName);
}

BOOL COleStreamFile::OpenElement(LPSTORAGE storage, LPCSTR name, DWORD flags, bool create, CFileException* pError)
{
    // The stream held so far is released even when the new one cannot be opened, so a failed call
    // leaves the file closed.
    Abort();
    // Remains the answer when storage is null, and gives the cause generic.
    HRESULT hr = STG_E_INVALIDPOINTER;
    IStream* stream = nullptr;
    if (storage != nullptr) {
        // The framework's access, share and create bits are the storage modes' own.
        DWORD mode = flags & (0x73 | STGM_CREATE);
        // Opening drops STGM_CREATE because StorageObject refuses that bit for an element it
        // opens.
        hr = create ? storage->CreateStream(name, mode, 0, 0, &stream)
                    : storage->OpenStream(name, nullptr, mode & ~STGM_CREATE, 0, &stream);
    }
    if (FAILED(hr)) {
        if (pError != nullptr) {
            pError->m_cause = StorageErrorToCause(hr);
            pError->m_lOsError = -1;
            pError->m_strFileName = name != nullptr ? name : "";
        }
        return FALSE;
    }
    // The stream came with one reference, which this object now owns, so there is no AddRef.
    m_lpStream = stream;
    m_strFileName = name;
    return TRUE;
}

BOOL COleStreamFile::OpenStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName, DWORD nOpenFlags, CFileException* pError)
{
    return OpenElement(lpStorage, lpszStreamName, nOpenFlags, false, pError);
}

BOOL COleStreamFile::CreateStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName, DWORD nOpenFlags, CFileException* pError)
{
    return OpenElement(lpStorage, lpszStreamName, nOpenFlags, true, pError);
}

BOOL COleStreamFile::Open(LPCSTR, UINT, CFileException* pError)
{
    if (m_lpStream != nullptr)
        return TRUE;
    if (pError != nullptr) {
        pError->m_cause = CFileException::fileNotFound;
        pError->m_lOsError = -1;
    }
    return FALSE;
}

CFile* COleStreamFile::Duplicate() const
{
    CheckStream();
    IStream* clone = nullptr;
    if (HRESULT hr = m_lpStream->Clone(&clone); FAILED(hr))
        ThrowStorageError(hr);
    // The clone's only reference passes to the new file. The caller owns that file, and its
    // position moves apart from this one's.
    auto* file = new COleStreamFile(clone);
    file->m_strFileName = m_strFileName;
    return file;
}

UINT COleStreamFile::Read(void* lpBuf, UINT nCount)
{
    CheckStream();
    ULONG got = 0;
    if (HRESULT hr = m_lpStream->Read(lpBuf, nCount, &got); FAILED(hr))
        ThrowStorageError(hr);
    // Fewer bytes than asked, or 0 at the end of the stream, is a normal answer and throws
    // nothing.
    return static_cast<UINT>(got);
}

void COleStreamFile::Write(const void* lpBuf, UINT nCount)
{
    CheckStream();
    ULONG wrote = 0;
    HRESULT hr = m_lpStream->Write(lpBuf, nCount, &wrote);
    if (FAILED(hr))
        ThrowStorageError(hr);
    // A short write that still reports success counts as a full disk.
    if (wrote < nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

LONG COleStreamFile::Seek(LONG lOff, UINT nFrom)
{
    CheckStream();
    ULARGE_INTEGER position;
    if (HRESULT hr = m_lpStream->Seek(LARGE_INTEGER{lOff}, nFrom, &position); FAILED(hr))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    // A StreamObject moves no further forward than 0x7FFFFFFF, which still fits in a LONG.
    return static_cast<LONG>(position.QuadPart);
}

DWORD COleStreamFile::GetPosition() const
{
    CheckStream();
    ULARGE_INTEGER position;
    // A move of 0 from the current place reports the position without changing it.
    if (HRESULT hr = m_lpStream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position); FAILED(hr))
        ThrowStorageError(hr);
    return static_cast<DWORD>(position.QuadPart);
}

DWORD COleStreamFile::GetLength() const
{
    CheckStream();
    STATSTG stat;
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
    if (HRESULT hr = m_lpStream->Stat(&stat, STATFLAG_NONAME); FAILED(hr))
        ThrowStorageError(hr);
    return static_cast<DWORD>(stat.cbSize.QuadPart);
}

void COleStreamFile::SetLength(DWORD dwNewLen)
{
    CheckStream();
    if (HRESULT hr = m_lpStream->SetSize(ULARGE_INTEGER{dwNewLen}); FAILED(hr))
        ThrowStorageError(hr);
    // The position ends at the new length wherever it was before: SetLength(100) leaves it at 100.
    Seek(static_cast<LONG>(dwNewLen), begin);
}

void COleStreamFile::LockRange(DWORD dwPos, DWORD dwCount)
{
    CheckStream();
    if (HRESULT hr = m_lpStream->LockRegion(ULARGE_INTEGER{dwPos}, ULARGE_INTEGER{dwCount}, 0); FAILED(hr))
        ThrowStorageError(hr);
}

void COleStreamFile::UnlockRange(DWORD dwPos, DWORD dwCount)
{
    CheckStream();
    if (HRESULT hr = m_lpStream->UnlockRegion(ULARGE_INTEGER{dwPos}, ULARGE_INTEGER{dwCount}, 0); FAILED(hr))
        ThrowStorageError(hr);
}

void COleStreamFile::Flush()
{
    CheckStream();
    // For a StreamObject this puts nothing on disk; its bytes get there when the root storage
    // writes the whole file.
    if (HRESULT hr = m_lpStream->Commit(STGC_DEFAULT); FAILED(hr))
        ThrowStorageError(hr);
}

void COleStreamFile::Close()
{
    // Testing and clearing the pointer lets Close run again, as it does when the destructor
    // follows it.
    if (m_lpStream != nullptr) {
        m_lpStream->Release();
        m_lpStream = nullptr;
    }
    m_strFileName.Empty();
}

void COleStreamFile::Abort() { Close(); }

BOOL COleStreamFile::GetStatus(CFileStatus& rStatus) const
{
    if (m_lpStream == nullptr)
        return FALSE;
    STATSTG stat;
    if (FAILED(m_lpStream->Stat(&stat, STATFLAG_NONAME)))
        return FALSE;
    // The copy below stops one byte short of the buffer, so the zero set here ends a name that had
    // to be cut.
    rStatus = CFileStatus{};
    rStatus.m_size = static_cast<LONG>(stat.cbSize.QuadPart);
    std::strncpy(rStatus.m_szFullName, m_strFileName, sizeof rStatus.m_szFullName - 1);
    return TRUE;
}

BOOL AfxOleInit()
{
    IStorage* probe = nullptr;
    if (FAILED(StgCreateDocfile(nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_DELETEONRELEASE, 0,
                                &probe)) ||
        !probe)
        return FALSE;
    // The last release deletes the probe file, as STGM_DELETEONRELEASE asks.
    probe->Release();
    return TRUE;
}
