/*
 * Maps each table type to one or two files and opens, counts and closes them as a unit. A constant
 * table gives the extension, the kind of file object and the slot that holds it; OpenFile and
 * CloseFile switch on that kind. The first OpenTableFiles call opens the files, later ones raise
 * the use count, and the last matching CloseTableFiles closes them; the destructor closes whatever
 * is left. Base path, open mode and user flag are read at opening time, so they have to be set
 * first.
 */
#include "content/cataloguefiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "platform/kernel/dosfs.h"
#include "storage/bufferedstoragefile.h"

namespace {

enum class Access { None, Keyed, Plain, Storage };

// The slot counts separately per access kind: keyed files index m_keyed and storage files
// m_storage, while the one plain file has its own member and ignores the slot.
struct TableFile {
    const char* extension;
    Access access;
    int slot;
};

struct TableSpec {
    TableFile first;
    TableFile second;
};

// Rows are indexed by table type, so their order must follow the enum in the header. A slot must
// not repeat within a kind, or opening one table would overwrite another's pointer.
constexpr TableSpec kTables[CCatalogueFiles::TableCount] = {
    {{".CDR", Access::Keyed, 0}, {".CDT", Access::Storage, 0}},
    {{".BDR", Access::Plain, 0}, {".BDT", Access::Storage, 1}},
    {{".TDR", Access::Storage, 2}, {".TDT", Access::Storage, 3}},
    {{".IDR", Access::Storage, 4}, {".IDT", Access::Storage, 5}},
    {{".KDR", Access::Keyed, 1}, {nullptr, Access::None, 0}},
    {{".FRL", Access::Keyed, 2}, {nullptr, Access::None, 0}},
};

bool Exists(const char* path)
{
    struct stat st {};
    return path && stat(DosPathToHost(path).c_str(), &st) == 0;
}

}  // namespace

struct CCatalogueFiles::FileSlot {
    int16_t type;
    TableFile entry;
    bool first;
};

CCatalogueFiles::~CCatalogueFiles() { CloseAll(); }

CString CCatalogueFiles::FileName(int16_t type, int which) const
{
    if (type < 0 || type >= TableCount)
        return CString();
    const TableFile& entry = which == 0 ? kTables[type].first : kTables[type].second;
    if (!entry.extension)
        return CString();
    const CString name = m_basePath + entry.extension;
    char resolved[CStorageFile::MaxPath];
    return CString(CStorageFile::TranslateFileName(name, 1, resolved));
}

int16_t CCatalogueFiles::GetUseCount(int16_t type) const
{
    return type >= 0 && type < TableCount ? m_useCounts[type] : 0;
}

int16_t CCatalogueFiles::OpenTableFiles(int16_t type)
{
    if (type < 0 || type >= TableCount)
        return -4;
    // The files stay as they were first opened: a mode set since then has no effect until the
    // count is back at 0.
    if (m_useCounts[type] > 0) {
        ++m_useCounts[type];
        return 0;
    }
    const FileSlot first{type, kTables[type].first, true};
    // OpenFile stores the object before opening it, so a failed open still leaves something for
    // CloseFile to free.
    if (OpenFile(first) != 0) {
        CloseFile(first);
        return -4;
    }
    const TableFile& second = kTables[type].second;
    const bool hasSecond = second.access != Access::None && !(type == ContentTable && m_user);
    if (hasSecond && OpenFile({type, second, false}) != 0) {
        CloseFile({type, second, false});
        CloseFile(first);
        return -4;
    }
    m_useCounts[type] = 1;
    return 0;
}

