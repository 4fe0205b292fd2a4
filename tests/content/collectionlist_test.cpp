/*
 * Checks the program-wide collection list from content INI files through to item bytes. The list
 * scans the INI files and keeps the valid collections by kind; the path manager then resolves
 * names such as [[G:PJONE]] through it, and each collection opens its catalogue files when they
 * are needed. The first fixture sets up drives, paths, stop list and release number before any
 * scan, and clears the shared objects afterwards. The second adds the user's own collections,
 * which are made from templates, and records the messages reported for them. Tables and catalogues
 * are use-counted, so each open in a test is matched by a close or release.
 */
#include "content/collectionlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/core/workspacecache.h"
#include "content/collectionbridge.h"
#include "content/stoplist.h"
#include "tests/app/core/services_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two content INI files on the program drive's content folder: two collections of each kind
// that are good, and ones with a foreign type, no section, missing keys and a base name that
// another kind's collection has already.
constexpr char kFirstIni[] =
    "[Contents]\n"
    "PROJ1=1\nPROJ2=\nART1=\nART2=\nSENT1=\nFONTS=\nNOSECT=\nNOICON=\nNOCD=\nNOTYPE=\n"
    "[Friendly Names]\nDISC1=Art Disc One\nDISC2=\n"
    "[PROJ1]\nIcon=p1.ico\nFriendly Name=Cards\nCD Directory=[[C:E,DISC1]]\\PROJ\nType=Projects\n"
    "SortIndex=5\nBase Name=PJONE\n"
    "[PROJ2]\nIcon=p2.ico\nFriendly Name=Posters\nCD Directory=C:\\POSTERS\nType=projects\nSortIndex=10\n"
    "[ART1]\nIcon=a1.ico\nFriendly Name=Zebras\nCD Directory=C:\\HD\\ART1\nType=Art\nSortIndex=3\n"
    "[ART1 Paths]\n.CDT=[[C:E,DISC1]]\\ART%d\n.tdt=C:\\CACHE\n.IDT=X%s\n.BDT=%d%d\n.KDR=\n"
    "[ART2]\nIcon=a2.ico\nFriendly Name=apes\nCD Directory=C:\\HD\\ART2\nType=ART\nSortIndex=3\nAddSubdirectory=1\n"
    "[SENT1]\nIcon=s1.ico\nFriendly Name=Verses\nCD Directory=C:\\VERSES\nType=Sentiments\nSortIndex=x\n"
    "[FONTS]\nIcon=f.ico\nFriendly Name=Fonts\nCD Directory=C:\\FONTS\nType=Fonts\n"
    "[NOICON]\nFriendly Name=No icon\nCD Directory=C:\\X\nType=Art\n"
    "[NOCD]\nIcon=n.ico\nFriendly Name=No folder\nType=Art\n"
    "[NOTYPE]\nIcon=n.ico\nFriendly Name=No type\nCD Directory=C:\\X\n";
// SENT2 and DUPART leave out SortIndex. DUPART's Base Name differs from PROJ1's only in case, so
// the two compete for the same lookup name.
constexpr char kSecondIni[] =
    "[Contents]\nSENT2=\nDUPART=\n"
    "[Friendly Names]\nDISC3=Third Disc\n"
    "[SENT2]\nIcon=s2.ico\nFriendly Name=Rhymes\nCD Directory=C:\\RHYMES\nType=SENTIMENTS\n"
    "[DUPART]\nIcon=d.ico\nFriendly Name=Doubles\nCD Directory=C:\\DUP\nType=Art\nBase Name=pjone\n";

