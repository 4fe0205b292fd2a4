/*
 * Checks how DOS paths are translated to host paths and back, and the drive table this rests on.
 * Mapping a drive ties a letter to a host directory; later lookups start at that root or at the
 * drive's current directory and match each component without regard to case. Other tests cover the
 * settings file, splitting and joining of paths, and the buffer rules of the directory calls. The
 * last one sorts host paths into drive types from a mount table given as text, so it needs no real
 * mounts.
 */
#include "kernel_fixture.h"

#include "platform/kernel/dosfs.h"

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using DosPaths = KernelTest;

TEST_F(DosPaths, ComponentsResolveWithoutCaseAndMissingOnesStayAsGiven)
{
    Touch(C("Orv/User001/user.ini"));
    Touch(C("Orv/caf\u00e9.txt"));
    struct Case {
        std::string dos, host;
    };
    // Components are matched one at a time. In C:\ORV\MISSING\Sub\F.TXT, ORV becomes Orv, but from
    // MISSING on nothing exists and the rest is kept as typed, so a new file can be created there.
    // An empty result means that the path has no host equivalent.
    const Case cases[] = {
        {"C:\\ORV\\USER001\\USER.INI", C("Orv/User001/user.ini")},
        {"c:\\orv\\user001\\user.ini", C("Orv/User001/user.ini")},
        {"C:/Orv/USER001", C("Orv/User001")},
        {"C:\\ORV\\USER001\\NEW.TXT", C("Orv/User001/NEW.TXT")},
        {"C:\\ORV\\MISSING\\Sub\\F.TXT", C("Orv/MISSING/Sub/F.TXT")},
        {"C:\\ORV\\CAF\xC9.TXT", C("Orv/caf\u00e9.txt")},  // CP1252 name, UTF-8 on disk
        {"C:\\ORV\\.\\USER001\\..\\USER001\\\\USER.INI", C("Orv/User001/user.ini")},
        {"C:\\..\\..\\ORV", C("Orv")},  // never above the drive root
        {"C:\\", m_root + "/c"},
        {"\\ORV", C("Orv")},                                              // root of the current drive
        {m_root + "/c/ORV/USER001/USER.INI", C("Orv/User001/user.ini")},  // host path, resolved too
        {"Q:\\ORV", ""},                                                  // unmapped drive
        {"\\\\SERVER\\SHARE\\X", ""},                                     // network path
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosPathToHost(c.dos), c.host) << c.dos;
}

// Lookups that scan a directory stay right while the directory changes under them.
TEST_F(DosPaths, CaseLookupsFollowChangesOfTheDirectory)
{
    Touch(C("Dir/Alpha.txt"));
    Touch(C("Dir/Gamma.txt"));
    auto age = [&] {  // a directory last changed a while ago: its scan is kept
        timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, C("Dir").c_str(), old, 0), 0);
    };
    // Sets the directory's time back before each lookup that should keep its scan.
    age();
    EXPECT_EQ(DosPathToHost("C:\\DIR\\ALPHA.TXT"), C("Dir/Alpha.txt"));
    // This lookup misses, so the scan now kept has no Beta in it. Creating the file renews the
    // directory's time, and the next lookup must scan again to find it.
    EXPECT_EQ(DosPathToHost("C:\\DIR\\BETA.TXT"), C("Dir/BETA.TXT"));
    Touch(C("Dir/Beta.txt"));
    EXPECT_EQ(DosPathToHost("C:\\DIR\\BETA.TXT"), C("Dir/Beta.txt"));
    age();
    EXPECT_EQ(DosPathToHost("C:\\DIR\\GAMMA.TXT"), C("Dir/Gamma.txt"));
    // A stale scan would still give Gamma.txt. The old name must now come back as typed, and the
    // new one be found.
    std::filesystem::rename(C("Dir/Gamma.txt"), C("Dir/gamma2.txt"));
    EXPECT_EQ(DosPathToHost("C:\\DIR\\GAMMA.TXT"), C("Dir/GAMMA.TXT"));
    EXPECT_EQ(DosPathToHost("C:\\DIR\\GAMMA2.TXT"), C("Dir/gamma2.txt"));
}

