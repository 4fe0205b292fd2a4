/*
 * Checks the helpers for files, directories, drives and text lines against drive letters mapped
 * onto a temporary directory, and then memory moves, version information and the reentry guard,
 * which need no drives. Each fixture test maps only C: and E:, so Q: serves as a drive that does
 * not exist. Names on disk are in mixed case while the tests mostly ask in capitals, so lookups
 * have to disregard case.
 */
#include "storage/fileutil.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/exceptions.h"
#include "platform/framework/stdiofile.h"
#include "platform/kernel/dosfs.h"
#include "tests/storage/support/temp_directory.h"

namespace {

// C: (fixed) and E: (a CD-ROM) over a test directory; names on disk in mixed case.
class FileUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.File("c/Data/Sub"));
        std::filesystem::create_directories(m_dir.File("e"));
        std::ofstream(m_dir.File("c/Data/Report.Txt")) << "hello";
        ClearDriveTable();
        SetDriveMapping('C', m_dir.File("c"), DRIVE_FIXED);
        SetDriveMapping('E', m_dir.File("e"), DRIVE_CDROM);
        // Drives count from 1 for A:, so 3 makes C: the current one.
        _chdrive(3);
    }
    // Runs before m_dir is destroyed, so no mapping to this test's directory is left for later
    // tests.
    void TearDown() override { ResetDriveTable(); }

    CTestDirectory m_dir;
};

TEST_F(FileUtilTest, FilesAndDirectoriesAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(FileExists("C:\\DATA\\REPORT.TXT"), 1);
    EXPECT_EQ(FileExists("c:\\data\\report.txt"), 1);
    EXPECT_EQ(FileExists("C:\\DATA"), 0);  // a directory is not a file
    EXPECT_EQ(FileExists("C:\\DATA\\MISSING.TXT"), 0);
    EXPECT_EQ(DirectoryExists("C:\\DATA"), 1);
    EXPECT_EQ(DirectoryExists("C:\\DATA\\SUB"), 1);  // empty: no more files still counts
    EXPECT_EQ(DirectoryExists("C:\\NOWHERE"), 0);

    // The answers tell a missing file in an existing directory (fileNotFound) from a missing
    // directory (badPath).
    EXPECT_EQ(CheckFileExists("C:\\DATA\\REPORT.TXT", 0), CFileException::none);
    EXPECT_EQ(CheckFileExists("C:\\DATA\\NONE.TXT", 0), CFileException::fileNotFound);
    EXPECT_EQ(CheckFileExists("C:\\DATA\\R*.TXT", 0), CFileException::fileNotFound);  // other name
    EXPECT_EQ(CheckFileExists("C:\\NOWHERE\\X.TXT", 0), CFileException::badPath);

    EXPECT_GT(GetFileModificationTime("C:\\DATA\\REPORT.TXT"), 0);
    EXPECT_EQ(GetFileModificationTime("C:\\DATA\\NONE.TXT"), 0);
}

TEST_F(FileUtilTest, DirectoriesAreCreatedLevelByLevel)
{
    // Three levels are missing at once. They must appear below the existing Data, not below a
    // second directory spelled DATA.
    EXPECT_EQ(EnsureDirectoryExists("C:\\DATA\\NEW\\DEEPER\\LAST"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("c/Data/NEW/DEEPER/LAST")));
    EXPECT_EQ(EnsureDirectoryExists("C:\\DATA\\NEW"), 1);  // existing levels are fine
    EXPECT_EQ(EnsureDirectoryExists("Q:\\NOT\\MAPPED"), 0);
    EXPECT_EQ(EnsureDirectoryExists("\\\\SRV\\SHARE\\NEW"), 0);
    EXPECT_EQ(IsDirectoryWritable("C:\\DATA"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("c/Data/$$$$$$$$.$$$")));
    EXPECT_EQ(IsDirectoryWritable("C:\\NOWHERE"), 0);
    // A file in the way makes the creation fail.
    std::ofstream(m_dir.File("c/Data/Blocker")) << "x";
    EXPECT_EQ(EnsureDirectoryExists("C:\\DATA\\BLOCKER\\BELOW"), 0);
}

