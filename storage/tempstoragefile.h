// A storage file that names itself uniquely in the program's temporary directory and removes
// the file it made when it is destroyed or forgets its name.
//
// The file is the user's alone: it is created exclusively (never through a link or over a
// file that stands under its name), with mode 0600, and opened again without following a
// link. A prefix "~xxx" and a letter ("~xxxD") carries the user's number in place of the
// three x ("~007D" for user 7), as start-up gives it (SetTempPrefixUserNumber).
#pragma once

#include <string>

#include "storage/storagefile.h"

// The user's number that temporary-file prefixes carry; 0 (the default user) until start-up
// knows the user.
void SetTempPrefixUserNumber(int16_t number);
// A prefix of the form "~xxx" + one character with the user's three digits in place of the
// x; any other prefix as it is.
std::string NumberedTempPrefix(const char* prefix);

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

protected:
    // Creates the file exclusively (a new name of the same prefix when another file has
    // taken the one made at construction), or opens the one it made; never through a link.
    ERRORCODE OpenFileObject(UINT mode) override;

private:
    void RemoveOwnedFile();

    BOOL m_remove = FALSE;
    std::string m_prefix;
};
