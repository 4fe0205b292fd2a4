// The registration database: a tree of keys under HKEY_CLASSES_ROOT, each with an
// optional text value, kept in one file of the layer ($XDG_CONFIG_HOME/orv/registry.dat,
// or the file SetRegistryFile names). Key names are matched without regard to case and
// keep the case they were made with. Every change is written through at once to a new
// file that then replaces the old one (platform/kernel/replacefile.h).
//
// Several programs share the file: each change takes a lock (a file beside the database,
// "registry.dat.lock"), reads the file as it is then, makes its change there and writes it,
// so that no program's keys are lost to another's; every call reads the file again when
// another program has replaced it since.
//
// A damaged file is never overwritten: every call answers ERROR_BADDB until the file is
// mended or another file is chosen.
//
// File layout (little-endian): "ORVREG" and a 16-bit version (1); a 32-bit key count;
// per key its full path (16-bit length, CP1252 bytes, names joined by '\'), a flag byte
// (1 = has a value) and, with the flag, the value (32-bit length, bytes); last the
// CRC-32 of everything before it.
// Threads: one thread only; between programs the file is locked for each change.
#pragma once

#include "platform/base/windef.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

ORV_DECLARE_HANDLE(HKEY);
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY(1);

inline constexpr LONG ERROR_SUCCESS = 0, ERROR_BADDB = 1, ERROR_BADKEY = 2, ERROR_CANTOPEN = 3, ERROR_CANTREAD = 4,
                      ERROR_CANTWRITE = 5, ERROR_OUTOFMEMORY = 6, ERROR_INVALID_PARAMETER = 7, ERROR_ACCESS_DENIED = 8,
                      ERROR_MORE_DATA = 234;
inline constexpr DWORD REG_SZ = 1;

// Opens an existing key (ERROR_BADKEY when there is none); an empty or null sub key
// opens `key` again.
LONG RegOpenKey(HKEY key, LPCSTR subKey, HKEY* result);
// Opens the key, making it and every missing level first.
LONG RegCreateKey(HKEY key, LPCSTR subKey, HKEY* result);
LONG RegCloseKey(HKEY key);
// Removes the key with everything below it.
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
// Sets the value of the sub key (made when missing); type must be REG_SZ.
LONG RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size);
// Copies the value (cut to *size - 1 bytes and a zero); *size gets the bytes the whole
// value needs with its zero. A key without a value answers "". ERROR_MORE_DATA when
// the buffer was too small.
LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, LONG* size);
// The name of the index-th sub key in the order they were made; ERROR_BADKEY past the end.
LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size);

namespace orv::registry {

// Chooses the file (empty: the default one); drops open keys and what was loaded.
void SetRegistryFile(const std::string& hostPath);
std::string RegistryFile();

// The file reader on its own (used by the fuzz entry point): true when the bytes hold
// a well-formed database; `keys` gets its (path, has value, value) entries.
struct StoredKey {
    std::string path;
    bool hasValue = false;
    std::string value;
};
bool ParseRegistry(std::span<const uint8_t> bytes, std::vector<StoredKey>& keys);
std::vector<uint8_t> SerializeRegistry(const std::vector<StoredKey>& keys);

// A document type the program opens, and the program itself, as the desktop sees them.
struct DocumentType {
    std::string extension;  // ".orp"
    std::string typeId;     // the registry's type id, "Orv.Project"
    std::string typeName;   // shown to people, "Orv Project"
    std::string mimeType;   // "application/x-orv-project"
};
struct ShellApplication {
    std::string desktopId;  // file stem of the desktop entry and of the MIME package
    std::string name;
    std::string executable;  // host path of the program
    std::string icon;        // icon name or absolute path; may be empty
};

// Registers the types: in the database the extension's key names the type id, the type
// id's key holds the type name and shell\open\command the program with "%1"; on the
// desktop a freedesktop MIME package ($XDG_DATA_HOME/mime/packages/<id>.xml, the MIME
// database then refreshed with update-mime-database when it is installed) and a
// desktop entry ($XDG_DATA_HOME/applications/<id>.desktop) that opens the types.
// Answers ERROR_SUCCESS, a registry error, or ERROR_CANTWRITE when a desktop file could
// not be written. Names with characters a desktop entry cannot hold are refused
// (ERROR_INVALID_PARAMETER) before anything is written.
LONG RegisterShellFileTypes(const ShellApplication& app, const std::vector<DocumentType>& types);

}  // namespace orv::registry
