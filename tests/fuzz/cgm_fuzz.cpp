// CGM files: the examine pass (bounds, colour count, extent), then the draw pass into a small
// DIB through the off-screen pair, with a stored crop when the examine pass gave one.
#include "graphics/vector/cgmplayer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/vector_fuzz.h"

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
    fuzz::DrawInterrupted(&draw);
    return 0;
}
