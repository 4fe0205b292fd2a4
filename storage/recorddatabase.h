// The record store as the program sees it: a database file and its record index on one storage
// device, 64 record creators by type, and the record operations by number.
//
// Every lock by number ends in exactly one release (ReleaseRecord, ReleaseRecordReadOnly).
// Owners finish a database with Close (all changed records, entry blocks and pages are written)
// followed by Flush (the headers, after every block, written through to the file).
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/windef.h"
#include "storage/databasefile.h"
#include "storage/databaserecord.h"
#include "storage/errorcode.h"
#include "storage/recordindex.h"

class CStorageDevice;

// One inconsistency a check found: what, where (a position in the device) and the record it
// concerns (0: none).
struct CDatabaseProblem {
    enum Kind : uint8_t {
        kChain,         // a block header that breaks the chain of blocks
        kFreeList,      // the free list does not name exactly the free blocks, in order
        kIndexPage,     // an index page whose block is not one
        kEntryBlock,    // an entry block whose block is not one
        kRecordBlock,   // an entry naming no block of its record
        kUnreadable,    // a record whose block is sound but that its class cannot read
        kNamedTwice,    // a block that two entries, or two index slots, name
        kNamedByNothing,  // a block of the index or a record that nothing names
        kArrayChain,    // an array record whose chain of blocks is broken
    };
    Kind kind;
    LONG position;
    LONG number;
    ERRORCODE error;
};

// What a record keeps in memory beside its stored form and would otherwise work out again from
// it: parked with its database while the record is out of the cache, taken back by its next load.
struct CRecordMemo {
    virtual ~CRecordMemo() = default;
};

class CRecordDatabase {
public:
    static constexpr int16_t kRecordTypes = 64;

    CRecordDatabase(CStorageDevice* device, BOOL shared);
    virtual ~CRecordDatabase();
    CRecordDatabase(const CRecordDatabase&) = delete;
    CRecordDatabase& operator=(const CRecordDatabase&) = delete;

    virtual ERRORCODE CreateNew(LONG base);
    virtual ERRORCODE RemoveAll();

    ERRORCODE RegisterCreator(int16_t type, RecordCreator creator);
    ERRORCODE CallCreator(int16_t type, LONG number, LPARAM creationArgument, LONG* entrySlot,
                          CDatabaseRecord** record);

    ERRORCODE Open(BOOL check, BOOL reset);
    ERRORCODE AddUser();
    ERRORCODE Flush(BOOL removeUser);
    ERRORCODE Close();

    ERRORCODE NewRecord(int16_t type, LPARAM creationArgument, CDatabaseRecord** record);
    // The record or none; the code goes to the last-error field.
    CDatabaseRecord* NewRecord(int16_t type, LPARAM creationArgument);
    CDatabaseRecord* LockRecord(LONG number, ERRORCODE* error = nullptr, int16_t expectedType = -1,
                                BOOL readOnly = FALSE);
    ERRORCODE UnlockRecord(CDatabaseRecord* record, BOOL readOnly);
    ERRORCODE MarkRecordChanged(CDatabaseRecord* record);
    ERRORCODE DeleteRecord(CDatabaseRecord* record);
    ERRORCODE DeleteRecordByNumber(LONG number, int16_t type = -1);
    // A copy of the record in the target (this database when none) with the records it owns; 0
    // and the code when it fails. A damaged record that owns, directly or further down, one
    // whose copy is being made answers ERRORCODE_BadChain rather than copying without end.
    LONG DuplicateRecord(LONG number, CRecordDatabase* target, ERRORCODE* error);
    // Reads every record, walks every array record's chain of blocks and checks the block chain
    // and the free list; a damaged record does not stop the walk. Writes nothing but, in shared
    // mode, the holder counts of its own reads, so a database opened without the check flag can be
    // looked at as it stands. Answers the first error; problems, when given, gets every
    // inconsistency the check sees.
    ERRORCODE CheckAll(std::vector<CDatabaseProblem>* problems = nullptr);

    // The walk of the index that the check and the repair's road share reads the file's bytes as
    // they stand, holding no entry: in a shared file, what it finds is sure only for a program
    // that has the file to itself.
    //
    // The repair's road, for a database that the checked open refuses.
    // Opens without the checks, taking a damaged file header for what the layout says it must be
    // (the data start, and the data end at most the end of the device); writes nothing.
    ERRORCODE OpenForRepair();
    // Every record whose block is sound, found through what can still be read of the index (an
    // index block with a damaged header too), read by its class and handed to visit, which may
    // copy it (the object is the call's: it is not locked, and it goes after the call).
    // Answers the first error of a read; records that cannot be read are left out.
    ERRORCODE ForEachReadableRecord(const std::function<void(LONG number, CDatabaseRecord* record)>& visit);
    // Makes the database sound again keeping every record whose block is sound, in its place: the
    // chain of blocks and the free list are laid anew around those blocks, and the index anew to
    // name them with their numbers and types; what nothing sound names becomes free room. No
    // record may be locked; a shared file must be this program's alone. The caller finishes the
    // database as after any change (Close and Flush). problems, when given, gets what the repair
    // found and set right.
    ERRORCODE Repair(std::vector<CDatabaseProblem>* problems = nullptr);

    ERRORCODE SetDevice(CStorageDevice* device);
    BOOL IsShared() const { return m_file.IsShared(); }
    BOOL IsOpen() const { return m_open; }
    LONG GetBase() const { return m_base; }
    CStorageDevice* GetDevice() const { return m_device; }
    CDatabaseFile& File() { return m_file; }
    CRecordIndex& Index() { return m_index; }

    // A record leaving the cache parks its memo; its next load takes it (none when there is
    // none). Memos go with their record's deletion, and all at the close and the next open: a
    // shared file parks none, since another program may change a record while it is out.
    void ParkMemo(LONG number, std::unique_ptr<CRecordMemo> memo);
    std::unique_ptr<CRecordMemo> TakeMemo(LONG number);

    ERRORCODE m_lastError = 0;

    // Attempts of UnlockRecord while another program keeps the entry busy.
    static int16_t s_unlockAttempts;

protected:
    // Starts NewRecord, LockRecord and UnlockRecord: exclusive use when this program is the only
    // user, after ending the holds still owed.
    void BeginOperation();

    CStorageDevice* m_device;
    RecordCreator m_creators[kRecordTypes] = {};
    CDatabaseFile m_file;
    CRecordIndex m_index;
    BOOL m_open = FALSE;
    // Flush took this program off a shared file's user count and closed the device.
    BOOL m_left = FALSE;
    LONG m_base = 0;

private:
    std::unordered_map<LONG, std::unique_ptr<CRecordMemo>> m_memos;

    // A record as the index names it, with its block.
    struct CFoundRecord {
        LONG number;
        WORD type;
        LONG header;  // the block header's position
        LONG size;
    };
    // The walk of the index that the check, the salvage and the repair share: every entry of every
    // index block it can read, sound or not (a damaged block header is noted, its content read all
    // the same). found gets the entries whose record blocks are sound; indexBlocks the header
    // positions of the index's own blocks.
    void FindRecords(std::vector<CFoundRecord>* found, std::vector<CDatabaseProblem>* problems,
                     std::vector<LONG>* indexBlocks);
    // The chain of blocks from the data start, resumed after a break at the next block the index
    // names; answers the header positions of the blocks walked.
    std::vector<LONG> WalkBlocks(const std::vector<LONG>& known, std::vector<CDatabaseProblem>* problems);

    // The records whose duplicates are being made, outermost first (see DuplicateRecord).
    std::vector<LONG> m_duplicating;
};
