// Brushes painted by whole rows give the pixels of the pixel-by-pixel road: every hatch,
// pattern and DIB pattern brush, every operation on brush and destination, at every
// depth, under brush origins, clips of many spans and mirrored or offset mappings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/raster.h"
#include "platform/gdi/testswitches.h"
#include "tests/platform/gdi/canvas.h"

namespace {

// The pixel-by-pixel road while it lives.
struct GeneralRoad {
    GeneralRoad() { gdi::test_switches::BrushRowRoad(false); }
    ~GeneralRoad() { gdi::test_switches::BrushRowRoad(true); }
    GeneralRoad(const GeneralRoad&) = delete;
    GeneralRoad& operator=(const GeneralRoad&) = delete;
};

// The ternary code (without source) whose result for brush bit P and destination bit D
// is bit P*2 + D of binary.
DWORD RopOfBinary(unsigned binary)
{
    DWORD idx = 0;
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned s = 0; s < 2; ++s)
            for (unsigned d = 0; d < 2; ++d)
                if ((binary >> (p * 2 + d)) & 1)
                    idx |= 1u << (p * 4 + s * 2 + d);
    return idx << 16;
}

size_t BitmapBytes(int w, int h, int bpp) { return static_cast<size_t>((w * bpp + 15) / 16 * 2 * h); }

std::vector<uint8_t> BitsOf(HBITMAP b, size_t n)
{
    std::vector<uint8_t> v(n);
    EXPECT_EQ(GetBitmapBits(b, static_cast<LONG>(n), v.data()), static_cast<LONG>(n));
    return v;
}

// Where two pictures first differ, or "" when they are equal.
std::string FirstDifference(const std::vector<uint8_t>& want, const std::vector<uint8_t>& got)
{
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(want[i]) + " wanted, " + std::to_string(got[i]);
    return "";
}

struct Brushes {
    std::vector<HBRUSH> list;
    std::vector<std::string> names;
    std::vector<HBITMAP> bitmaps;

