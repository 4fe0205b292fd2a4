/*
 * Exercises the DOS style file calls against real files in a host directory mapped as a drive.
 * Tests create files through host paths with mixed case, then reach them by DOS paths in another
 * case, and check both the DOS result code and what is left on disk. Searches go through FindAll,
 * which runs one to its end, and Names, which drops the order. The last test needs no files and
 * checks the wildcard matcher alone.
 */
#include "kernel_fixture.h"

#include "platform/kernel/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using DosFiles = KernelTest;

struct Found {
    std::string name;
    BYTE attrib;
};

// Runs a search from first call to close and keeps name and attributes of every entry. The loop
// may end only with "no more files", which is also what a first call without a match returns. A
// pattern in a missing directory therefore fails the test here.
std::vector<Found> FindAll(const std::string& pattern, WORD mask, WORD* firstResult = nullptr)
{
    std::vector<Found> out;
    DosFindData data;
    WORD r = DosFindFirst(pattern, mask, data);
    if (firstResult)
        *firstResult = r;
    while (r == 0) {
        out.push_back({data.name, data.attrib});
        r = DosFindNext(data);
    }
    EXPECT_EQ(r, DOSERR_NO_MORE_FILES);
    DosFindClose(data);
    return out;
}

// A set makes the comparison independent of directory order; it also hides an entry reported
// twice.
std::set<std::string> Names(const std::vector<Found>& v)
{
    std::set<std::string> s;
    for (const Found& f : v)
        s.insert(f.name);
    return s;
}

TEST_F(DosFiles, FindFirstNextMasksAndPatterns)
{
    Touch(C("Dir/A.TXT"), "hello");
    Touch(C("Dir/b.txt"));
    Touch(C("Dir/readme"));
    Touch(C("Dir/.hidden"));
    Touch(C("Dir/locked.abk"));
    ::chmod(C("Dir/locked.abk").c_str(), 0444);
    std::filesystem::create_directories(C("Dir/Sub"));
    std::filesystem::create_directories(C("Elsewhere"));
    // The target lies outside Dir, so the link can be told apart from the plain directory Sub.
    std::filesystem::create_directory_symlink(C("Elsewhere"), C("Dir/Link"));

    using S = std::set<std::string>;
    struct Case {
        std::string pattern;
        WORD mask;
        S expected;
    };
    // The mask adds kinds of entries to the ordinary files and does not filter those out. Link
    // carries both the directory and the system bit, so _A_SUBDIR alone leaves it out and only the
    // combined mask lists it.
    const Case cases[] = {
        {"C:\\DIR\\*.*", _A_NORMAL, S{"A.TXT", "b.txt", "readme", "locked.abk"}},  // read-only files too
        {"C:\\DIR\\*.*", _A_SUBDIR, S{".", "..", "A.TXT", "b.txt", "readme", "locked.abk", "Sub"}},
        {"C:\\DIR\\*.*", _A_HIDDEN, S{"A.TXT", "b.txt", "readme", ".hidden", "locked.abk"}},
        {"C:\\DIR\\*.*", _A_SUBDIR | _A_SYSTEM, S{".", "..", "A.TXT", "b.txt", "readme", "locked.abk", "Sub", "Link"}},
        {"C:\\dir\\*.TXT", _A_NORMAL, S{"A.TXT", "b.txt"}},
        {"C:\\DIR\\README.*", _A_NORMAL, S{"readme"}},  // ".*" also matches no extension
        {"C:\\DIR\\*.", _A_NORMAL, S{"readme"}},
        {"C:\\DIR\\A?.TXT", _A_NORMAL, S{"A.TXT"}},  // '?' may match nothing before a dot
        {"C:\\DIR\\?.TXT", _A_NORMAL, S{"A.TXT", "b.txt"}},
        {"C:\\DIR\\LOCKED.ABK", _A_NORMAL, S{"locked.abk"}},
        {"C:\\*.*", _A_SUBDIR, S{"Dir", "Elsewhere"}},  // no "." and ".." at a drive root
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(FindAll(c.pattern, c.mask)), c.expected) << c.pattern << " mask " << c.mask;

    std::map<std::string, BYTE> attrs;
    // The mask has to admit hidden names, directories and links together, because the map is read
    // for one of each. A name that was not found reads as 0 and fails its check.
    for (const Found& f : FindAll("C:\\DIR\\*.*", 0x37))
        attrs[f.name] = f.attrib;
    EXPECT_EQ(attrs["A.TXT"], _A_ARCH);
    EXPECT_EQ(attrs["locked.abk"], _A_ARCH | _A_RDONLY);
    EXPECT_EQ(attrs[".hidden"], _A_ARCH | _A_HIDDEN);
    EXPECT_EQ(attrs["Sub"], _A_SUBDIR);
    EXPECT_EQ(attrs["Link"], _A_SUBDIR | _A_SYSTEM);  // recursive scans skip links

    DosFindData data;
    ASSERT_EQ(DosFindFirst("C:\\DIR\\A.TXT", 0, data), 0);
    EXPECT_EQ(data.size, 5u);
    // The upper seven bits of a DOS date count years from 1980, so 40 means 2020.
    EXPECT_GE(data.wr_date >> 9, 40);  // year 2020 or later

    // Relative patterns search the current directory.
    ASSERT_EQ(_chdir("C:\\DIR"), 0);
    EXPECT_EQ(Names(FindAll("*.TXT", 0)), (S{"A.TXT", "b.txt"}));
    // Without a backslash after the colon the pattern is relative to the current directory of C:,
    // not to its root.
    EXPECT_EQ(Names(FindAll("C:*.ABK", 0)), (S{"locked.abk"}));
}

