#include "graphics/readers/lzwdecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/storage/support/failing_device.h"

namespace {

// Packs codes in either bit order, widening them as the decoder of that order will.
struct CodeWriter {
    bool gif;
    int codeSize;
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    int width = 0, nextFree = 0;
    bool havePrevious = false;

    CodeWriter(bool gifOrder, int size) : gif(gifOrder), codeSize(size) { Clear(); }
    void Clear()
    {
        width = codeSize + 1;
        nextFree = (1 << codeSize) + 2;
        havePrevious = false;
    }
    void Raw(int code)
    {
        if (gif) {
            bits |= static_cast<uint32_t>(code) << count;
            count += width;
            while (count >= 8) {
                bytes.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        } else {
            bits = (bits << width) | static_cast<uint32_t>(code);
            count += width;
            while (count >= 8) {
                bytes.push_back(static_cast<uint8_t>(bits >> (count - 8)));
                count -= 8;
            }
        }
    }
    // A data code: after the first since a clear, the decoder adds an entry.
    void Code(int code)
    {
        Raw(code);
        if (havePrevious && nextFree < 4096) {
            ++nextFree;
            int limit = 1 << width;
            if ((gif ? nextFree == limit : nextFree == limit - 1) && limit < 4096)
                ++width;
        }
        havePrevious = true;
    }
    void ClearCode()
    {
        Raw(1 << codeSize);
        Clear();
    }
    std::vector<uint8_t> Finish()
    {
        Raw((1 << codeSize) + 1);
        if (count)
            bytes.push_back(static_cast<uint8_t>(gif ? bits : bits << (8 - count)));
        return bytes;
    }
};

std::vector<uint8_t> Decode(const std::vector<uint8_t>& data, int codeSize, bool gif, uint32_t wanted,
                            ERRORCODE* result)
{
    CByteVectorDevice device(data);
    CLzwDecoder decoder(&device, static_cast<int16_t>(codeSize), gif);
    std::vector<uint8_t> out(wanted);
    *result = decoder.StripDecompressor(0, out.data(), wanted);
    return out;
}

class LzwBothOrders : public ::testing::TestWithParam<bool> {};

TEST_P(LzwBothOrders, RepeatedClearCodesAndTheStringBeingDefined)
{
    CodeWriter w(GetParam(), 8);
    w.ClearCode();
    w.ClearCode();
    w.Code('a');
    w.Code('b');
    w.Code(258);  // "ab"
    w.Code(260);  // not in the table yet: "ab" + "a"
    ERRORCODE result;
    std::vector<uint8_t> out = Decode(w.Finish(), 8, GetParam(), 7, &result);
    EXPECT_EQ(result, ERRORCODE_None);
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "ababab"
              "a");
}

TEST_P(LzwBothOrders, WidthGrowsWhereTheFormatSays)
{
    // 300 single-byte codes widen the codes at 511 (GIF) or 510 (TIFF) table entries.
    CodeWriter w(GetParam(), 8);
    w.ClearCode();
    std::vector<uint8_t> expected;
    for (int i = 0; i < 300; ++i) {
        w.Code(i % 251);
        expected.push_back(static_cast<uint8_t>(i % 251));
    }
    ERRORCODE result;
    std::vector<uint8_t> out = Decode(w.Finish(), 8, GetParam(), 300, &result);
    EXPECT_EQ(result, ERRORCODE_None);
    EXPECT_EQ(out, expected);
    // One more byte meets the end code.
    out = Decode(w.Finish(), 8, GetParam(), 301, &result);
    EXPECT_EQ(result, ERRORCODE_ShortRead);
}

TEST_P(LzwBothOrders, SkipsResumesAndKeepsTheEnd)
{
    CodeWriter w(GetParam(), 8);
    w.ClearCode();
    for (char c : std::string("hello world"))
        w.Code(c);
    std::vector<uint8_t> data = w.Finish();
    CByteVectorDevice device(data);
    CLzwDecoder decoder(&device, 8, GetParam());
    uint8_t part[4] = {};
    EXPECT_EQ(decoder.StripDecompressor(0, nullptr, 0), ERRORCODE_None);
    ASSERT_EQ(decoder.StripDecompressor(2, part, 3), ERRORCODE_None);
    EXPECT_EQ(std::string(part, part + 3), "llo");
    ASSERT_EQ(decoder.StripDecompressor(1, part, 4), ERRORCODE_None);
    EXPECT_EQ(std::string(part, part + 4), "worl");
    EXPECT_EQ(decoder.StripDecompressor(1, part, 1), ERRORCODE_ShortRead);
    EXPECT_EQ(decoder.StripDecompressor(0, nullptr, 0), ERRORCODE_ShortRead);
    device.Seek(0, 0);
    decoder.StripDecompressorReset();
    ASSERT_EQ(decoder.StripDecompressor(0, part, 2), ERRORCODE_None);
    EXPECT_EQ(std::string(part, part + 2), "he");
}

TEST_P(LzwBothOrders, BadCodesAndTruncatedData)
{
    ERRORCODE result;
    CodeWriter past(GetParam(), 8);
    past.ClearCode();
    past.Code('x');
    past.Code(300);  // far above the next free code
    Decode(past.Finish(), 8, GetParam(), 4, &result);
    EXPECT_EQ(result, ERRORCODE_BadChain);

    CodeWriter first(GetParam(), 8);
    first.ClearCode();
    first.Code(258);  // no string yet after a clear
    Decode(first.Finish(), 8, GetParam(), 4, &result);
    EXPECT_EQ(result, ERRORCODE_BadChain);

    CodeWriter cut(GetParam(), 8);
    cut.ClearCode();
    for (int i = 0; i < 40; ++i)
        cut.Code(i);
    std::vector<uint8_t> data = cut.Finish();
    data.resize(data.size() / 2);
    Decode(data, 8, GetParam(), 40, &result);
    EXPECT_EQ(result, ERRORCODE_ShortRead);
}

INSTANTIATE_TEST_SUITE_P(Orders, LzwBothOrders, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Gif" : "Tiff"; });

TEST(LzwDecoder, FullGifTableKeepsTwelveBitCodesAndAddsNothing)
{
    CodeWriter w(true, 2);
    w.ClearCode();
    std::vector<uint8_t> expected;
    // Enough codes to fill the table, then codes that would need new entries.
    for (int i = 0; i < 4200; ++i) {
        w.Code(i % 4);
        expected.push_back(static_cast<uint8_t>(i % 4));
    }
    ASSERT_EQ(w.width, 12);
    w.Code(4095);  // the last entry: its string ends with the byte the code after it begins
    ERRORCODE result;
    std::vector<uint8_t> data = w.Finish();
    CByteVectorDevice device(data);
    CLzwDecoder decoder(&device, 2, TRUE);
    std::vector<uint8_t> out(4200);
    ASSERT_EQ(decoder.StripDecompressor(0, out.data(), 4200), ERRORCODE_None);
    EXPECT_EQ(out, expected);
    // Entry 4095, the last, was added on reading code 4090: code 4089's byte 1, then code
    // 4090's byte 2.
    uint8_t last[2];
    result = decoder.StripDecompressor(0, last, 2);
    EXPECT_EQ(result, ERRORCODE_None);
    EXPECT_EQ(last[0], 1);
    EXPECT_EQ(last[1], 2);
}

// A plain encoder over a map: what it writes must decode to its input. With clearWhenFull it
// starts a new table before the codes would need thirteen bits, as TIFF writers do; without,
// it stops adding entries to the full table, as a GIF writer may.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, bool gif, bool clearWhenFull)
{
    CodeWriter w(gif, 8);
    w.ClearCode();
    std::map<std::pair<int, int>, int> table;
    int next = 258;
    int prefix = -1;
    for (uint8_t b : input) {
        if (prefix < 0) {
            prefix = b;
            continue;
        }
        auto found = table.find({prefix, b});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        w.Code(prefix);
        if (next < 4096)
            table[{prefix, b}] = next++;
        if (clearWhenFull && next == 4093) {
            w.ClearCode();
            table.clear();
            next = 258;
        }
        prefix = b;
    }
    if (prefix >= 0)
        w.Code(prefix);
    return w.Finish();
}

struct RoundTripCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    bool clearWhenFull;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> Noise(size_t size, uint32_t state, int spread)
{
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>((state >> 24) % spread);
    }
    return out;
}

const RoundTripCase kRoundTrips[] = {
    // Strings thousands of bytes long, one table: the window must grow well past a batch.
    {"LongRun", [] { return std::vector<uint8_t>(1000000, 0x5A); }, true},
    // Many tables, each started mid-batch, so the window is compacted under live entries.
    {"NoiseManyTables", [] { return Noise(400000, 1, 256); }, true},
    // A full table kept for the rest of the data: later output is referred to by nothing.
    {"FullTableKept", [] { return Noise(300000, 2, 5); }, false},
    // Runs and noise mixed, long and short strings next to each other.
    {"RunsAndNoise",
     [] {
         std::vector<uint8_t> out;
         for (int i = 0; i < 60; ++i) {
             std::vector<uint8_t> noise = Noise(3000, static_cast<uint32_t>(i), 16);
             out.insert(out.end(), noise.begin(), noise.end());
             out.insert(out.end(), size_t(i) * 700, static_cast<uint8_t>(i));
         }
         return out;
     },
     true},
};

class LzwRoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, bool>> {};

TEST_P(LzwRoundTrip, PiecesAndSkipsGiveBackTheInput)
{
    const auto& [c, gif] = GetParam();
    const std::vector<uint8_t> input = c.make();
    const std::vector<uint8_t> data = Encode(input, gif, c.clearWhenFull);
    CByteVectorDevice device(data);
    CLzwDecoder decoder(&device, 8, gif);
    // Pieces from one byte to more than a batch, every third after a skip.
    size_t at = 0;
    for (uint32_t i = 0; at < input.size(); ++i) {
        uint32_t skip = i % 3 == 2 ? (i * 7919u) % 50000u : 0;
        uint32_t size = (i * 104729u) % 70000u + 1;
        skip = static_cast<uint32_t>(std::min<size_t>(skip, input.size() - at));
        size = static_cast<uint32_t>(std::min<size_t>(size, input.size() - at - skip));
        std::vector<uint8_t> piece(size);
        ASSERT_EQ(decoder.StripDecompressor(skip, piece.data(), size), ERRORCODE_None) << "at " << at;
        at += skip;
        ASSERT_TRUE(std::equal(piece.begin(), piece.end(), input.begin() + static_cast<std::ptrdiff_t>(at)))
            << "at " << at;
        at += size;
    }
    uint8_t past;
    EXPECT_EQ(decoder.StripDecompressor(0, &past, 1), ERRORCODE_ShortRead);
}

INSTANTIATE_TEST_SUITE_P(Data, LzwRoundTrip, ::testing::Combine(::testing::ValuesIn(kRoundTrips), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Gif" : "Tiff");
                         });

TEST(LzwDecoder, ErrorFoundAheadWaitsForTheBytesBeforeIt)
{
    CodeWriter w(false, 8);
    w.ClearCode();
    for (char c : std::string("abcdef"))
        w.Code(c);
    w.Code(400);  // past the table
    std::vector<uint8_t> data = w.Finish();
    CByteVectorDevice device(data);
    CLzwDecoder decoder(&device, 8, FALSE);
    uint8_t part[6] = {};
    ASSERT_EQ(decoder.StripDecompressor(0, part, 2), ERRORCODE_None);
    ASSERT_EQ(decoder.StripDecompressor(1, part, 3), ERRORCODE_None);
    EXPECT_EQ(std::string(part, part + 3), "def");
    EXPECT_EQ(decoder.StripDecompressor(0, part, 1), ERRORCODE_BadChain);
    EXPECT_EQ(decoder.StripDecompressor(0, nullptr, 0), ERRORCODE_BadChain);
}

TEST(LzwDecoder, CodeSizesOutsideOneToEightAreNotSetUp)
{
    CByteVectorDevice device;
    EXPECT_FALSE(CLzwDecoder(&device, 9, TRUE).IsReady());
    EXPECT_FALSE(CLzwDecoder(&device, 0, TRUE).IsReady());
    EXPECT_TRUE(CLzwDecoder(&device, 2, TRUE).IsReady());
}

}  // namespace
