// Threads: one thread only (the string cache is not locked).
// Strings of the resource library by id, through the application's string cache.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CStringCache;

// Makes `module` the program's resource library for strings: binds the string cache to
// it (a different module empties the cache) and lets CString::LoadString read from it.
// Start-up calls it once the library is open; a null handle unbinds both.
void SetResourceLibrary(HINSTANCE module);
HINSTANCE GetResourceLibrary();

// The program-wide cache of resource strings.
CStringCache& GetResourceStringCache();

// The string `id` from the cache (loaded into it on first use); when the library has no
// such string, or anything fails, "(Can't load resource string: <id>)". Never throws.
// With the program's product texts set, their codes are replaced in it.
CString& LoadResourceString(UINT id, CString& text);
// The same without the product texts.
CString& LoadRawResourceString(UINT id, CString& text);
