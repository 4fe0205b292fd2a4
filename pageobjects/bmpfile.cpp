/*
 * Reads Windows bitmaps from files or from packed DIBs in memory, builds DIBs, and turns them into
 * picture objects. The row reader holds the format logic, while two sources supply its bytes, one
 * through a buffered storage device and one straight from memory. BeginRows must succeed before
 * ReadRow, since it sets the row sizes and positions the stream. The current row number, the
 * stream position and the end-of-bitmap flag must stay in step. In the other direction a device
 * bitmap becomes a DIB, then an in-memory BMP file, which is handed to the database to create the
 * picture.
 */
#include "pageobjects/bmpfile.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/debugtrace.h"
#include "pageobjects/pageobject.h"
#include "platform/kernel/memory.h"
#include "storage/bufferedstoragefile.h"
#include "storage/byteorder.h"
#include "storage/documentdatabase.h"
#include "storage/recordinterfaces.h"

namespace {

// The largest signed 16-bit value, so sizes that pass the checks fit the int16_t casts in GetInfo
// and GetBmpInfo.
constexpr int32_t kMaxSide = 32767;
constexpr DWORD kMaxDibHeader = 0xFFFF;

// The depths the row reader accepts; 16 and 32 bits are refused. InitBitmapInfoHeader makes only
// these four.
bool DepthSupported(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

}  // namespace

// ---- Stored BMP information ----

ERRORCODE CBmpInfo::Read(CStorageDevice* device)
{
    // The block is read whole before a field is set, so a failed read leaves the object as it was.
    uint8_t b[StoredSize];
    ERRORCODE e = device->ReadSized(b, StoredSize);
    if (e != ERRORCODE_None)
        return e;
    m_header_size = static_cast<uint32_t>(GetLong(b));
    m_bits_per_pixel = b[4];
    m_compression = b[5];
    m_data_offset = static_cast<uint32_t>(GetLong(b + 6));
    return ERRORCODE_None;
}

ERRORCODE CBmpInfo::Write(CStorageDevice* device) const
{
    // Fields are put at fixed byte offsets, as the struct's own padding would change the layout:
    // the data offset begins at byte 6, unaligned.
    uint8_t b[StoredSize];
    PutLong(b, static_cast<int32_t>(m_header_size));
    b[4] = m_bits_per_pixel;
    b[5] = m_compression;
    PutLong(b + 6, static_cast<int32_t>(m_data_offset));
    return device->WriteSized(b, StoredSize);
}

int32_t CBmpInfo::SizeOf(CStorageDevice* device) const { return device->SizeOfSized(StoredSize); }

// ---- Headers ----

ERRORCODE ReadBmpHeader(CStorageDevice* device, int32_t* width, int32_t* height, int16_t* bitsPerPixel,
                        int16_t* compression, int32_t* headerSize, int32_t* dataOffset)
{
    // Outputs are written only after every check has passed, and each of them may be null. On an
    // error the caller's variables keep their old values.
    if (!device)
        return ERRORCODE_Unexpected;
    ERRORCODE e = device->Seek(0, 0);
    if (e != ERRORCODE_None)
        return e;
    // Room for the 14-byte file header and the 4-byte size of the info header, which decides the
    // form of the rest. The signature is read alone first, so a very short file of another kind
    // answers with a type error and not a read error.
    uint8_t file[18];
    if ((e = device->Read(file, 2)) != ERRORCODE_None)
        return e;
    if (GetWord(file) != 0x4D42)
        return ERRORCODE_TypeOutOfRange;
    if ((e = device->Read(file + 2, 16)) != ERRORCODE_None)
        return e;
    int32_t offset = GetLong(file + 10);
    int32_t size = GetLong(file + 14);
    int32_t w, h, bits, comp = 0;
    // The older form has 16-bit sizes and no compression field, so comp stays 0. Its size field is
    // already read, which leaves 8 of the 12 bytes.
    if (size == 12) {
        uint8_t c[8];
        if ((e = device->Read(c, 8)) != ERRORCODE_None)
            return e;
        w = GetWord(c);
        h = GetWord(c + 2);
        bits = GetWord(c + 6);
    } else if (size >= 36) {
        // 36-byte headers lack the last field and are taken as 40; longer ones begin with it.
        uint8_t c[36] = {};
        // With the size field already read, 36 - 4 = 32 bytes remain of the short form and 40 - 4
        // = 36 of the full one. Offsets in c are therefore 4 less than in the header: the bits per
        // pixel, at 14 there, are at 10 here.
        if ((e = device->Read(c, size == 36 ? 32 : 36)) != ERRORCODE_None)
            return e;
        w = GetLong(c);
        h = GetLong(c + 4);
        bits = GetWord(c + 10);
        comp = GetLong(c + 12);
        if (size == 36)
            size = 40;
    } else {
        return ERRORCODE_TypeOutOfRange;
    }
    // Pictures are at most 32767 pixels a side, stored bottom row first.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return ERRORCODE_TypeOutOfRange;
    // In 64 bits: a header size near 2^31 must not wrap past the offset.
    if (comp < 0 || comp > 2 || offset < 14 + static_cast<int64_t>(size))
        return ERRORCODE_TypeOutOfRange;
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (bitsPerPixel)
        *bitsPerPixel = static_cast<int16_t>(bits);
    if (compression)
        *compression = static_cast<int16_t>(comp);
    if (headerSize)
        *headerSize = size;
    if (dataOffset)
        *dataOffset = offset;
    return ERRORCODE_None;
}

// ---- Rows ----

ERRORCODE CBmpRowReader::Validate() const
{
    // Run by both GetInfo and BeginRows, because a header that parses may still hold a depth or a
    // compression that cannot be decoded. Each run-length coding belongs to one depth: 1 to 8
    // bits, 2 to 4 bits.
    if (!DepthSupported(m_bits))
        return ERRORCODE_TypeOutOfRange;
    if (m_compression == 1 && m_bits != 8)
        return ERRORCODE_TypeOutOfRange;
    if (m_compression == 2 && m_bits != 4)
        return ERRORCODE_TypeOutOfRange;
    // Catches the 3 that CDibSource stores for compression values it does not know.
    if (m_compression < 0 || m_compression > 2)
        return ERRORCODE_TypeOutOfRange;
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxSide || m_height > kMaxSide)
        return ERRORCODE_TypeOutOfRange;
    return ERRORCODE_None;
}

