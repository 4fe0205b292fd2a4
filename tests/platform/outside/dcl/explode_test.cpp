/*
 * Tests explode, the decompressor, against streams from the test encoder and against bytes written
 * by hand. Samples go through dcltest::Implode and back through dcltest::Explode, which clears the
 * output vector first, so one vector can serve many calls. The other tests feed bad headers and
 * cut, flipped or random streams. Both random generators have fixed seeds, so a failure repeats on
 * the next run.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/outside/dcl/dcl.h"
#include "tests/platform/outside/dcl/implode_test_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The lines differ only in their number, so after the first one most text can be coded as copies
// from about 50 bytes back.
Bytes TextSample()
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "The quick brown fox jumps over the lazy dog " + std::to_string(i * 37) + ".\r\n";
    return Bytes(text.begin(), text.end());
}

Bytes BinarySample()
{
    std::mt19937 random(7);
    Bytes data;
    for (int block = 0; block < 14; ++block) {
        Bytes piece(static_cast<size_t>(10 + random() % 300));
        for (auto& b : piece)
            b = static_cast<uint8_t>(random());
        data.insert(data.end(), piece.begin(), piece.end());
        // Repeats from near and far, runs longer than the longest copy.
        size_t from = data.size() - std::min<size_t>(data.size(), 1 + random() % 5000);
        // The source starts 1 to 5000 bytes back, beyond even the 4096 bytes of the largest
        // dictionary; a start 10 bytes back gives just 10 bytes.
        size_t count = std::min<size_t>(200, data.size() - from);
        // Taken out first, because insert may not be given a range of the vector it grows.
        Bytes copy(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + count));
        data.insert(data.end(), copy.begin(), copy.end());
        data.insert(data.end(), 700, static_cast<uint8_t>(block));
    }
    return data;
}

TEST(Explode, ExpandsAKnownStream)
{
    Bytes out;
    // After the two header bytes come the literals A and I, then a copy of 11 bytes from distance
    // 2 that reads its own output, then length 519 as the end.
    ASSERT_EQ(dcltest::Explode({0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F}, out), CMP_NO_ERROR);
    EXPECT_EQ(std::string(out.begin(), out.end()), "AIAIAIAIAIAIA");
}

TEST(Explode, RoundTripsEveryLiteralModeAndDictionarySize)
{
    const Bytes samples[] = {TextSample(), BinarySample(), Bytes{}, Bytes{'x'}};
    for (unsigned mode : {CMP_BINARY, CMP_ASCII})
        for (unsigned bits : {4u, 5u, 6u})
            for (const Bytes& sample : samples) {
                Bytes stream = dcltest::Implode(sample, mode, bits);
                EXPECT_EQ(stream[0], mode);
                EXPECT_EQ(stream[1], bits);
                // With chunk 1 each read brings a single byte, so codes are split across refills.
                for (unsigned chunk : {1u, 2048u}) {
                    Bytes out;
                    ASSERT_EQ(dcltest::Explode(stream, out, chunk), CMP_NO_ERROR)
                        << "mode " << mode << " bits " << bits << " size " << sample.size();
                    EXPECT_EQ(out, sample) << "mode " << mode << " bits " << bits;
                }
            }
}

TEST(Explode, RefusesBadHeaders)
{
    Bytes out;
    EXPECT_EQ(dcltest::Explode({0x02, 0x04, 0xFF}, out), CMP_INVALID_MODE);
    EXPECT_EQ(dcltest::Explode({0x00, 0x07, 0xFF}, out), CMP_INVALID_DICTSIZE);
    EXPECT_EQ(dcltest::Explode({0x00, 0x03, 0xFF}, out), CMP_INVALID_DICTSIZE);
    EXPECT_EQ(dcltest::Explode({0x00}, out), CMP_BAD_DATA);
    EXPECT_EQ(dcltest::Explode({}, out), CMP_BAD_DATA);
}

TEST(Explode, DamagedStreamsFailWithoutStrayAccess)
{
    Bytes sample = TextSample();
    Bytes stream = dcltest::Implode(sample, CMP_ASCII, 6);
    Bytes out;
    // Cut short anywhere: the end code is missing.
    for (size_t cut = 0; cut + 1 < stream.size(); cut += 1 + cut / 8) {
        Bytes shorter(stream.begin(), stream.begin() + static_cast<long>(cut));
        EXPECT_NE(dcltest::Explode(shorter, out), CMP_NO_ERROR) << cut;
        EXPECT_LE(out.size(), sample.size());
    }
    // A copy as the very first token reaches before the first byte.
    EXPECT_EQ(dcltest::Explode({0x00, 0x04, 0x01, 0x00, 0x00}, out), CMP_BAD_DATA);
    // Flipped bits give an error or some output, never a crash (the sanitizers watch).
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = stream;
        // Indexes start at 2, so the header stays valid and the damage reaches the decoder.
        for (int flips = 0; flips < 3; ++flips)
            damaged[2 + random() % (damaged.size() - 2)] ^= static_cast<uint8_t>(1u << (random() % 8));
        dcltest::Explode(damaged, out);
    }
    // Random bytes after a valid header.
    for (int round = 0; round < 200; ++round) {
        Bytes noise{static_cast<uint8_t>(round & 1), static_cast<uint8_t>(4 + round % 3)};
        for (int i = 0; i < 64; ++i)
            noise.push_back(static_cast<uint8_t>(random()));
        dcltest::Explode(noise, out);
    }
}

TEST(Explode, MissingCallbacksAbort)
{
    // Words of 64 bits keep the work area aligned; the extra one covers the division's remainder.
    std::vector<uint64_t> work(EXP_BUFFER_SIZE / 8 + 1);
    EXPECT_EQ(explode(nullptr, nullptr, reinterpret_cast<char*>(work.data()), nullptr), CMP_ABORT);
}

}  // namespace
