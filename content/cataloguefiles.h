// The files of one collection's catalogue: which files each table uses, how they are named
// (the base path plus an extension, through the storage layer's file-name hook), opened,
// shared by use counts and closed.
//
// Create mode makes only the files that are missing and opens the ones there as they are, for
// reading and writing: an existing catalogue is never deleted to be made again, so one file
// that cannot be opened costs no other file its contents.
// Threads: one thread.
#pragma once

#include <cstdint>

#include "content/cindexfile.h"
#include "platform/framework/cfile.h"
#include "storage/storagefile.h"

class CCatalogueFiles {
public:
    // Table types.
    enum : int16_t {
        ContentTable = 0,
        CategoryTable = 1,
        ThumbnailTable = 2,
        ItemTable = 3,
        KeywordTable = 4,
        FreeSpaceTable = 5,
        TableCount = 6
    };
    // Open modes (framework file mode bits).
    static constexpr UINT ReadOnlyMode = 0;
    static constexpr UINT ReadWriteMode = 0x0002;
    static constexpr UINT CreateMode = 0x1000;
    static constexpr int KeyedSlots = 3;
    static constexpr int StorageSlots = 6;
    // The read buffer of a read-only data file, and the most a position index file asks for.
    static constexpr uint16_t DataBuffer = 4096;
    static constexpr uint16_t IndexBuffer = 64000;

    CCatalogueFiles() = default;
    CCatalogueFiles(const CCatalogueFiles&) = delete;
    CCatalogueFiles& operator=(const CCatalogueFiles&) = delete;
    ~CCatalogueFiles();

    // The collection's directory joined with its base name, without extension.
    void SetBasePath(const char* basePath) { m_basePath = basePath ? basePath : ""; }
    const CString& GetBasePath() const { return m_basePath; }
    void SetOpenMode(UINT mode) { m_mode = mode; }
    UINT GetOpenMode() const { return m_mode; }
    // A user collection keeps no content data file.
    void SetUserCollection(BOOL user) { m_user = user; }
    BOOL IsUserCollection() const { return m_user; }

    // 0, or -4 when the table's first file cannot be opened (or the type is not a table).
    int16_t OpenTableFiles(int16_t type);
    // 0; the last user's close closes the table's files.
    int16_t CloseTableFiles(int16_t type);
    void CloseAll();
    int16_t GetUseCount(int16_t type) const;

    CCIndexFile* GetKeyedFile(int slot) const { return slot >= 0 && slot < KeyedSlots ? m_keyed[slot] : nullptr; }
    CStorageFile* GetStorageFile(int slot) const
    {
        return slot >= 0 && slot < StorageSlots ? m_storage[slot] : nullptr;
    }
    CFile* GetPlainFile() const { return m_plain; }

    // The real name of a table's first (0) or second (1) file.
    CString FileName(int16_t type, int which) const;

private:
    struct FileSlot;
    int16_t OpenFile(const FileSlot& slot);
    void CloseFile(const FileSlot& slot);

    CString m_basePath;
    UINT m_mode = ReadOnlyMode;
    BOOL m_user = FALSE;
    CCIndexFile* m_keyed[KeyedSlots] = {};
    CStorageFile* m_storage[StorageSlots] = {};
    CFile* m_plain = nullptr;
    int16_t m_useCounts[TableCount] = {};
};
