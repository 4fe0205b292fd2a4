// A framework file whose changes reach the disk whole or not at all: a rollback journal beside it.
//
// Until Begin, the file is a plain CFile. From Begin on, the changes made between two Flush calls
// are one change: the bytes the file held when it began are saved in a journal beside the file
// ("<file>-journal", made exclusively with mode 0600) and synced before any of them is overwritten;
// Flush writes the rest, syncs the file and deletes the journal, which is the moment the change
// is made. A program that ends (or dies) before that leaves the journal, and the next open of the
// file by any program puts the saved bytes back and cuts the file to its old length, so that the
// file is as the last Flush left it. A file that cannot be written there (read-only media) is read
// as the journal says it was, the journal left alone.
//
// A change is written only at a Flush, or when more than the memory budget of it waits: until
// then it is kept in memory (of the bytes the file had, only those that change), and reads see
// it, so that no write fails for lack of room. A file cut shorter keeps its bytes until the
// Flush, so that putting the old ones back never needs more room on the disk than the file took
// when the change began. A Flush that fails (a full disk) leaves the journal, and the change goes
// on: what was not written stays in memory for the next Flush, and a program that gives up leaves
// a file that reads as before.
//
// Journal layout (little-endian):
//   header, 32 bytes: "ORV.JNL\0", salt u32, the file's old length u32, checksum u32 of these,
//                     12 bytes 0
//   records, one after the other: offset u32, length u32, checksum u32 (of the salt, offset,
//                     length and bytes), then the old bytes of that stretch of the file
// A record that is cut short or whose checksum fails ends the journal: nothing after it was
// synced, so none of the file's bytes it names were written. The records are put back from the
// last to the first, so that a byte saved twice gets the older value.
//
// One thread; the file is the program's alone while it journals (an exclusive open).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "platform/framework/cfile.h"

class CJournaledFile : public CFile {
public:
    CJournaledFile();
    // Gives up a change not flushed: the file is put back as the last Flush left it.
    ~CJournaledFile() override;

    // Opens the file; a journal left beside it by a program that did not finish its change is
    // put back first (or read through, when the file cannot be written).
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    LONG Seek(LONG lOff, UINT nFrom) override;
    DWORD GetPosition() const override;
    DWORD GetLength() const override;
    void SetLength(DWORD dwNewLen) override;
    // Journaling: makes the change (throws as a write would when it cannot). Otherwise CFile's.
    void Flush() override;
    // A change not flushed keeps the file open (and so held) for its Flush.
    void Close() override;
    void Abort() override;

    // Writes stretches of a buffer that stands for the file from position base on: each run is
    // [start, end) in the buffer. Journaling only (one call for what would be many writes).
    void WriteRuns(uint64_t base, const uint8_t* buffer, const std::pair<int32_t, int32_t>* runs, size_t count);

    // Makes later changes journaled; throws for a file that is not open.
    void Begin();
    BOOL Journaling() const { return m_active; }
    // Whether a change waits for its Flush.
    BOOL Pending() const { return m_changed; }

    // The journal's name for a host path.
    static std::string JournalPath(const std::string& hostPath);

    // Program-wide settings: journaling at all (Begin does nothing without it), the syncs, and how
    // many changed bytes may wait in memory before they go to the file (under the journal).
    static BOOL s_enabled;
    static BOOL s_sync;
    static size_t s_memoryBudget;
    // Runs before every step that changes the disk (a write, cut, sync, creation or removal of
    // the file or its journal; without journaling, every write and cut): where a test makes the
    // program die.
    static void (*s_beforeDiskStep)();

private:
    // Changed bytes that wait for the Flush, by position, in stretches that never overlap.
    class COverlay {
    public:
        void Put(uint32_t position, const uint8_t* bytes, uint32_t count);
        // Copies what the overlay holds of [position, position + count) into buffer.
        void Patch(uint32_t position, uint8_t* buffer, uint32_t count) const;
        void DropFrom(uint32_t position);
        void Clear();
        bool Empty() const { return m_extents.empty(); }
        // The memory it takes: the bytes and (about) what the map takes for each stretch.
        size_t Bytes() const { return m_end + m_extents.size() * 64; }
        struct Extent {
            uint32_t length;
            size_t at;  // in the arena; a stretch lies in one of its chunks
        };
        const std::pmr::map<uint32_t, Extent>& Extents() const { return m_extents; }
        const uint8_t* Data(const Extent& e) const { return At(e.at); }

