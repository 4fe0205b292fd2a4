/*
 * Serves time from one atomic that holds either the manual time or a sentinel meaning the
 * monotonic clock is in charge. Tick reads and sleeps look at it on entry to choose their clock,
 * and ManualClock only writes it.
 */
#include "platform/kernel/ticks.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

// The manual clock's time; kNoManualClock while the real clock runs.
constexpr uint64_t kNoManualClock = ~uint64_t(0);
std::atomic<uint64_t> g_manualNow{kNoManualClock};

uint64_t RealNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

uint64_t GetTickCount64()
{
    // Loaded once, so the value tested is the value returned.
    uint64_t manual = g_manualNow.load();
    return manual != kNoManualClock ? manual : RealNow();
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD ms)
{
    uint64_t manual = g_manualNow.load();
    if (manual != kNoManualClock) {
        g_manualNow.fetch_add(ms);
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left into ts, so the loop waits only for the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

ManualClock::ManualClock(uint64_t startMs) { g_manualNow.store(startMs); }

ManualClock::~ManualClock() { g_manualNow.store(kNoManualClock); }

void ManualClock::Advance(uint64_t ms) { g_manualNow.fetch_add(ms); }

void ManualClock::Set(uint64_t ms) { g_manualNow.store(ms); }

uint64_t ManualClock::Now() const { return g_manualNow.load(); }

bool IsManualClockActive() { return g_manualNow.load() != kNoManualClock; }
