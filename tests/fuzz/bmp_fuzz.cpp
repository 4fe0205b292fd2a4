// BMP files: the header, the colour table and every row, read in order and then backwards
// (which restarts run-length decoding), over a file in memory.
#include <vector>

#include "pageobjects/bmpfile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CBmpFileSource source(&device);
    CImageDescription info;
    if (source.GetInfo(&info) != ERRORCODE_None)
        return 0;
    CImagePalette palette;
    palette.m_count = static_cast<int16_t>(info.m_kind == 0 ? 2 : info.m_kind == 1 ? 1 << info.m_bits_per_sample : 0);
    if (source.BeginRows(&palette) != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(static_cast<size_t>(source.RowBytes()) * 2);
    for (int32_t y = 0; y < info.m_height; ++y)
        if (source.ReadRow(y, row.data(), 1) != ERRORCODE_None)
            break;
    if (info.m_height >= 2)
        source.ReadRow(info.m_height - 2, row.data(), 2);
    source.ReadRow(0, row.data(), 1);
    return 0;
}
