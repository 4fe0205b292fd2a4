// The drawing library against pixman (through cairo's image surfaces, antialiasing off) on
// the same work, in one run, on a letter page at 300 dpi (2550 x 3300):
//   fill        the whole page with a solid colour (PatBlt PATCOPY / OPERATOR_SOURCE fill);
//   copy        a page from another page (BitBlt SRCCOPY / OPERATOR_SOURCE paint);
//   stretch up  a half-size picture over the page, nearest pixel (StretchBlt COLORONCOLOR /
//               FILTER_NEAREST);
//   stretch down  the page into a half-size picture, the same way;
//   polygons    10,000 random polygons of 3 to 8 corners, solid colours, even-odd filling,
//               no outline.
// Ours draw on a 24-bit device bitmap (3 bytes a pixel); cairo's nearest format is RGB24,
// 4 bytes a pixel, so pixman moves a third more bytes for the same pixels. memset and
// memcpy over the bytes of our page give the floor for solid fills and copies.
//
// A summary after the benchmarks gives each operation's mean time on both sides and the
// ratio (pixman time / ours), and our fill and copy throughput against memset and memcpy.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/wingdi.h"

namespace {

constexpr int kWidth = 2550, kHeight = 3300;
constexpr int kPolygons = 10000;
constexpr int kColours = 64;

struct Shape {
    std::vector<POINT> points;
    int colour;
};

const std::vector<Shape>& Polygons() {
    static const std::vector<Shape> polygons = [] {
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> cx(0, kWidth - 1), cy(0, kHeight - 1), size(8, 300), corners(3, 8),
            colour(0, kColours - 1);
        std::vector<Shape> v;
        for (int i = 0; i < kPolygons; ++i) {
            Shape p;
            int x = cx(rng), y = cy(rng), s = size(rng), n = corners(rng);
            std::uniform_int_distribution<int> off(-s, s);
            for (int k = 0; k < n; ++k) p.points.push_back(POINT{x + off(rng), y + off(rng)});
            p.colour = colour(rng);
            v.push_back(std::move(p));
        }
        return v;
    }();
    return polygons;
}

COLORREF Colour(int i) {
    return RGB(static_cast<BYTE>(37 * i + 11), static_cast<BYTE>(91 * i + 50), static_cast<BYTE>(53 * i + 200));
}

// Mean seconds per iteration of each benchmark, by name.
std::map<std::string, double> s_seconds;

template <class Work>
void Measure(benchmark::State& state, const char* name, Work&& work) {
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        work();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        ++runs;
    }
    if (runs) s_seconds[name] = total / static_cast<double>(runs);
}

// ---- Ours ----

struct OurPage {
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
    explicit OurPage(int w = kWidth, int h = kHeight) {
        bitmap = CreateBitmap(w, h, 1, 24, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        if (!bitmap || !dc) {
            std::fprintf(stderr, "cannot make a %dx%d 24-bit bitmap\n", w, h);
            std::exit(1);
        }
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~OurPage() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    size_t Bytes() const {
        BITMAP bm;
        GetObject(bitmap, sizeof bm, &bm);
        return static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight);
    }
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s went wrong\n", what);
        std::exit(1);
    }
}

void BM_OursFill(benchmark::State& state) {
    OurPage page;
    HBRUSH brush = CreateSolidBrush(RGB(10, 120, 200));
    HGDIOBJ old = SelectObject(page.dc, brush);
    Measure(state, "ours fill", [&] { PatBlt(page.dc, 0, 0, kWidth, kHeight, PATCOPY); });
    Check(GetPixel(page.dc, kWidth - 1, kHeight - 1) == RGB(10, 120, 200), "our fill");
    SelectObject(page.dc, old);
    DeleteObject(brush);
}

void BM_OursCopy(benchmark::State& state) {
    OurPage page, source;
    SetPixel(source.dc, 5, 7, RGB(1, 2, 3));
    Measure(state, "ours copy", [&] { BitBlt(page.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY); });
    Check(GetPixel(page.dc, 5, 7) == RGB(1, 2, 3), "our copy");
}

void BM_OursStretchUp(benchmark::State& state) {
    OurPage page, source(kWidth / 2, kHeight / 2);
    SetPixel(source.dc, 5, 7, RGB(1, 2, 3));
    SetStretchBltMode(page.dc, COLORONCOLOR);
    Measure(state, "ours stretch up", [&] {
        StretchBlt(page.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, kWidth / 2, kHeight / 2, SRCCOPY);
    });
    Check(GetPixel(page.dc, 11, 15) == RGB(1, 2, 3), "our stretch up");
}

void BM_OursStretchDown(benchmark::State& state) {
    OurPage page(kWidth / 2, kHeight / 2), source;
    SetStretchBltMode(page.dc, COLORONCOLOR);
    Measure(state, "ours stretch down", [&] {
        StretchBlt(page.dc, 0, 0, kWidth / 2, kHeight / 2, source.dc, 0, 0, kWidth, kHeight, SRCCOPY);
    });
}

