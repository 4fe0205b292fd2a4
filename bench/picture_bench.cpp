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
//
// Turned pictures against the same picture drawn upright (the floor a turn is measured
// against): a square of n x n device pixels turned by half a turn, which must give the
// upright drawing flipped both ways pixel for pixel, and by 30 degrees, whose box holds
// (n cos 30 + n sin 30)^2 pixels, at two sizes so that the ratios show the cost growing as
// the output does. The goal is a turned drawing within three times the upright one.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "graphics/pipeline/imagerenderer.h"
#include "graphics/readers/jpegreader.h"
#include "pageobjects/rendercontext.h"
#include "platform/gdi/wingdi.h"
#include "storage/bufferedstoragefile.h"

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

// The photo's directory, in storage that no destructor run at exit takes away before the
// handler that removes the directory reads it.
char g_photoDirectory[64];

void RemovePhotoDirectory()
{
    if (!g_photoDirectory[0])
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_photoDirectory, ignored);
    g_photoDirectory[0] = 0;
}

// Interrupted or stopped, the program removes the directory too, then ends as the signal would.
void RemovePhotoDirectoryAndEnd(int number)
{
    RemovePhotoDirectory();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

CPictureSource& Source()
{
    static CPictureSource source;
    return source;
}

// The picture's top-left side x side pixels, as a source of their own.
class CCroppedSource : public CImageSource {
public:
    explicit CCroppedSource(int side) : m_side(side) {}
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        info->m_kind = 2;
        info->m_bits = 8;
        info->m_planes = 3;
        info->m_width = static_cast<int16_t>(m_side);
        info->m_height = static_cast<int16_t>(m_side);
        return ERRORCODE_None;
    }
    ERRORCODE BeginRows(CImagePalette*) override { return ERRORCODE_None; }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*) override
    {
        const size_t from = static_cast<size_t>(kSourceWidth) * 3, row = static_cast<size_t>(m_side) * 3;
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(dest + row * static_cast<size_t>(i), Source().Pixels() + from * static_cast<size_t>(first + i), row);
        return ERRORCODE_None;
    }

private:
    int m_side;
};

using orvbench::Alternate;

