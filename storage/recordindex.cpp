/*
 * Turns record numbers into places in the file and into loaded record objects, through a header, a
 * chain of index pages, the entry blocks those pages name, and the typed entries inside each
 * block. GetPage walks the chain, GetEntryBlock picks the slot, and Lookup joins the two, handing
 * shared holds on page and block to its caller. In a shared file, lock records guard these levels
 * and tell a program to read again what another changed; in a plain file, changes gather in memory
 * until WriteAll and then FlushHeader store them. Per-entry lock counts keep records loaded, and a
 * record whose count falls to zero waits in m_unlocked, from which TrimCache evicts. Create or
 * Open has to succeed before records can be numbered, locked or freed.
 */
#include "storage/recordindex.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "platform/kernel/debugtrace.h"
#include "storage/byteorder.h"
#include "storage/storagedevice.h"

namespace {

// The index blocks a lookup reads between records: beside the device's window over the records.
class CIndexRead {
public:
    // The mode is switched on for the life of this guard and back off in the destructor, so a
    // return on a failed read cannot leave it on. The device must not be null.
    explicit CIndexRead(CStorageDevice* device) : m_device(device) { m_device->ReadBesideWindow(TRUE); }
    ~CIndexRead() { m_device->ReadBesideWindow(FALSE); }
    CIndexRead(const CIndexRead&) = delete;
    CIndexRead& operator=(const CIndexRead&) = delete;

private:
    CStorageDevice* m_device;
};


void DefaultTrace(const char* format, LONG number, int type) { DebugTrace(format, number, type); }

// Ends an exclusive hold whose end writes the object, trying again while the write fails (the
// object stays held until it is written): the step it ends has happened.
ERRORCODE EndExclusive(CStoredObject* object)
{
    ERRORCODE err = object->UnlockExclusive();
    // Counting starts at 1 because the call above was the first attempt, so 50 attempts means 50
    // calls in all. The depth test ends the loop once the hold is gone; a further unlock would
    // then end a hold belonging to someone else.
    for (int16_t attempt = 1; attempt < CRecordIndex::s_releaseAttempts && err != 0 && object->m_lock.m_exclusiveDepth > 0;
         ++attempt)
        err = object->UnlockExclusive();
    return err;
}

// A shared hold of a page or an entry block (as GetPage, GetEntryBlock and Lookup take them),
// ended when the holder goes; Release ends it sooner, Keep hands it on to the caller.
class CSharedHold {
public:
    // Takes over a hold that already exists; nothing is locked here. A null object makes an empty
    // holder whose release does nothing.
    explicit CSharedHold(CStoredObject* object = nullptr) : m_object(object) {}
    ~CSharedHold() { Release(); }
    CSharedHold(const CSharedHold&) = delete;
    CSharedHold& operator=(const CSharedHold&) = delete;

    void Hold(CStoredObject* object)
    {
        Release();
        m_object = object;
    }
    void Release()
    {
        // The pointer is cleared before the unlock, so an explicit Release followed by the
        // destructor ends the hold once. The result of the unlock is dropped, which is why paths
        // that must report a failed write use EndExclusive instead.
        if (CStoredObject* object = std::exchange(m_object, nullptr))
            object->UnlockShared(TRUE);
    }
    void Keep() { m_object = nullptr; }

private:
    CStoredObject* m_object;
};

// Record numbers start at 1, hence the minus one. With, say, 100 entries a block and 50 slots a
// page, number 5101 gives block 51, entry 0, page 1 and slot 1. Block numbers run on across pages,
// so the slot can be had back as block modulo kSlots.
void SplitNumber(LONG number, LONG* block, int16_t* entry, LONG* page, int16_t* slot)
{
    *block = (number - 1) / CEntryBlock::kEntries;
    *entry = static_cast<int16_t>((number - 1) % CEntryBlock::kEntries);
    *page = *block / CIndexPage::kSlots;
    *slot = static_cast<int16_t>(*block % CIndexPage::kSlots);
}

}  // namespace

// Diagnostics about lock counts go through this pointer, so a program can redirect them. Both
// arguments are passed even when the format uses just the first.
void (*CRecordIndex::s_trace)(const char*, LONG, int) = &DefaultTrace;
int16_t CRecordIndex::s_releaseAttempts = 50;

// ---- entry blocks ------------------------------------------------------------------------------------

CEntryBlock::CEntryBlock(LONG blockNumber, CDatabaseFile* file, CCacheLoad* load)
    : m_number(blockNumber), m_load(load)
{
    SetRecordIdentity(CDatabaseFile::kindEntryBlock, blockNumber, file);
}

// Remaining objects are deleted through DeleteObject so that the totals in m_load, which the index
// shares among its blocks, shrink with them. The scan stops once the object count reaches zero.
CEntryBlock::~CEntryBlock()
{
    for (int e = 0; m_loaded && m_loaded->m_objectCount != 0 && e < kEntries; ++e)
        if (m_loaded->m_objects[e])
            DeleteObject(e);
}

// The arrays of objects and lock counts are made on first need, so a block that was merely read
// costs no more than its entries. Null means memory ran out, and callers that asked for the arrays
// have to check for it.
CLoadedEntries* CEntryBlock::Loaded()
{
    if (!m_loaded)
        m_loaded.reset(new (std::nothrow) CLoadedEntries);
    return m_loaded.get();
}

// Having no objects is not enough to drop the arrays: an entry can be locked before its record
// object has been set, and its count would be lost.
void CEntryBlock::DropLoadedIfUnused()
{
    if (!m_loaded || m_loaded->m_objectCount != 0)
        return;
    for (WORD count : m_loaded->m_lockCounts)
        if (count != 0)
            return;
    m_loaded.reset();
}

// Takes the object out of the counts and gives back the bytes it was last charged. It neither
// deletes the object nor clears its place in m_objects; the caller does that. Zeroing m_cacheBytes
// lets a later charge start from nothing.
void CEntryBlock::Unload(CDatabaseRecord* object)
{
    --m_loaded->m_objectCount;
    --m_load->records;
    m_load->bytes -= object->m_cacheBytes;
    object->m_cacheBytes = 0;
}

// The entry must hold an object. Unload comes before the delete because it reads the object's
// charged size.
void CEntryBlock::DeleteObject(int entry)
{
    CDatabaseRecord*& object = m_loaded->m_objects[entry];
    Unload(object);
    delete object;
    object = nullptr;
}

// The bytes go to a local buffer first, so a failed read leaves the entries, counts and objects as
// they were.
ERRORCODE CEntryBlock::Read(CStorageDevice* device)
{
    BYTE bytes[kStoredSize];
    ERRORCODE err = device->Read(bytes, sizeof bytes);
    if (err)
        return err;
    // Read again in place: objects this program holds stay where they are; an unlocked cached
    // object whose entry another program changed is dropped and read afresh on its next lock.
    m_used = 0;
    // kEntries stands for "no free entry", and the loop replaces it with the first entry of type
    // 0. Types 7, 0, 7, 0 at the start of an otherwise used block leave m_firstFree at 1.
    m_firstFree = kEntries;
    for (int e = 0; e < kEntries; ++e) {
        const WORD type = GetWord(bytes + e * kEntrySize + kTypeOffset);
        const LONG position = GetLong(bytes + e * kEntrySize + kPositionOffset);
        CIndexEntry& entry = m_entries[e];
        if (ObjectAt(e) && LockCountAt(e) == 0 && (entry.m_type != type || entry.m_position != position))
            DeleteObject(e);
        entry.m_type = type;
        entry.m_position = position;
        if (type != 0)
            ++m_used;
        else if (m_firstFree == kEntries)
            m_firstFree = static_cast<int16_t>(e);
    }
    return 0;
}

