#include "graphics/pipeline/imagerenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pipeline/imagecache.h"
#include "graphics/pipeline/rotatedsource.h"
#include "pageobjects/bmpfile.h"
#include "pageobjects/fillobject.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "platform/kernel/failure.h"
#include "storage/memorystoragefile.h"
#include "tests/graphics/support/memorysource.h"
#include "tests/pageobjects/dibtarget.h"
#include "tests/pageobjects/objectdoc.h"
#include "tests/support/png_fixture.h"
#include "tests/support/test_directory.h"

namespace {

// The test picture's colour at (x, y) of a w x h picture: four coloured quadrants, a
// grey ramp along the top rows and a dark diagonal, so that scaling, flips and turns show.
void PictureColor(int x, int y, int w, int h, uint8_t rgb[3])
{
    const bool right = x >= w / 2, bottom = y >= h / 2;
    rgb[0] = right ? 230 : 20;
    rgb[1] = bottom ? 200 : 60;
    rgb[2] = right != bottom ? 40 : 220;
    if (y < h / 6)
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(x * 255 / (w - 1));
    if (std::abs(x * h - y * w) < w)
        rgb[0] = rgb[1] = rgb[2] = 10;
}

// A BMP file in memory (bottom-up rows, as BMP files store them) with its source.
struct BmpPicture {
    std::vector<uint8_t> dib;
    uint8_t fileHeader[14]{};
    CMemoryStorageFile file{FALSE};
    std::unique_ptr<CBmpFileSource> source;

    BmpPicture(int w, int h, int bits)
    {
        const int colours = bits == 8 ? 256 : 0;
        const int stride = ((w * bits + 31) / 32) * 4;
        dib.assign(40 + 4 * colours + static_cast<size_t>(stride) * h, 0);
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        InitBitmapInfoHeader(header, w, h, bits);
        uint8_t* table = dib.data() + 40;
        uint8_t* bits0 = table + 4 * colours;
        for (int i = 0; i < colours; ++i) {
            // 6 x 6 x 6 colours and a few greys: indexes of the picture's colours.
            table[4 * i] = static_cast<uint8_t>((i / 36 % 6) * 51);
            table[4 * i + 1] = static_cast<uint8_t>((i / 6 % 6) * 51);
            table[4 * i + 2] = static_cast<uint8_t>((i % 6) * 51);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t c[3];
                PictureColor(x, y, w, h, c);
                uint8_t* p = bits0 + static_cast<size_t>(h - 1 - y) * stride;
                if (bits == 24) {
                    p[3 * x] = c[2], p[3 * x + 1] = c[1], p[3 * x + 2] = c[0];
                } else {
                    p[x] = static_cast<uint8_t>((c[0] + 25) / 51 + 6 * ((c[1] + 25) / 51) + 36 * ((c[2] + 25) / 51));
                }
            }
        EXPECT_EQ(MakeBmpMemoryFile(header, fileHeader, &file), 0);
        source = std::make_unique<CBmpFileSource>(&file);
    }
};

// A grey picture with an 8-bit mask: a disc of the picture, the rest transparent.
class CMaskedSource : public CMemoryImageSource {
public:
    CMaskedSource(int w, int h)
        : CMemoryImageSource(w, h, 1, [](int x, int y, int) { return ((x / 3 + y / 3) % 2) ? 40 : 200; })
    {}
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        CMemoryImageSource::GetInfo(info);
        info->m_has_mask = 1;
        info->m_mask_bits = 8;
        info->m_mask_polarity = 1;  // 0 is transparent
        return ERRORCODE_None;
    }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* mask) override
    {
        if (const ERRORCODE e = CMemoryImageSource::ReadRow(first, dest, count, nullptr))
            return e;
        for (int r = 0; r < count && mask; ++r)
            for (int x = 0; x < m_width; ++x) {
                const double dx = x + 0.5 - m_width / 2.0, dy = first + r + 0.5 - m_height / 2.0;
                mask[r * m_width + x] = dx * dx + dy * dy < (m_height / 2.0) * (m_height / 2.0) ? 255 : 0;
            }
        return ERRORCODE_None;
    }
};

// A context over a target, one document unit a pixel.
struct Device {
    DibTarget target;
    CRenderContext rc;
    explicit Device(int w, int h, int bits) : target(w, h, bits)
    {
        rc.m_hDC = target.Hdc();
        rc.m_resolutionX = rc.m_resolutionY = 1800;
        rc.m_noOverlay = 1;
        rc.DetectRasterType(target.Hdc(), 0);
        target.Fill(WHITENESS);
    }
};

PictureRenderSettings Placed(RECT bounds, WORD flags = 0, double angle = 0.0)
{
    PictureRenderSettings s;
    s.bounds = bounds;
    s.upright = bounds;
    s.flags = flags;
    s.angle = angle;
    return s;
}

// The box of a w x h rectangle centred at (cx, cy) turned by angle.
RECT TurnedBox(int cx, int cy, int w, int h, double angle)
{
    const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
    const int bw = static_cast<int>(std::ceil(w * c + h * s)), bh = static_cast<int>(std::ceil(w * s + h * c));
    return RECT{cx - bw / 2, cy - bh / 2, cx - bw / 2 + bw, cy - bh / 2 + bh};
}

