// Bitmaps from resource bundles: the DIB of an RT_BITMAP resource becomes a device bitmap
// of the screen's kind. The bytes come from a file, so every size in the header is held
// against the resource's length before the colours or the bits are read.
#include "platform/base/byteorder.h"
#include "platform/gdi/dib.h"
#include "platform/resources/resource.h"
#include "platform/user/winuser.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

size_t TableOffset(uint32_t headerSize) { return headerSize == 36 ? 40 : headerSize; }

// The resource's bytes.
bool ReadBitmapResource(HINSTANCE instance, LPCSTR name, std::vector<uint8_t>& out)
{
    HRSRC res = ::FindResource(instance, name, RT_BITMAP);
    if (!res)
        return false;
    HGLOBAL loaded = ::LoadResource(instance, res);
    const auto* bytes = static_cast<const uint8_t*>(::LockResource(loaded));
    if (bytes)
        out.assign(bytes, bytes + ::SizeofResource(instance, res));
    if (loaded) {
        ::UnlockResource(loaded);
        ::FreeResource(loaded);
    }
    return bytes != nullptr;
}

// Whether the bytes are a whole DIB of a depth the drawing library takes.
bool IsWholeDib(const uint8_t* p, size_t size)
{
    if (size < 12)
        return false;
    uint32_t headerSize = GetLE32(p);
    uint64_t tableBytes;
    if (headerSize == 12) {
        uint16_t bits = GetLE16(p + 10);
        tableBytes = bits <= 8 ? 3u << bits : 0;
    } else if (headerSize >= 36 && headerSize <= size && size >= 40) {
        uint16_t bits = GetLE16(p + 14);
        uint32_t used = GetLE32(p + 32);
        uint64_t entries = used ? std::min<uint32_t>(used, 256) : bits <= 8 ? 1u << bits : 0;
        tableBytes = entries * 4;
    } else {
        return false;
    }
    // A 36-byte header is read as the 40-byte one: its table starts after 40 bytes.
    if (TableOffset(headerSize) + tableBytes > size)
        return false;
    gdi::DibView view;
    if (!gdi::ParsePackedDib(p, view))
        return false;
    return view.headerAndColors + static_cast<uint64_t>(view.stride) * static_cast<uint64_t>(view.height) <= size;
}

}  // namespace

HBITMAP CreateMappedBitmapFromDib(const void* packed, size_t size, const COLORMAP* maps, int count)
{
    const auto* bytes = static_cast<const uint8_t*>(packed);
    if (!bytes || !IsWholeDib(bytes, size))
        return HBITMAP();
    std::vector<uint8_t> dib(bytes, bytes + size);
    uint32_t headerSize = GetLE32(dib.data());
    // The colour table changes; the bits stay.
    if (maps && count > 0) {
        bool core = headerSize == 12;
        uint16_t bits = core ? GetLE16(dib.data() + 10) : GetLE16(dib.data() + 14);
        uint32_t used = core ? 0 : GetLE32(dib.data() + 32);
        size_t entries = bits > 8 ? 0 : used ? std::min<uint32_t>(used, 256) : 1u << bits;
        size_t step = core ? 3 : 4;
        for (size_t i = 0; i < entries; ++i) {
            uint8_t* e = dib.data() + TableOffset(headerSize) + i * step;
            COLORREF c = RGB(e[2], e[1], e[0]);
            for (int m = 0; m < count; ++m)
                if (maps[m].from == c) {
                    e[0] = GetBValue(maps[m].to);
                    e[1] = GetGValue(maps[m].to);
                    e[2] = GetRValue(maps[m].to);
                    break;
                }
        }
    }
    gdi::DibView view;
    gdi::ParsePackedDib(dib.data(), view);
    HDC screen = ::GetDC(HWND());
    HBITMAP made =
        ::CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), CBM_INIT,
                         dib.data() + view.headerAndColors, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    ::ReleaseDC(HWND(), screen);
    return made;
}

HBITMAP LoadMappedBitmap(HINSTANCE instance, LPCSTR name, const COLORMAP* maps, int count)
{
    if (!instance)
        return HBITMAP();  // the system's own bitmaps are not offered
    std::vector<uint8_t> dib;
    if (!ReadBitmapResource(instance, name, dib))
        return HBITMAP();
    return CreateMappedBitmapFromDib(dib.data(), dib.size(), maps, count);
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) { return LoadMappedBitmap(instance, name, nullptr, 0); }
