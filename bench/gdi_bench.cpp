// The drawing library against its peers on the same work, on a letter page at 300 dpi
// (2550 x 3300, 24 bits a pixel):
//   fill          the whole page with a solid colour (PatBlt PATCOPY);
//   copy          a page from another page (BitBlt SRCCOPY);
//   stretch up    a half-size picture over the page, nearest pixel (StretchBlt COLORONCOLOR);
//   stretch down  the page into a half-size picture, the same way;
//   polygons      10,000 random polygons of 3 to 8 corners, solid colours, even-odd filling,
//                 no outline.
// The peers:
//   pixman on its 24-bit images (PIXMAN_r8g8b8, the byte order of our pixels) and on its
//   32-bit ones (PIXMAN_x8r8g8b8, the format of its fast roads) for fill, copy and the
//   stretches: OP_SRC fills, composites and nearest-filtered scaling, from the same source
//   pixels; each side's page must equal ours pixel for pixel;
//   memset and memcpy row by row over the rows of our own page for fill and copy: the floor,
//   done the way the work is done;
//   cairo (pixman under it, antialiasing off) for polygons. Cairo has no 24-bit format: its
//   RGB24 keeps 4 bytes a pixel, so polygons are reported both ways, by time and per byte
//   moved (the peer's time per byte over ours).
//
// Each comparison is one benchmark that runs both sides alternately in the same loop (which
// side goes first alternates too), so neither has the caches to itself; at the end each prints
//   ratio <what> <peer time / our time>
// (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "platform/gdi/wingdi.h"

namespace {

using orvbench::Alternate;

constexpr int kWidth = 2550, kHeight = 3300;
constexpr int kPolygons = 10000;
constexpr int kColours = 64;

struct Shape {
    std::vector<POINT> points;
    int colour;
};

const std::vector<Shape>& Polygons()
{
    static const std::vector<Shape> polygons = [] {
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> cx(0, kWidth - 1), cy(0, kHeight - 1), size(8, 300), corners(3, 8),
            colour(0, kColours - 1);
        std::vector<Shape> v;
        for (int i = 0; i < kPolygons; ++i) {
            Shape p;
            int x = cx(rng), y = cy(rng), s = size(rng), n = corners(rng);
            std::uniform_int_distribution<int> off(-s, s);
            for (int k = 0; k < n; ++k)
                p.points.push_back(POINT{x + off(rng), y + off(rng)});
            p.colour = colour(rng);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return polygons;
}

COLORREF Colour(int i)
{
    return RGB(static_cast<BYTE>(37 * i + 11), static_cast<BYTE>(91 * i + 50), static_cast<BYTE>(53 * i + 200));
}

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s went wrong\n", what);
        std::exit(1);
    }
}

// ---- Ours: a 24-bit DIB context over bits we hold, so the floors can run over its rows ----

struct OurPage {
    int width, height, stride;
    std::vector<uint8_t> dib;
    HDC dc;
    OurPage(int w = kWidth, int h = kHeight) : width(w), height(h), stride((w * 3 + 3) / 4 * 4)
    {
        dib.assign(40 + static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = w;
        header.biHeight = -h;  // top-down, as pixman's images are
        header.biPlanes = 1;
        header.biBitCount = 24;
        std::memcpy(dib.data(), &header, 40);
        dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
        Check(dc != HDC(), "our 24-bit DIB context");
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~OurPage() { DeleteDC(dc); }
    uint8_t* Row(int y) { return dib.data() + 40 + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    size_t RowBytes() const { return static_cast<size_t>(width) * 3; }
};

// ---- pixman: its 24-bit format (our byte order, its generic road) and its 32-bit one ----
//
// pixman has no fast road for 24-bit pixels: fills, scaling and most composites on
// PIXMAN_r8g8b8 go through its general per-pixel code. PIXMAN_x8r8g8b8 is the format its fast
// roads are written for, a third more bytes a pixel. Both are measured.

struct PixmanPage {
    pixman_format_code_t format;
    int width, height, stride;
    std::vector<uint32_t> bits;
    pixman_image_t* image;
    PixmanPage(pixman_format_code_t f, int w = kWidth, int h = kHeight)
        : format(f), width(w), height(h), stride(f == PIXMAN_r8g8b8 ? (w * 3 + 3) / 4 * 4 : w * 4)
    {
        bits.assign(static_cast<size_t>(stride) / 4 * static_cast<size_t>(h), 0xFFFFFFFFu);
        image = pixman_image_create_bits(format, w, h, bits.data(), stride);
        Check(image != nullptr, "a pixman image");
    }
    ~PixmanPage() { pixman_image_unref(image); }
    uint8_t* Row(int y) { return reinterpret_cast<uint8_t*>(bits.data()) + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int y) const
    {
        return reinterpret_cast<const uint8_t*>(bits.data()) + static_cast<size_t>(y) * stride;
    }
    // Blue, green, red of a pixel, as our 24-bit pixels hold them.
    void Pixel(int x, int y, uint8_t bgr[3]) const
    {
        const uint8_t* p = Row(y) + (format == PIXMAN_r8g8b8 ? 3 : 4) * x;
        bgr[0] = p[0], bgr[1] = p[1], bgr[2] = p[2];
    }
    void SetPixel(int x, int y, const uint8_t bgr[3])
    {
        uint8_t* p = Row(y) + (format == PIXMAN_r8g8b8 ? 3 : 4) * x;
        p[0] = bgr[0], p[1] = bgr[1], p[2] = bgr[2];
    }
};

const char* FormatName(pixman_format_code_t f) { return f == PIXMAN_r8g8b8 ? "r8g8b8" : "x8r8g8b8"; }

// Both pages pixel for pixel: the benchmark stops on the first difference.
void CheckSame(OurPage& ours, const PixmanPage& peer, const std::string& what)
{
    Check(ours.width == peer.width && ours.height == peer.height, what.c_str());
    for (int y = 0; y < ours.height; ++y) {
        const uint8_t* o = ours.Row(y);
        for (int x = 0; x < ours.width; ++x) {
            uint8_t p[3];
            peer.Pixel(x, y, p);
            if (o[3 * x] != p[0] || o[3 * x + 1] != p[1] || o[3 * x + 2] != p[2]) {
                std::fprintf(stderr, "%s: pixel %d,%d differs\n", what.c_str(), x, y);
                std::exit(1);
            }
        }
    }
}

// A source picture of the same pixels on both sides: every pixel its own, so a wrongly
// sampled column or row shows.
void Paint(OurPage& ours, PixmanPage& peer)
{
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            const uint8_t bgr[3] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                    static_cast<uint8_t>(x / 256 + 16 * (y / 256))};
            std::memcpy(ours.Row(y) + 3 * x, bgr, 3);
            peer.SetPixel(x, y, bgr);
        }
}

// Nearest-pixel scaling by scale (destination over source). Our stretch takes the source
// pixel under each destination pixel's centre and, on a tie, the right or lower one; pixman
// takes the left or upper one, so its sampling moves a quarter of a source pixel to match.
void StretchPixman(PixmanPage& to, PixmanPage& from, double scale)
{
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1 / scale), pixman_double_to_fixed(1 / scale));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(0.25), pixman_double_to_fixed(0.25));
    pixman_image_set_transform(from.image, &t);
    pixman_image_set_filter(from.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, from.image, nullptr, to.image, 0, 0, 0, 0, 0, 0, to.width, to.height);
    pixman_image_set_transform(from.image, nullptr);
}

