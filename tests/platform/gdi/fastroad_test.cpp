// The fast roads of filling and stretching give the pixels of the general ones.
#include "platform/gdi/testswitches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "tests/platform/gdi/canvas.h"

namespace {

// Solid fills of every short length at every phase of a 24-bit row touch their own
// pixels and no others.
TEST(FastRoads, SolidSpansOfEveryLengthAndPhase)
{
    const COLORREF ink = RGB(1, 2, 3);
    HBRUSH brush = CreateSolidBrush(ink);
    for (int x = 0; x < 8; ++x)
        for (int n = 0; n <= 40; ++n) {
            Canvas c(52, 1);
            SelectObject(c.dc(), brush);
            PatBlt(c.dc(), x, 0, n, 1, PATCOPY);
            for (int px = 0; px < 52; ++px)
                ASSERT_EQ(c.at(px, 0), px >= x && px < x + n ? ink : RGB(255, 255, 255))
                    << "span " << x << "+" << n << " at " << px;
            SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
        }
    DeleteObject(brush);
}

// Solid spans at every depth, from every starting pixel (every bit of a byte, every byte of
// a 32-byte word) and of lengths short and long, set exactly their own pixels over a random
// background: end bytes keep their other pixels, and the words between hold the pixel.
TEST(FastRoads, SolidSpansAtEveryDepthTouchOnlyTheirPixels)
{
    struct Depth {
        int bpp;
        COLORREF colour;
        uint32_t pixel;  // its value in the depth's colour table (24 bits: the colour itself)
    } depths[] = {
        {1, RGB(255, 255, 255), 1}, {4, RGB(255, 0, 0), 9}, {8, RGB(255, 0, 0), 15}, {24, RGB(1, 2, 3), RGB(1, 2, 3)}};
    const int width = 240;
    std::mt19937 rng(5);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    for (int n : {63, 64, 65, 100, 131, 190})
        lengths.push_back(n);
    // 24-bit spans take 32-byte stores where the processor has them, 16-byte ones elsewhere.
    for (bool wide : {true, false}) {
        for (const Depth& d : depths) {
            if (!wide && d.bpp != 24)
                continue;
            gdi::test_switches::WideSpanStores(wide);
            const int stride = (width * d.bpp + 15) / 16 * 2;
            HBRUSH brush = CreateSolidBrush(d.colour);
            for (int x0 = 0; x0 < 34; ++x0)
                for (int n : lengths) {
                    std::vector<uint8_t> bits(static_cast<size_t>(stride));
                    for (uint8_t& b : bits)
                        b = static_cast<uint8_t>(rng());
                    HBITMAP bitmap = CreateBitmap(width, 1, 1, static_cast<UINT>(d.bpp), bits.data());
                    HDC dc = CreateCompatibleDC(HDC());
                    HGDIOBJ oldBitmap = SelectObject(dc, bitmap), oldBrush = SelectObject(dc, brush);
                    PatBlt(dc, x0, 0, n, 1, PATCOPY);
                    SelectObject(dc, oldBrush);
                    SelectObject(dc, oldBitmap);
                    DeleteDC(dc);
                    std::vector<uint8_t> got(bits.size());
                    GetBitmapBits(bitmap, static_cast<LONG>(got.size()), got.data());
                    DeleteObject(bitmap);
                    // The model: pixel by pixel, packed most significant first; 24 bits as blue, green, red.
                    std::vector<uint8_t> want = bits;
                    for (int x = x0; x < x0 + n; ++x) {
                        if (d.bpp == 24) {
                            want[static_cast<size_t>(3 * x)] = GetBValue(d.pixel);
                            want[static_cast<size_t>(3 * x + 1)] = GetGValue(d.pixel);
                            want[static_cast<size_t>(3 * x + 2)] = GetRValue(d.pixel);
                            continue;
                        }
                        const int bit = x * d.bpp, shift = 8 - d.bpp - bit % 8;
                        uint8_t& b = want[static_cast<size_t>(bit / 8)];
                        const uint8_t mask = static_cast<uint8_t>(((1 << d.bpp) - 1) << shift);
                        b = static_cast<uint8_t>((b & ~mask) | ((d.pixel << shift) & mask));
                    }
                    if (got != want)
                        gdi::test_switches::WideSpanStores(true);
                    ASSERT_EQ(got, want) << d.bpp << " bits, span " << x0 << "+" << n
                                         << (wide ? "" : ", narrow stores");
                }
            DeleteObject(brush);
        }
    }
    gdi::test_switches::WideSpanStores(true);
}

// A straight stretch between two 24-bit or two 8-bit bitmaps takes the fast road, and so
// does one from an 8-bit bitmap into a 24-bit one, through its colour table; with that road
// off it takes the general road. With colours of the 8-bit table all must give the same
// pixels over the same background, under a clip of many spans, mirrored, enlarged and
// reduced, with source rectangles running off the source.
TEST(FastRoads, StretchedCopiesMatchTheGeneralRoad)
{
    // Rows of 13 pixels end in a byte of padding; rows of 12 end where the next row begins,
    // and the last row where the bitmap ends, so that a read past a row shows.
    for (const int sw : {13, 12}) {
        const int sh = 9, dw = 31, dh = 23;
        Canvas src8(sw, sh, 8), src24(sw, sh);
        std::mt19937 rng(7);
        const COLORREF table[] = {RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),     RGB(0, 0, 255),
                                  RGB(255, 255, 0), RGB(0, 255, 255), RGB(192, 192, 192), RGB(255, 0, 255)};
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                COLORREF c = table[rng() % 8];
                SetPixel(src8.dc(), x, y, c);
                SetPixel(src24.dc(), x, y, c);
            }
        ASSERT_EQ(src8.at(3, 4), src24.at(3, 4));
        struct Case {
            int mode;
            int x, y, w, h, sx, sy, sWidth, sHeight;
        } cases[] = {
            {COLORONCOLOR, 0, 0, dw, dh, 0, 0, sw, sh},            // enlarged
            {COLORONCOLOR, 2, 1, 7, 5, 0, 0, sw, sh},              // reduced
            {COLORONCOLOR, dw - 1, 0, -dw, dh, 0, 0, sw, sh},      // mirrored left to right
            {COLORONCOLOR, 0, dh - 1, dw, -dh, 0, 0, sw, sh},      // upside down
            {COLORONCOLOR, 1, 2, 25, 19, sw - 1, 0, -sw, sh},      // mirrored source
            {COLORONCOLOR, 0, 0, dw, dh, -4, -3, sw + 6, sh + 5},  // off every side of the source
            {BLACKONWHITE, 3, 3, 26, 18, 2, 1, 9, 7},              // enlarged in the default mode
            {COLORONCOLOR, 0, 0, sw, sh, 0, 0, sw, sh},            // one to one
            {COLORONCOLOR, 4, 6, 24, sh, 0, 0, sw, sh},            // wider, the source's last pixel inside spans
        };
        for (const Case& k : cases) {
            Canvas general(dw, dh), fast(dw, dh), fast8(dw, dh, 8), tabled(dw, dh);
            for (const Canvas* c : {&general, &fast, &fast8, &tabled}) {
                HRGN clip = CreateEllipticRgn(2, 1, dw - 1, dh - 2);
                HRGN hole = CreateRectRgn(12, 8, 17, 12);
                CombineRgn(clip, clip, hole, RGN_DIFF);
                SelectClipRgn(c->dc(), clip);
                DeleteObject(clip);
                DeleteObject(hole);
                SetStretchBltMode(c->dc(), k.mode);
                // A background that differs from row to row shows pixels the stretch must leave.
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x)
                        SetPixel(c->dc(), x, y, table[(x + 3 * y) % 8]);
            }
            gdi::test_switches::TableCopyRoad(false);
            StretchBlt(general.dc(), k.x, k.y, k.w, k.h, src8.dc(), k.sx, k.sy, k.sWidth, k.sHeight, SRCCOPY);
            gdi::test_switches::TableCopyRoad(true);
            StretchBlt(tabled.dc(), k.x, k.y, k.w, k.h, src8.dc(), k.sx, k.sy, k.sWidth, k.sHeight, SRCCOPY);
            StretchBlt(fast.dc(), k.x, k.y, k.w, k.h, src24.dc(), k.sx, k.sy, k.sWidth, k.sHeight, SRCCOPY);
            StretchBlt(fast8.dc(), k.x, k.y, k.w, k.h, src8.dc(), k.sx, k.sy, k.sWidth, k.sHeight, SRCCOPY);
            int changed = 0;
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    COLORREF want = general.at(x, y);
                    changed += want != table[(x + 3 * y) % 8];
                    ASSERT_EQ(fast.at(x, y), want) << "24-bit, width " << sw << ", case " << (&k - cases) << " at " << x << "," << y;
                    ASSERT_EQ(fast8.at(x, y), want) << "8-bit, case " << (&k - cases) << " at " << x << "," << y;
                    ASSERT_EQ(tabled.at(x, y), want) << "8-bit into 24-bit, case " << (&k - cases) << " at " << x << "," << y;
                }
            EXPECT_GT(changed, 20) << "case " << (&k - cases);
        }

    }
}

