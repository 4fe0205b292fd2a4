// BMP files against the netpbm tools: pictures netpbm makes and writes as BMP are read
// here and compared pixel for pixel with netpbm's own reading; BMP files written here
// are read back by netpbm and compared with the pixels that were drawn.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pageobjects/bmpfile.h"
#include "platform/kernel/memory.h"
#include "storage/storagefile.h"
#include "tests/storage/support/temp_directory.h"
#include "tests/pageobjects/testpalette.h"
#include "tests/support/run_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An RGB picture, red, green, blue per pixel, top row first.
struct Rgb {
    // An empty picture is 0 x 0; once filled, pixels holds width * height * 3 bytes without row
    // padding, so in a picture 4 wide the pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
    int width = 0, height = 0;
    Bytes pixels;
    const uint8_t* At(int x, int y) const { return &pixels[static_cast<size_t>((y * width + x) * 3)]; }
};

// A file that cannot be opened gives an empty vector, which ParsePnm then refuses as shorter than
// 3 bytes.
Bytes Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Raw PBM, PGM and PPM (P4, P5, P6) with a maxval up to 255, scaled to 0..255.
bool ParsePnm(const Bytes& b, Rgb* out)
{
    // The read position, shared by both lambdas below through their reference captures.
    size_t p = 0;
    // Skips white space and # comments in any mixture. A comment is skipped up to its newline,
    // which the next round takes as white space.
    auto skipSpace = [&] {
        for (;;) {
            while (p < b.size() && std::isspace(b[p]))
                ++p;
            if (p < b.size() && b[p] == '#') {
                while (p < b.size() && b[p] != '\n')
                    ++p;
                continue;
            }
            return;
        }
    };
    // Reads one decimal header field and leaves p on the byte right after its last digit. Fails at
    // the end of the data or on anything but a digit.
    auto number = [&](int* v) {
        skipSpace();
        if (p >= b.size() || !std::isdigit(b[p]))
            return false;
        *v = 0;
        while (p < b.size() && std::isdigit(b[p]))
            *v = *v * 10 + (b[p++] - '0');
        return true;
    };
    if (b.size() < 3 || b[0] != 'P')
        return false;
    char kind = static_cast<char>(b[1]);
    p = 2;
    // P4 has no maxval field, so the 1 stays; the test below must not call number() for it, or
    // raster bytes would be read as header.
    int w, h, maxval = 1;
    if (!number(&w) || !number(&h))
        return false;
    if (kind != '4' && (!number(&maxval) || maxval < 1 || maxval > 255))
        return false;
    // Just one byte is stepped over, not a run: a raster byte may itself have the value of a space
    // or newline.
    ++p;  // the single white space before the raster
    out->width = w;
    out->height = h;
    out->pixels.assign(static_cast<size_t>(w * h * 3), 0);
    // Adding half of maxval rounds to nearest: 50 of 100 gives (12750 + 50) / 100 = 128.
    auto scale = [&](int v) { return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &out->pixels[static_cast<size_t>((y * w + x) * 3)];
            if (kind == '4') {
                // P4 rows are padded to whole bytes. At width 23 a row takes 3 bytes, so pixel 9
                // of row 2 is in byte 2 * 3 + 1 = 7 of the raster, at bit 7 - 1 = 6.
                size_t at = p + static_cast<size_t>(y * ((w + 7) / 8) + x / 8);
                if (at >= b.size())
                    return false;
                uint8_t v = (b[at] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black
                px[0] = px[1] = px[2] = v;
            } else if (kind == '5') {
                size_t at = p + static_cast<size_t>(y * w + x);
                if (at >= b.size())
                    return false;
                px[0] = px[1] = px[2] = scale(b[at]);
            } else if (kind == '6') {
                size_t at = p + static_cast<size_t>((y * w + x) * 3);
                // Testing the last of the three samples covers the two before it.
                if (at + 2 >= b.size())
                    return false;
                for (int c = 0; c < 3; ++c)
                    px[c] = scale(b[at + static_cast<size_t>(c)]);
            } else {
                return false;
            }
        }
    }
    return true;
}

// A pixel's colour-table index or blue, green, red in a stored row.
uint32_t StoredPixel(const uint8_t* row, int bits, int x)
{
    // The leftmost pixel sits in the highest bits: the 4-bit byte 0x3A holds 3 for x = 0 and 10
    // for x = 1. At 24 bits the stored blue, green, red end up with blue lowest and red in bits 16
    // to 23.
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    case 8: return row[x];
    default: return static_cast<uint32_t>(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
    }
}

