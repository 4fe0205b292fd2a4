// A 3000 x 2000 24-bit picture scaled onto a letter page at 300 dpi (2550 x 1700 of it),
// drawn through the image renderer into 24-bit and 8-bit page contexts. The 24-bit drawing,
// nearest pixel, runs against pixman scaling the same picture with its nearest filter,
// between its 24-bit images (PIXMAN_r8g8b8, our byte order, which pixman scales by its
// general code) and between its 32-bit ones (PIXMAN_x8r8g8b8, its fast road); pixman's page
// must equal ours pixel for pixel. Our 8-bit drawing also dithers to the colour cube, which
// no peer does: it runs against our own 24-bit drawing, so that ratio tells the price of it.
// Each comparison runs both sides alternately in one loop and prints
//   ratio <what> <peer time / our time>
// (above 1: ours is faster).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "graphics/pipeline/imagerenderer.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"

namespace {

constexpr int kSourceWidth = 3000, kSourceHeight = 2000;
constexpr int kPageWidth = 2550, kPageHeight = 1700;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::exit(1);
    }
}

uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>((x * (c + 1) + y * (3 - c)) & 0xFF); }

// The picture as an RGB image source over rows in memory.
class CPictureSource : public CImageSource {
public:
    CPictureSource() : m_pixels(static_cast<size_t>(kSourceWidth) * kSourceHeight * 3)
    {
        for (int y = 0; y < kSourceHeight; ++y)
            for (int x = 0; x < kSourceWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    m_pixels[(static_cast<size_t>(y) * kSourceWidth + x) * 3 + c] = Sample(x, y, c);
    }
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        info->m_kind = 2;
        info->m_bits = 8;
        info->m_planes = 3;
        info->m_width = kSourceWidth;
        info->m_height = kSourceHeight;
        return ERRORCODE_None;
    }
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*) override
    {
        const size_t row = static_cast<size_t>(kSourceWidth) * 3;
        std::memcpy(dest, m_pixels.data() + row * static_cast<size_t>(first), row * static_cast<size_t>(count));
        return ERRORCODE_None;
    }
    const uint8_t* Pixels() const { return m_pixels.data(); }

private:
    std::vector<uint8_t> m_pixels;
};

CPictureSource& Source()
{
    static CPictureSource source;
    return source;
}

using orvbench::Alternate;

// A page DIB context of the given depth (8 bits: the program's colour table).
struct OurPage {
    std::vector<uint8_t> dib;
    HDC dc{};
    CRenderContext rc;
    explicit OurPage(int bits)
    {
        const int colours = bits == 8 ? 256 : 0;
        const size_t stride = static_cast<size_t>((kPageWidth * bits + 31) / 32 * 4);
        dib.assign(40 + 4 * static_cast<size_t>(colours) + stride * kPageHeight, 0);
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = kPageWidth;
        header.biHeight = kPageHeight;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        std::memcpy(dib.data(), &header, 40);
        for (int i = 0; i < colours; ++i)
            std::memset(dib.data() + 40 + 4 * i, i, 3);
        dc = CreateDC("ORVDIB", nullptr, nullptr, dib.data());
        Check(dc != HDC(), "a page DIB context");
        rc.m_hDC = dc;
        rc.m_resolutionX = rc.m_resolutionY = 1800;  // one document unit a device pixel
        rc.m_noOverlay = 1;
        rc.DetectRasterType(dc, 0);
    }
    ~OurPage() { DeleteDC(dc); }
    void Draw()
    {
        PictureRenderSettings s;
        s.bounds = s.upright = RECT{0, 0, kPageWidth, kPageHeight};
        CRenderResult* r = RenderImage(s, RECT{0, 0, kPageWidth, kPageHeight}, nullptr, &Source(), &rc, nullptr);
        Check(r == nullptr, "our drawing");
    }
};