// A page DIB context of the given size and depth (8 bits: the program's colour table).
struct OurPageOf {
    int width, height;
    std::vector<uint8_t> dib;
    HDC dc{};
    CRenderContext rc;
    OurPageOf(int w, int h, int bits) : width(w), height(h)
    {
        const int colours = bits == 8 ? 256 : 0;
        const size_t stride = static_cast<size_t>((w * bits + 31) / 32 * 4);
        dib.assign(40 + 4 * static_cast<size_t>(colours) + stride * static_cast<size_t>(h), 0);
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = w;
        header.biHeight = h;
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
    ~OurPageOf() { DeleteDC(dc); }
};

// The letter page of the scaling comparisons.
struct OurPage : OurPageOf {
    explicit OurPage(int bits) : OurPageOf(kPageWidth, kPageHeight, bits) {}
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

// A w x h picture drawn 1:1, upright or turned, into a 24-bit page just large enough for its
// turned box.
struct TurnedPage {
    int w, h;
    OurPageOf page;
    TurnedPage(int width, int height, double angle)
        : w(width), h(height), page(Box(width, height, angle) + 2, Box(height, width, angle) + 2, 24)
    {}
    // The box's width (swap the sides for its height).
    static int Box(int a, int b, double angle)
    {
        return static_cast<int>(std::ceil(a * std::fabs(std::cos(angle)) + b * std::fabs(std::sin(angle)) - 1e-6));
    }
    void Draw(CImageSource* source, double angle, WORD flags)
    {
        const int cx = page.width / 2, cy = page.height / 2;
        PictureRenderSettings s;
        s.angle = angle;
        s.flags = flags;
        s.upright = RECT{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
        const int bw = Box(w, h, angle), bh = Box(h, w, angle);
        s.bounds = angle == 0.0 ? s.upright : RECT{cx - bw / 2, cy - bh / 2, cx - bw / 2 + bw, cy - bh / 2 + bh};
        CRenderResult* r = RenderImage(s, RECT{0, 0, page.width, page.height}, nullptr, source, &page.rc, nullptr);
        Check(r == nullptr, "a turned drawing");
    }
};

void BM_TurnedHalfVsUprightFlipped(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TurnedPage turned(n, n, M_PI), upright(n, n, M_PI);
    CCroppedSource source(n);
    const std::string what = "turned180-vs-upright-flipped-" + std::to_string(n);
    Alternate(state, what.c_str(), [&] { turned.Draw(&source, M_PI, 0); },
              [&] { upright.Draw(&source, 0.0, PICTURE_FLIP_H | PICTURE_FLIP_V); });
    Check(turned.page.dib == upright.page.dib, "half a turn is the picture flipped both ways");
}

void BM_Turned30VsUpright(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double angle = 30 * M_PI / 180;
    TurnedPage turned(n, n, angle), upright(n, n, angle);
    CCroppedSource source(n);
    const std::string what = "turned30-vs-upright-" + std::to_string(n);
    Alternate(state, what.c_str(), [&] { turned.Draw(&source, angle, 0); }, [&] { upright.Draw(&source, 0.0, 0); });
    // Both show the picture's centre at the page's centre.
    const int cx = turned.page.width / 2, cy = turned.page.height / 2;
    Check(GetPixel(turned.page.dc, cx, cy) == GetPixel(upright.page.dc, cx, cy), "the turned picture's centre");
}

// A photo as its JPEG file is read: 6 x 8 inches at 300 dpi (1800 x 2400), written by cjpeg
// from the picture's pixels and decoded through the program's JPEG decoder for each drawing.
class CPhotoSource : public CImageSource {
public:
    explicit CPhotoSource(const std::string& path) : m_file(path.c_str())
    {
        m_file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
        m_file.SetBuffer(CBufferedStorageFile::MaxBufferSize);
        Check(m_decoder.Begin(&m_file) == ERRORCODE_None, "the photo's header");
        m_header = m_decoder.Header();
        m_decoder.End();
    }
    ~CPhotoSource() override
    {
        EndRead();
        m_file.Close();
    }
    ERRORCODE GetInfo(CImageInfo* info) override
    {
        info->m_kind = 2;
        info->m_bits = 8;
        info->m_planes = 3;
        info->m_red_offset = 0;
        info->m_width = static_cast<int16_t>(m_header.width);
        info->m_height = static_cast<int16_t>(m_header.height);
        return ERRORCODE_None;
    }
    ERRORCODE BeginRows(CImagePalette*) override { return m_decoder.Begin(&m_file); }
    ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*) override
    {
        return m_decoder.ReadRows(first, dest, count);
    }
    void EndRows() override { m_decoder.End(); }

private:
    CBufferedStorageFile m_file;
    CJpegDecoder m_decoder;
    CJpegHeader m_header;
};

constexpr int kPhotoWidth = 1800, kPhotoHeight = 2400;

// The photo's file, made once in a directory of its own that goes when the program ends.
const std::string& PhotoFile()
{
    static std::string path = [] {
        char pattern[] = "/tmp/orv-picture-bench-XXXXXX";
        Check(mkdtemp(pattern) != nullptr, "a directory for the photo");
        const std::string dir = pattern;
        // Removed on every road out: the end of main, a failed check (std::exit) and a signal.
        std::snprintf(g_photoDirectory, sizeof g_photoDirectory, "%s", pattern);
        std::atexit(RemovePhotoDirectory);
        for (const int number : {SIGINT, SIGTERM, SIGHUP})
            std::signal(number, RemovePhotoDirectoryAndEnd);
        std::string ppm = "P6\n" + std::to_string(kPhotoWidth) + " " + std::to_string(kPhotoHeight) + "\n255\n";
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    ppm.push_back(static_cast<char>(Sample(x % kSourceWidth, y % kSourceHeight, c)));
        FILE* f = std::fopen((dir + "/photo.ppm").c_str(), "wb");
        Check(f != nullptr, "the photo's pixels");
        std::fwrite(ppm.data(), 1, ppm.size(), f);
        std::fclose(f);
        Check(std::system(("cjpeg -quality 90 " + dir + "/photo.ppm > " + dir + "/photo.jpg").c_str()) == 0,
              "cjpeg");
        return dir + "/photo.jpg";
    }();
    return path;
}

void BM_PhotoTurnedVsUpright(benchmark::State& state)
{
    const int degrees = static_cast<int>(state.range(0));
    const double angle = degrees * M_PI / 180;
    TurnedPage turned(kPhotoWidth, kPhotoHeight, angle), upright(kPhotoWidth, kPhotoHeight, angle);
    CPhotoSource a(PhotoFile()), b(PhotoFile());
    const std::string what = "photo-turned" + std::to_string(degrees) + "-vs-upright";
    Alternate(state, what.c_str(), [&] { turned.Draw(&a, angle, 0); }, [&] { upright.Draw(&b, 0.0, 0); });
    const int cx = turned.page.width / 2, cy = turned.page.height / 2;
    Check(GetPixel(turned.page.dc, cx, cy) == GetPixel(upright.page.dc, cx, cy), "the turned photo's centre");
}

BENCHMARK_CAPTURE(BM_Picture24VsPixman, r8g8b8, PIXMAN_r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Picture24VsPixman, x8r8g8b8, PIXMAN_x8r8g8b8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture8VsPicture24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnedHalfVsUprightFlipped)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Turned30VsUpright)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoTurnedVsUpright)->Arg(10)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond);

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