    private:
        using Iterator = std::pmr::map<uint32_t, Extent>::iterator;
        // The bytes go into chunks that never move, so that a growing change is never copied
        // to a larger block, nor its memory found anew.
        static constexpr size_t kChunk = 256 * 1024;
        uint8_t* At(size_t at) const { return m_chunks[at / kChunk].get() + at % kChunk; }
        // New stretches for [position, position + count) before hint, a chunk at a time.
        void Append(Iterator hint, uint32_t position, const uint8_t* bytes, uint32_t count);

        // The map's nodes come from a pool given back whole when the overlay is cleared.
        std::pmr::monotonic_buffer_resource m_pool;
        std::pmr::map<uint32_t, Extent> m_extents{&m_pool};
        std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
        size_t m_end = 0;  // arena bytes in use: the chunks before the last one are full
    };

    struct Record {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };

    void CheckReadable() const;
    void CheckWritable() const;
    // The file's bytes (physical), short at its end.
    size_t ReadPhysical(uint64_t position, uint8_t* buffer, size_t count) const;
    void WritePhysical(uint64_t position, const uint8_t* buffer, size_t count);
    void TruncatePhysical(uint64_t length);
    void SyncFile(int fd, bool dataOnly) const;
    void SyncDirectory() const;

    // The journal with its header on the disk, made when the first change needs it.
    void EnsureJournal();
    void AppendRecord(uint32_t offset, const uint8_t* bytes, uint32_t count);
    void WriteJournalBuffer();
    void SyncJournal();
    void CloseJournal(bool remove);
    // Saves the old bytes under the overlay, syncs the journal and writes the overlay to the file.
    void Spill();
    // Spills when more than the budget waits; a spill that fails (a full disk) is left for the
    // Flush, and the overlay grows on.
    void SpillOverBudget();
    void Commit();
    // Puts the journal's bytes back into the file and deletes the journal; false when it could not.
    bool RollBack();
    // The transaction given up: memory dropped, the file put back.
    void Discard();
    // Opening: a journal beside the file that no one is writing.
    void RecoverJournal(bool creating);
    // false: no journal this file can follow (a header never written, or one not its own).
    bool ReadJournal(int fd, uint32_t* oldLength, std::vector<Record>* records) const;
    void ParkedClose();

    // The change begins (again) on a file of this length.
    void Reset(uint64_t length);
    // The file's bytes as the change makes them (overlay, cut, file), short at the end.
    void ReadLogical(uint64_t position, uint8_t* buffer, size_t count) const;

    static constexpr uint64_t kNone = ~uint64_t{0};

    std::string m_host;            // the file's host path
    bool m_active = false;         // Begin was called (kept across Close and Open of the same file)
    bool m_changed = false;        // something waits for the Flush
    bool m_parked = false;         // closed by the caller, kept open for the change
    bool m_view = false;           // a journal read through: the file as it was, read-only
    uint32_t m_viewLength = 0;
    uint64_t m_position = 0;       // the caller's position
    uint64_t m_physical = 0;       // the file's length on the disk (not below m_oldLength)
    uint64_t m_oldLength = 0;      // the length when the change began
    uint64_t m_length = 0;         // the length as the change makes it
    // The overlay is written under the journal once it holds more than this (more after a try
    // that met a full disk).
    size_t m_spillAt = 0;
    // A cut shorter made the bytes from here on zero (unless written since); the file keeps
    // them until the Flush. kNone: no cut.
    uint64_t m_zeroFrom = kNone;
    // How far down the old bytes under the cut are in the journal.
    uint64_t m_zeroJournaled = kNone;
    COverlay m_overlay;
    int m_journal = -1;
    uint32_t m_salt = 0;
    uint64_t m_journalSize = 0;    // bytes in the journal file
    uint64_t m_journalGood = 0;    // of them, whole records
    bool m_journalSynced = true;   // nothing written to it since its last sync
    bool m_journalNamed = true;    // its directory synced since it was made
    std::vector<uint8_t> m_journalBuffer;
    std::vector<uint8_t> m_scratch;
};
