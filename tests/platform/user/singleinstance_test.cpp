/*
 * Checks how a later start of a program hands its commands to the running one over a Unix socket.
 * One SingleInstance listens, and another, or a raw connection, delivers; Poll returns the waiting
 * commands as one flat list, Accept as one list per start. A hand-off succeeds only once somebody
 * listens. Further tests tie the socket to a window with WatchDescriptor, so that waiting starts
 * reach the message loop as a posted message, and try foreign users, stale sockets and failing
 * directories.
 */
#include "platform/user/singleinstance.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"
#include "tests/support/child_process.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What a program of whatever user does when it reaches the socket: connects and writes.
bool ConnectAndWrite(const std::string& path, const std::string& data)
{
    // True means that the connection was made and all bytes were written, not that the listener
    // took them: a peer that is turned away can still get true here.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    if (fd >= 0)
        close(fd);
    return ok;
}

class SingleInstanceTest : public testing::Test {
protected:
    // Must stay declared before dir, whose initializer uses it. The "run" directory does not exist
    // yet; a test either makes it or leaves that to Listen.
    CTestDirectory tmp{"orv-single"};
    std::string dir = tmp.File("run");
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirst)
{
    SingleInstance first("orvtest", dir);
    EXPECT_FALSE(first.HandOff({"x"}));  // nobody listens yet
    ASSERT_TRUE(first.Listen());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SingleInstance second("orvtest", dir);
    EXPECT_FALSE(second.Listen());
    ASSERT_TRUE(
        second.HandOff({SingleInstance::OpenCommand("C:\\ORV\\A.ORV"), SingleInstance::OpenCommand("say \"hi\".orv")}));
    // Quotes inside a file name are doubled and backslashes stay as they are, so say "hi".orv
    // travels as say ""hi"".orv between the outer quotes.
    EXPECT_EQ(first.Poll(), (std::vector<std::string>{"[open(\"C:\\ORV\\A.ORV\")]", "[open(\"say \"\"hi\"\".orv\")]"}));
    EXPECT_TRUE(first.Poll().empty());
}

TEST_F(SingleInstanceTest, EachLaterStartIsOneConversation)
{
    SingleInstance first("orvtest", dir), second("orvtest", dir);
    ASSERT_TRUE(first.Listen());
    ASSERT_TRUE(second.HandOff({"[open(\"a b.orv\")]", "[print(\"c.orv\")]"}));
    ASSERT_TRUE(second.HandOff({}));  // a start without files
    // Commands travel one per line with a blank line at the end, as the raw bytes in the next test
    // show. A command with a line break and an empty one would upset that framing; they are left
    // out while the hand-off still succeeds.
    ASSERT_TRUE(second.HandOff({"[open(\"d.orv\")]", "with a\nline break", ""}));
    using Starts = std::vector<std::vector<std::string>>;
    // Accept keeps the start without files as an empty list, so three starts give three entries.
    EXPECT_EQ(first.Accept(),
              (Starts{{"[open(\"a b.orv\")]", "[print(\"c.orv\")]"}, {}, {"[open(\"d.orv\")]"}}));
    EXPECT_EQ(first.Accept(), Starts{});
}

TEST_F(SingleInstanceTest, AStartOfAnotherUserIsTurnedAwayWhereverTheSocketLies)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a peer of another user needs the test to run as root";
    SingleInstance first("orvtest", dir);
    ASSERT_TRUE(first.Listen());
    // Opened up by a careless hand: the directory's mode no longer keeps anyone out.
    const std::string socketPath = first.SocketPath();
    // The other user needs search permission on both directories and write permission on the
    // socket. Without all three the child's connect would fail and the listener's own check of the
    // peer would not be reached.
    ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
    CChildProcess stranger([&](CChildProcess&) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. The exit codes 10 and 11 tell a failed switch of user from a failed
        // connection.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        return ConnectAndWrite(socketPath, "[open(\"C:\\EVIL.ORV\")]\n\n") ? 0 : 11;
    });
    ASSERT_TRUE(stranger.Started());
    const int result = stranger.Wait();
    // The stranger must really have connected and written; otherwise the empty Accept below would
    // prove nothing.
    ASSERT_EQ(result, 0) << CChildProcess::Describe(result);
    EXPECT_TRUE(first.Accept().empty());
    // The same bytes from this user's program are heard.
    ASSERT_TRUE(ConnectAndWrite(socketPath, "[open(\"C:\\MINE.ORV\")]\n\n"));
    EXPECT_EQ(first.Poll(), std::vector<std::string>{"[open(\"C:\\MINE.ORV\")]"});
}

// The window manager waits on the channel with its input: a window hears once per batch of
// waiting starts, and no more once the watch ends.
struct Notices {
    // A window procedure is a plain function without an object, so the channel and the results are
    // static. They outlive a test, which is why the test sets them before it starts watching.
    static inline SingleInstance* channel = nullptr;
    static inline int heard = 0;
    static inline std::vector<std::vector<std::string>> starts;
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        if (msg != WM_USER + 1)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        ++heard;
        EXPECT_EQ(lParam, channel->Descriptor());
        // Accept takes all waiting starts at once, which is why a single notice is enough for
        // several of them.
        for (auto& s : channel->Accept())
            starts.push_back(s);
        return 0;
    }
};

