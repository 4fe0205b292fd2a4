// The program's shape files against their goals, on the shipped set:
//   load      the shape gallery from its compiled copy ("ORVSHAPE.BIN" not older than
//             "ORVSHAPE.DAT"), as the program's first need of the gallery does; goal under 5 ms.
//   compile   the gallery from its definitions, writing the compiled copy whole; goal under 50 ms.
//   warps     the warp shapes read from "ORV.WRP".
// Each reports the median, the 99th percentile and the worst of its runs, and the list each made
// is checked against the others: the same shapes, name for name and word for word.
#include <benchmark/benchmark.h>

#include "controls/definitions/galleryshapefile.h"
#include "controls/definitions/warpshapefile.h"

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

const fs::path& Folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("orv-shapes-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        fs::copy_file(ORV_SOURCE_DIR "/resources/definitions/ORVSHAPE.DAT", d / "ORVSHAPE.DAT");
        fs::copy_file(ORV_SOURCE_DIR "/resources/definitions/ORV.WRP", d / "ORV.WRP");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("orv-shapes-bench-" + std::to_string(getpid())), ec);
        });
        return d;
    }();
    return dir;
}

std::string Definitions() { return (Folder() / "ORVSHAPE.DAT").string(); }
std::string Compiled() { return (Folder() / "ORVSHAPE.BIN").string(); }

// A list's shapes as one string of names and outline words, to compare lists by.
std::string Signature(const CGalleryShapeList& list)
{
    std::string out;
    for (int i = 0; i < list.GetSize(); ++i) {
        const CGalleryShape* shape = list.GetShape(i);
        out += shape->m_name.str();
        out += '\0';
        out.append(reinterpret_cast<const char*>(shape->m_path.GetWords()),
                   sizeof(DWORD) * static_cast<size_t>(shape->m_path.GetWordCount()));
    }
    return out;
}

std::string& Expected()
{
    static std::string signature;
    return signature;
}

void Report(benchmark::State& state, std::vector<double>& ms, double goal)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["worst_ms"] = ms.back();
    state.counters["goal_ms"] = goal;
}

void Check(benchmark::State& state, const CGalleryShapeList& list)
{
    const std::string signature = Signature(list);
    if (list.GetSize() == 0)
        state.SkipWithError("no shapes were loaded");
    else if (Expected().empty())
        Expected() = signature;
    else if (signature != Expected())
        state.SkipWithError("the shapes differ from the other way's");
}

void BM_CompileGallery(benchmark::State& state)
{
    std::vector<double> ms;
    CGalleryShapeList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.RemoveAllShapes();
        fs::remove(Compiled());
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!list.CompileShapeFile(Definitions().c_str(), Compiled().c_str()))
            state.SkipWithError("the shipped definitions did not compile");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (!fs::exists(Compiled()))
        state.SkipWithError("no compiled copy was written");
    Check(state, list);
    state.counters["shapes"] = list.GetSize();
    Report(state, ms, 50);
}
BENCHMARK(BM_CompileGallery)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_LoadCompiledGallery(benchmark::State& state)
{
    CGalleryShapeList list;
    // A compiled copy newer than the definitions, as the first load leaves it.
    if (!list.CompileShapeFile(Definitions().c_str(), Compiled().c_str()))
        state.SkipWithError("the shipped definitions did not compile");
    fs::last_write_time(Compiled(), fs::last_write_time(Definitions()) + std::chrono::seconds(2));
    const auto written = fs::last_write_time(Compiled());
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        list.RemoveAllShapes();
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!list.CompileShapeFile(Definitions().c_str(), Compiled().c_str()))
            state.SkipWithError("the compiled copy did not load");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (fs::last_write_time(Compiled()) != written)
        state.SkipWithError("the load compiled again instead of reading the compiled copy");
    Check(state, list);
    state.counters["shapes"] = list.GetSize();
    Report(state, ms, 5);
}
BENCHMARK(BM_LoadCompiledGallery)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ReadWarpShapes(benchmark::State& state)
{
    const std::string path = (Folder() / "ORV.WRP").string();
    std::vector<double> ms;
    int shapes = 0;
    for (auto _ : state) {
        CWarpShapeList list;
        const auto start = Clock::now();
        if (!list.ReadWarpShapes(path.c_str()))
            state.SkipWithError("the shipped warp shapes did not read");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        shapes = list.GetSize();
    }
    state.counters["shapes"] = shapes;
    Report(state, ms, 5);
}
BENCHMARK(BM_ReadWarpShapes)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
