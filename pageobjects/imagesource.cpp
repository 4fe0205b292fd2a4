/*
 * Turns the packed rows of an image source into rows of one byte per pixel, or three for RGB, with
 * mask rows of one byte per sample. QueryInfo takes the description from the derived source and
 * computes the unpacked layout from it. BeginRead relies on that layout to choose an unpacker and
 * allocate row buffers, and ReadRows then pulls packed rows through them or lets the source write
 * straight to the caller. EndRead drops the buffers, and BeginRead runs it first, so a source can
 * be started again. The description also has a fixed little-endian stored form, and a palette can
 * be made up from depth and entry count.
 */
#include "pageobjects/imagesource.h"

#include <cstring>
#include <new>

#include "platform/base/byteorder.h"

// ---- Description ----

void CImageInfo::Store(uint8_t out[kStoredSize]) const
{
    PutLE16(out + 0, static_cast<uint16_t>(m_kind));
    out[2] = m_bits;
    out[3] = m_planes;
    PutLE16(out + 4, static_cast<uint16_t>(m_red_offset));
    PutLE16(out + 6, static_cast<uint16_t>(m_bottom_up));
    PutLE16(out + 8, static_cast<uint16_t>(m_width));
    PutLE16(out + 10, static_cast<uint16_t>(m_height));
    PutLE16(out + 12, static_cast<uint16_t>(m_has_mask));
    PutLE16(out + 14, static_cast<uint16_t>(m_mask_bits));
    PutLE16(out + 16, static_cast<uint16_t>(m_mask_polarity));
    PutLE16(out + 18, static_cast<uint16_t>(m_bytes_per_pixel));
    // Only the low 16 bits are kept: an RGB row of 30000 pixels has 90000 bytes and is stored as
    // 24464. DeriveLayout gets the full value back from the width.
    PutLE16(out + 20, static_cast<uint16_t>(m_row_bytes));
    PutLE16(out + 22, static_cast<uint16_t>(m_palette_entries));
    PutLE16(out + 24, static_cast<uint16_t>(m_mask_row_width));
}

// The casts to int16_t restore negative values, so the -1 palette count of RGB survives the round
// trip. A stored width or height above 32767 comes out negative, which DeriveLayout refuses.
void CImageInfo::Load(const uint8_t in[kStoredSize])
{
    m_kind = static_cast<int16_t>(GetLE16(in + 0));
    m_bits = in[2];
    m_planes = in[3];
    m_red_offset = static_cast<int16_t>(GetLE16(in + 4));
    m_bottom_up = static_cast<int16_t>(GetLE16(in + 6));
    m_width = static_cast<int16_t>(GetLE16(in + 8));
    m_height = static_cast<int16_t>(GetLE16(in + 10));
    m_has_mask = static_cast<int16_t>(GetLE16(in + 12));
    m_mask_bits = static_cast<int16_t>(GetLE16(in + 14));
    m_mask_polarity = static_cast<int16_t>(GetLE16(in + 16));
    m_bytes_per_pixel = static_cast<int16_t>(GetLE16(in + 18));
    // Left without the signed cast, so that a row of 32768 to 65535 bytes stays positive in the
    // 32-bit field.
    m_row_bytes = GetLE16(in + 20);
    m_palette_entries = static_cast<int16_t>(GetLE16(in + 22));
    m_mask_row_width = static_cast<int16_t>(GetLE16(in + 24));
}

ERRORCODE CImageInfo::DeriveLayout()
{
    // Only the depths an unpacker exists for: a product of bits and planes alone would let
    // 4 x 2 or 2 x 2 through to an unpacker that reads one plane.
    const int bits = m_bits, planes = m_planes;
    const bool bitPlanes = bits == 1 && planes >= 1 && planes <= 4;
    const bool single = planes == 1 && (bits == 2 || bits == 4 || bits == 8);
    const bool rgb = bits == 8 && planes == 3;
    if (!bitPlanes && !single && !rgb)
        return ERRORCODE_TypeOutOfRange;
    // Zero is accepted and gives empty rows; only negative sizes are refused.
    if (m_width < 0 || m_height < 0)
        return ERRORCODE_TypeOutOfRange;
    if (rgb) {
        m_bytes_per_pixel = 3;
        m_palette_entries = -1;
    } else {
        m_bytes_per_pixel = 1;
        // One entry for each value a pixel can take: 4 planes of 1 bit give 16, one 8-bit sample
        // gives 256.
        m_palette_entries = static_cast<int16_t>(1 << (bits * planes));
    }
    const int32_t width = m_width;
    const int32_t padded = (width + 7) & ~7;
    // Rows that go through an unpacker are widened to a multiple of 8 pixels. 8-bit and RGB rows
    // are not, because the source writes them directly and their length must equal the packed
    // length. A width of 10 gives 16 bytes at 4 bits, 10 at 8 bits and 30 for RGB.
    const bool packed = m_palette_entries >= 2 && m_palette_entries <= 255;
    m_row_bytes = (packed ? padded : width) * m_bytes_per_pixel;
    m_mask_row_width = m_has_mask ? static_cast<int16_t>(padded) : 0;
    return ERRORCODE_None;
}

