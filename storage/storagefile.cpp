#include "storage/storagefile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/kernel/debug.h"
#include "platform/kernel/ticks.h"
#include "storage/journaledfile.h"

namespace {

StorageFileNameHook s_name_hook = nullptr;
intptr_t s_name_hook_argument = 0;
std::string s_temp_directory;
int16_t s_lock_attempts = 5;
uint32_t s_lock_pause_ms = 1000;

// Reads and writes of at least this many bytes bypass the window: one system call serves
// them as well, and the window keeps what the small ones around it need.
constexpr int32_t kDirectCount = 4096;
// A window read for a miss starts at this alignment below the asked position, so that
// reads just before it hit too.
constexpr int32_t kWindowAlign = 4096;
// The side window, and the alignment of its start: a read of up to kSideSize - kSideAlign
// bytes always fits.
constexpr int32_t kSideSize = 4096;
constexpr int32_t kSideAlign = 512;
// Small accesses that jump far from the window and from the access before them, as lookups in a
// large file do, go straight between the file and the caller's buffer, and so does the next
// one that continues such an access; accesses near the window, steps forward or back near the
// last one, and the third access of a run (each starting where the last ended) fill the window.
constexpr int16_t kRunForWindow = 2;

// Runs a framework operation and turns what it throws into a code.
template <class Operation>
ERRORCODE Guarded(Operation&& operation)
{
    try {
        return operation();
    } catch (CException* e) {
        ERRORCODE error = ErrorcodeFromException(e);
        e->Delete();
        return error;
    } catch (const std::bad_alloc&) {
        return ERRORCODE_OutOfMemory;
    }
}

}  // namespace

CStorageFile::CStorageFile(const char* name) { SetName(name); }

CStorageFile::CStorageFile(CStorageDevice* parent) : m_mode(0), m_parent(parent) {}

CStorageFile::~CStorageFile()
{
    // Nothing may leave a destructor.
    m_throw = FALSE;
    const bool pending = m_open && (m_dirty_end > m_dirty_start || m_deferred_error != ERRORCODE_None);
    if (Close() != ERRORCODE_None && pending)
        OutputDebugString("A storage file could not write its buffer before it was destroyed\r\n");
    ForgetName();
    DeleteFileObject();
    delete[] m_window;
    delete[] m_side;
}

ERRORCODE CStorageFile::Result(ERRORCODE error)
{
    if (error != ERRORCODE_None && m_throw)
        ThrowErrorcode(error);
    return error;
}

int32_t CStorageFile::RelativePosition() const
{
    return m_range_start != -1 ? m_current_position - m_range_start : m_current_position;
}