ERRORCODE CEntryBlock::Write(CStorageDevice* device)
{
    BYTE bytes[kStoredSize];
    for (int e = 0; e < kEntries; ++e) {
        PutWord(bytes + e * kEntrySize + kTypeOffset, m_entries[e].m_type);
        PutLong(bytes + e * kEntrySize + kPositionOffset, m_entries[e].m_position);
    }
    return device->Write(bytes, sizeof bytes);
}

// ---- index pages ---------------------------------------------------------------------------------------

CIndexPage::CIndexPage(LONG pageNumber, CDatabaseFile* file) : m_pageNumber(pageNumber)
{
    SetRecordIdentity(CDatabaseFile::kindIndexPage, pageNumber, file);
}

CIndexPage::~CIndexPage() = default;

ERRORCODE CIndexPage::Read(CStorageDevice* device)
{
    BYTE bytes[kStoredSize];
    ERRORCODE err = device->Read(bytes, sizeof bytes);
    if (err)
        return err;
    m_nextPosition = GetLong(bytes + kNextOffset);
    m_count = 0;
    BOOL counting = TRUE;
    // Only the unbroken run of filled slots at the front counts. Positions 400, 800, 0, 1200 give
    // m_count 2: the fourth position is still stored and written back, but GetEntryBlock answers
    // NotFound for it.
    for (int s = 0; s < kSlots; ++s) {
        m_positions[s] = GetLong(bytes + kSlotsOffset + s * kSlotSize);
        if (counting && m_positions[s] != 0)
            ++m_count;
        else
            counting = FALSE;
    }
    // Entry blocks already loaded are kept (with the records they hold); one whose position
    // moved is read again from its new place when next used.
    for (int s = 0; s < kSlots; ++s) {
        CEntryBlock* block = m_blocks[s].get();
        // A block with holds is left as it is, and a zero slot offers no place to read from. The
        // flag only marks the block; GetEntryBlock does the reading when the slot is next asked
        // for.
        if (block && !block->HasHolds() && m_positions[s] != 0 && block->m_position != m_positions[s])
            block->m_stale = TRUE;
    }
    return 0;
}

ERRORCODE CIndexPage::Write(CStorageDevice* device)
{
    BYTE bytes[kStoredSize];
    PutLong(bytes + kNextOffset, m_nextPosition);
    for (int s = 0; s < kSlots; ++s)
        PutLong(bytes + kSlotsOffset + s * kSlotSize, m_positions[s]);
    return device->Write(bytes, sizeof bytes);
}

// ---- the index -------------------------------------------------------------------------------------------

CRecordIndex::CRecordIndex(CStorageDevice* device, CDatabaseFile* file) : m_device(device), m_file(file) {}

CRecordIndex::~CRecordIndex()
{
    // Sub-records are let go while the pages and every object are still there. The pages are then
    // dropped in the destructor's body, when m_load is still alive for the block destructors to
    // subtract from.
    ForEachLoaded([](CDatabaseRecord* record) { record->ReleaseChildRecords(); });
    DropPages();
}

// Sees the lock counts of entries, not the holds on pages or entry blocks. It guards the steps
// that would delete objects callers still point to.
BOOL CRecordIndex::AnyLocked() const
{
    for (const auto& page : m_pages)
        for (const auto& block : page->m_blocks)
            if (block && block->m_loaded)
                for (WORD count : block->m_loaded->m_lockCounts)
                    if (count != 0)
                        return TRUE;
    return FALSE;
}

// Dropping the pages deletes their blocks and the records in them, and changes not yet written are
// lost. The lists of block and record numbers go too, since they describe what was loaded.
// m_firstPage stays, so the chain can be read again.
void CRecordIndex::DropPages()
{
    m_pages.clear();
    m_openBlock = 0;
    m_changedBlocks.clear();
    m_unlocked.clear();
}

LONG CRecordIndex::HeaderAreaSize() const
{
    return m_file->IsShared() ? kHeaderSize + CDatabaseFile::kLockRecordSize : kHeaderSize;
}

// Read and written under the hold of the index's lock record (or, by opening, under its
// byte-range lock), which keeps them to one writer: no byte-range lock of their own.
ERRORCODE CRecordIndex::ReadHeader()
{
    BYTE bytes[kHeaderFields] = {};
    uint16_t stored = 0;
    ERRORCODE err = m_device->Seek(m_headerPosition, 0);
    if (err == 0)
        err = m_device->ReadSized(bytes, kHeaderFields, &stored);
    if (err)
        return err;
    // WriteHeader puts kHeaderFields in front of the fields; any other count means the header is
    // not whole, and m_firstPage is left alone.
    if (stored != kHeaderFields)
        return ERRORCODE_ShortRead;
    const LONG first = GetLong(bytes);
    if (first != m_firstPage) {
        // Another program rebuilt the index. Records this program holds stay valid: the pages
        // that hold them are kept (and read again through their own stamps).
        if (!AnyLocked())
            DropPages();
        m_firstPage = first;
    }
    return 0;
}

// Stores the length word first and the first page's position at offset 2. The caller must already
// own the header, since no lock is taken here.
ERRORCODE CRecordIndex::WriteHeader()
{
    BYTE bytes[kHeaderSize];
    PutWord(bytes, kHeaderFields);
    PutLong(bytes + 2, m_firstPage);
    ERRORCODE err = m_device->Seek(m_headerPosition, 0);
    if (err == 0)
        err = m_device->Write(bytes, sizeof bytes);
    return err;
}

// On success the caller has a hold to end with ReleaseHeaderShared. Taking it can reread the
// header and drop the loaded pages, so m_pages and m_firstPage must be looked at after this call
// and not before.
ERRORCODE CRecordIndex::HoldHeaderShared()
{
    ERRORCODE err = m_file->AcquireShared(m_lockPosition, m_lock);
    if (err == 0 && m_file->IsShared() && m_lock.m_changed) {
        err = ReadHeader();
        if (err) {
            // m_firstPage was not refreshed, so the state is marked stale before the hold is given
            // back. On an error the caller holds nothing.
            m_lock.m_stale = TRUE;
            m_file->ReleaseShared(m_lockPosition, m_lock, TRUE);
        }
    }
    return err;
}

ERRORCODE CRecordIndex::ReleaseHeaderShared() { return m_file->ReleaseShared(m_lockPosition, m_lock, TRUE); }

ERRORCODE CRecordIndex::HoldHeaderExclusive()
{
    ERRORCODE err = m_file->AcquireExclusive(m_lockPosition, m_lock);
    if (err == 0 && m_file->IsShared() && m_lock.m_changed) {
        err = ReadHeader();
        if (err) {
            m_lock.m_stale = TRUE;
            m_file->ReleaseExclusive(m_lockPosition, m_lock, FALSE);
        }
    }
    return err;
}

// In a plain file the header is written by FlushHeader, so there is nothing to do. In a shared
// file the header is written just before the outermost hold ends, while other programs are still
// kept out; at depth 2 the write is left to the outer release.
ERRORCODE CRecordIndex::ReleaseHeaderExclusive(BOOL changed)
{
    if (!m_file->IsShared())
        return 0;
    ERRORCODE err = 0;
    if (changed && m_lock.m_exclusiveDepth == 1 && (err = WriteHeader()) != 0)
        m_lock.m_stale = TRUE;
    // The hold is ended even when the header could not be written, and the write error is the one
    // reported.
    ERRORCODE released = m_file->ReleaseExclusive(m_lockPosition, m_lock, changed);
    return err ? err : released;
}