// The picture our reader makes of a BMP file, with its depth and header size, and the
// rows and colour table as a packed DIB (40-byte header) for writing it again.
struct Read {
    Rgb rgb;
    int bits = 0;
    int32_t headerSize = 0;
    Bytes dib;
};

// Fills out through a pointer and returns void because the ASSERT macros need a void function. A
// failed one leaves only this function, so the caller has to test HasFatalFailure before using the
// result.
void ReadOurs(const std::string& path, Read* out)
{
    CStorageFile file(path.c_str());
    CBmpFileSource source(&file);
    CImageInfo info;
    ASSERT_EQ(source.GetInfo(&info), ERRORCODE_None);
    int32_t w, h, headerSize, offset;
    int16_t bits, compression;
    ASSERT_EQ(ReadBmpHeader(&file, &w, &h, &bits, &compression, &headerSize, &offset), ERRORCODE_None);
    // StoredPixel indexes plain rows, so a compressed file cannot go further.
    ASSERT_EQ(compression, 0);
    TestPalette palette;
    // A full table for the depth, such as 16 entries at 4 bits; 24-bit pixels carry their own
    // colour and need none.
    palette.m_count = static_cast<int16_t>(bits <= 8 ? 1 << bits : 0);
    ASSERT_EQ(source.BeginRows(&palette), ERRORCODE_None);
    int32_t rowBytes = source.RowBytes();
    Bytes rows(static_cast<size_t>(rowBytes * h));
    // One call fetches all h rows into one buffer, rowBytes apart and in stored order.
    ASSERT_EQ(source.ReadRow(0, rows.data(), h, nullptr), ERRORCODE_None);
    source.EndRows();

    out->bits = bits;
    out->headerSize = headerSize;
    out->rgb.width = w;
    out->rgb.height = h;
    out->rgb.pixels.assign(static_cast<size_t>(w * h * 3), 0);
    // Turns the picture top row first, as Rgb wants it: with h = 9, y = 0 comes from stored row 8.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = &rows[static_cast<size_t>((h - 1 - y) * rowBytes)];  // stored bottom row first
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = StoredPixel(row, bits, x);
            uint8_t* px = &out->rgb.pixels[static_cast<size_t>((y * w + x) * 3)];
            // Palette entries are red first, like Rgb, and copy straight across; a 24-bit value is
            // taken apart by shifts instead.
            const uint8_t* entry = bits <= 8 ? palette.rgb[v] : nullptr;
            px[0] = entry ? entry[0] : static_cast<uint8_t>(v >> 16);
            px[1] = entry ? entry[1] : static_cast<uint8_t>(v >> 8);
            px[2] = entry ? entry[2] : static_cast<uint8_t>(v);
        }
    }

    BITMAPINFOHEADER hd;
    uint32_t image = InitBitmapInfoHeader(&hd, w, h, bits);
    int colors = DibColorCount(&hd);
    // Header, four bytes for each colour, then the rows: with 256 colours the rows start at 40 +
    // 1024 = 1064. The zero fill also clears each entry's fourth byte, which the loop leaves
    // alone.
    out->dib.assign(40 + static_cast<size_t>(4 * colors) + image, 0);
    // The header has to be in place before DibBits, which is given nothing but the start of the
    // block.
    std::memcpy(out->dib.data(), &hd, 40);
    for (int i = 0; i < colors; ++i)
        for (int c = 0; c < 3; ++c)
            out->dib[static_cast<size_t>(40 + 4 * i + c)] = palette.rgb[i][2 - c];  // stored blue first
    uint8_t* bitsStart = DibBits(reinterpret_cast<BITMAPINFOHEADER*>(out->dib.data()));
    // The new DIB's row length comes from its own image size, separately from the reader's
    // rowBytes. Both sides keep the bottom row first, so the rows are copied without turning them
    // over.
    int32_t stride = static_cast<int32_t>(image) / h;
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(bitsStart + r * stride, &rows[static_cast<size_t>(r * rowBytes)], static_cast<size_t>(rowBytes));
}

// Writes a packed DIB as a BMP file with our file header.
void WriteOurs(const Bytes& dib, const std::string& path)
{
    uint8_t header[14];
    // The size returned covers the packed DIB without the 14 bytes of file header, hence the
    // comparison with dib.size().
    uint32_t size = MakeBmpFileHeader(reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), header);
    ASSERT_EQ(size, dib.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), 14);
    out.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
}