int16_t CCatalogueFiles::OpenFile(const FileSlot& slot)
{
    const CString name = FileName(slot.type, slot.first ? 0 : 1);
    const bool create = (m_mode & CreateMode) != 0;
    const bool writing = create || (m_mode & (ReadWriteMode | CFile::modeWrite)) != 0;
    const bool missing = !Exists(name);
    switch (slot.entry.access) {
    case Access::Keyed: {
        auto* file = new (std::nothrow) CCIndexFile;
        if (!file)
            return -4;
        m_keyed[slot.entry.slot] = file;
        CIndexKeyDescriptor descriptor;
        if (slot.type == KeywordTable)
            descriptor = CIndexKeyDescriptor::Keywords();
        else if (slot.type == FreeSpaceTable)
            descriptor = CIndexKeyDescriptor::FreeSpace();
        // Create mode opens a file that exists with 0x0010 | 0x0002 = 0x0012, so its contents
        // stay; read-only mode leaves the flags at 0, a shared read.
        UINT flags = 0;
        if (create && missing)
            flags = CCIndexFile::CreateFlag;
        else if (writing)
            flags = CCIndexFile::ExclusiveFlag | CCIndexFile::ReadWriteFlag;
        return file->Open(name, &descriptor, flags) == 0 ? 0 : -4;
    }
    case Access::Plain: {
        auto* file = new (std::nothrow) CFile;
        if (!file)
            return -4;
        m_plain = file;
        UINT mode;
        // modeCreate would empty an existing file, so it is added only when the file is missing.
        if (create)
            mode = CFile::modeReadWrite | (missing ? CFile::modeCreate : 0);
        else if (writing)
            mode = m_mode & ~CreateMode;
        else
            mode = m_mode | CFile::shareDenyWrite;
        return file->Open(name, mode) ? 0 : -4;
    }
    case Access::Storage: {
        CStorageFile* file;
        if (writing) {
            file = new (std::nothrow) CStorageFile(static_cast<const char*>(name));
        } else {
            auto* buffered = new (std::nothrow) CBufferedStorageFile(static_cast<const char*>(name));
            file = buffered;
            if (buffered) {
                buffered->SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
                uint16_t size = DataBuffer;
                // The position index of the thumbnail and item tables is read whole where it can be.
                if (slot.first) {
                    struct stat st {};
                    const off_t length = stat(DosPathToHost(name.str()).c_str(), &st) == 0 ? st.st_size : 0;
                    // Clamped before the cast, because uint16_t ends at 65535: an index of 100000
                    // bytes asks for 64000, one of 3000 for 3000, and an empty one, or one whose
                    // length cannot be read, for 1.
                    size = static_cast<uint16_t>(std::clamp<off_t>(length, 1, IndexBuffer));
                }
                buffered->SetBuffer(size);
            }
        }
        if (!file)
            return -4;
        m_storage[slot.entry.slot] = file;
        if (create && missing)
            file->Create();  // a failure shows at the first read or write
        file->SetThrowFlag(TRUE);
        return 0;
    }
    case Access::None:
        break;
    }
    return 0;
}

// Works on a slot that was never filled or is closed already, since a null pointer is skipped or
// harmlessly deleted, and the pointer is reset afterwards. The content data file that a user
// collection skips relies on this.
void CCatalogueFiles::CloseFile(const FileSlot& slot)
{
    switch (slot.entry.access) {
    case Access::Keyed:
        delete m_keyed[slot.entry.slot];
        m_keyed[slot.entry.slot] = nullptr;
        break;
    case Access::Plain:
        if (m_plain)
            m_plain->Abort();
        delete m_plain;
        m_plain = nullptr;
        break;
    case Access::Storage:
        if (CStorageFile* file = m_storage[slot.entry.slot]) {
            file->SetThrowFlag(FALSE);  // a close from a destructor must not throw
            file->Close();
            delete file;
            m_storage[slot.entry.slot] = nullptr;
        }
        break;
    case Access::None:
        break;
    }
}

int16_t CCatalogueFiles::CloseTableFiles(int16_t type)
{
    if (type < 0 || type >= TableCount)
        return -4;
    if (m_useCounts[type] == 0)
        return 0;
    if (--m_useCounts[type] > 0)
        return 0;
    CloseFile({type, kTables[type].second, false});
    CloseFile({type, kTables[type].first, true});
    return 0;
}

// Ignores the use counts, so pointers taken from the getters are dead afterwards, whoever still
// counts as a user.
void CCatalogueFiles::CloseAll()
{
    for (int16_t type = 0; type < TableCount; ++type) {
        CloseFile({type, kTables[type].second, false});
        CloseFile({type, kTables[type].first, true});
        m_useCounts[type] = 0;
    }
}
