// The database file: a header, the record-index header and a run of blocks inside one
// storage device, starting at a base position B.
//
// File header at B, a sized block (2-byte length, then the fields; little-endian):
//   B+0   2  header length: 16 plain, 20 shared
//   B+2   4  data start (position of the first block header)
//   B+6   4  data end (just past the last block)
//   B+10  4  free-list head (first free block's header position, 0 = none)
//   B+14  4  largest-free hint (0x7FFFFF = unset, else an upper bound of the largest free block)
//   B+18  4  shared only: user count
//   B+22  4  shared only: the header's lock record
// Record-index header right after (B+18 plain, B+26 shared): 2-byte length 4, the first index
// page's position; in shared mode followed by its own lock record. Data start is B+24 or B+36.
//
// Block header (8 bytes plain, 12 shared):
//   0  1  kind: 1 free, 2 record, 3 index entry block, 4 index page
//   1  3  data size, at most 0x7FFFFF
//   4  4  link: next free block (free), record number (record), index number (index blocks)
//   8  4  shared only: the block's lock record
// Blocks fill the data area without gaps; callers address a block by its data position
// (header position + header size). The free list ascends by position.
//
// Lock record (4 bytes): 16-bit stamp, 16-bit count of shared holders over all programs. The
// stamp moves whenever a program that held the data exclusively changed it; exclusive holds keep
// a byte-range lock on the 4 bytes for their whole duration. The exclusive hold of the header's
// lock record is what keeps the file header, the chain and the free list to one program: under it
// they are read and written without further byte-range locks, so that a step on them cannot be
// refused half done. Only opening reads the file header without that hold, under the byte-range
// lock of the header's lock record.
#pragma once

#include <vector>

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CStorageDevice;

// The owner of a block that ResizeBlock may move: it moves the data it keeps in the block but
// does not rewrite on its next write (oldPosition == newPosition when the block stays).
class CBlockOwner {
public:
    virtual ~CBlockOwner() = default;
    virtual ERRORCODE RelocateData(CStorageDevice* device, LONG oldPosition, LONG newPosition) = 0;
};

// One lock record's state as this program sees it.
struct CLockState {
    WORD m_stamp = 0;
    WORD m_holders = 0;
    int16_t m_exclusiveDepth = 0;
    int16_t m_sharedDepth = 0;
    BOOL m_changed = FALSE;
    // The last shared release found the lock record busy: the hold is still counted in the file,
    // and the next shared hold takes it over instead of counting this program twice.
    BOOL m_releasePending = FALSE;
    // What this program keeps of the data may be older than the stamp says (a read after a
    // change failed, or a write of ours did): the next hold reads it again whatever the stamp.
    BOOL m_stale = FALSE;
    // The holder count the file had when the exclusive hold began: while it lasts no other
    // program changes it, so it is still the file's if the release cannot write.
    WORD m_holdersInFile = 0;
};

struct CBlockHeader {
    WORD m_kind = 0;
    LONG m_size = 0;
    LONG m_link = 0;
};

class CDatabaseFile {
public:
    static constexpr LONG kMaxBlockSize = 0x7FFFFF;
    static constexpr LONG kHintUnset = 0x7FFFFF;
    enum : WORD { kindFree = 1, kindRecord = 2, kindEntryBlock = 3, kindIndexPage = 4 };

    // The stored layouts described above, in bytes.
    // File header: the sized block's field lengths, then each field's offset within the fields.
    static constexpr WORD kHeaderFieldsPlain = 16;
    static constexpr WORD kHeaderFieldsShared = 20;
    static constexpr int kDataStartField = 0;
    static constexpr int kDataEndField = 4;
    static constexpr int kFreeHeadField = 8;
    static constexpr int kLargestFreeField = 12;
    static constexpr int kUserCountField = 16;
    // From B: the header's lock record (shared), and the whole file header in each mode.
    static constexpr LONG kHeaderLockOffset = 22;
    static constexpr LONG kHeaderAreaPlain = 18;
    static constexpr LONG kHeaderAreaShared = 26;
    // The record index's header that follows (its sized block, and its lock record when shared).
    static constexpr LONG kIndexHeaderAreaPlain = 6;
    static constexpr LONG kIndexHeaderAreaShared = 10;
    // Block header.
    static constexpr int kBlockKindOffset = 0;
    static constexpr int kBlockSizeOffset = 1;
    static constexpr int kBlockLinkOffset = 4;
    static constexpr WORD kBlockHeaderPlain = 8;
    static constexpr LONG kBlockLockOffset = 8;
    static constexpr WORD kBlockHeaderShared = 12;
    // Lock record.
    static constexpr WORD kLockRecordSize = 4;
    static constexpr int kLockStampOffset = 0;
    static constexpr int kLockHoldersOffset = 2;

