// A storage file that names itself uniquely in the program's temporary directory and removes
// the file it made when it is destroyed or forgets its name.
#pragma once

#include "storage/storagefile.h"

class CTempStorageFile : public CStorageFile {
public:
    // With a prefix the name is made at once; the file is not created yet.
    explicit CTempStorageFile(const char* prefix = nullptr);
    ~CTempStorageFile() override;

    ERRORCODE Create() override;
    ERRORCODE Open() override;
    void ForgetName() override;
    // The name is fixed at construction.
    ERRORCODE SetName(const char* name) override;
    // A temporary file goes with the program that made it: nothing to journal.
    ERRORCODE StartTransaction() override { return ERRORCODE_None; }

    BOOL OwnsFile() const { return m_remove; }

private:
    void RemoveOwnedFile();

    BOOL m_remove = FALSE;
};
