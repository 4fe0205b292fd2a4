// BMP files and DIBs: headers, rows (plain and run-length encoded), damaged files,
// and device bitmaps made into DIBs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "pageobjects/bmpfile.h"
#include "platform/kernel/failure.h"
#include "platform/kernel/memory.h"
#include "storage/byteorder.h"
#include "storage/storagefile.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/pageobjects/testpalette.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A storage device over bytes in memory.
class CBytesDevice : public CStorageDevice {
public:
    // Takes the bytes by value, so a test can go on changing its own vector afterwards; the
    // position starts at 0.
    explicit CBytesDevice(Bytes bytes = {}) : m_bytes(std::move(bytes)) {}
    ERRORCODE Create() override
    {
        m_bytes.clear();
        m_pos = 0;
        return 0;
    }
    // A short read is reported in two ways: with pRead the call succeeds and hands back the count
    // it got, possibly 0, while without pRead anything below the full count is
    // ERRORCODE_ShortRead.
    ERRORCODE Read(void* buffer, uint16_t count, uint16_t* pRead) override
    {
        ++reads;
        // Seek can leave m_pos behind the end, where size minus position would wrap to a huge
        // unsigned number; the comparison turns that case into 0 bytes.
        size_t n = std::min<size_t>(count, m_pos < m_bytes.size() ? m_bytes.size() - m_pos : 0);
        if (n)
            std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        if (pRead) {
            *pRead = static_cast<uint16_t>(n);
            return 0;
        }
        return n == count ? 0 : ERRORCODE_ShortRead;
    }
    ERRORCODE Write(const void* buffer, uint16_t count) override
    {
        // Writing beyond the end grows the vector first, and resize fills a gap left by an earlier
        // Seek with zero bytes.
        if (m_pos + count > m_bytes.size())
            m_bytes.resize(m_pos + count);
        std::memcpy(m_bytes.data() + m_pos, buffer, count);
        m_pos += count;
        return 0;
    }
    ERRORCODE Seek(int32_t position, int16_t origin) override
    {
        // Origin 0 counts from the start, 1 from the current position and other values from the
        // end. The sum is made in 64 bits so that it cannot overflow; a position before the start
        // is refused and leaves m_pos alone, one past the end is accepted.
        int64_t base = origin == 0   ? 0
                       : origin == 1 ? static_cast<int64_t>(m_pos)
                                     : static_cast<int64_t>(m_bytes.size());
        if (base + position < 0)
            return ERRORCODE_OutOfRange;
        m_pos = static_cast<size_t>(base + position);
        return 0;
    }
    ERRORCODE Tell(int32_t* position) override
    {
        *position = static_cast<int32_t>(m_pos);
        return 0;
    }
    ERRORCODE GetLength(int32_t* length) override
    {
        *length = static_cast<int32_t>(m_bytes.size());
        return 0;
    }
    ERRORCODE Truncate() override
    {
        // Cuts at the current position, or grows with zero bytes when that lies past the end.
        m_bytes.resize(m_pos);
        return 0;
    }
    ERRORCODE Close() override { return 0; }
    ERRORCODE SetLimits(int32_t, int32_t) override { return 0; }
    const Bytes& bytes() const { return m_bytes; }
    // Counts calls of Read, short ones included, so a test can tell how far a parser went before
    // it gave up.
    int reads = 0;

private:
    Bytes m_bytes;
    size_t m_pos = 0;
};

