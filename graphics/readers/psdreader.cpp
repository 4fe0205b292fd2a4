/*
 * Finds the parts of a PSD file and delivers its picture as packed rows, with one channel beyond
 * the colours, if present, as a mask. Examining walks the file's sections once and keeps their
 * positions, the compression and each channel's byte size in a CPsdInfo block, without decoding
 * pixels. An image source later loads that block, and its decoder works out where each channel
 * starts. Channels lie one after another in the file, so an output row is gathered from several
 * places, each with its own offset. Begin has to succeed before ReadRows, which relies on the
 * starts, feeds and row counts it sets up.
 */
#include "graphics/readers/psdreader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"

namespace {

// PSD numbers are big-endian: bytes 3 and 237 make 1005.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

ERRORCODE ReadBe32(CStorageDevice* file, uint32_t* value)
{
    uint8_t b[4];
    if (ERRORCODE error = file->Read(b, 4); error != ERRORCODE_None)
        return error;
    *value = Be32(b);
    return ERRORCODE_None;
}

ERRORCODE Position(CStorageDevice* file, uint32_t* at)
{
    int32_t p = 0;
    ERRORCODE error = file->Tell(&p);
    *at = static_cast<uint32_t>(p);
    return error;
}

// Takes 64 bits so that a start plus a length from the file cannot wrap. A place past what a
// signed 32-bit seek can express is reported as a short read.
ERRORCODE SeekTo(CStorageDevice* file, uint64_t at)
{
    return at > INT32_MAX ? ERRORCODE_ShortRead : file->Seek(static_cast<int32_t>(at), 0);
}

}  // namespace

// Stored little-endian, unlike the file: 24 bytes of facts, then 4 for each of kMaxChannels
// channels, used or not. Load must keep the same places.
void CPsdInfo::Store(uint8_t* b) const
{
    PutLE16(b, m_channels);
    PutLE16(b + 2, m_depth);
    PutLE16(b + 4, m_mode);
    PutLE16(b + 6, m_compression);
    PutLE32(b + 8, m_colourModeData);
    PutLE32(b + 12, m_resources);
    PutLE32(b + 16, m_layers);
    PutLE32(b + 20, m_imageData);
    for (int i = 0; i < kMaxChannels; ++i)
        PutLE32(b + 24 + 4 * i, m_channelSize[i]);
}

void CPsdInfo::Load(const uint8_t* b)
{
    m_channels = GetLE16(b);
    m_depth = GetLE16(b + 2);
    m_mode = GetLE16(b + 4);
    m_compression = GetLE16(b + 6);
    m_colourModeData = GetLE32(b + 8);
    m_resources = GetLE32(b + 12);
    m_layers = GetLE32(b + 16);
    m_imageData = GetLE32(b + 20);
    for (int i = 0; i < kMaxChannels; ++i)
        m_channelSize[i] = GetLE32(b + 24 + 4 * i);
}

// Modes 1, 2 and 8 share the kind with a single 8-bit channel; of these, only mode 2 gets a
// palette from the file, in Begin.
int CPsdInfo::Kind() const
{
    switch (m_mode) {
    case 0:
        return 0;
    case 1:
    case 2:
    case 8:
        return 1;
    case 3:
        return 2;
    default:
        return ERRORCODE_TypeOutOfRange;
    }
}

