#include "storage/journaledfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/kernel/dosfs.h"
#include "platform/kernel/ticks.h"
#include "platform/base/byteorder.h"

BOOL CJournaledFile::s_enabled = TRUE;
BOOL CJournaledFile::s_sync = TRUE;
size_t CJournaledFile::s_memoryBudget = 2u << 20;
void (*CJournaledFile::s_beforeDiskStep)() = nullptr;

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', '.', 'J', 'N', 'L', '\0'};
constexpr size_t kHeaderSize = 32;
constexpr size_t kRecordHeader = 12;
// The overlay is written (and the journal filled) in stretches of at most this many bytes.
constexpr uint32_t kSpan = 64 * 1024;
// The overlay is written a batch of stretches of at most this many bytes at a time.
constexpr size_t kBatch = 2u << 20;
// The journal's records wait in memory up to this size before they are written.
constexpr size_t kJournalBuffer = 1u << 20;

uint32_t Checksum(uint32_t salt, uint32_t a, uint32_t b, const uint8_t* bytes, size_t count)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ salt ^ (uint64_t{a} << 32 | b);
    h *= 0xFF51AFD7ED558CCDull;
    while (count >= 8) {
        uint64_t w;
        std::memcpy(&w, bytes, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
        bytes += 8;
        count -= 8;
    }
    while (count-- > 0)
        h = (h ^ *bytes++) * 0x100000001B3ull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

bool IsLockConflict(int err) { return err == EAGAIN || err == EACCES || err == EWOULDBLOCK; }

// An open-file-description lock of one byte, without waiting: 0 or the errno.
int LockByte(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

bool ReadAll(int fd, uint64_t position, uint8_t* buffer, size_t count, size_t* got)
{
    *got = 0;
    while (*got < count) {
        const ssize_t n = ::pread(fd, buffer + *got, count - *got, static_cast<off_t>(position + *got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += static_cast<size_t>(n);
    }
    return true;
}

void DiskStep()
{
    if (CJournaledFile::s_beforeDiskStep)
        CJournaledFile::s_beforeDiskStep();
}

int WriteAll(int fd, uint64_t position, const uint8_t* buffer, size_t count)
{
    DiskStep();
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, buffer + done, count - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

uint64_t PhysicalLength(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

// ---- the overlay ----------------------------------------------------------------------------

void CJournaledFile::COverlay::Append(Iterator hint, uint32_t position, const uint8_t* bytes, uint32_t count)
{
    while (count > 0) {
        if (m_end == m_chunks.size() * kChunk)
            m_chunks.emplace_back(new uint8_t[kChunk]);
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, kChunk - m_end % kChunk));
        std::memcpy(At(m_end), bytes, n);
        m_extents.emplace_hint(hint, position, Extent{n, m_end});
        m_end += n;
        position += n;
        bytes += n;
        count -= n;
    }
}

void CJournaledFile::COverlay::Put(uint32_t position, const uint8_t* bytes, uint32_t count)
{
    if (count == 0)
        return;
    const uint64_t end = uint64_t{position} + count;
    if (!m_extents.empty()) {
        // Writes that go along the file: after the last stretch, or on from it.
        auto last = std::prev(m_extents.end());
        const uint64_t lastEnd = uint64_t{last->first} + last->second.length;
        if (position > lastEnd || (position == lastEnd && last->second.at + last->second.length != m_end)) {
            Append(m_extents.end(), position, bytes, count);
            return;
        }
        if (position == lastEnd) {
            // On from the last stretch, as far as its chunk goes.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, (kChunk - m_end % kChunk) % kChunk));
            std::memcpy(At(m_end - 1) + 1, bytes, n);
            last->second.length += n;
            m_end += n;
            Append(m_extents.end(), position + n, bytes + n, count - n);
            return;
        }
    }
    // Bytes inside stretches already kept are written over; the gaps between them become
    // stretches of their own. Nothing is moved: a long stretch is never copied for a short write.
    auto it = m_extents.upper_bound(position);
    if (it != m_extents.begin() && uint64_t{std::prev(it)->first} + std::prev(it)->second.length > position)
        --it;
    uint64_t cursor = position;
    while (cursor < end) {
        if (it != m_extents.end() && it->first <= cursor) {
            const uint64_t to = std::min<uint64_t>(end, uint64_t{it->first} + it->second.length);
            std::memcpy(At(it->second.at) + (cursor - it->first), bytes + (cursor - position), to - cursor);
            cursor = to;
            ++it;
            continue;
        }
        const uint64_t to = it != m_extents.end() ? std::min<uint64_t>(end, it->first) : end;
        Append(it, static_cast<uint32_t>(cursor), bytes + (cursor - position), static_cast<uint32_t>(to - cursor));
        cursor = to;
    }
}

void CJournaledFile::COverlay::Patch(uint32_t position, uint8_t* buffer, uint32_t count) const
{
    if (m_extents.empty() || count == 0)
        return;
    const uint64_t end = uint64_t{position} + count;
    auto it = m_extents.upper_bound(position);
    if (it != m_extents.begin())
        --it;
    for (; it != m_extents.end() && it->first < end; ++it) {
        const uint64_t from = std::max<uint64_t>(position, it->first);
        const uint64_t to = std::min<uint64_t>(end, uint64_t{it->first} + it->second.length);
        if (from < to)
            std::memcpy(buffer + (from - position), At(it->second.at) + (from - it->first), to - from);
    }
}

void CJournaledFile::COverlay::DropFrom(uint32_t position)
{
    auto it = m_extents.lower_bound(position);
    if (it != m_extents.begin()) {
        auto before = std::prev(it);
        if (uint64_t{before->first} + before->second.length > position) {
            before->second.length = position - before->first;
        }
    }
    m_extents.erase(it, m_extents.end());
}

void CJournaledFile::COverlay::Clear()
{
    m_extents.clear();
    m_pool.release();
    m_end = 0;
    // Its memory is kept for the next change, unless it was a large one.
    if (m_chunks.size() > (16u << 20) / kChunk)
        m_chunks.resize((16u << 20) / kChunk);
}

// ---- the file -------------------------------------------------------------------------------

CJournaledFile::CJournaledFile() = default;

CJournaledFile::~CJournaledFile()
{
    try {
        if (m_changed)
            Discard();
    } catch (...) {
    }
    CloseJournal(false);
    CFile::Abort();
}

std::string CJournaledFile::JournalPath(const std::string& hostPath) { return hostPath + "-journal"; }

BOOL CJournaledFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    const std::string host = DosPathToHost(lpszFileName ? lpszFileName : "");
    if (m_parked) {
        struct stat now {}, held {};
        const bool same = host == m_host && !(nOpenFlags & modeCreate) &&
                          (nOpenFlags & 0x73) == (m_nOpenFlags & 0x73) && ::stat(host.c_str(), &now) == 0 &&
                          fstat(m_hFile, &held) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
        if (same) {
            // The change goes on where the caller left it.
            m_parked = false;
            m_position = 0;
            m_nOpenFlags = nOpenFlags;
            m_strFileName = lpszFileName;
            m_bCloseOnDelete = TRUE;
            return TRUE;
        }
        ParkedClose();
    }
    if (host != m_host) {
        m_active = false;
        m_view = false;
        m_overlay.Clear();
    }
    if (!CFile::Open(lpszFileName, nOpenFlags, pError))
        return FALSE;
    m_host = host;
    try {
        RecoverJournal((nOpenFlags & modeCreate) != 0);
    } catch (CException* e) {
        if (pError && e->IsKindOf(RUNTIME_CLASS(CFileException))) {
            pError->m_cause = static_cast<CFileException*>(e)->m_cause;
            pError->m_lOsError = static_cast<CFileException*>(e)->m_lOsError;
            pError->m_strFileName = lpszFileName;
        }
        e->Delete();
        CFile::Abort();
        return FALSE;
    }
    if (m_active) {
        // Opened again while journaling: the next change starts from the file as it stands.
        m_position = 0;
        Reset(PhysicalLength(m_hFile));
    }
    return TRUE;
}

void CJournaledFile::Reset(uint64_t length)
{
    m_oldLength = m_physical = m_length = length;
    m_zeroFrom = m_zeroJournaled = kNone;
    m_changed = false;
    m_spillAt = s_memoryBudget;
}

void CJournaledFile::RecoverJournal(bool creating)
{
    const std::string path = JournalPath(m_host);
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return;  // none (or none this program may read)
    // Its writer holds it locked while the change goes on.
    const int locked = LockByte(fd, writable ? F_WRLCK : F_RDLCK);
    if (locked != 0 && IsLockConflict(locked)) {
        ::close(fd);
        return;
    }
    const bool fileWritable = (fcntl(m_hFile, F_GETFL) & O_ACCMODE) != O_RDONLY;
    uint32_t oldLength = 0;
    std::vector<Record> records;
    const bool valid = ReadJournal(fd, &oldLength, &records);
    if (creating || !valid) {
        // The file is made anew; or the journal's header never reached the disk, so that the
        // file was not touched.
        if (writable && fileWritable)
            ::unlink(path.c_str());
        ::close(fd);
        return;
    }
    if (writable && fileWritable) {
        m_journal = fd;
        m_oldLength = oldLength;
        if (!RollBack()) {
            CloseJournal(false);
            CFileException::ThrowErrno(EIO, m_host.c_str());
        }
        return;
    }
    // Read-only: the file reads as the journal says it was.
    ::close(fd);
    m_view = true;
    m_viewLength = oldLength;
    m_overlay.Clear();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        m_overlay.Put(it->offset, it->bytes.data(), static_cast<uint32_t>(it->bytes.size()));
    m_position = 0;
}

bool CJournaledFile::ReadJournal(int fd, uint32_t* oldLength, std::vector<Record>* records) const
{
    uint8_t header[kHeaderSize];
    size_t got = 0;
    if (!ReadAll(fd, 0, header, kHeaderSize, &got) || got != kHeaderSize ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return false;
    const uint32_t salt = GetLE32(header + 8);
    *oldLength = GetLE32(header + 12);
    if (GetLE32(header + 16) != Checksum(salt, *oldLength, 0, header, 16))
        return false;
    uint64_t at = kHeaderSize;
    uint64_t recordsEnd = 0;
    for (;;) {
        uint8_t head[kRecordHeader];
        if (!ReadAll(fd, at, head, kRecordHeader, &got) || got != kRecordHeader)
            break;
        const uint32_t offset = GetLE32(head);
        const uint32_t length = GetLE32(head + 4);
        if (length == 0 || length > kSpan || uint64_t{offset} + length > *oldLength)
            break;
        Record record{offset, std::vector<uint8_t>(length)};
        if (!ReadAll(fd, at + kRecordHeader, record.bytes.data(), length, &got) || got != length ||
            GetLE32(head + 8) != Checksum(salt, offset, length, record.bytes.data(), length))
            break;
        recordsEnd = std::max<uint64_t>(recordsEnd, uint64_t{offset} + length);
        records->push_back(std::move(record));
        at += kRecordHeader + length;
    }
    // The file is never longer than when the change began, save for the bytes it gained; it is
    // shorter only where the journal holds what it lost. A journal that says otherwise is not this
    // file's, and is not followed.
    return *oldLength <= std::max(PhysicalLength(m_hFile), recordsEnd);
}

void CJournaledFile::Begin()
{
    if (!s_enabled || m_active)
        return;
    CheckOpen();
    if (m_view)
        return;  // read-only as the journal said: nothing to change
    const off_t here = lseek(m_hFile, 0, SEEK_CUR);
    m_position = here > 0 ? static_cast<uint64_t>(here) : 0;
    Reset(PhysicalLength(m_hFile));
    m_active = true;
}

void CJournaledFile::CheckReadable() const
{
    CheckOpen();
    if ((m_nOpenFlags & 3) == modeWrite)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
}

void CJournaledFile::CheckWritable() const
{
    CheckOpen();
    if ((m_nOpenFlags & 3) == modeRead || m_view)
        AfxThrowFileException(CFileException::accessDenied, DOSERR_ACCESS_DENIED, m_strFileName);
}

size_t CJournaledFile::ReadPhysical(uint64_t position, uint8_t* buffer, size_t count) const
{
    size_t got = 0;
    if (!ReadAll(m_hFile, position, buffer, count, &got))
        ThrowErrno(errno);
    return got;
}

void CJournaledFile::WritePhysical(uint64_t position, const uint8_t* buffer, size_t count)
{
    if (const int err = WriteAll(m_hFile, position, buffer, count)) {
        m_physical = PhysicalLength(m_hFile);
        ThrowWriteErrno(err);
    }
    m_physical = std::max(m_physical, position + count);
}

void CJournaledFile::TruncatePhysical(uint64_t length)
{
    DiskStep();
    if (ftruncate(m_hFile, static_cast<off_t>(length)) != 0) {
        const int err = errno;
        m_physical = PhysicalLength(m_hFile);
        ThrowWriteErrno(err);
    }
    m_physical = length;
}

void CJournaledFile::SyncFile(int fd, bool dataOnly) const
{
    if (!s_sync)
        return;
    DiskStep();
    if ((dataOnly ? fdatasync(fd) : fsync(fd)) != 0 && errno != EINVAL && errno != EROFS)
        ThrowWriteErrno(errno);
}

void CJournaledFile::SyncDirectory() const
{
    if (!s_sync)
        return;
    const size_t slash = m_host.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : m_host.substr(0, slash);
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

UINT CJournaledFile::Read(void* lpBuf, UINT nCount)
{
    if (!m_active && !m_view)
        return CFile::Read(lpBuf, nCount);
    CheckReadable();
    const uint64_t length = m_view ? m_viewLength : m_length;
    if (nCount == 0 || m_position >= length)
        return 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(nCount, length - m_position));
    ReadLogical(m_position, static_cast<uint8_t*>(lpBuf), count);
    m_position += count;
    return static_cast<UINT>(count);
}

void CJournaledFile::ReadLogical(uint64_t position, uint8_t* buffer, size_t count) const
{
    // The file's own bytes below a cut; zeros after it and past the file's end (a view's file may
    // be shorter than it reads); then what the overlay holds.
    const uint64_t fileEnd = std::min(m_zeroFrom, m_view ? uint64_t{m_viewLength} : m_physical);
    size_t got = 0;
    if (position < fileEnd)
        got = ReadPhysical(position, buffer, static_cast<size_t>(std::min<uint64_t>(count, fileEnd - position)));
    std::memset(buffer + got, 0, count - got);
    m_overlay.Patch(static_cast<uint32_t>(position), buffer, static_cast<uint32_t>(count));
}

void CJournaledFile::Write(const void* lpBuf, UINT nCount)
{
    if (!m_active) {
        if (m_view)
            return CheckWritable();
        DiskStep();
        return CFile::Write(lpBuf, nCount);
    }
    CheckWritable();
    if (nCount == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(lpBuf);
    const uint64_t position = m_position, end = position + nCount;
    if (end > 0xFFFFFFFFull)
        ThrowWriteErrno(EFBIG);
    // Every change waits in memory, so that no write fails for lack of room: a full disk is met
    // by the Flush, which keeps what it could not write for the next one.
    m_overlay.Put(static_cast<uint32_t>(position), bytes, nCount);
    m_changed = true;
    m_length = std::max(m_length, end);
    m_position = end;
    SpillOverBudget();
}

void CJournaledFile::SpillOverBudget()
{
    if (m_overlay.Bytes() <= m_spillAt)
        return;
    // Too much waits: written under the journal now. Without room it waits on, and the Flush
    // answers for it.
    try {
        Spill();
        m_spillAt = s_memoryBudget;
    } catch (CException* e) {
        e->Delete();
        m_spillAt = 2 * m_overlay.Bytes();
    }
}

void CJournaledFile::WriteRuns(uint64_t base, const uint8_t* buffer, const std::pair<int32_t, int32_t>* runs,
                               size_t count)
{
    CheckWritable();
    if (!m_active)
        AfxThrowFileException(CFileException::generic, DOSERR_INVALID_FUNCTION, m_strFileName);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t position = base + static_cast<uint64_t>(runs[i].first);
        const uint32_t length = static_cast<uint32_t>(runs[i].second - runs[i].first);
        if (position + length > 0xFFFFFFFFull)
            ThrowWriteErrno(EFBIG);
        m_overlay.Put(static_cast<uint32_t>(position), buffer + runs[i].first, length);
        m_length = std::max(m_length, position + length);
    }
    if (count > 0)
        m_changed = true;
    SpillOverBudget();
}

LONG CJournaledFile::Seek(LONG lOff, UINT nFrom)
{
    if (!m_active && !m_view)
        return CFile::Seek(lOff, nFrom);
    CheckOpen();
    const int64_t base = nFrom == begin ? 0 : nFrom == current ? static_cast<int64_t>(m_position)
                       : nFrom == end   ? static_cast<int64_t>(m_view ? m_viewLength : m_length)
                                        : -1;
    if (base < 0 || base + lOff < 0 || base + lOff > 0x7FFFFFFF)
        AfxThrowFileException(CFileException::badSeek, DOSERR_INVALID_FUNCTION, m_strFileName);
    m_position = static_cast<uint64_t>(base + lOff);
    return static_cast<LONG>(m_position);
}

DWORD CJournaledFile::GetPosition() const
{
    if (!m_active && !m_view)
        return CFile::GetPosition();
    CheckOpen();
    return static_cast<DWORD>(m_position);
}

DWORD CJournaledFile::GetLength() const
{
    if (!m_active && !m_view)
        return CFile::GetLength();
    CheckOpen();
    return static_cast<DWORD>(m_view ? m_viewLength : m_length);
}

void CJournaledFile::SetLength(DWORD dwNewLen)
{
    if (!m_active) {
        if (m_view)
            return CheckWritable();
        DiskStep();
        return CFile::SetLength(dwNewLen);
    }
    CheckWritable();
    const uint64_t length = dwNewLen;
    if (length < m_length) {
        // Cut: the file keeps its bytes until the Flush; past the cut they read as zeros when
        // the file grows again.
        m_overlay.DropFrom(static_cast<uint32_t>(length));
        m_zeroFrom = std::min(m_zeroFrom, length);
    }
    if (length != m_length)
        m_changed = true;  // a longer file reads zeros past its old end until the Flush writes them
    m_length = length;
    m_position = length;
}

// ---- the journal ----------------------------------------------------------------------------

void CJournaledFile::EnsureJournal()
{
    if (m_journal >= 0)
        return;
    const std::string path = JournalPath(m_host);
    DiskStep();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        ThrowWriteErrno(errno);
    const int locked = LockByte(fd, F_WRLCK);
    if (locked != 0 && IsLockConflict(locked)) {
        ::unlink(path.c_str());
        ::close(fd);
        AfxThrowFileException(CFileException::sharingViolation, DOSERR_SHARING_VIOLATION, m_strFileName);
    }
    static uint32_t s_counter = 0;
    m_salt = static_cast<uint32_t>(GetTickCount() * 2654435761u) ^ static_cast<uint32_t>(getpid()) ^ ++s_counter;
    m_journal = fd;
    m_changed = true;  // a journal is a change under way, given back unless it is flushed
    // Its header goes to the disk with the first records, under their sync: until that sync the
    // file is not touched, so that a header lost with them leaves nothing to put back.
    m_journalSize = m_journalGood = 0;
    m_journalSynced = false;
    m_journalNamed = false;
    m_journalBuffer.clear();
}

void CJournaledFile::AppendRecord(uint32_t offset, const uint8_t* bytes, uint32_t count)
{
    uint8_t head[kRecordHeader];
    PutLE32(head, offset);
    PutLE32(head + 4, count);
    PutLE32(head + 8, Checksum(m_salt, offset, count, bytes, count));
    m_journalBuffer.insert(m_journalBuffer.end(), head, head + kRecordHeader);
    m_journalBuffer.insert(m_journalBuffer.end(), bytes, bytes + count);
    m_journalSynced = false;
    if (m_journalBuffer.size() >= kJournalBuffer)
        WriteJournalBuffer();
}

void CJournaledFile::WriteJournalBuffer()
{
    if (m_journalGood == 0) {
        // The header first, in the same write as the records that follow it.
        uint8_t header[kHeaderSize] = {};
        std::memcpy(header, kMagic, sizeof kMagic);
        PutLE32(header + 8, m_salt);
        PutLE32(header + 12, static_cast<uint32_t>(m_oldLength));
        PutLE32(header + 16, Checksum(m_salt, static_cast<uint32_t>(m_oldLength), 0, header, 16));
        m_journalBuffer.insert(m_journalBuffer.begin(), header, header + kHeaderSize);
        m_journalSynced = false;
    }
    if (m_journalBuffer.empty())
        return;
    if (const int err = WriteAll(m_journal, m_journalSize, m_journalBuffer.data(), m_journalBuffer.size())) {
        // Only whole records stay: the next try writes them again after the last good one.
        m_journalBuffer.clear();
        if (ftruncate(m_journal, static_cast<off_t>(m_journalGood)) == 0)
            m_journalSize = m_journalGood;
        ThrowWriteErrno(err);
    }
    m_journalSize += m_journalBuffer.size();
    m_journalGood = m_journalSize;
    m_journalBuffer.clear();
}

void CJournaledFile::SyncJournal()
{
    WriteJournalBuffer();
    if (!m_journalSynced) {
        SyncFile(m_journal, true);
        m_journalSynced = true;
    }
    if (!m_journalNamed) {
        // The journal's name must be on the disk before the file changes under it.
        SyncDirectory();
        m_journalNamed = true;
    }
}

void CJournaledFile::CloseJournal(bool remove)
{
    if (m_journal < 0)
        return;
    // Removed before it is closed: closing ends its lock, and a journal without one is put back.
    if (remove) {
        DiskStep();
        ::unlink(JournalPath(m_host).c_str());
    }
    ::close(m_journal);
    m_journal = -1;
    m_journalSize = m_journalGood = 0;
    m_journalSynced = true;
    m_journalBuffer.clear();
}

void CJournaledFile::Spill()
{
    const bool cut = m_zeroFrom != kNone;
    if (m_overlay.Empty() && !cut)
        return;
    EnsureJournal();
    const auto& extents = m_overlay.Extents();
    // The stretches of the file that the overlay's extents lie in, each at most kSpan long, taken
    // a batch at a time: for each, the file's own bytes are read once, the old ones under the
    // extents go into the journal, and once the journal holds the batch's, the stretches with
    // their new bytes are written.
    struct Span {
        uint32_t start, count;
        size_t at;  // in the batch
    };
    std::vector<Span> spans;
    // One for the thread, kept from one Flush to the next and across files: fresh memory would
    // be found and zeroed anew, page by page, for every flush (a Spill calls nothing that spills).
    thread_local std::unique_ptr<uint8_t[]> s_batch;
    if (!s_batch)
        s_batch.reset(new uint8_t[kBatch + kSpan]);
    uint8_t* const batch = s_batch.get();
    size_t batchBytes = 0;
    bool zerosWritten = !cut;
    auto writeBatch = [&] {
        SyncJournal();
        if (!zerosWritten) {
            // Zeros from the cut first (the file's own bytes: no room needed), then the stretches.
            std::vector<uint8_t> zeros(kSpan, 0);
            const uint64_t zeroTo = std::min(m_length, m_physical);
            for (uint64_t at = m_zeroFrom; at < zeroTo; at += kSpan)
                WritePhysical(at, zeros.data(), static_cast<size_t>(std::min<uint64_t>(kSpan, zeroTo - at)));
            zerosWritten = true;
        }
        for (const Span& span : spans)
            WritePhysical(span.start, batch + span.at, span.count);
        spans.clear();
        batchBytes = 0;
    };
    if (cut && m_zeroFrom < std::min(m_zeroJournaled, m_oldLength)) {
        // The old bytes the cut makes zero.
        std::vector<uint8_t> buffer(kSpan);
        const uint64_t to = std::min(m_zeroJournaled, m_oldLength);
        for (uint64_t at = m_zeroFrom; at < to;) {
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kSpan, to - at));
            const size_t got = ReadPhysical(at, buffer.data(), count);
            if (got == 0)
                break;
            AppendRecord(static_cast<uint32_t>(at), buffer.data(), static_cast<uint32_t>(got));
            at += got;
        }
    }
    // Synced, every batch would cost a sync of the journal of its own: the stretches past the
    // first batch are then only journaled on the way, and read again and written after the one
    // sync that covers them all (the page cache makes the second read cheap; the syncs are not).
    std::vector<Span> later;
    thread_local std::unique_ptr<uint8_t[]> s_again;
    // The stretch's bytes as the file has them below the cut, zeros past it; answers how many
    // came from the file.
    auto readSpan = [&](uint32_t start, uint32_t count, uint8_t* bytes) {
        const uint64_t fileEnd = std::min(m_zeroFrom, m_physical);
        const size_t got = start < fileEnd
                               ? ReadPhysical(start, bytes, static_cast<size_t>(std::min<uint64_t>(count, fileEnd - start)))
                               : 0;
        std::memset(bytes + got, 0, count - got);
        return got;
    };
    auto addSpan = [&](uint32_t start, uint32_t count, auto first) {
        const bool keep = !s_sync || (later.empty() && batchBytes < kBatch);
        if (!keep && !s_again)
            s_again.reset(new uint8_t[kSpan]);
        const size_t at = batchBytes;
        uint8_t* bytes = keep ? batch + at : s_again.get();
        if (keep)
            batchBytes += count;
        const size_t got = readSpan(start, count, bytes);
        // The old bytes under the extents (the file's own, before the cut made any zero).
        if (start < m_oldLength) {
            const uint64_t inside = std::min<uint64_t>(uint64_t{start} + count, m_oldLength);
            // The span's bytes as read are the old ones (the overlay goes on them below), save
            // where the cut made them zero: those are read again beside them.
            const uint8_t* old = bytes;
            if (got < inside - start) {
                m_scratch.assign(bytes, bytes + (inside - start));
                const size_t more =
                    ReadPhysical(start + got, m_scratch.data() + got, static_cast<size_t>(inside - start - got));
                std::memset(m_scratch.data() + got + more, 0, inside - start - got - more);
                old = m_scratch.data();
            }
            // One record for each run of adjacent extents.
            uint64_t runFrom = 0, runTo = 0;
            auto flush = [&] {
                if (runFrom < runTo)
                    AppendRecord(static_cast<uint32_t>(runFrom), old + (runFrom - start),
                                 static_cast<uint32_t>(runTo - runFrom));
            };
            for (auto it = first; it != extents.end() && it->first < inside; ++it) {
                const uint64_t from = std::max<uint64_t>(start, it->first);
                const uint64_t to = std::min<uint64_t>(inside, uint64_t{it->first} + it->second.length);
                if (from >= to)
                    continue;
                if (from != runTo) {
                    flush();
                    runFrom = from;
                }
                runTo = to;
            }
            flush();
        }
        if (!keep) {
            later.push_back(Span{start, count, 0});
            return;
        }
        m_overlay.Patch(start, bytes, count);
        spans.push_back(Span{start, count, at});
        if (batchBytes >= kBatch && !s_sync)
            writeBatch();
    };
    for (auto it = extents.begin(); it != extents.end();) {
        const uint32_t start = it->first;
        auto last = it;
        uint64_t end = uint64_t{it->first} + it->second.length;
        while (std::next(last) != extents.end() &&
               uint64_t{std::next(last)->first} + std::next(last)->second.length - start <= kSpan) {
            ++last;
            end = uint64_t{last->first} + last->second.length;
        }
        if (end - start > kSpan) {
            // One extent longer than a span: in pieces.
            for (uint64_t at = start; at < end; at += kSpan)
                addSpan(static_cast<uint32_t>(at), static_cast<uint32_t>(std::min<uint64_t>(kSpan, end - at)), it);
        } else {
            addSpan(start, static_cast<uint32_t>(end - start), it);
        }
        it = std::next(last);
    }
    writeBatch();
    for (const Span& span : later) {
        readSpan(span.start, span.count, s_again.get());
        m_overlay.Patch(span.start, s_again.get(), span.count);
        WritePhysical(span.start, s_again.get(), span.count);
    }
    m_overlay.Clear();
    // The file now holds every byte up to the change's length; what lies past it reads as zeros
    // if the file grows again.
    m_zeroFrom = m_length < m_physical ? m_length : kNone;
}

void CJournaledFile::Commit()
{
    if (!m_changed)
        return;
    Spill();
    if (m_physical != m_length) {
        EnsureJournal();  // the old length, for a file that only grew
        SyncJournal();
        TruncatePhysical(m_length);
    }
    SyncFile(m_hFile, true);
    CloseJournal(true);
    Reset(m_physical);
}

bool CJournaledFile::RollBack()
{
    uint32_t oldLength = 0;
    std::vector<Record> records;
    m_journalBuffer.clear();  // records not written name bytes the file never got
    if (!ReadJournal(m_journal, &oldLength, &records))
        oldLength = static_cast<uint32_t>(m_oldLength);
    DiskStep();
    if (ftruncate(m_hFile, oldLength) != 0)
        return false;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        if (WriteAll(m_hFile, it->offset, it->bytes.data(), it->bytes.size()) != 0)
            return false;
    if (s_sync) {
        DiskStep();
        if (fdatasync(m_hFile) != 0 && errno != EINVAL)
            return false;
    }
    m_physical = oldLength;
    CloseJournal(true);
    return true;
}

void CJournaledFile::Discard()
{
    m_overlay.Clear();
    if (m_journal >= 0 && !RollBack())
        CloseJournal(false);  // left for the next open to put back
    Reset(m_physical);
}

void CJournaledFile::Flush()
{
    if (!m_active)
        return m_view ? void() : CFile::Flush();
    CheckOpen();
    Commit();
}

void CJournaledFile::ParkedClose()
{
    if (m_changed)
        Discard();
    m_parked = false;
    CFile::Abort();
}

void CJournaledFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    if (m_active && m_changed) {
        // Held for the change's Flush. The range locks go with the caller's close as they would.
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = AFX_SHARE_LOCK_OFFSET;
        fcntl(m_hFile, F_OFD_SETLK, &fl);
        ForgetLocks();
        m_parked = true;
        return;
    }
    m_parked = false;
    if (m_view) {
        m_view = false;
        m_overlay.Clear();
    }
    CFile::Close();
}

void CJournaledFile::Abort()
{
    try {
        if (m_changed)
            Discard();
    } catch (...) {
    }
    m_parked = false;
    m_view = false;
    m_overlay.Clear();
    CFile::Abort();
}