TEST_F(SingleInstanceTest, AWatchedChannelPostsOneNoticeForWhatWaits)
{
    TestDriver driver;
    SingleInstance first("orvtest", dir), second("orvtest", dir);
    ASSERT_TRUE(first.Listen());
    WNDCLASS wc;
    wc.lpfnWndProc = Notices::Proc;
    wc.lpszClassName = "ChannelNotices";
    RegisterClass(&wc);
    HWND w = CreateWindow("ChannelNotices", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(w);
    Notices::channel = &first;
    Notices::heard = 0;
    Notices::starts.clear();
    EXPECT_FALSE(WatchDescriptor(-1, w, WM_USER + 1));
    ASSERT_TRUE(WatchDescriptor(first.Descriptor(), w, WM_USER + 1));
    driver.RunUntilIdle();
    EXPECT_EQ(Notices::heard, 0);  // nobody waits yet

    // Both hand-offs come before the loop runs, so they wait together and must produce one notice
    // with two starts.
    ASSERT_TRUE(second.HandOff({"one"}));
    ASSERT_TRUE(second.HandOff({"two", "three"}));
    driver.RunUntilIdle();
    EXPECT_EQ(Notices::heard, 1);
    EXPECT_EQ(Notices::starts, (std::vector<std::vector<std::string>>{{"one"}, {"two", "three"}}));

    UnwatchDescriptor(first.Descriptor());
    ASSERT_TRUE(second.HandOff({"four"}));
    driver.RunUntilIdle();
    EXPECT_EQ(Notices::heard, 1);
    EXPECT_EQ(first.Poll(), std::vector<std::string>{"four"});  // it waited to be asked for

    // The watch goes with its window.
    ASSERT_TRUE(WatchDescriptor(first.Descriptor(), w, WM_USER + 1));
    DestroyWindow(w);
    ASSERT_TRUE(second.HandOff({"five"}));
    driver.RunUntilIdle();
    EXPECT_EQ(Notices::heard, 1);
    EXPECT_EQ(first.Poll(), std::vector<std::string>{"five"});
    // The pointer refers to a local of this test and must not outlast it.
    Notices::channel = nullptr;
}

// Without a screen and timers a message loop would end at once; a watched channel keeps it
// waiting until a later start comes.
TEST_F(SingleInstanceTest, TheMessageLoopWaitsForAWatchedChannel)
{
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    CChildProcess program([&](CChildProcess& self) {
        SingleInstance first("orvtest", dir);
        if (!first.Listen())
            return 10;
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ChannelLoop";
        RegisterClass(&wc);
        HWND w = CreateWindow("ChannelLoop", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(), nullptr);
        if (!WatchDescriptor(first.Descriptor(), w, WM_USER + 2))
            return 11;
        // Sent only after listening and watching have succeeded, so the parent cannot hand off too
        // early.
        self.Send('R');
        MSG m;
        for (;;) {
            // GetMessage returns zero when it takes WM_QUIT, which would mean that the loop did
            // not stay alive for the channel.
            if (!GetMessage(&m, HWND(), 0, 0))
                return 12;  // the loop ended instead of waiting
            if (m.hwnd == w && m.message == WM_USER + 2)
                break;
            DispatchMessage(&m);
        }
        std::vector<std::string> got = first.Poll();
        return got == std::vector<std::string>{"late"} ? 0 : 14;
    });
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.Expect('R'));
    // Gives the child time to block in GetMessage with nothing waiting. Without the pause the
    // start could already be there and the wait would go untested.
    usleep(100 * 1000);
    SingleInstance later("orvtest", dir);
    ASSERT_TRUE(later.HandOff({"late"}));
    const int result = program.Wait();
    EXPECT_EQ(result, 0) << CChildProcess::Describe(result);
}

TEST_F(SingleInstanceTest, AStaleSocketOfAnEndedInstanceIsReplaced)
{
    // bind does not make missing directories, so this one has to exist first.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string path = dir + "/orvtest.sock";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);  // bound but never listening: what a crashed instance leaves
    SingleInstance next("orvtest", dir);
    // The socket file outlives its closed descriptor but nobody listens behind it, so the hand-off
    // fails and Listen may take over the path.
    EXPECT_FALSE(next.HandOff({"[open(\"X\")]"}));
    EXPECT_TRUE(next.Listen());
    SingleInstance other("orvtest", dir);
    EXPECT_TRUE(other.HandOff({}));
    EXPECT_TRUE(next.Poll().empty());  // "come to the front" carries no command
}

TEST_F(SingleInstanceTest, AFailedListenSaysWhy)
{
    // The first two cases need the regular file written below: once as the directory itself, once
    // as a parent in the path. The 120 letters of the third exceed what a Unix socket address can
    // hold.
    struct Case {
        const char* name;
        std::string directory;
        const char* says;
    } cases[] = {
        {"the directory is a file", tmp.Path() + "/file", "not a directory of this user"},
        {"the directory cannot be made", tmp.Path() + "/file/run", "Not a directory"},
        {"the path is too long", tmp.Path() + "/" + std::string(120, 'd'), "too long"},
    };
    {
        std::ofstream(tmp.Path() + "/file") << "x";
    }
    for (const Case& c : cases) {
        SingleInstance one("orvtest", c.directory);
        EXPECT_FALSE(one.Listen()) << c.name;
        EXPECT_NE(one.Error().find(c.says), std::string::npos) << c.name << ": " << one.Error();
    }
    SingleInstance first("orvtest", dir), second("orvtest", dir);
    ASSERT_TRUE(first.Listen());
    EXPECT_EQ(first.Error(), "");
    // Unlike the stale socket above, this one has a live listener, so it is not replaced.
    EXPECT_FALSE(second.Listen());
    EXPECT_NE(second.Error().find("another instance"), std::string::npos) << second.Error();
}

}  // namespace