// Walks the resource blocks up to the wanted id. On success the stream stands at the block's data,
// ready for the caller to read, and size tells how much there is; otherwise size is left alone.
ERRORCODE ReadPsdResources(const CPsdInfo& info, uint16_t id, uint32_t* size, CStorageDevice* file)
{
    uint64_t at = info.m_resources;
    // m_layers is the position after the layer section's 4-byte length, so the resources end 4
    // bytes earlier.
    const uint64_t end = info.m_layers >= 4 ? info.m_layers - 4 : 0;
    while (at + 4 + 2 + 2 + 4 <= end) {
        if (ERRORCODE error = SeekTo(file, at); error != ERRORCODE_None)
            return error;
        uint8_t head[7];
        if (ERRORCODE error = file->Read(head, 7); error != ERRORCODE_None)
            return error;
        uint16_t blockId = Be16(head + 4);
        // A name of 0 letters takes 2 bytes, 3 letters take 4, and 4 take 6. The length byte was
        // already read as part of head, hence the seek by one less.
        uint32_t nameBytes = (uint32_t(head[6]) + 2) & ~1u;  // length byte and name, even
        if (ERRORCODE error = file->Seek(static_cast<int32_t>(nameBytes - 1), 1); error != ERRORCODE_None)
            return error;
        uint32_t blockSize;
        if (ERRORCODE error = ReadBe32(file, &blockSize); error != ERRORCODE_None)
            return error;
        if (blockId == id) {
            *size = blockSize;
            return ERRORCODE_None;
        }
        // Data of odd size is followed by a padding byte: an unnamed block of 5 bytes moves at on
        // by 10 + 2 + 5 + 1 = 18.
        at += uint64_t(4 + 2 + 4) + nameBytes + blockSize + (blockSize & 1);
    }
    return ERRORCODE_NotFound;
}

ERRORCODE ReadPsdHeader(CStorageDevice* file, CPsdHeader* header, CPsdInfo* info)
{
    uint8_t h[26];
    if (ERRORCODE error = file->Seek(0, 0); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = file->Read(h, sizeof h); error != ERRORCODE_None)
        return error;
    uint16_t channels = Be16(h + 12);
    if (channels > CPsdInfo::kMaxChannels)
        return ERRORCODE_TypeOutOfRange;
    uint32_t height = Be32(h + 14), width = Be32(h + 18);
    // Sizes past what a picture's 16-bit size holds would wrap when kept.
    if (width > uint32_t(CGraphicRecord::kMaxSide) || height > uint32_t(CGraphicRecord::kMaxSide))
        return ERRORCODE_TypeOutOfRange;
    header->m_width = static_cast<uint16_t>(width);
    header->m_height = static_cast<uint16_t>(height);
    header->m_xResolution = header->m_yResolution = 200;
    *info = CPsdInfo{};
    info->m_channels = channels;
    info->m_depth = Be16(h + 22);
    info->m_mode = Be16(h + 24);
    uint32_t length;
    // Notes where a section's data starts and steps over it, leaving the stream at the next
    // section's length.
    auto section = [&](uint32_t* start) -> ERRORCODE {
        if (ERRORCODE error = ReadBe32(file, &length); error != ERRORCODE_None)
            return error;
        if (ERRORCODE error = Position(file, start); error != ERRORCODE_None)
            return error;
        return SeekTo(file, uint64_t(*start) + length);
    };
    if (ERRORCODE error = section(&info->m_colourModeData); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = section(&info->m_resources); error != ERRORCODE_None)
        return error;
    // The layer section is not skipped at once: its start bounds the resource search, which moves
    // the stream, and length is still needed afterwards to find the image data.
    if (ERRORCODE error = ReadBe32(file, &length); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = Position(file, &info->m_layers); error != ERRORCODE_None)
        return error;
    uint32_t resolutionSize = 0;
    // Resource 1005 holds the resolutions as 16.16 fixed-point numbers at bytes 0 and 8; only the
    // whole parts are taken, so 72.5 becomes 72. Without the resource the 200 set above stays.
    if (ReadPsdResources(*info, 1005, &resolutionSize, file) == ERRORCODE_None && resolutionSize == 16) {
        uint8_t r[16];
        if (file->Read(r, 16) == ERRORCODE_None) {
            header->m_xResolution = static_cast<int16_t>(Be16(r));
            header->m_yResolution = static_cast<int16_t>(Be16(r + 8));
        }
    }
    if (ERRORCODE error = SeekTo(file, uint64_t(info->m_layers) + length); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = Position(file, &info->m_imageData); error != ERRORCODE_None)
        return error;
    uint8_t compression[2];
    if (ERRORCODE error = file->Read(compression, 2); error != ERRORCODE_None)
        return error;
    info->m_compression = Be16(compression);
    if (info->m_compression == 1) {
        // The row byte counts: refused before any memory is asked for when the file cannot hold them.
        size_t n = size_t(channels) * height;
        int32_t fileLength = 0;
        file->GetLength(&fileLength);
        if (uint64_t(info->m_imageData) + 2 + 2 * uint64_t(n) > uint64_t(std::max(fileLength, 0)))
            return ERRORCODE_ShortRead;
        // One 2-byte count for each row, channel by channel: 3 channels of 100 rows take 600
        // bytes, and row 5 of channel 1 is entry 105.
        std::vector<uint8_t> counts(2 * n);
        if (ERRORCODE error = file->ReadHuge(counts.data(), static_cast<uint32_t>(counts.size())); error != ERRORCODE_None)
            return error;
        for (uint16_t c = 0; c < channels; ++c) {
            uint32_t sum = 0;
            for (uint32_t y = 0; y < height; ++y)
                sum += Be16(counts.data() + 2 * (size_t(c) * height + y));
            info->m_channelSize[c] = sum;
        }
    } else {
        // Bitmap channels hold 8 pixels a byte.
        uint32_t rowBytes = info->m_mode == 0 ? (width + 7) / 8 : width;
        // Compression codes other than 0 and 1 get sizes here too; the decoder's Begin refuses
        // them.
        for (uint16_t c = 0; c < channels; ++c)
            info->m_channelSize[c] = rowBytes * height;
    }
    return ERRORCODE_None;
}

