// What a scanner hands over, made into a packed device-independent bitmap: the frames of
// one scan (one grey or colour frame, or a red, a green and a blue one) with the sizes the
// device reported. Sizes that no picture can have are refused before anything is kept.
// Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::twain {

// SANE's frame kinds.
enum class FrameFormat : int { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };

struct ScanParameters {
    int format = 0;  // a FrameFormat
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0;  // -1 when the device does not know before the end (a hand scanner)
    int depth = 0;  // bits per sample: 1, 8 or 16 (16-bit samples in the host's byte order)
};

// The largest picture taken: each side at most 32767 pixels, the bitmap at most 512 MiB.
inline constexpr int kMaxSide = 32767;
inline constexpr size_t kMaxDibBytes = size_t(512) << 20;

// Empty when the parameters are a picture we take; else why not (for the trace).
std::string CheckScanParameters(const ScanParameters& p);
// The bytes a frame may bring at most (its lines, or kMaxSide lines when unknown).
size_t MaxFrameBytes(const ScanParameters& p);

struct ScanFrame {
    ScanParameters parameters;
    std::vector<uint8_t> bytes;
};

// The packed bitmap (header, colour table, bottom-up rows): one bit per pixel for line art
// (0 white, 1 black as the device sends it), 8 bits with a grey ramp for grey, 24 for colour.
// Empty, with *why set, when the frames do not make one picture: sizes refused, a frame
// shorter than its lines, colour frames that differ in size or miss a colour.
std::vector<uint8_t> BuildScanDib(const std::vector<ScanFrame>& frames, std::string* why = nullptr);

}  // namespace orv::twain