ERRORCODE CBmpRowReader::GetInfo(CImageInfo* info)
{
    // The header was read at construction, where no error can be returned, so the stored reason is
    // answered here.
    if (!m_have_header)
        return m_header_error;
    ERRORCODE e = Validate();
    if (e != ERRORCODE_None)
        return e;
    // A 24-bit picture is described as three planes of 8 bits, the other depths as one plane of
    // their own depth.
    info->m_kind = m_bits == 1 ? 0 : m_bits == 24 ? 2 : 1;
    info->m_bits = static_cast<uint8_t>(m_bits == 24 ? 8 : m_bits);
    info->m_planes = static_cast<uint8_t>(m_bits == 24 ? 3 : 1);
    info->m_red_offset = m_bits == 24 ? 2 : 0;  // stored blue, green, red
    info->m_bottom_up = 1;
    info->m_width = static_cast<int16_t>(m_width);
    info->m_height = static_cast<int16_t>(m_height);
    info->m_has_mask = 0;
    info->m_mask_bits = 0;
    info->m_mask_polarity = 0;
    return ERRORCODE_None;
}

ERRORCODE CBmpRowReader::BeginRows(CImagePalette* palette)
{
    if (!m_have_header)
        return m_header_error;
    ERRORCODE e = Validate();
    if (e != ERRORCODE_None)
        return e;
    if (m_bits <= 8 && palette && palette->m_entries) {
        // The table may hold fewer entries than asked for; the rest of the buffer stays.
        int32_t entries = std::clamp<int32_t>(palette->m_count, 0, 1 << m_bits);
        // Entries of the 12-byte header have three bytes; those of the longer forms have a fourth,
        // which the loop below passes over.
        int32_t entrySize = m_header_size == 12 ? 3 : 4;
        std::vector<uint8_t> table(static_cast<size_t>(entries * entrySize));
        if (entries > 0 && (e = ReadColorTable(table.data(), entries, entrySize)) != ERRORCODE_None)
            return e;
        // The caller's buffer takes three bytes an entry in red, green, blue order, so the first
        // and third bytes change places: stored 10 20 30 becomes 30 20 10.
        for (int32_t i = 0; i < entries; ++i) {
            const uint8_t* bgr = &table[static_cast<size_t>(i * entrySize)];
            uint8_t* rgb = palette->m_entries + i * 3;
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
        palette->m_filled = 1;
    }
    // Example: 10 pixels at 4 bits are 40 bits, so a row takes 47 / 8 = 5 bytes and its stride is
    // 8. Callers get rows of m_row_bytes; the stride matters only in the uncompressed stream.
    // Validate has limited the width, so the product is at most 32767 * 24 and fits 32 bits.
    m_row_bytes = (m_width * m_bits + 7) / 8;
    m_stride = (m_row_bytes + 3) & ~3;
    m_current = 0;
    m_ended = false;
    // Must come after the colour table, since reading that moves a file source away from the pixel
    // data.
    if ((e = StartData()) != ERRORCODE_None)
        return e;
    m_begun = true;
    return ERRORCODE_None;
}

// One run-length encoded row: pairs (n, v) until an end-of-line or end-of-bitmap
// escape; counts of RLE4 pixels become byte counts. Bytes beyond the row are dropped.
ERRORCODE CBmpRowReader::DecodeRow(uint8_t* row)
{
    // Clearing first gives 0 to the pixels that an early end of line or end of bitmap leaves
    // uncovered.
    std::memset(row, 0, static_cast<size_t>(m_row_bytes));
    if (m_ended)
        return ERRORCODE_None;
    bool rle4 = m_compression == 2;
    int32_t x = 0;
    // A full row does not end the loop: reading goes on to the escape, so that the next row starts
    // at its own first pair. Data that stops without an escape ends in the error from ReadBytes.
    for (;;) {
        uint8_t pair[2];
        ERRORCODE e = ReadBytes(pair, 2);
        if (e != ERRORCODE_None)
            return e;
        int32_t n = pair[0], v = pair[1];
        if (n > 0) {
            // x and fit count bytes, not pixels. An RLE4 run of 5 pixels with the value 0x12 fills
            // (5 + 1) / 2 = 3 bytes with 0x12, two pixels to a byte.
            int32_t bytes = rle4 ? (n + 1) / 2 : n;
            // Keeps the write inside the row whatever count the data gives; once the row is full,
            // fit is 0 and the run is dropped.
            int32_t fit = std::min(bytes, m_row_bytes - x);
            if (fit > 0) {
                std::memset(row + x, v, static_cast<size_t>(fit));
                x += fit;
            }
            continue;
        }
        if (v == 0)
            return ERRORCODE_None;  // end of line
        if (v == 1) {
            m_ended = true;  // end of bitmap: this row and the rest stay empty
            return ERRORCODE_None;
        }
        if (v == 2)
            return ERRORCODE_BadChain;  // delta escapes are refused
        // Values from 3 up announce literal data: v pixels follow as plain bytes, padded to an
        // even number of bytes.
        int32_t bytes = rle4 ? (v + 1) / 2 : v;
        int32_t fit = std::clamp(m_row_bytes - x, 0, bytes);
        if (fit > 0 && (e = ReadBytes(row + x, fit)) != ERRORCODE_None)
            return e;
        x += fit;
        // Example in RLE8: v is 5 and 3 bytes of the row are left, so fit is 3 and rest is 5 - 3 +
        // 1 = 3, two surplus bytes and the pad. Without the skip the next pair would be taken from
        // pixel data.
        int32_t rest = bytes - fit + (bytes & 1);  // what does not fit, and the pad to an even count
        if (rest > 0 && (e = SkipBytes(rest)) != ERRORCODE_None)
            return e;
    }
}

ERRORCODE CBmpRowReader::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    if (!m_begun || !dest || count < 0)
        return ERRORCODE_Unexpected;
    if (first < 0 || first + count > m_height)
        return ERRORCODE_OutOfRange;
    ERRORCODE e;
    bool compressed = m_compression != 0;
    // m_current is the row the stream stands at, so reading rows in sequence needs no positioning.
    if (first != m_current) {
        if (!compressed) {
            // Uncompressed rows have a fixed stride and are reached by arithmetic: with a stride
            // of 16, row 3 begins 48 bytes into the data.
            if ((e = StartData()) != ERRORCODE_None || (e = SkipBytes(static_cast<int64_t>(first) * m_stride)) != ERRORCODE_None)
                return e;
            m_current = first;
        } else {
            if (first < m_current) {
                // Backwards: decode again from the first row.
                if ((e = StartData()) != ERRORCODE_None)
                    return e;
                m_current = 0;
                m_ended = false;
            }
            // Coded rows vary in length, so those in between must be decoded to find where the
            // wanted one starts; their pixels are thrown away. A caller that steps from high row
            // numbers to low ones repeats this from row 0 each time.
            std::vector<uint8_t> scratch(static_cast<size_t>(m_row_bytes));
            while (m_current < first) {
                if (m_ended)
                    return ERRORCODE_ShortRead;
                if ((e = DecodeRow(scratch.data())) != ERRORCODE_None)
                    return e;
                if (m_ended)
                    return ERRORCODE_ShortRead;  // the bitmap ended before the row asked for
                ++m_current;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!compressed) {
            if ((e = ReadBytes(dest, m_row_bytes)) != ERRORCODE_None)
                return e;
            // The padding after the last row is left unread, so data that ends right after its
            // last pixel byte can still be read. m_current then equals m_height, and a request for
            // any row positions the stream anew.
            if (m_stride > m_row_bytes && m_current + 1 < m_height &&
                (e = SkipBytes(m_stride - m_row_bytes)) != ERRORCODE_None)
                return e;
        } else if ((e = DecodeRow(dest)) != ERRORCODE_None) {
            return e;
        }
        ++m_current;
        dest += m_row_bytes;
    }
    return ERRORCODE_None;
}

// ---- Over a file ----

CBmpFileSource::CBmpFileSource(CStorageDevice* device) : m_device(device) { ReadHeader(); }

// A given device is used as it is, and the record is then not looked at. Without one the record's
// file is opened into m_file; if that fails, its error stays in m_header_error and GetInfo and
// BeginRows answer it.
CBmpFileSource::CBmpFileSource(CGraphicRecordBase* record, CStorageDevice* device) : m_device(device)
{
    if (!m_device) {
        m_device = &m_file;
        m_own_file = TRUE;
        m_header_error = record ? record->OpenFile(TRUE, &m_file) : ERRORCODE_Unexpected;
        if (m_header_error != ERRORCODE_None)
            return;
    }
    ReadHeader();
}

CBmpFileSource::~CBmpFileSource()
{
    if (m_own_file)
        m_file.Close();
}

void CBmpFileSource::ReadHeader()
{
    m_header_error =
        ReadBmpHeader(m_device, &m_width, &m_height, &m_bits, &m_compression, &m_header_size, &m_data_offset);
    m_have_header = m_header_error == ERRORCODE_None;
}

ERRORCODE CBmpFileSource::ReadColorTable(uint8_t* out, int32_t entries, int32_t entrySize)
{
    // The table follows the info header directly, which itself starts after the 14-byte file
    // header: with a 40-byte header the table is at 54.
    ERRORCODE e = m_device->Seek(14 + m_header_size, 0);
    if (e != ERRORCODE_None)
        return e;
    // The buffer must always hold the bytes just before the device position, as SkipBytes reckons
    // from that; after a seek the old bytes no longer do.
    m_buffer_pos = m_buffer_len = 0;
    return m_device->ReadHuge(out, static_cast<uint32_t>(entries * entrySize));
}

ERRORCODE CBmpFileSource::StartData()
{
    m_buffer_pos = m_buffer_len = 0;
    return m_device->Seek(m_data_offset, 0);
}

ERRORCODE CBmpFileSource::Fill()
{
    // Fewer bytes than the buffer holds are accepted, as happens near the end of a file; only a
    // read that gets nothing counts as a short read.
    uint16_t got = 0;
    ERRORCODE e = m_device->Read(m_buffer, sizeof m_buffer, &got);
    if (e != ERRORCODE_None)
        return e;
    if (got == 0)
        return ERRORCODE_ShortRead;
    m_buffer_pos = 0;
    m_buffer_len = got;
    return ERRORCODE_None;
}

ERRORCODE CBmpFileSource::ReadBytes(uint8_t* out, int32_t count)
{
    // A request may span several fills: 5000 bytes from an empty buffer can take 2048, 2048 and
    // 904. If a later fill fails, the bytes already copied stay in out.
    while (count > 0) {
        if (m_buffer_pos == m_buffer_len) {
            ERRORCODE e = Fill();
            if (e != ERRORCODE_None)
                return e;
        }
        int32_t n = std::min(count, m_buffer_len - m_buffer_pos);
        std::memcpy(out, m_buffer + m_buffer_pos, static_cast<size_t>(n));
        m_buffer_pos += n;
        out += n;
        count -= n;
    }
    return ERRORCODE_None;
}

ERRORCODE CBmpFileSource::SkipBytes(int64_t count)
{
    // Short skips, such as the padding of a row, mostly stay inside the buffer and need no device
    // call.
    if (count >= 0 && count <= m_buffer_len - m_buffer_pos) {
        m_buffer_pos += static_cast<int32_t>(count);
        return ERRORCODE_None;
    }
    int32_t pos;
    ERRORCODE e = m_device->Tell(&pos);
    if (e != ERRORCODE_None)
        return e;
    // The device stands at the end of the buffered block, so the unread bytes are taken off first.
    // Example: device at 2048, 48 bytes unread, a skip of 100: 2048 - 48 + 100 = 2100.
    int64_t to = static_cast<int64_t>(pos) - (m_buffer_len - m_buffer_pos) + count;
    // A device position is 32 bits: rows beyond that are past the end of any file.
    if (to < 0 || to > INT32_MAX)
        return ERRORCODE_ShortRead;
    m_buffer_pos = m_buffer_len = 0;
    return m_device->Seek(static_cast<int32_t>(to), 0);
}

// ---- Over a DIB in memory ----

CDibSource::CDibSource(const BITMAPINFOHEADER* dib, uint32_t size) : m_dib(reinterpret_cast<const uint8_t*>(dib))
{
    // m_have_header stays false and m_header_error keeps its default, so GetInfo and BeginRows
    // answer ERRORCODE_Unexpected.
    if (!dib)
        return;
    // The reader takes the 40-byte form and the longer ones that begin with it; a header
    // size beyond any of them is damage, and would not fit the signed offsets below.
    if (dib->biSize < 40 || dib->biSize > kMaxDibHeader || (size && dib->biSize > size)) {
        m_header_error = ERRORCODE_TypeOutOfRange;
        return;
    }
    m_width = dib->biWidth;
    m_height = dib->biHeight;
    m_bits = static_cast<int16_t>(dib->biBitCount);
    // Larger values become 3 before the cast to 16 bits: 0x10001 cut down would look like 1, which
    // is RLE8.
    m_compression = static_cast<int16_t>(dib->biCompression > 2 ? 3 : dib->biCompression);
    m_header_size = static_cast<int32_t>(dib->biSize);
    // An 8-bit DIB with a 40-byte header and biClrUsed 0 has 256 entries, so its bits start at 40
    // + 4 * 256 = 1064.
    m_data_offset = static_cast<int32_t>(dib->biSize) + DibColorTableSize(dib);
    // m_size is the end of the readable bytes, counted from the start of the header. A size given
    // by the caller goes before anything the header suggests.
    if (size) {
        m_size = size;
    } else if (dib->biCompression != 0) {
        // Without a stated image size, the longest run-length coding of the picture: a run of
        // one pixel per two bytes, and an end of line each row.
        uint64_t longest =
            (2 * static_cast<uint64_t>(std::max(m_width, 0)) + 4) * static_cast<uint64_t>(std::max(m_height, 0)) + 2;
        m_size = static_cast<uint64_t>(m_data_offset) + (dib->biSizeImage ? dib->biSizeImage : longest);
    } else {
        // Rows are rounded up to 32 bits: 10 pixels at 4 bits give (40 + 31) / 32 = 2 units, or 8
        // bytes. Negative sides count as 0, since as unsigned values they would be huge; Validate
        // refuses such a picture later.
        uint64_t stride = ((static_cast<uint64_t>(std::max(m_width, 0)) * static_cast<uint64_t>(m_bits) + 31) / 32) * 4;
        m_size = static_cast<uint64_t>(m_data_offset) + stride * static_cast<uint64_t>(std::max(m_height, 0));
    }
    m_have_header = true;
}

ERRORCODE CDibSource::ReadColorTable(uint8_t* out, int32_t entries, int32_t entrySize)
{
    if (!m_dib)
        return ERRORCODE_Unexpected;
    uint64_t start = static_cast<uint64_t>(m_header_size), n = static_cast<uint64_t>(entries * entrySize);
    if (start + n > m_size)
        return ERRORCODE_ShortRead;
    std::memcpy(out, m_dib + start, static_cast<size_t>(n));
    return ERRORCODE_None;
}

ERRORCODE CDibSource::StartData()
{
    if (!m_dib)
        return ERRORCODE_Unexpected;
    m_pos = static_cast<uint64_t>(m_data_offset);
    return ERRORCODE_None;
}

ERRORCODE CDibSource::ReadBytes(uint8_t* out, int32_t count)
{
    // Nothing is copied unless the whole request fits, while the file source may deliver a part
    // before it fails.
    if (m_pos + static_cast<uint64_t>(count) > m_size)
        return ERRORCODE_ShortRead;
    std::memcpy(out, m_dib + m_pos, static_cast<size_t>(count));
    m_pos += static_cast<uint64_t>(count);
    return ERRORCODE_None;
}

ERRORCODE CDibSource::SkipBytes(int64_t count)
{
    // A skip past m_size is not refused here; the next ReadBytes reports it. Only a move to before
    // the pixel data fails at once.
    int64_t to = static_cast<int64_t>(m_pos) + count;
    if (to < m_data_offset)
        return ERRORCODE_OutOfRange;
    m_pos = static_cast<uint64_t>(to);
    return ERRORCODE_None;
}

// ---- DIB helpers ----

int DibColorCount(const BITMAPINFOHEADER* header)
{
    // A table is at most 256 entries long (as the drawing layer reads it); larger counts are damage.
    if (header->biClrUsed)
        return static_cast<int>(std::min<DWORD>(header->biClrUsed, 256));
    // Reached when biClrUsed is 0, which stands for the full table of the depth. A stated count
    // goes first at any depth, so a 24-bit DIB with biClrUsed 16 has a 64-byte table ahead of its
    // bits.
    switch (header->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

int DibColorTableSize(const BITMAPINFOHEADER* header) { return 4 * DibColorCount(header); }

// Holds only for a packed DIB, where header, table and bits follow each other without gaps. The
// answer points into the caller's block.
uint8_t* DibBits(BITMAPINFOHEADER* header)
{
    return reinterpret_cast<uint8_t*>(header) + header->biSize + DibColorTableSize(header);
}

uint32_t InitBitmapInfoHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int depth)
{
    *header = BITMAPINFOHEADER{};
    // Depths in between go up to the next supported one, so 2 becomes 4; anything above 8 becomes
    // 24, including 32.
    WORD bits = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bits;
    // Rows are rounded up to 32 bits: 10 pixels at 24 bits are 240 bits, (240 + 31) & ~31 is 256,
    // so a row takes 32 bytes.
    header->biSizeImage = static_cast<DWORD>(height) * (((static_cast<DWORD>(width) * bits + 31) & ~31u) / 8);
    return header->biSizeImage;
}

ERRORCODE DibFromBitmap(HBITMAP bitmap, HPALETTE palette, HGLOBAL* block)
{
    if (block)
        *block = HGLOBAL();
    BITMAP bm;
    if (!block || GetObject(bitmap, sizeof bm, &bm) == 0)
        return ERRORCODE_OutOfRange;
    BITMAPINFOHEADER header;
    // The depth of a device bitmap is its planes times its bits per pixel: 4 planes of 1 bit count
    // as 4.
    uint32_t image = InitBitmapInfoHeader(&header, bm.bmWidth, bm.bmHeight, bm.bmPlanes * bm.bmBitsPixel);
    // Example for 10 by 10 pixels at 8 bits: 120 bytes of image, 40 of header and 1024 of table
    // make 1184.
    DWORD size = image + 40 + static_cast<DWORD>(DibColorTableSize(&header));
    HGLOBAL h = GlobalAlloc(GHND, size);
    if (!h)
        return ERRORCODE_OutOfMemory;
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
    if (!dib) {
        GlobalFree(h);
        return ERRORCODE_OutOfMemory;
    }
    *dib = header;
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HPALETTE oldPalette;
    if (palette && screen) {
        oldPalette = SelectPalette(screen, palette, FALSE);
        RealizePalette(screen);
    }
    // biHeight is positive, so the rows arrive bottom row first, the order the row reader expects.
    // DIB_RGB_COLORS makes GetDIBits fill the table with colour values instead of palette indices.
    // Without a screen context rows is 0 and the call fails below.
    int rows = screen ? GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), DibBits(dib),
                                  reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS)
                      : 0;
    if (oldPalette)
        SelectPalette(screen, oldPalette, FALSE);
    if (screen)
        DeleteDC(screen);
    GlobalUnlock(h);
    if (rows == 0) {
        // Bits that cannot be read leave no block behind and are a failure.
        GlobalFree(h);
        return ERRORCODE_OutOfRange;
    }
    *block = h;
    return ERRORCODE_None;
}