    CDatabaseFile(CStorageDevice* device, BOOL shared);
    // Gives back the shared holds still owed (see OweSharedRelease).
    ~CDatabaseFile();
    CDatabaseFile(const CDatabaseFile&) = delete;
    CDatabaseFile& operator=(const CDatabaseFile&) = delete;

    ERRORCODE SetDevice(CStorageDevice* device);
    ERRORCODE SetShared(BOOL shared);

    ERRORCODE Create(LONG base, LONG dataStart);
    ERRORCODE Open(BOOL check, BOOL reset);
    // Opens a file whose header may be damaged: what cannot be read or makes no sense is taken
    // from the layout (the data start) and the device (the data end at most its end). Reads only.
    ERRORCODE OpenTolerant();
    // The chain of blocks anew: these blocks (header positions, in order, not overlapping, with
    // their kinds, sizes and links), every stretch between them a free block (a stretch too short
    // for a block header goes to the block before it), the free list linked and the data end
    // after the last block. A stretch too short at the data start is refused (-11).
    ERRORCODE LayBlocks(const std::vector<std::pair<LONG, CBlockHeader>>& blocks);
    ERRORCODE FlushHeader();
    LONG HeaderAreaSize() const { return m_shared ? kHeaderAreaShared : kHeaderAreaPlain; }
    ERRORCODE CloseDevice();

    // blockSize, when given, receives the size the block's header holds (a free block taken
    // whole keeps its own size).
    ERRORCODE AllocateBlock(LONG* dataPosition, LONG size, WORD kind, LONG link, LONG* blockSize = nullptr);
    ERRORCODE FreeBlock(LONG dataPosition);
    // oldBlock, when given, takes the old block of a block that moved, for the caller to free once
    // the new one holds its data (it stays 0 when the block did not move).
    ERRORCODE ResizeBlock(LONG* dataPosition, LONG newSize, CBlockOwner* owner, LONG* oldBlock = nullptr);
    ERRORCODE ReadBlockHeader(BOOL lock, LONG headerPosition, CBlockHeader* header);
    ERRORCODE WriteBlockHeader(LONG headerPosition, const CBlockHeader& header);

    // Relinks every free block of a sound chain in position order (a broken chain is the
    // record database's Repair's to mend: it knows which blocks hold records).
    ERRORCODE RebuildFreeList();
    // -11 for a broken chain; a free list that disagrees with the blocks is rebuilt.
    ERRORCODE CheckChain(BOOL reset);
    // The same check, writing nothing: -11 also for a free list that does not name exactly the
    // free blocks in ascending order.
    ERRORCODE Verify();
    ERRORCODE RemoveAll(int16_t expectedLockCount);

    ERRORCODE AddUser();
    // Takes this program off the user count once it holds nothing any more (owed holds are
    // ended first): busy, and still counted, while one cannot be ended.
    ERRORCODE RemoveUser();
    BOOL IsUserRegistered() const { return m_userRegistered; }
    ERRORCODE SetExclusive(BOOL on);

    ERRORCODE AcquireExclusive(LONG position, CLockState& state);
    ERRORCODE ReleaseExclusive(LONG position, CLockState& state, BOOL changed);
    ERRORCODE AcquireShared(LONG position, CLockState& state);
    // patient: goes on trying for s_releasePatienceMs while another program holds the bytes.
    ERRORCODE ReleaseShared(LONG position, CLockState& state, BOOL patient = FALSE);
    ERRORCODE ReleaseAll(LONG position, CLockState& state);
    ERRORCODE InitLockRecord(LONG position, CLockState& state);
    // Ends one exclusive hold without writing the lock record (its block was freed or moved).
    void DropExclusive(LONG position, CLockState& state);
    // The holder of a shared hold goes away with the hold still counted in the file: the file
    // ends it later, at the latest when this program leaves.
    void OweSharedRelease(LONG position, CLockState& state);
    // Tries to end the owed holds; answers the first failure (those holds stay owed).
    ERRORCODE SettleOwedReleases(int16_t attempts);
    size_t OwedReleaseCount() const { return m_owedReleases.size(); }
    ERRORCODE AcquireHeader();
    ERRORCODE ReleaseHeader();

