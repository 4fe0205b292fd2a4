// Writes the seed corpora of the fuzzing entry points into a folder (tests/fuzz/corpus by
// scripts/fuzz.sh --seeds), with the project's own writers wherever it has one, and the
// fixtures of the faults fuzzing found (crash-*), built here so that each shows its fault.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pageobjects/blockcompression.h"
#include "pageobjects/bmpfile.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/text.h"
#include "platform/kernel/ini_text.h"
#include "platform/resources/bundle.h"
#include "platform/resources/rc.h"
#include "storage/arrayrecord.h"
#include "storage/blockdecoders.h"
#include "storage/documentdatabase.h"
#include "storage/fieldlist.h"
#include "storage/journaledfile.h"
#include "storage/storagefile.h"
#include "storage/labelsheetlayout.h"
#include "storage/memorymanager.h"
#include "tests/fuzz/document_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Builds the fuzzing inputs in memory and writes each as one file, in a folder named after the
// kind of input. main sets g_root first, since Save joins every path to it, and then runs the seed
// groups one after another. Each group makes its bytes with the project's writers or by hand,
// little-endian through Put16 and Put32, and hands them to Save, which counts them for the closing
// message. Seeds for records and blocks begin with a selector byte ahead of the data itself.
fs::path g_root;
int g_written = 0;

// Makes the folder when it is missing and replaces a file of the same name, so names must differ
// within one target. A folder that cannot be made throws out of here, as no error code is passed.
void Save(const char* target, const std::string& name, const Bytes& bytes)
{
    fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++g_written;
}

// Appends the low 16 bits, low byte first, whatever the machine's own order. Higher bits are
// dropped: 0x12345 gives 45 23.
void Put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// The low word goes first, so all four bytes are little-endian: 0x00FF8000 gives 00 80 FF 00.
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// ---- metafiles ----

Bytes BitsOf(HMETAFILE mf)
{
    // The first call, without a buffer, only asks for the size. The metafile is deleted once its
    // bytes are copied, so the caller's handle is dead after this.
    DWORD size = GetMetaFileBitsEx(mf, 0, nullptr);
    Bytes bytes(size);
    GetMetaFileBitsEx(mf, size, bytes.data());
    DeleteMetaFile(mf);
    return bytes;
}

// A packed DIB: 40-byte header, a grey table, rows of a simple pattern.
Bytes PackedDib(int32_t width, int32_t height, int bits, DWORD used = 0)
{
    BITMAPINFOHEADER h;
    InitBitmapInfoHeader(&h, width, height, bits);
    // Set before the colours are counted, so that a table shorter than the depth allows is also
    // stored that short: 16 used colours at 8 bits take 64 bytes.
    h.biClrUsed = used;
    Bytes b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    int colours = DibColorCount(&h);
    for (int i = 0; i < colours; ++i) {
        // The test for more than one colour avoids a division by zero. With 16 colours the step is
        // 17. Entries are stored blue, green, red, and red runs the other way, so the first is
        // pure red and the last is cyan.
        uint8_t grey = static_cast<uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
        b.insert(b.end(), {grey, grey, static_cast<uint8_t>(255 - grey), 0});
    }
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes. A negative height, which means rows from the top down, counts by its
    // absolute value.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    for (size_t i = 0; i < stride * static_cast<size_t>(height < 0 ? -height : height); ++i)
        b.push_back(static_cast<uint8_t>(i * 37 + 11));
    return b;
}

