// Cursors and icons of the resource bundle: decoded images with their hot spots, the
// screen told which cursor shows, and icons drawn through their masks.
#include "platform/display/display.h"
#include "platform/resources/bundle.h"
#include "platform/user/testdriver.h"
#include "platform/user/winuser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A 4-bit 8 x 8 icon image whose every pixel shows colour index 1, with the colour count
// fields as given; the table holds `used` entries: black, then the colour.
std::vector<BYTE> FourBitIcon(COLORREF colour, DWORD used, DWORD important)
{
    std::vector<BYTE> d;
    auto u16 = [&](unsigned v) {
        d.push_back(BYTE(v));
        d.push_back(BYTE(v >> 8));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(40);
    u32(8);
    u32(16);
    u16(1);
    u16(4);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    u32(used);
    u32(important);
    u32(0);
    d.push_back(GetBValue(colour));
    d.push_back(GetGValue(colour));
    d.push_back(GetRValue(colour));
    d.push_back(0);
    for (DWORD i = 2; i < used; ++i)
        u32(0);
    for (int row = 0; row < 8; ++row)
        u32(0x11111111);  // XOR rows of 4 bytes: index 1 everywhere
    for (int row = 0; row < 8; ++row)
        u32(0);  // AND rows: opaque
    return d;
}

COLORREF IconCentre(HICON icon)
{
    HDC screen = GetDC(HWND());
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(HWND(), screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = DrawIcon(dc, 0, 0, icon) ? GetPixel(dc, 4, 4) : CLR_INVALID;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return c;
}

class CursorIconTest : public testing::Test {
protected:
    void SetUp() override
    {
        res = LoadResourceLibrary("orvres.dll");
        ASSERT_TRUE(res) << LastResourceLibraryError();
    }
    TestDriver driver;
    HINSTANCE res;
};

TEST_F(CursorIconTest, AResourceCursorShowsItsImageAndHotSpot)
{
    HCURSOR cross = LoadCursor(res, MAKEINTRESOURCE(6000));
    ASSERT_TRUE(cross);
    EXPECT_FALSE(LoadCursor(res, MAKEINTRESOURCE(6001)));
    EXPECT_FALSE(LoadCursor(res, MAKEINTRESOURCE(2)));  // an icon is no cursor

    SetCursor(cross);
    EXPECT_TRUE(GetCursor() == cross);
    const display::CursorImage* shown = display::Current().ShownCursorImage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 32);
    EXPECT_EQ(shown->height, 32);
    EXPECT_EQ(shown->hotSpot.x, 15);
    EXPECT_EQ(shown->hotSpot.y, 15);
    auto at = [&](int x, int y) { return shown->argb[static_cast<size_t>(y) * 32 + x]; };
    EXPECT_EQ(at(15, 15), 0xFF000000u);  // the black arms
    EXPECT_EQ(at(15, 4), 0xFF000000u);
    EXPECT_EQ(at(17, 10), 0xFFFFFFFFu);  // the white edge
    EXPECT_EQ(at(0, 0), 0u);             // transparent
    EXPECT_EQ(at(31, 31), 0u);

    // A stock cursor takes the screen's own shape again.
    SetCursor(LoadCursor(HINSTANCE(), IDC_ARROW));
    EXPECT_EQ(display::Current().ShownCursorImage(), nullptr);
}

TEST_F(CursorIconTest, DrawIconPaintsThroughTheMasks)
{
    HICON icon = LoadIcon(res, MAKEINTRESOURCE(2));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(LoadIcon(res, MAKEINTRESOURCE(2)) == icon);
    EXPECT_FALSE(LoadIcon(res, MAKEINTRESOURCE(6000)));

    HDC screen = GetDC(HWND());
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 40, 40);
    ReleaseDC(HWND(), screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 40, 40};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    ASSERT_TRUE(DrawIcon(dc, 4, 4, icon));
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 0, 0));            // transparent corner
    EXPECT_EQ(GetPixel(dc, 4 + 15, 4 + 15), RGB(0, 0, 255));  // blue centre
    EXPECT_EQ(GetPixel(dc, 4 + 15, 4 + 6), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4 + 15, 4 + 2), RGB(0, 0, 128));  // rim
    EXPECT_EQ(GetPixel(dc, 2, 20), RGB(255, 0, 0));          // outside the icon
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteObject(red);
    DeleteDC(dc);
}

