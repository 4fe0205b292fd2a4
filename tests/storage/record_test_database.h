// A record database over a temporary file for the tests of the bitmap and file data
// records: types 1 (bitmap data), 11 (file data) and 9 (raw bytes written as given, for
// stored forms made by hand; reading one back as type 1 goes through ReopenAs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/bitmapdatarecord.h"
#include "storage/filedatarecord.h"
#include "storage/recorddatabase.h"
#include "storage/storagefile.h"
#include "tests/storage/support/raw_record.h"
#include "tests/storage/support/temp_directory.h"

class CRecordTestDatabase : public CRecordDatabase {
public:
    // rawType: the type whose records are written verbatim (bitmap type 1 when crafting).
    CRecordTestDatabase(CStorageDevice* device, int16_t rawType = -1) : CRecordDatabase(device, FALSE)
    {
        RegisterCreator(1, &CreateRecordOf<CBitmapDataRecord>);
        RegisterCreator(11, &CFileDataRecord::Create);
        if (rawType >= 0)
            RegisterCreator(rawType, &CreateRecordOf<CRawRecord>);
    }
};

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override { Create(); }
    void TearDown() override { Finish(); }

    void Create(int16_t rawType = -1)
    {
        m_device = std::make_unique<CStorageFile>(m_dir.File("db.dat").c_str());
        m_device->SetOpenMode(CStorageFile::DefaultMode);
        ASSERT_EQ(m_device->Create(), 0);
        m_db = std::make_unique<CRecordTestDatabase>(m_device.get(), rawType);
        ASSERT_EQ(m_db->CreateNew(0), 0);
    }
    // Closes and reopens the database file (rawType as for Create).
    void Reopen(int16_t rawType = -1)
    {
        Finish();
        m_device = std::make_unique<CStorageFile>(m_dir.File("db.dat").c_str());
        ASSERT_EQ(m_device->Seek(0, 0), 0);
        m_db = std::make_unique<CRecordTestDatabase>(m_device.get(), rawType);
        ASSERT_EQ(m_db->Open(TRUE, TRUE), 0);
    }
    void Finish()
    {
        if (m_db && m_db->IsOpen()) {
            EXPECT_EQ(m_db->Close(), 0);
            EXPECT_EQ(m_db->Flush(FALSE), 0);
        }
        m_db.reset();
        if (m_device)
            m_device->Close();
        m_device.reset();
    }
    std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) { return m_dir.Make(name, bytes); }
    std::vector<uint8_t> FileBytes() { return m_dir.Contents(m_dir.File("db.dat")); }

    CTestDirectory m_dir;
    std::unique_ptr<CStorageFile> m_device;
    std::unique_ptr<CRecordTestDatabase> m_db;
};
