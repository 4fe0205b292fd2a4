/*
 * Checks how bracketed path macros such as [[U]] and three-part file references turn into DOS
 * paths and back again. The tests share one path manager, drive table and profile from the
 * fixture, with mapped drives in place of real volumes. Where a test needs its own drives or
 * settings, it sets them up first and then calls InitDriveTypes or ReadSettings, so that the
 * services take them in before any answer is compared. Tests that open storage files by macro name
 * follow the same resolution down to the bytes read, including relocated byte ranges and
 * collection items.
 */
#include "app/core/pathmanager.h"
#include "app/core/virtualfilelist.h"

#include "tests/app/core/services_fixture.h"
#include "storage/storagefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class PathManagerTest : public ServicesTest {
protected:
    // The base setup has to run first because it prepares the services used here. The relative
    // name USER001 ends up as P:\USER001\, below the program directory.
    void SetUp() override
    {
        ServicesTest::SetUp();
        paths.SetUserDirectory("USER001");
        paths.ReadSettings(profile);
    }
    // MakeVirtualPath answers null when no macro covers the path. A std::string must not be built
    // from null, so that case becomes the text "(none)", which the tests can compare.
    std::string Virtual(const std::string& path)
    {
        char out[CPathManager::kPath];
        const char* v = paths.MakeVirtualPath(path.c_str(), out);
        return v ? v : "(none)";
    }
    // Opens nothing explicitly: the name goes to the constructor and the first Read has to resolve
    // it. The count must fit in 16 bits.
    std::string ReadThroughHook(const std::string& name, int count)
    {
        CStorageFile file(name.c_str());
        file.SetOpenMode(0x20);
        std::string bytes(static_cast<size_t>(count), '\0');
        uint16_t got = 0;
        // A failing code alone is not an error here, because a read that asks for more than the
        // file holds may still deliver bytes. Asking for 100 bytes of a five-byte range returns
        // those five.
        if (file.Read(bytes.data(), static_cast<uint16_t>(count), &got) != 0 && got == 0)
            return "(error)";
        bytes.resize(got);
        return bytes;
    }
};

// One row of the expansion table. The kind is expected from both GetMacroKind and ExpandMacro, so
// the two cannot drift apart.
struct MacroCase {
    const char* name;
    const char* text;
    int kind;
    const char* expansion;
    // What ExpandMacro puts into its third argument: the volume label for C and R macros, the
    // collection name for G, otherwise an empty string.
    const char* side;
};

