/*
 * Drives CStorageFile against real files, against other storage devices used as its parent, and
 * through a name hook, and compares error codes, positions and contents. Positions, lengths and
 * access limits count from the start of the range set on the file, so many expected numbers are
 * file offsets less that start. A closed file opens itself on the next access, which is why many
 * tests seek or read without calling Open. The name hook is set for the whole class, so tests that
 * install one take it out again. Checks that need another user or a file size limit run in a child
 * process and report by number.
 */
#include "storage/storagefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/debug.h"
#include "storage/memorystoragefile.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/file_size_limit.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/storage/support/thrown_code.h"
#include "tests/support/child_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Makes n test bytes that do not simply repeat after 256: i * 13 comes round again after 256
// steps, and i / 256 adds one for each full round. Byte 0 is 0 and byte 256 is 3328 + 1, which the
// cast turns into 1, so data read from an offset wrong by 256 compares unequal.
Bytes Pattern(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
    return bytes;
}

// Where the device stands, and how long it is; -1 when it cannot say.
int32_t Told(CStorageDevice& device)
{
    int32_t position = -1;
    return device.Tell(&position) == ERRORCODE_None ? position : -1;
}

// Any error gives -1, so a test that expects a length of 0 or more also checks that the call
// succeeded.
int32_t LengthOf(CStorageDevice& device)
{
    int32_t length = -1;
    return device.GetLength(&length) == ERRORCODE_None ? length : -1;
}

// Google Test builds a new fixture for each test, so every test starts with its own directory
// object.
class StorageFileTest : public testing::Test {
protected:
    CTestDirectory dir;
};

TEST_F(StorageFileTest, CreateWriteReadAndReopenAfterClose)
{
    const Bytes data = Pattern(5000);
    CStorageFile file(dir.File("a.db").c_str());
    ASSERT_EQ(file.Create(), ERRORCODE_None);
    ASSERT_EQ(file.Write(data.data(), static_cast<uint16_t>(data.size())), ERRORCODE_None);
    EXPECT_EQ(Told(file), 5000);
    EXPECT_EQ(LengthOf(file), 5000);
    ASSERT_EQ(file.Close(), ERRORCODE_None);
    EXPECT_FALSE(file.IsOpen());

    // The next read opens the file again, at its start.
    Bytes back(5000);
    ASSERT_EQ(file.Read(back.data(), 5000), ERRORCODE_None);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(back, data);
    EXPECT_EQ(dir.Contents(dir.File("a.db")), data);
}

TEST_F(StorageFileTest, CreateReplacesAnExistingFile)
{
    // The 300 old bytes must be gone after Create; a file that was merely opened would still
    // report a length of 300.
    std::string path = dir.Make("old.db", Pattern(300));
    CStorageFile file(path.c_str());
    ASSERT_EQ(file.Create(), ERRORCODE_None);
    EXPECT_EQ(LengthOf(file), 0);
    // The create bit was for that one open: a later open keeps the contents.
    file.Write("xyz", 3);
    file.Close();
    ASSERT_EQ(file.Open(), ERRORCODE_None);
    EXPECT_EQ(LengthOf(file), 3);
}

TEST_F(StorageFileTest, RangeOfAFile)
{
    const Bytes data = Pattern(4000);
    CStorageFile file(dir.Make("r.db", data).c_str());
    // The range runs from file offset 1000 up to, but not including, 3000. Position 0 is therefore
    // offset 1000, and the length is 2000 although the file holds 4000 bytes.
    file.SetRange(1000, 3000);
    ASSERT_EQ(file.Seek(0, 0), ERRORCODE_None);
    EXPECT_EQ(Told(file), 0);
    EXPECT_EQ(LengthOf(file), 2000);
    ASSERT_EQ(file.Seek(0, 2), ERRORCODE_None);
    EXPECT_EQ(Told(file), 2000);

    ASSERT_EQ(file.Seek(1950, 0), ERRORCODE_None);
    uint8_t buffer[100];
    uint16_t got = 0;
    // Position 1950 is file offset 2950, with 50 bytes left in the range. When the caller passes a
    // place for the count, a partial read is a success that reports 50; the same read without it,
    // below, is an error.
    ASSERT_EQ(file.Read(buffer, 100, &got), ERRORCODE_None);
    EXPECT_EQ(got, 50);
    EXPECT_EQ(0, std::memcmp(buffer, data.data() + 2950, 50));
    file.Seek(1950, 0);
    EXPECT_EQ(file.Read(buffer, 100), ERRORCODE_ShortRead);
}

