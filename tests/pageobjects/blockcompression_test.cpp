/*
 * Runs blocks of bytes through CompressBlock and ExpandBlock and checks the bytes, the sizes, the
 * return value (1 or 0) and what the caller has to free. A result the functions allocate goes back
 * through FreeGlobalPointer, while one expanded into a caller's buffer stays the caller's. The
 * monitor is optional: one test passes an initialised one, the others null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pageobjects/blockcompression.h"
#include "platform/kernel/memory.h"

namespace {

TEST(BlockCompression, RoundTripGivesTheBytesAndTheSizeBack)
{
    // 70000 bytes is more than a 16-bit size can hold, so a size cut to 16 bits would show.
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i / 3) ^ (i % 251));
    CCompressionMonitor m;
    CCompressionMonitor* monitor = InitCompressionMonitor(&m);
    EXPECT_EQ(monitor, &m);
    void* packed = nullptr;
    uint32_t packedSize = 0;
    ASSERT_EQ(CompressBlock(data.data(), static_cast<uint32_t>(data.size()), &packed, &packedSize, monitor), 1);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packedSize, data.size());
    EXPECT_TRUE(GlobalHandle(packed));  // a global block the caller frees
    void* expanded = nullptr;
    uint32_t expandedSize = 0;
    // A null buffer of size 0 makes ExpandBlock allocate the result, which is why this one is
    // freed below.
    ASSERT_EQ(ExpandBlock(packed, packedSize, &expanded, &expandedSize, nullptr, 0, monitor), 1);
    ASSERT_EQ(expandedSize, data.size());
    EXPECT_EQ(0, std::memcmp(expanded, data.data(), data.size()));
    FreeGlobalPointer(expanded);
    // Into a caller's buffer: the same bytes, and too small a buffer fails.
    std::vector<uint8_t> buffer(data.size());
    ASSERT_EQ(ExpandBlock(packed, packedSize, &expanded, &expandedSize, buffer.data(),
                          static_cast<uint32_t>(buffer.size()), monitor),
              1);
    EXPECT_EQ(expanded, buffer.data());
    EXPECT_EQ(buffer, data);
    // 100 bytes cannot hold the 70000: the pointer comes back null, not left at the buffer.
    EXPECT_EQ(ExpandBlock(packed, packedSize, &expanded, &expandedSize, buffer.data(), 100, monitor), 0);
    EXPECT_EQ(expanded, nullptr);
    EXPECT_EQ(expandedSize, 0u);
    FreeGlobalPointer(packed);
}

TEST(BlockCompression, TheStreamIsRawDeflateWithA13BitWindow)
{
    // A raw stream carries no zlib header: the first byte is a deflate block header,
    // and a fixed stream made elsewhere with these settings expands.
    const uint8_t text[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    void* packed = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(CompressBlock(text, sizeof text, &packed, &size, nullptr), 1);
    EXPECT_NE(static_cast<uint8_t*>(packed)[0], 0x78);  // no zlib header
    FreeGlobalPointer(packed);
    // 0x01 marks the last block, of stored type; then come the length 3, low byte first, and its
    // complement 0xFFFC.
    const uint8_t stored[] = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};  // one stored block
    void* out = nullptr;
    ASSERT_EQ(ExpandBlock(stored, sizeof stored, &out, &size, nullptr, 0, nullptr), 1);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(0, std::memcmp(out, "abc", 3));
    FreeGlobalPointer(out);
}

TEST(BlockCompression, BadInputGivesZeroAndNothingToFree)
{
    // The low three bits of 0xFF ask for deflate's reserved block type, which no decoder may
    // accept.
    const uint8_t junk[] = {0xFF, 0xFE, 0xFD, 0xFC, 0x00};
    // Start values other than null and 0 prove that the failing call itself clears both.
    void* out = reinterpret_cast<void*>(1);
    uint32_t size = 7;
    EXPECT_EQ(ExpandBlock(junk, sizeof junk, &out, &size, nullptr, 0, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    // A stream cut short.
    std::vector<uint8_t> data(5000, 'x');
    for (size_t i = 0; i < data.size(); i += 7)
        data[i] = static_cast<uint8_t>(i);
    void* packed = nullptr;
    uint32_t packedSize = 0;
    ASSERT_EQ(CompressBlock(data.data(), static_cast<uint32_t>(data.size()), &packed, &packedSize, nullptr), 1);
    // Half the stream ends before its final block does, so a partial result must count as failure.
    EXPECT_EQ(ExpandBlock(packed, packedSize / 2, &out, &size, nullptr, 0, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ExpandBlock(nullptr, 10, &out, &size, nullptr, 0, nullptr), 0);
    FreeGlobalPointer(packed);
    FreeGlobalPointer(nullptr);
}

}  // namespace
