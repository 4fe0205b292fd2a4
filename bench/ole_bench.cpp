// Our compound files against libgsf's on the same work, alternating in one loop:
//   write  a new file of 1,000 streams (100 bytes to 1 MB, about 60 MB in all) in one storage,
//          finished and safely on disk (ours: Commit, which writes a new file, flushes it to
//          disk and renames it over the old; libgsf: closing the output, then fdatasync of the
//          file, so that both sides end with the same guarantee);
//   read   open the file and read every stream whole.
// After the benchmark one line per phase: ratio <phase> <libgsf time / our time>.
// The platform header first: glib defines TRUE and FALSE as macros.
#include "platform/ole/storage.h"

#include <benchmark/benchmark.h>
#include <gsf/gsf.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kStreams = 1000;

struct Work {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> data;
    size_t total = 0;
};

const Work& TheWork()
{
    static Work work = [] {
        Work w;
        // Sizes rise as a power of the index: many small streams, a few near 1 MB.
        for (int i = 0; i < kStreams; ++i) {
            double t = double(i) / (kStreams - 1);
            size_t size = 100 + size_t(std::pow(t, 15.7) * (1048576 - 100));
            std::vector<uint8_t> bytes(size);
            for (size_t k = 0; k < size; ++k)
                bytes[k] = uint8_t(i * 31 + k * 7);
            w.names.push_back("Stream " + std::to_string(i));
            w.total += size;
            w.data.push_back(std::move(bytes));
        }
        return w;
    }();
    return work;
}

struct Totals {
    double ours[2] = {};
    double gsf[2] = {};
    int runs = 0;
} s_totals;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "ole_bench: %s\n", what);
    std::exit(1);
}

void OursWrite(const std::string& path)
{
    const Work& w = TheWork();
    IStorage* root = nullptr;
    if (StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0,
                         &root) != S_OK)
        Fail("create");
    for (int i = 0; i < kStreams; ++i) {
        IStream* s = nullptr;
        if (root->CreateStream(w.names[i].c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s) !=
            S_OK)
            Fail("create stream");
        if (s->Write(w.data[i].data(), ULONG(w.data[i].size()), nullptr) != S_OK)
            Fail("write");
        s->Release();
    }
    if (root->Commit(STGC_DEFAULT) != S_OK)
        Fail("commit");
    root->Release();
}

size_t OursRead(const std::string& path, std::vector<uint8_t>& buffer)
{
    const Work& w = TheWork();
    IStorage* root = nullptr;
    if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root) != S_OK)
        Fail("open");
    size_t total = 0;
    for (int i = 0; i < kStreams; ++i) {
        IStream* s = nullptr;
        if (root->OpenStream(w.names[i].c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) != S_OK)
            Fail("open stream");
        STATSTG stat;
        s->Stat(&stat, STATFLAG_NONAME);
        buffer.resize(size_t(stat.cbSize.QuadPart));
        ULONG got = 0;
        s->Read(buffer.data(), ULONG(buffer.size()), &got);
        total += got;
        s->Release();
    }
    root->Release();
    return total;
}

void GsfWrite(const std::string& path)
{
    const Work& w = TheWork();
    GError* error = nullptr;
    GsfOutput* out = gsf_output_stdio_new(path.c_str(), &error);
    if (out == nullptr)
        Fail("gsf output");
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    for (int i = 0; i < kStreams; ++i) {
        GsfOutput* child = gsf_outfile_new_child(ole, w.names[i].c_str(), FALSE);
        if (!gsf_output_write(child, w.data[i].size(), w.data[i].data()))
            Fail("gsf write");
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    gsf_output_close(out);
    g_object_unref(out);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fdatasync(fd) != 0)
        Fail("gsf sync");
    close(fd);
}

size_t GsfRead(const std::string& path, std::vector<uint8_t>& buffer)
{
    GError* error = nullptr;
    GsfInput* in = gsf_input_stdio_new(path.c_str(), &error);
    if (in == nullptr)
        Fail("gsf input");
    GsfInfile* ole = gsf_infile_msole_new(in, &error);
    if (ole == nullptr)
        Fail("gsf infile");
    size_t total = 0;
    int n = gsf_infile_num_children(ole);
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(ole, i);
        size_t size = size_t(gsf_input_size(child));
        buffer.resize(size);
        if (size && gsf_input_read(child, size, buffer.data()) == nullptr)
            Fail("gsf read");
        total += size;
        g_object_unref(child);
    }
    g_object_unref(ole);
    g_object_unref(in);
    return total;
}

std::string BenchDirectory()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-ole-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp");
    return pattern;
}

void BM_CompoundFiles(benchmark::State& state)
{
    const Work& w = TheWork();
    std::string dir = BenchDirectory();
    std::string ours = dir + "/ours.ole", theirs = dir + "/gsf.ole";
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        OursWrite(ours);
        double oursWrite = Seconds(t);
        t = std::chrono::steady_clock::now();
        GsfWrite(theirs);
        double gsfWrite = Seconds(t);
        t = std::chrono::steady_clock::now();
        size_t a = OursRead(ours, buffer);
        double oursRead = Seconds(t);
        t = std::chrono::steady_clock::now();
        size_t b = GsfRead(theirs, buffer);
        double gsfRead = Seconds(t);
        if (a != w.total || b != w.total)
            Fail("short read");
        s_totals.ours[0] += oursWrite, s_totals.ours[1] += oursRead;
        s_totals.gsf[0] += gsfWrite, s_totals.gsf[1] += gsfRead;
        ++s_totals.runs;
        state.SetIterationTime(oursWrite + oursRead);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.total) * 2);
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_CompoundFiles)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (s_totals.runs == 0)
        return 0;
    const Work& w = TheWork();
    std::printf("\n%d streams, %.1f MB; mean of %d runs\n", kStreams, w.total / 1e6, s_totals.runs);
    static const char* const phases[2] = {"write", "read"};
    for (int p = 0; p < 2; ++p)
        std::printf("%-6s ours %8.1f ms  libgsf %8.1f ms\n", phases[p], 1000 * s_totals.ours[p] / s_totals.runs,
                    1000 * s_totals.gsf[p] / s_totals.runs);
    for (int p = 0; p < 2; ++p)
        std::printf("ratio %s %.2f\n", phases[p], s_totals.gsf[p] / s_totals.ours[p]);
    std::printf("ratio total %.2f\n", (s_totals.gsf[0] + s_totals.gsf[1]) / (s_totals.ours[0] + s_totals.ours[1]));
    return 0;
}
