// File operations over the drive table: errors, attributes, rename and delete, directory
// search, free space and temporary names.
#include "platform/kernel/dosfs.h"
#include "platform/kernel/dosfs_internal.h"

#include "platform/base/cp1252.h"
#include "platform/kernel/failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The result list of one search, filled completely by DosFindFirst and then only read. next is the
// index of the entry DosFindNext hands out; the search is over when it reaches entries.size().
struct DosFindState {
    std::vector<DosFindData> entries;
    size_t next = 0;
};

namespace {

std::string ParentOf(const std::string& hostPath)
{
    size_t slash = hostPath.find_last_of('/');
    // A bare name has the current directory as its parent; "/tmp" has "/", which the plain substr
    // would turn into an empty string.
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool IsDirectory(const std::string& hostPath)
{
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

WORD ErrorFor(const std::string& hostPath, int err) { return DosErrorForHostPath(err, hostPath); }

// Only one class of permission bits counts, the first that fits: owner, then group, then others. A
// file of ours with mode 0577 is therefore read-only, although others may write to it.
bool OwnerCannotWrite(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return !(st.st_mode & S_IWUSR);
    if (st.st_gid == ::getegid())
        return !(st.st_mode & S_IWGRP);
    return !(st.st_mode & S_IWOTH);
}

// Builds the DOS attribute byte from the host file; 0 means that the entry could not be examined.
// Type and write permission come from the target of a link, the hidden bit from the leading dot of
// the name passed in.
BYTE AttributesOf(const std::string& hostPath, std::string_view name)
{
    struct stat lst {};
    if (::lstat(hostPath.c_str(), &lst) != 0)
        return 0;
    BYTE attr = 0;
    struct stat st = lst;
    bool link = S_ISLNK(lst.st_mode);
    if (link && ::stat(hostPath.c_str(), &st) != 0)
        return _A_SYSTEM;  // a dangling link
    // A link to a directory also gets _A_SYSTEM, so MatchesMask hides it from searches that ask
    // for plain directories only.
    if (S_ISDIR(st.st_mode))
        attr |= link ? (_A_SUBDIR | _A_SYSTEM) : _A_SUBDIR;
    else if (S_ISREG(st.st_mode))
        attr |= _A_ARCH;
    else
        attr |= _A_SYSTEM;
    if (S_ISREG(st.st_mode) && OwnerCannotWrite(st))
        attr |= _A_RDONLY;
    // The length test keeps "." from counting as hidden, and ".." is excluded by name.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attr |= _A_HIDDEN;
    return attr;
}

std::string LastComponent(const std::string& hostPath)
{
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// Packs local time into the two DOS words: hours from bit 11, minutes from bit 5, seconds halved.
// 13:45:30 gives 26624 + 1440 + 15 = 28079. Years before 1980 are raised to 1980, because the year
// field counts from there and cannot be negative.
void DosTime(time_t t, WORD& time, WORD& date)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    int year = std::max(tm.tm_year + 1900, 1980);
    time = static_cast<WORD>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<WORD>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// '?' matches one character, or none at the end of the name or before a dot (as the old
// 8.3 matching let "A?.TXT" find "A.TXT"); '*' matches any run.
bool Glob(std::string_view p, std::string_view n)
{
    if (p.empty())
        return n.empty();
    if (p[0] == '*') {
        // Tries every length for the run, from nothing up to the whole rest of the name, hence the
        // <= in the loop.
        for (size_t i = 0; i <= n.size(); ++i)
            if (Glob(p.substr(1), n.substr(i)))
                return true;
        return false;
    }
    if (p[0] == '?') {
        // Taking a character is tried first; only if the rest then fails to match does '?' stand
        // for nothing. It never takes a dot.
        if (!n.empty() && n[0] != '.' && Glob(p.substr(1), n.substr(1)))
            return true;
        return (n.empty() || n[0] == '.') && Glob(p.substr(1), n);
    }
    return !n.empty() && AnsiUpperChar(p[0]) == AnsiUpperChar(n[0]) && Glob(p.substr(1), n.substr(1));
}

bool MatchesMask(BYTE attr, WORD mask)
{
    // Directory, hidden and system entries are found only if the mask asks for each of these bits
    // they carry; read-only and archive never exclude an entry. A hidden directory with mask
    // _A_SUBDIR leaves _A_HIDDEN over and is skipped.
    const BYTE needsBit = attr & (_A_SUBDIR | _A_HIDDEN | _A_SYSTEM);
    return (needsBit & ~mask) == 0;
}

// Gives a label the look of an 8.3 name, with a dot after the eighth character: "BACKUPDISK1"
// becomes "BACKUPDI.SK1".
std::string VolumeEntryName(const std::string& label)
{
    if (label.size() <= 8)
        return label;
    return label.substr(0, 8) + "." + label.substr(8);
}

std::mutex g_randomMutex;

std::string RandomSuffix()
{
    // The shift binds tighter than the XOR, so the process id goes into the upper half of the seed
    // and the random device's value into the lower. The generator is shared by all threads, so
    // draws are made under g_randomMutex.
    static std::mt19937_64 rng(std::random_device{}() ^ static_cast<uint64_t>(::getpid()) << 32);
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::lock_guard lock(g_randomMutex);
    std::string s;
    for (int i = 0; i < 6; ++i)
        s.push_back(digits[rng() % 36]);
    return s;
}

std::string TempCandidate(std::string_view directory, std::string_view prefix)
{
    std::string dir = directory.empty() ? GetDefaultTempDirectory() : std::string(directory);
    // The separator follows the style of the directory: '/' for a host path, '\\' otherwise. After
    // a colon none is added, so "C:" and prefix "TMP" give "C:TMP" plus six characters.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')
        dir += dir[0] == '/' ? '/' : '\\';
    return dir + std::string(prefix) + RandomSuffix();
}

bool TempDirectoryExists(std::string_view directory)
{
    std::string dir = directory.empty() ? GetDefaultTempDirectory() : std::string(directory);
    return IsDirectory(DosPathToHost(dir));
}

}  // namespace

// Without a path ENOENT can only mean a missing file; callers that know the path use
// DosErrorForHostPath, which can also report a missing directory. Codes not listed become
// DOSERR_GENERAL_FAILURE.
WORD DosErrorFromErrno(int err)
{
    switch (err) {
    case 0: return DOSERR_NONE;
    case ENOENT: return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY: return DOSERR_ACCESS_DENIED;
    case EBADF: return DOSERR_INVALID_HANDLE;
    case ENOMEM: return DOSERR_NOT_ENOUGH_MEMORY;
    case ENODEV:
    case ENXIO: return DOSERR_INVALID_DRIVE;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    case ENOMEDIUM: return DOSERR_NOT_READY;
    case EBUSY:
    case ETXTBSY: return DOSERR_SHARING_VIOLATION;
    case EAGAIN: return DOSERR_LOCK_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DOSERR_DISK_FULL;
    case EEXIST: return DOSERR_FILE_EXISTS;
    default: return DOSERR_GENERAL_FAILURE;
    }
}

// ENOENT covers two DOS errors, so the parent is looked up: if it is a directory only the file is
// missing, otherwise the path is. This makes a new file system call, so errno must be passed in by
// value beforehand.
WORD DosErrorForHostPath(int err, const std::string& hostPath)
{
    if (err == ENOENT)
        return IsDirectory(ParentOf(hostPath)) ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
    return DosErrorFromErrno(err);
}

// ---- attributes, status ------------------------------------------------------------------

WORD _dos_getfileattr(LPCSTR path, WORD* attributes)
{
    std::string host = path ? DosPathToHost(path) : std::string();
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    struct stat st {};
    // lstat lets a dangling link be found here; AttributesOf then reports it as _A_SYSTEM.
    if (::lstat(host.c_str(), &st) != 0)
        return ErrorFor(host, errno);
    if (attributes)
        *attributes = AttributesOf(host, LastComponent(host));
    return DOSERR_NONE;
}

// Only _A_RDONLY has an effect on the host file; the other attribute bits are accepted and
// ignored.
WORD _dos_setfileattr(LPCSTR path, WORD attributes)
{
    std::string host = path ? DosPathToHost(path) : std::string();
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0)
        return ErrorFor(host, errno);
    mode_t mode = st.st_mode & 07777;
    if (attributes & _A_RDONLY) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if (!(mode & S_IWUSR)) {
        // The umask can only be read by setting it, so it is set to 0 and put straight back. With
        // umask 022 a file of mode 0444 gets 0200 added and becomes 0644. A file its owner can
        // already write keeps its mode.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode |= (S_IWUSR | S_IWGRP | S_IWOTH) & ~mask;
    }
    if (::chmod(host.c_str(), mode) != 0)
        return DosErrorFromErrno(errno);
    return DOSERR_NONE;
}

WORD DosGetFileStatus(std::string_view path, DosFileStatus& status)
{
    std::string host = DosPathToHost(path);
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    struct stat st {};
    // stat follows links, so size and times are those of the target and a dangling link is an
    // error here, unlike in _dos_getfileattr. On an error status is left as it was.
    if (::stat(host.c_str(), &st) != 0)
        return ErrorFor(host, errno);
    status.attributes = AttributesOf(host, LastComponent(host));
    status.size = static_cast<uint64_t>(st.st_size);
    status.mtime = st.st_mtim.tv_sec;
    status.mtimeNsec = st.st_mtim.tv_nsec;
    status.atime = st.st_atim.tv_sec;
    status.ctime = st.st_ctim.tv_sec;
    return DOSERR_NONE;
}

WORD DosSetFileTimes(std::string_view path, int64_t atime, int64_t mtime)
{
    std::string host = DosPathToHost(path);
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    // The order is fixed by utimensat: access time first, then modification time. Both are set to
    // whole seconds.
    timespec times[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
    if (::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0)
        return ErrorFor(host, errno);
    return DOSERR_NONE;
}

// ---- rename, delete, directories ----------------------------------------------------------

WORD DosRename(std::string_view from, std::string_view to)
{
    std::string a = DosPathToHost(from), b = DosPathToHost(to);
    if (a.empty() || b.empty())
        return DOSERR_PATH_NOT_FOUND;
    if (ShouldFail("rename"))
        return DOSERR_ACCESS_DENIED;
    if (::rename(a.c_str(), b.c_str()) != 0) {
        // errno is saved because the lstat below may overwrite it. That lstat decides which path
        // to blame: if the source exists, an ENOENT must come from the target's directory, and
        // ErrorFor(b) then gives DOSERR_PATH_NOT_FOUND.
        int err = errno;
        struct stat st {};
        return ErrorFor(::lstat(a.c_str(), &st) == 0 ? b : a, err);
    }
    return DOSERR_NONE;
}

WORD DosRemove(std::string_view path)
{
    std::string host = DosPathToHost(path);
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    // Asked before unlink, so a simulated failure leaves the file in place.
    if (ShouldFail("remove"))
        return DOSERR_ACCESS_DENIED;
    if (::unlink(host.c_str()) != 0)
        return ErrorFor(host, errno);
    return DOSERR_NONE;
}

WORD DosMkdir(std::string_view path)
{
    std::string host = DosPathToHost(path);
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    // An existing name is reported as access denied, not as DOSERR_FILE_EXISTS, which the general
    // table would give.
    if (::mkdir(host.c_str(), 0777) != 0)
        return errno == EEXIST ? DOSERR_ACCESS_DENIED : ErrorFor(host, errno);
    return DOSERR_NONE;
}

WORD DosRmdir(std::string_view path)
{
    std::string host = DosPathToHost(path);
    if (host.empty())
        return DOSERR_PATH_NOT_FOUND;
    if (::rmdir(host.c_str()) != 0)
        return ErrorFor(host, errno);
    return DOSERR_NONE;
}

namespace {

// Shared frame of the C runtime style calls: 0 on success, -1 with the reason in errno. A null
// path or one without a host path counts as ENOENT. call is a plain function pointer, so the
// lambdas passed in cannot capture anything.
int RunTime(LPCSTR path, int (*call)(const char*))
{
    std::string host = path ? DosPathToHost(path) : std::string();
    if (host.empty()) {
        errno = ENOENT;
        return -1;
    }
    return call(host.c_str()) == 0 ? 0 : -1;
}

}  // namespace

int _mkdir(LPCSTR path)
{
    return RunTime(path, [](const char* h) { return ::mkdir(h, 0777); });
}

int _rmdir(LPCSTR path)
{
    return RunTime(path, [](const char* h) { return ::rmdir(h); });
}

int _unlink(LPCSTR path)
{
    // The comma expression sets errno and yields -1, so RunTime's caller sees a simulated failure
    // just like a real one.
    return RunTime(path, [](const char* h) { return ShouldFail("remove") ? (errno = EACCES, -1) : ::unlink(h); });
}

int _access(LPCSTR path, int mode)
{
    std::string host = path ? DosPathToHost(path) : std::string();
    // Bit 2 asks for writing and bit 4 for reading, so 6 asks for both; with neither bit set only
    // existence is tested.
    int how = ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
    if (host.empty() || ::access(host.c_str(), how ? how : F_OK) != 0) {
        if (host.empty())
            errno = ENOENT;
        return -1;
    }
    return 0;
}

// ---- directory search -----------------------------------------------------------------------

bool DosWildcardMatch(std::string_view pattern, std::string_view name)
{
    // Answered before Glob, which would demand a real dot for "*.*" and so miss names without an
    // extension.
    if (pattern == "*.*" || pattern == "*")
        return true;
    // A pattern ending in ".*" also finds the name without any extension: "README.*" matches
    // "README". Names with a dot fall through to the last line.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        Glob(pattern.substr(0, pattern.size() - 2), name) && name.find('.') == std::string_view::npos)
        return true;
    // A trailing dot means "no extension": "*." finds "README" but not "README.TXT".
    if (pattern.size() >= 1 && pattern.back() == '.' && pattern != "." && pattern != "..")
        return name.find('.') == std::string_view::npos && Glob(pattern.substr(0, pattern.size() - 1), name);
    return Glob(pattern, name);
}

WORD DosFindFirst(std::string_view pattern, WORD attributeMask, DosFindData& data)
{
    data = DosFindData{};
    size_t cut = pattern.find_last_of("\\/");
    std::string dir, name;
    if (cut != std::string_view::npos) {
        // The separator stays with the directory, so "C:\*.TXT" searches the root "C:\" while
        // "C:*.TXT" is split below into "C:" and "*.TXT".
        dir = pattern.substr(0, cut + 1);
        name = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        dir = pattern.substr(0, 2);
        name = pattern.substr(2);
    } else {
        dir = ".";
        name = pattern;
    }

    // Only a mask of exactly _A_VOLID asks for the label. The answer is a single entry without a
    // state, so a following DosFindNext ends the search at once.
    if (attributeMask == _A_VOLID) {
        char letter = DriveLetterOfPath(pattern);
        std::string label = letter ? GetDriveLabel(letter) : std::string();
        if (label.empty())
            return DOSERR_NO_MORE_FILES;
        DosFindData entry;
        entry.attrib = _A_VOLID;
        entry.name = VolumeEntryName(label);
        data = entry;
        return DOSERR_NONE;
    }

    std::string hostDir = DosPathToHost(dir);
    if (hostDir.empty() || !IsDirectory(hostDir))
        return DOSERR_PATH_NOT_FOUND;
    if (name.empty())
        return DOSERR_NO_MORE_FILES;
    // DOS root directories have no "." and ".." entries, so these are left out below even though
    // the host directory lists them.
    const bool atRoot = IsDriveRootHostPath(hostDir);

    // The whole directory is read now and the result kept, so files created or deleted between
    // calls do not disturb the running search.
    auto state = std::make_shared<DosFindState>();
    if (DIR* d = ::opendir(hostDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string_view raw = e->d_name;
            bool dots = raw == "." || raw == "..";
            if (dots && atRoot)
                continue;
            bool lossless = false;
            std::string entryName = Utf8ToCp1252(raw, '?', &lossless);
            if (!DosWildcardMatch(name, entryName))
                continue;
            std::string host = hostDir == "/" ? "/" + std::string(raw) : hostDir + "/" + std::string(raw);
            BYTE attr = dots ? _A_SUBDIR : AttributesOf(host, raw);
            if (!MatchesMask(attr, attributeMask))
                continue;
            DosFindData entry;
            entry.attrib = attr;
            // True only if the name survived the conversion to code page 1252 unchanged and holds
            // no control character and none of the characters DOS reserves. Otherwise entry.name
            // may show '?' in place of characters that could not be converted.
            entry.exactName =
                lossless && std::none_of(raw.begin(), raw.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr;
                });
            entry.name = std::move(entryName);
            struct stat st {};
            // If stat fails, as for a dangling link, the entry is still listed with its default
            // size and time. A file too large for 32 bits is reported as 0xFFFFFFFF bytes, and
            // anything but a regular file as 0.
            if (::stat(host.c_str(), &st) == 0) {
                entry.size = static_cast<DWORD>(
                    S_ISREG(st.st_mode) ? std::min<uint64_t>(static_cast<uint64_t>(st.st_size), 0xFFFFFFFFu) : 0);
                DosTime(st.st_mtim.tv_sec, entry.wr_time, entry.wr_date);
            }
            state->entries.push_back(std::move(entry));
        }
        ::closedir(d);
    } else {
        return DosErrorFromErrno(errno);
    }
    data.state = state;
    // The first entry is fetched like any other, so an empty list gives DOSERR_NO_MORE_FILES.
    return DosFindNext(data);
}

WORD DosFindNext(DosFindData& data)
{
    // The local pointer keeps the list alive: stored entries have no state of their own, so the
    // assignment below clears data.state, which is then restored. At the end of the list data is
    // not changed.
    std::shared_ptr<DosFindState> state = data.state;
    if (!state || state->next >= state->entries.size())
        return DOSERR_NO_MORE_FILES;
    data = state->entries[state->next++];
    data.state = std::move(state);
    return DOSERR_NONE;
}

// Drops this reference to the list; the list is freed with the last one. Calling it again, or
// after a failed search, does nothing.
void DosFindClose(DosFindData& data) { data.state.reset(); }

// ---- free space --------------------------------------------------------------------------------

WORD _dos_getdiskfree(unsigned drive, DosDiskFree* free)
{
    // Drive 0 is the current drive, 1 is A and 26 is Z; larger numbers are refused below before
    // the letter is used.
    char letter = drive == 0 ? static_cast<char>('A' + _getdrive() - 1) : static_cast<char>('A' + drive - 1);
    if (drive > 26 || !free)
        return DOSERR_INVALID_DRIVE;
    auto m = GetDriveMapping(letter);
    struct statvfs vfs {};
    if (!m || ::statvfs(m->hostRoot.c_str(), &vfs) != 0)
        return DOSERR_INVALID_DRIVE;
    constexpr uint64_t sector = 512;
    // A cluster is the file system's block size, at least one sector and rounded down to whole
    // sectors, so that sectors_per_cluster is exact: 4096 gives 8.
    uint64_t cluster = std::max<uint64_t>(vfs.f_bsize, sector);
    cluster -= cluster % sector;
    auto cut = [](uint64_t v) { return static_cast<DWORD>(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
    free->availBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    free->totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    free->clusterBytes = cluster;
    free->bytes_per_sector = static_cast<DWORD>(sector);
    free->sectors_per_cluster = static_cast<DWORD>(cluster / sector);
    // The byte totals keep all 64 bits, while the cluster counts stop at 0xFFFFFFFF instead of
    // wrapping round.
    free->avail_clusters = cut(free->availBytes / cluster);
    free->total_clusters = cut(free->totalBytes / cluster);
    return DOSERR_NONE;
}

// Works for files that do not exist yet, since the loop climbs to an existing parent. Returns -1
// if the path has no host path or the file system cannot be queried.
int64_t GetPathFreeBytes(std::string_view path)
{
    std::string host = DosPathToHost(path);
    if (host.empty())
        return -1;
    // The deepest part of the path that exists tells the file system.
    while (!host.empty() && ::access(host.c_str(), F_OK) != 0 && host != "/")
        host = ParentOf(host);
    struct statvfs vfs {};
    if (::statvfs(host.c_str(), &vfs) != 0)
        return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize);
}

// ---- temporary names ------------------------------------------------------------------------------

std::string GetDefaultTempDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored, because its meaning would change with the current directory.
    std::string dir = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    return HostPathToDos(dir);
}

std::string MakeUniqueTempName(std::string_view directory, std::string_view prefix)
{
    // Checked first because in a missing directory every lstat fails with ENOENT, and any name
    // would look free.
    if (!TempDirectoryExists(directory))
        return {};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = TempCandidate(directory, prefix);
        struct stat st {};
        // Only ENOENT proves the name free; a dangling link counts as taken. Nothing is created
        // here; use CreateUniqueTempFile to claim a name as well.
        if (::lstat(DosPathToHost(name).c_str(), &st) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

int CreateUniqueTempFile(std::string_view directory, std::string_view prefix, std::string& name)
{
    name.clear();
    if (ShouldFail("tempfile") || !TempDirectoryExists(directory))
        return -1;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = TempCandidate(directory, prefix);
        std::string host = DosPathToHost(candidate);  // finds a name that differs only in case
        // O_EXCL makes checking and creating one step, so two processes cannot get the same file.
        // The caller owns the descriptor and must close it; name is set only on success.
        int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        // Only a name already in use is worth another try; any other error would come back each
        // time.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

std::string CreateUniqueTempFolder(std::string_view directory, std::string_view prefix)
{
    if (ShouldFail("tempfile") || !TempDirectoryExists(directory))
        return {};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = TempCandidate(directory, prefix);
        // mkdir fails on an existing name, so success means the folder is new and belongs to this
        // call. Mode 0700 keeps other users out.
        if (::mkdir(DosPathToHost(candidate).c_str(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

char* _tempnam(LPCSTR directory, LPCSTR prefix)
{
    std::string name = MakeUniqueTempName(directory ? directory : "", prefix ? prefix : "");
    // The copy comes from strdup, so the caller releases it with free.
    return name.empty() ? nullptr : ::strdup(name.c_str());
}

// ---- path splitting -------------------------------------------------------------------------------

namespace {

// max counts the terminator and must be at least 1, or max - 1 would wrap round. Longer text is
// cut, and a null out means the caller does not want that part.
void CopyCut(char* out, std::string_view s, size_t max)
{
    if (!out)
        return;
    size_t n = std::min(s.size(), max - 1);
    if (n)
        std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

}  // namespace

void _splitpath(LPCSTR path, char* drive, char* dir, char* fname, char* ext)
{
    std::string_view p = path ? path : "";
    std::string_view d;
    if (p.size() >= 2 && p[1] == ':') {
        d = p.substr(0, 2);
        p.remove_prefix(2);
    }
    size_t slash = p.find_last_of("\\/");
    std::string_view directory = slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // The dot is searched for in the file part only, so a dot in a directory name is no extension.
    // "C:\DOS\READ.ME.TXT" splits into "C:", "\DOS\", "READ.ME" and ".TXT".
    size_t dot = file.find_last_of('.');
    std::string_view base = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
    CopyCut(drive, d, _MAX_DRIVE);
    CopyCut(dir, directory, _MAX_DIR);
    CopyCut(fname, base, _MAX_FNAME);
    CopyCut(ext, extension, _MAX_EXT);
}

// Joins the parts and supplies missing separators: "C", "\DOS", "A" and "TXT" give "C:\DOS\A.TXT".
// Null or empty parts are left out, and only the first character of drive is used.
void _makepath(char* out, LPCSTR drive, LPCSTR dir, LPCSTR fname, LPCSTR ext)
{
    if (!out)
        return;
    std::string s;
    if (drive && *drive) {
        s.push_back(drive[0]);
        s.push_back(':');
    }
    if (dir && *dir) {
        s += dir;
        if (s.back() != '\\' && s.back() != '/')
            s.push_back('\\');
    }
    if (fname)
        s += fname;
    if (ext && *ext) {
        if (*ext != '.')
            s.push_back('.');
        s += ext;
    }
    // The result is cut to 259 characters plus the terminator, so out must have room for up to
    // 260.
    CopyCut(out, s, 260);
}

// Repeats write until everything is out, since one call may take only a part: if 4096 of 10000
// bytes went, the next call starts at 4096 with 5904 left. Returns 0 or an errno value, not a DOS
// error.
int WriteAllToHost(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is treated as a full disk; otherwise the loop might never
        // end.
        if (n == 0)
            return ENOSPC;
        if (n < 0)
            return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}