// Starts an empty index at the given position, with the lock record directly behind the header. In
// a plain file nothing is written yet; the header gets there with FlushHeader.
ERRORCODE CRecordIndex::Create(LONG position)
{
    DropPages();
    m_headerPosition = position;
    m_lockPosition = position + kHeaderSize;
    m_firstPage = 0;
    m_lock = CLockState();
    if (m_file->IsShared()) {
        ERRORCODE err = m_file->InitLockRecord(m_lockPosition, m_lock);
        if (err == 0)
            err = WriteHeader();
        if (err)
            return err;
    }
    m_open = TRUE;
    return 0;
}

ERRORCODE CRecordIndex::Open(BOOL check, BOOL reset)
{
    // The header is expected at the device's current position, so the caller must have moved there
    // first.
    ERRORCODE err = m_device->Tell(&m_headerPosition);
    if (err)
        return err;
    m_lockPosition = m_headerPosition + kHeaderSize;
    m_lock = CLockState();
    m_openBlock = 0;
    // What an earlier use of the file left loaded goes (unless a caller still holds a record of
    // it): others may have changed the file since, and lock records reset meanwhile can carry
    // the very stamps this program saw, so that nothing would tell it to read them again.
    if (!AnyLocked()) {
        ForEachLoaded([](CDatabaseRecord* record) { record->ReleaseChildRecords(); });
        if (!AnyLocked())
            DropPages();
    }
    // Keeps other programs from changing the header between reading it and taking its stamp. FALSE
    // takes the byte-range lock and TRUE, further down, gives it back.
    err = m_file->LockBytes(m_lockPosition, CDatabaseFile::kLockRecordSize, FALSE);
    if (err)
        return err;
    err = ReadHeader();
    if (err == 0 && m_file->IsShared()) {
        // A reset writes a fresh lock record. Otherwise the stored stamp is taken over, so that
        // the header just read counts as current and a later hold rereads it only after a change.
        if (check && reset) {
            err = m_file->InitLockRecord(m_lockPosition, m_lock);
        } else {
            BYTE bytes[CDatabaseFile::kLockRecordSize];
            err = m_device->Seek(m_lockPosition, 0);
            if (err == 0)
                err = m_device->Read(bytes, sizeof bytes);
            if (err == 0)
                m_lock.m_stamp = GetWord(bytes + CDatabaseFile::kLockStampOffset);
        }
    }
    // Unlocked before the error is looked at, so that a failed read or reset cannot leave the
    // bytes locked.
    m_file->LockBytes(m_lockPosition, CDatabaseFile::kLockRecordSize, TRUE);
    if (err)
        return err;
    // Leaves the device just past the header, and past the lock record in a shared file, so the
    // caller can go on reading from there. FlushHeader ends at the same place.
    err = m_device->Seek(m_headerPosition + HeaderAreaSize(), 0);
    if (err)
        return err;
    m_open = TRUE;
    return 0;
}

ERRORCODE CRecordIndex::FlushHeader()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    // A shared file's header was written when its exclusive hold ended, and a read-only file takes
    // no writes. For a plain file this must come after WriteAll, which may set m_firstPage.
    if (!m_file->IsShared() && !m_file->IsReadOnly()) {
        ERRORCODE err = WriteHeader();
        if (err)
            return err;
    }
    return m_device->Seek(m_headerPosition + HeaderAreaSize(), 0);
}

ERRORCODE CRecordIndex::SetDevice(CStorageDevice* device)
{
    if (m_open)
        return ERRORCODE_Busy;
    // Null selects the file's own device. An open index refuses the change, since its positions
    // belong to the device it was opened on.
    m_device = device ? device : m_file->Device();
    return 0;
}

// ---- pages and entry blocks ---------------------------------------------------------------------------

ERRORCODE CRecordIndex::GetPage(LONG pageNumber, CIndexPage** page)
{
    *page = nullptr;
    // The caller of GetPage ends the page's shared hold when done with it. This shortcut needs no
    // walk, because the page numbered n stands at index n in m_pages.
    if (!m_file->IsShared() && pageNumber >= 0 && pageNumber < static_cast<LONG>(m_pages.size()) &&
        m_pages[static_cast<size_t>(pageNumber)]->m_pageNumber == pageNumber) {
        // Plain mode holds no locks and the loaded pages are the chain's first ones, in order.
        *page = m_pages[static_cast<size_t>(pageNumber)].get();
        return 0;
    }
    ERRORCODE err = HoldHeaderShared();
    if (err)
        return err;
    // Walks the chain from the first page, using loaded pages by index and reading the rest from
    // the position the page before them named. With one page loaded and page 2 wanted, page 0
    // comes from memory, then pages 1 and 2 are read and appended, so m_pages stays in chain
    // order.
    LONG position = m_firstPage;
    CSharedHold held;
    for (LONG p = 0;; ++p) {
        CIndexPage* current;
        if (p < static_cast<LONG>(m_pages.size())) {
            current = m_pages[static_cast<size_t>(p)].get();
            err = current->LockShared();
        } else {
            // The chain ends here. NewRecordNumber takes NotFound as the cue to add a page, and
            // ForEachEntry takes it as the normal end.
            if (position == 0) {
                err = ERRORCODE_NotFound;
                break;
            }
            std::unique_ptr<CIndexPage> loaded(new (std::nothrow) CIndexPage(p, m_file));
            if (!loaded) {
                err = ERRORCODE_OutOfMemory;
                break;
            }
            {
                const CIndexRead beside(m_device);
                err = loaded->ReadObject(position);
            }
            if (err)
                break;
            current = loaded.get();
            // The page joins m_pages before it is locked: it was read whole, so it may stay for
            // the next walk even if the lock fails.
            m_pages.push_back(std::move(loaded));
            err = current->LockShared();  // re-reads when another program changed it since the read
        }
        if (err)
            break;
        held.Hold(current);
        if (current->m_pageNumber == pageNumber) {
            held.Keep();
            *page = current;
            break;
        }
        // The link is copied while the page is still held; after the release another program could
        // change it.
        position = current->m_nextPosition;
        held.Release();
        // Bounds the walk, so that a damaged chain which leads back into itself ends with NotFound
        // instead of running on.
        if (p + 1 >= kMaxPages) {
            err = ERRORCODE_NotFound;
            break;
        }
    }
    ReleaseHeaderShared();
    return err;
}

// Adds a page at the end of the chain; pageNumber must be the number of pages loaded, as it is
// after GetPage ran off the end. In a plain file the page stays in memory, and WriteAll gives it a
// place and links it. The page is returned with a shared hold, as from GetPage.
ERRORCODE CRecordIndex::NewPage(LONG pageNumber, CIndexPage** page)
{
    *page = nullptr;
    if (pageNumber >= kMaxPages)
        return ERRORCODE_Full;
    std::unique_ptr<CIndexPage> created(new (std::nothrow) CIndexPage(pageNumber, m_file));
    if (!created)
        return ERRORCODE_OutOfMemory;
    CIndexPage* last = m_pages.empty() ? nullptr : m_pages.back().get();
    if (m_file->IsShared()) {
        // The link to the new page lives in the last page or, for the first page, in the header,
        // so that one is held exclusively. The link is then tested under the hold, because another
        // program may have filled it since the walk.
        ERRORCODE err = last ? last->LockExclusive() : HoldHeaderExclusive();
        const BOOL held = err == 0;
        if (err == 0 && (last ? last->m_nextPosition : m_firstPage) != 0)
            err = ERRORCODE_Busy;  // another program added the page meanwhile
        // The new page is written before anything names it, so a failure here leaves the old chain
        // whole.
        if (err == 0)
            err = created->WriteObject();
        if (err == 0) {
            if (last) {
                last->m_nextPosition = created->m_position;
                last->m_changed = TRUE;
            } else {
                m_firstPage = created->m_position;
            }
        }
        // Ending the hold writes the holder of the link: the last page through its changed flag,
        // the header only when everything so far succeeded.
        ERRORCODE released = !held ? 0 : last ? last->UnlockExclusive() : ReleaseHeaderExclusive(err == 0);
        if (released && last && last->m_lock.m_exclusiveDepth > 0) {
            // The last page could not be written: it does not name the new one, which goes.
            last->m_nextPosition = 0;
            last->m_changed = FALSE;
            last->UnlockExclusive();
        }
        if (err == 0)
            err = released;
        if (err) {
            created->FreeBlock();
            return err;
        }
    }
    CIndexPage* made = created.get();
    m_pages.push_back(std::move(created));
    made->LockShared();
    *page = made;
    return 0;
}