    Brushes()
    {
        const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
        for (int h : hatches)
            Add(CreateHatchBrush(h, RGB(200, 30, 90)), "hatch " + std::to_string(h));
        // A monochrome 8x8 bitmap: its bits take the context's text and background colours.
        const uint8_t mono[16] = {0x81, 0, 0x42, 0, 0x3C, 0, 0xF0, 0, 0x0F, 0, 0xA5, 0, 0x5A, 0, 0x18, 0};
        HBITMAP m = CreateBitmap(8, 8, 1, 1, mono);
        bitmaps.push_back(m);
        Add(CreatePatternBrush(m), "mono pattern");
        // A colour bitmap of odd sides.
        Canvas colour(6, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                SetPixel(colour.dc(), x, y, RGB(40 * x, 50 * y, (x * y * 37) & 0xFF));
        Add(CreatePatternBrush(colour.bitmap()), "colour pattern 6x5");
        Add(DibBrush(5, 3, 4), "4-bit DIB 5x3");
        Add(DibBrush(3, 7, 24), "24-bit DIB 3x7");
        Add(DibBrush(8, 8, 1), "1-bit DIB 8x8");
        Add(CreateSolidBrush(RGB(10, 120, 250)), "solid");
    }
    ~Brushes()
    {
        for (HBRUSH b : list)
            DeleteObject(b);
        for (HBITMAP b : bitmaps)
            DeleteObject(b);
    }
    Brushes(const Brushes&) = delete;
    Brushes& operator=(const Brushes&) = delete;

    void Add(HBRUSH b, std::string name)
    {
        ASSERT_TRUE(b) << name;
        list.push_back(b);
        names.push_back(std::move(name));
    }

    static HBRUSH DibBrush(int w, int h, int bpp)
    {
        const int colors = bpp <= 8 ? 1 << bpp : 0;
        const int stride = (w * bpp + 31) / 32 * 4;
        std::vector<uint8_t> dib(40 + 4 * static_cast<size_t>(colors) + static_cast<size_t>(stride * h));
        BITMAPINFOHEADER hd{};
        hd.biSize = 40;
        hd.biWidth = w;
        hd.biHeight = h;
        hd.biPlanes = 1;
        hd.biBitCount = static_cast<WORD>(bpp);
        std::memcpy(dib.data(), &hd, 40);
        std::mt19937 rng(static_cast<unsigned>(w * 100 + h * 10 + bpp));
        for (size_t i = 40; i < dib.size(); ++i)
            dib[i] = static_cast<uint8_t>(rng());
        return CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    }
};

// A way of drawing: mapping, clip, brush origin and background mode set on a context
// of the given size, then the brush painted.
struct Drawing {
    const char* name;
    std::function<void(HDC, int, int)> prepare;
    std::function<void(HDC, int, int, DWORD rop)> paint;
};

HRGN ManySpans(int w, int h)
{
    // An ellipse with a hole, and stripes of one and two pixels at odd places.
    HRGN clip = CreateEllipticRgn(-3, 1, w - 2, h + 4);
    HRGN hole = CreateRectRgn(w / 3, h / 3, w / 3 + 5, h / 3 + 4);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    DeleteObject(hole);
    for (int x = 1; x < w; x += 5) {
        HRGN stripe = CreateRectRgn(x, 0, x + 1 + (x % 2), h);
        CombineRgn(clip, clip, stripe, RGN_XOR);
        DeleteObject(stripe);
    }
    return clip;
}

const std::vector<Drawing>& Drawings()
{
    static const std::vector<Drawing> setups = {
        {"whole, origin 0", [](HDC, int, int) {},
         [](HDC dc, int w, int h, DWORD rop) { PatBlt(dc, -3, -2, w + 5, h + 4, rop); }},
        {"odd rectangle, clip of many spans, transparent, origin 3,5",
         [](HDC dc, int w, int h) {
             HRGN clip = ManySpans(w, h);
             SelectClipRgn(dc, clip);
             DeleteObject(clip);
             SetBkMode(dc, TRANSPARENT);
             SetBrushOrg(dc, 3, 5);
         },
         [](HDC dc, int w, int h, DWORD rop) { PatBlt(dc, 1, 2, w - 4, h - 3, rop); }},
        {"mirrored and offset mapping, negative extents, origin -11,13",
         [](HDC dc, int w, int h) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 1, 1);
             SetViewportExt(dc, -1, -1);
             SetViewportOrg(dc, w - 2, h - 1);
             SetBrushOrg(dc, -11, 13);
             SetTextColor(dc, RGB(0, 0, 255));
             SetBkColor(dc, RGB(255, 255, 0));
         },
         [](HDC dc, int w, int h, DWORD rop) {
             PatBlt(dc, 3, 1, w - 9, h - 5, rop);
             PatBlt(dc, w - 1, 0, -7, -3, rop);
         }},
        {"single columns at sub-byte places, transparent, origin 7,-3",
         [](HDC dc, int w, int h) {
             HRGN clip = CreateRectRgn(0, 0, 0, 0);
             for (int x = 0; x < w; x += 3) {
                 HRGN column = CreateRectRgn(x, (x * 7) % h, x + 1, h - (x % 4));
                 CombineRgn(clip, clip, column, RGN_OR);
                 DeleteObject(column);
             }
             SelectClipRgn(dc, clip);
             DeleteObject(clip);
             SetBkMode(dc, TRANSPARENT);
             SetBrushOrg(dc, 7, -3);
         },
         [](HDC dc, int w, int h, DWORD rop) { PatBlt(dc, 0, 0, w, h, rop); }},
    };
    return setups;
}

