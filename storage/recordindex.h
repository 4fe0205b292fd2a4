// The record index: record number → record type, block position and, while loaded, the record
// object with this program's lock count.
//
// Numbering, for record number n >= 1: block k = (n - 1) / 64, entry e = (n - 1) % 64,
// page p = k / 16, slot s = k % 16; n = k * 64 + e + 1. Pages 0 to 32766 exist at most.
//
// Index header (right after the file header): sized block of length 4 holding the first
// page's position (0 = none); in shared mode followed by a lock record.
// Index page, block kind 4, link = page number, 68 bytes:
//   0   4  position of the next page (0 = last)
//   4  64  16 data positions of entry blocks 0-15 of this page (0 = none)
// Entry block, block kind 3, link = block number k, 384 bytes: 64 entries of
//   0   2  record type (0 = free entry)
//   2   4  data position of the record's block (0 = not written yet)
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/errorcode.h"

constexpr int kIndexEntriesPerBlock = 64;

struct CIndexEntry {
    WORD m_type = 0;
    LONG m_position = 0;
};

// What the loaded record objects take: how many, and the bytes charged for those unlocked once
// (CRecordIndex::kRecordOverhead and their blocks' data).
struct CCacheLoad {
    size_t records = 0;
    size_t bytes = 0;
};

// What an entry block keeps for its records while any of them is loaded or locked; a block
// of records nobody uses keeps only its stored entries.
struct CLoadedEntries {
    CDatabaseRecord* m_objects[kIndexEntriesPerBlock] = {};
    WORD m_lockCounts[kIndexEntriesPerBlock] = {};
    int16_t m_objectCount = 0;
};

class CEntryBlock : public CStoredObject {
public:
    static constexpr int kEntries = kIndexEntriesPerBlock;
    // One stored entry: its type, then its block's position.
    static constexpr int kEntrySize = 6;
    static constexpr int kTypeOffset = 0;
    static constexpr int kPositionOffset = 2;
    static constexpr LONG kStoredSize = kEntries * kEntrySize;

    // load: the index's count of loaded record objects, kept by the block's changes.
    CEntryBlock(LONG blockNumber, CDatabaseFile* file, CCacheLoad* load);
    ~CEntryBlock() override;
    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice*) override { return kStoredSize; }

    CDatabaseRecord* ObjectAt(int entry) const { return m_loaded ? m_loaded->m_objects[entry] : nullptr; }
    WORD LockCountAt(int entry) const { return m_loaded ? m_loaded->m_lockCounts[entry] : 0; }
    // The loaded part, made on first need (nullptr when out of memory).
    CLoadedEntries* Loaded();
    // Gives the loaded part back once no entry has an object or a lock.
    void DropLoadedIfUnused();
    // Detaches and deletes the entry's object.
    void DeleteObject(int entry);
    // Takes the entry's object off the load (it is detached or deleted next).
    void Unload(CDatabaseRecord* object);

    LONG m_number;
    int16_t m_used = 0;
    // Every entry below this one is in use: the search for a free one starts here.
    int16_t m_firstFree = 0;
    CIndexEntry m_entries[kEntries];
    std::unique_ptr<CLoadedEntries> m_loaded;
    // Its page named another position for it: read it again there before use.
    BOOL m_stale = FALSE;
    // Listed among the blocks with records marked changed since the last write-back.
    BOOL m_listed = FALSE;
    CCacheLoad* m_load;
};

class CIndexPage : public CStoredObject {
public:
    static constexpr int kSlots = 16;
    // The next page's position, then the slots' entry-block positions.
    static constexpr int kNextOffset = 0;
    static constexpr int kSlotsOffset = 4;
    static constexpr int kSlotSize = 4;
    static constexpr LONG kStoredSize = kSlotsOffset + kSlots * kSlotSize;

    CIndexPage(LONG pageNumber, CDatabaseFile* file);
    ~CIndexPage() override;
    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice*) override { return kStoredSize; }

    LONG m_pageNumber;
    int16_t m_count = 0;
    LONG m_positions[kSlots] = {};
    std::unique_ptr<CEntryBlock> m_blocks[kSlots];
    LONG m_nextPosition = 0;
};

// One index entry as LockEntry hands it out.
struct CIndexSlot {
    CEntryBlock* m_block = nullptr;
    int16_t m_entry = 0;