// The caller must hold the page, and on success gets a shared hold on the block as well. NotFound
// means the slot lies past the filled ones, which NewRecordNumber answers by making a block.
ERRORCODE CRecordIndex::GetEntryBlock(CIndexPage* page, int16_t slot, CEntryBlock** block)
{
    *block = nullptr;
    if (slot < 0 || slot >= CIndexPage::kSlots)
        return ERRORCODE_BadChain;
    if (slot >= page->m_count)
        return ERRORCODE_NotFound;
    CEntryBlock* found = page->m_blocks[slot].get();
    if (found && found->m_stale) {
        found->m_stale = FALSE;
        const CIndexRead beside(m_device);
        ERRORCODE err = found->ReadObject(page->m_positions[slot]);
        if (err)
            return err;
    }
    if (!found) {
        // Inside the count, a zero position belongs to a block that so far exists in memory only,
        // and such a block would have been found above.
        if (page->m_positions[slot] == 0)
            return ERRORCODE_Unexpected;
        std::unique_ptr<CEntryBlock> loaded(new (std::nothrow)
                                                CEntryBlock(page->m_pageNumber * CIndexPage::kSlots + slot, m_file, &m_load));
        if (!loaded)
            return ERRORCODE_OutOfMemory;
        // A slot that names no entry block of its number is damage for the check to report and
        // the repair to mend; the page's later slots stay as they are.
        ERRORCODE err = 0;
        {
            const CIndexRead beside(m_device);
            err = loaded->ReadObject(page->m_positions[slot]);
        }
        if (err)
            return err;
        // The page owns the block before the lock is tried, so a failed lock leaves a loaded block
        // behind for the next call and no dangling pointer.
        found = loaded.get();
        page->m_blocks[slot] = std::move(loaded);
        ERRORCODE held = found->LockShared();  // re-reads a change made since the read
        if (held)
            return held;
        *block = found;
        return 0;
    }
    ERRORCODE err = found->LockShared();
    if (err)
        return err;
    *block = found;
    return 0;
}

// The new block goes into the first slot past the filled ones, which keeps the filled slots in one
// run. The caller must own the page exclusively and see that it gets written, since the page is
// what names the block. In a plain file the slot's position stays 0 until the block is written.
ERRORCODE CRecordIndex::NewEntryBlock(CIndexPage* page, CEntryBlock** block)
{
    *block = nullptr;
    if (page->m_count >= CIndexPage::kSlots)
        return ERRORCODE_Full;
    const int16_t slot = page->m_count;
    std::unique_ptr<CEntryBlock> created(new (std::nothrow)
                                             CEntryBlock(page->m_pageNumber * CIndexPage::kSlots + slot, m_file, &m_load));
    if (!created)
        return ERRORCODE_OutOfMemory;
    created->m_changed = TRUE;
    if (m_file->IsShared()) {
        ERRORCODE err = created->WriteObject(&page->m_positions[slot]);
        if (err) {
            // A block that got no entries written is named by nothing: it goes again.
            page->m_positions[slot] = 0;
            created->FreeBlock();
            return err;
        }
    }
    CEntryBlock* made = created.get();
    page->m_blocks[slot] = std::move(created);
    made->LockShared();
    ++page->m_count;
    page->m_changed = TRUE;
    *block = made;
    return 0;
}

// Reserves the lowest free entry for a type; 0 is refused because it marks a free entry. With
// keep, the entry comes back with a lock count of 1 and the block still held exclusively, for
// UnlockSlot or AbandonEntry to end. Without it, the block is written here.
ERRORCODE CRecordIndex::AllocEntry(CEntryBlock* block, WORD type, int16_t* entry, BOOL keep)
{
    if (type == 0)
        return ERRORCODE_InvalidKind;
    if (block->m_used >= CEntryBlock::kEntries)
        return ERRORCODE_Full;
    ERRORCODE err = block->LockExclusive();
    if (err)
        return err;
    // Taking the hold may have read the block again, so the search starts from the m_firstFree of
    // now, and the block can turn out full despite the test above. No free entry lies below
    // m_firstFree, but the one at it may be in use: starting at 3 with 3 and 4 taken, the search
    // ends at 5 and m_firstFree becomes 6.
    int16_t e = block->m_firstFree;
    while (e < CEntryBlock::kEntries && block->m_entries[e].m_type != 0)
        ++e;
    if (e == CEntryBlock::kEntries) {
        block->UnlockExclusive();
        return ERRORCODE_Full;
    }
    CLoadedEntries* loaded = keep ? block->Loaded() : block->m_loaded.get();
    if (keep && !loaded) {
        block->UnlockExclusive();
        return ERRORCODE_OutOfMemory;
    }
    // Position 0 marks a record that has a number but no place in the file yet.
    block->m_entries[e] = CIndexEntry{type, 0};
    if (loaded) {
        if (loaded->m_objects[e])
            block->DeleteObject(e);
        loaded->m_lockCounts[e] = keep ? 1 : 0;
    }
    ++block->m_used;
    block->m_firstFree = static_cast<int16_t>(e + 1);
    block->m_changed = TRUE;
    *entry = e;
    if (keep)
        return 0;
    err = EndExclusive(block);
    if (err) {
        // Not written: the entry is given back, so that nothing names a number no one was given.
        block->m_entries[e] = CIndexEntry{};
        --block->m_used;
        block->m_firstFree = std::min(block->m_firstFree, e);
        block->m_changed = FALSE;
        block->UnlockExclusive();
    }
    return err;
}

// An expected type of -1 accepts whatever type is there. On success the exclusive hold taken here
// is ended, while one the caller had from LockEntry remains for the caller to end.
ERRORCODE CRecordIndex::FreeEntryInBlock(CEntryBlock* block, int16_t e, int16_t expectedType)
{
    CIndexEntry& entry = block->m_entries[e];
    if (entry.m_type == 0)
        return ERRORCODE_AlreadyFree;
    if (expectedType != -1 && entry.m_type != static_cast<WORD>(expectedType))
        return ERRORCODE_WrongType;
    // One lock is the caller's own; from two on, someone else is still using the record.
    if (block->LockCountAt(e) > 1)
        return ERRORCODE_StillLocked;
    ERRORCODE err = block->LockExclusive();
    if (err)
        return err;
    // The record's block goes first: when it cannot be freed, the entry and the object stay as
    // they were and the caller still holds the record.
    if (entry.m_position != 0)
        err = m_file->FreeBlock(entry.m_position);
    if (err) {
        block->UnlockExclusive();
        return err;
    }
    if (CDatabaseRecord* object = block->ObjectAt(e)) {
        // The caller deletes the object.
        object->AbandonHolds();
        object->m_position = 0;
        // Taken out of the counts but not deleted, since the object now belongs to the caller. Its
        // position was cleared because that block has just been freed.
        block->Unload(object);
        block->m_loaded->m_objects[e] = nullptr;
    }
    entry = CIndexEntry{};
    if (block->m_loaded) {
        block->m_loaded->m_lockCounts[e] = 0;
        block->DropLoadedIfUnused();
    }
    --block->m_used;
    block->m_firstFree = std::min(block->m_firstFree, e);
    block->m_changed = TRUE;
    return EndExclusive(block);
}