// ---- The comparisons ----

constexpr uint8_t kInkBgr[3] = {200, 120, 10};
constexpr COLORREF kInk = RGB(10, 120, 200);

void BM_FillVsPixman(benchmark::State& state, pixman_format_code_t format)
{
    OurPage ours;
    PixmanPage peer(format);
    HBRUSH brush = CreateSolidBrush(kInk);
    HGDIOBJ old = SelectObject(ours.dc, brush);
    pixman_color_t colour{10 * 257, 120 * 257, 200 * 257, 0xFFFF};
    pixman_rectangle16_t all{0, 0, kWidth, kHeight};
    const std::string what = std::string("fill-vs-pixman-") + FormatName(format);
    Alternate(
        state, what.c_str(), [&] { PatBlt(ours.dc, 0, 0, kWidth, kHeight, PATCOPY); },
        [&] { pixman_image_fill_rectangles(PIXMAN_OP_SRC, peer.image, &colour, 1, &all); });
    Check(std::memcmp(ours.Row(0), kInkBgr, 3) == 0, "our fill");
    CheckSame(ours, peer, what);
    SelectObject(ours.dc, old);
    DeleteObject(brush);
}

void BM_FillVsMemset(benchmark::State& state)
{
    OurPage ours;
    HBRUSH brush = CreateSolidBrush(kInk);
    HGDIOBJ old = SelectObject(ours.dc, brush);
    int v = 0;
    Alternate(
        state, "fill-vs-memset-rows", [&] { PatBlt(ours.dc, 0, 0, kWidth, kHeight, PATCOPY); },
        [&] {
            ++v;
            for (int y = 0; y < kHeight; ++y)
                std::memset(ours.Row(y), v & 0xFF, ours.RowBytes());
            benchmark::ClobberMemory();
        });
    SelectObject(ours.dc, old);
    DeleteObject(brush);
}

void BM_CopyVsPixman(benchmark::State& state, pixman_format_code_t format)
{
    OurPage ours, oursSource;
    PixmanPage peer(format), peerSource(format);
    Paint(oursSource, peerSource);
    const std::string what = std::string("copy-vs-pixman-") + FormatName(format);
    Alternate(
        state, what.c_str(), [&] { BitBlt(ours.dc, 0, 0, kWidth, kHeight, oursSource.dc, 0, 0, SRCCOPY); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, peerSource.image, nullptr, peer.image, 0, 0, 0, 0, 0, 0, kWidth,
                                     kHeight);
        });
    CheckSame(ours, peer, what);
}

