// One content collection: its description from its section of a content INI file (or of a user
// collection's own INI file), its folders by file extension, its catalogue files and the tables
// opened on them, shared by use counts.
//
// Catalogue file names are the base path (the directory joined with the base name) plus an
// extension; they pass the storage layer's file-name hook, so "[[S]]\ART1.CDT" is looked for
// through the collection's own folder for ".CDT".
// Threads: one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/core/inifile.h"
#include "content/collectioncatalogue.h"
#include "content/datatables.h"
#include "content/freespacelist.h"
#include "content/keywordtable.h"

class CContentCollection {
public:
    // Collection types, as the browsers number them.
    enum : int16_t { Projects = 0, Art = 1, Sentiments = 2, TypeCount = 3 };
    // Open results.
    static constexpr int16_t AlreadyOpen = 1;
    static constexpr int16_t BadDescription = -1000;
    static constexpr int16_t IniFileMissing = -1001;
    static constexpr int16_t StopListMissing = -1005;
    static constexpr int16_t NotOpen = -1;
    static constexpr int16_t FilesMissing = -4;
    // Open modes: the low word the catalogue files' mode, the high word the user mode.
    static constexpr uint32_t UserReadWrite = 0x10002;
    static constexpr uint32_t UserCreate = 0x11000;
    // Open-table mask bits, in table-type order.
    enum : uint16_t {
        ContentBit = 1,
        CategoryBit = 2,
        ThumbnailBit = 4,
        ItemBit = 8,
        KeywordBit = 0x10,
        AllTables = 0xFFFF
    };

    CContentCollection();
    ~CContentCollection();
    CContentCollection(const CContentCollection&) = delete;
    CContentCollection& operator=(const CContentCollection&) = delete;

    // SetUp, then ReadDescription.
    int16_t Open(const char* iniPath, const char* name, uint32_t mode, const char* directory);
    // Keeps the INI path, the name, the mode and the directory ("[[S]]\" when empty).
    void SetUp(const char* iniPath, const char* name, uint32_t mode, const char* directory);
    // 0 when the description is good, 1 when open already, else -1000, -1001, -1005 or the
    // free-space list's -4 (a user collection).
    int16_t ReadDescription();

    // Opens the tables of the mask (AllTables: all five) that are not open yet, in type order;
    // the first failure closes every table and is returned. Each success is one more use.
    int16_t OpenTables(uint16_t mask);
    // One use less; the last (or force) closes every table.
    void CloseTables(BOOL force);
    // One table of the type (0 content to 4 keywords) for the collection's own use: 0, -1 when
    // the collection is not open, -4 when its files cannot be opened.
    int16_t OpenTable(int16_t type);
    void CloseTable(int16_t type);
    // A table object of its own for a caller (the browsers' caches), its files opened for one
    // more use; null when the collection is not open or the files cannot be opened. The
    // caller gives it back with CloseTable.
    CThumbnailTable* OpenThumbnailTable();
    CItemTable* OpenItemTable();
    void CloseTable(CThumbnailTable* table);
    void CloseTable(CItemTable* table);

    // The folder the "<name> Paths" section gives for the extension (with its dot, case
    // ignored); FALSE when none.
    BOOL GetPathForExtension(const char* extension, CString& directory) const;

    // Catalogue access: the content table opened for one user (0, else -1 or -4), released
    // again; items looked up, read and found by name through the catalogue.
    int16_t OpenCatalogue(CCollectionCatalogue*& catalogue);
    void ReleaseCatalogue();

    BOOL IsOpen() const { return m_open; }
    BOOL IsUserCollection() const { return m_userCollection; }
    uint8_t GetNumber() const { return m_number; }
    int16_t GetType() const { return m_type; }
    int16_t GetSortIndex() const { return m_sortIndex; }
    int16_t GetAddSubdirectory() const { return m_addSubdirectory; }
    uint16_t GetTableUseCount() const { return m_tableUses; }
    uint16_t GetOpenTableMask() const { return m_openMask; }
    const CString& GetIniPath() const { return m_iniPath; }
    const CString& GetName() const { return m_name; }
    const CString& GetFriendlyName() const { return m_friendlyName; }
    const CString& GetIcon() const { return m_icon; }
    const CString& GetCdDirectory() const { return m_cdDirectory; }
    const CString& GetTypeText() const { return m_typeText; }
    const CString& GetBaseName() const { return m_baseName; }
    const CString& GetBasePath() const { return m_basePath; }
    const CString& GetDirectory() const { return m_directory; }
    const std::map<std::string, CString>& GetPaths() const { return m_paths; }

    CContentTable* GetContentTable() const { return m_contentTable; }
    CThumbnailTable* GetThumbnailTable() const { return m_thumbnailTable.get(); }
    CItemTable* GetItemTable() const { return m_itemTable.get(); }
    CKeywordTable* GetKeywordTable() const { return m_keywordTable.get(); }
    CFreeSpaceList& GetFreeSpaceList() { return m_freeSpace; }
    CCatalogueFiles& GetFiles() { return m_catalogue.GetFiles(); }

    // Keys compared without regard to ASCII letter case: the text with a-z upper-cased.
    static std::string FoldKey(const char* text);

    // The release number the "<name> Paths" values are formatted with (0 when none is known).
    static void SetReleaseNumber(LONG release) { s_release = release; }
    static LONG GetReleaseNumber() { return s_release; }

private:
    void ReadPaths();

    CString m_iniPath;
    CString m_name;
    CString m_friendlyName;
    CString m_icon;
    CString m_cdDirectory;
    CString m_typeText;
    CString m_baseName;
    CString m_basePath;
    CString m_directory;
    CIniFile m_ini;
    int16_t m_type = -1;
    BOOL m_open = FALSE;
    BOOL m_userCollection = FALSE;
    uint8_t m_number = 0;
    uint16_t m_userMode = 0;
    int16_t m_addSubdirectory = 0;
    int16_t m_sortIndex = 0;

    CCollectionCatalogue m_catalogue;
    CFreeSpaceList m_freeSpace;
    uint16_t m_tableUses = 0;
    uint16_t m_openMask = 0;
    // The category tree has no table object of its own here: its files are opened and closed
    // with the others, so that a missing tree keeps the collection from opening.
    CContentTable* m_contentTable = nullptr;
    std::unique_ptr<CThumbnailTable> m_thumbnailTable;
    std::unique_ptr<CItemTable> m_itemTable;
    std::unique_ptr<CKeywordTable> m_keywordTable;
    // Extension (upper case, with its dot) to folder.
    std::map<std::string, CString> m_paths;

    static LONG s_release;
};