// On success both page and block come back with shared holds that the caller must end. On an error
// both have been released, whatever the out pointers show.
ERRORCODE CRecordIndex::Lookup(LONG number, CIndexPage** page, CEntryBlock** block, int16_t* entry)
{
    LONG k, p;
    int16_t s;
    SplitNumber(number, &k, entry, &p, &s);
    *block = nullptr;
    ERRORCODE err = GetPage(p, page);
    if (err)
        return err;
    CSharedHold pageHold(*page);
    err = GetEntryBlock(*page, s, block);
    if (err)
        return err;
    CSharedHold blockHold(*block);
    if ((*block)->m_entries[*entry].m_type == 0)
        return ERRORCODE_AlreadyFree;
    blockHold.Keep();
    pageHold.Keep();
    return 0;
}

// ---- operations ----------------------------------------------------------------------------------------------

ERRORCODE CRecordIndex::NewRecordNumber(WORD type, LONG* number, CIndexSlot* locked)
{
    *number = 0;
    if (!m_open)
        return ERRORCODE_NotOpen;
    // Shared files are searched from the start: another program may have freed an entry in any
    // block, and numbers go lowest first.
    const LONG open = m_file->IsShared() ? 0 : m_openBlock;
    for (LONG p = open / CIndexPage::kSlots; p < kMaxPages; ++p) {
        CIndexPage* page = nullptr;
        ERRORCODE err = GetPage(p, &page);
        // A chain that ended too early grows by one page. Since p rises one at a time, the new
        // page directly follows the last one.
        if (err == ERRORCODE_NotFound)
            err = NewPage(p, &page);
        if (err == ERRORCODE_Busy && m_file->IsShared())
            err = GetPage(p, &page);  // another program made the page meanwhile
        if (err)
            return err;
        // The exclusive hold is taken before the shared one from GetPage ends, so there is no
        // moment at which another program could change the page in between.
        err = page->LockExclusive();
        CSharedHold(page).Release();
        if (err)
            return err;
        // Only the page with the starting block begins part way in. With 50 slots a page, open
        // block 120 starts at page 2, slot 20, and page 3 starts at slot 0.
        const int16_t first = p == open / CIndexPage::kSlots ? static_cast<int16_t>(open % CIndexPage::kSlots) : 0;
        for (int16_t s = first; s < CIndexPage::kSlots; ++s) {
            CEntryBlock* block = nullptr;
            err = GetEntryBlock(page, s, &block);
            if (err == ERRORCODE_NotFound)
                err = NewEntryBlock(page, &block);
            if (err == 0) {
                int16_t e = 0;
                CSharedHold blockHold(block);
                err = AllocEntry(block, type, &e, locked != nullptr);
                blockHold.Release();
                if (err == 0) {
                    // The next search in a plain file begins at this block, because the ones
                    // before it were found full. FreeEntry and AbandonEntry lower the mark when
                    // they open a gap further down.
                    m_openBlock = block->m_number;
                    // Written before the number is handed out, so that a block added just now is
                    // already named by its page.
                    err = EndExclusive(page);
                    if (err) {
                        // The page could not be written: the entry goes back, and the page's
                        // hold ends with the file keeping it as it was.
                        FreeEntryInBlock(block, e, -1);
                        if (locked)
                            block->UnlockExclusive();
                        page->ReleaseUnwritten();
                        return err;
                    }
                    *number = block->m_number * CEntryBlock::kEntries + e + 1;
                    // The caller receives the entry locked once and its block held exclusively,
                    // and has to end both through UnlockSlot or AbandonEntry.
                    if (locked) {
                        locked->m_block = block;
                        locked->m_entry = e;
                    }
                    return 0;
                }
            }
            // A full block sends the search on to the next slot, and a full page to the next page;
            // other errors end it.
            if (err != ERRORCODE_Full) {
                page->UnlockExclusive();
                return err;
            }
        }
        page->UnlockExclusive();
    }
    return ERRORCODE_Full;
}

ERRORCODE CRecordIndex::LockEntry(LONG number, CIndexSlot* slot, BOOL readOnly)
{
    if (number == 0)
        return ERRORCODE_RecordZero;
    // Numbers run from 1 to pages times slots times entries, the last entry of the last possible
    // page.
    if (number < 0 || number > kMaxPages * CIndexPage::kSlots * CEntryBlock::kEntries)
        return ERRORCODE_NotFound;
    if (!m_open)
        return ERRORCODE_NotOpen;
    CIndexPage* page;
    CEntryBlock* block;
    int16_t e;
    ERRORCODE err = Lookup(number, &page, &block, &e);
    if (err)
        return err;
    // These shared holds end on return. What lasts after a successful call is the lock count and,
    // unless readOnly, the block's exclusive hold, so the unlock must be called with the same
    // readOnly.
    const CSharedHold pageHold(page), blockHold(block);
    // Fetched before the exclusive lock, which may read the block again. That is fine, since Read
    // may delete unlocked objects but leaves the arrays themselves in place.
    CLoadedEntries* loaded = block->Loaded();
    if (!loaded)
        err = ERRORCODE_OutOfMemory;
    if (err == 0 && !readOnly)
        err = block->LockExclusive();
    if (err == 0) {
        WORD& count = loaded->m_lockCounts[e];
        ++count;
        // The record will get its first place in the file while locked, so the block that stores
        // the place will need writing.
        if (!readOnly && block->m_entries[e].m_position == 0)
            block->m_changed = TRUE;
        // The trace begins with the eleventh lock and does not refuse it.
        if (count > 10)
            s_trace("Excessive locks on record number %ld.\r\n", number, 0);
        slot->m_block = block;
        slot->m_entry = e;
    }
    return err;
}

// Ends what LockEntry began. With hook set, the record object gives up its own lock first, and if
// that fails the count is left as it was, so the unlock can be tried again.
ERRORCODE CRecordIndex::UnlockEntry(LONG number, BOOL readOnly, BOOL hook)
{
    if (number == 0)
        return ERRORCODE_RecordZero;
    if (number < 0 || number > kMaxPages * CIndexPage::kSlots * CEntryBlock::kEntries)
        return ERRORCODE_NotFound;
    if (!m_open)
        return ERRORCODE_NotOpen;
    CIndexPage* page;
    CEntryBlock* block;
    int16_t e;
    ERRORCODE err = Lookup(number, &page, &block, &e);
    if (err)
        return err;
    const CSharedHold pageHold(page), blockHold(block);
    CDatabaseRecord* object = block->ObjectAt(e);
    if (block->LockCountAt(e) == 0) {
        s_trace("Lock underflow on record %ld (type:%d).\r\n", number, object ? static_cast<int>(object->m_type) : -1);
        err = ERRORCODE_LockUnderflow;
    } else {
        if (hook && object) {
            if (readOnly) {
                err = object->UnlockShared();
            } else {
                err = object->UnlockExclusive();
                // Ending the exclusive lock may have written the record to a new place, say from
                // 4000 to 9200. The entry has to follow before UnlockSlot writes the block, or the
                // index would go on naming the old place.
                if (err == 0 && object->m_position != block->m_entries[e].m_position) {
                    block->m_entries[e].m_position = object->m_position;
                    block->m_changed = TRUE;
                }
            }
            // The count is lowered further down in UnlockSlot, so a 1 here means that this is the
            // last lock.
            if (err == 0 && block->LockCountAt(e) == 1)
                object->OnLastUnlock();
        }
        // The record is unlocked now; the entry block's write must not be left to a retry of
        // the whole unlock, which would unlock the record twice.
        if (err == 0)
            err = UnlockSlot(CIndexSlot{block, e}, readOnly);
    }
    return err;
}

