/*
 * Serves the global and local calls from one table of malloc blocks, indexed by 16-bit handle. The
 * exported functions unwrap the handle type and pass to the shared helpers, which hold the table's
 * mutex for the whole operation. A second map, ordered by address, leads from a pointer back to
 * its handle and must change together with the block's data pointer. Huge blocks bypass the table,
 * so they have no handle and are not counted as live.
 */
#include "platform/kernel/memory.h"
#include "platform/kernel/failure.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Far above anything the system asks for; keeps a runaway size from exhausting the host.
constexpr DWORD kMaxBlock = 0x40000000;

struct Block {
    BYTE* data = nullptr;
    DWORD size = 0;  // as asked
    UINT lockCount = 0;
    bool used = false;
};

// Handle value n names blocks[n]; 0 is never used.
struct HandleTable {
    std::mutex mutex;
    std::vector<Block> blocks = std::vector<Block>(1);
    // Freed handle values, taken again from the back. A stale handle can therefore come to name a
    // newer block.
    std::vector<uint16_t> freeList;
    std::map<const BYTE*, uint16_t> byAddress;
    size_t live = 0;

    // Call with the mutex held. The pointer leads into the vector, so it must not be kept across
    // NewHandle, which may grow it.
    Block* Find(uint16_t h)
    {
        if (h == 0 || h >= blocks.size() || !blocks[h].used)
            return nullptr;
        return &blocks[h];
    }

    uint16_t NewHandle()
    {
        if (!freeList.empty()) {
            uint16_t h = freeList.back();
            freeList.pop_back();
            return h;
        }
        // Index 0xFFFF is the last that fits in 16 bits, so at most 65535 handles exist besides
        // the unused 0.
        if (blocks.size() > 0xFFFF)
            return 0;
        blocks.emplace_back();
        return static_cast<uint16_t>(blocks.size() - 1);
    }
};

HandleTable& Table()
{
    static HandleTable* table = new HandleTable;  // lives to the very end of the program
    return *table;
}

BYTE* AllocateBytes(DWORD bytes, bool zero)
{
    // The size test comes first, so a request that is too large does not use up an armed failure.
    // ShouldFail takes its own mutex inside the table's; the failure code does not call back here,
    // so the order cannot deadlock.
    if (bytes > kMaxBlock || ShouldFail("globalalloc"))
        return nullptr;
    // A block of size 0 still gets one byte, which gives it an address of its own and keeps null
    // for failure alone.
    size_t n = bytes ? bytes : 1;
    return static_cast<BYTE*>(zero ? std::calloc(n, 1) : std::malloc(n));
}

uint16_t Alloc(UINT flags, DWORD bytes)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    BYTE* data = AllocateBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data)
        return 0;
    // The memory is obtained first, so a failed allocation has no handle to give back; if the
    // handles run out, the memory is freed instead.
    uint16_t h = t.NewHandle();
    if (!h) {
        std::free(data);
        return 0;
    }
    t.blocks[h] = Block{data, bytes, 0, true};
    t.byAddress[data] = h;
    ++t.live;
    return h;
}

uint16_t ReAlloc(uint16_t h, DWORD bytes, UINT flags)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(h);
    if (!b)
        return 0;
    if (flags & GMEM_MODIFY)
        return h;
    BYTE* data = AllocateBytes(bytes, false);
    if (!data)
        return 0;  // the old block stays as it was
    // Growing from 10 to 16 copies 10 bytes and, with GMEM_ZEROINIT, clears the last 6; shrinking
    // to 4 copies 4.
    std::memcpy(data, b->data, std::min(b->size, bytes));
    if (bytes > b->size && (flags & GMEM_ZEROINIT))
        std::memset(data + b->size, 0, bytes - b->size);
    t.byAddress.erase(b->data);
    std::free(b->data);
    b->data = data;
    b->size = bytes;
    t.byAddress[data] = h;
    return h;
}

void* Lock(uint16_t h)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(h);
    if (!b)
        return nullptr;
    ++b->lockCount;
    return b->data;
}

BOOL Unlock(uint16_t h)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(h);
    if (!b)
        return FALSE;
    if (b->lockCount)
        --b->lockCount;
    // At a count of 0 the call changes nothing and answers FALSE, so surplus unlocks do not wrap
    // the counter.
    return b->lockCount ? TRUE : FALSE;
}

bool Free(uint16_t h)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(h);
    if (!b)
        return false;
    // The address entry goes while b->data is still known; the reset below then clears used, so
    // Find rejects the handle. The lock count is not consulted.
    t.byAddress.erase(b->data);
    std::free(b->data);
    *b = Block{};
    t.freeList.push_back(h);
    --t.live;
    return true;
}

DWORD Size(uint16_t h)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(h);
    return b ? b->size : 0;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return HGLOBAL(Alloc(flags, bytes)); }
HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD bytes, UINT flags) { return HGLOBAL(ReAlloc(handle.value, bytes, flags)); }
void* GlobalLock(HGLOBAL handle) { return Lock(handle.value); }
BOOL GlobalUnlock(HGLOBAL handle) { return Unlock(handle.value); }
HGLOBAL GlobalFree(HGLOBAL handle) { return Free(handle.value) ? HGLOBAL() : handle; }
DWORD GlobalSize(HGLOBAL handle) { return Size(handle.value); }

HGLOBAL GlobalHandle(const void* address)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto p = static_cast<const BYTE*>(address);
    // Finds the first block that starts above p; the one before it is the only one that can hold
    // p. For a 16-byte block at 0x1000, 0x100F gives its handle and 0x1010 gives null.
    auto it = t.byAddress.upper_bound(p);
    if (!address || it == t.byAddress.begin())
        return HGLOBAL();
    --it;
    const Block& b = t.blocks[it->second];
    if (p >= b.data + (b.size ? b.size : 1))
        return HGLOBAL();
    return HGLOBAL(it->second);
}

UINT GlobalFlags(HGLOBAL handle)
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    Block* b = t.Find(handle.value);
    // Capped at 0xFF so that a high lock count does not spill out of the low byte.
    return b ? static_cast<UINT>(std::min<UINT>(b->lockCount, 0xFF)) : GMEM_INVALID_HANDLE;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) { return HLOCAL(Alloc(flags, bytes)); }
HLOCAL LocalReAlloc(HLOCAL handle, UINT bytes, UINT flags) { return HLOCAL(ReAlloc(handle.value, bytes, flags)); }
void* LocalLock(HLOCAL handle) { return Lock(handle.value); }
BOOL LocalUnlock(HLOCAL handle) { return Unlock(handle.value); }
HLOCAL LocalFree(HLOCAL handle) { return Free(handle.value) ? HLOCAL() : handle; }
UINT LocalSize(HLOCAL handle) { return static_cast<UINT>(Size(handle.value)); }

void* HugeAlloc(DWORD bytes)
{
    if (bytes > kMaxBlock)
        return nullptr;
    return std::calloc(bytes ? bytes : 1, 1);
}

void HugeFree(void* block) { std::free(block); }

void hmemcpy(void* destination, const void* source, long count)
{
    // A zero or negative count copies nothing; without the test, a negative one would turn into a
    // huge size_t.
    if (count > 0)
        std::memmove(destination, source, static_cast<size_t>(count));
}

int _heapmin()
{
    malloc_trim(0);
    return 0;
}

size_t GlobalBlockCount()
{
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    return t.live;
}

int _heapchk() { return _HEAPOK; }
