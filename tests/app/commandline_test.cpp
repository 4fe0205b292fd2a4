#include "app/commandline.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, LinuxOptionsBesideTheProgramsOwnForms)
{
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> files;
        bool install = false, embedding = false, automation = false;
        const char* error = "";
    } cases[] = {
        {{}, Action::Run, {}},
        {{"--help"}, Action::Help, {}},
        {{"a.orv", "-h"}, Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        {{"-V"}, Action::Version, {}},
        {{"--frobnicate"}, Action::Error, {}, false, false, false, "unknown option '--frobnicate'"},
        {{"-x", "a.orv"}, Action::Error, {}, false, false, false, "unknown option '-x'"},
        {{""}, Action::Error, {}, false, false, false, "an empty file name"},
        // Relative names are made absolute; absolute and drive paths stay as they are.
        {{"a.orv", "../b/c.orv", "/srv/d.orv", "C:\\ORV\\E.ORV"},
         Action::Run,
         {"/home/me/a.orv", "/home/b/c.orv", "/srv/d.orv", "C:\\ORV\\E.ORV"}},
        {{"./x/./y.orv"}, Action::Run, {"/home/me/x/y.orv"}},
        // The program's own switches, without regard to case.
        {{"/I"}, Action::Run, {}, true},
        {{"/install", "a.orv"}, Action::Run, {"/home/me/a.orv"}, true},
        {{"/images/a.orv"}, Action::Run, {"/images/a.orv"}},  // a path, not the switch
        {{"-Embedding"}, Action::Run, {}, false, true},
        {{"/embedding"}, Action::Run, {}, false, true},
        {{"-AUTOMATION"}, Action::Run, {}, false, false, true},
        // After "--" every word is a file name.
        {{"--", "--help", "-x"}, Action::Run, {"/home/me/--help", "/home/me/-x"}},
        {{"-"}, Action::Run, {"/home/me/-"}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        CommandLine got = ParseCommandLine(c.args, "/home/me");
        EXPECT_EQ(got.action, c.action) << label;
        EXPECT_EQ(got.error, c.error) << label;
        if (c.action != Action::Run)
            continue;
        EXPECT_EQ(got.files, c.files) << label;
        EXPECT_EQ(got.installPass, c.install) << label;
        EXPECT_EQ(got.embedding, c.embedding) << label;
        EXPECT_EQ(got.automation, c.automation) << label;
    }
}

}  // namespace
