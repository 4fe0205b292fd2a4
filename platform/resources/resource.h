// Threads: one thread only; the loaded bundles and the current library are not locked.
// The old resource calls over resource bundles (bundle.h): opening a resource library
// by its old name, finding, loading and locking resources, and LoadString.
//
// A bundle is looked for, by the file name the table in resource.cpp gives for the
// old library name, in: each directory of ORV_RESOURCE_DIR (colon-separated), the
// program binary's directory and its "resources" subdirectory, then the build's
// resource output directory.
#pragma once

#include "platform/base/windef.h"

#include <cstdint>
#include <string>

// A resource name or type: a pointer, or an ordinal in a pointer whose value is
// below 0x10000.
inline LPCSTR MAKEINTRESOURCE(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// Opens the bundle standing in for a resource library ("orvres.dll"; a directory part
// is ignored, case does not matter; a name ending in ".res" is a bundle file name).
// Opening the same library again answers the same handle and counts one more use.
// A null handle on failure (below 32, as the old callers test).
HINSTANCE LoadResourceLibrary(LPCSTR libraryName);
// Opens a bundle file by its path; same counting by path.
HINSTANCE LoadResourceBundleFile(const std::string& path);
// Drops one use; the last one closes the bundle and its resource handles.
void FreeResourceLibrary(HINSTANCE module);
// Why the last open failed (for logs and tests).
std::string LastResourceLibraryError();
// A number that names this opening of the bundle and no other: handles of a closed bundle
// are given to the next one, so caches of decoded resources key on this. 0 when not open.
DWORD ResourceLibraryOpening(HINSTANCE module);

// Names are matched without regard to case; "#123" names ordinal 123.
HRSRC FindResource(HINSTANCE module, LPCSTR name, LPCSTR type);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
// The same handle for the same resource while it stays loaded; each call counts a use.
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
// The resource's bytes, valid while the bundle is open; null for a bad handle.
void* LockResource(HGLOBAL loaded);
// TRUE while locks remain.
BOOL UnlockResource(HGLOBAL loaded);
// FALSE when the resource was freed (the old meaning), TRUE for a bad handle.
BOOL FreeResource(HGLOBAL loaded);

// Copies string `id` into `buffer`, cut to bufferSize - 1 bytes and zero-terminated;
// answers the bytes copied, 0 when the string is missing (buffer then holds "").
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int bufferSize);