// Draws to the end, resuming whenever the drawing stops; the number of calls made.
int DrawAll(const PictureRenderSettings& s, const RECT& update, CImageSource* source, CRenderContext* rc)
{
    CRenderResult* result = nullptr;
    int calls = 0;
    do {
        result = RenderImage(s, update, nullptr, source, rc, result);
        ++calls;
        if (result && result->m_kind != RENDER_INTERRUPTED) {
            ADD_FAILURE() << "kind " << result->m_kind << " code " << static_cast<int16_t>(result->m_code);
            return calls;
        }
    } while (result && calls < 100000);
    if (result) {
        ADD_FAILURE() << "still not drawn after " << calls << " calls";
        DeleteRenderResult(result);
    }
    return calls;
}

const RECT kAll{0, 0, 32000, 32000};

// The page: a 24-bit and an 8-bit BMP picture scaled up, down, cropped by the update
// rectangle, flipped, turned, and a masked picture over a black bar.
void DrawPage(Device& d)
{
    BmpPicture rgb(32, 24, 24), indexed(32, 24, 8);
    DrawAll(Placed(RECT{4, 4, 100, 76}), kAll, rgb.source.get(), &d.rc);                           // up 3 x
    DrawAll(Placed(RECT{108, 4, 124, 16}), kAll, rgb.source.get(), &d.rc);                         // down 2 x
    DrawAll(Placed(RECT{108, 20, 172, 68}), RECT{140, 36, 172, 68}, indexed.source.get(), &d.rc);  // cropped
    DrawAll(Placed(RECT{180, 4, 244, 52}, PICTURE_FLIP_H | PICTURE_FLIP_V), kAll, indexed.source.get(), &d.rc);
    const double angle = 30 * M_PI / 180;
    PictureRenderSettings turned = Placed(TurnedBox(44, 120, 64, 48, angle), 0, angle);
    turned.upright = RECT{12, 96, 76, 144};
    DrawAll(turned, kAll, rgb.source.get(), &d.rc);
    PictureRenderSettings mirrored = Placed(TurnedBox(140, 120, 64, 48, angle), PICTURE_FLIP_H, angle);
    mirrored.upright = RECT{108, 96, 172, 144};
    DrawAll(mirrored, kAll, indexed.source.get(), &d.rc);
    d.target.DC().PatBlt(180, 64, 64, 12, BLACKNESS);
    CMaskedSource masked(24, 24);
    DrawAll(Placed(RECT{188, 64, 236, 112}), kAll, &masked, &d.rc);
}

class PicturePage : public testing::TestWithParam<int> {};

TEST_P(PicturePage, DrawsEveryPlacementAsTheFixtureShows)
{
    Device d(250, 160, GetParam());
    ASSERT_TRUE(d.target.Ok());
    DrawPage(d);
    CTestDirectory pictures{"orv-pictures"};
    const std::string name = "picture_page_" + std::to_string(GetParam()) + ".png";
    const std::string shot = pictures.Picture(name);
    ASSERT_TRUE(WriteBitmapPng(d.target.Hdc(), shot.c_str()));
    orvtest::ExpectPngMatchesFixture(shot, std::string(ORV_SOURCE_DIR) + "/tests/graphics/pipeline/fixtures/" + name);
}

INSTANTIATE_TEST_SUITE_P(Depths, PicturePage, testing::Values(1, 4, 8, 24),
                         [](const testing::TestParamInfo<int>& info) { return "bits" + std::to_string(info.param); });

// Independent facts of the 24-bit page, beyond the fixture.
TEST(PicturePlacement, ScaledFlippedCroppedAndMaskedPixelsLandWhereTheyBelong)
{
    Device d(250, 160, 24);
    DrawPage(d);
    auto near = [](COLORREF c, int r, int g, int b) {
        return std::abs(GetRValue(c) - r) < 8 && std::abs(GetGValue(c) - g) < 8 && std::abs(GetBValue(c) - b) < 8;
    };
    uint8_t c[3];
    PictureColor(31, 15, 32, 24, c);
    EXPECT_TRUE(near(d.target.Pixel(98, 50), c[0], c[1], c[2]));
    EXPECT_TRUE(near(d.target.Pixel(123, 11), c[0], c[1], c[2]));
    // Flipped both ways: source pixel (31, 15) shows 31 from the right and 15 from the bottom
    // (in its cube colour).
    const COLORREF flipped = d.target.Pixel(181, 4 + 48 - 1 - 31);
    EXPECT_TRUE(near(flipped, (c[0] + 25) / 51 * 51, (c[1] + 25) / 51 * 51, (c[2] + 25) / 51 * 51));
    // Cropped by the update rectangle: its left half stays white.
    EXPECT_EQ(d.target.Pixel(120, 50), RGB(255, 255, 255));
    EXPECT_NE(d.target.Pixel(150, 50), RGB(255, 255, 255));
    // Masked: the black bar shows in the transparent corners, the disc covers it at its middle.
    EXPECT_EQ(d.target.Pixel(189, 70), RGB(0, 0, 0));
    EXPECT_NE(d.target.Pixel(212, 70), RGB(0, 0, 0));
    EXPECT_EQ(d.target.Pixel(189, 100), RGB(255, 255, 255));
}

