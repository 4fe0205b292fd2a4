/*
 * Answers a program's questions about its system from constants, apart from two pieces of kept
 * state. The error mode is a single atomic, while the logon-name override sits behind a mutex that
 * both its setter and the name query take. The query prefers the override and otherwise asks the
 * password database.
 */
#include "platform/kernel/system.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace {

std::atomic<UINT> g_errorMode{0};
std::mutex g_userMutex;
std::optional<std::string> g_userOverride;

}  // namespace

DWORD GetVersion()
{
    constexpr WORD windows = MAKEWORD(3, 10);  // major in the low byte
    constexpr WORD dos = MAKEWORD(22, 6);      // major in the high byte
    // Comes to 0x06160A03.
    return MAKELONG(windows, dos);
}

DWORD GetWinFlags() { return WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87 | WF_PAGING; }

UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

UINT SetHandleCount(UINT count) { return count; }

UINT WNetGetUser(LPSTR buffer, UINT* size)
{
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_userMutex);
        if (g_userOverride) {
            name = *g_userOverride;
        } else {
            struct passwd entry {};
            struct passwd* found = nullptr;
            char scratch[1024];
            // A failed lookup leaves the name empty, which ends below as WN_NOT_SUPPORTED.
            if (getpwuid_r(getuid(), &entry, scratch, sizeof scratch, &found) == 0 && found && found->pw_name)
                name = found->pw_name;
        }
    }
    if (name.empty())
        return WN_NOT_SUPPORTED;
    // The closing zero counts: "ann" needs 4 bytes, so a size of 3 is refused and becomes 4.
    if (!size || !buffer || name.size() + 1 > *size) {
        if (size)
            *size = static_cast<UINT>(name.size() + 1);
        return WN_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return WN_SUCCESS;
}

void SetNetworkUserOverride(const char* name)
{
    std::lock_guard<std::mutex> lock(g_userMutex);
    if (name)
        g_userOverride = name;
    else
        g_userOverride.reset();
}
