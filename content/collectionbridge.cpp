/*
 * Answers the path manager's questions about content by looking the collection up by name in the
 * list on each call, so nothing is cached here. The two item readers open the collection's
 * catalogue, read, and give it back before returning; once OpenCatalogue has succeeded,
 * ReleaseCatalogue has to follow. InstallContentCollections ties one bridge object to the
 * program-wide list.
 */
#include "content/collectionbridge.h"

#include <new>

BOOL CCollectionListContent::HasCollection(LPCSTR name) { return m_list.FindCollectionByName(name) != nullptr; }

BOOL CCollectionListContent::GetCollectionDirectory(LPCSTR name, LPCSTR extension, CString& directory)
{
    CContentCollection* collection = m_list.FindCollectionByName(name);
    if (!collection)
        return FALSE;
    // The extension's own folder wins; without one the CD directory is given, and the result is
    // still TRUE.
    if (!collection->GetPathForExtension(extension, directory))
        directory = collection->GetCdDirectory();
    return TRUE;
}

BOOL CCollectionListContent::ReadItem(LPCSTR collectionName, LPCSTR key, std::vector<BYTE>& bytes)
{
    bytes.clear();
    CContentCollection* collection = m_list.FindCollectionByName(collectionName);
    CCollectionCatalogue* catalogue = nullptr;
    if (!collection || collection->OpenCatalogue(catalogue) != 0)
        return FALSE;
    // The -27 stands until ReadItem returns, so an exception caught below counts as a failure and
    // still reaches the release.
    int16_t error = -27;
    try {
        error = catalogue->ReadItem(key, bytes);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    collection->ReleaseCatalogue();
    if (error != 0)
        bytes.clear();
    return error == 0;
}

BOOL CCollectionListContent::GetItemStoredSize(LPCSTR collectionName, LPCSTR key, DWORD* size)
{
    CContentCollection* collection = m_list.FindCollectionByName(collectionName);
    CCollectionCatalogue* catalogue = nullptr;
    if (!size || !collection || collection->OpenCatalogue(catalogue) != 0)
        return FALSE;
    int16_t error = -27;
    try {
        CCatalogItemKey itemKey;
        itemKey.SetKeyText(key);
        itemKey.SetSelector(CCatalogItemKey::ByKeyText);
        CCatalogItemData data;
        error = catalogue->Lookup(itemKey, data);
        if (error == 0)
            *size = data.GetStoredSize();
    } catch (CException* e) {
        e->Delete();
        error = -27;
    } catch (const std::bad_alloc&) {
        error = -27;
    }
    collection->ReleaseCatalogue();
    return error == 0;
}

BOOL CCollectionListContent::GetFriendlyName(LPCSTR label, CString& name) { return m_list.GetFriendlyName(label, name); }

void InstallContentCollections(CPathManager& paths)
{
    // Static, because the path manager is handed its address. The list is constructed first, as
    // the argument, and is therefore destroyed after this object.
    static CCollectionListContent content(GetCollectionList());
    paths.SetContent(&content);
}
