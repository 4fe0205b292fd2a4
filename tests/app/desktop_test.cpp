// The real program on an X server of the test's own with a window manager (Xvfb and openbox):
// one title bar, the window manager's, whose buttons maximize, minimize and close the
// program; the whole window on a display of 1024 x 600; a dense display drawn at twice the
// size; a second start bringing the first forward, out of an icon or from under another
// window; the program ending when the display goes away; the wheel scrolling a project. The
// screens are compared with the expected pictures in tests/app/fixtures (what the window
// manager draws is openbox's Clearlooks theme, pinned by the test's own settings).
#include "tests/support/child_process.h"
#include "tests/support/png_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Polls until the condition holds or the time is up; answers the last look.
bool WaitFor(const std::function<bool()>& holds, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (holds())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs a program: its arguments, the environment as it is plus the given entries, its
// standard output and error into files. Long-lived ones stay under the test's control.
std::unique_ptr<CChildProcess> Spawn(const std::vector<std::string>& args,
                                     const std::vector<std::pair<std::string, std::string>>& env,
                                     const std::string& out, const std::string& err, int keepFd = -1)
{
    const std::string program = FindTool(args[0]).empty() ? args[0] : FindTool(args[0]);
    return std::make_unique<CChildProcess>([=](CChildProcess&) {
        for (const auto& [k, v] : env)
            v == "\x01" ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            return 126;
        if (keepFd >= 0 && dup2(keepFd, 3) < 0)
            return 126;
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 127;
    });
}

const char kUnset[] = "\x01";

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;       // the client area on the screen
    int left = 0, right = 0, top = 0, bottom = 0;  // the window manager's frame around it
    int FrameLeft() const { return x - left; }
    int FrameTop() const { return y - top; }
    int FrameRight() const { return x + width + right; }
    int FrameBottom() const { return y + height + bottom; }
};

class DesktopTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (auto* p : {&orv, &cover, &wm})
            if (*p) {
                ::kill((*p)->Pid(), SIGTERM);
                (*p)->Wait(10000);
                p->reset();
            }
        StopServer();
    }

    // ---- the X server and the window manager ----

    // An X server of the size and density with openbox on it: on a display number of
    // ORV_TEST_X_DISPLAYS ("110-119") when that is set, else one the server picks as free.
    void StartDesktop(int width, int height, int dpi)
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xmessage", "import"})
            ASSERT_FALSE(FindTool(tool).empty()) << tool << " is missing: scripts/setup.sh installs it";
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // The server writes the number it took on a pipe once it listens (-displayfd).
        auto start = [&](const std::string& number) {
            int fds[2];
            if (::pipe(fds) != 0)
                return false;
            std::vector<std::string> args{"Xvfb"};
            if (!number.empty())
                args.push_back(":" + number);
            for (const char* a : {"-displayfd", "3", "-screen", "0"})
                args.push_back(a);
            args.insert(args.end(), {screen, "-dpi", std::to_string(dpi), "-nolisten", "tcp"});
            server = Spawn(args, {}, dir.File("xvfb.out"), dir.File("xvfb.err"), fds[1]);
            ::close(fds[1]);
            std::string told;
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
                told += c;
            ::close(fds[0]);
            if (told.empty() || (!number.empty() && told != number)) {
                StopServer();
                return false;
            }
            display = ":" + told;
            return true;
        };
        if (const char* range = std::getenv("ORV_TEST_X_DISPLAYS"); range && *range) {
            int first = 0, last = 0;
            ASSERT_EQ(std::sscanf(range, "%d-%d", &first, &last), 2) << "ORV_TEST_X_DISPLAYS=" << range;
            for (int n = first; n <= last && display.empty(); ++n)
                if (!Exists("/tmp/.X11-unix/X" + std::to_string(n)) && !Exists("/tmp/.X" + std::to_string(n) + "-lock"))
                    start(std::to_string(n));
            ASSERT_FALSE(display.empty()) << "no display of " << range << " was free: " << Slurp(dir.File("xvfb.err"));
        } else {
            ASSERT_TRUE(start("")) << "Xvfb did not start: " << Slurp(dir.File("xvfb.err"));
        }
        environment = std::make_unique<ScopedEnv>("DISPLAY", display.c_str());
        // The distribution's settings with the theme and the buttons' order pinned.
        std::string rc = Slurp("/etc/xdg/openbox/rc.xml");
        ASSERT_FALSE(rc.empty()) << "openbox's settings are missing";
        rc = std::regex_replace(rc, std::regex("<theme>\\s*<name>[^<]*</name>\\s*<titleLayout>[^<]*</titleLayout>"),
                                "<theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout>");
        std::ofstream(dir.File("openbox.xml")) << rc;
        // A loaded machine (the whole suite at full width) may take its time, and a window
        // manager that has not come up within half a minute is started once more: this is the
        // test's desktop, not what the test looks at.
        bool managed = false;
        for (int attempt = 0; attempt < 2 && !managed; ++attempt) {
            wm = Spawn(
                {"openbox", "--sm-disable", "--config-file", dir.File("openbox.xml")},
                {{"HOME", dir.Path()}, {"XDG_CONFIG_HOME", dir.File("config")}, {"XDG_CACHE_HOME", dir.File("cache")}},
                dir.File("openbox.out"), dir.File("openbox.err"));
            managed = WaitFor(
                [&] {
                    return Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
                },
                30000);
        }
        ASSERT_TRUE(managed) << "openbox did not start on " << display << ": " << Slurp(dir.File("openbox.err"))
                             << Slurp(dir.File("xvfb.err"));
    }
    void StopServer()
    {
        environment.reset();
        if (server) {
            ::kill(server->Pid(), SIGTERM);
            server->Wait(10000);
            server.reset();
        }
        display.clear();
    }

    // A tool's standard output ("" when it failed).
    std::string Tool(const std::vector<std::string>& args)
    {
        const std::string out = dir.File("tool.out");
        return RunTool(args, "", out) == 0 ? Slurp(out) : std::string();
    }

    // ---- the program ----

    std::unique_ptr<CChildProcess> StartOrv(const std::string& name,
                                            std::vector<std::pair<std::string, std::string>> more = {})
    {
        for (const char* d : {"config", "data", "run"})
            std::filesystem::create_directories(dir.File(d));
        chmod(dir.File("run").c_str(), 0700);
        // The desktop's libraries that SDL loads and unloads keep memory they never free; the
        // program's own leaks are the headless tests' to find.
        std::vector<std::pair<std::string, std::string>> env{{"HOME", dir.Path()},
                                                         {"XDG_CONFIG_HOME", dir.File("config")},
                                                         {"XDG_DATA_HOME", dir.File("data")},
                                                         {"XDG_RUNTIME_DIR", dir.File("run")},
                                                         {"ORV_DISPLAY", kUnset},
                                                         {"WAYLAND_DISPLAY", kUnset},
                                                         {"SDL_VIDEODRIVER", kUnset},
                                                         {"ORV_SCREEN_SIZE", kUnset},
                                                         {"ORV_SCREEN_SCALE", kUnset},
                                                         {"ORV_RESOURCE_DIR", kUnset},
                                                         {"ASAN_OPTIONS", "detect_leaks=0"}};
        env.insert(env.end(), more.begin(), more.end());
        return Spawn({std::string(ORV_BINARY_DIR) + "/app/orv"}, env, dir.File(name + ".out"), dir.File(name + ".err"));
    }
    // The program's visible windows, as xdotool names them.
    std::vector<std::string> OrvWindows()
    {
        std::istringstream in(Tool({"xdotool", "search", "--onlyvisible", "--class", "orv"}));
        std::vector<std::string> ids;
        for (std::string id; in >> id;)
            ids.push_back(id);
        return ids;
    }
    Geometry Where(const std::string& id)
    {
        Geometry g;
        const std::string info = Tool({"xwininfo", "-id", id});
        auto field = [&](const char* name) {
            std::smatch m;
            return std::regex_search(info, m, std::regex(std::string(name) + ":\\s*(-?\\d+)")) ? std::stoi(m[1]) : 0;
        };
        g.x = field("Absolute upper-left X");
        g.y = field("Absolute upper-left Y");
        g.width = field("Width");
        g.height = field("Height");
        std::smatch m;
        const std::string frame = Tool({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
        if (std::regex_search(frame, m, std::regex("= (\\d+), (\\d+), (\\d+), (\\d+)"))) {
            g.left = std::stoi(m[1]);
            g.right = std::stoi(m[2]);
            g.top = std::stoi(m[3]);
            g.bottom = std::stoi(m[4]);
        }
        return g;
    }
    std::string Property(const std::string& id, const char* name) { return Tool({"xprop", "-id", id, name}); }
    // The window ids of a root property that lists windows, as numbers.
    std::vector<unsigned long> RootWindows(const char* name)
    {
        std::string text = Tool({"xprop", "-root", name});
        std::vector<unsigned long> out;
        std::regex hex("0x[0-9a-fA-F]+");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it)
            out.push_back(std::stoul(it->str(), nullptr, 16));
        return out;
    }
    bool Active(const std::string& id)
    {
        auto active = RootWindows("_NET_ACTIVE_WINDOW");
        return !active.empty() && active.front() == std::stoul(id);
    }
    bool OnTop(const std::string& id)
    {
        auto stacking = RootWindows("_NET_CLIENT_LIST_STACKING");
        return !stacking.empty() && stacking.back() == std::stoul(id);
    }
    // A click at a screen point, as a person gives it.
    void ClickAt(int x, int y) { Tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
    // The Clearlooks buttons at the title bar's right end, NLIMC: iconify, maximize, close.
    void ClickButton(const Geometry& g, int fromRight)
    {
        ClickAt(g.FrameRight() - fromRight, g.FrameTop() + g.top / 2);
    }
    static constexpr int kIconify = 43, kMaximize = 27, kClose = 11;

    // The screen once it stays the same for a moment, written to the test's directory.
    std::string SteadyScreen(const std::string& name)
    {
        const std::string path = dir.File(name + ".png");
        orvtest::Picture before, now;
        bool steady = WaitFor([&] {
            if (Tool({"import", "-window", "root", "png24:" + path}).empty() && !Exists(path))
                return false;
            bool same = orvtest::ReadPng(path, &now) && now.width == before.width && now.rgb == before.rgb;
            before = now;
            return same;
        });
        EXPECT_TRUE(steady) << name << " did not settle";
        if (const char* keep = std::getenv("ORV_SCREENSHOT_DIR"); keep && *keep) {
            std::filesystem::copy_file(path, std::string(keep) + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
            std::printf("picture: %s/%s.png\n", keep, name.c_str());
        }
        return path;
    }
    void ExpectScreen(const std::string& name)
    {
        orvtest::ExpectPngMatchesFixture(SteadyScreen(name),
                                         std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/" + name + ".png");
    }
    // Waits until the program has drawn its main frame: the middle of the window is no longer
    // the black of a window nothing was drawn in (start-up takes its time).
    bool WaitUntilDrawn(const Geometry& g)
    {
        const std::string path = dir.File("drawn.png");
        return WaitFor([&] {
            orvtest::Picture screen;
            if (Tool({"import", "-window", "root", "png24:" + path}).empty() && !Exists(path))
                return false;
            if (!orvtest::ReadPng(path, &screen))
                return false;
            const int x = g.x + g.width / 2, y = g.y + g.height / 2;
            if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
                return false;
            const size_t i = (static_cast<size_t>(y) * screen.width + x) * 3;
            return screen.rgb[i] != 0 || screen.rgb[i + 1] != 0 || screen.rgb[i + 2] != 0;
        }, 60000);
    }
    // A later start without files: it hands over and ends at once.
    void StartAgain()
    {
        auto second = StartOrv("second");
        const int code = second->Wait(30000);
        EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("second.err"));
    }

    CTestDirectory dir;
    std::string display;
    std::unique_ptr<ScopedEnv> environment;
    std::unique_ptr<CChildProcess> server, wm, orv, cover;
};

TEST_F(DesktopTest, OnASmallDisplayTheProgramIsOneWindowThatTheWindowManagerFramesAndCommands)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(1024, 600, 96));
    orv = StartOrv("first");
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("first.err"));
    // One window of the program, framed by the window manager: its caption is the only one.
    ASSERT_EQ(windows.size(), 1u);
    const std::string id = windows.front();
    EXPECT_NE(Property(id, "WM_NAME").find("\"orv\""), std::string::npos);
    // The program's icon, which comes once its resources are open.
    EXPECT_TRUE(WaitFor([&] { return Property(id, "_NET_WM_ICON").find("Icon (32 x 32)") != std::string::npos; }));
    // Once started, what shows is the main frame alone; a first start maximizes it.
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return (g = Where(id)).top > 0; })) << "the window manager told no frame";
    auto maximized = [&] {
        std::string state = Property(id, "_NET_WM_STATE");
        return state.find("MAXIMIZED_VERT") != std::string::npos && state.find("MAXIMIZED_HORZ") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(maximized)) << Property(id, "_NET_WM_STATE");
    ASSERT_TRUE(WaitFor([&] {
        g = Where(id);
        return g.width == 1024 - g.left - g.right;
    }));
    ASSERT_TRUE(WaitUntilDrawn(g)) << Slurp(dir.File("first.err"));
    ExpectScreen("desktop_maximized");

    // The maximize button restores it: the whole window, frame and all, is on the display.
    ClickButton(g, kMaximize);
    EXPECT_TRUE(WaitFor([&] { return !maximized(); }));
    g = Where(id);
    EXPECT_GE(g.FrameLeft(), 0);
    EXPECT_GE(g.FrameTop(), 0);
    EXPECT_LE(g.FrameRight(), 1024);
    EXPECT_LE(g.FrameBottom(), 600);
    ExpectScreen("desktop_1024x600");

    ClickButton(g, kMaximize);
    EXPECT_TRUE(WaitFor(maximized));
    EXPECT_TRUE(WaitFor([&] {
        g = Where(id);
        return g.width == 1024 - g.left - g.right;
    }));
    ExpectScreen("desktop_maximized");

    ClickButton(g, kIconify);
    EXPECT_TRUE(WaitFor([&] { return Property(id, "WM_STATE").find("Iconic") != std::string::npos; }));
    EXPECT_TRUE(OrvWindows().empty());
    ExpectScreen("desktop_minimized");

    // A second start brings the first back out of the icon, maximized as it was, in front.
    StartAgain();
    EXPECT_TRUE(WaitFor([&] { return Property(id, "WM_STATE").find("Normal") != std::string::npos && Active(id); }));
    ExpectScreen("desktop_maximized");

    // Under another window, it comes to the top.
    cover = Spawn({"xmessage", "-geometry", "1024x600+0+0", "covering the program"}, {}, dir.File("cover.out"),
                  dir.File("cover.err"));
    EXPECT_TRUE(WaitFor([&] { return !OnTop(id) && !Active(id); })) << "the covering window did not come up";
    StartAgain();
    EXPECT_TRUE(WaitFor([&] { return OnTop(id) && Active(id); }));
    ExpectScreen("desktop_maximized");

    // The close button ends the program, as the desktop's log-out does.
    ClickButton(g = Where(id), kClose);
    const int code = orv->Wait(30000);
    EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("first.err"));
    orv.reset();
    EXPECT_TRUE(OrvWindows().empty());
}

