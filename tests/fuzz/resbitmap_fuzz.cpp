// Bitmap resources: the bytes of an RT_BITMAP entry (a packed DIB from a bundle file) made
// into a device bitmap, with and without a colour map. Whatever is accepted must be a
// bitmap of the size the header gives.
#include "platform/base/byteorder.h"
#include "platform/user/winuser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const COLORMAP maps[] = {{RGB(0, 0, 0), RGB(1, 2, 3)}, {RGB(192, 192, 192), RGB(4, 5, 6)}};
    for (int mapped = 0; mapped < 2; ++mapped) {
        HBITMAP bitmap = CreateMappedBitmapFromDib(data, size, mapped ? maps : nullptr, mapped ? 2 : 0);
        if (!bitmap)
            return 0;
        BITMAP info{};
        if (!GetObject(bitmap, sizeof info, &info))
            std::abort();
        bool core = GetLE32(data) == 12;
        int32_t width = core ? GetLE16(data + 4) : static_cast<int32_t>(GetLE32(data + 4));
        int32_t height = core ? static_cast<int16_t>(GetLE16(data + 6)) : static_cast<int32_t>(GetLE32(data + 8));
        if (info.bmWidth != width || info.bmHeight != std::abs(height))
            std::abort();
        DeleteObject(bitmap);
    }
    return 0;
}
