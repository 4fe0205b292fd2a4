// A storage device over a framework file, or over a byte range of another device.
//
// Its framework file object is a CJournaledFile: opening a file puts back a change that a
// program left unfinished, and StartTransaction makes later changes reach the file whole or not
// at all at each Flush.
//
// A storage file opens itself on the first operation that needs the file and stays
// open until Close; after Close the next such operation opens it again, so a closed
// storage file stays usable. A view (constructed over a parent device) owns no file
// and forwards to its parent. Positions seen by callers count from the range start.
//
// With the throw flag set, every failing operation throws CErrorcodeException with
// its code instead of answering it.
//
// A file opened read-write or read-only with exclusive sharing (no other writer can
// exist) is buffered: reads are served from a window of up to BufferSize bytes read
// around the asked position, and small writes land in that window and reach the file
// later, as one write. A small read or write that jumps far from the window and from the
// access before it (or continues such a jump) goes straight between the file and the
// caller's buffer, the window written back first and kept; accesses near the window or
// near the last one, and runs through the file, fill the window. A small read that goes
// straight, or one made beside the window (ReadBesideWindow), is served from a side window of
// 4 KB read around it, so that the header and body of a block, and its neighbours, come in one
// read. A journaled file's small writes outside the window go straight to it (its changes wait
// in memory), so that a write never moves the window off the reads it serves. Reads always
// see earlier writes, and Tell, Seek and GetLength answer as for an unbuffered file. The window is written back when a write does not
// fit it, when a read needs bytes outside it, and on Truncate, LockRange (lock and
// unlock), Flush and Close. A failure of that deferred write (a full disk) is answered
// by the operation that wrote the window back and once more by the next Flush or Close,
// so an owner that checks only Close still learns of it. Files shared with writers are
// not buffered: every read and write goes to the file at once, as another program
// may change it between our locks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/windef.h"
#include "platform/framework/cfile.h"
#include "platform/framework/cstring.h"
#include "storage/storagedevice.h"

// The program-wide file-name hook, installed by the path manager: turns a name (path
// macros, file reference) into a real path, in dest or in the hook's own buffer.
// Arguments that may carry an object are pointer-sized: passThrough is the storage file
// being opened (0 when none), which the hook may restrict to a byte range.
using StorageFileNameHook = const char* (*)(const char* name, char* dest, int16_t search, intptr_t passThrough,
                                            intptr_t hookArgument);

// Called once at the next Close.
using StorageCloseNotify = void (*)(intptr_t argument);

class CStorageFile : public CStorageDevice {
public:
    static constexpr UINT DefaultMode = 0x12;  // read/write, exclusive
    static constexpr UINT CreateBit = 0x1000;
    static constexpr int MaxPath = 260;
    static constexpr int32_t BufferSize = 0x10000;

    explicit CStorageFile(const char* name = nullptr);
    explicit CStorageFile(CStorageDevice* parent);
    ~CStorageFile() override;

    ERRORCODE Create() override;
    const char* GetName() override;
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead = nullptr) override;
    ERRORCODE ReadHuge(void* buffer, uint32_t count, uint32_t* pRead = nullptr) override;
    ERRORCODE Write(const void* buffer, uint16_t count) override;
    ERRORCODE Seek(int32_t position, int16_t origin) override;
    ERRORCODE Tell(int32_t* position) override;
    ERRORCODE GetLength(int32_t* length) override;
    ERRORCODE Truncate() override;
    ERRORCODE Close() override;
    ERRORCODE SetLimits(int32_t lower, int32_t upper) override;
    ERRORCODE LockRange(int32_t position, int32_t count, BOOL unlock) override;

    // Writes buffered bytes to the file; answers the first deferred write failure not yet
    // answered by Flush or Close. A view flushes its parent.
    ERRORCODE Flush() override;
    // Whether the file journals its changes, and whether a change waits for the Flush.
    BOOL IsJournaling() const;
    BOOL HasPendingChange() const;
    // Open with exclusive sharing (a view: as its parent is).
    BOOL HeldExclusively() override;
    // The side window serves them (a view: its parent's).
    void ReadBesideWindow(BOOL on) override;
    // Opened for reading only: asked so, or a file or medium that may not be written, which a
    // read-write open takes for reading (opening the file when it is closed).
    BOOL IsReadOnly() override;
    // A file (a view: its parent) journals its changes from now on, so that each Flush makes them
    // whole (storage/journaledfile.h); without journaling (a file object of another kind, or the
    // program-wide switch off) nothing changes.
    ERRORCODE StartTransaction() override;

    virtual ERRORCODE Open();
    // A new framework file object, or none when memory runs out.
    virtual CFile* CreateFileObject();
    virtual void DeleteFileObject();
    virtual void CloseFileObject();
    // Close, forget the name, drop the parent and the range.
    virtual void Reset();
    virtual void ForgetName();
    virtual ERRORCODE SetName(const char* name);
    virtual BOOL IsAssigned();

    // Closes and deletes the file from disk.
    ERRORCODE Remove();
    ERRORCODE SetParent(CStorageDevice* device, BOOL check);
    // The part of the file or parent this storage file covers; -1 = none.
    void SetRange(int32_t start, int32_t end);
    void SetThrowFlag(BOOL on) { m_throw = on; }
    BOOL GetThrowFlag() const { return m_throw; }
    void SetOpenMode(UINT mode) { m_mode = mode; }
    UINT GetOpenMode() const { return m_mode; }
    void SetCloseNotify(StorageCloseNotify notify, intptr_t argument);
    BOOL IsOpen() const { return m_open; }
    BOOL IsBuffering() const { return m_buffering; }
    CStorageDevice* GetParent() const { return m_parent; }

    // The real path for a name through the file-name hook; without a hook the name
    // itself (or a copy in dest, which holds MaxPath bytes). file: the storage file being
    // opened, handed to the hook.
    static const char* TranslateFileName(const char* name, int16_t search, char* dest = nullptr,
                                         CStorageFile* file = nullptr);
    static void SetFileNameHook(StorageFileNameHook hook, intptr_t argument);
    static BOOL HasFileNameHook();
    // The program's temporary directory for temporary storage files (no trailing separator).
    static void SetTempDirectory(const char* directory);
    static const char* GetTempDirectory();

    // Lock retries: attempts and the pause between them (defaults 5 and 1000 ms).
    static void SetLockRetry(int16_t attempts, uint32_t pauseMs);
    static int16_t GetLockRetryAttempts();
    static uint32_t GetLockRetryPause();

