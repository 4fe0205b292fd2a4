#include "kernel_fixture.h"

#include "platform/kernel/profile.h"
#include "tests/support/file_state.h"
#include "tests/support/scratch_filesystem.h"

#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class Profile : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        m_file = "C:\\ORV\\TEST.INI";
        m_host = C("Orv/test.ini");
        std::filesystem::create_directories(C("Orv"));
    }

    void Write(const std::string& text) { Touch(m_host, text); }

    std::string Read(const char* section, const char* key, const char* def = "dflt", int size = 64)
    {
        std::string buf(static_cast<size_t>(size), '\x7F');
        int n = GetPrivateProfileString(section, key, def, buf.data(), size, m_file.c_str());
        EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf.c_str())) << "answer counts the characters stored";
        return buf.substr(0, static_cast<size_t>(n));
    }

    std::string m_file;
    std::string m_host;
};

TEST_F(Profile, ReadingRules)
{
    Write(
        "; leading comment\r\n"
        "[Paths]\r\n"
        "  Home = C:\\ORV  \r\n"
        "Empty=\r\n"
        "Quoted=\"a b\"\r\n"
        "caf\xE9=accent\r\n"
        "no equals sign here\r\n"
        ";Commented=1\r\n"
        "Home=second\r\n"
        "[ paths ]\r\n"
        "Other=from the second section\r\n");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"Paths", "Home", "C:\\ORV"},    // blanks around names and values trimmed; first key wins
        {"PATHS", "HOME", "C:\\ORV"},    // names match without case
        {"paths", "CAF\xC9", "accent"},  // CP1252 case
        {"Paths", "Empty", ""},          // "key=" is an empty value, not the default
        {"Paths", "Quoted", "\"a b\""},
        {"Paths", "Missing", "dflt"},
        {"Paths", "Commented", "dflt"},
        {"Paths", ";Commented", "dflt"},  // a comment holds no key, even with '='
        {"Paths", "no equals sign here", "dflt"},
        {"Paths", "Other", "dflt"},  // only the first section of a name counts
        {"Nowhere", "Home", "dflt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(Read("Paths", "Missing", nullptr), "");
    EXPECT_EQ(Read("Paths", "Missing", "trailing  "), "trailing");

    // A value is cut to the buffer.
    EXPECT_EQ(Read("Paths", "Home", "", 4), "C:\\");
    EXPECT_EQ(Read("Paths", "Missing", "longdefault", 5), "long");
    char one[1] = {'x'};
    EXPECT_EQ(GetPrivateProfileString("Paths", "Home", "", one, 1, m_file.c_str()), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(GetPrivateProfileString("Paths", "Home", "", one, 0, m_file.c_str()), 0);

    // A missing file gives the defaults.
    EXPECT_EQ(GetPrivateProfileString("Paths", "Home", "none", one, 1, "C:\\ORV\\ABSENT.INI"), 0);
    EXPECT_EQ(GetPrivateProfileInt("Paths", "Home", 42, "C:\\ORV\\ABSENT.INI"), 42u);
}

TEST_F(Profile, KeyAndSectionListsAndTheirTruncation)
{
    Write("[Keys]\nalpha=1\n; note\n;delta=4\nbeta=2\ngamma=\n[Two]\nx=1\n");
    std::string buf(64, '\x7F');
    int n = GetPrivateProfileString("keys", nullptr, "", buf.data(), 64, m_file.c_str());
    EXPECT_EQ(n, 17);
    EXPECT_EQ(buf.substr(0, 18), std::string("alpha\0beta\0gamma\0\0", 18));

    n = GetPrivateProfileString(nullptr, nullptr, "", buf.data(), 64, m_file.c_str());
    EXPECT_EQ(buf.substr(0, static_cast<size_t>(n) + 1), std::string("Keys\0Two\0\0", 10));

    // Too small: cut, ended by two zeros, answer size - 2, which is how callers tell.
    for (int size : {16, 10, 8, 3}) {
        std::string small(static_cast<size_t>(size) + 4, '\x7F');
        n = GetPrivateProfileString("Keys", nullptr, "", small.data(), size, m_file.c_str());
        EXPECT_EQ(n, size - 2) << size;
        EXPECT_EQ(small[static_cast<size_t>(size) - 2], '\0');
        EXPECT_EQ(small[static_cast<size_t>(size) - 1], '\0');
        EXPECT_EQ(small[static_cast<size_t>(size)], '\x7F') << "nothing beyond the buffer";
        EXPECT_EQ(small.substr(0, static_cast<size_t>(size) - 2),
                  std::string("alpha\0beta\0gamma\0", 17).substr(0, static_cast<size_t>(size) - 2));
    }

    // Room for the list but not for its final zero is too small; one more byte fits.
    struct Exact {
        const char* section;
        int size, answer;
        std::string bytes;
    };
    const Exact exact[] = {
        {"Keys", 17, 15, std::string("alpha\0beta\0gamm\0\0", 17)},
        {"Keys", 18, 17, std::string("alpha\0beta\0gamma\0\0", 18)},
        {nullptr, 9, 7, std::string("Keys\0Tw\0\0", 9)},
        {nullptr, 10, 9, std::string("Keys\0Two\0\0", 10)},
    };
    for (const Exact& e : exact) {
        std::vector<char> room(static_cast<size_t>(e.size));  // exactly the size: the sanitizers see any overrun
        n = GetPrivateProfileString(e.section, nullptr, "", room.data(), e.size, m_file.c_str());
        EXPECT_EQ(n, e.answer) << e.size;
        EXPECT_EQ(std::string(room.begin(), room.end()), e.bytes) << e.size;
    }

    // A missing section lists nothing.
    n = GetPrivateProfileString("None", nullptr, "dflt", buf.data(), 64, m_file.c_str());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buf[0], '\0');
}