// ---- Default palette ----

void MakeDefaultPalette(const CImageInfo& info, CImagePalette* palette)
{
    if (!palette || !palette->m_entries || palette->m_count <= 0)
        return;
    uint8_t* p = palette->m_entries;
    const int count = palette->m_count;
    if (info.m_bits != 1) {
        // The ramp starts at black and stops one step short of 256: 4 entries give 0, 64, 128 and
        // 192, 256 entries give 0 to 255. More than 256 entries make the step 0, and the palette
        // stays unfilled.
        const int step = 256 / count;
        if (step <= 0)
            return;
        for (int i = 0, v = 0; i < count && v < 256; ++i, v += step)
            p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<uint8_t>(v);
    } else if (count == 2) {
        static const uint8_t bw[6] = {0, 0, 0, 255, 255, 255};
        std::memcpy(p, bw, sizeof bw);
    } else if (count == 4) {
        for (int i = 0; i < 4; ++i) {
            p[i * 3] = 255;
            p[i * 3 + 1] = (i & 2) ? 255 : 0;
            p[i * 3 + 2] = (i & 1) ? 255 : 0;
        }
    } else if (count == 8 || count == 16) {
        // Bits 2, 1 and 0 of the index switch red, green and blue. Entry 5 is magenta, and so is
        // entry 13, since bit 3 is not looked at.
        for (int i = 0; i < count; ++i) {
            p[i * 3] = (i & 4) ? 255 : 0;
            p[i * 3 + 1] = (i & 2) ? 255 : 0;
            p[i * 3 + 2] = (i & 1) ? 255 : 0;
        }
    } else {
        return;
    }
    // Reached only when entries were written; the early returns leave the flag as the caller had
    // it.
    palette->m_filled = 1;
}

// ---- Unpackers ----

namespace {

// Samples lie with the leftmost pixel in the highest bits. With 2 bits, the byte 0xB4 gives 2, 3,
// 1, 0: for the second pixel the shift is 8 - 2 * 2 = 4, and 0xB4 >> 4 masked with 3 is 3.
template <int Bits>
void UnpackSamples(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    constexpr int perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    const int32_t have = planeBytes * perByte;
    // Stops at the last packed sample, because count is usually the padded width. At 4 bits and 10
    // pixels, 5 packed bytes hold 10 samples, and the other 6 of the 16 output bytes are zeroed.
    const int32_t n = count < have ? count : have;
    for (int32_t i = 0; i < n; ++i) {
        const int shift = 8 - Bits * (i % perByte + 1);
        out[i] = static_cast<uint8_t>((packed[i / perByte] >> shift) & mask);
    }
    if (count > n)
        std::memset(out + n, 0, static_cast<size_t>(count - n));
}

// Gathers one bit per plane into a pixel value, plane 0 giving the lowest bit. With 3 planes of 2
// bytes, pixel 10 is bit 5 of bytes 1, 3 and 5.
template <int Planes>
void UnpackBitPlanes(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    const int32_t have = planeBytes * 8;
    const int32_t n = count < have ? count : have;
    for (int32_t i = 0; i < n; ++i) {
        const int shift = 7 - (i & 7);
        const int32_t byte = i >> 3;
        unsigned v = 0;
        for (int plane = 0; plane < Planes; ++plane)
            v |= ((packed[plane * planeBytes + byte] >> shift) & 1u) << plane;
        out[i] = static_cast<uint8_t>(v);
    }
    if (count > n)
        std::memset(out + n, 0, static_cast<size_t>(count - n));
}

}  // namespace

void UnpackBits1(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    UnpackSamples<1>(packed, out, count, planeBytes);
}
void UnpackPlanes2(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    UnpackBitPlanes<2>(packed, out, count, planeBytes);
}
void UnpackPlanes3(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    UnpackBitPlanes<3>(packed, out, count, planeBytes);
}
void UnpackPlanes4(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    UnpackBitPlanes<4>(packed, out, count, planeBytes);
}
void UnpackBits2(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    UnpackSamples<2>(packed, out, count, planeBytes);
}
void UnpackBits4(const uint8_t* packed, uint8_t* out, int32_t count, int32_t planeBytes)
{
    UnpackSamples<4>(packed, out, count, planeBytes);
}

// ---- Source ----

CImageSource::~CImageSource() { EndRead(); }

ERRORCODE CImageSource::QueryInfo(CImageInfo* info)
{
    if (!info)
        return ERRORCODE_Unexpected;
    // GetInfo works on a copy that starts from the caller's values, so the caller's description
    // stays unchanged if a step fails. m_info may be altered by then.
    m_info = *info;
    ERRORCODE e = GetInfo(&m_info);
    if (e != ERRORCODE_None)
        return e;
    if ((e = m_info.DeriveLayout()) != ERRORCODE_None)
        return e;
    *info = m_info;
    return ERRORCODE_None;
}