ERRORCODE CStorageFile::OpenWithMode(UINT mode)
{
    if (m_open)
        return ERRORCODE_None;
    ERRORCODE opened = OpenFileObject(mode);
    if (opened == ERRORCODE_Denied && (mode & 3) == CFile::modeReadWrite && !(mode & CreateBit) && !IsView()) {
        // A file that may not be written (or on read-only media) still opens for reading; its
        // writes answer ERRORCODE_Denied.
        mode = (mode & ~3u) | CFile::modeRead;
        opened = OpenFileObject(mode);
    }
    if (ERRORCODE error = opened)
        return error;
    if (IsView())
        return ERRORCODE_None;
    m_open = TRUE;
    m_current_position = 0;
    m_file_position = 0;
    DropWindow();
    // Only a file no one else can write may keep its bytes in memory. A write-only file is
    // left alone too: its reads must keep failing.
    m_buffering = (mode & 0x70) == CFile::shareExclusive && (mode & 3) != CFile::modeWrite;
    m_open_mode = mode;
    m_dirty_runs_kept = IsJournaling();
    if (m_range_start != -1)
        return Seek(0, 0);
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::OpenFileObject(UINT mode)
{
    if (m_name.IsEmpty())
        return ERRORCODE_NoName;
    if (m_file == nullptr) {
        m_file = CreateFileObject();
        if (m_file == nullptr)
            return ERRORCODE_OutOfMemory;
    }
    return Guarded([&] {
        CFileException exception;
        const char* real = TranslateFileName(m_name, 1, nullptr, this);
        // The hook may have made this file a view of bytes it found (an item of a content
        // collection): there is then no file of that name to open.
        if (IsView())
            return ERRORCODE_None;
        if (!m_file->Open(real, mode, &exception))
            return MapFileExceptionCause(&exception);
        return ERRORCODE_None;
    });
}

ERRORCODE CStorageFile::Open() { return Result(OpenWithMode(m_mode)); }

ERRORCODE CStorageFile::Create()
{
    if (IsView()) {
        if (m_range_start == -1)
            return Result(Guarded([&] { return m_parent->Create(); }));
        return Result(Seek(0, 0));
    }
    if (m_name.IsEmpty())
        return Result(ERRORCODE_NoName);
    return Result(OpenWithMode(m_mode | CreateBit));
}

const char* CStorageFile::GetName() { return m_name.IsEmpty() ? nullptr : static_cast<const char*>(m_name); }

ERRORCODE CStorageFile::ReadFile(void* buffer, uint16_t count, uint16_t* pRead)
{
    uint16_t got = 0;
    if (IsView()) {
        int32_t position = 0;
        if (ERRORCODE error = Guarded([&] { return m_parent->Tell(&position); }))
            return error;
        uint16_t take = count;
        if (m_range_end != -1 && int64_t(position) + count > m_range_end) {
            int32_t left = m_range_end - position;
            take = static_cast<uint16_t>(left > 0 ? left : 0);
        }
        if (ERRORCODE error = Guarded([&] { return m_parent->Read(buffer, take, &got); }))
            return error;
    } else {
        if (ERRORCODE error = OpenWithMode(m_mode))
            return error;
        if (IsView())  // the name led to bytes of another device
            return ReadFile(buffer, count, pRead);
        int32_t relative = RelativePosition();
        if ((m_lower_limit != -1 && relative < m_lower_limit) || (m_upper_limit != -1 && relative > m_upper_limit))
            return ERRORCODE_OutsideLimits;
        // Positions are 32-bit: a read from near the largest one stops there.
        int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t(m_current_position) + count, INT32_MAX));
        if (m_upper_limit != -1) {
            int32_t limit = m_upper_limit + (m_range_start != -1 ? m_range_start : 0);
            if (end > limit)
                end = limit;
        }
        if (m_range_end != -1 && end > m_range_end)
            end = m_range_end;
        if (end > m_current_position && m_buffering) {
            int32_t delivered = 0;
            ERRORCODE error = ReadBuffered(static_cast<BYTE*>(buffer), end - m_current_position, &delivered);
            m_current_position += delivered;
            if (error != ERRORCODE_None)
                return error;
            got = static_cast<uint16_t>(delivered);
        } else if (end > m_current_position) {
            uint32_t delivered = 0;
            ERRORCODE error =
                FileRead(m_current_position, buffer, static_cast<uint32_t>(end - m_current_position), &delivered);
            if (error != ERRORCODE_None) {
                // A failed read may have moved the file part of the way; keep the position honest.
                if (m_file_position != -1)
                    m_current_position = m_file_position;
                return error;
            }
            got = static_cast<uint16_t>(delivered);
            m_current_position += got;
        }
    }
    if (pRead != nullptr) {
        *pRead = got;
        return ERRORCODE_None;
    }
    return got < count ? ERRORCODE_ShortRead : ERRORCODE_None;
}

ERRORCODE CStorageFile::Read(void* buffer, uint16_t count, uint16_t* pRead)
{
    return Result(ReadFile(buffer, count, pRead));
}

ERRORCODE CStorageFile::ReadHuge(void* buffer, uint32_t count, uint32_t* pRead)
{
    if (!IsView()) {
        if (ERRORCODE error = OpenWithMode(m_mode))
            return Result(error);
        if (IsView())  // the name led to bytes of another device
            return ReadHuge(buffer, count, pRead);
        int64_t relative = RelativePosition();
        if ((m_lower_limit != -1 && relative < m_lower_limit) ||
            (m_upper_limit != -1 && relative + static_cast<int64_t>(count) > m_upper_limit))
            return Result(ERRORCODE_OutsideLimits);
    }
    return Result(CStorageDevice::ReadHuge(buffer, count, pRead));
}

