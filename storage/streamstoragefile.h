// A storage file whose bytes live in a stream of a compound file, so that a record
// database runs inside a project file.
//
// The stream file belongs to the caller. Reads, writes, seeks, lengths and locks are the
// storage file's own applied to the stream file; a stream cannot lock ranges, which the
// storage file counts as success. Closing writes the buffered bytes to the stream but
// leaves the stream file open: a database closes its device before its last flush, which
// must still reach the stream. The owner closes the stream file with its root storage.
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
    void CloseFileObject() override;
    BOOL IsAssigned() override;

protected:
    ERRORCODE OpenFileObject(UINT mode) override;

private:
    COleStreamFile* m_stream_file = nullptr;
};