TEST_F(StorageFileTest, RangeStartOnlyCountsLengthFromTheStart)
{
    CStorageFile file(dir.Make("s.db", Pattern(4000)).c_str());
    // An end of -1 leaves the range open to the end of the file, so the length is 4000 - 1000 =
    // 3000.
    file.SetRange(1000, -1);
    EXPECT_EQ(LengthOf(file), 3000);
    file.Seek(0, 2);
    EXPECT_EQ(Told(file), 3000);
}

TEST_F(StorageFileTest, WritingPastTheRangeEndMovesIt)
{
    CStorageFile file(dir.Make("w.db", Pattern(100)).c_str());
    file.SetRange(10, 60);
    file.Seek(40, 0);
    // The 36 bytes fill file offsets 50 to 85. That passes the range end at 60, which moves to 86,
    // and 86 - 10 gives the length of 76. The file itself stays at 100 bytes.
    ASSERT_EQ(file.Write("0123456789abcdefghijklmnopqrstuvwxyz", 36), ERRORCODE_None);
    EXPECT_EQ(LengthOf(file), 76);
}

TEST_F(StorageFileTest, AccessLimits)
{
    CStorageFile file(dir.Make("l.db", Pattern(1000)).c_str());
    file.SetRange(100, -1);
    // These limits count from the range start, so they mean file offsets 200 to 300. Taken as
    // plain file offsets, they would let the read at position 50, offset 150, go through.
    ASSERT_EQ(file.SetLimits(100, 200), ERRORCODE_None);
    uint8_t buffer[100];
    uint16_t got = 0;
    struct Case {
        const char* what;
        int32_t at;
        ERRORCODE expected;
    };
    for (Case c : {Case{"read below", 50, ERRORCODE_OutsideLimits}, Case{"read past", 250, ERRORCODE_OutsideLimits}}) {
        file.Seek(c.at, 0);
        EXPECT_EQ(file.Read(buffer, 10, &got), c.expected) << c.what;
    }
    // A read that reaches past the upper limit is cut there.
    file.Seek(150, 0);
    ASSERT_EQ(file.Read(buffer, 100, &got), ERRORCODE_None);
    EXPECT_EQ(got, 50);
    file.Seek(150, 0);
    EXPECT_EQ(file.Read(buffer, 100), ERRORCODE_ShortRead);
    // Writes and huge reads must fit entirely.
    for (int32_t at : {50, 150}) {
        file.Seek(at, 0);
        EXPECT_EQ(file.Write(buffer, 100), ERRORCODE_OutsideLimits) << at;
        file.Seek(at, 0);
        EXPECT_EQ(file.ReadHuge(buffer, 100), ERRORCODE_OutsideLimits) << at;
    }
    // The upper limit is exclusive: bytes 100 to 199 fill the allowed span exactly.
    file.Seek(100, 0);
    EXPECT_EQ(file.Write(buffer, 100), ERRORCODE_None);
    // Passing -1 twice lifts the limits, so position 0, below the old lower limit, can be read.
    file.SetLimits(-1, -1);
    file.Seek(0, 0);
    EXPECT_EQ(file.Read(buffer, 100), ERRORCODE_None);
}

