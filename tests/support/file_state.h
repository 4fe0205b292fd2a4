// What the system says about a file that a save wrote: its text, its folder's names, its
// permission bits and owner, and whether its bytes are still only in memory (pages written
// but not yet on the disk, as the kernel's page cache reports them through cachestat).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace filestate {

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Put(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline std::optional<std::pair<uid_t, gid_t>> Owner(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_uid, st.st_gid);
}

// Pages of the file not yet written to the disk (dirty or under writeback); nullopt where the
// kernel cannot tell (no cachestat) or the file system keeps no disk (tmpfs: every page stays
// "dirty"), which a test then skips.
inline std::optional<uint64_t> UnwrittenPages(const std::string& path)
{
#ifndef __NR_cachestat
#if defined(__x86_64__) || defined(__aarch64__)
    constexpr long kCachestat = 451;
#else
    constexpr long kCachestat = -1;
#endif
#else
    constexpr long kCachestat = __NR_cachestat;
#endif
    struct Range {
        uint64_t offset, length;
    };
    struct Stat {
        uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    };
    if (kCachestat < 0)
        return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Range whole{0, 0};
    Stat st{};
    long result = ::syscall(kCachestat, fd, &whole, &st, 0);
    std::optional<uint64_t> pages;
    if (result == 0) {
        // A file system without a disk keeps its pages dirty after a sync: no answer there.
        if (::fsync(fd) == 0 && st.dirty + st.writeback > 0) {
            Stat after{};
            if (::syscall(kCachestat, fd, &whole, &after, 0) == 0 && after.dirty + after.writeback > 0) {
                ::close(fd);
                return std::nullopt;
            }
        }
        pages = st.dirty + st.writeback;
    }
    ::close(fd);
    return pages;
}

}  // namespace filestate
