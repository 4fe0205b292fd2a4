// The layer's clock: tick counts, waits, and a manual clock for tests.
//
// Everything of the layer that measures time (timers, carets, double clicks, lock retries)
// reads this clock, so a test that installs a ManualClock decides exactly when time moves.
#pragma once

#include "platform/base/windef.h"

#include <cstdint>

// Milliseconds since an arbitrary start (CLOCK_MONOTONIC), cut to 32 bits (wraps after
// about 49.7 days, as the platform's did).
DWORD GetTickCount();
// The same count without the cut.
uint64_t GetTickCount64();
// Waits ms milliseconds on the clock: a real sleep, or with a manual clock installed an
// instant advance of that clock.
void Sleep(DWORD ms);

// A clock that moves only when told. While one exists it is the layer's clock; its
// destructor puts the real clock back. Not nestable.
class ManualClock {
public:
    explicit ManualClock(uint64_t startMs = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Advance(uint64_t ms);
    void Set(uint64_t ms);
    uint64_t Now() const;
};

// True while a ManualClock is installed.
bool IsManualClockActive();