protected:
    // Opens the framework file object (creating it first) under the translated name.
    virtual ERRORCODE OpenFileObject(UINT mode);
    // Writes the window's unwritten bytes; a failure is also kept for Flush and Close.
    ERRORCODE WriteBack();
    BOOL IsView() const { return m_parent != nullptr; }
    // Answers the code, or throws it when the throw flag is set.
    ERRORCODE Result(ERRORCODE error);
    // Position relative to the range start.
    int32_t RelativePosition() const;

    BOOL m_open = FALSE;
    BOOL m_throw = FALSE;
    UINT m_mode = DefaultMode;
    CStorageDevice* m_parent = nullptr;
    CString m_name;
    int32_t m_current_position = 0;
    int32_t m_lower_limit = -1;
    int32_t m_upper_limit = -1;
    int32_t m_range_start = -1;
    int32_t m_range_end = -1;
    StorageCloseNotify m_close_notify = nullptr;
    intptr_t m_close_argument = 0;
    CFile* m_file = nullptr;

private:
    ERRORCODE OpenWithMode(UINT mode);
    ERRORCODE ReadFile(void* buffer, uint16_t count, uint16_t* pRead);
    ERRORCODE LockFileRange(int32_t position, int32_t count, BOOL unlock);

    // The framework file at a position, then a read or write there; m_file_position follows.
    ERRORCODE PlaceFile(int32_t position);
    void ResyncFilePosition();
    ERRORCODE FileRead(int32_t position, void* buffer, uint32_t count, uint32_t* got);
    ERRORCODE FileWrite(int32_t position, const void* buffer, uint32_t count);
    // The file's length, with what the window holds past the framework file's end.
    ERRORCODE FileLength(int32_t* length);
    // The buffered paths of Read and Write, at m_current_position.
    ERRORCODE ReadBuffered(BYTE* buffer, int32_t count, int32_t* got);
    ERRORCODE WriteBuffered(const BYTE* buffer, int32_t count);
    // WriteBuffered without the side window.
    ERRORCODE WriteWindowed(const BYTE* buffer, int32_t count);
    // Drops what the window and the side window hold.
    void DropWindow();
    // The window's own bytes only; the side window stays.
    void DropMainWindow();
    // Small reads the window leaves, served from the side window, which takes the file's bytes
    // around them: the header and the body of an index block in one read, and the blocks next
    // to it, without moving the window off the records it serves.
    ERRORCODE ReadThroughSide(int32_t position, BYTE* buffer, int32_t count, int32_t* got);
    // Every write of the buffered paths reaches the side window too.
    void PatchSide(int32_t position, const BYTE* buffer, int32_t count);
    // A journaled file's window writes back only the stretches written, not all between them.
    void NoteDirtyRun(int32_t start, int32_t end);
    // Counts runs of accesses, each starting where the last ended.
    void NoteAccess(int32_t position, int32_t count);
    // A small access the window need not serve: far from it and not part of a run.
    bool GoesDirect(int32_t position, int32_t count) const;
    ERRORCODE TakeDeferredError();
    int32_t WindowEnd() const { return m_window_start + m_window_valid; }

    BOOL m_buffering = FALSE;    // decided at open, from the open mode
    UINT m_open_mode = 0;        // the mode the file is open with (m_mode may have changed since)
    BYTE* m_window = nullptr;    // BufferSize bytes, taken on first use, freed at Close
    int32_t m_window_start = 0;  // file position of m_window[0]
    int32_t m_window_valid = 0;  // bytes from m_window_start that the window holds
    int32_t m_dirty_start = 0;   // window offsets not yet written; none when equal
    int32_t m_dirty_end = 0;
    BYTE* m_side = nullptr;      // kSideSize bytes, taken on first use, freed at Close
    int32_t m_side_start = 0;
    int32_t m_side_valid = 0;
    int16_t m_side_reads = 0;    // ReadBesideWindow calls in force
    bool m_dirty_runs_kept = false;                        // journaling: the runs below are kept
    std::vector<std::pair<int32_t, int32_t>> m_dirty_runs;  // window offsets written, in order
    int32_t m_file_position = 0;  // where the framework file stands; -1 unknown
    int32_t m_run_end = -1;       // where the last buffered access ended
    int16_t m_run = 0;            // accesses before it that each started where the last ended
    bool m_stepped = false;       // the last access started near the end of the one before
    ERRORCODE m_deferred_error = ERRORCODE_None;
};