// The X server going away (the desktop's session ended under the program) ends the program,
// which can ask nobody any more; it does not wait on a connection that is gone, and it ends
// through its own exit (not the X library's, which would leave its settings unwritten).
TEST_F(DesktopTest, WhenTheDisplayGoesAwayTheProgramEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(1024, 600, 96));
    orv = StartOrv("lost");
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("lost.err"));
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return (g = Where(windows.front())).top > 0; }));
    ASSERT_TRUE(WaitUntilDrawn(g));
    StopServer();
    const int code = orv->Wait(20000);
    EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("lost.err"));
    EXPECT_EQ(Slurp(dir.File("lost.err")).find("fatal IO error"), std::string::npos) << Slurp(dir.File("lost.err"));
    orv.reset();
}

// Without the program's own files in its folder, its disc is asked for in a box that waits for
// the user. A log-out (SIGTERM) or the display going away while the box waits ends the program
// at once: the box is not asked again and again.
TEST_F(DesktopTest, WhileTheDiscIsAskedForALogOutOrALostDisplayEndsTheProgram)
{
    const std::string install = dir.File("install");
    std::filesystem::create_directories(install);
    for (const char* file : {"ORVINI.DEF", "stoplist.txt"})
        std::filesystem::copy_file(std::string(ORV_SOURCE_DIR) + "/resources/program/" + file,
                                   install + "/" + file);
    for (const bool displayGoes : {false, true}) {
        SCOPED_TRACE(displayGoes ? "the display goes away" : "SIGTERM");
        ASSERT_NO_FATAL_FAILURE(StartDesktop(1024, 600, 96));
        orv = StartOrv("disc", {{"ORV_INSTALL_DIR", install}});
        std::vector<std::string> windows;
        ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("disc.err"));
        Geometry g;
        ASSERT_TRUE(WaitFor([&] { return (g = Where(windows.front())).top > 0; }));
        ASSERT_TRUE(WaitUntilDrawn(g));
        ExpectScreen("desktop_disc_asked");
        const auto asked = std::chrono::steady_clock::now();
        if (displayGoes)
            StopServer();
        else
            ::kill(orv->Pid(), SIGTERM);
        const int code = orv->Wait(20000);
        EXPECT_NE(code, CChildProcess::kTimedOut) << Slurp(dir.File("disc.err"));
        EXPECT_LT(code, CChildProcess::kKilledBase) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("disc.err"));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15));
        orv.reset();
        if (wm) {
            ::kill(wm->Pid(), SIGTERM);
            wm->Wait(10000);
            wm.reset();
        }
        StopServer();
    }
}

