/*
 * Tests a memory manager whose heap function is replaced by one that refuses on demand, so that
 * running out of memory can be played through step by step. When the heap refuses, the manager
 * asks its low-memory handlers in the order they were added, and their answers decide whether it
 * tries the heap again, asks the next handler or gives up. Scripted handlers log their calls, and
 * the tests compare those with the heap attempts and the last error. The last test covers the
 * program-wide manager instead.
 */
#include "storage/memorymanager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A heap that refuses while s_refusals is above zero, counting each attempt.
int s_refusals = 0;
int s_attempts = 0;

void* RefusingHeap(size_t size)
{
    ++s_attempts;
    if (s_refusals > 0) {
        --s_refusals;
        return nullptr;
    }
    return std::malloc(size);
}

// The manager receives this struct's address as a plain integer, so it has to stay in place while
// allocations can still call the handler.
struct HandlerLog {
    std::vector<ERRORCODE> answers;  // answered in turn; -9 once exhausted
    size_t calls = 0;
    CMemoryManager* manager = nullptr;
    // Starts as a non-null marker: finding null later proves that the handler ran and its
    // allocation failed.
    void* allocatedInside = reinterpret_cast<void*>(1);
};

ERRORCODE ScriptedHandler(intptr_t argument)
{
    auto* log = reinterpret_cast<HandlerLog*>(argument);
    size_t call = log->calls++;
    if (log->manager != nullptr)
        log->allocatedInside = log->manager->Alloc(8);
    return call < log->answers.size() ? log->answers[call] : ERRORCODE_OutOfMemory;
}

intptr_t Arg(HandlerLog* log) { return reinterpret_cast<intptr_t>(log); }

class MemoryManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_refusals = 0;
        s_attempts = 0;
    }
    // The counters are global, so SetUp clears them for each test, while the manager and its
    // handlers are new each time.
    CMemoryManager manager{RefusingHeap};
};

TEST_F(MemoryManagerTest, AllocFreeAndStrDup)
{
    void* block = manager.Alloc(100);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 100);
    manager.Free(block);

    char* copy = manager.StrDup("card");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "card");
    manager.Free(copy);
}

TEST_F(MemoryManagerTest, StrDupOfNoStringClearsTheLastError)
{
    // A failure comes first so that there is an error to clear. Afterwards the last error tells a
    // null for no string from a null for no memory.
    s_refusals = 1;
    EXPECT_EQ(manager.Alloc(10), nullptr);
    ASSERT_EQ(manager.GetLastError(), ERRORCODE_OutOfMemory);
    EXPECT_EQ(manager.StrDup(nullptr), nullptr);
    EXPECT_EQ(manager.GetLastError(), ERRORCODE_None);
}

TEST_F(MemoryManagerTest, ReallocCopiesTheSmallerSize)
{
    struct Case {
        uint16_t from, to;
    };
    // Realloc is told the old size by its caller. Both cases may copy just 40 bytes: when
    // shrinking, 100 would overrun the new block, and when growing, 100 would read past the old
    // one.
    for (Case c : {Case{100, 40}, Case{40, 100}}) {
        auto* old = static_cast<uint8_t*>(manager.Alloc(c.from));
        ASSERT_NE(old, nullptr);
        for (int i = 0; i < c.from; ++i)
            old[i] = static_cast<uint8_t>(i + 1);
        auto* fresh = static_cast<uint8_t*>(manager.Realloc(old, c.to, c.from));
        ASSERT_NE(fresh, nullptr);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(fresh[i], i + 1) << c.from << "->" << c.to;
        manager.Free(fresh);
    }
}

TEST_F(MemoryManagerTest, FailedReallocKeepsTheOldBlock)
{
    auto* old = static_cast<char*>(manager.Alloc(8));
    ASSERT_NE(old, nullptr);
    std::strcpy(old, "kept");
    s_refusals = 1;
    EXPECT_EQ(manager.Realloc(old, 64, 8), nullptr);
    EXPECT_STREQ(old, "kept");
    uint16_t failed = 0;
    EXPECT_EQ(manager.GetLastError(&failed), ERRORCODE_OutOfMemory);
    // The size reported is the one asked for, 64, not the old block's 8. The old block still
    // belongs to the caller, who frees it below.
    EXPECT_EQ(failed, 64);
    manager.Free(old);
}

