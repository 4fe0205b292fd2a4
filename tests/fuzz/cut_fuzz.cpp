// CUT files and palette files: the input's first byte chooses which; rows are read forward
// and then out of order through the resume points, over a file in memory.
#include <vector>

#include "graphics/readers/cutreader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const bool palette = input.Byte() & 1;
    fuzz::CBoundedByteDevice device(input.Rest(), input.RestSize());
    if (palette) {
        uint8_t entries[256][3];
        ReadCutPalette(&device, entries, 256);
        return 0;
    }
    CCutInfo info;
    uint16_t width = 0, height = 0;
    if (ReadCutHeader(&device, &width, &height, &info) != ERRORCODE_None)
        return 0;
    CCutDecoder decoder(&device, &info, width, height);
    if (decoder.Begin() != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(width + 1u);
    for (int32_t y = 0; y < height && y < 2048; ++y)
        if (decoder.ReadRows(y, row.data(), 1) != ERRORCODE_None)
            break;
    for (int32_t y : {height * 7 / 8, height / 4, 0})
        if (y < height)
            decoder.ReadRows(y, row.data(), 1);
    return 0;
}
