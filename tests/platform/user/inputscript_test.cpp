// The headless screen's input script: what each command reads into, and the line and reason
// of each way a script can be wrong. (Playing scripts is shown by the program's scenarios.)
#include "platform/user/inputscript.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Op = user::ScriptCommand::Op;
using By = user::ScriptWindow::By;

// Parses one script holding a good line of each kind, then checks the commands by index, in script
// order.
TEST(InputScript, EachCommandReadsWhatItActsOn)
{
    // The C++ escapes hide what the parser sees: the type line holds backslash-quote pairs and a
    // doubled backslash, which the parser undoes itself. The last line ends in a carriage return
    // and newline, so the file name check also proves that the return is dropped.
    const char* script =
        "# a comment line, then a blank one\n"
        "\n"
        "key Ctrl+Shift+F12 alt+f x   # keys in turn, names in any case\n"
        "type \"Caf\xC3\xA9 \\\"quoted\\\" \\\\\"\n"
        "click \"&Save\"\n"
        "click class:Button 3 4 right\n"
        "double-click 10 -20\n"
        "drag 1 2 3 4\n"
        "drag \"Card1\" 1 2 3 4 7\n"
        "wheel 5 6 -3\n"
        "wait-for \"Page Setup\" 2.5\n"
        "wait-gone class:OrvView\n"
        "sleep 250\n"
        "shot \"Save Project\" save-1.png\r\n";
    std::vector<user::ScriptCommand> c;
    std::string error;
    ASSERT_TRUE(user::ParseInputScript(script, c, &error)) << error;
    // Fourteen lines less the comment and the blank one.
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[0].source, "key Ctrl+Shift+F12 alt+f x   # keys in turn, names in any case");
    // One inner list for each combination, its keys in the order written. Letters become their
    // upper-case codes, so "alt+f" gives VK_MENU and 'F'.
    EXPECT_EQ(c[0].combos, (std::vector<std::vector<UINT>>{{VK_CONTROL, VK_SHIFT, VK_F12}, {VK_MENU, 'F'}, {'X'}}));
    EXPECT_EQ(c[1].text, "Caf\xE9 \"quoted\" \\") << "UTF-8 in the script, the program's character set in the command";
    EXPECT_EQ(c[2].window.by, By::Text);
    EXPECT_EQ(c[2].window.name, "&Save");
    // Without numbers the click goes to the middle of the window.
    EXPECT_TRUE(c[2].atMiddle);
    EXPECT_EQ(c[3].window.by, By::Class);
    EXPECT_EQ(c[3].window.name, "Button");
    // The button word stays out of the numbers: "3 4 right" gives the point 3, 4 and button 2.
    EXPECT_EQ(c[3].numbers, (std::vector<int>{3, 4}));
    EXPECT_EQ(c[3].button, 2);
    EXPECT_EQ(c[4].op, Op::DoubleClick);
    EXPECT_EQ(c[4].numbers, (std::vector<int>{10, -20}));
    // The step count is the fifth number, after the two points; the next drag writes it out, and
    // its 7 stands where the 10 would.
    EXPECT_EQ(c[5].numbers, (std::vector<int>{1, 2, 3, 4, 10})) << "a drag takes ten steps unless told";
    EXPECT_EQ(c[6].numbers.back(), 7);
    EXPECT_EQ(c[7].numbers, (std::vector<int>{5, 6, -3}));
    EXPECT_EQ(c[8].op, Op::WaitFor);
    EXPECT_DOUBLE_EQ(c[8].seconds, 2.5);
    EXPECT_DOUBLE_EQ(c[9].seconds, 30) << "a wait lasts 30 seconds unless told";
    EXPECT_EQ(c[10].numbers, (std::vector<int>{250}));
    // With both a window and a file given, the window goes to its own field and the file name to
    // the text.
    EXPECT_EQ(c[11].window.name, "Save Project");
    EXPECT_EQ(c[11].text, "save-1.png");
    EXPECT_EQ(c[11].line, 14);
}