TEST(RotatedSource, AQuarterTurnShowsTheUprightPictureTurned)
{
    CMemoryImageSource source(8, 6, 3, [](int x, int y, int c) { return c == 0 ? x * 30 : c == 1 ? y * 40 : 0; });
    Device d(40, 40, 24);
    PictureRenderSettings s = Placed(RECT{10, 10, 22, 26}, 0, M_PI / 2);
    s.upright = RECT{8, 12, 24, 24};  // 16 x 12 upright, a 12 x 16 box
    ASSERT_EQ(RenderImage(s, kAll, nullptr, &source, &d.rc, nullptr), nullptr);
    // Counter-clockwise: the upright top row runs up the box's left column, the left
    // column along the box's bottom.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(GetRValue(d.target.Pixel(10, 25 - k)), (k / 2) * 30) << k;
        EXPECT_EQ(GetGValue(d.target.Pixel(10, 25 - k)), 0) << k;
    }
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(GetGValue(d.target.Pixel(10 + j, 25)), (j / 2) * 40) << j;
}

TEST(RotatedSource, RowsOutsideTheWindowAndFlipsTurnTheAngle)
{
    // Flipped horizontally and turned: the mirror image of the picture turned the same way.
    CMemoryImageSource source(10, 10, 3, [](int x, int y, int c) { return c == 0 ? x * 25 : y * 25; });
    const double angle = 0.5;
    Device mirrored(60, 60, 24), plain(60, 60, 24);
    PictureRenderSettings s = Placed(TurnedBox(30, 30, 20, 20, angle), PICTURE_FLIP_H, angle);
    s.upright = RECT{20, 20, 40, 40};
    ASSERT_EQ(RenderImage(s, kAll, nullptr, &source, &mirrored.rc, nullptr), nullptr);
    CMemoryImageSource mirror(10, 10, 3, [](int x, int y, int c) { return c == 0 ? (9 - x) * 25 : y * 25; });
    s.flags = 0;
    ASSERT_EQ(RenderImage(s, kAll, nullptr, &mirror, &plain.rc, nullptr), nullptr);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(mirrored.target.Pixel(x, y), plain.target.Pixel(x, y)) << x << "," << y;

    CRotatedImageRenderer adapter(&source, s);
    CImageRenderer renderer(&adapter);
    renderer.m_context = &plain.rc;
    renderer.m_destination = s.bounds;
    CImageInfo info;
    ASSERT_EQ(adapter.GetInfo(&info), 0);
    EXPECT_EQ(info.m_width, -1);
    ASSERT_TRUE(renderer.SetupGeometry());
    ASSERT_TRUE(renderer.AllocBuffers());
    EXPECT_EQ(renderer.m_info.m_width, adapter.BoxWidth());
    ASSERT_EQ(adapter.BeginRead(nullptr), 0);
    std::vector<uint8_t> row(static_cast<size_t>(adapter.BoxWidth()) * 3);
    EXPECT_EQ(adapter.ReadRows(-1, row.data(), 1, nullptr), ERRORCODE_OutOfRange);
    EXPECT_EQ(adapter.ReadRows(renderer.m_end_row, row.data(), 1, nullptr), ERRORCODE_OutOfRange);
    EXPECT_EQ(adapter.ReadRows(renderer.m_first_row, row.data(), 1, nullptr), 0);
    adapter.EndRead();
}

// A source that reads forward only, as a JPEG decoder does: a row before one it gave is refused.
class CForwardOnlySource : public CMemoryImageSource {
public:
    using CMemoryImageSource::CMemoryImageSource;
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* mask) override
    {
        if (first < m_next)
            return ERRORCODE_ShortRead;
        m_next = first + count;
        return CMemoryImageSource::ReadRow(first, dest, count, mask);
    }
    int32_t m_next = 0;
};

// At every angle, flipped or not, enlarged or reduced, a turned picture reads each row of its
// source once and in order, and draws what a source read in any order draws.
TEST(RotatedSource, ATurnedPictureReadsItsSourceOnceAndForward)
{
    const auto colour = [](int x, int y, int c) { return c == 0 ? x * 7 : c == 1 ? y * 5 : (x + y) * 3; };
    for (const int degrees : {30, 100, 150, 200, 300})
        for (const WORD flags : {WORD(0), WORD(PICTURE_FLIP_V), WORD(PICTURE_FLIP_H | PICTURE_FLIP_V)})
            for (const int side : {17, 40}) {  // a 30-pixel square box shows the 17 rows enlarged, 40 reduced
                SCOPED_TRACE(std::to_string(degrees) + " degrees, flags " + std::to_string(flags) + ", side " +
                             std::to_string(side));
                const double angle = degrees * M_PI / 180;
                PictureRenderSettings s = Placed(TurnedBox(40, 40, 30, 30, angle), flags, angle);
                s.upright = RECT{25, 25, 55, 55};
                CForwardOnlySource forward(side, side, 3, colour);
                CMemoryImageSource any(side, side, 3, colour);
                Device a(80, 80, 24), b(80, 80, 24);
                ASSERT_EQ(RenderImage(s, kAll, nullptr, &forward, &a.rc, nullptr), nullptr);
                ASSERT_EQ(RenderImage(s, kAll, nullptr, &any, &b.rc, nullptr), nullptr);
                EXPECT_LE(forward.m_rows_read, side);
                EXPECT_LE(any.m_rows_read, side);
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 80; ++x)
                        ASSERT_EQ(a.target.Pixel(x, y), b.target.Pixel(x, y)) << x << "," << y;
                EXPECT_NE(a.target.Pixel(40, 40), RGB(255, 255, 255));
            }
}

