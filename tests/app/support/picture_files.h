// Small picture files the program tests bring into projects.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace orvtest {

// A 24-bit BMP of w by h pixels at 200 dots per inch: its left half one colour and its right
// half another (0xRRGGBB; red and blue unless told).
inline void WriteBmp(const std::string& path, int w, int h, uint32_t left = 0xFF0000, uint32_t right = 0x0000FF)
{
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + size_t(stride) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1, b[28] = 24;
    put32(34, uint32_t(stride * h));
    put32(38, 7874);
    put32(42, 7874);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + size_t(y) * stride + size_t(x) * 3];
            const uint32_t c = x < w / 2 ? left : right;
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace orvtest