void MetafileSeeds()
{
    HDC dc = CreateMetaFile(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(200, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 40, 30);
    Rectangle(dc, 1, 1, 20, 15);
    Ellipse(dc, 10, 5, 30, 25);
    RoundRect(dc, 2, 16, 18, 28, 4, 4);
    POINT tri[3] = {{20, 2}, {38, 20}, {22, 28}};
    Polygon(dc, tri, 3);
    Polyline(dc, tri, 3);
    Pie(dc, 0, 0, 20, 20, 20, 10, 10, 0);
    MoveTo(dc, 0, 29);
    LineTo(dc, 39, 0);
    SetPixel(dc, 5, 5, RGB(255, 0, 255));
    PatBlt(dc, 30, 2, 8, 4, DSTINVERT);
    // A pen or brush must not be deleted while it is selected into a context, so stock objects
    // take their places first.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
    Save("metafile", "shapes", BitsOf(CloseMetaFile(dc)));

    dc = CreateMetaFile(nullptr);
    HFONT font = CreateFont(-12, 0, 0, 0, FW_BOLD, 1, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    SetTextColor(dc, RGB(80, 0, 120));
    TextOut(dc, 2, 2, "Text", 4);
    RECT clip{0, 10, 30, 20};
    int widths[5] = {5, 5, 5, 5, 5};
    // ExtTextOut reads one width for each character, so the array must be as long as the count of
    // 5 passed with it.
    ExtTextOut(dc, 1, 11, ETO_OPAQUE | ETO_CLIPPED, &clip, "wide!", 5, widths);
    RECT box{0, 20, 40, 30};
    DrawText(dc, "two words", -1, &box, DT_WORDBREAK | DT_CENTER);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    Save("metafile", "text", BitsOf(CloseMetaFile(dc)));

    dc = CreateMetaFile(nullptr);
    Bytes eight = PackedDib(4, 4, 8, 16);
    const auto* info8 = reinterpret_cast<const BITMAPINFO*>(eight.data());
    // The bits begin after the 40-byte header and the 16 table entries of 4 bytes, at offset 104.
    // This must follow the used-colour count given to PackedDib above.
    StretchDIBits(dc, 0, 0, 16, 16, 0, 0, 4, 4, eight.data() + 40 + 64, info8, DIB_RGB_COLORS, SRCCOPY);
    Bytes true24 = PackedDib(3, 3, 24);
    SetDIBitsToDevice(dc, 20, 0, 3, 3, 0, 0, 0, 3, true24.data() + 40,
                      reinterpret_cast<const BITMAPINFO*>(true24.data()), DIB_RGB_COLORS);
    Bytes pattern = PackedDib(8, 8, 4);
    HBRUSH dibBrush = CreateDIBPatternBrushPt(pattern.data(), DIB_RGB_COLORS);
    SelectObject(dc, dibBrush);
    Rectangle(dc, 0, 20, 20, 30);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 160, 0));
    SelectObject(dc, hatch);
    Ellipse(dc, 20, 20, 40, 30);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(dibBrush);
    DeleteObject(hatch);
    Save("metafile", "bitmaps", BitsOf(CloseMetaFile(dc)));

    dc = CreateMetaFile(nullptr);
    // LOGPALETTE declares room for a single entry, so the storage is made by hand: one 32-bit word
    // for version and count and one for each of the four entries. Using uint32_t also keeps it
    // aligned.
    std::vector<uint32_t> storage(1 + 4);
    auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 4;
    for (int i = 0; i < 4; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(60 * i), 0, static_cast<BYTE>(255 - 60 * i), 0};
    HPALETTE palette = CreatePalette(lp);
    SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    HRGN region = CreateRectRgn(2, 2, 30, 20);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRgn(dc, region, red);
    FrameRgn(dc, region, red, 2, 1);
    InvertRgn(dc, region);
    SelectClipRgn(dc, region);
    Rectangle(dc, 0, 0, 40, 40);
    DeleteObject(region);
    DeleteObject(red);
    DeleteObject(palette);
    Save("metafile", "regions-palettes", BitsOf(CloseMetaFile(dc)));
}

// A metafile of hand-made records, for layouts the recorder does not write.
class MetaBuilder {
public:
    // The number of handle slots the header declares. One is enough for a metafile that creates a
    // single object.
    explicit MetaBuilder(WORD objects = 1) : m_objects(objects) {}
    void Record(WORD function, const std::vector<uint16_t>& params, const Bytes& tail = {})
    {
        // Record sizes count 16-bit words: two for the size itself, one for the function, then the
        // parameters and the tail rounded up. A tail of 5 bytes takes 3 words, and the zero byte
        // added below fills the last one.
        size_t words = 3 + params.size() + (tail.size() + 1) / 2;
        Put32(m_records, static_cast<uint32_t>(words));
        Put16(m_records, function);
        for (uint16_t p : params)
            Put16(m_records, p);
        m_records.insert(m_records.end(), tail.begin(), tail.end());
        if (tail.size() % 2)
            m_records.push_back(0);
        // The header has to give the size of the largest record, so it is tracked as records are
        // added.
        m_max = std::max<size_t>(m_max, words);
    }
    // Adds the closing record, function 0, and puts the header in front. Call it once, after the
    // last Record, or a second closing record is added.
    Bytes Finish()
    {
        Record(0, {});
        Bytes b;
        Put16(b, 1);
        Put16(b, 9);
        Put16(b, 0x300);
        // The total is in words as well, and covers the 18 header bytes. Records are padded to
        // whole words, so the halving is exact.
        Put32(b, static_cast<uint32_t>((18 + m_records.size()) / 2));
        Put16(b, m_objects);
        Put32(b, static_cast<uint32_t>(m_max));
        Put16(b, 0);
        b.insert(b.end(), m_records.begin(), m_records.end());
        return b;
    }

private:
    Bytes m_records;
    WORD m_objects;
    size_t m_max = 3;
};