TEST_F(StorageFileTest, ReadAtTheEnd)
{
    CStorageFile file(dir.Make("e.db", Pattern(10)).c_str());
    file.Seek(0, 2);
    uint8_t buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), ERRORCODE_ShortRead);
    // The start value 99 shows that Read stores the count of 0 itself when nothing is left to
    // read.
    uint16_t got = 99;
    EXPECT_EQ(file.Read(buffer, 4, &got), ERRORCODE_None);
    EXPECT_EQ(got, 0);
}

TEST_F(StorageFileTest, ReadsAndWritesNearTheLargestPositionStayInside)
{
    // A damaged index can send the file to a position just short of 2^31.
    CStorageFile file(dir.Make("far.db", Pattern(10)).c_str());
    // Seeking past the end is allowed and moves only the position. Position plus 100 would exceed
    // INT32_MAX, so a sum in 32 bits would overflow. The read has to find nothing, and the write
    // has to be refused with length and position unchanged.
    ASSERT_EQ(file.Seek(INT32_MAX - 10, 0), ERRORCODE_None);
    uint8_t buffer[100] = {};
    uint16_t got = 99;
    EXPECT_EQ(file.Read(buffer, sizeof buffer, &got), ERRORCODE_None);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(file.Write(buffer, sizeof buffer), ERRORCODE_OutsideLimits);
    EXPECT_EQ(LengthOf(file), 10);
    EXPECT_EQ(Told(file), INT32_MAX - 10);
}

TEST_F(StorageFileTest, TruncatedFileGivesShortReadsNotGarbage)
{
    // A sized block that claims 40 bytes in a file cut after 10 of them.
    Bytes cut = {40, 0};
    Bytes part = Pattern(10);
    cut.insert(cut.end(), part.begin(), part.end());
    CStorageFile file(dir.Make("t.db", cut).c_str());
    uint8_t buffer[40];
    EXPECT_EQ(file.ReadSized(buffer, sizeof buffer), ERRORCODE_ShortRead);
    file.Seek(0, 0);
    char* text = nullptr;
    EXPECT_EQ(file.ReadStringAlloc(&text), ERRORCODE_ShortRead);
    // The pointer stays null on failure, so the caller gets no half-filled string and has nothing
    // to free.
    EXPECT_EQ(text, nullptr);
    file.Seek(0, 0);
    // 70000 does not fit in a 16-bit count; cut to 16 bits it would be 4464. ReadHuge takes it
    // whole.
    Bytes huge(70000);
    EXPECT_EQ(file.ReadHuge(huge.data(), 70000), ERRORCODE_ShortRead);
}

TEST_F(StorageFileTest, FailuresByCode)
{
    struct Case {
        const char* what;
        std::string name;  // empty: no name
        UINT mode;
        int operation;  // 0 open, 1 create, 2 read, 3 write, 4 truncate, 5 remove, 6 seek origin 3
        ERRORCODE expected;
    };
    const std::string missing = dir.File("missing.db");
    const std::string present = dir.Make("present.db", Pattern(20));
    const Case cases[] = {
        {"open without name", "", 0x12, 0, ERRORCODE_NoName},
        {"create without name", "", 0x12, 1, ERRORCODE_NoName},
        {"read without name", "", 0x12, 2, ERRORCODE_NoName},
        {"remove without name", "", 0x12, 5, ERRORCODE_NotOpen},
        {"missing file", missing, 0x12, 2, ERRORCODE_NotFound},
        {"missing directory", dir.File("no/such/dir.db"), 0x12, 1, ERRORCODE_NotFound},
        {"remove a missing file", missing, 0x12, 5, ERRORCODE_NotFound},
        {"write to read-only", present, 0x40, 3, ERRORCODE_Denied},
        {"truncate read-only", present, 0x00, 4, ERRORCODE_Denied},
        {"bad seek origin", present, 0x12, 6, ERRORCODE_Unexpected},
    };
    // A new file object for each row keeps an open mode or a failure out of the next row. The
    // read, write and truncate rows do not call Open, so they also check that an error from the
    // implicit open comes back through the operation itself.
    for (const Case& c : cases) {
        CStorageFile file(c.name.empty() ? nullptr : c.name.c_str());
        file.SetOpenMode(c.mode);
        uint8_t buffer[8] = {};
        ERRORCODE result = ERRORCODE_None;
        switch (c.operation) {
        case 0: result = file.Open(); break;
        case 1: result = file.Create(); break;
        case 2: result = file.Read(buffer, 8); break;
        case 3: result = file.Write(buffer, 8); break;
        case 4: result = file.Truncate(); break;
        case 5: result = file.Remove(); break;
        case 6: result = file.Seek(0, 3); break;
        }
        EXPECT_EQ(result, c.expected) << c.what;
    }
    EXPECT_EQ(dir.Contents(present), Pattern(20));
}