TEST_F(PathManagerTest, ExpandsEveryMacroAndRefusesMalformedOnes)
{
    const std::string longLabel(40, 'L');
    const std::string longPath = "[[U]]\\" + std::string(300, 'x');
    const MacroCase cases[] = {
        {"user alone", "[[U]]", 9, "P:\\USER001\\", ""},
        {"user file", "[[U]]\\A.BMP", 9, "P:\\USER001\\A.BMP", ""},
        {"art", "[[P]]\\A.BMP", 1, "P:\\USER001\\ART\\A.BMP", ""},
        {"art by B", "[[B]]\\A.BMP", 1, "P:\\USER001\\ART\\A.BMP", ""},
        {"projects", "[[D]]\\X.PRJ", 2, "P:\\USER001\\PROJECTS\\X.PRJ", ""},
        {"address books", "[[A]]\\ADDRESS.ABK", 6, "P:\\BOOKS\\ADDRESS.ABK", ""},
        {"content", "[[S]]\\ART1.CDT", 7, "P:\\CONTENT\\ART1.CDT", ""},
        {"cd with drive", "[[C:E,DISC1]]\\ART\\A.WMF", 5, "E:\\ART\\A.WMF", "DISC1"},
        {"cd without drive", "[[C:DISC1]]\\A.WMF", 5, "D:\\A.WMF", "DISC1"},
        {"removable", "[[R:A,FLOPPY]]\\A.WMF", 4, "A:\\A.WMF", "FLOPPY"},
        {"collection item", "[[G:ART1]]\\DOG", 8, "DOG", "ART1"},
        {"plain relative", "PICS\\A.BMP", 0, "P:\\PICS\\A.BMP", ""},
        {"plain absolute", "C:\\X\\A.BMP", 0, "C:\\X\\A.BMP", ""},
    };
    for (const MacroCase& c : cases) {
        // The side buffer starts with junk so that rows expecting an empty side text prove that
        // ExpandMacro clears it.
        char out[CPathManager::kPath], side[CPathManager::kSide] = "junk";
        EXPECT_EQ(CPathManager::GetMacroKind(c.text), c.kind) << c.name;
        EXPECT_EQ(paths.ExpandMacro(c.text, out, side), c.kind) << c.name;
        EXPECT_STREQ(out, c.expansion) << c.name;
        EXPECT_STREQ(side, c.side) << c.name;
    }
    // A macro that does not parse is the program directory joined with the text as it is,
    // with and without location, and nothing of an earlier answer stays in the buffer.
    const char* invalid[] = {"[[C:1,DISC1]]\\A.WMF", "[[C:E,DISC1\\A.WMF", "[[U]\\A.BMP", "[[G:ART1]\\DOG",
                             "[[G:ART1\\DOG", "[[R]]\\A.WMF", "[[D]\\X.PRJ"};
    for (const char* text : invalid) {
        char out[CPathManager::kPath] = "stale";
        char side[CPathManager::kSide] = "stale";
        EXPECT_EQ(paths.ExpandMacro(text, out, side), -1) << text;
        EXPECT_EQ(std::string(out), std::string("P:\\") + text);
        EXPECT_STREQ(side, "") << text;
        for (bool locate : {false, true}) {
            char resolved[CPathManager::kPath] = "stale";
            EXPECT_EQ(std::string(paths.ResolvePath(text, resolved, locate, FALSE, nullptr)),
                      std::string("P:\\") + text)
                << text << (locate ? " located" : "");
        }
    }
    // Lower-case and unknown letters are no macros: the name goes below the program directory.
    for (const char* text : {"[[u]]\\A.BMP", "[[X]]\\A.BMP"}) {
        char out[CPathManager::kPath];
        // The result -1 still comes with a usable path, so the return value is what tells an
        // unknown macro from a plain relative name, which gives 0. The side buffer may be null
        // when the caller does not need it.
        EXPECT_EQ(paths.ExpandMacro(text, out, nullptr), -1) << text;
        EXPECT_EQ(std::string(out), std::string("P:\\") + text);
    }
    // Over-long labels and results are refused whole, never cut.
    char out[CPathManager::kPath];
    EXPECT_EQ(paths.ExpandMacro(("[[C:E," + longLabel + "]]\\A").c_str(), out, nullptr), -1);
    // Unlike a malformed macro, a result that is too long leaves an empty buffer instead of a path
    // joined to the program directory.
    EXPECT_EQ(paths.ExpandMacro(longPath.c_str(), out, nullptr), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Resolve(longPath, true), "");
}

TEST_F(PathManagerTest, ResolvesReferencesByTheirPartsWithAndWithoutLocation)
{
    Put("P:\\USER001\\ART\\DOG.BMP", "dog");
    // A text without line feeds is only its real part.
    EXPECT_EQ(Resolve("[[P]]\\DOG.BMP"), "P:\\USER001\\ART\\DOG.BMP");
    // Without location the virtual part wins; the alternate only when preferred.
    std::string ref = "[[P]]\\DOG.BMP\n[[U]]\\CAT.BMP\nOLD\\DOG.BMP";
    EXPECT_EQ(Resolve(ref), "P:\\USER001\\ART\\DOG.BMP");
    char out[CPathManager::kPath];
    // The first flag asks for location and the second prefers the alternate part. With location
    // off the file need not exist, so CAT.BMP is returned although it has not been created yet.
    EXPECT_STREQ(paths.ResolvePath(ref.c_str(), out, FALSE, TRUE, nullptr), "P:\\USER001\\CAT.BMP");
    // With location the alternate is tried first but only a file that is there counts.
    EXPECT_EQ(Resolve(ref, true), "P:\\USER001\\ART\\DOG.BMP");
    // A file that is there only under the alternate part is found there.
    Put("P:\\USER001\\MOVED\\CAT.BMP", "cat");
    EXPECT_EQ(Resolve("[[P]]\\CAT.BMP\n[[U]]\\MOVED\\CAT.BMP\nOLD\\CAT.BMP", true), "P:\\USER001\\MOVED\\CAT.BMP");
    // Nothing found: the plain expansion of the real part.
    EXPECT_EQ(Resolve("[[U]]\\NONE.BMP\n\nOLD\\NONE.BMP", true), "P:\\OLD\\NONE.BMP");
    EXPECT_TRUE(paths.FileExists(ref.c_str(), TRUE));
    EXPECT_FALSE(paths.FileExists("[[U]]\\NONE.BMP", TRUE));
}