// The old device-bitmap description: type, width, height, row bytes, planes, depth, bits.
std::vector<uint16_t> OldBitmap(int width, int height, int rowBytes, int bpp)
{
    // Planes sit in the low byte and bits per pixel in the high byte of one word: 24 bits give
    // 0x1801.
    return {0,
            static_cast<uint16_t>(width),
            static_cast<uint16_t>(height),
            static_cast<uint16_t>(rowBytes),
            static_cast<uint16_t>(1 | (bpp << 8)),
            0,
            0};
}

// The loop writes three kinds of record twice, once with rows of full length and once with rows
// declared as 2 bytes. Three single fixtures with extreme sizes follow.
void MetafileFixtures()
{
    // Old blits whose stored rows are as long as the device bitmap's (a seed), and with
    // rows shorter than the width and depth need: the bitmap was read with its own stride.
    for (bool faulty : {false, true}) {
        MetaBuilder blit;
        // Metafile parameters lie in the reverse of the call's order, with the low word of the
        // raster operation first: 0x0020, 0x00CC is 0x00CC0020, SRCCOPY. Then come source y and x,
        // height 4, width 60, destination y and x.
        std::vector<uint16_t> p{0x0020, 0x00CC, 0, 0, 4, 60, 0, 0};
        // 60 pixels of 3 bytes need 180 bytes a row. The faulty form declares 2 and stores only 2
        // * 4 = 8 bytes for its four rows.
        int rowBytes = faulty ? 2 : 180;
        for (uint16_t w : OldBitmap(60, 4, rowBytes, 24))
            p.push_back(w);
        blit.Record(META_BITBLT, p, Bytes(static_cast<size_t>(rowBytes) * 4, 0x5A));
        Save("metafile", faulty ? "crash-bitblt-short-rows" : "old-bitblt", blit.Finish());

        MetaBuilder stretch;
        std::vector<uint16_t> q{0x0020, 0x00CC, 4, 60, 0, 0, 8, 30, 1, 1};
        for (uint16_t w : OldBitmap(60, 4, rowBytes, 24))
            q.push_back(w);
        stretch.Record(META_STRETCHBLT, q, Bytes(static_cast<size_t>(rowBytes) * 4, 0xA5));
        Save("metafile", faulty ? "crash-stretchblt-short-rows" : "old-stretchblt", stretch.Finish());

        MetaBuilder brush;
        int brushRow = faulty ? 2 : 64;
        std::vector<uint16_t> r = OldBitmap(64, 8, brushRow, 8);
        // The description is 7 words, so 9 more are added. The bits, passed as the tail, then
        // start at word 16 of the parameters.
        r.resize(16, 0);  // 18 unused bytes
        brush.Record(META_CREATEPATTERNBRUSH, r, Bytes(static_cast<size_t>(brushRow) * 8, 0x33));
        // The brush takes slot 0, the first free one. Selecting it and drawing the rectangle is
        // what makes playback paint with the pattern.
        brush.Record(META_SELECTOBJECT, {0});
        brush.Record(META_RECTANGLE, {30, 40, 0, 0});
        Save("metafile", faulty ? "crash-patternbrush-short-rows" : "old-patternbrush", brush.Finish());
    }

    // An old stretch from a source rectangle of 32767 x 32767 pixels, played into a recording
    // context: the DIB recorded for it overflowed its 32-bit size (and would be 3 GB).
    MetaBuilder wide;
    // The stored bitmap is complete, 2 rows of 24 bytes, and only the source rectangle is out of
    // proportion. At 24 bits a row of 32767 pixels pads to 98304 bytes, and 32767 such rows make
    // 3221127168, more than a signed 32-bit size can hold.
    std::vector<uint16_t> w{0x0020, 0x00CC, 32767, 32767, 0, 0, 8, 8, 0, 0};
    for (uint16_t v : OldBitmap(8, 2, 24, 24))
        w.push_back(v);
    wide.Record(META_STRETCHBLT, w, Bytes(48, 0x77));
    Save("metafile", "crash-recorded-stretch-beyond-playback", wide.Finish());

    // SETDIBTODEV claiming more scan lines than its DIB has, played into a recording context.
    MetaBuilder rows;
    Bytes dib = PackedDib(2, 2, 24);
    // The second word is the number of scan lines: 200, where the DIB stores 2.
    rows.Record(META_SETDIBTODEV, {DIB_RGB_COLORS, 200, 0, 0, 0, 2, 2, 0, 0}, dib);
    Save("metafile", "crash-setdibtodev-more-rows-than-the-dib", rows.Finish());

    // A DIB of 0x7FFFFFFF x -0x7FFFFFFF pixels: its packed size overflowed.
    MetaBuilder huge;
    Bytes header(40, 0);
    // The length is explicit because the literal contains zero bytes. It covers size 40, width,
    // height, one plane and 24 bits. The height is stored as 0x80000001, which reads as
    // -0x7FFFFFFF when signed, and the remaining header fields stay zero.
    std::memcpy(header.data(), "\x28\0\0\0\xFF\xFF\xFF\x7F\x01\0\0\x80\x01\0\x18\0", 16);
    huge.Record(META_STRETCHDIB, {0x0020, 0x00CC, DIB_RGB_COLORS, 2, 2, 0, 0, 10, 10, 0, 0}, header);
    Save("metafile", "crash-dib-size-overflow", huge.Finish());
    Save("dib", "crash-dib-size-overflow", header);
}

