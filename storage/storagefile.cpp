#include "storage/storagefile.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/kernel/debug.h"
#include "platform/kernel/ticks.h"

namespace {

StorageFileNameHook s_name_hook = nullptr;
intptr_t s_name_hook_argument = 0;
std::string s_temp_directory;
int16_t s_lock_attempts = 5;
uint32_t s_lock_pause_ms = 1000;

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

} // namespace

CStorageFile::CStorageFile(const char* name)
{
    SetName(name);
}

CStorageFile::CStorageFile(CStorageDevice* parent) : m_mode(0), m_parent(parent)
{
}

CStorageFile::~CStorageFile()
{
    // Nothing may leave a destructor.
    m_throw = FALSE;
    Close();
    ForgetName();
    DeleteFileObject();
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
    if (m_name.IsEmpty())
        return ERRORCODE_NoName;
    if (m_file == nullptr) {
        m_file = CreateFileObject();
        if (m_file == nullptr)
            return ERRORCODE_OutOfMemory;
    }
    ERRORCODE error = Guarded([&] {
        CFileException exception;
        if (!m_file->Open(TranslateFileName(m_name, 1), mode, &exception))
            return MapFileExceptionCause(&exception);
        return ERRORCODE_None;
    });
    if (error != ERRORCODE_None)
        return error;
    m_open = TRUE;
    m_current_position = 0;
    if (m_range_start != -1)
        return Seek(0, 0);
    return ERRORCODE_None;
}

ERRORCODE CStorageFile::Open()
{
    return Result(OpenWithMode(m_mode));
}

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

const char* CStorageFile::GetName()
{
    return m_name.IsEmpty() ? nullptr : static_cast<const char*>(m_name);
}

