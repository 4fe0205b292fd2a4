// A fixture with a new, empty shared database file ("book.abk") in a temporary directory, and
// short lock retries while the test runs, so that a conflict is met at once.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "storage/storagefile.h"
#include "tests/storage/support/blob_record.h"
#include "tests/storage/support/temp_directory.h"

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