// Builds on the services fixture, which supplies the drives, paths and profile used here. The
// collection list and the stop list are reached through global functions and outlive a test, so
// they are reset on both sides of each one.
class CollectionTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The drive type and the label DISC1 let [[C:E,DISC1]] in the INI texts lead to drive E.
        // The drive has to exist before InitDriveTypes looks at the drives.
        Drive('E', DRIVE_CDROM, "DISC1");
        drives.InitDriveTypes(profile);
        paths.SetUserDirectory("USER001");
        paths.ReadSettings(profile);
        GetStopList().Reset();
        GetCollectionList().Clear();
        // The release number is put into path formats: with 4, ART%d becomes ART4.
        CContentCollection::SetReleaseNumber(4);
        // No collection opens without this file, so it has to be there before a test calls
        // Initialize.
        Put("P:\\stoplist.txt", "the\nand\n");
        InstallContentCollections(paths);
    }
    void TearDown() override
    {
        GetCollectionList().Clear();
        // Detaches the content object from the path manager before the base class takes the
        // services down.
        paths.SetContent(nullptr);
        GetStopList().Reset();
        CContentCollection::SetReleaseNumber(0);
        ServicesTest::TearDown();
    }
    void PutInis()
    {
        Put("P:\\CONTENT\\AONE.INI", kFirstIni);
        Put("P:\\CONTENT\\BTWO.INI", kSecondIni);
    }
    static CCollectionList& List() { return GetCollectionList(); }
    // Lists the base names in the list's own order, so a comparison checks both content and
    // sorting.
    static std::vector<std::string> BaseNames(int16_t type)
    {
        std::vector<std::string> names;
        for (int i = 0; i < List().GetCount(type); ++i)
            names.push_back(List().GetCollection(i, type)->GetBaseName().str());
        return names;
    }
    void MakeDirectory(const std::string& dosPath) { std::filesystem::create_directories(DosPathToHost(dosPath)); }
    // A catalogue with every table's files, and items stored packed, plain and only referred to.
    void BuildCatalogue(const std::string& dosBase)
    {
        CCollectionCatalogue built(dosBase.c_str(), CCatalogueFiles::CreateMode, FALSE);
        ASSERT_EQ(built.Open(), 0);
        CContentTable& table = built.GetContentTable();
        ASSERT_EQ(table.AddContent("PROJECTS\\CARD.PRJ", packable.data(), uint32_t(packable.size()), TRUE, 1, 0), 0);
        ASSERT_EQ(table.AddContent("PROJECTS\\TINY.BIN", plain.data(), uint32_t(plain.size()), TRUE, 2, 0), 0);
        ASSERT_EQ(table.AddContent("PROJECTS\\BIG.BIN", noise.data(), uint32_t(noise.size()), TRUE, 3, 0), 0);
        // Opening in create mode is what makes a table's files, so each one is opened and closed
        // at once. The content table is left out because Open has already made its files.
        for (int16_t type = CCatalogueFiles::CategoryTable; type <= CCatalogueFiles::KeywordTable; ++type) {
            ASSERT_EQ(built.GetFiles().OpenTableFiles(type), 0) << type;
            built.GetFiles().CloseTableFiles(type);
        }
        built.Release();
    }
    // A linear congruential generator with a fixed seed, so every run gets the same bytes. The
    // first state is 3554416254; shifted right by 16 it is 54236, whose low byte gives 220. Such
    // bytes hardly repeat, which keeps them from packing well.
    static Bytes MakeNoise(size_t size)
    {
        Bytes bytes(size);
        uint32_t state = 12345;
        for (uint8_t& b : bytes) {
            state = state * 1103515245 + 12345;
            b = static_cast<uint8_t>(state >> 16);
        }
        return bytes;
    }
    // The bytes a storage file opened by name gives.
    static std::string ReadByName(const std::string& name)
    {
        CStorageFile file(name.c_str());
        file.SetOpenMode(0x20);
        // Larger than the biggest test item of 12000 bytes, so an item with too many bytes would
        // show up too.
        std::string bytes(20000, '\0');
        uint32_t got = 0;
        // The request is larger than the item, so an error code together with some bytes still
        // counts as a good read. Only an error without a single byte is reported as "(error)".
        if (file.ReadHuge(bytes.data(), static_cast<uint32_t>(bytes.size()), &got) != 0 && got == 0)
            return "(error)";
        file.Close();
        bytes.resize(got);
        return bytes;
    }
    static std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    Bytes packable = [] {
        Bytes bytes;
        for (int i = 0; i < 3000; ++i)
            bytes.push_back(uint8_t("card "[i % 5]));
        return bytes;
    }();
    Bytes plain{9, 8, 7, 6, 5, 4, 3, 2, 1};
    // 12000 bytes, chosen against the cache test's limit of 10000 for one file.
    Bytes noise = MakeNoise(12000);
};

TEST_F(CollectionTest, TheScanKeepsTheGoodCollectionsOfEachKindSortedAndLeavesOutTheRest)
{
    PutInis();
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. The 20 bytes are the literal's 19 characters and its closing zero. A malformed INI
    // file like this must not stop the scan or add a collection.
    Put("P:\\CONTENT\\CZAP.INI", std::string("\x00\xff[Contents\n\x01=\n[=]\n", 20));
    Put("P:\\CONTENT\\README.TXT", "[Contents]\nPROJ9=\n");
    ASSERT_TRUE(List().Initialize());

    // PROJ2 has sort index 10 and PROJ1 has 5, so PROJ2 leads. PROJ1 appears under its Base Name,
    // PJONE.
    EXPECT_EQ(BaseNames(CContentCollection::Projects), (std::vector<std::string>{"PROJ2", "PJONE"}))
        << "the greater sort index first; no Base Name takes the collection's name";
    // ART2 (apes) and ART1 (Zebras) share index 3, and a comparison by case would put Zebras
    // first. DUPART has no index and comes last.
    EXPECT_EQ(BaseNames(CContentCollection::Art), (std::vector<std::string>{"ART2", "ART1", "pjone"}))
        << "equal sort indexes by friendly name, case ignored";
    EXPECT_EQ(BaseNames(CContentCollection::Sentiments), (std::vector<std::string>{"SENT2", "SENT1"}))
        << "a SortIndex of no number is 0: by friendly name";
    // The valid types are 0 to 2; type 3 gives an empty count and a null collection, so callers
    // need no range check of their own.
    EXPECT_EQ(List().GetCount(3), 0);
    EXPECT_EQ(List().GetCollection(0, 3), nullptr);
    // The art list has three entries, so index 3 is the first one past its end.
    EXPECT_EQ(List().GetCollection(3, CContentCollection::Art), nullptr);

    CContentCollection* art2 = List().GetCollection(0, CContentCollection::Art);
    EXPECT_EQ(art2->GetAddSubdirectory(), 1);
    EXPECT_EQ(art2->GetIcon(), "a2.ico");
    EXPECT_EQ(art2->GetFriendlyName(), "apes");
    // The base path uses the [[S]] prefix and not the CD Directory C:\HD\ART2; the path manager
    // finds the real folder later.
    EXPECT_EQ(art2->GetBasePath(), "[[S]]\\ART2");
    EXPECT_FALSE(art2->IsUserCollection());
    // The first sentiment collection is SENT2, whose section has no SortIndex line.
    EXPECT_EQ(List().GetCollection(0, CContentCollection::Sentiments)->GetSortIndex(), 0) << "a SortIndex of no number";

    // Numbers are unique and find their collection, in its own type only.
    std::vector<int> seen;
    for (int16_t type = 0; type < CContentCollection::TypeCount; ++type)
        for (int i = 0; i < List().GetCount(type); ++i) {
            CContentCollection* c = List().GetCollection(i, type);
            EXPECT_NE(c->GetNumber(), 0);
            seen.push_back(c->GetNumber());
            EXPECT_EQ(List().FindByNumber(c->GetNumber()), c);
            EXPECT_EQ(List().FindByNumberInType(c->GetNumber(), type), c);
            // Asks the next type, with type 2 wrapping round to 0; a number must not be found
            // under a type that isn't its own.
            EXPECT_EQ(List().FindByNumberInType(c->GetNumber(), static_cast<int16_t>((type + 1) % 3)), nullptr);
            EXPECT_EQ(List().IndexOf(c), i);
        }
    std::sort(seen.begin(), seen.end());
    // On sorted input, unique returns the end only if no two neighbours are equal, so this proves
    // that no number is used twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(List().IndexOf(nullptr), -1);
}

