// What a scanner hands over, on arbitrary bytes: a frame count, then each frame's reported
// sizes (format, last-frame flag, bytes a line, pixels a line, lines, depth: six
// little-endian 32-bit values) and its data (a 32-bit length, then the bytes). The bitmap
// made of them must be as large as its header says, or nothing.
#include "platform/outside/twain/scandib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Take32(const uint8_t*& data, size_t& size, int32_t& value)
{
    if (size < 4)
        return false;
    std::memcpy(&value, data, 4);
    data += 4;
    size -= 4;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int count = data[0] % 4;
    ++data;
    --size;
    std::vector<orv::twain::ScanFrame> frames;
    for (int i = 0; i < count; ++i) {
        int32_t v[7];
        for (int32_t& value : v)
            if (!Take32(data, size, value))
                return 0;
        orv::twain::ScanFrame frame;
        frame.parameters = {v[0], v[1] != 0, v[2], v[3], v[4], v[5]};
        const size_t length = std::min(static_cast<size_t>(static_cast<uint32_t>(v[6])), size);
        frame.bytes.assign(data, data + length);
        data += length;
        size -= length;
        frames.push_back(std::move(frame));
    }
    const std::vector<uint8_t> dib = orv::twain::BuildScanDib(frames);
    if (dib.empty())
        return 0;
    int32_t width, height;
    uint16_t bits;
    uint32_t colours;
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    std::memcpy(&colours, dib.data() + 32, 4);
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    if (width < 1 || height < 1 || width > orv::twain::kMaxSide || height > orv::twain::kMaxSide ||
        dib.size() != 40 + 4 * size_t(colours) + stride * size_t(height))
        std::abort();
    return 0;
}
