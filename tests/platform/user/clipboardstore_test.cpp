// The clipboard shared between the running programs of one user that share it: what one
// process puts on it, another finds (standard formats by number, registered ones by name, whatever number
// they have there), the owner hears that another program took it, bitmaps and promises stay
// at home, and a file or folder that others may read or change is not taken. The stored
// form is read back only when it is whole.
#include "platform/kernel/memory.h"
#include "platform/user/clipboardstore.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Adds no closing zero, so sizes and embedded zeros compare exactly. A text must bring its own, as
// std::string("mine\0", 5) does; without the length the string would end after "mine".
HGLOBAL Block(const std::string& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Opens and closes the clipboard itself, so the caller must not hold it open. The bytes are copied
// out before closing, since the handle belongs to the clipboard. An absent format gives an empty
// string, while a failed opening gives a text of its own so the two can be told apart.
std::string Bytes(UINT format)
{
    if (!OpenClipboard(HWND()))
        return "(not open)";
    HGLOBAL h = GetClipboardData(format);
    std::string s;
    if (const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr) {
        s.assign(p, GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
}

// Counts how often an owner window was told that it lost the clipboard; set to zero for each test.
int g_destroyed = 0;
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROYCLIPBOARD)
        ++g_destroyed;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Gives each test a private runtime folder and a clipboard shared through the file in it. Sharing
// is switched off again at the end, so other tests in this process do not go through the file.
class SharedClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir(run.c_str(), 0700);
        // Set before sharing is switched on, so that the shared file is looked for in the test's
        // folder and not in the real runtime folder.
        env.Set("XDG_RUNTIME_DIR", run);
        user::ShareClipboardWithUser(true);
        user::ResetClipboard();
        g_destroyed = 0;
    }
    void TearDown() override
    {
        user::ResetClipboard();
        user::ShareClipboardWithUser(false);
        ::unlink((run + "/orv-clipboard").c_str());
    }
    // Runs the steps in another process, which ends when they are done.
    static void InAnotherProcess(const std::function<void()>& steps)
    {
        // The child starts with a copy of this process's memory, and what it changes there does
        // not come back. What it puts on the clipboard can reach the parent through the shared
        // file.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A failed expectation inside the steps would go unnoticed, since the child still ends
            // with 0; the steps therefore report failure by ending with another status. Leaving by
            // _exit keeps the child from running the rest of the tests and the parent's cleanup.
            steps();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A failed assertion leaves this function alone; the calling test is marked as failed but
        // goes on.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    CTestDirectory dir{"shared-clipboard"};
    // Must stay below dir, from which it is initialised.
    const std::string run = dir.File("run");
    ScopedEnvironment env;
};

TEST_F(SharedClipboardTest, WhatAnotherProcessPutsThereIsFoundHereAndTheOwnerHearsOfIt)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "SharedClipOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("SharedClipOwner", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block(std::string("mine\0", 5)));
    CloseClipboard();
    const UINT mine = RegisterClipboardFormat("Shared Test Format");

    InAnotherProcess([] {
        // A new name registered first moves the shared one's number there.
        RegisterClipboardFormat("Only In The Other Process");
        const UINT theirs = RegisterClipboardFormat("Shared Test Format");
        if (!OpenClipboard(HWND()))
            ::_exit(3);
        EmptyClipboard();
        SetClipboardData(theirs, Block("named bytes"));
        SetClipboardData(CF_DIB, Block("a picture"));
        SetClipboardData(CF_BITMAP, HGLOBAL(CreateBitmap(2, 2, 1, 32, nullptr).value));
        SetClipboardData(CF_TIFF, HGLOBAL());  // promised
        CloseClipboard();
    });

    // The question itself makes this process look at the shared file. No message loop runs here,
    // yet the owner has been told by the time the count is checked on the next line.
    EXPECT_TRUE(IsClipboardFormatAvailable(mine));
    EXPECT_EQ(g_destroyed, 1) << "the owner lost the clipboard";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "the other program's clipboard replaced this one's";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP)) << "a bitmap stays in its program";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TIFF)) << "so does a promise";
    EXPECT_EQ(Bytes(mine), "named bytes");
    EXPECT_EQ(Bytes(CF_DIB), "a picture");
    ASSERT_TRUE(OpenClipboard(HWND()));
    // The bitmap and the promise were put after these two and leave no gap or trace in the order.
    EXPECT_EQ(EnumClipboardFormats(0), mine) << "in the order they were put";
    EXPECT_EQ(EnumClipboardFormats(mine), UINT(CF_DIB));
    CloseClipboard();

    // Looking again finds nothing new: the clipboard is not taken a second time.
    EXPECT_TRUE(IsClipboardFormatAvailable(mine));
    // What this program puts there next the other process finds.
    ASSERT_TRUE(OpenClipboard(owner));
    // Needed before putting data: it drops the formats taken from the other process and makes this
    // window the owner again.
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block(std::string("back\0", 5)));
    CloseClipboard();
    InAnotherProcess([] {
        if (Bytes(CF_TEXT) != std::string("back\0", 5))
            ::_exit(4);
    });
    DestroyWindow(owner);
    UnregisterClass("SharedClipOwner", HINSTANCE());
}

