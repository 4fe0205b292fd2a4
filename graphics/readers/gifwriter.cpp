/*
 * Turns an 8-bit bitmap into GIF bytes. WriteFromDib lays down the header, colour table and
 * descriptor, then LzwEncode pulls pixels one at a time from a source and hands codes to Put,
 * which packs them low bits first and sends filled sub-blocks to the output. The code width, limit
 * and next free code have to move in step with a decoder's, so Reset runs before the first code
 * goes out. A failed device write leaves as an exception.
 */
#include "graphics/readers/gifwriter.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "storage/errorcode.h"
#include "storage/storagedevice.h"

void CGifOutput::Write(const void* data, uint16_t count)
{
    if (ERRORCODE error = m_device->Write(data, count); error != ERRORCODE_None)
        ThrowErrorcode(error);
}

// Starting the position at the row's end makes the first GetNextPixel load row 0. Negative sizes
// become 0 and yield no pixels.
CGifPixelSource::CGifPixelSource(int32_t pixelsPerRow, int32_t rowCount)
    : m_pixelsPerRow(std::max(pixelsPerRow, int32_t{0})), m_rowCount(std::max(rowCount, int32_t{0})),
      m_position(m_pixelsPerRow), m_buffer(static_cast<size_t>(m_pixelsPerRow))
{
}

int CGifPixelSource::GetNextPixel()
{
    if (m_position >= m_pixelsPerRow) {
        // The position stays at the row's end, so further calls keep answering -1. A zero width
        // has to stop here too, as a loaded row would hold no pixel to return.
        if (m_pixelsPerRow == 0 || m_row + 1 >= m_rowCount)
            return -1;
        LoadRow(++m_row, m_buffer.data());
        m_position = 0;
    }
    return m_buffer[static_cast<size_t>(m_position++)];
}

// Width 5 gives (5 + 3) & ~3 = 8 bytes a row.
CDibPixelSource::CDibPixelSource(const BITMAPINFOHEADER& header, const uint8_t* bits)
    : CGifPixelSource(header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight),
      m_stride((static_cast<size_t>(m_pixelsPerRow) + 3) & ~size_t(3)), m_bits(bits)
{
}

void CDibPixelSource::LoadRow(int32_t row, uint8_t* buffer)
{
    // Bitmaps are stored bottom-up; GIF rows run from the top.
    std::memcpy(buffer, m_bits + static_cast<size_t>(m_rowCount - 1 - row) * m_stride,
                static_cast<size_t>(m_pixelsPerRow));
}

void CGifWriter::LzwEncode(CGifPixelSource& pixels, int codeSize)
{
    if (codeSize == 1)
        codeSize = 2;
    if (codeSize < 2 || codeSize > 9)
        return;
    m_table.assign(kHashSize, Entry{});
    uint8_t size = static_cast<uint8_t>(codeSize);
    m_output.Write(&size, 1);
    m_codeSize = codeSize;
    m_clear = 1 << codeSize;
    m_end = m_clear + 1;
    m_bitPos = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
    Reset();
    Put(m_clear);
    int pixel = pixels.GetNextPixel();
    if (pixel >= 0) {
        int prefix = pixel;
        while ((pixel = pixels.GetNextPixel()) >= 0) {
            // The step grows by 2, so the slots tried lie 1, 4 and 9 past the first. A miss leaves
            // i on the empty slot that takes the new pair. Code 0 can mark empty slots because
            // assigned codes start at m_clear + 2.
            int i = ((pixel << 5) ^ prefix) % kHashSize;
            int d = 1;
            bool found = false;
            while (m_table[i].m_code != 0) {
                if (m_table[i].m_prefix == prefix && m_table[i].m_pixel == pixel) {
                    found = true;
                    break;
                }
                i += d;
                d += 2;
                if (i >= kHashSize)
                    i -= kHashSize;
            }
            if (found) {
                prefix = m_table[i].m_code;
                continue;
            }
            Put(prefix);
            int assigned = m_nextFree;
            if (m_nextFree < 4096) {
                m_table[i] = {static_cast<uint16_t>(prefix), static_cast<uint16_t>(m_nextFree),
                              static_cast<uint8_t>(pixel)};
                ++m_nextFree;
            }
            // At 9 bits the width grows when 512 itself is assigned, not 511, because a decoder
            // adds its entries one code behind. At 12 bits the limit is 4096, which is not stored:
            // the clear code goes out at the old width and only then does Reset go back to the
            // starting one.
            if (assigned == m_limit) {
                if (m_width < 12) {
                    ++m_width;
                    m_limit <<= 1;
                } else {
                    Put(m_clear);
                    Reset();
                }
            }
            prefix = pixel;
        }
        Put(prefix);
    }
    Put(m_end);
    int bytes = (m_bitPos + 7) / 8;
    if (bytes)
        WriteBlock(bytes);
    uint8_t zero = 0;
    m_output.Write(&zero, 1);
    m_table = std::vector<Entry>();
}

