/*
 * Checks the path helpers that normalize, split, join and trim DOS and network paths, for CString
 * values and for plain char buffers. The fixture maps two drives to directories made for the test,
 * because relative paths are resolved against a current drive and a current directory on each
 * drive. The helpers differ in how they treat a bare drive, a root and a missing separator, and
 * the cases pin down those differences.
 */
#include "storage/pathutil.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/framework/cfile.h"
#include "platform/kernel/dosfs.h"
#include "tests/storage/support/temp_directory.h"

namespace {

// Drives C: and D: over a test directory, D: with \X as its current directory.
class PathUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.File("c"));
        std::filesystem::create_directories(m_dir.File("d/x"));
        // Old mappings go first, so that C: and D: are the ones in force. The directories must
        // already exist for _chdir to succeed.
        ClearDriveTable();
        SetDriveMapping('C', m_dir.File("c"));
        SetDriveMapping('D', m_dir.File("d"));
        // Drive 3 is C:. The _chdir after it sets the directory of D: without making D: current,
        // so a path with no drive still resolves on C:.
        _chdrive(3);
        ASSERT_EQ(_chdir("D:\\X"), 0);
    }
    // The drive table is not part of the fixture, so it is reset here, before m_dir is destroyed.
    void TearDown() override { ResetDriveTable(); }

    static std::string Normal(const char* path, BOOL trailing)
    {
        CString text(path);
        EXPECT_EQ(NormalizePath(text, trailing), 1);
        return text.str();
    }

    CTestDirectory m_dir;
};

