// Text through the desktop's clipboard on a real X server (Xvfb on a display of the test's
// own): text the program puts on its clipboard is read by xclip, another program, with its
// line ends and its accents as the desktop writes them; text xclip puts there is what the
// program's clipboard then holds.
#include "platform/display/display.h"
#include "platform/kernel/memory.h"
#include "platform/user/winuser.h"
#include "tests/support/child_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program started for the test, killed and reaped on every way out of it.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::string& out, int keepFd = -1, const std::string& in = "")
    {
        const std::string tool = FindTool(args[0]);
        m_pid = ::fork();
        if (m_pid == 0) {
            // It goes with the test also when the test is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int i = in.empty() ? ::open("/dev/null", O_RDONLY) : ::open(in.c_str(), O_RDONLY);
            if (o < 0 || i < 0 || ::dup2(o, 1) < 0 || ::dup2(o, 2) < 0 || ::dup2(i, 0) < 0)
                ::_exit(126);
            if (keepFd >= 0 && ::dup2(keepFd, 3) < 0)
                ::_exit(126);
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~Started() { Stop(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    // Whether it ended (its status in code); the pump runs while it does not.
    bool WaitPumping(const std::function<void()>& pump, int timeoutMs, int* code)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            pump();
            ::usleep(5000);
        }
        return false;
    }
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

class DesktopClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xclip"})
            if (FindTool(tool).empty())
                GTEST_FAIL() << tool << " is missing: scripts/setup.sh installs it";
        user::ResetClipboard();
    }
    void TearDown() override
    {
        display::Install(nullptr);
        user::ResetClipboard();
        server.reset();
    }
    // Xvfb on the first free display of ORV_TEST_X_DISPLAYS ("300-309"), else on one it
    // picks; answers its name.
    std::string StartServer()
    {
        int first = -1, last = -1;
        if (const char* range = std::getenv("ORV_TEST_X_DISPLAYS"); range && *range)
            std::sscanf(range, "%d-%d", &first, &last);
        for (int n = first; n <= last || first < 0; ++n) {
            std::vector<std::string> args{"Xvfb"};
            if (first >= 0) {
                struct stat st {};
                if (::lstat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0 ||
                    ::lstat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0)
                    continue;
                // Appended, not summed: g++ at -O3 misreads the sum as an overlapping copy.
                std::string number(":");
                number += std::to_string(n);
                args.push_back(number);
            }
            int fds[2];
            if (::pipe(fds) != 0)
                return {};
            for (const char* a : {"-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"})
                args.push_back(a);
            server = std::make_unique<Started>(args, dir.File("xvfb.out"), fds[1]);
            ::close(fds[1]);
            std::string told;
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
                told += c;
            ::close(fds[0]);
            if (!told.empty())
                return ":" + told;
            server.reset();
            if (first < 0)
                break;
        }
        return {};
    }
    CTestDirectory dir{"desktop-clipboard"};
    ScopedEnvironment env;
    std::unique_ptr<Started> server;
};

TEST_F(DesktopClipboardTest, TextGoesToTheDesktopAndComesBackFromAnotherProgram)
{
    const std::string name = StartServer();
    ASSERT_FALSE(name.empty()) << "Xvfb did not start: " << Slurp(dir.File("xvfb.out"));
    env.Set("DISPLAY", name);
    env.Unset("WAYLAND_DISPLAY");
    env.Unset("SDL_VIDEODRIVER");
    // The desktop's libraries that SDL loads keep memory they never free: the screen is made
    // in a child process, which tells what it found in a report and ends without a leak check.
    const std::string report = dir.File("report.txt");
    CChildProcess child([&](CChildProcess&) {
        std::ofstream out(report, std::ios::binary);
        std::string error;
        auto screen = display::CreateInteractive(640, 480, 1, &error);
        if (!screen) {
            out << "no screen: " << error << "\n";
            return 1;
        }
        display::Install(std::move(screen));
        auto pump = [] {
            display::Event event;
            while (display::Current().Poll(event)) {
            }
        };
        int problems = 0;
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds) {
                out << what << "\n";
                ++problems;
            }
        };
        // Two lines with an accent, as the program's text holds them (CR LF, Windows-1252).
        const std::string text = "Caf\xE9 au lait\r\nsecond line";
        if (!OpenClipboard(HWND()))
            return 2;
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
        {
            Started reader({"xclip", "-o", "-selection", "clipboard"}, dir.File("read.out"));
            int code = -1;
            expect(reader.WaitPumping(pump, 20000, &code) && code == 0, "xclip -o did not end well");
        }
        const std::string read = Slurp(dir.File("read.out"));
        expect(read == "Caf\xC3\xA9 au lait\nsecond line", "xclip read \"" + read + "\", not UTF-8 with line feeds");

        // xclip's text, once it owns the desktop's clipboard, is the program's clipboard.
        std::ofstream(dir.File("give.in"), std::ios::binary) << "from xclip \xC2\xBD\nnext";
        Started giver({"xclip", "-i", "-quiet", "-selection", "clipboard"}, dir.File("give.out"), -1,
                      dir.File("give.in"));
        bool arrived = false;
        std::string got;
        for (int i = 0; i < 400 && !arrived; ++i) {
            pump();
            if (IsClipboardFormatAvailable(CF_TEXT) && OpenClipboard(HWND())) {
                if (HGLOBAL h = GetClipboardData(CF_TEXT)) {
                    got = static_cast<const char*>(GlobalLock(h));
                    GlobalUnlock(h);
                }
                CloseClipboard();
                arrived = got.rfind("from xclip", 0) == 0;
            }
            if (!arrived)
                ::usleep(25000);
        }
        expect(arrived && got == "from xclip \xBD\r\nnext",
               "the program's clipboard holds \"" + got + "\", not xclip's text in Windows-1252 with CR LF");
        giver.Stop();
        return problems;
    });
    const int code = child.Wait(60000);
    EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(report);
}

}  // namespace
