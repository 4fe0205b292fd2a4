// Strings of the resource library by id, through the application's string cache.
#pragma once

#include "platform/base/windef.h"
#include "platform/framework/cstring.h"

class CStringCache;

// The program-wide cache of resource strings. Start-up binds it to the resource library
// (SetModule with the library's handle) once the library is open.
CStringCache& GetResourceStringCache();

// The string `id` from the cache (loaded into it on first use); when the library has no
// such string, or anything fails, "(Can't load resource string: <id>)". Never throws.
CString& LoadResourceString(UINT id, CString& text);
