#include "storage/tempstoragefile.h"

#include <cstdlib>

#include "platform/kernel/dosfs.h"

CTempStorageFile::CTempStorageFile(const char* prefix) : CStorageFile(static_cast<const char*>(nullptr))
{
    if (prefix) {
        const char* directory = GetTempDirectory();
        char* name = _tempnam(directory ? directory : "", prefix);
        if (name) {
            CStorageFile::SetName(name);
            std::free(name);
        }
    }
}

CTempStorageFile::~CTempStorageFile() { RemoveOwnedFile(); }

void CTempStorageFile::RemoveOwnedFile()
{
    if (!m_remove)
        return;
    m_remove = FALSE;
    const BOOL saved = m_throw;
    m_throw = FALSE;
    Remove();
    m_throw = saved;
}

ERRORCODE CTempStorageFile::Create()
{
    RemoveOwnedFile();
    ERRORCODE err = CStorageFile::Create();
    if (err == 0)
        m_remove = TRUE;
    return err;
}

ERRORCODE CTempStorageFile::Open() { return m_remove ? CStorageFile::Open() : Create(); }

void CTempStorageFile::ForgetName()
{
    RemoveOwnedFile();
    CStorageFile::ForgetName();
}

ERRORCODE CTempStorageFile::SetName(const char*) { return Result(ERRORCODE_Unexpected); }
