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

    // Start-up, after the settings are read: the content INI files scanned, the user
    // collections opened (not in add-on mode; each failure reported with message 314 or 315)
    // and every list sorted. 1.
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

    // The user's own collection of projects (0) or pictures (1): its folder made, its INI file
    // copied from the template when missing or bad, its catalogue files that are missing made
    // (existing ones are never made again), and the collection put into its list. 0, -27 when
    // the folder cannot be made (message 412 in *message), -1001 when no good description
    // can be had, or the catalogue's error.
    int16_t OpenUserCollection(int16_t type, CString* message = nullptr);
    // Whether the last OpenUserCollection of the type made its catalogue files.
    BOOL WasUserCatalogueCreated(int16_t type) const { return type >= 0 && type < 2 && m_created[type]; }

    // Start-up messages go here (a message box by default).
    using MessageReporter = void (*)(const CString& text);
    void SetMessageReporter(MessageReporter reporter) { m_report = reporter; }

    // Greatest sort index first; equal ones by friendly name, case ignored.
    void Sort(int16_t type);
    void SortAll();

private:
    template <class Table>
    Table* CachedTable(std::map<uint8_t, Table*>& cache, uint8_t number, Table* (CContentCollection::*open)());

    std::vector<std::unique_ptr<CContentCollection>> m_lists[CContentCollection::TypeCount];
    CContentCollection* m_user[CContentCollection::TypeCount] = {};
    std::map<uint8_t, CThumbnailTable*> m_thumbnailCache;
    std::map<uint8_t, CItemTable*> m_itemCache;
    BOOL m_created[2] = {};
    MessageReporter m_report = nullptr;
    // Upper-case label to friendly name.
    std::map<std::string, CString> m_friendlyNames;
};

CCollectionList& GetCollectionList();
