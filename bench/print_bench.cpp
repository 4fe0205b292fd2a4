// Printing: ten letter pages full of shapes at 300 dpi through the PDF printer into a
// file, from StartDoc to the finished file. The figure to watch is the time per page
// (goal: the ten pages in under 2 s). The drawing alone, into a DIB context of the same
// page, is measured beside it, so the cost of the PDF output is the difference.
//
// The size of the document against cairo's PDF of the same pages: each page drawn into a DIB
// context and painted whole as one picture onto a cairo PDF page. Before the sizes count,
// the first and the last page of both files are rasterised by pdftoppm at 300 dpi and must
// equal the page drawn into the DIB context. At the end
//   ratio pdf-bytes-vs-cairo <cairo's bytes / ours>
// (above 1: ours is smaller).
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/printers.h"

namespace {

constexpr int kPages = 10;
double s_sizeRatio = 0;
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

// ---- The document's size against cairo's ----

constexpr int kWidth = 2550, kHeight = 3300, kStride = (kWidth * 3 + 3) / 4 * 4;

// Each page drawn into a top-down 24-bit DIB context: blue, green, red rows.
std::vector<std::vector<uint8_t>> PageImages()
{
    std::vector<std::vector<uint8_t>> images;
    std::vector<uint8_t> dib(40 + static_cast<size_t>(kStride) * kHeight);
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = kWidth;
    hd.biHeight = -kHeight;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    std::memcpy(dib.data(), &hd, 40);
    HDC dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
    for (const auto& page : Pages()) {
        PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
        DrawPage(dc, page);
        images.emplace_back(dib.begin() + 40, dib.end());
    }
    DeleteDC(dc);
    return images;
}

bool OurPdf(const std::string& file)
{
    DEVMODE mode = LetterMode();
    HDC dc = CreateDC(gdi::kPdfDriver, gdi::kPdfPrinterName, file.c_str(), &mode);
    DOCINFO doc;
    doc.lpszDocName = "Benchmark";
    bool ok = dc && StartDoc(dc, &doc) > 0;
    for (int p = 0; ok && p < kPages; ++p) {
        ok = StartPage(dc) > 0;
        DrawPage(dc, Pages()[static_cast<size_t>(p)]);
        ok = ok && EndPage(dc) > 0;
    }
    ok = ok && EndDoc(dc) > 0;
    DeleteDC(dc);
    return ok;
}

// The page images through cairo, one picture a page.
bool CairoPdf(const std::string& file, const std::vector<std::vector<uint8_t>>& images)
{
    cairo_surface_t* pdf = cairo_pdf_surface_create(file.c_str(), 8.5 * 72, 11 * 72);
    cairo_t* cr = cairo_create(pdf);
    for (const auto& image : images) {
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        uint8_t* out = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* in = image.data() + static_cast<size_t>(y) * kStride + 3 * x;
                const uint32_t v = uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
                std::memcpy(out + static_cast<size_t>(y) * stride + 4 * x, &v, 4);
            }
        cairo_surface_mark_dirty(picture);
        cairo_save(cr);
        cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
        // A hair inside the page's pixel grid, as our printer places its pictures, so that
        // poppler draws the picture at its own size (else it resamples it).
        constexpr double kEdge = 1.0 / 256;
        cairo_translate(cr, kEdge, kEdge);
        cairo_scale(cr, (kWidth - 2 * kEdge) / kWidth, (kHeight - 2 * kEdge) / kHeight);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_show_page(cr);
        cairo_surface_destroy(picture);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok;
}

long long FileSize(const std::string& file)
{
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Page `page` (from 1) of the PDF rasterised at 300 dpi equals the DIB image.
bool PageMatches(const std::string& pdf, int page, const std::vector<uint8_t>& image, const std::string& stem)
{
    const std::string command = "pdftoppm -r 300 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile " + pdf + " " + stem;
    if (std::system(command.c_str()) != 0)
        return false;
    FILE* f = std::fopen((stem + ".ppm").c_str(), "rb");
    if (!f)
        return false;
    int w = 0, h = 0, maxval = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && std::fgetc(f) != EOF && w == kWidth &&
              h == kHeight && maxval == 255;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = 0; ok && y < h; ++y) {
        ok = std::fread(row.data(), 1, row.size(), f) == row.size();
        const uint8_t* want = image.data() + static_cast<size_t>(y) * kStride;
        for (int x = 0; ok && x < w; ++x)
            ok = row[3 * x] == want[3 * x + 2] && row[3 * x + 1] == want[3 * x + 1] && row[3 * x + 2] == want[3 * x];
    }
    std::fclose(f);
    std::remove((stem + ".ppm").c_str());
    return ok;
}

void BM_PdfBytesVsCairo(benchmark::State& state)
{
    const std::string ours = OutputFile(), theirs = ours + ".cairo.pdf";
    const auto images = PageImages();
    long long ourBytes = 0, cairoBytes = 0;
    for (auto _ : state) {
        if (!OurPdf(ours) || !CairoPdf(theirs, images)) {
            state.SkipWithError("a PDF was not written");
            break;
        }
        ourBytes = FileSize(ours);
        cairoBytes = FileSize(theirs);
    }
    for (int page : {1, kPages})
        for (const std::string* file : {&ours, &theirs})
            if (!PageMatches(*file, page, images[static_cast<size_t>(page - 1)], ours + ".check")) {
                std::fprintf(stderr, "page %d of %s is not the page drawn\n", page, file->c_str());
                std::exit(1);
            }
    if (!std::getenv("ORV_KEEP_PDF")) {
        std::remove(ours.c_str());
        std::remove(theirs.c_str());
    }
    state.counters["our_bytes"] = static_cast<double>(ourBytes);
    state.counters["cairo_bytes"] = static_cast<double>(cairoBytes);
    if (ourBytes > 0)
        s_sizeRatio = static_cast<double>(cairoBytes) / static_cast<double>(ourBytes);
}
BENCHMARK(BM_PdfBytesVsCairo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (s_sizeRatio > 0)
        std::printf("\nratio pdf-bytes-vs-cairo %.2f\n", s_sizeRatio);
    return 0;
}