ERRORCODE CStorageFile::Write(const void* buffer, uint16_t count)
{
    if (IsView()) {
        ERRORCODE error = Guarded([&] { return m_parent->Write(buffer, count); });
        // As with a file of our own, a write past the range end moves it; otherwise
        // reads, which stop at the range end, would not find what was written.
        int32_t position = 0;
        if (error == ERRORCODE_None && m_range_end != -1)
            error = Guarded([&] { return m_parent->Tell(&position); });
        if (error == ERRORCODE_None && m_range_end != -1 && position > m_range_end)
            m_range_end = position;
        return Result(error);
    }
    if (ERRORCODE error = OpenWithMode(m_mode))
        return Result(error);
    if (IsView())  // the name led to bytes of another device
        return Write(buffer, count);
    if ((m_open_mode & 3) == CFile::modeRead)
        return Result(ERRORCODE_Denied);
    int32_t relative = RelativePosition();
    if ((m_lower_limit != -1 && relative < m_lower_limit) ||
        (m_upper_limit != -1 && int64_t(relative) + count > m_upper_limit))
        return Result(ERRORCODE_OutsideLimits);
    if (count == 0)
        return ERRORCODE_None;
    // Nothing may end past the largest 32-bit position, where no later call could reach it.
    if (int64_t(m_current_position) + count > INT32_MAX)
        return Result(ERRORCODE_OutsideLimits);
    ERRORCODE error = m_buffering ? WriteBuffered(static_cast<const BYTE*>(buffer), count)
                                  : FileWrite(m_current_position, buffer, count);
    if (error != ERRORCODE_None)
        return Result(error);
    m_current_position += count;
    if (m_range_end != -1 && m_current_position > m_range_end)
        m_range_end = m_current_position;
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::Seek(int32_t position, int16_t origin)
{
    if (origin < 0 || origin > 2)
        return Result(ERRORCODE_Unexpected);
    if (origin == 0 && m_range_start != -1)
        position += m_range_start;
    else if (origin == 2 && m_range_end != -1) {
        origin = 0;
        position += m_range_end;
    }
    if (IsView())
        return Result(Guarded([&] { return m_parent->Seek(position, origin); }));
    // The position is tracked through every read and write: a seek to it needs no system call.
    if (m_open && origin == 0 && position == m_current_position)
        return ERRORCODE_None;
    // A seek on a closed file must not be lost to the reset of the next open.
    if (ERRORCODE error = OpenWithMode(m_mode))
        return Result(error);
    if (IsView())  // the name led to bytes of another device
        return Seek(position, origin);
    if (m_buffering) {
        // The framework file moves only when a read or write needs it there.
        int64_t target = position;
        if (origin == 1)
            target += m_current_position;
        else if (origin == 2) {
            int32_t length = 0;
            if (ERRORCODE error = FileLength(&length))
                return Result(error);
            target += length;
        }
        if (target >= 0 && target <= INT32_MAX) {
            m_current_position = static_cast<int32_t>(target);
            return ERRORCODE_None;
        }
        // The framework file's own answer to a position it cannot take.
        ERRORCODE error = Guarded([&] {
            m_file_position = -1;
            m_file_position = static_cast<int32_t>(m_file->Seek(static_cast<LONG>(target), CFile::begin));
            m_current_position = m_file_position;
            return ERRORCODE_None;
        });
        if (error != ERRORCODE_None)
            ResyncFilePosition();
        return Result(error);
    }
    ERRORCODE error = Guarded([&] {
        m_file_position = -1;
        m_current_position = static_cast<int32_t>(m_file->Seek(position, static_cast<UINT>(origin)));
        m_file_position = m_current_position;
        return ERRORCODE_None;
    });
    if (error != ERRORCODE_None)
        ResyncFilePosition();
    return Result(error);
}

ERRORCODE CStorageFile::Tell(int32_t* position)
{
    int32_t here = 0;
    if (IsView()) {
        if (ERRORCODE error = Guarded([&] { return m_parent->Tell(&here); }))
            return Result(error);
    } else {
        if (ERRORCODE error = OpenWithMode(m_mode))
            return Result(error);
        if (IsView())  // the name led to bytes of another device
            return Tell(position);
        int32_t actual = m_file_position;
        if (ERRORCODE error = Guarded([&] {
                actual = static_cast<int32_t>(m_file->GetPosition());
                return ERRORCODE_None;
            }))
            return Result(error);
        // The framework file stands where our last read, write or seek left it; with a buffer
        // that need not be the caller's position.
        if (actual != (m_buffering ? m_file_position : m_current_position))
            OutputDebugString("Tell() has invalid m_current_position\r\n");
        here = m_current_position;
    }
    if (m_range_start != -1)
        here -= m_range_start;
    *position = here;
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::GetLength(int32_t* length)
{
    if (m_range_start != -1 && m_range_end != -1) {
        *length = m_range_end - m_range_start;
        return ERRORCODE_None;
    }
    int32_t whole = 0;
    if (!IsView())
        if (ERRORCODE error = OpenWithMode(m_mode))
            return Result(error);
    // Opening by name may have made the file a view.
    if (IsView()) {
        if (ERRORCODE error = Guarded([&] { return m_parent->GetLength(&whole); }))
            return Result(error);
    } else if (ERRORCODE error = FileLength(&whole)) {
        return Result(error);
    }
    // Lengths count from the range start, as positions do.
    if (m_range_start != -1)
        whole = whole > m_range_start ? whole - m_range_start : 0;
    *length = whole;
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::Truncate()
{
    if (IsView())
        return Result(Guarded([&] { return m_parent->Truncate(); }));
    if (ERRORCODE error = OpenWithMode(m_mode))
        return Result(error);
    if (IsView())  // the name led to bytes of another device
        return Truncate();
    if ((m_open_mode & 3) == CFile::modeRead)
        return Result(ERRORCODE_Denied);
    if (ERRORCODE error = WriteBack())
        return Result(error);
    ERRORCODE error = Guarded([&] {
        m_file_position = -1;
        m_file->SetLength(static_cast<DWORD>(m_current_position));
        m_file_position = m_current_position;
        return ERRORCODE_None;
    });
    // The windows keep only what lies before the new end.
    if (m_window_start >= m_current_position)
        DropWindow();
    else if (WindowEnd() > m_current_position)
        m_window_valid = m_current_position - m_window_start;
    m_side_valid = std::clamp(m_current_position - m_side_start, 0, m_side_valid);
    if (error != ERRORCODE_None) {
        ResyncFilePosition();
        return Result(error);
    }
    if (m_range_end != -1)
        m_range_end = m_current_position;
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::Close()
{
    if (m_close_notify != nullptr) {
        StorageCloseNotify notify = m_close_notify;
        m_close_notify = nullptr;
        notify(m_close_argument);
    }
    if (IsView() || !m_open)
        return ERRORCODE_None;
    WriteBack();
    ERRORCODE error = Guarded([&] {
        CloseFileObject();
        return ERRORCODE_None;
    });
    m_open = FALSE;
    // The window's memory is not kept for a closed file.
    delete[] m_window;
    m_window = nullptr;
    delete[] m_side;
    m_side = nullptr;
    if (ERRORCODE deferred = TakeDeferredError())
        error = deferred;
    return Result(error);
}

ERRORCODE CStorageFile::Flush()
{
    if (IsView()) {
        ERRORCODE own = TakeDeferredError();
        ERRORCODE parent = Guarded([&] { return m_parent->Flush(); });
        return Result(own ? own : parent);
    }
    if (!m_open)
        return Result(TakeDeferredError());
    WriteBack();
    ERRORCODE deferred = TakeDeferredError();
    if (deferred != ERRORCODE_None)
        return Result(deferred);
    // A journaled file's Flush is the moment its change is made.
    if (IsJournaling())
        return Result(Guarded([&] {
            m_file->Flush();
            return ERRORCODE_None;
        }));
    return ERRORCODE_None;
}

BOOL CStorageFile::IsReadOnly()
{
    if (IsView())
        return m_parent->IsReadOnly();
    if (!m_open && OpenWithMode(m_mode) != ERRORCODE_None)
        return FALSE;
    return IsView() ? m_parent->IsReadOnly() : (m_open_mode & 3) == CFile::modeRead;
}

void CStorageFile::ReadBesideWindow(BOOL on)
{
    if (IsView())
        return m_parent->ReadBesideWindow(on);
    m_side_reads = static_cast<int16_t>(m_side_reads + (on ? 1 : -1));
}

BOOL CStorageFile::HeldExclusively()
{
    if (IsView())
        return m_parent->HeldExclusively();
    return m_open && (m_open_mode & 0x70) == CFile::shareExclusive;
}

ERRORCODE CStorageFile::SetLimits(int32_t lower, int32_t upper)
{
    if (IsView()) {
        // Our coordinates count from our range start; the parent's from its own.
        int32_t offset = m_range_start != -1 ? m_range_start : 0;
        return Result(Guarded(
            [&] { return m_parent->SetLimits(lower != -1 ? lower + offset : -1, upper != -1 ? upper + offset : -1); }));
    }
    m_lower_limit = lower;
    m_upper_limit = upper;
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::LockFileRange(int32_t position, int32_t count, BOOL unlock)
{
    for (int16_t attempt = 1;; ++attempt) {
        try {
            if (unlock)
                m_file->UnlockRange(static_cast<DWORD>(position), static_cast<DWORD>(count));
            else
                m_file->LockRange(static_cast<DWORD>(position), static_cast<DWORD>(count));
            return ERRORCODE_None;
        } catch (CException* e) {
            ERRORCODE error = ErrorcodeFromException(e);
            bool conflict = false;
            bool unsupported = false;
            if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
                int cause = static_cast<CFileException*>(e)->m_cause;
                conflict = cause == CFileException::sharingViolation || cause == CFileException::lockViolation;
                // File systems without range locking answer generic.
                unsupported = cause == CFileException::generic;
            }
            e->Delete();
            if (unsupported)
                return ERRORCODE_None;
            if (!conflict || attempt >= s_lock_attempts)
                return error;
        }
        Sleep(s_lock_pause_ms);
    }
}

ERRORCODE CStorageFile::LockRange(int32_t position, int32_t count, BOOL unlock)
{
    if (IsView())
        return Result(ERRORCODE_Unexpected);
    if (ERRORCODE error = OpenWithMode(m_mode))
        return Result(error);
    if (IsView())  // the name led to bytes of another device
        return LockRange(position, count, unlock);
    // What we wrote must be in the file before another program may look, and what we hold
    // may be stale once it could have changed it.
    ERRORCODE written = WriteBack();
    DropWindow();
    if (written != ERRORCODE_None && !unlock)
        return Result(written);
    ERRORCODE error = LockFileRange(position, count, unlock);
    return Result(written != ERRORCODE_None ? written : error);
}

CFile* CStorageFile::CreateFileObject() { return new (std::nothrow) CJournaledFile(); }

ERRORCODE CStorageFile::StartTransaction()
{
    if (IsView())
        return Result(Guarded([&] { return m_parent->StartTransaction(); }));
    if (ERRORCODE error = OpenWithMode(m_mode))
        return Result(error);
    if (IsView())
        return StartTransaction();
    auto* journaled = dynamic_cast<CJournaledFile*>(m_file);
    if (journaled == nullptr)
        return ERRORCODE_None;
    // What the window holds unwritten belongs to the file before the change begins.
    if (ERRORCODE error = WriteBack())
        return Result(error);
    return Result(Guarded([&] {
        journaled->Begin();
        m_dirty_runs_kept = journaled->Journaling();
        return ERRORCODE_None;
    }));
}

BOOL CStorageFile::IsJournaling() const
{
    const auto* journaled = dynamic_cast<const CJournaledFile*>(m_file);
    return journaled != nullptr && journaled->Journaling();
}

BOOL CStorageFile::HasPendingChange() const
{
    const auto* journaled = dynamic_cast<const CJournaledFile*>(m_file);
    return journaled != nullptr && journaled->Pending();
}

void CStorageFile::DeleteFileObject()
{
    delete m_file;
    m_file = nullptr;
}

void CStorageFile::CloseFileObject()
{
    // Close has written the window already; a direct call still loses nothing silently.
    if (m_open)
        WriteBack();
    DropWindow();
    m_open = FALSE;
    if (m_file != nullptr)
        m_file->Close();
}

// ---- the framework file and the window -------------------------------------------------------

ERRORCODE CStorageFile::PlaceFile(int32_t position)
{
    if (m_file_position == position)
        return ERRORCODE_None;
    ERRORCODE error = Guarded([&] {
        m_file_position = -1;
        m_file_position = static_cast<int32_t>(m_file->Seek(position, CFile::begin));
        return ERRORCODE_None;
    });
    if (error != ERRORCODE_None)
        ResyncFilePosition();
    return error;
}

void CStorageFile::ResyncFilePosition()
{
    m_file_position = -1;
    Guarded([&] {
        m_file_position = static_cast<int32_t>(m_file->GetPosition());
        return ERRORCODE_None;
    });
}

ERRORCODE CStorageFile::FileRead(int32_t position, void* buffer, uint32_t count, uint32_t* got)
{
    *got = 0;
    if (ERRORCODE error = PlaceFile(position))
        return error;
    ERRORCODE error = Guarded([&] {
        *got = count <= 0xFFFF ? m_file->Read(buffer, static_cast<UINT>(count)) : m_file->ReadHuge(buffer, count);
        return ERRORCODE_None;
    });
    if (error != ERRORCODE_None) {
        ResyncFilePosition();
        return error;
    }
    m_file_position += static_cast<int32_t>(*got);
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::FileWrite(int32_t position, const void* buffer, uint32_t count)
{
    if (ERRORCODE error = PlaceFile(position))
        return error;
    ERRORCODE error = Guarded([&] {
        if (count <= 0xFFFF)
            m_file->Write(buffer, static_cast<UINT>(count));
        else
            m_file->WriteHuge(buffer, count);
        return ERRORCODE_None;
    });
    if (error != ERRORCODE_None) {
        ResyncFilePosition();
        return error;
    }
    m_file_position += static_cast<int32_t>(count);
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::FileLength(int32_t* length)
{
    int32_t whole = 0;
    if (ERRORCODE error = Guarded([&] {
            whole = static_cast<int32_t>(m_file->GetLength());
            return ERRORCODE_None;
        }))
        return error;
    // Bytes written into the window past the end belong to the file already.
    if (m_window_valid > 0 && WindowEnd() > whole)
        whole = WindowEnd();
    *length = whole;
    return ERRORCODE_None;
}

void CStorageFile::NoteAccess(int32_t position, int32_t count)
{
    const bool continues = position == m_run_end;
    m_stepped = !continues && m_run_end != -1 && std::abs(int64_t(position) - m_run_end) < BufferSize;
    m_run = continues ? static_cast<int16_t>(std::min<int>(m_run + 1, kRunForWindow)) : 0;
    m_run_end = position + count;
}

bool CStorageFile::GoesDirect(int32_t position, int32_t count) const
{
    if (m_run >= kRunForWindow || m_stepped)
        return false;
    if (m_window_valid == 0)
        return true;
    // Bytes the window holds (written or not) are served by it, and bytes near it fill it.
    const int64_t from = int64_t(m_window_start) - BufferSize;
    const int64_t to = int64_t(WindowEnd()) + BufferSize;
    return position + int64_t(count) <= from || position >= to;
}

ERRORCODE CStorageFile::ReadBuffered(BYTE* buffer, int32_t count, int32_t* got)
{
    *got = 0;
    // Reads beside the window leave the runs it follows alone.
    if (m_side_reads == 0)
        NoteAccess(m_current_position, count);
    while (*got < count) {
        const int32_t position = m_current_position + *got;
        const int32_t wanted = count - *got;
        if (position >= m_window_start && position < WindowEnd()) {
            const int32_t n = std::min(wanted, WindowEnd() - position);
            std::memcpy(buffer + *got, m_window + (position - m_window_start), static_cast<size_t>(n));
            *got += n;
            continue;
        }
        if (position >= m_side_start && position + wanted <= m_side_start + m_side_valid) {
            std::memcpy(buffer + *got, m_side + (position - m_side_start), static_cast<size_t>(wanted));
            *got += wanted;
            continue;
        }
        if (wanted < kDirectCount && (m_side_reads > 0 || GoesDirect(position, wanted))) {
            // Written back all the same, as on any read outside the window; its bytes stay.
            if (ERRORCODE error = WriteBack())
                return error;
            if (wanted <= kSideSize - kSideAlign) {
                int32_t served = 0;
                ERRORCODE error = ReadThroughSide(position, buffer + *got, wanted, &served);
                *got += served;
                return error;
            }
            uint32_t read = 0;
            ERRORCODE error = FileRead(position, buffer + *got, static_cast<uint32_t>(wanted), &read);
            *got += static_cast<int32_t>(read);
            return error;
        }
        // A miss: what the window holds unwritten must reach the file before the file is read.
        if (ERRORCODE error = WriteBack())
            return error;
        if (wanted < kDirectCount && m_window == nullptr)
            m_window = new (std::nothrow) BYTE[BufferSize];
        if (wanted >= kDirectCount || m_window == nullptr) {
            uint32_t read = 0;
            ERRORCODE error = FileRead(position, buffer + *got, static_cast<uint32_t>(wanted), &read);
            *got += static_cast<int32_t>(read);
            return error;
        }
        DropMainWindow();
        const int32_t start = position - position % kWindowAlign;
        uint32_t read = 0;
        if (ERRORCODE error = FileRead(start, m_window, BufferSize, &read))
            return error;
        m_window_start = start;
        m_window_valid = static_cast<int32_t>(read);
        if (WindowEnd() <= position)
            break;  // the end of the file
    }
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::WriteBuffered(const BYTE* buffer, int32_t count)
{
    const int32_t position = m_current_position;
    const ERRORCODE error = WriteWindowed(buffer, count);
    // What reached the file is not known after a failure.
    if (error != ERRORCODE_None)
        m_side_valid = 0;
    else
        PatchSide(position, buffer, count);
    return error;
}

ERRORCODE CStorageFile::WriteWindowed(const BYTE* buffer, int32_t count)
{
    const int32_t position = m_current_position;
    NoteAccess(position, count);
    const bool fits = position >= m_window_start && position <= WindowEnd() &&
                      static_cast<int64_t>(position) + count <= static_cast<int64_t>(m_window_start) + BufferSize;
    if (!fits && count < kDirectCount && GoesDirect(position, count)) {
        if (ERRORCODE error = WriteBack())
            return error;
        if (ERRORCODE error = FileWrite(position, buffer, static_cast<uint32_t>(count))) {
            if (m_file_position != -1)
                m_current_position = m_file_position;
            return error;
        }
        return ERRORCODE_None;
    }
    if (m_window == nullptr && count < kDirectCount)
        m_window = new (std::nothrow) BYTE[BufferSize];
    // A journaled file keeps what is written in memory until its Flush: a write outside the
    // window costs no system call there, whereas moving the window would read the file's bytes
    // around it, and the window would leave the reads it serves.
    if (count >= kDirectCount || m_window == nullptr || (!fits && m_dirty_runs_kept)) {
        if (ERRORCODE error = WriteBack())
            return error;
        if (ERRORCODE error = FileWrite(position, buffer, static_cast<uint32_t>(count))) {
            // A partial write moved the file; keep the position honest.
            DropWindow();
            if (m_file_position != -1)
                m_current_position = m_file_position;
            return error;
        }
        // A window that holds some of these bytes takes them too.
        const int32_t from = std::max(position, m_window_start);
        const int32_t to = std::min(position + count, WindowEnd());
        if (from < to)
            std::memcpy(m_window + (from - m_window_start), buffer + (from - position), static_cast<size_t>(to - from));
        return ERRORCODE_None;
    }
    // The write must continue what the window holds, without a gap, and fit into it.
    if (!fits) {
        if (ERRORCODE error = WriteBack())
            return error;
        // The window takes the file's bytes around the position first, so that later writes
        // near it, before or after, fit too.
        DropMainWindow();
        const int32_t start = position - position % kWindowAlign;
        uint32_t read = 0;
        if (FileRead(start, m_window, BufferSize, &read) == ERRORCODE_None) {
            m_window_start = start;
            m_window_valid = static_cast<int32_t>(read);
        }
        if (position < m_window_start || position > WindowEnd()) {
            // Past the end of the file, or the file could not be read: the write starts the window.
            m_window_start = position;
            m_window_valid = 0;
        }
    }
    const int32_t offset = position - m_window_start;
    std::memcpy(m_window + offset, buffer, static_cast<size_t>(count));
    if (m_dirty_end > m_dirty_start) {
        m_dirty_start = std::min(m_dirty_start, offset);
        m_dirty_end = std::max(m_dirty_end, offset + count);
    } else {
        m_dirty_start = offset;
        m_dirty_end = offset + count;
    }
    NoteDirtyRun(offset, offset + count);
    m_window_valid = std::max(m_window_valid, offset + count);
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::WriteBack()
{
    if (m_dirty_end <= m_dirty_start)
        return ERRORCODE_None;
    const int32_t from = m_dirty_start;
    const int32_t to = m_dirty_end;
    m_dirty_start = m_dirty_end = 0;
    if (m_dirty_runs_kept && !m_dirty_runs.empty()) {
        // Only the bytes written: a journaled file keeps them in memory until its Flush, and
        // the bytes between them are the file's own.
        std::sort(m_dirty_runs.begin(), m_dirty_runs.end());
        size_t merged = 0;
        for (size_t i = 0; i < m_dirty_runs.size(); ++merged) {
            std::pair<int32_t, int32_t> run = m_dirty_runs[i];
            for (++i; i < m_dirty_runs.size() && m_dirty_runs[i].first <= run.second; ++i)
                run.second = std::max(run.second, m_dirty_runs[i].second);
            m_dirty_runs[merged] = run;
        }
        auto* journaled = static_cast<CJournaledFile*>(m_file);
        ERRORCODE error = Guarded([&] {
            journaled->WriteRuns(static_cast<uint64_t>(m_window_start), m_window, m_dirty_runs.data(), merged);
            return ERRORCODE_None;
        });
        m_dirty_runs.clear();
        if (error != ERRORCODE_None) {
            DropWindow();
            if (m_deferred_error == ERRORCODE_None)
                m_deferred_error = error;
        }
        return error;
    }
    m_dirty_runs.clear();
    ERRORCODE error = FileWrite(m_window_start + from, m_window + from, static_cast<uint32_t>(to - from));
    if (error != ERRORCODE_None) {
        // What reached the file is not known; the window may not stand for it any more.
        DropWindow();
        if (m_deferred_error == ERRORCODE_None)
            m_deferred_error = error;
    }
    return error;
}

void CStorageFile::DropWindow()
{
    DropMainWindow();
    m_side_start = 0;
    m_side_valid = 0;
}

void CStorageFile::DropMainWindow()
{
    m_window_start = 0;
    m_window_valid = 0;
    m_dirty_start = m_dirty_end = 0;
    m_dirty_runs.clear();
}

ERRORCODE CStorageFile::ReadThroughSide(int32_t position, BYTE* buffer, int32_t count, int32_t* got)
{
    *got = 0;
    if (m_side == nullptr)
        m_side = new (std::nothrow) BYTE[kSideSize];
    if (m_side == nullptr) {
        uint32_t read = 0;
        ERRORCODE error = FileRead(position, buffer, static_cast<uint32_t>(count), &read);
        *got = static_cast<int32_t>(read);
        return error;
    }
    m_side_valid = 0;
    const int32_t start = position - position % kSideAlign;
    uint32_t read = 0;
    if (ERRORCODE error = FileRead(start, m_side, kSideSize, &read))
        return error;
    m_side_start = start;
    m_side_valid = static_cast<int32_t>(read);
    const int32_t n = std::clamp(m_side_start + m_side_valid - position, 0, count);
    std::memcpy(buffer, m_side + (position - m_side_start), static_cast<size_t>(n));
    *got = n;
    return ERRORCODE_None;
}

void CStorageFile::PatchSide(int32_t position, const BYTE* buffer, int32_t count)
{
    const int32_t from = std::max(position, m_side_start);
    const int32_t to = static_cast<int32_t>(std::min<int64_t>(int64_t(position) + count, m_side_start + m_side_valid));
    if (from < to)
        std::memcpy(m_side + (from - m_side_start), buffer + (from - position), static_cast<size_t>(to - from));
}

void CStorageFile::NoteDirtyRun(int32_t start, int32_t end)
{
    if (!m_dirty_runs_kept)
        return;
    if (!m_dirty_runs.empty() && m_dirty_runs.back().second >= start && m_dirty_runs.back().first <= end) {
        m_dirty_runs.back().first = std::min(m_dirty_runs.back().first, start);
        m_dirty_runs.back().second = std::max(m_dirty_runs.back().second, end);
    } else {
        m_dirty_runs.emplace_back(start, end);
    }
}

ERRORCODE CStorageFile::TakeDeferredError()
{
    ERRORCODE error = m_deferred_error;
    m_deferred_error = ERRORCODE_None;
    return error;
}

void CStorageFile::Reset()
{
    BOOL saved = m_throw;
    m_throw = FALSE;
    Close();
    m_throw = saved;
    ForgetName();
    m_parent = nullptr;
    m_range_start = -1;
    m_range_end = -1;
}

void CStorageFile::ForgetName()
{
    if (IsView() || m_name.IsEmpty())
        return;
    BOOL saved = m_throw;
    m_throw = FALSE;
    Close();
    m_throw = saved;
    m_name.Empty();
}

ERRORCODE CStorageFile::SetName(const char* name)
{
    if (IsView())
        return Result(ERRORCODE_Denied);
    ForgetName();
    return Result(Guarded([&] {
        m_name = name != nullptr ? name : "";
        return ERRORCODE_None;
    }));
}

BOOL CStorageFile::IsAssigned() { return m_parent != nullptr || !m_name.IsEmpty(); }

ERRORCODE CStorageFile::Remove()
{
    if (m_name.IsEmpty())
        return Result(ERRORCODE_NotOpen);
    // Bytes not written yet need not reach a file about to go.
    DropWindow();
    m_deferred_error = ERRORCODE_None;
    if (ERRORCODE error = Close())
        return error;
    return Result(Guarded([&] {
        CFile::Remove(TranslateFileName(m_name, 0));
        return ERRORCODE_None;
    }));
}

ERRORCODE CStorageFile::SetParent(CStorageDevice* device, BOOL check)
{
    if (check && !m_name.IsEmpty())
        return Result(ERRORCODE_Denied);
    // A view never writes its own file's window back: it has to happen now.
    if (!IsView() && m_open)
        if (ERRORCODE error = WriteBack())
            return Result(error);
    m_parent = device;
    return ERRORCODE_None;
}

void CStorageFile::SetRange(int32_t start, int32_t end)
{
    m_range_start = start;
    m_range_end = end;
}

void CStorageFile::SetCloseNotify(StorageCloseNotify notify, intptr_t argument)
{
    m_close_notify = notify;
    m_close_argument = argument;
}

const char* CStorageFile::TranslateFileName(const char* name, int16_t search, char* dest, CStorageFile* file)
{
    if (s_name_hook != nullptr)
        return s_name_hook(name, dest, search, reinterpret_cast<intptr_t>(file), s_name_hook_argument);
    if (dest == nullptr)
        return name;
    size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(MaxPath))
        length = MaxPath - 1;
    std::memcpy(dest, name, length);
    dest[length] = '\0';
    return dest;
}

void CStorageFile::SetFileNameHook(StorageFileNameHook hook, intptr_t argument)
{
    s_name_hook = hook;
    s_name_hook_argument = argument;
}

BOOL CStorageFile::HasFileNameHook() { return s_name_hook != nullptr; }

void CStorageFile::SetTempDirectory(const char* directory) { s_temp_directory = directory != nullptr ? directory : ""; }

const char* CStorageFile::GetTempDirectory() { return s_temp_directory.c_str(); }

void CStorageFile::SetLockRetry(int16_t attempts, uint32_t pauseMs)
{
    s_lock_attempts = attempts > 0 ? attempts : 1;
    s_lock_pause_ms = pauseMs;
}

int16_t CStorageFile::GetLockRetryAttempts() { return s_lock_attempts; }

uint32_t CStorageFile::GetLockRetryPause() { return s_lock_pause_ms; }
