// GIF files: header, palette and rows read forward and then backwards (which restarts the
// LZW decoding), over a file in memory.
#include <vector>

#include "graphics/readers/gifreader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CGifDecoder decoder(&device);
    CGifHeader header;
    if (decoder.Examine(&header) != ERRORCODE_None)
        return 0;
    uint8_t palette[256][3];
    BOOL filled = FALSE;
    if (decoder.Begin(palette, 256, &filled) != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(static_cast<uint16_t>(header.m_width));
    const int32_t height = static_cast<uint16_t>(header.m_height);
    for (int32_t y = 0; y < height && y < 2048; ++y)
        if (decoder.ReadRows(y, row.data(), 1) != ERRORCODE_None)
            break;
    if (height > 1)
        decoder.ReadRows(height / 2, row.data(), 1);
    return 0;
}
