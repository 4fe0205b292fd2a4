// A letter page at 300 dpi (2550 x 3300) stored as GIF, TIFF (uncompressed, LZW and PackBits,
// and as one bit a pixel in modified Huffman), PCX, PSD and JPEG, decoded row by row by our
// readers and, in the same loop, by the libraries other programs use: giflib, libtiff,
// ImageMagick's library (PCX and PSD, whole images) and libjpeg-turbo directly. The files are
// made once at start by the distribution's tools (the modified Huffman one by libtiff), in a
// temporary directory that is removed at the end.
//
// Before a comparison is timed, each side decodes its file once more keeping every row, and
// both pictures must equal the page the files were made from (for JPEG, which loses, each
// other). Each comparison runs both sides alternately (which side goes first alternates too)
// and at the end prints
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

// A colour row is 2550 * 3 = 7650 bytes. A one-bit row is (2550 + 7) / 8 = 319 bytes, whose last
// byte holds six pixels and two unused bits. The checks below rest on these sizes.
constexpr int kWidth = 2550, kHeight = 3300;

std::string s_dir;
// MakeFiles fills both pages once, before the benchmarks run. The Check functions take them as the
// truth, and WriteFaxTiff reads the one-bit one.
std::vector<uint8_t> s_page;  // the page's red, green, blue
std::vector<uint8_t> s_black;  // the one-bit page: 1 where a pixel is black

using orvbench::Alternate;

std::string File(const char* name) { return s_dir + "/" + name; }