// A relative path first gets its drive's current directory: "D:a\..\..\b" becomes D:\X\a\..\..\b,
// and the second ".." stops at D:\X. The trailing flag asks for a final backslash; a drive root
// has one either way.
TEST_F(PathUtilTest, NormalizePathResolvesDrivesDirectoriesAndDots)
{
    struct Case {
        const char* path;
        BOOL trailing;
        const char* expected;
    } cases[] = {
        {"d:a\\..\\b", FALSE, "d:\\x\\b"},      // current directory of D:, case of the letter
        {"D:a\\..\\..\\b", FALSE, "D:\\X\\b"},  // ".." never climbs above the current directory
        {"\\\\srv\\share\\.\\d", FALSE, "\\\\srv\\share\\d"},
        {"\\\\srv\\share\\.\\d", TRUE, "\\\\srv\\share\\d\\"},
        {"C:\\..\\..", FALSE, "C:\\"},  // ".." at the root leaves the root
        {"C:\\A\\\\B\\.\\C\\..", FALSE, "C:\\A\\B"},
        {"\\TOP\\file.txt", FALSE, "C:\\TOP\\file.txt"},  // rooted: the current drive only
        {"rel", TRUE, "C:\\rel\\"},
        {"D:", FALSE, "D:\\X"},
        {"C:", FALSE, "C:\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normal(c.path, c.trailing), c.expected) << c.path;
}

TEST_F(PathUtilTest, RootAndSplitting)
{
    CString root;
    EXPECT_EQ(GetPathRoot("\\\\srv\\share\\a\\b", root), 1);
    EXPECT_EQ(root, "\\\\srv\\share");
    EXPECT_EQ(GetPathRoot("d:x", root), 1);
    EXPECT_EQ(root, "d:");
    EXPECT_EQ(PathRootLength("\\\\srv\\"), 0);  // a share name is needed

    CString drive, directory, base, extension;
    // The dot in the directory A.B does not count, so FILE has no extension. In name.tar.gz only
    // the last dot splits.
    SplitPathComponents("D:\\A.B\\FILE", &drive, &directory, &base, &extension);
    EXPECT_EQ(drive, "D:");
    EXPECT_EQ(directory, "\\A.B\\");
    EXPECT_EQ(base, "FILE");
    EXPECT_EQ(extension, "");
    SplitPathComponents("\\\\s\\sh\\dir\\name.tar.gz", &drive, &directory, &base, &extension);
    EXPECT_EQ(drive, "\\\\s\\sh");
    EXPECT_EQ(directory, "\\dir\\");
    EXPECT_EQ(base, "name.tar");
    EXPECT_EQ(extension, ".gz");

    CString dir, file;
    SplitDirectoryAndFile("C:NAME.TXT", &dir, &file);
    EXPECT_EQ(dir, "C:");
    EXPECT_EQ(file, "NAME.TXT");
    SplitDirectoryAndFile("C:\\A\\B.TXT", &dir, nullptr);
    EXPECT_EQ(dir, "C:\\A\\");
    // dir still holds the earlier result, so this also shows that an absent part is cleared and
    // not left alone.
    SplitDirectoryAndFile("PLAIN", &dir, &file);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(file, "PLAIN");
}

TEST_F(PathUtilTest, JoiningAndSeparators)
{
    CString out;
    JoinPath(out, "C:\\DIR", "F.TXT");
    EXPECT_EQ(out, "C:\\DIR\\F.TXT");
    JoinPath(out, "C:\\DIR\\", "F.TXT");
    EXPECT_EQ(out, "C:\\DIR\\F.TXT");
    MakePath(out, "C:", "\\DIR", "F", "TXT");
    EXPECT_EQ(out, "C:\\DIR\\F.TXT");
    MakePath(out, "C:", "\\DIR\\", "F", ".TXT");
    EXPECT_EQ(out, "C:\\DIR\\F.TXT");
    MakePath(out, "C:", "\\DIR\\", "F", "");
    EXPECT_EQ(out, "C:\\DIR\\F");

    CString path("C:\\");
    RemoveTrailingBackslash(path, TRUE);
    EXPECT_EQ(path, "C:\\");
    // Without the flag even a root loses its backslash, and "C:" then means the current directory
    // of C:.
    RemoveTrailingBackslash(path, FALSE);
    EXPECT_EQ(path, "C:");
    AppendBackslash(path);
    EXPECT_EQ(path, "C:\\");
    CString empty;
    // An empty path stays empty; a backslash would turn it into the root.
    AppendBackslash(empty);
    EXPECT_EQ(empty, "");

    // CombinePath is given no size, so the buffer must hold _MAX_PATH characters, the limit at
    // which it cuts.
    char buffer[_MAX_PATH];
    CombinePath(buffer, "D:\\WORK", "FILE.TXT");
    EXPECT_STREQ(buffer, "D:\\WORK\\FILE.TXT");
    CombinePath(buffer, "D:\\WORK/", "FILE.TXT");
    EXPECT_STREQ(buffer, "D:\\WORK/FILE.TXT");
    // A rooted name replaces the directory but keeps its drive letter. After a network path, which
    // has no letter, the name stands alone.
    CombinePath(buffer, "D:\\WORK", "\\TOP\\FILE.TXT");
    EXPECT_STREQ(buffer, "D:\\TOP\\FILE.TXT");
    CombinePath(buffer, "\\\\S\\SH", "/TOP");
    EXPECT_STREQ(buffer, "/TOP");
    CombinePath(buffer, "D:\\WORK", "E:OTHER");
    EXPECT_STREQ(buffer, "E:OTHER");
    CombinePath(buffer, "D:\\WORK", "\\\\S\\SH\\F");
    EXPECT_STREQ(buffer, "\\\\S\\SH\\F");
    CombinePath(buffer, nullptr, "F");
    EXPECT_STREQ(buffer, "F");
    // 3 + 400 characters are too many; the cut leaves room for the final 0.
    std::string longName(400, 'A');
    CombinePath(buffer, "C:\\", longName.c_str());
    EXPECT_EQ(std::string(buffer).size(), static_cast<size_t>(_MAX_PATH - 1));

    EXPECT_STREQ(FindFileName("C:\\A\\B.TXT"), "B.TXT");
    EXPECT_STREQ(FindFileName("C:B.TXT"), "B.TXT");
    EXPECT_STREQ(FindFileName("B.TXT"), "B.TXT");

    char sep[_MAX_PATH] = "C:";
    // A bare drive is left alone here, while AppendBackslash above turned "C:" into "C:\".
    AddTrailingSeparator(sep);
    EXPECT_STREQ(sep, "C:");
    std::strcpy(sep, "C:\\A");
    AddTrailingSeparator(sep);
    EXPECT_STREQ(sep, "C:\\A\\");
    RemoveTrailingSeparator(sep);
    EXPECT_STREQ(sep, "C:\\A");
    std::strcpy(sep, "C:\\A/");
    RemoveTrailingSeparator(sep);
    EXPECT_STREQ(sep, "C:\\A");
}

}  // namespace
