/*
 * Checks how CCatalogueFiles opens, shares, counts and closes the files behind a catalogue's
 * tables. The fixture's MakeAll creates a catalogue on disk under the base path CAT in a test
 * directory. The tests then configure fresh objects on that same base path, damage or remove
 * single files, and compare result codes, use counts and file pointers. Base path, mode and user
 * flag are set before the first open, and files must be closed again before another object can
 * open them in a conflicting mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/cataloguefiles.h"
#include "storage/errorcode.h"
#include "tests/support/test_directory.h"

namespace {

// The first nine belong to the tables' keyed, plain and data files and .FRL to the free-space
// table; a catalogue made without the user flag has all ten on disk.
const char* const kExtensions[] = {".CDR", ".CDT", ".BDR", ".BDT", ".TDR", ".TDT", ".IDR", ".IDT", ".KDR", ".FRL"};

class CatalogueFilesTest : public ::testing::Test {
protected:
    std::string Base() const { return m_dir.File("CAT"); }
    bool Has(const char* extension) const { return std::filesystem::exists(Base() + extension); }
    void Configure(CCatalogueFiles& files, UINT mode, BOOL user = FALSE) const
    {
        files.SetBasePath(Base().c_str());
        files.SetOpenMode(mode);
        files.SetUserCollection(user);
    }
    // Makes every file of a catalogue in create mode.
    void MakeAll(BOOL user = FALSE) const
    {
        // The object is local, so its files are released on return and a test can reopen them in
        // another mode.
        CCatalogueFiles files;
        Configure(files, CCatalogueFiles::CreateMode, user);
        // A failing ASSERT_EQ leaves only MakeAll, not the test that called it, so the test would
        // carry on with an incomplete catalogue.
        for (int16_t type = 0; type < CCatalogueFiles::TableCount; ++type)
            ASSERT_EQ(files.OpenTableFiles(type), 0) << type;
    }

    CTestDirectory m_dir{"orv-catalogue"};
};

TEST_F(CatalogueFilesTest, CreateModeMakesEachTablesFiles)
{
    MakeAll();
    for (const char* extension : kExtensions)
        EXPECT_TRUE(Has(extension)) << extension;
}

TEST_F(CatalogueFilesTest, AUserCollectionHasNoContentDataFile)
{
    MakeAll(TRUE);
    EXPECT_TRUE(Has(".CDR"));
    // The same create loop ran over every table type, so the user flag alone keeps .CDT from being
    // made.
    EXPECT_FALSE(Has(".CDT"));
}

TEST_F(CatalogueFilesTest, UseCountsShareATablesFilesAndTheLastCloseClosesThem)
{
    MakeAll();
    CCatalogueFiles files;
    Configure(files, CCatalogueFiles::ReadOnlyMode);
    ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::ContentTable), 0);
    // The argument numbers the keyed files, not the table types: 0 goes with the content table and
    // 1 with the keyword table. Storage files have their own numbering, where 1 is the category
    // table's and 5 the item table's.
    CCIndexFile* keyed = files.GetKeyedFile(0);
    ASSERT_NE(keyed, nullptr);
    EXPECT_TRUE(keyed->IsOpen());
    ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::ContentTable), 0);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ContentTable), 2);
    EXPECT_EQ(files.GetKeyedFile(0), keyed) << "opened once for all users";
    EXPECT_NE(files.GetStorageFile(0), nullptr);

    // Two opens need two closes: the count goes 2, 1, 0, and the pointers turn null only at 0.
    EXPECT_EQ(files.CloseTableFiles(CCatalogueFiles::ContentTable), 0);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ContentTable), 1);
    EXPECT_EQ(files.GetKeyedFile(0), keyed);
    EXPECT_EQ(files.CloseTableFiles(CCatalogueFiles::ContentTable), 0);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ContentTable), 0);
    EXPECT_EQ(files.GetKeyedFile(0), nullptr);
    EXPECT_EQ(files.GetStorageFile(0), nullptr);
    // A close too many still answers 0 and must not push the count to -1, or the next open would
    // count wrongly.
    EXPECT_EQ(files.CloseTableFiles(CCatalogueFiles::ContentTable), 0);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ContentTable), 0) << "a count of 0 stays 0";

    ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::CategoryTable), 0);
    EXPECT_NE(files.GetPlainFile(), nullptr);
    EXPECT_NE(files.GetStorageFile(1), nullptr);
    files.CloseAll();
    EXPECT_EQ(files.GetPlainFile(), nullptr);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::CategoryTable), 0);

    // Table types out of range get the same -4 as a file that can't be opened.
    for (int16_t type : {-1, 6})
        EXPECT_EQ(files.OpenTableFiles(type), -4) << type;
}

TEST_F(CatalogueFilesTest, AMissingKeyedOrPlainFileFailsTheTableAndAMissingDataFileShowsWhenRead)
{
    MakeAll();
    // One file is taken from each of three tables: the keyword table's keyed file, the category
    // table's plain file and the item table's data file.
    std::filesystem::remove(Base() + ".KDR");
    std::filesystem::remove(Base() + ".BDR");
    std::filesystem::remove(Base() + ".IDT");
    CCatalogueFiles files;
    Configure(files, CCatalogueFiles::ReadOnlyMode);
    EXPECT_EQ(files.OpenTableFiles(CCatalogueFiles::KeywordTable), -4);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::KeywordTable), 0);
    EXPECT_EQ(files.GetKeyedFile(1), nullptr) << "nothing stays open for that table";
    EXPECT_EQ(files.OpenTableFiles(CCatalogueFiles::CategoryTable), -4);
    // The category table's data file is still on disk, yet it isn't left open once the plain file
    // has failed.
    EXPECT_EQ(files.GetStorageFile(1), nullptr);

    // The open succeeds although .IDT is gone, because the data file is not touched until the
    // first read.
    ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::ItemTable), 0);
    CStorageFile* data = files.GetStorageFile(5);
    ASSERT_NE(data, nullptr);
    uint8_t byte = 0;
    bool thrown = false;
    try {
        data->Read(&byte, 1);
    } catch (CException* e) {
        // The class is tested before Delete, since the exception object is gone afterwards.
        thrown = e->IsKindOf(RUNTIME_CLASS(CErrorcodeException));
        e->Delete();
    }
    EXPECT_TRUE(thrown) << "a missing data file shows as an error-code exception when read";
}

TEST_F(CatalogueFilesTest, CreateModeKeepsTheFilesThereAndMakesOnlyTheMissingOnes)
{
    MakeAll(TRUE);
    {
        // The inner block ends the writer's life before .KDR is removed and MakeAll opens the same
        // files again.
        CCatalogueFiles files;
        Configure(files, CCatalogueFiles::ReadWriteMode, TRUE);
        ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::ContentTable), 0);
        ASSERT_EQ(files.GetKeyedFile(0)->AddString("kept", nullptr, 0, 1, 1, FALSE), 0);
        ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::ItemTable), 0);
        ASSERT_EQ(files.GetStorageFile(5)->Write("bytes", 5), 0);
    }
    std::filesystem::remove(Base() + ".KDR");
    MakeAll(TRUE);
    EXPECT_TRUE(Has(".KDR"));
    // The 5 bytes written above are still there, so create mode did not truncate the existing data
    // file.
    EXPECT_EQ(std::filesystem::file_size(Base() + ".IDT"), 5u);
    CCatalogueFiles files;
    Configure(files, CCatalogueFiles::ReadOnlyMode, TRUE);
    ASSERT_EQ(files.OpenTableFiles(CCatalogueFiles::ContentTable), 0);
    EXPECT_EQ(files.GetKeyedFile(0)->FindString("kept", nullptr, 0, 0, 1), 0);
}

TEST_F(CatalogueFilesTest, ReadOnlyCataloguesShareTheirKeyedFilesAndAWriterIsRefused)
{
    MakeAll();
    CCatalogueFiles first, second, writer;
    Configure(first, CCatalogueFiles::ReadOnlyMode);
    Configure(second, CCatalogueFiles::ReadOnlyMode);
    Configure(writer, CCatalogueFiles::ReadWriteMode);
    ASSERT_EQ(first.OpenTableFiles(CCatalogueFiles::KeywordTable), 0);
    ASSERT_EQ(second.OpenTableFiles(CCatalogueFiles::KeywordTable), 0);
    // Read-write mode needs the keyed file to itself, so two readers block it, and both must close
    // before it succeeds.
    EXPECT_EQ(writer.OpenTableFiles(CCatalogueFiles::KeywordTable), -4);
    first.CloseAll();
    second.CloseAll();
    EXPECT_EQ(writer.OpenTableFiles(CCatalogueFiles::KeywordTable), 0);
    EXPECT_EQ(first.OpenTableFiles(CCatalogueFiles::KeywordTable), -4) << "a user catalogue is opened exclusively";
}

TEST_F(CatalogueFilesTest, AForeignKeyedFileFailsItsTableAndKeepsItsBytes)
{
    MakeAll(TRUE);
    // 3000 equal bytes are no valid keyed file; create mode must refuse them, not replace them
    // with a new file.
    const std::vector<uint8_t> junk(3000, 'j');
    m_dir.Make("CAT.FRL", junk);
    CCatalogueFiles files;
    Configure(files, CCatalogueFiles::CreateMode, TRUE);
    EXPECT_EQ(files.OpenTableFiles(CCatalogueFiles::FreeSpaceTable), -4);
    EXPECT_EQ(m_dir.Contents(Base() + ".FRL"), junk);
}

}  // namespace
