// PCX files: header, palette and rows, forward and then out of order (which uses the resume
// points learnt on the way), over a file in memory.
#include <vector>

#include "graphics/readers/pcxreader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CPcxInfo info;
    uint16_t width = 0, height = 0;
    if (ReadPcxHeader(&device, &width, &height, &info) != ERRORCODE_None)
        return 0;
    CPcxDecoder decoder(&device, &info, width, height);
    if (decoder.Kind() < 0)
        return 0;
    uint8_t palette[256][3];
    BOOL filled = FALSE;
    int entries = decoder.Kind() == 2 ? 0 : 1 << std::min(decoder.Bits() * decoder.Planes(), 8);
    if (decoder.Begin(palette, entries, &filled) != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(decoder.RowBytes() + 1);
    for (int32_t y = 0; y < height && y < 2048; ++y)
        if (decoder.ReadRows(y, row.data(), 1) != ERRORCODE_None)
            break;
    for (int32_t y : {height * 5 / 8, height / 3, 1})
        if (y < height)
            decoder.ReadRows(y, row.data(), 1);
    return 0;
}