// Along rows hundreds of pixels long, at slants and flipped, each box pixel shows the upright
// pixel its centre turns back onto (worked out here in long double, away from pixel edges),
// and a box pixel whose centre turns back outside the picture leaves the background.
TEST(RotatedSource, EachBoxPixelShowsTheUprightPixelUnderItsCentre)
{
    constexpr int w = 600, h = 400;
    // Each pixel tells where it is.
    CMemoryImageSource source(w, h, 3, [](int x, int y, int c) {
        return c == 0 ? x & 255 : c == 1 ? y & 255 : (x >> 8) + 16 * (y >> 8);
    });
    for (const int degrees : {7, 30, 123, 250, 333})
        for (const WORD flags : {WORD(0), WORD(PICTURE_FLIP_H)}) {
            SCOPED_TRACE(std::to_string(degrees) + " degrees, flags " + std::to_string(flags));
            const double angle = degrees * M_PI / 180;
            const RECT box = TurnedBox(500, 500, w, h, angle);
            Device d(1000, 1000, 24);
            PictureRenderSettings s = Placed(box, flags, angle);
            const long double cx = (box.left + box.right) / 2.0L, cy = (box.top + box.bottom) / 2.0L;
            s.upright = RECT{box.left + (box.right - box.left - w) / 2, box.top + (box.bottom - box.top - h) / 2, 0, 0};
            s.upright.right = s.upright.left + w;
            s.upright.bottom = s.upright.top + h;
            ASSERT_EQ(RenderImage(s, kAll, nullptr, &source, &d.rc, nullptr), nullptr);
            const long double c = std::cos(static_cast<long double>(angle)), sn = std::sin(static_cast<long double>(angle));
            int shown = 0;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) {
                    const long double X = x + 0.5L - cx, Y = y + 0.5L - cy;
                    const long double u = X * c - Y * sn + w / 2.0L, v = X * sn + Y * c + h / 2.0L;
                    if (std::fabs(u - std::round(u)) < 1e-6L || std::fabs(v - std::round(v)) < 1e-6L)
                        continue;
                    const COLORREF pixel = d.target.Pixel(x, y);
                    if (u < 0 || u >= w || v < 0 || v >= h) {
                        ASSERT_EQ(pixel, RGB(255, 255, 255)) << x << "," << y;
                        continue;
                    }
                    const int ui = flags ? w - 1 - static_cast<int>(u) : static_cast<int>(u), vi = static_cast<int>(v);
                    ASSERT_EQ(pixel, RGB(ui & 255, vi & 255, (ui >> 8) + 16 * (vi >> 8))) << x << "," << y;
                    ++shown;
                }
            EXPECT_GT(shown, w * h * 9 / 10);
        }
}

// On a true-colour device a turned picture's rows go straight into the bands, turned round
// to blue first on the way: they equal the rows converted as every other picture's are
// (forced here by an identity gamma table), for pictures stored red first and blue first,
// mirrored, cropped on every side by the update rectangle, and drawn in interrupted pieces.
TEST(RotatedSource, RowsStraightIntoTheBandsEqualTheConvertedRows)
{
    struct Case {
        const char* name;
        bool blueFirst;  // a 24-bit BMP, stored blue first; else red first in memory
        WORD flags;
        int degrees;
        RECT update;
        bool pieces;
    };
    const RECT cropped{35, 28, 88, 71};  // cuts the box on all four sides
    const Case cases[] = {{"red first", false, 0, 30, kAll, false},
                          {"blue first", true, 0, 30, kAll, false},
                          {"mirrored, cropped", false, PICTURE_FLIP_H, 200, cropped, false},
                          {"blue first, flipped, cropped", true, PICTURE_FLIP_V, 123, cropped, false},
                          {"in pieces, cropped", true, PICTURE_FLIP_H | PICTURE_FLIP_V, 333, cropped, true}};
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i)
        identity[i] = static_cast<uint8_t>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpPicture bmp(64, 48, 24);
        CMemoryImageSource memory(64, 48, 3, [](int x, int y, int k) {
            uint8_t rgb[3];
            PictureColor(x, y, 64, 48, rgb);
            return rgb[k] ^ (x & 7);
        });
        CImageSource* source = c.blueFirst ? static_cast<CImageSource*>(bmp.source.get()) : &memory;
        const double angle = c.degrees * M_PI / 180;
        PictureRenderSettings s = Placed(TurnedBox(60, 50, 64, 48, angle), c.flags, angle);
        s.upright = RECT{28, 26, 92, 74};
        Device straight(120, 100, 24), converted(120, 100, 24);
        converted.rc.m_pBitmapGammaTable = identity;
        ASSERT_EQ(RenderImage(s, c.update, nullptr, source, &converted.rc, nullptr), nullptr);
        struct Interrupt {
            static BOOL Proc(void*) { return 1; }
        };
        if (c.pieces)
            straight.rc.SetAbortCallback(&Interrupt::Proc, nullptr);
        const int calls = DrawAll(s, c.update, source, &straight.rc);
        EXPECT_EQ(calls > 1, c.pieces);
        int shown = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                ASSERT_EQ(straight.target.Pixel(x, y), converted.target.Pixel(x, y)) << x << "," << y;
                shown += straight.target.Pixel(x, y) != RGB(255, 255, 255);
            }
        EXPECT_GT(shown, 1000);
    }
}

