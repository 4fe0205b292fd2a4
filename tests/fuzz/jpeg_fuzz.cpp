// JPEG files through the codec: header and rows, forward and then a row before them (which
// starts the image again), over a file in memory.
#include <vector>

#include "graphics/readers/jpegreader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CJpegDecoder decoder;
    if (decoder.Begin(&device) != ERRORCODE_None)
        return 0;
    const CJpegHeader& header = decoder.Header();
    // The codec's own work grows with the image: keep each run short.
    if (size_t(header.width) * header.height > (size_t(4) << 20))
        return 0;
    std::vector<uint8_t> row(size_t(header.width) * header.components);
    for (int32_t y = 0; y < header.height && y < 1024; ++y)
        if (decoder.ReadRows(y, row.data(), 1) != ERRORCODE_None)
            break;
    if (header.height > 1)
        decoder.ReadRows(0, row.data(), 1);
    return 0;
}
