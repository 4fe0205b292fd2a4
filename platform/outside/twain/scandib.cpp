/*
 * Turns the raw frames of one scan into a packed bitmap held in a byte vector. CheckScanParameters
 * bounds the sizes a device reports, and the other functions multiply and divide by those numbers
 * without testing them again, so the check has to come first; BuildScanDib repeats it for the
 * frames it is given. It then settles width, height and pixel format, writes a 40-byte header and
 * the colour table, and fills the rows from the last one upwards. No state is kept between calls.
 */
#include "platform/outside/twain/scandib.h"

#include <array>
#include <cstring>

namespace orv::twain {

namespace {

// Only an Rgb frame interleaves three samples per pixel; a Red, Green or Blue frame carries one,
// like grey.
int Channels(int format) { return format == static_cast<int>(FrameFormat::Rgb) ? 3 : 1; }

bool KnownFormat(int format) { return format >= 0 && format <= static_cast<int>(FrameFormat::Blue); }

// The bytes one line needs at least.
int64_t LineBytes(const ScanParameters& p)
{
    // Rounds the bits up to whole bytes: 10 pixels of 1-bit grey give (10 + 7) / 8 = 2, 10 pixels
    // of 8-bit Rgb give (240 + 7) / 8 = 30.
    return (int64_t(p.pixelsPerLine) * Channels(p.format) * p.depth + 7) / 8;
}

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    // Low byte first whatever the host's order, as bitmap headers are little-endian.
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One sample of a colour or grey line as 8 bits (16-bit samples keep their high byte).
uint8_t Sample(const uint8_t* line, int depth, int64_t index)
{
    if (depth == 8)
        return line[index];
    if (depth == 16) {
        // Copied, not read through a uint16_t pointer: with an odd bytesPerLine a line can begin
        // at an odd address.
        uint16_t s;
        std::memcpy(&s, line + 2 * index, 2);
        return static_cast<uint8_t>(s >> 8);
    }
    // The leftmost pixel is the highest bit: index 10 is byte 1, mask 0x80 >> 2 = 0x20.
    return (line[index >> 3] & (0x80 >> (index & 7))) ? 255 : 0;  // a colour bit is on or off
}

// The lines a frame holds: all it reported, or as many whole ones as came when unknown.
int FrameLines(const ScanFrame& f)
{
    const ScanParameters& p = f.parameters;
    if (p.lines >= 0)
        return p.lines;
    // A partly received last line is dropped: 1050 bytes at 100 a line are 10 lines.
    // CheckScanParameters must have passed, or bytesPerLine could be zero here.
    return static_cast<int>(f.bytes.size() / static_cast<size_t>(p.bytesPerLine));
}

}  // namespace

std::string CheckScanParameters(const ScanParameters& p)
{
    if (!KnownFormat(p.format))
        return "unknown frame format";
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return "unsupported sample depth";
    if (p.pixelsPerLine < 1 || p.pixelsPerLine > kMaxSide)
        return "impossible line width";
    if (p.lines == 0 || p.lines < -1 || p.lines > kMaxSide)
        return "impossible number of lines";
    // Lines may carry up to 65536 bytes of padding. With fewer bytes than the pixels need, the
    // conversion would read past the line.
    if (p.bytesPerLine < LineBytes(p) || p.bytesPerLine > LineBytes(p) + 65536)
        return "impossible bytes per line";
    // An unknown height counts as kMaxSide for the received bytes, which allows such a scan at
    // most 16384 bytes a line. Its bitmap size can't be judged yet; BuildScanDib does that with
    // the real height.
    const int height = p.lines < 0 ? kMaxSide : p.lines;
    const bool lineArt = p.depth == 1 && p.format == static_cast<int>(FrameFormat::Gray);
    // A single colour plane counts with 24 bits, since three of them become one colour bitmap.
    const int bits = lineArt ? 1 : (p.format == static_cast<int>(FrameFormat::Gray) ? 8 : 24);
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, 32
    // bytes.
    const uint64_t stride = ((uint64_t(p.pixelsPerLine) * bits + 31) / 32) * 4;
    if (p.lines > 0 && stride * uint64_t(height) > kMaxDibBytes)
        return "picture too large";
    if (uint64_t(p.bytesPerLine) * uint64_t(height) > kMaxDibBytes)
        return "picture too large";
    return {};
}

size_t MaxFrameBytes(const ScanParameters& p)
{
    const int lines = p.lines < 0 ? kMaxSide : p.lines;
    return static_cast<size_t>(p.bytesPerLine) * static_cast<size_t>(lines);
}

std::vector<uint8_t> BuildScanDib(const std::vector<ScanFrame>& frames, std::string* why)
{
    auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return std::vector<uint8_t>{};
    };
    if (frames.empty())
        return refuse("no frame");
    for (const ScanFrame& f : frames) {
        std::string bad = CheckScanParameters(f.parameters);
        if (!bad.empty()) {
            if (why)
                *why = bad;
            return {};
        }
        // For a known height this test and the next demand exactly lines * bytesPerLine bytes,
        // which keeps the copy loops below inside the frame.
        if (f.parameters.lines > 0 && f.bytes.size() < MaxFrameBytes(f.parameters))
            return refuse("frame shorter than its lines");
        if (f.bytes.size() > MaxFrameBytes(f.parameters))
            return refuse("frame longer than its lines");
    }
    const ScanParameters& first = frames.front().parameters;
    const int width = first.pixelsPerLine;
    const int height = FrameLines(frames.front());
    if (height < 1)
        return refuse("no whole line");

