#include "platform/kernel/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>

namespace {

constexpr char kMark[] = ".~";
constexpr size_t kRandomLength = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string FolderOf(const std::string& path)
{
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path)
{
    size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Letters no other program can guess: from the system's random source.
std::string RandomLetters()
{
    unsigned char bytes[kRandomLength];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    std::string s;
    for (unsigned char b : bytes)
        s.push_back(kLetters[b % (sizeof kLetters - 1)]);
    return s;
}

bool IsHelperOf(const std::string& entry, const std::string& targetName)
{
    const size_t head = targetName.size() + sizeof kMark - 1;
    if (entry.size() != head + kRandomLength || entry.compare(0, targetName.size(), targetName) != 0 ||
        entry.compare(targetName.size(), sizeof kMark - 1, kMark) != 0)
        return false;
    for (size_t i = head; i < entry.size(); ++i)
        if (std::strchr(kLetters, entry[i]) == nullptr)
            return false;
    return true;
}

// The permission bits a newly created file gets: 0666 without the process's mask, read where
// the system shows it (asking umask would change it for a moment under other threads).
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

int LockHelper(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        // A file system without locks: the helper stands unlocked, and a later open may take
        // it for a killed writer's only while this writer has not renamed it yet.
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL ? 0 : errno;
    }
}

}  // namespace

std::string FollowFileLinks(std::string_view hostPath)
{
    std::string path(hostPath);
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char buffer[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
        if (n <= 0)
            return path;
        std::string target(buffer, static_cast<size_t>(n));
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path;
}

CReplacementFile::~CReplacementFile() { Abandon(); }

int CReplacementFile::Begin(std::string_view hostPath)
{
    Abandon();
    m_target = FollowFileLinks(hostPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string helper = m_target + kMark + RandomLetters();
        int fd = ::open(helper.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (int error = LockHelper(fd)) {
            ::close(fd);
            ::unlink(helper.c_str());
            return error;
        }
        // Another program's open may have taken the fresh, not yet locked helper for a
        // leftover and removed it: then a new one.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_helper = std::move(helper);
        return 0;
    }
    return EEXIST;
}

int CReplacementFile::Commit(bool sync)
{
    if (m_fd < 0)
        return EBADF;
    struct stat old {};
    if (::stat(m_target.c_str(), &old) == 0) {
        // The owner first: a change of owner may clear the set-id bits the mode then restores.
        // Where the system allows no other owner, the group at least; failing that too, the
        // file is the saver's own from now on.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            int changed = ::fchown(m_fd, old.st_uid, old.st_gid);
            if (changed != 0)
                changed = ::fchown(m_fd, static_cast<uid_t>(-1), old.st_gid);
            static_cast<void>(changed);
        }
        ::fchmod(m_fd, old.st_mode & 07777);
    } else {
        ::fchmod(m_fd, NewFileMode());
    }
    int error = 0;
    if (sync && ::fsync(m_fd) != 0)
        error = errno;
    if (error == 0 && ::rename(m_helper.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Abandon();
        return error;
    }
    // Closed only once renamed, so that the helper is locked for as long as it has its name.
    ::close(m_fd);
    m_fd = -1;
    m_helper.clear();
    if (sync) {
        int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
}

void CReplacementFile::Abandon()
{
    if (m_fd < 0)
        return;
    ::unlink(m_helper.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_helper.clear();
}

int RemoveAbandonedReplacements(std::string_view hostPath)
{
    const std::string target = FollowFileLinks(hostPath);
    const std::string folder = FolderOf(target), name = NameOf(target);
    if (name.empty())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir)) {
        if (!IsHelperOf(e->d_name, name))
            continue;
        std::string path = folder + "/" + e->d_name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        // A writer that still holds its helper keeps it; another user's is not ours to remove.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}
