// Our compound files against libgsf's on the same work, the two sides alternating in one loop
// (which side goes first alternates too), on two sets of streams in one storage:
//   50 streams of 1,000,000 bytes (50 MB), and 1,000 streams of 100 bytes to 1 MB (about 60 MB);
// and two phases:
//   write  a new file of the streams, finished and safely on disk (ours: Commit, which writes a
//          new file, flushes it to disk, renames it over the old and flushes the folder;
//          libgsf: closing the output, which renames its new file over the old, then fsync of
//          the file and of its folder, so that both sides end with the same guarantee);
//   read   open a file and read every stream whole: each side reads both sides' files.
// After the writes each side reads the other's file, and every stream must hold what was
// written. At the end one line per comparison:
//   ratio <phase>-<streams> <libgsf time / our time>
// (above 1: ours is faster).
// The platform header first: glib defines TRUE and FALSE as macros.
#include "platform/ole/storage.h"

#include <benchmark/benchmark.h>
#include <gsf/gsf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/alternate.h"

namespace {

struct Work {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> data;
    size_t total = 0;

    void Add(size_t size)
    {
        const size_t i = data.size();
        std::vector<uint8_t> bytes(size);
        for (size_t k = 0; k < size; ++k)
            bytes[k] = uint8_t(i * 31 + k * 7);
        names.push_back("Stream " + std::to_string(i));
        total += size;
        data.push_back(std::move(bytes));
    }
};

const Work& FiftyStreams()
{
    static const Work work = [] {
        Work w;
        for (int i = 0; i < 50; ++i)
            w.Add(1000000);
        return w;
    }();
    return work;
}

const Work& ThousandStreams()
{
    static const Work work = [] {
        Work w;
        // Sizes rise as a power of the index: many small streams, a few near 1 MB.
        constexpr int kStreams = 1000;
        for (int i = 0; i < kStreams; ++i) {
            double t = double(i) / (kStreams - 1);
            w.Add(100 + size_t(std::pow(t, 15.7) * (1048576 - 100)));
        }
        return w;
    }();
    return work;
}

// The folder of the files being compared, while there is one: removed on every road out.
char g_folder[256];

void RemoveFolder()
{
    if (!g_folder[0])
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    g_folder[0] = 0;
}

void RemoveFolderAndEnd(int number)
{
    RemoveFolder();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "ole_bench: %s\n", what);
    RemoveFolder();
    std::exit(1);
}

void OursWrite(const Work& w, const std::string& path)
{
    IStorage* root = nullptr;
    if (StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, 0,
                         &root) != S_OK)
        Fail("create");
    for (size_t i = 0; i < w.data.size(); ++i) {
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

// Reads every stream of the file by name; with check, each must hold what was written.
size_t OursRead(const Work& w, const std::string& path, std::vector<uint8_t>& buffer, bool check = false)
{
    IStorage* root = nullptr;
    if (StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root) != S_OK)
        Fail("open");
    size_t total = 0;
    for (size_t i = 0; i < w.data.size(); ++i) {
        IStream* s = nullptr;
        if (root->OpenStream(w.names[i].c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) != S_OK)
            Fail("open stream");
        STATSTG stat;
        s->Stat(&stat, STATFLAG_NONAME);
        buffer.resize(size_t(stat.cbSize.QuadPart));
        ULONG got = 0;
        s->Read(buffer.data(), ULONG(buffer.size()), &got);
        if (check && (got != w.data[i].size() || std::memcmp(buffer.data(), w.data[i].data(), got) != 0))
            Fail("a stream of libgsf's file reads back wrong through ours");
        total += got;
        s->Release();
    }
    root->Release();
    return total;
}

void GsfWrite(const Work& w, const std::string& path)
{
    GError* error = nullptr;
    GsfOutput* out = gsf_output_stdio_new(path.c_str(), &error);
    if (out == nullptr)
        Fail("gsf output");
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    for (size_t i = 0; i < w.data.size(); ++i) {
        GsfOutput* child = gsf_outfile_new_child(ole, w.names[i].c_str(), FALSE);
        if (!gsf_output_write(child, w.data[i].size(), w.data[i].data()))
            Fail("gsf write");
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    // Closing the compound file closed its output too.
    if (!gsf_output_is_closed(out))
        gsf_output_close(out);
    g_object_unref(out);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0)
        Fail("gsf sync");
    close(fd);
    const std::string folder = path.substr(0, path.rfind('/'));
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0)
        Fail("gsf folder sync");
    close(dir);
}

// Reads every stream of the file; with check, by name, each must hold what was written.
size_t GsfRead(const Work& w, const std::string& path, std::vector<uint8_t>& buffer, bool check = false)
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
    if (check && size_t(n) != w.data.size())
        Fail("our file holds another number of streams for libgsf");
    for (int i = 0; i < n; ++i) {
        GsfInput* child = check ? gsf_infile_child_by_name(ole, w.names[size_t(i)].c_str())
                                : gsf_infile_child_by_index(ole, i);
        if (child == nullptr)
            Fail("libgsf misses a stream of our file");
        size_t size = size_t(gsf_input_size(child));
        buffer.resize(size);
        if (size && gsf_input_read(child, size, buffer.data()) == nullptr)
            Fail("gsf read");
        if (check && (size != w.data[size_t(i)].size() || std::memcmp(buffer.data(), w.data[size_t(i)].data(), size)))
            Fail("a stream of our file reads back wrong through libgsf");
        total += size;
        g_object_unref(child);
    }
    g_object_unref(ole);
    g_object_unref(in);
    return total;
}

struct Files {
    std::string dir, ours, gsf;
    Files()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orv-ole-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("mkdtemp");
        dir = pattern;
        ours = dir + "/ours.ole";
        gsf = dir + "/gsf.ole";
        std::snprintf(g_folder, sizeof g_folder, "%s", dir.c_str());
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            std::signal(number, RemoveFolderAndEnd);
    }
    ~Files() { RemoveFolder(); }
};

void BM_Write(benchmark::State& state, const Work* w, const char* what)
{
    Files files;
    orvbench::Alternate(state, what, [&] { OursWrite(*w, files.ours); }, [&] { GsfWrite(*w, files.gsf); });
    std::vector<uint8_t> buffer;
    GsfRead(*w, files.ours, buffer, true);
    OursRead(*w, files.gsf, buffer, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w->total) * 2);
}

void BM_Read(benchmark::State& state, const Work* w, const char* what)
{
    Files files;
    OursWrite(*w, files.ours);
    GsfWrite(*w, files.gsf);
    std::vector<uint8_t> buffer;
    orvbench::Alternate(
        state, what,
        [&] {
            if (OursRead(*w, files.ours, buffer) + OursRead(*w, files.gsf, buffer) != 2 * w->total)
                Fail("short read");
        },
        [&] {
            if (GsfRead(*w, files.ours, buffer) + GsfRead(*w, files.gsf, buffer) != 2 * w->total)
                Fail("short read");
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w->total) * 4);
}

BENCHMARK_CAPTURE(BM_Write, 50_streams, &FiftyStreams(), "write-50-streams")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, 50_streams, &FiftyStreams(), "read-50-streams")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, 1000_streams, &ThousandStreams(), "write-1000-streams")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, 1000_streams, &ThousandStreams(), "read-1000-streams")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orvbench::PrintRatios();
    return 0;
}