// Lookup goes by base name, not by section name: PROJ1 is not found under its own name because its
// Base Name is PJONE. Collections left out by the scan are not found either.
TEST_F(CollectionTest, CollectionsAreFoundByBaseNameProjectsFirstAndVolumesByTheirFriendlyNames)
{
    PutInis();
    ASSERT_TRUE(List().Initialize());
    struct Case {
        const char* name;
        const char* collection;  // null: none
    };
    const Case cases[] = {
        {"PJONE", "PROJ1"},  // the art collection of the same base name comes later
        {"pjone", "PROJ1"}, {"art2", "ART2"},   {"Sent2", "SENT2"}, {"PROJ1", nullptr},
        {"FONTS", nullptr}, {"NOSECT", nullptr}, {"NOCD", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        CContentCollection* found = List().FindCollectionByName(c.name);
        EXPECT_EQ(found ? found->GetName().str() : "(none)", c.collection ? c.collection : "(none)") << c.name;
    }
    EXPECT_EQ(List().FindCollectionByName(nullptr), nullptr);

    CString name;
    ASSERT_TRUE(List().GetFriendlyName("disc1", name));
    EXPECT_EQ(name, "Art Disc One");
    // DISC3 stands in the second INI file and DISC1 in the first, so the names of both files are
    // in use together.
    ASSERT_TRUE(paths.GetContent()->GetFriendlyName("DISC3", name)) << "names of every file are kept";
    EXPECT_EQ(name, "Third Disc");
    EXPECT_FALSE(List().GetFriendlyName("DISC2", name)) << "an empty name is none";
    EXPECT_FALSE(List().GetFriendlyName("DISC9", name));
}

// Opens collections directly, without the list, to see the result of each description. -1000 means
// that the description is refused, -1001 that the INI file is missing.
TEST_F(CollectionTest, DescriptionsAreReadWithTheirDefaultsAndBadOnesRefused)
{
    PutInis();
    struct Case {
        const char* name;
        int16_t result;
    };
    const Case cases[] = {
        {"PROJ1", 0},       {"ART1", 0},         {"FONTS", -1000}, {"NOSECT", -1000},
        {"NOICON", -1000},  {"NOCD", -1000},     {"NOTYPE", -1000},
    };
    for (const Case& c : cases) {
        CContentCollection collection;
        // FONTS has every key but a type the program doesn't know; the other refused names lack a
        // section, an icon, a folder or a type.
        EXPECT_EQ(collection.Open("P:\\CONTENT\\AONE.INI", c.name, 0, ""), c.result) << c.name;
        EXPECT_EQ(collection.IsOpen(), c.result == 0) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(collection.ReadDescription(), 1) << "open already";
        }
    }
    CContentCollection missing;
    EXPECT_EQ(missing.Open("P:\\CONTENT\\NONE.INI", "PROJ1", 0, ""), -1001);

    // A user collection needs no CD Directory, and a folder of its own is its base path's.
    Put("P:\\USER001\\USERPROJ.INI", "[USERPROJ]\nIcon=u.ico\nFriendly Name=Mine\nType=Projects\n");
    // The same file is opened twice below, and only the mode differs: -1000 without the user mode,
    // 0 with it.
    CContentCollection user;
    EXPECT_EQ(user.Open("P:\\USER001\\USERPROJ.INI", "USERPROJ", 0, "P:\\USER001"), -1000)
        << "without the user mode a CD Directory is needed";
    CContentCollection userMode;
    EXPECT_EQ(userMode.Open("P:\\USER001\\USERPROJ.INI", "USERPROJ", CContentCollection::UserCreate, "P:\\USER001"), 0);
    EXPECT_TRUE(userMode.IsUserCollection());
    // The base path is the folder passed to Open followed by the collection's name.
    EXPECT_EQ(userMode.GetBasePath(), "P:\\USER001\\USERPROJ");
    EXPECT_TRUE(std::filesystem::exists(DosPathToHost("P:\\USER001\\USERPROJ.FRL"))) << "its free-space list is made";
}