ERRORCODE CRecordIndex::UnlockSlot(const CIndexSlot& slot, BOOL readOnly)
{
    CEntryBlock* block = slot.m_block;
    WORD& count = block->m_loaded->m_lockCounts[slot.m_entry];
    if (count == 0)
        return ERRORCODE_LockUnderflow;
    // On its last unlock a record is not evicted but put at the back of the waiting list, still
    // loaded. An entry without an object has nothing to wait for, so its arrays may go; count
    // refers into them and must not be used after that.
    if (--count == 0) {
        if (CDatabaseRecord* object = block->ObjectAt(slot.m_entry)) {
            // Charged what it takes now (its block may have grown or shrunk since).
            const size_t bytes = kRecordOverhead + static_cast<size_t>(std::max<LONG>(object->m_size, 0));
            // The difference may wrap around when the record shrank, and the sum comes out right
            // all the same: going from 300 bytes to 200 lowers the total by 100.
            m_load.bytes += bytes - object->m_cacheBytes;
            object->m_cacheBytes = bytes;
            // The tick marks this particular unlock. A pair left in the list by an earlier unlock
            // carries an older tick, and Unlocked passes it over.
            object->m_cacheTick = ++m_tick;
            m_unlocked.emplace_back(block->m_number * CEntryBlock::kEntries + slot.m_entry + 1, m_tick);
        } else {
            block->DropLoadedIfUnused();
        }
    }
    // A read-only lock left no exclusive hold on the block, so there is none to end.
    return readOnly ? 0 : EndExclusive(block);
}

// Gives up an entry that was locked for writing. No block in the file is freed, and the object is
// detached, not deleted. Detaching comes first, as UnlockSlot would otherwise put the object on
// the waiting list.
ERRORCODE CRecordIndex::AbandonEntry(const CIndexSlot& slot)
{
    CEntryBlock* block = slot.m_block;
    const int16_t e = slot.m_entry;
    if (block->ObjectAt(e))
        SetObject(slot, nullptr);
    block->m_entries[e] = CIndexEntry{};
    --block->m_used;
    block->m_firstFree = std::min(block->m_firstFree, e);
    block->m_changed = TRUE;
    m_openBlock = std::min(m_openBlock, block->m_number);
    return UnlockSlot(slot, FALSE);
}

// Frees the record's block in the file and its number. With release set, the exclusive hold the
// caller got from locking the record is ended too; without it, that hold stays with the caller.
ERRORCODE CRecordIndex::FreeEntry(LONG number, int16_t expectedType, BOOL release)
{
    if (number == 0)
        return ERRORCODE_RecordZero;
    if (!m_open)
        return ERRORCODE_NotOpen;
    LONG k, p;
    int16_t e, s;
    SplitNumber(number, &k, &e, &p, &s);
    CIndexPage* page;
    ERRORCODE err = GetPage(p, &page);
    if (err)
        return err;
    const CSharedHold pageHold(page);
    CEntryBlock* block;
    err = GetEntryBlock(page, s, &block);
    if (err)
        return err;
    CSharedHold blockHold(block);
    err = FreeEntryInBlock(block, e, expectedType);
    if (err == 0)
        m_openBlock = std::min(m_openBlock, k);
    // The shared hold goes first, so that only the caller's exclusive hold is left to end, with
    // its result reported.
    blockHold.Release();
    if (err == 0 && release)
        err = EndExclusive(block);
    return err;
}

// Works on what is in memory and reads nothing. When the block is loaded but the record is not,
// there is nothing to mark and the result is still 0.
ERRORCODE CRecordIndex::MarkEntryChanged(LONG number)
{
    if (number == 0)
        return ERRORCODE_RecordZero;
    LONG k, p;
    int16_t e, s;
    SplitNumber(number, &k, &e, &p, &s);
    if (p >= static_cast<LONG>(m_pages.size()))
        return ERRORCODE_NotFound;
    CEntryBlock* block = m_pages[static_cast<size_t>(p)]->m_blocks[s].get();
    if (!block)
        return ERRORCODE_NotFound;
    if (CDatabaseRecord* object = block->ObjectAt(e)) {
        object->m_changed = TRUE;
        ListChanged(block);
    }
    return 0;
}

// The list holds numbers and not pointers, because a block may be unloaded before WriteAll gets to
// it. The flag spares repeated entries while the block stays loaded; one that was unloaded and
// read again can be listed twice, and WriteAll removes the doubles.
void CRecordIndex::ListChanged(CEntryBlock* block)
{
    if (!block->m_listed) {
        block->m_listed = TRUE;
        m_changedBlocks.push_back(block->m_number);
    }
}

// The entry must have been locked, so that its arrays exist. An object already there is taken out
// of the counts but not deleted, so the caller must still have it. The new object adds to the
// record count now, and its bytes are charged at its last unlock.
void CRecordIndex::SetObject(const CIndexSlot& slot, CDatabaseRecord* object)
{
    CLoadedEntries* loaded = slot.m_block->m_loaded.get();
    CDatabaseRecord*& held = loaded->m_objects[slot.m_entry];
    if (held)
        slot.m_block->Unload(held);
    if (object)
        ++m_load.records, ++loaded->m_objectCount;
    held = object;
}

// A lower budget takes effect at once, but only on unlocked records; locked ones can keep the
// total above it.
void CRecordIndex::SetCacheBudget(size_t records)
{
    m_cacheBudget = records;
    TrimCache();
}

void CRecordIndex::SetCacheBytes(size_t bytes)
{
    m_cacheBytes = bytes;
    TrimCache();
}

size_t CRecordIndex::LoadedEntryBlockCount() const
{
    size_t count = 0;
    for (const auto& page : m_pages)
        for (const auto& block : page->m_blocks)
            if (block)
                ++count;
    return count;
}

void CRecordIndex::TrimCache()
{
    while ((m_load.records > m_cacheBudget || m_load.bytes > m_cacheBytes) && !m_unlocked.empty()) {
        // Copied, not referenced, because the pair leaves the list before it is used. The record
        // unlocked longest ago comes first, and each pass removes a pair whether or not the record
        // can go, so a record that must stay does not block the loop.
        const auto [number, tick] = m_unlocked.front();
        m_unlocked.pop_front();
        EvictRecord(number, tick);
    }
    // Records locked and unlocked again without new loads leave older pairs behind.
    if (m_unlocked.size() > 2 * std::min(m_cacheBudget, m_load.records) + 64) {
        std::deque<std::pair<LONG, DWORD>> kept;
        for (const auto& [number, tick] : m_unlocked)
            if (Unlocked(number, tick, nullptr, nullptr, nullptr))
                kept.emplace_back(number, tick);
        m_unlocked.swap(kept);
    }
}