// Printing at source depth: a turned picture's bands are as wide as its box, not the image.
TEST(RotatedSource, SourceDepthBandsOfATurnedPictureAreAsWideAsTheBox)
{
    // Far wider than its box, so that bands of the image's width would stretch the box rows.
    CMemoryImageSource source(200, 8, 3, [](int x, int, int c) { return c == 0 ? x * 255 / 199 : 100; });
    Device d(80, 80, 24);
    const double angle = 30 * M_PI / 180;
    PictureRenderSettings s = Placed(TurnedBox(40, 40, 40, 8, angle), 0, angle);
    s.upright = RECT{20, 36, 60, 44};
    s.fastBitmaps = TRUE;
    ASSERT_EQ(RenderImage(s, kAll, nullptr, &source, &d.rc, nullptr), nullptr);
    // The box's centre shows the picture's centre, its corners nothing of it.
    EXPECT_EQ(GetBValue(d.target.Pixel(40, 40)), 100);
    EXPECT_NEAR(GetRValue(d.target.Pixel(40, 40)), 128, 12);
    EXPECT_EQ(d.target.Pixel(25, 25), RGB(255, 255, 255));  // a corner of the box
}

// Interrupting at every device row, or cancelling now and then, and resuming each time gives
// the pixels of one pass.
TEST(ImageRendererResume, InterruptedEverywhereEqualsOnePass)
{
    struct Case {
        const char* name;
        int bits;
        WORD flags;
        int16_t dither;
        int answer;  // what the abort callback answers: 1 interrupt, -1 cancel
        WORD smoothing = 0;
        int pictureBits = 24;
    };
    const Case cases[] = {{"true colour", 24, 0, 0, 1},
                          {"cube flipped", 8, PICTURE_FLIP_V, 0, 1},
                          {"one bit", 1, PICTURE_FLIP_H, 0, 1},
                          {"one bit diffused", 1, PICTURE_FLIP_V, 1, 1},
                          {"cancelled", 24, 0, 0, -1},
                          {"cancelled flipped", 8, PICTURE_FLIP_V, 0, -1},
                          {"smoothed true colour", 24, 0, 0, 1, 2},
                          {"smoothed cube flipped", 8, PICTURE_FLIP_V, 0, 1, 2},
                          {"smoothed indexed, one bit", 1, PICTURE_FLIP_H, 0, 1, 2, 8},
                          {"smoothed and cancelled", 8, 0, 0, -1, 2, 8},
                          {"one bit diffused upward", 1, 0, 1, 1},
                          {"smoothed one bit diffused", 1, 0, 1, 1, 2},
                          {"smoothed one bit diffused flipped", 1, PICTURE_FLIP_V, 1, 1, 2, 8},
                          {"smoothed cube diffused", 8, 0, 1, 1, 2, 8},
                          {"smoothed 4-bit diffused flipped both ways", 4, PICTURE_FLIP_V | PICTURE_FLIP_H, 1, 1, 2},
                          {"smoothed diffused and cancelled", 8, 0, 1, -1, 2},
                          {"diffused and cancelled upward", 1, 0, 1, -1, 0, 8},
                          {"diffused and cancelled", 8, PICTURE_FLIP_V, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpPicture picture(32, 24, c.pictureBits);
        Device once(120, 200, c.bits), pieces(120, 200, c.bits);
        once.rc.m_noOverlay = pieces.rc.m_noOverlay = 0;  // screen bands: at most 80 rows
        once.rc.m_imageMode1 = pieces.rc.m_imageMode1 = c.smoothing;
        std::unique_ptr<DiffusionState> s1, s2;
        PictureRenderSettings s = Placed(RECT{3, 2, 115, 197}, c.flags);
        s.dither = c.dither;
        s.errorSlot = &s1;
        ASSERT_EQ(RenderImage(s, kAll, nullptr, picture.source.get(), &once.rc, nullptr), nullptr);
        struct Abort {
            int calls = 0, answer = 1;
            static BOOL Proc(void* data)
            {
                auto* a = static_cast<Abort*>(data);
                ++a->calls;
                return a->answer == 1 ? 1 : (a->calls % 97 == 0 ? -1 : 0);
            }
        } abort;
        abort.answer = c.answer;
        pieces.rc.SetAbortCallback(&Abort::Proc, &abort);
        s.errorSlot = &s2;
        const int calls = DrawAll(s, kAll, picture.source.get(), &pieces.rc);
        EXPECT_GT(calls, c.answer == 1 ? 190 : 2);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(GetPixel(once.target.Hdc(), x, y), GetPixel(pieces.target.Hdc(), x, y)) << x << "," << y;
    }
}

// Smoothing an enlarged picture steps each device row from the last source row's values
// toward the next row's, by the vertical magnification: a picture of rows 0, 200 and 40
// enlarged four times gives 0 0 0 0, 50 100 150 200, 160 120 80 40 down every column, on
// colour and monochrome devices alike (where the greys are the dither's input).
TEST(ImageRendererSmoothing, EnlargedRowsStepTowardTheNextSourceRow)
{
    const int values[3] = {0, 200, 40};
    CMemoryImageSource picture(2, 3, 3, [&](int, int y, int) { return values[y]; });
    const int want[12] = {0, 0, 0, 0, 50, 100, 150, 200, 160, 120, 80, 40};
    for (WORD smoothing : {WORD(0), WORD(2)}) {
        Device d(8, 12, 24);
        d.rc.m_imageMode1 = smoothing;
        ASSERT_EQ(RenderImage(Placed(RECT{0, 0, 8, 12}), kAll, nullptr, &picture, &d.rc, nullptr), nullptr);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x) {
                const int v = smoothing ? want[y] : values[y / 4];
                ASSERT_EQ(d.target.Pixel(x, y), RGB(v, v, v)) << "smoothing " << smoothing << " at " << x << "," << y;
            }
    }
    // On a monochrome device the ramp shows as a growing share of white dots.
    Device mono(64, 96, 1);
    mono.rc.m_imageMode1 = 2;
    CMemoryImageSource ramp(8, 3, 1, [&](int, int y, int) { return values[y]; });
    ASSERT_EQ(RenderImage(Placed(RECT{0, 0, 64, 96}), kAll, nullptr, &ramp, &mono.rc, nullptr), nullptr);
    auto whites = [&](int y0) {
        int n = 0;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = 0; x < 64; ++x)
                n += GetPixel(mono.target.Hdc(), x, y) == RGB(255, 255, 255);
        return n;
    };
    EXPECT_EQ(whites(0), 0);
    EXPECT_LT(whites(32), whites(48));  // the first rows of the second source row, then its last
    EXPECT_GT(whites(64), whites(88));  // down again toward 40
}

