// Threads: the kernel may be called from any thread; each facility guards its own state.
// Answers about the system: the layer answers as Windows 3.10 in enhanced 386 mode on
// DOS 6.22, not NT, so every caller takes its 3.1 road.
#pragma once

#include "platform/base/windef.h"

// Low word: major version (3) in the low byte, minor (10) in the high byte; high word:
// DOS major (6) in the high byte, minor (22) in the low byte.
DWORD GetVersion();

constexpr DWORD WF_PMODE = 0x0001;
constexpr DWORD WF_CPU286 = 0x0002;
constexpr DWORD WF_CPU386 = 0x0004;
constexpr DWORD WF_CPU486 = 0x0008;
constexpr DWORD WF_STANDARD = 0x0010;
constexpr DWORD WF_WIN286 = 0x0010;
constexpr DWORD WF_ENHANCED = 0x0020;
constexpr DWORD WF_WIN386 = 0x0020;
constexpr DWORD WF_CPU086 = 0x0040;
constexpr DWORD WF_CPU186 = 0x0080;
constexpr DWORD WF_LARGEFRAME = 0x0100;
constexpr DWORD WF_SMALLFRAME = 0x0200;
constexpr DWORD WF_80x87 = 0x0400;
constexpr DWORD WF_PAGING = 0x0800;
constexpr DWORD WF_WINNT = 0x4000;
// Protected, enhanced mode on a 486 with a coprocessor and paging; never WF_WINNT.
DWORD GetWinFlags();

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
// Keeps the mode and answers the previous one; nothing else changes (the host never shows
// critical-error boxes).
UINT SetErrorMode(UINT mode);
// Answers the count asked for; descriptors are not limited.
UINT SetHandleCount(UINT count);

// The network logon name: the login name of the account running the program. WN_SUCCESS
// (0) with the name, WN_MORE_DATA (3) when it does not fit `*size` bytes (the size needed
// is stored), WN_NOT_SUPPORTED (1) when the account has no name.
constexpr UINT WN_SUCCESS = 0;
constexpr UINT WN_NOT_SUPPORTED = 1;
constexpr UINT WN_MORE_DATA = 3;
UINT WNetGetUser(LPSTR buffer, UINT* size);
// Test hook: a logon name to answer instead of the account's ("" = none); null goes back
// to the account's name.
void SetNetworkUserOverride(const char* name);
