/*
 * Packs generated bytes with the deflate engine and unpacks them with the inflate engine, passing
 * data between memory stores, and checks the status of each failing case. A store made with a null
 * pointer grows as it is written, while one made over a caller's bytes serves as input or as a
 * fixed target. The last test follows a buffer past the end of its store.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/memory.h"
#include "platform/outside/archive/archive.h"

namespace {

// The low byte of i * 7 repeats every 256 bytes and i >> 5 alters it every 32, so the bytes vary
// yet compress. At i = 32 the value is 224 ^ 1 = 225.
std::vector<uint8_t> Sample(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    return v;
}

TEST(Archive, DeflateThenInflateRestoresTheBytes)
{
    std::vector<uint8_t> data = Sample(100000);
    archive::MemoryStore in("Input", data.data(), data.size());
    archive::MemoryStore packed("Output", nullptr, 0);
    ASSERT_EQ(archive::DeflateEngine(9, 13, 6).Compress(in, packed), archive::kStatusOk);
    EXPECT_LT(packed.Length(), data.size());
    archive::MemoryStore out("Output", nullptr, 0);
    ASSERT_EQ(archive::InflateEngine().Expand(packed, out), archive::kStatusOk);
    ASSERT_EQ(out.Length(), data.size());
    EXPECT_EQ(std::vector<uint8_t>(out.Buffer(), out.Buffer() + out.Length()), data);
}

TEST(Archive, DamagedOrTruncatedStreamsAndFullBuffersFail)
{
    std::vector<uint8_t> junk = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12};
    archive::MemoryStore in("Input", junk.data(), junk.size());
    archive::MemoryStore out("Output", nullptr, 0);
    EXPECT_EQ(archive::InflateEngine().Expand(in, out), archive::kStatusDataError);

    std::vector<uint8_t> data = Sample(5000);
    archive::MemoryStore src("Input", data.data(), data.size());
    archive::MemoryStore packed("Output", nullptr, 0);
    ASSERT_EQ(archive::DeflateEngine(9, 13, 6).Compress(src, packed), archive::kStatusOk);
    archive::MemoryStore cut("Input", packed.Buffer(), packed.Length() / 2);
    archive::MemoryStore out2("Output", nullptr, 0);
    EXPECT_EQ(archive::InflateEngine().Expand(cut, out2), archive::kStatusDataError);

    uint8_t small[10];
    // The non-null pointer with length 0 gives a store without room, hence kStatusFull.
    archive::MemoryStore fixed("Output", small, 0);
    EXPECT_EQ(archive::InflateEngine().Expand(packed, fixed), archive::kStatusFull);
    archive::MemoryStore capped("Output", nullptr, 0);
    // The stream holds 5000 bytes, so the limit of 100 is passed.
    EXPECT_EQ(archive::InflateEngine().Expand(packed, capped, -1, 100), archive::kStatusDataError);
}

TEST(Archive, AKeptBufferOutlivesItsStoreAsAGlobalBlock)
{
    uint8_t* kept;
    {
        archive::MemoryStore s("Output", nullptr, 0);
        const uint8_t bytes[] = {1, 2, 3};
        ASSERT_TRUE(s.Append(bytes, 3));
        s.KeepBuffer();
        kept = s.Buffer();
    }
    EXPECT_EQ(kept[2], 3);
    HGLOBAL h = GlobalHandle(kept);
    ASSERT_TRUE(h);
    GlobalUnlock(h);
    // GlobalFree returns null on success.
    EXPECT_FALSE(GlobalFree(h));
}

}  // namespace