TEST_F(PathManagerTest, EveryStorageFileOpenedByNamePassesTheHook)
{
    Put("P:\\USER001\\NOTE.TXT", "hello");
    EXPECT_EQ(ReadThroughHook("[[U]]\\NOTE.TXT", 5), "hello");
    // The project directory is P:\USER001\PROJECTS, so the two dots lead to P:\USER001\NEW.TXT.
    // The file does not exist yet, which shows that names are resolved for creation as well as for
    // reading.
    CStorageFile created("[[D]]\\..\\NEW.TXT");
    ASSERT_EQ(created.Create(), 0);
    ASSERT_EQ(created.Write("abc", 3), 0);
    ASSERT_EQ(created.Close(), 0);
    EXPECT_TRUE(std::filesystem::exists(DosPathToHost("P:\\USER001\\NEW.TXT")));
}

TEST_F(PathManagerTest, VirtualPathsMatchWholeDirectoriesOnlyAndTheMostSpecificWins)
{
    Drive('E', DRIVE_CDROM, "DISC1");
    Drive('F', DRIVE_CDROM);
    Drive('A', DRIVE_REMOVABLE, "FLOPPY");
    drives.InitDriveTypes(profile);
    // With the user directory at the root, [[U]] covers P:\CONTENT too. The answer [[S]] therefore
    // shows that the deeper directory wins.
    paths.SetUserDirectory("P:\\");
    paths.ReadSettings(profile);  // content P:\CONTENT lies in the user directory
    EXPECT_EQ(Virtual("P:\\CONTENT\\ART1.CDT"), "[[S]]\\ART1.CDT");
    paths.SetUserDirectory("USER001");
    profile.SetUserProfile((dir.File("user.ini")).c_str());
    // The setting is itself written with a macro, so the user directory is put back to USER001
    // before the settings are read again.
    profile.WriteProfileString("Paths", "ArtPath", "[[U]]\\ART");
    paths.ReadSettings(profile);
    EXPECT_EQ(Virtual("P:\\USER001\\ART\\X.BMP"), "[[P]]\\X.BMP");
    // Directories are compared without regard to case, and the rest of the name is carried over.
    EXPECT_EQ(Virtual("p:\\user001\\art\\X.BMP"), "[[P]]\\X.BMP");
    EXPECT_EQ(Virtual("P:\\USER001\\ART"), "[[P]]\\");
    // A directory sharing leading characters is no match.
    EXPECT_EQ(Virtual("P:\\USER001\\ARTWORK\\X.BMP"), "[[U]]\\ARTWORK\\X.BMP");
    // USER0012 begins with USER001 but is another directory, and no macro stands for the bare
    // program directory, so nothing matches.
    EXPECT_EQ(Virtual("P:\\USER0012\\X.BMP"), "(none)");
    EXPECT_EQ(Virtual("E:\\ART\\A.WMF"), "[[C:E,DISC1]]\\ART\\A.WMF");
    // Drive F was mapped without a label, and the macro then carries a placeholder in the label
    // position.
    EXPECT_EQ(Virtual("F:\\A.WMF"), "[[C:F,*Unknown*]]\\A.WMF");
    EXPECT_EQ(Virtual("A:\\A.WMF"), "[[R:A,FLOPPY]]\\A.WMF");
    EXPECT_EQ(Virtual("C:\\OTHER\\X.BMP"), "(none)");

    // No macro covers this path and no alternate is given, so the first two parts are empty. Both
    // line feeds remain, which keeps the relative name in third place.
    EXPECT_EQ(paths.MakeFileReference("P:\\PICS\\A.BMP", nullptr).str(), "\n\n\\PICS\\A.BMP");
    EXPECT_EQ(paths.MakeFileReference("P:\\USER001\\ART\\A.BMP", "E:\\ART\\A.WMF").str(),
              "[[P]]\\A.BMP\n[[C:E,DISC1]]\\ART\\A.WMF\n\\USER001\\ART\\A.BMP");
    // Below a program directory deeper than the root, names are relative to it.
    paths.SetProgramDirectory("P:\\ORV\\");
    EXPECT_STREQ(paths.MakeRelativeToProgramDirectory("P:\\ORV\\PICS\\A.BMP"), "PICS\\A.BMP");
    // A path on the program drive but outside the program directory loses just its drive letter
    // and keeps the leading backslash. A path on another drive, as tested below, stays whole.
    EXPECT_STREQ(paths.MakeRelativeToProgramDirectory("P:\\ORVX\\A.BMP"), "\\ORVX\\A.BMP");
    paths.SetProgramDirectory("P:\\");
    // An empty path gives an empty reference, not two bare line feeds.
    EXPECT_EQ(paths.MakeFileReference("", nullptr), "");
    EXPECT_STREQ(paths.MakeRelativeToProgramDirectory("C:\\X\\A.BMP"), "C:\\X\\A.BMP");
    EXPECT_TRUE(paths.IsOnRemovableVolume("[[C:E,DISC1]]\\A.WMF\n\nA.WMF"));
    EXPECT_FALSE(paths.IsOnRemovableVolume("[[U]]\\A.WMF"));
    EXPECT_TRUE(paths.IsOnRemovableVolume("[[G:ART1]]\\DOG"));  // no such collection
}