ERRORCODE CStorageFile::ReadFile(void* buffer, uint16_t count, uint16_t* pRead)
{
    uint16_t got = 0;
    if (IsView()) {
        int32_t position = 0;
        if (ERRORCODE error = Guarded([&] { return m_parent->Tell(&position); }))
            return error;
        uint16_t take = count;
        if (m_range_end != -1 && position + static_cast<int32_t>(count) > m_range_end) {
            int32_t left = m_range_end - position;
            take = static_cast<uint16_t>(left > 0 ? left : 0);
        }
        if (ERRORCODE error = Guarded([&] { return m_parent->Read(buffer, take, &got); }))
            return error;
    } else {
        if (ERRORCODE error = OpenWithMode(m_mode))
            return error;
        int32_t relative = RelativePosition();
        if ((m_lower_limit != -1 && relative < m_lower_limit) || (m_upper_limit != -1 && relative > m_upper_limit))
            return ERRORCODE_OutsideLimits;
        int32_t end = m_current_position + count;
        if (m_upper_limit != -1) {
            int32_t limit = m_upper_limit + (m_range_start != -1 ? m_range_start : 0);
            if (end > limit)
                end = limit;
        }
        if (m_range_end != -1 && end > m_range_end)
            end = m_range_end;
        if (end > m_current_position) {
            ERRORCODE error = Guarded([&] {
                got = static_cast<uint16_t>(m_file->Read(buffer, static_cast<UINT>(end - m_current_position)));
                return ERRORCODE_None;
            });
            if (error != ERRORCODE_None) {
                // A failed read may have moved the file part of the way; keep the position honest.
                Guarded([&] {
                    m_current_position = static_cast<int32_t>(m_file->GetPosition());
                    return ERRORCODE_None;
                });
                return error;
            }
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
        int64_t relative = RelativePosition();
        if ((m_lower_limit != -1 && relative < m_lower_limit)
            || (m_upper_limit != -1 && relative + static_cast<int64_t>(count) > m_upper_limit))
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
    if ((m_mode & 3) == CFile::modeRead)
        return Result(ERRORCODE_Denied);
    int32_t relative = RelativePosition();
    if ((m_lower_limit != -1 && relative < m_lower_limit)
        || (m_upper_limit != -1 && relative + static_cast<int32_t>(count) > m_upper_limit))
        return Result(ERRORCODE_OutsideLimits);
    ERRORCODE error = Guarded([&] {
        m_file->Write(buffer, static_cast<UINT>(count));
        return ERRORCODE_None;
    });
    if (error != ERRORCODE_None) {
        // A partial write moved the file; keep the position honest.
        Guarded([&] {
            m_current_position = static_cast<int32_t>(m_file->GetPosition());
            return ERRORCODE_None;
        });
        return Result(error);
    }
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
    return Result(Guarded([&] {
        m_current_position = static_cast<int32_t>(m_file->Seek(position, static_cast<UINT>(origin)));
        return ERRORCODE_None;
    }));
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
        int32_t actual = m_current_position;
        if (ERRORCODE error = Guarded([&] {
                actual = static_cast<int32_t>(m_file->GetPosition());
                return ERRORCODE_None;
            }))
            return Result(error);
        if (actual != m_current_position)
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
    if (IsView()) {
        if (ERRORCODE error = Guarded([&] { return m_parent->GetLength(&whole); }))
            return Result(error);
    } else {
        if (ERRORCODE error = OpenWithMode(m_mode))
            return Result(error);
        if (ERRORCODE error = Guarded([&] {
                whole = static_cast<int32_t>(m_file->GetLength());
                return ERRORCODE_None;
            }))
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
    if ((m_mode & 3) == CFile::modeRead)
        return Result(ERRORCODE_Denied);
    if (ERRORCODE error = Guarded([&] {
            m_file->SetLength(static_cast<DWORD>(m_current_position));
            return ERRORCODE_None;
        }))
        return Result(error);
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
    ERRORCODE error = Guarded([&] {
        CloseFileObject();
        return ERRORCODE_None;
    });
    m_open = FALSE;
    return Result(error);
}

ERRORCODE CStorageFile::SetLimits(int32_t lower, int32_t upper)
{
    if (IsView()) {
        // Our coordinates count from our range start; the parent's from its own.
        int32_t offset = m_range_start != -1 ? m_range_start : 0;
        return Result(Guarded([&] {
            return m_parent->SetLimits(lower != -1 ? lower + offset : -1, upper != -1 ? upper + offset : -1);
        }));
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
    return Result(LockFileRange(position, count, unlock));
}

CFile* CStorageFile::CreateFileObject()
{
    return new (std::nothrow) CFile();
}

void CStorageFile::DeleteFileObject()
{
    delete m_file;
    m_file = nullptr;
}

void CStorageFile::CloseFileObject()
{
    m_open = FALSE;
    if (m_file != nullptr)
        m_file->Close();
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

BOOL CStorageFile::IsAssigned()
{
    return m_parent != nullptr || !m_name.IsEmpty();
}

ERRORCODE CStorageFile::Remove()
{
    if (m_name.IsEmpty())
        return Result(ERRORCODE_NotOpen);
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

const char* CStorageFile::TranslateFileName(const char* name, int16_t search, char* dest)
{
    if (s_name_hook != nullptr)
        return s_name_hook(name, dest, search, 0, s_name_hook_argument);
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

void CStorageFile::SetTempDirectory(const char* directory)
{
    s_temp_directory = directory != nullptr ? directory : "";
}

const char* CStorageFile::GetTempDirectory()
{
    return s_temp_directory.c_str();
}

void CStorageFile::SetLockRetry(int16_t attempts, uint32_t pauseMs)
{
    s_lock_attempts = attempts > 0 ? attempts : 1;
    s_lock_pause_ms = pauseMs;
}

int16_t CStorageFile::GetLockRetryAttempts()
{
    return s_lock_attempts;
}

uint32_t CStorageFile::GetLockRetryPause()
{
    return s_lock_pause_ms;
}
