// What the path manager asks of the content collections, answered from a collection list: a
// collection found by base name, its folder for an extension, an item's bytes or stored size
// read through its catalogue, and the friendly names of content volumes.
// Threads: one thread.
#pragma once

#include "app/core/pathmanager.h"
#include "content/collectionlist.h"

class CCollectionListContent : public CContentCollections {
public:
    explicit CCollectionListContent(CCollectionList& list) : m_list(list) {}

    BOOL HasCollection(LPCSTR name) override;
    BOOL GetCollectionDirectory(LPCSTR name, LPCSTR extension, CString& directory) override;
    BOOL ReadItem(LPCSTR collection, LPCSTR key, std::vector<BYTE>& bytes) override;
    BOOL GetItemStoredSize(LPCSTR collection, LPCSTR key, DWORD* size) override;
    BOOL GetFriendlyName(LPCSTR label, CString& name) override;

private:
    CCollectionList& m_list;
};

// Gives the path manager the program's collection list (GetCollectionList) for the rest of the
// run; start-up calls it before the list is filled, so that the catalogue files the scan opens
// are found through their collections' folders.
void InstallContentCollections(CPathManager& paths);