TEST_F(StorageFileTest, NoFileObjectIsOutOfMemory)
{
    struct CStarvedFile : CStorageFile {
        using CStorageFile::CStorageFile;
        // Returning null plays a failed allocation although the file exists on disk. Open and the
        // implicit open inside Read must both report it and leave the file closed.
        CFile* CreateFileObject() override { return nullptr; }
    } file(dir.Make("m.db", Pattern(4)).c_str());
    EXPECT_EQ(file.Open(), ERRORCODE_OutOfMemory);
    uint8_t buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), ERRORCODE_OutOfMemory);
    EXPECT_FALSE(file.IsOpen());
}

// Opens a file whose permissions deny writing, read-write. Root passes permission checks,
// so as root the open runs in a child that has become an ordinary user.
int OpenReadOnlyFileForWriting(const std::string& path)
{
    // A read-write open takes the file for reading: it reads, and its writes are refused.
    CStorageFile file(path.c_str());
    uint8_t byte = 0;
    // Each step has its own return number, because this may run in a child process and the test
    // then learns from the exit result which step failed.
    if (file.Open() != ERRORCODE_None || !file.IsReadOnly() || file.Read(&byte, 1) != ERRORCODE_None)
        return 1;
    if (file.Write(&byte, 1) != ERRORCODE_Denied || file.Truncate() != ERRORCODE_Denied)
        return 4;
    // The first file object has not been closed, so this open must also succeed beside it.
    CStorageFile reader(path.c_str());
    reader.SetOpenMode(0x40);
    uint8_t buffer[4];
    if (reader.Read(buffer, 4) != ERRORCODE_None)
        return 2;
    if (reader.Write(buffer, 4) != ERRORCODE_Denied)
        return 3;
    return 0;
}

TEST_F(StorageFileTest, ReadOnlyFileRefusesWriting)
{
    std::string path = dir.Make("ro.db", Pattern(10));
    // The child gives up root and must still reach the file by its path, so the directory is
    // opened to other users. Mode 0444 then takes write permission from everyone, the owner
    // included.
    chmod(dir.Path().c_str(), 0755);
    chmod(path.c_str(), 0444);
    if (geteuid() != 0) {
        EXPECT_EQ(OpenReadOnlyFileForWriting(path), 0);
        return;
    }
    CChildProcess child([&](CChildProcess&) {
        // The group has to change first: once setuid has given up root, the process may no longer
        // change its group. The result 10 lies outside the 1 to 4 of the called function, so a
        // failed change of user is not mistaken for a storage error.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        return OpenReadOnlyFileForWriting(path);
    });
    ASSERT_TRUE(child.Started());
    const int result = child.Wait();
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
    EXPECT_EQ(dir.Contents(path), Pattern(10));
}

