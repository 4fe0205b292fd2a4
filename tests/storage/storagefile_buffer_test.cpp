// The storage file's buffer: what callers see must not differ from an unbuffered file, a full
// disk met by a deferred write must be reported, and files shared with other writers must see
// their writes across locks.
#include "storage/storagefile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kernel/debug.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/file_size_limit.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/storage/support/thrown_code.h"
#include "tests/support/child_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The salt gives writes to the same place different bytes, so a lost overwrite shows. The i / 256
// term keeps neighbouring 256-byte stretches apart: byte 0 is 0 and byte 256 is 1 with salt 0.
Bytes Pattern(size_t n, unsigned salt = 0)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 256 + salt * 7);
    return bytes;
}

// ---- against a model -------------------------------------------------------------------------

// The file's bytes in one read (the sequences below compare them often).
Bytes FileBytes(const std::string& path)
{
    Bytes bytes;
    // A descriptor of its own sees what has reached the file, not what a CStorageFile still holds
    // in memory. That is how the tests tell a deferred write from a finished one.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return bytes;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(size > 0 ? size : 0));
    // A short read gives a single marker byte, so that a comparison with longer contents fails
    // instead of passing on partly filled data.
    if (!bytes.empty() && ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        bytes.assign(1, 0xEE);
    ::close(fd);
    return bytes;
}

// A small fixed generator, so that every run plays the same sequences.
class CSequence {
public:
    // A zero state would stay zero through the shifts in Next. Adding 1 keeps seed 0 from
    // producing it, and the seeds 1 to 7 used below give nonzero states as well.
    explicit CSequence(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Gives 0 to n - 1, and 0 for an n of zero or less, where the remainder would be undefined or
    // meaningless.
    int32_t Below(int32_t n) { return n > 0 ? static_cast<int32_t>(Next() % static_cast<uint32_t>(n)) : 0; }

private:
    uint32_t m_state;
};

// The file as it must be: its bytes and the position, counted from the file's start.
struct Model {
    Bytes bytes;
    // May lie past the end after a seek. A write there then grows the bytes with zeros up to it,
    // and a truncate extends the file to it.
    int32_t position = 0;
    int32_t Length() const { return static_cast<int32_t>(bytes.size()); }
};

struct ModelCase {
    const char* what;
    uint32_t seed;
    // The share bits 0x70 decide about buffering: 0x12 is exclusive and buffered, 0x42 is shared
    // and goes to the file directly.
    UINT mode;
    int32_t rangeStart;  // -1: the whole file
    // Counted from the start of the range, 0 to span - 1. The file begins with span / 2 bytes, so
    // seeks also land past the end and exercise gaps and short reads.
    int32_t span;        // positions seeks go to
    int32_t smallMax;    // the largest small read or write
    int bigPercent;      // reads and writes of 4000 to 20000 bytes
    bool journaled = false;  // changes wait in memory until a Flush
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.what; }

class BufferModel : public testing::TestWithParam<ModelCase> {
protected:
    CTestDirectory dir;
};

// Plays 3000 random steps on the file and on the model and compares the answers after each. Out of
// 100 steps about 31 seek, 24 read and 25 write; the others ask for position or length, truncate,
// flush, lock, or close and reopen.
TEST_P(BufferModel, EveryOperationAnswersAsTheModel)
{
    const ModelCase& c = GetParam();
    const std::string path = dir.Make("m.db", Pattern(static_cast<size_t>(c.span / 2), 3));
    Model model{dir.Contents(path), 0};
    // The file counts positions from the start of its range, the model from the start of the file.
    // With a range at 5000, Seek(10, 0) puts the model at 5010.
    const int32_t base = c.rangeStart != -1 ? c.rangeStart : 0;
    CStorageFile file(path.c_str());
    file.SetOpenMode(c.mode);
    file.SetRange(c.rangeStart, -1);
    ASSERT_EQ(file.Seek(0, 0), ERRORCODE_None);
    EXPECT_EQ(file.IsBuffering(), (c.mode & 0x70) == 0x10);
    // Started after the first Seek and before any change, so that every write of the sequence
    // falls under the journal until a Flush.
    if (c.journaled) {
        ASSERT_EQ(file.StartTransaction(), ERRORCODE_None);
    }
    model.position = base;

    CSequence random(c.seed);
    // Captures from before the first step, so that the check at the end covers debug output from
    // the whole sequence.
    DebugOutputCapture capture;
    auto onDisk = [&] { return FileBytes(path) == model.bytes; };
    // Large counts are 4000 to 19999 and small ones 1 to smallMax, so the casts to uint16_t below
    // lose nothing.
    auto count = [&] {
        return random.Below(100) < c.bigPercent ? 4000 + random.Below(16000) : 1 + random.Below(c.smallMax);
    };
    for (int step = 0; step < 3000; ++step) {
        const int choice = random.Below(100);
        SCOPED_TRACE(testing::Message() << c.what << ", step " << step << ", choice " << choice);
        if (choice < 22) {
            const int32_t to = random.Below(c.span);
            ASSERT_EQ(file.Seek(to, 0), ERRORCODE_None);
            model.position = base + to;
        } else if (choice < 27) {
            // Goes back at most 200 bytes and never before the range: 50 bytes into it, the offset
            // runs from -50 to 349.
            const int32_t by = random.Below(400) - std::min(200, model.position - base);
            ASSERT_EQ(file.Seek(by, 1), ERRORCODE_None);
            model.position += by;
        } else if (choice < 31) {
            // Goes back from the end by at most 300 bytes, or by the length of the range if that
            // is smaller; the added 1 lets the largest step occur.
            const int32_t by = -random.Below(std::min(300, std::max(0, model.Length() - base)) + 1);
            ASSERT_EQ(file.Seek(by, 2), ERRORCODE_None);
            model.position = model.Length() + by;
        } else if (choice < 55) {
            const int32_t n = count();
            // Zero when the position is at or past the end; otherwise the part of n that the file
            // can still supply.
            const int32_t available = std::max(0, std::min(n, model.Length() - model.position));
            Bytes got(static_cast<size_t>(n), 0xEE);
            // Some reads are made beside the window, as index blocks are.
            const bool beside = random.Below(3) == 0;
            if (beside)
                file.ReadBesideWindow(TRUE);
            // The two forms report the end differently: with a count a short read succeeds and
            // tells the count, without one it answers ShortRead. Both deliver the available bytes
            // and move the position by them, as the shared check below requires.
            if (random.Below(2) == 0) {
                uint16_t read = 0;
                ASSERT_EQ(file.Read(got.data(), static_cast<uint16_t>(n), &read), ERRORCODE_None);
                ASSERT_EQ(read, available);
            } else {
                ASSERT_EQ(file.Read(got.data(), static_cast<uint16_t>(n)),
                          available < n ? ERRORCODE_ShortRead : ERRORCODE_None);
            }
            if (beside)
                file.ReadBesideWindow(FALSE);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + available, model.bytes.begin() + model.position));
            model.position += available;
        } else if (choice < 80) {
            const int32_t n = count();
            const Bytes data = Pattern(static_cast<size_t>(n), static_cast<unsigned>(step));
            ASSERT_EQ(file.Write(data.data(), static_cast<uint16_t>(n)), ERRORCODE_None);
            // Writing past the end leaves a gap, which resize fills with zeros as the file must.
            // With length 100, 10 bytes at 150 give length 160 and zeros from 100 to 149.
            if (model.position + n > model.Length())
                model.bytes.resize(static_cast<size_t>(model.position + n));
            std::copy(data.begin(), data.end(), model.bytes.begin() + model.position);
            model.position += n;
        } else if (choice < 85) {
            int32_t told = -1;
            ASSERT_EQ(file.Tell(&told), ERRORCODE_None);
            ASSERT_EQ(told, model.position - base);
        } else if (choice < 90) {
            int32_t length = -1;
            ASSERT_EQ(file.GetLength(&length), ERRORCODE_None);
            ASSERT_EQ(length, std::max(0, model.Length() - base));
        } else if (choice < 92) {
            // The cut is made at the current position, not at a given length, and the position
            // itself stays. Past the end it lengthens the file with zeros.
            ASSERT_EQ(file.Truncate(), ERRORCODE_None);
            model.bytes.resize(static_cast<size_t>(model.position));
        } else if (choice < 95) {
            // A Flush must bring out the buffered bytes and the journaled changes alike, so this
            // comparison holds in every mode.
            ASSERT_EQ(file.Flush(), ERRORCODE_None);
            ASSERT_TRUE(onDisk());
        } else if (choice < 98) {
            // The last argument is 0 to lock and 1 to unlock. Taking the lock must write the
            // buffer out, because other programs rely on the file's bytes from then on.
            const int32_t at = random.Below(c.span);
            ASSERT_EQ(file.LockRange(at, 16, 0), ERRORCODE_None);
            if (!c.journaled) {  // a journaled change reaches the file at its Flush
                ASSERT_TRUE(onDisk());
            }
            ASSERT_EQ(file.LockRange(at, 16, 1), ERRORCODE_None);
        } else {
            // The next operation opens the file again, at the start of the range.
            if (c.journaled) {
                // Journaled changes reach the file at a Flush, so it has to come before the Close
                // and the comparison that follows.
                ASSERT_EQ(file.Flush(), ERRORCODE_None);
            }
            ASSERT_EQ(file.Close(), ERRORCODE_None);
            ASSERT_TRUE(onDisk());
            model.position = base;
        }
    }
    if (c.journaled) {
        ASSERT_EQ(file.Flush(), ERRORCODE_None);
    }
    ASSERT_EQ(file.Close(), ERRORCODE_None);
    EXPECT_TRUE(onDisk());
    // Tell found the framework file where the buffer left it every time.
    EXPECT_EQ(capture.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Sequences, BufferModel,
                         testing::Values(ModelCase{"small pieces close together", 1, 0x12, -1, 20000, 80, 0},
                                         ModelCase{"scattered over several windows", 2, 0x12, -1, 300000, 300, 0},
                                         ModelCase{"large pieces among small ones", 3, 0x12, -1, 150000, 200, 10},
                                         ModelCase{"in a range of the file", 4, 0x12, 5000, 100000, 120, 5},
                                         ModelCase{"shared with writers, unbuffered", 5, 0x42, -1, 100000, 120, 5},
                                         ModelCase{"journaled, scattered", 6, 0x12, -1, 300000, 300, 0, true},
                                         ModelCase{"journaled, close together", 7, 0x12, -1, 90000, 120, 5, true}),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the descriptive text cannot serve. Seeds must stay
                             // distinct, or two cases would get the same name.
                             return "Seed" + std::to_string(info.param.seed);
                         });