TEST_F(DosFiles, EntriesComeInTheFileSystemsOrder)
{
    // The names are created out of alphabetical order, so a search that sorted its results would
    // be likely to show up.
    for (const char* n : {"M.ABK", "A.ABK", "Z.ABK", "B.ABK", "Q.ABK", "C.ABK"})
        Touch(C(std::string("Books/") + n));
    std::vector<std::string> listing;
    DIR* d = ::opendir(C("Books").c_str());
    ASSERT_NE(d, nullptr);
    // The raw host listing is the reference. Both sides stay vectors, since a set would lose the
    // order being tested.
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            listing.push_back(e->d_name);
    ::closedir(d);
    std::vector<std::string> found;
    for (const Found& f : FindAll("C:\\BOOKS\\*.ABK", 0))
        found.push_back(f.name);
    EXPECT_EQ(found, listing);
}

TEST_F(DosFiles, NoMoreFilesIsDistinctFromAMissingDirectory)
{
    std::filesystem::create_directories(C("Empty"));
    DosFindData data;
    EXPECT_EQ(DosFindFirst("C:\\EMPTY\\*.*", 0, data), DOSERR_NO_MORE_FILES);
    EXPECT_EQ(DosFindFirst("C:\\EMPTY\\NONE.TXT", 0, data), DOSERR_NO_MORE_FILES);
    // An existing directory without a match and a missing directory give different codes; an
    // unmapped drive counts as a missing path.
    EXPECT_EQ(DosFindFirst("C:\\MISSING\\*.*", 0, data), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(DosFindFirst("R:\\*.*", 0, data), DOSERR_PATH_NOT_FOUND);
    // Asking for the next entry after a failed first call must still give a plain end of search.
    EXPECT_EQ(DosFindNext(data), DOSERR_NO_MORE_FILES);
}

TEST_F(DosFiles, VolumeLabelSearch)
{
    // An 11 character label comes back like a file name, with a dot after the eighth character.
    // The five characters of SHORT need no dot.
    SetDriveMapping('E', m_root, DRIVE_CDROM, "ABCDEFGHIJK");
    SetDriveMapping('F', m_root, DRIVE_CDROM, "SHORT");
    struct Case {
        std::string pattern, name;
    };
    for (const Case& c : {Case{"E:\\*.*", "ABCDEFGH.IJK"}, Case{"F:\\*.*", "SHORT"}}) {
        DosFindData data;
        ASSERT_EQ(DosFindFirst(c.pattern, _A_VOLID, data), 0) << c.pattern;
        EXPECT_EQ(data.name, c.name);
        EXPECT_EQ(data.attrib, _A_VOLID);
        // The label is the only result of such a search.
        EXPECT_EQ(DosFindNext(data), DOSERR_NO_MORE_FILES);
    }
    DosFindData data;
    // C: has no label, so the search ends at once instead of returning an empty name.
    EXPECT_EQ(DosFindFirst("C:\\*.*", _A_VOLID, data), DOSERR_NO_MORE_FILES);
}

TEST_F(DosFiles, AttributesAndStatus)
{
    Touch(C("Dir/File.txt"), "12345678");
    // Starts with a value no check expects, so a call that leaves it untouched is noticed.
    WORD attr = 0xFF;
    EXPECT_EQ(_dos_getfileattr("C:\\DIR", &attr), 0);
    EXPECT_EQ(attr, _A_SUBDIR);
    EXPECT_EQ(_dos_getfileattr("C:\\DIR\\FILE.TXT", &attr), 0);
    EXPECT_EQ(attr, _A_ARCH);
    // A missing file in an existing directory and a missing directory are told apart by their
    // codes.
    EXPECT_EQ(_dos_getfileattr("C:\\DIR\\NONE.TXT", &attr), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(_dos_getfileattr("C:\\NODIR\\NONE.TXT", &attr), DOSERR_PATH_NOT_FOUND);

    EXPECT_EQ(_dos_setfileattr("C:\\DIR\\FILE.TXT", _A_RDONLY), 0);
    EXPECT_EQ(_dos_getfileattr("C:\\DIR\\FILE.TXT", &attr), 0);
    // Only read-only was set, yet the archive bit is reported too; clearing with _A_NORMAL below
    // leaves it in place as well.
    EXPECT_EQ(attr, _A_ARCH | _A_RDONLY);
    EXPECT_EQ(_dos_setfileattr("C:\\DIR\\FILE.TXT", _A_NORMAL), 0);
    EXPECT_EQ(_dos_getfileattr("C:\\DIR\\FILE.TXT", &attr), 0);
    EXPECT_EQ(attr, _A_ARCH);

    // Access time comes first, modification time second. The two values differ so that a swap
    // would show.
    EXPECT_EQ(DosSetFileTimes("C:\\DIR\\FILE.TXT", 1000000000, 1200000000), 0);
    DosFileStatus st;
    ASSERT_EQ(DosGetFileStatus("c:\\dir\\file.txt", st), 0);
    EXPECT_EQ(st.size, 8u);
    EXPECT_EQ(st.mtime, 1200000000);
    EXPECT_EQ(st.atime, 1000000000);
}

TEST_F(DosFiles, RenameReplacesAndReportsErrors)
{
    Touch(C("Dir/NEW.$$$"), "new");
    Touch(C("Dir/Project.car"), "old");
    // The target already exists under another case. It is replaced and keeps its spelling on disk,
    // Project.car.
    EXPECT_EQ(DosRename("C:\\DIR\\NEW.$$$", "C:\\DIR\\PROJECT.CAR"), 0);
    EXPECT_EQ(Slurp(C("Dir/Project.car")), "new");
    EXPECT_FALSE(std::filesystem::exists(C("Dir/NEW.$$$")));

    Touch(C("Dir/NEW.$$$"), "newer");
    {
        // While the forced failure is in scope the rename must change nothing: the target still
        // holds "new" and the source "newer" afterwards.
        ScopedFailure fail("rename");
        EXPECT_EQ(DosRename("C:\\DIR\\NEW.$$$", "C:\\DIR\\PROJECT.CAR"), DOSERR_ACCESS_DENIED);
    }
    EXPECT_EQ(Slurp(C("Dir/Project.car")), "new");
    EXPECT_EQ(Slurp(C("Dir/NEW.$$$")), "newer");

    EXPECT_EQ(DosRename("C:\\DIR\\GONE.TXT", "C:\\DIR\\X.TXT"), DOSERR_FILE_NOT_FOUND);
    // Here the source exists and the target's directory does not, which gives the path error
    // instead of the file error.
    EXPECT_EQ(DosRename("C:\\DIR\\NEW.$$$", "C:\\NODIR\\X.TXT"), DOSERR_PATH_NOT_FOUND);

    // Removal ignores case too, so the second call, in the original spelling, finds nothing left.
    EXPECT_EQ(DosRemove("C:\\DIR\\new.$$$"), 0);
    EXPECT_EQ(DosRemove("C:\\DIR\\NEW.$$$"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(DosRemove("C:\\NODIR\\NEW.$$$"), DOSERR_PATH_NOT_FOUND);
    {
        ScopedFailure fail("remove", 1);
        EXPECT_EQ(DosRemove("C:\\DIR\\PROJECT.CAR"), DOSERR_ACCESS_DENIED);
    }
    EXPECT_TRUE(std::filesystem::exists(C("Dir/Project.car")));

    EXPECT_EQ(DosMkdir("C:\\DIR\\SUB"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(C("Dir/SUB")));
    EXPECT_EQ(DosMkdir("C:\\dir\\sub"), DOSERR_ACCESS_DENIED);  // exists
    EXPECT_EQ(DosMkdir("C:\\A\\B"), DOSERR_PATH_NOT_FOUND);     // one level only
    EXPECT_EQ(DosRmdir("C:\\DIR"), DOSERR_ACCESS_DENIED);       // not empty
    EXPECT_EQ(DosRmdir("C:\\DIR\\SUB"), 0);

    // The run time's forms.
    EXPECT_EQ(_mkdir("C:\\DIR\\RT"), 0);
    // These forms return -1 and leave the reason in errno, where the Dos calls above return the
    // code itself.
    EXPECT_EQ(_mkdir("C:\\DIR\\rt"), -1);
    EXPECT_EQ(errno, EEXIST);
    // Mode 6 asks for read and write access, mode 0 only whether the file exists.
    EXPECT_EQ(_access("C:\\dir\\project.car", 6), 0);
    EXPECT_EQ(_access("C:\\DIR\\NONE", 0), -1);
    EXPECT_EQ(_unlink("C:\\DIR\\PROJECT.CAR"), 0);
    EXPECT_EQ(_access("C:\\DIR\\PROJECT.CAR", 0), -1);
    EXPECT_EQ(_rmdir("C:\\DIR\\RT"), 0);
    EXPECT_EQ(_rmdir("Q:\\DIR"), -1);
}

TEST_F(DosFiles, TemporaryNamesAreUniqueAndCarryThePrefix)
{
    std::filesystem::create_directories(C("Tmp"));
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string name = MakeUniqueTempName("C:\\TMP", "~005D");
        ASSERT_EQ(name.rfind("C:\\TMP\\~005D", 0), 0u) << name;
        // Six characters follow the prefix.
        EXPECT_EQ(name.size(), std::string("C:\\TMP\\~005D").size() + 6);
        // No file is created between calls, so the names must differ without help from the
        // directory's contents.
        EXPECT_TRUE(seen.insert(name).second);
        EXPECT_FALSE(std::filesystem::exists(DosPathToHost(name)));  // not created
    }
    // A missing directory gives an empty name.
    EXPECT_EQ(MakeUniqueTempName("C:\\NOWHERE", "~005D"), "");
    // The directory already ends in a backslash, and the result must not have two.
    char* old = _tempnam("C:\\TMP\\", "~FE");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(std::string(old).rfind("C:\\TMP\\~FE", 0), 0u);
    // The caller owns the string from _tempnam and releases it with free.
    std::free(old);

    std::string name;
    // Unlike the calls above, this one creates the file and returns it open. The byte written
    // through the descriptor is then found through the returned name, which shows that both mean
    // the same file.
    int fd = CreateUniqueTempFile("C:\\TMP", "~005U", name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(name.rfind("C:\\TMP\\~005U", 0), 0u);
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(DosPathToHost(name).c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 1);

    EXPECT_EQ(CreateUniqueTempFile("C:\\NOWHERE", "~005U", name), -1);
    // The directory exists this time, so -1 comes from the forced failure and not from the path.
    ScopedFailure fail("tempfile");
    EXPECT_EQ(CreateUniqueTempFile("C:\\TMP", "~005U", name), -1);
}

TEST_F(DosFiles, FreeSpaceComesFromTheMappedFileSystem)
{
    DosDiskFree free;
    // Drives count from 1 here: 3 is C:, 17 is the unmapped Q:, and 27 lies past Z:.
    ASSERT_EQ(_dos_getdiskfree(3, &free), 0);
    EXPECT_EQ(free.bytes_per_sector, 512u);
    EXPECT_GT(free.sectors_per_cluster, 0u);
    // Widened before the multiplication, so that large clusters cannot overflow.
    EXPECT_EQ(free.clusterBytes, uint64_t(free.sectors_per_cluster) * 512);
    EXPECT_GT(free.totalBytes, 0u);
    EXPECT_EQ(_dos_getdiskfree(17, &free), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(_dos_getdiskfree(27, &free), DOSERR_INVALID_DRIVE);
    // A path that does not exist still reports the space of its drive. Zero is a valid answer, so
    // only -1 stands for failure.
    EXPECT_GE(GetPathFreeBytes("C:\\MISSING\\DIR\\FILE.TXT"), 0);
    EXPECT_EQ(GetPathFreeBytes("R:\\X"), -1);
}

TEST(DosWildcards, Table)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A '?' may match nothing only before the dot or at the end of a part: ORV42.$$$ fills two of
    // five, while A?C needs a character before the C. The last row folds an accented CP1252
    // letter, \xC9 against \xE9.
    const Case cases[] = {
        {"*.*", "anything", true},
        {"*.*", "a.b.c", true},
        {"*.ABK", "book.abk", true},
        {"*.ABK", "book.abkx", false},
        {"*.INI", "ORV.INI", true},
        {"ORV?????.$$$", "ORV00042.$$$", true},
        {"ORV?????.$$$", "ORV42.$$$", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"\xC9*", "\xE9t\xE9", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
