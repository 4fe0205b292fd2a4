/*
 * Checks how settings are looked up and how a user's directory and profile are set up at start-up.
 * Each test begins with a machine file, P:\ORV.INI, and a user profile layered over it; writes go
 * to the user profile and so hide the machine's values. The later tests call SetupUserDirectory
 * before SetupUserProfile, because the profile's path is built from the directory chosen first.
 * Messages are checked only for the path they name.
 */
#include "app/core/appprofile.h"

#include "app/core/configformat.h"
#include "tests/app/core/services_fixture.h"

#include <gtest/gtest.h>

namespace {

class AppProfileTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // UndoLimit is left empty and MarginStyle is beyond 1 on purpose: the first test relies on
        // both.
        Put("P:\\ORV.INI", "[Image]\nMaxScaleUp=4\n[Configuration]\nUndoLimit=\nMarginStyle=2\n");
        profile.SetUserProfile("P:\\USER.INI");
    }
};

TEST_F(AppProfileTest, TheUserProfileWinsThenTheMachineFileThenTheDefault)
{
    EXPECT_EQ(profile.GetIniInt("Image", "MaxScaleUp", 1), 4);
    EXPECT_EQ(profile.GetIniInt("Image", "MaxScaleDown", 1), 1);
    profile.WriteProfileInt("Image", "MaxScaleUp", -2);
    EXPECT_EQ(profile.GetIniInt("Image", "MaxScaleUp", 1), -2);
    // An empty value in the machine file counts as missing there.
    EXPECT_EQ(profile.GetIniInt("Configuration", "UndoLimit", 25), 25);
    EXPECT_EQ(profile.GetIniString("Paths", "ArtPath", "[[U]]\\ART"), "[[U]]\\ART");
    profile.WriteProfileString("Paths", "ArtPath", "");
    // Unlike an empty value in the machine file, an empty string in the user profile counts as set
    // and beats the default.
    EXPECT_EQ(profile.GetIniString("Paths", "ArtPath", "[[U]]\\ART"), "");

    CAppConfiguration config;
    // No file here sets this one, so the 7 must survive the read: fields without an entry may keep
    // what the caller put in.
    config.editTemplates = 7;
    ReadAppConfiguration(profile, config);
    EXPECT_EQ(config.maxScaleUp, -2);
    EXPECT_EQ(config.marginStyle, 1);  // 2 is taken as 1
    EXPECT_EQ(config.editTemplates, 7);
    EXPECT_EQ(config.minDiskSpace, 300 * 1024);
    EXPECT_EQ(config.workspaceSize, 5000000);
    profile.WriteProfileInt("Configuration", "MarginStyle", -1);
    profile.WriteProfileInt("Configuration", "NewMargins", 0);
    ReadAppConfiguration(profile, config);
    EXPECT_EQ(config.marginStyle, 0);

    EXPECT_EQ(profile.GetSenderId(), 0xFFFFFFFFu);
    profile.SetSenderId(12);
    EXPECT_EQ(profile.GetSenderId(), 12u);
    // Setting the value that stands for "no sender" removes the entry, so the raw read below falls
    // back to "gone".
    profile.SetSenderId(0xFFFFFFFFu);
    EXPECT_EQ(profile.User().ReadString("SenderInformationDialog", "SenderId", "gone"), "gone");
}

struct UserDirCase {
    const char* name;
    const char* machine;
    const char* expected;
};