// Every operation of a source on the destination without a brush (the inverting and masking
// passes of transparent pictures), between two 8-bit or two 24-bit bitmaps one to one, gives
// the pixels of the general road: over a random background, under a clip of many spans, from
// source rectangles inside the source and running off it.
TEST(FastRoads, SourceOperationsWithoutABrushMatchThePixelRoad)
{
    const int sw = 29, sh = 13, dw = 37, dh = 21;
    std::mt19937 rng(13);
    struct Case {
        int x, y, w, h, sx, sy;
    } cases[] = {{0, 0, sw, sh, 0, 0}, {5, 3, 20, 9, 4, 2}, {-3, 2, sw + 8, sh + 4, -2, -3}, {10, 6, 27, 15, 0, 0}};
    for (int bpp : {8, 24}) {
        Canvas source(sw, sh, bpp);
        const size_t sourceBytes = static_cast<size_t>((sw * bpp + 15) / 16 * 2 * sh);
        std::vector<uint8_t> sourceBits(sourceBytes);
        for (uint8_t& b : sourceBits)
            b = static_cast<uint8_t>(rng());
        SetBitmapBits(source.bitmap(), static_cast<DWORD>(sourceBytes), sourceBits.data());
        const size_t n = static_cast<size_t>((dw * bpp + 15) / 16 * 2 * dh);
        std::vector<uint8_t> background(n);
        for (uint8_t& b : background)
            b = static_cast<uint8_t>(rng());
        // The operations of source and destination alone: the same for either brush bit.
        for (unsigned table = 0; table < 16; ++table) {
            const unsigned idx = table | (table << 4);
            if (((idx >> 2) & 0x33) == (idx & 0x33))
                continue;  // it does not read the source
            for (const Case& k : cases) {
                std::vector<uint8_t> pictures[2];
                for (int road = 0; road < 2; ++road) {
                    Canvas c(dw, dh, bpp);
                    SetBitmapBits(c.bitmap(), static_cast<DWORD>(n), background.data());
                    HRGN clip = CreateEllipticRgn(-2, 1, dw + 3, dh - 1);
                    HRGN hole = CreateRectRgn(15, 8, 19, 12);
                    CombineRgn(clip, clip, hole, RGN_DIFF);
                    SelectClipRgn(c.dc(), clip);
                    DeleteObject(clip);
                    DeleteObject(hole);
                    gdi::test_switches::SourceRopRoad(road == 1);
                    BitBlt(c.dc(), k.x, k.y, k.w, k.h, source.dc(), k.sx, k.sy, static_cast<DWORD>(idx) << 16);
                    gdi::test_switches::SourceRopRoad(true);
                    pictures[road].resize(n);
                    ASSERT_EQ(GetBitmapBits(c.bitmap(), static_cast<LONG>(n), pictures[road].data()),
                              static_cast<LONG>(n));
                }
                const std::string what = std::to_string(bpp) + "-bit, operation " + std::to_string(idx) + ", case " +
                                         std::to_string(&k - cases);
                EXPECT_NE(pictures[0], background) << what;
                EXPECT_EQ(pictures[0], pictures[1]) << what;
            }
        }
    }
}