// One wrong script and the whole message expected for it. The name also becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct Bad {
    const char* name;
    const char* script;
    const char* error;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of Bad. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

class InputScriptErrors : public ::testing::TestWithParam<Bad> {};

TEST_P(InputScriptErrors, NameTheLineAndTheReason)
{
    std::vector<user::ScriptCommand> c;
    std::string error;
    EXPECT_FALSE(user::ParseInputScript(GetParam().script, c, &error));
    EXPECT_EQ(error, GetParam().error);
    // The UnknownCommand script gives this check its weight: its first line is good, yet that
    // command must not remain after the second fails.
    EXPECT_TRUE(c.empty()) << "nothing of a wrong script is played";
}

// Several rows sit one past a limit named in their message: 1001 steps, 101 notches, 3601 seconds,
// -1 milliseconds. When a limit moves, change both the number in the script and the text. The
// function at the end takes each test's name from its row.
INSTANTIATE_TEST_SUITE_P(
    Scripts, InputScriptErrors,
    ::testing::Values(
        Bad{"UnknownCommand", "key A\npaste\n", "line 2: unknown command \"paste\""},
        Bad{"QuotedCommand", "\"key\" A\n", "line 1: unknown command \"key\""},
        Bad{"UnknownKey", "key Ctrl+Hyper\n", "line 1: unknown key \"Hyper\""},
        Bad{"ComboEndingInPlus", "key Ctrl+\n", "line 1: a key combination ends with '+'"},
        Bad{"NoKeys", "key\n", "line 1: \"key\" needs at least one key"},
        Bad{"UnclosedQuote", "type \"Hello\n", "line 1: the quoted text has no closing quote"},
        Bad{"BadEscape", "type \"a\\nb\"\n", "line 1: a backslash in quoted text stands only before \" or \\"},
        Bad{"TypeWithoutQuotes", "type Hello\n", "line 1: \"type\" needs \"quoted text\""},
        Bad{"CharacterOutsideTheSet", "type \"\xE2\x82\xAC\xE2\x98\x83\"\n",
            "line 1: the text holds a character the program's character set lacks"},
        Bad{"ClickWithoutPoint", "click\n", "line 1: \"click\" needs a point or a window"},
        Bad{"HalfAPoint", "move 3\n", "line 1: \"move\" needs a point: X Y"},
        Bad{"PointOutOfRange", "press 100001 0\n", "line 1: \"press\" needs a point: X Y"},
        Bad{"NumberWithJunk", "move 3x 4\n", "line 1: \"move\" needs a point: X Y"},
        Bad{"TooManySteps", "drag 0 0 1 1 1001\n", "line 1: \"drag\" needs a number of steps from 1 to 1000"},
        Bad{"TooManyNotches", "wheel 0 0 101\n", "line 1: \"wheel\" needs a number of notches from -100 to 100"},
        Bad{"WaitWithoutWindow", "wait-for 3\n", "line 1: \"wait-for\" needs a window: \"its text\" or class:NAME"},
        Bad{"WaitTooLong", "wait-gone \"OK\" 3601\n", "line 1: \"wait-gone\" waits from 0 to 3600 seconds"},
        Bad{"WaitNotANumber", "wait-for \"OK\" soon\n", "line 1: \"wait-for\" waits from 0 to 3600 seconds"},
        Bad{"SleepNegative", "sleep -1\n", "line 1: \"sleep\" needs milliseconds from 0 to 600000"},
        Bad{"ShotOutsideTheFolder", "shot ../x.png\n",
            "line 1: \"shot\" needs a file name ending in .png, of letters, digits, '.', '_' and '-'"},
        Bad{"ShotNotPng", "shot x.jpg\n",
            "line 1: \"shot\" needs a file name ending in .png, of letters, digits, '.', '_' and '-'"},
        Bad{"HiddenShot", "shot .png.png\n",
            "line 1: \"shot\" needs a file name ending in .png, of letters, digits, '.', '_' and '-'"},
        Bad{"LeftOver", "sleep 5 6\n", "line 1: \"6\" is more than \"sleep\" takes"}),
    [](const ::testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

}  // namespace