TEST_F(Profile, IntegersAreSixteenBitWithALeadingMinus)
{
    Write("[N]\na=42\nb=-5\nc=  17 apples\nd=apples\ne=\nf=70000\ng=-32768\nh=+3\n");
    struct Case {
        const char* key;
        UINT expected;
    };
    const Case cases[] = {{"a", 42},     {"b", 0xFFFB}, {"c", 17},      {"d", 0}, {"e", 99}, {"f", 70000 & 0xFFFF},
                          {"g", 0x8000}, {"h", 3},      {"missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("n", c.key, 99, m_file.c_str()), c.expected) << c.key;
    EXPECT_EQ(static_cast<int16_t>(GetPrivateProfileInt("N", "missing", -1, m_file.c_str())), -1);
}

TEST_F(Profile, WritesKeepTheLayoutAndComments)
{
    const std::string original =
        "; Settings of the test\r\n"
        "[First]\r\n"
        "Key = old   \r\n"
        "; keep me\r\n"
        "Other=1\r\n"
        "\r\n"
        "[Second]\r\n"
        "x=1\r\n";
    Write(original);
    ASSERT_TRUE(WritePrivateProfileString("first", "KEY", "new", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("First", "Added", "2", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Third", "y", "3", m_file.c_str()));
    EXPECT_EQ(Slurp(m_host),
              "; Settings of the test\r\n"
              "[First]\r\n"
              "Key = new\r\n"
              "; keep me\r\n"
              "Other=1\r\n"
              "Added=2\r\n"
              "\r\n"
              "[Second]\r\n"
              "x=1\r\n"
              "\r\n"
              "[Third]\r\n"
              "y=3\r\n");

    // Null value deletes a key; null key deletes the section with its lines.
    ASSERT_TRUE(WritePrivateProfileString("First", "Other", nullptr, m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("SECOND", nullptr, nullptr, m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Second", nullptr, nullptr, m_file.c_str()));  // already gone
    EXPECT_EQ(Slurp(m_host),
              "; Settings of the test\r\n"
              "[First]\r\n"
              "Key = new\r\n"
              "; keep me\r\n"
              "Added=2\r\n"
              "\r\n"
              "[Third]\r\n"
              "y=3\r\n");
    EXPECT_EQ(Read("First", "Other"), "dflt");
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, m_file.c_str()));
}

TEST_F(Profile, WriteCreatesTheFileAndKeepsBytesAndLineEnds)
{
    m_host = C("Orv/TEST.INI");  // a new file takes the name as given
    ASSERT_TRUE(WritePrivateProfileString("Caf\xE9", "Name", "Ren\xE9\r\ninjected=1", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Caf\xE9", "Empty", "", m_file.c_str()));
    EXPECT_EQ(Slurp(m_host), "[Caf\xE9]\r\nName=Ren\xE9\r\nEmpty=\r\n");  // value cut at the line break
    EXPECT_EQ(Read("CAF\xC9", "name"), "Ren\xE9");
    EXPECT_EQ(Read("Caf\xE9", "Empty"), "");
    EXPECT_EQ(Read("Caf\xE9", "injected"), "dflt");

    // A file with LF line ends and no final one keeps its form.
    Write("[A]\nx=1");
    ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", m_file.c_str()));
    EXPECT_EQ(Slurp(m_host), "[A]\nx=1\ny=2\n");

    // The directory must exist; a failed write leaves the file as it was.
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", "C:\\NODIR\\X.INI"));
    {
        ScopedFailure fail("profilewrite");
        EXPECT_FALSE(WritePrivateProfileString("A", "x", "changed", m_file.c_str()));
    }
    EXPECT_EQ(Slurp(m_host), "[A]\nx=1\ny=2\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(C("Orv")), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(Profile, ReadOnlyFilesAndLinks)
{
    Write("[A]\nx=1\n");
    std::filesystem::create_symlink(m_host, C("Orv/link.ini"));
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "2", "C:\\ORV\\LINK.INI"));
    EXPECT_TRUE(std::filesystem::is_symlink(C("Orv/link.ini")));
    EXPECT_EQ(Slurp(m_host), "[A]\nx=2\n");

    // A read-only profile (no write bit for its owner) is not written.
    ::chmod(m_host.c_str(), 0444);
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "3", m_file.c_str()));
    EXPECT_EQ(Slurp(m_host), "[A]\nx=2\n");
    ::chmod(m_host.c_str(), 0644);

    // A directory that takes no new files: the profile is rewritten in place (the
    // superuser can always make files, so only others see this road).
    if (::geteuid() != 0) {
        ::chmod(C("Orv").c_str(), 0555);
        EXPECT_TRUE(WritePrivateProfileString("A", "x", "4", m_file.c_str()));
        ::chmod(C("Orv").c_str(), 0755);
        EXPECT_EQ(Slurp(m_host), "[A]\nx=4\n");
    }
}

TEST_F(Profile, AWriteLeavesTheProfilePrivateAndOnTheDisk)
{
    // The user's own settings: a private profile stays private, and once the write answers
    // its text has reached the disk (a crash after it cannot bring back an empty file).
    CScratchFileSystem disk = CScratchFileSystem::Ext4(C("Orv/disk"), 16 << 20, "noauto_da_alloc");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string host = C("Orv/disk/user.ini");
    Touch(host, "[A]\r\nx=1\r\n");
    ASSERT_EQ(::chmod(host.c_str(), 0600), 0);
    ASSERT_TRUE(WritePrivateProfileString("A", "Secret", std::string(8192, 's').c_str(), "C:\\ORV\\DISK\\USER.INI"));
    EXPECT_EQ(filestate::Mode(host), 0600u);
    std::optional<uint64_t> unwritten = filestate::UnwrittenPages(host);
    if (!unwritten)
        GTEST_SKIP() << "the kernel cannot tell which pages wait for the disk";
    EXPECT_EQ(*unwritten, 0u);
    EXPECT_EQ(filestate::Names(C("Orv/disk")), (std::vector<std::string>{"lost+found", "user.ini"}));
}

TEST_F(Profile, BareNamesLiveInTheWindowsDirectory)
{
    std::filesystem::create_directories(C("Windows"));
    Touch(C("Windows/orvold.ini"), "[Configuration]\r\nUserName=Ann\r\n");
    char buf[32];
    EXPECT_EQ(GetPrivateProfileString("Configuration", "UserName", "", buf, sizeof buf, "ORVOLD.INI"), 3);
    EXPECT_STREQ(buf, "Ann");

    ASSERT_TRUE(WriteProfileString("windows", "device", "PDF,pdf,FILE:"));
    EXPECT_EQ(Slurp(C("Windows/WIN.INI")), "[windows]\r\ndevice=PDF,pdf,FILE:\r\n");
    EXPECT_EQ(GetProfileString("Windows", "Device", "?", buf, sizeof buf), 13);
    EXPECT_STREQ(buf, "PDF,pdf,FILE:");
    ASSERT_TRUE(WriteProfileString("windows", "Beep", "-1"));
    EXPECT_EQ(static_cast<int16_t>(GetProfileInt("windows", "beep", 0)), -1);
    EXPECT_EQ(GetProfileString("windows", "none", "?", buf, sizeof buf), 1);

    // A value the host answers wins over the file while its provider answers.
    std::optional<std::string> answer = "Office,CUPS,Office:";
    SetWinIniValueProvider("windows", "device", [&] { return answer; });
    EXPECT_EQ(GetProfileString("WINDOWS", "DEVICE", "?", buf, sizeof buf), 19);
    EXPECT_STREQ(buf, "Office,CUPS,Office:");
    EXPECT_EQ(GetPrivateProfileString("windows", "device", "?", buf, sizeof buf, "win.ini"), 19);
    answer.reset();
    EXPECT_EQ(GetProfileString("windows", "device", "?", buf, sizeof buf), 13);
    SetWinIniValueProvider("windows", "device", nullptr);

    // The Windows directory is made when a bare name is first written.
    SetWindowsDirectory("C:\\WINNEW");
    ASSERT_TRUE(WritePrivateProfileString("A", "b", "c", "NEW.INI"));
    EXPECT_EQ(Slurp(C("WINNEW/NEW.INI")), "[A]\r\nb=c\r\n");
}

}  // namespace