uint32_t MakeBmpFileHeader(const BITMAPINFOHEADER* dib, uint8_t out[14])
{
    uint32_t stride = (((static_cast<uint32_t>(dib->biWidth) * dib->biBitCount + 7) / 8) + 3) & ~3u;
    uint32_t image = static_cast<uint32_t>(dib->biHeight) * stride;
    uint32_t colors = static_cast<uint32_t>(DibColorCount(dib));
    // Example for 10 by 10 pixels at 8 bits with a 40-byte header: the image is 10 * 12 = 120
    // bytes, so the answer is 40 + 1024 + 120 = 1184, the file size field 1198 and the data offset
    // 1078.
    uint32_t dibSize = dib->biSize + 4 * colors + image;
    out[0] = 'B';
    out[1] = 'M';
    PutLong(out + 2, static_cast<int32_t>(dibSize + 14));
    PutWord(out + 6, 0);
    PutWord(out + 8, 0);
    PutLong(out + 10, static_cast<int32_t>(14 + dib->biSize + 4 * colors));
    return dibSize;
}

ERRORCODE MakeBmpMemoryFile(BITMAPINFOHEADER* dib, uint8_t fileHeader[14], CMemoryStorageFile* file)
{
    if (!dib || !file)
        return ERRORCODE_Unexpected;
    uint32_t size = MakeBmpFileHeader(dib, fileHeader);
    // The order of the two blocks is the layout of the file. The header is made before them
    // because its call also gives the length of the DIB.
    ERRORCODE e = file->AppendBlock(fileHeader, 14);
    if (e == ERRORCODE_None)
        e = file->AppendBlock(dib, static_cast<int32_t>(size));
    return e;
}