// The one-bit page as TIFF rows (1 = black) in modified Huffman, as libtiff writes it.
bool WriteFaxTiff(const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // This comes after the width, bits and samples because libtiff works the default strip out
    // from the size of a row, which follows from those fields.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> row((kWidth + 7) / 8);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y) {
        // The bits are only ORed in below, so the black pixels of the row before would stay
        // without this.
        std::fill(row.begin(), row.end(), 0);
        // The leftmost pixel is the highest bit: x = 10 goes into byte 1 as 0x80 >> 2 = 0x20.
        for (int x = 0; x < kWidth; ++x)
            if (s_black[size_t(y) * kWidth + x])
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        // A failed row ends the loop through ok. The file is still closed and the caller gets
        // false.
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// A scanned-looking page: smooth areas, edges and some noise, in 256 colours; and from it a
// one-bit page of the same blocks and noise.
bool MakeFiles()
{
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orv-readers-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    s_dir = pattern;
    std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    s_page.resize(size_t(kWidth) * kHeight * 3);
    s_black.resize(size_t(kWidth) * kHeight);
    // A fixed start gives the same page, noise included, in every run, so the figures of different
    // runs are for the same picture. The unsigned arithmetic wraps by design.
    uint32_t state = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1103515245u + 12345u;
            // Blocks of 40 x 60 pixels step by 29, and a pixel whose state has its top four bits
            // zero gets 0 to 15 added. At x = 80, y = 60 without noise, v is (2 + 1) * 29 = 87.
            int v = ((x / 40 + y / 60) * 29 + ((state >> 28) == 0 ? (state >> 20) & 15 : 0)) & 255;
            uint8_t* p = &s_page[(size_t(y) * kWidth + x) * 3];
            // The eight bits of v are shared out as three of red, three of green and two of blue,
            // so there are at most 256 colours and a palette file can hold the page without loss;
            // CheckIndexed depends on that. For v = 87 (0x57) the pixel is 0x40, 0xA0, 0xC0.
            p[0] = static_cast<uint8_t>(v & 0xE0);
            p[1] = static_cast<uint8_t>((v << 3) & 0xE0);
            p[2] = static_cast<uint8_t>((v << 6) & 0xC0);
            // Black is v of 128 or more. Noise can cross that line: in a block of value 116, an
            // added 12 or more turns the pixel black, which breaks up the runs of the one-bit
            // page.
            s_black[size_t(y) * kWidth + x] = (v & 0x80) != 0;
        }
    FILE* f = std::fopen(File("page.ppm").c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(head.data(), 1, head.size(), f);
    std::fwrite(s_page.data(), 1, s_page.size(), f);
    // The file has to be closed before the tools start, or the end of the page could still be
    // sitting in the stream's buffer.
    std::fclose(f);
    // The && chain stops at the first tool that fails, so one missing tool makes MakeFiles return
    // false. The cd changes only the shell's directory; this program goes on opening the files by
    // full path through File. page.tif is the LZW one.
    std::string make =
        "cd " + s_dir +
        " && ppmtogif page.ppm > page.gif 2>/dev/null && pnmtotiff -lzw -truecolor page.ppm > page.tif 2>/dev/null"
        " && pnmtotiff -none -truecolor page.ppm > page-none.tif 2>/dev/null"
        " && pnmtotiff -packbits -truecolor page.ppm > page-packbits.tif 2>/dev/null"
        " && ppmtopcx -8bit page.ppm > page.pcx 2>/dev/null && convert page.ppm -depth 8 page.psd"
        " && cjpeg -quality 90 page.ppm > page.jpg";
    return std::system(make.c_str()) == 0 && WriteFaxTiff(File("page-fax.tif"));
}

// One row buffer for both sides, allocated before anything is timed. At four bytes a pixel it has
// room to spare for the three-byte rows. The decoders run one after another, so each may overwrite
// it; a row that is to be kept must be copied out with Rows::Add before the next is read.
std::vector<uint8_t> s_row(size_t(kWidth) * 4);

// Where a side keeps its rows when asked: null while timed.
struct Rows {
    // Rows follow each other from the top with no padding added, so the Check functions find a
    // pixel from its position alone.
    std::vector<uint8_t> bytes;
    // Filled only by the sides that keep palette indices. Entries the file does not define stay
    // black.
    uint8_t palette[256][3] = {};
    void Add(const uint8_t* row, size_t n) { bytes.insert(bytes.end(), row, row + n); }
};

// A position of -1,-1 means the amount of data was wrong and no pixel was compared. The whole
// program ends here, so no ratio is printed for a side that decodes wrongly.
[[noreturn]] void Differs(const char* what, int x, int y)
{
    std::fprintf(stderr, "%s: pixel %d,%d is not the page's\n", what, x, y);
    std::exit(1);
}

// Rows of palette indices (width bytes each) against the page.
void CheckIndexed(const char* what, const Rows& rows)
{
    // The size is checked first so that the indexing below stays inside the vector.
    if (rows.bytes.size() != size_t(kWidth) * kHeight)
        Differs(what, -1, -1);
    // Colours are compared, not indices, because the order of the palette is the choice of the
    // tool that wrote the file.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (std::memcmp(rows.palette[rows.bytes[size_t(y) * kWidth + x]], &s_page[(size_t(y) * kWidth + x) * 3], 3))
                Differs(what, x, y);
}

// Rows of three bytes a pixel, red first or blue first, against the page.
void CheckRgb(const char* what, const Rows& rows, bool blueFirst)
{
    if (rows.bytes.size() != s_page.size())
        Differs(what, -1, -1);
    // i steps over whole pixels. With blue first, c = 0 (red) is looked up at i + 2. Byte offset
    // 7653 is pixel 2551, reported as 1,1.
    for (size_t i = 0; i < s_page.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (rows.bytes[i + (blueFirst ? 2 - c : c)] != s_page[i + c])
                Differs(what, int(i / 3 % kWidth), int(i / 3 / kWidth));
}

// Packed one-bit rows, 1 meaning black or white, against the one-bit page.
void CheckBits(const char* what, const Rows& rows, bool oneIsBlack)
{
    // Only the 2550 pixels of a row are compared; the two spare bits at its end may hold anything.
    const size_t rowBytes = (kWidth + 7) / 8;
    if (rows.bytes.size() != rowBytes * kHeight)
        Differs(what, -1, -1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // For x = 10 this takes byte 1 and shifts it right by 5, the mirror of how
            // WriteFaxTiff sets the bit.
            bool one = (rows.bytes[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            // The inner comparison gives the bit expected: with oneIsBlack a black pixel must be
            // 1, without it a black pixel must be 0.
            if (one != (oneIsBlack == (s_black[size_t(y) * kWidth + x] != 0)))
                Differs(what, x, y);
        }
}

// ---- Ours ----

void OurGif(Rows* rows)
{
    // Opening the file and reading its header are part of each call, so they are timed along with
    // the rows, as they are for the peers.
    CBufferedStorageFile file(File("page.gif").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CGifDecoder decoder(&file);
    uint8_t palette[256][3];
    BOOL filled;
    // A decoding error aborts instead of being passed on, since the time of a decode that stopped
    // early would mean nothing.
    if (decoder.Begin(palette, 256, &filled) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < kHeight; ++y) {
        if (decoder.ReadRows(y, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
        // In the timed runs rows is null, so the copying costs neither side anything but this
        // test.
        if (rows)
            rows->Add(s_row.data(), kWidth);
    }
    if (rows)
        std::memcpy(rows->palette, palette, sizeof palette);
    file.Close();
}

void OurTiff(const char* name, Rows* rows)
{
    CBufferedStorageFile file(File(name).c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CTiffSummary summary;
    int32_t x, y;
    // The summary filled here is what the decoder is built from, and it also gives the row length
    // used below, so this has to succeed first.
    if (ExamineTiff(&file, &summary, &x, &y) != ERRORCODE_None)
        std::abort();
    CTiffDecoder decoder(&file, &summary);
    if (decoder.Begin(nullptr, 0, nullptr) != ERRORCODE_None)
        std::abort();
    for (int r = 0; r < kHeight; ++r) {
        if (decoder.ReadRows(r, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
        // The length is the reader's own figure. It must come to 7650 for the colour files and 319
        // for the one-bit file, or the size test in CheckRgb or CheckBits fails.
        if (rows)
            rows->Add(s_row.data(), summary.m_rowBytes);
    }
    file.Close();
}

void OurPcx(Rows* rows)
{
    CBufferedStorageFile file(File("page.pcx").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    CPcxInfo info;
    uint16_t w, h;
    // The size comes from the file's header and drives both the decoder and the loop. If it were
    // not the page's, CheckIndexed would see it in the total number of bytes.
    if (ReadPcxHeader(&file, &w, &h, &info) != ERRORCODE_None)
        std::abort();
    CPcxDecoder decoder(&file, &info, w, h);
    uint8_t palette[256][3];
    BOOL filled;
    if (decoder.Begin(palette, 256, &filled) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < h; ++y) {
        if (decoder.ReadRows(y, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
        if (rows)
            rows->Add(s_row.data(), w);
    }
    if (rows)
        std::memcpy(rows->palette, palette, sizeof palette);
    file.Close();
}

void OurPsd(Rows* rows)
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
    for (int y = 0; y < header.m_height; ++y) {
        if (decoder.ReadRows(y, s_row.data(), 1, nullptr) != ERRORCODE_None)
            std::abort();
        // CheckRgb expects red, green and blue side by side, so RowBytes must be 7650 here
        // although a PSD file stores its channels apart.
        if (rows)
            rows->Add(s_row.data(), decoder.RowBytes());
    }
    file.Close();
}

void OurJpeg(Rows* rows)
{
    CBufferedStorageFile file(File("page.jpg").c_str());
    file.SetOpenMode(CBufferedStorageFile::ReadOnlyMode);
    // The buffer is set before the decoder first reads from the file.
    file.SetBuffer(CBufferedStorageFile::MaxBufferSize);
    CJpegDecoder decoder;
    if (decoder.Begin(&file) != ERRORCODE_None)
        std::abort();
    for (int y = 0; y < kHeight; ++y) {
        if (decoder.ReadRows(y, s_row.data(), 1) != ERRORCODE_None)
            std::abort();
        // These rows are blue first, which is why Libjpeg asks for the same order before the two
        // are compared.
        if (rows)
            rows->Add(s_row.data(), size_t(kWidth) * 3);
    }
    // The decoder was given the file in Begin, so it is ended before the file is closed.
    decoder.End();
    file.Close();
}

// ---- Peers ----

void Giflib(Rows* rows)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(File("page.gif").c_str(), &error);
    if (!gif)
        std::abort();
    GifRecordType type;
    // Extension records may stand before the picture. Each has to be read to its last block, where
    // ext becomes null, before the next record type can be asked for. The loop stops at the first
    // image.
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
    // giflib hands over lines in the order they are stored, so this matches the page only for a
    // file that is not interlaced.
    for (int y = 0; y < gif->Image.Height; ++y) {
        if (DGifGetLine(gif, s_row.data(), gif->Image.Width) == GIF_ERROR)
            std::abort();
        if (rows)
            rows->Add(s_row.data(), size_t(gif->Image.Width));
    }
    if (rows) {
        // A colour map of the image itself takes precedence over the file's common one. With
        // neither, map is null and the palette stays black, which CheckIndexed would report.
        const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
        for (int i = 0; map && i < map->ColorCount && i < 256; ++i) {
            rows->palette[i][0] = map->Colors[i].Red;
            rows->palette[i][1] = map->Colors[i].Green;
            rows->palette[i][2] = map->Colors[i].Blue;
        }
    }
    DGifCloseFile(gif, &error);
}

void Libtiff(const char* name, Rows* rows)
{
    TIFF* tif = TIFFOpen(File(name).c_str(), "r");
    if (!tif)
        std::abort();
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // libtiff tells how long a decoded row is, so the same code serves the colour and the one-bit
    // files. This buffer is allocated in every call, timed ones too.
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    // The rows are taken strictly in order, since libtiff cannot jump about freely inside a
    // compressed strip.
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            std::abort();
        if (rows)
            rows->Add(row.data(), row.size());
    }
    TIFFClose(tif);
}

void Magick(const char* name, Rows* rows)
{
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImageInfo* info = CloneImageInfo(nullptr);
    std::snprintf(info->filename, sizeof info->filename, "%s", File(name).c_str());
    // This decodes the whole picture into memory, and in a timed run it is all the work there is
    // apart from setting up and freeing.
    Image* image = ReadImage(info, exception);
    if (!image)
        std::abort();
    // Turning the library's pixels into RGB bytes is done only for the check, so its cost does not
    // count against the peer.
    if (rows) {
        rows->bytes.resize(size_t(image->columns) * image->rows * 3);
        if (!ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGB", CharPixel, rows->bytes.data(),
                               exception))
            std::abort();
    }
    DestroyImageList(image);
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
}

void Libjpeg(Rows* rows)
{
    FILE* f = std::fopen(File("page.jpg").c_str(), "rb");
    if (!f)
        std::abort();
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error handler must be in place before the decompressor is created, because creating it
    // can already report an error. The standard handler ends the program on a fatal one.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default output colour space, so the choice has to come after it
    // and before the start. Blue first is an extension of libjpeg-turbo.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    JSAMPROW lines[1] = {s_row.data()};
    // jpeg_read_scanlines moves output_scanline on by the rows it delivered, which is what ends
    // the loop.
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, lines, 1);
        if (rows)
            rows->Add(s_row.data(), size_t(info.output_width) * 3);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // jpeg_stdio_src only borrows the stream, so it is closed here, once the decompressor is gone.
    std::fclose(f);
}

// ---- The comparisons: checked once, then timed ----

void BM_Gif(benchmark::State& state)
{
    // The benchmark library may call this function several times while it settles the number of
    // iterations, and the check is then repeated each time, outside the timed work.
    Rows ours, peer;
    OurGif(&ours);
    Giflib(&peer);
    CheckIndexed("our GIF", ours);
    CheckIndexed("giflib", peer);
    Alternate(state, "gif_giflib", [] { OurGif(nullptr); }, [] { Giflib(nullptr); });
}

// name: the file; bits: one bit a pixel, white is zero.
void BM_Tiff(benchmark::State& state, const char* what, const char* name, bool bits)
{
    Rows ours, peer;
    OurTiff(name, &ours);
    Libtiff(name, &peer);
    if (bits) {
        // Ours turns white-is-zero rows over (1 = white); libtiff hands them as stored.
        CheckBits("our TIFF", ours, false);
        CheckBits("libtiff", peer, true);
    } else {
        CheckRgb("our TIFF", ours, false);
        CheckRgb("libtiff", peer, false);
    }
    // The lambdas keep only the pointer to the name, which is good for the whole run because the
    // names registered below are string literals.
    Alternate(state, what, [name] { OurTiff(name, nullptr); }, [name] { Libtiff(name, nullptr); });
}

void BM_Pcx(benchmark::State& state)
{
    Rows ours, peer;
    OurPcx(&ours);
    Magick("page.pcx", &peer);
    // Our reader gives indices and a palette while ImageMagick is asked for RGB, so the two need
    // different checks against the same page.
    CheckIndexed("our PCX", ours);
    CheckRgb("ImageMagick's PCX", peer, false);
    Alternate(state, "pcx_imagemagick", [] { OurPcx(nullptr); }, [] { Magick("page.pcx", nullptr); });
}

void BM_Psd(benchmark::State& state)
{
    Rows ours, peer;
    OurPsd(&ours);
    Magick("page.psd", &peer);
    CheckRgb("our PSD", ours, false);
    CheckRgb("ImageMagick's PSD", peer, false);
    Alternate(state, "psd_imagemagick", [] { OurPsd(nullptr); }, [] { Magick("page.psd", nullptr); });
}

void BM_Jpeg(benchmark::State& state)
{
    Rows ours, peer;
    OurJpeg(&ours);
    Libjpeg(&peer);
    // The vectors are equal only if both the length and every byte agree. That asks for the same
    // rounding in both decoders, not just pictures that look alike.
    if (ours.bytes != peer.bytes) {
        std::fprintf(stderr, "our JPEG rows are not libjpeg's\n");
        std::exit(1);
    }
    Alternate(state, "jpeg_libjpeg", [] { OurJpeg(nullptr); }, [] { Libjpeg(nullptr); });
}

// With manual time the library counts the seconds it is handed for each iteration instead of using
// its own clock.
BENCHMARK(BM_Gif)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_Tiff, none, "tiff_none_libtiff", "page-none.tif", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Tiff, lzw, "tiff_lzw_libtiff", "page.tif", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Tiff, packbits, "tiff_packbits_libtiff", "page-packbits.tif", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_Tiff, modified_huffman, "tiff_modified_huffman_libtiff", "page-fax.tif", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_Pcx)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Psd)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Jpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv)
{
    // Initialize takes the library's own options out of argv, so whatever is left for the next
    // test is a mistake by the caller.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // ImageMagick must be set up before the first ReadImage. MagickFalse leaves the program's
    // signal handlers alone.
    MagickCoreGenesis(argv[0], MagickFalse);
    // Only warnings are silenced; libtiff still prints its errors.
    TIFFSetWarningHandler(nullptr);
    if (!MakeFiles()) {
        std::fprintf(stderr, "could not make the files\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratios are printed once all the comparisons have run.
    orvbench::PrintRatios();
    std::error_code ec;
    // The files are opened anew in every call, so the directory can go only after the last
    // benchmark. With an error code given, a failed removal does not throw and the exit status
    // stays 0.
    std::filesystem::remove_all(s_dir, ec);
    MagickCoreTerminus();
    return 0;
}