// Through the dither the smoothed rows keep their levels: each group of device rows shows on
// average the grey its rows step through (0, then up toward 200, then down toward 40), with
// error diffusion as with ordered dither.
TEST(ImageRendererSmoothing, DitheredRampsKeepTheLevelsOfTheSteppedRows)
{
    struct Case {
        const char* name;
        int bits;
        int16_t dither;
        bool flipped;
    };
    const Case cases[] = {{"one bit ordered", 1, 0, false},
                          {"one bit diffused", 1, 1, false},
                          {"one bit diffused upward", 1, 1, true},
                          {"cube diffused", 8, 1, false},
                          {"cube diffused upward", 8, 1, true}};
    const int values[3] = {0, 200, 40};
    CMemoryImageSource ramp(8, 3, 1, [&](int, int y, int) { return values[y]; });
    // Device row y of the 96 (32 a source row) when stepping linearly toward the next value.
    auto level = [&](int y) {
        const int k = y / 32, step = y % 32 + 1;
        const int from = values[std::max(0, k - 1)], to = values[k];
        return from + (to - from) * step / 32.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device d(64, 96, c.bits);
        d.rc.m_imageMode1 = 2;
        PictureRenderSettings s = Placed(RECT{0, 0, 64, 96}, c.flipped ? PICTURE_FLIP_V : 0);
        s.dither = c.dither;
        std::unique_ptr<DiffusionState> errors;
        s.errorSlot = &errors;
        ASSERT_EQ(RenderImage(s, kAll, nullptr, &ramp, &d.rc, nullptr), nullptr);
        for (int y0 = 0; y0 < 96; y0 += 8) {
            double shown = 0, wanted = 0;
            for (int y = y0; y < y0 + 8; ++y) {
                // Flipped, device row y shows the picture's row 95 - y.
                wanted += 64 * level(c.flipped ? 95 - y : y);
                for (int x = 0; x < 64; ++x)
                    shown += GetRValue(GetPixel(d.target.Hdc(), x, y));
            }
            EXPECT_NEAR(shown / 512, wanted / 512, 10) << "rows " << y0 << " to " << y0 + 7;
        }
    }
}

TEST(ImageRendererResume, ARecordCoversWhatIsLeftAndNoResumeGivesTheStopRecord)
{
    CMemoryImageSource picture(20, 20, 3, [](int x, int y, int c) { return c ? x * 10 : y * 10; });
    Device d(100, 100, 24);
    d.rc.m_noOverlay = 0;
    struct Once {
        int calls = 0;
        static BOOL Proc(void* data) { return ++static_cast<Once*>(data)->calls == 10; }
    } once;
    d.rc.SetAbortCallback(&Once::Proc, &once);
    CRenderResult* r = RenderImage(Placed(RECT{0, 0, 100, 100}), kAll, nullptr, &picture, &d.rc, nullptr);
    auto* resume = dynamic_cast<CImageResume*>(r);
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->m_remaining.top, 10);  // ten rows sent
    EXPECT_NE(d.target.Pixel(50, 9), RGB(255, 255, 255));
    EXPECT_EQ(d.target.Pixel(50, 10), RGB(255, 255, 255));
    EXPECT_EQ(RenderImage(Placed(RECT{0, 0, 100, 100}), kAll, nullptr, &picture, &d.rc, r), nullptr);

    once.calls = 0;
    PictureRenderSettings s = Placed(RECT{0, 0, 100, 100});
    s.resumable = FALSE;
    r = RenderImage(s, kAll, nullptr, &picture, &d.rc, nullptr);
    ASSERT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(r->m_kind, RENDER_STOPPED);
}