TEST_F(CollectionTest, WithoutTheStopListNoCollectionOpensUntilItIsThere)
{
    PutInis();
    std::filesystem::remove(DosPathToHost("P:\\stoplist.txt"));
    CContentCollection collection;
    // The description itself is good, so -1005 comes from the missing stop list alone.
    EXPECT_EQ(collection.Open("P:\\CONTENT\\AONE.INI", "PROJ1", 0, ""), -1005);
    // Either result of Initialize is accepted, as long as it doesn't report success with
    // collections in the list.
    EXPECT_FALSE(List().Initialize() && List().GetCount(0) + List().GetCount(1) + List().GetCount(2) > 0);
    EXPECT_EQ(List().GetCount(CContentCollection::Projects), 0);

    // Three lines with mixed endings: a CRLF line, a word of 200 characters and a line with
    // spaces.
    Put("P:\\stoplist.txt", std::string("The\r\n") + std::string(200, 'w') + "\nand so on\n");
    CContentCollection again;
    // The earlier failure is not remembered; opening a collection reads the stop list as soon as
    // the file is there.
    EXPECT_EQ(again.Open("P:\\CONTENT\\AONE.INI", "PROJ1", 0, ""), 0) << "the next collection tries again";
    // The line was "The" with a carriage return, so the return is dropped and case is ignored.
    EXPECT_TRUE(GetStopList().Contains("the"));
    EXPECT_TRUE(GetStopList().Contains("AND SO ON")) << "a line is taken whole";
    // The second entry is the line of 200 letters, cut to MaxWord and not thrown away.
    EXPECT_EQ(GetStopList().GetWords().at(1).GetLength(), CStopList::MaxWord);
}

// The "ART1 Paths" section gives folders by file extension. A value may hold one number format,
// which receives the release number; formats such as "X%s" or two numbers are refused, since they
// would read arguments that are not passed.
TEST_F(CollectionTest, PathsByExtensionAreFormattedWithTheReleaseAndGiveTheFolderOfAFile)
{
    PutInis();
    ASSERT_TRUE(List().Initialize());
    CContentCollection* art1 = List().FindCollectionByName("ART1");
    ASSERT_NE(art1, nullptr);
    struct Case {
        const char* extension;
        const char* folder;  // null: none
    };
    const Case cases[] = {
        {".CDT", "[[C:E,DISC1]]\\ART4"},
        {".cdt", "[[C:E,DISC1]]\\ART4"},
        {".TDT", "C:\\CACHE"},
        {".IDT", nullptr},  // "X%s": not a format of one number
        {".BDT", nullptr},  // two numbers
        {".KDR", nullptr},  // empty
        {".CDR", nullptr},
    };
    for (const Case& c : cases) {
        CString folder;
        // A false result means no usable folder; what the output string then holds is not checked.
        EXPECT_EQ(art1->GetPathForExtension(c.extension, folder), c.folder != nullptr) << c.extension;
        if (c.folder) {
            EXPECT_EQ(folder, c.folder) << c.extension;
        }
    }
    // The path manager's view: the folder for the extension, else the CD Directory.
    CContentCollections& content = *paths.GetContent();
    CString folder;
    ASSERT_TRUE(content.GetCollectionDirectory("art1", ".CDT", folder));
    EXPECT_EQ(folder, "[[C:E,DISC1]]\\ART4");
    // ART1 has no path for .CDR, so the answer falls back to its CD Directory.
    ASSERT_TRUE(content.GetCollectionDirectory("ART1", ".CDR", folder));
    EXPECT_EQ(folder, "C:\\HD\\ART1");
    EXPECT_FALSE(content.GetCollectionDirectory("NOSECT", ".CDT", folder));
    EXPECT_TRUE(content.HasCollection("pjone"));
    EXPECT_FALSE(content.HasCollection("FONTS"));
    // Whether an item sits on a volume that can go: its catalogue's ".CDT" folder decides.
    EXPECT_TRUE(paths.IsOnRemovableVolume("[[G:ART1]]\\DOG"));
    // ART2 has no path section, so its CD Directory on drive C decides, and that drive doesn't
    // count as removable.
    EXPECT_FALSE(paths.IsOnRemovableVolume("[[G:ART2]]\\DOG"));
    EXPECT_TRUE(paths.IsOnRemovableVolume("[[G:PJONE]]\\DOG"));
    // A collection that isn't in the list counts as removable.
    EXPECT_TRUE(paths.IsOnRemovableVolume("[[G:NOSECT]]\\DOG"));
}

