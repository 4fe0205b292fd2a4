/*
 * Runs the start-up steps against files put on the test drives and checks what they leave behind:
 * the user's number and folders, temporary file names, the workspace, and the image and Photo CD
 * settings. The path manager and the settings object carry results from one step to the next, so
 * the calls in the first test depend on their order. Some steps also change program-wide state,
 * which the tests clear or put back so that it does not leak into the next test.
 */
#include "app/core/startupsteps.h"

#include "app/core/workspacecache.h"
#include "graphics/pipeline/imagecache.h"
#include "graphics/readers/pcdreader.h"
#include "graphics/pictures/vectorpictures.h"

#include "platform/kernel/system.h"
#include "storage/tempstoragefile.h"
#include "tests/app/core/services_fixture.h"

#include <gtest/gtest.h>

namespace {

class StartupStepsTest : public ServicesTest {
protected:
    void TearDown() override
    {
        // Done here and not in the test body, so the override goes even when a failed ASSERT
        // leaves the test early.
        SetNetworkUserOverride(nullptr);
        ServicesTest::TearDown();
    }
};

TEST_F(StartupStepsTest, TheServicesComeUpInTheirOrderForANewUser)
{
    CDriveTable table;
    CPathManager manager;
    ASSERT_TRUE(OpenFileSystem(table, manager));
    manager.m_prompt = FALSE;
    CAppProfile settings;
    LocateMachineFile(settings, manager);
    EXPECT_EQ(settings.GetMachineFile(), "P:\\ORV.INI");
    Put("P:\\ORV.INI", "[Users]\nDefaultDir=PEOPLE\\U%02d\n");
    Put("P:\\ORVINI.DEF", "[Configuration]\nShowMovie=0\n");
    SetNetworkUserOverride("ann");
    CUserIdentity identity;
    // Five characters and the terminating null fill each entry: user 1 gives "~001D".
    char prefixes[4][6];
    CString message, profileMessage;
    ASSERT_TRUE(SetUpUser(settings, manager, FALSE, identity, prefixes, message, &profileMessage)) << message;
    EXPECT_EQ(identity.number, 1);
    EXPECT_STREQ(prefixes[0], "~001D");
    EXPECT_STREQ(prefixes[3], "~001U");
    EXPECT_EQ(manager.GetUserDirectory(), "P:\\PEOPLE\\U01");
    // The fallback is 1 and ORV.INI has no such key, so 0 shows that the value from ORVINI.DEF
    // reached the settings.
    EXPECT_EQ(settings.GetIniInt("Configuration", "ShowMovie", 1), 0);
    // No home volume here: start-up ends without asking.
    EXPECT_FALSE(InitFileSystem(settings, table, manager));
    EXPECT_EQ(manager.GetArtDirectory(), "P:\\PEOPLE\\U01\\ART");
    EXPECT_EQ(GetTempDirectory(manager), "P:\\PEOPLE\\U01\\TMP");
    EXPECT_TRUE(std::filesystem::is_directory(DosPathToHost("P:\\PEOPLE\\U01\\TMP")));
    // The temporary storage files go into the user's own folder, numbered with the user.
    {
        // The user's number takes the place of "xxx", and six more characters follow the prefix in
        // the finished name.
        CTempStorageFile converted("~xxxD");
        ASSERT_EQ(converted.Create(), ERRORCODE_None);
        std::string name = converted.GetName();
        EXPECT_EQ(name.rfind("P:\\PEOPLE\\U01\\TMP\\~001D", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string("P:\\PEOPLE\\U01\\TMP\\~001D").size() + 6) << name;
        EXPECT_TRUE(std::filesystem::exists(DosPathToHost(name)));
    }
    CGraphicCache cache(&manager, &settings);
    ASSERT_TRUE(InitializeWorkspace(settings, cache));
    EXPECT_EQ(GetProgramGraphicCache(), &cache);
    EXPECT_TRUE(std::filesystem::exists(DosPathToHost("P:\\PEOPLE\\U01\\ORV.WRK")));
    CloseWorkspace(cache);
    EXPECT_EQ(GetProgramGraphicCache(), nullptr);
    EXPECT_FALSE(cache.IsOpen());
    CloseFileSystem(table, manager);
    // The hook is static and would outlast the local path manager, so it is cleared before the
    // test returns.
    CStorageFile::SetFileNameHook(nullptr, 0);
}

TEST_F(StartupStepsTest, TheImageSettingsReachTheImageCaches)
{
    struct Case {
        const char* name;
        const char* machine;
        int32_t minDiskSpaceK, maxScaleUp, maxScaleDown;
        BOOL useDDBs;
    };
    // A missing key gives 300, 1, 1 or TRUE, as MaxScaleUp in the last row shows, while a written
    // 0 stays 0. The 65000 would not fit a signed 16-bit value.
    const Case cases[] = {
        {"absent", "[Configuration]\nShowMovie=0\n", 300, 1, 1, TRUE},
        {"set", "[Image]\nMinDiskSpaceK=1200\nMaxScaleUp=3\nMaxScaleDown=0\n[Configuration]\nUseDDBs=0\n", 1200, 3, 0,
         FALSE},
        {"large", "[Image]\nMinDiskSpaceK=65000\nMaxScaleDown=5\n[Configuration]\nUseDDBs=1\n", 65000, 1, 5, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("P:\\ORV.INI", c.machine);
        CAppProfile settings;
        settings.SetMachineFile("P:\\ORV.INI");
        CAppConfiguration config;
        ReadAppConfiguration(settings, config);
        // No row expects 7, and the flag starts as the opposite of the expected one, so a pass
        // proves that ApplyImageSettings wrote all four values.
        SetImageCacheLimits(ImageCacheLimits{7, 7, 7});
        SetVectorPicturesUseDDBs(!c.useDDBs);
        ApplyImageSettings(config);
        EXPECT_EQ(GetVectorPicturesUseDDBs(), c.useDDBs);
        const ImageCacheLimits& limits = GetImageCacheLimits();
        EXPECT_EQ(limits.minDiskSpaceK, c.minDiskSpaceK);
        EXPECT_EQ(limits.maxScaleUp, c.maxScaleUp);
        EXPECT_EQ(limits.maxScaleDown, c.maxScaleDown);
    }
    SetImageCacheLimits(ImageCacheLimits{});
    SetVectorPicturesUseDDBs(TRUE);
}

TEST_F(StartupStepsTest, PhotoCdResolutionsComeFromTheConfiguration)
{
    CDriveTable table;
    CPathManager manager;
    ASSERT_TRUE(OpenFileSystem(table, manager));
    manager.m_prompt = FALSE;
    Put("P:\\ORV.INI", "[PhotoCD]\nDraft=0\n");
    CAppProfile settings;
    LocateMachineFile(settings, manager);
    const CPhotoCdSettings saved = g_photoCdSettings;
    // Both start values differ from the file's Draft=0: draft must go from 1 to 0, and proof,
    // which the file lacks, must stay 3.
    SetPhotoCdSettings(CPhotoCdSettings{1, 3});
    CAppConfiguration config;
    ReadConfigurationValues(settings, config);
    const CPhotoCdSettings read = g_photoCdSettings;
    SetPhotoCdSettings(saved);
    EXPECT_EQ(read.m_draft, 0);
    // Not configured: the program-wide value stays.
    EXPECT_EQ(read.m_proof, 3);
    // The configuration reports the value in effect, even when the file did not supply it.
    EXPECT_EQ(config.photoCdProof, 3);
    CloseFileSystem(table, manager);
    CStorageFile::SetFileNameHook(nullptr, 0);
}

TEST_F(StartupStepsTest, RenamingGivesTheNewExtensionOrDropsADuplicate)
{
    Put("C:\\ART\\DOG.CGN", "dog");
    Put("C:\\ART\\CAT.X.CGN", "cat");
    Put("C:\\ART\\OWL.CGN", "old owl");
    Put("C:\\ART\\OWL.CGM", "new owl");
    Put("C:\\ART\\KEEP.BMP", "bmp");
    EXPECT_TRUE(RenameFilesWithExtension("C:\\ART", "*.CGN", "CGM"));
    // A missing file reads as an empty string, so the comparisons below also fail when a rename
    // did not happen.
    auto read = [&](const char* name) {
        std::ifstream in(DosPathToHost(std::string("C:\\ART\\") + name));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read("DOG.CGM"), "dog");
    // Both extensions of CAT.X.CGN give way to the new one.
    EXPECT_EQ(read("CAT.CGM"), "cat");
    // OWL.CGM already existed, so it keeps its content and OWL.CGN is deleted.
    EXPECT_EQ(read("OWL.CGM"), "new owl");
    EXPECT_FALSE(std::filesystem::exists(DosPathToHost("C:\\ART\\OWL.CGN")));
    EXPECT_EQ(read("KEEP.BMP"), "bmp");
}

}  // namespace
