// A memory limit for a process that reads damaged bytes, in the manner of libFuzzer's
// -rss_limit_mb: one allocation larger than the limit, or a resident size above it, ends the
// process at once with a report (exit code kOutOfMemoryExit), so that running out of memory
// fails a run as a crash does.
//
// Allocations are watched through the sanitizers' malloc hooks, which the runtimes of g++
// and clang both offer; builds without sanitizers watch the resident size only. An
// address-space limit (RLIMIT_AS) would not serve: AddressSanitizer reserves terabytes of
// address space for its shadow memory, and without it a refused allocation is an answer the
// code may take quietly, not a failure.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define ORV_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORV_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef ORV_ALLOCATION_HOOKS
// The sanitizer runtimes' own call (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace orvtest {

inline constexpr int kOutOfMemoryExit = 4;

namespace memorylimit {

inline std::atomic<size_t> g_limit{0};     // one allocation
inline std::atomic<size_t> g_resident{0};  // the process
inline const char* g_label = "";

// Writes without allocating: called from inside the allocator.
inline void Report(const char* what, size_t bytes)
{
    char line[160];
    const size_t limit = std::strcmp(what, "an allocation of") == 0 ? g_limit.load() : g_resident.load();
    const int n = std::snprintf(line, sizeof line, "out-of-memory (%s %zu bytes, the limit is %zu MB) in ", what, bytes,
                                limit >> 20);
    ssize_t ignored = ::write(2, line, size_t(n > 0 ? n : 0));
    ignored = ::write(2, g_label, std::strlen(g_label));
    ignored = ::write(2, "\n", 1);
    (void)ignored;
    ::_exit(kOutOfMemoryExit);
}

inline size_t ResidentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%lu %lu", &pages, &resident);
    std::fclose(f);
    return got == 2 ? size_t(resident) * size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

#ifdef ORV_ALLOCATION_HOOKS
inline void OnMalloc(const volatile void*, size_t size)
{
    const size_t limit = g_limit.load(std::memory_order_relaxed);
    if (limit && size > limit)
        Report("an allocation of", size);
}
inline void OnFree(const volatile void*) {}
#endif

}  // namespace memorylimit

// The process's resident size now, in megabytes.
inline size_t ResidentMegabytes() { return memorylimit::ResidentBytes() >> 20; }

// Sets the limits for the rest of the process (0 lifts one): of one allocation, and of the
// resident size (by default the same). The label names what runs, for the report (the
// string must outlive the limit).
inline void LimitMemory(size_t megabytes, const char* label = "", size_t residentMegabytes = 0)
{
    memorylimit::g_label = label;
    memorylimit::g_limit = megabytes << 20;
    memorylimit::g_resident = (residentMegabytes ? residentMegabytes : megabytes) << 20;
    static const bool watching = [] {
#ifdef ORV_ALLOCATION_HOOKS
        __sanitizer_install_malloc_and_free_hooks(&memorylimit::OnMalloc, &memorylimit::OnFree);
#endif
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const size_t limit = memorylimit::g_resident.load();
                if (const size_t resident = memorylimit::ResidentBytes(); limit && resident > limit)
                    memorylimit::Report("a resident size of", resident);
            }
        }).detach();
        return true;
    }();
    (void)watching;
}

// Whether single allocations are watched in this build.
inline constexpr bool WatchesAllocations()
{
#ifdef ORV_ALLOCATION_HOOKS
    return true;
#else
    return false;
#endif
}

}  // namespace orvtest