// Follows a name from [[G:base name]] to the item's bytes. The path manager finds the collection,
// the collection opens its catalogue on the disc, and the storage file reads the item, expanded
// when it was stored packed.
TEST_F(CollectionTest, ACollectionItemOpensThroughThePathManagerIntoItsBytes)
{
    PutInis();
    MakeDirectory("E:\\PROJ");
    // Drive, folder and base name match PROJ1's description, [[C:E,DISC1]]\PROJ with Base Name
    // PJONE; otherwise its catalogue would not be found.
    BuildCatalogue("E:\\PROJ\\PJONE");
    ASSERT_TRUE(List().Initialize());
    // "[[S]]\PJONE.CDR" is not in the content folder: the collection's folder on its disc is.
    char out[CPathManager::kPath];
    EXPECT_STREQ(paths.ResolvePath("[[S]]\\PJONE.CDR", out, TRUE, FALSE, nullptr), "E:\\PROJ\\PJONE.CDR");

    EXPECT_TRUE(ReadByName("[[G:PJONE]]\\PROJECTS\\CARD.PRJ") == Text(packable)) << "stored packed";
    EXPECT_TRUE(ReadByName("[[G:pjone]]\\projects\\tiny.bin") == Text(plain)) << "stored as it is";
    EXPECT_TRUE(ReadByName("[[G:PJONE]]\\PROJECTS\\BIG.BIN") == Text(noise));
    // An absent item and an unknown collection both end as a read error with no bytes.
    EXPECT_EQ(ReadByName("[[G:PJONE]]\\PROJECTS\\NONE.PRJ"), "(error)");
    EXPECT_EQ(ReadByName("[[G:NOPE]]\\PROJECTS\\CARD.PRJ"), "(error)");

    CStorageFile missing;
    paths.ResolvePath("[[G:PJONE]]\\PROJECTS\\NONE.PRJ", out, TRUE, FALSE, &missing);
    // When the item isn't found, the storage file must not stay attached to a catalogue.
    EXPECT_EQ(missing.GetParent(), nullptr);
    CContentCollection* pjone = List().FindCollectionByName("PJONE");
    ASSERT_NE(pjone, nullptr);
    // A count above 0 would mean that one of the reads above, or the failed lookup, kept the
    // content table open.
    EXPECT_EQ(pjone->GetFiles().GetUseCount(CCatalogueFiles::ContentTable), 0) << "every reader released it";

    DWORD size = 0;
    ASSERT_TRUE(paths.GetContent()->GetItemStoredSize("PJONE", "PROJECTS\\CARD.PRJ", &size));
    EXPECT_GT(size, 0u);
    // This is the stored size, so it lies below the 3000 expanded bytes. TINY.BIN was not packed
    // and gives its full 9.
    EXPECT_LT(size, packable.size());
    ASSERT_TRUE(paths.GetContent()->GetItemStoredSize("PJONE", "PROJECTS\\TINY.BIN", &size));
    EXPECT_EQ(size, plain.size());
    EXPECT_FALSE(paths.GetContent()->GetItemStoredSize("PJONE", "PROJECTS\\NONE.PRJ", &size));
    EXPECT_FALSE(paths.GetContent()->GetItemStoredSize("NOPE", "PROJECTS\\CARD.PRJ", &size));
}

// The cache accepts an item only if it exists and fits the limit for one file. With a workspace
// size of 30000 that limit is 10000, so CARD.PRJ fits and BIG.BIN, with 12000 bytes that don't
// pack, does not.
TEST_F(CollectionTest, TheCdCacheTakesCollectionItemsBelowItsLimitByTheirStoredSize)
{
    PutInis();
    MakeDirectory("E:\\PROJ");
    BuildCatalogue("E:\\PROJ\\PJONE");
    ASSERT_TRUE(List().Initialize());
    // The user profile is chosen before the Size entry is written, so that the entry goes into
    // this test's USER.INI.
    profile.SetUserProfile("P:\\USER001\\USER.INI");
    MakeDirectory("P:\\USER001");
    profile.WriteProfileString("Workspace", "Size", "30000");
    CGraphicCache cache(&paths, &profile);
    ASSERT_EQ(cache.Open("[[U]]\\ORV.WRK", 30000), 0);  // a file's limit: 10000 bytes
    EXPECT_TRUE(cache.IsCacheable("[[G:PJONE]]\\PROJECTS\\CARD.PRJ")) << "3000 bytes, stored in fewer";
    EXPECT_FALSE(cache.IsCacheable("[[G:PJONE]]\\PROJECTS\\BIG.BIN")) << "12000 bytes";
    EXPECT_FALSE(cache.IsCacheable("[[G:PJONE]]\\PROJECTS\\NONE.PRJ"));
    EXPECT_FALSE(cache.IsCacheable("[[G:NOPE]]\\PROJECTS\\CARD.PRJ"));

    ASSERT_EQ(cache.Insert("[[G:PJONE]]\\PROJECTS\\CARD.PRJ"), 0);
    CStorageFile view;
    ASSERT_EQ(cache.Lookup("[[G:PJONE]]\\PROJECTS\\CARD.PRJ", &view), 0);
    // Ten bytes of spare room, so a cached copy that is too long fails the comparison and isn't
    // cut to the right length.
    std::string bytes(packable.size() + 10, '\0');
    uint32_t got = 0;
    view.ReadHuge(bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
    view.Close();
    bytes.resize(got);
    EXPECT_TRUE(bytes == Text(packable)) << "the cache holds the item's expanded bytes";
    // Insert applies the limit itself, so a caller that skips IsCacheable still can't put an
    // oversized item into the cache.
    EXPECT_EQ(cache.Insert("[[G:PJONE]]\\PROJECTS\\BIG.BIN"), -14);
    cache.Close();
}

// Both descriptions are good, so the scan keeps both collections. The trouble shows only when
// their catalogues are opened, and then nothing may be repaired or created on the disc.
TEST_F(CollectionTest, ADamagedOrMissingCatalogueIsRefusedAndNothingIsWrittenOnTheDisc)
{
    Put("P:\\CONTENT\\AONE.INI",
        "[Contents]\nBAD=\nGONE=\n"
        "[BAD]\nIcon=b.ico\nFriendly Name=Bad\nCD Directory=[[C:E,DISC1]]\\BAD\nType=Art\n"
        "[GONE]\nIcon=g.ico\nFriendly Name=Gone\nCD Directory=[[C:E,DISC1]]\\GONE\nType=Art\n");
    Put("E:\\BAD\\BAD.CDR", std::string(4096, 'B'));
    // The data file is present as well, so the failure comes from the bad .CDR and not from a
    // missing file.
    Put("E:\\BAD\\BAD.CDT", std::string(100, 'T'));
    MakeDirectory("E:\\GONE");
    ASSERT_TRUE(List().Initialize());
    ASSERT_EQ(List().GetCount(CContentCollection::Art), 2) << "the catalogue is opened only when it is read";

    EXPECT_EQ(ReadByName("[[G:BAD]]\\ANY"), "(error)");
    EXPECT_EQ(ReadByName("[[G:GONE]]\\ANY"), "(error)");
    DWORD size = 0;
    EXPECT_FALSE(paths.GetContent()->GetItemStoredSize("BAD", "ANY", &size));
    CContentCollection* bad = List().FindCollectionByName("BAD");
    CCollectionCatalogue* catalogue = nullptr;
    EXPECT_EQ(bad->OpenCatalogue(catalogue), -4);
    // After a failed open the caller's pointer is null, and there is nothing to release.
    EXPECT_EQ(catalogue, nullptr);
    EXPECT_EQ(bad->OpenTables(CContentCollection::AllTables), -4);
    // A failed OpenTables must not count as a use, or the tables would later need a close that
    // nobody owes.
    EXPECT_EQ(bad->GetTableUseCount(), 0);

    // Read-only: the damaged files keep their bytes, and nothing is made where files are missing.
    std::ifstream cdr(DosPathToHost("E:\\BAD\\BAD.CDR"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cdr), {}), std::string(4096, 'B'));
    EXPECT_TRUE(std::filesystem::is_empty(DosPathToHost("E:\\GONE")));
    // Still just BAD.CDR and BAD.CDT: the failed opens left no new file beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DosPathToHost("E:\\BAD")), {}), 2);
}