// ---- BMP files and DIBs ----

Bytes BmpFile(const Bytes& dib)
{
    uint8_t head[14];
    BITMAPINFOHEADER h;
    // The DIB must begin with a full 40-byte header, as that much is copied without looking at its
    // length. The copy also avoids reading the fields from an unaligned byte buffer.
    std::memcpy(&h, dib.data(), sizeof h);
    MakeBmpFileHeader(&h, head);
    // Sized once and copied into: g++ 12 at -O3 misreads an insert that grows a vector.
    Bytes b(14 + dib.size());
    std::copy(head, head + 14, b.begin());
    std::copy(dib.begin(), dib.end(), b.begin() + 14);
    return b;
}

// Run-length rows: an encoded run, an absolute run, end of line; the last row ends the bitmap.
Bytes RunLengthDib(int bits)
{
    BITMAPINFOHEADER h;
    InitBitmapInfoHeader(&h, 8, 3, bits);
    // 1 is the run-length form for 8 bits and 2 the one for 4 bits.
    h.biCompression = bits == 8 ? 1 : 2;
    Bytes body;
    // Read at 8 bits, a row is a run of 4 pixels in colour row + 1, then 0, 4 announcing four
    // literal pixels 1 2 3 4, which fills the width of 8. The closing pair is 0, 0 for the end of
    // a line and 0, 1 for the end of the bitmap.
    for (int row = 0; row < 3; ++row)
        for (uint8_t v : {uint8_t(4), static_cast<uint8_t>(row + 1), uint8_t(0), uint8_t(4), uint8_t(1), uint8_t(2),
                          uint8_t(3), uint8_t(4), uint8_t(0), static_cast<uint8_t>(row == 2 ? 1 : 0)})
            body.push_back(v);
    // Known only once the rows exist, which is why the header is copied out after them: 3 rows of
    // 10 bytes give 30.
    h.biSizeImage = static_cast<DWORD>(body.size());
    Bytes b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    for (int i = 0; i < (1 << bits); ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7), 0});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

void ImageSeeds()
{
    for (int bits : {1, 4, 8, 24}) {
        // These widths leave padding at the end of the rows at each depth: 9 pixels take 2, 5 or 9
        // bytes at 1, 4 and 8 bits, and 5 pixels take 15 bytes at 24.
        Bytes dib = PackedDib(bits == 24 ? 5 : 9, 3, bits);
        Save("dib", "plain-" + std::to_string(bits) + "-bit", dib);
        Save("bmp", "plain-" + std::to_string(bits) + "-bit.bmp", BmpFile(dib));
    }
    Save("dib", "used-colours", PackedDib(6, 2, 8, 5));
    for (int bits : {4, 8}) {
        Bytes dib = RunLengthDib(bits);
        Save("dib", "rle" + std::to_string(bits), dib);
        Save("bmp", "rle" + std::to_string(bits) + ".bmp", BmpFile(dib));
    }
    // The 12-byte header of the older form.
    Bytes core{'B', 'M'};
    // The file size is 40: file header 14, core header 12, two colours of 3 bytes, two rows of 4
    // bytes. The offset of the bits, written below, leaves out the rows and is 32.
    Put32(core, 14 + 12 + 6 + 8);
    Put32(core, 0);
    Put32(core, 14 + 12 + 6);
    Put32(core, 12);
    Put16(core, 3);
    Put16(core, 2);
    Put16(core, 1);
    Put16(core, 1);
    // Black and white, then the rows from the bottom up. The top three bits of each first byte are
    // the pixels: 0xA0 is 1 0 1 and 0x40 is 0 1 0.
    core.insert(core.end(), {0, 0, 0, 255, 255, 255, 0xA0, 0, 0, 0, 0x40, 0, 0, 0});
    Save("bmp", "core-header.bmp", core);

    // A BMP header size near 2^31: the data offset check added 14 to it.
    Bytes big{'B', 'M'};
    Put32(big, 80);
    Put32(big, 0);
    Put32(big, 0);
    // Adding 14 gives 0x8000000D, which is negative as a signed 32-bit number and so passes a
    // plain upper limit.
    Put32(big, 0x7FFFFFFF);
    Put32(big, 1);
    Put32(big, 1);
    Put16(big, 1);
    Put16(big, 8);
    big.resize(80, 0);
    Save("bmp", "crash-header-size-overflow.bmp", big);

    // biClrUsed of 0x40000001: four bytes an entry overflowed the table size.
    Bytes used = PackedDib(2, 2, 8);
    Put32(used, 0);
    // biClrUsed lies at offset 32 of the header. Four times 0x40000001 is 0x100000004, of which 32
    // bits keep only 4.
    std::memcpy(used.data() + 32, "\x01\0\0\x40", 4);
    Save("dib", "crash-colours-used-overflow", used);
    // A header size of 2^32 - 16 taken as -16: the table was copied from before the DIB.
    Bytes wraps = PackedDib(2, 2, 4);
    std::memcpy(wraps.data(), "\xF0\xFF\xFF\xFF", 4);
    Save("dib", "crash-header-size-wraps", wraps);
}