    // The colour planes: one frame of grey or colour, or a red, a green and a blue one.
    std::array<const ScanFrame*, 3> planes{};
    const ScanFrame* single = nullptr;
    if (frames.size() == 1) {
        if (first.format != static_cast<int>(FrameFormat::Gray) && first.format != static_cast<int>(FrameFormat::Rgb))
            return refuse("a single colour plane");
        single = &frames.front();
    } else {
        if (frames.size() != 3)
            return refuse("not three colour planes");
        for (const ScanFrame& f : frames) {
            const int plane = f.parameters.format - static_cast<int>(FrameFormat::Red);
            // The planes may come in any order. Gray and Rgb give -2 and -1 here, and three frames
            // without a repeat fill all three slots.
            if (plane < 0 || plane > 2 || planes[plane])
                return refuse("colour planes missing or repeated");
            if (f.parameters.pixelsPerLine != width || FrameLines(f) != height || f.parameters.depth != first.depth)
                return refuse("colour planes of different sizes");
            planes[plane] = &f;
        }
    }

    const bool gray = single && single->parameters.format == static_cast<int>(FrameFormat::Gray);
    const bool lineArt = gray && single->parameters.depth == 1;
    const int bits = lineArt ? 1 : gray ? 8 : 24;
    const int colours = lineArt ? 2 : gray ? 256 : 0;
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    const size_t header = 40 + 4 * size_t(colours);
    if (stride * size_t(height) > kMaxDibBytes)
        return refuse("picture too large");
    std::vector<uint8_t> dib(header + stride * size_t(height), 0);
    // Fields not written stay zero, among them the compression at 16, which means plain rows. The
    // positive height marks them as bottom-up.
    Put32(dib, 0, 40);
    Put32(dib, 4, static_cast<uint32_t>(width));
    Put32(dib, 8, static_cast<uint32_t>(height));
    Put16(dib, 12, 1);
    Put16(dib, 14, static_cast<uint32_t>(bits));
    Put32(dib, 20, static_cast<uint32_t>(stride * size_t(height)));
    Put32(dib, 32, static_cast<uint32_t>(colours));
    if (lineArt) {
        Put32(dib, 40, 0x00FFFFFF);  // 0 white
        Put32(dib, 44, 0);           // 1 black
    } else if (gray) {
        for (int i = 0; i < 256; ++i)
            Put32(dib, 40 + 4 * size_t(i), uint32_t(i) * 0x010101);
    }

    for (int y = 0; y < height; ++y) {
        // The first scanned line goes to the end: with 100 lines, y = 0 lands in row 99.
        uint8_t* out = dib.data() + header + size_t(height - 1 - y) * stride;
        if (lineArt) {
            const ScanParameters& p = single->parameters;
            std::memcpy(out, single->bytes.data() + size_t(y) * size_t(p.bytesPerLine), (size_t(width) + 7) / 8);
            continue;
        }
        if (single) {
            const ScanParameters& p = single->parameters;
            const uint8_t* line = single->bytes.data() + size_t(y) * size_t(p.bytesPerLine);
            for (int x = 0; x < width; ++x) {
                if (gray) {
                    out[x] = Sample(line, p.depth, x);
                } else {
                    // Bitmap pixels are stored blue, green, red, so the first sample goes to the
                    // third byte.
                    out[3 * x + 2] = Sample(line, p.depth, 3 * int64_t(x));
                    out[3 * x + 1] = Sample(line, p.depth, 3 * int64_t(x) + 1);
                    out[3 * x + 0] = Sample(line, p.depth, 3 * int64_t(x) + 2);
                }
            }
            continue;
        }
        // Each plane is walked with its own bytesPerLine, as their padding may differ. Red (c = 0)
        // goes to byte 2, blue (c = 2) to byte 0.
        for (int c = 0; c < 3; ++c) {
            const ScanParameters& p = planes[c]->parameters;
            const uint8_t* line = planes[c]->bytes.data() + size_t(y) * size_t(p.bytesPerLine);
            for (int x = 0; x < width; ++x)
                out[3 * x + (2 - c)] = Sample(line, p.depth, x);
        }
    }
    return dib;
}

}  // namespace orv::twain
