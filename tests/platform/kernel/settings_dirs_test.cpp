// Where the profiles and the user's data live by default: the settings in the XDG
// configuration directory, the data in the XDG data directory.
#include "kernel_fixture.h"

#include "platform/kernel/profile.h"

namespace {

class SettingsDirs : public KernelTest {
protected:
    std::string Config(const std::string& rel) const { return m_root + "/config/orv/" + rel; }
    std::string Data(const std::string& rel) const { return m_root + "/data/orv/" + rel; }
};

TEST_F(SettingsDirs, ProfilesOfTheDefaultTableAreInTheConfigurationDirectory)
{
    ResetDriveTable();
    EXPECT_EQ(GetWindowsDirectoryString(), "C:\\WINDOWS");
    ASSERT_TRUE(WritePrivateProfileString("Paths", "ArtPath", "C:\\ART", "ORV.INI"));
    EXPECT_EQ(Slurp(Config("ORV.INI")), "[Paths]\r\nArtPath=C:\\ART\r\n");
    EXPECT_FALSE(std::filesystem::exists(Data("WINDOWS")));
    // The rest of C: is the data directory; both ways of naming a place agree.
    EXPECT_EQ(DosPathToHost("C:\\ORV\\USER001\\USER.INI"), Data("ORV/USER001/USER.INI"));
    EXPECT_EQ(DosPathToHost("c:\\windows\\remind.ini"), Config("remind.ini"));
    EXPECT_EQ(HostPathToDos(Config("ORV.INI")), "C:\\WINDOWS\\ORV.INI");
    EXPECT_EQ(HostPathToDos(Config("")), "C:\\WINDOWS");
    EXPECT_EQ(HostPathToDos(Data("ORV")), "C:\\ORV");
}

TEST_F(SettingsDirs, MappingTheDataDriveAnewTakesItsWindowsFolderAlong)
{
    ResetDriveTable();
    SetDriveMapping('C', m_root + "/c");
    EXPECT_EQ(DosPathToHost("C:\\WINDOWS\\ORV.INI"), C("WINDOWS/ORV.INI"));
}

TEST_F(SettingsDirs, OldProfilesAreMovedOnceAndNeverOverASettingsFile)
{
    Touch(Data("windows/orv.ini"), "[Old]\r\n");
    Touch(Data("windows/Remind.Ini"), "[CurrentEvents]\r\n");
    Touch(Data("windows/notes.txt"), "kept");
    Touch(Config("orv.ini"), "[New]\r\n");
    std::string errors;
    EXPECT_EQ(MoveOldSettings(&errors), std::vector<std::string>{"Remind.Ini"});
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Slurp(Config("Remind.Ini")), "[CurrentEvents]\r\n");
    EXPECT_FALSE(std::filesystem::exists(Data("windows/Remind.Ini")));
    EXPECT_EQ(Slurp(Config("orv.ini")), "[New]\r\n");        // the settings directory's own wins
    EXPECT_EQ(Slurp(Data("windows/orv.ini")), "[Old]\r\n");  // and the old one is left alone
    EXPECT_EQ(Slurp(Data("windows/notes.txt")), "kept");     // only profiles move
    EXPECT_TRUE(MoveOldSettings().empty());                  // once
}

TEST_F(SettingsDirs, AFailedMoveIsReported)
{
    Touch(Data("WINDOWS/ORV.INI"), "[Old]\r\n");
    Touch(m_root + "/config/orv", "a file where the directory should be");
    std::string errors;
    EXPECT_TRUE(MoveOldSettings(&errors).empty());
    EXPECT_NE(errors.find("ORV.INI"), std::string::npos) << errors;
    EXPECT_EQ(Slurp(Data("WINDOWS/ORV.INI")), "[Old]\r\n");
}

}  // namespace