// ---- databases and records ----

void DatabaseSeeds()
{
    // The device is declared outside the block so that it outlives the database. Its bytes are
    // saved only after Close and Flush have run and the database object is gone.
    fuzz::CBoundedByteDevice device(nullptr, 0);
    {
        CDocumentDatabase db(&device, nullptr);
        if (db.CreateNew(0) != ERRORCODE_None)
            return;
        // An exception while records are made skips the rest of them, but the database is still
        // closed, flushed and saved.
        fuzz::Guarded([&] {
            ERRORCODE error = 0;
            db.AddFontFaceRef("Arial", 0, &error);
            db.AddFontFaceRef("Times New Roman", 0, &error);
            // The cast is unchecked, so the type number and the class named here must stay paired.
            if (auto* array = static_cast<CArrayRecord*>(db.NewRecord(18, 0))) {
                LONG values[40];
                for (LONG i = 0; i < 40; ++i)
                    values[i] = i * 1000 + 7;
                array->InsertElements(0, values, 40);
                ReleaseRecord(array, TRUE);
            }
            if (auto* list = static_cast<CCountedListRecord*>(db.NewRecord(CCountedListRecord::kType, 0))) {
                LONG numbers[3] = {3, 4, 5};
                list->SetNumbers(numbers, 3);
                ReleaseRecord(list, TRUE);
            }
            // A type for which the database gives no record is passed over.
            for (int16_t type : {4, 12, 16, 20, 22})
                if (CDatabaseRecord* record = db.NewRecord(type, 0))
                    ReleaseRecord(record, TRUE);
        });
        db.Close();
        db.Flush(FALSE);
    }
    Save("database", "document", device.Bytes());
    fuzz::CBoundedByteDevice empty(nullptr, 0);
    {
        CDocumentDatabase db(&empty, nullptr);
        db.CreateNew(0);
        db.Close();
        db.Flush(FALSE);
    }
    Save("database", "empty", empty.Bytes());
}

