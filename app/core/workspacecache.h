// The CD graphics cache: copies of pictures and font files that lie on CD-ROM, removable
// or home volumes or in content collections, kept in one workspace file on the hard disk
// ([Workspace] File, bounded by [Workspace] Size). Only such files smaller than a third
// of the size are cached; files on the hard disk never are. Storing, finding and emptying
// when full are the graphic cache database's.
#pragma once

#include "storage/graphiccache.h"
#include "storage/graphiccachebase.h"

class CAppProfile;
class CPathManager;
class CStorageFile;

// The graphic cache database whose emptying first lets the glyph rasteriser close its
// current font, whose file may be read from the cache.
class CWorkspaceCacheDatabase : public CGraphicCacheDatabase {
public:
    using CGraphicCacheDatabase::CGraphicCacheDatabase;
    ERRORCODE RemoveAll() override;
};

// Font services the cache calls (the font engine installs them; none until then).
using FontCacheNotify = void (*)();
void SetFontCacheNotifications(FontCacheNotify closeCurrentFont, FontCacheNotify flushFontCaches);

class CGraphicCache : public CGraphicCacheBase {
public:
    static constexpr int16_t kGraphicKind = 1;
    static constexpr int16_t kFontKind = 0;

    // Null services: the program-wide path manager and settings.
    explicit CGraphicCache(CPathManager* paths = nullptr, const CAppProfile* profile = nullptr);
    ~CGraphicCache() override;
    CGraphicCache(const CGraphicCache&) = delete;
    CGraphicCache& operator=(const CGraphicCache&) = delete;

    // Opens the workspace file exclusively, or makes a new one when it is missing or
    // damaged; -5 (no access) leaves the program without a cache.
    ERRORCODE Open(const char* path, LONG maxSize);
    ERRORCODE Close();
    ERRORCODE Flush(BOOL release);
    BOOL IsOpen() const { return m_database != nullptr; }

    ERRORCODE Insert(const char* reference) override;
    ERRORCODE Lookup(const char* reference, CStorageFile* file) override;
    BOOL IsCacheable(const char* virtualPath) override;
    ERRORCODE AddFile(const char* reference) override;
    ERRORCODE OpenCachedFile(const char* reference, CStorageFile* file) override;
    // A new limit; the cache is emptied when the file already reaches it, and closed when
    // that fails.
    ERRORCODE SetMaxSize(LONG size);
    LONG GetMaxSize() const { return m_maxSize; }
    LONG GetCacheFileSize();
    // The workspace file's path as the path manager resolves it; empty while closed.
    CString GetResolvedFilePath();

private:
    CPathManager& Paths();
    void RereadWorkspaceSize();

    CPathManager* m_paths;
    const CAppProfile* m_profile;
    CStorageFile* m_file = nullptr;
    CWorkspaceCacheDatabase* m_database = nullptr;
    LONG m_maxSize = 0;
};