// Tells whether a pair from the waiting list still describes the record, loading nothing. If
// record 7 was unlocked at tick 12 and again at tick 20, the pair with 12 fails and the one with
// 20 passes. Records locked or held in some other way fail as well. Each out pointer may be null.
CDatabaseRecord* CRecordIndex::Unlocked(LONG number, DWORD tick, CIndexPage** page, CEntryBlock** block, int16_t* entry)
{
    LONG k, p;
    int16_t e, s;
    SplitNumber(number, &k, &e, &p, &s);
    if (p >= static_cast<LONG>(m_pages.size()))
        return nullptr;
    CIndexPage* found = m_pages[static_cast<size_t>(p)].get();
    CEntryBlock* holder = found->m_blocks[s].get();
    CDatabaseRecord* object = holder ? holder->ObjectAt(e) : nullptr;
    if (!object || object->m_cacheTick != tick || holder->LockCountAt(e) != 0 || object->HasHolds())
        return nullptr;
    if (page)
        *page = found;
    if (block)
        *block = holder;
    if (entry)
        *entry = e;
    return object;
}

void CRecordIndex::WriteUnlockedChanged()
{
    // All at once and in the order of their places in the file, so that the writes run along
    // it instead of taking the file's buffer back and forth for every record.
    struct Pending {
        LONG position;
        CEntryBlock* block;
        int16_t entry;
    };
    std::vector<Pending> pending;
    for (const auto& [number, tick] : m_unlocked) {
        CEntryBlock* block = nullptr;
        int16_t e = 0;
        CDatabaseRecord* object = Unlocked(number, tick, nullptr, &block, &e);
        if (object && (object->m_changed || block->m_entries[e].m_position == 0))
            pending.push_back({block->m_entries[e].m_position, block, e});
    }
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        // Records never written go last, at the end of the file, in number order.
        const auto key = [](const Pending& p) {
            // False sorts before true, so positions 900, 0 and 300 come out as 300, 900, 0.
            return std::make_tuple(p.position == 0, p.position, p.block->m_number, p.entry);
        };
        return key(a) < key(b);
    });
    for (const Pending& p : pending) {
        LONG& position = p.block->m_entries[p.entry].m_position;
        const LONG before = position;
        if (p.block->ObjectAt(p.entry)->WriteObject(&position) != 0)
            return;  // they stay loaded; the write-back at the close tries again
        // The record moved or got its first place, so the block that names it has to be written
        // later.
        if (position != before)
            p.block->m_changed = TRUE;
    }
}

void CRecordIndex::EvictRecord(LONG number, DWORD tick)
{
    CIndexPage* page = nullptr;
    CEntryBlock* block = nullptr;
    int16_t e = 0;
    CDatabaseRecord* object = Unlocked(number, tick, &page, &block, &e);
    if (!object)
        return;
    const int16_t s = static_cast<int16_t>(block->m_number % CIndexPage::kSlots);
    const BOOL shared = m_file->IsShared();
    // A record with position 0 exists in memory only, so it has to be written before it may go,
    // even when it is not marked changed.
    if (object->m_changed || block->m_entries[e].m_position == 0) {
        // A shared file writes records under their own exclusive hold; the next unlock does it.
        if (shared)
            return;
        // The others waiting in the cache go with it (this one has left the cache's order).
        WriteUnlockedChanged();
        // Taken after the batch above, so that the test and the comparison use the entry as it is
        // now.
        const LONG before = block->m_entries[e].m_position;
        if ((object->m_changed || before == 0) && object->WriteObject(&block->m_entries[e].m_position) != 0)
            return;  // stays loaded; the write-back at the close tries again
        if (block->m_entries[e].m_position != before)
            block->m_changed = TRUE;
    }
    // Sub-records it keeps locked are released with it.
    object->ReleaseChildRecords();
    // Letting sub-records go runs unlocking code, so the entry is looked at again before its
    // object is deleted.
    if (block->ObjectAt(e) != object || block->LockCountAt(e) != 0)
        return;
    block->DeleteObject(e);
    block->DropLoadedIfUnused();
    if (block->m_loaded || shared || block->HasHolds())
        return;
    // A plain file's entry block of records none of which is loaded is read again when needed.
    if (block->m_changed || block->m_position == 0) {
        if (block->WriteObject() != 0)
            return;
        if (page->m_positions[s] != block->m_position) {
            page->m_positions[s] = block->m_position;
            page->m_changed = TRUE;
        }
    }
    // The slot's position and the page's count stay, so GetEntryBlock finds the way to read the
    // block again.
    page->m_blocks[s].reset();
}

// Builds the index in memory from a list of numbers and entries in any order; WriteAll stores it.
// It refuses while records are locked, because dropping the pages would delete them. When memory
// runs out, the index is left partly built.
ERRORCODE CRecordIndex::Rebuild(const std::vector<std::pair<LONG, CIndexEntry>>& entries)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    if (AnyLocked())
        return ERRORCODE_Busy;
    DropPages();
    m_firstPage = 0;
    // An empty list leaves -1, so no page is made. With 100 entries a block, a highest number of
    // 205 gives block 2, and blocks 0 and 1 are made as well even if nothing falls in them.
    LONG lastBlock = -1;
    for (const auto& [number, entry] : entries)
        lastBlock = std::max(lastBlock, (number - 1) / CEntryBlock::kEntries);
    // Every page and slot up to the last one used, so that the page chain and each page's leading
    // slots are whole.
    for (LONG k = 0; k <= lastBlock; ++k) {
        const LONG p = k / CIndexPage::kSlots;
        const int16_t s = static_cast<int16_t>(k % CIndexPage::kSlots);
        while (static_cast<LONG>(m_pages.size()) <= p) {
            std::unique_ptr<CIndexPage> page(new (std::nothrow) CIndexPage(static_cast<LONG>(m_pages.size()), m_file));
            if (!page)
                return ERRORCODE_OutOfMemory;
            page->m_changed = TRUE;
            m_pages.push_back(std::move(page));
        }
        CIndexPage* page = m_pages[static_cast<size_t>(p)].get();
        std::unique_ptr<CEntryBlock> block(new (std::nothrow) CEntryBlock(k, m_file, &m_load));
        if (!block)
            return ERRORCODE_OutOfMemory;
        block->m_changed = TRUE;
        block->m_firstFree = 0;
        page->m_blocks[s] = std::move(block);
        page->m_count = static_cast<int16_t>(s + 1);
    }
    for (const auto& [number, entry] : entries) {
        const LONG k = (number - 1) / CEntryBlock::kEntries;
        CEntryBlock* block = m_pages[static_cast<size_t>(k / CIndexPage::kSlots)]->m_blocks[k % CIndexPage::kSlots].get();
        const int e = static_cast<int>((number - 1) % CEntryBlock::kEntries);
        // A number listed twice is counted once, and the later entry replaces the earlier.
        if (block->m_entries[e].m_type == 0)
            ++block->m_used;
        block->m_entries[e] = entry;
    }
    for (const auto& page : m_pages)
        for (int s = 0; s < page->m_count; ++s) {
            CEntryBlock* block = page->m_blocks[s].get();
            while (block->m_firstFree < CEntryBlock::kEntries && block->m_entries[block->m_firstFree].m_type != 0)
                ++block->m_firstFree;
            ListChanged(block);
        }
    return 0;
}

