/*
 * Checks the CUT image and palette readers against files built in memory by two small writers, so
 * the expected pixels and colours are known exactly. The image tests hand a CCutInfo by pointer to
 * a decoder and call Begin before the first ReadRows. That info also carries the resume points for
 * reading rows out of order, so it has to suit the file being decoded. Damaged images must give a
 * particular error code, not just any failure.
 */
#include "graphics/readers/cutreader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/byteorder.h"
#include "tests/graphics/support/reader_support.h"

using namespace readers;

namespace {

// A CUT file from the format's description: per row a byte count, then packets (high bit: a
// run of the next byte, else that many literal bytes), with a closing zero packet.
std::vector<uint8_t> WriteCut(int width, int height, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out(6);
    PutLE16(out.data(), static_cast<uint16_t>(width));
    PutLE16(out.data() + 2, static_cast<uint16_t>(height));
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        const uint8_t* p = pixels.data() + static_cast<size_t>(y) * width;
        int x = 0;
        while (x < width) {
            int run = 1;
            // The cap of 127 keeps the count in seven bits: 0x80 | 127 is 0xFF, the longest run
            // packet.
            while (x + run < width && run < 127 && p[x + run] == p[x])
                ++run;
            if (run >= 3) {
                row.push_back(static_cast<uint8_t>(0x80 | run));
                row.push_back(p[x]);
                x += run;
                continue;
            }
            // Stops where three equal bytes begin, which the next turn packs as a run. Such a run
            // at x was already taken above, so at least one byte is counted here: the loop
            // advances, and no literal gets count 0, the closing packet.
            int literal = 0;
            while (x + literal < width && literal < 127 &&
                   !(x + literal + 2 < width && p[x + literal] == p[x + literal + 1] &&
                     p[x + literal] == p[x + literal + 2]))
                ++literal;
            row.push_back(static_cast<uint8_t>(literal));
            row.insert(row.end(), p + x, p + x + literal);
            x += literal;
        }
        // The closing zero belongs to the row's byte count: five pixels of 7 give 0x85 0x07 0,
        // count 3.
        row.push_back(0);
        out.push_back(static_cast<uint8_t>(row.size()));
        out.push_back(static_cast<uint8_t>(row.size() >> 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A palette file: the 40-byte header (byte 2 the layout), then 256 entries of three 16-bit
// values, in the block layout kept off the last words of each 512-byte block.
std::vector<uint8_t> WritePal(bool blocks, const uint8_t (*colours)[3])
{
    std::vector<uint8_t> out(40);
    out[0] = 'A';
    out[1] = 'H';
    out[2] = blocks ? 0xE3 : 0xE2;
    for (int n = 0; n < 256; ++n) {
        // An entry of three words must fit in its block, so it starts at word 253 at the latest.
        // After 78 entries the size is 40 + 78 * 6 = 508, word 254, and entry 78 moves to byte
        // 512.
        if (blocks && (out.size() / 2) % 256 > 253)
            out.resize((out.size() / 512 + 1) * 512);
        for (int c = 0; c < 3; ++c) {
            out.push_back(colours[n][c]);
            out.push_back(0x7F);  // the high bytes are not read
        }
    }
    // The block layout already ends at 1584 bytes; the plain one ends at 1576 and is padded to the
    // same length.
    out.resize(std::max<size_t>(out.size(), 40 + 1544));
    return out;
}

// The left half of a row is one value and the right half steps by 31 modulo 251, so a row
// exercises both run and literal packets.
std::vector<uint8_t> Pixels(int w, int h)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(x < w / 2 ? y : (x * 31 + y * 7) % 251);
    return p;
}

TEST(CutReader, RowsInAnyOrderEqualTheImage)
{
    const int w = 150, h = 40;
    std::vector<uint8_t> pixels = Pixels(w, h);
    CByteVectorDevice device(WriteCut(w, h, pixels));
    CCutInfo info;
    uint16_t width, height;
    ASSERT_EQ(ReadCutHeader(&device, &width, &height, &info), ERRORCODE_None);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    CCutDecoder decoder(&device, &info, width, height);
    ASSERT_EQ(decoder.Begin(), ERRORCODE_None);
    std::vector<uint8_t> all(pixels.size());
    ASSERT_EQ(decoder.ReadRows(0, all.data(), h), ERRORCODE_None);
    EXPECT_EQ(all, pixels);
    EXPECT_NE(info.m_resume.m_points[8].m_offset, 0u);
    // Bottom up, each read from the nearest learnt point.
    std::vector<uint8_t> row(w);
    for (int y = h - 1; y >= 0; --y) {
        ASSERT_EQ(decoder.ReadRows(y, row.data(), 1), ERRORCODE_None);
        ASSERT_EQ(0, std::memcmp(row.data(), pixels.data() + static_cast<size_t>(y) * w, w)) << y;
    }
}

TEST(CutReader, RunPacketAndOverrunningCounts)
{
    // 0x85 0x07: five bytes of 7.
    std::vector<uint8_t> file = {5, 0, 1, 0, 0, 0, 3, 0, 0x85, 0x07, 0};
    CByteVectorDevice device(file);
    CCutInfo info;
    uint16_t w, h;
    ASSERT_EQ(ReadCutHeader(&device, &w, &h, &info), ERRORCODE_None);
    CCutDecoder decoder(&device, &info, w, h);
    ASSERT_EQ(decoder.Begin(), ERRORCODE_None);
    uint8_t row[5];
    ASSERT_EQ(decoder.ReadRows(0, row, 1), ERRORCODE_None);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 5), std::vector<uint8_t>(5, 7));
    // A literal longer than the row's byte count.
    std::vector<uint8_t> bad = {5, 0, 1, 0, 0, 0, 3, 0, 0x05, 1, 2, 3, 4, 5};
    // The count of 3 covers only 0x05, 1 and 2. All five literal bytes are in the file, so the
    // error comes from the count and not from the file's end.
    CByteVectorDevice badDevice(bad);
    CCutDecoder badDecoder(&badDevice, &info, w, h);
    ASSERT_EQ(badDecoder.Begin(), ERRORCODE_None);
    EXPECT_EQ(badDecoder.ReadRows(0, row, 1), ERRORCODE_BadChain);
    // Rows past the end of the file.
    std::vector<uint8_t> cut = WriteCut(20, 10, Pixels(20, 10));
    // A row takes 16 bytes here, so the file has 6 + 160 = 166. Cut to 156, it ends 6 bytes into
    // the last row.
    cut.resize(cut.size() - 10);
    CByteVectorDevice cutDevice(cut);
    CCutDecoder cutDecoder(&cutDevice, &info, 20, 10);
    // The info still describes the one-row file; 10 and 6 match this file's row count and the
    // offset of its first row.
    info.m_resume.Reset(10, 6);
    ASSERT_EQ(cutDecoder.Begin(), ERRORCODE_None);
    std::vector<uint8_t> rows(200);
    EXPECT_EQ(cutDecoder.ReadRows(0, rows.data(), 10), ERRORCODE_ShortRead);
}

TEST(CutReader, PaletteFileInBothLayouts)
{
    uint8_t colours[256][3];
    for (int n = 0; n < 256; ++n) {
        colours[n][0] = static_cast<uint8_t>(n);
        colours[n][1] = static_cast<uint8_t>(255 - n);
        colours[n][2] = static_cast<uint8_t>(n * 3);
    }
    for (bool blocks : {false, true}) {
        std::vector<uint8_t> pal = WritePal(blocks, colours);
        if (blocks) {
            // Entry 78 is the first of the second block.
            EXPECT_EQ(pal[512], 78);
            EXPECT_EQ(pal[512 + 2], 255 - 78);
        }
        CByteVectorDevice device(pal);
        uint8_t palette[256][3] = {};
        ASSERT_TRUE(ReadCutPalette(&device, palette, 256)) << blocks;
        EXPECT_EQ(0, std::memcmp(palette, colours, sizeof colours)) << blocks;
    }
    std::vector<uint8_t> shortPal(100);
    // Selects the plain layout; the 60 bytes after the header hold only 10 of the 256 entries
    // asked for.
    shortPal[2] = 0xE2;
    CByteVectorDevice device(shortPal);
    uint8_t palette[256][3];
    EXPECT_FALSE(ReadCutPalette(&device, palette, 256));
}

TEST(CutReader, PaletteNameReplacesTheExtension)
{
    EXPECT_STREQ(CutPaletteName("C:\\ART\\FISH.CUT"), "C:\\ART\\FISH.PAL");
    // A dot in a directory name is no extension, so the new one is appended.
    EXPECT_STREQ(CutPaletteName("dir.x/fish"), "dir.x/fish.PAL");
}

}  // namespace