ERRORCODE CImageSource::BeginRead(CImagePalette* palette)
{
    EndRead();
    const int32_t width = m_info.m_width;
    // Each plane is rounded up to whole bytes on its own: 10 pixels at 1 bit take 2 bytes per
    // plane, so 4 planes make a packed row of 8.
    m_plane_row_bytes = (m_info.m_bits * width + 7) / 8;
    m_packed_row_bytes = m_info.m_planes * m_plane_row_bytes;
    // 8-bit samples need no unpacking. The unpack buffer stays null for them, and ReadRows takes
    // that as the sign to read into the caller's rows.
    if (m_info.m_bits != 8) {
        if (m_info.m_bits == 1 && m_info.m_planes == 1)
            m_unpacker = UnpackBits1;
        else if (m_info.m_bits == 1 && m_info.m_planes == 2)
            m_unpacker = UnpackPlanes2;
        else if (m_info.m_bits == 1 && m_info.m_planes == 3)
            m_unpacker = UnpackPlanes3;
        else if (m_info.m_bits == 1 && m_info.m_planes == 4)
            m_unpacker = UnpackPlanes4;
        else if (m_info.m_bits == 2 && m_info.m_planes == 1)
            m_unpacker = UnpackBits2;
        else if (m_info.m_bits == 4 && m_info.m_planes == 1)
            m_unpacker = UnpackBits4;
        else
            return ERRORCODE_TypeOutOfRange;
        m_unpack_buffer = new (std::nothrow) uint8_t[static_cast<size_t>(m_packed_row_bytes) + 4]();
        if (!m_unpack_buffer)
            return ERRORCODE_OutOfMemory;
    } else if (m_info.m_planes != 1 && m_info.m_planes != 3) {
        return ERRORCODE_TypeOutOfRange;
    }
    if (m_info.m_has_mask) {
        if (m_info.m_mask_bits != 1 && m_info.m_mask_bits != 8) {
            // Frees the unpack buffer without calling EndRows, since m_reading is not yet set and
            // BeginRows has not run.
            EndRead();
            return ERRORCODE_TypeOutOfRange;
        }
        m_mask_row_bytes = (width * m_info.m_mask_bits + 7) / 8;
        // Kept for 8-bit masks too: rows read one by one land here when the caller wants no mask.
        m_mask_buffer = new (std::nothrow) uint8_t[static_cast<size_t>(m_mask_row_bytes) + 4]();
        if (!m_mask_buffer) {
            EndRead();
            return ERRORCODE_OutOfMemory;
        }
    }
    // Set before BeginRows, so a later EndRead calls EndRows even if BeginRows failed. An EndRows
    // override must cope with a half-prepared source.
    m_reading = true;
    return BeginRows(palette);
}

ERRORCODE CImageSource::ReadRows(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest)
{
    if (!m_reading || !dest || count < 0)
        return ERRORCODE_Unexpected;
    // An 8-bit mask can be read directly only if its width is already a multiple of 8: 16 samples
    // fill a mask row of 16, but 10 samples would be followed by the next row where the caller
    // expects it at 16.
    const bool mask = m_info.m_has_mask != 0;
    // One call when rows and masks arrive as they are stored, at the strides the caller gets.
    const bool directMask = !mask || (m_info.m_mask_bits == 8 && maskDest && m_mask_row_bytes == m_info.m_mask_row_width);
    if (!m_unpack_buffer && directMask)
        return ReadRow(first, dest, count, mask ? maskDest : nullptr);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* rowTarget = m_unpack_buffer ? m_unpack_buffer : dest;
        uint8_t* maskTarget = nullptr;
        // An image with a mask gets a mask target for every row, even when the caller wants none;
        // the samples then end in m_mask_buffer and are dropped.
        if (mask)
            maskTarget = (m_info.m_mask_bits == 8 && maskDest) ? maskDest : m_mask_buffer;
        // A failure part way leaves the rows before it already written to the caller's buffers.
        ERRORCODE e = ReadRow(first + i, rowTarget, 1, maskTarget);
        if (e != ERRORCODE_None)
            return e;
        if (m_unpack_buffer)
            m_unpacker(m_unpack_buffer, dest, m_info.m_row_bytes, m_plane_row_bytes);
        if (mask && maskDest) {
            // Expands to sample values 0 and 1, not 0 and 255.
            if (m_info.m_mask_bits == 1)
                UnpackBits1(m_mask_buffer, maskDest, m_info.m_mask_row_width, m_mask_row_bytes);
            maskDest += m_info.m_mask_row_width;
        }
        dest += m_info.m_row_bytes;
    }
    return ERRORCODE_None;
}

void CImageSource::EndRead()
{
    // The flag is cleared first, so EndRows runs once per started read and repeated calls do no
    // harm.
    if (m_reading) {
        m_reading = false;
        EndRows();
    }
    delete[] m_unpack_buffer;
    delete[] m_mask_buffer;
    m_unpack_buffer = m_mask_buffer = nullptr;
    m_unpacker = nullptr;
}
