// A fixture with a new, empty shared database file ("book.abk") in a temporary directory, and
// short lock retries while the test runs, so that a conflict is met at once.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "storage/recorddatabase.h"
#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/temp_directory.h"

// A second program's open of the book: shared, without the exclusive part, as a user.
inline ERRORCODE JoinBook(CStorageFile& file, CRecordDatabase& db)
{
    file.SetOpenMode(0x42);
    ERRORCODE err = file.Seek(0, 0);
    if (err == 0)
        err = db.Open(FALSE, TRUE);
    return err ? err : db.AddUser();
}

// The address book's open: exclusively with the checks and the reset, then shared as a user.
inline ERRORCODE OpenBook(CStorageFile& file, CRecordDatabase& db)
{
    file.SetOpenMode(0x12);
    ERRORCODE err = file.Seek(0, 0);
    if (err == 0)
        err = db.Open(TRUE, TRUE);
    file.Close();
    return err ? err : JoinBook(file, db);
}

// A program's leaving of the book: its records written, then off the user count.
inline ERRORCODE LeaveBook(CRecordDatabase& db)
{
    ERRORCODE err = db.Close();
    ERRORCODE flushed = db.Flush(TRUE);
    return err ? err : flushed;
}

template <class Base = ::testing::Test>
struct CSharedBookFixture : Base {
    CTestDirectory dir;
    std::string path = dir.File("book.abk");
    int16_t savedAttempts = CStorageFile::GetLockRetryAttempts();
    uint32_t savedPause = CStorageFile::GetLockRetryPause();

    void SetUp() override
    {
        CStorageFile::SetLockRetry(2, 1);
        CStorageFile file(path.c_str());
        ASSERT_EQ(file.Create(), 0);
        CBlobDatabase db(&file, TRUE);
        ASSERT_EQ(db.CreateNew(0), 0);
        ASSERT_EQ(db.Close(), 0);
        ASSERT_EQ(db.Flush(FALSE), 0);
    }
    void TearDown() override { CStorageFile::SetLockRetry(savedAttempts, savedPause); }
};
