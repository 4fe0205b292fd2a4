#include "platform/kernel/system.h"

#include <atomic>

namespace {

std::atomic<UINT> g_errorMode{0};

}  // namespace

DWORD GetVersion()
{
    constexpr WORD windows = MAKEWORD(3, 10);  // major in the low byte
    constexpr WORD dos = MAKEWORD(22, 6);      // major in the high byte
    return MAKELONG(windows, dos);
}

DWORD GetWinFlags() { return WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87 | WF_PAGING; }

UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

UINT SetHandleCount(UINT count) { return count; }
