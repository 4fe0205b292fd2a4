// A large vector picture on a letter page (8.5 x 11 in) at 300 dpi, a 24-bit DIB context of
// 2550 x 3300: 30000 CGM elements (filled and edged polygons and rectangles, polylines,
// circles), the same count of WPG records and of metafile records (recorded through the
// drawing library's metafile context), written by the test writers from a fixed seed. Each run draws the whole picture once, straight onto the page or through the
// off-screen colour+mask pair; the time per iteration is the time per page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#include "graphics/vector/cgmplayer.h"
#include "graphics/vector/wmfpicture.h"
#include "graphics/vector/wpgplayer.h"
#include "tests/graphics/support/vectorwriters.h"
#include "tests/pageobjects/dibtarget.h"

using namespace vectortest;

namespace {

constexpr int kElements = 30000, kPageWidth = 2550, kPageHeight = 3300;

// Each shape follows an element with its own fill colour, so the loop writes 60,000 elements for
// 30,000 shapes.
Bytes LargeCgm()
{
    std::mt19937 random(7);
    CgmWriter w;
    w.Element(2, 2, w.P().Word(1));
    // The extent takes 1,000 units to the inch of the letter page.
    w.Element(2, 6, w.P().Point(0, 0).Point(8500, 11000));
    w.Element(5, 22, w.P().Word(1));
    w.Element(5, 30, w.P().Word(1));
    for (int i = 0; i < kElements; ++i) {
        const int x = static_cast<int>(random() % 8000), y = static_cast<int>(random() % 10500);
        // Sizes run from 20 to 419. A polyline reaches x + 2 * s, at most 7999 + 838 = 8837, so
        // some can pass the right edge at 8500; y + s stays within 10918.
        const int s = 20 + static_cast<int>(random() % 400);
        // The compiler chooses the order in which these arguments draw, so channels may trade
        // values between builds; three numbers are used either way, and the geometry stays the
        // same.
        w.Element(5, 23, w.P().Rgb(int(random() % 256), int(random() % 256), int(random() % 256)));
        switch (i % 4) {
        case 0: w.Element(4, 7, w.P().Point(x, y).Point(x + s, y).Point(x + s / 2, y + s)); break;
        case 1: w.Element(4, 11, w.P().Point(x, y).Point(x + s, y + s / 2)); break;
        case 2: w.Element(4, 1, w.P().Point(x, y).Point(x + s, y + s).Point(x + 2 * s, y)); break;
        default: w.Element(4, 12, w.P().Point(x, y).Vdc(s / 2)); break;
        }
    }
    return w.out;
}

Bytes LargeWpg()
{
    std::mt19937 random(7);
    WpgWriter w;
    // Here an inch has 1,200 units: 10200 / 8.5 and 13200 / 11.
    w.Start(10200, 13200).Line(1, 0, 12);
    for (int i = 0; i < kElements; ++i) {
        const int x = static_cast<int>(random() % 9600), y = static_cast<int>(random() % 12600);
        // Sizes run from 24 to 503, so x + s is at most 10102 and y + s at most 13102, both inside
        // the page.
        const int s = 24 + static_cast<int>(random() % 480);
        w.Fill(1, static_cast<int>(random() % 16));
        switch (i % 3) {
        case 0: w.Record(0x08, {3, x, y, x + s, y, x + s / 2, y + s}); break;
        case 1: w.Record(0x07, {x, y + s, s, s / 2}); break;
        default: w.Record(0x09, {x, y, s / 2, s / 3, 0, 0, 360, 0}); break;
        }
    }
    w.End();
    return w.out;
}

Bytes LargeWmf()
{
    std::mt19937 random(7);
    return PlaceableFile(RECT{0, 0, 8500, 11000}, 1000, [&](HDC dc) {
        for (int i = 0; i < kElements; ++i) {
            const int x = static_cast<int>(random() % 8000), y = static_cast<int>(random() % 10500);
            const int s = 20 + static_cast<int>(random() % 400);
            // Only every 16th shape, starting with the first, changes the colours and the edge:
            // 1,875 changes in all, and the shapes between keep the last setting.
            if (i % 16 == 0)
                Shape(dc, RGB(random() % 256, random() % 256, random() % 256), RGB(0, 0, 0), 1 + int(random() % 12));
            switch (i % 4) {
            case 0: {
                const POINT p[3] = {{x, y}, {x + s, y}, {x + s / 2, y + s}};
                Polygon(dc, p, 3);
                break;
            }
            case 1: Rectangle(dc, x, y, x + s, y + s / 2); break;
            case 2: {
                const POINT p[3] = {{x, y}, {x + s, y + s}, {x + 2 * s, y}};
                Polyline(dc, p, 3);
                break;
            }
            // Ellipse takes a bounding box, so the centre becomes two corners: s = 100 reaches 50
            // units to each side.
            default: Ellipse(dc, x - s / 2, y - s / 2, x + s / 2, y + s / 2); break;
            }
        }
    });
}

// Writes the three pictures into a temporary folder of its own and removes the folder with its
// contents when destroyed. mkdtemp puts the final name into the pattern, which must therefore be a
// writable array.
struct Page {
    std::string dir, cgm, wpg, wmf;
    Page()
    {
        char pattern[] = "/tmp/orv-vector-bench-XXXXXX";
        dir = mkdtemp(pattern);
        cgm = dir + "/large.cgm";
        wpg = dir + "/large.wpg";
        wmf = dir + "/large.wmf";
        for (auto [path, bytes] : {std::pair{cgm, LargeCgm()}, std::pair{wpg, LargeWpg()}, std::pair{wmf, LargeWmf()}}) {
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~Page() { std::filesystem::remove_all(dir); }
};

enum class Kind { Cgm, Wpg, Wmf };

void Draw(benchmark::State& state, Kind kind)
{
    // Being static, the page is built by the first run that gets here, before its loop starts;
    // later runs of all three kinds reuse the files, which go when the program exits.
    static Page page;
    DibTarget target(kPageWidth, kPageHeight, 24);
    VectorDrawRequest request;
    request.dc = target.Hdc();
    // The box and the visible part are both the whole page, so a single call covers the picture.
    request.box = request.visible = RECT{0, 0, kPageWidth, kPageHeight};
    request.offscreen = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        target.Fill(WHITENESS);
        state.ResumeTiming();
        // The player is made anew from the path in each iteration while the clock runs, so its
        // construction and destruction count in the time per page.
        if (kind == Kind::Wmf) {
            CWmfPlayer player(page.wmf.c_str());
            benchmark::DoNotOptimize(player.PlayMetafileBanded(request));
        } else if (kind == Kind::Wpg) {
            CWpgPlayer player(page.wpg.c_str(), CWpgPlayer::DRAW);
            benchmark::DoNotOptimize(player.RenderVectorBand(request, FALSE));
        } else {
            CCgmPlayer player(page.cgm.c_str(), CCgmPlayer::DRAW, TRUE, nullptr);
            benchmark::DoNotOptimize(player.RenderVectorBand(request, FALSE));
        }
    }
    state.SetLabel(request.offscreen ? "offscreen" : "straight");
}

void BM_CgmPage(benchmark::State& state) { Draw(state, Kind::Cgm); }
void BM_WpgPage(benchmark::State& state) { Draw(state, Kind::Wpg); }
void BM_WmfPage(benchmark::State& state) { Draw(state, Kind::Wmf); }

}  // namespace

// The argument sets request.offscreen: 0 draws straight onto the page, 1 goes through the
// off-screen pair.
BENCHMARK(BM_CgmPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WpgPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WmfPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
