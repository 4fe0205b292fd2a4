/*
 * Turns run-length coded PCX rows into packed rows and keeps enough about each picture to re-enter
 * its data part way. Examining a file reads its header into a CPcxInfo, which the reader stores as
 * a byte block; an image source later loads that block, and its decoder works on that copy through
 * a pointer. The row data has no index, so reaching a row means decoding those before it, and the
 * resume points shorten that walk once learnt. Begin must come before ReadRows, since it places
 * the feed at the first row.
 */
#include "graphics/readers/pcxreader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pageobjects/graphicimportinfo.h"
#include "platform/base/byteorder.h"

void CResumePoints::Reset(uint16_t height, uint32_t firstOffset)
{
    // Point i stands at i eighths of the height, so 100 rows give 0, 12, 25, 37, 50, 62, 75, 87
    // and 100. Only point 0 has its offset from the start; a zero marks the others as not learnt.
    for (int i = 0; i < 9; ++i) {
        m_points[i].m_row = static_cast<uint16_t>(uint32_t(height) * i / 8);
        m_points[i].m_offset = i == 0 ? firstOffset : 0;
    }
}

ERRORCODE CResumePoints::MoveTowards(CByteFeed& feed, int32_t& row, int& point, int32_t target) const
{
    if (target < row) {
        point = 0;
        row = 0;
        if (ERRORCODE error = feed.Seek(static_cast<int32_t>(m_points[0].m_offset)); error != ERRORCODE_None)
            return error;
    }
    if (target > row) {
        // The search ends at the first point not learnt. With 80 rows, the decoder at row 5 and
        // points 1 to 4 learnt, target 45 gives p = 4 and a seek to row 40.
        int p = point;
        while (p < 8 && m_points[p + 1].m_row <= target && m_points[p + 1].m_offset != 0)
            ++p;
        if (m_points[p].m_row > row) {
            if (ERRORCODE error = feed.Seek(static_cast<int32_t>(m_points[p].m_offset)); error != ERRORCODE_None)
                return error;
            row = m_points[p].m_row;
            point = p;
        }
    }
    return ERRORCODE_None;
}

// Must be called between rows, when the feed stands at the first byte of the next one; decoding
// could not resume from a position inside a row.
void CResumePoints::Learn(const CByteFeed& feed, int32_t row, int& point)
{
    // Several points share a row in short images: each learns the position.
    while (point < 8 && row == m_points[point + 1].m_row) {
        ++point;
        m_points[point].m_offset = static_cast<uint32_t>(feed.Position());
    }
}

void CResumePoints::Store(uint8_t* block) const
{
    for (int i = 0; i < 9; ++i) {
        PutLE16(block + 6 * i, m_points[i].m_row);
        PutLE32(block + 6 * i + 2, m_points[i].m_offset);
    }
}

void CResumePoints::Load(const uint8_t* block)
{
    for (int i = 0; i < 9; ++i) {
        m_points[i].m_row = GetLE16(block + 6 * i);
        m_points[i].m_offset = GetLE32(block + 6 * i + 2);
    }
}

void CPcxInfo::Store(uint8_t* block) const
{
    PutLE16(block, m_bytesPerLine);
    block[2] = m_planes;
    block[3] = m_bits;
    m_resume.Store(block + 4);
}

void CPcxInfo::Load(const uint8_t* block)
{
    m_bytesPerLine = GetLE16(block);
    m_planes = block[2];
    m_bits = block[3];
    m_resume.Load(block + 4);
}

// The sizes come from inclusive corners, so left 0 and right 639 make 640 columns. The outputs are
// written only once the two check bytes match.
ERRORCODE ReadPcxHeader(CStorageDevice* stream, uint16_t* width, uint16_t* height, CPcxInfo* info)
{
    uint8_t h[68];
    if (ERRORCODE error = stream->Seek(0, 0); error != ERRORCODE_None)
        return error;
    if (ERRORCODE error = stream->Read(h, sizeof h); error != ERRORCODE_None)
        return error;
    if (h[0] != 10 || h[2] != 1)
        return ERRORCODE_TypeOutOfRange;
    *width = static_cast<uint16_t>(GetLE16(h + 8) - GetLE16(h + 4) + 1);
    *height = static_cast<uint16_t>(GetLE16(h + 10) - GetLE16(h + 6) + 1);
    info->m_bytesPerLine = GetLE16(h + 66);
    info->m_planes = h[65];
    info->m_bits = h[3];
    info->m_resume.Reset(*height, 128);
    return stream->Seek(128, 0);
}