TEST_F(MemoryManagerTest, HandlerThatFreesIsAskedAgainUntilItHasNothingLeft)
{
    // Answers 0 twice, then -9: the heap is tried three times in all.
    HandlerLog log{{ERRORCODE_None, ERRORCODE_None}};
    ASSERT_EQ(manager.AddLowMemoryHandler(ScriptedHandler, Arg(&log)), ERRORCODE_None);
    s_refusals = 100;
    EXPECT_EQ(manager.Alloc(32), nullptr);
    EXPECT_EQ(log.calls, 3u);
    EXPECT_EQ(s_attempts, 3);
    uint16_t failed = 0;
    EXPECT_EQ(manager.GetLastError(&failed), ERRORCODE_OutOfMemory);
    EXPECT_EQ(failed, 32);
    // The mark that a handler is running has to be cleared on the failing path too, or later
    // allocations would be taken for nested ones.
    EXPECT_FALSE(manager.IsInHandler());
}

TEST_F(MemoryManagerTest, HandlersRunInOrderAndARetrySucceeds)
{
    HandlerLog first{{}};                 // nothing to free
    HandlerLog second{{ERRORCODE_None}};  // frees once
    // The first handler's out-of-memory answer passes the question on to the second. That one
    // answers 0, and the second heap attempt succeeds, so neither is asked again.
    manager.AddLowMemoryHandler(ScriptedHandler, Arg(&first));
    manager.AddLowMemoryHandler(ScriptedHandler, Arg(&second));
    s_refusals = 1;
    void* block = manager.Alloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(first.calls, 1u);
    EXPECT_EQ(second.calls, 1u);
    manager.Free(block);
}

TEST_F(MemoryManagerTest, AnyOtherHandlerAnswerGivesUpWithThatCode)
{
    // Busy means neither "freed something" nor "nothing to free": it ends the round at once, skips
    // the remaining handlers and becomes the last error.
    HandlerLog giveUp{{ERRORCODE_Busy}};
    HandlerLog never{{ERRORCODE_None}};
    manager.AddLowMemoryHandler(ScriptedHandler, Arg(&giveUp));
    manager.AddLowMemoryHandler(ScriptedHandler, Arg(&never));
    s_refusals = 100;
    EXPECT_EQ(manager.Alloc(4), nullptr);
    EXPECT_EQ(manager.GetLastError(), ERRORCODE_Busy);
    EXPECT_EQ(never.calls, 0u);
}

TEST_F(MemoryManagerTest, AllocationInsideAHandlerFailsBusy)
{
    HandlerLog log{{}};
    log.manager = &manager;
    manager.AddLowMemoryHandler(ScriptedHandler, Arg(&log));
    // The handler's own Alloc gets null instead of calling the handlers again, which would recurse
    // without end. The outer failure is recorded last, so the error read afterwards is its own.
    s_refusals = 100;
    EXPECT_EQ(manager.Alloc(4), nullptr);
    EXPECT_EQ(log.allocatedInside, nullptr);
    EXPECT_EQ(manager.GetLastError(), ERRORCODE_OutOfMemory);
    EXPECT_FALSE(manager.IsInHandler());
}

TEST_F(MemoryManagerTest, TwentyFirstHandlerIsRefused)
{
    HandlerLog log{{}};
    // The same handler with the same argument takes a new slot each time; duplicates are not
    // merged.
    for (int i = 0; i < CMemoryManager::MaxHandlers; ++i)
        ASSERT_EQ(manager.AddLowMemoryHandler(ScriptedHandler, Arg(&log)), ERRORCODE_None);
    EXPECT_EQ(manager.AddLowMemoryHandler(ScriptedHandler, Arg(&log)), ERRORCODE_Full);
    EXPECT_EQ(manager.GetHandlerCount(), CMemoryManager::MaxHandlers);
}

TEST(ProgramMemoryManager, CreateOnceAndAllocateThroughIt)
{
    // The program-wide manager is a global, so this test needs it absent at the start and removes
    // it again at the end.
    ASSERT_EQ(g_pMemoryManager, nullptr);
    void* early = ProgramAlloc(10);  // before the manager exists
    ASSERT_NE(early, nullptr);
    CMemoryManager* manager = CreateMemoryManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(CreateMemoryManager(), manager);
    EXPECT_EQ(g_pMemoryManager, manager);
    // The block was made while there was no manager, so the manager must be able to free blocks
    // that it did not hand out itself.
    ProgramFree(early);  // a heap block freed through the manager
    void* late = ProgramAlloc(10);
    ASSERT_NE(late, nullptr);
    ProgramFree(late);
    manager->Compact();
    DestroyMemoryManager();
    EXPECT_EQ(g_pMemoryManager, nullptr);
}

}  // namespace