// A small write that jumps far from the window and from the access before it goes to the file at
// once (the window written back first); the window stays and keeps what it holds, and a write
// into it waits for the next write-back again.
TEST(StorageFileBuffer, SmallAccessesThatJumpFarGoStraightToTheFile)
{
    CTestDirectory dir;
    const std::string path = dir.Make("j.db", Pattern(400000));
    Bytes expected = dir.Contents(path);
    CStorageFile file(path.c_str());
    uint8_t buffer[16];
    ASSERT_EQ(file.Seek(0, 0), ERRORCODE_None);
    for (int i = 0; i < 3; ++i)  // a run: the window takes the file's start
        ASSERT_EQ(file.Read(buffer, sizeof buffer), ERRORCODE_None);
    // Keeps expected at what the file must hold in the end. Comparing it with FileBytes after a
    // put therefore tells whether that write is still waiting in the window.
    const auto put = [&](int32_t at, const char* text) {
        ASSERT_EQ(file.Seek(at, 0), ERRORCODE_None);
        ASSERT_EQ(file.Write(text, static_cast<uint16_t>(std::strlen(text))), ERRORCODE_None);
        std::memcpy(expected.data() + at, text, std::strlen(text));
    };
    put(100, "ours");
    EXPECT_NE(FileBytes(path), expected);  // still in the window
    // The direct write alone would not make the file match: "ours" must have been written back as
    // well.
    put(300000, "far");
    EXPECT_EQ(FileBytes(path), expected);
    ASSERT_EQ(file.Seek(100, 0), ERRORCODE_None);
    // The far write must not have replaced the window's contents with something older.
    ASSERT_EQ(file.Read(buffer, 4), ERRORCODE_None);
    EXPECT_EQ(std::memcmp(buffer, "ours", 4), 0);
    put(200, "more");
    EXPECT_NE(FileBytes(path), expected);
    ASSERT_EQ(file.Close(), ERRORCODE_None);
    EXPECT_EQ(FileBytes(path), expected);
}

