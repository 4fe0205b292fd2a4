// Photoshop files: header, sections, resources, palette, channel rows and the mask, forward
// and then backwards, over a file in memory.
#include <vector>

#include "graphics/readers/psdreader.h"
#include "tests/fuzz/fuzz_support.h"

// Each stage needs the one before: the header sizes the decoder, and Begin has to succeed before
// rows are read. A failed row ends the forward pass, yet the backward read is still tried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CPsdHeader header;
    CPsdInfo info;
    if (ReadPsdHeader(&device, &header, &info) != ERRORCODE_None)
        return 0;
    CPsdDecoder decoder(&device, &info, header.m_width, header.m_height);
    uint8_t palette[256][3];
    BOOL filled = FALSE;
    if (decoder.Begin(palette, info.Kind() == 0 ? 2 : 256, &filled) != ERRORCODE_None)
        return 0;
    std::vector<uint8_t> row(decoder.RowBytes() + 1), mask(header.m_width + 1u);
    // A null mask row stands for an image without an alpha channel, so both passes ask for the
    // mask only when there is one.
    uint8_t* maskRow = info.HasAlphaChannel() ? mask.data() : nullptr;
    for (int32_t y = 0; y < header.m_height && y < 2048; ++y)
        if (decoder.ReadRows(y, row.data(), 1, maskRow) != ERRORCODE_None)
            break;
    if (header.m_height > 2)
        decoder.ReadRows(header.m_height / 3, row.data(), 1, maskRow);
    return 0;
}