// A packed 8-bit DIB (negative height: top-down) with room for 256 colours, all zero.
std::vector<uint8_t> EightBitDib(int w, int h)
{
    const int rows = h < 0 ? -h : h;
    std::vector<uint8_t> dib(40 + 1024 + static_cast<size_t>((w + 3) / 4 * 4 * rows));
    BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 8;
    std::memcpy(dib.data(), &hd, 40);
    return dib;
}

// An 8-bit DIB of a colour table of its own (a picture's band) copied into 8-bit and 24-bit
// bitmaps through the table gives the bytes of the pixel-by-pixel road: every colour is
// matched to the bitmap's nearest entry once, enlarged, reduced, mirrored and one to one.
TEST(FastRoads, TableCopiesOfDibsMatchThePixelRoad)
{
    const int sw = 37, sh = 11, dw = 45, dh = 29;
    std::vector<uint8_t> dib = EightBitDib(sw, sh);
    std::mt19937 rng(11);
    for (size_t i = 40; i < dib.size(); ++i)
        dib[i] = static_cast<uint8_t>(rng());
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    struct Case {
        int x, y, w, h, sx, sy, sWidth, sHeight;
    } cases[] = {
        {0, 0, sw, sh, 0, 0, sw, sh},          {3, 2, dw - 5, dh - 3, 0, 0, sw, sh},
        {1, 1, 17, 6, 0, 0, sw, sh},           {dw - 2, 1, -30, 20, 2, 1, sw - 4, sh - 2},
        {0, 0, dw, dh, -3, -2, sw + 5, sh + 4},
    };
    for (int bpp : {8, 24})
        for (const Case& k : cases) {
            const size_t n = static_cast<size_t>((dw * bpp + 15) / 16 * 2 * dh);
            std::vector<uint8_t> background(n), pictures[2];
            for (uint8_t& b : background)
                b = static_cast<uint8_t>(rng());
            for (int road = 0; road < 2; ++road) {
                Canvas c(dw, dh, bpp);
                SetBitmapBits(c.bitmap(), static_cast<DWORD>(n), background.data());
                HRGN clip = CreateEllipticRgn(-2, 1, dw + 3, dh - 1);
                SelectClipRgn(c.dc(), clip);
                DeleteObject(clip);
                SetStretchBltMode(c.dc(), COLORONCOLOR);
                gdi::test_switches::TableCopyRoad(road == 1);
                StretchDIBits(c.dc(), k.x, k.y, k.w, k.h, k.sx, k.sy, k.sWidth, k.sHeight, dib.data() + 40 + 1024, info,
                              DIB_RGB_COLORS, SRCCOPY);
                gdi::test_switches::TableCopyRoad(true);
                pictures[road].resize(n);
                ASSERT_EQ(GetBitmapBits(c.bitmap(), static_cast<LONG>(n), pictures[road].data()), static_cast<LONG>(n));
            }
            const std::string what = std::to_string(bpp) + "-bit, case " + std::to_string(&k - cases);
            EXPECT_NE(pictures[0], background) << what;
            EXPECT_EQ(pictures[0], pictures[1]) << what;
        }
}