// Images of 24 bits and the masks' inverting pixels; damaged images are refused.
TEST(IconImageDecoding, TrueColourImagesAndDamagedData)
{
    std::vector<BYTE> d;
    auto u16 = [&](unsigned v) {
        d.push_back(BYTE(v));
        d.push_back(BYTE(v >> 8));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(1);
    u16(0);  // hot spot
    u32(40);
    u32(2);
    u32(4);
    u16(1);
    u16(24);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // XOR rows bottom-up, 8 bytes each (6 + padding): bottom row blue/green, top row red/white.
    for (BYTE b : {255, 0, 0, 0, 255, 0, 0, 0})
        d.push_back(b);
    for (BYTE b : {0, 0, 255, 255, 255, 255, 0, 0})
        d.push_back(b);
    // AND rows bottom-up, 4 bytes each: the top row's second pixel lets the screen through.
    for (BYTE b : {0x00, 0, 0, 0})
        d.push_back(b);
    for (BYTE b : {0x40, 0, 0, 0})
        d.push_back(b);
    orv::res::IconImage image;
    ASSERT_TRUE(orv::res::DecodeIconImage(d, true, image));
    EXPECT_EQ(image.hotSpot.x, 1);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.colors,
              (std::vector<COLORREF>{RGB(255, 0, 0), RGB(255, 255, 255), RGB(0, 0, 255), RGB(0, 255, 0)}));
    EXPECT_EQ(image.mask, (std::vector<BYTE>{0, 1, 0, 0}));

    for (size_t cut : {size_t(3), size_t(20), d.size() - 1}) {
        std::vector<BYTE> shorter(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(orv::res::DecodeIconImage(shorter, true, image)) << cut;
    }
    std::vector<BYTE> odd = d;
    odd[4 + 14] = 16;  // 16 bits a pixel is not read
    EXPECT_FALSE(orv::res::DecodeIconImage(odd, true, image));
}

// The colour table holds biClrUsed entries; biClrImportant only ranks them.
TEST(IconImageDecoding, TheTableHoldsTheColoursUsed)
{
    struct Case {
        const char* what;
        DWORD used, important;
    };
    for (const Case& c : {Case{"two used, none important", 2, 0}, Case{"two used, one important", 2, 1},
                          Case{"the whole table", 16, 0}}) {
        orv::res::IconImage image;
        ASSERT_TRUE(orv::res::DecodeIconImage(FourBitIcon(RGB(0, 128, 255), c.used, c.important), false, image))
            << c.what;
        ASSERT_EQ(image.colors.size(), 64u) << c.what;
        EXPECT_EQ(image.colors[27], RGB(0, 128, 255)) << c.what;
    }
}

// A bundle freed and another opened in its place: the second one's icon is its own.
TEST(IconCache, AnIconOfANewBundleIsNotTheFreedOnes)
{
    TestDriver driver;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-icons-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    auto bundleWith = [&](const char* name, COLORREF colour) {
        orv::res::IconGroupEntry entry;
        entry.width = 8;
        entry.height = 8;
        entry.planes = 1;
        entry.bitCount = 4;
        entry.imageId = 1;
        std::vector<orv::res::BundleEntry> entries{
            {orv::res::ResourceKey::Ordinal(orv::res::kRtIcon), orv::res::ResourceKey::Ordinal(1),
             FourBitIcon(colour, 2, 0)},
            {orv::res::ResourceKey::Ordinal(orv::res::kRtGroupIcon), orv::res::ResourceKey::Ordinal(7),
             orv::res::EncodeIconGroup(false, {entry})}};
        std::vector<BYTE> image = orv::res::WriteBundle(entries);
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path;
    };
    const std::string red = bundleWith("red.res", RGB(255, 0, 0)), green = bundleWith("green.res", RGB(0, 255, 0));

    HINSTANCE first = LoadResourceBundleFile(red);
    ASSERT_TRUE(first) << LastResourceLibraryError();
    EXPECT_EQ(IconCentre(LoadIcon(first, MAKEINTRESOURCE(7))), RGB(255, 0, 0));
    FreeResourceLibrary(first);
    HINSTANCE second = LoadResourceBundleFile(green);
    ASSERT_TRUE(second) << LastResourceLibraryError();
    EXPECT_EQ(IconCentre(LoadIcon(second, MAKEINTRESOURCE(7))), RGB(0, 255, 0));
    FreeResourceLibrary(second);
    std::filesystem::remove_all(dir);
}

}  // namespace
