// Global and local memory blocks behind 16-bit handles, huge blocks and the heap calls.
//
// A handle names a heap block; GlobalLock answers its address (blocks never move while
// locked; an unlocked block may move on GlobalReAlloc). A failed allocation answers a null
// handle, never an exception. GMEM_DDESHARE and GMEM_SHARE are accepted and ignored.
#pragma once

#include "platform/base/windef.h"

#include <cstddef>

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_NOTIFY = 0x4000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Null when out of memory or out of handles (failure switch "globalalloc"). A size of 0
// gives a valid handle to an empty block.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Resizes the block; with GMEM_ZEROINIT the new bytes are zero. Answers the handle (the
// same one), or null on failure, when the old block stays valid with its contents and
// lock count. GMEM_MODIFY changes nothing but is accepted.
HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD bytes, UINT flags);
// The block's address (the lock count goes up), or null for an invalid handle.
void* GlobalLock(HGLOBAL handle);
// Lowers the lock count; TRUE while the block is still locked.
BOOL GlobalUnlock(HGLOBAL handle);
// Null on success, the handle when it was not valid.
HGLOBAL GlobalFree(HGLOBAL handle);
// The size asked for (0 for an invalid handle).
DWORD GlobalSize(HGLOBAL handle);
// The handle of the block whose address this is (or that holds it); null when none does.
HGLOBAL GlobalHandle(const void* address);
// The lock count in the low byte; GMEM_INVALID_HANDLE for an invalid handle.
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
UINT GlobalFlags(HGLOBAL handle);

// The local heap: the same blocks under their own handle type.
HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalReAlloc(HLOCAL handle, UINT bytes, UINT flags);
void* LocalLock(HLOCAL handle);
BOOL LocalUnlock(HLOCAL handle);
HLOCAL LocalFree(HLOCAL handle);
UINT LocalSize(HLOCAL handle);

// Huge blocks (may exceed 64 KB), zero-filled; null when out of memory. Freeing null does
// nothing.
void* HugeAlloc(DWORD bytes);
void HugeFree(void* block);
// Overlap-safe copy of any length.
void hmemcpy(void* destination, const void* source, long count);
// Gives free heap memory back to the system; 0.
int _heapmin();
// The local heap check: always _HEAPOK (the host heap is checked by its own tools).
constexpr int _HEAPEMPTY = -1;
constexpr int _HEAPOK = -2;
constexpr int _HEAPBADBEGIN = -3;
constexpr int _HEAPBADNODE = -4;
int _heapchk();

// Test hooks: the number of live global and local blocks (to find leaks of handles).
size_t GlobalBlockCount();
