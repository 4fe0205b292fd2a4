/*
 * Hands out heap blocks of at most 65535 bytes and, when the heap refuses one, works through the
 * registered handlers until a retry succeeds or none has more to free. The code and size of a
 * failure stay in the manager, and a later successful Alloc does not clear them, so they are worth
 * reading only after a null answer. The free functions at the end go through the program-wide
 * manager while it exists and straight to the heap otherwise.
 */
#include "storage/memorymanager.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

void* RuntimeHeapAlloc(size_t size)
{
    // A zero-byte request still yields a block, as the old heap did.
    return std::malloc(size == 0 ? 1 : size);
}

void GiveHeapBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

CMemoryManager* g_pMemoryManager = nullptr;

CMemoryAllocator::~CMemoryAllocator() = default;

char* CMemoryAllocator::StrDup(const char* string)
{
    if (string == nullptr)
        return nullptr;
    size_t length = std::strlen(string);
    // The terminating zero counts: 65534 characters need 65535 bytes and pass, while 65535 need
    // 65536, which the cast below would turn into 0.
    if (length + 1 > 0xFFFF)
        return nullptr;
    char* copy = static_cast<char*>(Alloc(static_cast<uint16_t>(length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, string, length + 1);
    return copy;
}

CMemoryManager::CMemoryManager(HeapAllocFunction heapAlloc)
    : m_heap_alloc(heapAlloc != nullptr ? heapAlloc : RuntimeHeapAlloc)
{}

void* CMemoryManager::Alloc(uint16_t size)
{
    // A handler that allocates would start the handler loop again from within itself, so a request
    // made while one runs is refused without trying the heap.
    if (m_in_handler) {
        m_last_error = ERRORCODE_Busy;
        m_failed_size = size;
        return nullptr;
    }
    ERRORCODE error = ERRORCODE_OutOfMemory;
    // The index outlives each retry, so a handler with nothing more to free is not asked twice for
    // one request. If A answers 0 and then ERRORCODE_OutOfMemory, the order is A, retry, A, B.
    int16_t index = 0;
    for (;;) {
        if (void* block = m_heap_alloc(size))
            return block;
        m_in_handler = TRUE;
        ERRORCODE answer = ERRORCODE_OutOfMemory;
        while (index < m_handler_count) {
            answer = m_handlers[index].function(m_handlers[index].argument);
            if (answer != ERRORCODE_OutOfMemory)
                break;
            ++index;
        }
        m_in_handler = FALSE;
        if (index >= m_handler_count) {
            error = ERRORCODE_OutOfMemory;
            break;
        }
        if (answer != ERRORCODE_None) {
            error = answer;
            break;
        }
        // The handler freed something: try again, and ask it again if that fails.
    }
    m_last_error = error;
    m_failed_size = size;
    return nullptr;
}

char* CMemoryManager::StrDup(const char* string)
{
    if (string == nullptr) {
        // No string is no failure: a caller that tests GetLastError after none sees 0.
        m_last_error = ERRORCODE_None;
        return nullptr;
    }
    if (std::strlen(string) >= 0xFFFF) {
        // A block size is 16-bit; a longer copy cannot be had.
        m_last_error = ERRORCODE_Full;
        m_failed_size = 0xFFFF;
        return nullptr;
    }
    return CMemoryAllocator::StrDup(string);
}

void* CMemoryManager::Realloc(void* block, uint16_t newSize, uint16_t oldSize)
{
    // The data always moves to a new block. A null block makes this a plain Alloc, and shrinking
    // from 100 to 40 bytes copies 40.
    void* fresh = Alloc(newSize);
    if (fresh != nullptr && block != nullptr) {
        std::memcpy(fresh, block, newSize < oldSize ? newSize : oldSize);
        Free(block);
    }
    m_freed = TRUE;
    return fresh;
}

void CMemoryManager::Free(void* block)
{
    std::free(block);
    m_freed = TRUE;
}

ERRORCODE CMemoryManager::GetLastError(uint16_t* failedSize)
{
    if (failedSize != nullptr)
        *failedSize = m_failed_size;
    return m_last_error;
}

ERRORCODE CMemoryManager::AddLowMemoryHandler(LowMemoryHandler handler, intptr_t argument)
{
    if (m_handler_count >= MaxHandlers)
        return ERRORCODE_Full;
    m_handlers[m_handler_count++] = Handler{handler, argument};
    return ERRORCODE_None;
}

BOOL CMemoryManager::IsInHandler() { return m_in_handler; }

void CMemoryManager::Compact()
{
    if (m_freed) {
        m_freed = FALSE;
        GiveHeapBack();
    }
}

CMemoryManager* CreateMemoryManager()
{
    if (g_pMemoryManager == nullptr)
        g_pMemoryManager = new (std::nothrow) CMemoryManager();
    return g_pMemoryManager;
}

void DestroyMemoryManager()
{
    // Blocks still held stay usable, as the manager keeps no list of them and ProgramFree then
    // calls std::free itself.
    delete g_pMemoryManager;
    g_pMemoryManager = nullptr;
}

void* ProgramAlloc(uint16_t size)
{
    if (g_pMemoryManager != nullptr)
        return g_pMemoryManager->Alloc(size);
    return RuntimeHeapAlloc(size);
}

void ProgramFree(void* block)
{
    if (g_pMemoryManager != nullptr)
        g_pMemoryManager->Free(block);
    else
        std::free(block);
}