struct PixmanScale {
    pixman_format_code_t format;
    int pageStride;
    std::vector<uint32_t> source, page;
    pixman_image_t* from;
    pixman_image_t* to;
    explicit PixmanScale(pixman_format_code_t f) : format(f)
    {
        const int bytes = f == PIXMAN_r8g8b8 ? 3 : 4;
        const int sourceStride = (kSourceWidth * bytes + 3) / 4 * 4;
        pageStride = (kPageWidth * bytes + 3) / 4 * 4;
        source.assign(static_cast<size_t>(sourceStride) / 4 * kSourceHeight, 0);
        page.assign(static_cast<size_t>(pageStride) / 4 * kPageHeight, 0);
        auto* out = reinterpret_cast<uint8_t*>(source.data());
        for (int y = 0; y < kSourceHeight; ++y) {
            const uint8_t* in = Source().Pixels() + static_cast<size_t>(y) * kSourceWidth * 3;
            uint8_t* row = out + static_cast<size_t>(y) * sourceStride;
            // The source's red, green, blue become pixman's blue, green, red bytes.
            for (int x = 0; x < kSourceWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    row[bytes * x + c] = in[3 * x + 2 - c];
        }
        from = pixman_image_create_bits(f, kSourceWidth, kSourceHeight, source.data(), sourceStride);
        to = pixman_image_create_bits(f, kPageWidth, kPageHeight, page.data(), pageStride);
        Check(from && to, "pixman images");
        // Our renderer takes the source pixel under each page pixel's far edge (the later one
        // on a tie), pixman the one under its centre, with its scale rounded to 16 bits of
        // fraction: moved by half a page pixel less a fortieth of a source pixel, it picks
        // what ours does everywhere.
        const double sx = static_cast<double>(kSourceWidth) / kPageWidth, sy = static_cast<double>(kSourceHeight) / kPageHeight;
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
        pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(sx / 2 - 1.0 / 40),
                                   pixman_double_to_fixed(sy / 2 - 1.0 / 40));
        pixman_image_set_transform(from, &t);
        pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    ~PixmanScale()
    {
        pixman_image_unref(from);
        pixman_image_unref(to);
    }
    void Draw()
    {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kPageWidth, kPageHeight);
    }
    // Our page (bottom-up) against pixman's, pixel for pixel.
    void CheckSame(const OurPage& ours, const char* what) const
    {
        const int bytes = format == PIXMAN_r8g8b8 ? 3 : 4;
        const size_t stride = static_cast<size_t>((kPageWidth * 24 + 31) / 32 * 4);
        for (int y = 0; y < kPageHeight; ++y) {
            const uint8_t* o = ours.dib.data() + 40 + stride * static_cast<size_t>(kPageHeight - 1 - y);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(page.data()) + static_cast<size_t>(y) * pageStride;
            for (int x = 0; x < kPageWidth; ++x)
                if (std::memcmp(o + 3 * x, p + bytes * x, 3) != 0) {
                    std::fprintf(stderr, "%s: pixel %d,%d differs\n", what, x, y);
                    std::exit(1);
                }
        }
    }
};

void BM_Picture24VsPixman(benchmark::State& state, pixman_format_code_t format)
{
    OurPage ours(24);
    PixmanScale peer(format);
    const char* what = format == PIXMAN_r8g8b8 ? "picture24-vs-pixman-nearest-r8g8b8" : "picture24-vs-pixman-nearest-x8r8g8b8";
    Alternate(state, what, [&] { ours.Draw(); }, [&] { peer.Draw(); });
    // Device (10, 20) shows source (12, 24): column ceil(11 x 3000 / 2550) - 1, row ceil(21 x 2000 / 1700) - 1.
    Check(GetPixel(ours.dc, 10, 20) == RGB(Sample(12, 24, 0), Sample(12, 24, 1), Sample(12, 24, 2)), "our scaling");
    peer.CheckSame(ours, what);
}

void BM_Picture8VsPicture24(benchmark::State& state)
{
    OurPage ours(8), ours24(24);
    Alternate(state, "picture8-vs-our-picture24", [&] { ours.Draw(); }, [&] { ours24.Draw(); });
}

BENCHMARK_CAPTURE(BM_Picture24VsPixman, r8g8b8, PIXMAN_r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Picture24VsPixman, x8r8g8b8, PIXMAN_x8r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture8VsPicture24)->UseManualTime()->Unit(benchmark::kMillisecond);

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
