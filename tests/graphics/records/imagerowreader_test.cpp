#include "graphics/records/imagerowreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/graphics/support/memorysource.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Stepped(int k, int s, int t) { return ((k + 1) * s + t - 1) / t - 1; }

}  // namespace

// Every window start of a row equals the rest of a pass from column 0, reducing and
// enlarging, for pixels of one and three bytes.
TEST(ScaledRows, AWindowFromAnyColumnMatchesTheFullPass)
{
    for (int bpp : {1, 3})
        for (int s = 1; s < 40; ++s) {
            Bytes source(static_cast<size_t>(s * bpp));
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<uint8_t>(i * 5 + 1);
            for (int t = 1; t < 60; ++t) {
                Bytes full(static_cast<size_t>(t * bpp), 0);
                ScaleRow(source.data(), s, full.data(), t, bpp, 0, t);
                // Target pixel k shows the source pixel whose step reaches it: ceil((k + 1) s / t) - 1.
                for (int k = 0; k < t; ++k)
                    ASSERT_EQ(full[static_cast<size_t>(k * bpp)], source[static_cast<size_t>(Stepped(k, s, t) * bpp)])
                        << s << " to " << t << " pixel " << k;
                for (int c = 1; c < t; ++c) {
                    Bytes part(static_cast<size_t>((t - c) * bpp), 0);
                    ScaleRow(source.data(), s, part.data(), t, bpp, c, t - c);
                    ASSERT_EQ(part, Bytes(full.begin() + c * bpp, full.end())) << s << " to " << t << " from " << c;
                }
            }
        }
}

TEST(ScaledRows, AWindowFromAnyRowMatchesTheFullPass)
{
    for (int s = 1; s < 40; ++s)
        for (int t = 1; t < 60; ++t) {
            CMemoryImageSource source(3, s, 1, [](int x, int y, int) { return y * 4 + x; });
            CImageRowReader reader(&source);
            const SIZE size{5, t};
            int32_t rowBytes = 0;
            ASSERT_EQ(reader.Setup(&size, &rowBytes), ERRORCODE_None);
            ASSERT_EQ(source.BeginRead(nullptr), ERRORCODE_None);
            EXPECT_EQ(rowBytes, 5);
            Bytes full(static_cast<size_t>(5 * t), 0xEE);
            ASSERT_EQ(reader.ReadRows(full.data(), 0, 5, 0, t), ERRORCODE_None);
            for (int k = 0; k < t; ++k)
                ASSERT_EQ(full[static_cast<size_t>(k * 5)], Stepped(k, s, t) * 4) << s << " to " << t << " row " << k;
            for (int first = 1; first < t; ++first) {
                // A window of columns 1 to 4 from row first, at a wider stride.
                Bytes part(static_cast<size_t>(7 * (t - first)), 0xEE);
                ASSERT_EQ(reader.ReadRows(part.data(), 1, 4, first, t, 7), ERRORCODE_None);
                for (int k = first; k < t; ++k)
                    for (int x = 1; x < 4; ++x)
                        ASSERT_EQ(part[static_cast<size_t>(7 * (k - first) + x)], full[static_cast<size_t>(5 * k + x)])
                            << s << " to " << t << " from " << first << " row " << k << " column " << x;
            }
            source.EndRead();
        }
}

TEST(ScaledRows, EnlargedRowsRepeatInTheSteppingsOrderAndAreReadOnce)
{
    CMemoryImageSource source(2, 3, 3, [](int x, int y, int c) { return y * 10 + x + c * 100; });
    CImageRowReader reader(&source);
    const SIZE size{4, 7};
    ASSERT_EQ(reader.Setup(&size, nullptr), ERRORCODE_None);
    ASSERT_EQ(source.BeginRead(nullptr), ERRORCODE_None);
    Bytes rows(12 * 7);
    ASSERT_EQ(reader.ReadRows(rows.data(), 0, 4, 0, 7), ERRORCODE_None);
    // floor((j + 1) 7 / 3) - floor(j 7 / 3): 2, 2 and 3 rows.
    const int expected[7] = {0, 0, 1, 1, 2, 2, 2};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(rows[static_cast<size_t>(12 * k)], expected[k] * 10) << k;
        EXPECT_EQ(rows[static_cast<size_t>(12 * k + 11)], expected[k] * 10 + 1 + 200) << k;  // blue of pixel 3
    }
    EXPECT_EQ(source.m_rows_read, 3);
    // Going back over the rows takes them from the cache.
    ASSERT_EQ(reader.ReadRows(rows.data(), 1, 3, 2, 6), ERRORCODE_None);
    EXPECT_EQ(source.m_rows_read, 3);
    EXPECT_EQ(reader.CacheFirst(), 0);
    EXPECT_EQ(reader.CacheLast(), 2);
}

