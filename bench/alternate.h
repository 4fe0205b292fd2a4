// Running two sides of a comparison alternately in one loop (which side goes first alternates
// too), so that neither has the caches to itself; PrintRatios prints, for each comparison,
//   ratio <what> <peer time / our time>
// per byte moved when the peer moves more bytes for each of ours.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvbench {

struct Result {
    std::string what;
    double ours = 0, peer = 0;    // total seconds
    double peerBytesPerOurs = 1;  // bytes the peer moves for each byte we move
};

inline std::vector<Result>& Results()
{
    static std::vector<Result> results;
    return results;
}

inline double Seconds(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void Alternate(benchmark::State& state, const char* what, const std::function<void()>& ours,
                      const std::function<void()>& peer, double peerBytesPerOurs = 1)
{
    Result r{what, 0, 0, peerBytesPerOurs};
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = Seconds(ours);
            b = Seconds(peer);
        } else {
            b = Seconds(peer);
            a = Seconds(ours);
        }
        oursFirst = !oursFirst;
        r.ours += a;
        r.peer += b;
        state.SetIterationTime(a + b);
    }
    if (state.iterations() > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["ours_ms"] = r.ours / n * 1000;
        state.counters["peer_ms"] = r.peer / n * 1000;
        // The library calls a benchmark more than once while it settles the iteration count:
        // the last call's figures stand.
        std::erase_if(Results(), [&](const Result& old) { return old.what == r.what; });
        Results().push_back(r);
    }
}

// The comparison `what` again under another name, with another byte factor (a figure by time
// beside one per byte, say).
inline void Restate(const char* what, const char* as, double peerBytesPerOurs)
{
    for (const Result& r : Results())
        if (r.what == what) {
            Result copy = r;
            copy.what = as;
            copy.peerBytesPerOurs = peerBytesPerOurs;
            std::erase_if(Results(), [&](const Result& old) { return old.what == copy.what; });
            Results().push_back(copy);
            return;
        }
}

inline void PrintRatios()
{
    std::printf("\n");
    for (const Result& r : Results())
        if (r.ours > 0)
            std::printf("ratio %s %.2f\n", r.what.c_str(), r.peer / r.peerBytesPerOurs / r.ours);
}

}  // namespace orvbench
