#include "pageobjects/blockcompression.h"

#include "platform/kernel/memory.h"
#include "platform/outside/archive/archive.h"

namespace {

// The program's memory store: growth notifications are of no interest.
class CBlockStore : public archive::MemoryStore {
public:
    using archive::MemoryStore::MemoryStore;

protected:
    void OnGrow(size_t) override {}
};

constexpr int kLevel = 9;
constexpr int kWindowBits = 13;
constexpr int kMemLevel = 6;

}  // namespace

CCompressionMonitor* InitCompressionMonitor(CCompressionMonitor* monitor) { return monitor; }

int16_t CompressBlock(const void* source, uint32_t sourceSize, void** outBlock, uint32_t* outSize,
                      CCompressionMonitor*) {
    if (outBlock) *outBlock = nullptr;
    if (outSize) *outSize = 0;
    if (!outBlock || !outSize || (!source && sourceSize)) return 0;
    CBlockStore input("Input", const_cast<void*>(source), sourceSize);
    CBlockStore output("Output", nullptr, 0);
    archive::DeflateEngine engine(kLevel, kWindowBits, kMemLevel);
    if (engine.Compress(input, output) != archive::kStatusOk || !output.Buffer()) return 0;
    output.KeepBuffer();
    *outBlock = output.Buffer();
    *outSize = static_cast<uint32_t>(output.Length());
    return 1;
}

int16_t ExpandBlock(const void* source, uint32_t sourceSize, void** outBlock, uint32_t* outSize,
                    void* outputBuffer, uint32_t outputBufferSize, CCompressionMonitor*) {
    if (outBlock) *outBlock = nullptr;
    if (outSize) *outSize = 0;
    if (!outBlock || !outSize || !source || sourceSize == 0) return 0;
    CBlockStore input("Input", const_cast<void*>(source), sourceSize);
    // Over the caller's buffer the store writes from its start, up to its size.
    CBlockStore output("Output", outputBuffer, outputBuffer ? outputBufferSize : 0);
    if (outputBuffer) output.Clear();
    if (archive::InflateEngine().Expand(input, output, -1) != archive::kStatusOk || !output.Buffer()) return 0;
    if (!outputBuffer) output.KeepBuffer();
    *outBlock = output.Buffer();
    *outSize = static_cast<uint32_t>(output.Length());
    return 1;
}

void FreeGlobalPointer(void* pointer) {
    if (!pointer) return;
    HGLOBAL h = GlobalHandle(pointer);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}