// Sources that go wrong: the placeholder's error or the record's code, never a crash, and
// the rest of the page still draws.
TEST(ImageRendererBadInput, FailingSourcesCropsAndAnglesAnswerErrorsOrDrawUpright)
{
    Device d(64, 220, 24);
    d.rc.m_noOverlay = 0;  // screen bands of 80 rows
    CMemoryImageSource source(8, 8, 3, [](int x, int, int) { return x * 30; });
    source.m_fail_row = 7;
    CRenderResult* r = RenderImage(Placed(RECT{0, 0, 16, 200}), kAll, nullptr, &source, &d.rc, nullptr);
    ASSERT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(r->m_kind, RENDER_ERROR);
    EXPECT_NE(d.target.Pixel(4, 2), RGB(255, 255, 255));  // the bands sent before stay drawn
    EXPECT_EQ(d.target.Pixel(4, 190), RGB(255, 255, 255));

    struct Gone : CMemoryImageSource {
        using CMemoryImageSource::CMemoryImageSource;
        ERRORCODE ReadRow(int32_t, uint8_t*, int32_t, uint8_t*) override { return ERRORCODE_NotFound; }
    } gone(8, 8, 3, [](int, int, int) { return 0; });
    r = RenderImage(Placed(RECT{0, 0, 16, 16}), kAll, nullptr, &gone, &d.rc, nullptr);
    ASSERT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(static_cast<int16_t>(r->m_code), ERRORCODE_NoName);

    struct Broken : CMemoryImageSource {
        using CMemoryImageSource::CMemoryImageSource;
        ERRORCODE GetInfo(CImageInfo*) override { return ERRORCODE_TypeOutOfRange; }
    } broken(8, 8, 3, [](int, int, int) { return 0; });
    r = RenderImage(Placed(RECT{0, 0, 16, 16}), kAll, nullptr, &broken, &d.rc, nullptr);
    ASSERT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(static_cast<int16_t>(r->m_code), ERRORCODE_TypeOutOfRange);

    CMemoryImageSource good(8, 8, 3, [](int, int y, int) { return 100 + y; });
    // A zero-wide box keeps one device column; a box beyond the device's coordinates and an
    // update rectangle that misses are errors, and nothing is drawn.
    EXPECT_EQ(RenderImage(Placed(RECT{20, 20, 20, 40}), kAll, nullptr, &good, &d.rc, nullptr), nullptr);
    EXPECT_EQ(GetRValue(d.target.Pixel(20, 21)), 100);
    EXPECT_EQ(d.target.Pixel(21, 21), RGB(255, 255, 255));
    r = RenderImage(Placed(RECT{0, 0, 40000, 40000}), kAll, nullptr, &good, &d.rc, nullptr);
    EXPECT_TRUE(IsRenderErrorRecord(r));
    r = RenderImage(Placed(RECT{20, 20, 40, 40}), RECT{0, 0, 5, 5}, nullptr, &good, &d.rc, nullptr);
    EXPECT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(d.target.Pixel(30, 30), RGB(255, 255, 255));
    // NaN, infinite, whole-turn and far angles (beyond what a turn can be told from) draw upright.
    for (double angle :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 8 * M_PI, -1e300, 1e12}) {
        Device e(64, 64, 24);
        EXPECT_EQ(RenderImage(Placed(RECT{20, 20, 40, 40}, 0, angle), kAll, nullptr, &good, &e.rc, nullptr), nullptr)
            << angle;
        EXPECT_EQ(GetRValue(e.target.Pixel(21, 21)), 100) << angle;
    }
}

// ---- image caches ----

struct CacheFixture : testing::Test {
    ObjectDocument doc;
    Device d{120, 100, 24};
    CTestDirectory temp{"orv-imagecache"};
    std::unique_ptr<CFillObject> object;
    CMaskedSource masked{24, 24};
    CImageCache* cache = nullptr;

    void SetUp() override
    {
        setenv("TMPDIR", temp.Path().c_str(), 1);
        InstallImageCaches();
        object.reset(doc.Make<CFillObject>(OBJECT_FILL));
        object->SetRect(10, 10, 58, 58);
    }
    void TearDown() override
    {
        object.reset();
        SetImageCacheFactory(nullptr);
        unsetenv("TMPDIR");
    }
    // Builds the cache by one drawing of the picture with caching asked for; with no memory
    // to spare while it draws, the mask goes to the cache's file.
    void Build(bool memoryShort = false)
    {
        ASSERT_EQ(object->BuildImageCache(nullptr, &d.rc), 0);
        cache = dynamic_cast<CImageCache*>(object->m_pImageCache);
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(cache->IsOpen());
        PictureRenderSettings s = Placed(object->GetBounds());
        s.cache = cache;
        s.fillCache = TRUE;
        {
            std::unique_ptr<ScopedFailure> noMemory(memoryShort ? new ScopedFailure("globalalloc") : nullptr);
            ASSERT_EQ(RenderImage(s, kAll, nullptr, &masked, &d.rc, nullptr), nullptr);
        }
        // Still being built: every click hits.
        EXPECT_EQ(cache->HitTest(object.get(), POINT{11, 11}, &d.rc), TRUE);
        ASSERT_EQ(object->UpdateImageCache(), 0);
        EXPECT_TRUE(object->HasImageCache());
    }
};