// Opening alone settles whether a file is buffered. Exclusive share bits are not enough: 0x11 has
// them and is still unbuffered, since it cannot be read.
TEST(StorageFileBuffer, OnlyFilesNoOneElseCanWriteAreBuffered)
{
    CTestDirectory dir;
    const std::string path = dir.Make("b.db", Pattern(10));
    struct Case {
        UINT mode;
        BOOL buffered;
    };
    // Read-write and read-only exclusive; write-only (its reads must keep failing); deny write,
    // deny none and compatibility, which this platform lets others open for writing.
    for (Case c : {Case{0x12, TRUE}, Case{0x10, TRUE}, Case{0x11, FALSE}, Case{0x22, FALSE}, Case{0x42, FALSE},
                   Case{0x40, FALSE}, Case{0x02, FALSE}}) {
        CStorageFile file(path.c_str());
        file.SetOpenMode(c.mode);
        ASSERT_EQ(file.Open(), ERRORCODE_None) << c.mode;
        EXPECT_EQ(file.IsBuffering(), c.buffered) << c.mode;
    }
}

// ---- a full disk met by a deferred write -----------------------------------------------------

// Writes 1200 bytes into a new file that may hold 1000: both writes fit the buffer.
int FillPastTheLimit(CStorageFile& file)
{
    // Nothing reaches the disk during the two writes, so the 200 bytes over the limit go unnoticed
    // until the write-back. The answers 1 and 2 mean that the setup failed; the cases use 10 and
    // above for their own failures.
    const Bytes data = Pattern(600);
    if (file.Create() != ERRORCODE_None || !file.IsBuffering())
        return 1;
    if (file.Write(data.data(), 600) != ERRORCODE_None || file.Write(data.data(), 600) != ERRORCODE_None)
        return 2;
    return 0;
}