CPsdDecoder::CPsdDecoder(CStorageDevice* device, const CPsdInfo* info, uint16_t width, uint16_t height)
    : m_device(device), m_info(info), m_width(width), m_height(height)
{}

ERRORCODE CPsdDecoder::Begin(uint8_t (*palette)[3], int entries, BOOL* filled)
{
    if (filled)
        *filled = FALSE;
    // Channels of 16 or 32 bits would be read as bytes.
    if (m_info->Kind() < 0 || m_info->m_depth != (m_info->m_mode == 0 ? 1 : 8))
        return ERRORCODE_TypeOutOfRange;
    m_channelRowBytes = m_info->m_mode == 0 ? (uint32_t(m_width) + 7) / 8 : m_width;
    // At most one channel beyond the colours is decoded, as the mask; further ones are passed
    // over.
    m_channels = std::min<int>(m_info->m_channels, m_info->ColourChannels() + 1);
    if (m_channels < m_info->ColourChannels())
        return ERRORCODE_TypeOutOfRange;
    if (palette && m_info->m_mode == 0 && entries >= 2) {
        const uint8_t bw[2][3] = {{255, 255, 255}, {0, 0, 0}};
        std::memcpy(palette, bw, sizeof bw);
        if (filled)
            *filled = TRUE;
    } else if (palette && m_info->m_mode == 2 && entries == 256) {
        // The file holds all 256 first components, then the second and third ones, so entry 5
        // takes its second from byte 261. Reading into a separate table keeps palette untouched if
        // the read fails, which is not treated as an error.
        std::vector<uint8_t> table(768);
        if (ERRORCODE error = SeekTo(m_device, m_info->m_colourModeData); error != ERRORCODE_None)
            return error;
        if (m_device->Read(table.data(), 768) == ERRORCODE_None) {
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    palette[i][c] = table[c * 256 + i];
            if (filled)
                *filled = TRUE;
        }
    }
    uint64_t start = uint64_t(m_info->m_imageData) + 2;
    if (m_info->m_compression == 1) {
        // The table covers every channel in the file, also those not decoded, and the pixel data
        // starts only after all of it.
        size_t n = size_t(m_info->m_channels) * m_height;
        int32_t fileLength = 0;
        m_device->GetLength(&fileLength);
        if (start + 2 * uint64_t(n) > uint64_t(std::max(fileLength, 0)))
            return ERRORCODE_ShortRead;
        std::vector<uint8_t> counts(2 * n);
        if (ERRORCODE error = SeekTo(m_device, start); error != ERRORCODE_None)
            return error;
        if (ERRORCODE error = m_device->ReadHuge(counts.data(), static_cast<uint32_t>(counts.size())); error != ERRORCODE_None)
            return error;
        try {
            m_rowCounts.resize(n);
        } catch (const std::bad_alloc&) {
            return ERRORCODE_OutOfMemory;
        }
        for (size_t i = 0; i < n; ++i)
            m_rowCounts[i] = Be16(counts.data() + 2 * i);
        start += 2 * uint64_t(n);
    } else if (m_info->m_compression != 0) {
        return ERRORCODE_TypeOutOfRange;
    }
    // Each channel starts where the one before ends: from 1000, sizes of 400 and 300 give starts
    // of 1000, 1400 and 1700.
    for (int c = 0; c < m_channels; ++c) {
        uint64_t end = start + m_info->m_channelSize[c];
        if (end > INT32_MAX)
            return ERRORCODE_ShortRead;
        m_feeds[c].reset(new (std::nothrow) CByteFeed(m_device));
        if (!m_feeds[c])
            return ERRORCODE_OutOfMemory;
        m_channelStart[c] = static_cast<uint32_t>(start);
        m_offsets[c] = 0;
        start = end;
    }
    // ReadRows refuses a negative row, so this comes last, once all it needs is in place.
    m_row = 0;
    return ERRORCODE_None;
}

