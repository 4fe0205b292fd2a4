/*
 * Checks the application object and its profile functions against a real file in a temporary
 * directory. The object registers itself as the current application while it lives, and its
 * profile calls go to the file named by SetProfileName, so that name is set before any read or
 * write. Values are read back through the same object, and the raw text is searched where a
 * deletion must show in the file itself.
 */
#include "platform/winframework/winapp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/framework/temp_dir_fixture.h"

namespace {

class WinAppTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_ini = Path("USER.INI");
    }
    // Binary mode keeps the bytes as stored; a file that can't be opened gives an empty string.
    std::string Text() const
    {
        std::ifstream in(m_ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_ini;
};

TEST_F(WinAppTest, OneApplicationObjectWithItsNames)
{
    {
        // The inner block ends the object's life, so the last check can see the current
        // application become null again.
        CWinApp app("ORV");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_STREQ(AfxGetAppName(), "ORV");
        // The argument points into the string being replaced, so the setter must not free the old
        // copy before it has read it.
        app.SetAppName(app.m_pszAppName);  // from its own copy
        EXPECT_STREQ(app.m_pszAppName, "ORV");
        EXPECT_EQ(app.m_pszProfileName, nullptr);
        app.SetProfileName(m_ini.c_str());
        EXPECT_STREQ(app.m_pszProfileName, m_ini.c_str());
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST_F(WinAppTest, ProfileFunctionsWorkOnTheProfileFile)
{
    CWinApp app("ORV");
    app.SetProfileName(m_ini.c_str());

    EXPECT_STREQ(app.GetProfileString("Configuration", "UndoLimit"), "");
    EXPECT_STREQ(app.GetProfileString("Configuration", "UndoLimit", "25"), "25");
    EXPECT_EQ(app.GetProfileInt("Configuration", "UndoLimit", 25), 25);

    EXPECT_TRUE(app.WriteProfileInt("Configuration", "UndoLimit", 10));
    EXPECT_TRUE(app.WriteProfileInt("Configuration", "Offset", -5));
    EXPECT_TRUE(app.WriteProfileString("Paths", "Art", "C:\\ORV\\ART"));
    EXPECT_EQ(app.GetProfileInt("configuration", "undolimit", 25), 10);  // names match without case
    // -5 comes back as its low 16 bits without sign: 65536 - 5 = 65531 = 0xFFFB.
    EXPECT_EQ(app.GetProfileInt("Configuration", "Offset", 0), 0xFFFB);  // 16-bit
    EXPECT_STREQ(app.GetProfileString("Paths", "Art"), "C:\\ORV\\ART");

    // A null value deletes the entry; a null entry the whole section.
    EXPECT_TRUE(app.WriteProfileString("Configuration", "Offset", nullptr));
    EXPECT_STREQ(app.GetProfileString("Configuration", "Offset", "gone"), "gone");
    // Deleting Offset leaves its neighbour in the section alone.
    EXPECT_EQ(app.GetProfileInt("Configuration", "UndoLimit", 25), 10);
    EXPECT_TRUE(app.WriteProfileString("Configuration", nullptr, nullptr));
    EXPECT_EQ(app.GetProfileInt("Configuration", "UndoLimit", 25), 25);
    EXPECT_EQ(Text().find("Configuration"), std::string::npos);
    EXPECT_NE(Text().find("Art=C:\\ORV\\ART"), std::string::npos);

    // Values come back cut to the framework's 260-byte buffer.
    std::string longValue(300, 'v');
    EXPECT_TRUE(app.WriteProfileString("Paths", "Long", longValue.c_str()));
    // 259 characters and the terminating null fill the buffer; writing all 300 still succeeds.
    EXPECT_EQ(app.GetProfileString("Paths", "Long").GetLength(), 259);
}

}  // namespace
