// Replays saved inputs through a fuzzing entry point, for builds without libFuzzer: every
// file named, and every file of every folder named, in name order. An input that runs
// longer than ORV_FUZZ_REPLAY_SECONDS (30 by default) counts as a hang and fails the run;
// one that allocates more than the memory limit at once, or grows the process past it,
// fails it as running out of memory (--memory-limit-mb=N before the inputs, 2048 by
// default as libFuzzer's, 0 for none).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_limit.h"

namespace {

char g_current[4096];

void OnAlarm(int)
{
    static const char kHang[] = "hang: the input ran past its time: ";
    ssize_t ignored = write(2, kHang, sizeof kHang - 1);
    ignored = write(2, g_current, std::strlen(g_current));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(3);
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    size_t megabytes = 2048;
    for (int i = 1; i < argc; ++i) {
        static const char kLimit[] = "--memory-limit-mb=";
        if (std::strncmp(argv[i], kLimit, sizeof kLimit - 1) == 0) {
            char* end = nullptr;
            megabytes = std::strtoul(argv[i] + sizeof kLimit - 1, &end, 10);
            if (!end || *end) {
                std::fprintf(stderr, "not a number of megabytes: %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    const char* limit = std::getenv("ORV_FUZZ_REPLAY_SECONDS");
    unsigned seconds = limit && *limit ? static_cast<unsigned>(std::atoi(limit)) : 30;
    std::signal(SIGALRM, OnAlarm);
    orvtest::LimitMemory(megabytes, g_current);
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::snprintf(g_current, sizeof g_current, "%s", path.c_str());
        alarm(seconds);
        // A copy of exactly the input's size, so that the sanitizers see reads past its end.
        std::vector<uint8_t> exact(bytes);
        LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
        alarm(0);
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