struct DeferredCase {
    const char* what;
    // Receives the file with 1200 bytes pending. It is a plain function pointer, so the lambdas in
    // the table cannot capture anything.
    int (*after)(CStorageFile& file);  // 0 when the failure was reported as it must be
};

// Each case picks the call that meets the failed write-back first. It runs in a child process of
// its own, because the size limit must not bind the test program.
const DeferredCase kDeferredCases[] = {
    {"Close", [](CStorageFile& f) { return f.Close() == ERRORCODE_ShortWrite ? 0 : 10; }},
    {"Flush, once, and the position stays",
     [](CStorageFile& f) {
         int32_t told = -1;
         // The failed Flush must leave the position at 1200. Having reported the error it does not
         // repeat it: the next Flush and the Close both succeed.
         if (f.Flush() != ERRORCODE_ShortWrite || f.Tell(&told) != ERRORCODE_None || told != 1200)
             return 10;
         return f.Flush() == ERRORCODE_None && f.Close() == ERRORCODE_None ? 0 : 11;
     }},
    {"a write elsewhere, and Close again",
     [](CStorageFile& f) {
         // Position 5000 makes the file write its window back first, and that fails. Unlike after
         // a Flush, the error is not used up, and Close must give it again.
         if (f.Seek(5000, 0) != ERRORCODE_None || f.Write("x", 1) != ERRORCODE_ShortWrite)
             return 10;
         return f.Close() == ERRORCODE_ShortWrite ? 0 : 11;
     }},
    {"a read elsewhere, and Close again",
     [](CStorageFile& f) {
         uint8_t buffer[8];
         uint16_t got = 0;
         // The read starts past the end and would otherwise succeed with a count of 0. The error
         // can come only from writing the window back.
         if (f.Seek(200000, 0) != ERRORCODE_None || f.Read(buffer, 8, &got) != ERRORCODE_ShortWrite)
             return 10;
         return f.Close() == ERRORCODE_ShortWrite ? 0 : 11;
     }},
    {"Truncate", [](CStorageFile& f) { return f.Truncate() == ERRORCODE_ShortWrite ? 0 : 10; }},
    {"LockRange", [](CStorageFile& f) { return f.LockRange(0, 4, 0) == ERRORCODE_ShortWrite ? 0 : 10; }},
    {"not by Remove, which drops the bytes and removes the file",
     [](CStorageFile& f) {
         // The name is copied before Remove, so the check for the file does not lean on the
         // object's state afterwards.
         const std::string name = f.GetName();
         return f.Remove() == ERRORCODE_None && !std::filesystem::exists(name) ? 0 : 10;
     }},
    {"Close with the throw flag",
     [](CStorageFile& f) {
         f.SetThrowFlag(TRUE);
         // With the flag set the code must arrive as an exception. The value Close returns is
         // ignored, so a plain return of the error does not pass.
         return ThrownCode([&] { f.Close(); }) == ERRORCODE_ShortWrite ? 0 : 10;
     }},
};