// Draws on two canvases over the same background, by rows and pixel by pixel, and
// compares every byte of their bitmaps; counts the drawings that alter the background.
void ExpectRowsMatchPixels(int bpp, const std::function<void(HDC, int, int)>& prepare,
                           const std::function<void(HDC, int, int)>& draw, int& changed, const std::string& what)
{
    const int w = 45, h = 29;
    const size_t n = BitmapBytes(w, h, bpp);
    std::vector<uint8_t> background(n);
    std::mt19937 rng(static_cast<unsigned>(bpp));
    for (uint8_t& b : background)
        b = static_cast<uint8_t>(rng());
    Canvas rows(w, h, bpp), pixels(w, h, bpp);
    for (const Canvas* c : {&rows, &pixels}) {
        SetBitmapBits(c->bitmap(), static_cast<DWORD>(n), background.data());
        prepare(c->dc(), w, h);
    }
    draw(rows.dc(), w, h);
    {
        GeneralRoad general;
        draw(pixels.dc(), w, h);
    }
    std::vector<uint8_t> want = BitsOf(pixels.bitmap(), n), got = BitsOf(rows.bitmap(), n);
    ASSERT_EQ(FirstDifference(want, got), "") << what;
    if (want != background)
        ++changed;
}

TEST(BrushRows, PatBltMatchesThePixelRoadForEveryOperationBrushAndDepth)
{
    Brushes brushes;
    int cases = 0, changed = 0;
    for (int bpp : {1, 4, 8, 24})
        for (size_t b = 0; b < brushes.list.size(); ++b)
            for (const Drawing& setup : Drawings())
                for (unsigned binary = 0; binary < 16; ++binary) {
                    std::string what = std::to_string(bpp) + "-bit, " + brushes.names[b] + ", " + setup.name +
                                       ", operation " + std::to_string(binary);
                    HBRUSH brush = brushes.list[b];
                    ExpectRowsMatchPixels(
                        bpp,
                        [&](HDC dc, int w, int h) {
                            setup.prepare(dc, w, h);
                            SelectObject(dc, brush);
                        },
                        [&](HDC dc, int w, int h) { setup.paint(dc, w, h, RopOfBinary(binary)); }, changed, what);
                    if (HasFatalFailure())
                        return;
                    ++cases;
                }
    // Only operation 0xA keeps every destination; a few others keep it for some brush colours.
    EXPECT_GT(changed, cases * 7 / 8);
}

// The binary raster modes of region and shape fills go the same road.
TEST(BrushRows, FilledAreasMatchThePixelRoadInEveryMode)
{
    Brushes brushes;
    int cases = 0, changed = 0;
    for (int bpp : {1, 4, 8, 24})
        for (size_t b = 0; b < brushes.list.size(); ++b)
            for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
                std::string what = std::to_string(bpp) + "-bit, " + brushes.names[b] + ", mode " + std::to_string(mode);
                HBRUSH brush = brushes.list[b];
                ExpectRowsMatchPixels(
                    bpp,
                    [&](HDC dc, int, int) {
                        SelectObject(dc, brush);
                        SelectObject(dc, GetStockObject(NULL_PEN));
                        SetROP2(dc, mode);
                        SetBrushOrg(dc, mode, 2 * mode - 9);
                        if (mode % 2)
                            SetBkMode(dc, TRANSPARENT);
                    },
                    [&](HDC dc, int w, int h) {
                        HRGN area = ManySpans(w, h);
                        PaintRgn(dc, area);
                        DeleteObject(area);
                        Ellipse(dc, 5, 3, w - 1, h - 6);
                        RECT r{2, 1, w - 3, h / 2};
                        FillRect(dc, &r, brush);
                    },
                    changed, what);
                if (HasFatalFailure())
                    return;
                ++cases;
            }
    EXPECT_EQ(changed, cases);  // the rectangle is always filled
}

