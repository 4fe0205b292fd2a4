/*
 * Owns the program's collections in one list per type and finds them by name, number or position.
 * Initialize scans the content INI files, opens or creates the user's own collections, and sorts
 * last so that both kinds take part. Lookups hand out plain pointers that stay good until the
 * lists are cleared, since sorting moves only the owning pointers. Cached tables are closed
 * through the collection that opened them, so they have to go before the lists do.
 */
#include "content/collectionlist.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/core/appprofile.h"
#include "app/core/producttexts.h"
#include "app/core/resourcestring.h"
#include "platform/base/format.h"
#include "platform/user/messagebox.h"
#include "platform/winframework/afxwin.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"
#include "storage/storagefile.h"

namespace {

bool IsType(int16_t type) { return type >= 0 && type < CContentCollection::TypeCount; }

// A name through the file-name hook, without looking for volumes.
CString Resolve(const char* name)
{
    char resolved[CStorageFile::MaxPath];
    return CString(CStorageFile::TranslateFileName(name, 0, resolved));
}

// The user's own collections, by type.
struct UserCollectionRow {
    int16_t type;
    const char* folder;
    const char* iniFile;
    const char* iniTemplate;
    const char* name;
    UINT failureMessage;
};
// OpenUserCollection uses the type as the index here, so the rows have to stay in type order:
// projects at 0, art at 1.
constexpr UserCollectionRow kUserCollections[] = {
    {CContentCollection::Projects, "[[D]]", "USERPROJ.INI", "USERPROJ.DEF", "USERPROJ", 314},
    {CContentCollection::Art, "[[P]]", "USERART.INI", "USERART.DEF", "USERART", 315},
};

void ShowMessage(const CString& text)
{
    CWnd* main = AfxGetMainWnd();
    ::MessageBox(main ? main->GetSafeHwnd() : HWND(), text, nullptr, MB_OK);
}

// Whether any catalogue file of the collection is missing.
BOOL IsAnyCatalogueFileMissing(CCatalogueFiles& files)
{
    for (int16_t type = 0; type < CCatalogueFiles::TableCount; ++type)
        for (int which = 0; which < 2; ++which) {
            // A user collection is not expected to have the second content file; counting it would
            // make files look missing when none are.
            if (type == CCatalogueFiles::ContentTable && which == 1 && files.IsUserCollection())
                continue;
            CString name = files.FileName(type, which);
            if (!name.IsEmpty() && !FileExists(name))
                return TRUE;
        }
    return FALSE;
}

}  // namespace

CCollectionList::~CCollectionList() { Clear(); }

void CCollectionList::Clear()
{
    // Comes first: CloseCachedTables finds each table's collection through the lists, and emptying
    // the lists deletes the collections. m_user holds plain pointers to some of them, so those are
    // reset as well.
    CloseCachedTables();
    for (auto& list : m_lists)
        list.clear();
    for (auto& user : m_user)
        user = nullptr;
    m_friendlyNames.clear();
}

BOOL CCollectionList::Initialize()
{
    ScanContentIniFiles();
    if (!IsAddOnMode()) {
        for (const UserCollectionRow& row : kUserCollections) {
            CString message;
            if (OpenUserCollection(row.type, &message) == 0)
                continue;
            // Only the folder failure in OpenUserCollection writes a message of its own; every
            // other error gets the row's text, 314 or 315.
            if (message.IsEmpty())
                LoadResourceString(row.failureMessage, message);
            (m_report ? m_report : ShowMessage)(message);
        }
    }
    SortAll();
    return TRUE;
}