// ---- Graphic records and pictures ----

ERRORCODE GetBmpInfo(CGraphicRecordBase* record, CBmpInfo* info, CGraphicInfo* common)
{
    if (!record || !info || !common)
        return ERRORCODE_Unexpected;
    CBufferedStorageFile file;
    ERRORCODE e = record->OpenFile(TRUE, &file);
    int32_t width = 0, height = 0, headerSize = 0, offset = 0;
    int16_t bits = 0, compression = 0;
    if (e == ERRORCODE_None)
        e = ReadBmpHeader(&file, &width, &height, &bits, &compression, &headerSize, &offset);
    // Closed before the error is looked at, so both outcomes pass through here.
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    // Reached only with a complete header, so a failure leaves both structures untouched.
    info->m_header_size = static_cast<uint32_t>(headerSize);
    info->m_bits_per_pixel = static_cast<uint8_t>(bits);
    info->m_compression = static_cast<uint8_t>(compression);
    info->m_data_offset = static_cast<uint32_t>(offset);
    // ReadBmpHeader has refused sides above 32767, so the casts to 16 bits lose nothing.
    common->m_width = static_cast<int16_t>(width);
    common->m_height = static_cast<int16_t>(height);
    common->m_x_resolution = g_defaultImageResolution.m_x;
    common->m_y_resolution = g_defaultImageResolution.m_y;
    common->m_kind_value = 2;
    return ERRORCODE_None;
}

