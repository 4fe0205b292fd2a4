// The bytes of a PCM wave file for the sound tests: 16-bit mono at 8000 samples a second,
// `ms` long, of a sawtooth that is never silent.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MakeWave(uint32_t ms)
{
    const uint32_t dataBytes = ms * 16;
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    // One byte at a time: g++ 12 at -O2 takes a range insert into the empty vector for an
    // overflow (-Wstringop-overflow), which it is not.
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<uint8_t>(i * 7));
    return b;
}
