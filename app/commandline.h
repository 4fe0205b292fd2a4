// The program's command line: the Linux options (--help, --version) beside the
// program's own forms (file names to open, the install pass "/I", printing with "/p" and
// "/pt", OLE's "Embedding" and "Automation").
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::string error;               // for Action::Error: what was wrong
    bool installPass = false;        // "/I" or any word that begins with it, either case
    bool embedding = false;          // "-Embedding" or "/Embedding", either case
    bool automation = false;         // "-Automation" or "/Automation", either case
    std::vector<std::string> files;  // absolute host paths, or DOS paths with a drive
    bool print = false;              // "/p", either case: the files are printed, not opened
    struct PrintTo {
        std::string file, printer, driver, port;
    };
    std::vector<PrintTo> printTo;  // "/pt FILE PRINTER DRIVER PORT", either case
};

// What the line asks of the running program, as the commands handed over to it: the
// files opened (or printed), then each print on a named printer.
std::vector<std::string> ShellCommands(const CommandLine& line);

// Reads the arguments after the program's name; relative file names are taken from cwd.
// "--" ends the options, so later words are file names even when they begin with '-'.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd);

// The texts --help and --version print, and the line an error ends with.
std::string UsageText(const std::string& program);
std::string VersionText(const std::string& program);