// Appends the low byte first whatever the byte order of the host: 1078 (0x436) becomes 36 04 00
// 00.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A BMP file with a 40-byte header, colour table of 2^bits grey entries (for 8 bits and
// fewer) and the given pixel data.
Bytes BmpFile(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& data)
{
    // With 8 bits the table has 256 entries, so the pixels start at 14 + 40 + 1024 = 1078; with 24
    // bits there is no table and they start at 54.
    uint32_t colors = bits <= 8 ? (1u << bits) : 0;
    Bytes b = {'B', 'M'};
    Put32(b, static_cast<uint32_t>(14 + 40 + 4 * colors + data.size()));
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, 14 + 40 + 4 * colors);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(h));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    // The rest of the 40-byte header: image size, two resolutions and two colour counts. A
    // used-colours count of 0 stands for the full table of 2^bits entries, which is what gets
    // written below.
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    for (uint32_t i = 0; i < colors; ++i) {
        // Spreads the entries evenly over 0 to 255: 1 bit gives 0 and 255, 4 bits give steps of
        // 17. The divisor is at least 1, because a table that exists has two entries or more.
        uint8_t g = static_cast<uint8_t>(i * 255 / (colors - 1));
        // Stored as blue, green, red and a spare byte. Red is 255 - g, which can never equal g, so
        // blue and red differ in each entry and swapping them changes the colour.
        b.insert(b.end(), {g, g, static_cast<uint8_t>(255 - g), 0});
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A packed DIB drawn through a DIB context: a diagonal band and a box.
Bytes DrawnDib(int32_t w, int32_t h, int bits)
{
    // InitBitmapInfoHeader also works out biSizeImage with padded rows, and the buffer size below
    // relies on that.
    BITMAPINFOHEADER hd;
    InitBitmapInfoHeader(&hd, w, h, bits);
    int colors = DibColorCount(&hd);
    Bytes dib(40 + static_cast<size_t>(4 * colors) + hd.biSizeImage, 0);
    std::memcpy(dib.data(), &hd, 40);
    for (int i = 0; i < colors; ++i) {
        // For 24 bits the colour count is 0, so the loop does not run and the divisor of -1 is
        // never used.
        uint8_t g = static_cast<uint8_t>(i * 255 / (colors - 1));
        dib[40 + 4 * i] = g;
        dib[41 + 4 * i] = static_cast<uint8_t>(255 - g);
        dib[42 + 4 * i] = g;
    }
    // The context draws straight into the vector's memory, so dib must not be resized or destroyed
    // before DeleteDC.
    HDC dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
    // The buffer starts out as zeros; the whole picture is made white first so that the black line
    // and box stand out from their background.
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, 0, 0);
    LineTo(dc, w, h);
    // Covers x 2 to 4 and y 1 to 2, counted from the top, while the rows are stored bottom first.
    PatBlt(dc, 2, 1, 3, 2, BLACKNESS);
    DeleteDC(dc);
    return dib;
}

// The parameter is the number of bits per pixel.
class BmpRoundTrip : public ::testing::TestWithParam<int> {};

