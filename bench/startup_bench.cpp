// The program's start and File New against their goals.
//   start   the program (the application object's whole start-up, on a headless screen of
//           1024 by 768) until its main frame stands and start-up has finished, with 2,000
//           installed fonts (bench/fontset.h), each start in a fresh process: with an empty
//           fontconfig cache and a fresh user (cold), and with the cache and the user an
//           earlier start left (warm); the goal is under 0.3 s warm.
//   new     a new greeting card made through its template until its window is painted, then
//           closed again, on a program started once; it reports the median, the 99th
//           percentile and the worst; the goal is under 50 ms.
#include <benchmark/benchmark.h>

#include "app/docframe.h"
#include "app/mainframe.h"
#include "app/orvapp.h"
#include "bench/fontset.h"
#include "platform/display/display.h"
#include "platform/kernel/dosfs.h"
#include "platform/user/desktop.h"
#include "platform/user/winuser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The installed fonts of the start-up measures.
constexpr int kFonts = 2000;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// A user's world of its own: an installation, data, settings and runtime folders; fresh when
// asked, else the one an earlier start left.
fs::path World(bool fresh)
{
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("orv-startup-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("orv-startup-bench-" + std::to_string(getpid())), ec);
        });
        return dir;
    }();
    if (fresh) {
        std::error_code ec;
        for (const char* d : {"install", "data", "config", "run"})
            fs::remove_all(root / d, ec);
    }
    if (!fs::exists(root / "install")) {
        fs::copy(fs::path(ORV_SOURCE_DIR) / "resources/program", root / "install", fs::copy_options::recursive);
        for (const char* d : {"data", "config", "run"})
            fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all);
    }
    return root;
}

void EnterWorld(const fs::path& root)
{
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    setenv("ORV_INSTALL_DIR", (root / "install").c_str(), 1);
    setenv("ORV_RESOURCE_DIR", ORV_BINARY_DIR "/resources", 1);
    setenv("ORV_DISPLAY", "headless", 1);
    setenv("CUPS_SERVER", (root / "no-scheduler.sock").c_str(), 1);
    setenv("FONTCONFIG_FILE", benchfonts::FontSet(kFonts).c_str(), 1);
    unsetenv("TRBUSER");
    ResetDriveTable();
    EnsureDriveRootExists('C');
    SetModuleFileNameOverride("P:\\ORV.EXE");
    // A desktop of 1024 by 768, which the maximized program fills.
    SetScreenSize(1024, 768);
    display::Current().SetUsableArea(RECT{0, 0, 1024, 768});
}

// One start in a child process: its milliseconds (-1 when start-up failed).
double StartInChild()
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        EnterWorld(World(false));
        const auto start = Clock::now();
        double ms = -1;
        {
            COrvApp app({}, {});
            if (app.InitInstance() && app.IsStartupFinished())
                ms = Ms(start);
            if (app.m_pMainWnd)
                app.m_pMainWnd->DestroyWindow();
            app.m_pMainWnd = nullptr;
            app.ExitInstance();
        }
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%f\n", ms);
        _exit(write(pipes[1], line, size_t(n)) == n ? 0 : 1);
    }
    close(pipes[1]);
    char line[32] = {};
    const ssize_t got = read(pipes[0], line, sizeof line - 1);
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    double ms = -1;
    if (got > 0)
        std::sscanf(line, "%lf", &ms);
    return ms;
}

void BM_StartCold(benchmark::State& state)
{
    benchfonts::FontSet(kFonts);
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(benchfonts::FontSet(kFonts).parent_path() / "cache", ec);
        World(true);
        const double ms = StartInChild();
        if (ms < 0) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void BM_StartWarm(benchmark::State& state)
{
    benchfonts::FontSet(kFonts);
    World(true);
    StartInChild();  // the fontconfig cache and the user
    for (auto _ : state) {
        const double ms = StartInChild();
        if (ms < 0) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void Pump()
{
    MSG m;
    while (::PeekMessage(&m, HWND(), 0, 0, PM_REMOVE))
        ::DispatchMessage(&m);
}

void BM_NewCard(benchmark::State& state)
{
    benchfonts::FontSet(kFonts);
    EnterWorld(World(true));
    COrvApp app({}, {});
    if (!app.InitInstance()) {
        state.SkipWithError("start-up failed");
        return;
    }
    Pump();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        CDocument* doc = app.GetTemplate(PROJECT_CARD)->OpenDocumentFile(nullptr);
        ::UpdateWindow(app.m_pMainWnd->GetSafeHwnd());
        Pump();
        const double ms = Ms(start);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        if (!doc) {
            state.SkipWithError("no card was made");
            break;
        }
        doc->OnCloseDocument();
        Pump();
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        state.counters["worst_ms"] = times.back();
    }
    app.m_pMainWnd->DestroyWindow();
    app.m_pMainWnd = nullptr;
    app.ExitInstance();
}

}  // namespace

BENCHMARK(BM_StartCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NewCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