void BM_OursPolygons(benchmark::State& state) {
    OurPage page;
    const auto& polygons = Polygons();
    std::vector<HBRUSH> brushes;
    for (int i = 0; i < kColours; ++i) brushes.push_back(CreateSolidBrush(Colour(i)));
    HGDIOBJ oldPen = SelectObject(page.dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(page.dc, brushes[0]);
    SetPolyFillMode(page.dc, ALTERNATE);
    Measure(state, "ours polygons", [&] {
        for (const Shape& p : polygons) {
            SelectObject(page.dc, brushes[static_cast<size_t>(p.colour)]);
            Polygon(page.dc, p.points.data(), static_cast<int>(p.points.size()));
        }
    });
    SelectObject(page.dc, oldBrush);
    SelectObject(page.dc, oldPen);
    for (HBRUSH b : brushes) DeleteObject(b);
}

// ---- pixman through cairo ----

struct CairoPage {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit CairoPage(int w = kWidth, int h = kHeight) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    ~CairoPage() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    uint32_t Pixel(int x, int y) {
        cairo_surface_flush(surface);
        const uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    }
    void SetPixel(int x, int y, uint32_t v) {
        cairo_surface_flush(surface);
        uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        std::memcpy(row + 4 * x, &v, 4);
        cairo_surface_mark_dirty(surface);
    }
};

void BM_CairoFill(benchmark::State& state) {
    CairoPage page;
    Measure(state, "cairo fill", [&] {
        cairo_set_source_rgb(page.cr, 10 / 255.0, 120 / 255.0, 200 / 255.0);
        cairo_rectangle(page.cr, 0, 0, kWidth, kHeight);
        cairo_fill(page.cr);
    });
    Check(page.Pixel(kWidth - 1, kHeight - 1) == 0x0A78C8, "cairo fill");
}

void BM_CairoCopy(benchmark::State& state) {
    CairoPage page, source;
    source.SetPixel(5, 7, 0x010203);
    Measure(state, "cairo copy", [&] {
        cairo_set_source_surface(page.cr, source.surface, 0, 0);
        cairo_paint(page.cr);
    });
    Check(page.Pixel(5, 7) == 0x010203, "cairo copy");
}

void StretchCairo(CairoPage& page, CairoPage& source, double scale) {
    cairo_save(page.cr);
    cairo_scale(page.cr, scale, scale);
    cairo_set_source_surface(page.cr, source.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(page.cr), CAIRO_FILTER_NEAREST);
    cairo_paint(page.cr);
    cairo_restore(page.cr);
}

void BM_CairoStretchUp(benchmark::State& state) {
    CairoPage page, source(kWidth / 2, kHeight / 2);
    source.SetPixel(5, 7, 0x010203);
    Measure(state, "cairo stretch up", [&] { StretchCairo(page, source, 2.0); });
    Check(page.Pixel(11, 15) == 0x010203, "cairo stretch up");
}

void BM_CairoStretchDown(benchmark::State& state) {
    CairoPage page(kWidth / 2, kHeight / 2), source;
    Measure(state, "cairo stretch down", [&] { StretchCairo(page, source, 0.5); });
}

void BM_CairoPolygons(benchmark::State& state) {
    CairoPage page;
    const auto& polygons = Polygons();
    cairo_set_fill_rule(page.cr, CAIRO_FILL_RULE_EVEN_ODD);
    Measure(state, "cairo polygons", [&] {
        for (const Shape& p : polygons) {
            COLORREF c = Colour(p.colour);
            cairo_set_source_rgb(page.cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
            // Both sample pixel centres against corners at whole coordinates.
            cairo_move_to(page.cr, p.points[0].x, p.points[0].y);
            for (size_t k = 1; k < p.points.size(); ++k) cairo_line_to(page.cr, p.points[k].x, p.points[k].y);
            cairo_close_path(page.cr);
            cairo_fill(page.cr);
        }
    });
}

// ---- The floor ----

size_t PageBytes() {
    static const size_t bytes = OurPage().Bytes();
    return bytes;
}

void BM_Memset(benchmark::State& state) {
    std::vector<uint8_t> page(PageBytes(), 0);
    int v = 0;
    Measure(state, "memset", [&] {
        std::memset(page.data(), ++v & 0xFF, page.size());
        benchmark::ClobberMemory();
    });
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> page(PageBytes(), 0), source(PageBytes(), 1);
    Measure(state, "memcpy", [&] {
        std::memcpy(page.data(), source.data(), page.size());
        benchmark::ClobberMemory();
    });
}

BENCHMARK(BM_Memset)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursFill)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoFill)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursStretchUp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoStretchUp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursStretchDown)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoStretchDown)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPolygons)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPolygons)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double Ms(const char* name) {
    auto it = s_seconds.find(name);
    return it == s_seconds.end() ? 0 : it->second * 1000;
}

void PrintSummary() {
    std::printf("\nA %dx%d page: ours 24-bit (%zu bytes), cairo RGB24 (%zu bytes)\n", kWidth, kHeight, PageBytes(),
                static_cast<size_t>(kWidth) * kHeight * 4);
    std::printf("%-14s %10s %10s %8s\n", "operation", "ours ms", "pixman ms", "ratio");
    for (const char* op : {"fill", "copy", "stretch up", "stretch down", "polygons"}) {
        double a = Ms((std::string("ours ") + op).c_str()), b = Ms((std::string("cairo ") + op).c_str());
        if (a > 0 && b > 0) std::printf("%-14s %10.2f %10.2f %8.2f\n", op, a, b, b / a);
    }
    std::printf("ratio: pixman time / our time (above 1: ours is faster)\n");
    double gb = static_cast<double>(PageBytes()) / 1e9;
    for (auto [op, floor] : {std::pair{"fill", "memset"}, std::pair{"copy", "memcpy"}}) {
        double a = Ms((std::string("ours ") + op).c_str()), f = Ms(floor);
        if (a > 0 && f > 0)
            std::printf("our %s %.2f GB/s, %s %.2f GB/s: %.0f%% of its speed (goal at least 50%%)\n", op,
                        gb / (a / 1000), floor, gb / (f / 1000), 100 * f / a);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
