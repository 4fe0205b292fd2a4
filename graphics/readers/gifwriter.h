// The GIF writer: an 8-bit bottom-up device-independent bitmap with its 256-entry colour table
// as a GIF87a file (a rendered page sent as a picture). The writer's context holds the output
// and the state of the LZW encoder; the pixels come from a pixel source, row after row from
// the top. Errors arrive as exceptions (the output's, memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/wingdi.h"

class CStorageDevice;

// Where the writer's bytes go: Write throws CErrorcodeException with any device error.
class CGifOutput {
public:
    explicit CGifOutput(CStorageDevice* device) : m_device(device) {}
    void Write(const void* data, uint16_t count);

private:
    CStorageDevice* m_device;
};

// The pixels of an image, one byte each, row after row: a row is loaded into the row buffer
// when the last one is used up.
class CGifPixelSource {
public:
    CGifPixelSource(int32_t pixelsPerRow, int32_t rowCount);
    virtual ~CGifPixelSource() = default;

    // The next pixel, or -1 after the last one.
    virtual int GetNextPixel();

protected:
    // Fills the buffer (pixels per row bytes) with the image's row (0 is the top).
    virtual void LoadRow(int32_t row, uint8_t* buffer) = 0;

    int16_t m_bits = 8;
    int32_t m_pixelsPerRow;
    int32_t m_rowCount;
    int32_t m_row = -1;  // the row in the buffer, -1 before the first
    int32_t m_position;  // in the row
    std::vector<uint8_t> m_buffer;
};

// The rows of a bottom-up 8-bit bitmap: GIF row r is the bitmap's row height - 1 - r.
class CDibPixelSource : public CGifPixelSource {
public:
    CDibPixelSource(const BITMAPINFOHEADER& header, const uint8_t* bits);

protected:
    void LoadRow(int32_t row, uint8_t* buffer) override;

private:
    size_t m_stride;  // the width rounded up to 4 bytes
    const uint8_t* m_bits;
};

class CGifWriter {
public:
    static constexpr int kHashSize = 5003;

    explicit CGifWriter(CGifOutput& output) : m_output(output) {}

    // The whole file: header and global colour table, image descriptor, image data, trailer.
    void WriteFromDib(const BITMAPINFO* info, const uint8_t* bits);
    // The image data: the code size byte, the codes in sub-blocks and the empty sub-block. A
    // code size below 2 or above 9 writes nothing, except 1, which becomes 2.
    void LzwEncode(CGifPixelSource& pixels, int codeSize);

private:
    // One (prefix, pixel) pair of the open-addressed string table; code 0: empty.
    struct Entry {
        uint16_t m_prefix = 0;
        uint16_t m_code = 0;
        uint8_t m_pixel = 0;
    };

    void Reset();
    void WriteBlock(int bytes);
    void Put(int code);

    CGifOutput& m_output;
    std::vector<Entry> m_table;  // kHashSize entries while encoding
    int m_codeSize = 8;
    int m_clear = 256;
    int m_end = 257;
    int m_width = 9;
    int m_limit = 512;
    int m_nextFree = 258;
    int m_bitPos = 0;
    uint8_t m_buffer[260] = {};
};

// Writes the bitmap as GIF87a through a CGifWriter on the output.
void WriteGifFromDib(const BITMAPINFO* info, const uint8_t* bits, CGifOutput& output);