TEST_F(DosPaths, RelativePathsFollowTheDrivesCurrentDirectory)
{
    Touch(C("Orv/User001/user.ini"));
    std::filesystem::create_directories(m_root + "/d/Work");
    SetDriveMapping('D', m_root + "/d", DRIVE_FIXED);

    EXPECT_EQ(_chdir("C:\\ORV"), 0);
    EXPECT_EQ(_chdir("D:\\WORK"), 0);  // the current drive stays C:
    // A failed change must leave the directory of C: at C:\ORV, as the checks below show.
    EXPECT_EQ(_chdir("C:\\NOWHERE"), -1);
    EXPECT_EQ(_getdrive(), 3);
    EXPECT_EQ(GetCurrentDirectoryString(), "C:\\ORV");
    EXPECT_EQ(GetCurrentDirectoryString('d'), "D:\\WORK");
    EXPECT_EQ(DosPathToHost("USER001\\USER.INI"), C("Orv/User001/user.ini"));
    EXPECT_EQ(DosPathToHost("..\\ORV"), C("Orv"));
    // D: without a backslash uses that drive's own current directory, although C: is the current
    // drive.
    EXPECT_EQ(DosPathToHost("D:NEW.TXT"), m_root + "/d/Work/NEW.TXT");

    char buf[64];
    ASSERT_NE(_getdcwd(4, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "D:\\WORK");
    // D:\WORK needs 8 bytes with its terminator.
    EXPECT_EQ(_getdcwd(4, buf, 5), nullptr);  // too small
    EXPECT_EQ(_getdcwd(17, buf, sizeof buf), nullptr);

    EXPECT_EQ(_chdrive(4), 0);
    EXPECT_EQ(DosPathToHost("\\"), m_root + "/d");
    EXPECT_EQ(_chdrive(17), -1);  // Q: is not mapped
    // The failed change leaves D: current.
    EXPECT_EQ(_getdrive(), 4);

    // A host path to a directory sets its drive's current directory.
    EXPECT_EQ(_chdir((m_root + "/c/orv/user001").c_str()), 0);
    // A host path takes the spelling on disk, while C:\ORV above was kept as typed.
    EXPECT_EQ(GetCurrentDirectoryString('C'), "C:\\Orv\\User001");
}

TEST_F(DosPaths, HostPathsMapBackThroughTheLongestRoot)
{
    std::filesystem::create_directories(C("Orv/Art"));
    // E: is rooted inside C:, so files below Orv can be named through either drive; the deeper
    // root must win.
    SetDriveMapping('E', C("Orv"), DRIVE_CDROM, "orvcd");
    // The name also changes from UTF-8 to the single CP1252 byte \xE9.
    EXPECT_EQ(HostPathToDos(C("Orv/Art/caf\u00e9.bmp")), "E:\\Art\\caf\xE9.bmp");
    EXPECT_EQ(HostPathToDos(m_root + "/c"), "C:\\");
    EXPECT_EQ(HostPathToDos(m_root + "/c/Other/x.txt"), "C:\\Other\\x.txt");
    // A path below no mapped root comes back unchanged.
    EXPECT_EQ(HostPathToDos("/proc/self"), "/proc/self");
    EXPECT_EQ(DosPathToHost(HostPathToDos(C("Orv/Art"))), C("Orv/Art"));
}

TEST_F(DosPaths, DriveTypesAndLabels)
{
    SetDriveMapping('e', m_root, DRIVE_CDROM, "OrvDiscNumberOne");
    SetDriveMapping('N', m_root, DRIVE_REMOTE);
    SetDriveMapping('A', m_root, DRIVE_REMOVABLE);
    struct Case {
        int drive;
        UINT type;
        BOOL cd;
    };
    // Drives count from 0 here, so 4 is E:, whereas _chdrive and _getdrive count from 1. A CD
    // drive reports the type DRIVE_REMOTE, just as the network drive N: does, and only
    // IsCdRomDrive tells them apart.
    const Case cases[] = {{0, DRIVE_REMOVABLE, FALSE}, {2, DRIVE_FIXED, FALSE},   {4, DRIVE_REMOTE, TRUE},
                          {13, DRIVE_REMOTE, FALSE},   {1, DRIVE_UNKNOWN, FALSE}, {26, DRIVE_UNKNOWN, FALSE},
                          {-1, DRIVE_UNKNOWN, FALSE}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetDriveType(c.drive), c.type) << c.drive;
        EXPECT_EQ(IsCdRomDrive(c.drive), c.cd) << c.drive;
    }
    EXPECT_EQ(GetDriveLabel('E'), "ORVDISCNUMB");  // upper case, 11 characters
    EXPECT_EQ(GetDriveLabel('C'), "");
    RemoveDriveMapping('E');
    EXPECT_EQ(GetDriveType(4), DRIVE_UNKNOWN);
}

