// The image pipeline's view of a picture: a source that describes the image, fills the
// palette it is asked for and gives rows by index. The per-format sources (BMP here, the
// other raster formats in the graphic layer) derive from CImageSource and deliver packed
// rows; the base turns them into one byte per pixel (three for RGB) so that nothing
// downstream deals with packed pixels. A source is made for one drawing or copying job.
//
// Calling order: QueryInfo, BeginRead(palette or none), ReadRows in any row order, EndRead
// (or destroy the source).
#pragma once

#include <cstdint>

#include "platform/base/windef.h"
#include "storage/errorcode.h"

// What the pipeline learns of an image before reading rows. Its stored form (26 bytes,
// little-endian, in member order) is kept inside a graphic's compressed image copy.
struct CImageInfo {
    static constexpr int kStoredSize = 26;

    int16_t m_kind = 0;    // 0 black and white (1 bit, 1 plane), 1 indexed or grey, 2 RGB
    uint8_t m_bits = 0;    // bits per sample: 1, 2, 4 or 8
    uint8_t m_planes = 0;  // samples per pixel: 1 to 4 for 1-bit images, 1, or 3 for RGB
    int16_t m_red_offset = 0;  // place of red in an RGB triple: 0 red first, 2 blue first
    int16_t m_bottom_up = 0;   // row 0 is the bottom row
    int16_t m_width = 0;
    int16_t m_height = 0;
    int16_t m_has_mask = 0;       // every row has a transparency mask row
    int16_t m_mask_bits = 0;      // 1 or 8 bits per mask sample
    int16_t m_mask_polarity = 0;  // a mask sample of 0 means transparent
    // Derived by QueryInfo:
    int16_t m_bytes_per_pixel = 0;  // 1, or 3 for RGB
    int32_t m_row_bytes = 0;        // bytes of one unpacked row (16 bits when stored)
    int16_t m_palette_entries = 0;  // 2, 4, 8, 16 or 256; -1 for RGB
    int16_t m_mask_row_width = 0;   // the width raised to a multiple of 8

    void Store(uint8_t out[kStoredSize]) const;
    // The stored fields; the derived ones are taken as stored (DeriveLayout recomputes them).
    void Load(const uint8_t in[kStoredSize]);
    // Fills the derived fields from the others; ERRORCODE_TypeOutOfRange for a depth the
    // pipeline does not read.
    ERRORCODE DeriveLayout();
};

// The palette handed to BeginRead: the caller's buffer of m_count RGB triples (red, green,
// blue); the source sets m_filled when it wrote them. A cleared palette has no buffer.
struct CImagePalette {
    uint8_t* m_entries = nullptr;
    int16_t m_count = 0;
    int16_t m_filled = 0;
};

// The palette of an image whose source gave none: a grey ramp for indexed images; for
// 1-bit images black and white (2 entries), red, magenta, yellow and white (4), or the
// corners of the RGB cube (8 and 16, entries 8 to 15 repeating 0 to 7). Any other count
// leaves the buffer as it is.
void MakeDefaultPalette(const CImageInfo& info, CImagePalette* palette);

// Turn one packed row into one byte per pixel; out receives count bytes (count may pass the
// packed pixels: the rest is 0). planeBytes is the distance between planes in the packed row.
using RowUnpacker = void (*)(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);
void UnpackBits1(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);
void UnpackPlanes2(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);
void UnpackPlanes3(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);
void UnpackPlanes4(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);
void UnpackBits2(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);
void UnpackBits4(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes);

class CImageSource {
public:
    CImageSource() = default;
    CImageSource(const CImageSource&) = delete;
    CImageSource& operator=(const CImageSource&) = delete;
    virtual ~CImageSource();

    // Fills kind, bits, planes, red offset, bottom-up, width, height and the mask fields.
    virtual ERRORCODE GetInfo(CImageInfo* info) = 0;
    // Prepares reading; a source with a palette writes it when the palette has a buffer.
    virtual ERRORCODE BeginRows(CImagePalette* palette) = 0;
    // The packed rows first .. first + count - 1 one after another into dest (packed row
    // bytes each) and, with a mask, the packed mask rows into maskDest. -2 for a row outside
    // the image. Derived sources position themselves by row index.
    virtual ERRORCODE ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest) = 0;
    virtual void EndRows() {}
    // Non-zero when the image needs what lies beneath it drawn first.
    virtual BOOL NeedsBackground() { return FALSE; }

    // GetInfo on the caller's description, then the derived fields; info receives the whole.
    ERRORCODE QueryInfo(CImageInfo* info);
    // The unpacker and its buffers, then BeginRows. Must follow QueryInfo.
    ERRORCODE BeginRead(CImagePalette* palette);
    // Unpacked rows, row bytes apart; mask rows (one byte per sample) mask row width apart.
    ERRORCODE ReadRows(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest = nullptr);
    void EndRead();

    const CImageInfo& Info() const { return m_info; }
    int32_t PackedRowBytes() const { return m_packed_row_bytes; }
    int32_t PlaneRowBytes() const { return m_plane_row_bytes; }
    int32_t MaskRowBytes() const { return m_mask_row_bytes; }

protected:
    CImageInfo m_info;

private:
    uint8_t* m_unpack_buffer = nullptr;
    RowUnpacker m_unpacker = nullptr;
    uint8_t* m_mask_buffer = nullptr;
    int32_t m_plane_row_bytes = 0;
    int32_t m_packed_row_bytes = 0;
    int32_t m_mask_row_bytes = 0;
    bool m_reading = false;
};