// The function run in the child takes only a path, so the case to play is handed over here. It
// must be set before the child starts.
size_t s_deferredCase = 0;

int RunDeferredCase(const std::string& path)
{
    CStorageFile file(path.c_str());
    if (int failed = FillPastTheLimit(file))
        return failed;
    return kDeferredCases[s_deferredCase].after(file);
}

TEST(StorageFileBuffer, AFullDiskMetByADeferredWriteIsReported)
{
    for (size_t i = 0; i < std::size(kDeferredCases); ++i) {
        // A new directory for each case, so that Create does not meet a file left by the case
        // before.
        CTestDirectory dir;
        const std::string path = dir.File("full.db");
        s_deferredCase = i;
        // The limit is 1000 bytes, 200 fewer than FillPastTheLimit writes. Any answer but 0 is a
        // code from the setup or from the case itself.
        EXPECT_EQ(InChildWithFileSizeLimit(1000, RunDeferredCase, path), 0) << kDeferredCases[i].what;
        EXPECT_LE(dir.Contents(path).size(), 1000u) << kDeferredCases[i].what;
    }
}

int CopyThenClose(const std::string& path)
{
    // The copy fits the buffer, so the full disk shows on Close.
    CStorageFile copy(path.c_str());
    CByteVectorDevice source(Pattern(1500));
    if (CopyStorageDevice(&source, &copy) != ERRORCODE_None)
        return 1;
    if (copy.Close() != ERRORCODE_ShortWrite)
        return 2;
    // Destroyed with a failed write it was never asked to report: the debug output says so.
    DebugOutputCapture capture;
    {
        // The inner block ends the file's life while the capture is still running, so the message
        // from its destructor is caught. Setup failures come out as 11 or 12, apart from the
        // answers 1 to 3 used for the other steps.
        CStorageFile lost((path + ".lost").c_str());
        if (int failed = FillPastTheLimit(lost))
            return 10 + failed;
    }
    return capture.Text() == "A storage file could not write its buffer before it was destroyed\r\n" ? 0 : 3;
}

TEST(StorageFileBuffer, ACopyAndADestroyedFileReportTheFullDisk)
{
    CTestDirectory dir;
    EXPECT_EQ(InChildWithFileSizeLimit(1000, CopyThenClose, dir.File("copy.db")), 0);
}

// ---- locks ------------------------------------------------------------------------------------

TEST(StorageFileBuffer, ALockWritesTheBufferAndForgetsWhatItRead)
{
    CTestDirectory dir;
    const std::string path = dir.Make("l.db", Pattern(3000));
    CStorageFile file(path.c_str());
    ASSERT_EQ(file.Seek(100, 0), ERRORCODE_None);
    ASSERT_EQ(file.Write("ours", 4), ERRORCODE_None);
    uint8_t buffer[4];
    ASSERT_EQ(file.Seek(2000, 0), ERRORCODE_None);
    // This read may bring the old bytes at 2000 into memory, next to the pending write at 100. The
    // lock then has both something to write and something to forget.
    ASSERT_EQ(file.Read(buffer, 4), ERRORCODE_None);
    // Another program writes behind our back (the platform's share modes are advisory to it).
    int raw = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(raw, 0);
    ASSERT_EQ(::pwrite(raw, "THEIRS", 6, 2000), 6);
    ::close(raw);

    // Only the changed bytes may go out here. Writing back everything held in memory would put the
    // old bytes at 2000 over "THEIRS", which the comparison of the whole file would show.
    ASSERT_EQ(file.LockRange(2000, 6, 0), ERRORCODE_None);
    Bytes expected = Pattern(3000);
    std::memcpy(expected.data() + 100, "ours", 4);
    std::memcpy(expected.data() + 2000, "THEIRS", 6);
    EXPECT_EQ(dir.Contents(path), expected);
    char seen[6];
    ASSERT_EQ(file.Seek(2000, 0), ERRORCODE_None);
    // Must be read from the file again; a copy kept from before the lock would still give the old
    // pattern.
    ASSERT_EQ(file.Read(seen, 6), ERRORCODE_None);
    EXPECT_EQ(std::string(seen, 6), "THEIRS");
    EXPECT_EQ(file.LockRange(2000, 6, 1), ERRORCODE_None);
}