// Areas of one colour under a raster mode (wide pens, ellipse rings, inverted regions) go by
// rows as well, with the pixels of the pixel road.
TEST(BrushRows, PenAreasMatchThePixelRoadInEveryMode)
{
    int cases = 0, changed = 0;
    for (int bpp : {1, 4, 8, 24})
        for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
            std::string what = std::to_string(bpp) + "-bit, mode " + std::to_string(mode);
            HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 30, 90));
            ExpectRowsMatchPixels(
                bpp,
                [&](HDC dc, int, int) {
                    SelectObject(dc, pen);
                    SelectObject(dc, GetStockObject(NULL_BRUSH));
                    SetROP2(dc, mode);
                },
                [&](HDC dc, int w, int h) {
                    Ellipse(dc, 3, 2, w - 4, h - 3);
                    MoveTo(dc, 1, h - 2);
                    LineTo(dc, w - 2, 1);
                    HRGN area = ManySpans(w, h);
                    InvertRgn(dc, area);
                    DeleteObject(area);
                },
                changed, what);
            DeleteObject(pen);
            if (HasFatalFailure())
                return;
            ++cases;
        }
    EXPECT_EQ(changed, cases);  // the inverted region always changes the picture
}

// A window context's origin moves both the painted area and the brush's alignment.
TEST(BrushRows, WindowContextsAtAnOriginMatchThePixelRoad)
{
    Brushes brushes;
    for (int bpp : {8, 24}) {
        gdi::ResetScreen(61, 37, bpp);
        gdi::Surface& screen = gdi::Screen();
        std::vector<uint8_t> background(screen.ByteSize());
        std::mt19937 rng(5);
        for (uint8_t& b : background)
            b = static_cast<uint8_t>(rng());
        for (size_t b = 0; b < brushes.list.size(); ++b)
            for (DWORD rop : {PATCOPY, PATINVERT, DSTINVERT}) {
                std::vector<uint8_t> pictures[2];
                for (int road = 0; road < 2; ++road) {
                    std::memcpy(screen.Bits(), background.data(), background.size());
                    gdi::Region vis =
                        gdi::Region::FromRect(13, 7, 50, 30).Subtracted(gdi::Region::FromRect(20, 9, 23, 28));
                    HDC win = gdi::CreateScreenDC(POINT{13, 7}, vis);
                    SelectObject(win, brushes.list[b]);
                    SetBrushOrg(win, 2, 3);
                    gdi::test_switches::BrushRowRoad(road == 1);
                    PatBlt(win, -4, -1, 45, 30, rop);
                    gdi::test_switches::BrushRowRoad(true);
                    SelectObject(win, GetStockObject(WHITE_BRUSH));
                    DeleteDC(win);
                    pictures[road].assign(screen.Bits(), screen.Bits() + screen.ByteSize());
                }
                std::string what =
                    std::to_string(bpp) + "-bit screen, " + brushes.names[b] + ", rop " + std::to_string(rop);
                EXPECT_NE(pictures[0], background) << what;
                ASSERT_EQ(FirstDifference(pictures[0], pictures[1]), "") << what;
            }
    }
    gdi::ResetScreen(1024, 768, 24);
}

// A hatch is laid on the page by the brush origin: shifting the origin by the pattern's
// size changes nothing, shifting it by one moves every line by one.
TEST(BrushRows, HatchesFollowTheBrushOrigin)
{
    HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 0));
    Canvas a(24, 16), b(24, 16), c(24, 16);
    SetBrushOrg(b.dc(), 8, -16);
    SetBrushOrg(c.dc(), 1, 0);
    for (const Canvas* k : {&a, &b, &c}) {
        SelectObject(k->dc(), hatch);
        PatBlt(k->dc(), 0, 0, 24, 16, PATCOPY);
    }
    EXPECT_EQ(a.rows(0, 0, 24, 16), b.rows(0, 0, 24, 16));
    EXPECT_EQ(a.rows(0, 0, 8, 2), "#.......\n.#......\n");
    EXPECT_EQ(c.rows(0, 0, 8, 2), ".#......\n..#.....\n");
    for (const Canvas* k : {&a, &b, &c})
        SelectObject(k->dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(hatch);
}

}  // namespace
