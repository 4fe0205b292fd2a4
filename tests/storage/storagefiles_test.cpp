/*
 * Checks four relatives of the storage file: a buffered reader, a text line reader, a device made
 * of memory blocks, and a temporary file that deletes itself. Results are compared as plain
 * numbers: 0 is success, -7 a short read and -5 a refused change. The buffered tests put a
 * counting device under the reader, so they can tell which reads came from the buffer. The
 * temporary file tests change the temporary directory for the whole process and put the old one
 * back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/bufferedstoragefile.h"
#include "storage/memorystoragefile.h"
#include "storage/memorymanager.h"
#include "storage/tempstoragefile.h"
#include "tests/storage/support/failing_device.h"
#include "tests/storage/support/temp_directory.h"

namespace {

std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    return bytes;
}

struct Buffered : ::testing::Test {
    // The order of these members matters: each one is built with the address of the one before it,
    // and destruction runs the other way.
    CByteVectorDevice inner{Counting(10000)};
    CFailingDevice counted{&inner};  // counts the reads that reach the file
    CBufferedStorageFile file{&counted};
    void SetUp() override { file.SetBuffer(2048); }
};

TEST_F(Buffered, SmallReadsFillTheBufferLargeReadsBypassIt)
{
    uint8_t byte = 0;
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(byte, Counting(3000)[2999]);
    // 3000 single bytes need two fills of 2048: the first ends at 2048, the second at 4096.
    EXPECT_EQ(counted.ReadSizes(), (std::vector<uint16_t>{2048, 2048}));

    CBufferedStorageFile fresh(&counted);
    fresh.SetBuffer(2048);
    // The 3000 reads left the shared device at 4096, so the new reader must go back to the start.
    fresh.Seek(0, 0);
    std::vector<uint8_t> big(4096);
    ASSERT_EQ(fresh.Read(big.data(), 4096), 0);
    EXPECT_EQ(counted.ReadSizes().back(), 4096);
    EXPECT_EQ(counted.Reads(), 3);
    EXPECT_EQ(big, std::vector<uint8_t>(Counting(4096)));
}

TEST_F(Buffered, SeekInsideTheBufferTouchesNoFile)
{
    uint8_t bytes[100];
    ASSERT_EQ(file.Seek(500, 0), 0);
    ASSERT_EQ(file.Read(bytes, 100), 0);
    const int reads = counted.Reads();
    ASSERT_EQ(file.Seek(-10, 1), 0);
    int32_t here = 0;
    ASSERT_EQ(file.Tell(&here), 0);
    // The read ended at 600, and ten bytes back is 590, still inside the buffer.
    EXPECT_EQ(here, 590);
    uint8_t byte = 0;
    ASSERT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(byte, Counting(1000)[590]);
    uint8_t again[4];
    uint16_t got = 0;
    ASSERT_EQ(file.ReadAt(1000, again, 4, &got), 0);
    EXPECT_EQ(std::memcmp(again, Counting(1004).data() + 1000, 4), 0);
    EXPECT_EQ(counted.Reads(), reads);  // all from the buffer
    ASSERT_EQ(file.Seek(8000, 0), 0);   // outside: the buffer is dropped
    ASSERT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(byte, Counting(8001)[8000]);
    EXPECT_EQ(counted.Reads(), reads + 1);
    // At the end: short reads as the storage file gives them.
    ASSERT_EQ(file.Seek(9998, 0), 0);
    // Two bytes are left of 10000. Without a place for the count that is an error; with one, the
    // next read succeeds and reports 2.
    EXPECT_EQ(file.Read(bytes, 4), -7);
    ASSERT_EQ(file.Seek(9998, 0), 0);
    ASSERT_EQ(file.Read(bytes, 4, &got), 0);
    EXPECT_EQ(got, 2);
}

TEST_F(Buffered, ReadOnly)
{
    EXPECT_EQ(file.Write("x", 1), -5);
    EXPECT_EQ(file.Truncate(), -5);
    EXPECT_EQ(file.Create(), -5);
    EXPECT_EQ(file.MoveData(0, 10, 5), -5);
    CBufferedStorageFile named("x");
    EXPECT_EQ(named.GetOpenMode(), 0x40);
}

std::string ReadLines(const std::string& text, WORD flags)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    CByteVectorDevice device(bytes);
    CTextStorageFile file(&device);
    // A buffer of 16 is shorter than some test lines, so a line has to be put together from
    // several fills.
    file.SetBuffer(16);
    std::string out;
    char line[32];
    // The first nonzero result ends the loop, and text delivered along with it is not added.
    while (file.ReadLine(line, sizeof line, flags) == 0)
        out += std::string(line) + "|";
    return out;
}

TEST(TextStorageFile, Lines)
{
    // The same text gives "abc" with flags 3 and "#x", an empty line and "abc" with 0. With 4, a
    // line end between brackets stays in the line and the brackets go. A line of 40 characters is
    // cut to 31 plus the null, and its rest is skipped.
    struct Case {
        std::string text;
        WORD flags;
        std::string lines;
    } cases[] = {
        {"#x\n\nabc\n", 3, "abc|"},
        {"#x\n\nabc\n", 0, "#x||abc|"},
        {"a[b\r\nc]d\n", 4, "ab\r\ncd|"},
        {"one\r\ntwo\r\n", 0, "one|two|"},
        {std::string(40, 'z') + "\nend\n", 0, std::string(31, 'z') + "|end|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLines(c.text, c.flags), c.lines) << c.text;
}

TEST(TextStorageFile, TheLastLineWithoutALineEndEndsWithAShortRead)
{
    std::vector<uint8_t> bytes = {'a', 'b'};
    CByteVectorDevice device(bytes);
    CTextStorageFile file(&device);
    char line[8];
    // The text arrives together with the error, so a caller that stops at a nonzero result must
    // still look at the line.
    EXPECT_EQ(file.ReadLine(line, sizeof line, 0), -7);
    EXPECT_STREQ(line, "ab");
}

TEST(MemoryStorageFile, ReadsAcrossBlocks)
{
    CMemoryStorageFile device(TRUE);
    auto* first = static_cast<uint8_t*>(ProgramAlloc(10));
    auto* second = static_cast<uint8_t*>(ProgramAlloc(20));
    for (int i = 0; i < 10; ++i)
        first[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 20; ++i)
        second[i] = static_cast<uint8_t>(10 + i);
    ASSERT_EQ(device.AppendBlock(first, 10), 0);
    ASSERT_EQ(device.AppendBlock(second, 20), 0);
    uint8_t bytes[15];
    ASSERT_EQ(device.Seek(5, 0), 0);
    // Five bytes come from the first block and ten from the second, so the values 5 to 19 run on
    // without a gap.
    ASSERT_EQ(device.Read(bytes, 15), 0);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(bytes[i], 5 + i);
    ASSERT_EQ(device.Seek(0, 2), 0);
    int32_t here = 0;
    device.Tell(&here);
    EXPECT_EQ(here, 30);
    EXPECT_EQ(device.Read(bytes, 1), -7);
    uint16_t got = 9;
    EXPECT_EQ(device.Read(bytes, 1, &got), 0);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(device.Seek(-5, 2), 0);
    EXPECT_EQ(device.Read(bytes, 10), -7);
    // Again five bytes from position 25: the failed read just before did not move the position.
    ASSERT_EQ(device.Read(bytes, 10, &got), 0);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(device.Seek(0, 3), -2);
    EXPECT_EQ(device.Write(bytes, 1), -5);
    EXPECT_EQ(device.GetName(), nullptr);
}

TEST(TempStorageFile, RemovesItsFile)
{
    CTestDirectory dir;
    const char* saved = CStorageFile::GetTempDirectory();
    const std::string previous = saved ? saved : "";
    CStorageFile::SetTempDirectory(dir.Path().c_str());
    std::string name;
    {
        CTempStorageFile temp("~tst");
        ASSERT_NE(temp.GetName(), nullptr);
        // Copied, because the name is needed after the temporary file object is gone.
        name = temp.GetName();
        EXPECT_EQ(temp.SetName("other"), -3);
        ASSERT_EQ(temp.Open(), 0);  // not created yet: Open creates it
        EXPECT_TRUE(temp.OwnsFile());
        ASSERT_EQ(temp.Write("abc", 3), 0);
        temp.Close();
        CStorageFile reader(name.c_str());
        int32_t length = 0;
        ASSERT_EQ(reader.GetLength(&length), 0);
        EXPECT_EQ(length, 3);
    }
    // Close kept the file, as the reader saw; the end of the block destroyed the temporary object
    // and with it the file.
    CStorageFile gone(name.c_str());
    EXPECT_EQ(gone.Open(), -20);
    CStorageFile::SetTempDirectory(previous.c_str());
}

// The temporary directory of one test, given back at the end.
class TempFolder {
public:
    TempFolder()
    {
        const char* saved = CStorageFile::GetTempDirectory();
        m_previous = saved ? saved : "";
        CStorageFile::SetTempDirectory(m_dir.Path().c_str());
    }
    ~TempFolder()
    {
        // Runs before m_dir is destroyed, so the setting no longer names the test directory when
        // that goes.
        CStorageFile::SetTempDirectory(m_previous.c_str());
        SetTempPrefixUserNumber(0);
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make results
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    CTestDirectory m_dir;
    std::string m_previous;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TempStorageFile, IsTheUsersAloneAndNeverWrittenThroughALink)
{
    TempFolder folder;
    // With the mask at 0, the mode 0600 found later can only come from the way the file is
    // created.
    const mode_t mask = ::umask(0);  // a new file would be 0666
    CTempStorageFile temp("~tst");
    ASSERT_NE(temp.GetName(), nullptr);
    const std::string chosen = temp.GetName();
    // Someone plants a link under the name made at construction, to a file of theirs.
    const std::string victim = folder.File("victim");
    std::ofstream(victim) << "victim";
    ASSERT_EQ(::symlink(victim.c_str(), chosen.c_str()), 0);
    ASSERT_EQ(temp.Create(), 0);
    ::umask(mask);
    ASSERT_EQ(temp.Write("secret", 6), 0);
    ASSERT_EQ(temp.Flush(), 0);
    EXPECT_EQ(Slurp(victim), "victim");
    const std::string made = temp.GetName();
    // The planted link occupies the first name, so Create has to move on to another one with the
    // same prefix.
    EXPECT_NE(made, chosen);
    EXPECT_EQ(made.rfind(folder.File("~tst"), 0), 0u) << made;
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report on its target.
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Slurp(made), "secret");
    // Closed and opened again, the file is not taken through a link put in its place.
    temp.Close();
    ASSERT_EQ(::unlink(made.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), made.c_str()), 0);
    EXPECT_NE(temp.Open(), 0);
    EXPECT_NE(temp.Write("x", 1), 0);
    EXPECT_EQ(Slurp(victim), "victim");
}

TEST(TempStorageFile, PrefixesCarryTheUsersNumber)
{
    TempFolder folder;
    struct Case {
        int16_t user;
        const char* prefix;
        const char* begins;
    };
    // Exactly three x after the tilde are replaced by the user number, padded to three digits: 7
    // gives 007. Prefixes without them, such as "~xxD", stay as they are.
    const Case cases[] = {
        {7, "~xxxD", "~007D"}, {123, "~xxxI", "~123I"}, {0, "~xxxU", "~000U"}, {7, "~FE", "~FE"}, {7, "~xxD", "~xxD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        SetTempPrefixUserNumber(c.user);
        EXPECT_EQ(NumberedTempPrefix(c.prefix), c.begins);
        CTempStorageFile temp(c.prefix);
        ASSERT_EQ(temp.Create(), 0);
        std::string name = temp.GetName();
        EXPECT_EQ(name.rfind(folder.File(c.begins), 0), 0u) << name;
        // Six characters follow the prefix in the finished name.
        EXPECT_EQ(name.size(), folder.File(c.begins).size() + 6) << name;
    }
    // Each temporary file is destroyed at the end of its round, so nothing may be left in the
    // directory.
    EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
