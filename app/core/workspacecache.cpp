/*
 * Keeps copies of graphics and fonts in a single cache file, so that they need not be fetched
 * again from slow or removable sources. CGraphicCache owns a storage file and the database that
 * works on it; Open makes both, and the other calls return an error or an empty result while there
 * is no database. Graphics must pass IsCacheable and fonts are entered without that test; the two
 * are kept apart by their kind. The size limit comes from Open or SetMaxSize and is read again
 * from the profile before some of the calls.
 */
#include "app/core/workspacecache.h"

#include "app/core/appprofile.h"
#include "app/core/pathmanager.h"
#include "platform/framework/exceptions.h"
#include "platform/kernel/debugtrace.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/winuser.h"
#include "storage/storagefile.h"

#include <new>
#include <string>

namespace {

// Both hooks are optional; null means no call.
FontCacheNotify g_closeCurrentFont = nullptr;
FontCacheNotify g_flushFontCaches = nullptr;

// The reference's virtual part, or its real part when it has none.
std::string CacheName(const char* reference)
{
    // A reference holds its parts separated by line feeds: "V\nR" gives "V", "\nR" gives "R", and
    // a text without a line feed is taken whole. Insert and lookup both use this, so they agree on
    // the key.
    std::string text = reference ? reference : "";
    size_t first = text.find('\n');
    if (first == std::string::npos)
        return text;
    if (first > 0)
        return text.substr(0, first);
    return text.substr(text.rfind('\n') + 1);
}

// Shows the hourglass for the length of a scope; the destructor puts the old cursor back on every
// way out.
class WaitCursor {
public:
    WaitCursor() : m_old(SetCursor(LoadCursor(HINSTANCE(), IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_old); }

private:
    HCURSOR m_old;
};

}  // namespace

void SetFontCacheNotifications(FontCacheNotify closeCurrentFont, FontCacheNotify flushFontCaches)
{
    g_closeCurrentFont = closeCurrentFont;
    g_flushFontCaches = flushFontCaches;
}

ERRORCODE CWorkspaceCacheDatabase::RemoveAll()
{
    // The current font is closed before the entries are removed, not after.
    if (g_closeCurrentFont)
        g_closeCurrentFont();
    return CGraphicCacheDatabase::RemoveAll();
}

// Neither pointer is owned. Null selects the global path manager or profile at the time of use.
CGraphicCache::CGraphicCache(CPathManager* paths, const CAppProfile* profile) : m_paths(paths), m_profile(profile) {}

CGraphicCache::~CGraphicCache() { Close(); }

CPathManager& CGraphicCache::Paths() { return m_paths ? *m_paths : GetPathManager(); }

ERRORCODE CGraphicCache::Open(const char* path, LONG maxSize)
{
    // A cache that is still open is flushed and freed first, so Open may be called repeatedly.
    Close();
    m_maxSize = maxSize;
    m_file = new (std::nothrow) CStorageFile(path);
    if (!m_file)
        return ERRORCODE_OutOfMemory;
    m_database = new (std::nothrow) CWorkspaceCacheDatabase(m_file);
    if (!m_database) {
        Close();
        return ERRORCODE_OutOfMemory;
    }
    m_database->SetMaxSize(maxSize, FALSE);
    m_file->SetOpenMode(CStorageFile::DefaultMode);
    ERRORCODE result = m_database->Open(TRUE, TRUE);
    DebugTrace("Got error %d in exclusive open...\r\n", result);
    // No access, or another instance holding it: the file is kept as it is.
    if (result != ERRORCODE_None && result != ERRORCODE_Denied && result != ERRORCODE_Busy) {
        // A fresh database object over a file made anew.
        delete m_database;
        m_file->Close();
        m_database = new (std::nothrow) CWorkspaceCacheDatabase(m_file);
        if (!m_database) {
            Close();
            return ERRORCODE_OutOfMemory;
        }
        m_database->SetMaxSize(maxSize, FALSE);
        result = m_file->Create();
        if (result == ERRORCODE_None) {
            result = m_database->CreateNew(0);
            // A file without a valid new database in it is not left behind.
            if (result != ERRORCODE_None)
                m_file->Remove();
        }
        DebugTrace("Got error %d in create\r\n", result);
    }
    if (result != ERRORCODE_None) {
        // Closing must not write a half-made database back.
        delete m_database;
        // With the pointer null, Close skips the flush and only closes and frees the file.
        m_database = nullptr;
        Close();
    }
    return result;
}

ERRORCODE CGraphicCache::Close()
{
    if (m_database) {
        // A flush error is not passed on: the objects are freed in any case and Close returns
        // ERRORCODE_None.
        Flush(TRUE);
        delete m_database;
        m_database = nullptr;
    }
    if (m_file) {
        m_file->Close();
        delete m_file;
        m_file = nullptr;
    }
    return ERRORCODE_None;
}

ERRORCODE CGraphicCache::Flush(BOOL release)
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    // The database is closed before the flush; if closing fails, the flush is skipped and that
    // error returned.
    ERRORCODE error = m_database->Close();
    if (error != ERRORCODE_None) {
        DebugTrace("Got error %d flushing the CD cache.\n", error);
        return error;
    }
    return m_database->Flush(release);
}