// Two counts work together. The collection counts how many callers use its tables, and
// CCatalogueFiles counts how many users each table's files have. The list's browser caches add
// file uses of their own, held until CloseCachedTables.
TEST_F(CollectionTest, TablesAreSharedByUseCountsAndTheCachesKeepOneTablePerCollection)
{
    PutInis();
    MakeDirectory("E:\\PROJ");
    BuildCatalogue("E:\\PROJ\\PJONE");
    ASSERT_TRUE(List().Initialize());
    CContentCollection* pjone = List().FindCollectionByName("PJONE");
    ASSERT_NE(pjone, nullptr);
    CCatalogueFiles& files = pjone->GetFiles();

    ASSERT_EQ(pjone->OpenTables(CContentCollection::AllTables), 0);
    ASSERT_EQ(pjone->OpenTables(CContentCollection::AllTables), 0);
    // The second OpenTables raises the collection's count to 2 but opens no file again, so each
    // table's file count stays at 1.
    EXPECT_EQ(pjone->GetTableUseCount(), 2);
    for (int16_t type = CCatalogueFiles::ContentTable; type <= CCatalogueFiles::KeywordTable; ++type)
        EXPECT_EQ(files.GetUseCount(type), 1) << "opened once: " << type;
    ASSERT_NE(pjone->GetContentTable(), nullptr);
    ASSERT_NE(pjone->GetItemTable(), nullptr);
    ASSERT_NE(pjone->GetThumbnailTable(), nullptr);
    ASSERT_NE(pjone->GetKeywordTable(), nullptr);

    // The path manager's reading shares the open content table.
    CCollectionCatalogue* catalogue = nullptr;
    ASSERT_EQ(pjone->OpenCatalogue(catalogue), 0);
    // One use comes from OpenTables and one from OpenCatalogue, so ReleaseCatalogue below gives
    // back only its own.
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ContentTable), 2);
    Bytes bytes;
    EXPECT_EQ(catalogue->ReadItem("PROJECTS\\TINY.BIN", bytes), 0);
    EXPECT_EQ(bytes, plain);
    pjone->ReleaseCatalogue();

    // The first close only lowers the collection's count from 2 to 1; the table objects live until
    // the second.
    pjone->CloseTables(FALSE);
    EXPECT_NE(pjone->GetItemTable(), nullptr) << "one user is left";
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ItemTable), 1);
    pjone->CloseTables(FALSE);
    EXPECT_EQ(pjone->GetItemTable(), nullptr);
    EXPECT_EQ(pjone->GetContentTable(), nullptr);
    EXPECT_EQ(pjone->GetOpenTableMask(), 0);
    for (int16_t type = CCatalogueFiles::ContentTable; type <= CCatalogueFiles::KeywordTable; ++type)
        EXPECT_EQ(files.GetUseCount(type), 0) << type;

    // One of the tables missing: none stays open.
    std::filesystem::remove(DosPathToHost("E:\\PROJ\\PJONE.KDR"));
    // The keyword table can't open without .KDR, and the tables that could be opened are closed
    // again, so a caller gets the whole set or nothing.
    EXPECT_EQ(pjone->OpenTables(CContentCollection::AllTables), -4);
    EXPECT_EQ(pjone->GetTableUseCount(), 0);
    for (int16_t type = CCatalogueFiles::ContentTable; type <= CCatalogueFiles::KeywordTable; ++type)
        EXPECT_EQ(files.GetUseCount(type), 0) << type;
    // Works although .KDR is still missing, because the mask leaves the keyword table out.
    EXPECT_EQ(pjone->OpenTables(CContentCollection::ContentBit | CContentCollection::ItemBit), 0);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ThumbnailTable), 0) << "only the mask's tables";
    pjone->CloseTables(TRUE);

    // The browsers' caches: one table per collection number until they are closed.
    CThumbnailTable* thumbnails = List().GetThumbnailTable(pjone->GetNumber());
    ASSERT_NE(thumbnails, nullptr);
    // The second request returns the cached pointer and takes no further file use, as the count of
    // 1 below shows.
    EXPECT_EQ(List().GetThumbnailTable(pjone->GetNumber()), thumbnails);
    CItemTable* items = List().GetItemTable(pjone->GetNumber());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ThumbnailTable), 1);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ItemTable), 1);
    // Collections never get the number 0, so it finds no table.
    EXPECT_EQ(List().GetItemTable(0), nullptr);
    List().CloseCachedTables();
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ThumbnailTable), 0);
    EXPECT_EQ(files.GetUseCount(CCatalogueFiles::ItemTable), 0);
}

}  // namespace