CPcxDecoder::CPcxDecoder(CStorageDevice* device, CPcxInfo* info, uint16_t width, uint16_t height)
    : m_device(device), m_feed(device), m_info(info), m_height(height)
{
    m_planeRowBytes = (uint32_t(Bits()) * width + 7) / 8;
}

int CPcxDecoder::Kind() const
{
    int bits = Bits(), planes = Planes();
    if (bits == 1 || planes == 1)
        return bits == 1 && planes == 1 ? 0 : 1;
    if (bits == 8 && planes == 3)
        return 2;
    return ERRORCODE_TypeOutOfRange;
}

ERRORCODE CPcxDecoder::Begin(uint8_t (*palette)[3], int entries, BOOL* filled)
{
    if (filled)
        *filled = FALSE;
    if (Kind() < 0)
        return ERRORCODE_TypeOutOfRange;
    if (Kind() == 1 && palette && entries > 0) {
        uint8_t h[68];
        if (ERRORCODE error = m_device->Seek(0, 0); error != ERRORCODE_None)
            return error;
        if (ERRORCODE error = m_device->Read(h, sizeof h); error != ERRORCODE_None)
            return error;
        int version = h[1];
        // The 256-entry palette closes the file: a marker byte of 12, then 768 bytes. The length
        // test keeps it clear of the 128 header bytes. If a step fails, Begin still goes on and
        // filled stays FALSE.
        if (entries == 256 && version == 5) {
            int32_t length = 0;
            uint8_t marker = 0;
            if (m_device->GetLength(&length) == ERRORCODE_None && length >= 769 + 128 &&
                m_device->Seek(length - 769, 0) == ERRORCODE_None && m_device->Read(&marker, 1) == ERRORCODE_None &&
                marker == 12 && m_device->Read(palette, 768) == ERRORCODE_None && filled)
                *filled = TRUE;
        } else if (entries < 256 && version != 3 && version != 4) {
            // The header has room for 16 colours at bytes 16 to 63. A table of nothing but zeros
            // is copied but not reported as filled.
            int n = std::min(entries, 16);
            std::memcpy(palette, h + 16, static_cast<size_t>(3 * n));
            if (filled)
                *filled = std::any_of(h + 16, h + 16 + 3 * n, [](uint8_t b) { return b != 0; });
        }
    }
    m_point = 0;
    m_row = 0;
    return m_feed.Seek(static_cast<int32_t>(m_info->m_resume.m_points[0].m_offset));
}

ERRORCODE CPcxDecoder::DecodeRow(uint8_t* destination)
{
    const uint32_t line = m_info->m_bytesPerLine;
    const uint32_t planes = m_info->m_planes;
    const uint32_t total = line * planes;
    const bool rgb = Kind() == 2;
    uint32_t at = 0;
    // A run may go on from one plane into the next, so each byte's plane and column come from at.
    // With 102 bytes a line and 101 RGB pixels, at = 103 is plane 1, column 1 and lands in
    // destination[4]; column 101 is padding and is dropped.
    auto put = [&](uint8_t value, uint32_t n) {
        // Runs that pass the row's end are cut there.
        n = std::min(n, total - at);
        if (destination) {
            for (uint32_t k = 0; k < n; ++k, ++at) {
                uint32_t plane = at / line, j = at % line;
                if (j >= m_planeRowBytes)
                    continue;
                if (rgb)
                    destination[3 * j + plane] = value;
                else
                    destination[plane * m_planeRowBytes + j] = value;
            }
        } else {
            at += n;
        }
    };
    while (at < total) {
        uint8_t code;
        if (!m_feed.Next(code))
            return m_feed.Error();
        // Codes from 192 up carry a count in their low six bits: 197 then 7 gives five sevens. A
        // plain value of 192 or more therefore has to be written as a run of one.
        if (code >= 192) {
            uint8_t value;
            if (!m_feed.Next(value))
                return m_feed.Error();
            put(value, code & 63);
        } else {
            put(code, 1);
        }
    }
    ++m_row;
    m_info->m_resume.Learn(m_feed, m_row, m_point);
    return ERRORCODE_None;
}

