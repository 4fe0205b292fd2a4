// Modules: a registry of built-in stand-ins for the libraries the system loads by name
// ("ORVTT.DLL", "PCDLIB.DLL", "WFWNET.DRV", ...). Each stand-in registers its entry points
// by name and ordinal; LoadLibrary finds it by its file name without regard to case or
// directory (a name without an extension means ".DLL"). Resource libraries are opened
// through LoadResourceLibrary (platform/resources), not here.
#pragma once

#include "platform/base/windef.h"

#include <string>
#include <string_view>
#include <vector>

using FARPROC = void (*)();

struct BuiltinProc {
    const char* name;  // may be null for an entry reached by ordinal only
    WORD ordinal;      // 0 = none
    FARPROC proc;
};

// Registers (or replaces) the stand-in of a library file name such as "ORVTT.DLL".
void RegisterBuiltinModule(std::string_view fileName, std::vector<BuiltinProc> procs);
void UnregisterBuiltinModule(std::string_view fileName);
// Registers (or replaces) a plug-in: a shared object at hostPath that LoadLibrary of the
// file name opens (dlopen; a handle only when it opens) and the last FreeLibrary closes.
// GetProcAddress finds its C entry points by name, as written or in lower case.
void RegisterPluginModule(std::string_view fileName, std::string hostPath);
// Whether a stand-in is registered under the file name (matched as LoadLibrary matches it).
BOOL IsBuiltinModule(LPCSTR fileName);

// A handle >= 32 for a registered stand-in (each load counts a use), null otherwise.
HINSTANCE LoadLibrary(LPCSTR fileName);
// Drops one use; the last one unloads (the handle stops answering).
void FreeLibrary(HINSTANCE module);
// The handle of a loaded stand-in, null when not loaded.
HMODULE GetModuleHandle(LPCSTR moduleName);
int GetModuleUsage(HINSTANCE module);
// An entry point by name (matched without case), or by ordinal when the pointer's value
// is below 0x10000 (MAKEINTRESOURCE); null when the module has no such entry.
FARPROC GetProcAddress(HINSTANCE module, LPCSTR procName);
FARPROC GetProcAddressByOrdinal(HINSTANCE module, WORD ordinal);
