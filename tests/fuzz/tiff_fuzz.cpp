// TIFF files: the directory, the colour table and every strip's rows, forward and then from
// the last row up, over a file in memory.
#include <vector>

#include "graphics/readers/tiffreader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CTiffSummary summary;
    int32_t x = 0, y = 0;
    if (ExamineTiff(&device, &summary, &x, &y) != ERRORCODE_None)
        return 0;
    CTiffDecoder decoder(&device, &summary);
    if (decoder.Kind() < 0)
        return 0;
    uint8_t palette[256][3];
    BOOL filled = FALSE;
    int entries = summary.m_bits <= 8 && summary.m_samples == 1 ? 1 << summary.m_bits : 0;
    if (decoder.Begin(palette, entries, &filled) != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(summary.m_rowBytes + 1u);
    for (int32_t r = 0; r < summary.m_height && r < 2048; ++r)
        if (decoder.ReadRows(r, row.data(), 1) != ERRORCODE_None)
            break;
    for (int32_t r = summary.m_height - 1; r >= 0 && r > summary.m_height - 64; r -= 7)
        decoder.ReadRows(r, row.data(), 1);
    return 0;
}
