/*
 * Feeds the LZW decoder hand-built code streams in both bit orders, GIF's and TIFF's, and checks
 * the bytes and error codes it returns. CodeWriter packs the codes and follows the decoder's table
 * size, so that both change code width at the same code; Decode then runs a fresh decoder over the
 * finished bytes. Tests that need several calls on one decoder build it themselves, because its
 * position and end state carry over from call to call.
 */
#include "graphics/lzwdecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/storage/support/failing_device.h"

namespace {

// Packs codes in either bit order, widening them as the decoder of that order will.
struct CodeWriter {
    bool gif;
    int codeSize;
    std::vector<uint8_t> bytes;
    // Holds the bits not yet written out, with count below 8 between calls. At most 7 + 12 = 19
    // bits are pending, so 32 are enough.
    uint32_t bits = 0;
    int count = 0;
    int width = 0, nextFree = 0;
    bool havePrevious = false;

    CodeWriter(bool gifOrder, int size) : gif(gifOrder), codeSize(size) { Clear(); }
    // Resets only the table state. Pending bits stay, because codes run on across a clear without
    // byte alignment.
    void Clear()
    {
        width = codeSize + 1;
        // The two codes after the single bytes are clear and end. For size 8 they are 256 and 257,
        // so the first free entry is 258 and codes start 9 bits wide.
        nextFree = (1 << codeSize) + 2;
        havePrevious = false;
    }
    void Raw(int code)
    {
        if (gif) {
            // The first code takes the lowest bits. Codes 256 and 97 at 9 bits give the bytes 0x00
            // and 0xC3, with 2 bits left over.
            bits |= static_cast<uint32_t>(code) << count;
            count += width;
            while (count >= 8) {
                bytes.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                count -= 8;
            }
        } else {
            // The first code takes the highest bits. Codes 256 and 97 at 9 bits give 0x80 and
            // 0x18, with 2 bits left over. Bits already written stay above the pending ones and
            // are cut off by the cast.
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
            // From size 8, GIF widens when nextFree reaches 512, after the 255th data code, and
            // TIFF one code earlier at 511. The test on limit holds the width at 12 bits.
            if ((gif ? nextFree == limit : nextFree == limit - 1) && limit < 4096)
                ++width;
        }
        havePrevious = true;
    }
    void ClearCode()
    {
        // The clear code itself still goes out at the old width, so it must be written before the
        // reset.
        Raw(1 << codeSize);
        Clear();
    }
    // The pending bits are kept, so a second call adds another end code behind the first, where
    // decoding has already stopped.
    std::vector<uint8_t> Finish()
    {
        Raw((1 << codeSize) + 1);
        // The last byte is padded with zeros: above the pending bits for GIF, below them for TIFF.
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
    // Reading 'b' defined 258 as "ab", and this code defines 259 as "ba". That makes 260 the next
    // free entry when it is read below, giving 1 + 1 + 2 + 3 = 7 bytes in all.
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
        // Each code stands for one byte, so only a change of width at the wrong code can spoil the
        // output.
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
    // The first argument counts bytes to skip: 2 pass over "he", and the 1 in the next read passes
    // over the space.
    ASSERT_EQ(decoder.StripDecompressor(2, part, 3), ERRORCODE_None);
    EXPECT_EQ(std::string(part, part + 3), "llo");
    ASSERT_EQ(decoder.StripDecompressor(1, part, 4), ERRORCODE_None);
    EXPECT_EQ(std::string(part, part + 4), "worl");
    EXPECT_EQ(decoder.StripDecompressor(1, part, 1), ERRORCODE_ShortRead);
    // The same empty request succeeded at the start. It fails now because the decoder remembers
    // having met the end.
    EXPECT_EQ(decoder.StripDecompressor(0, nullptr, 0), ERRORCODE_ShortRead);
    // Both steps are needed to start again: the seek rewinds the data, the reset clears the
    // decoder's table and its remembered end.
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
    // After a single data code nothing has been added yet, so the highest code that could be
    // accepted is 258.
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
    // The 42 codes of 9 bits fill 48 bytes. The 24 that remain hold the clear code and 20 of the
    // 40 data codes, with no end code.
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
    // Goes on with the same decoder, so these two bytes come from code 4095 alone and show that
    // the full table kept its last entry.
    result = decoder.StripDecompressor(0, last, 2);
    EXPECT_EQ(result, ERRORCODE_None);
    EXPECT_EQ(last[0], 1);
    EXPECT_EQ(last[1], 2);
}

TEST(LzwDecoder, CodeSizesOutsideOneToEightAreNotSetUp)
{
    CByteVectorDevice device;
    // A constructor returns no error code, so IsReady tells whether the size was accepted.
    EXPECT_FALSE(CLzwDecoder(&device, 9, TRUE).IsReady());
    EXPECT_FALSE(CLzwDecoder(&device, 0, TRUE).IsReady());
    EXPECT_TRUE(CLzwDecoder(&device, 2, TRUE).IsReady());
}

}  // namespace
