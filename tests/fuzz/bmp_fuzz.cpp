// BMP files: the header, the colour table and every row, read in order and then backwards
// (which restarts run-length decoding), over a file in memory.
#include <vector>

#include "pageobjects/bmpfile.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/pageobjects/testpalette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CBmpFileSource source(&device);
    CImageInfo info;
    if (source.GetInfo(&info) != ERRORCODE_None)
        return 0;
    TestPalette palette;
    palette.m_count = static_cast<int16_t>(info.m_kind == 0 ? 2 : info.m_kind == 1 ? 1 << info.m_bits : 0);
    if (source.BeginRows(&palette) != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(static_cast<size_t>(source.RowBytes()) * 2);
    for (int32_t y = 0; y < info.m_height; ++y)
        if (source.ReadRow(y, row.data(), 1, nullptr) != ERRORCODE_None)
            break;
    if (info.m_height >= 2)
        source.ReadRow(info.m_height - 2, row.data(), 2, nullptr);
    source.ReadRow(0, row.data(), 1, nullptr);
    return 0;
}
