// What a graphic record asks of the program's cache of slow-volume graphics: before it
// reads a graphic's file it asks for a cached copy, afterwards it offers the file. Names
// are file references (or paths); -14 means the file may not be cached, -1 that there is
// no cache. The application installs its cache; until then there is none.
#pragma once

#include "storage/errorcode.h"

class CStorageFile;

class CGraphicCacheBase {
public:
    virtual ~CGraphicCacheBase() = default;
    // Adds a copy of the named file's bytes.
    virtual ERRORCODE Insert(const char* reference) = 0;
    // Opens the cached copy into file (a storage file without a name): 0, or -20 when it is
    // not cached.
    virtual ERRORCODE Lookup(const char* reference, CStorageFile* file) = 0;
};

CGraphicCacheBase* GetProgramGraphicCache();
void SetProgramGraphicCache(CGraphicCacheBase* cache);
