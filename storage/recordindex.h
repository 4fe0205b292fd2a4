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

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/windef.h"
#include "storage/databaserecord.h"
#include "storage/errorcode.h"

struct CIndexEntry {
    WORD m_type = 0;
    LONG m_position = 0;
};

class CEntryBlock : public CStoredObject {
public:
    static constexpr int kEntries = 64;
    static constexpr LONG kStoredSize = 384;

    CEntryBlock(LONG blockNumber, CDatabaseFile* file);
    ~CEntryBlock() override;
    ERRORCODE Read(CStorageDevice* device) override;
    ERRORCODE Write(CStorageDevice* device) override;
    LONG GetStoredSize(CStorageDevice*) override { return kStoredSize; }

    LONG m_number;
    int16_t m_used = 0;
    CIndexEntry m_entries[kEntries];
    CDatabaseRecord* m_objects[kEntries] = {};
    WORD m_lockCounts[kEntries] = {};
    // Its page named another position for it: read it again there before use.
    BOOL m_stale = FALSE;
};

class CIndexPage : public CStoredObject {
public:
    static constexpr int kSlots = 16;
    static constexpr LONG kStoredSize = 68;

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
    CDatabaseRecord*& Object() const { return m_block->m_objects[m_entry]; }
    WORD& LockCount() const { return m_block->m_lockCounts[m_entry]; }
};

class CRecordIndex {
public:
    static constexpr LONG kMaxPages = 32767;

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

    // Runs fn(record) for every loaded record object (collected first: fn may load pages).
    template <class Fn>
    void ForEachLoaded(Fn fn)
    {
        std::vector<CDatabaseRecord*> loaded;
        for (const auto& page : m_pages)
            for (const auto& block : page->m_blocks)
                if (block)
                    for (CDatabaseRecord* object : block->m_objects)
                        if (object)
                            loaded.push_back(object);
        for (CDatabaseRecord* object : loaded)
            fn(object);
    }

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

    CStorageDevice* m_device;
    CDatabaseFile* m_file;
    std::vector<std::unique_ptr<CIndexPage>> m_pages;
    LONG m_firstPage = 0;
    // Plain mode: every page below this one is full, so the search for a free number starts
    // here. Only this program changes a plain file; shared files are searched from the start.
    LONG m_openPage = 0;
    LONG m_headerPosition = 0;
    LONG m_lockPosition = 0;
    CLockState m_lock;
    BOOL m_open = FALSE;
    // Numbers of records marked changed since the last complete WriteAll (repeats allowed).
    std::vector<LONG> m_changedRecords;
};
