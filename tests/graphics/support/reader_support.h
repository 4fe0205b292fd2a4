// Shared pieces of the format readers' tests: images of known pixels written as portable
// anymaps, the distribution's converters run on them, and their decodings read back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/storage/support/failing_device.h"
#include "tests/support/test_directory.h"

namespace readers {

// An image of one or three bytes a pixel, rows top down.
struct Pixmap {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<uint8_t> bytes;
    int maxval = 255;
    uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * width * channels; }
    const uint8_t* Row(int y) const { return bytes.data() + static_cast<size_t>(y) * width * channels; }
};

// A file from the format's description, with raw channels.
inline std::vector<uint8_t> MakePsd(uint16_t channels, uint16_t mode, uint16_t depth, int w, int h,
                             const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    auto be16 = [&](uint32_t v) {
        f.push_back(static_cast<uint8_t>(v >> 8));
        f.push_back(static_cast<uint8_t>(v));
    };
    auto be32 = [&](uint32_t v) {
        be16(v >> 16);
        be16(v & 0xFFFF);
    };
    be16(channels);
    be32(static_cast<uint32_t>(h));
    be32(static_cast<uint32_t>(w));
    be16(depth);
    be16(mode);
    be32(0);
    be32(0);
    be32(0);
    be16(0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Pixels of a pattern with smooth areas and noise, colours from a set of at most colours.
inline Pixmap MakePattern(int width, int height, int channels, int colours, uint32_t seed = 1)
{
    Pixmap p{width, height, channels, std::vector<uint8_t>(static_cast<size_t>(width) * height * channels)};
    uint32_t state = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            int index = ((x / 7 + y / 5) + ((state >> 16) % 3 == 0 ? (state >> 20) : 0)) % colours;
            for (int c = 0; c < channels; ++c)
                p.Row(y)[x * channels + c] = static_cast<uint8_t>((index * (37 + 62 * c) + c * 11) % 256);
        }
    return p;
}

inline void WritePnm(const std::string& path, const Pixmap& p)
{
    std::string head = (p.channels == 3 ? "P6\n" : "P5\n") + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Reads a binary PGM or PPM (maxval 255; PBM P4 becomes grey 0 or 255).
inline Pixmap ReadPnm(const std::string& path)
{
    Pixmap p;
    std::vector<uint8_t> b = ReadBytes(path);
    size_t pos = 0;
    auto token = [&]() {
        while (pos < b.size() && (isspace(b[pos]) || b[pos] == '#')) {
            if (b[pos] == '#')
                while (pos < b.size() && b[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        std::string t;
        while (pos < b.size() && !isspace(b[pos]))
            t += static_cast<char>(b[pos++]);
        return t;
    };
    std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6")
        return p;
    p.width = std::atoi(token().c_str());
    p.height = std::atoi(token().c_str());
    if (magic != "P4")
        p.maxval = std::atoi(token().c_str());
    else
        p.maxval = 255;
    ++pos;
    p.channels = magic == "P6" ? 3 : 1;
    size_t n = static_cast<size_t>(p.width) * p.height * p.channels;
    p.bytes.assign(n, 0);
    if (magic == "P4") {
        size_t rowBytes = (static_cast<size_t>(p.width) + 7) / 8;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                size_t at = pos + y * rowBytes + x / 8;
                bool black = at < b.size() && (b[at] >> (7 - x % 8)) & 1;
                p.bytes[static_cast<size_t>(y) * p.width + x] = black ? 0 : 255;
            }
        return p;
    }
    if (pos + n <= b.size())
        std::copy(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + n), p.bytes.begin());
    return p;
}

// Runs a shell command line of the distribution's tools; true when it succeeded.
inline bool RunTool(const std::string& command)
{
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// A device over a file's bytes.
inline CByteVectorDevice DeviceOf(const std::string& path) { return CByteVectorDevice(ReadBytes(path)); }

}  // namespace readers