// A log-out (SIGTERM) while File New's picker waits for the user ends the program too: the
// dialog closes, and nothing after it waits.
TEST_F(DesktopTest, ALogOutWhileFileNewWaitsEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(1024, 600, 96));
    orv = StartOrv("new");
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("new.err"));
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return (g = Where(windows.front())).top > 0; }));
    ASSERT_TRUE(WaitUntilDrawn(g));
    const std::string before = Slurp(SteadyScreen("before_new"));
    Tool({"xdotool", "key", "--window", windows.front(), "ctrl+n"});
    ASSERT_TRUE(WaitFor([&] { return Slurp(SteadyScreen("file_new")) != before; })) << "File New showed nothing";
    ExpectScreen("desktop_file_new");
    ::kill(orv->Pid(), SIGTERM);
    const int code = orv->Wait(20000);
    EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("new.err"));
    orv.reset();
}

// The mouse wheel through the X server: with Control it zooms a poster in around the pointer;
// then a notch toward the user scrolls the page up under the pointer and a notch back brings
// the same picture again, the rest of the window as it was.
TEST_F(DesktopTest, TheWheelScrollsTheProjectUnderThePointer)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(1024, 600, 96));
    orv = StartOrv("wheel");
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("wheel.err"));
    const std::string id = windows.front();
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return (g = Where(id)).top > 0; }));
    ASSERT_TRUE(WaitUntilDrawn(g)) << Slurp(dir.File("wheel.err"));
    // File New: the picker's first line (a poster), then its orientation as offered.
    std::string before = Slurp(SteadyScreen("wheel_start"));
    Tool({"xdotool", "key", "--window", id, "ctrl+n"});
    ASSERT_TRUE(WaitFor([&] { return Slurp(SteadyScreen("wheel_picker")) != before; })) << "File New showed nothing";
    before = Slurp(SteadyScreen("wheel_picker"));
    Tool({"xdotool", "key", "Home", "Return"});
    ASSERT_TRUE(WaitFor([&] { return Slurp(SteadyScreen("wheel_orientation")) != before; }));
    before = Slurp(SteadyScreen("wheel_orientation"));
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitFor([&] { return Slurp(SteadyScreen("wheel_poster")) != before; }));
    g = Where(id);
    Tool({"xdotool", "mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2 + 40)});
    // With Control the wheel zooms in around the pointer: the page no longer fits.
    orvtest::Picture whole, zoomed, down, up;
    ASSERT_TRUE(orvtest::ReadPng(SteadyScreen("wheel_whole"), &whole));
    Tool({"xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl"});
    ASSERT_TRUE(WaitFor([&] { return orvtest::ReadPng(SteadyScreen("wheel_zoomed"), &zoomed) && zoomed.rgb != whole.rgb; }))
        << "Control and the wheel did not zoom";
    Tool({"xdotool", "click", "5"});
    ASSERT_TRUE(WaitFor([&] { return orvtest::ReadPng(SteadyScreen("wheel_down"), &down) && down.rgb != zoomed.rgb; }))
        << "a notch toward the user changed nothing";
    Tool({"xdotool", "click", "4"});
    ASSERT_TRUE(WaitFor([&] { return orvtest::ReadPng(SteadyScreen("wheel_up"), &up) && up.rgb != down.rgb; }));
    EXPECT_EQ(up.width, zoomed.width);
    EXPECT_TRUE(up.rgb == zoomed.rgb) << "a notch back gives the same picture";
    // What the notch changed lies in the window's client area, below its bars.
    int top = zoomed.height, bottom = -1;
    for (int y = 0; y < zoomed.height; ++y)
        for (int x = 0; x < zoomed.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * zoomed.width + x) * 3;
            if (zoomed.rgb[i] != down.rgb[i] || zoomed.rgb[i + 1] != down.rgb[i + 1] ||
                zoomed.rgb[i + 2] != down.rgb[i + 2]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    EXPECT_GT(top, g.y + 60) << "the menu and the bars stay";
    EXPECT_LT(bottom, g.y + g.height);
    ::kill(orv->Pid(), SIGTERM);
    const int code = orv->Wait(20000);
    EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("wheel.err"));
    orv.reset();
}

// 192 dots per inch: each pixel of the screen is a square of four on the display.
TEST_F(DesktopTest, OnADenseDisplayTheScreenIsDrawnAtTwiceItsSize)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(1440, 960, 192));
    orv = StartOrv("dense");
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("dense.err"));
    const std::string id = windows.front();
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return (g = Where(id)).top > 0; }));
    // A first start maximizes the program.
    ASSERT_TRUE(WaitFor([&] {
        g = Where(id);
        return Property(id, "_NET_WM_STATE").find("MAXIMIZED_HORZ") != std::string::npos &&
               g.width == 1440 - g.left - g.right;
    }));
    ASSERT_TRUE(WaitUntilDrawn(g)) << Slurp(dir.File("dense.err"));
    EXPECT_GE(g.FrameLeft(), 0);
    EXPECT_GE(g.FrameTop(), 0);
    EXPECT_LE(g.FrameRight(), 1440);
    EXPECT_LE(g.FrameBottom(), 960);
    const std::string shot = SteadyScreen("desktop_dense");
    // Where the window is once the screen is steady: the window manager may still have been
    // placing it when the frame was first drawn.
    g = Where(id);
    orvtest::Picture screen;
    ASSERT_TRUE(orvtest::ReadPng(shot, &screen));
    // Inside the client area every square of two by two pixels from its corner is one colour.
    int odd = 0;
    for (int y = g.y; y + 1 < g.y + (g.height & ~1); y += 2)
        for (int x = g.x; x + 1 < g.x + (g.width & ~1); x += 2) {
            auto at = [&](int px, int py) {
                const size_t i = (static_cast<size_t>(py) * screen.width + px) * 3;
                return std::string(screen.rgb.begin() + i, screen.rgb.begin() + i + 3);
            };
            odd += at(x, y) != at(x + 1, y) || at(x, y) != at(x, y + 1) || at(x, y) != at(x + 1, y + 1);
        }
    EXPECT_EQ(odd, 0);
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/app/fixtures/desktop_dense.png");
    // The menu bar answers a click where it is drawn: the screen's pixel is the display's half.
    ClickAt(g.x + 2 * 12, g.y + 2 * 8);
    ExpectScreen("desktop_dense_menu");
    Tool({"xdotool", "key", "Escape"});
    ClickButton(g, kClose);
    const int code = orv->Wait(30000);
    EXPECT_EQ(code, 0) << CChildProcess::Describe(code) << ": " << Slurp(dir.File("dense.err"));
    orv.reset();
}

}  // namespace