// Takes one drawn DIB through three routes: a file on disk compared byte for byte, rows read back
// from that file, and rows read from the DIB in memory. The padded rows in dib are the reference
// for both row readers.
TEST_P(BmpRoundTrip, WrittenFileReadsBackByteForByteAndRowByRow)
{
    int bits = GetParam();
    Bytes dib = DrawnDib(13, 5, bits);
    auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    uint8_t fileHeader[14];
    // Fills in the 14 bytes and returns the size of the DIB alone, without those 14 bytes.
    uint32_t dibSize = MakeBmpFileHeader(hd, fileHeader);
    ASSERT_EQ(dibSize, dib.size());
    CTestDirectory dir;
    std::string path = dir.File("picture.bmp");
    {
        // The inner scope ends the writer's life, and Close is checked, before the same path is
        // opened again for reading.
        CStorageFile file(path.c_str());
        ASSERT_EQ(file.Create(), ERRORCODE_None);
        ASSERT_EQ(file.Write(fileHeader, 14), ERRORCODE_None);
        ASSERT_EQ(file.WriteHuge(dib.data(), static_cast<uint32_t>(dib.size())), ERRORCODE_None);
        ASSERT_EQ(file.Close(), ERRORCODE_None);
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes expected(fileHeader, fileHeader + 14);
    expected.insert(expected.end(), dib.begin(), dib.end());
    EXPECT_EQ(onDisk, expected);

    CStorageFile file(path.c_str());
    int32_t w, h, headerSize, offset;
    int16_t depth, compression;
    ASSERT_EQ(ReadBmpHeader(&file, &w, &h, &depth, &compression, &headerSize, &offset), ERRORCODE_None);
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(depth, bits);
    EXPECT_EQ(compression, 0);
    EXPECT_EQ(headerSize, 40);
    EXPECT_EQ(offset, static_cast<int32_t>(14 + 40 + DibColorTableSize(hd)));

    CBmpFileSource source(&file);
    CImageInfo info;
    ASSERT_EQ(source.GetInfo(&info), ERRORCODE_None);
    // One bit per pixel is kind 0, palette pictures of 4 and 8 bits are kind 1, and 24 bits is
    // kind 2, described as three planes of 8 bits rather than one of 24.
    EXPECT_EQ(info.m_kind, bits == 1 ? 0 : bits == 24 ? 2 : 1);
    EXPECT_EQ(info.m_planes, bits == 24 ? 3 : 1);
    EXPECT_EQ(info.m_bits, bits == 24 ? 8 : bits);
    TestPalette palette;
    // The count has to be set before BeginRows, which fills the palette from the file's colour
    // table.
    palette.m_count = static_cast<int16_t>(DibColorCount(hd));
    ASSERT_EQ(source.BeginRows(&palette), ERRORCODE_None);
    if (bits <= 8) {
        EXPECT_EQ(palette.m_filled, 1);
        // Entries come red first from the table's blue-first entries.
        EXPECT_EQ(palette.rgb[1][0], dib[44 + 2]);
        EXPECT_EQ(palette.rgb[1][1], dib[44 + 1]);
        EXPECT_EQ(palette.rgb[1][2], dib[44]);
    }
    // Rows are handed out without their padding. At 13 pixels the depths 1, 4, 8 and 24 give 2, 7,
    // 13 and 39 bytes a row, stored at strides of 4, 8, 16 and 40.
    int32_t rowBytes = (13 * bits + 7) / 8, stride = (rowBytes + 3) & ~3;
    EXPECT_EQ(source.RowBytes(), rowBytes);
    Bytes rows(static_cast<size_t>(rowBytes * 5));
    // Reads all five rows in one call. Row 0 is the first stored row, the bottom of the picture,
    // and the rows follow each other with no gap.
    ASSERT_EQ(source.ReadRow(0, rows.data(), 5, nullptr), ERRORCODE_None);
    const uint8_t* bitsStart = DibBits(hd);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(0, std::memcmp(rows.data() + r * rowBytes, bitsStart + r * stride, static_cast<size_t>(rowBytes)))
            << "row " << r;
    // Backwards and forwards again.
    Bytes one(static_cast<size_t>(rowBytes));
    // The source stands behind row 4 now, so row 1 needs a step back and the following row 4 a
    // jump over rows 2 and 3.
    ASSERT_EQ(source.ReadRow(1, one.data(), 1, nullptr), ERRORCODE_None);
    EXPECT_EQ(0, std::memcmp(one.data(), bitsStart + stride, static_cast<size_t>(rowBytes)));
    ASSERT_EQ(source.ReadRow(4, one.data(), 1, nullptr), ERRORCODE_None);
    EXPECT_EQ(0, std::memcmp(one.data(), bitsStart + 4 * stride, static_cast<size_t>(rowBytes)));
    // Row 4 exists but a fifth row after it does not; a request that runs over the height is
    // refused as a whole.
    EXPECT_EQ(source.ReadRow(4, one.data(), 2, nullptr), ERRORCODE_OutOfRange);

    // The same rows from the DIB in memory.
    CDibSource memory(hd);
    // Built from the header alone, this source has to derive the extent of the DIB from the
    // header's own fields.
    ASSERT_EQ(memory.GetInfo(&info), ERRORCODE_None);
    ASSERT_EQ(memory.BeginRows(&palette), ERRORCODE_None);
    Bytes rows2(rows.size());
    ASSERT_EQ(memory.ReadRow(0, rows2.data(), 5, nullptr), ERRORCODE_None);
    EXPECT_EQ(rows2, rows);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip, ::testing::Values(1, 4, 8, 24), ::testing::PrintToStringParamName());

TEST(BmpMemoryFile, ADibReadsAsABmpFileWithoutCopies)
{
    Bytes dib = DrawnDib(9, 4, 8);
    auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    uint8_t header[14];
    // The file refers to header and dib instead of copying them, so both must outlive it.
    CMemoryStorageFile file(FALSE);
    ASSERT_EQ(MakeBmpMemoryFile(hd, header, &file), ERRORCODE_None);
    int32_t length = 0;
    file.GetLength(&length);
    EXPECT_EQ(length, static_cast<int32_t>(14 + dib.size()));
    // The size field at offset 2 counts the 14-byte file header as well as the DIB.
    EXPECT_EQ(GetLong(header + 2), length);
    CBmpFileSource source(&file);
    CImageInfo info;
    ASSERT_EQ(source.GetInfo(&info), ERRORCODE_None);
    EXPECT_EQ(info.m_width, 9);
    TestPalette palette;
    palette.m_count = 256;
    ASSERT_EQ(source.BeginRows(&palette), ERRORCODE_None);
    Bytes row(9);
    ASSERT_EQ(source.ReadRow(3, row.data(), 1, nullptr), ERRORCODE_None);
    // Nine pixels of 8 bits are padded to a stride of 12, so stored row 3 starts 36 bytes into the
    // pixels.
    EXPECT_EQ(0, std::memcmp(row.data(), DibBits(hd) + 3 * 12, 9));
}

TEST(BmpHeader, SignatureIsCheckedBeforeAnythingElseIsRead)
{
    CBytesDevice device(Bytes{'X', 'M', 0, 0});
    // All output pointers are null here. The count of one read shows that a wrong signature ends
    // the call before the rest of the header is fetched.
    EXPECT_EQ(ReadBmpHeader(&device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ERRORCODE_TypeOutOfRange);
    EXPECT_EQ(device.reads, 1);
}

TEST(BmpHeader, OlderHeaderHasNoCompressionAndThreeByteColours)
{
    Bytes b = {'B', 'M'};
    // The file size field is left 0 and the file is still accepted, so the reader does not depend
    // on it.
    Put32(b, 0);
    Put32(b, 0);
    // The pixels start after the file header, the 12-byte header and two 3-byte colours, at 32.
    Put32(b, 14 + 12 + 6);
    Put32(b, 12);
    // In the 12-byte form width and height take 16 bits each, against 32 in the 40-byte form, so a
    // reader has to look at the size field before it can place them.
    Put16(b, 2);  // width
    Put16(b, 1);  // height
    Put16(b, 1);
    Put16(b, 1);
    b.insert(b.end(), {10, 20, 30, 40, 50, 60});  // two 3-byte entries
    // 0x40 is 01000000 in binary: pixel 0, in the top bit, has index 0 and pixel 1 has index 1.
    // The three zeros pad the row to 4 bytes.
    b.insert(b.end(), {0x40, 0, 0, 0});           // pixels 0 and 1
    CBytesDevice device(b);
    CBmpFileSource source(&device);
    CImageInfo info;
    ASSERT_EQ(source.GetInfo(&info), ERRORCODE_None);
    EXPECT_EQ(info.m_kind, 0);
    TestPalette palette;
    palette.m_count = 2;
    ASSERT_EQ(source.BeginRows(&palette), ERRORCODE_None);
    EXPECT_EQ(palette.rgb[1][2], 40);  // stored blue first
    EXPECT_EQ(palette.rgb[1][0], 60);
    uint8_t row = 0;
    ASSERT_EQ(source.ReadRow(0, &row, 1, nullptr), ERRORCODE_None);
    EXPECT_EQ(row, 0x40);
}

TEST(BmpHeader, ThirtySixByteHeaderIsTakenAsForty)
{
    Bytes b = BmpFile(4, 1, 8, 0, Bytes{1, 2, 3, 4});
    // Offset 14 holds the header's own size. The bytes behind it stay in the 40-byte layout, and
    // the data offset still points past all 40.
    PutLong(b.data() + 14, 36);
    CBytesDevice device(b);
    int32_t size = 0;
    ASSERT_EQ(ReadBmpHeader(&device, nullptr, nullptr, nullptr, nullptr, &size, nullptr), ERRORCODE_None);
    EXPECT_EQ(size, 40);
}

// Damaged files answer error codes and never read past what they hold.
TEST(BmpHeader, DamagedFilesGiveErrorCodes)
{
    // Two rows of 4 bytes each, which need no padding, so the file ends with exactly 8 pixel
    // bytes.
    Bytes good = BmpFile(4, 2, 8, 0, Bytes(8, 7));
    struct Case {
        const char* name;
        Bytes bytes;
        // header is the answer of ReadBmpHeader; rows is the first error from GetInfo, BeginRows
        // and ReadRow, and is looked at only when header is 0.
        ERRORCODE header, rows;
    };
    // The offsets used below are 10 for the data offset, 14 for the header size, 18 and 22 for
    // width and height, 28 for the bits per pixel and 30 for the compression.
    auto with = [&](size_t at, uint32_t value) {
        Bytes b = good;
        PutLong(b.data() + at, static_cast<int32_t>(value));
        return b;
    };
    auto with16 = [&](size_t at, uint16_t value) {
        Bytes b = good;
        PutWord(b.data() + at, value);
        return b;
    };
    // Two stages refuse files. The header reader rejects impossible sizes and offsets by itself,
    // while a well-formed header whose depth or compression cannot be decoded, such as RLE4 with 8
    // bits, passes it and fails in the source. Cutting 5 of the 8 pixel bytes leaves a good header
    // and not even one whole row.
    std::vector<Case> cases = {
        {"empty", {}, ERRORCODE_ShortRead, 0},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30), ERRORCODE_ShortRead, 0},
        {"cut in the pixels", Bytes(good.begin(), good.end() - 5), 0, ERRORCODE_ShortRead},
        {"offset past the end", with(10, 100000), 0, ERRORCODE_ShortRead},
        {"offset inside the header", with(10, 20), ERRORCODE_TypeOutOfRange, 0},
        {"header size 20", with(14, 20), ERRORCODE_TypeOutOfRange, 0},
        {"huge width", with(18, 1u << 30), ERRORCODE_TypeOutOfRange, 0},
        {"negative height", with(22, static_cast<uint32_t>(-2)), ERRORCODE_TypeOutOfRange, 0},
        {"zero width", with(18, 0), ERRORCODE_TypeOutOfRange, 0},
        {"16 bits", with16(28, 16), 0, ERRORCODE_TypeOutOfRange},
        {"RLE4 on 8 bits", with(30, 2), 0, ERRORCODE_TypeOutOfRange},
        {"compression 3", with(30, 3), ERRORCODE_TypeOutOfRange, 0},
    };
    for (const Case& k : cases) {
        CBytesDevice device(k.bytes);
        ERRORCODE h = ReadBmpHeader(&device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(h, k.header) << k.name;
        if (h != 0)
            continue;
        // The device is not rewound after ReadBmpHeader, so the source has to find the start of
        // the file itself.
        CBmpFileSource source(&device);
        CImageInfo info;
        TestPalette palette;
        palette.m_count = 256;
        ERRORCODE e = source.GetInfo(&info);
        if (e == 0)
            e = source.BeginRows(&palette);
        Bytes rows(8);
        if (e == 0)
            e = source.ReadRow(0, rows.data(), 2, nullptr);
        EXPECT_EQ(e, k.rows) << k.name;
    }
}

// Skipping to a row far into the file passes the 32-bit range of a device position: the
// rows are not in the file, and the skip must say so instead of wrapping around.
TEST(BmpHeader, RowsBeyondTheDevicesRangeAreAShortRead)
{
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bits;
        uint32_t offset;  // 0: just after the colour table
        int32_t row;
    };
    // In the second case a row is 32767 * 3 = 98301 bytes, padded to 98304, so row 32000 starts
    // 3,145,728,000 bytes into the pixels, above the signed 32-bit limit of 2,147,483,647.
    const Case cases[] = {
        {"data offset near the top of the range", 4, 64, 8, 0x7E000020u, 40},
        {"row times stride past the range", 32767, 32767, 24, 0, 32000},
    };
    for (const Case& k : cases) {
        // 3 * 32768 bytes are exactly one padded row of the wide picture, so its row 0 can be
        // read. In the other case the data offset lies far behind the file's end and row 0 fails
        // too.
        Bytes b = BmpFile(k.width, k.height, k.bits, 0, Bytes(3 * 32768, 1));
        if (k.offset)
            PutLong(b.data() + 10, static_cast<int32_t>(k.offset));
        CBytesDevice device(b);
        CBmpFileSource source(&device);
        CImageInfo info;
        TestPalette palette;
        palette.m_count = 256;
        ASSERT_EQ(source.GetInfo(&info), 0) << k.name;
        ASSERT_EQ(source.BeginRows(&palette), 0) << k.name;
        Bytes row(static_cast<size_t>(source.RowBytes()));
        EXPECT_EQ(source.ReadRow(k.row, row.data(), 1, nullptr), ERRORCODE_ShortRead) << k.name;
        // The source still reads from the start afterwards.
        EXPECT_EQ(source.ReadRow(0, row.data(), 1, nullptr), k.offset ? ERRORCODE_ShortRead : 0) << k.name;
    }
}

