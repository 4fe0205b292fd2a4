/*
 * Checks a file held in memory, once with a buffer that grows and once with a fixed buffer
 * supplied by the caller. CauseOf turns a failed write into its cause so that both outcomes can be
 * compared as numbers.
 */
#include "platform/framework/memfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/framework/dumpcontext.h"

namespace {

// Returns -1 when the write succeeds; exceptions other than CFileException pass through.
int CauseOf(CMemFile& f, const char* data, UINT n)
{
    int cause = -1;
    TRY { f.Write(data, n); }
    CATCH(CFileException, e) { cause = e->m_cause; }
    END_CATCH
    return cause;
}

TEST(MemFile, GrowsSeeksAndReadsBack)
{
    CMemFile f(4);
    f.Write("hello", 5);
    EXPECT_EQ(f.GetLength(), 5u);
    EXPECT_EQ(f.Seek(8, CFile::begin), 8);
    f.Write("!", 1);  // past the end: the gap reads as zeros
    EXPECT_EQ(f.GetLength(), 9u);
    f.SeekToBegin();
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 9u);
    // The explicit length 9 covers five letters, three zeros and the mark; a C string would stop
    // at the first zero.
    EXPECT_EQ(std::string(buf, 9), std::string("hello\0\0\0!", 9));
    EXPECT_EQ(f.Read(buf, 16), 0u);
    f.SetLength(2);
    // Cutting the file to 2 also pulls the position back from 9, so the dump below continues
    // directly after "he".
    EXPECT_EQ(f.GetPosition(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), 2), "he");

    // A dump context can write into it.
    CDumpContext dc(&f);
    dc << "=" << int32_t(42);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetLength()), "he=42");
}

TEST(MemFile, FixedBufferIsFullAtItsEnd)
{
    BYTE storage[4] = {'a', 'b', 'c', 'd'};
    CMemFile f(storage, sizeof storage);
    char buf[4];
    EXPECT_EQ(f.Read(buf, 2), 2u);
    // The read moved the position to 2, so these two bytes replace c and d and reach the end
    // exactly. The next byte has no room.
    EXPECT_EQ(CauseOf(f, "XY", 2), -1);
    EXPECT_EQ(std::memcmp(storage, "abXY", 4), 0);
    EXPECT_EQ(CauseOf(f, "Z", 1), CFileException::diskFull);
    // Detach gives the caller's buffer back and leaves the file empty.
    EXPECT_EQ(f.Detach(), storage);
    EXPECT_EQ(f.GetLength(), 0u);

    bool unsupported = false;
    TRY { f.LockRange(0, 1); }
    CATCH(CNotSupportedException, e) { unsupported = true; }
    END_CATCH
    EXPECT_TRUE(unsupported);
}

}  // namespace
