// A letter page at 300 dpi (2550 x 3300) stored as GIF, LZW TIFF, PCX, PSD and JPEG, decoded
// row by row by our readers and, in the same loop, by the libraries other programs use:
// giflib, libtiff, ImageMagick's library (PCX and PSD, whole images) and libjpeg-turbo
// directly. The files are made once at start by the distribution's tools, in a temporary
// directory that is removed at the end.
//
// Each comparison runs both sides alternately (which side goes first alternates too) and at
// the end prints
//   ratio <what> <peer time / our time>
// (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "graphics/readers/gifreader.h"
#include "graphics/readers/jpegreader.h"
#include "graphics/readers/pcxreader.h"
#include "graphics/readers/psdreader.h"
#include "graphics/readers/tiffreader.h"
#include "storage/bufferedstoragefile.h"

// The peers' headers come last: they define TRUE and FALSE their own way.
#include <gif_lib.h>
#include <jpeglib.h>
#include <magick/MagickCore.h>
#include <tiffio.h>

namespace {

constexpr int kWidth = 2550, kHeight = 3300;

std::string s_dir;

using orvbench::Alternate;

std::string File(const char* name) { return s_dir + "/" + name; }

// A scanned-looking page: smooth areas, edges and some noise, in 256 colours.
bool MakeFiles()
{
    char pattern[] = "/tmp/orv-readers-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    s_dir = pattern;
    std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    uint32_t state = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1103515245u + 12345u;
            int v = ((x / 40 + y / 60) * 29 + ((state >> 28) == 0 ? (state >> 20) & 15 : 0)) & 255;
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
            p[0] = static_cast<uint8_t>(v & 0xE0);
            p[1] = static_cast<uint8_t>((v << 3) & 0xE0);
            p[2] = static_cast<uint8_t>((v << 6) & 0xC0);
        }
    FILE* f = std::fopen(File("page.ppm").c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(head.data(), 1, head.size(), f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
    std::string make =
        "cd " + s_dir +
        " && ppmtogif page.ppm > page.gif 2>/dev/null && pnmtotiff -lzw -truecolor page.ppm > page.tif 2>/dev/null"
        " && ppmtopcx -8bit page.ppm > page.pcx 2>/dev/null && convert page.ppm -depth 8 page.psd"
        " && cjpeg -quality 90 page.ppm > page.jpg";
    return std::system(make.c_str()) == 0;
}

std::vector<uint8_t> s_row(size_t(kWidth) * 4);

// ---- Ours ----

void OurGif()
{
    CBufferedStorageFile file(File("page.gif").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CGifDecoder decoder(&file);
    uint8_t palette[256][3];
    BOOL filled;
    if (decoder.Begin(palette, 256, &filled) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < kHeight; ++y)
        if (decoder.ReadRows(y, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
    file.Close();
}

void OurTiff()
{
    CBufferedStorageFile file(File("page.tif").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CTiffSummary summary;
    int32_t x, y;
    if (ExamineTiff(&file, &summary, &x, &y) != ERRORCODE_None)
        std::abort();
    CTiffDecoder decoder(&file, &summary);
    if (decoder.Begin(nullptr, 0, nullptr) != ERRORCODE_None)
        std::abort();
    for (int r = 0; r < kHeight; ++r)
        if (decoder.ReadRows(r, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
    file.Close();
}

void OurPcx()
{
    CBufferedStorageFile file(File("page.pcx").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CPcxInfo info;
    uint16_t w, h;
    if (ReadPcxHeader(&file, &w, &h, &info) != ERRORCODE_None)
        std::abort();
    CPcxDecoder decoder(&file, &info, w, h);
    uint8_t palette[256][3];
    BOOL filled;
    if (decoder.Begin(palette, 256, &filled) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < h; ++y)
        if (decoder.ReadRows(y, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
    file.Close();
}

void OurPsd()
{
    CBufferedStorageFile file(File("page.psd").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CPsdHeader header;
    CPsdInfo info;
    if (ReadPsdHeader(&file, &header, &info) != ERRORCODE_None)
        std::abort();
    CPsdDecoder decoder(&file, &info, header.m_width, header.m_height);
    if (decoder.Begin(nullptr, 0, nullptr) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < header.m_height; ++y)
        if (decoder.ReadRows(y, s_row.data(), 1, nullptr) != ERRORCODE_None)
            std::abort();
    file.Close();
}

void OurJpeg()
{
    CBufferedStorageFile file(File("page.jpg").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    file.SetBuffer(CBufferedStorageFile::MaxBufferSize);
    CJpegDecoder decoder;
    if (decoder.Begin(&file) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < kHeight; ++y)
        if (decoder.ReadRows(y, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
    decoder.End();
    file.Close();
}

// ---- Peers ----

void Giflib()
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(File("page.gif").c_str(), &error);
    if (!gif)
        std::abort();
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            std::abort();
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            DGifGetExtension(gif, &code, &ext);
            while (ext)
                DGifGetExtensionNext(gif, &ext);
        }
    } while (type != IMAGE_DESC_RECORD_TYPE);
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        std::abort();
    for (int y = 0; y < gif->Image.Height; ++y)
        if (DGifGetLine(gif, s_row.data(), gif->Image.Width) == GIF_ERROR)
            std::abort();
    DGifCloseFile(gif, &error);
}

void Libtiff()
{
    TIFF* tif = TIFFOpen(File("page.tif").c_str(), "r");
    if (!tif)
        std::abort();
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            std::abort();
    TIFFClose(tif);
}

void Magick(const char* name)
{
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImageInfo* info = CloneImageInfo(nullptr);
    std::snprintf(info->filename, sizeof info->filename, "%s", File(name).c_str());
    Image* image = ReadImage(info, exception);
    if (!image)
        std::abort();
    DestroyImageList(image);
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
}

void Libjpeg()
{
    FILE* f = std::fopen(File("page.jpg").c_str(), "rb");
    if (!f)
        std::abort();
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    JSAMPROW rows[1] = {s_row.data()};
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
}

void BM_Gif(benchmark::State& state) { Alternate(state, "gif_giflib", OurGif, Giflib); }
void BM_Tiff(benchmark::State& state) { Alternate(state, "tiff_lzw_libtiff", OurTiff, Libtiff); }
void BM_Pcx(benchmark::State& state)
{
    Alternate(state, "pcx_imagemagick", OurPcx, [] { Magick("page.pcx"); });
}
void BM_Psd(benchmark::State& state)
{
    Alternate(state, "psd_imagemagick", OurPsd, [] { Magick("page.psd"); });
}
void BM_Jpeg(benchmark::State& state) { Alternate(state, "jpeg_libjpeg", OurJpeg, Libjpeg); }

BENCHMARK(BM_Gif)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Tiff)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Pcx)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Psd)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Jpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MagickCoreGenesis(argv[0], MagickFalse);
    TIFFSetWarningHandler(nullptr);
    if (!MakeFiles()) {
        std::fprintf(stderr, "could not make the files\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    orvbench::PrintRatios();
    std::error_code ec;
    std::filesystem::remove_all(s_dir, ec);
    MagickCoreTerminus();
    return 0;
}