// Works in passes, each trying to open the INI file and then all tables. With a bad INI file in
// place, pass 1 fails and sets templateAgain, pass 2 copies the [[S]] template to its place, and
// if that is bad too, pass 3 copies the one from [[H]]\CONTENT, after which the error is returned.
// Missing catalogue files add a pass once they are made. The loop ends because files are made at
// most once and templateFromHome is never taken back.
int16_t CCollectionList::OpenUserCollection(int16_t type, CString* message)
{
    if (type != CContentCollection::Projects && type != CContentCollection::Art)
        return -27;
    const UserCollectionRow& row = kUserCollections[type];
    m_created[type] = FALSE;
    const CString folder = Resolve(row.folder);
    CString bare = folder;
    RemoveTrailingBackslash(bare, TRUE);
    if (!EnsureDirectoryExists(bare)) {
        if (message) {
            CString format;
            LoadResourceString(412, format);
            *message = WinFormat(format, static_cast<LPCSTR>(folder));
        }
        return -27;
    }
    CString joined;
    JoinPath(joined, folder, row.iniFile);
    const CString iniPath = Resolve(joined);

    BOOL templateAgain = FALSE;
    BOOL templateFromHome = FALSE;
    BOOL created = FALSE;
    int16_t result = 0;
    for (;;) {
        if (templateAgain || !FileExists(iniPath)) {
            CString source;
            JoinPath(source, "[[S]]", row.iniTemplate);
            if (templateFromHome || !FileExists(Resolve(source)))
                JoinPath(source, "[[H]]\\CONTENT", row.iniTemplate);
            if (CopyStorageFile(source, iniPath) != 0) {
                result = CContentCollection::IniFileMissing;
                break;
            }
        }
        auto collection = std::unique_ptr<CContentCollection>(new (std::nothrow) CContentCollection);
        if (!collection) {
            result = -27;
            break;
        }
        int16_t error = collection->Open(iniPath, row.name, CContentCollection::UserReadWrite, folder);
        // An INI file that describes another type counts as a bad one, so the template passes
        // below get their chance.
        if (error == 0 && collection->GetType() != row.type)
            error = CContentCollection::IniFileMissing;
        // Opening all tables is the test that the catalogue files open; once the collection is
        // kept they are closed again, and later users open what they need.
        if (error == 0)
            error = collection->OpenTables(CContentCollection::AllTables);
        if (error == 0) {
            CContentCollection* kept = collection.get();
            if (!Add(std::move(collection))) {
                result = -27;
                break;
            }
            m_user[type] = kept;
            kept->CloseTables(FALSE);
            result = 0;
            break;
        }
        if (error == CContentCollection::BadDescription || error == CContentCollection::IniFileMissing) {
            if (!templateAgain) {
                templateAgain = TRUE;
                continue;
            }
            if (!templateFromHome) {
                templateFromHome = TRUE;
                continue;
            }
            result = error;
            break;
        }
        // A catalogue file that is there but does not open is never made again: that would
        // cost the user every item of the collection. Only missing files are made.
        if (error == CContentCollection::FilesMissing && !created &&
            IsAnyCatalogueFileMissing(collection->GetFiles())) {
            // Lets go of the files this pass opened before the maker opens the same ones. The
            // maker's destructor closes its files in turn, and the next pass opens the collection
            // in the normal user mode.
            collection.reset();
            CContentCollection maker;
            error = maker.Open(iniPath, row.name, CContentCollection::UserCreate, folder);
            if (error == 0)
                error = maker.OpenTables(CContentCollection::AllTables);
            if (error == 0) {
                // The maker has just read this INI file with success, so the next pass must not
                // copy the template again.
                templateAgain = FALSE;
                created = TRUE;
                continue;
            }
        }
        result = error;
        break;
    }
    m_created[type] = result == 0 && created;
    return result;
}