namespace {

// Kept outside the fixture because the list is given the plain function Record, which has no
// access to fixture members. SetUp empties it so that messages from an earlier test don't count.
std::vector<std::string> s_reported;
void Record(const CString& text) { s_reported.push_back(text.str()); }

// The templates for the user's collections. They have no CD Directory, which is accepted only for
// a user collection.
constexpr char kUserProjects[] = "[USERPROJ]\nIcon=u.ico\nFriendly Name=My Projects\nType=Projects\n";
constexpr char kUserArt[] = "[USERART]\nIcon=u.ico\nFriendly Name=My Pictures\nType=Art\n";

// Adds the user's project and picture folders and captures the messages the list would report. A
// test chooses which templates exist and then opens the user collections directly or through
// Initialize.
class UserCollectionTest : public CollectionTest {
protected:
    void SetUp() override
    {
        CollectionTest::SetUp();
        s_reported.clear();
        // Set after the base SetUp, which clears the list and installs the content object.
        List().SetMessageReporter(Record);
        // The resolved folder ends in a backslash, so file names can be appended to it directly.
        projects = Resolve("[[D]]");
        art = Resolve("[[P]]");
    }
    void TearDown() override
    {
        // The reporter is removed first, so nothing is recorded while the list is cleared.
        List().SetMessageReporter(nullptr);
        CollectionTest::TearDown();
    }
    std::string Host(const std::string& folder, const std::string& name) { return DosPathToHost(folder + name); }
    // A file that can't be opened gives an empty string, not an error.
    std::string Contents(const std::string& host)
    {
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every catalogue file of the user's projects with its bytes.
    std::map<std::string, std::string> CatalogueFiles()
    {
        std::map<std::string, std::string> files;
        // The description is left out by its .INI extension, so comparing two of these maps tells
        // whether a catalogue file was added, removed or changed.
        for (const auto& entry : std::filesystem::directory_iterator(DosPathToHost(projects)))
            if (entry.path().stem() == "USERPROJ" && entry.path().extension() != ".INI")
                files[entry.path().filename().string()] = Contents(entry.path().string());
        return files;
    }

    std::string projects, art;
};

TEST_F(UserCollectionTest, TheFirstStartMakesTheUserCollectionsFromTheirTemplates)
{
    Put("P:\\CONTENT\\USERPROJ.DEF", kUserProjects);
    Put("E:\\CONTENT\\USERART.DEF", kUserArt);  // only on the home volume
    ASSERT_TRUE(List().Initialize());
    // The message after << is evaluated only when the check fails, and then the vector has a first
    // element.
    EXPECT_TRUE(s_reported.empty()) << s_reported.front();

    for (int16_t type : {CContentCollection::Projects, CContentCollection::Art}) {
        CContentCollection* user = List().GetUserCollection(type);
        ASSERT_NE(user, nullptr) << type;
        EXPECT_TRUE(user->IsUserCollection());
        // The user's collection stands at the front of its kind's list.
        EXPECT_EQ(List().IndexOf(user), 0);
        EXPECT_EQ(user->GetTableUseCount(), 0) << "its tables are closed again";
        EXPECT_TRUE(List().WasUserCatalogueCreated(type));
    }
    // The description is the template copied byte for byte, under the .INI extension.
    EXPECT_EQ(Contents(Host(projects, "USERPROJ.INI")), kUserProjects);
    EXPECT_EQ(Contents(Host(art, "USERART.INI")), kUserArt);
    std::map<std::string, std::string> made = CatalogueFiles();
    // Nine of the ten catalogue files; the tenth, .CDT, must be absent.
    for (const char* name : {"USERPROJ.CDR", "USERPROJ.BDR", "USERPROJ.BDT", "USERPROJ.TDR", "USERPROJ.TDT",
                             "USERPROJ.IDR", "USERPROJ.IDT", "USERPROJ.KDR", "USERPROJ.FRL"})
        EXPECT_EQ(made.count(name), 1u) << name;
    EXPECT_EQ(made.count("USERPROJ.CDT"), 0u) << "a user collection keeps its content elsewhere";

    // The next start finds them as they are.
    List().Clear();
    // Opened without Initialize after a clear, as on a second start. The created flag stays false
    // and the bytes are unchanged, since no file was missing.
    EXPECT_EQ(List().OpenUserCollection(CContentCollection::Projects), 0);
    EXPECT_FALSE(List().WasUserCatalogueCreated(CContentCollection::Projects));
    EXPECT_EQ(CatalogueFiles(), made);
}

TEST_F(UserCollectionTest, ABadDescriptionIsTakenFromTheTemplateAndNoTemplateIsReported)
{
    Put("P:\\CONTENT\\USERPROJ.DEF", kUserProjects);
    // A complete description, but its type is Art where the user's projects are expected.
    Put(projects + "USERPROJ.INI", "[USERPROJ]\nIcon=u.ico\nFriendly Name=Mine\nType=Art\n");
    EXPECT_EQ(List().OpenUserCollection(CContentCollection::Projects), 0);
    EXPECT_EQ(Contents(Host(projects, "USERPROJ.INI")), kUserProjects) << "a description of another kind is replaced";

    List().Clear();
    // Without an icon and a friendly name the description is unusable, and no USERART.DEF exists
    // to replace it.
    Put(art + "USERART.INI", "[USERART]\nType=Art\n");
    EXPECT_EQ(List().OpenUserCollection(CContentCollection::Art), -1001) << "no template anywhere";
    EXPECT_EQ(List().GetUserCollection(CContentCollection::Art), nullptr);
    // Type 2 has no user collection, which gives -27 and not the -1001 of a missing template.
    EXPECT_EQ(List().OpenUserCollection(2), -27);
    List().Initialize();
    // The direct calls above reported nothing; Initialize does the reporting. Projects opens from
    // its replaced description, so the one message is for the pictures.
    ASSERT_EQ(s_reported.size(), 1u);
    CString expected;
    EXPECT_EQ(s_reported[0], LoadResourceString(315, expected).str());
}

TEST_F(UserCollectionTest, OnlyMissingCatalogueFilesAreMadeAndADamagedOneKeepsEveryFile)
{
    Put("P:\\CONTENT\\USERPROJ.DEF", kUserProjects);
    ASSERT_EQ(List().OpenUserCollection(CContentCollection::Projects), 0);
    {
        // Something of the user's in the files: an entry and a thumbnail's bytes.
        CContentCollection* user = List().GetUserCollection(CContentCollection::Projects);
        ASSERT_EQ(user->OpenTables(CContentCollection::ContentBit), 0);
        CContentKey key;
        key.SetKey("[[D]]\\CARD.PRJ");
        key.SetItemNumber(1);
        // A user collection has no .CDT file, so the entry only refers to the project and carries
        // no bytes.
        key.SetKind(CContentKey::Referenced);
        ASSERT_EQ(user->GetContentTable()->Add(key, nullptr), 0);
        user->CloseTables(FALSE);
    }
    // Known text in the thumbnail data file, to show later that the file was not made anew.
    Put(projects + "USERPROJ.TDT", "thumbnail bytes");
    // Closes the collection before its files are read, changed and removed from outside.
    List().Clear();
    std::map<std::string, std::string> before = CatalogueFiles();
    // The new keyword file need not match the old one byte for byte, so it is left out of the
    // comparison on both sides.
    before.erase("USERPROJ.KDR");

    std::filesystem::remove(Host(projects, "USERPROJ.KDR"));
    ASSERT_EQ(List().OpenUserCollection(CContentCollection::Projects), 0);
    // One missing file is enough to set the flag, even though the others were kept.
    EXPECT_TRUE(List().WasUserCatalogueCreated(CContentCollection::Projects));
    std::map<std::string, std::string> after = CatalogueFiles();
    // erase returns the number of entries removed, so 1 proves that the file exists again, and the
    // rest can then be compared with the earlier state.
    EXPECT_EQ(after.erase("USERPROJ.KDR"), 1u) << "the keyword file is made again";
    EXPECT_EQ(after, before) << "every other file is kept";
    {
        CContentCollection* user = List().GetUserCollection(CContentCollection::Projects);
        CCollectionCatalogue* catalogue = nullptr;
        ASSERT_EQ(user->OpenCatalogue(catalogue), 0);
        int32_t number = 0;
        // The entry added before the repair is still found with its item number 1, so the content
        // file was kept in working order.
        EXPECT_EQ(catalogue->FindItemByName("[[D]]\\CARD.PRJ", number), 0);
        EXPECT_EQ(number, 1);
        user->ReleaseCatalogue();
    }
    List().Clear();

    // Here the file is present but unreadable. Making it anew would lose the user's entries, so
    // the open fails with -4 and the bytes stay.
    Put(projects + "USERPROJ.CDR", std::string(4096, 'x'));
    before = CatalogueFiles();
    EXPECT_EQ(List().OpenUserCollection(CContentCollection::Projects), -4);
    EXPECT_EQ(CatalogueFiles(), before) << "nothing is made again over a damaged file";
    List().Initialize();
    // Projects comes first with message 314 for the damaged catalogue; the second message is for
    // the pictures.
    ASSERT_EQ(s_reported.size(), 2u) << "the pictures have no template here";
    CString expected;
    EXPECT_EQ(s_reported[0], LoadResourceString(314, expected).str());
}

TEST_F(UserCollectionTest, AFolderThatCannotBeMadeIsReportedWithItsName)
{
    // Dropping the trailing backslash gives the folder's own name, and a plain file of that name
    // keeps the folder from being created.
    Put(projects.substr(0, projects.size() - 1), "a file where the folder belongs");
    CString message;
    EXPECT_EQ(List().OpenUserCollection(CContentCollection::Projects, &message), -27);
    // Find returns -1 when the text is absent, so the message must contain the full folder path.
    EXPECT_NE(message.Find(projects.c_str()), -1) << message;
}

}  // namespace