// A person at the desktop's own keyboard and mouse (xdotool through the X server): a greeting
// card made through File New, its text typed with punctuation and shifted characters, which
// come from the keyboard layout and not from the key alone, copied to the desktop's clipboard
// and printed on the PDF printer.
TEST_F(DesktopTest, ACardTypedAtTheDesktopsKeyboardCopiesAndPrintsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(800, 600, 96));
    ASSERT_FALSE(FindTool("xclip").empty()) << "xclip is missing: scripts/setup.sh installs it";
    orv = StartOrv("card", {{"CUPS_SERVER", dir.File("no-scheduler.sock")}, {"PRINTER", kUnset}, {"LPDEST", kUnset}});
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitFor([&] { return !(windows = OrvWindows()).empty(); }, 30000)) << Slurp(dir.File("card.err"));
    Geometry g;
    ASSERT_TRUE(WaitFor([&] { return (g = Where(windows.front())).top > 0 && g.width == 800 - g.left - g.right; }));
    ASSERT_TRUE(WaitUntilDrawn(g)) << Slurp(dir.File("card.err"));
    auto key = [&](std::initializer_list<const char*> keys) {
        std::vector<std::string> args{"xdotool", "key", "--delay", "50"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tool(args);
        SteadyScreen("step");
    };
    auto at = [&](const char* action, int x, int y) {
        Tool({"xdotool", "mousemove", std::to_string(g.x + x), std::to_string(g.y + y), action, "1"});
    };
    key({"ctrl+n"});
    key({"Home", "Down", "Return"});
    key({"Return"});
    at("click", 18, 248);  // the Add bar's text tool
    at("mousedown", 320, 220);
    for (int step = 1; step <= 5; ++step)
        Tool({"xdotool", "mousemove", std::to_string(g.x + 320 + 44 * step), std::to_string(g.y + 220 + 20 * step)});
    at("mouseup", 540, 320);
    SteadyScreen("step");
    Tool({"xdotool", "type", "--delay", "40", "Happy Birthday, Ann! (40% more cake?)"});
    SteadyScreen("typed");
    // The frame's text chosen and copied: the desktop's clipboard holds what was typed, as
    // xclip reads it.
    key({"ctrl+Home", "ctrl+shift+End", "ctrl+c"});
    std::string copied;
    EXPECT_TRUE(WaitFor([&] {
        copied = Tool({"xclip", "-o", "-selection", "clipboard"});
        return copied == "Happy Birthday, Ann! (40% more cake?)";
    })) << copied;
    // Printed on the PDF printer, into the documents folder (the home here).
    key({"ctrl+p"});
    key({"Return"});
    std::string pdf;
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().extension() == ".pdf")
                pdf = entry.path().string();
        return !pdf.empty();
    }, 60000)) << "nothing was printed: " << Slurp(dir.File("card.err"));
}
