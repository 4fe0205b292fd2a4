/*
 * Opens a content collection from its section of an INI file and hands out the tables of its
 * catalogue. Open reads the description and has to succeed before any table can be had. Tables
 * come in two ways: the collection's own set, counted by OpenTables and CloseTables, and separate
 * table objects or the catalogue, which the caller returns through CloseTable or ReleaseCatalogue.
 * They all share the same catalogue files and, in a user collection, one free-space list.
 */
#include "content/contentcollection.h"

#include <cstring>
#include <new>

#include "app/core/configformat.h"
#include "content/stoplist.h"
#include "storage/fileutil.h"
#include "storage/pathutil.h"

LONG CContentCollection::s_release = 0;

namespace {

// Collection numbers are program-wide and never 0.
uint8_t s_nextNumber = 1;

// Runs from 1 to 255 and then starts again at 1: when 255 is taken the counter wraps to 0 and is
// moved on.
uint8_t TakeCollectionNumber()
{
    uint8_t number = s_nextNumber++;
    if (s_nextNumber == 0)
        s_nextNumber = 1;
    return number;
}

// The position of a bit is the table type passed to OpenTable and CloseTable, so the order has to
// match the CCatalogueFiles constants.
constexpr uint16_t kTableBits[] = {CContentCollection::ContentBit, CContentCollection::CategoryBit,
                                   CContentCollection::ThumbnailBit, CContentCollection::ItemBit,
                                   CContentCollection::KeywordBit};
constexpr int16_t kTableTypes = 5;

}  // namespace