TEST_F(AppProfileTest, TheUserDirectoryComesFromItsFormatAndIsCreated)
{
    const UserDirCase cases[] = {
        {"default", "", "P:\\USER007"},
        {"own key", "[Users]\n007DIR=C:\\PEOPLE\\ANN\n", "C:\\PEOPLE\\ANN"},
        {"default format", "[Users]\nDefaultDir=U%d\n", "P:\\U7"},
        {"no conversion", "[Users]\nDefaultDir=HOME\n", "P:\\HOME"},
        {"percent sign", "[Users]\nDefaultDir=A%%B%d\n", "P:\\A%B7"},
        {"string conversion", "[Users]\nDefaultDir=%s\n", "P:\\USER007"},
        {"two conversions", "[Users]\n007DIR=%d%d\n", "P:\\USER007"},
    };
    for (const UserDirCase& c : cases) {
        // Replaces the whole machine file, so no key carries over from the case before.
        Put("P:\\ORV.INI", c.machine);
        CString message;
        ASSERT_TRUE(SetupUserDirectory(profile, paths, 7, FALSE, &message)) << c.name << message;
        EXPECT_EQ(paths.GetUserDirectory(), c.expected) << c.name;
        EXPECT_TRUE(std::filesystem::is_directory(DosPathToHost(c.expected))) << c.name;
    }
    // With TRUE the user number plays no part and the directory is the root of P:.
    ASSERT_TRUE(SetupUserDirectory(profile, paths, 7, TRUE, nullptr));
    EXPECT_EQ(paths.GetUserDirectory(), "P:\\");
}

TEST_F(AppProfileTest, AUserDirectoryThatCannotBeMadeEndsWithItsMessage)
{
    Put("P:\\ORV.INI", "[Users]\n007DIR=C:\\LOCKED\\ANN\n");
    // A file stands where a folder of the path must be.
    Put("C:\\LOCKED", "a file");
    CString message = "untouched";
    EXPECT_FALSE(SetupUserDirectory(profile, paths, 7, FALSE, &message));
    EXPECT_NE(message.Find("C:\\LOCKED\\ANN"), -1) << message;
}

TEST_F(AppProfileTest, TheUserProfileIsCopiedFromTheDefaultsOnce)
{
    Put("P:\\ORVINI.DEF", "[Configuration]\nShowRulers=0\n");
    ASSERT_TRUE(SetupUserDirectory(profile, paths, 3, FALSE, nullptr));
    CString message;
    ASSERT_TRUE(SetupUserProfile(profile, paths, FALSE, "ORV.INI", &message)) << message;
    EXPECT_EQ(profile.GetUserProfile(), "P:\\USER003\\USER.INI");
    EXPECT_EQ(profile.GetIniInt("Configuration", "ShowRulers", 1), 0);
    // Differs from the 0 in the defaults file, so a second copy over the user's file would show up
    // as 0 below.
    profile.WriteProfileInt("Configuration", "ShowRulers", 1);
    ASSERT_TRUE(SetupUserProfile(profile, paths, FALSE, "ORV.INI", &message));
    EXPECT_EQ(profile.GetIniInt("Configuration", "ShowRulers", 0), 1);
    // Add-on mode: the machine file itself, nothing copied.
    ASSERT_TRUE(SetupUserDirectory(profile, paths, 0, TRUE, nullptr));
    ASSERT_TRUE(SetupUserProfile(profile, paths, TRUE, "ORV.INI", &message));
    EXPECT_EQ(profile.GetUserProfile(), "P:\\ORV.INI");
}

TEST_F(AppProfileTest, AMissingDefaultsFileIsReportedAndTheProgramRunsOn)
{
    // No P:\ORVINI.DEF is written in this test, so there is nothing to copy; the profile path is
    // still set, and the 4 at the end comes from the machine file.
    ASSERT_TRUE(SetupUserDirectory(profile, paths, 4, FALSE, nullptr));
    CString message;
    EXPECT_FALSE(SetupUserProfile(profile, paths, FALSE, "ORV.INI", &message));
    EXPECT_EQ(profile.GetUserProfile(), "P:\\USER004\\USER.INI");
    EXPECT_NE(message.Find("P:\\USER004\\USER.INI"), -1) << message;
    EXPECT_FALSE(std::filesystem::exists(DosPathToHost("P:\\USER004\\USER.INI")));
    EXPECT_EQ(profile.GetIniInt("Image", "MaxScaleUp", 1), 4);
}

}  // namespace
