// Fuzzing entry point: arbitrary bytes as a keyed file, opened for reading and walked through
// every index both ways with its data and the user header read. A file that is not ours or is
// damaged must be answered with a result, never a crash or a result outside the engine's set.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/outside/cindex/cindex.h"

namespace {

// Kept until the very end (never destroyed), so the exit handler can still name the file.
const std::string& FileName()
{
    static const std::string* name = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* n = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-cindex-fuzz-" +
                                  std::to_string(getpid()) + ".kdr");
        std::atexit([] { std::remove(FileName().c_str()); });
        return n;
    }();
    return *name;
}

void Check(int16_t result)
{
    switch (result) {
    case cindex::CINDEX_OK:
    case cindex::CINDEX_OTHER_ID:
    case cindex::CINDEX_GREATER:
    case cindex::CINDEX_NO_RECORD:
    case cindex::CINDEX_NO_CURRENT:
    case cindex::CINDEX_BAD_KEY_NUMBER:
    case cindex::CINDEX_NOT_KEYED_FILE:
    case cindex::CINDEX_READ_FAILED:
    case cindex::CINDEX_NO_MEMORY:
        return;
    default:
        std::abort();
    }
}

void Walk(cindex::ControlBlock& cb, int16_t key, bool forward)
{
    uint8_t data[64];
    for (int steps = 0; steps < 2000; ++steps) {
        const int16_t result = forward ? cindex::Next(&cb, key, data, sizeof data) : cindex::Previous(&cb, key, data, sizeof data);
        Check(result);
        if (result != cindex::CINDEX_OK)
            return;
        if (cb.currentIndex != key || cb.currentKeyLength > cindex::kMaxKeyLength)
            std::abort();
        Check(cindex::ReadCurrentData(&cb, key, data, sizeof data));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& name = FileName();
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    cindex::ControlBlock cb;
    const int16_t opened = cindex::Open(&cb, name.c_str(), 'S', 1, nullptr);
    Check(opened);
    if (opened == cindex::CINDEX_OK) {
        uint8_t header[128];
        Check(cindex::ReadUserHeader(&cb, header, sizeof header));
        for (int16_t key = 1; key <= cindex::kMaxKeys; ++key) {
            Walk(cb, key, true);
            Check(cindex::Last(&cb, key, nullptr, 0));
            Walk(cb, key, false);
            const uint8_t probe[8] = {3, 'a', 'b', 'c', 0, 0, 0, 0};
            Check(cindex::Find(&cb, key, probe, 0, nullptr, 0));
        }
        if (cindex::Close(&cb) != cindex::CINDEX_OK)
            std::abort();
    }
    cindex::FinalClose(&cb);
    return 0;
}