std::string CContentCollection::FoldKey(const char* text)
{
    // Only a to z change, whatever the locale, so wmf and WMF give one key; other characters
    // compare exactly. Null becomes an empty key.
    std::string key = text ? text : "";
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

CContentCollection::CContentCollection() : m_catalogue("", CCatalogueFiles::ReadOnlyMode, FALSE) {}

CContentCollection::~CContentCollection()
{
    // The tables and the free-space list refer to the files, so they let go before the files are
    // closed.
    CloseTables(TRUE);
    m_freeSpace.SetFile(nullptr);
    GetFiles().CloseAll();
}

int16_t CContentCollection::Open(const char* iniPath, const char* name, uint32_t mode, const char* directory)
{
    SetUp(iniPath, name, mode, directory);
    return ReadDescription();
}

void CContentCollection::SetUp(const char* iniPath, const char* name, uint32_t mode, const char* directory)
{
    m_iniPath = iniPath ? iniPath : "";
    m_name = name ? name : "";
    // The mode packs two values: 0x00010002 gives file mode 2 and user mode 1.
    GetFiles().SetOpenMode(mode & 0xFFFF);
    m_userMode = static_cast<uint16_t>(mode >> 16);
    m_directory = directory && *directory ? directory : "[[S]]\\";
    m_ini.SetFile(m_iniPath);
    m_open = FALSE;
}

int16_t CContentCollection::ReadDescription()
{
    if (m_open)
        return AlreadyOpen;
    CloseTables(TRUE);
    m_freeSpace.SetFile(nullptr);
    GetFiles().CloseAll();
    m_userCollection = FALSE;
    m_paths.clear();

    if (m_iniPath.IsEmpty() || !FileExists(m_iniPath))
        return IniFileMissing;
    // The stop list is shared: the first collection that needs it loads it, and a failed load is
    // tried again by the next.
    CStopList& stopList = GetStopList();
    if (!stopList.IsLoaded() && stopList.Load() != 0)
        return StopListMissing;

    try {
        m_icon = m_ini.ReadString(m_name, "Icon");
        m_friendlyName = m_ini.ReadString(m_name, "Friendly Name");
        m_cdDirectory = m_ini.ReadString(m_name, "CD Directory");
        m_typeText = m_ini.ReadString(m_name, "Type");
        m_addSubdirectory = m_ini.ReadInt(m_name, "AddSubdirectory", 0);
        m_sortIndex = m_ini.ReadInt(m_name, "SortIndex", 0);
        m_baseName = m_ini.ReadString(m_name, "Base Name");
    } catch (const std::bad_alloc&) {
        return BadDescription;
    }
    if (m_typeText.CompareNoCase("Projects") == 0)
        m_type = Projects;
    else if (m_typeText.CompareNoCase("Art") == 0)
        m_type = Art;
    else if (m_typeText.CompareNoCase("Sentiments") == 0)
        m_type = Sentiments;
    else
        return BadDescription;
    if (m_baseName.IsEmpty())
        m_baseName = m_name;
    // User mode 1 alone makes a user collection, which may lack a CD directory and gets a
    // free-space list whose files stay open with the collection.
    const BOOL user = m_userMode == 1;
    if (user)
        m_userCollection = TRUE;
    JoinPath(m_basePath, m_directory, m_baseName);
    if (m_icon.IsEmpty() || m_friendlyName.IsEmpty() || (m_cdDirectory.IsEmpty() && !user))
        return BadDescription;
    ReadPaths();

    GetFiles().SetBasePath(m_basePath);
    GetFiles().SetUserCollection(user);
    if (user) {
        if (int16_t error = GetFiles().OpenTableFiles(CCatalogueFiles::FreeSpaceTable))
            return error;
        m_freeSpace.SetFile(GetFiles().GetKeyedFile(2));
    }
    // Set last: a description that fails on the way leaves the collection not open and uses up no
    // number.
    m_open = TRUE;
    m_number = TakeCollectionNumber();
    return 0;
}

// Reads the section named after the collection, such as ART Paths for ART, whose keys are
// extensions. With s_release at 3 a value of X%d is kept as X3; without the section the collection
// simply has no paths by extension.
void CContentCollection::ReadPaths()
{
    const CString section = m_name + " Paths";
    std::unique_ptr<char[]> keys = m_ini.GetSectionKeys(section);
    if (!keys)
        return;
    for (const char* key = keys.get(); *key; key += std::strlen(key) + 1) {
        CString value = m_ini.ReadString(section, key);
        CString directory;
        // The value comes from a content volume: a format with anything but one integer
        // conversion is skipped, not handed to the formatter.
        if (FormatConfigNumber(value, s_release, directory) && !directory.IsEmpty())
            m_paths[FoldKey(key)] = directory;
    }
}

BOOL CContentCollection::GetPathForExtension(const char* extension, CString& directory) const
{
    auto found = m_paths.find(FoldKey(extension));
    if (found == m_paths.end())
        return FALSE;
    directory = found->second;
    return TRUE;
}

// Opens only what is not open yet, but counts each call as one use of the whole set. With content
// open from one call, a second asking for content and items opens items alone and raises the count
// to 2; the first CloseTables then closes nothing, and the second closes both.
int16_t CContentCollection::OpenTables(uint16_t mask)
{
    const uint16_t needed = static_cast<uint16_t>(mask & ~m_openMask);
    if (m_tableUses == 0 || needed != 0) {
        for (int16_t type = 0; type < kTableTypes; ++type) {
            if (!(needed & kTableBits[type]))
                continue;
            if (int16_t error = OpenTable(type)) {
                CloseTables(TRUE);
                return error;
            }
            m_openMask |= kTableBits[type];
        }
        m_openMask |= mask;
    }
    ++m_tableUses;
    return 0;
}

void CContentCollection::CloseTables(BOOL force)
{
    // Force goes on even at a count of 0: OpenTables needs that to undo a partly opened set, whose
    // bits are already in m_openMask.
    if (m_tableUses == 0 && !force)
        return;
    if (m_tableUses > 0)
        --m_tableUses;
    if (m_tableUses > 0 && !force)
        return;
    for (int16_t type = 0; type < kTableTypes; ++type)
        if (m_openMask & kTableBits[type])
            CloseTable(type);
    m_tableUses = 0;
    m_openMask = 0;
}

int16_t CContentCollection::OpenTable(int16_t type)
{
    if (!m_open)
        return NotOpen;
    CCatalogueFiles& files = GetFiles();
    CFreeSpaceList* freeList = m_userCollection ? &m_freeSpace : nullptr;
    // The content table lives in m_catalogue, which OpenCatalogue shares, so it is opened there
    // and only pointed to here.
    if (type == CCatalogueFiles::ContentTable) {
        if (m_catalogue.Open() != 0)
            return FilesMissing;
        m_contentTable = &m_catalogue.GetContentTable();
        m_contentTable->SetFreeList(freeList);
        return 0;
    }
    if (type < 0 || type >= kTableTypes || files.OpenTableFiles(type) != 0)
        return FilesMissing;
    try {
        switch (type) {
        case CCatalogueFiles::ThumbnailTable:
            m_thumbnailTable.reset(new CThumbnailTable);
            m_thumbnailTable->Bind(files.GetStorageFile(2), files.GetStorageFile(3));
            m_thumbnailTable->SetFreeList(freeList);
            break;
        case CCatalogueFiles::ItemTable:
            m_itemTable.reset(new CItemTable);
            m_itemTable->Bind(files.GetStorageFile(4), files.GetStorageFile(5));
            m_itemTable->SetFreeList(freeList);
            break;
        case CCatalogueFiles::KeywordTable:
            m_keywordTable.reset(new CKeywordTable);
            m_keywordTable->SetFile(files.GetKeyedFile(1));
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        files.CloseTableFiles(type);
        return FilesMissing;
    }
    return 0;
}

void CContentCollection::CloseTable(int16_t type)
{
    switch (type) {
    case CCatalogueFiles::ContentTable:
        // Release closes the content files itself, hence the return before the common close at the
        // end. The pointer check allows one release for each table opened here.
        if (m_contentTable)
            m_catalogue.Release();
        m_contentTable = nullptr;
        return;
    case CCatalogueFiles::ThumbnailTable:
        m_thumbnailTable.reset();
        break;
    case CCatalogueFiles::ItemTable:
        m_itemTable.reset();
        break;
    case CCatalogueFiles::KeywordTable:
        m_keywordTable.reset();
        break;
    default:
        break;
    }
    GetFiles().CloseTableFiles(type);
}

namespace {

// A table object over a data table's two storage files, opened for one more use.
template <class Table>
Table* OpenDataTable(CCatalogueFiles& files, int16_t type, int indexSlot, CFreeSpaceList* freeList)
{
    if (files.OpenTableFiles(type) != 0)
        return nullptr;
    auto* table = new (std::nothrow) Table;
    if (!table) {
        files.CloseTableFiles(type);
        return nullptr;
    }
    // The table's two files sit in neighbouring slots: 2 and 3 for thumbnails, 4 and 5 for items.
    table->Bind(files.GetStorageFile(indexSlot), files.GetStorageFile(indexSlot + 1));
    table->SetFreeList(freeList);
    return table;
}

}  // namespace

// The caller gets an object of its own, apart from m_thumbnailTable, and must give it back through
// CloseTable, which deletes it and returns the file use.
CThumbnailTable* CContentCollection::OpenThumbnailTable()
{
    return m_open ? OpenDataTable<CThumbnailTable>(GetFiles(), CCatalogueFiles::ThumbnailTable, 2,
                                                   m_userCollection ? &m_freeSpace : nullptr)
                  : nullptr;
}

CItemTable* CContentCollection::OpenItemTable()
{
    return m_open ? OpenDataTable<CItemTable>(GetFiles(), CCatalogueFiles::ItemTable, 4,
                                              m_userCollection ? &m_freeSpace : nullptr)
                  : nullptr;
}

void CContentCollection::CloseTable(CThumbnailTable* table)
{
    if (!table)
        return;
    delete table;
    GetFiles().CloseTableFiles(CCatalogueFiles::ThumbnailTable);
}

void CContentCollection::CloseTable(CItemTable* table)
{
    if (!table)
        return;
    delete table;
    GetFiles().CloseTableFiles(CCatalogueFiles::ItemTable);
}

int16_t CContentCollection::OpenCatalogue(CCollectionCatalogue*& catalogue)
{
    catalogue = nullptr;
    if (!m_open)
        return NotOpen;
    // Each success adds a use of the content files that the caller must balance with
    // ReleaseCatalogue; m_tableUses takes no part in it.
    if (m_catalogue.Open() != 0)
        return FilesMissing;
    catalogue = &m_catalogue;
    return 0;
}

void CContentCollection::ReleaseCatalogue() { m_catalogue.Release(); }
