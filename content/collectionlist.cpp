#include "content/collectionlist.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "storage/fileutil.h"
#include "storage/pathutil.h"
#include "storage/storagefile.h"

namespace {

std::string UpperLabel(const char* text)
{
    std::string key = text ? text : "";
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool IsType(int16_t type) { return type >= 0 && type < CContentCollection::TypeCount; }

// A name through the file-name hook, without looking for volumes.
CString Resolve(const char* name)
{
    char resolved[CStorageFile::MaxPath];
    return CString(CStorageFile::TranslateFileName(name, 0, resolved));
}

}  // namespace

CCollectionList::~CCollectionList() { Clear(); }

void CCollectionList::Clear()
{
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
    SortAll();
    return TRUE;
}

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

int CCollectionList::ScanContentIniFile(const char* iniPath)
{
    CIniFile ini(iniPath);
    int added = 0;
    if (std::unique_ptr<char[]> keys = ini.GetSectionKeys("Contents")) {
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
            CString name = ini.ReadString("Friendly Names", label);
            if (!name.IsEmpty())
                m_friendlyNames[UpperLabel(label)] = name;
        }
    }
    return added;
}

BOOL CCollectionList::Add(std::unique_ptr<CContentCollection> collection)
{
    if (!collection || !IsType(collection->GetType()))
        return FALSE;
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
    auto found = m_friendlyNames.find(UpperLabel(label));
    if (found == m_friendlyNames.end())
        return FALSE;
    name = found->second;
    return TRUE;
}

CThumbnailTable* CCollectionList::GetThumbnailTable(uint8_t number)
{
    auto cached = m_thumbnailCache.find(number);
    if (cached != m_thumbnailCache.end())
        return cached->second;
    CContentCollection* collection = FindByNumber(number);
    CThumbnailTable* table = collection ? collection->OpenThumbnailTable() : nullptr;
    if (!table)
        return nullptr;
    try {
        m_thumbnailCache[number] = table;
    } catch (const std::bad_alloc&) {
        collection->CloseTable(table);
        return nullptr;
    }
    return table;
}

CItemTable* CCollectionList::GetItemTable(uint8_t number)
{
    auto cached = m_itemCache.find(number);
    if (cached != m_itemCache.end())
        return cached->second;
    CContentCollection* collection = FindByNumber(number);
    CItemTable* table = collection ? collection->OpenItemTable() : nullptr;
    if (!table)
        return nullptr;
    try {
        m_itemCache[number] = table;
    } catch (const std::bad_alloc&) {
        collection->CloseTable(table);
        return nullptr;
    }
    return table;
}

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
    static CCollectionList list;
    return list;
}
