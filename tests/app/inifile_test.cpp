/*
 * Checks an INI file wrapper and the lookup that consults a user file and then a machine file.
 * Most tests make a fresh temporary directory, either let the wrapper create the file or seed it
 * with literal text, then read back through the same object or through the raw file text. The
 * wrapper's typed calls share one text format, so a value written as one type can be read as
 * another. Reads carry the caller's default, while failed writes and removals report false. The
 * last test stacks two wrappers to fix which source wins.
 */
#include "app/core/inifile.h"

#include "tests/app/core/app_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Splits a block of NUL-terminated strings that ends with an empty string: "One\0two\0\0" gives
// One and two.
std::vector<std::string> Names(const char* list)
{
    std::vector<std::string> names;
    // The step of length plus one skips each terminator. Without the closing empty string the loop
    // would run past the buffer.
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

TEST(CIniFile, WithoutAFileReadsGiveDefaultsAndWritesNothing)
{
    CIniFile ini;
    EXPECT_TRUE(ini.GetFileName().IsEmpty());
    EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("S", "K"), "");
    EXPECT_EQ(ini.ReadInt("S", "K", -3), -3);
    EXPECT_EQ(ini.ReadUInt("S", "K", 65535), 65535);
    EXPECT_EQ(ini.ReadLong("S", "K", -70000), -70000);
    EXPECT_EQ(ini.ReadULong("S", "K", 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(ini.GetSectionKeys("S"), nullptr);
    EXPECT_FALSE(ini.WriteString("S", "K", "v"));
    // The value 1 differs from the default 0, so this asks for a real write, which fails without a
    // file.
    EXPECT_FALSE(ini.WriteULongOrRemove("S", "K", 1, 0));
}

TEST(CIniFile, WritesAreDecimalTextAndEveryWriteWrites)
{
    CTestDirectory dir;
    CIniFile ini(dir.File("test.ini").c_str());
    EXPECT_EQ(ini.GetFileName(), dir.File("test.ini").c_str());
    EXPECT_TRUE(ini.WriteInt("Numbers", "Int", -5));
    EXPECT_TRUE(ini.WriteUInt("Numbers", "UInt", 65535));
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would not have type int.
    EXPECT_TRUE(ini.WriteLong("Numbers", "Long", -2147483647 - 1));
    EXPECT_TRUE(ini.WriteULong("Numbers", "ULong", 0xFFFFFFFFu));
    // Values equal to the usual defaults are still written: only WriteULongOrRemove skips them.
    EXPECT_TRUE(ini.WriteInt("Numbers", "Zero", 0));
    EXPECT_TRUE(ini.WriteString("Text", "Empty", ""));
    std::string file = ReadText(dir, "test.ini");
    for (const char* line : {"Int=-5", "UInt=65535", "Long=-2147483648", "ULong=4294967295", "Zero=0", "Empty="})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;

    EXPECT_EQ(ini.ReadInt("Numbers", "Int", 0), -5);
    EXPECT_EQ(ini.ReadUInt("Numbers", "UInt", 0), 65535);
    // The stored -5 wraps modulo 65536: 65536 - 5 = 65531.
    EXPECT_EQ(ini.ReadUInt("Numbers", "Int", 0), 65531);  // 16-bit
    EXPECT_EQ(ini.ReadLong("Numbers", "Long", 0), -2147483647 - 1);
    EXPECT_EQ(ini.ReadULong("Numbers", "ULong", 0), 0xFFFFFFFFu);
    EXPECT_EQ(ini.ReadInt("Numbers", "Missing", 25), 25);
}

TEST(CIniFile, LongsReadAsDecimalTextWithTheDefaultForEmptyValues)
{
    CTestDirectory dir;
    CIniFile ini(WriteText(dir, "t.ini", "[L]\nEmpty=\nSpaced=  -12\nWord=abc\nBig=5000000\nMinus=-1\n").c_str());
    EXPECT_EQ(ini.ReadLong("L", "Empty", 77), 77);
    EXPECT_EQ(ini.ReadULong("L", "Empty", 78u), 78u);
    EXPECT_EQ(ini.ReadLong("L", "Missing", 79), 79);
    EXPECT_EQ(ini.ReadLong("L", "Spaced", 0), -12);
    // Text that is not a number gives 0, not the default 5; the default serves only missing or
    // empty values.
    EXPECT_EQ(ini.ReadLong("L", "Word", 5), 0);
    EXPECT_EQ(ini.ReadLong("L", "Big", 0), 5000000);
    // -1 wraps to the largest 32-bit unsigned value.
    EXPECT_EQ(ini.ReadULong("L", "Minus", 0), 0xFFFFFFFFu);
    EXPECT_EQ(ini.ReadString("L", "Empty", "dflt"), "");  // "key=" holds an empty value
}

TEST(CIniFile, StringsAreCutAt259Characters)
{
    CTestDirectory dir;
    CIniFile ini(dir.File("t.ini").c_str());
    std::string value(300, 'v');
    ASSERT_TRUE(ini.WriteString("S", "Long", value.c_str()));
    // Of the 300 characters 41 are lost, though the write reported success.
    EXPECT_EQ(ini.ReadString("S", "Long").str(), value.substr(0, 259));
}

TEST(CIniFile, WriteULongOrRemoveLeavesDefaultsOut)
{
    CTestDirectory dir;
    CIniFile ini(dir.File("user.ini").c_str());
    const DWORD none = 0xFFFFFFFFu;
    ASSERT_TRUE(ini.WriteULongOrRemove("SenderInformationDialog", "SenderId", 12, none));
    EXPECT_EQ(ini.ReadULong("SenderInformationDialog", "SenderId", none), 12u);
    ASSERT_TRUE(ini.WriteString("SenderInformationDialog", "Other", "x"));
    // Writing the default removes the stored 12, so a later read falls back to whatever default
    // its caller passes.
    ASSERT_TRUE(ini.WriteULongOrRemove("SenderInformationDialog", "SenderId", none, none));
    // The section name stays in the file but cannot match, since it continues "SenderIn" rather
    // than "SenderId".
    EXPECT_EQ(ReadText(dir, "user.ini").find("SenderId"), std::string::npos) << ReadText(dir, "user.ini");
    EXPECT_EQ(ini.ReadULong("SenderInformationDialog", "SenderId", none), none);
    EXPECT_EQ(ini.ReadString("SenderInformationDialog", "Other"), "x");
}

TEST(CIniFile, RemoveKeyRemovesOneKeyOnly)
{
    CTestDirectory dir;
    CIniFile ini(WriteText(dir, "t.ini", "[S]\nA=1\nB=2\n").c_str());
    EXPECT_TRUE(ini.RemoveKey("S", "A"));
    EXPECT_EQ(ini.ReadInt("S", "A", -1), -1);
    EXPECT_EQ(ini.ReadInt("S", "B", -1), 2);
    EXPECT_FALSE(ini.RemoveKey("S", nullptr));  // never the whole section
    EXPECT_EQ(ini.ReadInt("S", "B", -1), 2);
}

TEST(CIniFile, SectionKeysGrowUntilTheyFit)
{
    CTestDirectory dir;
    std::string text = "[Small]\nOne=1\ntwo=2\n[Big]\n";
    // About 30 000 bytes of names: more than the first buffers, less than the limit.
    for (int i = 0; i < 2500; ++i)
        text += "Key" + std::to_string(100000 + i) + "=v\n";
    // Each name takes 9 characters and a NUL, 10 bytes: 2500 names need 25000 bytes, while these
    // 3500 need 35000.
    text += "[Huge]\n";
    for (int i = 0; i < 3500; ++i)
        text += "Key" + std::to_string(100000 + i) + "=v\n";
    CIniFile ini(WriteText(dir, "keys.ini", text).c_str());

    auto small = ini.GetSectionKeys("Small");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(Names(small.get()), (std::vector<std::string>{"One", "two"}));

    auto big = ini.GetSectionKeys("Big");
    ASSERT_NE(big, nullptr);
    std::vector<std::string> names = Names(big.get());
    ASSERT_EQ(names.size(), 2500u);
    // The last name is 100000 + 2499, which shows that the tail of the list was not cut off.
    EXPECT_EQ(names.back(), "Key102499");

    EXPECT_EQ(ini.GetSectionKeys("Huge"), nullptr);  // would need more than 32767 bytes

    // A missing section gives an empty list, not null; null stands for no file or a list too long.
    auto missing = ini.GetSectionKeys("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing[0], '\0');
}

TEST(TwoLevelLookup, UserProfileWinsThenMachineFileThenDefault)
{
    CTestDirectory dir;
    CIniFile machine(WriteText(dir, "ORV.INI", "[Configuration]\nUndoLimit=40\nAddressBookV3=M:\\BOOK.ABK\n").c_str());
    CIniFile user(WriteText(dir, "USER.INI", "[Configuration]\nShowRulers=0\n").c_str());

    EXPECT_EQ(GetTwoLevelIniInt(user, machine, "Configuration", "UndoLimit", 25), 40);
    // A stored 0 counts as a setting and beats the default 1.
    EXPECT_EQ(GetTwoLevelIniInt(user, machine, "Configuration", "ShowRulers", 1), 0);
    EXPECT_EQ(GetTwoLevelIniInt(user, machine, "Configuration", "SnapToRulers", 0), 0);
    EXPECT_EQ(GetTwoLevelIniString(user, machine, "Configuration", "AddressBookV3", "[[A]]\\ADDRESS.ABK"),
              "M:\\BOOK.ABK");
    EXPECT_EQ(GetTwoLevelIniString(user, machine, "Workspace", "Size", "5000000"), "5000000");
    EXPECT_EQ(GetTwoLevelIniString(user, machine, "Workspace", "File"), "");

    ASSERT_TRUE(user.WriteInt("Configuration", "UndoLimit", 10));
    EXPECT_EQ(GetTwoLevelIniInt(user, machine, "Configuration", "UndoLimit", 25), 10);

    // A user profile without a file passes the lookup on to the machine's 40.
    CIniFile noUser;
    EXPECT_EQ(GetTwoLevelIniInt(noUser, machine, "Configuration", "UndoLimit", 25), 40);
}

}  // namespace