void ExpectSamePixels(const Rgb& got, const Rgb& want, const std::string& what)
{
    // Sizes are settled first, since At() checks no bounds and the loops below use want's size for
    // both pictures.
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    // Five reported pixels are enough; without the limit a shifted picture would report nearly
    // every one.
    int wrong = 0;
    for (int y = 0; y < want.height && wrong < 5; ++y)
        for (int x = 0; x < want.width && wrong < 5; ++x)
            if (std::memcmp(got.At(x, y), want.At(x, y), 3) != 0) {
                ++wrong;
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(got.At(x, y)[0]) << ","
                              << int(got.At(x, y)[1]) << "," << int(got.At(x, y)[2]) << " not " << int(want.At(x, y)[0])
                              << "," << int(want.At(x, y)[1]) << "," << int(want.At(x, y)[2]);
            }
}

// netpbm steps that make a picture: each step's stdin is the previous step's output.
struct Picture {
    const char* name;
    // Each step is a tool name followed by its arguments; the first step gets no input file.
    std::vector<std::vector<std::string>> steps;
    int bits;  // what ppmtobmp is asked to write
};

// Two pictures for each depth. A pamdepth of 15 leaves 16 levels, which fit a 4-bit colour table.
// Odd widths bring row padding into play: 37 pixels at 4 bits take 19 bytes, stored as 20, and 29
// pixels at 24 bits take 87, stored as 88.
const Picture kPictures[] = {
    {"text", {{"pbmtext", "-builtin", "fixed", "Orv 1"}}, 1},
    {"two_colours", {{"pbmtext", "-builtin", "bdf", "ab"}, {"pgmtoppm", "rgb:c0/20/10-rgb:10/80/f0"}}, 1},
    {"grey16", {{"pgmramp", "-lr", "37", "9"}, {"pamdepth", "15"}}, 4},
    {"colours16", {{"pgmramp", "-tb", "5", "23"}, {"pamdepth", "15"}, {"pgmtoppm", "rgb:ff/00/00-rgb:00/00/ff"}}, 4},
    {"grey256", {{"pgmramp", "-diagonal", "41", "11"}}, 8},
    {"rainbow", {{"ppmrainbow", "-width", "31", "-height", "7", "red", "green", "blue"}}, 8},
    {"gingham", {{"ppmpat", "-g2", "29", "13"}}, 24},
    {"rainbow_rgb", {{"ppmrainbow", "-width", "30", "-height", "5", "yellow", "cyan", "magenta"}}, 24},
};

// googletest finds this overload by argument-dependent lookup and uses it to print the parameter
// of a failing test.
void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.name << " at " << picture.bits << " bits"; }

// The parameter pairs a picture with a flag that asks ppmtobmp for the older, 12-byte header.
class NetpbmBmp : public ::testing::TestWithParam<std::tuple<Picture, bool>> {
protected:
    // Skipping here keeps the test body from running, so a machine without netpbm reports a skip
    // and not a failure.
    void SetUp() override
    {
        for (const char* tool : {"ppmtobmp", "bmptopnm"})
            if (FindTool(tool).empty())
                GTEST_SKIP() << tool << " (netpbm) is not installed";
        for (const auto& step : std::get<0>(GetParam()).steps)
            if (FindTool(step[0]).empty())
                GTEST_SKIP() << step[0] << " (netpbm) is not installed";
    }
    // Makes the picture, answers the path of its PNM.
    std::string Make()
    {
        // For two_colours, pbmtext writes step0.pnm, pgmtoppm reads that and writes step1.pnm, and
        // the second path is returned.
        std::string in;
        int n = 0;
        for (const auto& step : std::get<0>(GetParam()).steps) {
            std::string out = dir.File("step" + std::to_string(n++) + ".pnm");
            // EXPECT, because ASSERT cannot be used in a function that returns a string.
            EXPECT_EQ(RunTool(step, in, out), 0) << step[0];
            in = out;
        }
        return in;
    }
    CTestDirectory dir;
};

// ppmtobmp's file read by us shows the pixels of the picture and of bmptopnm's reading;
// written again by us, bmptopnm reads the same pixels.
TEST_P(NetpbmBmp, ReadsTheirsAndTheyReadOurs)
{
    const Picture& picture = std::get<0>(GetParam());
    bool older = std::get<1>(GetParam());
    std::string pnm = Make();
    Rgb source;
    ASSERT_TRUE(ParsePnm(Contents(pnm), &source)) << pnm;

    std::string bmp = dir.File("theirs.bmp");
    std::vector<std::string> args = {"ppmtobmp", "-bpp", std::to_string(picture.bits)};
    if (older)
        args.push_back("-os2");
    ASSERT_EQ(RunTool(args, pnm, bmp), 0);
    Rgb theirReading;
    ASSERT_EQ(RunTool({"bmptopnm"}, bmp, dir.File("theirs.pnm")), 0);
    ASSERT_TRUE(ParsePnm(Contents(dir.File("theirs.pnm")), &theirReading));
    // Comparing netpbm with itself first shows that the file holds the source's pixels, so a later
    // difference points to our reading or writing.
    ExpectSamePixels(theirReading, source, "netpbm's own round trip");

    Read ours;
    ReadOurs(bmp, &ours);
    // A fatal failure inside ReadOurs does not end this test by itself, and ours would be only
    // partly filled.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(ours.bits, picture.bits);
    EXPECT_EQ(ours.headerSize, older ? 12 : 40);
    ExpectSamePixels(ours.rgb, source, "our reading of ppmtobmp's file");

    // ReadOurs builds its DIB with a 40-byte header whatever the source had, so the older-header
    // case also tests the conversion to the newer form.
    std::string written = dir.File("ours.bmp");
    WriteOurs(ours.dib, written);
    ASSERT_EQ(RunTool({"bmptopnm"}, written, dir.File("ours.pnm")), 0);
    Rgb back;
    ASSERT_TRUE(ParsePnm(Contents(dir.File("ours.pnm")), &back));
    ExpectSamePixels(back, source, "bmptopnm's reading of our file");
}

