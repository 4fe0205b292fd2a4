// COleStreamFile: a framework file whose bytes are a stream of a compound file.
//
// A CFile in every other respect: failures throw CFileException, with the cause that
// matches the storage failure. A stream does not lock byte ranges, so LockRange and
// UnlockRange throw cause generic, which the storage files count as success.
#pragma once

#include "platform/framework/cfile.h"
#include "platform/ole/storage.h"

using LPSTREAM = IStream*;
using LPSTORAGE = IStorage*;

// The framework's start of OLE: the compound files that documents live in can be made. It
// makes and releases one temporary compound file; FALSE when that fails (the program cannot
// keep a document then).
BOOL AfxOleInit();

class COleStreamFile : public CFile {
    DECLARE_DYNAMIC(COleStreamFile)
public:
    // Takes over the caller's reference to the stream, when one is given.
    explicit COleStreamFile(LPSTREAM lpStream = nullptr);
    ~COleStreamFile() override;

    void Attach(LPSTREAM lpStream);
    // Gives the stream back without releasing it.
    LPSTREAM Detach();
    LPSTREAM GetStream() const { return m_lpStream; }

    // The modes are the framework file's (access, share, modeCreate); answer FALSE and fill
    // pError on failure.
    BOOL OpenStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName, DWORD nOpenFlags = modeReadWrite | shareExclusive,
                    CFileException* pError = nullptr);
    BOOL CreateStream(LPSTORAGE lpStorage, LPCSTR lpszStreamName,
                      DWORD nOpenFlags = modeReadWrite | shareExclusive | modeCreate, CFileException* pError = nullptr);

    // A stream file is opened through OpenStream or CreateStream; this Open only accepts
    // a stream that is already attached.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    CFile* Duplicate() const override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetPosition() const override;
    DWORD GetLength() const override;
    void SetLength(DWORD dwNewLen) override;
    void LockRange(DWORD dwPos, DWORD dwCount) override;
    void UnlockRange(DWORD dwPos, DWORD dwCount) override;
    void Flush() override;
    // Releases the stream.
    void Close() override;
    void Abort() override;
    BOOL GetStatus(CFileStatus& rStatus) const override;

    // The framework file cause for a storage failure.
    static int StorageErrorToCause(HRESULT hr);

    LPSTREAM m_lpStream = nullptr;

private:
    BOOL OpenElement(LPSTORAGE storage, LPCSTR name, DWORD flags, bool create, CFileException* pError);
    [[noreturn]] void ThrowStorageError(HRESULT hr) const;
    void CheckStream() const;
};