TEST_F(FileUtilTest, DrivesAnswerFreeSpaceTypeAndLocking)
{
    EXPECT_GT(GetDriveFreeBytes('C'), 0);
    // Free space moves while other tests write, so the lower-case letter is checked on the
    // drive's fixed answers.
    EXPECT_GT(GetDriveFreeBytes('c'), 0);
    EXPECT_EQ(GetDriveClusterSize('c'), GetDriveClusterSize('C'));
    // Failure is -1 because 0 could be the true answer for a full drive.
    EXPECT_EQ(GetDriveFreeBytes('Q'), -1);
    EXPECT_EQ(GetDriveFreeBytes('1'), -1);
    EXPECT_GT(GetDriveClusterSize('C'), 0);
    EXPECT_EQ(GetDriveClusterSize('Q'), -1);
    EXPECT_GT(GetDiskFreeBytes("C:\\DATA\\REPORT.TXT"), 0);
    EXPECT_EQ(GetDiskFreeBytes("Q:\\X"), -1);
    EXPECT_EQ(GetDiskFreeBytes("\\\\SRV\\SHARE\\X"), -1);  // no network connections here
    EXPECT_EQ(GetDriveTypeOfLetter('C'), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeOfLetter('E'), DRIVE_REMOTE);  // CD-ROM drives answer as remote
    EXPECT_EQ(GetDriveTypeOfLetter('Q'), DRIVE_UNKNOWN);

    // The probe runs on the fixed drive C: and leaves nothing behind.
    EXPECT_EQ(IsFileLockingAvailable(), 1);
    // rfind with position 0 matches only at the start, so this asks that no name begins with ORV.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("c")))
        EXPECT_EQ(entry.path().filename().string().rfind("ORV", 0), std::string::npos);
}

TEST_F(FileUtilTest, FinderWalksEntries)
{
    std::ofstream(m_dir.File("c/Data/Second.txt")) << "2";
    CFileFinder finder;
    std::vector<std::string> names;
    // FindFirst already delivers an entry, so its name is taken before FindNext moves on.
    for (BOOL found = finder.FindFirst("C:\\DATA\\*.TXT", 0); found; found = finder.FindNext())
        names.push_back(finder.GetName());
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(finder.FindFirst("C:\\DATA\\*.NONE", 0), 0);
}

TEST_F(FileUtilTest, TextLinesOfAnyLength)
{
    std::string longLine(300, 'x');
    // Binary mode writes the line ends exactly as given. The empty line must answer 1 with empty
    // text, and the last line counts although no newline ends it; only the call after it answers
    // 0.
    std::ofstream(m_dir.File("c/Lines.txt"), std::ios::binary) << "first\r\n" << longLine << "\r\n\r\nlast";
    CStdioFile file;
    ASSERT_TRUE(file.Open("C:\\LINES.TXT", CFile::modeRead));
    CString line;
    ASSERT_EQ(ReadTextLine(file, line), 1);
    EXPECT_EQ(line, "first");
    ASSERT_EQ(ReadTextLine(file, line), 1);
    EXPECT_EQ(line.str(), longLine);
    ASSERT_EQ(ReadTextLine(file, line), 1);
    EXPECT_EQ(line, "");
    ASSERT_EQ(ReadTextLine(file, line), 1);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(ReadTextLine(file, line), 0);
}

TEST(FileUtil, HugeMovesAreOverlapSafe)
{
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    // Saved beforehand, because the move overwrites the second half of its own source.
    std::vector<uint8_t> expected(data.begin(), data.begin() + 100000);
    // Source 0 to 99999 and target 50000 to 149999 share 50000 bytes. A plain forward copy would
    // put the old data[0], which is 0, at 100000, where the old data[50000] belongs: 350000 mod
    // 256 = 48.
    HugeMemMove(data.data(), data.data() + 50000, 100000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin() + 50000));
    HugeMemSet(data.data(), 0xAB, 70000);
    EXPECT_EQ(data[69999], 0xAB);
    // This byte came from index 20000 in the move, so it holds 140000 mod 256 = 0xE0 and shows a
    // fill that runs too far.
    EXPECT_NE(data[70000], 0xAB);
}

TEST(FileUtil, VersionAndGuard)
{
    // 2 is neither answer, so an output left unset fails the checks.
    BOOL nt = 2, newer = 2, win3 = 2;
    WORD version = 0;
    GetWindowsVersionInfo(&nt, &newer, &win3, &version);
    EXPECT_EQ(version, 0x030A);
    EXPECT_EQ(nt, 0);
    EXPECT_EQ(newer, 0);
    EXPECT_EQ(win3, 1);
    EXPECT_EQ(IsWindowsNT(), 0);

    WORD flag = 0;
    {
        // Both guards share the flag, and the second entry is refused while the first holds it.
        // The block ends their lives before the flag is checked.
        CReentryGuard outer(flag);
        EXPECT_EQ(outer.Enter(), 1);
        CReentryGuard inner(flag);
        EXPECT_EQ(inner.Enter(), 0);
    }
    EXPECT_EQ(flag, 0);

    struct tm now {};
    GetCurrentLocalTime(now);
    // tm_year counts from 1900, so 100 means the year 2000.
    EXPECT_GE(now.tm_year, 100);
}

}  // namespace
