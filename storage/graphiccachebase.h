// What a graphic record asks of the program's cache of slow-volume graphics: before it
// reads a graphic's file it asks for a cached copy, afterwards it offers the file. Names
// are file references (or paths); -14 means the file may not be cached, -1 that there is
// no cache. The application installs its cache; until then there is none.
#pragma once

#include "platform/base/windef.h"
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

    // The same for other files the program reads from slow volumes (numbered font files),
    // under a key of their own. Whether the file may be cached; without a cache none may.
    virtual BOOL IsCacheable(const char* path) { return FALSE; }
    // Copies the file into the cache: 0, else an error (-1: no cache).
    virtual ERRORCODE AddFile(const char* path) { return -1; }
    // Opens the cached copy of the file on file: 0, else an error (-1: no cache).
    virtual ERRORCODE OpenCachedFile(const char* path, CStorageFile* file) { return -1; }
};

CGraphicCacheBase* GetProgramGraphicCache();
void SetProgramGraphicCache(CGraphicCacheBase* cache);