// Eight pictures with both header kinds make 16 tests. The suffix keeps the names of a pair apart,
// as in grey16 and grey16_older_header.
INSTANTIATE_TEST_SUITE_P(Pictures, NetpbmBmp, ::testing::Combine(::testing::ValuesIn(kPictures), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_older_header" : "");
                         });

// A device bitmap drawn here, made a DIB by DibFromBitmap and written as a BMP file,
// reads in bmptopnm as the pixels the drawing context shows.
class DrawnBmp : public ::testing::TestWithParam<int> {};

TEST_P(DrawnBmp, BmptopnmSeesWhatWasDrawn)
{
    if (FindTool("bmptopnm").empty())
        GTEST_SKIP() << "bmptopnm (netpbm) is not installed";
    int bits = GetParam();
    // A width of 23 fills no whole number of 4-byte units at any tested depth: 3 bytes at 1 bit
    // and 69 at 24 bits, padded to 4 and 72.
    const int w = 23, h = 9;
    HBITMAP bitmap = CreateBitmap(w, h, 1, static_cast<UINT>(bits), nullptr);
    ASSERT_TRUE(bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 128));
    // Right and bottom edges are left out, so the rectangles share x 9 to 10 and y 3 to 6, where
    // blue, filled second, wins.
    RECT a{2, 1, 11, 7}, b{9, 3, 21, 9};
    FillRect(dc, &a, red);
    FillRect(dc, &b, blue);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveTo(dc, 0, h - 1);
    // LineTo leaves out its end point, so ending at x = w still lets the line reach the last
    // column.
    LineTo(dc, w, 0);
    // The expected pixels are read back from the context, not worked out from the drawing calls,
    // because a shallow bitmap may hold a nearby colour in place of the one asked for.
    Rgb drawn{w, h, Bytes(static_cast<size_t>(w * h * 3))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            uint8_t* px = &drawn.pixels[static_cast<size_t>((y * w + x) * 3)];
            px[0] = GetRValue(c);
            px[1] = GetGValue(c);
            px[2] = GetBValue(c);
        }
    // Takes the bitmap out of the context, so that it is selected nowhere when DibFromBitmap and
    // DeleteObject receive it.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(red);
    DeleteObject(blue);

    HGLOBAL block;
    ASSERT_EQ(DibFromBitmap(bitmap, nullptr, &block), ERRORCODE_None);
    DeleteObject(bitmap);
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    EXPECT_EQ(dib->biBitCount, bits);
    uint8_t header[14];
    // Only the returned size matters here, as the length to copy; WriteOurs makes the header again
    // for the file.
    uint32_t size = MakeBmpFileHeader(dib, header);
    // Copied while the block is locked, since dib is no longer valid after GlobalUnlock and
    // GlobalFree.
    Bytes packed(reinterpret_cast<uint8_t*>(dib), reinterpret_cast<uint8_t*>(dib) + size);
    GlobalUnlock(block);
    GlobalFree(block);

    CTestDirectory dir;
    WriteOurs(packed, dir.File("drawn.bmp"));
    ASSERT_EQ(RunTool({"bmptopnm"}, dir.File("drawn.bmp"), dir.File("drawn.pnm")), 0);
    Rgb back;
    ASSERT_TRUE(ParsePnm(Contents(dir.File("drawn.pnm")), &back));
    ExpectSamePixels(back, drawn, "bmptopnm's reading of a drawn bitmap");
}

// The depth itself becomes the end of the test name, such as /24.
INSTANTIATE_TEST_SUITE_P(Depths, DrawnBmp, ::testing::Values(1, 4, 8, 24), ::testing::PrintToStringParamName());

}  // namespace
