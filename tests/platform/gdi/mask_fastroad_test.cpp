// Blits of one-bit sources (glyph masks) by source bytes give the pixels of the
// pixel-by-pixel road: random masks at random places and clips, onto every depth, under the
// codes the character drawing uses and random ones, with solid, hatched, patterned and null
// brushes, from monochrome bitmaps and one-bit DIBs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/testswitches.h"
#include "tests/platform/gdi/canvas.h"

namespace {

size_t BitmapBytes(int w, int h, int bpp) { return static_cast<size_t>((w * bpp + 15) / 16 * 2 * h); }

std::vector<uint8_t> BitsOf(HBITMAP b, size_t n)
{
    std::vector<uint8_t> v(n);
    EXPECT_EQ(GetBitmapBits(b, static_cast<LONG>(n), v.data()), static_cast<LONG>(n));
    return v;
}

struct PixelRoadOnly {
    PixelRoadOnly() { gdi::test_switches::MaskBlitRoad(false); }
    ~PixelRoadOnly() { gdi::test_switches::MaskBlitRoad(true); }
    PixelRoadOnly(const PixelRoadOnly&) = delete;
    PixelRoadOnly& operator=(const PixelRoadOnly&) = delete;
};

// One random blit: where the mask lands, the part of it taken, the clip, the colours.
struct Case {
    int bpp;
    DWORD rop;
    int brush;  // 0 solid, 1 transparent hatch, 2 colour pattern, 3 null
    bool dibSource;
    int maskW, maskH;
    int sx, sy, sw, sh;  // part of the mask (may reach past it)
    int dx, dy;
    int dw, dh;  // negative: mirrored (the general road's business, here only to check it is left to it)
    bool clip;
    COLORREF text, back, srcText, srcBack;
    int orgX, orgY;