void CGifWriter::Reset()
{
    m_width = m_codeSize + 1;
    m_nextFree = m_clear + 2;
    m_limit = 1 << m_width;
    std::fill(m_table.begin(), m_table.end(), Entry{});
}

void CGifWriter::WriteBlock(int bytes)
{
    uint8_t length = static_cast<uint8_t>(bytes);
    m_output.Write(&length, 1);
    m_output.Write(m_buffer, static_cast<uint16_t>(bytes));
}

void CGifWriter::Put(int code)
{
    // 2032 bits are 254 bytes. A position of 2031 plus a 12-bit code gives 2043, so 255 whole
    // bytes leave and the 3 bits over move to byte 0. The rest is zeroed because codes are ORed
    // in.
    if (m_bitPos >= 2032) {
        int full = m_bitPos / 8;
        WriteBlock(full);
        m_buffer[0] = m_buffer[full];
        std::memset(m_buffer + 1, 0, sizeof m_buffer - 1);
        m_bitPos &= 7;
    }
    uint32_t value = static_cast<uint32_t>(code) << (m_bitPos & 7);
    int index = m_bitPos >> 3;
    for (int bits = (m_bitPos & 7) + m_width; bits > 0; bits -= 8, value >>= 8)
        m_buffer[index++] |= static_cast<uint8_t>(value);
    m_bitPos += m_width;
}

void CGifWriter::WriteFromDib(const BITMAPINFO* info, const uint8_t* bits)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    CDibPixelSource pixels(h, bits);
    const int32_t width = h.biWidth;
    const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    uint8_t header[13] = {'G', 'I', 'F', '8', '7', 'a'};
    PutLE16(header + 6, static_cast<uint16_t>(width));
    PutLE16(header + 8, static_cast<uint16_t>(height));
    // The top bit announces a global table, and the low three bits, 7, size it at 2^(7+1) = 256
    // entries.
    header[10] = 0xF7;
    m_output.Write(header, sizeof header);
    uint8_t table[256 * 3];
    for (int i = 0; i < 256; ++i) {
        table[3 * i] = info->bmiColors[i].rgbRed;
        table[3 * i + 1] = info->bmiColors[i].rgbGreen;
        table[3 * i + 2] = info->bmiColors[i].rgbBlue;
    }
    m_output.Write(table, sizeof table);
    uint8_t descriptor[10] = {','};
    PutLE16(descriptor + 5, static_cast<uint16_t>(width));
    PutLE16(descriptor + 7, static_cast<uint16_t>(height));
    m_output.Write(descriptor, sizeof descriptor);
    LzwEncode(pixels, 8);
    uint8_t trailer = ';';
    m_output.Write(&trailer, 1);
}

void WriteGifFromDib(const BITMAPINFO* info, const uint8_t* bits, CGifOutput& output)
{
    CGifWriter writer(output);
    writer.WriteFromDib(info, bits);
}
