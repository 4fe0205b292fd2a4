// The send-files library the program loads by name ("FTP16.DLL") with its one entry point
// SEND_FILES: a plug-in, a shared object whose C entry point `send_files` sends every file of
// a folder somewhere and reports its progress. Which plug-in is a setting ([SendFiles]
// Plugin in "SENDFILES.INI" of the settings folder); by default the one installed with the
// program, which uploads over libcurl to the address its own setting names ([SendFiles]
// Address in the same file: nothing is sent without one). "WINSOCK.DLL", whose presence the
// program tests before it offers to send, is a stand-in without entry points.
// Threads: one thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orv::sendfiles {

// The entry point: (folder, progress callback, its data) -> 0 when everything was sent.
// The callback hears a stage from 0 to 100 as the files go.
using ProgressProc = void (*)(int16_t stage, void* data);
using SendFilesProc = int16_t (*)(const char* folder, ProgressProc progress, void* data);

// The plug-in's results (a plug-in may answer others; anything but 0 is a failure).
inline constexpr int16_t kSent = 0, kNoAddress = 1, kNoFolder = 2, kTransferFailed = 3, kBadAddress = 4;

inline constexpr const char* kLibraryName = "FTP16.DLL";
inline constexpr const char* kSettingsFile = "SENDFILES.INI";
// The default plug-in's file name, beside the program or in <prefix>/lib/orv.
inline constexpr const char* kDefaultPlugin = "orv-sendfiles.so";

// The plug-in's path: the setting, else the default one where it is installed.
std::string PluginPath();
// Registers "FTP16.DLL" as the plug-in of PluginPath() and "WINSOCK.DLL".
void RegisterSendFilesLibrary();

}  // namespace orv::sendfiles
