// Clock, debug output, memory blocks and the system answers.
#include "platform/kernel/debug.h"
#include "platform/kernel/failure.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/system.h"
#include "platform/kernel/ticks.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Checks the kernel layer through its public calls: the tick clock, debug output, handle-based
// memory and the answers about the system. The manual clock, the output capture and the forced
// allocation failure last only for an inner block, and the checks after that block meet the
// ordinary behaviour again. The memory tests follow a handle through allocation, locking, growing
// and freeing, since the handle stays the same while the pointer behind it may change.
TEST(Ticks, ManualClockDrivesTicksAndSleep)
{
    {
        // The clock starts 0x100 ms short of the 32-bit limit, so advancing by 0x200 gives
        // 0x100000100: the 64-bit count keeps the carry, the 32-bit one shows 0x100.
        ManualClock clock(0xFFFFFF00ull);
        EXPECT_TRUE(IsManualClockActive());
        EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
        clock.Advance(0x200);  // wraps at 32 bits, as the old count did
        EXPECT_EQ(GetTickCount(), 0x100u);
        EXPECT_EQ(GetTickCount64(), 0x100000100ull);
        uint64_t before = GetTickCount64();
        Sleep(5000);  // instant: the wait advances the clock
        EXPECT_EQ(GetTickCount64() - before, 5000u);
        clock.Set(7);
        EXPECT_EQ(GetTickCount(), 7u);
    }
    // The manual clock went with its block, so the Sleep below waits in real time.
    EXPECT_FALSE(IsManualClockActive());
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD b = GetTickCount();
    // Unsigned subtraction stays right even if the count wraps between the two reads. The limit of
    // 19 leaves a millisecond for rounding, and the upper one is loose enough for a busy machine.
    EXPECT_GE(static_cast<DWORD>(b - a), 19u);
    EXPECT_LT(static_cast<DWORD>(b - a), 5000u);
}

TEST(DebugOutput, CaptureAndLogFile)
{
    {
        DebugOutputCapture capture;
        OutputDebugString("one ");
        OutputDebugString(nullptr);
        OutputDebugString("two\n");
        EXPECT_EQ(capture.Text(), "one two\n");
    }
    CTestDirectory dir{"orv-debug"};
    std::string log = dir.File("debug.log");
    ::setenv("ORV_DEBUG_LOG", log.c_str(), 1);
    OutputDebugString("Start OpenFileSystem\n");
    OutputDebugString("End OpenFileSystem\n");
    ::unsetenv("ORV_DEBUG_LOG");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Start OpenFileSystem\nEnd OpenFileSystem\n");
}

TEST(GlobalMemory, ZeroInitSizeLockCountsAndHandles)
{
    size_t liveBefore = GlobalBlockCount();
    HGLOBAL h = GlobalAlloc(GHND | GMEM_DDESHARE, 616);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), 616u);  // the size asked for
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 616; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalHandle(p + 615), h);  // a pointer inside the block
    EXPECT_FALSE(GlobalHandle(p + 616));
    EXPECT_LE(h.value, 0xFFFF);

    // Grows keeping the contents; the new bytes are zero with GMEM_ZEROINIT.
    p = static_cast<BYTE*>(GlobalLock(h));
    std::memset(p, 0xAB, 616);
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 2000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 2000u);
    p = static_cast<BYTE*>(GlobalLock(h));
    // Byte 615 is the last old one, 616 the first new one and 1999 the last of the grown block.
    EXPECT_EQ(p[615], 0xAB);
    EXPECT_EQ(p[616], 0);
    EXPECT_EQ(p[1999], 0);
    GlobalUnlock(h);

    // GlobalFree answers null when it succeeds and the handle itself when it fails, so false is
    // the good result here.
    EXPECT_FALSE(GlobalFree(h));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);  // freeing twice fails
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalBlockCount(), liveBefore);

    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_TRUE(empty);
    EXPECT_EQ(GlobalSize(empty), 0u);
    GlobalFree(empty);
}

TEST(GlobalMemory, FailuresAnswerNullAndAFailedReallocKeepsTheBlock)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_TRUE(h);
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    std::memset(p, 0x5A, 100);
    GlobalUnlock(h);
    {
        // Both allocating and growing must fail while this object lives. The oversized requests
        // come after its block, so they fail by their size alone.
        ScopedFailure fail("globalalloc");
        EXPECT_FALSE(GlobalAlloc(GHND, 10));
        EXPECT_FALSE(GlobalReAlloc(h, 100000, GMEM_MOVEABLE));
    }
    EXPECT_FALSE(GlobalReAlloc(h, 0xFFFFFFF0u, GMEM_MOVEABLE));  // far too large: null, no exception
    EXPECT_EQ(GlobalSize(h), 100u);
    p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_EQ(p[99], 0x5A);
    GlobalUnlock(h);
    GlobalFree(h);
    EXPECT_FALSE(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFFF0u));
}

TEST(LocalAndHugeMemory, BasicsAndOverlappingCopies)
{
    HLOCAL l = LocalAlloc(LHND, 48);
    ASSERT_TRUE(l);
    EXPECT_EQ(LocalSize(l), 48u);
    auto* lp = static_cast<char*>(LocalLock(l));
    EXPECT_EQ(lp[47], 0);
    EXPECT_FALSE(LocalUnlock(l));
    EXPECT_EQ(LocalReAlloc(l, 96, LMEM_MOVEABLE), l);
    EXPECT_EQ(LocalSize(l), 96u);
    EXPECT_FALSE(LocalFree(l));

    const long n = 100000;
    auto* huge = static_cast<BYTE*>(HugeAlloc(n + 5000));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge[n + 4999], 0);
    for (long i = 0; i < n; ++i)
        huge[i] = static_cast<BYTE>(i * 7);
    // A plain forward copy would overwrite source bytes before reading them: huge[10000] would get
    // the 0 already copied from huge[0] to huge[5000], where 5000 * 7 cut to a byte is 184.
    hmemcpy(huge + 5000, huge, n);  // overlapping, destination higher up
    for (long i = 0; i < n; ++i)
        ASSERT_EQ(huge[i + 5000], static_cast<BYTE>(i * 7)) << i;
    HugeFree(huge);
    HugeFree(nullptr);
    EXPECT_EQ(_heapmin(), 0);
}

TEST(SystemAnswers, Windows310InEnhancedModeNotNT)
{
    DWORD v = GetVersion();
    EXPECT_EQ(LOBYTE(LOWORD(v)), 3);
    EXPECT_EQ(HIBYTE(LOWORD(v)), 10);
    // The major number goes into the high byte so that versions compare as plain numbers: 3.10
    // gives 3 * 256 + 10 = 778, below 863, which is 3.95.
    WORD swapped = static_cast<WORD>((LOBYTE(LOWORD(v)) << 8) | HIBYTE(LOWORD(v)));
    EXPECT_LT(swapped, 863);          // not a newer system
    EXPECT_GE(HIBYTE(HIWORD(v)), 5);  // DOS 5 or later
    DWORD flags = GetWinFlags();
    EXPECT_FALSE(flags & WF_WINNT);
    EXPECT_TRUE(flags & WF_ENHANCED);
    EXPECT_TRUE(flags & 0x2C);

    // SetErrorMode returns the mode it replaces, so the second call both restores the old mode and
    // shows that the first took effect.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetErrorMode(old), SEM_FAILCRITICALERRORS);
    EXPECT_EQ(SetHandleCount(100), 100u);
}

}  // namespace
