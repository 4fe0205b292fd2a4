// Help by context id: the help file maps ids to local HTML pages opened with xdg-open.
#include "platform/shell/shellapi.h"

#include "platform/kernel/dosfs.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"

#include <string>

namespace {

// Starts a desktop helper; TRUE unless it could not start or said it failed at once.
BOOL Open(const std::vector<std::string>& args)
{
    if (SpawnProgram(args) < 32)
        return FALSE;
    int status = WaitForProcess(GetLastSpawnedProcess(), 5000);
    return status == 0 || status == kProcessRunning;
}

}  // namespace

BOOL WinHelp(HWND, LPCSTR helpFile, UINT command, DWORD data)
{
    if (command == HELP_QUIT)
        return TRUE;
    if (!helpFile || !*helpFile)
        return FALSE;
    WORD attributes = 0;
    if (_dos_getfileattr(helpFile, &attributes) != 0 || (attributes & _A_SUBDIR))
        return FALSE;
    char page[260] = {};
    if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) {
        std::string key = std::to_string(data);
        GetPrivateProfileString("Context", key.c_str(), "", page, sizeof page, helpFile);
    } else if (command == HELP_HELPONHELP) {
        GetPrivateProfileString("Pages", "Using", "", page, sizeof page, helpFile);
    }
    if (!*page)
        GetPrivateProfileString("Pages", "Index", "", page, sizeof page, helpFile);
    std::string name = page;
    // Pages live beside the help file; a name may not climb out of its folder.
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '\\' || name[0] == '/' ||
        name.find(':') != std::string::npos)
        return FALSE;
    std::string file = helpFile;
    std::string path = file.substr(0, file.find_last_of("\\/:") + 1) + name;
    std::string host = DosPathToHost(path);
    if (host.empty() || _dos_getfileattr(path.c_str(), &attributes) != 0 || (attributes & _A_SUBDIR))
        return FALSE;
    return Open({"xdg-open", host});
}

namespace orv::shell {

BOOL SendFileByMail(LPCSTR file, LPCSTR subject)
{
    if (!file || !*file)
        return FALSE;
    WORD attributes = 0;
    if (_dos_getfileattr(file, &attributes) != 0 || (attributes & _A_SUBDIR))
        return FALSE;
    std::vector<std::string> args = {"xdg-email", "--attach", DosPathToHost(file)};
    if (subject && *subject) {
        args.push_back("--subject");
        args.push_back(subject);
    }
    return Open(args);
}

}  // namespace orv::shell