// Blits one after another from DIBs of one size and different colour tables each show
// their own table's colours: no conversion table of an earlier blit is taken for a later one.
TEST(FastRoads, EachDibIsConvertedThroughItsOwnColourTable)
{
    const int w = 16, h = 4;
    std::vector<uint8_t> dib = EightBitDib(w, -h);
    for (int i = 0; i < w * h; ++i)
        dib[40 + 1024 + static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    Canvas page(w, h), grey(w, h, 8);
    for (int table = 0; table < 3; ++table) {
        for (int i = 0; i < 256; ++i) {
            uint8_t* q = dib.data() + 40 + 4 * i;
            q[0] = static_cast<uint8_t>(i * (table + 1)), q[1] = static_cast<uint8_t>(255 - i), q[2] = static_cast<uint8_t>(table * 60);
        }
        for (int flip = 0; flip < 2; ++flip) {
            // Into the 8-bit bitmap and the 24-bit one, in turn, with one table.
            HDC dc = flip ? grey.dc() : page.dc();
            StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, dib.data() + 40 + 1024, info, DIB_RGB_COLORS, SRCCOPY);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* q = dib.data() + 40 + 4 * dib[40 + 1024 + static_cast<size_t>(y * w + x)];
                ASSERT_EQ(page.at(x, y), RGB(q[2], q[1], q[0])) << "table " << table << " at " << x << "," << y;
            }
    }
}

