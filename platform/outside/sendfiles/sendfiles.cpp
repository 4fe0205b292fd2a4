/*
 * Chooses the shared object that does the sending and registers it under the library name the
 * program loads. The path is worked out once, at registration, so a later change of the setting
 * has no effect until registration runs again.
 */
#include "platform/outside/sendfiles/sendfiles.h"

#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orv::sendfiles {

namespace {

// The running program's folder (host path), empty when unknown.
std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

std::string PluginPath()
{
    char configured[1024] = {};
    GetPrivateProfileString("SendFiles", "Plugin", "", configured, sizeof configured, kSettingsFile);
    if (configured[0])
        return configured;
    const std::string folder = ProgramFolder();
    // The folder of the program is tried before the installed library folder. If neither file is
    // readable, the path beside the program is returned anyway, so the result does not prove that
    // the file exists.
    for (const std::string& candidate : {folder + "/" + kDefaultPlugin, folder + "/../lib/orv/" + kDefaultPlugin})
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    return folder + "/" + kDefaultPlugin;
}

void RegisterSendFilesLibrary()
{
    RegisterPluginModule(kLibraryName, PluginPath());
    RegisterBuiltinModule("WINSOCK.DLL", {});
}

}  // namespace orv::sendfiles