    CIndexEntry& Stored() const { return m_block->m_entries[m_entry]; }
    // Only for a locked entry (its block's loaded part exists).
    CDatabaseRecord* Object() const { return m_block->ObjectAt(m_entry); }
    WORD LockCount() const { return m_block->LockCountAt(m_entry); }
};

class CRecordIndex {
public:
    static constexpr LONG kMaxPages = 32767;
    // The index header: a sized block of kHeaderFields bytes (the first page's position).
    static constexpr WORD kHeaderFields = 4;
    static constexpr LONG kHeaderSize = 2 + kHeaderFields;
    // Records nobody holds that stay loaded, by default: as many as the bytes allow, each charged
    // its block's data and the overhead of an object, its index entry and its place in the order.
    static constexpr size_t kDefaultCacheBudget = 1u << 20;
    static constexpr size_t kDefaultCacheBytes = 3u << 20;
    static constexpr size_t kRecordOverhead = 128;

    CRecordIndex(CStorageDevice* device, CDatabaseFile* file);
    ~CRecordIndex();
    CRecordIndex(const CRecordIndex&) = delete;
    CRecordIndex& operator=(const CRecordIndex&) = delete;

    ERRORCODE Create(LONG position);
    ERRORCODE Open(BOOL check, BOOL reset);
    ERRORCODE FlushHeader();
    LONG HeaderAreaSize() const;

    // The lowest free number, its entry taken for the type. With locked, the entry comes back
    // locked writable (as LockEntry gives it), so that no other program can come between.
    ERRORCODE NewRecordNumber(WORD type, LONG* number, CIndexSlot* locked = nullptr);
    ERRORCODE LockEntry(LONG number, CIndexSlot* slot, BOOL readOnly);
    ERRORCODE UnlockEntry(LONG number, BOOL readOnly, BOOL hook);
    // Undoes a LockEntry that has just succeeded, through its slot: no lookup that another
    // program could make busy.
    ERRORCODE UnlockSlot(const CIndexSlot& slot, BOOL readOnly);
    // Gives back an entry NewRecordNumber took locked, whose record has no block: the entry is
    // free again (its object detached, for the caller to delete) and the entry block's hold ends.
    ERRORCODE AbandonEntry(const CIndexSlot& slot);
    // A locked entry's record object, counted among the loaded ones (nullptr detaches it).
    void SetObject(const CIndexSlot& slot, CDatabaseRecord* object);
    ERRORCODE FreeEntry(LONG number, int16_t expectedType, BOOL release);
    ERRORCODE MarkEntryChanged(LONG number);
    ERRORCODE WriteAll();
    ERRORCODE RemoveAll();
    ERRORCODE SetDevice(CStorageDevice* device);
    ERRORCODE FreeIndexBlocks();
    // Runs visit(number, type) for every used entry, page by page (the entries of a block are
    // collected first and visited with no hold kept: visit may lock records). A damaged entry
    // block is skipped; the first error of the walk is answered.
    ERRORCODE ForEachEntry(const std::function<void(LONG number, WORD type)>& visit);
    // Ends the shared holds whose release found their lock record busy and that no one took
    // over since (the index header, pages, entry blocks and loaded records).
    ERRORCODE EndPendingReleases();
    // Deletes every loaded page, entry block and record object (whose sub-records the caller
    // released), as the destructor would.
    void Unload() { DropPages(); }
    // An index anew, in memory, naming these records (number, type, data position): its pages and
    // entry blocks get blocks at the next WriteAll, after which StoreHeader writes the header.
    // Nothing may be loaded.
    ERRORCODE Rebuild(const std::vector<std::pair<LONG, CIndexEntry>>& entries);
    ERRORCODE StoreHeader() { return WriteHeader(); }

    // Runs fn(record) for every loaded record object (collected first: fn may load pages).
    template <class Fn>
    void ForEachLoaded(Fn fn)
    {
        std::vector<CDatabaseRecord*> loaded;
        for (const auto& page : m_pages)
            for (const auto& block : page->m_blocks)
                if (block && block->m_loaded)
                    for (CDatabaseRecord* object : block->m_loaded->m_objects)
                        if (object)
                            loaded.push_back(object);
        for (CDatabaseRecord* object : loaded)
            fn(object);
    }

