// Pictures as scanimage and netpbm's converters write them (PBM, PGM or PPM, 8 or 16 bits),
// read into 8-bit samples, so that tests compare pixels with what those programs made.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A picture as scanimage writes it (PBM, PGM or PPM, 8 or 16 bits), as 8-bit samples.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    bool bitmap = false;
    std::vector<uint8_t> samples;  // grey: one a pixel (255 white), colour: three
};

// pad: pixels at the end of each line that the header does not count.
inline bool ReadPnm(const std::string& path, Pnm& pnm, int pad = 0)
{
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    auto token = [&]() {
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at])))
                ++at;
            if (at < data.size() && data[at] == '#') {
                while (at < data.size() && data[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at])))
            ++at;
        return data.substr(start, at - start);
    };
    const std::string magic = token();
    pnm.bitmap = magic == "P4";
    pnm.channels = magic == "P6" ? 3 : 1;
    if (magic != "P4" && magic != "P5" && magic != "P6")
        return false;
    pnm.width = std::stoi(token());
    pnm.height = std::stoi(token());
    const int maxval = pnm.bitmap ? 1 : std::stoi(token());
    ++at;  // the one white-space character before the samples
    const size_t count = size_t(pnm.width) * pnm.height * pnm.channels;
    if (pnm.bitmap) {
        const size_t row = (size_t(pnm.width) + 7) / 8;
        for (int y = 0; y < pnm.height; ++y)
            for (int x = 0; x < pnm.width; ++x) {
                const auto byte = static_cast<uint8_t>(data.at(at + y * row + x / 8));
                pnm.samples.push_back((byte & (0x80 >> (x % 8))) ? 0 : 255);
            }
        return true;
    }
    const int bytes = maxval > 255 ? 2 : 1;
    const size_t line = size_t(pnm.width + pad) * pnm.channels;
    if (data.size() < at + line * (pnm.height - 1) * bytes + count / pnm.height * bytes)
        return false;
    for (int y = 0; y < pnm.height; ++y)
        for (size_t i = 0; i < size_t(pnm.width) * pnm.channels; ++i)
            pnm.samples.push_back(static_cast<uint8_t>(data[at + (y * line + i) * bytes]));  // the high byte first
    return true;
}