ERRORCODE CRecordIndex::WriteAll()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    ERRORCODE err = 0;
    // New pages get their places before any page is written, so that the page before each can be
    // stored with its link already filled in. The first page's place goes to m_firstPage, which
    // this method does not write to the header.
    for (size_t i = 0; i < m_pages.size() && err == 0; ++i) {
        CIndexPage* page = m_pages[i].get();
        if (page->m_position != 0)
            continue;
        err = page->AllocateBlock(CDatabaseFile::kindIndexPage, page->m_pageNumber, CIndexPage::kStoredSize);
        if (err)
            break;
        page->m_changed = TRUE;
        if (i > 0) {
            m_pages[i - 1]->m_nextPosition = page->m_position;
            m_pages[i - 1]->m_changed = TRUE;
        } else {
            m_firstPage = page->m_position;
        }
    }
    // Only the records marked changed are visited, in number order, each block's before the
    // block itself (the order of the writes stays as for a walk of every loaded record).
    std::sort(m_changedBlocks.begin(), m_changedBlocks.end());
    m_changedBlocks.erase(std::unique(m_changedBlocks.begin(), m_changedBlocks.end()), m_changedBlocks.end());
    size_t next = 0;
    for (size_t i = 0; i < m_pages.size() && err == 0; ++i) {
        CIndexPage* page = m_pages[i].get();
        for (int s = 0; s < page->m_count && err == 0; ++s) {
            CEntryBlock* block = page->m_blocks[s].get();
            const LONG k = page->m_pageNumber * CIndexPage::kSlots + s;
            // The sorted list and the walk both rise, so one pass through each is enough. A listed
            // number whose block is no longer loaded is stepped over without reading anything.
            while (next < m_changedBlocks.size() && m_changedBlocks[next] < k)
                ++next;  // a block that is not loaded: nothing of it is in memory
            if (next < m_changedBlocks.size() && m_changedBlocks[next] == k) {
                ++next;
                for (int e = 0; block && e < CEntryBlock::kEntries && err == 0; ++e) {
                    CDatabaseRecord* object = block->ObjectAt(e);
                    if (!object || !object->m_changed)
                        continue;
                    const LONG before = block->m_entries[e].m_position;
                    // Writing may move the record, which changes the entry. That is why records
                    // come before their block and, for the same reason, blocks before their page.
                    err = object->WriteObject(&block->m_entries[e].m_position);
                    if (block->m_entries[e].m_position != before)
                        block->m_changed = TRUE;
                }
            }
            if (!block)
                continue;
            if (err == 0 && (block->m_changed || block->m_position == 0)) {
                err = block->WriteObject();
                if (err == 0 && page->m_positions[s] != block->m_position) {
                    page->m_positions[s] = block->m_position;
                    page->m_changed = TRUE;
                }
            }
        }
        if (err == 0 && page->m_changed) {
            const LONG before = page->m_position;
            err = page->WriteObject();
            // The page before this one has already been passed in this loop, so when this page
            // moves, that one is written again with the new link.
            if (err == 0 && page->m_position != before) {
                if (i > 0) {
                    m_pages[i - 1]->m_nextPosition = page->m_position;
                    err = m_pages[i - 1]->WriteObject();
                } else {
                    m_firstPage = page->m_position;
                }
            }
        }
    }
    if (err == 0) {
        // On a failure they stay listed for the next try.
        m_changedBlocks.clear();
        for (const auto& page : m_pages)
            for (const auto& block : page->m_blocks)
                if (block)
                    block->m_listed = FALSE;
    }
    return err;
}

ERRORCODE CRecordIndex::RemoveAll()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    // Records that callers hold would dangle; the file's lock count sees only shared-mode holds.
    if (AnyLocked())
        return ERRORCODE_Busy;
    ERRORCODE err = HoldHeaderExclusive();
    if (err)
        return err;
    // In a shared file the argument is 1, as this program itself has the header hold taken above.
    err = m_file->RemoveAll(m_file->IsShared() ? 1 : 0);
    if (err == 0) {
        // Objects and pages go only after the file has been emptied; on a failure the index in
        // memory stays usable. The release below then stores a first page of 0 in a shared file.
        ForEachLoaded([](CDatabaseRecord* record) { record->ReleaseChildRecords(); });
        DropPages();
        m_firstPage = 0;
    }
    ERRORCODE released = ReleaseHeaderExclusive(err == 0);
    return err ? err : released;
}

// Gives the index's own blocks back to the file while its entries stay in memory. Blocks and pages
// are marked changed, so that a later WriteAll stores them again. Record blocks are left alone.
ERRORCODE CRecordIndex::FreeIndexBlocks()
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    // Load the whole index first: a block freed unloaded would lose its records.
    CIndexPage* page = nullptr;
    for (LONG p = 0; GetPage(p, &page) == 0; ++p) {
        const CSharedHold pageHold(page);
        for (int16_t s = 0; s < page->m_count; ++s) {
            CEntryBlock* block = nullptr;
            // The hold is ended at once, since the aim is only to have the block in memory. One
            // that cannot be read is passed over.
            if (GetEntryBlock(page, s, &block) == 0)
                CSharedHold(block).Release();
        }
    }
    ERRORCODE err = 0;
    for (size_t i = 0; i < m_pages.size() && err == 0; ++i) {
        page = m_pages[i].get();
        for (int s = 0; s < CIndexPage::kSlots && err == 0; ++s) {
            CEntryBlock* block = page->m_blocks[s].get();
            if (block && block->m_position != 0) {
                err = block->FreeBlock();
                block->m_changed = TRUE;
            }
            page->m_positions[s] = 0;
        }
        if (err == 0 && page->m_position != 0)
            err = page->FreeBlock();
        page->m_nextPosition = 0;
        page->m_changed = TRUE;
    }
    m_firstPage = 0;
    return err;
}

// Tries again to end shared holds whose release was left pending: the header first, then each
// page, its blocks and their records. A failure does not stop the rest, and the first error is
// returned.
ERRORCODE CRecordIndex::EndPendingReleases()
{
    ERRORCODE result = 0;
    auto end = [&](CLockState& state, const auto& release) {
        // At depth 1 the pending release is all that is left; a greater depth means that someone
        // is still using the object.
        if (state.m_releasePending && state.m_sharedDepth == 1) {
            ERRORCODE err = release();
            result = result ? result : err;
        }
    };
    end(m_lock, [&] { return ReleaseHeaderShared(); });
    for (const auto& page : m_pages) {
        end(page->m_lock, [&] { return page->UnlockShared(TRUE); });
        for (const auto& block : page->m_blocks) {
            if (!block)
                continue;
            end(block->m_lock, [&] { return block->UnlockShared(TRUE); });
            if (block->m_loaded)
                for (CDatabaseRecord* object : block->m_loaded->m_objects)
                    if (object)
                        end(object->m_lock, [&] { return object->UnlockShared(); });
        }
    }
    return result;
}

ERRORCODE CRecordIndex::ForEachEntry(const std::function<void(LONG number, WORD type)>& visit)
{
    if (!m_open)
        return ERRORCODE_NotOpen;
    ERRORCODE result = 0;
    for (LONG p = 0; p < kMaxPages; ++p) {
        CIndexPage* page = nullptr;
        ERRORCODE err = GetPage(p, &page);
        if (err)
            return err == ERRORCODE_NotFound ? result : err;
        // The page's entries are gathered first and visited after the holds have ended, so visit
        // may lock or free records without meeting holds from this walk. What it gets is a
        // snapshot: an entry may have changed by the time its number is visited.
        std::vector<std::pair<LONG, WORD>> used;
        CSharedHold pageHold(page);
        for (int16_t s = 0; s < page->m_count; ++s) {
            CEntryBlock* block = nullptr;
            err = GetEntryBlock(page, s, &block);
            // An unreadable block is skipped so that the rest can still be visited, and the first
            // such error becomes the result. A page that cannot be had ends the walk, because the
            // pages after it are reached through it.
            if (err) {
                result = result ? result : err;
                continue;
            }
            const CSharedHold blockHold(block);
            for (int e = 0; e < CEntryBlock::kEntries; ++e)
                if (block->m_entries[e].m_type != 0)
                    used.emplace_back(block->m_number * CEntryBlock::kEntries + e + 1, block->m_entries[e].m_type);
        }
        pageHold.Release();
        for (const auto& [number, type] : used)
            visit(number, type);
    }
    return result;
}