// Run-length encoded rows of an 8-pixel-wide picture.
struct RleCase {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    Bytes data;
    // first and count go to ReadRow as they are; a first above 0 makes the decoder skip encoded
    // rows to get there.
    int32_t first;
    int32_t count;
    ERRORCODE result;
    Bytes rows;  // expected row bytes when the result is 0
};
// Test names show the case's name, not its bytes (which hold addresses).
void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

class RleRows : public ::testing::TestWithParam<RleCase> {};

TEST_P(RleRows, DecodeAsStored)
{
    const RleCase& k = GetParam();
    int32_t height = 6;
    CBytesDevice device(BmpFile(8, height, k.bits, k.compression, k.data));
    CBmpFileSource source(&device);
    TestPalette palette;
    // 16 entries for RLE4 and 256 for RLE8.
    palette.m_count = static_cast<int16_t>(1 << k.bits);
    ASSERT_EQ(source.BeginRows(&palette), ERRORCODE_None);
    // Filled with 0xEE so that a byte the decoder leaves untouched shows up; the unencoded end of
    // a row has to be written as 0.
    Bytes rows(static_cast<size_t>(source.RowBytes() * k.count), 0xEE);
    EXPECT_EQ(source.ReadRow(k.first, rows.data(), k.count, nullptr), k.result);
    if (k.result == 0) {
        EXPECT_EQ(rows, k.rows);
    }
}