    // The cache of unlocked records: once more objects are loaded than the budget allows, the
    // records unlocked longest ago are released from memory (written back first when changed),
    // and in a plain file so are entry blocks left with no loaded record. A record stays loaded
    // while it is locked, while it keeps holds, and in a shared file while it is changed; a
    // pointer to an unlocked record stays valid until the budget is passed again.
    void SetCacheBudget(size_t records);
    size_t CacheBudget() const { return m_cacheBudget; }
    // The same in bytes, each record charged at its unlock (its block's size as last read or
    // written, and kRecordOverhead): the records are released while either budget is passed.
    void SetCacheBytes(size_t bytes);
    size_t CacheBytes() const { return m_cacheBytes; }
    size_t LoadedRecordCount() const { return m_load.records; }
    size_t LoadedRecordBytes() const { return m_load.bytes; }
    size_t LoadedEntryBlockCount() const;
    // Releases unlocked records beyond the budget; the record database calls it after every
    // operation that loads one.
    void TrimCache();

    BOOL IsOpen() const { return m_open; }
    LONG FirstPagePosition() const { return m_firstPage; }
    size_t LoadedPageCount() const { return m_pages.size(); }

    // Where lock-count messages go; DebugTrace by default.
    static void (*s_trace)(const char* format, LONG number, int type);
    // How often the end of an exclusive hold is tried while another program keeps the bytes it
    // writes busy, where the step cannot be handed back to the caller half done.
    static int16_t s_releaseAttempts;

private:
    ERRORCODE ReadHeader();
    ERRORCODE WriteHeader();
    ERRORCODE HoldHeaderShared();
    ERRORCODE ReleaseHeaderShared();
    ERRORCODE HoldHeaderExclusive();
    ERRORCODE ReleaseHeaderExclusive(BOOL changed);
    ERRORCODE GetPage(LONG pageNumber, CIndexPage** page);
    ERRORCODE NewPage(LONG pageNumber, CIndexPage** page);
    ERRORCODE GetEntryBlock(CIndexPage* page, int16_t slot, CEntryBlock** block);
    ERRORCODE NewEntryBlock(CIndexPage* page, CEntryBlock** block);
    // keep: the entry is locked once and the block's exclusive hold kept for it.
    ERRORCODE AllocEntry(CEntryBlock* block, WORD type, int16_t* entry, BOOL keep);
    ERRORCODE FreeEntryInBlock(CEntryBlock* block, int16_t entry, int16_t expectedType);
    ERRORCODE Lookup(LONG number, CIndexPage** page, CEntryBlock** block, int16_t* entry);
    void DropPages();
    BOOL AnyLocked() const;
    // Releases the record when it is still the one unlocked at tick and nothing holds it.
    void EvictRecord(LONG number, DWORD tick);
    // The record when it is loaded, unlocked since tick and free of holds (with where it is).
    CDatabaseRecord* Unlocked(LONG number, DWORD tick, CIndexPage** page, CEntryBlock** block, int16_t* entry);
    // Writes every changed record waiting in the cache (a plain file's).
    void WriteUnlockedChanged();
    void ListChanged(CEntryBlock* block);

    CStorageDevice* m_device;
    CDatabaseFile* m_file;
    std::vector<std::unique_ptr<CIndexPage>> m_pages;
    LONG m_firstPage = 0;
    // Plain mode: every entry block below this one is full, so the search for a free number
    // starts here. Only this program changes a plain file; shared files are searched from the start.
    LONG m_openBlock = 0;
    LONG m_headerPosition = 0;
    LONG m_lockPosition = 0;
    CLockState m_lock;
    BOOL m_open = FALSE;
    // Numbers of the entry blocks with records marked changed since the last complete WriteAll
    // (repeats allowed).
    std::vector<LONG> m_changedBlocks;
    size_t m_cacheBudget = kDefaultCacheBudget;
    size_t m_cacheBytes = kDefaultCacheBytes;
    CCacheLoad m_load;
    // Records in the order of their last unlock, with the tick of that unlock (a record locked
    // and unlocked again is found later with its newer tick; older pairs are passed over).
    std::deque<std::pair<LONG, DWORD>> m_unlocked;
    DWORD m_tick = 0;
};