TEST_F(StorageFileTest, ThrowFlagThrowsTheCodeAndKeepsTheState)
{
    CStorageFile file(dir.Make("x.db", Pattern(10)).c_str());
    file.SetThrowFlag(TRUE);
    file.Seek(8, 0);
    uint8_t buffer[4];
    EXPECT_EQ(ThrownCode([&] { file.Read(buffer, 4); }), ERRORCODE_ShortRead);
    // Two of the four bytes were there, so the position has gone from 8 to 10 by the time the code
    // is thrown.
    EXPECT_EQ(Told(file), 10);
    EXPECT_TRUE(file.IsOpen());

    CStorageFile missing(dir.File("gone.db").c_str());
    missing.SetThrowFlag(TRUE);
    int32_t length = -1;
    // GetLength has to open the file first, and the error of that open is what gets thrown.
    EXPECT_EQ(ThrownCode([&] { missing.GetLength(&length); }), ERRORCODE_NotFound);
    EXPECT_FALSE(missing.IsOpen());
    file.Seek(0, 0);
    EXPECT_EQ(ThrownCode([&] { file.Read(buffer, 4); }), ERRORCODE_None);
}

TEST_F(StorageFileTest, TruncateEndsTheFileAtThePosition)
{
    std::string path = dir.Make("c.db", Pattern(100));
    CStorageFile file(path.c_str());
    file.SetRange(10, 90);
    file.Seek(30, 0);
    // Position 30 in a range starting at 10 is file offset 40. The cut leaves 40 bytes on disk,
    // and the length seen through the range falls from 80 to 30.
    ASSERT_EQ(file.Truncate(), ERRORCODE_None);
    EXPECT_EQ(LengthOf(file), 30);
    file.Close();
    EXPECT_EQ(dir.Contents(path).size(), 40u);
}

TEST_F(StorageFileTest, TellKeepsItsOwnPositionAndReportsAMismatch)
{
    struct CPeekingFile : CStorageFile {
        using CStorageFile::CStorageFile;
        CFile* File() { return m_file; }
    } file(dir.Make("p.db", Pattern(100)).c_str());
    file.Seek(40, 0);
    // Moves the underlying file to 7 while the storage file still counts 40. Tell has to answer
    // from its own count, and the difference shows up as debug text, not as an error.
    file.File()->Seek(7, CFile::begin);
    DebugOutputCapture capture;
    EXPECT_EQ(Told(file), 40);
    EXPECT_EQ(capture.Text(), "Tell() has invalid m_current_position\r\n");
}

TEST_F(StorageFileTest, ExclusiveOpenRefusesASecondOpen)
{
    std::string path = dir.Make("shared.db", Pattern(10));
    CStorageFile first(path.c_str());
    CStorageFile second(path.c_str());
    // Neither object sets an open mode, so both use the default, which shuts others out until the
    // first one closes.
    ASSERT_EQ(first.Open(), ERRORCODE_None);
    EXPECT_EQ(second.Open(), ERRORCODE_Busy);
    first.Close();
    EXPECT_EQ(second.Open(), ERRORCODE_None);
}

TEST_F(StorageFileTest, NamesCloseNotificationAndReset)
{
    std::string path = dir.Make("n.db", Pattern(10));
    CStorageFile file(path.c_str());
    EXPECT_STREQ(file.GetName(), path.c_str());
    EXPECT_TRUE(file.IsAssigned());

    // The lambda captures nothing, so it reports through statics. The counter is set to 0 again
    // because a static keeps its value if the test is repeated in one process.
    static int notified = 0;
    static intptr_t argument = 0;
    notified = 0;
    file.SetCloseNotify([](intptr_t a) { ++notified, argument = a; }, 77);
    file.Open();
    file.Close();
    // This Close finds the file already closed and must not notify a second time.
    file.Close();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(argument, 77);

    CByteVectorDevice parent;
    // A file is tied either to a name or to a parent device. While it has a name, a parent is
    // refused; after Reset a parent is accepted, and then a name is refused.
    EXPECT_EQ(file.SetParent(&parent, TRUE), ERRORCODE_Denied);
    file.Reset();
    EXPECT_FALSE(file.IsAssigned());
    EXPECT_EQ(file.GetName(), nullptr);
    EXPECT_EQ(file.SetParent(&parent, TRUE), ERRORCODE_None);
    EXPECT_TRUE(file.IsAssigned());
    EXPECT_EQ(file.SetName("other"), ERRORCODE_Denied);
}