TEST(ScaledRows, RowsBelowTheCacheAreReadAgainWithoutDisturbingIt)
{
    CMemoryImageSource source(4, 40, 1, [](int x, int y, int) { return y + x; });
    CImageRowReader reader(&source);
    ASSERT_EQ(reader.Setup(nullptr, nullptr), ERRORCODE_None);  // the source's own size
    ASSERT_EQ(source.BeginRead(nullptr), ERRORCODE_None);
    Bytes rows(4 * 40);
    ASSERT_EQ(reader.ReadRows(rows.data(), 0, 4, 20, 40), ERRORCODE_None);  // grows past 16 rows
    EXPECT_EQ(reader.CacheFirst(), 20);
    EXPECT_EQ(reader.CacheLast(), 39);
    ASSERT_EQ(reader.ReadRows(rows.data(), 0, 4, 5, 8), ERRORCODE_None);
    EXPECT_EQ(rows[0], 5);
    EXPECT_EQ(rows[8 + 3], 7 + 3);
    EXPECT_EQ(reader.CacheFirst(), 20);
    EXPECT_EQ(source.m_rows_read, 23);
    ASSERT_EQ(reader.ReadRows(rows.data(), 0, 4, 30, 31), ERRORCODE_None);
    EXPECT_EQ(rows[0], 30);
    EXPECT_EQ(source.m_rows_read, 23);
    // A source error ends the call with it; windows outside the target are refused.
    source.m_fail_row = 2;
    EXPECT_EQ(reader.ReadRows(rows.data(), 0, 4, 0, 5), ERRORCODE_ShortRead);
    EXPECT_EQ(reader.ReadRows(rows.data(), 0, 5, 0, 1), ERRORCODE_OutOfRange);
}

// Rows put into the cache only (the turned picture's road) are the rows a window reads later
// without the source, reducing and enlarging each way, across the cache's growth and a
// reservation made with rows already in it.
TEST(ScaledRows, RowsCachedWithoutBeingGivenAreTheRowsWindowsReadLater)
{
    struct Size {
        int width, height;
    };
    for (const Size target : {Size{7, 90}, Size{3, 90}, Size{7, 30}, Size{3, 30}})
        for (const bool reserve : {false, true}) {
            SCOPED_TRACE(std::to_string(target.width) + " x " + std::to_string(target.height) +
                         (reserve ? ", reserved" : ""));
            CMemoryImageSource source(5, 60, 3, [](int x, int y, int c) { return y * 3 + x * 40 + c; });
            CImageRowReader reader(&source);
            const SIZE size{target.width, target.height};
            int32_t rowBytes = 0;
            ASSERT_EQ(reader.Setup(&size, &rowBytes), ERRORCODE_None);
            ASSERT_EQ(source.BeginRead(nullptr), ERRORCODE_None);
            // In pieces, the cache growing several times.
            ASSERT_EQ(reader.CacheRows(0, 5), ERRORCODE_None);
            if (reserve)
                reader.ReserveRows(target.height);
            ASSERT_EQ(reader.CacheRows(5, 21), ERRORCODE_None);
            ASSERT_EQ(reader.CacheRows(21, target.height), ERRORCODE_None);
            const int read = source.m_rows_read;
            EXPECT_LE(read, 60);
            // The same rows from a reader that gives them as it reads.
            CMemoryImageSource again(5, 60, 3, [](int x, int y, int c) { return y * 3 + x * 40 + c; });
            CImageRowReader fresh(&again);
            ASSERT_EQ(fresh.Setup(&size, nullptr), ERRORCODE_None);
            ASSERT_EQ(again.BeginRead(nullptr), ERRORCODE_None);
            Bytes expected(static_cast<size_t>(rowBytes) * static_cast<size_t>(target.height));
            ASSERT_EQ(fresh.ReadRows(expected.data(), 0, target.width, 0, target.height), ERRORCODE_None);
            Bytes rows(expected.size(), 0xEE);
            ASSERT_EQ(reader.ReadRows(rows.data(), 0, target.width, 0, target.height), ERRORCODE_None);
            EXPECT_EQ(rows, expected);
            EXPECT_EQ(source.m_rows_read, read);  // all from the cache
            for (int k = 0; k < target.height; ++k) {
                const uint8_t* cached = reader.CachedRow(k);
                ASSERT_NE(cached, nullptr) << k;
                // A cached row holds the target's pixels when reducing, else the source's.
                const int step = reader.ReducesColumns() ? 1 : 0;
                for (int t = 0; t < target.width; ++t) {
                    const int column = step ? t : Stepped(t, 5, target.width);
                    ASSERT_EQ(cached[column * 3], expected[static_cast<size_t>(k * rowBytes + t * 3)]) << k << "," << t;
                }
            }
            source.EndRead();
            again.EndRead();
        }
    // A row whose reading fails is not kept: read again once the source gives it, it holds
    // the source's pixels.
    for (const int width : {5, 3}) {
        SCOPED_TRACE("a failed row, width " + std::to_string(width));
        CMemoryImageSource source(5, 40, 3, [](int x, int y, int c) { return y * 5 + x * 40 + c; });
        CImageRowReader reader(&source);
        const SIZE size{width, 40};
        ASSERT_EQ(reader.Setup(&size, nullptr), ERRORCODE_None);
        ASSERT_EQ(source.BeginRead(nullptr), ERRORCODE_None);
        source.m_fail_row = 17;
        EXPECT_EQ(reader.CacheRows(0, 40), ERRORCODE_ShortRead);
        EXPECT_EQ(reader.CacheLast(), 16);
        EXPECT_EQ(reader.CachedRow(17), nullptr);
        source.m_fail_row = -1;
        ASSERT_EQ(reader.CacheRows(17, 40), ERRORCODE_None);
        for (int k = 0; k < 40; ++k) {
            const uint8_t* cached = reader.CachedRow(k);
            ASSERT_NE(cached, nullptr) << k;
            EXPECT_EQ(cached[0], k * 5 + 40 * Stepped(0, 5, width)) << k;  // the first target pixel's source
        }
        source.EndRead();
    }
}
