// The wave file reader on arbitrary bytes: it must answer, never crash, and what it
// accepts must be whole sample frames of a format it can play.
#include "platform/mmsystem/mmsystem.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orv::mmsystem::Wave wave;
    if (!orv::mmsystem::ParseWave(std::span<const uint8_t>(data, size), wave))
        return 0;
    if (wave.blockAlign == 0 || wave.data.size() % wave.blockAlign != 0 || wave.data.size() > size ||
        wave.blockAlign != wave.channels * (wave.bitsPerSample / 8))
        std::abort();
    (void)wave.LengthMs();
    return 0;
}