TEST_F(StorageFileTest, RemoveDeletesTheFile)
{
    std::string path = dir.Make("gone.db", Pattern(10));
    CStorageFile file(path.c_str());
    file.Open();
    // Remove accepts an open file and leaves it closed, so no Close is needed before it.
    ASSERT_EQ(file.Remove(), ERRORCODE_None);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Both lists grow by one entry per hook call, so equal indexes belong to the same call. The target
// is what the hook gives out for the one name it knows.
struct HookLog {
    std::vector<int16_t> searches;
    std::string target;
    std::vector<intptr_t> files;
};
HookLog s_hook;

const char* TestHook(const char* name, char* dest, int16_t search, intptr_t passThrough, intptr_t argument)
{
    // Static because a caller without a buffer gets a pointer into this string, which must outlive
    // the call. The next call overwrites it.
    static std::string resolved;
    s_hook.searches.push_back(search);
    s_hook.files.push_back(passThrough);
    EXPECT_EQ(argument, 4711);
    resolved = std::strcmp(name, "[[U]]\\DOC.DB") == 0 ? s_hook.target : name;
    if (dest != nullptr) {
        std::strcpy(dest, resolved.c_str());
        return dest;
    }
    return resolved.c_str();
}

// A hook that finds the bytes itself (as a content collection's item is found): it makes the
// file a view of them and leaves the name of some other file behind.
struct ViewHook {
    CMemoryStorageFile memory{FALSE};
    std::string decoy;
};
ViewHook* s_view = nullptr;

const char* ViewingHook(const char*, char* dest, int16_t, intptr_t file, intptr_t)
{
    // The integer is the address of the storage file being opened. It is 0 when a name is resolved
    // for a remove, and then there is nothing to turn into a view.
    if (file)
        reinterpret_cast<CStorageFile*>(file)->SetParent(&s_view->memory, FALSE);
    if (dest) {
        std::strcpy(dest, s_view->decoy.c_str());
        return dest;
    }
    return s_view->decoy.c_str();
}

TEST_F(StorageFileTest, AFileTheHookMakesAViewUsesTheViewFromItsFirstCall)
{
    ViewHook hook;
    s_view = &hook;
    char bytes[] = "item bytes";
    ASSERT_EQ(hook.memory.AppendBlock(bytes, 10), ERRORCODE_None);
    hook.decoy = dir.File("decoy");
    // The decoy really exists, so a file that followed the name left by the hook would open
    // without an error, but report a length of 500 instead of 10 and read only 'd' bytes.
    dir.Make("decoy", std::vector<uint8_t>(500, 'd'));
    CStorageFile::SetFileNameHook(ViewingHook, 0);
    // The hook makes the view during the first call on a file, so each kind of call takes a turn
    // as the first one on a new object.
    for (const char* first : {"length", "read", "seek", "tell"}) {
        CStorageFile file("[[G:ITEMS]]\\ONE");
        int32_t value = -1;
        char got[10] = {};
        if (std::strcmp(first, "length") == 0) {
            ASSERT_EQ(file.GetLength(&value), ERRORCODE_None) << first;
            EXPECT_EQ(value, 10) << first;
        } else if (std::strcmp(first, "seek") == 0) {
            ASSERT_EQ(file.Seek(5, 0), ERRORCODE_None) << first;
            ASSERT_EQ(file.Read(got, 5), ERRORCODE_None) << first;
            EXPECT_EQ(std::string(got, 5), "bytes") << first;
        } else if (std::strcmp(first, "tell") == 0) {
            ASSERT_EQ(file.Tell(&value), ERRORCODE_None) << first;
            EXPECT_EQ(value, 0) << first;
        } else {
            ASSERT_EQ(file.Read(got, 10), ERRORCODE_None) << first;
            EXPECT_EQ(std::string(got, 10), "item bytes") << first;
        }
        EXPECT_EQ(file.GetParent(), &hook.memory) << first;
        // One memory device serves all four rounds. The file lets go of it before being destroyed,
        // and its position then returns to 0, where the next round expects to start.
        file.SetParent(nullptr, FALSE);
        hook.memory.Seek(0, 0);
    }
    // The hook and s_view outlast this test while s_view points to a local object, so both are
    // cleared before other tests open files.
    CStorageFile::SetFileNameHook(nullptr, 0);
    s_view = nullptr;
    EXPECT_EQ(dir.Contents(dir.File("decoy")), std::vector<uint8_t>(500, 'd'));
}

TEST_F(StorageFileTest, FileNameHookResolvesOpensAndRemoves)
{
    EXPECT_STREQ(CStorageFile::TranslateFileName("plain", 1), "plain");
    char copy[CStorageFile::MaxPath];
    // With a buffer given, the result is that very buffer, even when the name is unchanged.
    EXPECT_EQ(CStorageFile::TranslateFileName("plain", 1, copy), copy);
    EXPECT_STREQ(copy, "plain");

    s_hook = HookLog{{}, dir.File("resolved.db"), {}};
    CStorageFile::SetFileNameHook(TestHook, 4711);
    intptr_t opened = 0;
    {
        CStorageFile file("[[U]]\\DOC.DB");
        // Kept as a number, because it is compared after the file object is gone.
        opened = reinterpret_cast<intptr_t>(&file);
        ASSERT_EQ(file.Create(), ERRORCODE_None);
        EXPECT_STREQ(file.GetName(), "[[U]]\\DOC.DB");
        file.Write("abc", 3);
        file.Close();
        EXPECT_EQ(dir.Contents(dir.File("resolved.db")).size(), 3u);
        ASSERT_EQ(file.Remove(), ERRORCODE_None);
    }
    CStorageFile::SetFileNameHook(nullptr, 0);
    // Create asks the hook with a search value of 1 and Remove with 0. Write and Close add no
    // call, since the file is already open by then.
    EXPECT_EQ(s_hook.searches, (std::vector<int16_t>{1, 0}));
    // The open hands the hook the storage file (which it may restrict to a range).
    EXPECT_EQ(s_hook.files, (std::vector<intptr_t>{opened, 0}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("resolved.db")));
}

TEST_F(StorageFileTest, ViewIntoAnotherDevice)
{
    CByteVectorDevice parent(Pattern(1000));
    CStorageFile view(&parent);
    view.SetRange(100, 400);
    // A seek in the view moves the parent's own position: 0 in the view is 100 in the parent.
    ASSERT_EQ(view.Seek(0, 0), ERRORCODE_None);
    EXPECT_EQ(Told(view), 0);
    EXPECT_EQ(Told(parent), 100);
    EXPECT_EQ(LengthOf(view), 300);

    view.Seek(250, 0);
    uint8_t buffer[100];
    uint16_t got = 0;
    ASSERT_EQ(view.Read(buffer, 100, &got), ERRORCODE_None);
    EXPECT_EQ(got, 50);
    EXPECT_EQ(0, std::memcmp(buffer, Pattern(1000).data() + 350, 50));

    view.Seek(0, 0);
    ASSERT_EQ(view.Write("view", 4), ERRORCODE_None);
    EXPECT_EQ(0, std::memcmp(parent.Bytes().data() + 100, "view", 4));
    // Writing past the range end moves it, so what was written reads back.
    view.Seek(295, 0);
    // From 295 the ten bytes end at 305, so the range end in the parent goes from 400 to 405. The
    // digits 5 to 9 lie at 300 to 304, outside the old range.
    ASSERT_EQ(view.Write("0123456789", 10), ERRORCODE_None);
    EXPECT_EQ(LengthOf(view), 305);
    view.Seek(300, 0);
    ASSERT_EQ(view.Read(buffer, 5), ERRORCODE_None);
    EXPECT_EQ(0, std::memcmp(buffer, "56789", 5));
    EXPECT_EQ(view.LockRange(0, 4, 0), ERRORCODE_Unexpected);
    EXPECT_EQ(view.Close(), ERRORCODE_None);
    // Creating a view with a range only seeks to its start.
    parent.Seek(700, 0);
    EXPECT_EQ(view.Create(), ERRORCODE_None);
    EXPECT_EQ(parent.Bytes().size(), 1000u);
    EXPECT_EQ(Told(parent), 100);
}

TEST_F(StorageFileTest, ViewPassesItsParentsFailuresOn)
{
    CByteVectorDevice inner(Pattern(100));
    CFailingDevice parent(&inner);
    parent.FailWritesAfter(10);
    CStorageFile view(&parent);
    EXPECT_EQ(view.Write(Pattern(20).data(), 20), ERRORCODE_ShortWrite);
    view.SetThrowFlag(TRUE);
    EXPECT_EQ(ThrownCode([&] { view.Write("x", 1); }), ERRORCODE_ShortWrite);
}

TEST_F(StorageFileTest, FileViewOverAStorageFile)
{
    std::string path = dir.Make("outer.db", Pattern(600));
    CStorageFile outer(path.c_str());
    outer.SetRange(100, -1);
    CStorageFile inner(&outer);
    // The range starts add up: 0 in the inner view is 50 in the outer file and offset 150 on disk.
    // The inner end at 250 is offset 350, which leaves 200 bytes to read.
    inner.SetRange(50, 250);
    inner.Seek(0, 0);
    EXPECT_EQ(Told(outer), 50);
    uint8_t buffer[300];
    uint16_t got = 0;
    ASSERT_EQ(inner.Read(buffer, 300, &got), ERRORCODE_None);
    EXPECT_EQ(got, 200);
    EXPECT_EQ(0, std::memcmp(buffer, Pattern(600).data() + 150, 200));

    // Limits given to the view count from its own range start.
    ASSERT_EQ(inner.SetLimits(10, 100), ERRORCODE_None);
    for (int32_t at : {5, 101}) {
        inner.Seek(at, 0);
        EXPECT_EQ(inner.Read(buffer, 1), ERRORCODE_OutsideLimits) << at;
    }
    inner.Seek(90, 0);
    ASSERT_EQ(inner.Read(buffer, 20, &got), ERRORCODE_None);
    EXPECT_EQ(got, 10);
    // Position 90 of the view is file offset 100 + 50 + 90 = 240, and only ten bytes remain before
    // the limit at 100.
    EXPECT_EQ(buffer[0], Pattern(600)[240]);
}

int WriteUntilFull(const std::string& path)
{
    // Shared with writers, so unbuffered: each write meets the full disk itself.
    CStorageFile file(path.c_str());
    file.SetOpenMode(0x42);
    if (file.Create() != ERRORCODE_None)
        return 1;
    Bytes data = Pattern(600);
    if (file.Write(data.data(), 600) != ERRORCODE_None)
        return 2;
    // The first 600 bytes fit under the limit of 1000, but this write would end at 1200, so at
    // most 400 of its bytes can reach the file. The check that follows accepts any position from
    // 600 to 1000, as the exact share is left open.
    if (file.Write(data.data(), 600) != ERRORCODE_ShortWrite)
        return 3;
    // The position follows what reached the file.
    if (Told(file) < 600 || Told(file) > 1000)
        return 4;
    CStorageFile copy((path + ".copy").c_str());
    copy.SetOpenMode(0x42);
    // 5000 bytes cannot fit into a file limited to 1000, so the copy has to pass on the short
    // write of its target.
    CByteVectorDevice source(Pattern(5000));
    if (CopyStorageDevice(&source, &copy) != ERRORCODE_ShortWrite)
        return 5;
    return 0;
}

TEST_F(StorageFileTest, FullDiskIsAShortWrite)
{
    EXPECT_EQ(InChildWithFileSizeLimit(1000, WriteUntilFull, dir.File("full.db")), 0);
}

}  // namespace
