/*
 * Turns the program's arguments into a CommandLine and that into the commands for the running
 * program. ParseCommandLine reads the words from left to right and makes file names absolute
 * against the caller's directory, because the program that receives them may run in another one.
 * ShellCommands then packs the files and the printer jobs as command strings. The usage and
 * version texts are built here as well.
 */
#include "app/commandline.h"

#include "platform/user/singleinstance.h"

#include <cctype>
#include <filesystem>

#ifndef ORV_VERSION
// Must be a quoted string, since VersionText joins it to the literals around it.
#define ORV_VERSION "0"
#endif

namespace {

bool EqualNoCase(const std::string& a, const char* b)
{
    // Both texts must end together, so "/p" does not match "/pt". The casts are needed because
    // tolower is undefined for negative char values.
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// A DOS path with a drive ("C:\ORV\A.ORV") already names one place.
bool HasDrive(const std::string& s)
{
    // The separator is required: "C:A.ORV" does not count and is treated as a relative host name.
    return s.size() >= 3 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' &&
           (s[2] == '\\' || s[2] == '/');
}

// The install switch is any word that begins with "/I"; a host path that happens to
// begin so ("/image/a.orv") is a file name: it has a second slash.
bool IsInstallSwitch(const std::string& s)
{
    return s.size() >= 2 && s[0] == '/' && (s[1] == 'I' || s[1] == 'i') && s.find('/', 1) == std::string::npos;
}

// Works on the text alone, so the file need not exist and links are not followed: "a/../b.orv"
// under "/home" becomes "/home/b.orv".
std::string Absolute(const std::string& name, const std::string& cwd)
{
    if (HasDrive(name))
        return name;
    std::filesystem::path p(name);
    if (p.is_relative())
        p = std::filesystem::path(cwd) / p;
    return p.lexically_normal().string();
}

}  // namespace

// Help, version and error end the reading at once; the words after them are not looked at, while
// what was set before them stays in the result.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd)
{
    CommandLine out;
    bool options = true;
    size_t skip = 0;  // the words an option took
    for (const std::string& a : args) {
        if (skip) {
            --skip;
            continue;
        }
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && (a == "--help" || a == "-h")) {
            out.action = CommandLine::Action::Help;
            return out;
        }
        if (options && (a == "--version" || a == "-V")) {
            out.action = CommandLine::Action::Version;
            return out;
        }
        if (options && (EqualNoCase(a, "-Embedding") || EqualNoCase(a, "/Embedding"))) {
            out.embedding = true;
            continue;
        }
        if (options && (EqualNoCase(a, "-Automation") || EqualNoCase(a, "/Automation"))) {
            out.automation = true;
            continue;
        }
        if (options && IsInstallSwitch(a)) {
            out.installPass = true;
            continue;
        }
        if (options && EqualNoCase(a, "/p")) {
            out.print = true;
            continue;
        }
        if (options && EqualNoCase(a, "/pt")) {
            // The word's index comes from its address, which works only while the loop takes the
            // words by reference.
            size_t at = static_cast<size_t>(&a - args.data());
            // Four words must follow: with "/pt" at index 0 the line needs at least five. The file
            // and the printer may not be empty, but the driver and the port may.
            if (at + 4 >= args.size() || args[at + 1].empty() || args[at + 2].empty()) {
                out.action = CommandLine::Action::Error;
                out.error = "'/pt' wants a file, a printer, its driver and its port";
                return out;
            }
            out.printTo.push_back({Absolute(args[at + 1], cwd), args[at + 2], args[at + 3], args[at + 4]});
            skip = 4;
            continue;
        }
        // A lone "-" passes as a file name. Unknown words that begin with "/" are not refused
        // either, since host paths begin that way.
        if (options && a.size() > 1 && a[0] == '-') {
            out.action = CommandLine::Action::Error;
            out.error = "unknown option '" + a + "'";
            return out;
        }
        if (a.empty()) {
            out.action = CommandLine::Action::Error;
            out.error = "an empty file name";
            return out;
        }
        out.files.push_back(Absolute(a, cwd));
    }
    return out;
}

std::vector<std::string> ShellCommands(const CommandLine& line)
{
    std::vector<std::string> commands;
    // The print flag is looked at after the whole line was read, so "/p" holds for the files named
    // before it too.
    for (const std::string& file : line.files)
        commands.push_back(SingleInstance::Command(line.print ? "print" : "open", {file}));
    for (const CommandLine::PrintTo& p : line.printTo)
        commands.push_back(SingleInstance::Command("printto", {p.file, p.printer, p.driver, p.port}));
    return commands;
}

std::string UsageText(const std::string& program)
{
    return "Usage: " + program +
           " [OPTION]... [FILE]...\n"
           "Opens the files in the running " +
           program +
           ", or starts it.\n"
           "\n"
           "  -h, --help       show this help and end\n"
           "  -V, --version    show the version and end\n"
           "  /I               the install pass (renames the art files)\n"
           "  /p               print the files instead of opening them\n"
           "  /pt FILE PRINTER DRIVER PORT\n"
           "                   print the file on the printer\n"
           "  -Embedding, -Automation\n"
           "                   started by another program to serve an object\n"
           "  --               every later word is a file name\n"
           "\n"
           "Environment: ORV_DISPLAY (auto, headless or sdl), ORV_SCREEN_SIZE (WIDTHxHEIGHT).\n";
}

std::string VersionText(const std::string& program) { return program + " " ORV_VERSION "\n"; }