ERRORCODE CPcxDecoder::GoTo(int32_t row)
{
    if (ERRORCODE error = m_info->m_resume.MoveTowards(m_feed, m_row, m_point, row); error != ERRORCODE_None)
        return error;
    while (m_row < row)
        if (ERRORCODE error = DecodeRow(nullptr); error != ERRORCODE_None)
            return error;
    return ERRORCODE_None;
}

ERRORCODE CPcxDecoder::ReadRows(int32_t first, uint8_t* destination, int32_t count)
{
    if (first < 0 || count < 0 || first + count > m_height)
        return ERRORCODE_OutOfRange;
    // Shorter lines would leave the end of each plane row without data.
    if (m_info->m_bytesPerLine < m_planeRowBytes)
        return ERRORCODE_BadChain;
    ERRORCODE error = GoTo(first);
    for (int32_t i = 0; i < count && error == ERRORCODE_None; ++i) {
        std::memset(destination, 0, RowBytes());
        error = DecodeRow(destination);
        destination += RowBytes();
    }
    if (error != ERRORCODE_None)
        m_row = INT32_MAX;  // stopped inside a row: the next read starts again
    return error;
}

ERRORCODE CPcxReader::Examine(const CGraphicImportInfo* info)
{
    CBufferedStorageFile file;
    CStorageDevice* device = nullptr;
    ERRORCODE e = OpenExamineDevice(info, &file, &device);
    CPcxInfo pcx;
    uint16_t width = 0, height = 0;
    if (e == ERRORCODE_None)
        e = ReadPcxHeader(device, &width, &height, &pcx);
    // Closed before the error is looked at, so both outcomes release the file; the block changes
    // only on success.
    file.Close();
    if (e != ERRORCODE_None)
        return e;
    pcx.Store(m_block);
    return m_record->SetExamined(width, height, g_defaultImageResolution.m_x, g_defaultImageResolution.m_y);
}

CPcxInfo CPcxReader::Info() const
{
    CPcxInfo info;
    info.Load(m_block);
    return info;
}

// m_info is declared before m_decoder, and must be: the decoder's constructor reads the bit depth
// through the pointer.
CPcxImageSource::CPcxImageSource(CGraphicRecord* record, CStorageDevice* device)
    : CFormatImageSource(record, device),
      m_info(Reader<CPcxReader>() ? Reader<CPcxReader>()->Info() : CPcxInfo{}),
      m_decoder(&m_file, &m_info, Width(), Height())
{}

ERRORCODE CPcxImageSource::GetInfo(CImageInfo* info)
{
    int kind = m_decoder.Kind();
    if (kind < 0)
        return ERRORCODE_TypeOutOfRange;
    return Describe(info, kind, m_decoder.Bits(), m_decoder.Planes());
}

ERRORCODE CPcxImageSource::BeginRows(CImagePalette* palette)
{
    if (m_open_error != ERRORCODE_None)
        return ERRORCODE_NoName;
    // ReadRows steps through the caller's buffer by the decoder's row size, so the two sizes have
    // to agree.
    if (m_decoder.RowBytes() != static_cast<uint32_t>(PackedRowBytes()))
        return ERRORCODE_TypeOutOfRange;
    BOOL filled = FALSE;
    m_file.SetBuffer(2048);
    ERRORCODE error = m_decoder.Begin(Triples(palette), Entries(palette), &filled);
    if (palette && filled)
        palette->m_filled = 1;
    return error;
}

ERRORCODE CPcxImageSource::ReadRow(int32_t first, uint8_t* dest, int32_t count, uint8_t*)
{
    // Points learnt before a failure mark finished rows, so they are kept even when the read
    // returns an error.
    ERRORCODE error = m_decoder.ReadRows(first, dest, count);
    // The points learnt go back to the record's block, stored with it.
    if (CPcxReader* reader = Reader<CPcxReader>())
        reader->SetInfo(m_info);
    return error;
}

void RegisterPcxGraphics() { RegisterFormatKind<CPcxReader, CPcxImageSource>(GRAPHIC_PCX); }
