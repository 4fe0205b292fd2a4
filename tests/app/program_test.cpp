// The orv program as a Linux program: its options, the hand-over to a running instance,
// a screen that cannot be had, and the installed program.
#include "platform/user/singleinstance.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"config", "data", "run", "work/sub"})
            std::filesystem::create_directories(dir.File(d));
        chmod(dir.File("run").c_str(), 0700);
        // The desktop's message bus library, which SDL's video start loads, keeps memory
        // it never frees; that is no leak of ours.
        std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\n";
    }

    // Runs the program with a private home, settings, data and runtime directory; env
    // adds to or (with a null value) removes from that environment.
    Outcome Start(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::optional<std::string>>& env = {}, int timeoutMs = 60000)
    {
        std::map<std::string, std::optional<std::string>> all{
            {"HOME", dir.Path()},
            {"XDG_CONFIG_HOME", dir.File("config")},
            {"XDG_DATA_HOME", dir.File("data")},
            {"XDG_RUNTIME_DIR", dir.File("run")},
            {"ORV_DISPLAY", std::string("headless")},
            {"ORV_RESOURCE_DIR", std::nullopt},
            {"ORV_INSTALL_DIR", std::nullopt},
            {"ORV_DRIVES_INI", std::nullopt},
            {"ORV_SCREEN_SIZE", std::nullopt},
            {"LSAN_OPTIONS", "suppressions=" + dir.File("lsan.supp")},
        };
        for (const auto& [k, v] : env)
            all[k] = v;
        const std::string out = dir.File("stdout"), err = dir.File("stderr"), cwd = dir.File("work");
        CChildProcess child([&](CChildProcess&) {
            for (const auto& [k, v] : all)
                v ? setenv(k.c_str(), v->c_str(), 1) : unsetenv(k.c_str());
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0)
                return 126;
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            return 127;
        });
        Outcome r;
        r.code = child.Wait(timeoutMs);
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    static std::string Orv() { return std::string(ORV_BINARY_DIR) + "/app/orv"; }

    CTestDirectory dir;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ProgramTest, OptionsAnswerAsLinuxProgramsDo)
{
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        int code;
        const char* out;  // expected in stdout
        const char* err;  // expected in stderr
    } cases[] = {
        {{"--help"}, {}, 0, "Usage: orv [OPTION]... [FILE]...", ""},
        {{"-h", "a.orv"}, {}, 0, "--version", ""},
        {{"--version"}, {}, 0, "orv 0.1.0", ""},
        {{"--bogus"}, {}, 2, "", "orv: unknown option '--bogus'\nUsage: orv"},
        {{"-Q"}, {}, 2, "", "unknown option '-Q'"},
        {{}, {{"ORV_DISPLAY", "Bogus"}}, 2, "", "ORV_DISPLAY=Bogus is not known"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        Outcome r = Start(Orv(), c.args, c.env);
        EXPECT_EQ(r.code, c.code) << label << r.err;
        EXPECT_TRUE(Has(r.out, c.out)) << label << r.out;
        EXPECT_TRUE(Has(r.err, c.err)) << label << r.err;
        if (c.code != 0) {
            EXPECT_EQ(r.out, "") << label;
        }
    }
}