// One turn of a shared counter: lock it, read it and the area around it, add one, write, unlock.
ERRORCODE CountOnce(CStorageFile& file, uint32_t* seen)
{
    // Without the lock nothing may be touched, and there is nothing to unlock, so a failure
    // returns at once.
    if (ERRORCODE err = file.LockRange(1000, 4, 0))
        return err;
    // The counter at 1000 is read as part of a larger area, so bytes remembered from an earlier
    // turn would spoil it if the lock did not discard them.
    Bytes around(2000);
    ERRORCODE err = file.Seek(0, 0);
    if (err == 0)
        err = file.Read(around.data(), 2000);
    uint32_t value = 0;
    if (err == 0) {
        std::memcpy(&value, around.data() + 1000, 4);
        *seen = value++;
        // The read left the position at 2000, and the new value has to go back to where the
        // counter is.
        err = file.Seek(1000, 0);
    }
    if (err == 0)
        err = file.Write(&value, 4);
    // Runs after a failed step too, since a range left locked would stop the other side. The first
    // error is the one returned.
    ERRORCODE unlocked = file.LockRange(1000, 4, 1);
    return err ? err : unlocked;
}

TEST(StorageFileBuffer, TwoSharedOpensSeeEachOthersWritesAcrossLocks)
{
    CTestDirectory dir;
    const std::string path = dir.Make("c.db", Bytes(2000, 0));
    CStorageFile first(path.c_str());
    CStorageFile second(path.c_str());
    first.SetOpenMode(0x42);
    second.SetOpenMode(0x42);
    for (uint32_t turn = 0; turn < 40; ++turn) {
        // No turn reaches this value, so a call that leaves it unset cannot pass. Even turns use
        // the first file and odd turns the second; turn 5 must see the 5 additions made by both,
        // and a stale copy would show fewer.
        uint32_t seen = 99999;
        ASSERT_EQ(CountOnce(turn % 2 ? second : first, &seen), ERRORCODE_None) << turn;
        ASSERT_EQ(seen, turn);
    }
}

// The two processes take strict turns by passing a 't', the parent first. In turn 3 the parent
// must see 6 and the child 7, so each value read was written by the other process, apart from the
// starting 0.
TEST(StorageFileBuffer, TwoProcessesSeeEachOthersWritesAcrossLocks)
{
    CTestDirectory dir;
    const std::string path = dir.Make("p.db", Bytes(2000, 0));
    constexpr uint32_t kTurns = 20;
    CChildProcess child([&](CChildProcess& parent) {
        CStorageFile file(path.c_str());
        file.SetOpenMode(0x42);
        for (uint32_t turn = 0; turn < kTurns; ++turn) {
            uint32_t seen = 0;
            // Waiting for the parent's 't' before counting fixes the order. The numbers returned
            // tell the parent which step failed.
            if (!parent.Expect('t'))
                return 1;
            if (CountOnce(file, &seen) != ERRORCODE_None)
                return 2;
            if (seen != 2 * turn + 1)
                return 3;
            if (!parent.Send('t'))
                return 4;
        }
        return file.Close() == ERRORCODE_None ? 0 : 5;
    });
    ASSERT_TRUE(child.Started());
    CStorageFile file(path.c_str());
    file.SetOpenMode(0x42);
    for (uint32_t turn = 0; turn < kTurns; ++turn) {
        uint32_t seen = 99999;
        ASSERT_EQ(CountOnce(file, &seen), ERRORCODE_None) << turn;
        EXPECT_EQ(seen, 2 * turn) << turn;
        // Sent only after CountOnce has written and unlocked, so the child finds the new value.
        // The next turn waits for the child's answer in the same way.
        ASSERT_TRUE(child.Send('t'));
        ASSERT_TRUE(child.Expect('t')) << CChildProcess::Describe(child.Wait());
    }
    // The child ends after closing its file, so waiting here comes before the final look at the
    // bytes.
    const int result = child.Wait();
    ASSERT_EQ(result, 0) << CChildProcess::Describe(result);
    uint32_t total = 0;
    const Bytes bytes = dir.Contents(path);
    std::memcpy(&total, bytes.data() + 1000, 4);
    // Twenty turns on each side add up to 40; an update lost on either side would leave less.
    EXPECT_EQ(total, 2 * kTurns);
}

}  // namespace
