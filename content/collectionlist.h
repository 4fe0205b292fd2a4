// The program's one list of content collections, by type: filled at start-up from every content
// INI file ("[[S]]\*.INI": [Contents] names the collections of the file, [Friendly Names] gives
// content volumes' labels their names), found by base name or number, sorted for the
// browsers, and caches of thumbnail and item tables the browsers read.
// Threads: one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/contentcollection.h"

class CCollectionList {
public:
    CCollectionList() = default;
    ~CCollectionList();
    CCollectionList(const CCollectionList&) = delete;
    CCollectionList& operator=(const CCollectionList&) = delete;

    // Start-up, after the settings are read: the content INI files scanned and every list
    // sorted. The user collections are not opened here yet. 1.
    BOOL Initialize();
    // Program exit: nothing; the list goes with the program.
    void Shutdown() {}
    // Forgets every collection, friendly name and cached table.
    void Clear();

    // Every "[[S]]\*.INI" file, in name order (case ignored): 1 when a collection was added.
    BOOL ScanContentIniFiles();
    // One content INI file by its real path: the collections it names that open, and its
    // friendly names. The number of collections added.
    int ScanContentIniFile(const char* iniPath);
    // Takes a collection that opened into its type's list; FALSE (and deleted) for a type
    // outside 0 to 2.
    BOOL Add(std::unique_ptr<CContentCollection> collection);

    int GetCount(int16_t type) const;
    CContentCollection* GetCollection(int index, int16_t type) const;
    CContentCollection* GetUserCollection(int16_t type) const;
    // The first over projects, art and sentiments whose base name equals the name, case
    // ignored; null when none.
    CContentCollection* FindByBaseName(const char* name) const;
    CContentCollection* FindCollectionByName(const char* name) const { return FindByBaseName(name); }
    int IndexOf(const CContentCollection* collection) const;
    CContentCollection* FindByNumber(uint8_t number) const;
    CContentCollection* FindByNumberInType(uint8_t number, int16_t type) const;

    // The friendly name of a content volume's label (case ignored); FALSE when none is known.
    BOOL GetFriendlyName(const char* label, CString& name) const;

    // The browsers' tables: cached by collection number, opened on first request; null when
    // the collection or its table cannot be had.
    CThumbnailTable* GetThumbnailTable(uint8_t number);
    CItemTable* GetItemTable(uint8_t number);
    void CloseCachedTables();
    void CloseAllTables(int16_t type, BOOL force);

    // Greatest sort index first; equal ones by friendly name, case ignored.
    void Sort(int16_t type);
    void SortAll();

private:
    std::vector<std::unique_ptr<CContentCollection>> m_lists[CContentCollection::TypeCount];
    CContentCollection* m_user[CContentCollection::TypeCount] = {};
    std::map<uint8_t, CThumbnailTable*> m_thumbnailCache;
    std::map<uint8_t, CItemTable*> m_itemCache;
    // Upper-case label to friendly name.
    std::map<std::string, CString> m_friendlyNames;
};

CCollectionList& GetCollectionList();