// The mask in memory, or in the cache's file when no memory could be had for it.
class CachedMask : public CacheFixture, public testing::WithParamInterface<bool> {};

TEST_P(CachedMask, BuiltClosedDrawnTwiceMovedAndHitTested)
{
    const bool inFile = GetParam();
    Build(inFile);
    Device again(120, 100, 24);
    again.target.DC().PatBlt(0, 10, 120, 8, BLACKNESS);
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_EQ(object->DrawFromCache(RECT{0, 0, 200, 200}, &again.rc), nullptr) << pass;
    for (int y = 18; y < 58; ++y)
        for (int x = 10; x < 58; ++x)
            ASSERT_EQ(again.target.Pixel(x, y), d.target.Pixel(x, y)) << x << "," << y;
    // The transparent corner keeps the bar; the disc covers it.
    EXPECT_EQ(again.target.Pixel(11, 12), RGB(0, 0, 0));
    EXPECT_EQ(again.target.Pixel(34, 14), d.target.Pixel(34, 14));
    EXPECT_NE(again.target.Pixel(34, 14), RGB(0, 0, 0));
    // The disc hits; the corners miss, unless the mask is not in memory (then every click on
    // the object hits).
    EXPECT_TRUE(object->HitTestContent(POINT{34, 34}, &d.rc));
    EXPECT_EQ(object->HitTestContent(POINT{11, 11}, &d.rc), inFile);
    EXPECT_EQ(object->HitTestContent(POINT{56, 12}, &d.rc), inFile);

    // Moved, it draws at the new place; resized by one unit it does not serve.
    object->SetRect(40, 40, 88, 88);
    Device moved(120, 100, 24);
    ASSERT_EQ(object->DrawFromCache(RECT{0, 0, 200, 200}, &moved.rc), nullptr);
    EXPECT_EQ(moved.target.Pixel(64, 64), d.target.Pixel(34, 34));
    EXPECT_EQ(moved.target.Pixel(41, 41), RGB(255, 255, 255));
    EXPECT_EQ(object->HitTestContent(POINT{41, 41}, &d.rc), inFile);
    object->SetRect(40, 40, 89, 88);
    CRenderResult* r = object->DrawFromCache(RECT{0, 0, 200, 200}, &moved.rc);
    ASSERT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(static_cast<int16_t>(r->m_code), ERRORCODE_OutOfRange);
}

INSTANTIATE_TEST_SUITE_P(Masks, CachedMask, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "InTheFile" : "InMemory"; });

TEST_F(CacheFixture, ScaleLimitsAndADiskTooShort)
{
    Build();
    // Twice the size on a zoomed context: refused with MaxScaleUp 1, drawn with 2.
    Device zoomed(200, 200, 24);
    zoomed.rc.m_resolutionX = zoomed.rc.m_resolutionY = 3600;
    CRenderResult* r = object->DrawFromCache(RECT{0, 0, 200, 200}, &zoomed.rc);
    ASSERT_TRUE(IsRenderErrorRecord(r));
    EXPECT_EQ(static_cast<int16_t>(r->m_code), ERRORCODE_OutOfRange);
    SetImageCacheLimits(ImageCacheLimits{300, 2, 1});
    EXPECT_EQ(object->DrawFromCache(RECT{0, 0, 200, 200}, &zoomed.rc), nullptr);
    EXPECT_EQ(zoomed.target.Pixel(68, 68), d.target.Pixel(34, 34));

    // More free space asked for than any disk has: no cache is left behind.
    SetImageCacheLimits(ImageCacheLimits{std::numeric_limits<int32_t>::max(), 1, 1});
    EXPECT_EQ(object->BuildImageCache(nullptr, &d.rc), ERRORCODE_Full);
    EXPECT_EQ(object->m_pImageCache, nullptr);
    SetImageCacheLimits(ImageCacheLimits{});
}

TEST_F(CacheFixture, AnIncompleteCacheIsNotValidAndBitmapsOfTheWrongSizeAreRefused)
{
    ASSERT_EQ(object->BuildImageCache(nullptr, &d.rc), 0);
    cache = dynamic_cast<CImageCache*>(object->m_pImageCache);
    ASSERT_NE(cache, nullptr);
    // Half the picture drawn into it.
    PictureRenderSettings s = Placed(object->GetBounds());
    s.cache = cache;
    s.fillCache = TRUE;
    EXPECT_EQ(RenderImage(s, RECT{0, 0, 200, 30}, nullptr, &masked, &d.rc, nullptr), nullptr);
    EXPECT_NE(object->UpdateImageCache(), 0);
    EXPECT_FALSE(object->HasImageCache());
    CRenderResult* r = object->DrawFromCache(RECT{0, 0, 200, 200}, &d.rc);
    EXPECT_TRUE(IsRenderErrorRecord(r));

    ASSERT_EQ(object->BuildImageCache(nullptr, &d.rc), 0);
    cache = dynamic_cast<CImageCache*>(object->m_pImageCache);
    HBITMAP small = CreateBitmap(4, 4, 1, 24, nullptr);
    EXPECT_EQ(cache->StoreBitmap(small, HBITMAP{}, FALSE), ERRORCODE_Unexpected);
    EXPECT_EQ(cache->StoreBitmap(HBITMAP{}, HBITMAP{}, FALSE), ERRORCODE_Unexpected);
    DeleteObject(small);
}

}  // namespace