// Polygons are made only inside the clip's bounds and painted without cutting again
// when the clip holds them: the pixels are those of the whole polygon's region filled
// under the same clip, with and without a clip of many spans.
TEST(FastRoads, PolygonsCutToTheClipMatchTheirWholeRegions)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-30, 70), corners(3, 7);
    HBRUSH ink = CreateSolidBrush(RGB(9, 8, 7));
    for (int round = 0; round < 40; ++round) {
        std::vector<POINT> pts(static_cast<size_t>(corners(rng)));
        for (POINT& p : pts)
            p = POINT{coord(rng), coord(rng)};
        bool clipped = round % 2 == 1;
        Canvas drawn(40, 40), filled(40, 40);
        for (const Canvas* c : {&drawn, &filled}) {
            SetPolyFillMode(c->dc(), round % 4 < 2 ? ALTERNATE : WINDING);
            if (!clipped)
                continue;
            HRGN clip = CreateEllipticRgn(3, -5, 37, 33);
            SelectClipRgn(c->dc(), clip);
            DeleteObject(clip);
        }
        SelectObject(drawn.dc(), ink);
        SelectObject(drawn.dc(), GetStockObject(NULL_PEN));
        Polygon(drawn.dc(), pts.data(), static_cast<int>(pts.size()));
        HRGN whole = CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), round % 4 < 2 ? ALTERNATE : WINDING);
        FillRgn(filled.dc(), whole, ink);
        DeleteObject(whole);
        ASSERT_EQ(drawn.rows(0, 0, 40, 40, RGB(9, 8, 7)), filled.rows(0, 0, 40, 40, RGB(9, 8, 7))) << "round " << round;
        SelectObject(drawn.dc(), GetStockObject(WHITE_BRUSH));
    }
    DeleteObject(ink);
}

}  // namespace

namespace {

std::vector<uint8_t> Bits(const Canvas& c, size_t n)
{
    std::vector<uint8_t> v(n);
    GetBitmapBits(c.bitmap(), static_cast<LONG>(n), v.data());
    return v;
}

// Rectangles, ellipses, rounded rectangles and polygons painted row by row straight onto
// the surface give the pixels of the region road: pens of widths 0 to 6 (null, solid,
// inside-frame, styled), solid, null and hatched brushes, boxes given either way round,
// corners larger than the box, shapes cut by the clip, at every depth.
TEST(FastRoads, ShapesPaintedByRowsMatchTheirRegions)
{
    std::mt19937 rng(11);
    auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int bpp : {1, 4, 8, 24}) {
        const int w = 90, h = 70;
        const size_t bytes = static_cast<size_t>((w * bpp + 15) / 16 * 2 * h);
        for (int round = 0; round < 300; ++round) {
            int kind = coord(0, 3), width = coord(0, 6), style = coord(0, 3), fill = coord(0, 2);
            int l = coord(-20, 100), t = coord(-20, 80), r = coord(-20, 100), b = coord(-20, 80);
            int ew = coord(-10, 60), eh = coord(-10, 60);
            POINT last{coord(-20, 100), coord(-20, 80)};
            bool clipped = coord(0, 1) == 1;
            std::vector<uint8_t> pictures[2];
            for (bool direct : {false, true}) {
                gdi::test_switches::DirectRows(direct);
                Canvas c(w, h, bpp);
                if (clipped) {
                    HRGN clip = CreateRectRgn(7, 5, 71, 60);
                    SelectClipRgn(c.dc(), clip);
                    DeleteObject(clip);
                }
                static const int kStyles[] = {PS_SOLID, PS_INSIDEFRAME, PS_DOT, PS_NULL};
                HPEN pen = CreatePen(kStyles[style], width, RGB(200, 40, 10));
                HBRUSH brush = fill == 0   ? CreateSolidBrush(RGB(10, 90, 250))
                               : fill == 1 ? HBRUSH(GetStockObject(NULL_BRUSH).value)
                                           : CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
                HGDIOBJ oldPen = SelectObject(c.dc(), pen), oldBrush = SelectObject(c.dc(), brush);
                switch (kind) {
                case 0: Rectangle(c.dc(), l, t, r, b); break;
                case 1: Ellipse(c.dc(), l, t, r, b); break;
                case 2: RoundRect(c.dc(), l, t, r, b, ew, eh); break;
                default: {
                    POINT pts[4] = {{l, t}, {r, b}, {l, b}, last};
                    Polygon(c.dc(), pts, 4);
                }
                }
                SelectObject(c.dc(), oldPen);
                SelectObject(c.dc(), oldBrush);
                DeleteObject(pen);
                if (fill != 1)
                    DeleteObject(brush);
                pictures[direct] = Bits(c, bytes);
            }
            gdi::test_switches::DirectRows(true);
            ASSERT_EQ(pictures[1], pictures[0]) << bpp << " bits, shape " << kind << " pen " << width << "/" << style
                                                << " brush " << fill << " box " << l << "," << t << "-" << r << "," << b
                                                << " corners " << ew << "x" << eh << (clipped ? " clipped" : "");
        }
    }
}

}  // namespace
