// Packed DIBs in memory: the row reader over them with their size as its bound, the
// colour-table and file-header helpers, and the drawing layer's DIB calls (a context
// over the DIB, blits from it, a pattern brush of it) when the bytes hold what the
// header claims.
#include <memory>
#include <vector>

#include "pageobjects/bmpfile.h"
#include "platform/gdi/dib.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/pageobjects/testpalette.h"

namespace {

void ReadRows(CBmpRowReader& source)
{
    CImageInfo info;
    if (source.GetInfo(&info) != ERRORCODE_None)
        return;
    TestPalette palette;
    palette.m_count = static_cast<int16_t>(info.m_kind == 0 ? 2 : info.m_kind == 1 ? 1 << info.m_bits : 0);
    if (source.BeginRows(&palette) != ERRORCODE_None)
        return;
    std::vector<uint8_t> row(static_cast<size_t>(source.RowBytes()));
    for (int32_t y = 0; y < info.m_height; ++y)
        if (source.ReadRow(y, row.data(), 1, nullptr) != ERRORCODE_None)
            break;
}

void Draw(const uint8_t* dib, size_t size)
{
    // The drawing layer trusts its caller for the header and table: ask only for what is there.
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    uint64_t table = h->biSize == 12 ? 3ull << std::min<int>(dib[10] | (dib[11] << 8), 8)
                                     : 4ull * static_cast<uint64_t>(gdi::DibColorEntries(*h));
    uint64_t headerBytes = h->biSize == 36 ? 40 : h->biSize;  // 36 is read as 40
    if (headerBytes + table > size)
        return;
    gdi::DibView view;
    if (!gdi::ParsePackedDib(dib, view))
        return;
    if (static_cast<uint64_t>(view.headerAndColors) + static_cast<uint64_t>(view.stride) * view.height > size)
        return;
    HDC target = CreateCompatibleDC(HDC());
    HBITMAP bitmap = CreateBitmap(24, 20, 1, 24, nullptr);
    HGDIOBJ old = SelectObject(target, bitmap);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
    StretchDIBits(target, 0, 0, 24, 20, 0, 0, view.width, view.height, view.bits, info, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(target, 2, 2, 10, 10, 0, 0, 0, static_cast<UINT>(view.height), view.bits, info, DIB_RGB_COLORS);
    if (HBRUSH brush = CreateDIBPatternBrushPt(dib, DIB_RGB_COLORS)) {
        RECT all{0, 0, 24, 20};
        FillRect(target, &all, brush);
        DeleteObject(brush);
    }
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);

    // A context that draws into the DIB itself (a copy: the input stays as it is).
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), dib, size);
    HDC over = CreateDC("ORVDIB", nullptr, nullptr, copy.get());
    if (over) {
        Rectangle(over, -1, -1, 5, 7);
        MoveTo(over, 0, 0);
        LineTo(over, view.width, view.height);
        DeleteDC(over);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The header is read whole; shorter inputs are padded with zeros.
    size_t stored = std::max(size, sizeof(BITMAPINFOHEADER));
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[stored]());
    if (size)
        std::memcpy(bytes.get(), data, size);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes.get());

    CDibSource source(header, static_cast<uint32_t>(stored));
    ReadRows(source);
    volatile int table = DibColorTableSize(header);
    (void)table;
    uint8_t fileHeader[14];
    MakeBmpFileHeader(header, fileHeader);
    Draw(bytes.get(), stored);
    return 0;
}
