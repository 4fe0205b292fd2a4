#include "platform/kernel/debugtrace.h"

#include "platform/base/format.h"
#include "platform/kernel/debug.h"

#include <atomic>
#include <cstdarg>

namespace {

constexpr size_t kTraceBufferSize = 256;
std::atomic<INT16> g_traceSwitch{0};  // set by the program, read by every thread that traces

}  // namespace

int DebugTrace(LPCSTR format, ...)
{
    if (g_traceSwitch == 0 || !format)
        return 0;
    char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    // Traces carry whole file references, far longer than the buffer: cut, never overrun.
    wvsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugString(buffer);
    return 0;
}

void SetDebugTraceSwitch(INT16 value) { g_traceSwitch = value; }

INT16 GetDebugTraceSwitch() { return g_traceSwitch; }