TEST_F(ProgramTest, FileNamesHandedToTheRunningInstanceAreAbsolute)
{
    SingleInstance first("orv", dir.File("run"));
    ASSERT_TRUE(first.Listen()) << first.Error();
    Outcome r = Start(Orv(), {"a.orv", "sub/../sub/b.orv", "/srv/c.orv", "/I", "--", "-d.orv"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string work = dir.File("work");
    EXPECT_EQ(first.Poll(),
              (std::vector<std::string>{"[open(\"" + work + "/a.orv\")]", "[open(\"" + work + "/sub/b.orv\")]",
                                        "[open(\"/srv/c.orv\")]", "[open(\"" + work + "/-d.orv\")]"}));
}

// The first start's own files come to it as a later start's would, after its start-up
// waited for them: each is opened in turn (these are missing, and each says so).
TEST_F(ProgramTest, TheFilesAStartIsGivenAreOpenedOnceStartUpHasThem)
{
    Outcome r = Start(Orv(), {"a.orv", "say \"hi\".orv"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string work = dir.File("work");
    const size_t first = r.err.find(work + "/a.orv could not be found.");
    const size_t second = r.err.find(work + "/say \"hi\".orv could not be found.");
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(second, std::string::npos) << r.err;
    EXPECT_LT(first, second) << r.err;
}

TEST_F(ProgramTest, AFailedListenIsReported)
{
    std::ofstream(dir.File("not-a-directory")) << "x";
    Outcome r = Start(Orv(), {}, {{"XDG_RUNTIME_DIR", dir.File("not-a-directory")}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "orv: cannot take later starts' files (" + dir.File("not-a-directory"))) << r.err;
}

// Without the program's own files in its folder its disc is asked for. On the headless screen
// the box answers OK by itself, which brings no disc: that is Cancel's answer, and the start
// ends after the one prompt instead of asking for ever.
TEST_F(ProgramTest, WhenNobodyCanInsertTheProgramsDiscTheStartEndsAfterOnePrompt)
{
    std::filesystem::create_directories(dir.File("install"));
    Outcome r = Start(Orv(), {}, {{"ORV_INSTALL_DIR", dir.File("install")}}, 30000);
    ASSERT_NE(r.code, CChildProcess::kTimedOut) << r.err.substr(0, 2000);
    // A start that could not be made fails.
    EXPECT_EQ(r.code, 1) << CChildProcess::Describe(r.code) << "\n" << r.err.substr(0, 2000);
    const std::string prompt = "[Insert Disc] Please insert the program's disc, then choose OK. [*OK] [Cancel]\n";
    const size_t first = r.err.find(prompt);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(prompt, first + 1), std::string::npos) << r.err.substr(0, 2000);
    // Nothing of the user's was made for a program that did not start.
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/orv/ORV/USER001/USER.INI")));
}

// A socket nobody listens on: a display that is there by name and does not answer.
std::string DeadSocket(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        close(fd);
    return bound ? path : std::string();
}

// No display named, one that does not answer, or SDL drivers that show nothing: the
// program says no display could be opened, naming where it looked, and fails at once.
TEST_F(ProgramTest, WithoutAWorkingDisplayTheProgramSaysSoAndFails)
{
    const std::string dead = DeadSocket(dir.File("dead-display"));
    ASSERT_FALSE(dead.empty());
    const std::optional<std::string> none;
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string says;
    } cases[] = {
        {"no display named",
         {{"ORV_DISPLAY", none}, {"DISPLAY", none}, {"WAYLAND_DISPLAY", none}},
         "no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY names one"},
        {"the desktop window asked for, but no display named",
         {{"ORV_DISPLAY", "sdl"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", none}},
         "no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY names one"},
        {"an X display that does not answer",
         {{"ORV_DISPLAY", none}, {"DISPLAY", dead}, {"WAYLAND_DISPLAY", none}, {"SDL_VIDEODRIVER", none}},
         "no display could be opened on DISPLAY=" + dead + ": it does not answer"},
        {"a Wayland display that does not answer",
         {{"ORV_DISPLAY", none}, {"DISPLAY", none}, {"WAYLAND_DISPLAY", dead}, {"SDL_VIDEODRIVER", none}},
         "no display could be opened on WAYLAND_DISPLAY=" + dead + ": it does not answer"},
        {"the off-screen driver",
         {{"ORV_DISPLAY", none}, {"DISPLAY", dead}, {"WAYLAND_DISPLAY", none}, {"SDL_VIDEODRIVER", "offscreen"}},
         "no display could be opened on DISPLAY=" + dead +
             ": SDL_VIDEODRIVER=offscreen is a driver that shows nothing"},
        {"the dummy driver",
         {{"ORV_DISPLAY", "SDL"}, {"DISPLAY", dead}, {"WAYLAND_DISPLAY", none}, {"SDL_VIDEODRIVER", "dummy"}},
         "no display could be opened on DISPLAY=" + dead + ": SDL_VIDEODRIVER=dummy is a driver that shows nothing"},
    };
    for (const Case& c : cases) {
        const auto begun = std::chrono::steady_clock::now();
        Outcome r = Start(Orv(), {}, c.env, 30000);
        const auto took = std::chrono::steady_clock::now() - begun;
        EXPECT_EQ(r.code, 1) << c.name << ": " << CChildProcess::Describe(r.code) << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, "orv: " + c.says)) << c.name << ": " << r.err;
        // Nothing ran without a screen (no user was set up), and nobody waited for a
        // display that cannot answer.
        EXPECT_FALSE(std::filesystem::exists(dir.File("data/orv/ORV"))) << c.name;
        EXPECT_LT(took, std::chrono::seconds(15)) << c.name;
    }
}

// A bundle that is cut short, changed, empty or another one's ends the start before anything
// is made, with the message and the reason; the program's own bundle beside them starts it.
TEST_F(ProgramTest, ADamagedResourceBundleEndsTheStartWithItsMessage)
{
    const std::string build = std::string(ORV_BINARY_DIR) + "/resources/";
    const std::string own = Slurp(build + "orvres.res");
    ASSERT_GT(own.size(), 64u);
    std::string changed = own;
    changed[own.size() / 2] = static_cast<char>(changed[own.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut to its first half", own.substr(0, own.size() / 2), "truncated file?"},
        {"a byte changed", changed, "bundle checksum mismatch"},
        {"empty", "", "file too short for a bundle header"},
        {"a text file", "[Paths]\r\nThis is no bundle at all\r\n", "not a resource bundle (bad magic)"},
        {"the common dialogs' bundle", Slurp(build + "commdlg.res"),
         "orvres.res is not the program's resource bundle: it lacks the main frame's title"},
    };
    std::filesystem::create_directories(dir.File("res"));
    const std::map<std::string, std::optional<std::string>> env{{"ORV_RESOURCE_DIR", dir.File("res")}};
    for (const Case& c : cases) {
        std::ofstream(dir.File("res/orvres.res"), std::ios::binary | std::ios::trunc) << c.bytes;
        Outcome r = Start(Orv(), {}, env);
        EXPECT_EQ(r.code, 1) << c.name << ": " << CChildProcess::Describe(r.code) << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.reason)) << c.name << ": " << r.err;
        EXPECT_TRUE(Has(r.err, "Can't find resource DLL")) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("data/orv/ORV"))) << c.name;
    }
    std::ofstream(dir.File("res/orvres.res"), std::ios::binary | std::ios::trunc) << own;
    Outcome r = Start(Orv(), {}, env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("data/orv/ORV/USER001/USER.INI"))) << r.err;
}