// A journal as a program that died in the middle of a change leaves it: the file's old bytes
// under its changes (some spilled, a cut and a growth), taken while the change goes on.
void JournalSeeds()
{
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "orv-journal-seeds";
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "file.dat").string();
    {
        std::vector<uint8_t> content(6000);
        // The journal fuzzer fills its own file with this same pattern and length, so the journal
        // saved here belongs to the bytes it will be put beside. Change both together. Values wrap
        // at 256: byte 20 is 260, stored as 4.
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<uint8_t>(i * 13);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                    static_cast<std::streamsize>(content.size()));
    }
    // The budget is a static shared by all journaled files, so it is put back at the end. Set to
    // 200, it is smaller than a single change of 700 bytes.
    const size_t saved = CJournaledFile::s_memoryBudget;
    CJournaledFile::s_memoryBudget = 200;
    {
        CStorageFile file(path.c_str());
        file.StartTransaction();
        const Bytes changed(700, 0x5A);
        // The three changes cover 10 to 709, 2000 to 2699 and 4500 to 5199 and do not overlap. The
        // cut at 5200 starts right behind the last one, and the 300 bytes then appended end at
        // 5500, still short of the old 6000.
        for (int32_t at : {10, 2000, 4500}) {
            file.Seek(at, 0);
            file.Write(changed.data(), static_cast<uint16_t>(changed.size()));
        }
        file.Seek(5200, 0);
        file.Truncate();
        file.Seek(0, 2);
        file.Write(changed.data(), 300);
        // Read while the file object lives and its transaction is open, since the seed has to show
        // an unfinished change. Moving this out of the block would lose that state.
        std::ifstream in(CJournaledFile::JournalPath(path), std::ios::binary);
        Save("journal", "spilled", Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    CJournaledFile::s_memoryBudget = saved;
    Save("journal", "empty", Bytes());
    std::filesystem::remove_all(directory);
}

// Asks the database for a new record of each type number and saves its stored form behind one byte
// holding that number. The guard sits inside the loop, so a type that throws costs only its own
// seed, as does one that gives no record or fails to write.
void RecordSeeds()
{
    fuzz::CBoundedByteDevice scratch(nullptr, 0);
    CDocumentDatabase db(&scratch, nullptr);
    if (db.CreateNew(0) != ERRORCODE_None)
        return;
    for (int16_t type = 0; type < CRecordDatabase::kRecordTypes; ++type) {
        fuzz::Guarded([&] {
            CDatabaseRecord* record = db.NewRecord(type, 0);
            if (!record)
                return;
            // Two numbers are put in so that the stored list has elements to read back.
            if (auto* list = dynamic_cast<CCountedListRecord*>(record)) {
                LONG numbers[2] = {9, 12};
                list->SetNumbers(numbers, 2);
            }
            fuzz::CBoundedByteDevice out(nullptr, 0);
            if (record->Write(&out) == ERRORCODE_None) {
                Bytes b(1 + out.Bytes().size());
                b[0] = static_cast<uint8_t>(type);
                std::copy(out.Bytes().begin(), out.Bytes().end(), b.begin() + 1);
                Save("records", "type-" + std::to_string(type), b);
            }
            ReleaseRecord(record, TRUE);
        });
    }
    db.Close();
    db.Flush(FALSE);
}

// ---- label layouts ----

Bytes LayoutBytes(const CLabelSheetLayout& layout)
{
    fuzz::CBoundedByteDevice out(nullptr, 0);
    layout.Write(&out);
    return out.Bytes();
}

void LabelSeeds()
{
    // Lengths are whole numbers with 65536 to the inch, so fractions multiply before they divide:
    // 85 * kInch / 10 is 557056, or 8.5 inches, while 85 / 10 first would give 8.
    constexpr LONG kInch = 65536;
    CLabelSheetLayout address;
    // The grid fits its sheet: 3/16 + 2 * 2.75 + 2.625 = 8.3125 of 8.5 inches across, and 1/2 + 9
    // + 1 = 10.5 of 11 down.
    address.InitGrid(85 * kInch / 10, 11 * kInch, 2625 * kInch / 1000, kInch, 3, 10, 3 * kInch / 16, kInch / 2,
                     2750 * kInch / 1000, kInch);
    address.m_name = "Address labels";
    Save("labellayout", "address-3x10", LayoutBytes(address));

    CLabelSheetLayout cards = address;
    cards.InitGrid(85 * kInch / 10, 11 * kInch, 35 * kInch / 10, 2 * kInch, 2, 5, 3 * kInch / 4, kInch / 2,
                   35 * kInch / 10, 2 * kInch);
    cards.m_shape = CLabelSheetLayout::RoundedRectangle;
    cards.m_cornerRadius = kInch / 8;
    cards.m_gapRow = 3;
    cards.m_extraGap = kInch / 4;
    Save("labellayout", "cards-rounded-gap", LayoutBytes(cards));

    for (WORD shape : {CLabelSheetLayout::Ellipse, CLabelSheetLayout::Tabbed, CLabelSheetLayout::Keyhole,
                       CLabelSheetLayout::WideKeyhole}) {
        CLabelSheetLayout one;
        LONG margins[4] = {kInch / 8, kInch / 8, kInch / 8, kInch / 8};
        one.InitSingleLabel(SIZE{4 * kInch, 3 * kInch}, SIZE{0, 0}, margins, shape == CLabelSheetLayout::Tabbed ? 1 : 0,
                            1);
        one.m_shape = shape;
        Save("labellayout", "single-shape-" + std::to_string(shape), LayoutBytes(one));
    }

    // 40000 x 40000 cells: the preview drew an outline for each one.
    CLabelSheetLayout many;
    // Integer division leaves labels of 8 units at a pitch of 16. The 1600000000 cells still fit a
    // signed 32-bit count, so the count itself does not overflow.
    many.InitGrid(85 * kInch / 10, 11 * kInch, kInch / 8000, kInch / 8000, 40000, 40000, 0, 0, kInch / 4000,
                  kInch / 4000);
    Save("labellayout", "crash-40000-by-40000-cells", LayoutBytes(many));
    // The largest grid, with pitches and lengths at the ends of their range.
    CLabelSheetLayout extreme;
    // Here the cell count does pass 32 signed bits: 65535 * 65535 is 4294836225. The lowest value
    // is written as a subtraction because 0x80000000 alone would be an unsigned literal.
    extreme.InitGrid(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0xFFFF, 0xFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1,
                     0x7FFFFFFF, 0x7FFFFFFF);
    extreme.m_sheetKind = 1;
    extreme.m_gapRow = 0xFFFE;
    extreme.m_extraGap = 0x7FFFFFFF;
    extreme.m_cornerRadius = 0x7FFFFFFF;
    extreme.m_shape = CLabelSheetLayout::Keyhole;
    Save("labellayout", "crash-extreme-lengths", LayoutBytes(extreme));
}

// ---- resources ----

const char kScript[] = R"(STRINGTABLE
BEGIN
  1, "Open"
  2, "Save \"as\"\tCtrl+S"
END
10 DIALOG 0, 0, 120, 60
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Test"
FONT 8, "MS Sans Serif"
BEGIN
  LTEXT "Name:", -1, 5, 5, 40, 8
  EDITTEXT 101, 50, 5, 60, 12, ES_AUTOHSCROLL
  DEFPUSHBUTTON "OK", 1, 20, 40, 40, 14
  PUSHBUTTON "Cancel", 2, 65, 40, 40, 14
END
20 MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Open...", 1
    MENUITEM SEPARATOR
    MENUITEM "E&xit", 2, GRAYED
  END
END
30 ACCELERATORS
BEGIN
  "N", 100, VIRTKEY, CONTROL
  VK_F1, 101, VIRTKEY
END
NAMED RCDATA { 1, 2, "three" }
)";

