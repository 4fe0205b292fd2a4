// A storage file whose bytes live in a stream of a compound file, so that a record
// database runs inside a project file.
//
// The stream file belongs to the caller. Reads, writes, seeks, lengths and locks are the
// storage file's own applied to the stream file; a stream cannot lock ranges, which the
// storage file counts as success. Closing closes the stream file as well (a stream file
// without an open stream is left alone); the owner opens the stream again before the
// next use.
#pragma once

#include "platform/ole/olestreamfile.h"
#include "storage/storagefile.h"

class CStreamStorageFile : public CStorageFile {
public:
    explicit CStreamStorageFile(COleStreamFile* streamFile = nullptr);
    ~CStreamStorageFile() override;

    // Attaches another stream file (none: detaches); the storage file is closed first.
    void SetStreamFile(COleStreamFile* streamFile);
    COleStreamFile* GetStreamFile() const { return m_stream_file; }

    // The stream is there already: nothing to create.
    ERRORCODE Create() override;
    CFile* CreateFileObject() override;
    void DeleteFileObject() override;
    BOOL IsAssigned() override;

protected:
    ERRORCODE OpenFileObject(UINT mode) override;

private:
    COleStreamFile* m_stream_file = nullptr;
};
