// Printing: ten letter pages full of shapes at 300 dpi through the PDF printer into a
// file, from StartDoc to the finished file. The figure to watch is the time per page
// (goal: the ten pages in under 2 s). The drawing alone, into a DIB context of the same
// page, is measured beside it, so the cost of the PDF output is the difference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/gdi/printers.h"

namespace {

constexpr int kPages = 10;
constexpr int kShapes = 1500;  // per page
constexpr int kDpi = 300;

struct Shape {
    int kind;
    RECT r;
    COLORREF colour;
};

const std::vector<std::vector<Shape>>& Pages()
{
    static const std::vector<std::vector<Shape>> pages = [] {
        std::mt19937 rng(27);
        std::uniform_int_distribution<int> x(0, 2550 - 1), y(0, 3300 - 1), size(10, 400), kind(0, 3), c(0, 255);
        std::vector<std::vector<Shape>> v(kPages);
        for (auto& page : v)
            for (int i = 0; i < kShapes; ++i) {
                int l = x(rng), t = y(rng);
                page.push_back(Shape{kind(rng), RECT{l, t, l + size(rng), t + size(rng)}, RGB(c(rng), c(rng), c(rng))});
            }
        return v;
    }();
    return pages;
}

void DrawPage(HDC dc, const std::vector<Shape>& shapes)
{
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (const Shape& s : shapes) {
        HBRUSH brush = CreateSolidBrush(s.colour);
        HGDIOBJ old = SelectObject(dc, brush);
        const RECT& r = s.r;
        switch (s.kind) {
        case 0: Rectangle(dc, r.left, r.top, r.right, r.bottom); break;
        case 1: Ellipse(dc, r.left, r.top, r.right, r.bottom); break;
        case 2: RoundRect(dc, r.left, r.top, r.right, r.bottom, 40, 40); break;
        default: {
            POINT tri[3] = {{r.left, r.bottom}, {(r.left + r.right) / 2, r.top}, {r.right, r.bottom}};
            Polygon(dc, tri, 3);
        }
        }
        SelectObject(dc, old);
        DeleteObject(brush);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

std::string OutputFile()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-print-bench-" + std::to_string(getpid()) + ".pdf";
}

DEVMODE LetterMode()
{
    DEVMODE m;
    m.dmSize = sizeof m;
    m.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    m.dmPaperSize = DMPAPER_LETTER;
    m.dmPrintQuality = m.dmYResolution = kDpi;
    return m;
}

void BM_PrintTenPagesToPdf(benchmark::State& state)
{
    std::string file = OutputFile();
    DEVMODE mode = LetterMode();
    const auto& pages = Pages();
    for (auto _ : state) {
        HDC dc = CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, file.c_str(), &mode);
        DOCINFO doc;
        doc.lpszDocName = "Benchmark";
        bool ok = dc && StartDoc(dc, &doc) > 0;
        for (int p = 0; ok && p < kPages; ++p) {
            ok = StartPage(dc) > 0;
            DrawPage(dc, pages[static_cast<size_t>(p)]);
            ok = ok && EndPage(dc) > 0;
        }
        ok = ok && EndDoc(dc) > 0;
        DeleteDC(dc);
        if (!ok) {
            state.SkipWithError(gdi::LastPrintError().c_str());
            break;
        }
    }
    state.counters["s_per_page"] = benchmark::Counter(
        static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::remove(file.c_str());
}
BENCHMARK(BM_PrintTenPagesToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawTenPagesIntoDib(benchmark::State& state)
{
    const int w = 2550, h = 3300, stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(40 + static_cast<size_t>(stride) * h);
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = -h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    std::memcpy(dib.data(), &hd, 40);
    HDC dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
    for (auto _ : state)
        for (const auto& page : Pages()) {
            PatBlt(dc, 0, 0, w, h, WHITENESS);
            DrawPage(dc, page);
        }
    DeleteDC(dc);
    state.counters["s_per_page"] = benchmark::Counter(
        static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawTenPagesIntoDib)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
