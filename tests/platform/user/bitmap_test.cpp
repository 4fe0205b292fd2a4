// Bitmaps from resource bundles: BMP files written by the distribution's converter,
// compiled into a bundle and loaded, show the converter's pixels at every depth and in
// both header forms; colour maps replace table colours; damaged DIBs load nothing.
#include "platform/base/byteorder.h"
#include "platform/resources/bundle.h"
#include "platform/resources/rc.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

// DIB rows are filled up to a multiple of four bytes: 7 pixels take 21 of 24 bytes at 24 bits, 7
// of 8 at 8 bits, and 28 of 32 bits at 4 bits. A reader that forgets the padding skews every row
// after the first.
constexpr int kWidth = 7, kHeight = 5;  // an odd width: every row is padded

// Each row is the one before moved by two colours: row 0 starts with red, row 1 with blue. A
// picture that is flipped, mirrored or shifted by a pixel therefore can't match. Seven colours
// also fit the table of a 4-bit bitmap.
COLORREF Pixel(int x, int y)
{
    static const COLORREF colours[] = {RGB(255, 0, 0),     RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255),
                                       RGB(128, 128, 128), RGB(0, 0, 0),   RGB(255, 255, 0)};
    return colours[(x + 2 * y) % 7];
}

// The picture as a plain PPM, for the converter.
std::string Ppm()
{
    // P3 is the text form of PPM: size, largest value, then red, green and blue for each pixel,
    // top row first.
    std::string s = "P3\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            COLORREF c = Pixel(x, y);
            s += std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " +
                 std::to_string(GetBValue(c)) + "\n";
        }
    return s;
}

// What the bitmap shows, read back through a memory context.
std::vector<COLORREF> Pixels(HBITMAP bitmap)
{
    std::vector<COLORREF> out;
    HDC screen = ::GetDC(HWND());
    HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(HWND(), screen);
    // The old object is put back before the context goes, so that the caller is free to delete the
    // bitmap afterwards.
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.push_back(::GetPixel(dc, x, y));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return out;
}

// Goes through the pixels in the same order as Pixels, top row first and left to right, so the two
// lists can be compared directly.
std::vector<COLORREF> Expected()
{
    std::vector<COLORREF> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.push_back(Pixel(x, y));
    return out;
}

// Takes the picture all the way from PPM through the converter and resource compiler to a loaded
// bundle. Handles opened here stay valid until TearDown frees them, so tests don't release them.
class BitmapTest : public testing::Test {
protected:
    // A bundle holding bitmap 1 made by the converter with these options.
    HINSTANCE ConvertedBundle(const std::vector<std::string>& options)
    {
        std::string ppm = dir.Path() + "/in.ppm", bmp = dir.Path() + "/in.bmp";
        std::ofstream(ppm) << Ppm();
        std::vector<std::string> args{"ppmtobmp"};
        args.insert(args.end(), options.begin(), options.end());
        // A converter that is missing or fails gives a null handle, which callers have to check
        // before loading from it.
        if (RunTool(args, ppm, bmp) != 0)
            return HINSTANCE();
        // The script is handed over as text and no test.rc is written; its path gives the place
        // where in.bmp is found.
        auto compiled = orv::res::CompileScriptText("1 BITMAP \"in.bmp\"\n", dir.Path() + "/test.rc");
        return Open(compiled.bundle);
    }
    HINSTANCE Open(const std::vector<BYTE>& bundle)
    {
        // The number gives every bundle its own file, because one test may open several while the
        // earlier ones are still loaded.
        std::string path = dir.Path() + "/b" + std::to_string(++opened) + ".res";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
        HINSTANCE h = LoadResourceBundleFile(path);
        if (h)
            modules.push_back(h);
        return h;
    }
    void TearDown() override
    {
        for (HINSTANCE h : modules)
            FreeResourceLibrary(h);
    }
    TestDriver driver;
    CTestDirectory dir{"orv-bitmap"};
    int opened = 0;
    std::vector<HINSTANCE> modules;
};