// Saves three scripts as plain text, then two bundles: one compiled from the first script, the
// other assembled from hand-made icon and cursor images.
void ResourceSeeds()
{
    // One less than sizeof leaves out the zero that ends the literal.
    Save("rcscript", "all-kinds.rc", Bytes(kScript, kScript + sizeof kScript - 1));
    const char kSmall[] = "#define ID 7\nID RCDATA { 1 }\nSTRINGTABLE BEGIN ID \"seven\" END\n";
    Save("rcscript", "defines.rc", Bytes(kSmall, kSmall + sizeof kSmall - 1));
    // Two names that were the same after the zero: the compiler wrote a bundle its loader refused.
    const char kZero[] = "\"A\0B\" RCDATA { 1 }\n\"A\" RCDATA { 2 }\n";
    // The length has to come from sizeof: strlen would stop at the zero inside the first name,
    // after two characters.
    Save("rcscript", "crash-zero-in-a-name.rc", Bytes(kZero, kZero + sizeof kZero - 1));

    orv::res::CompiledScript compiled = orv::res::CompileScriptText(kScript, "/nonexistent/seed.rc");
    Save("bundle", "all-kinds.res", compiled.bundle);

    // Icons and cursors: a 4-bit icon with two colours used, and a 1-bit cursor.
    using namespace orv::res;
    Bytes icon;
    // The height of 16 is twice the image's 8 rows, because an icon's header counts the colour
    // rows and the mask rows together.
    for (uint32_t v : {40u, 8u, 16u})
        Put32(icon, v);
    Put16(icon, 1);
    Put16(icon, 4);
    // The first six values complete the 40-byte header, the fifth being the number of colours
    // used, 2. The last two are the colour table, which must have just that many entries.
    for (uint32_t v : {0u, 0u, 0u, 0u, 2u, 0u, 0u, 0x00FF8000u})
        Put32(icon, v);
    for (int i = 0; i < 8; ++i)
        Put32(icon, 0x10011001);
    for (int i = 0; i < 8; ++i)
        Put32(icon, 0x0F000000);
    // A cursor image starts with its hot spot, x 3 and y 4 as 16-bit values, ahead of the header.
    // An icon has no such prefix.
    Bytes cursor{3, 0, 4, 0};
    for (uint32_t v : {40u, 8u, 16u})
        Put32(cursor, v);
    Put16(cursor, 1);
    Put16(cursor, 1);
    for (uint32_t v : {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0x00FFFFFFu})
        Put32(cursor, v);
    for (int i = 0; i < 16; ++i)
        Put32(cursor, i % 2 ? 0xFF000000u : 0x18000000u);
    IconGroupEntry iconEntry;
    iconEntry.width = 8;
    iconEntry.height = 8;
    iconEntry.planes = 1;
    iconEntry.bitCount = 4;
    iconEntry.bytes = static_cast<DWORD>(icon.size());
    iconEntry.imageId = 1;
    // Width and planes carry over from the icon. The height is the doubled 16 of the cursor's own
    // header.
    IconGroupEntry cursorEntry = iconEntry;
    cursorEntry.height = 16;
    cursorEntry.bitCount = 1;
    cursorEntry.bytes = static_cast<DWORD>(cursor.size());
    cursorEntry.imageId = 2;
    // Each group finds its image by number, so the ordinals 1 and 2 given to the images must match
    // the imageId values set above.
    std::vector<BundleEntry> entries{
        {ResourceKey::Ordinal(kRtIcon), ResourceKey::Ordinal(1), icon},
        {ResourceKey::Ordinal(kRtGroupIcon), ResourceKey::Named("APP"), EncodeIconGroup(false, {iconEntry})},
        {ResourceKey::Ordinal(kRtCursor), ResourceKey::Ordinal(2), cursor},
        {ResourceKey::Ordinal(kRtGroupCursor), ResourceKey::Ordinal(5), EncodeIconGroup(true, {cursorEntry})}};
    Save("bundle", "icons-and-cursors.res", WriteBundle(entries));
}

