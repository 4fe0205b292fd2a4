// Stored image blocks of the older kind, whose strips are imploded, and damaged strips.
#include "graphics/records/storedimagesource.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/records/bytedevice.h"
#include "platform/base/byteorder.h"
#include "tests/platform/outside/dcl/implode_test_encoder.cpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A block of an RGB image of width x height in strips of rowsPerStrip rows, each strip
// packed by pack; pixel bytes are (i * 7 + row * 3) & 255.
template <class Pack>
Bytes StoredBlock(int width, int height, int rowsPerStrip, uint8_t flags, Pack pack)
{
    const int rowBytes = width * 3;
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    CImageInfo info;
    info.m_kind = 2;
    info.m_bits = 8;
    info.m_planes = 3;
    info.m_width = static_cast<int16_t>(width);
    info.m_height = static_cast<int16_t>(height);
    EXPECT_EQ(info.DeriveLayout(), ERRORCODE_None);
    Bytes block(44 + 4 * static_cast<size_t>(strips), 0);
    PutLE32(&block[0], static_cast<uint32_t>(strips));
    PutLE32(&block[4], static_cast<uint32_t>(rowsPerStrip));
    PutLE32(&block[8], static_cast<uint32_t>(rowsPerStrip * rowBytes));
    block[12] = flags;
    info.Store(&block[14]);
    PutLE32(&block[40], static_cast<uint32_t>(block.size()));
    for (int s = 0; s < strips; ++s) {
        Bytes raw;
        for (int y = s * rowsPerStrip; y < std::min(height, (s + 1) * rowsPerStrip); ++y)
            for (int i = 0; i < rowBytes; ++i)
                raw.push_back(static_cast<uint8_t>((i * 7 + y * 3) & 255));
        const Bytes packed = pack(raw);
        block.insert(block.end(), packed.begin(), packed.end());
        PutLE32(&block[44 + 4 * static_cast<size_t>(s)], static_cast<uint32_t>(block.size()));
    }
    return block;
}

// Opened and started; false when the block is refused.
bool Begin(CStoredImageSource& source)
{
    CImageInfo info;
    return source.Open() && source.QueryInfo(&info) == ERRORCODE_None && source.BeginRead(nullptr) == ERRORCODE_None;
}

}  // namespace

TEST(StoredImage, ImplodedStripsOfOlderDocumentsRead)
{
    const Bytes block = StoredBlock(5, 7, 3, 0, [](const Bytes& raw) { return dcltest::Implode(raw, 1, 4); });
    CByteBlockDevice device(block);
    CStoredImageSource source(&device);
    ASSERT_TRUE(Begin(source));
    Bytes row(15);
    // Backwards across strips.
    for (int y = 6; y >= 0; --y) {
        ASSERT_EQ(source.ReadRows(y, row.data(), 1), ERRORCODE_None) << y;
        for (int i = 0; i < 15; ++i)
            ASSERT_EQ(row[static_cast<size_t>(i)], (i * 7 + y * 3) & 255) << y << "," << i;
    }
}

TEST(StoredImage, DamagedStripsAreBadData)
{
    // Strips that expand to fewer bytes than their rows, in both packings.
    auto shortImplode = [](const Bytes& raw) { return dcltest::Implode(Bytes(raw.begin(), raw.end() - 1), 1, 4); };
    for (const Bytes& block : {StoredBlock(5, 4, 2, 0, shortImplode), StoredBlock(5, 4, 2, 0, [](const Bytes& raw) {
                                   Bytes garbage = dcltest::Implode(raw, 1, 4);
                                   for (size_t i = 2; i < garbage.size(); ++i)
                                       garbage[i] = 0xFF;
                                   return garbage;
                               })}) {
        CByteBlockDevice device(block);
        CStoredImageSource source(&device);
        ASSERT_TRUE(Begin(source));
        Bytes row(15);
        EXPECT_EQ(source.ReadRows(0, row.data(), 1), ERRORCODE_BadChain);
    }
    // A header whose strip size does not match its rows is refused whole.
    Bytes wrong = StoredBlock(5, 4, 2, 0, [](const Bytes& raw) { return dcltest::Implode(raw, 1, 4); });
    PutLE32(&wrong[8], 31);
    CByteBlockDevice device(wrong);
    CStoredImageSource source(&device);
    EXPECT_FALSE(source.Open());
}
