#include "storage/streamstoragefile.h"

#include "storage/errorcode.h"

CStreamStorageFile::CStreamStorageFile(COleStreamFile* streamFile) : m_stream_file(streamFile) {}

CStreamStorageFile::~CStreamStorageFile()
{
    m_throw = FALSE;
    Close();
    // The stream file is the caller's: the base must not delete it.
    m_file = nullptr;
}

void CStreamStorageFile::SetStreamFile(COleStreamFile* streamFile)
{
    BOOL saved = m_throw;
    m_throw = FALSE;
    Close();
    m_throw = saved;
    m_file = nullptr;
    m_stream_file = streamFile;
}

ERRORCODE CStreamStorageFile::Create() { return ERRORCODE_None; }

ERRORCODE CStreamStorageFile::OpenFileObject(UINT)
{
    if (m_stream_file == nullptr)
        return ERRORCODE_NoName;
    m_file = m_stream_file;
    // The stream stayed open where the last use left it; an opened file stands at its start,
    // and the storage file counts from there.
    try {
        m_stream_file->SeekToBegin();
    } catch (CException* e) {
        ERRORCODE error = ErrorcodeFromException(e);
        e->Delete();
        return error;
    }
    return ERRORCODE_None;
}

CFile* CStreamStorageFile::CreateFileObject() { return m_stream_file; }

void CStreamStorageFile::DeleteFileObject() { m_file = nullptr; }

void CStreamStorageFile::CloseFileObject()
{
    if (m_open)
        WriteBack();
    // The base closes no file object when it has none.
    m_file = nullptr;
    CStorageFile::CloseFileObject();
}

BOOL CStreamStorageFile::IsAssigned() { return m_stream_file != nullptr || m_parent != nullptr; }
