// CGM files: the examine pass (bounds, colour count, extent), then the draw pass into a small
// DIB through the off-screen pair, with a stored crop when the examine pass gave one.
#include <cstdlib>

#include "graphics/cgmplayer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/pageobjects/dibtarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    CgmStoredInfo info;
    int16_t width = 0, height = 0;
    ERRORCODE e;
    {
        CCgmPlayer examine(static_cast<const char*>(nullptr), CCgmPlayer::EXAMINE, TRUE, nullptr);
        examine.ReadFromDevice(&device);
        e = examine.Examine(&info, &width, &height);
    }
    CCgmPlayer draw(static_cast<const char*>(nullptr), CCgmPlayer::DRAW, TRUE, e == ERRORCODE_None ? &info : nullptr);
    draw.ReadFromDevice(&device);
    DibTarget target(32, 24, 24);
    VectorDrawRequest request;
    request.dc = target.Hdc();
    request.box = RECT{-8, -4, 40, 30};
    request.visible = RECT{0, 0, 32, 24};
    request.offscreen = TRUE;
    int calls = 0;
    request.checkAbort = [&calls] { return ++calls % 2 ? 2 : 1; };
    VectorBandResult result = VectorBandResult::Interrupted;
    for (int pass = 0; result == VectorBandResult::Interrupted; ++pass) {
        if (pass > 100000)
            std::abort();  // resuming must make progress
        result = draw.RenderVectorBand(request, pass > 0);
    }
    return 0;
}