TEST_F(ProgramTest, OldProfilesMoveToTheSettingsDirectoryAtStart)
{
    std::filesystem::create_directories(dir.File("data/orv/WINDOWS"));
    std::ofstream(dir.File("data/orv/WINDOWS/ORV.INI")) << "[Paths]\r\n";
    Outcome r = Start(Orv(), {});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "orv: moved ORV.INI to " + dir.File("config") + "/orv")) << r.err;
    EXPECT_EQ(Slurp(dir.File("config/orv/ORV.INI")), "[Paths]\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("data/orv/WINDOWS/ORV.INI")));
}

// cmake --install into a temporary prefix: the program, its bundle, the desktop entry
// and the icon; the installed program finds its bundle beside it, not in the build.
TEST_F(ProgramTest, TheInstalledProgramFindsItsBundle)
{
    // What cmake --install runs, less its last step, which writes the list of installed
    // files into the build tree.
    std::string script = Slurp(std::string(ORV_BINARY_DIR) + "/cmake_install.cmake");
    size_t manifest = script.rfind("set(CMAKE_INSTALL_MANIFEST");
    size_t cut = manifest == std::string::npos ? manifest : script.rfind("if(CMAKE_INSTALL_COMPONENT)", manifest);
    ASSERT_NE(cut, std::string::npos) << "the install script has no manifest step where it was expected";
    std::ofstream(dir.File("install.cmake")) << script.substr(0, cut);
    const std::string prefix = dir.File("prefix");
    Outcome install = Start("/usr/bin/env",
                            {"cmake", "-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", dir.File("install.cmake")}, {}, 120000);
    ASSERT_EQ(install.code, 0) << install.out << install.err;
    for (const char* f : {"bin/orv", "share/orv/orvres.res", "share/applications/orv.desktop",
                          "share/icons/hicolor/32x32/apps/orv.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + f)) << f;

    // Its own files beside the bundle; a first start makes the user's folder and settings
    // in the data directory, not in the installation.
    for (const char* f : {"ORV.INI", "ORVINI.DEF", "stoplist.txt", "CONTENT/USERPROJ.DEF", "CONTENT/USERART.DEF"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/share/orv/" + f)) << f;
    Outcome r = Start(prefix + "/bin/orv", {});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("data/orv/ORV/USER001/USER.INI")));
    EXPECT_FALSE(std::filesystem::exists(prefix + "/share/orv/USER001"));

    // The desktop's own checker passes the entry; netpbm reads the icon.
    Outcome check = Start("/usr/bin/env", {"desktop-file-validate", prefix + "/share/applications/orv.desktop"});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    Outcome png = Start("/usr/bin/env", {"pngtopnm", prefix + "/share/icons/hicolor/32x32/apps/orv.png"});
    EXPECT_EQ(png.code, 0) << png.err;
    EXPECT_EQ(png.out.rfind("P6\n32 32\n255\n", 0), 0u);

    // Without the installed bundle the program fails: it does not fall back on the build.
    std::filesystem::remove(prefix + "/share/orv/orvres.res");
    r = Start(prefix + "/bin/orv", {});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Has(r.err, "bundle orvres.res not found in " + prefix + "/bin, " + prefix + "/bin/resources, " +
                               prefix + "/share/orv\n"))
        << r.err;
}

}  // namespace
