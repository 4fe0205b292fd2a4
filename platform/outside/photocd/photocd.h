// The Photo CD access library "PCDLIB.DLL" the program loads: our own decoder of an image
// pack's base resolutions (Base/16 192 x 128, Base/4 384 x 256, Base 768 x 512, indexes 0 to
// 2), offering the library's seven entry points by name. Blocks come as blue, green, red
// triples, the block's last row first; rectangles are right- and bottom-exclusive.
// Threads: one thread only.
#pragma once

#include <cstdint>

namespace photocd {

struct Rect {
    int16_t left, top, right, bottom;
};

// Results: 0, or one of the library's error numbers.
constexpr int16_t kOk = 0;
constexpr int16_t kBusy = 3000;
constexpr int16_t kCannotOpen = 3001;
constexpr int16_t kNotImagePack = 3002;
constexpr int16_t kNoResolution = 3003;
constexpr int16_t kBadRectangle = 3004;
constexpr int16_t kBadHandle = 3005;
constexpr int16_t kReadFailed = 3006;

constexpr int kImageInfoSize = 356;

using OpenProc = int16_t (*)(const char* path, int16_t* handle);
using CloseProc = int16_t (*)(int16_t handle);
using ReadImageInfoProc = int16_t (*)(int16_t handle, uint8_t* info);
using GetCountProc = int16_t (*)(int16_t handle, uint32_t* resolutions, int16_t* count);
using SetResolutionProc = int16_t (*)(int16_t handle, int16_t index);
using GetSizeProc = int16_t (*)(int16_t handle, Rect* rect);
using GetBlockProc = int16_t (*)(int16_t handle, const Rect* rect, uint8_t* buffer, int32_t stride);

// Registers the stand-in under "PCDLIB.DLL": PCDOPEN, PCDCLOSE, PCDREADIMAGEINFO,
// PCDGETCOUNT, PCDSETRESOLUTION, PCDGETSIZE, PCDGETBLOCK.
void RegisterPhotoCdLibrary();

// Where each base resolution of an image pack lies, for writers of test packs.
struct Resolution {
    int width, height;
    long offset;
};
const Resolution& BaseResolution(int index);

}  // namespace photocd