// ---- compressed blocks and INI files ----

void BlockSeeds()
{
    // A phrase of 20 characters repeated 30 times, so that both compressors find long matches.
    Bytes text;
    for (int i = 0; i < 600; ++i)
        text.push_back(static_cast<uint8_t>("the quick brown fox "[i % 20]));
    void* packed = nullptr;
    uint32_t packedSize = 0;
    if (CompressBlock(text.data(), static_cast<uint32_t>(text.size()), &packed, &packedSize, nullptr)) {
        // The first byte picks the decoder, and the seeds here use 0 to 4. The unpacked size
        // follows as 16 bits, then the packed data: 600 is stored as 58 02.
        Bytes b{0};
        Put16(b, static_cast<unsigned>(text.size()));
        b.insert(b.end(), static_cast<uint8_t*>(packed), static_cast<uint8_t*>(packed) + packedSize);
        Save("blocks", "expand", b);
        // The packed buffer belongs to the caller and is released only after it has been copied
        // into the seed. The two compressors need different calls for this, ProgramFree being the
        // one for DeflateBlock.
        FreeGlobalPointer(packed);
    }
    BYTE* deflated = nullptr;
    DWORD deflatedSize = 0;
    if (DeflateBlock(text.data(), static_cast<DWORD>(text.size()), &deflated, &deflatedSize) == ERRORCODE_None) {
        Bytes b{1};
        Put16(b, static_cast<unsigned>(text.size()));
        b.insert(b.end(), deflated, deflated + deflatedSize);
        Save("blocks", "inflate", b);
        ProgramFree(deflated);
    }
    // In PackBits a count of 2 copies three literal bytes, a b c. 0xFB is -5 and repeats the next
    // byte six times, and 0x80 does nothing.
    Save("blocks", "packbits", Bytes{3, 24, 0, 2, 'a', 'b', 'c', 0xFB, 'x', 0x80, 1, 'y', 0xFF, 'z'});
    // Fax rows: white 8 (10011), black 2 (11), white 6 (1110) per row.
    Save("blocks", "fax-rows", Bytes{4, 16, 0, 0x9F, 0x80, 0x9F, 0x80});
    Save("blocks", "explode", Bytes{2, 64, 0, 0, 4, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F});
}

// One seed is what the writer itself produces. The other is typed by hand to hold forms the writer
// has no reason to make.
void IniSeeds()
{
    IniText ini = IniText::Parse("");
    ini.SetValue("Configuration", "Version", "3");
    ini.SetValue("Configuration", "Path", "C:\\ORV\\DATA");
    ini.SetValue("Fonts", "Arial", "1");
    std::string text = ini.Serialize();
    Save("ini", "written.ini", Bytes(text.begin(), text.end()));
    // Holds both line endings, spaces around the equals sign, a line without one, an empty value,
    // an empty key name, section One twice and a last line with no line end.
    const char kMixed[] = "; comment\n[One]\nkey = value \nnot a key\n[Two]\r\na=\r\n=empty name\n[One]\nkey=again";
    Save("ini", "mixed.ini", Bytes(kMixed, kMixed + sizeof kMixed - 1));
}

}  // namespace

// libFuzzer's entry point is not used here; the fuzzing helpers need one to link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }

// Takes the folder as its only argument. Returns 0 after writing or showing help, and 2, with the
// usage on the error stream, for other command lines.
int main(int argc, char** argv)
{
    // Used as a format string with one %s, so each print must pass the program name.
    const char* usage = "usage: %s <corpus folder>\n"
                        "Writes the fuzzing seeds and the fixtures of fixed faults under the folder.\n";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf(usage, argv[0]);
        return 0;
    }
    // A word that looks like an option is never taken for the folder written into.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        if (argc == 2 && argv[1][0] == '-')
            std::fprintf(stderr, "%s: unknown option '%s'\n", argv[0], argv[1]);
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    g_root = argv[1];
    // Comes before the database and record groups, which ask a database for records by type
    // number.
    fuzz::RegisterDocumentTypes();
    MetafileSeeds();
    MetafileFixtures();
    ImageSeeds();
    DatabaseSeeds();
    JournalSeeds();
    RecordSeeds();
    LabelSeeds();
    ResourceSeeds();
    BlockSeeds();
    IniSeeds();
    std::printf("wrote %d inputs under %s\n", g_written, argv[1]);
    return 0;
}
