/*
 * Runs tables of argument lists through ParseCommandLine and checks the action, files, switches
 * and error text that come back, then the command strings ShellCommands builds from a parsed line.
 * The lists hold only the arguments, without a program name. The second parameter, /home/me, is
 * the directory that relative names are resolved against, so the results don't depend on where the
 * test runs.
 */
#include "app/commandline.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, LinuxOptionsBesideTheProgramsOwnForms)
{
    // Rows are filled by position and may stop early, leaving the switches false and the error
    // empty. A row that expects an error must therefore spell out the three switches first.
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
        // Brackets around each argument make an empty one visible in a failure message, as [].
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        CommandLine got = ParseCommandLine(c.args, "/home/me");
        EXPECT_EQ(got.action, c.action) << label;
        EXPECT_EQ(got.error, c.error) << label;
        // Files and switches are compared only for lines that run. The row with a.orv before -h
        // lists no files for that reason, and says nothing about what the parser leaves there.
        if (c.action != Action::Run)
            continue;
        EXPECT_EQ(got.files, c.files) << label;
        EXPECT_EQ(got.installPass, c.install) << label;
        EXPECT_EQ(got.embedding, c.embedding) << label;
        EXPECT_EQ(got.automation, c.automation) << label;
    }
}

// What a line asks of the running program, in the form handed over to it.
TEST(CommandLineTest, OpeningAndPrintingBecomeTheCommandsHandedOver)
{
    // The rows fix the quoting and the order of commands. A quote inside a name is doubled, and /P
    // turns names on both sides of it into print commands. /pt takes the next four words, so b.orv
    // after them is a plain file, and its open command comes before the printto. The port may be
    // empty, but an empty file name is refused.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> commands;
        const char* error = "";
    } cases[] = {
        {{"a.orv", "/srv/b \"x\".orv"}, {"[open(\"/home/me/a.orv\")]", "[open(\"/srv/b \"\"x\"\".orv\")]"}},
        {{"a.orv", "/P", "b.orv"}, {"[print(\"/home/me/a.orv\")]", "[print(\"/home/me/b.orv\")]"}},
        {{"/pt", "a.orv", "Office Laser", "CUPS", "laser", "b.orv"},
         {"[open(\"/home/me/b.orv\")]", "[printto(\"/home/me/a.orv\",\"Office Laser\",\"CUPS\",\"laser\")]"}},
        {{"/pt", "a.orv", "print to PDF file", "PDFFILE", ""},
         {"[printto(\"/home/me/a.orv\",\"print to PDF file\",\"PDFFILE\",\"\")]"}},
        {{"/pt", "a.orv", "Office Laser", "CUPS"}, {}, "'/pt' wants a file, a printer, its driver and its port"},
        {{"/pt", "", "Office Laser", "CUPS", "laser"}, {}, "'/pt' wants a file, a printer, its driver and its port"},
        {{"--", "/p", "/pt"}, {"[open(\"/p\")]", "[open(\"/pt\")]"}},  // file names after "--"
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        CommandLine got = ParseCommandLine(c.args, "/home/me");
        EXPECT_EQ(got.error, c.error) << label;
        // The expected action is derived from the row: any error text means Error, otherwise Run.
        EXPECT_EQ(got.action, *c.error ? Action::Error : Action::Run) << label;
        if (got.action == Action::Run) {
            EXPECT_EQ(ShellCommands(got), c.commands) << label;
        }
    }
}

}  // namespace