    // Byte-range lock of a stretch of the device, skipped in plain mode.
    ERRORCODE LockBytes(LONG position, LONG count, BOOL unlock);

    BOOL IsOpen() const { return m_open; }
    BOOL IsShared() const { return m_shared; }
    // Opened on a device that takes no writes: read as it stands, with no reset, repair or
    // holder count (see AcquireReading).
    BOOL IsReadOnly() const { return m_readOnly; }
    BOOL IsExclusiveUse() const { return m_exclusiveUse; }
    LONG HeaderSize() const { return m_hs; }
    CStorageDevice* Device() const { return m_device; }
    LONG Base() const { return m_base; }
    LONG DataStart() const { return m_dataStart; }
    LONG DataEnd() const { return m_dataEnd; }
    LONG FreeListHead() const { return m_freeHead; }
    LONG LargestFreeHint() const { return m_largestFree; }
    LONG UserCount() const { return m_userCount; }
    int16_t LockCount() const { return m_lockCount; }
    void AddLockCount(int16_t delta);

    // Upper bound of data end; owners lower it where they want a smaller file.
    LONG m_maxSize = 0x7FFFFFFF;

    // How often ReleaseShared tries to reach a lock record another program holds, and for how long
    // at least a patient one goes on trying (ms).
    static int16_t s_releaseSharedAttempts;
    static DWORD s_releasePatienceMs;
    // Source of lock-record stamps; the tick count by default.
    static DWORD (*s_tickSource)();

private:
    // The file header's fields in their stored order (the last in shared mode only): read and
    // written through this one table.
    struct HeaderField {
        int offset;
        LONG CDatabaseFile::*field;
    };
    static const HeaderField kHeaderFields[5];
    WORD HeaderFieldsLength() const { return m_shared ? kHeaderFieldsShared : kHeaderFieldsPlain; }
    ERRORCODE ReadHeaderFields();
    ERRORCODE WriteHeaderFields();
    // Opening's read of the header (and its reset), under the header's byte-range lock.
    ERRORCODE OpenHeader(BOOL check, BOOL reset);
    // What creating and opening the file both start with: the base and no holds.
    void BeginUse(LONG base);
    // What both opens start with: the base where the device stands, and whether it may be
    // written; and how they end: the device after the header area, the file open.
    ERRORCODE BeginOpen();
    ERRORCODE EndOpen();
    // A fresh header lock record and the header written with it.
    ERRORCODE StartHeaderLock();
    ERRORCODE ReadLockRecord(LONG position, WORD* stamp, WORD* holders);
    // The shared holds of a program that may not write the file.
    ERRORCODE AcquireReading(LONG position, CLockState& state);
    void EndReading(LONG position);
    ERRORCODE WriteLockRecord(LONG position, WORD stamp, WORD holders);
    // The byte-range lock of a lock record; skipped in exclusive use.
    ERRORCODE LockRecordBytes(LONG position, BOOL unlock);
    // The byte-range lock of a block header, skipped under the header's exclusive hold.
    ERRORCODE LockBlockHeader(LONG headerPosition, BOOL unlock);
    ERRORCODE ReadAt(LONG position, void* buffer, WORD count);
    ERRORCODE WriteAt(LONG position, const void* buffer, WORD count);
    ERRORCODE TruncateAt(LONG position);
    // A fresh lock record for the block whose header is at the position (shared mode).
    ERRORCODE StartBlockLock(LONG headerPosition);
    BOOL InDataArea(LONG headerPosition) const;
    BOOL NextFreeInOrder(LONG position, LONG next) const;
    BOOL ValidHeaderAt(LONG position, LONG limit, CBlockHeader* header);

    CStorageDevice* m_device;
    BOOL m_open = FALSE;
    BOOL m_shared;
    BOOL m_exclusiveUse = FALSE;
    BOOL m_userRegistered = FALSE;
    BOOL m_readOnly = FALSE;
    int m_readingHolds = 0;  // read-only shared holds (the header's byte-range lock goes with the last)
    LONG m_hs;
    LONG m_base = 0;
    LONG m_headerLockPosition = 0;
    LONG m_dataStart = 0;
    LONG m_dataEnd = 0;
    LONG m_freeHead = 0;
    LONG m_largestFree = 0;
    LONG m_userCount = 0;
    CLockState m_headerLock;
    int16_t m_lockCount = 0;
    std::vector<LONG> m_owedReleases;  // lock records still counting a hold of this program
};