// Decodes row m_row of one channel, putting its bytes step apart so that colour channels
// interleave. The place is sought afresh each time from the channel's own offset, which advances
// only after a whole row.
ERRORCODE CPsdDecoder::DecodeChannelRow(int channel, uint8_t* destination, int step)
{
    CByteFeed& feed = *m_feeds[channel];
    uint64_t place = uint64_t(m_channelStart[channel]) + m_offsets[channel];
    if (place > INT32_MAX)
        return ERRORCODE_ShortRead;
    if (ERRORCODE error = feed.Seek(static_cast<int32_t>(place)); error != ERRORCODE_None)
        return error;
    const uint32_t n = m_channelRowBytes;
    if (m_info->m_compression == 0) {
        if (step == 1) {
            if (!feed.Take(destination, n))
                return feed.Error();
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t b;
                if (!feed.Next(b))
                    return feed.Error();
                destination[i * step] = b;
            }
        }
        m_offsets[channel] += n;
        return ERRORCODE_None;
    }
    uint32_t at = 0;
    while (at < n) {
        uint8_t h;
        if (!feed.Next(h))
            return feed.Error();
        // PackBits: 0 to 127 announces one more literal byte than its value, -1 to -127 repeats
        // the next byte 1 - header times, and -128 does nothing. So 2 copies three bytes, and 254,
        // read as -2, makes three of the next one.
        int8_t header = static_cast<int8_t>(h);
        if (header >= 0) {
            for (int k = 0; k <= header; ++k) {
                uint8_t b;
                if (!feed.Next(b))
                    return feed.Error();
                if (at < n)
                    destination[at++ * step] = b;
            }
        } else if (header != -128) {
            uint8_t b;
            if (!feed.Next(b))
                return feed.Error();
            for (int k = 0; k < 1 - header && at < n; ++k)
                destination[at++ * step] = b;
        }
    }
    // Advances by the row's count from the table, not by the bytes used, so leftover bytes in a
    // row cannot shift the next one. ReadRows may therefore raise m_row only after all channels of
    // the row are done.
    m_offsets[channel] += RowCount(channel, m_row);
    return ERRORCODE_None;
}