TEST_F(PathManagerTest, ReadsDirectoriesAndTheSearchListFromTheSettings)
{
    profile.SetUserProfile(dir.File("user.ini").c_str());
    // The search path mixes slashes, letter case and an empty entry. It is read as two
    // directories, in upper case, with backslashes and a closing backslash; the project directory
    // gets no closing backslash.
    Put("P:\\ORV.INI", "[Paths]\nProjectPath=C:\\Work\nPictureSearchPath=c:/pics;;d:\\more\n"
                       "[Configuration]\nCDPath=C:\\\n");
    // Both CD paths stay in use, under pseudo drive letters that follow Z in ASCII: '[' for the
    // user's path and '\' for the machine's.
    profile.WriteProfileString("Configuration", "CDPath", "C:\\CDCOPY");
    paths.ReadSettings(profile);
    EXPECT_EQ(paths.GetProjectDirectory(), "C:\\WORK");
    ASSERT_EQ(paths.GetPictureSearchDirectories().size(), 2u);
    EXPECT_EQ(paths.GetPictureSearchDirectories()[0], "C:\\PICS\\");
    EXPECT_EQ(paths.GetPictureSearchDirectories()[1], "D:\\MORE\\");
    paths.AddPictureSearchDirectory("C:\\PICS\\");
    paths.AddPictureSearchDirectory("c:\\pics\\");
    // The two calls differ only in letter case and add one entry between them, taking the list
    // from two to three. The equal directory read from the settings does not prevent that.
    EXPECT_EQ(paths.GetPictureSearchDirectories().size(), 3u);
    // The user's CD path is a directory; the machine's the root of fixed drive C.
    EXPECT_EQ(drives.GetDriveType('['), CDriveTable::kDirectory);
    EXPECT_EQ(drives.GetDriveType('\\'), CDriveTable::kFixed);
}

