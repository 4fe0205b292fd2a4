// A 3000 x 2000 24-bit picture scaled onto a letter page at 300 dpi (2550 x 1700 of it),
// drawn through the image renderer into 24-bit and 8-bit page contexts, against pixman
// scaling the same picture between 24-bit images with the nearest and the bilinear filter.
// Each comparison runs both sides alternately in one loop and prints
//   ratio <what> <peer time / our time>
// (above 1: ours is faster). Our 8-bit drawing also dithers to the colour cube; pixman's
// side stays 24-bit (it has no dithered 8-bit output), so that ratio tells the price of it.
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
    std::vector<uint32_t> source, page;
    pixman_image_t* from;
    pixman_image_t* to;
    explicit PixmanScale(pixman_filter_t filter)
    {
        const int sourceStride = (kSourceWidth * 3 + 3) / 4 * 4, pageStride = (kPageWidth * 3 + 3) / 4 * 4;
        source.assign(static_cast<size_t>(sourceStride) / 4 * kSourceHeight, 0);
        page.assign(static_cast<size_t>(pageStride) / 4 * kPageHeight, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(source.data());
        for (int y = 0; y < kSourceHeight; ++y)
            std::memcpy(bytes + static_cast<size_t>(y) * sourceStride,
                        Source().Pixels() + static_cast<size_t>(y) * kSourceWidth * 3, static_cast<size_t>(kSourceWidth) * 3);
        from = pixman_image_create_bits(PIXMAN_r8g8b8, kSourceWidth, kSourceHeight, source.data(), sourceStride);
        to = pixman_image_create_bits(PIXMAN_r8g8b8, kPageWidth, kPageHeight, page.data(), pageStride);
        Check(from && to, "pixman images");
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(static_cast<double>(kSourceWidth) / kPageWidth),
                                    pixman_double_to_fixed(static_cast<double>(kSourceHeight) / kPageHeight));
        pixman_image_set_transform(from, &t);
        pixman_image_set_filter(from, filter, nullptr, 0);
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
};

void BM_Picture24VsPixmanNearest(benchmark::State& state)
{
    OurPage ours(24);
    PixmanScale peer(PIXMAN_FILTER_NEAREST);
    Alternate(state, "picture24-vs-pixman-nearest", [&] { ours.Draw(); }, [&] { peer.Draw(); });
    // Device (10, 20) shows source (12, 24): column ceil(11 x 3000 / 2550) - 1, row ceil(21 x 2000 / 1700) - 1.
    Check(GetPixel(ours.dc, 10, 20) == RGB(Sample(12, 24, 0), Sample(12, 24, 1), Sample(12, 24, 2)), "our scaling");
}

void BM_Picture24VsPixmanBilinear(benchmark::State& state)
{
    OurPage ours(24);
    PixmanScale peer(PIXMAN_FILTER_BILINEAR);
    Alternate(state, "picture24-vs-pixman-bilinear", [&] { ours.Draw(); }, [&] { peer.Draw(); });
}

void BM_Picture8VsPixmanNearest(benchmark::State& state)
{
    OurPage ours(8);
    PixmanScale peer(PIXMAN_FILTER_NEAREST);
    Alternate(state, "picture8-vs-pixman-nearest", [&] { ours.Draw(); }, [&] { peer.Draw(); });
}

BENCHMARK(BM_Picture24VsPixmanNearest)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture24VsPixmanBilinear)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture8VsPixmanNearest)->UseManualTime()->Unit(benchmark::kMillisecond);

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
