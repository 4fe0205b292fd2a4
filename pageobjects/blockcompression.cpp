/*
 * Packs and unpacks memory blocks by laying memory stores over the caller's bytes and over the
 * output, then running deflate or inflate from one store to the other. Results are cleared before
 * the arguments are checked, so a refused call cannot leave an old pointer behind. The monitor
 * argument is ignored by both directions.
 */
#include "pageobjects/blockcompression.h"

#include "platform/kernel/memory.h"
#include "storage/blockdecoders.h"

namespace {

// Larger output is taken for damaged data.
constexpr size_t kMaxExpanded = size_t(256) << 20;

}  // namespace

CCompressionMonitor* InitCompressionMonitor(CCompressionMonitor* monitor) { return monitor; }

int16_t CompressBlock(const void* source, uint32_t sourceSize, void** outBlock, uint32_t* outSize, CCompressionMonitor*)
{
    if (outBlock)
        *outBlock = nullptr;
    if (outSize)
        *outSize = 0;
    if (!outBlock || !outSize || (!source && sourceSize))
        return 0;
    CQuietStore input("Input", const_cast<void*>(source), sourceSize);
    CQuietStore output("Output", nullptr, 0);
    if (DeflateStore(input, output) != archive::kStatusOk || !output.Buffer())
        return 0;
    // Called only after success: on the failure path above the buffer stays with the store, so the
    // caller gets nothing to free.
    output.KeepBuffer();
    *outBlock = output.Buffer();
    *outSize = static_cast<uint32_t>(output.Length());
    return 1;
}

int16_t ExpandBlock(const void* source, uint32_t sourceSize, void** outBlock, uint32_t* outSize, void* outputBuffer,
                    uint32_t outputBufferSize, CCompressionMonitor*)
{
    if (outBlock)
        *outBlock = nullptr;
    if (outSize)
        *outSize = 0;
    // Unlike CompressBlock, empty input is refused: even a deflate stream of no data holds at
    // least one block.
    if (!outBlock || !outSize || !source || sourceSize == 0)
        return 0;
    CQuietStore input("Input", const_cast<void*>(source), sourceSize);
    // Over the caller's buffer the store writes from its start, up to its size.
    CQuietStore output("Output", outputBuffer, outputBuffer ? outputBufferSize : 0);
    if (outputBuffer)
        output.Clear();
    if (InflateStore(input, output, kMaxExpanded) != archive::kStatusOk || !output.Buffer())
        return 0;
    if (!outputBuffer)
        output.KeepBuffer();
    *outBlock = output.Buffer();
    *outSize = static_cast<uint32_t>(output.Length());
    return 1;
}

void FreeGlobalPointer(void* pointer)
{
    if (!pointer)
        return;
    HGLOBAL h = GlobalHandle(pointer);
    if (!h)
        return;
    // The handle was found from the address; the block is unlocked before its handle is freed.
    GlobalUnlock(h);
    GlobalFree(h);
}