TEST_F(PathManagerTest, DriveTypesFollowTheOverridesAndLabelsAreReadAfresh)
{
    Drive('E', DRIVE_FIXED);
    Drive('G', DRIVE_CDROM, "DISC2");
    // Drive E is mapped as fixed and named by two overrides; the CD override decides. Q is not
    // mapped at all and still becomes fixed, and the extra characters after it do no harm.
    Put("P:\\ORV.INI", "[Drives]\nIsCD=e\nIsRemote=E\nIsFixed=Q1;\n");
    drives.InitDriveTypes(profile);
    EXPECT_EQ(drives.GetDriveType('E'), CDriveTable::kCdRom);
    EXPECT_EQ(drives.GetDriveType('Q'), CDriveTable::kFixed);
    EXPECT_EQ(drives.GetDriveType('G'), CDriveTable::kCdRom);
    EXPECT_EQ(drives.GetDriveType('H'), CDriveTable::kNone);
    EXPECT_EQ(drives.GetDriveType('['), CDriveTable::kUnknown);
    // ']' lies just past the two pseudo letters and gives 0.
    EXPECT_EQ(drives.GetDriveType(']'), 0);
    // FALSE returns the label remembered so far, which is empty until a call with TRUE has read
    // the volume. The order of these three calls is therefore part of the test.
    EXPECT_STREQ(drives.GetVolumeLabel('G', FALSE), "");
    EXPECT_STREQ(drives.GetVolumeLabel('G', TRUE), "DISC2");
    EXPECT_STREQ(drives.GetVolumeLabel('G', FALSE), "DISC2");
    // Null means that the character is no drive, as opposed to the empty string for a label not
    // yet read.
    EXPECT_EQ(drives.GetVolumeLabel('1', TRUE), nullptr);
    // The pseudo drive starts as unknown and accepts a type once; the second call returns the type
    // it already has. Drive G, detected as a CD-ROM, keeps its type in the same way.
    EXPECT_EQ(drives.SetDriveType('[', CDriveTable::kDirectory, TRUE), CDriveTable::kDirectory);
    EXPECT_EQ(drives.SetDriveType('[', CDriveTable::kCdRom, TRUE), CDriveTable::kDirectory);
    EXPECT_EQ(drives.SetDriveType('G', CDriveTable::kFixed, FALSE), CDriveTable::kCdRom);
}

TEST_F(PathManagerTest, AVolumeIsFoundInAnotherDriveByItsLabelWithoutAPrompt)
{
    // The reference names drive E, but E holds another disc. The label decides, and the search
    // moves on to F.
    Drive('E', DRIVE_CDROM, "OTHER");
    Drive('F', DRIVE_CDROM, "DISC1");
    drives.InitDriveTypes(profile);
    Put("F:\\ART\\A.WMF", "wmf");
    EXPECT_EQ(Resolve("[[C:E,DISC1]]\\ART\\A.WMF", true), "F:\\ART\\A.WMF");
    EXPECT_EQ(ReadThroughHook("[[C:E,disc1]]\\ART\\A.WMF", 3), "wmf");
    // Not on any volume and the prompt off: the plain expansion, and no box.
    EXPECT_EQ(Resolve("[[C:E,DISC9]]\\ART\\A.WMF", true), "E:\\ART\\A.WMF");
    // F carries the label DISC1 but is a CD-ROM, and an R macro does not accept it, so the drive
    // letter in the macro stands.
    EXPECT_EQ(Resolve("[[R:E,DISC1]]\\ART\\A.WMF", true), "E:\\ART\\A.WMF");
}

