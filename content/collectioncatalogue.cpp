/*
 * Keeps one content table over a collection's files for several users. Open adds a use of the
 * files and binds the table to them, and Release gives a use back; lookups and reads answer -4
 * while no use is held. Stored bytes take two calls, Lookup and then ReadItemData with the same
 * data object, while ReadItem does the whole job by name.
 */
#include "content/collectioncatalogue.h"

namespace {

constexpr int16_t kBadArgument = -2;
constexpr int16_t kNotOpen = -4;
constexpr int16_t kFailed = -27;

}  // namespace

CCollectionCatalogue::CCollectionCatalogue(const char* basePath, UINT mode, BOOL user)
{
    m_files.SetBasePath(basePath);
    m_files.SetOpenMode(mode);
    m_files.SetUserCollection(user);
}

int16_t CCollectionCatalogue::Open()
{
    if (int16_t error = m_files.OpenTableFiles(CCatalogueFiles::ContentTable))
        return error;
    m_content.Bind(m_files.GetKeyedFile(0), m_files.GetStorageFile(0));
    return 0;
}

void CCollectionCatalogue::Release()
{
    m_files.CloseTableFiles(CCatalogueFiles::ContentTable);
    // Other users may still hold the files open; the table loses its files only when the last use
    // is gone.
    if (!IsOpen())
        m_content.Bind(nullptr, nullptr);
}

int16_t CCollectionCatalogue::Lookup(CCatalogItemKey& key, CCatalogItemData& data)
{
    if (key.GetSelector() != CCatalogItemKey::ByKeyText)
        return kBadArgument;
    if (!IsOpen())
        return kNotOpen;
    data.Reset();
    CContentKey content;
    content.SetKey(key.GetKeyText());
    if (int16_t error = m_content.Find(content, &data))
        return error;
    key.SetItemNumber(static_cast<int32_t>(content.GetItemNumber()));
    return 0;
}

int16_t CCollectionCatalogue::ReadItemData(CCatalogItemData& data)
{
    if (!IsOpen())
        return kNotOpen;
    if (m_content.GetStream().GetRecord() != &data)
        return kFailed;  // nothing stored was looked up into this record
    // An empty item needs no read, but a stored size of 0 with a larger expanded size is an error:
    // 0 and 0 gives 0, 0 and 12 gives -27.
    if (data.GetStoredSize() == 0)
        return data.GetExpandedSize() == 0 ? 0 : kFailed;
    if (int16_t error = m_content.GetStream().SeekData(0))
        return error;
    return m_content.GetStream().ReadData(data.GetStoredSize());
}

int16_t CCollectionCatalogue::FindItemByName(const char* name, int32_t& itemNumber)
{
    if (!IsOpen())
        return kNotOpen;
    CContentKey content;
    content.SetKey(name);
    if (int16_t error = m_content.Find(content, nullptr))
        return error;
    itemNumber = static_cast<int32_t>(content.GetItemNumber());
    return 0;
}

int16_t CCollectionCatalogue::ReadItem(const char* name, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!IsOpen())
        return kNotOpen;
    return m_content.ReadContent(name, bytes);
}
