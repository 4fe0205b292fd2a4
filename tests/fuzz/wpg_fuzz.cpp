// WPG files: the examine pass (header and start record), then the draw pass into a small DIB
// through the off-screen pair, interrupted after every drawing record and resumed.
#include "graphics/vector/wpgplayer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/vector_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CBoundedByteDevice device(data, size);
    int16_t width = 0, height = 0;
    {
        CWpgPlayer examine(static_cast<const char*>(nullptr), CWpgPlayer::EXAMINE);
        examine.ReadFromDevice(&device);
        examine.Examine(&width, &height);
    }
    CWpgPlayer draw(static_cast<const char*>(nullptr), CWpgPlayer::DRAW);
    draw.ReadFromDevice(&device);
    fuzz::DrawInterrupted(&draw);
    return 0;
}