// Gathers the names first and opens the collections afterwards in sorted order. The order matters:
// collection numbers follow it, and a later file's friendly name replaces an earlier one for the
// same label.
BOOL CCollectionList::ScanContentIniFiles()
{
    std::vector<std::string> names;
    try {
        CFileFinder finder;
        const CString pattern = Resolve("[[S]]\\*.INI");
        for (BOOL found = finder.FindFirst(pattern, 0); found; found = finder.FindNext())
            names.emplace_back(finder.GetName());
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // Directory order differs between file systems: the files are read in name order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CString(a).CompareNoCase(b.c_str()) < 0; });
    int added = 0;
    for (const std::string& name : names) {
        CString joined;
        JoinPath(joined, "[[S]]", name.c_str());
        added += ScanContentIniFile(Resolve(joined));
    }
    return added > 0;
}

// Each collection is opened on its own, so one that fails costs only itself; friendly names are
// read even when no collection was added.
int CCollectionList::ScanContentIniFile(const char* iniPath)
{
    CIniFile ini(iniPath);
    int added = 0;
    if (std::unique_ptr<char[]> keys = ini.GetSectionKeys("Contents")) {
        // Keys lie back to back, each ended by a zero byte, and an empty one ends the list: for A
        // and BC the pointer moves 2 bytes, then 3, and stops.
        for (const char* key = keys.get(); *key; key += std::strlen(key) + 1) {
            auto collection = std::unique_ptr<CContentCollection>(new (std::nothrow) CContentCollection);
            if (!collection || collection->Open(iniPath, key, 0, "") != 0)
                continue;  // left out silently
            if (Add(std::move(collection)))
                ++added;
        }
    }
    if (std::unique_ptr<char[]> labels = ini.GetSectionKeys("Friendly Names")) {
        for (const char* label = labels.get(); *label; label += std::strlen(label) + 1) {
            // Empty names are dropped. The label is folded to upper case here and again in
            // GetFriendlyName, which makes the lookup ignore case.
            CString name = ini.ReadString("Friendly Names", label);
            if (!name.IsEmpty())
                m_friendlyNames[CContentCollection::FoldKey(label)] = name;
        }
    }
    return added;
}

BOOL CCollectionList::Add(std::unique_ptr<CContentCollection> collection)
{
    if (!collection || !IsType(collection->GetType()))
        return FALSE;
    // A push that fails leaves the list as it was, but the collection is still destroyed with the
    // parameter, so a plain pointer kept by the caller is no longer good after FALSE.
    try {
        m_lists[collection->GetType()].push_back(std::move(collection));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

int CCollectionList::GetCount(int16_t type) const { return IsType(type) ? static_cast<int>(m_lists[type].size()) : 0; }

CContentCollection* CCollectionList::GetCollection(int index, int16_t type) const
{
    if (!IsType(type) || index < 0 || index >= static_cast<int>(m_lists[type].size()))
        return nullptr;
    return m_lists[type][static_cast<size_t>(index)].get();
}

CContentCollection* CCollectionList::GetUserCollection(int16_t type) const { return IsType(type) ? m_user[type] : nullptr; }

CContentCollection* CCollectionList::FindByBaseName(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& list : m_lists)
        for (const auto& collection : list)
            if (collection->GetBaseName().CompareNoCase(name) == 0)
                return collection.get();
    return nullptr;
}

int CCollectionList::IndexOf(const CContentCollection* collection) const
{
    if (!collection || !IsType(collection->GetType()))
        return -1;
    const auto& list = m_lists[collection->GetType()];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == collection)
            return static_cast<int>(i);
    return -1;
}

CContentCollection* CCollectionList::FindByNumber(uint8_t number) const
{
    for (int16_t type = 0; type < CContentCollection::TypeCount; ++type)
        if (CContentCollection* found = FindByNumberInType(number, type))
            return found;
    return nullptr;
}

CContentCollection* CCollectionList::FindByNumberInType(uint8_t number, int16_t type) const
{
    if (!IsType(type))
        return nullptr;
    for (const auto& collection : m_lists[type])
        if (collection->GetNumber() == number)
            return collection.get();
    return nullptr;
}

BOOL CCollectionList::GetFriendlyName(const char* label, CString& name) const
{
    auto found = m_friendlyNames.find(CContentCollection::FoldKey(label));
    if (found == m_friendlyNames.end())
        return FALSE;
    name = found->second;
    return TRUE;
}

// Serves both caches: the member function passed in opens the table when the number is not cached
// yet. A failed open is not remembered, so the next request tries again.
template <class Table>
Table* CCollectionList::CachedTable(std::map<uint8_t, Table*>& cache, uint8_t number,
                                    Table* (CContentCollection::*open)())
{
    auto cached = cache.find(number);
    if (cached != cache.end())
        return cached->second;
    CContentCollection* collection = FindByNumber(number);
    Table* table = collection ? (collection->*open)() : nullptr;
    if (!table)
        return nullptr;
    try {
        cache[number] = table;
    } catch (const std::bad_alloc&) {
        // Without a cache entry nothing would close this table later, so it is given back here and
        // the caller gets null.
        collection->CloseTable(table);
        return nullptr;
    }
    return table;
}

// The table belongs to the cache: callers must not close it, and the pointer is good until
// CloseCachedTables.
CThumbnailTable* CCollectionList::GetThumbnailTable(uint8_t number)
{
    return CachedTable(m_thumbnailCache, number, &CContentCollection::OpenThumbnailTable);
}

CItemTable* CCollectionList::GetItemTable(uint8_t number)
{
    return CachedTable(m_itemCache, number, &CContentCollection::OpenItemTable);
}

// The collection deletes the table and gives back the use of its files; the maps hold plain
// pointers, so clearing them alone would free nothing.
void CCollectionList::CloseCachedTables()
{
    for (auto& [number, table] : m_thumbnailCache)
        if (CContentCollection* collection = FindByNumber(number))
            collection->CloseTable(table);
    for (auto& [number, table] : m_itemCache)
        if (CContentCollection* collection = FindByNumber(number))
            collection->CloseTable(table);
    m_thumbnailCache.clear();
    m_itemCache.clear();
}

void CCollectionList::CloseAllTables(int16_t type, BOOL force)
{
    if (!IsType(type))
        return;
    for (auto& collection : m_lists[type])
        collection->CloseTables(force);
}

void CCollectionList::Sort(int16_t type)
{
    if (!IsType(type))
        return;
    // Sort index 5 comes before 2; two collections at 5 go by name, so Animals precedes birds. The
    // stable sort keeps the earlier order when index and name are both equal.
    std::stable_sort(m_lists[type].begin(), m_lists[type].end(),
                     [](const std::unique_ptr<CContentCollection>& a, const std::unique_ptr<CContentCollection>& b) {
                         if (a->GetSortIndex() != b->GetSortIndex())
                             return a->GetSortIndex() > b->GetSortIndex();
                         return a->GetFriendlyName().CompareNoCase(b->GetFriendlyName()) < 0;
                     });
}

void CCollectionList::SortAll()
{
    for (int16_t type = 0; type < CContentCollection::TypeCount; ++type)
        Sort(type);
}

CCollectionList& GetCollectionList()
{
    // Made on the first call and destroyed at program exit, where the destructor closes the cached
    // tables.
    static CCollectionList list;
    return list;
}
