// The RIFF WAVE reader.
#include "platform/mmsystem/mmsystem.h"

#include "platform/resources/bundle.h"

#include <cstring>

namespace orv::mmsystem {

DWORD Wave::LengthMs() const
{
    uint64_t bytesPerSec = static_cast<uint64_t>(samplesPerSec) * blockAlign;
    if (bytesPerSec == 0)
        return 0;
    // Adding the divisor less one rounds up: 100 bytes at 44100 bytes a second are 2.27 ms and
    // give 3.
    return static_cast<DWORD>((static_cast<uint64_t>(data.size()) * 1000 + bytesPerSec - 1) / bytesPerSec);
}

// Clears the wave first and fills it as it reads, so after false it may hold part of a format; use
// it only after true.
bool ParseWave(std::span<const uint8_t> bytes, Wave& wave)
{
    wave = Wave{};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    res::ByteReader header(bytes.subspan(4, 4));
    DWORD riffSize = header.U32();
    // The RIFF size counts from byte 8 and includes "WAVE": a 144-byte file may state at most 136.
    // Bytes after the RIFF chunk are ignored.
    if (riffSize < 4 || riffSize > bytes.size() - 8)
        return false;
    // Chunks inside the RIFF chunk: id, size, body, a pad byte after an odd body.
    std::span<const uint8_t> body = bytes.subspan(12, riffSize - 4);
    size_t at = 0;
    bool haveFormat = false;
    while (at + 8 <= body.size()) {
        const uint8_t* id = body.data() + at;
        res::ByteReader sizeReader(body.subspan(at + 4, 4));
        DWORD size = sizeReader.U32();
        at += 8;
        // Compared with what is left, not added to the offset, so a huge size cannot wrap.
        if (size > body.size() - at)
            return false;
        std::span<const uint8_t> chunk = body.subspan(at, size);
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (haveFormat || size < 16)
                return false;
            res::ByteReader r(chunk);
            WORD tag = r.U16();
            wave.channels = r.U16();
            wave.samplesPerSec = r.U32();
            DWORD avgBytes = r.U32();
            wave.blockAlign = r.U16();
            wave.bitsPerSample = r.U16();
            WORD bits = wave.bitsPerSample;
            // The fields must agree: 16-bit stereo at 44100 Hz needs blockAlign 4 and 176400 bytes
            // a second. Passing also means blockAlign is not zero, which the data check divides
            // by.
            if (tag != 1 || wave.channels < 1 || wave.channels > 8 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32) || wave.samplesPerSec < 1000 ||
                wave.samplesPerSec > 384000 || wave.blockAlign != wave.channels * (bits / 8) ||
                avgBytes != wave.samplesPerSec * wave.blockAlign)
                return false;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat || size % wave.blockAlign != 0)
                return false;
            wave.data.assign(chunk.begin(), chunk.end());
            return true;
        }
        // Steps over the pad byte: a 5-byte body takes 6.
        at += size + (size & 1);
    }
    return false;
}

}  // namespace orv::mmsystem