ERRORCODE CPsdDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count, uint8_t* mask)
{
    if (m_row < 0)
        return ERRORCODE_Unexpected;
    if (first < 0 || count < 0 || first + count > m_height)
        return ERRORCODE_OutOfRange;
    const bool hasMask = m_channels > m_info->ColourChannels();
    if (hasMask && !mask)
        return ERRORCODE_Unexpected;
    if (first != m_row) {
        // Offsets only run forwards, so going back starts again from the channel starts. Nothing
        // is decoded on the way: raw rows are skipped by multiplying, coded ones by adding their
        // counts. From row 10 back to 4, that is the counts of rows 0 to 3.
        if (first < m_row) {
            m_row = 0;
            std::fill(std::begin(m_offsets), std::end(m_offsets), 0u);
        }
        for (int c = 0; c < m_channels; ++c) {
            if (m_info->m_compression == 0) {
                m_offsets[c] += uint32_t(first - m_row) * m_channelRowBytes;
            } else {
                for (int32_t r = m_row; r < first; ++r)
                    m_offsets[c] += RowCount(c, r);
            }
        }
        m_row = first;
    }
    const int colour = m_info->ColourChannels();
    ERRORCODE error = ERRORCODE_None;
    for (int32_t i = 0; i < count && error == ERRORCODE_None; ++i) {
        // With three colours, channel 1 fills bytes 1, 4, 7 and so on of the row. The mask goes to
        // its own buffer, one channel row for each picture row.
        for (int c = 0; c < colour && error == ERRORCODE_None; ++c)
            error = DecodeChannelRow(c, destination + c, colour);
        if (hasMask && error == ERRORCODE_None) {
            error = DecodeChannelRow(colour, mask, 1);
            mask += m_channelRowBytes;
        }
        ++m_row;
        destination += RowBytes();
    }
    if (error != ERRORCODE_None)
        m_row = INT32_MAX;  // the channels stopped in different rows: the next read starts again
    return error;
}

ERRORCODE CPsdReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    CPsdHeader header;
    CPsdInfo psd;
    header.m_xResolution = g_defaultImageResolution.m_x;
    header.m_yResolution = g_defaultImageResolution.m_y;
    if (e == ERRORCODE_None) {
        // When the picture comes from another device, its buffering is left alone.
        if (device == &file)
            file.SetBuffer(4096);
        e = ReadPsdHeader(device, &header, &psd);
    }
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    psd.Store(m_block);
    // A resolution of zero, or one past 32767 that turned negative, falls back to the default.
    return m_record->SetExamined(header.m_width, header.m_height,
                                 header.m_xResolution > 0 ? header.m_xResolution : g_defaultImageResolution.m_x,
                                 header.m_yResolution > 0 ? header.m_yResolution : g_defaultImageResolution.m_y);
}

CPsdInfo CPsdReader::Info() const
{
    CPsdInfo info;
    info.Load(m_block);
    return info;
}

CPsdImageSource::CPsdImageSource(CGraphicRecord* record, CStorageDevice* device)
    : CFormatImageSource(record, device),
      m_info(Reader<CPsdReader>() ? Reader<CPsdReader>()->Info() : CPsdInfo{}),
      m_decoder(&m_file, &m_info, Width(), Height())
{}

ERRORCODE CPsdImageSource::GetInfo(CImageInfo* info)
{
    int kind = m_info.Kind();
    if (kind < 0)
        return ERRORCODE_TypeOutOfRange;
    info->m_kind = static_cast<int16_t>(kind);
    info->m_planes = static_cast<uint8_t>(kind == 2 ? 3 : 1);
    info->m_bits = static_cast<uint8_t>(m_info.m_mode == 0 ? 1 : 8);
    info->m_width = static_cast<int16_t>(Width());
    info->m_height = static_cast<int16_t>(Height());
    // The mask has the depth of the colour channels, since the same row decoding serves both.
    if (m_info.HasAlphaChannel()) {
        info->m_has_mask = 1;
        info->m_mask_polarity = 1;
        info->m_mask_bits = static_cast<int16_t>(m_info.m_mode == 0 ? 1 : 8);
    }
    return ERRORCODE_None;
}

ERRORCODE CPsdImageSource::BeginRows(CImagePalette* palette)
{
    if (m_open_error != ERRORCODE_None)
        return ERRORCODE_NoName;
    BOOL filled = FALSE;
    // Begin sets the channel row bytes, so the row sizes can be compared only after it.
    ERRORCODE error = m_decoder.Begin(Triples(palette), Entries(palette), &filled);
    if (error == ERRORCODE_None && m_decoder.RowBytes() != static_cast<uint32_t>(PackedRowBytes()))
        return ERRORCODE_TypeOutOfRange;
    if (palette && filled)
        palette->m_filled = 1;
    return error;
}

ERRORCODE CPsdImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t* maskDest)
{
    return m_decoder.ReadRows(first, dest, count, maskDest);
}

void RegisterPsdGraphics() { RegisterFormatKind<CPsdReader, CPsdImageSource>(GRAPHIC_PSD); }
