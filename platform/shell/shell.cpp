// ShellExecute and FindExecutable over argument vectors, the database's own types and
// the desktop's default handlers.
#include "platform/shell/shellapi.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/dosfs.h"
#include "platform/kernel/process.h"
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The caller's thread blocks while a helper is waited for. FindExecutable passes this limit to two
// queries in a row, so it can take about twice as long.
constexpr int kHandlerWaitMs = 5000;
// FindExecutable is not told the size of the caller's buffer, so it takes this as the size: 259
// characters and the terminating zero.
constexpr size_t kResultSize = 260;

// A colon at index 0 or 1 is not a scheme, which keeps "C:\A.TXT" a path, while "mailto:x" has its
// colon at 6. A scheme outside the list is handled as a file name.
bool IsAddress(const std::string& file)
{
    size_t colon = file.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    std::string scheme = AnsiLowerString(file.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto" || scheme == "file";
}

// A drive letter alone is enough: "C:A.TXT" counts as absolute, so no directory is put before it.
bool IsAbsolute(const std::string& p)
{
    return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// The file joined to the directory when it is relative.
std::string Locate(const std::string& file, LPCSTR directory)
{
    if (!directory || !*directory || IsAbsolute(file))
        return file;
    std::string dir = directory;
    // The joint follows the directory's own style: "/home/a" gets '/', "C:\DOCS" gets a backslash.
    // One that already ends in either separator gets no second one.
    char sep = dir[0] == '/' ? '/' : '\\';
    if (dir.back() != '\\' && dir.back() != '/')
        dir += sep;
    return dir + file;
}

// The regular-file test is needed because directories usually carry the execute bit too, where it
// means permission to search.
bool IsExecutable(const std::string& host)
{
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// SE_OK with the host path of an existing file, or why there is none.
UINT Find(const std::string& path, std::string& host)
{
    host = DosPathToHost(path);
    if (host.empty())
        return SE_ERR_PNF;
    struct stat st {};
    // Something that exists but is no regular file, such as a directory, ends the search here; the
    // extension fallback below is for missing names only.
    if (::stat(host.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? SE_OK : SE_ERR_ACCESSDENIED;
    // A program named with its old extension may stand in under its bare name.
    std::string upper = AnsiUpperString(path);
    // With no EDIT.EXE on disk, "C:\APPS\EDIT.EXE" is tried as "C:\APPS\EDIT" and accepted only if
    // that is executable. The upper-case copy serves the comparison alone; the path keeps its own
    // case.
    for (const char* ext : {".EXE", ".COM"}) {
        if (upper.size() > 4 && upper.ends_with(ext)) {
            std::string bare = DosPathToHost(path.substr(0, path.size() - 4));
            if (!bare.empty() && IsExecutable(bare)) {
                host = bare;
                return SE_OK;
            }
        }
    }
    // Tells a missing file from a missing folder: for "/a/b/c.txt" the folder "/a/b/" is tested.
    // Without a slash, npos + 1 wraps to 0, the parent is empty and the answer is SE_ERR_PNF.
    std::string parent = host.substr(0, host.find_last_of('/') + 1);
    return (!parent.empty() && ::stat(parent.c_str(), &st) == 0) ? SE_ERR_FNF : SE_ERR_PNF;
}

// The database's open command of the file's type, "" when it has none.
std::string RegisteredCommand(const std::string& path)
{
    // Separators are searched for along with the dot so that a dot in a folder name is not taken
    // for an extension: "C:\MY.DIR\README" stops at the last backslash and has no type.
    size_t dot = path.find_last_of(".\\/");
    if (dot == std::string::npos || path[dot] != '.')
        return {};
    char type[256] = {};
    LONG size = sizeof type;
    // The lookup takes two steps: the extension with its dot (".txt") gives a type name, and that
    // type's shell\open\command key gives the command.
    if (RegQueryValue(HKEY_CLASSES_ROOT, path.substr(dot).c_str(), type, &size) != ERROR_SUCCESS || !*type)
        return {};
    char command[1024] = {};
    // The first query overwrote size with the length it returned, so the capacity must be set
    // again.
    size = sizeof command;
    std::string key = std::string(type) + "\\shell\\open\\command";
    if (RegQueryValue(HKEY_CLASSES_ROOT, key.c_str(), command, &size) != ERROR_SUCCESS)
        return {};
    return command;
}

// Starts a desktop helper and gives it a moment to say it found no handler.
UINT RunHelper(const std::vector<std::string>& args)
{
    UINT started = SpawnProgram(args);
    if (started < 32)
        return SE_ERR_NOASSOC;
    // Must directly follow the spawn, since it asks for the last process spawned. A helper still
    // running when the wait ends counts as a success, as it has reported no failure.
    int status = WaitForProcess(GetLastSpawnedProcess(), kHandlerWaitMs);
    return status == 0 || status == kProcessRunning ? SE_OK : SE_ERR_NOASSOC;
}

// Removes the line end that command output carries. Only the end is trimmed; leading blanks stay.
std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// The first word of a command (quotes allowed).
std::string ProgramOf(const std::string& command)
{
    std::vector<std::string> words = SplitCommandLine(command);
    return words.empty() ? std::string() : words.front();
}

// The program of a desktop entry's Exec line, found along $PATH when it has no directory.
std::string DesktopEntryProgram(const std::string& id)
{
    // The id is used as a bare file name under "applications/", so one with a slash is refused.
    if (id.empty() || id.find('/') != std::string::npos)
        return {};
    std::vector<std::string> dirs;
    // The user's own directory goes first so that its entries win over the system's. A relative
    // XDG_DATA_HOME is ignored in favour of $HOME.
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/')
        dirs.emplace_back(d);
    else if (const char* h = std::getenv("HOME"); h && *h)
        dirs.push_back(std::string(h) + "/.local/share");
    std::string list = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "/usr/local/share:/usr/share";
    // For "/usr/local/share:/usr/share" the pieces start at 0 and 17; the last sets start to 28,
    // past the size of 27, and ends the loop. Empty pieces are skipped.
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            dirs.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& d : dirs) {
        // A missing file needs no test: the first getline fails and the next directory is tried.
        std::ifstream in(d + "/applications/" + id);
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            // Other groups, such as desktop actions, may have Exec lines of their own; only the
            // main group's counts.
            if (!line.empty() && line[0] == '[')
                inEntry = line == "[Desktop Entry]";
            else if (inEntry && line.rfind("Exec=", 0) == 0) {
                // Only the first word is kept, which drops options and field codes such as %f.
                std::string program = ProgramOf(line.substr(5));
                if (program.empty())
                    return {};
                if (program[0] == '/')
                    return program;
                const char* path = std::getenv("PATH");
                std::string p = path ? path : "";
                for (size_t start = 0; start <= p.size();) {
                    size_t end = p.find(':', start);
                    if (end == std::string::npos)
                        end = p.size();
                    std::string candidate = p.substr(start, end - start) + "/" + program;
                    // The length test is needed besides the '/' test: an empty $PATH piece would
                    // make "/program", which looks absolute. Relative pieces are skipped.
                    if (end > start && candidate[0] == '/' && IsExecutable(candidate))
                        return candidate;
                    start = end + 1;
                }
                // The first Exec line found decides, even when its program is not; later
                // directories are not asked.
                return {};
            }
        }
    }
    return {};
}

}  // namespace

// Tries in turn an address, a program, the database's command and the desktop's handler. The
// result is a status number carried in a handle, with the SE_ERR codes for failures. The window
// and show arguments are unused, and parameters reach only a program started directly.
HINSTANCE ShellExecute(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int)
{
    if (!file || !*file)
        return HINSTANCE(static_cast<uint16_t>(SE_ERR_FNF));
    if (operation && *operation && lstrcmpi(operation, "open") != 0)
        return HINSTANCE(static_cast<uint16_t>(SE_ERR_NOASSOC));
    std::string name = file;
    // Comes before Locate, which would otherwise join the directory to the address.
    if (IsAddress(name))
        return HINSTANCE(static_cast<uint16_t>(RunHelper({"xdg-open", name})));

    std::string path = Locate(name, directory), host;
    if (UINT found = Find(path, host); found != SE_OK)
        return HINSTANCE(static_cast<uint16_t>(found));
    SpawnOptions options;
    if (directory && *directory)
        options.workingDirectory = directory;
    if (IsExecutable(host)) {
        // Built from host, not from the name asked for, because Find may have settled on the bare
        // name without ".EXE".
        std::vector<std::string> args = {HostPathToDos(host)};
        for (std::string& a : SplitCommandLine(parameters ? parameters : ""))
            args.push_back(std::move(a));
        return HINSTANCE(static_cast<uint16_t>(SpawnProgram(args, options)));
    }
    std::string command = RegisteredCommand(path);
    if (!command.empty()) {
        std::string dosPath = HostPathToDos(host);
        // The path is put in before the command is split, so quotes around %1 in the command keep
        // a path with spaces in one argument. A command without %1 gets the quoted path at its
        // end.
        size_t at = command.find("%1");
        if (at != std::string::npos)
            command.replace(at, 2, dosPath);
        else
            command += " \"" + dosPath + "\"";
        // A failed start is reported as a fault of the association, not with the spawn's own code,
        // since the document itself was found.
        UINT r = SpawnProgram(SplitCommandLine(command), options);
        return HINSTANCE(static_cast<uint16_t>(r >= 32 ? SE_OK : SE_ERR_ASSOCINCOMPLETE));
    }
    return HINSTANCE(static_cast<uint16_t>(RunHelper({"xdg-open", host})));
}

// Follows the same order as ShellExecute for files but starts neither the program nor the
// document. The result is emptied first, so it holds "" after a failure.
HINSTANCE FindExecutable(LPCSTR file, LPCSTR directory, LPSTR result)
{
    if (result)
        *result = 0;
    if (!file || !*file || !result)
        return HINSTANCE(static_cast<uint16_t>(SE_ERR_FNF));
    std::string path = Locate(file, directory), host;
    if (UINT found = Find(path, host); found != SE_OK)
        return HINSTANCE(static_cast<uint16_t>(found));
    std::string program;
    if (IsExecutable(host)) {
        program = HostPathToDos(host);
    } else if (std::string command = RegisteredCommand(path); !command.empty()) {
        program = ProgramOf(command);
    } else {
        std::string mime, id;
        // The first query gives the file's MIME type, the second the id of that type's default
        // desktop entry. The && chain stops the second from running on an empty type.
        if (RunProgramForOutput({"xdg-mime", "query", "filetype", host}, mime, kHandlerWaitMs) == 0 &&
            !Trimmed(mime).empty() &&
            RunProgramForOutput({"xdg-mime", "query", "default", Trimmed(mime)}, id, kHandlerWaitMs) == 0)
            program = DesktopEntryProgram(Trimmed(id));
        // DesktopEntryProgram answers a host path, while the caller expects a DOS one.
        if (!program.empty())
            program = HostPathToDos(program);
    }
    // The test is >= because the zero needs a place as well: 259 characters fit, 260 do not.
    if (program.empty() || program.size() >= kResultSize)
        return HINSTANCE(static_cast<uint16_t>(SE_ERR_NOASSOC));
    std::memcpy(result, program.c_str(), program.size() + 1);
    return HINSTANCE(static_cast<uint16_t>(SE_OK));
}