ERRORCODE CreatePictureFromDib(const char* name, CDocumentDatabase* database, BITMAPINFOHEADER* dib,
                               CDocumentObject** object)
{
    if (object)
        *object = nullptr;
    if (!database || !dib || !object)
        return ERRORCODE_Unexpected;
    DebugTrace("BMP - w: %ld, h: %ld, bits: %d\r\n", static_cast<LONG>(dib->biWidth), static_cast<LONG>(dib->biHeight),
               static_cast<int>(dib->biBitCount));
    // The memory file refers to this buffer without copying it, so the buffer has to last until
    // the creation call is over.
    uint8_t fileHeader[14];
    CMemoryStorageFile file(FALSE);
    ERRORCODE e = MakeBmpMemoryFile(dib, fileHeader, &file);
    if (e != ERRORCODE_None)
        return e;
    // Goes through the general creation call as an LPARAM. It and the file it points to are
    // locals, gone when this function returns.
    CGraphicImportInfo import;
    import.m_fileName = name;
    import.m_device = &file;
    import.m_flags = 1;
    *object = database->CreateObjectOfType(OBJECT_PICTURE, reinterpret_cast<LPARAM>(&import));
    if (*object)
        return ERRORCODE_None;
    // A creator that fails without saying why still fails.
    return database->m_lastError ? database->m_lastError : ERRORCODE_Unexpected;
}

ERRORCODE CreatePictureFromBitmap(const char* name, CDocumentDatabase* database, HBITMAP bitmap,
                                  CDocumentObject** object, HPALETTE palette)
{
    if (object)
        *object = nullptr;
    HGLOBAL block;
    // A failure here leaves no block, so the early return has nothing to free.
    ERRORCODE e = DibFromBitmap(bitmap, palette, &block);
    if (e != ERRORCODE_None)
        return e;
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    if (!dib) {
        e = ERRORCODE_OutOfMemory;
    } else {
        // The answer is kept in e and not returned at once, so the block is unlocked and freed
        // after success and failure alike.
        e = CreatePictureFromDib(name, database, dib, object);
        GlobalUnlock(block);
    }
    // The picture keeps its own copy of the bits; the DIB was only lent to it.
    GlobalFree(block);
    return e;
}
