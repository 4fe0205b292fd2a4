/*
 * Checks how a colour file is parsed into a list, and how the custom colour dialog loads and
 * stores its sixteen colours. The parsing tests put a file on the P: drive through the fixture,
 * read it back by its bare name and compare the list. The dialog test sets a hook before each
 * DoModal, since that call returns only when the dialog has closed.
 */
#include "app/core/systemcolors.h"

#include "platform/user/dialog.h"
#include "platform/user/winuser.h"
#include "tests/app/core/services_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

class SystemColorsTest : public ServicesTest {
protected:
    void TearDown() override
    {
        // The hook is global and one of them captures a local of its test, so it must not outlive
        // the test, even one that an ASSERT ended early.
        SetModalDialogHook(nullptr);
        ServicesTest::TearDown();
    }
};

// The colours the program ships in its folder are read whole: every line of the file is one.
TEST_F(SystemColorsTest, TheProgramsOwnColoursAreReadWhole)
{
    std::ifstream in(ORV_SOURCE_DIR "/resources/program/ORV.CLR", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    size_t lines = 0;
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);)
        lines += !row.empty() && row[0] != '#';
    Put("P:\\ORV.CLR", text);
    CSystemColorList list;
    EXPECT_EQ(ReadSystemColors("ORV.CLR", list), 0);
    ASSERT_EQ(list.size(), lines);
    EXPECT_EQ(list.front().color, 0xFF000000u);
    EXPECT_EQ(list.front().name, "Black");
    for (const CSystemColor& c : list)
        EXPECT_FALSE(c.name.IsEmpty());
}

TEST_F(SystemColorsTest, NamedColoursAreReadUntilTheFirstLineOfAnotherForm)
{
    // The first three numbers land in bits 16-23, 8-15 and 0-7, the fourth in the top byte: 256
    // 511 -1 0 becomes 00, FF, FF, 00. The row of sevens ends the reading, so even the well-formed
    // last line is left out.
    Put("P:\\ORV.CLR", "# the product's colours\n\n0 0 0 255;Black\r\n255 0 0 0;Cyan\n"
                       "256 511 -1 0 ;Wrapped; with a semicolon\n" +
                           std::string(100, '7') + "\n1 2;Short\n0 0 255 0;Never read\n");
    CSystemColorList list;
    EXPECT_EQ(ReadSystemColors("ORV.CLR", list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].color, 0xFF000000u);
    EXPECT_EQ(list[0].name, "Black");
    EXPECT_EQ(list[1].color, 0x00FF0000u);
    EXPECT_EQ(list[1].name, "Cyan");
    // Only the low 8 bits of each component count.
    EXPECT_EQ(list[2].color, 0x0000FFFFu);
    EXPECT_EQ(list[2].name, "Wrapped; with a semicolon");

    CSystemColorList none;
    EXPECT_NE(ReadSystemColors("MISSING.CLR", none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(SystemColorsTest, CustomColoursPersistOnOkOnly)
{
    // The user's file starts without colours, so a key found there later was written by the
    // dialog.
    profile.SetUserProfile("P:\\USER.INI");
    Put("P:\\ORV.INI", "[CustomColor]\nColor3=255\nColor4=\n");
    COLORREF colors[16];
    LoadCustomColors(profile, colors);
    EXPECT_EQ(colors[3], 255u);
    EXPECT_EQ(colors[4], 0u);

    CCustomColorDialog cancelled(RGB(1, 2, 3), 0, nullptr, &profile);
    ScriptModalDialogs({[](HWND h) { PostMessage(h, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(profile.User().ReadString("CustomColor", "Color0", "absent"), "absent");

    CCustomColorDialog accepted(RGB(1, 2, 3), 0, nullptr, &profile);
    RECT box{};
    ScriptModalDialogs({[&](HWND h) {
        ::GetWindowRect(h, &box);
        PostMessage(h, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(accepted.DoModal(), IDOK);
    EXPECT_EQ(accepted.GetCustomColors()[3], 255u);
    // Opened centred on the screen.
    EXPECT_LE(std::abs((box.left + box.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
    EXPECT_LE(std::abs((box.top + box.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2), 1);
    // OK writes all sixteen, including those that had no value before.
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(profile.User().ReadString("CustomColor", ("Color" + std::to_string(i)).c_str(), "absent"), "absent")
            << i;
    EXPECT_EQ(profile.User().ReadString("CustomColor", "Color3"), "255");
}

}  // namespace