struct Form {
    const char* name;
    std::vector<std::string> options;
};
// GoogleTest finds this by the argument's type and prints the form's name in failure messages
// instead of raw bytes.
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

class BitmapFormTest : public BitmapTest, public testing::WithParamInterface<Form> {};

TEST_P(BitmapFormTest, ShowsTheConvertersPixels)
{
    HINSTANCE res = ConvertedBundle(GetParam().options);
    ASSERT_TRUE(res) << "ppmtobmp (netpbm) is needed";
    HBITMAP bitmap = ::LoadBitmap(res, MAKEINTRESOURCE(1));
    ASSERT_TRUE(bitmap);
    BITMAP info{};
    ASSERT_TRUE(::GetObject(bitmap, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, kWidth);
    EXPECT_EQ(info.bmHeight, kHeight);
    EXPECT_EQ(Pixels(bitmap), Expected());
    ::DeleteObject(bitmap);
}

// The option -os2 makes the converter write the short core header, whose table entries take three
// bytes instead of four. The names become part of the test names, so they are limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, BitmapFormTest,
                         testing::Values(Form{"windows_24", {"-windows", "-bpp", "24"}},
                                         Form{"windows_8", {"-windows", "-bpp", "8"}},
                                         Form{"windows_4", {"-windows", "-bpp", "4"}},
                                         Form{"core_header_8", {"-os2", "-bpp", "8"}}),
                         [](const testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

TEST_F(BitmapTest, AColourMapReplacesTableColoursAndLeavesTheOthers)
{
    for (const char* form : {"-windows", "-os2"}) {
        SCOPED_TRACE(form);
        HINSTANCE res = ConvertedBundle({form, "-bpp", "8"});
        ASSERT_TRUE(res);
        // Each pair is the colour to look for and its replacement. Grey and white are changed; the
        // picture's other five colours have to come through as they were.
        const COLORMAP maps[] = {{RGB(128, 128, 128), RGB(0, 128, 128)}, {RGB(255, 255, 255), RGB(255, 0, 255)}};
        HBITMAP bitmap = ::LoadMappedBitmap(res, MAKEINTRESOURCE(1), maps, 2);
        ASSERT_TRUE(bitmap);
        std::vector<COLORREF> want = Expected();
        for (COLORREF& c : want)
            c = c == RGB(128, 128, 128) ? RGB(0, 128, 128) : c == RGB(255, 255, 255) ? RGB(255, 0, 255) : c;
        EXPECT_EQ(Pixels(bitmap), want);
        ::DeleteObject(bitmap);
        // A map of a 24-bit bitmap has no table to change.
        res = ConvertedBundle({form == std::string("-os2") ? "-windows" : form, "-bpp", "24"});
        // Both rounds use the -windows form here. The map must not make loading fail, and the
        // pixels stay as converted even where they equal a colour to be replaced.
        bitmap = ::LoadMappedBitmap(res, MAKEINTRESOURCE(1), maps, 2);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(Pixels(bitmap), Expected());
        ::DeleteObject(bitmap);
    }
}

// A 2 x 2 DIB of 8 bits with two colours, then changed by the case.
std::vector<BYTE> SmallDib()
{
    // A 40-byte header, two table entries of 4 bytes, and two rows whose 2 pixels are padded to 4
    // bytes: 56 bytes in all, with the table at 40 and the pixels at 48.
    std::vector<BYTE> d(40 + 2 * 4 + 2 * 4, 0);
    PutLE32(d.data(), 40);
    PutLE32(d.data() + 4, 2);
    PutLE32(d.data() + 8, 2);
    PutLE16(d.data() + 12, 1);
    PutLE16(d.data() + 14, 8);
    PutLE32(d.data() + 32, 2);  // two colours used
    // Entries are stored blue, green, red, unused, so offset 2 of the second entry is its red.
    // Entry 0 stays zero, which is black.
    d[40 + 4 + 2] = 255;         // colour 1 is red
    // Rows are stored from the bottom up: byte 48 is the left pixel of the lower row, and byte 53,
    // in the row starting at 52, the right pixel of the upper one.
    d[48] = 1;
    d[53] = 1;
    return d;
}

TEST_F(BitmapTest, DamagedOrMissingBitmapsLoadNothing)
{
    struct Case {
        const char* name;
        void (*damage)(std::vector<BYTE>&);
    };
    // Each case changes one thing in a good DIB. Some values are picked to overflow careless
    // 32-bit sums: 0xFFFFFFF0 plus 16 wraps to 0, and 0x7FFFFFFF rows of 4 bytes don't fit in 32
    // bits. A table of 200 colours would need 800 bytes where the whole DIB has 56.
    const Case cases[] = {
        {"bits_cut_short", [](std::vector<BYTE>& d) { d.resize(d.size() - 1); }},
        {"shorter_than_a_header", [](std::vector<BYTE>& d) { d.resize(11); }},
        {"header_cut", [](std::vector<BYTE>& d) { d.resize(30); }},
        {"header_size_beyond_the_data", [](std::vector<BYTE>& d) { PutLE32(d.data(), 0xFFFFFFF0u); }},
        {"unknown_header_size", [](std::vector<BYTE>& d) { PutLE32(d.data(), 20); }},
        {"colour_table_beyond_the_data", [](std::vector<BYTE>& d) { PutLE32(d.data() + 32, 200); }},
        // The short form of the header is read as the long one, table after 40 bytes.
        {"short_header_table_cut",
         [](std::vector<BYTE>& d) {
             // With the table at 40, a length of 44 leaves room for one entry where two are
             // declared.
             PutLE32(d.data(), 36);
             d.resize(44);
         }},
        {"compressed", [](std::vector<BYTE>& d) { PutLE32(d.data() + 16, 1); }},
        {"sixteen_bits", [](std::vector<BYTE>& d) { PutLE16(d.data() + 14, 16); }},
        {"no_width", [](std::vector<BYTE>& d) { PutLE32(d.data() + 4, 0); }},
        {"huge_height", [](std::vector<BYTE>& d) { PutLE32(d.data() + 8, 0x7FFFFFFF); }},
    };
    std::vector<orv::res::BundleEntry> entries;
    orv::res::BundleEntry whole;
    whole.type.ordinal = orv::res::kRtBitmap;
    whole.name.ordinal = 1;
    whole.data = SmallDib();
    entries.push_back(whole);
    // The damaged bitmaps get the ids 2 to 12 in table order. The loop at the end counts from 2
    // again, so both have to walk the cases in the same order.
    WORD id = 2;
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of the whole bitmap, so damage doesn't add up.
        orv::res::BundleEntry e = whole;
        e.name.ordinal = id++;
        c.damage(e.data);
        entries.push_back(e);
    }
    // The bundle itself has to open with the damaged data inside; it is LoadBitmap that must
    // notice.
    HINSTANCE res = Open(orv::res::WriteBundle(entries));
    ASSERT_TRUE(res) << LastResourceLibraryError();
    // The whole one loads (so the damaged ones fail for their damage alone).
    HBITMAP good = ::LoadBitmap(res, MAKEINTRESOURCE(1));
    ASSERT_TRUE(good);
    HDC dc = ::CreateCompatibleDC(HDC());
    HGDIOBJ old = ::SelectObject(dc, good);
    EXPECT_EQ(::GetPixel(dc, 0, 1), RGB(255, 0, 0));  // bottom-up: the first row is the lowest
    EXPECT_EQ(::GetPixel(dc, 1, 1), RGB(0, 0, 0));
    EXPECT_EQ(::GetPixel(dc, 1, 0), RGB(255, 0, 0));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(good);
    id = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(::LoadBitmap(res, MAKEINTRESOURCE(id++)));
    }
    // An id the bundle doesn't hold and a null module are refused just like damaged data.
    EXPECT_FALSE(::LoadBitmap(res, MAKEINTRESOURCE(99)));
    EXPECT_FALSE(::LoadBitmap(HINSTANCE(), MAKEINTRESOURCE(1)));
}

}  // namespace