TEST_F(SharedClipboardTest, AFileOrFolderOthersMayReachIsNotTaken)
{
    const std::string path = user::SharedClipboardPath();
    ASSERT_EQ(path, run + "/orv-clipboard");
    const UINT format = RegisterClipboardFormat("Shared Test Format");
    // Plants a well-formed file that passes for another program's work, so its mode and place
    // alone decide whether it is taken. Removing the old file first makes each one new.
    auto writeFile = [&](mode_t mode) {
        user::SharedClipboard shared;
        // Any number but this process's own, so the file is not mistaken for one it wrote itself.
        shared.writer = static_cast<uint32_t>(::getpid()) + 1;
        // Differs with the mode, so the second file counts as new: 0644 is 420 and gives 427, 0600
        // is 384 and gives 391.
        shared.serial = static_cast<uint64_t>(mode) + 7;
        shared.formats.push_back(user::SharedFormat{0, "Shared Test Format", "planted"});
        ::unlink(path.c_str());
        // The unnamed stream is closed at the end of this statement, so the bytes are written
        // before the mode is set. The chmod then gives the exact mode whatever the process's umask
        // took away.
        std::ofstream(path, std::ios::binary) << user::FormatSharedClipboard(shared);
        ::chmod(path.c_str(), mode);
    };
    writeFile(0644);
    EXPECT_FALSE(IsClipboardFormatAvailable(format)) << "a file others may read";
    writeFile(0600);
    EXPECT_TRUE(IsClipboardFormatAvailable(format)) << "the same file, the user's alone";
    // Forgets the format just taken; if it stayed, the check of the link below would find it
    // whatever became of the link.
    user::ResetClipboard();
    // A link in its place is not followed.
    writeFile(0600);
    ::rename(path.c_str(), (path + ".real").c_str());
    // The link leads to a file with the mode accepted above, so the link itself is the one reason
    // left to refuse it.
    ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(format)) << "a link";
    ::unlink(path.c_str());
    ::unlink((path + ".real").c_str());
    // A runtime folder others may enter is not the user's clipboard's.
    ::chmod(run.c_str(), 0755);
    EXPECT_TRUE(user::SharedClipboardPath().empty());
    ::chmod(run.c_str(), 0700);
    // A program that does not share its clipboard neither writes nor reads the file.
    user::ShareClipboardWithUser(false);
    writeFile(0600);
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    ::unlink(path.c_str());
    ASSERT_TRUE(OpenClipboard(HWND()));
    EmptyClipboard();
    CloseClipboard();
    struct stat st {};
    // lstat looks at the name itself, so even a link that leads nowhere would be noticed.
    EXPECT_NE(::lstat(path.c_str(), &st), 0) << "nothing written";
}

// One way to spoil a stored form: damage changes the bytes of a whole form in place, and name
// serves for messages and for the test's name.
struct ParseCase {
    const char* name;
    std::function<void(std::string&)> damage;
};
// GoogleTest finds this by its name and parameter type and uses it to print the case.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class SharedClipboardFormTest : public testing::TestWithParam<ParseCase> {};

// Holds one format known by number and one known by name, the two kinds a form can carry. The
// serial needs more than 32 bits, so cutting it to 32 would give 2 and fail the comparison.
std::string Sample()
{
    user::SharedClipboard shared;
    shared.writer = 77;
    shared.serial = 0x100000002ull;
    shared.formats.push_back(user::SharedFormat{1, "", std::string("text\0", 5)});
    shared.formats.push_back(user::SharedFormat{0, "ORP clipboard file 4.0", std::string(284, 'x')});
    return user::FormatSharedClipboard(shared);
}

TEST(SharedClipboardForm, AWholeFormComesBackAsItWasWritten)
{
    const std::string bytes = Sample();
    user::SharedClipboard back;
    ASSERT_TRUE(user::ParseSharedClipboard(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.writer, 77u);
    EXPECT_EQ(back.serial, 0x100000002ull);
    ASSERT_EQ(back.formats.size(), 2u);
    EXPECT_EQ(back.formats[0].standard, 1u);
    EXPECT_EQ(back.formats[0].bytes, std::string("text\0", 5));
    EXPECT_EQ(back.formats[1].name, "ORP clipboard file 4.0");
    EXPECT_EQ(back.formats[1].bytes.size(), 284u);
}

TEST_P(SharedClipboardFormTest, ADamagedFormIsRefusedWhole)
{
    std::string bytes = Sample();
    GetParam().damage(bytes);
    user::SharedClipboard back;
    // Set to something other than zero, to show that a refusal clears the result and does not
    // leave old values in it.
    back.writer = 1;
    EXPECT_FALSE(user::ParseSharedClipboard(bytes.data(), bytes.size(), &back));
    EXPECT_TRUE(back.formats.empty());
    EXPECT_EQ(back.writer, 0u);
}

// The byte positions count on the stored layout and on what Sample puts in. A change to either,
// even to the length of the first format's bytes, can move them, and a case might then damage
// something else than its name says.
INSTANTIATE_TEST_SUITE_P(
    Damage, SharedClipboardFormTest,
    testing::Values(ParseCase{"empty", [](std::string& b) { b.clear(); }},
                    ParseCase{"another magic", [](std::string& b) { b[0] = 'X'; }},
                    ParseCase{"another version", [](std::string& b) { b[8] = 2; }},
                    ParseCase{"cut in the header", [](std::string& b) { b.resize(20); }},
                    ParseCase{"cut in a format", [](std::string& b) { b.resize(b.size() - 10); }},
                    ParseCase{"bytes after the end", [](std::string& b) { b += "z"; }},
                    ParseCase{"too many formats", [](std::string& b) { b[24] = char(65); }},
                    ParseCase{"a size past the end", [](std::string& b) { b[37] = char(0x7F); }},
                    ParseCase{"both a number and a name", [](std::string& b) { b[43] = 1; }},
                    ParseCase{"a registered number", [](std::string& b) { b[29] = char(0xC0); }}),
    [](const testing::TestParamInfo<ParseCase>& info) {
        // GoogleTest takes letters, digits and underscores in these names, so "cut in the header"
        // becomes "cut_in_the_header". Case names must still differ after the change. The cast
        // matters because isalnum is undefined for negative values.
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