    std::string Name() const
    {
        char s[200];
        std::snprintf(s, sizeof s, "%d-bit, rop %06lX, brush %d, %s %dx%d from %d,%d %dx%d to %d,%d %dx%d%s", bpp,
                      static_cast<unsigned long>(rop), brush, dibSource ? "DIB" : "bitmap", maskW, maskH, sx, sy, sw,
                      sh, dx, dy, dw, dh, clip ? ", clipped" : "");
        return s;
    }
};

HBRUSH MakeBrush(int kind)
{
    switch (kind) {
    case 0: return CreateSolidBrush(RGB(30, 140, 220));
    case 1: return CreateHatchBrush(HS_DIAGCROSS, RGB(200, 20, 60));
    case 2: {
        Canvas colour(6, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                SetPixel(colour.dc(), x, y, RGB(45 * x, 60 * y, (x * y * 37) & 0xFF));
        return CreatePatternBrush(colour.bitmap());
    }
    default: return HBRUSH();
    }
}

// Draws the case on a canvas over a background and answers its bits.
std::vector<uint8_t> Draw(const Case& c, const std::vector<uint8_t>& background, const std::vector<uint8_t>& mask)
{
    const int w = 53, h = 31;
    const size_t n = BitmapBytes(w, h, c.bpp);
    Canvas target(w, h, c.bpp);
    SetBitmapBits(target.bitmap(), static_cast<DWORD>(n), background.data());
    HDC dc = target.dc();
    SetTextColor(dc, c.text);
    SetBkColor(dc, c.back);
    SetBrushOrg(dc, c.orgX, c.orgY);
    SetBkMode(dc, c.brush == 1 ? TRANSPARENT : OPAQUE);
    HBRUSH brush = MakeBrush(c.brush);
    SelectObject(dc, brush ? HGDIOBJ(brush) : GetStockObject(NULL_BRUSH));
    if (c.clip) {
        HRGN clip = CreateEllipticRgn(-4, 2, w - 3, h + 5);
        for (int x = 2; x < w; x += 7) {
            HRGN stripe = CreateRectRgn(x, 0, x + 1 + x % 3, h);
            CombineRgn(clip, clip, stripe, RGN_XOR);
            DeleteObject(stripe);
        }
        SelectClipRgn(dc, clip);
        DeleteObject(clip);
    }
    // The mask's rows are whole 16-bit words.
    const int rowBytes = (c.maskW + 15) / 16 * 2;
    if (c.dibSource) {
        // A top-down one-bit DIB with a colour table of its own.
        const int dibRow = (c.maskW + 31) / 32 * 4;
        std::vector<uint8_t> dib(40 + 8 + static_cast<size_t>(dibRow * c.maskH));
        BITMAPINFOHEADER hd{};
        hd.biSize = 40;
        hd.biWidth = c.maskW;
        hd.biHeight = -c.maskH;
        hd.biPlanes = 1;
        hd.biBitCount = 1;
        std::memcpy(dib.data(), &hd, 40);
        const uint8_t colours[8] = {GetBValue(c.srcText), GetGValue(c.srcText), GetRValue(c.srcText), 0,
                                    GetBValue(c.srcBack), GetGValue(c.srcBack), GetRValue(c.srcBack), 0};
        std::memcpy(dib.data() + 40, colours, 8);
        for (int y = 0; y < c.maskH; ++y)
            std::memcpy(dib.data() + 48 + static_cast<size_t>(y * dibRow), mask.data() + static_cast<size_t>(y * rowBytes),
                        static_cast<size_t>(rowBytes));
        StretchDIBits(dc, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, dib.data() + 48,
                      reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, c.rop);
    } else {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP source = CreateBitmap(c.maskW, c.maskH, 1, 1, mask.data());
        EXPECT_TRUE(source) << c.Name();
        HGDIOBJ old = SelectObject(memory, source);
        SetTextColor(memory, c.srcText);
        SetBkColor(memory, c.srcBack);
        StretchBlt(dc, c.dx, c.dy, c.dw, c.dh, memory, c.sx, c.sy, c.sw, c.sh, c.rop);
        SelectObject(memory, old);
        DeleteObject(source);
        DeleteDC(memory);
    }
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    if (brush)
        DeleteObject(brush);
    return BitsOf(target.bitmap(), n);
}

TEST(MaskRoad, MatchesThePixelRoadOverDepthsCodesAlignmentsAndClips)
{
    // Source OR destination, destination AND NOT source, the brush where the mask is set,
    // and the steps of the no-overlay road; then the ordinary copies and a few more.
    const DWORD kCodes[] = {0xEE0086, 0x220326, 0xE20746, SRCAND, SRCCOPY, SRCPAINT, SRCINVERT, NOTSRCCOPY,
                            MERGECOPY, 0xB8074A, 0x6A01E9};
    std::mt19937 rng(20261227);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto colour = [&] { return RGB(pick(0, 255), pick(0, 255), pick(0, 255)); };
    int drawn = 0;
    for (int bpp : {1, 4, 8, 24})
        for (int round = 0; round < 160; ++round) {
            Case c;
            c.bpp = bpp;
            c.rop = round < 2 * static_cast<int>(std::size(kCodes))
                        ? kCodes[static_cast<size_t>(round) % std::size(kCodes)]
                        : (static_cast<DWORD>(pick(0, 255)) << 16) | 0x0046;
            c.brush = pick(0, 3);
            c.dibSource = round % 3 == 2;
            c.maskW = pick(1, 40);
            c.maskH = pick(1, 20);
            c.sx = pick(-3, c.maskW / 2);
            c.sy = pick(-2, c.maskH / 2);
            c.sw = pick(1, c.maskW + 4);
            c.sh = pick(1, c.maskH + 3);
            c.dx = pick(-6, 50);
            c.dy = pick(-4, 28);
            c.dw = c.sw;
            c.dh = c.sh;
            if (round % 17 == 16)
                c.dw = -c.dw;  // mirrored
            c.clip = round % 4 == 1;
            c.text = colour(), c.back = colour(), c.srcText = colour(), c.srcBack = colour();
            if (round % 2 == 0)
                c.text = RGB(0, 0, 0), c.back = RGB(255, 255, 255);  // the glyph road's own colours
            c.orgX = pick(-9, 9), c.orgY = pick(-9, 9);
            const int rowBytes = (c.maskW + 15) / 16 * 2;
            std::vector<uint8_t> mask(static_cast<size_t>(rowBytes * c.maskH));
            for (uint8_t& b : mask) {
                // Glyph-like: runs of empty and full bytes between mixed ones.
                const int kind = pick(0, 3);
                b = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(pick(0, 255));
            }
            std::vector<uint8_t> background(BitmapBytes(53, 31, bpp));
            for (uint8_t& b : background)
                b = static_cast<uint8_t>(pick(0, 255));
            const std::vector<uint8_t> fast = Draw(c, background, mask);
            std::vector<uint8_t> general;
            {
                PixelRoadOnly only;
                general = Draw(c, background, mask);
            }
            ASSERT_EQ(fast, general) << c.Name();
            if (general != background)
                ++drawn;
        }
    // Most blits land on the canvas and change it (some codes keep the destination).
    EXPECT_GT(drawn, 4 * 160 / 2);
}

}  // namespace
