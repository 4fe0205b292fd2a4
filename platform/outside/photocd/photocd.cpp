/*
 * Serves pixels from image pack files through small integer handles. Open checks the signature and
 * stores the file in s_images. The calls that follow find it again through Find and work on its
 * selected resolution, which GetSize reports and GetBlock decodes straight from disk. No pixels
 * are cached between calls, so the shared state is just the open files, their lengths and the
 * chosen index.
 */
#include "platform/outside/photocd/photocd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/module.h"

namespace photocd {

namespace {

// An image pack: sector 1 begins "PCD_IPI"; each base resolution is stored as pairs of rows,
// two luma rows then one row each of the two half-width chroma components.
const Resolution kResolutions[3] = {{192, 128, 4 * 2048L}, {384, 256, 23 * 2048L}, {768, 512, 96 * 2048L}};

struct Image {
    FILE* file = nullptr;
    long length = 0;
    int resolution = 2;
};
// A handle is the slot's index plus one, so slots are never erased or moved, which would renumber
// open images. A null file marks a slot as free.
std::vector<Image> s_images;

// The pointer lasts until Open next grows the vector, so it must not be kept across calls.
Image* Find(int16_t handle)
{
    return handle >= 1 && handle <= static_cast<int16_t>(s_images.size()) && s_images[handle - 1].file
               ? &s_images[handle - 1]
               : nullptr;
}

// Luma takes one byte a pixel and the two chroma components a quarter each, hence 3 / 2. Index 0
// needs 8192 + 192 * 128 * 3 / 2 = 45056 bytes.
bool Available(const Image& image, int index)
{
    const Resolution& r = kResolutions[index];
    return image.length >= r.offset + long(r.width) * r.height * 3 / 2;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

int16_t Open(const char* path, int16_t* handle)
{
    *handle = 0;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return kCannotOpen;
    char signature[7] = {};
    long length = 0;
    // The order matters: the length is taken last, once the signature has matched, and any failure
    // along the chain closes the file.
    if (std::fseek(f, 0x800, SEEK_SET) != 0 || std::fread(signature, 1, 7, f) != 7 ||
        std::memcmp(signature, "PCD_IPI", 7) != 0 || std::fseek(f, 0, SEEK_END) != 0 || (length = std::ftell(f)) < 0) {
        std::fclose(f);
        return kNotImagePack;
    }
    Image image{f, length, 2};
    // Reuses the first closed slot, so a new image may get the number of one closed earlier.
    auto slot = std::find_if(s_images.begin(), s_images.end(), [](const Image& i) { return !i.file; });
    if (slot == s_images.end())
        slot = s_images.insert(s_images.end(), image);
    else
        *slot = image;
    *handle = static_cast<int16_t>(slot - s_images.begin() + 1);
    return kOk;
}

int16_t Close(int16_t handle)
{
    Image* image = Find(handle);
    if (!image)
        return kBadHandle;
    std::fclose(image->file);
    image->file = nullptr;
    return kOk;
}

int16_t ReadImageInfo(int16_t handle, uint8_t* info)
{
    Image* image = Find(handle);
    if (!image)
        return kBadHandle;
    // Zeroed first, so that a file ending early leaves the rest of the block zero.
    std::memset(info, 0, kImageInfoSize);
    if (std::fseek(image->file, 0x800, SEEK_SET) != 0)
        return kReadFailed;
    std::fread(info, 1, kImageInfoSize, image->file);
    return kOk;
}

int16_t GetCount(int16_t handle, uint32_t* resolutions, int16_t* count)
{
    Image* image = Find(handle);
    if (!image)
        return kBadHandle;
    *resolutions = 0;
    // Bit i stands for index i; a pack holding all three gives 7.
    for (int i = 0; i < 3; ++i)
        if (Available(*image, i))
            *resolutions |= 1u << i;
    *count = 1;
    return kOk;
}

int16_t SetResolution(int16_t handle, int16_t index)
{
    Image* image = Find(handle);
    if (!image)
        return kBadHandle;
    // A refused index leaves the earlier selection in force.
    if (index < 0 || index > 2 || !Available(*image, index))
        return kNoResolution;
    image->resolution = index;
    return kOk;
}

int16_t GetSize(int16_t handle, Rect* rect)
{
    Image* image = Find(handle);
    if (!image)
        return kBadHandle;
    const Resolution& r = kResolutions[image->resolution];
    *rect = Rect{0, 0, static_cast<int16_t>(r.width), static_cast<int16_t>(r.height)};
    return kOk;
}

int16_t GetBlock(int16_t handle, const Rect* rect, uint8_t* buffer, int32_t stride)
{
    Image* image = Find(handle);
    if (!image)
        return kBadHandle;
    const Resolution& r = kResolutions[image->resolution];
    if (rect->left < 0 || rect->top < 0 || rect->right > r.width || rect->bottom > r.height || rect->left >= rect->right ||
        rect->top >= rect->bottom || stride < (rect->right - rect->left) * 3)
        return kBadRectangle;
    const int w = r.width;
    std::vector<uint8_t> pair(size_t(w) * 3);
    // No row pair has index -1, so the first row always causes a read.
    int loaded = -1;
    for (int y = rect->top; y < rect->bottom; ++y) {
        // Two neighbouring rows share one read. Row 5 is in pair 2, which at width 768 starts 2 *
        // 3 * 768 = 4608 bytes past the resolution's offset.
        if (y / 2 != loaded) {
            loaded = y / 2;
            if (std::fseek(image->file, r.offset + long(loaded) * 3 * w, SEEK_SET) != 0 ||
                std::fread(pair.data(), 1, pair.size(), image->file) != pair.size())
                return kReadFailed;
        }
        const uint8_t* luma = pair.data() + size_t(y & 1) * w;
        const uint8_t* c1 = pair.data() + 2 * size_t(w);
        const uint8_t* c2 = c1 + w / 2;
        // The block's last row comes first.
        uint8_t* out = buffer + size_t(rect->bottom - 1 - y) * size_t(stride);
        for (int x = rect->left; x < rect->right; ++x, out += 3) {
            // PhotoYCC to RGB, in 1/1024ths.
            const int l = 1391 * luma[x];
            // 156 and 137 are the chroma values without colour. With them a luma of 100 gives
            // (139100 + 512) >> 10 = 136 in all three channels.
            const int b = 2271 * (c1[x / 2] - 156);
            const int rr = 1865 * (c2[x / 2] - 137);
            out[0] = Clamp((l + b + 512) >> 10);
            out[1] = Clamp((l - (199 * b + 521 * rr) / 1024 + 512) >> 10);
            out[2] = Clamp((l + rr + 512) >> 10);
        }
    }
    return kOk;
}

}  // namespace

const Resolution& BaseResolution(int index) { return kResolutions[std::clamp(index, 0, 2)]; }

void RegisterPhotoCdLibrary()
{
    // The casts drop the signatures, so each function must be kept in step with its Proc type in
    // the header by hand.
    RegisterBuiltinModule("PCDLIB.DLL", {
                                            {"PCDOPEN", 0, reinterpret_cast<FARPROC>(&Open)},
                                            {"PCDCLOSE", 0, reinterpret_cast<FARPROC>(&Close)},
                                            {"PCDREADIMAGEINFO", 0, reinterpret_cast<FARPROC>(&ReadImageInfo)},
                                            {"PCDGETCOUNT", 0, reinterpret_cast<FARPROC>(&GetCount)},
                                            {"PCDSETRESOLUTION", 0, reinterpret_cast<FARPROC>(&SetResolution)},
                                            {"PCDGETSIZE", 0, reinterpret_cast<FARPROC>(&GetSize)},
                                            {"PCDGETBLOCK", 0, reinterpret_cast<FARPROC>(&GetBlock)},
                                        });
}

}  // namespace photocd