// In the data a pair is a count and a value; after a 0 count, 0 ends the line, 1 ends the bitmap,
// 2 is a delta, and 3 or more is that many literal pixels padded to an even number of bytes. The
// RLE4 run of 5 writes whole bytes, 12 12 12, so a sixth pixel is touched too. A run of 20 fills
// the 8 pixels and the rest up to the end of line is dropped. End of bitmap gives empty rows while
// reading, but a short read while skipping towards a row.
INSTANTIATE_TEST_SUITE_P(
    Bmp, RleRows,
    ::testing::Values(
        RleCase{"rle4_run_of_5_pixels_is_3_bytes", 4, 2, {5, 0x12, 0, 0}, 0, 1, 0, {0x12, 0x12, 0x12, 0}},
        RleCase{"rle8_absolute_3_then_pad", 8, 1, {0, 3, 7, 8, 9, 0xFF, 2, 5, 0, 0}, 0, 1, 0, {7, 8, 9, 5, 5, 0, 0, 0}},
        RleCase{"rle8_run_longer_than_row_continues_to_eol",
                8,
                1,
                {20, 4, 3, 9, 0, 0, 2, 6, 0, 0},
                0,
                2,
                0,
                {4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 0, 0, 0, 0, 0, 0}},
        RleCase{"rle8_skip_to_row_5",
                8,
                1,
                {1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0, 1, 5, 0, 0, 2, 6, 0, 1},
                5,
                1,
                0,
                {6, 6, 0, 0, 0, 0, 0, 0}},
        RleCase{"rle8_delta_refused", 8, 1, {0, 2, 1, 1, 0, 0}, 0, 1, ERRORCODE_BadChain, {}},
        RleCase{"rle8_end_of_bitmap_while_skipping", 8, 1, {1, 1, 0, 1}, 3, 1, ERRORCODE_ShortRead, {}},
        RleCase{"rle8_rows_after_end_of_bitmap_are_empty",
                8,
                1,
                {2, 9, 0, 1},
                0,
                2,
                0,
                {9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        RleCase{"rle8_absolute_longer_than_row_is_clipped",
                8,
                1,
                {0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0},
                0,
                1,
                0,
                {1, 2, 3, 4, 5, 6, 7, 8}},
        RleCase{"rle8_data_ends_without_eol", 8, 1, {3, 1}, 0, 1, ERRORCODE_ShortRead, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random damage to plain and run-length files gives codes, never reads outside the
// bytes (the sanitizers watch) and never loops for ever.
TEST(BmpHeader, RandomDamageGivesCodesOnly)
{
    Bytes rle;
    // Each row is a run of three, three literal pixels with a pad byte, and an end of line, so
    // damage can hit each of these forms.
    for (int r = 0; r < 6; ++r)
        rle.insert(rle.end(), {3, static_cast<uint8_t>(r), 0, 3, 1, 2, 3, 0, 0, 0});
    rle.insert(rle.end(), {0, 1});
    std::vector<Bytes> goods = {BmpFile(8, 6, 8, 1, rle), BmpFile(9, 6, 4, 0, Bytes(6 * 8, 0x5A)),
                                BmpFile(8, 6, 4, 2, Bytes{8, 0x11, 0, 0, 8, 0x22, 0, 0, 0, 1})};
    // The fixed seed makes the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(99);
    for (const Bytes& good : goods)
        for (int round = 0; round < 200; ++round) {
            Bytes b = good;
            int flips = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < flips; ++i)
                b[random() % b.size()] = static_cast<uint8_t>(random());
            // Every fifth round also cuts the file at a random length, which can be 0.
            if (round % 5 == 0)
                b.resize(random() % b.size());
            CBytesDevice device(b);
            CBmpFileSource source(&device);
            CImageInfo info;
            TestPalette palette;
            palette.m_count = 256;
            ERRORCODE e = source.GetInfo(&info);
            if (e == 0)
                e = source.BeginRows(&palette);
            // A damaged header can claim a huge picture. The product is made in 64 bits, and only
            // pictures under 16 MB are given a buffer and read.
            if (e == 0 && static_cast<int64_t>(source.RowBytes()) * info.m_height < (16 << 20)) {
                Bytes rows(static_cast<size_t>(source.RowBytes()) * static_cast<size_t>(info.m_height));
                e = source.ReadRow(0, rows.data(), info.m_height, nullptr);
                // Row 1 lies behind the current position after a full read, which makes a
                // run-length source go back and decode again from an earlier point.
                if (e == 0 && info.m_height > 2)
                    e = source.ReadRow(1, rows.data(), 1, nullptr);
            }
            // Error codes are negative and success is 0, so a positive value would be neither.
            EXPECT_LE(e, 0);
        }
}

TEST(DibHelpers, HeaderAndColourCounts)
{
    BITMAPINFOHEADER h;
    // A depth of 5 is raised to 8, as 16 is raised to 24 below. The result is the image size: 3
    // bytes padded to 4, times 2 rows.
    EXPECT_EQ(InitBitmapInfoHeader(&h, 3, 2, 5), 8u);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    InitBitmapInfoHeader(&h, 17, 3, 1);
    // 17 pixels of 1 bit need 3 bytes, padded to 4, times 3 rows.
    EXPECT_EQ(h.biSizeImage, 12u);
    EXPECT_EQ(DibColorCount(&h), 2);
    InitBitmapInfoHeader(&h, 5, 5, 16);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(DibColorCount(&h), 0);
    // A stated colour count is honoured at 24 bits as well, so the pixels begin 7 * 4 = 28 bytes
    // later.
    h.biClrUsed = 7;
    EXPECT_EQ(DibColorTableSize(&h), 28);
    EXPECT_EQ(DibBits(&h), reinterpret_cast<uint8_t*>(&h) + 40 + 28);
}

// Damaged counts and sizes of DIBs handed in from outside stay within the DIB.
TEST(DibHelpers, DamagedCountsAndSizesAreBounded)
{
    BITMAPINFOHEADER h;
    InitBitmapInfoHeader(&h, 4, 4, 8);
    // Four times this count is 2^32 + 4, which wraps to 4 in 32 bits. The count is held to the 256
    // entries that 8 bits can address.
    h.biClrUsed = 0x40000001;  // four bytes an entry overflowed an int
    EXPECT_EQ(DibColorCount(&h), 256);
    EXPECT_EQ(DibColorTableSize(&h), 1024);

    // Header sizes the reader cannot take answer no picture instead of reading before or past it.
    struct Case {
        const char* what;
        DWORD headerSize;
    };
    for (const Case& c : {Case{"2^32 - 16, negative as a signed value", 0xFFFFFFF0u}, Case{"2^31", 0x80000000u},
                          Case{"beyond the bytes given", 4000}, Case{"shorter than the 40-byte form", 12}}) {
        // Room for the header, 16 colours of 4 bytes and two rows of 4 bytes: 112 bytes, so a
        // header size of 4000 can be refused only because the size is passed to the source.
        Bytes dib(40 + 64 + 8, 0);
        InitBitmapInfoHeader(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), 2, 2, 4);
        reinterpret_cast<BITMAPINFOHEADER*>(dib.data())->biSize = c.headerSize;
        CDibSource source(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), static_cast<uint32_t>(dib.size()));
        CImageInfo info;
        EXPECT_EQ(source.GetInfo(&info), ERRORCODE_TypeOutOfRange) << c.what;
        TestPalette palette;
        palette.m_count = 16;
        // BeginRows has to refuse by itself as well; which code it gives is left open.
        EXPECT_NE(source.BeginRows(&palette), ERRORCODE_None) << c.what;
    }
}

// Without a size, a run-length DIB that states no image size is read no further than its
// longest coding: runs of one pixel per two bytes and an end of line a row.
TEST(DibHelpers, RunLengthDibsWithoutASizeHaveABound)
{
    // Each row may take 2 bytes a pixel plus 4 more, and 2 bytes end the bitmap: (8 + 4) * 2 + 2 =
    // 26.
    constexpr int kWidth = 4, kHeight = 2, kLongest = (2 * kWidth + 4) * kHeight + 2;
    Bytes dib(40 + 1024, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    InitBitmapInfoHeader(h, kWidth, kHeight, 8);
    h->biCompression = 1;
    h->biSizeImage = 0;
    // Inserting can move the vector's storage, after which h no longer points into it; the source
    // is therefore built from the copy.
    for (int i = 0; i < kLongest / 2; ++i)
        dib.insert(dib.end(), {1, 7});  // runs that never end the line
    const Bytes exact(dib);             // no spare capacity behind the runs
    CDibSource source(reinterpret_cast<const BITMAPINFOHEADER*>(exact.data()));
    CImageInfo info;
    ASSERT_EQ(source.GetInfo(&info), ERRORCODE_None);
    TestPalette palette;
    palette.m_count = 256;
    ASSERT_EQ(source.BeginRows(&palette), ERRORCODE_None);
    Bytes row(kWidth);
    // The 13 runs use up the 26 bytes without an end of line, so the decoder meets its bound while
    // still inside row 0.
    EXPECT_EQ(source.ReadRow(0, row.data(), 1, nullptr), ERRORCODE_ShortRead);
}

TEST(DibHelpers, StoredBmpInformationIsATenByteSizedBlock)
{
    CBytesDevice device;
    CBmpInfo info;
    info.m_header_size = 40;
    info.m_bits_per_pixel = 8;
    info.m_compression = 1;
    info.m_data_offset = 1078;
    ASSERT_EQ(info.Write(&device), ERRORCODE_None);
    // A 16-bit length of 10 comes first, then the header size in 4 bytes, depth and compression in
    // one byte each and the offset 1078 in 4 bytes. SizeOf counts the length word too and gives
    // 12.
    EXPECT_EQ(device.bytes(), (Bytes{10, 0, 40, 0, 0, 0, 8, 1, 0x36, 4, 0, 0}));
    EXPECT_EQ(info.SizeOf(&device), 12);
    // Write left the position at the end, so Read would find nothing without going back.
    device.Seek(0, 0);
    CBmpInfo back;
    ASSERT_EQ(back.Read(&device), ERRORCODE_None);
    EXPECT_EQ(back.m_data_offset, 1078u);
    EXPECT_EQ(back.m_compression, 1);
}

TEST(DibFromBitmap, MakesABottomUpDibOfTheBitmap)
{
    HDC mem = CreateCompatibleDC(HDC());
    HBITMAP bmp = CreateBitmap(3, 2, 1, 24, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    SetPixel(mem, 0, 0, RGB(10, 20, 30));
    SetPixel(mem, 2, 1, RGB(40, 50, 60));
    // The bitmap has to be out of the device context before its bits are fetched, because
    // GetDIBits requires a bitmap that is not selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    HGLOBAL block;
    ASSERT_EQ(DibFromBitmap(bmp, HPALETTE(), &block), ERRORCODE_None);
    ASSERT_TRUE(block);
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    EXPECT_EQ(dib->biWidth, 3);
    EXPECT_EQ(dib->biHeight, 2);
    EXPECT_EQ(dib->biBitCount, 24);
    const uint8_t* bits = DibBits(dib);
    // Three 3-byte pixels are padded to 12 bytes. Pixel 2 of the bottom row starts at 6 with its
    // blue, and the top row starts at 12.
    EXPECT_EQ(bits[6], 60);  // bottom row first, blue green red; rows of 12 bytes
    EXPECT_EQ(bits[8], 40);
    EXPECT_EQ(bits[12 + 0], 30);  // top row, first pixel
    GlobalUnlock(block);
    // The block belongs to the caller of DibFromBitmap, who unlocks it before freeing it.
    GlobalFree(block);
    DeleteObject(bmp);
}

TEST(DibFromBitmap, BitsThatCannotBeReadAreAFailureWithoutABlock)
{
    HBITMAP bmp = CreateBitmap(4, 4, 1, 8, nullptr);
    HGLOBAL block;
    {
        // The forced failure lasts for this inner block, so the call after it fails because of the
        // null bitmap alone.
        ScopedFailure failing("getdibits");
        EXPECT_EQ(DibFromBitmap(bmp, HPALETTE(), &block), ERRORCODE_OutOfRange);
    }
    // On failure the handle is set to null, so a caller has nothing to free.
    EXPECT_FALSE(block);
    EXPECT_EQ(DibFromBitmap(HBITMAP(), HPALETTE(), &block), ERRORCODE_OutOfRange);
    EXPECT_FALSE(block);
    DeleteObject(bmp);
}

TEST(DibSource, NoDibIsUnexpected)
{
    CDibSource source(nullptr);
    CImageInfo info;
    // A null DIB is accepted by the constructor and reported by GetInfo, with a code of its own
    // apart from that for a damaged header.
    EXPECT_EQ(source.GetInfo(&info), ERRORCODE_Unexpected);
}

}  // namespace
