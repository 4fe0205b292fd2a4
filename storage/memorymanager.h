// The program-wide allocator.
//
// Blocks come from the run-time heap. When the heap refuses, the registered
// low-memory handlers are asked in turn to free something, and the allocation is
// retried. Failures are not exceptions: an allocation answers none, and
// GetLastError gives the code and the size that failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/windef.h"
#include "storage/errorcode.h"

// A low-memory handler answers 0 when it freed something (the allocation is retried
// and the same handler asked again if it still fails), ERRORCODE_OutOfMemory when it
// has nothing more to free, and any other code to give up with that code.
// The argument is pointer-sized so that an owner can pass itself.
using LowMemoryHandler = ERRORCODE (*)(intptr_t argument);

class CMemoryAllocator {
public:
    CMemoryAllocator() = default;
    CMemoryAllocator(const CMemoryAllocator&) = delete;
    CMemoryAllocator& operator=(const CMemoryAllocator&) = delete;
    virtual ~CMemoryAllocator();

    virtual void* Alloc(uint16_t size) = 0;
    // The old block stays valid when the new one cannot be had.
    virtual void* Realloc(void* block, uint16_t newSize, uint16_t oldSize) = 0;
    virtual void Free(void* block) = 0;
    virtual ERRORCODE GetLastError(uint16_t* failedSize = nullptr) = 0;
    virtual ERRORCODE AddLowMemoryHandler(LowMemoryHandler handler, intptr_t argument) = 0;
    virtual BOOL IsInHandler() = 0;
    virtual char* StrDup(const char* string);
    virtual void Compact() = 0;
};

class CMemoryManager : public CMemoryAllocator {
public:
    static constexpr int MaxHandlers = 20;
    using HeapAllocFunction = void* (*)(size_t size);

    // heapAlloc stands for the run-time heap's malloc (tests give one that fails).
    explicit CMemoryManager(HeapAllocFunction heapAlloc = nullptr);

    void* Alloc(uint16_t size) override;
    void* Realloc(void* block, uint16_t newSize, uint16_t oldSize) override;
    void Free(void* block) override;
    ERRORCODE GetLastError(uint16_t* failedSize = nullptr) override;
    ERRORCODE AddLowMemoryHandler(LowMemoryHandler handler, intptr_t argument) override;
    BOOL IsInHandler() override;
    char* StrDup(const char* string) override;
    void Compact() override;

    int16_t GetHandlerCount() const { return m_handler_count; }

private:
    struct Handler {
        LowMemoryHandler function;
        intptr_t argument;
    };

    HeapAllocFunction m_heap_alloc;
    ERRORCODE m_last_error = ERRORCODE_None;
    uint16_t m_failed_size = 0;
    BOOL m_freed = FALSE;
    int16_t m_handler_count = 0;
    Handler m_handlers[MaxHandlers] = {};
    BOOL m_in_handler = FALSE;
};

// The program-wide instance; none until CreateMemoryManager runs (the application
// object's constructor calls it before anything allocates through it).
extern CMemoryManager* g_pMemoryManager;

// Creates the program-wide instance (once); answers it, or none when it cannot be made.
CMemoryManager* CreateMemoryManager();
// Destroys it at exit.
void DestroyMemoryManager();

// Allocation for code that may run before the manager exists (tools, tests): through
// the program-wide manager when there is one, else straight from the run-time heap.
// Both give run-time heap blocks, so either kind is freed by ProgramFree.
void* ProgramAlloc(uint16_t size);
void ProgramFree(void* block);