// Adds a CD-ROM in drive G that counts as the home volume, holding a pack file and a table that
// redirects missing pictures into it.
class HomeVolumeTest : public PathManagerTest {
protected:
    void SetUp() override
    {
        PathManagerTest::SetUp();
        Drive('G', DRIVE_CDROM, "HOMECD");
        drives.InitDriveTypes(profile);
        CHomeVolume home;
        home.label = "HOMECD";
        home.marker = "ORVHOME.TAG";
        paths.SetHomeVolume(home);
        Put("G:\\ORVHOME.TAG", "");
        // Byte n of the pack is the letter 'a' + n % 26, so the text read back reveals the offset
        // it came from.
        std::string pack(6000, '.');
        for (int i = 0; i < 6000; ++i)
            pack[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
        Put("G:\\ART\\PACK.DAT", pack);
        // An entry gives a file, a start and an end that is not included. An empty file name means
        // DefaultFile, so CAT.WMF is bytes 26 to 29 of the pack, "abcd". Without numbers the whole
        // file is used. The BAD entries have a start that is no number, an end before the start
        // and a negative start; LOOP.WMF points to itself.
        Put("G:\\ART\\CATEGORY.INF", "[Category]\nDefaultFile=[[H]]\\ART\\PACK.DAT\n"
                                     "[Relocate]\nDOG.WMF=[[H]]\\ART\\PACK.DAT,1000,1005\nCAT.WMF=,26,30\n"
                                     "BIRD.WMF=[[H]]\\ART\\PACK.DAT\nBAD1.WMF=,x,5\nBAD2.WMF=,30,20\n"
                                     "BAD3.WMF=,-5\nLOOP.WMF=[[H]]\\ART\\LOOP.WMF\n");
    }
};

TEST_F(HomeVolumeTest, TheHomeVolumeIsFoundAndItsFilesRelocatedByByteRanges)
{
    ASSERT_TRUE(paths.CheckHomeVolume());
    EXPECT_EQ(paths.GetHomeDrive(), 'G');
    EXPECT_EQ(Resolve("[[H]]\\ART\\PACK.DAT"), "G:\\ART\\PACK.DAT");
    // G is also a labelled CD-ROM, but the home macro takes precedence over the C form.
    EXPECT_EQ(Virtual("G:\\ART\\X.WMF"), "[[H]]\\ART\\X.WMF");
    // Bytes 1000 up to 1005 of the pack ('a' + 1000 % 26 = 'm').
    EXPECT_EQ(ReadThroughHook("[[H]]\\ART\\DOG.WMF", 100), "mnopq");
    EXPECT_EQ(ReadThroughHook("[[H]]\\ART\\CAT.WMF", 100), "abcd");
    EXPECT_EQ(ReadThroughHook("[[H]]\\ART\\BIRD.WMF", 3), "abc");
    // A range needs a storage file to restrict: a bare resolution does not find it.
    EXPECT_FALSE(paths.FileExists("[[H]]\\ART\\NONE.WMF", TRUE));
    // A faulty range, a self-reference and a name without an entry all end in a failed read, so
    // the loop entry must not be followed endlessly.
    for (const char* bad : {"BAD1.WMF", "BAD2.WMF", "BAD3.WMF", "LOOP.WMF", "MISSING.WMF"})
        EXPECT_EQ(ReadThroughHook(std::string("[[H]]\\ART\\") + bad, 3), "(error)") << bad;
}

TEST_F(HomeVolumeTest, WithoutTheHomeVolumeTheCheckFailsQuietlyAndExpansionFallsBack)
{
    // The marker is removed while G still maps to its old folder, and then the label is changed,
    // so neither sign of the home volume remains.
    std::filesystem::remove(DosPathToHost("G:\\ORVHOME.TAG"));
    SetDriveMapping('G', dir.File("drive-g"), DRIVE_CDROM, "OTHER");
    EXPECT_FALSE(paths.CheckHomeVolume());
    // No CD-ROM with the label and no CD paths: the first CD-ROM drive.
    char out[CPathManager::kPath];
    EXPECT_EQ(paths.ExpandMacro("[[H]]\\X", out, nullptr), 3);
    EXPECT_STREQ(out, "G:\\X");
}

TEST_F(PathManagerTest, WithoutAnyCdRomTheHomeIsTheProgramDrive)
{
    char out[CPathManager::kPath];
    EXPECT_EQ(paths.ExpandMacro("[[H]]\\X", out, nullptr), 3);
    EXPECT_STREQ(out, "P:\\X");
}

// Knows one collection, ART1, with one item, DOG. Collection names are compared without regard to
// case, the item key exactly. On failure the output arguments are left untouched.
class FakeContent : public CContentCollections {
public:
    BOOL HasCollection(LPCSTR name) override { return CString(name).CompareNoCase("ART1") == 0; }
    BOOL GetCollectionDirectory(LPCSTR name, LPCSTR extension, CString& directory) override
    {
        if (!HasCollection(name))
            return FALSE;
        directory = "C:\\CDCOPY";
        return TRUE;
    }
    BOOL ReadItem(LPCSTR collection, LPCSTR key, std::vector<BYTE>& bytes) override
    {
        if (!HasCollection(collection) || CString(key) != "DOG")
            return FALSE;
        bytes = {'w', 'o', 'o', 'f'};
        return TRUE;
    }
};

TEST_F(PathManagerTest, AMissingContentFileIsReportedMissingAndTheSearchGoesOn)
{
    FakeContent content;
    // The path manager keeps this pointer and outlives the local object, so it is reset to null at
    // the end of the test.
    paths.SetContent(&content);
    Put("P:\\USER001\\ART\\DOG.BMP", "dog");
    // The alternate names a content file that is nowhere: the virtual part decides.
    std::string ref = "[[P]]\\DOG.BMP\n[[S]]\\ART1.CDT\nART1.CDT";
    EXPECT_EQ(Resolve(ref, true), "P:\\USER001\\ART\\DOG.BMP");
    EXPECT_FALSE(paths.FileExists("[[S]]\\ART1.CDT", TRUE));
    // Once the collection's folder holds it, it is found there.
    Put("C:\\CDCOPY\\ART1.CDT", "cdt");
    EXPECT_EQ(Resolve("[[S]]\\ART1.CDT", true), "C:\\CDCOPY\\ART1.CDT");
    // A collection item opens the storage file of the resolution over its bytes.
    CStorageFile item;
    char out[CPathManager::kPath];
    // The unnamed storage file is opened by the resolution itself, because an item has bytes but
    // no path of its own.
    paths.ResolvePath("[[G:ART1]]\\DOG", out, TRUE, FALSE, &item);
    char bytes[8] = {};
    uint16_t got = 0;
    ASSERT_EQ(item.Read(bytes, sizeof bytes, &got), 0);
    EXPECT_EQ(std::string(bytes, got), "woof");
    EXPECT_EQ(item.Close(), 0);
    EXPECT_EQ(item.GetParent(), nullptr);
    CStorageFile missing;
    paths.ResolvePath("[[G:ART1]]\\CAT", out, TRUE, FALSE, &missing);
    // The collection exists but has no item CAT, so the storage file is left without a parent.
    EXPECT_EQ(missing.GetParent(), nullptr);
    paths.SetContent(nullptr);
}

TEST_F(PathManagerTest, VirtualFileListsNameFilesOfAnotherFolder)
{
    Put("P:\\USER001\\ART\\B.VFL", "Tarrowbend Virtual File List\n[[U]]\\real\n# nothing\n\nBIRD.WMF\n");
    // This list uses CR LF line ends and a lower-case signature, and both are accepted. The
    // signature comes first, then the folder, then the entries; comments and blank lines are
    // skipped.
    Put("P:\\USER001\\ART\\A.VFL", "tarrowbend virtual file list\r\n[[U]]\\stock\r\n12.3,DOG.WMF\r\n"
                                   "# comment\r\n\r\n7, cat.wmf\r\n");
    // The first line is not the expected signature, so OWL.WMF must not be found although it is
    // listed.
    Put("P:\\USER001\\ART\\C.VFL", "Some Other List\n[[U]]\\x\nOWL.WMF\n");
    CVirtualFileListReader reader(DosPathToHost("P:\\USER001\\ART\\A.VFL").c_str());
    ASSERT_EQ(reader.Open(), 0);
    EXPECT_STREQ(reader.ReadBaseLine(), "[[U]]\\STOCK");
    EXPECT_STREQ(reader.ReadEntry(), "DOG.WMF");
    // The number next to the comma is the first one: "12.3," gives 3 and then 12, while "7," gives
    // 7 and 0.
    EXPECT_EQ(reader.GetFirstNumber(), 3);
    EXPECT_EQ(reader.GetSecondNumber(), 12);
    EXPECT_STREQ(reader.ReadEntry(), "CAT.WMF");
    EXPECT_EQ(reader.GetFirstNumber(), 7);
    EXPECT_EQ(reader.GetSecondNumber(), 0);
    EXPECT_EQ(reader.ReadEntry(), nullptr);

    // The answer is a full reference: the place named by the list, the path asked for as the
    // alternate, and the relative name. CAT.WMF comes from A.VFL and BIRD.WMF from B.VFL, so the
    // search covers more than one list in the folder.
    EXPECT_EQ(paths.FindInVirtualFileLists("[[P]]\\CAT.WMF").str(),
              "[[U]]\\STOCK\\CAT.WMF\n[[P]]\\CAT.WMF\n\\USER001\\STOCK\\CAT.WMF");
    EXPECT_EQ(paths.FindInVirtualFileLists("[[P]]\\BIRD.WMF").str(),
              "[[U]]\\REAL\\BIRD.WMF\n[[P]]\\BIRD.WMF\n\\USER001\\REAL\\BIRD.WMF");
    EXPECT_EQ(paths.FindInVirtualFileLists("[[P]]\\OWL.WMF"), "");
    EXPECT_EQ(paths.FindInVirtualFileLists("[[X]]\\CAT.WMF"), "");
}

}  // namespace