void BM_CopyVsMemcpy(benchmark::State& state)
{
    OurPage ours, source;
    Alternate(
        state, "copy-vs-memcpy-rows", [&] { BitBlt(ours.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY); },
        [&] {
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(ours.Row(y), source.Row(y), ours.RowBytes());
            benchmark::ClobberMemory();
        });
}

void BM_StretchUpVsPixman(benchmark::State& state, pixman_format_code_t format)
{
    OurPage ours, oursSource(kWidth / 2, kHeight / 2);
    PixmanPage peer(format), peerSource(format, kWidth / 2, kHeight / 2);
    Paint(oursSource, peerSource);
    SetStretchBltMode(ours.dc, COLORONCOLOR);
    const std::string what = std::string("stretch-up-vs-pixman-") + FormatName(format);
    Alternate(
        state, what.c_str(),
        [&] { StretchBlt(ours.dc, 0, 0, kWidth, kHeight, oursSource.dc, 0, 0, kWidth / 2, kHeight / 2, SRCCOPY); },
        [&] { StretchPixman(peer, peerSource, 2.0); });
    CheckSame(ours, peer, what);
}

void BM_StretchDownVsPixman(benchmark::State& state, pixman_format_code_t format)
{
    OurPage ours(kWidth / 2, kHeight / 2), oursSource;
    PixmanPage peer(format, kWidth / 2, kHeight / 2), peerSource(format);
    Paint(oursSource, peerSource);
    SetStretchBltMode(ours.dc, COLORONCOLOR);
    const std::string what = std::string("stretch-down-vs-pixman-") + FormatName(format);
    Alternate(
        state, what.c_str(),
        [&] { StretchBlt(ours.dc, 0, 0, kWidth / 2, kHeight / 2, oursSource.dc, 0, 0, kWidth, kHeight, SRCCOPY); },
        [&] { StretchPixman(peer, peerSource, 0.5); });
    CheckSame(ours, peer, what);
}

void BM_PolygonsVsCairo(benchmark::State& state)
{
    OurPage ours;
    const auto& polygons = Polygons();
    std::vector<HBRUSH> brushes;
    for (int i = 0; i < kColours; ++i)
        brushes.push_back(CreateSolidBrush(Colour(i)));
    HGDIOBJ oldPen = SelectObject(ours.dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(ours.dc, brushes[0]);
    SetPolyFillMode(ours.dc, ALTERNATE);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Cairo samples pixel centres; ours sample each pixel's own point, so cairo's polygons
    // move half a pixel for both to fill the same pixels.
    cairo_translate(cr, 0.5, 0.5);
    Alternate(
        state, "polygons-vs-cairo-per-byte",
        [&] {
            for (const Shape& p : polygons) {
                SelectObject(ours.dc, brushes[static_cast<size_t>(p.colour)]);
                Polygon(ours.dc, p.points.data(), static_cast<int>(p.points.size()));
            }
        },
        [&] {
            for (const Shape& p : polygons) {
                COLORREF c = Colour(p.colour);
                cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
                cairo_move_to(cr, p.points[0].x, p.points[0].y);
                for (size_t k = 1; k < p.points.size(); ++k)
                    cairo_line_to(cr, p.points[k].x, p.points[k].y);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            cairo_surface_flush(surface);
        },
        4.0 / 3.0);
    orvbench::Restate("polygons-vs-cairo-per-byte", "polygons-vs-cairo", 1.0);
    // Both pages hold the same picture: edge pixels may differ by the rasterisers' rules,
    // so nearly all of a grid of samples must agree.
    int samples = 0, same = 0;
    const uint8_t* cairoBits = cairo_image_surface_get_data(surface);
    const int cairoStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7) {
            uint32_t v;
            std::memcpy(&v, cairoBits + static_cast<size_t>(y) * cairoStride + 4 * x, 4);
            const uint8_t* o = ours.Row(y) + 3 * x;
            ++samples;
            same += (v & 0xFFFFFF) == (static_cast<uint32_t>(o[2]) << 16 | o[1] << 8 | o[0]);
        }
    Check(same > samples * 98 / 100, "the same polygons on both sides");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SelectObject(ours.dc, oldBrush);
    SelectObject(ours.dc, oldPen);
    for (HBRUSH b : brushes)
        DeleteObject(b);
}

BENCHMARK_CAPTURE(BM_FillVsPixman, r8g8b8, PIXMAN_r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FillVsPixman, x8r8g8b8, PIXMAN_x8r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillVsMemset)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CopyVsPixman, r8g8b8, PIXMAN_r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CopyVsPixman, x8r8g8b8, PIXMAN_x8r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchUpVsPixman, r8g8b8, PIXMAN_r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchUpVsPixman, x8r8g8b8, PIXMAN_x8r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchDownVsPixman, r8g8b8, PIXMAN_r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchDownVsPixman, x8r8g8b8, PIXMAN_x8r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsVsCairo)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orvbench::PrintRatios();
    return 0;
}