TEST_F(DosPaths, DefaultTableAndSettingsFile)
{
    Touch(m_root + "/drives.ini",
          "[Settings]\r\nProgramDrive=q\r\nWindowsDirectory=C:\\WIN\r\n"
          "[E]\r\nPath=" +
              m_root +
              "/c\r\nType=cdrom\r\nLabel=Content1\r\n"
              "[F]\r\nType=fixed\r\n");  // no path: ignored
    // The settings take effect only when the table is built again, so the file must be written
    // first.
    ResetDriveTable();
    auto c = GetDriveMapping('C');
    ASSERT_TRUE(c);
    // The file has no section for C:, so the default root stays.
    EXPECT_EQ(c->hostRoot, m_root + "/data/orv");
    auto q = GetDriveMapping('Q');
    ASSERT_TRUE(q);
    EXPECT_EQ(q->hostRoot, m_root + "/install");
    EXPECT_EQ(GetProgramDrive(), 'Q');
    // The program drive moved to Q:, which leaves P: without a mapping.
    EXPECT_FALSE(GetDriveMapping('P'));
    auto e = GetDriveMapping('E');
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, DRIVE_CDROM);
    EXPECT_EQ(e->label, "CONTENT1");
    EXPECT_FALSE(GetDriveMapping('F'));
    EXPECT_EQ(GetWindowsDirectoryString(), "C:\\WIN");
    EXPECT_EQ(GetSystemDirectoryString(), "C:\\WINDOWS\\SYSTEM");

    // The running program is reported on the program drive.
    std::string module = GetModuleFileNameString();
    EXPECT_EQ(module.substr(0, 3), "Q:\\");
    // No second backslash: the program appears directly in the drive root.
    EXPECT_EQ(module.find('\\', 3), std::string::npos);
    SetModuleFileNameOverride("Q:\\ORV.EXE");
    char buf[8];
    // The path has 10 characters; a buffer of 8 takes 7 and the terminator, and the call returns
    // the 7 copied.
    EXPECT_EQ(GetModuleFileName(HINSTANCE(), buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Q:\\ORV.");
}

TEST_F(DosPaths, DriveRootsAreMadeOnRequest)
{
    SetDriveMapping('D', m_root + "/new/data/orv");
    // No directory in this chain exists beforehand, so the parents have to be created as well.
    EXPECT_TRUE(EnsureDriveRootExists('d'));
    EXPECT_TRUE(std::filesystem::is_directory(m_root + "/new/data/orv"));
    EXPECT_FALSE(EnsureDriveRootExists('R'));
}

TEST(DosPathSplitting, SplitAndMake)
{
    struct Case {
        const char* path;
        const char *drive, *dir, *fname, *ext;
    };
    // The drive keeps its colon, the directory its last separator and the extension its dot, so
    // the four parts joined give the path again. Only the last dot of the file name splits, and a
    // forward slash also ends a directory.
    const Case cases[] = {
        {"C:\\ORV\\USER001\\USER.INI", "C:", "\\ORV\\USER001\\", "USER", ".INI"},
        {"D:\\A.B\\FILE", "D:", "\\A.B\\", "FILE", ""},  // the dot in the directory does not count
        {"name.tar.gz", "", "", "name.tar", ".gz"},
        {"C:rel/x", "C:", "rel/", "x", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char out[260];
    _makepath(out, "C", "\\ORV", "USER", "INI");
    EXPECT_STREQ(out, "C:\\ORV\\USER.INI");
    // Separators already present are not doubled, while the call above had its missing colon,
    // backslash and dot added.
    _makepath(out, "C:", "\\ORV\\", "USER", ".INI");
    EXPECT_STREQ(out, "C:\\ORV\\USER.INI");
    _makepath(out, nullptr, nullptr, "USER", nullptr);
    EXPECT_STREQ(out, "USER");
}

TEST_F(DosPaths, WindowsDirectoryBufferRules)
{
    char buf[32];
    std::memset(buf, 'X', sizeof buf);
    // On success the length excludes the terminator.
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 10u);
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    std::memset(buf, 'X', sizeof buf);
    // The path has 17 characters, and the size needed counts the terminator. Unlike the module
    // name, it is not cut to fit, so the fill byte must survive.
    EXPECT_EQ(GetSystemDirectory(buf, 5), 18u);  // too small: the size needed, nothing stored
    EXPECT_EQ(buf[0], 'X');
}

}  // namespace

#include "platform/kernel/dosfs_internal.h"

namespace {

TEST(DriveClassification, FromTheMountTable)
{
    // Each row gives the device number third, the mount point fifth and the file system type after
    // the dash. A space in a mount point is written as \040 and must be decoded before paths are
    // compared.
    const std::string mounts =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
        "31 22 0:40 / /mnt/share rw - nfs4 srv:/share rw\n"
        "32 22 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
        "33 22 0:50 / /mnt/share/local rw - ext4 /dev/sdc1 rw\n"
        "34 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n";
    // Stands in for asking the system about a device. An empty answer means unknown, which the
    // rows below expect to count as fixed on a local file system.
    auto removable = [](const std::string& dev) -> std::optional<bool> {
        if (dev == "8:17")
            return true;
        if (dev == "8:1")
            return false;
        return std::nullopt;
    };
    struct Case {
        const char* path;
        UINT type;
    };
    // A mount matches whole components only: /media/cdromx shares the letters of /media/cdrom but
    // belongs to the root mount, so it is fixed.
    const Case cases[] = {
        {"/home/user/.local/share/orv", DRIVE_FIXED},
        {"/media/cdrom", DRIVE_CDROM},
        {"/media/cdrom/ART", DRIVE_CDROM},
        {"/media/cdromx", DRIVE_FIXED},
        {"/mnt/share/books", DRIVE_REMOTE},
        {"/mnt/share/local/x", DRIVE_FIXED},  // deepest mount wins
        {"/media/usb stick/DATA", DRIVE_REMOVABLE},
        {"/media/dvd", DRIVE_CDROM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyMount(mounts, c.path, removable), c.type) << c.path;
    // With no mount to match, the answer falls back to fixed.
    EXPECT_EQ(ClassifyMount("", "/x", removable), DRIVE_FIXED);
}

}  // namespace