BOOL CGraphicCache::IsCacheable(const char* virtualPath)
{
    if (!m_database)
        return FALSE;
    // One graphic may take less than a third of the cache: with a limit of 3000000 bytes, 999999
    // pass and 1000000 do not.
    LONG limit = m_database->GetMaxSize() / 3;
    int kind = CPathManager::GetMacroKind(virtualPath);
    try {
        // Only files on these kinds of volume, and the collection items below, are worth a copy;
        // other paths are refused.
        if (kind == pathkind::Home || kind == pathkind::Removable || kind == pathkind::CdRom) {
            char real[CPathManager::kPath];
            Paths().ResolvePath(virtualPath, real, FALSE, FALSE, nullptr);
            DosFileStatus status;
            if (DosGetFileStatus(real, status) != 0)
                return TRUE;  // the volume is not there: cacheable once it is
            return static_cast<int64_t>(status.size) < limit;
        }
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (kind == pathkind::Collection) {
        char key[CPathManager::kPath], name[CPathManager::kSide];
        if (Paths().ExpandMacro(virtualPath, key, name) != pathkind::Collection || !Paths().GetContent())
            return FALSE;
        DWORD size = 0;
        if (!Paths().GetContent()->GetItemStoredSize(name, key, &size))
            return FALSE;
        // Compared in 64 bits, because a DWORD size above the LONG range would turn negative and
        // pass.
        return static_cast<int64_t>(size) < limit;
    }
    return FALSE;
}

// Needs an open database; the callers test for it first. A failure or a size of 0 or less leaves
// the database's limit as it was, so the call that follows still goes ahead.
void CGraphicCache::RereadWorkspaceSize()
{
    try {
        m_maxSize = (m_profile ? *m_profile : GetAppProfile()).GetWorkspaceSize();
        if (m_maxSize > 0)
            m_database->SetMaxSize(m_maxSize, FALSE);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
}

ERRORCODE CGraphicCache::Insert(const char* reference)
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    std::string name = CacheName(reference);
    if (!IsCacheable(name.c_str()))
        return ERRORCODE_TypeOutOfRange;
    DebugTrace("Cacheing graphic '%s'\r\n", name.c_str());
    WaitCursor wait;
    return m_database->AddEntry(name.c_str(), kGraphicKind);
}

ERRORCODE CGraphicCache::Lookup(const char* reference, CStorageFile* file)
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    // Must come before IsCacheable, which derives its limit from the database's maximum size.
    RereadWorkspaceSize();
    std::string name = CacheName(reference);
    if (!IsCacheable(name.c_str()))
        return ERRORCODE_TypeOutOfRange;
    DebugTrace("Trying to use graphic '%s' from cache... ", name.c_str());
    ERRORCODE result = m_database->OpenFile(name.c_str(), kGraphicKind, file);
    DebugTrace("(Got error %d)\r\n", result);
    return result;
}

ERRORCODE CGraphicCache::AddFile(const char* reference)
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    RereadWorkspaceSize();
    WaitCursor wait;
    // Fonts go in without the size and volume test, under their own kind.
    return m_database->AddEntry(CacheName(reference).c_str(), kFontKind);
}

ERRORCODE CGraphicCache::OpenCachedFile(const char* reference, CStorageFile* file)
{
    if (!m_database)
        return ERRORCODE_NotOpen;
    return m_database->OpenFile(CacheName(reference).c_str(), kFontKind, file);
}

ERRORCODE CGraphicCache::SetMaxSize(LONG size)
{
    // Kept even when no database is open.
    m_maxSize = size;
    if (!m_database)
        return ERRORCODE_NotOpen;
    // The font caches are flushed before the new limit is applied to the database.
    if (g_flushFontCaches)
        g_flushFontCaches();
    ERRORCODE result = m_database->SetMaxSize(size, TRUE);
    // The database is no longer usable, so the file and both objects are released as well.
    if (result == ERRORCODE_NotOpen)
        Close();
    return result;
}

CString CGraphicCache::GetResolvedFilePath()
{
    if (!m_file || !m_file->GetName())
        return CString();
    char resolved[CPathManager::kPath] = {};
    const char* path = Paths().ResolvePath(m_file->GetName(), resolved, FALSE, FALSE, nullptr);
    // An unresolved path gives an empty string, like a cache without a file.
    return path ? path : "";
}

LONG CGraphicCache::GetCacheFileSize()
{
    if (!m_file || !m_database)
        return 0;
    int32_t length = 0;
    // A length that cannot be read counts as 0, the same as a closed cache.
    return m_file->GetLength(&length) == ERRORCODE_None ? length : 0;
}
